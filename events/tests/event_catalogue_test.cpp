// Every event class of the catalogue: its type id, severity, stamps and starting values, and which
// visitor interfaces receive it, in which order.
#include "events/event_catalogue.h"

#include "crt/time.h"
#include "kernel/perf_counter.h"

#include <boost/core/demangle.hpp>
#include <boost/smart_ptr/make_shared.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <type_traits>
#include <typeindex>
#include <typeinfo>
#include <vector>

namespace {

using namespace Orvex::Events;

// The class name of a type without the namespace, as "QbackupEventImpl<4128, 1>".
std::string ClassName(const std::type_info& type) {
    // type_info::name gives a mangled name on some compilers, so it is made readable before the
    // prefix is searched for.
    std::string name = boost::core::demangle(type.name());
    const std::string prefix = "Orvex::Events::";
    // The prefix can occur more than once, because template arguments carry it too:
    // PatchesFailEvent has it before its own name and before PatchesNotAppliedEventData. Each pass
    // erases one occurrence and searches again from the start, so the loop ends when none is left.
    for (std::size_t at = name.find(prefix); at != std::string::npos; at = name.find(prefix)) {
        name.erase(at, prefix.size());
    }
    return name;
}

// An empty carrier for a list of types. Passing a value of it, as in Interfaces{}, lets a function
// template deduce the whole list as Ts.
template <class... Ts>
struct TypeList {};

// Every class with an interface of its own, and the bases without one, which receive nothing.
using Interfaces = TypeList<
    BLEvent, TaskEvent, AppSettingsChangeEventBase, StewardPolicyEventBase,
    TaskStorageOperationEventBase, JournalsFolderChangeBaseEvent, QbackupEvent, QbackupObjectEvent,
    ObjectProcessingEvent, ObjectProcessingEventSimpleBase, PackedObjectDetectedEventBase,
    ObjectBatchExecutionEvent, NetAppBaseEvent, NubisRequestEvent, AppControlBaseEvent,
    ProductStateEvent, AppSettingsChangedEvent, AppSettingsNotChangedEvent, ApplicationStartedEvent,
    ApplicationShutDownEvent, FullScanWasntPerformedForALongTimeEvent,
    FullScanWasPerformedSuccessfullyEvent, RealTimeProtectionLevelChangedEvent,
    AppConfigurationMissedOrCorruptedEvent, BasesAreOutOfDateEvent<4110, 1>,
    BasesAreOutOfDateEvent<4111, 2>, AVBasesAttachedEvent, InternalErrorEvent,
    ApplicationIntegrityCheckOKEvent, ApplicationIntegrityCheckFailedEvent, AuditReportClearedEvent,
    TaskReportDeletedEvent, BasesAreOutOfDateEvent<4120, 1>, BasesAreOutOfDateEvent<4121, 2>,
    TaskStorageOperationEvent, TaskStorageOperationFailedEvent, BackupErrorEvent,
    QbackupEventImpl<4127, 1>, QbackupEventImpl<4128, 1>, QuarantineErrorEvent,
    QbackupObjectEventImpl<4129>, QuarantineObjectNotAddedEvent, QbackupObjectEventImpl<4131>,
    QuarantineObjectNotRestoredEvent, QbackupObjectEventImpl<4133>, QuarantineObjectNotDeletedEvent,
    QbackupEventImpl<4135, 1>, QbackupEventImpl<4136, 2>, QbackupEventImpl<4137, 3>,
    QuarantineStorageNotClearedEvent, QbackupObjectEventImpl<4139>, BackupObjectNotRestoredEvent,
    QbackupObjectEventImpl<4141>, BackupObjectNotDeletedEvent, QbackupEventImpl<4143, 1>,
    QbackupEventImpl<4144, 2>, QbackupEventImpl<4145, 3>, BackupStorageNotClearedEvent,
    HostBlockedEvent, HostNotBlockedEvent, HostUnblockedEvent, BatchExecutedOnHostBlockedEvent,
    BatchNotExecutedOnHostBlockedEvent, BlockedHostInfoResolvedEvent, StewardPolicyActivatedEvent,
    StewardPolicyNotActivatedEvent, StewardPolicyDeactivatedEvent, StewardPolicyNotDeactivatedEvent,
    NotificationErrorEvent, JournalsFolderChangedEvent, JournalsFolderChangeFailedEvent,
    ScanCriticalAreasWasntPerformedForALongTimeEvent,
    ScanCriticalAreasWasPerformedSuccessfullyEvent, AppAlertStateChangedEvent,
    JournalsCorruptedEvent, JournalsRepairedEvent, TaskStateEvent, TaskInternalErrorEvent,
    InfectedAccessDetectedEvent, TaskImpersonationErrorEvent, ThreatDetectedEvent,
    ObjectProcessedEvent, ObjectNotProcessedEvent, ObjectProcessingErrorEvent,
    ObjectProcessingEventSimpleImpl<8199, 3>, ObjectNotDeletedEvent,
    ObjectProcessingEventSimpleImpl<8201, 3>, ObjectNotDisinfectedEvent, ObjectQuarantinedEvent,
    ObjectNotQuarantinedEvent, ObjectBackedUpEvent, ObjectNotBackedUpEvent,
    ObjectBatchExecutedEvent, ObjectBatchNotExecutedEvent, PackedObjectDetectedEventImpl<8209>,
    PackedObjectDetectedEventImpl<8211>, ObjectProcessingEventSimpleImpl<8213, 3>,
    ObjectProcessingEventSimpleImpl<8214, 3>, ModuleIntegrityCheckOKEvent,
    ModuleIntegrityCheckFailedEvent, ObjectProcessingEventSimpleImpl<8219, 2>,
    ObjectProcessingEventSimpleImpl<8220, 3>, ObjectProcessingEventSimpleImpl<8221, 3>,
    ObjectProcessingEventSimpleImpl<8222, 3>, ObjectDeletedFromQuarantineEvent, SourceSelectedEvent,
    NotConnectedToSourceEvent, NothingToUpdateEvent, PatchAvailableEvent<8227>,
    ModuleDownloadedEvent, ModuleNotDownloadedEvent, ModulesAppliedEvent,
    PatchesFailEvent<8231, PatchesNotAppliedEventData>, AVBasesIntegrityCheckOKEvent,
    AVBasesIntegrityCheckFailedEvent, ModuleRetranslatedEvent, ModuleNotRetranslatedEvent,
    UpdateErrorEvent, AVBasesRollbackErrorEvent, AVBasesRollbackCompletedEvent,
    AVBasesCorruptedEvent, PatchAvailableEvent<8240>, OSRebootRequiredToCompleteUpdateEvent,
    PatchSuccessEvent<8242>, PatchAvailableEvent<8243>, PatchSuccessEvent<8244>,
    PatchesFailEvent<8245, PatchesNotRecalledEventData>, NetAppScanAreaEmptyEvent,
    NetAppRegisterServerErrorEvent, NetAppConnectedToFilerEvent, NetAppRegisterAvScannerErrorEvent,
    NetAppConnecToFilerErrorEvent, NetAppAvScannerStatusResetErrorEvent,
    NetAppReconnectToFilerEvent, NetAppAttemptToReconnectExceededEvent,
    NetAppReconnectedToFilerEvent, NetAppFilerDisconnectedErrorEvent, NetAppFilerShutdownEvent,
    NetAppAllFilersShutdownEvent, NubisQeltRequestEvent, NubisRequestErrorEvent,
    NubisSourceSelectedEvent, NotConnectedToNubisSourceEvent, AppControlApplicationAllowedEvent,
    AppControlApplicationDeniedEvent, AppControlApplicationAuditedEvent,
    AppControlApplicationErrorEvent>;

// What a visitor saw of one Accept.
struct Offer {
    // The return value of Accept. It is checked together with visits: a refused event must give
    // false and leave visits empty.
    bool accepted = false;
    std::vector<std::type_index> visits;  // the interfaces called, in order
    const Event* received = nullptr;      // the event as the last call got it
};

// Implements one visitor interface and notes each call made through it. One recorder per interface
// lets a test tell which of several interfaces an event arrived by, even when they all get the
// same object.
template <class T>
class Recorder : public EventVisitor<T> {
public:
    explicit Recorder(Offer& offer) : offer_(offer) {}
    void Visit(T& event) override {
        // typeid of the type T names the interface, whatever the event's actual class is. An
        // ObjectProcessedEvent arriving through ObjectProcessingEvent is noted as
        // ObjectProcessingEvent.
        offer_.visits.emplace_back(typeid(T));
        // Keeps just the address, converted to Event. It is valid as long as the caller's event
        // lives and serves for comparing identity.
        offer_.received = &event;
    }

private:
    // Shared by all recorders of one SetVisitor, so calls through different interfaces end up in
    // one list in the order they happened.
    Offer& offer_;
};

// A visitor implementing exactly the interfaces of Ts.
template <class... Ts>
class SetVisitor : public EventVisitorBase, public Recorder<Ts>... {
public:
    // Expands to one Recorder initialiser per type, all bound to the same Offer. With no types it
    // leaves a bare EventVisitorBase that implements nothing. A type listed twice would not
    // compile, since a class cannot have the same direct base twice.
    explicit SetVisitor(Offer& offer) : Recorder<Ts>(offer)... {}
};

// A visitor that implements a fixed set of interfaces, offered an event.
struct VisitorKind {
    // For kinds with a single interface this is the class name, and InterfaceOf looks kinds up by
    // it. For the others it is just text for failure messages.
    std::string label;
    // The same types the visitor implements, available at run time so that the expected receiver
    // can be worked out from them.
    std::vector<std::type_index> types;
    // Hides the visitor's type behind one signature, so kinds with different interface sets fit
    // into one vector or array.
    std::function<Offer(Event&)> offer;
};

template <class... Ts>
VisitorKind MakeVisitorKind(std::string label) {
    // The same pack Ts fills the list of types and chooses the visitor, so the two cannot
    // disagree. The lambda needs no captures, because the set of interfaces is fixed at compile
    // time.
    return {std::move(label), {std::type_index(typeid(Ts))...}, [](Event& event) {
                // Offer and visitor are new for each event, so visits from one event never count
                // towards the next. The Offer is declared first because the visitor holds a
                // reference to it.
                Offer offer;
                SetVisitor<Ts...> visitor(offer);
                offer.accepted = event.Accept(&visitor);
                return offer;
            }};
}

template <class... Ts>
std::vector<VisitorKind> SingleInterfaceKinds(TypeList<Ts...>) {
    // One kind per type, in list order, each labelled with its class name as ClassName prints it.
    return {MakeVisitorKind<Ts>(ClassName(typeid(Ts)))...};
}

template <class... Ts>
VisitorKind AllInterfacesKind(TypeList<Ts...>) {
    // The whole list goes into one visitor, which therefore implements the own interface of each
    // class in the catalogue.
    return MakeVisitorKind<Ts...>("every interface");
}

template <class T>
boost::shared_ptr<Event> Make() {
    // The branch not taken is discarded at compile time. With a plain if, make_shared<T>() would
    // also have to compile for classes without a default constructor.
    if constexpr (std::is_default_constructible_v<T>) {
        return boost::make_shared<T>();
    } else {
        return boost::make_shared<T>(0);  // the one integer of the bases-out-of-date events
    }
}

// The expected properties of one event class. The fallback names must be spelled as ClassName
// prints them, including the space after a comma, as in "QbackupEventImpl<4127, 1>".
struct Row {
    // A factory rather than an event, so each check works on a new object with its starting values
    // and fresh stamps.
    boost::shared_ptr<Event> (*make)();
    // Not unique among the rows: 0x101F belongs to both BackupErrorEvent and
    // QbackupEventImpl<4127, 1>, and 0x1020 is shared in the same way. Failure messages therefore
    // name the class. The decimal template ids are the same numbers, for example 4110 for 0x100E.
    int type;
    int severity;                       // of a new event
    std::vector<std::string> fallback;  // visitable bases offered after the class, in order
};

// clang-format off
const Row kCatalogue[] = {
    {&Make<ProductStateEvent>, 0x1001, 3, {}},
    {&Make<AppSettingsChangedEvent>, 0x1002, 3, {}},
    {&Make<AppSettingsNotChangedEvent>, 0x1003, 1, {}},
    {&Make<ApplicationStartedEvent>, 0x1005, 3, {}},
    {&Make<ApplicationShutDownEvent>, 0x1006, 3, {}},
    {&Make<FullScanWasntPerformedForALongTimeEvent>, 0x1009, 2, {}},
    {&Make<FullScanWasPerformedSuccessfullyEvent>, 0x100A, 3, {}},
    {&Make<RealTimeProtectionLevelChangedEvent>, 0x100B, 3, {}},
    {&Make<AppConfigurationMissedOrCorruptedEvent>, 0x100D, 1, {}},
    {&Make<BasesAreOutOfDateEvent<4110, 1>>, 0x100E, 1, {}},
    {&Make<BasesAreOutOfDateEvent<4111, 2>>, 0x100F, 2, {}},
    {&Make<AVBasesAttachedEvent>, 0x1010, 3, {}},
    {&Make<InternalErrorEvent>, 0x1013, 1, {}},
    {&Make<ApplicationIntegrityCheckOKEvent>, 0x1014, 3, {}},
    {&Make<ApplicationIntegrityCheckFailedEvent>, 0x1015, 1, {}},
    {&Make<AuditReportClearedEvent>, 0x1016, 3, {}},
    {&Make<TaskReportDeletedEvent>, 0x1017, 3, {}},
    {&Make<BasesAreOutOfDateEvent<4120, 1>>, 0x1018, 1, {}},
    {&Make<BasesAreOutOfDateEvent<4121, 2>>, 0x1019, 2, {}},
    {&Make<TaskStorageOperationEvent>, 0x101B, 3, {}},
    {&Make<TaskStorageOperationFailedEvent>, 0x101C, 1, {}},
    {&Make<BackupErrorEvent>, 0x101F, 1, {"QbackupEventImpl<4127, 1>"}},
    {&Make<QbackupEventImpl<4127, 1>>, 0x101F, 1, {}},
    {&Make<QbackupEventImpl<4128, 1>>, 0x1020, 1, {}},
    {&Make<QuarantineErrorEvent>, 0x1020, 1, {"QbackupEventImpl<4128, 1>"}},
    {&Make<QbackupObjectEventImpl<4129>>, 0x1021, 3, {"QbackupObjectEvent", "QbackupEvent"}},
    {&Make<QuarantineObjectNotAddedEvent>, 0x1022, 2, {"QbackupObjectEvent", "QbackupEvent"}},
    {&Make<QbackupObjectEventImpl<4131>>, 0x1023, 3, {"QbackupObjectEvent", "QbackupEvent"}},
    {&Make<QuarantineObjectNotRestoredEvent>, 0x1024, 2, {"QbackupObjectEvent", "QbackupEvent"}},
    {&Make<QbackupObjectEventImpl<4133>>, 0x1025, 3, {"QbackupObjectEvent", "QbackupEvent"}},
    {&Make<QuarantineObjectNotDeletedEvent>, 0x1026, 2, {"QbackupObjectEvent", "QbackupEvent"}},
    {&Make<QbackupEventImpl<4135, 1>>, 0x1027, 1, {}},
    {&Make<QbackupEventImpl<4136, 2>>, 0x1028, 2, {}},
    {&Make<QbackupEventImpl<4137, 3>>, 0x1029, 3, {}},
    {&Make<QuarantineStorageNotClearedEvent>, 0x102A, 2, {"QbackupEvent"}},
    {&Make<QbackupObjectEventImpl<4139>>, 0x102B, 3, {"QbackupObjectEvent", "QbackupEvent"}},
    {&Make<BackupObjectNotRestoredEvent>, 0x102C, 2, {"QbackupObjectEvent", "QbackupEvent"}},
    {&Make<QbackupObjectEventImpl<4141>>, 0x102D, 3, {"QbackupObjectEvent", "QbackupEvent"}},
    {&Make<BackupObjectNotDeletedEvent>, 0x102E, 2, {"QbackupObjectEvent", "QbackupEvent"}},
    {&Make<QbackupEventImpl<4143, 1>>, 0x102F, 1, {}},
    {&Make<QbackupEventImpl<4144, 2>>, 0x1030, 2, {}},
    {&Make<QbackupEventImpl<4145, 3>>, 0x1031, 3, {}},
    {&Make<BackupStorageNotClearedEvent>, 0x1032, 2, {"QbackupEvent"}},
    {&Make<HostBlockedEvent>, 0x1040, 2, {}},
    {&Make<HostNotBlockedEvent>, 0x1041, 2, {}},
    {&Make<HostUnblockedEvent>, 0x1042, 3, {}},
    {&Make<BatchExecutedOnHostBlockedEvent>, 0x1043, 3, {}},
    {&Make<BatchNotExecutedOnHostBlockedEvent>, 0x1044, 1, {}},
    {&Make<BlockedHostInfoResolvedEvent>, 0x1045, 3, {}},
    {&Make<StewardPolicyActivatedEvent>, 0x1050, 3, {}},
    {&Make<StewardPolicyNotActivatedEvent>, 0x1051, 1, {}},
    {&Make<StewardPolicyDeactivatedEvent>, 0x1052, 3, {}},
    {&Make<StewardPolicyNotDeactivatedEvent>, 0x1053, 1, {}},
    {&Make<NotificationErrorEvent>, 0x1070, 2, {}},
    {&Make<JournalsFolderChangedEvent>, 0x1300, 3, {}},
    {&Make<JournalsFolderChangeFailedEvent>, 0x1301, 1, {}},
    {&Make<ScanCriticalAreasWasntPerformedForALongTimeEvent>, 0x1302, 2, {}},
    {&Make<ScanCriticalAreasWasPerformedSuccessfullyEvent>, 0x1303, 3, {}},
    {&Make<AppAlertStateChangedEvent>, 0x1304, 3, {}},
    {&Make<JournalsCorruptedEvent>, 0x1305, 1, {}},
    {&Make<JournalsRepairedEvent>, 0x1306, 3, {}},
    {&Make<TaskStateEvent>, 0x2001, 3, {}},
    {&Make<TaskInternalErrorEvent>, 0x2012, 1, {}},
    {&Make<InfectedAccessDetectedEvent>, 0x201A, 3, {}},
    {&Make<TaskImpersonationErrorEvent>, 0x2100, 1, {}},
    {&Make<ThreatDetectedEvent>, 0x2002, 3, {"ObjectProcessingEvent"}},
    {&Make<ObjectProcessedEvent>, 0x2003, 3, {"ObjectProcessingEvent"}},
    {&Make<ObjectNotProcessedEvent>, 0x2004, 2, {"ObjectProcessingEvent"}},
    {&Make<ObjectProcessingErrorEvent>, 0x2005, 1, {"ObjectProcessingEvent"}},
    {&Make<ObjectProcessingEventSimpleImpl<8199, 3>>, 0x2007, 3, {}},
    {&Make<ObjectNotDeletedEvent>, 0x2008, 1, {"ObjectProcessingEvent"}},
    {&Make<ObjectProcessingEventSimpleImpl<8201, 3>>, 0x2009, 3, {}},
    {&Make<ObjectNotDisinfectedEvent>, 0x200A, 1, {"ObjectProcessingEvent"}},
    {&Make<ObjectQuarantinedEvent>, 0x200B, 3, {"ObjectProcessingEvent"}},
    {&Make<ObjectNotQuarantinedEvent>, 0x200C, 2, {"ObjectProcessingEvent"}},
    {&Make<ObjectBackedUpEvent>, 0x200D, 3, {"ObjectProcessingEvent"}},
    {&Make<ObjectNotBackedUpEvent>, 0x200E, 2, {"ObjectProcessingEvent"}},
    {&Make<ObjectBatchExecutedEvent>, 0x200F, 3, {"ObjectProcessingEvent"}},
    {&Make<ObjectBatchNotExecutedEvent>, 0x2010, 3, {"ObjectProcessingEvent"}},
    {&Make<PackedObjectDetectedEventImpl<8209>>, 0x2011, 3, {"PackedObjectDetectedEventBase", "ObjectProcessingEvent"}},
    {&Make<PackedObjectDetectedEventImpl<8211>>, 0x2013, 3, {"PackedObjectDetectedEventBase", "ObjectProcessingEvent"}},
    {&Make<ObjectProcessingEventSimpleImpl<8213, 3>>, 0x2015, 3, {}},
    {&Make<ObjectProcessingEventSimpleImpl<8214, 3>>, 0x2016, 3, {}},
    {&Make<ModuleIntegrityCheckOKEvent>, 0x2018, 3, {"ObjectProcessingEvent"}},
    {&Make<ModuleIntegrityCheckFailedEvent>, 0x2019, 1, {"ObjectProcessingEvent"}},
    {&Make<ObjectProcessingEventSimpleImpl<8219, 2>>, 0x201B, 2, {}},
    {&Make<ObjectProcessingEventSimpleImpl<8220, 3>>, 0x201C, 3, {}},
    {&Make<ObjectProcessingEventSimpleImpl<8221, 3>>, 0x201D, 3, {}},
    {&Make<ObjectProcessingEventSimpleImpl<8222, 3>>, 0x201E, 3, {}},
    {&Make<ObjectDeletedFromQuarantineEvent>, 0x201F, 3, {"ObjectProcessingEvent"}},
    {&Make<SourceSelectedEvent>, 0x2020, 3, {}},
    {&Make<NotConnectedToSourceEvent>, 0x2021, 2, {}},
    {&Make<NothingToUpdateEvent>, 0x2022, 3, {}},
    {&Make<PatchAvailableEvent<8227>>, 0x2023, 2, {}},
    {&Make<ModuleDownloadedEvent>, 0x2024, 3, {}},
    {&Make<ModuleNotDownloadedEvent>, 0x2025, 2, {}},
    {&Make<ModulesAppliedEvent>, 0x2026, 3, {}},
    {&Make<PatchesFailEvent<8231, PatchesNotAppliedEventData>>, 0x2027, 1, {}},
    {&Make<AVBasesIntegrityCheckOKEvent>, 0x2028, 3, {}},
    {&Make<AVBasesIntegrityCheckFailedEvent>, 0x2029, 2, {}},
    {&Make<ModuleRetranslatedEvent>, 0x202A, 3, {}},
    {&Make<ModuleNotRetranslatedEvent>, 0x202B, 2, {}},
    {&Make<UpdateErrorEvent>, 0x202C, 1, {}},
    {&Make<AVBasesRollbackErrorEvent>, 0x202D, 1, {}},
    {&Make<AVBasesRollbackCompletedEvent>, 0x202E, 3, {}},
    {&Make<AVBasesCorruptedEvent>, 0x202F, 1, {}},
    {&Make<PatchAvailableEvent<8240>>, 0x2030, 2, {}},
    {&Make<OSRebootRequiredToCompleteUpdateEvent>, 0x2031, 2, {}},
    {&Make<PatchSuccessEvent<8242>>, 0x2032, 3, {}},
    {&Make<PatchAvailableEvent<8243>>, 0x2033, 2, {}},
    {&Make<PatchSuccessEvent<8244>>, 0x2034, 3, {}},
    {&Make<PatchesFailEvent<8245, PatchesNotRecalledEventData>>, 0x2035, 1, {}},
    {&Make<NetAppScanAreaEmptyEvent>, 0x2036, 1, {}},
    {&Make<NetAppRegisterServerErrorEvent>, 0x2037, 1, {}},
    {&Make<NetAppConnectedToFilerEvent>, 0x2038, 3, {}},
    {&Make<NetAppRegisterAvScannerErrorEvent>, 0x2039, 1, {}},
    {&Make<NetAppConnecToFilerErrorEvent>, 0x203A, 1, {}},
    {&Make<NetAppAvScannerStatusResetErrorEvent>, 0x203B, 1, {}},
    {&Make<NetAppReconnectToFilerEvent>, 0x203C, 2, {}},
    {&Make<NetAppAttemptToReconnectExceededEvent>, 0x203D, 1, {}},
    {&Make<NetAppReconnectedToFilerEvent>, 0x203E, 3, {}},
    {&Make<NetAppFilerDisconnectedErrorEvent>, 0x203F, 1, {}},
    {&Make<NetAppFilerShutdownEvent>, 0x2040, 2, {}},
    {&Make<NetAppAllFilersShutdownEvent>, 0x2041, 2, {}},
    {&Make<NubisQeltRequestEvent>, 0x2042, 3, {}},
    {&Make<NubisRequestErrorEvent>, 0x2044, 1, {}},
    {&Make<NubisSourceSelectedEvent>, 0x2045, 3, {}},
    {&Make<NotConnectedToNubisSourceEvent>, 0x2046, 2, {}},
    {&Make<AppControlApplicationAllowedEvent>, 0x2047, 3, {}},
    {&Make<AppControlApplicationDeniedEvent>, 0x2048, 1, {}},
    {&Make<AppControlApplicationAuditedEvent>, 0x2049, 2, {}},
    {&Make<AppControlApplicationErrorEvent>, 0x2050, 1, {}},
};
// clang-format on

// The class name of an event.
std::string NameOf(const Event& event) { return ClassName(typeid(event)); }

// Works out from a catalogue row which interface should receive an event and compares that with
// what a visitor saw. The helpers are static and keep no state for a single test.
class EventCatalogue : public ::testing::Test {
protected:
    // The interface of the visitable class or base called name.
    static std::type_index InterfaceOf(const std::string& name) {
        // Built on the first call and kept, since the function runs for each link of each chain
        // checked.
        static const std::vector<VisitorKind> kinds = SingleInterfaceKinds(Interfaces{});
        const auto found = std::find_if(kinds.begin(), kinds.end(), [&](const VisitorKind& kind) {
            return kind.label == name;
        });
        if (found == kinds.end()) {
            // Reached when a fallback is misspelled or a class is absent from Interfaces. The
            // failure is recorded but does not stop the test, so a value still has to be returned;
            // void is on no visitor's list and can match nothing.
            ADD_FAILURE() << "no interface " << name;
            return typeid(void);
        }
        // Kinds with a single interface hold exactly one type, so front is that interface.
        return found->types.front();
    }

    // The interfaces an event of a row is offered to, in order: its class's own, then the
    // fallbacks.
    static std::vector<std::type_index> ChainOf(const Row& row, const Event& event) {
        // The first link comes from the event's actual class, not from the row, so a class in the
        // catalogue must also be listed in Interfaces. For BackupErrorEvent the chain is
        // BackupErrorEvent, then QbackupEventImpl<4127, 1>.
        std::vector<std::type_index> chain{InterfaceOf(NameOf(event))};
        for (const std::string& base : row.fallback) chain.push_back(InterfaceOf(base));
        return chain;
    }

    // Checks what a visitor of kind received of a row's event: the first interface of the chain
    // that it implements, exactly once, or nothing with Accept false.
    static void ExpectOffer(const Row& row, const VisitorKind& kind) {
        const boost::shared_ptr<Event> event = row.make();
        const std::vector<std::type_index> chain = ChainOf(row, *event);
        // Walks the chain and not the visitor's list, so the event's order decides. Take
        // PackedObjectDetectedEventImpl<8209> and a visitor of ObjectProcessingEvent and
        // PackedObjectDetectedEventBase: the class itself is not implemented, the second link
        // PackedObjectDetectedEventBase is, so that one is expected although the visitor lists it
        // last.
        const auto first = std::find_if(chain.begin(), chain.end(), [&](std::type_index type) {
            return std::find(kind.types.begin(), kind.types.end(), type) != kind.types.end();
        });
        const Offer offer = kind.offer(*event);
        SCOPED_TRACE(NameOf(*event) + " offered to a visitor of " + kind.label);
        // No link of the chain is implemented, so the visitor must have been left alone and Accept
        // must say so.
        if (first == chain.end()) {
            EXPECT_FALSE(offer.accepted);
            EXPECT_TRUE(offer.visits.empty());
            return;
        }
        EXPECT_TRUE(offer.accepted);
        // Has to be fatal: front on an empty vector is undefined. It returns from this helper
        // only, so the calling loop goes on with the next pair.
        ASSERT_EQ(offer.visits.size(), 1u);
        EXPECT_EQ(offer.visits.front(), *first)
            << "received through " << offer.visits.front().name();
        // Compares addresses, so a copy of the event handed to the visitor would fail even if its
        // values were equal.
        EXPECT_EQ(offer.received, event.get());
    }
};

// A class with the wrong id or severity.
TEST_F(EventCatalogue, TypeIdsAndSeverities) {
    // Checks events as constructed. Where severity depends on a value, the row holds the severity
    // for the starting value, such as 3 for a new TaskStateEvent; other values are tried in the
    // EventSeverity test.
    for (const Row& row : kCatalogue) {
        const boost::shared_ptr<Event> event = row.make();
        EXPECT_EQ(event->GetType(), row.type) << NameOf(*event);
        EXPECT_EQ(event->GetSeverity(), row.severity) << NameOf(*event);
    }
}

// An event received by an interface off its chain, or not by one on it (each interface alone,
// the bases without an interface of their own included).
TEST_F(EventCatalogue, EachInterfaceAloneReceivesExactlyTheEventsOnWhoseChainItIs) {
    const std::vector<VisitorKind> kinds = SingleInterfaceKinds(Interfaces{});
    for (const Row& row : kCatalogue) {
        // Pairs each row with each interface, including those on no chain, such as BLEvent and
        // TaskEvent, which must refuse every event. The chain alone decides, not inheritance:
        // ObjectProcessingEventSimpleImpl<8199, 3> has no fallback in its row, so a visitor of
        // ObjectProcessingEventSimpleBase must not get it.
        for (const VisitorKind& kind : kinds) ExpectOffer(row, kind);
    }
}

// A fallback taken before the class's own interface, or a chain offered out of order.
TEST_F(EventCatalogue, TheFirstImplementedInterfaceOfTheChainReceivesTheEventOnce) {
    // Visitors with several interfaces show which one wins. With every interface implemented, the
    // class's own must be called; with none, each event is refused. Some pairs name the later link
    // first, such as QbackupEvent before QbackupObjectEvent, so that following the visitor's order
    // would fail. For QuarantineErrorEvent, the visitor of QbackupEvent and QbackupEventImpl<4128,
    // 1> must be called through the latter, as QbackupEvent is not on that chain.
    const VisitorKind kinds[] = {
        AllInterfacesKind(Interfaces{}),
        MakeVisitorKind<>("no interface"),
        MakeVisitorKind<ThreatDetectedEvent, ObjectProcessingEvent>(
            "ThreatDetectedEvent and ObjectProcessingEvent"),
        MakeVisitorKind<ObjectProcessingEvent, PackedObjectDetectedEventBase>(
            "ObjectProcessingEvent and PackedObjectDetectedEventBase"),
        MakeVisitorKind<QbackupEvent, QbackupObjectEvent>("QbackupEvent and QbackupObjectEvent"),
        MakeVisitorKind<QbackupEvent, QbackupEventImpl<4128, 1>>(
            "QbackupEvent and QbackupEventImpl<4128, 1>"),
        MakeVisitorKind<QbackupEvent, ObjectProcessingEvent>(
            "QbackupEvent and ObjectProcessingEvent"),
    };
    for (const Row& row : kCatalogue) {
        for (const VisitorKind& kind : kinds) ExpectOffer(row, kind);
    }
}

// Accept dereferencing a null visitor.
TEST_F(EventCatalogue, NullVisitorIsNotVisited) {
    // A null visitor must give false for each class, since Accept is implemented class by class.
    for (const Row& row : kCatalogue) {
        const boost::shared_ptr<Event> event = row.make();
        EXPECT_FALSE(event->Accept(nullptr)) << NameOf(*event);
    }
}

// A class that skips the stamping of its base, or starts with texts or a context.
TEST_F(EventCatalogue, NewEventsAreStampedWithEmptyTextsAndNoContext) {
    for (const Row& row : kCatalogue) {
        LARGE_INTEGER before{};
        LARGE_INTEGER after{};
        // The readings before and after enclose the construction, so both stamps must fall between
        // them. Taking a reading on the wrong side of make would let a correct event fail or a
        // wrong stamp pass.
        const __time64_t time_before = _time64(nullptr);
        ASSERT_TRUE(QueryPerformanceCounter(&before));
        const boost::shared_ptr<Event> event = row.make();
        ASSERT_TRUE(QueryPerformanceCounter(&after));
        const __time64_t time_after = _time64(nullptr);
        SCOPED_TRACE(NameOf(*event));
        // The timestamp is in performance counter ticks, the unit of QuadPart. The bounds are
        // inclusive because two readings may return the same tick.
        EXPECT_GE(event->GetTimestamp(), before.QuadPart);
        EXPECT_LE(event->GetTimestamp(), after.QuadPart);
        // The creation time counts whole seconds, so both bounds and the stamp are usually equal,
        // and a strict comparison would fail.
        EXPECT_GE(event->GetCreationTime(), time_before);
        EXPECT_LE(event->GetCreationTime(), time_after);
        EXPECT_EQ(event->GetFirstText(), L"");
        EXPECT_EQ(event->GetSecondText(), L"");
        EXPECT_EQ(event->GetContext(), nullptr);
    }
}

struct SeverityCase {
    const char* label;
    // A std::function, unlike the plain pointer in Row, because the makers from MakeWith carry the
    // setter they have to apply.
    std::function<boost::shared_ptr<Event>()> make;
    int severity;
};

// Returns a factory for an event of class T that has been changed by set. T has to be given at the
// call, since it cannot be deduced from a lambda; it also fixes the type that auto& stands for in
// the cases below.
template <class T>
std::function<boost::shared_ptr<Event>()> MakeWith(std::function<void(T&)> set) {
    // Captures set by copy, because the factory is called after MakeWith has returned and its
    // parameter is gone.
    return [set] {
        const boost::shared_ptr<T> event = boost::make_shared<T>();
        set(*event);
        // The pointer is of type T up to here so that the setters of T can be used; the
        // std::function turns it into a pointer to Event.
        return event;
    };
}

// A severity rule that reads the wrong field, or misses a boundary of its values.
TEST(EventSeverity, RulesFollowTheirField) {
    // Each rule is tried at its special values and at their neighbours. Task state 11 gives 1,
    // while 10 and 12 give 3. Threat level 1 gives 1, levels 2 and 3 give 2, and -1, 0 and 4 give
    // 3. Processed code 5 gives 4, otherwise 3. Not processed codes 5, 6 and 17 give 3, while 4,
    // 7, 16 and 18 give 2. The processing error stays at 1 even with code 5, which matters to the
    // other two classes.
    const SeverityCase cases[] = {
        {"task state 0", MakeWith<TaskStateEvent>([](auto& e) { e.SetNewState(0); }), 3},
        {"task state 11", MakeWith<TaskStateEvent>([](auto& e) { e.SetNewState(11); }), 1},
        {"task state 12", MakeWith<TaskStateEvent>([](auto& e) { e.SetNewState(12); }), 3},
        {"task state 10", MakeWith<TaskStateEvent>([](auto& e) { e.SetNewState(10); }), 3},
        {"task state 0, other integers 11", MakeWith<TaskStateEvent>([](auto& e) {
             // The new state is left at its starting value while the other integers get 11. A rule
             // that read one of them by mistake would return 1 instead of 3.
             e.SetValue(11);
             e.SetValue2(11);
             e.SetTaskValue(11);
         }),
         3},
        {"threat level 0", MakeWith<ThreatDetectedEvent>([](auto& e) { e.SetLevel(0); }), 3},
        {"threat level 1", MakeWith<ThreatDetectedEvent>([](auto& e) { e.SetLevel(1); }), 1},
        {"threat level 2", MakeWith<ThreatDetectedEvent>([](auto& e) { e.SetLevel(2); }), 2},
        {"threat level 3", MakeWith<ThreatDetectedEvent>([](auto& e) { e.SetLevel(3); }), 2},
        {"threat level 4", MakeWith<ThreatDetectedEvent>([](auto& e) { e.SetLevel(4); }), 3},
        {"threat level -1", MakeWith<ThreatDetectedEvent>([](auto& e) { e.SetLevel(-1); }), 3},
        {"threat level 0, first and third integers 1", MakeWith<ThreatDetectedEvent>([](auto& e) {
             // The level is left alone and its neighbours are set to 1, the value that would give
             // severity 1 if the rule looked at the wrong integer.
             e.SetValue(1);
             e.SetValue2(1);
             e.SetObjectValue3(1);
         }),
         3},
        {"processed code 5", MakeWith<ObjectProcessedEvent>([](auto& e) { e.SetCode(5); }), 4},
        {"processed code 0", MakeWith<ObjectProcessedEvent>([](auto& e) { e.SetCode(0); }), 3},
        {"processed code 4", MakeWith<ObjectProcessedEvent>([](auto& e) { e.SetCode(4); }), 3},
        {"processed code 6", MakeWith<ObjectProcessedEvent>([](auto& e) { e.SetCode(6); }), 3},
        {"processed code 0, base integer 5", MakeWith<ObjectProcessedEvent>([](auto& e) {
             // Sets the base's integers to the special code 5 and leaves the code itself alone; a
             // rule reading either of them would return 4.
             e.SetObjectValue(5);
             e.SetObjectValue3(5);
         }),
         3},
        {"not processed code 5", MakeWith<ObjectNotProcessedEvent>([](auto& e) { e.SetCode(5); }),
         3},
        {"not processed code 6", MakeWith<ObjectNotProcessedEvent>([](auto& e) { e.SetCode(6); }),
         3},
        {"not processed code 17", MakeWith<ObjectNotProcessedEvent>([](auto& e) { e.SetCode(17); }),
         3},
        {"not processed code 7", MakeWith<ObjectNotProcessedEvent>([](auto& e) { e.SetCode(7); }),
         2},
        {"not processed code 16", MakeWith<ObjectNotProcessedEvent>([](auto& e) { e.SetCode(16); }),
         2},
        {"not processed code 18", MakeWith<ObjectNotProcessedEvent>([](auto& e) { e.SetCode(18); }),
         2},
        {"not processed code 4", MakeWith<ObjectNotProcessedEvent>([](auto& e) { e.SetCode(4); }),
         2},
        {"modules applied, flag set",
         MakeWith<ModulesAppliedEvent>([](auto& e) { e.SetFlag(true); }), 2},
        {"modules applied, flag clear",
         MakeWith<ModulesAppliedEvent>([](auto& e) { e.SetFlag(false); }), 3},
        {"object processing error, code 5",
         MakeWith<ObjectProcessingErrorEvent>([](auto& e) { e.SetCode(5); }), 1},
    };
    // The label is added to the message because several cases use the same class, and the class
    // name alone would not tell which one failed.
    for (const SeverityCase& c : cases) EXPECT_EQ(c.make()->GetSeverity(), c.severity) << c.label;
}

// A field that starts at 0 where it starts at -1 or 1, or the reverse.
TEST(EventFields, StartingValues) {
    // These three classes start at -1, the two storage errors below at 1 and the two "not" events
    // at 0, so no single default fits the field called Value.
    EXPECT_EQ(ObjectQuarantinedEvent().GetValue(), -1);
    EXPECT_EQ(ObjectBackedUpEvent().GetValue(), -1);
    EXPECT_EQ(ObjectDeletedFromQuarantineEvent().GetValue(), -1);
    EXPECT_EQ(QuarantineErrorEvent().GetValue(), 1);
    EXPECT_EQ(BackupErrorEvent().GetValue(), 1);
    EXPECT_EQ(QuarantineObjectNotAddedEvent().GetValue(), 0);
    EXPECT_EQ(QuarantineStorageNotClearedEvent().GetValue(), 0);

    const QbackupObjectEventImpl<4129> stored;
    EXPECT_EQ(stored.GetObjectValue(), -1);
    EXPECT_EQ(stored.GetObjectText(), L"");

    // The three object integers start at three different values, -1, 1 and 0, so a constructor
    // that mixed up two of them would be caught.
    const ObjectNotDeletedEvent object;
    EXPECT_EQ(object.GetObjectValue(), -1);
    EXPECT_EQ(object.GetObjectValue2(), 1);
    EXPECT_EQ(object.GetObjectValue3(), 0);
    EXPECT_EQ(object.GetCode(), 0);
    EXPECT_TRUE(IsEqualGUID(object.GetTaskId(), GUID_NULL));
    EXPECT_EQ(object.GetTaskValue(), 0);

    const TaskStateEvent state;
    EXPECT_TRUE(IsEqualGUID(state.GetRuntimeId(), GUID_NULL));
    // This starting state is why the catalogue expects severity 3 for a new TaskStateEvent; only
    // state 11 gives 1.
    EXPECT_EQ(state.GetNewState(), 0);

    const TaskStorageOperationEvent storage;
    EXPECT_TRUE(IsEqualGUID(storage.GetTaskId(), GUID_NULL));
    EXPECT_EQ(storage.GetOperation(), 0);

    // The extra parentheses are needed because the preprocessor would otherwise split the macro
    // argument at the comma in <4111, 2>. The value 7 differs from the 0 that Make passes, so it
    // shows that the constructor argument is kept.
    EXPECT_EQ((BasesAreOutOfDateEvent<4111, 2>(7).GetValue()), 7);
    // A clear flag gives severity 3, in line with the catalogue row for a new ModulesAppliedEvent.
    EXPECT_FALSE(ModulesAppliedEvent().GetFlag());
    EXPECT_TRUE(AppControlApplicationDeniedEvent().GetRecord().list.empty());
    EXPECT_EQ(AppControlApplicationErrorEvent().GetValue(), 0);
}

}  // namespace
