/*
 * Translates errno values of POSIX calls into Win32 error codes with a single switch, without
 * state of its own. Callers either take the code and return it or let SetLastErrorFromErrno store
 * it as the thread's last error. The table knows the number alone, not the call behind it, so
 * callers in file.cpp refine some results, such as PathError for ENOENT.
 */
#include "kernel/errno_error.h"

#include "kernel/last_error.h"
#include "kernel/winerror.h"

#include <cerrno>

namespace platform {

DWORD Win32ErrorFromErrno(int error) noexcept {
    switch (error) {
        case 0:
            return ERROR_SUCCESS;
        case EPERM:
        case EACCES:
        case EISDIR:  // Windows refuses to open a folder as a file with "access denied"
            return ERROR_ACCESS_DENIED;
        // Whether the file or a folder on the way is missing cannot be told from the number;
        // PathError checks the parent folder for that.
        case ENOENT:
            return ERROR_FILE_NOT_FOUND;
        case ENOTDIR:
            return ERROR_PATH_NOT_FOUND;
        // CreateDirectoryW and MoveFileExW answer EEXIST themselves with ERROR_ALREADY_EXISTS
        // before they come to this table.
        case EEXIST:
            return ERROR_FILE_EXISTS;
        case ENOTEMPTY:
            return ERROR_DIR_NOT_EMPTY;
        case ENAMETOOLONG:
            return ERROR_FILENAME_EXCED_RANGE;
        case ELOOP:
            return ERROR_CANT_RESOLVE_FILENAME;
        case EXDEV:
            return ERROR_NOT_SAME_DEVICE;
        case EMLINK:
            return ERROR_TOO_MANY_LINKS;
        case EROFS:
            return ERROR_WRITE_PROTECT;
        case ENOSPC:
            return ERROR_DISK_FULL;
        case EDQUOT:
            return ERROR_DISK_QUOTA_EXCEEDED;
        case EFBIG:
            return ERROR_FILE_TOO_LARGE;
        case ETXTBSY:
            return ERROR_SHARING_VIOLATION;
        case EBUSY:
            return ERROR_BUSY;
        // lseek on a pipe ends here.
        case ESPIPE:
            return ERROR_SEEK_ON_DEVICE;
        case EIO:
            return ERROR_IO_DEVICE;
        case ENXIO:
        case ENODEV:
            return ERROR_DEV_NOT_EXIST;
        case EBADF:
            return ERROR_INVALID_HANDLE;
        case EINVAL:
            return ERROR_INVALID_PARAMETER;
        case EFAULT:
            return ERROR_NOACCESS;
        case ERANGE:  // a caller's buffer too small (getcwd, readlink, getpwnam_r)
            return ERROR_INSUFFICIENT_BUFFER;
        case EOVERFLOW:
            return ERROR_ARITHMETIC_OVERFLOW;
        case EILSEQ:
            return ERROR_NO_UNICODE_TRANSLATION;
        case ENOMEM:
            return ERROR_NOT_ENOUGH_MEMORY;
        case ENOBUFS:
            return ERROR_NO_SYSTEM_RESOURCES;
        case EMFILE:
        case ENFILE:
            return ERROR_TOO_MANY_OPEN_FILES;
        case ENOEXEC:
            return ERROR_BAD_FORMAT;
        case ECHILD:
            return ERROR_WAIT_NO_CHILDREN;
        case EDEADLK:
            return ERROR_POSSIBLE_DEADLOCK;
        case ENOSYS:
            return ERROR_CALL_NOT_IMPLEMENTED;
        // On Linux EOPNOTSUPP has the same value, so a case for it as well would not compile.
        case ENOTSUP:
            return ERROR_NOT_SUPPORTED;
        case ENOTTY:
            return ERROR_INVALID_FUNCTION;
        // EWOULDBLOCK is the same number on Linux. OpenOrCreate also sets EAGAIN when it gives up.
        case EAGAIN:
            return ERROR_RETRY;
        case EINTR:
        case ECANCELED:
            return ERROR_OPERATION_ABORTED;
        case ETIMEDOUT:
            return ERROR_TIMEOUT;
        case EPIPE:
            return ERROR_BROKEN_PIPE;
        case ECONNREFUSED:
            return ERROR_CONNECTION_REFUSED;
        case ECONNABORTED:
            return ERROR_CONNECTION_ABORTED;
        case ECONNRESET:
            return ERROR_NETNAME_DELETED;
        case ENOTCONN:
            return ERROR_NOT_CONNECTED;
        case EADDRINUSE:
            return ERROR_ADDRESS_ALREADY_ASSOCIATED;
        case ENETUNREACH:
            return ERROR_NETWORK_UNREACHABLE;
        case EHOSTUNREACH:
            return ERROR_HOST_UNREACHABLE;
        // Every errno without a case of its own gets this general code, so a failure does not turn
        // into ERROR_SUCCESS.
        default:
            return ERROR_GEN_FAILURE;
    }
}

// The error comes as an argument, so a caller can save errno before other calls change it.
void SetLastErrorFromErrno(int error) noexcept { SetLastError(Win32ErrorFromErrno(error)); }

}  // namespace platform
