// Reading the policy records from the policy form: every key under its id and name from the minor
// that has it, nested records value-only, other majors and missing values refused with the target
// unchanged, through every container kind.
#include "settings/policy_ser.h"

#include "policy_form_writer.h"
#include "policy_keys.h"
#include "settings_test_support.h"

#include "basalt/serialization/errors.h"
#include "basalt/serialization/tag.h"
#include "basalt/serialization/version.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace basalt::Serialization;
using namespace Orvex::Settings;
using namespace settings_testing;

template <class Policy>
struct Form {
    std::vector<PolicyKey<Policy>> keys;
    std::uint16_t major;
    std::uint16_t newest_minor;  // the minor from which every key is read
};

template <class Policy>
void ExpectAllSame(const Policy& got, const Policy& want,
                   const std::vector<PolicyKey<Policy>>& keys) {
    for (const auto& key : keys) EXPECT_TRUE(key.same(got, want)) << "key " << key.id;
}

// Read into a record holding the sample, so that a skipped key left as it was shows: skipped keys
// must come back at their defaults.
template <class Policy>
void ExpectReadsFromMinors(const Form<Policy>& form) {
    const Policy sample = PolicySample(form.keys);
    for (const auto& kind : kContainerKinds) {
        for (std::uint16_t minor = 0; minor <= form.newest_minor + 1; ++minor) {
            SCOPED_TRACE(testing::Message() << kind.label << ", minor " << minor);
            const auto container = kind.carry(
                [&](IContainer& c) { PutPolicy(c, sample, form.keys, form.major, minor); });
            Policy read = sample;
            ReadPolicy(read, *container);
            bool any_read = false;
            for (const auto& key : form.keys) {
                const bool stored = minor >= key.since_minor;
                any_read = any_read || stored;
                EXPECT_TRUE(key.same(read, stored ? sample : Policy())) << "key " << key.id;
            }
            EXPECT_EQ(read.HasMandatoryField(), any_read);
        }
    }
}

template <class Policy>
void ExpectRefused(const Form<Policy>& form) {
    const Policy sample = PolicySample(form.keys);
    Policy start;
    form.keys.back().bump(start, false);
    struct Spoil {
        const char* label;
        std::function<void(IContainer&)> write;
        bool version_error;
    };
    const auto without = [&](std::size_t skipped, bool marks_only) {
        return [&, skipped, marks_only](IContainer& c) {
            PutPolicyVersion(c, form.major, form.newest_minor);
            for (std::size_t i = 0; i < form.keys.size(); ++i) {
                if (i != skipped) {
                    form.keys[i].put(c, sample);
                } else if (marks_only) {
                    const Tag tag{form.keys[i].id, form.keys[i].name};
                    c.CreateContainer(tag)->Put(Tag{1, L"VLPRSS_Mnd"}, true);
                }
            }
        };
    };
    const std::vector<Spoil> spoils = {
        {"newer major", [&](IContainer& c) { PutPolicy(c, sample, form.keys, form.major + 1, 0); },
         true},
        {"older major", [&](IContainer& c) { PutPolicy(c, sample, form.keys, form.major - 1, 9); },
         true},
        {"no version", [&](IContainer& c) { form.keys[0].put(c, sample); }, false},
        {"first key without its value", without(0, true), false},
        {"last key missing", without(form.keys.size() - 1, false), false},
    };
    for (const auto& kind : kContainerKinds) {
        for (const Spoil& spoil : spoils) {
            SCOPED_TRACE(testing::Message() << kind.label << ": " << spoil.label);
            const auto container = kind.carry(spoil.write);
            Policy read = start;
            try {
                ReadPolicy(read, *container);
                ADD_FAILURE() << "read";
            } catch (const IncompatibleVersionError& e) {
                EXPECT_TRUE(spoil.version_error);
                EXPECT_STREQ(e.context()->file(), "settings/policy_ser");
            } catch (const InvalidDataError& e) {
                EXPECT_FALSE(spoil.version_error);
                // A missing entry or value is the container's element error.
                if (&spoil != &spoils[2]) {
                    EXPECT_NE(dynamic_cast<const ContainerElementAccessError*>(&e), nullptr);
                }
            }
            ExpectAllSame(read, start, form.keys);
        }
    }
}

struct PolicyCase {
    const char* label;
    std::function<void()> reads;
    std::function<void()> refused;
};

template <class Policy>
PolicyCase Case(const char* label, Form<Policy> form) {
    return {label, [form] { ExpectReadsFromMinors(form); }, [form] { ExpectRefused(form); }};
}

const std::vector<PolicyCase>& Cases() {
    static const std::vector<PolicyCase> cases = {
        Case("OasPolicy", Form<OasPolicy>{OasPolicyKeys(), 2, 1}),
        Case("SCPolicy", Form<SCPolicy>{SCPolicyKeys(), 1, 2}),
        Case("BLPolicy", Form<BLPolicy>{BLPolicyKeys(), 2, 1}),
        Case("QuarantinePolicy", Form<QuarantinePolicy>{QuarantinePolicyKeys(), 1, 0}),
        Case("BackupPolicy", Form<BackupPolicy>{BackupPolicyKeys(), 1, 0}),
        Case("HSMPolicy", Form<HSMPolicy>{HSMPolicyKeys(), 1, 0}),
        Case("PredefinedTasksPolicy",
             Form<PredefinedTasksPolicy>{PredefinedTasksPolicyKeys(), 2, 3}),
        Case("NotificationPolicy", Form<NotificationPolicy>{NotificationPolicyKeys(), 1, 0}),
        Case("ReportingPolicy", Form<ReportingPolicy>{ReportingPolicyKeys(), 1, 4}),
        Case("TrustedZonePolicy", Form<TrustedZonePolicy>{TrustedZonePolicyKeys(), 1, 1}),
        Case("NubisServicePolicy", Form<NubisServicePolicy>{NubisServicePolicyKeys(), 1, 0}),
        Case("OdsPolicy", Form<OdsPolicy>{OdsPolicyKeys(), 1, 3}),
    };
    return cases;
}

// Catches a key read under another id or name, a key read before its minor, skipped entries kept
// from the target, nested values read in another form, and a newer minor refused.
TEST(PolicyForm, ReadsEveryKeyFromItsMinor) {
    for (const auto& c : Cases()) {
        SCOPED_TRACE(c.label);
        c.reads();
    }
}

// Catches another major accepted, errors naming another source, a missing value read as a
// default, and a target changed by a failed read.
TEST(PolicyForm, RefusesOtherMajorsAndMissingValues) {
    for (const auto& c : Cases()) {
        SCOPED_TRACE(c.label);
        c.refused();
    }
}

// Catches a lock mark taken for the mandatory flag.
TEST(PolicyForm, LockMarkAloneIsNotMandatory) {
    auto keys = OasPolicyKeys();
    OasPolicy marked = PolicySample(keys);
    marked.UseNubis.mandatory = false;
    marked.ScanScope.mandatory = false;
    for (const auto& kind : kContainerKinds) {
        SCOPED_TRACE(kind.label);
        const auto container = kind.carry([&](IContainer& c) {
            PutPolicyVersion(c, 2, 1);
            PutPolicyEntry(c, Tag{2, L"ScanScope"}, marked.ScanScope);
            PutPolicyEntry(c, Tag{7, L"UseNubis"}, marked.UseNubis);
            for (const auto& key : keys) {
                if (key.id != 2 && key.id != 7) key.put(c, OasPolicy());
            }
        });
        OasPolicy read;
        ReadPolicy(read, *container);
        EXPECT_TRUE(read.UseNubis.valueLocked);
        EXPECT_FALSE(read.HasMandatoryField());
        ASSERT_EQ(read.ScanScope.value.size(), 1u);
        EXPECT_TRUE(*read.ScanScope.value[0] == *marked.ScanScope.value[0]);
    }
}

// The form as the service lays it out, built element by element: a nested enumeration record
// with its own version and field wrapped. Catches a nested record read in the plain form.
TEST(PolicyForm, NestedRecordHoldsItsFieldsValueOnly) {
    for (const auto& kind : kContainerKinds) {
        SCOPED_TRACE(kind.label);
        const auto container = kind.carry([](IContainer& c) {
            WriteVersion(*c.CreateContainer(kVersionInfoTag), kValTag, 1, 0);
            for (const auto& key : NubisServicePolicyKeys()) {
                if (key.id != 2) key.put(c, NubisServicePolicy());
            }
            const auto field = c.CreateContainer(Tag{2, L"ActionOnDetect"});
            const auto pair = field->CreateArray(kValTag, 2);
            const auto record = pair->CreateContainer(0);
            WriteVersion(*record->CreateContainer(kVersionInfoTag), kValTag, 1, 0);
            record->CreateContainer(Tag{1, L"ActionType"})->Put(kValTag, LONG{4});
            pair->Set(1, false);
            field->Put(Tag{1, L"VLPRSS_Mnd"}, true);
        });
        NubisServicePolicy read;
        ReadPolicy(read, *container);
        EXPECT_EQ(read.ActionOnDetect.value.code, 4);
        EXPECT_TRUE(read.ActionOnDetect.mandatory);
        EXPECT_TRUE(read.HasMandatoryField());
    }
}

// Catches the version check of a nested record skipped or naming the policy reader.
TEST(PolicyForm, NestedRecordOfAnotherMajorIsRefused) {
    const auto keys = OasPolicyKeys();
    const OasPolicy sample = PolicySample(keys);
    for (const auto& kind : kContainerKinds) {
        SCOPED_TRACE(kind.label);
        const auto container = kind.carry([&](IContainer& c) {
            PutPolicy(c, sample, keys, 2, 1);
            const auto area = c.GetContainer(Tag{2, L"ScanScope"})
                                  ->GetArray(kValTag)
                                  ->GetArray(0)
                                  ->GetContainer(0);
            WriteVersion(*area->GetContainer(kVersionInfoTag), kValTag, 2, 0);
        });
        OasPolicy read;
        try {
            ReadPolicy(read, *container);
            ADD_FAILURE() << "read";
        } catch (const IncompatibleVersionError& e) {
            // The area's own reader, that of the value-only form.
            EXPECT_STREQ(e.context()->file(), "settings\\task_settings_ser");
            EXPECT_EQ(e.context()->line(), 584);
        }
        EXPECT_FALSE(read.HasMandatoryField());
    }
}

}  // namespace
