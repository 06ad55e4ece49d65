// The schedule pages of every task's sheet and of the add-task sheet: "Расписание" (when the task
// starts) and "Дополнительно" (duration, suspension, deactivation, missed runs, spread start).
// Both read the task's whole schedule when they become active, overwrite only their own fields and
// store the whole record back, so neither loses the other's changes. The policy rule by which a
// central policy locks or forbids scheduling is shared.
#pragma once

#include "smart_property_page.h"

#include "datastruct/task_schedule.h"
#include "datastruct/task_schedule_calculator.h"
#include "gdi/wingdi.h"

#include "kernel/system_time.h"
#include "user/controls.h"

#include <string>

namespace Orvex {

// Sent by the schedule pages to the add-task sheet while their task does not exist yet: the
// sheet keeps the schedule of wParam's VARIANT (+30) or copies the kept one into it (+31).
inline constexpr UINT WM_ADD_TASK_KEEP_SCHEDULE = WM_APP + 30;
inline constexpr UINT WM_ADD_TASK_GIVE_SCHEDULE = WM_APP + 31;

// What the policy rule decided for a task's schedule.
struct SchedulePolicy {
    bool lock = false;
    bool forbidden = false;
    bool definedByPolicy = false;
};

// The rule over section 8 of the connection: the flags, and the schedule replaced where a policy
// defines it; groupTask is only ever set. Frequency 100 also locks.
SchedulePolicy ApplySchedulePolicy(const ConnectionHolder& connection, int taskType,
                                   const GUID& taskId, bool readOnly, bool& groupTask,
                                   Settings::TaskSchedule& schedule);

class CScheduleBasePage : public CSmartPropertyPage {
public:
    CScheduleBasePage(WORD dialogId, const ConnectionHolder& connection, int taskType,
                      const GUID& taskId, int* cleanPages, int* pages, int itemId);
    ~CScheduleBasePage() override;

    // The id of the task the add-task sheet has just created: the schedule the sheet kept is
    // stored under it.
    void SetTaskId(const GUID& taskId);
    bool ApplySettings() override;

    const Settings::TaskSchedule& schedule() const noexcept { return schedule_; }
    const SchedulePolicy& policy() const noexcept { return policy_; }
    bool groupTask() const noexcept { return groupTask_; }

protected:
    // The page's fields of the schedule from its controls (and state).
    virtual void ReadControls(Settings::TaskSchedule& schedule) = 0;
    // The task's schedule from the sheet (no task yet) or the task list; false when none.
    bool ReadCurrent(Settings::TaskSchedule& schedule);
    // The schedule to the sheet (no task yet) or into the task list; false when it cannot be.
    bool Keep(const Settings::TaskSchedule& schedule);
    // The cached schedule (or the default one) overwritten by the controls, stored; false with
    // text 245 or 166 shown.
    bool StoreMerged(bool midnight);
    void RefreshNextStart();
    void PrepareNextStartFont();
    void ShowWarningIcon();
    bool Error(UINT text);

    int taskType_;
    GUID taskId_;
    Settings::TaskSchedule schedule_;
    TaskScheduleCalculator calculator_;
    SchedulePolicy policy_;
    bool groupTask_ = false;
    bool initialised_ = false;
    HFONT boldFont_ = nullptr;
};

class CSchedulePage : public CScheduleBasePage {
public:
    // itemId: the sheet's key in the open-sheet registry.
    CSchedulePage(const ConnectionHolder& connection, int taskType, const GUID& taskId,
                  const std::wstring& taskName, int* cleanPages, int* pages, int itemId = 3);

    BEGIN_MSG_MAP(CSchedulePage)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    COMMAND_HANDLER(342, BN_CLICKED, OnEnableClicked)
    COMMAND_HANDLER(343, CBN_SELCHANGE, OnFrequencyChanged)
    COMMAND_HANDLER(344, EN_CHANGE, OnUnitsChanged)
    COMMAND_RANGE_HANDLER(352, 358, OnDayClicked)
    MESSAGE_HANDLER(WM_NOTIFY, OnNotify)
    CHAIN_MSG_MAP(CSmartPropertyPage)
    END_MSG_MAP()

    void LoadSchedule(const Settings::TaskSchedule& schedule, bool readOnly);
    bool OnSetActive() override;
    bool OnKillActive() override;
    int GetHelpTopic() override { return 11087; }
    bool StorePageData() override;

protected:
    void ReadControls(Settings::TaskSchedule& schedule) override;

private:
    LRESULT OnInitDialog(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnEnableClicked(WORD code, WORD id, HWND control, BOOL& handled);
    LRESULT OnFrequencyChanged(WORD code, WORD id, HWND control, BOOL& handled);
    LRESULT OnUnitsChanged(WORD code, WORD id, HWND control, BOOL& handled);
    LRESULT OnDayClicked(WORD code, WORD id, HWND control, BOOL& handled);
    LRESULT OnNotify(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);

    void ToControls();
    void SelectFrequency();
    void FrequencyRule(bool byUser);
    void EnableRule();

    std::wstring taskName_;
    SYSTEMTIME startTime_{};
    SYSTEMTIME startDate_{};
};

class CSchAdditionalPage : public CScheduleBasePage {
public:
    CSchAdditionalPage(const ConnectionHolder& connection, int taskType, const GUID& taskId,
                       int* cleanPages, int* pages, int itemId = 3);

    BEGIN_MSG_MAP(CSchAdditionalPage)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    COMMAND_RANGE_HANDLER(359, 360, OnRuleClicked)
    COMMAND_HANDLER(367, BN_CLICKED, OnRuleClicked)
    COMMAND_HANDLER(369, BN_CLICKED, OnRuleClicked)
    COMMAND_HANDLER(368, BN_CLICKED, OnMarked)
    COMMAND_HANDLER(361, EN_CHANGE, OnDurationChanged)
    COMMAND_HANDLER(363, EN_CHANGE, OnDurationChanged)
    COMMAND_HANDLER(370, EN_CHANGE, OnSpreadChanged)
    MESSAGE_HANDLER(WM_NOTIFY, OnNotify)
    CHAIN_MSG_MAP(CSmartPropertyPage)
    END_MSG_MAP()

    void LoadSchedule(const Settings::TaskSchedule& schedule, bool readOnly);
    bool OnSetActive() override;
    bool OnKillActive() override;
    int GetHelpTopic() override { return 11088; }
    bool StorePageData() override { return StoreMerged(false); }

protected:
    void ReadControls(Settings::TaskSchedule& schedule) override;

private:
    LRESULT OnInitDialog(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnRuleClicked(WORD code, WORD id, HWND control, BOOL& handled);
    LRESULT OnMarked(WORD code, WORD id, HWND control, BOOL& handled);
    LRESULT OnDurationChanged(WORD code, WORD id, HWND control, BOOL& handled);
    LRESULT OnSpreadChanged(WORD code, WORD id, HWND control, BOOL& handled);
    LRESULT OnNotify(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);

    void ToControls();
    void Rules();
    bool NoDurationType() const;

    bool duration_ = false;
    int hours_ = 1;
    int minutes_ = 0;
    bool suspend_ = false;
    SYSTEMTIME suspendFrom_{};
    SYSTEMTIME suspendTill_{};
    bool deactivate_ = false;
    SYSTEMTIME deactivateDate_{};
    bool runMissed_ = true;
    bool randomize_ = false;
    int randomMinutes_ = 1;
};

}  // namespace Orvex
