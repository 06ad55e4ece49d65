// An enumeration stored as a nested record of its own: its version 1.0 and one signed 32-bit code
// under the enumeration's name.
#pragma once

#include "kernel/types.h"

namespace Orvex::Settings {

// Name supplies the element name as `static constexpr const wchar_t* kName`; it only makes the
// enumerations distinct types.
template <class Name>
struct EnumerationRecord {
    constexpr EnumerationRecord() = default;
    constexpr explicit EnumerationRecord(LONG value) : code(value) {}

    bool operator==(const EnumerationRecord&) const = default;

    LONG code = 0;
};

}  // namespace Orvex::Settings
