/*
 * Keeps bytes in a heap block that is wiped with OPENSSL_cleanse before it is freed, and turns
 * wide text into UTF-16 bytes in such a block. Resize, Assign and Append of at least one byte move
 * the content to a new block and wipe the old one, so no copy stays behind in freed memory. A
 * pointer from Data() is therefore stale after these calls.
 */
#include "basalt/crypt/secure_buffer.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

namespace basalt {
namespace {

unsigned char* NewZeroed(std::size_t size) {
    // An empty buffer owns no block: its pointer is null, which Wipe accepts.
    if (size == 0) return nullptr;
    auto* data = new unsigned char[size];
    std::memset(data, 0, size);
    return data;
}

void Wipe(unsigned char* data, std::size_t size) {
    if (data == nullptr) return;
    OPENSSL_cleanse(data, size);
    delete[] data;
}

}  // namespace

SecureBuffer::SecureBuffer(std::size_t size) : data_(NewZeroed(size)), size_(size) {}

SecureBuffer::SecureBuffer(const void* data, std::size_t size) : SecureBuffer(size) {
    if (size != 0) std::memcpy(data_, data, size);
}

SecureBuffer::~SecureBuffer() { Wipe(data_, size_); }

SecureBuffer::SecureBuffer(const SecureBuffer& other) : SecureBuffer(other.data_, other.size_) {}

SecureBuffer& SecureBuffer::operator=(const SecureBuffer& other) {
    if (this != &other) Assign(other.data_, other.size_);
    return *this;
}

SecureBuffer::SecureBuffer(SecureBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

SecureBuffer& SecureBuffer::operator=(SecureBuffer&& other) noexcept {
    if (this == &other) return *this;
    Clear();
    Swap(other);
    return *this;
}

void SecureBuffer::Resize(std::size_t size) {
    // Allocated before the old block is touched, so a failed allocation leaves the buffer
    // unchanged. Growing from 3 to 5 bytes keeps the 3 and leaves the last 2 zero.
    unsigned char* data = NewZeroed(size);
    if (size_ != 0 && size != 0) std::memcpy(data, data_, std::min(size, size_));
    Wipe(data_, size_);
    data_ = data;
    size_ = size;
}

void SecureBuffer::Clear() {
    Wipe(data_, size_);
    data_ = nullptr;
    size_ = 0;
}

void SecureBuffer::Assign(const void* data, std::size_t size) {
    // Copied before Clear, so data may point into this buffer itself.
    SecureBuffer copy(data, size);
    Clear();
    Swap(copy);
}

void SecureBuffer::Append(const void* data, std::size_t size) {
    if (size == 0) return;
    const std::size_t old_size = size_;
    // Resize frees the old block before the copy below, so data must not point into this buffer.
    Resize(old_size + size);
    std::memcpy(data_ + old_size, data, size);
}

void SecureBuffer::Swap(SecureBuffer& other) noexcept {
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
}

// Works for 16-bit and 32-bit wchar_t. The first pass checks each value and counts the units, so
// the second can fill one block of the exact size; a value above 0x10FFFF clears out and returns
// false.
bool CopyUtf16Bytes(std::wstring_view text, SecureBuffer& out) {
    std::size_t units = 0;
    for (const wchar_t c : text) {
        if (static_cast<std::uint32_t>(c) > 0x10FFFF) {
            out.Clear();
            return false;
        }
        units += static_cast<std::uint32_t>(c) > 0xFFFF ? 2 : 1;
    }
    SecureBuffer bytes(units * 2);
    unsigned char* position = bytes.Data();
    auto put = [&position](std::uint32_t unit) {
        *position++ = static_cast<unsigned char>(unit & 0xFF);
        *position++ = static_cast<unsigned char>(unit >> 8);
    };
    for (const wchar_t c : text) {
        const auto value = static_cast<std::uint32_t>(c);
        if (value <= 0xFFFF) {
            put(value);
            continue;
        }
        // Values above 0xFFFF become a surrogate pair. For 0x1F600 the rest is 0xF600, which gives
        // 0xD83D and 0xDE00, stored as 3D D8 00 DE.
        put(0xD800 + ((value - 0x10000) >> 10));
        put(0xDC00 + ((value - 0x10000) & 0x3FF));
    }
    out = std::move(bytes);
    return true;
}

}  // namespace basalt
