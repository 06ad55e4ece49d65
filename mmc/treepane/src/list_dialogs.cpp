// The extension-mask and exclusion list dialogs and the list texts.
#include "list_dialogs.h"

#include "module.h"

#include "tool/system/string_tokenizer.h"

#include "controls/list_view.h"
#include "user/control_messages.h"
#include "user/dialog.h"
#include "user/focus.h"
#include "user/message.h"
#include "user/message_box.h"
#include "user/paint.h"
#include "user/window.h"

#include <algorithm>

namespace Orvex::TreePane {

namespace {

// The message maps in the header repeat these control ids as plain numbers, so a changed id has to
// be changed there too.
constexpr int kEdit = 1049;
constexpr int kList = 1050;
constexpr int kAdd = 208;
constexpr int kDelete = 338;
constexpr UINT kCaption = 5051;
constexpr std::size_t kMaxRowText = 2000;
constexpr int kMaxMeasured = 10000;

// The literals are joined as they stand, so each line needs its closing ';' or its last mask would
// run into the first one of the next line.
constexpr wchar_t kDefaultMasks[] =
    L"*.386;*.acm;*.ade;*.adp;*.asp;*.asx;*.ax;*.bas;*.bat;*.bin;*.chm;*.cla;*.clas*;*.cmd;*.com;"
    L"*.cpl;*.crt;*.dll;*.dpl;*.drv;*.dvb;*.dwg;*.efi;*.emf;*.eml;*.exe;*.fon;*.fpm;*.hlp;*.hta;"
    L"*.htm;*.html*;*.htt;*.ico;*.inf;*.ini;*.ins;*.isp;*.jpg;*.jpe;*.jpeg;*.js;*.jse;*.lnk;*.mbx;"
    L"*.msc;*.msg;*.msi;*.msp;*.mst;*.nvs;*.nws;*.ocx;*.oft;*.otm;*.pcd;*.pdf;*.php;*.pht;*.phtm*;"
    L"*.pif;*.plg;*.png;*.pot;*.prf;*.prg;*.reg;*.rsc;*.rtf;*.scf;*.scr;*.sct;*.shb;*.shs;*.sht;"
    L"*.shtm*;*.swf;*.sys;*.the;*.them*;*.tsp;*.url;*.vb;*.vbe;*.vbs;*.vxd;*.wma;*.wmf;*.wmv;*.wsc;"
    L"*.wsf;*.wsh;*.do?;*.md?;*.mp?;*.ov?;*.pp?;*.vs?;*.xl?;*.docm;*.docx;*.dotm;*.dotx;*.potm;"
    L"*.potx;*.ppam;*.ppsm;*.ppsx;*.pptm;*.pptx;*.sldm;*.sldx;*.thmx;*.xlam;*.xlsb;*.xlsm;*.xlsx;"
    L"*.xltm;*.xltx;";

// Reads into a buffer with one character more than the limit, for the terminator, then cuts it to
// the length the list reports. The clamp keeps an unexpected result from giving a bad size.
std::wstring RowText(HWND list, int row) {
    std::wstring text(kMaxRowText + 1, L'\0');
    LVITEMW item{};
    item.iSubItem = 0;
    item.pszText = text.data();
    item.cchTextMax = static_cast<int>(text.size());
    const auto length = ::SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(row),
                                       reinterpret_cast<LPARAM>(&item));
    text.resize(static_cast<std::size_t>(std::clamp<LRESULT>(length, 0, kMaxRowText)));
    return text;
}

void InsertRow(HWND list, int index, const std::wstring& text) {
    LVITEMW item{};
    item.mask = LVIF_TEXT;
    item.iItem = index;
    // The list only reads and copies the text on insertion, so the cast does not expose the string
    // to changes.
    item.pszText = const_cast<wchar_t*>(text.c_str());
    ::SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
}

}  // namespace

std::wstring JoinListItems(const std::vector<std::wstring>& items) {
    std::wstring text;
    for (const std::wstring& item : items) {
        // Tests the text built so far, not the position, so empty items at the front put no
        // separator before the first real one. "*.exe" and "*.dll" give "*.exe; *.dll".
        if (!text.empty()) text += L"; ";
        text += item;
    }
    return text;
}

std::vector<std::wstring> SplitListText(const std::wstring& text) {
    std::vector<std::wstring> items;
    // The space counts as a separator too, which undoes the "; " of JoinListItems without leaving
    // blanks on the items. An item that itself contains a space comes back as two.
    StringTokenizer tokenizer(text.c_str(), L",; ");
    std::wstring token;
    while (tokenizer.NextToken(token)) items.push_back(token);
    return items;
}

std::vector<std::wstring> DefaultExtensionMasks() {
    std::vector<std::wstring> masks;
    StringTokenizer tokenizer(kDefaultMasks, L",; ");
    std::wstring token;
    while (tokenizer.NextToken(token)) {
        // Drops tokens too short to hold anything after "*.": "*.ax" has four characters and
        // stays, "*." would not.
        if (token.size() > 2) masks.push_back(token);
    }
    return masks;
}

// The dialogs' shared part.

CListEditDialog::CListEditDialog(WORD dialogId, LONG taskType, std::vector<std::wstring>* items)
    : CSmartDialog(dialogId), taskType_(taskType), items_(items) {}

// Has to run once, before the first FitColumn, because it creates the column and sets the least
// width used there. For a list 300 pixels wide and a margin of 20, the column starts at 275 and
// its least width is 280.
void CListEditDialog::PrepareList(int minWidthMargin) {
    // On a single-line edit this also raises EN_CHANGE, and OnEditChange then disables the add
    // button.
    SetDlgItemTextW(m_hWnd, kEdit, L"");
    const HWND list = GetDlgItem(kList);
    if (list == nullptr) return;
    ::SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
    RECT rect{};
    ::GetWindowRect(list, &rect);
    const int width = rect.right - rect.left;
    LVCOLUMNW column{};
    column.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT;
    column.fmt = LVCFMT_LEFT;
    column.cx = width - 25;
    column.pszText = const_cast<wchar_t*>(L"extensions");
    ::SendMessageW(list, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&column));
    minColumnWidth_ = width - minWidthMargin;
}

void CListEditDialog::FillList(bool skipEmpty) {
    const HWND list = GetDlgItem(kList);
    if (list == nullptr || items_ == nullptr) return;
    ::SendMessageW(list, LVM_DELETEALLITEMS, 0, 0);
    // Counted apart from the items, so that skipped ones leave no gap. Row numbers therefore need
    // not match positions in items_.
    int row = 0;
    for (const std::wstring& item : *items_) {
        if (skipEmpty && item.empty()) continue;
        InsertRow(list, row++, item);
    }
}

// Measures each row's text in the dialog's font and has to be called again whenever rows change.
// With a least width of 280, a widest text of 290 gives 297, while one of 100 leaves 280.
void CListEditDialog::FitColumn() {
    const HWND list = GetDlgItem(kList);
    if (list == nullptr) return;
    int widest = 0;
    if (const HDC dc = ::GetDC(m_hWnd)) {
        const auto font = reinterpret_cast<HFONT>(SendMessage(WM_GETFONT, 0, 0));
        const HGDIOBJ previous = font != nullptr ? ::SelectObject(dc, font) : nullptr;
        for (int row = 0, rows = RowCount(); row < rows; ++row) {
            const std::wstring text = RowText(list, row);
            SIZE size{};
            ::GetTextExtentPoint32W(dc, text.c_str(),
                                    std::min(static_cast<int>(text.size()), kMaxMeasured), &size);
            widest = std::max(widest, static_cast<int>(size.cx));
        }
        if (previous != nullptr) ::SelectObject(dc, previous);
        ::ReleaseDC(m_hWnd, dc);
    }
    ::SendMessageW(list, LVM_SETCOLUMNWIDTH, 0,
                   static_cast<LPARAM>(std::max(minColumnWidth_, widest + 7)));
}

void CListEditDialog::UpdateButtons() {
    const HWND list = GetDlgItem(kList);
    const bool selected = list != nullptr && ::SendMessageW(list, LVM_GETSELECTEDCOUNT, 0, 0) > 0;
    if (const HWND remove = GetDlgItem(kDelete)) ::EnableWindow(remove, selected ? TRUE : FALSE);
}

std::wstring CListEditDialog::EditText() const {
    const HWND edit = ::GetDlgItem(m_hWnd, kEdit);
    if (edit == nullptr) return std::wstring();
    // One character more than the reported length, for the terminator. That length may be larger
    // than the real one, so the count actually copied sets the final size.
    std::wstring text(static_cast<std::size_t>(std::max(::GetWindowTextLengthW(edit), 0)) + 1,
                      L'\0');
    text.resize(static_cast<std::size_t>(
        std::max(::GetWindowTextW(edit, text.data(), static_cast<int>(text.size())), 0)));
    return text;
}

void CListEditDialog::Refuse(UINT text, bool refocus) {
    MessageBoxW(m_hWnd, LoadText(text).c_str(), LoadText(kCaption).c_str(), MB_ICONERROR);
    if (refocus) {
        if (const HWND edit = GetDlgItem(kEdit)) ::SetFocus(edit);
    }
}

int CListEditDialog::RowCount() const {
    const HWND list = ::GetDlgItem(m_hWnd, kList);
    return list != nullptr ? static_cast<int>(::SendMessageW(list, LVM_GETITEMCOUNT, 0, 0)) : 0;
}

LRESULT CListEditDialog::OnEditChange(WORD, WORD, HWND, BOOL&) {
    if (const HWND add = GetDlgItem(kAdd)) ::EnableWindow(add, EditText().empty() ? FALSE : TRUE);
    return 0;
}

LRESULT CListEditDialog::OnDelete(WORD, WORD, HWND, BOOL&) {
    if (const HWND list = GetDlgItem(kList); list != nullptr && items_ != nullptr) {
        // Goes from the last row up, because deleting a row shifts those below it: with rows 1 and
        // 3 selected, removing 1 first would turn 3 into 2.
        for (int row = RowCount() - 1; row >= 0; --row) {
            if ((::SendMessageW(list, LVM_GETITEMSTATE, static_cast<WPARAM>(row), LVIS_SELECTED) &
                 LVIS_SELECTED) == 0) {
                continue;
            }
            // Looked up by text, since rows and items can be in a different order, and read before
            // the row is deleted. One row removes at most one item, the first that is equal.
            const auto found = std::find(items_->begin(), items_->end(), RowText(list, row));
            if (found != items_->end()) items_->erase(found);
            ::SendMessageW(list, LVM_DELETEITEM, static_cast<WPARAM>(row), 0);
        }
    }
    // Virtual, so in the extension dialog deleting the last row also disables the OK button.
    UpdateButtons();
    FitColumn();
    return 0;
}

LRESULT CListEditDialog::OnListClick(int, NMHDR*, BOOL&) {
    UpdateButtons();
    return 0;
}

// The pressed button's id becomes the dialog's result. The items were already changed in place by
// then, so a caller that wants cancelling to drop the edits must edit a copy and keep it only on
// IDOK.
LRESULT CListEditDialog::OnClose(WORD, WORD id, HWND, BOOL&) {
    EndDialog(id);
    return 0;
}

// The extension masks.

ExtensionsDlg::ExtensionsDlg(LONG taskType, std::vector<std::wstring>* masks)
    : CListEditDialog(IDD, taskType, masks) {}

int ExtensionsDlg::GetHelpTopic() {
    if (taskType_ == 4097) return 11093;
    if (taskType_ == 513) return 82101;
    return 14424;
}

// Adds the rule that an empty mask list cannot be confirmed with the OK button. The base class
// handlers reach this override as well.
void ExtensionsDlg::UpdateButtons() {
    CListEditDialog::UpdateButtons();
    if (const HWND ok = GetDlgItem(IDOK)) ::EnableWindow(ok, RowCount() > 0 ? TRUE : FALSE);
}

LRESULT ExtensionsDlg::OnInit(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled) {
    CSmartDialog::OnInitDialog(message, wparam, lparam, handled);
    // The order matters: the column must exist before rows are added, and the last two calls look
    // at the rows.
    PrepareList(20);
    FillList(false);
    UpdateButtons();
    FitColumn();
    return TRUE;
}

// Takes the bare extension and adds "*." itself, so "txt" is stored as "*.txt". A typed dot is
// refused, and so is "tar.gz", but '?' and '*' pass: "do?" becomes "*.do?". The duplicate check
// compares the finished mask exactly, with case.
LRESULT ExtensionsDlg::OnAdd(WORD, WORD, HWND, BOOL&) {
    const std::wstring text = EditText();
    if (text.empty()) {
        Refuse(5047, false);
    } else if (text.find_first_of(L";. \\/\"<>|:") != std::wstring::npos) {
        Refuse(5050, false);
    } else if (const std::wstring mask = L"*." + text;
               items_ != nullptr &&
               std::find(items_->begin(), items_->end(), mask) != items_->end()) {
        Refuse(5048, false);
    } else if (items_ != nullptr) {
        // The mask declared in the condition above is still in scope here. Row and item both go to
        // the end, so the two orders stay alike.
        if (const HWND list = GetDlgItem(1050)) InsertRow(list, RowCount(), mask);
        items_->push_back(mask);
        SetDlgItemTextW(m_hWnd, 1049, L"");
    }
    UpdateButtons();
    FitColumn();
    return 0;
}

LRESULT ExtensionsDlg::OnDefault(WORD, WORD, HWND, BOOL&) {
    if (MessageBoxW(m_hWnd, LoadText(5196).c_str(), LoadText(kCaption).c_str(),
                    MB_OKCANCEL | MB_ICONQUESTION) != IDOK) {
        return 0;
    }
    // Replaces the whole list, typed masks included, which is why it asks first. The assignment
    // fills the caller's own vector.
    if (items_ != nullptr) *items_ = DefaultExtensionMasks();
    FillList(false);
    SetDlgItemTextW(m_hWnd, 1049, L"");
    UpdateButtons();
    FitColumn();
    return 0;
}

// The excluded objects and threats.

ObjectExcludeDlg::ObjectExcludeDlg(LONG taskType, std::vector<std::wstring>* names, WORD dialogId)
    : CListEditDialog(dialogId != 0 ? dialogId : 124, taskType, names) {}

int ObjectExcludeDlg::GetHelpTopic() {
    if (taskType_ == 4097) return 11098;
    if (taskType_ == 513) return 82099;
    return 14440;
}

// The text is stored as typed, without an added "*.", so dots and spaces are accepted: "report
// 1.doc" passes, "a/b" does not. Each refusal puts the focus back in the edit for correction.
bool ObjectExcludeDlg::ValidateEntry() {
    const std::wstring text = EditText();
    if (text.empty()) {
        Refuse(5046, true);
        return false;
    }
    if (text.find_first_of(L";\"\\/<>|:") != std::wstring::npos) {
        Refuse(5077, true);
        return false;
    }
    if (items_ != nullptr && std::find(items_->begin(), items_->end(), text) != items_->end()) {
        Refuse(5078, true);
        return false;
    }
    return true;
}

LRESULT ObjectExcludeDlg::OnInit(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled) {
    CSmartDialog::OnInitDialog(message, wparam, lparam, handled);
    PrepareList(25);
    FillList(true);
    UpdateButtons();
    FitColumn();
    return TRUE;
}

LRESULT ObjectExcludeDlg::OnAdd(WORD, WORD, HWND, BOOL&) {
    // Virtual, so the threat dialog applies its own checks while sharing the rest of this method.
    if (ValidateEntry() && items_ != nullptr) {
        const std::wstring text = EditText();
        // The new row goes on top, where it is seen at once, but the item goes to the end of the
        // vector. Adding c to a and b shows c, a, b and stores a, b, c; after reopening, the rows
        // follow the stored order.
        if (const HWND list = GetDlgItem(1050)) InsertRow(list, 0, text);
        items_->push_back(text);
        SetDlgItemTextW(m_hWnd, 1049, L"");
    }
    UpdateButtons();
    FitColumn();
    return 0;
}

ThreatExcludeDlg::ThreatExcludeDlg(LONG taskType, std::vector<std::wstring>* names)
    : ObjectExcludeDlg(taskType, names, 158) {}

int ThreatExcludeDlg::GetHelpTopic() {
    if (taskType_ == 4097) return 11098;
    if (taskType_ == 513) return 82100;
    return 14441;
}

// Refuses only empty text and exact duplicates, so a name with a slash or colon, which the base
// class would turn down, can be added here.
bool ThreatExcludeDlg::ValidateEntry() {
    const std::wstring text = EditText();
    if (text.empty()) {
        Refuse(5044, true);
        return false;
    }
    if (items_ != nullptr && std::find(items_->begin(), items_->end(), text) != items_->end()) {
        Refuse(5045, true);
        return false;
    }
    return true;
}

}  // namespace Orvex::TreePane
