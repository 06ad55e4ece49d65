// The logger's sink map is guarded by a writer-preferring readers/writer lock, taken exclusively to
// attach and remove sinks; each change publishes a list of the sinks, and an event goes to the list
// it finds, so no lock is held while a sink writes. The level is read and written without a lock.
#include "logging/logger.h"

#include "basalt/text/strconv.h"
#include "logging/log_event.h"
#include "logging/logger_sink.h"
#include "tool/system/rw_mutex.h"

#include "crt/clock.h"
#include "crt/timeb.h"
#include "kernel/process.h"

#include <atomic>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <utility>
#include <vector>

namespace logging {
namespace {

using winapi::rw_mutex;

// Building a std::string from a null pointer is undefined, so log() passes its text through here
// and a null one becomes an empty message.
const char* NonNull(const char* text) { return text ? text : ""; }

}  // namespace

// Lock order is lock first, then published_lock inside publish(). Writers take just
// published_lock, and only for a pointer copy, so attaching a sink does not wait for one that is
// slow to write. The name is const and needs neither lock.
struct logger_impl::state {
    using sink_list = std::vector<std::shared_ptr<logger_sink>>;

    explicit state(std::string logger_name) : name(std::move(logger_name)) {}

    // Under the exclusive lock: the list of the sinks in key order for writers to take.
    void publish() {
        // A new list is built for each change, since another thread may still be walking the
        // published one. It is filled before published_lock is taken, which leaves a single swap
        // for writers to wait on.
        auto made = std::make_shared<sink_list>();
        made->reserve(sinks.size());
        for (const auto& [key, sink] : sinks) made->push_back(sink);
        std::shared_ptr<const sink_list> previous = std::move(made);  // released after the lock
        std::scoped_lock swap(published_lock);
        // The old list leaves in previous, which outlives the swap lock but not the caller's
        // exclusive lock. The removing methods therefore hold their own references, so dropping
        // this list there does not destroy a sink.
        published.swap(previous);
    }

    // The returned reference keeps the list and its sinks alive for the caller, even if a newer
    // list is published meanwhile. It is null until the first publish().
    std::shared_ptr<const sink_list> current() const {
        std::shared_lock take(published_lock);
        return published;
    }

    const std::string name;
    // The key is the narrow form of the sink's name, so there is one sink to a name, and key order
    // is the order in which sinks receive an event.
    std::map<std::string, std::shared_ptr<logger_sink>> sinks;
    rw_mutex lock;
    mutable std::shared_mutex published_lock;  // held only to take or replace the list
    std::shared_ptr<const sink_list> published;
};

logger_impl::logger_impl(const std::string& name, priority::level_type level)
    : level_(level), state_(std::make_unique<state>(name)) {}

// The name is converted as a C string, so an embedded NUL ends it.
logger_impl::logger_impl(const std::wstring& name, priority::level_type level)
    : level_(level), state_(std::make_unique<state>(basalt::text::conv_to_char(name.c_str()))) {}

// Defaulted here, where state is a complete type, as the deleter of unique_ptr requires.
logger_impl::~logger_impl() = default;

const std::string& logger_impl::name() const { return state_->name; }

// Relaxed order is enough because the level guards no other data. A thread may see a new level
// before or after a change of sinks made next to it.
priority::level_type logger_impl::level() const { return level_.load(std::memory_order_relaxed); }

void logger_impl::level(priority::level_type value) {
    level_.store(value, std::memory_order_relaxed);
}

// A level that is not enabled still gives a stream, but one that carries notset instead of the
// level asked for.
log_stream logger_impl::stream(int level) {
    return log_stream(this, enabled(level) ? level : priority::notset);
}

void logger_impl::add_sink(std::shared_ptr<logger_sink> sink) {
    if (!sink) return;
    // The key is made before the lock is taken and before sink is moved from; if the conversion
    // throws, nothing has changed.
    std::string key = basalt::text::conv_to_char(sink->name().c_str());
    rw_mutex::scoped_lock lock(state_->lock, rw_mutex::scoped_lock::exclusive);
    // The first sink under a name stays: for a name already present try_emplace changes nothing,
    // and no new list is published.
    if (state_->sinks.try_emplace(std::move(key), std::move(sink)).second) state_->publish();
}

void logger_impl::remove_sink(const std::string& key) {
    // Declared before the lock, so released after it: a sink may close (and write) then.
    std::shared_ptr<logger_sink> removed;
    rw_mutex::scoped_lock lock(state_->lock, rw_mutex::scoped_lock::exclusive);
    const auto found = state_->sinks.find(key);
    if (found == state_->sinks.end()) return;
    removed = std::move(found->second);
    state_->sinks.erase(found);
    // A thread that took the earlier list may still write to the removed sink after this method
    // has returned.
    state_->publish();
}

void logger_impl::remove_all_sink() {
    std::map<std::string, std::shared_ptr<logger_sink>> removed;  // released after the lock
    rw_mutex::scoped_lock lock(state_->lock, rw_mutex::scoped_lock::exclusive);
    // The swap empties the map without destroying a sink under the lock. The list published next
    // is empty, not null.
    removed.swap(state_->sinks);
    state_->publish();
}

// The calls by severity go straight to log(), which makes no level test; the level is consulted in
// stream().
void logger_impl::fatal(const std::string& text) { log(priority::fatal, text); }
void logger_impl::fatal(const char* text) { log(priority::fatal, text); }
void logger_impl::crit(const std::string& text) { log(priority::critical, text); }
void logger_impl::crit(const char* text) { log(priority::critical, text); }
void logger_impl::error(const std::string& text) { log(priority::error, text); }
void logger_impl::error(const char* text) { log(priority::error, text); }
void logger_impl::warn(const std::string& text) { log(priority::warning, text); }
void logger_impl::warn(const char* text) { log(priority::warning, text); }
void logger_impl::info(const std::string& text) { log(priority::info, text); }
void logger_impl::info(const char* text) { log(priority::info, text); }
void logger_impl::debug(const std::string& text) { log(priority::debug, text); }
void logger_impl::debug(const char* text) { log(priority::debug, text); }

void logger_impl::log(priority::level_type level, const std::string& text) {
    // The event is stamped on the calling thread, so the ids and times are those of the log call,
    // whatever a sink does later.
    log_event event(state_->name, text, level);
    event.ticks = platform::ProcessClock();
    event.thread_id = GetCurrentThreadId();
    event.process_id = GetCurrentProcessId();
    _ftime64(&event.time);
    write(event);
}

void logger_impl::log(priority::level_type level, const char* text) {
    log(level, std::string(NonNull(text)));
}

void logger_impl::write(const log_event& event) {
    // The list is taken once, so one event sees one set of sinks. Several threads can be in the
    // same sink's write() at once, and an exception from one sink keeps the event from those after
    // it.
    const auto sinks = state_->current();
    if (!sinks) return;
    for (const auto& sink : *sinks) sink->write(event);
}

// A logger is a handle: copies share one logger_impl, so a level or sink set through one shows in
// the others. The pointer must not be null, as the methods use it unchecked.
logger::logger(std::shared_ptr<logger_impl> impl) : impl_(std::move(impl)) {}
logger::logger(const logger& other) = default;
logger& logger::operator=(const logger& other) = default;
logger::~logger() = default;

const std::string& logger::name() const { return impl_->name(); }
priority::level_type logger::level() const { return impl_->level(); }
void logger::level(priority::level_type value) { impl_->level(value); }
log_stream logger::stream(int level) { return impl_->stream(level); }

// The result is true even when the sink was null or its name was taken, so it does not tell
// whether the sink was attached.
bool logger::add_sink(std::shared_ptr<logger_sink> sink) {
    impl_->add_sink(std::move(sink));
    return true;
}

bool logger::remove_sink(const std::string& key) {
    impl_->remove_sink(key);
    return true;
}

void logger::remove_all_sink() { impl_->remove_all_sink(); }

void logger::fatal(const std::string& text) { impl_->fatal(text); }
void logger::fatal(const char* text) { impl_->fatal(text); }
void logger::crit(const std::string& text) { impl_->crit(text); }
void logger::crit(const char* text) { impl_->crit(text); }
void logger::error(const std::string& text) { impl_->error(text); }
void logger::error(const char* text) { impl_->error(text); }
void logger::warn(const std::string& text) { impl_->warn(text); }
void logger::warn(const char* text) { impl_->warn(text); }
void logger::info(const std::string& text) { impl_->info(text); }
void logger::info(const char* text) { impl_->info(text); }
void logger::debug(const std::string& text) { impl_->debug(text); }
void logger::debug(const char* text) { impl_->debug(text); }
void logger::log(priority::level_type level, const std::string& text) { impl_->log(level, text); }
void logger::log(priority::level_type level, const char* text) { impl_->log(level, text); }

}  // namespace logging
