// Data protection: byte blobs encrypted and authenticated under the calling user's own key, so
// that any process of that user, and no other user, can read them back.
#pragma once

#include "kernel/types.h"

struct HWND__;
using HWND = HWND__*;

struct DATA_BLOB {
    DWORD cbData;
    BYTE* pbData;
};
using CRYPT_INTEGER_BLOB = DATA_BLOB;

struct CRYPTPROTECT_PROMPTSTRUCT {
    DWORD cbSize;         // sizeof(CRYPTPROTECT_PROMPTSTRUCT)
    DWORD dwPromptFlags;  // must be 0: no prompt can be shown
    HWND hwndApp;
    LPCWSTR szPrompt;
};

// CryptProtectData / CryptUnprotectData flags.
inline constexpr DWORD CRYPTPROTECT_UI_FORBIDDEN = 0x1;        // accepted: nothing is shown
inline constexpr DWORD CRYPTPROTECT_LOCAL_MACHINE = 0x4;       // not supported: per user only
inline constexpr DWORD CRYPTPROTECT_AUDIT = 0x10;              // accepted, no effect
inline constexpr DWORD CRYPTPROTECT_VERIFY_PROTECTION = 0x40;  // accepted, no effect

// Prompt flags.
inline constexpr DWORD CRYPTPROTECT_PROMPT_ON_UNPROTECT = 0x1;
inline constexpr DWORD CRYPTPROTECT_PROMPT_ON_PROTECT = 0x2;

// Encrypts pDataIn under the user's key (made on first use) with the description and the
// optional entropy; the description travels inside the blob, the entropy must be given again to
// unprotect. On success pDataOut->pbData is a LocalAlloc block the caller frees with LocalFree.
// Fails with ERROR_INVALID_PARAMETER (null arguments, reserved not null, a bad prompt
// structure), ERROR_NOT_SUPPORTED (prompt flags, CRYPTPROTECT_LOCAL_MACHINE), or the error of
// reading or making the key file; pDataOut is then left as it was.
BOOL CryptProtectData(DATA_BLOB* pDataIn, LPCWSTR szDataDescr, DATA_BLOB* pOptionalEntropy,
                      PVOID pvReserved, CRYPTPROTECT_PROMPTSTRUCT* pPromptStruct, DWORD dwFlags,
                      DATA_BLOB* pDataOut) noexcept;

// Decrypts a blob of CryptProtectData; on success pDataOut (and *ppszDataDescr when asked for)
// are LocalAlloc blocks for LocalFree. Fails with ERROR_INVALID_DATA for an empty, short,
// malformed or changed blob (other entropy included), NTE_BAD_KEY_STATE for a blob made under
// another key, and the errors above; the outputs are then left as they were.
BOOL CryptUnprotectData(DATA_BLOB* pDataIn, LPWSTR* ppszDataDescr, DATA_BLOB* pOptionalEntropy,
                        PVOID pvReserved, CRYPTPROTECT_PROMPTSTRUCT* pPromptStruct, DWORD dwFlags,
                        DATA_BLOB* pDataOut) noexcept;
