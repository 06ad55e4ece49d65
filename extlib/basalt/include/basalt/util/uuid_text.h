// The text form of a GUID as the RPC run time writes it.
#pragma once

#include "com/guid.h"

#include <string>

// The 36-character lower-case text of the GUID without braces; empty when the conversion fails
// (nothing is thrown).
std::wstring UuidToWString(const GUID& guid);
