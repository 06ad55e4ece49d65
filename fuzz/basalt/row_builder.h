// Builds rows VARIANTs from fuzz bytes as a peer could send them: any element types,
// references, byte arrays, any bounds and dimension counts, null texts and arrays.
#pragma once

#include "com/bstr.h"
#include "com/owners.h"
#include "com/safearray.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

namespace fuzz_rows {

// VARIANTs one input may build.
constexpr unsigned kBudget = 200;

// Turns fuzz bytes into one VARIANT tree: Page makes the outer array, Row its items, Element the
// cells, and NewArray fills the arrays by calling back for each item. By-value content belongs to
// the VARIANT that holds it, while targets of references stay in the builder's deques, so the
// builder must outlive what it returns. Row and Element share one count, used_, which together
// with the end of the input stops the recursion.
class RowBuilder {
public:
    explicit RowBuilder(FuzzedDataProvider& in) : in_(in) {}

    // A page: mostly a one-dimensional array of rows.
    platform::unique_variant Page() {
        switch (in_.ConsumeIntegralInRange(0, 7)) {
            case 0:
                return Element();
            case 1:
                // Page does not count against the budget. The nesting still ends, because a
                // drained provider returns the low end of a range, which is case 0, and Element
                // then gives an empty VARIANT.
                return Reference(Page());
            case 2:
                return ArrayReference(VT_VARIANT, [&] { return Row(); });
            default:
                return Array(VT_VARIANT, [&] {
                    return in_.ConsumeIntegralInRange(0, 5) == 0 ? Element() : Row();
                });
        }
    }

private:
    // Returns an array the caller must own, or null for 0 dimensions or a failed create. make is
    // called for VT_VARIANT only; other element types take raw input bytes.
    template <class MakeItem>
    SAFEARRAY* NewArray(VARTYPE vt, MakeItem&& make) {
        // One time in ten the count is drawn from 0 to 2, so about 28 of 30 arrays have one
        // dimension.
        const UINT dims =
            in_.ConsumeIntegralInRange(0, 9) == 0 ? in_.ConsumeIntegralInRange<UINT>(0, 2) : 1;
        if (dims == 0) return nullptr;
        SAFEARRAYBOUND bounds[2];
        ULONG total = 1;
        for (UINT d = 0; d < dims; ++d) {
            bounds[d].cElements = in_.ConsumeIntegralInRange<ULONG>(0, 13);
            // Any LONG may be the lower bound, so lower + count - 1 can pass the LONG range, as
            // with 2147483647 and 13 elements.
            bounds[d].lLbound = in_.ConsumeBool() ? in_.ConsumeIntegralInRange<LONG>(-2, 2)
                                                  : in_.ConsumeIntegral<LONG>();
            total *= bounds[d].cElements;
        }
        SAFEARRAY* array = SafeArrayCreate(vt, dims, bounds);
        void* data = nullptr;
        if (array == nullptr || FAILED(SafeArrayAccessData(array, &data))) return array;
        if (vt == VT_VARIANT) {
            auto* slots = static_cast<VARIANT*>(data);
            // release hands the content to the slot, and the array frees it when destroyed. A
            // temporary that kept it would free it twice.
            for (ULONG i = 0; i < total; ++i) slots[i] = make().release();
        } else {
            // At most 13 * 13 elements are asked for. Near the end of the input fewer bytes come
            // back, and the remaining elements keep the zeros of a new array.
            const std::vector<std::uint8_t> bytes =
                in_.ConsumeBytes<std::uint8_t>(std::size_t{total} * SafeArrayGetElemsize(array));
            if (!bytes.empty()) std::memcpy(data, bytes.data(), bytes.size());
        }
        static_cast<void>(SafeArrayUnaccessData(array));
        return array;
    }

    template <class MakeItem>
    platform::unique_variant Array(VARTYPE vt, MakeItem&& make) {
        platform::unique_variant v;
        v->vt = VT_ARRAY | vt;
        v->parray = NewArray(vt, make);
        return v;
    }

    // VT_BYREF content is not freed by clearing the VARIANT, so arrays_ owns the array.
    template <class MakeItem>
    platform::unique_variant ArrayReference(VARTYPE vt, MakeItem&& make) {
        platform::unique_variant v;
        v->vt = VT_BYREF | VT_ARRAY | vt;
        if (in_.ConsumeIntegralInRange(0, 7) == 0) return v;
        // The slot is taken before NewArray runs, which may add to arrays_ through nested
        // elements. Growing a deque at its end leaves the addresses of its elements valid.
        SAFEARRAY** slot = arrays_.emplace_back().put();
        *slot = NewArray(vt, make);
        v->pparray = slot;
        return v;
    }

    // A reference to target, which the builder keeps; sometimes null.
    platform::unique_variant Reference(platform::unique_variant target) {
        platform::unique_variant v;
        v->vt = VT_BYREF | VT_VARIANT;
        if (in_.ConsumeIntegralInRange(0, 7) == 0) return v;
        v->pvarVal = referenced_.emplace_back(std::move(target)).get();
        return v;
    }

    // On drained input the next line picks a reference to another Row each time, so only the
    // budget ends that chain.
    platform::unique_variant Row() {
        if (++used_ > kBudget) return {};
        if (in_.ConsumeIntegralInRange(0, 9) == 0) return Reference(Row());
        if (in_.ConsumeIntegralInRange(0, 9) == 0) {
            return ArrayReference(VT_VARIANT, [&] { return Element(); });
        }
        return Array(VT_VARIANT, [&] { return Element(); });
    }

    BSTR NewText() {
        if (in_.ConsumeIntegralInRange(0, 7) == 0) return nullptr;
        std::wstring text;
        const std::size_t length = in_.ConsumeIntegralInRange<std::size_t>(0, 10);
        for (std::size_t i = 0; i < length && in_.remaining_bytes() > 0; ++i) {
            text.push_back(in_.ConsumeBool()
                               ? static_cast<wchar_t>(in_.ConsumeIntegralInRange('0', 'z'))
                               : static_cast<wchar_t>(in_.ConsumeIntegralInRange(0, 0x10FFFF)));
        }
        // The explicit length keeps embedded NULs, which a NUL-terminated copy would cut off.
        return SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    }

    // A scalar with any data bytes, a text, a byte array or a reference of any kind.
    platform::unique_variant Element() {
        if (++used_ > kBudget || in_.remaining_bytes() == 0) return {};
        platform::unique_variant v;
        const VARTYPE plain[] = {VT_EMPTY, VT_NULL,    VT_I1,      VT_UI1,  VT_I2,   VT_UI2,
                                 VT_I4,    VT_UI4,     VT_I8,      VT_UI8,  VT_INT,  VT_UINT,
                                 VT_R4,    VT_R8,      VT_R8,      VT_DATE, VT_BOOL, VT_ERROR,
                                 VT_CY,    VT_UNKNOWN, VT_DISPATCH};
        switch (in_.ConsumeIntegralInRange(0, 9)) {
            case 0:
            case 1:
                v->vt = VT_BSTR;
                v->bstrVal = NewText();
                return v;
            case 2:
                // The lambda only satisfies the signature, since these element types are filled
                // with bytes.
                return Array(in_.PickValueInArray({VT_I1, VT_UI1, VT_I2}),
                             [] { return platform::unique_variant(); });
            case 3:
                return ArrayReference(VT_I1, [] { return platform::unique_variant(); });
            case 4:
                return Reference(Element());
            case 5: {
                // A reference of another kind: its target is scratch bytes the reader must not
                // follow (for VT_BYREF|VT_UNKNOWN they are a null interface pointer).
                Scratch& scratch = scratch_.emplace_back();
                v->vt = VT_BYREF | in_.PickValueInArray(
                                       {VT_I4, VT_R8, VT_BSTR, VT_UNKNOWN, VT_DISPATCH, VT_UI8});
                v->byref = scratch.bytes;
                return v;
            }
            default: {
                v->vt = in_.PickValueInArray(plain);
                // Interface pointers stay null; every other scalar takes any bits.
                if (v->vt != VT_UNKNOWN && v->vt != VT_DISPATCH) {
                    const std::vector<std::uint8_t> bytes = in_.ConsumeBytes<std::uint8_t>(8);
                    // Eight bytes are copied whatever the type, so a VT_BOOL may hold 5 and a
                    // VT_R8 a NaN.
                    if (!bytes.empty()) std::memcpy(&v->llVal, bytes.data(), bytes.size());
                }
                return v;
            }
        }
    }

    struct Scratch {
        alignas(16) unsigned char bytes[16] = {};
    };

    FuzzedDataProvider& in_;
    unsigned used_ = 0;
    std::deque<platform::unique_variant> referenced_;
    std::deque<platform::unique_safearray> arrays_;
    std::deque<Scratch> scratch_;
};

}  // namespace fuzz_rows
