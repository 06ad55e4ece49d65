// Object creation by class id: the class table in the registry, in-process classes and the
// loader hook, class objects registered by the process, and local servers started with
// "-Embedding", reused while they run and ended when idle.
#include "com/activation.h"

#include "com/objbase.h"
#include "com/ref_counted.h"
#include "registry/registry.h"
#include "testing/environment.h"
#include "testing/remote_calls.h"
#include "testing/temporary_registry.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

using platform::com_ptr;

// {9a0e7d1c-55b3-4f2a-8c6d-0b1e2f3a4b5c}
constexpr CLSID kInprocClass = {
    0x9a0e7d1c, 0x55b3, 0x4f2a, {0x8c, 0x6d, 0x0b, 0x1e, 0x2f, 0x3a, 0x4b, 0x5c}};
// {1b2c3d4e-5f60-4a7b-8c9d-aebfc0d1e2f3}
constexpr CLSID kLoadedClass = {
    0x1b2c3d4e, 0x5f60, 0x4a7b, {0x8c, 0x9d, 0xae, 0xbf, 0xc0, 0xd1, 0xe2, 0xf3}};

// A bare ISink for creation to hand out. Notify drops its string and reports success, because
// these tests look only at how the object is obtained.
class Sink final : public platform::RefCounted<ISink> {
public:
    HRESULT Notify(BSTR) noexcept override { return S_OK; }
};

class SinkFactory final : public platform::RefCounted<IClassFactory> {
public:
    // The reference in made keeps the new object alive during QueryInterface, which takes the
    // caller's own. If riid is not supported, made holds the last reference and the object goes on
    // return. Aggregation is refused before anything is built.
    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** object) noexcept override {
        if (outer != nullptr) return CLASS_E_NOAGGREGATION;
        auto made = platform::MakeRefCounted<Sink>();
        return made->QueryInterface(riid, object);
    }
    HRESULT LockServer(BOOL) noexcept override { return S_OK; }
};

// Builds a new factory for each call. The address of this function matters as well as its result:
// it is what the tests pass to register the class and to name the registration being withdrawn.
HRESULT GetSinkFactory(REFIID riid, void** object) noexcept {
    auto factory = platform::MakeRefCounted<SinkFactory>();
    return factory->QueryInterface(riid, object);
}

// Writes the unnamed value of a key below Software\Classes of the current user, creating the key
// if needed. A failed ASSERT here leaves only this helper, so the calling test goes on and fails
// at its own checks.
void SetDefault(const std::wstring& key, const std::wstring& value) {
    HKEY handle = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, (L"Software\\Classes\\" + key).c_str(), 0, nullptr,
                              0, KEY_ALL_ACCESS, nullptr, &handle, nullptr),
              ERROR_SUCCESS);
    // The null value name selects the key's default value. The size is in bytes and counts the
    // terminator: a text of 38 characters is written as 39 * sizeof(wchar_t) bytes.
    ASSERT_EQ(
        RegSetValueExW(handle, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                       static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))),
        ERROR_SUCCESS);
    RegCloseKey(handle);
}

// The braced form has 38 characters, so with its terminator it needs 39 of the 40 places.
std::wstring Text(REFGUID guid) {
    wchar_t text[40];
    StringFromGUID2(guid, text, 40);
    return text;
}

// Gives each test a temporary registry, a joined multithreaded apartment and a runtime folder of
// its own, so that classes written or servers started by one test are not found by the next.
class Activation : public platform::testing::TemporaryRegistryTest {
protected:
    void SetUp() override {
        TemporaryRegistryTest::SetUp();
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        // The process id keeps test programs running at the same time apart, and the counter keeps
        // the tests of one program apart: run.<pid>.1, then run.<pid>.2.
        runtime_ = std::filesystem::temp_directory_path() /
                   ("run." + std::to_string(getpid()) + "." + std::to_string(++runs_));
        std::filesystem::create_directories(runtime_);
        environment_.Set("XDG_RUNTIME_DIR", runtime_.string());
    }
    // Undoes SetUp in reverse: the variable stops naming the folder before the folder goes, and
    // the base class's part comes last. The error_code overload reports a failed removal in
    // ignored instead of throwing out of TearDown.
    void TearDown() override {
        environment_.Restore();
        std::error_code ignored;
        std::filesystem::remove_all(runtime_, ignored);
        CoUninitialize();
        TemporaryRegistryTest::TearDown();
    }

    std::filesystem::path runtime_;
    platform::testing::ScopedEnvironment environment_;
    // Static because gtest builds a new fixture object for each test; an ordinary member would
    // start again at 0 and give each test the same folder name.
    static inline int runs_ = 0;
};

}  // namespace

// ProgIDs lead to class ids through the class table.
TEST_F(Activation, ProgIdsResolveThroughTheClassTable) {
    SetDefault(L"Test.Calls\\CLSID", Text(CLSID_TestCalls));
    CLSID clsid = {};
    ASSERT_EQ(CLSIDFromProgID(L"Test.Calls", &clsid), S_OK);
    EXPECT_TRUE(IsEqualCLSID(clsid, CLSID_TestCalls));
    // A name without an entry and an empty name give the same class string error; only a null
    // pointer counts as a bad argument.
    EXPECT_EQ(CLSIDFromProgID(L"Test.Missing", &clsid), CO_E_CLASSSTRING);
    EXPECT_EQ(CLSIDFromProgID(L"", &clsid), CO_E_CLASSSTRING);
    EXPECT_EQ(CLSIDFromProgID(nullptr, &clsid), E_INVALIDARG);
}

// In-process classes come from the class registry; registered class objects come first;
// unknown classes are not registered.
TEST_F(Activation, InProcessClassesAndRegisteredClassObjects) {
    // Nothing is written to the registry for this class: the function registered here is enough
    // for creation to succeed.
    platform::RegisterInprocClass(kInprocClass, &GetSinkFactory);
    com_ptr<ISink> sink;
    EXPECT_EQ(CoCreateInstance(kInprocClass, nullptr, CLSCTX_INPROC_SERVER,
                               platform::uuid_of<ISink>(), sink.put_void()),
              S_OK);
    EXPECT_TRUE(sink);

    // Nobody has registered this id so far. The same id is found further down, once a class object
    // stands for it.
    EXPECT_EQ(CoCreateInstance(kLoadedClass, nullptr, CLSCTX_INPROC_SERVER,
                               platform::uuid_of<ISink>(), sink.put_void()),
              REGDB_E_CLASSNOTREG);

    // Asks for two interfaces of one object, of which Sink has only the first. The call as a whole
    // then returns a success code, so a caller has to read each hr to know which pointers it got.
    MULTI_QI results[] = {{&platform::uuid_of<ISink>(), nullptr, S_OK},
                          {&platform::uuid_of<ITestCalls>(), nullptr, S_OK}};
    EXPECT_EQ(CoCreateInstanceEx(kInprocClass, nullptr, CLSCTX_ALL, nullptr, 2, results),
              CO_S_NOTALLINTERFACES);
    EXPECT_EQ(results[0].hr, S_OK);
    EXPECT_EQ(results[1].hr, E_NOINTERFACE);
    ASSERT_NE(results[0].pItf, nullptr);
    // The array holds plain pointers, so the reference that came with this one must be given back
    // by hand.
    results[0].pItf->Release();

    auto factory = platform::MakeRefCounted<SinkFactory>();
    DWORD cookie = 0;
    ASSERT_EQ(CoRegisterClassObject(kLoadedClass, factory.get(), CLSCTX_INPROC_SERVER,
                                    REGCLS_MULTIPLEUSE, &cookie),
              S_OK);
    // A second registration of the same class is refused while the first stands. Only cookie names
    // a registration, so only cookie is revoked below.
    DWORD again = 0;
    EXPECT_EQ(CoRegisterClassObject(kLoadedClass, factory.get(), CLSCTX_INPROC_SERVER,
                                    REGCLS_MULTIPLEUSE, &again),
              CO_E_OBJISREG);
    com_ptr<IClassFactory> got;
    EXPECT_EQ(CoGetClassObject(kLoadedClass, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                               got.put_void()),
              S_OK);
    // Comparing addresses shows that the registered object itself comes back, not another factory
    // of the same kind.
    EXPECT_EQ(got.get(), static_cast<IClassFactory*>(factory.get()));
    EXPECT_EQ(CoRevokeClassObject(cookie), S_OK);
    EXPECT_EQ(CoRevokeClassObject(cookie), CO_E_OBJNOTREG);

    // {00000000-0000-0000-0000-000000000001}
    const CLSID unknown = {1, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
    EXPECT_EQ(
        CoCreateInstance(unknown, nullptr, CLSCTX_ALL, platform::uuid_of<ISink>(), sink.put_void()),
        REGDB_E_CLASSNOTREG);
}

// A local server starts with "-Embedding" on the first creation, serves the next ones from the
// same process, and ends when its last object goes; the next creation starts a new one.
// A withdrawal only removes the registration it names: a library that unloads leaves another's.
TEST_F(Activation, WithdrawnInProcessClass) {
    constexpr CLSID kWithdrawn = {
        0x5D7A3C21, 0x9E4B, 0x4F60, {0x8A, 0x1C, 0x27, 0x3E, 0x90, 0xB4, 0x6D, 0x15}};
    // Behaves just as GetSinkFactory does but is a different function. The withdrawal below must
    // therefore go by the function's address, not by what it returns. The unary plus turns the
    // lambda into a plain function pointer.
    const auto other = [](REFIID riid, void** object) noexcept {
        return GetSinkFactory(riid, object);
    };
    com_ptr<ISink> sink;
    platform::RegisterInprocClass(kWithdrawn, &GetSinkFactory);
    platform::UnregisterInprocClass(kWithdrawn, +other);
    EXPECT_EQ(CoCreateInstance(kWithdrawn, nullptr, CLSCTX_INPROC_SERVER,
                               platform::uuid_of<ISink>(), sink.put_void()),
              S_OK)
        << "another function's withdrawal";
    platform::UnregisterInprocClass(kWithdrawn, &GetSinkFactory);
    sink.reset();
    EXPECT_EQ(CoCreateInstance(kWithdrawn, nullptr, CLSCTX_INPROC_SERVER,
                               platform::uuid_of<ISink>(), sink.put_void()),
              REGDB_E_CLASSNOTREG);
    platform::UnregisterInprocClass(kWithdrawn, &GetSinkFactory);  // twice: nothing to do
}

TEST_F(Activation, LocalServersStartOnDemandAndEndWhenIdle) {
    // The LocalServer32 default value names the program to start. This is all the test registers
    // for the class, so both the first creation and the later restart depend on it.
    SetDefault(L"CLSID\\" + Text(CLSID_TestCalls) + L"\\LocalServer32",
               std::filesystem::path(REMOTE_CALLS_SERVER).wstring());
    com_ptr<ITestCalls> first;
    ASSERT_EQ(CoCreateInstance(CLSID_TestCalls, nullptr, CLSCTX_LOCAL_SERVER,
                               platform::uuid_of<ITestCalls>(), first.put_void()),
              S_OK);
    com_ptr<ITestCalls> second;
    ASSERT_EQ(CoCreateInstance(CLSID_TestCalls, nullptr, CLSCTX_LOCAL_SERVER,
                               platform::uuid_of<ITestCalls>(), second.put_void()),
              S_OK);
    LONG first_pid = 0;
    LONG second_pid = 0;
    ASSERT_EQ(first->Pid(&first_pid), S_OK);
    ASSERT_EQ(second->Pid(&second_pid), S_OK);
    // A process id other than our own proves that the call was answered outside this process.
    EXPECT_NE(first_pid, getpid());
    EXPECT_EQ(first_pid, second_pid) << "the running server is reused";
    LONG live = 0;
    ASSERT_EQ(first->Live(&live), S_OK);
    // Both creations made an object of their own in the one server: first and second are the two.
    EXPECT_EQ(live, 2);

    // Both references have to go, since either one would keep an object alive in the server and
    // with it the process.
    first.reset();
    second.reset();
    bool ended = false;
    // Signal 0 sends nothing and only asks whether the process exists; ESRCH means it is gone. An
    // ended child that has not been waited for still counts as existing, so the loop also waits
    // for it to be reaped. 1000 rounds of 10 ms give it about ten seconds.
    for (int i = 0; i < 1000 && !ended; ++i) {
        ended = kill(first_pid, 0) != 0 && errno == ESRCH;
        if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(ended) << "the idle server ends";

    com_ptr<ITestCalls> third;
    ASSERT_EQ(CoCreateInstance(CLSID_TestCalls, nullptr, CLSCTX_LOCAL_SERVER,
                               platform::uuid_of<ITestCalls>(), third.put_void()),
              S_OK);
    LONG third_pid = 0;
    ASSERT_EQ(third->Pid(&third_pid), S_OK);
    EXPECT_NE(third_pid, first_pid);
}

// A server that ends while a creation reaches it is replaced by a new one, as the system does
// for a server that is stopping.
TEST_F(Activation, CreationRetriesWhenTheLocalServerEnds) {
    SetDefault(L"CLSID\\" + Text(CLSID_TestCalls) + L"\\LocalServer32",
               std::filesystem::path(REMOTE_CALLS_SERVER).wstring());
    // Lies in the runtime folder, so it is absent at the start and TearDown removes it with the
    // folder.
    const std::filesystem::path marker = runtime_ / "first-server-ended";
    // Set before the creation, so that the server process started by it can inherit the variable.
    setenv("REMOTE_CALLS_SERVER_ENDING", marker.c_str(), 1);
    com_ptr<ITestCalls> calls;
    const HRESULT created = CoCreateInstance(CLSID_TestCalls, nullptr, CLSCTX_LOCAL_SERVER,
                                             platform::uuid_of<ITestCalls>(), calls.put_void());
    // Cleared before the first ASSERT, which would otherwise leave the test with the variable
    // still set for the tests that follow.
    unsetenv("REMOTE_CALLS_SERVER_ENDING");
    ASSERT_EQ(created, S_OK);
    // Without this check the test would also pass if the first server had simply stayed and served
    // the call.
    EXPECT_TRUE(std::filesystem::exists(marker)) << "the first server ended";
    LONG live = 0;
    ASSERT_EQ(calls->Live(&live), S_OK);
    // The retry leaves one object in the server that answers, not one for each attempt.
    EXPECT_EQ(live, 1);
}

// A class without a program in the table cannot be served locally.
TEST_F(Activation, LocalClassesNeedAProgram) {
    com_ptr<ITestCalls> calls;
    EXPECT_EQ(CoCreateInstance(CLSID_TestCalls, nullptr, CLSCTX_LOCAL_SERVER,
                               platform::uuid_of<ITestCalls>(), calls.put_void()),
              REGDB_E_CLASSNOTREG);
    // Now a program is named, but the new runtime folder holds no such file. The class counts as
    // registered, so the error changes to a failed start.
    SetDefault(L"CLSID\\" + Text(CLSID_TestCalls) + L"\\LocalServer32",
               (runtime_ / "missing-program").wstring());
    EXPECT_EQ(CoCreateInstance(CLSID_TestCalls, nullptr, CLSCTX_LOCAL_SERVER,
                               platform::uuid_of<ITestCalls>(), calls.put_void()),
              CO_E_SERVER_EXEC_FAILURE);
}
