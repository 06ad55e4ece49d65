// The statistics list of the state pages: a report list of names and values kept as rows of its
// own, in groups that can be hidden and listed again without losing their values, values as
// numbers or texts, highlighted rows drawn red and bold while their number is not 0; and the
// table of the rows and values of the five task types the task state page shows.
#pragma once

#include "atl/window.h"
#include "datastruct/task_statistics_ser.h"
#include "gdi/wingdi.h"
#include "wtl/list_view.h"

#include "com/variant.h"
#include "user/input.h"

#include <set>
#include <string>
#include <vector>

namespace Orvex::TreePane {

class CStatListView : public CWindowImpl<CStatListView, CListViewCtrl> {
public:
    struct Row {
        std::wstring name;
        std::wstring text;  // shown instead of the number when not empty
        int number = 0;
        int group = 0;
        bool highlight = false;
        int item = -1;
    };

    CStatListView() = default;
    ~CStatListView() override;
    CStatListView(const CStatListView&) = delete;
    CStatListView& operator=(const CStatListView&) = delete;

    BEGIN_MSG_MAP(CStatListView)
    MESSAGE_HANDLER(WM_CREATE, OnCreate)
    MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
    MESSAGE_HANDLER(WM_MOUSEWHEEL, OnMouseWheel)
    MESSAGE_HANDLER(OCM_NOTIFY, OnReflectedNotify)
    END_MSG_MAP()

    BOOL SubclassWindow(HWND hwnd);
    // The list of the control, for calls on the list view itself.
    CListViewCtrl List() const { return CListViewCtrl(m_hWnd); }

    void Reset();
    void Clear();
    // The new row's index; listed at once when its group is.
    int AddRow(const std::wstring& name, bool highlight, int group, bool redraw);
    void SetNumber(int row, int number);
    void SetText(int row, const std::wstring& text);
    void SetGroupVisible(int group, bool visible, bool fitHeight);
    void FitColumns();
    void FitHeight();

    // The answer to NM_CUSTOMDRAW of this list (from the owner or reflected).
    LRESULT OnCustomDraw(NMLVCUSTOMDRAW* draw);

    const std::vector<Row>& rows() const noexcept { return rows_; }
    const std::set<int>& hiddenGroups() const noexcept { return hiddenGroups_; }

private:
    bool Listed(int group) const { return hiddenGroups_.count(group) == 0; }
    void InsertItem(Row& row, int index);
    void FreeBoldFont();

    LRESULT OnCreate(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnDestroy(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnMouseWheel(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnReflectedNotify(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);

    COLORREF highlightColor_ = RGB(255, 0, 0);
    bool boldDrawing_ = true;
    HFONT boldFont_ = nullptr;
    bool boldSelected_ = false;
    HGDIOBJ previousFont_ = nullptr;
    std::set<int> hiddenGroups_;
    std::vector<Row> rows_;
};

// The statistics rows of the task state page by task type, in the short or the full view, or a
// text in their place.
class TaskStatisticsTable {
public:
    explicit TaskStatisticsTable(CStatListView* list) : list_(list) {}

    void SetTaskType(ULONG type);
    void ToggleFullView();
    // True when the rows were built by this call (its values are written too); false otherwise.
    bool SetStatistics(ULONG type, const VARIANT& statistics);

    bool fullView() const noexcept { return fullView_; }
    bool textMode() const noexcept { return textMode_; }

private:
    void BuildRows();
    void ApplyView();
    void ForgetRecords();
    void WriteValues(const VARIANT& statistics);
    template <class Record>
    void WriteIfChanged(const VARIANT& statistics, Record& last);
    void Write(const IcapTaskStatistics& record);
    void Write(const NubisTaskStatistics& record);
    void Write(const AppControlTaskStatistics& record);
    void Write(const CheckAppIntegrityTaskStatistics& record);
    void Write(const RuleGeneratorTaskStatistics& record);

    CStatListView* list_ = nullptr;
    ULONG taskType_ = 0;
    bool fullView_ = true;
    bool rowsBuilt_ = false;
    bool textMode_ = false;
    std::wstring lastText_;
    NubisTaskStatistics nubis_;
    IcapTaskStatistics icap_;
    AppControlTaskStatistics appControl_;
    RuleGeneratorTaskStatistics ruleGenerator_;
    CheckAppIntegrityTaskStatistics integrity_;
};

}  // namespace Orvex::TreePane
