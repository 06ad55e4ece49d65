// The running processes dialog.
#include "running_procs_dialog.h"

#include "consolesnap/module.h"

#include "controls/header.h"
#include "crt/wide_compare.h"
#include "user/window.h"

#include <cwchar>
#include <memory>

namespace Orvex {

namespace {

// Lists the processes of a snapshot and lets the user pick one. OnInitDialog builds columns and
// rows, sorts by name and lays the controls out; header clicks then go through SortByColumn to
// Sort. Each list row carries a raw pointer to its entry, which processes_ keeps alive for the
// life of the dialog. Sorting moves the rows but not processes_, so OnOK finds the chosen entry by
// the process id shown in the row and not by its position. The getters are meaningful after the
// dialog has closed with OK. The list id here must match the one in the header's message map.
constexpr int kList = 1081;
constexpr int kHelpIcon = 470;
constexpr int kHelpLink = 471;
constexpr UINT kNameColumn = 397;
constexpr UINT kPidColumn = 398;
constexpr UINT kPathColumn = 396;
constexpr WORD kAscendingBitmap = 201;
constexpr WORD kDescendingBitmap = 202;
constexpr int kMinWidth = 400;
constexpr int kMinHeight = 300;

// The row comparison of one column and direction, so that a sort decides neither per pair.
template <int Column, bool Ascending>
int CompareRows(LPARAM a, LPARAM b, LPARAM) {
    // The list passes the lParam of each row, which OnInitDialog set to the entry's address.
    const auto* x = reinterpret_cast<const ProcessEntry*>(a);
    const auto* y = reinterpret_cast<const ProcessEntry*>(b);
    if (x == nullptr || y == nullptr) return 0;
    int result = 0;
    if constexpr (Column == 1) {
        // Two comparisons give -1, 0 or 1 with no subtraction of ids, which could wrap. For ids 4
        // and 900 this is 0 - 1 = -1, and 1 when descending.
        result = (x->ProcessId > y->ProcessId) - (x->ProcessId < y->ProcessId);
    } else if constexpr (Column == 0) {
        result = _wcsicmp(x->FileName.c_str(), y->FileName.c_str());
    } else {
        // Compares the whole path although the column shows just the folder, so files of one
        // folder are ordered by file name.
        result = _wcsicmp(x->FullPath.c_str(), y->FullPath.c_str());
    }
    return Ascending ? result : -result;
}

// Turns the run-time column and direction into one of six compiled comparisons. Null means the
// column has no order, and both callers test for it.
PFNLVCOMPARE RowComparison(int column, bool ascending) {
    switch (column) {
        case 0:
            return ascending ? &CompareRows<0, true> : &CompareRows<0, false>;
        case 1:
            return ascending ? &CompareRows<1, true> : &CompareRows<1, false>;
        case 2:
            return ascending ? &CompareRows<2, true> : &CompareRows<2, false>;
        default:
            return nullptr;
    }
}

// The folder of a path: up to its last backslash; empty without one.
std::wstring FolderOf(const std::wstring& path) {
    const auto slash = path.rfind(L'\\');
    // For C:\Tools\app.exe the last backslash is at index 8, which gives C:\Tools without the
    // trailing backslash.
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

// Child windows are positioned in the dialog's client coordinates while GetWindowRect gives screen
// ones, so both corners are mapped before OnSize uses them.
RECT ChildRect(HWND dialog, HWND child) {
    RECT rect{};
    ::GetWindowRect(child, &rect);
    ::MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

}  // namespace

int CompareProcesses(const ProcessEntry* a, const ProcessEntry* b, int column, bool ascending) {
    const PFNLVCOMPARE compare = RowComparison(column, ascending);
    return compare == nullptr
               ? 0
               : compare(reinterpret_cast<LPARAM>(a), reinterpret_cast<LPARAM>(b), 0);
}

RunningProcsDlg::RunningProcsDlg(const ConnectionHolder& connection,
                                 const ProcessSnapshot& snapshot)
    : CSmartDialog(282, connection), processes_(snapshot.Entries) {}

bool RunningProcsDlg::GetSelectedName(std::wstring& name) const {
    // Written even when nothing was chosen, in which case the name is empty; callers go by the
    // result.
    name = chosenName_;
    return chosen_;
}

bool RunningProcsDlg::GetSelectedValue(LONGLONG& value) const {
    value = chosenValue_;
    return chosen_;
}

LRESULT RunningProcsDlg::OnInitDialog(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled) {
    CSmartDialog::OnInitDialog(message, wparam, lparam, handled);
    const HWND list = GetDlgItem(kList);
    if (list == nullptr) return TRUE;
    ::SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
    RECT rect{};
    ::GetWindowRect(list, &rect);
    const double w = rect.right - rect.left;
    const struct {
        UINT text;
        int subitem;
        double share;
    } columns[] = {{kPathColumn, 2, 0.5}, {kPidColumn, 1, 0.2}, {kNameColumn, 0, 0.2}};
    for (const auto& c : columns) {
        const std::wstring title = LoadText(c.text);
        LVCOLUMNW column{};
        column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT | LVCF_SUBITEM;
        column.fmt = LVCFMT_LEFT;
        column.pszText = const_cast<LPWSTR>(title.c_str());
        column.cx = static_cast<int>(w * c.share);
        column.iSubItem = c.subitem;
        ::SendMessageW(list, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&column));
    }
    for (const auto& entry : processes_) {
        // Null entries get no row, and OnOK skips them in the same way.
        if (!entry) continue;
        LVITEMW item{};
        item.mask = LVIF_TEXT | LVIF_PARAM;
        // The current count as index appends the row; the order does not matter yet, as Sort runs
        // after the loop.
        item.iItem = static_cast<int>(::SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
        item.pszText = const_cast<LPWSTR>(entry->FileName.c_str());
        item.lParam = reinterpret_cast<LPARAM>(entry.get());
        const int row = static_cast<int>(
            ::SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
        // A failed insertion returns -1, and there is no row to put the other two texts in.
        if (row < 0) continue;
        const std::wstring pid = std::to_wstring(entry->ProcessId);
        const std::wstring folder = FolderOf(entry->FullPath);
        for (const auto& [subitem, text] : {std::pair{1, &pid}, std::pair{2, &folder}}) {
            LVITEMW sub{};
            sub.iSubItem = subitem;
            sub.pszText = const_cast<LPWSTR>(text->c_str());
            ::SendMessageW(list, LVM_SETITEMTEXTW, static_cast<WPARAM>(row),
                           reinterpret_cast<LPARAM>(&sub));
        }
    }
    // Made before Sort, which draws the mark on the sorted column and leaves it out while marks_
    // is null.
    marks_ = std::make_unique<SortMarks>(kAscendingBitmap, kDescendingBitmap, LR_LOADMAP3DCOLORS);
    Sort();
    RECT client{};
    GetClientRect(&client);
    BOOL ignored = TRUE;
    // Called by hand so that the controls fit the client area from the start, by the same rules as
    // after a later resize.
    OnSize(WM_SIZE, 0, MAKELPARAM(client.right, client.bottom), ignored);
    return TRUE;
}

bool RunningProcsDlg::Ascending() const {
    switch (sortColumn_) {
        case 0:
            return nameAscending_;
        case 1:
            return pidAscending_;
        // Covers column 2 and also any column without a direction of its own.
        default:
            return pathAscending_;
    }
}

void RunningProcsDlg::Sort() {
    const HWND list = GetDlgItem(kList);
    if (list == nullptr) return;
    if (marks_) marks_->Draw(list, sortColumn_, Ascending());
    // A column beyond 2 compares every pair equal: the order stays.
    const PFNLVCOMPARE compare = RowComparison(sortColumn_, Ascending());
    if (compare != nullptr) {
        ::SendMessageW(list, LVM_SORTITEMS, 0, reinterpret_cast<LPARAM>(compare));
    }
}

void RunningProcsDlg::SortByColumn(int column) {
    sortColumn_ = column;
    // The clicked column flips and the others fall back to false, so a first click on another
    // column sorts it ascending. From the initial state, a click on the name gives descending, one
    // on the id ascending, and the name then starts again with ascending.
    const bool name = column == 0 ? !nameAscending_ : false;
    const bool pid = column == 1 ? !pidAscending_ : false;
    const bool path = column == 2 ? !pathAscending_ : false;
    nameAscending_ = name;
    pidAscending_ = pid;
    pathAscending_ = path;
    Sort();
}

LRESULT RunningProcsDlg::OnColumnClick(int, LPNMHDR header, BOOL&) {
    SortByColumn(reinterpret_cast<const NMLISTVIEW*>(header)->iSubItem);
    return 0;
}

LRESULT RunningProcsDlg::OnSize(UINT, WPARAM, LPARAM lparam, BOOL&) {
    const int cx = LOWORD(lparam);
    const int cy = HIWORD(lparam);
    if (const HWND list = GetDlgItem(kList); list != nullptr) {
        const RECT r = ChildRect(m_hWnd, list);
        ::SetWindowPos(list, nullptr, 0, 0, cx - 20, cy - r.top - 40, SWP_NOMOVE | SWP_NOZORDER);
    }
    if (const HWND ok = GetDlgItem(IDOK); ok != nullptr) {
        const RECT r = ChildRect(m_hWnd, ok);
        const int w = r.right - r.left;
        const int h = r.bottom - r.top;
        ::SetWindowPos(ok, nullptr, cx - 2 * w - 15, cy - h - 7, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    }
    if (const HWND cancel = GetDlgItem(IDCANCEL); cancel != nullptr) {
        const RECT r = ChildRect(m_hWnd, cancel);
        ::ShowWindow(cancel, SW_HIDE);
        ::SetWindowPos(cancel, nullptr, cx - (r.right - r.left) - 10, cy - (r.bottom - r.top) - 7,
                       0, 0, SWP_NOSIZE | SWP_NOZORDER);
        ::ShowWindow(cancel, SW_SHOW);
    }
    for (const int id : {kHelpLink, kHelpIcon}) {
        if (const HWND item = GetDlgItem(id); item != nullptr) {
            const RECT r = ChildRect(m_hWnd, item);
            ::SetWindowPos(item, nullptr, r.left, cy - (r.bottom - r.top) - 10, 0, 0,
                           SWP_NOSIZE | SWP_NOZORDER);
        }
    }
    return 0;
}

LRESULT RunningProcsDlg::OnGetMinMaxInfo(UINT, WPARAM, LPARAM lparam, BOOL&) {
    auto* info = reinterpret_cast<MINMAXINFO*>(lparam);
    if (info != nullptr) {
        // These limits apply to the whole window with its frame and caption, not to the client
        // area that OnSize receives.
        info->ptMinTrackSize.x = kMinWidth;
        info->ptMinTrackSize.y = kMinHeight;
    }
    return 0;
}

LRESULT RunningProcsDlg::OnOK(WORD, WORD, HWND, BOOL&) {
    const HWND list = GetDlgItem(kList);
    if (list == nullptr) return 0;
    const int row = static_cast<int>(::SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1),
                                                    MAKELPARAM(LVNI_SELECTED, 0)));
    // Exactly one row must be selected. With none or several, the dialog still closes with IDOK
    // but nothing is chosen, so IDOK alone does not prove a choice.
    if (row >= 0 && ::SendMessageW(list, LVM_GETSELECTEDCOUNT, 0, 0) == 1) {
        std::wstring text(1001, L'\0');
        LVITEMW item{};
        item.iSubItem = 1;
        item.pszText = text.data();
        item.cchTextMax = 1001;
        text.resize(static_cast<std::size_t>(::SendMessageW(
            list, LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item))));
        wchar_t* end = nullptr;
        const unsigned long pid = std::wcstoul(text.c_str(), &end, 10);
        // A text that is not wholly a number chooses nothing.
        if (!text.empty() && end != nullptr && *end == L'\0') {
            for (const auto& entry : processes_) {
                // If two entries share an id, the first in snapshot order is taken, whichever row
                // was selected.
                if (entry && entry->ProcessId == pid) {
                    chosen_ = true;
                    chosenValue_ = entry->Value4;
                    chosenName_ = entry->FileName;
                    // Shares ownership of the entry, so a copy of this pointer stays valid after
                    // the dialog object is gone.
                    selected_ = entry;
                    break;
                }
            }
        }
    }
    EndDialog(IDOK);
    return 0;
}

LRESULT RunningProcsDlg::OnCancel(WORD, WORD, HWND, BOOL&) {
    // chosen_ is set in OnOK alone, so after Cancel both getters return false.
    EndDialog(IDCANCEL);
    return 0;
}

}  // namespace Orvex
