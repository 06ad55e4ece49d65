// "Статистика" of an on-demand scan task's statistics sheet: the sixteen scan counters of one task
// on dialog 216, the first three rows bold red while not zero, one error row while the statistics
// cannot be had. A timer asks the service for fresh counters; the reply feeds the page.
#pragma once

#include "smart_property_page.h"

#include "datastruct/task_statistics_ser.h"
#include "gdi/wingdi.h"

#include "controls/image_list.h"
#include "controls/list_view.h"
#include "kernel/types.h"

#include <array>
#include <cstddef>
#include <string>

namespace Orvex {

class CODSStatPage : public CSmartPropertyPage {
public:
    static constexpr WORD kDialogId = 216;
    static constexpr int kNameId = 266;
    static constexpr int kListId = 282;
    static constexpr UINT_PTR kTimerId = 1;
    static constexpr UINT kPeriodLocal = 1000;
    static constexpr UINT kPeriodRemote = 3000;
    static constexpr std::size_t kRows = 16;

    CODSStatPage(const ConnectionHolder& connection, int taskType, const GUID& taskId);
    ~CODSStatPage() override;

    BEGIN_MSG_MAP(CODSStatPage)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    MESSAGE_HANDLER(WM_TIMER, OnTimer)
    MESSAGE_HANDLER(WM_APP + 8, OnStatisticsReady)
    NOTIFY_HANDLER(kListId, NM_CUSTOMDRAW, OnCustomDraw)
    CHAIN_MSG_MAP(CSmartPropertyPage)
    END_MSG_MAP()

    bool StorePageData() override { return true; }
    bool ApplySettings() override { return true; }

    // A null name keeps the old one.
    void SetTaskName(const wchar_t* name);
    // The scan counters of the on-demand, on-access and network-storage records.
    void SetStatistics(const OdsTaskStatistics& record, HRESULT hr) {
        SetCounters(record.Scan, hr);
    }
    void SetStatistics(const OasTaskStatistics& record, HRESULT hr) {
        SetCounters(record.Scan, hr);
    }
    void SetStatistics(const NetAppTaskStatistics& record, HRESULT hr) {
        SetCounters(record.Scan, hr);
    }
    // The cloud-service record: rows 0 and 1 from its counter 2, row 15 from its counter 1.
    void SetNubisStatistics(const NubisTaskStatistics& record, HRESULT hr);

    ULONG RowCounter(std::size_t row) const noexcept { return counters_[row]; }
    HRESULT state() const noexcept { return hr_; }

private:
    LRESULT OnInitDialog(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnTimer(UINT, WPARAM wparam, LPARAM, BOOL& handled);
    LRESULT OnStatisticsReady(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnCustomDraw(int, LPNMHDR header, BOOL&);
    void SetCounters(const ScanCounters& scan, HRESULT hr);
    void Update(const std::array<ULONG, kRows>& counters, HRESULT hr);
    void InitList();
    void FillValues();
    void RedrawChangedRows(const std::array<ULONG, kRows>& old);
    // The task the requests are for; false when it is not in the task list.
    bool FindTask(GUID& taskId, GUID& runtimeId) const;

    std::array<ULONG, kRows> counters_{};
    std::wstring name_;
    int taskType_;
    GUID taskId_;
    HRESULT hr_ = S_OK;
    bool listInitialised_ = false;
    HIMAGELIST images_ = nullptr;
    HFONT boldFont_ = nullptr;
    HFONT normalFont_ = nullptr;
};

}  // namespace Orvex
