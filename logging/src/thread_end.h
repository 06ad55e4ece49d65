// What a thread keeps between its events is freed as the thread ends.
#pragma once

namespace logging::detail {

// Arranges, on the first call for this thread, that the object slot.kept points to is deleted
// when the thread ends and slot.gone set, so that later calls of the ending thread keep nothing.
// The slot itself stays trivial: one lookup of the thread's storage, readable to the end.
template <class Slot>
void free_at_thread_end(Slot& slot) {
    struct freer {
        ~freer() {
            delete slot->kept;
            slot->kept = nullptr;
            slot->gone = true;
        }
        Slot* slot;
    };
    thread_local freer at_end{&slot};
    static_cast<void>(at_end);
}

}  // namespace logging::detail
