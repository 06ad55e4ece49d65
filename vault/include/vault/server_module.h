// The entry points both object servers export over their module object.
#pragma once

#include "atl/com_module.h"

// DllMain (no thread notifications), DllCanUnloadNow, DllGetClassObject, DllRegisterServer and
// DllUnregisterServer of the module object `module`.
#define VAULT_SERVER_ENTRY_POINTS(module)                                      \
    extern "C" {                                                               \
    BOOL DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {          \
        if (reason == DLL_PROCESS_ATTACH) DisableThreadLibraryCalls(instance); \
        return module.DllMain(reason, reserved);                               \
    }                                                                          \
    HRESULT DllCanUnloadNow() { return module.DllCanUnloadNow(); }             \
    HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {     \
        return module.DllGetClassObject(rclsid, riid, ppv);                    \
    }                                                                          \
    HRESULT DllRegisterServer() { return module.DllRegisterServer(); }         \
    HRESULT DllUnregisterServer() { return module.DllUnregisterServer(); }     \
    }
