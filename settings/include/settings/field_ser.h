// The stored forms of settings fields: scalars, texts, byte strings, lists and nested records in a
// container or an array item; a Lockable as its three-item array (the service's form) or as its
// value alone (the plain form of settings files); and a field's policy form, read only.
#pragma once

#include "basalt/serialization/container.h"
#include "basalt/serialization/tag.h"
#include "settings/lockable.h"
#include "settings/policy_form_view.h"
#include "settings/shared_list.h"

#include "kernel/types.h"

#include <boost/smart_ptr/make_shared.hpp>
#include <boost/smart_ptr/shared_ptr.hpp>

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace Orvex::Settings {

// The service's form writes every lockable field as (value, policy value, flag); the plain form
// of settings files and templates writes its value alone, and reading it clears the policy value
// and the flag. Nested records are written in the form of the record that holds them.
enum class SettingsForm { kService, kPlain };

// How a record is stored as a nested container. Each record's serializer header specializes it
// with static Write(const Record&, IContainer&, SettingsForm) and Read(Record&, const IContainer&,
// SettingsForm); Read raises the basalt errors and leaves the record unchanged when it fails.
template <class Record>
struct RecordCodec {};

template <class Record>
concept SerializableRecord = requires(const Record& record, Record& target,
                                      basalt::Serialization::IContainer& out,
                                      const basalt::Serialization::IContainer& in) {
    RecordCodec<Record>::Write(record, out, SettingsForm::kService);
    RecordCodec<Record>::Read(target, in, SettingsForm::kService);
};

template <SerializableRecord Record>
void WriteRecord(const Record& record, basalt::Serialization::IContainer& container,
                 SettingsForm form = SettingsForm::kService) {
    RecordCodec<Record>::Write(record, container, form);
}

template <SerializableRecord Record>
void ReadRecord(Record& record, const basalt::Serialization::IContainer& container,
                SettingsForm form = SettingsForm::kService) {
    RecordCodec<Record>::Read(record, container, form);
}

namespace detail {

// One place for a value: an element of a container or an item of an array.
struct ElementSlot {
    basalt::Serialization::IContainer& container;
    const basalt::Serialization::Tag& tag;

    template <class V>
    void Put(const V& value) const {
        container.Put(tag, value);
    }
    boost::shared_ptr<basalt::Serialization::IArray> CreateArray(std::size_t count) const {
        return container.CreateArray(tag, count);
    }
    boost::shared_ptr<basalt::Serialization::IContainer> CreateContainer() const {
        return container.CreateContainer(tag);
    }
};

struct ConstElementSlot {
    const basalt::Serialization::IContainer& container;
    const basalt::Serialization::Tag& tag;

    template <class V>
    void Get(V& value) const {
        container.Get(tag, value);
    }
    boost::shared_ptr<const basalt::Serialization::IArray> GetArray() const {
        return container.GetArray(tag);
    }
    boost::shared_ptr<const basalt::Serialization::IContainer> GetContainer() const {
        return container.GetContainer(tag);
    }
};

struct ItemSlot {
    basalt::Serialization::IArray& array;
    std::size_t index;

    template <class V>
    void Put(const V& value) const {
        array.Set(index, value);
    }
    boost::shared_ptr<basalt::Serialization::IArray> CreateArray(std::size_t count) const {
        return array.CreateArray(index, count);
    }
    boost::shared_ptr<basalt::Serialization::IContainer> CreateContainer() const {
        return array.CreateContainer(index);
    }
};

struct ConstItemSlot {
    const basalt::Serialization::IArray& array;
    std::size_t index;

    template <class V>
    void Get(V& value) const {
        array.Get(index, value);
    }
    boost::shared_ptr<const basalt::Serialization::IArray> GetArray() const {
        return array.GetArray(index);
    }
    boost::shared_ptr<const basalt::Serialization::IContainer> GetContainer() const {
        return array.GetContainer(index);
    }
};

// A value stored as one element or item of its own type (numbers, bool, texts, byte strings).
template <class T>
struct ValueCodec {
    template <class Slot>
    static void Put(const Slot& slot, const T& value, SettingsForm) {
        slot.Put(value);
    }
    template <class Slot>
    static void Get(const Slot& slot, T& value, SettingsForm) {
        slot.Get(value);
    }
};

// A record as a nested container.
template <SerializableRecord T>
struct ValueCodec<T> {
    template <class Slot>
    static void Put(const Slot& slot, const T& value, SettingsForm form) {
        RecordCodec<T>::Write(value, *slot.CreateContainer(), form);
    }
    template <class Slot>
    static void Get(const Slot& slot, T& value, SettingsForm form) {
        RecordCodec<T>::Read(value, *slot.GetContainer(), form);
    }
};

// A list of plain values (texts, 64-bit integers) as a nested array, in order.
template <class T>
struct ValueCodec<std::vector<T>> {
    template <class Slot>
    static void Put(const Slot& slot, const std::vector<T>& list, SettingsForm form) {
        const auto items = slot.CreateArray(list.size());
        for (std::size_t i = 0; i < list.size(); ++i) {
            ValueCodec<T>::Put(ItemSlot{*items, i}, list[i], form);
        }
    }
    template <class Slot>
    static void Get(const Slot& slot, std::vector<T>& list, SettingsForm form) {
        const auto items = slot.GetArray();
        std::vector<T> read(items->Size());
        for (std::size_t i = 0; i < read.size(); ++i) {
            ValueCodec<T>::Get(ConstItemSlot{*items, i}, read[i], form);
        }
        list.swap(read);
    }
};

// A byte string is one binary element.
template <>
struct ValueCodec<std::vector<unsigned char>> {
    template <class Slot>
    static void Put(const Slot& slot, const std::vector<unsigned char>& value, SettingsForm) {
        slot.Put(value);
    }
    template <class Slot>
    static void Get(const Slot& slot, std::vector<unsigned char>& value, SettingsForm) {
        slot.Get(value);
    }
};

// A list of shared records as a nested array of containers. Writing a null element raises
// std::invalid_argument; reading builds one new default record per item, then reads it.
template <class Record>
struct ValueCodec<SharedList<Record>> {
    template <class Slot>
    static void Put(const Slot& slot, const SharedList<Record>& list, SettingsForm form) {
        for (const auto& item : list) {
            if (!item) throw std::invalid_argument("a settings list holds a null element");
        }
        const auto items = slot.CreateArray(list.size());
        for (std::size_t i = 0; i < list.size(); ++i) {
            RecordCodec<Record>::Write(*list[i], *items->CreateContainer(i), form);
        }
    }
    template <class Slot>
    static void Get(const Slot& slot, SharedList<Record>& list, SettingsForm form) {
        const auto items = slot.GetArray();
        SharedList<Record> read;
        read.reserve(items->Size());
        for (std::size_t i = 0; i < items->Size(); ++i) {
            const auto record = boost::make_shared<Record>();
            RecordCodec<Record>::Read(*record, *items->GetContainer(i), form);
            read.push_back(record);
        }
        list = std::move(read);
    }
};

// Raises the container's element access error (invalid data) for an array under the tag that has
// fewer items than the form needs.
[[noreturn]] void ThrowShortArray(const basalt::Serialization::Tag& tag);

}  // namespace detail

// Stores the field under the tag: a plain value as its element, a Lockable in the given form.
template <class T>
void PutField(basalt::Serialization::IContainer& container, const basalt::Serialization::Tag& tag,
              const T& value, SettingsForm form) {
    detail::ValueCodec<T>::Put(detail::ElementSlot{container, tag}, value, form);
}

template <class T>
void PutField(basalt::Serialization::IContainer& container, const basalt::Serialization::Tag& tag,
              const Lockable<T>& field, SettingsForm form) {
    if (form == SettingsForm::kPlain) {
        PutField(container, tag, field.value, form);
        return;
    }
    const auto items = container.CreateArray(tag, 3);
    detail::ValueCodec<T>::Put(detail::ItemSlot{*items, 0}, field.value, form);
    detail::ValueCodec<T>::Put(detail::ItemSlot{*items, 1}, field.policyValue, form);
    items->Set(2, field.locked);
}

// Reads what PutField stores. Raises the container's element access error for a missing or
// mistyped element (a lockable that is no array or has fewer than three items among them); the
// field is then unchanged.
template <class T>
void GetField(const basalt::Serialization::IContainer& container,
              const basalt::Serialization::Tag& tag, T& value, SettingsForm form) {
    detail::ValueCodec<T>::Get(detail::ConstElementSlot{container, tag}, value, form);
}

template <class T>
void GetField(const basalt::Serialization::IContainer& container,
              const basalt::Serialization::Tag& tag, Lockable<T>& field, SettingsForm form) {
    Lockable<T> read = field;
    if (form == SettingsForm::kPlain) {
        GetField(container, tag, read.value, form);
        read.policyValue = T{};
        read.locked = false;
        field = std::move(read);
        return;
    }
    const auto items = container.GetArray(tag);
    if (items->Size() < 3) detail::ThrowShortArray(tag);
    detail::ValueCodec<T>::Get(detail::ConstItemSlot{*items, 0}, read.value, form);
    detail::ValueCodec<T>::Get(detail::ConstItemSlot{*items, 1}, read.policyValue, form);
    items->Get(2, read.locked);
    field = std::move(read);
}

// Read a plain element into a lockable field's own value and clear its policy value and flag:
// a signed 32-bit code (a scan type) and an array of wide texts (a mask list). Raise the
// container's element access error for a missing or mistyped element; the field is then
// unchanged.
void ReadUnlockedScanType(const basalt::Serialization::IContainer& container,
                          const basalt::Serialization::Tag& key, Lockable<LONG>& field);
void ReadUnlockedMaskList(const basalt::Serialization::IContainer& container,
                          const basalt::Serialization::Tag& key,
                          Lockable<std::vector<std::wstring>>& field);

// Reads the policy form of a field that settings records hold as a Lockable: the nested container
// under the tag holds "VLPRSS_Val" as (value, keepOwnValue) and the optional flags and names,
// which read as false or empty when missing or of another type; a record in the value holds its
// own fields value-only (see GetPolicyValue). Raises the container's element
// access error when the tag or "VLPRSS_Val" is missing or mistyped; the entry is then unchanged.
template <class T>
void GetPolicyEntry(const basalt::Serialization::IContainer& container,
                    const basalt::Serialization::Tag& tag, PolicyEntry<T>& entry);

// Reads the policy form of any other field: "VLPRSS_Val" holds the value itself, a nested record
// with every field of its own wrapped so (its version included).
template <class T>
void GetPolicyValue(const basalt::Serialization::IContainer& container,
                    const basalt::Serialization::Tag& tag, T& value) {
    GetField(detail::PolicyValueContainer(container), tag, value, SettingsForm::kPlain);
}

namespace detail {

struct PolicyMarks {
    bool mandatory = false;
    bool valueLocked = false;
    std::wstring lockPolicy;
    std::wstring lockGroup;
};

// The optional elements 1 to 4 of a field's policy form.
PolicyMarks GetPolicyMarks(const basalt::Serialization::IContainer& field);

}  // namespace detail

template <class T>
void GetPolicyEntry(const basalt::Serialization::IContainer& container,
                    const basalt::Serialization::Tag& tag, PolicyEntry<T>& entry) {
    const auto field = container.GetContainer(tag);
    const basalt::Serialization::Tag value_tag{0, GetPolicyKeyVal().c_str()};
    const auto pair = field->GetArray(value_tag);
    if (pair->Size() < 2) detail::ThrowShortArray(value_tag);
    PolicyEntry<T> read;
    // A record or a list of records in the value holds its fields value-only.
    const detail::PolicyValueArray items(*pair);
    detail::ValueCodec<T>::Get(detail::ConstItemSlot{items, 0}, read.value, SettingsForm::kPlain);
    pair->Get(1, read.keepOwnValue);
    detail::PolicyMarks marks = detail::GetPolicyMarks(*field);
    read.mandatory = marks.mandatory;
    read.valueLocked = marks.valueLocked;
    read.lockPolicy = std::move(marks.lockPolicy);
    read.lockGroup = std::move(marks.lockGroup);
    entry = std::move(read);
}

// Reads a policy record's version: "VLPRSS_Val" under the version key holds (major, minor).
void GetPolicyVersion(const basalt::Serialization::IContainer& container,
                      basalt::Serialization::VersionInfo& version);

}  // namespace Orvex::Settings
