// The identity buffers of a proxy blanket.
#include "connector/auth_identity.h"

#include <cstring>
#include <stdexcept>

namespace Orvex {

namespace {

// UTF-16 units of text plus a zero unit; the unit count without it.
ULONG Terminated(std::wstring_view text, basalt::SecureBuffer& out) {
    if (!basalt::CopyUtf16Bytes(text, out)) throw std::invalid_argument("not a UTF-16 text");
    const ULONG units = static_cast<ULONG>(out.Size() / 2);
    const USHORT zero = 0;
    out.Append(&zero, sizeof zero);
    return units;
}

USHORT* Units(basalt::SecureBuffer& buffer) noexcept {
    return reinterpret_cast<USHORT*>(buffer.Data());
}

}  // namespace

AuthIdentityHolder::AuthIdentityHolder(std::wstring_view user, std::wstring_view domain,
                                       const basalt::SecureBuffer& passwordUtf16) {
    identity_.UserLength = Terminated(user, user_);
    identity_.DomainLength = Terminated(domain, domain_);
    password_.Assign(passwordUtf16.Data(), passwordUtf16.Size() & ~std::size_t{1});
    identity_.PasswordLength = static_cast<ULONG>(password_.Size() / 2);
    const USHORT zero = 0;
    password_.Append(&zero, sizeof zero);
    identity_.User = Units(user_);
    identity_.Domain = Units(domain_);
    identity_.Password = Units(password_);
    identity_.Flags = SEC_WINNT_AUTH_IDENTITY_UNICODE;
}

void AuthIdentityHolder::WipePassword() noexcept {
    // The buffer's own wipe cannot be dropped; keep its size so the lengths stay valid.
    basalt::SecureBuffer zeros(password_.Size());
    password_.Swap(zeros);
    identity_.Password = Units(password_);
}

}  // namespace Orvex
