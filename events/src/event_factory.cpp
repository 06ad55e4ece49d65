// The event factory: one case per type id of the catalogue.
#include "events/event_factory.h"

#include "events/event_catalogue.h"
#include "events/event_errors.h"

#include <utility>

namespace Orvex::Events {
namespace {

// A new T, made with args, that has read itself from container; empty when the record is of
// another class. The event is released when reading fails.
template <class T, class... Args>
boost::shared_ptr<Event> ReadNew(const basalt::Serialization::IContainer& container,
                                 Args&&... args) {
    // The shared pointer owns the event before anything is read, so any exception leaving
    // Deserialize still frees it. The extra arguments go to T's constructor alone:
    // ReadNew<BasesAreOutOfDateEvent<4110, 1>>(container, 0) runs new T(0), and a call without
    // them needs a T that can be built from no arguments.
    boost::shared_ptr<Event> event(new T(std::forward<Args>(args)...));
    try {
        // For events that go through DeserializeAs, this reads a complete record and then calls
        // FromData. Event::FromData compares the stored Type with the new event's GetType() and
        // throws SerializationError when they differ, which is how a record of another class is
        // noticed.
        event->Deserialize(container);
    } catch (const Event::SerializationError&) {
        // Only SerializationError becomes an empty result. Anything else passes through to the
        // caller, including the std::logic_error raised by the classes listed in
        // events_without_record.cpp, so an empty pointer does not cover every failure.
        return {};
    }
    return event;
}

}  // namespace

// 0x101F and 0x1020 make the error events, never the bare storage bases of the same ids.
boost::shared_ptr<Event> CreateEventByType(LONG type,
                                           const basalt::Serialization::IContainer& container) {
    // The id only chooses which class to build; the event then reads itself from the container.
    // The labels are hexadecimal while the template arguments are decimal, and the two must name
    // the same number: 0x100E is 4096 + 14 = 4110. When adding a case for a template whose members
    // are defined in events_without_record.cpp, add an explicit instance for the new id there too,
    // or the program will not link.
    switch (type) {
        case 0x1001:
            return ReadNew<ProductStateEvent>(container);
        case 0x1002:
            return ReadNew<AppSettingsChangedEvent>(container);
        case 0x1003:
            return ReadNew<AppSettingsNotChangedEvent>(container);
        case 0x1005:
            return ReadNew<ApplicationStartedEvent>(container);
        case 0x1006:
            return ReadNew<ApplicationShutDownEvent>(container);
        case 0x1009:
            return ReadNew<FullScanWasntPerformedForALongTimeEvent>(container);
        case 0x100A:
            return ReadNew<FullScanWasPerformedSuccessfullyEvent>(container);
        case 0x100B:
            return ReadNew<RealTimeProtectionLevelChangedEvent>(container);
        case 0x100D:
            return ReadNew<AppConfigurationMissedOrCorruptedEvent>(container);
        // The four BasesAreOutOfDateEvent cases, 0x100E, 0x100F, 0x1018 and 0x1019, are the ones
        // that pass a constructor argument. The 0 is just a starting value to build the object
        // with, before Deserialize runs.
        case 0x100E:
            return ReadNew<BasesAreOutOfDateEvent<4110, 1>>(container, 0);
        case 0x100F:
            return ReadNew<BasesAreOutOfDateEvent<4111, 2>>(container, 0);
        case 0x1010:
            return ReadNew<AVBasesAttachedEvent>(container);
        case 0x1013:
            return ReadNew<InternalErrorEvent>(container);
        case 0x1014:
            return ReadNew<ApplicationIntegrityCheckOKEvent>(container);
        case 0x1015:
            return ReadNew<ApplicationIntegrityCheckFailedEvent>(container);
        case 0x1016:
            return ReadNew<AuditReportClearedEvent>(container);
        case 0x1017:
            return ReadNew<TaskReportDeletedEvent>(container);
        // Same template as 0x100E and 0x100F under a second pair of ids, 4120 and 4121, again with
        // 1 and 2 as the second argument.
        case 0x1018:
            return ReadNew<BasesAreOutOfDateEvent<4120, 1>>(container, 0);
        case 0x1019:
            return ReadNew<BasesAreOutOfDateEvent<4121, 2>>(container, 0);
        case 0x101B:
            return ReadNew<TaskStorageOperationEvent>(container);
        case 0x101C:
            return ReadNew<TaskStorageOperationFailedEvent>(container);
        // From here to 0x1026, and again for 0x102A to 0x102E and 0x1032, the class has no record
        // form. Its Deserialize raises std::logic_error, which ReadNew does not catch, so these
        // ids throw instead of giving an empty pointer.
        case 0x101F:
            return ReadNew<BackupErrorEvent>(container);
        case 0x1020:
            return ReadNew<QuarantineErrorEvent>(container);
        // One template serves five ids, 4129, 4131, 4133, 4139 and 4141. The ids between the first
        // three belong to separate classes for the operations that did not succeed.
        case 0x1021:
            return ReadNew<QbackupObjectEventImpl<4129>>(container);
        case 0x1022:
            return ReadNew<QuarantineObjectNotAddedEvent>(container);
        case 0x1023:
            return ReadNew<QbackupObjectEventImpl<4131>>(container);
        case 0x1024:
            return ReadNew<QuarantineObjectNotRestoredEvent>(container);
        case 0x1025:
            return ReadNew<QbackupObjectEventImpl<4133>>(container);
        case 0x1026:
            return ReadNew<QuarantineObjectNotDeletedEvent>(container);
        // Three consecutive ids share QbackupEventImpl and differ in the second argument, 1, 2 and
        // 3. The group at 0x102F to 0x1031 repeats the pattern with 4143 to 4145.
        case 0x1027:
            return ReadNew<QbackupEventImpl<4135, 1>>(container);
        case 0x1028:
            return ReadNew<QbackupEventImpl<4136, 2>>(container);
        case 0x1029:
            return ReadNew<QbackupEventImpl<4137, 3>>(container);
        case 0x102A:
            return ReadNew<QuarantineStorageNotClearedEvent>(container);
        case 0x102B:
            return ReadNew<QbackupObjectEventImpl<4139>>(container);
        case 0x102C:
            return ReadNew<BackupObjectNotRestoredEvent>(container);
        case 0x102D:
            return ReadNew<QbackupObjectEventImpl<4141>>(container);
        case 0x102E:
            return ReadNew<BackupObjectNotDeletedEvent>(container);
        case 0x102F:
            return ReadNew<QbackupEventImpl<4143, 1>>(container);
        case 0x1030:
            return ReadNew<QbackupEventImpl<4144, 2>>(container);
        case 0x1031:
            return ReadNew<QbackupEventImpl<4145, 3>>(container);
        case 0x1032:
            return ReadNew<BackupStorageNotClearedEvent>(container);
        // The ids are not contiguous: 0x1033 to 0x103F have no case and end in the default branch,
        // as do the other gaps in the numbering.
        case 0x1040:
            return ReadNew<HostBlockedEvent>(container);
        case 0x1041:
            return ReadNew<HostNotBlockedEvent>(container);
        case 0x1042:
            return ReadNew<HostUnblockedEvent>(container);
        case 0x1043:
            return ReadNew<BatchExecutedOnHostBlockedEvent>(container);
        case 0x1044:
            return ReadNew<BatchNotExecutedOnHostBlockedEvent>(container);
        case 0x1045:
            return ReadNew<BlockedHostInfoResolvedEvent>(container);
        case 0x1050:
            return ReadNew<StewardPolicyActivatedEvent>(container);
        case 0x1051:
            return ReadNew<StewardPolicyNotActivatedEvent>(container);
        case 0x1052:
            return ReadNew<StewardPolicyDeactivatedEvent>(container);
        case 0x1053:
            return ReadNew<StewardPolicyNotDeactivatedEvent>(container);
        case 0x1070:
            return ReadNew<NotificationErrorEvent>(container);
        case 0x1300:
            return ReadNew<JournalsFolderChangedEvent>(container);
        case 0x1301:
            return ReadNew<JournalsFolderChangeFailedEvent>(container);
        case 0x1302:
            return ReadNew<ScanCriticalAreasWasntPerformedForALongTimeEvent>(container);
        case 0x1303:
            return ReadNew<ScanCriticalAreasWasPerformedSuccessfullyEvent>(container);
        case 0x1304:
            return ReadNew<AppAlertStateChangedEvent>(container);
        case 0x1305:
            return ReadNew<JournalsCorruptedEvent>(container);
        case 0x1306:
            return ReadNew<JournalsRepairedEvent>(container);
        // Each class from here to the last case is listed in events_without_record.cpp. A known id
        // of this range therefore leaves the function with std::logic_error whatever the container
        // holds, while an unknown one such as 0x2006 returns empty.
        case 0x2001:
            return ReadNew<TaskStateEvent>(container);
        case 0x2002:
            return ReadNew<ThreatDetectedEvent>(container);
        case 0x2003:
            return ReadNew<ObjectProcessedEvent>(container);
        case 0x2004:
            return ReadNew<ObjectNotProcessedEvent>(container);
        case 0x2005:
            return ReadNew<ObjectProcessingErrorEvent>(container);
        // The second argument is the severity. The eight ids made from this template use 3, except
        // 0x201B (8219), which uses 2.
        case 0x2007:
            return ReadNew<ObjectProcessingEventSimpleImpl<8199, 3>>(container);
        case 0x2008:
            return ReadNew<ObjectNotDeletedEvent>(container);
        case 0x2009:
            return ReadNew<ObjectProcessingEventSimpleImpl<8201, 3>>(container);
        case 0x200A:
            return ReadNew<ObjectNotDisinfectedEvent>(container);
        case 0x200B:
            return ReadNew<ObjectQuarantinedEvent>(container);
        case 0x200C:
            return ReadNew<ObjectNotQuarantinedEvent>(container);
        case 0x200D:
            return ReadNew<ObjectBackedUpEvent>(container);
        case 0x200E:
            return ReadNew<ObjectNotBackedUpEvent>(container);
        case 0x200F:
            return ReadNew<ObjectBatchExecutedEvent>(container);
        case 0x2010:
            return ReadNew<ObjectBatchNotExecutedEvent>(container);
        // 0x2011 and 0x2013 share a template and differ only in the id, 8209 and 8211; 0x2012
        // between them is an unrelated task event.
        case 0x2011:
            return ReadNew<PackedObjectDetectedEventImpl<8209>>(container);
        case 0x2012:
            return ReadNew<TaskInternalErrorEvent>(container);
        case 0x2013:
            return ReadNew<PackedObjectDetectedEventImpl<8211>>(container);
        case 0x2015:
            return ReadNew<ObjectProcessingEventSimpleImpl<8213, 3>>(container);
        case 0x2016:
            return ReadNew<ObjectProcessingEventSimpleImpl<8214, 3>>(container);
        case 0x2018:
            return ReadNew<ModuleIntegrityCheckOKEvent>(container);
        case 0x2019:
            return ReadNew<ModuleIntegrityCheckFailedEvent>(container);
        case 0x201A:
            return ReadNew<InfectedAccessDetectedEvent>(container);
        case 0x201B:
            return ReadNew<ObjectProcessingEventSimpleImpl<8219, 2>>(container);
        case 0x201C:
            return ReadNew<ObjectProcessingEventSimpleImpl<8220, 3>>(container);
        case 0x201D:
            return ReadNew<ObjectProcessingEventSimpleImpl<8221, 3>>(container);
        case 0x201E:
            return ReadNew<ObjectProcessingEventSimpleImpl<8222, 3>>(container);
        case 0x201F:
            return ReadNew<ObjectDeletedFromQuarantineEvent>(container);
        case 0x2020:
            return ReadNew<SourceSelectedEvent>(container);
        case 0x2021:
            return ReadNew<NotConnectedToSourceEvent>(container);
        case 0x2022:
            return ReadNew<NothingToUpdateEvent>(container);
        // PatchAvailableEvent is used for three ids that are not adjacent: 8227 here, 8240 at
        // 0x2030 and 8243 at 0x2033.
        case 0x2023:
            return ReadNew<PatchAvailableEvent<8227>>(container);
        case 0x2024:
            return ReadNew<ModuleDownloadedEvent>(container);
        case 0x2025:
            return ReadNew<ModuleNotDownloadedEvent>(container);
        case 0x2026:
            return ReadNew<ModulesAppliedEvent>(container);
        // The second argument is a data type, not a number, and it changes with the id:
        // PatchesNotAppliedEventData goes with 8231 and PatchesNotRecalledEventData with 8245. The
        // explicit instances must repeat exactly the same pairs, since another pair would be a
        // different class.
        case 0x2027:
            return ReadNew<PatchesFailEvent<8231, PatchesNotAppliedEventData>>(container);
        case 0x2028:
            return ReadNew<AVBasesIntegrityCheckOKEvent>(container);
        case 0x2029:
            return ReadNew<AVBasesIntegrityCheckFailedEvent>(container);
        case 0x202A:
            return ReadNew<ModuleRetranslatedEvent>(container);
        case 0x202B:
            return ReadNew<ModuleNotRetranslatedEvent>(container);
        case 0x202C:
            return ReadNew<UpdateErrorEvent>(container);
        case 0x202D:
            return ReadNew<AVBasesRollbackErrorEvent>(container);
        case 0x202E:
            return ReadNew<AVBasesRollbackCompletedEvent>(container);
        case 0x202F:
            return ReadNew<AVBasesCorruptedEvent>(container);
        case 0x2030:
            return ReadNew<PatchAvailableEvent<8240>>(container);
        case 0x2031:
            return ReadNew<OSRebootRequiredToCompleteUpdateEvent>(container);
        // PatchSuccessEvent alternates with other patch templates here: 8242 and 8244 are
        // successes, 8243 is an available patch and 8245 a failure.
        case 0x2032:
            return ReadNew<PatchSuccessEvent<8242>>(container);
        case 0x2033:
            return ReadNew<PatchAvailableEvent<8243>>(container);
        case 0x2034:
            return ReadNew<PatchSuccessEvent<8244>>(container);
        case 0x2035:
            return ReadNew<PatchesFailEvent<8245, PatchesNotRecalledEventData>>(container);
        case 0x2036:
            return ReadNew<NetAppScanAreaEmptyEvent>(container);
        case 0x2037:
            return ReadNew<NetAppRegisterServerErrorEvent>(container);
        case 0x2038:
            return ReadNew<NetAppConnectedToFilerEvent>(container);
        case 0x2039:
            return ReadNew<NetAppRegisterAvScannerErrorEvent>(container);
        case 0x203A:
            return ReadNew<NetAppConnecToFilerErrorEvent>(container);
        case 0x203B:
            return ReadNew<NetAppAvScannerStatusResetErrorEvent>(container);
        case 0x203C:
            return ReadNew<NetAppReconnectToFilerEvent>(container);
        case 0x203D:
            return ReadNew<NetAppAttemptToReconnectExceededEvent>(container);
        case 0x203E:
            return ReadNew<NetAppReconnectedToFilerEvent>(container);
        case 0x203F:
            return ReadNew<NetAppFilerDisconnectedErrorEvent>(container);
        case 0x2040:
            return ReadNew<NetAppFilerShutdownEvent>(container);
        case 0x2041:
            return ReadNew<NetAppAllFilersShutdownEvent>(container);
        case 0x2042:
            return ReadNew<NubisQeltRequestEvent>(container);
        // 0x2043 has no case, so it returns empty although both neighbours are known.
        case 0x2044:
            return ReadNew<NubisRequestErrorEvent>(container);
        case 0x2045:
            return ReadNew<NubisSourceSelectedEvent>(container);
        case 0x2046:
            return ReadNew<NotConnectedToNubisSourceEvent>(container);
        case 0x2047:
            return ReadNew<AppControlApplicationAllowedEvent>(container);
        case 0x2048:
            return ReadNew<AppControlApplicationDeniedEvent>(container);
        case 0x2049:
            return ReadNew<AppControlApplicationAuditedEvent>(container);
        // The label is hexadecimal, so 0x2050 does not directly follow 0x2049: the six ids 0x204A
        // to 0x204F lie between them and fall to the default branch.
        case 0x2050:
            return ReadNew<AppControlApplicationErrorEvent>(container);
        case 0x2100:
            return ReadNew<TaskImpersonationErrorEvent>(container);
        default:
            // An unknown id gives the same empty pointer as a record that ReadNew rejected, so the
            // caller cannot tell the two apart. The container is not touched on this path.
            return {};
    }
}

}  // namespace Orvex::Events
