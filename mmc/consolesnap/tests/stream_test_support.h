// Reading what a node wrote into a memory stream, as hexadecimal digits.
#pragma once

#include "ole/stream.h"

#include <cstdio>
#include <string>

namespace snapcore_test {

// The bytes as upper-case hexadecimal digits, two a byte.
inline std::string Hex(const std::string& bytes) {
    std::string out;
    for (unsigned char c : bytes) {
        char two[4];
        std::snprintf(two, sizeof two, "%02X", c);
        out += two;
    }
    return out;
}

// Everything written into a memory stream.
inline std::string Written(IStream* stream) {
    LARGE_INTEGER start{};
    ULARGE_INTEGER end{};
    stream->Seek(start, STREAM_SEEK_END, &end);
    stream->Seek(start, STREAM_SEEK_SET, nullptr);
    std::string bytes(static_cast<std::size_t>(end.QuadPart), '\0');
    ULONG read = 0;
    stream->Read(bytes.data(), static_cast<ULONG>(bytes.size()), &read);
    bytes.resize(read);
    return bytes;
}

}  // namespace snapcore_test
