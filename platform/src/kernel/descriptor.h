// A kernel object that owns a POSIX file descriptor: files and pipe ends, so that ReadFile,
// WriteFile and CloseHandle work on both.
#pragma once

#include "kernel/handle_table.h"
#include "kernel/types.h"

#include <string>

struct stat;

namespace platform::detail {

class Descriptor : public KernelObject {
public:
    Descriptor(int fd, bool readable, bool writable)
        : fd_(fd), readable_(readable), writable_(writable) {}
    ~Descriptor() override;
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int fd() const { return fd_; }
    bool readable() const { return readable_; }
    bool writable() const { return writable_; }

    // Reads up to size bytes into *done; ERROR_SUCCESS or the Win32 code of the failure.
    virtual DWORD Read(void* buffer, DWORD size, DWORD* done);
    // Writes size bytes, *done gets the count written; ERROR_SUCCESS or the Win32 code.
    virtual DWORD Write(const void* buffer, DWORD size, DWORD* done);

private:
    const int fd_;
    const bool readable_;
    const bool writable_;
};

// The file-system path of a Windows path (separators, "\\?\" prefix); ERROR_SUCCESS or the
// Win32 code that a call on it fails with (null, empty, drive letter, network path, bad text).
DWORD NativePath(LPCWSTR path, std::string* native);

// The Win32 code for an errno of a call on path: ENOENT gives ERROR_PATH_NOT_FOUND when a folder
// on the way is missing, ERROR_FILE_NOT_FOUND otherwise.
DWORD PathError(int error, const std::string& native);

// The FILE_ATTRIBUTE_* of the file at native whose stat is status (never 0).
DWORD AttributesOf(const std::string& native, const struct stat& status);

// True for a local pipe path ("\\.\pipe\<name>", either separator).
bool IsLocalPipePath(LPCWSTR path);
// A client handle on the local pipe path, or INVALID_HANDLE_VALUE with the last error set.
HANDLE OpenPipeClient(LPCWSTR path, DWORD access, DWORD flags);
// Waits until the server has read what was written when descriptor is a pipe end; false for
// other descriptors.
bool FlushPipe(const Descriptor& descriptor);

}  // namespace platform::detail
