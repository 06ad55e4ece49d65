// What tests read of the snap-in module's own state.
#pragma once

#include "kernel/types.h"

namespace consolesnap::testing {

// 1 once the trace configuration was handed to the logging library, else 0.
LONG TraceInitialised();
// True when the resource library was loaded at attach.
bool ResourceLibraryLoaded();

}  // namespace consolesnap::testing
