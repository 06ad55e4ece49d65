// The drive list of the managed computer against the daemon as another computer over TLS: its
// WMI drive table through the enumerator (every drive type, a folder named with an apostrophe),
// the settings read of an on-access task storing the packed list, and a daemon without its WMI
// class leaving none with the connect line logged.
#include "connector/connector.h"
#include "connector/credentials.h"
#include "connector_testing/gui_log.h"
#include "connector_testing/worker_seams.h"
#include "tool/system/fs_enumerator.h"

#include "com/activation.h"
#include "com/objbase.h"
#include "com/owners.h"
#include "testing/child_process.h"
#include "testing/environment.h"
#include "testing/protect_key_folder.h"
#include "testing/remote_host.h"
#include "testing/temporary_registry.h"

#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Orvex::ProtectedPassword;

class Daemon : public platform::testing::ChildProcess {
public:
    explicit Daemon(const std::vector<std::string>& arguments, const std::string& input = {})
        : ChildProcess(SERVICE_DAEMON, arguments, input, SIGTERM) {}
};

ProtectedPassword Password(std::wstring text) {
    return ProtectedPassword(text.data(), text.size(), true);
}

class RemoteDrives : public platform::testing::TemporaryRegistryTest {
protected:
    void SetUp() override {
        TemporaryRegistryTest::SetUp();
        platform::testing::SetUserFolders(environment_, root());
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
        std::filesystem::create_directories(root() / "c" / "it's here" / "inner");
        std::ofstream(root() / "c" / "it's here" / "note.txt") << "x";
        data_ = (root() / "data").string();
        Daemon add({"add-account", "--data", data_, "--user", "CORP\\operator"}, "s3cret\n");
        const int status = add.Wait();
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    void TearDown() override {
        daemon_.reset();
        CoUninitialize();
        environment_.Restore();
        TemporaryRegistryTest::TearDown();
    }

    // The daemon on a free port as server1, its WMI class over drives of every type.
    void Start(bool wmi = true) {
        const std::string c = (root() / "c").string();
        std::vector<std::string> arguments{"--data", data_, "--port", "0", "--run-ms", "600000"};
        if (wmi) {
            for (const char* drive : {"A:=%,noroot", "B:=%,removable", "C:=%,fixed", "N:=%,remote",
                                      "D:=%,cdrom", "R:=%,ramdisk", "X:=%,7"}) {
                std::string text = drive;
                text.replace(text.find('%'), 1, c);
                arguments.insert(arguments.end(), {"--drive", text});
            }
        } else {
            arguments.push_back("--no-wmi");
        }
        daemon_ = std::make_unique<Daemon>(arguments);
        ASSERT_TRUE(daemon_->Ready());
        ASSERT_TRUE(platform::testing::NameLoopbackHost(L"server1", daemon_->Port()));
    }

    std::string data_;
    std::unique_ptr<Daemon> daemon_;

private:
    platform::testing::ScopedEnvironment environment_;
};

// WMI's drive types 1, 2 and 6 are removable, 3 fixed, 4 left out, 5 CD-ROM, 7 of another kind;
// a folder with an apostrophe in its name lists and its children list by that name; a wrong
// password is refused, and no password reaches the log at any level.
TEST_F(RemoteDrives, EveryDriveTypeAndAnApostrophe) {
    platform::testing::ScopedProtectKeyFolder keys;
    Start();
    Orvex::testing::GuiLog log;
    platform::unique_variant packed;
    ASSERT_TRUE(Orvex::ReadManagedDrives(false, L"server1", L"CORP\\operator", Password(L"s3cret"),
                                         true, packed.get()));
    std::vector<FileSystemEntry> drives;
    ASSERT_TRUE(EntriesFromVariant(*packed.get(), drives));
    EXPECT_EQ(drives, (std::vector<FileSystemEntry>{{4, L"A:", false},
                                                    {4, L"B:", false},
                                                    {3, L"C:", false},
                                                    {19, L"D:", false},
                                                    {4, L"R:", false},
                                                    {0, L"X:", false}}));

    CFSEnumerator enumerator;
    enumerator.SetComputer(false, L"server1", L"CORP\\operator", Password(L"s3cret").Bytes());
    std::vector<FileSystemEntry> children;
    ASSERT_TRUE(enumerator.GetChildren({3, L"C:", false}, children));
    ASSERT_EQ(children, (std::vector<FileSystemEntry>{{2, L"it's here", false}}));
    const FileSystemEntry folder{2, L"C:\\" + children[0].name, false};
    children.clear();
    ASSERT_TRUE(enumerator.GetChildren(folder, children));
    EXPECT_EQ(children,
              (std::vector<FileSystemEntry>{{2, L"inner", false}, {1, L"note.txt", false}}));
    children.clear();
    EXPECT_TRUE(enumerator.GetChildren({2, L"C:\\it's here\\..\\..", false}, children));
    EXPECT_TRUE(children.empty()) << "nothing above the drive's folder";

    EXPECT_FALSE(Orvex::ReadManagedDrives(false, L"server1", L"CORP\\operator", Password(L"wrong"),
                                          true, packed.get()));
    const std::string text = log.Text();
    EXPECT_NE(text.find("during connect to 'server1', HRESULT:0x80070005"), std::string::npos)
        << text;
    EXPECT_EQ(text.find("s3cret"), std::string::npos) << text;
    EXPECT_EQ(text.find("wrong"), std::string::npos) << text;
}

// The settings read of an on-access task keeps the managed computer's drives in the connection
// task data; a daemon without its WMI class leaves none and the connect line is logged.
TEST_F(RemoteDrives, SettingsReadStoresTheList) {
    platform::testing::ScopedProtectKeyFolder keys;
    for (const bool wmi : {true, false}) {
        Start(wmi);
        void* object = nullptr;
        ASSERT_EQ(platform::testing::CreateRemoteObject(BLGate::CLSID_Controller,
                                                        BLGate::IID_IController, L"server1",
                                                        L"CORP", L"operator", L"s3cret", &object),
                  S_OK);
        platform::com_ptr<BLGate::IController> controller;
        controller.attach(static_cast<BLGate::IController*>(object));
        platform::unique_bstr id;
        const platform::unique_bstr name(SysAllocString(L"protection"));
        ASSERT_EQ(controller->CreateTask(4097, name.get(), nullptr, id.put()), S_OK);

        Orvex::testing::GuiLog log;
        Orvex::CBLConnector connector;
        Orvex::CBLConnectorImpl& impl = *connector.GetImpl();
        Orvex::testing::SetConnectTarget(impl, false, L"server1", true);
        impl.SetCredentials(L"CORP\\operator", Password(L"s3cret"));
        impl.SetService(controller.get(), nullptr);
        impl.GetTaskSettingsNow(std::wstring(id.get(), SysStringLen(id.get())), 4097, false);
        platform::unique_variant stored;
        impl.GetServiceStateCache().GetConnectionTaskData(stored.put());
        impl.SetService(nullptr, nullptr);
        std::vector<FileSystemEntry> drives;
        const std::string text = log.Text();
        if (wmi) {
            ASSERT_TRUE(EntriesFromVariant(*stored.get(), drives));
            EXPECT_EQ(drives.size(), 6u);
            EXPECT_EQ(text.find("EnumDrives"), std::string::npos) << text;
        } else {
            EXPECT_EQ(stored->vt, VT_EMPTY);
            EXPECT_NE(text.find("EnumDrives caught exception during connect to 'server1', "
                                "HRESULT:0x"),
                      std::string::npos)
                << text;
        }
        daemon_.reset();
    }
}

}  // namespace
