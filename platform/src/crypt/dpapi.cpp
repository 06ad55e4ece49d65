// Blob form: "DPB1", the key id (8 bytes), the nonce (12), the AES-256-GCM cipher text, the tag
// (16). The header and the entropy are authenticated; the clear text is the description's UTF-16
// byte count (32-bit little-endian), the description's UTF-16LE units, then the data.
#include "crypt/dpapi.h"

#include "crypt/protect_key_folder.h"
#include "crypt/wincrypt.h"
#include "kernel/errno_error.h"
#include "kernel/last_error.h"
#include "kernel/local_memory.h"
#include "kernel/utf16.h"
#include "kernel/winerror.h"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace {

// These four bytes open the blob, and CryptUnprotectData turns away input that does not start with
// them.
constexpr std::array<BYTE, 4> kMagic = {'D', 'P', 'B', '1'};
constexpr std::size_t kKeySize = 32;
constexpr std::size_t kKeyIdSize = 8;
constexpr std::size_t kNonceSize = 12;
constexpr std::size_t kTagSize = 16;
// 4 + 8 + 12 = 24 bytes, so the key id starts at offset 4, the nonce at 12 and the cipher text at
// 24.
constexpr std::size_t kHeaderSize = kMagic.size() + kKeyIdSize + kNonceSize;
// The shortest blob has an empty description and no data, so its clear text is only the 4-byte
// count: 24 + 4 + 16 = 44 bytes. CryptUnprotectData relies on this minimum when it subtracts sizes
// and reads the count.
constexpr std::size_t kMinBlobSize = kHeaderSize + 4 + kTagSize;
// A bit outside this set gives ERROR_INVALID_PARAMETER in CheckCommon. CRYPTPROTECT_LOCAL_MACHINE
// is listed so that it gets ERROR_NOT_SUPPORTED instead; the other three are accepted and change
// nothing in the result.
constexpr DWORD kKnownFlags = CRYPTPROTECT_UI_FORBIDDEN | CRYPTPROTECT_LOCAL_MACHINE |
                              CRYPTPROTECT_AUDIT | CRYPTPROTECT_VERIFY_PROTECTION;

struct CipherFree {
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherFree>;

// Bytes that hold the key or clear text; wiped before they are released.
class WipedBytes {
public:
    // The size is fixed here and the vector never grows, so no reallocation can leave an unwiped
    // copy behind in freed memory.
    explicit WipedBytes(std::size_t size = 0) : bytes_(size) {}
    // A plain memset just before the memory is freed could be optimized away; OPENSSL_cleanse is
    // not.
    ~WipedBytes() { OPENSSL_cleanse(bytes_.data(), bytes_.size()); }
    WipedBytes(const WipedBytes&) = delete;
    WipedBytes& operator=(const WipedBytes&) = delete;

    unsigned char* data() { return bytes_.data(); }
    const unsigned char* data() const { return bytes_.data(); }
    std::size_t size() const { return bytes_.size(); }

private:
    std::vector<unsigned char> bytes_;
};

// An empty folder means that none was set and the default applies. The mutex guards folder, which
// one thread may set while another reads it.
struct Setting {
    std::mutex mutex;
    std::filesystem::path folder;
};

Setting& GetSetting() {
    // Built on the first call, and only once even when threads race, so it also works when called
    // while other static objects are being initialized.
    static Setting setting;
    return setting;
}

BOOL Fail(DWORD code) {
    SetLastError(code);
    return FALSE;
}

// HOME wins when it is set and not empty; otherwise the password database entry of the effective
// user is used. An empty path means that neither gave a folder.
std::filesystem::path HomeFolder() {
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return home;
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found) {
        // The string lies in buffer, so it must be copied into the returned path before buffer
        // goes away, as the conversion here does.
        return found->pw_dir;
    }
    return {};
}

std::filesystem::path DefaultFolder() {
    // A relative XDG_DATA_HOME is ignored, as the XDG rules ask; it would make the key's place
    // depend on the current directory.
    if (const char* data = std::getenv("XDG_DATA_HOME"); data != nullptr && *data == '/') {
        return std::filesystem::path(data) / "dpapi";
    }
    const std::filesystem::path home = HomeFolder();
    // Without this check an empty home would give the relative path ".local/share/dpapi". LoadKey
    // turns the empty result into ERROR_PATH_NOT_FOUND.
    if (home.empty()) return {};
    return home / ".local" / "share" / "dpapi";
}

// Owns one descriptor and closes it on every return path. It may hold a negative value from a
// failed open, and copying is off so that the descriptor is closed once.
class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// Reads exactly size bytes; false with errno set (0 for an early end).
bool ReadAll(int fd, unsigned char* out, std::size_t size) {
    while (size > 0) {
        // A read may give fewer bytes than asked, so the loop moves on by what came; a read broken
        // off by a signal is tried again.
        const ssize_t got = read(fd, out, size);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            // At the end of the file read leaves errno alone, so it is cleared here to let
            // ReadKeyFile tell a short file from a failed read.
            if (got == 0) errno = 0;
            return false;
        }
        out += got;
        size -= static_cast<std::size_t>(got);
    }
    return true;
}

bool WriteAll(int fd, const unsigned char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t put = write(fd, data, size);
        if (put < 0 && errno == EINTR) continue;
        if (put < 0) return false;
        data += put;
        size -= static_cast<std::size_t>(put);
    }
    return true;
}

// Reads an existing key file into key; the Win32 error, or ERROR_FILE_NOT_FOUND when there is
// none yet. A key file that others may read or write, or that another user owns, is refused.
DWORD ReadKeyFile(const std::filesystem::path& path, WipedBytes& key) {
    // O_NOFOLLOW makes the open fail when the last part of the path is a symbolic link, so the key
    // is not read from a file that the link names.
    const Fd fd(open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (fd.get() < 0) return platform::Win32ErrorFromErrno(errno);
    struct stat info {};
    // The checks use the open descriptor, not the path, so they hold for the very file that is
    // read below even if the name is replaced meanwhile.
    if (fstat(fd.get(), &info) != 0) return platform::Win32ErrorFromErrno(errno);
    // The mask 077 covers the group and other bits: mode 0600 passes, while 0640 leaves 040 set
    // and is refused.
    if (!S_ISREG(info.st_mode) || info.st_uid != geteuid() || (info.st_mode & 077) != 0) {
        return ERROR_ACCESS_DENIED;
    }
    if (info.st_size != static_cast<off_t>(kKeySize)) return ERROR_INVALID_DATA;
    if (!ReadAll(fd.get(), key.data(), kKeySize)) {
        return errno == 0 ? ERROR_INVALID_DATA : platform::Win32ErrorFromErrno(errno);
    }
    return ERROR_SUCCESS;
}

// Writes a new random key under a temporary name and links it to its final name, so that two
// processes making the key at once agree on one. ERROR_FILE_EXISTS when another came first.
DWORD CreateKeyFile(const std::filesystem::path& path) {
    WipedBytes key(kKeySize);
    if (RAND_bytes(key.data(), static_cast<int>(key.size())) != 1) return NTE_BAD_KEYSET;
    std::string temporary = path.string() + ".XXXXXX";
    const Fd fd(mkostemp(temporary.data(), O_CLOEXEC));  // mode 0600
    if (fd.get() < 0) return platform::Win32ErrorFromErrno(errno);
    DWORD result = ERROR_SUCCESS;
    // The order matters: the key is complete and flushed before link gives it the final name, so
    // no reader finds half a key there. link fails when the name exists, where a rename would
    // replace the key and make blobs under it unreadable.
    if (fchmod(fd.get(), 0600) != 0 || !WriteAll(fd.get(), key.data(), key.size()) ||
        fsync(fd.get()) != 0 || link(temporary.c_str(), path.c_str()) != 0) {
        // Taken before unlink, which may change errno.
        result = platform::Win32ErrorFromErrno(errno);
    }
    // Removes only the temporary name; after a successful link the file lives on under its final
    // one.
    unlink(temporary.c_str());
    return result;
}

// The user's key, made on first use.
DWORD LoadKey(WipedBytes& key) {
    // The folder is looked up and the key read from disk on each call, so a new folder setting
    // takes effect with the next protect or unprotect.
    const std::filesystem::path folder = platform::DataProtectionKeyFolder();
    if (folder.empty()) return ERROR_PATH_NOT_FOUND;
    std::error_code error;
    if (!std::filesystem::exists(folder, error)) {
        // Missing parents get the default mode, and only the last folder is made with 0700. An
        // error here is not looked at, because the mkdir below then fails and reports it.
        std::filesystem::create_directories(folder.parent_path(), error);
        // EEXIST is no failure: another process may have made the folder since the check above.
        if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
            return platform::Win32ErrorFromErrno(errno);
        }
    }
    // The effective user id is part of the name, for example "key-1000", so users who share a
    // folder have separate keys.
    const std::filesystem::path path = folder / ("key-" + std::to_string(geteuid()));
    DWORD result = ReadKeyFile(path, key);
    // Only a missing file leads to a new key. A file that is refused or has the wrong size is
    // reported and left in place.
    if (result != ERROR_FILE_NOT_FOUND) return result;
    result = CreateKeyFile(path);
    if (result != ERROR_SUCCESS && result != ERROR_FILE_EXISTS) return result;
    // Read back even after a successful create, so that the winner and the loser of a race both
    // use the key that is on disk.
    return ReadKeyFile(path, key);
}

// A short public name of the key, so that a blob of another key is told from a changed one.
bool KeyId(const WipedBytes& key, unsigned char* out) {
    // The label goes into the hash ahead of the key, which sets this digest apart from a plain
    // SHA-256 of the key. Its closing NUL is left out of the hash.
    static constexpr char kLabel[] = "data protection key id";
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                    EVP_MD_CTX_free);
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1 ||
        EVP_DigestUpdate(context.get(), kLabel, sizeof(kLabel) - 1) != 1 ||
        EVP_DigestUpdate(context.get(), key.data(), key.size()) != 1 ||
        EVP_DigestFinal_ex(context.get(), digest, &length) != 1) {
        return false;
    }
    // The first 8 of the 32 digest bytes are kept, and they go into the blob in the clear.
    std::memcpy(out, digest, kKeyIdSize);
    return true;
}

// Checks the arguments that both calls share, before a key is loaded or made. A null pointer is
// allowed in a blob only with a zero length.
DWORD CheckCommon(const DATA_BLOB* in, PVOID reserved, const CRYPTPROTECT_PROMPTSTRUCT* prompt,
                  DWORD flags, const DATA_BLOB* out, const DATA_BLOB* entropy) {
    if (in == nullptr || out == nullptr || reserved != nullptr) return ERROR_INVALID_PARAMETER;
    if (in->cbData != 0 && in->pbData == nullptr) return ERROR_INVALID_PARAMETER;
    if (entropy != nullptr && entropy->cbData != 0 && entropy->pbData == nullptr) {
        return ERROR_INVALID_PARAMETER;
    }
    if ((flags & ~kKnownFlags) != 0) return ERROR_INVALID_PARAMETER;
    if (prompt != nullptr && prompt->cbSize != sizeof(CRYPTPROTECT_PROMPTSTRUCT)) {
        return ERROR_INVALID_PARAMETER;
    }
    if (prompt != nullptr && prompt->dwPromptFlags != 0) return ERROR_NOT_SUPPORTED;
    if ((flags & CRYPTPROTECT_LOCAL_MACHINE) != 0) return ERROR_NOT_SUPPORTED;
    return ERROR_SUCCESS;
}

CipherCtx StartCipher(const WipedBytes& key, const unsigned char* header, const DATA_BLOB* entropy,
                      bool encrypt) {
    CipherCtx context(EVP_CIPHER_CTX_new());
    if (!context) return nullptr;
    // The nonce is taken from the header itself, so encryption must have filled in the header
    // before this call.
    const unsigned char* nonce = header + kMagic.size() + kKeyIdSize;
    const int ready = EVP_CipherInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, key.data(),
                                        nonce, encrypt ? 1 : 0);
    // With a null output pointer EVP_CipherUpdate takes its input as authenticated data and
    // produces none. Both directions must feed the header first and the entropy second, or the tag
    // will not match. Null and zero-length entropy are the same here.
    int ignored = 0;
    if (ready != 1 ||
        EVP_CipherUpdate(context.get(), nullptr, &ignored, header, kHeaderSize) != 1) {
        return nullptr;
    }
    if (entropy != nullptr && entropy->cbData != 0 &&
        EVP_CipherUpdate(context.get(), nullptr, &ignored, entropy->pbData,
                         static_cast<int>(entropy->cbData)) != 1) {
        return nullptr;
    }
    return context;
}

// Hands bytes to the caller in a LocalAlloc block.
BYTE* ToLocal(const unsigned char* data, std::size_t size) {
    auto* block = static_cast<BYTE*>(LocalAlloc(LMEM_FIXED, size));
    if (block != nullptr && size != 0) std::memcpy(block, data, size);
    return block;
}

}  // namespace

namespace platform {

std::filesystem::path DataProtectionKeyFolder() {
    Setting& setting = GetSetting();
    {
        std::scoped_lock lock(setting.mutex);
        // Returns a copy made under the lock; the environment is read only after the lock is
        // released.
        if (!setting.folder.empty()) return setting.folder;
    }
    return DefaultFolder();
}

void SetDataProtectionKeyFolder(const std::filesystem::path& folder) {
    Setting& setting = GetSetting();
    std::scoped_lock lock(setting.mutex);
    // An empty path brings the default folder back.
    setting.folder = folder;
}

}  // namespace platform

BOOL CryptProtectData(DATA_BLOB* pDataIn, LPCWSTR szDataDescr, DATA_BLOB* pOptionalEntropy,
                      PVOID pvReserved, CRYPTPROTECT_PROMPTSTRUCT* pPromptStruct, DWORD dwFlags,
                      DATA_BLOB* pDataOut) noexcept {
    if (const DWORD bad =
            CheckCommon(pDataIn, pvReserved, pPromptStruct, dwFlags, pDataOut, pOptionalEntropy);
        bad != ERROR_SUCCESS) {
        return Fail(bad);
    }
    try {
        // A null description is stored as an empty one, so the two cannot be told apart on
        // reading.
        const std::optional<std::u16string> description =
            platform::WideToUtf16(szDataDescr != nullptr ? szDataDescr : L"");
        if (!description) return Fail(ERROR_INVALID_PARAMETER);
        const std::size_t description_bytes = description->size() * 2;
        const std::size_t clear_size = 4 + description_bytes + pDataIn->cbData;
        // The whole blob's size must fit the 32-bit cbData. This is checked before the key is
        // loaded and the buffers are allocated.
        if (clear_size + kHeaderSize + kTagSize > 0xFFFFFFFFu) return Fail(ERROR_INVALID_PARAMETER);

        WipedBytes key(kKeySize);
        if (const DWORD result = LoadKey(key); result != ERROR_SUCCESS) return Fail(result);

        WipedBytes clear(clear_size);
        unsigned char* position = clear.data();
        // For the description "ab" and 3 data bytes the clear text is 04 00 00 00, 61 00 62 00,
        // then the data: 4 + 4 + 3 = 11 bytes, giving a blob of 24 + 11 + 16 = 51.
        for (int i = 0; i < 4; ++i)
            *position++ = static_cast<unsigned char>(description_bytes >> (8 * i));
        for (const char16_t unit : *description) {
            *position++ = static_cast<unsigned char>(unit & 0xFF);
            *position++ = static_cast<unsigned char>(unit >> 8);
        }
        if (pDataIn->cbData != 0) std::memcpy(position, pDataIn->pbData, pDataIn->cbData);

        std::vector<unsigned char> blob(kHeaderSize + clear_size + kTagSize);
        std::memcpy(blob.data(), kMagic.data(), kMagic.size());
        // The header must be complete before StartCipher authenticates it. The nonce is drawn anew
        // for each blob, because GCM breaks down when a nonce is used twice with one key.
        if (!KeyId(key, blob.data() + kMagic.size()) ||
            RAND_bytes(blob.data() + kMagic.size() + kKeyIdSize, kNonceSize) != 1) {
            return Fail(NTE_BAD_KEYSET);
        }
        CipherCtx context = StartCipher(key, blob.data(), pOptionalEntropy, true);
        int written = 0;
        int final_written = 0;
        // GCM cipher text is as long as the clear text, so the tag goes at cipher + clear.size().
        // It can be fetched only after EVP_EncryptFinal_ex.
        unsigned char* cipher = blob.data() + kHeaderSize;
        if (!context ||
            EVP_EncryptUpdate(context.get(), cipher, &written, clear.data(),
                              static_cast<int>(clear.size())) != 1 ||
            EVP_EncryptFinal_ex(context.get(), cipher + written, &final_written) != 1 ||
            EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, kTagSize,
                                cipher + clear.size()) != 1) {
            return Fail(NTE_BAD_DATA);
        }
        BYTE* out = ToLocal(blob.data(), blob.size());
        if (out == nullptr) return Fail(ERROR_NOT_ENOUGH_MEMORY);
        // The output is set only once nothing more can fail. The caller owns the block and frees
        // it with LocalFree.
        pDataOut->pbData = out;
        pDataOut->cbData = static_cast<DWORD>(blob.size());
    } catch (const std::bad_alloc&) {
        return Fail(ERROR_NOT_ENOUGH_MEMORY);
    }
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL CryptUnprotectData(DATA_BLOB* pDataIn, LPWSTR* ppszDataDescr, DATA_BLOB* pOptionalEntropy,
                        PVOID pvReserved, CRYPTPROTECT_PROMPTSTRUCT* pPromptStruct, DWORD dwFlags,
                        DATA_BLOB* pDataOut) noexcept {
    if (const DWORD bad =
            CheckCommon(pDataIn, pvReserved, pPromptStruct, dwFlags, pDataOut, pOptionalEntropy);
        bad != ERROR_SUCCESS) {
        return Fail(bad);
    }
    const std::size_t blob_size = pDataIn->cbData;
    const BYTE* blob = pDataIn->pbData;
    // The length test comes first, so memcmp has bytes to read; a null pointer with zero length
    // stops there too.
    if (blob_size < kMinBlobSize || std::memcmp(blob, kMagic.data(), kMagic.size()) != 0) {
        return Fail(ERROR_INVALID_DATA);
    }
    try {
        WipedBytes key(kKeySize);
        if (const DWORD result = LoadKey(key); result != ERROR_SUCCESS) return Fail(result);
        unsigned char id[kKeyIdSize];
        if (!KeyId(key, id)) return Fail(NTE_BAD_KEYSET);
        // Tells a blob made under another key, which gives NTE_BAD_KEY_STATE, from a damaged one,
        // which gives ERROR_INVALID_DATA.
        if (std::memcmp(id, blob + kMagic.size(), kKeyIdSize) != 0) {
            return Fail(NTE_BAD_KEY_STATE);
        }

        // Cannot wrap: blob_size is at least 44, so clear_size is at least 4.
        const std::size_t clear_size = blob_size - kHeaderSize - kTagSize;
        WipedBytes clear(clear_size);
        CipherCtx context = StartCipher(key, blob, pOptionalEntropy, false);
        std::array<unsigned char, kTagSize> tag{};
        std::memcpy(tag.data(), blob + kHeaderSize + clear_size, kTagSize);
        int written = 0;
        int final_written = 0;
        if (!context ||
            EVP_DecryptUpdate(context.get(), clear.data(), &written, blob + kHeaderSize,
                              static_cast<int>(clear_size)) != 1 ||
            EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, kTagSize, tag.data()) != 1) {
            return Fail(ERROR_INVALID_DATA);
        }
        // The tag is compared here, so the decrypted bytes in clear must not be used before this
        // call succeeds.
        if (EVP_DecryptFinal_ex(context.get(), clear.data() + written, &final_written) != 1) {
            // Other entropy fails the tag the way a changed byte does; both say the blob is bad.
            return Fail(ERROR_INVALID_DATA);
        }

        const unsigned char* position = clear.data();
        const std::size_t description_bytes = static_cast<std::size_t>(position[0]) |
                                              static_cast<std::size_t>(position[1]) << 8 |
                                              static_cast<std::size_t>(position[2]) << 16 |
                                              static_cast<std::size_t>(position[3]) << 24;
        // The count must be whole UTF-16 units and fit behind the 4-byte prefix. With clear_size
        // 11, a count of 4 leaves 3 data bytes, while 8 exceeds 7 and is refused.
        if (description_bytes % 2 != 0 || description_bytes > clear_size - 4) {
            return Fail(ERROR_INVALID_DATA);
        }
        position += 4;
        const std::size_t data_size = clear_size - 4 - description_bytes;

        LPWSTR description = nullptr;
        if (ppszDataDescr != nullptr) {
            std::u16string units(description_bytes / 2, u'\0');
            for (char16_t& unit : units) {
                // Units are put together byte by byte, low byte first, so the result does not
                // depend on the machine's byte order or on alignment.
                unit = static_cast<char16_t>(position[0] | position[1] << 8);
                position += 2;
            }
            const std::wstring text = platform::Utf16ToWide(units);
            description =
                static_cast<LPWSTR>(LocalAlloc(LPTR, (text.size() + 1) * sizeof(wchar_t)));
            if (description == nullptr) return Fail(ERROR_NOT_ENOUGH_MEMORY);
            std::wmemcpy(description, text.c_str(), text.size() + 1);
        }
        // The data's start is worked out from clear.data(), because position has moved only if the
        // caller asked for the description.
        BYTE* data = ToLocal(clear.data() + 4 + description_bytes, data_size);
        if (data == nullptr) {
            // The description has not been handed to the caller yet, so it must be released here.
            LocalFree(description);
            return Fail(ERROR_NOT_ENOUGH_MEMORY);
        }
        if (ppszDataDescr != nullptr) *ppszDataDescr = description;
        pDataOut->pbData = data;
        pDataOut->cbData = static_cast<DWORD>(data_size);
    } catch (const std::bad_alloc&) {
        return Fail(ERROR_NOT_ENOUGH_MEMORY);
    }
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}
