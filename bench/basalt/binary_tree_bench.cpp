// Writing and reading about 100,000 mixed elements in the in-memory tree's binary form, side by
// side with msgpack packing and unpacking the same records (integer keys, UTF-16 text); writing
// also at a tenth and at eleven times that many records (about 0.1, 1 and 11 MB of msgpack).
#include "basalt/serialization/stldt_container.h"
#include "basalt/serialization/version.h"

#include "kernel/utf16.h"

#include <benchmark/benchmark.h>
#include <msgpack.hpp>

#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace basalt::Serialization;

// One record of 8 fields; with its version element (an array of 2 items) it is 11 elements.
struct Record {
    LONG id = 0;
    ULONGLONG size = 0;
    std::wstring name;
    std::string path;
    bool enabled = false;
    std::vector<unsigned char> hash;
    short level = 0;
    unsigned char kind = 0;
};

constexpr std::size_t kRecords = 9000;  // 99,000 elements

// Ids need to differ only within one container: kItems sits in the root and kId in a record, so
// both can be 1. Pack writes these ids as map keys, and the case labels in Unpack repeat them as
// plain numbers, so a changed id must be changed there too.
const Tag kItems(1, L"Items");
const Tag kId(1, L"Id");
const Tag kSize(2, L"Size");
const Tag kName(3, L"Name");
const Tag kPath(4, L"Path");
const Tag kEnabled(5, L"Enabled");
const Tag kHash(6, L"Hash");
const Tag kLevel(7, L"Level");
const Tag kKind(8, L"Kind");

std::vector<Record> MakeRecords(std::size_t count) {
    std::vector<Record> records(count);
    for (std::size_t i = 0; i < records.size(); ++i) {
        Record& r = records[i];
        // The largest run has 99,000 records, so the last id is 98,999 * 7919 = 783,973,081, which
        // still fits a 32-bit LONG.
        r.id = static_cast<LONG>(i * 7919);
        // Widening before the shift keeps the high bits: record 8999 gets 9,436,135,424, which is
        // beyond 32 bits. The sizes therefore run from zero up to values that need a 64-bit
        // integer.
        r.size = ULONGLONG{i} << 20;
        // The Cyrillic letters have a non-zero high byte in UTF-16, so the text exercises both
        // bytes of a unit.
        r.name = L"\u041e\u0431\u044a\u0435\u043a\u0442 " + std::to_wstring(i);
        r.path = "C:\\Data\\folder\\file_" + std::to_string(i) + ".bin";
        r.enabled = i % 3 == 0;
        // The cast wraps at 256, so record 256 has the same 16 bytes as record 0.
        r.hash.assign(16, static_cast<unsigned char>(i));
        r.level = static_cast<short>(i % 5);
        r.kind = static_cast<unsigned char>(i % 11);
    }
    return records;
}

// Records are built once for each count and kept for the whole run, so the benchmarks fetch them
// before their loops and do not time the building. References stay valid when another count is
// added, because std::map does not move its elements.
const std::vector<Record>& Records(std::size_t count = kRecords) {
    static std::map<std::size_t, std::vector<Record>> made;
    auto& records = made[count];
    if (records.empty()) records = MakeRecords(count);
    return records;
}

// ---- In-memory tree

boost::shared_ptr<IExtendedContainer<IGetBinarySupport, IContainer>> BuildTree(
    const std::vector<Record>& records) {
    auto tree = StlDTree::CreateContainer();
    WriteVersion(*tree, kVersionInfoTag, 1, 0);
    // The array is given its length here, and the loop then fills slot i with a container of its
    // own. The root holds two elements, the version and this array, which Pack mirrors with a map
    // of two.
    const auto items = tree->CreateArray(kItems, records.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
        const Record& r = records[i];
        const auto item = items->CreateContainer(i);
        WriteVersion(*item, kVersionInfoTag, 1, 0);
        item->Put(kId, r.id);
        item->Put(kSize, r.size);
        item->Put(kName, r.name);
        item->Put(kPath, r.path);
        item->Put(kEnabled, r.enabled);
        item->Put(kHash, r.hash);
        item->Put(kLevel, r.level);
        item->Put(kKind, r.kind);
    }
    return tree;
}

std::vector<char> TreeBytes(const std::vector<Record>& records) {
    std::vector<char> bytes;
    // A failed write ends in an exception, so an empty or partial buffer is not timed as if it
    // were a result.
    if (!BuildTree(records)->GetBinary(bytes, false)) throw std::runtime_error("write failed");
    return bytes;
}

std::vector<Record> ReadTree(const std::vector<char>& bytes) {
    const boost::shared_ptr<const IContainer> tree =
        StlDTree::CreateContainerFromBinary(bytes.data(), bytes.size());
    const auto items = tree->GetArray(kItems);
    // The count comes from the array that was read, not from kRecords, so the same reader serves
    // whatever number of records the bytes hold.
    std::vector<Record> records(items->Size());
    for (std::size_t i = 0; i < records.size(); ++i) {
        Record& r = records[i];
        const auto item = items->GetContainer(i);
        // The version numbers are read and dropped: they are part of each record's elements, so
        // reading them belongs to the measured work.
        std::uint16_t major = 0, minor = 0;
        ReadVersion(*item, kVersionInfoTag, major, minor);
        item->Get(kId, r.id);
        item->Get(kSize, r.size);
        item->Get(kName, r.name);
        item->Get(kPath, r.path);
        item->Get(kEnabled, r.enabled);
        item->Get(kHash, r.hash);
        item->Get(kLevel, r.level);
        item->Get(kKind, r.kind);
    }
    return records;
}

// ---- msgpack: the same records as maps keyed by the same ids, text as UTF-16 bytes

void PackUtf16(msgpack::packer<msgpack::sbuffer>& packer, const std::wstring& text) {
    // value() requires that the conversion succeeded; the text made by MakeRecords is plain
    // letters, a space and digits.
    const std::u16string units = platform::WideToUtf16(text).value();
    std::string bytes;
    bytes.reserve(units.size() * 2);
    for (const char16_t unit : units) {
        // The high byte goes first, so U+041E becomes 04 1E. UnpackUtf16 puts the units together
        // in the same order, and the two must change together.
        bytes.push_back(static_cast<char>(unit >> 8));
        bytes.push_back(static_cast<char>(unit));
    }
    // A msgpack bin is a header with the length followed by the raw body; the length counts bytes,
    // not UTF-16 units.
    packer.pack_bin(static_cast<std::uint32_t>(bytes.size()));
    packer.pack_bin_body(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
}

std::wstring UnpackUtf16(const msgpack::object& object) {
    // The union member is read without a type check, so the object must have been packed as bin,
    // as PackUtf16 does.
    const auto& bin = object.via.bin;
    // The division drops an odd last byte, so the loop stays within bin.size: 5 bytes would give 2
    // units.
    std::u16string units(bin.size / 2, u'\0');
    for (std::size_t i = 0; i < units.size(); ++i) {
        // The casts to unsigned char stop sign extension. With a signed char, a low byte of 0x8A
        // would become negative and its set upper bits would overwrite the high byte in the OR.
        units[i] = static_cast<char16_t>((static_cast<unsigned char>(bin.ptr[2 * i]) << 8) |
                                         static_cast<unsigned char>(bin.ptr[2 * i + 1]));
    }
    return platform::Utf16ToWide(units);
}

// Writes one key and its value, a pair of numbers, with no map header. The caller must already
// have opened a map and counted this as one of its entries.
void PackVersion(msgpack::packer<msgpack::sbuffer>& packer) {
    packer.pack(std::uint32_t{0xFF00});
    packer.pack_array(2);
    packer.pack(std::uint16_t{1});
    packer.pack(std::uint16_t{0});
}

msgpack::sbuffer Pack(const std::vector<Record>& records) {
    msgpack::sbuffer buffer;
    msgpack::packer<msgpack::sbuffer> packer(buffer);
    // msgpack stores the number of entries ahead of them, so this 2 must match what follows: the
    // version and the items. A wrong count would make the reader take later data for keys or
    // values.
    packer.pack_map(2);
    PackVersion(packer);
    packer.pack(kItems.id);
    packer.pack_array(static_cast<std::uint32_t>(records.size()));
    for (const Record& r : records) {
        // Nine entries: the version and the eight fields. Adding a field here means raising this
        // number as well.
        packer.pack_map(9);
        PackVersion(packer);
        // The comma operator runs left to right, so the key is written before its value, as the
        // map format needs.
        packer.pack(kId.id), packer.pack(r.id);
        packer.pack(kSize.id), packer.pack(r.size);
        packer.pack(kName.id), PackUtf16(packer, r.name);
        packer.pack(kPath.id), packer.pack(r.path);
        packer.pack(kEnabled.id), packer.pack(r.enabled);
        packer.pack(kHash.id), packer.pack(r.hash);
        packer.pack(kLevel.id), packer.pack(r.level);
        packer.pack(kKind.id), packer.pack(r.kind);
    }
    return buffer;
}

std::vector<Record> Unpack(const msgpack::sbuffer& buffer) {
    // The handle owns the memory behind the parsed objects, so it has to outlive the loops below.
    // The values are copied into the records, which is why these can be returned after the handle
    // is gone.
    const msgpack::object_handle handle = msgpack::unpack(buffer.data(), buffer.size());
    const msgpack::object_map& root = handle.get().via.map;
    std::vector<Record> records;
    for (std::uint32_t k = 0; k < root.size; ++k) {
        // Passes over the root's version entry. The items are found by key, so the order of the
        // root's entries does not matter.
        if (root.ptr[k].key.as<std::uint32_t>() != kItems.id) continue;
        const msgpack::object_array& items = root.ptr[k].val.via.array;
        records.resize(items.size);
        for (std::uint32_t i = 0; i < items.size; ++i) {
            Record& r = records[i];
            const msgpack::object_map& fields = items.ptr[i].via.map;
            for (std::uint32_t f = 0; f < fields.size; ++f) {
                const msgpack::object& value = fields.ptr[f].val;
                // A case label needs a constant expression, which a const Tag object is not, so
                // the ids stand here as literals. A key without a case is skipped and its field
                // keeps the default value.
                switch (fields.ptr[f].key.as<std::uint32_t>()) {
                    case 0xFF00:
                        value.via.array.ptr[0].as<std::uint16_t>();
                        break;
                    case 1:
                        r.id = value.as<LONG>();
                        break;
                    case 2:
                        r.size = value.as<ULONGLONG>();
                        break;
                    case 3:
                        r.name = UnpackUtf16(value);
                        break;
                    case 4:
                        r.path = value.as<std::string>();
                        break;
                    case 5:
                        r.enabled = value.as<bool>();
                        break;
                    case 6:
                        r.hash = value.as<std::vector<unsigned char>>();
                        break;
                    case 7:
                        r.level = value.as<short>();
                        break;
                    case 8:
                        r.kind = value.as<unsigned char>();
                        break;
                }
            }
        }
    }
    return records;
}

// ---- Benchmarks: records to bytes, bytes to records

void BM_TreeWrite(benchmark::State& state) {
    const auto& records = Records(static_cast<std::size_t>(state.range(0)));
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::vector<char> form = TreeBytes(records);
        // The records do not change between iterations, so the size seen last stands for them all
        // and can be multiplied by the iteration count after the loop.
        bytes = form.size();
        benchmark::DoNotOptimize(form.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
    state.counters["bytes"] = static_cast<double>(bytes);
}
// The arguments are record counts, 900, 9000 and 99,000, and reach Records through state.range(0).
BENCHMARK(BM_TreeWrite)
    ->Arg(kRecords / 10)
    ->Arg(kRecords)
    ->Arg(kRecords * 11)
    ->Unit(benchmark::kMillisecond);

void BM_MsgpackPack(benchmark::State& state) {
    const auto& records = Records(static_cast<std::size_t>(state.range(0)));
    std::size_t bytes = 0;
    for (auto _ : state) {
        const msgpack::sbuffer buffer = Pack(records);
        bytes = buffer.size();
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_MsgpackPack)
    ->Arg(kRecords / 10)
    ->Arg(kRecords)
    ->Arg(kRecords * 11)
    ->Unit(benchmark::kMillisecond);

void BM_TreeRead(benchmark::State& state) {
    // The input is written once before the loop, so the timing covers parsing, filling the records
    // and freeing both.
    const std::vector<char> form = TreeBytes(Records());
    for (auto _ : state) {
        const std::vector<Record> records = ReadTree(form);
        benchmark::DoNotOptimize(records.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * form.size()));
}
BENCHMARK(BM_TreeRead)->Unit(benchmark::kMillisecond);

void BM_MsgpackUnpack(benchmark::State& state) {
    const msgpack::sbuffer buffer = Pack(Records());
    for (auto _ : state) {
        const std::vector<Record> records = Unpack(buffer);
        benchmark::DoNotOptimize(records.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * buffer.size()));
}
BENCHMARK(BM_MsgpackUnpack)->Unit(benchmark::kMillisecond);

// The form alone, from a built tree and into a tree, without the records on either side.
void BM_TreeGetBinaryOnly(benchmark::State& state) {
    // The tree is built once and written out on each iteration, while the output vector starts
    // empty each time, so its allocation is part of the timing.
    const auto tree = BuildTree(Records());
    for (auto _ : state) {
        std::vector<char> form;
        benchmark::DoNotOptimize(tree->GetBinary(form, false));
    }
}
BENCHMARK(BM_TreeGetBinaryOnly)->Unit(benchmark::kMillisecond);

void BM_TreeParseOnly(benchmark::State& state) {
    const std::vector<char> form = TreeBytes(Records());
    for (auto _ : state) {
        // The returned tree is a temporary that dies at the end of this statement, so the time
        // includes freeing it as well as building it.
        benchmark::DoNotOptimize(StlDTree::CreateContainerFromBinary(form.data(), form.size()));
    }
}
BENCHMARK(BM_TreeParseOnly)->Unit(benchmark::kMillisecond);

void BM_MsgpackUnpackOnly(benchmark::State& state) {
    const msgpack::sbuffer buffer = Pack(Records());
    for (auto _ : state) {
        // The handle is a temporary too, so msgpack's release of its memory is timed in the same
        // way as the tree's.
        benchmark::DoNotOptimize(msgpack::unpack(buffer.data(), buffer.size()));
    }
}
BENCHMARK(BM_MsgpackUnpackOnly)->Unit(benchmark::kMillisecond);

}  // namespace
