// What the conversion tests share: records compared whole (values, policy values and flags) by
// their bytes in the service form, and lockable fields made locked or unlocked in one line.
#pragma once

#include "basalt/serialization/stldt_container.h"
#include "settings/field_ser.h"
#include "settings/lockable.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace settings_export_test {

// The record in the service form, where equal bytes mean equal values, policy values and flags.
template <class Record>
std::vector<char> ServiceBytes(const Record& record) {
    const auto tree = basalt::Serialization::StlDTree::CreateContainer();
    Orvex::Settings::WriteRecord(record, *tree, Orvex::Settings::SettingsForm::kService);
    std::vector<char> bytes;
    EXPECT_TRUE(tree->GetBinary(bytes, false));
    return bytes;
}

// A field locked at policy, its own value own: the value in force is policy.
template <class T>
Orvex::Settings::Lockable<T> Locked(T own, T policy) {
    Orvex::Settings::Lockable<T> field(std::move(own));
    field.policyValue = std::move(policy);
    field.locked = true;
    return field;
}

// An unlocked field with a policy value that must not be taken.
template <class T>
Orvex::Settings::Lockable<T> Unlocked(T own, T policy) {
    Orvex::Settings::Lockable<T> field(std::move(own));
    field.policyValue = std::move(policy);
    return field;
}

// All three parts equal.
template <class T>
void ExpectWhole(const Orvex::Settings::Lockable<T>& got, const Orvex::Settings::Lockable<T>& want,
                 const char* label) {
    EXPECT_TRUE(got.value == want.value) << label << ": value";
    EXPECT_TRUE(got.policyValue == want.policyValue) << label << ": policy value";
    EXPECT_EQ(got.locked, want.locked) << label << ": locked";
}

}  // namespace settings_export_test
