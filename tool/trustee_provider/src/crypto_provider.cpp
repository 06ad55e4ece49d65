/*
 * Maps a file into memory and digests it through functions looked up in a library loaded at run
 * time. Both providers follow the same path: mapped_file opens the file, pe_hash_ranges picks the
 * bytes for SHA-256 while MD5 takes the whole content, and hex_text writes the digest as text. A
 * provider's own state is the loaded module and its table of entry points, both filled by the
 * constructor; hash contexts and algorithm handles live within one call. crypto_provider hands out
 * one shared instance, whose kind create_algorithm_provider picks from the Windows version.
 */
#include "trustee_provider/crypto_provider.h"

#include "tool/system/process_once.h"
#include "tool/system/win32exception.h"
#include "tool/system/winapi.h"

#include "crypt/bcrypt.h"
#include "crypt/libeay.h"
#include "kernel/file.h"
#include "kernel/file_mapping.h"
#include "kernel/handle.h"
#include "kernel/last_error.h"
#include "kernel/winerror.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace tool::crypt {
namespace {

constexpr const char* kSource = "tool\\trustee_provider\\crypto_provider";
// These numbers go into a thrown error as its line and tell the failing step. They are plain
// constants, so moving code does not change them, and some stand for several failures, as
// kOpensslLine does.
constexpr int kOpenLine = 61;
constexpr int kSizeLine = 66;
constexpr int kMappingLine = 74;
constexpr int kViewLine = 80;
constexpr int kLoadLine = 128;
constexpr int kEntryLine = 135;
constexpr int kOpenAlgorithmLine = 171;
constexpr int kPropertyLine = 180;
constexpr int kCreateHashLine = 193;
constexpr int kHashDataLine = 201;
constexpr int kFinishLine = 208;
constexpr int kEmptyLine = 233;
constexpr int kOpensslLine = 301;

// Values as ReadWord returns them, low byte first: the file bytes 'M' (0x4D) and 'Z' (0x5A) read
// as 0x5A4D.
constexpr WORD kSignatures[] = {0x5A4D, 0x454E, 0x454C, 0x4550};  // MZ, NE, LE, PE
constexpr WORD kMachineI386 = 0x014C;
// CNG takes at most a ULONG of bytes per call.
constexpr ULONGLONG kMaxCngChunk = 0x80000000u;

[[noreturn]] void Throw(DWORD code, int line) { error::ThrowWin32Error(code, kSource, line); }

[[noreturn]] void ThrowOutOfRange() {
    throw std::out_of_range("get sha256 by ranges failed: message size exceeded");
}

// Puts the value together byte by byte, so the address needs no alignment. Each byte is widened to
// DWORD before the shift, which keeps a top byte of 0x80 or more out of the sign bit of an int.
DWORD ReadDword(const BYTE* at) {
    return DWORD{at[0]} | (DWORD{at[1]} << 8) | (DWORD{at[2]} << 16) | (DWORD{at[3]} << 24);
}

WORD ReadWord(const BYTE* at) { return static_cast<WORD>(at[0] | (at[1] << 8)); }

// A whole file mapped read-only, its 64-bit size, and everything released on every path.
class mapped_file {
public:
    // refuse_empty: the error code to throw for an empty file before mapping it (0: the
    // mapping's own error).
    explicit mapped_file(const std::wstring& path, DWORD refuse_empty = 0) {
        // Sharing for reading alone makes the open fail while another handle has the file open for
        // writing, and refuses new writers as long as this handle is open, so the content stays
        // put during hashing.
        file_ = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
        // Nothing is held yet, so this failure needs no Release, unlike the ones below.
        if (file_ == INVALID_HANDLE_VALUE) Throw(GetLastError(), kOpenLine);
        LARGE_INTEGER size{};
        if (!GetFileSizeEx(file_, &size)) Fail(kSizeLine);
        size_ = static_cast<ULONGLONG>(size.QuadPart);
        // A mapping of an empty file cannot be made. With refuse_empty set, the caller's code is
        // thrown here; with 0, CreateFileMappingW fails below and its own error is reported.
        if (size_ == 0 && refuse_empty != 0) {
            Release();
            Throw(refuse_empty, kEmptyLine);
        }
        // Zero for both size halves means the current size of the file, and zero bytes in
        // MapViewOfFile means the whole mapping. The view therefore needs one free stretch of
        // address space as large as the file.
        mapping_ = CreateFileMappingW(file_, nullptr, PAGE_READONLY, 0, 0, nullptr);
        if (mapping_ == nullptr) Fail(kMappingLine);
        view_ = static_cast<const BYTE*>(MapViewOfFile(mapping_, FILE_MAP_READ, 0, 0, 0));
        if (view_ == nullptr) Fail(kViewLine);
    }
    ~mapped_file() { Release(); }
    mapped_file(const mapped_file&) = delete;
    mapped_file& operator=(const mapped_file&) = delete;

    const BYTE* data() const { return view_; }
    ULONGLONG size() const { return size_; }

private:
    // For failures inside the constructor, where the destructor will not run because the object
    // was never completed. The error code is read before Release, since the closing calls may
    // replace it.
    [[noreturn]] void Fail(int line) {
        const DWORD code = GetLastError();
        Release();
        Throw(code, line);
    }
    // Undoes the constructor in reverse order and skips what was not reached. Resetting the
    // members makes a second call do nothing.
    void Release() {
        if (view_ != nullptr) UnmapViewOfFile(view_);
        if (mapping_ != nullptr) CloseHandle(mapping_);
        if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
        view_ = nullptr;
        mapping_ = nullptr;
        file_ = INVALID_HANDLE_VALUE;
    }

    HANDLE file_ = INVALID_HANDLE_VALUE;
    HANDLE mapping_ = nullptr;
    const BYTE* view_ = nullptr;
    ULONGLONG size_ = 0;
};

// The caller must name the Function type that belongs to the entry point: the cast is unchecked,
// and a wrong signature or calling convention would show only when the function is called.
template <class Function>
Function Entry(HMODULE library, const char* name) {
    const FARPROC function = GetProcAddress(library, name);
    if (function == nullptr) Throw(GetLastError(), kEntryLine);
    return reinterpret_cast<Function>(reinterpret_cast<void*>(function));
}

HMODULE Load(const std::wstring& path) {
    const HMODULE library = LoadLibraryW(path.c_str());
    if (library == nullptr) Throw(GetLastError(), kLoadLine);
    return library;
}

}  // namespace

std::wstring hex_text(const BYTE* bytes, std::size_t count) {
    static constexpr wchar_t kDigits[] = L"0123456789ABCDEF";
    std::wstring text;
    text.reserve(count * 2);
    for (std::size_t i = 0; i < count; ++i) {
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 0xF];
    }
    return text;
}

// Offsets count from the header position stored at byte 60. Skipped are the 4 bytes at header + 88
// and the 8 bytes just before rest. With header 128 and an I386 machine the ranges are 0 to 216,
// 220 to 280 and 288 to the end; for other machines the second ends at 296 and the third starts at
// 304.
hash_ranges pe_hash_ranges(const BYTE* data, ULONGLONG size) {
    if (size < 4) throw std::runtime_error("could not calc hash: size of file less then 4 bytes");
    hash_ranges ranges{};
    const WORD signature = ReadWord(data);
    if (std::find(std::begin(kSignatures), std::end(kSignatures), signature) ==
        std::end(kSignatures)) {
        ranges[0] = {0, size};
        return ranges;
    }
    // The DWORD at offset 60 ends at byte 64, so a shorter file has no readable header offset.
    if (size < 64) ThrowOutOfRange();
    const ULONGLONG header = ReadDword(data + 60);
    // Must come before the machine field is read at header + 4, as the offset comes from the file
    // and may point anywhere. The sum is 64-bit, so even 0xFFFFFFFF + 88 does not wrap.
    if (header + 88 > size) ThrowOutOfRange();
    const bool i386 = ReadWord(data + header + 4) == kMachineI386;
    // The 64-bit optional header is 16 bytes longer ahead of its data directories, hence 176
    // against 160 here and 76 against 60 below.
    const ULONGLONG rest = header + (i386 ? 160 : 176);
    if (rest > size) ThrowOutOfRange();
    ranges[0] = {0, header + 88};
    ranges[1] = {header + 92, i386 ? 60u : 76u};
    ranges[2] = {rest, size - rest};
    for (const hash_range& range : ranges) {
        // Compares the length with what is left after start instead of adding the two, so the test
        // itself cannot overflow.
        if (range.start > size || range.length > size - range.start) ThrowOutOfRange();
    }
    return ranges;
}

std::wstring algorithm_provider::get_md5(const std::wstring& path) {
    std::array<BYTE, 16> scratch{};
    return get_md5(path, scratch);
}

// bcrypt_provider

struct bcrypt_provider::entry_points {
    PFN_BCryptOpenAlgorithmProvider open = nullptr;
    PFN_BCryptGetProperty get_property = nullptr;
    PFN_BCryptCreateHash create_hash = nullptr;
    PFN_BCryptHashData hash_data = nullptr;
    PFN_BCryptFinishHash finish_hash = nullptr;
    PFN_BCryptCloseAlgorithmProvider close = nullptr;
    PFN_BCryptDestroyHash destroy_hash = nullptr;
};

std::wstring bcrypt_provider::library_path() {
    // A 32-bit process needs the 32-bit library, which 64-bit Windows keeps in SysWOW64. The full
    // path also spares the loader a search through other folders.
    return winapi::expand_environment_strings(winapi::is_wow64_process()
                                                  ? L"%SystemRoot%\\SysWOW64\\bcrypt.dll"
                                                  : L"%SystemRoot%\\System32\\bcrypt.dll");
}

bcrypt_provider::bcrypt_provider()
    : library_(Load(library_path())), entries_(std::make_unique<entry_points>()) {
    // A constructor that throws gets no destructor call, so the module has to be freed here before
    // the exception goes on.
    try {
        entries_->open =
            Entry<PFN_BCryptOpenAlgorithmProvider>(library_, "BCryptOpenAlgorithmProvider");
        entries_->get_property = Entry<PFN_BCryptGetProperty>(library_, "BCryptGetProperty");
        entries_->create_hash = Entry<PFN_BCryptCreateHash>(library_, "BCryptCreateHash");
        entries_->hash_data = Entry<PFN_BCryptHashData>(library_, "BCryptHashData");
        entries_->finish_hash = Entry<PFN_BCryptFinishHash>(library_, "BCryptFinishHash");
        entries_->close =
            Entry<PFN_BCryptCloseAlgorithmProvider>(library_, "BCryptCloseAlgorithmProvider");
        entries_->destroy_hash = Entry<PFN_BCryptDestroyHash>(library_, "BCryptDestroyHash");
    } catch (...) {
        FreeLibrary(library_);
        throw;
    }
}

bcrypt_provider::~bcrypt_provider() { FreeLibrary(library_); }

void bcrypt_provider::close_algorithm(void* algorithm) const {
    // A shared_ptr runs its deleter even for a null pointer, hence the test.
    if (algorithm != nullptr) entries_->close(algorithm, 0);
}

std::shared_ptr<void> bcrypt_provider::open_algorithm(const wchar_t* name) const {
    // Tested before opening, because a handle obtained without a close function could not be given
    // back.
    if (entries_->close == nullptr) {
        throw std::invalid_argument("fnBCryptCloseAlgorithmProvider is null");
    }
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    const NTSTATUS status = entries_->open(&algorithm, name, nullptr, 0);
    if (status != STATUS_SUCCESS) Throw(static_cast<DWORD>(status), kOpenAlgorithmLine);
    // The deleter keeps a bare this, so the handle must not outlive the provider. hash_ranges_of
    // keeps to that by holding it in a local variable.
    return std::shared_ptr<void>(algorithm, [this](void* handle) { close_algorithm(handle); });
}

// Feeds the ranges in array order into one hash, so the digest is that of their bytes joined
// together; a range of length 0 adds nothing. The digest buffer must hold digest_size bytes, and a
// failed status is thrown unchanged as the error code.
std::wstring bcrypt_provider::hash_ranges_of(const wchar_t* name, const BYTE* data,
                                             const hash_ranges& ranges, BYTE* digest,
                                             std::size_t digest_size) const {
    const std::shared_ptr<void> algorithm = open_algorithm(name);
    ULONG length = 0, got = 0;
    NTSTATUS status =
        entries_->get_property(algorithm.get(), BCRYPT_HASH_LENGTH,
                               reinterpret_cast<PUCHAR>(&length), sizeof(length), &got, 0);
    if (status != STATUS_SUCCESS) Throw(static_cast<DWORD>(status), kPropertyLine);
    // The length CNG reports must equal the caller's buffer size, because BCryptFinishHash below
    // is told to write that many bytes into digest.
    if (length != digest_size) Throw(ERROR_BAD_ARGUMENTS, kPropertyLine);
    BCRYPT_HASH_HANDLE raw_hash = nullptr;
    status = entries_->create_hash(algorithm.get(), &raw_hash, nullptr, 0, nullptr, 0, 0);
    if (status != STATUS_SUCCESS) Throw(static_cast<DWORD>(status), kCreateHashLine);
    // Declared after algorithm and so destroyed before it: the hash object goes first, then the
    // provider handle it was made from.
    const std::shared_ptr<void> hash(raw_hash,
                                     [this](void* handle) { entries_->destroy_hash(handle); });
    for (const hash_range& range : ranges) {
        for (ULONGLONG done = 0; done < range.length;) {
            // A range of 5 GiB goes in as pieces of 2, 2 and 1 GiB. The cap also makes the cast to
            // ULONG below lossless.
            const ULONGLONG chunk = std::min(range.length - done, kMaxCngChunk);
            status = entries_->hash_data(hash.get(), const_cast<PUCHAR>(data + range.start + done),
                                         static_cast<ULONG>(chunk), 0);
            if (status != STATUS_SUCCESS) Throw(static_cast<DWORD>(status), kHashDataLine);
            done += chunk;
        }
    }
    status = entries_->finish_hash(hash.get(), digest, length, 0);
    if (status != STATUS_SUCCESS) Throw(static_cast<DWORD>(status), kFinishLine);
    return hex_text(digest, digest_size);
}

std::wstring bcrypt_provider::get_md5(const std::wstring& path, std::array<BYTE, 16>& digest) {
    const mapped_file file(path);
    std::array<BYTE, 16> result{};
    const hash_ranges whole{hash_range{0, file.size()}, hash_range{}, hash_range{}};
    std::wstring text =
        hash_ranges_of(BCRYPT_MD5_ALGORITHM, file.data(), whole, result.data(), result.size());
    // The caller's array is written after hashing has succeeded, so it keeps its old content when
    // an exception is thrown.
    digest = result;
    return text;
}

std::wstring bcrypt_provider::get_sha256(const std::wstring& path) {
    // An empty file is reported as ERROR_BAD_LENGTH; one of 1 to 3 bytes passes here and is
    // refused by pe_hash_ranges.
    const mapped_file file(path, ERROR_BAD_LENGTH);
    const hash_ranges ranges = pe_hash_ranges(file.data(), file.size());
    std::array<BYTE, 32> digest{};
    return hash_ranges_of(BCRYPT_SHA256_ALGORITHM, file.data(), ranges, digest.data(),
                          digest.size());
}

// openssl_provider

struct openssl_provider::entry_points {
    PFN_SHA256_Init sha256_init = nullptr;
    PFN_SHA256_Update sha256_update = nullptr;
    PFN_SHA256_Final sha256_final = nullptr;
    PFN_MD5_Init md5_init = nullptr;
    PFN_MD5_Update md5_update = nullptr;
    PFN_MD5_Final md5_final = nullptr;
};

std::wstring openssl_provider::library_path() {
    // module_folder's result is joined to the name directly, so it has to end with a separator.
    return winapi::module_folder(nullptr) + L"libeay.dll";
}

openssl_provider::openssl_provider()
    : library_(Load(library_path())), entries_(std::make_unique<entry_points>()) {
    try {
        entries_->sha256_init = Entry<PFN_SHA256_Init>(library_, "SHA256_Init");
        entries_->sha256_update = Entry<PFN_SHA256_Update>(library_, "SHA256_Update");
        entries_->sha256_final = Entry<PFN_SHA256_Final>(library_, "SHA256_Final");
        entries_->md5_init = Entry<PFN_MD5_Init>(library_, "MD5_Init");
        entries_->md5_update = Entry<PFN_MD5_Update>(library_, "MD5_Update");
        entries_->md5_final = Entry<PFN_MD5_Final>(library_, "MD5_Final");
    } catch (...) {
        FreeLibrary(library_);
        throw;
    }
}

openssl_provider::~openssl_provider() { FreeLibrary(library_); }

std::wstring openssl_provider::get_md5(const std::wstring& path, std::array<BYTE, 16>& digest) {
    const mapped_file file(path);
    MD5_CTX context{};
    std::array<BYTE, 16> result{};
    if (entries_->md5_init(&context) != 1) Throw(ERROR_NOT_ENOUGH_MEMORY, kOpensslLine);
    // Once set up, the context is always finished, so the library keeps nothing of it.
    const bool fed = entries_->md5_update(&context, file.data(), file.size()) == 1;
    const bool finished = entries_->md5_final(result.data(), &context) == 1;
    if (!fed || !finished) Throw(ERROR_INVALID_DATA, kOpensslLine);
    digest = result;
    return hex_text(result.data(), result.size());
}

std::wstring openssl_provider::get_sha256(const std::wstring& path) {
    // No code is given for empty files here, so they fail with the mapping's own error.
    const mapped_file file(path);
    const hash_ranges ranges = pe_hash_ranges(file.data(), file.size());
    SHA256_CTX context{};
    std::array<BYTE, 32> digest{};
    if (entries_->sha256_init(&context) != 1) Throw(ERROR_NOT_ENOUGH_MEMORY, kOpensslLine);
    bool fed = true;
    for (const hash_range& range : ranges) {
        if (range.length == 0) continue;
        // After one failed update the remaining ranges are skipped, but the loop runs out and
        // SHA256_Final is still called on the context.
        fed = fed && entries_->sha256_update(&context, file.data() + range.start,
                                             static_cast<std::size_t>(range.length)) == 1;
    }
    const bool finished = entries_->sha256_final(digest.data(), &context) == 1;
    if (!fed || !finished) Throw(ERROR_INVALID_DATA, kOpensslLine);
    return hex_text(digest.data(), digest.size());
}

std::shared_ptr<algorithm_provider> create_algorithm_provider() {
    const winapi::os_info info = winapi::read_os_info();
    if (info.version.dwMajorVersion < 6) return std::make_shared<openssl_provider>();
    return std::make_shared<bcrypt_provider>();
}

namespace {

// The static is built by the first call that gets through. If create_algorithm_provider throws, it
// stays unbuilt and the next call runs the initializer again.
std::shared_ptr<algorithm_provider>& ProcessProvider() {
    static std::shared_ptr<algorithm_provider> provider = create_algorithm_provider();
    return provider;
}

}  // namespace

std::shared_ptr<algorithm_provider> crypto_provider() {
    // One flag for all callers. The lambda makes the call that builds the static in
    // ProcessProvider, and the call after it returns a copy of the pointer, so callers share
    // ownership of one provider.
    static volatile LONG created = 0;
    winapi::process_once([] { ProcessProvider(); }, created);
    return ProcessProvider();
}

}  // namespace tool::crypt
