// Interlocked operations on 32-bit values: atomic, sequentially consistent, and each returning
// the value the Windows function of the same name returns.
#pragma once

#include "kernel/types.h"

#include <atomic>

namespace platform::detail {
inline std::atomic_ref<LONG> AtomicOf(volatile LONG* target) {
    return std::atomic_ref<LONG>(*const_cast<LONG*>(target));
}
// a + b wrapping around as the processor does.
inline LONG WrappingAdd(LONG a, LONG b) {
    return static_cast<LONG>(static_cast<ULONG>(a) + static_cast<ULONG>(b));
}
}  // namespace platform::detail

// Adds one; returns the new value.
inline LONG InterlockedIncrement(volatile LONG* addend) noexcept {
    return platform::detail::WrappingAdd(platform::detail::AtomicOf(addend).fetch_add(1), 1);
}

// Subtracts one; returns the new value.
inline LONG InterlockedDecrement(volatile LONG* addend) noexcept {
    return platform::detail::WrappingAdd(platform::detail::AtomicOf(addend).fetch_sub(1), -1);
}

// Stores value; returns the value before.
inline LONG InterlockedExchange(volatile LONG* target, LONG value) noexcept {
    return platform::detail::AtomicOf(target).exchange(value);
}

// Stores exchange when the target equals comparand; returns the value before in either case.
inline LONG InterlockedCompareExchange(volatile LONG* destination, LONG exchange,
                                       LONG comparand) noexcept {
    platform::detail::AtomicOf(destination).compare_exchange_strong(comparand, exchange);
    return comparand;
}

// Adds value; returns the value before.
inline LONG InterlockedExchangeAdd(volatile LONG* addend, LONG value) noexcept {
    return platform::detail::AtomicOf(addend).fetch_add(value);
}
