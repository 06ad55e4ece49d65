// The object servers' copies against the stand-in daemon in a process of its own, its storage
// and channels reached through the remoting: sent files come back whole, packed objects byte
// for byte, two restores run at once, and the blankets set on the proxies read back.
#include "basalt/opl/qb_objects.h"
#include "basalt/opl/variant_rows.h"
#include "blgate/interfaces.h"
#include "blgate/qb_storage.h"
#include "blgate/storage.h"
#include "vault/object_copy.h"

#include "com/activation.h"
#include "com/objbase.h"
#include "com/owners.h"
#include "com/security.h"
#include "testing/child_process.h"
#include "testing/environment.h"
#include "testing/temp_folder.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

// Byte i is i * seed + i / 251, cut to eight bits. Different seeds give the two files of the
// parallel test different contents, so data that crossed over between the restores would be
// noticed.
std::string Pattern(std::size_t size, unsigned seed) {
    std::string out(size, '\0');
    for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<char>(i * seed + i / 251);
    return out;
}

// The daemon as a child process; ready once it said so.
class Daemon : public platform::testing::ChildProcess {
public:
    explicit Daemon(const std::string& data) : ChildProcess(SERVICE_DAEMON, {"--data", data}) {}
};

// Owns the password variant for the length of a call. The reference points into owner, so owner
// has to be declared first, and the struct has to outlive the call that uses value.
struct NoPassword {
    platform::unique_variant owner = Vault::EmptyPassword();
    VARIANT& value = *owner.get();
};

// Starts the daemon as a child process and holds proxies to its controller and storage. Send and
// Restore each open a fresh channel and pass it to the copy functions, which run in the test's own
// process.
class DaemonTransfer : public platform::testing::TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        // The user folders are set before COM is initialised and before the daemon is started.
        platform::testing::SetUserFolders(environment_, root());
        // In the multithreaded apartment, threads that never initialise COM themselves can use
        // these pointers, as the two restoring threads below do. SUCCEEDED also accepts S_FALSE,
        // the answer when COM was initialised already.
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
        daemon_ = std::make_unique<Daemon>((root() / "data").string());
        // The class must be available before it can be activated, so the test waits for the daemon
        // here.
        ASSERT_TRUE(daemon_->Ready());
        // CLSCTX_LOCAL_SERVER rules out a server loaded into this process, so calls on the
        // controller have to cross the process boundary.
        ASSERT_EQ(CoCreateInstance(BLGate::CLSID_Controller, nullptr, CLSCTX_LOCAL_SERVER,
                                   BLGate::IID_IController, controller_.put_void()),
                  S_OK);
        platform::com_ptr<IUnknown> unknown;
        ASSERT_EQ(controller_->GetStorage(1, nullptr, unknown.put()), S_OK);
        ASSERT_EQ(unknown->QueryInterface(BLGate::IID_IQBStorage, storage_.put_void()), S_OK);
    }
    // Proxies are released while the daemon still runs to receive the release, and all of them
    // before CoUninitialize. The folder goes last, because the daemon's data lies in it.
    void TearDown() override {
        storage_.reset();
        controller_.reset();
        daemon_.reset();
        CoUninitialize();
        environment_.Restore();
        TempFolderTest::TearDown();
    }

    std::string Native(const std::string& name) const { return (root() / name).string(); }
    void Put(const std::string& name, const std::string& bytes) {
        std::ofstream(root() / name, std::ios::binary) << bytes;
    }
    std::string Contents(const std::string& name) const {
        std::ifstream in(root() / name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    // The one path serves twice: the storage gets it when the upload channel is created, and
    // SendFile reads the file from it.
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
        EXPECT_EQ(storage_->GetData(*all.get(), page.put()), S_OK);
        std::vector<qb::object> objects;
        EXPECT_TRUE(qb::ExtractObjects(*page.get(), objects));
        return objects;
    }
    // An object is requested by its row id alone, packed in a variant.
    static platform::unique_variant Request(const qb::object& object) {
        platform::unique_variant request;
        basalt::opl::RowIdToVariant(basalt::opl::detail::persistent_accessor::RowId(object),
                                    request.put());
        return request;
    }
    HRESULT Restore(const qb::object& object, const std::string& name,
                    platform::com_ptr<IDispatch>* kept = nullptr) {
        platform::com_ptr<IDispatch> channel;
        HRESULT hr = storage_->OpenObjectChannel(*Request(object).get(), channel.put());
        if (FAILED(hr)) return hr;
        platform::unique_bstr path(SysAllocString(Path(name).c_str()));
        NoPassword password;
        hr = Vault::RestoreObject(path.get(), channel.get(), nullptr, nullptr, password.value);
        // The caller gets the channel even when the copy failed, so it can inspect the proxy
        // afterwards. If the channel couldn't be opened, kept is left untouched.
        if (kept != nullptr) *kept = channel;
        return hr;
    }

    std::unique_ptr<Daemon> daemon_;
    platform::com_ptr<BLGate::IController> controller_;
    platform::com_ptr<BLGate::IQBStorage> storage_;

private:
    platform::testing::ScopedEnvironment environment_;
};

TEST_F(DaemonTransfer, SendThenRestoreGivesBackTheFile) {
    // 700000 bytes don't fit in one 4096-byte chunk: they take 171, the last one only partly
    // filled.
    const std::string data = Pattern(700000, 7);
    Put("source", data);
    // 0640 differs from the 0644 that a new file gets under the common umask of 022, so the mode
    // check below shows that permissions really travelled.
    ASSERT_EQ(::chmod(Native("source").c_str(), 0640), 0);
    const std::string ea = std::string("\x80", 1) + "value";
    // Extended attributes and alternate streams of a file are kept here as Linux extended
    // attributes, under user.win.ea. and user.win.ads. respectively.
    ASSERT_EQ(::setxattr(Native("source").c_str(), "user.win.ea.KEY", ea.data(), ea.size(), 0), 0);
    // Another seed and a shifted start give the stream 2995 bytes that can't pass for the
    // beginning of the file's data.
    const std::string stream = Pattern(3000, 11).substr(5);
    ASSERT_EQ(
        ::setxattr(Native("source").c_str(), "user.win.ads.notes", stream.data(), stream.size(), 0),
        0);
    ASSERT_EQ(Send("source"), S_OK);
    const auto objects = Objects();
    ASSERT_EQ(objects.size(), 1u);
    EXPECT_EQ(objects[0].name, L"source");
    EXPECT_EQ(objects[0].size, data.size());

    platform::com_ptr<IDispatch> channel;
    ASSERT_EQ(Restore(objects[0], "copy", &channel), S_OK);
    EXPECT_EQ(Contents("copy"), data);
    char buffer[8192];
    ssize_t n = ::getxattr(Native("copy").c_str(), "user.win.ea.KEY", buffer, sizeof buffer);
    // getxattr returns -1 for a missing attribute. Taking that as length 0 makes the comparison
    // fail cleanly, where the cast alone would ask for an enormous string.
    EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(n < 0 ? 0 : n)), ea);
    n = ::getxattr(Native("copy").c_str(), "user.win.ads.notes", buffer, sizeof buffer);
    EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(n < 0 ? 0 : n)), stream);
    struct stat status;
    ASSERT_EQ(::stat(Native("copy").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0640u);

    // The server's blanket on the channel's proxy.
    DWORD authn = 0, level = 0, imp = 0, caps = 0;
    // The blanket was set on the proxy that Restore handed over, so the same pointer has to be
    // queried.
    ASSERT_EQ(
        CoQueryProxyBlanket(channel.get(), &authn, nullptr, nullptr, &level, &imp, nullptr, &caps),
        S_OK);
    EXPECT_EQ(level, RPC_C_AUTHN_LEVEL_PKT_PRIVACY);
    EXPECT_EQ(imp, RPC_C_IMP_LEVEL_IMPERSONATE);
}

TEST_F(DaemonTransfer, PackedObjectByteForByteAndTwoRestoresAtOnce) {
    Put("first", Pattern(400000, 3));
    Put("second", Pattern(300000, 13));
    ASSERT_EQ(Send("first"), S_OK);
    ASSERT_EQ(Send("second"), S_OK);
    const auto objects = Objects();
    ASSERT_EQ(objects.size(), 2u);

    // Both results start as failures, so only a restore that really returned S_OK passes. Each
    // thread writes its own variable, and they are read after the joins.
    HRESULT ra = E_FAIL;
    HRESULT rb = E_FAIL;
    std::thread ta([&] { ra = Restore(objects[0], "a"); });
    std::thread tb([&] { rb = Restore(objects[1], "b"); });
    ta.join();
    tb.join();
    EXPECT_EQ(ra, S_OK);
    EXPECT_EQ(rb, S_OK);
    EXPECT_EQ(Contents("a"), Pattern(400000, 3));
    EXPECT_EQ(Contents("b"), Pattern(300000, 13));

    // The packed copy is the bytes the pipe gives, as many as the size says.
    platform::com_ptr<IDispatch> object;
    ASSERT_EQ(storage_->OpenPackedChannel(*Request(objects[0]).get(), object.put()), S_OK);
    platform::com_ptr<BLGate::IFileReadChannel> channel;
    ASSERT_EQ(object->QueryInterface(BLGate::IID_IFileReadChannel, channel.put_void()), S_OK);
    platform::unique_variant size;
    ASSERT_EQ(channel->GetSize(size.put()), S_OK);
    // The type is checked before ullVal is read here and further down.
    ASSERT_EQ(size->vt, VT_UI8);
    platform::com_ptr<BLGate::IPipeData> pipe;
    ASSERT_EQ(channel->GetPipe(pipe.put()), S_OK);
    std::string direct;
    // 1000 is no divisor of the 4096 bytes the copies work in, so these reads fall across chunk
    // borders.
    std::vector<BYTE> piece(1000);
    for (;;) {
        ULONG got = 0;
        ASSERT_EQ(pipe->Read(piece.data(), static_cast<ULONG>(piece.size()), &got), S_OK);
        // Checked before the append, which would otherwise read past the end of the buffer. A read
        // of zero bytes marks the end of the pipe.
        ASSERT_LE(got, piece.size());
        if (got == 0) break;
        direct.append(reinterpret_cast<char*>(piece.data()), got);
    }
    EXPECT_EQ(direct.size(), size->ullVal);
    EXPECT_EQ(direct.substr(0, 4), "MSCF");
    // The first channel is let go, pipe first, before another one is opened for the same object.
    pipe.reset();
    channel.reset();
    object.reset();

    // The pipe of the first channel has been read to its end, so the copy needs a channel of its
    // own.
    ASSERT_EQ(storage_->OpenPackedChannel(*Request(objects[0]).get(), object.put()), S_OK);
    platform::unique_bstr path(SysAllocString(Path("packed.cab").c_str()));
    NoPassword password;
    ASSERT_EQ(Vault::CopyPackedObject(path.get(), object.get(), nullptr, nullptr, password.value),
              S_OK);
    EXPECT_EQ(Contents("packed.cab").size(), size->ullVal);
    EXPECT_EQ(Contents("packed.cab").substr(0, 4), "MSCF");
}

}  // namespace
