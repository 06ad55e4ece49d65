// "Активные процессы": the processes of a snapshot of the protected computer in a resizable,
// sortable list; after OK, the file name and the 64-bit value of the one chosen.
#pragma once

#include "smart_dialog.h"
#include "trusted_zone_lists.h"

#include "datastruct/proc_snapshot.h"

#include "controls/list_view.h"
#include "user/controls.h"
#include "user/geometry.h"
#include "user/message.h"

#include <boost/smart_ptr/shared_ptr.hpp>

#include <string>
#include <vector>

namespace Orvex {

using ProcessEntry = ProcessSnapshot::ProcessEntry;

// The order of two entries by column 0 (file names, case-insensitive), 1 (process ids) or 2
// (whole paths, case-insensitive), negated when descending; 0 for a null entry or another column.
int CompareProcesses(const ProcessEntry* a, const ProcessEntry* b, int column, bool ascending);

class RunningProcsDlg : public CSmartDialog {
public:
    RunningProcsDlg(const ConnectionHolder& connection, const ProcessSnapshot& snapshot);

    BEGIN_MSG_MAP(RunningProcsDlg)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    MESSAGE_HANDLER(WM_SIZE, OnSize)
    MESSAGE_HANDLER(WM_GETMINMAXINFO, OnGetMinMaxInfo)
    NOTIFY_HANDLER(1081, LVN_COLUMNCLICK, OnColumnClick)
    COMMAND_HANDLER(IDOK, BN_CLICKED, OnOK)
    COMMAND_ID_HANDLER(IDCANCEL, OnCancel)
    CHAIN_MSG_MAP(CSmartDialog)
    END_MSG_MAP()

    int GetHelpTopic() override { return 11067; }
    bool GetSelectedName(std::wstring& name) const;
    bool GetSelectedValue(LONGLONG& value) const;
    // The entry chosen; null when none.
    const boost::shared_ptr<ProcessEntry>& selected() const noexcept { return selected_; }

    // Sorts the list as a click on the column's header does.
    void SortByColumn(int column);

private:
    LRESULT OnInitDialog(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnSize(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnGetMinMaxInfo(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnColumnClick(int id, LPNMHDR header, BOOL& handled);
    LRESULT OnOK(WORD code, WORD id, HWND control, BOOL& handled);
    LRESULT OnCancel(WORD code, WORD id, HWND control, BOOL& handled);

    void Sort();
    bool Ascending() const;

    std::vector<boost::shared_ptr<ProcessEntry>> processes_;
    std::wstring chosenName_;
    LONGLONG chosenValue_ = 0;
    bool chosen_ = false;
    bool nameAscending_ = true;
    bool pidAscending_ = false;
    bool pathAscending_ = false;
    int sortColumn_ = 0;
    std::unique_ptr<SortMarks> marks_;
    boost::shared_ptr<ProcessEntry> selected_;
};

}  // namespace Orvex
