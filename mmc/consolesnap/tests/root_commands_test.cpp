// The root's commands through their modal runs against a connector without a service: connect
// to another computer through dialog 205, start and stop of the service with their questions
// and error boxes.
#include "snapcore_test_support.h"
#include "static_node.h"

#include "connector/connector.h"
#include "connector/messages.h"
#include "connector_testing/reply_window.h"

#include "testing/environment.h"
#include "testing/temporary_registry.h"
#include "testing/ui/ui_script.h"
#include "user/message.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using Orvex::CStaticNode;
using Orvex::RootState;
using platform::testing::ui::DialogDriver;
using platform::testing::ui::UiScript;

constexpr int kLocal = 221;

struct SetCall {
    bool local;
    std::wstring computer;
    bool useCredentials;
    std::wstring user;
    bool passwordEmpty;
};

class RecordingSetter final : public Orvex::Util::ISetConnection {
public:
    HRESULT SetConnection(bool local, const std::wstring& computer, bool useCredentials,
                          const std::wstring& user,
                          const Orvex::ProtectedPassword& password) override {
        calls.push_back({local, computer, useCredentials, user, password.Empty()});
        return S_OK;
    }
    std::vector<SetCall> calls;
};

// The connects find no server of the computer's own: an empty registry and a runtime folder of
// the test's own, whatever the machine has registered or serves.
class RootCommandsTest : public platform::testing::TemporaryRegistryTest {
protected:
    void SetUp() override {
        TemporaryRegistryTest::SetUp();
        platform::testing::SetUserFolders(environment_, root());
        connection_ = snapcore_test::OwnConnection(L"root-host");
        connection_->GetImpl()->SetNotifyWindow(window_.get());
        root_ = std::make_unique<CStaticNode>(&setter_);
        root_->BindConnection(connection_, false, L"root-host", false, L"", window_.get());
    }
    void TearDown() override {
        root_.reset();
        connection_ = Orvex::ConnectionHolder();
        environment_.Restore();
        TemporaryRegistryTest::TearDown();
    }
    std::vector<UINT> Messages() {
        std::vector<UINT> messages;
        for (const auto& reply : window_.Take()) messages.push_back(reply.message);
        return messages;
    }

    connector_test::ReplyWindow window_;
    RecordingSetter setter_;
    Orvex::ConnectionHolder connection_;
    std::unique_ptr<CStaticNode> root_;

private:
    platform::testing::ScopedEnvironment environment_;
};

// Cancelling dialog 205 changes nothing and queues nothing.
TEST_F(RootCommandsTest, ConnectCancelledChangesNothing) {
    UiScript script;
    script.WhenDialog(205, [](DialogDriver& d) { d.Press(VK_ESCAPE); });
    root_->ConnectToComputer(nullptr);
    EXPECT_TRUE(script.done());
    EXPECT_TRUE(setter_.calls.empty());
    EXPECT_EQ(root_->GetState(), RootState::NotConnected);
    EXPECT_TRUE(Messages().empty());
}

// OK hands the choice to the snap-in, connects and queues the marker after the connect.
TEST_F(RootCommandsTest, ConnectHandsTheChoiceOnAndQueuesTheMarker) {
    UiScript script;
    script.WhenDialog(205, [](DialogDriver& d) {
        d.Click(kLocal).Pump();
        d.Press(VK_RETURN);
    });
    root_->ConnectToComputer(nullptr);
    EXPECT_TRUE(script.done());
    ASSERT_EQ(setter_.calls.size(), 1U);
    EXPECT_TRUE(setter_.calls[0].local);
    EXPECT_FALSE(setter_.calls[0].useCredentials);
    EXPECT_TRUE(setter_.calls[0].passwordEmpty);
    EXPECT_EQ(root_->GetState(), RootState::Connecting);
    std::vector<UINT> replies;
    for (const auto& reply : window_.CollectUntil(Orvex::WM_BL_QUEUE_MARKER)) {
        replies.push_back(reply.message);
    }
    ASSERT_FALSE(replies.empty());
    EXPECT_EQ(replies.back(), Orvex::WM_BL_QUEUE_MARKER);
    EXPECT_NE(std::find(replies.begin(), replies.end(), Orvex::WM_BL_CONNECT_DONE), replies.end())
        << "the marker comes after the connect's reply";
}

// No to the question leaves the service and the view as they were; no wait dialog runs.
TEST_F(RootCommandsTest, StopAnsweredNoChangesNothing) {
    root_->GetChildren().state = RootState::Connected;
    UiScript script;
    script.AnswerMessageBox(IDNO);
    root_->StopProduct(nullptr);
    ASSERT_EQ(script.asked().size(), 1U);
    EXPECT_NE(script.asked()[0].find(L"Вы действительно хотите остановить службу"),
              std::wstring::npos);
    EXPECT_NE(script.asked()[0].find(L"Корвейн"), std::wstring::npos);
    EXPECT_EQ(root_->GetState(), RootState::Connected);
    EXPECT_TRUE(Messages().empty());
}

// A failing stop or start shows its text with the error text; the state stays.
TEST_F(RootCommandsTest, FailedStartAndStopShowTheirTexts) {
    root_->GetChildren().state = RootState::Connected;
    {
        UiScript script;
        script.AnswerMessageBox(IDYES).AnswerMessageBox(IDOK);
        root_->StopProduct(nullptr);
        ASSERT_EQ(script.asked().size(), 2U);
        EXPECT_NE(script.asked()[1].find(L"Ошибка остановки приложения ("), std::wstring::npos)
            << std::string(script.asked()[1].begin(), script.asked()[1].end());
        EXPECT_EQ(root_->GetState(), RootState::Connected);
    }
    root_->GetChildren().state = RootState::ServiceStopped;
    {
        UiScript script;
        script.AnswerMessageBox(IDOK);
        root_->StartProduct(nullptr);
        ASSERT_EQ(script.asked().size(), 1U);
        EXPECT_NE(script.asked()[0].find(L"Ошибка запуска приложения ("), std::wstring::npos);
        EXPECT_EQ(root_->GetState(), RootState::ServiceStopped);
    }
}

}  // namespace
