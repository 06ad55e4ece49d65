// The account file of a server of other computers: salted slow keys, never the password,
// names matched without case, domains, damaged files left alone.
#include "com/account_store.h"

#include "testing/temp_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>

namespace {

namespace remoting = platform::remoting;

// The n-th tab-separated field of a line.
std::string Field(const std::string& line, int n) {
    // Fields count from 0, and a line with too few gives an empty string. In "a\tb\tc" field 1
    // starts at 2 and the next tab is at 3, which gives "b".
    std::size_t start = 0;
    for (int i = 0; i < n && start != std::string::npos; ++i) {
        start = line.find('\t', start);
        if (start != std::string::npos) ++start;
    }
    if (start == std::string::npos) return {};
    // For the last field no tab is found; the huge length that results is cut by substr to the end
    // of the line.
    return line.substr(start, line.find('\t', start) - start);
}

class AccountStore : public platform::testing::TempFolderTest {
protected:
    // Has to be the name under which the store keeps its file in the folder, since the tests read,
    // inspect and overwrite it directly.
    std::filesystem::path file() const { return root() / "accounts"; }
};

}  // namespace

// Passwords are checked by their keys; the file holds neither the password nor a shared salt.
TEST_F(AccountStore, ChecksPasswordsWithoutStoringThem) {
    // Both accounts get the same password, so that a difference between their lines can only come
    // from the names and the salts.
    ASSERT_EQ(remoting::AddAccount(root(), L"alice", L"Secret-1"), S_OK);
    ASSERT_EQ(remoting::AddAccount(root(), L"bob", L"Secret-1"), S_OK);
    const std::string text = Contents("accounts");
    EXPECT_EQ(text.find("Secret-1"), std::string::npos);
    const auto alice = text.substr(0, text.find('\n'));
    const auto bob = text.substr(text.find('\n') + 1);
    EXPECT_NE(Field(alice, 3), Field(bob, 3)) << "each account has its own salt";
    // 32 hex digits are a salt of 16 bytes.
    EXPECT_EQ(Field(alice, 3).size(), 32u);
    struct stat status {};
    ASSERT_EQ(stat(file().c_str(), &status), 0);
    // Readable and writable by the owner alone.
    EXPECT_EQ(status.st_mode & 0777, 0600u);

    struct Case {
        const char* label;
        const wchar_t* domain;
        const wchar_t* user;
        const wchar_t* password;
        HRESULT result;
    };
    // An empty domain and "." both mean the accounts without one. A wrong password, an unknown
    // user and a foreign domain give the same code, so the answer does not tell which part was
    // wrong.
    const Case cases[] = {
        {"right", L"", L"alice", L"Secret-1", S_OK},
        {"name in another case", L".", L"ALICE", L"Secret-1", S_OK},
        {"wrong", L"", L"alice", L"secret-1", E_ACCESSDENIED},
        {"prefix", L"", L"alice", L"Secret-", E_ACCESSDENIED},
        {"unknown", L"", L"carol", L"Secret-1", E_ACCESSDENIED},
        {"other domain", L"CORP", L"alice", L"Secret-1", E_ACCESSDENIED},
        {"no user", L"", L"", L"Secret-1", E_ACCESSDENIED},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(remoting::CheckAccount(root(), c.domain, c.user, c.password), c.result)
            << c.label;
    }
}

// A new password replaces the old; removal ends the account; domain accounts need their domain.
TEST_F(AccountStore, ReplacesRemovesAndKeepsDomains) {
    ASSERT_EQ(remoting::AddAccount(root(), L"CORP\\Dave", L"one"), S_OK);
    EXPECT_EQ(remoting::CheckAccount(root(), L"corp", L"dave", L"one"), S_OK);
    EXPECT_EQ(remoting::CheckAccount(root(), L"", L"dave", L"one"), E_ACCESSDENIED);
    // The name differs from the first only in case and must replace that account; a second entry
    // would leave the old password working.
    ASSERT_EQ(remoting::AddAccount(root(), L"corp\\dave", L"two"), S_OK);
    EXPECT_EQ(remoting::CheckAccount(root(), L"CORP", L"Dave", L"one"), E_ACCESSDENIED);
    EXPECT_EQ(remoting::CheckAccount(root(), L"CORP", L"Dave", L"two"), S_OK);
    EXPECT_EQ(remoting::RemoveAccount(root(), L"CORP\\DAVE"), S_OK);
    // S_FALSE is a success code for nothing removed, so it is compared exactly and not just tested
    // for failure.
    EXPECT_EQ(remoting::RemoveAccount(root(), L"CORP\\DAVE"), S_FALSE);
    EXPECT_EQ(remoting::CheckAccount(root(), L"CORP", L"Dave", L"two"), E_ACCESSDENIED);
}

// Bad names are refused; a damaged file is neither used nor replaced.
TEST_F(AccountStore, RefusesBadNamesAndDamagedFiles) {
    // Tab and line break separate the fields and accounts of the file, so a name containing one
    // would break its layout.
    for (const wchar_t* name : {L"", L"tab\there", L"line\nbreak"}) {
        EXPECT_EQ(remoting::AddAccount(root(), name, L"x"), E_INVALIDARG);
    }
    EXPECT_EQ(remoting::AddAccount(root(), std::wstring(257, L'a'), L"x"), E_INVALIDARG);
    EXPECT_EQ(remoting::CheckAccount(root(), L"", L"alice", L"x"), E_ACCESSDENIED)
        << "no file, no accounts";

    // The first line has a salt that is not hex and no key, the second an unknown method. The
    // third has a salt and key of the right form and is refused for its count of 1.
    const std::string damaged[] = {
        "alice\tpbkdf2-sha256\t200000\tnothex\n",
        "alice\tmd5\t1\t00\t00\n",
        "alice\tpbkdf2-sha256\t1\t00112233445566778899aabbccddeeff\t"
        "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff\n",
    };
    for (const std::string& text : damaged) {
        // The temporary stream is closed at the end of the statement, so the store sees the whole
        // text.
        std::ofstream(file(), std::ios::binary | std::ios::trunc) << text;
        EXPECT_EQ(remoting::AddAccount(root(), L"bob", L"x"),
                  HRESULT_FROM_WIN32(ERROR_INVALID_DATA))
            << text;
        // The refused addition must leave the damaged file byte for byte as it was.
        EXPECT_EQ(Contents("accounts"), text);
        EXPECT_EQ(remoting::CheckAccount(root(), L"", L"alice", L"x"), E_ACCESSDENIED) << text;
    }
}
