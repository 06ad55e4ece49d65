// The manager's map only grows; an enumerator remembers the name it visited last, so loggers
// added while it walks are found in their place.
#include "logging/log_manager.h"

#include "logging/configurator.h"
#include "tool/system/mutex.h"
#include "tool/system/process_once.h"

#include <map>
#include <optional>
#include <stdexcept>
#include <utility>
namespace logging {

// Held jointly by a manager and its enumerators, so the map lives until the last of them is gone.
// Hold lock for every access to loggers.
class log_manager_impl {
public:
    winapi::mutex lock;
    std::map<std::string, std::shared_ptr<logger_impl>> loggers;
};

// The lock is taken for each call and not kept between calls. The position is a name, not an
// iterator: after "b", a newly added "c" is still visited, but a new "a" is not.
class log_enum_impl final : public log_enum {
public:
    explicit log_enum_impl(std::shared_ptr<log_manager_impl> manager)
        : manager_(std::move(manager)) {}

    bool at_end() override {
        winapi::ScopedLock lock(manager_->lock);
        return Position() == manager_->loggers.end();
    }

    logger next() override {
        winapi::ScopedLock lock(manager_->lock);
        const auto position = Position();
        if (position == manager_->loggers.end()) {
            throw std::out_of_range("log_enum::next(): no more loggers");
        }
        last_ = position->first;
        return logger(position->second);
    }

private:
    // The first logger after the last one visited; called under the manager's lock.
    std::map<std::string, std::shared_ptr<logger_impl>>::iterator Position() {
        auto& loggers = manager_->loggers;
        return last_ ? loggers.upper_bound(*last_) : loggers.begin();
    }

    std::shared_ptr<log_manager_impl> manager_;
    // Empty until the first next(). A plain string could not stand for "nothing visited yet",
    // because a logger may have the empty name and would be skipped.
    std::optional<std::string> last_;
};

namespace {
volatile LONG g_default_manager_once = 0;
}  // namespace

std::atomic<std::int32_t> log_manager::enabled_{0};

log_manager::log_manager() : impl_(std::make_shared<log_manager_impl>()) {}

log_manager::~log_manager() = default;

log_manager& log_manager::default_manager() {
    // do_init() has the static manager constructed under the once flag; do_get() then returns that
    // same object.
    winapi::process_once(&log_manager::do_init, g_default_manager_once);
    return do_get();
}

log_manager& log_manager::do_get() {
    static log_manager manager;
    return manager;
}

void log_manager::do_init() { do_get(); }

// The configurator runs on every call, also for a logger that already existed, and after
// do_get_logger() has released the manager's lock.
logger log_manager::get_logger(const std::string& name) const {
    logger found = do_get_logger(name);
    configurator::default_configurator().configure(found);
    return found;
}

logger log_manager::get_logger(const char* name) const {
    return get_logger(std::string(name ? name : ""));
}

// Lookup and insertion share one hold of the lock, so threads asking for the same new name get the
// same logger_impl.
logger log_manager::do_get_logger(const std::string& name) const {
    winapi::ScopedLock lock(impl_->lock);
    auto& loggers = impl_->loggers;
    auto found = loggers.find(name);
    if (found == loggers.end()) {
        std::shared_ptr<logger_impl> created(new logger_impl(name, priority::notset));
        found = loggers.emplace(name, std::move(created)).first;
    }
    return logger(found->second);
}

std::shared_ptr<log_enum> log_manager::enumerate() const {
    return std::make_shared<log_enum_impl>(impl_);
}

}  // namespace logging
