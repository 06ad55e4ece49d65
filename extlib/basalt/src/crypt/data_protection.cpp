/*
 * Encrypts and decrypts byte ranges through the Windows data protection calls. Each direction
 * wraps the input in a DATA_BLOB without copying it, lets the system allocate the result, and
 * copies that result into the caller's container. LocalBlob then wipes and frees the system's
 * block on each way out. The caller's output is changed only after the system call has succeeded.
 */
#include "basalt/crypt/data_protection.h"

#include "crypt/dpapi.h"
#include "kernel/local_memory.h"

#include <openssl/crypto.h>

#include <limits>

namespace basalt {
namespace {

// Owns the block a data-protection call hands out; wipes it (it may hold clear bytes) and frees
// it with LocalFree.
class LocalBlob {
public:
    LocalBlob() = default;
    ~LocalBlob() {
        // The pointer stays null when the call handed out no block, and there is nothing to wipe
        // or free.
        if (blob.pbData == nullptr) return;
        OPENSSL_cleanse(blob.pbData, blob.cbData);
        LocalFree(blob.pbData);
    }
    LocalBlob(const LocalBlob&) = delete;
    LocalBlob& operator=(const LocalBlob&) = delete;

    DATA_BLOB blob{0, nullptr};
};

// Prompt flags of 0 and a null window ask for no dialog in either direction.
CRYPTPROTECT_PROMPTSTRUCT NoPrompt() {
    return CRYPTPROTECT_PROMPTSTRUCT{sizeof(CRYPTPROTECT_PROMPTSTRUCT), 0, nullptr, nullptr};
}

constexpr std::size_t kMaxDword = std::numeric_limits<DWORD>::max();

}  // namespace

bool ProtectBytes(const void* data, std::size_t size, std::vector<BYTE>& out, DWORD flags) {
    if (size > kMaxDword) return false;
    // DATA_BLOB has no const form; the cast is needed for the type only, as the call just reads
    // its input.
    DATA_BLOB in{static_cast<DWORD>(size), static_cast<BYTE*>(const_cast<void*>(data))};
    CRYPTPROTECT_PROMPTSTRUCT prompt = NoPrompt();
    LocalBlob result;
    if (!CryptProtectData(&in, kProtectedDataDescription, nullptr, nullptr, &prompt, flags,
                          &result.blob)) {
        return false;
    }
    out.assign(result.blob.pbData, result.blob.pbData + result.blob.cbData);
    return true;
}

bool ProtectBytes(const SecureBuffer& clear, std::vector<BYTE>& out, DWORD flags) {
    return ProtectBytes(clear.Data(), clear.Size(), out, flags);
}

bool UnprotectBytes(const BYTE* blob, std::size_t size, SecureBuffer& out, DWORD flags) {
    if (size > kMaxDword) return false;
    DATA_BLOB in{static_cast<DWORD>(size), const_cast<BYTE*>(blob)};
    CRYPTPROTECT_PROMPTSTRUCT prompt = NoPrompt();
    LocalBlob result;
    if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, &prompt, flags, &result.blob)) {
        return false;
    }
    // Cleared first so that an empty clear text gives an empty buffer instead of leaving the old
    // content.
    out.Clear();
    if (result.blob.cbData != 0) out.Assign(result.blob.pbData, result.blob.cbData);
    return true;
}

bool UnprotectBytes(const std::vector<BYTE>& blob, SecureBuffer& out, DWORD flags) {
    return UnprotectBytes(blob.data(), blob.size(), out, flags);
}

}  // namespace basalt
