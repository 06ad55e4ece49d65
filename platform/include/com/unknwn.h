// IUnknown, the base of every COM interface, and the way an interface names its IID:
// PLATFORM_INTERFACE(IFoo, IUnknown, {...}) after IFoo's declaration, platform::uuid_of<IFoo>().
#pragma once

#include "com/guid.h"
#include "kernel/types.h"
#include "kernel/winerror.h"

// {00000000-0000-0000-C000-000000000046}
inline constexpr IID IID_IUnknown = {
    0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// Methods in vtable order. Note: objects are destroyed by Release, never through the interface.
struct IUnknown {
    // S_OK and an AddRef'd pointer in *object for a supported riid; E_NOINTERFACE and null
    // otherwise; E_POINTER for a null object.
    virtual HRESULT QueryInterface(REFIID riid, void** object) noexcept = 0;
    // The new reference count (for diagnostics only).
    virtual ULONG AddRef() noexcept = 0;
    // The new reference count; the object is gone when it reaches 0.
    virtual ULONG Release() noexcept = 0;

protected:
    ~IUnknown() = default;
};

using LPUNKNOWN = IUnknown*;

namespace platform {

// What an interface declares about itself: its IID and the interface it derives from (void for
// IUnknown). Left undefined, so using an interface that named no IID does not compile.
template <class Interface>
struct interface_traits;

// The IID of an interface.
template <class Interface>
constexpr const IID& uuid_of() noexcept {
    return interface_traits<Interface>::iid;
}

}  // namespace platform

// Names the IID and base of an interface; use at global scope after the interface.
#define PLATFORM_INTERFACE(Interface, Base, ...)   \
    template <>                                    \
    struct platform::interface_traits<Interface> { \
        using base = Base;                         \
        static constexpr IID iid = __VA_ARGS__;    \
    }

PLATFORM_INTERFACE(IUnknown, void, IID_IUnknown);
