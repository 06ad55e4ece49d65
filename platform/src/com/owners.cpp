#include "com/owners.h"

#include <cstring>

namespace platform {

unique_variant::unique_variant(VARIANT&& value) noexcept {
    std::memcpy(&value_, &value, sizeof value_);
    VariantInit(&value);
}

unique_variant& unique_variant::operator=(unique_variant&& other) noexcept {
    if (this != &other) {
        reset();
        value_ = other.release();
    }
    return *this;
}

// A value that cannot be cleared (a locked array, an unknown type) is dropped rather than kept,
// so that put() always hands out an empty variant.
void unique_variant::reset() noexcept {
    if (FAILED(VariantClear(&value_))) VariantInit(&value_);
}

VARIANT unique_variant::release() noexcept {
    VARIANT value;
    std::memcpy(&value, &value_, sizeof value);
    VariantInit(&value_);
    return value;
}

unique_safearray_access& unique_safearray_access::operator=(
    unique_safearray_access&& other) noexcept {
    if (this != &other) {
        reset();
        array_ = std::exchange(other.array_, nullptr);
        data_ = std::exchange(other.data_, nullptr);
    }
    return *this;
}

HRESULT unique_safearray_access::access(SAFEARRAY* array) noexcept {
    reset();
    void* data = nullptr;
    const HRESULT hr = SafeArrayAccessData(array, &data);
    if (FAILED(hr)) return hr;
    array_ = array;
    data_ = data;
    return S_OK;
}

void unique_safearray_access::reset() noexcept {
    if (array_ == nullptr) return;
    static_cast<void>(SafeArrayUnaccessData(std::exchange(array_, nullptr)));
    data_ = nullptr;
}

}  // namespace platform
