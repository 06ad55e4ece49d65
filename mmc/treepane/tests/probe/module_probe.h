// The interface of the probe class that the tests put in a test build of the control library:
// it answers with what the library's own functions give inside it.
#pragma once

#include "com/unknwn.h"
#include "kernel/module_loader.h"

struct IPaneModuleProbe : IUnknown {
    // LoadText(id) into buffer (size characters with the NUL).
    virtual HRESULT Text(UINT id, wchar_t* buffer, int size) noexcept = 0;
    // The library's resource instance and its own handle.
    virtual HRESULT Instances(HINSTANCE* resources, HINSTANCE* module) noexcept = 0;
    // The caption of dialog id made from the resource instance.
    virtual HRESULT DialogCaption(UINT id, wchar_t* buffer, int size) noexcept = 0;
    // The width of PNG picture id of the resource instance, decoded by GDI+.
    virtual HRESULT PictureWidth(UINT id, UINT* width) noexcept = 0;
};
PLATFORM_INTERFACE(IPaneModuleProbe, IUnknown,
                   {0x6A1D2E43, 0x5B7C, 0x4E21, {0x9F, 0x3A, 0x77, 0x10, 0xC4, 0x2B, 0x8E, 0x51}});

// {2F9C4B17-3E6A-4D85-B1C0-5A7E93D2F164}: the probe class.
inline constexpr CLSID CLSID_PaneModuleProbe = {
    0x2F9C4B17, 0x3E6A, 0x4D85, {0xB1, 0xC0, 0x5A, 0x7E, 0x93, 0xD2, 0xF1, 0x64}};
