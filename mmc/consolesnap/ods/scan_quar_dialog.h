// The progress of a scan of quarantined objects: the whole quarantine through its predefined
// task, or the chosen objects through a temporary task. While open, the dialog is the
// connection's notification window.
#pragma once

#include "atl/window.h"
#include "connector/connector_registry.h"
#include "settings/ods_settings.h"

#include "com/guid.h"
#include "com/variant.h"
#include "user/controls.h"
#include "user/message.h"

namespace Orvex {

class CScanQuarDialog : public CDialogImpl<CScanQuarDialog> {
public:
    enum { IDD = 252 };
    static constexpr UINT_PTR kTimer = 101;

    // objects: the rows of the chosen quarantine objects; none (or no rows) scans the whole
    // quarantine.
    CScanQuarDialog(const ConnectionHolder& connection, const VARIANT& objects);

    BEGIN_MSG_MAP(CScanQuarDialog)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    MESSAGE_HANDLER(WM_TIMER, OnTimer)
    MESSAGE_HANDLER(0x8006, OnCommandDone)
    MESSAGE_HANDLER(0x8007, OnTaskInfo)
    MESSAGE_HANDLER(0x8011, OnTasksOfType)
    MESSAGE_HANDLER(0x8018, OnCommandFailed)
    COMMAND_ID_HANDLER(IDCANCEL, OnCancel)
    END_MSG_MAP()

    bool wholeQuarantine() const noexcept { return whole_; }
    const Settings::ScanQuarantineSettings& settings() const noexcept { return settings_; }
    const GUID& runtimeId() const noexcept { return runtimeId_; }

    // The pending task settings this dialog stores for the temporary task.
    static bool PendingSettings(const Settings::ScanQuarantineSettings& settings, VARIANT* out);

private:
    LRESULT OnInitDialog(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnTimer(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnCommandDone(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnTaskInfo(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnTasksOfType(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnCommandFailed(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnCancel(WORD code, WORD id, HWND control, BOOL& handled);

    void Finish(int code);
    void StartFollowing();
    void ShowStartFailure(HRESULT hr);
    // The followed task in the on-demand task list; false when it is not there.
    bool FindTask(struct TaskListEntry& entry);

    ConnectionHolder connection_;
    bool whole_ = true;
    bool finished_ = false;
    int endCode_ = IDOK;
    HWND savedNotifyWindow_ = nullptr;
    GUID runtimeId_ = GUID_NULL;
    Settings::ScanQuarantineSettings settings_;
};

}  // namespace Orvex
