// The MD5 digest of a byte range, at once or fed in pieces.
#pragma once

#include <array>
#include <cstddef>
#include <memory>

namespace basalt {

// 16 bytes: the state words A, B, C, D, each least significant byte first.
using Md5Digest = std::array<unsigned char, 16>;

// The MD5 digest of size bytes at data (data may be null when size is 0).
// Note: throws std::runtime_error only when the digest library itself fails.
Md5Digest ComputeMd5(const void* data, std::size_t size);

// The digest of bytes fed in pieces: the same as ComputeMd5 of all pieces joined. Finish ends
// it; feeding after Finish starts a new digest. Throws as ComputeMd5.
class Md5Hasher {
public:
    Md5Hasher();
    ~Md5Hasher();
    Md5Hasher(const Md5Hasher&) = delete;
    Md5Hasher& operator=(const Md5Hasher&) = delete;

    void Update(const void* data, std::size_t size);
    Md5Digest Finish();

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace basalt
