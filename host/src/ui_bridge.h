// Work the server thread hands to the UI thread: input records to inject, screen sizes, and test
// requests; run at the UI thread's idle points, woken by a thread message.
#pragma once

#include "input_record.h"

#include "kernel/types.h"

#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

namespace host {

// The most tasks that may wait for the UI thread; more are refused.
inline constexpr std::size_t kMaxPendingTasks = 512;

class UiBridge {
public:
    // ui_thread: the thread that runs the tasks (its id as GetCurrentThreadId gives it).
    explicit UiBridge(DWORD ui_thread) : ui_thread_(ui_thread) {}

    // Queues a task and wakes the UI thread; false when kMaxPendingTasks wait already.
    bool Post(std::function<void()> task);
    // Wakes the UI thread so that it reaches an idle point.
    void Wake() const;
    // Runs what is queued (UI thread); the number run.
    std::size_t RunPending();

private:
    DWORD ui_thread_;
    std::mutex lock_;
    std::deque<std::function<void()>> tasks_;
};

// What the UI thread does with a record: queues its inputs on its own input queue, or sets the
// screen size.
void ApplyInputRecord(const InputRecord& record);

}  // namespace host
