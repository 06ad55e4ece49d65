// The message text editors: initial states, the OK rule, the macro popup and the default text.
#include "message_text_dialog.h"

#include "notification_texts.h"

#include "consolesnap/module.h"

#include "kernel/owners.h"
#include "user/controls.h"
#include "user/dialog.h"
#include "user/focus.h"
#include "user/input.h"
#include "user/menu.h"
#include "user/message.h"
#include "user/message_box.h"
#include "user/resource_loaders.h"

namespace Orvex {

namespace {

// Edits a notification template in a working copy and writes it to the caller's string only when
// OK is pressed. Data exchange moves text between the edit control and that copy. Typing,
// inserting a macro and restoring the default all lead to the same check, which enables OK only
// for a text with visible characters. The two derived dialogs differ only in the default text they
// supply.
constexpr WORD kDialogId = 116;
constexpr int kTextEdit = 1014;
constexpr int kMacroButton = 1015;
constexpr int kDefaultButton = 557;

constexpr UINT kProductNameText = 141;
constexpr UINT kRestoreDefaultText = 785;

struct Macro {
    UINT name_text;
    UINT command;
    const wchar_t* macro;
};

// The command ids must stay distinct, because the lookup takes the first match: choosing 40005
// from the popup inserts %OBJECT%.
constexpr Macro kMacros[] = {
    {618, 40001, L"%EVENT_TYPE%"},    {627, 40002, L"%EVENT_SEVERITY%"},
    {620, 40004, L"%FROM_COMPUTER%"}, {621, 40005, L"%OBJECT%"},
    {619, 40006, L"%EVENT_REASON%"},  {622, 40007, L"%VIRUS_NAME%"},
    {623, 40008, L"%VIRUS_TYPE%"},    {624, 40009, L"%USER_NAME%"},
    {628, 40010, L"%USER_COMPUTER%"}, {617, 40011, L"%EVENT_TIME%"},
    {625, 32840, L"%ERROR_CODE%"},    {626, 32841, L"%TASK_NAME%"},
};

const Macro* FindMacro(UINT command) {
    for (const Macro& macro : kMacros) {
        if (macro.command == command) return &macro;
    }
    return nullptr;
}

// A text of spaces and line breaks finds nothing and counts as empty; a tab is not in the set and
// counts as visible.
bool HoldsVisibleText(const std::wstring& text) {
    return text.find_first_not_of(L" \r\n") != std::wstring::npos;
}

using unique_menu = platform::unique_any<HMENU, &DestroyMenu>;

}  // namespace

// result_ is bound to the caller's string, so that string must outlive the dialog; editedText_ is
// a separate copy.
MessageTextDlg::MessageTextDlg(const ConnectionHolder& connection, std::wstring& text, bool locked,
                               bool defaultDisabled, LONG eventType)
    : CSmartDialog(kDialogId, connection),
      eventType_(eventType),
      editedText_(text),
      result_(text),
      locked_(locked),
      defaultAllowed_(!defaultDisabled) {
    // A name the resources lack would make a blank item; it is left out.
    for (const Macro& macro : kMacros) {
        std::wstring name = LoadText(macro.name_text);
        // The map orders the popup by display name, not by table order, and keeps the first of two
        // equal names.
        if (!name.empty()) macroMenu_.emplace(std::move(name), macro.command);
    }
}

LRESULT MessageTextDlg::OnInitDialog(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled) {
    CSmartDialog::OnInitDialog(message, wparam, lparam, handled);
    DoDataExchange(FALSE);
    EnableControl(kMacroButton, !locked_);
    EnableControl(kTextEdit, !locked_);
    // Only an edit confirms: the text as given is no change.
    EnableControl(IDOK, false);
    EnableControl(kDefaultButton, !locked_ && defaultAllowed_);
    return TRUE;
}

LRESULT MessageTextDlg::OnOK(WORD, WORD, HWND, BOOL&) {
    // When the exchange fails, the caller receives an empty text instead of whatever the copy last
    // held.
    if (!DoDataExchange(TRUE)) editedText_.clear();
    result_ = editedText_;
    EndDialog(IDOK);
    return 0;
}

LRESULT MessageTextDlg::OnCancel(WORD, WORD, HWND, BOOL&) {
    EndDialog(IDCANCEL);
    return 0;
}

LRESULT MessageTextDlg::OnMacroButton(WORD, WORD, HWND, BOOL&) {
    POINT at{};
    if (!GetCursorPos(&at)) return 0;
    const unique_menu menu(CreatePopupMenu());
    if (!menu) return 0;
    for (const auto& [name, command] : macroMenu_) {
        AppendMenuW(menu.get(), MF_STRING, command, name.c_str());
    }
    // A popup menu closes on a click elsewhere only if its owner window is in the foreground.
    SetForegroundWindow(m_hWnd);
    // The choice comes back as WM_COMMAND.
    TrackPopupMenu(menu.get(), TPM_LEFTBUTTON, at.x, at.y, 0, m_hWnd, nullptr);
    return 0;
}

LRESULT MessageTextDlg::OnDefaultButton(WORD, WORD, HWND, BOOL&) {
    const int answer =
        MessageBoxW(m_hWnd, LoadText(kRestoreDefaultText).c_str(),
                    LoadText(kProductNameText).c_str(), MB_ICONWARNING | MB_OKCANCEL);
    if (answer != IDOK) return 0;
    editedText_ = GetDefaultText();
    DoDataExchange(FALSE, kTextEdit);
    // Setting a multi-line edit's text sends no EN_CHANGE.
    UpdateOkButton();
    return 0;
}

LRESULT MessageTextDlg::OnTextChanged(WORD, WORD, HWND, BOOL&) {
    UpdateOkButton();
    return 0;
}

// Mapped to every WM_COMMAND the entries above it leave over, so an id outside the table is handed
// back for the base dialog. A macro replaces the selection, or goes in at the caret when nothing
// is selected.
LRESULT MessageTextDlg::OnMacroCommand(UINT, WPARAM wparam, LPARAM, BOOL& handled) {
    const Macro* macro = FindMacro(LOWORD(wparam));
    if (macro == nullptr) {
        handled = FALSE;
        return 0;
    }
    DoDataExchange(TRUE, kTextEdit);
    // The edit's EN_CHANGE updates OK.
    SendDlgItemMessageW(m_hWnd, kTextEdit, EM_REPLACESEL, FALSE,
                        reinterpret_cast<LPARAM>(macro->macro));
    return 0;
}

// The edit is read first because the check looks at the copy, not at the control.
void MessageTextDlg::UpdateOkButton() {
    DoDataExchange(TRUE, kTextEdit);
    EnableControl(IDOK, HoldsVisibleText(editedText_));
}

std::wstring AdminMsgTextDlg::GetDefaultText() { return DefaultAdminNotificationText(eventType()); }

std::wstring UserMsgTextDlg::GetDefaultText() { return DefaultUserNotificationText(eventType()); }

}  // namespace Orvex
