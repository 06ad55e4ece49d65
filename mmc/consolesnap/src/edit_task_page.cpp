// The custom scan task page's handlers.
#include "edit_task_page.h"

#include "consolesnap/module.h"

#include "user/controls.h"
#include "user/dialog.h"

namespace Orvex {

namespace {

constexpr int kLinkCheck = 506;
constexpr int kHeuristicCheck = 564;
constexpr int kHeuristicLevel = 565;
// "Применять <h=1>доверенную зону</h>"
constexpr UINT kTrustedZoneText = 654;

}  // namespace

CEditTaskPage::CEditTaskPage(const ConnectionHolder& connection, int* cleanPages, int* pages,
                             int itemId, const GUID& objectId)
    : CSmartPropertyPage(208, connection, cleanPages, pages, itemId, objectId) {}

LRESULT CEditTaskPage::OnInitDialog(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled) {
    CSmartPropertyPage::OnInitDialog(message, wparam, lparam, handled);
    if (const HWND box = GetDlgItem(kLinkCheck)) {
        linkCheck_.SubclassWindow(box);
        linkCheck_.SetText(LoadText(kTrustedZoneText));
        linkCheck_.Enable(::IsWindowEnabled(box) != FALSE);
    }
    BOOL ignored = TRUE;
    OnHeuristicClicked(BN_CLICKED, kHeuristicCheck, nullptr, ignored);
    return 0;
}

LRESULT CEditTaskPage::OnTextChanged(WORD, WORD, HWND, BOOL&) {
    ::EnableWindow(::GetDlgItem(GetParent(), IDOK), TRUE);
    SetDirty(true);
    return 0;
}

LRESULT CEditTaskPage::OnDrawItem(UINT, WPARAM wparam, LPARAM lparam, BOOL& handled) {
    const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lparam);
    if (item == nullptr) return 0;
    if (wparam == kLinkCheck) return linkCheck_.DrawItem(item);
    handled = FALSE;
    return 0;
}

LRESULT CEditTaskPage::OnCheckClicked(WORD, WORD id, HWND, BOOL&) {
    SetDirty(true);
    if (id == kLinkCheck) linkCheck_.Toggle();
    return 0;
}

LRESULT CEditTaskPage::OnHeuristicClicked(WORD, WORD, HWND control, BOOL&) {
    if (control != nullptr) SetDirty(true);
    const HWND box = GetDlgItem(kHeuristicCheck);
    if (box == nullptr || !::IsWindowEnabled(box)) return 0;
    const bool checked = ::SendMessageW(box, BM_GETCHECK, 0, 0) == BST_CHECKED;
    heuristic_ = checked ? 1 : 0;
    EnableControl(kHeuristicLevel, checked);
    return 0;
}

LRESULT CEditTaskPage::OnHScroll(UINT, WPARAM, LPARAM lparam, BOOL& handled) {
    if (reinterpret_cast<HWND>(lparam) != GetDlgItem(kHeuristicLevel)) {
        handled = FALSE;
        return 0;
    }
    SetDirty(true);
    return 0;
}

}  // namespace Orvex
