// Which COM apartment the calling thread is in, as CoInitializeEx left it; for the layer's own
// marshalling code.
#pragma once

namespace platform {

enum class Apartment {
    kNone,            // not initialised
    kSingleThreaded,  // COINIT_APARTMENTTHREADED
    kMultithreaded,   // COINIT_MULTITHREADED
};

// The calling thread's apartment.
Apartment CurrentApartment() noexcept;

}  // namespace platform
