// The update and maintenance task settings: defaults with their stored keys, equality over every
// field by effective value, deep copies of the custom sources, round trips in both forms and
// containers, the minor versions, and refused records.
#include "record_checks.h"
#include "stored_keys.h"

#include "basalt/serialization/com_variant_container.h"
#include "settings/update_settings_ser.h"

#include "com/owners.h"
#include "com/safearray.h"

#include <boost/smart_ptr/make_shared.hpp>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace basalt::Serialization;
using namespace Orvex::Settings;
using namespace settings_testing;

using CustomSource = UpdateSourceOptions::CustomSource;
using Key = StoredKey<UpdateSourceOptions, ProxySettings, UpdateCommonSettings>;
using Bytes = std::vector<unsigned char>;

// Every field differs from its default (source type 3 against 2, the VL servers flag false against
// true), so a writer or reader that drops a field can't pass by landing on the default.
UpdateSourceOptions SampleSources() {
    UpdateSourceOptions s;
    s.SourceType = 3;
    // The two sources differ in kind and in flag: a URL with non-ASCII letters that leaves Enabled
    // at its default of true, and a UNC path with Enabled false. The order, count and flag checks
    // below rely on having two unequal entries.
    s.CustomSources = {
        boost::make_shared<CustomSource>(L"http://updates.example/\u0431\u0430\u0437\u044b"),
        boost::make_shared<CustomSource>(L"\\\\srv\\updates", false)};
    s.UseVLServersWhenUnavailable = false;
    return s;
}

// All twelve fields are moved off the defaults listed in DefaultsAsStored, for example port 3128
// against 8080 and country "ru" against "default".
ProxySettings SampleProxy() {
    ProxySettings p;
    p.UseProxyForVLServers = false;
    p.UseProxyForCustomSources = true;
    p.ProxyUsage = 2;
    p.ProxyServer = L"proxy.local";
    p.ProxyPort = 3128;
    p.ProxyBypassLocalAddresses = false;
    p.ProxyAuthType = 2;
    p.ProxyAuthUser = L"DOMAIN\\user";
    // The password is raw bytes and starts with zero, so code that handled it as a terminated
    // string would lose all of it. The 0xFF byte covers the top of the byte range.
    p.ProxyAuthPassword = {0x00, 0x9C, 0xFF, 0x01};
    p.UseFtpPassiveMode = false;
    // The largest 32-bit unsigned value; a path through a signed or narrower type would not bring
    // it back intact.
    p.FtpConnectionTimeout = 0xFFFFFFFFu;
    p.PreferredCountry = L"ru";
    return p;
}

// Both lockables away from their defaults, the connection options locked to a policy record.
UpdateCommonSettings SampleCommon() {
    UpdateCommonSettings c;
    // The source options stay unlocked, so SampleSources is in force, while the policy record with
    // its single source is carried along without counting in equality.
    c.SourceOptions.value = SampleSources();
    c.SourceOptions.policyValue.CustomSources = {boost::make_shared<CustomSource>(L"policy")};
    c.ConnectionOptions.value = SampleProxy();
    c.ConnectionOptions.policyValue.ProxyServer = L"policy.proxy";
    // With the lock set, the policy record is in force: the effective proxy server is
    // "policy.proxy", not "proxy.local". Tests that edit the own proxy value therefore expect no
    // difference.
    c.ConnectionOptions.locked = true;
    return c;
}

// Mixes an unlocked lockable with a locked one, so own and policy values both get to be the one in
// force.
UpdateBasesSettings SampleBases() {
    UpdateBasesSettings s;
    s.CommonSettings = SampleCommon();
    s.UseDiskIOOptimization.value = true;
    // Own value 1024 and policy value 2048, both unlike the default 512. Once locked, 2048 is in
    // force, and clearing the lock alone changes the effective value to 1024.
    s.MemoryRequeriedForOptimization = Lockable<ULONG>(1024, 2048);
    s.MemoryRequeriedForOptimization.locked = true;
    return s;
}

UpdateComponentsSettings SampleComponents() {
    UpdateComponentsSettings s;
    s.CommonSettings = SampleCommon();
    // Own 2, policy 3 and default 1 are all distinct, so a mix-up between any two of them shows.
    // Locked, the action in force is 3.
    s.Action = Lockable<LONG>(2, 3);
    s.Action.locked = true;
    s.AppRestartAllowed.value = true;
    s.ServerRebootAllowed.value = true;
    // This flag defaults to true, unlike the two restart flags above, so false is the value that
    // moves it off its default.
    s.DownloadPlannedUpdatesInfo.value = false;
    return s;
}

RetranslateUpdatesSettings SampleRetranslate() {
    RetranslateUpdatesSettings s;
    s.CommonSettings = SampleCommon();
    s.RetranslationFolder.value = L"%ZELKTarvoAPPDATA%\\Updates";
    s.RetranslationMode.value = 2;
    return s;
}

// The order is AvdbPath, SfdbPath, AvdbTempPath. The three paths differ, so swapped keys would
// show up in the round trip.
TestBasesSettings SampleTestBases() { return {L"C:\\avdb", L"C:\\sfdb", L"C:\\temp\\avdb"}; }

CheckAppIntegritySettings SampleIntegrity() { return {L"C:\\app", L"C:\\dravik"}; }

// Catches a default, key id, key name, stored type or version that differs from the stored form
// the service reads, and a key written under an unused id.
TEST(UpdateSettings, DefaultsAsStored) {
    // The numbers at the end are the stored major and minor version. The flag before them is true
    // below just for the records that hold lockable fields, directly or in their common part.
    ExpectStoredKeys(CustomSource(),
                     std::vector<Key>{{1, L"Url", std::wstring()}, {2, L"Enabled", true}}, false, 1,
                     0);
    ExpectStoredKeys(UpdateSourceOptions(),
                     std::vector<Key>{{1, L"SourceType", LONG{2}},
                                      {2, L"CustomSources", EmptyList{}},
                                      {3, L"UseVLServersWhenUnavailable", true}},
                     false, 1, 0);
    ExpectStoredKeys(ProxySettings(),
                     std::vector<Key>{{1, L"UseProxyForVLServers", true},
                                      {2, L"UseProxyForCustomSources", false},
                                      {3, L"ProxyUsage", LONG{1}},
                                      {4, L"ProxyServer", std::wstring()},
                                      {5, L"ProxyPort", ULONG{8080}},
                                      {6, L"ProxyBypassLocalAddresses", true},
                                      {7, L"ProxyAuthType", LONG{0}},
                                      {8, L"ProxyAuthUser", std::wstring()},
                                      {9, L"ProxyAuthPassword", Bytes()},
                                      {10, L"UseFtpPassiveMode", true},
                                      {11, L"FtpConnectionTimeout", ULONG{10}},
                                      {12, L"PreferredCountry", std::wstring(L"default")}},
                     false, 1, 0);
    // Each key expects two nested defaults, one for the own value and one for the policy value.
    // This record is at major 2, while the records that embed it are at major 1, so the two
    // versions must be kept apart.
    ExpectStoredKeys(
        UpdateCommonSettings(),
        std::vector<Key>{
            {1, L"SourceOptions", Nested<UpdateSourceOptions>{}, Nested<UpdateSourceOptions>{}},
            {2, L"ConnectionOptions", Nested<ProxySettings>{}, Nested<ProxySettings>{}}},
        true, 2, 0);
    // Shared by the three task records below, which all store the common part under key 1. It has
    // no policy value of its own, because the locks sit on the options inside it.
    const Key common{1, L"CommonSettings", Nested<UpdateCommonSettings>{}, std::nullopt, true};
    ExpectStoredKeys(UpdateBasesSettings(),
                     std::vector<Key>{common,
                                      {2, L"UseDiskIOOptimization", false},
                                      {3, L"MemoryRequeriedForOptimization", ULONG{512}}},
                     true, 1, 1);
    ExpectStoredKeys(UpdateComponentsSettings(),
                     std::vector<Key>{common,
                                      {2, L"Action", LONG{1}},
                                      {3, L"AppRestartAllowed", false},
                                      {4, L"ServerRebootAllowed", false},
                                      {5, L"DownloadPlannedUpdatesInfo", true}},
                     true, 1, 0);
    ExpectStoredKeys(RetranslateUpdatesSettings(),
                     std::vector<Key>{common,
                                      {2, L"RetranslationFolder", std::wstring()},
                                      {3, L"RetranslationMode", LONG{1}}},
                     true, 1, 0);
    // The ids jump from 2 to 6, and the stored id must stay 6. Renumbering the key to 3 would make
    // existing records unreadable for this field.
    ExpectStoredKeys(TestBasesSettings(),
                     std::vector<Key>{{1, L"AvdbPath", std::wstring()},
                                      {2, L"SfdbPath", std::wstring()},
                                      {6, L"AvdbTempPath", std::wstring()}},
                     false, 1, 2);
    ExpectStoredKeys(CheckAppIntegritySettings(),
                     std::vector<Key>{{1, L"AppFilesPath", std::wstring()},
                                      {2, L"ZariFilesPath", std::wstring()}},
                     false, 1, 0);
}

// Catches a rollback form with more than its version.
TEST(UpdateSettings, RollbackHoldsTheVersionAlone) {
    const auto tree = ThroughTree([](IContainer& c) { WriteRecord(RollbackBasesSettings(), c); });
    std::uint16_t major = 0;
    // Starts at 9 because the expected minor is 0; a read that left the variable untouched would
    // otherwise pass.
    std::uint16_t minor = 9;
    ReadVersion(*tree, kVersionInfoTag, major, minor);
    EXPECT_EQ(major, 1);
    EXPECT_EQ(minor, 0);
    // Probes ids 0 to 63 one by one, so a stray field key in that range is reported with its id.
    for (std::uint32_t id = 0; id < 64; ++id) EXPECT_FALSE(tree->HasElement(Tag{id, L""})) << id;

    // The second half checks the same rule on the COM form, where the record becomes a safe array
    // and extra content would appear as extra elements.
    const auto container = ComVariant::CreateContainer();
    WriteRecord(RollbackBasesSettings(), *container);
    platform::unique_variant v;
    // Must be a fatal check: the array pointer in the variant is only meaningful after the call
    // has succeeded.
    ASSERT_EQ(container->GetComVariant(v.get()), S_OK);
    // An empty zero-based array has upper bound -1, so neither an empty array nor an unwritten
    // result can match the expected 0.
    LONG last = -1;
    ASSERT_EQ(SafeArrayGetUBound(v.get()->parray, 1, &last), S_OK);
    EXPECT_EQ(last, 0) << "one element";
}

// Catches an equality that skips a field, compares custom sources by pointer, or compares values
// not in force.
TEST(UpdateSettings, EqualityComparesEveryField) {
    // Each entry names a field and an edit that changes its effective value from the sample. A new
    // field needs an entry here, or an equality that forgets it goes unnoticed.
    ExpectEveryFieldCompared<UpdateSourceOptions>(
        SampleSources(),
        {{"SourceType", [](auto& s) { s.SourceType = 2; }},
         {"source url", [](auto& s) { s.CustomSources[1]->Url = L"\\\\SRV\\updates"; }},
         {"source enabled", [](auto& s) { s.CustomSources[1]->Enabled = true; }},
         {"source order", [](auto& s) { std::swap(s.CustomSources[0], s.CustomSources[1]); }},
         {"source count", [](auto& s) { s.CustomSources.pop_back(); }},
         {"UseVLServersWhenUnavailable", [](auto& s) { s.UseVLServersWhenUnavailable = true; }}});
    ExpectEveryFieldCompared<ProxySettings>(
        SampleProxy(),
        {{"UseProxyForVLServers", [](auto& p) { p.UseProxyForVLServers = true; }},
         {"UseProxyForCustomSources", [](auto& p) { p.UseProxyForCustomSources = false; }},
         {"ProxyUsage", [](auto& p) { p.ProxyUsage = 1; }},
         {"ProxyServer", [](auto& p) { p.ProxyServer = L"Proxy.local"; }},
         {"ProxyPort", [](auto& p) { p.ProxyPort = 8080; }},
         {"ProxyBypassLocalAddresses", [](auto& p) { p.ProxyBypassLocalAddresses = true; }},
         {"ProxyAuthType", [](auto& p) { p.ProxyAuthType = 0; }},
         {"ProxyAuthUser", [](auto& p) { p.ProxyAuthUser.clear(); }},
         {"ProxyAuthPassword", [](auto& p) { p.ProxyAuthPassword[0] = 1; }},
         {"UseFtpPassiveMode", [](auto& p) { p.UseFtpPassiveMode = true; }},
         {"FtpConnectionTimeout", [](auto& p) { p.FtpConnectionTimeout = 10; }},
         {"PreferredCountry", [](auto& p) { p.PreferredCountry = L"RU"; }}});
    // The edits must touch values in force. The source options are unlocked, so the own value is
    // edited; the connection options are locked, so the policy value is.
    ExpectEveryFieldCompared<UpdateBasesSettings>(
        SampleBases(),
        {{"source options", [](auto& s) { s.CommonSettings.SourceOptions.value.SourceType = 1; }},
         {"source options locked", [](auto& s) { s.CommonSettings.SourceOptions.locked = true; }},
         {"connection options in force",
          [](auto& s) { s.CommonSettings.ConnectionOptions.policyValue.ProxyPort = 1; }},
         {"UseDiskIOOptimization", [](auto& s) { s.UseDiskIOOptimization.value = false; }},
         {"MemoryRequeriedForOptimization",
          [](auto& s) { s.MemoryRequeriedForOptimization.locked = false; }}});
    // Action is locked, so its policy value goes from 3 to 1; editing the own value would change
    // nothing, as the end of this test confirms.
    ExpectEveryFieldCompared<UpdateComponentsSettings>(
        SampleComponents(),
        {{"common part",
          [](auto& s) { s.CommonSettings.SourceOptions.value.CustomSources.clear(); }},
         {"Action", [](auto& s) { s.Action.policyValue = 1; }},
         {"AppRestartAllowed", [](auto& s) { s.AppRestartAllowed.value = false; }},
         {"ServerRebootAllowed", [](auto& s) { s.ServerRebootAllowed.value = false; }},
         {"DownloadPlannedUpdatesInfo",
          [](auto& s) { s.DownloadPlannedUpdatesInfo.value = true; }}});
    // Unlocking swaps the proxy in force from the policy record to SampleProxy, which differs, so
    // the flag matters without any stored value changing.
    ExpectEveryFieldCompared<RetranslateUpdatesSettings>(
        SampleRetranslate(),
        {{"common part", [](auto& s) { s.CommonSettings.ConnectionOptions.locked = false; }},
         {"RetranslationFolder", [](auto& s) { s.RetranslationFolder.value.clear(); }},
         {"RetranslationMode", [](auto& s) { s.RetranslationMode.value = 1; }}});
    ExpectEveryFieldCompared<TestBasesSettings>(
        SampleTestBases(), {{"AvdbPath", [](auto& s) { s.AvdbPath = L"c:\\avdb"; }},
                            {"SfdbPath", [](auto& s) { s.SfdbPath.clear(); }},
                            {"AvdbTempPath", [](auto& s) { s.AvdbTempPath.clear(); }}});
    ExpectEveryFieldCompared<CheckAppIntegritySettings>(
        SampleIntegrity(), {{"AppFilesPath", [](auto& s) { s.AppFilesPath.clear(); }},
                            {"DravikFilesPath", [](auto& s) { s.DravikFilesPath.clear(); }}});

    // The two records are built separately and hold different CustomSource objects, so they can be
    // equal only if sources are compared by content.
    UpdateComponentsSettings a = SampleComponents();
    UpdateComponentsSettings b = SampleComponents();
    // The own values are now 2 and 7, but both records are locked to policy value 3, so they
    // remain equal.
    b.Action.value = 7;
    EXPECT_TRUE(a == b) << "own Action values differ under one policy value";
    b.CommonSettings.ConnectionOptions.value = ProxySettings();
    EXPECT_TRUE(a == b) << "own connection options not in force";
    EXPECT_TRUE(RollbackBasesSettings() == RollbackBasesSettings());
}

// Catches a copy that shares a custom source with its source record.
TEST(UpdateSettings, CopiesAreDeep) {
    const UpdateBasesSettings source = SampleBases();
    UpdateBasesSettings copy = source;
    // The edit goes through the pointer held by the copy; a pointer shared between the records
    // would change the source as well.
    copy.CommonSettings.SourceOptions.value.CustomSources[0]->Url = L"changed";
    // The policy sources need their own copies too, even though they are not in force while the
    // options are unlocked.
    copy.CommonSettings.SourceOptions.policyValue.CustomSources[0]->Enabled = false;
    EXPECT_EQ(source.CommonSettings.SourceOptions.value.CustomSources[0]->Url,
              SampleSources().CustomSources[0]->Url);
    EXPECT_TRUE(source.CommonSettings.SourceOptions.policyValue.CustomSources[0]->Enabled);
    // The changed Url is in force and is what makes the records differ; the edit to the policy
    // source alone would not.
    EXPECT_FALSE(copy == source);
}

TEST(UpdateSettings, RoundTrips) {
    ExpectRoundTrips(SampleSources());
    ExpectRoundTrips(SampleProxy());
    ExpectRoundTrips(SampleCommon());
    ExpectRoundTrips(SampleBases());
    ExpectRoundTrips(SampleComponents());
    ExpectRoundTrips(SampleRetranslate());
    ExpectRoundTrips(RollbackBasesSettings());
    ExpectRoundTrips(SampleTestBases());
    ExpectRoundTrips(SampleIntegrity());

    // The plain form clears the policy values and flags of the nested common part too.
    const UpdateBasesSettings read =
        Carry(kContainerKinds[1], SampleBases(), SettingsForm::kPlain, SampleBases());
    EXPECT_FALSE(read.CommonSettings.ConnectionOptions.locked);
    EXPECT_TRUE(read.CommonSettings.ConnectionOptions.policyValue == ProxySettings());
    EXPECT_TRUE(read.CommonSettings.ConnectionOptions.value == SampleProxy());
    EXPECT_FALSE(read.MemoryRequeriedForOptimization.locked);
    // The own value 1024 comes back, not the policy value 2048 that was in force before writing.
    EXPECT_EQ(read.MemoryRequeriedForOptimization.value, 1024u);
}

// Catches keys of later minors read from older records, and fields they lack reset instead of
// kept.
TEST(UpdateSettings, OlderMinorsKeepWhatTheyLack) {
    for (const auto& kind : kContainerKinds) {
        SCOPED_TRACE(kind.label);
        // Keys 2 and 3 belong to minor 1. Although the sample holds true and a locked 1024/2048
        // pair, a read at 1.0 must leave false, 512 and unlocked.
        const UpdateBasesSettings bases = ReadAtVersion(kind, SampleBases(), 1, 0);
        EXPECT_TRUE(bases.CommonSettings == SampleCommon()) << "key 1 read";
        EXPECT_FALSE(bases.UseDiskIOOptimization.value);
        EXPECT_EQ(bases.MemoryRequeriedForOptimization.value, 512u);
        EXPECT_FALSE(bases.MemoryRequeriedForOptimization.locked);

        // AvdbTempPath arrives with minor 2, so at minors 0 and 1 the target's "kept" must survive
        // while the first two paths are read.
        for (const std::uint16_t minor : {0, 1}) {
            const TestBasesSettings test = ReadAtVersion(kind, SampleTestBases(), 1, minor,
                                                         TestBasesSettings{L"", L"", L"kept"});
            EXPECT_EQ(test.AvdbPath, L"C:\\avdb") << minor;
            EXPECT_EQ(test.SfdbPath, L"C:\\sfdb") << minor;
            EXPECT_EQ(test.AvdbTempPath, L"kept") << minor;
        }
        EXPECT_EQ(ReadAtVersion(kind, SampleTestBases(), 1, 2).AvdbTempPath, L"C:\\temp\\avdb");
        // A higher minor under the same major is accepted and the known keys are still read in
        // full; only a different major is refused.
        EXPECT_TRUE(ReadAtVersion(kind, SampleComponents(), 1, 9) == SampleComponents())
            << "a newer minor";
    }
}

// Catches a reader that accepts another major (the common part's major is 2), names another
// source, or changes the record before it fails.
TEST(UpdateSettings, RefusedRecordsStayUnchanged) {
    // Builds a spoil that overwrites just the version of the nested common part and leaves the
    // outer record valid. It fits all three task records because each keeps that part under key 1.
    const auto common_major = [](std::uint16_t major) {
        return [major](IContainer& c) {
            WriteVersion(*c.GetContainer(Tag{1, L"CommonSettings"}), kVersionInfoTag, major, 0);
        };
    };
    UpdateBasesSettings start;
    // An unlocked policy value is ignored by equality, so this start record carries a change that
    // a plain == against a default record would not reveal.
    start.UseDiskIOOptimization.policyValue = true;
    ExpectRefused(SampleBases(),
                  {MajorSpoil("major 0", 0),
                   MajorSpoil("major 2", 2),
                   {"common part of major 1", common_major(1), true},
                   {"common part of major 3", common_major(3), true},
                   {"custom source of major 2",
                    [](IContainer& c) {
                        // Walks down to the own source options at element 0. Their list has two
                        // custom sources, while the policy list has one, so index 1 below exists
                        // only here.
                        const auto sources = c.GetContainer(Tag{1, L"CommonSettings"})
                                                 ->GetArray(Tag{1, L"SourceOptions"})
                                                 ->GetContainer(0)
                                                 ->GetArray(Tag{2, L"CustomSources"});
                        WriteVersion(*sources->GetContainer(1), kVersionInfoTag, 2, 0);
                    },
                    true},
                   {"proxy port as a word",
                    [](IContainer& c) {
                        // Puts text where a number is expected, in the record at element 1 of the
                        // connection options. The versions stay valid, so the refusal has to come
                        // from the value's type, deep inside the common part.
                        c.GetContainer(Tag{1, L"CommonSettings"})
                            ->GetArray(Tag{2, L"ConnectionOptions"})
                            ->GetContainer(1)
                            ->Put(Tag{5, L"ProxyPort"}, std::wstring(L"port"));
                    },
                    false}},
                  start);
    ExpectRefused(SampleComponents(),
                  {MajorSpoil("major 2", 2), {"common part of major 3", common_major(3), true}});
    ExpectRefused(SampleRetranslate(),
                  {MajorSpoil("major 0", 0), {"common part of major 1", common_major(1), true}});
    // Read on its own, the common part has major 2, so both neighbours, 1 and 3, must be refused.
    ExpectRefused(UpdateCommonSettings(), {MajorSpoil("major 1", 1), MajorSpoil("major 3", 3)});
    ExpectRefused(RollbackBasesSettings(), {MajorSpoil("major 0", 0, kSettingsFileSource),
                                            MajorSpoil("major 2", 2, kSettingsFileSource)});
    // The start paths match neither the sample nor the empty defaults, so a record that was partly
    // filled or reset before the failure would show.
    ExpectRefused(SampleTestBases(), {MajorSpoil("major 2", 2, kSettingsFileSource)},
                  TestBasesSettings{L"a", L"b", L"c"});
    ExpectRefused(SampleIntegrity(), {MajorSpoil("major 0", 0, kSettingsFileSource)});
}

}  // namespace
