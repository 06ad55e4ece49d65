// The add-task sheet.
#include "add_task_sheet.h"

#include "edit_task_page.h"
#include "run_as_page.h"

#include "connector/connector.h"
#include "datastruct/task_runas_info.h"

#include "com/variant.h"

namespace Orvex {

namespace {

// Builds a four-page sheet for a task that does not exist yet, so the run-as and schedule pages
// start with a null task id and default data. When the message about the created task arrives, the
// sheet finds the task in the connection's cache by its name and gives the id to those three
// pages. Two more messages copy a VARIANT into the sheet and back out.
constexpr int kScanTask = 8193;

}  // namespace

CAddTaskSheet::CAddTaskSheet(const ConnectionHolder& connection) : connection_(connection) {
    m_psh.dwFlags |= PSH_NOAPPLYNOW;
    m_psh.dwFlags &= ~PSH_HASHELP;
    general_ = new CEditTaskPage(true, connection_, TaskInfo(), true, false, false, true, false,
                                 false, true, 2, false, false);
    AddPage(general_->Create());
    runAs_ = new CRunAsPage(connection_, GUID_NULL, kScanTask);
    runAs_->LoadRunAs(Settings::TaskRunAsInfo(), false);
    AddPage(runAs_->Create());
    // One default schedule fills both schedule pages, and both get the addresses of the same two
    // integers of the sheet, so they work on shared state that must live as long as they do.
    const Settings::TaskSchedule schedule;
    schedulePage_ =
        new CSchedulePage(connection_, kScanTask, GUID_NULL, std::wstring(), &cleanPages_, &pages_);
    schedulePage_->LoadSchedule(schedule, false);
    AddPage(schedulePage_->Create());
    additionalPage_ =
        new CSchAdditionalPage(connection_, kScanTask, GUID_NULL, &cleanPages_, &pages_);
    additionalPage_->LoadSchedule(schedule, false);
    AddPage(additionalPage_->Create());
}

CAddTaskSheet::~CAddTaskSheet() = default;

LRESULT CAddTaskSheet::OnTaskCreated(UINT, WPARAM, LPARAM, BOOL&) {
    const std::wstring name = general_ != nullptr ? general_->GetName() : std::wstring();
    TaskListEntry entry;
    // The name on the general page is the only key to the new task, so an empty name, a lost
    // connection or a cache without the task yet ends in E_FAIL and leaves the pages' ids
    // untouched.
    if (name.empty() || !connection_ ||
        !connection_->GetTaskListCache().FindTaskByName(name.c_str(), 0, &entry)) {
        return E_FAIL;
    }
    const GUID id = entry.Info.PersistentInfo.PersistentTaskId;
    if (runAs_ != nullptr) runAs_->SetTaskId(id);
    if (schedulePage_ != nullptr) schedulePage_->SetTaskId(id);
    if (additionalPage_ != nullptr) additionalPage_->SetTaskId(id);
    return 0;
}

LRESULT CAddTaskSheet::OnKeepSchedule(UINT, WPARAM wparam, LPARAM, BOOL&) {
    const auto* value = reinterpret_cast<const VARIANT*>(wparam);
    if (value == nullptr) return E_FAIL;
    // Copied into a temporary first, so a failed VariantCopy leaves the schedule kept earlier in
    // place.
    platform::unique_variant copy;
    if (FAILED(VariantCopy(copy.get(), value))) return E_FAIL;
    schedule_ = std::move(copy);
    return 0;
}

LRESULT CAddTaskSheet::OnGiveSchedule(UINT, WPARAM wparam, LPARAM, BOOL&) {
    auto* value = reinterpret_cast<VARIANT*>(wparam);
    if (value == nullptr) return E_FAIL;
    // VariantCopy clears its destination before writing, so the sender must pass an initialized
    // VARIANT.
    return SUCCEEDED(VariantCopy(value, schedule_.get())) ? 0 : E_FAIL;
}

}  // namespace Orvex
