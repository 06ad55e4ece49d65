/*
 * Checks the loaders that turn an older updater's registry values into update settings for bases,
 * modules and the copy task. Small helpers build value lists, Join puts them together, and
 * WriteMigrationValues stores them under a key of the case's own, which is then opened and handed
 * to a loader. Layout 0 describes the order of sources by position numbers, while layouts 1 and 2
 * give each source sub-key a type. Records are often filled with marker values before Load, so a
 * field left alone can be told from a field written with a default.
 */
#include "settings_export/update_settings_loaders.h"

#include "migration_support.h"
#include "older_registry_support.h"

#include "settings_export/testing/older_tasks.h"

#include <boost/smart_ptr/make_shared.hpp>
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace Orvex::Migration::testing {
namespace {

namespace V6 = Settings::Version6;
using UpdateSettingsLoadersTest = OlderRegistryTest;
using Source = V6::UpdateCommonSettings::UpdateCustomSource;

std::wstring Entry(int index, int layout) { return GetRegConstant(index, layout); }

// Takes the first list by value, so the caller's list stays as it was. Order matters when a value
// occurs twice: the list joined last is written last, which is how a case replaces a base value
// such as 0x3E.
std::vector<MigrationValue> Join(std::vector<MigrationValue> a,
                                 const std::vector<MigrationValue>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Every value the common part reads besides the sources: FTP (layout 0), a proxy without
// credentials, no region.
std::vector<MigrationValue> BaseValues(int layout) {
    const std::wstring settings = Entry(0x30, layout);
    const std::wstring proxy = Entry(0x31, layout);
    std::vector<MigrationValue> values{
        Dword(0x3D, 1, proxy),       Dword(0x3E, 1, proxy),    Dword(0x3F, 0, proxy),
        Text(0x40, L"proxy", proxy), Dword(0x41, 3128, proxy), Dword(0x42, 0, proxy),
        Dword(0x44, 0, settings),
    };
    if (layout == 0) values = Join(values, {Dword(0x3B, 0, settings), Dword(0x3C, 25, settings)});
    return values;
}

// Layout 0's four numbers of the sources walk.
std::vector<MigrationValue> Positions(DWORD internal, DWORD steward, DWORD vendor_position,
                                      DWORD steward_position) {
    const std::wstring settings = Entry(0x30, 0);
    // The first two numbers tell whether the vendor's servers and the administration server are in
    // use, the last two at which place of the walk they stand. Custom sources take the places left
    // over, so vendor at 2 and server at 3 leave 0 and 1 to custom sources.
    return {Dword(0x37, internal, settings), Dword(0x48, steward, settings),
            Dword(0x35, vendor_position, settings), Dword(0x36, steward_position, settings)};
}

// A source sub-key; a negative type writes none (layout 0's form).
std::vector<MigrationValue> SourceKey(int layout, int index, DWORD enable, const wchar_t* path,
                                      int type = -1) {
    const std::wstring key = Entry(0x32, layout) + L"\\" + std::to_wstring(index);
    std::vector<MigrationValue> values{Dword(0x38, enable, key)};
    // A null path writes no value at all, while an empty string writes an empty value. The cases
    // need both: a custom source lacking the value is left out, and the typed server entries carry
    // an empty one.
    if (path != nullptr) values.push_back(Text(0x39, path, key));
    // In layouts 1 and 2 type 0 is the server, 1 the vendor's servers and 2 a custom source. Any
    // other type is left out by the loader.
    if (type >= 0) values.push_back(Dword(0x3A, static_cast<DWORD>(type), key));
    return values;
}

// A record with values no successful case ends with: source type 9 lies outside the results 1 to
// 3, and no case stores the path "old". Whatever of it remains after Load was not written.
V6::UpdateBasesSettings Marked() {
    V6::UpdateBasesSettings record;
    record.CommonSettings.SourceType.value = 9;
    record.CommonSettings.UseVLServersWhenUnavailable.value = false;
    record.CommonSettings.CustomSources.value.push_back(boost::make_shared<Source>(L"old", true));
    return record;
}

// Catches a sources walk that takes the wrong position or source, and a failure that writes
// what it must not.
TEST_F(UpdateSettingsLoadersTest, SourcesOfEveryLayout) {
    // The expected fields also describe failures. When ok is false, source_type 9 means the type
    // was never set, while the other two fields show how far the walk got before it stopped.
    struct Case {
        const char* label;
        int layout;
        std::vector<MigrationValue> values;
        std::set<std::wstring> refused;  // source sub-keys that do not open
        bool ok;
        // The first enabled source decides: 1 for the server, 2 for the vendor's servers, 3 for a
        // custom source. With nothing enabled the result is 2.
        LONG source_type;
        // Tells whether the vendor's servers are enabled at any place of the walk, not only when
        // they come first.
        bool vendor_servers;
        std::vector<Source> sources;
    };
    const wchar_t* kMirror = L"http://mirror.example.com/";
    const wchar_t* kShare = L"\\\\files\\updates\\";
    // The first case walks like this: place 0 is the server, which is not in use; place 1 is the
    // vendor, in use, so the type is 2. The enabled mirror comes later and is only added to the
    // list. Failures differ by layout. Without the fourth number layout 0 has already set the
    // vendor flag to true but keeps the "old" source. Without a sources key layout 1 has already
    // emptied the list. In the last case the mirror from sub-key 0 stays although sub-key 1 does
    // not open.
    const Case cases[] = {
        {"unused server at 0, vendor at 1",
         0,
         Join(Positions(1, 0, 1, 0), SourceKey(0, 0, 1, kMirror)),
         {},
         true,
         2,
         true,
         {{kMirror, true}}},
        {"disabled then enabled custom before vendor at 2 and server at 3",
         0,
         Join(Positions(1, 0, 2, 3), Join(SourceKey(0, 0, 0, kMirror), SourceKey(0, 1, 1, kShare))),
         {},
         true,
         3,
         true,
         {{kMirror, false}, {kShare, true}}},
        {"nothing enabled",
         0,
         Join(Positions(0, 0, 1, 2), SourceKey(0, 0, 0, kMirror)),
         {},
         true,
         2,
         false,
         {{kMirror, false}}},
        {"the server first",
         0,
         Join(Positions(1, 1, 1, 0), SourceKey(0, 0, 1, kMirror)),
         {},
         true,
         1,
         true,
         {{kMirror, true}}},
        {"no sources key", 0, Positions(0, 0, 0, 1), {}, true, 2, false, {}},
        {"a source without a path is left out",
         0,
         Join(Positions(0, 0, 5, 6), Join(SourceKey(0, 0, 1, nullptr), SourceKey(0, 1, 0, kShare))),
         {},
         true,
         2,
         false,
         {{kShare, false}}},
        {"no SrcStewardPos",
         0,
         {Dword(0x37, 1, Entry(0x30, 0)), Dword(0x48, 0, Entry(0x30, 0)),
          Dword(0x35, 0, Entry(0x30, 0))},
         {},
         false,
         9,
         true,
         {{L"old", true}}},
        {"disabled custom, then the vendor's servers",
         1,
         Join(SourceKey(1, 0, 0, kMirror, 2), SourceKey(1, 1, 1, L"", 1)),
         {},
         true,
         2,
         true,
         {{kMirror, false}}},
        {"the same in layout 2",
         2,
         Join(SourceKey(2, 0, 0, kMirror, 2), SourceKey(2, 1, 1, L"", 1)),
         {},
         true,
         2,
         true,
         {{kMirror, false}}},
        {"the server first",
         1,
         Join(SourceKey(1, 0, 1, L"", 0), SourceKey(1, 1, 1, L"", 1)),
         {},
         true,
         1,
         true,
         {}},
        {"an enabled custom first",
         2,
         Join(SourceKey(2, 0, 1, kShare, 2), SourceKey(2, 1, 1, L"", 1)),
         {},
         true,
         3,
         true,
         {{kShare, true}}},
        {"nothing enabled",
         1,
         Join(SourceKey(1, 0, 0, L"", 1), SourceKey(1, 1, 0, L"", 0)),
         {},
         true,
         2,
         false,
         {}},
        {"other types and incomplete keys are left out",
         1,
         Join(SourceKey(1, 0, 1, kMirror, 5),
              Join(SourceKey(1, 1, 1, kShare), SourceKey(1, 2, 1, L"", 0))),
         {},
         true,
         1,
         false,
         {}},
        {"no sources key", 1, {}, {}, false, 9, false, {}},
        {"a source that does not open",
         2,
         Join(SourceKey(2, 0, 0, kMirror, 2), SourceKey(2, 1, 1, L"", 1)),
         {L"1"},
         false,
         9,
         false,
         {{kMirror, false}}},
    };
    int index = 0;
    for (const Case& c : cases) {
        // A key of its own for each case keeps sub-keys of an earlier case, such as a second
        // source, out of the next walk.
        const std::wstring key = L"SOFTWARE\\Older\\upd" + std::to_wstring(index++);
        WriteMigrationValues(key, Join(BaseValues(c.layout), c.values), c.layout);
        // The wrapper stands between the loader and the real key and refuses the sub-keys named in
        // the case. This produces an open failure for a key that does exist.
        auto profile =
            std::make_shared<ScriptedKey>(OpenRegistryKey(HKEY_LOCAL_MACHINE, key), c.refused);
        V6::UpdateBasesSettings loaded = Marked();
        EXPECT_EQ(UpdateBasesSettingsLoader(profile, c.layout).Load(loaded), c.ok) << c.label;
        const V6::UpdateCommonSettings& common = loaded.CommonSettings;
        EXPECT_EQ(common.SourceType.value, c.source_type) << c.label;
        EXPECT_EQ(common.UseVLServersWhenUnavailable.value, c.vendor_servers) << c.label;
        Settings::SharedList<Source> sources;
        // These are new objects, so the comparison below can succeed only by looking at the values
        // behind the pointers.
        for (const Source& s : c.sources) sources.push_back(boost::make_shared<Source>(s));
        EXPECT_EQ(common.CustomSources.value, sources) << c.label;
        // The other steps run whatever the sources gave.
        EXPECT_EQ(common.ProxyServer.value, L"proxy") << c.label;
        // BaseValues stores 0x44 as 0, which must give the word "default" and not an empty
        // country.
        EXPECT_EQ(common.PreferredCountry.value, L"default") << c.label;
    }
}

// Catches proxy, credential and region values read wrongly or a failure not reported.
TEST_F(UpdateSettingsLoadersTest, ProxyAndRegion) {
    using Common = V6::UpdateCommonSettings;
    struct Case {
        const char* label;
        std::vector<MigrationValue> values;  // over BaseValues(1) and one vendor source
        bool ok;
        // Changes the common expected record, so a case states just its difference from the base
        // result.
        std::function<void(Common&)> expect;
    };
    const std::wstring proxy = Entry(0x31, 1);
    const std::wstring settings = Entry(0x30, 1);
    // Entry 0x3E set to 1 gives proxy usage 1, and 0 gives usage 2. The two failing cases leave
    // different traces: a missing login is noticed after the authentication type became 3, while a
    // missing region leaves the country as it was. A stored "RU" is turned into lower case.
    const Case cases[] = {
        {"the browser's proxy", {}, true, [](Common&) {}},
        {"its own proxy", {Dword(0x3E, 0, proxy)}, true, [](Common& c) { c.ProxyUsage.value = 2; }},
        {"credentials with a login",
         {Dword(0x42, 1, proxy), Text(0x43, L"CORP\\updater", proxy)},
         true,
         [](Common& c) {
             c.ProxyAuthType.value = 3;
             c.ProxyAuthUser.value = L"CORP\\updater";
         }},
        {"credentials without a login",
         {Dword(0x42, 1, proxy)},
         false,
         [](Common& c) { c.ProxyAuthType.value = 3; }},
        {"a region in upper case",
         {Dword(0x44, 1, settings), Text(0x45, L"RU", settings)},
         true,
         [](Common& c) { c.PreferredCountry.value = L"ru"; }},
        {"UseRegion without Region",
         {Dword(0x44, 1, settings)},
         false,
         [](Common& c) { c.PreferredCountry.value = L"old"; }},
    };
    int index = 0;
    for (const Case& c : cases) {
        const std::wstring key = L"SOFTWARE\\Older\\proxy" + std::to_wstring(index++);
        // The case's values come last so that they win over the base values of the same name. The
        // one vendor source keeps the sources step successful, so a false result can only come
        // from the proxy or region step.
        WriteMigrationValues(key, Join(Join(BaseValues(1), SourceKey(1, 0, 1, L"", 1)), c.values),
                             1);
        V6::UpdateBasesSettings loaded;
        // Set to tell a region step that wrote "default" from one that wrote nothing.
        loaded.CommonSettings.PreferredCountry.value = L"old";
        V6::UpdateBasesSettings expected;
        Common& e = expected.CommonSettings;
        e.UseProxyForCustomSources.value = true;
        e.UseProxyForVLServers.value = true;
        e.ProxyUsage.value = 1;
        e.ProxyBypassLocalAddresses.value = false;
        e.ProxyServer.value = L"proxy";
        e.ProxyPort.value = 3128;
        e.ProxyAuthType.value = 1;
        e.PreferredCountry.value = L"default";
        e.SourceType.value = 2;
        e.UseVLServersWhenUnavailable.value = true;
        // Runs after the base result is filled in, otherwise the assignments above would undo the
        // case's change.
        c.expect(e);
        EXPECT_EQ(
            UpdateBasesSettingsLoader(OpenRegistryKey(HKEY_LOCAL_MACHINE, key), 1).Load(loaded),
            c.ok)
            << c.label;
        // Comparing whole records also catches a field that no case mentions but the loader
        // changed.
        EXPECT_EQ(loaded, expected) << c.label;
    }
}

// Catches a module switch read wrongly, a missing copy folder taken for success, and a layout
// without tables read anyway.
TEST_F(UpdateSettingsLoadersTest, TaskValuesAndLayouts) {
    const DWORD executables[] = {0, 1, 2};
    // The expected actions for the stored values 0, 1 and 2: exactly 1 gives action 2, and any
    // other value here gives 1. The value 2 is there to catch a test for "not zero".
    const LONG actions[] = {1, 2, 1};
    for (int layout = 0; layout < 3; ++layout) {
        for (int i = 0; i < 3; ++i) {
            // Layout times three plus i yields the numbers 0 to 8, so no two rounds share a key.
            const std::wstring key = L"SOFTWARE\\Older\\module" + std::to_wstring(layout * 3 + i);
            WriteMigrationValues(
                key,
                Join(Join(BaseValues(layout),
                          layout == 0 ? Positions(0, 0, 0, 1) : SourceKey(layout, 0, 1, L"", 1)),
                     {Dword(0x34, executables[i], Entry(0x33, layout))}),
                layout);
            V6::UpdateComponentsSettings loaded;
            // Neither expected action is 7, so a loader that returns true without setting the
            // action is caught.
            loaded.Action.value = 7;
            EXPECT_TRUE(
                UpdateModulesSettingsLoader(OpenRegistryKey(HKEY_LOCAL_MACHINE, key), layout)
                    .Load(loaded));
            EXPECT_EQ(loaded.Action.value, actions[i]) << "UpdateExecutables " << executables[i];

            // Without "RetrPath" the copy fails with its common part read.
            V6::RetranslateUpdatesSettings copy;
            EXPECT_FALSE(
                RetranslateUpdatesSettingsLoader(OpenRegistryKey(HKEY_LOCAL_MACHINE, key), layout)
                    .Load(copy));
            // The common part is read although the load as a whole reports failure.
            EXPECT_EQ(copy.CommonSettings.ProxyServer.value, L"proxy");
            EXPECT_EQ(copy.RetranslationFolder.value, L"");
        }
    }

    // No "UpdateExecutables": false with Action untouched.
    WriteMigrationValues(L"SOFTWARE\\Older\\nomodule",
                         Join(BaseValues(1), SourceKey(1, 0, 1, L"", 1)), 1);
    V6::UpdateComponentsSettings module;
    module.Action.value = 7;
    EXPECT_FALSE(UpdateModulesSettingsLoader(
                     OpenRegistryKey(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Older\\nomodule"), 1)
                     .Load(module));
    // Unlike the stored 0 or 2, a missing value must not fall back to action 1.
    EXPECT_EQ(module.Action.value, 7);

    // Layout 3 has no tables: false and nothing read.
    ASSERT_EQ(WriteEntries(OlderTasksInstallation(1)), ERROR_SUCCESS);
    const std::shared_ptr<DataKey> updater =
        OpenRegistryKey(HKEY_LOCAL_MACHINE, GetRegConstant(0x2F, 1));
    // The updater key exists and holds good values, so the refusal below is due to the layout
    // number alone.
    ASSERT_TRUE(updater);
    V6::UpdateBasesSettings marked = Marked();
    EXPECT_FALSE(UpdateBasesSettingsLoader(updater, 3).Load(marked));
    // Marked builds a second record with its own source object, so equality means the same
    // contents, not the same pointers.
    EXPECT_EQ(marked, Marked());
}

// Catches a layout's values taken from another layout's keys: the whole updater of each layout,
// FTP fields of layouts 1 and 2 left as they were.
TEST_F(UpdateSettingsLoadersTest, WholeUpdaterOfEachLayout) {
    for (int layout = 0; layout < 3; ++layout) {
        // Installations of earlier rounds are not removed by this loop, so a loader that reads
        // another layout's keys may find values there and must then fail on the differences below.
        ASSERT_EQ(WriteEntries(OlderTasksInstallation(layout)), ERROR_SUCCESS);
        const std::shared_ptr<DataKey> updater =
            OpenRegistryKey(HKEY_LOCAL_MACHINE, GetRegConstant(0x2F, layout));
        ASSERT_TRUE(updater);

        V6::UpdateCommonSettings expected;
        // Layout 0 has an enabled file share among its custom sources, which gives type 3. The
        // other layouts have only the disabled mirror, so the vendor's servers decide and the type
        // is 2.
        expected.SourceType.value = layout == 0 ? 3 : 2;
        expected.UseVLServersWhenUnavailable.value = true;
        expected.CustomSources.value.push_back(
            boost::make_shared<Source>(L"http://mirror.example.com/bases/", false));
        if (layout == 0) {
            expected.CustomSources.value.push_back(
                boost::make_shared<Source>(L"\\\\fileserver\\updates\\", true));
        }
        expected.UseProxyForVLServers.value = true;
        expected.UseProxyForCustomSources.value = true;
        expected.PreferredCountry.value = L"ru";
        expected.ProxyUsage.value = 2;
        expected.ProxyServer.value = L"proxy.corp.example";
        expected.ProxyPort.value = 8080;
        expected.ProxyBypassLocalAddresses.value = true;
        expected.ProxyAuthType.value = 3;
        expected.ProxyAuthUser.value = L"CORP\\updater";
        expected.UseFtpPassiveMode.value = false;
        // Layout 0 stores 30. The number 77 is not stored but set in the records below before
        // Load, and it must survive in layouts 1 and 2.
        expected.FtpConnectionTimeout.value = layout == 0 ? 30 : 77;

        V6::UpdateBasesSettings bases;
        bases.CommonSettings.UseFtpPassiveMode.value = false;
        bases.CommonSettings.FtpConnectionTimeout.value = 77;
        EXPECT_TRUE(UpdateBasesSettingsLoader(updater, layout).Load(bases)) << layout;
        EXPECT_EQ(bases.CommonSettings, expected) << layout;
        // The login is taken over without its password, so the loaded record asks for credentials
        // it does not fully have.
        EXPECT_TRUE(bases.CommonSettings.ProxyAuthPassword.value.empty());

        V6::UpdateComponentsSettings module;
        // The same starting FTP values as for bases are needed, because this record is compared
        // with the same expected common part.
        module.CommonSettings.FtpConnectionTimeout.value = 77;
        module.CommonSettings.UseFtpPassiveMode.value = false;
        EXPECT_TRUE(UpdateModulesSettingsLoader(updater, layout).Load(module)) << layout;
        EXPECT_EQ(module.CommonSettings, expected) << layout;
        EXPECT_EQ(module.Action.value, 2) << layout;

        V6::RetranslateUpdatesSettings copy;
        copy.CommonSettings.FtpConnectionTimeout.value = 77;
        copy.CommonSettings.UseFtpPassiveMode.value = false;
        EXPECT_TRUE(RetranslateUpdatesSettingsLoader(updater, layout).Load(copy)) << layout;
        EXPECT_EQ(copy.CommonSettings, expected) << layout;
        // With the folder value present the copy loader succeeds, in contrast to the test above
        // where it is missing and Load returns false.
        EXPECT_EQ(copy.RetranslationFolder.value, L"C:\\Updates\\Copy\\") << layout;
    }
}

}  // namespace
}  // namespace Orvex::Migration::testing
