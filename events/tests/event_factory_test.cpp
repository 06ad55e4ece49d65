// The event factory: every type id of the catalogue rebuilt from the record its class writes, ids
// without a class, records of another class, and the errors that leave the factory.
#include "events/event_factory.h"

#include "record_probe.h"

#include "basalt/serialization/errors.h"
#include "basalt/serialization/stldt_container.h"
#include "events/event_catalogue.h"

#include <boost/smart_ptr/shared_ptr.hpp>
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <typeinfo>
#include <vector>

namespace {

using namespace Orvex::Events;
using record_probe::Key;
using record_probe::Level;
using record_probe::Tree;

// One row of the catalogue: an id, a way to make a new event of its class, a test for that exact
// class and a name for failure messages. Holding the two operations as functions lets different
// classes share one table.
struct Entry {
    LONG type;
    std::function<boost::shared_ptr<Event>()> make;
    std::function<bool(const Event&)> is;
    const char* name;
};

// Makes a row for a class with a default constructor. typeid on a reference to a polymorphic
// object gives its runtime class, so the test accepts T alone. A dynamic_cast would also let
// through classes derived from T.
template <class T>
Entry Of(LONG type) {
    return {type, [] { return boost::shared_ptr<Event>(new T()); },
            [](const Event& e) { return typeid(e) == typeid(T); }, typeid(T).name()};
}

// The same row for classes whose constructor is given an argument; 0 will do, since the tests
// compare only the class, the type and the stamps.
template <class T>
Entry OutOfDate(LONG type) {
    return {type, [] { return boost::shared_ptr<Event>(new T(0)); },
            [](const Event& e) { return typeid(e) == typeid(T); }, typeid(T).name()};
}

// Builds the list on the first call and returns the same one afterwards, so the tests that use it
// agree on which ids are known. An id added to the factory needs a row here too, because ids
// missing from the list are expected to make nothing.
const std::vector<Entry>& Catalogue() {
    // Class templates take the id in decimal while the row gives it in hexadecimal, and the two
    // must agree: 4129 is 0x1021 and 8245 is 0x2035. Gaps such as 0x2006 and 0x2043, and the jump
    // from 0x2049 to 0x2050, count as unknown ids in the second test.
    static const std::vector<Entry> entries = {
        Of<ProductStateEvent>(0X1001),
        Of<AppSettingsChangedEvent>(0X1002),
        Of<AppSettingsNotChangedEvent>(0X1003),
        Of<ApplicationStartedEvent>(0X1005),
        Of<ApplicationShutDownEvent>(0X1006),
        Of<FullScanWasntPerformedForALongTimeEvent>(0X1009),
        Of<FullScanWasPerformedSuccessfullyEvent>(0X100A),
        Of<RealTimeProtectionLevelChangedEvent>(0X100B),
        Of<AppConfigurationMissedOrCorruptedEvent>(0X100D),
        OutOfDate<BasesAreOutOfDateEvent<4110, 1>>(0X100E),
        OutOfDate<BasesAreOutOfDateEvent<4111, 2>>(0X100F),
        Of<AVBasesAttachedEvent>(0X1010),
        Of<InternalErrorEvent>(0X1013),
        Of<ApplicationIntegrityCheckOKEvent>(0X1014),
        Of<ApplicationIntegrityCheckFailedEvent>(0X1015),
        Of<AuditReportClearedEvent>(0X1016),
        Of<TaskReportDeletedEvent>(0X1017),
        OutOfDate<BasesAreOutOfDateEvent<4120, 1>>(0X1018),
        OutOfDate<BasesAreOutOfDateEvent<4121, 2>>(0X1019),
        Of<TaskStorageOperationEvent>(0X101B),
        Of<TaskStorageOperationFailedEvent>(0X101C),
        Of<BackupErrorEvent>(0X101F),
        Of<QuarantineErrorEvent>(0X1020),
        Of<QbackupObjectEventImpl<4129>>(0X1021),
        Of<QuarantineObjectNotAddedEvent>(0X1022),
        Of<QbackupObjectEventImpl<4131>>(0X1023),
        Of<QuarantineObjectNotRestoredEvent>(0X1024),
        Of<QbackupObjectEventImpl<4133>>(0X1025),
        Of<QuarantineObjectNotDeletedEvent>(0X1026),
        Of<QbackupEventImpl<4135, 1>>(0X1027),
        Of<QbackupEventImpl<4136, 2>>(0X1028),
        Of<QbackupEventImpl<4137, 3>>(0X1029),
        Of<QuarantineStorageNotClearedEvent>(0X102A),
        Of<QbackupObjectEventImpl<4139>>(0X102B),
        Of<BackupObjectNotRestoredEvent>(0X102C),
        Of<QbackupObjectEventImpl<4141>>(0X102D),
        Of<BackupObjectNotDeletedEvent>(0X102E),
        Of<QbackupEventImpl<4143, 1>>(0X102F),
        Of<QbackupEventImpl<4144, 2>>(0X1030),
        Of<QbackupEventImpl<4145, 3>>(0X1031),
        Of<BackupStorageNotClearedEvent>(0X1032),
        Of<HostBlockedEvent>(0X1040),
        Of<HostNotBlockedEvent>(0X1041),
        Of<HostUnblockedEvent>(0X1042),
        Of<BatchExecutedOnHostBlockedEvent>(0X1043),
        Of<BatchNotExecutedOnHostBlockedEvent>(0X1044),
        Of<BlockedHostInfoResolvedEvent>(0X1045),
        Of<StewardPolicyActivatedEvent>(0X1050),
        Of<StewardPolicyNotActivatedEvent>(0X1051),
        Of<StewardPolicyDeactivatedEvent>(0X1052),
        Of<StewardPolicyNotDeactivatedEvent>(0X1053),
        Of<NotificationErrorEvent>(0X1070),
        Of<JournalsFolderChangedEvent>(0X1300),
        Of<JournalsFolderChangeFailedEvent>(0X1301),
        Of<ScanCriticalAreasWasntPerformedForALongTimeEvent>(0X1302),
        Of<ScanCriticalAreasWasPerformedSuccessfullyEvent>(0X1303),
        Of<AppAlertStateChangedEvent>(0X1304),
        Of<JournalsCorruptedEvent>(0X1305),
        Of<JournalsRepairedEvent>(0X1306),
        Of<TaskStateEvent>(0X2001),
        Of<ThreatDetectedEvent>(0X2002),
        Of<ObjectProcessedEvent>(0X2003),
        Of<ObjectNotProcessedEvent>(0X2004),
        Of<ObjectProcessingErrorEvent>(0X2005),
        Of<ObjectProcessingEventSimpleImpl<8199, 3>>(0X2007),
        Of<ObjectNotDeletedEvent>(0X2008),
        Of<ObjectProcessingEventSimpleImpl<8201, 3>>(0X2009),
        Of<ObjectNotDisinfectedEvent>(0X200A),
        Of<ObjectQuarantinedEvent>(0X200B),
        Of<ObjectNotQuarantinedEvent>(0X200C),
        Of<ObjectBackedUpEvent>(0X200D),
        Of<ObjectNotBackedUpEvent>(0X200E),
        Of<ObjectBatchExecutedEvent>(0X200F),
        Of<ObjectBatchNotExecutedEvent>(0X2010),
        Of<PackedObjectDetectedEventImpl<8209>>(0X2011),
        Of<TaskInternalErrorEvent>(0X2012),
        Of<PackedObjectDetectedEventImpl<8211>>(0X2013),
        Of<ObjectProcessingEventSimpleImpl<8213, 3>>(0X2015),
        Of<ObjectProcessingEventSimpleImpl<8214, 3>>(0X2016),
        Of<ModuleIntegrityCheckOKEvent>(0X2018),
        Of<ModuleIntegrityCheckFailedEvent>(0X2019),
        Of<InfectedAccessDetectedEvent>(0X201A),
        Of<ObjectProcessingEventSimpleImpl<8219, 2>>(0X201B),
        Of<ObjectProcessingEventSimpleImpl<8220, 3>>(0X201C),
        Of<ObjectProcessingEventSimpleImpl<8221, 3>>(0X201D),
        Of<ObjectProcessingEventSimpleImpl<8222, 3>>(0X201E),
        Of<ObjectDeletedFromQuarantineEvent>(0X201F),
        Of<SourceSelectedEvent>(0X2020),
        Of<NotConnectedToSourceEvent>(0X2021),
        Of<NothingToUpdateEvent>(0X2022),
        Of<PatchAvailableEvent<8227>>(0X2023),
        Of<ModuleDownloadedEvent>(0X2024),
        Of<ModuleNotDownloadedEvent>(0X2025),
        Of<ModulesAppliedEvent>(0X2026),
        Of<PatchesFailEvent<8231, PatchesNotAppliedEventData>>(0X2027),
        Of<AVBasesIntegrityCheckOKEvent>(0X2028),
        Of<AVBasesIntegrityCheckFailedEvent>(0X2029),
        Of<ModuleRetranslatedEvent>(0X202A),
        Of<ModuleNotRetranslatedEvent>(0X202B),
        Of<UpdateErrorEvent>(0X202C),
        Of<AVBasesRollbackErrorEvent>(0X202D),
        Of<AVBasesRollbackCompletedEvent>(0X202E),
        Of<AVBasesCorruptedEvent>(0X202F),
        Of<PatchAvailableEvent<8240>>(0X2030),
        Of<OSRebootRequiredToCompleteUpdateEvent>(0X2031),
        Of<PatchSuccessEvent<8242>>(0X2032),
        Of<PatchAvailableEvent<8243>>(0X2033),
        Of<PatchSuccessEvent<8244>>(0X2034),
        Of<PatchesFailEvent<8245, PatchesNotRecalledEventData>>(0X2035),
        Of<NetAppScanAreaEmptyEvent>(0X2036),
        Of<NetAppRegisterServerErrorEvent>(0X2037),
        Of<NetAppConnectedToFilerEvent>(0X2038),
        Of<NetAppRegisterAvScannerErrorEvent>(0X2039),
        Of<NetAppConnecToFilerErrorEvent>(0X203A),
        Of<NetAppAvScannerStatusResetErrorEvent>(0X203B),
        Of<NetAppReconnectToFilerEvent>(0X203C),
        Of<NetAppAttemptToReconnectExceededEvent>(0X203D),
        Of<NetAppReconnectedToFilerEvent>(0X203E),
        Of<NetAppFilerDisconnectedErrorEvent>(0X203F),
        Of<NetAppFilerShutdownEvent>(0X2040),
        Of<NetAppAllFilersShutdownEvent>(0X2041),
        Of<NubisQeltRequestEvent>(0X2042),
        Of<NubisRequestErrorEvent>(0X2044),
        Of<NubisSourceSelectedEvent>(0X2045),
        Of<NotConnectedToNubisSourceEvent>(0X2046),
        Of<AppControlApplicationAllowedEvent>(0X2047),
        Of<AppControlApplicationDeniedEvent>(0X2048),
        Of<AppControlApplicationAuditedEvent>(0X2049),
        Of<AppControlApplicationErrorEvent>(0X2050),
        Of<TaskImpersonationErrorEvent>(0X2100),
    };
    return entries;
}

// An id made into the wrong class (the storage bases for 0x101F and 0x1020 included), a class
// that does not read its record, or a known id left out of the switch.
TEST(EventFactory, EveryCatalogueIdMakesItsClassFromItsRecord) {
    for (const Entry& entry : Catalogue()) {
        SCOPED_TRACE(entry.name);
        const boost::shared_ptr<Event> original = entry.make();
        // Checks the row before the factory: if the original's own type differed from the listed
        // id, the later results would say nothing about the factory. A failed assertion ends the
        // whole test, so the entries after a bad row are not tried.
        ASSERT_EQ(entry.type, original->GetType());
        const Tree record = record_probe::Written(*original);
        const boost::shared_ptr<Event> made = CreateEventByType(entry.type, *record);
        // Has to stop here on an empty pointer, since the next lines dereference it.
        ASSERT_TRUE(made);
        EXPECT_TRUE(entry.is(*made));
        EXPECT_EQ(entry.type, made->GetType());
        EXPECT_EQ(original->GetTimestamp(), made->GetTimestamp());
        EXPECT_EQ(original->GetCreationTime(), made->GetCreationTime());
    }
}

// An unknown id that makes something, or that reads the container (an empty one would fail).
TEST(EventFactory, IdsWithoutAClassMakeNothingAndReadNothing) {
    // Collected from the catalogue rather than listed again, so a new row there takes its id out
    // of this test without further changes.
    std::set<LONG> known;
    for (const Entry& entry : Catalogue()) known.insert(entry.type);
    const Tree empty = basalt::Serialization::StlDTree::CreateContainer();
    // Values outside the range of the loop below: -0x2001 would match a listed id if its sign were
    // lost, and the last two are the largest and smallest LONG.
    std::vector<LONG> ids = {-1, -0x2001, 0x7FFFFFFF, static_cast<LONG>(0x80000000u)};
    // Runs from 0 to 0x21FF, which is 8704 ids, past the highest listed id 0x2100, so the gaps
    // inside the catalogue and the stretch after it are both covered.
    for (LONG id = 0; id < 0x2200; ++id) ids.push_back(id);
    for (const LONG id : ids) {
        // A listed id would go on to read the empty container and throw, so it has to be left out.
        if (known.count(id) != 0) continue;
        EXPECT_FALSE(CreateEventByType(id, *empty)) << "id " << id;
    }
    // The storage bases' ids are the error events', and these two come in pairs.
    EXPECT_EQ(1u, known.count(0x101F));
    // Confirms what the loop did: 0x101F was in the set and so was skipped, while 0x1004 was not
    // and so was tried.
    EXPECT_EQ(0u, known.count(0x1004));
}

// A record of another class given as an error instead of an empty result.
TEST(EventFactory, RecordOfAnotherClassGivesNothing) {
    struct Mismatch {
        const char* label;
        LONG type;
        boost::shared_ptr<Event> writer;
    };
    // The pairs are close relatives: 0x200A is given a record written by the class of 0x2008, and
    // 0x101F one written by the class of 0x1020. The type id in the root is what has to tell them
    // apart.
    const Mismatch cases[] = {
        {"service event", 0x1005, boost::shared_ptr<Event>(new ApplicationShutDownEvent())},
        {"shared record kind", 0x200A, boost::shared_ptr<Event>(new ObjectNotDeletedEvent())},
        {"storage errors", 0x101F, boost::shared_ptr<Event>(new QuarantineErrorEvent())},
        {"patch instances", 0x2035,
         boost::shared_ptr<Event>(new PatchesFailEvent<8245, PatchesNotRecalledEventData>())},
    };
    for (const Mismatch& c : cases) {
        SCOPED_TRACE(c.label);
        const Tree record = record_probe::Written(*c.writer);
        // Here the writer is the right class for 0x2035, so its record would be accepted as it
        // stands. Writing 0x2034 over the type makes it foreign. The root is level 2 for this
        // class, one deeper than for a service event, and its key 1 holds the type.
        if (c.type == 0x2035) Level(record, 2)->Put(Key(1), LONG{0x2034});
        boost::shared_ptr<Event> made;
        // Deserialize called directly raises SerializationError for a type mismatch, whereas the
        // factory answers with an empty pointer, which callers must test for before use.
        EXPECT_NO_THROW(made = CreateEventByType(c.type, *record));
        EXPECT_FALSE(made);
    }
}

// A reading error swallowed by the factory, or the new event kept (the leak checker sees it).
TEST(EventFactory, ReadingErrorsLeaveTheFactory) {
    // A complete record with the matching id, so the major version 2 set in the root is the one
    // thing that can make the read fail.
    const Tree bad_version = record_probe::Written(ApplicationStartedEvent());
    record_probe::SetVersion(*Level(bad_version, 1), 2, 0);
    EXPECT_THROW(CreateEventByType(0x1005, *bad_version),
                 basalt::Serialization::IncompatibleVersionError);

    // Has a version but no elements, so the version passes and the first element looked for is
    // absent. Together with the case above this shows that an empty result stands for an unknown
    // id or a foreign type, while an unreadable record reaches the caller as an exception.
    const Tree missing = basalt::Serialization::StlDTree::CreateContainer();
    record_probe::SetVersion(*missing, 1, 1);
    EXPECT_THROW(CreateEventByType(0x2001, *missing),
                 basalt::Serialization::ContainerElementAccessError);
}

// The record's stamps and texts not taken by the made event.
TEST(EventFactory, MadeEventCarriesTheRecordsValues) {
    BLEventData data;
    data.Parent.Type = 0x1005;
    data.Parent.Timestamp = 123456789;
    // Cyrillic letters lie outside ASCII, so narrowing the wide text on its way through the record
    // would change this value and fail the last check.
    data.Parent.FirstText = L"второй";
    data.Parent.SecondText = L"first";
    data.Parent.CreationTime = 1700000000;
    const Tree record = basalt::Serialization::StlDTree::CreateContainer();
    Write(data, *record);
    const boost::shared_ptr<Event> made =
        CreateEventByType(0x1005, *record_probe::ThroughBinary(record));
    ASSERT_TRUE(made);
    EXPECT_EQ(123456789, made->GetTimestamp());
    EXPECT_EQ(1700000000, made->GetCreationTime());
    // The texts come out crossed: the record's SecondText "first" is the event's first text, and
    // its FirstText is the event's second.
    EXPECT_EQ(L"first", made->GetFirstText());
    EXPECT_EQ(L"второй", made->GetSecondText());
}

}  // namespace
