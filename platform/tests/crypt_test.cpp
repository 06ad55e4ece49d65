// The CryptoAPI subset: contexts and their references, RSA key blobs in and out, PKCS #1 v1.5
// with the least significant byte first.
#include "crypt/wincrypt.h"
#include "kernel/last_error.h"
#include "kernel/winerror.h"
#include "testing/rsa_key_blobs.h"

#include <gtest/gtest.h>
#include <openssl/bn.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<BYTE>;
// Both flags together are 0xF0000040, the number that the "strong provider" case of the context
// test spells out.
constexpr DWORD kVerify = CRYPT_VERIFYCONTEXT | CRYPT_SILENT;

// A fixed 512-bit key: modulus and private exponent, most significant digit first.
constexpr const char* kKnownModulus =
    "e7a6e457f2fc01c97324e11aba613cfff92794a74f692fff5c50a6962e782f68"
    "9267067fb67855a047dc8562c4309a9b1702982585f2ac3ceb35772a1617538b";
// Used only by the test's own BN_mod_exp; the provider is never given it. It has 128 hex digits,
// 64 bytes, like the modulus.
constexpr const char* kKnownPrivateExponent =
    "92b22f5c3ab5b7f3f884dc406ed2f12c307e0e373da4a10e974943954b6c34a8"
    "51b44ed818b57c8848ae76f1a998d673e8f12e7683fb3ea1e81e98db040c4271";

// Takes two digits per byte and keeps their order, so "e7a6" gives E7 A6. Writing the bound as i +
// 1 < size leaves out a lone last digit and copes with an empty string, where size - 1 would wrap
// round.
Bytes FromHex(const std::string& hex) {
    Bytes bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes.push_back(static_cast<BYTE>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

// The public blob of the fixed key, written out byte by byte.
Bytes KnownPublicBlob() {
    // The numbers are little-endian: 00 02 00 00 is 0x0200, 512 bits. RejectsMalformedBlobs
    // patches this layout by offset: type at 0, version at 1, algorithm at 4, magic at 8, bit
    // length at 12, exponent at 16, modulus from 20. Moving a field here means changing those
    // offsets too.
    Bytes blob = {0x06, 0x02, 0x00, 0x00, 0x00, 0xA4, 0x00, 0x00,  // PUBLICKEYBLOB, KEYX
                  0x52, 0x53, 0x41, 0x31, 0x00, 0x02, 0x00, 0x00,  // "RSA1", 512 bits
                  0x01, 0x00, 0x01, 0x00};                         // 65537
    const Bytes modulus = FromHex(kKnownModulus);
    // The constant starts with its most significant byte and the blob with its least, hence the
    // reverse iterators. The modulus byte at offset 20 is therefore 0x8B and the last one 0xE7, 84
    // bytes in all.
    blob.insert(blob.end(), modulus.rbegin(), modulus.rend());
    return blob;
}

// Holds one context reference for the length of a test. Keys are destroyed in the test body,
// before this destructor runs, because a key handle is refused once the last reference to its
// context has gone.
struct Provider {
    Provider() {
        EXPECT_TRUE(
            CryptAcquireContextW(&handle, nullptr, MS_STRONG_PROV_W, PROV_RSA_FULL, kVerify));
    }
    ~Provider() {
        if (handle) CryptReleaseContext(handle, 0);
    }
    HCRYPTPROV handle = 0;
};

// Uses EXPECT because gtest's ASSERT macros cannot be used in a function that returns a value.
// After a refused import the caller goes on with a key of 0. The error is printed in hex, the
// usual way to write NTE codes.
HCRYPTKEY Import(HCRYPTPROV provider, const Bytes& blob, DWORD flags = 0) {
    HCRYPTKEY key = 0;
    EXPECT_TRUE(
        CryptImportKey(provider, blob.data(), static_cast<DWORD>(blob.size()), 0, flags, &key))
        << std::hex << GetLastError();
    return key;
}

// Encrypts clear bytes the way callers do: size query, then the call on a buffer of that size.
Bytes Encrypt(HCRYPTKEY key, const Bytes& clear) {
    // The length goes both ways: in as the count of clear bytes, out as the size of the cipher
    // text. An empty result tells the caller that one of the two calls failed.
    DWORD length = static_cast<DWORD>(clear.size());
    if (!CryptEncrypt(key, 0, TRUE, 0, nullptr, &length, 0)) return {};
    // The buffer must hold the clear text on the way in and the whole block on the way out, so the
    // larger size counts: 6 bytes under a 512-bit key need 64.
    Bytes buffer(std::max<std::size_t>(length, clear.size()));
    std::copy(clear.begin(), clear.end(), buffer.begin());
    // The size query has overwritten the count. Without this reset the call would be asked to
    // encrypt 64 bytes instead of 6, more than the 53 that a 512-bit block can carry.
    length = static_cast<DWORD>(clear.size());
    if (!CryptEncrypt(key, 0, TRUE, 0, buffer.data(), &length, static_cast<DWORD>(buffer.size()))) {
        return {};
    }
    buffer.resize(length);
    return buffer;
}

// The pair is generated on first use and then shared, as making an RSA key is slow. At 1024 bits a
// block is 128 bytes and carries at most 117 bytes of text. Tests that need a damaged blob change
// a copy.
const platform::testing::RsaKeyPair& SharedPair() {
    static const platform::testing::RsaKeyPair pair = platform::testing::GenerateRsaKeyPair(1024);
    return pair;
}

}  // namespace

// Wrong byte order or padding makes every password unreadable to the service: the cipher of the
// fixed key, raised to its private exponent, must show 00 02, nonzero padding, 00, the text.
TEST(CryptEncrypt, KnownPublicBlobGivesLittleEndianPkcs1Block) {
    Provider provider;
    const HCRYPTKEY key = Import(provider.handle, KnownPublicBlob());
    // UTF-16LE text, so the clear bytes contain zeros themselves; only the first zero after the
    // padding is the separator.
    const Bytes clear = {'a', 0, 'b', 0, 'c', 0};
    const Bytes cipher = Encrypt(key, clear);
    ASSERT_EQ(cipher.size(), 64u);

    std::unique_ptr<BN_CTX, decltype(&BN_CTX_free)> context(BN_CTX_new(), BN_CTX_free);
    BIGNUM* n = nullptr;
    BIGNUM* d = nullptr;
    ASSERT_GT(BN_hex2bn(&n, kKnownModulus), 0);
    ASSERT_GT(BN_hex2bn(&d, kKnownPrivateExponent), 0);
    // The byte order is tested here: the cipher is read with its least significant byte first.
    // Were it written the other way round, this would be a different number and the block below
    // would not begin with 00 02.
    BIGNUM* c = BN_lebin2bn(cipher.data(), static_cast<int>(cipher.size()), nullptr);
    BIGNUM* m = BN_new();
    // Plain modular exponentiation, m = c^d mod n, leaves the padding in place so that it can be
    // looked at. A normal decrypt call would strip it.
    ASSERT_EQ(BN_mod_exp(m, c, d, n, context.get()), 1);
    Bytes block(64);
    // Padding to 64 bytes keeps the leading 00. BN_bn2bin would drop it and shift each offset
    // checked below by one.
    ASSERT_EQ(BN_bn2binpad(m, block.data(), 64), 64);
    BN_free(n);
    BN_free(d);
    BN_free(c);
    BN_free(m);

    EXPECT_EQ(block[0], 0x00);
    EXPECT_EQ(block[1], 0x02);
    // For 6 clear bytes this is 64 - 6 - 1 = 57, so the padding fills offsets 2 to 56, 55 bytes,
    // and the text starts at 58.
    const std::size_t separator = 64 - clear.size() - 1;
    // A zero inside the padding would be taken for the separator, and the reader would get padding
    // bytes in front of the text.
    EXPECT_TRUE(
        std::all_of(block.begin() + 2, block.begin() + separator, [](BYTE b) { return b != 0; }));
    EXPECT_EQ(block[separator], 0x00);
    EXPECT_EQ(Bytes(block.begin() + separator + 1, block.end()), clear);
    EXPECT_TRUE(CryptDestroyKey(key));
}

// The service's private key must read what the console encrypted, and the provider must read
// back its own cipher text through an imported private blob.
TEST(CryptEncrypt, RoundTripsWithGeneratedKeyPair) {
    const auto& pair = SharedPair();
    Provider provider;
    const HCRYPTKEY public_key = Import(provider.handle, pair.public_blob);
    const HCRYPTKEY private_key = Import(provider.handle, pair.private_blob);
    // UTF-16LE again, with U+0416 in the middle so that both bytes of one character are nonzero.
    const Bytes clear = {'p', 0, 0x16, 0x04, 's', 0};

    const Bytes cipher = Encrypt(public_key, clear);
    ASSERT_EQ(cipher.size(), 128u);
    EXPECT_EQ(platform::testing::OpenSslDecrypt(pair, cipher), clear);

    Bytes buffer = cipher;
    // Decryption works in place: the length goes in as the 128 cipher bytes and comes back as the
    // 6 clear ones, and the buffer is cut to that.
    DWORD length = static_cast<DWORD>(buffer.size());
    ASSERT_TRUE(CryptDecrypt(private_key, 0, TRUE, 0, buffer.data(), &length));
    buffer.resize(length);
    EXPECT_EQ(buffer, clear);
    EXPECT_NE(Encrypt(public_key, clear), cipher) << "PKCS #1 v1.5 padding is random";
    CryptDestroyKey(public_key);
    CryptDestroyKey(private_key);
}

// One byte past what a block carries must fail, not be cut or spill into a second block.
TEST(CryptEncrypt, LengthLimitsAndSizeQuery) {
    Provider provider;
    const HCRYPTKEY key = Import(provider.handle, SharedPair().public_blob);
    DWORD length = 5;
    // With no buffer the call only reports the size, which is the full block of 128 and not the 5
    // bytes asked about.
    ASSERT_TRUE(CryptEncrypt(key, 0, TRUE, 0, nullptr, &length, 0));
    EXPECT_EQ(length, 128u);

    // PKCS #1 v1.5 takes at least 11 bytes of a block: 00 02, eight padding bytes and the
    // separator. So 128 - 11 = 117 bytes is the longest text that fits, and 118 below is the first
    // that does not.
    EXPECT_EQ(Encrypt(key, Bytes(117, 0x41)).size(), 128u);
    Bytes buffer(128, 0x41);
    length = 118;
    EXPECT_FALSE(CryptEncrypt(key, 0, TRUE, 0, buffer.data(), &length, 128));
    EXPECT_EQ(GetLastError(), NTE_BAD_LEN);

    length = 4;
    // The buffer really has 128 bytes; only the stated capacity of 64 is too small. The needed
    // size comes back in length, as it does from a size query.
    EXPECT_FALSE(CryptEncrypt(key, 0, TRUE, 0, buffer.data(), &length, 64));
    EXPECT_EQ(GetLastError(), ERROR_MORE_DATA);
    EXPECT_EQ(length, 128u);
    EXPECT_EQ(buffer, Bytes(128, 0x41)) << "a failed call leaves the buffer alone";

    // The failed call left 128 in length, which is itself too long a text. It is set back so that
    // the refusal comes from the FALSE for the final block and not from the length.
    length = 4;
    EXPECT_FALSE(CryptEncrypt(key, 0, FALSE, 0, buffer.data(), &length, 128));
    EXPECT_EQ(GetLastError(), NTE_BAD_DATA);
    EXPECT_FALSE(CryptEncrypt(key, 0, TRUE, 0x40, buffer.data(), &length, 128));
    EXPECT_EQ(GetLastError(), NTE_BAD_FLAGS);
    CryptDestroyKey(key);
}

// Decryption must refuse what it cannot do instead of returning garbage.
TEST(CryptDecrypt, RefusesPublicKeysWrongLengthsAndBadPadding) {
    const auto& pair = SharedPair();
    Provider provider;
    const HCRYPTKEY public_key = Import(provider.handle, pair.public_blob);
    const HCRYPTKEY private_key = Import(provider.handle, pair.private_blob);
    const Bytes cipher = Encrypt(public_key, {1, 2, 3});

    Bytes buffer = cipher;
    DWORD length = 128;
    // A public blob brings no private exponent, so the refusal is about the key, although the
    // cipher text and its length are right.
    EXPECT_FALSE(CryptDecrypt(public_key, 0, TRUE, 0, buffer.data(), &length));
    EXPECT_EQ(GetLastError(), NTE_NO_KEY);
    length = 127;
    EXPECT_FALSE(CryptDecrypt(private_key, 0, TRUE, 0, buffer.data(), &length));
    EXPECT_EQ(GetLastError(), NTE_BAD_LEN);
    std::reverse(buffer.begin(), buffer.end());  // big-endian cipher text is not what was sent
    length = 128;
    EXPECT_FALSE(CryptDecrypt(private_key, 0, TRUE, 0, buffer.data(), &length));
    EXPECT_EQ(GetLastError(), NTE_BAD_DATA);
    CryptDestroyKey(public_key);
    CryptDestroyKey(private_key);
}

// A blob the provider accepts must come back out unchanged; private keys only when exportable.
TEST(CryptExportKey, GivesImportedBlobsBackWithMoreDataRetry) {
    const auto& pair = SharedPair();
    Provider provider;
    const HCRYPTKEY known = Import(provider.handle, KnownPublicBlob());
    DWORD length = 0;
    ASSERT_TRUE(CryptExportKey(known, 0, PUBLICKEYBLOB, 0, nullptr, &length));
    ASSERT_EQ(length, KnownPublicBlob().size());
    // One byte short, 83 for a blob of 84, to reach the edge of the size check. The call must put
    // the full size back into length, which the retry below uses for its buffer.
    Bytes out(length - 1, 0xEE);
    length = static_cast<DWORD>(out.size());
    EXPECT_FALSE(CryptExportKey(known, 0, PUBLICKEYBLOB, 0, out.data(), &length));
    EXPECT_EQ(GetLastError(), ERROR_MORE_DATA);
    EXPECT_EQ(length, KnownPublicBlob().size());
    out.assign(length, 0);
    ASSERT_TRUE(CryptExportKey(known, 0, PUBLICKEYBLOB, 0, out.data(), &length));
    EXPECT_EQ(out, KnownPublicBlob());

    // Imported without CRYPT_EXPORTABLE: the private half stays locked in, while the public half
    // can still be exported.
    const HCRYPTKEY locked = Import(provider.handle, pair.private_blob);
    length = 2048;
    out.assign(length, 0);
    EXPECT_FALSE(CryptExportKey(locked, 0, PRIVATEKEYBLOB, 0, out.data(), &length));
    EXPECT_EQ(GetLastError(), NTE_BAD_KEY_STATE);
    ASSERT_TRUE(CryptExportKey(locked, 0, PUBLICKEYBLOB, 0, out.data(), &length));
    out.resize(length);
    EXPECT_EQ(out, pair.public_blob);

    const HCRYPTKEY exportable = Import(provider.handle, pair.private_blob, CRYPT_EXPORTABLE);
    length = 2048;
    out.assign(length, 0);
    ASSERT_TRUE(CryptExportKey(exportable, 0, PRIVATEKEYBLOB, 0, out.data(), &length));
    out.resize(length);
    EXPECT_EQ(out, pair.private_blob);
    EXPECT_FALSE(CryptExportKey(exportable, 0, 0x01 /* SIMPLEBLOB */, 0, out.data(), &length));
    EXPECT_EQ(GetLastError(), NTE_BAD_TYPE);
    for (HCRYPTKEY key : {known, locked, exportable}) CryptDestroyKey(key);
}

// A malformed blob from the service must be refused with its code and no key handed out.
TEST(CryptImportKey, RejectsMalformedBlobs) {
    const Bytes good = KnownPublicBlob();
    Bytes wrong_primes = SharedPair().private_blob;
    // The prime follows the 20 header bytes and the 128 bytes of modulus. Flipping bit 1 and not
    // bit 0 keeps it odd, so what is wrong is that the product no longer matches the modulus.
    wrong_primes[20 + 128] ^= 0x02;  // lowest byte of prime1
    Bytes zero_top = good;
    zero_top.back() = 0;  // the modulus is shorter than the bit length says
    struct Case {
        const char* label;
        Bytes blob;
        DWORD code;
    };
    // Each case changes one byte of a good blob, so a refusal can only come from that field. A
    // value of 0x08 at offset 12 makes the bit length 0x0208 = 520, which needs 65 modulus bytes
    // where 64 are there; 0x00 at offset 16 makes the exponent 65536.
    auto with = [&](std::size_t offset, BYTE value) {
        Bytes blob = good;
        blob[offset] = value;
        return blob;
    };
    const Case cases[] = {
        {"empty", {}, NTE_BAD_DATA},
        {"header only", Bytes(good.begin(), good.begin() + 20), NTE_BAD_DATA},
        {"modulus cut short", Bytes(good.begin(), good.end() - 1), NTE_BAD_DATA},
        {"simple blob type", with(0, 0x01), NTE_BAD_TYPE},
        {"version 3", with(1, 0x03), NTE_BAD_VER},
        {"RC4 algorithm", with(5, 0x68), NTE_BAD_ALGID},
        {"private magic in public blob", with(11, 0x32), NTE_BAD_DATA},
        {"bit length 520", with(12, 0x08), NTE_BAD_DATA},
        {"even exponent", with(16, 0x00), NTE_BAD_DATA},
        {"modulus top byte zero", zero_top, NTE_BAD_DATA},
        {"even modulus", with(20, static_cast<BYTE>(good[20] ^ 1)), NTE_BAD_DATA},
        {"primes do not give the modulus", wrong_primes, NTE_BAD_DATA},
    };
    Provider provider;
    for (const Case& c : cases) {
        // A nonzero start value shows that a failed import clears the handle and does not merely
        // leave it alone.
        HCRYPTKEY key = 0x55;
        // An empty vector may give a null data pointer. This byte keeps the pointer valid, so the
        // "empty" case tests the length of 0 alone.
        const BYTE dummy = 0;
        EXPECT_FALSE(CryptImportKey(provider.handle, c.blob.empty() ? &dummy : c.blob.data(),
                                    static_cast<DWORD>(c.blob.size()), 0, 0, &key))
            << c.label;
        EXPECT_EQ(GetLastError(), c.code) << c.label;
        EXPECT_EQ(key, 0u) << c.label;
    }
    Bytes longer = good;
    longer.push_back(0);
    HCRYPTKEY key = Import(provider.handle, longer);
    EXPECT_NE(key, 0u) << "trailing bytes are ignored";
    CryptDestroyKey(key);
}

// Only ephemeral RSA contexts exist; anything else must fail with the code Windows gives.
TEST(CryptAcquireContext, TakesOnlyEphemeralRsaContexts) {
    struct Case {
        const char* label;
        LPCWSTR container;
        LPCWSTR provider;
        DWORD type;
        DWORD flags;
        DWORD code;  // 0: succeeds
    };
    // The two NTE_BAD_KEYSET cases lack CRYPT_VERIFYCONTEXT and so ask for stored keys. The other
    // refusals keep it and differ from a good call in one argument.
    const Case cases[] = {
        {"strong provider", nullptr, MS_STRONG_PROV_W, PROV_RSA_FULL, 0xF0000040, 0},
        {"default provider", nullptr, nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT, 0},
        {"enhanced provider", nullptr, MS_ENHANCED_PROV_W, PROV_RSA_FULL, kVerify, 0},
        {"unknown provider", nullptr, L"Other Provider", PROV_RSA_FULL, kVerify,
         NTE_KEYSET_NOT_DEF},
        {"AES provider type", nullptr, nullptr, 24, kVerify, NTE_BAD_PROV_TYPE},
        {"key container", L"keys", nullptr, PROV_RSA_FULL, 0, NTE_BAD_KEYSET},
        {"new key set", nullptr, nullptr, PROV_RSA_FULL, CRYPT_NEWKEYSET, NTE_BAD_KEYSET},
        {"unknown flag", nullptr, nullptr, PROV_RSA_FULL, kVerify | 0x2, NTE_BAD_FLAGS},
    };
    for (const Case& c : cases) {
        HCRYPTPROV handle = 0x55;
        const BOOL ok = CryptAcquireContextW(&handle, c.container, c.provider, c.type, c.flags);
        if (c.code == 0) {
            EXPECT_TRUE(ok) << c.label;
            EXPECT_NE(handle, 0u) << c.label;
            EXPECT_TRUE(CryptReleaseContext(handle, 0)) << c.label;
            continue;
        }
        EXPECT_FALSE(ok) << c.label;
        EXPECT_EQ(GetLastError(), c.code) << c.label;
        EXPECT_EQ(handle, 0u) << c.label;
    }
}

// A key must stay usable while a reference to its context remains, and die with the last one.
TEST(CryptReleaseContext, LastReferenceClosesContextAndItsKeys) {
    // A bare handle and not Provider, because the test itself makes the releases and counts them:
    // one reference from acquiring, two after CryptContextAddRef, then one, then none.
    HCRYPTPROV provider = 0;
    ASSERT_TRUE(CryptAcquireContextW(&provider, nullptr, nullptr, PROV_RSA_FULL, kVerify));
    const HCRYPTKEY key = Import(provider, KnownPublicBlob());
    ASSERT_TRUE(CryptContextAddRef(provider, nullptr, 0));
    ASSERT_TRUE(CryptReleaseContext(provider, 0));
    EXPECT_EQ(Encrypt(key, {1}).size(), 64u) << "one reference still holds the context";

    ASSERT_TRUE(CryptReleaseContext(provider, 0));
    DWORD length = 1;
    // Even a size query, which encrypts nothing, must notice that the key went with its context.
    // Key handles then fail with NTE_BAD_KEY and the context handle with NTE_BAD_UID.
    EXPECT_FALSE(CryptEncrypt(key, 0, TRUE, 0, nullptr, &length, 0));
    EXPECT_EQ(GetLastError(), NTE_BAD_KEY);
    EXPECT_FALSE(CryptDestroyKey(key));
    EXPECT_EQ(GetLastError(), NTE_BAD_KEY);
    EXPECT_FALSE(CryptReleaseContext(provider, 0));
    EXPECT_EQ(GetLastError(), NTE_BAD_UID);
    EXPECT_FALSE(CryptContextAddRef(provider, nullptr, 0));
    EXPECT_EQ(GetLastError(), NTE_BAD_UID);
    HCRYPTKEY stale = 0;
    const Bytes blob = KnownPublicBlob();
    EXPECT_FALSE(
        CryptImportKey(provider, blob.data(), static_cast<DWORD>(blob.size()), 0, 0, &stale));
    EXPECT_EQ(GetLastError(), NTE_BAD_UID);
}
