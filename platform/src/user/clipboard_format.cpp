// The process's table of registered clipboard formats.
#include "user/clipboard_format.h"

#include "kernel/last_error.h"
#include "kernel/winerror.h"

#include <cwctype>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Numbers format names upwards from kFirstFormat and turns those numbers back into names.
// Registration searches by lower-cased name and adds an entry only when none is found, while the
// reverse lookup indexes the vector directly. One mutex guards both containers, and nothing is
// removed, so an issued number keeps its meaning.
constexpr UINT kFirstFormat = 0xC000;
constexpr UINT kLastFormat = 0xFFFF;

struct Formats {
    std::mutex mutex;
    std::map<std::wstring, UINT> by_name;  // lower case
    std::vector<std::wstring> names;       // as first registered, by number - kFirstFormat
};

Formats& TheFormats() {
    static Formats formats;
    return formats;
}

}  // namespace

UINT RegisterClipboardFormatW(LPCWSTR lpszFormat) noexcept {
    if (lpszFormat == nullptr || lpszFormat[0] == L'\0') {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    try {
        std::wstring key = lpszFormat;
        for (wchar_t& c : key) c = static_cast<wchar_t>(std::towlower(c));
        Formats& formats = TheFormats();
        std::scoped_lock lock(formats.mutex);
        // Names differing only in case share a number: "Text" and then "TEXT" give the same
        // result.
        if (const auto found = formats.by_name.find(key); found != formats.by_name.end()) {
            return found->second;
        }
        // The difference is 0x3FFF, so the name stored at that index gets 0xFFFF and the next new
        // one is refused.
        if (formats.names.size() > kLastFormat - kFirstFormat) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return 0;
        }
        const UINT format = kFirstFormat + static_cast<UINT>(formats.names.size());
        formats.names.emplace_back(lpszFormat);
        formats.by_name.emplace(std::move(key), format);
        return format;
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
}

int GetClipboardFormatNameW(UINT format, LPWSTR lpszFormatName, int cchMaxCount) noexcept {
    if (lpszFormatName == nullptr || cchMaxCount <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    Formats& formats = TheFormats();
    std::scoped_lock lock(formats.mutex);
    if (format < kFirstFormat || format - kFirstFormat >= formats.names.size()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const std::wstring& name = formats.names[format - kFirstFormat];
    // One place is kept for the terminator: with cchMaxCount 5, "Rich Text" is cut to "Rich" and 4
    // is returned.
    const std::size_t copied = std::min(name.size(), static_cast<std::size_t>(cchMaxCount - 1));
    name.copy(lpszFormatName, copied);
    lpszFormatName[copied] = L'\0';
    return static_cast<int>(copied);
}
