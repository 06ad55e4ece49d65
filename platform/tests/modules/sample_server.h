// The interface and class ids of the sample in-process server that the tests load.
#pragma once

#include "com/unknwn.h"

struct ISample : IUnknown {
    // a + b.
    virtual HRESULT Add(LONG a, LONG b, LONG* sum) noexcept = 0;
    // String id of the server's resources, or empty.
    virtual HRESULT Text(UINT id, wchar_t* buffer, int size) noexcept = 0;
};
PLATFORM_INTERFACE(ISample, IUnknown,
                   {0x5E1A7C10, 0x3D2B, 0x4A61, {0x9F, 0x01, 0x22, 0x33, 0x44, 0x55, 0x66, 0x01}});

// Aggregatable, registered from its registry script.
inline constexpr CLSID CLSID_Sample = {
    0x5E1A7C10, 0x3D2B, 0x4A61, {0x9F, 0x01, 0x22, 0x33, 0x44, 0x55, 0x66, 0x10}};
// Not aggregatable, registered with the standard class keys.
inline constexpr CLSID CLSID_SampleAbout = {
    0x5E1A7C10, 0x3D2B, 0x4A61, {0x9F, 0x01, 0x22, 0x33, 0x44, 0x55, 0x66, 0x11}};
