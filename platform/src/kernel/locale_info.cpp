// The locale values, from a table of the locales this layer knows.
#include "kernel/locale_info.h"

#include "kernel/last_error.h"
#include "kernel/winerror.h"

#include <cwchar>
#include <string_view>

namespace {

struct LocaleValues {
    LCID locale;
    const wchar_t* list;
    const wchar_t* time_separator;
    const wchar_t* time_format;
    const wchar_t* short_time;
};

// One row per locale, searched from the top by Find. A new locale needs only a row here, with no
// field left null, since GetLocaleInfoW measures the chosen text with wcslen.
constexpr LocaleValues kLocales[] = {
    {0x0419, L";", L":", L"H:mm:ss", L"H:mm"},
    {0x0409, L",", L":", L"h:mm:ss tt", L"h:mm tt"},
    {LOCALE_INVARIANT, L",", L":", L"HH:mm:ss", L"HH:mm"},
};

// The three placeholder ids are replaced by kDefaultLocale before the search; an id without a row
// gives null.
const LocaleValues* Find(LCID locale) {
    if (locale == LOCALE_USER_DEFAULT || locale == LOCALE_SYSTEM_DEFAULT ||
        locale == LOCALE_NEUTRAL) {
        locale = kDefaultLocale;
    }
    for (const LocaleValues& values : kLocales) {
        if (values.locale == locale) return &values;
    }
    return nullptr;
}

}  // namespace

int GetLocaleInfoW(LCID locale, LCTYPE type, LPWSTR data, int count) noexcept {
    const LocaleValues* values = Find(locale);
    if (values == nullptr || count < 0 || (count > 0 && data == nullptr)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const wchar_t* value = nullptr;
    // The flag is masked out because the values come from the fixed table, with no user overrides
    // to skip.
    switch (type & ~LOCALE_NOUSEROVERRIDE) {
        case LOCALE_SLIST:
            value = values->list;
            break;
        case LOCALE_STIME:
            value = values->time_separator;
            break;
        case LOCALE_STIMEFORMAT:
            value = values->time_format;
            break;
        case LOCALE_SSHORTTIME:
            value = values->short_time;
            break;
        default:
            SetLastError(ERROR_INVALID_FLAGS);
            return 0;
    }
    // Counted in characters with the terminator: "h:mm:ss tt" has 10, so 11 are needed. A count of
    // 0 asks for this size, and data may then be null.
    const int needed = static_cast<int>(std::wcslen(value)) + 1;
    if (count == 0) return needed;
    // A short buffer is left untouched; the text is never cut.
    if (count < needed) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::wmemcpy(data, value, static_cast<std::size_t>(needed));
    return needed;
}
