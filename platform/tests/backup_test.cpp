// Backup records: the round trip of data, EAs, streams and security, the exact record bytes,
// pieces of any size, seeking, and malformed records, on real files in a temporary folder.
#include "kernel/backup.h"

#include "kernel/errno_error.h"
#include "kernel/file.h"
#include "kernel/handle.h"
#include "kernel/last_error.h"
#include "kernel/winerror.h"
#include "testing/temp_folder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

namespace {

class Handle {
public:
    explicit Handle(HANDLE handle) : handle_(handle) {}
    ~Handle() {
        if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE get() const { return handle_; }

private:
    HANDLE handle_;
};

std::string Le(uint64_t value, int bytes) {
    std::string out;
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    return out;
}
std::string Header(DWORD id, DWORD attributes, uint64_t size, const std::string& name = {}) {
    return Le(id, 4) + Le(attributes, 4) + Le(size, 8) + Le(name.size(), 4) + name;
}
std::string Utf16(const std::string& ascii) {
    std::string out;
    for (char c : ascii) {
        out.push_back(c);
        out.push_back('\0');
    }
    return out;
}

class Backup : public platform::testing::TempFolderTest {
protected:
    void Put(const std::string& name, const std::string& bytes) {
        std::ofstream(root() / name, std::ios::binary) << bytes;
    }
    std::string Native(const std::string& name) const { return (root() / name).string(); }
    void SetXattr(const std::string& file, const std::string& name, const std::string& value) {
        ASSERT_EQ(::setxattr(Native(file).c_str(), name.c_str(), value.data(), value.size(), 0), 0)
            << name;
    }
    std::string Xattr(const std::string& file, const std::string& name) {
        char buffer[70000];
        const ssize_t n = ::getxattr(Native(file).c_str(), name.c_str(), buffer, sizeof buffer);
        return n < 0 ? "<none>" : std::string(buffer, static_cast<size_t>(n));
    }

    // Every byte BackupRead gives for the file, read in chunks of chunk bytes; each call's count
    // goes to *calls when given.
    std::string ReadAll(const std::string& name, BOOL security, DWORD chunk = 4096,
                        std::vector<DWORD>* calls = nullptr) {
        Handle file(CreateFileW(Path(name).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        EXPECT_NE(file.get(), INVALID_HANDLE_VALUE);
        std::string out;
        std::vector<BYTE> buffer(chunk);
        LPVOID context = nullptr;
        for (;;) {
            DWORD read = 0;
            EXPECT_TRUE(
                BackupRead(file.get(), buffer.data(), chunk, &read, FALSE, security, &context))
                << GetLastError();
            if (read == 0) break;
            if (calls != nullptr) calls->push_back(read);
            out.append(reinterpret_cast<char*>(buffer.data()), read);
        }
        DWORD none = 0;
        EXPECT_TRUE(BackupRead(file.get(), nullptr, 0, &none, TRUE, security, &context));
        EXPECT_EQ(context, nullptr);
        return out;
    }

    // Writes bytes to a new file in pieces of piece bytes; the result of the last BackupWrite,
    // with its error in *error.
    BOOL WriteAll(const std::string& name, const std::string& bytes, size_t piece,
                  DWORD* error = nullptr) {
        Handle file(CreateFileW(Path(name).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                CREATE_ALWAYS, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        EXPECT_NE(file.get(), INVALID_HANDLE_VALUE);
        LPVOID context = nullptr;
        BOOL ok = TRUE;
        for (size_t at = 0; at < bytes.size() && ok; at += piece) {
            std::string part = bytes.substr(at, piece);
            DWORD written = 0;
            ok = BackupWrite(file.get(), reinterpret_cast<BYTE*>(part.data()),
                             static_cast<DWORD>(part.size()), &written, FALSE, TRUE, &context);
            if (!ok && error != nullptr) *error = GetLastError();
            if (ok) {
                EXPECT_EQ(written, part.size());
            }
        }
        DWORD none = 0;
        EXPECT_TRUE(BackupWrite(file.get(), nullptr, 0, &none, TRUE, TRUE, &context));
        return ok;
    }

    // A source file with a hole in its data, two EAs and three streams, one of them empty.
    void MakeSource(const std::string& name) {
        const int fd = ::open(Native(name).c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0640);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::pwrite(fd, "head", 4, 0), 4);
        ASSERT_EQ(::pwrite(fd, "tail", 4, 1 << 16), 4);
        ::close(fd);
        ASSERT_EQ(::chmod(Native(name).c_str(), 0640), 0);
        SetXattr(name, "user.win.ea.ALPHA", std::string("\x80", 1) + "first value");
        SetXattr(name, "user.win.ea.BETA", std::string("\0", 1) + "2");
        SetXattr(name, "user.win.ads.one", "stream one");
        SetXattr(name, "user.win.ads.two", std::string(3000, 'x'));
        SetXattr(name, "user.win.ads.zero", "");
        SetXattr(name, "user.other", "not ours");
    }
};

// Data with its hole, EAs with their flags, all three streams, mode and owner survive a round
// trip; xattrs outside the prefixes stay behind.
TEST_F(Backup, RoundTripKeepsDataEasStreamsModeAndOwner) {
    MakeSource("source");
    const std::string records = ReadAll("source", TRUE);
    ASSERT_TRUE(WriteAll("copy", records, records.size()));
    EXPECT_EQ(Contents("copy"), Contents("source"));
    for (const char* name : {"user.win.ea.ALPHA", "user.win.ea.BETA", "user.win.ads.one",
                             "user.win.ads.two", "user.win.ads.zero"}) {
        EXPECT_EQ(Xattr("copy", name), Xattr("source", name)) << name;
    }
    EXPECT_EQ(Xattr("copy", "user.other"), "<none>");
    struct stat source, copy;
    ASSERT_EQ(::stat(Native("source").c_str(), &source), 0);
    ASSERT_EQ(::stat(Native("copy").c_str(), &copy), 0);
    EXPECT_EQ(copy.st_mode & 0777, 0640u);
    EXPECT_EQ(copy.st_uid, source.st_uid);
    EXPECT_EQ(copy.st_gid, source.st_gid);
    // The same records again: nothing was lost or added on the way.
    EXPECT_EQ(ReadAll("copy", TRUE), records);
}

// Another owner and a read-only mode survive a round trip: the copy belongs to the same
// account and reports FILE_ATTRIBUTE_READONLY. Giving a file away needs the capability.
TEST_F(Backup, RoundTripKeepsAnotherOwnerAndReadOnly) {
    MakeSource("source");
    ASSERT_EQ(::chmod(Native("source").c_str(), 0444), 0);
    if (::chown(Native("source").c_str(), 4242, 4343) != 0) GTEST_SKIP() << "cannot give away";
    const std::string records = ReadAll("source", TRUE);
    ASSERT_TRUE(WriteAll("copy", records, 5));
    struct stat copy;
    ASSERT_EQ(::stat(Native("copy").c_str(), &copy), 0);
    EXPECT_EQ(copy.st_uid, 4242u);
    EXPECT_EQ(copy.st_gid, 4343u);
    EXPECT_EQ(copy.st_mode & 0777, 0444u);
    EXPECT_EQ(GetFileAttributesW(Path("copy").c_str()),
              FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE);
    EXPECT_EQ(Contents("copy"), Contents("source"));
    EXPECT_EQ(ReadAll("copy", TRUE), records);
}

// The records of a small file match bytes written by hand: EA list, data, then the stream.
TEST_F(Backup, RecordBytesMatchHandWrittenBytes) {
    Put("small", "abc");
    SetXattr("small", "user.win.ea.K", std::string("\x01", 1) + "vv");
    SetXattr("small", "user.win.ads.s", "xy");
    const std::string ea =
        Le(0, 4) + std::string("\x01\x01", 2) + Le(2, 2) + "K" + std::string(1, '\0') + "vv";
    const std::string expected = Header(BACKUP_EA_DATA, 0, ea.size()) + ea +
                                 Header(BACKUP_DATA, 0, 3) + "abc" +
                                 Header(BACKUP_ALTERNATE_DATA, 0, 2, Utf16(":s:$DATA")) + "xy";
    std::vector<DWORD> calls;
    EXPECT_EQ(ReadAll("small", FALSE, 4096, &calls), expected);
    // One call per record: a read never crosses a record's end.
    EXPECT_EQ(calls, (std::vector<DWORD>{20 + static_cast<DWORD>(ea.size()), 23, 20 + 16 + 2}));
}

// Security records carry owner, group and the nine mode bits as allow ACEs.
TEST_F(Backup, SecurityRecordCarriesModeBits) {
    Put("secure", "");
    ASSERT_EQ(::chmod(Native("secure").c_str(), 0751), 0);
    const std::string records = ReadAll("secure", TRUE);
    ASSERT_GE(records.size(), 20u);
    EXPECT_EQ(records.substr(0, 8), Le(BACKUP_SECURITY_DATA, 4) + Le(STREAM_CONTAINS_SECURITY, 4));
    Put("target", "");
    ASSERT_EQ(::chmod(Native("target").c_str(), 0600), 0);
    ASSERT_TRUE(WriteAll("target", records, 7));
    struct stat status;
    ASSERT_EQ(::stat(Native("target").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0751u);
}

// Any piece size gives the same file, headers split across calls included.
TEST_F(Backup, PiecesOfAnySizeGiveTheSameFile) {
    MakeSource("source");
    const std::string records = ReadAll("source", TRUE);
    for (size_t piece :
         {size_t{1}, size_t{3}, size_t{19}, size_t{20}, size_t{21}, size_t{4096}, size_t{65537}}) {
        ASSERT_TRUE(WriteAll("copy", records, piece)) << piece;
        EXPECT_EQ(Contents("copy"), Contents("source")) << piece;
        EXPECT_EQ(Xattr("copy", "user.win.ads.two"), std::string(3000, 'x')) << piece;
        EXPECT_EQ(Xattr("copy", "user.win.ea.ALPHA"), Xattr("source", "user.win.ea.ALPHA"));
    }
}

// Data gathered into large writes reaches the file: whole at its record's end, and what came of
// a record cut short when the context is freed; megabytes in odd pieces and a sparse block
// behind them land where they belong.
TEST_F(Backup, GatheredDataReachesTheFile) {
    std::string body(3 * (1 << 20) + 12345, '\0');
    for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>(i * 7 + i / 4096);
    const std::string records = Header(BACKUP_DATA, 0, body.size()) + body +
                                Header(BACKUP_SPARSE_BLOCK, 0, 8 + 3) + Le(10, 8) + "SPR";
    std::string expected = body;
    expected.replace(10, 3, "SPR");
    for (size_t piece : {size_t{4096}, size_t{1 << 20}, size_t{(1 << 20) + 1}, size_t{3 << 20}}) {
        ASSERT_TRUE(WriteAll("copy", records, piece)) << piece;
        EXPECT_EQ(Contents("copy"), expected) << piece;
    }

    Put("open", "");
    Handle file(CreateFileW(Path("open").c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, 0, nullptr));
    LPVOID context = nullptr;
    DWORD done = 0;
    std::string whole = Header(BACKUP_DATA, 0, 5) + "whole";
    ASSERT_TRUE(BackupWrite(file.get(), reinterpret_cast<BYTE*>(whole.data()),
                            static_cast<DWORD>(whole.size()), &done, FALSE, TRUE, &context));
    EXPECT_EQ(Contents("open"), "whole");  // before the context is freed
    std::string cut = Header(BACKUP_SPARSE_BLOCK, 0, 8 + 100) + Le(5, 8) + "cut";
    ASSERT_TRUE(BackupWrite(file.get(), reinterpret_cast<BYTE*>(cut.data()),
                            static_cast<DWORD>(cut.size()), &done, FALSE, TRUE, &context));
    EXPECT_EQ(done, cut.size());
    EXPECT_TRUE(BackupWrite(file.get(), nullptr, 0, &done, TRUE, TRUE, &context));
    EXPECT_EQ(Contents("open"), "wholecut");
}

// A write that fails once the bytes are gathered is reported by the call that writes them: the
// record's end, or freeing the context.
TEST_F(Backup, GatheredWriteFailureIsReported) {
    Handle full(CreateFileW(L"/dev/full", GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                            0, nullptr));
    if (full.get() == INVALID_HANDLE_VALUE) GTEST_SKIP() << "no /dev/full";
    for (const bool whole : {true, false}) {
        std::string records = Header(BACKUP_DATA, 0, 10) + (whole ? "0123456789" : "01234");
        LPVOID context = nullptr;
        DWORD done = 0;
        const BOOL ok =
            BackupWrite(full.get(), reinterpret_cast<BYTE*>(records.data()),
                        static_cast<DWORD>(records.size()), &done, FALSE, TRUE, &context);
        const DWORD error = GetLastError();
        const BOOL freed = BackupWrite(full.get(), nullptr, 0, &done, TRUE, TRUE, &context);
        EXPECT_EQ(context, nullptr);
        if (whole) {
            EXPECT_FALSE(ok);
            EXPECT_EQ(error, ERROR_DISK_FULL);
            EXPECT_TRUE(freed);  // nothing was left to write
        } else {
            EXPECT_TRUE(ok);
            EXPECT_FALSE(freed);
            EXPECT_EQ(GetLastError(), ERROR_DISK_FULL);
        }
    }
}

// BackupSeek skips a body within its record and stops at the record's end with ERROR_SEEK.
TEST_F(Backup, SeekSkipsWithinOneRecord) {
    Put("file", "0123456789");
    SetXattr("file", "user.win.ads.s", "xy");
    Handle file(
        CreateFileW(Path("file").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    LPVOID context = nullptr;
    BYTE buffer[64];
    DWORD read = 0, low = 0, high = 0;
    ASSERT_TRUE(BackupRead(file.get(), buffer, 20, &read, FALSE, FALSE, &context));
    ASSERT_EQ(read, 20u);
    EXPECT_TRUE(BackupSeek(file.get(), 4, 0, &low, &high, &context));
    EXPECT_EQ(low, 4u);
    ASSERT_TRUE(BackupRead(file.get(), buffer, 2, &read, FALSE, FALSE, &context));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), read), "45");
    SetLastError(0);
    EXPECT_FALSE(BackupSeek(file.get(), 100, 0, &low, &high, &context));
    EXPECT_EQ(GetLastError(), ERROR_SEEK);
    EXPECT_EQ(low, 4u);  // what was left of the body
    // The next read starts the stream's record; a seek inside a head is refused.
    ASSERT_TRUE(BackupRead(file.get(), buffer, 10, &read, FALSE, FALSE, &context));
    EXPECT_EQ(read, 10u);
    EXPECT_FALSE(BackupSeek(file.get(), 1, 0, &low, &high, &context));
    EXPECT_EQ(GetLastError(), ERROR_SEEK);
    EXPECT_EQ(low, 0u);
    EXPECT_TRUE(BackupRead(file.get(), nullptr, 0, &read, TRUE, FALSE, &context));
}

// Sparse blocks land at their offsets and leave holes; dropped records are consumed whole.
TEST_F(Backup, SparseBlocksAndDroppedRecords) {
    const std::string records = Header(BACKUP_LINK, 0, 5) + "link!" +
                                Header(BACKUP_SPARSE_BLOCK, 0, 8 + 3) + Le(100, 8) + "far" +
                                Header(BACKUP_REPARSE_DATA, 0, 0) +
                                Header(BACKUP_SPARSE_BLOCK, 0, 8 + 2) + Le(2, 8) + "ab";
    ASSERT_TRUE(WriteAll("sparse", records, 5));
    std::string expected(103, '\0');
    expected.replace(2, 2, "ab");
    expected.replace(100, 3, "far");
    EXPECT_EQ(Contents("sparse"), expected);
}

// A stream within the held limit but beyond the file system's xattr room (ext4 keeps about
// 4 KiB per file) fails with the system's error mapped, the data before it kept; a file
// system with room keeps the stream.
TEST_F(Backup, StreamBeyondXattrRoomGivesTheMappedError) {
    const std::string value(60000, 's');
    Put("probe", "");
    const int probe =
        ::setxattr(Native("probe").c_str(), "user.win.ads.big", value.data(), value.size(), 0) == 0
            ? 0
            : errno;
    const std::string records =
        Header(BACKUP_DATA, 0, 4) + "kept" +
        Header(BACKUP_ALTERNATE_DATA, 0, value.size(), Utf16(":big:$DATA")) + value;
    DWORD error = ERROR_SUCCESS;
    const BOOL ok = WriteAll("target", records, 4096, &error);
    EXPECT_EQ(Contents("target"), "kept");
    if (probe == 0) {
        EXPECT_TRUE(ok);
        EXPECT_EQ(Xattr("target", "user.win.ads.big"), value);
        return;
    }
    EXPECT_FALSE(ok);
    EXPECT_EQ(error, platform::Win32ErrorFromErrno(probe)) << "errno " << probe;
    EXPECT_EQ(Xattr("target", "user.win.ads.big"), "<none>");
}

// Malformed or unplaceable records fail with their code and keep what came before.
TEST_F(Backup, MalformedRecordsFailAndKeepWhatWasWritten) {
    const std::string data = Header(BACKUP_DATA, 0, 4) + "kept";
    const std::string lone_surrogate = Utf16(":") + std::string("\x00\xD8", 2) + Utf16(":$DATA");
    const struct Case {
        const char* label;
        std::string record;
        DWORD error;
    } cases[] = {
        {"id 0", Header(0, 0, 0), ERROR_INVALID_DATA},
        {"id 10", Header(10, 0, 0), ERROR_INVALID_DATA},
        {"odd name size", Header(BACKUP_ALTERNATE_DATA, 0, 0, "abc"), ERROR_INVALID_DATA},
        {"stream without name", Header(BACKUP_ALTERNATE_DATA, 0, 0), ERROR_INVALID_DATA},
        {"no $DATA", Header(BACKUP_ALTERNATE_DATA, 0, 0, Utf16(":s:")), ERROR_INVALID_DATA},
        {"colon inside", Header(BACKUP_ALTERNATE_DATA, 0, 0, Utf16(":a:b:$DATA")),
         ERROR_INVALID_DATA},
        {"NUL inside", Header(BACKUP_ALTERNATE_DATA, 0, 0, Utf16(std::string(":a\0b:$DATA", 10))),
         ERROR_INVALID_DATA},
        {"lone surrogate", Header(BACKUP_ALTERNATE_DATA, 0, 0, lone_surrogate), ERROR_INVALID_DATA},
        {"name too long",
         Header(BACKUP_ALTERNATE_DATA, 0, 0, Utf16(":" + std::string(250, 'n') + ":$DATA")),
         ERROR_INVALID_DATA},
        {"oversized stream", Header(BACKUP_ALTERNATE_DATA, 0, 65537, Utf16(":s:$DATA")),
         ERROR_FILE_TOO_LARGE},
        {"oversized EA list", Header(BACKUP_EA_DATA, 0, 65537), ERROR_INVALID_DATA},
        {"EA past its end",
         Header(BACKUP_EA_DATA, 0, 9) + Le(0, 4) + std::string("\x00\x05", 2) + Le(0, 2) + "A",
         ERROR_INVALID_DATA},
        {"EA name without NUL",
         Header(BACKUP_EA_DATA, 0, 10) + Le(0, 4) + std::string("\x00\x01", 2) + Le(0, 2) + "AB",
         ERROR_INVALID_DATA},
        {"descriptor too short",
         Header(BACKUP_SECURITY_DATA, 0, 4) + std::string("\x01\x00\x04\x80", 4),
         ERROR_INVALID_DATA},
        {"sparse block without offset", Header(BACKUP_SPARSE_BLOCK, 0, 4) + "abcd",
         ERROR_INVALID_DATA},
    };
    for (const auto& c : cases) {
        DWORD error = 0;
        EXPECT_FALSE(WriteAll("bad", data + c.record, 1 << 20, &error)) << c.label;
        EXPECT_EQ(error, c.error) << c.label;
        EXPECT_EQ(Contents("bad"), "kept") << c.label;
    }
}

// A failed context refuses later writes with the same code; contexts do not mix.
TEST_F(Backup, FailedContextStaysFailed) {
    Put("file", "x");
    Handle file(CreateFileW(Path("file").c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                            OPEN_EXISTING, 0, nullptr));
    std::string bad = Header(0, 0, 0);
    LPVOID context = nullptr;
    DWORD done = 0;
    EXPECT_FALSE(BackupWrite(file.get(), reinterpret_cast<BYTE*>(bad.data()), 20, &done, FALSE,
                             TRUE, &context));
    std::string good = Header(BACKUP_DATA, 0, 0);
    EXPECT_FALSE(BackupWrite(file.get(), reinterpret_cast<BYTE*>(good.data()), 20, &done, FALSE,
                             TRUE, &context));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_DATA);
    BYTE buffer[8];
    EXPECT_FALSE(BackupRead(file.get(), buffer, 8, &done, FALSE, TRUE, &context));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_TRUE(BackupWrite(file.get(), nullptr, 0, &done, TRUE, TRUE, &context));
    EXPECT_EQ(context, nullptr);
}

}  // namespace
