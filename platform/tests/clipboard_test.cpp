// The clipboard: one opener at a time, blocks owned once set, text in both text formats, the
// host's listener and paste, and global memory handles.
#include "ui_host/clipboard.h"

#include "kernel/codepage.h"
#include "kernel/global_memory.h"
#include "kernel/last_error.h"
#include "kernel/winerror.h"
#include "user/clipboard.h"
#include "user/controls.h"

#include <gtest/gtest.h>

#include <cstring>
#include <cwchar>
#include <string>
#include <thread>

namespace {

// Exercises global memory blocks and the clipboard built on them, then the host's side of the same
// clipboard. WideBlock makes the zeroed, movable blocks, terminating NUL included, that the
// clipboard tests pass to SetClipboardData. Once that call succeeds the clipboard owns the block;
// a refused block stays with the caller, who frees it. The open state is shared between threads,
// so the tests close what they open, and closing is also the moment the host listener is told of
// new text.
HGLOBAL WideBlock(const std::wstring& text) {
    const HGLOBAL block = GlobalAlloc(GHND, (text.size() + 1) * sizeof(wchar_t));
    std::wmemcpy(static_cast<wchar_t*>(GlobalLock(block)), text.c_str(), text.size() + 1);
    GlobalUnlock(block);
    return block;
}

// Global blocks: fixed handles are their address, movable ones count locks, wrong handles fail.
TEST(GlobalMemory, HandlesAndLocks) {
    const HGLOBAL fixed = GlobalAlloc(GPTR, 16);
    ASSERT_NE(fixed, nullptr);
    EXPECT_EQ(GlobalLock(fixed), fixed);
    EXPECT_EQ(static_cast<const BYTE*>(fixed)[15], 0) << "GPTR zeroes";
    EXPECT_EQ(GlobalHandle(fixed), fixed);
    // A movable handle is not an address: the pointer comes from GlobalLock, and GlobalHandle maps
    // it back.
    const HGLOBAL movable = GlobalAlloc(GMEM_MOVEABLE, 8);
    void* address = GlobalLock(movable);
    ASSERT_NE(address, nullptr);
    EXPECT_NE(address, movable);
    EXPECT_EQ(GlobalHandle(address), movable);
    EXPECT_EQ(GlobalLock(movable), address);
    // Two locks are held here, so the first unlock leaves one and returns TRUE.
    EXPECT_TRUE(GlobalUnlock(movable));
    // The second unlock drops the count to zero and returns FALSE, which is also how failure
    // looks. The planted 5 shows that the call itself resets the last error to NO_ERROR, the sign
    // that tells the two apart.
    SetLastError(5);
    EXPECT_FALSE(GlobalUnlock(movable));
    EXPECT_EQ(GetLastError(), NO_ERROR) << "the last lock is gone";
    EXPECT_EQ(GlobalSize(movable), 8u);
    EXPECT_EQ(GlobalFree(movable), nullptr);
    EXPECT_EQ(GlobalFree(fixed), nullptr);
    SetLastError(0);
    // GlobalFree signals failure by returning the handle it was given, and null means success, so
    // a second free must echo the handle.
    EXPECT_EQ(GlobalFree(movable), movable);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(GlobalLock(movable), nullptr);
    EXPECT_EQ(GlobalSize(movable), 0u);
    EXPECT_EQ(GlobalAlloc(0x8000, 4), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

// Text set as CF_UNICODETEXT is there as CF_TEXT in the ANSI code page and the other way.
TEST(Clipboard, TextInBothFormats) {
    ASSERT_TRUE(OpenClipboard(nullptr));
    ASSERT_TRUE(EmptyClipboard());
    const HGLOBAL block = WideBlock(L"Карантин");
    EXPECT_EQ(SetClipboardData(CF_UNICODETEXT, block), block);
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
    // One block was set, yet two formats count: the one set and the text format derived from it.
    EXPECT_EQ(CountClipboardFormats(), 2);
    const HANDLE narrow = GetClipboardData(CF_TEXT);
    ASSERT_NE(narrow, nullptr);
    const std::string bytes = static_cast<const char*>(GlobalLock(narrow));
    GlobalUnlock(narrow);
    EXPECT_EQ(bytes, "\xCA\xE0\xF0\xE0\xED\xF2\xE8\xED") << "code page 1251";
    // Enumeration starts from 0 and takes the previous format as its argument. The format that was
    // set comes before the derived one, and 0 ends the list.
    EXPECT_EQ(EnumClipboardFormats(0), CF_UNICODETEXT);
    EXPECT_EQ(EnumClipboardFormats(CF_UNICODETEXT), CF_TEXT);
    EXPECT_EQ(EnumClipboardFormats(CF_TEXT), 0u);
    ASSERT_TRUE(CloseClipboard());

    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    // Three letters and the literal's own NUL make the four bytes, so the copied text is
    // terminated.
    const HGLOBAL ansi = GlobalAlloc(GMEM_MOVEABLE, 4);
    std::memcpy(GlobalLock(ansi), "\xE4\xE0\xED", 4);
    GlobalUnlock(ansi);
    SetClipboardData(CF_TEXT, ansi);
    const HANDLE wide = GetClipboardData(CF_UNICODETEXT);
    ASSERT_NE(wide, nullptr);
    EXPECT_STREQ(static_cast<const wchar_t*>(GlobalLock(wide)), L"дан");
    GlobalUnlock(wide);
    CloseClipboard();
}

// Calls need the clipboard open by the caller; another thread cannot open it meanwhile.
TEST(Clipboard, OneOpenerAtATime) {
    SetLastError(0);
    const HGLOBAL block = WideBlock(L"x");
    EXPECT_EQ(SetClipboardData(CF_UNICODETEXT, block), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_CLIPBOARD_NOT_OPEN);
    EXPECT_FALSE(CloseClipboard());
    EXPECT_FALSE(EmptyClipboard());
    ASSERT_TRUE(OpenClipboard(nullptr));
    BOOL other = TRUE;
    DWORD error = 0;
    // The last error belongs to the thread that made the call, so it is read inside the lambda.
    // The join makes both locals ready to read.
    std::thread([&] {
        other = OpenClipboard(nullptr);
        error = GetLastError();
    }).join();
    EXPECT_FALSE(other);
    EXPECT_EQ(error, ERROR_ACCESS_DENIED);
    EXPECT_EQ(SetClipboardData(0, block), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_TRUE(CloseClipboard());
    // Both attempts to set this block were refused, so it still belongs to the test.
    GlobalFree(block);
    std::thread([&] {
        other = OpenClipboard(nullptr);
        if (other) CloseClipboard();
    }).join();
    EXPECT_TRUE(other);
}

// The host hears of new text when the clipboard closes and puts the page's text on it, which
// an edit then pastes.
TEST(Clipboard, HostSeam) {
    std::wstring heard;
    int calls = 0;
    platform::ui_host::SetClipboardListener([&](const std::wstring& text) {
        heard = text;
        ++calls;
    });
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    SetClipboardData(CF_UNICODETEXT, WideBlock(L"в браузер"));
    EXPECT_EQ(calls, 0);
    CloseClipboard();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(heard, L"в браузер");
    // An open and close with no data set in between must not call the listener again.
    ASSERT_TRUE(OpenClipboard(nullptr));
    CloseClipboard();
    EXPECT_EQ(calls, 1) << "nothing new";
    // The listener captures locals by reference, so it has to be removed before they go out of
    // scope.
    platform::ui_host::SetClipboardListener(nullptr);

    ASSERT_TRUE(OpenClipboard(nullptr));
    EXPECT_FALSE(platform::ui_host::PutClipboardText(L"no")) << "held open";
    CloseClipboard();
    ASSERT_TRUE(platform::ui_host::PutClipboardText(L"из браузера"));
    const HWND edit = CreateWindowExW(0, WC_EDITW, L"", WS_POPUP, 0, 0, 100, 20, nullptr, nullptr,
                                      nullptr, nullptr);
    ASSERT_NE(edit, nullptr);
    SendMessageW(edit, WM_PASTE, 0, 0);
    wchar_t text[32];
    GetWindowTextW(edit, text, 32);
    EXPECT_STREQ(text, L"из браузера");
    DestroyWindow(edit);
}

}  // namespace
