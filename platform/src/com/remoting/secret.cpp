// Wiped buffers and identity copies.
#include "com/remoting/secret.h"

#include "kernel/utf16.h"

#include <openssl/crypto.h>

namespace platform::remoting::detail {

// Keeps password bytes in buffers that are overwritten before their memory is given back, and
// copies a caller's COAUTHIDENTITY into such a buffer. CopyIdentity checks the identity, joins
// UTF-16 pairs and passes code points to PushUtf8, which passes bytes to Push. Push hands an
// outgrown buffer to Wipe, and the destructor does the same with the last one.
SecretBytes::~SecretBytes() { Wipe(bytes_.data(), bytes_.size()); }

void SecretBytes::Push(unsigned char byte) {
    if (bytes_.size() == bytes_.capacity()) {
        // Grows by hand, so that no old buffer is freed unwiped.
        std::vector<unsigned char> bigger;
        bigger.reserve(bytes_.capacity() * 2 + 32);
        bigger.assign(bytes_.begin(), bytes_.end());
        // The wipe has to come before the swap: after it, bigger owns the old buffer and frees it
        // at the end of this block.
        Wipe(bytes_.data(), bytes_.size());
        bytes_.swap(bigger);
    }
    // There is room by now, so push_back does not reallocate and leave an unwiped copy behind.
    bytes_.push_back(byte);
}

void SecretBytes::PushUtf8(char32_t code) {
    if (code < 0x80) {
        Push(static_cast<unsigned char>(code));
    } else if (code < 0x800) {
        Push(static_cast<unsigned char>(0xC0 | (code >> 6)));
        Push(static_cast<unsigned char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        Push(static_cast<unsigned char>(0xE0 | (code >> 12)));
        Push(static_cast<unsigned char>(0x80 | ((code >> 6) & 0x3F)));
        Push(static_cast<unsigned char>(0x80 | (code & 0x3F)));
    } else {
        Push(static_cast<unsigned char>(0xF0 | ((code >> 18) & 0x07)));
        Push(static_cast<unsigned char>(0x80 | ((code >> 12) & 0x3F)));
        Push(static_cast<unsigned char>(0x80 | ((code >> 6) & 0x3F)));
        Push(static_cast<unsigned char>(0x80 | (code & 0x3F)));
    }
}

void Wipe(void* data, std::size_t size) noexcept {
    // OPENSSL_cleanse is not optimized away, as a memset of a dying buffer may be.
    if (data != nullptr && size != 0) OPENSSL_cleanse(data, size);
}

HRESULT CopyIdentity(const COAUTHIDENTITY& identity, IdentityCopy* out) {
    if (identity.Flags != SEC_WINNT_AUTH_IDENTITY_UNICODE) return E_INVALIDARG;
    if ((identity.User == nullptr && identity.UserLength != 0) ||
        (identity.Domain == nullptr && identity.DomainLength != 0) ||
        (identity.Password == nullptr && identity.PasswordLength != 0)) {
        return E_INVALIDARG;
    }
    const auto text = [](const USHORT* units, ULONG length) {
        if (units == nullptr) return std::wstring();
        return Utf16ToWide(std::u16string_view(reinterpret_cast<const char16_t*>(units), length));
    };
    out->user = text(identity.User, identity.UserLength);
    out->domain = text(identity.Domain, identity.DomainLength);
    // The password goes straight into the wiped buffer, pairs joined.
    for (ULONG i = 0; i < identity.PasswordLength; ++i) {
        char32_t code = identity.Password[i];
        if (code >= 0xD800 && code < 0xDC00 && i + 1 < identity.PasswordLength &&
            identity.Password[i + 1] >= 0xDC00 && identity.Password[i + 1] < 0xE000) {
            // The units D83D DE00 give 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A lone surrogate
            // stays as it is and takes the three-byte form.
            code = 0x10000 + ((code - 0xD800) << 10) + (identity.Password[i + 1] - 0xDC00);
            ++i;
        }
        out->password.PushUtf8(code);
    }
    return S_OK;
}

}  // namespace platform::remoting::detail
