// The sample's form control, made by its class factory.
#pragma once

#include "com/guid.h"
#include "com/unknwn.h"

namespace host::sample {

// {6A2B8D10-3C4E-4F60-9B1C-1D2E3F405A02}
inline constexpr CLSID kSampleForm = {
    0x6A2B8D10, 0x3C4E, 0x4F60, {0x9B, 0x1C, 0x1D, 0x2E, 0x3F, 0x40, 0x5A, 0x02}};

// A new form as riid; E_OUTOFMEMORY when it cannot be made.
HRESULT CreateSampleForm(REFIID riid, void** out);

}  // namespace host::sample
