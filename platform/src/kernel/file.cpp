// Files over POSIX file descriptors: each handle is a descriptor in the handle table.
#include "kernel/file.h"

#include "kernel/codepage.h"
#include "kernel/descriptor.h"
#include "kernel/drive_table.h"
#include "kernel/errno_error.h"
#include "kernel/find_file.h"
#include "kernel/handle.h"
#include "kernel/handle_table.h"
#include "kernel/last_error.h"
#include "kernel/privilege_state.h"
#include "kernel/text_conversion.h"
#include "kernel/winerror.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cwctype>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <utility>
namespace platform::detail {

// The object owns the descriptor: it is closed when the last shared_ptr to the object goes, not by
// the code that opened it.
Descriptor::~Descriptor() { ::close(fd_); }

// Makes one successful read at most, so fewer bytes than asked for is a success, and so is 0 at
// the end of a file. *done is left alone on failure.
DWORD Descriptor::Read(void* buffer, DWORD size, DWORD* done) {
    ssize_t count;
    do {
        count = ::read(fd_, buffer, size);
    } while (count < 0 && errno == EINTR);
    if (count < 0) return Win32ErrorFromErrno(errno);
    *done = static_cast<DWORD>(count);
    return ERROR_SUCCESS;
}

DWORD Descriptor::Write(const void* buffer, DWORD size, DWORD* done) {
    const auto* bytes = static_cast<const char*>(buffer);
    DWORD total = 0;
    while (total < size) {
        // Goes on where the last write stopped: if 4 of 10 bytes were taken, the next call starts
        // at byte 4 and asks for 6.
        const ssize_t count = ::write(fd_, bytes + total, size - total);
        if (count < 0) {
            if (errno == EINTR) continue;
            *done = total;
            // The bytes written before the failure have been reported in *done, so the caller
            // knows how far the data went.
            return Win32ErrorFromErrno(errno);
        }
        total += static_cast<DWORD>(count);
    }
    *done = total;
    return ERROR_SUCCESS;
}

// Works in a fixed order: strip the "\\?\" prefix, unify separators, replace the share or drive by
// its folder, then convert to UTF-8. A path with neither share nor drive keeps its text, relative
// or absolute. *native is set on success only.
DWORD NativePath(LPCWSTR path, std::string* native) {
    // Every call on a path passes here: the thread takes up the process's privileges first.
    TakeUpPrivileges();
    if (path == nullptr) return ERROR_INVALID_PARAMETER;
    std::wstring text(path);
    // The longer prefix is tested first, since it also begins with "\\?\". Its 8 characters become
    // two separators: "\\?\UNC\srv\data" turns into "\\srv\data".
    if (text.starts_with(L"\\\\?\\UNC\\")) {
        text.replace(0, 8, L"\\\\");
    } else if (text.starts_with(L"\\\\?\\")) {
        text.erase(0, 4);
    }
    // From here on only "/" has to be tested for.
    for (wchar_t& c : text) {
        if (c == L'\\') c = L'/';
    }
    // Catches an empty path and also one that was nothing but the "\\?\" prefix.
    if (text.empty()) return ERROR_PATH_NOT_FOUND;
    std::string prefix;
    if (text.starts_with(L"//")) {
        // A network path names a share of the table, else no path at all.
        std::filesystem::path root;
        std::wstring rest;
        if (!FindShare(text, root, rest)) return ERROR_BAD_NETPATH;
        prefix = root.string();
        text = rest;
        // The rest begins with "/" or is empty, so a root such as "/" gives up its own slash; "/a"
        // behind it would otherwise become "//a".
        if (prefix.ends_with('/') && text.starts_with(L"/")) prefix.pop_back();
    } else if (text.size() >= 2 && text[1] == L':') {
        // A drive stands for the folder the drive table gives it; a missing drive is a missing
        // path, as on Windows.
        const wchar_t letter = static_cast<wchar_t>(std::towupper(text[0]));
        // A copy of the table, kept in a local so that the iterator found below stays valid if
        // another thread sets a new table.
        const auto drives = DriveTable();
        const auto drive =
            std::find_if(drives.begin(), drives.end(),
                         [letter](const DriveEntry& d) { return d.letter == letter; });
        if (drive == drives.end()) return ERROR_PATH_NOT_FOUND;
        prefix = drive->root.string();
        text.erase(0, 2);
        // "C:a.txt" has no separator after the colon and is taken from the drive's folder: with
        // root "/srv/c" it becomes "/srv/c/a.txt".
        if (!prefix.ends_with('/') && !text.starts_with(L"/")) prefix += '/';
        // The opposite case, a slash on both sides: with root "/" the path "C:\a.txt" loses the
        // one in prefix and becomes "/a.txt".
        if (prefix.ends_with('/') && text.starts_with(L"/")) prefix.pop_back();
    }
    auto bytes = WideToUtf8(text);
    if (!bytes) return ERROR_INVALID_NAME;
    prefix.append(*bytes);
    *native = prefix.empty() ? std::string("/") : std::move(prefix);
    return ERROR_SUCCESS;
}

// For ENOENT this looks at the file system again to see whether the parent folder exists; every
// other errno goes straight to the table.
DWORD PathError(int error, const std::string& native) {
    if (error != ENOENT) return Win32ErrorFromErrno(error);
    std::string_view folder(native);
    while (folder.size() > 1 && folder.back() == '/') folder.remove_suffix(1);
    // Trailing slashes are gone by now, so for "/data/sub/x/" the parent is "/data/sub" and not
    // the path itself.
    const auto slash = folder.rfind('/');
    // A bare name lies in the current folder, so there is no folder on the way that could be
    // missing.
    if (slash == std::string_view::npos) return ERROR_FILE_NOT_FOUND;
    // For "/x" the slash is at 0 and cutting there would leave an empty path; the parent is "/".
    const std::string parent(slash == 0 ? std::string_view("/") : folder.substr(0, slash));
    struct stat status;
    if (::stat(parent.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
        return ERROR_PATH_NOT_FOUND;
    }
    return ERROR_FILE_NOT_FOUND;
}

}  // namespace platform::detail

namespace {

using platform::detail::Descriptor;

constexpr DWORD kReadRights = GENERIC_READ | GENERIC_ALL | FILE_READ_DATA;
// Any one of these bits is enough. FILE_APPEND_DATA is left out because CreateFile treats it alone
// as append-only access.
constexpr DWORD kWriteRights = GENERIC_WRITE | GENERIC_ALL | FILE_WRITE_DATA;

// Returns FALSE so that a failing call fits on one line; functions that return a count write
// "Fail(code), 0" to get a plain zero.
BOOL Fail(DWORD code) {
    SetLastError(code);
    return FALSE;
}

// Calls that return a handle need their own helper, as their failure value is INVALID_HANDLE_VALUE
// and not zero.
HANDLE FailHandle(DWORD code) {
    SetLastError(code);
    return INVALID_HANDLE_VALUE;
}

// The descriptor a handle names, or null with ERROR_INVALID_HANDLE.
std::shared_ptr<Descriptor> DescriptorOf(HANDLE handle) {
    // The shared_ptr keeps the descriptor open while a call uses it, even when another thread
    // closes the handle meanwhile.
    auto descriptor = platform::LookupHandleAs<Descriptor>(handle);
    if (descriptor == nullptr) SetLastError(ERROR_INVALID_HANDLE);
    return descriptor;
}

// The write of WriteFile once the handle and its access are checked.
BOOL WriteTo(Descriptor& descriptor, LPCVOID buffer, DWORD size, LPDWORD written) {
    // The caller's counter is passed straight on, so a partial count reaches it even when the
    // write fails.
    const DWORD error = descriptor.Write(buffer, size, written);
    if (error != ERROR_SUCCESS) return Fail(error);
    return TRUE;
}

// Opens native with flags, retrying an interrupted call.
int Open(const std::string& native, int flags, mode_t mode) {
    // errno of the last try is left for the caller, who builds the Win32 code from it.
    int fd;
    do {
        fd = ::open(native.c_str(), flags, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// Opens with or without creating, and tells whether the file was there before. OPEN_ALWAYS and
// CREATE_ALWAYS must report a present file, which a single open(O_CREAT) cannot tell.
int OpenOrCreate(const std::string& native, int flags, mode_t mode, bool* existed) {
    // The limit ends a loop that could go on for good, as with a symbolic link to nothing: the
    // plain open reports ENOENT and the creating one EEXIST in every round.
    for (int attempt = 0; attempt < 16; ++attempt) {
        int fd = Open(native, flags, mode);
        // Only ENOENT leads on to creating; any other failure is final.
        if (fd >= 0 || errno != ENOENT) {
            *existed = fd >= 0;
            return fd;
        }
        // With O_EXCL a success proves that this call made the file, which is what existed has to
        // tell.
        fd = Open(native, flags | O_CREAT | O_EXCL, mode);
        if (fd >= 0 || errno != EEXIST) {
            *existed = false;
            return fd;
        }
        // Someone created it between the two calls: open it as present.
    }
    // Win32ErrorFromErrno turns this into ERROR_RETRY.
    errno = EAGAIN;
    return -1;
}

// Turns the Win32 access, disposition and flags into one open call, then checks what was opened,
// empties it if asked, and registers the handle last. A failure on the way therefore leaves no
// handle behind.
HANDLE CreateFile(const std::string& native, DWORD access, DWORD disposition, DWORD flags) {
    // Refused instead of ignored, because nothing below would carry out either flag.
    if ((flags & (FILE_FLAG_OVERLAPPED | FILE_FLAG_DELETE_ON_CLOSE)) != 0) {
        return FailHandle(ERROR_NOT_SUPPORTED);
    }
    const bool read = (access & kReadRights) != 0;
    const bool write_data = (access & kWriteRights) != 0;
    // Append mode applies only without the right to write data: GENERIC_READ with FILE_APPEND_DATA
    // gives O_RDWR and O_APPEND, while GENERIC_WRITE with it gives a plain writable file.
    const bool append = !write_data && (access & FILE_APPEND_DATA) != 0;
    const bool write = write_data || append;

    // O_CLOEXEC keeps the descriptor from programs started by exec; O_NOCTTY keeps an opened
    // terminal from becoming the controlling one.
    int open_flags = O_CLOEXEC | O_NOCTTY;
    if (read && write) {
        open_flags |= O_RDWR;
    } else if (write) {
        open_flags |= O_WRONLY;
    } else if (read) {
        open_flags |= O_RDONLY;
    } else {
        open_flags |= O_PATH;  // attributes and size only
    }
    if (append) open_flags |= O_APPEND;
    // Each write then returns only after its data has been handed to the storage device.
    if ((flags & FILE_FLAG_WRITE_THROUGH) != 0) open_flags |= O_DSYNC;
    // The process's umask still takes bits away. The mode counts for a new file only, and the
    // creating handle can write even to one made with 0444.
    const mode_t mode = (flags & FILE_ATTRIBUTE_READONLY) != 0 ? 0444 : 0666;

    // A file that may be created needs a real descriptor; O_PATH creates nothing.
    if ((open_flags & O_PATH) != 0 && disposition != OPEN_EXISTING) {
        open_flags = (open_flags & ~O_PATH) | O_RDONLY;
    }
    // OPEN_EXISTING and TRUNCATE_EXISTING leave this as it is, since their open succeeds only on a
    // present file.
    bool existed = true;
    int fd = -1;
    switch (disposition) {
        case CREATE_NEW:
            // O_EXCL makes the check and the creation one step; a present file gives EEXIST and so
            // ERROR_FILE_EXISTS.
            fd = Open(native, open_flags | O_CREAT | O_EXCL, mode);
            existed = false;
            break;
        case CREATE_ALWAYS:
        case OPEN_ALWAYS:
            // O_TRUNC is not used here: the file is emptied further down, once its type is known.
            fd = OpenOrCreate(native, open_flags, mode, &existed);
            break;
        case OPEN_EXISTING:
            fd = Open(native, open_flags, mode);
            break;
        case TRUNCATE_EXISTING:
            // Append access is not enough for this disposition; one of kWriteRights is needed.
            if (!write_data) return FailHandle(ERROR_INVALID_PARAMETER);
            fd = Open(native, open_flags, mode);
            break;
        default:
            return FailHandle(ERROR_INVALID_PARAMETER);
    }
    if (fd < 0) return FailHandle(platform::detail::PathError(errno, native));

    // From here the object owns fd, so each return below closes it without further code. It
    // records the access asked for, which can be less than what the descriptor allows.
    auto descriptor = std::make_shared<Descriptor>(fd, read, write);
    struct stat status;
    if (::fstat(fd, &status) != 0) return FailHandle(platform::Win32ErrorFromErrno(errno));
    // POSIX opens a folder for reading without complaint, so the refusal has to be made here
    // unless the caller asked for folders with the flag.
    if (S_ISDIR(status.st_mode) && (flags & FILE_FLAG_BACKUP_SEMANTICS) == 0) {
        return FailHandle(ERROR_ACCESS_DENIED);
    }
    // Truncation waits until the folder check passed; a present file is emptied by
    // CREATE_ALWAYS and TRUNCATE_EXISTING only.
    if (existed && (disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING) &&
        S_ISREG(status.st_mode)) {
        // ftruncate needs a descriptor open for writing, so CREATE_ALWAYS on a present file fails
        // without write or append access.
        if (!write_data && !append) return FailHandle(ERROR_ACCESS_DENIED);
        if (::ftruncate(fd, 0) != 0) return FailHandle(platform::Win32ErrorFromErrno(errno));
    }
    // Both are hints to the kernel's read-ahead, so their results are not looked at; with both
    // flags set the sequential one counts.
    if ((flags & FILE_FLAG_SEQUENTIAL_SCAN) != 0) {
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    } else if ((flags & FILE_FLAG_RANDOM_ACCESS) != 0) {
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_RANDOM);
    }
    HANDLE handle = platform::RegisterHandle(std::move(descriptor));
    const bool note_existing =
        existed && (disposition == OPEN_ALWAYS || disposition == CREATE_ALWAYS);
    // The last error is set on success too: it is how a caller of OPEN_ALWAYS or CREATE_ALWAYS
    // learns whether the file was there.
    SetLastError(note_existing ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return handle;
}

// The new position of a seek, or -1 with the last error set.
LONGLONG Seek(HANDLE file, LONGLONG distance, DWORD origin) {
    const auto descriptor = DescriptorOf(file);
    if (descriptor == nullptr) return -1;
    int whence;
    switch (origin) {
        case FILE_BEGIN:
            whence = SEEK_SET;
            break;
        case FILE_CURRENT:
            whence = SEEK_CUR;
            break;
        case FILE_END:
            whence = SEEK_END;
            break;
        default:
            SetLastError(ERROR_INVALID_PARAMETER);
            return -1;
    }
    const off_t position = ::lseek(descriptor->fd(), distance, whence);
    if (position < 0) {
        // whence is known to be valid here, so EINVAL means that the new position would lie before
        // the start of the file.
        SetLastError(errno == EINVAL ? ERROR_NEGATIVE_SEEK : platform::Win32ErrorFromErrno(errno));
        return -1;
    }
    // A position past the end is a success; the file does not grow until something is written
    // there.
    return position;
}

// The size of the file a handle names, or -1 with the last error set.
LONGLONG SizeOf(HANDLE file) {
    const auto descriptor = DescriptorOf(file);
    if (descriptor == nullptr) return -1;
    struct stat status;
    // fstat also works on a descriptor opened with O_PATH, so a handle opened for attributes only
    // can give its size.
    if (::fstat(descriptor->fd(), &status) != 0) {
        SetLastError(platform::Win32ErrorFromErrno(errno));
        return -1;
    }
    return status.st_size;
}

}  // namespace

// Sends pipe paths to the pipe code and all others through NativePath to CreateFile. Share mode,
// security attributes and template take no part in the result.
HANDLE CreateFileW(LPCWSTR path, DWORD access, DWORD /*share_mode*/,
                   LPSECURITY_ATTRIBUTES /*security*/, DWORD disposition,
                   DWORD flags_and_attributes, HANDLE /*template_file*/) noexcept {
    try {
        // Has to come before NativePath, which would read "\\.\pipe\x" as share "pipe" on computer
        // "." and look for it in the share table.
        if (platform::detail::IsLocalPipePath(path)) {
            return platform::detail::OpenPipeClient(path, access, flags_and_attributes);
        }
        std::string native;
        const DWORD error = platform::detail::NativePath(path, &native);
        if (error != ERROR_SUCCESS) return FailHandle(error);
        return CreateFile(native, access, disposition, flags_and_attributes);
    } catch (...) {
        // The function is noexcept, so an exception that got out would end the process; whatever
        // was thrown is reported as lack of memory.
        return FailHandle(ERROR_NOT_ENOUGH_MEMORY);
    }
}

HANDLE CreateFileA(LPCSTR path, DWORD access, DWORD share_mode, LPSECURITY_ATTRIBUTES security,
                   DWORD disposition, DWORD flags_and_attributes, HANDLE template_file) noexcept {
    try {
        if (path == nullptr) return FailHandle(ERROR_INVALID_PARAMETER);
        const auto wide = platform::AnsiToWide(path);
        if (!wide) return FailHandle(ERROR_NO_UNICODE_TRANSLATION);
        // The last error, on success as well, is the one CreateFileW leaves.
        return CreateFileW(wide->c_str(), access, share_mode, security, disposition,
                           flags_and_attributes, template_file);
    } catch (...) {
        return FailHandle(ERROR_NOT_ENOUGH_MEMORY);
    }
}

BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD size, LPDWORD read,
              LPOVERLAPPED overlapped) noexcept {
    // Cleared before the first check, so the caller finds 0 after any refusal below.
    if (read != nullptr) *read = 0;
    // There is no overlapped I/O here, and CreateFile refuses handles meant for it; the counter is
    // therefore required.
    if (overlapped != nullptr || read == nullptr || (buffer == nullptr && size != 0)) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    const auto descriptor = DescriptorOf(file);
    if (descriptor == nullptr) return FALSE;
    // Asks for the access recorded at opening, not what the descriptor could do: a handle opened
    // for attributes with OPEN_ALWAYS has a readable descriptor, yet is refused here.
    if (!descriptor->readable()) return Fail(ERROR_ACCESS_DENIED);
    // At the end of the file this succeeds with *read at 0, so the caller has to look at the
    // count.
    const DWORD error = descriptor->Read(buffer, size, read);
    if (error != ERROR_SUCCESS) return Fail(error);
    return TRUE;
}

BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD size, LPDWORD written,
               LPOVERLAPPED overlapped) noexcept {
    if (written != nullptr) *written = 0;
    if (overlapped != nullptr || written == nullptr || (buffer == nullptr && size != 0)) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    const auto descriptor = DescriptorOf(file);
    if (descriptor == nullptr) return FALSE;
    if (!descriptor->writable()) return Fail(ERROR_ACCESS_DENIED);
    // Shares this last step with FileWriter::Write, which has done the handle checks once in its
    // constructor.
    return WriteTo(*descriptor, buffer, size, written);
}

namespace platform {

// Looks the handle up once and keeps the descriptor, so that later writes need no lookup and go on
// working after the handle is closed. On failure descriptor_ stays null and the last error tells
// why.
FileWriter::FileWriter(HANDLE file) noexcept {
    auto descriptor = DescriptorOf(file);
    if (descriptor == nullptr) return;
    if (!descriptor->writable()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return;
    }
    descriptor_ = std::move(descriptor);
}

FileWriter::~FileWriter() = default;

BOOL FileWriter::Write(LPCVOID buffer, DWORD size, LPDWORD written) const noexcept {
    if (written != nullptr) *written = 0;
    if (written == nullptr || (buffer == nullptr && size != 0)) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    // The constructor found no usable descriptor. Every write then reports this code, also when
    // the reason was missing write access.
    if (descriptor_ == nullptr) return Fail(ERROR_INVALID_HANDLE);
    return WriteTo(*descriptor_, buffer, size, written);
}

}  // namespace platform

DWORD SetFilePointer(HANDLE file, LONG distance, PLONG distance_high, DWORD origin) noexcept {
    // Without a high half the distance is a signed 32-bit number, so -1 moves back one byte. With
    // one, the low half is taken as unsigned, else its sign would overwrite the high bits: high 1
    // and low 0x80000000 give 0x180000000.
    const LONGLONG full =
        distance_high == nullptr
            ? static_cast<LONGLONG>(distance)
            : static_cast<LONGLONG>(
                  (static_cast<ULONGLONG>(static_cast<ULONG>(*distance_high)) << 32) |
                  static_cast<ULONG>(distance));
    const LONGLONG position = Seek(file, full, origin);
    if (position < 0) return INVALID_SET_FILE_POINTER;
    if (distance_high != nullptr) {
        *distance_high = static_cast<LONG>(static_cast<ULONGLONG>(position) >> 32);
    } else if (position > 0xFFFFFFFFLL) {
        // Windows moves the position and reports the failure when it cannot give the high part.
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_SET_FILE_POINTER;
    }
    // A valid position can have the low half 0xFFFFFFFF, which equals INVALID_SET_FILE_POINTER.
    // The caller tells the two apart by the last error, so success has to clear it.
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(position & 0xFFFFFFFF);
}

BOOL SetFilePointerEx(HANDLE file, LARGE_INTEGER distance, PLARGE_INTEGER new_position,
                      DWORD origin) noexcept {
    const LONGLONG position = Seek(file, distance.QuadPart, origin);
    if (position < 0) return FALSE;
    // Optional, and written only after the seek succeeded.
    if (new_position != nullptr) new_position->QuadPart = position;
    return TRUE;
}

DWORD GetFileSize(HANDLE file, LPDWORD size_high) noexcept {
    const LONGLONG size = SizeOf(file);
    if (size < 0) return INVALID_FILE_SIZE;
    if (size_high != nullptr) *size_high = static_cast<DWORD>(static_cast<ULONGLONG>(size) >> 32);
    // Cleared for the same reason as in SetFilePointer: a file of 4294967295 bytes has a low half
    // equal to INVALID_FILE_SIZE.
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(size & 0xFFFFFFFF);
}

BOOL GetFileSizeEx(HANDLE file, PLARGE_INTEGER size) noexcept {
    if (size == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    const LONGLONG value = SizeOf(file);
    if (value < 0) return FALSE;
    size->QuadPart = value;
    return TRUE;
}

BOOL FlushFileBuffers(HANDLE file) noexcept {
    const auto descriptor = DescriptorOf(file);
    if (descriptor == nullptr) return FALSE;
    // Pipes go first, since fsync does not work on them; FlushPipe returns false for everything
    // else.
    if (platform::detail::FlushPipe(*descriptor)) return TRUE;
    // EINVAL and EROFS mean that the object has no syncing to do or cannot be synced, which counts
    // as flushed.
    if (::fsync(descriptor->fd()) != 0 && errno != EINVAL && errno != EROFS) {
        return Fail(platform::Win32ErrorFromErrno(errno));
    }
    return TRUE;
}

namespace {

// The attributes held in the xattr, and its name.
constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                  FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_TEMPORARY |
                                  FILE_ATTRIBUTE_OFFLINE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
// Part of the stored format: with another name, the attributes already saved on files would no
// longer be found.
constexpr char kAttributesXattr[] = "user.win.attributes";

// The kept attributes of a path: those in the xattr, else ARCHIVE for a regular file.
DWORD KeptAttributes(const std::string& native, const struct stat& status) {
    unsigned char bytes[4];
    // A missing attribute, a file system without xattrs and a value of another length all fail
    // this test and get the default below.
    if (::getxattr(native.c_str(), kAttributesXattr, bytes, sizeof bytes) == sizeof bytes) {
        // The lowest byte comes first: hidden and archive, 0x22, is stored as 22 00 00 00. The
        // cast on the last byte keeps the shift by 24 out of the sign bit of an int.
        const DWORD value =
            bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (static_cast<DWORD>(bytes[3]) << 24);
        // Bits outside the kept set, such as the folder bit, must not come from the xattr;
        // AttributesOf derives them from the file itself.
        return value & kKeptAttributes;
    }
    return S_ISREG(status.st_mode) ? FILE_ATTRIBUTE_ARCHIVE : 0;
}

// Stores the kept attributes; ERROR_SUCCESS, or the mapped error when the file system has no
// xattrs and the value is not what it reports without them.
DWORD StoreKeptAttributes(const std::string& native, const struct stat& status, DWORD kept) {
    const unsigned char bytes[4] = {
        static_cast<unsigned char>(kept & 0xFF), static_cast<unsigned char>((kept >> 8) & 0xFF),
        static_cast<unsigned char>((kept >> 16) & 0xFF), static_cast<unsigned char>(kept >> 24)};
    // Flags 0 creates the attribute or replaces an existing one.
    if (::setxattr(native.c_str(), kAttributesXattr, bytes, sizeof bytes, 0) == 0) {
        return ERROR_SUCCESS;
    }
    const int error = errno;
    const DWORD plain = S_ISREG(status.st_mode) ? FILE_ATTRIBUTE_ARCHIVE : 0;
    // Where xattrs cannot be stored, KeptAttributes reports this default anyway, so asking for
    // exactly that loses nothing. A regular file set to archive succeeds; set to hidden it fails.
    if ((error == ENOTSUP || error == EPERM) && kept == plain) return ERROR_SUCCESS;
    return platform::Win32ErrorFromErrno(error);
}

}  // namespace

namespace platform::detail {

// Joins three sources: the xattr for the kept bits, the mode for folder and read-only, and statx
// for compression and encryption.
DWORD AttributesOf(const std::string& native, const struct stat& status) {
    DWORD attributes = KeptAttributes(native, status);
    if (S_ISDIR(status.st_mode)) attributes |= FILE_ATTRIBUTE_DIRECTORY;
    // Only the owner's write bit counts; SetFileAttributesW gives that bit back when read-only is
    // taken away.
    if ((status.st_mode & S_IWUSR) == 0) attributes |= FILE_ATTRIBUTE_READONLY;
    struct statx extra;
    // If statx fails, the two flags are left out and the rest of the result still stands.
    if (::statx(AT_FDCWD, native.c_str(), 0, 0, &extra) == 0) {
        if ((extra.stx_attributes & STATX_ATTR_COMPRESSED) != 0) {
            attributes |= FILE_ATTRIBUTE_COMPRESSED;
        }
        if ((extra.stx_attributes & STATX_ATTR_ENCRYPTED) != 0) {
            attributes |= FILE_ATTRIBUTE_ENCRYPTED;
        }
    }
    // FILE_ATTRIBUTE_NORMAL stands for "no other attribute" and is therefore not combined with
    // one.
    return attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes;
}

}  // namespace platform::detail

DWORD GetFileAttributesW(LPCWSTR path) noexcept {
    try {
        std::string native;
        const DWORD error = platform::detail::NativePath(path, &native);
        if (error != ERROR_SUCCESS) {
            SetLastError(error);
            return INVALID_FILE_ATTRIBUTES;
        }
        struct stat status;
        // stat follows symbolic links, so the attributes are those of the target.
        if (::stat(native.c_str(), &status) != 0) {
            SetLastError(platform::detail::PathError(errno, native));
            return INVALID_FILE_ATTRIBUTES;
        }
        return platform::detail::AttributesOf(native, status);
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return INVALID_FILE_ATTRIBUTES;
    }
}

BOOL SetFileAttributesW(LPCWSTR path, DWORD attributes) noexcept {
    try {
        std::string native;
        const DWORD error = platform::detail::NativePath(path, &native);
        if (error != ERROR_SUCCESS) return Fail(error);
        struct stat status;
        if (::stat(native.c_str(), &status) != 0) {
            return Fail(platform::detail::PathError(errno, native));
        }
        // Drops the file type and keeps all permission bits, so that chmod changes nothing but the
        // write bits.
        mode_t mode = status.st_mode & 07777;
        const bool read_only = (attributes & FILE_ATTRIBUTE_READONLY) != 0;
        if (read_only) {
            // Takes the write bit from everybody, 0664 becoming 0444, while the way back restores
            // the owner's alone, giving 0644.
            mode &= ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH);
        } else if ((mode & S_IWUSR) == 0) {
            mode |= S_IWUSR;
        }
        // The xattr needs write permission: store it while the file is still writable.
        if (!read_only && ::chmod(native.c_str(), mode) != 0) {
            return Fail(platform::Win32ErrorFromErrno(errno));
        }
        // Bits that cannot be set this way are masked out. FILE_ATTRIBUTE_NORMAL stores 0, which
        // differs from no xattr at all: a regular file then no longer reports archive.
        if (const DWORD kept = StoreKeptAttributes(native, status, attributes & kKeptAttributes);
            kept != ERROR_SUCCESS) {
            return Fail(kept);
        }
        // Comes last, so if storing the attributes fails, the file keeps its old mode.
        if (read_only && ::chmod(native.c_str(), mode) != 0) {
            return Fail(platform::Win32ErrorFromErrno(errno));
        }
        return TRUE;
    } catch (...) {
        return Fail(ERROR_NOT_ENOUGH_MEMORY);
    }
}

// Knows one control code, the one that sets compression, and answers every other with
// ERROR_INVALID_FUNCTION. It produces no output, so *returned is 0.
BOOL DeviceIoControl(HANDLE device, DWORD code, LPVOID in, DWORD in_size, LPVOID /*out*/,
                     DWORD /*out_size*/, LPDWORD returned, LPOVERLAPPED overlapped) noexcept {
    if (overlapped != nullptr) return Fail(ERROR_INVALID_PARAMETER);
    const auto descriptor = DescriptorOf(device);
    if (descriptor == nullptr) return FALSE;
    if (returned != nullptr) *returned = 0;
    if (code != FSCTL_SET_COMPRESSION) return Fail(ERROR_INVALID_FUNCTION);
    if (in == nullptr || in_size < sizeof(USHORT)) return Fail(ERROR_INVALID_PARAMETER);
    USHORT format;
    // Copied bytewise because the caller's buffer need not be aligned for a USHORT.
    std::memcpy(&format, in, sizeof format);
    if (format > COMPRESSION_FORMAT_LZNT1) return Fail(ERROR_INVALID_PARAMETER);
    struct statfs volume;
    if (::fstatfs(descriptor->fd(), &volume) != 0) {
        return Fail(platform::Win32ErrorFromErrno(errno));
    }
    constexpr long kCompressingFileSystem = 0x9123683E;  // btrfs
    // Other file systems answer like a volume without compression.
    if (volume.f_type != kCompressingFileSystem) return Fail(ERROR_INVALID_FUNCTION);
    int flags = 0;
    // FS_IOC_SETFLAGS replaces the whole set of flags, so the present ones are read first and only
    // the compression bit is changed.
    if (::ioctl(descriptor->fd(), FS_IOC_GETFLAGS, &flags) != 0) {
        return Fail(platform::Win32ErrorFromErrno(errno));
    }
    // Every format other than none sets the same flag.
    flags = format == COMPRESSION_FORMAT_NONE ? (flags & ~FS_COMPR_FL) : (flags | FS_COMPR_FL);
    if (::ioctl(descriptor->fd(), FS_IOC_SETFLAGS, &flags) != 0) {
        return Fail(platform::Win32ErrorFromErrno(errno));
    }
    return TRUE;
}

// Encrypts nothing itself: it succeeds if the file system already reports the file as encrypted,
// and otherwise answers that the volume has no such support.
BOOL EncryptFileW(LPCWSTR path) noexcept {
    try {
        std::string native;
        const DWORD error = platform::detail::NativePath(path, &native);
        if (error != ERROR_SUCCESS) return Fail(error);
        struct statx extra;
        if (::statx(AT_FDCWD, native.c_str(), 0, 0, &extra) != 0) {
            return Fail(platform::detail::PathError(errno, native));
        }
        if ((extra.stx_attributes & STATX_ATTR_ENCRYPTED) != 0) return TRUE;
        return Fail(ERROR_VOLUME_NOT_SUPPORT_EFS);
    } catch (...) {
        return Fail(ERROR_NOT_ENOUGH_MEMORY);
    }
}

BOOL DeleteFileW(LPCWSTR path) noexcept {
    try {
        std::string native;
        const DWORD error = platform::detail::NativePath(path, &native);
        if (error != ERROR_SUCCESS) return Fail(error);
        struct stat status;
        // lstat looks at a symbolic link itself, which is also what unlink removes; the target is
        // not touched.
        if (::lstat(native.c_str(), &status) != 0) {
            return Fail(platform::detail::PathError(errno, native));
        }
        // Windows refuses to delete folders and read-only files; unlink does neither check.
        if (S_ISDIR(status.st_mode)) return Fail(ERROR_ACCESS_DENIED);
        // Read-only here means no write bit for anybody, the state SetFileAttributesW leaves; a
        // single write bit lets the delete go on.
        if (S_ISREG(status.st_mode) && (status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
            return Fail(ERROR_ACCESS_DENIED);
        }
        if (::unlink(native.c_str()) != 0) {
            return Fail(platform::detail::PathError(errno, native));
        }
        return TRUE;
    } catch (...) {
        return Fail(ERROR_NOT_ENOUGH_MEMORY);
    }
}

BOOL MoveFileExW(LPCWSTR existing, LPCWSTR target, DWORD flags) noexcept {
    try {
        if ((flags & MOVEFILE_COPY_ALLOWED) != 0) return Fail(ERROR_NOT_SUPPORTED);
        std::string from, to;
        DWORD error = platform::detail::NativePath(existing, &from);
        // The second path is converted only if the first one was fine, so the error reported
        // belongs to the first bad path.
        if (error == ERROR_SUCCESS) error = platform::detail::NativePath(target, &to);
        if (error != ERROR_SUCCESS) return Fail(error);
        // RENAME_NOREPLACE has the kernel refuse a present target within the rename itself; a
        // check beforehand could be outdated by the time of the move.
        const unsigned int how = (flags & MOVEFILE_REPLACE_EXISTING) != 0 ? 0 : RENAME_NOREPLACE;
        if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), how) != 0) {
            // Saved because the lstat below may change errno.
            const int failure = errno;
            if (failure == EEXIST) return Fail(ERROR_ALREADY_EXISTS);
            struct stat status;
            // ENOENT does not say which path it means. If the source exists, the target's folder
            // must be missing, and PathError on the target then gives ERROR_PATH_NOT_FOUND.
            const std::string& missing = ::lstat(from.c_str(), &status) != 0 ? from : to;
            return Fail(platform::detail::PathError(failure, missing));
        }
        // Writes out all file systems, which includes the entries of both folders.
        if ((flags & MOVEFILE_WRITE_THROUGH) != 0) ::sync();
        return TRUE;
    } catch (...) {
        return Fail(ERROR_NOT_ENOUGH_MEMORY);
    }
}

BOOL CreateDirectoryW(LPCWSTR path, LPSECURITY_ATTRIBUTES /*security*/) noexcept {
    try {
        std::string native;
        const DWORD error = platform::detail::NativePath(path, &native);
        if (error != ERROR_SUCCESS) return Fail(error);
        if (::mkdir(native.c_str(), 0777) != 0) {
            if (errno == EEXIST) return Fail(ERROR_ALREADY_EXISTS);
            // mkdir creates the last part itself, so ENOENT can only concern the way to it and
            // needs no PathError.
            if (errno == ENOENT) return Fail(ERROR_PATH_NOT_FOUND);
            return Fail(platform::Win32ErrorFromErrno(errno));
        }
        return TRUE;
    } catch (...) {
        return Fail(ERROR_NOT_ENOUGH_MEMORY);
    }
}

DWORD GetTempPathW(DWORD size, LPWSTR buffer) noexcept {
    try {
        std::string folder;
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        // Only an absolute path is accepted; an unset or empty variable leads to the folder under
        // /tmp.
        if (runtime != nullptr && runtime[0] == '/') {
            folder = std::string(runtime) + "/tmp";
        } else {
            folder = "/tmp/orvex-" + std::to_string(::getuid());
        }
        // Mode 0700 meets the check below; EEXIST is the normal case after the first call.
        if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
            return Fail(platform::Win32ErrorFromErrno(errno)), 0;
        }
        struct stat status;
        // lstat and not stat, so that a symbolic link under this name shows as a link and is
        // refused below.
        if (::lstat(folder.c_str(), &status) != 0) {
            return Fail(platform::Win32ErrorFromErrno(errno)), 0;
        }
        // Only a real folder of the user's own that nobody else may enter.
        if (!S_ISDIR(status.st_mode) || status.st_uid != ::getuid() ||
            (status.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
            return Fail(ERROR_ACCESS_DENIED), 0;
        }
        const std::optional<std::wstring> wide = platform::Utf8ToWide(folder + "/");
        if (!wide) return Fail(ERROR_NO_UNICODE_TRANSLATION), 0;
        const auto length = static_cast<DWORD>(wide->size());
        // The result has two meanings: the length without the terminator on success, the size with
        // it when the buffer is too small. For the 19 characters of "/run/user/1000/tmp/", size 19
        // returns 20, and size 20 copies and returns 19.
        if (buffer == nullptr || size <= length) return length + 1;
        std::copy(wide->begin(), wide->end(), buffer);
        buffer[length] = L'\0';
        SetLastError(ERROR_SUCCESS);
        return length;
    } catch (...) {
        return Fail(ERROR_NOT_ENOUGH_MEMORY), 0;
    }
}

UINT GetTempFileNameW(LPCWSTR path, LPCWSTR prefix, UINT unique, LPWSTR name) noexcept {
    try {
        if (path == nullptr || name == nullptr) return Fail(ERROR_INVALID_PARAMETER), 0;
        std::wstring base(path);
        if (!base.empty() && base.back() != L'\\' && base.back() != L'/') base += L'\\';
        // At most three characters of the prefix are used; a shorter one is taken whole.
        if (prefix != nullptr) base += std::wstring_view(prefix).substr(0, 3);
        const auto build = [&](UINT number) {
            wchar_t digits[8];
            // Four hexadecimal digits with leading zeros: number 0x1A with prefix "abcdef" gives
            // "abc001A.TMP".
            std::swprintf(digits, 8, L"%04X", number & 0xFFFF);
            return base + digits + L".TMP";
        };
        // With a number given, the name is only built: no file is created, and none is looked for.
        if (unique != 0) {
            const std::wstring built = build(unique);
            // MAX_PATH includes the terminator, so the longest name that passes has MAX_PATH - 1
            // characters.
            if (built.size() >= MAX_PATH) return Fail(ERROR_BUFFER_OVERFLOW), 0;
            std::copy(built.begin(), built.end(), name);
            name[built.size()] = L'\0';
            return unique & 0xFFFF;
        }
        std::random_device device;
        // Ranges from 1 to 0xFFFF; 0 is left out because a result of 0 means failure.
        const UINT start = 1 + device() % 0xFFFF;
        for (UINT step = 0; step < 0xFFFF; ++step) {
            // Wraps around without passing 0: from start 0xFFFF, step 0 tries 0xFFFF and step 1
            // tries 1.
            const UINT number = 1 + (start - 1 + step) % 0xFFFF;
            const std::wstring built = build(number);
            if (built.size() >= MAX_PATH) return Fail(ERROR_BUFFER_OVERFLOW), 0;
            // CREATE_NEW reserves the name: if two callers try the same number, only one creates
            // the file and the other moves on.
            const HANDLE file = CreateFileW(built.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                            FILE_ATTRIBUTE_NORMAL, nullptr);
            if (file == INVALID_HANDLE_VALUE) {
                const DWORD error = GetLastError();
                if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) continue;
                // Other failures would hit the next number as well; the last error from
                // CreateFileW stays for the caller.
                return 0;
            }
            // Only the handle goes; the empty file stays and keeps the name taken.
            CloseHandle(file);
            std::copy(built.begin(), built.end(), name);
            name[built.size()] = L'\0';
            return number;
        }
        // All 65535 names are in use.
        return Fail(ERROR_FILE_EXISTS), 0;
    } catch (...) {
        return Fail(ERROR_NOT_ENOUGH_MEMORY), 0;
    }
}
