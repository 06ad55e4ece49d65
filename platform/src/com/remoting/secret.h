// Buffers for passwords and the identities that carry them between processes.
#pragma once

#include "com/security.h"

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace platform::remoting::detail {

// Bytes wiped when they go, and whenever the buffer grows.
class SecretBytes {
public:
    SecretBytes() = default;
    SecretBytes(const SecretBytes&) = delete;
    SecretBytes& operator=(const SecretBytes&) = delete;
    ~SecretBytes();
    void Push(unsigned char byte);
    // Appends the UTF-8 form of a code point.
    void PushUtf8(char32_t code);
    const unsigned char* data() const { return bytes_.data(); }
    std::size_t size() const { return bytes_.size(); }

private:
    std::vector<unsigned char> bytes_;
};

// The copy of an identity that a blanket keeps and a login sends.
struct IdentityCopy {
    std::wstring user;
    std::wstring domain;
    SecretBytes password;  // UTF-8
};

// Copies a UNICODE identity; E_INVALIDARG for another form or a null string with a length.
HRESULT CopyIdentity(const COAUTHIDENTITY& identity, IdentityCopy* out);

// CheckAccount with the password as UTF-8 bytes.
HRESULT CheckAccountUtf8(const std::filesystem::path& data_folder, std::wstring_view domain,
                         std::wstring_view user, const unsigned char* password,
                         std::size_t size) noexcept;

// Wipes a buffer.
void Wipe(void* data, std::size_t size) noexcept;

}  // namespace platform::remoting::detail
