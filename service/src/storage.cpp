/*
 * Keeps objects in a folder: an SQLite database holds their rows and attributes, and an object's
 * bytes lie in a records file named by its uuid. MakeStorage hands out the COM storage, which
 * lists, deletes and restores objects and opens channels, whose pipes move the bytes. An upload
 * gathers into a temporary file, which Commit renames into place in the same step that adds the
 * rows; reading back opens the finished file. RecordScrambler follows the backup records through
 * the pipes in both directions. The store's mutex guards the database, and an upload's own mutex
 * is taken before it.
 */
#include "storage.h"

#include "with_blanket.h"

#include "basalt/opl/qb_objects.h"
#include "basalt/opl/variant_rows.h"
#include "blgate/qb_storage.h"
#include "blgate/storage.h"

#include "com/dispatch.h"
#include "com/owners.h"
#include "com/ref_counted.h"
#include "com/safearray.h"
#include "com/security.h"
#include "kernel/backup.h"
#include "kernel/environment.h"
#include "kernel/file.h"
#include "kernel/last_error.h"
#include "kernel/text_conversion.h"

#include <fcntl.h>
#include <libgcab.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Orvex::Service::detail {

namespace {

using BLGate::IFileReadChannel;
using BLGate::IFileTransferChannel;
using BLGate::IPipeData;
using BLGate::IQBStorage;

// Text that does not convert throws instead of being stored damaged. The COM calls below answer it
// with E_FAIL through their catch-all, apart from ObjectChannel::GetReadPipe and the uuid step of
// Storage::Delete, which catch std::invalid_argument themselves.
std::string Utf8(const std::wstring& text) {
    auto converted = platform::WideToUtf8(text);
    if (!converted) throw std::invalid_argument("text does not convert");
    return *converted;
}

std::wstring Wide(const std::string& text) {
    auto converted = platform::Utf8ToWide(text);
    if (!converted) throw std::invalid_argument("text does not convert");
    return *converted;
}

// Keeps apart the few errors a caller can act on and folds the rest into E_FAIL. A full disk, for
// example, becomes 0x80070070, while EIO is plain E_FAIL. Pass errno in at once, before another
// call can change it.
HRESULT ErrnoResult(int error) noexcept {
    switch (error) {
        case ENOSPC:
            return HRESULT_FROM_WIN32(ERROR_DISK_FULL);
        case ENOENT:
            return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
        case EACCES:
        case EPERM:
            return E_ACCESSDENIED;
        default:
            return E_FAIL;
    }
}

// An open descriptor, closed when it goes.
class Descriptor {
public:
    Descriptor() = default;
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() { Reset(); }
    // Two copies would close the same number twice, and by then the number may belong to another
    // file.
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const noexcept { return fd_; }
    // Takes over fd after closing the one held. Without an argument it leaves -1, so a second
    // Reset, or the destructor after it, closes nothing.
    void Reset(int fd = -1) noexcept {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_ = -1;
};

// The base of the pipes. Channels and the storage use DispatchObject instead, because they are
// handed out as IDispatch pointers.
template <class I>
using Object = WithBlanket<platform::RefCounted<I, IClientSecurity>>;
template <class I>
using DispatchObject =
    WithBlanket<platform::TableOnlyDispatch<platform::RefCounted<I, IClientSecurity>>>;

// The row ids a request names: one row id, a page of row ids, or a page of object rows.
std::vector<long long> RequestedIds(const VARIANT& request) {
    // The forms are tried from the narrowest to the widest. An empty result means the request
    // named nothing, which callers answer with E_INVALIDARG. Repeated ids are kept, so callers
    // must cope with them.
    std::vector<long long> ids;
    long long single = 0;
    if (basalt::opl::VariantToRowId(request, single)) return {single};
    // An empty page does not end the search; the request is still tried as object rows.
    if (basalt::opl::VariantToRowIds(request, ids) && !ids.empty()) return ids;
    std::vector<qb::object> rows;
    if (qb::ExtractObjects(request, rows)) {
        for (const qb::object& row : rows) {
            // Just the row id is taken from a row the caller sent; its other fields are read again
            // from the database, so stale or altered values have no effect.
            ids.push_back(basalt::opl::detail::persistent_accessor::RowId(row));
        }
    }
    return ids;
}

// ObjectFrom reads these columns by position, so a change to their order or number has to be made
// in both places. Callers append their own where or order clause.
const char kSelectObject[] =
    "select rowid,uuid,path,name,virname,virtype,level,time,size,status,sent,user from objects";

// Expects a statement built from kSelectObject that has just stepped onto a row.
qb::object ObjectFrom(Statement& s) {
    // Copied from one made once: a new object would make a uuid only to have it replaced.
    static const qb::object kBlank;
    qb::object record = kBlank;
    basalt::opl::detail::persistent_accessor::SetRowId(record, s.Int(0));
    record.uuid = Wide(s.Text(1));
    record.path = Wide(s.Text(2));
    record.name = Wide(s.Text(3));
    record.virname = Wide(s.Text(4));
    record.virtype = static_cast<long>(s.Int(5));
    record.level = static_cast<long>(s.Int(6));
    record.time = s.Int(7);
    record.size = static_cast<unsigned int>(s.Int(8));
    record.status = static_cast<long>(s.Int(9));
    record.sent = static_cast<long>(s.Int(10));
    record.user = Wide(s.Text(11));
    return record;
}

// The stored object of a row id, with its attributes; empty when there is none.
std::optional<std::pair<qb::object, qb::attributes>> LoadObject(ObjectStore& store,
                                                                long long rowid) {
    // Held over both queries, so the object cannot be deleted between reading its row and reading
    // its attributes. Callers must not hold the mutex already.
    std::scoped_lock lock(store.mutex);
    auto s = store.db.Prepare((std::string(kSelectObject) + " where rowid=?").c_str());
    s.Bind(1, static_cast<std::int64_t>(rowid));
    if (!s.Step()) return std::nullopt;
    std::pair<qb::object, qb::attributes> result;
    result.first = ObjectFrom(s);
    auto a = store.db.Prepare("select attrs,rights from objattrs where uuid=?");
    a.Bind(1, Utf8(result.first.uuid));
    // Set even when objattrs has no row: the object then comes back with default attributes and
    // empty rights instead of counting as missing.
    result.second.uuid = result.first.uuid;
    if (a.Step()) {
        result.second.attrs = static_cast<long>(a.Int(0));
        const auto rights = a.Blob(1);
        result.second.rights.assign(rights.begin(), rights.end());
    }
    return result;
}

// Reads a records file from its start after the bytes of prefix, scrambling the bodies as
// they leave.
class ReadPipe final : public Object<IPipeData> {
public:
    // Takes ownership of fd. With scramble on, prefix must be made of whole records, because the
    // scrambler parses it as the start of the stream.
    ReadPipe(int fd, const BLGate::StreamKey& key, bool scramble,
             std::vector<unsigned char> prefix = {})
        : fd_(fd), scrambler_(key), scramble_(scramble), prefix_(std::move(prefix)) {}

    HRESULT Read(BYTE* buffer, ULONG count, ULONG* read) noexcept override {
        if (read == nullptr) return E_POINTER;
        *read = 0;
        if (count == 0) return S_OK;
        if (buffer == nullptr) return E_POINTER;
        // The prefix position, the file offset and the scrambler's state move together, so reads
        // of one pipe run one at a time.
        std::scoped_lock lock(mutex_);
        ULONG total = 0;
        if (prefix_at_ < prefix_.size()) {
            // The prefix may span several reads. With 24 prefix bytes and reads of 10, the first
            // two return prefix alone and the third returns its last 4 bytes followed by 6 from
            // the file.
            const std::size_t left = prefix_.size() - prefix_at_;
            total = static_cast<ULONG>(left < count ? left : count);
            std::memcpy(buffer, prefix_.data() + prefix_at_, total);
            prefix_at_ += total;
        }
        // Keeps reading until the buffer is full or the file ends, so a short count with S_OK
        // means the end, and a count of 0 means nothing is left.
        while (total < count) {
            const ssize_t got = ::read(fd_.get(), buffer + total, count - total);
            // A signal interrupted the read before it took any bytes, so it is simply tried again.
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) return ErrnoResult(errno);
            if (got == 0) break;
            total += static_cast<ULONG>(got);
        }
        // Runs once over prefix and file bytes together. The scrambler has to see each byte in
        // order, or it would lose track of where the next record header starts.
        if (scramble_) scrambler_.Apply(buffer, total);
        *read = total;
        return S_OK;
    }
    HRESULT Write(const BYTE*, ULONG) noexcept override { return E_NOTIMPL; }

private:
    std::mutex mutex_;
    Descriptor fd_;
    RecordScrambler scrambler_;
    bool scramble_;
    std::vector<unsigned char> prefix_;
    std::size_t prefix_at_ = 0;
};

// What an upload gathers until Commit or Abort.
struct Upload {
    // Guards all the fields below. The channel and its write pipes share one Upload and may be
    // called from different threads.
    std::mutex mutex;
    std::filesystem::path temporary;
    Descriptor fd;
    RecordScrambler scrambler;
    // Stays set once a write fails: the file may hold part of a block and the scrambler has
    // already moved past it, so the sequence cannot be taken up again.
    HRESULT failure = S_OK;  // the first failed write
    // Set by a commit or a discard. After that the pipes and the setters answer E_UNEXPECTED.
    bool done = false;
    explicit Upload(const BLGate::StreamKey& key) : scrambler(key) {}
    // The caller holds the mutex, or is the last owner. It also works after Commit has closed the
    // file or renamed it away: the descriptor is then -1, and removing a missing file is no error.
    void Discard() noexcept {
        fd.Reset();
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        done = true;
    }
};

// Unscrambles what it is given into the upload's file.
class WritePipe final : public Object<IPipeData> {
public:
    explicit WritePipe(std::shared_ptr<Upload> upload) : upload_(std::move(upload)) {}

    HRESULT Read(BYTE*, ULONG, ULONG* read) noexcept override {
        if (read != nullptr) *read = 0;
        return E_NOTIMPL;
    }
    HRESULT Write(const BYTE* buffer, ULONG count) noexcept override {
        if (count == 0) return S_OK;
        if (buffer == nullptr) return E_POINTER;
        try {
            std::scoped_lock lock(upload_->mutex);
            // A client may hold the pipe longer than the channel. The shared Upload is still
            // there, but its file has been closed.
            if (upload_->done) return E_UNEXPECTED;
            if (FAILED(upload_->failure)) return upload_->failure;
            // The caller's buffer is const, so the bytes are unscrambled in a copy. The copy is
            // made before the scrambler moves, so running out of memory here leaves the stream
            // where it was.
            std::vector<unsigned char> clear(buffer, buffer + count);
            upload_->scrambler.Apply(clear.data(), clear.size());
            std::size_t written = 0;
            // One write may take fewer bytes than offered, so the loop goes on from where it
            // stopped.
            while (written < clear.size()) {
                const ssize_t n =
                    ::write(upload_->fd.get(), clear.data() + written, clear.size() - written);
                if (n < 0 && errno == EINTR) continue;
                if (n < 0) {
                    // Remembered so that later writes and Commit report the same error instead of
                    // storing an object with a gap.
                    upload_->failure = ErrnoResult(errno);
                    return upload_->failure;
                }
                written += static_cast<std::size_t>(n);
            }
            return S_OK;
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
    }

private:
    std::shared_ptr<Upload> upload_;
};

// The channel of a new object from a local file: records through the write pipe, then the
// security and attributes, and Commit stores the object in one transaction.
class UploadChannel final : public DispatchObject<IFileTransferChannel> {
public:
    UploadChannel(std::shared_ptr<ObjectStore> store, std::wstring local_path,
                  std::shared_ptr<Upload> upload)
        : store_(std::move(store)),
          local_path_(std::move(local_path)),
          upload_(std::move(upload)) {}
    // A channel released without Commit drops its temporary file here, so a client that goes away
    // leaves no half object behind.
    ~UploadChannel() override {
        std::scoped_lock lock(upload_->mutex);
        if (!upload_->done) upload_->Discard();
    }

    HRESULT Abort() noexcept override {
        std::scoped_lock lock(upload_->mutex);
        if (!upload_->done) upload_->Discard();
        return S_OK;
    }
    HRESULT GetReadPipe(IPipeData** pipe) noexcept override {
        if (pipe != nullptr) *pipe = nullptr;
        return E_NOTIMPL;
    }
    // Each call makes a new pipe over the same Upload. Writes through several pipes therefore
    // continue one record stream; they do not start separate ones.
    HRESULT GetWritePipe(IPipeData** pipe) noexcept override {
        if (pipe == nullptr) return E_POINTER;
        *pipe = nullptr;
        try {
            *pipe = platform::MakeRefCounted<WritePipe>(upload_).detach();
            return S_OK;
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
    }
    HRESULT GetSecurityStream(BSTR* stream) noexcept override {
        if (stream != nullptr) *stream = nullptr;
        return E_NOTIMPL;
    }
    HRESULT PutSecurityStream(BSTR stream) noexcept override {
        try {
            std::scoped_lock lock(upload_->mutex);
            if (upload_->done) return E_UNEXPECTED;
            // The BSTR carries raw bytes, not text: its length is taken in bytes, and zeros or an
            // odd length come through. A null stream clears the rights set before.
            const auto* bytes = reinterpret_cast<const char*>(stream);
            rights_.assign(bytes, bytes + (stream != nullptr ? SysStringByteLen(stream) : 0));
            return S_OK;
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
    }
    HRESULT Commit() noexcept override;
    HRESULT GetAttributes(ULONG* attributes) noexcept override {
        if (attributes == nullptr) return E_POINTER;
        *attributes = attributes_;
        return S_OK;
    }
    HRESULT PutAttributes(ULONG attributes) noexcept override {
        // Taken so that the attributes cannot change while Commit is storing them.
        std::scoped_lock lock(upload_->mutex);
        if (upload_->done) return E_UNEXPECTED;
        attributes_ = attributes;
        return S_OK;
    }

private:
    std::shared_ptr<ObjectStore> store_;
    std::wstring local_path_;
    std::shared_ptr<Upload> upload_;
    std::vector<char> rights_;
    ULONG attributes_ = 0;
};

// Turns the gathered upload into a stored object. The upload mutex is held throughout, so no pipe
// can write meanwhile. Whichever way it ends, the upload is done afterwards, and a second Commit
// gets E_UNEXPECTED.
HRESULT UploadChannel::Commit() noexcept {
    std::scoped_lock lock(upload_->mutex);
    if (upload_->done) return E_UNEXPECTED;
    if (FAILED(upload_->failure)) {
        const HRESULT failure = upload_->failure;
        upload_->Discard();
        return failure;
    }
    std::filesystem::path final_file;
    try {
        // The bytes must be on disk before the row that refers to them is committed; otherwise a
        // power loss could leave a row whose records are incomplete.
        if (::fsync(upload_->fd.get()) != 0) {
            // Taken before Discard, whose own system calls may overwrite errno.
            const HRESULT hr = ErrnoResult(errno);
            upload_->Discard();
            return hr;
        }
        upload_->fd.Reset();
        // A new object brings its own uuid, which names the records file and ties the objects row
        // to the objattrs row.
        qb::object record;
        // "C:\Data\a.exe" gives the path "C:\Data" and the name "a.exe"; a bare "a.exe" gives an
        // empty path. The separator itself is dropped, and RestoreObjects puts one back.
        const auto split = local_path_.find_last_of(L"\\/");
        record.name = split == std::wstring::npos ? local_path_ : local_path_.substr(split + 1);
        record.path = split == std::wstring::npos ? std::wstring() : local_path_.substr(0, split);
        const std::uint64_t data = upload_->scrambler.DataBytes();
        // The column takes 32 bits, so larger sizes stop at the top value: 4096 stays 4096, and 5
        // GiB becomes 0xFFFFFFFF instead of wrapping to 1 GiB.
        record.size = data >> 32 != 0 ? 0xFFFFFFFFu : static_cast<unsigned int>(data);
        final_file = store_->RecordsFile(record.uuid);

        // Declared before the transaction, so the transaction object is destroyed while the lock
        // is still held. Readers that take this lock never see the row before its file is in
        // place.
        std::scoped_lock store_lock(store_->mutex);
        Transaction transaction(store_->db);
        // The bind positions follow the column order of the mapping's insert statement.
        store_->db
            .Prepare(qb::schema::mapping<qb::object>::Instance(nullptr).InsertStatement().c_str())
            .Bind(1, Utf8(record.uuid))
            .Bind(2, Utf8(record.path))
            .Bind(3, Utf8(record.name))
            .Bind(4, Utf8(record.virname))
            .Bind(5, static_cast<std::int64_t>(record.virtype))
            .Bind(6, static_cast<std::int64_t>(record.level))
            .Bind(7, static_cast<std::int64_t>(record.time))
            .Bind(8, static_cast<std::int64_t>(record.size))
            .Bind(9, static_cast<std::int64_t>(record.status))
            .Bind(10, static_cast<std::int64_t>(record.sent))
            .Bind(11, Utf8(record.user))
            .Run();
        // The attributes go through a signed 32-bit value, so 0x80000000 is stored as -2147483648;
        // ObjectChannel::GetAttributes casts it back to the same bits.
        store_->db
            .Prepare(
                qb::schema::mapping<qb::attributes>::Instance(nullptr).InsertStatement().c_str())
            .Bind(1, Utf8(record.uuid))
            .Bind(2, static_cast<std::int64_t>(static_cast<std::int32_t>(attributes_)))
            .Bind(3, std::vector<unsigned char>(rights_.begin(), rights_.end()))
            .Run();
        // Done before the database commit, so a committed row finds its file. Both names lie in
        // the store's folder, which makes this a rename within one directory and not a copy.
        std::filesystem::rename(upload_->temporary, final_file);
        try {
            transaction.Commit();
        } catch (...) {
            // The rows were not committed, so the file under its final name would belong to no
            // object. The exception then goes on to the handlers below.
            std::error_code ignored;
            std::filesystem::remove(final_file, ignored);
            throw;
        }
        // Set last: from here on neither Abort nor the destructor discards anything.
        upload_->done = true;
        return S_OK;
    } catch (const std::bad_alloc&) {
        upload_->Discard();
        return E_OUTOFMEMORY;
    } catch (const DatabaseError& error) {
        upload_->Discard();
        return store_->db.Failed(error);
    } catch (...) {
        upload_->Discard();
        return E_FAIL;
    }
}

// The channel of one stored object for a restore: its records, security and attributes.
class ObjectChannel final : public DispatchObject<IFileTransferChannel> {
public:
    // Holds the row as it was when the channel was opened. If the object is deleted later,
    // GetReadPipe answers with file not found, while the attributes and security can still be
    // read.
    ObjectChannel(std::shared_ptr<ObjectStore> store, qb::object object, qb::attributes attributes)
        : store_(std::move(store)),
          object_(std::move(object)),
          attributes_(std::move(attributes)) {}

    // Reading changes nothing in the store, so Abort and Commit have nothing to do.
    HRESULT Abort() noexcept override { return S_OK; }
    HRESULT GetReadPipe(IPipeData** pipe) noexcept override {
        if (pipe == nullptr) return E_POINTER;
        *pipe = nullptr;
        try {
            // Each call opens the file anew, so each pipe starts at the beginning with its own
            // scrambler state. O_NOFOLLOW refuses a symbolic link in the file's place.
            const int fd = ::open(store_->RecordsFile(object_.uuid).c_str(),
                                  O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
            if (fd < 0) return ErrnoResult(errno);
            // The object's records begin with its security record, which a restore replaces
            // with the channel's security stream.
            std::vector<unsigned char> security;
            const auto& rights = attributes_.rights;
            // The rights are sent ahead only if they look like a backup record: at least the 20
            // bytes of a stream header, starting with the security id 3 in little-endian order, 03
            // 00 00 00. Anything else would shift the record boundaries for the scrambler and the
            // reader, so it is left out.
            if (rights.size() >= 20 &&
                static_cast<unsigned char>(rights[0]) == BACKUP_SECURITY_DATA && rights[1] == 0 &&
                rights[2] == 0 && rights[3] == 0) {
                security.assign(rights.begin(), rights.end());
            }
            *pipe = platform::MakeRefCounted<ReadPipe>(fd, store_->key, true, std::move(security))
                        .detach();
            return S_OK;
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        } catch (const std::invalid_argument&) {
            return HRESULT_FROM_WIN32(ERROR_FILE_CORRUPT);  // a stored uuid names no file
        } catch (...) {
            return E_FAIL;
        }
    }
    HRESULT GetWritePipe(IPipeData** pipe) noexcept override {
        if (pipe != nullptr) *pipe = nullptr;
        return E_NOTIMPL;
    }
    // Returns the stored bytes unchanged, with the length counted in bytes. The caller frees the
    // string.
    HRESULT GetSecurityStream(BSTR* stream) noexcept override {
        if (stream == nullptr) return E_POINTER;
        *stream = SysAllocStringByteLen(attributes_.rights.data(),
                                        static_cast<UINT>(attributes_.rights.size()));
        return *stream != nullptr ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT PutSecurityStream(BSTR) noexcept override { return E_NOTIMPL; }
    HRESULT Commit() noexcept override { return S_OK; }
    HRESULT GetAttributes(ULONG* attributes) noexcept override {
        if (attributes == nullptr) return E_POINTER;
        *attributes = static_cast<ULONG>(attributes_.attrs);
        return S_OK;
    }
    HRESULT PutAttributes(ULONG) noexcept override { return E_NOTIMPL; }

private:
    std::shared_ptr<ObjectStore> store_;
    qb::object object_;
    qb::attributes attributes_;
};

// GLib's objects, unreferenced when they go.
template <class T>
struct GObjectOwner {
    T* object = nullptr;
    ~GObjectOwner() {
        if (object != nullptr) g_object_unref(object);
    }
};

// Packs the records file into a cabinet at cab_path, the entry named after the object.
HRESULT PackObject(const std::filesystem::path& records, const std::wstring& name,
                   const std::filesystem::path& cab_path) {
    // GLib wants this null before a call that can fail. Each failure returns at once through fail,
    // so the error is set at most once and freed there.
    GError* error = nullptr;
    auto fail = [&error] {
        if (error != nullptr) g_error_free(error);
        return E_FAIL;
    };
    // An entry needs a name, so an object without one is packed as "object".
    const std::string entry = Utf8(name.empty() ? std::wstring(L"object") : name);
    GObjectOwner<GFile> source{g_file_new_for_path(records.c_str())};
    GObjectOwner<GCabFile> file{gcab_file_new_with_file(entry.c_str(), source.object)};
    GObjectOwner<GCabFolder> folder{gcab_folder_new(GCAB_COMPRESSION_MSZIP)};
    if (!gcab_folder_add_file(folder.object, file.object, FALSE, nullptr, &error)) return fail();
    GObjectOwner<GCabCabinet> cabinet{gcab_cabinet_new()};
    if (!gcab_cabinet_add_folder(cabinet.object, folder.object, &error)) return fail();
    // g_file_create refuses a path that already exists, and the private flag limits access to the
    // current user. On a later failure the partial file stays; OpenPackedChannel removes it.
    GObjectOwner<GFile> target{g_file_new_for_path(cab_path.c_str())};
    GObjectOwner<GFileOutputStream> stream{
        g_file_create(target.object, G_FILE_CREATE_PRIVATE, nullptr, &error)};
    if (stream.object == nullptr) return fail();
    const gboolean written = gcab_cabinet_write_simple(
        cabinet.object, G_OUTPUT_STREAM(stream.object), nullptr, nullptr, nullptr, &error);
    if (!written) return fail();
    // Closed explicitly because closing can still report a failed write; dropping the reference
    // would lose that error.
    if (!g_output_stream_close(G_OUTPUT_STREAM(stream.object), nullptr, &error)) return fail();
    return S_OK;
}

// The packed form of one stored object, made when the channel is, removed when it goes.
class PackedChannel final : public DispatchObject<IFileReadChannel> {
public:
    // Takes over the cabinet file, which must already be complete; size is its length at that
    // moment and is not read again.
    PackedChannel(std::filesystem::path cab, std::uint64_t size)
        : cab_(std::move(cab)), size_(size) {}
    ~PackedChannel() override { Remove(); }

    HRESULT Abort() noexcept override {
        Remove();
        return S_OK;
    }
    // A pipe has its own descriptor, so one handed out earlier can be read to the end even after
    // Close or Abort has removed the file's name.
    HRESULT GetPipe(IPipeData** pipe) noexcept override {
        if (pipe == nullptr) return E_POINTER;
        *pipe = nullptr;
        try {
            std::scoped_lock lock(mutex_);
            if (removed_) return E_UNEXPECTED;
            const int fd = ::open(cab_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
            if (fd < 0) return ErrnoResult(errno);
            *pipe = platform::MakeRefCounted<ReadPipe>(fd, BLGate::StreamKey{}, false).detach();
            return S_OK;
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
    }
    HRESULT GetSize(VARIANT* size) noexcept override {
        if (size == nullptr) return E_POINTER;
        VariantInit(size);
        size->vt = VT_UI8;
        size->ullVal = size_;
        return S_OK;
    }
    HRESULT Close() noexcept override {
        Remove();
        return S_OK;
    }

private:
    // Reached from Abort, Close and the destructor, in whatever order they come; the flag makes
    // the later calls do nothing.
    void Remove() noexcept {
        std::scoped_lock lock(mutex_);
        if (removed_) return;
        std::error_code ignored;
        std::filesystem::remove(cab_, ignored);
        removed_ = true;
    }

    std::mutex mutex_;
    std::filesystem::path cab_;
    std::uint64_t size_;
    bool removed_ = false;
};

class Storage final : public DispatchObject<IQBStorage> {
public:
    Storage(std::shared_ptr<ObjectStore> store, StorageQuery query)
        : store_(std::move(store)), query_(std::move(query)) {}

    HRESULT AddFile(BSTR) noexcept override { return E_NOTIMPL; }
    HRESULT DeleteObjects(VARIANT request) noexcept override;
    HRESULT Reserved9() noexcept override { return E_NOTIMPL; }
    HRESULT Clear() noexcept override;
    HRESULT RestoreObjects(VARIANT request, BSTR target, LONG mode, LONG flags,
                           BSTR* text) noexcept override;
    HRESULT Reserved12() noexcept override { return E_NOTIMPL; }
    HRESULT GetData(VARIANT request, VARIANT* records) noexcept override;
    HRESULT Open(VARIANT* summary) noexcept override;
    HRESULT CreateUploadChannel(BSTR path, IDispatch** channel) noexcept override;
    HRESULT OpenObjectChannel(VARIANT request, IDispatch** channel) noexcept override;
    HRESULT Reserved17() noexcept override { return E_NOTIMPL; }
    HRESULT OpenPackedChannel(VARIANT request, IDispatch** channel) noexcept override;

private:
    // The first object the request names; E_INVALIDARG for a request naming none, the
    // not-found error for an id the storage lacks.
    HRESULT First(const VARIANT& request,
                  std::optional<std::pair<qb::object, qb::attributes>>* found) {
        // Only the first id counts, even if the request names a whole page.
        const std::vector<long long> ids = RequestedIds(request);
        if (ids.empty()) return E_INVALIDARG;
        *found = LoadObject(*store_, ids.front());
        return *found ? S_OK : HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    }

    // Writes the object's records into a new file at path; nothing is left there on a failure.
    HRESULT RestoreTo(const qb::object& object, const std::wstring& path);
    // Deletes the objects of the ids, with their attributes and records files; the names of
    // the objects deleted.
    std::vector<std::wstring> Delete(const std::vector<long long>& ids);
    // What work answers; its exceptions as the HRESULTs of the storage's calls.
    template <class Work>
    HRESULT Guarded(Work&& work) noexcept {
        // The lambdas may throw, but COM methods must not let an exception out. The order matters:
        // the named types have to come before the catch-all, or their more exact answers would be
        // lost.
        try {
            return work();
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        } catch (const DatabaseError& error) {
            return store_->db.Failed(error);
        } catch (...) {
            return E_FAIL;
        }
    }

    std::shared_ptr<ObjectStore> store_;
    StorageQuery query_;
};

// Returns the row ids that match the storage's query as an array of variants; the rows themselves
// are fetched later through GetData. Without matches the array is empty.
HRESULT Storage::Open(VARIANT* summary) noexcept {
    if (summary == nullptr) return E_POINTER;
    VariantInit(summary);
    return Guarded([&]() -> HRESULT {
        // where and order go in as SQL text, and their values come separately through params. A
        // where of "level>?" with no order gives "select rowid from objects where level>? order by
        // rowid".
        std::string sql = "select rowid from objects";
        if (!query_.where.empty()) sql += " where " + query_.where;
        sql += " order by " + (query_.order.empty() ? std::string("rowid") : query_.order);
        std::vector<long long> ids;
        {
            std::scoped_lock lock(store_->mutex);
            auto s = store_->db.Prepare(sql.c_str());
            // SQLite counts parameters from 1, so params must stand in the order of the question
            // marks in where.
            int index = 1;
            for (const auto& param : query_.params) {
                if (const auto* number = std::get_if<std::int64_t>(&param)) {
                    s.Bind(index++, *number);
                } else {
                    s.Bind(index++, std::string_view(std::get<std::string>(param)));
                }
            }
            while (s.Step()) ids.push_back(s.Int(0));
        }
        // Built after the lock is released, so other calls need not wait while the answer is being
        // made.
        platform::safearray_builder builder;
        if (FAILED(builder.create(VT_VARIANT, ids.size()))) return E_OUTOFMEMORY;
        auto* const slots = builder.data<VARIANT>();
        for (std::size_t i = 0; i < ids.size(); ++i) basalt::opl::RowIdToVariant(ids[i], &slots[i]);
        return builder.move_into(summary);
    });
}

namespace {

// Restore modes and flags as the console sends them.
constexpr LONG kToOriginalFolder = 0;
// Modes are single choices compared as whole values, while the flags further down are bits that
// can be joined: 3 means both overwrite and suffix.
constexpr LONG kToDefaultFolder = 1;
constexpr LONG kToNewName = 2;
constexpr LONG kOverwrite = 1;
constexpr LONG kWithSuffix = 2;

bool EndsWithSeparator(const std::wstring& path) {
    return !path.empty() && (path.back() == L'\\' || path.back() == L'/');
}

// A stored name is one file name: no folder of its own, no way up.
bool PlainFileName(const std::wstring& name) {
    return !name.empty() && name != L"." && name != L".." &&
           name.find_first_of(L"\\/") == std::wstring::npos;
}

// The first call asks for the length, the second fills the buffer. On any failure the text comes
// back unexpanded, so the caller has to look for variables that are left.
std::wstring Expanded(const std::wstring& text) {
    const DWORD needed = ExpandEnvironmentStringsW(text.c_str(), nullptr, 0);
    if (needed == 0) return text;
    std::wstring expanded(needed, L'\0');
    const DWORD written = ExpandEnvironmentStringsW(text.c_str(), expanded.data(), needed);
    // The environment may change between the two calls, and the result may then no longer fit the
    // buffer.
    if (written == 0 || written > needed) return text;
    // The count includes the closing zero. "C:\Data" reports 8 and is cut to its 7 characters, so
    // that a file name can be appended.
    expanded.resize(written - 1);
    return expanded;
}

}  // namespace

HRESULT Storage::RestoreTo(const qb::object& object, const std::wstring& path) {
    // The records are stored unscrambled, so they can be passed on as they are. They are opened
    // before the target is created, so a missing records file leaves nothing at path.
    const Descriptor records(
        ::open(store_->RecordsFile(object.uuid).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (records.get() < 0) return ErrnoResult(errno);
    // CREATE_NEW fails if the path exists, so a file that appeared after the caller's check is not
    // overwritten.
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return HRESULT_FROM_WIN32(GetLastError());
    LPVOID context = nullptr;
    HRESULT hr = S_OK;
    // Blocks need not match record boundaries: BackupWrite keeps its place between calls in
    // context.
    std::vector<BYTE> buffer(64 * 1024);
    for (;;) {
        const ssize_t got = ::read(records.get(), buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            hr = ErrnoResult(errno);
            break;
        }
        if (got == 0) break;
        DWORD written = 0;
        // The two FALSE arguments mean that this is not the closing call and that security records
        // are not applied to the new file.
        if (!BackupWrite(file, buffer.data(), static_cast<DWORD>(got), &written, FALSE, FALSE,
                         &context)) {
            hr = HRESULT_FROM_WIN32(GetLastError());
            break;
        }
    }
    DWORD written = 0;
    // BackupWrite allocates the context, and this abort call frees it, after a failure too. Its
    // own error counts only if nothing failed earlier, so the first cause is what gets reported.
    if (context != nullptr && !BackupWrite(file, nullptr, 0, &written, TRUE, FALSE, &context) &&
        SUCCEEDED(hr)) {
        hr = HRESULT_FROM_WIN32(GetLastError());
    }
    CloseHandle(file);
    // The handle was opened without sharing, so it must be closed before the half-written file can
    // be deleted.
    if (FAILED(hr)) DeleteFileW(path.c_str());
    return hr;
}

// Restores the objects one by one in the request's order and stops at the first that fails or
// conflicts; those already written stay. The objects also stay in the store, so removing them
// takes a separate DeleteObjects call.
HRESULT Storage::RestoreObjects(VARIANT request, BSTR target, LONG mode, LONG flags,
                                BSTR* text) noexcept {
    if (text != nullptr) *text = nullptr;
    if (mode != kToOriginalFolder && mode != kToDefaultFolder && mode != kToNewName) {
        return E_INVALIDARG;
    }
    return Guarded([&]() -> HRESULT {
        const std::vector<long long> ids = RequestedIds(request);
        if (ids.empty()) return E_INVALIDARG;
        // Depending on mode and flags this is a full path, a suffix or unused.
        const std::wstring given =
            target != nullptr ? std::wstring(target, SysStringLen(target)) : std::wstring();
        std::wstring default_folder;
        {
            // The folder is copied out and the lock released, because LoadObject takes the same
            // lock for each id.
            std::scoped_lock lock(store_->mutex);
            default_folder = store_->default_folder;
        }
        for (const long long id : ids) {
            const auto found = LoadObject(*store_, id);
            if (!found) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
            const qb::object& object = found->first;
            std::wstring path;
            if (mode == kToNewName) {
                // The target is the whole path here and the same for each id, so a second object
                // meets the first one's file as a conflict.
                path = given;
            } else {
                // The name is about to be joined to a folder; one such as "..\a.exe" would
                // otherwise put the file outside it.
                if (!PlainFileName(object.name)) return E_INVALIDARG;
                path = Expanded(mode == kToOriginalFolder ? object.path : default_folder);
                // Expansion leaves unknown variables as they were written, so any percent sign
                // still here is taken as an unresolved one.
                if (path.empty() || path.find(L'%') != std::wstring::npos) {
                    return HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
                }
                if (!EndsWithSeparator(path)) path += L'\\';
                path += object.name;
                // With the name "a.exe" and the target "1" the file becomes "a.exe1". This lets a
                // caller restore beside an existing file.
                if ((flags & kWithSuffix) != 0) path += given;
            }
            if (path.empty()) return E_INVALIDARG;
            // Finds folders as well as files. With overwrite set, a folder makes the DeleteFileW
            // below fail, and its error is returned.
            if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) {
                if ((flags & kOverwrite) == 0) {
                    // A conflict: the objects before it are restored, this one and those after
                    // it are not; the caller goes on from it.
                    if (text != nullptr) {
                        *text = SysAllocStringLen(path.data(), static_cast<UINT>(path.size()));
                        if (*text == nullptr) return E_OUTOFMEMORY;
                    }
                    return S_FALSE;
                }
                // A read-only file could not be deleted, so its attributes are replaced first. A
                // failure here may be ignored because the deletion reports what matters.
                static_cast<void>(SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_ARCHIVE));
                if (!DeleteFileW(path.c_str())) return HRESULT_FROM_WIN32(GetLastError());
            }
            const HRESULT hr = RestoreTo(object, path);
            if (FAILED(hr)) return hr;
        }
        return S_OK;
    });
}

// Takes the store's mutex itself, so callers must not hold it. All rows go in one transaction:
// either the whole request is deleted or none of it.
std::vector<std::wstring> Storage::Delete(const std::vector<long long>& ids) {
    std::vector<std::filesystem::path> files;
    std::vector<std::wstring> names;
    {
        std::scoped_lock lock(store_->mutex);
        Transaction transaction(store_->db);
        for (const long long id : ids) {
            auto s = store_->db.Prepare("select uuid, name from objects where rowid=?");
            s.Bind(1, static_cast<std::int64_t>(id));
            // Unknown ids are skipped. A repeated id finds its row already gone, so its name is
            // returned once.
            if (!s.Step()) continue;
            const std::string uuid = s.Text(0);
            names.push_back(Wide(s.Text(1)));
            store_->db.Prepare("delete from objattrs where uuid=?")
                .Bind(1, std::string_view(uuid))
                .Run();
            store_->db.Prepare("delete from objects where rowid=?")
                .Bind(1, static_cast<std::int64_t>(id))
                .Run();
            try {
                files.push_back(store_->RecordsFile(Wide(uuid)));
            } catch (const std::invalid_argument&) {
                // A row without a uuid has no records file.
            }
        }
        transaction.Commit();
    }
    // Only after the commit: had the transaction failed, the rows would still need these files. A
    // file that cannot be removed does not fail the call, since its object is already gone.
    for (const auto& file : files) {
        std::error_code ignored;
        std::filesystem::remove(file, ignored);
    }
    return names;
}

HRESULT Storage::DeleteObjects(VARIANT request) noexcept {
    return Guarded([&]() -> HRESULT {
        const std::vector<long long> ids = RequestedIds(request);
        if (ids.empty()) return E_INVALIDARG;
        const std::vector<std::wstring> deleted = Delete(ids);
        // Reported after Delete has released the mutex, and only if something was deleted. Ids
        // that match nothing still give S_OK.
        if (store_->audit && !deleted.empty()) store_->audit(false, deleted);
        return S_OK;
    });
}

HRESULT Storage::Clear() noexcept {
    return Guarded([&]() -> HRESULT {
        std::vector<long long> ids;
        {
            // Released again before Delete, which takes the same mutex. An object added in between
            // is not in the list and stays.
            std::scoped_lock lock(store_->mutex);
            auto s = store_->db.Prepare("select rowid from objects");
            while (s.Step()) ids.push_back(s.Int(0));
        }
        Delete(ids);
        // A clear is reported without names, and also when the store was already empty.
        if (store_->audit) store_->audit(true, {});
        return S_OK;
    });
}

HRESULT Storage::GetData(VARIANT request, VARIANT* records) noexcept {
    if (records == nullptr) return E_POINTER;
    VariantInit(records);
    try {
        std::vector<qb::object> objects;
        // An empty variant asks for all objects in row id order; any other request that yields no
        // ids is an error.
        if (request.vt == VT_EMPTY) {
            std::scoped_lock lock(store_->mutex);
            auto s = store_->db.Prepare((std::string(kSelectObject) + " order by rowid").c_str());
            while (s.Step()) objects.push_back(ObjectFrom(s));
        } else {
            const std::vector<long long> ids = RequestedIds(request);
            if (ids.empty()) return E_INVALIDARG;
            // Read in pieces of one statement each, returned in the request's order.
            constexpr std::size_t kPiece = 500;
            // SQL returns rows in an order of its own, so they are gathered by id first and put
            // into the request's order afterwards. SQLite also limits the parameters of one
            // statement, hence the pieces: 1200 ids take three statements, of 500, 500 and 200.
            std::unordered_map<long long, qb::object> found;
            {
                std::scoped_lock lock(store_->mutex);
                for (std::size_t at = 0; at < ids.size(); at += kPiece) {
                    const std::size_t n = std::min(kPiece, ids.size() - at);
                    std::string sql = std::string(kSelectObject) + " where rowid in (?";
                    for (std::size_t i = 1; i < n; ++i) sql += ",?";
                    sql += ")";
                    auto s = store_->db.Prepare(sql.c_str());
                    for (std::size_t i = 0; i < n; ++i) {
                        s.Bind(static_cast<int>(i + 1), static_cast<std::int64_t>(ids[at + i]));
                    }
                    while (s.Step()) {
                        qb::object row = ObjectFrom(s);
                        const long long id = basalt::opl::detail::persistent_accessor::RowId(row);
                        // An id that occurs in two pieces is read twice; emplace keeps the first
                        // row.
                        found.emplace(id, std::move(row));
                    }
                }
            }
            // Each found row moves to its first place; an id asked again copies that place.
            objects.reserve(ids.size());
            std::unordered_map<long long, std::size_t> placed;
            for (const long long id : ids) {
                // Looked up before found, whose row is hollow once moved out. For the ids 7, 9, 7
                // the places are 0 and 1, and the last 7 copies place 0. An id without a row is
                // left out, so the page can be shorter than the request.
                if (auto at = placed.find(id); at != placed.end()) {
                    objects.push_back(objects[at->second]);
                } else if (auto it = found.find(id); it != found.end()) {
                    placed.emplace(id, objects.size());
                    objects.push_back(std::move(it->second));
                }
            }
        }
        // The columns are taken once for the page.
        return qb::ObjectsToPage(objects, records) ? S_OK : E_OUTOFMEMORY;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (const DatabaseError& error) {
        return store_->db.Failed(error);
    } catch (...) {
        return E_FAIL;
    }
}

HRESULT Storage::CreateUploadChannel(BSTR path, IDispatch** channel) noexcept {
    if (channel == nullptr) return E_POINTER;
    *channel = nullptr;
    try {
        // This path is only recorded as the object's origin; the bytes come through the write pipe
        // and no file is opened by this name.
        const std::wstring local = path != nullptr ? std::wstring(path, SysStringLen(path)) : L"";
        if (local.empty()) return E_INVALIDARG;
        auto upload = std::make_shared<Upload>(store_->key);
        upload->temporary = store_->TemporaryFile(".upload");
        // O_EXCL makes sure the file is new, and mode 0600 keeps it to the service's own user.
        const int fd = ::open(upload->temporary.c_str(),
                              O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) return ErrnoResult(errno);
        upload->fd.Reset(fd);
        *channel =
            platform::MakeRefCounted<UploadChannel>(store_, local, std::move(upload)).detach();
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (const DatabaseError& error) {
        return store_->db.Failed(error);
    } catch (...) {
        return E_FAIL;
    }
}

HRESULT Storage::OpenObjectChannel(VARIANT request, IDispatch** channel) noexcept {
    if (channel == nullptr) return E_POINTER;
    *channel = nullptr;
    try {
        std::optional<std::pair<qb::object, qb::attributes>> found;
        // Loads the row and attributes now and moves them into the channel; the records file is
        // not opened until a pipe is asked for.
        const HRESULT hr = First(request, &found);
        if (FAILED(hr)) return hr;
        *channel = platform::MakeRefCounted<ObjectChannel>(store_, std::move(found->first),
                                                           std::move(found->second))
                       .detach();
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (const DatabaseError& error) {
        return store_->db.Failed(error);
    } catch (...) {
        return E_FAIL;
    }
}

HRESULT Storage::OpenPackedChannel(VARIANT request, IDispatch** channel) noexcept {
    if (channel == nullptr) return E_POINTER;
    *channel = nullptr;
    try {
        std::optional<std::pair<qb::object, qb::attributes>> found;
        HRESULT hr = First(request, &found);
        if (FAILED(hr)) return hr;
        // Taken before packing because the cabinet is written in full during this call, so a large
        // object makes the call itself slow, not the later reads.
        const std::filesystem::path cab = store_->TemporaryFile(".cab");
        hr = PackObject(store_->RecordsFile(found->first.uuid), found->first.name, cab);
        // No channel exists yet to remove the file, so a partly written cabinet is removed here.
        if (FAILED(hr)) {
            std::error_code ignored;
            std::filesystem::remove(cab, ignored);
            return hr;
        }
        const std::uint64_t size = std::filesystem::file_size(cab);
        *channel = platform::MakeRefCounted<PackedChannel>(cab, size).detach();
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (const DatabaseError& error) {
        return store_->db.Failed(error);
    } catch (...) {
        return E_FAIL;
    }
}

// Asks SQLite's own catalogue, so it works on a new and still empty database.
bool HasTable(Database& db, const char* name) {
    auto s = db.Prepare("select 1 from sqlite_master where type='table' and name=?");
    s.Bind(1, std::string_view(name));
    return s.Step();
}

}  // namespace

// The comma expression creates the folder before its path is moved into the member, since SQLite
// creates a missing database file but not a missing directory.
ObjectStore::ObjectStore(std::filesystem::path store_folder)
    : folder((std::filesystem::create_directories(store_folder), std::move(store_folder))),
      db(folder / "storage.db") {
    ::chmod(folder.c_str(), 0700);
    db.Execute("PRAGMA journal_mode=WAL");
    // Makes SQLite sync its log at each commit, so a committed object outlasts a power loss. It
    // goes with the fsync in UploadChannel::Commit.
    db.Execute("PRAGMA synchronous=FULL");
    for (const auto* table : qb::schema::Instance().Tables()) {
        // Only missing tables are created; one that exists keeps its columns even if the schema
        // describes others.
        if (!HasTable(db, table->Name())) db.Execute(table->CreateStatement().c_str());
    }
    // Work left over by a stand-in that stopped in the middle.
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const auto extension = entry.path().extension();
        // A channel normally removes its own file, so what is found here belongs to no live
        // channel. That holds only while a single process uses the folder, because another one's
        // running uploads would be removed too.
        if (extension == ".upload" || extension == ".cab") {
            std::error_code ignored;
            std::filesystem::remove(entry.path(), ignored);
        }
    }
}

void CountObjects(ObjectStore& store, ULONG& objects, ULONG& bytes) {
    std::scoped_lock lock(store.mutex);
    // sum over no rows is null in SQL, so coalesce turns it into 0 for an empty store.
    auto s = store.db.Prepare("select count(*),coalesce(sum(size),0) from objects");
    s.Step();
    // Both results are 32 bits wide and stop at the top: two objects of 3 GiB add up to 6442450944
    // and are reported as 4294967295.
    constexpr std::int64_t kMost = 0xFFFFFFFF;
    objects = static_cast<ULONG>(std::clamp<std::int64_t>(s.Int(0), 0, kMost));
    bytes = static_cast<ULONG>(std::clamp<std::int64_t>(s.Int(1), 0, kMost));
}

// Other characters are dropped, so "{5eed-01}" gives "5eed-01.records" and no dot or separator can
// lead out of the folder. Upper and lower case are kept, so the same spelling must be used for
// writing and reading.
std::filesystem::path ObjectStore::RecordsFile(const std::wstring& uuid) const {
    std::string name;
    for (const wchar_t c : uuid) {
        // The uuid's own characters only: hex digits and dashes.
        if ((c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f') || (c >= L'A' && c <= L'F') ||
            c == L'-') {
            name.push_back(static_cast<char>(c));
        }
    }
    // Without this, each row lacking a usable uuid would share the one file ".records".
    if (name.empty()) throw std::invalid_argument("no uuid");
    return folder / (name + ".records");
}

// Only makes the name, such as "4120-1.upload"; creating the file is left to the caller. It locks
// the store's mutex, so it must not be called with that mutex held.
std::filesystem::path ObjectStore::TemporaryFile(const char* suffix) {
    std::uint64_t number = 0;
    {
        std::scoped_lock lock(mutex);
        number = ++next_temporary;
    }
    return folder / (std::to_string(::getpid()) + "-" + std::to_string(number) + suffix);
}

// Walks a stream of backup records, each a header, then a name, then a body, and changes only
// bodies. Its state lasts between calls, so the stream may be cut anywhere, but the bytes must
// come in order and once each. The same step serves both ways, for uploads and for reading back.
void RecordScrambler::Apply(unsigned char* bytes, std::size_t count) noexcept {
    while (count != 0) {
        if (name_left_ != 0) {
            const std::size_t n = name_left_ < count ? static_cast<std::size_t>(name_left_) : count;
            name_left_ -= n;
            bytes += n;
            count -= n;
        } else if (body_left_ != 0) {
            const std::size_t n = body_left_ < count ? static_cast<std::size_t>(body_left_) : count;
            // The key is moved to the offset within the body, so the result does not depend on how
            // the stream was cut. For a 5-byte body after a nameless header, a call with 23 bytes
            // handles body bytes 0 to 2, and the next one continues at phase 3.
            if (!body_plain_) BLGate::ScrambleBuffer(bytes, bytes + n, key_.AtPhase(body_done_));
            // Counts the main data alone, so an object's size leaves out headers, security and
            // other streams.
            if (body_data_) data_bytes_ += n;
            body_done_ += n;
            body_left_ -= n;
            bytes += n;
            count -= n;
        } else {
            // A header may arrive in pieces. It is collected here and read only once it is whole;
            // the bytes in the caller's buffer stay as they are.
            const std::size_t want = sizeof header_ - header_have_;
            const std::size_t n = want < count ? want : count;
            std::memcpy(header_ + header_have_, bytes, n);
            header_have_ += n;
            bytes += n;
            count -= n;
            if (header_have_ == sizeof header_) {
                // Puts the little-endian bytes together by hand, so neither alignment nor the
                // machine's byte order matters.
                auto word = [this](int at) {
                    return static_cast<std::uint32_t>(header_[at]) |
                           static_cast<std::uint32_t>(header_[at + 1]) << 8 |
                           static_cast<std::uint32_t>(header_[at + 2]) << 16 |
                           static_cast<std::uint32_t>(header_[at + 3]) << 24;
                };
                const std::uint32_t id = word(0);
                // The body length is 64 bits in two words, low word first. A record with neither
                // name nor body leads straight to the next header.
                body_left_ = static_cast<std::uint64_t>(word(8)) |
                             static_cast<std::uint64_t>(word(12)) << 32;
                name_left_ = word(16);
                body_done_ = 0;
                // Bodies of extended attributes pass through unchanged; the other kinds are
                // scrambled.
                body_plain_ = id == BACKUP_EA_DATA;
                body_data_ = id == BACKUP_DATA;
                header_have_ = 0;
            }
        }
    }
}

// Fills the store with made-up rows until it holds count of them. It writes neither objattrs rows
// nor records files, so these objects can be listed and deleted, but opening their read pipe
// answers file not found.
void SeedObjects(ObjectStore& store, std::uint64_t count) {
    static const char* const kThreats[] = {"EICAR-Test-File", "Trojan.Win32.Generic",
                                           "Worm.Win32.AutoRun", "Backdoor.Win32.Agent",
                                           "HEUR:Trojan.Script.Generic"};
    // 1 January 2010, 00:00:00 as the service packs its times; one step a minute.
    constexpr std::int64_t kFirstTime = 565765806995013632;
    constexpr std::int64_t kMinute = std::int64_t{1} << 26;
    std::scoped_lock lock(store.mutex);
    auto counted = store.db.Prepare("select count(*) from objects");
    counted.Step();
    // Numbering goes on from the rows already there: with 10 present and a count of 15, rows 10 to
    // 14 are added. A store that already has enough is left alone.
    const auto have = static_cast<std::uint64_t>(counted.Int(0));
    if (have >= count) return;
    // One transaction for the whole run, since a synced commit for each row would make large
    // counts very slow.
    Transaction transaction(store.db);
    char uuid[48];
    for (std::uint64_t n = have; n < count; ++n) {
        // The connection keeps the statement: preparing it again is a lookup.
        auto insert = store.db.Prepare(
            "insert into objects(uuid,path,name,virname,virtype,level,time,size,status,sent,"
            "user) values(?,?,?,?,?,?,?,?,?,?,?)");
        std::snprintf(uuid, sizeof uuid, "5eed0000-0000-4000-8000-%012llx",
                      static_cast<unsigned long long>(n));
        const std::string folder = "C:\\Data\\folder" + std::to_string(n % 100);
        // Several of these strings are temporaries that live until this expression ends, so Run
        // has to stay in the same chain. Row 7, for example, is file7.exe in folder7 with the
        // third threat name, type 2, level 2, size 1031 and status 106.
        insert.Bind(1, std::string_view(uuid))
            .Bind(2, std::string_view(folder))
            .Bind(3, std::string_view("file" + std::to_string(n) + ".exe"))
            .Bind(4, std::string_view(kThreats[n % 5]))
            .Bind(5, static_cast<std::int64_t>(n % 5))
            .Bind(6, static_cast<std::int64_t>(1 + n % 3))
            .Bind(7, kFirstTime + static_cast<std::int64_t>(n) * kMinute)
            .Bind(8, static_cast<std::int64_t>(1024 + n % 65536))
            .Bind(9, static_cast<std::int64_t>(n % 7 == 0 ? 106 : 1))
            .Bind(10, std::int64_t{0})
            .Bind(11, std::string_view("SERVER\\Administrator"))
            .Run();
    }
    transaction.Commit();
}

HRESULT MakeStorage(std::shared_ptr<ObjectStore> store, REFIID riid, void** object,
                    StorageQuery query) noexcept {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    try {
        // The first reference is dropped when the statement ends, so the one QueryInterface adds
        // keeps the object alive. If riid is not supported, the object goes away at once and the
        // error is returned.
        return platform::MakeRefCounted<Storage>(std::move(store), std::move(query))
            ->QueryInterface(riid, object);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

}  // namespace Orvex::Service::detail
