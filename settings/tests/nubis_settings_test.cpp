// The cloud reputation service settings and its connection records: defaults with their stored
// keys, equality over every field by effective value, round trips in both forms and containers,
// and refused records.
#include "record_checks.h"
#include "stored_keys.h"

#include "settings/nubis_settings_ser.h"

#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <vector>

namespace {

using namespace basalt::Serialization;
using namespace Orvex::Settings;
using namespace settings_testing;

using Key =
    StoredKey<ActionTypeEnumeration, NubisConnectionOptions, NubisDefaultProxy, NubisProxyAuth>;
using Bytes = std::vector<unsigned char>;

// Checks how the reputation service settings and their three connection records are stored,
// compared and read back. Two builders fill records with values away from the defaults,
// SampleNubis taking its connection part from SampleConnection. The equality, round trip and
// refusal tests start from these samples and pass them to shared helpers, some with a table of
// edits or spoils. A default that changes has to be matched in the key tables and kept different
// in the builders, since a sample field equal to its default would no longer show a lost value.
NubisConnectionOptions SampleConnection() {
    NubisConnectionOptions c;
    c.ProxyUsage = 2;
    c.DefaultProxy.ProxyServer = L"proxy.local";
    c.DefaultProxy.ProxyPort = 3128;
    c.DefaultProxy.ProxyAuth.AuthType = 2;
    // The name is Cyrillic and spelled in escapes, so it does not depend on the source file's
    // encoding. Code that kept only ASCII text would damage it.
    c.DefaultProxy.ProxyAuth.AuthUser =
        L"DOMAIN\\\u043f\u043e\u043b\u044c\u0437\u043e\u0432\u0430\u0442\u0435\u043b\u044c";
    // The first byte is zero and the others have the top bit set. Treated as a C string this would
    // be an empty password, so the length has to come from the vector.
    c.DefaultProxy.ProxyAuth.AuthPassword = {0x00, 0x80, 0xFF};
    c.DefaultProxy.ProxyAuthType = 0;
    c.UseIESettings = false;
    c.BypassLocalAddresses = false;
    c.CacheTimeout = 1;
    // The largest ULONG. Taken for a LONG it would turn into -1, and a narrower type would cut it.
    c.CacheErrorResolvingTimeout = 0xFFFFFFFFu;
    return c;
}

// Every field away from its default, some locked to a policy value of their own.
NubisServiceSettings SampleNubis() {
    NubisServiceSettings s;
    // The first argument is the record's own value, the second the policy value. Once locked, 1 is
    // in force and the own value 5 no longer counts in a comparison.
    s.ActionOnDetect =
        Lockable<ActionTypeEnumeration>(ActionTypeEnumeration{5}, ActionTypeEnumeration{1});
    s.ActionOnDetect.locked = true;
    s.SendTimeOut.value = 3;
    s.WaitTimeOut.value = 11;
    s.MaxBatchSizeTcp.value = 1;
    s.MaxBatchSizeUdp.value = 2;
    s.ConnectionTimeOutTcp.value = 5000;
    // Own value 0 under a policy value of 60, so the lock below puts 60 in force. The equality
    // test sets the policy value to 0, which moves the value in force from 60 to 0.
    s.StartPingDelay = Lockable<ULONG>(0, 60);
    s.StartPingDelay.locked = true;
    s.ConfirmTermsAndConditions.value = true;
    s.UseNubisProxy.value = true;
    s.NubisProxyServer.value = L"nubis.proxy";
    s.NubisProxyPort.value = 8443;
    // The zero sits in the middle on purpose of the equality test: pop_back turns {1, 0, 2} into
    // {1, 0}, and a compare that stopped at the zero would miss it.
    s.NubisProxyKey.value = {0x01, 0x00, 0x02};
    s.ConnectionOptions.value = SampleConnection();
    // The field stays unlocked, so this policy copy, default but for the 7, is not in force.
    // Locking it in the equality test swaps the whole sample connection for this copy.
    s.ConnectionOptions.policyValue.CacheTimeout = 7;
    return s;
}

// The connection records are the record's own nested types, reached through its name, and the
// field types are those types. Catches records that live only at namespace scope.
TEST(NubisSettings, ConnectionRecordsAreNestedInTheRecord) {
    static_assert(std::is_same_v<NubisServiceSettings::ProxyAuth, NubisProxyAuth>);
    static_assert(std::is_same_v<NubisServiceSettings::DefaultProxy, NubisDefaultProxy>);
    // The record has both a nested type and a data member called ConnectionOptions. The plain name
    // finds the member, so the type has to be named with "struct" in front.
    static_assert(
        std::is_same_v<struct NubisServiceSettings::ConnectionOptions, NubisConnectionOptions>);
    // Without "struct" the name means the data member. Inside decltype it needs no object, and the
    // result is the field's declared type, the Lockable wrapper included.
    static_assert(std::is_same_v<decltype(NubisServiceSettings::ConnectionOptions),
                                 Lockable<struct NubisServiceSettings::ConnectionOptions>>);
    static_assert(std::is_same_v<decltype(NubisServiceSettings::DefaultProxy::ProxyAuth),
                                 NubisServiceSettings::ProxyAuth>);
    NubisServiceSettings settings;
    struct NubisServiceSettings::ConnectionOptions& options = settings.ConnectionOptions.value;
    NubisServiceSettings::DefaultProxy& proxy = options.DefaultProxy;
    // These defaults are reached through references of the nested types, so the block also proves
    // that the names can be used in ordinary code and not only in type checks.
    EXPECT_EQ(proxy.ProxyPort, 8080u);
    EXPECT_EQ(proxy.ProxyAuthType, 1);
    EXPECT_EQ(proxy.ProxyAuth.AuthType, 0);
}

// Catches a default, key id, key name, stored type or version that differs from the stored form
// the service reads, and a key under the unused id 1.
TEST(NubisSettings, DefaultsAsStored) {
    // The numbers are written as ULONG{...} or LONG{...} because the stored type is part of what
    // is checked; a bare 2 would be an int. The closing 1, 0 is the version, major first.
    ExpectStoredKeys(NubisServiceSettings(),
                     std::vector<Key>{{2, L"ActionOnDetect",
                                       Nested<ActionTypeEnumeration>{ActionTypeEnumeration{3}},
                                       Nested<ActionTypeEnumeration>{ActionTypeEnumeration{3}}},
                                      {3, L"SendTimeOut", ULONG{2}},
                                      {4, L"WaitTimeOut", ULONG{10}},
                                      {5, L"MaxBatchSizeTcp", ULONG{5120}},
                                      {6, L"MaxBatchSizeUdp", ULONG{1024}},
                                      {7, L"ConnectionTimeOutTcp", ULONG{4000}},
                                      {8, L"StartPingDelay", ULONG{120}},
                                      {9, L"ConfirmTermsAndConditions", false},
                                      {10, L"UseNubisProxy", false},
                                      {11, L"NubisProxyServer", std::wstring()},
                                      {12, L"NubisProxyPort", ULONG{443}},
                                      {13, L"NubisProxyKey", Bytes()},
                                      {14, L"ConnectionOptions", Nested<NubisConnectionOptions>{}}},
                     true, 1, 0);
    // Fields of a connection record are plain values without a lock or a policy value. The empty
    // Nested entry stands for a default proxy record, whose own keys the next call lists.
    ExpectStoredKeys(NubisConnectionOptions(),
                     std::vector<Key>{{1, L"ProxyUsage", LONG{0}},
                                      {2, L"DefaultProxy", Nested<NubisDefaultProxy>{}},
                                      {3, L"UseIESettings", true},
                                      {4, L"BypassLocalAddresses", true},
                                      {5, L"CacheTimeout", ULONG{5000}},
                                      {6, L"CacheErrorResolvingTimeout", ULONG{3000}}},
                     false, 1, 0);
    // ProxyAuthType starts at 1 here while AuthType in the nested credentials starts at 0, so
    // mixing up the two similar names shows.
    ExpectStoredKeys(NubisDefaultProxy(),
                     std::vector<Key>{{1, L"ProxyServer", std::wstring()},
                                      {2, L"ProxyPort", ULONG{8080}},
                                      {3, L"ProxyAuth", Nested<NubisProxyAuth>{}},
                                      {4, L"ProxyAuthType", LONG{1}}},
                     false, 1, 0);
    ExpectStoredKeys(NubisProxyAuth(),
                     std::vector<Key>{{1, L"AuthType", LONG{0}},
                                      {2, L"AuthUser", std::wstring()},
                                      {3, L"AuthPassword", Bytes()}},
                     false, 1, 0);
    // A bare action has code 0, yet the settings record starts with action 3. The 3 therefore
    // comes from the settings record and not from the enumeration's own default.
    ExpectStoredKeys(ActionTypeEnumeration(), std::vector<Key>{{1, L"ActionType", LONG{0}}}, false,
                     1, 0);
}

// Catches an equality that skips a field, or compares values not in force.
TEST(NubisSettings, EqualityComparesEveryField) {
    // Each edit has to change a value in force, so sample and edits must be kept in step.
    // SendTimeOut goes from 3 to 2; with 2 in the sample the edit would do nothing. The second
    // ActionOnDetect edit only drops the lock, which brings back the own value 5 in place of 1.
    // The server name edit differs in one capital letter, so the comparison has to be case
    // sensitive.
    ExpectEveryFieldCompared<NubisServiceSettings>(
        SampleNubis(),
        {{"ActionOnDetect in force", [](auto& s) { s.ActionOnDetect.policyValue.code = 3; }},
         {"ActionOnDetect lock", [](auto& s) { s.ActionOnDetect.locked = false; }},
         {"SendTimeOut", [](auto& s) { s.SendTimeOut.value = 2; }},
         {"WaitTimeOut", [](auto& s) { s.WaitTimeOut.value = 10; }},
         {"MaxBatchSizeTcp", [](auto& s) { s.MaxBatchSizeTcp.value = 5120; }},
         {"MaxBatchSizeUdp", [](auto& s) { s.MaxBatchSizeUdp.value = 1024; }},
         {"ConnectionTimeOutTcp", [](auto& s) { s.ConnectionTimeOutTcp.value = 4000; }},
         {"StartPingDelay", [](auto& s) { s.StartPingDelay.policyValue = 0; }},
         {"ConfirmTermsAndConditions", [](auto& s) { s.ConfirmTermsAndConditions.value = false; }},
         {"UseNubisProxy", [](auto& s) { s.UseNubisProxy.value = false; }},
         {"NubisProxyServer", [](auto& s) { s.NubisProxyServer.value = L"Nubis.proxy"; }},
         {"NubisProxyPort", [](auto& s) { s.NubisProxyPort.value = 443; }},
         {"NubisProxyKey", [](auto& s) { s.NubisProxyKey.value.pop_back(); }},
         {"ConnectionOptions", [](auto& s) { s.ConnectionOptions.locked = true; }}});
    // The proxy and credential fields are edited through the outer record, so its equality has to
    // reach two levels down. The AuthPassword edit changes the byte after the leading zero, from
    // 0x80 to 0x81.
    ExpectEveryFieldCompared<NubisConnectionOptions>(
        SampleConnection(),
        {{"ProxyUsage", [](auto& c) { c.ProxyUsage = 0; }},
         {"ProxyServer", [](auto& c) { c.DefaultProxy.ProxyServer.clear(); }},
         {"ProxyPort", [](auto& c) { c.DefaultProxy.ProxyPort = 8080; }},
         {"AuthType", [](auto& c) { c.DefaultProxy.ProxyAuth.AuthType = 0; }},
         {"AuthUser", [](auto& c) { c.DefaultProxy.ProxyAuth.AuthUser.clear(); }},
         {"AuthPassword", [](auto& c) { c.DefaultProxy.ProxyAuth.AuthPassword[1] = 0x81; }},
         {"ProxyAuthType", [](auto& c) { c.DefaultProxy.ProxyAuthType = 1; }},
         {"UseIESettings", [](auto& c) { c.UseIESettings = true; }},
         {"BypassLocalAddresses", [](auto& c) { c.BypassLocalAddresses = true; }},
         {"CacheTimeout", [](auto& c) { c.CacheTimeout = 5000; }},
         {"CacheErrorResolvingTimeout", [](auto& c) { c.CacheErrorResolvingTimeout = 3000; }}});

    // The opposite case: records that differ in own value and lock flag are still equal, because
    // the locked record has the policy value 3 in force and the default record has 3 as well.
    NubisServiceSettings locked;
    locked.ActionOnDetect.value.code = 5;
    locked.ActionOnDetect.locked = true;
    EXPECT_TRUE(locked == NubisServiceSettings()) << "own value 5 locked at the policy value 3";
    // There are two proxy ports with different defaults, 443 on the service record and 8080 inside
    // the connection options.
    EXPECT_EQ(NubisServiceSettings().NubisProxyPort.value, 443u);
    EXPECT_EQ(NubisServiceSettings().ConnectionOptions.value.DefaultProxy.ProxyPort, 8080u);
}

TEST(NubisSettings, RoundTrips) {
    // The calls go from the outer record to the innermost, so a fault in the credentials alone
    // also shows in the last call, without the records around it.
    ExpectRoundTrips(SampleNubis());
    ExpectRoundTrips(SampleConnection());
    ExpectRoundTrips(SampleConnection().DefaultProxy);
    ExpectRoundTrips(SampleConnection().DefaultProxy.ProxyAuth);
}

// Catches a reader that accepts another major in the record or one of its nested records, names
// another source, or changes the record before it fails.
TEST(NubisSettings, RefusedRecordsStayUnchanged) {
    const char* const shared_structs = "settings\\shared_settings_structs_ser";
    // Builds a spoil for a version inside the record: find walks from the top container to the
    // nested one, and file is the source the refusal has to name.
    const auto nested_major = [](const char* label,
                                 std::function<boost::shared_ptr<IContainer>(IContainer&)> find,
                                 std::uint16_t major, const char* file) {
        // find and major are captured by copy because the spoil is run after this function has
        // returned. The pointer that find returns lives until the end of the statement, long
        // enough for the write.
        return Spoil{
            label,
            [find, major](IContainer& c) { WriteVersion(*find(c), kVersionInfoTag, major, 0); },
            true, file};
    };
    NubisServiceSettings start;
    start.WaitTimeOut.locked = true;
    ExpectRefused(SampleNubis(),
                  {MajorSpoil("major 0", 0),
                   MajorSpoil("major 2", 2),
                   nested_major(
                       "action of major 2",
                       [](IContainer& c) {
                           // A lockable field is stored as an array, here with an action record at
                           // item 1. The connection options below are spoiled at item 0 and at
                           // item 1, so a reader that checks the version of only one of them is
                           // caught.
                           return c.GetArray(Tag{2, L"ActionOnDetect"})->GetContainer(1);
                       },
                       2, kSettingsFileSource),
                   nested_major(
                       "connection options of major 0",
                       [](IContainer& c) {
                           return c.GetArray(Tag{14, L"ConnectionOptions"})->GetContainer(0);
                       },
                       0, shared_structs),
                   nested_major(
                       "default proxy of major 2",
                       [](IContainer& c) {
                           // The lockable field is entered by array index, but DefaultProxy is a
                           // plain field and is found directly by its tag.
                           return c.GetArray(Tag{14, L"ConnectionOptions"})
                               ->GetContainer(1)
                               ->GetContainer(Tag{2, L"DefaultProxy"});
                       },
                       2, shared_structs),
                   nested_major(
                       "proxy credentials of major 2",
                       [](IContainer& c) {
                           return c.GetArray(Tag{14, L"ConnectionOptions"})
                               ->GetContainer(0)
                               ->GetContainer(Tag{2, L"DefaultProxy"})
                               ->GetContainer(Tag{3, L"ProxyAuth"});
                       },
                       2, shared_structs),
                   {"action as a plain value",
                    [](IContainer& c) {
                        // The number is the default action code, so only the shape is wrong: a
                        // bare LONG stands where the reader expects an array.
                        c.Put(Tag{2, L"ActionOnDetect"}, LONG{3});
                    },
                    false}},
                  start);
}

}  // namespace
