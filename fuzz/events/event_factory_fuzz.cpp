// Arbitrary bytes and type ids through the decode entry and the factory: the first two bytes pick
// a type id from 0x1000 on, the rest is the tree's binary form. Reading fails only with an error
// of the error family; an event it makes writes a form that the factory reads back to the same
// form. The same bytes, under that id and under the two bytes as they are, go to a connector's
// event sink, which answers S_OK whatever they hold and reacts without a service.
#include "basalt/serialization/stldt_container.h"
#include "basalt/util/error.h"
#include "connector/connector.h"
#include "datastruct/task_info.h"
#include "datastruct/variant_helpers.h"
#include "events/event_factory.h"

#include "com/owners.h"

#include <boost/smart_ptr/shared_ptr.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

using namespace Orvex::Events;
using basalt::Serialization::IContainer;
namespace StlDTree = basalt::Serialization::StlDTree;

constexpr int kFirstId = 0x1000;
constexpr int kIdRange = 0x1101;  // up to 0x2100, the highest id of the catalogue

std::vector<char> Form(const Event& event) {
    const auto tree = StlDTree::CreateContainer();
    event.Serialize(*tree);
    std::vector<char> bytes;
    if (!tree->GetBinary(bytes, false)) std::abort();
    return bytes;
}

// A connector without a service whose task list holds a task and a temporary run with the ids
// whose bytes are all 1 and 2, so that the reactions find entries.
Orvex::CBLConnectorImpl& Sink() {
    static Orvex::CBLConnectorImpl* const sink = [] {
        auto* made = new Orvex::CBLConnectorImpl();
        for (const unsigned char n : {1, 2}) {
            GUID id{};
            id.Data1 = n;
            id.Data2 = n;
            id.Data3 = n;
            for (auto& byte : id.Data4) byte = n;
            Orvex::TaskInfo info;
            info.PersistentInfo.PersistentTaskId = n == 1 ? id : GUID_NULL;
            info.PersistentInfo.Type = static_cast<Orvex::TaskType>(n == 1 ? 0x4001 : 0x2001);
            info.RuntimeInfo.PersistentTaskId = info.PersistentInfo.PersistentTaskId;
            info.RuntimeInfo.RuntimeTaskId = id;
            made->GetTaskListCache().AddOrUpdateTask(info);
        }
        return made;
    }();
    return *sink;
}

void ToSink(LONG type, const std::uint8_t* data, std::size_t size) {
    platform::unique_variant value;
    if (!BinaryToVariant(std::vector<unsigned char>(data, data + size), value.get())) return;
    if (Sink().OnEvent(type, *value.get()) != S_OK) std::abort();
    Sink().WaitForReactions();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const LONG type = kFirstId + ((data[0] << 8) | data[1]) % kIdRange;
    ToSink(type, data + 2, size - 2);
    ToSink(static_cast<LONG>(static_cast<std::int16_t>((data[0] << 8) | data[1])), data + 2,
           size - 2);
    boost::shared_ptr<IContainer> record;
    try {
        record = StlDTree::CreateContainerFromBinary(data + 2, size - 2);
    } catch (const basalt::Error&) {
        return 0;
    }
    boost::shared_ptr<Event> event;
    try {
        event = CreateEventByType(type, *record);
    } catch (const basalt::Error&) {
        return 0;
    }
    if (!event) return 0;
    if (event->GetType() != type) std::abort();
    const std::vector<char> once = Form(*event);
    const auto again =
        CreateEventByType(type, *StlDTree::CreateContainerFromBinary(once.data(), once.size()));
    if (!again || Form(*again) != once) std::abort();
    return 0;
}
