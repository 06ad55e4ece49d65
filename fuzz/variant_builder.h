// VARIANTs built from fuzz bytes: each byte picks the next value (0 VT_I4, 1 VT_BSTR, 2 VT_BOOL,
// 3 VT_EMPTY, 4 an array of the next byte's count of values, 5 a two-dimensional array, 6 an
// array of VT_I4 numbers, 7 VT_NULL), arrays nested at most kMaxDepth deep.
#pragma once

#include "com/owners.h"
#include "com/safearray.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzzing {

// Stops the run where a property does not hold.
inline void Require(bool condition) {
    if (!condition) __builtin_trap();
}

// Arrays are made at depths 0 to 5; an array picked at depth 6 stays VT_EMPTY, which bounds the
// recursion.
constexpr unsigned kMaxDepth = 6;

// Keeps a pointer to the caller's bytes without copying them, so they must outlive the builder.
// Successive Build calls continue where the last one stopped reading.
class Builder {
public:
    Builder(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    // VariantInit does not release old contents, so the target must own nothing. It also makes
    // each early return leave a valid VT_EMPTY.
    void Build(VARIANT* out, unsigned depth) {
        VariantInit(out);
        const std::uint8_t kind = Next() % 8;
        switch (kind) {
            case 0:
                out->vt = VT_I4;
                // Gives -3 to 252, so negative numbers occur too.
                out->lVal = static_cast<LONG>(Next()) - 3;
                return;
            case 1: {
                const std::size_t length = Next() % 8;
                std::wstring text;
                for (std::size_t i = 0; i < length; ++i) text.push_back(L'a' + Next() % 26);
                out->vt = VT_BSTR;
                out->bstrVal = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
                return;
            }
            case 2:
                out->vt = VT_BOOL;
                out->boolVal = (Next() & 1) != 0 ? VARIANT_TRUE : VARIANT_FALSE;
                return;
            case 4:
            case 5: {
                if (depth >= kMaxDepth) return;
                const ULONG count = Next() % 12;
                // The count byte is read before the lower bound byte. Bytes 4, 14, 5 give a
                // one-dimensional array of 14 % 12 = 2 elements with lower bound 5 % 3 = 2, so its
                // indexes are 2 and 3. The second bound, one element at 0, counts only for kind 5.
                SAFEARRAYBOUND bounds[2] = {{count, static_cast<LONG>(Next() % 3)}, {1, 0}};
                SAFEARRAY* array = SafeArrayCreate(VT_VARIANT, kind == 4 ? 1 : 2, bounds);
                if (array == nullptr) return;
                for (LONG i = 0; i < static_cast<LONG>(count); ++i) {
                    platform::unique_variant element;
                    Build(element.get(), depth + 1);
                    LONG index[2] = {bounds[0].lLbound + i, 0};
                    // The array stores its own copy, so the element is still released at the end
                    // of each pass.
                    static_cast<void>(SafeArrayPutElement(array, index, element.get()));
                }
                out->vt = VT_ARRAY | VT_VARIANT;
                out->parray = array;
                return;
            }
            case 6: {
                // Takes just the count from the input; no bytes are read for the elements.
                const ULONG count = Next() % 12;
                SAFEARRAY* array = SafeArrayCreateVector(VT_I4, 0, count);
                if (array == nullptr) return;
                out->vt = VT_ARRAY | VT_I4;
                out->parray = array;
                return;
            }
            case 7:
                out->vt = VT_NULL;
                return;
            // Kind 3 ends here, still VT_EMPTY from VariantInit.
            default:
                return;
        }
    }

private:
    // Yields 0 once the input runs out, so building still finishes: each remaining element becomes
    // kind 0, a VT_I4 of 0 - 3 = -3.
    std::uint8_t Next() { return at_ < size_ ? data_[at_++] : 0; }

    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

}  // namespace fuzzing
