// Thread hooks: WH_CBT, called before windows are created, destroyed, activated and focused.
#pragma once

#include "kernel/types.h"
#include "user/window.h"

struct HHOOK__;
using HHOOK = HHOOK__*;
using HOOKPROC = LRESULT (*)(int code, WPARAM wparam, LPARAM lparam);

inline constexpr int WH_CBT = 5;

// WH_CBT codes; a non-zero result of the hook prevents the operation.
inline constexpr int HCBT_MOVESIZE = 0;
inline constexpr int HCBT_MINMAX = 1;
inline constexpr int HCBT_QS = 2;
inline constexpr int HCBT_CREATEWND = 3;  // wParam the window, lParam a CBT_CREATEWNDW
inline constexpr int HCBT_DESTROYWND = 4;
inline constexpr int HCBT_ACTIVATE = 5;  // lParam a CBTACTIVATESTRUCT
inline constexpr int HCBT_CLICKSKIPPED = 6;
inline constexpr int HCBT_KEYSKIPPED = 7;
inline constexpr int HCBT_SYSCOMMAND = 8;
inline constexpr int HCBT_SETFOCUS = 9;  // wParam the new focus, lParam the old one

// HCBT_CREATEWND's lParam: the window's creation data, which the hook may change (style, place),
// and the window it is to follow in the z-order.
struct CBT_CREATEWNDW {
    CREATESTRUCTW* lpcs;
    HWND hwndInsertAfter;
};

struct CBTACTIVATESTRUCT {
    BOOL fMouse;
    HWND hWndActive;
};

// Installs a hook of the given thread (0 or another thread: ERROR_INVALID_PARAMETER here, only
// the calling thread's hooks are kept); newest first. Null with ERROR_INVALID_HOOK_FILTER for a
// kind other than WH_CBT.
HHOOK SetWindowsHookExW(int kind, HOOKPROC procedure, HINSTANCE module, DWORD thread_id) noexcept;
// Removes a hook; FALSE with ERROR_INVALID_HOOK_HANDLE for one that is not installed.
BOOL UnhookWindowsHookEx(HHOOK hook) noexcept;
// Calls the next hook of the chain; 0 when there is none.
LRESULT CallNextHookEx(HHOOK hook, int code, WPARAM wparam, LPARAM lparam) noexcept;
