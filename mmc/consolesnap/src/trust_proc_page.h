// The page "Доверенные процессы" of the trusted-zone sheet: the trusted processes with their
// check boxes, the switch of the list and of backup operations, import and export.
#pragma once

#include "smart_property_page.h"
#include "trusted_zone_lists.h"
#include "trusted_zone_texts.h"

#include "controls/common_controls.h"
#include "user/controls.h"

#include <memory>

namespace Orvex {

class TrustProcPropertyPage : public CSmartPropertyPage {
public:
    TrustProcPropertyPage(const ConnectionHolder& connection, int* cleanPages, int* pages);

    BEGIN_MSG_MAP(TrustProcPropertyPage)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    NOTIFY_HANDLER(1081, LVN_ITEMCHANGING, OnItemChanging)
    NOTIFY_HANDLER(1081, LVN_ITEMCHANGED, OnItemChanged)
    NOTIFY_HANDLER(1081, LVN_COLUMNCLICK, OnColumnClick)
    NOTIFY_HANDLER(1081, NM_DBLCLK, OnDoubleClick)
    NOTIFY_HANDLER(1081, LVN_KEYDOWN, OnListKeyDown)
    COMMAND_HANDLER(1080, BN_CLICKED, OnProcessesClicked)
    COMMAND_HANDLER(1092, BN_CLICKED, OnBackupClicked)
    COMMAND_HANDLER(1005, BN_CLICKED, OnAdd)
    COMMAND_HANDLER(1004, BN_CLICKED, OnEdit)
    COMMAND_HANDLER(1003, BN_CLICKED, OnRemove)
    COMMAND_HANDLER(1006, BN_CLICKED, OnImport)
    COMMAND_HANDLER(1007, BN_CLICKED, OnExport)
    CHAIN_MSG_MAP(CSmartPropertyPage)
    END_MSG_MAP()

    // Takes the values in force (the policy's while locked) and the list's lock.
    void LoadSettings(const Settings::TrustedZoneSettings& settings);
    // Writes the page's values (not the policy values or locks) into the record.
    void GetValues(Settings::TrustedZoneSettings& settings);
    bool OnKillActive() override;
    int GetHelpTopic() override { return 11080; }
    bool StorePageData() override;
    bool ApplySettings() override;

    const Settings::SharedList<TrustedProcess>& processes() const noexcept { return processes_; }
    int CompareProcesses(LPARAM a, LPARAM b) const;

private:
    LRESULT OnInitDialog(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnItemChanging(int id, NMHDR* header, BOOL& handled);
    LRESULT OnItemChanged(int id, NMHDR* header, BOOL& handled);
    LRESULT OnColumnClick(int id, NMHDR* header, BOOL& handled);
    LRESULT OnDoubleClick(int id, NMHDR* header, BOOL& handled);
    LRESULT OnListKeyDown(int id, NMHDR* header, BOOL& handled);
    LRESULT OnProcessesClicked(WORD code, WORD id, HWND control, BOOL& handled);
    LRESULT OnBackupClicked(WORD code, WORD id, HWND control, BOOL& handled);
    LRESULT OnAdd(WORD code, WORD id, HWND control, BOOL& handled);
    LRESULT OnEdit(WORD code, WORD id, HWND control, BOOL& handled);
    LRESULT OnRemove(WORD code, WORD id, HWND control, BOOL& handled);
    LRESULT OnImport(WORD code, WORD id, HWND control, BOOL& handled);
    LRESULT OnExport(WORD code, WORD id, HWND control, BOOL& handled);

    HWND List() const { return GetDlgItem(1081); }
    void FillRows();
    void SetRow(int row, const TrustedProcess& process);
    void Sort();
    void ApplyProcessesRule(bool markModified);
    void ReadCheckBoxes();
    // The vector rebuilt from the rows in their order, each check box into its entry.
    void SyncFromRows();
    // True when an entry that still has a row equals the process.
    bool EqualsListedEntry(const TrustedProcess& process) const;
    std::wstring ComputerText() const;

    bool backup_ = true;
    bool processesEnabled_ = true;
    bool locked_ = false;
    Settings::SharedList<TrustedProcess> processes_;
    int sortColumn_ = 0;
    bool ascending_ = true;
    std::unique_ptr<SortMarks> marks_;
    bool initialised_ = false;
};

}  // namespace Orvex
