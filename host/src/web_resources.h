// The page's files, compiled into the program.
#pragma once

#include <string_view>

namespace host {

struct WebResource {
    std::string_view path;  // "/", "/app.js", ...
    std::string_view content_type;
    std::string_view body;
};

// The file served at path; null when there is none.
const WebResource* FindWebResource(std::string_view path);

}  // namespace host
