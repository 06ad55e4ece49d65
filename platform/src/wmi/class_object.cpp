// Class objects by value.
#include "class_object.h"

#include "com/safearray_view.h"

#include <cwctype>
#include <new>
#include <utility>

namespace platform::wmi::detail {

namespace {

// Stores WMI properties in lists, shows a list through IWbemClassObject and converts it to and
// from one flat VARIANT array. A list is filled by the Add methods or by UnpackProperties;
// MakeClassObject then takes it over as the contents of a new ClassObject, while PackProperties
// copies it and leaves it as it was. ClassObject is read-only: Get, GetNames and Clone work on the
// list, and the other WMI methods answer WBEM_E_NOT_SUPPORTED.
constexpr HRESULT kBadData = HRESULT_FROM_WIN32(RPC_X_BAD_STUB_DATA);

// The list is set by the constructor and no method changes it, so a property keeps its value for
// the life of the object.
class ClassObject final : public RefCounted<IWbemClassObject> {
public:
    explicit ClassObject(PropertyList properties) : properties_(std::move(properties)) {}

    HRESULT GetQualifierSet(IWbemQualifierSet** set) noexcept override {
        // Out pointers are nulled even though the call is refused, so a caller that releases them
        // regardless finds null. The other unsupported methods with object or string results do
        // the same.
        if (set != nullptr) *set = nullptr;
        return WBEM_E_NOT_SUPPORTED;
    }
    // Each out pointer may be null when the caller does not want that part. The value is a copy
    // that the caller must clear.
    HRESULT Get(LPCWSTR name, LONG, VARIANT* value, CIMTYPE* type, LONG* flavor) noexcept override {
        if (name == nullptr) return WBEM_E_INVALID_PARAMETER;
        const Property* found = properties_.Find(name);
        if (found == nullptr) return WBEM_E_NOT_FOUND;
        if (value != nullptr) {
            // Initialised, not cleared: whatever the VARIANT held before is overwritten without
            // being freed. VariantCopy clears its target first, so it needs a valid VARIANT to
            // start from.
            VariantInit(value);
            RETURN_IF_FAILED(VariantCopy(value, found->value.get()));
        }
        if (type != nullptr) *type = found->type;
        if (flavor != nullptr) *flavor = 0;
        return WBEM_S_NO_ERROR;
    }
    HRESULT Put(LPCWSTR, LONG, VARIANT*, CIMTYPE) noexcept override { return WBEM_E_NOT_SUPPORTED; }
    HRESULT Delete(LPCWSTR) noexcept override { return WBEM_E_NOT_SUPPORTED; }
    HRESULT GetNames(LPCWSTR qualifier, LONG flags, VARIANT*, SAFEARRAY** names) noexcept override {
        if (names == nullptr) return WBEM_E_INVALID_PARAMETER;
        *names = nullptr;
        if (qualifier != nullptr || flags != 0) return WBEM_E_NOT_SUPPORTED;
        const auto& items = properties_.Items();
        // Owned here until the end, so an early return frees the array along with the names
        // already put in it.
        unique_safearray array(SafeArrayCreateVector(VT_BSTR, 0, static_cast<ULONG>(items.size())));
        if (!array) return WBEM_E_OUT_OF_MEMORY;
        for (LONG i = 0; i < static_cast<LONG>(items.size()); ++i) {
            unique_bstr text(
                SysAllocStringLen(items[i].name.data(), static_cast<UINT>(items[i].name.size())));
            if (!text) return WBEM_E_OUT_OF_MEMORY;
            // SafeArrayPutElement stores its own copy of the string, so text frees its BSTR on
            // each turn.
            RETURN_IF_FAILED(SafeArrayPutElement(array.get(), &i, text.get()));
        }
        *names = array.release();
        return WBEM_S_NO_ERROR;
    }
    HRESULT BeginEnumeration(LONG) noexcept override { return WBEM_E_NOT_SUPPORTED; }
    HRESULT Next(LONG, BSTR* name, VARIANT*, CIMTYPE*, LONG*) noexcept override {
        if (name != nullptr) *name = nullptr;
        return WBEM_E_NOT_SUPPORTED;
    }
    HRESULT EndEnumeration() noexcept override { return WBEM_E_NOT_SUPPORTED; }
    HRESULT GetPropertyQualifierSet(LPCWSTR, IWbemQualifierSet** set) noexcept override {
        if (set != nullptr) *set = nullptr;
        return WBEM_E_NOT_SUPPORTED;
    }
    HRESULT Clone(IWbemClassObject** copy) noexcept override {
        if (copy == nullptr) return WBEM_E_INVALID_PARAMETER;
        *copy = nullptr;
        try {
            PropertyList list;
            for (const Property& p : properties_.Items()) {
                Property made{p.name, {}, p.type};
                // Strings are duplicated, so the clone and this object can be released in either
                // order.
                RETURN_IF_FAILED(VariantCopy(made.value.get(), p.value.get()));
                list.Items().push_back(std::move(made));
            }
            return MakeClassObject(std::move(list), copy);
        } catch (const std::bad_alloc&) {
            // Copying names and growing the list can throw, and an exception must not leave a
            // noexcept method.
            return WBEM_E_OUT_OF_MEMORY;
        }
    }
    HRESULT GetObjectText(LONG, BSTR* text) noexcept override {
        if (text != nullptr) *text = nullptr;
        return WBEM_E_NOT_SUPPORTED;
    }
    HRESULT SpawnDerivedClass(LONG, IWbemClassObject** made) noexcept override {
        if (made != nullptr) *made = nullptr;
        return WBEM_E_NOT_SUPPORTED;
    }
    HRESULT SpawnInstance(LONG, IWbemClassObject** made) noexcept override {
        if (made != nullptr) *made = nullptr;
        return WBEM_E_NOT_SUPPORTED;
    }
    HRESULT CompareTo(LONG, IWbemClassObject*) noexcept override { return WBEM_E_NOT_SUPPORTED; }
    HRESULT GetPropertyOrigin(LPCWSTR, BSTR* name) noexcept override {
        if (name != nullptr) *name = nullptr;
        return WBEM_E_NOT_SUPPORTED;
    }
    HRESULT InheritsFrom(LPCWSTR) noexcept override { return WBEM_E_NOT_SUPPORTED; }
    HRESULT GetMethod(LPCWSTR, LONG, IWbemClassObject** in,
                      IWbemClassObject** out) noexcept override {
        if (in != nullptr) *in = nullptr;
        if (out != nullptr) *out = nullptr;
        return WBEM_E_NOT_SUPPORTED;
    }
    HRESULT PutMethod(LPCWSTR, LONG, IWbemClassObject*, IWbemClassObject*) noexcept override {
        return WBEM_E_NOT_SUPPORTED;
    }
    HRESULT DeleteMethod(LPCWSTR) noexcept override { return WBEM_E_NOT_SUPPORTED; }
    HRESULT BeginMethodEnumeration(LONG) noexcept override { return WBEM_E_NOT_SUPPORTED; }
    HRESULT NextMethod(LONG, BSTR* name, IWbemClassObject** in,
                       IWbemClassObject** out) noexcept override {
        if (name != nullptr) *name = nullptr;
        if (in != nullptr) *in = nullptr;
        if (out != nullptr) *out = nullptr;
        return WBEM_E_NOT_SUPPORTED;
    }
    HRESULT EndMethodEnumeration() noexcept override { return WBEM_E_NOT_SUPPORTED; }
    HRESULT GetMethodQualifierSet(LPCWSTR, IWbemQualifierSet** set) noexcept override {
        if (set != nullptr) *set = nullptr;
        return WBEM_E_NOT_SUPPORTED;
    }
    HRESULT GetMethodOrigin(LPCWSTR, BSTR* name) noexcept override {
        if (name != nullptr) *name = nullptr;
        return WBEM_E_NOT_SUPPORTED;
    }

private:
    PropertyList properties_;
};

// Takes the length from the view, so embedded nulls survive. A failed allocation becomes
// bad_alloc, which lets callers handle it together with the failures of strings and vectors.
unique_bstr MakeBstr(std::wstring_view text) {
    unique_bstr made(SysAllocStringLen(text.data(), static_cast<UINT>(text.size())));
    if (!made) throw std::bad_alloc();
    return made;
}

}  // namespace

bool EqualNoCase(std::wstring_view a, std::wstring_view b) noexcept {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // towlower is called just for units that differ. It follows the C locale of the process,
        // which decides how letters outside ASCII compare.
        if (a[i] != b[i] && std::towlower(a[i]) != std::towlower(b[i])) return false;
    }
    return true;
}

void PropertyList::AddText(const std::wstring& name, const std::wstring& text) {
    Property p{name, {}, CIM_STRING};
    p.value->vt = VT_BSTR;
    // release() gives the string to the variant, which owns it from here on.
    p.value->bstrVal = MakeBstr(text).release();
    items_.push_back(std::move(p));
}

// The type is kept beside the null value, so Get can still report what the property would hold.
void PropertyList::AddNull(const std::wstring& name, CIMTYPE type) {
    Property p{name, {}, type};
    p.value->vt = VT_NULL;
    items_.push_back(std::move(p));
}

void PropertyList::AddUnsigned(const std::wstring& name, ULONG value) {
    // As WMI hands out uint32 values: in a VT_I4.
    Property p{name, {}, CIM_UINT32};
    p.value->vt = VT_I4;
    // Values from 2^31 up turn negative here: 3000000000 is stored as -1294967296. A reader has to
    // look at the CIM type and cast back to ULONG to get the number.
    p.value->lVal = static_cast<LONG>(value);
    items_.push_back(std::move(p));
}

// The Add methods do not look for duplicates, so the first of two equal names wins. The pointer
// leads into the vector and is invalid once the list grows.
const Property* PropertyList::Find(std::wstring_view name) const noexcept {
    for (const Property& p : items_) {
        if (EqualNoCase(p.name, name)) return &p;
    }
    return nullptr;
}

HRESULT PackProperties(const PropertyList& properties, VARIANT* out) noexcept {
    if (out == nullptr) return E_POINTER;
    try {
        const auto& items = properties.Items();
        safearray_builder array;
        // Three elements for each property, so a list of five makes an array of 15.
        RETURN_IF_FAILED(array.create(VT_VARIANT, items.size() * 3));
        VARIANT* values = array.data<VARIANT>();
        for (const Property& p : items) {
            values[0].vt = VT_BSTR;
            values[0].bstrVal = MakeBstr(p.name).release();
            RETURN_IF_FAILED(VariantCopy(&values[1], p.value.get()));
            values[2].vt = VT_I4;
            values[2].lVal = p.type;
            // Moves to the next triple: the second property has its name at index 3, its value at
            // 4 and its type at 5.
            values += 3;
        }
        // Not reached until each element is filled, so a failure above leaves out untouched. As in
        // Get, the former contents are not freed.
        VariantInit(out);
        return array.move_into(out);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

// Checks the outer type, the array and then each triple before reading it, and gathers the result
// in a list of its own that replaces the caller's at the very end.
HRESULT UnpackProperties(const VARIANT& packed, PropertyList* out) noexcept {
    if (out == nullptr) return E_POINTER;
    if (packed.vt != (VT_ARRAY | VT_VARIANT) || packed.parray == nullptr) return kBadData;
    safearray_view view;
    if (FAILED(view.open(packed.parray, 1, sizeof(VARIANT), VT_VARIANT))) return kBadData;
    // Seven elements would leave a name without value and type. An empty array passes and gives an
    // empty list.
    if (view.size() % 3 != 0) return kBadData;
    try {
        PropertyList list;
        list.Items().reserve(view.size() / 3);
        const VARIANT* values = view.data<VARIANT>();
        for (std::size_t i = 0; i < view.size(); i += 3) {
            const VARIANT& name = values[i];
            const VARIANT& type = values[i + 2];
            // A VARIANT is a union, so the tags must be checked before bstrVal and lVal are read
            // below.
            if (name.vt != VT_BSTR || name.bstrVal == nullptr || type.vt != VT_I4) return kBadData;
            Property p{std::wstring(name.bstrVal, SysStringLen(name.bstrVal)), {}, type.lVal};
            // VariantCopy would copy just the pointer of a by-reference value, leaving the list
            // with memory it does not own.
            if ((values[i + 1].vt & VT_BYREF) != 0) return kBadData;
            RETURN_IF_FAILED(VariantCopy(p.value.get(), &values[i + 1]));
            list.Items().push_back(std::move(p));
        }
        *out = std::move(list);
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

// Takes the list by value, so a caller moves it in and no property is copied. The caller must
// release the object it gets.
HRESULT MakeClassObject(PropertyList properties, IWbemClassObject** out) noexcept {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    try {
        *out = new ClassObject(std::move(properties));
        return S_OK;
    } catch (const std::bad_alloc&) {
        return WBEM_E_OUT_OF_MEMORY;
    }
}

}  // namespace platform::wmi::detail
