// The records of the quarantine and backup events: every class written and read back through the
// binary form, the key that is always written empty, and the record without a key 2.
#include "events/qbackup_event_data.h"

#include "event_form_case.h"
#include "record_probe.h"

#include "basalt/serialization/errors.h"
#include "basalt/serialization/stldt_container.h"
#include "events/event_errors.h"
#include "events/qbackup_events.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace Orvex::Events;
using basalt::Serialization::ContainerElementAccessError;
using event_form::Case;
using event_form::LevelForm;
using event_form::N;
using event_form::W;
using record_probe::Key;
using record_probe::Level;
using record_probe::Tree;

const LevelForm kServiceLevel{0, ""};
const LevelForm kObjectLevel{0, "SSI"};

template <class T>
Case Object(const char* label) {
    return event_form::For<T>(
        label,
        [](T& e) {
            e.SetObjectText(L"объект.exe");
            e.SetObjectValue(1LL << 35);
        },
        [](const T& e) { return W(e.GetObjectText()) + N(e.GetObjectValue()); },
        {kObjectLevel, kServiceLevel});
}

// The events of objects not added, restored or deleted: one field under key 3.
template <class T>
Case ObjectError(const char* label) {
    return event_form::For<T>(
        label,
        [](T& e) {
            e.SetObjectText(L"obj");
            e.SetObjectValue(0);
            e.SetValue(-6);
        },
        [](const T& e) { return W(e.GetObjectText()) + N(e.GetObjectValue()) + N(e.GetValue()); },
        {{0, "L", 3}, kObjectLevel, kServiceLevel});
}

template <class T>
Case OneValue(const char* label) {
    return event_form::For<T>(
        label, [](T& e) { e.SetValue(-4); }, [](const T& e) { return N(e.GetValue()); },
        {{0, "L"}, kServiceLevel});
}

std::vector<Case> Cases() {
    return {
        Object<QbackupObjectEventImpl<4129>>("QbackupObjectEventImpl<4129>"),
        Object<QbackupObjectEventImpl<4131>>("QbackupObjectEventImpl<4131>"),
        Object<QbackupObjectEventImpl<4133>>("QbackupObjectEventImpl<4133>"),
        Object<QbackupObjectEventImpl<4139>>("QbackupObjectEventImpl<4139>"),
        Object<QbackupObjectEventImpl<4141>>("QbackupObjectEventImpl<4141>"),
        ObjectError<QuarantineObjectNotAddedEvent>("QuarantineObjectNotAddedEvent"),
        ObjectError<QuarantineObjectNotRestoredEvent>("QuarantineObjectNotRestoredEvent"),
        ObjectError<QuarantineObjectNotDeletedEvent>("QuarantineObjectNotDeletedEvent"),
        ObjectError<BackupObjectNotRestoredEvent>("BackupObjectNotRestoredEvent"),
        ObjectError<BackupObjectNotDeletedEvent>("BackupObjectNotDeletedEvent"),
        OneValue<QuarantineErrorEvent>("QuarantineErrorEvent"),
        OneValue<BackupErrorEvent>("BackupErrorEvent"),
        OneValue<QuarantineStorageNotClearedEvent>("QuarantineStorageNotClearedEvent"),
        OneValue<BackupStorageNotClearedEvent>("BackupStorageNotClearedEvent"),
    };
}

TEST(QbackupEventRecords, EveryClassRoundTripsInItsExactForm) {
    for (const Case& c : Cases()) event_form::CheckRoundTrip(c);
}

// A key 2 written into the error record, or key 2 of the object level left out or taken back.
TEST(QbackupEventRecords, ObjectLevelKeepsAnEmptyKey2AndTheErrorRecordHasNone) {
    QuarantineObjectNotAddedEvent event;
    const Tree top = record_probe::Written(event);
    EXPECT_FALSE(top->HasElement(Key(2)));
    EXPECT_TRUE(top->HasElement(Key(3)));
    std::wstring unused = L"x";
    Level(top, 1)->Get(Key(2), unused);
    EXPECT_EQ(L"", unused);

    // A received non-empty key 2 is read and dropped.
    Level(top, 1)->Put(Key(2), std::wstring(L"service text"));
    Level(top, 1)->Put(Key(3), std::wstring(L"object"));
    QuarantineObjectNotAddedEvent read;
    read.Deserialize(*record_probe::ThroughBinary(top));
    EXPECT_EQ(L"object", read.GetObjectText());
    std::wstring rewritten = L"x";
    Level(record_probe::Written(read), 1)->Get(Key(2), rewritten);
    EXPECT_EQ(L"", rewritten);
}

// A record without key 2 at the object level accepted although the key is required.
TEST(QbackupEventRecords, ObjectLevelWithoutKey2IsRejected) {
    const Tree top = basalt::Serialization::StlDTree::CreateContainer();
    record_probe::SetVersion(*top, 1, 0);
    BLEventData service;
    service.Parent.Type = 4129;
    Write(service, *top->CreateContainer(Key(1)));
    top->Put(Key(3), std::wstring(L"object"));
    top->Put(Key(4), LONGLONG{5});
    QbackupObjectEventImpl<4129> read;
    try {
        read.Deserialize(*top);
        ADD_FAILURE() << "read without key 2";
    } catch (const ContainerElementAccessError& error) {
        EXPECT_EQ(2u, error.tag_id());
    }
    EXPECT_EQ(L"", read.GetObjectText());
    EXPECT_EQ(-1, read.GetObjectValue());
}

// The storage error records told apart by their form, or one read into the other.
TEST(QbackupEventRecords, StorageErrorsDifferOnlyInTheTypeId) {
    QuarantineErrorEvent quarantine;
    quarantine.SetValue(3);
    const Tree top = record_probe::Written(quarantine);
    BackupErrorEvent backup;
    EXPECT_THROW(backup.Deserialize(*top), Event::SerializationError);
    EXPECT_EQ(1, backup.GetValue());
    Level(top, 2)->Put(Key(1), LONG{0x101F});
    backup.Deserialize(*top);
    EXPECT_EQ(3, backup.GetValue());
}

// A storage event that adds nothing written with a level of its own.
TEST(QbackupEventRecords, StorageEventWithoutFieldsIsAServiceRecord) {
    const Tree top = record_probe::Written(QbackupEventImpl<4136, 2>());
    EXPECT_EQ("LISSI", record_probe::OwnKinds(*Level(top, 1), 1));
    LONG type = 0;
    Level(top, 1)->Get(Key(1), type);
    EXPECT_EQ(0x1028, type);
}

TEST(QbackupEventRecordValue, ObjectValueStartsAtMinusOne) {
    EXPECT_EQ(-1, QbackupObjectEventData().ObjectValue);
    EXPECT_EQ(-1, QbackupObjectErrorEventData().Parent.ObjectValue);
    EXPECT_EQ(1, QuarantineErrorEvent().GetValue());
}

}  // namespace
