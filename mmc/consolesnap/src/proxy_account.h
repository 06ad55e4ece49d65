// What the proxy pages share: the typed password encrypted with the service's public key, the
// account picked for the proxy user, and the list entry of a stored authentication type.
#pragma once

#include "connector/connector_registry.h"

#include "kernel/types.h"

#include <cstddef>
#include <vector>

namespace Orvex::detail {

// The edit's text (at most maxLength characters) encrypted as one final block with the public
// key the connection's service-state cache holds; false, out untouched, without a key or when
// the key does not import or encrypt. The clear bytes are wiped before they are freed.
bool EncryptEditText(const ConnectionHolder& connection, HWND edit, std::size_t maxLength,
                     std::vector<unsigned char>& out);
// The account picker on the managed computer; the chosen account (domain\name) written into the
// owner's edit. False, the edit untouched, when the picker fails or is cancelled.
bool PickAccountInto(const ConnectionHolder& connection, HWND owner, int editId);
// The list entry of a stored proxy authentication type: 1 -> 1, 2 -> 3, 3 -> 2, any other 0;
// the mapping is its own inverse.
int ProxyAuthItemOf(LONG authType) noexcept;

}  // namespace Orvex::detail
