// The security-level presets of every scan-settings layout: the level of defaults and of applied
// presets, the order of classification, Matches and Apply on exactly the fields each preset
// names, levels outside 1 to 3, and lockable fields matched by effective value.
#include "settings/scan_security_level.h"

#include "scan_field_flips.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace Orvex::Settings;
using namespace settings_testing;

struct Unrelated {
    int x = 0;
    bool operator==(const Unrelated&) const = default;
};

// Catches a default that is not level 2, an Apply that leaves another level, a level that differs
// from the one applied, or a classifier that stops at the first preset tested.
template <class S>
void ExpectLevels(const std::vector<FieldFlip<S>>& flips) {
    EXPECT_EQ(ScanSettingsSecurityLevel(S()), kSecurityLevelRecommended);
    for (const LONG level : {1, 2, 3}) {
        SCOPED_TRACE(testing::Message() << "level " << level);
        for (const S& start : {S(), AllFlipped(flips)}) {
            S s = start;
            ApplyScanSettingsSecurityLevel(s, level);
            EXPECT_EQ(ScanSettingsSecurityLevel(s), level);
            for (const LONG other : {1, 2, 3}) {
                EXPECT_EQ(ScanSettingsSecurityLevel::Matches(s, other), other == level) << other;
            }
        }
    }
    EXPECT_EQ(ScanSettingsSecurityLevel(AllFlipped(flips)), kSecurityLevelCustom);
}

TEST(SecurityLevel, DefaultsAndAppliedPresetsClassify) {
    ExpectLevels(PlainFieldFlips<OasScanSettings>());
    ExpectLevels(PlainFieldFlips<NetAppScanSettings>());
    ExpectLevels(PlainFieldFlips<IcapScanSettings>());
    ExpectLevels(OdsFieldFlips());
}

// Catches a preset that tests or sets a field it does not name, or misses one it names: a field
// changed away from preset `level` breaks Matches exactly when the preset names it, and Apply
// brings back exactly the named ones.
template <class S>
void ExpectExactlyTheNamedFields(const std::vector<FieldFlip<S>>& flips) {
    for (const LONG level : {1, 2, 3}) {
        S preset;
        ApplyScanSettingsSecurityLevel(preset, level);
        ASSERT_TRUE(ScanSettingsSecurityLevel::Matches(preset, level));
        S again = preset;
        ApplyScanSettingsSecurityLevel(again, level);
        EXPECT_TRUE(again == preset) << "Apply on a record at the preset changes nothing";
        for (const auto& f : flips) {
            SCOPED_TRACE(testing::Message() << "level " << level << ", " << f.field);
            const bool named = (f.levels & (1u << (level - 1))) != 0;
            S changed = preset;
            f.flip(changed);
            EXPECT_EQ(ScanSettingsSecurityLevel::Matches(changed, level), !named);
            S applied = changed;
            ApplyScanSettingsSecurityLevel(applied, level);
            EXPECT_TRUE(applied == (named ? preset : changed));
        }
    }
}

TEST(SecurityLevel, PresetsNameExactlyTheirFields) {
    ExpectExactlyTheNamedFields(PlainFieldFlips<OasScanSettings>());
    ExpectExactlyTheNamedFields(PlainFieldFlips<NetAppScanSettings>());
    ExpectExactlyTheNamedFields(PlainFieldFlips<IcapScanSettings>());
    ExpectExactlyTheNamedFields(OdsFieldFlips());
}

// Catches preset values other than the tables': a few fields per level, and the classification of
// near misses.
TEST(SecurityLevel, PresetValues) {
    struct Case {
        LONG level;
        LONG scan_type;
        bool sfx, ole, use_size_limit, only_new;
        LONG infected_first, suspicious_second;
    } const oas_cases[] = {
        {1, kScanTypeByFormat, true, true, false, false, kActionDisinfect, kActionSkip},
        {2, kScanTypeByFormat, true, true, true, true, kActionRecommended, kActionRecommended},
        {3, kScanTypeByExtensionList, false, false, true, true, kActionDisinfect, kActionSkip},
    };
    for (const Case& c : oas_cases) {
        SCOPED_TRACE(testing::Message() << "on-access level " << c.level);
        OasScanSettings s = AllFlipped(PlainFieldFlips<OasScanSettings>());
        ApplyScanSettingsSecurityLevel(s, c.level);
        EXPECT_EQ(s.ScanType, c.scan_type);
        EXPECT_EQ(s.ScanSfxArchived, c.sfx);
        EXPECT_EQ(s.ScanOle, c.ole);
        EXPECT_EQ(s.UseSizeLimit, c.use_size_limit);
        EXPECT_EQ(s.ScanOnlyNewAndChangedFiles, c.only_new);
        EXPECT_EQ(s.InfectedFirstAction.ActionType, c.infected_first);
        EXPECT_EQ(s.SuspiciousSecondAction.ActionType, c.suspicious_second);
        EXPECT_EQ(s.TimeLimit, 60u);
        EXPECT_FALSE(s.ScanArchived);
    }

    struct OdsCase {
        LONG level;
        LONG scan_type;
        bool archived, mail, use_time_limit, only_new;
        LONG hsm;
    } const ods_cases[] = {
        {1, kScanTypeAllObjects, true, true, false, false, kHsmScanWholeFile},
        {2, kScanTypeAllObjects, true, false, false, false, kHsmScanResidentPart},
        {3, kScanTypeByFormat, false, false, true, true, kHsmDoNotScan},
    };
    for (const OdsCase& c : ods_cases) {
        SCOPED_TRACE(testing::Message() << "on-demand level " << c.level);
        OdsScanSettings s = AllFlipped(OdsFieldFlips());
        ApplyScanSettingsSecurityLevel(s, c.level);
        EXPECT_EQ(s.ScanType.value, c.scan_type);
        EXPECT_EQ(s.ScanArchived.value, c.archived);
        EXPECT_EQ(s.ScanMailBases.value, c.mail);
        EXPECT_EQ(s.ScanPlainMail.value, c.mail);
        EXPECT_EQ(s.UseTimeLimit.value, c.use_time_limit);
        EXPECT_EQ(s.ScanOnlyNewAndChangedFiles.value, c.only_new);
        EXPECT_EQ(s.ScanHSMOptions.value.ActionType, c.hsm);
    }

    // Preset 1 but for SizeLimit is still level 1; a TimeLimit no preset holds is custom.
    OasScanSettings near;
    ApplyScanSettingsSecurityLevel(near, kSecurityLevelMaxProtection);
    near.SizeLimit = 1;
    EXPECT_EQ(ScanSettingsSecurityLevel(near), kSecurityLevelMaxProtection);
    near.TimeLimit = 61;
    EXPECT_EQ(ScanSettingsSecurityLevel(near), kSecurityLevelCustom);
}

// Catches levels outside 1 to 3 treated as a preset, and other types classified.
TEST(SecurityLevel, OtherLevelsAndTypes) {
    const OasScanSettings flipped = AllFlipped(PlainFieldFlips<OasScanSettings>());
    for (const LONG level : {0, 4, 5, -1}) {
        SCOPED_TRACE(testing::Message() << "level " << level);
        EXPECT_FALSE(ScanSettingsSecurityLevel::Matches(OasScanSettings(), level));
        EXPECT_FALSE(ScanSettingsSecurityLevel::Matches(OdsScanSettings(), level));
        OasScanSettings s = flipped;
        ApplyScanSettingsSecurityLevel(s, level);
        EXPECT_TRUE(s == flipped);
        OdsScanSettings ods = AllFlipped(OdsFieldFlips());
        ApplyScanSettingsSecurityLevel(ods, level);
        EXPECT_TRUE(ods == AllFlipped(OdsFieldFlips()));
    }
    Unrelated other{3};
    EXPECT_FALSE(ScanSettingsSecurityLevel::Matches(other, 2));
    EXPECT_EQ(ScanSettingsSecurityLevel(other), kSecurityLevelCustom);
    ApplyScanSettingsSecurityLevel(other, 2);
    EXPECT_EQ(other.x, 3);
}

// Catches a lockable preset that matches own values under a lock, or an Apply that touches policy
// values or flags.
TEST(SecurityLevel, LockableLayoutUsesEffectiveValues) {
    OdsScanSettings s;
    s.ScanType.policyValue = kScanTypeByMasks;
    s.ScanType.locked = true;
    s.ScanHSMOptions.policyValue.ActionType = kHsmDoNotScan;
    EXPECT_EQ(ScanSettingsSecurityLevel(s), kSecurityLevelCustom)
        << "locked to a type no preset has";

    ApplyScanSettingsSecurityLevel(s, kSecurityLevelMaxSpeed);
    EXPECT_EQ(s.ScanType.value, kScanTypeByFormat);
    EXPECT_EQ(s.ScanType.policyValue, kScanTypeByMasks);
    EXPECT_TRUE(s.ScanType.locked);
    EXPECT_EQ(s.ScanHSMOptions.value.ActionType, kHsmDoNotScan);
    EXPECT_FALSE(s.ScanHSMOptions.locked);
    EXPECT_FALSE(ScanSettingsSecurityLevel::Matches(s, kSecurityLevelMaxSpeed));

    s.ScanType.policyValue = kScanTypeByFormat;
    EXPECT_EQ(ScanSettingsSecurityLevel(s), kSecurityLevelMaxSpeed) << "locked to the preset's";
    s.ScanType.value = kScanTypeByMasks;
    EXPECT_EQ(ScanSettingsSecurityLevel(s), kSecurityLevelMaxSpeed) << "own value not in force";
}

}  // namespace
