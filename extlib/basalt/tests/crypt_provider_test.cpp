// Provider and key owners over the CryptoAPI layer, and passwords encrypted for the service.
#include "basalt/crypt/crypt_provider.h"

#include "basalt/crypt/secure_buffer.h"
#include "basalt/crypt/service_password.h"

#include "crypt/wincrypt.h"
#include "kernel/last_error.h"
#include "kernel/winerror.h"
#include "testing/rsa_key_blobs.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<BYTE>;
// A verify context uses no stored key container, and the silent flag forbids any prompt, so the
// tests can run unattended.
constexpr DWORD kVerify = CRYPT_VERIFYCONTEXT | CRYPT_SILENT;

// Generated on the first call and then shared by the tests. Returning the same pair each time
// matters, because a field encrypted with the public blob from one call is decrypted with the pair
// from another.
const platform::testing::RsaKeyPair& Pair1024() {
    static const auto pair = platform::testing::GenerateRsaKeyPair(1024);
    return pair;
}

const platform::testing::RsaKeyPair& Pair2048() {
    static const auto pair = platform::testing::GenerateRsaKeyPair(2048);
    return pair;
}

bool AcquireStrong(basalt::CryptProvider& provider) {
    return provider.Acquire(nullptr, MS_STRONG_PROV_W, PROV_RSA_FULL, kVerify);
}

// The checks here are EXPECT rather than ASSERT because ASSERT can only be used in functions
// returning void. After a failed import the caller therefore still gets a key object, one that
// holds no key.
basalt::CryptKey ImportedKey(const Bytes& blob, DWORD flags = 0) {
    basalt::CryptProvider provider;
    EXPECT_TRUE(AcquireStrong(provider));
    basalt::CryptKey key;
    EXPECT_TRUE(provider.ImportKey(key, blob.data(), blob.size(), flags));
    return key;  // outlives its provider object
}

Bytes Utf16(const std::wstring& text) {
    basalt::SecureBuffer bytes;
    EXPECT_TRUE(basalt::CopyUtf16Bytes(text, bytes));
    return Bytes(bytes.Data(), bytes.Data() + bytes.Size());
}

// Returning a fixed text when nothing is thrown makes a missing exception fail the caller's
// comparison with a readable message. Only runtime_error is caught, so an exception of another
// type escapes and fails the test.
template <class Call>
std::string ErrorText(Call call) {
    try {
        call();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "no exception";
}

}  // namespace

// The service must read the password with its private key, whatever the key's size.
TEST(EncryptServicePassword, DecryptsWithTheServicePrivateKey) {
    for (const auto* pair : {&Pair1024(), &Pair2048()}) {
        // Two Cyrillic letters and one character beyond 16 bits show that the text travels as
        // UTF-16. The last one becomes a surrogate pair, which gives 9 units, or 18 bytes.
        const std::wstring password = L"Pa\u0441\u0441w\U0001F511rd";
        Bytes field = {1, 2, 3};
        ASSERT_TRUE(basalt::EncryptServicePassword(password, pair->public_blob, field));
        // A public key blob is an 8-byte header, a 12-byte RSA header and the modulus, so 148 - 20
        // = 128 bytes for 1024 bits and 276 - 20 = 256 for 2048. The three bytes already in the
        // field must be replaced, not kept in front.
        EXPECT_EQ(field.size(), pair->public_blob.size() - 20) << "one block, key length";
        EXPECT_EQ(platform::testing::OpenSslDecrypt(*pair, field), Utf16(password));
    }
}

// A password one block cannot carry, or a key the service never sent, must leave the stored
// field as it was instead of storing clear or partial bytes.
TEST(EncryptServicePassword, FailureLeavesFieldUnchanged) {
    const Bytes previous = {9, 9, 9};
    struct Case {
        const char* label;
        std::wstring password;
        Bytes blob;
        bool ok;
    };
    // PKCS #1 padding takes at least 11 bytes of the 128-byte block and leaves 117. So 58
    // characters (116 bytes) fit and 59 (118 bytes) do not. Encrypting a terminating zero as well
    // would push the first case to 118 bytes and fail it.
    const Case cases[] = {
        {"58 characters fit a 1024-bit block", std::wstring(58, L'x'), Pair1024().public_blob,
         true},
        {"59 characters do not", std::wstring(59, L'x'), Pair1024().public_blob, false},
        {"no key read from the service", L"pw", {}, false},
        {"cut key blob", L"pw",
         Bytes(Pair1024().public_blob.begin(), Pair1024().public_blob.end() - 1), false},
    };
    for (const Case& c : cases) {
        Bytes field = previous;
        EXPECT_EQ(basalt::EncryptServicePassword(c.password, c.blob, field), c.ok) << c.label;
        if (c.ok) {
            EXPECT_EQ(platform::testing::OpenSslDecrypt(Pair1024(), field), Utf16(c.password));
        } else {
            EXPECT_EQ(field, previous) << c.label;
        }
    }
}

// A second Acquire must release the first context, or contexts leak per password typed.
TEST(CryptProvider, AcquireTwiceKeepsOnlySecond) {
    basalt::CryptProvider provider;
    ASSERT_TRUE(AcquireStrong(provider));
    // The raw handle is copied without taking a reference, so it can be probed after its owner has
    // let it go.
    const HCRYPTPROV first = provider.Get();
    ASSERT_TRUE(AcquireStrong(provider));
    EXPECT_NE(provider.Get(), first);
    // Adding a reference works only on a live context, so its failure shows that the second
    // Acquire released the first one.
    EXPECT_FALSE(CryptContextAddRef(first, nullptr, 0));
    EXPECT_EQ(GetLastError(), NTE_BAD_UID);

    const HCRYPTPROV second = provider.Get();
    EXPECT_FALSE(provider.Acquire(nullptr, L"No Such Provider", PROV_RSA_FULL, kVerify));
    EXPECT_EQ(provider.Get(), second) << "a failed Acquire keeps the context held";
    provider.Release();
    EXPECT_EQ(provider.Get(), 0u);
    EXPECT_FALSE(CryptContextAddRef(second, nullptr, 0));
}

// The key must keep its own provider reference, and a failed import must not touch the key.
TEST(CryptProvider, ImportedKeyOutlivesProviderAndFailedImportKeepsKey) {
    basalt::CryptKey key = ImportedKey(Pair1024().public_blob);
    basalt::SecureBuffer buffer("abc", 3);
    ASSERT_TRUE(key.Encrypt(buffer, true, 0)) << "provider object already gone";
    EXPECT_EQ(buffer.Size(), 128u);

    basalt::CryptProvider provider;
    ASSERT_TRUE(AcquireStrong(provider));
    const HCRYPTKEY before = key.Get();
    // Ten bytes are fewer than the 20 header bytes of an RSA public key blob, so the import has to
    // fail.
    const Bytes bad(10, 0);
    EXPECT_FALSE(provider.ImportKey(key, bad.data(), bad.size(), 0));
    EXPECT_EQ(key.Get(), before);
    ASSERT_TRUE(
        provider.ImportKey(key, Pair2048().public_blob.data(), Pair2048().public_blob.size(), 0));
    EXPECT_NE(key.Get(), before);
    EXPECT_FALSE(CryptDestroyKey(before)) << "the replaced key was destroyed";

    // A provider that never acquired a context throws instead of returning false. The blob is bad
    // too, so the message also shows that the context is checked first.
    basalt::CryptProvider none;
    EXPECT_EQ(ErrorText([&] { none.ImportKey(key, bad.data(), bad.size(), 0); }),
              "Service provider is not initialized.");
}

// Encrypt, decrypt and export on the owners: sizes follow CryptoAPI's answers, failures keep
// their targets, and a missing key throws before touching anything.
TEST(CryptKey, EncryptDecryptExportAndMissingKey) {
    // The exportable flag is needed for the private export further down. The keys imported in the
    // loop leave it out, and their private export is refused.
    basalt::CryptKey private_key = ImportedKey(Pair1024().private_blob, CRYPT_EXPORTABLE);
    basalt::SecureBuffer buffer("secret", 6);
    ASSERT_TRUE(private_key.Encrypt(buffer, true, 0));
    ASSERT_EQ(buffer.Size(), 128u);
    ASSERT_TRUE(private_key.Decrypt(buffer, true, 0));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer.Data()), buffer.Size()), "secret");

    // The size is exactly one block for this key, so the refusal comes from the contents and not
    // from the length.
    basalt::SecureBuffer garbage(128);
    EXPECT_FALSE(private_key.Decrypt(garbage, true, 0));
    EXPECT_EQ(garbage.Size(), 128u);

    for (const auto* pair : {&Pair1024(), &Pair2048()}) {  // 148 bytes, and 276 (retry)
        basalt::CryptKey key = ImportedKey(pair->private_blob);
        // The marker byte must vanish on success and survive a failure, which is why it is set
        // again before the refused export.
        Bytes out = {7};
        ASSERT_TRUE(key.ExportKey(out, PUBLICKEYBLOB, 0));
        EXPECT_EQ(out, pair->public_blob);
        out = {7};
        EXPECT_FALSE(key.ExportKey(out, PRIVATEKEYBLOB, 0)) << "not exportable";
        EXPECT_EQ(out, Bytes{7});
    }
    Bytes exported;
    ASSERT_TRUE(private_key.ExportKey(exported, PRIVATEKEYBLOB, 0));
    EXPECT_EQ(exported, Pair1024().private_blob);

    basalt::CryptKey empty;
    basalt::SecureBuffer clear("abc", 3);
    EXPECT_EQ(ErrorText([&] { empty.Encrypt(clear, true, 0); }), "Key is not initialized.");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(clear.Data()), clear.Size()), "abc");
    EXPECT_EQ(ErrorText([&] { empty.Decrypt(clear, true, 0); }), "Key is not initialized.");
    EXPECT_EQ(ErrorText([&] { empty.ExportKey(exported, PUBLICKEYBLOB, 0); }),
              "Key is not initialized.");

    // Swap moves the handle into the empty owner and leaves the other without one, so a single
    // owner destroys it.
    empty.Swap(private_key);
    EXPECT_TRUE(empty.IsValid());
    EXPECT_FALSE(private_key.IsValid());
    empty.Destroy();
    EXPECT_FALSE(empty.IsValid());
    empty.Destroy();  // twice is harmless
}
