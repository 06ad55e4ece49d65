// The backup functions over a file descriptor and its extended attributes: a read context lays
// out the records when it starts; a write context parses records as their bytes arrive and
// gathers data bytes into large writes.
#include "kernel/backup.h"

#include "kernel/backup_records.h"
#include "kernel/debug.h"
#include "kernel/descriptor.h"
#include "kernel/errno_error.h"
#include "kernel/handle_table.h"
#include "kernel/last_error.h"
#include "kernel/privilege_state.h"
#include "kernel/winerror.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using platform::detail::Descriptor;

// The fixed part of a record: id 4 bytes, attributes 4, body size 8 and name size 4, which makes
// 20. StoreHeader writes this layout and StartRecord reads it.
constexpr size_t kHeaderSize = 20;
// The most of one EA list, security record or alternate stream a write context holds.
constexpr uint64_t kMaxHeld = 64 * 1024;
// The longest stream name a record may carry.
constexpr uint32_t kMaxNameSize = 1024;
// The data bytes a write context gathers before it writes them.
constexpr size_t kStageSize = 1 << 20;

BOOL Fail(DWORD code) {
    SetLastError(code);
    return FALSE;
}

// Appends the fixed header and then the name's bytes. Numbers are written byte by byte with the
// lowest first, whatever the host's byte order: 0x0102 in four bytes becomes 02 01 00 00. Load is
// the reverse.
void StoreHeader(std::string* out, DWORD id, DWORD attributes, uint64_t size,
                 const std::string& name) {
    auto put = [out](uint64_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            out->push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    };
    put(id, 4);
    put(attributes, 4);
    put(size, 8);
    put(name.size(), 4);
    *out += name;
}

// The names of the file's xattrs; errno set and false on failure. No xattr support is none.
bool ListXattrs(int fd, std::vector<std::string>* names) {
    names->clear();
    for (;;) {
        const ssize_t size = ::flistxattr(fd, nullptr, 0);
        // A descriptor that cannot list attributes counts as one that has none, so the backup goes
        // on. The comma expression clears errno and yields true.
        if (size < 0) return errno == ENOTSUP || errno == EBADF ? (errno = 0, true) : false;
        std::string list(static_cast<size_t>(size), '\0');
        const ssize_t got = ::flistxattr(fd, list.data(), list.size());
        // The list grew between the size query and the read, so both are done again.
        if (got < 0 && errno == ERANGE) continue;
        if (got < 0) return false;
        list.resize(static_cast<size_t>(got));
        // The names come back to back, each ended by a NUL. A last name without one runs to the
        // end of the list.
        for (size_t at = 0; at < list.size();) {
            const size_t end = list.find('\0', at);
            names->push_back(list.substr(at, end - at));
            at = end == std::string::npos ? list.size() : end + 1;
        }
        // Sorting makes the order of the records independent of the order in which the file system
        // lists the names.
        std::sort(names->begin(), names->end());
        return true;
    }
}

// The value of one xattr; errno set and false on failure.
bool GetXattr(int fd, const std::string& name, std::string* value) {
    for (;;) {
        const ssize_t size = ::fgetxattr(fd, name.c_str(), nullptr, 0);
        if (size < 0) return false;
        value->assign(static_cast<size_t>(size), '\0');
        const ssize_t got = ::fgetxattr(fd, name.c_str(), value->data(), value->size());
        // The value grew after its size was queried, so the loop starts over. Other failures leave
        // errno for the caller, and LayOut looks for ENODATA there.
        if (got < 0 && errno == ERANGE) continue;
        if (got < 0) return false;
        value->resize(static_cast<size_t>(got));
        return true;
    }
}

// The part shared by both directions, kept behind the caller's opaque pointer between calls.
// ContextFor reads kind before it casts to the derived type. The shared pointer keeps the
// descriptor object alive for as long as the context exists, and the virtual destructor lets
// Release delete through this base.
struct Context {
    enum class Kind { kRead, kWrite } kind;
    std::shared_ptr<Descriptor> file;
    explicit Context(Kind k, std::shared_ptr<Descriptor> f) : kind(k), file(std::move(f)) {}
    virtual ~Context() = default;
};

// One record to read: its head and, for data, the file's bytes, else the body in memory.
struct ReadRecord {
    std::string head;
    // Counts the body's bytes wherever they are. For a record read from the file it is the size
    // seen at layout time, and body stays empty.
    uint64_t body_size = 0;
    bool from_file = false;
    std::string body;
};

// A cursor over the records laid out by LayOut. An index equal to the number of records marks the
// end of the backup.
struct ReadContext : Context {
    using Context::Context;
    std::vector<ReadRecord> records;
    size_t index = 0;
    uint64_t offset = 0;  // within head and body of records[index]
};

// Builds the records in the order security, EAs, file data, alternate streams. Attributes and
// security are copied into memory here, so later changes to them do not show in this backup; the
// file's data is read only when Read reaches it. On an error the caller throws the half-filled
// context away.
DWORD LayOut(ReadContext* context, bool process_security) {
    const int fd = context->file->fd();
    struct stat status;
    if (::fstat(fd, &status) != 0) return platform::Win32ErrorFromErrno(errno);
    if (process_security) {
        ReadRecord record;
        record.body = platform::detail::BuildSecurityDescriptor(status.st_uid, status.st_gid,
                                                                status.st_mode & 0777);
        record.body_size = record.body.size();
        StoreHeader(&record.head, BACKUP_SECURITY_DATA, STREAM_CONTAINS_SECURITY, record.body_size,
                    {});
        context->records.push_back(std::move(record));
    }
    std::vector<std::string> names;
    if (!ListXattrs(fd, &names)) return platform::Win32ErrorFromErrno(errno);
    // All EAs go into one record, while each alternate stream gets its own. The streams wait in a
    // separate list because they must follow the data record.
    std::vector<platform::detail::ExtendedAttribute> eas;
    std::vector<ReadRecord> streams;
    for (const auto& name : names) {
        const bool ea = name.starts_with(platform::detail::kEaPrefix);
        const auto stream_name = platform::detail::StreamNameOf(name);
        // Attributes that are neither EAs nor streams are left out of the backup.
        if (!ea && !stream_name) continue;
        std::string value;
        if (!GetXattr(fd, name, &value)) {
            if (errno == ENODATA) continue;  // removed since it was listed
            return platform::Win32ErrorFromErrno(errno);
        }
        if (ea) {
            if (value.empty() || value.size() - 1 > 0xFFFF) continue;  // not written by us
            // The stored value is one flag byte followed by the EA's value: the bytes 80 41 42
            // give the flags 0x80 and the value "AB". ApplyEas puts the two together again.
            eas.push_back({name.substr(platform::detail::kEaPrefix.size()),
                           static_cast<BYTE>(value[0]), value.substr(1)});
            continue;
        }
        ReadRecord record;
        record.body = std::move(value);
        record.body_size = record.body.size();
        StoreHeader(&record.head, BACKUP_ALTERNATE_DATA, STREAM_NORMAL_ATTRIBUTE, record.body_size,
                    *stream_name);
        streams.push_back(std::move(record));
    }
    if (!eas.empty()) {
        ReadRecord record;
        record.body = platform::detail::BuildEaList(eas);
        record.body_size = record.body.size();
        StoreHeader(&record.head, BACKUP_EA_DATA, STREAM_NORMAL_ATTRIBUTE, record.body_size, {});
        context->records.push_back(std::move(record));
    }
    // Only regular files get a data record; a directory yields just its security, EAs and streams.
    // An empty file still gets a data record, with a body size of 0.
    if (S_ISREG(status.st_mode)) {
        struct statx extra;
        // When statx fails, the file is treated as not encrypted and its data is included.
        const bool encrypted = ::statx(fd, "", AT_EMPTY_PATH, 0, &extra) == 0 &&
                               (extra.stx_attributes & STATX_ATTR_ENCRYPTED) != 0;
        if (!encrypted) {
            ReadRecord record;
            record.from_file = true;
            record.body_size = static_cast<uint64_t>(status.st_size);
            StoreHeader(&record.head, BACKUP_DATA, STREAM_NORMAL_ATTRIBUTE, record.body_size, {});
            context->records.push_back(std::move(record));
        }
    }
    for (auto& record : streams) context->records.push_back(std::move(record));
    return ERROR_SUCCESS;
}

// Serves head and body as one run of bytes, so a record may be split across calls at any point.
// One call takes bytes from at most one record and may return fewer than asked, so a short count
// does not mean the end.
BOOL Read(ReadContext* context, BYTE* buffer, DWORD size, DWORD* read) {
    // Steps over finished records. BackupSeek may also have moved the offset to a record's end.
    while (context->index < context->records.size()) {
        const ReadRecord& record = context->records[context->index];
        const uint64_t total = record.head.size() + record.body_size;
        if (context->offset < total) break;
        ++context->index;
        context->offset = 0;
    }
    // At the end the call succeeds with the count at 0, which BackupRead has already stored. That
    // is how a caller sees that the backup is complete.
    if (context->index == context->records.size() || size == 0) return TRUE;
    const ReadRecord& record = context->records[context->index];
    DWORD done = 0;
    if (context->offset < record.head.size()) {
        // Copies the part of the head still owed. With a 20 byte head, offset 12 and room for 4,
        // bytes 12 to 15 are copied and the next call goes on at 16.
        const size_t n = std::min<uint64_t>(size, record.head.size() - context->offset);
        std::memcpy(buffer, record.head.data() + context->offset, n);
        done += static_cast<DWORD>(n);
        context->offset += n;
    }
    // If the buffer ran out inside the head, this subtraction wraps round. No harm follows,
    // because size - done is then 0 and so is want.
    const uint64_t body_at = context->offset - record.head.size();
    const uint64_t want = std::min<uint64_t>(size - done, record.body_size - body_at);
    if (want > 0 && !record.from_file) {
        std::memcpy(buffer + done, record.body.data() + body_at, want);
        done += static_cast<DWORD>(want);
        context->offset += want;
    } else if (want > 0) {
        uint64_t got = 0;
        // pread may return fewer bytes than asked, so it repeats until the wanted part is
        // complete. It takes an explicit position and leaves the descriptor's file offset alone.
        while (got < want) {
            const ssize_t n = ::pread(context->file->fd(), buffer + done + got, want - got,
                                      static_cast<off_t>(body_at + got));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                *read = done + static_cast<DWORD>(got);
                // The bytes already delivered are counted before the failure is returned, so the
                // offset and the caller's count agree.
                context->offset += got;
                return Fail(platform::Win32ErrorFromErrno(errno));
            }
            if (n == 0) {  // the file shrank since the record was laid out
                *read = done + static_cast<DWORD>(got);
                context->offset += got;
                return Fail(ERROR_HANDLE_EOF);
            }
            got += static_cast<uint64_t>(n);
        }
        done += static_cast<DWORD>(got);
        context->offset += got;
    }
    *read = done;
    return TRUE;
}

// The parser of a write context.
struct WriteContext : Context {
    using Context::Context;
    // Moves from header to name to body and back to header. The name phase is skipped for records
    // without a name.
    enum class Phase { kHeader, kName, kBody } phase = Phase::kHeader;
    // The first parse or write error, which BackupWrite repeats on later calls. After a failure
    // the position within the record stream can no longer be relied on.
    DWORD failed = ERROR_SUCCESS;
    // The header bytes received so far, as a header may arrive over several calls.
    std::string header;
    DWORD id = 0;
    uint64_t size = 0;
    uint32_t name_size = 0;
    std::string name;
    uint64_t body_done = 0;
    std::string held;  // EA list, security record, stream, sparse offset
    uint64_t sparse_offset = 0;
    bool process_security = false;
    std::vector<BYTE> staged;  // data bytes not yet written, contiguous from staged_at
    uint64_t staged_at = 0;
};

// Writes count bytes at offset whole.
DWORD WriteAt(int fd, const BYTE* bytes, size_t count, uint64_t offset) {
    // pwrite may take fewer bytes than given, so the rest is sent from where it stopped.
    size_t at = 0;
    while (at < count) {
        const ssize_t w = ::pwrite(fd, bytes + at, count - at, static_cast<off_t>(offset + at));
        if (w < 0 && errno == EINTR) continue;
        if (w < 0) return platform::Win32ErrorFromErrno(errno);
        at += static_cast<size_t>(w);
    }
    return ERROR_SUCCESS;
}

// Writes the staged bytes; they are dropped either way.
DWORD Flush(WriteContext* context) {
    if (context->staged.empty()) return ERROR_SUCCESS;
    const DWORD result = WriteAt(context->file->fd(), context->staged.data(),
                                 context->staged.size(), context->staged_at);
    // clear() keeps the capacity, so the buffer is not allocated anew for each stage.
    context->staged.clear();
    return result;
}

// Takes count data bytes for offset: staged, or written at once when they fill a stage.
DWORD Stage(WriteContext* context, const BYTE* bytes, size_t count, uint64_t offset) {
    // The stage has a single start offset and can hold one unbroken run only. A sparse block that
    // lands elsewhere forces out what was gathered before it.
    if (!context->staged.empty() && offset != context->staged_at + context->staged.size()) {
        if (const DWORD error = Flush(context); error != ERROR_SUCCESS) return error;
    }
    // A piece of at least a full stage gains nothing from gathering, so it is written without a
    // copy.
    if (context->staged.empty() && count >= kStageSize)
        return WriteAt(context->file->fd(), bytes, count, offset);
    if (context->staged.empty()) {
        context->staged.reserve(kStageSize);
        context->staged_at = offset;
    }
    const size_t n = std::min(count, kStageSize - context->staged.size());
    context->staged.insert(context->staged.end(), bytes, bytes + n);
    if (context->staged.size() == kStageSize) {
        if (const DWORD error = Flush(context); error != ERROR_SUCCESS) return error;
    }
    // The rest meets an empty stage, so it is written directly or fits whole, and the recursion
    // goes one level deep. With 1,000,000 bytes staged and 100,000 arriving, 48,576 fill the stage
    // and 51,424 start the next.
    return n == count ? ERROR_SUCCESS : Stage(context, bytes + n, count - n, offset + n);
}

// Reads count bytes with the lowest first. The cast to BYTE stops a char above 0x7F from being
// sign extended. The caller makes sure that the bytes are there.
uint64_t Load(const std::string& bytes, size_t at, int count) {
    uint64_t value = 0;
    for (int i = count - 1; i >= 0; --i) value = (value << 8) | static_cast<BYTE>(bytes[at + i]);
    return value;
}

void Trace(const wchar_t* text) { OutputDebugStringW(text); }

// Applies owner, group and mode from the record gathered in held. What the record lacks keeps its
// present value.
DWORD ApplySecurity(WriteContext* context) {
    const auto security = platform::detail::ParseSecurityDescriptor(context->held);
    if (!security) return ERROR_INVALID_DATA;
    const int fd = context->file->fd();
    struct stat status;
    if (::fstat(fd, &status) != 0) return platform::Win32ErrorFromErrno(errno);
    const uid_t uid = security->owner.value_or(status.st_uid);
    const gid_t gid = security->group.value_or(status.st_gid);
    if (!security->owner || !security->group)
        Trace(L"backup: an owner or group of another account is dropped\n");
    // fchown is called only for a real change, so restoring a file under its present owner needs
    // no extra rights.
    if (uid != status.st_uid || gid != status.st_gid) {
        if (::fchown(fd, uid, gid) != 0) {
            return errno == EPERM ? ERROR_INVALID_OWNER : platform::Win32ErrorFromErrno(errno);
        }
    }
    if (security->mode) {
        // The mode is set after fchown because a change of owner can clear the set-id bits. Those
        // bits and the sticky bit come from the file, but set-uid and set-gid are dropped when the
        // user changes. A file with 04755 and a record with 0644 ends as 04644 under the same
        // owner and as 0644 under a new one.
        const mode_t mode =
            (status.st_mode & 07000 & ~(uid != status.st_uid ? 06000 : 0)) | *security->mode;
        if (::fchmod(fd, mode) != 0) return platform::Win32ErrorFromErrno(errno);
    }
    return ERROR_SUCCESS;
}

DWORD ApplyEas(WriteContext* context) {
    // The whole list is parsed before the first attribute is touched, so a malformed list changes
    // nothing. A failure further down leaves the earlier entries applied.
    const auto entries = platform::detail::ParseEaList(context->held);
    if (!entries) return ERROR_INVALID_DATA;
    for (const auto& entry : *entries) {
        const std::string name = std::string(platform::detail::kEaPrefix) + entry.name;
        if (entry.value.empty()) {  // an empty value removes the EA
            // An attribute that is already gone counts as removed.
            if (::fremovexattr(context->file->fd(), name.c_str()) != 0 && errno != ENODATA) {
                return platform::Win32ErrorFromErrno(errno);
            }
            continue;
        }
        std::string value(1, static_cast<char>(entry.flags));
        value += entry.value;
        if (::fsetxattr(context->file->fd(), name.c_str(), value.data(), value.size(), 0) != 0) {
            return platform::Win32ErrorFromErrno(errno);
        }
    }
    return ERROR_SUCCESS;
}

// Finishes the record whose body is complete.
DWORD EndRecord(WriteContext* context) {
    // Data is flushed at the end of each record, so a stage does not span two records and a write
    // error is reported before the next record is parsed.
    DWORD result = Flush(context);
    if (result != ERROR_SUCCESS) return result;
    switch (context->id) {
        case BACKUP_EA_DATA:
            result = ApplyEas(context);
            break;
        case BACKUP_SECURITY_DATA:
            // Without the caller's request a security record is read past and has no effect.
            if (context->process_security) result = ApplySecurity(context);
            break;
        case BACKUP_ALTERNATE_DATA: {
            // The name was checked when it became complete in Write, so the result can be used
            // here without another test.
            const auto name = platform::detail::StreamXattrName(context->name);
            if (::fsetxattr(context->file->fd(), name->c_str(), context->held.data(),
                            context->held.size(), 0) != 0) {
                result = platform::Win32ErrorFromErrno(errno);
            }
            break;
        }
        case BACKUP_SPARSE_BLOCK:
            // A sparse block starts with an 8 byte offset, so a shorter body cannot be valid.
            if (context->size < 8) result = ERROR_INVALID_DATA;
            break;
        default:
            break;
    }
    // Clears the per-record state, as the next byte belongs to a new header. id and size are
    // overwritten by StartRecord.
    context->phase = WriteContext::Phase::kHeader;
    context->header.clear();
    context->name.clear();
    context->held.clear();
    context->body_done = 0;
    return result;
}

// Checks a complete header and moves to the name or body.
DWORD StartRecord(WriteContext* context) {
    // The offsets follow StoreHeader's layout. The attributes at bytes 4 to 7 are not used when
    // writing.
    context->id = static_cast<DWORD>(Load(context->header, 0, 4));
    context->size = Load(context->header, 8, 8);
    context->name_size = static_cast<uint32_t>(Load(context->header, 16, 4));
    if (context->id == BACKUP_INVALID || context->id > BACKUP_SPARSE_BLOCK)
        return ERROR_INVALID_DATA;
    // Names are made of two-byte characters, so an odd byte count cannot be right.
    if (context->name_size > kMaxNameSize || context->name_size % 2 != 0) return ERROR_INVALID_DATA;
    // An alternate stream must have a name and the other record types must not.
    if ((context->id == BACKUP_ALTERNATE_DATA) != (context->name_size != 0))
        return ERROR_INVALID_DATA;
    const bool held = context->id == BACKUP_EA_DATA || context->id == BACKUP_SECURITY_DATA ||
                      context->id == BACKUP_ALTERNATE_DATA;
    // These bodies are collected in memory, so their declared size is limited before the first
    // body byte is accepted. Plain and sparse data pass through the stage and need no such limit.
    if (held && context->size > kMaxHeld) {
        return context->id == BACKUP_ALTERNATE_DATA ? ERROR_FILE_TOO_LARGE : ERROR_INVALID_DATA;
    }
    // The bodies of these records are still consumed, which keeps the parser in step with the
    // records that follow.
    if (context->id >= BACKUP_LINK && context->id <= BACKUP_REPARSE_DATA) {
        Trace(L"backup: a link, property, object id or reparse record is dropped\n");
    }
    context->phase =
        context->name_size != 0 ? WriteContext::Phase::kName : WriteContext::Phase::kBody;
    return ERROR_SUCCESS;
}

// Consumes body bytes; *used gets how many.
DWORD TakeBody(WriteContext* context, const BYTE* bytes, size_t count, size_t* used) {
    // Stops at the end of this body, because the bytes after it are the next record's header.
    const size_t n =
        static_cast<size_t>(std::min<uint64_t>(count, context->size - context->body_done));
    *used = 0;
    switch (context->id) {
        case BACKUP_DATA:
        case BACKUP_SPARSE_BLOCK: {
            size_t at = 0;
            // The 8 byte offset may be split over several calls, so it is gathered in held and
            // decoded once all of it is there.
            if (context->id == BACKUP_SPARSE_BLOCK && context->body_done < 8) {
                at = std::min<size_t>(n, 8 - context->body_done);
                context->held.append(reinterpret_cast<const char*>(bytes), at);
                context->body_done += at;
                *used = at;
                if (context->held.size() == 8) context->sparse_offset = Load(context->held, 0, 8);
            }
            if (at < n) {
                // body_done counts the 8 offset bytes of a sparse block, so they are subtracted
                // again. With a sparse offset of 4096, the first data byte has body_done 8 and
                // goes to 4096; at body_done 108 it is 4196.
                const uint64_t base = context->id == BACKUP_DATA
                                          ? context->body_done
                                          : context->sparse_offset + context->body_done - 8;
                // File positions are signed 64-bit numbers. The test subtracts from the limit,
                // since adding the count to base could wrap round.
                if (base > static_cast<uint64_t>(INT64_MAX) - (n - at)) return ERROR_INVALID_DATA;
                if (const DWORD error = Stage(context, bytes + at, n - at, base);
                    error != ERROR_SUCCESS)
                    return error;
                context->body_done += n - at;
                *used = n;
            }
            return ERROR_SUCCESS;
        }
        case BACKUP_EA_DATA:
        case BACKUP_SECURITY_DATA:
        case BACKUP_ALTERNATE_DATA:
            context->held.append(reinterpret_cast<const char*>(bytes), n);
            break;
        // Other record types are counted as consumed but kept nowhere.
        default:
            break;
    }
    context->body_done += n;
    *used = n;
    return ERROR_SUCCESS;
}

// Runs the state machine over the caller's bytes. Headers, names and bodies may be cut anywhere
// between calls, because the partial state stays in the context. *consumed reports the progress to
// BackupWrite, including on failure.
DWORD Write(WriteContext* context, const BYTE* bytes, size_t count, size_t* consumed) {
    size_t at = 0;
    *consumed = 0;
    // The second condition finishes a complete body when no input is left. A record for an empty
    // file is just 20 header bytes with size 0, and EndRecord must run for it in the same call.
    while (at < count ||
           (context->phase == WriteContext::Phase::kBody && context->body_done == context->size)) {
        switch (context->phase) {
            case WriteContext::Phase::kHeader: {
                const size_t n = std::min(count - at, kHeaderSize - context->header.size());
                context->header.append(reinterpret_cast<const char*>(bytes + at), n);
                at += n;
                if (context->header.size() < kHeaderSize) break;
                if (const DWORD error = StartRecord(context); error != ERROR_SUCCESS) return error;
                break;
            }
            case WriteContext::Phase::kName: {
                const size_t n =
                    std::min<size_t>(count - at, context->name_size - context->name.size());
                context->name.append(reinterpret_cast<const char*>(bytes + at), n);
                at += n;
                if (context->name.size() < context->name_size) break;
                // The name is checked before the body is taken, and EndRecord relies on that.
                if (context->id == BACKUP_ALTERNATE_DATA &&
                    !platform::detail::StreamXattrName(context->name)) {
                    return ERROR_INVALID_DATA;
                }
                context->phase = WriteContext::Phase::kBody;
                break;
            }
            case WriteContext::Phase::kBody: {
                if (context->body_done < context->size) {
                    size_t used = 0;
                    const DWORD error = TakeBody(context, bytes + at, count - at, &used);
                    // Progress is added before the error is looked at, so bytes taken ahead of a
                    // failure are still reported.
                    at += used;
                    *consumed = at;
                    if (error != ERROR_SUCCESS) return error;
                }
                if (context->body_done == context->size) {
                    if (const DWORD error = EndRecord(context); error != ERROR_SUCCESS)
                        return error;
                }
                break;
            }
        }
        *consumed = at;
    }
    return ERROR_SUCCESS;
}

// The context behind *context for the handle, created when null; null with the last error set.
template <typename T>
T* ContextFor(HANDLE file, LPVOID* context, Context::Kind kind) {
    if (context == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto descriptor = platform::LookupHandleAs<Descriptor>(file);
    if (descriptor == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // A context belongs to one direction and one file. This stops a read context from reaching
    // BackupWrite and a context from being used with another file's handle.
    if (*context != nullptr) {
        auto* existing = static_cast<Context*>(*context);
        if (existing->kind != kind || existing->file != descriptor) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        return static_cast<T*>(existing);
    }
    auto created = std::make_unique<T>(kind, std::move(descriptor));
    *context = created.get();
    // Ownership passes to the caller's pointer. The context lives until Release frees it, normally
    // through a call with abort set.
    return created.release();
}

// Frees the context, writing a write context's staged bytes first; their error, if any.
DWORD Release(LPVOID* context) {
    // Releasing nothing is a success, so an abort before the first transfer is allowed.
    if (context == nullptr || *context == nullptr) return ERROR_SUCCESS;
    std::unique_ptr<Context> owned(static_cast<Context*>(*context));
    *context = nullptr;
    if (owned->kind != Context::Kind::kWrite) return ERROR_SUCCESS;
    // The caller's pointer is already null here, and owned deletes the context after the flush
    // whether or not it succeeded.
    return Flush(static_cast<WriteContext*>(owned.get()));
}

}  // namespace

BOOL BackupRead(HANDLE file, LPBYTE buffer, DWORD bytes_to_read, LPDWORD read, BOOL abort,
                BOOL process_security, LPVOID* context) noexcept {
    platform::detail::TakeUpPrivileges();
    try {
        // An abort only releases the context, so it is handled before the buffer and the count are
        // checked.
        if (abort) {
            Release(context);
            return TRUE;
        }
        if (read == nullptr || (buffer == nullptr && bytes_to_read != 0)) {
            return Fail(ERROR_INVALID_PARAMETER);
        }
        *read = 0;
        // Must be worked out before ContextFor, which fills in *context and would hide that this
        // is the first call.
        const bool fresh = context != nullptr && *context == nullptr;
        auto* reader = ContextFor<ReadContext>(file, context, Context::Kind::kRead);
        if (reader == nullptr) return FALSE;
        // The layout is made once, on the first call, so process_security has no effect on later
        // reads.
        if (fresh) {
            if (const DWORD error = LayOut(reader, process_security != FALSE);
                error != ERROR_SUCCESS) {
                // Release sets *context back to null, so a repeated call starts with a new layout.
                Release(context);
                return Fail(error);
            }
        }
        return Read(reader, buffer, bytes_to_read, read);
    } catch (...) {
        return Fail(ERROR_NOT_ENOUGH_MEMORY);
    }
}

BOOL BackupWrite(HANDLE file, LPBYTE buffer, DWORD bytes_to_write, LPDWORD written, BOOL abort,
                 BOOL process_security, LPVOID* context) noexcept {
    platform::detail::TakeUpPrivileges();
    try {
        if (abort) {
            // Completed records were flushed as they ended, so what is written here is the data of
            // a record cut short. A failure to write it is reported by this closing call.
            const DWORD error = Release(context);
            return error == ERROR_SUCCESS ? TRUE : Fail(error);
        }
        if (written == nullptr || (buffer == nullptr && bytes_to_write != 0)) {
            return Fail(ERROR_INVALID_PARAMETER);
        }
        *written = 0;
        auto* writer = ContextFor<WriteContext>(file, context, Context::Kind::kWrite);
        if (writer == nullptr) return FALSE;
        if (writer->failed != ERROR_SUCCESS) return Fail(writer->failed);
        // Taken from each call, so the value in force when a security record ends decides whether
        // it is applied.
        writer->process_security = process_security != FALSE;
        size_t consumed = 0;
        const DWORD error = Write(writer, buffer, bytes_to_write, &consumed);
        *written = static_cast<DWORD>(consumed);
        if (error != ERROR_SUCCESS) {
            // Remembered so that later calls fail with the same code until the context is
            // released.
            writer->failed = error;
            return Fail(error);
        }
        return TRUE;
    } catch (...) {
        return Fail(ERROR_NOT_ENOUGH_MEMORY);
    }
}

// Skips forward within the body of the current record, without reading it and without entering the
// next one.
BOOL BackupSeek(HANDLE file, DWORD low, DWORD high, LPDWORD seeked_low, LPDWORD seeked_high,
                LPVOID* context) noexcept {
    if (seeked_low == nullptr || seeked_high == nullptr || context == nullptr ||
        *context == nullptr) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    *seeked_low = 0;
    *seeked_high = 0;
    auto* reader = ContextFor<ReadContext>(file, context, Context::Kind::kRead);
    if (reader == nullptr) return FALSE;
    if (reader->index >= reader->records.size()) return Fail(ERROR_SEEK);
    const ReadRecord& record = reader->records[reader->index];
    // The record's head must have been read in full first, otherwise the skip would swallow part
    // of it.
    if (reader->offset < record.head.size()) return Fail(ERROR_SEEK);
    const uint64_t left = record.head.size() + record.body_size - reader->offset;
    const uint64_t wanted = (static_cast<uint64_t>(high) << 32) | low;
    // The move stops at the end of the record. With 100 bytes left and 250 asked for, it moves
    // 100, reports 100 and fails with ERROR_SEEK; the next BackupRead then starts on the following
    // record.
    const uint64_t moved = std::min(left, wanted);
    reader->offset += moved;
    *seeked_low = static_cast<DWORD>(moved & 0xFFFFFFFF);
    *seeked_high = static_cast<DWORD>(moved >> 32);
    return moved == wanted ? TRUE : Fail(ERROR_SEEK);
}
