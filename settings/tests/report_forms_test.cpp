// Report forms of task settings read from bytes written by a test-only writer: current and older
// forms, refused majors with their source and line, the script checker's minor versions, list
// items that fail, and records left as they were by a false result.
#include "basalt/serialization/errors.h"
#include "basalt/serialization/stldt_container.h"
#include "basalt/serialization/version.h"
#include "settings/app_settings_ser.h"
#include "settings/application_control_settings_ser.h"
#include "settings/field_ser.h"
#include "settings/nubis_settings_ser.h"
#include "settings/script_checker_settings_ser.h"
#include "settings/task_settings_for_report.h"
#include "settings/task_settings_ser.h"
#include "settings/traffic_settings_ser.h"
#include "settings/update_settings_ser.h"

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

namespace {

using namespace Orvex::Settings;
using basalt::Serialization::IContainer;
using basalt::Serialization::Tag;

// The index, the id and the name agree, so kKey[3] is the tag with id 3 and name "3". The array
// ends at key 5, the highest key written here.
const Tag kKey[] = {{0, L"0"}, {1, L"1"}, {2, L"2"}, {3, L"3"}, {4, L"4"}, {5, L"5"}};

using Writer = std::function<void(IContainer&)>;

// Serialises whatever the writer puts into a new tree. The bytes are copied from char to unsigned
// char because the report readers take them in that type. A failed GetBinary is recorded as a test
// failure, but the caller still gets a result.
std::vector<unsigned char> Bytes(const Writer& write) {
    const auto tree = basalt::Serialization::StlDTree::CreateContainer();
    write(*tree);
    std::vector<char> out;
    EXPECT_TRUE(tree->GetBinary(out, false));
    return {out.begin(), out.end()};
}

void Version(IContainer& c, std::uint16_t major, std::uint16_t minor = 0) {
    basalt::Serialization::WriteVersion(c, basalt::Serialization::kVersionInfoTag, major, minor);
}

// Descriptions are numbered from 0, so a test can tell which item it got back: Rules(3) ends with
// "rule 2". A count of 0 gives an empty list.
SharedList<TrustedZoneSettings::ExclusionRule> Rules(int count) {
    SharedList<TrustedZoneSettings::ExclusionRule> rules;
    for (int i = 0; i < count; ++i) {
        auto rule = boost::make_shared<TrustedZoneSettings::ExclusionRule>();
        rule->Description = L"rule " + std::to_wstring(i);
        rules.push_back(rule);
    }
    return rules;
}

// The environment of E with `rules` exclusion rules (a third item unreadable when broken).
template <class E>
void WriteEnvironment(IContainer& c, std::uint16_t major, int rules, bool broken = false) {
    Version(c, major);
    // Key 1 of every environment is a container with nothing in it but version 1.0.
    Version(*c.CreateContainer(kKey[1]), 1);
    const auto put_rules = [&](const Tag& tag) {
        PutField(c, tag, Rules(rules), SettingsForm::kService);
        if (broken) {
            // Replace the list by one whose third item is no rule.
            const auto items = c.CreateArray(tag, 3);
            // The first two items are readable and only the third is not, so the reader fails
            // after it has already taken items. That is what lets CheckForm notice a list that was
            // changed halfway.
            for (int i = 0; i < 2; ++i) {
                RecordCodec<TrustedZoneSettings::ExclusionRule>::Write(
                    *Rules(1)[0], *items->CreateContainer(i), SettingsForm::kService);
            }
            // A number under key 1, with no version beside it, stands where a rule's own fields
            // should be.
            items->CreateContainer(2)->Put(kKey[1], 5);
        }
    };
    if constexpr (std::is_same_v<E, OasEnvironmentSettings>) {
        // The on-access layout has flags in keys 2 and 4 and its rules in key 5. The flags are
        // written with opposite values, so that OlderFormAndOnAccessFlags would notice if they
        // were swapped.
        c.Put(kKey[2], true);
        PutField(c, kKey[3], SharedList<TrustedZoneSettings::TrustedProcess>{},
                 SettingsForm::kService);
        c.Put(kKey[4], false);
        put_rules(kKey[5]);
    } else if constexpr (std::is_same_v<E, OdsEnvironmentSettings>) {
        // The on-demand environment has its rules in key 2 and needs an HSM record in key 3 as
        // well.
        put_rules(kKey[2]);
        RecordCodec<HSMSettings>::Write(HSMSettings(), *c.CreateContainer(kKey[3]),
                                        SettingsForm::kService);
    } else if constexpr (!std::is_same_v<E, ApplicationControlEnvironmentSettings> &&
                         !std::is_same_v<E, RuleGeneratorEnvironmentSettings>) {
        // The remaining environments have just the rules, in key 2. For the two types excluded by
        // the condition above nothing more is written, and rules and broken have no effect.
        put_rules(kKey[2]);
    }
}

// What CheckForm expects of one form: the current major, the lines of the version errors for
// majors above and below it, and the major of its environment, which is used only where the form
// has one.
struct Rule {
    std::uint16_t major;
    std::int32_t too_new;
    std::int32_t too_old;  // 0: older majors are the bare settings record
    std::uint16_t env_major;
};

template <class Form>
struct FormTraits;
// Takes the settings and environment types out of the form's own type. The primary template has no
// definition, so CheckForm does not compile for a form that is no SettingsForReport.
template <class S, class E>
struct FormTraits<SettingsForReport<S, E>> {
    using Settings = S;
    using Environment = E;
};

// The line of the version error that reading bytes raises; 0 for none.
template <class Form>
std::int32_t ErrorLine(const std::vector<unsigned char>& bytes, std::string* file = nullptr) {
    // Calls the deserializer directly, because ReadSettingsForReport reports a refusal only as
    // false, while the source and line are in the exception.
    Form record;
    try {
        const auto tree = basalt::Serialization::StlDTree::CreateContainerFromRange(
            bytes.data(), bytes.data() + bytes.size());
        DeserializeSettingsForReport(record, *tree);
    } catch (const basalt::Serialization::IncompatibleVersionError& e) {
        // Written only on a version error; after any other outcome the caller's string keeps what
        // it held.
        if (file != nullptr) *file = e.context()->file();
        return e.context()->line();
    } catch (const std::exception&) {
        // Any other error gives -1, which differs from success and from every real line, so
        // neither an exact comparison nor the test for a positive line accepts it.
        return -1;
    }
    return 0;
}

template <class Form>
void CheckForm(const Rule& rule) {
    using S = typename FormTraits<Form>::Settings;
    using E = typename FormTraits<Form>::Environment;
    // A form without an environment has void as its second type; key 2 is then not written and the
    // environment checks are compiled out.
    constexpr bool kHasEnvironment = !std::is_void_v<E>;
    // Writes today's layout under whatever major is asked for, so bytes for a refused major differ
    // from good ones in the version. The minor is 1 because the script checker ignores key 2 in
    // minor 0.
    const auto current = [&](std::uint16_t major, int rules, bool broken = false) {
        return Bytes([&](IContainer& c) {
            Version(c, major, 1);
            RecordCodec<S>::Write(S(), *c.CreateContainer(kKey[1]), SettingsForm::kService);
            if constexpr (kHasEnvironment) {
                WriteEnvironment<E>(*c.CreateContainer(kKey[2]), rule.env_major, rules, broken);
            }
        });
    };

    // Current form.
    Form record;
    ASSERT_TRUE(ReadSettingsForReport(current(rule.major, 3), record));
    if constexpr (kHasEnvironment) {
        // Environments without exclusion rules skip the list checks but still go through the
        // newer-major check below.
        if constexpr (requires { record.Environment.ExclusionRules; }) {
            ASSERT_EQ(record.Environment.ExclusionRules.size(), 3u);
            EXPECT_EQ(record.Environment.ExclusionRules[2]->Description, L"rule 2");
            // A third item that cannot be read: false, the list as it was.
            EXPECT_FALSE(ReadSettingsForReport(current(rule.major, 3, true), record));
            // The record still holds the three rules of the good read. The broken bytes have two
            // readable items before the bad one, so a reader that filled the list in place would
            // show here.
            ASSERT_EQ(record.Environment.ExclusionRules.size(), 3u);
            EXPECT_EQ(record.Environment.ExclusionRules[0]->Description, L"rule 0");
        }
        // An environment of a newer major is refused by the environment reader.
        std::string file;
        // The form's own version is the current one and only the nested major is too high. For web
        // traffic that is form 1.1 holding an environment of major 3, so the error has to come
        // from the environment's reader.
        const std::vector<unsigned char> newer_env = Bytes([&](IContainer& c) {
            Version(c, rule.major, 1);
            RecordCodec<S>::Write(S(), *c.CreateContainer(kKey[1]), SettingsForm::kService);
            WriteEnvironment<E>(*c.CreateContainer(kKey[2]), rule.env_major + 1, 0);
        });
        EXPECT_GT(ErrorLine<Form>(newer_env, &file), 0);
        EXPECT_EQ(file, "settings/task_environment_settings_ser");
    }

    // Majors refused with the form's source and line.
    std::string file;
    EXPECT_EQ(ErrorLine<Form>(current(rule.major + 1, 0), &file), rule.too_new);
    EXPECT_EQ(file, "settings/task_settings_for_report_ser");
    if (rule.too_old != 0) {
        EXPECT_EQ(ErrorLine<Form>(current(rule.major - 1, 0), &file), rule.too_old);
        EXPECT_EQ(ErrorLine<Form>(current(0, 0)), rule.too_old);
    } else {
        // Older form: the bare settings record; its own reader refuses major 0.
        const std::vector<unsigned char> bare =
            Bytes([](IContainer& c) { RecordCodec<S>::Write(S(), c, SettingsForm::kService); });
        // The settings were written straight into the root, not under key 1 as in the current
        // form. A fresh record is the target, so nothing from the earlier reads can help.
        Form older;
        EXPECT_TRUE(ReadSettingsForReport(bare, older));
        const std::vector<unsigned char> bare0 = Bytes([](IContainer& c) { Version(c, 0); });
        EXPECT_FALSE(ReadSettingsForReport(bare0, older));
    }

    // Bytes that are no tree, or key 1 that is no container: false.
    EXPECT_FALSE(ReadSettingsForReport({}, record));
    EXPECT_FALSE(ReadSettingsForReport({1, 2, 3}, record));
    // The version is a valid one, so the refusal can only come from key 1, which holds a number.
    EXPECT_FALSE(ReadSettingsForReport(Bytes([&](IContainer& c) {
                                           Version(c, rule.major);
                                           c.Put(kKey[1], 7);
                                       }),
                                       record));
}

TEST(ReportForms, EveryForm) {
    const struct {
        const char* label;
        void (*check)(const Rule&);
        Rule rule;
    } cases[] = {
        {"on-access", CheckForm<OasSettingsForReport>, {2, 60, 0, 1}},
        {"script checker", CheckForm<SCSettingsForReport>, {2, 127, 0, 1}},
        {"web traffic", CheckForm<WebTrafficMonitorSettingsForReport>, {1, 197, 203, 2}},
        {"mail traffic", CheckForm<MailTrafficMonitorSettingsForReport>, {1, 262, 268, 2}},
        {"on-demand", CheckForm<OdsSettingsForReport>, {2, 327, 0, 2}},
        {"quarantine scan", CheckForm<ScanQuarantineSettingsForReport>, {2, 390, 0, 0}},
        {"database update", CheckForm<UpdateBasesSettingsForReport>, {2, 449, 0, 0}},
        {"module update", CheckForm<UpdateComponentsSettingsForReport>, {2, 508, 0, 0}},
        {"update copy", CheckForm<RetranslateUpdatesSettingsForReport>, {2, 567, 0, 0}},
        {"NetApp", CheckForm<NetAppMonitorSettingsForReport>, {2, 689, 695, 1}},
        {"reputation service", CheckForm<NubisServiceSettingsForReport>, {2, 750, 756, 0}},
        {"ICAP", CheckForm<ICAPScannerSettingsForReport>, {2, 811, 817, 1}},
        {"application control", CheckForm<ApplicationControlSettingsForReport>, {1, 876, 882, 1}},
        {"rule generator", CheckForm<RuleGeneratorSettingsForReport>, {1, 941, 947, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        c.check(c.rule);
    }
}

// The script checker reads its environment only from minor 1.
TEST(ReportForms, ScriptCheckerMinorVersions) {
    // Both versions carry the same environment with two rules; only the minor differs, so it alone
    // decides whether key 2 is read.
    const auto bytes = [](std::uint16_t minor) {
        return Bytes([&](IContainer& c) {
            Version(c, 2, minor);
            RecordCodec<SCSettings>::Write(SCSettings(), *c.CreateContainer(kKey[1]),
                                           SettingsForm::kService);
            WriteEnvironment<SCEnvironmentSettings>(*c.CreateContainer(kKey[2]), 1, 2);
        });
    };
    SCSettingsForReport record;
    // One rule is put in beforehand, which makes the outcomes distinct: 2.0 leaves that one in
    // place, and 2.1 replaces it with the two from the bytes.
    record.Environment.ExclusionRules = Rules(1);
    ASSERT_TRUE(ReadSettingsForReport(bytes(0), record));
    EXPECT_EQ(record.Environment.ExclusionRules.size(), 1u) << "2.0: key 1 only";
    ASSERT_TRUE(ReadSettingsForReport(bytes(1), record));
    EXPECT_EQ(record.Environment.ExclusionRules.size(), 2u) << "2.1: key 2 too";
}

// The older on-demand form resets the environment; the current one reads both flags of the
// on-access environment.
TEST(ReportForms, OlderFormAndOnAccessFlags) {
    OdsSettingsForReport ods;
    // Rules are present before the read, so an empty list afterwards proves a reset. This is
    // unlike the script checker's 2.0, which leaves the environment alone.
    ods.Environment.ExclusionRules = Rules(2);
    ASSERT_TRUE(ReadSettingsForReport(Bytes([](IContainer& c) {
                                          RecordCodec<OdsSettings>::Write(OdsSettings(), c,
                                                                          SettingsForm::kService);
                                      }),
                                      ods));
    EXPECT_TRUE(ods.Environment.ExclusionRules.empty());

    OasSettingsForReport oas;
    // The flag is true by default and the bytes hold false, so the check after the read passes
    // only if the flag was really taken from them.
    EXPECT_TRUE(oas.Environment.TrustAllBackupReadOperations);
    ASSERT_TRUE(ReadSettingsForReport(
        Bytes([](IContainer& c) {
            // Minor 0 is enough here: the on-access form reads its environment without the minor 1
            // that the script checker needs.
            Version(c, 2);
            RecordCodec<OasSettings>::Write(OasSettings(), *c.CreateContainer(kKey[1]),
                                            SettingsForm::kService);
            WriteEnvironment<OasEnvironmentSettings>(*c.CreateContainer(kKey[2]), 1, 1);
        }),
        oas));
    EXPECT_TRUE(oas.Environment.TrustedProcessesEnabled);
    EXPECT_FALSE(oas.Environment.TrustAllBackupReadOperations);
    // A false result leaves the record as it was.
    const std::size_t rules = oas.Environment.ExclusionRules.size();
    // Version 3.0 is one major too new for this form, and the bytes hold nothing else. The record
    // goes in with the flags and the single rule from the read above, so a reset to defaults would
    // show in the rule count.
    EXPECT_FALSE(ReadSettingsForReport(Bytes([](IContainer& c) { Version(c, 3); }), oas));
    EXPECT_TRUE(oas.Environment.TrustedProcessesEnabled);
    EXPECT_EQ(oas.Environment.ExclusionRules.size(), rules);
}

}  // namespace
