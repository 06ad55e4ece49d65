/*
 * Checks how the descriptor, schedule and run-as loaders turn an older installation's registry
 * keys into current task records. Each test walks a table of cases: WriteTask puts the values
 * below a task key of the case's own, the loader runs over a record already filled with marker
 * values, and the outcome is compared field by field. Markers matter because the loaders write as
 * they read and stop at a value they need, so even a false result leaves earlier fields changed.
 * Value names come from GetRegConstant by entry and layout, and the three tests use layouts 0, 1
 * and 2.
 */
#include "settings_export/task_loaders.h"

#include "older_registry_support.h"

#include "settings_export/reg_constants.h"

#include "rpc/uuid.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace Orvex::Migration::testing {
namespace {

using TaskLoadersTest = OlderRegistryTest;
using Schedule = Settings::TaskSchedule;

// Entry 0x0C gives the parent key of the tasks in the given layout, and the task's own key sits
// directly below it.
std::wstring TaskKey(int layout, const std::wstring& name) {
    return GetRegConstant(0x0C, layout) + L"\\" + name;
}

// A value of the task key (or of its sub-key) by table entry.
struct Value {
    const wchar_t* sub_key;  // empty: the task key
    int entry;
    // Selects which of the next two fields is written: string when true, number when false. It
    // lets a case store a value under the right name but with the wrong registry type.
    bool text;
    DWORD number;
    const wchar_t* string;
};

Value Number(int entry, DWORD number, const wchar_t* sub_key = L"") {
    return {sub_key, entry, false, number, nullptr};
}
Value Text(int entry, const wchar_t* text, const wchar_t* sub_key = L"") {
    return {sub_key, entry, true, 0, text};
}

// Writes the values below the task key; a value with the entry -1 only makes its key.
void WriteTask(const std::wstring& key, const std::vector<Value>& values, int layout) {
    // The task key is created even when a case has no values. That keeps a task without a schedule
    // or runas sub-key distinct from a task that does not exist.
    std::vector<RegistryEntry> entries{KeyEntry(key)};
    for (const Value& v : values) {
        // The sub-key may itself be a path, as in runas\password.
        const std::wstring path = *v.sub_key == L'\0' ? key : key + L"\\" + v.sub_key;
        if (v.entry < 0) {
            entries.push_back(KeyEntry(path));
        } else if (v.text) {
            entries.push_back(StringEntry(path, GetRegConstant(v.entry, layout), v.string));
        } else {
            entries.push_back(DwordEntry(path, GetRegConstant(v.entry, layout), v.number));
        }
    }
    // A fatal assertion returns from this helper alone, so the calling test goes on with its case.
    ASSERT_EQ(WriteEntries(entries), ERROR_SUCCESS);
}

// Catches a wrong type or category mapping, a case-blind type text, and a result or record
// that does not stop at a missing origin.
TEST_F(TaskLoadersTest, DescriptorFromTypeOriginAndTexts) {
    // There is no field for the description, because it is expected to equal the name.
    struct Case {
        const char* label;
        std::vector<Value> values;
        bool ok;
        TaskType type;
        TaskCategory category;
        const wchar_t* name;
        const wchar_t* alias;
    };
    // Read the expectations against the starting record: type 7, category 3 and the texts "old".
    // Type 0 therefore means that the loader wrote it for an unknown or absent type, while
    // category 3 in the last two cases means that it was never reached. The origin stored as text
    // has a name beside it that must stay unread, since loading stops at the origin. Origin 3
    // becomes category 0, so the number is mapped and not cast.
    const Case cases[] = {
        {"ods, system",
         {Text(0x7B, L"ods"), Number(0x7C, 1), Text(0x78, L"Full scan"), Text(0x79, L"full")},
         true,
         TaskType::OnDemand,
         TaskCategory::System,
         L"Full scan",
         L"full"},
        {"upper-case type",
         {Text(0x7B, L"ODS"), Number(0x7C, 2)},
         true,
         TaskType{0},
         TaskCategory::User,
         L"old",
         L"old"},
        {"no type", {Number(0x7C, 2)}, true, TaskType{0}, TaskCategory::User, L"old", L"old"},
        {"oas, origin 3",
         {Text(0x7B, L"oas"), Number(0x7C, 3)},
         true,
         TaskType::OnAccess,
         TaskCategory{0},
         L"old",
         L"old"},
        {"updater",
         {Text(0x7B, L"updater"), Number(0x7C, 1)},
         true,
         TaskType::UpdateBases,
         TaskCategory::System,
         L"old",
         L"old"},
        {"rollback",
         {Text(0x7B, L"rollback"), Number(0x7C, 1)},
         true,
         TaskType::RollbackBases,
         TaskCategory::System,
         L"old",
         L"old"},
        {"other type",
         {Text(0x7B, L"scanner"), Number(0x7C, 1)},
         true,
         TaskType{0},
         TaskCategory::System,
         L"old",
         L"old"},
        {"origin as text",
         {Text(0x7B, L"ods"), Text(0x7C, L"2"), Text(0x78, L"Name")},
         false,
         TaskType::OnDemand,
         TaskCategory{3},
         L"old",
         L"old"},
        {"no origin",
         {Text(0x7B, L"oas")},
         false,
         TaskType::OnAccess,
         TaskCategory{3},
         L"old",
         L"old"},
    };
    int index = 0;
    for (const Case& c : cases) {
        // A new key for each case, so values of an earlier case cannot leak into a later one.
        const std::wstring key = TaskKey(0, L"task" + std::to_wstring(index++));
        WriteTask(key, c.values, 0);
        // The id starts as the null GUID and the type and category hold numbers no case should
        // produce by loading.
        TaskPersistentInfo info(GUID_NULL, TaskType{7}, TaskCategory{3}, L"old", L"old", L"old");
        // Taken from the constructed record, because the loader is expected to leave the creation
        // time alone.
        const __time64_t created = info.CreationTime;
        EXPECT_EQ(TaskPersistentInfoLoader(key, 0).Load(info), c.ok) << c.label;
        RPC_STATUS status = 0;
        // Holds for the failing cases too: a new id is already assigned when the loader stops at
        // the origin.
        EXPECT_FALSE(UuidIsNil(&info.PersistentTaskId, &status)) << c.label;
        EXPECT_EQ(info.Type, c.type) << c.label;
        EXPECT_EQ(info.Category, c.category) << c.label;
        EXPECT_EQ(info.Name, c.name) << c.label;
        EXPECT_EQ(info.Alias, c.alias) << c.label;
        EXPECT_EQ(info.Description, c.name) << c.label << ": the name's value";
        EXPECT_EQ(info.CreationTime, created) << c.label;
    }

    // A missing key changes nothing; two loads give two ids.
    TaskPersistentInfo untouched;
    // The whole record is compared, so here not even a new id may be assigned, unlike a load that
    // fails at the origin.
    const TaskPersistentInfo before = untouched;
    EXPECT_FALSE(TaskPersistentInfoLoader(TaskKey(0, L"missing"), 0).Load(untouched));
    EXPECT_EQ(untouched, before);
    TaskPersistentInfo first;
    TaskPersistentInfo second;
    // The first case's key is still in place. Loading it twice shows that ids are generated and
    // not read or derived from the key.
    ASSERT_TRUE(TaskPersistentInfoLoader(TaskKey(0, L"task0"), 0).Load(first));
    ASSERT_TRUE(TaskPersistentInfoLoader(TaskKey(0, L"task0"), 0).Load(second));
    EXPECT_NE(std::memcmp(&first.PersistentTaskId, &second.PersistentTaskId, sizeof(GUID)), 0);
}

// A schedule whose every field differs from what the loader may write, to see what it touched.
Schedule Marked() {
    Schedule s;
    s.Enable = true;
    s.ActivateTime = 12345;
    // Outside the frequencies the cases expect, so a frequency that was not written stands out.
    s.Frequency = static_cast<Schedule::FrequencyType>(99);
    s.UnitCount = 9;
    s.DaysOfWeek = 0x7F;
    s.StartTime = 11;
    // The one flag that starts false: the suspend cases turn it on, and starting from true would
    // hide whether they did.
    s.EnableSuspend = false;
    s.SuspendFrom = 22;
    s.SuspendTill = 33;
    s.RunMissedTasks = true;
    return s;
}

// Catches wrong frequency and unit count mappings, weekday bits, times of day, and results
// that do not fail at the values the schedule needs.
TEST_F(TaskLoadersTest, ScheduleFromModeTypeAndTimes) {
    const wchar_t* kSchedule = L"schedule";
    const wchar_t* kSuspend = L"smode";
    struct Case {
        const char* label;
        std::vector<Value> values;
        bool ok;
        std::function<void(Schedule&)> expect;  // applied to Marked()
    };
    // The entries as the cases use them: 0x49 is the mode, 0x4A the type, 0x4C and 0x4D the hour
    // and day counts, 0x4E to 0x54 the weekdays from Monday to Sunday, 0x55 the skipped-run flag,
    // 0x5B and 0x5A the start time's switch and value, and 0x57 to 0x59 the suspend switch, start
    // and end. Types 1, 2 and 3 are hourly, daily and weekly.
    const Case cases[] = {
        {"mode 2 reads no type",
         {Number(0x49, 2, kSchedule), Number(0x55, 0, kSchedule)},
         true,
         [](Schedule& s) {
             // Mode 2 fixes the frequency and count by itself, so the absent type is no error
             // here, though it is in the "no Type" case.
             s.Frequency = Schedule::kHourly;
             s.UnitCount = 1;
             s.RunMissedTasks = false;
         }},
        {"mode 0, daily every 3 days",
         {Number(0x49, 0, kSchedule), Number(0x4A, 2, kSchedule), Number(0x4D, 3, kSchedule),
          Number(0x55, 1, kSchedule)},
         true,
         [](Schedule& s) {
             // Mode 0 switches the schedule off, but its type and count are still loaded.
             s.Enable = false;
             s.Frequency = Schedule::kDaily;
             s.UnitCount = 3;
         }},
        {"hourly without HoursCount",
         {Number(0x49, 1, kSchedule), Number(0x4A, 1, kSchedule), Number(0x55, 1, kSchedule)},
         true,
         [](Schedule& s) {
             s.Frequency = Schedule::kHourly;
             // An absent count is written as 0 and does not fail the load; the marker 9 must not
             // survive.
             s.UnitCount = 0;
         }},
        {"hourly count's low 16 bits",
         {Number(0x49, 1, kSchedule), Number(0x4A, 1, kSchedule), Number(0x4C, 0x10005, kSchedule),
          Number(0x55, 1, kSchedule)},
         true,
         [](Schedule& s) {
             s.Frequency = Schedule::kHourly;
             // 0x10005 keeps its low half, 0x0005.
             s.UnitCount = 5;
         }},
        {"type 4 is not scheduled",
         {Number(0x49, 1, kSchedule), Number(0x4A, 4, kSchedule), Number(0x55, 1, kSchedule)},
         true,
         [](Schedule& s) { s.Frequency = Schedule::kNoSchedule; }},
        {"type 6 and 7",
         {Number(0x49, 1, kSchedule), Number(0x4A, 6, kSchedule), Number(0x55, 1, kSchedule)},
         true,
         [](Schedule& s) { s.Frequency = Schedule::kAtApplicationStart; }},
        {"after an update",
         {Number(0x49, 1, kSchedule), Number(0x4A, 7, kSchedule), Number(0x55, 1, kSchedule)},
         true,
         [](Schedule& s) { s.Frequency = Schedule::kAfterBasesUpdate; }},
        {"weekly on Monday and Sunday",
         {Number(0x49, 1, kSchedule), Number(0x4A, 3, kSchedule), Number(0x4E, 1, kSchedule),
          Number(0x4F, 0, kSchedule), Number(0x54, 1, kSchedule), Number(0x55, 1, kSchedule)},
         true,
         [](Schedule& s) {
             s.Frequency = Schedule::kWeekly;
             s.UnitCount = 1;
             // Sunday is bit 0 and Monday bit 1, so the two give 0x01 + 0x02 = 0x03. The value 0
             // for Tuesday sets no bit, and the marker 0x7F is replaced, not added to.
             s.DaysOfWeek = 0x03;
         }},
        {"weekly on Saturday",
         {Number(0x49, 1, kSchedule), Number(0x4A, 3, kSchedule), Number(0x53, 7, kSchedule),
          Number(0x55, 1, kSchedule)},
         true,
         [](Schedule& s) {
             s.Frequency = Schedule::kWeekly;
             s.UnitCount = 1;
             // Saturday is bit 6, 0x40. The stored 7 counts as set just like a 1; it is not used
             // as a number.
             s.DaysOfWeek = 0x40;
         }},
        {"times of day",
         {Number(0x49, 1, kSchedule), Number(0x4A, 2, kSchedule), Number(0x4D, 1, kSchedule),
          Number(0x55, 1, kSchedule), Number(0x5B, 1, kSchedule), Number(0x5A, 3723, kSchedule),
          Number(0x57, 1, kSuspend), Number(0x58, 90000, kSuspend), Number(0x59, 86399, kSuspend)},
         true,
         [](Schedule& s) {
             s.Frequency = Schedule::kDaily;
             s.UnitCount = 1;
             // Seconds are dropped to the whole minute: 3723 is 1:02:03 and becomes 3720.
             s.StartTime = 3720;
             s.ActivateTime = -1;  // now: checked apart
             s.EnableSuspend = true;
             // Times wrap at one day first: 90000 - 86400 = 3600. The end, 86399, is 23:59:59 and
             // is cut to 86340.
             s.SuspendFrom = 3600;
             s.SuspendTill = 86340;
         }},
        {"UseTime 0 keeps the times",
         {Number(0x49, 1, kSchedule), Number(0x4A, 4, kSchedule), Number(0x55, 1, kSchedule),
          Number(0x5B, 0, kSchedule), Number(0x5A, 3723, kSchedule)},
         true,
         [](Schedule& s) { s.Frequency = Schedule::kNoSchedule; }},
        {"suspend window stops at a missing From",
         {Number(0x49, 1, kSchedule), Number(0x4A, 4, kSchedule), Number(0x55, 1, kSchedule),
          Number(0x57, 1, kSuspend), Number(0x59, 7200, kSuspend)},
         true,
         [](Schedule& s) {
             s.Frequency = Schedule::kNoSchedule;
             // The switch is already on when the start is found missing, so the end stays at its
             // marker although 7200 is stored. The overall result is still true: the suspend
             // window does not decide it.
             s.EnableSuspend = true;
         }},
        {"no Mode fails after the suspend window",
         {Number(0x4A, 2, kSchedule), Number(0x57, 1, kSuspend), Number(0x58, 60, kSuspend)},
         false,
         [](Schedule& s) {
             // The suspend window is read before the mode, so it is filled in even though the load
             // then fails. The type is stored but not reached, and the frequency stays at 99.
             s.EnableSuspend = true;
             s.SuspendFrom = 60;
         }},
        {"no schedule key", {}, false, [](Schedule&) {}},
        {"no Type",
         {Number(0x49, 0, kSchedule), Number(0x55, 1, kSchedule)},
         false,
         [](Schedule& s) { s.Enable = false; }},
        {"no RaiseIfSkipped",
         {Number(0x49, 1, kSchedule), Number(0x4A, 2, kSchedule)},
         false,
         [](Schedule& s) {
             // The skipped-run flag is needed too, but it is read after the type, so the frequency
             // and the missing day count's 0 are already written.
             s.Frequency = Schedule::kDaily;
             s.UnitCount = 0;
         }},
    };
    int index = 0;
    for (const Case& c : cases) {
        const std::wstring key = TaskKey(1, L"task" + std::to_wstring(index++));
        WriteTask(key, c.values, 1);
        Schedule loaded = Marked();
        EXPECT_EQ(TaskScheduleLoader(key, 1).Load(loaded), c.ok) << c.label;
        Schedule expected = Marked();
        c.expect(expected);
        // The loader puts the current time here, which cannot be known in advance. It is checked
        // to have left the marker and not to be 0, then copied into the expectation so that the
        // comparison below still covers the other fields.
        if (expected.ActivateTime == -1) {
            EXPECT_NE(loaded.ActivateTime, Marked().ActivateTime) << c.label;
            EXPECT_NE(loaded.ActivateTime, 0) << c.label;
            expected.ActivateTime = loaded.ActivateTime;
        }
        EXPECT_EQ(loaded, expected) << c.label;
    }
}

// Catches a run-as record enabled without its key, a result true without the account, and a
// password taken from the older installation.
TEST_F(TaskLoadersTest, RunAsFromItsSubKey) {
    struct Case {
        const char* label;
        std::vector<Value> values;
        bool ok;
        bool enable;
        const wchar_t* login;
    };
    // A task without a runas key is a success that switches the record off, while an existing key
    // must give both a numeric switch and an account. With the switch stored as text, loading
    // stops before the account, so the login stays "old". The password sub-key in the second case
    // is there to be ignored.
    const Case cases[] = {
        {"no runas key", {}, true, false, L"old"},
        {"enabled account",
         {Number(0x75, 1, L"runas"), Text(0x76, L"DOMAIN\\user", L"runas"),
          Text(0x76, L"secret", L"runas\\password")},
         true,
         true,
         L"DOMAIN\\user"},
        {"disabled account",
         {Number(0x75, 0, L"runas"), Text(0x76, L"user", L"runas")},
         true,
         false,
         L"user"},
        {"enable without account", {Number(0x75, 1, L"runas")}, false, true, L"old"},
        {"enable as text",
         {Text(0x75, L"1", L"runas"), Text(0x76, L"user", L"runas")},
         false,
         true,
         L"old"},
    };
    int index = 0;
    for (const Case& c : cases) {
        const std::wstring key = TaskKey(2, L"task" + std::to_wstring(index++));
        WriteTask(key, c.values, 2);
        // Enable starts true, so the false expected without a runas key must have been written by
        // the loader.
        Settings::TaskRunAsInfo info{true, L"old", {1, 2, 3}};
        EXPECT_EQ(RunAsInfoLoader(key, 2).Load(info), c.ok) << c.label;
        EXPECT_EQ(info.Enable, c.enable) << c.label;
        EXPECT_EQ(info.ImpersonationLogin, c.login) << c.label;
        // Checked in all cases, including the one with a stored password: the caller's bytes must
        // stay.
        EXPECT_EQ(info.ImpersonationPassword, (std::vector<unsigned char>{1, 2, 3})) << c.label;
    }
    Settings::TaskRunAsInfo untouched{true, L"old", {}};
    // Without the task key itself the load fails and Enable keeps its value, in contrast to a
    // present task that just lacks the runas key.
    EXPECT_FALSE(RunAsInfoLoader(TaskKey(2, L"missing"), 2).Load(untouched));
    EXPECT_TRUE(untouched.Enable);
}

}  // namespace
}  // namespace Orvex::Migration::testing
