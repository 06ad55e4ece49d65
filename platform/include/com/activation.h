// Object creation by class id: class factories, CoCreateInstance(Ex) by server context, the
// class objects a process registers, and the class table in the registry
// (HKEY_CLASSES_ROOT\CLSID\{clsid}\LocalServer32 names a local server's program,
// HKEY_CLASSES_ROOT\<ProgID>\CLSID its class id).
//
// In-process classes come from the process's own class registry (RegisterInprocClass, filled
// by each library at load) and, when that has none, from the in-process server loader, if one
// is set. A local server is started with "-Embedding" when no instance of it serves the class
// for this user; it registers its class objects with CoRegisterClassObject and they are reached
// over a Unix socket in the user's runtime folder.
#pragma once

#include "com/guid.h"
#include "com/remoting.h"
#include "com/unknwn.h"
#include "kernel/types.h"
#include "kernel/winerror.h"

// {00000001-0000-0000-C000-000000000046}
inline constexpr IID IID_IClassFactory = {
    0x00000001, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

struct IClassFactory : IUnknown {
    // A new object as riid; CLASS_E_NOAGGREGATION for an outer object it cannot aggregate.
    virtual HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** object) noexcept = 0;
    // Keeps the server running (TRUE) or lets it go (FALSE).
    virtual HRESULT LockServer(BOOL lock) noexcept = 0;
};
PLATFORM_INTERFACE(IClassFactory, IUnknown, IID_IClassFactory);

// Server contexts.
inline constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
inline constexpr DWORD CLSCTX_INPROC_HANDLER = 0x2;
inline constexpr DWORD CLSCTX_LOCAL_SERVER = 0x4;
inline constexpr DWORD CLSCTX_REMOTE_SERVER = 0x10;
inline constexpr DWORD CLSCTX_INPROC = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER;
inline constexpr DWORD CLSCTX_SERVER =
    CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER;
inline constexpr DWORD CLSCTX_ALL = CLSCTX_INPROC | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER;

// CoRegisterClassObject flags.
inline constexpr DWORD REGCLS_SINGLEUSE = 0;
inline constexpr DWORD REGCLS_MULTIPLEUSE = 1;
inline constexpr DWORD REGCLS_MULTI_SEPARATE = 2;
inline constexpr DWORD REGCLS_SUSPENDED = 4;

struct COAUTHINFO;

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

// The class object of clsid as riid, from the first context in ctx that has it:
// REGDB_E_CLASSNOTREG when none does, CO_E_SERVER_EXEC_FAILURE when a local server does not
// start or register in time.
HRESULT CoGetClassObject(REFCLSID clsid, DWORD ctx, COSERVERINFO* server, REFIID riid,
                         LPVOID* object) noexcept;
// A new object of clsid as riid, through its class object.
HRESULT CoCreateInstance(REFCLSID clsid, LPUNKNOWN outer, DWORD ctx, REFIID riid,
                         LPVOID* object) noexcept;
// A new object of clsid with each of the interfaces results ask for: S_OK for all,
// CO_S_NOTALLINTERFACES for some, E_NOINTERFACE for none. Another computer in server is not
// reached here: E_NOTIMPL.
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
// The loader of in-process servers of classes this process does not have: null for none.
using InprocServerLoader = HRESULT (*)(REFCLSID clsid, REFIID riid, void** object) noexcept;
void SetInprocServerLoader(InprocServerLoader loader) noexcept;

// The socket of a local server's class: in the user's runtime folder.
std::string LocalServerSocket(REFCLSID clsid);

}  // namespace platform
