// BSTR copies and texts through the length prefix.
#include "com/bstr_text.h"

#include <limits>

namespace platform {

BSTR CopyToBstr(std::wstring_view text) noexcept {
    // A longer text would be silently cut by the cast below.
    if (text.size() > std::numeric_limits<UINT>::max()) return nullptr;
    return SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
}

// The view borrows the BSTR's memory and must not outlive it. Embedded NULs are kept.
std::wstring_view BstrView(BSTR text) noexcept {
    if (text == nullptr) return {};
    return std::wstring_view(text, SysStringLen(text));
}

std::wstring BstrToWString(BSTR text) { return std::wstring(BstrView(text)); }

}  // namespace platform
