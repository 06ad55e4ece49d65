// The program in real processes: its registration and removal, activation on demand, reuse by
// a second console, its end when idle, and the refusal of another user's connection.
#include "linkhost_test_support.h"

#include "com/activation.h"
#include "com/remoting_connection.h"
#include "com/type_library.h"

#include <grp.h>

#include <cstdlib>

namespace {

using namespace linkhost_test;

constexpr const char* kOtherUserVariable = "LINKHOST_TEST_OTHER_USER";

// As user nobody, connects to the socket of the program's class; 0 when refused.
[[maybe_unused]] const int kOtherUserMode = [] {
    const char* socket = std::getenv(kOtherUserVariable);
    if (socket == nullptr) return 0;
    if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) std::_Exit(3);
    com_ptr<IUnknown> object;
    const HRESULT hr = platform::remoting::ConnectUnix(socket, IID_IUnknown, object.put_void());
    std::_Exit(FAILED(hr) ? 0 : 1);
}();

constexpr const char* kConsoleVariable = "LINKHOST_TEST_CONSOLE";

// As a console that ends without releasing anything: takes a remote connector and a relay from
// the program, then exits at once.
[[maybe_unused]] const int kConsoleMode = [] {
    if (std::getenv(kConsoleVariable) == nullptr) return 0;
    if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) std::_Exit(2);
    Orvex::IRemoteConnector2* connector = nullptr;
    if (FAILED(CoCreateInstance(Orvex::CLSID_RemoteConnector, nullptr, CLSCTX_LOCAL_SERVER,
                                Orvex::IID_IRemoteConnector2,
                                reinterpret_cast<void**>(&connector)))) {
        std::_Exit(3);
    }
    IDispatch* relay = nullptr;
    unique_bstr server = Bstr(L"nowhere");
    if (FAILED(connector->CreateEventListener(server.get(), &relay))) std::_Exit(4);
    std::_Exit(0);
}();

bool KeyExists(HKEY root, const std::wstring& path) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

std::wstring Value(HKEY root, const std::wstring& path, const wchar_t* name) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return L"<none>";
    wchar_t text[1024] = {};
    DWORD size = sizeof text;
    DWORD type = 0;
    const LSTATUS status =
        RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(text), &size);
    RegCloseKey(key);
    return status == ERROR_SUCCESS ? std::wstring(text) : L"<none>";
}

constexpr const wchar_t* kClassKey = L"CLSID\\{A71D9D9C-22EA-46DE-BFCD-04D934BFA037}";
constexpr const wchar_t* kAppId = L"{96EF69CD-EA8E-4778-962D-B2E4890F8B38}";

class Linkhost : public LinkhostTest {};

// Registration writes the class, its ProgIDs, the application id and the type library, in any
// letter case of the option; removal takes them away and leaves the shared keys.
TEST_F(Linkhost, RegistersAndRemovesItself) {
    const std::filesystem::path program = LINKHOST_PROGRAM;
    ASSERT_EQ(RunProgram("/regserver"), 0);
    EXPECT_EQ(Value(HKEY_CLASSES_ROOT, std::wstring(kClassKey) + L"\\LocalServer32", nullptr),
              program.wstring());
    EXPECT_EQ(Value(HKEY_CLASSES_ROOT, kClassKey, nullptr), L"RemoteConnector Class");
    EXPECT_EQ(Value(HKEY_CLASSES_ROOT, kClassKey, L"AppID"), kAppId);
    EXPECT_EQ(Value(HKEY_CLASSES_ROOT, std::wstring(kClassKey) + L"\\ProgID", nullptr),
              L"ZIDOZI.RemoteConnector.1");
    EXPECT_EQ(Value(HKEY_CLASSES_ROOT, std::wstring(kClassKey) + L"\\TypeLib", nullptr),
              L"{3E841CDF-3376-4E9A-9ADF-52927B9A1D84}");
    EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, std::wstring(kClassKey) + L"\\Programmable"));
    EXPECT_EQ(Value(HKEY_CLASSES_ROOT, L"ZIDOZI.RemoteConnector\\CurVer", nullptr),
              L"ZIDOZI.RemoteConnector.1");
    EXPECT_EQ(Value(HKEY_CLASSES_ROOT, L"AppID\\linkhost.EXE", L"AppID"), kAppId);
    EXPECT_EQ(Value(HKEY_CLASSES_ROOT, std::wstring(L"AppID\\") + kAppId, nullptr), L"linkhost");
    CLSID clsid{};
    EXPECT_EQ(CLSIDFromProgID(L"ZIDOZI.RemoteConnector", &clsid), S_OK);
    EXPECT_TRUE(IsEqualGUID(clsid, Orvex::CLSID_RemoteConnector));
    EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, L"TypeLib\\{3E841CDF-3376-4E9A-9ADF-52927B9A1D84}"));
    EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, L"Interface\\{2446FC81-C27A-4F04-B884-FDA53855F94D}"));

    // Registering again keeps one registration.
    ASSERT_EQ(RunProgram("-RegServer"), 0);
    ASSERT_EQ(RunProgram("/UNREGSERVER"), 0);
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, kClassKey));
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, L"ZIDOZI.RemoteConnector"));
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, L"ZIDOZI.RemoteConnector.1"));
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, L"AppID\\linkhost.EXE"));
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, L"TypeLib\\{3E841CDF-3376-4E9A-9ADF-52927B9A1D84}"));
    EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, L"CLSID"));
    EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, L"AppID"));
    EXPECT_EQ(CLSIDFromProgID(L"ZIDOZI.RemoteConnector", &clsid), CO_E_CLASSSTRING);
    // Removing what is not there succeeds.
    EXPECT_EQ(RunProgram("/UnregServer"), 0);
}

// A console's activation starts the program; a second console is served by the same process;
// after the last release it ends within its idle time, and an activation inside that time keeps
// it alive.
TEST_F(Linkhost, StartsOnDemandIsSharedAndEndsWhenIdle) {
    ASSERT_EQ(RunProgram("/RegServer"), 0);
    EXPECT_TRUE(ProcessesOf(LINKHOST_PROGRAM, Runtime()).empty());
    auto first = Connector();
    ASSERT_TRUE(first);
    const std::vector<pid_t> started = ProcessesOf(LINKHOST_PROGRAM, Runtime());
    ASSERT_EQ(started.size(), 1u);
    auto second = Connector();
    ASSERT_TRUE(second);
    EXPECT_EQ(ProcessesOf(LINKHOST_PROGRAM, Runtime()), started) << "one process serves both";
    com_ptr<IDispatch> relay;
    ASSERT_EQ(second->CreateEventListener(Bstr(L"nowhere").get(), relay.put()), S_OK);

    // A relay alone keeps the program running.
    first.reset();
    second.reset();
    EXPECT_FALSE(Ended(started[0], std::chrono::milliseconds(1000)));
    relay.reset();

    // Released and taken again within the idle time: the same process.
    auto again = Connector();
    ASSERT_TRUE(again);
    EXPECT_EQ(ProcessesOf(LINKHOST_PROGRAM, Runtime()), started);
    again.reset();
    EXPECT_TRUE(Ended(started[0], std::chrono::seconds(10))) << "the idle program ends";

    auto later = Connector();
    ASSERT_TRUE(later);
    const std::vector<pid_t> restarted = ProcessesOf(LINKHOST_PROGRAM, Runtime());
    ASSERT_EQ(restarted.size(), 1u);
    EXPECT_NE(restarted[0], started[0]);
}

// A console that ends without releasing what it holds: the program drops that console's
// references and ends when idle.
TEST_F(Linkhost, DropsTheReferencesOfAConsoleThatEnded) {
    ASSERT_EQ(RunProgram("/RegServer"), 0);
    const pid_t console = platform::testing::StartSelf({std::string(kConsoleVariable) + "=1"});
    ASSERT_GT(console, 0);
    int status = 0;
    ASSERT_EQ(waitpid(console, &status, 0), console);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    const std::vector<pid_t> programs = ProcessesOf(LINKHOST_PROGRAM, Runtime());
    ASSERT_EQ(programs.size(), 1u);
    EXPECT_TRUE(Ended(programs[0], std::chrono::seconds(10)));
}

// Another user cannot reach the program's class: its socket and the peer check of the
// connection admit the program's own user alone.
TEST_F(Linkhost, RefusesAnotherUser) {
    if (geteuid() != 0) GTEST_SKIP() << "a second user needs root here";
    ASSERT_EQ(RunProgram("/RegServer"), 0);
    auto connector = Connector();
    ASSERT_TRUE(connector);
    // The runtime folder itself stays open to the other user, so only the socket and the peer
    // check stand in the way.
    std::filesystem::permissions(root() / "run", std::filesystem::perms::all);
    std::filesystem::permissions(root(), std::filesystem::perms::owner_all |
                                             std::filesystem::perms::others_exec |
                                             std::filesystem::perms::group_exec);
    const std::string socket = platform::LocalServerSocket(Orvex::CLSID_RemoteConnector);
    const pid_t child =
        platform::testing::StartSelf({std::string(kOtherUserVariable) + "=" + socket});
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "another user was served";
    // The program's own user is still served.
    com_ptr<IDispatch> relay;
    EXPECT_EQ(connector->CreateEventListener(Bstr(L"nowhere").get(), relay.put()), S_OK);
}

}  // namespace
