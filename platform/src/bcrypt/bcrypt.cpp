// The hashing functions of bcrypt.dll over EVP: an algorithm handle is an EVP digest, a hash
// handle an EVP digest context. Handles carry a tag, so a handle of the other kind is refused
// rather than used.
#include "crypt/bcrypt.h"

#include <openssl/evp.h>

#include <cwchar>
#include <new>

namespace {

// Both handle structs begin with their tag, so AsAlgorithm and AsHash can read it before they know
// which kind they were given. The field must stay first in both, and the two live values must
// differ from each other and from kClosedTag.
constexpr ULONG kAlgorithmTag = 0x41474C41;  // "ALGA"
constexpr ULONG kHashTag = 0x48534841;       // "AHSH"
constexpr ULONG kClosedTag = 0;

struct Algorithm {
    ULONG tag = kAlgorithmTag;
    const EVP_MD* digest = nullptr;
    ULONG digest_length = 0;
};

// A hash copies the digest length and keeps no pointer to its Algorithm, so the algorithm handle
// may be closed while its hashes are still in use.
struct Hash {
    ULONG tag = kHashTag;
    EVP_MD_CTX* context = nullptr;
    ULONG digest_length = 0;
    // Set once the digest has been delivered. From then on BCryptHashData and BCryptFinishHash
    // refuse the handle, while BCryptGetProperty and BCryptDestroyHash still accept it.
    bool finished = false;
};

Algorithm* AsAlgorithm(BCRYPT_HANDLE handle) {
    auto* algorithm = static_cast<Algorithm*>(handle);
    return algorithm != nullptr && algorithm->tag == kAlgorithmTag ? algorithm : nullptr;
}

Hash* AsHash(BCRYPT_HANDLE handle) {
    auto* hash = static_cast<Hash*>(handle);
    return hash != nullptr && hash->tag == kHashTag ? hash : nullptr;
}

// Names are compared exactly, including case. The digests belong to OpenSSL and are not freed
// here, so an Algorithm can simply hold the pointer.
const EVP_MD* DigestByName(LPCWSTR name) {
    if (std::wcscmp(name, BCRYPT_SHA256_ALGORITHM) == 0) return EVP_sha256();
    if (std::wcscmp(name, BCRYPT_SHA1_ALGORITHM) == 0) return EVP_sha1();
    if (std::wcscmp(name, BCRYPT_MD5_ALGORITHM) == 0) return EVP_md5();
    return nullptr;
}

}  // namespace

extern "C" {

NTSTATUS BCryptOpenAlgorithmProvider(BCRYPT_ALG_HANDLE* phAlgorithm, LPCWSTR pszAlgId,
                                     LPCWSTR pszImplementation, ULONG dwFlags) {
    // A call refused here leaves *phAlgorithm untouched; any later failure leaves it null.
    if (phAlgorithm == nullptr || pszAlgId == nullptr || dwFlags != 0) {
        return STATUS_INVALID_PARAMETER;
    }
    *phAlgorithm = nullptr;
    if (pszImplementation != nullptr) return STATUS_NOT_SUPPORTED;
    const EVP_MD* digest = DigestByName(pszAlgId);
    if (digest == nullptr) return STATUS_NOT_FOUND;
    // The nothrow form reports exhaustion as a status, since no exception should leave a C
    // function.
    auto* algorithm = new (std::nothrow) Algorithm;
    if (algorithm == nullptr) return STATUS_NO_MEMORY;
    algorithm->digest = digest;
    algorithm->digest_length = static_cast<ULONG>(EVP_MD_get_size(digest));
    *phAlgorithm = algorithm;
    return STATUS_SUCCESS;
}

NTSTATUS BCryptGetProperty(BCRYPT_HANDLE hObject, LPCWSTR pszProperty, PUCHAR pbOutput,
                           ULONG cbOutput, PULONG pcbResult, ULONG) {
    // Either kind of handle will do: the length comes from whichever tag matches, and the rest of
    // the function no longer needs to know which it was.
    ULONG digest_length = 0;
    if (const Algorithm* algorithm = AsAlgorithm(hObject)) {
        digest_length = algorithm->digest_length;
    } else if (const Hash* hash = AsHash(hObject)) {
        digest_length = hash->digest_length;
    } else {
        return STATUS_INVALID_HANDLE;
    }
    if (pszProperty == nullptr || pcbResult == nullptr) return STATUS_INVALID_PARAMETER;
    ULONG value = 0;
    if (std::wcscmp(pszProperty, BCRYPT_HASH_LENGTH) == 0) {
        value = digest_length;
    } else if (std::wcscmp(pszProperty, BCRYPT_OBJECT_LENGTH) == 0) {
        // Callers use this size to allocate the object buffer they pass to BCryptCreateHash. That
        // function ignores the buffer and allocates the Hash itself.
        value = sizeof(Hash);
    } else {
        return STATUS_NOT_SUPPORTED;
    }
    *pcbResult = sizeof(value);
    // A null buffer is a size query. The needed size is stored before both this test and the next,
    // so a caller whose buffer is too small learns it as well.
    if (pbOutput == nullptr) return STATUS_SUCCESS;
    if (cbOutput < sizeof(value)) return STATUS_BUFFER_TOO_SMALL;
    // Written byte by byte, lowest first, so pbOutput needs no alignment. A SHA-256 length of 32
    // becomes 0x20 followed by zero bytes.
    for (ULONG i = 0; i < sizeof(value); ++i) pbOutput[i] = static_cast<UCHAR>(value >> (8 * i));
    return STATUS_SUCCESS;
}

NTSTATUS BCryptCreateHash(BCRYPT_ALG_HANDLE hAlgorithm, BCRYPT_HASH_HANDLE* phHash, PUCHAR, ULONG,
                          PUCHAR pbSecret, ULONG cbSecret, ULONG dwFlags) {
    const Algorithm* algorithm = AsAlgorithm(hAlgorithm);
    if (algorithm == nullptr) return STATUS_INVALID_HANDLE;
    if (phHash == nullptr || dwFlags != 0) return STATUS_INVALID_PARAMETER;
    *phHash = nullptr;
    // Keyed hashing is refused outright rather than returning an unkeyed digest that the caller
    // would take for a keyed one.
    if (pbSecret != nullptr || cbSecret != 0) return STATUS_NOT_SUPPORTED;
    auto* hash = new (std::nothrow) Hash;
    if (hash == nullptr) return STATUS_NO_MEMORY;
    hash->context = EVP_MD_CTX_new();
    // One cleanup path serves both failures, because EVP_MD_CTX_free accepts null. A digest that
    // cannot be initialised is therefore also reported as STATUS_NO_MEMORY.
    if (hash->context == nullptr ||
        EVP_DigestInit_ex(hash->context, algorithm->digest, nullptr) != 1) {
        EVP_MD_CTX_free(hash->context);
        delete hash;
        return STATUS_NO_MEMORY;
    }
    hash->digest_length = algorithm->digest_length;
    *phHash = hash;
    return STATUS_SUCCESS;
}

NTSTATUS BCryptHashData(BCRYPT_HASH_HANDLE hHash, PUCHAR pbInput, ULONG cbInput, ULONG dwFlags) {
    Hash* hash = AsHash(hHash);
    if (hash == nullptr || hash->finished) return STATUS_INVALID_HANDLE;
    if ((pbInput == nullptr && cbInput != 0) || dwFlags != 0) return STATUS_INVALID_PARAMETER;
    // Empty input is a valid no-op, and returning here keeps a null pointer from reaching EVP.
    if (cbInput == 0) return STATUS_SUCCESS;
    return EVP_DigestUpdate(hash->context, pbInput, cbInput) == 1 ? STATUS_SUCCESS
                                                                  : STATUS_INVALID_PARAMETER;
}

NTSTATUS BCryptFinishHash(BCRYPT_HASH_HANDLE hHash, PUCHAR pbOutput, ULONG cbOutput,
                          ULONG dwFlags) {
    Hash* hash = AsHash(hHash);
    if (hash == nullptr || hash->finished) return STATUS_INVALID_HANDLE;
    // The size must match exactly: SHA-256 takes 32 bytes, and a 64-byte buffer is refused. The
    // context has not been touched yet, so the caller can try again with the right size.
    if (pbOutput == nullptr || cbOutput != hash->digest_length || dwFlags != 0) {
        return STATUS_INVALID_PARAMETER;
    }
    if (EVP_DigestFinal_ex(hash->context, pbOutput, nullptr) != 1) return STATUS_INVALID_PARAMETER;
    hash->finished = true;
    return STATUS_SUCCESS;
}

NTSTATUS BCryptDestroyHash(BCRYPT_HASH_HANDLE hHash) {
    Hash* hash = AsHash(hHash);
    if (hash == nullptr) return STATUS_INVALID_HANDLE;
    hash->tag = kClosedTag;
    EVP_MD_CTX_free(hash->context);
    delete hash;
    return STATUS_SUCCESS;
}

NTSTATUS BCryptCloseAlgorithmProvider(BCRYPT_ALG_HANDLE hAlgorithm, ULONG dwFlags) {
    Algorithm* algorithm = AsAlgorithm(hAlgorithm);
    if (algorithm == nullptr) return STATUS_INVALID_HANDLE;
    // Nonzero flags leave the handle open, so it still has to be closed by a later call.
    if (dwFlags != 0) return STATUS_INVALID_PARAMETER;
    algorithm->tag = kClosedTag;
    delete algorithm;
    return STATUS_SUCCESS;
}

}  // extern "C"
