// The first difference between two VARIANTs of nested SAFEARRAYs of VARIANT: types, array
// headers and bounds, texts with their lengths and the scalar values.
#pragma once

#include "com/bstr_text.h"
#include "com/safearray.h"
#include "com/variant.h"

#include <string>

namespace service_test {

// Empty when equal, else the path to the first difference.
inline std::string FormDifference(const VARIANT& a, const VARIANT& b, const std::string& path) {
    // Checked first because the tag decides which union member may be read; from here on a.vt
    // speaks for both. A VT_I4 against a VT_UI4 gives "list: type 3 / 19".
    if (a.vt != b.vt) return path + ": type " + std::to_string(a.vt) + " / " + std::to_string(b.vt);
    switch (a.vt) {
        case VT_BSTR:
            // The byte length comes from the BSTR's own prefix, so characters after a NUL count:
            // "cut" has 6 bytes, "cut\0here" 16.
            return platform::BstrView(a.bstrVal) == platform::BstrView(b.bstrVal) &&
                           SysStringByteLen(a.bstrVal) == SysStringByteLen(b.bstrVal)
                       ? std::string()
                       : path + ": text";
        case VT_I4:
            return a.lVal == b.lVal ? std::string() : path + ": long";
        case VT_UI4:
            return a.ulVal == b.ulVal ? std::string() : path + ": ulong";
        case VT_UI2:
            return a.uiVal == b.uiVal ? std::string() : path + ": ushort";
        case VT_UI1:
            return a.bVal == b.bVal ? std::string() : path + ": byte";
        case VT_BOOL:
            // Compares the raw value, so -1 and 1 differ although both count as true.
            return a.boolVal == b.boolVal ? std::string() : path + ": bool";
        case VT_ARRAY | VT_VARIANT: {
            const SAFEARRAY* x = a.parray;
            const SAFEARRAY* y = b.parray;
            // Equal cDims must be settled before the loop below indexes both bounds arrays with
            // one counter.
            if (x->cDims != y->cDims || x->fFeatures != y->fFeatures ||
                x->cbElements != y->cbElements || x->cLocks != y->cLocks) {
                return path + ": array header";
            }
            // Becomes the product of the dimensions, 12 for 3 by 4; one empty dimension makes it 0
            // and no element is read.
            std::size_t count = 1;
            for (USHORT d = 0; d < x->cDims; ++d) {
                if (x->rgsabound[d].cElements != y->rgsabound[d].cElements ||
                    x->rgsabound[d].lLbound != y->rgsabound[d].lLbound) {
                    return path + ": bounds";
                }
                count *= x->rgsabound[d].cElements;
            }
            const auto* xs = static_cast<const VARIANT*>(x->pvData);
            const auto* ys = static_cast<const VARIANT*>(y->pvData);
            for (std::size_t i = 0; i < count; ++i) {
                // The index is the flat position in memory, not a subscript from lLbound. Nested
                // arrays extend the path, as in "list/3/0: text".
                std::string found = FormDifference(xs[i], ys[i], path + "/" + std::to_string(i));
                if (!found.empty()) return found;
            }
            return {};
        }
        default:
            // Reached even when both values are equal, so a type without a case above, VT_EMPTY
            // included, counts as a difference.
            return path + ": unexpected type " + std::to_string(a.vt);
    }
}

}  // namespace service_test
