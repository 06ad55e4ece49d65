// The settings file pages.
#include "path_pages.h"

#include "consolesnap/module.h"

#include "user/common_dialogs.h"
#include "user/controls.h"
#include "user/dialog.h"
#include "user/message.h"
#include "user/resource_loaders.h"
#include "user/window.h"

#include <new>
#include <vector>

namespace Orvex {

namespace {

// Lets the user type or browse for a settings file path and hands it to the wizard's sheet on
// Next. The base page keeps path_ in step with the edit box: a change there reaches PathChanged,
// which rereads the text and offers Next only when it is not empty. Browse runs FileDialog, which
// takes flags, filter and the system dialog to show from the derived page. The export and import
// pages supply those parts, and their OnWizardNext turns the sheet's yes or no into 0 or -1.
constexpr int kPathEdit = 496;
constexpr int kTasksIcon = 506;
constexpr int kTasksText = 495;
constexpr int kClosingText = 571;
// Sizes both the buffer and nMaxFile, so the dialog is never told of more room than was allocated.
constexpr DWORD kFileBufferCharacters = 0xFFFF;
constexpr DWORD kTitleBufferCharacters = 260;
// The structure without its trailing reserved fields.
constexpr DWORD kDialogStructureSize = 88;
constexpr DWORD kCommonFlags = OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_SHAREAWARE |
                               OFN_EXPLORER | OFN_ENABLESIZING | OFN_FORCESHOWHIDDEN;

// Gives an empty string for a null window too, since the reported length is then 0.
std::wstring WindowTextOf(HWND window) {
    const int length = ::GetWindowTextLengthW(window);
    if (length <= 0) return std::wstring();
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    // The count passed includes the terminator, the count returned does not: for 8 characters the
    // buffer holds 9 and is cut back to 8. The reported length may exceed the real one, so the
    // copied count decides.
    text.resize(static_cast<std::size_t>(::GetWindowTextW(window, text.data(), length + 1)));
    return text;
}

// Adds one text and pattern pair, each closed by its own null. The caller must add one more null
// after the last pair, because the dialog reads pairs until it meets an empty string.
void AppendFilter(std::wstring& filter, UINT text, const wchar_t* pattern) {
    filter += LoadText(text);
    filter += L'\0';
    filter += pattern;
    filter += L'\0';
}

}  // namespace

ChoosePathProppageBase::ChoosePathProppageBase(WORD dialogId, const std::wstring& headerTitle,
                                               UINT cancelPrompt)
    : WizardInteriorProppageBase(dialogId, headerTitle), cancelPrompt_(cancelPrompt) {}

bool ChoosePathProppageBase::OnSetActive() {
    PropSheet_SetWizButtons(GetParent(), PSWIZB_BACK);
    // Coming back to the page with a path still in the box must offer Next again, so the buttons
    // are worked out anew once the window exists.
    if (m_hWnd != nullptr && ::IsWindow(m_hWnd)) PathChanged();
    return true;
}

std::wstring ChoosePathProppageBase::GetCancelPromptText() const { return LoadText(cancelPrompt_); }

void ChoosePathProppageBase::PathChanged() {
    path_ = WindowTextOf(GetDlgItem(kPathEdit));
    PropSheet_SetWizButtons(GetParent(), path_.empty() ? PSWIZB_BACK : PSWIZB_BACK | PSWIZB_NEXT);
}

LRESULT ChoosePathProppageBase::OnPathChanged(WORD, WORD, HWND, BOOL&) {
    PathChanged();
    return 0;
}

LRESULT ChoosePathProppageBase::OnBrowse(WORD, WORD, HWND, BOOL&) {
    std::wstring chosen;
    if (!FileDialog(chosen)) return 0;
    path_ = chosen;
    // On a single-line edit box this raises EN_CHANGE, so OnPathChanged runs and updates the
    // buttons; no separate call is needed here.
    SetDlgItemText(kPathEdit, path_.c_str());
    return 0;
}

LRESULT ChoosePathProppageBase::OnWizardNextNotify(int, LPNMHDR header, BOOL& handled) {
    // A notification from another window is left unhandled so that the chained message maps can
    // still see it.
    if (header->hwndFrom != GetParent()) {
        handled = FALSE;
        return 0;
    }
    return OnWizardNext();
}

bool ChoosePathProppageBase::FileDialog(std::wstring& chosen) {
    std::vector<wchar_t> buffer;
    std::vector<wchar_t> title;
    try {
        buffer.assign(kFileBufferCharacters, L'\0');
        title.assign(kTitleBufferCharacters, L'\0');
    } catch (const std::bad_alloc&) {
        // Running out of memory looks like a cancel to OnBrowse: path_ and the edit box stay as
        // they were.
        return false;
    }
    // The dialog structure only points into filter_, so the string must stay unchanged until the
    // dialog returns.
    filter_ = BuildFilter();
    OPENFILENAMEW dialog{};
    dialog.lStructSize = kDialogStructureSize;
    dialog.hwndOwner = ::GetActiveWindow();
    dialog.lpstrFilter = filter_.c_str();
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = buffer.data();
    dialog.nMaxFile = kFileBufferCharacters;
    dialog.lpstrFileTitle = title.data();
    dialog.nMaxFileTitle = kTitleBufferCharacters;
    dialog.Flags = GetFileDialogFlags();
    dialog.lpstrDefExt = L"xml";
    if (ShowFileDialog(dialog) != 1) return false;
    // Guarantees a terminator before the buffer is read as a C string.
    buffer.back() = L'\0';
    chosen = buffer.data();
    return true;
}

// ---- export

ChooseExportPathProppage::ChooseExportPathProppage(ExportFileOpener* sheet)
    : ChoosePathProppageBase(350, LoadText(558), 601), sheet_(sheet) {}

int ChooseExportPathProppage::OnWizardNext() {
    if (sheet_ == nullptr) return 0;
    return sheet_->OpenExportFile(path()) ? 0 : -1;
}

DWORD ChooseExportPathProppage::GetFileDialogFlags() const {
    return kCommonFlags | OFN_CREATEPROMPT;
}

BOOL ChooseExportPathProppage::ShowFileDialog(OPENFILENAMEW& dialog) {
    return ::GetSaveFileNameW(&dialog);
}

std::wstring ChooseExportPathProppage::NormalizePath(const std::wstring& path) const {
    static const std::wstring extension = L".xml";
    // The length test must come first: size() is unsigned, so for a 3-character path the
    // subtraction would wrap and compare would throw.
    if (path.size() >= extension.size() &&
        path.compare(path.size() - extension.size(), extension.size(), extension) == 0) {
        return path;
    }
    return path + extension;
}

std::wstring ChooseExportPathProppage::BuildFilter() const {
    std::wstring filter;
    AppendFilter(filter, 552, L"*.xml");
    filter += L'\0';
    return filter;
}

// ---- import

ChooseImportPathProppage::ChooseImportPathProppage(ImportFileChecker* sheet)
    : ChoosePathProppageBase(355, LoadText(559), 602), sheet_(sheet) {}

LRESULT ChooseImportPathProppage::OnInitDialog() {
    const HWND icon = GetDlgItem(kTasksIcon);
    // The stock icon is shared by the system, so it needs no DestroyIcon.
    if (icon != nullptr) {
        ::SendMessageW(icon, STM_SETICON,
                       reinterpret_cast<WPARAM>(::LoadIconW(nullptr, IDI_INFORMATION)), 0);
    }
    return 0;
}

int ChooseImportPathProppage::OnWizardNext() {
    if (sheet_ == nullptr) return -1;
    return sheet_->CheckImportFile(path()) ? 0 : -1;
}

DWORD ChooseImportPathProppage::GetFileDialogFlags() const {
    // This binds only the file dialog; a path typed into the edit box goes unchecked until the
    // sheet's CheckImportFile.
    return kCommonFlags | OFN_FILEMUSTEXIST;
}

BOOL ChooseImportPathProppage::ShowFileDialog(OPENFILENAMEW& dialog) {
    return ::GetOpenFileNameW(&dialog);
}

std::wstring ChooseImportPathProppage::BuildFilter() const {
    std::wstring filter;
    AppendFilter(filter, 552, L"*.xml");
    AppendFilter(filter, 615, L"*.*");
    filter += L'\0';
    return filter;
}

LRESULT ChooseImportPathProppageWithoutText::OnInitDialog() {
    // The base fills the icon first; the loop below then hides it together with its text.
    ChooseImportPathProppage::OnInitDialog();
    for (const int id : {kTasksIcon, kTasksText}) {
        const HWND item = GetDlgItem(id);
        if (item != nullptr) ::ShowWindow(item, SW_HIDE);
    }
    if (flag_ == 0) SetDlgItemText(kClosingText, LoadText(830).c_str());
    return 0;
}

}  // namespace Orvex
