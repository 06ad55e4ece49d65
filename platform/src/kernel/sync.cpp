// Critical sections over a recursive mutex; events and semaphores as handle-table objects whose
// states share one lock, so that a wait for several objects can take all of them at once.
#include "kernel/sync.h"

#include "kernel/handle_table.h"
#include "kernel/last_error.h"
#include "kernel/waitable.h"
#include "kernel/winerror.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <vector>
namespace {

// Provides critical sections, events, semaphores and the waits on them. A critical section is a
// recursive mutex built inside the caller's structure and has no part in the waits. Events and
// semaphores are reached through handles, and their state is read and changed under the one
// StateLock. A wait looks up its objects, registers a Waiter with each, sleeps until its condition
// holds, then takes what it waited for before the lock is released; setting an event or releasing
// a semaphore wakes the registered waiters.
static_assert(sizeof(std::recursive_mutex) <= sizeof(CRITICAL_SECTION::Opaque));
// The mutex is constructed in place in the structure, so it has to fit in both size and alignment.
static_assert(alignof(std::recursive_mutex) <= alignof(CRITICAL_SECTION));

// Valid only between InitializeCriticalSection and DeleteCriticalSection. std::launder is needed
// because the pointer is to raw storage in which a mutex was created by placement new.
std::recursive_mutex& MutexOf(LPCRITICAL_SECTION section) {
    return *std::launder(reinterpret_cast<std::recursive_mutex*>(section->Opaque));
}

using platform::detail::StateLock;
using platform::detail::Waitable;
using platform::detail::Waiter;

// The members take no lock themselves; callers hold StateLock. A manual-reset event stays
// signalled until Reset, while any other is cleared by the first wait that takes it.
class Event final : public Waitable {
public:
    Event(bool manual_reset, bool signalled) : manual_reset_(manual_reset), signalled_(signalled) {}

    bool IsSignalled() const override { return signalled_; }
    // The result says whether the object was abandoned, which an event never is.
    bool Take() override {
        if (!manual_reset_) signalled_ = false;
        return false;
    }
    // The flag is set before the waiters are woken, as each of them tests it again. For an event
    // that is not manual-reset, the first to take it clears it and the others go on waiting.
    void Set() {
        signalled_ = true;
        WakeWaiters();
    }
    void Reset() { signalled_ = false; }

private:
    const bool manual_reset_;
    bool signalled_;
};

// Keeps count_ between 0 and max_count_. Like Event, it relies on the caller holding StateLock.
class Semaphore final : public Waitable {
public:
    Semaphore(LONG count, LONG max_count) : count_(count), max_count_(max_count) {}

    bool IsSignalled() const override { return count_ > 0; }
    bool Take() override {
        // Cannot go below zero, because a wait calls Take only after seeing IsSignalled under the
        // same hold of the lock.
        --count_;
        return false;
    }
    // False when the count would pass the maximum; nothing changes then.
    bool Release(LONG release_count, LONG* previous) {
        // Written as a subtraction because count_ + release_count could overflow. With a maximum
        // of 5 and a count of 3, releasing 3 fails since 3 > 2.
        if (release_count > max_count_ - count_) return false;
        if (previous) *previous = count_;
        count_ += release_count;
        WakeWaiters();
        return true;
    }

private:
    LONG count_;
    const LONG max_count_;
};

// Sets the last error when the handle gives no T, so callers just return their failure value. The
// reference returned keeps the object alive if the handle is closed meanwhile.
template <class T>
std::shared_ptr<T> Lookup(HANDLE handle) {
    auto object = platform::LookupHandleAs<T>(handle);
    if (!object) SetLastError(ERROR_INVALID_HANDLE);
    return object;
}

// Waits under StateLock() until ready() holds or the time-out passes; true when ready.
template <class Ready>
bool WaitUntil(std::unique_lock<std::mutex>& lock, Waiter& waiter, DWORD milliseconds,
               Ready ready) {
    // INFINITE is a marker and not a length of time, so it must not reach the deadline arithmetic.
    if (milliseconds == INFINITE) {
        waiter.wake.wait(lock, ready);
        return true;
    }
    // A fixed deadline on the steady clock keeps early wake-ups and clock changes from stretching
    // the wait. With 0 milliseconds ready() is still tested, which makes the call a poll.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    return waiter.wake.wait_until(lock, deadline, ready);
}

// Registers one waiter with objects for the length of a wait.
class Registration {
public:
    Registration(std::shared_ptr<Waitable>* first, std::shared_ptr<Waitable>* last, Waiter* waiter)
        : first_(first), added_(first), waiter_(waiter) {
        for (; added_ != last; ++added_) (*added_)->AddWaiter(waiter_);
    }
    // Removes the waiter only from the objects it was added to. It must run under StateLock, as
    // the constructor must.
    ~Registration() {
        for (auto it = first_; it != added_; ++it) (*it)->RemoveWaiter(waiter_);
    }
    Registration(const Registration&) = delete;
    Registration& operator=(const Registration&) = delete;

private:
    std::shared_ptr<Waitable>* first_;
    std::shared_ptr<Waitable>* added_;
    Waiter* waiter_;
};

// Waits for the objects [first, last) under StateLock(); takes what the result reports.
DWORD WaitFor(std::shared_ptr<Waitable>* first, std::shared_ptr<Waitable>* last, bool wait_all,
              DWORD milliseconds) {
    std::unique_lock lock(StateLock());
    Waiter waiter;
    // Declared after lock and waiter so that it is destroyed first: the objects forget the waiter
    // while the lock is still held and the waiter still exists.
    const Registration registration(first, last, &waiter);
    DWORD signalled = 0;
    const auto ready = [&] {
        // Nothing is taken until all objects are signalled at the same moment, so a wait for all
        // never holds some objects while waiting for others.
        if (wait_all) {
            return std::all_of(first, last,
                               [](const auto& object) { return object->IsSignalled(); });
        }
        const auto found =
            std::find_if(first, last, [](const auto& object) { return object->IsSignalled(); });
        // The lowest signalled index wins. If objects 1 and 2 are signalled, the result is
        // WAIT_OBJECT_0 + 1 and object 2 stays untouched.
        signalled = static_cast<DWORD>(found - first);
        return found != last;
    };
    if (!WaitUntil(lock, waiter, milliseconds, ready)) return WAIT_TIMEOUT;
    if (!wait_all) {
        return (first[signalled]->Take() ? WAIT_ABANDONED : WAIT_OBJECT_0) + signalled;
    }
    bool abandoned = false;
    // Take() stands on the left of || so that it runs for every object; the other way round, one
    // abandoned object would leave the rest untaken.
    for (auto it = first; it != last; ++it) abandoned = (*it)->Take() || abandoned;
    return abandoned ? WAIT_ABANDONED : WAIT_OBJECT_0;
}

}  // namespace

void InitializeCriticalSection(LPCRITICAL_SECTION section) noexcept {
    new (section->Opaque) std::recursive_mutex;
}

// The spin count is ignored.
BOOL InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION section, DWORD) noexcept {
    InitializeCriticalSection(section);
    return TRUE;
}

void EnterCriticalSection(LPCRITICAL_SECTION section) noexcept {
    try {
        MutexOf(section).lock();
    } catch (...) {
        // Only a section used after deletion gets here; there is no result to report it in.
        std::terminate();
    }
}

// The mutex is recursive, so this also succeeds for a thread already inside, and each success
// needs its own LeaveCriticalSection.
BOOL TryEnterCriticalSection(LPCRITICAL_SECTION section) noexcept {
    return MutexOf(section).try_lock() ? TRUE : FALSE;
}

void LeaveCriticalSection(LPCRITICAL_SECTION section) noexcept { MutexOf(section).unlock(); }

// No thread may be inside the section, and it must be initialized again before any further use.
void DeleteCriticalSection(LPCRITICAL_SECTION section) noexcept {
    MutexOf(section).~recursive_mutex();
}

// The security attributes are ignored. A name makes the call fail, so a caller who expects a
// shared event does not get a private one.
HANDLE CreateEventW(LPSECURITY_ATTRIBUTES, BOOL manual_reset, BOOL initial_state,
                    LPCWSTR name) noexcept {
    if (name) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    try {
        return platform::RegisterHandle(
            std::make_shared<Event>(manual_reset != FALSE, initial_state != FALSE));
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
}

BOOL SetEvent(HANDLE handle) noexcept {
    const auto event = Lookup<Event>(handle);
    if (!event) return FALSE;
    // The lock is taken after the lookup and covers both the change and the wake-up, so a waiter
    // cannot miss the event between its test and its sleep.
    std::scoped_lock lock(StateLock());
    event->Set();
    return TRUE;
}

BOOL ResetEvent(HANDLE handle) noexcept {
    const auto event = Lookup<Event>(handle);
    if (!event) return FALSE;
    std::scoped_lock lock(StateLock());
    event->Reset();
    return TRUE;
}

HANDLE CreateSemaphoreW(LPSECURITY_ATTRIBUTES, LONG initial_count, LONG max_count,
                        LPCWSTR name) noexcept {
    // Establishes the range that Semaphore keeps from then on.
    if (max_count <= 0 || initial_count < 0 || initial_count > max_count) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (name) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    try {
        return platform::RegisterHandle(std::make_shared<Semaphore>(initial_count, max_count));
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
}

BOOL ReleaseSemaphore(HANDLE handle, LONG release_count, LPLONG previous_count) noexcept {
    const auto semaphore = Lookup<Semaphore>(handle);
    if (!semaphore) return FALSE;
    if (release_count <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::scoped_lock lock(StateLock());
    // On failure neither the count nor previous_count is changed.
    if (!semaphore->Release(release_count, previous_count)) {
        SetLastError(ERROR_TOO_MANY_POSTS);
        return FALSE;
    }
    return TRUE;
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) noexcept {
    // With a single object, waiting for all and waiting for any give the same result.
    return WaitForMultipleObjects(1, &handle, TRUE, milliseconds);
}

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL wait_all,
                             DWORD milliseconds) noexcept {
    // The upper limit is also the size of the objects array below.
    if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || handles == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    // The references keep every object alive while the handles may be closed under the wait.
    std::shared_ptr<Waitable> objects[MAXIMUM_WAIT_OBJECTS];
    if (!platform::detail::LookupWaitables(count, handles, objects)) return WAIT_FAILED;
    try {
        return WaitFor(objects, objects + count, wait_all != FALSE, milliseconds);
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return WAIT_FAILED;
    }
}

namespace platform::detail {

std::mutex& StateLock() {
    static std::mutex* const lock = new std::mutex;  // never destroyed: objects outlive statics
    return *lock;
}

// The caller must not hold StateLock, which is not recursive, and must keep the objects alive and
// distinct for the whole wait.
DWORD WaitForObjects(std::shared_ptr<Waitable>* first, std::shared_ptr<Waitable>* last,
                     bool wait_all, DWORD milliseconds) {
    return WaitFor(first, last, wait_all, milliseconds);
}

// Compares objects, not handle values, so two handles to one object are caught as well. The last
// error is set on either failure.
bool LookupWaitables(DWORD count, const HANDLE* handles, std::shared_ptr<Waitable>* objects) {
    for (DWORD i = 0; i < count; ++i) {
        objects[i] = Lookup<Waitable>(handles[i]);
        if (!objects[i]) return false;
        // One object twice would be taken twice by a wait for all.
        if (std::find(objects, objects + i, objects[i]) != objects + i) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return false;
        }
    }
    return true;
}

}  // namespace platform::detail
