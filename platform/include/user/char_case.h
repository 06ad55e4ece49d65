// Letter case of wide texts in place: CharUpperBuffW.
#pragma once

#include "kernel/types.h"

// Turns the first cchLength characters of lpsz into upper case by the Unicode case table (also
// Cyrillic, whatever the process locale); the count converted, 0 for a null text.
DWORD CharUpperBuffW(LPWSTR lpsz, DWORD cchLength) noexcept;
