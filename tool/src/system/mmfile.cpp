#include "tool/system/mmfile.h"

#include "basalt/util/scoped_handle.h"
#include "tool/system/win32exception.h"

#include "kernel/file.h"
#include "kernel/file_mapping.h"
#include "kernel/last_error.h"
#include "kernel/winerror.h"

#include <algorithm>
#include <utility>

namespace winapi {
namespace {

constexpr const char* kSource = "tool/system/mmfile";
constexpr DWORD kReadChunk = 1u << 30;

[[noreturn]] void Raise(std::int32_t line) {
    error::ThrowWin32Error(GetLastError(), kSource, line);
}

// Unmaps a view unless it is handed over.
class ViewGuard {
public:
    explicit ViewGuard(void* view) : view_(view) {}
    ~ViewGuard() {
        if (view_) UnmapViewOfFile(view_);
    }
    ViewGuard(const ViewGuard&) = delete;
    ViewGuard& operator=(const ViewGuard&) = delete;

    BYTE* get() const { return static_cast<BYTE*>(view_); }
    BYTE* Release() { return static_cast<BYTE*>(std::exchange(view_, nullptr)); }

private:
    void* view_;
};

// Copies the whole content of an opened file into a new view: its first byte, *size its length.
// The full 64-bit size is used and the file is read until all of it is in.
BYTE* CopyFile(HANDLE opened, ULONGLONG* size) {
    const ScopedHandle file(opened == INVALID_HANDLE_VALUE ? nullptr : opened);
    if (!file.get()) Raise(__LINE__);
    LARGE_INTEGER length{};
    if (!GetFileSizeEx(file.get(), &length)) Raise(__LINE__);
    const auto total = static_cast<ULONGLONG>(length.QuadPart);

    const ScopedHandle mapping(CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE,
                                                  static_cast<DWORD>(total >> 32),
                                                  static_cast<DWORD>(total), nullptr));
    if (!mapping.get()) Raise(__LINE__);
    ViewGuard view(MapViewOfFile(mapping.get(), FILE_MAP_WRITE, 0, 0, 0));
    if (!view.get()) Raise(__LINE__);

    ULONGLONG done = 0;
    while (done < total) {
        const auto chunk = static_cast<DWORD>(std::min<ULONGLONG>(total - done, kReadChunk));
        DWORD got = 0;
        if (!ReadFile(file.get(), view.get() + done, chunk, &got, nullptr)) Raise(__LINE__);
        if (got == 0) {
            // The file shrank after its size was taken: a partial copy would hash wrongly.
            error::ThrowWin32Error(ERROR_HANDLE_EOF, kSource, __LINE__);
        }
        done += got;
    }
    *size = total;
    return view.Release();
}

}  // namespace

MemoryMappedFile::MemoryMappedFile(const std::string& path) {
    data_ = CopyFile(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr),
                     &size_);
}

MemoryMappedFile::MemoryMappedFile(const std::wstring& path) {
    data_ = CopyFile(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr),
                     &size_);
}

MemoryMappedFile::~MemoryMappedFile() {
    if (data_) UnmapViewOfFile(data_);
}

}  // namespace winapi
