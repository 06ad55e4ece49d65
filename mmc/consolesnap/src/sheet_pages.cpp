// The sheet and text helpers of the nodes.
#include "sheet_pages.h"

#include "com/bstr.h"
#include "controls/property_sheet.h"

namespace Orvex::detail {

// Adds property pages to a sheet and wraps texts in VARIANTs, taking over the page whether or not
// the sheet accepts it.
HRESULT AddPage(LPPROPERTYSHEETCALLBACK callback, CSmartPropertyPage* page) {
    HPROPSHEETPAGE handle = page->Create();
    if (handle == nullptr) {
        delete page;
        return E_OUTOFMEMORY;
    }
    const HRESULT hr = callback->AddPage(handle);
    // Destroying the handle runs the page's release callback, which frees the object, so a delete
    // here would free it twice.
    if (FAILED(hr)) DestroyPropertySheetPage(handle);
    return hr;
}

platform::unique_variant TextVariant(const std::wstring& text) {
    platform::unique_variant value;
    BSTR copy = SysAllocString(text.c_str());
    if (copy != nullptr) {
        value.get()->vt = VT_BSTR;
        value.get()->bstrVal = copy;
    }
    return value;
}

}  // namespace Orvex::detail
