// The process's clipboard and its host seam.
#include "user/clipboard.h"

#include "ui/clipboard_text.h"
#include "ui_host/clipboard.h"

#include "kernel/codepage.h"
#include "kernel/global_memory.h"
#include "kernel/last_error.h"
#include "kernel/process.h"
#include "kernel/winerror.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

namespace {

// Keeps one process-wide clipboard as a list of format and memory block pairs, behind a single
// mutex. A thread opens it, empties it, sets or reads blocks and closes it; the calls that change
// or fetch data fail unless the calling thread is the one that opened it. The two text formats
// stand in for each other: when just one is stored, the other is made on demand and stored beside
// it. Closing after a change hands the text to the host's listener, while text put by the host
// goes straight into the list and is not reported back. The mutex guards the fields for the length
// of one call, whereas the open flag and thread id reserve the clipboard between calls.
struct Clipboard {
    std::mutex lock;
    bool open = false;
    DWORD open_thread = 0;
    HWND open_window = nullptr;
    HWND owner = nullptr;
    bool changed = false;
    std::vector<std::pair<UINT, HGLOBAL>> blocks;  // in the order they were set
    std::function<void(const std::wstring&)> listener;
};

Clipboard& State() {
    // The heap object outlives static destruction, so code that runs during process exit can still
    // use the clipboard.
    static Clipboard* const clipboard = new Clipboard;  // never destroyed
    return *clipboard;
}

// Under the lock: whether the calling thread holds it open.
bool OpenedHere(const Clipboard& c) { return c.open && c.open_thread == GetCurrentThreadId(); }

// The returned handle still belongs to the clipboard. SetClipboardData replaces an existing entry
// and Synthesize runs when its format is absent, so the first match is the one that counts.
HGLOBAL Find(const Clipboard& c, UINT format) {
    for (const auto& [f, block] : c.blocks) {
        if (f == format) return block;
    }
    return nullptr;
}

// Frees the memory as well as the entries, so handles given out earlier by GetClipboardData are
// dead after this. Call it with the lock held.
void FreeAll(Clipboard& c) {
    for (const auto& entry : c.blocks) GlobalFree(entry.second);
    c.blocks.clear();
}

// Makes a movable block holding the text and its NUL, so "abc" takes four characters. The caller
// owns the block until it is stored in the list or freed.
HGLOBAL WideBlock(const std::wstring& text) {
    const HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(wchar_t));
    if (block == nullptr) return nullptr;
    auto* bytes = static_cast<wchar_t*>(GlobalLock(block));
    std::wmemcpy(bytes, text.c_str(), text.size() + 1);
    GlobalUnlock(block);
    return block;
}

// The text of a block up to its first NUL, never past its size.
std::wstring WideOf(HGLOBAL block) {
    // The division drops a trailing partial character. This count bounds the search for the NUL,
    // so a block without a terminator yields its whole content instead of being read past its end.
    const SIZE_T count = GlobalSize(block) / sizeof(wchar_t);
    const auto* chars = static_cast<const wchar_t*>(GlobalLock(block));
    if (chars == nullptr) return {};
    std::wstring text(chars, std::find(chars, chars + count, L'\0'));
    GlobalUnlock(block);
    return text;
}

std::string NarrowOf(HGLOBAL block) {
    const SIZE_T count = GlobalSize(block);
    const auto* chars = static_cast<const char*>(GlobalLock(block));
    if (chars == nullptr) return {};
    std::string text(chars, std::find(chars, chars + count, '\0'));
    GlobalUnlock(block);
    return text;
}

// Under the lock: the format made from the other text format, kept with the others.
HGLOBAL Synthesize(Clipboard& c, UINT format) {
    if (format == CF_UNICODETEXT) {
        const HGLOBAL narrow = Find(c, CF_TEXT);
        if (narrow == nullptr) return nullptr;
        const std::string text = NarrowOf(narrow);
        std::wstring wide;
        if (!text.empty()) {
            // The first call only measures. The length passed leaves out the NUL, so the count
            // does too: "abc" gives 3, and WideBlock adds the terminator later.
            const int count = MultiByteToWideChar(CP_ACP, 0, text.data(),
                                                  static_cast<int>(text.size()), nullptr, 0);
            // A failed conversion gives 0, and the clamp keeps a negative count from turning into
            // a huge size. The result is then an empty text, not an error.
            wide.resize(static_cast<std::size_t>(std::max(count, 0)));
            MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(),
                                count);
        }
        const HGLOBAL block = WideBlock(wide);
        // Storing the block gives it an owner, and the next request finds it without converting
        // again.
        if (block) c.blocks.emplace_back(CF_UNICODETEXT, block);
        return block;
    }
    if (format == CF_TEXT) {
        const HGLOBAL wide_block = Find(c, CF_UNICODETEXT);
        if (wide_block == nullptr) return nullptr;
        const std::wstring wide = WideOf(wide_block);
        std::string text;
        if (!wide.empty()) {
            const int count =
                WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), nullptr,
                                    0, nullptr, nullptr);
            // Sized from the measuring call, since one wide character may need several bytes in
            // the ANSI code page.
            text.resize(static_cast<std::size_t>(std::max(count, 0)));
            WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), text.data(),
                                count, nullptr, nullptr);
        }
        // The extra byte is for the NUL that c_str() supplies to the copy below.
        const HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
        if (block == nullptr) return nullptr;
        auto* bytes = static_cast<char*>(GlobalLock(block));
        std::memcpy(bytes, text.c_str(), text.size() + 1);
        GlobalUnlock(block);
        c.blocks.emplace_back(CF_TEXT, block);
        return block;
    }
    return nullptr;
}

bool HasText(const Clipboard& c) {
    return Find(c, CF_UNICODETEXT) != nullptr || Find(c, CF_TEXT) != nullptr;
}

}  // namespace

BOOL OpenClipboard(HWND owner) noexcept {
    // Opening again on the same thread succeeds and just replaces the window. There is no nesting
    // count, so a single CloseClipboard ends it. Another thread is refused at once rather than
    // made to wait.
    auto& c = State();
    std::scoped_lock lock(c.lock);
    if (c.open && !OpenedHere(c)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    c.open = true;
    c.open_thread = GetCurrentThreadId();
    c.open_window = owner;
    return TRUE;
}

BOOL CloseClipboard() noexcept {
    // Both locals live outside the locked block so that the listener can be called once the mutex
    // is released. The listener stays empty when there is nothing to report.
    std::function<void(const std::wstring&)> listener;
    std::wstring text;
    {
        auto& c = State();
        std::scoped_lock lock(c.lock);
        if (!OpenedHere(c)) {
            SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
            return FALSE;
        }
        c.open = false;
        c.open_window = nullptr;
        // All three are needed: a session that only read, or that left no text behind, tells the
        // host nothing.
        if (c.changed && c.listener && HasText(c)) {
            const HGLOBAL block =
                Find(c, CF_UNICODETEXT) ? Find(c, CF_UNICODETEXT) : Synthesize(c, CF_UNICODETEXT);
            if (block) {
                text = WideOf(block);
                listener = c.listener;
            }
        }
        // Cleared even when no listener was told, so a change is not carried over to a later
        // session.
        c.changed = false;
    }
    if (listener) listener(text);  // outside the lock: the host may read the clipboard
    return TRUE;
}

BOOL EmptyClipboard() noexcept {
    auto& c = State();
    std::scoped_lock lock(c.lock);
    if (!OpenedHere(c)) {
        SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
        return FALSE;
    }
    FreeAll(c);
    // Ownership passes to the window named when opening, which may be null. Setting data does not
    // change the owner, so a program that wants to own the clipboard must empty it first.
    c.owner = c.open_window;
    c.changed = true;
    return TRUE;
}

HANDLE SetClipboardData(UINT format, HANDLE memory) noexcept {
    auto& c = State();
    std::scoped_lock lock(c.lock);
    if (!OpenedHere(c)) {
        SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
        return nullptr;
    }
    // Locking serves as the test that the handle is a usable global block; the lock is undone
    // right after. On failure the caller still owns the memory.
    if (format == 0 || memory == nullptr || GlobalLock(memory) == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    GlobalUnlock(memory);
    for (auto& entry : c.blocks) {
        if (entry.first != format) continue;
        // Setting the same handle again must not free it, because the entry goes on using it. On
        // success the clipboard owns the memory.
        if (entry.second != memory) GlobalFree(entry.second);
        entry.second = memory;
        c.changed = true;
        return memory;
    }
    // A text format set anew replaces what was made from the other one.
    c.blocks.emplace_back(format, memory);
    c.changed = true;
    return memory;
}

HANDLE GetClipboardData(UINT format) noexcept {
    auto& c = State();
    std::scoped_lock lock(c.lock);
    if (!OpenedHere(c)) {
        SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
        return nullptr;
    }
    // The caller gets the clipboard's own block, not a copy, and must not free it.
    if (const HGLOBAL block = Find(c, format)) return block;
    return Synthesize(c, format);
}

BOOL IsClipboardFormatAvailable(UINT format) noexcept {
    auto& c = State();
    std::scoped_lock lock(c.lock);
    if (Find(c, format) != nullptr) return TRUE;
    // Answers for a text format that could be made from the other one, without making it. No open
    // clipboard is needed.
    return (format == CF_TEXT || format == CF_UNICODETEXT) && HasText(c);
}

int CountClipboardFormats() noexcept {
    auto& c = State();
    std::scoped_lock lock(c.lock);
    int count = static_cast<int>(c.blocks.size());
    // Counts the text format that could be made on demand. With only CF_TEXT stored, one block
    // gives a count of 2, and the count stays 2 once the other has been made.
    if (Find(c, CF_TEXT) != nullptr && Find(c, CF_UNICODETEXT) == nullptr) ++count;
    if (Find(c, CF_UNICODETEXT) != nullptr && Find(c, CF_TEXT) == nullptr) ++count;
    return count;
}

UINT EnumClipboardFormats(UINT format) noexcept {
    auto& c = State();
    std::scoped_lock lock(c.lock);
    if (!OpenedHere(c)) {
        SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
        return 0;
    }
    std::vector<UINT> formats;
    for (const auto& entry : c.blocks) formats.push_back(entry.first);
    // The format that could be made goes last, where Synthesize would append it. With only CF_TEXT
    // stored, passing 0 gives CF_TEXT, passing that gives CF_UNICODETEXT, and passing that gives
    // 0.
    if (Find(c, CF_TEXT) != nullptr && Find(c, CF_UNICODETEXT) == nullptr)
        formats.push_back(CF_UNICODETEXT);
    if (Find(c, CF_UNICODETEXT) != nullptr && Find(c, CF_TEXT) == nullptr)
        formats.push_back(CF_TEXT);
    // A result of 0 also marks the end of the list, so the cleared error lets a caller tell that
    // from a clipboard that is not open.
    SetLastError(NO_ERROR);
    if (format == 0) return formats.empty() ? 0 : formats.front();
    const auto at = std::find(formats.begin(), formats.end(), format);
    if (at == formats.end() || at + 1 == formats.end()) return 0;
    return *(at + 1);
}

HWND GetClipboardOwner() noexcept {
    auto& c = State();
    std::scoped_lock lock(c.lock);
    return c.owner;
}

HWND GetOpenClipboardWindow() noexcept {
    auto& c = State();
    std::scoped_lock lock(c.lock);
    return c.open ? c.open_window : nullptr;
}

namespace platform::ui_host {

void SetClipboardListener(std::function<void(const std::wstring&)> listener) {
    auto& c = State();
    std::scoped_lock lock(c.lock);
    c.listener = std::move(listener);
}

bool PutClipboardText(const std::wstring& text) {
    auto& c = State();
    std::scoped_lock lock(c.lock);
    // Refuses while any thread has the clipboard open, so the host cannot swap the content in the
    // middle of a program's session.
    if (c.open) return false;
    // Allocated before the old blocks are freed, so a failed allocation leaves the content as it
    // was. The changed flag is left alone, which keeps the host's own text from coming back
    // through the listener.
    const HGLOBAL block = WideBlock(text);
    if (block == nullptr) return false;
    FreeAll(c);
    c.owner = nullptr;
    c.blocks.emplace_back(CF_UNICODETEXT, block);
    return true;
}

}  // namespace platform::ui_host

namespace platform::ui {

bool SetClipboardText(HWND owner, const std::wstring& text) {
    if (!OpenClipboard(owner)) return false;
    EmptyClipboard();
    const HGLOBAL block = WideBlock(text);
    const bool set = block != nullptr && SetClipboardData(CF_UNICODETEXT, block) != nullptr;
    // The block passes to the clipboard only when the set succeeds, so on failure it must be freed
    // here.
    if (!set && block != nullptr) GlobalFree(block);
    CloseClipboard();
    return set;
}

bool GetClipboardText(HWND owner, std::wstring& text) {
    if (!OpenClipboard(owner)) return false;
    const HANDLE block = GetClipboardData(CF_UNICODETEXT);
    // Copied before closing, because once the clipboard is closed another thread may empty it and
    // free the block. The caller's string is left untouched when there is no text.
    if (block != nullptr) text = WideOf(block);
    CloseClipboard();
    return block != nullptr;
}

}  // namespace platform::ui
