// SIDs as text and bytes for the other readers and writers of this layer (descriptors as text).
#pragma once

#include "kernel/types.h"

#include <optional>
#include <string>
#include <vector>

namespace platform::detail {

// The binary SID of an "S-1-..." text or a two-letter alias; nullopt for any other text.
std::optional<std::vector<BYTE>> SidFromText(const wchar_t* text);
// The "S-1-..." text of a valid SID.
std::wstring SidToText(const void* sid);
// The two-letter alias of a valid SID; null when it has none.
const wchar_t* SidAlias(const void* sid);

}  // namespace platform::detail
