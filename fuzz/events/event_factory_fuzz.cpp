// Arbitrary bytes and type ids through the decode entry and the factory: the first two bytes pick
// a type id from 0x1000 on, the rest is the tree's binary form. Reading fails only with an error
// of the error family; an event it makes writes a form that the factory reads back to the same
// form.
#include "basalt/serialization/stldt_container.h"
#include "basalt/util/error.h"
#include "events/event_factory.h"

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const LONG type = kFirstId + ((data[0] << 8) | data[1]) % kIdRange;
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
