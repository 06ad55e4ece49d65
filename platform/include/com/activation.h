// Creating objects of in-process servers: class objects found through the registry
// (HKEY_CLASSES_ROOT\CLSID\{clsid}\InprocServer32), the servers' entry points, and the unloading
// of servers that no longer hold objects.
#pragma once

#include "com/unknwn.h"

// Where a class may run. Only in-process servers exist here.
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

// The class object of clsid as riid from its in-process server: the module named by the
// InprocServer32 default value is loaded once (and kept until CoFreeUnusedLibraries finds it
// idle) and its DllGetClassObject asked. REGDB_E_CLASSNOTREG when the class or its
// InprocServer32 key is not registered or contexts lacks CLSCTX_INPROC_SERVER,
// CO_E_DLLNOTFOUND when the module does not load, CO_E_ERRORINDLL when it exports no
// DllGetClassObject, E_INVALIDARG for a non-null server_info, else the server's own result.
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
