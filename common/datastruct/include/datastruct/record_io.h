// What every record serializer of this module shares: the version check, records carried in the
// VARIANT container or as the in-memory tree's binary form in a VARIANT byte array, with errors
// turned into false, and the lists of shared records that are copied and compared element-wise.
#pragma once

#include "basalt/serialization/com_variant_container.h"
#include "basalt/serialization/container.h"
#include "basalt/serialization/stldt_container.h"
#include "basalt/serialization/tag.h"
#include "basalt/serialization/version.h"
#include "datastruct/variant_helpers.h"

#include "com/com_error.h"
#include "com/variant.h"

#include <boost/smart_ptr/make_shared.hpp>
#include <boost/smart_ptr/shared_ptr.hpp>

#include <cstdint>
#include <exception>
#include <stdexcept>
#include <type_traits>
#include <vector>

namespace Orvex::detail {

// Reads the version element of a record whose reader accepts exactly one major version and
// returns the stored minor. Raises IncompatibleVersionError with file and too_new_line for a
// newer major, too_old_line for an older one (0 included).
std::uint16_t CheckRecordVersion(const basalt::Serialization::IContainer& container,
                                 std::uint16_t major, const char* file, std::int32_t too_new_line,
                                 std::int32_t too_old_line);

// The key (n, decimal text of n) of counter records, for n from 1 to 32. Raises std::out_of_range
// for any other n.
basalt::Serialization::Tag NumberedTag(std::uint32_t n);

// Writes a record's keys (n, decimal text of n) in the order a keys function visits them: scalars
// as they are, enumerations as LONG, nested records as containers and lists as arrays.
class KeyWriter {
public:
    explicit KeyWriter(basalt::Serialization::IContainer& container) : container_(container) {}

    template <class Value>
    void operator()(std::uint32_t key, const Value& value) {
        if constexpr (std::is_enum_v<Value>) {
            container_.Put(NumberedTag(key), static_cast<LONG>(value));
        } else {
            container_.Put(NumberedTag(key), value);
        }
    }

    template <class Record, class Read>
    void Nested(std::uint32_t key, const Record& record,
                void (*write)(const Record&, basalt::Serialization::IContainer&), Read) {
        write(record, *container_.CreateContainer(NumberedTag(key)));
    }

    // One LONG item per value, in order.
    void Longs(std::uint32_t key, const std::vector<LONG>& values) {
        const auto items = container_.CreateArray(NumberedTag(key), values.size());
        for (std::size_t i = 0; i < values.size(); ++i) items->Set(i, values[i]);
    }

    // One container per record, in order. Raises std::invalid_argument for a null element before
    // writing anything under the key.
    template <class Record, class Read>
    void Records(std::uint32_t key, const std::vector<boost::shared_ptr<Record>>& list,
                 void (*write)(const Record&, basalt::Serialization::IContainer&), Read) {
        for (const auto& item : list) {
            if (!item) throw std::invalid_argument("a record list holds a null element");
        }
        const auto items = container_.CreateArray(NumberedTag(key), list.size());
        for (std::size_t i = 0; i < list.size(); ++i) write(*list[i], *items->CreateContainer(i));
    }

private:
    basalt::Serialization::IContainer& container_;
};

// Reads what KeyWriter writes, in the same calls. Lists are read into new vectors that replace
// the old ones only after their last item.
class KeyReader {
public:
    explicit KeyReader(const basalt::Serialization::IContainer& container)
        : container_(container) {}

    template <class Value>
    void operator()(std::uint32_t key, Value& value) {
        if constexpr (std::is_enum_v<Value>) {
            LONG stored = 0;
            container_.Get(NumberedTag(key), stored);
            value = static_cast<Value>(stored);
        } else {
            container_.Get(NumberedTag(key), value);
        }
    }

    template <class Record, class Write>
    void Nested(std::uint32_t key, Record& record, Write,
                void (*read)(Record&, const basalt::Serialization::IContainer&)) {
        read(record, *container_.GetContainer(NumberedTag(key)));
    }

    void Longs(std::uint32_t key, std::vector<LONG>& values) {
        const auto items = container_.GetArray(NumberedTag(key));
        std::vector<LONG> read(items->Size());
        for (std::size_t i = 0; i < read.size(); ++i) items->Get(i, read[i]);
        values.swap(read);
    }

    // A new record with its defaults per item, read from the item's container.
    template <class Record, class Write>
    void Records(std::uint32_t key, std::vector<boost::shared_ptr<Record>>& list, Write,
                 void (*read)(Record&, const basalt::Serialization::IContainer&)) {
        const auto items = container_.GetArray(NumberedTag(key));
        std::vector<boost::shared_ptr<Record>> read_list;
        read_list.reserve(items->Size());
        for (std::size_t i = 0; i < items->Size(); ++i) {
            const auto record = boost::make_shared<Record>();
            read(*record, *items->GetContainer(i));
            read_list.push_back(record);
        }
        list.swap(read_list);
    }

private:
    const basalt::Serialization::IContainer& container_;
};

// Reads a record whose keys function visits (record, KeyReader, stored minor) into a copy and
// replaces the record with it; the version check as CheckRecordVersion.
template <class Record, class Keys>
void ReadKeyed(Record& record, const basalt::Serialization::IContainer& container,
               std::uint16_t major, const char* file, std::int32_t too_new_line,
               std::int32_t too_old_line, Keys keys) {
    const std::uint16_t minor =
        CheckRecordVersion(container, major, file, too_new_line, too_old_line);
    Record read = record;
    KeyReader reader(container);
    keys(read, reader, minor);
    record = std::move(read);
}

// Writes version (major, minor) and every key the keys function visits for that minor.
template <class Record, class Keys>
void WriteKeyed(const Record& record, basalt::Serialization::IContainer& container,
                std::uint16_t major, std::uint16_t minor, Keys keys) {
    basalt::Serialization::WriteVersion(container, basalt::Serialization::kVersionInfoTag, major,
                                        minor);
    KeyWriter writer(container);
    keys(record, writer, minor);
}

// Writes the record into a new VARIANT container and hands its VARIANT to *out. False, *out
// untouched, when writing or building fails.
template <class Record, class Write>
bool RecordToVariant(const Record& record, VARIANT* out, Write write) noexcept {
    try {
        const auto container = basalt::Serialization::ComVariant::CreateContainer();
        write(record, *container);
        return SUCCEEDED(container->GetComVariant(out));
    } catch (const std::exception&) {
        return false;
    } catch (const _com_error&) {
        return false;
    }
}

// Reads a copy of the record from a received VARIANT container and replaces the record with it.
// False, record unchanged, when the VARIANT is no container or the record cannot be read.
template <class Record, class Read>
bool RecordFromVariant(const VARIANT& variant, Record& record, Read read) noexcept {
    try {
        const auto container =
            basalt::Serialization::ComVariant::CreateContainerFromVariant(variant);
        Record copy = record;
        read(copy, *container);
        record = std::move(copy);
        return true;
    } catch (const std::exception&) {
        return false;
    } catch (const _com_error&) {
        return false;
    }
}

// Writes the record into a new in-memory tree and stores the tree's binary form into *out as a
// VT_ARRAY|VT_UI1. False, *out untouched, when writing or storing fails.
template <class Record, class Write>
bool RecordToBytes(const Record& record, VARIANT* out, Write write) noexcept {
    try {
        const auto tree = basalt::Serialization::StlDTree::CreateContainer();
        write(record, *tree);
        std::vector<char> bytes;
        if (!tree->GetBinary(bytes, false)) return false;
        return BinaryToVariant(bytes, out);
    } catch (const std::exception&) {
        return false;
    } catch (const _com_error&) {
        return false;
    }
}

// Reads the record from the in-memory tree whose binary form a VT_ARRAY|VT_UI1 holds and replaces
// the record with it. False, record unchanged, for any other VARIANT (without reading), for
// malformed bytes and for a record that cannot be read.
template <class Record, class Read>
bool RecordFromBytes(const VARIANT& variant, Record& record, Read read) noexcept {
    try {
        std::vector<char> bytes;
        if (!VariantToBinary(variant, bytes)) return false;
        const auto tree = basalt::Serialization::StlDTree::CreateContainerFromRange(
            bytes.data(), bytes.data() + bytes.size());
        Record copy = record;
        read(copy, *tree);
        record = std::move(copy);
        return true;
    } catch (const std::exception&) {
        return false;
    } catch (const _com_error&) {
        return false;
    }
}

// True when both lists have the same length and the records at each position are equal (two
// null elements are equal, a null and a record are not).
template <class Record>
bool EqualPointees(const std::vector<boost::shared_ptr<Record>>& a,
                   const std::vector<boost::shared_ptr<Record>>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (!a[i] || !b[i]) {
            if (a[i] || b[i]) return false;
            continue;
        }
        if (!(*a[i] == *b[i])) return false;
    }
    return true;
}

// A new record for every element of the list, in order; a null element stays null.
template <class Record>
std::vector<boost::shared_ptr<Record>> ClonePointees(
    const std::vector<boost::shared_ptr<Record>>& list) {
    std::vector<boost::shared_ptr<Record>> copy;
    copy.reserve(list.size());
    for (const auto& item : list) {
        copy.push_back(item ? boost::make_shared<Record>(*item) : boost::shared_ptr<Record>());
    }
    return copy;
}

}  // namespace Orvex::detail
