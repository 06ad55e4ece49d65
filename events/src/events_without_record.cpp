// Serialize and Deserialize of the event classes whose record kinds are not built yet: both raise
// std::logic_error naming the class. Each line goes once the class's record exists.
#include "events/event_catalogue.h"

#include <stdexcept>
#include <string>

namespace Orvex::Events {
namespace {

// Gives event classes without a record form a Serialize and Deserialize that throw
// std::logic_error instead of touching the container. Ordinary classes need one macro line each;
// class templates need a member definition followed by an explicit instance for each set of
// arguments in use. The factory can still construct these events, but its handler for
// SerializationError does not catch this exception, so it reaches the factory's caller.
[[noreturn]] void RaiseNoRecord(const char* event_class) {
    // The name is joined in a std::string first, because two char pointers cannot be added. For
    // TaskStateEvent the message reads "TaskStateEvent has no record form".
    throw std::logic_error(std::string(event_class) + " has no record form");
}

}  // namespace

// #Class turns the argument into text as it is spelled, so the message follows the class name. The
// closing static_assert(true) takes the semicolon written after each use. A class that gets a real
// Serialize and Deserialize must lose its line here, or both members are defined twice.
#define ORVEX_WITHOUT_RECORD(Class)                                                              \
    void Class::Serialize(basalt::Serialization::IContainer&) const { RaiseNoRecord(#Class); }   \
    void Class::Deserialize(const basalt::Serialization::IContainer&) { RaiseNoRecord(#Class); } \
    static_assert(true)

// Member definitions of a class template, and their instances.
#define ORVEX_TEMPLATE_WITHOUT_RECORD(Params, Class)                    \
    template <Params>                                                   \
    void Class::Serialize(basalt::Serialization::IContainer&) const {   \
        RaiseNoRecord(#Class);                                          \
    }                                                                   \
    template <Params>                                                   \
    void Class::Deserialize(const basalt::Serialization::IContainer&) { \
        RaiseNoRecord(#Class);                                          \
    }                                                                   \
    static_assert(true)
// Variadic because the preprocessor splits arguments at commas that angle brackets do not protect:
// ObjectProcessingEventSimpleImpl<8199, 3> arrives as two arguments and __VA_ARGS__ joins them
// again. The instances are needed because the member bodies exist only in this source file, where
// other files cannot instantiate them. The last declaration is left open for the caller's
// semicolon.
#define ORVEX_INSTANCE_WITHOUT_RECORD(...)                                          \
    template void __VA_ARGS__::Serialize(basalt::Serialization::IContainer&) const; \
    template void __VA_ARGS__::Deserialize(const basalt::Serialization::IContainer&)

// Puts a comma inside a single macro argument: arguments are separated before this name is
// expanded, so "int id ORVEX_COMMA int severity" counts as one and becomes two template parameters
// afterwards. Text made with # is not expanded, so the error message shows the word ORVEX_COMMA
// itself.
#define ORVEX_COMMA ,

// The definition has to come before the instances that use it. Its message contains
// QbackupObjectEventImpl<id> literally, so it does not tell which id was involved.
ORVEX_TEMPLATE_WITHOUT_RECORD(int id, QbackupObjectEventImpl<id>);
// The arguments must match the factory's: 4129 is its case 0x1021.
ORVEX_INSTANCE_WITHOUT_RECORD(QbackupObjectEventImpl<4129>);
ORVEX_INSTANCE_WITHOUT_RECORD(QbackupObjectEventImpl<4131>);
ORVEX_INSTANCE_WITHOUT_RECORD(QbackupObjectEventImpl<4133>);
ORVEX_INSTANCE_WITHOUT_RECORD(QbackupObjectEventImpl<4139>);
ORVEX_INSTANCE_WITHOUT_RECORD(QbackupObjectEventImpl<4141>);
// The factory builds this class for 0x101F and the next one for 0x1020.
ORVEX_WITHOUT_RECORD(BackupErrorEvent);
ORVEX_WITHOUT_RECORD(QuarantineErrorEvent);
ORVEX_WITHOUT_RECORD(QuarantineObjectNotAddedEvent);
ORVEX_WITHOUT_RECORD(QuarantineObjectNotRestoredEvent);
ORVEX_WITHOUT_RECORD(QuarantineObjectNotDeletedEvent);
ORVEX_WITHOUT_RECORD(QuarantineStorageNotClearedEvent);
ORVEX_WITHOUT_RECORD(BackupObjectNotRestoredEvent);
ORVEX_WITHOUT_RECORD(BackupObjectNotDeletedEvent);
ORVEX_WITHOUT_RECORD(BackupStorageNotClearedEvent);

ORVEX_WITHOUT_RECORD(TaskStateEvent);
ORVEX_WITHOUT_RECORD(TaskInternalErrorEvent);
ORVEX_WITHOUT_RECORD(InfectedAccessDetectedEvent);
ORVEX_WITHOUT_RECORD(TaskImpersonationErrorEvent);

// Both arguments carry a comma, in the parameter list and in the class name, hence ORVEX_COMMA in
// each.
ORVEX_TEMPLATE_WITHOUT_RECORD(int id ORVEX_COMMA int severity,
                              ObjectProcessingEventSimpleImpl<id ORVEX_COMMA severity>);
ORVEX_INSTANCE_WITHOUT_RECORD(ObjectProcessingEventSimpleImpl<8199, 3>);
ORVEX_INSTANCE_WITHOUT_RECORD(ObjectProcessingEventSimpleImpl<8201, 3>);
ORVEX_INSTANCE_WITHOUT_RECORD(ObjectProcessingEventSimpleImpl<8213, 3>);
ORVEX_INSTANCE_WITHOUT_RECORD(ObjectProcessingEventSimpleImpl<8214, 3>);
// The one instance with severity 2; <8219, 3> would be another class and leave the factory's
// 0x201B without its members.
ORVEX_INSTANCE_WITHOUT_RECORD(ObjectProcessingEventSimpleImpl<8219, 2>);
ORVEX_INSTANCE_WITHOUT_RECORD(ObjectProcessingEventSimpleImpl<8220, 3>);
ORVEX_INSTANCE_WITHOUT_RECORD(ObjectProcessingEventSimpleImpl<8221, 3>);
ORVEX_INSTANCE_WITHOUT_RECORD(ObjectProcessingEventSimpleImpl<8222, 3>);
ORVEX_TEMPLATE_WITHOUT_RECORD(int id, PackedObjectDetectedEventImpl<id>);
ORVEX_INSTANCE_WITHOUT_RECORD(PackedObjectDetectedEventImpl<8209>);
ORVEX_INSTANCE_WITHOUT_RECORD(PackedObjectDetectedEventImpl<8211>);
ORVEX_WITHOUT_RECORD(ThreatDetectedEvent);
ORVEX_WITHOUT_RECORD(ObjectProcessedEvent);
ORVEX_WITHOUT_RECORD(ObjectNotProcessedEvent);
ORVEX_WITHOUT_RECORD(ObjectProcessingErrorEvent);
ORVEX_WITHOUT_RECORD(ObjectNotDeletedEvent);
ORVEX_WITHOUT_RECORD(ObjectNotDisinfectedEvent);
ORVEX_WITHOUT_RECORD(ObjectQuarantinedEvent);
ORVEX_WITHOUT_RECORD(ObjectNotQuarantinedEvent);
ORVEX_WITHOUT_RECORD(ObjectBackedUpEvent);
ORVEX_WITHOUT_RECORD(ObjectNotBackedUpEvent);
ORVEX_WITHOUT_RECORD(ObjectBatchExecutedEvent);
ORVEX_WITHOUT_RECORD(ObjectBatchNotExecutedEvent);
ORVEX_WITHOUT_RECORD(ModuleIntegrityCheckOKEvent);
ORVEX_WITHOUT_RECORD(ModuleIntegrityCheckFailedEvent);
ORVEX_WITHOUT_RECORD(ObjectDeletedFromQuarantineEvent);

// The three patch templates are defined and instantiated separately, since each instance covers
// one template with one set of arguments.
ORVEX_TEMPLATE_WITHOUT_RECORD(int id, PatchAvailableEvent<id>);
ORVEX_INSTANCE_WITHOUT_RECORD(PatchAvailableEvent<8227>);
ORVEX_INSTANCE_WITHOUT_RECORD(PatchAvailableEvent<8240>);
ORVEX_INSTANCE_WITHOUT_RECORD(PatchAvailableEvent<8243>);
ORVEX_TEMPLATE_WITHOUT_RECORD(int id, PatchSuccessEvent<id>);
ORVEX_INSTANCE_WITHOUT_RECORD(PatchSuccessEvent<8242>);
ORVEX_INSTANCE_WITHOUT_RECORD(PatchSuccessEvent<8244>);
// Data is a type parameter that the throwing bodies never use, but it is part of the class's
// identity, so each instance below has to name the concrete type.
ORVEX_TEMPLATE_WITHOUT_RECORD(int id ORVEX_COMMA class Data, PatchesFailEvent<id ORVEX_COMMA Data>);
ORVEX_INSTANCE_WITHOUT_RECORD(PatchesFailEvent<8231, PatchesNotAppliedEventData>);
ORVEX_INSTANCE_WITHOUT_RECORD(PatchesFailEvent<8245, PatchesNotRecalledEventData>);
ORVEX_WITHOUT_RECORD(SourceSelectedEvent);
ORVEX_WITHOUT_RECORD(NotConnectedToSourceEvent);
ORVEX_WITHOUT_RECORD(NothingToUpdateEvent);
ORVEX_WITHOUT_RECORD(ModuleDownloadedEvent);
ORVEX_WITHOUT_RECORD(ModuleNotDownloadedEvent);
ORVEX_WITHOUT_RECORD(ModulesAppliedEvent);
ORVEX_WITHOUT_RECORD(AVBasesIntegrityCheckOKEvent);
ORVEX_WITHOUT_RECORD(AVBasesIntegrityCheckFailedEvent);
ORVEX_WITHOUT_RECORD(ModuleRetranslatedEvent);
ORVEX_WITHOUT_RECORD(ModuleNotRetranslatedEvent);
ORVEX_WITHOUT_RECORD(UpdateErrorEvent);
ORVEX_WITHOUT_RECORD(AVBasesRollbackErrorEvent);
ORVEX_WITHOUT_RECORD(AVBasesRollbackCompletedEvent);
ORVEX_WITHOUT_RECORD(AVBasesCorruptedEvent);
ORVEX_WITHOUT_RECORD(OSRebootRequiredToCompleteUpdateEvent);

// Plain classes from here to the end: one line defines both members, and no instance is needed.
ORVEX_WITHOUT_RECORD(NetAppScanAreaEmptyEvent);
ORVEX_WITHOUT_RECORD(NetAppRegisterServerErrorEvent);
ORVEX_WITHOUT_RECORD(NetAppConnectedToFilerEvent);
ORVEX_WITHOUT_RECORD(NetAppRegisterAvScannerErrorEvent);
ORVEX_WITHOUT_RECORD(NetAppConnecToFilerErrorEvent);
ORVEX_WITHOUT_RECORD(NetAppAvScannerStatusResetErrorEvent);
ORVEX_WITHOUT_RECORD(NetAppReconnectToFilerEvent);
ORVEX_WITHOUT_RECORD(NetAppAttemptToReconnectExceededEvent);
ORVEX_WITHOUT_RECORD(NetAppReconnectedToFilerEvent);
ORVEX_WITHOUT_RECORD(NetAppFilerDisconnectedErrorEvent);
ORVEX_WITHOUT_RECORD(NetAppFilerShutdownEvent);
ORVEX_WITHOUT_RECORD(NetAppAllFilersShutdownEvent);

ORVEX_WITHOUT_RECORD(NubisQeltRequestEvent);
ORVEX_WITHOUT_RECORD(NubisRequestErrorEvent);
ORVEX_WITHOUT_RECORD(NubisSourceSelectedEvent);
ORVEX_WITHOUT_RECORD(NotConnectedToNubisSourceEvent);

ORVEX_WITHOUT_RECORD(AppControlApplicationAllowedEvent);
ORVEX_WITHOUT_RECORD(AppControlApplicationDeniedEvent);
ORVEX_WITHOUT_RECORD(AppControlApplicationAuditedEvent);
ORVEX_WITHOUT_RECORD(AppControlApplicationErrorEvent);

}  // namespace Orvex::Events
