// The holders of the script checker, integrity check, rollback and database test (current and
// previous version), application control, the rule generator, web and mail traffic and the cloud
// reputation service: both stored forms written and read back through every container, the fields
// a stored minor leaves alone, the shapes written, the readers' version checks, the policy checks,
// the rule generator's two flags under one name and the depth bound of nested rules.
#include "settings_test_support.h"

#include "basalt/serialization/errors.h"
#include "basalt/serialization/tag.h"
#include "basalt/serialization/version.h"
#include "basalt/serialization/xml_container.h"
#include "product_error/product_error.h"
#include "settings/application_control_settings_ser.h"
#include "settings/nubis_settings_ser.h"
#include "settings/script_checker_settings_ser.h"
#include "settings/settings_holder.h"
#include "settings/task_settings_v6_ser.h"
#include "settings/traffic_settings_ser.h"
#include "settings/update_settings_ser.h"

#include "com/owners.h"
#include "xml/msxml.h"

#include <boost/smart_ptr/make_shared.hpp>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

namespace {

using namespace basalt::Serialization;
using namespace Orvex::Settings;
using settings_testing::kContainerKinds;
using settings_testing::kForms;
using settings_testing::Read;
using settings_testing::Write;
using Rule = ApplicationControlRule;

// The test's own list of each lockable record's fields: f(name, field, minor from which it is
// read).
template <class Record>
struct Fields;

// The third argument is the lowest stored minor whose form carries the field, so a 1.1 form gives
// the first two fields and leaves both heuristic ones alone. EachField pairs fields by their place
// in this list, and ExpectLockableGate reads the minors, so a field added here must carry the
// minor that the reader gates on.
template <>
struct Fields<SCSettings> {
    static constexpr auto kEach = [](auto& r, auto&& f) {
        f("SuspiciousScriptAction", r.SuspiciousScriptAction, 0);
        f("UseTrustedZoneSettings", r.UseTrustedZoneSettings, 1);
        f("UseHeuristicAnalyzer", r.UseHeuristicAnalyzer, 2);
        f("HeuristicAnalyzerLevel", r.HeuristicAnalyzerLevel, 2);
    };
};

// Two entries, without the heuristic pair of the current record; WrittenShapes checks the same
// absence in what the version-6 holder writes. The highest gate is minor 1, which is also the
// minor that this holder writes.
template <>
struct Fields<Version6::SCSettings> {
    static constexpr auto kEach = [](auto& r, auto&& f) {
        f("SuspiciousScriptAction", r.SuspiciousScriptAction, 0);
        f("UseTrustedZoneSettings", r.UseTrustedZoneSettings, 1);
    };
};

// A record listed here is taken as made of Lockables: the specialisation is what makes
// ExpectRoundTrip and SameRecord compare field by field instead of with ==.
template <>
struct Fields<ApplicationControlSettings> {
    static constexpr auto kEach = [](auto& r, auto&& f) {
        f("MonitorDllLoading", r.MonitorDllLoading, 0);
        // The name given to f goes into failure messages alone. The stored key with this same
        // spelling is checked separately, in PlainShapesAndNestedExclusions.
        f("EnforsmentMode", r.EnforsmentMode, 0);
        f("BlockUntrustedApplication", r.BlockUntrustedApplication, 0);
        f("AllowTrustedApplication", r.AllowTrustedApplication, 0);
        f("AllowUserOrGroups", r.AllowUserOrGroups, 0);
        f("RuleCollection", r.RuleCollection, 0);
    };
};

// The list follows the stored ordinals 1 to 11: the two conditions are the fifth and sixth
// entries, as in the version table, and the flag pair the eighth and ninth.
template <>
struct Fields<RuleGeneratorSettings> {
    static constexpr auto kEach = [](auto& r, auto&& f) {
        f("RuleForRunningApplication", r.RuleForRunningApplication, 0);
        f("RulesForBinary", r.RulesForBinary, 0);
        f("RulesForScriptOrMsi", r.RulesForScriptOrMsi, 0);
        f("PathesToScan", r.PathesToScan, 0);
        f("PrimaryCondition", r.PrimaryCondition, 0);
        f("SecondaryCondition", r.SecondaryCondition, 0);
        f("UserOrGroup", r.UserOrGroup, 0);
        f("AddResultToZedIzadoruRules", r.AddResultToZedIzadoruRules, 0);
        f("AddResultToZedIzadoruRules2", r.AddResultToZedIzadoruRules2, 0);
        f("ExportGeneratedRulesToFile", r.ExportGeneratedRulesToFile, 0);
        f("RuleNamePrefix", r.RuleNamePrefix, 0);
    };
};

// The base part's fields, which both traffic records hold under "Base".
constexpr auto kTrafficBaseFields = [](auto& r, auto&& f) {
    // These fields are members of the traffic record itself, although the written form puts them
    // in a nested container. The visitor is taken by forwarding reference and called as an lvalue,
    // so its state outlives this part of the walk.
    f("UseTrustedZoneSettings", r.UseTrustedZoneSettings, 0);
    f("ScanType", r.ScanType, 0);
    f("ScanExtensionMasks", r.ScanExtensionMasks, 0);
    f("ScanSfxArchived", r.ScanSfxArchived, 0);
    f("ScanPacked", r.ScanPacked, 0);
    f("ScanOle", r.ScanOle, 0);
    f("UseTimeLimit", r.UseTimeLimit, 0);
    f("TimeLimit", r.TimeLimit, 0);
};

template <>
struct Fields<WebTrafficMonitorSettings> {
    static constexpr auto kEach = [](auto& r, auto&& f) {
        // Handing f on as an lvalue keeps one visitor for the whole record. The base part takes
        // positions 0 to 7 and EnableHttp gets position 8, so the counters in EachField run on
        // without a restart.
        kTrafficBaseFields(r, f);
        f("EnableHttp", r.EnableHttp, 0);
        f("EnableFtp", r.EnableFtp, 0);
        f("EnableAntiPhishing", r.EnableAntiPhishing, 0);
        f("ScanArchived", r.ScanArchived, 0);
        f("ScanPlainMail", r.ScanPlainMail, 0);
        f("InfectedAction", r.InfectedAction, 0);
        f("SuspiciousAction", r.SuspiciousAction, 0);
        f("UseAdvancedActions", r.UseAdvancedActions, 0);
        f("AdvancedActions", r.AdvancedActions, 0);
        f("UseSizeLimit", r.UseSizeLimit, 0);
        f("SizeLimit", r.SizeLimit, 0);
        f("EnableFinalByteScanningMode", r.EnableFinalByteScanningMode, 0);
        f("FinalByteScanningModeSizeThreshold", r.FinalByteScanningModeSizeThreshold, 0);
    };
};

template <>
struct Fields<MailTrafficMonitorSettings> {
    static constexpr auto kEach = [](auto& r, auto&& f) {
        // The base part comes first here too, so EnableSmtp is at position 8. What matters is that
        // two walks over the same record type give the same order, because EachField matches by
        // position.
        kTrafficBaseFields(r, f);
        f("EnableSmtp", r.EnableSmtp, 0);
        f("EnablePop3", r.EnablePop3, 0);
        f("EnableImap", r.EnableImap, 0);
        f("ScanScope", r.ScanScope, 0);
        f("ScanArchived", r.ScanArchived, 0);
        f("InfectedFirstAction", r.InfectedFirstAction, 0);
        f("InfectedSecondAction", r.InfectedSecondAction, 0);
        f("SuspiciousFirstAction", r.SuspiciousFirstAction, 0);
        f("SuspiciousSecondAction", r.SuspiciousSecondAction, 0);
        f("UseAdvancedActions", r.UseAdvancedActions, 0);
        f("AdvancedActions", r.AdvancedActions, 0);
        f("UseSizeLimit", r.UseSizeLimit, 0);
        f("SizeLimit", r.SizeLimit, 0);
    };
};

// Thirteen fields for the stored ordinals 2 to 14: ActionOnDetect, the first entry, is stored at 2
// and ConnectionOptions, the last, at 14. Ordinal 1 has no field, which WrittenShapes checks.
template <>
struct Fields<NubisServiceSettings> {
    static constexpr auto kEach = [](auto& r, auto&& f) {
        f("ActionOnDetect", r.ActionOnDetect, 0);
        f("SendTimeOut", r.SendTimeOut, 0);
        f("WaitTimeOut", r.WaitTimeOut, 0);
        f("MaxBatchSizeTcp", r.MaxBatchSizeTcp, 0);
        f("MaxBatchSizeUdp", r.MaxBatchSizeUdp, 0);
        f("ConnectionTimeOutTcp", r.ConnectionTimeOutTcp, 0);
        f("StartPingDelay", r.StartPingDelay, 0);
        f("ConfirmTermsAndConditions", r.ConfirmTermsAndConditions, 0);
        f("UseNubisProxy", r.UseNubisProxy, 0);
        f("NubisProxyServer", r.NubisProxyServer, 0);
        f("NubisProxyPort", r.NubisProxyPort, 0);
        f("NubisProxyKey", r.NubisProxyKey, 0);
        f("ConnectionOptions", r.ConnectionOptions, 0);
    };
};

// Builds a rule that depends on n and the given exclusions alone, so a test can call it again with
// the same arguments to get the expected value, as the nested exclusion test does with
// MakeRule(4). The exclusions are optional, and leaving them out gives a rule with an empty list.
boost::shared_ptr<Rule> MakeRule(int n, std::vector<boost::shared_ptr<Rule>> excludes = {}) {
    auto rule = boost::make_shared<Rule>();
    // The type code, the name and the description vary with n, so two rules that changed places do
    // not compare alike. For n = 4 the code is 6 and both texts end in 4.
    rule->TypeOfRule.code = 2 + n;
    rule->OriginTypeOfRule.code = 1;
    rule->TargetTypeOfRule.code = 3;
    rule->NameOfRule = L"\u041f\u0440\u0430\u0432\u0438\u043b\u043e " + std::to_wstring(n);
    // The characters < and & have to be escaped in XML, so a container that wrote them raw would
    // break the document or change the text.
    rule->DescriptionOfRule = L"<&> " + std::to_wstring(n);
    rule->UserOrGroupOfRule = L"S-1-5-32-544";
    rule->ActionOfRule.code = 2;
    // The pointers are appended in the given order. Order is part of the expected result, since
    // the tests look at exclusions by index.
    for (auto& exclude : excludes) rule->RuleExcludes.push_back(exclude);
    rule->UseCertificateSubject = true;
    rule->CertificateSubject = L"CN=Maker";
    rule->UseCertificateThumbprint = true;
    rule->CertificateThumbprint = L"00FF";
    rule->Sha256Hash = L"e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
    rule->Path = L"%ProgramFiles%\\Tools\\*";
    return rule;
}

// A value away from the given one, of the same type.
template <class T>
T Bumped(const T& v) {
    // The bool branch has to stand before the integral one, because bool is an integral type as
    // well: true + 3 cast back to bool is still true, and the value would not have changed.
    if constexpr (std::is_same_v<T, bool>) {
        return !v;
    } else if constexpr (std::is_integral_v<T>) {
        // Adding 3 rather than flipping a bit keeps repeated bumps apart: a number that starts at
        // 0 becomes 3 as the own value and 6 as the policy value.
        return static_cast<T>(v + 3);
    } else if constexpr (std::is_same_v<T, std::wstring>) {
        // The variable reference shows a container or reader that expands paths, and the Cyrillic
        // letter one that narrows the text. The tail is appended, so a second bump still gives a
        // different string.
        return v + L"%TEMP%\\\u0436";
    } else if constexpr (std::is_same_v<T, std::vector<std::wstring>>) {
        T list = v;
        list.push_back(L"C:\\\u041f\u0430\u043f\u043a\u0430");
        // The size is taken after the path was added, which keeps the entries of a twice bumped
        // list different: an empty list first gains S-1-5-1 and, on the second bump, S-1-5-3.
        list.push_back(L"S-1-5-" + std::to_wstring(list.size()));
        return list;
    } else if constexpr (std::is_same_v<T, std::vector<unsigned char>>) {
        T bytes = v;
        // A zero byte would end the data early if it were handled as a terminated string, and 0x80
        // and 0xFF would suffer from a signed or text conversion.
        bytes.insert(bytes.end(), {0, 0x80, 0xFF});
        return bytes;
    } else if constexpr (std::is_same_v<T, ScanAction>) {
        // One step is enough to tell the slots apart: type 0 would give 1 as the own value and 2
        // as the policy value.
        return ScanAction{v.ActionType + 1};
    } else if constexpr (std::is_same_v<T, NubisConnectionOptions>) {
        // Starts from a copy, so the result is a changed version of the given options. The proxy
        // members below are set to fixed values and come out the same on a second bump; the own
        // and the policy value differ through the members that are bumped or flipped.
        T o = v;
        o.ProxyUsage = Bumped(o.ProxyUsage);
        o.DefaultProxy.ProxyServer = L"proxy.example.org";
        o.DefaultProxy.ProxyPort = 3128;
        o.DefaultProxy.ProxyAuth.AuthType = 2;
        o.DefaultProxy.ProxyAuth.AuthUser = L"DOMAIN\\\u0438\u043c\u044f";
        // The zero in the middle is deliberate test data: a reader that stopped at it would return
        // one byte instead of three.
        o.DefaultProxy.ProxyAuth.AuthPassword = {1, 0, 0xFE};
        o.DefaultProxy.ProxyAuthType = 3;
        // Flipped twice over the two bumps in Sample: the own value is the opposite of the default
        // and the policy value is the default again.
        o.UseIESettings = !o.UseIESettings;
        o.BypassLocalAddresses = !o.BypassLocalAddresses;
        o.CacheTimeout = Bumped(o.CacheTimeout);
        o.CacheErrorResolvingTimeout = Bumped(o.CacheErrorResolvingTimeout);
        return o;
    } else if constexpr (requires { v.front()->Verdict; }) {
        // Two verdicts, the first with two certainties.
        using Verdict = typename T::value_type::element_type;
        using Certainty = typename Verdict::ActionsOnCertainty;
        // The entry types are derived from the list type, so this branch serves the advanced
        // actions of both traffic records although their verdict types differ.
        T list = v;
        // The verdicts go in descending order, 4 before 2, so a container or reader that sorted
        // the entries would be noticed.
        for (const LONG verdict : {4, 2}) {
            auto entry = boost::make_shared<Verdict>();
            entry->Verdict = verdict;
            // Verdict 4 gets two certainties and verdict 2 gets one. The different counts show
            // actions attached to the wrong verdict, and the first verdict has an entry for
            // SetVerdictMajor to change.
            for (LONG certainty = 0; certainty < (verdict == 4 ? 2 : 1); ++certainty) {
                auto actions = boost::make_shared<Certainty>();
                actions->DetectCertainty = certainty + 1;
                // The certainty type itself decides: one kind has a single Action, the other a
                // first and a second action. With the single kind, certainties 1 and 2 get action
                // types 5 and 6.
                if constexpr (requires { actions->Action; }) {
                    actions->Action.ActionType = 5 + certainty;
                } else {
                    actions->FirstAction.ActionType = 5 + certainty;
                    // The second action is the constant 7, a value that the first action does not
                    // take here, so the two cannot be swapped unnoticed.
                    actions->SecondAction.ActionType = 7;
                }
                entry->Actions.push_back(actions);
            }
            list.push_back(entry);
        }
        return list;
    } else if constexpr (std::is_same_v<T, SharedList<Rule>>) {
        // Two rules, the first with exclusions two levels deep.
        T list = v;
        // Numbering from the current size keeps the rules of a second bump apart from those of the
        // first. An empty list gains rules 1 and 2, where 1 excludes 10 and 11, and 10 excludes
        // 20; bumped again with size 2, it gains 3 and 4 with 12, 13 and 22 below rule 3.
        const int n = static_cast<int>(list.size());
        list.push_back(MakeRule(n + 1, {MakeRule(n + 10, {MakeRule(n + 20)}), MakeRule(n + 11)}));
        list.push_back(MakeRule(n + 2));
        return list;
    } else {
        // What is left must be a type built from one code, such as the enumeration records. A
        // field of a type that fits no branch stops the compilation here, so a new field type
        // needs its own branch. A code of 0 becomes 2, then 4.
        return T{v.code + 2};
    }
}

// Every field with own value, policy value and flag away from the defaults.
template <class Record>
Record Sample() {
    // Starts from the record's defaults, so the sample follows them if they change, and goes
    // through the list in Fields: a field missing from that list keeps its defaults and is not
    // tested.
    Record r;
    Fields<Record>::kEach(r, [](const char*, auto& field, int) {
        // The order of the next two lines matters. The policy value is bumped from the own value
        // just set, so for a number d they are d + 3 and d + 6. Bumping both from the default
        // would make them equal, and a reader that mixed up the two slots would pass.
        field.value = Bumped(field.value);
        field.policyValue = Bumped(field.value);
        field.locked = true;
    });
    return r;
}

// Calls check(name, field of a, field of b, minor from which it is read) for every field.
template <class Record, class Check>
void EachField(const Record& a, const Record& b, Check check) {
    // The fields have different types, so they cannot be indexed at run time. Instead, for each
    // field of a the whole list of b is walked and the field at the same position is picked. Four
    // fields mean sixteen inner visits and four calls of check.
    int at = 0;
    int checked = 0;
    Fields<Record>::kEach(a, [&](const char* name, const auto& x, int since) {
        int seen = 0;
        Fields<Record>::kEach(b, [&](const char*, const auto& y, int) {
            // A compile-time filter: the inner visitor is instantiated for each pair of field
            // types, and check would not compile for pairs such as a bool against a string. The
            // position still decides, since several fields share a type.
            if constexpr (std::is_same_v<decltype(x), decltype(y)>) {
                if (seen == at) {
                    check(name, x, y, since);
                    ++checked;
                }
            }
            // Stands outside the type filter so that fields of other types are counted too.
            // Counted inside it, seen would fall behind at and the wrong fields would be paired.
            ++seen;
        });
        ++at;
    });
    // Shows that no field was skipped. A field without a partner of the same type at its position
    // would otherwise drop out of the comparison without a sign.
    EXPECT_EQ(at, checked);
}

template <class T>
bool Same(const Lockable<T>& a, const Lockable<T>& b) {
    // Compares the policy value and the flag as well as the own value, so it suits checks that a
    // record stayed as it was, not a comparison of a plain form with its source.
    return a.value == b.value && a.policyValue == b.policyValue && a.locked == b.locked;
}

template <class Record>
bool SameRecord(const Record& a, const Record& b) {
    // Fields is declared for all records but defined just for the specialised ones, so naming
    // kEach fails for the others and the test is false for them. A specialisation must therefore
    // stand before the first use of this check with its record.
    if constexpr (requires { Fields<Record>::kEach; }) {
        bool same = true;
        EachField(a, b, [&](const char*, const auto& x, const auto& y, int) {
            // Once a difference is found the remaining fields are no longer compared, but
            // EachField still visits them, so its own count of checked fields comes out right.
            same = same && Same(x, y);
        });
        return same;
    } else {
        return a == b;
    }
}

// The records without lockable fields, every field away from the defaults.
template <class Record>
requires(!requires { Fields<Record>::kEach; }) Record Sample();

// The constrained Sample is declared without a body, so each record without a Fields list needs
// its own specialisation like this one; without it a test that uses the record does not link.
// WrittenShapes spells out these two paths with & and < escaped, so a change here must be made
// there too.
template <>
CheckAppIntegritySettings Sample<CheckAppIntegritySettings>() {
    return {L"C:\\Program Files\\\u041f\u0440\u0438\u043b\u043e\u0436\u0435\u043d\u0438\u0435",
            L"D:\\zari & <files>"};
}
template <>
Version6::CheckAppIntegritySettings Sample<Version6::CheckAppIntegritySettings>() {
    // The second path has Cyrillic letters as in the current record, but no characters that need
    // escaping; WrittenShapes compares just the two forms of this record with each other and
    // spells out no text.
    return {L"C:\\app", L"C:\\\u0437\u0430\u0440\u0438"};
}
template <>
TestBasesSettings Sample<TestBasesSettings>() {
    // The third path, AvdbTempPath, is the one that the reader takes from minor 2 on. Its variable
    // reference has to come back unexpanded.
    return {L"C:\\avdb", L"C:\\sfdb", L"%TEMP%\\\u0431\u0430\u0437\u044b"};
}
template <>
Version6::TestBasesSettings Sample<Version6::TestBasesSettings>() {
    // The version-6 record has the two database paths and no temporary path, so there is no gated
    // field to test for it.
    return {L"C:\\avdb6", L"C:\\sfdb6"};
}
template <>
RollbackBasesSettings Sample<RollbackBasesSettings>() {
    // There is nothing to fill in. For the rollback the round trip shows that a form without
    // fields is accepted by the reader, and WrittenShapes checks what is in it.
    return {};
}
template <>
Version6::RollbackBasesSettings Sample<Version6::RollbackBasesSettings>() {
    return {};
}

// The plain form keeps the own values and clears policy values and flags; the service form keeps
// all three; records without lockable fields come back whole. Catches a field left out or under
// another key and a policy value kept by the plain reader.
template <class Holder>
void ExpectRoundTrip(const char* label) {
    using Record = typename Holder::RecordType;
    SCOPED_TRACE(label);
    // One source serves all containers and both forms; it is const, so writing cannot change what
    // later rounds compare against.
    const Holder source(Sample<Record>());
    for (const auto& kind : kContainerKinds) {
        for (const SettingsForm form : kForms) {
            SCOPED_TRACE(std::string(kind.label) + ", " + settings_testing::FormLabel(form));
            // The kind writes through the callback into its own container and hands back the side
            // to read from, so this body stays the same for the tree, the VARIANT container and
            // the others in the list.
            const auto c = kind.carry([&](IContainer& w) { Write(source, w, form); });
            // A new default holder in each round, so a value equal to the sample's must have come
            // from this container and not from an earlier round.
            Holder read;
            Read(read, *c, form);
            if constexpr (requires { Fields<Record>::kEach; }) {
                EachField(read.record(), source.record(),
                          [&](const char* name, const auto& got, const auto& put, int) {
                              EXPECT_TRUE(got.value == put.value) << name;
                              if (form == SettingsForm::kService) {
                                  EXPECT_TRUE(got.policyValue == put.policyValue) << name;
                                  EXPECT_EQ(put.locked, got.locked) << name;
                              } else {
                                  // The expected policy value is the type's empty value: false, 0,
                                  // an empty string or an empty list. The sample set it to
                                  // something else for most types, so a plain form that carried it
                                  // over would show.
                                  EXPECT_TRUE(got.policyValue == decltype(got.policyValue){})
                                      << name;
                                  EXPECT_FALSE(got.locked) << name;
                              }
                          });
            } else {
                // Without Lockables there is no policy value or flag to drop, so the same
                // whole-record comparison holds for the plain and the service form.
                EXPECT_TRUE(read.record() == source.record());
            }
            // A clone reads alike and writes the same record.
            const auto clone = read.Clone();
            EXPECT_EQ(Holder::kTaskType, clone->GetTaskType());
        }
    }
}

// The two families have separate holder templates, and a version-6 holder is paired with the
// version-6 record. Application control, the rule generator, the traffic records and the cloud
// service are tested for the current family.
TEST(TaskHolders, BothFormsRoundTripThroughEveryContainer) {
    ExpectRoundTrip<TaskSettingsHolder<SCSettings>>("script checker");
    ExpectRoundTrip<Version6::TaskSettingsHolder<Version6::SCSettings>>("version-6 script checker");
    ExpectRoundTrip<TaskSettingsHolder<CheckAppIntegritySettings>>("integrity check");
    ExpectRoundTrip<Version6::TaskSettingsHolder<Version6::CheckAppIntegritySettings>>(
        "version-6 integrity check");
    ExpectRoundTrip<TaskSettingsHolder<TestBasesSettings>>("database test");
    ExpectRoundTrip<Version6::TaskSettingsHolder<Version6::TestBasesSettings>>(
        "version-6 database test");
    ExpectRoundTrip<TaskSettingsHolder<RollbackBasesSettings>>("rollback");
    ExpectRoundTrip<Version6::TaskSettingsHolder<Version6::RollbackBasesSettings>>(
        "version-6 rollback");
    ExpectRoundTrip<TaskSettingsHolder<ApplicationControlSettings>>("application control");
    ExpectRoundTrip<TaskSettingsHolder<RuleGeneratorSettings>>("rule generator");
    ExpectRoundTrip<TaskSettingsHolder<WebTrafficMonitorSettings>>("web traffic");
    ExpectRoundTrip<TaskSettingsHolder<MailTrafficMonitorSettings>>("mail traffic");
    ExpectRoundTrip<TaskSettingsHolder<NubisServiceSettings>>("cloud reputation");
}

// Writes the sample in the form with the stored minor replaced and reads it into a holder of
// start: the fields of a later minor keep the values start had.
template <class Holder>
void ExpectMinorGate(SettingsForm form, std::uint16_t minor,
                     const typename Holder::RecordType& start,
                     const std::function<void(const typename Holder::RecordType& got)>& check) {
    SCOPED_TRACE(testing::Message() << settings_testing::FormLabel(form) << ", 1." << minor);
    // The sample is written in full whatever the minor, so the gated fields are present in the
    // container. That they are ignored shows that the reader goes by the version and not by
    // whether an element exists.
    const Holder source(Sample<typename Holder::RecordType>());
    const auto c = settings_testing::ThroughTree([&](IContainer& w) {
        Write(source, w, form);
        // Must follow Write, which stores the holder's own version. Writing under the same tag
        // afterwards replaces it, while in the other order the holder's version would win and the
        // gate would not be tested.
        WriteVersion(w, kVersionInfoTag, 1, minor);
    });
    // The holder starts with the caller's record, since a gated field is expected to keep what was
    // there before the read.
    Holder read(start);
    Read(read, *c, form);
    check(read.record());
}

template <class Holder>
void ExpectLockableGate(SettingsForm form, std::uint16_t minor) {
    using Record = typename Holder::RecordType;
    // Default values serve as the earlier content. They differ from the sample's own values in
    // each field, so both outcomes can be told apart.
    const Record start;
    ExpectMinorGate<Holder>(form, minor, start, [&](const Record& got) {
        // The first walk looks at the fields that the minor includes. With SCSettings and minor 1
        // these are SuspiciousScriptAction and UseTrustedZoneSettings. Just the own value is
        // compared, because the plain form does not bring policy values or flags.
        EachField(got, Sample<Record>(),
                  [&](const char* name, const auto& g, const auto& put, int since) {
                      if (since <= minor) {
                          EXPECT_TRUE(g.value == put.value) << name;
                      }
                  });
        EachField(got, start, [&](const char* name, const auto& g, const auto& fresh, int since) {
            if (since > minor) {
                // For a gated field all three parts must be as before. This catches a reader that
                // leaves the own value alone but still resets or fills the policy value or the
                // flag.
                EXPECT_TRUE(Same(g, fresh)) << name;
            }
        });
    });
}

// Catches a gated field read from an older form (or an ungated one skipped) and a gate on the
// wrong minor: the script checker from 1.0 to 1.2, the database test's temporary path from 1.2.
TEST(TaskHolders, FieldsOfALaterMinorKeepTheirValues) {
    for (const SettingsForm form : kForms) {
        // Minors 0, 1 and 2 lie on both sides of the two gates, and 5 is above the highest one
        // known: a newer minor must still be read, with all the known fields.
        for (const std::uint16_t minor : {0, 1, 2, 5}) {
            ExpectLockableGate<TaskSettingsHolder<SCSettings>>(form, minor);
        }
        // The version-6 record has one gate, at minor 1, so 0 and 1 are its two sides and 4 stands
        // for a newer minor.
        for (const std::uint16_t minor : {0, 1, 4}) {
            ExpectLockableGate<Version6::TaskSettingsHolder<Version6::SCSettings>>(form, minor);
        }
        // The traffic and cloud lists have no gated fields, so these three calls check something
        // else: that a stored minor far above the holder's own is accepted and the fields are read
        // in full.
        ExpectLockableGate<TaskSettingsHolder<WebTrafficMonitorSettings>>(form, 9);
        ExpectLockableGate<TaskSettingsHolder<MailTrafficMonitorSettings>>(form, 9);
        ExpectLockableGate<TaskSettingsHolder<NubisServiceSettings>>(form, 7);
        // Each path differs from the sample's, so whether a path was read or kept shows for all
        // three.
        const TestBasesSettings kept{L"old avdb", L"old sfdb", L"kept"};
        for (const std::uint16_t minor : {0, 1, 2, 9}) {
            ExpectMinorGate<TaskSettingsHolder<TestBasesSettings>>(
                form, minor, kept, [&](const TestBasesSettings& got) {
                    const TestBasesSettings put = Sample<TestBasesSettings>();
                    EXPECT_EQ(put.AvdbPath, got.AvdbPath);
                    EXPECT_EQ(put.SfdbPath, got.SfdbPath);
                    // The gate lies at 2: minors 0 and 1 leave "kept" in place, while 2 and 9
                    // bring in the sample's temporary path.
                    EXPECT_EQ(minor >= 2 ? put.AvdbTempPath : kept.AvdbTempPath, got.AvdbTempPath);
                });
        }
    }
}

// Where a reader's version element sits in what the holder wrote.
using SetMajor = void (*)(IContainer& written, SettingsForm form, std::uint16_t major);

// The record's version is stored at the top level in both forms, so the form is not needed; the
// parameter is there to fit SetMajor. Like the other setters it runs after the holder has written
// and replaces what is there.
void SetOwnMajor(IContainer& written, SettingsForm, std::uint16_t major) {
    WriteVersion(written, kVersionInfoTag, major, 0);
}

// The first entry of a list field, in either form.
boost::shared_ptr<IContainer> FirstEntry(IContainer& record, const Tag& tag, SettingsForm form) {
    const auto list = record.GetArray(tag);
    // In the plain form the field is the list itself. In the service form it is an array of own
    // value, policy value and flag, so the own list is one step further in, at item 0. The list
    // must not be empty, which the sample ensures.
    return (form == SettingsForm::kPlain ? list : list->GetArray(0))->GetContainer(0);
}

// The own value's container of a lockable record field, in either form.
template <class Container>
auto OwnValue(Container& record, const Tag& tag, SettingsForm form) {
    // A template because the setters pass a container to be changed and WrittenShapes one that is
    // read. In the service form item 0 is the own value; the policy value at item 1 is not
    // touched.
    return form == SettingsForm::kPlain ? record.GetContainer(tag)
                                        : record.GetArray(tag)->GetContainer(0);
}

// The tree finds the element by the ordinal 6, while the name serves containers that look up by
// name.
const Tag kRuleCollectionTag{6, L"RuleCollection"};

void SetRuleMajor(IContainer& written, SettingsForm form, std::uint16_t major) {
    // Changes the first rule of the own list alone. In the service form the policy list has rules
    // as well, and they keep their valid version, so the refusal has to come from the own list.
    WriteVersion(*FirstEntry(written, kRuleCollectionTag, form), kVersionInfoTag, major, 0);
}

// The major of an exclusion of the first rule: a rule read by the same reader.
void SetExclusionMajor(IContainer& written, SettingsForm form, std::uint16_t major) {
    // RuleExcludes is a bare array in either form, since the fields of a rule are not lockable;
    // the form matters just for reaching the rule. It has to be the first rule, because the
    // sample's second one has no exclusions.
    const auto rule = FirstEntry(written, kRuleCollectionTag, form);
    WriteVersion(*rule->GetArray(Tag{8, L"RuleExcludes"})->GetContainer(0), kVersionInfoTag, major,
                 0);
}

template <std::uint32_t Ordinal>
void SetRuleEnumerationMajor(IContainer& written, SettingsForm form, std::uint16_t major) {
    const auto rule = FirstEntry(written, kRuleCollectionTag, form);
    // The empty name works because the tree looks up by ordinal. In a container that finds
    // elements by name this tag would miss, so these setters belong to forms written through
    // ThroughTree.
    WriteVersion(*rule->GetContainer(Tag{Ordinal, L""}), kVersionInfoTag, major, 0);
}

// Enumeration fields of the records, found by ordinal in the tree.
template <std::uint32_t Ordinal>
void SetFieldEnumerationMajor(IContainer& written, SettingsForm form, std::uint16_t major) {
    // Unlike the enumerations inside a rule, a record's own enumeration field is lockable, so the
    // way to its container goes through OwnValue.
    WriteVersion(*OwnValue(written, Tag{Ordinal, L""}, form), kVersionInfoTag, major, 0);
}

// The base part of a traffic record, a plain container in either form.
void SetBaseMajor(IContainer& written, SettingsForm, std::uint16_t major) {
    // Only the base container as such is unwrapped. The fields in it are lockable one by one, as
    // WrittenShapes shows when it finds two mask lists inside it in the service form.
    WriteVersion(*written.GetContainer(Tag{1, L"Base"}), kVersionInfoTag, major, 0);
}

// The first verdict of a traffic record's advanced actions (Certainty false) or its first
// certainty.
template <std::uint32_t Ordinal, bool Certainty>
void SetVerdictMajor(IContainer& written, SettingsForm form, std::uint16_t major) {
    const auto verdict = FirstEntry(written, Tag{Ordinal, L"AdvancedActions"}, form);
    // The sample's first verdict has two certainties, so item 0 of its "Actions" exists. The
    // verdict and its certainties are plain containers in both forms; just the list around the
    // verdicts is wrapped.
    WriteVersion(Certainty ? *verdict->GetArray(Tag{2, L"Actions"})->GetContainer(0) : *verdict,
                 kVersionInfoTag, major, 0);
}

// The cloud record's connection options (Depth 0), its default proxy (1) or the proxy's
// credentials (2).
template <int Depth>
void SetConnectionMajor(IContainer& written, SettingsForm form, std::uint16_t major) {
    auto record = OwnValue(written, Tag{14, L"ConnectionOptions"}, form);
    // The steps add up: depth 1 takes this one, depth 2 this one and the next. The full way to the
    // credentials is 14, then 2, then 3, and only the first step depends on the form.
    if (Depth >= 1) record = record->GetContainer(Tag{2, L"DefaultProxy"});
    if (Depth >= 2) record = record->GetContainer(Tag{3, L"ProxyAuth"});
    WriteVersion(*record, kVersionInfoTag, major, 0);
}

// One row of the version test. The setter picks the version element to spoil and run fixes the
// holder type, so one holder can be tested at several nested places: application control has rows
// for itself, its mode, a rule, an exclusion and the enumerations in a rule.
struct VersionCase {
    const char* label;
    SettingsForm form;
    // Called between writing and reading, on a container that already has the complete sample.
    SetMajor set_major;
    // Writes the sample's form, lets set change it, reads it into a holder of defaults; reports
    // the error's source and line and whether the record stayed.
    void (*run)(SettingsForm, SetMajor, std::uint16_t major, std::string& file, std::int32_t& line,
                bool& unchanged);
    const char* file;
    std::int32_t newer_line;
    std::int32_t older_line;
};

template <class Holder>
void ReadWithMajor(SettingsForm form, SetMajor set_major, std::uint16_t major, std::string& file,
                   std::int32_t& line, bool& unchanged) {
    using Record = typename Holder::RecordType;
    // The full sample is needed because its lists have entries: with default records there would
    // be no rule, exclusion or verdict whose version could be changed.
    const Holder source(Sample<Record>());
    const auto c = settings_testing::ThroughTree([&](IContainer& w) {
        Write(source, w, form);
        // After Write, so that the elements exist and the new major replaces the one just written.
        set_major(w, form, major);
    });
    Holder holder;
    try {
        Read(holder, *c, form);
        ADD_FAILURE() << "read major " << major;
    } catch (const IncompatibleVersionError& e) {
        // The error's context tells which reader refused. For a nested element it must be that
        // element's reader and not the one of the enclosing record. An exception of another type
        // is not caught here and fails the test.
        file = e.context()->file();
        line = e.context()->line();
    }
    // The holder began with defaults, so the comparison is with a new default record. It matters
    // most for nested elements: when the connection options at ordinal 14 are refused, the fields
    // before them are in the form and valid, yet none of them may have reached the record.
    unchanged = SameRecord(holder.record(), Record());
}

// The source names which the errors of the current and the version-6 readers must carry. They are
// part of the expected result, not paths that the test opens.
constexpr const char* kCurrent = "settings\\task_settings_ser";
constexpr const char* kPrevious = "settings\\task_settings_v6_ser";

// Every reader of these holders, in both forms where the form is its own: one above and 0 are
// refused with their source and line, and the record stays. Catches a reader that accepts another
// major, names another source, gives both cases one line, or the line of another place (the
// enumerations inside a rule, an exclusion read by another reader).
TEST(TaskHolders, ReadersRejectOtherMajorsWithTheirLines) {
    using SC = TaskSettingsHolder<SCSettings>;
    using SC6 = Version6::TaskSettingsHolder<Version6::SCSettings>;
    using Integrity = TaskSettingsHolder<CheckAppIntegritySettings>;
    using Integrity6 = Version6::TaskSettingsHolder<Version6::CheckAppIntegritySettings>;
    using Rollback = TaskSettingsHolder<RollbackBasesSettings>;
    using Rollback6 = Version6::TaskSettingsHolder<Version6::RollbackBasesSettings>;
    using TestBases = TaskSettingsHolder<TestBasesSettings>;
    using TestBases6 = Version6::TaskSettingsHolder<Version6::TestBasesSettings>;
    using Control = TaskSettingsHolder<ApplicationControlSettings>;
    using Generator = TaskSettingsHolder<RuleGeneratorSettings>;
    using Web = TaskSettingsHolder<WebTrafficMonitorSettings>;
    using Mail = TaskSettingsHolder<MailTrafficMonitorSettings>;
    using Nubis = TaskSettingsHolder<NubisServiceSettings>;
    // The connection options, the default proxy and the credentials have their readers in a source
    // shared between settings, so their errors name it and not the task settings.
    constexpr const char* kShared = "settings\\shared_settings_structs_ser";
    constexpr SettingsForm kPlain = SettingsForm::kPlain;
    constexpr SettingsForm kService = SettingsForm::kService;
    // Each pair of lines lies six apart, the newer case first. Equal pairs mean one reader: a rule
    // and an exclusion share 5298 and 5304, the primary and secondary condition 5504 and 5510, and
    // the base part of web and mail 1980 and 1986. A reader used in two places needs the same pair
    // in both rows.
    const VersionCase cases[] = {
        {"script checker, plain", kPlain, SetOwnMajor, ReadWithMajor<SC>, kCurrent, 1877, 1883},
        {"version-6 script checker, plain", kPlain, SetOwnMajor, ReadWithMajor<SC6>, kPrevious,
         1656, 1662},
        {"version-6 script checker, service", kService, SetOwnMajor, ReadWithMajor<SC6>, kPrevious,
         1656, 1662},
        {"integrity check, plain", kPlain, SetOwnMajor, ReadWithMajor<Integrity>, kCurrent, 3228,
         3234},
        {"integrity check, service", kService, SetOwnMajor, ReadWithMajor<Integrity>, kCurrent,
         3228, 3234},
        {"version-6 integrity check, plain", kPlain, SetOwnMajor, ReadWithMajor<Integrity6>,
         kPrevious, 2291, 2297},
        {"version-6 integrity check, service", kService, SetOwnMajor, ReadWithMajor<Integrity6>,
         kPrevious, 2291, 2297},
        {"rollback, plain", kPlain, SetOwnMajor, ReadWithMajor<Rollback>, kCurrent, 3171, 3177},
        {"rollback, service", kService, SetOwnMajor, ReadWithMajor<Rollback>, kCurrent, 3171, 3177},
        {"version-6 rollback, plain", kPlain, SetOwnMajor, ReadWithMajor<Rollback6>, kPrevious,
         2234, 2240},
        {"version-6 rollback, service", kService, SetOwnMajor, ReadWithMajor<Rollback6>, kPrevious,
         2234, 2240},
        {"database test, plain", kPlain, SetOwnMajor, ReadWithMajor<TestBases>, kCurrent, 3092,
         3098},
        {"database test, service", kService, SetOwnMajor, ReadWithMajor<TestBases>, kCurrent, 3092,
         3098},
        {"version-6 database test, plain", kPlain, SetOwnMajor, ReadWithMajor<TestBases6>,
         kPrevious, 2177, 2183},
        {"version-6 database test, service", kService, SetOwnMajor, ReadWithMajor<TestBases6>,
         kPrevious, 2177, 2183},
        {"application control, plain", kPlain, SetOwnMajor, ReadWithMajor<Control>, kCurrent, 5427,
         5433},
        {"enforcement mode, plain", kPlain, SetFieldEnumerationMajor<2>, ReadWithMajor<Control>,
         kCurrent, 5189, 5195},
        {"rule, plain", kPlain, SetRuleMajor, ReadWithMajor<Control>, kCurrent, 5298, 5304},
        {"rule, service", kService, SetRuleMajor, ReadWithMajor<Control>, kCurrent, 5298, 5304},
        {"exclusion, plain", kPlain, SetExclusionMajor, ReadWithMajor<Control>, kCurrent, 5298,
         5304},
        {"rule type, plain", kPlain, SetRuleEnumerationMajor<1>, ReadWithMajor<Control>, kCurrent,
         4961, 4967},
        {"rule origin, service", kService, SetRuleEnumerationMajor<2>, ReadWithMajor<Control>,
         kCurrent, 5018, 5024},
        {"rule target, plain", kPlain, SetRuleEnumerationMajor<3>, ReadWithMajor<Control>, kCurrent,
         5075, 5081},
        {"rule action, service", kService, SetRuleEnumerationMajor<7>, ReadWithMajor<Control>,
         kCurrent, 5132, 5138},
        {"rule generator, plain", kPlain, SetOwnMajor, ReadWithMajor<Generator>, kCurrent, 5601,
         5607},
        {"primary condition, plain", kPlain, SetFieldEnumerationMajor<5>, ReadWithMajor<Generator>,
         kCurrent, 5504, 5510},
        {"secondary condition, plain", kPlain, SetFieldEnumerationMajor<6>,
         ReadWithMajor<Generator>, kCurrent, 5504, 5510},
        {"web traffic, plain", kPlain, SetOwnMajor, ReadWithMajor<Web>, kCurrent, 2304, 2310},
        {"web traffic, service", kService, SetOwnMajor, ReadWithMajor<Web>, kCurrent, 2304, 2310},
        {"web base part, plain", kPlain, SetBaseMajor, ReadWithMajor<Web>, kCurrent, 1980, 1986},
        {"web base part, service", kService, SetBaseMajor, ReadWithMajor<Web>, kCurrent, 1980,
         1986},
        {"web action, plain", kPlain, SetFieldEnumerationMajor<7>, ReadWithMajor<Web>, kCurrent,
         2065, 2071},
        {"web action, service", kService, SetFieldEnumerationMajor<8>, ReadWithMajor<Web>, kCurrent,
         2065, 2071},
        {"web verdict, plain", kPlain, SetVerdictMajor<10, false>, ReadWithMajor<Web>, kCurrent,
         2191, 2197},
        {"web verdict, service", kService, SetVerdictMajor<10, false>, ReadWithMajor<Web>, kCurrent,
         2191, 2197},
        {"web certainty, service", kService, SetVerdictMajor<10, true>, ReadWithMajor<Web>,
         kCurrent, 2126, 2132},
        {"mail traffic, plain", kPlain, SetOwnMajor, ReadWithMajor<Mail>, kCurrent, 2660, 2666},
        {"mail traffic, service", kService, SetOwnMajor, ReadWithMajor<Mail>, kCurrent, 2660, 2666},
        {"mail base part, plain", kPlain, SetBaseMajor, ReadWithMajor<Mail>, kCurrent, 1980, 1986},
        {"mail action, service", kService, SetFieldEnumerationMajor<10>, ReadWithMajor<Mail>,
         kCurrent, 2413, 2419},
        {"mail verdict, plain", kPlain, SetVerdictMajor<12, false>, ReadWithMajor<Mail>, kCurrent,
         2547, 2553},
        {"mail verdict, service", kService, SetVerdictMajor<12, false>, ReadWithMajor<Mail>,
         kCurrent, 2547, 2553},
        {"mail certainty, plain", kPlain, SetVerdictMajor<12, true>, ReadWithMajor<Mail>, kCurrent,
         2478, 2484},
        {"cloud reputation, plain", kPlain, SetOwnMajor, ReadWithMajor<Nubis>, kCurrent, 4242,
         4248},
        {"cloud action, plain", kPlain, SetFieldEnumerationMajor<2>, ReadWithMajor<Nubis>, kCurrent,
         4137, 4143},
        {"cloud action, service", kService, SetFieldEnumerationMajor<2>, ReadWithMajor<Nubis>,
         kCurrent, 4137, 4143},
        {"connection options, plain", kPlain, SetConnectionMajor<0>, ReadWithMajor<Nubis>, kShared,
         513, 519},
        {"connection options, service", kService, SetConnectionMajor<0>, ReadWithMajor<Nubis>,
         kShared, 513, 519},
        {"default proxy, plain", kPlain, SetConnectionMajor<1>, ReadWithMajor<Nubis>, kShared, 424,
         430},
        {"proxy credentials, service", kService, SetConnectionMajor<2>, ReadWithMajor<Nubis>,
         kShared, 347, 353},
    };
    for (const VersionCase& c : cases) {
        // Major 1 is the one that the readers accept, so it is left out. Two majors above it show
        // that the check is not tied to the next number alone.
        for (const std::uint16_t major : {0, 2, 9}) {
            SCOPED_TRACE(testing::Message() << c.label << ", major " << major);
            std::string file;
            std::int32_t line = 0;
            bool unchanged = false;
            c.run(c.form, c.set_major, major, file, line, unchanged);
            // One side is a std::string, so this compares the text and not the pointers.
            EXPECT_EQ(c.file, file);
            EXPECT_EQ(major > 1 ? c.newer_line : c.older_line, line);
            EXPECT_TRUE(unchanged);
        }
    }
}

// The text of the document fill writes into an empty "Settings" element.
std::wstring XmlTextOf(const settings_testing::Fill& fill) {
    platform::com_ptr<IXMLDOMDocument> doc;
    // EXPECT is used and not ASSERT because ASSERT returns without a value, which a function with
    // a result does not allow.
    EXPECT_EQ(platform::CreateDomDocument(doc.put()), S_OK);
    platform::com_ptr<IXMLDOMElement> root;
    const platform::unique_bstr name(SysAllocString(L"Settings"));
    EXPECT_EQ(doc->createElement(name.get(), root.put()), S_OK);
    EXPECT_EQ(doc->appendChild(root.get(), nullptr), S_OK);
    // The container works directly on the element, so what fill writes appears as children of
    // "Settings".
    fill(*Xml::CreateContainer(root));
    BSTR xml = nullptr;
    // Taken from the root element and not from the document, so the text begins with <Settings>
    // and the tests can compare it whole.
    EXPECT_EQ(root->get_xml(&xml), S_OK);
    // Takes over the string that get_xml allocated, so it is freed on return, after the copy below
    // was made.
    const platform::unique_bstr text(xml);
    // The length comes from the BSTR itself, so the copy does not depend on where the first null
    // character stands.
    return std::wstring(xml, SysStringLen(xml));
}

// The XML container over the root of a document loaded from text.
boost::shared_ptr<const IContainer> XmlOf(const std::wstring& text) {
    platform::com_ptr<IXMLDOMDocument> doc;
    EXPECT_EQ(platform::CreateDomDocument(doc.put()), S_OK);
    const platform::unique_bstr bstr(
        SysAllocStringLen(text.data(), static_cast<UINT>(text.size())));
    VARIANT_BOOL loaded = VARIANT_FALSE;
    // loadXML reports text that is not well formed with a result other than S_OK and
    // VARIANT_FALSE, so a mistake in a test's XML shows here and not as a puzzling read error
    // later.
    EXPECT_EQ(doc->loadXML(bstr.get(), &loaded), S_OK);
    EXPECT_EQ(loaded, VARIANT_TRUE);
    platform::com_ptr<IXMLDOMElement> root;
    EXPECT_EQ(doc->get_documentElement(root.put()), S_OK);
    return Xml::CreateConstContainer(root);
}

// Version 1.0 as the XML container writes it: an array of two items, the major first. It stands at
// the top of a form and again inside each enumeration record, so tests insert it in both places.
constexpr const wchar_t* kVersion10Xml =
    L"<__VersionInfo><element>1</element><element>0</element></__VersionInfo>";

// The written shapes: the version-6 script checker has no ordinals 3 and 4; the integrity check
// writes the same through both slots, field 2 as "ZariFilesPath"; the rollback holds its version
// alone. Catches a version-6 form with the current fields, slots that differ, a key of the wrong
// name and a rollback form with anything more.
TEST(TaskHolders, WrittenShapes) {
    for (const SettingsForm form : kForms) {
        SCOPED_TRACE(settings_testing::FormLabel(form));
        const Version6::TaskSettingsHolder<Version6::SCSettings> sc(Sample<Version6::SCSettings>());
        const auto c = settings_testing::ThroughTree([&](IContainer& w) { Write(sc, w, form); });
        // The empty names leave the ordinal to decide, which is how the tree finds elements. A
        // field written under a changed name would pass here, which is why the XML text is
        // searched as well.
        EXPECT_TRUE(c->HasElement(Tag{1, L""}));
        EXPECT_TRUE(c->HasElement(Tag{2, L""}));
        EXPECT_FALSE(c->HasElement(Tag{3, L""}));
        EXPECT_FALSE(c->HasElement(Tag{4, L""}));
        VersionInfo version;
        ReadVersion(*c, kVersionInfoTag, version.major, version.minor);
        EXPECT_EQ(1, version.major);
        // Version 1.1, because the second field came with minor 1. The current record's heuristic
        // fields came with minor 2, so a version-6 holder that wrote 1.2 would promise fields it
        // does not have.
        EXPECT_EQ(1, version.minor);
        // Complements the ordinal checks: whatever ordinal such a field had, its name would show
        // up in the XML text.
        EXPECT_EQ(std::wstring::npos,
                  XmlTextOf([&](IContainer& w) { Write(sc, w, form); }).find(L"Heuristic"));
    }

    const TaskSettingsHolder<CheckAppIntegritySettings> integrity(
        Sample<CheckAppIntegritySettings>());
    const std::wstring service = XmlTextOf([&](IContainer& w) { integrity.WriteSettings(w); });
    // Nothing in this record is lockable, so the service form has no policy value or flag to add
    // and must equal the plain one to the character.
    EXPECT_EQ(service, XmlTextOf([&](IContainer& w) { integrity.WritePlainSettings(w); }));
    // The sample's "zari & <files>" has to appear escaped, and the Cyrillic letters as they are.
    // The full text also fixes the order of the elements and that nothing else is written.
    EXPECT_EQ(std::wstring(L"<Settings>") + kVersion10Xml +
                  L"<AppFilesPath>C:\\Program Files\\\u041f\u0440\u0438\u043b\u043e\u0436\u0435"
                  L"\u043d\u0438\u0435</AppFilesPath><ZariFilesPath>D:\\zari &amp; &lt;files&gt;"
                  L"</ZariFilesPath></Settings>",
              service);
    const Version6::TaskSettingsHolder<Version6::CheckAppIntegritySettings> integrity6(
        Sample<Version6::CheckAppIntegritySettings>());
    // For the version-6 record just the equality of the two forms is checked, not the text itself.
    EXPECT_EQ(XmlTextOf([&](IContainer& w) { integrity6.WriteSettings(w); }),
              XmlTextOf([&](IContainer& w) { integrity6.WritePlainSettings(w); }));

    // With the version as its one child, this text must come from both families in both forms.
    const std::wstring rollback = std::wstring(L"<Settings>") + kVersion10Xml + L"</Settings>";
    const TaskSettingsHolder<RollbackBasesSettings> current;
    const Version6::TaskSettingsHolder<Version6::RollbackBasesSettings> previous;
    for (const SettingsForm form : kForms) {
        EXPECT_EQ(rollback, XmlTextOf([&](IContainer& w) { Write(current, w, form); }));
        EXPECT_EQ(rollback, XmlTextOf([&](IContainer& w) { Write(previous, w, form); }));
    }
}

// A settings file whose integrity check names field 2 "DravikFilesPath" is read from it; a file
// with both names takes "ZariFilesPath". A rollback form of major 1 is read whatever else it
// holds. Catches a reader that needs the new name, prefers the old one, or looks past the version.
TEST(TaskHolders, IntegrityCheckOlderNameAndRollbackExtras) {
    // The fields text goes in after "AppFilesPath". In the third row the older name stands first,
    // so a reader that took whichever element comes first would give "old" and fail.
    const struct {
        const char* label;
        const wchar_t* fields;
        const wchar_t* expected;
    } cases[] = {
        {"new name", L"<ZariFilesPath>new</ZariFilesPath>", L"new"},
        {"old name", L"<DravikFilesPath>old</DravikFilesPath>", L"old"},
        {"both names", L"<DravikFilesPath>old</DravikFilesPath><ZariFilesPath>new</ZariFilesPath>",
         L"new"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        for (const SettingsForm form : kForms) {
            const auto xml = XmlOf(std::wstring(L"<Settings>") + kVersion10Xml +
                                   L"<AppFilesPath>app</AppFilesPath>" + c.fields + L"</Settings>");
            TaskSettingsHolder<CheckAppIntegritySettings> holder;
            Read(holder, *xml, form);
            EXPECT_EQ(L"app", holder.record().AppFilesPath);
            // The record's member is called DravikFilesPath whichever of the two names the file
            // used; the stored name does not reach the record.
            EXPECT_EQ(c.expected, holder.record().DravikFilesPath);
        }
    }
    const auto neither = XmlOf(std::wstring(L"<Settings>") + kVersion10Xml +
                               L"<AppFilesPath>app</AppFilesPath></Settings>");
    // The file has a valid "AppFilesPath", so a reader that filled the record as it went would
    // leave "app" behind before it failed on the second path. Starting from the sample makes that
    // visible.
    TaskSettingsHolder<CheckAppIntegritySettings> kept(Sample<CheckAppIntegritySettings>());
    EXPECT_THROW(kept.ReadPlainSettings(*neither), ContainerElementAccessError);
    EXPECT_TRUE(kept.record() == Sample<CheckAppIntegritySettings>());

    // Version 1.7 with two elements that the rollback does not know. The major is right, so
    // neither the newer minor nor the extra elements may cause an error.
    const auto extras = XmlOf(
        L"<Settings><__VersionInfo><element>1</element><element>7</element></__VersionInfo>"
        L"<Anything>x</Anything><AvdbPath>y</AvdbPath></Settings>");
    for (const SettingsForm form : kForms) {
        TaskSettingsHolder<RollbackBasesSettings> current;
        EXPECT_NO_THROW(Read(current, *extras, form));
        Version6::TaskSettingsHolder<Version6::RollbackBasesSettings> previous;
        EXPECT_NO_THROW(Read(previous, *extras, form));
    }
}

// The holder's policy check. Catches a policy applied to a task without one, a line of the
// other family, and a foreign policy that changes the record.
TEST(TaskHolders, ApplyPolicyChecksKindAndFamily) {
    const PolicyHolder<SCPolicy> sc_policy;
    const Version6::PolicyHolder<Version6::SCPolicy> sc6_policy;
    const PolicyHolder<NubisServicePolicy> nubis_policy;
    const PolicyHolder<MailTrafficMonitorPolicy> mail_policy;
    const PolicyHolder<WebTrafficMonitorPolicy> web_policy;
    // Policies of both families and of three kinds. A task without a policy must refuse them all
    // in the same way, so the test crosses this list with the six holders below.
    const PolicyHolderBase* const any[] = {&sc_policy, &sc6_policy, &nubis_policy, &mail_policy};

    const auto expect_line = [](auto& holder, const PolicyHolderBase& policy, int line) {
        // A copy made before the call. A reference to the holder's record would follow a change
        // and compare equal to itself.
        const auto before = holder.record();
        try {
            holder.ApplyPolicy(policy);
            ADD_FAILURE() << "applied";
        } catch (const Orvex::ProductError& e) {
            EXPECT_EQ(503, e.context()->code());
            // The line tells the reasons apart: 53 for a task that takes no policy, 38 when a
            // current holder gets a wrong policy and 74 when a version-6 holder does. The code is
            // 503 in each case.
            EXPECT_EQ(line, e.context()->line());
            EXPECT_STREQ("settings\\PolicyApplier", e.context()->file());
        }
        EXPECT_TRUE(SameRecord(holder.record(), before));
    };
    for (const PolicyHolderBase* policy : any) {
        TaskSettingsHolder<CheckAppIntegritySettings> integrity(
            Sample<CheckAppIntegritySettings>());
        expect_line(integrity, *policy, 53);
        Version6::TaskSettingsHolder<Version6::CheckAppIntegritySettings> integrity6;
        expect_line(integrity6, *policy, 53);
        TaskSettingsHolder<RollbackBasesSettings> rollback;
        expect_line(rollback, *policy, 53);
        Version6::TaskSettingsHolder<Version6::RollbackBasesSettings> rollback6;
        expect_line(rollback6, *policy, 53);
        TaskSettingsHolder<TestBasesSettings> test(Sample<TestBasesSettings>());
        expect_line(test, *policy, 53);
        Version6::TaskSettingsHolder<Version6::TestBasesSettings> test6;
        expect_line(test6, *policy, 53);
    }
    TaskSettingsHolder<SCSettings> sc(Sample<SCSettings>());
    // The same kind of task but the other family. The next check turns it round, and the line
    // follows the holder's family and not the policy's: 38 here, 74 there.
    expect_line(sc, sc6_policy, 38);
    Version6::TaskSettingsHolder<Version6::SCSettings> sc6(Sample<Version6::SCSettings>());
    expect_line(sc6, sc_policy, 74);
    TaskSettingsHolder<WebTrafficMonitorSettings> web;
    // The family fits but the kind does not, and the line is the same 38 as for the wrong family:
    // the current holder makes no difference between the two.
    expect_line(web, mail_policy, 38);
    TaskSettingsHolder<ApplicationControlSettings> control(Sample<ApplicationControlSettings>());
    expect_line(control, PolicyHolder<RuleGeneratorPolicy>(), 38);
    TaskSettingsHolder<RuleGeneratorSettings> generator(Sample<RuleGeneratorSettings>());
    expect_line(generator, PolicyHolder<ApplicationControlPolicy>(), 38);
    TaskSettingsHolder<MailTrafficMonitorSettings> mail(Sample<MailTrafficMonitorSettings>());
    expect_line(mail, web_policy, 38);
    TaskSettingsHolder<NubisServiceSettings> nubis(Sample<NubisServiceSettings>());
    expect_line(nubis, sc_policy, 38);

    // The right kind applies.
    EXPECT_NO_THROW(sc.ApplyPolicy(sc_policy));
    // These holders have refused a foreign policy just before, so this also shows that a refusal
    // leaves a holder able to take its own kind.
    EXPECT_NO_THROW(sc6.ApplyPolicy(sc6_policy));
    EXPECT_NO_THROW(web.ApplyPolicy(web_policy));
    EXPECT_NO_THROW(nubis.ApplyPolicy(nubis_policy));
}

// The traffic and cloud shapes: an empty mask list is a zero-item array (in the service form both
// lists are), an empty advanced-action list likewise; the cloud record has no tag 1, an empty
// proxy password is a zero-length byte string; a default proxy of version 0.1 names its own line.
// Catches a missing empty array, a cloud field under tag 1, and an error of the enclosing record.
TEST(TrafficAndCloudHolders, WrittenShapes) {
    for (const SettingsForm form : kForms) {
        SCOPED_TRACE(settings_testing::FormLabel(form));
        // The default record, since its mask and advanced-action lists are empty. The sample would
        // fill both.
        const TaskSettingsHolder<WebTrafficMonitorSettings> web;
        const auto c = settings_testing::ThroughTree([&](IContainer& w) { Write(web, w, form); });
        const auto base = c->GetContainer(Tag{1, L"Base"});
        const Tag masks{3, L"ScanExtensionMasks"};
        const Tag actions{10, L"AdvancedActions"};
        if (form == SettingsForm::kPlain) {
            // Asks for the array and its size, not just for the lack of entries, so an empty list
            // has to be written as an element of its own.
            EXPECT_EQ(0u, base->GetArray(masks)->Size());
            EXPECT_EQ(0u, c->GetArray(actions)->Size());
        } else {
            // Items 0 and 1 are the own and the policy list; item 2, the flag, is no list and is
            // left out.
            for (const std::size_t item : {0u, 1u}) {
                EXPECT_EQ(0u, base->GetArray(masks)->GetArray(item)->Size());
                EXPECT_EQ(0u, c->GetArray(actions)->GetArray(item)->Size());
            }
        }
        // Begins with the sample, whose lists have entries, so finding them empty afterwards shows
        // that the reader replaced them and did not just add nothing.
        TaskSettingsHolder<WebTrafficMonitorSettings> read(Sample<WebTrafficMonitorSettings>());
        Read(read, *c, form);
        EXPECT_TRUE(read.record().ScanExtensionMasks.value.empty());
        EXPECT_TRUE(read.record().AdvancedActions.value.empty());

        NubisServiceSettings cloud = Sample<NubisServiceSettings>();
        // Clears the password of the own value. The policy value keeps the sample's three bytes,
        // and OwnValue below looks at the own one in both forms.
        cloud.ConnectionOptions.value.DefaultProxy.ProxyAuth.AuthPassword.clear();
        const TaskSettingsHolder<NubisServiceSettings> nubis(cloud);
        const auto n = settings_testing::ThroughTree([&](IContainer& w) { Write(nubis, w, form); });
        EXPECT_FALSE(n->HasElement(Tag{1, L""}));
        // Thirteen ordinals, one for each entry of the record's Fields list. Together with the
        // check above they show that the numbering starts at 2.
        for (std::uint32_t ordinal = 2; ordinal <= 14; ++ordinal) {
            EXPECT_TRUE(n->HasElement(Tag{ordinal, L""})) << ordinal;
        }
        // Holds a byte beforehand, so an empty result shows that Get wrote to it.
        std::vector<unsigned char> password{1};
        OwnValue(*n, Tag{14, L"ConnectionOptions"}, form)
            ->GetContainer(Tag{2, L"DefaultProxy"})
            ->GetContainer(Tag{3, L"ProxyAuth"})
            ->Get(Tag{3, L"AuthPassword"}, password);
        EXPECT_TRUE(password.empty());
    }
    const TaskSettingsHolder<NubisServiceSettings> nubis(Sample<NubisServiceSettings>());
    const auto c = settings_testing::ThroughTree([&](IContainer& w) {
        nubis.WritePlainSettings(w);
        // Replaces the version of the nested proxy with 0.1. The plain form is used, so the
        // connection options can be reached directly without going through the own-value item.
        WriteVersion(
            *w.GetContainer(Tag{14, L"ConnectionOptions"})->GetContainer(Tag{2, L"DefaultProxy"}),
            kVersionInfoTag, 0, 1);
    });
    TaskSettingsHolder<NubisServiceSettings> read;
    try {
        read.ReadPlainSettings(*c);
        ADD_FAILURE() << "read";
    } catch (const IncompatibleVersionError& e) {
        EXPECT_EQ(430, e.context()->line());
    }
}

// The plain forms of application control: "EnforsmentMode" holds an "EnforcementModeType"
// record, an empty collection is a zero-item array, rules keep two levels of exclusions through
// a settings file. Catches the record's field name used as the key, a missing empty array and
// exclusions lost below the first level.
TEST(ApplicationControlHolder, PlainShapesAndNestedExclusions) {
    ApplicationControlSettings empty;
    // A known code to look for in the XML text; the collection is left empty on purpose for the
    // checks further down.
    empty.EnforsmentMode.value.code = 2;
    const TaskSettingsHolder<ApplicationControlSettings> holder(empty);
    const std::wstring text = XmlTextOf([&](IContainer& w) { holder.WritePlainSettings(w); });
    // The field is a record with its own version and its code inside. The outer and the inner
    // element are spelled differently, and the text must have exactly these two names.
    EXPECT_NE(std::wstring::npos,
              text.find(std::wstring(L"<EnforsmentMode>") + kVersion10Xml +
                        L"<EnforcementModeType>2</EnforcementModeType></EnforsmentMode>"))
        << text;
    // An empty list is still written, as an element without children, which MSXML prints in its
    // short form.
    EXPECT_NE(std::wstring::npos, text.find(L"<RuleCollection/>")) << text;
    const auto tree =
        settings_testing::ThroughTree([&](IContainer& w) { holder.WritePlainSettings(w); });
    EXPECT_EQ(0u, tree->GetArray(kRuleCollectionTag)->Size());
    // The sample has rules in its collection, so an empty list after the read means that the
    // stored empty array replaced them.
    TaskSettingsHolder<ApplicationControlSettings> read(Sample<ApplicationControlSettings>());
    read.ReadPlainSettings(*tree);
    EXPECT_TRUE(read.record().RuleCollection.value.empty());
    EXPECT_EQ(2, read.record().EnforsmentMode.value.code);

    ApplicationControlSettings nested;
    // Rule 1 excludes rule 2, which excludes rules 3 and 4. Two entries on the lowest level show
    // both that the level survives and that its order is kept.
    nested.RuleCollection.value = {MakeRule(1, {MakeRule(2, {MakeRule(3), MakeRule(4)})})};
    for (const auto& kind : kContainerKinds) {
        for (const SettingsForm form : kForms) {
            SCOPED_TRACE(std::string(kind.label) + ", " + settings_testing::FormLabel(form));
            const TaskSettingsHolder<ApplicationControlSettings> source(nested);
            const auto c = kind.carry([&](IContainer& w) { Write(source, w, form); });
            TaskSettingsHolder<ApplicationControlSettings> got;
            Read(got, *c, form);
            const auto& rules = got.record().RuleCollection.value;
            // ASSERT on the three sizes, because the lines after them index into the lists and
            // would go out of bounds if a level were lost.
            ASSERT_EQ(1u, rules.size());
            ASSERT_EQ(1u, rules[0]->RuleExcludes.size());
            ASSERT_EQ(2u, rules[0]->RuleExcludes[0]->RuleExcludes.size());
            // The pointers are followed so that the contents are compared with a rule built anew.
            // Index 1 must be rule 4 and not rule 3.
            EXPECT_TRUE(*rules[0]->RuleExcludes[0]->RuleExcludes[1] == *MakeRule(4));
            EXPECT_TRUE(got.record().RuleCollection.value == nested.RuleCollection.value);
        }
    }
}

// A rule with depth - 1 levels of exclusions below it.
boost::shared_ptr<Rule> Chain(int depth) {
    // Builds from the inside out: the deepest rule comes first and each step wraps it in an outer
    // one. Chain(3) makes rule 3, puts it into rule 2 and that into rule 1, which is returned.
    // Chain(1) skips the loop and gives a rule without exclusions.
    auto rule = MakeRule(depth);
    for (int level = depth - 1; level >= 1; --level) rule = MakeRule(level, {rule});
    return rule;
}

// A collection nested to kMaxDepth reads in every form and container; one level more fails with
// the invalid-data error and leaves the collection as it was. Catches an unbounded reader and a
// failed read that replaced the list.
TEST(ApplicationControlHolder, NestingPastTheBoundFails) {
    for (const auto& kind : kContainerKinds) {
        for (const SettingsForm form : kForms) {
            SCOPED_TRACE(std::string(kind.label) + ", " + settings_testing::FormLabel(form));
            ApplicationControlSettings deepest;
            // Counts the outer rule as a level, so this is the greatest depth that must still be
            // read.
            deepest.RuleCollection.value = {Chain(kMaxDepth)};
            const auto ok = kind.carry([&](IContainer& w) {
                Write(TaskSettingsHolder<ApplicationControlSettings>(deepest), w, form);
            });
            TaskSettingsHolder<ApplicationControlSettings> read;
            Read(read, *ok, form);
            EXPECT_TRUE(read.record().RuleCollection.value == deepest.RuleCollection.value);

            ApplicationControlSettings deeper;
            deeper.RuleCollection.value = {Chain(kMaxDepth + 1)};
            // Writing the deeper chain is expected to work; the bound is a matter of reading, and
            // the error must come from Read below.
            const auto bad = kind.carry([&](IContainer& w) {
                Write(TaskSettingsHolder<ApplicationControlSettings>(deeper), w, form);
            });
            const ApplicationControlSettings before = Sample<ApplicationControlSettings>();
            TaskSettingsHolder<ApplicationControlSettings> kept(before);
            try {
                Read(kept, *bad, form);
                ADD_FAILURE() << "read past the bound";
            } catch (const ContainerElementAccessError& e) {
                // The kind of access error matters: a reader that failed for another reason, such
                // as a missing element, would throw the same type.
                EXPECT_EQ(kElementInvalidData, e.access_kind());
            }
            EXPECT_TRUE(SameRecord(kept.record(), before));
            // The depth count is back: the deepest allowed still reads.
            Read(read, *ok, form);
        }
    }
}

// A settings file gets both rule generator flags under the one name the service knows, field 8
// first and field 9 right after it; only the VARIANT container, which keeps one element per
// name, holds field 9 under a name of its own. Catches "AddResultToZedIzadoruRules2" in a file.
TEST(RuleGeneratorHolder, FileHoldsBothFlagsUnderTheSharedName) {
    RuleGeneratorSettings flags = Sample<RuleGeneratorSettings>();
    // The flags get opposite values, so the order of the two equally named elements can be seen in
    // the text.
    flags.AddResultToZedIzadoruRules.value = false;
    flags.AddResultToZedIzadoruRules2.value = true;
    const TaskSettingsHolder<RuleGeneratorSettings> source(flags);
    const std::wstring file = XmlTextOf([&](IContainer& w) { source.WritePlainSettings(w); });
    // "no" is field 8 and "yes" field 9, with the next field straight after them, so the text
    // fixes the order, the neighbourhood and the number of the elements at once.
    EXPECT_NE(file.find(L"<AddResultToZedIzadoruRules>no</AddResultToZedIzadoruRules>"
                        L"<AddResultToZedIzadoruRules>yes</AddResultToZedIzadoruRules>"
                        L"<ExportGeneratedRulesToFile>"),
              std::wstring::npos)
        << file;
    EXPECT_EQ(file.find(L"AddResultToZedIzadoruRules2"), std::wstring::npos) << file;

    for (const SettingsForm form : kForms) {
        const auto variant =
            settings_testing::ThroughVariant([&](IContainer& w) { Write(source, w, form); });
        // Looked up by name in this container. Under the shared name the second flag would have
        // taken the place of the first.
        EXPECT_TRUE(variant->HasElement(Tag{9, L"AddResultToZedIzadoruRules2"}))
            << settings_testing::FormLabel(form);
    }
}

// The rule generator's flags 8 false and 9 true survive every form and container; a settings
// file that holds both under the shared name yields them from its first and second element, and
// a file with one such element gives field 9 that element's value. Catches field 8 lost to field
// 9, field 9 read from the first element, and the n-th lookup taking precedence over the own
// name.
TEST(RuleGeneratorHolder, BothFlagsUnderOneName) {
    for (const bool flag8 : {false, true}) {
        // Opposite values in both rounds, since equal ones would hide a swap or a flag read from
        // the other's element.
        RuleGeneratorSettings flags = Sample<RuleGeneratorSettings>();
        flags.AddResultToZedIzadoruRules.value = flag8;
        flags.AddResultToZedIzadoruRules2.value = !flag8;
        for (const auto& kind : kContainerKinds) {
            for (const SettingsForm form : kForms) {
                SCOPED_TRACE(testing::Message()
                             << kind.label << ", " << settings_testing::FormLabel(form) << ", "
                             << flag8);
                const TaskSettingsHolder<RuleGeneratorSettings> source(flags);
                const auto c = kind.carry([&](IContainer& w) { Write(source, w, form); });
                TaskSettingsHolder<RuleGeneratorSettings> read;
                Read(read, *c, form);
                EXPECT_EQ(flag8, read.record().AddResultToZedIzadoruRules.value);
                EXPECT_EQ(!flag8, read.record().AddResultToZedIzadoruRules2.value);
            }
        }
    }

    // A hand-written plain form up to field 7. The flags of each case follow as fields 8 and 9 and
    // the tail adds 10 and 11, so the file is complete except for what a case leaves out.
    const std::wstring head = std::wstring(L"<Settings>") + kVersion10Xml +
                              L"<RuleForRunningApplication>yes</RuleForRunningApplication>"
                              L"<RulesForBinary>no</RulesForBinary>"
                              L"<RulesForScriptOrMsi>yes</RulesForScriptOrMsi>"
                              L"<PathesToScan><element>C:\\</element></PathesToScan>"
                              L"<PrimaryCondition>" +
                              kVersion10Xml +
                              L"<RuleType>2</RuleType></PrimaryCondition>"
                              L"<SecondaryCondition>" +
                              kVersion10Xml +
                              L"<RuleType>3</RuleType></SecondaryCondition>"
                              L"<UserOrGroup>S-1-5-32-544</UserOrGroup>";
    const std::wstring tail =
        L"<ExportGeneratedRulesToFile>C:\\rules.xml</ExportGeneratedRulesToFile>"
        L"<RuleNamePrefix>gen</RuleNamePrefix></Settings>";
    // In the one-element row field 9 falls back to the single element and is true like field 8. In
    // the last row both shared elements say no, so a true field 9 can only come from the element
    // under its own name.
    const struct {
        const char* label;
        const wchar_t* flags;
        bool flag8;
        bool flag9;
    } cases[] = {
        {"service's file",
         L"<AddResultToZedIzadoruRules>no</AddResultToZedIzadoruRules>"
         L"<AddResultToZedIzadoruRules>yes</AddResultToZedIzadoruRules>",
         false, true},
        {"service's file, other values",
         L"<AddResultToZedIzadoruRules>yes</AddResultToZedIzadoruRules>"
         L"<AddResultToZedIzadoruRules>no</AddResultToZedIzadoruRules>",
         true, false},
        {"one element", L"<AddResultToZedIzadoruRules>yes</AddResultToZedIzadoruRules>", true,
         true},
        {"own name first",
         L"<AddResultToZedIzadoruRules>no</AddResultToZedIzadoruRules>"
         L"<AddResultToZedIzadoruRules>no</AddResultToZedIzadoruRules>"
         L"<AddResultToZedIzadoruRules2>yes</AddResultToZedIzadoruRules2>",
         false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The sample has flags set and policy values filled, so the checks for empty ones below
        // show that reading a plain form clears them.
        TaskSettingsHolder<RuleGeneratorSettings> read(Sample<RuleGeneratorSettings>());
        std::wstring file = head;
        file += c.flags;
        file += tail;
        read.ReadPlainSettings(*XmlOf(file));
        const RuleGeneratorSettings& got = read.record();
        EXPECT_EQ(c.flag8, got.AddResultToZedIzadoruRules.value);
        EXPECT_EQ(c.flag9, got.AddResultToZedIzadoruRules2.value);
        EXPECT_FALSE(got.AddResultToZedIzadoruRules2.locked);
        EXPECT_FALSE(got.AddResultToZedIzadoruRules2.policyValue);
        EXPECT_TRUE(got.RuleForRunningApplication.value);
        EXPECT_FALSE(got.RulesForBinary.value);
        EXPECT_EQ(std::vector<std::wstring>{L"C:\\"}, got.PathesToScan.value);
        EXPECT_TRUE(got.PathesToScan.policyValue.empty());
        EXPECT_EQ(2, got.PrimaryCondition.value.code);
        // The sample's policy code is not 0 here, so 0 shows that it was reset; the own code 2
        // next to it comes from the file.
        EXPECT_EQ(0, got.PrimaryCondition.policyValue.code);
        EXPECT_EQ(3, got.SecondaryCondition.value.code);
        EXPECT_EQ(L"S-1-5-32-544", got.UserOrGroup.value);
        EXPECT_EQ(L"C:\\rules.xml", got.ExportGeneratedRulesToFile.value);
        EXPECT_EQ(L"gen", got.RuleNamePrefix.value);
    }

    // A plain form of version 1.4 is read completely.
    const auto newer = settings_testing::ThroughTree([&](IContainer& w) {
        TaskSettingsHolder<RuleGeneratorSettings>(Sample<RuleGeneratorSettings>())
            .WritePlainSettings(w);
        // Replaces the minor with 4 after the fields were written. The record has no gated fields,
        // so a newer minor must change nothing in what is read.
        WriteVersion(w, kVersionInfoTag, 1, 4);
    });
    TaskSettingsHolder<RuleGeneratorSettings> read;
    read.ReadPlainSettings(*newer);
    // Own values alone are compared, because the plain form drops the sample's policy values and
    // flags.
    EachField(read.record(), Sample<RuleGeneratorSettings>(),
              [](const char* name, const auto& got, const auto& put, int) {
                  EXPECT_TRUE(got.value == put.value) << name;
              });
}

}  // namespace
