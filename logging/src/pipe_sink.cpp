/*
 * Sends log events as text through a pipe on which the sink is the client. A write asks the filter
 * first, then turns the event into text and hands that to the pipe; a rejected event, or one that
 * cannot be turned into text, is dropped silently. The filter can be replaced while other threads
 * write, so it has a mutex of its own, which is free again before the filter runs.
 */
#include "logging/pipe_sink.h"

#include "basalt/text/strconv.h"
#include "logging/filter.h"
#include "logging/log_event.h"
#include "tool/pipe/pipe.h"

#include <mutex>
#include <utility>

namespace logging {

struct pipe_sink::state {
    // A template, so that the pipe gets the name in the width the caller gave, while name()
    // returns the wide form.
    template <class Name>
    state(std::wstring pipe_name, const Name& conduit_name)
        : name(std::move(pipe_name)), conduit(conduit_name, tpl::pipe::client) {}

    const std::wstring name;
    std::shared_ptr<logging::filter> filter;
    mutable std::mutex filter_lock;
    tpl::pipe conduit;
};

pipe_sink::pipe_sink(const std::string& name)
    : state_(std::make_unique<state>(basalt::text::conv_to_wchar(name.c_str()), name)) {}

pipe_sink::pipe_sink(const char* name) : pipe_sink(std::string(name ? name : "")) {}

pipe_sink::pipe_sink(const std::wstring& name) : state_(std::make_unique<state>(name, name)) {}

pipe_sink::pipe_sink(const wchar_t* name) : pipe_sink(std::wstring(name ? name : L"")) {}

pipe_sink::~pipe_sink() = default;

void pipe_sink::set_filter(const std::shared_ptr<filter>& filter) {
    std::scoped_lock lock(state_->filter_lock);
    state_->filter = filter;
}

std::shared_ptr<filter> pipe_sink::get_filter() const {
    std::scoped_lock lock(state_->filter_lock);
    return state_->filter;
}

const std::wstring& pipe_sink::name() const { return state_->name; }

void pipe_sink::write(const log_event& event) {
    // This reference keeps the filter alive through decide() if set_filter() replaces it
    // meanwhile.
    const std::shared_ptr<filter> verdict = get_filter();
    if (verdict && verdict->decide(event) == filter::reject) return;
    std::string text;
    if (!log_event::copy_to_buffer(event, text)) return;
    state_->conduit.write(text.data(), static_cast<DWORD>(text.size()));
}

}  // namespace logging
