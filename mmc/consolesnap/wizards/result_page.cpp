// The result page.
#include "result_page.h"

#include "consolesnap/module.h"

#include "controls/rich_edit.h"
#include "user/control_messages.h"
#include "user/draw.h"
#include "user/menu.h"
#include "user/message.h"
#include "user/window.h"

namespace Orvex {

namespace {

// Shows the report items in a tree and the description of the selected line below it. The items
// must be set before OnInitDialog, the one place where the tree is filled, and outcome must be set
// before Next is pressed. Activating the page disables closing the sheet; the export and import
// pages enable it again in OnWizardNext and pick the dialog that follows.
constexpr int kTree = 1000;
constexpr int kDescription = 1004;

// The dialog of the outcome page for 0, 1 and 2; 0 for any other outcome.
int OutcomePage(int outcome, int finish, int warning, int error) {
    switch (outcome) {
        case 0:
            return finish;
        case 1:
            return warning;
        case 2:
            return error;
        default:
            return 0;
    }
}

}  // namespace

ResultProppage::ResultProppage(const std::wstring& title, const std::wstring& headerTitle)
    : WizardInteriorProppageBase(615, headerTitle), title_(title) {
    m_psp.dwFlags |= PSP_USETITLE;
    // The page structure keeps a bare pointer into title_, so the string must not change or be
    // destroyed while the sheet may read it.
    m_psp.pszTitle = title_.c_str();
}

bool ResultProppage::OnSetActive() {
    PropSheet_SetWizButtons(GetParent(), PSWIZB_NEXT);
    // The close box and Alt+F4 are inert while the result shows.
    EnableSheetClose(false);
    return true;
}

void ResultProppage::EnableSheetClose(bool enable) {
    if (const HMENU menu = ::GetSystemMenu(GetParent(), FALSE)) {
        ::EnableMenuItem(menu, static_cast<UINT>(SC_CLOSE),
                         MF_BYCOMMAND | (enable ? MF_ENABLED : (MF_DISABLED | MF_GRAYED)));
    }
}

LRESULT ResultProppage::OnInitDialog() {
    const HWND tree = GetDlgItem(kTree);
    if (tree == nullptr) return 0;
    const HWND description = GetDlgItem(kDescription);
    if (description != nullptr) {
        ::SendMessageW(description, EM_SETBKGNDCOLOR, 0,
                       static_cast<LPARAM>(::GetSysColor(COLOR_BTNFACE)));
    }
    tree_.Attach(tree);
    // The tree lines hold raw pointers to these items, and items_ keeps them alive. Replacing the
    // items later would leave lines pointing at freed objects.
    for (const auto& item : items_) {
        if (item) item->InsertIntoTree(tree_, TVI_ROOT, TVI_LAST);
    }
    return 0;
}

LRESULT ResultProppage::OnSelectionChanged(int, LPNMHDR header, BOOL&) {
    const auto* change = reinterpret_cast<const NMTREEVIEWW*>(header);
    const auto* item = reinterpret_cast<const ResultReportItem*>(change->itemNew.lParam);
    // A selection without an item, such as an emptied one, clears the description.
    const std::wstring text = item != nullptr ? item->GetDescription() : std::wstring();
    if (m_hWnd != nullptr && ::IsWindow(m_hWnd)) {
        // Code page 1200 marks the text as UTF-16, and ST_DEFAULT replaces the previous
        // description instead of adding to it.
        SETTEXTEX how{ST_DEFAULT, 1200};
        ::SendMessageW(GetDlgItem(kDescription), EM_SETTEXTEX, reinterpret_cast<WPARAM>(&how),
                       reinterpret_cast<LPARAM>(text.c_str()));
    }
    return 0;
}

LRESULT ResultProppage::OnWizardNextNotify(int, LPNMHDR header, BOOL& handled) {
    if (header->hwndFrom != GetParent()) {
        handled = FALSE;
        return 0;
    }
    return OnWizardNext();
}

ExportResultProppage::ExportResultProppage() : ResultProppage(LoadText(573), LoadText(812)) {}

int ExportResultProppage::OnWizardNext() {
    // Undoes the lock set in OnSetActive, so that the outcome page can be closed.
    EnableSheetClose(true);
    return OutcomePage(outcome, 347, 356, 353);
}

ImportResultProppage::ImportResultProppage() : ResultProppage(LoadText(829), LoadText(813)) {}

int ImportResultProppage::OnWizardNext() {
    // The same unlocking as on export; an outcome of 1, for example, then leads to dialog 357.
    EnableSheetClose(true);
    return OutcomePage(outcome, 349, 357, 354);
}

}  // namespace Orvex
