// The modal sheet in which a person creates a custom on-demand scan task: the general, run-as,
// schedule and additional schedule pages. The general page creates the task; the sheet then
// hands its id to the other pages, and keeps the schedule the schedule pages exchange until then.
#pragma once

#include "schedule_pages.h"

#include "connector/connector_registry.h"
#include "wtl/property_sheet.h"

#include "com/owners.h"

namespace Orvex {

class CEditTaskPage;
class CRunAsPage;

class CAddTaskSheet : public CPropertySheetImpl<CAddTaskSheet> {
public:
    explicit CAddTaskSheet(const ConnectionHolder& connection);
    ~CAddTaskSheet() override;
    CAddTaskSheet(const CAddTaskSheet&) = delete;
    CAddTaskSheet& operator=(const CAddTaskSheet&) = delete;

    BEGIN_MSG_MAP(CAddTaskSheet)
    MESSAGE_HANDLER(0x8007, OnTaskCreated)
    MESSAGE_HANDLER(WM_ADD_TASK_KEEP_SCHEDULE, OnKeepSchedule)
    MESSAGE_HANDLER(WM_ADD_TASK_GIVE_SCHEDULE, OnGiveSchedule)
    END_MSG_MAP()

    const VARIANT& sharedSchedule() const noexcept { return *schedule_.get(); }

private:
    LRESULT OnTaskCreated(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnKeepSchedule(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnGiveSchedule(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);

    int cleanPages_ = 0;
    int pages_ = 0;
    ConnectionHolder connection_;
    platform::unique_variant schedule_;
    CEditTaskPage* general_ = nullptr;
    CRunAsPage* runAs_ = nullptr;
    CSchedulePage* schedulePage_ = nullptr;
    CSchAdditionalPage* additionalPage_ = nullptr;
};

}  // namespace Orvex
