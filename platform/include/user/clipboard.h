// The clipboard: one per process, opened by one window (or thread) at a time, holding global
// memory blocks by format. Text in CF_UNICODETEXT is also given as CF_TEXT and the other way.
#pragma once

#include "kernel/handle.h"
#include "kernel/types.h"
#include "user/clipboard_format.h"
#include "user/window.h"

inline constexpr UINT CF_TEXT = 1;
inline constexpr UINT CF_BITMAP = 2;
inline constexpr UINT CF_OEMTEXT = 7;
inline constexpr UINT CF_UNICODETEXT = 13;
inline constexpr UINT CF_HDROP = 15;
inline constexpr UINT CF_LOCALE = 16;

// Opens the clipboard for the window (null: the calling thread); FALSE with ERROR_ACCESS_DENIED
// while another holds it open.
BOOL OpenClipboard(HWND owner) noexcept;
// Closes it; what was set becomes visible to the host. FALSE with ERROR_CLIPBOARD_NOT_OPEN when
// the caller has not opened it.
BOOL CloseClipboard() noexcept;
// Frees every block and makes the opener the owner; FALSE with ERROR_CLIPBOARD_NOT_OPEN.
BOOL EmptyClipboard() noexcept;
// Puts a GlobalAlloc block under the format (the clipboard owns it from now on, freeing the one
// before); the handle, or null with ERROR_CLIPBOARD_NOT_OPEN, ERROR_INVALID_PARAMETER for a
// format 0 or a handle that is not a block.
HANDLE SetClipboardData(UINT format, HANDLE memory) noexcept;
// The block of the format (owned by the clipboard); null with ERROR_CLIPBOARD_NOT_OPEN, or when
// the format is not there.
HANDLE GetClipboardData(UINT format) noexcept;
BOOL IsClipboardFormatAvailable(UINT format) noexcept;
int CountClipboardFormats() noexcept;
// The format after format (0: the first); 0 at the end.
UINT EnumClipboardFormats(UINT format) noexcept;
// The window that emptied the clipboard last; null when none.
HWND GetClipboardOwner() noexcept;
HWND GetOpenClipboardWindow() noexcept;
