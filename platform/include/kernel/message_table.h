// Message tables of modules, for FormatMessageW with FORMAT_MESSAGE_FROM_HMODULE: a module
// registers its texts by number when it loads.
#pragma once

#include "kernel/process.h"
#include "kernel/types.h"

#include <span>

namespace platform {

struct MessageTableEntry {
    DWORD id;
    const wchar_t* text;  // static text
};

// Adds texts to the table of the module that holds the address (null: the executable); an id
// already there keeps its first text.
void RegisterMessageTable(HMODULE module, std::span<const MessageTableEntry> entries);

}  // namespace platform
