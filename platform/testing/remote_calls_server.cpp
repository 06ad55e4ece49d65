// The server program of the remote call tests.
//   remote_calls_server serve <socket>  serves an ITestCalls object, prints "ready", and runs
//                                       until stdin closes
//   remote_calls_server hold <socket>   connects, creates three of the server's objects,
//                                       prints "held", and waits to be killed
//   remote_calls_server -Embedding      a local server of CLSID_TestCalls that ends when its
//                                       last object is released
//   remote_calls_server tls <folder>    serves CLSID_TestCalls to other computers over TLS on
//                                       127.0.0.1 with its data in folder, prints "port <n>",
//                                       and runs until stdin closes
#include "com/activation.h"
#include "com/objbase.h"
#include "com/ref_counted.h"
#include "com/remoting_connection.h"
#include "com/remoting_tls.h"
#include "com/security.h"
#include "kernel/user_name.h"
#include "testing/remote_calls.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <mutex>
#include <new>
#include <string>

namespace {

// Counts the TestCalls objects alive in this process, whichever way they were made. It is atomic
// because constructors and destructors change it without taking g_mutex.
std::atomic<LONG> g_live{0};
// Guards g_unblock, g_idle and the sink_ of every TestCalls. It is not recursive, and ~TestCalls
// may take it, so the last reference to a TestCalls must not be released while holding it.
std::mutex g_mutex;
// Shared by two kinds of waiter, Block on g_unblock and main on g_idle. Hence notify_all, and a
// predicate in each wait: a wake-up may be meant for the other one.
std::condition_variable g_unblocked;
// Never set back to false: after one Unblock, every later Block in this process returns S_OK at
// once.
bool g_unblock = false;
bool g_idle = false;

class TestCalls final : public platform::RefCounted<ITestCalls> {
public:
    TestCalls() {
        ++g_live;
        CoAddRefServerProcess();
    }
    ~TestCalls() override {
        --g_live;
        // The result is the count left, shared with Factory::LockServer. At zero, g_idle is set
        // under the mutex so that main cannot miss it between testing its predicate and going to
        // sleep.
        if (CoReleaseServerProcess() == 0) {
            std::lock_guard lock(g_mutex);
            g_idle = true;
            g_unblocked.notify_all();
        }
    }

    // Passes back something derived from each input. Only the low 32 bits of b count towards sum:
    // a = 3 and b = 0x100000002 give 5.
    HRESULT Mix(LONG a, ULONGLONG b, BSTR text, REFGUID id, VARIANT value, LONG* sum, BSTR* upper,
                GUID* next, VARIANT* echoed) noexcept override {
        *sum = a + static_cast<LONG>(b);
        // A null BSTR is an empty string, for which SysStringLen gives 0. Taking the length from
        // the BSTR keeps characters after an embedded null.
        std::wstring made(text == nullptr ? L"" : text, SysStringLen(text));
        for (wchar_t& c : made) c = static_cast<wchar_t>(std::towupper(c));
        *upper = SysAllocStringLen(made.data(), static_cast<UINT>(made.size()));
        *next = id;
        next->Data1 += 1;
        // VariantCopy clears its destination first, so echoed must arrive as an initialized
        // VARIANT. The copy has its own string or array, independent of value.
        return VariantCopy(echoed, &value);
    }
    // An in/out string: the callee frees the one it received and puts a new one in its place,
    // "abc" becoming "cba". The characters are copied out before the free.
    HRESULT Reverse(BSTR* text) noexcept override {
        std::wstring made(*text, SysStringLen(*text));
        std::wstring reversed(made.rbegin(), made.rend());
        SysFreeString(*text);
        *text = SysAllocStringLen(reversed.data(), static_cast<UINT>(reversed.size()));
        return S_OK;
    }
    // Sets the out value whatever code is, so a failing result still comes with touched written on
    // this side.
    HRESULT Fail(LONG code, LONG* touched) noexcept override {
        *touched = 1;
        return code;
    }
    // The allocation must not throw: an exception leaving a noexcept method would end the process.
    HRESULT Create(ITestCalls** made) noexcept override {
        *made = new (std::nothrow) TestCalls;
        return *made == nullptr ? E_OUTOFMEMORY : S_OK;
    }
    HRESULT Live(LONG* count) noexcept override {
        *count = g_live;
        return S_OK;
    }
    // Calls back into the client while its own call is still running, and without g_mutex held.
    // The sink is kept only if that call succeeds; otherwise the earlier one stays.
    HRESULT Advise(ISink* sink) noexcept override {
        BSTR text = SysAllocString(L"advised");
        const HRESULT hr = sink->Notify(text);
        SysFreeString(text);
        if (FAILED(hr)) return hr;
        std::lock_guard lock(g_mutex);
        sink_ = platform::com_ptr<ISink>(sink);
        return S_OK;
    }
    // Null text detaches the sink without notifying it; an empty but non-null string is still
    // delivered. E_UNEXPECTED means that no sink was attached.
    HRESULT Fire(BSTR text) noexcept override {
        platform::com_ptr<ISink> sink;
        {
            // The sink is copied under the lock and called after it, so a callback that enters
            // Advise or Fire again does not deadlock. The copy also keeps the sink alive if
            // another thread replaces it meanwhile.
            std::lock_guard lock(g_mutex);
            sink = sink_;
            if (text == nullptr) sink_.reset();
        }
        if (!sink) return E_UNEXPECTED;
        return text == nullptr ? S_OK : sink->Notify(text);
    }
    // The wait gives up g_mutex while it sleeps, which lets Unblock run on another thread. A
    // timeout gives S_FALSE, which is still a success code, so callers must compare with S_OK to
    // tell the two apart.
    HRESULT Block(LONG ms) noexcept override {
        std::unique_lock lock(g_mutex);
        return g_unblocked.wait_for(lock, std::chrono::milliseconds(ms), [] { return g_unblock; })
                   ? S_OK
                   : S_FALSE;
    }
    HRESULT Unblock() noexcept override {
        {
            std::lock_guard lock(g_mutex);
            g_unblock = true;
        }
        g_unblocked.notify_all();
        return S_OK;
    }
    // Ends the process inside the call: no reply is sent, no destructor runs and stdio buffers are
    // not flushed.
    HRESULT Quit() noexcept override { _exit(0); }
    HRESULT Pid(LONG* pid) noexcept override {
        *pid = static_cast<LONG>(getpid());
        return S_OK;
    }
    // Reports the caller in two ways: the name in the call's security context, and the user name
    // this thread has while impersonating. It works only inside a call being served, since
    // CoGetCallContext needs one.
    HRESULT Caller(BSTR* context, BSTR* impersonated) noexcept override {
        platform::com_ptr<IServerSecurity> security;
        RETURN_IF_FAILED(CoGetCallContext(IID_IServerSecurity, security.put_void()));
        void* privileges = nullptr;
        // The privileges pointer belongs to the security context, so it is copied and not freed
        // here.
        RETURN_IF_FAILED(security->QueryBlanket(nullptr, nullptr, nullptr, nullptr, nullptr,
                                                &privileges, nullptr));
        *context = SysAllocString(static_cast<const wchar_t*>(privileges));
        RETURN_IF_FAILED(CoImpersonateClient());
        wchar_t name[256];
        DWORD size = 256;
        // The outcome is kept and looked at only after CoRevertToSelf, so a failed lookup cannot
        // leave the thread impersonating the client.
        const BOOL got = GetUserNameW(name, &size);
        RETURN_IF_FAILED(CoRevertToSelf());
        *impersonated = got ? SysAllocString(name) : nullptr;
        return S_OK;
    }

private:
    platform::com_ptr<ISink> sink_;
};

// With REMOTE_CALLS_SERVER_ENDING naming a file that does not exist yet, the first server
// creates it and ends while its first creation is being asked for, as a server does that has
// just found itself idle.
void EndIfFirstServer() {
    const char* marker = std::getenv("REMOTE_CALLS_SERVER_ENDING");
    if (marker == nullptr || *marker == '\0') return;
    // O_EXCL makes test and creation one step, so of several servers starting together just one
    // gets the file and ends. The others fail to open it and carry on.
    const int fd = open(marker, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return;
    close(fd);
    _exit(0);
}

class Factory final : public platform::RefCounted<IClassFactory> {
public:
    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** object) noexcept override {
        if (object == nullptr) return E_POINTER;
        *object = nullptr;
        if (outer != nullptr) return CLASS_E_NOAGGREGATION;
        EndIfFirstServer();
        auto made = platform::MakeRefCounted<TestCalls>();
        // On success the caller's reference keeps the object after made goes. If the interface is
        // not supported, the object dies here, which may bring the process count to zero and set
        // g_idle.
        return made->QueryInterface(riid, object);
    }
    // Locks share the process count with live objects, so a held lock keeps that count above zero
    // when the last object goes.
    HRESULT LockServer(BOOL lock) noexcept override {
        if (lock) {
            CoAddRefServerProcess();
        } else {
            CoReleaseServerProcess();
        }
        return S_OK;
    }
};

// Serves CLSID_TestCalls to other computers over TLS on 127.0.0.1, with its data in folder.
bool ServeOtherComputers(const char* folder,
                         std::unique_ptr<platform::remoting::TlsServer>* server) {
    // The registration holds its own reference to the factory, so the local one may go when this
    // function returns.
    auto factory = platform::MakeRefCounted<Factory>();
    DWORD cookie = 0;
    if (FAILED(CoRegisterClassObject(CLSID_TestCalls, factory.get(), CLSCTX_REMOTE_SERVER,
                                     REGCLS_MULTIPLEUSE, &cookie))) {
        return false;
    }
    // Objects made for other computers keep no count of their own here.
    CoAddRefServerProcess();
    platform::remoting::TlsServerOptions options;
    options.data_folder = folder;
    return SUCCEEDED(platform::remoting::TlsServer::Start(options, server));
}

}  // namespace

int main(int argc, char** argv) {
    // In the multithreaded apartment calls arrive on other threads, so main can block in read or a
    // wait without pumping messages.
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    if (argc == 2 && std::strcmp(argv[1], "-Embedding") == 0) {
        auto factory = platform::MakeRefCounted<Factory>();
        DWORD cookie = 0;
        // Registered suspended, then resumed, so no activation arrives before the registration is
        // complete. The resume is tried only if the registration succeeded.
        if (FAILED(CoRegisterClassObject(CLSID_TestCalls, factory.get(), CLSCTX_LOCAL_SERVER,
                                         REGCLS_MULTIPLEUSE | REGCLS_SUSPENDED, &cookie)) ||
            FAILED(CoResumeClassObjects())) {
            return 1;
        }
        {
            std::unique_lock lock(g_mutex);
            // The 60 seconds run from here and are not extended by objects in use; a server that
            // nobody ever calls ends by this limit.
            g_unblocked.wait_for(lock, std::chrono::seconds(60), [] { return g_idle; });
        }
        static_cast<void>(CoRevokeClassObject(cookie));
        return 0;
    }
    // Exit code 2 means wrong arguments, 1 a start that failed.
    if (argc != 3) return 2;
    const std::string mode = argv[1];
    if (mode == "serve") {
        std::unique_ptr<platform::remoting::UnixServer> server;
        auto root = platform::MakeRefCounted<TestCalls>();
        if (FAILED(platform::remoting::UnixServer::Start(argv[2], root, &server))) return 1;
        // Drops main's own reference, so that it does not keep the root object alive until exit.
        root.reset();
        std::printf("ready\n");
        // Stdout to a pipe is fully buffered; without the flush a parent waiting for this line
        // would not see it.
        std::fflush(stdout);
        char byte;
        // The bytes read are ignored. End of file, which also comes when the parent dies, ends the
        // loop, so the server does not outlive its parent.
        while (read(STDIN_FILENO, &byte, 1) > 0) {
        }
        return 0;
    }
    if (mode == "tls") {
        std::unique_ptr<platform::remoting::TlsServer> server;
        if (!ServeOtherComputers(argv[2], &server)) return 1;
        std::printf("port %u\n", static_cast<unsigned>(server->Port()));
        std::fflush(stdout);
        char byte;
        while (read(STDIN_FILENO, &byte, 1) > 0) {
        }
        return 0;
    }
    if (mode == "tls-local") {
        // Both at once: other computers over TLS, this computer's clients on local.sock in the
        // data folder.
        std::unique_ptr<platform::remoting::TlsServer> server;
        if (!ServeOtherComputers(argv[2], &server)) return 1;
        std::unique_ptr<platform::remoting::UnixServer> local;
        auto root = platform::MakeRefCounted<TestCalls>();
        const std::string socket = std::string(argv[2]) + "/local.sock";
        // Both servers are up before the port is printed, so a reader of that line can use either
        // way in.
        if (FAILED(platform::remoting::UnixServer::Start(socket, root, &local))) return 1;
        root.reset();
        std::printf("port %u\n", static_cast<unsigned>(server->Port()));
        std::fflush(stdout);
        char byte;
        while (read(STDIN_FILENO, &byte, 1) > 0) {
        }
        return 0;
    }
    if (mode == "hold") {
        platform::com_ptr<ITestCalls> root;
        if (FAILED(platform::remoting::ConnectUnix(argv[2], platform::uuid_of<ITestCalls>(),
                                                   root.put_void()))) {
            return 1;
        }
        // Keeps three references unreleased while the process sleeps. A kill runs no destructors,
        // so the server gets no Release calls for them.
        platform::com_ptr<ITestCalls> held[3];
        for (auto& object : held) {
            if (FAILED(root->Create(object.put()))) return 1;
        }
        std::printf("held\n");
        std::fflush(stdout);
        pause();
        return 0;
    }
    return 2;
}
