// Splitting a path (Windows or POSIX separators) into drive, folder, name and extension.
#pragma once

#include <string>

namespace winapi {

// Splits path into the text before the first ":" (drive, without the colon), then up to and
// including the last "\" or "/" (folder), then the rest, cut at its last "." into name and
// extension (the point belongs to neither). Missing parts are empty; any output may be null.
// Note: "/" separates folders as "\" does, since module paths here use it.
void split_path(const std::string& path, std::string* drive, std::string* folder, std::string* name,
                std::string* extension);
void split_path(const std::wstring& path, std::wstring* drive, std::wstring* folder,
                std::wstring* name, std::wstring* extension);

}  // namespace winapi
