// The Windows wide format is rewritten into the C library's (%s and %c become %ls and %lc, %S and
// %hs narrow %s, I64 becomes ll), then formatted into a buffer that grows until the text fits.
#include "crt/wide_printf.h"

#include <algorithm>
#include <cwchar>
#include <new>
#include <string>
#include <vector>

namespace {

// The C library's form of a Windows wide format; empty with ok false for an unfinished one.
std::wstring Rewritten(const wchar_t* format, bool& ok) {
    std::wstring out;
    ok = true;
    for (const wchar_t* p = format; *p; ++p) {
        out += *p;
        if (*p != L'%') continue;
        ++p;
        if (*p == L'%') {
            out += L'%';
            continue;
        }
        // Flags, width and precision pass through.
        while (*p && std::wcschr(L"-+ #0123456789.*", *p)) out += *p++;
        enum class Size { kNone, kNarrow, kWide } size = Size::kNone;
        if (p[0] == L'I' && p[1] == L'6' && p[2] == L'4') {
            out += L"ll";
            p += 3;
        } else if (p[0] == L'I' && p[1] == L'3' && p[2] == L'2') {
            p += 3;
        } else if (p[0] == L'I') {
            out += L'z';
            p += 1;
        } else if (p[0] == L'h' && (p[1] == L's' || p[1] == L'c' || p[1] == L'S' || p[1] == L'C')) {
            size = Size::kNarrow;
            p += 1;
        } else if ((p[0] == L'l' || p[0] == L'w') &&
                   (p[1] == L's' || p[1] == L'c' || p[1] == L'S' || p[1] == L'C')) {
            size = Size::kWide;
            p += 1;
        } else {
            while (*p && std::wcschr(L"hlLjzt", *p)) out += *p++;
        }
        if (*p == L'\0') {
            ok = false;
            return {};
        }
        const wchar_t type = *p;
        if (type == L's' || type == L'S' || type == L'c' || type == L'C') {
            const bool upper = type == L'S' || type == L'C';
            const bool narrow = size == Size::kNarrow || (size == Size::kNone && upper);
            if (!narrow) out += L'l';
            out += (type == L's' || type == L'S') ? L's' : L'c';
            continue;
        }
        out += type;
    }
    return out;
}

}  // namespace

int _vsnwprintf(wchar_t* buffer, std::size_t count, const wchar_t* format,
                va_list arguments) noexcept {
    if (format == nullptr || (buffer == nullptr && count > 0)) return -1;
    try {
        bool ok = false;
        const std::wstring native = Rewritten(format, ok);
        if (!ok) return -1;
        std::vector<wchar_t> text(std::max<std::size_t>(256, count + 1));
        for (;;) {
            va_list copy;
            va_copy(copy, arguments);
            const int length = std::vswprintf(text.data(), text.size(), native.c_str(), copy);
            va_end(copy);
            if (length >= 0) {
                const auto size = static_cast<std::size_t>(length);
                if (size < count) {
                    std::wmemcpy(buffer, text.data(), size + 1);
                    return length;
                }
                std::wmemcpy(buffer, text.data(), count);
                return size == count ? length : -1;
            }
            // A failure that is not for want of room (a bad argument) stays a failure.
            if (text.size() >= (std::size_t{1} << 20)) return -1;
            text.resize(text.size() * 4);
        }
    } catch (const std::bad_alloc&) {
        return -1;
    }
}

int _snwprintf(wchar_t* buffer, std::size_t count, const wchar_t* format, ...) noexcept {
    va_list arguments;
    va_start(arguments, format);
    const int result = _vsnwprintf(buffer, count, format, arguments);
    va_end(arguments);
    return result;
}
