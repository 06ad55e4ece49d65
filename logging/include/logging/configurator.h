// The configurator: which loggers log, at which level, through which one sink, as a short
// configuration text says; and the C entry point that applies such a text.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace logging {

class configurator_impl;
class log_manager;
class logger;

// A configuration text that need not be terminated: its length in characters, then its first
// character.
struct config_data {
    std::uint32_t length;
    const char* text;
};

// Holds the settings of one configuration text and applies them to the default manager's
// loggers. Selected loggers share the one sink the text creates; the others are switched off.
class configurator {
public:
    // No settings: logging off, nothing selected, no sink.
    configurator();
    // Applies the text as configure does; std::runtime_error "config string: syntax error" when
    // it does not parse, and the errors of configure otherwise.
    explicit configurator(const std::string& text);
    explicit configurator(const std::wstring& text);
    ~configurator();
    configurator(const configurator&) = delete;
    configurator& operator=(const configurator&) = delete;

    // Parses the text, builds its settings and sink, switches every logger of the default
    // manager off, configures the selected ones (creating those named), keeps the settings and
    // sets log_manager::enabled_. False on a syntax error; throws std::invalid_argument for a
    // missing or unknown level, std::runtime_error for a roll that is no number or a wide value
    // without an ANSI form, and the errors of the sink's constructor. On false or a throw
    // nothing changes.
    bool configure(const std::string& text);
    bool configure(const std::wstring& text);
    // Applies the settings to one logger: an excluded or unselected logger is switched off
    // (level notset, no sinks); a selected one gets the sink and the level. Returns true.
    bool configure(logger& log);
    // Applies the settings to every logger of the manager, as configure with a text does.
    void configure(const log_manager& manager);
    // Takes a copy of other's settings (and a share of its sink); loggers are not touched.
    void reconfigure(const configurator& other);

    // The process's configurator, created empty on the first call; log_manager::get_logger
    // brings each logger in line with it.
    static configurator& default_configurator();

private:
    bool do_configure(logger& log);
    void do_configure(const log_manager& manager);
    static configurator& do_get();
    static void do_init();

    std::unique_ptr<configurator_impl> impl_;
};

}  // namespace logging

// Applies the configuration text to the default manager and makes it the default
// configurator's. 0 on success; 1 when the text does not parse or cannot be applied, with the
// error's message and "\n" on the debugger output. A null record counts as an empty text.
extern "C" int logger_configure(const logging::config_data* data) noexcept;
