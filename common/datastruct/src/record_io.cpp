// The version check of this module's record readers.
#include "datastruct/record_io.h"

#include "basalt/serialization/errors.h"
#include "basalt/serialization/version.h"

#include <array>
#include <stdexcept>

namespace Orvex::detail {

// Holds the version rule and the key names for numbered records. A major that differs in either
// direction raises an error, while the minor is returned unjudged, so that the caller can decide
// which keys to expect.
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

basalt::Serialization::Tag NumberedTag(std::uint32_t n) {
    // Static storage keeps the name pointers valid after the call. Keys above 32 need more names
    // here.
    static constexpr std::array<const wchar_t*, 32> kNames = {
        L"1",  L"2",  L"3",  L"4",  L"5",  L"6",  L"7",  L"8",  L"9",  L"10", L"11",
        L"12", L"13", L"14", L"15", L"16", L"17", L"18", L"19", L"20", L"21", L"22",
        L"23", L"24", L"25", L"26", L"27", L"28", L"29", L"30", L"31", L"32"};
    // Zero must be refused too, since n - 1 would wrap around and index far outside the table.
    if (n == 0 || n > kNames.size()) throw std::out_of_range("no numbered key for this number");
    return basalt::Serialization::Tag(n, kNames[n - 1]);
}

}  // namespace Orvex::detail
