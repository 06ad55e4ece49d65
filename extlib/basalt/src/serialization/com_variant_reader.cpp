// Reading a received VARIANT container: nested arrays and containers to a bounded depth, names
// that must be texts, and values copied so that nothing points into the caller's data.
#include "com_variant_reader.h"

#include "basalt/serialization/errors.h"

#include "com/bstr.h"
#include "com/bstr_text.h"
#include "com/com_error.h"
#include "com/owners.h"
#include "com/safearray.h"
#include "com/safearray_view.h"

#include <boost/smart_ptr/make_shared.hpp>

#include <cstdint>
#include <string>
#include <unordered_set>
#include <utility>

namespace basalt::Serialization::ComVariant {
namespace {

constexpr VARTYPE kVariantArray = VT_ARRAY | VT_VARIANT;

void Require(bool condition, int line) {
    if (!condition) throw InvalidDataError(kFile, line);
}

// What one received variant may cost: references may reach an array or a text more than once,
// so the nodes built and the bytes copied are bounded by a multiple of the distinct slots and
// bytes reached, plus a small allowance.
class Budget {
public:
    // Counts an array's slots or a text's bytes once, however often it is reached.
    void Reached(const void* source, std::uint64_t slots, std::uint64_t bytes) {
        if (source == nullptr || !sources_.insert(source).second) return;
        slots_ += slots;
        bytes_ += bytes;
    }
    void SpendNode() {
        ++nodes_;
        Require(nodes_ <= kFactor * slots_ + kNodeAllowance, __LINE__);
    }
    void SpendBytes(std::uint64_t bytes) {
        copied_ += bytes;
        Require(copied_ <= kFactor * bytes_ + kByteAllowance, __LINE__);
    }

private:
    static constexpr std::uint64_t kFactor = 4;
    static constexpr std::uint64_t kNodeAllowance = 1024;
    static constexpr std::uint64_t kByteAllowance = std::uint64_t{1} << 20;

    std::unordered_set<const void*> sources_;
    std::uint64_t slots_ = 0;
    std::uint64_t bytes_ = 0;
    std::uint64_t nodes_ = 0;
    std::uint64_t copied_ = 0;
};

ValuePtr ConvertNode(const VARIANT& variant, unsigned depth, Budget& budget);

// Opens an array of VARIANTs in dims dimensions, its data locked while the view lives.
void OpenVariants(SAFEARRAY* array, UINT dims, platform::safearray_view& view) {
    Require(SUCCEEDED(view.open(array, dims, sizeof(VARIANT), VT_VARIANT)), __LINE__);
}

// An n x 2 array: the names at flat positions 0 to n - 1, the values after them.
boost::shared_ptr<ContainerValue> ReadContainer(SAFEARRAY* array, unsigned depth, Budget& budget) {
    platform::safearray_view view;
    OpenVariants(array, 2, view);
    Require(view.count(2) == 2, __LINE__);
    budget.Reached(array, view.size(), 0);
    const std::size_t count = view.count(1);
    const VARIANT* slots = view.data<VARIANT>();
    auto node = boost::make_shared<ContainerValue>();
    node->entries.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const VARIANT& name = slots[i];
        Require(name.vt == VT_BSTR && name.bstrVal != nullptr, __LINE__);
        node->entries.push_back({platform::BstrToWString(name.bstrVal),
                                 ConvertNode(slots[count + i], depth + 1, budget)});
    }
    return node;
}

// A one-dimensional array: its items in memory order; the lower bound is not kept.
boost::shared_ptr<ArrayValue> ReadArray(SAFEARRAY* array, unsigned depth, Budget& budget) {
    platform::safearray_view view;
    OpenVariants(array, 1, view);
    const std::size_t count = view.size();
    budget.Reached(array, count, 0);
    const VARIANT* slots = view.data<VARIANT>();
    auto node = boost::make_shared<ArrayValue>();
    node->items.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        node->items.push_back(ConvertNode(slots[i], depth + 1, budget));
    return node;
}

ValuePtr ConvertVariantArray(SAFEARRAY* array, unsigned depth, Budget& budget) {
    Require(array != nullptr, __LINE__);
    switch (SafeArrayGetDim(array)) {
        case 1:
            return ReadArray(array, depth, budget);
        case 2:
            return ReadContainer(array, depth, budget);
        default:
            throw InvalidDataError(kFile, __LINE__);
    }
}

std::uint64_t Times(std::uint64_t a, std::uint64_t b) {
    std::uint64_t product = 0;
    return __builtin_mul_overflow(a, b, &product) ? UINT64_MAX : product;
}

// Counts a copy of an array of ordinals against the budget: its elements, then the texts of a
// text array, each text counted as reached once.
void SpendArray(SAFEARRAY* array, Budget& budget) {
    if (array == nullptr) return;
    std::uint64_t elements = 1;
    for (UINT d = 1; d <= SafeArrayGetDim(array); ++d) {
        ULONG count = 0;
        if (FAILED(platform::SafeArrayElementCount(array, d, &count))) return;
        elements = Times(elements, count);
    }
    const std::uint64_t bytes = Times(elements, SafeArrayGetElemsize(array));
    budget.Reached(array, 0, bytes);
    budget.SpendBytes(bytes);
    VARTYPE vt = VT_EMPTY;
    if (FAILED(SafeArrayGetVartype(array, &vt)) || vt != VT_BSTR || array->pvData == nullptr)
        return;
    const BSTR* texts = static_cast<const BSTR*>(array->pvData);
    for (std::uint64_t i = 0; i < elements; ++i) {
        if (texts[i] == nullptr) continue;
        const std::uint64_t length = SysStringByteLen(texts[i]);
        budget.Reached(texts[i], 0, length);
        budget.SpendBytes(length);
    }
}

// Counts the bytes a copy of the ordinal takes against the budget.
void SpendOrdinal(const VARIANT& variant, Budget& budget) {
    const bool by_ref = (variant.vt & VT_BYREF) != 0;
    const VARTYPE base = variant.vt & ~VT_BYREF;
    if (by_ref && variant.byref == nullptr) return;
    if ((base & VT_ARRAY) != 0) {
        SpendArray(by_ref ? *variant.pparray : variant.parray, budget);
    } else if (base == VT_BSTR) {
        const BSTR text = by_ref ? *variant.pbstrVal : variant.bstrVal;
        if (text == nullptr) return;
        const std::uint64_t bytes = SysStringByteLen(text);
        budget.Reached(text, 0, bytes);
        budget.SpendBytes(bytes);
    }
}

// A copy that owns its value; a reference is copied as the value it refers to, so the node
// never points into the caller's data.
ValuePtr CopyOrdinal(const VARIANT& variant, Budget& budget) {
    SpendOrdinal(variant, budget);
    platform::unique_variant copy;
    const HRESULT hr = (variant.vt & VT_BYREF) != 0 ? VariantCopyInd(copy.get(), &variant)
                                                    : VariantCopy(copy.get(), &variant);
    if (hr == E_OUTOFMEMORY) _com_issue_error(hr);
    Require(SUCCEEDED(hr), __LINE__);
    return boost::make_shared<OrdinalValue>(std::move(copy));
}

ValuePtr ConvertNode(const VARIANT& variant, unsigned depth, Budget& budget) {
    Require(depth <= kMaxDepth, __LINE__);
    budget.SpendNode();
    if (variant.vt == kVariantArray) return ConvertVariantArray(variant.parray, depth, budget);
    if (variant.vt == (VT_BYREF | VT_VARIANT)) {
        Require(variant.pvarVal != nullptr, __LINE__);
        return ConvertNode(*variant.pvarVal, depth + 1, budget);
    }
    if (variant.vt == (VT_BYREF | kVariantArray)) {
        Require(variant.pparray != nullptr, __LINE__);
        return ConvertVariantArray(*variant.pparray, depth, budget);
    }
    return CopyOrdinal(variant, budget);
}

}  // namespace

boost::shared_ptr<ContainerValue> ContainerFromVariant(const VARIANT& variant) {
    Require(variant.vt == kVariantArray, __LINE__);
    Require(variant.parray != nullptr, __LINE__);
    Require(SafeArrayGetDim(variant.parray) == 2, __LINE__);
    Budget budget;
    return ReadContainer(variant.parray, 1, budget);
}

}  // namespace basalt::Serialization::ComVariant
