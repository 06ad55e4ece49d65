// Creating objects by class id: class factories, the server contexts, CoCreateInstance(Ex) by
// context, the class objects a process registers, and the class table in the registry:
// HKEY_CLASSES_ROOT\CLSID\{clsid}\InprocServer32 names an in-process server's module,
// ...\LocalServer32 a local server's program, HKEY_CLASSES_ROOT\<ProgID>\CLSID a class id.
//
// In-process classes come from the process's own class registry (RegisterInprocClass, filled
// by each library at load), else from the module InprocServer32 names. A local server is
// started with "-Embedding" when no instance of it serves the class for this user; it
// registers its class objects with CoRegisterClassObject and they are reached over a Unix
// socket in the user's runtime folder. Servers that no longer hold objects are unloaded by
// CoFreeUnusedLibraries.
#pragma once

#include "com/guid.h"
#include "com/security.h"
#include "com/unknwn.h"
#include "kernel/types.h"
#include "kernel/winerror.h"

#include <string>

// Where a class may run.
inline constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
inline constexpr DWORD CLSCTX_INPROC_HANDLER = 0x2;
inline constexpr DWORD CLSCTX_LOCAL_SERVER = 0x4;
inline constexpr DWORD CLSCTX_REMOTE_SERVER = 0x10;
inline constexpr DWORD CLSCTX_INPROC = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER;
inline constexpr DWORD CLSCTX_SERVER =
    CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER;
inline constexpr DWORD CLSCTX_ALL = CLSCTX_SERVER | CLSCTX_INPROC_HANDLER;

// {00000001-0000-0000-C000-000000000046}
inline constexpr IID IID_IClassFactory = {
    0x00000001, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// Creates objects of one class.
struct IClassFactory : IUnknown {
    // A new object as riid, aggregated in outer when given (CLASS_E_NOAGGREGATION when the
    // class refuses; riid must then be IID_IUnknown); *object is null on failure.
    virtual HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** object) noexcept = 0;
    // TRUE keeps the server loaded without an object; FALSE undoes one such lock.
    virtual HRESULT LockServer(BOOL lock) noexcept = 0;
};
PLATFORM_INTERFACE(IClassFactory, IUnknown, IID_IClassFactory);
using LPCLASSFACTORY = IClassFactory*;

// The entry points an in-process server exports (with C linkage, as extern "C").
using LPFNGETCLASSOBJECT = HRESULT (*)(REFCLSID clsid, REFIID riid, LPVOID* object);
using LPFNCANUNLOADNOW = HRESULT (*)();

// The class object of clsid as riid, from the first context in dwClsContext that has it: a
// class object this process registered, the process's in-process class registry, the
// in-process server module (loaded once and kept until CoFreeUnusedLibraries finds it idle,
// then its DllGetClassObject asked: CO_E_DLLNOTFOUND when the module does not load,
// CO_E_ERRORINDLL when it exports no DllGetClassObject), a local server.
// REGDB_E_CLASSNOTREG when no context has it, CO_E_SERVER_EXEC_FAILURE when a local server
// does not start or register in time. pvReserved is a COSERVERINFO: one that names another
// computer (not "localhost", ".", a loopback address or a name of this one) with a context
// holding CLSCTX_LOCAL_SERVER or CLSCTX_REMOTE_SERVER reaches it over TLS (com/remoting_tls.h)
// with the identity of its COAUTHINFO: E_ACCESSDENIED when the server refuses it,
// SEC_E_UNTRUSTED_ROOT when its certificate is not the pinned one,
// HRESULT_FROM_WIN32(RPC_S_SERVER_UNAVAILABLE) when it cannot be reached.
HRESULT CoGetClassObject(REFCLSID rclsid, DWORD dwClsContext, LPVOID pvReserved, REFIID riid,
                         LPVOID* ppv) noexcept;
// A new object of clsid through its class object; the errors of CoGetClassObject and of
// IClassFactory::CreateInstance. E_POINTER for a null ppv; *ppv is null on failure.
HRESULT CoCreateInstance(REFCLSID rclsid, LPUNKNOWN pUnkOuter, DWORD dwClsContext, REFIID riid,
                         LPVOID* ppv) noexcept;
// Unloads every server loaded by CoGetClassObject whose DllCanUnloadNow answers S_OK (a server
// without that entry point stays).
void CoFreeUnusedLibraries() noexcept;
// The same; the delay and reserved value are ignored (servers go at once).
void CoFreeUnusedLibrariesEx(DWORD dwUnloadDelay, DWORD dwReserved) noexcept;

// CoRegisterClassObject flags. Class objects registered for CLSCTX_LOCAL_SERVER or
// CLSCTX_REMOTE_SERVER are also served to other computers by a TlsServer of the process.
inline constexpr DWORD REGCLS_SINGLEUSE = 0;
inline constexpr DWORD REGCLS_MULTIPLEUSE = 1;
inline constexpr DWORD REGCLS_MULTI_SEPARATE = 2;
inline constexpr DWORD REGCLS_SUSPENDED = 4;

struct COSERVERINFO {
    DWORD dwReserved1;
    LPWSTR pwszName;  // the computer; null or empty for this one
    COAUTHINFO* pAuthInfo;
    DWORD dwReserved2;
};

struct MULTI_QI {
    const IID* pIID;
    IUnknown* pItf;
    HRESULT hr;
};

// The class id registered for a ProgID; CO_E_CLASSSTRING when there is none, E_INVALIDARG for
// null arguments.
HRESULT CLSIDFromProgID(LPCOLESTR progid, LPCLSID clsid) noexcept;

// A new object of clsid with each of the interfaces results ask for: S_OK for all,
// CO_S_NOTALLINTERFACES for some, E_NOINTERFACE for none; another computer in server is reached
// as CoGetClassObject says.
HRESULT CoCreateInstanceEx(REFCLSID clsid, IUnknown* outer, DWORD ctx, COSERVERINFO* server,
                           DWORD count, MULTI_QI* results) noexcept;

// Registers a class object of this process for clsid: for other processes too with
// CLSCTX_LOCAL_SERVER (unless REGCLS_SUSPENDED, until CoResumeClassObjects).
// CO_E_OBJISREG when clsid is registered already.
HRESULT CoRegisterClassObject(REFCLSID clsid, LPUNKNOWN object, DWORD ctx, DWORD flags,
                              LPDWORD cookie) noexcept;
// Withdraws a registration; CO_E_OBJNOTREG for an unknown cookie.
HRESULT CoRevokeClassObject(DWORD cookie) noexcept;
// Makes the suspended class objects reachable from other processes.
HRESULT CoResumeClassObjects() noexcept;
// Stops other processes from reaching this process's class objects.
HRESULT CoSuspendClassObjects() noexcept;
// Counts a reason for the server process to keep running; the new count.
ULONG CoAddRefServerProcess() noexcept;
// Drops one; at 0 the class objects are suspended and the server should end. The new count.
ULONG CoReleaseServerProcess() noexcept;

namespace platform {

// Adds an in-process class of this process (a library's, at load).
void RegisterInprocClass(REFCLSID clsid,
                         HRESULT (*get_class_object)(REFIID riid, void** object) noexcept);
// Withdraws the class when get_class_object still serves it (a library's, as it unloads);
// another registration of clsid stays.
void UnregisterInprocClass(REFCLSID clsid,
                           HRESULT (*get_class_object)(REFIID riid, void** object) noexcept);

// The socket of a local server's class: in the user's runtime folder.
std::string LocalServerSocket(REFCLSID clsid);

}  // namespace platform
