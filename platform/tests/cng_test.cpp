// bcrypt.dll and libeay.dll as callers reach them: loaded by their Windows paths, entry points
// taken by name, digests checked against OpenSSL, and the documented failure statuses.
#include "crypt/bcrypt.h"
#include "crypt/libeay.h"
#include "kernel/environment.h"
#include "kernel/last_error.h"
#include "kernel/module_loader.h"
#include "kernel/process.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <string>
#include <vector>

namespace {

// Reaches two crypto modules by LoadLibraryW and GetProcAddress, so name lookup is tested along
// with hashing. Entry gives a looked-up address its function type, and a name that is not found
// stays null, which the tests check before calling through it. Evp supplies OpenSSL's digest as
// the expected value. With bcrypt, handles are used in the order open provider, create hash, feed,
// finish, destroy, close; the libeay functions work on a context struct that the caller holds.
template <class Function>
Function Entry(HMODULE module, const char* name) {
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// The buffer takes its size from the digest, so comparing vectors checks the digest length as well
// as its bytes.
std::vector<unsigned char> Evp(const EVP_MD* digest, const std::string& data) {
    std::vector<unsigned char> out(EVP_MD_get_size(digest));
    unsigned int length = 0;
    EVP_Digest(data.data(), data.size(), out.data(), &length, digest, nullptr);
    return out;
}

// GoogleTest builds a new fixture for each test, so the module is loaded, its entry points looked
// up and the module freed again around each one.
class Bcrypt : public ::testing::Test {
protected:
    void SetUp() override {
        module_ = LoadLibraryW(
            platform::ExpandEnvironmentText(L"%SystemRoot%\\System32\\bcrypt.dll").c_str());
        // A fatal failure here skips the test body, but TearDown still runs, which is why it
        // checks the module for null.
        ASSERT_NE(module_, nullptr) << GetLastError();
        open_ = Entry<PFN_BCryptOpenAlgorithmProvider>(module_, "BCryptOpenAlgorithmProvider");
        property_ = Entry<PFN_BCryptGetProperty>(module_, "BCryptGetProperty");
        create_ = Entry<PFN_BCryptCreateHash>(module_, "BCryptCreateHash");
        data_ = Entry<PFN_BCryptHashData>(module_, "BCryptHashData");
        finish_ = Entry<PFN_BCryptFinishHash>(module_, "BCryptFinishHash");
        destroy_ = Entry<PFN_BCryptDestroyHash>(module_, "BCryptDestroyHash");
        close_ = Entry<PFN_BCryptCloseAlgorithmProvider>(module_, "BCryptCloseAlgorithmProvider");
        // Without this check a misspelled or unexported name would show up as a call through a
        // null pointer in the test body.
        ASSERT_TRUE(open_ && property_ && create_ && data_ && finish_ && destroy_ && close_);
    }
    void TearDown() override {
        if (module_ != nullptr) FreeLibrary(module_);
    }

    HMODULE module_ = nullptr;
    PFN_BCryptOpenAlgorithmProvider open_ = nullptr;
    PFN_BCryptGetProperty property_ = nullptr;
    PFN_BCryptCreateHash create_ = nullptr;
    PFN_BCryptHashData data_ = nullptr;
    PFN_BCryptFinishHash finish_ = nullptr;
    PFN_BCryptDestroyHash destroy_ = nullptr;
    PFN_BCryptCloseAlgorithmProvider close_ = nullptr;
};

// Each algorithm's digest, fed in two calls, equals OpenSSL's of the whole text.
TEST_F(Bcrypt, DigestsMatchOpenSsl) {
    struct Case {
        const wchar_t* name;
        const EVP_MD* digest;
    } cases[] = {
        {BCRYPT_SHA256_ALGORITHM, EVP_sha256()},
        {BCRYPT_SHA1_ALGORITHM, EVP_sha1()},
        {BCRYPT_MD5_ALGORITHM, EVP_md5()},
    };
    const std::string text = "The quick brown fox jumps over the lazy dog";
    for (const Case& c : cases) {
        BCRYPT_ALG_HANDLE algorithm = nullptr;
        ASSERT_EQ(open_(&algorithm, c.name, nullptr, 0), STATUS_SUCCESS) << c.name;
        ULONG length = 0, got = 0;
        // The property is written as a ULONG into the caller's bytes, so the count reported back
        // is 4, while the value is the digest size: 32 for SHA-256, 20 for SHA-1, 16 for MD5.
        ASSERT_EQ(property_(algorithm, BCRYPT_HASH_LENGTH, reinterpret_cast<PUCHAR>(&length),
                            sizeof(length), &got, 0),
                  STATUS_SUCCESS);
        EXPECT_EQ(got, 4u);
        EXPECT_EQ(length, static_cast<ULONG>(EVP_MD_get_size(c.digest))) << c.name;
        BCRYPT_HASH_HANDLE hash = nullptr;
        ASSERT_EQ(create_(algorithm, &hash, nullptr, 0, nullptr, 0, 0), STATUS_SUCCESS);
        // The parameter type is a pointer to non-const bytes, hence the cast.
        auto* bytes = reinterpret_cast<PUCHAR>(const_cast<char*>(text.data()));
        // The text has 43 characters, fed as 10 and then 33, so state must carry over between
        // calls.
        ASSERT_EQ(data_(hash, bytes, 10, 0), STATUS_SUCCESS);
        ASSERT_EQ(data_(hash, bytes + 10, static_cast<ULONG>(text.size() - 10), 0), STATUS_SUCCESS);
        // A null pointer is accepted when the length is 0. With length 1 it is refused, as the bad
        // argument test shows.
        ASSERT_EQ(data_(hash, nullptr, 0, 0), STATUS_SUCCESS);
        std::vector<unsigned char> digest(length);
        ASSERT_EQ(finish_(hash, digest.data(), length, 0), STATUS_SUCCESS);
        EXPECT_EQ(digest, Evp(c.digest, text)) << c.name;
        // A finished hash takes nothing more.
        EXPECT_EQ(data_(hash, bytes, 1, 0), STATUS_INVALID_HANDLE);
        // Finishing does not release the hash handle; it must still be destroyed, here before its
        // provider is closed.
        EXPECT_EQ(destroy_(hash), STATUS_SUCCESS);
        EXPECT_EQ(close_(algorithm, 0), STATUS_SUCCESS);
    }
}

TEST_F(Bcrypt, RefusesBadArguments) {
    // Starting from a non-null value proves that a failed open clears the output handle.
    BCRYPT_ALG_HANDLE algorithm = reinterpret_cast<BCRYPT_ALG_HANDLE>(1);
    EXPECT_EQ(open_(&algorithm, L"SHA512", nullptr, 0), STATUS_NOT_FOUND);
    EXPECT_EQ(algorithm, nullptr);
    EXPECT_EQ(open_(nullptr, BCRYPT_SHA256_ALGORITHM, nullptr, 0), STATUS_INVALID_PARAMETER);
    EXPECT_EQ(open_(&algorithm, BCRYPT_SHA256_ALGORITHM, L"Other", 0), STATUS_NOT_SUPPORTED);
    ASSERT_EQ(open_(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0), STATUS_SUCCESS);

    UCHAR small[2];
    ULONG got = 0;
    // Two bytes cannot hold the four-byte length.
    EXPECT_EQ(property_(algorithm, BCRYPT_HASH_LENGTH, small, sizeof(small), &got, 0),
              STATUS_BUFFER_TOO_SMALL);
    // The buffer is still too small here and in the next call, yet the unknown property and the
    // null handle are what gets reported, so those checks come before the size check.
    EXPECT_EQ(property_(algorithm, L"KeyLength", small, sizeof(small), &got, 0),
              STATUS_NOT_SUPPORTED);
    EXPECT_EQ(property_(nullptr, BCRYPT_HASH_LENGTH, small, sizeof(small), &got, 0),
              STATUS_INVALID_HANDLE);

    BCRYPT_HASH_HANDLE hash = nullptr;
    UCHAR secret[4] = {};
    // A secret would ask for a keyed hash, which this provider refuses.
    EXPECT_EQ(create_(algorithm, &hash, nullptr, 0, secret, sizeof(secret), 0),
              STATUS_NOT_SUPPORTED);
    ASSERT_EQ(create_(algorithm, &hash, nullptr, 0, nullptr, 0, 0), STATUS_SUCCESS);
    // A hash handle is no algorithm handle and the other way round.
    EXPECT_EQ(close_(hash, 0), STATUS_INVALID_HANDLE);
    EXPECT_EQ(data_(algorithm, secret, 1, 0), STATUS_INVALID_HANDLE);
    EXPECT_EQ(data_(hash, nullptr, 1, 0), STATUS_INVALID_PARAMETER);
    UCHAR digest[32];
    // SHA-256 needs exactly 32 bytes, so 31 is refused, and the hash can still be destroyed
    // afterwards.
    EXPECT_EQ(finish_(hash, digest, 31, 0), STATUS_INVALID_PARAMETER);
    EXPECT_EQ(destroy_(hash), STATUS_SUCCESS);
    EXPECT_EQ(close_(algorithm, 0), STATUS_SUCCESS);
}

// libeay.dll beside the executable: the digests of its context functions match OpenSSL's.
TEST(Libeay, DigestsMatchOpenSsl) {
    wchar_t path[4096];
    ASSERT_GT(GetModuleFileNameW(nullptr, path, 4096), 0u);
    std::wstring folder(path);
    // Erasing from one past the last slash keeps the slash, so "/a/b/test" becomes "/a/b/" and the
    // file name can be appended directly.
    folder.erase(folder.find_last_of(L'/') + 1);
    const HMODULE module = LoadLibraryW((folder + L"libeay.dll").c_str());
    ASSERT_NE(module, nullptr) << GetLastError();
    const auto sha_init = Entry<PFN_SHA256_Init>(module, "SHA256_Init");
    const auto sha_update = Entry<PFN_SHA256_Update>(module, "SHA256_Update");
    const auto sha_final = Entry<PFN_SHA256_Final>(module, "SHA256_Final");
    const auto md5_init = Entry<PFN_MD5_Init>(module, "MD5_Init");
    const auto md5_update = Entry<PFN_MD5_Update>(module, "MD5_Update");
    const auto md5_final = Entry<PFN_MD5_Final>(module, "MD5_Final");
    ASSERT_TRUE(sha_init && sha_update && sha_final && md5_init && md5_update && md5_final);

    // These 203 bytes span several 64-byte blocks of both algorithms. SHA-256 gets them as 3 and
    // then 200, so the second update starts with a partly filled block.
    const std::string text = "abc" + std::string(200, 'x');
    SHA256_CTX sha{};
    // These functions return 1 for success and 0 for failure.
    ASSERT_EQ(sha_init(&sha), 1);
    ASSERT_EQ(sha_update(&sha, text.data(), 3), 1);
    ASSERT_EQ(sha_update(&sha, text.data() + 3, text.size() - 3), 1);
    std::vector<unsigned char> sha_digest(32);
    ASSERT_EQ(sha_final(sha_digest.data(), &sha), 1);
    EXPECT_EQ(sha_digest, Evp(EVP_sha256(), text));
    // A finished context is reset: updating it fails instead of touching freed state.
    EXPECT_EQ(sha_update(&sha, text.data(), 1), 0);

    MD5_CTX md5{};
    ASSERT_EQ(md5_init(&md5), 1);
    // MD5 gets the same text in a single update, so here one call has to cover several blocks.
    ASSERT_EQ(md5_update(&md5, text.data(), text.size()), 1);
    std::vector<unsigned char> md5_digest(16);
    ASSERT_EQ(md5_final(md5_digest.data(), &md5), 1);
    EXPECT_EQ(md5_digest, Evp(EVP_md5(), text));
    EXPECT_TRUE(FreeLibrary(module));
}

}  // namespace
