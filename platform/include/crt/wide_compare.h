// The C run time's wide comparisons without regard to case (by towlower in the current locale).
#pragma once

#include <cstddef>

// Negative, 0 or positive as a sorts before, equals or after b once both are lower-cased.
int _wcsicmp(const wchar_t* a, const wchar_t* b) noexcept;
// The same for at most count characters.
int _wcsnicmp(const wchar_t* a, const wchar_t* b, std::size_t count) noexcept;
