// The text form of a GUID as the RPC run time writes it.
#pragma once

#include <string>

#include "com/guid.h"

// The 36-character lower-case text of the GUID without braces; empty when the conversion fails
// (nothing is thrown).
std::wstring UuidToWString(const GUID& guid);
