// Wide text to the ANSI code page (1251, the process default) through iconv.
#include "basalt/text/strconv.h"

#include <cerrno>
#include <cwchar>

#include <iconv.h>

#include "basalt/util/error.h"

#include "kernel/codepage.h"

namespace basalt::text {
namespace {

constexpr const char* kStrconvFile = "extlib/basalt/include/basalt/serialization/../text/strconv";
constexpr int kWideToAnsiFailedLine = 59;
constexpr int kAnsiToWideFailedLine = 79;

// Owns an iconv descriptor.
class Converter {
public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Converter() {
        if (valid()) iconv_close(cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    bool valid() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
    iconv_t get() const { return cd_; }

private:
    iconv_t cd_;
};

[[noreturn]] void RaiseConversionFailed() {
    RaiseError(0, 0, "conv_to_char called WideCharToMultiByte() and failed.", kStrconvFile,
               kWideToAnsiFailedLine);
}

[[noreturn]] void RaiseToWideFailed() {
    RaiseError(0, 0, "conv_to_char called MultiByteToWideChar() and failed.", kStrconvFile,
               kAnsiToWideFailedLine);
}

}  // namespace

std::string conv_to_char(const wchar_t* text) {
    if (!text) RaiseConversionFailed();
    Converter converter("CP1251", "WCHAR_T");
    if (!converter.valid()) RaiseConversionFailed();

    // A single-byte code page gives at most one byte per character.
    const std::size_t length = std::wcslen(text);
    std::string out(length, '\0');
    char* in = reinterpret_cast<char*>(const_cast<wchar_t*>(text));
    std::size_t in_left = length * sizeof(wchar_t);
    char* dest = out.data();
    std::size_t dest_left = out.size();
    while (in_left > 0) {
        if (iconv(converter.get(), &in, &in_left, &dest, &dest_left) != static_cast<size_t>(-1)) {
            continue;
        }
        if (errno != EILSEQ && errno != EINVAL) RaiseConversionFailed();
        // A character the code page lacks becomes its default character.
        if (dest_left == 0) RaiseConversionFailed();
        *dest++ = '?';
        --dest_left;
        in += sizeof(wchar_t);
        in_left -= sizeof(wchar_t);
    }
    out.resize(out.size() - dest_left);
    return out;
}

std::wstring conv_to_wchar(const char* text) {
    if (!text) RaiseToWideFailed();
    // The size, then the text; both counts include the terminating NUL.
    const int size = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    if (size == 0) RaiseToWideFailed();
    std::wstring out(static_cast<std::size_t>(size), L'\0');
    if (MultiByteToWideChar(CP_ACP, 0, text, -1, out.data(), size) == 0) RaiseToWideFailed();
    out.resize(static_cast<std::size_t>(size) - 1);
    return out;
}

}  // namespace basalt::text
