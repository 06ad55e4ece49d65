// Identities of activations and the password argument of the account methods.
#include "identity.h"

#include "basalt/crypt/data_protection.h"
#include "basalt/crypt/secure_buffer.h"

#include "com/bstr.h"
#include "com/safearray.h"

#include <openssl/crypto.h>

#include <new>

namespace linkhost {

// Turns an account name and a password argument into what an activation under another account
// needs. PasswordFromVariant reduces the VARIANT to protected bytes, the caller wraps these in a
// ProtectedPassword, and MakeIdentity unprotects them into a SecureBuffer just long enough to
// build the holder. WipeBytes clears the byte vectors in between.
std::shared_ptr<Orvex::AuthIdentityHolder> MakeIdentity(const std::wstring& userName,
                                                        const Orvex::ProtectedPassword& password) {
    std::wstring domain;
    std::wstring user;
    Orvex::SplitUserName(userName, domain, user);
    try {
        basalt::SecureBuffer utf16;
        if (!password.Empty() && !basalt::UnprotectBytes(password.Bytes(), utf16, 0)) {
            // Left empty: the server then refuses the identity.
            utf16.Clear();
        }
        return std::make_shared<Orvex::AuthIdentityHolder>(domain, user, utf16);
    } catch (const std::exception&) {
        return nullptr;
    }
}

HRESULT PasswordFromVariant(VARIANT& password, std::vector<BYTE>& bytes) {
    WipeBytes(bytes);
    const VARTYPE type = password.vt & 0xFFFF;
    if (type == VT_BSTR) {
        BSTR text = password.bstrVal;
        if (text == nullptr) return E_INVALIDARG;
        const UINT length = SysStringLen(text);
        HRESULT hr = S_OK;
        if (length != 0) {
            Orvex::ProtectedPassword made(text, length, true);
            if (made.Failed()) hr = E_FAIL;
            // Assigned even when protecting failed, so a caller has to wipe bytes after a failed
            // result too.
            bytes = made.Bytes();
        }
        return hr;
    }
    if (type != (VT_ARRAY | VT_UI1)) return E_INVALIDARG;
    SAFEARRAY* array = password.parray;
    if (array == nullptr || SafeArrayGetDim(array) != 1) return E_INVALIDARG;
    LONG lower = 0;
    LONG upper = -1;
    if (FAILED(SafeArrayGetLBound(array, 1, &lower)) ||
        FAILED(SafeArrayGetUBound(array, 1, &upper))) {
        return E_INVALIDARG;
    }
    void* data = nullptr;
    if (FAILED(SafeArrayAccessData(array, &data))) return E_INVALIDARG;
    try {
        const auto* first = static_cast<const BYTE*>(data);
        // Both bounds are inclusive: 0 to 15 copies 16 bytes, while an empty array (0 to -1) skips
        // the copy and gives S_OK with no bytes.
        if (upper >= lower) bytes.assign(first, first + (upper - lower + 1));
    } catch (const std::bad_alloc&) {
        // The access lock has to be given back on this path too, or the caller's array stays
        // locked and cannot be destroyed.
        static_cast<void>(SafeArrayUnaccessData(array));
        return E_OUTOFMEMORY;
    }
    static_cast<void>(SafeArrayUnaccessData(array));
    return S_OK;
}

void WipeBytes(std::vector<BYTE>& bytes) noexcept {
    // clear() alone would leave the old contents in the vector's storage, and a plain memset
    // before it could be optimized away.
    if (!bytes.empty()) OPENSSL_cleanse(bytes.data(), bytes.size());
    bytes.clear();
}

}  // namespace linkhost
