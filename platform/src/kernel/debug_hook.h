// The seam of the debugger output: one replaceable receiver of every text, for the testing target.
#pragma once

#include <functional>
#include <string_view>

namespace platform::detail {

// Receives every text sent to the debugger output: one call per text, on the sending thread,
// with no lock of this layer held (so several calls may run at once).
using DebugOutputHook = std::function<void(std::wstring_view text)>;

// Routes the debugger output of the whole process to hook (an empty hook restores standard
// error); returns the hook in place before (empty for standard error).
DebugOutputHook SetDebugOutputHook(DebugOutputHook hook);

}  // namespace platform::detail
