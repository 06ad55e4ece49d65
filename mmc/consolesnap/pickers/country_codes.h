// The country table of the update servers: the string ids 14000 to 14239 of the country names
// and the lower-case two-letter codes they stand for.
#pragma once

#include "kernel/types.h"

namespace Orvex {

inline constexpr UINT kFirstCountryId = 14000;
inline constexpr UINT kLastCountryId = 14239;

// The code of a country name's string id; null for an id outside 14000 to 14239.
const char* CountryCodeById(UINT id) noexcept;
// The first id whose code equals code exactly (case-sensitive); 0 for none and for null.
UINT CountryIdByCode(const char* code) noexcept;

}  // namespace Orvex
