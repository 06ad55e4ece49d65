// The update task and quarantine scan holders of both versions: the plain form keeps values and
// clears policy values and flags, the service form keeps all three; the database update's minor
// gate, the common part's major, the custom source lists in order, a locked field in either form,
// every update reader's version lines, and the policies each holder takes or refuses.
#include "settings_test_support.h"

#include "basalt/serialization/errors.h"
#include "basalt/serialization/tag.h"
#include "basalt/serialization/version.h"
#include "product_error/product_error.h"
#include "settings/settings_holder.h"
#include "settings/task_settings_ser.h"
#include "settings/task_settings_v6_ser.h"
#include "settings/update_settings_ser.h"

#include <boost/smart_ptr/make_shared.hpp>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace basalt::Serialization;
using namespace Orvex::Settings;
using settings_testing::FormLabel;
using settings_testing::kContainerKinds;
using settings_testing::kForms;
using settings_testing::Read;
using settings_testing::ThroughTree;
using settings_testing::Write;

using BasesHolder = TaskSettingsHolder<UpdateBasesSettings>;
using ComponentsHolder = TaskSettingsHolder<UpdateComponentsSettings>;
using RetranslateHolder = TaskSettingsHolder<RetranslateUpdatesSettings>;
using QuarantineScanHolder = TaskSettingsHolder<ScanQuarantineSettings>;
using V6BasesHolder = Version6::TaskSettingsHolder<Version6::UpdateBasesSettings>;
using V6ComponentsHolder = Version6::TaskSettingsHolder<Version6::UpdateComponentsSettings>;
using V6RetranslateHolder = Version6::TaskSettingsHolder<Version6::RetranslateUpdatesSettings>;
using V6QuarantineScanHolder = Version6::TaskSettingsHolder<Version6::ScanQuarantineSettings>;
using V6Source = Version6::UpdateCommonSettings::UpdateCustomSource;
using Source = UpdateSourceOptions::CustomSource;

// Tag ids are local to their container. CommonSettings is id 1 of the task record, and
// SourceOptions is again id 1, but inside the common part.
const Tag kCommonTag{1, L"CommonSettings"};
const Tag kSourceOptionsTag{1, L"SourceOptions"};
const Tag kConnectionOptionsTag{2, L"ConnectionOptions"};
// The two source tags are equal but apply at different depths: the current list lies inside the
// source options record, the version-6 list directly in the common part.
const Tag kCurrentSourcesTag{2, L"CustomSources"};
const Tag kV6SourcesTag{2, L"CustomSources"};

// T is deduced from all three arguments, so the value and the policy must have exactly the field's
// type. That is why callers write LONG{4} or std::wstring(L"de") where a bare literal would give
// conflicting deductions.
template <class T>
void Lock(Lockable<T>& field, T value, T policy) {
    field.value = std::move(value);
    field.policyValue = std::move(policy);
    field.locked = true;
}

SharedList<Source> Sources(const std::vector<std::wstring>& urls) {
    SharedList<Source> list;
    for (std::size_t i = 0; i < urls.size(); ++i) {
        // Even positions are enabled, so three addresses give on, off, on. The mixed pattern lets
        // CustomSourcesStayInOrder detect flags that are lost, constant or shifted.
        list.push_back(boost::make_shared<Source>(urls[i], i % 2 == 0));
    }
    return list;
}

SharedList<V6Source> V6Sources(const std::vector<std::wstring>& urls) {
    SharedList<V6Source> list;
    for (std::size_t i = 0; i < urls.size(); ++i) {
        // The parity is the reverse of the current family's: three addresses give off, on, off.
        // The flag checks for the two families therefore have to use opposite conditions.
        list.push_back(boost::make_shared<V6Source>(urls[i], i % 2 != 0));
    }
    return list;
}

// The entries cover non-ASCII letters, backslashes and a second URL scheme. Several tests below
// expect exactly three sources and take this list's order as the reference.
const std::vector<std::wstring> kThreeUrls = {L"http://a.example/\u0431\u0430\u0437\u044b",
                                              L"\\\\srv\\share\\upd", L"ftp://c.example/"};

UpdateCommonSettings SampleCommon() {
    UpdateCommonSettings c;
    UpdateSourceOptions own;
    own.SourceType = 3;
    own.CustomSources = Sources(kThreeUrls);
    own.UseVLServersWhenUnavailable = false;
    // The policy options hold a single source and otherwise defaults, so own and policy parts
    // differ in list length as well as in content. The tests that count three sources are
    // therefore looking at the own value.
    UpdateSourceOptions policy;
    policy.CustomSources = Sources({L"policy"});
    Lock(c.SourceOptions, own, policy);
    ProxySettings proxy;
    proxy.ProxyServer = L"proxy.local";
    proxy.ProxyPort = 3128;
    proxy.ProxyAuthUser = L"DOMAIN\\\u0438\u043c\u044f";
    // The password is raw bytes: the leading 0 would cut it to nothing if it were treated as a
    // terminated string, and 0x9C and 0xFF would expose a conversion through text.
    proxy.ProxyAuthPassword = {0, 0x9C, 0xFF};
    proxy.PreferredCountry = L"ru";
    ProxySettings proxy_policy;
    proxy_policy.ProxyUsage = 0;
    Lock(c.ConnectionOptions, proxy, proxy_policy);
    return c;
}

// Version 6 locks each setting by itself, whereas the current family locks whole sub-records.
// Every field gets an own value different from its policy value, so a reader or writer that swaps
// the two or skips a field changes the compared bytes.
Version6::UpdateCommonSettings SampleV6Common() {
    Version6::UpdateCommonSettings c;
    Lock(c.SourceType, LONG{4}, LONG{1});
    Lock(c.CustomSources, V6Sources(kThreeUrls), V6Sources({L"policy source"}));
    Lock(c.UseVLServersWhenUnavailable, false, true);
    Lock(c.UseProxyForVLServers, false, true);
    Lock(c.UseProxyForCustomSources, true, false);
    Lock(c.PreferredCountry, std::wstring(L"de"), std::wstring(L"fr"));
    Lock(c.ProxyUsage, LONG{2}, LONG{0});
    Lock(c.ProxyServer, std::wstring(L"proxy6"), std::wstring(L"policy proxy"));
    Lock(c.ProxyPort, ULONG{8888}, ULONG{80});
    Lock(c.ProxyBypassLocalAddresses, false, true);
    Lock(c.ProxyAuthType, LONG{2}, LONG{1});
    Lock(c.ProxyAuthUser, std::wstring(L"user"), std::wstring(L"admin"));
    // The trailing zero must survive: a reader that drops terminators would return two bytes
    // instead of three.
    Lock(c.ProxyAuthPassword, std::vector<unsigned char>{1, 2, 0}, std::vector<unsigned char>{9});
    Lock(c.UseFtpPassiveMode, false, true);
    Lock(c.FtpConnectionTimeout, ULONG{60}, ULONG{5});
    return c;
}

UpdateBasesSettings SampleBases() {
    UpdateBasesSettings r;
    r.CommonSettings = SampleCommon();
    // These two fields are the ones the minor version governs. Their values here also differ from
    // the ones DatabaseUpdateOfMinorZeroKeepsItsOptimisationFields puts in, so that test overrides
    // both before writing.
    Lock(r.UseDiskIOOptimization, true, false);
    Lock(r.MemoryRequeriedForOptimization, ULONG{2048}, ULONG{64});
    return r;
}

UpdateComponentsSettings SampleComponents() {
    UpdateComponentsSettings r;
    r.CommonSettings = SampleCommon();
    // Own value 3 is checked again after a clone has been changed to 9, so changing it here means
    // changing TaskTypesAndClones too.
    Lock(r.Action, LONG{3}, LONG{2});
    Lock(r.AppRestartAllowed, true, false);
    Lock(r.ServerRebootAllowed, true, false);
    Lock(r.DownloadPlannedUpdatesInfo, false, true);
    return r;
}

RetranslateUpdatesSettings SampleRetranslate() {
    RetranslateUpdatesSettings r;
    r.CommonSettings = SampleCommon();
    // The own folder contains backslashes and non-ASCII letters, so the containers have to carry
    // both unharmed; the policy folder is a different path so that the two cannot be confused.
    Lock(r.RetranslationFolder, std::wstring(L"C:\\\u041a\u043e\u043f\u0438\u044f"),
         std::wstring(L"D:\\policy"));
    Lock(r.RetranslationMode, LONG{2}, LONG{0});
    return r;
}

// Only the common part is filled, so a difference found for this holder points to the version-6
// common reader or writer or to the way it is nested.
Version6::UpdateBasesSettings SampleV6Bases() {
    Version6::UpdateBasesSettings r;
    r.CommonSettings = SampleV6Common();
    return r;
}

Version6::UpdateComponentsSettings SampleV6Components() {
    Version6::UpdateComponentsSettings r;
    r.CommonSettings = SampleV6Common();
    Lock(r.Action, LONG{0}, LONG{2});
    Lock(r.AppRestartAllowed, true, false);
    Lock(r.ServerRebootAllowed, true, false);
    Lock(r.DownloadPlannedUpdatesInfo, false, true);
    return r;
}

Version6::RetranslateUpdatesSettings SampleV6Retranslate() {
    Version6::RetranslateUpdatesSettings r;
    r.CommonSettings = SampleV6Common();
    Lock(r.RetranslationFolder, std::wstring(L"E:\\copy"), std::wstring(L"F:\\p"));
    Lock(r.RetranslationMode, LONG{0}, LONG{1});
    return r;
}

ScanQuarantineSettings SampleQuarantineScan() {
    ScanQuarantineSettings r;
    Lock(r.ScanAllObjects, true, false);
    // The ids include -1 and a value that needs 47 bits, so sign loss or a cut to 32 bits would
    // show in the comparison.
    Lock(r.ScanObjects, std::vector<LONGLONG>{1, -1, 0x7FFFFFFFFFFFLL}, std::vector<LONGLONG>{5});
    Lock(r.UseLowPriorityProcess, true, false);
    Lock(r.UseTrustedZoneSettings, true, false);
    Lock(r.UseHeuristicAnalyzer, false, true);
    Lock(r.HeuristicAnalyzerLevel, LONG{1}, LONG{3});
    Lock(r.UseNubis, true, false);
    // Just the flag is set, while the own and policy scan settings stay at their defaults. The
    // service form must keep a lock even when nothing else in the field has changed, and the plain
    // form must clear it.
    r.ScanSettings.locked = true;
    return r;
}

Version6::ScanQuarantineSettings SampleV6QuarantineScan() {
    Version6::ScanQuarantineSettings r;
    // Negating the default makes the sample differ from a new record whatever that default is.
    // These fields are bare values without policy or lock, so Plain has nothing to clear and both
    // forms must return the same record.
    r.ScanAllObjects = !r.ScanAllObjects;
    r.ScanObjects = {7, 9};
    r.UseLowPriorityProcess = !r.UseLowPriorityProcess;
    return r;
}

// What the plain reader must give for a written record: the values, with policy values and flags
// cleared (a sub-record's policy value to a default record).
template <class T>
void Unlock(Lockable<T>& field) {
    // Value initialisation gives false for flags, 0 for numbers, an empty list or string, and a
    // default record for sub-records. The own value is left as it was.
    field.policyValue = T{};
    field.locked = false;
}

// The lock sits on the two sub-records as wholes, so clearing those two is enough and nothing
// inside their own values is touched.
UpdateCommonSettings Plain(UpdateCommonSettings c) {
    Unlock(c.SourceOptions);
    Unlock(c.ConnectionOptions);
    return c;
}

// Each field locked in SampleV6Common has to be cleared here as well. A forgotten one would keep
// its policy value in the expected record and make the plain round trip fail.
Version6::UpdateCommonSettings Plain(Version6::UpdateCommonSettings c) {
    Unlock(c.SourceType);
    Unlock(c.CustomSources);
    Unlock(c.UseVLServersWhenUnavailable);
    Unlock(c.UseProxyForVLServers);
    Unlock(c.UseProxyForCustomSources);
    Unlock(c.PreferredCountry);
    Unlock(c.ProxyUsage);
    Unlock(c.ProxyServer);
    Unlock(c.ProxyPort);
    Unlock(c.ProxyBypassLocalAddresses);
    Unlock(c.ProxyAuthType);
    Unlock(c.ProxyAuthUser);
    Unlock(c.ProxyAuthPassword);
    Unlock(c.UseFtpPassiveMode);
    Unlock(c.FtpConnectionTimeout);
    return c;
}

template <class Record>
Record Plain(Record r) {
    // The two common-part overloads must stay declared above this template. Their argument types
    // live in another namespace, so a later declaration would not be found, and the template would
    // pick itself and return the common part with its locks still set.
    if constexpr (requires { r.CommonSettings; }) r.CommonSettings = Plain(r.CommonSettings);
    if constexpr (requires { r.UseDiskIOOptimization; }) {
        Unlock(r.UseDiskIOOptimization);
        Unlock(r.MemoryRequeriedForOptimization);
    }
    // One member stands for a whole group: ServerRebootAllowed selects the module update records
    // of both families. The constexpr conditions keep the other groups from being instantiated for
    // records without those members.
    if constexpr (requires { r.ServerRebootAllowed; }) {
        Unlock(r.Action);
        Unlock(r.AppRestartAllowed);
        Unlock(r.ServerRebootAllowed);
        Unlock(r.DownloadPlannedUpdatesInfo);
    }
    // The version-6 quarantine record does not enter this branch, because Unlock needs lockable
    // fields and that record has bare ones.
    if constexpr (requires { r.UseNubis; }) {
        Unlock(r.ScanAllObjects);
        Unlock(r.ScanObjects);
        Unlock(r.ScanSettings);
        Unlock(r.UseLowPriorityProcess);
        Unlock(r.UseTrustedZoneSettings);
        Unlock(r.UseHeuristicAnalyzer);
        Unlock(r.HeuristicAnalyzerLevel);
        Unlock(r.UseNubis);
    }
    // Both update copy records share these names, so one branch covers the two families.
    if constexpr (requires { r.RetranslationFolder; }) {
        Unlock(r.RetranslationFolder);
        Unlock(r.RetranslationMode);
    }
    return r;
}

// Every field with value, policy value and flag compared: the records' equality compares the
// values in force only.
template <class Record>
std::vector<char> ServiceBytes(const Record& r) {
    // Writing in the service form puts own value, policy value and flag into the bytes, so equal
    // bytes mean all three agree. Comparing the records directly would miss a wrong policy value
    // on an unlocked field.
    const auto tree = StlDTree::CreateContainer();
    WriteRecord(r, *tree, SettingsForm::kService);
    std::vector<char> bytes;
    EXPECT_TRUE(tree->GetBinary(bytes, false));
    return bytes;
}

template <class Holder>
void ExpectHolderRoundTrip(const char* label, const typename Holder::RecordType& sample) {
    SCOPED_TRACE(label);
    const Holder source(sample);
    for (const auto& kind : kContainerKinds) {
        for (const SettingsForm form : kForms) {
            SCOPED_TRACE(std::string(kind.label) + ", " + FormLabel(form));
            // The writing is handed over as a callback, so each container kind creates its own
            // target, runs the write and returns what a reader would be given.
            const auto c = kind.carry([&](IContainer& w) { Write(source, w, form); });
            // Read over a holder that already holds the sample's policy values and flags.
            Holder read(sample);
            Read(read, *c, form);
            // The conditional mixes a temporary with a const record, so its result is a new copy
            // in either case, and the reference extends that copy's lifetime to the comparison
            // below.
            const auto& want = form == SettingsForm::kPlain ? Plain(sample) : sample;
            // Both sides are written in the service form even when the plain form was read. That
            // is how policy values or flags left over from the holder's starting state become
            // visible.
            EXPECT_EQ(ServiceBytes(want), ServiceBytes(read.record()));
        }
    }
}

TEST(UpdateHolders, BothFormsRoundTripThroughEveryContainer) {
    // The holder type has to be spelled out, since it cannot be deduced from the nested RecordType
    // of the second parameter. The label is what tells the record kinds apart when a check fails.
    ExpectHolderRoundTrip<BasesHolder>("database update", SampleBases());
    ExpectHolderRoundTrip<ComponentsHolder>("module update", SampleComponents());
    ExpectHolderRoundTrip<RetranslateHolder>("update copy", SampleRetranslate());
    ExpectHolderRoundTrip<QuarantineScanHolder>("quarantine scan", SampleQuarantineScan());
    ExpectHolderRoundTrip<V6BasesHolder>("version-6 database update", SampleV6Bases());
    ExpectHolderRoundTrip<V6ComponentsHolder>("version-6 module update", SampleV6Components());
    ExpectHolderRoundTrip<V6RetranslateHolder>("version-6 update copy", SampleV6Retranslate());
    ExpectHolderRoundTrip<V6QuarantineScanHolder>("version-6 quarantine scan",
                                                  SampleV6QuarantineScan());
}

TEST(UpdateHolders, TaskTypesAndClones) {
    // The helper takes the current family's base pointer. The version-6 holders have a base type
    // of their own, so below they are checked for their task type and not for their bytes.
    const auto bytes = [](const std::shared_ptr<TaskSettingsHolderBase>& h) {
        const auto tree = StlDTree::CreateContainer();
        h->WriteSettings(*tree);
        std::vector<char> out;
        EXPECT_TRUE(tree->GetBinary(out, false));
        return out;
    };
    const struct {
        std::shared_ptr<TaskSettingsHolderBase> holder;
        int task_type;
    } current[] = {
        {std::make_shared<BasesHolder>(SampleBases()), 0x4001},
        {std::make_shared<ComponentsHolder>(SampleComponents()), 0x4002},
        {std::make_shared<RetranslateHolder>(SampleRetranslate()), 0x4003},
        {std::make_shared<QuarantineScanHolder>(SampleQuarantineScan()), 0x2002},
    };
    for (const auto& c : current) {
        SCOPED_TRACE(c.task_type);
        EXPECT_EQ(c.task_type, c.holder->GetTaskType());
        const auto clone = c.holder->Clone();
        EXPECT_EQ(c.task_type, clone->GetTaskType());
        // The clone writes the same bytes.
        EXPECT_EQ(bytes(c.holder), bytes(clone));
    }
    // Default records are enough here because only the type numbers are checked. They are the same
    // as in the current family: 0x4001 to 0x4003 for the updates and 0x2002 for the quarantine
    // scan.
    const struct {
        std::shared_ptr<Version6::TaskSettingsHolderBase> holder;
        int task_type;
    } previous[] = {
        {std::make_shared<V6BasesHolder>(), 0x4001},
        {std::make_shared<V6ComponentsHolder>(), 0x4002},
        {std::make_shared<V6RetranslateHolder>(), 0x4003},
        {std::make_shared<V6QuarantineScanHolder>(), 0x2002},
    };
    for (const auto& c : previous) {
        EXPECT_EQ(c.task_type, c.holder->GetTaskType());
        EXPECT_EQ(c.task_type, c.holder->Clone()->GetTaskType());
    }
    // A change to a clone leaves the cloned holder alone.
    const auto original = std::make_shared<ComponentsHolder>(SampleComponents());
    // Clone returns a base pointer, so a cast is needed to reach the record. The assertion ends
    // the test on a wrong type before the null pointer is used.
    const auto clone = std::dynamic_pointer_cast<ComponentsHolder>(original->Clone());
    ASSERT_TRUE(clone);
    // This clears a list deep inside a sub-record, which would empty the original too if the clone
    // shared the common part. The original must keep its three sources and Action 3.
    clone->record().CommonSettings.SourceOptions.value.CustomSources.clear();
    clone->record().Action.value = 9;
    EXPECT_EQ(3U, original->record().CommonSettings.SourceOptions.value.CustomSources.size());
    EXPECT_EQ(3, original->record().Action.value);
}

// A database update record of 1.0 has neither optimisation field; the holder keeps its own.
TEST(UpdateHolders, DatabaseUpdateOfMinorZeroKeepsItsOptimisationFields) {
    for (const SettingsForm form : kForms) {
        for (const std::uint16_t minor : {0, 1, 3}) {
            SCOPED_TRACE(testing::Message() << FormLabel(form) << ", 1." << minor);
            UpdateBasesSettings written = SampleBases();
            written.UseDiskIOOptimization.value = false;
            written.MemoryRequeriedForOptimization.value = 1;
            const auto c = ThroughTree([&](IContainer& w) {
                Write(BasesHolder(written), w, form);
                // The version is overwritten after the full record was written, so both fields are
                // still present in the tree. With minor 0 the reader must skip them because of the
                // version, not because they are missing.
                WriteVersion(w, kVersionInfoTag, 1, minor);
            });
            UpdateBasesSettings start;
            // The starting values, true and 777, are the opposite of the written false and 1. For
            // 1.0 the holder must keep true and 777; for 1.1 and 1.3 it must show false and 1.
            start.UseDiskIOOptimization.value = true;
            start.MemoryRequeriedForOptimization.value = 777;
            BasesHolder read(start);
            Read(read, *c, form);
            EXPECT_EQ(minor >= 1 ? false : true, read.record().UseDiskIOOptimization.value);
            EXPECT_EQ(minor >= 1 ? 1U : 777U, read.record().MemoryRequeriedForOptimization.value);
            // The common part is read whatever the minor.
            EXPECT_EQ(3U, read.record().CommonSettings.SourceOptions.value.CustomSources.size());
        }
    }
}

// Sources keep their order and flags in both forms and families; an empty list reads as empty
// over a holder that had sources.
TEST(UpdateHolders, CustomSourcesStayInOrder) {
    for (const auto& kind : kContainerKinds) {
        for (const SettingsForm form : kForms) {
            SCOPED_TRACE(std::string(kind.label) + ", " + FormLabel(form));
            // The second pass uses an empty list. The holders being read start with three sources,
            // so a reader that appended would end with 6 instead of 3, or with 3 instead of 0.
            for (const auto& urls : {kThreeUrls, std::vector<std::wstring>{}}) {
                UpdateBasesSettings current = SampleBases();
                current.CommonSettings.SourceOptions.value.CustomSources = Sources(urls);
                const auto c1 =
                    kind.carry([&](IContainer& w) { Write(BasesHolder(current), w, form); });
                BasesHolder read1(SampleBases());
                Read(read1, *c1, form);
                const auto& got1 = read1.record().CommonSettings.SourceOptions.value.CustomSources;
                // A fatal check, because the loop below indexes the result by the written list's
                // length.
                ASSERT_EQ(urls.size(), got1.size());
                for (std::size_t i = 0; i < urls.size(); ++i) {
                    EXPECT_EQ(urls[i], got1[i]->Url);
                    EXPECT_EQ(i % 2 == 0, got1[i]->Enabled);
                }

                Version6::UpdateBasesSettings previous = SampleV6Bases();
                previous.CommonSettings.CustomSources.value = V6Sources(urls);
                const auto c2 =
                    kind.carry([&](IContainer& w) { Write(V6BasesHolder(previous), w, form); });
                V6BasesHolder read2(SampleV6Bases());
                Read(read2, *c2, form);
                const auto& got2 = read2.record().CommonSettings.CustomSources;
                ASSERT_EQ(urls.size(), got2.value.size());
                for (std::size_t i = 0; i < urls.size(); ++i) {
                    EXPECT_EQ(urls[i], got2.value[i]->Url);
                    // The odd positions are enabled in this family, matching V6Sources, so the
                    // condition is meant to differ from the one used for the current list above.
                    EXPECT_EQ(i % 2 != 0, got2.value[i]->Enabled);
                }
                if (form == SettingsForm::kService) {
                    // The single policy source comes from SampleV6Common and is untouched by the
                    // loop's own list. It must survive in the service form even when the own list
                    // is empty.
                    ASSERT_EQ(1U, got2.policyValue.size());
                    EXPECT_EQ(L"policy source", got2.policyValue[0]->Url);
                    EXPECT_TRUE(got2.locked);
                } else {
                    EXPECT_TRUE(got2.policyValue.empty());
                    EXPECT_FALSE(got2.locked);
                }
            }
        }
    }
}

// The service form stores the custom sources as (array of sources, array of sources, flag).
TEST(UpdateHolders, Version6CustomSourcesAreALockableList) {
    const auto tree = StlDTree::CreateContainer();
    V6BasesHolder(SampleV6Bases()).WriteSettings(*tree);
    // The list is wrapped as a whole: element 0 is the own list with three sources, element 1 the
    // policy list with one, and element 2 the flag. Indexes are used at this level and tags only
    // inside a source's own container.
    const auto list = tree->GetContainer(kCommonTag)->GetArray(kV6SourcesTag);
    ASSERT_EQ(3U, list->Size());
    EXPECT_EQ(3U, list->GetArray(0)->Size());
    EXPECT_EQ(1U, list->GetArray(1)->Size());
    bool locked = false;
    list->Get(2, locked);
    EXPECT_TRUE(locked);
    std::wstring url;
    // The third source is looked up to confirm that the stored order matches the order written.
    list->GetArray(0)->GetContainer(2)->Get(Tag{1, L"Url"}, url);
    EXPECT_EQ(kThreeUrls[2], url);
}

TEST(UpdateHolders, LockedRebootFlagKeptByTheServiceFormOnly) {
    Version6::UpdateComponentsSettings written;
    // Own and policy value are both true, so the plain reader's clearing shows as a change from
    // true to false in the policy value.
    Lock(written.ServerRebootAllowed, true, true);
    for (const auto& kind : kContainerKinds) {
        SCOPED_TRACE(kind.label);
        const V6ComponentsHolder source(written);
        const auto service = kind.carry([&](IContainer& w) { source.WriteSettings(w); });
        // This holder starts from defaults, so the lock has to come from the data. The plain case
        // below starts from the locked record instead, so there the reader itself has to remove
        // the lock.
        V6ComponentsHolder from_service;
        from_service.ReadSettings(*service);
        EXPECT_TRUE(from_service.record().ServerRebootAllowed.locked);
        EXPECT_TRUE(from_service.record().ServerRebootAllowed.value);
        EXPECT_TRUE(from_service.record().ServerRebootAllowed.policyValue);

        const auto plain = kind.carry([&](IContainer& w) { source.WritePlainSettings(w); });
        V6ComponentsHolder from_plain(written);
        from_plain.ReadPlainSettings(*plain);
        EXPECT_FALSE(from_plain.record().ServerRebootAllowed.locked);
        EXPECT_TRUE(from_plain.record().ServerRebootAllowed.value);
        EXPECT_FALSE(from_plain.record().ServerRebootAllowed.policyValue);
    }
}

// Where a reader's version element sits in a written form.
using Locate = std::function<boost::shared_ptr<IContainer>(IContainer& root, SettingsForm form)>;

boost::shared_ptr<IContainer> Root(IContainer& root, SettingsForm) {
    // The empty deleter makes this a view of a container the caller still owns. It gives the root
    // the same pointer type as the nested lookups, but it must not outlive the tree.
    return boost::shared_ptr<IContainer>(&root, [](IContainer*) {});
}

boost::shared_ptr<IContainer> Common(IContainer& root, SettingsForm) {
    // The common part is stored as a bare container in both forms, since it carries no lock as a
    // whole; that is why the form is ignored.
    return root.GetContainer(kCommonTag);
}

// A lockable sub-record's own value.
boost::shared_ptr<IContainer> OwnValue(IContainer& record, const Tag& tag, SettingsForm form) {
    // In the plain form the tag leads straight to the sub-record. In the service form it leads to
    // an array of own value, policy value and flag, so element 0 is the record wanted.
    return form == SettingsForm::kPlain ? record.GetContainer(tag)
                                        : record.GetArray(tag)->GetContainer(0);
}

boost::shared_ptr<IContainer> SourceOptions(IContainer& root, SettingsForm form) {
    return OwnValue(*Common(root, form), kSourceOptionsTag, form);
}

boost::shared_ptr<IContainer> ConnectionOptions(IContainer& root, SettingsForm form) {
    return OwnValue(*Common(root, form), kConnectionOptionsTag, form);
}

boost::shared_ptr<IContainer> FirstSource(IContainer& root, SettingsForm form) {
    // The source list itself needs no distinction between the forms: the lock belongs to the
    // source options around it, and SourceOptions has already resolved that.
    return SourceOptions(root, form)->GetArray(kCurrentSourcesTag)->GetContainer(0);
}

boost::shared_ptr<IContainer> FirstV6Source(IContainer& root, SettingsForm form) {
    const auto list = Common(root, form)->GetArray(kV6SourcesTag);
    // In version 6 the list itself is lockable, so the service form has one more array level. The
    // plain form stores the own list directly under the tag.
    return (form == SettingsForm::kPlain ? list : list->GetArray(0))->GetContainer(0);
}

// A row pairs one version check with everything needed to trigger it: how to write a full record,
// how to read it back, where the version element lies, which major is accepted, and which error
// context is expected for a newer or an older major.
struct ReaderLines {
    const char* label;
    std::function<void(IContainer&, SettingsForm)> write;
    std::function<void(const IContainer&, SettingsForm)> read;
    Locate locate;
    std::uint16_t accepted;
    const char* file;
    std::int32_t too_new;
    std::int32_t too_old;
    bool plain_only;  // the current records' service form keeps the lines of its own readers
};

template <class Holder>
ReaderLines Lines(const char* label, const typename Holder::RecordType& sample, Locate locate,
                  std::uint16_t accepted, const char* file, std::int32_t too_new,
                  std::int32_t too_old, bool plain_only) {
    return {label,
            [sample](IContainer& w, SettingsForm form) { Write(Holder(sample), w, form); },
            [sample](const IContainer& c, SettingsForm form) {
                Holder holder(sample);
                try {
                    Read(holder, c, form);
                } catch (...) {
                    // A failed read leaves the holder as it was.
                    EXPECT_EQ(ServiceBytes(sample), ServiceBytes(holder.record()));
                    // Rethrowing hands the original error to the test, which inspects its type and
                    // context; swallowing it here would look like a successful read.
                    throw;
                }
            },
            std::move(locate),
            accepted,
            file,
            too_new,
            too_old,
            plain_only};
}

constexpr const char* kTaskFile = "settings\\task_settings_ser";
constexpr const char* kStructsFile = "settings\\shared_settings_structs_ser";
constexpr const char* kV6File = "settings\\task_settings_v6_ser";

TEST(UpdateHolders, EveryReadersVersionLines) {
    // Every row expects the older-major value to be 6 above the newer-major one, as with 60 and
    // 66. The current common part is the one reader that accepts major 2, and it appears through
    // two holders to show that both reach the same reader.
    const ReaderLines table[] = {
        Lines<BasesHolder>("custom source", SampleBases(), FirstSource, 1, kStructsFile, 60, 66,
                           true),
        Lines<BasesHolder>("source options", SampleBases(), SourceOptions, 1, kStructsFile, 129,
                           135, true),
        Lines<BasesHolder>("connection options", SampleBases(), ConnectionOptions, 1, kStructsFile,
                           238, 244, true),
        Lines<BasesHolder>("common part", SampleBases(), Common, 2, kTaskFile, 2773, 2779, true),
        Lines<ComponentsHolder>("common part of the module update", SampleComponents(), Common, 2,
                                kTaskFile, 2773, 2779, true),
        Lines<BasesHolder>("database update", SampleBases(), Root, 1, kTaskFile, 2842, 2848, true),
        Lines<ComponentsHolder>("module update", SampleComponents(), Root, 1, kTaskFile, 2926, 2932,
                                true),
        Lines<RetranslateHolder>("update copy", SampleRetranslate(), Root, 1, kTaskFile, 3007, 3013,
                                 true),
        Lines<V6ComponentsHolder>("version-6 custom source", SampleV6Components(), FirstV6Source, 1,
                                  kV6File, 1724, 1730, false),
        Lines<V6RetranslateHolder>("version-6 common part", SampleV6Retranslate(), Common, 1,
                                   kV6File, 1841, 1847, false),
        Lines<V6BasesHolder>("version-6 database update", SampleV6Bases(), Root, 1, kV6File, 1954,
                             1960, false),
        Lines<V6ComponentsHolder>("version-6 module update", SampleV6Components(), Root, 1, kV6File,
                                  2027, 2033, false),
        Lines<V6RetranslateHolder>("version-6 update copy", SampleV6Retranslate(), Root, 1, kV6File,
                                   2108, 2114, false),
    };
    for (const auto& row : table) {
        for (const SettingsForm form : kForms) {
            // For the current records only the plain form is checked against this table, while the
            // version-6 rows run through both forms.
            if (row.plain_only && form == SettingsForm::kService) continue;
            // An accepted major of 1 gives 0, 0, 2 and 0xFFFF; an accepted major of 2 gives 0, 1,
            // 3 and 0xFFFF. The casts are needed because the arithmetic yields int, which may not
            // narrow inside braces.
            const std::uint16_t majors[] = {0, static_cast<std::uint16_t>(row.accepted - 1),
                                            static_cast<std::uint16_t>(row.accepted + 1), 0xFFFF};
            for (const std::uint16_t major : majors) {
                SCOPED_TRACE(testing::Message()
                             << row.label << ", " << FormLabel(form) << ", " << major << ".0");
                const auto c = ThroughTree([&](IContainer& w) {
                    row.write(w, form);
                    // Only the located version element is replaced after a normal write, so the
                    // readers around it still see acceptable versions and the error must come from
                    // the reader the row names.
                    WriteVersion(*row.locate(w, form), kVersionInfoTag, major, 0);
                });
                try {
                    row.read(*c, form);
                    // Reached only when the read did not throw. An exception of another type is
                    // not caught here and fails the test as well.
                    ADD_FAILURE() << "read";
                } catch (const IncompatibleVersionError& e) {
                    EXPECT_STREQ(row.file, e.context()->file());
                    EXPECT_EQ(major > row.accepted ? row.too_new : row.too_old,
                              e.context()->line());
                }
            }
            // The accepted major with any minor reads.
            const auto c = ThroughTree([&](IContainer& w) {
                row.write(w, form);
                // Minor 7 shows that only the major decides. Without this case, a reader that
                // refuses everything would pass the loop above.
                WriteVersion(*row.locate(w, form), kVersionInfoTag, row.accepted, 7);
            });
            SCOPED_TRACE(row.label);
            EXPECT_NO_THROW(row.read(*c, form));
        }
    }
}

// The holder types are hidden behind two callbacks so that holders of both families and all task
// kinds fit into one table.
struct PolicyCase {
    const char* label;
    std::function<void(const PolicyHolderBase&)> apply;
    std::function<std::vector<char>()> bytes;
};

template <class Holder>
PolicyCase Case(const char* label, const std::shared_ptr<Holder>& holder) {
    // Both callbacks share the same holder, so bytes shows the state that apply left behind.
    // Copying the holder into each of them would make the unchanged check pass regardless.
    return {label, [holder](const PolicyHolderBase& p) { holder->ApplyPolicy(p); },
            [holder] { return ServiceBytes(holder->record()); }};
}

// The update holders take the policy of their kind and family and refuse any other with 503 and
// the family's line; the quarantine scan refuses every policy with line 53.
TEST(UpdateHolders, PoliciesTakenAndRefused) {
    // The table keeps plain pointers to these policies, so they have to be declared before it and
    // live until the loop ends.
    const PolicyHolder<UpdatePolicy> update;
    const PolicyHolder<RetranslateUpdatesPolicy> retranslate;
    const PolicyHolder<OdsPolicy> ods;
    const Version6::PolicyHolder<Version6::UpdatePolicy> v6_update;
    const Version6::PolicyHolder<Version6::RetranslateUpdatesPolicy> v6_retranslate;
    const struct {
        PolicyCase holder;
        // Policies of both families convert to this one base type, so giving a holder the wrong
        // family's policy compiles and has to be refused at run time.
        const PolicyHolderBase* policy;
        int line;  // 0: taken
    } cases[] = {
        {Case("database update", std::make_shared<BasesHolder>(SampleBases())), &update, 0},
        {Case("module update", std::make_shared<ComponentsHolder>(SampleComponents())), &update, 0},
        {Case("update copy", std::make_shared<RetranslateHolder>(SampleRetranslate())),
         &retranslate, 0},
        {Case("database update", std::make_shared<BasesHolder>(SampleBases())), &retranslate, 38},
        {Case("update copy", std::make_shared<RetranslateHolder>(SampleRetranslate())), &update,
         38},
        {Case("module update", std::make_shared<ComponentsHolder>(SampleComponents())), &v6_update,
         38},
        {Case("quarantine scan", std::make_shared<QuarantineScanHolder>(SampleQuarantineScan())),
         &ods, 53},
        {Case("quarantine scan", std::make_shared<QuarantineScanHolder>(SampleQuarantineScan())),
         &update, 53},
        {Case("version-6 database update", std::make_shared<V6BasesHolder>(SampleV6Bases())),
         &v6_update, 0},
        {Case("version-6 module update",
              std::make_shared<V6ComponentsHolder>(SampleV6Components())),
         &v6_update, 0},
        {Case("version-6 update copy",
              std::make_shared<V6RetranslateHolder>(SampleV6Retranslate())),
         &v6_retranslate, 0},
        {Case("version-6 module update",
              std::make_shared<V6ComponentsHolder>(SampleV6Components())),
         &update, 74},
        {Case("version-6 update copy",
              std::make_shared<V6RetranslateHolder>(SampleV6Retranslate())),
         &v6_update, 74},
        {Case("version-6 quarantine scan",
              std::make_shared<V6QuarantineScanHolder>(SampleV6QuarantineScan())),
         &v6_update, 53},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.holder.label << ", line " << c.line);
        // Taken before the policy is applied, since a refusal must leave own values, policy values
        // and flags exactly as they were.
        const auto before = c.holder.bytes();
        if (c.line == 0) {
            // An accepted policy may change the record, so this branch checks only that nothing is
            // thrown and skips the comparison at the end of the loop.
            EXPECT_NO_THROW(c.holder.apply(*c.policy));
            continue;
        }
        try {
            c.holder.apply(*c.policy);
            ADD_FAILURE() << "applied";
        } catch (const Orvex::ProductError& e) {
            EXPECT_EQ(503, e.context()->code());
            EXPECT_STREQ("settings\\PolicyApplier", e.context()->file());
            EXPECT_EQ(c.line, e.context()->line());
            // The refusal must be raised directly, not wrapped around another error such as a
            // failed conversion.
            EXPECT_FALSE(e.context()->cause());
        }
        EXPECT_EQ(before, c.holder.bytes());
    }
}

}  // namespace
