// FILETIME: a time as 100-nanosecond intervals since 1601-01-01 00:00:00 UTC, in two halves.
#pragma once

#include "kernel/types.h"

struct FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
};
using PFILETIME = FILETIME*;
using LPFILETIME = FILETIME*;
