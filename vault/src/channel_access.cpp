/*
 * Gives the copies their footing on a service channel: call security for its proxies, full-length
 * reads from its pipe, and the conversion of VARIANTs into password bytes and 64-bit numbers.
 * Password bytes come out of VariantToBinary into a buffer that PasswordBytes wipes when it goes,
 * and SetBlanket takes them in the same form. Results travel as HRESULTs or as false, and no
 * exception leaves the noexcept functions that allocate.
 */
#include "vault/channel_access.h"

#include "basalt/crypt/data_protection.h"
#include "basalt/opl/variant_rows.h"

#include "com/safearray.h"
#include "kernel/last_error.h"
#include "kernel/utf16.h"

#include <openssl/crypto.h>

#include <cstring>

namespace ProtectedPassword {

HRESULT Unprotect(const std::vector<BYTE>& protected_bytes, basalt::SecureBuffer& out) noexcept {
    out.Clear();
    if (protected_bytes.empty()) return S_OK;
    try {
        basalt::SecureBuffer clear;
        // Clears an older error, so that a failure that sets none becomes E_FAIL in
        // LastErrorResult and not some unrelated code.
        SetLastError(ERROR_SUCCESS);
        if (!basalt::UnprotectBytes(protected_bytes, clear, 0)) {
            const HRESULT hr = Vault::LastErrorResult();
            return hr;
        }
        // Whole UTF-16 units only.
        clear.Resize(clear.Size() / 2 * 2);
        out.Swap(clear);
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

}  // namespace ProtectedPassword

namespace Vault {

HRESULT SetBlanket(IUnknown* proxy, BSTR username, const std::vector<BYTE>& password,
                   std::unique_ptr<basalt::com::AuthIdentityHolder>* identity) noexcept {
    identity->reset();
    if (proxy == nullptr) return E_POINTER;
    if (username == nullptr) {
        return CoSetProxyBlanket(proxy, RPC_C_AUTHN_DEFAULT, RPC_C_AUTHZ_DEFAULT,
                                 const_cast<OLECHAR*>(COLE_DEFAULT_PRINCIPAL),
                                 RPC_C_AUTHN_LEVEL_PKT_PRIVACY, RPC_C_IMP_LEVEL_IMPERSONATE,
                                 nullptr, EOAC_NONE);
    }
    try {
        const auto [domain, user] = SplitUserName(std::wstring(username, SysStringLen(username)));
        std::unique_ptr<basalt::com::AuthIdentityHolder> holder;
        HRESULT hr = basalt::com::AuthIdentityHolder::Make(domain, user, password, &holder);
        if (FAILED(hr)) return hr;
        hr = CoSetProxyBlanket(proxy, RPC_C_AUTHN_DEFAULT, RPC_C_AUTHZ_DEFAULT,
                               const_cast<OLECHAR*>(COLE_DEFAULT_PRINCIPAL),
                               RPC_C_AUTHN_LEVEL_PKT_PRIVACY, RPC_C_IMP_LEVEL_IMPERSONATE,
                               holder->Identity(), EOAC_NONE);
        holder->WipePassword();
        // COM keeps the pointer to the identity and no copy, so on success the holder passes to
        // the caller, who must keep it as long as the proxy uses this blanket.
        if (SUCCEEDED(hr)) *identity = std::move(holder);
        return hr;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

// Repeats short reads until count bytes are there or the pipe returns none. For count 20, reads of
// 12 and 8 give *total 20; reads of 12 and 0 give 12, still with a success code, so callers must
// compare *total with what they asked for.
HRESULT ReadAll(BLGate::IPipeData* pipe, BYTE* buffer, ULONG count, ULONG* total) noexcept {
    *total = 0;
    HRESULT hr = S_OK;
    for (;;) {
        ULONG got = 0;
        hr = pipe->Read(buffer + *total, count - *total, &got);
        if (FAILED(hr)) return hr;
        // A pipe that claims more than it was asked for is broken.
        if (got > count - *total) return HRESULT_FROM_WIN32(RPC_X_BAD_STUB_DATA);
        *total += got;
        if (*total >= count || got == 0) return hr;
    }
}

bool VariantToBinary(const VARIANT& value, std::vector<BYTE>& bytes) {
    bytes.clear();
    if (value.vt != (VT_ARRAY | VT_UI1) || value.parray == nullptr) return false;
    SAFEARRAY* const array = value.parray;
    if (SafeArrayGetDim(array) != 1) return false;
    LONG lower = 0;
    LONG upper = 0;
    if (FAILED(SafeArrayGetLBound(array, 1, &lower)) ||
        FAILED(SafeArrayGetUBound(array, 1, &upper))) {
        return false;
    }
    platform::unique_safearray_access access;
    if (FAILED(access.access(array))) return false;
    // Widened before the subtraction so that extreme bounds can't overflow a LONG. Bounds 0 and -1
    // give 0 bytes, the valid empty password.
    const auto count = static_cast<std::size_t>(static_cast<long long>(upper) - lower + 1);
    const BYTE* const data = access.data<const BYTE>();
    bytes.assign(data, data + count);
    return true;
}

PasswordBytes::~PasswordBytes() {
    if (!bytes.empty()) OPENSSL_cleanse(bytes.data(), bytes.size());
}

bool VariantToRow(const VARIANT& value, std::uint64_t& number) noexcept {
    // The rows' own reader: the 64-bit kinds only, a reference followed only to a VARIANT.
    long long read = 0;
    if (!basalt::opl::VariantToRowId(value, read)) return false;
    number = static_cast<std::uint64_t>(read);
    return true;
}

HRESULT LastErrorResult() noexcept {
    // Must directly follow the failing call. Error 5 becomes 0x80070005; error 0 would convert to
    // S_OK and hide the failure, hence E_FAIL.
    const DWORD error = GetLastError();
    return error == ERROR_SUCCESS ? E_FAIL : HRESULT_FROM_WIN32(error);
}

}  // namespace Vault
