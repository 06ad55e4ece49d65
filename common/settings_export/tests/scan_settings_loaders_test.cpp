/*
 * Checks that scan profiles stored in the older registry form load into Version6 real-time and
 * on-demand records. A case lists values, WriteProfile stores them under a key of the case's own
 * and opens it, a loader fills a record, and the result is compared with one built by AddArea,
 * Preset and Custom. The writer and the loader must be given the same layout number. In the two
 * large tables the loop sets the field that depends on success before it runs the case's expect
 * function, which may overwrite it. CustomValues and ApplyCustom mirror each other and must change
 * together.
 */
#include "settings_export/scan_settings_loaders.h"

#include "migration_support.h"
#include "older_registry_support.h"

#include "settings/scan_security_level.h"

#include <boost/smart_ptr/make_shared.hpp>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace Orvex::Migration::testing {
namespace {

namespace V6 = Settings::Version6;
using ScanSettingsLoadersTest = OlderRegistryTest;

// Relative to the profile key. The level, 0x0D, sits in the profile key itself, so the cases write
// it without a sub-key.
const std::wstring kSettings = L"settings";
// Object() writes here unless told otherwise. When this key is missing the loaders turn to a
// second place, which the fallback cases cover: settings\0\ScanObjects for real-time and
// settings\def\ScanObjects for on-demand.
const std::wstring kObjects = L"settings\\ScanObjects";

// The custom values of the "settings" sub-key, each unlike its default.
std::vector<MigrationValue> CustomValues() {
    // The ids 0x1A to 0x20 occur under both keys with different meanings. Under "settings" they
    // switch a kind of object on or off; here they give its mode, where 1 becomes mode 1 and 0
    // becomes mode 2. So 0x1B is 1 above and 0 here, which gives ScanMailBases true with
    // ScanMailBasesMode 2.
    const std::wstring unchanged = kSettings + L"\\ForUnchangedObjects";
    return {
        Dword(0x14, 0, kSettings),  Dword(0x15, 1, kSettings), Dword(0x16, 1, kSettings),
        Dword(0x17, 30, kSettings), Dword(0x18, 1, kSettings), Dword(0x19, 16, kSettings),
        Dword(0x21, 0, kSettings),  Dword(0x22, 0, kSettings), Dword(0x1A, 1, kSettings),
        Dword(0x1B, 1, kSettings),  Dword(0x1C, 0, kSettings), Dword(0x1D, 0, kSettings),
        Dword(0x1E, 1, kSettings),  Dword(0x1F, 0, kSettings), Dword(0x20, 0, kSettings),
        Dword(0x1A, 1, unchanged),  Dword(0x1B, 0, unchanged), Dword(0x1C, 1, unchanged),
        Dword(0x1D, 0, unchanged),  Dword(0x1E, 1, unchanged), Dword(0x20, 0, unchanged),
    };
}

// CustomValues() as the loader writes them.
template <class S>
void ApplyCustom(S& s) {
    // Only the value half of a field is written, so lock flags and policy values stay at their
    // defaults, as the comparison of whole records expects.
    s.ScanType.value = 2;
    // The stored sense is turned round here: 0x15 and 0x16 are both 1, yet this field becomes
    // false while UseTimeLimit becomes true.
    s.ScanOnlyNewAndChangedFiles.value = false;
    s.UseTimeLimit.value = true;
    s.TimeLimit.value = 30;
    s.UseSizeLimit.value = true;
    // The registry holds megabytes and the record holds bytes: 16 * 1048576 = 16777216.
    s.SizeLimit.value = 16777216;
    s.UseFastmark.value = false;
    s.UseSkimline.value = false;
    s.ScanArchived.value = true;
    s.ScanMailBases.value = true;
    s.ScanOle.value = false;
    s.ScanPacked.value = false;
    s.ScanPlainMail.value = true;
    s.ScanSectors.value = false;
    s.ScanSfxArchived.value = false;
    // The modes come from the ForUnchangedObjects values, 1 for a stored 1 and 2 for a stored 0.
    // Sectors have no mode, so 0x1F is absent from that key.
    s.ScanArchivedMode.value = 1;
    s.ScanMailBasesMode.value = 2;
    s.ScanOleMode.value = 1;
    s.ScanPackedMode.value = 2;
    s.ScanPlainMailMode.value = 1;
    s.ScanSfxArchivedMode.value = 2;
}

// Takes the four actions in the order in which the cases write them, so (1, 2, 5, 4) means
// infected 1 then 2, suspicious 5 then 4.
template <class S>
void SetActions(S& s, LONG infected_first, LONG infected_second, LONG suspicious_first,
                LONG suspicious_second) {
    s.InfectedFirstAction.value = V6::ScanAction(infected_first);
    s.InfectedSecondAction.value = V6::ScanAction(infected_second);
    s.SuspiciousFirstAction.value = V6::ScanAction(suspicious_first);
    s.SuspiciousSecondAction.value = V6::ScanAction(suspicious_second);
}

// Appends to the scope, so the order of calls is the order of areas a case expects. A new area is
// allocated on each call, therefore two records can be equal only if the comparison looks into the
// areas and not at their addresses.
template <class Record>
void AddArea(Record& record, LONG type, const std::wstring& name,
             const typename Record::ScanSettings& settings) {
    auto area = boost::make_shared<typename Record::ScanArea>();
    area->AreaType = type;
    area->AreaName = name;
    area->ScanSettings = settings;
    record.ScanScope.value.push_back(area);
}

// The values of b come after those of a, and a case may rely on this to replace a value: the
// SizeLimit 5000 case appends a second 0x19 after the 16 from CustomValues, and the later one has
// to win.
std::vector<MigrationValue> Join(std::vector<MigrationValue> a,
                                 const std::vector<MigrationValue>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A scan object of the older type, enabled, with its path and "Recursive" when given.
std::vector<MigrationValue> Object(int index, DWORD type, const wchar_t* path = nullptr,
                                   int recursive = -1, DWORD enabled = 1,
                                   const std::wstring& objects = kObjects) {
    // Scan objects are numbered sub-keys, so a case with several objects must give each its own
    // index or they would share one key.
    const std::wstring key = objects + L"\\" + std::to_wstring(index);
    std::vector<MigrationValue> values{Dword(0x0F, type, key), Dword(0x11, enabled, key)};
    // A null pointer leaves the path out, while an empty string writes an empty path. The cases
    // need both: a mask without a path is skipped, but an object with an empty path becomes a file
    // area.
    if (path != nullptr) values.push_back(Text(0x10, path, key));
    // -1 stands for "not written", because 0 is a real setting and gives another result than a
    // missing value.
    if (recursive >= 0) values.push_back(Dword(0x26, static_cast<DWORD>(recursive), key));
    return values;
}

// May return null when the key cannot be opened, so the tests assert the result before they pass
// it to a loader.
std::shared_ptr<DataKey> WriteProfile(const std::wstring& key,
                                      const std::vector<MigrationValue>& values, int layout) {
    WriteMigrationValues(key, values, layout);
    return OpenRegistryKey(HKEY_LOCAL_MACHINE, key);
}

// Applies the level on top of default settings, so fields outside the preset keep their defaults.
// The level is the Version6 one and not the stored number: a stored 0 leads to preset 2 and a
// stored 3 to preset 1.
template <class S>
S Preset(LONG level) {
    S settings;
    Settings::ApplyScanSettingsSecurityLevel(settings, level);
    return settings;
}

// Leaves the four actions at their defaults, since CustomValues holds none of the action values.
// Cases that expect other actions add them with SetActions.
template <class S>
S Custom() {
    S settings;
    ApplyCustom(settings);
    return settings;
}

// Catches wrong level presets, custom values, actions, areas and working modes of the real-time
// loader, and results that do not fail where the loader must.
TEST_F(ScanSettingsLoadersTest, RealTimeProfileToSettings) {
    using Record = V6::OasSettings;
    using S = V6::OasScanSettings;
    // The real-time loader fails without WorkingMode, as the last case shows, so cases about
    // something else add this one. Its 0 becomes ScanByAccessType 3.
    const std::vector<MigrationValue> mode0{Dword(0x12, 0, kSettings)};
    const auto actions = [](LONG a, LONG b, LONG c, LONG d) {
        S s = Custom<S>();
        SetActions(s, a, b, c, d);
        return s;
    };
    // The 4 in 0x29 is what makes the two flags count; with 3 there the same flags change nothing.
    // The flags are tested for being non-zero, which is why one case passes 7 for remove.
    const auto action_values = [](DWORD disinfect, DWORD remove) {
        return std::vector<MigrationValue>{Dword(0x29, 4, kSettings),
                                           Dword(0x24, disinfect, kSettings),
                                           Dword(0x25, remove, kSettings)};
    };
    struct Case {
        const char* label;
        std::vector<MigrationValue> values;
        // The result expected from Load. It also tells the loop which ScanByAccessType to expect
        // before the case's own changes.
        bool ok;
        std::function<void(Record&)> expect;  // on a default record
    };
    const Case cases[] = {
        {"level 0: preset 2", Join({Dword(0x0D, 0)}, mode0), true,
         [](Record& r) { AddArea(r, 1, L"", Preset<S>(2)); }},
        {"level 3: preset 1", Join({Dword(0x0D, 3)}, mode0), true,
         [](Record& r) { AddArea(r, 1, L"", Preset<S>(1)); }},
        {"level 5: defaults", Join({Dword(0x0D, 5)}, Join(mode0, CustomValues())), true,
         [](Record& r) { AddArea(r, 1, L"", S{}); }},
        {"level 1: the custom values", Join({Dword(0x0D, 1)}, Join(mode0, CustomValues())), true,
         [](Record& r) { AddArea(r, 1, L"", Custom<S>()); }},
        {"no level", Join(mode0, CustomValues()), false, [](Record& r) { AddArea(r, 9, L"old", S{}); }},
        {"a preset keeps the actions of ScanAction 4",
         Join({Dword(0x0D, 0)}, Join(mode0, action_values(1, 1))), true,
         [](Record& r) {
             // The preset comes first and the actions go over it, so both flags set give 1, 2, 5,
             // 4 even at a level that ignores the custom values.
             S s = Preset<S>(2);
             SetActions(s, 1, 2, 5, 4);
             AddArea(r, 1, L"", s);
         }},
        {"disinfect and delete", Join({Dword(0x0D, 1)}, Join(Join(mode0, CustomValues()), action_values(1, 1))),
         true, [&](Record& r) { AddArea(r, 1, L"", actions(1, 2, 5, 4)); }},
        {"disinfect only", Join({Dword(0x0D, 1)}, Join(Join(mode0, CustomValues()), action_values(1, 0))),
         true, [&](Record& r) { AddArea(r, 1, L"", actions(1, 4, 5, 4)); }},
        {"delete only", Join({Dword(0x0D, 1)}, Join(Join(mode0, CustomValues()), action_values(0, 7))),
         true, [&](Record& r) { AddArea(r, 1, L"", actions(2, 4, 2, 4)); }},
        {"neither", Join({Dword(0x0D, 1)}, Join(Join(mode0, CustomValues()), action_values(0, 0))),
         true, [&](Record& r) { AddArea(r, 1, L"", actions(3, 3, 3, 3)); }},
        {"ScanAction 3 changes no action",
         Join({Dword(0x0D, 1), Dword(0x29, 3, kSettings), Dword(0x24, 1, kSettings), Dword(0x25, 1, kSettings)},
              Join(mode0, CustomValues())),
         true, [](Record& r) { AddArea(r, 1, L"", Custom<S>()); }},
        {"TryDelete missing changes no action",
         Join({Dword(0x0D, 1), Dword(0x29, 4, kSettings), Dword(0x24, 1, kSettings)}, Join(mode0, CustomValues())),
         true, [](Record& r) { AddArea(r, 1, L"", Custom<S>()); }},
        {"SizeLimit 5000 saturates",
         Join({Dword(0x0D, 1)}, Join(mode0, Join(CustomValues(), {Dword(0x19, 5000, kSettings)}))),
         true,
         [](Record& r) {
             S s = Custom<S>();
             // 5000 megabytes are 5242880000 bytes, more than 32 bits can hold, so the largest
             // ULONG is expected instead of a wrapped number.
             s.SizeLimit.value = 0xFFFFFFFF;
             AddArea(r, 1, L"", s);
         }},
        {"TimeLimit missing ends the custom values",
         Join({Dword(0x0D, 1), Dword(0x15, 1, kSettings), Dword(0x16, 1, kSettings), Dword(0x19, 4, kSettings)}, mode0),
         true,
         [](Record& r) {
             // Reading stops at the missing 0x17, but Load still succeeds. What was read before it
             // stays, and SizeLimit keeps its default although 0x19 holds 4.
             S s;
             s.ScanOnlyNewAndChangedFiles.value = false;
             s.UseTimeLimit.value = true;
             AddArea(r, 1, L"", s);
         }},
        {"C:\\ recursive is a drive",
         Join({Dword(0x0D, 5)}, Join(mode0, Object(0, 1, L"C:\\", 1))), true,
         [](Record& r) { AddArea(r, 2, L"C:", S{}); }},
        {"C:\\ not recursive is its files",
         Join({Dword(0x0D, 5)}, Join(mode0, Object(0, 1, L"C:\\", 0))), true,
         [](Record& r) { AddArea(r, 4, L"C:\\*", S{}); }},
        {"a lone backslash recursive is a folder",
         Join({Dword(0x0D, 5)}, Join(mode0, Object(0, 2, L"\\", 1))), true,
         [](Record& r) { AddArea(r, 3, L"\\", S{}); }},
        {"a lone backslash not recursive is its files",
         Join({Dword(0x0D, 5)}, Join(mode0, Object(0, 12, L"\\", 0))), true,
         [](Record& r) { AddArea(r, 4, L"\\*", S{}); }},
        {"an empty path is a file", Join({Dword(0x0D, 5)}, Join(mode0, Object(0, 1, L"", 1))),
         true, [](Record& r) { AddArea(r, 4, L"", S{}); }},
        {"a path object without Recursive is skipped",
         Join({Dword(0x0D, 5)}, Join(mode0, Object(0, 1, L"C:\\"))), true,
         [](Record& r) { AddArea(r, 1, L"", S{}); }},
        {"type 7: areas 5, 7 and 6", Join({Dword(0x0D, 0)}, Join(mode0, Object(0, 7))), true,
         [](Record& r) {
             // One older object grows into three areas, in the order 5, 7, 6, and each carries its
             // own copy of the preset.
             AddArea(r, 5, L"", Preset<S>(2));
             AddArea(r, 7, L"", Preset<S>(2));
             AddArea(r, 6, L"", Preset<S>(2));
         }},
        {"a disabled object", Join({Dword(0x0D, 5)}, Join(mode0, Object(0, 1, L"C:\\", 1, 0))),
         true, [](Record& r) { AddArea(r, 1, L"", S{}); }},
        {"type 11 is not real-time's", Join({Dword(0x0D, 5)}, Join(mode0, Object(0, 11))), true,
         [](Record& r) { AddArea(r, 1, L"", S{}); }},
        {"a mask needs its path", Join({Dword(0x0D, 5)}, Join(mode0, Join(Object(0, 3), Object(1, 3, L"*.exe")))),
         true, [](Record& r) { AddArea(r, 4, L"*.exe", S{}); }},
        {"the fallback objects key",
         Join({Dword(0x0D, 5)}, Join(mode0, Object(0, 9, nullptr, -1, 1, L"settings\\0\\ScanObjects"))),
         true, [](Record& r) { AddArea(r, 5, L"", S{}); }},
        {"WorkingMode 2", {Dword(0x0D, 5), Dword(0x12, 2, kSettings)}, true,
         [](Record& r) {
             AddArea(r, 1, L"", S{});
             // Replaces the 3 that the loop has already set. The stored modes are translated: 0 to
             // 3, 2 to 4, 3 to 2 and 4 to 1.
             r.ScanByAccessType.value = 4;
         }},
        {"WorkingMode 3", {Dword(0x0D, 5), Dword(0x12, 3, kSettings)}, true,
         [](Record& r) {
             AddArea(r, 1, L"", S{});
             r.ScanByAccessType.value = 2;
         }},
        {"WorkingMode 4", {Dword(0x0D, 5), Dword(0x12, 4, kSettings)}, true,
         [](Record& r) {
             AddArea(r, 1, L"", S{});
             r.ScanByAccessType.value = 1;
         }},
        {"WorkingMode 9 kept", {Dword(0x0D, 5), Dword(0x12, 9, kSettings)}, true,
         [](Record& r) {
             AddArea(r, 1, L"", S{});
             // A mode outside the translation is passed on unchanged instead of failing the load.
             r.ScanByAccessType.value = 9;
         }},
        {"no WorkingMode", {Dword(0x0D, 5), SubKey(kSettings)}, false,
         [](Record& r) { AddArea(r, 1, L"", S{}); }},
    };
    int index = 0;
    for (const Case& c : cases) {
        // Runs the case once per layout, with the layout number in the key name so that values
        // from one run cannot reach the next.
        for (int layout = 0; layout < 3; ++layout) {
            const std::wstring key =
                L"SOFTWARE\\Older\\oas" + std::to_wstring(index) + L"_" + std::to_wstring(layout);
            const std::shared_ptr<DataKey> profile = WriteProfile(key, c.values, layout);
            ASSERT_TRUE(profile) << c.label;
            Record loaded;
            // 0 differs from the result of every successful case, so a mode that was not written
            // shows up.
            loaded.ScanByAccessType.value = 0;
            // This area has to disappear when the list is replaced. It also shows how far a failed
            // load got: without a level it is still there, while without WorkingMode the areas
            // have already been replaced.
            AddArea(loaded, 9, L"old", S{});
            Record expected;
            expected.ScanByAccessType.value = c.ok ? 3 : 0;
            c.expect(expected);
            // EXPECT and not ASSERT, because the state of the record after a failed load is
            // compared as well.
            EXPECT_EQ(OasSettingsLoader(profile, layout).Load(loaded), c.ok) << c.label;
            EXPECT_EQ(loaded, expected) << c.label << ", layout " << layout;
        }
        ++index;
    }
}

// Catches wrong folder settings, sector completion, fallback key and low-priority defaults of
// the on-demand loader.
TEST_F(ScanSettingsLoadersTest, OnDemandProfileToSettings) {
    using Record = V6::OdsSettings;
    using S = V6::OdsScanSettings;
    // With "ABSNumber" at 1 low priority is expected under every layout. Without it the answer
    // would change with the layout, which the loop below rotates from case to case.
    const std::vector<MigrationValue> abs1{Dword(0x2D, 1, kSettings)};
    // Settings of a folder or drive area. "Recursive" does not change the kind of area here, as it
    // can in the real-time loader, but goes into ScanSubfolders.
    const auto folder = [](bool subfolders) {
        S s;
        s.ScanSubfiles.value = true;
        s.ScanSubfolders.value = subfolders;
        return s;
    };
    // Settings of the areas that are added just for sectors. The other kinds of scan are switched
    // off so that such an area does not scan files a second time.
    const auto sectors_only = [] {
        S s;
        s.ScanSectors.value = true;
        s.ScanObjects.value = false;
        s.ScanStreams.value = false;
        s.ScanArchived.value = false;
        s.ScanSfxArchived.value = false;
        s.ScanMailBases.value = false;
        s.ScanPlainMail.value = false;
        s.ScanPacked.value = false;
        s.ScanOle.value = false;
        return s;
    };
    // CustomValues stores 0x1F as 0, so ScanSectors is false in Custom. A true here can therefore
    // come only from the object of type 11.
    const auto with_sectors = [](S s) {
        s.ScanSectors.value = true;
        return s;
    };
    struct Case {
        const char* label;
        std::vector<MigrationValue> values;
        bool ok;
        std::function<void(Record&)> expect;  // on a default record with UseLowPriorityProcess
    };
    const Case cases[] = {
        {"no scan objects", Join({Dword(0x0D, 3)}, abs1), true,
         [](Record& r) { AddArea(r, 1, L"", Preset<S>(1)); }},
        {"D:\\Data\\ not recursive", Join({Dword(0x0D, 5)}, Join(abs1, Object(0, 1, L"D:\\Data\\", 0))),
         true, [&](Record& r) { AddArea(r, 3, L"D:\\Data\\", folder(false)); }},
        {"D:\\Data\\ recursive", Join({Dword(0x0D, 5)}, Join(abs1, Object(0, 2, L"D:\\Data\\", 1))),
         true, [&](Record& r) { AddArea(r, 3, L"D:\\Data\\", folder(true)); }},
        {"C:\\ either way a drive", Join({Dword(0x0D, 5)}, Join(abs1, Object(0, 1, L"C:\\", 0))),
         true, [&](Record& r) { AddArea(r, 2, L"C:", folder(false)); }},
        {"a lone backslash is a folder", Join({Dword(0x0D, 5)}, Join(abs1, Object(0, 12, L"\\", 1))),
         true, [&](Record& r) { AddArea(r, 3, L"\\", folder(true)); }},
        {"a file keeps the settings", Join({Dword(0x0D, 5)}, Join(abs1, Object(0, 1, L"D:\\a.doc", 0))),
         true, [](Record& r) { AddArea(r, 4, L"D:\\a.doc", S{}); }},
        {"types 4 and 5: areas 9 and 8", Join({Dword(0x0D, 5)}, Join(abs1, Join(Object(0, 4), Object(1, 5)))),
         true,
         [](Record& r) {
             AddArea(r, 9, L"", S{});
             AddArea(r, 8, L"", S{});
         }},
        {"type 11 with the default area",
         Join({Dword(0x0D, 1)}, Join(abs1, Join(CustomValues(), Join(Object(0, 0), Object(1, 11))))), true,
         [&](Record& r) { AddArea(r, 1, L"", with_sectors(Custom<S>())); }},
        {"type 11 alone: the default area",
         Join({Dword(0x0D, 1)}, Join(abs1, Join(CustomValues(), Object(0, 11)))), true,
         [&](Record& r) { AddArea(r, 1, L"", with_sectors(Custom<S>())); }},
        {"type 11 with a folder: two sector areas",
         Join({Dword(0x0D, 5)}, Join(abs1, Join(Object(0, 11), Object(1, 1, L"D:\\Data\\", 1)))), true,
         [&](Record& r) {
             // Type 11 is object 0, yet its two areas come last: they can be added only once it is
             // known that no other area covers sectors. The folder itself does not get
             // ScanSectors.
             AddArea(r, 3, L"D:\\Data\\", folder(true));
             AddArea(r, 5, L"", sectors_only());
             AddArea(r, 6, L"", sectors_only());
         }},
        {"types 7 and 11",
         Join({Dword(0x0D, 1)}, Join(abs1, Join(CustomValues(), Join(Object(0, 7), Object(1, 11))))), true,
         [&](Record& r) {
             // Type 7 already supplies areas 5 and 6, so sectors are switched on there and nothing
             // is appended. Area 7 between them stays as it was.
             AddArea(r, 5, L"", with_sectors(Custom<S>()));
             AddArea(r, 7, L"", Custom<S>());
             AddArea(r, 6, L"", with_sectors(Custom<S>()));
         }},
        {"the fallback objects key",
         Join({Dword(0x0D, 5)}, Join(abs1, Object(0, 8, nullptr, -1, 1, L"settings\\def\\ScanObjects"))),
         true, [](Record& r) { AddArea(r, 6, L"", S{}); }},
        {"a disabled object", Join({Dword(0x0D, 5)}, Join(abs1, Object(0, 1, L"D:\\Data\\", 0, 0))),
         true, [](Record& r) { AddArea(r, 1, L"", S{}); }},
        {"no settings key", {Dword(0x0D, 5)}, false, [](Record& r) { AddArea(r, 1, L"", S{}); }},
    };
    int index = 0;
    for (const Case& c : cases) {
        // Unlike the real-time test, a case runs under one layout, its position modulo 3, so
        // inserting a case shifts the layout of those after it. This must be read before index++
        // in the next line.
        const int layout = index % 3;
        const std::wstring key = L"SOFTWARE\\Older\\ods" + std::to_wstring(index++);
        const std::shared_ptr<DataKey> profile = WriteProfile(key, c.values, layout);
        ASSERT_TRUE(profile) << c.label;
        Record loaded;
        Record expected;
        // Low priority is written only on success. The failing case, which lacks the "settings"
        // key, leaves it off but has the default area by then.
        expected.UseLowPriorityProcess.value = c.ok;
        c.expect(expected);
        EXPECT_EQ(OdsSettingsLoader(profile, layout).Load(loaded), c.ok) << c.label;
        EXPECT_EQ(loaded, expected) << c.label << ", layout " << layout;
    }
}

// Catches a default of "ABSNumber" that ignores the layout, and a "settings" key opened under
// another name than "settings\".
TEST_F(ScanSettingsLoadersTest, LowPriorityFromABSNumberByLayout) {
    struct Case {
        const char* label;
        std::vector<MigrationValue> values;
        int layout;
        bool low_priority;
    };
    // A stored number decides by being non-zero, whatever the layout: 3 gives true. A missing one
    // gives true for layout 0 and false for the others, including the unknown 7. SubKey creates an
    // empty "settings" key, because without that key the load would fail.
    const Case cases[] = {
        {"missing, layout 0", {SubKey(kSettings)}, 0, true},
        {"missing, layout 1", {SubKey(kSettings)}, 1, false},
        {"missing, layout 2", {SubKey(kSettings)}, 2, false},
        {"missing, layout 7", {SubKey(kSettings)}, 7, false},
        {"0, layout 0", {Dword(0x2D, 0, kSettings)}, 0, false},
        {"3, layout 1", {Dword(0x2D, 3, kSettings)}, 1, true},
    };
    int index = 0;
    for (const Case& c : cases) {
        const std::wstring key = L"SOFTWARE\\Older\\abs" + std::to_wstring(index++);
        const std::shared_ptr<DataKey> profile =
            WriteProfile(key, Join({Dword(0x0D, 5)}, c.values), c.layout);
        ASSERT_TRUE(profile);
        V6::OdsSettings loaded;
        // Starts from the opposite of the expected value, so a loader that writes nothing cannot
        // pass.
        loaded.UseLowPriorityProcess.value = !c.low_priority;
        loaded.UseLowPriorityProcess.locked = true;
        ASSERT_TRUE(OdsSettingsLoader(profile, c.layout).Load(loaded)) << c.label;
        EXPECT_EQ(loaded.UseLowPriorityProcess.value, c.low_priority) << c.label;
        EXPECT_TRUE(loaded.UseLowPriorityProcess.locked) << c.label << ": the lock is not written";
    }
}

// Catches an older object type mapped to the wrong area or taken by the wrong kind of task.
TEST_F(ScanSettingsLoadersTest, ObjectTypesByKindOfTask) {
    // Area types for the older types 0 to 13 with the path "X" and Recursive 1; 0 for a type
    // left out, whose profile then gets the default area.
    const LONG oas[] = {1, 4, 4, 4, 0, 0, 0, 5, 6, 5, 7, 0, 4, 0};
    // Differs from the real-time row at types 4 and 5, which become areas 9 and 8 here, and at
    // type 10, which only real-time takes. For type 7 the rows hold just the first of its three
    // areas.
    const LONG ods[] = {1, 4, 4, 4, 9, 8, 0, 5, 6, 5, 0, 0, 4, 0};
    for (DWORD type = 0; type < 14; ++type) {
        const std::wstring key = L"SOFTWARE\\Older\\type" + std::to_wstring(type);
        // One profile serves both loaders, so it carries the WorkingMode that only the real-time
        // one needs. "X" has no trailing backslash and so becomes a file area, type 4, in spite of
        // Recursive 1.
        const std::shared_ptr<DataKey> profile = WriteProfile(
            key, Join({Dword(0x0D, 5), Dword(0x12, 0, kSettings)}, Object(0, type, L"X", 1)), 1);
        ASSERT_TRUE(profile);
        V6::OasSettings oas_loaded;
        ASSERT_TRUE(OasSettingsLoader(profile, 1).Load(oas_loaded)) << type;
        V6::OdsSettings ods_loaded;
        ASSERT_TRUE(OdsSettingsLoader(profile, 1).Load(ods_loaded)) << type;
        const auto first = [](const auto& record) {
            const auto& areas = record.ScanScope.value;
            // -1 is no area type, so an empty list shows as a mismatch.
            return areas.empty() ? LONG{-1} : areas.front()->AreaType;
        };
        const auto expect = [](LONG area) { return area == 0 ? LONG{1} : area; };
        EXPECT_EQ(first(oas_loaded), expect(oas[type])) << "real-time, older type " << type;
        EXPECT_EQ(first(ods_loaded), expect(ods[type])) << "on-demand, older type " << type;
        // Only areas 2 to 4 have a name. The path "X" is stored for the other types too and must
        // not appear in their areas.
        const bool path = oas[type] >= 2 && oas[type] <= 4;
        EXPECT_EQ(oas_loaded.ScanScope.value.front()->AreaName, path ? L"X" : L"") << type;
    }
}

TEST(MegabytesToBytes, SaturatesAt4096) {
    EXPECT_EQ(MegabytesToBytes(0), 0U);
    EXPECT_EQ(MegabytesToBytes(8), 8388608U);
    // The largest count that fits: 4095 * 1048576 = 4293918720.
    EXPECT_EQ(MegabytesToBytes(4095), 4293918720U);
    // 4096 megabytes are exactly 2^32 bytes, one more than a ULONG holds. Plain 32-bit arithmetic
    // would give 0 here.
    EXPECT_EQ(MegabytesToBytes(4096), 0xFFFFFFFFU);
    EXPECT_EQ(MegabytesToBytes(0xFFFFFFFF), 0xFFFFFFFFU);
}

}  // namespace
}  // namespace Orvex::Migration::testing
