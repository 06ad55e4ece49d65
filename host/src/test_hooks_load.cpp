// The shipped program: the real clock and no test routes, unless the environment variable
// HOST_TEST_HOOKS names the test module, whose hooks are then used.
#include "test_hooks.h"

#include <dlfcn.h>

#include <cstdlib>

namespace host {

std::unique_ptr<TestHooks> MakeTestHooks(std::string* error) {
    const char* name = std::getenv("HOST_TEST_HOOKS");
    if (name == nullptr || name[0] == '\0') return nullptr;
    // The module stays loaded for the process's life: its clock and routes are used to the end.
    void* module = dlopen(name, RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
        const char* reason = dlerror();
        *error = std::string("the test module ") + name +
                 " cannot be loaded: " + (reason != nullptr ? reason : "unknown reason");
        return nullptr;
    }
    const auto make = reinterpret_cast<TestHooks* (*)()>(dlsym(module, kTestHooksEntry));
    TestHooks* hooks = make != nullptr ? make() : nullptr;
    if (hooks == nullptr) {
        *error = std::string("the test module ") + name + " makes no test hooks";
        return nullptr;
    }
    return std::unique_ptr<TestHooks>(hooks);
}

}  // namespace host
