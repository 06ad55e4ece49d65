// A generated tree of about 1 MB (nested containers and arrays, texts, integers, byte arrays)
// through the in-memory tree's binary form and through msgpack, side by side: writing, reading
// into a tree, and reading and walking every value; the heap a read tree holds is a counter.
#include "basalt/serialization/stldt_container.h"
#include "basalt/serialization/version.h"

#include "kernel/utf16.h"

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <msgpack.hpp>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace basalt::Serialization;

struct File {
    std::wstring name;
    ULONGLONG size = 0;
    ULONG attributes = 0;
    std::vector<unsigned char> data;
};

// The owner's name and sid lie flat here, but both written forms put them in a nested container of
// their own under kOwner. The files become an array of containers inside the folder's container.
struct Folder {
    LONG id = 0;
    std::wstring name;
    std::string path;
    ULONGLONG size = 0;
    bool shared = false;
    std::vector<unsigned char> hash;
    std::wstring owner;
    std::vector<unsigned char> sid;
    std::vector<File> files;
    short level = 0;
};

// 750 folders with 8 files each make 6000 file containers; changing either number changes the
// input size that the counters report.
constexpr std::size_t kFolders = 750;
constexpr std::size_t kFilesPerFolder = 8;

// Ids start again at 1 inside each kind of container, so kId, kOwnerName and kFileName share the
// value 1 without a clash. MsgpackWalk repeats the folder ids as case labels, and reads the owner
// and file fields by their position.
const Tag kFoldersTag(1, L"Folders");
const Tag kId(1, L"Id");
const Tag kName(2, L"Name");
const Tag kPath(3, L"Path");
const Tag kSize(4, L"Size");
const Tag kShared(5, L"Shared");
const Tag kHash(6, L"Hash");
const Tag kOwner(7, L"Owner");
const Tag kFiles(8, L"Files");
const Tag kLevel(9, L"Level");
const Tag kOwnerName(1, L"Name");
const Tag kOwnerSid(2, L"Sid");
const Tag kFileName(1, L"Name");
const Tag kFileSize(2, L"Size");
const Tag kFileAttributes(3, L"Attributes");
const Tag kFileData(4, L"Data");

// The cast keeps the low 8 bits, so the bytes count up from seed * 31 and wrap after 255: seed 1
// and size 4 give 31, 32, 33, 34. The result depends on the arguments alone, so each run has the
// same data.
std::vector<unsigned char> Bytes(std::size_t size, std::size_t seed) {
    std::vector<unsigned char> bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<unsigned char>(seed * 31 + i);
    return bytes;
}

std::vector<Folder> MakeFolders() {
    std::vector<Folder> folders(kFolders);
    for (std::size_t i = 0; i < folders.size(); ++i) {
        Folder& f = folders[i];
        f.id = static_cast<LONG>(i * 7919);
        f.name = L"\u041f\u0430\u043f\u043a\u0430 " + std::to_wstring(i);
        f.path = "C:\\Data\\share\\folder_" + std::to_string(i);
        // From folder 256 on the size needs more than 32 bits, since 256 << 24 is 2^32; the
        // widening before the shift keeps those bits.
        f.size = ULONGLONG{i} << 24;
        f.shared = i % 2 == 0;
        f.hash = Bytes(32, i);
        // The remainder gives 17 different owners, repeated over the 750 folders.
        f.owner = L"DOMAIN\\user" + std::to_wstring(i % 17);
        // The seed is one higher than for the hash, so the sid is not just the first 28 bytes of
        // the hash.
        f.sid = Bytes(28, i + 1);
        f.level = static_cast<short>(i % 7);
        f.files.resize(kFilesPerFolder);
        for (std::size_t k = 0; k < f.files.size(); ++k) {
            File& file = f.files[k];
            file.name = L"document_" + std::to_wstring(i) + L"_" + std::to_wstring(k) + L".docx";
            // The file index goes into the upper half: file 0 of folder 5 has size 5, and file 1
            // has 4,294,967,301. Both small and 64-bit integers are thus written.
            file.size = (ULONGLONG{k} << 32) + i;
            // k runs from 0 to 7 and fills the three low bits, which 0x20 leaves clear, so the
            // values are 0x20 to 0x27.
            file.attributes = static_cast<ULONG>(0x20 | k);
            // Lengths grow with the file index, from 24 bytes for file 0 to 52 for file 7.
            file.data = Bytes(24 + k * 4, i + k);
        }
    }
    return folders;
}

// The folders are made on the first call and shared by the benchmarks as const data. Each
// benchmark calls this before its loop, so making them is not timed.
const std::vector<Folder>& Folders() {
    static const std::vector<Folder> folders = MakeFolders();
    return folders;
}

// Heap bytes in use now, large blocks included.
std::size_t HeapInUse() {
    // glibc counts blocks from its arenas in uordblks and blocks mapped on their own in hblkhd, so
    // the sum is needed to see large allocations. The fields are size_t, unlike the int fields of
    // mallinfo.
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// ---- In-memory tree

std::vector<char> TreeWrite(const std::vector<Folder>& folders) {
    const auto tree = StlDTree::CreateContainer();
    // The version is written at the root alone; folders and files carry none, and MsgpackWrite
    // does the same so that both forms hold the same values.
    WriteVersion(*tree, kVersionInfoTag, 1, 0);
    const auto items = tree->CreateArray(kFoldersTag, folders.size());
    for (std::size_t i = 0; i < folders.size(); ++i) {
        const Folder& f = folders[i];
        const auto folder = items->CreateContainer(i);
        folder->Put(kId, f.id);
        folder->Put(kName, f.name);
        folder->Put(kPath, f.path);
        folder->Put(kSize, f.size);
        folder->Put(kShared, f.shared);
        folder->Put(kHash, f.hash);
        const auto owner = folder->CreateContainer(kOwner);
        owner->Put(kOwnerName, f.owner);
        owner->Put(kOwnerSid, f.sid);
        // The length is fixed when the array is created, and the inner loop fills each slot with a
        // container of four fields.
        const auto files = folder->CreateArray(kFiles, f.files.size());
        for (std::size_t k = 0; k < f.files.size(); ++k) {
            const File& source = f.files[k];
            const auto file = files->CreateContainer(k);
            file->Put(kFileName, source.name);
            file->Put(kFileSize, source.size);
            file->Put(kFileAttributes, source.attributes);
            file->Put(kFileData, source.data);
        }
        // The level follows the files array, so a plain field also comes after the nested data;
        // MsgpackWrite keeps this order.
        folder->Put(kLevel, f.level);
    }
    std::vector<char> bytes;
    if (!tree->GetBinary(bytes, false)) throw std::runtime_error("write failed");
    return bytes;
}

// Reads every value back; the sum keeps the reads from being optimised away.
std::size_t TreeWalk(const IContainer& tree) {
    std::size_t sum = 0;
    std::uint16_t major = 0, minor = 0;
    ReadVersion(tree, kVersionInfoTag, major, minor);
    const auto items = tree.GetArray(kFoldersTag);
    // One folder and one file are overwritten again and again, so the walk keeps no list of what
    // it has read and f.files stays empty. MsgpackWalk works the same way.
    Folder f;
    File file;
    for (std::size_t i = 0; i < items->Size(); ++i) {
        const auto folder = items->GetContainer(i);
        folder->Get(kId, f.id);
        folder->Get(kName, f.name);
        folder->Get(kPath, f.path);
        folder->Get(kSize, f.size);
        folder->Get(kShared, f.shared);
        folder->Get(kHash, f.hash);
        const auto owner = folder->GetContainer(kOwner);
        owner->Get(kOwnerName, f.owner);
        owner->Get(kOwnerSid, f.sid);
        const auto files = folder->GetArray(kFiles);
        for (std::size_t k = 0; k < files->Size(); ++k) {
            const auto item = files->GetContainer(k);
            item->Get(kFileName, file.name);
            item->Get(kFileSize, file.size);
            item->Get(kFileAttributes, file.attributes);
            item->Get(kFileData, file.data);
            // The additions are unsigned, so an overflow would wrap without undefined behaviour;
            // the total is a use of the values and has no meaning of its own.
            sum += file.name.size() + file.data.size() + file.size + file.attributes;
        }
        folder->Get(kLevel, f.level);
        sum += f.name.size() + f.path.size() + f.hash.size() + f.owner.size() + f.sid.size() +
               static_cast<std::size_t>(f.id) + f.size + f.shared + f.level;
    }
    // MsgpackWalk adds up the same lengths and numbers, version included, so equal data gives
    // equal sums from both walks.
    return sum + major + minor;
}

// ---- msgpack: the same values as maps keyed by the same ids, wide text as UTF-16 bytes

using Packer = msgpack::packer<msgpack::sbuffer>;

// Each UTF-16 unit becomes two bytes, high byte first, and the bin length is in bytes: the 17
// characters of "document_0_0.docx" take 34. UnpackWide relies on this layout.
void PackWide(Packer& packer, const std::wstring& text) {
    const std::u16string units = platform::WideToUtf16(text).value();
    std::string bytes(units.size() * 2, '\0');
    for (std::size_t i = 0; i < units.size(); ++i) {
        bytes[2 * i] = static_cast<char>(units[i] >> 8);
        bytes[2 * i + 1] = static_cast<char>(units[i]);
    }
    packer.pack_bin(static_cast<std::uint32_t>(bytes.size()));
    packer.pack_bin_body(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
}

void UnpackWide(const msgpack::object& object, std::wstring& text) {
    // The object is taken to be a bin without a check, so this must be called on values that
    // PackWide wrote.
    const auto& bin = object.via.bin;
    std::u16string units(bin.size / 2, u'\0');
    for (std::size_t i = 0; i < units.size(); ++i) {
        // Going through unsigned char keeps a byte of 0x80 or more from turning negative and
        // spoiling the other half of the unit.
        units[i] = static_cast<char16_t>((static_cast<unsigned char>(bin.ptr[2 * i]) << 8) |
                                         static_cast<unsigned char>(bin.ptr[2 * i + 1]));
    }
    text = platform::Utf16ToWide(units);
}

msgpack::sbuffer MsgpackWrite(const std::vector<Folder>& folders) {
    msgpack::sbuffer buffer;
    Packer packer(buffer);
    // Two root entries follow: the version under 0xFF00 and the folder array. The header is
    // written first, so the count has to be right in advance.
    packer.pack_map(2);
    packer.pack(std::uint32_t{0xFF00});
    packer.pack_array(2);
    packer.pack(std::uint16_t{1});
    packer.pack(std::uint16_t{0});
    packer.pack(kFoldersTag.id);
    packer.pack_array(static_cast<std::uint32_t>(folders.size()));
    for (const Folder& f : folders) {
        // Nine entries, one for each folder tag. The owner map and the files array each count as
        // one, whatever they hold.
        packer.pack_map(9);
        packer.pack(kId.id), packer.pack(f.id);
        packer.pack(kName.id), PackWide(packer, f.name);
        packer.pack(kPath.id), packer.pack(f.path);
        packer.pack(kSize.id), packer.pack(f.size);
        packer.pack(kShared.id), packer.pack(f.shared);
        packer.pack(kHash.id), packer.pack(f.hash);
        // The value of this entry is itself a map of two, name first and sid second. MsgpackWalk
        // picks them by position, so their order is part of the format here.
        packer.pack(kOwner.id), packer.pack_map(2);
        packer.pack(kOwnerName.id), PackWide(packer, f.owner);
        packer.pack(kOwnerSid.id), packer.pack(f.sid);
        packer.pack(kFiles.id), packer.pack_array(static_cast<std::uint32_t>(f.files.size()));
        for (const File& file : f.files) {
            // The four fields must stay in this order, because MsgpackWalk reads them as entries 0
            // to 3 without looking at their keys.
            packer.pack_map(4);
            packer.pack(kFileName.id), PackWide(packer, file.name);
            packer.pack(kFileSize.id), packer.pack(file.size);
            packer.pack(kFileAttributes.id), packer.pack(file.attributes);
            packer.pack(kFileData.id), packer.pack(file.data);
        }
        packer.pack(kLevel.id), packer.pack(f.level);
    }
    return buffer;
}

// Copies the bin into the caller's vector, replacing its content. The vector can reuse the room it
// has from the previous value, and an empty bin leaves it empty.
void BytesOf(const msgpack::object& object, std::vector<unsigned char>& bytes) {
    const auto& bin = object.via.bin;
    bytes.assign(bin.ptr, bin.ptr + bin.size);
}

std::size_t MsgpackWalk(const msgpack::object& root) {
    std::size_t sum = 0;
    Folder f;
    File file;
    for (std::uint32_t r = 0; r < root.via.map.size; ++r) {
        const msgpack::object_kv& entry = root.via.map.ptr[r];
        // The version is told apart by its key; whatever else the root holds is taken for the
        // folder array, which works because MsgpackWrite writes just these two entries.
        if (entry.key.as<std::uint32_t>() == 0xFF00) {
            sum += entry.val.via.array.ptr[0].as<std::uint16_t>() +
                   entry.val.via.array.ptr[1].as<std::uint16_t>();
            continue;
        }
        const msgpack::object_array& items = entry.val.via.array;
        for (std::uint32_t i = 0; i < items.size; ++i) {
            const msgpack::object_map& fields = items.ptr[i].via.map;
            for (std::uint32_t k = 0; k < fields.size; ++k) {
                const msgpack::object& value = fields.ptr[k].val;
                // Folder fields are matched by key, so their order is free. The labels are the ids
                // of the folder tags, written as numbers because a case label must be a constant
                // expression.
                switch (fields.ptr[k].key.as<std::uint32_t>()) {
                    case 1:
                        f.id = value.as<LONG>();
                        break;
                    case 2:
                        UnpackWide(value, f.name);
                        break;
                    case 3:
                        value.convert(f.path);
                        break;
                    case 4:
                        f.size = value.as<ULONGLONG>();
                        break;
                    case 5:
                        f.shared = value.as<bool>();
                        break;
                    case 6:
                        BytesOf(value, f.hash);
                        break;
                    case 7:
                        // Entry 0 is the owner's name and entry 1 the sid, as MsgpackWrite laid
                        // them out; the keys are not compared.
                        UnpackWide(value.via.map.ptr[0].val, f.owner);
                        BytesOf(value.via.map.ptr[1].val, f.sid);
                        break;
                    case 8:
                        for (std::uint32_t n = 0; n < value.via.array.size; ++n) {
                            const msgpack::object_map& file_fields = value.via.array.ptr[n].via.map;
                            UnpackWide(file_fields.ptr[0].val, file.name);
                            file.size = file_fields.ptr[1].val.as<ULONGLONG>();
                            file.attributes = file_fields.ptr[2].val.as<ULONG>();
                            BytesOf(file_fields.ptr[3].val, file.data);
                            // Added inside the loop, because the next file overwrites these
                            // values.
                            sum +=
                                file.name.size() + file.data.size() + file.size + file.attributes;
                        }
                        break;
                    case 9:
                        f.level = value.as<short>();
                        break;
                }
            }
            // Runs after the last field of the folder has been read, so the sum does not depend on
            // the order in which the fields came.
            sum += f.name.size() + f.path.size() + f.hash.size() + f.owner.size() + f.sid.size() +
                   static_cast<std::size_t>(f.id) + f.size + f.shared + f.level;
        }
    }
    return sum;
}

// ---- Writing: the values to bytes

void BM_NestedTreeWrite(benchmark::State& state) {
    const auto& folders = Folders();
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::vector<char> form = TreeWrite(folders);
        // The folders are constant, so the size is the same for each iteration and the last one
        // serves for the totals below.
        bytes = form.size();
        benchmark::DoNotOptimize(form.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_NestedTreeWrite)->Unit(benchmark::kMillisecond);

void BM_NestedMsgpackWrite(benchmark::State& state) {
    const auto& folders = Folders();
    std::size_t bytes = 0;
    for (auto _ : state) {
        const msgpack::sbuffer buffer = MsgpackWrite(folders);
        bytes = buffer.size();
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_NestedMsgpackWrite)->Unit(benchmark::kMillisecond);

// ---- Reading into a tree; the heap the read tree holds, against the input's size

void BM_NestedTreeRead(benchmark::State& state) {
    const std::vector<char> form = TreeWrite(Folders());
    // Taken once the input bytes exist, so their own memory is not counted as the tree's.
    const std::size_t before = HeapInUse();
    {
        // The tree lives just in this block: it is measured while alive and freed before the timed
        // loop starts, so the heap reading does not add to the measured time.
        const auto tree = StlDTree::CreateContainerFromBinary(form.data(), form.size());
        state.counters["heap_bytes"] = static_cast<double>(HeapInUse() - before);
        // A ratio of 3, for instance, would mean that the tree holds three bytes of heap for each
        // byte of input.
        state.counters["heap_per_input"] =
            static_cast<double>(HeapInUse() - before) / static_cast<double>(form.size());
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(StlDTree::CreateContainerFromBinary(form.data(), form.size()));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * form.size()));
}
BENCHMARK(BM_NestedTreeRead)->Unit(benchmark::kMillisecond);

void BM_NestedMsgpackRead(benchmark::State& state) {
    const msgpack::sbuffer buffer = MsgpackWrite(Folders());
    const std::size_t before = HeapInUse();
    {
        // The handle keeps the parsed objects alive while the heap is read; the packed buffer was
        // allocated before the first reading and is left out, as with the tree.
        const msgpack::object_handle handle = msgpack::unpack(buffer.data(), buffer.size());
        state.counters["heap_bytes"] = static_cast<double>(HeapInUse() - before);
        state.counters["heap_per_input"] =
            static_cast<double>(HeapInUse() - before) / static_cast<double>(buffer.size());
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(msgpack::unpack(buffer.data(), buffer.size()));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * buffer.size()));
}
BENCHMARK(BM_NestedMsgpackRead)->Unit(benchmark::kMillisecond);

// ---- Reading and walking every value

void BM_NestedTreeReadWalk(benchmark::State& state) {
    const std::vector<char> form = TreeWrite(Folders());
    for (auto _ : state) {
        const auto tree = StlDTree::CreateContainerFromBinary(form.data(), form.size());
        // The tree is released at the end of the iteration, so parsing, walking and freeing are
        // timed together.
        benchmark::DoNotOptimize(TreeWalk(*tree));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * form.size()));
}
BENCHMARK(BM_NestedTreeReadWalk)->Unit(benchmark::kMillisecond);

void BM_NestedMsgpackReadWalk(benchmark::State& state) {
    const msgpack::sbuffer buffer = MsgpackWrite(Folders());
    for (auto _ : state) {
        const msgpack::object_handle handle = msgpack::unpack(buffer.data(), buffer.size());
        // The walked objects belong to the handle, which therefore has to stay in scope until
        // MsgpackWalk returns.
        benchmark::DoNotOptimize(MsgpackWalk(handle.get()));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * buffer.size()));
}
BENCHMARK(BM_NestedMsgpackReadWalk)->Unit(benchmark::kMillisecond);

}  // namespace
