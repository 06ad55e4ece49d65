// The page "Правила исключений" of the trusted-zone sheet: the exclusion rules with their check
// boxes, added, changed, deleted, imported and exported, sent to the service on apply.
#pragma once

#include "smart_property_page.h"
#include "trusted_zone_lists.h"
#include "trusted_zone_texts.h"

#include "controls/common_controls.h"

#include <memory>
#include <string>
#include <vector>

namespace Orvex {

class CExclusionsPage : public CSmartPropertyPage {
public:
    CExclusionsPage(const ConnectionHolder& connection, int* cleanPages, int* pages);

    BEGIN_MSG_MAP(CExclusionsPage)
    MESSAGE_HANDLER(WM_NOTIFY, OnReadOnlyFilter)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    NOTIFY_HANDLER(1082, LVN_ITEMCHANGING, OnItemChanging)
    NOTIFY_HANDLER(1082, LVN_ITEMCHANGED, OnItemChanged)
    NOTIFY_HANDLER(1082, NM_CLICK, OnListClick)
    NOTIFY_HANDLER(1082, NM_RCLICK, OnListClick)
    NOTIFY_HANDLER(1082, LVN_COLUMNCLICK, OnColumnClick)
    NOTIFY_HANDLER(1082, NM_DBLCLK, OnDoubleClick)
    NOTIFY_HANDLER(1082, LVN_KEYDOWN, OnListKeyDown)
    NOTIFY_HANDLER(1082, LVN_DELETEALLITEMS, OnDeleteAllItems)
    COMMAND_HANDLER(1006, 0, OnAdd)
    COMMAND_HANDLER(1007, 0, OnChange)
    COMMAND_HANDLER(1008, 0, OnDelete)
    COMMAND_HANDLER(1015, 0, OnImport)
    COMMAND_HANDLER(1016, 0, OnExport)
    CHAIN_MSG_MAP(CSmartPropertyPage)
    END_MSG_MAP()

    // Takes the rule list in force (the policy's while it is locked) and its lock.
    void SetSettings(const Settings::TrustedZoneSettings& settings);
    int GetHelpTopic() override { return 11201; }
    bool StorePageData() override;
    bool ApplySettings() override;

    const Settings::SharedList<ExclusionRule>& rules() const noexcept { return rules_; }
    bool readOnly() const noexcept { return readOnly_; }
    // The text of a rule in a column as the list sorts it.
    std::wstring SortText(const ExclusionRule& rule, int column) const;
    // Compares two rules by their indexes with the current sort column and direction.
    int CompareRules(LPARAM a, LPARAM b) const;

private:
    LRESULT OnInitDialog(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnReadOnlyFilter(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnItemChanging(int id, NMHDR* header, BOOL& handled);
    LRESULT OnItemChanged(int id, NMHDR* header, BOOL& handled);
    LRESULT OnListClick(int id, NMHDR* header, BOOL& handled);
    LRESULT OnColumnClick(int id, NMHDR* header, BOOL& handled);
    LRESULT OnDoubleClick(int id, NMHDR* header, BOOL& handled);
    LRESULT OnListKeyDown(int id, NMHDR* header, BOOL& handled);
    // The rows carry no data to free: the list need not report each one deleted.
    LRESULT OnDeleteAllItems(int, NMHDR*, BOOL&) { return TRUE; }
    LRESULT OnAdd(WORD code, WORD id, HWND control, BOOL& handled);
    LRESULT OnChange(WORD code, WORD id, HWND control, BOOL& handled);
    LRESULT OnDelete(WORD code, WORD id, HWND control, BOOL& handled);
    LRESULT OnImport(WORD code, WORD id, HWND control, BOOL& handled);
    LRESULT OnExport(WORD code, WORD id, HWND control, BOOL& handled);

    HWND List() const { return GetDlgItem(1082); }
    void BuildColumns();
    void FillList();
    void SortList();
    void UpdateSelection();
    void ShowDescription(const ExclusionRule* rule);
    // Edits the rule of the row in place; true on OK.
    bool EditRow(int row);

    Settings::SharedList<ExclusionRule> rules_;
    bool readOnly_ = false;
    bool listFilled_ = false;
    bool hasFileMonitor_ = true;
    bool hasScriptChecker_ = true;
    ComponentNames names_;
    std::unique_ptr<SortMarks> marks_;
    int sortColumn_ = -1;
    bool ascending_ = true;
    std::wstring description_;
    std::vector<std::wstring> sortKeys_;  // by rule index, for the sort running
};

}  // namespace Orvex
