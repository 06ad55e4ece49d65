// The up-down control: a position in a range changed by its arrows or the arrow keys, shown in
// a buddy window's text with UDS_SETBUDDYINT; UDN_DELTAPOS (which may refuse) before a change
// by the user and WM_VSCROLL or WM_HSCROLL after it; changes by code do not notify.
#pragma once

#include "controls/common_controls.h"
#include "kernel/types.h"
#include "user/window.h"

// Past an end the position goes round to the other.
inline constexpr DWORD UDS_WRAP = 0x0001;
// The buddy's text is the position.
inline constexpr DWORD UDS_SETBUDDYINT = 0x0002;
// The control sits at the buddy's right (or left) edge, the buddy narrowed by its width.
inline constexpr DWORD UDS_ALIGNRIGHT = 0x0004;
inline constexpr DWORD UDS_ALIGNLEFT = 0x0008;
// The buddy is the window before the control in z-order.
inline constexpr DWORD UDS_AUTOBUDDY = 0x0010;
// The buddy's Up and Down keys move the position.
inline constexpr DWORD UDS_ARROWKEYS = 0x0020;
inline constexpr DWORD UDS_HORZ = 0x0040;
// No thousands separator in the buddy's text.
inline constexpr DWORD UDS_NOTHOUSANDS = 0x0080;

inline constexpr int UD_MAXVAL = 0x7FFF;
inline constexpr int UD_MINVAL = -UD_MAXVAL;

// lparam: MAKELONG(max, min).
inline constexpr UINT UDM_SETRANGE = WM_USER + 101;
// MAKELONG(max, min).
inline constexpr UINT UDM_GETRANGE = WM_USER + 102;
// The position before.
inline constexpr UINT UDM_SETPOS = WM_USER + 103;
// The position in the low word; a non-zero high word when the buddy's text is no number.
inline constexpr UINT UDM_GETPOS = WM_USER + 104;
// wparam: the buddy; the one before.
inline constexpr UINT UDM_SETBUDDY = WM_USER + 105;
inline constexpr UINT UDM_GETBUDDY = WM_USER + 106;
// wparam: the number base, 10 or 16; 0 for any other, which changes nothing.
inline constexpr UINT UDM_SETBASE = WM_USER + 109;
inline constexpr UINT UDM_GETBASE = WM_USER + 110;
// wparam: min; lparam: max.
inline constexpr UINT UDM_SETRANGE32 = WM_USER + 111;
// wparam, lparam: int* for min and max.
inline constexpr UINT UDM_GETRANGE32 = WM_USER + 112;
inline constexpr UINT UDM_SETPOS32 = WM_USER + 113;
// lparam: BOOL* set when the buddy's text is no number.
inline constexpr UINT UDM_GETPOS32 = WM_USER + 114;

// iPos: the position now; iDelta: the change asked for. A non-zero answer refuses it.
inline constexpr UINT UDN_DELTAPOS = UDN_FIRST - 1;

struct NMUPDOWN {
    NMHDR hdr;
    int iPos;
    int iDelta;
};
using LPNMUPDOWN = NMUPDOWN*;
