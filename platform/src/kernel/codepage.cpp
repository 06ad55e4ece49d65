#include "kernel/codepage.h"

#include "kernel/last_error.h"
#include "kernel/text_conversion.h"
#include "kernel/winerror.h"

#include <iconv.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cerrno>
#include <climits>
#include <cstring>
#include <cwchar>
#include <new>
#include <unordered_map>
#include <utility>

namespace {

static_assert(sizeof(wchar_t) == 4, "wide text is UTF-32 here");

// Host-order UTF-32: unlike glibc's WCHAR_T it rejects surrogates and values above U+10FFFF in
// both directions, and it writes no byte-order mark.
constexpr const char* kWideName =
    std::endian::native == std::endian::little ? "UTF-32LE" : "UTF-32BE";

struct CodePageName {
    UINT number;
    const char* iconv_name;
};

// Every page here but UTF-8 is single-byte and stateless in glibc; 1255 and 1258 are left out
// because glibc's converters for them compose combining marks, 864 because its glibc table
// differs from the Windows one in ASCII.
constexpr CodePageName kCodePages[] = {
    {437, "CP437"},          {737, "CP737"},
    {775, "CP775"},          {850, "CP850"},
    {852, "CP852"},          {855, "CP855"},
    {857, "CP857"},          {858, "CP858"},
    {860, "CP860"},          {861, "CP861"},
    {862, "CP862"},          {863, "CP863"},
    {865, "CP865"},          {866, "CP866"},
    {869, "CP869"},          {874, "CP874"},
    {1250, "CP1250"},        {1251, "CP1251"},
    {1252, "CP1252"},        {1253, "CP1253"},
    {1254, "CP1254"},        {1256, "CP1256"},
    {1257, "CP1257"},        {10000, "MACINTOSH"},
    {10007, "MAC-CYRILLIC"}, {20127, "ANSI_X3.4-1968"},
    {20866, "KOI8-R"},       {21866, "KOI8-U"},
    {28591, "ISO-8859-1"},   {28592, "ISO-8859-2"},
    {28593, "ISO-8859-3"},   {28594, "ISO-8859-4"},
    {28595, "ISO-8859-5"},   {28596, "ISO-8859-6"},
    {28597, "ISO-8859-7"},   {28598, "ISO-8859-8"},
    {28599, "ISO-8859-9"},   {28603, "ISO-8859-13"},
    {28605, "ISO-8859-15"},  {CP_UTF8, "UTF-8"},
};

// Bytes that a Windows page leaves unassigned and that Windows still maps to the C1 control of
// the same value, both ways and without an error; glibc's tables reject them.
struct UnassignedBytes {
    UINT code_page;
    std::string_view bytes;
};
constexpr UnassignedBytes kControlBytes[] = {
    {1252, "\x81\x8D\x8F\x90\x9D"},
};

bool IsControlByte(UINT code_page, unsigned value) {
    for (const UnassignedBytes& entry : kControlBytes) {
        if (entry.code_page != code_page) continue;
        return value <= 0xFF &&
               entry.bytes.find(static_cast<char>(value)) != std::string_view::npos;
    }
    return false;
}

constexpr wchar_t kReplacementChar = 0xFFFD;
constexpr std::string_view kUtf8Replacement = "\xEF\xBF\xBD";
constexpr char kSingleByteDefaultChar = '?';

std::atomic<UINT> g_ansi_code_page{1251};
std::atomic<UINT> g_oem_code_page{866};

const char* IconvName(UINT code_page) {
    for (const CodePageName& entry : kCodePages) {
        if (entry.number == code_page) return entry.iconv_name;
    }
    return nullptr;
}

UINT Resolve(UINT code_page) {
    if (code_page == CP_ACP) return g_ansi_code_page.load();
    if (code_page == CP_OEMCP) return g_oem_code_page.load();
    return code_page;
}

enum class Direction { kToWide, kFromWide };

// An open conversion descriptor; iconv_t keeps shift state, so one is never shared by threads.
class Converter {
public:
    explicit Converter(iconv_t cd) : cd_(cd) {}
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    ~Converter() {
        if (Valid()) iconv_close(cd_);
    }

    bool Valid() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
    iconv_t get() const { return cd_; }

private:
    iconv_t cd_;
};

// A descriptor borrowed from this thread's cache, or owned for one call once the cache is gone.
class DescriptorLease {
public:
    DescriptorLease() = default;
    DescriptorLease(iconv_t cd, bool owned) : cd_(cd), owned_(owned) {}
    DescriptorLease(DescriptorLease&& other) noexcept
        : cd_(std::exchange(other.cd_, nullptr)), owned_(other.owned_) {}
    DescriptorLease& operator=(DescriptorLease&&) = delete;
    ~DescriptorLease() {
        if (owned_ && cd_ != nullptr) iconv_close(cd_);
    }

    iconv_t get() const { return cd_; }
    explicit operator bool() const { return cd_ != nullptr; }

private:
    iconv_t cd_ = nullptr;
    bool owned_ = false;
};

// Set when this thread's cache has been destroyed. Trivially destructible, so it stays readable
// while the thread's other objects are destroyed: their destructors may still convert text.
thread_local bool t_cache_destroyed = false;

struct DescriptorCache {
    DescriptorCache() = default;
    DescriptorCache(const DescriptorCache&) = delete;
    DescriptorCache& operator=(const DescriptorCache&) = delete;
    ~DescriptorCache() { t_cache_destroyed = true; }

    std::unordered_map<ULONGLONG, Converter> converters;
};

iconv_t OpenDescriptor(const char* name, Direction direction) {
    return direction == Direction::kToWide ? iconv_open(kWideName, name)
                                           : iconv_open(name, kWideName);
}

// This thread's descriptor for a code page number and direction; empty when iconv has none.
DescriptorLease Descriptor(UINT code_page, Direction direction) {
    const char* name = IconvName(code_page);
    if (name == nullptr) return {};
    if (t_cache_destroyed) {
        iconv_t cd = OpenDescriptor(name, direction);
        if (cd == reinterpret_cast<iconv_t>(-1)) return {};
        return {cd, true};
    }
    thread_local DescriptorCache cache;
    const ULONGLONG key =
        (static_cast<ULONGLONG>(code_page) << 1) | (direction == Direction::kFromWide ? 1 : 0);
    auto found = cache.converters.find(key);
    if (found == cache.converters.end()) {
        found = cache.converters.try_emplace(key, OpenDescriptor(name, direction)).first;
    }
    if (!found->second.Valid()) return {};
    iconv(found->second.get(), nullptr, nullptr, nullptr, nullptr);  // back to the initial state
    return {found->second.get(), false};
}

bool IsContinuation(unsigned char byte) { return byte >= 0x80 && byte <= 0xBF; }

// Length of the maximal well-formed UTF-8 prefix at the start of an invalid or truncated
// sequence, at least one byte: what one U+FFFD stands for.
std::size_t InvalidUtf8Length(const unsigned char* bytes, std::size_t size) {
    const unsigned char lead = bytes[0];
    std::size_t length = 0;
    unsigned char second_low = 0x80;
    unsigned char second_high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) second_low = 0xA0;   // overlong below U+0800
        if (lead == 0xED) second_high = 0x9F;  // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) second_low = 0x90;   // overlong below U+10000
        if (lead == 0xF4) second_high = 0x8F;  // above U+10FFFF
    } else {
        return 1;
    }
    std::size_t taken = 1;
    if (taken < size && bytes[taken] >= second_low && bytes[taken] <= second_high) {
        ++taken;
        while (taken < length && taken < size && IsContinuation(bytes[taken])) ++taken;
    }
    return taken < length ? taken : 1;  // a complete sequence here would not have failed
}

// What to do at an input iconv rejects: skip that many input bytes after writing the
// replacement, or fail when skip is 0.
template <class Char>
struct Repair {
    std::size_t skip = 0;
    std::basic_string_view<Char> replacement;
};

// Runs iconv over all of `in` into `out`, starting with room for `units` output characters.
// `repair(at, left)` decides on each rejected or truncated input. False (out unchanged) on
// failure.
template <class Char, class RepairFn>
bool Run(iconv_t cd, std::string_view in, std::size_t units, RepairFn repair,
         std::basic_string<Char>& out) {
    std::basic_string<Char> buffer(std::max<std::size_t>(units, 1), Char{});
    char* in_at = const_cast<char*>(in.data());
    std::size_t in_left = in.size();
    std::size_t written = 0;  // bytes
    while (in_left > 0) {
        char* const out_begin = reinterpret_cast<char*>(buffer.data());
        char* out_at = out_begin + written;
        std::size_t out_left = buffer.size() * sizeof(Char) - written;
        const std::size_t result = iconv(cd, &in_at, &in_left, &out_at, &out_left);
        const int error = errno;
        written = static_cast<std::size_t>(out_at - out_begin);
        if (result != static_cast<std::size_t>(-1)) break;
        if (error == E2BIG) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        if (error != EILSEQ && error != EINVAL) return false;
        const Repair<Char> fix = repair(in_at, in_left);
        if (fix.skip == 0) return false;
        const std::size_t unit = written / sizeof(Char);
        if (buffer.size() - unit < fix.replacement.size()) {
            buffer.resize(buffer.size() * 2 + fix.replacement.size());
        }
        std::copy(fix.replacement.begin(), fix.replacement.end(), buffer.begin() + unit);
        written += fix.replacement.size() * sizeof(Char);
        in_at += fix.skip;
        in_left -= fix.skip;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    buffer.resize(written / sizeof(Char));
    out = std::move(buffer);
    return true;
}

enum class Outcome { kOk, kInvalidChars, kUnknownCodePage };
enum class OnInvalid { kFail, kReplace };

// Decodes `bytes` of a code page number (not CP_ACP / CP_OEMCP) into `out`.
Outcome Decode(UINT code_page, std::string_view bytes, OnInvalid on_invalid, std::wstring& out) {
    const DescriptorLease lease = Descriptor(code_page, Direction::kToWide);
    if (!lease) return Outcome::kUnknownCodePage;
    iconv_t cd = lease.get();
    static constexpr wchar_t kReplacement[] = {kReplacementChar};
    wchar_t control = 0;
    const auto repair = [&](const char* at, std::size_t left) {
        const auto byte = static_cast<unsigned char>(*at);
        if (IsControlByte(code_page, byte)) {
            control = static_cast<wchar_t>(byte);
            return Repair<wchar_t>{1, std::wstring_view(&control, 1)};
        }
        if (on_invalid == OnInvalid::kFail) return Repair<wchar_t>{};
        const std::size_t skip =
            code_page == CP_UTF8
                ? InvalidUtf8Length(reinterpret_cast<const unsigned char*>(at), left)
                : 1;
        return Repair<wchar_t>{skip, std::wstring_view(kReplacement, 1)};
    };
    // Each wide character, replacements included, takes at least one byte.
    if (!Run(cd, bytes, bytes.size(), repair, out)) return Outcome::kInvalidChars;
    return Outcome::kOk;
}

constexpr wchar_t kLoneSurrogate = 0xD800;

bool IsTagChar(wchar_t c) { return c >= 0xE0000 && c <= 0xE007F; }

struct EncodeOptions {
    OnInvalid on_invalid = OnInvalid::kReplace;
    char default_char = kSingleByteDefaultChar;  // single-byte pages
    bool used_default = false;                   // set when default_char was written
};

// Encodes `text` into multibyte text of a code page number (not CP_ACP / CP_OEMCP).
Outcome Encode(UINT code_page, std::wstring_view text, EncodeOptions& options, std::string& out) {
    const DescriptorLease lease = Descriptor(code_page, Direction::kFromWide);
    if (!lease) return Outcome::kUnknownCodePage;
    iconv_t cd = lease.get();
    const bool utf8 = code_page == CP_UTF8;
    bool used_default = false;
    char control = 0;
    const auto repair = [&](const char* at, std::size_t) {
        wchar_t c = 0;
        std::memcpy(&c, at, sizeof c);
        if (IsControlByte(code_page, static_cast<unsigned>(c))) {
            control = static_cast<char>(c);
            return Repair<char>{sizeof(wchar_t), std::string_view(&control, 1)};
        }
        if (options.on_invalid == OnInvalid::kFail) return Repair<char>{};
        used_default = used_default || !utf8;
        return Repair<char>{sizeof(wchar_t),
                            utf8 ? kUtf8Replacement : std::string_view(&options.default_char, 1)};
    };
    // glibc's single-byte converters silently drop the tag characters U+E0000..U+E007F; a lone
    // surrogate in their place makes iconv reject them like any other missing character.
    std::wstring untagged;
    if (!utf8 && std::any_of(text.begin(), text.end(), IsTagChar)) {
        untagged.assign(text);
        std::replace_if(untagged.begin(), untagged.end(), IsTagChar, kLoneSurrogate);
        text = untagged;
    }
    const std::string_view in(reinterpret_cast<const char*>(text.data()),
                              text.size() * sizeof(wchar_t));
    if (!Run(cd, in, text.size() * (utf8 ? 3 : 1), repair, out)) return Outcome::kInvalidChars;
    options.used_default = used_default;
    return Outcome::kOk;
}

// Sets the last error and gives the Win32 failure result.
int Fail(DWORD code) {
    SetLastError(code);
    return 0;
}

// Copies a converted result out under the Win32 size protocol; the count or 0 with last error.
template <class Char>
int CopyOut(const std::basic_string<Char>& result, Char* destination, int capacity) {
    if (result.size() > static_cast<std::size_t>(INT_MAX)) return Fail(ERROR_ARITHMETIC_OVERFLOW);
    const int count = static_cast<int>(result.size());
    if (capacity == 0) return count;
    if (count > capacity) return Fail(ERROR_INSUFFICIENT_BUFFER);
    std::copy(result.begin(), result.end(), destination);
    return count;
}

int ReportOutcome(Outcome outcome) {
    return Fail(outcome == Outcome::kUnknownCodePage ? ERROR_INVALID_PARAMETER
                                                     : ERROR_NO_UNICODE_TRANSLATION);
}

bool Overlaps(const void* a, std::size_t a_size, const void* b, std::size_t b_size) {
    const auto* a_begin = static_cast<const char*>(a);
    const auto* b_begin = static_cast<const char*>(b);
    return a_begin < b_begin + b_size && b_begin < a_begin + a_size;
}

// The source length in characters under the Win32 argument rules (any negative count = up to
// and including the NUL); -1 for a null source, bad sizes, a null destination with a capacity, a
// source too long for an int count, or buffers that overlap.
template <class In, class Out>
long long SourceLength(const In* source, int count, const Out* destination, int capacity) {
    if (source == nullptr || count == 0 || capacity < 0 ||
        (destination == nullptr && capacity != 0)) {
        return -1;
    }
    long long length = count;
    if (count < 0) {
        std::size_t terminated = 0;
        if constexpr (sizeof(In) == 1) {
            terminated = std::strlen(source);
        } else {
            terminated = std::wcslen(source);
        }
        if (terminated >= static_cast<std::size_t>(INT_MAX)) return -1;
        length = static_cast<long long>(terminated) + 1;
    }
    if (capacity != 0 && Overlaps(source, static_cast<std::size_t>(length) * sizeof(In),
                                  destination, static_cast<std::size_t>(capacity) * sizeof(Out))) {
        return -1;
    }
    return length;
}

}  // namespace

int MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCSTR lpMultiByteStr, int cbMultiByte,
                        LPWSTR lpWideCharStr, int cchWideChar) noexcept {
    try {
        const long long length =
            SourceLength(lpMultiByteStr, cbMultiByte, lpWideCharStr, cchWideChar);
        if (length < 0) return Fail(ERROR_INVALID_PARAMETER);
        const UINT code_page = Resolve(CodePage);
        if (IconvName(code_page) == nullptr) return Fail(ERROR_INVALID_PARAMETER);
        const DWORD allowed =
            code_page == CP_UTF8 ? MB_ERR_INVALID_CHARS : (MB_PRECOMPOSED | MB_ERR_INVALID_CHARS);
        if ((dwFlags & ~allowed) != 0) return Fail(ERROR_INVALID_FLAGS);

        const OnInvalid on_invalid =
            (dwFlags & MB_ERR_INVALID_CHARS) != 0 ? OnInvalid::kFail : OnInvalid::kReplace;
        std::wstring wide;
        const Outcome outcome =
            Decode(code_page, std::string_view(lpMultiByteStr, static_cast<std::size_t>(length)),
                   on_invalid, wide);
        if (outcome != Outcome::kOk) return ReportOutcome(outcome);
        return CopyOut(wide, lpWideCharStr, cchWideChar);
    } catch (const std::bad_alloc&) {
        return Fail(ERROR_NOT_ENOUGH_MEMORY);
    }
}

int WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWSTR lpWideCharStr, int cchWideChar,
                        LPSTR lpMultiByteStr, int cbMultiByte, LPCSTR lpDefaultChar,
                        BOOL* lpUsedDefaultChar) noexcept {
    try {
        const long long length =
            SourceLength(lpWideCharStr, cchWideChar, lpMultiByteStr, cbMultiByte);
        if (length < 0) return Fail(ERROR_INVALID_PARAMETER);
        const UINT code_page = Resolve(CodePage);
        if (IconvName(code_page) == nullptr) return Fail(ERROR_INVALID_PARAMETER);
        const bool utf8 = code_page == CP_UTF8;
        if (utf8 && (lpDefaultChar != nullptr || lpUsedDefaultChar != nullptr)) {
            return Fail(ERROR_INVALID_PARAMETER);
        }
        const DWORD allowed = utf8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
        if ((dwFlags & ~allowed) != 0) return Fail(ERROR_INVALID_FLAGS);

        EncodeOptions options;
        options.on_invalid =
            (dwFlags & WC_ERR_INVALID_CHARS) != 0 ? OnInvalid::kFail : OnInvalid::kReplace;
        if (lpDefaultChar != nullptr) options.default_char = *lpDefaultChar;
        std::string bytes;
        const Outcome outcome =
            Encode(code_page, std::wstring_view(lpWideCharStr, static_cast<std::size_t>(length)),
                   options, bytes);
        if (outcome != Outcome::kOk) return ReportOutcome(outcome);
        const int count = CopyOut(bytes, lpMultiByteStr, cbMultiByte);
        if (count != 0 && lpUsedDefaultChar != nullptr) {
            *lpUsedDefaultChar = options.used_default ? TRUE : FALSE;
        }
        return count;
    } catch (const std::bad_alloc&) {
        return Fail(ERROR_NOT_ENOUGH_MEMORY);
    }
}

UINT GetACP() noexcept { return g_ansi_code_page.load(); }

UINT GetOEMCP() noexcept { return g_oem_code_page.load(); }

BOOL IsValidCodePage(UINT CodePage) noexcept {
    try {
        return Descriptor(CodePage, Direction::kToWide) &&
                       Descriptor(CodePage, Direction::kFromWide)
                   ? TRUE
                   : FALSE;
    } catch (const std::bad_alloc&) {
        return FALSE;
    }
}

namespace platform {

bool SetAnsiCodePage(UINT codePage) {
    if (IsValidCodePage(codePage) == FALSE) return false;
    g_ansi_code_page.store(codePage);
    return true;
}

bool SetOemCodePage(UINT codePage) {
    if (IsValidCodePage(codePage) == FALSE) return false;
    g_oem_code_page.store(codePage);
    return true;
}

std::optional<std::wstring> MultiByteToWide(UINT codePage, std::string_view bytes) {
    std::wstring wide;
    if (Decode(Resolve(codePage), bytes, OnInvalid::kFail, wide) != Outcome::kOk) {
        return std::nullopt;
    }
    return wide;
}

std::optional<std::string> WideToMultiByte(UINT codePage, std::wstring_view text) {
    EncodeOptions options;
    options.on_invalid = OnInvalid::kFail;
    std::string bytes;
    if (Encode(Resolve(codePage), text, options, bytes) != Outcome::kOk) return std::nullopt;
    return bytes;
}

std::optional<std::wstring> Utf8ToWide(std::string_view bytes) {
    return MultiByteToWide(CP_UTF8, bytes);
}

std::optional<std::string> WideToUtf8(std::wstring_view text) {
    return WideToMultiByte(CP_UTF8, text);
}

std::optional<std::wstring> AnsiToWide(std::string_view bytes) {
    return MultiByteToWide(CP_ACP, bytes);
}

std::optional<std::string> WideToAnsi(std::wstring_view text) {
    return WideToMultiByte(CP_ACP, text);
}

}  // namespace platform
