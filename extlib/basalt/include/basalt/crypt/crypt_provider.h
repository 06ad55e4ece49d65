// Owners of a CryptoAPI provider context and of a key that keeps its own reference to the
// provider it came from.
#pragma once

#include "basalt/crypt/secure_buffer.h"

#include "crypt/wincrypt.h"

#include <cstddef>
#include <vector>

namespace basalt {

class CryptKey;

// Owns one provider context, or none. Move-only.
class CryptProvider {
public:
    CryptProvider() = default;
    ~CryptProvider() { Release(); }
    CryptProvider(CryptProvider&& other) noexcept;
    CryptProvider& operator=(CryptProvider&& other) noexcept;
    CryptProvider(const CryptProvider&) = delete;
    CryptProvider& operator=(const CryptProvider&) = delete;

    // CryptAcquireContextW with these arguments (container may be null); on success the context
    // held before is released, on failure it stays and the result is false.
    bool Acquire(LPCWSTR container, LPCWSTR provider, DWORD type, DWORD flags);
    // Imports the blob unchanged into a new key with its own reference to this context; on
    // success it replaces key's content (the old key is destroyed), on failure key is unchanged.
    // Throws std::runtime_error "Service provider is not initialized." without a context.
    bool ImportKey(CryptKey& key, const BYTE* blob, std::size_t length, DWORD flags);
    // Releases the context if one is held.
    void Release();

    HCRYPTPROV Get() const { return handle_; }

private:
    HCRYPTPROV handle_ = 0;
};

// Owns one key handle and a reference to its provider, so that the key stays usable after the
// CryptProvider it came from is released. Move-only.
// Each operation throws std::runtime_error "Key is not initialized." when no key is held.
class CryptKey {
public:
    CryptKey() = default;
    ~CryptKey() { Destroy(); }
    CryptKey(CryptKey&& other) noexcept;
    CryptKey& operator=(CryptKey&& other) noexcept;
    CryptKey(const CryptKey&) = delete;
    CryptKey& operator=(const CryptKey&) = delete;

    // Encrypts the buffer's bytes in place: asks for the cipher length, grows the buffer to it
    // (clear bytes kept at the start), encrypts. False when either call fails; the buffer then
    // holds no cipher text (it may still hold the clear bytes) and must not be stored or sent.
    bool Encrypt(SecureBuffer& buffer, bool final, DWORD flags);
    // Decrypts the buffer's bytes in place and shrinks it to the clear length; on failure the
    // buffer keeps its size.
    bool Decrypt(SecureBuffer& buffer, bool final, DWORD flags);
    // Exports the key as a blob of that type into out (unchanged on failure), asking again with
    // a larger work buffer when the first 256 bytes are not enough.
    bool ExportKey(std::vector<BYTE>& out, DWORD blob_type, DWORD flags);
    // Destroys the key and releases the provider reference, each only when held.
    void Destroy();
    void Swap(CryptKey& other) noexcept;

    bool IsValid() const { return key_ != 0; }
    HCRYPTKEY Get() const { return key_; }

private:
    friend class CryptProvider;
    void Check() const;

    HCRYPTKEY key_ = 0;
    HCRYPTPROV provider_ = 0;
};

}  // namespace basalt
