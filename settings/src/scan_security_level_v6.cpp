// The security-level presets of the previous version's scan settings, one row per field with
// its value at levels 1, 2 and 3; a pass over the rows either compares or assigns.
#include "settings/scan_security_level.h"
#include "settings/task_settings_v6.h"

#include <array>

namespace Orvex::Settings {
namespace {

// A level whose preset does not name the field.
constexpr LONG kUnnamed = -1;
using Row = std::array<LONG, 3>;

// Visit uses level - 1 as an unchecked array index, so the callers must pass this test first:
// levels 1 to 3 become indexes 0 to 2, while level 0 would read outside the row.
bool IsLevel(LONG level) {
    return level >= kSecurityLevelMaxProtection && level <= kSecurityLevelMaxSpeed;
}

// Rows hold LONG codes for fields of different types, so the code is cast to the field's type: 1
// compares as true with a bool, and 60 as a plain number with a limit.
template <class T>
bool Holds(const T& value, LONG code) {
    return value == static_cast<T>(code);
}
// Preferred over the template for an action, whose type is a record; only its code is compared.
bool Holds(const Version6::ScanAction& action, LONG code) { return action.ActionType == code; }

template <class T>
void Assign(T& value, LONG code) {
    value = static_cast<T>(code);
}
// Replaces the code alone; whatever else the action holds stays.
void Assign(Version6::ScanAction& action, LONG code) { action.ActionType = code; }

// Compares the value in force.
struct MatchPass {
    // Accepts lockable fields only, so a row for a plain field would not compile.
    template <class T>
    void operator()(const Lockable<T>& field, LONG code) {
        matches = matches && Holds(field.Effective(), code);
    }
    bool matches = true;
};

// Sets the own value.
struct ApplyPass {
    template <class T>
    void operator()(Lockable<T>& field, LONG code) {
        Assign(field.value, code);
    }
};

// Picks the level's column and skips the field if it holds kUnnamed: SizeLimit at level 2 is
// neither compared nor written, at level 3 it is 8388608. A real preset value can therefore never
// be -1. A row with too few values still compiles and is filled up with 0, which names the field,
// so write n for each level that leaves it out.
template <class Field, class Pass>
void Visit(Pass& pass, Field& field, LONG level, const Row& row) {
    const LONG code = row[static_cast<std::size_t>(level - 1)];
    if (code != kUnnamed) pass(field, code);
}

// Instantiated with const settings to compare and with mutable ones to apply, so one table serves
// both.
template <class Settings, class Pass>
void OasPreset(Settings& s, LONG level, Pass& pass) {
    constexpr LONG n = kUnnamed;
    Visit(pass, s.ScanType, level, {2, 2, 3});
    Visit(pass, s.ScanSectors, level, {1, 1, 1});
    Visit(pass, s.ScanStreams, level, {1, 1, 1});
    Visit(pass, s.ScanArchived, level, {0, 0, 0});
    Visit(pass, s.ScanSfxArchived, level, {1, 1, 0});
    Visit(pass, s.ScanMailBases, level, {0, 0, 0});
    Visit(pass, s.ScanPlainMail, level, {0, 0, 0});
    Visit(pass, s.ScanPacked, level, {1, 1, 1});
    Visit(pass, s.ScanOle, level, {1, 1, 0});
    Visit(pass, s.UseTimeLimit, level, {1, 1, 1});
    Visit(pass, s.TimeLimit, level, {60, 60, 60});
    Visit(pass, s.UseSizeLimit, level, {0, 1, 1});
    Visit(pass, s.SizeLimit, level, {n, n, 8388608});
    // The four action rows follow one pattern: levels 1 and 3 share their codes, and level 2 uses
    // 3 throughout.
    Visit(pass, s.InfectedFirstAction, level, {1, 3, 1});
    Visit(pass, s.InfectedSecondAction, level, {2, 3, 2});
    Visit(pass, s.SuspiciousFirstAction, level, {5, 3, 5});
    Visit(pass, s.SuspiciousSecondAction, level, {4, 3, 4});
    Visit(pass, s.UseAdvancedActions, level, {0, 0, 0});
    Visit(pass, s.UseExcludeMasks, level, {0, 0, 0});
    Visit(pass, s.UseExcludeThreats, level, {0, 0, 0});
    Visit(pass, s.ScanOnlyNewAndChangedFiles, level, {0, 1, 1});
    // Level 1 alone fixes these modes; at levels 2 and 3 any stored mode matches.
    Visit(pass, s.ScanSfxArchivedMode, level, {1, n, n});
    Visit(pass, s.ScanPackedMode, level, {1, n, n});
    Visit(pass, s.ScanOleMode, level, {1, n, n});
}

// The on-demand table. It also names ScanObjects and all six modes, and leaves ScanSubfolders out.
template <class Settings, class Pass>
void OdsPreset(Settings& s, LONG level, Pass& pass) {
    constexpr LONG n = kUnnamed;
    Visit(pass, s.ScanObjects, level, {1, 1, 1});
    Visit(pass, s.ScanType, level, {1, 1, 2});
    Visit(pass, s.ScanSectors, level, {1, 1, 1});
    Visit(pass, s.ScanStreams, level, {1, 1, 1});
    Visit(pass, s.ScanArchived, level, {1, 1, 0});
    Visit(pass, s.ScanSfxArchived, level, {1, 1, 1});
    Visit(pass, s.ScanMailBases, level, {1, 0, 0});
    Visit(pass, s.ScanPlainMail, level, {1, 0, 0});
    Visit(pass, s.ScanPacked, level, {1, 1, 1});
    Visit(pass, s.ScanOle, level, {1, 1, 1});
    Visit(pass, s.UseTimeLimit, level, {0, 0, 1});
    // The limits count only at level 3, the one level whose UseTimeLimit and UseSizeLimit rows are
    // 1.
    Visit(pass, s.TimeLimit, level, {n, n, 60});
    Visit(pass, s.UseSizeLimit, level, {0, 0, 1});
    Visit(pass, s.SizeLimit, level, {n, n, 8388608});
    Visit(pass, s.InfectedFirstAction, level, {1, 3, 1});
    Visit(pass, s.InfectedSecondAction, level, {2, 3, 2});
    Visit(pass, s.SuspiciousFirstAction, level, {5, 3, 5});
    Visit(pass, s.SuspiciousSecondAction, level, {4, 3, 4});
    Visit(pass, s.UseAdvancedActions, level, {0, 0, 0});
    Visit(pass, s.UseExcludeMasks, level, {0, 0, 0});
    Visit(pass, s.UseExcludeThreats, level, {0, 0, 0});
    Visit(pass, s.ScanOnlyNewAndChangedFiles, level, {0, 0, 1});
    Visit(pass, s.ScanArchivedMode, level, {1, 1, n});
    Visit(pass, s.ScanSfxArchivedMode, level, {1, 1, n});
    // The mail modes are fixed only at level 1, where the mail switches are 1.
    Visit(pass, s.ScanMailBasesMode, level, {1, n, n});
    Visit(pass, s.ScanPlainMailMode, level, {1, n, n});
    Visit(pass, s.ScanPackedMode, level, {1, 1, n});
    Visit(pass, s.ScanOleMode, level, {1, 1, n});
}

// At most one level can match, whatever the order: on-access level 1 differs from the others in
// UseSizeLimit and level 3 in ScanSfxArchived; on-demand, ScanMailBases and ScanArchived do the
// same.
template <class Settings>
LONG LevelOf(const Settings& settings) {
    for (const LONG level :
         {kSecurityLevelRecommended, kSecurityLevelMaxProtection, kSecurityLevelMaxSpeed}) {
        if (ScanSettingsSecurityLevel::Matches(settings, level)) return level;
    }
    return kSecurityLevelCustom;
}

}  // namespace

bool ScanSettingsSecurityLevel::Matches(const Version6::OasScanSettings& settings, LONG level) {
    // Must come before the pass, both for the row index and because matches starts as true.
    if (!IsLevel(level)) return false;
    MatchPass pass;
    OasPreset(settings, level, pass);
    return pass.matches;
}

bool ScanSettingsSecurityLevel::Matches(const Version6::OdsScanSettings& settings, LONG level) {
    if (!IsLevel(level)) return false;
    MatchPass pass;
    OdsPreset(settings, level, pass);
    return pass.matches;
}

LONG ScanSettingsSecurityLevel(const Version6::OasScanSettings& settings) {
    return LevelOf(settings);
}

LONG ScanSettingsSecurityLevel(const Version6::OdsScanSettings& settings) {
    return LevelOf(settings);
}

void ApplyScanSettingsSecurityLevel(Version6::OasScanSettings& settings, LONG level) {
    // An unknown level changes nothing and is not reported.
    if (!IsLevel(level)) return;
    ApplyPass pass;
    OasPreset(settings, level, pass);
}

void ApplyScanSettingsSecurityLevel(Version6::OdsScanSettings& settings, LONG level) {
    if (!IsLevel(level)) return;
    ApplyPass pass;
    OdsPreset(settings, level, pass);
}

}  // namespace Orvex::Settings
