/*
 * Maps the string-table ids of country names to two-letter codes and back through one constant
 * array in which the position is the id minus 14000. Lookup by id is a bounds check and an index,
 * and lookup by code scans the same array, so the two directions can't disagree. The array has to
 * stay in the order of the string ids.
 */
#include "country_codes.h"

#include <cstring>
#include <iterator>

namespace Orvex {

namespace {

// By id from 14000; "an" and "cs" were withdrawn from the standard and are kept.
constexpr const char* kCodes[] = {
    "af", "ax", "al", "dz", "as", "ad", "ao", "ai", "aq", "ag", "ar", "am", "aw", "au", "at", "az",
    "bs", "bh", "bd", "bb", "by", "be", "bz", "bj", "bm", "bt", "bo", "ba", "bw", "bv", "br", "io",
    "bn", "bg", "bf", "bi", "kh", "cm", "ca", "cv", "ky", "cf", "td", "cl", "cn", "cx", "cc", "co",
    "km", "cg", "cd", "ck", "cr", "ci", "hr", "cu", "cy", "cz", "dk", "dj", "dm", "do", "ec", "eg",
    "sv", "gq", "er", "ee", "et", "fk", "fo", "fj", "fi", "fr", "gf", "pf", "tf", "ga", "gm", "ge",
    "de", "gh", "gi", "gr", "gl", "gd", "gp", "gu", "gt", "gn", "gw", "gy", "ht", "hm", "va", "hn",
    "hk", "hu", "is", "in", "id", "ir", "iq", "ie", "il", "it", "jm", "jp", "jo", "kz", "ke", "ki",
    "kp", "kr", "kw", "kg", "la", "lv", "lb", "ls", "lr", "ly", "li", "lt", "lu", "mo", "mk", "mg",
    "mw", "my", "mv", "ml", "mt", "mh", "mq", "mr", "mu", "yt", "mx", "fm", "md", "mc", "mn", "ms",
    "ma", "mz", "mm", "na", "nr", "np", "nl", "an", "nc", "nz", "ni", "ne", "ng", "nu", "nf", "mp",
    "no", "om", "pk", "pw", "ps", "pa", "pg", "py", "pe", "ph", "pn", "pl", "pt", "pr", "qa", "re",
    "ro", "ru", "rw", "sh", "kn", "lc", "pm", "vc", "ws", "sm", "st", "sa", "sn", "cs", "sc", "sl",
    "sg", "sk", "si", "sb", "so", "za", "gs", "es", "lk", "sd", "sr", "sj", "sz", "se", "ch", "sy",
    "tw", "tj", "tz", "th", "tl", "tg", "tk", "to", "tt", "tn", "tr", "tm", "tc", "tv", "ug", "ua",
    "ae", "gb", "us", "um", "uy", "uz", "vu", "ve", "vn", "vg", "vi", "wf", "eh", "ye", "zm", "zw"};
// 14239 - 14000 + 1 = 240 entries. A code added or dropped without moving the range stops the
// build, but two swapped codes do not.
static_assert(std::size(kCodes) == kLastCountryId - kFirstCountryId + 1);

}  // namespace

const char* CountryCodeById(UINT id) noexcept {
    // The check comes before the subtraction because UINT would wrap: 13999 - 14000 becomes a huge
    // index. Id 14016 gives index 16, "bs".
    if (id < kFirstCountryId || id > kLastCountryId) return nullptr;
    return kCodes[id - kFirstCountryId];
}

UINT CountryIdByCode(const char* code) noexcept {
    if (code == nullptr) return 0;
    for (UINT id = kFirstCountryId; id <= kLastCountryId; ++id) {
        if (std::strcmp(kCodes[id - kFirstCountryId], code) == 0) return id;
    }
    // Zero lies outside the id range, so it can't be mistaken for a country. "DE" ends here, while
    // "de" gives 14080.
    return 0;
}

}  // namespace Orvex
