// Move-only owners of handles and other resources that a function frees, one line per type, and
// a scope guard for one-off cleanup.
#pragma once

#include "kernel/handle.h"

#include <cstdint>
#include <type_traits>
#include <utility>

namespace platform {

// Owns a value of type T and frees it with Close(value) unless it equals Invalid (0 or null by
// default). put() frees the current value before handing out its address for an out parameter.
template <class T, auto Close, std::intptr_t Invalid = 0>
class unique_any {
public:
    unique_any() noexcept = default;
    explicit unique_any(T value) noexcept : value_(value) {}
    unique_any(unique_any&& other) noexcept : value_(other.release()) {}
    unique_any& operator=(unique_any&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    unique_any(const unique_any&) = delete;
    unique_any& operator=(const unique_any&) = delete;
    ~unique_any() { reset(); }

    // The value that means "nothing owned".
    static T invalid() noexcept {
        if constexpr (std::is_pointer_v<T>) {
            return reinterpret_cast<T>(Invalid);
        } else {
            return static_cast<T>(Invalid);
        }
    }

    T get() const noexcept { return value_; }
    explicit operator bool() const noexcept { return value_ != invalid(); }

    // Frees the current value and takes ownership of value.
    void reset(T value = invalid()) noexcept {
        const T old = std::exchange(value_, value);
        if (old != invalid()) static_cast<void>(Close(old));
    }
    // Gives up ownership without freeing.
    [[nodiscard]] T release() noexcept { return std::exchange(value_, invalid()); }
    // Frees the current value and gives the address to be filled.
    T* put() noexcept {
        reset();
        return &value_;
    }

    friend void swap(unique_any& a, unique_any& b) noexcept { std::swap(a.value_, b.value_); }

private:
    T value_ = invalid();
};

// A kernel handle that is null when absent (events, threads, ...).
using unique_handle = unique_any<HANDLE, &CloseHandle>;

// Runs a cleanup function when the scope ends, unless released. Note: the function must not
// throw; it runs from a destructor.
template <class Function>
class scope_exit {
public:
    explicit scope_exit(Function function) noexcept(std::is_nothrow_move_constructible_v<Function>)
        : function_(std::move(function)) {}
    scope_exit(const scope_exit&) = delete;
    scope_exit& operator=(const scope_exit&) = delete;
    ~scope_exit() {
        if (active_) function_();
    }

    // The cleanup will not run.
    void release() noexcept { active_ = false; }

private:
    Function function_;
    bool active_ = true;
};

}  // namespace platform
