// The system cursors and the cursor shown: LoadCursorW of the predefined ids, SetCursor and
// WM_SETCURSOR.
#pragma once

#include "kernel/types.h"
#include "user/window.h"

inline constexpr UINT WM_SETCURSOR = 0x0020;

namespace platform::detail {
inline LPCWSTR CursorId(WORD id) { return reinterpret_cast<LPCWSTR>(static_cast<ULONG_PTR>(id)); }
}  // namespace platform::detail

inline const LPCWSTR IDC_ARROW = platform::detail::CursorId(32512);
inline const LPCWSTR IDC_IBEAM = platform::detail::CursorId(32513);
inline const LPCWSTR IDC_WAIT = platform::detail::CursorId(32514);
inline const LPCWSTR IDC_CROSS = platform::detail::CursorId(32515);
inline const LPCWSTR IDC_UPARROW = platform::detail::CursorId(32516);
inline const LPCWSTR IDC_SIZENWSE = platform::detail::CursorId(32642);
inline const LPCWSTR IDC_SIZENESW = platform::detail::CursorId(32643);
inline const LPCWSTR IDC_SIZEWE = platform::detail::CursorId(32644);
inline const LPCWSTR IDC_SIZENS = platform::detail::CursorId(32645);
inline const LPCWSTR IDC_SIZEALL = platform::detail::CursorId(32646);
inline const LPCWSTR IDC_NO = platform::detail::CursorId(32648);
inline const LPCWSTR IDC_HAND = platform::detail::CursorId(32649);
inline const LPCWSTR IDC_APPSTARTING = platform::detail::CursorId(32650);
inline const LPCWSTR IDC_HELP = platform::detail::CursorId(32651);

// A system cursor by IDC_ id (instance null); null with ERROR_RESOURCE_NAME_NOT_FOUND for other
// names.
HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name) noexcept;
// Shows a cursor (null: none); the one shown before.
HCURSOR SetCursor(HCURSOR cursor) noexcept;
HCURSOR GetCursor() noexcept;
