// The question dialog.
#include "query_dialog.h"

#include "consolesnap/module.h"

#include "user/controls.h"
#include "user/dialog.h"
#include "user/message.h"
#include "user/resource_loaders.h"
#include "user/window.h"

#include <string>

namespace Orvex {

namespace {

constexpr int kIconControl = 296;
constexpr int kQuestionText = 256;
constexpr int kDoNotAskAgainBox = 295;
constexpr UINT kProductNameText = 141;

}  // namespace

// The question is copied, so the caller's text need not outlive the constructor; a null text stays
// null and is shown as empty.
CQueryDialog::CQueryDialog(const wchar_t* text, bool askAgain)
    : doNotAskAgain(!askAgain), question(text != nullptr ? SysAllocString(text) : nullptr) {}

void CQueryDialog::Exchange(bool save) {
    if (!save) {
        CheckDlgButton(kDoNotAskAgainBox, doNotAskAgain ? BST_CHECKED : BST_UNCHECKED);
        SetDlgItemTextW(m_hWnd, kQuestionText, question ? question.get() : L"");
        return;
    }
    doNotAskAgain = IsDlgButtonChecked(kDoNotAskAgainBox) == BST_CHECKED;
    // Without the text control the question keeps its value, though the check box has been taken
    // over already.
    const HWND text = GetDlgItem(kQuestionText);
    if (text == nullptr) return;
    // The buffer has room for the terminator, and the resize cuts to the count really read: 5
    // characters give a buffer of 6 and a string of 5.
    std::wstring value(static_cast<std::size_t>(GetWindowTextLengthW(text)) + 1, L'\0');
    value.resize(static_cast<std::size_t>(
        GetWindowTextW(text, value.data(), static_cast<int>(value.size()))));
    question.reset(SysAllocStringLen(value.data(), static_cast<UINT>(value.size())));
}

LRESULT CQueryDialog::OnInitDialog(UINT, WPARAM, LPARAM, BOOL&) {
    // A system icon loaded with a null instance is shared and must not be destroyed.
    SendDlgItemMessageW(m_hWnd, kIconControl, STM_SETICON,
                        reinterpret_cast<WPARAM>(LoadIconW(nullptr, IDI_QUESTION)), 0);
    SetWindowTextW(m_hWnd, LoadText(kProductNameText).c_str());
    Exchange(false);
    return 0;
}

LRESULT CQueryDialog::OnAnswer(WORD, WORD id, HWND, BOOL&) {
    // Runs for both answers, so the box counts after a "no" too. It comes before EndDialog, while
    // the controls can still be read.
    Exchange(true);
    EndDialog(id == IDOK ? IDYES : IDNO);
    return 0;
}

}  // namespace Orvex
