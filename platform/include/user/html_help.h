// HTML Help: opening a help file's topic, table of contents or index. The host's question seam
// shows it (in tests a script answers and records it); without a handler nothing is shown.
#pragma once

#include "kernel/types.h"
#include "user/window.h"

inline constexpr UINT HH_DISPLAY_TOPIC = 0x0000;  // data: the topic's path in the file, or null
inline constexpr UINT HH_DISPLAY_TOC = 0x0001;
inline constexpr UINT HH_DISPLAY_INDEX = 0x0002;
inline constexpr UINT HH_DISPLAY_SEARCH = 0x0003;
inline constexpr UINT HH_HELP_CONTEXT = 0x000F;  // data: the topic's context number
inline constexpr UINT HH_CLOSE_ALL = 0x0012;

// The help window (the caller's window stands for it), or null when nothing is shown: no
// handler, a refusal, no file, or a command not listed above. HH_CLOSE_ALL asks nothing and
// gives null. The question's text is the file with the topic ("help.chm::/12.html", "help.chm"
// with a context number as "#15"), its flags the command.
HWND HtmlHelpW(HWND caller, LPCWSTR file, UINT command, DWORD_PTR data) noexcept;
