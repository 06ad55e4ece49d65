// Capturing the debugger output of the process in tests.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform::testing {

// Receives every text sent to the debugger output: one call per text, on the sending thread,
// with no lock of the platform layer held (so several calls may run at once).
using DebugOutputHook = std::function<void(std::wstring_view text)>;

// Routes the debugger output of the whole process to hook (an empty hook restores standard
// error); returns the hook in place before (empty for standard error).
DebugOutputHook SetDebugOutputHook(DebugOutputHook hook);

// Collects the debugger output of the whole process while it lives; then the hook before it is
// put back. Captures nest.
class DebugOutputCapture {
public:
    DebugOutputCapture();
    ~DebugOutputCapture();
    DebugOutputCapture(const DebugOutputCapture&) = delete;
    DebugOutputCapture& operator=(const DebugOutputCapture&) = delete;

    // The texts received so far, in the order they arrived.
    std::vector<std::wstring> texts() const;
    // The same, joined.
    std::wstring text() const;

private:
    struct Received;
    std::shared_ptr<Received> received_;  // shared with the hook, which may outlive this
    DebugOutputHook previous_;
};

}  // namespace platform::testing
