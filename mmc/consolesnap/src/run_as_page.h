// The page that chooses the account a task runs under: the system account, or a named account
// with its password, which leaves the page only encrypted with the service's public key.
#pragma once

#include "smart_property_page.h"

#include "datastruct/task_runas_info.h"

#include "user/controls.h"

#include <string>
#include <vector>

namespace Orvex {

class CRunAsPage : public CSmartPropertyPage {
public:
    static constexpr std::size_t kMaxText = 2000;

    CRunAsPage(const ConnectionHolder& connection, const GUID& taskId, int taskType);
    ~CRunAsPage() override;

    BEGIN_MSG_MAP(CRunAsPage)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    COMMAND_HANDLER(404, BN_CLICKED, OnModeClicked)
    COMMAND_HANDLER(405, BN_CLICKED, OnModeClicked)
    COMMAND_HANDLER(335, EN_CHANGE, OnLoginChanged)
    COMMAND_HANDLER(336, EN_CHANGE, OnPasswordChanged)
    COMMAND_HANDLER(337, EN_CHANGE, OnConfirmationChanged)
    COMMAND_HANDLER(208, BN_CLICKED, OnBrowse)
    CHAIN_MSG_MAP(CSmartPropertyPage)
    END_MSG_MAP()

    // The task's record; locked disables every control (also for the predefined quarantine scan
    // task and the integrity check, whatever the caller asks).
    void LoadRunAs(const Settings::TaskRunAsInfo& record, bool locked);
    // The id of the task the add-task sheet has just created.
    void SetTaskId(const GUID& taskId) noexcept { taskId_ = taskId; }

    bool OnKillActive() override;
    int GetHelpTopic() override { return 11117; }
    bool StorePageData() override;
    bool ApplySettings() override;

    // The record as the page would store it; false when the typed password cannot be encrypted.
    bool CollectRecord(Settings::TaskRunAsInfo& record);

private:
    LRESULT OnInitDialog(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnModeClicked(WORD code, WORD id, HWND control, BOOL& handled);
    LRESULT OnLoginChanged(WORD code, WORD id, HWND control, BOOL& handled);
    LRESULT OnPasswordChanged(WORD code, WORD id, HWND control, BOOL& handled);
    LRESULT OnConfirmationChanged(WORD code, WORD id, HWND control, BOOL& handled);
    LRESULT OnBrowse(WORD code, WORD id, HWND control, BOOL& handled);

    void ToControls();
    void FromControls();
    void ModeRule();
    void Wipe() noexcept;

    int mode_ = 1;
    bool passwordEdited_ = false;
    std::wstring login_;
    std::wstring password_;
    std::wstring confirmation_;
    bool initialised_ = false;
    std::vector<unsigned char> storedPassword_;
    GUID taskId_;
    int taskType_;
};

}  // namespace Orvex
