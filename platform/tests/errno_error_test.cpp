// Win32 error codes for errno values, from a table and from real failing system calls.
#include "kernel/errno_error.h"

#include "kernel/last_error.h"
#include "kernel/winerror.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// A fresh folder under the temporary folder, removed with everything in it.
class TempFolder : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the six X characters in place with a unique suffix and creates the
        // folder, so the path must sit in a writable std::string.
        std::string pattern = (std::filesystem::temp_directory_path() / "errno.XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        // Assigned only once the folder exists: when mkdtemp fails, the assertion above leaves
        // SetUp first and root_ stays empty.
        root_ = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(root_); }

    // The operator joins with a separator, so nested names such as "folder/inner" work, but an
    // absolute name would replace root_ and land outside the temporary folder.
    std::string Path(const std::string& name) const { return (root_ / name).string(); }

private:
    std::filesystem::path root_;
};

// The Win32 code for what a failed call left in errno.
DWORD CodeOfFailure(int result) {
    // The system call runs as the argument, and temporary path strings in it live until the full
    // expression ends, so their destruction cannot disturb errno before it is read below. The
    // check is not fatal: after an unexpected success the mapping still runs, on whatever errno
    // held before.
    EXPECT_EQ(result, -1) << "the call was expected to fail";
    return platform::Win32ErrorFromErrno(errno);
}

}  // namespace

// A wrong entry sends callers down the wrong recovery path (retry, create, report).
TEST(Win32ErrorFromErrno, MapsEachErrno) {
    struct Case {
        const char* label;
        int error;
        DWORD code;
    };
    // Several errno values share one code, for example EACCES, EPERM and EISDIR all give
    // ERROR_ACCESS_DENIED, so a code cannot be turned back into its errno. On Linux EAGAIN and
    // EWOULDBLOCK are the same number, so their rows must agree. The last three rows pin the
    // fallback: a real errno without a mapping, a number too large and a negative one all give
    // ERROR_GEN_FAILURE.
    const Case cases[] = {
        {"none", 0, ERROR_SUCCESS},
        {"ENOENT", ENOENT, ERROR_FILE_NOT_FOUND},
        {"ENOTDIR", ENOTDIR, ERROR_PATH_NOT_FOUND},
        {"EACCES", EACCES, ERROR_ACCESS_DENIED},
        {"EPERM", EPERM, ERROR_ACCESS_DENIED},
        {"EISDIR", EISDIR, ERROR_ACCESS_DENIED},
        {"EEXIST", EEXIST, ERROR_FILE_EXISTS},
        {"ENOMEM", ENOMEM, ERROR_NOT_ENOUGH_MEMORY},
        {"ENOSPC", ENOSPC, ERROR_DISK_FULL},
        {"EBADF", EBADF, ERROR_INVALID_HANDLE},
        {"EINVAL", EINVAL, ERROR_INVALID_PARAMETER},
        {"EMFILE", EMFILE, ERROR_TOO_MANY_OPEN_FILES},
        {"ENFILE", ENFILE, ERROR_TOO_MANY_OPEN_FILES},
        {"ENOTEMPTY", ENOTEMPTY, ERROR_DIR_NOT_EMPTY},
        {"EBUSY", EBUSY, ERROR_BUSY},
        {"ETIMEDOUT", ETIMEDOUT, ERROR_TIMEOUT},
        {"EPIPE", EPIPE, ERROR_BROKEN_PIPE},
        {"ENAMETOOLONG", ENAMETOOLONG, ERROR_FILENAME_EXCED_RANGE},
        {"EROFS", EROFS, ERROR_WRITE_PROTECT},
        {"EAGAIN", EAGAIN, ERROR_RETRY},
        {"EWOULDBLOCK", EWOULDBLOCK, ERROR_RETRY},
        {"EINTR", EINTR, ERROR_OPERATION_ABORTED},
        {"ECANCELED", ECANCELED, ERROR_OPERATION_ABORTED},
        {"EIO", EIO, ERROR_IO_DEVICE},
        {"EXDEV", EXDEV, ERROR_NOT_SAME_DEVICE},
        {"ESPIPE", ESPIPE, ERROR_SEEK_ON_DEVICE},
        {"ELOOP", ELOOP, ERROR_CANT_RESOLVE_FILENAME},
        {"EDQUOT", EDQUOT, ERROR_DISK_QUOTA_EXCEEDED},
        {"EFBIG", EFBIG, ERROR_FILE_TOO_LARGE},
        {"ETXTBSY", ETXTBSY, ERROR_SHARING_VIOLATION},
        {"ERANGE", ERANGE, ERROR_INSUFFICIENT_BUFFER},
        {"EILSEQ", EILSEQ, ERROR_NO_UNICODE_TRANSLATION},
        {"ENOSYS", ENOSYS, ERROR_CALL_NOT_IMPLEMENTED},
        {"EOPNOTSUPP", EOPNOTSUPP, ERROR_NOT_SUPPORTED},
        {"ECONNREFUSED", ECONNREFUSED, ERROR_CONNECTION_REFUSED},
        {"ECONNRESET", ECONNRESET, ERROR_NETNAME_DELETED},
        {"ECONNABORTED", ECONNABORTED, ERROR_CONNECTION_ABORTED},
        {"ENOTCONN", ENOTCONN, ERROR_NOT_CONNECTED},
        {"EADDRINUSE", EADDRINUSE, ERROR_ADDRESS_ALREADY_ASSOCIATED},
        {"EHOSTUNREACH", EHOSTUNREACH, ERROR_HOST_UNREACHABLE},
        {"unmapped ENOKEY", ENOKEY, ERROR_GEN_FAILURE},
        {"unknown value", 99999, ERROR_GEN_FAILURE},
        {"negative value", -1, ERROR_GEN_FAILURE},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::Win32ErrorFromErrno(c.error), c.code) << c.label;
    }
}

// The mapping must hold for what the kernel really reports, not only for the constants.
TEST_F(TempFolder, RealFailuresMapToWin32Codes) {
    const std::string file = Path("file");
    const int fd = open(file.c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(fd, 0);
    close(fd);

    EXPECT_EQ(CodeOfFailure(open(Path("missing").c_str(), O_RDONLY)), ERROR_FILE_NOT_FOUND);
    // A regular file used as a folder gives ENOTDIR rather than ENOENT, hence "path" and not
    // "file" not found.
    EXPECT_EQ(CodeOfFailure(open((file + "/below").c_str(), O_RDONLY)), ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(CodeOfFailure(open(file.c_str(), O_CREAT | O_EXCL | O_WRONLY, 0600)),
              ERROR_FILE_EXISTS);
    // 300 characters exceed the 255-byte limit that common Linux file systems put on one name.
    EXPECT_EQ(CodeOfFailure(open(Path(std::string(300, 'n')).c_str(), O_RDONLY)),
              ERROR_FILENAME_EXCED_RANGE);

    ASSERT_EQ(mkdir(Path("folder").c_str(), 0700), 0);
    // Write access matters: a folder opens fine with O_RDONLY, while O_WRONLY gives EISDIR.
    EXPECT_EQ(CodeOfFailure(open(Path("folder").c_str(), O_WRONLY)), ERROR_ACCESS_DENIED);
    ASSERT_EQ(mkdir(Path("folder/inner").c_str(), 0700), 0);
    EXPECT_EQ(CodeOfFailure(rmdir(Path("folder").c_str())), ERROR_DIR_NOT_EMPTY);

    EXPECT_EQ(CodeOfFailure(close(-1)), ERROR_INVALID_HANDLE);
    char byte = 0;
    EXPECT_EQ(CodeOfFailure(static_cast<int>(read(-1, &byte, 1))), ERROR_INVALID_HANDLE);

    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    close(pair[1]);
    // With the peer closed, send fails with EPIPE; without MSG_NOSIGNAL the SIGPIPE raised would
    // by default end the test process.
    EXPECT_EQ(CodeOfFailure(static_cast<int>(send(pair[0], "x", 1, MSG_NOSIGNAL))),
              ERROR_BROKEN_PIPE);
    close(pair[0]);
}

// SetLastErrorFromErrno must set exactly the mapped code, 0 included.
TEST(SetLastErrorFromErrno, SetsTheMappedCode) {
    SetLastError(ERROR_SUCCESS);
    platform::SetLastErrorFromErrno(ENOENT);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    // ERROR_FILE_NOT_FOUND is still set here, so a helper that ignored 0 would fail the next
    // check.
    platform::SetLastErrorFromErrno(0);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
}
