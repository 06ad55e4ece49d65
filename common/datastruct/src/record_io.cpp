// The version check of this module's record readers.
#include "record_io.h"

#include "basalt/serialization/errors.h"
#include "basalt/serialization/version.h"

namespace Orvex::detail {

std::uint16_t CheckRecordVersion(const basalt::Serialization::IContainer& container,
                                 std::uint16_t major, const char* file, std::int32_t too_new_line,
                                 std::int32_t too_old_line) {
    std::uint16_t stored_major = 0;
    std::uint16_t stored_minor = 0;
    basalt::Serialization::ReadVersion(container, basalt::Serialization::kVersionInfoTag,
                                       stored_major, stored_minor);
    if (stored_major > major) {
        throw basalt::Serialization::IncompatibleVersionError(file, too_new_line);
    }
    if (stored_major < major) {
        throw basalt::Serialization::IncompatibleVersionError(file, too_old_line);
    }
    return stored_minor;
}

}  // namespace Orvex::detail
