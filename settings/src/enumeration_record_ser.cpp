// The keyed form of the enumeration records.
#include "settings/enumeration_record_ser.h"

#include "record_fields.h"

namespace Orvex::Settings {

// Stores an enumeration record as version 1.0 plus one element with tag 1, named by the record's
// Name type and holding its code, and reads it back through the matching helper.
template <class Name>
void RecordCodec<EnumerationRecord<Name>>::Write(const EnumerationRecord<Name>& record,
                                                 basalt::Serialization::IContainer& container,
                                                 SettingsForm form) {
    detail::WriteFields(record, container, form, basalt::Serialization::VersionInfo{1, 0},
                        [](auto& r, auto&& field) {
                            field(basalt::Serialization::Tag{1, Name::kName}, r.code);
                        });
}

template <class Name>
void RecordCodec<EnumerationRecord<Name>>::Read(EnumerationRecord<Name>& record,
                                                const basalt::Serialization::IContainer& container,
                                                SettingsForm form) {
    // The tag and name repeat those in Write and must stay equal to them, or stored codes are no
    // longer found.
    detail::ReadFields(record, container, form, 1, __LINE__, [](auto& r, auto&& field) {
        field(basalt::Serialization::Tag{1, Name::kName}, r.code);
    });
}

// The templates are defined only in this source, so a new enumeration record needs a line here to
// link.
template struct RecordCodec<ActionTypeEnumeration>;
template struct RecordCodec<RuleTypeEnumeration>;
template struct RecordCodec<OriginTypeEnumeration>;
template struct RecordCodec<TargetTypeEnumeration>;
template struct RecordCodec<EnforcementModeTypeEnumeration>;

}  // namespace Orvex::Settings
