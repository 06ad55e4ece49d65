// VARIANT byte arrays, text and lists of integers. Out VARIANTs are released only once the new
// value is complete, so that a failure leaves them as they were.
#include "datastruct/variant_helpers.h"

#include "basalt/serialization/stldt_container.h"

#include "com/bstr_text.h"
#include "com/com_error.h"
#include "com/owners.h"
#include "com/safearray.h"
#include "com/safearray_view.h"

#include <cstring>
#include <utility>

namespace {

// Converts byte vectors, text and LONG lists to or from VARIANTs, and opens a serialized tree held
// in a byte array. The functions that produce a VARIANT fill a safearray_builder and move it into
// out as their last step. The byte readers all go through ReadBytes, which matches the type
// exactly, so an array passed by reference is refused. A refused VARIANT gives false or a null
// container, whereas VariantToString raises _com_error when the conversion fails.
constexpr VARTYPE kByteArray = VT_ARRAY | VT_UI1;

template <class Byte>
bool StoreBytes(const std::vector<Byte>& bytes, VARIANT* out) {
    platform::safearray_builder created;
    if (out == nullptr || FAILED(created.create(VT_UI1, bytes.size()))) return false;
    // An empty vector may have a null data(), which memcpy must not be given even for zero bytes.
    if (!bytes.empty()) std::memcpy(created.data(), bytes.data(), bytes.size());
    return SUCCEEDED(created.move_into(out));
}

// Calls read(data, size) with the accessed bytes of a one-dimensional VT_ARRAY|VT_UI1; false,
// without calling it, for any other VARIANT.
template <class Read>
bool ReadBytes(const VARIANT& variant, Read&& read) {
    if (variant.vt != kByteArray) return false;
    platform::safearray_view bytes;
    if (FAILED(bytes.open(variant.parray, 1, 1))) return false;
    read(bytes.data<unsigned char>(), bytes.size());
    return true;
}

template <class Byte>
bool CopyBytes(const VARIANT& variant, std::vector<Byte>& bytes) {
    // Filled separately and swapped in on success, so a refused VARIANT leaves the caller's bytes
    // unchanged.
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

// Never returns false: a VT_I4 of 5 becomes "5", and a value that cannot convert raises, so
// callers need a handler rather than a check.
bool VariantToString(const VARIANT& variant, std::wstring& text) {
    if (variant.vt == VT_BSTR) {
        text = platform::BstrToWString(variant.bstrVal);
        return true;
    }
    platform::unique_variant converted;
    const HRESULT hr = VariantChangeType(converted.get(), &variant, 0, VT_BSTR);
    if (FAILED(hr)) _com_issue_error(hr);
    text = platform::BstrToWString(converted->bstrVal);
    return true;
}

bool LongListToVariant(const std::vector<LONG>& values, VARIANT* out) {
    platform::safearray_builder created;
    if (out == nullptr || FAILED(created.create(VT_VARIANT, values.size()))) return false;
    // Each number becomes a VARIANT of its own, so {7} is a VT_VARIANT array with one VT_I4
    // element, not a VT_I4 array.
    auto* items = created.data<VARIANT>();
    for (std::size_t i = 0; i < values.size(); ++i) {
        items[i].vt = VT_I4;
        items[i].lVal = values[i];
    }
    return SUCCEEDED(created.move_into(out));
}

// The container stays null when the VARIANT is no byte array, so test the result before use.
boost::shared_ptr<basalt::Serialization::IContainer> ContainerFromVariantBytes(
    const VARIANT& variant) {
    boost::shared_ptr<basalt::Serialization::IContainer> container;
    ReadBytes(variant, [&container](const unsigned char* data, std::size_t size) {
        container = basalt::Serialization::StlDTree::CreateContainerFromBinary(data, size);
    });
    return container;
}
