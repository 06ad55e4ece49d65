// The service's RSA key pair, made on first start: the public key as the public-key blob the
// console imports, the private key protected for the service's account.
#pragma once

#include <string>
#include <vector>

namespace Orvex::Service::detail {

struct KeyPair {
    std::vector<unsigned char> public_blob;            // PUBLICKEYBLOB, RSA key exchange
    std::vector<unsigned char> protected_private_key;  // CryptProtectData over the DER form
};

// A new 2048-bit pair; throws std::runtime_error when it cannot be made or protected.
KeyPair MakeKeyPair();

// The text a console encrypted with the public key (PKCS #1 v1.5, cipher bytes least significant
// first, UTF-16 plain text); false when the private key or the cipher does not open.
bool DecryptWithPrivateKey(const std::vector<unsigned char>& protected_private_key,
                           const std::vector<unsigned char>& cipher, std::wstring& text);

}  // namespace Orvex::Service::detail
