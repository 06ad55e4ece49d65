// Type ids, severities and visitor dispatch of the service events.
#include "events/service_events.h"

#include "event_definitions.h"

namespace Orvex::Events {

template <int id, int severity>
int BasesAreOutOfDateEvent<id, severity>::GetType() const {
    return id;
}

template <int id, int severity>
int BasesAreOutOfDateEvent<id, severity>::GetSeverity() const {
    return severity;
}

template <int id, int severity>
bool BasesAreOutOfDateEvent<id, severity>::Accept(EventVisitorBase* visitor) {
    return detail::VisitAs(*this, visitor);
}

template class BasesAreOutOfDateEvent<4110, 1>;
template class BasesAreOutOfDateEvent<4111, 2>;
template class BasesAreOutOfDateEvent<4120, 1>;
template class BasesAreOutOfDateEvent<4121, 2>;

ORVEX_DEFINE_EVENT(ProductStateEvent, 0x1001, 3);
ORVEX_DEFINE_EVENT(AppSettingsChangedEvent, 0x1002, 3);
ORVEX_DEFINE_EVENT(AppSettingsNotChangedEvent, 0x1003, 1);
ORVEX_DEFINE_EVENT(ApplicationStartedEvent, 0x1005, 3);
ORVEX_DEFINE_EVENT(ApplicationShutDownEvent, 0x1006, 3);
ORVEX_DEFINE_EVENT(FullScanWasntPerformedForALongTimeEvent, 0x1009, 2);
ORVEX_DEFINE_EVENT(FullScanWasPerformedSuccessfullyEvent, 0x100A, 3);
ORVEX_DEFINE_EVENT(RealTimeProtectionLevelChangedEvent, 0x100B, 3);
ORVEX_DEFINE_EVENT(AppConfigurationMissedOrCorruptedEvent, 0x100D, 1);
ORVEX_DEFINE_EVENT(AVBasesAttachedEvent, 0x1010, 3);
ORVEX_DEFINE_EVENT(InternalErrorEvent, 0x1013, 1);
ORVEX_DEFINE_EVENT(ApplicationIntegrityCheckOKEvent, 0x1014, 3);
ORVEX_DEFINE_EVENT(ApplicationIntegrityCheckFailedEvent, 0x1015, 1);
ORVEX_DEFINE_EVENT(AuditReportClearedEvent, 0x1016, 3);
ORVEX_DEFINE_EVENT(TaskReportDeletedEvent, 0x1017, 3);
ORVEX_DEFINE_EVENT(TaskStorageOperationEvent, 0x101B, 3);
ORVEX_DEFINE_EVENT(TaskStorageOperationFailedEvent, 0x101C, 1);

ORVEX_DEFINE_EVENT(HostBlockedEvent, 0x1040, 2);
ORVEX_DEFINE_EVENT(HostNotBlockedEvent, 0x1041, 2);
ORVEX_DEFINE_EVENT(HostUnblockedEvent, 0x1042, 3);
ORVEX_DEFINE_EVENT(BatchExecutedOnHostBlockedEvent, 0x1043, 3);
ORVEX_DEFINE_EVENT(BatchNotExecutedOnHostBlockedEvent, 0x1044, 1);
ORVEX_DEFINE_EVENT(BlockedHostInfoResolvedEvent, 0x1045, 3);
ORVEX_DEFINE_EVENT(StewardPolicyActivatedEvent, 0x1050, 3);
ORVEX_DEFINE_EVENT(StewardPolicyNotActivatedEvent, 0x1051, 1);
ORVEX_DEFINE_EVENT(StewardPolicyDeactivatedEvent, 0x1052, 3);
ORVEX_DEFINE_EVENT(StewardPolicyNotDeactivatedEvent, 0x1053, 1);
ORVEX_DEFINE_EVENT(NotificationErrorEvent, 0x1070, 2);
ORVEX_DEFINE_EVENT(JournalsFolderChangedEvent, 0x1300, 3);
ORVEX_DEFINE_EVENT(JournalsFolderChangeFailedEvent, 0x1301, 1);
ORVEX_DEFINE_EVENT(ScanCriticalAreasWasntPerformedForALongTimeEvent, 0x1302, 2);
ORVEX_DEFINE_EVENT(ScanCriticalAreasWasPerformedSuccessfullyEvent, 0x1303, 3);
ORVEX_DEFINE_EVENT(AppAlertStateChangedEvent, 0x1304, 3);
ORVEX_DEFINE_EVENT(JournalsCorruptedEvent, 0x1305, 1);
ORVEX_DEFINE_EVENT(JournalsRepairedEvent, 0x1306, 3);

}  // namespace Orvex::Events
