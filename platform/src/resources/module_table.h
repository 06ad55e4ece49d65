// The resources registered by each loaded module, found by the module's base address.
#pragma once

#include "kernel/process.h"
#include "kernel/resource_blob.h"

#include <optional>
#include <string>

namespace platform::detail {

// The base address of the loaded object that holds address (null: the executable); null when
// the address lies in none.
HMODULE ModuleBase(const void* address) noexcept;

// The module's resource of that type and name, in language (any when absent); null with the
// Win32 error in error when there is none.
const ResourceBlobEntry* FindModuleResource(HMODULE module, const ResourceKey& type,
                                            const ResourceKey& name,
                                            std::optional<std::uint16_t> language, DWORD& error);

// Whether entry is one of module's registered resources.
bool IsModuleResource(HMODULE module, const ResourceBlobEntry* entry);

// String id of the module as wide text, decoded once and kept while the module is registered;
// null when it has none.
const std::wstring* FindModuleString(HMODULE module, unsigned id);

}  // namespace platform::detail
