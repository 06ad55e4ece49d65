// Apartment bookkeeping per thread: the kind the first successful initialisation chose and the
// number of initialisations not yet undone.
#include "com/apartment.h"

#include "com/objbase.h"

namespace {

// The kind is kNone exactly while count is zero.
struct ThreadApartment {
    platform::Apartment kind = platform::Apartment::kNone;
    unsigned count = 0;
};

thread_local ThreadApartment t_apartment;

// Only the apartment flag changes anything; the other two are accepted and ignored. Without it the
// thread becomes multithreaded.
constexpr DWORD kKnownFlags =
    COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE | COINIT_SPEED_OVER_MEMORY;

}  // namespace

HRESULT CoInitializeEx(LPVOID reserved, DWORD coinit) noexcept {
    if (reserved != nullptr || (coinit & ~kKnownFlags) != 0) return E_INVALIDARG;
    const auto kind = (coinit & COINIT_APARTMENTTHREADED) ? platform::Apartment::kSingleThreaded
                                                          : platform::Apartment::kMultithreaded;
    ThreadApartment& apartment = t_apartment;
    // A refused call is not counted, so it must not be paired with CoUninitialize.
    if (apartment.count > 0 && apartment.kind != kind) return RPC_E_CHANGED_MODE;
    apartment.kind = kind;
    // S_FALSE counts too: two successful calls need two CoUninitialize calls before the kind can
    // change.
    return apartment.count++ == 0 ? S_OK : S_FALSE;
}

HRESULT CoInitialize(LPVOID reserved) noexcept {
    return CoInitializeEx(reserved, COINIT_APARTMENTTHREADED);
}

void CoUninitialize() noexcept {
    ThreadApartment& apartment = t_apartment;
    // A surplus call is ignored, which keeps the unsigned count from wrapping.
    if (apartment.count == 0) return;
    if (--apartment.count == 0) apartment.kind = platform::Apartment::kNone;
}

namespace platform {

Apartment CurrentApartment() noexcept { return t_apartment.kind; }

}  // namespace platform
