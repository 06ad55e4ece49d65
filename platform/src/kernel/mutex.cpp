// Mutexes as waitable objects under the wait functions' state lock. Each thread keeps the
// mutexes it owns, so that they are released as abandoned when it ends.
#include "kernel/mutex.h"

#include "kernel/handle_table.h"
#include "kernel/last_error.h"
#include "kernel/process.h"
#include "kernel/thread_exit.h"
#include "kernel/waitable.h"
#include "kernel/winerror.h"

#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace {

using platform::detail::StateLock;

// Hands out mutexes through handles: creating or opening one finds or makes a shared object and
// registers it, and ReleaseMutex undoes one entry by the owner. Owner, entry count and abandoned
// flag belong under StateLock(), while the name table has a lock of its own that is dropped before
// StateLock() is taken. When a thread ends, its exit callback goes through the mutexes it took and
// passes on those it still owns, marked as abandoned.
class Mutex;

// The mutexes the calling thread owns; released as abandoned when it ends. Under StateLock().
std::vector<std::weak_ptr<Mutex>>& OwnedByThisThread();

class Mutex final : public platform::detail::Waitable, public std::enable_shared_from_this<Mutex> {
public:
    // Answers for the calling thread, so the waiting thread has to ask for itself; an owner that
    // waits again finds its own mutex signalled.
    bool IsSignalled() const override { return owner_ == 0 || owner_ == GetCurrentThreadId(); }

    // Expects IsSignalled() to hold under the same lock, since it replaces the owner without a
    // check. True means the last owner ended without releasing; the exchange clears the flag, so
    // one new owner is told.
    bool Take() override {
        const DWORD self = GetCurrentThreadId();
        if (owner_ == self) {
            ++entries_;
            return false;
        }
        owner_ = self;
        entries_ = 1;
        // Release() leaves this entry in place, so a mutex taken, released and taken again is
        // listed twice; Abandon() copes by checking the owner.
        OwnedByThisThread().push_back(weak_from_this());
        return std::exchange(abandoned_, false);
    }

    // False when the caller does not own the mutex.
    bool Release() {
        if (owner_ != GetCurrentThreadId()) return false;
        // Two takes need two releases: entries_ goes from 2 to 1 to 0, and waiters are woken only
        // at 0.
        if (--entries_ == 0) {
            owner_ = 0;
            WakeWaiters();
        }
        return true;
    }

    void Abandon(DWORD thread) {
        if (owner_ != thread) return;
        owner_ = 0;
        entries_ = 0;
        abandoned_ = true;
        WakeWaiters();
    }

private:
    DWORD owner_ = 0;
    DWORD entries_ = 0;
    bool abandoned_ = false;
};

std::vector<std::weak_ptr<Mutex>>& OwnedByThisThread() {
    thread_local std::vector<std::weak_ptr<Mutex>>* owned = nullptr;
    if (owned == nullptr) {
        // Held by a plain pointer, which has no destructor at thread end, so the list lasts until
        // the exit callback deletes it.
        owned = new std::vector<std::weak_ptr<Mutex>>;
        const DWORD thread = GetCurrentThreadId();
        platform::detail::AtThreadExit([list = owned, thread] {
            const std::unique_ptr<std::vector<std::weak_ptr<Mutex>>> owned_list(list);
            std::scoped_lock lock(StateLock());
            for (const auto& weak : *owned_list) {
                if (const auto mutex = weak.lock()) mutex->Abandon(thread);
            }
        });
    }
    return *owned;
}

struct Names {
    std::mutex lock;
    // Weak, so a name does not keep its mutex alive.
    std::map<std::wstring, std::weak_ptr<Mutex>> mutexes;
};

Names& NameTable() {
    static Names* const names = new Names;  // never destroyed: handles outlive statics
    return *names;
}

}  // namespace

HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES, BOOL initial_owner, LPCWSTR name) noexcept {
    try {
        std::shared_ptr<Mutex> mutex;
        bool existed = false;
        if (name) {
            Names& names = NameTable();
            std::scoped_lock lock(names.lock);
            auto& slot = names.mutexes[name];
            // Null both for a name just added by operator[] and for one whose mutex is gone;
            // either way the slot gets a fresh mutex.
            mutex = slot.lock();
            existed = mutex != nullptr;
            if (!existed) {
                mutex = std::make_shared<Mutex>();
                slot = mutex;
            }
        } else {
            mutex = std::make_shared<Mutex>();
        }
        // A mutex that already existed is not taken, even if initial_owner is set; the caller has
        // to wait for it.
        if (initial_owner && !existed) {
            std::scoped_lock lock(StateLock());
            mutex->Take();
        }
        HANDLE handle = platform::RegisterHandle(std::move(mutex));
        // Set on success too: it is how the caller tells an existing mutex from a new one.
        SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
        return handle;
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
}

HANDLE OpenMutexW(DWORD, BOOL, LPCWSTR name) noexcept {
    if (name == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    try {
        std::shared_ptr<Mutex> mutex;
        {
            Names& names = NameTable();
            std::scoped_lock lock(names.lock);
            const auto found = names.mutexes.find(name);
            if (found != names.mutexes.end()) mutex = found->second.lock();
        }
        if (!mutex) {
            SetLastError(ERROR_FILE_NOT_FOUND);
            return nullptr;
        }
        return platform::RegisterHandle(std::move(mutex));
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
}

BOOL ReleaseMutex(HANDLE handle) noexcept {
    const auto mutex = platform::LookupHandleAs<Mutex>(handle);
    if (!mutex) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    std::scoped_lock lock(StateLock());
    if (!mutex->Release()) {
        SetLastError(ERROR_NOT_OWNER);
        return FALSE;
    }
    return TRUE;
}
