// A fresh RSA key pair from OpenSSL and its CryptoAPI key blobs, built byte by byte from the
// documented layout, so that tests check the provider against an independent encoder.
#pragma once

#include "crypt/wincrypt.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <vector>

namespace platform::testing {

struct RsaKeyPair {
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key{nullptr, EVP_PKEY_free};
    std::vector<BYTE> public_blob;   // PUBLICKEYBLOB, CALG_RSA_KEYX
    std::vector<BYTE> private_blob;  // PRIVATEKEYBLOB, CALG_RSA_KEYX
};

namespace detail {

inline void AppendDword(std::vector<BYTE>& out, DWORD value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<BYTE>(value >> (8 * i)));
}

inline void AppendNumber(std::vector<BYTE>& out, const EVP_PKEY* key, const char* name,
                         std::size_t length) {
    BIGNUM* number = nullptr;
    if (EVP_PKEY_get_bn_param(key, name, &number) <= 0) throw std::runtime_error(name);
    std::vector<BYTE> big(length);
    const bool fits = BN_bn2binpad(number, big.data(), static_cast<int>(length)) >= 0;
    BN_clear_free(number);
    if (!fits) throw std::runtime_error(name);
    out.insert(out.end(), big.rbegin(), big.rend());  // least significant byte first
}

inline std::vector<BYTE> Blob(const EVP_PKEY* key, unsigned bits, bool with_private) {
    std::vector<BYTE> out = {with_private ? PRIVATEKEYBLOB : PUBLICKEYBLOB, CUR_BLOB_VERSION, 0, 0};
    AppendDword(out, CALG_RSA_KEYX);
    AppendDword(out, with_private ? RSA2_MAGIC : RSA1_MAGIC);
    AppendDword(out, bits);
    AppendDword(out, 65537);
    AppendNumber(out, key, OSSL_PKEY_PARAM_RSA_N, bits / 8);
    if (!with_private) return out;
    AppendNumber(out, key, OSSL_PKEY_PARAM_RSA_FACTOR1, bits / 16);
    AppendNumber(out, key, OSSL_PKEY_PARAM_RSA_FACTOR2, bits / 16);
    AppendNumber(out, key, OSSL_PKEY_PARAM_RSA_EXPONENT1, bits / 16);
    AppendNumber(out, key, OSSL_PKEY_PARAM_RSA_EXPONENT2, bits / 16);
    AppendNumber(out, key, OSSL_PKEY_PARAM_RSA_COEFFICIENT1, bits / 16);
    AppendNumber(out, key, OSSL_PKEY_PARAM_RSA_D, bits / 8);
    return out;
}

}  // namespace detail

// A new key pair of that many bits (a multiple of 16), public exponent 65537.
inline RsaKeyPair GenerateRsaKeyPair(unsigned bits) {
    RsaKeyPair pair;
    pair.key.reset(EVP_RSA_gen(bits));
    if (!pair.key) throw std::runtime_error("EVP_RSA_gen");
    pair.public_blob = detail::Blob(pair.key.get(), bits, false);
    pair.private_blob = detail::Blob(pair.key.get(), bits, true);
    return pair;
}

// The clear bytes of a CryptEncrypt result (least significant byte first) decrypted by OpenSSL
// with the pair's private key; empty when the padding is wrong.
inline std::vector<BYTE> OpenSslDecrypt(const RsaKeyPair& pair, std::vector<BYTE> cipher) {
    std::reverse(cipher.begin(), cipher.end());
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> context(
        EVP_PKEY_CTX_new_from_pkey(nullptr, pair.key.get(), nullptr), EVP_PKEY_CTX_free);
    std::vector<BYTE> clear(cipher.size());
    std::size_t length = clear.size();
    if (!context || EVP_PKEY_decrypt_init(context.get()) <= 0 ||
        EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_PKCS1_PADDING) <= 0 ||
        EVP_PKEY_decrypt(context.get(), clear.data(), &length, cipher.data(), cipher.size()) <= 0) {
        return {};
    }
    clear.resize(length);
    return clear;
}

}  // namespace platform::testing
