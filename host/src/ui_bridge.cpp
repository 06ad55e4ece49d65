// The bridge's queue; the wake message is a thread message the loops ignore.
#include "ui_bridge.h"

#include "ui_host/input.h"
#include "ui_host/screen.h"

#include "mmc/console_host.h"
#include "user/geometry.h"
#include "user/message.h"
#include "user/system_metrics.h"
#include "user/window.h"

#include <utility>

namespace host {

bool UiBridge::Post(std::function<void()> task) {
    {
        std::scoped_lock lock(lock_);
        if (tasks_.size() >= kMaxPendingTasks) return false;
        tasks_.push_back(std::move(task));
    }
    Wake();
    return true;
}

void UiBridge::Wake() const { PostThreadMessageW(ui_thread_, WM_NULL, 0, 0); }

std::size_t UiBridge::RunPending() {
    std::deque<std::function<void()>> tasks;
    {
        std::scoped_lock lock(lock_);
        tasks.swap(tasks_);
    }
    for (auto& task : tasks) task();
    return tasks.size();
}

void ApplyInputRecord(const InputRecord& record) {
    if (record.kind == InputRecord::Kind::kResize) {
        // The page has no task bar: the work area is all of it.
        platform::ui_host::SetScreenSize(record.width, record.height, 0);
        // The console's frame fills the page's work area and lays its panes out again.
        RECT area{};
        HWND frame = FindWindowW(platform::mmc::kMainFrameClass, nullptr);
        if (frame != nullptr && SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0)) {
            MoveWindow(frame, area.left, area.top, area.right - area.left, area.bottom - area.top,
                       TRUE);
        }
        return;
    }
    platform::ui_host::InjectInput(GetCurrentThreadId(), record.inputs.data(),
                                   static_cast<UINT>(record.inputs.size()));
}

}  // namespace host
