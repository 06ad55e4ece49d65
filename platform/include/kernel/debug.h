// The debugger output of the process: text for an attached debugger or a debug-output viewer.
// Here it goes to standard error unless a test captures it.
#pragma once

#include <functional>
#include <string_view>

#include "kernel/types.h"

// Sends the NUL-terminated text to the debugger output; a null pointer sends nothing.
void OutputDebugStringW(LPCWSTR text) noexcept;
// The same for text in the ANSI code page.
void OutputDebugStringA(LPCSTR text) noexcept;

namespace platform::testing {

// Receives every text sent to the debugger output: one call per text, on the sending thread,
// with no lock of this layer held (so several calls may run at once).
using DebugOutputHook = std::function<void(std::wstring_view text)>;

// Routes the debugger output of the whole process to hook (an empty hook restores standard
// error); returns the hook in place before (empty for standard error).
DebugOutputHook SetDebugOutputHook(DebugOutputHook hook);

}  // namespace platform::testing
