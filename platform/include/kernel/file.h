// Files: CreateFile and the read, write, position, size, attribute, delete, move and folder calls,
// over POSIX file descriptors. File handles are kernel objects, closed with CloseHandle.
#pragma once

#include "kernel/access_rights.h"
#include "kernel/handle.h"
#include "kernel/types.h"

#include <memory>

struct SECURITY_ATTRIBUTES;
using LPSECURITY_ATTRIBUTES = SECURITY_ATTRIBUTES*;

// Paths: "\" and "/" both separate folders; a "\\?\" prefix is dropped ("\\?\UNC\" stands for
// the two backslashes of a network path). Relative paths start at the current folder.
// A drive letter stands for the folder the drive table gives it (kernel/drive_table.h); a drive
// the table lacks is not found (ERROR_PATH_NOT_FOUND). Note: network paths ("\\server\share")
// give ERROR_BAD_NETPATH. Names are stored as UTF-8 and compared case-sensitively.

// Access rights (the generic ones in kernel/access_rights.h).
inline constexpr DWORD FILE_READ_DATA = 0x0001;
inline constexpr DWORD FILE_WRITE_DATA = 0x0002;
// Without FILE_WRITE_DATA (or GENERIC_WRITE): every write goes to the end of the file, atomically
// with respect to other writers of the file.
inline constexpr DWORD FILE_APPEND_DATA = 0x0004;
inline constexpr DWORD FILE_READ_ATTRIBUTES = 0x0080;
inline constexpr DWORD FILE_WRITE_ATTRIBUTES = 0x0100;
// Note: the standard rights over a file's descriptor (WRITE_DAC, WRITE_OWNER) are accepted and
// ignored; a file's owner and permissions change only through the security calls.

// Share modes. Note: accepted and not enforced; Linux has no mandatory sharing rules.
inline constexpr DWORD FILE_SHARE_READ = 0x00000001;
inline constexpr DWORD FILE_SHARE_WRITE = 0x00000002;
inline constexpr DWORD FILE_SHARE_DELETE = 0x00000004;

// Creation dispositions.
inline constexpr DWORD CREATE_NEW = 1;         // create; ERROR_FILE_EXISTS when present
inline constexpr DWORD CREATE_ALWAYS = 2;      // create or truncate; ERROR_ALREADY_EXISTS noted
inline constexpr DWORD OPEN_EXISTING = 3;      // open; ERROR_FILE_NOT_FOUND when missing
inline constexpr DWORD OPEN_ALWAYS = 4;        // open or create; ERROR_ALREADY_EXISTS noted
inline constexpr DWORD TRUNCATE_EXISTING = 5;  // open and truncate; needs GENERIC_WRITE

// File attributes (GetFileAttributesW, SetFileAttributesW, CreateFileW). HIDDEN, SYSTEM,
// ARCHIVE, TEMPORARY, OFFLINE and NOT_CONTENT_INDEXED are kept in the xattr
// "user.win.attributes"; a regular file that never had them set reports ARCHIVE.
inline constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x00000001;  // no write bit for the owner
inline constexpr DWORD FILE_ATTRIBUTE_HIDDEN = 0x00000002;
inline constexpr DWORD FILE_ATTRIBUTE_SYSTEM = 0x00000004;
inline constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x00000010;
inline constexpr DWORD FILE_ATTRIBUTE_ARCHIVE = 0x00000020;
inline constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x00000080;  // reported when no other is
inline constexpr DWORD FILE_ATTRIBUTE_TEMPORARY = 0x00000100;
inline constexpr DWORD FILE_ATTRIBUTE_COMPRESSED = 0x00000800;  // the file system compresses it
inline constexpr DWORD FILE_ATTRIBUTE_OFFLINE = 0x00001000;
inline constexpr DWORD FILE_ATTRIBUTE_NOT_CONTENT_INDEXED = 0x00002000;
inline constexpr DWORD FILE_ATTRIBUTE_ENCRYPTED = 0x00004000;  // in an encrypted folder
inline constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFF;

// CreateFileW flags.
inline constexpr DWORD FILE_FLAG_WRITE_THROUGH = 0x80000000;     // each write reaches the disk
inline constexpr DWORD FILE_FLAG_OVERLAPPED = 0x40000000;        // not supported
inline constexpr DWORD FILE_FLAG_NO_BUFFERING = 0x20000000;      // accepted, no effect
inline constexpr DWORD FILE_FLAG_RANDOM_ACCESS = 0x10000000;     // a hint
inline constexpr DWORD FILE_FLAG_SEQUENTIAL_SCAN = 0x08000000;   // a hint
inline constexpr DWORD FILE_FLAG_DELETE_ON_CLOSE = 0x04000000;   // not supported
inline constexpr DWORD FILE_FLAG_BACKUP_SEMANTICS = 0x02000000;  // lets a folder be opened

// SetFilePointer origins.
inline constexpr DWORD FILE_BEGIN = 0;
inline constexpr DWORD FILE_CURRENT = 1;
inline constexpr DWORD FILE_END = 2;
inline constexpr DWORD INVALID_SET_FILE_POINTER = 0xFFFFFFFF;
inline constexpr DWORD INVALID_FILE_SIZE = 0xFFFFFFFF;

// MoveFileExW flags.
inline constexpr DWORD MOVEFILE_REPLACE_EXISTING = 0x00000001;
inline constexpr DWORD MOVEFILE_COPY_ALLOWED = 0x00000002;   // not supported
inline constexpr DWORD MOVEFILE_WRITE_THROUGH = 0x00000008;  // the move is flushed to the disk

// Asynchronous I/O state; only a null pointer is accepted here.
struct OVERLAPPED {
    ULONG_PTR Internal;
    ULONG_PTR InternalHigh;
    DWORD Offset;
    DWORD OffsetHigh;
    HANDLE hEvent;
};
using LPOVERLAPPED = OVERLAPPED*;
using PLARGE_INTEGER = LARGE_INTEGER*;
using PLONG = LONG*;

// Opens or creates the file at path. On success the last error is ERROR_ALREADY_EXISTS when
// OPEN_ALWAYS or CREATE_ALWAYS found the file present, ERROR_SUCCESS otherwise. Fails with
// INVALID_HANDLE_VALUE and ERROR_FILE_NOT_FOUND (file missing), ERROR_PATH_NOT_FOUND (a folder
// on the way missing, empty path), ERROR_FILE_EXISTS (CREATE_NEW), ERROR_ACCESS_DENIED (no
// permission, a folder without FILE_FLAG_BACKUP_SEMANTICS), ERROR_INVALID_PARAMETER (null path,
// bad disposition, TRUNCATE_EXISTING without write access), ERROR_NOT_SUPPORTED (overlapped or
// delete-on-close), or the code of the system's error. A file created with
// FILE_ATTRIBUTE_READONLY is read-only. security and template are ignored.
HANDLE CreateFileW(LPCWSTR path, DWORD access, DWORD share_mode, LPSECURITY_ATTRIBUTES security,
                   DWORD disposition, DWORD flags_and_attributes, HANDLE template_file) noexcept;
// The same with the path in the ANSI code page; ERROR_NO_UNICODE_TRANSLATION when it does not
// convert.
HANDLE CreateFileA(LPCSTR path, DWORD access, DWORD share_mode, LPSECURITY_ATTRIBUTES security,
                   DWORD disposition, DWORD flags_and_attributes, HANDLE template_file) noexcept;

// Reads up to size bytes at the file position; *read (which may be null only with overlapped)
// gets the count, 0 at the end of the file (still TRUE). FALSE with ERROR_INVALID_HANDLE for a
// handle that is no file, ERROR_ACCESS_DENIED without read access, ERROR_INVALID_PARAMETER for
// a non-null overlapped or a null buffer with a non-zero size.
BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD size, LPDWORD read,
              LPOVERLAPPED overlapped) noexcept;
// Writes size bytes at the file position (at the end for an append-only handle) in one system
// call, retried for the rest when the system writes fewer; *written gets the count. Errors as
// ReadFile, ERROR_DISK_FULL when the disk fills.
BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD size, LPDWORD written,
               LPOVERLAPPED overlapped) noexcept;

// Moves the file position by distance (the low 32 bits; *distance_high, when not null, holds the
// high 32 bits and gets the high part of the new position) from origin. Returns the low part of
// the new position, or INVALID_SET_FILE_POINTER with the last error set (ERROR_NEGATIVE_SEEK
// for a position before the start; the last error is ERROR_SUCCESS when the low part happens to
// be 0xFFFFFFFF).
DWORD SetFilePointer(HANDLE file, LONG distance, PLONG distance_high, DWORD origin) noexcept;
// The same with a 64-bit distance; *new_position (when not null) gets the new position.
BOOL SetFilePointerEx(HANDLE file, LARGE_INTEGER distance, PLARGE_INTEGER new_position,
                      DWORD origin) noexcept;

// The low 32 bits of the file size; *size_high (when not null) gets the high 32 bits.
// INVALID_FILE_SIZE with the last error set on failure (ERROR_SUCCESS when that value is real).
DWORD GetFileSize(HANDLE file, LPDWORD size_high) noexcept;
// The file size; FALSE with ERROR_INVALID_HANDLE for a handle that is no file.
BOOL GetFileSizeEx(HANDLE file, PLARGE_INTEGER size) noexcept;
// Writes the file's buffered data to the disk; FALSE with ERROR_INVALID_HANDLE for no file.
BOOL FlushFileBuffers(HANDLE file) noexcept;

// The attributes of a file or folder; INVALID_FILE_ATTRIBUTES with ERROR_FILE_NOT_FOUND or
// ERROR_PATH_NOT_FOUND when it does not exist.
DWORD GetFileAttributesW(LPCWSTR path) noexcept;
// Sets FILE_ATTRIBUTE_READONLY (removes every write permission bit) or clears it (gives the
// owner write permission) and keeps the xattr-held attributes; DIRECTORY, NORMAL, COMPRESSED
// and ENCRYPTED change nothing. FALSE with the mapped error when the file system keeps no
// xattrs and a kept attribute is asked for.
BOOL SetFileAttributesW(LPCWSTR path, DWORD attributes) noexcept;

// Device control codes and compression formats.
inline constexpr DWORD FSCTL_SET_COMPRESSION = 0x0009C040;
inline constexpr USHORT COMPRESSION_FORMAT_NONE = 0;
inline constexpr USHORT COMPRESSION_FORMAT_DEFAULT = 1;
inline constexpr USHORT COMPRESSION_FORMAT_LZNT1 = 2;

// FSCTL_SET_COMPRESSION with a USHORT format: sets or clears the file system's compression flag
// where the file system compresses (btrfs); elsewhere FALSE with ERROR_INVALID_FUNCTION, as a
// volume without compression answers. Other codes: ERROR_INVALID_FUNCTION; a short input:
// ERROR_INVALID_PARAMETER.
BOOL DeviceIoControl(HANDLE device, DWORD code, LPVOID in, DWORD in_size, LPVOID out,
                     DWORD out_size, LPDWORD returned, LPOVERLAPPED overlapped) noexcept;

// TRUE for a file that is already encrypted (it lies in an encrypted folder); else FALSE with
// ERROR_VOLUME_NOT_SUPPORT_EFS, since folders are encrypted whole, never one file in place.
BOOL EncryptFileW(LPCWSTR path) noexcept;

// Deletes a file; FALSE with ERROR_FILE_NOT_FOUND / ERROR_PATH_NOT_FOUND when missing, and
// ERROR_ACCESS_DENIED for a folder or a read-only file (as on Windows).
BOOL DeleteFileW(LPCWSTR path) noexcept;
// Renames a file or folder, within one file system. Without MOVEFILE_REPLACE_EXISTING an
// existing target fails with ERROR_ALREADY_EXISTS and is left as it was; across file systems
// ERROR_NOT_SAME_DEVICE.
BOOL MoveFileExW(LPCWSTR existing, LPCWSTR target, DWORD flags) noexcept;
// Creates one folder; FALSE with ERROR_ALREADY_EXISTS when the name exists and
// ERROR_PATH_NOT_FOUND when its parent does not.
BOOL CreateDirectoryW(LPCWSTR path, LPSECURITY_ATTRIBUTES security) noexcept;

// The user's temporary folder with a trailing "/": "tmp" in the user's runtime folder
// ($XDG_RUNTIME_DIR), else "/tmp/orvex-<uid>", made 0700 when missing. A folder that is a link,
// is not the user's own or is open to others is refused (0, ERROR_ACCESS_DENIED). Returns the
// length without the terminator, or the size needed with it when size is too small.
DWORD GetTempPathW(DWORD size, LPWSTR buffer) noexcept;
// path + prefix (up to 3 characters) + 4 hex digits + ".TMP" into name (MAX_PATH characters).
// With unique 0 the name is made new as an empty file (tries every number from a random start)
// and that number returned; else the name is only built and unique returned. 0 on failure.
UINT GetTempFileNameW(LPCWSTR path, LPCWSTR prefix, UINT unique, LPWSTR name) noexcept;

namespace platform {

namespace detail {
class Descriptor;
}

// The file of a handle, for a caller that writes it many times: each write goes to the file
// without the handle lookup that WriteFile makes. Holds the file open until destroyed, as a
// duplicate of the handle would.
class FileWriter {
public:
    // Empty unless the handle names a file or pipe end open for writing; then the last error
    // is ERROR_INVALID_HANDLE or ERROR_ACCESS_DENIED.
    explicit FileWriter(HANDLE file) noexcept;
    ~FileWriter();
    FileWriter(const FileWriter&) = delete;
    FileWriter& operator=(const FileWriter&) = delete;

    explicit operator bool() const noexcept { return descriptor_ != nullptr; }
    // As WriteFile with no overlapped block; FALSE with ERROR_INVALID_HANDLE when empty.
    BOOL Write(LPCVOID buffer, DWORD size, LPDWORD written) const noexcept;

private:
    std::shared_ptr<detail::Descriptor> descriptor_;
};

}  // namespace platform
