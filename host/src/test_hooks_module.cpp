// The test module of the shipped program: the shared test routes, made through its one entry.
#include "test_routes.h"

extern "C" __attribute__((visibility("default"))) host::TestHooks* HostMakeTestHooks() {
    try {
        return host::MakeTestRoutes().release();
    } catch (const std::exception&) {
        return nullptr;
    }
}
