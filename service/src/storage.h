// The stand-in's quarantine and backup storages: object rows and attributes in the storage
// tables, each object's backup records unscrambled in a file of its own, and the transfer
// channels that move them.
#pragma once

#include "database.h"
#include "storage_query.h"

#include "blgate/scramble.h"

#include "com/unknwn.h"
#include "kernel/types.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Orvex::Service::detail {

// Storage kinds as the controller takes them.
inline constexpr LONG kQuarantineStorage = 1;
inline constexpr LONG kBackupStorage = 2;

// One storage's folder and tables; shared by its storage objects and channels.
struct ObjectStore {
    // Opens (making) the folder and its tables; throws.
    explicit ObjectStore(std::filesystem::path folder);

    std::filesystem::path folder;
    std::mutex mutex;  // the database
    Database db;
    BLGate::StreamKey key = BLGate::ReadStreamKey();
    std::uint64_t next_temporary = 0;  // under mutex
    std::wstring default_folder;       // under mutex: the folder objects are restored to by default
    // Journals what was deleted (the objects' names) or that the storage was cleared; set
    // before the store is shared, called without the mutex held.
    std::function<void(bool cleared, const std::vector<std::wstring>& deleted)> audit;
    // The records file of an object's uuid.
    std::filesystem::path RecordsFile(const std::wstring& uuid) const;
    // A new file name in the folder for work in progress.
    std::filesystem::path TemporaryFile(const char* suffix);
};

// Scrambles (or unscrambles) a stream of backup records as it passes: headers and names in
// the clear, bodies XORed with the key from each body's first byte, extended attributes left
// alone. Bytes may come in pieces of any size.
class RecordScrambler {
public:
    explicit RecordScrambler(const BLGate::StreamKey& key) : key_(key) {}
    void Apply(unsigned char* bytes, std::size_t count) noexcept;
    // The body bytes of the data records that passed so far.
    std::uint64_t DataBytes() const noexcept { return data_bytes_; }

private:
    BLGate::StreamKey key_;
    unsigned char header_[20] = {};
    std::size_t header_have_ = 0;
    std::uint64_t name_left_ = 0;
    std::uint64_t body_left_ = 0;
    std::uint64_t body_done_ = 0;
    bool body_plain_ = false;
    bool body_data_ = false;
    std::uint64_t data_bytes_ = 0;
};

// Fills the store's objects table up to count rows of generated objects (without records
// files), in one transaction; throws DatabaseError.
void SeedObjects(ObjectStore& store, std::uint64_t count);

// The number of the store's objects and their total size in bytes, each at most 0xFFFFFFFF;
// throws DatabaseError.
void CountObjects(ObjectStore& store, ULONG& objects, ULONG& bytes);

// A new storage object of the store as riid (IQBStorage), opening with the query's rows.
HRESULT MakeStorage(std::shared_ptr<ObjectStore> store, REFIID riid, void** object,
                    StorageQuery query = {}) noexcept;

}  // namespace Orvex::Service::detail
