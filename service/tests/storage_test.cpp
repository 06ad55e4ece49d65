// The storages' own parts: the record scrambler on streams cut anywhere, the function table of
// the storage interface, and stored objects that outlive the stand-in while unfinished work
// does not; restoring stored objects to files, with the conflicts a folder gives.
#include "storage.h"

#include "service_test_support.h"

#include "basalt/opl/variant_rows.h"
#include "blgate/qb_storage.h"
#include "blgate/storage.h"
#include "datastruct/app_statistics_ser.h"
#include "listrows/row_decoders.h"
#include "settings/app_settings_ser.h"

#include "com/owners.h"
#include "com/safearray.h"
#include "kernel/backup.h"
#include "kernel/text_conversion.h"

#include <capnp/message.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Orvex::Service::detail::RecordScrambler;

// Writes the lowest bytes of the value, least significant first, whatever the byte order of the
// host. Le(5, 4) gives 05 00 00 00.
std::string Le(std::uint64_t value, int bytes) {
    std::string out;
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    return out;
}
// Builds a stream header as BackupRead lays it out: id, attributes, 64-bit body size and name
// length, 4 + 4 + 8 + 4 = 20 bytes, followed by the name. The name length counts bytes, and the
// size covers only the body that follows the name.
std::string Header(DWORD id, std::uint64_t size, const std::string& name = {}) {
    return Le(id, 4) + Le(0, 4) + Le(size, 8) + Le(name.size(), 4) + name;
}
// Gives the expected form of a body by scrambling all of it in one call from a fresh key. It works
// on its own copy, so the caller's text stays clear.
std::string Scrambled(std::string body) {
    auto* bytes = reinterpret_cast<unsigned char*>(body.data());
    BLGate::ScrambleBuffer(bytes, bytes + body.size(), BLGate::StreamKey{});
    return body;
}
// Sends the stream through a single scrambler in pieces, so the position within a header or body
// has to survive from one call to the next. The piece must not be zero, or the loop would not
// advance.
std::string Apply(std::string stream, std::size_t piece) {
    RecordScrambler scrambler{BLGate::StreamKey{}};
    auto* bytes = reinterpret_cast<unsigned char*>(stream.data());
    for (std::size_t at = 0; at < stream.size(); at += piece) {
        // The last piece is cut to what is left; 5020 bytes in pieces of 4096 make calls of 4096
        // and 924.
        scrambler.Apply(bytes + at, std::min(piece, stream.size() - at));
    }
    return stream;
}

// Cutting the stream must not change the result: every piece size has to give the same bytes as
// the expected text, which is put together from clear headers and separately scrambled bodies.
TEST(RecordScrambler, BodiesOnlyAndNotExtendedAttributesWhereverTheStreamIsCut) {
    const std::string data(5000, 'd');
    const std::string ea = "ea-bytes";
    const std::string stream(77, 's');
    // The explicit length keeps the zero byte; without it the string would end after two
    // characters.
    const std::string name = std::string(":x\0", 3);
    struct Case {
        const char* what;
        std::string clear;
        std::string expected;
    };
    // Each data body is expected as if scrambled from the start of the key, whatever came before
    // it. An empty body must lead straight to the next header. The stream cut short announces 100
    // bytes but brings 3, and these are scrambled as they come; 11 of the 20 header bytes pass
    // unchanged.
    const Case cases[] = {
        {"data", Header(BACKUP_DATA, data.size()) + data,
         Header(BACKUP_DATA, data.size()) + Scrambled(data)},
        {"extended attributes stay clear", Header(BACKUP_EA_DATA, ea.size()) + ea,
         Header(BACKUP_EA_DATA, ea.size()) + ea},
        {"a named stream: its name clear",
         Header(BACKUP_ALTERNATE_DATA, stream.size(), name) + stream,
         Header(BACKUP_ALTERNATE_DATA, stream.size(), name) + Scrambled(stream)},
        {"an empty body", Header(BACKUP_DATA, 0) + Header(BACKUP_DATA, 3) + "abc",
         Header(BACKUP_DATA, 0) + Header(BACKUP_DATA, 3) + Scrambled("abc")},
        {"a stream cut short", Header(BACKUP_DATA, 100) + "abc",
         Header(BACKUP_DATA, 100) + Scrambled("abc")},
        {"a header cut short", Header(BACKUP_DATA, 3).substr(0, 11),
         Header(BACKUP_DATA, 3).substr(0, 11)},
    };
    for (const Case& c : cases) {
        // Pieces of 1 and 3 split the fields of a header, 19 leaves its last byte for the next
        // call, 20 ends exactly at its end, and 4096 splits the long data body. The last size
        // passes the whole stream at once.
        for (const std::size_t piece : {std::size_t{1}, std::size_t{3}, std::size_t{19},
                                        std::size_t{20}, std::size_t{4096}, c.clear.size()}) {
            if (piece == 0) continue;
            EXPECT_EQ(Apply(c.clear, piece), c.expected) << c.what << ", pieces of " << piece;
        }
        // Headers and names stay clear, so a second pass finds the same bodies and undoes the
        // scrambling. Pieces of 7 show that this too does not depend on the cuts.
        EXPECT_EQ(Apply(c.expected, 7), c.clear) << c.what << ": its own inverse";
    }
}

// The body announces 1000 bytes but only 600 follow. The count is of the bytes that really passed:
// neither the announced size, nor the headers, nor the 4 bytes of extended attributes go into it.
TEST(RecordScrambler, CountsTheDataBytesThatPassed) {
    RecordScrambler scrambler{BLGate::StreamKey{}};
    std::string stream =
        Header(BACKUP_EA_DATA, 4) + "eaea" + Header(BACKUP_DATA, 1000) + std::string(600, 'x');
    scrambler.Apply(reinterpret_cast<unsigned char*>(stream.data()), stream.size());
    EXPECT_EQ(scrambler.DataBytes(), 600u);
}

// A pipe that fills what it is asked for and claims `extra` bytes more.
class ClaimingPipe final : public platform::RefCounted<BLGate::IPipeData> {
public:
    // With 0 the pipe behaves correctly; any other value makes Read report more than it was asked
    // for.
    explicit ClaimingPipe(ULONG extra) : extra_(extra) {}
    // Only count bytes are written, so the buffer is not overrun; just the reported number is too
    // large. S_OK is returned all the same, which leaves it to the caller to notice.
    HRESULT Read(BYTE* buffer, ULONG count, ULONG* read) noexcept override {
        std::memset(buffer, 'p', count);
        *read = count + extra_;
        return S_OK;
    }
    // Keeps the bytes of the last call only, since assign replaces what was there.
    HRESULT Write(const BYTE* buffer, ULONG count) noexcept override {
        written.assign(reinterpret_cast<const char*>(buffer), count);
        return S_OK;
    }
    std::string written;

private:
    ULONG extra_;
};

// The pipe's table entries on the stub's side: a Read may not claim more than it was asked
// for, and a Write's count must be the length of the bytes that came.
TEST(PipeRemoting, StubChecksBufferSizes) {
    namespace remoting = platform::remoting;
    // The decoders take a session, but this test needs nothing from it: Run refuses any work and
    // Dispose ignores the object it is given.
    struct Session final : remoting::Session {
        HRESULT Run(kj::Function<kj::Promise<HRESULT>()>) noexcept override { return E_NOTIMPL; }
        void Dispose(remoting::wire::ComObject::Client) noexcept override {}
    } session;
    const remoting::InterfaceInfo* info = remoting::FindInterface(BLGate::IID_IPipeData);
    ASSERT_NE(info, nullptr);
    // Entry 0 is Read and entry 1 is Write; the count is checked before either is indexed.
    ASSERT_EQ(info->methods.size(), 2u);
    // The buffer of Read is a byte parameter whose length is given by parameter 1, the count. The
    // checks below rest on that link.
    EXPECT_EQ(info->methods[0].params[0].kind, remoting::ParamKind::kBytes);
    EXPECT_EQ(info->methods[0].params[0].size_index, 1);

    struct ReadCase {
        ULONG extra;
        ULONG count;
        HRESULT decoded;
        HRESULT invoked;
    };
    // An honest pipe passes both steps. One byte too many can only be seen after the call, so
    // decoding succeeds and Invoke fails. A count above the limit is refused while decoding, so
    // the last column of that row is not looked at.
    const ReadCase reads[] = {
        {0, 4096, S_OK, S_OK},
        {1, 4096, S_OK, HRESULT_FROM_WIN32(RPC_X_BAD_STUB_DATA)},
        {0, remoting::kMaxBytesValue + 1, HRESULT_FROM_WIN32(RPC_X_BAD_STUB_DATA), S_OK},
    };
    for (const ReadCase& c : reads) {
        auto pipe = platform::MakeRefCounted<ClaimingPipe>(c.extra);
        capnp::MallocMessageBuilder message;
        // Three values stand for buffer, count and bytes read. Only the count goes in; the other
        // two are results of the call.
        auto args = message.initRoot<remoting::wire::ValueList>().initValues(3);
        args[1].setUnsigned(c.count);
        kj::Own<remoting::Frame> frame;
        BLGate::IPipeData* object = pipe.get();
        ASSERT_EQ(
            info->methods[0].decode(object, info->methods[0], args.asReader(), session, &frame),
            c.decoded);
        // After a refused decode there is no call to invoke.
        if (FAILED(c.decoded)) continue;
        EXPECT_EQ(frame->Invoke(), c.invoked);
    }

    struct WriteCase {
        std::string bytes;
        std::uint64_t count;
        HRESULT decoded;
    };
    // The count must match the three bytes exactly; both one more and one less are refused while
    // decoding, before the pipe is called.
    const WriteCase writes[] = {
        {"abc", 3, S_OK},
        {"abc", 4, HRESULT_FROM_WIN32(RPC_X_BAD_STUB_DATA)},
        {"abc", 2, HRESULT_FROM_WIN32(RPC_X_BAD_STUB_DATA)},
    };
    for (const WriteCase& c : writes) {
        auto pipe = platform::MakeRefCounted<ClaimingPipe>(0);
        capnp::MallocMessageBuilder message;
        auto args = message.initRoot<remoting::wire::ValueList>().initValues(2);
        args[0].setBytes(
            kj::arrayPtr(reinterpret_cast<const kj::byte*>(c.bytes.data()), c.bytes.size()));
        args[1].setUnsigned(c.count);
        kj::Own<remoting::Frame> frame;
        BLGate::IPipeData* object = pipe.get();
        ASSERT_EQ(
            info->methods[1].decode(object, info->methods[1], args.asReader(), session, &frame),
            c.decoded);
        if (FAILED(c.decoded)) continue;
        EXPECT_EQ(frame->Invoke(), S_OK);
        // The bytes reach the object unchanged through the decoded frame.
        EXPECT_EQ(pipe->written, c.bytes);
    }
}

using StorageTest = service_test::ServiceTest;

// Asks for storage kind 1 without a query and gets its storage interface. On failure it records
// the error and returns an empty pointer, because a function with a result cannot use ASSERT;
// callers check the pointer themselves.
platform::com_ptr<BLGate::IQBStorage> Quarantine(BLGate::IController* controller) {
    platform::com_ptr<IUnknown> unknown;
    EXPECT_EQ(controller->GetStorage(1, nullptr, unknown.put()), S_OK);
    platform::com_ptr<BLGate::IQBStorage> storage;
    if (unknown) {
        EXPECT_EQ(unknown->QueryInterface(BLGate::IID_IQBStorage, storage.put_void()), S_OK);
    }
    return storage;
}

// Counts the rows GetData returns for an empty request, which here stands for all objects;
// DeleteObjects and RestoreObjects refuse the same empty variant. A page without an array counts
// as 0.
std::size_t PageSize(BLGate::IQBStorage* storage) {
    platform::unique_variant all;
    platform::unique_variant page;
    EXPECT_EQ(storage->GetData(*all.get(), page.put()), S_OK);
    EXPECT_EQ(page->vt, VT_ARRAY | VT_VARIANT);
    return page->parray != nullptr ? page->parray->rgsabound[0].cElements : 0;
}

// One object written straight through the channel; Commit stores it, a new stand-in over the
// same folder still has it, and work a stopped stand-in left unfinished is cleared away.
TEST_F(StorageTest, CommittedObjectsOutliveTheStandIn) {
    // Follows one upload in the order it needs: create the channel for a path, get its write pipe,
    // write the records, set the attributes, commit. The object is then counted before and after
    // the service is opened anew.
    auto storage = Quarantine(controller_.get());
    ASSERT_TRUE(storage);
    platform::unique_bstr path(SysAllocString(L"C:\\folder\\file.txt"));
    platform::com_ptr<IDispatch> object;
    ASSERT_EQ(storage->CreateUploadChannel(path.get(), object.put()), S_OK);
    platform::com_ptr<BLGate::IFileTransferChannel> channel;
    ASSERT_EQ(object->QueryInterface(BLGate::IID_IFileTransferChannel, channel.put_void()), S_OK);
    platform::com_ptr<BLGate::IPipeData> pipe;
    ASSERT_EQ(channel->GetWritePipe(pipe.put()), S_OK);
    // The writer sends the body already scrambled behind a clear header: 20 bytes of header and 5
    // of data.
    const std::string records = Header(BACKUP_DATA, 5) + Scrambled("hello");
    ASSERT_EQ(pipe->Write(reinterpret_cast<const BYTE*>(records.data()),
                          static_cast<ULONG>(records.size())),
              S_OK);
    ASSERT_EQ(channel->PutAttributes(0x20), S_OK);
    ASSERT_EQ(channel->Commit(), S_OK);
    // A channel commits once; the second call is refused and stores nothing more, as the page of
    // one object shows.
    EXPECT_EQ(channel->Commit(), E_UNEXPECTED);
    EXPECT_EQ(PageSize(storage.get()), 1u);
    // The other kind's storage is a storage of its own.
    platform::com_ptr<IUnknown> backup;
    ASSERT_EQ(controller_->GetStorage(2, nullptr, backup.put()), S_OK);
    auto backup_storage = backup.query<BLGate::IQBStorage>();
    ASSERT_TRUE(backup_storage);
    EXPECT_EQ(PageSize(backup_storage.get()), 0u);

    // All references into the old service are dropped before Open replaces it, so that nothing
    // still holds the store when the new one starts on the same folder.
    object.reset();
    channel.reset();
    pipe.reset();
    storage.reset();
    backup.reset();
    backup_storage.reset();
    const auto folder = root() / "data" / "quarantine";
    // These names imitate the files of an upload that was never finished. No stored object belongs
    // to them, so the next start has to remove both.
    std::ofstream(folder / "1-1.upload") << "left over";
    std::ofstream(folder / "1-2.cab") << "left over";
    Open();
    storage = Quarantine(controller_.get());
    ASSERT_TRUE(storage);
    // The clearing must spare the committed object.
    EXPECT_EQ(PageSize(storage.get()), 1u);
    EXPECT_FALSE(std::filesystem::exists(folder / "1-1.upload"));
    EXPECT_FALSE(std::filesystem::exists(folder / "1-2.cab"));
}

}  // namespace

namespace {

// A stored object whose uuid was damaged so that it names no records file: its channel says
// the stored data is damaged instead of ending the stand-in.
TEST_F(StorageTest, DamagedUuidIsReportedNotFatal) {
    // Stores one object, damages its row behind the service's back and then asks for its data. The
    // damage has to come back as an error code from the channel.
    auto storage = Quarantine(controller_.get());
    ASSERT_TRUE(storage);
    platform::unique_bstr path(SysAllocString(L"C:\\folder\\file.txt"));
    platform::com_ptr<IDispatch> object;
    ASSERT_EQ(storage->CreateUploadChannel(path.get(), object.put()), S_OK);
    auto channel = object.query<BLGate::IFileTransferChannel>();
    ASSERT_TRUE(channel);
    // Committing without having written anything still stores an object, which is enough here
    // because only its row matters.
    ASSERT_EQ(channel->Commit(), S_OK);
    channel.reset();
    object.reset();
    storage.reset();
    Open();  // the store's connection is closed with the old stand-in

    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((root() / "data" / "quarantine" / "storage.db").c_str(), &db),
              SQLITE_OK);
    // Without a where clause the update reaches every row, and the table holds just the one
    // object. The new text has a slash and dots, so it is not a uuid from which a file name could
    // be made.
    ASSERT_EQ(sqlite3_exec(db, "UPDATE objects SET uuid = 'zz/..'", nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);

    storage = Quarantine(controller_.get());
    ASSERT_TRUE(storage);
    platform::unique_variant request;
    // The first object stored in a new table has id 1.
    ASSERT_TRUE(basalt::opl::RowIdToVariant(1, request.put()));
    // Opening the channel still succeeds; the damage is reported only when the read pipe is asked
    // for.
    ASSERT_EQ(storage->OpenObjectChannel(*request.get(), object.put()), S_OK);
    channel = object.query<BLGate::IFileTransferChannel>();
    ASSERT_TRUE(channel);
    platform::com_ptr<BLGate::IPipeData> pipe;
    EXPECT_EQ(channel->GetReadPipe(pipe.put()), HRESULT_FROM_WIN32(ERROR_FILE_CORRUPT));
    // A failed call must leave the pointer empty.
    EXPECT_FALSE(pipe);
}

}  // namespace

namespace {

// Stores a file's data through the upload channel under the local path.
void Store(BLGate::IQBStorage* storage, const std::filesystem::path& local,
           const std::string& body) {
    // The path is only recorded with the object. No file is created or read at this place, so a
    // test can name a folder that does not exist.
    const auto wide = platform::Utf8ToWide(local.string());
    ASSERT_TRUE(wide);
    platform::unique_bstr path(SysAllocString(wide->c_str()));
    platform::com_ptr<IDispatch> object;
    ASSERT_EQ(storage->CreateUploadChannel(path.get(), object.put()), S_OK);
    auto channel = object.query<BLGate::IFileTransferChannel>();
    ASSERT_TRUE(channel);
    platform::com_ptr<BLGate::IPipeData> pipe;
    ASSERT_EQ(channel->GetWritePipe(pipe.put()), S_OK);
    // The size in the header is that of the clear body, which scrambling leaves unchanged.
    const std::string records = Header(BACKUP_DATA, body.size()) + Scrambled(body);
    ASSERT_EQ(pipe->Write(reinterpret_cast<const BYTE*>(records.data()),
                          static_cast<ULONG>(records.size())),
              S_OK);
    ASSERT_EQ(channel->Commit(), S_OK);
}

// Reads the whole file in binary mode, so no line ends are changed. A file that is missing gives
// an empty string, the same as an empty file, and then fails the comparison with the expected
// body.
std::string FileText(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Builds the array of id variants that the storage calls take, in the order given. The order
// counts for a restore that can stop halfway.
platform::unique_variant Ids(std::initializer_list<long long> ids) {
    platform::unique_variant request;
    platform::safearray_builder builder;
    EXPECT_EQ(builder.create(VT_VARIANT, ids.size()), S_OK);
    auto* slots = builder.data<VARIANT>();
    // The pointer moves through exactly as many slots as were created, one for each id.
    for (const long long id : ids) basalt::opl::RowIdToVariant(id, slots++);
    EXPECT_EQ(builder.move_into(request.put()), S_OK);
    return request;
}

// Three objects restored to their original folder, which already holds the second: the first
// is written, the conflict answers S_FALSE with the existing path and leaves that file and the
// third alone; the caller goes on from the conflicting object with its choice.
TEST_F(StorageTest, RestoreToTheOriginalFolderStopsAtAConflict) {
    // The third argument of RestoreObjects picks the place: 0 the original folder, 1 the default
    // folder, 2 a full name. The fourth picks what happens on a conflict: 0 stops, 1 overwrites, 2
    // uses the name given. The second argument carries a suffix or a full name.
    auto storage = Quarantine(controller_.get());
    ASSERT_TRUE(storage);
    const auto folder = root() / "original";
    std::filesystem::create_directories(folder);
    Store(storage.get(), folder / "a.txt", "alpha");
    Store(storage.get(), folder / "b.txt", "bravo");
    Store(storage.get(), folder / "c.txt", "charlie");
    // Only this file exists before the restore, and its text differs from the stored "bravo", so
    // an unwanted overwrite would show.
    std::ofstream(folder / "b.txt") << "kept";

    platform::unique_bstr none;
    platform::unique_bstr text;
    // The storage is new, so the three objects have the ids 1 to 3 in the order they were stored.
    auto all = Ids({1, 2, 3});
    // S_FALSE counts as success for SUCCEEDED, so a caller has to compare the result itself to
    // notice the conflict.
    ASSERT_EQ(storage->RestoreObjects(*all.get(), none.get(), 0, 0, text.put()), S_FALSE);
    ASSERT_TRUE(text.get() != nullptr);
    const auto existing = platform::WideToUtf8(std::wstring(text.get(), SysStringLen(text.get())));
    ASSERT_TRUE(existing);
    // The answered path joins folder and name with a backslash, even where the folder itself is
    // written in the host's form.
    EXPECT_EQ(*existing, folder.string() + "\\b.txt");
    EXPECT_EQ(FileText(folder / "a.txt"), "alpha");
    EXPECT_EQ(FileText(folder / "b.txt"), "kept");
    EXPECT_FALSE(std::filesystem::exists(folder / "c.txt"));

    // Rename with a suffix for the conflicting object, then the rest as asked at first.
    platform::unique_bstr suffix(SysAllocString(L".1"));
    auto second = Ids({2});
    // The suffix goes behind the complete name, extension included: b.txt becomes b.txt.1.
    EXPECT_EQ(storage->RestoreObjects(*second.get(), suffix.get(), 0, 2, text.put()), S_OK);
    EXPECT_EQ(FileText(folder / "b.txt.1"), "bravo");
    EXPECT_EQ(FileText(folder / "b.txt"), "kept");
    auto third = Ids({3});
    EXPECT_EQ(storage->RestoreObjects(*third.get(), none.get(), 0, 0, text.put()), S_OK);
    EXPECT_EQ(FileText(folder / "c.txt"), "charlie");

    // Overwrite replaces the existing file; a full name puts it where the name says.
    EXPECT_EQ(storage->RestoreObjects(*second.get(), none.get(), 0, 1, text.put()), S_OK);
    EXPECT_EQ(FileText(folder / "b.txt"), "bravo");
    platform::unique_bstr renamed(
        SysAllocString(platform::Utf8ToWide((folder / "renamed.txt").string())->c_str()));
    // With place 2 the text is no longer a suffix but the complete target path.
    EXPECT_EQ(storage->RestoreObjects(*second.get(), renamed.get(), 2, 2, text.put()), S_OK);
    EXPECT_EQ(FileText(folder / "renamed.txt"), "bravo");

    // Bad requests change nothing.
    platform::unique_variant empty;
    // The three refusals are an empty request, a place that does not exist and an id that is not
    // stored. The first two are invalid arguments, the last a missing file.
    EXPECT_EQ(storage->RestoreObjects(*empty.get(), none.get(), 0, 0, text.put()), E_INVALIDARG);
    EXPECT_EQ(storage->RestoreObjects(*second.get(), none.get(), 7, 0, text.put()), E_INVALIDARG);
    auto missing = Ids({42});
    EXPECT_EQ(storage->RestoreObjects(*missing.get(), none.get(), 0, 0, text.put()),
              HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
}

// The default folder is the restore folder of the storage's settings section, its variables
// expanded; one that does not expand is refused and nothing is written.
TEST_F(StorageTest, RestoreToTheDefaultFolderOfTheSettings) {
    auto storage = Quarantine(controller_.get());
    ASSERT_TRUE(storage);
    // The source folder is never created. Only the name d.txt from this path matters, since the
    // default folder takes the place of the rest.
    Store(storage.get(), root() / "source" / "d.txt", "delta");
    const auto folder = root() / "default";
    std::filesystem::create_directories(folder);
    Orvex::Settings::QuarantineSettings settings;
    // The variable is not set, so the path cannot be expanded and the restore must fail before it
    // writes.
    settings.RestorePath.value = L"%UNSET_RESTORE_FOLDER%\\";
    ASSERT_EQ(controller_->SetAppSettings(2, *service_test::SettingsBlob(settings).get()), S_OK);
    // The storage is fetched again after each change of the settings, so the test does not depend
    // on whether one already held would notice the change.
    storage = Quarantine(controller_.get());
    platform::unique_bstr none;
    platform::unique_bstr text;
    auto one = Ids({1});
    EXPECT_EQ(storage->RestoreObjects(*one.get(), none.get(), 1, 0, text.put()),
              HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND));

    settings.RestorePath.value = *platform::Utf8ToWide(folder.string());
    ASSERT_EQ(controller_->SetAppSettings(2, *service_test::SettingsBlob(settings).get()), S_OK);
    storage = Quarantine(controller_.get());
    // The same object and the same arguments now succeed; only the setting has changed.
    EXPECT_EQ(storage->RestoreObjects(*one.get(), none.get(), 1, 0, text.put()), S_OK);
    EXPECT_EQ(FileText(folder / "d.txt"), "delta");
}

}  // namespace

namespace {

// Reads the storage part of the statistics. The kinds here are not those of GetStorage: statistics
// use 2 for the quarantine and 3 for the backup, while GetStorage uses 1 and 2.
Orvex::StorageStatistics Counters(BLGate::IController* controller, LONG kind) {
    platform::unique_variant blob;
    EXPECT_EQ(controller->GetAppStatistics(kind, blob.put()), S_OK) << kind;
    // The two kinds come as different records, so the blob has to be decoded with the matching
    // type before the common part can be returned.
    if (kind == 3) {
        Orvex::BackupStatistics record;
        EXPECT_TRUE(Orvex::FromVariant(*blob.get(), record)) << kind;
        return record.Storage;
    }
    Orvex::QuarantineStatistics record;
    EXPECT_TRUE(Orvex::FromVariant(*blob.get(), record)) << kind;
    return record.Storage;
}

// The storages' statistics count their own objects and the bytes of their bodies as stored now.
TEST_F(StorageTest, StatisticsCountTheStoredObjects) {
    auto storage = Quarantine(controller_.get());
    ASSERT_TRUE(storage);
    // A new storage counts as all zeros, the same as a default record.
    EXPECT_EQ(Counters(controller_.get(), 2), Orvex::StorageStatistics());
    Store(storage.get(), root() / "source" / "a.txt", "alpha");
    Store(storage.get(), root() / "source" / "b.txt", "beta-beta");
    const Orvex::StorageStatistics quarantine = Counters(controller_.get(), 2);
    EXPECT_EQ(quarantine.ObjectCount, 2u);
    // "alpha" has 5 bytes and "beta-beta" 9, together 14. The 20 header bytes written before each
    // body are not counted.
    EXPECT_EQ(quarantine.StorageSize, 14u);
    EXPECT_EQ(Counters(controller_.get(), 3), Orvex::StorageStatistics()) << "the backup's own";
    auto one = Ids({1});
    ASSERT_EQ(storage->DeleteObjects(*one.get()), S_OK);
    EXPECT_EQ(Counters(controller_.get(), 2).ObjectCount, 1u);
    // Without the 5 bytes of the first object, 9 remain; the statistics follow the delete at once.
    EXPECT_EQ(Counters(controller_.get(), 2).StorageSize, 9u);
}

// Deleting objects from either storage journals each object deleted, by name and storage, and
// nothing for an id the storage lacks; clearing journals the clearing once.
TEST_F(StorageTest, DeletesAndClearsWriteAuditRows) {
    // Fills both storages with file0.exe to file2.exe under the ids 1 to 3, so the ids 2 and 3
    // deleted below are file1.exe and file2.exe.
    ASSERT_EQ(service_->SeedObjects(3), S_OK);
    platform::com_ptr<IUnknown> unknown;
    ASSERT_EQ(controller_->GetReportManager(unknown.put()), S_OK);
    const auto manager = unknown.query<BLGate::IReportManager>();
    ASSERT_TRUE(manager);
    struct Row {
        long type;
        long source;
        int severity;
        std::string object;
        bool operator==(const Row&) const = default;
    };
    // Reads the journal back through a report limited to event types 4131 to 4149, so rows written
    // for other reasons outside that range do not disturb the comparison. Only the first 100
    // records are fetched, far more than the six expected.
    const auto storageRows = [&] {
        platform::com_ptr<BLGate::IReport> report;
        platform::unique_bstr query(SysAllocString(L"(evttype>=i'4131' and evttype<=i'4149'){}"));
        EXPECT_EQ(manager->OpenDetectReport(query.get(), report.put()), S_OK);
        std::vector<Row> rows;
        // A lambda with a result cannot use ASSERT, so a missing report gives an empty list and
        // the final comparison fails too.
        if (!report) return rows;
        platform::unique_variant page;
        EXPECT_EQ(report->GetRecords(0, 100, page.put()), S_OK);
        std::vector<Orvex::Rpt::AuditRecord> records;
        EXPECT_TRUE(Orvex::Rpt::ExtractAuditRecords(*page.get(), records));
        for (const auto& r : records) {
            // A name that cannot be converted becomes "?", which matches no expected row and so is
            // not mistaken for the empty name of a clearing.
            rows.push_back(
                {r.evttype, r.srctype, r.severity, platform::WideToUtf8(r.objname).value_or("?")});
        }
        return rows;
    };
    for (const LONG kind : {1, 2}) {
        platform::com_ptr<IUnknown> object;
        ASSERT_EQ(controller_->GetStorage(kind, nullptr, object.put()), S_OK);
        auto storage = object.query<BLGate::IQBStorage>();
        ASSERT_TRUE(storage);
        platform::safearray_builder builder;
        ASSERT_EQ(builder.create(VT_VARIANT, 3), S_OK);
        basalt::opl::RowIdToVariant(2, &builder.data<VARIANT>()[0]);
        // The unknown id stands between two known ones, so it must neither stop the request nor
        // leave a row of its own.
        basalt::opl::RowIdToVariant(999, &builder.data<VARIANT>()[1]);
        basalt::opl::RowIdToVariant(3, &builder.data<VARIANT>()[2]);
        platform::unique_variant request;
        ASSERT_EQ(builder.move_into(request.get()), S_OK);
        ASSERT_EQ(storage->DeleteObjects(*request.get()), S_OK);
        platform::unique_variant missing;
        basalt::opl::RowIdToVariant(999, missing.get());
        // Deleting only an unknown id still succeeds, and it must not add to the journal.
        ASSERT_EQ(storage->DeleteObjects(*missing.get()), S_OK);
        // Object 1 is still there, so the clearing has something to remove; it is journaled as one
        // row without a name, not as a delete of that object.
        ASSERT_EQ(storage->Clear(), S_OK);
        EXPECT_EQ(PageSize(storage.get()), 0u);
    }
    // Three rows for each storage, in the order the work was done: two deletes and one clearing.
    // The quarantine writes types 4133 and 4137 with source 1, the backup 4141 and 4145 with
    // source 2. Id 999 was asked for twice in each storage and appears nowhere.
    EXPECT_EQ(storageRows(), (std::vector<Row>{{4133, 1, 3, "file1.exe"},
                                               {4133, 1, 3, "file2.exe"},
                                               {4137, 1, 3, ""},
                                               {4141, 2, 3, "file1.exe"},
                                               {4141, 2, 3, "file2.exe"},
                                               {4145, 2, 3, ""}}));
}

}  // namespace
