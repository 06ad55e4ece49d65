// Data protection: round trips under the user's key file, the key file's making and rights, and
// the refusal of changed, foreign and empty blobs.
#include "crypt/dpapi.h"
#include "crypt/wincrypt.h"
#include "kernel/last_error.h"
#include "kernel/local_memory.h"
#include "kernel/winerror.h"
#include "testing/protect_key_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<BYTE>;

// Protects clear with a description; empty on failure.
Bytes Protect(const Bytes& clear, LPCWSTR description = L"hnbh ileopq fslb",
              DATA_BLOB* entropy = nullptr) {
    // DATA_BLOB has a plain BYTE*, hence the const_cast. For empty clear text the size is 0 and
    // data() may be null, and the call has to accept that.
    DATA_BLOB in{static_cast<DWORD>(clear.size()), const_cast<BYTE*>(clear.data())};
    CRYPTPROTECT_PROMPTSTRUCT prompt{sizeof(CRYPTPROTECT_PROMPTSTRUCT), 0, nullptr, nullptr};
    DATA_BLOB out{0, nullptr};
    // Nothing runs between the failing call and this return, so a caller that gets an empty result
    // can still read the reason from GetLastError. There is no buffer to free on this path.
    if (!CryptProtectData(&in, description, entropy, nullptr, &prompt, 0, &out)) return {};
    Bytes blob(out.pbData, out.pbData + out.cbData);
    // The call hands over a buffer that its caller must free with LocalFree, so the bytes are
    // copied into the vector first.
    LocalFree(out.pbData);
    return blob;
}

// Result of one Unprotect call. On failure clear and description stay empty; error is filled in
// either way but has a meaning just when ok is false.
struct Unprotected {
    bool ok = false;
    DWORD error = 0;
    Bytes clear;
    std::wstring description;
};

Unprotected Unprotect(const Bytes& blob, DATA_BLOB* entropy = nullptr) {
    DATA_BLOB in{static_cast<DWORD>(blob.size()), const_cast<BYTE*>(blob.data())};
    DATA_BLOB out{7, reinterpret_cast<BYTE*>(0x1)};  // must stay as it is on failure
    // The address 0x1 can be no real buffer, so any write by a failing call, even of null, shows
    // in the checks below.
    LPWSTR description = reinterpret_cast<LPWSTR>(0x1);
    Unprotected result;
    result.ok = CryptUnprotectData(&in, &description, entropy, nullptr, nullptr,
                                   CRYPTPROTECT_UI_FORBIDDEN, &out) != FALSE;
    // Read before the expectations below, since later calls may overwrite the thread's last error.
    result.error = GetLastError();
    if (!result.ok) {
        EXPECT_EQ(out.cbData, 7u);
        EXPECT_EQ(out.pbData, reinterpret_cast<BYTE*>(0x1));
        EXPECT_EQ(description, reinterpret_cast<LPWSTR>(0x1));
        return result;
    }
    result.clear.assign(out.pbData, out.pbData + out.cbData);
    // Assigning to a wstring needs a non-null pointer, so a successful call must give a string
    // even for data protected without a description.
    result.description = description;
    // Data and description are two separate allocations, and each needs its own LocalFree after
    // the copies are made.
    LocalFree(out.pbData);
    LocalFree(description);
    return result;
}

}  // namespace

// Protected credentials must come back byte for byte with their description, and the clear
// bytes must not stand in the blob.
TEST(DataProtection, RoundTripsDataAndDescription) {
    platform::testing::ScopedProtectKeyFolder keys;
    // The word as UTF-16 little endian: each letter is followed by a zero byte, so code that
    // stopped at the first zero would return one byte instead of twelve.
    const Bytes clear = {'s', 0, 'e', 0, 'c', 0, 'r', 0, 'e', 0, 't', 0};
    struct Case {
        const char* label;
        Bytes clear;
        LPCWSTR description;
    };
    const Case cases[] = {
        {"password", clear, L"hnbh ileopq fslb"},
        {"no data", {}, L"empty"},
        {"no description", {1, 2, 3}, nullptr},
        {"description beyond the BMP", {0}, L"\U0001F511 \u043a\u043b\u044e\u0447"},
    };
    for (const Case& c : cases) {
        const Bytes blob = Protect(c.clear, c.description);
        // Protect signals failure with an empty vector, so the blob must have some bytes even in
        // the "no data" case.
        ASSERT_FALSE(blob.empty()) << c.label << " " << GetLastError();
        const Unprotected back = Unprotect(blob);
        ASSERT_TRUE(back.ok) << c.label << " " << std::hex << back.error;
        EXPECT_EQ(back.clear, c.clear) << c.label;
        // A null description is not told apart from an empty one on the way back: both are
        // expected as L"".
        EXPECT_EQ(back.description, c.description ? c.description : L"") << c.label;
    }
    const Bytes blob = Protect(clear);
    // std::search returns the end of the blob when the clear bytes appear nowhere in it as one
    // run.
    EXPECT_EQ(std::search(blob.begin(), blob.end(), clear.begin(), clear.end()), blob.end());
    EXPECT_NE(Protect(clear), blob) << "each blob has its own nonce";
}

// The key file is the whole secret: it must be made once, owner-only, and refused when others
// could read it.
TEST(DataProtection, KeyFileIsMadeOnceForOwnerOnly) {
    platform::testing::ScopedProtectKeyFolder keys;
    const std::filesystem::path folder = keys.Use("nested/keys");
    const Bytes blob = Protect({1, 2, 3});
    ASSERT_FALSE(blob.empty());
    // The name ends in the effective user id, for example key-1000 for user 1000.
    const std::filesystem::path file = folder / ("key-" + std::to_string(geteuid()));
    struct stat info {};
    ASSERT_EQ(stat(file.c_str(), &info), 0);
    // The mask drops the file type bits and leaves the rights: 0600 is read and write for the
    // owner, nothing for group or others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(info.st_size, 32);
    ASSERT_EQ(stat(folder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    // The braces make the end iterator, so the distance is the number of entries in the folder;
    // the one entry allowed is the key file.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1)
        << "no temporary file is left behind";

    ASSERT_TRUE(Unprotect(blob).ok) << "the second use reads the same key";
    // The contents stay the same and just the read rights for group and others are added, so the
    // refusals below come from the rights and not from a wrong key.
    ASSERT_EQ(chmod(file.c_str(), 0644), 0);
    const Unprotected exposed = Unprotect(blob);
    EXPECT_FALSE(exposed.ok);
    EXPECT_EQ(exposed.error, ERROR_ACCESS_DENIED);
    // Protecting must be refused as well, rather than going on with the exposed key or putting a
    // new one in its place.
    EXPECT_TRUE(Protect({1}).empty());
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
}

// Another process of the same user must read what this one protected (the key is not per
// process), here a child that protects while the parent unprotects.
TEST(DataProtection, OtherProcessOfSameUserUnprotects) {
    platform::testing::ScopedProtectKeyFolder keys;
    int pipe_fds[2];
    ASSERT_EQ(pipe(pipe_fds), 0);
    // Nothing is protected before the fork in this test, so the parent cannot rely on a key left
    // in memory by an earlier call here. The child inherits the key folder setting along with the
    // rest of the process.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(pipe_fds[0]);
        const Bytes blob = Protect({9, 8, 7});
        const bool written = !blob.empty() && write(pipe_fds[1], blob.data(), blob.size()) ==
                                                  static_cast<ssize_t>(blob.size());
        // _exit runs no destructors or exit handlers, so the child leaves the clean-up of keys and
        // the test runner's buffered output to the parent.
        _exit(written ? 0 : 1);
    }
    // While the parent holds the write end open, a read from a child that wrote nothing would
    // block forever. With it closed the read returns 0, which the check on got reports.
    close(pipe_fds[1]);
    Bytes blob(4096);
    // One read is enough because the child sends the blob in a single write and it is far smaller
    // than the buffer. Reading comes before waitpid, so the child is never waited for while its
    // data is still unread.
    const ssize_t got = read(pipe_fds[0], blob.data(), blob.size());
    close(pipe_fds[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_GT(got, 0);
    // The unused rest of the buffer must go: even one extra byte makes a blob invalid, as the "one
    // byte more" case of the next test shows.
    blob.resize(static_cast<std::size_t>(got));
    const Unprotected back = Unprotect(blob);
    ASSERT_TRUE(back.ok) << std::hex << back.error;
    EXPECT_EQ(back.clear, (Bytes{9, 8, 7}));
}

// Any changed byte, another user's key, other entropy or a cut blob must fail, never give
// altered clear text.
TEST(DataProtection, RefusesChangedForeignAndEmptyBlobs) {
    platform::testing::ScopedProtectKeyFolder keys;
    BYTE salt[] = {4, 5, 6};
    DATA_BLOB entropy{sizeof(salt), salt};
    const Bytes clear = {'p', 0, 'w', 0};
    const Bytes blob = Protect(clear);
    const Bytes salted = Protect(clear, L"d", &entropy);
    ASSERT_FALSE(blob.empty());
    // Proves that the salted blob opens with its entropy, so the later "entropy missing" failure
    // can be put down to the entropy alone.
    ASSERT_TRUE(Unprotect(salted, &entropy).ok);

    for (std::size_t i = 0; i < blob.size(); ++i) {
        Bytes changed = blob;
        // Flipping the lowest bit changes the byte whatever its value; writing a fixed value could
        // leave it as it was.
        changed[i] ^= 0x01;
        const Unprotected back = Unprotect(changed);
        EXPECT_FALSE(back.ok) << "byte " << i;
        // Bytes 4 to 11 hold the key id. A change there looks like a blob made under another key
        // and gives NTE_BAD_KEY_STATE, while bytes 3 and 12, just outside, already give
        // ERROR_INVALID_DATA.
        if (i >= 4 && i < 12) {
            EXPECT_EQ(back.error, NTE_BAD_KEY_STATE) << "key id byte " << i;
        } else {
            EXPECT_EQ(back.error, ERROR_INVALID_DATA) << "byte " << i;
        }
    }
    struct Case {
        const char* label;
        Bytes blob;
        DATA_BLOB* entropy;
        DWORD code;
    };
    // The cut and lengthened blobs that still have a key id carry the right one, so they must be
    // refused as bad data and not as a key mismatch. Entropy is tried both ways: left out where it
    // was used, and given where it was not.
    const Case cases[] = {
        {"empty blob", {}, nullptr, ERROR_INVALID_DATA},
        {"cut by one byte", Bytes(blob.begin(), blob.end() - 1), nullptr, ERROR_INVALID_DATA},
        {"header only", Bytes(blob.begin(), blob.begin() + 24), nullptr, ERROR_INVALID_DATA},
        {"one byte more",
         [&] {
             Bytes b = blob;
             b.push_back(0);
             return b;
         }(),
         nullptr, ERROR_INVALID_DATA},
        {"entropy missing", salted, nullptr, ERROR_INVALID_DATA},
        {"entropy not asked for", blob, &entropy, ERROR_INVALID_DATA},
    };
    for (const Case& c : cases) {
        const Unprotected back = Unprotect(c.blob, c.entropy);
        EXPECT_FALSE(back.ok) << c.label;
        EXPECT_EQ(back.error, c.code) << c.label;
    }

    // Switches to another key folder while the blob stays untouched. Its key id no longer matches,
    // so the error is the same as for a changed id byte.
    keys.Use("other-user");
    const Unprotected foreign = Unprotect(blob);
    EXPECT_FALSE(foreign.ok);
    EXPECT_EQ(foreign.error, NTE_BAD_KEY_STATE);
}

// Arguments the layer cannot honour must fail plainly instead of being ignored.
TEST(DataProtection, RejectsUnsupportedArguments) {
    platform::testing::ScopedProtectKeyFolder keys;
    BYTE byte = 1;
    DATA_BLOB in{1, &byte};
    // Shared by all five refused calls, so the last check shows that none of them left a buffer
    // behind.
    DATA_BLOB out{0, nullptr};
    // The size is right here, so the refusal is about the prompt flag; short_prompt turns this
    // round, with no flags but a size of 4, less than the structure needs.
    CRYPTPROTECT_PROMPTSTRUCT prompt{sizeof(CRYPTPROTECT_PROMPTSTRUCT),
                                     CRYPTPROTECT_PROMPT_ON_UNPROTECT, nullptr, nullptr};
    CRYPTPROTECT_PROMPTSTRUCT short_prompt{4, 0, nullptr, nullptr};
    // Its value does not matter: the reserved argument must be null, and any address there is an
    // invalid parameter.
    int reserved = 0;
    EXPECT_FALSE(CryptProtectData(&in, nullptr, nullptr, nullptr, &prompt, 0, &out));
    EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
    EXPECT_FALSE(CryptProtectData(&in, nullptr, nullptr, nullptr, nullptr,
                                  CRYPTPROTECT_LOCAL_MACHINE, &out));
    EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
    EXPECT_FALSE(CryptProtectData(&in, nullptr, nullptr, nullptr, &short_prompt, 0, &out));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_FALSE(CryptProtectData(&in, nullptr, nullptr, &reserved, nullptr, 0, &out));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_FALSE(CryptProtectData(nullptr, nullptr, nullptr, nullptr, nullptr, 0, &out));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(out.pbData, nullptr);
}
