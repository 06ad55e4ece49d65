// The account a connection is made under: its password kept only in protected form, and the
// proxy blankets built from it.
#pragma once

#include "basalt/crypt/secure_buffer.h"
#include "connector/auth_identity.h"

#include "com/bstr.h"
#include "com/security.h"
#include "com/unknwn.h"
#include "kernel/types.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace Orvex {

// A password's characters in clear, wiped when the buffer goes.
class ClearPassword {
public:
    const wchar_t* Data() const noexcept { return reinterpret_cast<const wchar_t*>(chars_.Data()); }
    std::size_t Length() const noexcept { return chars_.Size() / sizeof(wchar_t); }
    bool Empty() const noexcept { return chars_.Empty(); }
    void Wipe() noexcept { chars_.Clear(); }
    basalt::SecureBuffer& Buffer() noexcept { return chars_; }

private:
    basalt::SecureBuffer chars_;
};

// CryptProtectData over the UTF-16 characters of a password; empty for no password.
bool ProtectPassword(const wchar_t* chars, std::size_t count, std::vector<BYTE>& out, DWORD flags);
// CryptUnprotectData of a protected password into its characters; false, out empty, on failure.
bool UnprotectToWString(const BYTE* bytes, std::size_t count, ClearPassword& out, DWORD flags);

class ProtectedPassword {
public:
    ProtectedPassword() = default;
    // Protects count characters (none when count is 0), then, with wipe, overwrites the clear
    // characters with zeros. Failed() tells whether the protection failed.
    ProtectedPassword(wchar_t* chars, std::size_t count, bool wipe);
    explicit ProtectedPassword(std::vector<BYTE> bytes) : bytes_(std::move(bytes)) {}

    bool Empty() const noexcept { return bytes_.empty(); }
    bool Failed() const noexcept { return failed_; }
    const std::vector<BYTE>& Bytes() const noexcept { return bytes_; }
    // The clear characters; empty when they cannot be unprotected.
    ClearPassword Unprotect() const;

private:
    std::vector<BYTE> bytes_;
    bool failed_ = false;
};

// Sets the blanket of proxy with an identity built from (user name, protected password); the
// identity's password characters are wiped after the call and, on success, the identity is
// kept with the pointer. The HRESULT of CoSetProxyBlanket.
HRESULT SetProxyBlanketWithIdentity(IUnknown* proxy, std::shared_ptr<AuthIdentityHolder>& kept,
                                    const std::wstring& userName, const ProtectedPassword& password,
                                    DWORD authnService, DWORD authzService, OLECHAR* principal,
                                    DWORD authnLevel, DWORD impersonation, DWORD capabilities);

template <class I>
HRESULT SetProxyBlanketWithIdentity(enhanced_com_ptr_t<I>& proxy, const std::wstring& userName,
                                    const ProtectedPassword& password, DWORD authnService,
                                    DWORD authzService, OLECHAR* principal, DWORD authnLevel,
                                    DWORD impersonation, DWORD capabilities) {
    std::shared_ptr<AuthIdentityHolder> kept;
    const HRESULT hr = SetProxyBlanketWithIdentity(proxy.get(), kept, userName, password,
                                                   authnService, authzService, principal,
                                                   authnLevel, impersonation, capabilities);
    if (SUCCEEDED(hr)) proxy.AttachIdentity(std::move(kept));
    return hr;
}

class CConnectionCredentials {
public:
    // Stores the user (null: none) and a copy of the protected bytes.
    void Set(const wchar_t* user, const ProtectedPassword& password);
    // A new BSTR; the caller frees it.
    BSTR GetUserName() const;
    const std::wstring& UserName() const noexcept { return user_; }
    ProtectedPassword GetPassword() const { return password_; }

    // With a user name, packet privacy and impersonation with that account's identity; else the
    // same blanket with the caller's own identity.
    template <class I>
    HRESULT SetBlanket(enhanced_com_ptr_t<I>& proxy) const {
        if (!user_.empty()) {
            return SetProxyBlanketWithIdentity(proxy, user_, password_, RPC_C_AUTHN_DEFAULT,
                                               RPC_C_AUTHZ_DEFAULT, kDefaultPrincipal(),
                                               RPC_C_AUTHN_LEVEL_PKT_PRIVACY,
                                               RPC_C_IMP_LEVEL_IMPERSONATE, EOAC_NONE);
        }
        return CoSetProxyBlanket(proxy.get(), RPC_C_AUTHN_DEFAULT, RPC_C_AUTHZ_DEFAULT,
                                 kDefaultPrincipal(), RPC_C_AUTHN_LEVEL_PKT_PRIVACY,
                                 RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE);
    }

private:
    static OLECHAR* kDefaultPrincipal() noexcept {
        return const_cast<OLECHAR*>(COLE_DEFAULT_PRINCIPAL);
    }

    ProtectedPassword password_;
    std::wstring user_;
};

}  // namespace Orvex
