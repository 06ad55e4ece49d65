// Registry keys and values: the predefined roots, access rights, value types and the Reg*
// functions with the results Windows documents. The data lives in hive files (see hive_files.h).
#pragma once

#include "kernel/filetime.h"
#include "kernel/types.h"

struct HKEY__;
using HKEY = HKEY__*;
using PHKEY = HKEY*;
using REGSAM = DWORD;
using LSTATUS = LONG;

struct SECURITY_ATTRIBUTES;
using LPSECURITY_ATTRIBUTES = SECURITY_ATTRIBUTES*;

// The predefined roots, with the sign-extended values Windows gives them.
// HKEY_CLASSES_ROOT is the merged view of HKEY_LOCAL_MACHINE\SOFTWARE\Classes and
// HKEY_CURRENT_USER\Software\Classes, the user's keys and values first. HKEY_USERS holds the
// current user's hive under the account name.
inline const HKEY HKEY_CLASSES_ROOT =
    reinterpret_cast<HKEY>(static_cast<LONG_PTR>(static_cast<LONG>(0x80000000u)));
inline const HKEY HKEY_CURRENT_USER =
    reinterpret_cast<HKEY>(static_cast<LONG_PTR>(static_cast<LONG>(0x80000001u)));
inline const HKEY HKEY_LOCAL_MACHINE =
    reinterpret_cast<HKEY>(static_cast<LONG_PTR>(static_cast<LONG>(0x80000002u)));
inline const HKEY HKEY_USERS =
    reinterpret_cast<HKEY>(static_cast<LONG_PTR>(static_cast<LONG>(0x80000003u)));

// Access rights of a key handle.
inline constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
inline constexpr REGSAM KEY_SET_VALUE = 0x0002;
inline constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
inline constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
inline constexpr REGSAM KEY_NOTIFY = 0x0010;
inline constexpr REGSAM KEY_CREATE_LINK = 0x0020;
inline constexpr REGSAM KEY_WOW64_64KEY = 0x0100;  // accepted and ignored: there is one view
inline constexpr REGSAM KEY_WOW64_32KEY = 0x0200;  // accepted and ignored: there is one view
inline constexpr REGSAM KEY_READ = 0x20019;        // read control, query, enumerate, notify
inline constexpr REGSAM KEY_WRITE = 0x20006;       // read control, set value, create sub-key
inline constexpr REGSAM KEY_EXECUTE = 0x20019;
inline constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;  // includes the standard DELETE right 0x10000

// Value types.
inline constexpr DWORD REG_NONE = 0;
inline constexpr DWORD REG_SZ = 1;
inline constexpr DWORD REG_EXPAND_SZ = 2;
inline constexpr DWORD REG_BINARY = 3;
inline constexpr DWORD REG_DWORD = 4;
inline constexpr DWORD REG_DWORD_LITTLE_ENDIAN = 4;
inline constexpr DWORD REG_DWORD_BIG_ENDIAN = 5;
inline constexpr DWORD REG_LINK = 6;
inline constexpr DWORD REG_MULTI_SZ = 7;
inline constexpr DWORD REG_QWORD = 11;
inline constexpr DWORD REG_QWORD_LITTLE_ENDIAN = 11;

// RegCreateKeyExW options.
inline constexpr DWORD REG_OPTION_NON_VOLATILE = 0x0;
inline constexpr DWORD REG_OPTION_VOLATILE = 0x1;        // not supported here: ERROR_NOT_SUPPORTED
inline constexpr DWORD REG_OPTION_CREATE_LINK = 0x2;     // not supported here: ERROR_NOT_SUPPORTED
inline constexpr DWORD REG_OPTION_BACKUP_RESTORE = 0x4;  // accepted and ignored
inline constexpr DWORD REG_OPTION_OPEN_LINK = 0x8;       // accepted and ignored

// What RegCreateKeyExW did.
inline constexpr DWORD REG_CREATED_NEW_KEY = 1;
inline constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

// RegGetValueW type restrictions (one bit per accepted type) and flags.
inline constexpr DWORD RRF_RT_REG_NONE = 0x00000001;
inline constexpr DWORD RRF_RT_REG_SZ = 0x00000002;
inline constexpr DWORD RRF_RT_REG_EXPAND_SZ = 0x00000004;  // only with RRF_NOEXPAND
inline constexpr DWORD RRF_RT_REG_BINARY = 0x00000008;
inline constexpr DWORD RRF_RT_REG_DWORD = 0x00000010;
inline constexpr DWORD RRF_RT_REG_MULTI_SZ = 0x00000020;
inline constexpr DWORD RRF_RT_REG_QWORD = 0x00000040;
inline constexpr DWORD RRF_RT_DWORD = RRF_RT_REG_BINARY | RRF_RT_REG_DWORD;  // 4-byte binary too
inline constexpr DWORD RRF_RT_QWORD = RRF_RT_REG_BINARY | RRF_RT_REG_QWORD;  // 8-byte binary too
inline constexpr DWORD RRF_RT_ANY = 0x0000FFFF;
inline constexpr DWORD RRF_SUBKEY_WOW6464KEY = 0x00010000;  // accepted and ignored
inline constexpr DWORD RRF_SUBKEY_WOW6432KEY = 0x00020000;  // accepted and ignored
inline constexpr DWORD RRF_NOEXPAND = 0x10000000;           // REG_EXPAND_SZ as stored
inline constexpr DWORD RRF_ZEROONFAILURE = 0x20000000;      // zero the buffer on failure

// Every function returns ERROR_SUCCESS or a Win32 error code; ERROR_INVALID_HANDLE for a handle
// that is neither predefined nor open, ERROR_KEY_DELETED when the key behind an open handle has
// been deleted (by this process or another), ERROR_ACCESS_DENIED when the handle lacks the
// right the call needs, ERROR_BADDB when the hive file is damaged (it is then left as it is),
// and the Win32 code of a failed file operation when a change cannot be saved.
// Key names (up to 255 characters each, up to 512 levels) and value names (up to 16383
// characters) compare case-insensitively and keep the case they were created with. Sizes of
// text values count bytes of the caller's wchar_t text; the hive keeps them as UTF-16.

// Opens the sub-key of hKey (null or empty: a new handle on hKey's key) with samDesired rights.
// ERROR_FILE_NOT_FOUND when it does not exist, ERROR_BAD_PATHNAME for a leading backslash,
// ERROR_INVALID_PARAMETER for a null phkResult. *phkResult is null on failure.
LSTATUS RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD ulOptions, REGSAM samDesired,
                      PHKEY phkResult) noexcept;

// Opens the sub-key, creating it and any missing keys above it (which needs KEY_CREATE_SUB_KEY
// on hKey). *lpdwDisposition (when not null) tells which happened. The class and security
// attributes are ignored. ERROR_ACCESS_DENIED for a new key directly under HKEY_LOCAL_MACHINE
// or HKEY_USERS; ERROR_INVALID_PARAMETER for a null lpSubKey or phkResult, a name part that is
// too long or holds a control character; ERROR_NOT_SUPPORTED for volatile keys and links.
LSTATUS RegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD Reserved, LPWSTR lpClass,
                        DWORD dwOptions, REGSAM samDesired,
                        const LPSECURITY_ATTRIBUTES lpSecurityAttributes, PHKEY phkResult,
                        LPDWORD lpdwDisposition) noexcept;

// Closes a handle; closing a predefined root succeeds and changes nothing.
LSTATUS RegCloseKey(HKEY hKey) noexcept;

// Reads a value (null or empty name: the default value); needs KEY_QUERY_VALUE. With lpData
// null, *lpcbData gets the size. When *lpcbData is too small: ERROR_MORE_DATA, *lpcbData the
// size needed, the buffer untouched. ERROR_FILE_NOT_FOUND for a missing value;
// ERROR_INVALID_PARAMETER for a non-null lpReserved or lpData without lpcbData. Text comes as
// stored: no terminator is added.
LSTATUS RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType,
                         LPBYTE lpData, LPDWORD lpcbData) noexcept;

// Sets a value of any type; needs KEY_SET_VALUE. Text types take cbData bytes of wchar_t text
// (with its terminators, as Windows asks): ERROR_INVALID_PARAMETER when cbData is not a whole
// number of characters or the name holds CR or LF, ERROR_NO_UNICODE_TRANSLATION for a character
// above U+10FFFF, ERROR_NOACCESS for null lpData with a non-zero cbData.
LSTATUS RegSetValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD Reserved, DWORD dwType,
                       const BYTE* lpData, DWORD cbData) noexcept;

// Reads a value of the sub-key (null or empty: hKey itself) if its type is one that dwFlags
// accepts (else ERROR_UNSUPPORTED_TYPE; ERROR_DATATYPE_MISMATCH for a DWORD, QWORD or
// RRF_RT_DWORD/RRF_RT_QWORD binary of the wrong size). Text comes with its terminator(s) added
// when the stored value lacks them; REG_EXPAND_SZ comes expanded as REG_SZ unless RRF_NOEXPAND.
// Size query and ERROR_MORE_DATA as RegQueryValueExW. ERROR_INVALID_PARAMETER for flags that
// accept no type or RRF_RT_REG_EXPAND_SZ without RRF_NOEXPAND (unless RRF_RT_ANY).
LSTATUS RegGetValueW(HKEY hkey, LPCWSTR lpSubKey, LPCWSTR lpValue, DWORD dwFlags, LPDWORD pdwType,
                     PVOID pvData, LPDWORD pcbData) noexcept;

// Deletes a value; needs KEY_SET_VALUE. ERROR_FILE_NOT_FOUND when it does not exist.
LSTATUS RegDeleteValueW(HKEY hKey, LPCWSTR lpValueName) noexcept;

// Deletes a sub-key that has no sub-keys of its own (ERROR_ACCESS_DENIED otherwise); an empty
// name deletes hKey's own key, which needs the DELETE right. ERROR_INVALID_PARAMETER for null,
// ERROR_FILE_NOT_FOUND when it does not exist, ERROR_ACCESS_DENIED for a root or a key directly
// under HKEY_LOCAL_MACHINE or HKEY_USERS.
LSTATUS RegDeleteKeyW(HKEY hKey, LPCWSTR lpSubKey) noexcept;

// Deletes the sub-key with everything under it, or (null or empty lpSubKey) every value and
// sub-key of hKey's key. hKey needs DELETE, KEY_ENUMERATE_SUB_KEYS and KEY_QUERY_VALUE (and
// KEY_SET_VALUE for the null form). Under HKEY_CLASSES_ROOT both the user's and the machine's
// copies go.
LSTATUS RegDeleteTreeW(HKEY hKey, LPCWSTR lpSubKey) noexcept;

// The dwIndex-th sub-key name in case-insensitive order; needs KEY_ENUMERATE_SUB_KEYS.
// *lpcchName: buffer size in characters on entry, the name's length without the NUL on return.
// ERROR_NO_MORE_ITEMS past the end, ERROR_MORE_DATA when the name and its NUL do not fit. The
// class comes back empty; the last write time is that of the hive file.
LSTATUS RegEnumKeyExW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, LPDWORD lpcchName,
                      LPDWORD lpReserved, LPWSTR lpClass, LPDWORD lpcchClass,
                      FILETIME* lpftLastWriteTime) noexcept;

// The dwIndex-th value (in the order values were created, the default value included with an
// empty name); needs KEY_QUERY_VALUE. Name as RegEnumKeyExW, data as RegQueryValueExW.
LSTATUS RegEnumValueW(HKEY hKey, DWORD dwIndex, LPWSTR lpValueName, LPDWORD lpcchValueName,
                      LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData) noexcept;

// Counts and largest sizes of a key; needs KEY_QUERY_VALUE. Name lengths are in characters
// without the NUL, the largest value in the bytes RegQueryValueExW would give. Any out pointer
// may be null. The class is empty and there is no security descriptor (size 0).
LSTATUS RegQueryInfoKeyW(HKEY hKey, LPWSTR lpClass, LPDWORD lpcchClass, LPDWORD lpReserved,
                         LPDWORD lpcSubKeys, LPDWORD lpcbMaxSubKeyLen, LPDWORD lpcbMaxClassLen,
                         LPDWORD lpcValues, LPDWORD lpcbMaxValueNameLen, LPDWORD lpcbMaxValueLen,
                         LPDWORD lpcbSecurityDescriptor, FILETIME* lpftLastWriteTime) noexcept;

// Every change is saved when it is made, so this only checks the handle.
LSTATUS RegFlushKey(HKEY hKey) noexcept;
