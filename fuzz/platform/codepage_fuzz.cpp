// Code page conversions over arbitrary bytes and wide values, on every page offered, with counted
// and NUL-terminated input (-1), the size query, exact and too-small buffers, and for the
// encoder the default-character arguments and the flag that reports their use. The size query
// and the conversion agree, a failed call leaves the buffer as it was, lenient decoding always
// succeeds, and strictly valid text round-trips.
#include "kernel/codepage.h"
#include "kernel/last_error.h"
#include "kernel/text_conversion.h"
#include "kernel/winerror.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

// Every page IsValidCodePage takes, and the two that name process settings.
const std::vector<UINT>& Pages() {
    static const std::vector<UINT> pages = [] {
        std::vector<UINT> found = {CP_ACP, CP_OEMCP};
        for (UINT page = 2; page <= 65535; ++page) {
            if (IsValidCodePage(page)) found.push_back(page);
        }
        return found;
    }();
    return pages;
}

bool IsUtf8(UINT page) {
    return page == CP_UTF8 || (page == CP_ACP && GetACP() == CP_UTF8) ||
           (page == CP_OEMCP && GetOEMCP() == CP_UTF8);
}

// A buffer size for a result of needed units: exact, larger, or too small.
int BufferSize(FuzzedDataProvider& in, int needed) {
    switch (in.ConsumeIntegralInRange(0, 2)) {
        case 0:
            return needed;
        case 1:
            return needed + in.ConsumeIntegralInRange(1, 8);
        default:
            return needed > 1 ? in.ConsumeIntegralInRange(1, needed - 1) : needed;
    }
}

// The text to convert and the count to pass: the size, or -1 with a NUL appended (the reader
// stops at the first NUL and counts it).
template <class Char>
int Source(FuzzedDataProvider& in, std::basic_string<Char>& text, std::size_t& length) {
    if (!in.ConsumeBool()) {
        length = text.size();
        return static_cast<int>(text.size());
    }
    length = std::basic_string_view<Char>(text.c_str()).size() + 1;
    return -1;
}

void FuzzDecode(FuzzedDataProvider& in, UINT page, std::string bytes) {
    const DWORD flags = in.ConsumeBool() ? MB_ERR_INVALID_CHARS : 0;
    std::size_t length = 0;
    const int count = Source(in, bytes, length);
    const int needed = MultiByteToWideChar(page, flags, bytes.c_str(), count, nullptr, 0);
    Check(flags != 0 || needed > 0 || length == 0);
    Check(needed <= static_cast<int>(length));  // each wide character takes at least one byte
    if (needed <= 0) return;

    const int room = BufferSize(in, needed);
    std::wstring wide(static_cast<std::size_t>(room), L'\x5A5A');
    const std::wstring before = wide;
    const int written = MultiByteToWideChar(page, flags, bytes.c_str(), count, wide.data(), room);
    if (room < needed) {
        Check(written == 0 && GetLastError() == ERROR_INSUFFICIENT_BUFFER && wide == before);
        return;
    }
    Check(written == needed);
    Check(wide.compare(static_cast<std::size_t>(needed), std::wstring::npos, before,
                       static_cast<std::size_t>(needed)) == 0);  // nothing past the result
    wide.resize(static_cast<std::size_t>(needed));
    // Whatever lenient decoding gives is valid text.
    Check(platform::WideToUtf8(wide).has_value());
    const auto strict = platform::MultiByteToWide(page, std::string_view(bytes.c_str(), length));
    if (flags != 0) Check(strict.has_value() && *strict == wide);
    if (strict) {
        Check(*strict == wide);
        Check(platform::WideToMultiByte(page, *strict) == std::string_view(bytes.c_str(), length));
    }
}

void FuzzEncode(FuzzedDataProvider& in, UINT page, std::wstring text) {
    const bool utf8 = IsUtf8(page);
    const DWORD flags = utf8 && in.ConsumeBool() ? WC_ERR_INVALID_CHARS : 0;
    const char default_char = in.ConsumeIntegral<char>();
    // The default-character arguments, which UTF-8 refuses.
    const bool pass_default = in.ConsumeBool();
    const bool pass_used = in.ConsumeBool();
    std::size_t length = 0;
    const int count = Source(in, text, length);
    BOOL used = 7;
    const int needed =
        WideCharToMultiByte(page, flags, text.c_str(), count, nullptr, 0,
                            pass_default ? &default_char : nullptr, pass_used ? &used : nullptr);
    if (utf8 && (pass_default || pass_used)) {
        Check(needed == 0 && GetLastError() == ERROR_INVALID_PARAMETER && used == 7);
        return;
    }
    Check(flags != 0 || needed > 0 || length == 0);
    if (needed <= 0) return;

    const int room = BufferSize(in, needed);
    std::string bytes(static_cast<std::size_t>(room), '\x5A');
    const std::string before = bytes;
    used = 7;
    const int written =
        WideCharToMultiByte(page, flags, text.c_str(), count, bytes.data(), room,
                            pass_default ? &default_char : nullptr, pass_used ? &used : nullptr);
    if (room < needed) {
        Check(written == 0 && GetLastError() == ERROR_INSUFFICIENT_BUFFER && bytes == before);
        Check(used == 7);
        return;
    }
    Check(written == needed);
    bytes.resize(static_cast<std::size_t>(needed));
    const std::wstring_view source(text.c_str(), length);
    const auto strict = platform::WideToMultiByte(page, source);
    if (utf8) {
        Check(platform::Utf8ToWide(bytes).has_value());
    } else {
        // A single-byte page writes one byte a character, the default one for those it lacks,
        // and says whether it did.
        Check(bytes.size() == length);
        if (pass_used) Check(used == (strict ? FALSE : TRUE));
        if (!strict && pass_default) Check(bytes.find(default_char) != std::string::npos);
    }
    if (strict) {
        Check(*strict == bytes);
        Check(platform::MultiByteToWide(page, *strict) == source);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 65536) return 0;
    FuzzedDataProvider in(data, size);
    const std::vector<UINT>& pages = Pages();
    const UINT page = pages[in.ConsumeIntegralInRange<std::size_t>(0, pages.size() - 1)];
    if (in.ConsumeBool()) {
        FuzzDecode(in, page, in.ConsumeRandomLengthString(4096));
        return 0;
    }
    std::wstring wide;
    const std::size_t length = in.ConsumeIntegralInRange<std::size_t>(0, 1024);
    for (std::size_t i = 0; i < length && in.remaining_bytes() > 0; ++i) {
        // Mostly characters below U+0800, now and then any 32-bit value.
        wide.push_back(in.ConsumeIntegralInRange(0, 7) == 0
                           ? static_cast<wchar_t>(in.ConsumeIntegral<std::uint32_t>())
                           : static_cast<wchar_t>(in.ConsumeIntegralInRange(0, 0x7FF)));
    }
    FuzzEncode(in, page, std::move(wide));
    return 0;
}
