// Checks shared by the tests of the update, cloud service, application control, script checker
// and traffic settings: one change per field breaks equality, round trips keep everything in the
// service form and the values alone in the plain form, older minors, and refused records.
#pragma once

#include "settings_test_support.h"

#include "basalt/serialization/errors.h"
#include "basalt/serialization/stldt_container.h"
#include "basalt/serialization/version.h"
#include "settings/field_ser.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <type_traits>
#include <utility>
#include <vector>

namespace settings_testing {

// The record's bytes in the form; in the service form equal bytes mean equal values, policy
// values and flags.
template <class Record>
std::vector<char> FormBytes(const Record& record, Orvex::Settings::SettingsForm form =
                                                      Orvex::Settings::SettingsForm::kService) {
    const auto tree = basalt::Serialization::StlDTree::CreateContainer();
    Orvex::Settings::WriteRecord(record, *tree, form);
    std::vector<char> bytes;
    EXPECT_TRUE(tree->GetBinary(bytes, false));
    return bytes;
}

// One change of a field's effective value, labelled with the field.
template <class Record>
using FieldChange = std::pair<const char*, std::function<void(Record&)>>;

template <class Record>
void ExpectEveryFieldCompared(const Record& base, const std::vector<FieldChange<Record>>& changes) {
    ASSERT_TRUE(base == Record(base));
    for (const auto& [label, change] : changes) {
        Record changed = base;
        change(changed);
        EXPECT_FALSE(changed == base) << label;
        EXPECT_TRUE(changed != base) << label;
    }
}

// Through both containers: the service form keeps every value, policy value and flag; the plain
// form gives the same record whatever the target held, with policy values and flags cleared, and
// writes back the plain form it was read from.
template <class Record>
void ExpectRoundTrips(const Record& sample) {
    using Orvex::Settings::SettingsForm;
    for (const auto& kind : kContainerKinds) {
        SCOPED_TRACE(kind.label);
        EXPECT_EQ(FormBytes(Carry(kind, sample, SettingsForm::kService)), FormBytes(sample));
        const Record into_default = Carry(kind, sample, SettingsForm::kPlain);
        const Record into_sample = Carry(kind, sample, SettingsForm::kPlain, sample);
        EXPECT_EQ(FormBytes(into_sample), FormBytes(into_default));
        EXPECT_EQ(FormBytes(into_default, SettingsForm::kPlain),
                  FormBytes(sample, SettingsForm::kPlain));
    }
}

// The record written in the service form with its version replaced by (major, minor), read into
// start.
template <class Record>
Record ReadAtVersion(const ContainerKind& kind, const Record& written, std::uint16_t major,
                     std::uint16_t minor, Record start = Record()) {
    const auto container = kind.carry([&](basalt::Serialization::IContainer& c) {
        Orvex::Settings::WriteRecord(written, c);
        basalt::Serialization::WriteVersion(c, basalt::Serialization::kVersionInfoTag, major,
                                            minor);
    });
    Orvex::Settings::ReadRecord(start, *container);
    return start;
}

// A change to a written form that its reader must refuse.
struct Spoil {
    const char* label;
    std::function<void(basalt::Serialization::IContainer&)> spoil;
    bool version_error;  // IncompatibleVersionError rather than an element error
    // The source a version error names.
    const char* file = "settings/task_settings_ser";
};

// The source that the readers of the records without lockable fields, and of a rule, name.
inline constexpr const char* kSettingsFileSource = "settings\\task_settings_ser";

inline Spoil MajorSpoil(const char* label, std::uint16_t major,
                        const char* file = "settings/task_settings_ser") {
    return {label,
            [major](basalt::Serialization::IContainer& c) {
                basalt::Serialization::WriteVersion(c, basalt::Serialization::kVersionInfoTag,
                                                    major, 0);
            },
            true, file};
}

// Each spoiled form of sample is refused with the right error (version errors naming the spoil's
// source), and the target, away from its defaults as start is, stays unchanged.
template <class Record>
void ExpectRefused(const Record& sample, const std::vector<Spoil>& spoils,
                   const Record& start = Record()) {
    // Spoils retype elements, which only the containers whose elements know their type can see.
    for (const auto& kind : kTypedContainerKinds) {
        for (const Spoil& s : spoils) {
            SCOPED_TRACE(testing::Message() << kind.label << ": " << s.label);
            const auto container = kind.carry([&](basalt::Serialization::IContainer& c) {
                Orvex::Settings::WriteRecord(sample, c);
                s.spoil(c);
            });
            Record read = start;
            try {
                Orvex::Settings::ReadRecord(read, *container);
                ADD_FAILURE() << "read";
            } catch (const basalt::Serialization::IncompatibleVersionError& e) {
                EXPECT_TRUE(s.version_error);
                EXPECT_STREQ(e.context()->file(), s.file);
            } catch (const basalt::Serialization::InvalidDataError&) {
                EXPECT_FALSE(s.version_error);
            }
            EXPECT_EQ(FormBytes(read), FormBytes(start));
        }
    }
}

}  // namespace settings_testing
