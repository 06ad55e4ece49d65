/*
 * Gives out numeric handles for shared kernel objects and turns them back into objects.
 * RegisterHandle stores an object in one process-wide table, LookupHandle returns a shared pointer
 * to it, and CloseHandle takes it out again. The table owns one reference, so an object closed
 * while another thread still holds a looked-up pointer lives until that pointer goes. A mutex
 * inside the table covers each step.
 */
#include "kernel/handle.h"

#include "kernel/handle_table.h"
#include "kernel/last_error.h"
#include "kernel/winerror.h"

#include <mutex>
#include <unordered_map>

namespace {

class HandleTable {
public:
    HANDLE Add(std::shared_ptr<platform::KernelObject> object) {
        std::scoped_lock lock(mutex_);
        // The counter only goes up, so closing a handle does not free its number for the next
        // object. The first handle is 0x104, the second 0x108.
        next_ += 4;
        objects_.emplace(next_, std::move(object));
        return reinterpret_cast<HANDLE>(next_);
    }

    std::shared_ptr<platform::KernelObject> Find(HANDLE handle) const {
        std::scoped_lock lock(mutex_);
        const auto found = objects_.find(reinterpret_cast<UINT_PTR>(handle));
        return found == objects_.end() ? nullptr : found->second;
    }

    // The removed object, so that its destructor runs outside the lock.
    std::shared_ptr<platform::KernelObject> Remove(HANDLE handle) {
        std::scoped_lock lock(mutex_);
        const auto found = objects_.find(reinterpret_cast<UINT_PTR>(handle));
        if (found == objects_.end()) return nullptr;
        auto object = std::move(found->second);
        objects_.erase(found);
        return object;
    }

private:
    mutable std::mutex mutex_;
    UINT_PTR next_ = 0x100;
    std::unordered_map<UINT_PTR, std::shared_ptr<platform::KernelObject>> objects_;
};

HandleTable& Table() {
    static HandleTable* const table = new HandleTable;  // never destroyed: handles outlive statics
    return *table;
}

}  // namespace

BOOL CloseHandle(HANDLE handle) noexcept {
    try {
        // The returned pointer is a temporary that dies at the end of this condition, after Remove
        // has let go of the mutex; an object whose destructor closes other handles therefore does
        // not deadlock.
        if (Table().Remove(handle) == nullptr) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        return TRUE;
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
}

namespace platform {

HANDLE RegisterHandle(std::shared_ptr<KernelObject> object) {
    return Table().Add(std::move(object));
}

std::shared_ptr<KernelObject> LookupHandle(HANDLE handle) { return Table().Find(handle); }

}  // namespace platform
