// The baseline's task store: a plain Cap'n Proto server on a free loopback port that keeps task
// names, answers a read with a record of the given size, and announces each rename with an event
// of the given size to every subscribed sink. Prints "port N" and "ready"; runs until killed.
//
//   linkhost_bench_plain_tasks EVENT_BYTES RECORD_BYTES
#include "event_wire.capnp.h"

#include <capnp/rpc-twoparty.h>
#include <kj/async-io.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int kRenameEvent = 0x101B;

class Store final : public bench::events::Tasks::Server, private kj::TaskSet::ErrorHandler {
public:
    Store(std::size_t eventBytes, std::size_t recordBytes)
        : eventBytes_(eventBytes), recordBytes_(recordBytes), deliveries_(*this) {}

protected:
    kj::Promise<void> subscribe(SubscribeContext context) override {
        sinks_.push_back(context.getParams().getSink());
        return kj::READY_NOW;
    }

    kj::Promise<void> rename(RenameContext context) override {
        const auto params = context.getParams();
        const auto id = params.getId();
        names_[std::string(id.asChars().begin(), id.size())] = params.getName().cStr();
        // The event carries the task id first, like the service's.
        std::vector<kj::byte> event(std::max(eventBytes_, id.size()), 0);
        std::copy(id.begin(), id.end(), event.begin());
        for (auto& sink : sinks_) {
            auto request = sink.onEventRequest();
            request.setType(kRenameEvent);
            request.setData(capnp::Data::Reader(event.data(), event.size()));
            deliveries_.add(request.send().ignoreResult());
        }
        return kj::READY_NOW;
    }

    kj::Promise<void> read(ReadContext context) override {
        const auto id = context.getParams().getId();
        const auto found = names_.find(std::string(id.asChars().begin(), id.size()));
        const std::string name = found != names_.end() ? found->second : std::string();
        // The name, a zero byte, then filler up to the record's size.
        std::vector<kj::byte> record(std::max(recordBytes_, name.size() + 1), 0);
        std::copy(name.begin(), name.end(), record.begin());
        context.getResults().setData(capnp::Data::Reader(record.data(), record.size()));
        return kj::READY_NOW;
    }

private:
    void taskFailed(kj::Exception&&) override {
        // A sink that went away hears nothing more.
    }

    std::size_t eventBytes_;
    std::size_t recordBytes_;
    std::map<std::string, std::string> names_;
    std::vector<bench::events::Sink::Client> sinks_;
    kj::TaskSet deliveries_;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: linkhost_bench_plain_tasks EVENT_BYTES RECORD_BYTES\n");
        return 2;
    }
    const auto eventBytes = static_cast<std::size_t>(std::strtoul(argv[1], nullptr, 10));
    const auto recordBytes = static_cast<std::size_t>(std::strtoul(argv[2], nullptr, 10));
    auto io = kj::setupAsyncIo();
    auto address = io.provider->getNetwork().parseAddress("127.0.0.1", 0).wait(io.waitScope);
    auto listener = address->listen();
    std::printf("port %u\nready\n", listener->getPort());
    std::fflush(stdout);
    capnp::TwoPartyServer server(kj::heap<Store>(eventBytes, recordBytes));
    server.listen(*listener).wait(io.waitScope);
    return 0;
}
