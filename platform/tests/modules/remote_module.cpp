// A module that declares remotable interfaces: the tests' own ISink and ITestCalls (an entry of
// its own beside the program's) and IModuleProbe (known only here).
#include "remote_module.h"

#include "com/remoting.h"
#include "testing/remote_calls.h"

namespace {

class ProbeProxy final : public platform::remoting::Proxy<IModuleProbe> {
public:
    using Proxy::Proxy;
    HRESULT Ping(LONG* count) noexcept override { return Forward(0, count); }
};

}  // namespace

PLATFORM_REMOTE_INTERFACE(IModuleProbe, ProbeProxy,
                          platform::remoting::Method<&IModuleProbe::Ping>());

// The module's own table entry of ISink.
extern "C" const void* ModuleSinkEntry() { return &platform_remote_info_ISink; }
