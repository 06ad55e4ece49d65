// The security-level presets of the web and mail traffic settings, written once per record as the
// list of fields each names; a pass over that list either compares effective values or assigns
// own values.
#include "settings/scan_security_level.h"
#include "settings/traffic_settings.h"

namespace Orvex::Settings {
namespace {

// Presets are written as functions that hand each field and its preset value to a pass object, so
// one list serves both for testing a record and for changing it. WebPreset and MailPreset first
// run BasePreset with the same pass, then name their own fields. MatchesPreset and ApplyPreset
// choose the pass and turn away a level outside the range from maximum protection to maximum
// speed. LevelOf goes the other way and tries each level's preset until one matches.
bool IsLevel(LONG level) {
    return level >= kSecurityLevelMaxProtection && level <= kSecurityLevelMaxSpeed;
}

// For an action only the type code counts; its other contents play no part in a match and are kept
// by an assignment. When both overloads fit equally well, the non-template one wins over the
// template.
bool Holds(const ScanAction& action, LONG code) { return action.ActionType == code; }
template <class T, class Value>
bool Holds(const T& value, Value preset) {
    return value == preset;
}

void Assign(ScanAction& action, LONG code) { action.ActionType = code; }
template <class T, class Value>
void Assign(T& value, Value preset) {
    value = preset;
}

struct MatchPass {
    template <class T, class Value>
    void operator()(const Lockable<T>& field, Value preset) {
        // The flag can only go from true to false. The remaining fields are still visited after a
        // mismatch, but Holds is no longer called for them.
        matches = matches && Holds(field.Effective(), preset);
    }
    bool matches = true;
};

struct ApplyPass {
    template <class T, class Value>
    void operator()(Lockable<T>& field, Value preset) {
        // Only the own value is written. Where Effective() yields something else, the record may
        // still not match the level just applied.
        Assign(field.value, preset);
    }
};

template <class Base, class Pass>
void BasePreset(Base& s, LONG level, Pass& pass) {
    const bool speed = level == kSecurityLevelMaxSpeed;
    pass(s.ScanType, speed ? kScanTypeByExtensionList : kScanTypeByFormat);
    pass(s.ScanSfxArchived, !speed);
    pass(s.ScanOle, !speed);
    pass(s.ScanPacked, true);
    pass(s.UseTimeLimit, true);
    pass(s.TimeLimit, ULONG{60});
}

template <class Web, class Pass>
void WebPreset(Web& s, LONG level, Pass& pass) {
    const bool speed = level == kSecurityLevelMaxSpeed;
    BasePreset(s, level, pass);
    pass(s.ScanArchived, !speed);
    pass(s.UseSizeLimit, level != kSecurityLevelMaxProtection);
    // The size itself belongs to the maximum speed preset alone. The recommended level switches
    // the limit on but neither checks nor changes its size, so any size still matches.
    if (speed) pass(s.SizeLimit, ULONG{8388608});
    pass(s.ScanPlainMail, false);
    pass(s.InfectedAction, kActionDisinfect);
    pass(s.SuspiciousAction, kActionRecommended);
    pass(s.UseAdvancedActions, false);
}

template <class Mail, class Pass>
void MailPreset(Mail& s, LONG level, Pass& pass) {
    const bool speed = level == kSecurityLevelMaxSpeed;
    const bool recommended = level == kSecurityLevelRecommended;
    BasePreset(s, level, pass);
    pass(s.ScanArchived, false);
    pass(s.UseSizeLimit, speed);
    if (speed) pass(s.SizeLimit, ULONG{8388608});
    pass(s.InfectedFirstAction, recommended ? kActionRecommended : kActionDisinfect);
    pass(s.InfectedSecondAction, recommended ? kActionRecommended : kActionDelete);
    pass(s.SuspiciousFirstAction, recommended ? kActionRecommended : kActionQuarantine);
    pass(s.SuspiciousSecondAction, recommended ? kActionRecommended : kActionSkip);
    pass(s.UseAdvancedActions, false);
}

template <class Settings, class Preset>
bool MatchesPreset(const Settings& settings, LONG level, Preset preset) {
    if (!IsLevel(level)) return false;
    MatchPass pass;
    preset(settings, level, pass);
    return pass.matches;
}

template <class Settings, class Preset>
void ApplyPreset(Settings& settings, LONG level, Preset preset) {
    if (!IsLevel(level)) return;
    ApplyPass pass;
    preset(settings, level, pass);
}

template <class Settings>
LONG LevelOf(const Settings& settings) {
    // The order decides between equal presets. BasePreset asks only whether the level is maximum
    // speed, so a base record that fits maximum protection fits the recommended level too and is
    // reported as recommended.
    for (const LONG level :
         {kSecurityLevelRecommended, kSecurityLevelMaxProtection, kSecurityLevelMaxSpeed}) {
        if (ScanSettingsSecurityLevel::Matches(settings, level)) return level;
    }
    return kSecurityLevelCustom;
}

// A function template cannot be passed as an argument without fixing its types; these generic
// lambdas can, and they take const records for matching and mutable ones for applying.
constexpr auto kBase = [](auto& s, LONG level, auto& pass) { BasePreset(s, level, pass); };
constexpr auto kWeb = [](auto& s, LONG level, auto& pass) { WebPreset(s, level, pass); };
constexpr auto kMail = [](auto& s, LONG level, auto& pass) { MailPreset(s, level, pass); };

}  // namespace

bool ScanSettingsSecurityLevel::Matches(const TrafficMonitorBaseSettings& settings, LONG level) {
    return MatchesPreset(settings, level, kBase);
}
bool ScanSettingsSecurityLevel::Matches(const WebTrafficMonitorSettings& settings, LONG level) {
    return MatchesPreset(settings, level, kWeb);
}
bool ScanSettingsSecurityLevel::Matches(const MailTrafficMonitorSettings& settings, LONG level) {
    return MatchesPreset(settings, level, kMail);
}

LONG ScanSettingsSecurityLevel(const TrafficMonitorBaseSettings& settings) {
    return LevelOf(settings);
}
LONG ScanSettingsSecurityLevel(const WebTrafficMonitorSettings& settings) {
    return LevelOf(settings);
}
LONG ScanSettingsSecurityLevel(const MailTrafficMonitorSettings& settings) {
    return LevelOf(settings);
}

void ApplyScanSettingsSecurityLevel(WebTrafficMonitorSettings& settings, LONG level) {
    ApplyPreset(settings, level, kWeb);
}
void ApplyScanSettingsSecurityLevel(MailTrafficMonitorSettings& settings, LONG level) {
    ApplyPreset(settings, level, kMail);
}

}  // namespace Orvex::Settings
