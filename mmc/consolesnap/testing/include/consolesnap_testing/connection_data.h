// What the browser tests read of a connection in the running program: the data its connector
// stored for the scan-scope editor, through a function the snap-in module exports by name.
#pragma once

#include "com/variant.h"
#include "kernel/types.h"

// The name of the export: HRESULT (BOOL local, LPCWSTR computer, VARIANT* data).
inline constexpr const char* kConnectionTaskDataExport = "ConsoleSnapConnectionTaskData";
using ConnectionTaskDataFunction = HRESULT (*)(BOOL local, LPCWSTR computer, VARIANT* data);
