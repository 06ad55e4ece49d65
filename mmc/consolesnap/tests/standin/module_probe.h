// The interface of the probe class that the tests put in the snap-in module's object map beside
// its real classes: it answers with what the module's own functions give inside the module.
#pragma once

#include "com/unknwn.h"
#include "kernel/module_loader.h"
#include "user/window.h"

struct IModuleProbe : IUnknown {
    // LoadText(id) into buffer (size characters with the NUL).
    virtual HRESULT Text(UINT id, wchar_t* buffer, int size) noexcept = 0;
    // The module's resource instance and its own handle.
    virtual HRESULT Instances(HINSTANCE* resources, HINSTANCE* module) noexcept = 0;
    // GetHelpFolder() into buffer.
    virtual HRESULT HelpFolder(wchar_t* buffer, int size) noexcept = 0;
    // The trace-initialised flag and whether the resource library was loaded.
    virtual HRESULT State(LONG* trace_initialised, BOOL* resource_library) noexcept = 0;
    // GetErrorMessage(hr, window, computer) into buffer.
    virtual HRESULT ErrorMessage(HRESULT hr, HWND window, const wchar_t* computer, wchar_t* buffer,
                                 int size) noexcept = 0;
};
PLATFORM_INTERFACE(IModuleProbe, IUnknown,
                   {0x3C0B7E52, 0x91D4, 0x4F7A, {0xB2, 0x6E, 0x51, 0x0D, 0x8A, 0x47, 0x19, 0xC3}});

// {5E2A9C41-7B3D-4F18-A6C2-93D1E0B4F725}: the probe class.
inline constexpr CLSID CLSID_ModuleProbe = {
    0x5E2A9C41, 0x7B3D, 0x4F18, {0xA6, 0xC2, 0x93, 0xD1, 0xE0, 0xB4, 0xF7, 0x25}};
