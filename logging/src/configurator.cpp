// A text is parsed and its settings (with their sink) built before any lock is taken, so a text
// that fails changes nothing; only applying and keeping the settings happen under the lock.
#include "logging/configurator.h"

#include "config_text.h"

#include "logging/dbg_sink.h"
#include "logging/default_log_layout.h"
#include "logging/file_sink.h"
#include "logging/log_manager.h"
#include "logging/logger.h"
#include "logging/logger_sink.h"
#include "logging/pipe_sink.h"
#include "logging/priority.h"
#include "logging/rolling_file_sink.h"
#include "logging/xml_log_layout.h"
#include "tool/system/process_once.h"
#include "tool/system/rw_mutex.h"
#include "tool/system/split_path.h"
#include "tool/system/ston.h"
#include "tool/system/strconv.h"
#include "tool/system/winapi.h"

#include "crt/time.h"
#include "crt/timeb.h"
#include "kernel/debug.h"
#include "kernel/process.h"

#include <cstdio>
#include <exception>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace logging {
namespace {

using winapi::rw_mutex;

// Stands for a text without "roll"; FolderSink then returns the plain file sink.
constexpr int kNoRolling = -1;

// What one configuration text says.
struct settings {
    std::set<std::string> excluded;
    std::set<std::string> included;  // "*" stands for every logger
    priority::level_type level = priority::notset;
    bool logging = false;
    // Null when the text produced no sink. Otherwise one object shared by all selected loggers and
    // by these settings.
    std::shared_ptr<logger_sink> sink;
};

std::string Narrow(std::string_view text) { return std::string(text); }
std::string Narrow(std::wstring_view text) { return winapi::conv_to_char(std::wstring(text)); }

// Copies character by character without any code page, which is right only for ASCII input.
template <class Char>
std::basic_string<Char> Widen(const std::string& ascii) {
    return std::basic_string<Char>(ascii.begin(), ascii.end());
}

template <class Char>
bool EqualsFolded(std::basic_string_view<Char> text, std::string_view lower) {
    if (text.size() != lower.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const Char c = text[i];
        const Char folded = c >= Char('A') && c <= Char('Z') ? Char(c - 'A' + 'a') : c;
        if (folded != Char(lower[i])) return false;
    }
    return true;
}

// The parameter only picks the overload for the path's character type; its value is ignored.
std::string ModuleName(const std::string&) {
    std::string name;
    winapi::split_path(winapi::module_file_name(), nullptr, nullptr, &name, nullptr);
    return name;
}
std::wstring ModuleName(const std::wstring&) {
    std::wstring name;
    winapi::split_path(winapi::module_file_name_w(), nullptr, nullptr, &name, nullptr);
    return name;
}

// "_" date "_" time with milliseconds "_" process id ".log", in local time.
std::string FileSuffix() {
    __timeb64 now{};
    _ftime64(&now);
    std::tm local{};
    _localtime64_s(&local, &now.time);
    char text[64];
    // tm_year counts from 1900 and tm_mon from 0, hence the additions. The process id is in
    // hexadecimal: 4660 appears as "1234".
    std::snprintf(text, sizeof text, "_%04d%02d%02d_%02d%02d%02d%u_%x.log", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                  static_cast<unsigned>(now.millitm), static_cast<unsigned>(GetCurrentProcessId()));
    return text;
}

template <class Char>
std::shared_ptr<logger_sink> FolderSink(std::basic_string<Char> path, int roll,
                                        std::shared_ptr<log_layout> layout) {
    // A separator is added only when missing, so "C:\logs" and "C:\logs\" name the same folder. An
    // empty path gets none, which would point to the root of the drive; the file name then stays
    // relative.
    if (!path.empty() && path.back() != Char('/') && path.back() != Char('\\')) {
        path += Char('\\');
    }
    path += ModuleName(path);
    path += Widen<Char>(FileSuffix());
    auto file = std::make_shared<file_sink>(path, std::move(layout));
    if (roll == kNoRolling) return file;
    return std::make_shared<rolling_file_sink>(std::move(file), static_cast<unsigned int>(roll));
}

// Turns the parsed references into settings that own their data. The sink is made last, so a bad
// level throws before any pipe is opened or banner written.
template <class Char>
settings Build(const detail::config_values<Char>& values) {
    using values_type = detail::config_values<Char>;
    settings built;
    // An exact comparison: "ON" or a missing key counts as off. The other values are then not even
    // looked at, and the empty selection returned switches every logger off when applied.
    built.logging = values[values_type::logging] == Widen<Char>("on");
    if (!built.logging) return built;

    const std::string names = Narrow(values[values_type::sub_system]);
    // Without this test an absent key would insert an empty name into included.
    if (!values[values_type::sub_system].empty()) {
        std::size_t start = 0;
        for (;;) {
            const std::size_t comma = names.find(',', start);
            // For "net,-db,*" this loop leaves included = {"*", "net"} and excluded = {"db"}. At
            // the last item comma is npos, and substr cuts the oversized count at the end of the
            // string. Blanks around a name are kept as part of it.
            std::string item = names.substr(start, comma - start);
            if (!item.empty() && item[0] == '-') {
                built.excluded.insert(item.substr(1));
            } else {
                built.included.insert(std::move(item));
            }
            if (comma == std::string::npos) break;
            start = comma + 1;
        }
    }

    int roll = kNoRolling;
    if (!values[values_type::roll].empty()) {
        roll = winapi::ston(std::basic_string<Char>(values[values_type::roll]), false);
    }

    // Makes "level" mandatory once logging is on: a missing one arrives as empty text, for which
    // level_value throws std::invalid_argument.
    built.level = priority::level_value(Narrow(values[values_type::level]));

    std::shared_ptr<log_layout> layout = std::make_shared<default_log_layout>();
    if (!values[values_type::layout].empty()) {
        const std::string name = Narrow(values[values_type::layout]);
        if (EqualsFolded<char>(name, "xml")) {
            layout = std::make_shared<xml_log_layout>();
        } else if (EqualsFolded<char>(name, "basic")) {
            layout = nullptr;  // the sink takes its default
        }
    }

    const std::basic_string_view<Char> type = values[values_type::sink_type];
    const std::basic_string<Char> argument(values[values_type::sink_argument]);
    // Comparing exactly is enough, since the parser stores its own lower-case word whatever case
    // the text used. For a type without a branch here the sink stays null, and Select sets only
    // the level.
    if (type == Widen<Char>("dbg")) {
        built.sink = std::make_shared<dbg_sink>(std::move(layout));
    } else if (type == Widen<Char>("pipe")) {
        built.sink = std::make_shared<pipe_sink>(argument);
    } else if (type == Widen<Char>("folder")) {
        built.sink = FolderSink(argument, roll, std::move(layout));
    }
    return built;
}

void SwitchOff(logger& log) {
    // The level goes first, so enabled() already answers false while the sinks are being removed.
    log.level(priority::notset);
    log.remove_all_sink();
}

// The selection rule: exclusion wins over "*"; a selected logger gets the sink (when the text
// made one) and the level.
void Select(const settings& in_force, logger& log) {
    if (in_force.excluded.count(log.name()) != 0) return SwitchOff(log);
    if (in_force.included.count(log.name()) == 0 && in_force.included.count("*") == 0) {
        return SwitchOff(log);
    }
    // The sink is attached before the new level is set, so events let through by that level find
    // it in place. Repeating this for a logger is harmless, as add_sink ignores a name that is
    // already attached. Sinks the logger had before stay.
    if (in_force.sink) log.add_sink(in_force.sink);
    log.level(in_force.level);
}

}  // namespace

class configurator_impl {
public:
    // The manager's own lookup, which does not consult the default configurator: applying a
    // text never enters it again.
    static logger get_logger(const log_manager& manager, const std::string& name) {
        return manager.do_get_logger(name);
    }

    // Guards in_force: held exclusively to replace it, shared to read it while applying.
    rw_mutex lock;
    settings in_force;
};

namespace {

// Works in two passes. The first switches every existing logger off, so loggers the new settings
// no longer select lose their old sink; the second selects the included ones. In between,
// enabled() is false for all of them, so events checked at that moment are dropped.
void ApplyToManager(const settings& in_force, const log_manager& manager) {
    for (const auto walk = manager.enumerate(); !walk->at_end();) {
        logger log = walk->next();
        SwitchOff(log);
    }
    for (const std::string& name : in_force.included) {
        if (name == "*") {
            for (const auto walk = manager.enumerate(); !walk->at_end();) {
                logger log = walk->next();
                Select(in_force, log);
            }
            continue;
        }
        // A name listed next to "*" is selected a second time here, with the same result.
        logger log = configurator_impl::get_logger(manager, name);
        Select(in_force, log);
    }
}

// Returns false only for a syntax error; values that parse but cannot be used make Build throw.
// The views in values refer into text, which must therefore live until Build has copied what it
// keeps.
template <class Char>
bool ParseAndBuild(std::basic_string_view<Char> text, settings& built) {
    detail::config_values<Char> values{};
    if (!detail::parse_config(text, values)) return false;
    built = Build(values);
    return true;
}

}  // namespace

configurator::configurator() : impl_(std::make_unique<configurator_impl>()) {}

// Also applies the text to the default manager, because configure(text) does.
configurator::configurator(const std::string& text) : configurator() {
    if (!configure(text)) throw std::runtime_error("config string: syntax error");
}

configurator::configurator(const std::wstring& text) : configurator() {
    if (!configure(text)) throw std::runtime_error("config string: syntax error");
}

configurator::~configurator() = default;

template <class Char>
static bool ConfigureText(configurator_impl& impl, std::basic_string_view<Char> text) {
    // Receives the old settings in the swap below. in_force holds the old sink while the loggers
    // let go of it, so its destructor, which for a pipe waits for the reader, does not run under
    // the lock.
    settings built;
    if (!ParseAndBuild(text, built)) return false;
    rw_mutex::scoped_lock lock(impl.lock, rw_mutex::scoped_lock::exclusive);
    // Comes before the swap: if it throws, in_force still has the old settings, though some
    // loggers may already have changed.
    ApplyToManager(built, log_manager::default_manager());
    std::swap(impl.in_force, built);  // the old settings (and their sink) go after the lock
    log_manager::enabled_ = impl.in_force.logging ? 1 : 0;
    lock.unlock();
    return true;
}

bool configurator::configure(const std::string& text) { return ConfigureText<char>(*impl_, text); }

bool configurator::configure(const std::wstring& text) {
    return ConfigureText<wchar_t>(*impl_, text);
}

bool configurator::configure(logger& log) {
    rw_mutex::scoped_lock lock(impl_->lock, rw_mutex::scoped_lock::shared);
    return do_configure(log);
}

void configurator::configure(const log_manager& manager) {
    rw_mutex::scoped_lock lock(impl_->lock, rw_mutex::scoped_lock::shared);
    do_configure(manager);
}

// Takes over the settings without applying them to any logger; the sink is then shared by both
// configurators. The two locks are held one after the other, never together, so two configurators
// copying from each other cannot deadlock.
void configurator::reconfigure(const configurator& other) {
    if (&other == this) return;
    settings copy;
    {
        rw_mutex::scoped_lock theirs(other.impl_->lock, rw_mutex::scoped_lock::shared);
        copy = other.impl_->in_force;
    }
    rw_mutex::scoped_lock lock(impl_->lock, rw_mutex::scoped_lock::exclusive);
    std::swap(impl_->in_force, copy);
    lock.unlock();
}

// The caller holds the lock, here and in the overload below.
bool configurator::do_configure(logger& log) {
    Select(impl_->in_force, log);
    return true;
}

void configurator::do_configure(const log_manager& manager) {
    ApplyToManager(impl_->in_force, manager);
}

namespace {
volatile LONG g_default_configurator_once = 0;
}  // namespace

configurator& configurator::default_configurator() {
    winapi::process_once(&configurator::do_init, g_default_configurator_once);
    return do_get();
}

// Kept apart from default_configurator so that do_init can build the instance without entering
// process_once again. Until it is reconfigured its settings select nothing, so applying them
// switches loggers off.
configurator& configurator::do_get() {
    static configurator instance;
    return instance;
}

void configurator::do_init() { do_get(); }

}  // namespace logging

extern "C" int logger_configure(const logging::config_data* data) noexcept {
    try {
        std::string text;
        // Copies by length, so the text needs no terminating null. Null data leaves it empty,
        // which is a syntax error and ends in the return value 1.
        if (data != nullptr && data->text != nullptr) text.assign(data->text, data->length);
        logging::configurator applied(text);
        applied.configure(logging::log_manager::default_manager());
        // Hands the settings to the default configurator, which keeps them and their sink after
        // applied is destroyed.
        logging::configurator::default_configurator().reconfigure(applied);
        return 0;
    } catch (const std::exception& error) {
        // Building the message can itself throw, and an exception leaving this noexcept function
        // would end the process.
        try {
            OutputDebugStringA((std::string(error.what()) + "\n").c_str());
        } catch (...) {
        }
        return 1;
    } catch (...) {
        return 1;  // nothing but 0 or 1 crosses this C boundary
    }
}
