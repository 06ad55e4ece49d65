// The Windows C run time's counted wide formatting, with its own meaning of %s and %c in wide
// formats (wide text; %hs and %S for narrow text) and its I64/I32/I size prefixes.
#pragma once

#include <cstdarg>
#include <cstddef>

// Formats into buffer at most count characters. Gives the length when it fits with a NUL, the
// length without a NUL when it is exactly count, and -1 (buffer holding the first count
// characters, no NUL) when it is longer, or for a bad format or argument.
int _snwprintf(wchar_t* buffer, std::size_t count, const wchar_t* format, ...) noexcept;
// The same with a va_list.
int _vsnwprintf(wchar_t* buffer, std::size_t count, const wchar_t* format,
                va_list arguments) noexcept;
