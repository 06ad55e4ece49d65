// Checks a written record key by key: each key under its id in the in-memory tree and under its
// name in the VARIANT container, with its stored type and value; in the service form a lockable
// key as (value, the type's empty value, unlocked).
#pragma once

#include "settings_test_support.h"

#include "basalt/serialization/container.h"
#include "basalt/serialization/tag.h"
#include "basalt/serialization/version.h"
#include "settings/field_ser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace settings_testing {

struct EmptyList {};

// A nested record expected to read back equal to record.
template <class Record>
struct Nested {
    Record record;
};

template <class... Records>
using ExpectedValue = std::variant<bool, LONG, ULONG, std::wstring, std::vector<unsigned char>,
                                   EmptyList, Nested<Records>...>;

template <class... Records>
struct StoredKey {
    std::uint32_t id;
    const wchar_t* name;
    ExpectedValue<Records...> value;
};

template <class Slot, class Expected>
void ExpectStored(const Slot& slot, const Expected& expected, Orvex::Settings::SettingsForm form) {
    std::visit(
        [&](const auto& want) {
            using Want = std::decay_t<decltype(want)>;
            if constexpr (std::is_same_v<Want, EmptyList>) {
                EXPECT_EQ(slot.GetArray()->Size(), 0u);
            } else if constexpr (std::is_same_v<Want, bool> || std::is_same_v<Want, LONG> ||
                                 std::is_same_v<Want, ULONG> ||
                                 std::is_same_v<Want, std::wstring> ||
                                 std::is_same_v<Want, std::vector<unsigned char>>) {
                Want got{};
                slot.Get(got);
                EXPECT_EQ(got, want);
            } else {
                decltype(want.record) got;
                Orvex::Settings::ReadRecord(got, *slot.GetContainer(), form);
                EXPECT_TRUE(got == want.record);
            }
        },
        expected);
}

// The value a lockable's policy item holds by default: the type's empty value, or the default
// record.
template <class Expected>
Expected EmptyOf(const Expected& value) {
    return std::visit([](const auto& v) { return Expected(std::decay_t<decltype(v)>{}); }, value);
}

// Checks the version and every key of the record written in the form; lockable says whether its
// fields are Lockables. In the tree, the ids from 1 to the last key's that no key uses must be
// absent.
template <class Record, class... Records>
void ExpectStoredKeys(const Record& record, const std::vector<StoredKey<Records...>>& keys,
                      bool lockable, std::uint16_t major, std::uint16_t minor) {
    for (const auto& kind : kContainerKinds) {
        for (const Orvex::Settings::SettingsForm form : kForms) {
            SCOPED_TRACE(testing::Message() << kind.label << ", " << FormLabel(form));
            const auto container = kind.carry([&](basalt::Serialization::IContainer& c) {
                Orvex::Settings::WriteRecord(record, c, form);
            });
            std::uint16_t stored_major = 0;
            std::uint16_t stored_minor = 0;
            basalt::Serialization::ReadVersion(*container, basalt::Serialization::kVersionInfoTag,
                                               stored_major, stored_minor);
            EXPECT_EQ(stored_major, major);
            EXPECT_EQ(stored_minor, minor);
            std::uint32_t last = 0;
            for (const auto& key : keys) {
                SCOPED_TRACE(testing::Message() << "key " << key.id);
                last = std::max(last, key.id);
                const basalt::Serialization::Tag tag{key.id, key.name};
                ASSERT_TRUE(container->HasElement(tag));
                if (!lockable || form == Orvex::Settings::SettingsForm::kPlain) {
                    ExpectStored(Orvex::Settings::detail::ConstElementSlot{*container, tag},
                                 key.value, form);
                    continue;
                }
                const auto items = container->GetArray(tag);
                ASSERT_EQ(items->Size(), 3u);
                ExpectStored(Orvex::Settings::detail::ConstItemSlot{*items, 0}, key.value, form);
                ExpectStored(Orvex::Settings::detail::ConstItemSlot{*items, 1}, EmptyOf(key.value),
                             form);
                bool locked = true;
                items->Get(2, locked);
                EXPECT_FALSE(locked);
            }
            if (&kind != &kContainerKinds[0]) continue;
            for (std::uint32_t id = 1; id <= last + 1; ++id) {
                bool used = false;
                for (const auto& key : keys) used = used || key.id == id;
                EXPECT_EQ(container->HasElement(basalt::Serialization::Tag{id, L""}), used)
                    << "id " << id;
            }
        }
    }
}

}  // namespace settings_testing
