// Where the pipes of this layer live: one Unix socket per pipe name in the user's runtime
// folder, for servers of our own and for tests that serve a pipe.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The folder of the calling user's pipes: "$XDG_RUNTIME_DIR/pipes" when that variable names an
// absolute folder, else "/tmp/pipes-<uid>".
std::string PipeFolder();

// The socket path of a local pipe path ("\\.\pipe\<name>", either separator): the name in lower
// case, UTF-8, with every byte other than letters, digits, ".", "-" and "_" written as "%XX".
// Empty for a path that names no local pipe, an empty name, or a socket path longer than a
// Unix socket address holds.
std::optional<std::string> PipeSocketPath(std::wstring_view pipe_path);

}  // namespace platform
