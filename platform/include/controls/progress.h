// The progress bar: a position in a range drawn as a filled part; it never notifies.
#pragma once

#include "controls/common_controls.h"
#include "kernel/types.h"
#include "user/window.h"

inline constexpr DWORD PBS_SMOOTH = 0x01;
inline constexpr DWORD PBS_VERTICAL = 0x04;
inline constexpr DWORD PBS_MARQUEE = 0x08;

// lparam: MAKELPARAM(min, max); the range before as MAKELONG(min, max).
inline constexpr UINT PBM_SETRANGE = WM_USER + 1;
// The position before; the new one is kept in the range.
inline constexpr UINT PBM_SETPOS = WM_USER + 2;
inline constexpr UINT PBM_DELTAPOS = WM_USER + 3;
inline constexpr UINT PBM_SETSTEP = WM_USER + 4;
// Adds the step; past the end the position starts again from the minimum.
inline constexpr UINT PBM_STEPIT = WM_USER + 5;
inline constexpr UINT PBM_SETRANGE32 = WM_USER + 6;
// wparam: TRUE for the minimum, FALSE for the maximum; lparam: PBRANGE* or null.
inline constexpr UINT PBM_GETRANGE = WM_USER + 7;
inline constexpr UINT PBM_GETPOS = WM_USER + 8;
inline constexpr UINT PBM_SETBARCOLOR = WM_USER + 9;
inline constexpr UINT PBM_SETMARQUEE = WM_USER + 10;
inline constexpr UINT PBM_SETBKCOLOR = CCM_SETBKCOLOR;

struct PBRANGE {
    int iLow;
    int iHigh;
};
using PPBRANGE = PBRANGE*;
