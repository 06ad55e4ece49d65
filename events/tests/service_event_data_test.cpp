// The records of the service events: every class written and read back through the binary form,
// the levels and element kinds it travels as, and the cases where the nesting shows.
#include "events/service_event_data.h"

#include "record_probe.h"

#include "basalt/serialization/errors.h"
#include "basalt/serialization/stldt_container.h"
#include "events/qbackup_events.h"
#include "events/service_events.h"

#include <boost/smart_ptr/make_shared.hpp>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using namespace Orvex::Events;
using basalt::Serialization::ContainerElementAccessError;
using record_probe::Key;
using record_probe::Level;
using record_probe::Tree;

// Every member has its own value, so a mix-up between them shows in the text G makes:
// 16909060;1286;1800;9;254;. The last byte is above 127, so it would turn negative if it were read
// as a signed char.
constexpr GUID kTaskId = {0x01020304, 0x0506, 0x0708, {9, 10, 11, 12, 13, 14, 15, 0xFE}};

// The functions take the Event base so that cases of unrelated classes fit in one vector. The
// position in levels is the depth below the top of the record: {"", "L", ""} means an own level
// without elements, a base level with one long and a service level without elements, which puts
// the root at depth 3.
struct Case {
    const char* label;
    // Called twice in a round trip, for the event that is written and for the one that is read
    // into, so it must return a new object on each call.
    std::function<boost::shared_ptr<Event>()> make;
    // Casts its argument down without a check, so it may only be given an event that came from
    // this case's own make.
    std::function<void(Event&)> fill;
    // Only what this text contains is compared after reading, so a new field of the class has to
    // be added both here and in fill.
    std::function<std::wstring(const Event&)> describe;
    // The element kinds from key 2 on of each level above the root, the class's own first.
    std::vector<std::string> levels;
};

// Turns functions typed for T into ones that take an Event. T cannot be deduced from a lambda, so
// callers name it, and that in turn lets them write their lambdas with auto parameters. T needs a
// default constructor.
template <class T>
Case For(const char* label, std::function<void(T&)> fill,
         std::function<std::wstring(const T&)> describe, std::vector<std::string> levels) {
    // fill and describe are captured by copy because the returned Case outlives the parameters of
    // this function.
    return Case{label, [] { return boost::shared_ptr<Event>(new T()); },
                [fill](Event& event) { fill(static_cast<T&>(event)); },
                [describe](const Event& event) { return describe(static_cast<const T&>(event)); },
                std::move(levels)};
}

// For classes that add no fields to the service level. The single empty string is also the mark by
// which the round trip knows that fill has nothing to change.
template <class T>
Case Plain(const char* label) {
    // Describing the event as an empty text leaves the type id, stamps, versions and level layout
    // as the things checked for such a class.
    return For<T>(
        label, [](T&) {}, [](const T&) { return std::wstring(); }, {""});
}

// Builds the Case directly because For would call new T(), while these events are constructed here
// from a starting value.
template <int id, int severity>
Case OutOfDate(const char* label) {
    using T = BasesAreOutOfDateEvent<id, severity>;
    // The value 0xFEDC is 65244, which needs all 16 bits: taken as a signed 16-bit number it would
    // come back as -292. It starts at 0, so the description goes from 0 to 65244.
    return Case{
        label,
        [] { return boost::shared_ptr<Event>(new T(0)); },
        [](Event& event) { static_cast<T&>(event).SetValue(0xFEDC); },
        [](const Event& event) { return std::to_wstring(static_cast<const T&>(event).GetValue()); },
        {"W", ""}};
}

// The semicolon keeps neighbouring fields apart: 1 and 23 give 1;23; while 12 and 3 give 12;3;,
// where bare digits would be 123 for both. The long long parameter holds signed and unsigned
// 32-bit values without loss.
std::wstring N(long long value) { return std::to_wstring(value) + L";"; }
std::wstring W(const std::wstring& text) { return text + L";"; }
// Widens char by char with no code page conversion, which is enough for the ASCII texts used in
// these cases.
std::wstring A(const std::string& text) { return std::wstring(text.begin(), text.end()) + L";"; }
// Takes the three numeric members and the first and last bytes of Data4.
std::wstring G(const GUID& guid) {
    return N(guid.Data1) + N(guid.Data2) + N(guid.Data3) + N(guid.Data4[0]) + N(guid.Data4[7]);
}

// One entry for each class or template instance under test. In levels each letter stands for one
// key, counted from 2, so "ULAA" means an unsigned long at key 2, a long at key 3 and narrow texts
// at keys 4 and 5. InternalErrorEvent is the entry without a trailing empty string, since its own
// level sits directly on the root.
std::vector<Case> Cases() {
    return {
        Plain<ApplicationStartedEvent>("ApplicationStartedEvent"),
        Plain<ApplicationShutDownEvent>("ApplicationShutDownEvent"),
        Plain<AppConfigurationMissedOrCorruptedEvent>("AppConfigurationMissedOrCorruptedEvent"),
        Plain<FullScanWasPerformedSuccessfullyEvent>("FullScanWasPerformedSuccessfullyEvent"),
        Plain<ScanCriticalAreasWasPerformedSuccessfullyEvent>(
            "ScanCriticalAreasWasPerformedSuccessfullyEvent"),
        Plain<ApplicationIntegrityCheckOKEvent>("ApplicationIntegrityCheckOKEvent"),
        Plain<ApplicationIntegrityCheckFailedEvent>("ApplicationIntegrityCheckFailedEvent"),
        Plain<HostUnblockedEvent>("HostUnblockedEvent"),
        Plain<AuditReportClearedEvent>("AuditReportClearedEvent"),
        Plain<QbackupEventImpl<4135, 1>>("QbackupEventImpl<4135, 1>"),
        Plain<QbackupEventImpl<4136, 2>>("QbackupEventImpl<4136, 2>"),
        Plain<QbackupEventImpl<4137, 3>>("QbackupEventImpl<4137, 3>"),
        Plain<QbackupEventImpl<4143, 1>>("QbackupEventImpl<4143, 1>"),
        Plain<QbackupEventImpl<4144, 2>>("QbackupEventImpl<4144, 2>"),
        Plain<QbackupEventImpl<4145, 3>>("QbackupEventImpl<4145, 3>"),
        For<ProductStateEvent>(
            "ProductStateEvent", [](auto& e) { e.SetState(-5); },
            [](const auto& e) { return N(e.GetState()); }, {"L", ""}),
        For<InternalErrorEvent>(
            "InternalErrorEvent",
            [](auto& e) {
                // Above the signed 32-bit range: 4294967280 would come back as -16 if it were
                // handled as a long.
                e.SetValue(0xFFFFFFF0u);
                e.SetValue2(-2);
                e.SetText("narrow");
                // Differs from the first text because both have kind A, so the kinds alone would
                // not show one being read into the other.
                e.SetText2("second narrow");
            },
            [](const auto& e) {
                return N(e.GetValue()) + N(e.GetValue2()) + A(e.GetText()) + A(e.GetText2());
            },
            {"ULAA"}),
        For<AppAlertStateChangedEvent>(
            "AppAlertStateChangedEvent", [](auto& e) { e.SetValue(4); },
            [](const auto& e) { return N(e.GetValue()); }, {"L", ""}),
        For<AVBasesAttachedEvent>(
            "AVBasesAttachedEvent",
            [](auto& e) {
                // The top bit is set, so a signed reading would give -2147483647 instead of
                // 2147483649.
                e.SetValue(0x80000001u);
                // Negative and wider than 32 bits (-78187493530), so both a lost sign and a cut to
                // 32 bits change the description.
                e.SetValue2(-0x123456789ALL);
            },
            [](const auto& e) { return N(e.GetValue()) + N(e.GetValue2()); }, {"UI", ""}),
        OutOfDate<4110, 1>("BasesAreOutOfDateEvent<4110, 1>"),
        OutOfDate<4111, 2>("BasesAreOutOfDateEvent<4111, 2>"),
        OutOfDate<4120, 1>("BasesAreOutOfDateEvent<4120, 1>"),
        OutOfDate<4121, 2>("BasesAreOutOfDateEvent<4121, 2>"),
        For<RealTimeProtectionLevelChangedEvent>(
            "RealTimeProtectionLevelChangedEvent",
            [](auto& e) {
                e.SetValue(2);
                // Both fields are longs, so only unequal values can show that one was read in
                // place of the other.
                e.SetValue2(3);
            },
            [](const auto& e) { return N(e.GetValue()) + N(e.GetValue2()); }, {"LL", ""}),
        For<FullScanWasntPerformedForALongTimeEvent>(
            "FullScanWasntPerformedForALongTimeEvent", [](auto& e) { e.SetValue(30); },
            [](const auto& e) { return N(e.GetValue()); }, {"W", ""}),
        For<ScanCriticalAreasWasntPerformedForALongTimeEvent>(
            "ScanCriticalAreasWasntPerformedForALongTimeEvent", [](auto& e) { e.SetValue(65535); },
            [](const auto& e) { return N(e.GetValue()); }, {"W", ""}),
        For<TaskReportDeletedEvent>(
            "TaskReportDeletedEvent", [](auto& e) { e.SetText(L"отчёт"); },
            [](const auto& e) { return W(e.GetText()); }, {"S", ""}),
        For<NotificationErrorEvent>(
            "NotificationErrorEvent", [](auto& e) { e.SetValue(-1); },
            [](const auto& e) { return N(e.GetValue()); }, {"L", ""}),
        For<AppSettingsChangedEvent>(
            "AppSettingsChangedEvent", [](auto& e) { e.SetSectionId(8); },
            [](const auto& e) { return N(e.GetSectionId()); }, {"", "L", ""}),
        For<AppSettingsNotChangedEvent>(
            "AppSettingsNotChangedEvent",
            [](auto& e) {
                e.SetSectionId(9);
                // Both levels hold a single long under key 2, so the two numbers must differ for a
                // mix-up of levels to be noticed.
                e.SetValue(10);
            },
            [](const auto& e) { return N(e.GetSectionId()) + N(e.GetValue()); }, {"L", "L", ""}),
        For<StewardPolicyActivatedEvent>(
            "StewardPolicyActivatedEvent", [](auto& e) { e.SetComponentId(7); },
            [](const auto& e) { return N(e.GetComponentId()); }, {"", "L", ""}),
        For<StewardPolicyNotActivatedEvent>(
            "StewardPolicyNotActivatedEvent",
            [](auto& e) {
                e.SetComponentId(13);
                e.SetValue(14);
            },
            [](const auto& e) { return N(e.GetComponentId()) + N(e.GetValue()); }, {"L", "L", ""}),
        For<StewardPolicyDeactivatedEvent>(
            "StewardPolicyDeactivatedEvent", [](auto& e) { e.SetComponentId(20); },
            [](const auto& e) { return N(e.GetComponentId()); }, {"", "L", ""}),
        For<StewardPolicyNotDeactivatedEvent>(
            "StewardPolicyNotDeactivatedEvent",
            [](auto& e) {
                e.SetComponentId(22);
                e.SetValue(23);
            },
            [](const auto& e) { return N(e.GetComponentId()) + N(e.GetValue()); }, {"L", "L", ""}),
        For<TaskStorageOperationEvent>(
            "TaskStorageOperationEvent",
            [](auto& e) {
                e.SetTaskId(kTaskId);
                e.SetTaskValue(5);
                e.SetTaskText(L"task");
                // Differs from the task value 5, as both are longs on the same level ("GLSL":
                // GUID, long, text, long).
                e.SetOperation(6);
            },
            [](const auto& e) {
                return G(e.GetTaskId()) + N(e.GetTaskValue()) + W(e.GetTaskText()) +
                       N(e.GetOperation());
            },
            {"", "GLSL", ""}),
        For<TaskStorageOperationFailedEvent>(
            "TaskStorageOperationFailedEvent",
            [](auto& e) {
                e.SetTaskId(kTaskId);
                e.SetTaskValue(1);
                e.SetTaskText(L"t");
                e.SetOperation(2);
                // The event's own level holds this value under key 2, while the task fields start
                // at key 2 one level below. It is negative and unlike the other two numbers, so a
                // value taken from the wrong level stands out.
                e.SetValue(-3);
            },
            [](const auto& e) {
                return G(e.GetTaskId()) + N(e.GetTaskValue()) + W(e.GetTaskText()) +
                       N(e.GetOperation()) + N(e.GetValue());
            },
            {"L", "GLSL", ""}),
        For<HostBlockedEvent>(
            "HostBlockedEvent", [](auto& e) { e.SetValue(1LL << 40); },
            [](const auto& e) { return N(e.GetValue()); }, {"I", ""}),
        For<HostNotBlockedEvent>(
            "HostNotBlockedEvent", [](auto& e) { e.SetValue(11); },
            [](const auto& e) { return N(e.GetValue()); }, {"L", ""}),
        For<BlockedHostInfoResolvedEvent>(
            "BlockedHostInfoResolvedEvent",
            [](auto& e) {
                e.SetText(L"host");
                e.SetText2(L"10.0.0.1");
            },
            [](const auto& e) { return W(e.GetText()) + W(e.GetText2()); }, {"SS", ""}),
        For<BatchExecutedOnHostBlockedEvent>(
            "BatchExecutedOnHostBlockedEvent", [](auto& e) { e.SetText(L"run.cmd"); },
            [](const auto& e) { return W(e.GetText()); }, {"S", ""}),
        For<BatchNotExecutedOnHostBlockedEvent>(
            "BatchNotExecutedOnHostBlockedEvent",
            [](auto& e) {
                e.SetText(L"run.cmd");
                e.SetValue(2);
            },
            [](const auto& e) { return W(e.GetText()) + N(e.GetValue()); }, {"SL", ""}),
        For<JournalsFolderChangedEvent>(
            "JournalsFolderChangedEvent", [](auto& e) { e.SetFolder(L"D:\\logs"); },
            [](const auto& e) { return W(e.GetFolder()); }, {"S", ""}),
        For<JournalsFolderChangeFailedEvent>(
            "JournalsFolderChangeFailedEvent",
            [](auto& e) {
                e.SetFolder(L"D:\\logs");
                e.SetValue(5);
                // The two texts of this event lie on different levels, so they must not be equal.
                e.SetText(L"denied");
            },
            [](const auto& e) { return W(e.GetFolder()) + N(e.GetValue()) + W(e.GetText()); },
            {"LS", "S", ""}),
        For<JournalsCorruptedEvent>(
            "JournalsCorruptedEvent", [](auto& e) { e.SetText(L"j1"); },
            [](const auto& e) { return W(e.GetText()); }, {"S", ""}),
        For<JournalsRepairedEvent>(
            "JournalsRepairedEvent", [](auto& e) { e.SetText(L"j2"); },
            [](const auto& e) { return W(e.GetText()); }, {"S", ""}),
    };
}

// A field left out of ToData or FromData, written at the wrong key, level or element kind, or a
// level missing from the nesting.
TEST(ServiceEventRecords, EveryClassRoundTripsInItsExactForm) {
    // The temporary vector lives until the loop ends. All cases share one test, which is why the
    // expectations carry the label.
    for (const Case& c : Cases()) {
        const boost::shared_ptr<Event> original = c.make();
        // Has to be taken before fill, as it is the baseline that shows whether fill changed
        // anything that describe looks at.
        const std::wstring fresh = c.describe(*original);
        c.fill(*original);
        // Excuses only the cases made by Plain. InternalErrorEvent also has a single level, but
        // its string is not empty, so it is still checked.
        if (c.levels != std::vector<std::string>{""}) {
            EXPECT_NE(fresh, c.describe(*original)) << c.label << ": fill sets nothing";
        }
        // The levels are inspected after a trip through the binary form, so the kinds seen are the
        // ones a receiver would get. The same tree is read back below.
        const Tree top = record_probe::Written(*original);

        for (std::size_t depth = 0; depth < c.levels.size(); ++depth) {
            const auto level = Level(top, static_cast<int>(depth));
            // The outer parentheses are needed because the preprocessor would split the macro
            // arguments at the commas inside the braces.
            EXPECT_EQ((std::pair<std::uint16_t, std::uint16_t>{1, 0}),
                      record_probe::VersionOf(*level))
                << c.label << " level " << depth;
            // Starts at key 2 because key 1 holds the next level down. The comparison is exact: an
            // extra element at the next key adds a letter, and a missing one ends the string
            // early.
            EXPECT_EQ(c.levels[depth], record_probe::OwnKinds(*level))
                << c.label << " level " << depth;
        }
        // One step past the last listed level. The root has no parent, so its elements start at
        // key 1 with the type id; with one level too many, a container would be found there and
        // the kinds would begin with C.
        const auto root = Level(top, static_cast<int>(c.levels.size()));
        EXPECT_EQ("LISSI", record_probe::OwnKinds(*root, 1)) << c.label;
        LONG type = 0;
        root->Get(Key(1), type);
        EXPECT_EQ(original->GetType(), type) << c.label;

        const boost::shared_ptr<Event> read = c.make();
        read->Deserialize(*top);
        EXPECT_EQ(c.describe(*original), c.describe(*read)) << c.label;
        // The stamps are not part of describe, so they are compared separately. For Plain cases
        // they are the only values that show the record was really read.
        EXPECT_EQ(original->GetTimestamp(), read->GetTimestamp()) << c.label;
        EXPECT_EQ(original->GetCreationTime(), read->GetCreationTime()) << c.label;
    }
}

// The section id written at the top level instead of one level below.
TEST(ServiceEventRecords, SectionIdSitsInTheBaseLevel) {
    AppSettingsChangedEvent event;
    event.SetSectionId(8);
    const Tree top = record_probe::Written(event);
    // The top level adds nothing of its own for this class, so key 2 must be absent here and
    // present one level down.
    EXPECT_FALSE(top->HasElement(Key(2)));
    LONG section = 0;
    Level(top, 1)->Get(Key(2), section);
    EXPECT_EQ(8, section);

    AppSettingsChangedEvent read;
    read.Deserialize(*top);
    EXPECT_EQ(8, read.GetSectionId());
}

// The out-of-date value accepted as a 32-bit element, or the event changed by the failed read.
TEST(ServiceEventRecords, OutOfDateValueIsUnsigned16Bit) {
    BasesAreOutOfDateEvent<4111, 2> event(3);
    const Tree top = record_probe::Written(event);
    // The number stays 3 and only the element kind changes, so a failure to read can come from
    // nothing but the kind.
    top->Put(Key(2), LONG{3});
    // Starts at 9 rather than 3, so that a value stored before the exception would be visible at
    // the end.
    BasesAreOutOfDateEvent<4111, 2> read(9);
    try {
        read.Deserialize(*top);
        // Without this the test would pass silently if no exception were thrown.
        ADD_FAILURE() << "a 32-bit value was read";
    } catch (const ContainerElementAccessError& error) {
        EXPECT_EQ(2u, error.tag_id());
        // Separates an element of the wrong kind from one that is missing, which can raise the
        // same exception type.
        EXPECT_EQ(basalt::Serialization::kElementInvalidType, error.access_kind());
    }
    EXPECT_EQ(9, read.GetValue());
}

// Two classes of one record kind written differently, or told apart by anything but the type id.
TEST(ServiceEventRecords, SharedRecordKindDiffersOnlyInTheTypeId) {
    ApplicationStartedEvent started;
    AuditReportClearedEvent cleared;
    BLEventData data;
    data.Parent.Type = 0x1005;
    // Fixed stamps replace those the two events got when they were made; otherwise the bytes could
    // differ for a reason that has nothing to do with the class.
    data.Parent.Timestamp = 5;
    data.Parent.FirstText = L"a";
    data.Parent.CreationTime = 6;
    started.FromData(data);
    // The type id is the only thing that changes between the two FromData calls.
    data.Parent.Type = 0x1016;
    cleared.FromData(data);

    std::vector<char> started_bytes;
    std::vector<char> cleared_bytes;
    const Tree started_tree = record_probe::Written(started);
    const Tree cleared_tree = record_probe::Written(cleared);
    // These classes have one level above the root, so the type id is at depth 1. Once it is
    // overwritten, nothing should be left to tell the records apart.
    Level(cleared_tree, 1)->Put(Key(1), LONG{0x1005});
    // ASSERT rather than EXPECT, because two buffers left empty by failed writes would compare
    // equal.
    ASSERT_TRUE(started_tree->GetBinary(started_bytes, false));
    ASSERT_TRUE(cleared_tree->GetBinary(cleared_bytes, false));
    EXPECT_EQ(started_bytes, cleared_bytes);
}

// The internal error's record read with a service level between it and the root.
TEST(ServiceEventRecords, InternalErrorHasNoServiceLevel) {
    InternalErrorEvent event;
    const Tree top = record_probe::Written(event);
    // The lambda is called on the spot to turn Get's output parameter into a value for the
    // comparison. Finding the type id at depth 1 shows that the root follows the top level
    // directly.
    EXPECT_EQ(0x1013, [&] {
        LONG type = 0;
        Level(top, 1)->Get(Key(1), type);
        return type;
    }());

    // The same record with a BLEventData level under key 1.
    const Tree nested = basalt::Serialization::StlDTree::CreateContainer();
    record_probe::SetVersion(*nested, 1, 0);
    BLEventData service_level;
    service_level.Parent.Type = 0x1013;
    // Writes the service level together with the root nested in it, so the type id ends up at
    // depth 2 instead of 1.
    Write(service_level, *nested->CreateContainer(Key(1)));
    // Keys 2 to 5 follow the event's real "ULAA" layout, which leaves the additional level as the
    // only difference.
    nested->Put(Key(2), ULONG{1});
    nested->Put(Key(3), LONG{2});
    nested->Put(Key(4), std::string("a"));
    nested->Put(Key(5), std::string("b"));
    InternalErrorEvent read;
    try {
        read.Deserialize(*nested);
        ADD_FAILURE() << "read through a service level";
    } catch (const ContainerElementAccessError& error) {
        // The reader takes the level under key 1 for the root and asks for a type id at its key 1,
        // where this record has another container.
        EXPECT_EQ(1u, error.tag_id());
    }
    // The record holds "a" at key 4, so an empty text shows that the failed read did not reach the
    // event.
    EXPECT_EQ("", read.GetText());
}

// Records that start from values other than empty ones, or compare a parent level loosely.
TEST(ServiceEventRecordValue, DefaultsCopyAndEquality) {
    const TaskStorageOperationBaseEventData fresh;
    EXPECT_TRUE(fresh.TaskId == GUID_NULL);
    EXPECT_EQ(0, fresh.TaskValue);
    EXPECT_EQ(L"", fresh.TaskText);
    EXPECT_EQ(0, fresh.Operation);
    // Two parents up is the root record, whose creation time starts at -1 and not at 0 like the
    // numbers above.
    EXPECT_EQ(-1, fresh.Parent.Parent.CreationTime);

    TaskStorageOperationFailedEventData a;
    TaskStorageOperationFailedEventData b;
    // Changes only the last byte, which a comparison that stopped early would miss.
    b.Parent.TaskId.Data4[7] = 1;
    EXPECT_FALSE(a == b) << "GUIDs compare by all 16 bytes";
    // Removes the GUID difference, so the next check depends on the root text alone.
    b = a;
    b.Parent.Parent.Parent.SecondText = L"X";
    EXPECT_FALSE(a == b) << "the root level takes part";
    // Now the two records differ only in the case of one letter, "x" against "X".
    a.Parent.Parent.Parent.SecondText = L"x";
    EXPECT_FALSE(a == b) << "texts compare case-sensitively";
    // Copies a record with a value set three parents up, so the copy must carry the nested levels
    // too.
    const TaskStorageOperationFailedEventData copy(b);
    EXPECT_TRUE(copy == b);
    InternalErrorEventData c;
    InternalErrorEventData d;
    d.Text2 = "z";
    EXPECT_FALSE(c == d);
}

}  // namespace
