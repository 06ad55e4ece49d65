// The parts of an HTTP request target: its path and its query parameters.
#pragma once

#include <string>
#include <string_view>

namespace host {

// The path of a request target: what comes before its first "?" ("/" of "/?t=abc").
std::string_view TargetPath(std::string_view target);

// The value of a query parameter of a request target ("/?t=abc"); empty when absent.
std::string QueryParameter(std::string_view target, std::string_view name);

}  // namespace host
