// The pool of window and dialog procedures: one compiled function per slot, each calling the
// object its slot holds. Nothing is written to executable memory.
#include "atl/window.h"

#include <array>
#include <atomic>
#include <mutex>
#include <utility>

namespace platform::atl {
namespace {

// Gives objects plain procedure addresses by pairing each compiled thunk with the slot of the same
// index. Claiming fills a free slot and returns its thunk; a call to that thunk reads the slot and
// forwards the message with the stored object. A slot counts as free while its handler is null.
// Claims and releases are serialised by g_claim_lock, while thunks read the atomics without it.
struct Slot {
    std::atomic<void*> object{nullptr};
    std::atomic<ThunkHandler> handler{nullptr};
};

std::array<Slot, kThunkPoolSize> g_window_slots;
std::array<Slot, kThunkPoolSize> g_dialog_slots;
std::mutex g_claim_lock;

// N is fixed at compile time, so the address being called is enough to find the slot, with no
// lookup by hwnd.
template <std::size_t N>
LRESULT WindowThunk(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    Slot& slot = g_window_slots[N];
    const ThunkHandler handler = slot.handler.load(std::memory_order_acquire);
    // Without a handler the message still gets the system's default treatment.
    if (handler == nullptr) return DefWindowProcW(hwnd, message, wparam, lparam);
    return handler(slot.object.load(std::memory_order_acquire), hwnd, message, wparam, lparam);
}

template <std::size_t N>
INT_PTR DialogThunk(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    Slot& slot = g_dialog_slots[N];
    const ThunkHandler handler = slot.handler.load(std::memory_order_acquire);
    // FALSE tells the dialog manager that the message was not processed, so its default handling
    // goes on.
    if (handler == nullptr) return FALSE;
    return handler(slot.object.load(std::memory_order_acquire), hwnd, message, wparam, lparam);
}

template <std::size_t... N>
constexpr std::array<WNDPROC, sizeof...(N)> WindowTable(std::index_sequence<N...>) {
    return {&WindowThunk<N>...};
}

template <std::size_t... N>
constexpr std::array<DLGPROC, sizeof...(N)> DialogTable(std::index_sequence<N...>) {
    return {&DialogThunk<N>...};
}

// Entry i must be the thunk that reads slot i, since Claim and Release use one index for both.
constexpr auto kWindowThunks = WindowTable(std::make_index_sequence<kThunkPoolSize>{});
constexpr auto kDialogThunks = DialogTable(std::make_index_sequence<kThunkPoolSize>{});

template <typename Procedure, std::size_t Size>
Procedure Claim(std::array<Slot, Size>& slots, const std::array<Procedure, Size>& thunks,
                void* object, ThunkHandler handler) {
    std::scoped_lock lock(g_claim_lock);
    for (std::size_t i = 0; i < Size; ++i) {
        if (slots[i].handler.load(std::memory_order_relaxed) != nullptr) continue;
        // The object goes in before the handler: a thunk that acquires this handler value then
        // also sees the object stored for it.
        slots[i].object.store(object, std::memory_order_release);
        slots[i].handler.store(handler, std::memory_order_release);
        return thunks[i];
    }
    // Null means that every slot in the pool is taken.
    return nullptr;
}

template <typename Procedure, std::size_t Size>
void Release(std::array<Slot, Size>& slots, const std::array<Procedure, Size>& thunks,
             Procedure procedure) {
    std::scoped_lock lock(g_claim_lock);
    for (std::size_t i = 0; i < Size; ++i) {
        if (thunks[i] != procedure) continue;
        slots[i].handler.store(nullptr, std::memory_order_release);
        slots[i].object.store(nullptr, std::memory_order_release);
        return;
    }
}

}  // namespace

WNDPROC ClaimWindowThunk(void* object, ThunkHandler handler) noexcept {
    return Claim(g_window_slots, kWindowThunks, object, handler);
}

DLGPROC ClaimDialogThunk(void* object, ThunkHandler handler) noexcept {
    return Claim(g_dialog_slots, kDialogThunks, object, handler);
}

void ReleaseWindowThunk(WNDPROC procedure) noexcept {
    Release(g_window_slots, kWindowThunks, procedure);
}

void ReleaseDialogThunk(DLGPROC procedure) noexcept {
    Release(g_dialog_slots, kDialogThunks, procedure);
}

// Returns a reference, so callers can both set and read the pointer; each thread has its own,
// initially null.
void*& CreatingObject() noexcept {
    thread_local void* creating = nullptr;
    return creating;
}

}  // namespace platform::atl
