// Language identifiers: a primary language in the low 10 bits, a sublanguage above.
#pragma once

#include "kernel/types.h"

using LANGID = WORD;

inline constexpr WORD LANG_NEUTRAL = 0x00;
inline constexpr WORD LANG_ENGLISH = 0x09;
inline constexpr WORD LANG_RUSSIAN = 0x19;
inline constexpr WORD SUBLANG_NEUTRAL = 0x00;
inline constexpr WORD SUBLANG_DEFAULT = 0x01;
inline constexpr WORD SUBLANG_SYS_DEFAULT = 0x02;
inline constexpr WORD SUBLANG_ENGLISH_US = 0x01;

// Neither part is checked: a primary above 0x3FF would spill into the sublanguage bits. Russian
// with SUBLANG_DEFAULT gives 0x0400 | 0x19 = 0x0419.
constexpr LANGID MAKELANGID(WORD primary, WORD sublanguage) {
    return static_cast<LANGID>((sublanguage << 10) | primary);
}
// The mask drops the sublanguage, so 0x0419 gives 0x19 and LANG_USER_DEFAULT gives LANG_NEUTRAL.
constexpr WORD PRIMARYLANGID(LANGID language) { return static_cast<WORD>(language & 0x3FF); }

// Comes to 0x0400, the same number as LOCALE_USER_DEFAULT.
inline constexpr LANGID LANG_USER_DEFAULT = MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT);
inline constexpr LANGID LANG_SYSTEM_DEFAULT = MAKELANGID(LANG_NEUTRAL, SUBLANG_SYS_DEFAULT);
