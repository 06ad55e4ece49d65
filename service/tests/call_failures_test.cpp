// Calls made to fail: each failable method answers the failure asked for its next calls, with
// its out value empty and nothing changed, then works again; other methods and bad requests
// are left alone; failures asked once are answered once across threads.
#include "service_testing/call_failures.h"

#include "service_test_support.h"

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace service_test;
using Orvex::Service::testing::FailNextCalls;
using Orvex::Service::testing::kFailableCalls;
using Orvex::Service::testing::PendingFailures;

constexpr const wchar_t* kOnAccess = L"00000000-0000-0000-0000-000000000001";
constexpr LONG kOnAccessType = 0x1001;
constexpr HRESULT kRefused = static_cast<HRESULT>(0x80040009);

using CallFailures = ServiceTest;

// Each method twice refused, then answering for itself; a refused read leaves its out value
// empty and a refused write saves nothing.
TEST_F(CallFailures, EachMethodFailsItsNextCalls) {
    unique_variant settings;
    ASSERT_EQ(controller_->GetTaskSettings(Bstr(kOnAccess).get(), kOnAccessType, settings.put()),
              S_OK);
    unique_variant schedule;
    ASSERT_EQ(controller_->GetTaskSchedule(Bstr(kOnAccess).get(), schedule.put()), S_OK);
    unique_variant templates;
    ASSERT_EQ(controller_->GetTypedData(4097, templates.put()), S_OK);
    unique_bstr run;
    {
        BSTR made = nullptr;
        ASSERT_EQ(controller_->CreateTaskRun(Bstr(kOnAccess).get(), &made), S_OK);
        run.reset(made);
    }
    struct Call {
        std::string_view method;
        std::function<HRESULT(VARIANT*)> call;  // the out value when the method has one
    };
    const std::vector<Call> calls = {
        {"GetTaskSettings",
         [&](VARIANT* out) {
             return controller_->GetTaskSettings(Bstr(kOnAccess).get(), kOnAccessType, out);
         }},
        {"SetTaskSettings",
         [&](VARIANT*) {
             return controller_->SetTaskSettings(Bstr(kOnAccess).get(), kOnAccessType,
                                                 *settings.get());
         }},
        {"GetTaskSchedule",
         [&](VARIANT* out) { return controller_->GetTaskSchedule(Bstr(kOnAccess).get(), out); }},
        {"SetTaskSchedule",
         [&](VARIANT*) {
             return controller_->SetTaskSchedule(Bstr(kOnAccess).get(), *schedule.get());
         }},
        {"GetTaskStatistics",
         [&](VARIANT* out) { return controller_->GetTaskStatistics(run.get(), out); }},
        {"StartTaskRun", [&](VARIANT*) { return controller_->StartTaskRun(run.get()); }},
        {"StopTask", [&](VARIANT*) { return controller_->StopTask(Bstr(kOnAccess).get()); }},
        {"GetAppSettings", [&](VARIANT* out) { return controller_->GetAppSettings(1, out); }},
        {"GetTypedData", [&](VARIANT* out) { return controller_->GetTypedData(4097, out); }},
        {"SetTypedData", [&](VARIANT*) { return controller_->SetTypedData(*templates.get()); }},
    };
    ASSERT_EQ(calls.size(), kFailableCalls.size());
    for (const Call& c : calls) {
        SCOPED_TRACE(std::string(c.method));
        ASSERT_TRUE(FailNextCalls(*service_, c.method, kRefused, 2));
        EXPECT_EQ(PendingFailures(*service_), 2u);
        for (int i = 0; i < 2; ++i) {
            unique_variant out;
            out.get()->vt = VT_I4;  // a caller's leftover the failure must clear
            EXPECT_EQ(c.call(out.get()), kRefused);
            if (c.method.starts_with("Get")) {
                EXPECT_EQ(out.get()->vt, VT_EMPTY);
            }
        }
        EXPECT_EQ(PendingFailures(*service_), 0u);
        unique_variant out;
        EXPECT_NE(c.call(out.get()), kRefused) << "answers for itself again";
    }
}

// A failure asked for one method leaves the others alone; bad requests ask nothing; asking
// again replaces what was asked.
TEST_F(CallFailures, OtherMethodsAndBadRequests) {
    unique_variant before;
    ASSERT_EQ(controller_->GetTaskSettings(Bstr(kOnAccess).get(), kOnAccessType, before.put()),
              S_OK);
    ASSERT_TRUE(FailNextCalls(*service_, "SetTaskSettings", E_ACCESSDENIED));
    unique_variant schedule;
    EXPECT_EQ(controller_->GetTaskSchedule(Bstr(kOnAccess).get(), schedule.put()), S_OK)
        << "another method answers";
    EXPECT_EQ(controller_->SetTaskSettings(Bstr(kOnAccess).get(), kOnAccessType, *before.get()),
              E_ACCESSDENIED);
    EXPECT_EQ(controller_->SetTaskSettings(Bstr(kOnAccess).get(), kOnAccessType, *before.get()),
              S_OK);

    EXPECT_FALSE(FailNextCalls(*service_, "EnumTasks", E_FAIL)) << "not failable";
    EXPECT_FALSE(FailNextCalls(*service_, "GetTaskSettings", S_OK)) << "no failure";
    EXPECT_FALSE(FailNextCalls(*service_, "GetTaskSettings", S_FALSE)) << "no failure";
    EXPECT_FALSE(FailNextCalls(*service_, "GetTaskSettings", E_FAIL, 0)) << "no calls";
    EXPECT_EQ(PendingFailures(*service_), 0u);
    ASSERT_TRUE(FailNextCalls(*service_, "GetAppSettings", E_FAIL, 5));
    ASSERT_TRUE(FailNextCalls(*service_, "GetAppSettings", E_FAIL, 1)) << "replaces";
    EXPECT_EQ(PendingFailures(*service_), 1u);
}

// Failures asked for a number of calls are answered exactly that often by callers on threads
// of their own.
TEST_F(CallFailures, AnsweredOnceAcrossThreads) {
    constexpr std::size_t kFailures = 40;
    ASSERT_TRUE(FailNextCalls(*service_, "GetAppSettings", kRefused, kFailures));
    std::atomic<std::size_t> refused{0};
    std::vector<std::thread> callers;
    for (int t = 0; t < 4; ++t) {
        callers.emplace_back([&] {
            for (int i = 0; i < 20; ++i) {
                unique_variant out;
                if (controller_->GetAppSettings(1, out.put()) == kRefused) ++refused;
            }
        });
    }
    for (std::thread& caller : callers) caller.join();
    EXPECT_EQ(refused.load(), kFailures);
    EXPECT_EQ(PendingFailures(*service_), 0u);
}

}  // namespace
