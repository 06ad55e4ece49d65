// What the certificate and catalog calls share: reading a signed message out of a file, the
// message and store objects behind their handles.
#pragma once

#include "kernel/types.h"

#include <openssl/pkcs7.h>

#include <memory>
#include <string>
#include <vector>

namespace platform::detail {

struct Pkcs7Free {
    void operator()(PKCS7* message) const { PKCS7_free(message); }
};
using Pkcs7 = std::unique_ptr<PKCS7, Pkcs7Free>;

// A small DER reader: every length checked against what is left.
class DerReader {
public:
    DerReader(const BYTE* data, std::size_t size) : data_(data), size_(size) {}
    bool AtEnd() const { return at_ == size_; }
    // The next element's tag and contents; false when it is cut or uses a form DER forbids.
    bool Next(BYTE& tag, DerReader& contents) {
        if (size_ - at_ < 2) return false;
        tag = data_[at_];
        if ((tag & 0x1F) == 0x1F) return false;  // multi-byte tags are not used here
        std::size_t at = at_ + 1;
        std::size_t length = data_[at++];
        if (length & 0x80) {
            const std::size_t count = length & 0x7F;
            if (count == 0 || count > 4 || count > size_ - at) return false;
            length = 0;
            for (std::size_t i = 0; i < count; ++i) length = (length << 8) | data_[at++];
        }
        if (length > size_ - at) return false;
        contents = DerReader(data_ + at, length);
        at_ = at + length;
        return true;
    }
    const BYTE* data() const { return data_; }
    std::size_t size() const { return size_; }

private:
    const BYTE* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

// Bytes of a file named by a Windows path, at most limit of them from offset; ERROR_SUCCESS or
// the call's Win32 error. A file shorter than offset gives no bytes.
DWORD ReadFileBytes(const std::wstring& path, std::uint64_t offset, std::uint64_t limit,
                    std::vector<BYTE>& out, std::uint64_t* file_size);

// The signed data of DER bytes; null when they are not PKCS #7 signed data.
Pkcs7 ParseSignedData(const std::vector<BYTE>& der);

// The DER of the PKCS #7 signed data in a PE image's certificate table; false when the file is
// no PE image or its table holds none. An error reading it comes back in error.
bool ReadPeSignature(const std::wstring& path, std::vector<BYTE>& der, DWORD& error);

}  // namespace platform::detail
