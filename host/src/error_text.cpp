/*
 * Looks up the system's message for an HRESULT, trims its line end and adds the hexadecimal code,
 * which stands alone when no text is left.
 */
#include "error_text.h"

#include "kernel/format_message.h"
#include "kernel/langid.h"
#include "kernel/text_conversion.h"
#include "kernel/winerror.h"

#include <cstdio>

namespace host {

std::string ErrorText(HRESULT hr) {
    char code[16] = {};
    std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(hr));
    // 0x80070005 has the Win32 facility, so it is looked up as code 5.
    const DWORD id =
        HRESULT_FACILITY(hr) == FACILITY_WIN32 ? HRESULT_CODE(hr) : static_cast<DWORD>(hr);
    wchar_t buffer[512] = {};
    // In English, as the lines it goes into are.
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, id,
                       MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), buffer, 512, nullptr);
    // A failed lookup returns 0, which leaves the text empty.
    std::wstring text(buffer, length < 512 ? length : 0);
    while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ')) {
        text.pop_back();
    }
    const std::string utf8 = platform::WideToUtf8(text).value_or(std::string());
    return utf8.empty() ? std::string(code) : utf8 + " (" + code + ")";
}

}  // namespace host
