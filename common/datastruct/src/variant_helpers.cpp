// VARIANT byte arrays, text and lists of integers. Out VARIANTs are released only once the new
// value is complete, so that a failure leaves them as they were.
#include "datastruct/variant_helpers.h"

#include <cstring>
#include <limits>
#include <utility>

#include "basalt/serialization/stldt_container.h"
#include "com/com_error.h"
#include "com/owners.h"
#include "com/safearray.h"

namespace {

constexpr VARTYPE kByteArray = VT_ARRAY | VT_UI1;

// A new one-dimensional array of count elements of vt, its data accessed, or nothing.
struct NewArray {
    platform::unique_safearray array;
    platform::unique_safearray_access access;
};

bool CreateArray(VARTYPE vt, std::size_t count, NewArray& created) {
    if (count > std::numeric_limits<ULONG>::max()) return false;
    SAFEARRAYBOUND bound = {static_cast<ULONG>(count), 0};
    created.array.reset(SafeArrayCreate(vt, 1, &bound));
    return created.array && SUCCEEDED(created.access.access(created.array.get()));
}

// Clears *out and moves the finished array in as a VARIANT of type vt.
bool StoreArray(VARTYPE vt, NewArray& created, VARIANT* out) {
    created.access.reset();
    if (FAILED(VariantClear(out))) return false;
    out->vt = vt;
    out->parray = created.array.release();
    return true;
}

template <class Byte>
bool StoreBytes(const std::vector<Byte>& bytes, VARIANT* out) {
    NewArray created;
    if (out == nullptr || !CreateArray(VT_UI1, bytes.size(), created)) return false;
    if (!bytes.empty()) std::memcpy(created.access.data(), bytes.data(), bytes.size());
    return StoreArray(kByteArray, created, out);
}

// Calls read(data, size) with the accessed bytes of a one-dimensional VT_ARRAY|VT_UI1; false,
// without calling it, for any other VARIANT.
template <class Read>
bool ReadBytes(const VARIANT& variant, Read&& read) {
    if (variant.vt != kByteArray || variant.parray == nullptr) return false;
    SAFEARRAY* array = variant.parray;
    LONG lower = 0;
    LONG upper = 0;
    if (SafeArrayGetDim(array) != 1 || SafeArrayGetElemsize(array) != 1 ||
        FAILED(SafeArrayGetLBound(array, 1, &lower)) ||
        FAILED(SafeArrayGetUBound(array, 1, &upper))) {
        return false;
    }
    // The upper bound wraps around the LONG range with the lower one (an empty array at the
    // lowest bound has the highest upper bound), so the count is taken modulo 2^32.
    const ULONG count = static_cast<ULONG>(upper) - static_cast<ULONG>(lower) + 1u;
    platform::unique_safearray_access access;
    if (FAILED(access.access(array))) return false;
    const auto* data = access.data<const unsigned char>();
    if (count > 0 && data == nullptr) return false;
    read(data, std::size_t{count});
    return true;
}

template <class Byte>
bool CopyBytes(const VARIANT& variant, std::vector<Byte>& bytes) {
    std::vector<Byte> copy;
    const bool read = ReadBytes(variant, [&copy](const unsigned char* data, std::size_t size) {
        copy.assign(data, data + size);
    });
    if (read) bytes.swap(copy);
    return read;
}

}  // namespace

bool BinaryToVariant(const std::vector<unsigned char>& bytes, VARIANT* out) {
    return StoreBytes(bytes, out);
}

bool BinaryToVariant(const std::vector<char>& bytes, VARIANT* out) {
    return StoreBytes(bytes, out);
}

bool VariantToBinary(VARIANT variant, std::vector<unsigned char>& bytes) {
    return CopyBytes(variant, bytes);
}

bool VariantToBinary(VARIANT variant, std::vector<char>& bytes) {
    return CopyBytes(variant, bytes);
}

bool VariantToString(const VARIANT& variant, std::wstring& text) {
    if (variant.vt == VT_BSTR) {
        text = variant.bstrVal ? std::wstring(variant.bstrVal, SysStringLen(variant.bstrVal))
                               : std::wstring();
        return true;
    }
    platform::unique_variant converted;
    const HRESULT hr = VariantChangeType(converted.get(), &variant, 0, VT_BSTR);
    if (FAILED(hr)) _com_issue_error(hr);
    const BSTR value = converted->bstrVal;
    text = value ? std::wstring(value, SysStringLen(value)) : std::wstring();
    return true;
}

bool LongListToVariant(const std::vector<LONG>& values, VARIANT* out) {
    NewArray created;
    if (out == nullptr || !CreateArray(VT_VARIANT, values.size(), created)) return false;
    auto* items = created.access.data<VARIANT>();
    for (std::size_t i = 0; i < values.size(); ++i) {
        items[i].vt = VT_I4;
        items[i].lVal = values[i];
    }
    return StoreArray(VT_ARRAY | VT_VARIANT, created, out);
}

boost::shared_ptr<basalt::Serialization::IContainer> ContainerFromVariantBytes(
    const VARIANT& variant) {
    boost::shared_ptr<basalt::Serialization::IContainer> container;
    ReadBytes(variant, [&container](const unsigned char* data, std::size_t size) {
        container = basalt::Serialization::StlDTree::CreateContainerFromBinary(data, size);
    });
    return container;
}
