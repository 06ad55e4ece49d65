// Reading a received VARIANT container: nested arrays and containers to a bounded depth, names
// that must be texts, and values copied so that nothing points into the caller's data.
#include "com_variant_reader.h"

#include "basalt/serialization/errors.h"

#include "com/bstr_text.h"
#include "com/com_error.h"
#include "com/owners.h"
#include "com/safearray.h"
#include "com/safearray_view.h"

#include <boost/smart_ptr/make_shared.hpp>

#include <string>
#include <utility>

namespace basalt::Serialization::ComVariant {
namespace {

constexpr VARTYPE kVariantArray = VT_ARRAY | VT_VARIANT;

void Require(bool condition, int line) {
    if (!condition) throw InvalidDataError(kFile, line);
}

ValuePtr ConvertNode(const VARIANT& variant, unsigned depth);

// Opens an array of VARIANTs in dims dimensions, its data locked while the view lives.
void OpenVariants(SAFEARRAY* array, UINT dims, platform::safearray_view& view) {
    Require(SUCCEEDED(view.open(array, dims, sizeof(VARIANT), VT_VARIANT)), __LINE__);
}

// An n x 2 array: the names at flat positions 0 to n - 1, the values after them.
boost::shared_ptr<ContainerValue> ReadContainer(SAFEARRAY* array, unsigned depth) {
    platform::safearray_view view;
    OpenVariants(array, 2, view);
    Require(view.count(2) == 2, __LINE__);
    const std::size_t count = view.count(1);
    const VARIANT* slots = view.data<VARIANT>();
    auto node = boost::make_shared<ContainerValue>();
    node->entries.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const VARIANT& name = slots[i];
        Require(name.vt == VT_BSTR && name.bstrVal != nullptr, __LINE__);
        node->entries.push_back(
            {platform::BstrToWString(name.bstrVal), ConvertNode(slots[count + i], depth + 1)});
    }
    return node;
}

// A one-dimensional array: its items in memory order; the lower bound is not kept.
boost::shared_ptr<ArrayValue> ReadArray(SAFEARRAY* array, unsigned depth) {
    platform::safearray_view view;
    OpenVariants(array, 1, view);
    const std::size_t count = view.size();
    const VARIANT* slots = view.data<VARIANT>();
    auto node = boost::make_shared<ArrayValue>();
    node->items.reserve(count);
    for (std::size_t i = 0; i < count; ++i) node->items.push_back(ConvertNode(slots[i], depth + 1));
    return node;
}

ValuePtr ConvertVariantArray(SAFEARRAY* array, unsigned depth) {
    Require(array != nullptr, __LINE__);
    switch (SafeArrayGetDim(array)) {
        case 1:
            return ReadArray(array, depth);
        case 2:
            return ReadContainer(array, depth);
        default:
            throw InvalidDataError(kFile, __LINE__);
    }
}

// A copy that owns its value; a reference is copied as the value it refers to, so the node
// never points into the caller's data.
ValuePtr CopyOrdinal(const VARIANT& variant) {
    platform::unique_variant copy;
    const HRESULT hr = (variant.vt & VT_BYREF) != 0 ? VariantCopyInd(copy.get(), &variant)
                                                    : VariantCopy(copy.get(), &variant);
    if (hr == E_OUTOFMEMORY) _com_issue_error(hr);
    Require(SUCCEEDED(hr), __LINE__);
    return boost::make_shared<OrdinalValue>(std::move(copy));
}

ValuePtr ConvertNode(const VARIANT& variant, unsigned depth) {
    Require(depth <= kMaxDepth, __LINE__);
    if (variant.vt == kVariantArray) return ConvertVariantArray(variant.parray, depth);
    if (variant.vt == (VT_BYREF | VT_VARIANT)) {
        Require(variant.pvarVal != nullptr, __LINE__);
        return ConvertNode(*variant.pvarVal, depth + 1);
    }
    if (variant.vt == (VT_BYREF | kVariantArray)) {
        Require(variant.pparray != nullptr, __LINE__);
        return ConvertVariantArray(*variant.pparray, depth);
    }
    return CopyOrdinal(variant);
}

}  // namespace

boost::shared_ptr<ContainerValue> ContainerFromVariant(const VARIANT& variant) {
    Require(variant.vt == kVariantArray, __LINE__);
    Require(variant.parray != nullptr, __LINE__);
    Require(SafeArrayGetDim(variant.parray) == 2, __LINE__);
    return ReadContainer(variant.parray, 1);
}

}  // namespace basalt::Serialization::ComVariant
