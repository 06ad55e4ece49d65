#include "tool/system/file_md5.h"

#include "basalt/util/scoped_handle.h"

#include "kernel/file.h"

#include <algorithm>
#include <exception>
#include <vector>

namespace winapi {
namespace {

// Small enough to stay in the processor's cache between the read and the hash, so reading costs
// next to nothing beside the digest.
constexpr DWORD kChunk = 128 * 1024;

// The file is opened as for a whole-file copy and read piece by piece into the digest, so that
// no copy of the whole file is needed. The size is taken first, in full; a file that ends
// before it, or an empty one, is refused.
bool HashFile(HANDLE opened, basalt::Md5Digest& digest) {
    const ScopedHandle file(opened == INVALID_HANDLE_VALUE ? nullptr : opened);
    if (!file.get()) return false;
    LARGE_INTEGER length{};
    if (!GetFileSizeEx(file.get(), &length) || length.QuadPart <= 0) return false;
    try {
        std::vector<unsigned char> buffer(kChunk);
        basalt::Md5Hasher hasher;
        auto left = static_cast<ULONGLONG>(length.QuadPart);
        while (left > 0) {
            const auto want = static_cast<DWORD>(std::min<ULONGLONG>(left, kChunk));
            DWORD got = 0;
            if (!ReadFile(file.get(), buffer.data(), want, &got, nullptr) || got == 0) {
                return false;
            }
            hasher.Update(buffer.data(), got);
            left -= got;
        }
        digest = hasher.Finish();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

bool ComputeFileMd5(const std::string& path, basalt::Md5Digest& digest) {
    return HashFile(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr),
                    digest);
}

bool ComputeFileMd5(const std::wstring& path, basalt::Md5Digest& digest) {
    return HashFile(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr),
                    digest);
}

}  // namespace winapi
