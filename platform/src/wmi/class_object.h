// The class objects of the provider: properties held by value, packed into one VARIANT to cross
// a connection and unpacked into a new object on the other side.
#pragma once

#include "wmi/wbemcli.h"

#include "com/owners.h"
#include "com/ref_counted.h"
#include "com/result.h"

#include <string>
#include <vector>

namespace platform::wmi::detail {

struct Property {
    std::wstring name;
    unique_variant value;
    CIMTYPE type = CIM_STRING;
};

// The properties of one instance, in order.
class PropertyList {
public:
    void AddText(const std::wstring& name, const std::wstring& text);
    void AddNull(const std::wstring& name, CIMTYPE type);
    void AddUnsigned(const std::wstring& name, ULONG value);
    // The property of that name (ignoring case); null when none.
    const Property* Find(std::wstring_view name) const noexcept;
    const std::vector<Property>& Items() const noexcept { return items_; }
    std::vector<Property>& Items() noexcept { return items_; }

private:
    std::vector<Property> items_;
};

// A copy of properties as a VT_ARRAY|VT_VARIANT of (name, value, CIM type) triples.
HRESULT PackProperties(const PropertyList& properties, VARIANT* out) noexcept;
// The properties of a packed object; RPC_X_BAD_STUB_DATA (out unchanged) for any other shape.
HRESULT UnpackProperties(const VARIANT& packed, PropertyList* out) noexcept;

// An IWbemClassObject over a property list.
HRESULT MakeClassObject(PropertyList properties, IWbemClassObject** out) noexcept;

// Text compare ignoring case, as WQL compares strings and names.
bool EqualNoCase(std::wstring_view a, std::wstring_view b) noexcept;

}  // namespace platform::wmi::detail
