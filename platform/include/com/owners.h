// Move-only owners of BSTRs, VARIANTs, SAFEARRAYs and their data locks, and com_ptr, the
// owner of one reference to a COM object.
#pragma once

#include "com/bstr.h"
#include "com/com_error.h"
#include "com/safearray.h"
#include "com/unknwn.h"
#include "com/variant.h"
#include "kernel/owners.h"

#include <cstddef>
#include <type_traits>
#include <utility>

namespace platform {

using unique_bstr = unique_any<BSTR, &SysFreeString>;
using unique_safearray = unique_any<SAFEARRAY*, &SafeArrayDestroy>;

// A VARIANT that is cleared when the owner goes.
class unique_variant {
public:
    unique_variant() noexcept { VariantInit(&value_); }
    // Takes over what value owns; value is left VT_EMPTY.
    explicit unique_variant(VARIANT&& value) noexcept;
    unique_variant(unique_variant&& other) noexcept : unique_variant(other.release()) {}
    unique_variant& operator=(unique_variant&& other) noexcept;
    unique_variant(const unique_variant&) = delete;
    unique_variant& operator=(const unique_variant&) = delete;
    ~unique_variant() { reset(); }

    VARIANT* get() noexcept { return &value_; }
    const VARIANT* get() const noexcept { return &value_; }
    VARIANT* operator->() noexcept { return &value_; }
    const VARIANT* operator->() const noexcept { return &value_; }

    // Clears the value (to VT_EMPTY).
    void reset() noexcept;
    // Hands the value out; the owner is left VT_EMPTY.
    [[nodiscard]] VARIANT release() noexcept;
    // Clears the value and gives its address to be filled.
    VARIANT* put() noexcept {
        reset();
        return &value_;
    }

private:
    VARIANT value_;
};

// Holds a SAFEARRAY's data accessed (locked) and unaccesses it when it goes.
class unique_safearray_access {
public:
    unique_safearray_access() noexcept = default;
    unique_safearray_access(unique_safearray_access&& other) noexcept
        : array_(std::exchange(other.array_, nullptr)),
          data_(std::exchange(other.data_, nullptr)) {}
    unique_safearray_access& operator=(unique_safearray_access&& other) noexcept;
    unique_safearray_access(const unique_safearray_access&) = delete;
    unique_safearray_access& operator=(const unique_safearray_access&) = delete;
    ~unique_safearray_access() { reset(); }

    // Releases any earlier access, then accesses array's data (the errors of
    // SafeArrayAccessData; nothing is held on failure).
    [[nodiscard]] HRESULT access(SAFEARRAY* array) noexcept;
    // Unaccesses the data, if held.
    void reset() noexcept;

    template <class T = void>
    T* data() const noexcept {
        return static_cast<T*>(data_);
    }
    explicit operator bool() const noexcept { return array_ != nullptr; }

private:
    SAFEARRAY* array_ = nullptr;
    void* data_ = nullptr;
};

// One reference to a COM object: copying AddRefs, destruction Releases.
template <class I>
class com_ptr {
public:
    com_ptr() noexcept = default;
    com_ptr(std::nullptr_t) noexcept {}
    // Takes a reference of its own to object (AddRef); see attach() to adopt one.
    explicit com_ptr(I* object) noexcept : object_(object) { add_ref(); }
    com_ptr(const com_ptr& other) noexcept : com_ptr(other.object_) {}
    com_ptr(com_ptr&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    template <class J, class = std::enable_if_t<std::is_convertible_v<J*, I*>>>
    com_ptr(const com_ptr<J>& other) noexcept : com_ptr(static_cast<I*>(other.get())) {}
    template <class J, class = std::enable_if_t<std::is_convertible_v<J*, I*>>>
    com_ptr(com_ptr<J>&& other) noexcept : object_(other.detach()) {}
    com_ptr& operator=(com_ptr other) noexcept {
        std::swap(object_, other.object_);
        return *this;
    }
    ~com_ptr() { reset(); }

    I* get() const noexcept { return object_; }
    I* operator->() const noexcept { return object_; }
    I& operator*() const noexcept { return *object_; }
    explicit operator bool() const noexcept { return object_ != nullptr; }

    // Releases the reference held, if any.
    void reset() noexcept {
        if (I* const old = std::exchange(object_, nullptr)) old->Release();
    }
    // Releases the reference held and adopts the caller's reference to object.
    void attach(I* object) noexcept {
        reset();
        object_ = object;
    }
    // Hands the reference out without releasing it.
    [[nodiscard]] I* detach() noexcept { return std::exchange(object_, nullptr); }
    // Releases the reference held and gives the address for an out parameter to fill.
    I** put() noexcept {
        reset();
        return &object_;
    }
    void** put_void() noexcept { return reinterpret_cast<void**>(put()); }

    // The object's interface J; throws _com_error with QueryInterface's failure (E_POINTER
    // when empty).
    template <class J>
    com_ptr<J> query() const {
        if (object_ == nullptr) _com_issue_error(E_POINTER);
        com_ptr<J> result;
        const HRESULT hr = object_->QueryInterface(uuid_of<J>(), result.put_void());
        if (FAILED(hr)) _com_issue_error(hr);
        return result;
    }
    // The object's interface J; empty when it is not supported or this is empty.
    template <class J>
    com_ptr<J> try_query() const noexcept {
        com_ptr<J> result;
        if (object_ != nullptr) {
            static_cast<void>(object_->QueryInterface(uuid_of<J>(), result.put_void()));
        }
        return result;
    }

private:
    void add_ref() noexcept {
        if (object_ != nullptr) object_->AddRef();
    }

    I* object_ = nullptr;
};

}  // namespace platform
