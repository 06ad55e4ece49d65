// The current file sink is swapped under a small lock, so a writer always takes a counted
// reference from a sink that is alive; rollovers are serialised by a critical section and
// check the size again inside it.
#include "logging/rolling_file_sink.h"

#include "logging/file_sink.h"

#include "kernel/sync.h"

#include <mutex>
#include <utility>

namespace logging {

struct rolling_file_sink::state {
    state(std::shared_ptr<file_sink> sink, unsigned int limit_kb)
        : current(std::move(sink)),
          base_name(current->name()),
          // In 64 bits: a limit of 4 GB or more must not wrap round to a small one.
          limit(static_cast<std::uint64_t>(limit_kb) << 10) {
        InitializeCriticalSection(&rollover);
    }
    ~state() { DeleteCriticalSection(&rollover); }
    state(const state&) = delete;
    state& operator=(const state&) = delete;

    std::shared_ptr<file_sink> current;
    mutable std::mutex current_lock;
    const std::wstring base_name;
    const std::uint64_t limit;
    unsigned long long counter = 1;  // under rollover
    CRITICAL_SECTION rollover;
};

rolling_file_sink::rolling_file_sink(std::shared_ptr<file_sink> sink, unsigned int limit_kb)
    : state_(std::make_unique<state>(std::move(sink), limit_kb)) {}

rolling_file_sink::~rolling_file_sink() = default;

std::shared_ptr<file_sink> rolling_file_sink::current() const {
    std::scoped_lock lock(state_->current_lock);
    return state_->current;
}

void rolling_file_sink::set_filter(const std::shared_ptr<filter>& filter) {
    current()->set_filter(filter);
}

std::shared_ptr<filter> rolling_file_sink::get_filter() const { return current()->get_filter(); }

const std::wstring& rolling_file_sink::name() const { return state_->base_name; }

void rolling_file_sink::write(const log_event& event) {
    const std::shared_ptr<file_sink> sink = current();
    if (sink->size() >= state_->limit) do_rollover();
    sink->write(event);
}

void rolling_file_sink::do_rollover() {
    std::shared_ptr<file_sink> replaced;  // released after the section: it may write a banner
    EnterCriticalSection(&state_->rollover);
    try {
        const std::shared_ptr<file_sink> sink = current();
        if (sink->size() >= state_->limit) {
            const std::wstring path = state_->base_name + L"." + std::to_wstring(state_->counter++);
            auto next = std::make_shared<file_sink>(path, sink->layout());
            std::scoped_lock lock(state_->current_lock);
            replaced = std::exchange(state_->current, std::move(next));
        }
    } catch (...) {
        LeaveCriticalSection(&state_->rollover);
        throw;
    }
    LeaveCriticalSection(&state_->rollover);
}

}  // namespace logging
