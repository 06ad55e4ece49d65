// One process-local lock and condition for every flag: a flag whose function is running is
// marked busy, and its other callers wait on the condition until it is no longer busy. Nothing
// here has a name, so no other process can hold up a first call.
#include "tool/system/process_once.h"

#include "kernel/interlocked.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace winapi {
namespace {

struct OnceState {
    std::mutex lock;
    std::condition_variable finished;
    std::vector<const volatile LONG*> busy;  // flags whose function runs now
};

OnceState& State() {
    static OnceState* const state = new OnceState;  // never destroyed: used until exit
    return *state;
}

// Clears the flag's busy mark and wakes its waiters, also when the function throws.
class BusyMark {
public:
    explicit BusyMark(const volatile LONG* flag) : flag_(flag) {}
    ~BusyMark() {
        OnceState& state = State();
        {
            std::scoped_lock lock(state.lock);
            std::erase(state.busy, flag_);
        }
        state.finished.notify_all();
    }
    BusyMark(const BusyMark&) = delete;
    BusyMark& operator=(const BusyMark&) = delete;

private:
    const volatile LONG* flag_;
};

}  // namespace

void process_once(const std::function<void()>& function, volatile LONG& flag) {
    if (InterlockedCompareExchange(&flag, 1, 1) == 1) return;

    OnceState& state = State();
    {
        std::unique_lock lock(state.lock);
        const auto is_busy = [&] {
            return std::find(state.busy.begin(), state.busy.end(), &flag) != state.busy.end();
        };
        state.finished.wait(lock, [&] { return !is_busy(); });
        if (InterlockedCompareExchange(&flag, 1, 1) == 1) return;
        state.busy.push_back(&flag);
    }
    const BusyMark mark(&flag);
    function();
    InterlockedExchange(&flag, 1);
}

}  // namespace winapi
