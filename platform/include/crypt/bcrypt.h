// The CNG hashing subset that bcrypt.dll exports: algorithm providers, their properties, hash
// objects. The functions live in the module bcrypt.dll (libbcrypt.so beside the platform), which
// callers load with LoadLibraryW from the system folder and reach through GetProcAddress.
#pragma once

#include "kernel/types.h"

using NTSTATUS = LONG;
using BCRYPT_HANDLE = PVOID;
using BCRYPT_ALG_HANDLE = PVOID;
using BCRYPT_HASH_HANDLE = PVOID;
using PUCHAR = UCHAR*;
using PULONG = ULONG*;

inline constexpr NTSTATUS STATUS_SUCCESS = 0;
inline constexpr NTSTATUS STATUS_INVALID_HANDLE = static_cast<NTSTATUS>(0xC0000008);
inline constexpr NTSTATUS STATUS_INVALID_PARAMETER = static_cast<NTSTATUS>(0xC000000D);
inline constexpr NTSTATUS STATUS_NO_MEMORY = static_cast<NTSTATUS>(0xC0000017);
inline constexpr NTSTATUS STATUS_BUFFER_TOO_SMALL = static_cast<NTSTATUS>(0xC0000023);
inline constexpr NTSTATUS STATUS_NOT_SUPPORTED = static_cast<NTSTATUS>(0xC00000BB);
inline constexpr NTSTATUS STATUS_INVALID_BUFFER_SIZE = static_cast<NTSTATUS>(0xC0000206);
inline constexpr NTSTATUS STATUS_NOT_FOUND = static_cast<NTSTATUS>(0xC0000225);

// Algorithm names.
inline constexpr const wchar_t* BCRYPT_SHA1_ALGORITHM = L"SHA1";
inline constexpr const wchar_t* BCRYPT_SHA256_ALGORITHM = L"SHA256";
inline constexpr const wchar_t* BCRYPT_MD5_ALGORITHM = L"MD5";

// Properties of an algorithm or hash object (a ULONG each).
inline constexpr const wchar_t* BCRYPT_HASH_LENGTH = L"HashDigestLength";
inline constexpr const wchar_t* BCRYPT_OBJECT_LENGTH = L"ObjectLength";

// The entry points, as GetProcAddress hands them out.
// Opens the algorithm by name (SHA1, SHA256, MD5); the implementation must be null and the flags
// 0. STATUS_NOT_FOUND for another name, STATUS_INVALID_PARAMETER for a null out pointer or
// flags, STATUS_NOT_SUPPORTED for a named implementation.
using PFN_BCryptOpenAlgorithmProvider = NTSTATUS (*)(BCRYPT_ALG_HANDLE* phAlgorithm,
                                                     LPCWSTR pszAlgId, LPCWSTR pszImplementation,
                                                     ULONG dwFlags);
// Reads a ULONG property into pbOutput (cbOutput at least 4, else STATUS_BUFFER_TOO_SMALL);
// *pcbResult is 4 then. STATUS_NOT_SUPPORTED for another property, STATUS_INVALID_HANDLE for a
// handle that is not an open algorithm or hash.
using PFN_BCryptGetProperty = NTSTATUS (*)(BCRYPT_HANDLE hObject, LPCWSTR pszProperty,
                                           PUCHAR pbOutput, ULONG cbOutput, PULONG pcbResult,
                                           ULONG dwFlags);
// Makes a hash object of the algorithm. The object's memory is the provider's own (pbHashObject
// may be given and is then unused); keyed hashes are not supported (STATUS_NOT_SUPPORTED for a
// secret).
using PFN_BCryptCreateHash = NTSTATUS (*)(BCRYPT_ALG_HANDLE hAlgorithm, BCRYPT_HASH_HANDLE* phHash,
                                          PUCHAR pbHashObject, ULONG cbHashObject, PUCHAR pbSecret,
                                          ULONG cbSecret, ULONG dwFlags);
// Adds cbInput bytes to the hash; STATUS_INVALID_PARAMETER for null bytes with a length.
using PFN_BCryptHashData = NTSTATUS (*)(BCRYPT_HASH_HANDLE hHash, PUCHAR pbInput, ULONG cbInput,
                                        ULONG dwFlags);
// Writes the digest; cbOutput must be the digest length (STATUS_INVALID_PARAMETER). The object
// cannot take more data afterwards (STATUS_INVALID_HANDLE).
using PFN_BCryptFinishHash = NTSTATUS (*)(BCRYPT_HASH_HANDLE hHash, PUCHAR pbOutput, ULONG cbOutput,
                                          ULONG dwFlags);
using PFN_BCryptDestroyHash = NTSTATUS (*)(BCRYPT_HASH_HANDLE hHash);
// Closes the algorithm; its hash objects must be destroyed first.
using PFN_BCryptCloseAlgorithmProvider = NTSTATUS (*)(BCRYPT_ALG_HANDLE hAlgorithm, ULONG dwFlags);
