// "Статистика" of an update task's statistics sheet: the data received, and for the module update
// the updates available and the application errors, on dialog 216; one error row while the
// statistics cannot be had. A timer asks the service for fresh statistics; the reply feeds the
// page.
#pragma once

#include "smart_property_page.h"

#include "datastruct/task_statistics_ser.h"
#include "gdi/wingdi.h"

#include "controls/image_list.h"
#include "controls/list_view.h"
#include "kernel/types.h"

#include <string>

namespace Orvex {

class CUpdStatPage : public CSmartPropertyPage {
public:
    static constexpr WORD kDialogId = 216;
    static constexpr int kNameId = 266;
    static constexpr int kListId = 282;
    static constexpr UINT_PTR kTimerId = 1;
    static constexpr UINT kPeriodLocal = 1000;
    static constexpr UINT kPeriodRemote = 3000;

    CUpdStatPage(const ConnectionHolder& connection, int taskType, const GUID& taskId);
    ~CUpdStatPage() override;

    BEGIN_MSG_MAP(CUpdStatPage)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    MESSAGE_HANDLER(WM_TIMER, OnTimer)
    MESSAGE_HANDLER(WM_APP + 8, OnStatisticsReady)
    CHAIN_MSG_MAP(CSmartPropertyPage)
    END_MSG_MAP()

    bool StorePageData() override { return true; }
    bool ApplySettings() override { return true; }

    // A null name keeps the old one.
    void SetTaskName(const wchar_t* name);
    void SetStatistics(const UpdateTaskState& record, HRESULT hr);
    void SetModuleStatistics(const UpdateTaskStatistics& record, HRESULT hr);
    // The blob read as the record of the page's task type (zeros when it does not read).
    void SetStatisticsBlob(const VARIANT& blob, HRESULT hr);

    HRESULT state() const noexcept { return hr_; }
    ULONG BytesReceived() const noexcept { return received_; }

private:
    LRESULT OnInitDialog(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnTimer(UINT, WPARAM wparam, LPARAM, BOOL& handled);
    LRESULT OnStatisticsReady(UINT, WPARAM, LPARAM, BOOL&);
    bool Modules() const noexcept;
    void BuildRows();
    void ShowValues();

    ULONG received_ = 0;
    ULONGLONG critical_ = 0;
    ULONG planned_ = 0;
    ULONG errors_ = 0;
    HRESULT hr_ = S_OK;
    std::wstring name_;
    int taskType_;
    GUID taskId_;
    HIMAGELIST images_ = nullptr;
    bool rowsBuilt_ = false;
};

// A count as shown: digits grouped by the global locale's thousands separator unless that locale
// is the classic one.
std::wstring GroupedNumber(ULONGLONG value);

}  // namespace Orvex
