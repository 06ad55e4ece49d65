// The statistics pages of the mail and web traffic tasks: named counters on dialog 216, the
// first rows highlighted while not zero, one error line while the statistics cannot be had. A
// timer asks the service for the task's statistics and the reply feeds the page. The unpackers
// turn a statistics reply into the counters in key order.
#pragma once

#include "smart_property_page.h"

#include "datastruct/task_statistics_ser.h"
#include "gdi/wingdi.h"

#include "controls/image_list.h"
#include "controls/list_view.h"
#include "kernel/types.h"

#include <array>
#include <cstddef>
#include <vector>

namespace Orvex {

// The counters of a record in key order: the 12 scan counters first, then the record's own.
std::array<ULONG, 19> MailTrafficCounters(const MailTrafficTaskStatistics& record) noexcept;
std::array<ULONG, 17> WebTrafficCounters(const WebTrafficTaskStatistics& record) noexcept;
// The counters of a statistics reply; false, out unchanged, when it does not read.
bool UnpackMailTrafficCounters(const VARIANT& reply, std::array<ULONG, 19>& out) noexcept;
bool UnpackWebTrafficCounters(const VARIANT& reply, std::array<ULONG, 17>& out) noexcept;

// One row: its text and the 0-based position of its counter.
struct TrafficStatisticsRow {
    UINT text;
    int counter;
};

class CTrafficStatisticsPage : public CSmartPropertyPage {
public:
    static constexpr WORD kDialogId = 216;
    static constexpr int kNameId = 266;
    static constexpr int kListId = 282;
    static constexpr UINT_PTR kTimerId = 1;
    static constexpr UINT kPeriodLocal = 1000;
    static constexpr UINT kPeriodRemote = 3000;

    ~CTrafficStatisticsPage() override;

    BEGIN_MSG_MAP(CTrafficStatisticsPage)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    MESSAGE_HANDLER(WM_TIMER, OnTimer)
    MESSAGE_HANDLER(WM_APP + 8, OnStatisticsReady)
    NOTIFY_HANDLER(kListId, NM_CUSTOMDRAW, OnCustomDraw)
    CHAIN_MSG_MAP(CSmartPropertyPage)
    END_MSG_MAP()

    bool OnKillActive() override { return true; }
    bool StorePageData() override { return true; }
    bool ApplySettings() override { return true; }

    // The counters (in key order) and the state; a negative state shows the error line.
    void SetCounters(const std::vector<ULONG>& counters, HRESULT state);
    // Empty counters, state 0.
    void Reset() { SetCounters({}, S_OK); }

    // The counter shown in a row.
    ULONG RowCounter(std::size_t row) const noexcept { return shown_[row]; }
    HRESULT state() const noexcept { return state_; }
    // The colour of a highlighted row while its counter is not zero; 0 for other rows.
    COLORREF HighlightOf(std::size_t row) const noexcept;

protected:
    CTrafficStatisticsPage(const ConnectionHolder& connection, int taskType, UINT nameText,
                           std::vector<TrafficStatisticsRow> rows, std::size_t highlighted);
    // The counters of the reply in key order; false when it does not read.
    virtual bool Unpack(const VARIANT& reply, std::vector<ULONG>& counters) const = 0;

private:
    LRESULT OnInitDialog(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnTimer(UINT, WPARAM wparam, LPARAM, BOOL& handled);
    LRESULT OnStatisticsReady(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnCustomDraw(int, LPNMHDR header, BOOL&);
    void BuildRows();
    void ShowValues();
    bool FindTask(GUID& taskId, GUID& runtimeId) const;

    int taskType_;
    UINT nameText_;
    std::vector<TrafficStatisticsRow> rows_;
    std::size_t highlighted_;
    std::vector<ULONG> shown_;
    HRESULT state_ = S_OK;
    bool rowsBuilt_ = false;
    HFONT normalFont_ = nullptr;
    HFONT boldFont_ = nullptr;
    HIMAGELIST images_ = nullptr;
};

// Nineteen rows, the first three highlighted.
class CMailStatisticsPage : public CTrafficStatisticsPage {
public:
    explicit CMailStatisticsPage(const ConnectionHolder& connection);
    void SetStatistics(const MailTrafficTaskStatistics& statistics, HRESULT state);

private:
    bool Unpack(const VARIANT& reply, std::vector<ULONG>& counters) const override;
};

// Fifteen rows, the first four highlighted (row 3 in amber).
class CWebTrafficStatPage : public CTrafficStatisticsPage {
public:
    explicit CWebTrafficStatPage(const ConnectionHolder& connection);
    void SetStatistics(const WebTrafficTaskStatistics& statistics, HRESULT state);

private:
    bool Unpack(const VARIANT& reply, std::vector<ULONG>& counters) const override;
};

}  // namespace Orvex
