// The security levels of the previous version's scan settings: every preset value field by field,
// fields no preset names, the level by the values in force, and levels that change nothing.
#include "settings/scan_security_level.h"
#include "settings/task_settings_v6.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace Orvex::Settings;

// Works as a marker because no row has -1 as a real preset value; a preset that needed -1 would be
// taken for an unnamed field.
constexpr LONG n = -1;  // the preset does not name the field

// One field of a kind: its name, its own value and value in force as a code, and a setter of
// its own value.
template <class Settings>
struct Field {
    const char* name;
    // Both accessors go through the own value, never policyValue or locked. ExpectPresets locks
    // nothing, so there the own value is also the one in force.
    std::function<LONG(const Settings&)> get;
    std::function<void(Settings&, LONG)> set;
    std::array<LONG, 3> preset;  // levels 1, 2, 3
};

// Needs a type named Settings in scope. Flags travel as 0 and 1, and the cast through decltype
// turns the code back into the field's own type. The variadic part carries the three preset
// values, commas included, into the array.
#define SCALAR(Name, ...)                                                   \
    Field<Settings> {                                                       \
#Name, [](const Settings& s) { return static_cast<LONG>(s.Name.value); }, \
            [](Settings& s, LONG v) {                                         \
                s.Name.value = static_cast<decltype(s.Name.value)>(v);        \
            },                                                                \
        { \
            __VA_ARGS__                                                     \
        }                                                                   \
    }
// The same row for a field whose value is a record: only ActionType is read and written, and the
// rest of the action stays as it was.
#define ACTION(Name, ...)                                                                           \
    Field<Settings> {                                                                               \
#Name,                                                                                      \
            [](const Settings&                                                                      \
                   s) { return s.Name.value.ActionType; },                                          \
                                                        [](Settings & s,                            \
                                                           LONG                                     \
                                                               v) { s.Name.value.ActionType = v; }, \
        {                                                                                           \
            __VA_ARGS__                                                                             \
        }                                                                                           \
    }

// The rows the two kinds share, from ScanType on.
template <class Settings>
std::vector<Field<Settings>> SharedRows(bool on_access) {
    // On-access rows read 2, 2, 3 and on-demand rows 1, 1, 2. This is the only shared row whose
    // preset values depend on the kind.
    const LONG scan_type_3 = on_access ? 3 : 2;
    const LONG scan_type = on_access ? 2 : 1;
    std::vector<Field<Settings>> rows = {
        SCALAR(ScanType, scan_type, scan_type, scan_type_3),
        SCALAR(ScanSectors, 1, 1, 1),
        SCALAR(ScanStreams, 1, 1, 1),
        SCALAR(ScanPacked, 1, 1, 1),
        ACTION(InfectedFirstAction, 1, 3, 1),
        ACTION(InfectedSecondAction, 2, 3, 2),
        ACTION(SuspiciousFirstAction, 5, 3, 5),
        ACTION(SuspiciousSecondAction, 4, 3, 4),
        SCALAR(UseAdvancedActions, 0, 0, 0),
        SCALAR(UseExcludeMasks, 0, 0, 0),
        SCALAR(UseExcludeThreats, 0, 0, 0),
        SCALAR(SizeLimit, n, n, 8388608),
        // Named by no preset.
        SCALAR(UseFastmark, n, n, n),
        SCALAR(UseSkimline, n, n, n),
    };
    if (on_access) {
        const std::vector<Field<Settings>> own = {
            SCALAR(ScanArchived, 0, 0, 0),
            SCALAR(ScanSfxArchived, 1, 1, 0),
            SCALAR(ScanMailBases, 0, 0, 0),
            SCALAR(ScanPlainMail, 0, 0, 0),
            SCALAR(ScanOle, 1, 1, 0),
            SCALAR(UseTimeLimit, 1, 1, 1),
            SCALAR(TimeLimit, 60, 60, 60),
            SCALAR(UseSizeLimit, 0, 1, 1),
            SCALAR(ScanOnlyNewAndChangedFiles, 0, 1, 1),
            SCALAR(ScanArchivedMode, n, n, n),
            SCALAR(ScanSfxArchivedMode, 1, n, n),
            SCALAR(ScanMailBasesMode, n, n, n),
            SCALAR(ScanPlainMailMode, n, n, n),
            SCALAR(ScanPackedMode, 1, n, n),
            SCALAR(ScanOleMode, 1, n, n),
        };
        rows.insert(rows.end(), own.begin(), own.end());
        return rows;
    }
    // A dependent value is often named only where its switch is on: TimeLimit at level 3, where
    // UseTimeLimit is 1, and ScanMailBasesMode at level 1, where ScanMailBases is 1.
    const std::vector<Field<Settings>> own = {
        SCALAR(ScanArchived, 1, 1, 0),
        SCALAR(ScanSfxArchived, 1, 1, 1),
        SCALAR(ScanMailBases, 1, 0, 0),
        SCALAR(ScanPlainMail, 1, 0, 0),
        SCALAR(ScanOle, 1, 1, 1),
        SCALAR(UseTimeLimit, 0, 0, 1),
        SCALAR(TimeLimit, n, n, 60),
        SCALAR(UseSizeLimit, 0, 0, 1),
        SCALAR(ScanOnlyNewAndChangedFiles, 0, 0, 1),
        SCALAR(ScanArchivedMode, 1, 1, n),
        SCALAR(ScanSfxArchivedMode, 1, 1, n),
        SCALAR(ScanMailBasesMode, 1, n, n),
        SCALAR(ScanPlainMailMode, 1, n, n),
        SCALAR(ScanPackedMode, 1, 1, n),
        SCALAR(ScanOleMode, 1, 1, n),
    };
    rows.insert(rows.end(), own.begin(), own.end());
    return rows;
}

std::vector<Field<Version6::OasScanSettings>> OasRows() {
    return SharedRows<Version6::OasScanSettings>(true);
}

std::vector<Field<Version6::OdsScanSettings>> OdsRows() {
    using Settings = Version6::OdsScanSettings;
    auto rows = SharedRows<Settings>(false);
    // These three rows are added for on-demand only. List fields such as ExcludeMasks have no row
    // at all, since a row's code is a single LONG; EdgeCases covers some of them.
    rows.push_back(SCALAR(ScanObjects, 1, 1, 1));
    rows.push_back(SCALAR(ScanSubfolders, n, n, n));
    rows.push_back(SCALAR(ScanSubfiles, n, n, n));
    return rows;
}

#undef SCALAR
#undef ACTION

// A record with every field away from every preset: numbers and actions out of range, flags all
// set to start.
template <class Settings>
Settings Scrambled(const std::vector<Field<Settings>>& rows, bool flags) {
    Settings s;
    for (const auto& row : rows) {
        // A default of 0 or 1 is taken as the sign of a flag, but numeric codes can have such
        // defaults too, so ScanType and the Mode fields are excluded by name. On-demand ScanType
        // shows why: a fresh record is level 2, where the code is 1, and without the exclusion it
        // would start at 0 or 1 instead of 77.
        const bool is_flag = row.get(Settings()) == 0 || row.get(Settings()) == 1;
        row.set(s, is_flag && std::string(row.name).find("Mode") == std::string::npos &&
                           std::string(row.name) != "ScanType"
                       ? (flags ? 1 : 0)
                       : 77);
    }
    return s;
}

// Applying a level writes exactly the preset's row: named fields get the preset's value,
// unnamed ones keep theirs; the level then reads back, and flipping any named field breaks it.
template <class Settings>
void ExpectPresets(const std::vector<Field<Settings>>& rows) {
    for (LONG level = 1; level <= 3; ++level) {
        // A flag has only two values, so a single start could already agree with the preset and
        // hide a missing write. With both starts, each named flag begins at the wrong value in one
        // of the runs.
        for (const bool flags : {false, true}) {
            SCOPED_TRACE(testing::Message() << "level " << level << ", flags " << flags);
            const Settings start = Scrambled(rows, flags);
            Settings s = start;
            ApplyScanSettingsSecurityLevel(s, level);
            for (const auto& row : rows) {
                // For on-demand ScanMailBasesMode, level 1 must turn the starting 77 into 1, while
                // level 2 does not name the field and must leave 77 in place.
                const LONG expected = row.preset[level - 1];
                EXPECT_EQ(row.get(s), expected == n ? row.get(start) : expected) << row.name;
            }
            EXPECT_TRUE(ScanSettingsSecurityLevel::Matches(s, level));
            EXPECT_EQ(ScanSettingsSecurityLevel(s), level);
            for (const auto& row : rows) {
                Settings changed = s;
                // The new code must differ from the old one even after the cast to bool, where 2
                // would still be true; hence 1 goes to 0 and the rest go up by one, as 0 to 1 or
                // 77 to 78. A fresh copy per row keeps each change on its own.
                row.set(changed, row.get(s) == 1 ? 0 : row.get(s) + 1);
                EXPECT_EQ(ScanSettingsSecurityLevel::Matches(changed, level),
                          row.preset[level - 1] == n)
                    << row.name;
            }
        }
    }
}

TEST(Version6SecurityLevel, PresetsFieldByField) {
    ExpectPresets(OasRows());
    ExpectPresets(OdsRows());
}

TEST(Version6SecurityLevel, EdgeCases) {
    struct Case {
        const char* label;
        // Each case builds its own record when called in the loop at the end, so no state passes
        // between cases. An expected 4 means that no preset matches.
        std::function<LONG()> level;
        LONG expected;
    };
    const Case cases[] = {
        {"fresh on-access", [] { return ScanSettingsSecurityLevel(Version6::OasScanSettings()); },
         2},
        {"fresh on-demand", [] { return ScanSettingsSecurityLevel(Version6::OdsScanSettings()); },
         2},
        {"on-demand mail bases on",
         [] {
             Version6::OdsScanSettings s;
             // Level 2 wants mail bases off. Level 1 wants them on but also differs in plain mail
             // and the actions, so nothing matches.
             s.ScanMailBases.value = true;
             return ScanSettingsSecurityLevel(s);
         },
         4},
        {"on-demand mail bases mode 2",
         [] {
             Version6::OdsScanSettings s;
             // Only level 1 names this mode, so the record stays at level 2.
             s.ScanMailBasesMode.value = 2;
             return ScanSettingsSecurityLevel(s);
         },
         2},
        {"locked scan type judged by the policy value",
         [] {
             Version6::OasScanSettings s;
             s.ScanType.value = 4;
             // The own value 4 fits no preset, but under the lock the policy value 2 counts, and 2
             // is the on-access code of level 2.
             s.ScanType.policyValue = 2;
             s.ScanType.locked = true;
             return ScanSettingsSecurityLevel(s);
         },
         2},
        {"locked scan type whose policy value leaves the preset",
         [] {
             Version6::OdsScanSettings s;
             s.ScanType.policyValue = 4;
             s.ScanType.locked = true;
             return ScanSettingsSecurityLevel(s);
         },
         4},
        {"unlocked policy value ignored",
         [] {
             Version6::OdsScanSettings s;
             s.ScanType.policyValue = 4;
             return ScanSettingsSecurityLevel(s);
         },
         2},
        {"on-demand at level 1 (level 2 tested first, level 1 differs)",
         [] {
             Version6::OdsScanSettings s;
             ApplyScanSettingsSecurityLevel(s, 1);
             return ScanSettingsSecurityLevel(s);
         },
         1},
        {"on-access speed then protection",
         [] {
             Version6::OasScanSettings s;
             // Level 3 leaves 8388608 in SizeLimit, and level 1 does not name that field, so the
             // leftover must not spoil the match. Everything level 1 does name is overwritten,
             // such as ScanType from 3 to 2.
             ApplyScanSettingsSecurityLevel(s, 3);
             ApplyScanSettingsSecurityLevel(s, 1);
             return ScanSettingsSecurityLevel(s);
         },
         1},
        {"exclude masks, cache technologies and subfolders never count",
         [] {
             Version6::OdsScanSettings s;
             ApplyScanSettingsSecurityLevel(s, 3);
             // UseExcludeMasks stays off as level 3 requires; only the list behind it changes.
             s.ExcludeMasks.value = {L"*.tmp"};
             s.UseFastmark.value = false;
             s.ScanSubfolders.value = false;
             s.ScanExtensionMasks.value = {L"*.bin"};
             return ScanSettingsSecurityLevel(s);
         },
         3},
        {"levels 0, 4 and 5 never match",
         [] {
             const Version6::OasScanSettings s;
             return static_cast<LONG>(ScanSettingsSecurityLevel::Matches(s, 0) ||
                                      ScanSettingsSecurityLevel::Matches(s, 4) ||
                                      ScanSettingsSecurityLevel::Matches(s, 5));
         },
         0},
    };
    for (const Case& c : cases) EXPECT_EQ(c.level(), c.expected) << c.label;
}

// Apply sets own values only; a locked field keeps its policy value and flag, and the level is
// judged by it. Levels outside 1 to 3 change nothing.
TEST(Version6SecurityLevel, ApplyTouchesOwnValuesOnly) {
    Version6::OasScanSettings s;
    // Level 3 writes 3 to the own value, yet the locked 4 stays in force. That is why the level
    // read back below is 4 although the preset has just been applied.
    s.ScanType.policyValue = 4;
    s.ScanType.locked = true;
    // This field is not locked here, so its policy value has no say in the level; it only shows
    // that Apply leaves policy values alone without a lock too.
    s.InfectedFirstAction.policyValue.ActionType = 2;
    ApplyScanSettingsSecurityLevel(s, 3);
    EXPECT_EQ(s.ScanType.value, 3);
    EXPECT_EQ(s.ScanType.policyValue, 4);
    EXPECT_TRUE(s.ScanType.locked);
    EXPECT_EQ(s.InfectedFirstAction.policyValue.ActionType, 2);
    EXPECT_EQ(ScanSettingsSecurityLevel(s), 4);

    for (const LONG level : {0, 4, 5, -1, 0x7fffffff}) {
        SCOPED_TRACE(level);
        Version6::OdsScanSettings ods;
        // No preset holds 4 as a scan type or 5 as a time limit, so a preset write to either field
        // would show in the comparison with the copy.
        ods.ScanType.value = 4;
        ods.TimeLimit.value = 5;
        Version6::OdsScanSettings before = ods;
        ApplyScanSettingsSecurityLevel(ods, level);
        EXPECT_TRUE(ods == before);
        EXPECT_EQ(ods.ScanType.value, 4);
        Version6::OasScanSettings oas;
        // Levels 1 and 2 both turn ScanOle on, so treating an outside level as one of them would
        // bring back true.
        oas.ScanOle.value = false;
        ApplyScanSettingsSecurityLevel(oas, level);
        EXPECT_FALSE(oas.ScanOle.value);
    }
}

}  // namespace
