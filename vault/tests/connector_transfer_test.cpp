// The connector's object file commands end to end: the worker creates the registered servers by
// ProgID and CLSID and drives them against the embedded stand-in's quarantine, storing every
// outcome in the storage slot; every restore mode and the failure rows.
#include "basalt/opl/qb_objects.h"
#include "basalt/opl/variant_rows.h"
#include "blgate/qb_storage.h"
#include "connector/connector.h"
#include "connector/messages.h"
#include "connector_testing/reply_window.h"
#include "service/service.h"
#include "vault/interfaces.h"
#include "vault_testing/fake_channel.h"

#include "com/activation.h"
#include "com/dispatch.h"
#include "com/owners.h"
#include "com/ref_counted.h"
#include "com/safearray.h"
#include "com/security.h"
#include "kernel/file.h"
#include "kernel/module_loader.h"
#include "testing/protect_key_folder.h"
#include "testing/temp_folder.h"
#include "testing/temporary_registry.h"
#include "user/message.h"
#include "user/window.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

// Widens the build-time folder one char at a time, which gives the right text as long as the
// folder name is plain ASCII.
std::wstring ModulePath(const std::wstring& name) {
    const std::string folder = VAULT_MODULE_DIR;
    return std::wstring(folder.begin(), folder.end()) + L"/" + name;
}

// Byte i is i * seed + i / 251, cut to eight bits. The second term keeps the data from repeating
// every 256 bytes: with seed 7, byte 0 is 0 but byte 256 is 1793, which is 1 after the cut. A
// block copied twice or to the wrong place therefore changes the contents.
std::string Pattern(std::size_t size, unsigned seed) {
    std::string out(size, '\0');
    for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<char>(i * seed + i / 251);
    return out;
}

using connector_test::ReplyWindow;

// One outcome as read back from a storage slot. The result field holds an HRESULT after a command
// has run, but the restore mode while the request is still waiting there.
struct Slot {
    int operation = 0;
    int result = 0;
    platform::unique_variant value;
    // Checks the variant's type before touching the string member, so a slot without text fails a
    // comparison readably instead of reading the wrong union member.
    std::wstring Text() const {
        return value->vt == VT_BSTR ? std::wstring(value->bstrVal) : L"<no text>";
    }
};

// Wires a real connector to a service in this process. A test fills a slot with Prepare, runs a
// command through Upload or Restore, which wait for the reply, and then looks at the slot and at
// the files under root_.
class ConnectorTransfer : public platform::testing::TemporaryRegistryTest {
protected:
    void SetUp() override {
        // The base prepares the registry before the modules below register themselves, and its
        // TearDown runs last for the same reason.
        TemporaryRegistryTest::SetUp();
        // mkdtemp overwrites the six X characters in place, so it needs a writable string and not
        // a literal.
        std::string pattern = (std::filesystem::temp_directory_path() / "vault.XXXXXX").string();
        root_ = ::mkdtemp(pattern.data());
        // Each module is loaded just long enough to register its classes. The worker later finds
        // them by ProgID and CLSID, so without this step the creation of either server would have
        // no registration to go by.
        for (const wchar_t* module : {L"vaultfile.dll", L"vaultpack.dll"}) {
            const HMODULE library = LoadLibraryW(ModulePath(module).c_str());
            ASSERT_NE(library, nullptr);
            // The detour through void (*)() keeps compilers from warning about a direct cast
            // between unrelated function pointer types.
            const auto reg = reinterpret_cast<HRESULT (*)()>(
                reinterpret_cast<void (*)()>(GetProcAddress(library, "DllRegisterServer")));
            ASSERT_EQ(reg(), S_OK);
            FreeLibrary(library);
        }
        Orvex::Service::ServiceOptions options;
        options.data_folder = root_ / "service";
        ASSERT_EQ(Orvex::Service::Service::Open(options, &service_), S_OK);
        ASSERT_EQ(service_->CreateController(BLGate::IID_IController, controller_.put_void()),
                  S_OK);
        connector_ = std::make_unique<Orvex::CBLConnector>();
        ASSERT_NE(connector_->GetImpl(), nullptr);
        // The connector gets the same controller that the fixture takes storage_ from, so what an
        // upload stores is visible through Objects.
        connector_->GetImpl()->SetService(controller_.get(), nullptr);
        platform::com_ptr<IUnknown> unknown;
        ASSERT_EQ(controller_->GetStorage(1, nullptr, unknown.put()), S_OK);
        ASSERT_EQ(unknown->QueryInterface(BLGate::IID_IQBStorage, storage_.put_void()), S_OK);
    }
    // Runs even when SetUp stopped at a failed assertion, so each member may still be null here.
    // The connector goes first because it was handed the controller and the storage, and the
    // service goes before the folder that holds its data. The error code overload of remove_all
    // reports trouble without throwing.
    void TearDown() override {
        connector_.reset();
        storage_.reset();
        controller_.reset();
        service_.reset();
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
        // Unloads server modules that report no live objects, which is why it comes after the
        // references above are dropped.
        CoFreeUnusedLibraries();
        TemporaryRegistryTest::TearDown();
    }

    // Keeps the host's forward slashes. Expected slot texts can therefore mix both kinds, as the
    // connector joins the object's name with a backslash.
    std::wstring Path(const std::string& name) const { return (root_ / name).wstring(); }
    void Put(const std::string& name, const std::string& bytes) {
        // The stream is a temporary, so it is flushed and closed at the end of this statement and
        // the file is complete when Put returns.
        std::ofstream(root_ / name, std::ios::binary) << bytes;
    }
    // A file that cannot be opened reads as an empty string, so use Exists where missing and empty
    // must be told apart.
    std::string Contents(const std::string& name) const {
        std::ifstream in(root_ / name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    bool Exists(const std::string& name) const { return std::filesystem::exists(root_ / name); }
    Orvex::CServiceStateCache& Cache() { return connector_->GetImpl()->GetServiceStateCache(); }
    Slot ReadSlot(int kind) {
        Slot slot;
        platform::com_ptr<IUnknown> object;
        // The slot also hands out its storage object. The local com_ptr takes that reference and
        // releases it, and the Slot carries only the other three values.
        Cache().GetStorageSlot(kind, &slot.operation, &slot.result, slot.value.put(), object.put());
        return slot;
    }
    // Puts the quarantine in slot kind with the request of the object and the mode.
    void Prepare(int kind, const qb::object* object, int mode) {
        Cache().SetStorageObject(kind, storage_.get());
        platform::unique_variant request;
        if (object != nullptr) {
            basalt::opl::RowIdToVariant(basalt::opl::detail::persistent_accessor::RowId(*object),
                                        request.put());
        }
        // The mode travels in the argument that later holds the result, and the command overwrites
        // both it and the operation. A slot must therefore be prepared again before each restore.
        Cache().SetStorageSlot(kind, 2, mode, *request.get());
    }
    // The transfer commands' one reply, WM_BL_OBJECTS_RESTORED, and nothing else before the marker
    // queued after them.
    void ExpectTransferReply(ReplyWindow& reply) {
        // The marker is queued behind the command, so its arrival proves that the command has
        // finished and the slot can be read. Exactly two messages means one reply and the marker;
        // a second reply would make three.
        connector_->QueueMarker(reply.get());
        const auto replies = reply.CollectUntil(Orvex::WM_BL_QUEUE_MARKER);
        ASSERT_EQ(replies.size(), 2u);
        EXPECT_EQ(replies[0].message, Orvex::WM_BL_OBJECTS_RESTORED);
        EXPECT_EQ(replies[0].wparam, 0u);
        EXPECT_EQ(replies[0].lparam, 0);
    }
    // Code 32 of a local file; the slot afterwards.
    Slot Upload(const std::string& name) {
        ReplyWindow reply;
        // The command takes no slot number; its outcome is read from slot 1.
        connector_->UploadFileToQuarantine(reply.get(), Path(name).c_str(), L"unused", nullptr);
        ExpectTransferReply(reply);
        return ReadSlot(1);
    }
    std::vector<qb::object> Objects() {
        platform::unique_variant all;
        platform::unique_variant page;
        // An empty variant as the selection asks for the whole list. The checks are EXPECT and not
        // ASSERT because a fatal assertion can't be used in a function that returns a value.
        EXPECT_EQ(storage_->GetData(*all.get(), page.put()), S_OK);
        std::vector<qb::object> objects;
        EXPECT_TRUE(qb::ExtractObjects(*page.get(), objects));
        return objects;
    }
    Slot Restore(int kind, const std::wstring& target, const std::wstring& suffix = L"",
                 IDispatch* progress = nullptr) {
        ReplyWindow reply;
        connector_->RestoreStorageObjectToFile(reply.get(), kind, target.c_str(), suffix.c_str(),
                                               progress);
        // The slot is read only after the reply has come, since the worker fills it while the
        // command runs.
        ExpectTransferReply(reply);
        return ReadSlot(kind);
    }

    // Declared first, so it exists before SetUp opens the service and is destroyed after all the
    // other members.
    platform::testing::ScopedProtectKeyFolder keys_;
    std::filesystem::path root_;
    std::shared_ptr<Orvex::Service::Service> service_;
    platform::com_ptr<BLGate::IController> controller_;
    platform::com_ptr<BLGate::IQBStorage> storage_;
    std::unique_ptr<Orvex::CBLConnector> connector_;
};

// One uploaded object is restored again and again, so the later steps depend on files that the
// earlier ones left in the out folder.
TEST_F(ConnectorTransfer, UploadThenRestoreInEveryMode) {
    const std::string data = Pattern(20000, 7);
    Put("upload.bin", data);
    const Slot uploaded = Upload("upload.bin");
    // A finished upload leaves operation 6 in the slot, while a restore leaves 5.
    EXPECT_EQ(uploaded.operation, 6);
    EXPECT_EQ(uploaded.result, S_OK);
    const auto objects = Objects();
    ASSERT_EQ(objects.size(), 1u);
    ASSERT_EQ(objects[0].name, L"upload.bin");
    std::filesystem::create_directory(root_ / "out");

    struct Case {
        const char* name;
        int mode;
        std::wstring target;
        std::wstring suffix;
        std::string restored;  // the file the restore writes, under the root
        std::wstring text;     // the target the slot gives back
    };
    const Case cases[] = {
        {"mode 0 into a folder", 0, Path("out"), L"", "out/upload.bin",
         Path("out") + L"\\upload.bin"},
        {"mode 0 into a folder with a trailing slash", 0, Path("out") + L"/sub/", L"",
         "out/sub/upload.bin", Path("out") + L"/sub/upload.bin"},
        {"mode 1 onto the folder's name, deleting it first", 1, Path("out"), L"", "out/upload.bin",
         Path("out") + L"\\upload.bin"},
        {"mode 2 onto the target itself", 2, Path("two.bin"), L"", "two.bin", Path("two.bin")},
        {"mode 3 with the suffix", 3, Path("out"), L".restored", "out/upload.bin.restored",
         Path("out") + L"\\upload.bin.restored"},
    };
    std::filesystem::create_directory(root_ / "out" / "sub");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code ignored;
        // The mode 1 case keeps the out/upload.bin written by the first case, so that its delete
        // has something to remove. The other cases start without their file, because an existing
        // one would change the outcome.
        if (c.mode != 1) std::filesystem::remove(root_ / c.restored, ignored);
        Prepare(1, &objects[0], c.mode);
        const Slot slot = Restore(1, c.target, c.suffix);
        EXPECT_EQ(slot.operation, 5);
        EXPECT_EQ(slot.result, S_OK);
        EXPECT_EQ(slot.Text(), c.text);
        EXPECT_EQ(Contents(c.restored), data);
    }

    // Mode 2 replaces a read-only file; mode 0 leaves an existing one alone.
    Put("readonly.bin", "old");
    // Without write permission the file can't simply be opened and overwritten by an ordinary
    // user.
    ASSERT_EQ(::chmod((root_ / "readonly.bin").c_str(), 0444), 0);
    Prepare(1, &objects[0], 2);
    EXPECT_EQ(Restore(1, Path("readonly.bin")).result, S_OK);
    EXPECT_EQ(Contents("readonly.bin"), data);
    Prepare(1, &objects[0], 0);
    // The mode 1 case left out/upload.bin in place, so mode 0 answers S_FALSE, which still counts
    // as success for SUCCEEDED.
    const Slot kept = Restore(1, Path("out"));
    EXPECT_EQ(kept.result, S_FALSE);
    EXPECT_EQ(Contents("out/upload.bin"), data);

    // The storage object and the channels got the dynamic-cloaking blanket.
    DWORD authn = 0, level = 0, imp = 0, caps = 0;
    // Prepare put this same storage_ pointer in the slot, so the blanket the worker set on it can
    // be read back here. The null arguments are values the test doesn't ask for.
    ASSERT_EQ(
        CoQueryProxyBlanket(storage_.get(), &authn, nullptr, nullptr, &level, &imp, nullptr, &caps),
        S_OK);
    EXPECT_EQ(authn, RPC_C_AUTHN_WINNT);
    EXPECT_EQ(level, RPC_C_AUTHN_LEVEL_PKT_PRIVACY);
    EXPECT_EQ(imp, RPC_C_IMP_LEVEL_IMPERSONATE);
    EXPECT_EQ(caps, EOAC_DYNAMIC_CLOAKING);
}

TEST_F(ConnectorTransfer, RestoreReportsProgressToTheCallersSink) {
    Put("big.bin", Pattern(50000, 3));
    ASSERT_EQ(Upload("big.bin").result, S_OK);
    const auto objects = Objects();
    ASSERT_EQ(objects.size(), 1u);
    auto progress = platform::MakeRefCounted<vault_test::FakeProgress>();
    Prepare(1, &objects[0], 2);
    EXPECT_EQ(Restore(1, Path("copy.bin"), L"", progress.get()).result, S_OK);
    ASSERT_FALSE(progress->steps.empty());
    // Progress counts whole kilobytes: 50000 / 1024 is 48, and the last 848 bytes don't show in
    // either number.
    EXPECT_EQ(progress->steps.back().done, 48);
    EXPECT_EQ(progress->steps.back().total, 48);

    // A sink that cancels stops the copy; its result lands in the slot.
    auto cancelling = platform::MakeRefCounted<vault_test::FakeProgress>();
    cancelling->cancel_at = 2;
    Prepare(1, &objects[0], 2);
    // Cancelling doesn't change the reply message, which Restore still checks. Only the slot tells
    // a cancelled copy from a finished one.
    EXPECT_EQ(Restore(1, Path("cancelled.bin"), L"", cancelling.get()).result,
              Vault::kRestoreCancelled);
}

TEST_F(ConnectorTransfer, FailureRows) {
    Put("a.bin", "abc");
    ASSERT_EQ(Upload("a.bin").result, S_OK);
    const auto objects = Objects();
    ASSERT_EQ(objects.size(), 1u);
    // A copy of the real record with another row id. The storage holds one object, so nothing
    // matches 999.
    qb::object missing = objects[0];
    basalt::opl::detail::persistent_accessor::SetRowId(missing, 999);

    // Empty targets.
    {
        ReplyWindow reply;
        Prepare(1, &objects[0], 0);
        // Storage and request are both valid here, which leaves the empty target as the sole cause
        // of the failure.
        connector_->RestoreStorageObjectToFile(reply.get(), 1, L"", L"", nullptr);
        ExpectTransferReply(reply);
        const Slot slot = ReadSlot(1);
        EXPECT_EQ(slot.operation, 5);
        EXPECT_EQ(slot.result, static_cast<int>(0x80070002));
        // The slot isn't prepared again, since the empty target is refused whatever the request
        // is. The outcome is operation 7, where a packed save that succeeds leaves 6.
        connector_->SavePackedStorageObject(reply.get(), L"", nullptr);
        ExpectTransferReply(reply);
        EXPECT_EQ(ReadSlot(1).operation, 7);
        EXPECT_EQ(ReadSlot(1).result, static_cast<int>(0x80070002));
    }
    // No storage object in the slot: operation 1, the mode kept.
    {
        Cache().SetStorageObject(2, nullptr);
        // Operation 2 with mode 3 goes in, and operation 1 with 3 comes out: the restore changes
        // the operation but leaves the mode where a result would be. The temporary variant lives
        // until the call returns.
        Cache().SetStorageSlot(2, 2, 3, *platform::unique_variant().get());
        const Slot slot = Restore(2, Path("x"));
        EXPECT_EQ(slot.operation, 1);
        EXPECT_EQ(slot.result, 3);
        Cache().SetStorageObject(1, nullptr);
        ReplyWindow reply;
        connector_->SavePackedStorageObject(reply.get(), Path("p.cab").c_str(), nullptr);
        ExpectTransferReply(reply);
        EXPECT_EQ(ReadSlot(1).operation, 1);
        // Unlike the restore above, a packed save without a storage object does write a result.
        EXPECT_EQ(ReadSlot(1).result, E_FAIL);
    }
    // An object the storage lacks: no record in modes 0, 1 and 3, no channel in mode 2.
    for (const int mode : {0, 2}) {
        Prepare(1, &missing, mode);
        const Slot slot = Restore(1, Path("none"));
        EXPECT_EQ(slot.operation, 5) << mode;
        // Mode 0 needs the object's name to build the path, so the lookup of the record fails
        // first. Mode 2 has its full path already and gets as far as the storage, whose own error
        // comes back.
        EXPECT_EQ(slot.result, mode == 0 ? E_FAIL : HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND))
            << mode;
        EXPECT_FALSE(Exists("none")) << mode;
    }
    // A folder in the way of a mode 1 delete.
    std::filesystem::create_directories(root_ / "busy" / "a.bin" / "inner");
    // busy/a.bin is the path mode 1 has to delete, but it is a folder with another folder inside,
    // so the delete fails. The slot still names the path that was in the way.
    Prepare(1, &objects[0], 1);
    const Slot blocked = Restore(1, Path("busy"));
    EXPECT_EQ(blocked.operation, 5);
    EXPECT_TRUE(FAILED(blocked.result));
    EXPECT_EQ(blocked.Text(), Path("busy") + L"\\a.bin");
    // An upload of a file that does not exist stores the server's failure.
    const Slot failed = Upload("missing.bin");
    // Operation 6 is stored for a failed upload too, so only the result tells success from
    // failure.
    EXPECT_EQ(failed.operation, 6);
    EXPECT_TRUE(FAILED(failed.result));
    // The failed upload added no record; the one from the start of the test is still alone.
    EXPECT_EQ(Objects().size(), 1u);
}

// A storage whose only object has the name it is given; a channel is never handed out.
class NamedStorage final
    : public platform::TableOnlyDispatch<platform::RefCounted<BLGate::IQBStorage>> {
public:
    explicit NamedStorage(std::wstring name) : name_(std::move(name)) {}
    HRESULT AddFile(BSTR) noexcept override { return E_NOTIMPL; }
    HRESULT DeleteObjects(VARIANT) noexcept override { return E_NOTIMPL; }
    HRESULT Reserved9() noexcept override { return E_NOTIMPL; }
    HRESULT Clear() noexcept override { return E_NOTIMPL; }
    HRESULT RestoreObjects(VARIANT, BSTR, LONG, LONG, BSTR*) noexcept override { return E_NOTIMPL; }
    HRESULT Reserved12() noexcept override { return E_NOTIMPL; }
    // Ignores the selection and returns a page of one row, so a test can leave the request in the
    // slot empty.
    HRESULT GetData(VARIANT, VARIANT* data) noexcept override {
        qb::object record;
        record.name = name_;
        platform::unique_variant row;
        if (!qb::ObjectToRow(record, row.put())) return E_FAIL;
        platform::unique_safearray page(SafeArrayCreateVector(VT_VARIANT, 0, 1));
        LONG at = 0;
        // The array stores its own copy of the row, so the local variant is still freed here. The
        // array itself passes to the caller through release below.
        const HRESULT hr = SafeArrayPutElement(page.get(), &at, row.get());
        if (FAILED(hr)) return hr;
        data->vt = VT_ARRAY | VT_VARIANT;
        data->parray = page.release();
        return S_OK;
    }
    HRESULT Open(VARIANT*) noexcept override { return E_NOTIMPL; }
    HRESULT CreateUploadChannel(BSTR, IDispatch**) noexcept override { return E_NOTIMPL; }
    HRESULT OpenObjectChannel(VARIANT, IDispatch** channel) noexcept override {
        ++channels;
        *channel = nullptr;
        return E_UNEXPECTED;
    }
    HRESULT Reserved17() noexcept override { return E_NOTIMPL; }
    HRESULT OpenPackedChannel(VARIANT, IDispatch**) noexcept override { return E_NOTIMPL; }
    // Counts attempts to open an object, so a test can show that a restore gave up before it asked
    // for data.
    int channels = 0;

private:
    std::wstring name_;
};

// The object's name comes from the service: a name that is not one plain file name is refused
// before anything is deleted or written.
TEST_F(ConnectorTransfer, RecordNamesThatLeaveTheFolderAreRefused) {
    std::filesystem::create_directory(root_ / "out");
    // Lies beside the out folder, exactly where out/../victim would lead.
    Put("victim", "keep");
    for (const std::wstring name : {L"..", L".", L"", L"../victim", L"..\\victim", L"sub/victim"}) {
        auto storage = platform::MakeRefCounted<NamedStorage>(name);
        Cache().SetStorageObject(1, storage.get());
        // Mode 1 deletes the target before it writes, so a name taken at face value would cost the
        // victim file.
        Cache().SetStorageSlot(1, 2, 1, *platform::unique_variant().get());
        const Slot slot = Restore(1, Path("out"));
        EXPECT_EQ(slot.operation, 5);
        EXPECT_EQ(slot.result, E_INVALIDARG);
        EXPECT_EQ(storage->channels, 0);
        EXPECT_EQ(Contents("victim"), "keep");
    }
}

TEST_F(ConnectorTransfer, PackedSaveCopiesTheCabinet) {
    Put("packed.bin", Pattern(30000, 5));
    ASSERT_EQ(Upload("packed.bin").result, S_OK);
    const auto objects = Objects();
    ASSERT_EQ(objects.size(), 1u);
    Prepare(1, &objects[0], 0);
    ReplyWindow reply;
    connector_->SavePackedStorageObject(reply.get(), Path("saved.cab").c_str(), nullptr);
    ExpectTransferReply(reply);
    const Slot slot = ReadSlot(1);
    // A packed save reports operation 6 like an upload, not the 5 of a restore.
    EXPECT_EQ(slot.operation, 6);
    EXPECT_EQ(slot.result, S_OK);
    // A cabinet file starts with the four letters MSCF, so this tells the packed form from the
    // restored contents.
    EXPECT_EQ(Contents("saved.cab").substr(0, 4), "MSCF");
}

}  // namespace
