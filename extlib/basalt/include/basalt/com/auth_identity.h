// The authentication identity of one COM proxy, kept alive as long as the proxy's pointer, and
// the domain and user of a typed account name.
#pragma once

#include "basalt/crypt/secure_buffer.h"

#include "com/owners.h"
#include "com/security.h"
#include "kernel/types.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace basalt::com {

// Domain and user of "DOMAIN\user", "user@domain" or a bare "user" (domain "."); both empty for
// an empty name. The first backslash wins over any at sign.
std::pair<std::wstring, std::wstring> SplitUserName(const std::wstring& name);
void SplitUserName(const std::wstring& name, std::wstring& domain, std::wstring& user);

// Domain, user and password as owned zero-terminated UTF-16 buffers behind a COAUTHIDENTITY in
// UNICODE form. Every buffer is wiped when the holder goes.
class AuthIdentityHolder {
public:
    // passwordUtf16 holds the clear password's UTF-16LE bytes (an odd last byte is dropped).
    // std::invalid_argument when domain or user does not convert.
    AuthIdentityHolder(const std::wstring& domain, const std::wstring& user,
                       const SecureBuffer& passwordUtf16);
    // From the protected password (empty: no password); E_INVALIDARG for a name that does not
    // convert, the error of unprotecting (E_FAIL when none was set) for a blob that does not.
    static HRESULT Make(const std::wstring& domain, const std::wstring& user,
                        const std::vector<BYTE>& protectedPassword,
                        std::unique_ptr<AuthIdentityHolder>* holder) noexcept;
    ~AuthIdentityHolder();
    AuthIdentityHolder(const AuthIdentityHolder&) = delete;
    AuthIdentityHolder& operator=(const AuthIdentityHolder&) = delete;

    COAUTHIDENTITY* Identity() noexcept { return &identity_; }
    // Overwrites the password characters with zeros; the identity then holds an empty password.
    void WipePassword() noexcept;

private:
    SecureBuffer domain_;
    SecureBuffer user_;
    SecureBuffer password_;
    COAUTHIDENTITY identity_{};
};

// An interface pointer and the identity its proxy blanket was last set with, released together
// (the pointer first).
template <class I>
class enhanced_com_ptr_t {
public:
    enhanced_com_ptr_t() = default;
    explicit enhanced_com_ptr_t(I* object) : object_(object) {}
    explicit enhanced_com_ptr_t(platform::com_ptr<I> object) : object_(std::move(object)) {}

    I* get() const noexcept { return object_.get(); }
    I* operator->() const noexcept { return object_.get(); }
    explicit operator bool() const noexcept { return static_cast<bool>(object_); }
    const platform::com_ptr<I>& ptr() const noexcept { return object_; }
    // Drops pointer and identity, then the address to fill with a new pointer.
    I** put() noexcept {
        reset();
        return object_.put();
    }

    void reset() noexcept {
        object_.reset();
        identity_.reset();
    }
    void Reset() noexcept { reset(); }

    void AttachIdentity(std::shared_ptr<AuthIdentityHolder> identity) noexcept {
        identity_ = std::move(identity);
    }
    void SetIdentity(std::shared_ptr<AuthIdentityHolder> identity) noexcept {
        AttachIdentity(std::move(identity));
    }
    const std::shared_ptr<AuthIdentityHolder>& identity() const noexcept { return identity_; }
    bool HasIdentity() const noexcept { return identity_ != nullptr; }

    // The object's interface J: empty for E_NOINTERFACE, any other failure returned.
    template <class J>
    HRESULT Query(enhanced_com_ptr_t<J>* out) const noexcept {
        out->reset();
        if (!object_) return E_POINTER;
        platform::com_ptr<J> result;
        const HRESULT hr = object_->QueryInterface(platform::uuid_of<J>(), result.put_void());
        if (hr == E_NOINTERFACE) return S_OK;
        if (FAILED(hr)) return hr;
        *out = enhanced_com_ptr_t<J>(std::move(result));
        return S_OK;
    }

private:
    // Declared first, so that the pointer goes before its identity.
    std::shared_ptr<AuthIdentityHolder> identity_;
    platform::com_ptr<I> object_;
};

}  // namespace basalt::com
