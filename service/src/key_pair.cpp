// RSA key generation with OpenSSL; the private key never reaches the disk in the clear.
#include "key_pair.h"

#include "crypt/dpapi.h"
#include "kernel/local_memory.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <cstdint>
#include <memory>
#include <stdexcept>

namespace Orvex::Service::detail {

namespace {

constexpr unsigned kBits = 2048;

// Lowest byte first whatever the machine's byte order: 0x0000A400 in 4 bytes becomes 00 A4 00 00,
// and 0x31415352 becomes 52 53 41 31, the ASCII letters of "RSA1".
void PutLittle(std::vector<unsigned char>& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

struct KeyDeleter {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct BnDeleter {
    void operator()(BIGNUM* bn) const { BN_free(bn); }
};

}  // namespace

// Makes one RSA key and returns it in two forms: the public half as a CryptoAPI blob and the
// private half as DER wrapped by CryptProtectData, the form DecryptWithPrivateKey takes. Any
// failure throws, so a caller does not see a half-filled pair.
KeyPair MakeKeyPair() {
    std::unique_ptr<EVP_PKEY, KeyDeleter> key(EVP_RSA_gen(kBits));
    if (!key) throw std::runtime_error("RSA key generation failed");
    // Starting from null makes OpenSSL allocate the numbers, which the caller then owns. If the
    // second fetch fails the first number must still be freed; BN_free accepts null if it was the
    // first that failed.
    BIGNUM* raw_n = nullptr;
    BIGNUM* raw_e = nullptr;
    if (EVP_PKEY_get_bn_param(key.get(), OSSL_PKEY_PARAM_RSA_N, &raw_n) != 1 ||
        EVP_PKEY_get_bn_param(key.get(), OSSL_PKEY_PARAM_RSA_E, &raw_e) != 1) {
        BN_free(raw_n);
        throw std::runtime_error("RSA key parameters unavailable");
    }
    std::unique_ptr<BIGNUM, BnDeleter> n(raw_n);
    std::unique_ptr<BIGNUM, BnDeleter> e(raw_e);

    KeyPair pair;
    // BLOBHEADER: PUBLICKEYBLOB, version 2, reserved, CALG_RSA_KEYX; RSAPUBKEY: "RSA1", bits,
    // exponent; the modulus little-endian.
    std::vector<unsigned char>& blob = pair.public_blob;
    blob = {0x06, 0x02, 0x00, 0x00};
    PutLittle(blob, 0x0000A400, 4);
    PutLittle(blob, 0x31415352, 4);
    PutLittle(blob, kBits, 4);
    PutLittle(blob, static_cast<std::uint32_t>(BN_get_word(e.get())), 4);
    std::vector<unsigned char> modulus(kBits / 8);
    // Pads with zeros to the full 256 bytes, so a modulus with leading zero bytes keeps its place.
    // With the 20 header bytes the blob is 276 bytes long.
    if (BN_bn2lebinpad(n.get(), modulus.data(), static_cast<int>(modulus.size())) < 0) {
        throw std::runtime_error("RSA modulus too large");
    }
    blob.insert(blob.end(), modulus.begin(), modulus.end());

    // The first call only measures. The second writes and moves its pointer past the end, hence
    // the separate cursor, while der still marks the start.
    const int size = i2d_PrivateKey(key.get(), nullptr);
    if (size <= 0) throw std::runtime_error("RSA private key cannot be written");
    std::vector<unsigned char> der(static_cast<std::size_t>(size));
    unsigned char* cursor = der.data();
    i2d_PrivateKey(key.get(), &cursor);
    DATA_BLOB in{static_cast<DWORD>(der.size()), der.data()};
    DATA_BLOB out{};
    // No extra entropy is passed, so DecryptWithPrivateKey must pass none either or the key cannot
    // be unwrapped.
    const BOOL protected_ok =
        CryptProtectData(&in, L"service key", nullptr, nullptr, nullptr, 0, &out);
    // Wiped before the result is looked at, so the plain key is cleared on the failure path too.
    OPENSSL_cleanse(der.data(), der.size());
    if (!protected_ok) throw std::runtime_error("the private key cannot be protected");
    pair.protected_private_key.assign(out.pbData, out.pbData + out.cbData);
    LocalFree(out.pbData);
    return pair;
}

// Answers false for an empty cipher, a key that cannot be unwrapped or parsed, a failed decryption
// or an odd number of bytes. The text is left as it was in all these cases.
bool DecryptWithPrivateKey(const std::vector<unsigned char>& protected_private_key,
                           const std::vector<unsigned char>& cipher, std::wstring& text) {
    if (cipher.empty()) return false;
    DATA_BLOB in{static_cast<DWORD>(protected_private_key.size()),
                 const_cast<unsigned char*>(protected_private_key.data())};
    DATA_BLOB der{};
    if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, 0, &der)) return false;
    const unsigned char* cursor = der.pbData;
    std::unique_ptr<EVP_PKEY, KeyDeleter> key(
        d2i_AutoPrivateKey(nullptr, &cursor, static_cast<long>(der.cbData)));
    // The parsed key has its own copy by now, so the DER is wiped and freed before the null check,
    // which covers both outcomes.
    OPENSSL_cleanse(der.pbData, der.cbData);
    LocalFree(der.pbData);
    if (!key) return false;
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> context(
        EVP_PKEY_CTX_new(key.get(), nullptr), &EVP_PKEY_CTX_free);
    if (!context || EVP_PKEY_decrypt_init(context.get()) != 1 ||
        EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_PKCS1_PADDING) != 1) {
        return false;
    }
    // CryptoAPI writes RSA ciphertext little-endian and OpenSSL reads it big-endian, so the bytes
    // are reversed.
    const std::vector<unsigned char> big_endian(cipher.rbegin(), cipher.rend());
    std::size_t size = 0;
    if (EVP_PKEY_decrypt(context.get(), nullptr, &size, big_endian.data(), big_endian.size()) !=
        1) {
        return false;
    }
    // The size from the first call is an upper bound, and the second call lowers it to the real
    // length. The loop therefore goes by size, while the wipes cover the whole buffer.
    std::vector<unsigned char> plain(size);
    if (EVP_PKEY_decrypt(context.get(), plain.data(), &size, big_endian.data(),
                         big_endian.size()) != 1 ||
        size % 2 != 0) {
        OPENSSL_cleanse(plain.data(), plain.size());
        return false;
    }
    text.clear();
    for (std::size_t i = 0; i + 1 < size; i += 2) {
        // Joins two bytes into one UTF-16 unit, low byte first: 41 04 becomes 0x0441.
        text.push_back(static_cast<wchar_t>(plain[i] | (plain[i + 1] << 8)));
    }
    OPENSSL_cleanse(plain.data(), plain.size());
    return true;
}

}  // namespace Orvex::Service::detail
