// Collecting the debugger output through the platform's output hook.
#include "testing/debug_output_capture.h"

#include "kernel/debug_hook.h"

#include <mutex>
#include <utility>

namespace platform::testing {

DebugOutputHook SetDebugOutputHook(DebugOutputHook hook) {
    return detail::SetDebugOutputHook(std::move(hook));
}

// Owned jointly by the capture and its hook, so the lock and the texts live as long as either of
// them does.
struct DebugOutputCapture::Received {
    mutable std::mutex lock;
    std::vector<std::wstring> texts;
};

DebugOutputCapture::DebugOutputCapture() : received_(std::make_shared<Received>()) {
    // The hook that was set before is kept for the destructor, so nested captures have to end in
    // reverse order of their creation.
    previous_ = SetDebugOutputHook([received = received_](std::wstring_view text) {
        std::scoped_lock lock(received->lock);
        received->texts.emplace_back(text);
    });
}

DebugOutputCapture::~DebugOutputCapture() { SetDebugOutputHook(std::move(previous_)); }

std::vector<std::wstring> DebugOutputCapture::texts() const {
    std::scoped_lock lock(received_->lock);
    return received_->texts;
}

std::wstring DebugOutputCapture::text() const {
    std::wstring joined;
    // Joins a copy taken under the lock, so output arriving meanwhile does not disturb the loop.
    for (const std::wstring& text : texts()) joined += text;
    return joined;
}

}  // namespace platform::testing
