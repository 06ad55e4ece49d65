// The exclusion rules page.
#include "exclusions_page.h"

#include "trust_zone_dialog.h"
#include "trusted_zone_import.h"
#include "trusted_zone_store.h"

#include "connector/connector.h"
#include "consolesnap/module.h"
#include "consolesnap/ui_utils.h"
#include "wtl/list_view.h"
#include "wtl/rich_edit.h"

#include "com/owners.h"
#include "controls/rich_edit.h"
#include "user/draw.h"
#include "user/input.h"
#include "user/message_box.h"
#include "user/system_metrics.h"

#include <boost/smart_ptr/make_shared.hpp>

#include <algorithm>
#include <set>

namespace Orvex {

namespace {

// These ids repeat as literals in the header's message map and in List(), so a changed control id
// has to be changed in both places.
constexpr int kList = 1082;
constexpr int kAdd = 1006;
constexpr int kChange = 1007;
constexpr int kDelete = 1008;
constexpr int kImport = 1015;
constexpr int kDescription = 509;
// The order is the column order: SortText's cases and the sub-item numbers in FillList follow it,
// and BuildColumns and OnColumnClick both count on four entries.
constexpr UINT kColumnTexts[] = {681, 682, 683, 746};
constexpr UINT kThreatsInObjectsText = 107;
constexpr UINT kThreatsEverywhereText = 147;
constexpr UINT kObjectsText = 155;
constexpr UINT kObjectLabel = 101;
constexpr UINT kThreatsLabel = 102;
constexpr UINT kComponentLabel = 103;
constexpr UINT kCommentLabel = 746;

// The list passes the lParam of two rows, which FillList set to rule indexes, and the page pointer
// that SortList handed to SortItems.
int CompareRows(LPARAM a, LPARAM b, LPARAM page) {
    return reinterpret_cast<const CExclusionsPage*>(page)->CompareRules(a, b);
}

}  // namespace

// Without a connection both component flags keep their default of true, so nothing is held back
// from the component texts or from a new rule.
CExclusionsPage::CExclusionsPage(const ConnectionHolder& connection, int* cleanPages, int* pages)
    : CSmartPropertyPage(599, connection, cleanPages, pages, 7, GUID_NULL) {
    if (connection && connection->GetImpl() != nullptr) {
        CServiceStateCache& cache = connection->GetImpl()->GetServiceStateCache();
        hasFileMonitor_ = cache.ProductHasComponent(1);
        hasScriptChecker_ = cache.ProductHasComponent(3);
    }
}

void CExclusionsPage::SetSettings(const Settings::TrustedZoneSettings& settings) {
    readOnly_ = settings.ExclutionRules.locked;
    rules_ = settings.ExclutionRules.Effective();
    // Before the window exists there is no list to fill; OnInitDialog then fills it from the rules
    // kept here.
    if (m_hWnd != nullptr) FillList();
}

LRESULT CExclusionsPage::OnInitDialog(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled) {
    CSmartPropertyPage::OnInitDialog(message, wparam, lparam, handled);
    if (readOnly_) {
        // Export is not among the locked buttons, so a locked list can still be exported.
        for (int id : {kAdd, kChange, kDelete, kImport}) SetPolicyLock(id, true);
    }
    CListViewCtrl list(List());
    if (readOnly_) {
        list.SetBkColor(GetSysColor(COLOR_BTNFACE));
        list.SetTextBkColor(GetSysColor(COLOR_BTNFACE));
    }
    CRichEditCtrl(GetDlgItem(kDescription)).SetBackgroundColor(GetSysColor(COLOR_BTNFACE));
    // The names, columns and sort marks must be ready before FillList: it builds the component
    // texts from names_, writes into the columns, and ends in SortList, which draws marks only if
    // marks_ is set.
    names_ = ComponentNames::Load();
    BuildColumns();
    list.SetExtendedListViewStyle(LVS_EX_FULLROWSELECT | LVS_EX_CHECKBOXES,
                                  LVS_EX_FULLROWSELECT | LVS_EX_CHECKBOXES);
    marks_ = std::make_unique<SortMarks>();
    FillList();
    UpdateSelection();
    return TRUE;
}

void CExclusionsPage::BuildColumns() {
    CListViewCtrl list(List());
    RECT rect{};
    ::GetWindowRect(list, &rect);
    // Leaves room for the frame and a vertical scroll bar so that four equal columns fit without
    // scrolling sideways. With a window 500 wide, a frame of 4 and a scroll bar of 17, 475 remain
    // and each column gets 118.
    const int width = static_cast<int>(rect.right - rect.left) - 2 * GetSystemMetrics(SM_CXFRAME) -
                      GetSystemMetrics(SM_CXHSCROLL);
    for (int i = 0; i < 4; ++i) {
        list.InsertColumn(i, LoadText(kColumnTexts[i]).c_str(), LVCFMT_LEFT, width / 4, i);
    }
}

std::wstring CExclusionsPage::SortText(const ExclusionRule& rule, int column) const {
    switch (column) {
        case 0:
            // The sort key can differ from the cell: a rule without objects sorts as "*", while
            // FillList leaves its cell blank.
            return rule.Objects.empty() ? std::wstring(L"*") : FirstObjectText(rule);
        case 1:
            return JoinStrings(rule.ThreatNameMasks);
        case 2:
            return ComponentText(rule, hasFileMonitor_, hasScriptChecker_, names_);
        case 3:
            return rule.Description;
        default:
            return {};
    }
}

int CExclusionsPage::CompareRules(LPARAM a, LPARAM b) const {
    // Until a column header is clicked sortColumn_ is -1 and all rules compare as equal.
    if (sortColumn_ < 0) return 0;
    const auto size = static_cast<LPARAM>(sortKeys_.size());
    // The indexes come from row data, so any that do not fit the current keys count as equal
    // instead of reading past the vector.
    if (a < 0 || b < 0 || a >= size || b >= size) return 0;
    return CompareTexts(sortKeys_[a], sortKeys_[b], ascending_);
}

void CExclusionsPage::FillList() {
    CListViewCtrl list(List());
    // Inserting rows raises item-changed notifications; while this is false OnItemChanged ignores
    // them, and OnItemChanging lets the check boxes be set even on a locked page.
    listFilled_ = false;
    // Drawn once when the rows are all in, not once per row.
    list.SendMessage(WM_SETREDRAW, FALSE, 0);
    list.DeleteAllItems();
    for (std::size_t i = 0; i < rules_.size(); ++i) {
        const ExclusionRule& rule = *rules_[i];
        const std::wstring object =
            rule.UseObjects && !rule.Objects.empty() ? FirstObjectText(rule) : std::wstring();
        // One message for the row, its data and its check box; empty texts are not sent.
        LVITEMW item{};
        item.mask = LVIF_TEXT | LVIF_PARAM | LVIF_STATE;
        item.iItem = static_cast<int>(i);
        item.pszText = const_cast<wchar_t*>(object.c_str());
        // The row keeps its rule's index, which stays right after sorting moves the row. Once
        // rules_ gains or loses an entry the stored indexes are stale, so such changes must be
        // followed by another FillList.
        item.lParam = static_cast<LPARAM>(i);
        // State image 2 is the checked box and 1 the unchecked one; image 0 would show no box.
        item.state = INDEXTOSTATEIMAGEMASK(rule.Enabled ? 2 : 1);
        item.stateMask = LVIS_STATEIMAGEMASK;
        const int row = list.InsertItem(&item);
        const std::wstring masks =
            rule.UseThreatNameMasks ? JoinStrings(rule.ThreatNameMasks) : std::wstring();
        if (!masks.empty()) list.SetItemText(row, 1, masks.c_str());
        const std::wstring components =
            ComponentText(rule, hasFileMonitor_, hasScriptChecker_, names_);
        if (!components.empty()) list.SetItemText(row, 2, components.c_str());
        if (!rule.Description.empty()) list.SetItemText(row, 3, rule.Description.c_str());
    }
    SortList();
    list.SendMessage(WM_SETREDRAW, TRUE, 0);
    ::InvalidateRect(list, nullptr, TRUE);
    listFilled_ = true;
}

void CExclusionsPage::SortList() {
    // Each rule's text once, not once per comparison.
    sortKeys_.clear();
    sortKeys_.reserve(rules_.size());
    for (const auto& rule : rules_) {
        // A null rule still gets an empty key, so that key i keeps belonging to rule i.
        sortKeys_.push_back(rule ? SortText(*rule, sortColumn_) : std::wstring());
    }
    CListViewCtrl(List()).SortItems(CompareRows, reinterpret_cast<LPARAM>(this));
    if (marks_) marks_->Draw(List(), sortColumn_, ascending_);
}

// Brings the description and the buttons in line with the selection: change needs exactly one
// selected row, delete at least one. Handlers that refill the list call it afterwards, because the
// refill drops the selection.
void CExclusionsPage::UpdateSelection() {
    CListViewCtrl list(List());
    const UINT selected = list.GetSelectedCount();
    const ExclusionRule* rule = nullptr;
    if (selected == 1) {
        const int row = list.GetNextItem(-1, LVNI_SELECTED);
        // The row number is only a position in the sorted list; the rule's index is in the row's
        // data.
        const std::size_t index = list.GetItemData(row);
        if (index < rules_.size()) rule = rules_[index].get();
    }
    ShowDescription(rule);
    EnableControl(kDelete, selected >= 1);
    EnableControl(kChange, selected == 1);
}

void CExclusionsPage::ShowDescription(const ExclusionRule* rule) {
    CRichEditCtrl edit(GetDlgItem(kDescription));
    description_.clear();
    if (rule == nullptr) {
        edit.SetWindowText(L"");
        return;
    }
    // Character ranges to be made bold once the whole text is in the control. With a title of 20
    // characters and two line breaks, a label of 7 plus its space gets the range 22 to 30.
    std::vector<std::pair<LONG, LONG>> labels;
    const auto label = [&](UINT id, const wchar_t* after) {
        const LONG start = static_cast<LONG>(description_.size());
        description_ += LoadText(id) + after;
        labels.emplace_back(start, static_cast<LONG>(description_.size()));
    };
    // With both parts in use the title speaks of threats in objects, with masks alone of threats
    // everywhere; a rule without masks gets the objects title, whether or not it uses objects.
    const UINT title = rule->UseThreatNameMasks
                           ? (rule->UseObjects ? kThreatsInObjectsText : kThreatsEverywhereText)
                           : kObjectsText;
    description_ = LoadText(title) + L"\n\n";
    if (rule->UseObjects) {
        label(kObjectLabel, L" ");
        description_ +=
            (rule->Objects.empty() ? std::wstring(L"*") : FirstObjectText(*rule)) + L"\n";
    }
    if (rule->UseThreatNameMasks) {
        label(kThreatsLabel, L" ");
        description_ += JoinStrings(rule->ThreatNameMasks) + L"\n";
    }
    label(kComponentLabel, L" ");
    description_ += ComponentText(*rule, hasFileMonitor_, hasScriptChecker_, names_) + L"\n";
    label(kCommentLabel, L": ");
    description_ += rule->Description;
    edit.SetWindowText(description_.c_str());
    for (const auto& [start, end] : labels) {
        // Formatting applies to the current selection, so each label is selected in turn; the last
        // SetSel clears the selection and returns to the start of the text.
        edit.SetSel(start, end);
        CHARFORMAT2W format{};
        format.cbSize = sizeof format;
        format.dwMask = CFM_BOLD;
        format.dwEffects = CFE_BOLD;
        edit.SetSelectionCharFormat(format);
    }
    edit.SetSel(0, 0);
}

// Stands first in the message map and sees each notification before the list's own handlers.
// Leaving handled at FALSE passes it on; on a locked page it keeps back the space key and clicks
// on a check box, the two ways to toggle a rule.
LRESULT CExclusionsPage::OnReadOnlyFilter(UINT, WPARAM, LPARAM lparam, BOOL& handled) {
    handled = FALSE;
    const auto* header = reinterpret_cast<const NMHDR*>(lparam);
    if (!readOnly_ || header == nullptr || header->idFrom != kList) return 0;
    if (header->code == LVN_KEYDOWN) {
        if (reinterpret_cast<const NMLVKEYDOWN*>(lparam)->wVKey != VK_SPACE) return 0;
        handled = TRUE;
        return TRUE;
    }
    if (header->code != NM_CLICK && header->code != NM_DBLCLK && header->code != NM_RCLICK) {
        return 0;
    }
    const auto* click = reinterpret_cast<const NMITEMACTIVATE*>(lparam);
    if (click->iItem < 0) return 0;
    RECT label{};
    if (!CListViewCtrl(List()).GetSubItemRect(click->iItem, 0, LVIR_LABEL, &label)) return 0;
    // The check box lies left of the first column's label, so a click at or beyond the label's
    // left edge is an ordinary one and goes on to the selection handlers.
    if (click->ptAction.x >= label.left) return 0;
    handled = TRUE;
    return TRUE;
}

LRESULT CExclusionsPage::OnItemChanging(int, NMHDR* header, BOOL& handled) {
    // The list's own toggle of a check box is refused while a policy locks the rules.
    const auto* change = reinterpret_cast<const NMLISTVIEW*>(header);
    // TRUE refuses the change. Other changes, such as selection, pass, so a locked rule can still
    // be picked and read.
    if (listFilled_ && readOnly_ && IsCheckChange(*change)) return TRUE;
    handled = FALSE;
    return 0;
}

LRESULT CExclusionsPage::OnItemChanged(int, NMHDR* header, BOOL&) {
    if (!listFilled_) return 0;
    const auto* change = reinterpret_cast<const NMLISTVIEW*>(header);
    CListViewCtrl list(List());
    if (change->iItem >= 0) {
        const std::size_t index = list.GetItemData(change->iItem);
        if (index < rules_.size()) {
            const bool checked = RowChecked(List(), change->iItem);
            // This notification also comes for selection and focus changes; comparing with the
            // rule's own flag keeps those from marking the page as changed.
            if (checked != rules_[index]->Enabled) {
                rules_[index]->Enabled = checked;
                if (!readOnly_) SetDirty(true);
            }
        }
    }
    UpdateSelection();
    return 0;
}

LRESULT CExclusionsPage::OnListClick(int, NMHDR*, BOOL&) {
    UpdateSelection();
    return 0;
}

LRESULT CExclusionsPage::OnColumnClick(int, NMHDR* header, BOOL&) {
    const int column = reinterpret_cast<const NMLISTVIEW*>(header)->iSubItem;
    if (column < 0 || column >= 4) return 0;
    // A second click on the same column reverses the order, and another column starts ascending:
    // clicks on 1, 1, 0 give ascending, descending, ascending.
    ascending_ = column != sortColumn_ ? true : !ascending_;
    sortColumn_ = column;
    SortList();
    return 0;
}

LRESULT CExclusionsPage::OnDoubleClick(int, NMHDR* header, BOOL&) {
    const int row = reinterpret_cast<const NMITEMACTIVATE*>(header)->iItem;
    // The row is negative when the double click hits the empty area below the rows.
    if (readOnly_ || row < 0) return 0;
    if (EditRow(row)) {
        FillList();
        SetDirty(true);
    }
    UpdateSelection();
    return 0;
}

LRESULT CExclusionsPage::OnListKeyDown(int, NMHDR* header, BOOL&) {
    if (reinterpret_cast<const NMLVKEYDOWN*>(header)->wVKey == VK_DELETE && !readOnly_) {
        // Posted, not called, so that the rows are removed after the list has finished with its
        // key notification. The zero code matches the map's entry for the delete button.
        PostMessage(WM_COMMAND, MAKEWPARAM(kDelete, 0), 0);
    }
    return 0;
}

bool CExclusionsPage::EditRow(int row) {
    const std::size_t index = CListViewCtrl(List()).GetItemData(row);
    if (index >= rules_.size()) return false;
    AddTrustZoneDlg dialog(connection(), rules_);
    dialog.LoadRule(*rules_[index]);
    dialog.SetChangedRule(rules_[index].get());
    // The rule in the list is written only after OK; a cancelled dialog leaves it as it was.
    // Refilling the list and marking the page are left to the caller.
    if (dialog.DoModal(m_hWnd) != IDOK) return false;
    dialog.SaveRule(*rules_[index]);
    return true;
}

LRESULT CExclusionsPage::OnAdd(WORD, WORD, HWND, BOOL&) {
    auto rule = boost::make_shared<ExclusionRule>();
    rule->Enabled = true;
    // A product without this component must not start a new rule with the flag for it set.
    if (!hasFileMonitor_) rule->ApplyForFileMonitor = false;
    AddTrustZoneDlg dialog(connection(), rules_);
    dialog.LoadRule(*rule);
    if (dialog.DoModal(m_hWnd) == IDOK) {
        dialog.SaveRule(*rule);
        rules_.push_back(rule);
        FillList();
        SetDirty(true);
    }
    UpdateSelection();
    return 0;
}

LRESULT CExclusionsPage::OnChange(WORD, WORD, HWND, BOOL&) {
    CListViewCtrl list(List());
    // Checked again here because EditRow needs one definite row.
    if (list.GetSelectedCount() != 1) return 0;
    if (EditRow(list.GetNextItem(-1, LVNI_SELECTED))) {
        FillList();
        SetDirty(true);
    }
    UpdateSelection();
    return 0;
}

LRESULT CExclusionsPage::OnDelete(WORD, WORD, HWND, BOOL&) {
    CListViewCtrl list(List());
    // Collects rule indexes, not row numbers, since the sorted order may differ from the order in
    // rules_. The set also keeps them ascending for the loop below.
    std::set<std::size_t> indexes;
    for (int row = list.GetNextItem(-1, LVNI_SELECTED); row >= 0;
         row = list.GetNextItem(row, LVNI_SELECTED)) {
        indexes.insert(list.GetItemData(row));
    }
    if (indexes.empty() || rules_.empty()) return 0;
    // Erases from the highest index down, so the ones still to come stay valid. For 1 and 3 out of
    // five rules, 3 goes first; starting with 1 would move rule 3 to index 2 and the second erase
    // would hit its neighbour.
    for (auto it = indexes.rbegin(); it != indexes.rend(); ++it) {
        if (*it < rules_.size()) rules_.erase(rules_.begin() + static_cast<std::ptrdiff_t>(*it));
    }
    FillList();
    UpdateSelection();
    SetDirty(true);
    return 0;
}

LRESULT CExclusionsPage::OnImport(WORD, WORD, HWND, BOOL&) {
    ExclusionRulesImportPropertySheet sheet(connection());
    sheet.AddPages();
    sheet.DoModal(GetActiveWindow());
    if (sheet.cancelled() || sheet.outcome() == 2) return 0;
    const Settings::SharedList<ExclusionRule> imported = sheet.settings().ExclutionRules.value;
    // Zero replaces the page's rules with the imported ones; any other value merges them.
    if (sheet.add() == 0) {
        rules_ = imported;
    } else {
        Settings::SharedList<ExclusionRule> added;
        for (const auto& rule : imported) {
            if (!rule) continue;
            // An imported rule that matches one already on the page is skipped, and the page's own
            // copy keeps its check mark. Own rules A and B with imported B and C give A, B, C.
            const bool present = std::any_of(rules_.begin(), rules_.end(), [&](const auto& own) {
                return own && SameRuleIgnoringEnabled(*rule, *own);
            });
            if (!present) added.push_back(rule);
        }
        for (const auto& rule : added) rules_.push_back(rule);
    }
    FillList();
    UpdateSelection();
    SetDirty(true);
    return 0;
}

LRESULT CExclusionsPage::OnExport(WORD, WORD, HWND, BOOL&) {
    ExportTrustedZone(m_hWnd, connection(), IsDirty());
    return 0;
}

bool CExclusionsPage::StorePageData() {
    // The callback puts just the rule list into the settings it is given and leaves their other
    // sections alone.
    return StoreTrustedZoneSection(m_hWnd, connection(),
                                   [this](Settings::TrustedZoneSettings& settings) {
                                       settings.ExclutionRules.value = rules_;
                                   });
}

bool CExclusionsPage::ApplySettings() { return SendTrustedZoneSection(m_hWnd, connection()); }

}  // namespace Orvex
