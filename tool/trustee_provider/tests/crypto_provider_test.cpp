// File digests through both providers against OpenSSL: the PE-aware ranges in both layouts,
// the refusals of short, empty and damaged files, MD5, and the provider made once per process.
#include "trustee_provider/crypto_provider.h"

#include "tool/system/win32exception.h"
#include "trustee_testing/pe_image.h"

#include "kernel/winerror.h"
#include "testing/os_version.h"
#include "testing/temp_folder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// OpenSSL's digest of the given (start, length) pieces of data.
std::wstring Reference(const EVP_MD* md, const std::uint8_t* data,
                       std::initializer_list<std::pair<std::size_t, std::size_t>> pieces) {
    // All pieces go into one digest in the order given, so the result is that of their
    // concatenation, with the bytes between them skipped.
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    EVP_DigestInit_ex(context, md, nullptr);
    for (const auto& [start, length] : pieces) EVP_DigestUpdate(context, data + start, length);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_DigestFinal_ex(context, digest, &size);
    EVP_MD_CTX_free(context);
    return tool::crypt::hex_text(digest, size);
}

// One provider under test. The label becomes the test name's suffix and also selects the check
// that applies to bcrypt alone.
struct ProviderCase {
    const char* label;
    std::shared_ptr<tool::crypt::algorithm_provider> (*make)();
};

const ProviderCase kProviders[] = {
    {"bcrypt",
     [] {
         // The conversion to the base pointer makes the lambda's return type match the function
         // pointer in ProviderCase; without it the lambda would not convert.
         return std::shared_ptr<tool::crypt::algorithm_provider>(
             std::make_shared<tool::crypt::bcrypt_provider>());
     }},
    {"libeay",
     [] {
         return std::shared_ptr<tool::crypt::algorithm_provider>(
             std::make_shared<tool::crypt::openssl_provider>());
     }},
};

// Runs each TEST_P once per entry of kProviders, with a new provider for every test.
class CryptoProvider : public platform::testing::TempFolderTest,
                       public ::testing::WithParamInterface<ProviderCase> {
protected:
    // The base class goes first, as it prepares the folder that Write puts files in.
    void SetUp() override {
        TempFolderTest::SetUp();
        provider_ = GetParam().make();
    }
    // The stream is a temporary that is destroyed at the end of its statement, so the file is
    // flushed and closed before a provider opens the returned path. Writing the same name again
    // replaces the contents.
    std::wstring Write(const std::string& name, const Bytes& bytes) {
        std::ofstream(root() / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        return Path(name);
    }
    std::shared_ptr<tool::crypt::algorithm_provider> provider_;
};

// The CheckSum field and the certificate-table entry are left out in both layouts, everything
// else (data appended after the image included) is hashed, exactly over the Part's three ranges.
TEST_P(CryptoProvider, Sha256LeavesOutChecksumAndCertificateEntry) {
    for (const bool pe64 : {false, true}) {
        trustee_testing::PeImageSpec spec;
        spec.pe64 = pe64;
        spec.code = std::string("\x55\x89\xE5\xC3", 4);
        const Bytes image = trustee_testing::WritePeImage(spec);
        const std::size_t h = spec.header_at;
        const std::size_t security = h + (pe64 ? trustee_testing::kSecurityEntry64Offset
                                               : trustee_testing::kSecurityEntry32Offset);
        // The first byte after the 8-byte certificate entry: 152 + 8 = 160 or 168 + 8 = 176 from
        // the signature.
        const std::size_t rest = h + (pe64 ? 176 : 160);
        // With the signature at 128, PE32 hashes [0, 216), [220, 280) and [288, 1024); in PE32+
        // the last two become [220, 296) and [304, 1024).
        const std::wstring expected =
            Reference(EVP_sha256(), image.data(),
                      {{0, h + 88}, {h + 92, security - (h + 92)}, {rest, image.size() - rest}});
        EXPECT_EQ(provider_->get_sha256(Write("plain.exe", image)), expected) << pe64;

        // XOR with a nonzero value changes each of the 12 skipped bytes whatever it held, so an
        // equal digest shows that none of them is hashed.
        Bytes changed = image;
        for (std::size_t i = 0; i < 4; ++i) changed[h + 88 + i] ^= 0x5A;
        for (std::size_t i = 0; i < 8; ++i) changed[security + i] ^= 0xA5;
        EXPECT_EQ(provider_->get_sha256(Write("changed.exe", changed)), expected) << pe64;

        Bytes appended = image;
        appended.push_back(0x01);
        EXPECT_NE(provider_->get_sha256(Write("appended.exe", appended)), expected) << pe64;
        Bytes code_changed = image;
        // The headers fill the first 0x200 bytes, so this is the first byte of code.
        code_changed[0x200] ^= 1;
        EXPECT_NE(provider_->get_sha256(Write("code.exe", code_changed)), expected) << pe64;
    }
}

// Files the PE-aware digest refuses or hashes whole, and the empty file.
TEST_P(CryptoProvider, ShortDamagedAndPlainFiles) {
    // Four bytes is the smallest size accepted, and without a known signature the file is hashed
    // as a whole.
    const std::wstring four = Write("four.bin", {'a', 'b', 'c', 'd'});
    const Bytes abcd = {'a', 'b', 'c', 'd'};
    EXPECT_EQ(provider_->get_sha256(four), Reference(EVP_sha256(), abcd.data(), {{0, 4}}));
    EXPECT_EQ(provider_->get_md5(four), Reference(EVP_md5(), abcd.data(), {{0, 4}}));
    std::array<BYTE, 16> raw{};
    provider_->get_md5(four, raw);
    EXPECT_EQ(tool::crypt::hex_text(raw.data(), raw.size()),
              Reference(EVP_md5(), abcd.data(), {{0, 4}}));

    try {
        // The file starts with MZ, yet the size check has to win. The out_of_range of damaged
        // images is a logic_error, so this handler would not catch it and the test would fail.
        provider_->get_sha256(Write("three.bin", {'M', 'Z', 0}));
        ADD_FAILURE() << "a 3-byte file was hashed";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "could not calc hash: size of file less then 4 bytes");
    }

    struct Damaged {
        const char* label;
        Bytes bytes;
    };
    // Too short to hold the header offset, which occupies bytes 60 to 63.
    Bytes short_mz(40, 0);
    short_mz[0] = 'M';
    short_mz[1] = 'Z';
    Bytes beyond(200, 0);
    beyond[0] = 'M';
    beyond[1] = 'Z';
    beyond[60] = 0x80;  // H + 88 = 216 > 200
    // An offset that a 32-bit sum wraps to a small value: H + 88 and H + 160 past 2^32.
    Bytes wrapping = trustee_testing::WritePeImage({});
    // In 32 bits, 0xFFFFFFB0 + 88 wraps to 8 and + 160 to 80, both inside the 1024-byte image, so
    // a bounds check on the wrapped sums would let the file through.
    const std::uint32_t wrap = 0xFFFFFFB0u;
    std::memcpy(wrapping.data() + 60, &wrap, 4);
    Bytes cut = trustee_testing::WritePeImage({});
    // The cut leaves 228 bytes: the checksum ends at 220, but the certificate entry would start at
    // 280.
    cut.resize(0x80 + 100);  // header fits, the ranges after the checksum do not
    Bytes ne(300, 0);
    ne[0] = 'N';
    ne[1] = 'E';
    // The header would be at 240, and 240 + 88 = 328 is past the 300 bytes. The refusal shows that
    // NE files take the same path as MZ files instead of being hashed whole.
    ne[60] = 0xF0;
    const Damaged damaged[] = {
        {"MZ shorter than 64 bytes", short_mz},    {"header offset beyond the end", beyond},
        {"header offset that wraps", wrapping},    {"image cut after the checksum", cut},
        {"NE with its header beyond the end", ne},
    };
    for (const Damaged& d : damaged) {
        try {
            provider_->get_sha256(Write("damaged.exe", d.bytes));
            ADD_FAILURE() << d.label << ": hashed";
        } catch (const std::out_of_range& e) {
            EXPECT_STREQ(e.what(), "get sha256 by ranges failed: message size exceeded") << d.label;
        }
    }

    const std::wstring empty = Write("empty.bin", {});
    try {
        provider_->get_sha256(empty);
        ADD_FAILURE() << "an empty file was hashed";
    } catch (const error::win32exception& e) {
        // Both providers must throw the Win32 exception, but the error code is pinned for bcrypt
        // alone.
        if (std::string(GetParam().label) == "bcrypt") {
            EXPECT_EQ(e.code(), ERROR_BAD_LENGTH);
        }
    }
    EXPECT_THROW(provider_->get_md5(empty), error::win32exception);
    try {
        provider_->get_md5(Path("missing.bin"));
        ADD_FAILURE() << "a missing file was hashed";
    } catch (const error::win32exception& e) {
        EXPECT_EQ(e.code(), ERROR_FILE_NOT_FOUND);
        EXPECT_STREQ(e.file(), "tool\\trustee_provider\\crypto_provider");
    }
}

INSTANTIATE_TEST_SUITE_P(Providers, CryptoProvider, ::testing::ValuesIn(kProviders),
                         [](const auto& info) { return std::string(info.param.label); });

// Before version 6 the provider is the crypto library's, from 6 on CNG's.
TEST(CreateAlgorithmProvider, ChoosesByVersion) {
    {
        // The override lasts until the end of this block, so the second provider below is chosen
        // for the normal version.
        const platform::testing::OsVersionOverride old_system(5, 2);
        const auto provider = tool::crypt::create_algorithm_provider();
        EXPECT_NE(dynamic_cast<tool::crypt::openssl_provider*>(provider.get()), nullptr);
    }
    const auto provider = tool::crypt::create_algorithm_provider();
    EXPECT_NE(dynamic_cast<tool::crypt::bcrypt_provider*>(provider.get()), nullptr);
}

// Concurrent first callers all get the one provider.
TEST(CryptoProviderOnce, OneProviderForConcurrentCallers) {
    // Each thread writes a slot of its own, so no lock is needed, and the slots are read after all
    // threads are joined.
    std::vector<tool::crypt::algorithm_provider*> seen(8, nullptr);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i) {
        threads.emplace_back([&seen, i] { seen[i] = tool::crypt::crypto_provider().get(); });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(std::set<tool::crypt::algorithm_provider*>(seen.begin(), seen.end()).size(), 1u);
    // Eight null pointers would also make a set of one, so the pointer itself is checked too.
    EXPECT_NE(seen[0], nullptr);
}

// A file of 4 GiB and more is hashed whole (its size's low 32 bits are 4): sparse, so it costs
// no disk.
TEST(CryptoProviderLargeFile, HashesPastFourGiB) {
    const std::string path = ::testing::TempDir() + "/large_sparse.bin";
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    // 4294967300 bytes. A size cut to 32 bits would be 4, which still passes the minimum size, so
    // the error would show in the digest alone.
    const off_t size = (off_t{1} << 32) + 4;
    ASSERT_EQ(::ftruncate(fd, size), 0);
    ASSERT_EQ(::pwrite(fd, "tail", 4, size - 4), 4);
    // The reference reads zeros from memory rather than the file's 2^20 pages.
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    EVP_DigestInit_ex(context, EVP_sha256(), nullptr);
    const std::vector<std::uint8_t> zeros(1 << 20, 0);
    // 4096 rounds of 1 MiB make exactly 2^32 zeros, the whole file before its four-byte tail.
    for (off_t done = 0; done < size - 4; done += static_cast<off_t>(zeros.size())) {
        EVP_DigestUpdate(context, zeros.data(), zeros.size());
    }
    EVP_DigestUpdate(context, "tail", 4);
    unsigned char digest[32];
    EVP_DigestFinal_ex(context, digest, nullptr);
    EVP_MD_CTX_free(context);
    const std::wstring expected = tool::crypt::hex_text(digest, sizeof(digest));
    ::close(fd);
    // Widening char by char is right for an ASCII path, so the temporary folder's name must be
    // ASCII.
    const std::wstring wide(path.begin(), path.end());
    EXPECT_EQ(tool::crypt::bcrypt_provider().get_sha256(wide), expected);
    ::unlink(path.c_str());
}

}  // namespace
