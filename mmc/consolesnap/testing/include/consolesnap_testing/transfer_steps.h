// A test seam of the storage transfer dialog: a call at each progress step of a transfer, on
// the worker thread, before the dialog hears of the step (a test holds a step there).
#pragma once

namespace consolesnap::testing {

// Until reset with nullptr, each progress step of a transfer dialog first calls hook.
void SetTransferStepHook(void (*hook)());

}  // namespace consolesnap::testing
