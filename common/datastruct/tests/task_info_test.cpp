// Task descriptors: constructors, copies and equality, the GUID element, the keyed form of every
// descriptor and task list in both containers, the version rule with its error lines, list reads
// that fail as a whole, and the VARIANT transport.
#include "record_test_support.h"

#include "basalt/serialization/errors.h"
#include "basalt/serialization/stldt_container.h"
#include "basalt/serialization/version.h"
#include "datastruct/task_filter_ser.h"
#include "datastruct/task_info_ser.h"
#include "datastruct/task_schedule_ser.h"

#include "com/owners.h"
#include "crt/time.h"
#include "testing/variant_builders.h"

#include <boost/smart_ptr/make_shared.hpp>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using namespace basalt::Serialization;
using datastruct_testing::kContainerKinds;
using Orvex::TaskCategory;
using Orvex::TaskHistoricalInfo;
using Orvex::TaskInfo;
using Orvex::TaskInfoList;
using Orvex::TaskPersistentInfo;
using Orvex::TaskRuntimeInfo;
using Orvex::TaskRuntimeInfoList;
using Orvex::TaskType;

// The first three parts all have their top bit set, so a part written as a signed number would
// show as negative in the element form test. The last eight bytes rise evenly, which makes a
// swapped pair visible.
constexpr GUID kTaskId = {
    0x8899AABB, 0xCCDD, 0xEEFF, {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77}};
// Made of extreme values: all bits set in the first two parts, then 1, then bytes of 0xFF, 0 and
// 0x80. It also serves as the starting value of read targets, where it differs from both kTaskId
// and the nil GUID.
constexpr GUID kRunId = {0xFFFFFFFF, 0xFFFF, 0x0001, {0xFF, 0, 0, 0, 0, 0, 0, 0x80}};

// The name holds a character beyond U+FFFF, which takes two wchar_t units on Windows. The creation
// time does not fit 32 bits, so a narrowed field would lose its upper part. It is passed in, not
// taken from the clock, so two calls give equal records.
TaskPersistentInfo SamplePersistent() {
    return TaskPersistentInfo(kTaskId, TaskType::OnDemand, TaskCategory::User,
                              L"\u041f\u0440\u043e\u0432\u0435\u0440\u043a\u0430 \U0001F600",
                              L"alias", L"a description long enough to leave the small buffer",
                              1234567890123LL);
}

// 255 is the largest value the one-byte percent field can hold, and nothing limits it to 100. The
// estimated finish stays at -1, the default, while the start time is set.
TaskRuntimeInfo SampleRuntime() {
    return TaskRuntimeInfo(kTaskId, kRunId, 3, 1, 255, 1600000000, -1);
}

// The completed time is 0, which differs from the default of -1, so a reader that confuses zero
// with "not set" is caught.
TaskHistoricalInfo SampleHistorical() {
    return TaskHistoricalInfo(kTaskId, kRunId, 11, 1500000000, 1500000100, 0, 99);
}

// Sets three fields away from their defaults and leaves the rest alone, so the record differs from
// a default schedule.
Orvex::Settings::TaskSchedule SampleSchedule() {
    Orvex::Settings::TaskSchedule s;
    s.Enable = true;
    s.Frequency = Orvex::Settings::TaskSchedule::kByAdministrationServer;
    s.StartTime = 3600;
    return s;
}

// Each call builds a new record equal to the earlier ones, so tests can compare a result with a
// second call instead of keeping a copy.
TaskInfo SampleInfo() {
    return TaskInfo(SamplePersistent(), SampleRuntime(), SampleHistorical(), SampleSchedule());
}

// Writes with write and reads into a copy of start with read, through one container kind.
template <class Record, class Write, class Read>
Record Carry(const datastruct_testing::ContainerKind& kind, const Record& written, Write write,
             Read read, Record start = Record()) {
    // The record is written through the container kind and then read over start, which is taken by
    // value, so the caller's object stays untouched. A start that differs from the written record
    // shows fields the reader does not set, which a default start would hide whenever the written
    // field is itself at its default.
    const auto container = kind.carry([&](IContainer& c) { write(written, c); });
    read(start, *container);
    return start;
}

// Catches constructors that drop or misplace an argument, or a creation time not taken now.
TEST(TaskPersistentInfo, Constructors) {
    // The clock is read before and after the constructors that take the current time, and each
    // creation time must lie between the two readings. An exact comparison would fail whenever a
    // second passes in between.
    const __time64_t before = _time64(nullptr);
    const TaskPersistentInfo none;
    const TaskPersistentInfo three(kTaskId, TaskType::OnAccess, TaskCategory::System);
    const TaskPersistentInfo five(kTaskId, TaskType::OnAccess, TaskCategory::System, L"n", L"d");
    const TaskPersistentInfo six(kTaskId, TaskType::OnAccess, TaskCategory::System, L"n", L"a",
                                 L"d");
    const __time64_t after = _time64(nullptr);
    const TaskPersistentInfo seven(kTaskId, TaskType::OnAccess, TaskCategory::System, L"n", L"a",
                                   L"d", 42);
    // The info member is a reference, so the loop can recognise the seven-argument record by its
    // address. With a copy here that comparison would never match, and the value 42 would be
    // tested against the clock range.
    struct Case {
        const char* label;
        const TaskPersistentInfo& info;
        bool with_id;
        const wchar_t *name, *alias, *description;
    } const cases[] = {
        {"none", none, false, L"", L"", L""},     {"three", three, true, L"", L"", L""},
        {"five", five, true, L"n", L"", L"d"},    {"six", six, true, L"n", L"a", L"d"},
        {"seven", seven, true, L"n", L"a", L"d"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_TRUE(IsEqualGUID(c.info.PersistentTaskId, c.with_id ? kTaskId : GUID_NULL));
        // with_id separates the default constructor from the others, so it also decides the
        // expected type and category: zero for the default record, the passed values for the rest.
        EXPECT_EQ(c.info.Type, c.with_id ? TaskType::OnAccess : TaskType{0});
        EXPECT_EQ(c.info.Category, c.with_id ? TaskCategory::System : TaskCategory{0});
        EXPECT_EQ(c.info.Name, c.name);
        EXPECT_EQ(c.info.Alias, c.alias);
        EXPECT_EQ(c.info.Description, c.description);
        // Only this record was given its time; it is also built after the second clock reading, so
        // the range below would not apply to it.
        if (&c.info == &seven) {
            EXPECT_EQ(c.info.CreationTime, 42);
        } else {
            EXPECT_GE(c.info.CreationTime, before);
            EXPECT_LE(c.info.CreationTime, after);
        }
    }

    // Records made at different seconds differ by their creation time alone.
    TaskPersistentInfo later = none;
    // The second record is copied and not default-constructed, because a new default would read
    // the clock again and might already differ.
    EXPECT_EQ(later, none);
    later.CreationTime += 1;
    EXPECT_NE(later, none);
}

// Catches runtime and historical defaults other than nil ids, state 0 and times -1, and
// constructors that misplace an argument.
TEST(TaskRuntimeInfo, DefaultsAndConstructors) {
    const TaskRuntimeInfo runtime;
    // Two separate defaults must be equal, which holds only because this record, unlike the
    // persistent one, does not read the clock.
    EXPECT_EQ(runtime, TaskRuntimeInfo());
    EXPECT_EQ(runtime, TaskRuntimeInfo(GUID_NULL, GUID_NULL, 0, 0, 0, -1, -1));
    const TaskRuntimeInfo r = SampleRuntime();
    EXPECT_TRUE(IsEqualGUID(r.PersistentTaskId, kTaskId));
    EXPECT_TRUE(IsEqualGUID(r.RuntimeTaskId, kRunId));
    // The states 3 and 1, the percent 255 and the two times all differ from each other, so any two
    // swapped constructor arguments fail one of these checks.
    EXPECT_EQ(r.CurrentState, 3);
    EXPECT_EQ(r.PreviousState, 1);
    EXPECT_EQ(r.CompletePercent, 255);
    EXPECT_EQ(r.StartTime, 1600000000);
    EXPECT_EQ(r.EstimatedFinishTime, -1);

    // This spells out the default: nil ids, state 0, three times at -1 and percent 0. A time of 0
    // would be a real moment, so it cannot stand for "none" here.
    EXPECT_EQ(TaskHistoricalInfo(), TaskHistoricalInfo(GUID_NULL, GUID_NULL, 0, -1, -1, -1, 0));
    const TaskHistoricalInfo h = SampleHistorical();
    EXPECT_TRUE(IsEqualGUID(h.LastRuntimeTaskId, kRunId));
    EXPECT_EQ(h.LastFinalState, 11);
    EXPECT_EQ(h.LastStartTime, 1500000000);
    EXPECT_EQ(h.LastFinishTime, 1500000100);
    EXPECT_EQ(h.LastCompletedTime, 0);
    EXPECT_EQ(h.LastCompletePercent, 99);

    // The shorter constructors must leave the parts they do not take at their defaults. The sample
    // history and schedule differ from the defaults, so the longer forms below also show that what
    // is passed does arrive.
    const TaskInfo two(SamplePersistent(), SampleRuntime());
    EXPECT_EQ(two.HistoricalInfo, TaskHistoricalInfo());
    EXPECT_EQ(two.ActualSchedule, Orvex::Settings::TaskSchedule());
    const TaskInfo three(SamplePersistent(), SampleRuntime(), SampleHistorical());
    EXPECT_EQ(three.HistoricalInfo, SampleHistorical());
    EXPECT_EQ(three.ActualSchedule, Orvex::Settings::TaskSchedule());
    EXPECT_EQ(SampleInfo().ActualSchedule, SampleSchedule());
}

// Catches an equality that skips a field of any part, and a copy that shares text storage.
TEST(TaskInfo, EqualityCoversEveryFieldAndCopiesAreDeep) {
    const TaskInfo source = SampleInfo();
    const TaskInfo copy = source;
    EXPECT_EQ(copy, source);
    // The description is too long for the small buffer inside the string, so its characters lie in
    // separate storage and equal addresses would mean sharing. With a short text the addresses
    // would differ in any case and prove nothing.
    EXPECT_NE(copy.PersistentInfo.Description.data(), source.PersistentInfo.Description.data());

    // Each entry changes one field to a value the sample does not have, for instance the final
    // state from 11 to 12. A new field in any part needs an entry here, or an equality that
    // forgets it goes unnoticed.
    const std::vector<std::pair<const char*, std::function<void(TaskInfo&)>>> changes = {
        {"persistent id", [](TaskInfo& t) { t.PersistentInfo.PersistentTaskId.Data4[7] ^= 1; }},
        {"type", [](TaskInfo& t) { t.PersistentInfo.Type = TaskType::OnAccess; }},
        {"category", [](TaskInfo& t) { t.PersistentInfo.Category = TaskCategory::Group; }},
        {"name", [](TaskInfo& t) { t.PersistentInfo.Name += L"x"; }},
        {"alias", [](TaskInfo& t) { t.PersistentInfo.Alias.clear(); }},
        {"description", [](TaskInfo& t) { t.PersistentInfo.Description[0] = L'A'; }},
        {"creation time", [](TaskInfo& t) { t.PersistentInfo.CreationTime = 0; }},
        {"runtime persistent id", [](TaskInfo& t) { t.RuntimeInfo.PersistentTaskId = GUID_NULL; }},
        {"runtime id", [](TaskInfo& t) { t.RuntimeInfo.RuntimeTaskId.Data1 = 0; }},
        {"current state", [](TaskInfo& t) { t.RuntimeInfo.CurrentState = 4; }},
        {"previous state", [](TaskInfo& t) { t.RuntimeInfo.PreviousState = 0; }},
        {"percent", [](TaskInfo& t) { t.RuntimeInfo.CompletePercent = 0; }},
        {"start", [](TaskInfo& t) { t.RuntimeInfo.StartTime = -1; }},
        {"estimate", [](TaskInfo& t) { t.RuntimeInfo.EstimatedFinishTime = 0; }},
        {"historical id", [](TaskInfo& t) { t.HistoricalInfo.PersistentTaskId.Data2 = 0; }},
        {"last run id", [](TaskInfo& t) { t.HistoricalInfo.LastRuntimeTaskId.Data3 = 0; }},
        {"final state", [](TaskInfo& t) { t.HistoricalInfo.LastFinalState = 12; }},
        {"last start", [](TaskInfo& t) { t.HistoricalInfo.LastStartTime = 1; }},
        {"last finish", [](TaskInfo& t) { t.HistoricalInfo.LastFinishTime = 1; }},
        {"last completed", [](TaskInfo& t) { t.HistoricalInfo.LastCompletedTime = 1; }},
        {"last percent", [](TaskInfo& t) { t.HistoricalInfo.LastCompletePercent = 100; }},
        {"schedule", [](TaskInfo& t) { t.ActualSchedule.RandomizationPeriod = 61; }},
    };
    for (const auto& [label, change] : changes) {
        // Every change starts from a new copy, so changes do not add up and each inequality is
        // owed to a single field.
        TaskInfo changed = source;
        change(changed);
        EXPECT_NE(changed, source) << label;
    }
}

// Catches lists compared by pointer, by length alone, or out of order.
TEST(TaskInfoList, EqualityByRecordsInOrder) {
    // a and a_again are separate objects with equal contents, so lists holding them compare equal
    // only if the records themselves are compared.
    const auto a = boost::make_shared<TaskRuntimeInfo>(SampleRuntime());
    const auto b = boost::make_shared<TaskRuntimeInfo>();
    const auto a_again = boost::make_shared<TaskRuntimeInfo>(SampleRuntime());
    EXPECT_TRUE(Orvex::AreListsEqual(TaskRuntimeInfoList{}, TaskRuntimeInfoList{}));
    EXPECT_TRUE(Orvex::AreListsEqual(TaskRuntimeInfoList{a, b}, TaskRuntimeInfoList{a_again, b}));
    EXPECT_FALSE(Orvex::AreListsEqual(TaskRuntimeInfoList{a, b}, TaskRuntimeInfoList{b, a}));
    EXPECT_FALSE(Orvex::AreListsEqual(TaskRuntimeInfoList{a}, TaskRuntimeInfoList{a, b}));
    // A null entry must be handled without being dereferenced: it is unequal to a record but equal
    // to another null in the same place.
    EXPECT_FALSE(Orvex::AreListsEqual(TaskRuntimeInfoList{a}, TaskRuntimeInfoList{nullptr}));
    EXPECT_TRUE(Orvex::AreListsEqual(TaskRuntimeInfoList{nullptr}, TaskRuntimeInfoList{nullptr}));

    const auto info = boost::make_shared<TaskInfo>(SampleInfo());
    const auto other = boost::make_shared<TaskInfo>(SampleInfo());
    EXPECT_TRUE(Orvex::AreListsEqual(TaskInfoList{info}, TaskInfoList{other}));
    // The record is changed through its pointer, so the next list built from it holds the changed
    // contents, and only the nested schedule differs.
    other->ActualSchedule.Enable = false;
    EXPECT_FALSE(Orvex::AreListsEqual(TaskInfoList{info}, TaskInfoList{other}));

    const auto p = boost::make_shared<TaskPersistentInfo>(SamplePersistent());
    EXPECT_TRUE(Orvex::AreListsEqual(
        Orvex::TaskPersistentInfoList{p},
        Orvex::TaskPersistentInfoList{boost::make_shared<TaskPersistentInfo>(*p)}));
}

// Catches GUID items in the wrong order or of the wrong width, a version element in the nested
// container, or a nil GUID not written as eleven zeros.
TEST(TaskGuid, ElementForm) {
    // A GUID is written as a container under the given tag holding one array named UUID with 1 + 2
    // + 8 = 11 items: the 32-bit part, the two 16-bit parts and the eight bytes.
    const Tag tag(1, L"PersistentTaskId");
    const platform::unique_variant v = datastruct_testing::VariantOf([&](IContainer& c) {
        Orvex::WriteGuid(c, tag, kTaskId);
        Orvex::WriteGuid(c, Tag(2, L"RuntimeTaskId"), GUID_NULL);
    });
    // The items are the parts of kTaskId in decimal: 0x8899AABB is 2291772091, 0xCCDD is 52445,
    // 0xEEFF is 61183 and 0x11 is 17. Neither container has a version element, and the nil GUID
    // still gets all eleven items.
    EXPECT_EQ(platform::testing::Describe(*v.get()),
              L"{'PersistentTaskId'={'UUID'=(UI4 2291772091, UI2 52445, UI2 61183, UI1 0, UI1 17, "
              L"UI1 34, UI1 51, UI1 68, UI1 85, UI1 102, UI1 119)}, "
              L"'RuntimeTaskId'={'UUID'=(UI4 0, UI2 0, UI2 0, UI1 0, UI1 0, UI1 0, UI1 0, UI1 0, "
              L"UI1 0, UI1 0, UI1 0)}}");

    for (const auto& kind : kContainerKinds) {
        SCOPED_TRACE(kind.label);
        for (const GUID& written : {kTaskId, kRunId, GUID_NULL}) {
            const auto container =
                kind.carry([&](IContainer& c) { Orvex::WriteGuid(c, tag, written); });
            // The target starts as kRunId, so for the other two GUIDs a reader that does nothing
            // is caught; for kRunId itself that would pass unnoticed.
            GUID read = kRunId;
            Orvex::ReadGuid(*container, tag, read);
            EXPECT_TRUE(IsEqualGUID(read, written));
        }
    }

    // The tree keeps item widths: a GUID written with other widths is refused, the target kept.
    const auto tree = StlDTree::CreateContainer();
    // The count is right but every item is a LONG, so the refusal can come only from the item
    // types and not from the length.
    const auto items = tree->CreateContainer(tag)->CreateArray(Tag(1, L"UUID"), 11);
    for (std::size_t i = 0; i < 11; ++i) items->Set(i, LONG{1});
    GUID read = kRunId;
    EXPECT_THROW(Orvex::ReadGuid(*tree, tag, read), ArrayElementAccessError);
    EXPECT_TRUE(IsEqualGUID(read, kRunId));
    const auto short_tree = StlDTree::CreateContainer();
    // One item fewer than a GUID needs. As above, the target must keep its former value, so parts
    // may not be stored before the whole array has been read.
    short_tree->CreateContainer(tag)->CreateArray(Tag(1, L"UUID"), 10);
    EXPECT_THROW(Orvex::ReadGuid(*short_tree, tag, read), ArrayElementAccessError);
    EXPECT_TRUE(IsEqualGUID(read, kRunId));
}

// Catches a key, type or order of the runtime descriptor other than the service's.
TEST(TaskRuntimeInfo, VariantForm) {
    const platform::unique_variant v = datastruct_testing::VariantOf(
        [](IContainer& c) { Orvex::TaskRuntimeInfoSerializer::Write(TaskRuntimeInfo(), c); });
    const std::wstring nil =
        L"{'UUID'=(UI4 0, UI2 0, UI2 0, UI1 0, UI1 0, UI1 0, UI1 0, UI1 0, UI1 0, UI1 0, UI1 0)}";
    // The two times travel as decimal text and the percent as one unsigned byte, while the states
    // are I4. Both GUIDs are nested containers, as the GUID test above describes them.
    EXPECT_EQ(platform::testing::Describe(*v.get()),
              L"{'__VersionInfo'=(UI2 1, UI2 0), 'PersistentTaskId'=" + nil +
                  L", 'RuntimeTaskId'=" + nil +
                  L", 'CurrentState'=I4 0, 'PreviousState'=I4 0, 'CompletePercent'=UI1 0, "
                  L"'StartTime'=BSTR '-1', 'EstimatedFinishTime'=BSTR '-1'}");
}

// Catches a field lost in either container for each descriptor.
TEST(TaskInfo, RoundTripsThroughBothContainers) {
    namespace P = Orvex::TaskPersistentInfoSerializer;
    namespace R = Orvex::TaskRuntimeInfoSerializer;
    namespace H = Orvex::TaskHistoricalInfoSerializer;
    namespace I = Orvex::TaskInfoSerializer;
    for (const auto& kind : kContainerKinds) {
        SCOPED_TRACE(kind.label);
        EXPECT_EQ(Carry(kind, SamplePersistent(), P::Write, P::Read), SamplePersistent());
        EXPECT_EQ(Carry(kind, SampleRuntime(), R::Write, R::Read), SampleRuntime());
        EXPECT_EQ(Carry(kind, SampleHistorical(), H::Write, H::Read), SampleHistorical());
        EXPECT_EQ(Carry(kind, SampleInfo(), I::Write, I::Read), SampleInfo());
        // Kept in one object because a second TaskInfo() could carry a later creation time. It is
        // read over a filled sample, so the reader must also set empty texts, nil ids and -1
        // times, and not just fields that hold something.
        const TaskInfo defaults;
        EXPECT_EQ(Carry(kind, defaults, I::Write, I::Read, SampleInfo()), defaults);
    }
}

// Catches list items lost, reordered or merged, and an empty list not written as zero items.
TEST(TaskInfoList, RoundTripsThroughBothContainers) {
    namespace L = Orvex::TaskInfoListSerializer;
    namespace RL = Orvex::TaskRuntimeInfoListSerializer;
    // The second record differs from the first only in its name and the third is a default one, so
    // a reordered, repeated or merged item changes the list.
    TaskInfo second = SampleInfo();
    second.PersistentInfo.Name = L"second";
    const TaskInfoList infos = {boost::make_shared<TaskInfo>(SampleInfo()),
                                boost::make_shared<TaskInfo>(second),
                                boost::make_shared<TaskInfo>(TaskInfo())};
    const TaskRuntimeInfoList runs = {boost::make_shared<TaskRuntimeInfo>(),
                                      boost::make_shared<TaskRuntimeInfo>(SampleRuntime())};
    // Reads start from a list that already has one record and must replace it. A reader that
    // appends would give four items instead of three, and one item instead of none for the empty
    // list.
    const TaskInfoList old = {boost::make_shared<TaskInfo>()};
    for (const auto& kind : kContainerKinds) {
        SCOPED_TRACE(kind.label);
        EXPECT_TRUE(Orvex::AreListsEqual(Carry(kind, infos, L::Write, L::Read, old), infos));
        EXPECT_TRUE(Orvex::AreListsEqual(Carry(kind, TaskInfoList{}, L::Write, L::Read, old),
                                         TaskInfoList{}));
        EXPECT_TRUE(Orvex::AreListsEqual(Carry(kind, runs, RL::Write, RL::Read), runs));
        const auto empty = kind.carry([](IContainer& c) { L::Write(TaskInfoList{}, c); });
        // An empty list must still have its Items array, with size 0; leaving the element out
        // would be a different form.
        EXPECT_EQ(empty->GetArray(Tag(1, L"Items"))->Size(), 0u);
    }
}

// One reader of the version table: writes a sample, rewrites its version and reads it.
struct VersionCase {
    // One row of the version table. The file and the two lines are what the raised error must
    // report for a version that is too new or too old; they are fixed expected values and do not
    // follow the position of code in the present sources.
    const char* label;
    const char* file;
    int too_new_line;
    int too_old_line;
    // Writes the sample.
    std::function<void(IContainer&)> write;
    // Reads into a default record; a failed read must leave it as it was.
    std::function<void(const IContainer&)> read_leaves_target;
};

// Hides the record type behind two std::function members, so that readers of seven different
// records fit in one table. Write and Read are deduced, so the serializer functions can be passed
// by name.
template <class Record, class Write, class Read>
VersionCase MakeVersionCase(const char* label, const char* file, int too_new, int too_old,
                            Record sample, Write write, Read read) {
    // The lambdas hold the sample and the functions by value, because they are called long after
    // this function's parameters are gone.
    return {label,
            file,
            too_new,
            too_old,
            [sample, write](IContainer& c) { write(sample, c); },
            [read](const IContainer& c) {
                Record target;
                // Copied from the target and not default-constructed again: a default TaskInfo
                // takes its creation time from the clock, and two of them could differ by a
                // second.
                const Record before = target;
                try {
                    read(target, c);
                } catch (...) {
                    // ADD_FAILURE records the failure and goes on, so the error is still passed to
                    // the caller, which checks its type, line and file. For the list readers the
                    // target begins empty, so any item left behind shows up as a change.
                    if (!(target == before)) ADD_FAILURE() << "target changed";
                    throw;
                }
            }};
}

// Catches a reader that accepts another major, rejects a newer minor, or reports a line or file
// other than the service's readers do; and a refused record that changed the target.
TEST(TaskInfo, VersionRuleWithErrorLines) {
    const char* const info_file = "common/datastruct/TaskInfoSer";
    // Each reader has its own pair of lines, so an error raised by a nested reader instead of the
    // tested one is told apart. The list samples contain one default record each.
    const VersionCase readers[] = {
        MakeVersionCase("persistent", info_file, 79, 85, SamplePersistent(),
                        Orvex::TaskPersistentInfoSerializer::Write,
                        Orvex::TaskPersistentInfoSerializer::Read),
        MakeVersionCase("runtime", info_file, 241, 247, SampleRuntime(),
                        Orvex::TaskRuntimeInfoSerializer::Write,
                        Orvex::TaskRuntimeInfoSerializer::Read),
        MakeVersionCase("historical", info_file, 403, 409, SampleHistorical(),
                        Orvex::TaskHistoricalInfoSerializer::Write,
                        Orvex::TaskHistoricalInfoSerializer::Read),
        MakeVersionCase("task info", info_file, 496, 502, SampleInfo(),
                        Orvex::TaskInfoSerializer::Write, Orvex::TaskInfoSerializer::Read),
        MakeVersionCase("runtime list", info_file, 322, 328,
                        TaskRuntimeInfoList{boost::make_shared<TaskRuntimeInfo>()},
                        Orvex::TaskRuntimeInfoListSerializer::Write,
                        Orvex::TaskRuntimeInfoListSerializer::Read),
        MakeVersionCase("task info list", info_file, 565, 571,
                        TaskInfoList{boost::make_shared<TaskInfo>()},
                        Orvex::TaskInfoListSerializer::Write, Orvex::TaskInfoListSerializer::Read),
        MakeVersionCase("filter", "common/datastruct/TaskFilterSer", 71, 77, Orvex::TaskFilter(),
                        Orvex::TaskFilterSerializer::Write, Orvex::TaskFilterSerializer::Read),
    };
    // Only the major number decides: 1.0 and 1.7 are read, 2.0 is too new, and 0.5 and 0.0 are too
    // old.
    struct Version {
        std::uint16_t major, minor;
        int expect;  // 0 read, 1 too new, -1 too old
    } const versions[] = {{1, 0, 0}, {1, 7, 0}, {2, 0, 1}, {0, 5, -1}, {0, 0, -1}};
    for (const auto& kind : kContainerKinds) {
        for (const VersionCase& reader : readers) {
            for (const Version& v : versions) {
                SCOPED_TRACE(testing::Message() << kind.label << ", " << reader.label << " "
                                                << v.major << "." << v.minor);
                // The complete record is written first and its version is then written again under
                // the same tag, which must replace the earlier one. Everything else stays valid,
                // so a refusal can come only from the version.
                const auto container = kind.carry([&](IContainer& c) {
                    reader.write(c);
                    WriteVersion(c, kVersionInfoTag, v.major, v.minor);
                });
                try {
                    reader.read_leaves_target(*container);
                    // Reached when the reader accepted the record, which is right only for major
                    // 1. An error of another type is not caught below and fails the test.
                    EXPECT_EQ(v.expect, 0);
                } catch (const IncompatibleVersionError& e) {
                    // For an accepted version this would choose the too-old line, but the last
                    // check in this block already fails any error raised for such a version.
                    EXPECT_EQ(e.context()->line(),
                              v.expect > 0 ? reader.too_new_line : reader.too_old_line);
                    EXPECT_STREQ(e.context()->file(), reader.file);
                    EXPECT_NE(v.expect, 0);
                }
            }
        }
    }
}

// Catches a nested record whose own version is not checked, and a partial read left behind.
TEST(TaskInfo, NestedVersionAndMissingPartLeaveTheRecordAsItWas) {
    // The target holds sample values and the written record holds defaults, so even one part
    // copied before the failure makes the target differ from start.
    const TaskInfo start = SampleInfo();
    const TaskInfo written;
    for (const auto& kind : kContainerKinds) {
        SCOPED_TRACE(kind.label);
        const auto bad_schedule = kind.carry([&](IContainer& c) {
            Orvex::TaskInfoSerializer::Write(written, c);
            // Only the schedule's own version becomes 2.0; the outer record keeps 1.0. The refusal
            // must therefore come from the check made by the nested reader.
            WriteVersion(*c.GetContainer(Tag(4, L"ActualSchedule")), kVersionInfoTag, 2, 0);
        });
        TaskInfo target = start;
        try {
            Orvex::TaskInfoSerializer::Read(target, *bad_schedule);
            ADD_FAILURE() << "no error";
        } catch (const IncompatibleVersionError& e) {
            // The line belongs to the schedule reader. The task record's own check would report
            // 496, so this shows which of the two refused.
            EXPECT_EQ(e.context()->line(), 116);
        }
        EXPECT_EQ(target, start);
    }
    const auto tree = StlDTree::CreateContainer();
    Orvex::TaskInfoSerializer::Write(written, *tree);
    // Uses the in-memory tree directly because it reports a missing element as an error, whereas a
    // received VARIANT container reads a missing record as an empty one.
    const auto partial = StlDTree::CreateContainer();
    // The outer version has to be valid here, or the reader would stop at it and never get to the
    // missing part.
    WriteVersion(*partial, kVersionInfoTag, 1, 0);
    Orvex::TaskPersistentInfoSerializer::Write(
        written.PersistentInfo, *partial->CreateContainer(Tag(1, L"PersistentInfo")));
    TaskInfo target = start;
    try {
        Orvex::TaskInfoSerializer::Read(target, *partial);
        ADD_FAILURE() << "no error";
    } catch (const ContainerElementAccessError& e) {
        // Tag 2 is RuntimeInfo, the first part absent after PersistentInfo with tag 1, so the
        // first part was read before the failure, and the check below shows that it was not kept.
        EXPECT_EQ(e.tag_id(), 2u);
        EXPECT_EQ(e.access_kind(), kElementNotFound);
    }
    EXPECT_EQ(target, start);
}

// The received form of a list of three task records whose third lacks its schedule.
platform::unique_variant ListWithoutThirdSchedule() {
    // Built part by part because TaskInfoSerializer::Write writes all four parts and could not
    // leave one out. The tags and names must therefore match those the reader looks for.
    const auto writer = ComVariant::CreateContainer();
    WriteVersion(*writer, kVersionInfoTag, 1, 0);
    const auto items = writer->CreateArray(Tag(1, L"Items"), 3);
    // Every item repeats the form of a single task record: its own version, then the parts under
    // tags 1 to 4.
    for (std::size_t i = 0; i < 3; ++i) {
        const auto item = items->CreateContainer(i);
        const TaskInfo info = SampleInfo();
        WriteVersion(*item, kVersionInfoTag, 1, 0);
        Orvex::TaskPersistentInfoSerializer::Write(
            info.PersistentInfo, *item->CreateContainer(Tag(1, L"PersistentInfo")));
        Orvex::TaskRuntimeInfoSerializer::Write(info.RuntimeInfo,
                                                *item->CreateContainer(Tag(2, L"RuntimeInfo")));
        Orvex::TaskHistoricalInfoSerializer::Write(
            info.HistoricalInfo, *item->CreateContainer(Tag(3, L"HistoricalInfo")));
        // The first two records are complete, so the reader gets through them before the third one
        // fails. This is what makes a list that was filled too early visible.
        if (i != 2) {
            Orvex::Settings::TaskScheduleSerializer::Write(
                info.ActualSchedule, *item->CreateContainer(Tag(4, L"ActualSchedule")));
        }
    }
    platform::unique_variant v;
    EXPECT_EQ(writer->GetComVariant(v.get()), S_OK);
    return v;
}

// Catches a list reader that keeps the items read before a failing one, FromVariant functions
// that let an error escape or change their target, and ToVariant that touches a VARIANT it
// could not fill.
TEST(TaskInfoSerializer, VariantTransport) {
    const TaskInfoList original = {boost::make_shared<TaskInfo>(TaskInfo())};
    TaskInfoList list = original;
    // The VARIANT is a temporary that lives until the end of this statement, so it is valid for
    // the whole call.
    EXPECT_FALSE(
        Orvex::TaskInfoListSerializer::FromVariant(*ListWithoutThirdSchedule().get(), list));
    ASSERT_EQ(list.size(), 1u);
    // The elements are shared pointers, so this compares addresses: the list must still hold the
    // very same record, not an equal one.
    EXPECT_EQ(list[0], original[0]);
    // The reader itself raises an error and keeps the list too (the received container reads a
    // missing record as an empty one, which lacks its version).
    const auto received = ComVariant::CreateContainerFromVariant(*ListWithoutThirdSchedule().get());
    // Read lets the error out, while FromVariant above turns the same input into false. Both must
    // leave the list untouched.
    EXPECT_THROW(Orvex::TaskInfoListSerializer::Read(list, *received), InvalidDataError);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0], original[0]);

    const TaskInfo start = SampleInfo();
    const platform::unique_variant text = platform::testing::Text(L"not a container");
    const platform::unique_variant bytes = platform::testing::Bytes({0, 0, 0, 0, 0, 0, 0, 0});
    const platform::unique_variant empty = platform::testing::Empty();
    // A text, a plain byte array and an empty VARIANT are no containers at all, so the refusal
    // comes before any record is looked at. Each target is built anew for every input and holds
    // sample values, so both clearing and filling it would be noticed.
    for (const VARIANT* received : {text.get(), bytes.get(), empty.get()}) {
        TaskInfo info = start;
        EXPECT_FALSE(Orvex::TaskInfoSerializer::FromVariant(*received, info));
        EXPECT_EQ(info, start);
        TaskRuntimeInfo runtime = SampleRuntime();
        EXPECT_FALSE(Orvex::TaskRuntimeInfoSerializer::FromVariant(*received, runtime));
        EXPECT_EQ(runtime, SampleRuntime());
        TaskHistoricalInfo historical = SampleHistorical();
        EXPECT_FALSE(Orvex::TaskHistoricalInfoSerializer::FromVariant(*received, historical));
        EXPECT_EQ(historical, SampleHistorical());
        TaskRuntimeInfoList runs = {boost::make_shared<TaskRuntimeInfo>()};
        EXPECT_FALSE(Orvex::TaskRuntimeInfoListSerializer::FromVariant(*received, runs));
        // The size is enough here: the list began with one record, and a reader that cleared it or
        // added to it would change the count.
        EXPECT_EQ(runs.size(), 1u);
    }

    // Each record through its own VARIANT.
    platform::unique_variant v = platform::testing::I4(5);
    // The VARIANT already holds the number 5, so this also shows that ToVariant replaces an
    // earlier value and does not require an empty one.
    ASSERT_TRUE(Orvex::TaskInfoSerializer::ToVariant(SampleInfo(), v.get()));
    EXPECT_EQ(v->vt, VT_ARRAY | VT_VARIANT);
    // The container travels as a two-dimensional array of VARIANTs; receivers depend on that
    // shape.
    EXPECT_EQ(SafeArrayGetDim(v->parray), 2u);
    TaskInfo info;
    ASSERT_TRUE(Orvex::TaskInfoSerializer::FromVariant(*v.get(), info));
    EXPECT_EQ(info, SampleInfo());

    // The same VARIANT is used again while it still holds the array of the previous record, which
    // the new one must replace. The targets below start from defaults that differ from the
    // samples.
    ASSERT_TRUE(Orvex::TaskRuntimeInfoSerializer::ToVariant(SampleRuntime(), v.get()));
    TaskRuntimeInfo runtime;
    ASSERT_TRUE(Orvex::TaskRuntimeInfoSerializer::FromVariant(*v.get(), runtime));
    EXPECT_EQ(runtime, SampleRuntime());

    ASSERT_TRUE(Orvex::TaskHistoricalInfoSerializer::ToVariant(SampleHistorical(), v.get()));
    TaskHistoricalInfo historical;
    ASSERT_TRUE(Orvex::TaskHistoricalInfoSerializer::FromVariant(*v.get(), historical));
    EXPECT_EQ(historical, SampleHistorical());

    const TaskInfoList infos = {boost::make_shared<TaskInfo>(SampleInfo()),
                                boost::make_shared<TaskInfo>()};
    ASSERT_TRUE(Orvex::TaskInfoListSerializer::ToVariant(infos, v.get()));
    // The target still holds the one record left from the failed reads above and must end with
    // exactly the two that were written, so the old one may not remain in front.
    ASSERT_TRUE(Orvex::TaskInfoListSerializer::FromVariant(*v.get(), list));
    EXPECT_TRUE(Orvex::AreListsEqual(list, infos));

    const TaskRuntimeInfoList runs = {boost::make_shared<TaskRuntimeInfo>(SampleRuntime())};
    ASSERT_TRUE(Orvex::TaskRuntimeInfoListSerializer::ToVariant(runs, v.get()));
    TaskRuntimeInfoList read_runs;
    ASSERT_TRUE(Orvex::TaskRuntimeInfoListSerializer::FromVariant(*v.get(), read_runs));
    EXPECT_TRUE(Orvex::AreListsEqual(read_runs, runs));

    // A list with a null element and a null out are refused; the VARIANT keeps its value.
    platform::unique_variant kept = platform::testing::I4(7);
    // The records are reached through pointers and a null one has nothing to write, so the whole
    // list is refused. The destination must still be the I4 with value 7 afterwards, which means
    // it may be filled only once writing has succeeded.
    EXPECT_FALSE(Orvex::TaskInfoListSerializer::ToVariant(TaskInfoList{nullptr}, kept.get()));
    EXPECT_FALSE(
        Orvex::TaskRuntimeInfoListSerializer::ToVariant(TaskRuntimeInfoList{nullptr}, kept.get()));
    EXPECT_EQ(kept->vt, VT_I4);
    EXPECT_EQ(kept->lVal, 7);
    // Here the record is valid and only the destination is null, which must give false and not an
    // access through the pointer.
    EXPECT_FALSE(Orvex::TaskInfoSerializer::ToVariant(SampleInfo(), nullptr));
}

}  // namespace
