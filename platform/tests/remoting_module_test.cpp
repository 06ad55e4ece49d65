// The table of remotable interfaces across modules: a module's entries never displace those of
// the program, and they go with the module, so that calls made after it is freed never reach
// its code.
#include "modules/remote_module.h"

#include "com/objbase.h"
#include "com/ref_counted.h"
#include "com/remoting_connection.h"
#include "kernel/module_loader.h"
#include "testing/remote_calls.h"
#include "testing/temp_folder.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

using platform::com_ptr;
namespace remoting = platform::remoting;

class Sink final : public platform::RefCounted<ISink> {
public:
    HRESULT Notify(BSTR text) noexcept override {
        std::lock_guard lock(mutex_);
        heard_.emplace_back(text, SysStringLen(text));
        return S_OK;
    }
    std::vector<std::wstring> Heard() {
        std::lock_guard lock(mutex_);
        return heard_;
    }

private:
    std::mutex mutex_;
    std::vector<std::wstring> heard_;
};

std::wstring ModulePath() {
    const std::string folder = TEST_MODULE_DIR;
    return std::wstring(folder.begin(), folder.end()) + L"/libremotesample.so";
}

class RemotingModule : public platform::testing::TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    }
    void TearDown() override {
        CoUninitialize();
        TempFolderTest::TearDown();
    }
};

}  // namespace

// Loading the module leaves the program's entry of a shared interface in use and adds the
// module's own interface; freeing it removes what it added, and a call through the table then
// goes through the program's proxy and stub code.
TEST_F(RemotingModule, FreedModuleLeavesNoEntries) {
    const IID& sink = platform::uuid_of<ISink>();
    const IID& probe = platform::uuid_of<IModuleProbe>();
    ASSERT_EQ(remoting::FindInterface(sink), &platform_remote_info_ISink);
    ASSERT_EQ(remoting::FindInterface(probe), nullptr);

    for (int round = 0; round < 2; ++round) {
        const HMODULE module = LoadLibraryW(ModulePath().c_str());
        ASSERT_NE(module, nullptr);
        using Entry = const void* (*)();
        const auto entry = reinterpret_cast<Entry>(
            reinterpret_cast<void (*)()>(GetProcAddress(module, "ModuleSinkEntry")));
        ASSERT_NE(entry, nullptr);
        ASSERT_NE(entry(), &platform_remote_info_ISink) << "the module has an entry of its own";
        EXPECT_EQ(remoting::FindInterface(sink), &platform_remote_info_ISink);
        const remoting::InterfaceInfo* loaded = remoting::FindInterface(probe);
        ASSERT_NE(loaded, nullptr);
        EXPECT_EQ(loaded->methods.size(), 1u);

        ASSERT_TRUE(FreeLibrary(module));
        EXPECT_EQ(GetModuleHandleW(ModulePath().c_str()), nullptr) << "the module unloaded";
        EXPECT_EQ(remoting::FindInterface(sink), &platform_remote_info_ISink);
        EXPECT_EQ(remoting::FindInterface(probe), nullptr);
    }

    com_ptr<Sink> served = platform::MakeRefCounted<Sink>();
    const std::string socket = (root() / "sink.sock").string();
    std::unique_ptr<remoting::UnixServer> server;
    ASSERT_EQ(remoting::UnixServer::Start(
                  socket, com_ptr<IUnknown>(static_cast<ISink*>(served.get())), &server),
              S_OK);
    com_ptr<ISink> proxy;
    ASSERT_EQ(remoting::ConnectUnix(socket, sink, proxy.put_void()), S_OK);
    platform::unique_bstr text(SysAllocString(L"после выгрузки"));
    EXPECT_EQ(proxy->Notify(text.get()), S_OK);
    EXPECT_EQ(served->Heard(), std::vector<std::wstring>{L"после выгрузки"});
    com_ptr<IModuleProbe> none;
    EXPECT_EQ(proxy->QueryInterface(probe, none.put_void()), E_NOINTERFACE);
    proxy.reset();
    server.reset();
}
