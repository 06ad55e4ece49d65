// The account file of a server: salted PBKDF2 keys, replaced whole under a lock file.
#include "com/account_store.h"

#include "com/remoting/secret.h"
#include "kernel/computer_name.h"
#include "kernel/errno_error.h"
#include "kernel/text_conversion.h"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cwctype>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace platform::remoting {

namespace {

constexpr const char* kFileName = "accounts";
constexpr const char* kKdfName = "pbkdf2-sha256";
// Used for newly written keys only. Each record stores its own count, so raising this leaves
// existing accounts usable until their password is next set.
constexpr unsigned kIterations = 200000;
constexpr unsigned kMinIterations = 1000;
constexpr unsigned kMaxIterations = 100000000;
constexpr std::size_t kSaltBytes = 16;
constexpr std::size_t kKeyBytes = 32;
constexpr std::size_t kMaxName = 256;
constexpr std::uintmax_t kMaxFileBytes = 16u << 20;

// One line of the file: name, the KDF name, iterations, salt and key, separated by tabs.
struct Account {
    std::string name;  // UTF-8
    unsigned iterations = 0;
    std::vector<unsigned char> salt;
    std::vector<unsigned char> key;
};

std::string Hex(const std::vector<unsigned char>& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (const unsigned char b : bytes) {
        text += digits[b >> 4];
        text += digits[b & 0xF];
    }
    return text;
}

// Accepts just what Hex writes: the exact length and lower-case digits. For "1f" both digits go to
// byte 0, first 1 and then 1 * 16 + 15 = 31.
std::optional<std::vector<unsigned char>> FromHex(const std::string& text, std::size_t bytes) {
    if (text.size() != bytes * 2) return std::nullopt;
    std::vector<unsigned char> out(bytes);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        int v = -1;
        if (c >= '0' && c <= '9') v = c - '0';
        if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
        if (v < 0) return std::nullopt;
        out[i / 2] = static_cast<unsigned char>(out[i / 2] * 16 + v);
    }
    return out;
}

// Works character by character with towlower, so letters outside ASCII depend on the C locale of
// the process.
std::wstring Lower(std::wstring_view text) {
    std::wstring out(text);
    for (wchar_t& c : out) c = static_cast<wchar_t>(std::towlower(c));
    return out;
}

// Refusing control characters keeps tab and newline out of names, which would otherwise break the
// fields and lines of the file.
bool NameAllowed(std::wstring_view name) {
    if (name.empty() || name.size() > kMaxName) return false;
    for (const wchar_t c : name) {
        if (c < 0x20 || c == 0x7F) return false;
    }
    return true;
}

// The accounts of the file; nullopt when it is damaged. A missing file has none.
std::optional<std::vector<Account>> ReadAccounts(const std::filesystem::path& file) {
    std::error_code error;
    if (!std::filesystem::exists(file, error)) {
        // exists also returns false when the check itself fails. That must not pass for an empty
        // list, or the next change would replace the file with one account.
        if (error) return std::nullopt;
        return std::vector<Account>{};
    }
    const auto size = std::filesystem::file_size(file, error);
    if (error || size > kMaxFileBytes) return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::vector<Account> accounts;
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> fields;
        std::string field;
        std::istringstream parts(line);
        while (std::getline(parts, field, '\t')) fields.push_back(field);
        // One line that does not fit makes the whole file count as damaged, an empty line
        // included.
        if (fields.size() != 5 || fields[1] != kKdfName) return std::nullopt;
        const auto wide = Utf8ToWide(fields[0]);
        if (!wide || !NameAllowed(*wide)) return std::nullopt;
        Account account;
        account.name = fields[0];
        // Nine digits at most, so that stoul cannot overflow and the value fits an unsigned.
        if (fields[2].empty() || fields[2].size() > 9 ||
            fields[2].find_first_not_of("0123456789") != std::string::npos) {
            return std::nullopt;
        }
        account.iterations = static_cast<unsigned>(std::stoul(fields[2]));
        if (account.iterations < kMinIterations || account.iterations > kMaxIterations) {
            return std::nullopt;
        }
        auto salt = FromHex(fields[3], kSaltBytes);
        auto key = FromHex(fields[4], kKeyBytes);
        if (!salt || !key) return std::nullopt;
        account.salt = std::move(*salt);
        account.key = std::move(*key);
        accounts.push_back(std::move(account));
    }
    // A read error also ends the loop. Without this test, a later write would drop the accounts
    // that were not reached.
    if (in.bad()) return std::nullopt;
    return accounts;
}

HRESULT LastError() { return HRESULT_FROM_WIN32(platform::Win32ErrorFromErrno(errno)); }

// Writes a second file and renames it over the first, so a reader, which takes no lock, sees
// either the old list or the new one. The temporary name is fixed, so callers must hold the
// FolderLock.
HRESULT WriteAccounts(const std::filesystem::path& file, const std::vector<Account>& accounts) {
    std::string text;
    for (const Account& a : accounts) {
        text += a.name + '\t' + kKdfName + '\t' + std::to_string(a.iterations) + '\t' +
                Hex(a.salt) + '\t' + Hex(a.key) + '\n';
    }
    const std::string temporary = file.string() + ".new";
    // Only the owner may read the file. O_TRUNC clears what an interrupted run may have left under
    // this name.
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return LastError();
    std::size_t written = 0;
    // write may take fewer bytes than offered, so the loop goes on from where it stopped.
    while (written < text.size()) {
        const ssize_t n = write(fd, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // errno is saved first, because close and unlink may change it.
            const HRESULT hr = LastError();
            close(fd);
            unlink(temporary.c_str());
            return hr;
        }
        written += static_cast<std::size_t>(n);
    }
    // The data goes to disk before the rename, so that a crash does not leave the real name on an
    // incomplete file.
    if (fsync(fd) != 0 || close(fd) != 0) {
        const HRESULT hr = LastError();
        unlink(temporary.c_str());
        return hr;
    }
    if (rename(temporary.c_str(), file.c_str()) != 0) {
        const HRESULT hr = LastError();
        unlink(temporary.c_str());
        return hr;
    }
    return S_OK;
}

// Gives the UTF-8 form that CheckAccountUtf8 takes directly, so setting and checking a password
// derive the key from the same bytes.
void PasswordBytes(std::wstring_view password, detail::SecretBytes& out) {
    for (const wchar_t c : password) out.PushUtf8(static_cast<char32_t>(c));
}

bool DeriveKey(const unsigned char* password, std::size_t size,
               const std::vector<unsigned char>& salt, unsigned iterations,
               std::vector<unsigned char>* key) {
    key->assign(kKeyBytes, 0);
    static const char empty = 0;
    // An empty password may come with a null pointer, so a dummy byte stands in for it; the size
    // stays 0 and the byte is not used.
    const char* data = size == 0 ? &empty : reinterpret_cast<const char*>(password);
    return PKCS5_PBKDF2_HMAC(data, static_cast<int>(size), salt.data(),
                             static_cast<int>(salt.size()), static_cast<int>(iterations),
                             EVP_sha256(), static_cast<int>(key->size()), key->data()) == 1;
}

// Holds the folder's lock file, so that changes of two processes do not cross.
class FolderLock {
public:
    // Waits until no other holder is left. The lock has a file of its own because WriteAccounts
    // replaces the account file, and a lock on that would stay with the replaced one.
    explicit FolderLock(const std::filesystem::path& folder) {
        const std::string path = (folder / (std::string(kFileName) + ".lock")).string();
        fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ >= 0 && flock(fd_, LOCK_EX) != 0) {
            close(fd_);
            fd_ = -1;
        }
    }
    ~FolderLock() {
        // Closing the descriptor releases the lock. The lock file itself stays in the folder.
        if (fd_ >= 0) close(fd_);
    }
    // A copy would close the same descriptor twice.
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    bool held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// Compares without regard to case, so "User" and "user" are one account. The iterator holds only
// until the list is changed.
std::vector<Account>::iterator FindAccount(std::vector<Account>& accounts, std::wstring_view name) {
    const std::wstring wanted = Lower(name);
    for (auto it = accounts.begin(); it != accounts.end(); ++it) {
        const auto wide = Utf8ToWide(it->name);
        if (wide && Lower(*wide) == wanted) return it;
    }
    return accounts.end();
}

// Adds or replaces an account, or removes it when password is null. The lock is held from before
// the read until after the write; otherwise two processes could read the same list and the later
// write would undo the earlier one.
HRESULT Change(const std::filesystem::path& folder, std::wstring_view name,
               const std::wstring_view* password) {
    if (!NameAllowed(name)) return E_INVALIDARG;
    const auto utf8 = WideToUtf8(name);
    if (!utf8) return E_INVALIDARG;
    std::error_code error;
    // The error is not looked at here: without the folder the lock file cannot be opened, and that
    // is reported.
    std::filesystem::create_directories(folder, error);
    FolderLock lock(folder);
    if (!lock.held()) return LastError();
    const std::filesystem::path file = folder / kFileName;
    auto accounts = ReadAccounts(file);
    // A damaged file is left as it is rather than overwritten with a partial list.
    if (!accounts) return HRESULT_FROM_WIN32(ERROR_INVALID_DATA);
    auto found = FindAccount(*accounts, name);
    if (password == nullptr) {
        // Removing an unknown account succeeds with S_FALSE and leaves the file alone.
        if (found == accounts->end()) return S_FALSE;
        accounts->erase(found);
        return WriteAccounts(file, *accounts);
    }
    Account account;
    account.name = *utf8;
    account.iterations = kIterations;
    account.salt.resize(kSaltBytes);
    detail::SecretBytes bytes;
    PasswordBytes(*password, bytes);
    // A fresh random salt for each password set gives equal passwords different keys. The salt
    // must be filled before DeriveKey uses it, which the order of the || ensures.
    if (RAND_bytes(account.salt.data(), static_cast<int>(account.salt.size())) != 1 ||
        !DeriveKey(bytes.data(), bytes.size(), account.salt, account.iterations, &account.key)) {
        return E_FAIL;
    }
    // Replaces the whole record, so the name also takes on its new spelling.
    if (found != accounts->end()) {
        *found = std::move(account);
    } else {
        accounts->push_back(std::move(account));
    }
    return WriteAccounts(file, *accounts);
}

// A client may know the computer by its NetBIOS or its DNS host name, so either is accepted, in
// any case.
bool IsThisComputer(std::wstring_view domain) {
    const std::wstring wanted = Lower(domain);
    for (const COMPUTER_NAME_FORMAT format : {ComputerNameNetBIOS, ComputerNameDnsHostname}) {
        wchar_t name[256];
        // Set again for each format, because the call overwrites it with the length.
        DWORD size = 256;
        if (GetComputerNameExW(format, name, &size) && Lower(name) == wanted) return true;
    }
    return false;
}

}  // namespace

HRESULT AddAccount(const std::filesystem::path& data_folder, std::wstring_view name,
                   std::wstring_view password) noexcept {
    try {
        // A pointer, even to an empty password, means add; RemoveAccount passes null.
        return Change(data_folder, name, &password);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_FAIL;
    }
}

HRESULT RemoveAccount(const std::filesystem::path& data_folder, std::wstring_view name) noexcept {
    try {
        return Change(data_folder, name, nullptr);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_FAIL;
    }
}

HRESULT CheckAccount(const std::filesystem::path& data_folder, std::wstring_view domain,
                     std::wstring_view user, std::wstring_view password) noexcept {
    try {
        detail::SecretBytes bytes;
        PasswordBytes(password, bytes);
        return detail::CheckAccountUtf8(data_folder, domain, user, bytes.data(), bytes.size());
    } catch (...) {
        return E_ACCESSDENIED;
    }
}

namespace detail {

// An unknown user, a wrong password, a damaged file and an exception all give E_ACCESSDENIED, so
// the caller cannot tell them apart. The file is read anew on each call, and so a change counts
// from the next check.
HRESULT CheckAccountUtf8(const std::filesystem::path& data_folder, std::wstring_view domain,
                         std::wstring_view user, const unsigned char* password,
                         std::size_t size) noexcept {
    try {
        if (user.empty()) return E_ACCESSDENIED;
        auto accounts = ReadAccounts(data_folder / kFileName);
        if (!accounts) return E_ACCESSDENIED;
        auto found = accounts->end();
        if (!domain.empty()) {
            std::wstring full(domain);
            full += L'\\';
            full += user;
            found = FindAccount(*accounts, full);
        }
        // The bare name is tried only if the domain is empty, "." or this computer. An account
        // "user" therefore does not answer for a user of some other domain.
        if (found == accounts->end() &&
            (domain.empty() || domain == L"." || IsThisComputer(domain))) {
            found = FindAccount(*accounts, user);
        }
        if (found == accounts->end()) return E_ACCESSDENIED;
        std::vector<unsigned char> key;
        // Uses the salt and iteration count of the record, without which the stored key could not
        // be reproduced.
        if (!DeriveKey(password, size, found->salt, found->iterations, &key)) {
            return E_ACCESSDENIED;
        }
        // The time of CRYPTO_memcmp does not depend on where the keys differ. Both hold kKeyBytes:
        // DeriveKey sets that size and ReadAccounts insists on it.
        return CRYPTO_memcmp(key.data(), found->key.data(), kKeyBytes) == 0 ? S_OK : E_ACCESSDENIED;
    } catch (...) {
        return E_ACCESSDENIED;
    }
}

}  // namespace detail

}  // namespace platform::remoting
