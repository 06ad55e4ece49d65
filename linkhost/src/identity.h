// Authentication identities of activations on another computer, built from an account name and
// a protected password.
#pragma once

#include "connector/auth_identity.h"
#include "connector/credentials.h"

#include "com/variant.h"

#include <memory>
#include <string>
#include <vector>

namespace linkhost {

// The identity of (user name, protected password): the name split into domain and user, the
// password unprotected into the holder's own buffer (empty when it cannot be). Null when out
// of memory.
std::shared_ptr<Orvex::AuthIdentityHolder> MakeIdentity(const std::wstring& userName,
                                                        const Orvex::ProtectedPassword& password);

// The password argument of the account methods: VT_ARRAY|VT_UI1 of protected bytes, taken as
// they are, or VT_BSTR of the clear password, protected here and its characters wiped. An empty
// BSTR gives no password. E_INVALIDARG for a null BSTR, an unreadable array or any other type.
HRESULT PasswordFromVariant(VARIANT& password, std::vector<BYTE>& bytes);

// Overwrites the bytes with zeros and empties the vector.
void WipeBytes(std::vector<BYTE>& bytes) noexcept;

}  // namespace linkhost
