// The name, folder, version numbers and version-resource texts of an executable file.
#pragma once

#include "kernel/types.h"

#include <memory>
#include <string>

namespace winapi {

struct module_info {
    bool version_info_missing = false;  // the file has no version resource
    ULONGLONG file_version = 0;         // most significant double word high, least low
    ULONGLONG product_version = 0;
    std::wstring file_name;  // name and extension, without the folder
    std::wstring folder;     // up to and including the last "\" or "/"; the whole path without
    std::wstring product_name;
    std::wstring company_name;
    std::wstring file_version_text;
    std::wstring product_version_text;
};

// One entry of a version resource's translation table.
struct version_translation {
    WORD language = 0;
    WORD code_page = 0;
};

// Reads the file's record. A file without version information (also one that is no module)
// gives the missing flag, empty texts and versions 0. Throws error::win32exception (source
// "tool/system/module_info_provider") with the failing call's error and its step's line: 68
// reading the information, 73 its fixed part, 85 the translation table, 119 a text.
std::shared_ptr<module_info> ReadModuleInfo(const std::wstring& path);

// The text key of the block's string table for translation; default_value when the table has
// no such text (ERROR_RESOURCE_TYPE_NOT_FOUND). Throws error::win32exception (line 119) for any
// other failure.
std::wstring QueryVersionString(const void* block, const version_translation& translation,
                                const std::wstring& key, const std::wstring& default_value);

}  // namespace winapi
