// Restore, send and packed copies against in-process channels, on real files in a temporary
// folder: round trips, the edge cases of the record stream and every failure row.
#include "vault/object_copy.h"

#include "vault/scramble.h"
#include "vault_testing/fake_channel.h"

#include "kernel/backup.h"
#include "kernel/file.h"
#include "kernel/last_error.h"
#include "testing/temp_folder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <thread>

namespace {

using vault_test::FakeChannel;
using vault_test::FakeProgress;
using Report = FakeProgress::Report;

// Writes the lowest byte first: Le(4097, 4) gives the bytes 01 10 00 00.
std::string Le(std::uint64_t value, int bytes) {
    std::string out;
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    return out;
}
// Builds the 20 bytes that open a backup record: id, attributes (here 0), a body size of 8 bytes
// and a name size of 4, followed by the name. The name size counts bytes, not characters.
std::string Header(DWORD id, std::uint64_t size, const std::string& name = {}) {
    return Le(id, 4) + Le(0, 4) + Le(size, 8) + Le(name.size(), 4) + name;
}
// Puts a zero byte after each character, which is right for ASCII only. The 12 characters of
// :notes:$DATA become 24 bytes.
std::string Utf16(const std::string& ascii) {
    std::string out;
    for (char c : ascii) {
        out.push_back(c);
        out.push_back('\0');
    }
    return out;
}
// Scrambles a whole record body in one call, starting from a fresh key each time. The copies work
// through a body in chunks and must arrive at the same bytes, so call this once per body and leave
// the header out.
std::string Scrambled(std::string body) {
    auto* bytes = reinterpret_cast<unsigned char*>(body.data());
    Vault::ScrambleBuffer(bytes, bytes + body.size(), Vault::StreamKey{});
    return body;
}
// The i / 251 term makes chunks differ: byte 0 is 0 but byte 4096 is 28688, which is 16 after the
// cut to eight bits. Without it each 4096-byte chunk would look the same and a swapped pair would
// go unnoticed.
std::string Pattern(std::size_t size) {
    std::string out(size, '\0');
    for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<char>(i * 7 + i / 251);
    return out;
}

// An empty byte array, the password of a caller without credentials.
struct NoPassword {
    platform::unique_variant owner = Vault::EmptyPassword();
    // Refers into owner, which is therefore declared first and must stay alive as long as this is
    // used.
    VARIANT& value = *owner.get();
};

// Runs the copy functions on files in the temporary folder with fake channels, which note each
// call in a string. A test sets up the channel's input and planned failures, then checks the
// result, that string and the file left behind.
class VaultCopy : public platform::testing::TempFolderTest {
protected:
    std::string Native(const std::string& name) const { return (root() / name).string(); }
    void Put(const std::string& name, const std::string& bytes) {
        std::ofstream(root() / name, std::ios::binary) << bytes;
    }
    std::string Xattr(const std::string& file, const std::string& name) {
        char buffer[70000];
        const ssize_t n = ::getxattr(Native(file).c_str(), name.c_str(), buffer, sizeof buffer);
        return n < 0 ? "<none>" : std::string(buffer, static_cast<size_t>(n));
    }
    bool Exists(const std::string& name) const {
        struct stat status;
        // lstat doesn't follow links, so a link whose target is missing still counts as existing.
        return ::lstat(Native(name).c_str(), &status) == 0;
    }
    // The security record of a file of the given mode.
    std::string SecurityRecordOfMode(mode_t mode) {
        // The source file is empty, so no data record gets into the buffer behind the security
        // record. Calling this again rewrites the same file with the new mode.
        Put("mode-source", "");
        EXPECT_EQ(::chmod(Native("mode-source").c_str(), mode), 0);
        HANDLE file = CreateFileW(Path("mode-source").c_str(), GENERIC_READ, FILE_SHARE_READ,
                                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        EXPECT_NE(file, INVALID_HANDLE_VALUE);
        BYTE buffer[4096];
        DWORD read = 0;
        LPVOID context = nullptr;
        // The last flag but one asks for security data, without which BackupRead would leave this
        // record out.
        EXPECT_TRUE(BackupRead(file, buffer, sizeof buffer, &read, FALSE, TRUE, &context));
        // The call with the abort flag frees the context that the first BackupRead allocated, and
        // it has to come before the handle is closed.
        BackupRead(file, nullptr, 0, &read, TRUE, TRUE, &context);
        CloseHandle(file);
        std::string record(reinterpret_cast<char*>(buffer), read);
        EXPECT_EQ(record.substr(0, 4), Le(BACKUP_SECURITY_DATA, 4));
        return record;
    }

    // Restore, Send and Pack turn a short name into a full path and supply an empty password. The
    // caller keeps its own reference to the channel, so it can be inspected after the copy.
    HRESULT Restore(FakeChannel* channel, const std::string& name, FakeProgress* progress = nullptr,
                    BSTR user = nullptr) {
        platform::unique_bstr path(SysAllocString(Path(name).c_str()));
        NoPassword password;
        return Vault::RestoreObject(path.get(), channel->Disp(), progress, user, password.value);
    }
    HRESULT Send(FakeChannel* channel, const std::string& name, FakeProgress* progress = nullptr) {
        platform::unique_bstr path(SysAllocString(Path(name).c_str()));
        NoPassword password;
        return Vault::SendFile(path.get(), channel->Disp(), progress, nullptr, password.value);
    }
    HRESULT Pack(FakeChannel* channel, const std::string& name, FakeProgress* progress = nullptr) {
        platform::unique_bstr path(SysAllocString(Path(name).c_str()));
        NoPassword password;
        return Vault::CopyPackedObject(path.get(), channel->Disp(), progress, nullptr,
                                       password.value);
    }
};

// What goes out for a file comes back as the same file: data, EAs, streams and the security
// that the channel hands back; the pipe carries bodies scrambled, names and EAs clear.
TEST_F(VaultCopy, SendThenRestoreGivesBackDataEasStreamsAndSecurity) {
    // 9000 bytes make two full chunks of 4096 and a last one of 808.
    const std::string data = Pattern(9000);
    Put("source", data);
    ASSERT_EQ(::chmod(Native("source").c_str(), 0640), 0);
    const std::string ea = std::string("\x80", 1) + "value";
    ASSERT_EQ(::setxattr(Native("source").c_str(), "user.win.ea.KEY", ea.data(), ea.size(), 0), 0);
    const std::string stream = Pattern(3000).substr(17);
    ASSERT_EQ(
        ::setxattr(Native("source").c_str(), "user.win.ads.notes", stream.data(), stream.size(), 0),
        0);

    auto sent = platform::MakeRefCounted<FakeChannel>();
    FakeProgress progress;
    ASSERT_EQ(Send(sent.get(), "source", &progress), S_OK);
    // Security and attributes follow once the pipe has been written, and Commit comes last, after
    // everything else has been accepted.
    EXPECT_EQ(sent->calls, "GetWritePipe;PutSecurityStream;PutAttributes;Commit;");
    const std::string& pipe = sent->pipe->output;
    EXPECT_EQ(pipe.find(data.substr(0, 64)), std::string::npos);  // scrambled
    const std::string name = Utf16(":notes:$DATA");
    // The header with its name is searched for in clear text and the body in scrambled form. The
    // first 100 bytes are cut after scrambling, as they have to match the start of the full body.
    EXPECT_NE(pipe.find(Header(BACKUP_ALTERNATE_DATA, stream.size(), name) +
                        Scrambled(stream).substr(0, 100)),
              std::string::npos);
    // The whole body must be found in one run, which shows that nothing is put between the chunks.
    EXPECT_NE(pipe.find(Header(BACKUP_DATA, data.size()) + Scrambled(data)), std::string::npos);
    // The security record goes to the channel, never the pipe.
    EXPECT_EQ(sent->security.substr(0, 4), Le(BACKUP_SECURITY_DATA, 4));
    EXPECT_EQ(pipe.find(sent->security), std::string::npos);
    // EAs first, then data in chunks of 4096 bytes: 4, 8 and 8 of 8 KB.
    EXPECT_EQ(progress.steps.front().type, 2);
    // A report is type, kilobytes done and kilobytes total, in whole kilobytes: 9000 / 1024 is 8,
    // and the first 4096 bytes are 4.
    EXPECT_NE(std::find(progress.steps.begin(), progress.steps.end(), Report{1, 4, 8}),
              progress.steps.end());

    // The pipe's own security record is dropped; the channel's replacement is written.
    auto restored = platform::MakeRefCounted<FakeChannel>();
    // The record in front carries mode 0777 while the channel holds the one for 0640. The mode
    // check at the end shows which of the two was applied.
    restored->pipe->input = SecurityRecordOfMode(0777) + pipe;
    // Reads then end in the middle of headers and bodies, so the copy has to collect pieces until
    // it has what it asked for.
    restored->pipe->max_read = 777;  // pieces of any size
    restored->security = sent->security;
    restored->attributes = sent->attributes;
    ASSERT_EQ(Restore(restored.get(), "copy"), S_OK);
    EXPECT_EQ(restored->calls, "GetReadPipe;Commit;");
    EXPECT_EQ(Contents("copy"), data);
    EXPECT_EQ(Xattr("copy", "user.win.ea.KEY"), ea);
    EXPECT_EQ(Xattr("copy", "user.win.ads.notes"), stream);
    struct stat status;
    ASSERT_EQ(::stat(Native("copy").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0640u);
}

// The record stream's edges and failures: result, what happened to the channel, what is left.
TEST_F(VaultCopy, RestoreRecordStreamTable) {
    const std::string big = Pattern(4097);
    // The last three fields plan a disturbance, and 0 leaves it off, so most rows omit them. The
    // contents field is what the file holds afterwards, including the part written before a
    // failure.
    struct Row {
        const char* what;
        std::string pipe;
        HRESULT result;
        const char* calls;
        std::string contents;
        std::vector<Report> steps;
        int cancel_at = 0;
        int fail_at_read = 0;
        ULONG extra_claimed = 0;
    };
    // A size of 4 GiB has 32 zero low bits, so cut to 32 bits it would pass as an empty body. In
    // the row that is cut short, 5000 bytes are promised and 4097 come: the first 4096 are
    // written, and the single byte left of the next chunk is not. Read 1 fetches the header and
    // read 2 the body, so failing at 2 leaves the file empty. Two bytes of data report 0 of 0 KB.
    const std::vector<Row> rows = {
        {"no records", "", S_OK, "GetReadPipe;Commit;", "", {}},
        {"empty body", Header(BACKUP_DATA, 0), S_OK, "GetReadPipe;Commit;", "", {}},
        {"two chunks",
         Header(BACKUP_DATA, 4097) + Scrambled(big),
         S_OK,
         "GetReadPipe;Commit;",
         big,
         {{1, 4, 4}, {1, 4, 4}}},
        {"short header",
         Header(BACKUP_DATA, 3).substr(0, 11),
         E_FAIL,
         "GetReadPipe;Abort;",
         "",
         {}},
        {"stream id 0", Header(0, 0), E_FAIL, "GetReadPipe;Abort;", "", {}},
        {"stream id 10",
         Header(BACKUP_DATA, 2) + Scrambled("ab") + Header(10, 0),
         E_FAIL,
         "GetReadPipe;Abort;",
         "ab",
         {{1, 0, 0}}},
        {"name of 517 bytes",
         Header(BACKUP_ALTERNATE_DATA, 0, std::string(517, 'n')),
         E_FAIL,
         "GetReadPipe;Abort;",
         "",
         {}},
        {"name size on a data stream: no name read, the record refused",
         Le(BACKUP_DATA, 4) + Le(0, 4) + Le(2, 8) + Le(4, 4) + Scrambled("ab"),
         HRESULT_FROM_WIN32(ERROR_INVALID_DATA),
         "GetReadPipe;Abort;",
         "",
         {}},
        {"body of 4 GiB",
         Header(BACKUP_DATA, 0x100000000ULL),
         E_FAIL,
         "GetReadPipe;Abort;",
         "",
         {}},
        {"body cut short",
         Header(BACKUP_DATA, 5000) + Scrambled(big),
         HRESULT_FROM_WIN32(38),
         "GetReadPipe;Abort;",
         big.substr(0, 4096),
         {{1, 4, 4}}},
        {"cancel",
         Header(BACKUP_DATA, 4097) + Scrambled(big),
         Vault::kRestoreCancelled,
         "GetReadPipe;Abort;",
         big.substr(0, 4096),
         {{1, 4, 4}},
         1},
        {"failing read",
         Header(BACKUP_DATA, 4097) + Scrambled(big),
         E_ACCESSDENIED,
         "GetReadPipe;Abort;",
         "",
         {},
         0,
         2},
        {"overlong read",
         Header(BACKUP_DATA, 4),
         HRESULT_FROM_WIN32(RPC_X_BAD_STUB_DATA),
         "GetReadPipe;Abort;",
         "",
         {},
         0,
         0,
         1},
    };
    int n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        auto channel = platform::MakeRefCounted<FakeChannel>();
        channel->pipe->input = row.pipe;
        channel->pipe->fail_at_read = row.fail_at_read;
        channel->pipe->extra_claimed = row.extra_claimed;
        FakeProgress progress;
        progress.cancel_at = row.cancel_at;
        // Each row needs a new name, since a restore onto an existing one stops with S_FALSE
        // before it reads a record.
        const std::string name = "restored" + std::to_string(n++);
        const HRESULT hr = Restore(channel.get(), name, &progress);
        EXPECT_EQ(hr, row.result);
        EXPECT_EQ(channel->calls, row.calls);
        // The target is created before the first record is read, and a failed restore leaves it
        // there with what was written so far.
        EXPECT_TRUE(Exists(name));
        EXPECT_EQ(Contents(name), row.contents);
        EXPECT_EQ(progress.steps, row.steps);
    }
}

// Before the copy: an existing name, a link, the arguments, the channel and its blankets.
TEST_F(VaultCopy, RestoreChecksBeforeCopying) {
    Put("existing", "keep me");
    ASSERT_EQ(::mkdir(Native("folder").c_str(), 0700), 0);
    // The link's target doesn't exist, so opening through the link would create it, which is what
    // the check on link-target looks for.
    ASSERT_EQ(::symlink(Native("link-target").c_str(), Native("link").c_str()), 0);
    for (const char* name : {"existing", "folder", "link"}) {
        auto channel = platform::MakeRefCounted<FakeChannel>();
        // S_FALSE passes a SUCCEEDED test, so a caller has to compare with S_OK to learn whether
        // the file was written.
        EXPECT_EQ(Restore(channel.get(), name), S_FALSE) << name;
        EXPECT_EQ(channel->calls, "") << name;
    }
    EXPECT_EQ(Contents("existing"), "keep me");
    EXPECT_FALSE(Exists("link-target"));  // the link was not followed

    platform::unique_bstr path(SysAllocString(Path("new").c_str()));
    NoPassword password;
    // A null channel is refused before the target is created, so the name new is still free for
    // the next call.
    EXPECT_EQ(Vault::RestoreObject(path.get(), nullptr, nullptr, nullptr, password.value),
              E_POINTER);
    EXPECT_FALSE(Exists("new"));
    auto channel = platform::MakeRefCounted<FakeChannel>();
    // An integer variant where the password should be a byte array.
    VARIANT text{};
    text.vt = VT_I4;
    EXPECT_EQ(Vault::RestoreObject(path.get(), channel->Disp(), nullptr, nullptr, text),
              E_INVALIDARG);
    EXPECT_EQ(Contents("new"), "");

    // An object that is no channel.
    FakeProgress not_a_channel;
    // A name not used so far, because an existing file would end the restore before the channel is
    // looked at.
    platform::unique_bstr other(SysAllocString(Path("other").c_str()));
    // The progress sink is a valid IDispatch but doesn't offer the channel interface, so the
    // failure comes from asking for it.
    EXPECT_EQ(Vault::RestoreObject(other.get(), &not_a_channel, nullptr, nullptr, password.value),
              E_NOINTERFACE);

    // A refused blanket touches nothing on the channel.
    auto refused = platform::MakeRefCounted<FakeChannel>();
    refused->log.blanket_result = E_ACCESSDENIED;
    EXPECT_EQ(Restore(refused.get(), "refused"), E_ACCESSDENIED);
    // No GetReadPipe and no Abort: the restore ends before its first call on the channel
    // interface.
    EXPECT_EQ(refused->calls, "");

    // The channel object, the channel interface and the pipe each get a blanket.
    auto checked = platform::MakeRefCounted<FakeChannel>();
    EXPECT_EQ(Restore(checked.get(), "checked"), S_OK);
    ASSERT_EQ(checked->log.blankets.size(), 3u);
    // An object with several interfaces can have several IUnknown addresses. Casting by way of
    // IPipeData picks the one that belongs to the pointer the restore used.
    EXPECT_EQ(checked->log.blankets[2].proxy,
              static_cast<IUnknown*>(static_cast<BLGate::IPipeData*>(checked->pipe.get())));
}

// Commit's answer is the result; attributes the file system cannot give are reported.
TEST_F(VaultCopy, RestoreResultsAfterTheCopy) {
    auto refused = platform::MakeRefCounted<FakeChannel>();
    // With no records in the pipe, the copy itself succeeds and Commit is the one step that fails.
    // Its code must come back unchanged.
    refused->commit_result = static_cast<HRESULT>(0x80040011);
    EXPECT_EQ(Restore(refused.get(), "uncommitted"), static_cast<HRESULT>(0x80040011));

    auto hidden = platform::MakeRefCounted<FakeChannel>();
    hidden->pipe->input = Header(BACKUP_DATA, 3) + Scrambled("abc");
    hidden->attributes = FILE_ATTRIBUTE_HIDDEN;
    EXPECT_EQ(Restore(hidden.get(), "hidden"), S_OK);
    // The attributes come from the channel and not from the pipe, whose input here is a single
    // data record.
    EXPECT_NE(GetFileAttributesW(Path("hidden").c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);

    // Encryption this file system cannot give: the failure, with the file complete.
    auto encrypted = platform::MakeRefCounted<FakeChannel>();
    encrypted->pipe->input = Header(BACKUP_DATA, 3) + Scrambled("abc");
    encrypted->attributes = FILE_ATTRIBUTE_ENCRYPTED;
    EXPECT_EQ(Restore(encrypted.get(), "encrypted"),
              HRESULT_FROM_WIN32(ERROR_VOLUME_NOT_SUPPORT_EFS));
    // No Abort follows although the restore reports a failure, unlike the compression case below.
    EXPECT_EQ(encrypted->calls, "GetReadPipe;Commit;");
    EXPECT_EQ(Contents("encrypted"), "abc");

    // Compression where the file system has none: the channel, committed already, is aborted.
    auto compressed = platform::MakeRefCounted<FakeChannel>();
    compressed->pipe->input = Header(BACKUP_DATA, 3) + Scrambled("abc");
    compressed->attributes = FILE_ATTRIBUTE_COMPRESSED;
    const HRESULT hr = Restore(compressed.get(), "compressed");
    // The outcome depends on the file system under the temporary folder. Where it supports
    // compression, S_OK is right and there is nothing more to check about the calls; otherwise
    // both the error and the late Abort are required.
    if (hr != S_OK) {
        EXPECT_EQ(hr, HRESULT_FROM_WIN32(ERROR_INVALID_FUNCTION));
        EXPECT_EQ(compressed->calls, "GetReadPipe;Commit;Abort;");
    }
    EXPECT_EQ(Contents("compressed"), "abc");
}

// Each restore has its own channel and file, so any state shared inside the copy code would show
// as mixed contents.
TEST_F(VaultCopy, TwoRestoresAtOnce) {
    const std::string first = Pattern(300000);
    const std::string second = Pattern(200000).substr(3);
    auto a = platform::MakeRefCounted<FakeChannel>();
    auto b = platform::MakeRefCounted<FakeChannel>();
    // The lengths differ as well as the contents, 300000 and 199997 bytes, so the threads don't
    // run in step to the end.
    a->pipe->input = Header(BACKUP_DATA, first.size()) + Scrambled(first);
    b->pipe->input = Header(BACKUP_DATA, second.size()) + Scrambled(second);
    HRESULT ra = E_FAIL;
    HRESULT rb = E_FAIL;
    std::thread ta([&] { ra = Restore(a.get(), "a"); });
    std::thread tb([&] { rb = Restore(b.get(), "b"); });
    ta.join();
    tb.join();
    EXPECT_EQ(ra, S_OK);
    EXPECT_EQ(rb, S_OK);
    EXPECT_EQ(Contents("a"), first);
    EXPECT_EQ(Contents("b"), second);
}

TEST(MakeLongPath, PrefixesLongDriveAndSharePaths) {
    // Both paths are exactly 260 characters, the shortest length that gets a prefix: 3 + 257 for
    // the drive and 9 + 251 for the share.
    const std::wstring drive = L"C:\\" + std::wstring(257, L'a');
    const std::wstring share = L"\\\\server\\" + std::wstring(251, L'b');
    EXPECT_EQ(Vault::MakeLongPath(drive), L"\\\\?\\" + drive);
    // A share loses its two leading backslashes, because the UNC prefix takes their place.
    EXPECT_EQ(Vault::MakeLongPath(share), L"\\\\?\\UNC\\" + share.substr(2));
    // One character less, 259, and the path comes back as it was.
    EXPECT_EQ(Vault::MakeLongPath(drive.substr(0, 259)), drive.substr(0, 259));
    // A path that has the prefix already must not get a second one.
    EXPECT_EQ(Vault::MakeLongPath(L"\\\\?\\" + drive), L"\\\\?\\" + drive);
    // Long enough for a prefix, but Windows accepts the prefix on full paths only, so a relative
    // path stays as it is.
    const std::wstring relative(300, L'r');
    EXPECT_EQ(Vault::MakeLongPath(relative), relative);
}

// Send failures: result, what the channel saw.
TEST_F(VaultCopy, SendFailureTable) {
    // Two chunks, 4096 and 904 bytes, so a send can be stopped after it has begun.
    Put("file", Pattern(5000));
    // The temporary channel lives until the end of the full expression, so the raw pointer is good
    // for the whole call.
    EXPECT_EQ(Send(platform::MakeRefCounted<FakeChannel>().get(), "missing"),
              HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));

    const int fd = ::open(Native("huge").c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(fd, 0);
    // Extends the file to exactly 4 GiB without writing data, so on most file systems it takes up
    // almost no disk space.
    ASSERT_EQ(::ftruncate(fd, 0x100000000LL), 0);
    ::close(fd);
    auto huge = platform::MakeRefCounted<FakeChannel>();
    EXPECT_EQ(Send(huge.get(), "huge"), Vault::kFileTooLarge);
    // The size is checked before the channel is used, so there is no transfer to abort.
    EXPECT_EQ(huge->calls, "");

    struct Row {
        const char* what;
        int fail_at_write = 0;
        int cancel_at = 0;
        HRESULT put_security = S_OK;
        HRESULT put_attributes = S_OK;
        HRESULT result;
        const char* calls;
    };
    // Every row ends in Abort without Commit, and the calls before it show how far the send got. A
    // cancelled send gives S_FALSE, whereas a cancelled restore gives kRestoreCancelled.
    const Row rows[] = {
        {"pipe write fails", 2, 0, S_OK, S_OK, E_ACCESSDENIED, "GetWritePipe;Abort;"},
        {"cancel", 0, 1, S_OK, S_OK, S_FALSE, "GetWritePipe;Abort;"},
        {"security refused", 0, 0, E_ACCESSDENIED, S_OK, E_ACCESSDENIED,
         "GetWritePipe;PutSecurityStream;Abort;"},
        {"attributes refused", 0, 0, S_OK, E_ACCESSDENIED, E_ACCESSDENIED,
         "GetWritePipe;PutSecurityStream;PutAttributes;Abort;"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        auto channel = platform::MakeRefCounted<FakeChannel>();
        channel->pipe->fail_at_write = row.fail_at_write;
        channel->put_security_result = row.put_security;
        channel->put_attributes_result = row.put_attributes;
        FakeProgress progress;
        progress.cancel_at = row.cancel_at;
        EXPECT_EQ(Send(channel.get(), "file", &progress), row.result);
        EXPECT_EQ(channel->calls, row.calls);
    }
    // The source must be unchanged after the failures as well.
    EXPECT_EQ(Contents("file"), Pattern(5000));  // only read
}

// An integer variant owns no memory, so the rows can copy it freely and nobody has to clear it.
VARIANT Size(std::uint64_t size) {
    VARIANT v{};
    v.vt = VT_UI8;
    v.ullVal = size;
    return v;
}

TEST_F(VaultCopy, PackedCopyTable) {
    // 10000 bytes are copied as 4096, 4096 and 1808, which report 4, 8 and 9 of 9 whole kilobytes.
    const std::string object = Pattern(10000);
    struct Row {
        const char* what;
        VARIANT size;
        HRESULT result;
        const char* calls;
        std::string contents;
        std::vector<Report> steps;
        int cancel_at = 0;
    };
    VARIANT text{};
    text.vt = VT_I4;
    // A packed copy ends with Close where a restore ends with Commit. In the short row 10001 bytes
    // are promised and 10000 come, so the last chunk lacks one byte and isn't written, leaving
    // 8192. For 0x100000005 bytes the total is 4194304 KB, and cancelling at the first report
    // keeps that row short.
    const std::vector<Row> rows = {
        {"empty", Size(0), S_OK, "GetReadPipe;Close;", "", {}},
        {"three chunks",
         Size(10000),
         S_OK,
         "GetReadPipe;Close;",
         object,
         {{1, 4, 9}, {1, 8, 9}, {1, 9, 9}}},
        {"cancel",
         Size(10000),
         S_FALSE,
         "GetReadPipe;Abort;",
         object.substr(0, 4096),
         {{1, 4, 9}},
         1},
        {"not a size", text, E_UNEXPECTED, "GetReadPipe;Abort;", "", {}},
        {"short pipe",
         Size(10001),
         HRESULT_FROM_WIN32(38),
         "GetReadPipe;Abort;",
         object.substr(0, 8192),
         {{1, 4, 9}, {1, 8, 9}}},
        // Above 4 GiB the size is not cut to its low bits: 5 bytes would copy whole.
        {"above 4 GiB",
         Size(0x100000005ULL),
         S_FALSE,
         "GetReadPipe;Abort;",
         object.substr(0, 4096),
         {{1, 4, 4194304}},
         1},
    };
    int n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        auto channel = platform::MakeRefCounted<FakeChannel>();
        // Each row gets the same pipe and only the claimed size differs. The empty row therefore
        // shows that the size decides how much is copied, not the bytes on offer. The input isn't
        // scrambled, as packed bytes are written the way they come.
        channel->pipe->input = object;
        channel->size = row.size;
        FakeProgress progress;
        progress.cancel_at = row.cancel_at;
        const std::string name = "packed" + std::to_string(n++);
        EXPECT_EQ(Pack(channel.get(), name, &progress), row.result);
        EXPECT_EQ(channel->calls, row.calls);
        EXPECT_EQ(Contents(name), row.contents);
        EXPECT_EQ(progress.steps, row.steps);
    }
    Put("there", "x");
    auto channel = platform::MakeRefCounted<FakeChannel>();
    // An existing file stops a packed copy just as it stops a restore, before the channel is
    // called.
    EXPECT_EQ(Pack(channel.get(), "there"), S_FALSE);
    EXPECT_EQ(channel->calls, "");
    EXPECT_EQ(Contents("there"), "x");
}

}  // namespace
