// The command line joined from the arguments in /proc/self/cmdline, or the text a test put in
// place.
#include "kernel/command_line.h"

#include "kernel/text_conversion.h"
#include "testing/command_line.h"

#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace {

struct OverrideSlot {
    std::mutex lock;
    // The texts handed out stay alive with their override; the process's own line for ever.
    std::shared_ptr<std::wstring> text;
};

OverrideSlot& Slot() {
    static OverrideSlot* const slot = new OverrideSlot;  // never destroyed
    return *slot;
}

// One argument as it splits back: backslashes double only before a quote or the closing one.
void AppendQuoted(const std::wstring& argument, std::wstring& line) {
    if (!argument.empty() && argument.find_first_of(L" \t\"") == std::wstring::npos) {
        line += argument;
        return;
    }
    line += L'"';
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        if (c == L'"') backslashes = backslashes * 2 + 1;
        line.append(backslashes, L'\\');
        backslashes = 0;
        line += c;
    }
    line.append(backslashes * 2, L'\\');
    line += L'"';
}

std::wstring ProcessCommandLine() {
    std::ifstream file("/proc/self/cmdline", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)),
                            std::istreambuf_iterator<char>());
    std::wstring line;
    std::size_t start = 0;
    while (start < bytes.size()) {
        std::size_t end = bytes.find('\0', start);
        if (end == std::string::npos) end = bytes.size();
        const std::string_view argument(bytes.data() + start, end - start);
        // Bytes that are not UTF-8 come through one character per byte.
        std::optional<std::wstring> wide = platform::Utf8ToWide(argument);
        if (!wide) wide = std::wstring(argument.begin(), argument.end());
        if (!line.empty()) line += L' ';
        AppendQuoted(*wide, line);
        start = end + 1;
    }
    return line;
}

}  // namespace

LPWSTR GetCommandLineW() noexcept {
    OverrideSlot& slot = Slot();
    std::scoped_lock lock(slot.lock);
    if (slot.text) return slot.text->data();
    static std::wstring* const own = [] {
        try {
            return new std::wstring(ProcessCommandLine());
        } catch (...) {
            return new std::wstring;
        }
    }();
    return own->data();
}

namespace platform::testing {

struct CommandLineOverride::Saved {
    std::shared_ptr<std::wstring> text;
};

CommandLineOverride::CommandLineOverride(std::wstring text) : saved_(new Saved) {
    OverrideSlot& slot = Slot();
    std::scoped_lock lock(slot.lock);
    saved_->text = std::exchange(slot.text, std::make_shared<std::wstring>(std::move(text)));
}

CommandLineOverride::~CommandLineOverride() {
    {
        OverrideSlot& slot = Slot();
        std::scoped_lock lock(slot.lock);
        slot.text = std::move(saved_->text);
    }
    delete saved_;
}

}  // namespace platform::testing
