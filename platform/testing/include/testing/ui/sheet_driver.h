// Drives a property sheet or wizard as a person does: clicks on its buttons and tabs through
// the thread's input queue, and reads which page shows.
#pragma once

#include "controls/property_sheet.h"
#include "controls/tab_control.h"
#include "testing/ui/dialog_driver.h"
#include "testing/ui/input_driver.h"
#include "user/geometry.h"

namespace platform::testing::ui {

class SheetDriver {
public:
    explicit SheetDriver(HWND sheet) : sheet_(sheet), buttons_(sheet) {}

    HWND sheet() const { return sheet_; }
    // The page showing now; null once the sheet has ended.
    HWND Page() const { return PropSheet_GetCurrentPageHwnd(sheet_); }
    int PageIndex() const { return PropSheet_HwndToIndex(sheet_, Page()); }
    // A driver of the page showing now.
    DialogDriver PageDriver() const { return DialogDriver(Page()); }
    // The page's window at index; null while it was never shown.
    HWND PageAt(int index) const { return PropSheet_IndexToHwnd(sheet_, index); }

    // A click on one of the sheet's buttons (IDOK, IDCANCEL, ID_APPLY_NOW, ID_WIZNEXT, ...).
    SheetDriver& Click(int id) {
        buttons_.Click(id);
        return *this;
    }
    SheetDriver& Ok() { return Click(IDOK); }
    SheetDriver& Cancel() { return Click(IDCANCEL); }
    SheetDriver& Apply() { return Click(ID_APPLY_NOW); }
    SheetDriver& Next() { return Click(ID_WIZNEXT); }
    SheetDriver& Back() { return Click(ID_WIZBACK); }
    SheetDriver& Finish() { return Click(ID_WIZFINISH); }
    // A click on the tab of page index.
    SheetDriver& SelectTab(int index) {
        const HWND tab = PropSheet_GetTabControl(sheet_);
        RECT rect{};
        SendMessageW(tab, TCM_GETITEMRECT, static_cast<WPARAM>(index),
                     reinterpret_cast<LPARAM>(&rect));
        POINT centre{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
        ClientToScreen(tab, &centre);
        time_ += 1'000;
        input_.At(time_).Click(centre);
        return *this;
    }
    bool Enabled(int id) const {
        const HWND item = GetDlgItem(sheet_, id);
        return item != nullptr && IsWindowEnabled(item);
    }
    bool Shown(int id) const {
        const HWND item = GetDlgItem(sheet_, id);
        return item != nullptr && IsWindowVisible(item);
    }
    // The sheet's result once it has ended (-1 before).
    INT_PTR Result() const { return PropSheet_GetResult(sheet_); }
    // For a modeless sheet: delivers what is queued through the sheet's keyboard interface.
    void Pump() const { buttons_.Pump(); }

private:
    HWND sheet_;
    DialogDriver buttons_;
    InputDriver input_;
    DWORD time_ = 500'000;
};

}  // namespace platform::testing::ui
