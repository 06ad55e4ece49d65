/*
 * Tracks whether this object holds the mutex; a repeated Lock or Unlock throws before touching the
 * mutex.
 */
#include "tool/system/mutex.h"

#include <stdexcept>

namespace winapi {

void ScopedLock::Lock() {
    if (locked_) throw std::runtime_error("mutex has been already locked");
    mutex_.lock();
    locked_ = true;
}

void ScopedLock::Unlock() {
    if (!locked_) throw std::runtime_error("mutex has been already unlocked");
    mutex_.unlock();
    locked_ = false;
}

}  // namespace winapi
