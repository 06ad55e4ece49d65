// Digests of files for rules that name an executable: MD5 and a SHA-256 that leaves out the PE
// header's checksum and certificate-table entry, by one provider per process over CNG
// (bcrypt.dll) or, on systems before 6.0, over the crypto library libeay.dll.
#pragma once

#include "kernel/module_loader.h"
#include "kernel/types.h"

#include <array>
#include <memory>
#include <string>

// Note: inside tool, as POSIX declares a function crypt at global scope.
namespace tool::crypt {

// The bytes as two upper-case hex digits each, no separators.
std::wstring hex_text(const BYTE* bytes, std::size_t count);

// One byte range of a file to hash.
struct hash_range {
    ULONGLONG start = 0;
    ULONGLONG length = 0;
};
using hash_ranges = std::array<hash_range, 3>;

// The ranges the PE-aware SHA-256 hashes of a file of size bytes beginning with data: for an
// executable (MZ, NE, LE or PE) everything but the CheckSum field and the certificate-table
// entry, else the whole file. Throws std::runtime_error "could not calc hash: size of file less
// then 4 bytes" below 4 bytes, std::out_of_range "get sha256 by ranges failed: message size
// exceeded" when the header offset or a range lies beyond the end. Sums are 64-bit: no offset
// read from the file can wrap.
hash_ranges pe_hash_ranges(const BYTE* data, ULONGLONG size);

// Abstract provider; held by shared pointer, not copyable. Every call opens, maps and closes the
// file itself. Failures throw error::win32exception (Windows and CNG failures), std::runtime_error,
// std::out_of_range (see pe_hash_ranges) or std::invalid_argument.
class algorithm_provider {
public:
    algorithm_provider() = default;
    virtual ~algorithm_provider() = default;
    algorithm_provider(const algorithm_provider&) = delete;
    algorithm_provider& operator=(const algorithm_provider&) = delete;

    // The MD5 of the file's content as 32 upper-case hex digits.
    virtual std::wstring get_md5(const std::wstring& path);
    // The same, with the raw digest in digest.
    virtual std::wstring get_md5(const std::wstring& path, std::array<BYTE, 16>& digest) = 0;
    // The PE-aware SHA-256 of the file as 64 upper-case hex digits.
    virtual std::wstring get_sha256(const std::wstring& path) = 0;
};

// Over bcrypt.dll of the system folder (SysWOW64 for a 32-bit process on 64-bit Windows).
class bcrypt_provider : public algorithm_provider {
public:
    // Loads the library and takes its seven entry points; throws error::win32exception with the
    // last error when one is missing.
    bcrypt_provider();
    ~bcrypt_provider() override;

    using algorithm_provider::get_md5;
    std::wstring get_md5(const std::wstring& path, std::array<BYTE, 16>& digest) override;
    std::wstring get_sha256(const std::wstring& path) override;

    // The deleter of an algorithm handle.
    void close_algorithm(void* algorithm) const;

    // The path the library is loaded from.
    static std::wstring library_path();

private:
    struct entry_points;
    std::shared_ptr<void> open_algorithm(const wchar_t* name) const;
    std::wstring hash_ranges_of(const wchar_t* algorithm, const BYTE* data,
                                const hash_ranges& ranges, BYTE* digest,
                                std::size_t digest_size) const;

    HMODULE library_ = nullptr;
    std::unique_ptr<entry_points> entries_;
};

// Over libeay.dll in the executable's folder.
class openssl_provider : public algorithm_provider {
public:
    // Loads the library and takes its six entry points; throws error::win32exception with the
    // last error when one is missing.
    openssl_provider();
    ~openssl_provider() override;

    using algorithm_provider::get_md5;
    std::wstring get_md5(const std::wstring& path, std::array<BYTE, 16>& digest) override;
    std::wstring get_sha256(const std::wstring& path) override;

    // The path the library is loaded from.
    static std::wstring library_path();

private:
    struct entry_points;
    HMODULE library_ = nullptr;
    std::unique_ptr<entry_points> entries_;
};

// A new provider for the running system: openssl_provider before version 6, else
// bcrypt_provider.
std::shared_ptr<algorithm_provider> create_algorithm_provider();

// The process's provider, made on first use (safely against concurrent first callers) and kept
// to the end; a failed creation is tried again by the next call.
std::shared_ptr<algorithm_provider> crypto_provider();

}  // namespace tool::crypt
