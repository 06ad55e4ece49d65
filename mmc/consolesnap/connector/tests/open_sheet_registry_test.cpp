// The open-sheet registry: keys by item and object, the front window of an open sheet (its modal
// dialog when it has one), closing every sheet, and leaving on destruction.
#include "connector/open_sheet_registry.h"

#include "user/control_messages.h"
#include "user/focus.h"
#include "user/geometry.h"
#include "user/message.h"
#include "user/window.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace {

// The commands each window heard.
std::map<HWND, std::vector<WPARAM>>& Heard() {
    static std::map<HWND, std::vector<WPARAM>> heard;
    return heard;
}

LRESULT Procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
    if (message == WM_COMMAND) Heard()[hwnd].push_back(wparam);
    return DefWindowProcW(hwnd, message, wparam, lparam);
}

HWND Make(HWND parent, DWORD style) {
    static const ATOM atom = [] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = &Procedure;
        wc.lpszClassName = L"SheetRegistryTest";
        return RegisterClassExW(&wc);
    }();
    EXPECT_NE(atom, 0);
    return CreateWindowExW(0, L"SheetRegistryTest", L"", style | WS_VISIBLE, 0, 0, 100, 100, parent,
                           nullptr, nullptr, nullptr);
}

void Pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
}

// A sheet (top-level) with one page (child).
struct Sheet {
    HWND sheet = Make(nullptr, WS_POPUP);
    HWND page = Make(sheet, WS_CHILD);
    ~Sheet() { DestroyWindow(sheet); }
};

constexpr GUID kTask = {0xA1, 0xB2, 0xC3, {1, 2, 3, 4, 5, 6, 7, 8}};
constexpr GUID kOther = {0xA1, 0xB2, 0xC4, {1, 2, 3, 4, 5, 6, 7, 8}};

// The key is the pair of item and object: neither alone finds the sheet.
TEST(OpenSheetRegistry, FindsBothHalvesOfTheKey) {
    Sheet first;
    Sheet second;
    Orvex::OpenSheetRegistry registry;
    registry.Register(first.page, 3, kTask);
    registry.Register(second.page, 4, GUID_NULL);
    SetForegroundWindow(second.sheet);
    EXPECT_TRUE(registry.ActivateIfOpen(3, kTask));
    EXPECT_EQ(GetForegroundWindow(), first.sheet);
    EXPECT_FALSE(registry.ActivateIfOpen(4, kTask)) << "the same task under another item id";
    EXPECT_FALSE(registry.ActivateIfOpen(3, kOther));
    EXPECT_TRUE(registry.ActivateIfOpen(4, GUID_NULL));
    EXPECT_EQ(GetForegroundWindow(), second.sheet);
    // Asking whether a sheet is open leaves the foreground alone.
    EXPECT_TRUE(registry.IsOpen(3, kTask));
    EXPECT_FALSE(registry.IsOpen(4, kTask));
    EXPECT_FALSE(registry.IsOpen(3, kOther));
    EXPECT_EQ(GetForegroundWindow(), second.sheet);
    // Registering again replaces the key; unregistering forgets it.
    registry.Register(first.page, 5, kOther);
    EXPECT_FALSE(registry.ActivateIfOpen(3, kTask));
    EXPECT_TRUE(registry.ActivateIfOpen(5, kOther));
    registry.Unregister(first.page);
    registry.Unregister(first.page);
    EXPECT_FALSE(registry.ActivateIfOpen(5, kOther));
    EXPECT_EQ(registry.size(), 1u);
    registry.Unregister(second.page);
}

// A sheet that shows a modal dialog is disabled: the dialog comes to the front, not the sheet.
TEST(OpenSheetRegistry, BringsTheModalDialogOfADisabledSheet) {
    Sheet sheet;
    const HWND elsewhere = Make(nullptr, WS_POPUP);
    Orvex::OpenSheetRegistry registry;
    registry.Register(sheet.page, 1, kTask);
    const HWND dialog = Make(sheet.sheet, WS_POPUP);  // owned by the sheet
    EnableWindow(sheet.sheet, FALSE);
    SetForegroundWindow(elsewhere);
    EXPECT_TRUE(registry.ActivateIfOpen(1, kTask));
    EXPECT_EQ(GetForegroundWindow(), dialog);
    EXPECT_NE(GetForegroundWindow(), sheet.sheet);
    registry.Unregister(sheet.page);
    DestroyWindow(dialog);
    DestroyWindow(elsewhere);
}

// CloseAll asks every sheet once per page to cancel; pages that ignore it stay registered, and
// destroying the registry asks again.
TEST(OpenSheetRegistry, CloseAllAsksEverySheet) {
    Heard().clear();
    {
        Orvex::OpenSheetRegistry empty;
        empty.CloseAll();
    }
    Pump();
    EXPECT_TRUE(Heard().empty()) << "an empty registry asks nobody";
    Sheet sheet;
    const HWND secondPage = Make(sheet.sheet, WS_CHILD);
    {
        Orvex::OpenSheetRegistry registry;
        registry.Register(sheet.page, 1, kTask);
        registry.Register(secondPage, 1, kTask);
        registry.CloseAll();
        Pump();
        EXPECT_EQ(Heard()[sheet.sheet], (std::vector<WPARAM>{IDCANCEL, IDCANCEL}));
        EXPECT_EQ(registry.size(), 2u) << "entries stay until the pages are destroyed";
        Heard().clear();
    }
    Pump();
    EXPECT_EQ(Heard()[sheet.sheet], (std::vector<WPARAM>{IDCANCEL, IDCANCEL}))
        << "destruction closes every sheet";
}

}  // namespace
