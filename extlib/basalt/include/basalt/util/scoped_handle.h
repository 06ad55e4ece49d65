// An owner of a Windows handle that closes it when it goes out of scope.
#pragma once

#include "kernel/handle.h"

#include <utility>

// Owns one handle and closes it on destruction; only null counts as "no handle" (an
// INVALID_HANDLE_VALUE is closed too, which fails harmlessly). Move-only.
class ScopedHandle {
public:
    explicit ScopedHandle(HANDLE handle = nullptr) noexcept : handle_(handle) {}
    ~ScopedHandle() {
        if (handle_) CloseHandle(handle_);
    }
    ScopedHandle(ScopedHandle&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
    ScopedHandle& operator=(ScopedHandle&& other) noexcept {
        if (this == &other) return *this;
        if (handle_) CloseHandle(handle_);
        handle_ = std::exchange(other.handle_, nullptr);
        return *this;
    }
    ScopedHandle(const ScopedHandle&) = delete;
    ScopedHandle& operator=(const ScopedHandle&) = delete;

    // The owned handle (still owned); null when there is none.
    HANDLE get() const noexcept { return handle_; }

private:
    HANDLE handle_;
};
