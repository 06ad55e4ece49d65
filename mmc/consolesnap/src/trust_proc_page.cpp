// The trusted processes page.
#include "trust_proc_page.h"

#include "trust_proc_dialog.h"
#include "trusted_zone_import.h"
#include "trusted_zone_store.h"

#include "connector/connector.h"
#include "consolesnap/module.h"
#include "wtl/list_view.h"

#include "user/draw.h"
#include "user/input.h"

#include <boost/smart_ptr/make_shared.hpp>

#include <algorithm>

namespace Orvex {

namespace {

// Drives a property page that lists trusted processes and lets the user add, edit, remove, tick,
// sort and import them. LoadSettings fills the members and GetValues hands them back. In between,
// the rows are the live copy: their item data holds indices into processes_, while sorting,
// removing and ticking change just the rows. SyncFromRows brings the vector into line with them,
// so it has to run before processes_ is stored or merged. initialised_ is false while code fills
// the list, which keeps the notification handlers from taking that for user input.
constexpr int kBackup = 1092;
constexpr int kProcessesBox = 1080;
// The header's message map and List() spell the control numbers out as literals, so a number
// changed here has to change there too.
constexpr int kList = 1081;
constexpr int kAdd = 1005;
constexpr int kEdit = 1004;
constexpr int kRemove = 1003;
constexpr int kImport = 1006;
constexpr UINT kNameColumn = 395;
constexpr UINT kPathColumn = 396;

// SortItems passes the item data of two rows, not their row numbers, so a and b are indices into
// processes_; page is the this pointer given by Sort.
int CompareRows(LPARAM a, LPARAM b, LPARAM page) {
    return reinterpret_cast<const TrustProcPropertyPage*>(page)->CompareProcesses(a, b);
}

}  // namespace

TrustProcPropertyPage::TrustProcPropertyPage(const ConnectionHolder& connection, int* cleanPages,
                                             int* pages)
    : CSmartPropertyPage(131, connection, cleanPages, pages, 7, GUID_NULL) {}

void TrustProcPropertyPage::LoadSettings(const Settings::TrustedZoneSettings& settings) {
    locked_ = settings.TrustedProcesses.locked;
    for (int id : {kProcessesBox, kAdd, kEdit, kRemove, kBackup, kImport}) {
        SetPolicyLock(id, locked_);
    }
    processesEnabled_ = settings.TrustedProcessesEnabled.Effective();
    backup_ = settings.TrustAllBackupReadOperations.Effective();
    processes_ = settings.TrustedProcesses.Effective();
    if (m_hWnd == nullptr) return;
    FillRows();
    Sort();
}

LRESULT TrustProcPropertyPage::OnInitDialog(UINT message, WPARAM wparam, LPARAM lparam,
                                            BOOL& handled) {
    CSmartPropertyPage::OnInitDialog(message, wparam, lparam, handled);
    CListViewCtrl list(List());
    list.SetExtendedListViewStyle(LVS_EX_FULLROWSELECT | LVS_EX_CHECKBOXES,
                                  LVS_EX_FULLROWSELECT | LVS_EX_CHECKBOXES);
    if (locked_) {
        list.SetBkColor(GetSysColor(COLOR_BTNFACE));
        list.SetTextBkColor(GetSysColor(COLOR_BTNFACE));
    }
    RECT rect{};
    ::GetClientRect(list, &rect);
    const int width = static_cast<int>(rect.right - rect.left);
    list.InsertColumn(0, LoadText(kNameColumn).c_str(), LVCFMT_LEFT, width * 60 / 100, 0);
    list.InsertColumn(1, LoadText(kPathColumn).c_str(), LVCFMT_LEFT, width - width * 60 / 100 - 10,
                      1);
    FillRows();
    // Both boxes must show the members before ApplyProcessesRule runs, because it reads them back
    // through ReadCheckBoxes; in the other order a blank box would overwrite a loaded true with
    // false.
    CheckDlgButton(kBackup, backup_ ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(kProcessesBox, processesEnabled_ ? BST_CHECKED : BST_UNCHECKED);
    marks_ = std::make_unique<SortMarks>();
    Sort();
    ApplyProcessesRule(false);
    // ApplyProcessesRule may just have enabled these two along with the list, but no row is
    // selected yet, so they go off until OnItemChanged sees a selection.
    EnableControl(kRemove, false);
    EnableControl(kEdit, false);
    initialised_ = true;
    return TRUE;
}

void TrustProcPropertyPage::SetRow(int row, const TrustedProcess& process) {
    CListViewCtrl list(List());
    list.SetItemText(row, 0, process.ExecuteModule.c_str());
    list.SetItemText(row, 1, process.ExecutePath.c_str());
    list.SetCheckState(row, process.IsTrustedProcess ? TRUE : FALSE);
}

void TrustProcPropertyPage::FillRows() {
    // Setting the ticks in SetRow sends change notifications. With the flag down, OnItemChanged
    // does not mark the page modified and OnItemChanging does not refuse the ticks under a lock.
    // The former value comes back at the end, so a fill during OnInitDialog leaves it false.
    const bool wasInitialised = std::exchange(initialised_, false);
    CListViewCtrl list(List());
    list.DeleteAllItems();
    for (std::size_t i = 0; i < processes_.size(); ++i) {
        if (!processes_[i]) continue;
        const int row = list.InsertItem(list.GetItemCount(), L"");
        // The index in processes_ is stored, not the row number, since null entries get no row:
        // {A, null, B} gives row 0 the data 0 and row 1 the data 2.
        list.SetItemData(row, i);
        SetRow(row, *processes_[i]);
    }
    initialised_ = wasInitialised;
}

int TrustProcPropertyPage::CompareProcesses(LPARAM a, LPARAM b) const {
    const auto size = static_cast<LPARAM>(processes_.size());
    if (a < 0 || b < 0 || a >= size || b >= size || !processes_[a] || !processes_[b]) return 0;
    const auto& left = *processes_[a];
    const auto& right = *processes_[b];
    return sortColumn_ == 0 ? CompareTexts(left.ExecuteModule, right.ExecuteModule, ascending_)
                            : CompareTexts(left.ExecutePath, right.ExecutePath, ascending_);
}

// Reorders the rows while processes_ keeps its order; the item data moves with its row and still
// finds the entry. marks_ is null until OnInitDialog creates it, so an earlier call sorts without
// drawing.
void TrustProcPropertyPage::Sort() {
    CListViewCtrl(List()).SortItems(CompareRows, reinterpret_cast<LPARAM>(this));
    if (marks_) marks_->Draw(List(), sortColumn_, ascending_);
}

void TrustProcPropertyPage::ReadCheckBoxes() {
    backup_ = IsDlgButtonChecked(kBackup) == BST_CHECKED;
    processesEnabled_ = IsDlgButtonChecked(kProcessesBox) == BST_CHECKED;
}

void TrustProcPropertyPage::ApplyProcessesRule(bool markModified) {
    ReadCheckBoxes();
    for (int id : {kAdd, kEdit, kRemove, kList}) EnableControl(id, processesEnabled_);
    if (markModified) SetDirty(true);
}

// Walks the rows in display order and numbers them anew: rows with data 2, 0, 1 become 0, 1, 2,
// and entries whose row was removed are dropped. processes_ must not change until the walk ends,
// as the old item data index it.
void TrustProcPropertyPage::SyncFromRows() {
    if (m_hWnd == nullptr) return;
    CListViewCtrl list(List());
    Settings::SharedList<TrustedProcess> rebuilt;
    for (int row = 0; row < list.GetItemCount(); ++row) {
        const std::size_t index = list.GetItemData(row);
        if (index >= processes_.size() || !processes_[index]) continue;
        auto entry = boost::make_shared<TrustedProcess>(*processes_[index]);
        entry->IsTrustedProcess = RowChecked(List(), row);
        list.SetItemData(row, rebuilt.size());
        rebuilt.push_back(entry);
    }
    processes_ = std::move(rebuilt);
}

bool TrustProcPropertyPage::EqualsListedEntry(const TrustedProcess& process) const {
    // Entries of removed rows stay in the vector until the rows are read back; they must not
    // make a process added again look present.
    CListViewCtrl list(List());
    for (int row = 0; row < list.GetItemCount(); ++row) {
        const std::size_t index = list.GetItemData(row);
        if (index < processes_.size() && processes_[index] && *processes_[index] == process) {
            return true;
        }
    }
    return false;
}

std::wstring TrustProcPropertyPage::ComputerText() const {
    if (!connection() || connection()->IsLocal()) return L"localhost";
    return connection()->GetComputerName();
}

LRESULT TrustProcPropertyPage::OnItemChanging(int, NMHDR* header, BOOL& handled) {
    // While a policy locks the list its check boxes are not the user's to change.
    if (initialised_ && locked_ && IsCheckChange(*reinterpret_cast<const NMLISTVIEW*>(header))) {
        return TRUE;
    }
    handled = FALSE;
    return 0;
}

LRESULT TrustProcPropertyPage::OnItemChanged(int, NMHDR* header, BOOL&) {
    if (!initialised_) return 0;
    CListViewCtrl list(List());
    const UINT selected = list.GetSelectedCount();
    EnableControl(kRemove, processesEnabled_ && selected >= 1);
    EnableControl(kEdit, processesEnabled_ && selected == 1);
    const auto* change = reinterpret_cast<const NMLISTVIEW*>(header);
    if (change->iItem < 0 || !IsCheckChange(*change)) return 0;
    const std::size_t index = list.GetItemData(change->iItem);
    // The entry keeps its old check state until SyncFromRows, so a difference here means the row
    // has moved away from the stored value. Mere selection changes have returned above.
    if (index < processes_.size() && processes_[index] &&
        RowChecked(List(), change->iItem) != processes_[index]->IsTrustedProcess) {
        SetDirty(true);
    }
    return 0;
}

LRESULT TrustProcPropertyPage::OnColumnClick(int, NMHDR* header, BOOL&) {
    const int column = reinterpret_cast<const NMLISTVIEW*>(header)->iSubItem;
    if (column < 0 || column > 1) return 0;
    // A second click on the same column turns the direction round; another column keeps the
    // current one. From column 0 ascending, a click on 1 gives 1 ascending, and the next click on
    // 1 gives descending.
    ascending_ = column == sortColumn_ ? !ascending_ : ascending_;
    sortColumn_ = column;
    Sort();
    return 0;
}

LRESULT TrustProcPropertyPage::OnDoubleClick(int, NMHDR* header, BOOL& handled) {
    if (locked_ || reinterpret_cast<const NMITEMACTIVATE*>(header)->iItem < 0) return 0;
    return OnEdit(BN_CLICKED, kEdit, nullptr, handled);
}

LRESULT TrustProcPropertyPage::OnListKeyDown(int, NMHDR* header, BOOL&) {
    if (reinterpret_cast<const NMLVKEYDOWN*>(header)->wVKey == VK_DELETE) {
        PostMessage(WM_COMMAND, MAKEWPARAM(kRemove, BN_CLICKED), 0);
    }
    return 0;
}

LRESULT TrustProcPropertyPage::OnProcessesClicked(WORD, WORD, HWND control, BOOL&) {
    ApplyProcessesRule(control != nullptr);
    return 0;
}

LRESULT TrustProcPropertyPage::OnBackupClicked(WORD, WORD, HWND, BOOL&) {
    SetDirty(true);
    return 0;
}

LRESULT TrustProcPropertyPage::OnAdd(WORD, WORD, HWND, BOOL&) {
    if (List() == nullptr) return 0;
    AddTrustProcDlg dialog(ComputerText(), connection());
    if (dialog.DoModal(m_hWnd) != IDOK) return 0;
    auto process = boost::make_shared<TrustedProcess>();
    dialog.SaveProcess(*process);
    if (EqualsListedEntry(*process)) return 0;
    processes_.push_back(process);
    CListViewCtrl list(List());
    const int row = list.InsertItem(list.GetItemCount(), L"");
    list.SetItemData(row, processes_.size() - 1);
    SetRow(row, *process);
    Sort();
    SetDirty(true);
    return 0;
}

LRESULT TrustProcPropertyPage::OnEdit(WORD, WORD, HWND, BOOL&) {
    if (locked_ || List() == nullptr) return 0;
    CListViewCtrl list(List());
    const int row = list.GetSelectionMark();
    if (row < 0 || row >= list.GetItemCount()) return 0;
    const std::size_t index = list.GetItemData(row);
    if (index >= processes_.size() || !processes_[index]) return 0;
    TrustedProcess edited = *processes_[index];
    AddTrustProcDlg dialog(ComputerText(), connection());
    dialog.LoadProcess(edited);
    if (dialog.DoModal(m_hWnd) != IDOK) return 0;
    dialog.SaveProcess(edited);
    // The edited entry still has its own row, so an edit that changes nothing stops here too and
    // the page is not marked modified.
    if (EqualsListedEntry(edited)) return 0;
    // Worked out before the assignment below, which overwrites the old text it compares with. Only
    // a change in the sorted column can move the row.
    const bool resort = sortColumn_ == 0 ? edited.ExecuteModule != processes_[index]->ExecuteModule
                                         : edited.ExecutePath != processes_[index]->ExecutePath;
    *processes_[index] = edited;
    SetRow(row, edited);
    if (resort) Sort();
    SetDirty(true);
    return 0;
}

LRESULT TrustProcPropertyPage::OnRemove(WORD, WORD, HWND, BOOL&) {
    // The Delete key posts this command too: under the policy's lock it is refused like the button.
    if (locked_) return 0;
    CListViewCtrl list(List());
    if (static_cast<int>(list.GetSelectedCount()) == list.GetItemCount()) {
        list.DeleteAllItems();
    } else {
        // Goes from the bottom up, because DeleteItem shifts the rows below: with rows 1 and 2
        // selected, deleting 1 first would turn 2 into 1, and an upward loop would step over it.
        // processes_ still holds the entries until SyncFromRows.
        for (int row = list.GetItemCount() - 1; row >= 0; --row) {
            if (list.GetItemState(row, LVIS_SELECTED) & LVIS_SELECTED) list.DeleteItem(row);
        }
    }
    SetDirty(true);
    return 0;
}

LRESULT TrustProcPropertyPage::OnImport(WORD, WORD, HWND, BOOL&) {
    TrustedProcessesImportPropertySheet sheet(connection());
    sheet.AddPages();
    sheet.DoModal(GetActiveWindow());
    if (sheet.cancelled() || sheet.outcome() == 2) return 0;
    const Settings::TrustedZoneSettings& imported = sheet.settings();
    backup_ = imported.TrustAllBackupReadOperations.value;
    processesEnabled_ = imported.TrustedProcessesEnabled.value;
    // Has to come before the merge and FillRows: it saves the ticks that exist only in the rows
    // and drops removed entries, which would otherwise count as present and keep an equal imported
    // one from being added.
    SyncFromRows();
    if (sheet.add() == 0) {
        processes_ = imported.TrustedProcesses.value;
    } else {
        // An imported entry is compared with what processes_ holds by then, including those just
        // added, so {A} merged with {A, B, B} gives {A, B}.
        for (const auto& process : imported.TrustedProcesses.value) {
            if (!process) continue;
            const bool present =
                std::any_of(processes_.begin(), processes_.end(),
                            [&](const auto& own) { return own && *own == *process; });
            if (!present) processes_.push_back(boost::make_shared<TrustedProcess>(*process));
        }
    }
    CheckDlgButton(kBackup, backup_ ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(kProcessesBox, processesEnabled_ ? BST_CHECKED : BST_UNCHECKED);
    FillRows();
    Sort();
    ApplyProcessesRule(false);
    SetDirty(true);
    return 0;
}

LRESULT TrustProcPropertyPage::OnExport(WORD, WORD, HWND, BOOL&) {
    ExportTrustedZone(m_hWnd, connection(), IsDirty());
    return 0;
}

bool TrustProcPropertyPage::OnKillActive() {
    ReadCheckBoxes();
    SyncFromRows();
    return true;
}

void TrustProcPropertyPage::GetValues(Settings::TrustedZoneSettings& settings) {
    // Without a window there are no controls to read, and the members go out as they stand.
    if (m_hWnd != nullptr) {
        ReadCheckBoxes();
        SyncFromRows();
    }
    settings.TrustedProcessesEnabled.value = processesEnabled_;
    settings.TrustAllBackupReadOperations.value = backup_;
    settings.TrustedProcesses.value = processes_;
}

bool TrustProcPropertyPage::StorePageData() {
    return StoreTrustedZoneSection(
        m_hWnd, connection(),
        [this](Settings::TrustedZoneSettings& settings) { GetValues(settings); });
}

bool TrustProcPropertyPage::ApplySettings() { return SendTrustedZoneSection(m_hWnd, connection()); }

}  // namespace Orvex
