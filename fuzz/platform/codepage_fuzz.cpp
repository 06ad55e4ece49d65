// Code page conversions over arbitrary bytes and wide values: the size query and the conversion
// agree, lenient decoding always succeeds, and strictly valid text round-trips.
#include "kernel/codepage.h"
#include "kernel/text_conversion.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr UINT kPages[] = {CP_UTF8, 1251, 1252, 866, 20127, 20866, CP_ACP, CP_OEMCP};

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

void FuzzDecode(UINT page, DWORD flags, std::string_view bytes) {
    const int size = static_cast<int>(bytes.size());
    const int needed = MultiByteToWideChar(page, flags, bytes.data(), size, nullptr, 0);
    Check(flags != 0 || needed > 0);
    Check(needed <= size);  // each wide character takes at least one byte
    if (needed > 0) {
        std::wstring wide(static_cast<std::size_t>(needed), L'\0');
        Check(MultiByteToWideChar(page, flags, bytes.data(), size, wide.data(), needed) == needed);
        // Whatever lenient decoding gives is valid text.
        Check(platform::WideToUtf8(wide).has_value());
    }
    const auto strict = platform::MultiByteToWide(page, bytes);
    if (flags != 0) Check(strict.has_value() == (needed > 0));
    if (strict) Check(platform::WideToMultiByte(page, *strict) == bytes);
}

void FuzzEncode(UINT page, DWORD flags, std::wstring_view text) {
    const int size = static_cast<int>(text.size());
    BOOL used = FALSE;
    BOOL* used_out = page == CP_UTF8 ? nullptr : &used;
    const int needed =
        WideCharToMultiByte(page, flags, text.data(), size, nullptr, 0, nullptr, used_out);
    Check(flags != 0 || needed > 0);
    if (needed > 0) {
        std::string bytes(static_cast<std::size_t>(needed), '\0');
        Check(WideCharToMultiByte(page, flags, text.data(), size, bytes.data(), needed, nullptr,
                                  used_out) == needed);
        if (page == CP_UTF8) Check(platform::Utf8ToWide(bytes).has_value());
    }
    const auto strict = platform::WideToMultiByte(page, text);
    if (strict) Check(platform::MultiByteToWide(page, *strict) == text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2 || size > 65536) return 0;
    const UINT page = kPages[data[0] % std::size(kPages)];
    const bool strict = (data[0] & 0x80) != 0;
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    FuzzDecode(page, strict ? MB_ERR_INVALID_CHARS : 0, bytes);

    std::vector<wchar_t> wide((size - 1) / sizeof(wchar_t));
    if (wide.empty()) return 0;
    std::memcpy(wide.data(), data + 1, wide.size() * sizeof(wchar_t));
    const DWORD wc_flags = strict && page == CP_UTF8 ? WC_ERR_INVALID_CHARS : 0;
    FuzzEncode(page, wc_flags, std::wstring_view(wide.data(), wide.size()));
    return 0;
}
