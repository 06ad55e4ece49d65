// The debugger output of the process: text for an attached debugger or a debug-output viewer.
// Here it goes to standard error unless a test captures it.
#pragma once

#include "kernel/types.h"

// Sends the NUL-terminated text to the debugger output; a null pointer sends nothing.
void OutputDebugStringW(LPCWSTR text) noexcept;
// The same for text in the ANSI code page.
void OutputDebugStringA(LPCSTR text) noexcept;
