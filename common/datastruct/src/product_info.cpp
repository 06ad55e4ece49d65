// Deep copies and equality of the product information.
#include "datastruct/product_info.h"

#include "datastruct/record_io.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace Orvex {

// Copies and compares product information, cloning the patch lists so that two objects never share
// a patch, and checks a version text against three numbers. The copy constructor and operator==
// name their members one by one, so a new member has to be added to both.
product_info::product_info(const product_info& other)
    : Version(other.Version),
      Value2(other.Value2),
      Value3(other.Value3),
      Text4(other.Text4),
      Components(other.Components),
      InstalledPatches(detail::ClonePointees(other.InstalledPatches)),
      AvailablePatches(detail::ClonePointees(other.AvailablePatches)),
      Text9(other.Text9),
      Value10(other.Value10),
      LastStartTime(other.LastStartTime),
      Time12(other.Time12),
      DatabaseReleaseTime(other.DatabaseReleaseTime),
      DatabaseRecordCount(other.DatabaseRecordCount),
      Text15(other.Text15),
      StorageEdition(other.StorageEdition) {}

product_info& product_info::operator=(const product_info& other) {
    if (this != &other) {
        // The copy is made first, so an exception while cloning leaves this object as it was.
        product_info copy(other);
        *this = std::move(copy);
    }
    return *this;
}

bool product_info::operator==(const product_info& other) const {
    return Version == other.Version && Value2 == other.Value2 && Value3 == other.Value3 &&
           Text4 == other.Text4 && Components == other.Components &&
           detail::EqualPointees(InstalledPatches, other.InstalledPatches) &&
           detail::EqualPointees(AvailablePatches, other.AvailablePatches) &&
           Text9 == other.Text9 && Value10 == other.Value10 &&
           LastStartTime == other.LastStartTime && Time12 == other.Time12 &&
           DatabaseReleaseTime == other.DatabaseReleaseTime &&
           DatabaseRecordCount == other.DatabaseRecordCount && Text15 == other.Text15 &&
           StorageEdition == other.StorageEdition;
}

bool product_info::HasComponent(LONG id) const {
    return std::find(Components.begin(), Components.end(), id) != Components.end();
}

bool ProductVersionDiffers(const std::string& version, WORD major, WORD minor, WORD build) {
    std::array<unsigned long, 4> numbers = {};
    std::size_t part = 0;
    bool digits = false;
    for (const char c : version) {
        if (c == '.') {
            // Rejects an empty part, as in "10..1", and a fourth dot, which would move part past
            // the array.
            if (!digits || ++part == numbers.size()) return true;
            digits = false;
            continue;
        }
        if (c < '0' || c > '9') return true;
        numbers[part] = numbers[part] * 10 + static_cast<unsigned long>(c - '0');
        // Checking after every digit keeps the number within a WORD and the multiplication from
        // overflowing.
        if (numbers[part] > 65535) return true;
        digits = true;
    }
    // Catches a trailing dot, as in "10.1."; an empty text passes and compares as 0.0.0.
    if (!version.empty() && !digits) return true;
    return numbers[0] != major || numbers[1] != minor || numbers[2] != build;
}

}  // namespace Orvex
