// Access to the service's transfer channels with the caller's credentials: user names, the
// protected password, the authentication identity kept with each proxy, the blanket, and the
// pipe reader.
#pragma once

#include "basalt/com/auth_identity.h"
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

namespace Vault {

using basalt::com::SplitUserName;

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

// An unsigned 64-bit number from the 8 value bytes of a VT_UI8, VT_R8 or VT_DATE VARIANT, also
// reached through one VT_BYREF|VT_VARIANT (not null, not a further reference); false, number
// unchanged, for any other VARIANT.
bool VariantToRow(const VARIANT& value, std::uint64_t& number) noexcept;

// 0x80070000 | the last error, E_FAIL when no error was set.
HRESULT LastErrorResult() noexcept;

}  // namespace Vault
