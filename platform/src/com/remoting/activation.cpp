// CoCreateInstance by server context: the in-process class registry and loader hook, class
// objects registered by this process, and local servers started on demand.
#include "com/activation.h"

#include "com/remoting.h"
#include "com/remoting/tls_activation.h"
#include "com/remoting_connection.h"
#include "kernel/computer_name.h"
#include "kernel/pipe_socket.h"
#include "kernel/text_conversion.h"
#include "registry/registry.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <cwctype>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Turns a class id into a class object, and through it an instance, and keeps the table of class
// objects this process offers. Creation goes through CoGetClassObject, which passes a request for
// another computer to RemoteClassObject and otherwise tries the registered table, in-process code
// and a Unix socket named after the class, in that order. If nobody answers on the socket, the
// program from the registry is started and the socket polled. Serve opens the same socket on the
// other side, so client and server meet by class id alone. One mutex guards the table and is
// released before a class object is queried.
extern char** environ;

namespace {

// Stands in for a class factory in another process. The numbers given to Forward, 0 and 1, follow
// the order of the methods in the PLATFORM_REMOTE_INTERFACE table below, so the two must change
// together.
class ClassFactoryProxy final : public platform::remoting::Proxy<IClassFactory> {
public:
    using Proxy::Proxy;
    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** object) noexcept override {
        if (object == nullptr) return E_POINTER;
        *object = nullptr;
        if (outer != nullptr) return CLASS_E_NOAGGREGATION;
        platform::com_ptr<IUnknown> made;
        // The new object comes back as IUnknown whatever riid is, and the query below turns it
        // into the interface asked for.
        RETURN_IF_FAILED((Forward<IUnknown*, const GUID&, IUnknown**>(0, outer, riid, made.put())));
        if (!made) return E_UNEXPECTED;
        return made->QueryInterface(riid, object);
    }
    HRESULT LockServer(BOOL lock) noexcept override { return Forward(1, lock); }
};

}  // namespace

PLATFORM_REMOTE_INTERFACE(IClassFactory, ClassFactoryProxy,
                          platform::remoting::Method<&IClassFactory::CreateInstance>(),
                          platform::remoting::Method<&IClassFactory::LockServer>());

namespace {

using GetClassObjectFunction = HRESULT (*)(REFIID, void**) noexcept;

// How long a local server has to start and register its class object.
constexpr auto kServerStartLimit = std::chrono::seconds(30);

// Orders class ids by their raw bytes, which gives std::map the strict order it needs. GUID has no
// padding, so equal ids compare equal.
struct GuidLess {
    bool operator()(const GUID& a, const GUID& b) const {
        return std::memcmp(&a, &b, sizeof(GUID)) < 0;
    }
};

struct Registration {
    CLSID clsid;
    platform::com_ptr<IUnknown> object;
    DWORD ctx;
    bool suspended;
    std::unique_ptr<platform::remoting::UnixServer> server;
};

// The mutex guards all the other fields. Cookies start at 1, which keeps the first one distinct
// from the 0 that CoRegisterClassObject stores before it does any work.
struct Classes {
    std::mutex mutex;
    std::map<CLSID, GetClassObjectFunction, GuidLess> inproc;
    std::map<DWORD, Registration> registered;
    DWORD next_cookie = 1;
    ULONG server_references = 0;
};

Classes& TheClasses() {
    // Never freed, so threads and static destructors that still run while the process exits find a
    // live table.
    static Classes* classes = new Classes;
    return *classes;
}

std::wstring GuidText(REFGUID guid) {
    wchar_t text[40];
    StringFromGUID2(guid, text, 40);
    return text;
}

// Starts serving a registration's class object to other processes.
HRESULT Serve(Registration& registration) {
    // An entry whose server is already set is left alone, so CoResumeClassObjects has to clear
    // server before it calls this.
    if ((registration.ctx & CLSCTX_LOCAL_SERVER) == 0 || registration.server) return S_OK;
    const std::string socket = platform::LocalServerSocket(registration.clsid);
    if (socket.empty()) return E_FAIL;
    const std::string folder = socket.substr(0, socket.rfind('/'));
    // The result is ignored because the folder may already exist. If it is really missing, Start
    // fails at bind and reports that.
    mkdir(folder.c_str(), 0700);
    return platform::remoting::UnixServer::Start(socket, registration.object, &registration.server);
}

// The program that serves clsid as a local server, from the class table.
HRESULT LocalServerProgram(REFCLSID clsid, std::string* program) {
    const std::wstring key = L"CLSID\\" + GuidText(clsid) + L"\\LocalServer32";
    wchar_t path[4096];
    DWORD size = sizeof(path);
    const LSTATUS status =
        RegGetValueW(HKEY_CLASSES_ROOT, key.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, path, &size);
    // A missing key or value means that the class has no local server. Other failures, such as a
    // path too long for the buffer, count as a registry read error.
    if (status == ERROR_FILE_NOT_FOUND) return REGDB_E_CLASSNOTREG;
    if (status != ERROR_SUCCESS) return REGDB_E_READREGDB;
    *program = platform::WideToUtf8(path).value_or(std::string());
    return program->empty() ? REGDB_E_CLASSNOTREG : S_OK;
}

HRESULT StartLocalServer(const std::string& program) {
    std::string embedding = "-Embedding";
    // posix_spawn searches no PATH and no shell splits the text, so the registry value has to be a
    // bare program path.
    char* argv[] = {const_cast<char*>(program.c_str()), embedding.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0) {
        return CO_E_SERVER_EXEC_FAILURE;
    }
    // Reaps the server when it ends.
    std::thread([pid] {
        int status = 0;
        waitpid(pid, &status, 0);
    }).detach();
    // Success means that the process was started, not that it serves the class yet; the caller
    // learns that by connecting.
    return S_OK;
}

HRESULT LocalClassObject(REFCLSID clsid, REFIID riid, void** object) {
    const std::string socket = platform::LocalServerSocket(clsid);
    if (socket.empty()) return REGDB_E_CLASSNOTREG;
    platform::com_ptr<IClassFactory> factory;
    HRESULT hr = platform::remoting::ConnectUnix(socket, IID_IClassFactory, factory.put_void());
    if (hr == HRESULT_FROM_WIN32(RPC_S_SERVER_UNAVAILABLE)) {
        std::string program;
        RETURN_IF_FAILED(LocalServerProgram(clsid, &program));
        RETURN_IF_FAILED(StartLocalServer(program));
        const auto limit = std::chrono::steady_clock::now() + kServerStartLimit;
        // Tries again about every 10 ms for up to 30 s. Any answer other than unavailable ends the
        // wait, so a refused peer is reported at once and not after the full limit.
        do {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            hr = platform::remoting::ConnectUnix(socket, IID_IClassFactory, factory.put_void());
        } while (hr == HRESULT_FROM_WIN32(RPC_S_SERVER_UNAVAILABLE) &&
                 std::chrono::steady_clock::now() < limit);
        if (hr == HRESULT_FROM_WIN32(RPC_S_SERVER_UNAVAILABLE)) return CO_E_SERVER_EXEC_FAILURE;
    }
    RETURN_IF_FAILED(hr);
    return factory->QueryInterface(riid, object);
}

std::wstring LowerText(std::wstring text) {
    for (wchar_t& c : text) c = static_cast<wchar_t>(std::towlower(c));
    return text;
}

// Whether a COSERVERINFO name means this computer.
bool IsThisComputer(const wchar_t* name) {
    const std::wstring wanted = LowerText(name);
    // Loopback names are settled without asking the system. Other names are compared in lower case
    // with three forms of the computer's name, so an alias or another network address of this
    // machine counts as a different computer.
    if (wanted == L"localhost" || wanted == L"." || wanted == L"127.0.0.1" || wanted == L"::1") {
        return true;
    }
    for (const COMPUTER_NAME_FORMAT format :
         {ComputerNameNetBIOS, ComputerNameDnsHostname, ComputerNameDnsFullyQualified}) {
        wchar_t own[256];
        DWORD size = 256;
        if (GetComputerNameExW(format, own, &size) && LowerText(own) == wanted) return true;
    }
    return false;
}

}  // namespace

namespace platform::remoting::detail {

HRESULT ServedClassObject(REFCLSID clsid, REFIID riid, void** object) noexcept {
    *object = nullptr;
    try {
        platform::com_ptr<IUnknown> found;
        {
            Classes& classes = TheClasses();
            std::lock_guard lock(classes.mutex);
            for (const auto& [cookie, entry] : classes.registered) {
                if (IsEqualCLSID(entry.clsid, clsid) && !entry.suspended &&
                    (entry.ctx & (CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER)) != 0) {
                    // Takes a reference under the lock, so the query below can run without it and
                    // the object stays alive even if it is revoked meanwhile.
                    found = entry.object;
                }
            }
        }
        if (!found) return REGDB_E_CLASSNOTREG;
        return found->QueryInterface(riid, object);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

}  // namespace platform::remoting::detail

namespace platform {

namespace detail {
HRESULT InprocServerClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) noexcept;
}  // namespace detail

void RegisterInprocClass(REFCLSID clsid, GetClassObjectFunction get_class_object) {
    Classes& classes = TheClasses();
    std::lock_guard lock(classes.mutex);
    classes.inproc[clsid] = get_class_object;
}

void UnregisterInprocClass(REFCLSID clsid, GetClassObjectFunction get_class_object) {
    Classes& classes = TheClasses();
    std::lock_guard lock(classes.mutex);
    const auto found = classes.inproc.find(clsid);
    // Erases the entry only while it still holds the caller's function, so a late unregistration
    // can't remove a newer one for the same class.
    if (found != classes.inproc.end() && found->second == get_class_object) {
        classes.inproc.erase(found);
    }
}

std::string LocalServerSocket(REFCLSID clsid) {
    return PipeSocketPath(L"\\\\.\\pipe\\com-" + GuidText(clsid)).value_or(std::string());
}

}  // namespace platform

HRESULT CLSIDFromProgID(LPCOLESTR progid, LPCLSID clsid) noexcept {
    if (progid == nullptr || clsid == nullptr) return E_INVALIDARG;
    try {
        const std::wstring key = std::wstring(progid) + L"\\CLSID";
        wchar_t text[64];
        DWORD size = sizeof(text);
        // An empty name would look up the bare key \CLSID, so it is refused before the registry is
        // read.
        if (progid[0] == L'\0' ||
            RegGetValueW(HKEY_CLASSES_ROOT, key.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, text,
                         &size) != ERROR_SUCCESS) {
            return CO_E_CLASSSTRING;
        }
        return CLSIDFromString(text, clsid);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT CoGetClassObject(REFCLSID clsid, DWORD ctx, LPVOID reserved, REFIID riid,
                         LPVOID* object) noexcept {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    const auto* server = static_cast<const COSERVERINFO*>(reserved);
    try {
        // The server name matters only with a local or remote server context. With
        // CLSCTX_INPROC_SERVER alone it is ignored, and a name for this computer leads to the
        // ordinary search below.
        if (server != nullptr && server->pwszName != nullptr && server->pwszName[0] != L'\0' &&
            (ctx & (CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER)) != 0 &&
            !IsThisComputer(server->pwszName)) {
            return platform::remoting::detail::RemoteClassObject(
                server->pwszName, server->pAuthInfo, clsid, riid, object);
        }
        Classes& classes = TheClasses();
        GetClassObjectFunction inproc = nullptr;
        platform::com_ptr<IUnknown> registered;
        {
            std::lock_guard lock(classes.mutex);
            for (const auto& [cookie, entry] : classes.registered) {
                if (IsEqualCLSID(entry.clsid, clsid) && (entry.ctx & ctx) != 0) {
                    registered = entry.object;
                }
            }
            const auto found = classes.inproc.find(clsid);
            if (found != classes.inproc.end()) inproc = found->second;
        }
        // A class object registered by this process for one of the requested contexts comes before
        // in-process classes. Its answer is final, even when the query fails.
        if (registered) return registered->QueryInterface(riid, object);
        if ((ctx & CLSCTX_INPROC_SERVER) != 0) {
            if (inproc != nullptr) return inproc(riid, object);
            const HRESULT hr = platform::detail::InprocServerClassObject(clsid, riid, object);
            // Goes on to a local server only if the class is not registered in-process and the
            // caller allows one. Any other in-process failure is returned as it is.
            if (hr != REGDB_E_CLASSNOTREG || (ctx & CLSCTX_LOCAL_SERVER) == 0) return hr;
        }
        if ((ctx & CLSCTX_LOCAL_SERVER) != 0) return LocalClassObject(clsid, riid, object);
        return REGDB_E_CLASSNOTREG;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

namespace {

// A local server that finds itself idle ends while a client may just have reached it; the
// creation then fails with RPC_E_DISCONNECTED. As the system does for a server that is
// stopping, creation starts over, with a new server once the old one has gone.
template <class Create>
HRESULT CreateRetryingEndedServers(DWORD ctx, const COSERVERINFO* server, Create create) {
    // Five attempts with pauses of 10, 20, 30 and 40 ms between them, so the waits add up to at
    // most 100 ms.
    constexpr int kAttempts = 5;
    HRESULT hr = create();
    for (int attempt = 1; attempt < kAttempts && hr == RPC_E_DISCONNECTED && server == nullptr &&
                          (ctx & CLSCTX_LOCAL_SERVER) != 0;
         ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10 * attempt));
        hr = create();
    }
    return hr;
}

}  // namespace

HRESULT CoCreateInstanceEx(REFCLSID clsid, IUnknown* outer, DWORD ctx, COSERVERINFO* server,
                           DWORD count, MULTI_QI* results) noexcept {
    if (count == 0 || results == nullptr) return E_INVALIDARG;
    for (DWORD i = 0; i < count; ++i) {
        if (results[i].pIID == nullptr) return E_INVALIDARG;
        results[i].pItf = nullptr;
        results[i].hr = E_NOINTERFACE;
    }
    HRESULT hr = CreateRetryingEndedServers(ctx, server, [&] {
        platform::com_ptr<IClassFactory> factory;
        RETURN_IF_FAILED(
            CoGetClassObject(clsid, ctx, server, IID_IClassFactory, factory.put_void()));
        // The object is created through the first interface in the list, so failing to get that
        // one fails the whole call, even if the others would be supported.
        return factory->CreateInstance(outer, *results[0].pIID,
                                       reinterpret_cast<void**>(&results[0].pItf));
    });
    if (FAILED(hr)) {
        for (DWORD i = 0; i < count; ++i) results[i].hr = hr;
        return hr;
    }
    results[0].hr = S_OK;
    // Counts the first interface. With three requested and one refused, got ends at 2 and the
    // result is CO_S_NOTALLINTERFACES, which is a success code, so the caller has to look at each
    // hr.
    DWORD got = 1;
    for (DWORD i = 1; i < count; ++i) {
        results[i].hr = results[0].pItf->QueryInterface(*results[i].pIID,
                                                        reinterpret_cast<void**>(&results[i].pItf));
        if (SUCCEEDED(results[i].hr)) ++got;
    }
    return got == count ? S_OK : CO_S_NOTALLINTERFACES;
}

HRESULT CoCreateInstance(REFCLSID clsid, LPUNKNOWN outer, DWORD ctx, REFIID riid,
                         LPVOID* object) noexcept {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    return CreateRetryingEndedServers(ctx, nullptr, [&] {
        // The factory belongs to one attempt. A retry looks the class up again, since a factory
        // from an ended server would just fail once more.
        platform::com_ptr<IClassFactory> factory;
        RETURN_IF_FAILED(
            CoGetClassObject(clsid, ctx, nullptr, IID_IClassFactory, factory.put_void()));
        return factory->CreateInstance(outer, riid, object);
    });
}

HRESULT CoRegisterClassObject(REFCLSID clsid, LPUNKNOWN object, DWORD ctx, DWORD flags,
                              LPDWORD cookie) noexcept {
    if (object == nullptr || cookie == nullptr) return E_INVALIDARG;
    *cookie = 0;
    try {
        Classes& classes = TheClasses();
        std::lock_guard lock(classes.mutex);
        // A class id can be registered once in this process, whatever the contexts, which fits the
        // socket path being derived from the class id alone.
        for (const auto& [existing, entry] : classes.registered) {
            if (IsEqualCLSID(entry.clsid, clsid)) return CO_E_OBJISREG;
        }
        Registration registration{clsid, platform::com_ptr<IUnknown>(object), ctx,
                                  (flags & REGCLS_SUSPENDED) != 0, nullptr};
        // Serving comes before the entry is stored, so a socket that can't be opened leaves
        // nothing registered.
        if (!registration.suspended) RETURN_IF_FAILED(Serve(registration));
        const DWORD made = classes.next_cookie++;
        classes.registered.emplace(made, std::move(registration));
        *cookie = made;
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT CoRevokeClassObject(DWORD cookie) noexcept {
    Classes& classes = TheClasses();
    // Declared outside the locked block so that it is destroyed after the unlock. Dropping the
    // class object may run its own code, which could need the class table, and the mutex is not
    // recursive.
    Registration revoked;
    {
        std::lock_guard lock(classes.mutex);
        const auto found = classes.registered.find(cookie);
        if (found == classes.registered.end()) return CO_E_OBJNOTREG;
        revoked = std::move(found->second);
        classes.registered.erase(found);
    }
    return S_OK;
}

HRESULT CoResumeClassObjects() noexcept {
    Classes& classes = TheClasses();
    std::lock_guard lock(classes.mutex);
    for (auto& [cookie, entry] : classes.registered) {
        if (!entry.suspended) continue;
        // A suspended server has closed its listener for good, and Serve would return early while
        // server is set. If Serve fails, this entry stays suspended and the later ones are not
        // reached.
        entry.server.reset();
        RETURN_IF_FAILED(Serve(entry));
        entry.suspended = false;
    }
    return S_OK;
}

HRESULT CoSuspendClassObjects() noexcept {
    Classes& classes = TheClasses();
    std::lock_guard lock(classes.mutex);
    for (auto& [cookie, entry] : classes.registered) {
        // Closes the listener but keeps the server object, so clients that are already connected
        // go on working.
        if (entry.server) entry.server->StopListening();
        entry.suspended = true;
    }
    return S_OK;
}

ULONG CoAddRefServerProcess() noexcept {
    Classes& classes = TheClasses();
    std::lock_guard lock(classes.mutex);
    return ++classes.server_references;
}

ULONG CoReleaseServerProcess() noexcept {
    ULONG left = 0;
    {
        Classes& classes = TheClasses();
        std::lock_guard lock(classes.mutex);
        // An extra release leaves the count at 0 instead of wrapping round to the largest ULONG.
        if (classes.server_references > 0) --classes.server_references;
        left = classes.server_references;
    }
    // Has to run after the block above has released the mutex, because CoSuspendClassObjects locks
    // it again.
    if (left == 0) static_cast<void>(CoSuspendClassObjects());
    return left;
}
