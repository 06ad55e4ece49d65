// What the wait functions wait on: the base of every waitable kernel object and the one lock
// over their states, shared by the files that define waitable objects (events, threads, mutexes,
// message queues).
#pragma once

#include "kernel/handle.h"
#include "kernel/handle_table.h"
#include "kernel/types.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

namespace platform::detail {

// The lock over every waitable object's state.
std::mutex& StateLock();

// One waiting thread: woken when any object it waits on is signalled.
struct Waiter {
    std::condition_variable wake;
};

// An object a thread can wait on. All members are used under StateLock(), by the waiting thread.
class Waitable : public platform::KernelObject {
public:
    virtual bool IsSignalled() const = 0;
    // Called once the wait is satisfied: an auto-reset event clears, a semaphore counts down, a
    // mutex is owned. True when the object was abandoned (a mutex whose owner ended).
    virtual bool Take() = 0;

    void AddWaiter(Waiter* waiter) { waiters_.push_back(waiter); }
    void RemoveWaiter(Waiter* waiter) { std::erase(waiters_, waiter); }
    void WakeWaiters() {
        for (Waiter* waiter : waiters_) waiter->wake.notify_one();
    }

private:
    std::vector<Waiter*> waiters_;
};

// Waits for the objects [first, last) (any one, or all at once) for the time-out in
// milliseconds; the WAIT_* result. Takes what the result reports.
DWORD WaitForObjects(std::shared_ptr<Waitable>* first, std::shared_ptr<Waitable>* last,
                     bool wait_all, DWORD milliseconds);

// The objects the handles name, checked as WaitForMultipleObjects checks them; false with the
// last error set when one names no waitable object or appears twice.
bool LookupWaitables(DWORD count, const HANDLE* handles, std::shared_ptr<Waitable>* objects);

}  // namespace platform::detail
