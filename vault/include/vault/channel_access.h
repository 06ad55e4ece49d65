// Access to the service's transfer channels with the caller's credentials: user names, the
// protected password, the authentication identity kept with each proxy, the blanket, and the
// pipe reader.
#pragma once

#include "basalt/crypt/secure_buffer.h"
#include "blgate/storage.h"

#include "com/owners.h"
#include "com/security.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace ProtectedPassword {

// The clear password (UTF-16 units, byte count / 2 of them) of protected bytes. An empty blob
// is an empty password; a blob that does not unprotect fails with its error, out left empty.
HRESULT Unprotect(const std::vector<BYTE>& protected_bytes, basalt::SecureBuffer& out) noexcept;

}  // namespace ProtectedPassword

namespace basalt::com {

// The authentication identity of one proxy: zero-terminated UTF-16 copies of domain, user and
// password behind a COAUTHIDENTITY. Every copy is wiped when the holder goes.
class AuthIdentityHolder {
public:
    // From the clear password as UTF-16 units.
    AuthIdentityHolder(const std::wstring& domain, const std::wstring& user,
                       const SecureBuffer& password_utf16);
    // From the protected password; E_INVALIDARG for text that does not convert, or the error
    // of unprotecting.
    static HRESULT Make(const std::wstring& domain, const std::wstring& user,
                        const std::vector<BYTE>& protected_password,
                        std::unique_ptr<AuthIdentityHolder>* holder) noexcept;
    ~AuthIdentityHolder();
    AuthIdentityHolder(const AuthIdentityHolder&) = delete;
    AuthIdentityHolder& operator=(const AuthIdentityHolder&) = delete;

    COAUTHIDENTITY* Identity() noexcept { return &identity_; }
    // Overwrites the password copy with zeros; the identity then holds an empty password.
    void WipePassword() noexcept;

private:
    SecureBuffer domain_;
    SecureBuffer user_;
    SecureBuffer password_;
    COAUTHIDENTITY identity_{};
};

// A proxy and the identity last applied to it, released together.
template <class I>
class enhanced_com_ptr_t {
public:
    enhanced_com_ptr_t() = default;
    explicit enhanced_com_ptr_t(platform::com_ptr<I> pointer) : pointer_(std::move(pointer)) {}

    I* get() const noexcept { return pointer_.get(); }
    I* operator->() const noexcept { return pointer_.get(); }
    explicit operator bool() const noexcept { return static_cast<bool>(pointer_); }
    I** put() noexcept {
        Reset();
        return pointer_.put();
    }
    void Reset() noexcept {
        pointer_.reset();
        identity_.reset();
    }
    void SetIdentity(std::unique_ptr<AuthIdentityHolder> identity) noexcept {
        identity_ = std::move(identity);
    }
    bool HasIdentity() const noexcept { return identity_ != nullptr; }

    // The object's interface J: empty for E_NOINTERFACE, any other failure returned.
    template <class J>
    HRESULT Query(enhanced_com_ptr_t<J>* out) const noexcept {
        out->Reset();
        if (!pointer_) return E_POINTER;
        platform::com_ptr<J> result;
        const HRESULT hr = pointer_->QueryInterface(platform::uuid_of<J>(), result.put_void());
        if (hr == E_NOINTERFACE) return S_OK;
        if (FAILED(hr)) return hr;
        *out = enhanced_com_ptr_t<J>(std::move(result));
        return S_OK;
    }

private:
    // Declared first, so that the proxy goes before its identity.
    std::unique_ptr<AuthIdentityHolder> identity_;
    platform::com_ptr<I> pointer_;
};

}  // namespace basalt::com

namespace Vault {

// (domain, user) of "domain\user", "user@domain" or a bare "user" (domain "."); both empty for
// an empty name. The first backslash wins over any at sign.
std::pair<std::wstring, std::wstring> SplitUserName(const std::wstring& name);

// Sets the blanket of one proxy: packet privacy, impersonation; with an identity of the user
// name and protected password unless username is null. The HRESULT of CoSetProxyBlanket, or
// the error of unprotecting the password.
HRESULT SetBlanket(IUnknown* proxy, BSTR username, const std::vector<BYTE>& password,
                   std::unique_ptr<basalt::com::AuthIdentityHolder>* identity) noexcept;

template <class I>
HRESULT SetChannelBlanket(basalt::com::enhanced_com_ptr_t<I>& proxy, BSTR username,
                          const std::vector<BYTE>& password) noexcept {
    std::unique_ptr<basalt::com::AuthIdentityHolder> identity;
    const HRESULT hr = SetBlanket(proxy.get(), username, password, &identity);
    if (SUCCEEDED(hr)) proxy.SetIdentity(std::move(identity));
    return hr;
}

// Reads until count bytes arrived, a read fails or delivers nothing; *total gets the bytes
// read. The HRESULT of the last read.
HRESULT ReadAll(BLGate::IPipeData* pipe, BYTE* buffer, ULONG count, ULONG* total) noexcept;

// The bytes of a one-dimensional VT_ARRAY|VT_UI1 array (any lower bound); false otherwise.
bool VariantToBinary(const VARIANT& value, std::vector<BYTE>& bytes);
// The bytes of a protected password, wiped when the holder goes.
struct PasswordBytes {
    std::vector<BYTE> bytes;
    ~PasswordBytes();
};

// An unsigned 64-bit number from a VARIANT whose type has bits 0 and 2 set (VT_UI8 among
// them), after one VT_BYREF|VT_VARIANT indirection; false otherwise.
bool VariantToRow(const VARIANT& value, std::uint64_t& number) noexcept;

// 0x80070000 | the last error, E_FAIL when no error was set.
HRESULT LastErrorResult() noexcept;

}  // namespace Vault
