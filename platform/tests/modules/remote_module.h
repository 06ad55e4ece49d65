// An interface that only the remote-interface module declares remotable.
#pragma once

#include "com/unknwn.h"
#include "kernel/types.h"

struct IModuleProbe : IUnknown {
    virtual HRESULT Ping(LONG* count) noexcept = 0;
};
PLATFORM_INTERFACE(IModuleProbe, IUnknown,
                   {0x3f7d2a90, 0x5c41, 0x4e1b, {0x8a, 0x62, 0x1d, 0x9e, 0x47, 0xb3, 0x0c, 0x58}});
