/*
 * Converts narrow or wide text to an int through a stream, and throws when no number can be read
 * or, in strict mode, when anything follows it.
 */
#include "tool/system/ston.h"

#include <locale>
#include <sstream>
#include <stdexcept>

namespace winapi {
namespace {

template <class Char>
int ReadInt(const std::basic_string<Char>& text, bool strict) {
    std::basic_istringstream<Char> in(text);
    in.imbue(std::locale::classic());  // no digit grouping from a global locale
    int value = 0;
    in >> value;
    // "12abc" gives 12 unless strict, and a trailing space also fails a strict call. A number that
    // does not fit an int sets the fail state.
    if (in.fail() || (strict && in.peek() != std::char_traits<Char>::eof())) {
        throw std::runtime_error("ston(): conversion failed");
    }
    return value;
}

}  // namespace

int ston(const std::string& text, bool strict) { return ReadInt(text, strict); }

int ston(const std::wstring& text, bool strict) { return ReadInt(text, strict); }

}  // namespace winapi
