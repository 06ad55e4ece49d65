/*
 * Puts file mappings and views, as Win32 callers expect them, on top of mmap. CreateFileMappingW
 * gets a descriptor from a new memory file or from an open regular file, and wraps it with its
 * size and writability in a handle object. MapViewOfFile checks each request against that object,
 * maps the range shared and records the view's length. UnmapViewOfFile needs that record, since
 * its caller passes an address alone while munmap wants a length too. Views don't depend on the
 * mapping's handle: the kernel keeps the memory until the last view goes.
 */
#include "kernel/file_mapping.h"

#include "kernel/descriptor.h"
#include "kernel/errno_error.h"
#include "kernel/handle_table.h"
#include "kernel/last_error.h"
#include "kernel/winerror.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <memory>
#include <mutex>

namespace {

// View offsets must be multiples of this, which is stricter than the page alignment mmap itself
// asks for.
constexpr ULONGLONG kAllocationGranularity = 65536;

// The memory of a mapping: a memory file that views map shared.
class Mapping : public platform::KernelObject {
public:
    // Takes ownership of fd: the destructor closes it, so no one else may.
    Mapping(int fd, ULONGLONG size, bool writable) : fd_(fd), size_(size), writable_(writable) {}
    ~Mapping() override { close(fd_); }
    Mapping(const Mapping&) = delete;
    Mapping& operator=(const Mapping&) = delete;

    int fd() const { return fd_; }
    ULONGLONG size() const { return size_; }
    bool writable() const { return writable_; }

private:
    const int fd_;
    const ULONGLONG size_;
    const bool writable_;
};

// Views by their first byte, with their length for munmap.
struct Views {
    // Guards lengths, which threads mapping and unmapping at the same time share.
    std::mutex mutex;
    std::map<const void*, std::size_t> lengths;
};

Views& GetViews() {
    static Views* views = new Views;  // views may be unmapped during exit
    return *views;
}

}  // namespace

namespace {

// The memory file of a mapping backed by the paging file; -1 with the last error set.
int PagingFile(ULONGLONG size) {
    const int fd = memfd_create("mapping", MFD_CLOEXEC);
    if (fd < 0) {
        platform::SetLastErrorFromErrno(errno);
        return -1;
    }
    // A new memory file is empty; growing it gives size bytes that read as zero.
    if (ftruncate(fd, static_cast<off_t>(size)) != 0) {
        // Saved first because close may overwrite errno.
        const int error = errno;
        close(fd);
        // A size that off_t can't hold ends here: 2^63 turns negative in the cast, and ftruncate
        // answers EINVAL.
        SetLastError(error == EFBIG || error == EINVAL ? ERROR_NOT_ENOUGH_MEMORY
                                                       : platform::Win32ErrorFromErrno(error));
        return -1;
    }
    return fd;
}

// A descriptor of its own on an open file, grown to size for a writable mapping; *size 0
// takes the file's size. -1 with the last error set.
int MappedFile(HANDLE file, bool writable, ULONGLONG* size) {
    const auto descriptor = platform::LookupHandleAs<platform::detail::Descriptor>(file);
    struct stat status;
    if (!descriptor || ::fstat(descriptor->fd(), &status) != 0 || !S_ISREG(status.st_mode)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return -1;
    }
    // Read access is needed even for a writable mapping, as views are mapped with PROT_READ in
    // both cases.
    if (!descriptor->readable() || (writable && !descriptor->writable())) {
        SetLastError(ERROR_ACCESS_DENIED);
        return -1;
    }
    const auto length = static_cast<ULONGLONG>(status.st_size);
    if (*size == 0) {
        if (length == 0) {
            SetLastError(ERROR_FILE_INVALID);
            return -1;
        }
        *size = length;
    }
    if (*size > length && !writable) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return -1;
    }
    // This lengthens the caller's real file. A size below the file's length leaves the file as it
    // is and only limits the views.
    if (*size > length && ::ftruncate(descriptor->fd(), static_cast<off_t>(*size)) != 0) {
        platform::SetLastErrorFromErrno(errno);
        return -1;
    }
    // The duplicate lets the mapping live on after the caller closes the file handle.
    const int fd = ::fcntl(descriptor->fd(), F_DUPFD_CLOEXEC, 0);
    if (fd < 0) platform::SetLastErrorFromErrno(errno);
    return fd;
}

}  // namespace

HANDLE CreateFileMappingW(HANDLE file, SECURITY_ATTRIBUTES* /*security*/, DWORD protect,
                          DWORD size_high, DWORD size_low, LPCWSTR name) noexcept {
    if (name != nullptr) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    // High 1 and low 0 make 4294967296 bytes.
    ULONGLONG size = static_cast<ULONGLONG>(size_high) << 32 | size_low;
    const bool paging = file == INVALID_HANDLE_VALUE;
    // Size 0 means "as long as the file", which has no meaning without a file.
    if ((protect != PAGE_READONLY && protect != PAGE_READWRITE) || (paging && size == 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const bool writable = protect == PAGE_READWRITE;
    // MappedFile may replace a size of 0, so the object below is built with the final one.
    const int fd = paging ? PagingFile(size) : MappedFile(file, writable, &size);
    if (fd < 0) return nullptr;
    try {
        const HANDLE handle =
            platform::RegisterHandle(std::make_shared<Mapping>(fd, size, writable));
        SetLastError(ERROR_SUCCESS);
        return handle;
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
}

LPVOID MapViewOfFile(HANDLE mapping, DWORD access, DWORD offset_high, DWORD offset_low,
                     SIZE_T bytes) noexcept {
    const auto object = platform::LookupHandleAs<Mapping>(mapping);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    const bool write = (access & FILE_MAP_WRITE) != 0;
    if (write && !object->writable()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    const ULONGLONG offset = static_cast<ULONGLONG>(offset_high) << 32 | offset_low;
    // Offset 65536 passes, 4096 does not.
    if (offset % kAllocationGranularity != 0) {
        SetLastError(ERROR_MAPPED_ALIGNMENT);
        return nullptr;
    }
    // Subtracting avoids the overflow that offset + bytes could have, and the first test keeps the
    // subtraction from wrapping. With size 100000 and offset 65536, up to 34464 bytes may be asked
    // for.
    if (offset >= object->size() || bytes > object->size() - offset) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const std::size_t length = bytes == 0 ? object->size() - offset : bytes;
    void* view = mmap(nullptr, length, write ? PROT_READ | PROT_WRITE : PROT_READ, MAP_SHARED,
                      object->fd(), static_cast<off_t>(offset));
    if (view == MAP_FAILED) {
        SetLastError(errno == ENOMEM ? ERROR_NOT_ENOUGH_MEMORY
                                     : platform::Win32ErrorFromErrno(errno));
        return nullptr;
    }
    try {
        Views& views = GetViews();
        std::scoped_lock lock(views.mutex);
        views.lengths.emplace(view, length);
    } catch (const std::bad_alloc&) {
        // Without a record UnmapViewOfFile would refuse this address, so the view is taken back at
        // once.
        munmap(view, length);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    return view;
}

BOOL UnmapViewOfFile(LPCVOID base) noexcept {
    std::size_t length = 0;
    {
        Views& views = GetViews();
        std::scoped_lock lock(views.mutex);
        // Just the exact address MapViewOfFile returned is found; one inside a view is refused.
        const auto found = views.lengths.find(base);
        if (found == views.lengths.end()) {
            SetLastError(ERROR_INVALID_ADDRESS);
            return FALSE;
        }
        length = found->second;
        // Erased before munmap: once unmapped, the address can be handed to a new view, whose
        // emplace would then keep this old length.
        views.lengths.erase(found);
    }
    munmap(const_cast<void*>(base), length);
    return TRUE;
}
