// The keyed forms of the application control and rule generator settings and of a rule, each
// version 1.0; enumerations are enumeration records. The rule generator's second flag is stored
// under a name of its own. Readers accept major 1 only (IncompatibleVersionError from
// "settings/task_settings_ser" otherwise) and raise the container's element access error for a
// missing or mistyped key or for rules nested deeper than kMaxRuleDepth; the record is then
// unchanged. Writing a list with a null element raises std::invalid_argument.
#pragma once

#include "basalt/serialization/container.h"
#include "settings/application_control_settings.h"
#include "settings/enumeration_record_ser.h"
#include "settings/field_ser.h"

namespace Orvex::Settings {

// How deep a reader follows rules nested in exclusions.
inline constexpr int kMaxRuleDepth = 16;

template <>
struct RecordCodec<ApplicationControlRule> {
    static void Write(const ApplicationControlRule& record,
                      basalt::Serialization::IContainer& container, SettingsForm form);
    static void Read(ApplicationControlRule& record,
                     const basalt::Serialization::IContainer& container, SettingsForm form);
};

template <>
struct RecordCodec<ApplicationControlSettings> {
    static void Write(const ApplicationControlSettings& record,
                      basalt::Serialization::IContainer& container, SettingsForm form);
    static void Read(ApplicationControlSettings& record,
                     const basalt::Serialization::IContainer& container, SettingsForm form);
};

// Field 9 from its own name when the container has it, else from the name it shares with field 8.
template <>
struct RecordCodec<RuleGeneratorSettings> {
    static void Write(const RuleGeneratorSettings& record,
                      basalt::Serialization::IContainer& container, SettingsForm form);
    static void Read(RuleGeneratorSettings& record,
                     const basalt::Serialization::IContainer& container, SettingsForm form);
};

}  // namespace Orvex::Settings
