// An enumeration stored as a nested record of its own (its version 1.0 and one signed 32-bit code
// under the enumeration's name), and the enumerations stored so.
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

struct ActionTypeName {
    static constexpr const wchar_t* kName = L"ActionType";
};
struct RuleTypeName {
    static constexpr const wchar_t* kName = L"RuleType";
};
struct OriginTypeName {
    static constexpr const wchar_t* kName = L"OriginType";
};
struct TargetTypeName {
    static constexpr const wchar_t* kName = L"TargetType";
};
struct EnforcementModeTypeName {
    static constexpr const wchar_t* kName = L"EnforcementModeType";
};

// The enumerations of the cloud service and application control records.
using ActionTypeEnumeration = EnumerationRecord<ActionTypeName>;
using RuleTypeEnumeration = EnumerationRecord<RuleTypeName>;
using OriginTypeEnumeration = EnumerationRecord<OriginTypeName>;
using TargetTypeEnumeration = EnumerationRecord<TargetTypeName>;
using EnforcementModeTypeEnumeration = EnumerationRecord<EnforcementModeTypeName>;

}  // namespace Orvex::Settings
