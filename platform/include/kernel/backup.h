// The backup functions: a file's security, extended attributes, data and alternate streams read
// and written as one sequence of stream records.
#pragma once

#include "kernel/handle.h"
#include "kernel/types.h"

// Stream ids of a record.
inline constexpr DWORD BACKUP_INVALID = 0x00000000;
inline constexpr DWORD BACKUP_DATA = 0x00000001;            // the file's bytes
inline constexpr DWORD BACKUP_EA_DATA = 0x00000002;         // a FILE_FULL_EA_INFORMATION list
inline constexpr DWORD BACKUP_SECURITY_DATA = 0x00000003;   // a self-relative descriptor
inline constexpr DWORD BACKUP_ALTERNATE_DATA = 0x00000004;  // a named stream ":name:$DATA"
inline constexpr DWORD BACKUP_LINK = 0x00000005;            // dropped when written
inline constexpr DWORD BACKUP_PROPERTY_DATA = 0x00000006;   // dropped when written
inline constexpr DWORD BACKUP_OBJECT_ID = 0x00000007;       // dropped when written
inline constexpr DWORD BACKUP_REPARSE_DATA = 0x00000008;    // dropped when written
inline constexpr DWORD BACKUP_SPARSE_BLOCK = 0x00000009;    // 8-byte offset, then the bytes

// Stream attributes of a record.
inline constexpr DWORD STREAM_NORMAL_ATTRIBUTE = 0x00000000;
inline constexpr DWORD STREAM_MODIFIED_WHEN_READ = 0x00000001;
inline constexpr DWORD STREAM_CONTAINS_SECURITY = 0x00000002;
inline constexpr DWORD STREAM_CONTAINS_PROPERTIES = 0x00000004;
inline constexpr DWORD STREAM_SPARSE_ATTRIBUTE = 0x00000008;

// The head of a record, little-endian: 20 bytes, then dwStreamNameSize bytes of UTF-16 name,
// then Size bytes of body. Note: the name is UTF-16 code units, not WCHAR (32-bit here).
struct WIN32_STREAM_ID {
    DWORD dwStreamId;
    DWORD dwStreamAttributes;
    LARGE_INTEGER Size;
    DWORD dwStreamNameSize;
    char16_t cStreamName[1];
};
using LPWIN32_STREAM_ID = WIN32_STREAM_ID*;

// Reads the next bytes of the file's records into buffer: the security record (when
// process_security), the extended attributes, the data, then the alternate streams by name.
// *context starts null and is kept between calls; a read never crosses a record's end; *read
// gets 0 (TRUE) after the last record. abort TRUE frees the context (buffer unused).
// FALSE with ERROR_INVALID_HANDLE (no file), ERROR_INVALID_PARAMETER (null read or context, a
// context of BackupWrite) or the system's error.
BOOL BackupRead(HANDLE file, LPBYTE buffer, DWORD bytes_to_read, LPDWORD read, BOOL abort,
                BOOL process_security, LPVOID* context) noexcept;

// Writes records to the file in pieces of any size. Data and sparse blocks are gathered into
// large writes and are in the file when their record ends or the context is freed (a failure
// to write them is reported by that call); an EA list, a security record or an alternate stream is
// held (at most 64 KiB) and applied at its end; links, properties, object ids and reparse data are
// dropped. abort TRUE frees the context. FALSE with ERROR_INVALID_DATA for a malformed record (the
// file stays as far as written and the context fails every later write), ERROR_INVALID_OWNER for an
// owner the process may not give, ERROR_FILE_TOO_LARGE for a held record above 64 KiB, or the
// system's error.
BOOL BackupWrite(HANDLE file, LPBYTE buffer, DWORD bytes_to_write, LPDWORD written, BOOL abort,
                 BOOL process_security, LPVOID* context) noexcept;

// Skips up to (high:low) bytes of the current record's body in a read context; *seeked_low and
// *seeked_high get the bytes skipped. FALSE with ERROR_SEEK when the body ends first (or the
// record's head is not read yet), ERROR_INVALID_PARAMETER for a missing or write context.
BOOL BackupSeek(HANDLE file, DWORD low, DWORD high, LPDWORD seeked_low, LPDWORD seeked_high,
                LPVOID* context) noexcept;
