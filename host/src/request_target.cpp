// The parts of an HTTP request target.
#include "request_target.h"

namespace host {

// Without a "?" find gives npos and the whole target is the path. The result points into the
// caller's text.
std::string_view TargetPath(std::string_view target) { return target.substr(0, target.find('?')); }

// The first pair with the name wins, and values are not percent-decoded: "/?x&t=a=b" gives "a=b"
// for "t", as the bare "x" is skipped.
std::string QueryParameter(std::string_view target, std::string_view name) {
    const std::size_t question = target.find('?');
    if (question == std::string_view::npos) return {};
    std::string_view query = target.substr(question + 1);
    while (!query.empty()) {
        const std::size_t end = query.find('&');
        const std::string_view pair = query.substr(0, end);
        const std::size_t equals = pair.find('=');
        if (equals != std::string_view::npos && pair.substr(0, equals) == name) {
            return std::string(pair.substr(equals + 1));
        }
        if (end == std::string_view::npos) break;
        query.remove_prefix(end + 1);
    }
    return {};
}

}  // namespace host
