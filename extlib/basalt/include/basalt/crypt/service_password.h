// Encryption of a typed password with the service's public key, for a settings record.
#pragma once

#include "kernel/types.h"

#include <string_view>
#include <vector>

namespace basalt {

// Encrypts the password's UTF-16 bytes with the public key blob the service gave (imported
// unchanged into an ephemeral "Microsoft Strong Cryptographic Provider" context): RSA with
// PKCS #1 v1.5, cipher bytes least significant byte first. On success field receives the cipher
// bytes; on any failure (no context, a bad blob, a password longer than one block carries)
// field keeps its content and the result is false. Key, context and clear bytes are released
// and wiped on every path.
bool EncryptServicePassword(std::wstring_view password, const std::vector<BYTE>& key_blob,
                            std::vector<BYTE>& field);

}  // namespace basalt
