/*
 * Reads parts of a file named by a Windows path and finds the PKCS #7 signature embedded in a PE
 * image. ReadPeSignature calls ReadFileBytes twice, first for the headers and then for the
 * certificate table they point to, and cuts the DER out of the table's first entry.
 * ParseSignedData turns such DER into an OpenSSL object. The functions share no state.
 */
#include "signed_file.h"

#include "kernel/descriptor.h"
#include "kernel/errno_error.h"
#include "kernel/winerror.h"

#include <fcntl.h>
#include <openssl/objects.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::detail {
namespace {

constexpr std::uint64_t kHeaderBytes = 4096;
constexpr std::uint64_t kMaxSignatureBytes = 64u << 20;
constexpr WORD kWinCertTypePkcsSignedData = 2;

// Little-endian; the caller must have checked that at + 4 bytes are there.
std::uint32_t Dword(const std::vector<BYTE>& b, std::size_t at) {
    return std::uint32_t{b[at]} | (std::uint32_t{b[at + 1]} << 8) |
           (std::uint32_t{b[at + 2]} << 16) | (std::uint32_t{b[at + 3]} << 24);
}

WORD Word(const std::vector<BYTE>& b, std::size_t at) {
    return static_cast<WORD>(b[at] | (b[at + 1] << 8));
}

}  // namespace

DWORD ReadFileBytes(const std::wstring& path, std::uint64_t offset, std::uint64_t limit,
                    std::vector<BYTE>& out, std::uint64_t* file_size) {
    out.clear();
    std::string native;
    if (const DWORD error = NativePath(path.c_str(), &native); error != ERROR_SUCCESS) {
        return error;
    }
    const int fd = ::open(native.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return PathError(errno, native);
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        return ERROR_ACCESS_DENIED;
    }
    const auto size = static_cast<std::uint64_t>(status.st_size);
    if (file_size != nullptr) *file_size = size;
    if (offset < size) {
        // Taking the smaller value clips the read at the end of the file: offset 4000 and limit
        // 4096 in a file of 5000 bytes give 1000.
        out.resize(static_cast<std::size_t>(std::min(limit, size - offset)));
        std::size_t done = 0;
        while (done < out.size()) {
            const ssize_t got = ::pread(fd, out.data() + done, out.size() - done,
                                        static_cast<off_t>(offset + done));
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) break;
            done += static_cast<std::size_t>(got);
        }
        out.resize(done);
    }
    ::close(fd);
    return ERROR_SUCCESS;
}

Pkcs7 ParseSignedData(const std::vector<BYTE>& der) {
    if (der.empty() || der.size() > 0x7FFFFFFF) return nullptr;
    // d2i_PKCS7 moves the pointer it is given, so it gets a copy.
    const unsigned char* at = der.data();
    Pkcs7 message(d2i_PKCS7(nullptr, &at, static_cast<long>(der.size())));
    if (!message || !PKCS7_type_is_signed(message.get())) return nullptr;
    return message;
}

bool ReadPeSignature(const std::wstring& path, std::vector<BYTE>& der, DWORD& error) {
    std::vector<BYTE> head;
    std::uint64_t size = 0;
    error = ReadFileBytes(path, 0, kHeaderBytes, head, &size);
    if (error != ERROR_SUCCESS) return false;
    // False with error still ERROR_SUCCESS means that there is no usable signature, not that
    // reading failed. The 64 bytes cover the DOS header, whose last field, at 60, locates the PE
    // header.
    if (head.size() < 64 || head[0] != 'M' || head[1] != 'Z') return false;
    const std::uint64_t pe = Dword(head, 60);
    // The sum is 64-bit, so a huge offset cannot wrap. 24 is the signature plus the COFF header.
    if (pe + 24 + 2 > head.size() || Dword(head, static_cast<std::size_t>(pe)) != 0x00004550) {
        return false;
    }
    const WORD magic = Word(head, static_cast<std::size_t>(pe + 24));
    std::uint64_t directories = 0;
    if (magic == 0x010B) {
        directories = pe + 24 + 96;
    } else if (magic == 0x020B) {
        directories = pe + 24 + 112;
    } else {
        return false;
    }
    if (directories + 5 * 8 > head.size()) return false;
    // The directory count sits just before the directories; the certificate table is the fifth, at
    // 4 * 8 = 32.
    if (Dword(head, static_cast<std::size_t>(directories - 4)) < 5) return false;
    const std::uint64_t table = Dword(head, static_cast<std::size_t>(directories + 32));
    const std::uint64_t table_size = Dword(head, static_cast<std::size_t>(directories + 36));
    // This directory holds a file offset, not a memory address. Testing table > size first keeps
    // size - table from wrapping.
    if (table == 0 || table_size < 8 || table > size || table_size > size - table ||
        table_size > kMaxSignatureBytes) {
        return false;
    }
    std::vector<BYTE> entry;
    error = ReadFileBytes(path, table, table_size, entry, nullptr);
    if (error != ERROR_SUCCESS) return false;
    if (entry.size() < 8) return false;
    // The length includes the entry's own 8-byte header, so 1288 means 1280 bytes of DER.
    const std::uint32_t length = Dword(entry, 0);
    if (length < 8 || length > entry.size() || Word(entry, 6) != kWinCertTypePkcsSignedData) {
        return false;
    }
    der.assign(entry.begin() + 8, entry.begin() + length);
    return true;
}

}  // namespace platform::detail
