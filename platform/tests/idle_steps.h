// Test steps run one at each idle point of the modal loops, in order.
#pragma once

#include "ui_host/modal_loop.h"

#include "user/message.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <utility>
#include <vector>

// Holds the idle hook for its own lifetime. The hook captures this, so the object must not be
// copied or moved, and the destructor clears the hook before the steps are destroyed.
class IdleSteps {
public:
    explicit IdleSteps(std::vector<std::function<void()>> steps) : steps_(std::move(steps)) {
        platform::ui_host::SetIdleHook([this] {
            if (next_ >= steps_.size()) return;
            // The index moves on before the step runs, so a step that enters another modal loop
            // gets the next step there, not itself again.
            steps_[next_++]();
            // An empty message gives the loop something to take, so that it can go idle again for
            // the next step.
            PostThreadMessageW(GetCurrentThreadId(), WM_NULL, 0, 0);
        });
    }
    ~IdleSteps() {
        platform::ui_host::SetIdleHook(nullptr);
        EXPECT_EQ(next_, steps_.size()) << "steps never ran";
    }
    IdleSteps(const IdleSteps&) = delete;
    IdleSteps& operator=(const IdleSteps&) = delete;

private:
    std::vector<std::function<void()>> steps_;
    std::size_t next_ = 0;
};
