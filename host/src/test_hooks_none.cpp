// The shipped program: no test routes, the real clock.
#include "test_hooks.h"

namespace host {

std::unique_ptr<TestHooks> MakeTestHooks() { return nullptr; }

}  // namespace host
