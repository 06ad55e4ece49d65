/*
 * Sends each event as text to the debugger, using a layout for the wording. All data sits in a
 * state that copies of a sink share, so a filter set through one copy is seen by the others. The
 * opening banner goes out when that state is created, before any event can be written.
 */
#include "logging/dbg_sink.h"

#include "logging/default_log_layout.h"
#include "logging/log_event.h"
#include "logging/log_layout.h"

#include "kernel/debug.h"

#include <mutex>
#include <utility>

namespace logging {

// Shared by the copies of one sink: the closing banner goes out once, when the last one goes.
struct dbg_sink::state {
    explicit state(std::shared_ptr<log_layout> sink_layout) : layout(std::move(sink_layout)) {
        // Null, as the configurator passes for "basic", becomes the default here, so later code
        // uses the layout without a test.
        if (!layout) layout = std::make_shared<default_log_layout>();
        OutputDebugStringA(layout->at_begin().c_str());
    }
    ~state() {
        // Destructors are noexcept by default, so an exception escaping here would end the
        // process.
        try {
            OutputDebugStringA(layout->at_end().c_str());
        } catch (...) {
            // A banner that cannot be made is left out.
        }
    }
    state(const state&) = delete;
    state& operator=(const state&) = delete;

    const std::wstring name = L"dbg";
    std::shared_ptr<log_layout> layout;
    std::shared_ptr<logging::filter> filter;
    mutable std::mutex filter_lock;
};

dbg_sink::dbg_sink(std::shared_ptr<log_layout> layout)
    : state_(std::make_shared<state>(std::move(layout))) {}

dbg_sink::dbg_sink(const dbg_sink& other) = default;
dbg_sink& dbg_sink::operator=(const dbg_sink& other) = default;
dbg_sink::~dbg_sink() = default;

void dbg_sink::set_filter(const std::shared_ptr<filter>& filter) {
    std::scoped_lock lock(state_->filter_lock);
    state_->filter = filter;
}

std::shared_ptr<filter> dbg_sink::get_filter() const {
    // The copy is made under the lock, so the caller's filter stays alive even if another thread
    // replaces it.
    std::scoped_lock lock(state_->filter_lock);
    return state_->filter;
}

const std::wstring& dbg_sink::name() const { return state_->name; }

void dbg_sink::write(const log_event& event) {
    OutputDebugStringA(state_->layout->format(event).c_str());
}

std::shared_ptr<log_layout> dbg_sink::layout() const { return state_->layout; }

}  // namespace logging
