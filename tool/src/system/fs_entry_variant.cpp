// The packed VARIANT form of file-system entries.
#include "tool/system/fs_enumerator.h"

#include "com/owners.h"
#include "com/safearray.h"
#include "com/safearray_view.h"

#include <new>
#include <utility>

namespace {

// Slot 0 of a packed entry holds the type as VT_I4, slot 1 the name as VT_BSTR and slot 2 the flag
// as VT_BOOL. Writing leaves slots 3 to 8 as VT_EMPTY; reading wants all nine present but looks no
// further than slot 2.
constexpr ULONG kEntryElements = 9;

// The one-dimensional VARIANT array of value; null for any other VARIANT.
SAFEARRAY* VariantArray(const VARIANT& value) {
    if (value.vt != (VT_ARRAY | VT_VARIANT) || value.parray == nullptr) return nullptr;
    if (SafeArrayGetDim(value.parray) != 1) return nullptr;
    return value.parray;
}

}  // namespace

// Writes to out only on success. The old content is overwritten without being cleared, so the
// caller must pass a VARIANT that owns nothing, and must later release the result with
// VariantClear.
bool EntryToVariant(const FileSystemEntry& entry, VARIANT* out) {
    if (out == nullptr) return false;
    platform::unique_safearray array(SafeArrayCreateVector(VT_VARIANT, 0, kEntryElements));
    if (!array) return false;
    platform::unique_variant type;
    type->vt = VT_I4;
    type->lVal = entry.type;
    platform::unique_variant name;
    name->vt = VT_BSTR;
    name->bstrVal = SysAllocStringLen(entry.name.data(), static_cast<UINT>(entry.name.size()));
    if (name->bstrVal == nullptr) return false;
    platform::unique_variant flag;
    flag->vt = VT_BOOL;
    flag->boolVal = entry.flag ? VARIANT_TRUE : VARIANT_FALSE;
    VARIANT* values[] = {type.get(), name.get(), flag.get()};
    // SafeArrayPutElement stores a copy, string included, so the three local owners still free
    // their own values.
    for (LONG i = 0; i < 3; ++i) {
        if (FAILED(SafeArrayPutElement(array.get(), &i, values[i]))) return false;
    }
    VariantInit(out);
    out->vt = VT_ARRAY | VT_VARIANT;
    out->parray = array.release();
    return true;
}

// Builds an array of arrays: each element is the packed form that EntryToVariant makes. An empty
// list gives an array without elements, not a failure.
bool EntriesToVariant(const std::vector<FileSystemEntry>& entries, VARIANT* out) {
    if (out == nullptr) return false;
    platform::unique_safearray array(
        SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(entries.size())));
    if (!array) return false;
    for (LONG i = 0; i < static_cast<LONG>(entries.size()); ++i) {
        platform::unique_variant element;
        if (!EntryToVariant(entries[i], element.get())) return false;
        if (FAILED(SafeArrayPutElement(array.get(), &i, element.get()))) return false;
    }
    VariantInit(out);
    out->vt = VT_ARRAY | VT_VARIANT;
    out->parray = array.release();
    return true;
}

// Rejects a value in two ways: a wrong shape returns false, while a wrong type in slot 0, 1 or 2
// throws that slot number as a LONG. The entry is assigned last, so either way it keeps its old
// value.
bool EntryFromVariant(const VARIANT& value, FileSystemEntry& entry) {
    SAFEARRAY* array = VariantArray(value);
    if (array == nullptr) return false;
    platform::safearray_view view;
    if (FAILED(view.open(array, 1, sizeof(VARIANT), VT_VARIANT)) || view.size() < kEntryElements) {
        return false;
    }
    const VARIANT* elements = view.data<VARIANT>();
    if (elements[0].vt != VT_I4) throw LONG{0};
    if (elements[1].vt != VT_BSTR) throw LONG{1};
    if (elements[2].vt != VT_BOOL) throw LONG{2};
    FileSystemEntry made;
    made.type = elements[0].lVal;
    // A null BSTR is a valid empty string; SysStringLen also keeps embedded nulls.
    if (elements[1].bstrVal != nullptr) {
        made.name.assign(elements[1].bstrVal, SysStringLen(elements[1].bstrVal));
    }
    made.flag = elements[2].boolVal != VARIANT_FALSE;
    entry = std::move(made);
    return true;
}

bool EntriesFromVariant(const VARIANT& value, std::vector<FileSystemEntry>& entries) {
    SAFEARRAY* array = VariantArray(value);
    if (array == nullptr) return false;
    platform::safearray_view view;
    if (FAILED(view.open(array, 1, sizeof(VARIANT), VT_VARIANT))) return false;
    const VARIANT* elements = view.data<VARIANT>();
    std::vector<FileSystemEntry> made;
    made.reserve(view.size());
    for (std::size_t i = 0; i < view.size(); ++i) {
        FileSystemEntry entry;
        try {
            // A slot number thrown here becomes a plain false. One bad element rejects the whole
            // list, and the caller's entries stay as they were.
            if (!EntryFromVariant(elements[i], entry)) return false;
        } catch (LONG) {
            return false;
        }
        made.push_back(std::move(entry));
    }
    entries = std::move(made);
    return true;
}
