/*
 * Encrypts the UTF-16 bytes of a password with a key imported from a blob. The bytes are encrypted
 * in place in a SecureBuffer, and field is assigned only once all steps have succeeded.
 */
#include "basalt/crypt/service_password.h"

#include "basalt/crypt/crypt_provider.h"
#include "basalt/crypt/secure_buffer.h"

#include "crypt/wincrypt.h"

namespace basalt {

bool EncryptServicePassword(std::wstring_view password, const std::vector<BYTE>& key_blob,
                            std::vector<BYTE>& field) {
    SecureBuffer buffer;
    if (!CopyUtf16Bytes(password, buffer)) return false;
    CryptProvider provider;
    // CRYPT_VERIFYCONTEXT opens a context without a stored key container, and CRYPT_SILENT forbids
    // any dialog.
    if (!provider.Acquire(nullptr, MS_STRONG_PROV_W, PROV_RSA_FULL,
                          CRYPT_VERIFYCONTEXT | CRYPT_SILENT)) {
        return false;
    }
    CryptKey key;
    if (!provider.ImportKey(key, key_blob.data(), key_blob.size(), 0)) return false;
    if (!key.Encrypt(buffer, true, 0)) return false;
    field.assign(buffer.Data(), buffer.Data() + buffer.Size());
    return true;
}

}  // namespace basalt
