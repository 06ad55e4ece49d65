// The counters of the script-checking and cloud reputation tasks rise while they run, stay while
// they are paused, and belong to the run; the update runs count what they receive.
#include "service_test_support.h"

#include "datastruct/task_statistics_ser.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace service_test;

class RunningCounters : public ServiceTest {
protected:
    std::wstring StartRun(const std::wstring& id) {
        unique_bstr run;
        EXPECT_EQ(controller_->CreateTaskRun(Bstr(id).get(), run.put()), S_OK);
        EXPECT_EQ(controller_->StartTaskRun(run.get()), S_OK);
        return Text(run);
    }
    template <class Record>
    Record Counters(const std::wstring& run) {
        unique_variant statistics;
        EXPECT_EQ(controller_->GetTaskStatistics(Bstr(run).get(), statistics.put()), S_OK);
        Record record;
        EXPECT_TRUE(Orvex::FromVariant(*statistics.get(), record));
        return record;
    }
};

// Catches counters that stand still while the task runs, move while it is paused, or rise for
// the wrong rows.
TEST_F(RunningCounters, RiseWhileRunning) {
    const std::wstring sc = StartRun(L"00000000-0000-0000-0000-000000000002");
    const std::wstring nubis = StartRun(L"00000000-0000-0000-0000-00000000000f");
    Advance(0);
    Advance(1000);
    const auto first = Counters<Orvex::ScTaskStatistics>(sc);
    EXPECT_EQ(first.ScriptsProcessed, 10u);
    EXPECT_EQ(first.ScriptsBlocked, 5u);
    EXPECT_EQ(first.DangerousDetected + first.SuspiciousDetected, first.ScriptsBlocked);
    EXPECT_EQ(Counters<Orvex::NubisTaskStatistics>(nubis).FileRequestsSent, 10u);

    ASSERT_EQ(controller_->SuspendTask(Bstr(sc).get()), S_OK);
    Advance(3000);
    EXPECT_EQ(Counters<Orvex::ScTaskStatistics>(sc).ScriptsProcessed, 10u) << "paused";
    EXPECT_EQ(Counters<Orvex::NubisTaskStatistics>(nubis).FileRequestsSent, 40u);
}

}  // namespace

namespace {

// Catches statistics of the integrity check and the rule generator written in the on-demand
// scan's form, which their pages cannot read.
TEST_F(RunningCounters, EachTaskKindHasItsOwnRecord) {
    for (const wchar_t* id :
         {L"00000000-0000-0000-0000-000000000005", L"00000000-0000-0000-0000-000000000011"}) {
        const std::wstring run = StartRun(id);
        Advance(0);
        unique_variant statistics;
        ASSERT_EQ(controller_->GetTaskStatistics(Bstr(run).get(), statistics.put()), S_OK);
        Orvex::OdsTaskStatistics ods;
        EXPECT_FALSE(Orvex::FromVariant(*statistics.get(), ods)) << "not the scan's form";
        if (std::wstring(id).back() == L'5') {
            Orvex::CheckAppIntegrityTaskStatistics integrity;
            EXPECT_TRUE(Orvex::FromVariant(*statistics.get(), integrity));
        } else {
            Orvex::RuleGeneratorTaskStatistics rules;
            EXPECT_TRUE(Orvex::FromVariant(*statistics.get(), rules));
        }
    }
}

}  // namespace

namespace {

// Catches the database update and the copy written in the module update's form (which their
// pages cannot read), received bytes that stand still while the run goes on, and the module
// update's counters (keys 2 to 8) not rising with it.
TEST_F(RunningCounters, UpdateRunsCountWhatTheyReceive) {
    const std::wstring bases = StartRun(L"00000000-0000-0000-0000-000000000009");
    const std::wstring modules = StartRun(L"00000000-0000-0000-0000-000000000006");
    const std::wstring copy = StartRun(L"00000000-0000-0000-0000-00000000000b");
    Advance(0);
    Advance(600);
    for (const std::wstring& run : {bases, copy}) {
        EXPECT_EQ(Counters<Orvex::UpdateTaskState>(run).BytesReceived, 60u * 1536);
    }
    const auto statistics = Counters<Orvex::UpdateTaskStatistics>(modules);
    EXPECT_EQ(statistics, (Orvex::UpdateTaskStatistics{.State = {.BytesReceived = 60u * 1536},
                                                       .CriticalAvailable = 6,
                                                       .PlannedAvailable = 12,
                                                       .Counter4 = 3,
                                                       .ApplyErrors = 2,
                                                       .Flag6 = true,
                                                       .Flag7 = false,
                                                       .MoreCriticalAvailable = 4}));
    Advance(200);
    EXPECT_EQ(Counters<Orvex::UpdateTaskState>(bases).BytesReceived, 80u * 1536);
}

}  // namespace
