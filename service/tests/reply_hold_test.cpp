// Held replies on real threads: a held task-settings read waits on its caller's thread while
// other calls answer, replies on release with what it read, and a shutdown lets it go.
#include "service_testing/reply_hold.h"

#include "service_test_support.h"

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace service_test;
using Orvex::Service::testing::HeldReplies;
using Orvex::Service::testing::HoldReplies;
using Orvex::Service::testing::kHeldTaskSettings;
using Orvex::Service::testing::ReleaseReplies;

constexpr const wchar_t* kOnAccess = L"00000000-0000-0000-0000-000000000001";
constexpr LONG kOnAccessType = 0x1001;

using ReplyHold = ServiceTest;

// A read of the settings on a thread of its own; its result once it replied.
struct HeldRead {
    explicit HeldRead(BLGate::IController* controller)
        : thread([this, controller] {
              hr =
                  controller->GetTaskSettings(Bstr(kOnAccess).get(), kOnAccessType, settings.put());
              replied = true;
          }) {}
    std::atomic<bool> replied{false};
    HRESULT hr = E_FAIL;
    unique_variant settings;
    std::thread thread;
};

void WaitUntilHeld(Orvex::Service::Service& service, std::size_t count) {
    while (HeldReplies(service) < count) std::this_thread::yield();
}

// Held reads wait while other calls answer; the release lets each reply with its settings,
// and later reads no longer wait.
TEST_F(ReplyHold, HeldReadsReplyOnRelease) {
    ASSERT_TRUE(HoldReplies(*service_, kHeldTaskSettings));
    HeldRead first(controller_.get());
    HeldRead second(controller_.get());
    WaitUntilHeld(*service_, 2);
    unique_variant info;
    EXPECT_EQ(controller_->GetTaskInfo(Bstr(kOnAccess).get(), info.put()), S_OK)
        << "another method answers meanwhile";
    EXPECT_FALSE(first.replied);
    EXPECT_FALSE(second.replied);

    EXPECT_EQ(ReleaseReplies(*service_), 2u);
    for (HeldRead* read : {&first, &second}) {
        read->thread.join();
        EXPECT_EQ(read->hr, S_OK);
        EXPECT_NE(read->settings.get()->vt, VT_EMPTY) << "the settings read before the hold";
    }
    EXPECT_EQ(HeldReplies(*service_), 0u);
    unique_variant again;
    EXPECT_EQ(controller_->GetTaskSettings(Bstr(kOnAccess).get(), kOnAccessType, again.put()), S_OK)
        << "released: the next read does not wait";
    EXPECT_EQ(ReleaseReplies(*service_), 0u);
}

// Only the listed methods can be held; another one is refused and keeps answering.
TEST_F(ReplyHold, OtherMethodsCannotBeHeld) {
    for (const char* method : {"GetTaskInfo", "", "gettasksettings"}) {
        EXPECT_FALSE(HoldReplies(*service_, method)) << method;
    }
    unique_variant settings;
    EXPECT_EQ(controller_->GetTaskSettings(Bstr(kOnAccess).get(), kOnAccessType, settings.put()),
              S_OK);
}

// The service's shutdown lets a held read reply, so no caller waits on a service that ended.
TEST_F(ReplyHold, ShutdownLetsHeldReadsReply) {
    ASSERT_TRUE(HoldReplies(*service_, kHeldTaskSettings));
    HeldRead read(controller_.get());
    WaitUntilHeld(*service_, 1);
    service_->Shutdown();
    read.thread.join();
    EXPECT_EQ(read.hr, S_OK);
    EXPECT_EQ(HeldReplies(*service_), 0u);
}

}  // namespace
