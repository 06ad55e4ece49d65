// The object servers' copies against the protection service stand-in's own storages, embedded
// in the process: files sent in come back whole, packed objects are cabinets, failed uploads
// leave nothing behind.
#include "basalt/opl/qb_objects.h"
#include "basalt/opl/variant_rows.h"
#include "blgate/interfaces.h"
#include "blgate/qb_storage.h"
#include "blgate/storage.h"
#include "service/service.h"
#include "vault/object_copy.h"
#include "vault/scramble.h"

#include "com/owners.h"
#include "kernel/file.h"
#include "testing/temp_folder.h"

#include <gtest/gtest.h>
#include <libgcab.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

// Repeatable test data. The i / 251 term breaks the 256-byte period that i * seed alone would
// have, so blocks swapped or repeated at such distances show up. With seed 7, byte 44 is 308 mod
// 256 = 52, while byte 300 is 2101 mod 256 = 53.
std::string Pattern(std::size_t size, unsigned seed = 7) {
    std::string out(size, '\0');
    for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<char>(i * seed + i / 251);
    return out;
}

// The reference points into the owner, so owner must be declared first and the struct must outlive
// the call that uses value. A copy would still refer to the first object's VARIANT.
struct NoPassword {
    platform::unique_variant owner = Vault::EmptyPassword();
    VARIANT& value = *owner.get();
};

// Opens a service on a folder below the test's temporary root and keeps a controller and the
// storage of kind 1 for the tests. Send, Objects and Restore make up the usual round trip: a file
// goes in, its row comes out, and the row's id opens the channel to restore from.
class StandInStorage : public platform::testing::TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        Orvex::Service::ServiceOptions options;
        options.data_folder = root() / "service";
        ASSERT_EQ(Orvex::Service::Service::Open(options, &service_), S_OK);
        ASSERT_EQ(service_->CreateController(BLGate::IID_IController, controller_.put_void()),
                  S_OK);
        storage_ = Storage(1);
        // A fatal failure in SetUp keeps the test body from running, so the tests can use storage_
        // unchecked.
        ASSERT_TRUE(storage_);
    }

    // Returns an empty pointer on any failure and reports nothing itself; callers check the
    // result.
    platform::com_ptr<BLGate::IQBStorage> Storage(LONG kind) {
        platform::com_ptr<IUnknown> unknown;
        platform::unique_bstr text(SysAllocString(L""));
        if (FAILED(controller_->GetStorage(kind, text.get(), unknown.put()))) return {};
        platform::com_ptr<BLGate::IQBStorage> storage;
        if (FAILED(unknown->QueryInterface(BLGate::IID_IQBStorage, storage.put_void()))) return {};
        return storage;
    }

    std::string Native(const std::string& name) const { return (root() / name).string(); }
    void Put(const std::string& name, const std::string& bytes) {
        // The stream is a temporary, so the file is closed and complete when the statement ends.
        std::ofstream(root() / name, std::ios::binary) << bytes;
    }
    std::string Contents(const std::filesystem::path& file) const {
        std::ifstream in(file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    std::string Xattr(const std::string& file, const std::string& name) {
        char buffer[70000];
        const ssize_t n = ::getxattr(Native(file).c_str(), name.c_str(), buffer, sizeof buffer);
        return n < 0 ? "<none>" : std::string(buffer, static_cast<size_t>(n));
    }
    std::filesystem::path StoreFolder() const { return root() / "service" / "quarantine"; }
    // The files in the storage's folder with the extension.
    std::vector<std::filesystem::path> StoreFiles(const std::string& extension) const {
        std::vector<std::filesystem::path> found;
        for (const auto& entry : std::filesystem::directory_iterator(StoreFolder())) {
            if (entry.path().extension() == extension) found.push_back(entry.path());
        }
        return found;
    }

    // The storage makes the channel and the copy code drives it. A failure to open the channel is
    // returned as it is; the channel is released on return, whether or not the send succeeded.
    HRESULT Send(const std::string& name) {
        platform::unique_bstr path(SysAllocString(Path(name).c_str()));
        platform::com_ptr<IDispatch> channel;
        HRESULT hr = storage_->CreateUploadChannel(path.get(), channel.put());
        if (FAILED(hr)) return hr;
        NoPassword password;
        return Vault::SendFile(path.get(), channel.get(), nullptr, nullptr, password.value);
    }
    std::vector<qb::object> Objects() {
        platform::unique_variant all;
        platform::unique_variant page;
        // The request is an empty VARIANT. These checks do not stop the test, so callers assert
        // the number of rows before they index into the list.
        EXPECT_EQ(storage_->GetData(*all.get(), page.put()), S_OK);
        std::vector<qb::object> objects;
        EXPECT_TRUE(qb::ExtractObjects(*page.get(), objects));
        return objects;
    }
    // Wraps the row id of an object, the form in which the storage's open calls take an object.
    static platform::unique_variant Request(const qb::object& object) {
        platform::unique_variant request;
        basalt::opl::RowIdToVariant(basalt::opl::detail::persistent_accessor::RowId(object),
                                    request.put());
        return request;
    }
    HRESULT Restore(const qb::object& object, const std::string& name) {
        platform::com_ptr<IDispatch> channel;
        HRESULT hr = storage_->OpenObjectChannel(*Request(object).get(), channel.put());
        if (FAILED(hr)) return hr;
        platform::unique_bstr path(SysAllocString(Path(name).c_str()));
        NoPassword password;
        return Vault::RestoreObject(path.get(), channel.get(), nullptr, nullptr, password.value);
    }

    // Members are destroyed in reverse order, so the storage goes first, then the controller, and
    // the service last.
    std::shared_ptr<Orvex::Service::Service> service_;
    platform::com_ptr<BLGate::IController> controller_;
    platform::com_ptr<BLGate::IQBStorage> storage_;
};

TEST_F(StandInStorage, StoragesOfTheTwoKindsOnly) {
    EXPECT_TRUE(Storage(2));
    // The values next to the valid kinds 1 and 2, and a negative one. The out pointer must stay
    // empty on refusal.
    for (const LONG kind : {0, 3, -1}) {
        platform::com_ptr<IUnknown> unknown;
        EXPECT_EQ(controller_->GetStorage(kind, nullptr, unknown.put()), E_INVALIDARG) << kind;
        EXPECT_FALSE(unknown);
    }
}

// A sent file is one row with its name, folder and size, its records kept unscrambled in a
// file of its own, and restores as the same file: data, EAs, streams, security, attributes.
TEST_F(StandInStorage, SendThenRestoreGivesBackTheFile) {
    const std::string data = Pattern(9000);
    Put("source", data);
    ASSERT_EQ(::chmod(Native("source").c_str(), 0640), 0);
    // The value begins with a 0x80 byte ahead of the text; the comparison after the restore covers
    // that byte as well.
    const std::string ea = std::string("\x80", 1) + "value";
    ASSERT_EQ(::setxattr(Native("source").c_str(), "user.win.ea.KEY", ea.data(), ea.size(), 0), 0);
    // Another seed and a start three bytes in keep this from looking like the file's data. It is
    // 2997 bytes long, 374 * 8 + 5, so it also ends in the middle of a key cycle.
    const std::string stream = Pattern(3000, 11).substr(3);
    ASSERT_EQ(
        ::setxattr(Native("source").c_str(), "user.win.ads.notes", stream.data(), stream.size(), 0),
        0);
    ASSERT_EQ(Send("source"), S_OK);

    const std::vector<qb::object> objects = Objects();
    ASSERT_EQ(objects.size(), 1u);
    EXPECT_EQ(objects[0].name, L"source");
    EXPECT_EQ(objects[0].path, root().wstring());
    EXPECT_EQ(objects[0].size, data.size());
    // The stored file must contain data and stream in plain form, so the scrambling of the
    // transfer has been undone before they are kept.
    const auto records = StoreFiles(".records");
    ASSERT_EQ(records.size(), 1u);
    const std::string stored = Contents(records[0]);
    EXPECT_NE(stored.find(data), std::string::npos);
    EXPECT_NE(stored.find(stream), std::string::npos);
    // The work file of the upload no longer exists once the send has committed.
    EXPECT_TRUE(StoreFiles(".upload").empty());

    {
        platform::com_ptr<IDispatch> object;
        ASSERT_EQ(storage_->OpenObjectChannel(*Request(objects[0]).get(), object.put()), S_OK);
        platform::com_ptr<BLGate::IFileTransferChannel> channel;
        ASSERT_EQ(object->QueryInterface(BLGate::IID_IFileTransferChannel, channel.put_void()),
                  S_OK);
        platform::unique_bstr security;
        ASSERT_EQ(channel->GetSecurityStream(security.put()), S_OK);
        // Measured in bytes, because the BSTR carries binary data and a zero in it would not mark
        // its end.
        EXPECT_GT(SysStringByteLen(security.get()), 20u);
        ULONG attributes = 0;
        ASSERT_EQ(channel->GetAttributes(&attributes), S_OK);
        // The source is still on disk, so its present attributes serve as the expected value.
        EXPECT_EQ(attributes, static_cast<ULONG>(GetFileAttributesW(Path("source").c_str())));
    }
    ASSERT_EQ(Restore(objects[0], "copy"), S_OK);
    EXPECT_EQ(Contents(root() / "copy"), data);
    EXPECT_EQ(Xattr("copy", "user.win.ea.KEY"), ea);
    EXPECT_EQ(Xattr("copy", "user.win.ads.notes"), stream);
    struct stat status;
    ASSERT_EQ(::stat(Native("copy").c_str(), &status), 0);
    // The mask drops the file type bits. Mode 0640 is not what a common umask of 022 gives a new
    // file, 0644, so a match shows that it was carried over.
    EXPECT_EQ(status.st_mode & 0777, 0640u);

    // A restore onto an existing name leaves it alone.
    Put("taken", "mine");
    // S_FALSE passes a SUCCEEDED check, so a caller must compare the exact value to notice that
    // nothing was restored.
    EXPECT_EQ(Restore(objects[0], "taken"), S_FALSE);
    EXPECT_EQ(Contents(root() / "taken"), "mine");
}

// The read pipe scrambles each body from its own first byte, whatever the pieces asked for.
TEST_F(StandInStorage, ReadPipeScramblesBodiesInPiecesOfAnySize) {
    // 10001 is 8 * 1250 + 1 and no multiple of the piece sizes above 1, so both the last key cycle
    // and the last piece come out short.
    const std::string data = Pattern(10001);
    Put("source", data);
    ASSERT_EQ(Send("source"), S_OK);
    const auto objects = Objects();
    ASSERT_EQ(objects.size(), 1u);
    std::string whole;
    // Pieces of 1 and 7 bytes cut through headers and key cycles, and 100000 asks for more than
    // the body holds. Each size needs a new channel, as a pipe is read to its end.
    for (const ULONG piece : {1u, 7u, 4096u, 100000u}) {
        platform::com_ptr<IDispatch> object;
        ASSERT_EQ(storage_->OpenObjectChannel(*Request(objects[0]).get(), object.put()), S_OK);
        platform::com_ptr<BLGate::IFileTransferChannel> channel;
        ASSERT_EQ(object->QueryInterface(BLGate::IID_IFileTransferChannel, channel.put_void()),
                  S_OK);
        platform::com_ptr<BLGate::IPipeData> pipe;
        ASSERT_EQ(channel->GetReadPipe(pipe.put()), S_OK);
        std::string got;
        std::vector<BYTE> buffer(piece);
        for (;;) {
            ULONG read = 0;
            ASSERT_EQ(pipe->Read(buffer.data(), piece, &read), S_OK);
            ASSERT_LE(read, piece);
            // The end of the stream is S_OK with zero bytes read. Shorter reads before that are
            // allowed, so the loop appends what came and not what was asked for.
            if (read == 0) break;
            got.append(reinterpret_cast<char*>(buffer.data()), read);
        }
        // The one-byte pass sets the reference for the other sizes.
        if (whole.empty()) whole = got;
        EXPECT_EQ(got, whole) << piece;
    }
    std::string body = data;
    auto* bytes = reinterpret_cast<unsigned char*>(body.data());
    // Scrambled from phase 0 at the body's first byte. Finding the result inside the stream shows
    // that the key starts with the body, not with the header bytes before it.
    Vault::ScrambleBuffer(bytes, bytes + body.size(), Vault::StreamKey{});
    EXPECT_NE(whole.find(body), std::string::npos);
    // The first 64 plain bytes must not appear anywhere in the stream.
    EXPECT_EQ(whole.find(data.substr(0, 64)), std::string::npos);
}

// An upload that is aborted, dropped, or fails leaves no row and no file.
TEST_F(StandInStorage, UnfinishedUploadsLeaveNothing) {
    Put("source", Pattern(5000));
    platform::unique_bstr path(SysAllocString(Path("source").c_str()));
    {
        platform::com_ptr<IDispatch> object;
        ASSERT_EQ(storage_->CreateUploadChannel(path.get(), object.put()), S_OK);
        platform::com_ptr<BLGate::IFileTransferChannel> channel;
        ASSERT_EQ(object->QueryInterface(BLGate::IID_IFileTransferChannel, channel.put_void()),
                  S_OK);
        platform::com_ptr<BLGate::IPipeData> pipe;
        ASSERT_EQ(channel->GetWritePipe(pipe.put()), S_OK);
        const BYTE bytes[5] = {1, 2, 3, 4, 5};
        ASSERT_EQ(pipe->Write(bytes, sizeof bytes), S_OK);
        // Bytes written so far sit in an .upload file, which shows that the checks at the end have
        // something to find gone.
        EXPECT_EQ(StoreFiles(".upload").size(), 1u);
        // After Abort the channel is finished: both the pipe obtained earlier and a late Commit
        // answer E_UNEXPECTED.
        EXPECT_EQ(channel->Abort(), S_OK);
        EXPECT_EQ(pipe->Write(bytes, sizeof bytes), E_UNEXPECTED);
        EXPECT_EQ(channel->Commit(), E_UNEXPECTED);
    }
    {
        platform::com_ptr<IDispatch> object;
        // The channel is released at the end of this block with neither Commit nor Abort called.
        ASSERT_EQ(storage_->CreateUploadChannel(path.get(), object.put()), S_OK);
    }
    platform::com_ptr<IDispatch> none;
    platform::unique_bstr empty(SysAllocString(L""));
    EXPECT_EQ(storage_->CreateUploadChannel(empty.get(), none.put()), E_INVALIDARG);
    // A file that cannot be read fails the send and aborts.
    EXPECT_NE(Send("missing"), S_OK);
    // Checked once after all the attempts, so a leftover from any of them fails here.
    EXPECT_TRUE(Objects().empty());
    EXPECT_TRUE(StoreFiles(".upload").empty());
    EXPECT_TRUE(StoreFiles(".records").empty());
}

// Requests naming nothing or an object the storage lacks.
TEST_F(StandInStorage, RequestTable) {
    struct Case {
        const char* name;
        platform::unique_variant request;
        HRESULT expected;
    };
    // Filled one by one because each request is moved into its case; an initializer list would
    // have to copy them.
    std::vector<Case> cases;
    cases.push_back({"empty", platform::unique_variant(), E_INVALIDARG});
    platform::unique_variant text;
    text->vt = VT_BSTR;
    // The text reads as a number, but the type decides: a string is refused and not converted to a
    // row id.
    text->bstrVal = SysAllocString(L"1");
    cases.push_back({"text", std::move(text), E_INVALIDARG});
    platform::unique_variant missing;
    // A well-formed id in a storage that holds no objects, so the answer is not found rather than
    // an invalid argument.
    basalt::opl::RowIdToVariant(42, missing.put());
    cases.push_back({"missing", std::move(missing), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)});
    for (const Case& c : cases) {
        platform::com_ptr<IDispatch> channel;
        // Both ways of opening must refuse alike. The channel variable is shared, so it has to be
        // empty after the first call as well as the second.
        EXPECT_EQ(storage_->OpenObjectChannel(*c.request.get(), channel.put()), c.expected)
            << c.name;
        EXPECT_FALSE(channel) << c.name;
        EXPECT_EQ(storage_->OpenPackedChannel(*c.request.get(), channel.put()), c.expected)
            << c.name;
        EXPECT_FALSE(channel) << c.name;
    }
}

// A packed object is a cabinet of its records reported as a VT_UI8 size, copied byte for byte.
TEST_F(StandInStorage, PackedObjectIsACabinetCopiedByteForByte) {
    // A cabinet data block holds at most 32768 uncompressed bytes, so 70000 bytes need at least
    // three.
    const std::string data = Pattern(70000);
    Put("source", data);
    ASSERT_EQ(Send("source"), S_OK);
    const auto objects = Objects();
    ASSERT_EQ(objects.size(), 1u);

    platform::com_ptr<IDispatch> object;
    ASSERT_EQ(storage_->OpenPackedChannel(*Request(objects[0]).get(), object.put()), S_OK);
    platform::com_ptr<BLGate::IFileReadChannel> channel;
    ASSERT_EQ(object->QueryInterface(BLGate::IID_IFileReadChannel, channel.put_void()), S_OK);
    platform::unique_variant size;
    ASSERT_EQ(channel->GetSize(size.put()), S_OK);
    // The type is asserted first, since ullVal is a member of a union and means nothing under
    // another type.
    ASSERT_EQ(size->vt, VT_UI8);
    const auto cabs = StoreFiles(".cab");
    ASSERT_EQ(cabs.size(), 1u);
    // The cabinet is read now because the copy below closes the channel, and the work file goes
    // with it.
    const std::string cab = Contents(cabs[0]);
    EXPECT_EQ(size->ullVal, cab.size());
    EXPECT_EQ(cab.substr(0, 4), "MSCF");

    platform::unique_bstr path(SysAllocString(Path("packed.cab").c_str()));
    NoPassword password;
    // Uses the same channel object whose size was read above, so asking for the size must not use
    // up any of the bytes.
    ASSERT_EQ(Vault::CopyPackedObject(path.get(), object.get(), nullptr, nullptr, password.value),
              S_OK);
    EXPECT_EQ(Contents(root() / "packed.cab"), cab);
    // Closed by the copy: the work file is gone.
    EXPECT_TRUE(StoreFiles(".cab").empty());

    // The cabinet holds the object's records under its name.
    GFile* file = g_file_new_for_path(Native("packed.cab").c_str());
    GFileInputStream* in = g_file_read(file, nullptr, nullptr);
    // g_file_read returns null on failure, and the stream is needed by the load that follows.
    ASSERT_NE(in, nullptr);
    GCabCabinet* cabinet = gcab_cabinet_new();
    ASSERT_TRUE(gcab_cabinet_load(cabinet, G_INPUT_STREAM(in), nullptr, nullptr));
    GPtrArray* folders = gcab_cabinet_get_folders(cabinet);
    ASSERT_EQ(folders->len, 1u);
    GSList* files = gcab_folder_get_files(GCAB_FOLDER(g_ptr_array_index(folders, 0)));
    ASSERT_NE(files, nullptr);
    EXPECT_STREQ(gcab_file_get_name(GCAB_FILE(files->data)), "source");
    // The packed size must equal that of the stored .records file, not of the source: the cabinet
    // holds all records, of which the file's data is only one part.
    EXPECT_EQ(gcab_file_get_size(GCAB_FILE(files->data)),
              Contents(StoreFiles(".records").at(0)).size());
    // Frees the list nodes only; the files in them belong to the folder.
    g_slist_free(files);
    g_object_unref(cabinet);
    g_object_unref(in);
    g_object_unref(file);
}

TEST_F(StandInStorage, TwoRestoresAtOnce) {
    Put("first", Pattern(300000));
    // Size and seed both differ from the first file, so bytes that stray from one restore into the
    // other cannot go unnoticed.
    Put("second", Pattern(200000, 13));
    ASSERT_EQ(Send("first"), S_OK);
    ASSERT_EQ(Send("second"), S_OK);
    const auto objects = Objects();
    ASSERT_EQ(objects.size(), 2u);
    // Starting from E_FAIL means that success must have been written by the thread. Each thread
    // writes only its own result, and both are read after the joins, so the results need no lock.
    HRESULT ra = E_FAIL;
    HRESULT rb = E_FAIL;
    // Both restores open their channels through the one storage_ at the same time, each with its
    // own object and target.
    std::thread ta([&] { ra = Restore(objects[0], "a"); });
    std::thread tb([&] { rb = Restore(objects[1], "b"); });
    ta.join();
    tb.join();
    EXPECT_EQ(ra, S_OK);
    EXPECT_EQ(rb, S_OK);
    EXPECT_EQ(Contents(root() / "a"), Pattern(300000));
    EXPECT_EQ(Contents(root() / "b"), Pattern(200000, 13));
}

}  // namespace

// The key taken from any byte of a body on: pieces scrambled at their own phase join up to
// the whole body scrambled at once.
TEST(StreamKeyPhase, PiecesAtTheirPhaseMatchTheWhole) {
    const std::string data = Pattern(100);
    std::string whole = data;
    auto* w = reinterpret_cast<unsigned char*>(whole.data());
    Vault::ScrambleBuffer(w, w + whole.size(), Vault::StreamKey{});
    // Splits run 0, 3, 6 up to 99. As 3 and 8 share no factor, they reach all eight phases, and
    // split 0 leaves the first piece empty.
    for (std::size_t split = 0; split <= data.size(); split += 3) {
        std::string pieces = data;
        auto* p = reinterpret_cast<unsigned char*>(pieces.data());
        Vault::ScrambleBuffer(p, p + split, Vault::StreamKey{});
        // The second piece carries on where the first stopped. At split 9 the phase is 9 % 8 = 1,
        // so its first byte takes the second key byte; starting over at phase 0 would not match
        // the whole.
        Vault::ScrambleBuffer(p + split, p + pieces.size(), Vault::StreamKey{}.AtPhase(split));
        ASSERT_EQ(pieces, whole) << split;
    }
}
