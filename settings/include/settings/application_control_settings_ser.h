// The keyed forms of the application control and rule generator settings and of a rule, each
// version 1.0; enumerations are enumeration records. The rule generator's second flag is stored
// under a name of its own. Readers accept major 1 only and raise IncompatibleVersionError
// otherwise: a rule in either form and the plain forms name "settings\task_settings_ser" and
// lines of their own, the service's forms "settings/task_settings_ser". They raise the
// container's element access error (invalid data) for rules nested deeper than kMaxDepth, and
// the element access error for a missing or mistyped key; the record is then unchanged. Writing
// a list with a null element raises std::invalid_argument.
#pragma once

#include "basalt/serialization/container.h"
#include "settings/application_control_settings.h"
#include "settings/enumeration_record_ser.h"
#include "settings/field_ser.h"

namespace Orvex::Settings {

// How deep a reader follows rules nested in exclusions, so that a file nested without end cannot
// exhaust the stack. Each rule takes two levels of nesting in a container, so that the deepest
// rules allowed still fit the VARIANT container's own bound of 64 levels in either form.
inline constexpr int kMaxDepth = 16;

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

// Field 9 from its own name when the container has it; else, in the plain form through the XML
// container, from the second element of the name it shares with field 8 (settings files hold
// both flags so); else from that shared name.
template <>
struct RecordCodec<RuleGeneratorSettings> {
    static void Write(const RuleGeneratorSettings& record,
                      basalt::Serialization::IContainer& container, SettingsForm form);
    static void Read(RuleGeneratorSettings& record,
                     const basalt::Serialization::IContainer& container, SettingsForm form);
};

}  // namespace Orvex::Settings
