// The compiled forms of a script's resources (string blocks, DLGTEMPLATEEX, MENU, RT_TOOLBAR,
// bitmaps, icon groups, version blocks, type libraries) and the blob that holds them.
#pragma once

#include "script.h"

#include <cstdint>
#include <string>
#include <vector>

namespace rescomp {

struct CompiledResource {
    std::uint16_t type_id = 0;  // 0 when type_name is used
    std::string type_name;      // upper case
    std::uint16_t name = 0;
    std::uint16_t language = 0;
    std::vector<std::uint8_t> data;
    Where where;  // the statement that defined it
};

// Every resource of the script in its binary form; throws ScriptError for a bad bitmap or icon
// file.
std::vector<CompiledResource> Compile(const Script& script);

// The blob of the resources, as the loaders read it.
std::vector<std::uint8_t> BuildBlob(const std::vector<CompiledResource>& resources);

// UTF-16 units of UTF-8 text that has been checked to be well-formed.
std::u16string Utf8ToUtf16(const std::string& text);

}  // namespace rescomp
