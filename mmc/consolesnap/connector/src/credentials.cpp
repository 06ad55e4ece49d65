// The protected password of a connection and the proxy blankets built from it.
#include "connector/credentials.h"

#include "basalt/crypt/data_protection.h"

#include <openssl/crypto.h>

#include <exception>

namespace Orvex {

namespace {

// Decodes UTF-16LE bytes into wide characters in out; false for a broken surrogate pair.
bool DecodeUtf16(const basalt::SecureBuffer& utf16, basalt::SecureBuffer& out) {
    // An odd last byte is dropped: 5 bytes give 2 units.
    const std::size_t units = utf16.Size() / 2;
    // Each unit yields at most one character, so this size is enough; surrogate pairs leave the
    // end unused.
    basalt::SecureBuffer chars(units * sizeof(wchar_t));
    auto* to = reinterpret_cast<wchar_t*>(chars.Data());
    std::size_t count = 0;
    for (std::size_t i = 0; i < units; ++i) {
        const unsigned char* at = utf16.Data() + i * 2;
        char32_t unit = static_cast<char32_t>(at[0] | (at[1] << 8));
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units) {
            const unsigned char* next = at + 2;
            const char32_t low = static_cast<char32_t>(next[0] | (next[1] << 8));
            if (low < 0xDC00 || low > 0xDFFF) return false;
            // For example, D83D followed by DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The
            // result goes into a single wchar_t, which must therefore hold more than 16 bits.
            unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
            ++i;
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            // Reached by a low surrogate with no high one before it, and by a high surrogate that
            // is the last unit.
            return false;
        }
        to[count++] = static_cast<wchar_t>(unit);
    }
    out.Assign(chars.Data(), count * sizeof(wchar_t));
    return true;
}

}  // namespace

// The result is built in a local blob, so out keeps its old content when either step fails.
bool ProtectPassword(const wchar_t* chars, std::size_t count, std::vector<BYTE>& out, DWORD flags) {
    basalt::SecureBuffer utf16;
    if (!basalt::CopyUtf16Bytes(std::wstring_view(chars, count), utf16)) return false;
    std::vector<BYTE> blob;
    if (!basalt::ProtectBytes(utf16, blob, flags)) return false;
    out = std::move(blob);
    return true;
}

bool UnprotectToWString(const BYTE* bytes, std::size_t count, ClearPassword& out, DWORD flags) {
    // Wiped first, so that a failure leaves no earlier password in out.
    out.Wipe();
    basalt::SecureBuffer utf16;
    if (!basalt::UnprotectBytes(bytes, count, utf16, flags)) return false;
    return DecodeUtf16(utf16, out.Buffer());
}

ProtectedPassword::ProtectedPassword(wchar_t* chars, std::size_t count, bool wipe) {
    // An empty password is not a failure: bytes_ stays empty and nothing is protected.
    if (count != 0) failed_ = !ProtectPassword(chars, count, bytes_, 0);
    // The caller's characters are wiped even when protecting them failed.
    if (wipe && chars != nullptr && count != 0) {
        OPENSSL_cleanse(chars, count * sizeof(wchar_t));
    }
}

// A failure to unprotect is not reported; the caller gets an empty password, as if none were
// stored.
ClearPassword ProtectedPassword::Unprotect() const {
    ClearPassword clear;
    if (!bytes_.empty()) UnprotectToWString(bytes_.data(), bytes_.size(), clear, 0);
    return clear;
}

// On success kept receives the identity that COM was given, and the caller must hold it for as
// long as the proxy uses this blanket. On failure kept is empty, because it is reset before
// anything else.
HRESULT SetProxyBlanketWithIdentity(IUnknown* proxy, std::shared_ptr<AuthIdentityHolder>& kept,
                                    const std::wstring& userName, const ProtectedPassword& password,
                                    DWORD authnService, DWORD authzService, OLECHAR* principal,
                                    DWORD authnLevel, DWORD impersonation, DWORD capabilities) {
    kept.reset();
    if (proxy == nullptr) return E_POINTER;
    std::wstring domain;
    std::wstring user;
    SplitUserName(userName, domain, user);
    std::shared_ptr<AuthIdentityHolder> holder;
    try {
        basalt::SecureBuffer utf16;
        if (!password.Empty() &&
            !basalt::UnprotectBytes(password.Bytes().data(), password.Bytes().size(), utf16, 0)) {
            // Left empty: the server then refuses the identity.
            utf16.Clear();
        }
        holder = std::make_shared<AuthIdentityHolder>(domain, user, utf16);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (const std::exception&) {
        return E_INVALIDARG;
    }
    const HRESULT hr = CoSetProxyBlanket(proxy, authnService, authzService, principal, authnLevel,
                                         impersonation, holder->Identity(), capabilities);
    holder->WipePassword();
    if (SUCCEEDED(hr)) kept = std::move(holder);
    return hr;
}

void CConnectionCredentials::Set(const wchar_t* user, const ProtectedPassword& password) {
    user_ = user != nullptr ? user : L"";
    // Copied before password_ is replaced, so the argument may be this object's own password.
    std::vector<BYTE> copy = password.Bytes();
    password_ = ProtectedPassword(copy);
    if (!copy.empty()) OPENSSL_cleanse(copy.data(), copy.size());
}

// The caller owns the string and frees it with SysFreeString; an empty user name still gives a
// string, and null means that memory ran out.
BSTR CConnectionCredentials::GetUserName() const {
    return SysAllocStringLen(user_.c_str(), static_cast<UINT>(user_.size()));
}

}  // namespace Orvex
