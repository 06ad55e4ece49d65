// The debugger output goes to one replaceable hook; by default each text is written to standard
// error in UTF-8 with one write call, so texts from several threads do not mix.
#include "kernel/debug.h"

#include "kernel/codepage.h"
#include "kernel/debug_hook.h"

#include <unistd.h>

#include <cstring>
#include <cwchar>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

namespace {

using platform::detail::DebugOutputHook;

struct HookSlot {
    std::mutex lock;
    std::shared_ptr<const DebugOutputHook> hook;
};

HookSlot& Slot() {
    static HookSlot* const slot = new HookSlot;  // never destroyed: output may come at exit
    return *slot;
}

void WriteToStandardError(std::wstring_view text) {
    std::string bytes;
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
    if (size <= 0) return;
    bytes.resize(static_cast<std::size_t>(size));
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(), size,
                        nullptr, nullptr);
    const char* data = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(STDERR_FILENO, data, left);
        if (written <= 0) return;
        data += written;
        left -= static_cast<std::size_t>(written);
    }
}

void Send(std::wstring_view text) noexcept {
    try {
        std::shared_ptr<const DebugOutputHook> hook;
        {
            std::scoped_lock lock(Slot().lock);
            hook = Slot().hook;
        }
        if (hook) {
            (*hook)(text);
            return;
        }
        WriteToStandardError(text);
    } catch (...) {
        // The debugger output has no result; a failing hook or allocation loses this text only.
    }
}

}  // namespace

void OutputDebugStringW(LPCWSTR text) noexcept {
    if (!text) return;
    Send(std::wstring_view(text, std::wcslen(text)));
}

void OutputDebugStringA(LPCSTR text) noexcept {
    if (!text) return;
    try {
        const int length = static_cast<int>(std::strlen(text));
        std::wstring wide;
        if (length > 0) {
            const int size = MultiByteToWideChar(CP_ACP, 0, text, length, nullptr, 0);
            if (size <= 0) return;
            wide.resize(static_cast<std::size_t>(size));
            MultiByteToWideChar(CP_ACP, 0, text, length, wide.data(), size);
        }
        Send(wide);
    } catch (...) {
        // Out of memory: this text is lost, as on a system without a debugger.
    }
}

namespace platform::detail {

DebugOutputHook SetDebugOutputHook(DebugOutputHook hook) {
    auto next = hook ? std::make_shared<const DebugOutputHook>(std::move(hook)) : nullptr;
    std::scoped_lock lock(Slot().lock);
    auto previous = std::exchange(Slot().hook, std::move(next));
    return previous ? *previous : DebugOutputHook();
}

}  // namespace platform::detail
