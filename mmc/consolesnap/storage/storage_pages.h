// The settings pages of the quarantine (dialog 218) and the backup storage (dialog 220): the
// storage folder, the size limit with the free-space threshold kept below it, and the restore
// folder.
#pragma once

#include "smart_property_page.h"

#include "settings/common_settings.h"

#include "user/controls.h"

#include <string>

namespace Orvex {

// What the two pages share; storage type 1 quarantine, 2 backup.
class CStorageSettingsPage : public CSmartPropertyPage {
public:
    // Controls of the templates.
    static constexpr int kQuarantineFolder = 267;
    static constexpr int kBackupFolder = 279;
    static constexpr int kStoreBrowse = 268;
    static constexpr int kSizeLimitBox = 269;
    static constexpr int kThresholdBox = 270;
    static constexpr int kRestoreBrowse = 271;
    static constexpr int kSizeLimit = 273;
    static constexpr int kThreshold = 274;
    static constexpr int kSizeLimitSpin = 276;
    static constexpr int kThresholdSpin = 277;
    static constexpr int kRestoreFolder = 280;
    static constexpr int kWarningIcon = 1085;

    CStorageSettingsPage(int storageType, const ConnectionHolder& connection);

    BEGIN_MSG_MAP(CStorageSettingsPage)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    COMMAND_ID_HANDLER(kSizeLimitBox, OnBox)
    COMMAND_ID_HANDLER(kThresholdBox, OnBox)
    COMMAND_ID_HANDLER(kStoreBrowse, OnBrowse)
    COMMAND_ID_HANDLER(kRestoreBrowse, OnBrowse)
    COMMAND_CODE_HANDLER(EN_CHANGE, OnEditChange)
    CHAIN_MSG_MAP(CSmartPropertyPage)
    END_MSG_MAP()

    int GetHelpTopic() override { return storageType_ == 1 ? 11139 : 11148; }
    bool OnKillActive() override;
    bool StorePageData() override;
    bool ApplySettings() override;

protected:
    // The record's effective values and locks; shown when the window exists.
    template <class Record>
    void TakeSettings(const Record& settings);

private:
    LRESULT OnInitDialog(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnBox(WORD code, WORD id, HWND control, BOOL& handled);
    LRESULT OnBrowse(WORD code, WORD id, HWND control, BOOL& handled);
    LRESULT OnEditChange(WORD code, WORD id, HWND control, BOOL& handled);

    int StoreFolderId() const noexcept {
        return storageType_ == 1 ? kQuarantineFolder : kBackupFolder;
    }
    void ShowValues();
    void UpdateDependents();
    void ReadControls();
    // The folder of the edit normalised and checked; false with the message and the focus there.
    bool CheckFolder(int id, std::wstring& folder);
    template <class Record>
    void WriteInto(Record& record) const;

    int storageType_;
    std::wstring storeFolder_;
    bool checkSizeLimit_ = false;
    ULONG sizeLimit_ = 1;
    bool checkThreshold_ = false;
    ULONG threshold_ = 1;
    std::wstring restoreFolder_;
    bool locks_[4] = {};  // store folder, size limit, threshold, restore folder
    bool settingText_ = false;
};

class CQuarPropertyPage : public CStorageSettingsPage {
public:
    enum { IDD = 218 };
    explicit CQuarPropertyPage(const ConnectionHolder& connection);
    void SetSettings(const Settings::QuarantineSettings& settings) { TakeSettings(settings); }
};

class CBackupPage : public CStorageSettingsPage {
public:
    enum { IDD = 220 };
    explicit CBackupPage(const ConnectionHolder& connection);
    void SetSettings(const Settings::BackupSettings& settings) { TakeSettings(settings); }
};

}  // namespace Orvex
