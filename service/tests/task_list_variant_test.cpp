// The task list written straight into its VARIANT form against the list serializer's VARIANT of
// the same records: the same arrays, bounds, features, types, names and values, item by item,
// over seeded lists with every field varied (empty and NUL-cut texts, extreme times).
#include "task_list_variant.h"

#include "variant_form.h"

#include "datastruct/task_info_ser.h"

#include "com/owners.h"

#include <boost/smart_ptr/make_shared.hpp>
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

using Orvex::TaskInfo;
using Orvex::TaskInfoList;
using Orvex::Service::detail::TaskListToVariant;

// Feeds the same pseudo-random task records to two writers and expects one result. RandomTask
// fills a record from RandomGuid, RandomText and RandomTime; the first test passes the records to
// TaskInfoListSerializer and to TaskListToVariant, compares the outputs with FormDifference, then
// reads both back. The second test covers a target that already holds a string, and a null target.
// The helpers share one engine by reference, so adding, removing or moving a draw changes the
// values that follow it for the same seed.
GUID RandomGuid(std::mt19937_64& random) {
    GUID id{};
    // About one id in five stays all zero. This path takes one draw and the other takes three, so
    // the fields filled afterwards depend on which was taken.
    if (random() % 5 == 0) return id;
    const std::uint64_t high = random();
    const std::uint64_t low = random();
    // The three fields use up the 64 bits of high: 0x1122334455667788 gives Data1 0x55667788,
    // Data2 0x3344 and Data3 0x1122. The second draw fills the eight bytes of Data4.
    id.Data1 = static_cast<ULONG>(high);
    id.Data2 = static_cast<unsigned short>(high >> 32);
    id.Data3 = static_cast<unsigned short>(high >> 48);
    std::memcpy(id.Data4, &low, 8);
    return id;
}

std::wstring RandomText(std::mt19937_64& random) {
    // The explicit length 8 keeps the characters after the embedded NUL; built from the pointer
    // alone, the string would end after "cut". The last entry has length 1 and is therefore not
    // equal to the empty first one.
    static const std::wstring kTexts[] = {L"",
                                          L"Task 1",
                                          L"Проверка по требованию",
                                          std::wstring(L"cut\0here", 8),
                                          std::wstring(300, L'x'),
                                          L"\U0001F600 emoji",
                                          std::wstring(1, L'\0')};
    return kTexts[random() % std::size(kTexts)];
}

__time64_t RandomTime(std::mt19937_64& random) {
    static const __time64_t kTimes[] = {-1, 0, 1700000000, std::numeric_limits<__time64_t>::min(),
                                        std::numeric_limits<__time64_t>::max()};
    // One time in three the raw 64-bit draw is used, which may be negative. The 5 is the number of
    // entries in kTimes and must change with it.
    return random() % 3 == 0 ? static_cast<__time64_t>(random()) : kTimes[random() % 5];
}

TaskInfo RandomTask(std::mt19937_64& random) {
    TaskInfo info;
    auto& p = info.PersistentInfo;
    p.PersistentTaskId = RandomGuid(random);
    p.Type = static_cast<Orvex::TaskType>(static_cast<LONG>(random()));
    p.Category = static_cast<Orvex::TaskCategory>(static_cast<LONG>(random() % 4));
    p.Name = RandomText(random);
    p.Alias = RandomText(random);
    p.Description = RandomText(random);
    p.CreationTime = RandomTime(random);
    auto& r = info.RuntimeInfo;
    r.PersistentTaskId = p.PersistentTaskId;
    r.RuntimeTaskId = RandomGuid(random);
    r.CurrentState = static_cast<LONG>(random());
    r.PreviousState = static_cast<LONG>(random() % 9);
    // Keeps the low byte, 0 to 255, so percentages above 100 occur too.
    r.CompletePercent = static_cast<unsigned char>(random());
    r.StartTime = RandomTime(random);
    r.EstimatedFinishTime = RandomTime(random);
    auto& h = info.HistoricalInfo;
    // Drawn separately, where RuntimeInfo copies the persistent id, so a writer that takes one id
    // for the other shows up as a difference.
    h.PersistentTaskId = RandomGuid(random);
    h.LastRuntimeTaskId = RandomGuid(random);
    h.LastFinalState = static_cast<LONG>(random());
    h.LastStartTime = RandomTime(random);
    h.LastFinishTime = RandomTime(random);
    h.LastCompletedTime = RandomTime(random);
    h.LastCompletePercent = static_cast<unsigned char>(random());
    auto& s = info.ActualSchedule;
    s.Enable = random() % 2 == 0;
    s.ActivateTime = RandomTime(random);
    s.EnableDeactivate = random() % 2 == 0;
    s.DeactivateTime = RandomTime(random);
    s.Frequency = static_cast<Orvex::Settings::TaskSchedule::FrequencyType>(random() % 7);
    s.UnitCount = static_cast<unsigned short>(random());
    s.DaysOfWeek = static_cast<unsigned char>(random());
    s.StartTime = static_cast<ULONG>(random());
    s.EnableDurationLimit = random() % 2 == 0;
    s.DurationLimit = static_cast<ULONG>(random());
    s.EnableSuspend = random() % 2 == 0;
    s.SuspendFrom = static_cast<ULONG>(random());
    s.SuspendTill = static_cast<ULONG>(random());
    s.RunMissedTasks = random() % 2 == 0;
    s.EnableRandomizationPeriod = random() % 2 == 0;
    s.RandomizationPeriod = static_cast<unsigned short>(random());
    return info;
}

TEST(TaskListVariantTest, MatchesTheListSerializerItemForItem) {
    for (const std::size_t size : {0, 1, 2, 57}) {
        for (std::uint64_t seed = 1; seed <= 4; ++seed) {
            // The sizes are below 1000, so no two pairs share a stream: seed 2 with size 57 starts
            // from 2057.
            std::mt19937_64 random(seed * 1000 + size);
            std::vector<TaskInfo> tasks;
            TaskInfoList shared;
            for (std::size_t i = 0; i < size; ++i) {
                tasks.push_back(RandomTask(random));
                // Copies the record just stored, since one writer takes records by value and the
                // other takes shared pointers.
                shared.push_back(boost::make_shared<TaskInfo>(tasks.back()));
            }
            platform::unique_variant expected;
            ASSERT_TRUE(Orvex::TaskInfoListSerializer::ToVariant(shared, expected.put()));
            platform::unique_variant written;
            ASSERT_EQ(TaskListToVariant(tasks, written.put()), S_OK);
            EXPECT_EQ(service_test::FormDifference(*expected.get(), *written.get(), "list"), "")
                << "size " << size << ", seed " << seed;

            // Texts cut at a NUL read back cut, from either form.
            TaskInfoList read;
            TaskInfoList read_expected;
            ASSERT_TRUE(Orvex::TaskInfoListSerializer::FromVariant(*written.get(), read));
            ASSERT_TRUE(Orvex::TaskInfoListSerializer::FromVariant(*expected.get(), read_expected));
            EXPECT_EQ(read.size(), size);
            // The two readings are compared with each other, not with tasks, whose texts with an
            // embedded NUL come back shorter.
            EXPECT_TRUE(Orvex::AreListsEqual(read, read_expected));
        }
    }
}

TEST(TaskListVariantTest, ReplacesWhatTheTargetHeldAndRejectsNull) {
    platform::unique_variant target;
    target->vt = VT_BSTR;
    target->bstrVal = SysAllocString(L"old");
    // This target starts out holding a string, unlike the fresh ones in the other test; the old
    // content must give way to the list.
    ASSERT_EQ(TaskListToVariant({TaskInfo()}, target.get()), S_OK);
    TaskInfoList read;
    ASSERT_TRUE(Orvex::TaskInfoListSerializer::FromVariant(*target.get(), read));
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(*read[0], TaskInfo());
    EXPECT_EQ(TaskListToVariant({}, nullptr), E_POINTER);
}

}  // namespace
