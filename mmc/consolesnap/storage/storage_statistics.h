// "Статистика" of the quarantine's and the backup storage's statistics sheets (dialog 216): the
// storage's counters, one error row while they cannot be had. A timer asks the service for
// fresh counters; the reply feeds the page.
#pragma once

#include "smart_property_page.h"

#include "datastruct/app_statistics_ser.h"
#include "localizer/general_localizer.h"

#include "controls/image_list.h"
#include "kernel/types.h"

#include <memory>

namespace Orvex {

// What the two pages share; storage type 1 quarantine, 2 backup.
class CStorageStatPage : public CSmartPropertyPage {
public:
    static constexpr WORD kDialogId = 216;
    static constexpr int kNameLabel = 283;
    static constexpr int kNameId = 266;
    static constexpr int kListId = 282;
    static constexpr UINT_PTR kTimerId = 1;
    static constexpr UINT kPeriodLocal = 5000;
    static constexpr UINT kPeriodRemote = 10000;

    CStorageStatPage(int storageType, const ConnectionHolder& connection);
    ~CStorageStatPage() override;

    BEGIN_MSG_MAP(CStorageStatPage)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    MESSAGE_HANDLER(WM_TIMER, OnTimer)
    MESSAGE_HANDLER(WM_APP + 8, OnStatisticsReady)
    CHAIN_MSG_MAP(CSmartPropertyPage)
    END_MSG_MAP()

    int GetHelpTopic() override { return storageType_ == 1 ? 11140 : 11149; }
    bool StorePageData() override { return true; }
    bool ApplySettings() override { return true; }

    // The storage's statistics blob as the service answered it: the counters it holds, or the
    // failure (E_FAIL for a blob that does not read).
    void SetStatisticsBlob(const VARIANT& blob, HRESULT hr);
    const StorageStatistics& counters() const noexcept { return counters_; }
    HRESULT state() const noexcept { return hr_; }

protected:
    void SetCounters(const StorageStatistics& counters, HRESULT hr);

private:
    LRESULT OnInitDialog(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnTimer(UINT, WPARAM wparam, LPARAM, BOOL& handled);
    LRESULT OnStatisticsReady(UINT, WPARAM, LPARAM, BOOL&);
    int Section() const noexcept { return storageType_ == 1 ? 2 : 3; }
    void BuildRows();
    void ShowValues();

    int storageType_;
    StorageStatistics counters_;
    HRESULT hr_ = S_OK;
    HIMAGELIST images_ = nullptr;
    bool rowsShown_ = false;
    std::unique_ptr<CGeneralLocalizer> texts_;
};

class CQuarStatPage : public CStorageStatPage {
public:
    explicit CQuarStatPage(const ConnectionHolder& connection) : CStorageStatPage(1, connection) {}
    void SetStatistics(const QuarantineStatistics& record, HRESULT hr) {
        SetCounters(record.Storage, hr);
    }
};

class CBackupStatPage : public CStorageStatPage {
public:
    explicit CBackupStatPage(const ConnectionHolder& connection)
        : CStorageStatPage(2, connection) {}
    void SetStatistics(const BackupStatistics& record, HRESULT hr) {
        SetCounters(record.Storage, hr);
    }
};

}  // namespace Orvex
