// GUID text to GUID through the RPC run time, failures raised as the library's errors.
#pragma once

#include "com/guid.h"

#include <string>

namespace basalt::util {

// Reads the 36-character text of a GUID (either case), with or without surrounding braces, into
// uuid. Raises basalt::Error with the RPC status as its code for a null, empty or malformed text
// (an embedded NUL included); uuid is then unchanged.
void UuidFromStringW(const wchar_t* text, GUID& uuid);
void UuidFromStringW(const std::wstring& text, GUID& uuid);

}  // namespace basalt::util
