// The interface of the stand-in class that the tests put in the snap-in module's object map:
// it answers with what the module's own functions give inside the module.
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
