// Tooltips: tools that are a window or a rectangle of one, each with its text (or a resource
// string, or asked of the owner); the tip shows after the pointer rests on a tool for the
// initial delay and hides after the auto-pop delay, when the pointer leaves or a button goes down.
#pragma once

#include "controls/common_controls.h"
#include "kernel/types.h"
#include "user/window.h"

// Styles.
inline constexpr DWORD TTS_ALWAYSTIP = 0x01;
inline constexpr DWORD TTS_NOPREFIX = 0x02;
inline constexpr DWORD TTS_BALLOON = 0x40;

// Tool flags.
// uId is the tool's window rather than an id of a rectangle of hwnd.
inline constexpr UINT TTF_IDISHWND = 0x0001;
inline constexpr UINT TTF_CENTERTIP = 0x0002;
inline constexpr UINT TTF_RTLREADING = 0x0004;
// The tooltip watches the tool's window itself; without it the owner relays mouse messages.
inline constexpr UINT TTF_SUBCLASS = 0x0010;
inline constexpr UINT TTF_TRACK = 0x0020;
inline constexpr UINT TTF_ABSOLUTE = 0x0080;
inline constexpr UINT TTF_TRANSPARENT = 0x0100;
inline constexpr UINT TTF_PARSELINKS = 0x1000;

// TTM_SETDELAYTIME kinds.
inline constexpr WPARAM TTDT_AUTOMATIC = 0;
inline constexpr WPARAM TTDT_RESHOW = 1;
inline constexpr WPARAM TTDT_AUTOPOP = 2;
inline constexpr WPARAM TTDT_INITIAL = 3;

// wparam: TRUE to show tips, FALSE to hide and show none.
inline constexpr UINT TTM_ACTIVATE = WM_USER + 1;
// wparam: TTDT_*; lparam: milliseconds (-1: the default).
inline constexpr UINT TTM_SETDELAYTIME = WM_USER + 3;
// lparam: MSG* of a mouse message of a tool's window.
inline constexpr UINT TTM_RELAYEVENT = WM_USER + 7;
inline constexpr UINT TTM_GETTOOLCOUNT = WM_USER + 13;
inline constexpr UINT TTM_GETDELAYTIME = WM_USER + 21;
inline constexpr UINT TTM_SETMAXTIPWIDTH = WM_USER + 24;
inline constexpr UINT TTM_GETMAXTIPWIDTH = WM_USER + 25;
inline constexpr UINT TTM_POP = WM_USER + 28;
// lparam: TOOLINFOW*; TRUE when the tool was added.
inline constexpr UINT TTM_ADDTOOLW = WM_USER + 50;
inline constexpr UINT TTM_DELTOOLW = WM_USER + 51;
inline constexpr UINT TTM_NEWTOOLRECTW = WM_USER + 52;
inline constexpr UINT TTM_GETTOOLINFOW = WM_USER + 53;
inline constexpr UINT TTM_GETTEXTW = WM_USER + 56;
inline constexpr UINT TTM_UPDATETIPTEXTW = WM_USER + 57;

// Sent to the tool's window (TOOLINFOW::hwnd) with idFrom the tool's uId.
inline constexpr UINT TTN_SHOW = TTN_FIRST - 1;
inline constexpr UINT TTN_POP = TTN_FIRST - 2;
inline constexpr UINT TTN_GETDISPINFOW = TTN_FIRST - 10;

struct TOOLINFOW {
    UINT cbSize;
    UINT uFlags;
    HWND hwnd;     // the window that owns the tool and gets its notifications
    UINT_PTR uId;  // the tool's window with TTF_IDISHWND, else an id
    RECT rect;     // the tool's rectangle in hwnd's client area (without TTF_IDISHWND)
    HINSTANCE hinst;
    LPWSTR lpszText;  // the text, a string resource id with hinst, or LPSTR_TEXTCALLBACKW
    LPARAM lParam;
    void* lpReserved;
};
using LPTOOLINFOW = TOOLINFOW*;

// TTN_GETDISPINFOW: the owner points lpszText at the text or fills szText.
struct NMTTDISPINFOW {
    NMHDR hdr;
    LPWSTR lpszText;
    WCHAR szText[80];
    HINSTANCE hinst;
    UINT uFlags;
    LPARAM lParam;
};
using LPNMTTDISPINFOW = NMTTDISPINFOW*;

namespace platform::ui {

// Relays a pointer message that parent received to the tooltip as the message of parent's child
// under the point (a disabled child's pointer messages come to its parent), or as parent's own.
void RelayAsChildMessage(HWND tooltip, HWND parent, UINT message, WPARAM wparam,
                         LPARAM lparam) noexcept;

}  // namespace platform::ui
