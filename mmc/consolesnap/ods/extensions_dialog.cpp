// The extension masks dialog.
#include "extensions_dialog.h"

#include "statistics_list.h"
#include "trusted_zone_texts.h"

#include "consolesnap/module.h"
#include "consolesnap/ui_utils.h"
#include "tool/system/string_tokenizer.h"

#include "user/controls.h"
#include "user/message_box.h"
#include "user/window.h"

#include <algorithm>

namespace Orvex {

namespace {

// Edits a list of extension masks shown in a list view, with masks_ holding the same entries in
// memory. Adding and deleting change the row and the vector together, while loading the defaults
// replaces the vector and rebuilds the rows from it. These handlers end by updating the Delete
// button and the column width. Changes go into masks_ at once and Cancel does not undo them, so
// the caller must take the masks only after IDOK.
constexpr int kEdit = 1049;
constexpr int kAdd = 208;
constexpr int kDelete = 338;
constexpr int kList = 1050;
constexpr UINT kEmptyText = 363;
constexpr UINT kPresentText = 364;
constexpr UINT kForbiddenText = 722;

constexpr const wchar_t kDefaultList[] =
    L"*.386;*.acm;*.ade;*.adp;*.asp;*.asx;*.ax;*.bas;*.bat;*.bin;*.chm;*.cla;*.clas*;*.cmd;*.com;"
    L"*.cpl;*.crt;*.dll;*.dpl;*.drv;*.dvb;*.dwg;*.efi;*.emf;*.eml;*.exe;*.fon;*.fpm;*.hlp;*.hta;"
    L"*.htm;*.html*;*.htt;*.ico;*.inf;*.ini;*.ins;*.isp;*.jpg;*.jpe;*.jpeg;*.js;*.jse;*.lnk;*.mbx;"
    L"*.msc;*.msg;*.msi;*.msp;*.mst;*.nvs;*.nws;*.ocx;*.oft;*.otm;*.pcd;*.pdf;*.php;*.pht;*.phtm*;"
    L"*.pif;*.plg;*.png;*.pot;*.prf;*.prg;*.reg;*.rsc;*.rtf;*.scf;*.scr;*.sct;*.shb;*.shs;*.sht;"
    L"*.shtm*;*.swf;*.sys;*.the;*.them*;*.tsp;*.url;*.vb;*.vbe;*.vbs;*.vxd;*.wma;*.wmf;*.wmv;*.wsc;"
    L"*.wsf;*.wsh;*.do?;*.md?;*.mp?;*.ov?;*.pp?;*.vs?;*.xl?;*.docm;*.docx;*.dotm;*.dotx;*.potm;"
    L"*.potx;*.ppam;*.ppsm;*.ppsx;*.pptm;*.pptx;*.sldm;*.sldx;*.thmx;*.xlam;*.xlsb;*.xlsm;*.xlsx;"
    L"*.xltm;*.xltx;";

// The characters an extension may not hold.
constexpr const wchar_t kForbidden[] = L";. \\/\"<>|";

}  // namespace

// Works on its own copy of the masks and hands the base an empty connection.
CExtensionsDlg::CExtensionsDlg(const std::vector<std::wstring>& masks)
    : CSmartDialog(123, ConnectionHolder()), masks_(masks) {}

std::vector<std::wstring> CExtensionsDlg::DefaultMasks() {
    std::vector<std::wstring> masks;
    StringTokenizer tokenizer(kDefaultList, L",; ");
    std::wstring token;
    while (tokenizer.NextToken(token)) {
        // Keeps tokens of three characters or more: "*.ax" stays, while a bare "*." would be
        // dropped.
        if (token.size() > 2) masks.push_back(token);
    }
    return masks;
}

LRESULT CExtensionsDlg::OnInitDialog(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled) {
    CSmartDialog::OnInitDialog(message, wparam, lparam, handled);
    const HWND list = GetDlgItem(kList);
    if (list != nullptr) {
        ::SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT,
                       LVS_EX_FULLROWSELECT);
        RECT rect{};
        ::GetWindowRect(list, &rect);
        const int width = rect.right - rect.left;
        LVCOLUMNW column{};
        column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
        column.fmt = LVCFMT_LEFT;
        column.pszText = const_cast<LPWSTR>(L"extensions");
        // The column starts 25 pixels narrower than the list, and FitColumn below then applies the
        // minimum: a list 300 wide gives 275 first and at least 280 after.
        column.cx = width - 25;
        ::SendMessageW(list, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&column));
        minColumnWidth_ = width - 20;
        FillList();
        UpdateDeleteButton();
    }
    // Empty at the first showing; if the same object is shown again, the text last held in the
    // edit comes back.
    SetDlgItemTextW(m_hWnd, kEdit, editText_.c_str());
    FitColumn();
    return TRUE;
}

// Rebuilds the rows from masks_ in vector order, so it can be called again after the vector was
// replaced.
void CExtensionsDlg::FillList() {
    const HWND list = GetDlgItem(kList);
    if (list == nullptr) return;
    ::SendMessageW(list, LVM_DELETEALLITEMS, 0, 0);
    for (std::size_t i = 0; i < masks_.size(); ++i) {
        detail::InsertListRow(list, static_cast<int>(i), masks_[i], -1);
    }
}

void CExtensionsDlg::UpdateDeleteButton() {
    const HWND list = GetDlgItem(kList);
    const bool selected = list != nullptr && ::SendMessageW(list, LVM_GETSELECTEDCOUNT, 0, 0) > 0;
    EnableControl(kDelete, selected);
}

void CExtensionsDlg::FitColumn() {
    const HWND list = GetDlgItem(kList);
    if (list == nullptr) return;
    const auto font = reinterpret_cast<HFONT>(::SendMessageW(m_hWnd, WM_GETFONT, 0, 0));
    // Takes the larger of the minimum and the widest text plus 7: with a minimum of 280, a text of
    // 300 gives 307 and one of 100 gives 280.
    const int widest = detail::WidestRowText(list, font, 10000) + 7;
    ::SendMessageW(list, LVM_SETCOLUMNWIDTH, 0, std::max(minColumnWidth_, widest));
}

LRESULT CExtensionsDlg::OnNotify(UINT, WPARAM, LPARAM lparam, BOOL& handled) {
    const auto* header = reinterpret_cast<const NMHDR*>(lparam);
    if (header != nullptr && header->idFrom == kList && header->code == NM_CLICK) {
        UpdateDeleteButton();
    }
    handled = FALSE;  // the base's notifications too
    return 0;
}

LRESULT CExtensionsDlg::OnEditChange(WORD, WORD, HWND, BOOL&) {
    editText_ = ItemText(m_hWnd, kEdit);
    EnableControl(kAdd, !editText_.empty());
    return 0;
}

// Takes the bare extension and adds the "*." itself: "docx" becomes "*.docx", while "*.docx" or
// "tar.gz" is refused because of the dot. A refused text stays in the edit for correction.
LRESULT CExtensionsDlg::OnAdd(WORD, WORD, HWND, BOOL&) {
    const std::wstring text = ItemText(m_hWnd, kEdit);
    if (text.empty()) {
        ShowTextBox(m_hWnd, LoadText(kEmptyText), MB_ICONERROR);
    } else if (text.find_first_of(kForbidden) != std::wstring::npos) {
        ShowTextBox(m_hWnd, LoadText(kForbiddenText), MB_ICONERROR);
    } else {
        const std::wstring mask = L"*." + text;
        if (std::find(masks_.begin(), masks_.end(), mask) != masks_.end()) {
            ShowTextBox(m_hWnd, LoadText(kPresentText), MB_ICONWARNING);
        } else if (const HWND list = GetDlgItem(kList); list != nullptr) {
            // The row count is the index after the last row, so the new row lands at the end, just
            // as push_back places the mask in the vector.
            detail::InsertListRow(
                list, static_cast<int>(::SendMessageW(list, LVM_GETITEMCOUNT, 0, 0)), mask, -1);
            masks_.push_back(mask);
            SetDlgItemTextW(m_hWnd, kEdit, L"");
        }
    }
    UpdateDeleteButton();
    FitColumn();
    return 0;
}

LRESULT CExtensionsDlg::OnDelete(WORD, WORD, HWND, BOOL&) {
    if (const HWND list = GetDlgItem(kList); list != nullptr) {
        // Goes from the last row up because deleting a row shifts those below it: with rows 1 and
        // 3 selected, 3 goes first and 1 keeps its index.
        for (int row = static_cast<int>(::SendMessageW(list, LVM_GETITEMCOUNT, 0, 0)) - 1; row >= 0;
             --row) {
            if ((::SendMessageW(list, LVM_GETITEMSTATE, static_cast<WPARAM>(row), LVIS_SELECTED) &
                 LVIS_SELECTED) == 0) {
                continue;
            }
            std::wstring buffer(2001, L'\0');
            LVITEMW item{};
            item.pszText = buffer.data();
            item.cchTextMax = 2001;
            // The message returns the length without the terminator, and it runs before the
            // resize, so the buffer is still full size while it is being filled.
            buffer.resize(static_cast<std::size_t>(
                ::SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(row),
                               reinterpret_cast<LPARAM>(&item))));
            // Matched by text, not by row number, so the right mask goes even if rows and vector
            // were ordered differently.
            const auto found = std::find(masks_.begin(), masks_.end(), buffer);
            if (found != masks_.end()) masks_.erase(found);
            ::SendMessageW(list, LVM_DELETEITEM, static_cast<WPARAM>(row), 0);
        }
    }
    UpdateDeleteButton();
    FitColumn();
    return 0;
}

// Discards the whole current list, including masks added by hand, without asking.
LRESULT CExtensionsDlg::OnDefault(WORD, WORD, HWND, BOOL&) {
    masks_ = DefaultMasks();
    FillList();
    SetDlgItemTextW(m_hWnd, kEdit, L"");
    UpdateDeleteButton();
    FitColumn();
    return 0;
}

LRESULT CExtensionsDlg::OnOK(WORD, WORD, HWND, BOOL&) {
    editText_ = ItemText(m_hWnd, kEdit);
    EndDialog(IDOK);
    return 0;
}

LRESULT CExtensionsDlg::OnCancel(WORD, WORD, HWND, BOOL&) {
    EndDialog(IDCANCEL);
    return 0;
}

}  // namespace Orvex
