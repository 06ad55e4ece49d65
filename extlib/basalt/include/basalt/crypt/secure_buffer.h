// A growable byte buffer for secrets (passwords, key blobs) that wipes its bytes before its
// storage is released.
#pragma once

#include <cstddef>
#include <string_view>

namespace basalt {

// Bytes in use are overwritten with zeros (by a wipe the compiler cannot drop) on destruction,
// when resized (the old storage, after its bytes are copied), cleared or reassigned.
class SecureBuffer {
public:
    SecureBuffer() = default;
    // size zero bytes.
    explicit SecureBuffer(std::size_t size);
    // A copy of size bytes at data.
    SecureBuffer(const void* data, std::size_t size);
    ~SecureBuffer();
    SecureBuffer(const SecureBuffer& other);
    SecureBuffer& operator=(const SecureBuffer& other);
    SecureBuffer(SecureBuffer&& other) noexcept;
    SecureBuffer& operator=(SecureBuffer&& other) noexcept;

    unsigned char* Data() { return data_; }
    const unsigned char* Data() const { return data_; }
    std::size_t Size() const { return size_; }
    bool Empty() const { return size_ == 0; }

    // New zero-filled storage of size bytes; the old bytes are copied up to the smaller size,
    // then the old storage is wiped and released.
    void Resize(std::size_t size);
    // Wipes and releases the storage; the buffer is then empty.
    void Clear();
    // Wipes the old content and holds a copy of size bytes at data.
    void Assign(const void* data, std::size_t size);
    // Appends size bytes (through Resize, so the old storage is wiped).
    void Append(const void* data, std::size_t size);

    void Swap(SecureBuffer& other) noexcept;

private:
    unsigned char* data_ = nullptr;
    std::size_t size_ = 0;
};

// The UTF-16LE bytes of text (two bytes per unit, surrogate pairs for characters above U+FFFF,
// no terminating NUL) into out, which is wiped first; false (out empty) for a value above
// U+10FFFF. No other copy of the text is made on the way.
bool CopyUtf16Bytes(std::wstring_view text, SecureBuffer& out);

}  // namespace basalt
