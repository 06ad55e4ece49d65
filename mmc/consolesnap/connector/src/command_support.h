// Small helpers the worker's operations share.
#pragma once

#include "com/bstr.h"
#include "com/owners.h"

#include <new>
#include <string>

namespace Orvex::detail {

// A BSTR of the text; an empty text gives an empty (not null) BSTR.
inline platform::unique_bstr Bstr(const std::wstring& text) {
    platform::unique_bstr bstr(SysAllocStringLen(text.c_str(), static_cast<UINT>(text.size())));
    if (!bstr) throw std::bad_alloc();
    return bstr;
}

}  // namespace Orvex::detail
