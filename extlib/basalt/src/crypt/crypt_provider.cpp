/*
 * Holds CryptoAPI provider contexts and keys, and encrypts, decrypts and exports with them. A
 * provider must acquire its context before it can import a key; the key then carries its own
 * reference on that context and works without the provider object. Using an empty provider or key
 * throws std::runtime_error, while a failed API call returns false. Clear and encrypted bytes
 * share one SecureBuffer, which is changed in place.
 */
#include "basalt/crypt/crypt_provider.h"

#include "kernel/last_error.h"
#include "kernel/winerror.h"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <utility>

namespace basalt {
namespace {

constexpr DWORD kExportWorkSize = 256;
// CryptoAPI lengths are DWORDs, so larger sizes are refused before the casts, which would cut
// 0x100000005 down to 5.
constexpr std::size_t kMaxDword = std::numeric_limits<DWORD>::max();

}  // namespace

CryptProvider::CryptProvider(CryptProvider&& other) noexcept
    : handle_(std::exchange(other.handle_, 0)) {}

CryptProvider& CryptProvider::operator=(CryptProvider&& other) noexcept {
    if (this == &other) return *this;
    Release();
    handle_ = std::exchange(other.handle_, 0);
    return *this;
}

bool CryptProvider::Acquire(LPCWSTR container, LPCWSTR provider, DWORD type, DWORD flags) {
    HCRYPTPROV handle = 0;
    // The new context is opened before the old one is released, so a failure leaves the provider
    // as it was.
    if (!CryptAcquireContextW(&handle, container, provider, type, flags)) return false;
    Release();
    handle_ = handle;
    return true;
}

bool CryptProvider::ImportKey(CryptKey& key, const BYTE* blob, std::size_t length, DWORD flags) {
    if (handle_ == 0) throw std::runtime_error("Service provider is not initialized.");
    if (length > kMaxDword) return false;
    CryptKey imported;
    if (!CryptImportKey(handle_, blob, static_cast<DWORD>(length), 0, flags, &imported.key_)) {
        // Zeroed so that the cleanup of imported does not pass a handle from a failed call to
        // CryptDestroyKey.
        imported.key_ = 0;
        return false;
    }
    // This second reference is the key's own and is dropped in CryptKey::Destroy. Without it,
    // Release of the provider could close the context under a live key.
    if (!CryptContextAddRef(handle_, nullptr, 0)) return false;  // imported destroys its key
    imported.provider_ = handle_;
    // The swap moves the key that the caller held before into imported, which destroys it on
    // return.
    key.Swap(imported);
    return true;
}

void CryptProvider::Release() {
    if (handle_ == 0) return;
    CryptReleaseContext(handle_, 0);
    handle_ = 0;
}

CryptKey::CryptKey(CryptKey&& other) noexcept
    : key_(std::exchange(other.key_, 0)), provider_(std::exchange(other.provider_, 0)) {}

CryptKey& CryptKey::operator=(CryptKey&& other) noexcept {
    if (this == &other) return *this;
    Destroy();
    // Destroy has zeroed both handles, so the swap leaves other empty.
    Swap(other);
    return *this;
}

void CryptKey::Check() const {
    if (key_ == 0) throw std::runtime_error("Key is not initialized.");
}

bool CryptKey::Encrypt(SecureBuffer& buffer, bool final, DWORD flags) {
    Check();
    const std::size_t clear_size = buffer.Size();
    if (clear_size > kMaxDword) return false;
    DWORD length = static_cast<DWORD>(clear_size);
    // With null data the call encrypts nothing and only reports the size needed. With 8-byte
    // blocks and padding, 10 clear bytes give 16: the buffer grows to 16, the second call is told
    // that 10 of them are data, and it returns 16.
    if (!CryptEncrypt(key_, 0, final ? TRUE : FALSE, flags, nullptr, &length, 0)) return false;
    // Never shorter than the clear bytes: the second call reads them all from this buffer.
    buffer.Resize(std::max<std::size_t>(length, clear_size));
    DWORD data_length = static_cast<DWORD>(clear_size);
    if (!CryptEncrypt(key_, 0, final ? TRUE : FALSE, flags, buffer.Data(), &data_length,
                      static_cast<DWORD>(buffer.Size()))) {
        return false;
    }
    if (data_length != buffer.Size()) buffer.Resize(data_length);
    return true;
}

bool CryptKey::Decrypt(SecureBuffer& buffer, bool final, DWORD flags) {
    Check();
    if (buffer.Size() > kMaxDword) return false;
    DWORD length = static_cast<DWORD>(buffer.Size());
    if (!CryptDecrypt(key_, 0, final ? TRUE : FALSE, flags, buffer.Data(), &length)) {
        return false;
    }
    // The API reports the clear length without padding, so the 16 bytes of a padded 10-byte text
    // shrink back to 10.
    buffer.Resize(length);
    return true;
}

bool CryptKey::ExportKey(std::vector<BYTE>& out, DWORD blob_type, DWORD flags) {
    Check();
    // The blob may hold key material, so it is built in a buffer that wipes itself. If 256 bytes
    // are too few, the call fails with ERROR_MORE_DATA and puts the size needed in length, and the
    // second call uses a block of that size.
    SecureBuffer work(kExportWorkSize);
    DWORD length = kExportWorkSize;
    if (!CryptExportKey(key_, 0, blob_type, flags, work.Data(), &length)) {
        if (GetLastError() != ERROR_MORE_DATA) return false;
        work.Resize(length);
        length = static_cast<DWORD>(work.Size());
        if (!CryptExportKey(key_, 0, blob_type, flags, work.Data(), &length)) return false;
    }
    out.assign(work.Data(), work.Data() + length);
    return true;
}

void CryptKey::Destroy() {
    // The key goes before the reference on its context, because a key handle is valid only while
    // its context is open.
    if (key_ != 0) CryptDestroyKey(key_);
    if (provider_ != 0) CryptReleaseContext(provider_, 0);
    key_ = 0;
    provider_ = 0;
}

void CryptKey::Swap(CryptKey& other) noexcept {
    std::swap(key_, other.key_);
    std::swap(provider_, other.provider_);
}

}  // namespace basalt
