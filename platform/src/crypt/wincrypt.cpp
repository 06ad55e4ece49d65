/*
 * Implements a small part of the CryptoAPI, RSA with PKCS #1 v1.5 padding, on top of OpenSSL. A
 * caller acquires a context, imports a key blob into it, then encrypts, decrypts or exports with
 * the key handle. Contexts and keys live in one table behind a mutex; the calls look a key up
 * under the lock and work on it outside, with a shared pointer keeping it alive. CryptoAPI numbers
 * are little-endian where OpenSSL's RSA output is big-endian, so the cipher text is reversed on
 * its way in and out. Releasing the last reference to a context drops its keys.
 */
#include "crypt/wincrypt.h"

#include "com/fail_hook.h"
#include "kernel/last_error.h"
#include "kernel/winerror.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/rsa.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace {

// With at least 384 bits the cipher text is 48 bytes or longer, so taking off the 11 bytes of
// padding in CryptEncrypt cannot wrap.
constexpr DWORD kMinKeyBits = 384;
// Also keeps the blob length small: at 16384 bits a private blob is 20 + 2048 + 5 * 1024 + 2048 =
// 9236 bytes.
constexpr DWORD kMaxKeyBits = 16384;
constexpr DWORD kPkcs1Overhead = 11;
// 8 + 12 = 20 bytes; the key's numbers start right after them.
constexpr DWORD kHeaderSize = sizeof(BLOBHEADER) + sizeof(RSAPUBKEY);

struct PkeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct PkeyCtxFree {
    void operator()(EVP_PKEY_CTX* context) const { EVP_PKEY_CTX_free(context); }
};
struct BnFree {
    // BN_clear_free wipes the number before freeing it, which matters for the primes and the
    // private exponent.
    void operator()(BIGNUM* number) const { BN_clear_free(number); }
};
struct BnCtxFree {
    void operator()(BN_CTX* context) const { BN_CTX_free(context); }
};
struct ParamBldFree {
    void operator()(OSSL_PARAM_BLD* builder) const { OSSL_PARAM_BLD_free(builder); }
};
struct ParamFree {
    void operator()(OSSL_PARAM* params) const { OSSL_PARAM_free(params); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;
using PkeyCtx = std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree>;
using Bn = std::unique_ptr<BIGNUM, BnFree>;

// Bytes that hold key material or clear text; wiped before they are released.
class WipedBytes {
public:
    // The vector keeps this size for life, so no reallocation leaves an unwiped copy behind.
    explicit WipedBytes(std::size_t size) : bytes_(size) {}
    ~WipedBytes() { OPENSSL_cleanse(bytes_.data(), bytes_.size()); }
    WipedBytes(const WipedBytes&) = delete;
    WipedBytes& operator=(const WipedBytes&) = delete;

    unsigned char* data() { return bytes_.data(); }
    std::size_t size() const { return bytes_.size(); }

private:
    std::vector<unsigned char> bytes_;
};

// Filled in by CryptImportKey before it enters the table and not changed after that, so calls may
// read it without the lock. bits is a multiple of 16.
struct Key {
    HCRYPTPROV provider;
    Pkey pkey;
    ALG_ID algorithm;
    DWORD bits;
    bool has_private;
    bool exportable;
};

// Contexts (with their reference counts) and keys. Handle values come from one counter and are
// never reused, so a stale handle is reported instead of naming a newer object.
struct Tables {
    std::mutex mutex;
    // Starting above zero keeps 0 free as the value that the calls store in the output handle when
    // they fail.
    ULONG_PTR next_handle = 0x1000;
    std::map<HCRYPTPROV, unsigned> providers;
    std::map<HCRYPTKEY, std::shared_ptr<Key>> keys;
};

Tables& GetTables() {
    static Tables* tables = new Tables;  // outlives keys destroyed during exit
    return *tables;
}

BOOL Fail(DWORD code) {
    SetLastError(code);
    return FALSE;
}

// Returns a shared pointer, so a key that another thread destroys in the meantime stays valid
// until the caller is done with it. An unknown handle gives null.
std::shared_ptr<Key> FindKey(HCRYPTKEY handle) {
    Tables& tables = GetTables();
    std::scoped_lock lock(tables.mutex);
    const auto found = tables.keys.find(handle);
    return found == tables.keys.end() ? nullptr : found->second;
}

bool SameText(LPCWSTR a, LPCWSTR b) { return std::wcscmp(a, b) == 0; }

bool IsKnownProvider(LPCWSTR name) {
    // A null name asks for the default provider. The comparison is exact, including upper and
    // lower case.
    return name == nullptr || SameText(name, MS_DEF_PROV_W) || SameText(name, MS_ENHANCED_PROV_W) ||
           SameText(name, MS_STRONG_PROV_W);
}

DWORD ReadDword(const BYTE* bytes) {
    return static_cast<DWORD>(bytes[0]) | static_cast<DWORD>(bytes[1]) << 8 |
           static_cast<DWORD>(bytes[2]) << 16 | static_cast<DWORD>(bytes[3]) << 24;
}

void WriteDword(BYTE* bytes, DWORD value) {
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<BYTE>(value >> (8 * i));
}

// The blob length of a key of this many bits.
DWORD BlobLength(DWORD bits, bool with_private) {
    const DWORD full = bits / 8;
    const DWORD half = bits / 16;
    // After the header come the modulus and, for a private key, five half-length numbers and the
    // private exponent. For 1024 bits a public blob is 20 + 128 = 148 bytes and a private one 20 +
    // 128 + 5 * 64 + 128 = 596.
    return kHeaderSize + full + (with_private ? 5 * half + full : 0);
}

// One little-endian number of the blob, advancing the read position.
Bn TakeNumber(const BYTE*& position, DWORD length) {
    // Does no bounds check; CryptImportKey has compared the data's length with BlobLength before.
    // The position moves on even when the number is null, so the caller must test the result.
    Bn number(BN_lebin2bn(position, static_cast<int>(length), nullptr));
    position += length;
    return number;
}

// The RSA key of a blob whose header has been checked; empty when the numbers do not make a key.
Pkey BuildKey(const BYTE* numbers, DWORD bits, DWORD exponent, bool with_private) {
    const DWORD full = bits / 8;
    const DWORD half = bits / 16;
    const BYTE* position = numbers;
    Bn n = TakeNumber(position, full);
    Bn e(BN_new());
    if (!n || !e || !BN_set_word(e.get(), exponent)) return nullptr;
    // An even modulus is no RSA key (and cannot be used for Montgomery arithmetic).
    if (BN_num_bits(n.get()) != static_cast<int>(bits) || !BN_is_odd(n.get())) return nullptr;

    std::unique_ptr<OSSL_PARAM_BLD, ParamBldFree> builder(OSSL_PARAM_BLD_new());
    if (!builder || !OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_RSA_N, n.get()) ||
        !OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_RSA_E, e.get())) {
        return nullptr;
    }
    // Declared outside the branch because the builder only refers to these numbers until
    // OSSL_PARAM_BLD_to_param copies them; freeing them earlier would leave it with dangling
    // pointers.
    Bn p, q, dp, dq, qinv, d;
    if (with_private) {
        // The order of the numbers is fixed by the blob format and must match WriteBlob.
        p = TakeNumber(position, half);
        q = TakeNumber(position, half);
        dp = TakeNumber(position, half);
        dq = TakeNumber(position, half);
        qinv = TakeNumber(position, half);
        d = TakeNumber(position, full);
        if (!p || !q || !dp || !dq || !qinv || !d || BN_is_zero(d.get())) return nullptr;
        // The primes must give the modulus, or every decryption would come out wrong.
        std::unique_ptr<BN_CTX, BnCtxFree> context(BN_CTX_new());
        Bn product(BN_new());
        if (!context || !product || !BN_mul(product.get(), p.get(), q.get(), context.get()) ||
            BN_cmp(product.get(), n.get()) != 0) {
            return nullptr;
        }
        if (!OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_RSA_D, d.get()) ||
            !OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_RSA_FACTOR1, p.get()) ||
            !OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_RSA_FACTOR2, q.get()) ||
            !OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_RSA_EXPONENT1, dp.get()) ||
            !OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_RSA_EXPONENT2, dq.get()) ||
            !OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_RSA_COEFFICIENT1, qinv.get())) {
            return nullptr;
        }
    }
    std::unique_ptr<OSSL_PARAM, ParamFree> params(OSSL_PARAM_BLD_to_param(builder.get()));
    PkeyCtx context(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
    if (!params || !context || EVP_PKEY_fromdata_init(context.get()) <= 0) return nullptr;
    EVP_PKEY* key = nullptr;
    // The selection must match what was pushed: a public blob gave only the modulus and the
    // exponent.
    const int selection = with_private ? EVP_PKEY_KEYPAIR : EVP_PKEY_PUBLIC_KEY;
    if (EVP_PKEY_fromdata(context.get(), &key, selection, params.get()) <= 0) return nullptr;
    return Pkey(key);
}

// Writes one number of the key little-endian into exactly length bytes.
bool PutNumber(const EVP_PKEY* key, const char* name, BYTE*& position, DWORD length) {
    BIGNUM* raw = nullptr;
    // With raw null, OpenSSL allocates the number and the caller owns it, so it goes into a Bn at
    // once.
    if (EVP_PKEY_get_bn_param(key, name, &raw) <= 0) return false;
    Bn number(raw);
    // Pads with zero bytes at the high end, so a number shorter than its field still fills it, and
    // fails when the number does not fit.
    if (BN_bn2lebinpad(number.get(), position, static_cast<int>(length)) < 0) return false;
    position += length;
    return true;
}

// out must have room for BlobLength bytes. On failure part of the blob may already be written,
// which is why CryptExportKey wipes the buffer.
bool WriteBlob(const Key& key, bool with_private, BYTE* out) {
    out[0] = with_private ? PRIVATEKEYBLOB : PUBLICKEYBLOB;
    out[1] = CUR_BLOB_VERSION;
    out[2] = out[3] = 0;
    WriteDword(out + 4, key.algorithm);
    WriteDword(out + 8, with_private ? RSA2_MAGIC : RSA1_MAGIC);
    WriteDword(out + 12, key.bits);
    BIGNUM* raw = nullptr;
    if (EVP_PKEY_get_bn_param(key.pkey.get(), OSSL_PKEY_PARAM_RSA_E, &raw) <= 0) return false;
    Bn e(raw);
    // The exponent came from a 32-bit field on import, so it fits again here.
    WriteDword(out + 16, static_cast<DWORD>(BN_get_word(e.get())));
    BYTE* position = out + kHeaderSize;
    const DWORD full = key.bits / 8;
    const DWORD half = key.bits / 16;
    const EVP_PKEY* pkey = key.pkey.get();
    if (!PutNumber(pkey, OSSL_PKEY_PARAM_RSA_N, position, full)) return false;
    if (!with_private) return true;
    // && stops at the first failure and also fixes the order in which the numbers are written.
    return PutNumber(pkey, OSSL_PKEY_PARAM_RSA_FACTOR1, position, half) &&
           PutNumber(pkey, OSSL_PKEY_PARAM_RSA_FACTOR2, position, half) &&
           PutNumber(pkey, OSSL_PKEY_PARAM_RSA_EXPONENT1, position, half) &&
           PutNumber(pkey, OSSL_PKEY_PARAM_RSA_EXPONENT2, position, half) &&
           PutNumber(pkey, OSSL_PKEY_PARAM_RSA_COEFFICIENT1, position, half) &&
           PutNumber(pkey, OSSL_PKEY_PARAM_RSA_D, position, full);
}

PkeyCtx RsaContext(const Key& key, bool encrypt) {
    PkeyCtx context(EVP_PKEY_CTX_new_from_pkey(nullptr, key.pkey.get(), nullptr));
    if (!context) return nullptr;
    const int ready =
        encrypt ? EVP_PKEY_encrypt_init(context.get()) : EVP_PKEY_decrypt_init(context.get());
    // The padding must be set after the init call, which fixes the operation it applies to.
    if (ready <= 0 || EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_PKCS1_PADDING) <= 0) {
        return nullptr;
    }
    return context;
}

}  // namespace

BOOL CryptAcquireContextW(HCRYPTPROV* phProv, LPCWSTR szContainer, LPCWSTR szProvider,
                          DWORD dwProvType, DWORD dwFlags) noexcept {
    if (phProv == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    *phProv = 0;
    // The container flags pass here although they cannot be served; they get NTE_BAD_KEYSET below,
    // while an unknown bit gets NTE_BAD_FLAGS.
    if ((dwFlags & ~(CRYPT_VERIFYCONTEXT | CRYPT_SILENT | CRYPT_NEWKEYSET | CRYPT_DELETEKEYSET |
                     CRYPT_MACHINE_KEYSET)) != 0) {
        return Fail(NTE_BAD_FLAGS);
    }
    if (!IsKnownProvider(szProvider)) return Fail(NTE_KEYSET_NOT_DEF);
    if (dwProvType != PROV_RSA_FULL) return Fail(NTE_BAD_PROV_TYPE);
    // No key container is ever kept, so only ephemeral contexts can be opened.
    if ((dwFlags & CRYPT_VERIFYCONTEXT) != CRYPT_VERIFYCONTEXT ||
        (dwFlags & (CRYPT_NEWKEYSET | CRYPT_DELETEKEYSET | CRYPT_MACHINE_KEYSET)) != 0 ||
        (szContainer != nullptr && *szContainer != L'\0')) {
        // CRYPT_VERIFYCONTEXT is made up of several bits, so the test above compares the whole
        // mask instead of looking for a nonzero result.
        return Fail(NTE_BAD_KEYSET);
    }
    try {
        Tables& tables = GetTables();
        std::scoped_lock lock(tables.mutex);
        const HCRYPTPROV handle = tables.next_handle++;
        // The count starts at one, for the reference that the caller now holds.
        tables.providers.emplace(handle, 1u);
        *phProv = handle;
    } catch (const std::bad_alloc&) {
        return Fail(NTE_NO_MEMORY);
    }
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL CryptContextAddRef(HCRYPTPROV hProv, DWORD* pdwReserved, DWORD dwFlags) noexcept {
    if (pdwReserved != nullptr) return Fail(ERROR_INVALID_PARAMETER);
    if (dwFlags != 0) return Fail(NTE_BAD_FLAGS);
    Tables& tables = GetTables();
    std::scoped_lock lock(tables.mutex);
    const auto found = tables.providers.find(hProv);
    if (found == tables.providers.end()) return Fail(NTE_BAD_UID);
    // Each added reference needs its own CryptReleaseContext: after one acquire and one add the
    // count is 2, and the second release frees the context.
    ++found->second;
    return TRUE;
}

BOOL CryptReleaseContext(HCRYPTPROV hProv, DWORD dwFlags) noexcept {
    std::vector<std::shared_ptr<Key>> orphans;  // freed after the lock is dropped
    {
        Tables& tables = GetTables();
        std::scoped_lock lock(tables.mutex);
        const auto found = tables.providers.find(hProv);
        if (found == tables.providers.end()) return Fail(NTE_BAD_UID);
        // A call with bad flags leaves the count as it was.
        if (dwFlags != 0) return Fail(NTE_BAD_FLAGS);
        if (--found->second > 0) return TRUE;
        tables.providers.erase(found);
        // Runs under the same lock as the erase above, so no import can add a key to this context
        // in between.
        for (auto key = tables.keys.begin(); key != tables.keys.end();) {
            if (key->second->provider != hProv) {
                ++key;
                continue;
            }
            // Moving the pointer out keeps the key alive past the lock; if a running call still
            // holds it, it is freed when that call ends.
            orphans.push_back(std::move(key->second));
            key = tables.keys.erase(key);
        }
    }
    return TRUE;
}

BOOL CryptImportKey(HCRYPTPROV hProv, const BYTE* pbData, DWORD dwDataLen, HCRYPTKEY hPubKey,
                    DWORD dwFlags, HCRYPTKEY* phKey) noexcept {
    if (phKey == nullptr || pbData == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    *phKey = 0;
    {
        Tables& tables = GetTables();
        std::scoped_lock lock(tables.mutex);
        // A first check, so that a bad handle is reported before the other errors. The lock is
        // then dropped while the key is built.
        if (tables.providers.count(hProv) == 0) return Fail(NTE_BAD_UID);
    }
    if ((dwFlags & ~CRYPT_EXPORTABLE) != 0) return Fail(NTE_BAD_FLAGS);
    if (hPubKey != 0) return Fail(NTE_BAD_KEY);  // encrypted private blobs are not supported
    if (dwDataLen < kHeaderSize) return Fail(NTE_BAD_DATA);

    const BYTE type = pbData[0];
    if (type != PUBLICKEYBLOB && type != PRIVATEKEYBLOB) return Fail(NTE_BAD_TYPE);
    if (pbData[1] != CUR_BLOB_VERSION) return Fail(NTE_BAD_VER);
    // The header fields are read byte by byte, so pbData needs no alignment.
    const ALG_ID algorithm = ReadDword(pbData + 4);
    if (algorithm != CALG_RSA_KEYX && algorithm != CALG_RSA_SIGN) return Fail(NTE_BAD_ALGID);
    const bool with_private = type == PRIVATEKEYBLOB;
    const DWORD magic = ReadDword(pbData + 8);
    const DWORD bits = ReadDword(pbData + 12);
    const DWORD exponent = ReadDword(pbData + 16);
    if (magic != (with_private ? RSA2_MAGIC : RSA1_MAGIC)) return Fail(NTE_BAD_DATA);
    // A multiple of 16 makes bits / 16 a whole number of bytes for the half-length fields. The
    // range is checked before BlobLength uses the value.
    if (bits < kMinKeyBits || bits > kMaxKeyBits || bits % 16 != 0) return Fail(NTE_BAD_DATA);
    if (exponent < 3 || exponent % 2 == 0) return Fail(NTE_BAD_DATA);
    // A longer buffer is accepted, and the bytes past the key are ignored.
    if (dwDataLen < BlobLength(bits, with_private)) return Fail(NTE_BAD_DATA);

    try {
        auto key = std::make_shared<Key>();
        key->provider = hProv;
        key->pkey = BuildKey(pbData + kHeaderSize, bits, exponent, with_private);
        if (!key->pkey) return Fail(NTE_BAD_DATA);
        key->algorithm = algorithm;
        key->bits = bits;
        key->has_private = with_private;
        key->exportable = (dwFlags & CRYPT_EXPORTABLE) != 0;

        Tables& tables = GetTables();
        std::scoped_lock lock(tables.mutex);
        // The context may have been released meanwhile; a key must not outlive it.
        if (tables.providers.count(hProv) == 0) return Fail(NTE_BAD_UID);
        const HCRYPTKEY handle = tables.next_handle++;
        // The key becomes visible to other calls only here, with its fields filled in.
        tables.keys.emplace(handle, std::move(key));
        *phKey = handle;
    } catch (const std::bad_alloc&) {
        return Fail(NTE_NO_MEMORY);
    }
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL CryptEncrypt(HCRYPTKEY hKey, HCRYPTHASH hHash, BOOL Final, DWORD dwFlags, BYTE* pbData,
                  DWORD* pdwDataLen, DWORD dwBufLen) noexcept {
    const std::shared_ptr<Key> key = FindKey(hKey);
    if (!key) return Fail(NTE_BAD_KEY);
    if (pdwDataLen == nullptr || hHash != 0) return Fail(ERROR_INVALID_PARAMETER);
    if (dwFlags != 0) return Fail(NTE_BAD_FLAGS);
    if (!Final) return Fail(NTE_BAD_DATA);
    const DWORD cipher_length = key->bits / 8;
    // A size query: it answers with the cipher text's length and does not look at the clear text's
    // length or the fail hook.
    if (pbData == nullptr) {
        *pdwDataLen = cipher_length;
        return TRUE;
    }
    if (platform::detail::CryptEncryptFault().ShouldFail()) return Fail(NTE_FAIL);
    // On entry *pdwDataLen is the length of the clear text, while dwBufLen is the room in pbData,
    // which also takes the result.
    const DWORD clear_length = *pdwDataLen;
    // A 1024-bit key takes at most 128 - 11 = 117 bytes in one call.
    if (clear_length > cipher_length - kPkcs1Overhead) return Fail(NTE_BAD_LEN);
    if (dwBufLen < cipher_length) {
        *pdwDataLen = cipher_length;
        return Fail(ERROR_MORE_DATA);
    }
    try {
        PkeyCtx context = RsaContext(*key, true);
        // The result goes to a separate buffer first, so pbData still holds the clear text if
        // encryption fails.
        WipedBytes cipher(cipher_length);
        std::size_t written = cipher.size();
        if (!context ||
            EVP_PKEY_encrypt(context.get(), cipher.data(), &written, pbData, clear_length) <= 0 ||
            written != cipher_length) {
            return Fail(NTE_BAD_DATA);
        }
        // Only the cipher text is reversed; the clear text goes in with its bytes in the caller's
        // order.
        std::reverse_copy(cipher.data(), cipher.data() + written, pbData);
        *pdwDataLen = cipher_length;
    } catch (const std::bad_alloc&) {
        return Fail(NTE_NO_MEMORY);
    }
    return TRUE;
}

BOOL CryptDecrypt(HCRYPTKEY hKey, HCRYPTHASH hHash, BOOL Final, DWORD dwFlags, BYTE* pbData,
                  DWORD* pdwDataLen) noexcept {
    const std::shared_ptr<Key> key = FindKey(hKey);
    if (!key) return Fail(NTE_BAD_KEY);
    if (pdwDataLen == nullptr || pbData == nullptr || hHash != 0) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    if (dwFlags != 0) return Fail(NTE_BAD_FLAGS);
    if (!Final) return Fail(NTE_BAD_DATA);
    // A key from a public blob can encrypt but not decrypt.
    if (!key->has_private) return Fail(NTE_NO_KEY);
    const DWORD cipher_length = key->bits / 8;
    // Exactly one RSA block is taken, 128 bytes for a 1024-bit key.
    if (*pdwDataLen != cipher_length) return Fail(NTE_BAD_LEN);
    try {
        PkeyCtx context = RsaContext(*key, false);
        WipedBytes cipher(cipher_length);
        WipedBytes clear(cipher_length);
        // Undoes the reversal that CryptEncrypt makes, since OpenSSL wants the most significant
        // byte first.
        std::reverse_copy(pbData, pbData + cipher_length, cipher.data());
        std::size_t written = clear.size();
        if (!context || EVP_PKEY_decrypt(context.get(), clear.data(), &written, cipher.data(),
                                         cipher.size()) <= 0) {
            return Fail(NTE_BAD_DATA);
        }
        // Without its padding the clear text is shorter than the block, so it fits in pbData; the
        // bytes behind it keep their old content.
        std::memcpy(pbData, clear.data(), written);
        *pdwDataLen = static_cast<DWORD>(written);
    } catch (const std::bad_alloc&) {
        return Fail(NTE_NO_MEMORY);
    }
    return TRUE;
}

BOOL CryptExportKey(HCRYPTKEY hKey, HCRYPTKEY hExpKey, DWORD dwBlobType, DWORD dwFlags,
                    BYTE* pbData, DWORD* pdwDataLen) noexcept {
    const std::shared_ptr<Key> key = FindKey(hKey);
    if (!key) return Fail(NTE_BAD_KEY);
    if (pdwDataLen == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    if (hExpKey != 0) return Fail(NTE_BAD_KEY);
    if (dwFlags != 0) return Fail(NTE_BAD_FLAGS);
    if (dwBlobType != PUBLICKEYBLOB && dwBlobType != PRIVATEKEYBLOB) return Fail(NTE_BAD_TYPE);
    const bool with_private = dwBlobType == PRIVATEKEYBLOB;
    // The private part leaves only if the key was imported with CRYPT_EXPORTABLE; the public part
    // can be exported from a private key too.
    if (with_private && !(key->has_private && key->exportable)) return Fail(NTE_BAD_KEY_STATE);
    const DWORD length = BlobLength(key->bits, with_private);
    if (pbData == nullptr) {
        *pdwDataLen = length;
        return TRUE;
    }
    // On input *pdwDataLen is the room in pbData; when that is too small the needed length comes
    // back and nothing is written.
    if (*pdwDataLen < length) {
        *pdwDataLen = length;
        return Fail(ERROR_MORE_DATA);
    }
    if (!WriteBlob(*key, with_private, pbData)) {
        // A failure part way could leave primes in the caller's buffer, so the whole blob area is
        // wiped.
        OPENSSL_cleanse(pbData, length);
        return Fail(NTE_BAD_KEY);
    }
    *pdwDataLen = length;
    return TRUE;
}

BOOL CryptDestroyKey(HCRYPTKEY hKey) noexcept {
    // It has to stand before the lock, because locals are destroyed in reverse order.
    std::shared_ptr<Key> key;  // freed after the lock is dropped
    Tables& tables = GetTables();
    std::scoped_lock lock(tables.mutex);
    const auto found = tables.keys.find(hKey);
    if (found == tables.keys.end()) return Fail(NTE_BAD_KEY);
    // The context's reference count is not touched; it stays open until it is released.
    key = std::move(found->second);
    tables.keys.erase(found);
    return TRUE;
}
