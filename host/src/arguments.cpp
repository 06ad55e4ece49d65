/*
 * Turns the command line into an Arguments record in one pass from left to right. ParseArguments
 * sorts each argument into a console switch, the console file, a flag or an option that takes the
 * next argument as its value, and the small checkers vet numbers, codes and lists before they are
 * stored. The pass stops at the first bad argument and leaves earlier ones in *out, so the record
 * is complete only after a true result.
 */
#include "arguments.h"

#include <cctype>
#include <charconv>

namespace host {
namespace {

// A decimal number from min to max that is the whole of text: no sign, space or anything after.
bool ParseNumber(std::string_view text, long min, long max, long* out) {
    // from_chars would take a leading minus by itself, so the first character has to be a digit.
    if (text.empty() || std::isdigit(static_cast<unsigned char>(text.front())) == 0) return false;
    long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end test refuses "80x", and the error test catches a number too big for a long. *out
    // keeps its old value on each failure.
    if (error != std::errc() || end != text.data() + text.size() || value < min || value > max) {
        return false;
    }
    *out = value;
    return true;
}

// A failure HRESULT in hexadecimal, eight digits at most, without a prefix: 80000000 to FFFFFFFF.
bool IsFailureCode(std::string_view text) {
    if (text.empty() || text.size() > 8) return false;
    unsigned long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    // "80070005" passes. "7FFFFFFF" is below the limit, and in "0x8007" parsing stops at the x,
    // short of the end.
    return error == std::errc() && end == text.data() + text.size() && value >= 0x80000000ul;
}

// Decimal component numbers separated by single commas.
bool IsComponentList(std::string_view text) {
    // True while the number being read has at least one digit: ",1" and "1,,5" fail at a comma,
    // "1," and an empty text at the end.
    bool digit = false;
    for (const char c : text) {
        if (c == ',') {
            if (!digit) return false;
            digit = false;
        } else if (c >= '0' && c <= '9') {
            digit = true;
        } else {
            return false;
        }
    }
    return digit && text.size() <= 200;
}

}  // namespace

bool IsConsoleSwitch(std::string_view argument) {
    // Starts after the slash. In "/avserver:NAME" i stops at the colon, so it is a switch; in
    // "/home/a.msc" it stops at the second slash, so that is a path.
    std::size_t i = 1;
    while (i < argument.size() && std::isalnum(static_cast<unsigned char>(argument[i])) != 0) ++i;
    return argument.size() >= 2 && argument[0] == '/' && i > 1 &&
           (i == argument.size() || argument[i] == ':');
}

bool ParseArguments(int argc, char** argv, Arguments* out) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view name = argv[i];
        // Tested first, since a switch has no "--" and would otherwise be taken for the console
        // file.
        if (IsConsoleSwitch(name)) continue;
        if (name.rfind("--", 0) != 0) {
            if (name.empty() || !out->console_file.empty()) return false;
            out->console_file = name;
            continue;
        }
        if (name == "--seed") {
            out->seed = true;
            continue;
        }
        if (name == "--seed-traffic-tasks") {
            out->seed_traffic_tasks = true;
            continue;
        }
        if (name == "--daemon-held") {
            out->daemon_held = true;
            continue;
        }
        if (name == "--lock-trusted-zone") {
            out->lock_trusted_zone = true;
            continue;
        }
        // The options below need a value. The next argument is taken as it stands, even when it
        // begins with "--".
        if (i + 1 >= argc) return false;
        const std::string value = argv[++i];
        if (name == "--port") {
            long port = 0;
            if (!ParseNumber(value, 0, 65535, &port)) return false;
            out->port = static_cast<unsigned short>(port);
        } else if (name == "--view") {
            // WIDTHxHEIGHT and nothing else.
            const std::size_t x = value.find('x');
            // Both sides go into locals first, so the view changes only when width and height are
            // both good. "760x520" splits at the first x; a second x would stay in the height and
            // fail there.
            long width = 0;
            long height = 0;
            if (x == std::string::npos ||
                !ParseNumber(std::string_view(value).substr(0, x), 200, 4000, &width) ||
                !ParseNumber(std::string_view(value).substr(x + 1), 150, 3000, &height)) {
                return false;
            }
            out->view.width = static_cast<int>(width);
            out->view.height = static_cast<int>(height);
        } else if (name == "--data") {
            if (value.empty()) return false;
            out->data = value;
        } else if (name == "--trace") {
            if (!IsTraceLevel(value)) return false;
            out->trace = value;
        } else if (name == "--fail-exports") {
            if (!IsFailureCode(value)) return false;
            out->fail_exports = value;
        } else if (name == "--components") {
            if (!IsComponentList(value)) return false;
            out->components = value;
        } else if (name == "--seed-objects") {
            if (!ParseNumber(value, 0, 10'000'000, &out->seed_objects)) return false;
        } else if (name == "--snapin") {
            if (value.empty()) return false;
            out->snapin = value;
        } else {
            return false;
        }
    }
    return true;
}

}  // namespace host
