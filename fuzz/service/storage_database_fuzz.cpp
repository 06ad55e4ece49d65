// A quarantine storage over a folder the input damages: the storage database of three stored
// objects with its bytes patched or its stored values replaced with values of any type, or an
// object's records file replaced by the input. Every object is listed, read back through its
// channel, its security and attributes, and packed; what a read pipe gives never exceeds the
// records file and the security record before it.
#include "damaged_database.h"
#include "storage.h"

#include "basalt/opl/variant_rows.h"
#include "blgate/qb_storage.h"
#include "blgate/storage.h"

#include "com/owners.h"
#include "kernel/backup.h"

#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Orvex::Service::detail::ObjectStore;
using service_fuzz::Check;
using service_fuzz::Column;
using service_fuzz::Input;
using service_fuzz::Patched;
using service_fuzz::ReadAll;
using service_fuzz::WriteAll;

// Lowest byte first: Le(11, 4) gives 0B 00 00 00.
std::string Le(std::uint64_t value, int bytes) {
    std::string out;
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    return out;
}

// Gives 20 bytes laid out as a WIN32_STREAM_ID, then the name. The size counts the body alone, and
// the name's length is in bytes, so the two UTF-16 characters "s\0t\0" count as 4.
std::string Header(DWORD id, std::uint64_t size, const std::string& name = {}) {
    return Le(id, 4) + Le(0, 4) + Le(size, 8) + Le(name.size(), 4) + name;
}

// Filled once and kept in memory, so each input can start from the same undamaged files.
struct Setup {
    fs::path folder;                           // the storage folder each input gets
    std::map<std::string, std::string> files;  // a storage of three objects, by file name
    std::vector<std::string> records;          // the names of its records files
};

// Stores one object through an upload channel, as the console does.
void Upload(BLGate::IQBStorage* storage, const wchar_t* path, const std::string& records,
            const std::string& security, ULONG attributes) {
    platform::unique_bstr name(SysAllocString(path));
    platform::com_ptr<IDispatch> object;
    // The order is that of a whole upload: channel, records, security, attributes, then Commit.
    // Any failure traps, because later checks count on all three objects being stored.
    Check(SUCCEEDED(storage->CreateUploadChannel(name.get(), object.put())));
    platform::com_ptr<BLGate::IFileTransferChannel> channel;
    Check(SUCCEEDED(object->QueryInterface(BLGate::IID_IFileTransferChannel, channel.put_void())));
    platform::com_ptr<BLGate::IPipeData> pipe;
    Check(SUCCEEDED(channel->GetWritePipe(pipe.put())));
    // The pipe takes the records scrambled, as they travel.
    std::string scrambled = records;
    Orvex::Service::detail::RecordScrambler scrambler{BLGate::StreamKey{}};
    scrambler.Apply(reinterpret_cast<unsigned char*>(scrambled.data()), scrambled.size());
    Check(SUCCEEDED(pipe->Write(reinterpret_cast<const BYTE*>(scrambled.data()),
                                static_cast<ULONG>(scrambled.size()))));
    // Raw bytes in a BSTR with the length in bytes, so zeros within the security record are kept.
    platform::unique_bstr rights(
        SysAllocStringByteLen(security.data(), static_cast<UINT>(security.size())));
    Check(SUCCEEDED(channel->PutSecurityStream(rights.get())));
    Check(SUCCEEDED(channel->PutAttributes(attributes)));
    Check(SUCCEEDED(channel->Commit()));
}

const Setup& Prepared() {
    static const Setup setup = [] {
        Setup made;
        const fs::path root = service_fuzz::ScratchFolder("storage_database_fuzz");
        const fs::path made_folder = root / "template";
        {
            // The block drops these references to the store and its storage before the files are
            // read back below.
            auto store = std::make_shared<ObjectStore>(made_folder);
            platform::com_ptr<BLGate::IQBStorage> storage;
            Check(SUCCEEDED(Orvex::Service::detail::MakeStorage(store, BLGate::IID_IQBStorage,
                                                                storage.put_void())));
            // A 20-byte header and 8 body bytes, 28 in all.
            const std::string security = Header(BACKUP_SECURITY_DATA, 8) + std::string(8, '\x01');
            Upload(storage.get(), L"C:\\data\\report.doc", Header(BACKUP_DATA, 11) + "hello world",
                   security, 0x20);
            // Covers several record kinds in one stream: security first, then data, extended
            // attributes and a named alternate stream. The explicit lengths keep the zero bytes
            // that a plain literal would lose.
            Upload(storage.get(), L"D:\\share\\tool.exe",
                   security + Header(BACKUP_DATA, 4) + std::string("MZ\x90\0", 4) +
                       Header(BACKUP_EA_DATA, 3) + "ea!" +
                       Header(BACKUP_ALTERNATE_DATA, 5, std::string("s\0t\0", 4)) + "alt..",
                   security, 0x01);
            // The edge case: a path without a folder, no records and no security.
            Upload(storage.get(), L"noname", std::string(), std::string(), 0);
        }
        for (const auto& entry : fs::directory_iterator(made_folder)) {
            const std::string name = entry.path().filename().string();
            // SQLite's side files belong to a live connection, so they are left out of the set
            // copied for each input.
            if (name.find("-wal") != std::string::npos || name.find("-shm") != std::string::npos)
                continue;
            made.files[name] = ReadAll(entry.path());
            if (entry.path().extension() == ".records") made.records.push_back(name);
        }
        // Even the empty upload must have left a records file. The count also has to be non-zero
        // for the remainder that picks one of them in mode 2.
        Check(made.files.count("storage.db") == 1 && made.records.size() == 3);
        made.folder = root / "quarantine";
        return made;
    }();
    return setup;
}

constexpr Column kColumns[] = {
    {"objects", "uuid"},    {"objects", "path"},    {"objects", "name"}, {"objects", "virname"},
    {"objects", "virtype"}, {"objects", "level"},   {"objects", "time"}, {"objects", "size"},
    {"objects", "status"},  {"objects", "sent"},    {"objects", "user"}, {"objattrs", "uuid"},
    {"objattrs", "attrs"},  {"objattrs", "rights"},
};

// The close runs on both paths, because a failed sqlite3_open usually still hands back a handle,
// and closing a null one does nothing. Four rows are offered for three objects, so a choice can
// fall past the last and change nothing.
void Overwrite(const fs::path& file, Input& input) {
    sqlite3* db = nullptr;
    if (sqlite3_open(file.c_str(), &db) == SQLITE_OK)
        service_fuzz::Overwrite(db, kColumns, 4, input);
    sqlite3_close(db);
}

// Everything a pipe gives, up to a limit; false when it failed.
bool Drain(BLGate::IPipeData* pipe, std::size_t limit, std::size_t* total) {
    *total = 0;
    BYTE buffer[4096];
    // Each round ends the loop or adds at least one byte, so a pipe that never ends is caught by
    // the limit instead of hanging the run.
    for (;;) {
        ULONG read = 0;
        if (FAILED(pipe->Read(buffer, sizeof buffer, &read))) return false;
        Check(read <= sizeof buffer);
        if (read == 0) return true;
        *total += read;
        Check(*total <= limit);
    }
}

// Reads one row in three ways: as listed data, through its object channel and as a packed file.
// Calls that damage may make fail are let through, but once a channel has been opened it must
// offer its interface.
void ReadObject(BLGate::IQBStorage* storage, long long rowid, std::size_t largest_file) {
    platform::unique_variant request;
    if (!basalt::opl::RowIdToVariant(rowid, request.put())) return;
    platform::unique_variant rows;
    static_cast<void>(storage->GetData(*request.get(), rows.put()));

    platform::com_ptr<IDispatch> object;
    if (SUCCEEDED(storage->OpenObjectChannel(*request.get(), object.put()))) {
        platform::com_ptr<BLGate::IFileTransferChannel> channel;
        Check(SUCCEEDED(
            object->QueryInterface(BLGate::IID_IFileTransferChannel, channel.put_void())));
        platform::unique_bstr security;
        std::size_t security_size = 0;
        if (SUCCEEDED(channel->GetSecurityStream(security.put())) && security) {
            // Counted in bytes, to match the pipe's count; it stays 0 when no security is given,
            // so the limit is then the file size alone.
            security_size = SysStringByteLen(security.get());
        }
        ULONG attributes = 0;
        static_cast<void>(channel->GetAttributes(&attributes));
        platform::com_ptr<BLGate::IPipeData> pipe;
        if (SUCCEEDED(channel->GetReadPipe(pipe.put()))) {
            std::size_t total = 0;
            // The largest file of the folder is the bound whichever records file the row leads to:
            // with 8192 bytes and a 28-byte security record, 8220 may be read.
            static_cast<void>(Drain(pipe.get(), largest_file + security_size, &total));
        }
    }
    platform::com_ptr<IDispatch> packed;
    if (SUCCEEDED(storage->OpenPackedChannel(*request.get(), packed.put()))) {
        platform::com_ptr<BLGate::IFileReadChannel> channel;
        Check(SUCCEEDED(packed->QueryInterface(BLGate::IID_IFileReadChannel, channel.put_void())));
        platform::unique_variant size;
        // The type is checked before ullVal is read, since a VARIANT's members share storage.
        Check(SUCCEEDED(channel->GetSize(size.put())) && size->vt == VT_UI8);
        platform::com_ptr<BLGate::IPipeData> pipe;
        if (SUCCEEDED(channel->GetPipe(pipe.put()))) {
            std::size_t total = 0;
            // The announced size serves as the limit, so one byte more traps inside Drain. A
            // complete read must also not fall short of it, while a read that fails midway may.
            if (Drain(pipe.get(), size->ullVal, &total)) Check(total == size->ullVal);
        }
        static_cast<void>(channel->Close());
    }
}

}  // namespace

// Input: a mode byte (0: patch the database's bytes, 1: replace stored values, 2: the rest of
// the input is the records file of the object the next byte picks).
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Setup& setup = Prepared();
    Input input(data, size);
    // A remainder, so every byte value picks a mode: 4 acts as 1.
    const int mode = input.Byte() % 3;
    std::error_code ignored;
    // The error code keeps a missing folder or a failed removal from throwing.
    fs::remove_all(setup.folder, ignored);
    fs::create_directories(setup.folder);
    // All files are written back first, so nothing of the previous input's damage remains and only
    // the chosen file differs from the template.
    for (const auto& [name, bytes] : setup.files) WriteAll(setup.folder / name, bytes);
    const fs::path database = setup.folder / "storage.db";
    if (mode == 0) {
        WriteAll(database, Patched(setup.files.at("storage.db"), input));
    } else if (mode == 1) {
        Overwrite(database, input);
    } else {
        const std::string& name = setup.records[input.Byte() % setup.records.size()];
        // The bytes go in as they are, without scrambling, and may be empty when the input ends at
        // the pick.
        WriteAll(setup.folder / name, input.Rest());
    }
    // Measured after the damage, which may have lengthened a file, and before the store opens the
    // folder.
    std::size_t largest_file = 0;
    for (const auto& entry : fs::directory_iterator(setup.folder)) {
        if (entry.is_regular_file()) largest_file = std::max(largest_file, entry.file_size());
    }

    std::shared_ptr<ObjectStore> store;
    // The constructor reports a refused folder by throwing. Anything not derived from
    // std::exception would still end the run.
    try {
        store = std::make_shared<ObjectStore>(setup.folder);
    } catch (const std::exception&) {
        return 0;  // refused: the storage cannot be had
    }
    platform::com_ptr<BLGate::IQBStorage> storage;
    Check(SUCCEEDED(
        Orvex::Service::detail::MakeStorage(store, BLGate::IID_IQBStorage, storage.put_void())));
    // Left empty, this request names no row, unlike the row ids ReadObject sends.
    platform::unique_variant all;
    platform::unique_variant rows;
    static_cast<void>(storage->GetData(*all.get(), rows.put()));
    // SQLite numbers a new table's rows from 1, so 0 and 4 ask for rows on either side of the
    // three stored objects.
    for (long long rowid = 0; rowid <= 4; ++rowid) ReadObject(storage.get(), rowid, largest_file);
    return 0;
}
