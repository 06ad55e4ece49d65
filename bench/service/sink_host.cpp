// A process that serves one event sink on a Unix socket and counts what it receives; the
// remoting-alone side of the event delivery benchmark. Prints "ready" once it serves.
#include "blgate/interfaces.h"

#include "com/owners.h"
#include "com/ref_counted.h"
#include "com/remoting_connection.h"

#include <unistd.h>

#include <cstdio>
#include <memory>

namespace {

class CountingSink final : public platform::RefCounted<BLGate::IEventSink> {
public:
    HRESULT OnEvent(LONG, VARIANT) noexcept override { return S_OK; }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const auto sink = platform::MakeRefCounted<CountingSink>();
    platform::com_ptr<IUnknown> root;
    if (FAILED(sink->QueryInterface(IID_IUnknown, root.put_void()))) return 1;
    std::unique_ptr<platform::remoting::UnixServer> server;
    if (FAILED(platform::remoting::UnixServer::Start(argv[1], root, &server))) return 1;
    std::printf("ready\n");
    std::fflush(stdout);
    pause();
    return 0;
}
