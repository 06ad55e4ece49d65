// The critical section of the connector, its caches and its registry, and ScopedLock, the guard
// every one of those locks is taken through.
#pragma once

#include "kernel/sync.h"

namespace Orvex {

// Owns one initialised critical section; deleted with its owner.
class CriticalSection {
public:
    CriticalSection() noexcept { InitializeCriticalSection(&section_); }
    ~CriticalSection() { DeleteCriticalSection(&section_); }
    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;

    CRITICAL_SECTION* get() noexcept { return &section_; }

private:
    CRITICAL_SECTION section_;
};

// Holds a critical section from construction (or Lock) to Unlock or the end of its scope.
class ScopedLock {
public:
    // Enters the section at once.
    explicit ScopedLock(CRITICAL_SECTION* section);
    explicit ScopedLock(CriticalSection& section) : ScopedLock(section.get()) {}
    // Leaves the section when still held.
    ~ScopedLock();
    ScopedLock(const ScopedLock&) = delete;
    ScopedLock& operator=(const ScopedLock&) = delete;

    // Enters the section; std::runtime_error "mutex has been already locked" when held already.
    void Lock();
    // Leaves the section; std::runtime_error "mutex has been already unlocked" when not held.
    void Unlock();
    bool IsLocked() const noexcept { return locked_; }

private:
    CRITICAL_SECTION* section_;
    bool locked_ = false;
};

}  // namespace Orvex
