// VARIANTs as a caller or a COM peer would send them, built in tests, and a compact text of a
// VARIANT tree ("{'A'=I4 1, 'B'=(UI2 1, UI2 0)}") for comparisons with readable failure messages.
#pragma once

#include "com/owners.h"
#include "com/safearray.h"
#include "com/variant.h"

#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform::testing {

// A variant of type vt with zeroed data.
unique_variant Make(VARTYPE vt);
// A variant of type vt whose data bytes are those of value.
template <class T>
unique_variant Make(VARTYPE vt, T value) {
    static_assert(sizeof(T) <= 8);  // NOLINT(bugprone-sizeof-expression): T may be a pointer
    unique_variant v = Make(vt);
    std::memcpy(&v->llVal, &value, sizeof value);  // NOLINT(bugprone-sizeof-expression)
    return v;
}
inline unique_variant Empty() { return unique_variant(); }
inline unique_variant I4(LONG value) { return Make(VT_I4, value); }
unique_variant Bool(bool value);
// A VT_BSTR holding a copy of text.
unique_variant Text(std::wstring_view text);
// A VT_BSTR whose string pointer is null.
unique_variant NullText();
// A VT_BYREF variant (vt includes VT_BYREF) referring to target; it owns nothing.
VARIANT Ref(VARTYPE vt, void* target);

// Move-only values as one vector.
template <class... Values>
std::vector<unique_variant> List(Values&&... values) {
    std::vector<unique_variant> list;
    (list.push_back(std::forward<Values>(values)), ...);
    return list;
}

// A VARIANT of type vt over a new SAFEARRAY of VARIANT with these bounds (leftmost first), its
// elements taken from slots in memory order.
unique_variant VariantArray(std::vector<SAFEARRAYBOUND> bounds, std::vector<unique_variant> slots,
                            VARTYPE vt = VT_ARRAY | VT_VARIANT);
// A one-dimensional array of the values, lower bound 0.
unique_variant Items(std::vector<unique_variant> items);
// A container: names in column 0 and values in column 1, lower bounds `lower`.
unique_variant Record(const std::vector<std::wstring>& names, std::vector<unique_variant> values,
                      LONG lower = 0);
// A VT_ARRAY|VT_UI1 of the bytes with the lower bound `lower`.
unique_variant Bytes(const std::vector<unsigned char>& bytes, LONG lower = 0);

// "I4", "BSTR", ..., "vt 72" for a type without a name here.
std::wstring TypeName(VARTYPE vt);
// "I4 -5", "BSTR 'text'", "BSTR null", "R8 1.5", "BOOL -1", "EMPTY", "(...)" for an array,
// "{'name'=value, ...}" for a container, "UI1[00 FF]" for bytes; a lower bound other than 0
// follows as "@5".
std::wstring Describe(const VARIANT& v);

}  // namespace platform::testing
