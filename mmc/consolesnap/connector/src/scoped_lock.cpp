// ScopedLock over the platform's critical sections.
#include "connector/scoped_lock.h"

#include <stdexcept>

namespace Orvex {

// Holds a critical section from construction to destruction, with Unlock and Lock to give it up
// and retake it in between; locked_ tells the destructor whether there is still something to
// leave.
ScopedLock::ScopedLock(CRITICAL_SECTION* section) : section_(section) { Lock(); }

ScopedLock::~ScopedLock() {
    if (locked_) LeaveCriticalSection(section_);
}

void ScopedLock::Lock() {
    if (locked_) throw std::runtime_error("mutex has been already locked");
    EnterCriticalSection(section_);
    locked_ = true;
}

void ScopedLock::Unlock() {
    if (!locked_) throw std::runtime_error("mutex has been already unlocked");
    LeaveCriticalSection(section_);
    locked_ = false;
}

}  // namespace Orvex
