// Comparison of wide texts by the system's rules: CompareStringW with its flags and results.
#pragma once

#include "kernel/lcid.h"
#include "kernel/types.h"

inline constexpr DWORD NORM_IGNORECASE = 0x00000001;   // letter case (full case folding)
inline constexpr DWORD NORM_IGNOREWIDTH = 0x00020000;  // full-width forms equal their ASCII ones

inline constexpr int CSTR_LESS_THAN = 1;
inline constexpr int CSTR_EQUAL = 2;
inline constexpr int CSTR_GREATER_THAN = 3;

// Compares cchCount1 characters of lpString1 with cchCount2 of lpString2 (a negative count: up
// to the terminator) after folding them by the flags; CSTR_LESS_THAN, CSTR_EQUAL or
// CSTR_GREATER_THAN. 0 with ERROR_INVALID_FLAGS for any other flag, ERROR_INVALID_PARAMETER for
// a null text. Without flags the texts are ordered by the thread's collation locale (wcscoll;
// Locale is not consulted) and are equal only when their code units are; texts holding a null
// character are ordered by code unit.
// Note: folded texts are ordered by code point, not linguistically.
int CompareStringW(LCID Locale, DWORD dwCmpFlags, LPCWSTR lpString1, int cchCount1,
                   LPCWSTR lpString2, int cchCount2) noexcept;
