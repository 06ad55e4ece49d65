// The three security-level presets, written once per layout as the list of fields each names; a
// pass over that list either compares or assigns.
#include "settings/scan_security_level.h"

#include <type_traits>

namespace Orvex::Settings {
namespace {

// Compares scan settings with the preset levels, finds the level they match, or writes a level
// into them. The public functions choose a field list by layout, PlainPreset or OdsPreset, and
// walk it with a MatchPass or an ApplyPass, so a row added to a list takes part in both. This
// range check has to come first: the lists would give an unknown level the recommended rows mixed
// with the actions of the other two levels. Fields that no list names, such as ExcludeMasks or
// UseFastmark, neither spoil a match nor change when a level is applied.
bool IsLevel(LONG level) {
    return level >= kSecurityLevelMaxProtection && level <= kSecurityLevelMaxSpeed;
}

// The preset value against a field of either layout; lockables by their effective value.
template <class Field, class Value>
bool Holds(const Field& field, Value value) {
    return field == value;
}
// Only the action code counts for a match. The presets pass codes as LONG, so this non-template
// overload wins over the generic one.
bool Holds(const ScanAction& action, LONG code) { return action.ActionType == code; }
bool Holds(const HSMOptions& options, LONG code) { return options.ActionType == code; }
// More specialized than the generic overload, so lockables land here and the inner value goes
// through the overloads again. Those must stay declared above, or a lockable ScanAction would not
// reach its own overload.
template <class T, class Value>
bool Holds(const Lockable<T>& field, Value value) {
    return Holds(field.Effective(), value);
}

// The preset value into a field; lockables get their own value set.
template <class Field, class Value>
void Assign(Field& field, Value value) {
    field = value;
}
void Assign(ScanAction& action, LONG code) { action.ActionType = code; }
// The other HSM options, such as TouchedInDays, keep their values, just as Holds ignores them.
void Assign(HSMOptions& options, LONG code) { options.ActionType = code; }
template <class T, class Value>
void Assign(Lockable<T>& field, Value value) {
    // Writes the own value while Holds reads Effective(), so settings whose effective value
    // differs from their own may still not match a level just applied.
    Assign(field.value, value);
}

// The preset walks its whole list even after a mismatch; matches only ever goes from true to
// false, and from then on && skips the comparison.
struct MatchPass {
    template <class Field, class Value>
    void operator()(const Field& field, Value value) {
        matches = matches && Holds(field, value);
    }
    bool matches = true;
};

// Takes fields by non-const reference, so walking const settings with this pass does not compile.
struct ApplyPass {
    template <class Field, class Value>
    void operator()(Field& field, Value value) {
        Assign(field, value);
    }
};

// The four actions of a preset: infected first and second, suspicious first and second.
void Actions(LONG level, LONG (&codes)[4]) {
    // Only the recommended level has its own action; maximum protection and maximum speed share
    // disinfect, delete, quarantine and skip.
    const bool recommended = level == kSecurityLevelRecommended;
    codes[0] = recommended ? kActionRecommended : kActionDisinfect;
    codes[1] = recommended ? kActionRecommended : kActionDelete;
    codes[2] = recommended ? kActionRecommended : kActionQuarantine;
    codes[3] = recommended ? kActionRecommended : kActionSkip;
}

// The presets of the on-access layout; the short layouts lack the sector, stream, only-new and
// mode rows.
template <class Settings, class Pass>
void PlainPreset(Settings& s, LONG level, Pass& pass) {
    // A MatchPass walk deduces Settings as const. Without remove_const_t the type test would fail
    // there, and comparing would silently skip the rows that applying writes.
    constexpr bool kFull = std::is_same_v<std::remove_const_t<Settings>, OasScanSettings>;
    pass(s.ScanType,
         level == kSecurityLevelMaxSpeed ? kScanTypeByExtensionList : kScanTypeByFormat);
    if constexpr (kFull) {
        pass(s.ScanSectors, true);
        pass(s.ScanStreams, true);
    }
    pass(s.ScanArchived, false);
    pass(s.ScanSfxArchived, level != kSecurityLevelMaxSpeed);
    pass(s.ScanMailBases, false);
    pass(s.ScanPlainMail, false);
    pass(s.ScanPacked, true);
    pass(s.ScanOle, level != kSecurityLevelMaxSpeed);
    pass(s.UseTimeLimit, true);
    pass(s.TimeLimit, ULONG{60});
    pass(s.UseSizeLimit, level != kSecurityLevelMaxProtection);
    // Only maximum speed names the size. At the recommended level UseSizeLimit must be true, but a
    // stored SizeLimit of any value matches and is kept when the level is applied.
    if (level == kSecurityLevelMaxSpeed) pass(s.SizeLimit, ULONG{8388608});
    LONG actions[4];
    Actions(level, actions);
    pass(s.InfectedFirstAction, actions[0]);
    pass(s.InfectedSecondAction, actions[1]);
    pass(s.SuspiciousFirstAction, actions[2]);
    pass(s.SuspiciousSecondAction, actions[3]);
    pass(s.UseAdvancedActions, false);
    pass(s.UseExcludeMasks, false);
    pass(s.UseExcludeThreats, false);
    if constexpr (kFull) {
        pass(s.ScanOnlyNewAndChangedFiles, level != kSecurityLevelMaxProtection);
        // The other levels leave the modes alone. ScanArchived and the two mail switches are off
        // at every level of this layout, so their modes are not named at all.
        if (level == kSecurityLevelMaxProtection) {
            pass(s.ScanSfxArchivedMode, kScanModeAll);
            pass(s.ScanPackedMode, kScanModeAll);
            pass(s.ScanOleMode, kScanModeAll);
        }
    }
}

// The on-demand presets. ScanSubfolders, ScanSubfiles and the extension masks are not named, so
// they are free to vary within a level.
template <class Settings, class Pass>
void OdsPreset(Settings& s, LONG level, Pass& pass) {
    const bool speed = level == kSecurityLevelMaxSpeed;
    pass(s.ScanObjects, true);
    pass(s.ScanType, speed ? kScanTypeByFormat : kScanTypeAllObjects);
    pass(s.ScanSectors, true);
    pass(s.ScanStreams, true);
    pass(s.ScanArchived, !speed);
    pass(s.ScanSfxArchived, true);
    pass(s.ScanMailBases, level == kSecurityLevelMaxProtection);
    pass(s.ScanPlainMail, level == kSecurityLevelMaxProtection);
    pass(s.ScanPacked, true);
    pass(s.ScanOle, true);
    pass(s.UseTimeLimit, speed);
    // The limits are named only where their switch is on; the other two levels turn the switch off
    // and keep the stored number.
    if (speed) pass(s.TimeLimit, ULONG{60});
    pass(s.UseSizeLimit, speed);
    if (speed) pass(s.SizeLimit, ULONG{8388608});
    LONG actions[4];
    Actions(level, actions);
    pass(s.InfectedFirstAction, actions[0]);
    pass(s.InfectedSecondAction, actions[1]);
    pass(s.SuspiciousFirstAction, actions[2]);
    pass(s.SuspiciousSecondAction, actions[3]);
    pass(s.UseAdvancedActions, false);
    pass(s.UseExcludeMasks, false);
    pass(s.UseExcludeThreats, false);
    pass(s.ScanOnlyNewAndChangedFiles, speed);
    if (!speed) {
        pass(s.ScanArchivedMode, kScanModeAll);
        pass(s.ScanSfxArchivedMode, kScanModeAll);
        pass(s.ScanPackedMode, kScanModeAll);
        pass(s.ScanOleMode, kScanModeAll);
    }
    // Mail is scanned only at maximum protection, so only that level fixes the mail modes.
    if (level == kSecurityLevelMaxProtection) {
        pass(s.ScanMailBasesMode, kScanModeAll);
        pass(s.ScanPlainMailMode, kScanModeAll);
    }
    pass(s.ScanHSMOptions, level == kSecurityLevelMaxProtection ? kHsmScanWholeFile
                           : speed                              ? kHsmDoNotScan
                                                                : kHsmScanResidentPart);
}

// Gives false for a level outside the range, so a custom level never matches by way of the pass's
// initial true.
template <class Settings, class Preset>
bool MatchesPreset(const Settings& settings, LONG level, Preset preset) {
    if (!IsLevel(level)) return false;
    MatchPass pass;
    preset(settings, level, pass);
    return pass.matches;
}

// An unknown level leaves the settings as they are, with no sign to the caller.
template <class Settings, class Preset>
void ApplyPreset(Settings& settings, LONG level, Preset preset) {
    if (!IsLevel(level)) return;
    ApplyPass pass;
    preset(settings, level, pass);
}

// The order of the levels does not affect the result, since each two presets disagree on some
// switch: in the plain layout UseSizeLimit sets maximum protection apart and ScanOle sets maximum
// speed apart.
template <class Settings>
LONG LevelOf(const Settings& settings) {
    for (const LONG level :
         {kSecurityLevelRecommended, kSecurityLevelMaxProtection, kSecurityLevelMaxSpeed}) {
        if (ScanSettingsSecurityLevel::Matches(settings, level)) return level;
    }
    return kSecurityLevelCustom;
}

// A function template cannot be passed as an argument without fixing its types. These generic
// lambdas can, and serve const settings with a MatchPass as well as mutable ones with an
// ApplyPass.
constexpr auto kPlain = [](auto& s, LONG level, auto& pass) { PlainPreset(s, level, pass); };
constexpr auto kOds = [](auto& s, LONG level, auto& pass) { OdsPreset(s, level, pass); };

}  // namespace

bool ScanSettingsSecurityLevel::Matches(const OasScanSettings& settings, LONG level) {
    return MatchesPreset(settings, level, kPlain);
}
bool ScanSettingsSecurityLevel::Matches(const OdsScanSettings& settings, LONG level) {
    return MatchesPreset(settings, level, kOds);
}
bool ScanSettingsSecurityLevel::Matches(const NetAppScanSettings& settings, LONG level) {
    return MatchesPreset(settings, level, kPlain);
}
bool ScanSettingsSecurityLevel::Matches(const IcapScanSettings& settings, LONG level) {
    return MatchesPreset(settings, level, kPlain);
}

// The functions share their name with the class that holds Matches. Lookup of a name before ::
// ignores functions, so LevelOf still reaches the class.
LONG ScanSettingsSecurityLevel(const OasScanSettings& settings) { return LevelOf(settings); }
LONG ScanSettingsSecurityLevel(const OdsScanSettings& settings) { return LevelOf(settings); }
LONG ScanSettingsSecurityLevel(const NetAppScanSettings& settings) { return LevelOf(settings); }
LONG ScanSettingsSecurityLevel(const IcapScanSettings& settings) { return LevelOf(settings); }

void ApplyScanSettingsSecurityLevel(OasScanSettings& settings, LONG level) {
    ApplyPreset(settings, level, kPlain);
}
void ApplyScanSettingsSecurityLevel(OdsScanSettings& settings, LONG level) {
    ApplyPreset(settings, level, kOds);
}
void ApplyScanSettingsSecurityLevel(NetAppScanSettings& settings, LONG level) {
    ApplyPreset(settings, level, kPlain);
}
void ApplyScanSettingsSecurityLevel(IcapScanSettings& settings, LONG level) {
    ApplyPreset(settings, level, kPlain);
}

}  // namespace Orvex::Settings
