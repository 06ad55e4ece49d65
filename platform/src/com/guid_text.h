// The 36-character 8-4-4-4-12 hex text of a GUID, shared by the ole32 and RPC text forms.
#pragma once

#include "com/guid.h"

namespace platform::detail {

inline constexpr int kGuidTextLength = 36;

// Writes the 36 digits and hyphens (no NUL) at out, in upper or lower case.
void FormatGuid(const GUID& guid, wchar_t* out, bool upper_case);

// Reads exactly 36 characters at text; false (and *guid unchanged) on any other form.
bool ParseGuid(const wchar_t* text, GUID* guid);

}  // namespace platform::detail
