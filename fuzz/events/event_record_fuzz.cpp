// Reads arbitrary bytes as a received event: the first byte picks a service event class (or, from
// 0x80 on, an event context type), the rest is the tree's binary form. A read either fails with
// an error of the error family and leaves the target as a new one, or succeeds; what was read
// writes a form that reads back to the same form.
#include "basalt/serialization/stldt_container.h"
#include "basalt/util/error.h"
#include "events/event_context.h"
#include "events/qbackup_events.h"
#include "events/service_events.h"

#include <boost/smart_ptr/shared_ptr.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <vector>

namespace {

using namespace Orvex::Events;
using basalt::Serialization::IContainer;
using Factory = std::function<boost::shared_ptr<Event>()>;

template <class T>
Factory Make() {
    return [] { return boost::shared_ptr<Event>(new T()); };
}

template <class T>
Factory MakeOutOfDate() {
    return [] { return boost::shared_ptr<Event>(new T(0)); };
}

const std::vector<Factory>& Factories() {
    static const std::vector<Factory> factories = {
        Make<ApplicationStartedEvent>(),
        Make<ProductStateEvent>(),
        Make<InternalErrorEvent>(),
        Make<AVBasesAttachedEvent>(),
        MakeOutOfDate<BasesAreOutOfDateEvent<4111, 2>>(),
        Make<RealTimeProtectionLevelChangedEvent>(),
        Make<FullScanWasntPerformedForALongTimeEvent>(),
        Make<TaskReportDeletedEvent>(),
        Make<AppSettingsChangedEvent>(),
        Make<AppSettingsNotChangedEvent>(),
        Make<StewardPolicyActivatedEvent>(),
        Make<StewardPolicyNotDeactivatedEvent>(),
        Make<TaskStorageOperationEvent>(),
        Make<TaskStorageOperationFailedEvent>(),
        Make<HostBlockedEvent>(),
        Make<BlockedHostInfoResolvedEvent>(),
        Make<BatchNotExecutedOnHostBlockedEvent>(),
        Make<JournalsFolderChangedEvent>(),
        Make<JournalsFolderChangeFailedEvent>(),
        Make<QbackupEventImpl<4136, 2>>(),
    };
    return factories;
}

std::vector<char> Form(const Event& event) {
    const auto tree = basalt::Serialization::StlDTree::CreateContainer();
    event.Serialize(*tree);
    std::vector<char> bytes;
    if (!tree->GetBinary(bytes, false)) std::abort();
    return bytes;
}

std::vector<char> Form(const EventContext& context) {
    const auto tree = basalt::Serialization::StlDTree::CreateContainer();
    context.Serialize(*tree);
    std::vector<char> bytes;
    if (!tree->GetBinary(bytes, false)) std::abort();
    return bytes;
}

boost::shared_ptr<IContainer> Parse(const std::vector<char>& bytes) {
    return basalt::Serialization::StlDTree::CreateContainerFromBinary(bytes.data(), bytes.size());
}

void FuzzEvent(const Factory& make, const IContainer& record) {
    const boost::shared_ptr<Event> event = make();
    const boost::shared_ptr<Event> fresh = make();
    try {
        event->Deserialize(record);
    } catch (const basalt::Error&) {
        // Only the stamps of a new event may differ from another new one's.
        if (event->GetFirstText() != fresh->GetFirstText() || event->GetContext()) std::abort();
        return;
    }
    const std::vector<char> once = Form(*event);
    const boost::shared_ptr<Event> again = make();
    again->Deserialize(*Parse(once));
    if (Form(*again) != once) std::abort();
}

void FuzzContext(int type, const IContainer& record) {
    boost::shared_ptr<EventContext> context;
    try {
        context = CreateEventContext(type, record);
    } catch (const basalt::Error&) {
        return;
    }
    const std::vector<char> once = Form(*context);
    if (Form(*CreateEventContext(type, *Parse(once))) != once) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    boost::shared_ptr<IContainer> record;
    try {
        record = basalt::Serialization::StlDTree::CreateContainerFromBinary(data + 1, size - 1);
    } catch (const basalt::Error&) {
        return 0;
    }
    const std::uint8_t selector = data[0];
    if (selector >= 0x80) {
        FuzzContext((selector - 0x80) % 9, *record);
        return 0;
    }
    FuzzEvent(Factories()[selector % Factories().size()], *record);
    return 0;
}
