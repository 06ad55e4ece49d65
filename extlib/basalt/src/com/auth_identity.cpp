// The identity buffers of a proxy blanket and the split of an account name.
#include "basalt/com/auth_identity.h"

#include "basalt/crypt/data_protection.h"

#include "kernel/last_error.h"

#include <openssl/crypto.h>

#include <new>
#include <stdexcept>

namespace basalt::com {

namespace {

// The units of text followed by a zero unit; the unit count without it.
ULONG Terminated(const std::wstring& text, SecureBuffer& out) {
    // CopyUtf16Bytes fails only for a wchar_t value above 0x10FFFF. The count is in UTF-16 units,
    // so a character outside the basic plane counts twice. For "bob" the copy has 6 bytes, 3 is
    // returned, and out ends with 8 bytes.
    if (!CopyUtf16Bytes(text, out)) throw std::invalid_argument("user name does not convert");
    const ULONG units = static_cast<ULONG>(out.Size() / 2);
    const char16_t zero = 0;
    out.Append(&zero, sizeof zero);
    return units;
}

USHORT* Units(SecureBuffer& buffer) noexcept { return reinterpret_cast<USHORT*>(buffer.Data()); }

}  // namespace

// The backslash is looked for first, so "CORP\ann@x" gives domain "CORP" and user "ann@x". Without
// one, "ann@corp" gives domain "corp" and user "ann". A bare "ann" gets the domain ".", and an
// empty name gives two empty strings.
std::pair<std::wstring, std::wstring> SplitUserName(const std::wstring& name) {
    if (name.empty()) return {};
    if (const auto slash = name.find(L'\\'); slash != std::wstring::npos) {
        return {name.substr(0, slash), name.substr(slash + 1)};
    }
    if (const auto at = name.find(L'@'); at != std::wstring::npos) {
        return {name.substr(at + 1), name.substr(0, at)};
    }
    return {L".", name};
}

void SplitUserName(const std::wstring& name, std::wstring& domain, std::wstring& user) {
    // Both parts are complete before either output is assigned, so name may be the same string as
    // domain or user.
    auto [splitDomain, splitUser] = SplitUserName(name);
    domain = std::move(splitDomain);
    user = std::move(splitUser);
}

AuthIdentityHolder::AuthIdentityHolder(const std::wstring& domain, const std::wstring& user,
                                       const SecureBuffer& passwordUtf16) {
    identity_.DomainLength = Terminated(domain, domain_);
    identity_.UserLength = Terminated(user, user_);
    // An odd last byte is dropped, as it is no whole UTF-16 unit: 7 bytes become 6, and the length
    // below is 3.
    password_.Assign(passwordUtf16.Data(), passwordUtf16.Size() & ~std::size_t{1});
    identity_.PasswordLength = static_cast<ULONG>(password_.Size() / 2);
    const char16_t zero = 0;
    password_.Append(&zero, sizeof zero);
    // The pointers are taken after the last Append, because each Append moves its buffer to a new
    // block.
    identity_.Domain = Units(domain_);
    identity_.User = Units(user_);
    identity_.Password = Units(password_);
    identity_.Flags = SEC_WINNT_AUTH_IDENTITY_UNICODE;
}

HRESULT AuthIdentityHolder::Make(const std::wstring& domain, const std::wstring& user,
                                 const std::vector<BYTE>& protectedPassword,
                                 std::unique_ptr<AuthIdentityHolder>* holder) noexcept {
    // A failure leaves the holder null. An empty protected password skips decryption and yields a
    // password of length 0.
    holder->reset();
    try {
        SecureBuffer clear;
        if (!protectedPassword.empty()) {
            // UnprotectBytes can return false without setting an error, as for an oversized blob.
            // The reset makes that case readable as ERROR_SUCCESS, which becomes E_FAIL;
            // HRESULT_FROM_WIN32 would turn it into S_OK.
            SetLastError(ERROR_SUCCESS);
            if (!UnprotectBytes(protectedPassword, clear, 0)) {
                const DWORD error = GetLastError();
                return error == ERROR_SUCCESS ? E_FAIL : HRESULT_FROM_WIN32(error);
            }
        }
        *holder = std::make_unique<AuthIdentityHolder>(domain, user, clear);
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (const std::invalid_argument&) {
        return E_INVALIDARG;
    }
}

AuthIdentityHolder::~AuthIdentityHolder() { WipePassword(); }

void AuthIdentityHolder::WipePassword() noexcept {
    // The block is zeroed but not freed, so identity_.Password still points at valid memory.
    if (password_.Size() != 0) OPENSSL_cleanse(password_.Data(), password_.Size());
    identity_.PasswordLength = 0;
}

}  // namespace basalt::com
