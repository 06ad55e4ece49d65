// The authentication identity of one COM proxy, kept alive as long as the proxy's pointer.
#pragma once

#include "basalt/crypt/secure_buffer.h"

#include "com/owners.h"
#include "com/security.h"

#include <memory>
#include <string_view>
#include <utility>

namespace Orvex {

// User, domain and password as owned UTF-16 buffers (each with a terminator) and a
// COAUTHIDENTITY in UNICODE form pointing into them. Every buffer is wiped on destruction.
class AuthIdentityHolder {
public:
    // passwordUtf16 holds the password's UTF-16LE bytes; its bytes are copied.
    AuthIdentityHolder(std::wstring_view user, std::wstring_view domain,
                       const basalt::SecureBuffer& passwordUtf16);
    AuthIdentityHolder(const AuthIdentityHolder&) = delete;
    AuthIdentityHolder& operator=(const AuthIdentityHolder&) = delete;
    ~AuthIdentityHolder() = default;

    COAUTHIDENTITY* Identity() noexcept { return &identity_; }
    // Overwrites the password characters with zeros; its length is kept.
    void WipePassword() noexcept;

private:
    basalt::SecureBuffer user_;
    basalt::SecureBuffer domain_;
    basalt::SecureBuffer password_;
    COAUTHIDENTITY identity_{};
};

// An interface pointer and the identity its proxy blanket was set with.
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

    // Drops the pointer, then the identity.
    void reset() noexcept {
        object_.reset();
        identity_.reset();
    }
    void AttachIdentity(std::shared_ptr<AuthIdentityHolder> identity) noexcept {
        identity_ = std::move(identity);
    }
    const std::shared_ptr<AuthIdentityHolder>& identity() const noexcept { return identity_; }

private:
    platform::com_ptr<I> object_;
    std::shared_ptr<AuthIdentityHolder> identity_;
};

}  // namespace Orvex
