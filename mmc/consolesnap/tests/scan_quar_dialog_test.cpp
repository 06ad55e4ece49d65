// The quarantine scan dialog through the connector's commands and replies: the whole quarantine
// with and without its predefined task, chosen objects as a temporary task, Cancel until a
// runtime id is known, the capped bar, the start failures, the stop that ends on state 5, the
// polling period on the virtual clock, and the notification window given back on every way out.
#include "scan_quar_dialog.h"

#include "snapcore_test_support.h"

#include "basalt/opl/qb_objects.h"
#include "basalt/util/uuid_text.h"
#include "connector/connector.h"
#include "connector/messages.h"
#include "connector/task_list_cache.h"
#include "connector_testing/worker_seams.h"
#include "datastruct/record_io.h"
#include "settings/field_ser.h"
#include "settings/task_settings_ser.h"

#include "com/owners.h"
#include "com/safearray.h"
#include "controls/progress.h"
#include "testing/ui/ui_script.h"
#include "testing/virtual_clock.h"
#include "user/window.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using platform::testing::ui::DialogDriver;
using platform::testing::ui::UiScript;
using snapcore_test::Utf8;
using std::chrono::milliseconds;
namespace S = Orvex::Settings;

constexpr GUID kQuarantineTask = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 4}};
constexpr GUID kRun = {0x51, 0x52, 0x53, {1, 2, 3, 4, 5, 6, 7, 8}};

Orvex::TaskInfo Task(const GUID& id, const GUID& run, LONG state) {
    Orvex::TaskInfo info;
    info.PersistentInfo.PersistentTaskId = id;
    info.PersistentInfo.Type = static_cast<Orvex::TaskType>(8194);
    info.PersistentInfo.Name = L"Проверка карантина";
    info.RuntimeInfo.RuntimeTaskId = run;
    info.RuntimeInfo.CurrentState = state;
    return info;
}

// The rows of quarantined objects with these row ids.
platform::unique_variant Rows(const std::vector<long long>& ids) {
    platform::unique_safearray rows(
        SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(ids.size())));
    for (LONG i = 0; i < static_cast<LONG>(ids.size()); ++i) {
        qb::object object;
        object.set_rowid(ids[static_cast<std::size_t>(i)]);
        platform::unique_variant row;
        EXPECT_TRUE(qb::ObjectToRow(object, row.get()));
        EXPECT_EQ(SafeArrayPutElement(rows.get(), &i, row.get()), S_OK);
    }
    platform::unique_variant page;
    page->vt = VT_ARRAY | VT_VARIANT;
    page->parray = rows.release();
    return page;
}

// The connector's worker in place of the service: each command code is counted and handed to
// the test's reaction, which runs on the worker.
class QuarantineScan : public ::testing::Test {
protected:
    void SetUp() override {
        connection_ = snapcore_test::OwnConnection(L"quar-host");
        impl_ = connection_->GetImpl();
        main_ = CreateWindowExW(0, L"STATIC", L"main", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                nullptr, nullptr);
        impl_->SetNotifyWindow(main_);
        Orvex::testing::SetCommandHook(*connection_.Connector(),
                                       [this](Orvex::BLCommand& command, Orvex::CBLConnectorImpl*) {
                                           std::function<void(Orvex::BLCommand&)> react;
                                           {
                                               std::scoped_lock guard(lock_);
                                               codes_.push_back(command.code);
                                               react = react_;
                                           }
                                           if (react) react(command);
                                       });
    }
    void TearDown() override {
        Orvex::testing::SetCommandHook(*connection_.Connector(), nullptr);
        impl_->GetTaskListCache().RemoveTask(kQuarantineTask);
        impl_->GetTaskListCache().RemoveTemporaryTask(kRun);
        impl_->SetNotifyWindow(nullptr);
        DestroyWindow(main_);
    }
    void Remote(bool remote) {
        Orvex::testing::SetConnectTarget(*impl_, !remote, remote ? L"quar-host" : L"", false);
    }
    void React(std::function<void(Orvex::BLCommand&)> react) {
        std::scoped_lock guard(lock_);
        react_ = std::move(react);
    }
    // Waits for the worker, then delivers what it posted.
    void Settle() {
        for (int i = 0; i < 5000 && Orvex::testing::QueuedCommands(*connection_.Connector()) != 0;
             ++i) {
            std::this_thread::sleep_for(milliseconds(1));
        }
        std::this_thread::sleep_for(milliseconds(5));
        snapcore_test::Pump();
    }
    int Count(int code) {
        std::scoped_lock guard(lock_);
        return static_cast<int>(std::count(codes_.begin(), codes_.end(), code));
    }
    void PostToNotifyWindow(UINT message, WPARAM wparam, LPARAM lparam) {
        PostMessageW(impl_->GetNotifyWindow(), message, wparam, lparam);
    }
    void SetState(const GUID& task, LONG state, unsigned char percent = 0) {
        impl_->GetTaskListCache().SetTaskRuntimeState(task, kRun, state, &percent);
    }
    static int Position(DialogDriver& d) {
        return static_cast<int>(SendMessageW(d.Item(403), PBM_GETPOS, 0, 0));
    }

    platform::testing::VirtualClock clock_;
    Orvex::ConnectionHolder connection_;
    Orvex::CBLConnectorImpl* impl_ = nullptr;
    HWND main_ = nullptr;
    std::mutex lock_;
    std::vector<int> codes_;
    std::function<void(Orvex::BLCommand&)> react_;
};

// Without the predefined task the dialog closes at once with IDCANCEL and gives the
// notification window back.
TEST_F(QuarantineScan, WholeWithoutTask) {
    Orvex::CScanQuarDialog dialog(connection_, VARIANT{});
    EXPECT_TRUE(dialog.wholeQuarantine());
    EXPECT_EQ(dialog.DoModal(nullptr), IDCANCEL);
    EXPECT_EQ(impl_->GetNotifyWindow(), main_);
    Settle();
    EXPECT_EQ(Count(2), 0) << "nothing started";
}

// The predefined task starts; Cancel stays disabled until its runtime id is known; the bar stops
// at 100; Cancel stops the task and the dialog closes with IDOK on state 5. Polling: every
// second locally.
TEST_F(QuarantineScan, WholeQuarantineStoppedByCancel) {
    Remote(false);
    impl_->GetTaskListCache().AddOrUpdateTask(Task(kQuarantineTask, GUID_NULL, 0));
    // The start is answered once the test has seen the dialog before it.
    std::atomic<bool> answer{false};
    React([this, &answer](Orvex::BLCommand& command) {
        if (command.code == 2) {  // start: the service's state event
            for (int i = 0; i < 5000 && !answer.load(); ++i) {
                std::this_thread::sleep_for(milliseconds(1));
            }
            impl_->GetTaskListCache().SetRuntimeId(kQuarantineTask, kRun);
            SetState(kQuarantineTask, 3);
            PostToNotifyWindow(Orvex::WM_BL_TASK_STATE_CHANGED, 8194, 0);
        } else if (command.code == 16) {
            SetState(kQuarantineTask, 3, 150);
        } else if (command.code == 3) {
            SetState(kQuarantineTask, 5);
            PostToNotifyWindow(Orvex::WM_BL_TASK_STATE_CHANGED, 8194, 0);
        }
    });
    Orvex::CScanQuarDialog dialog(connection_, VARIANT{});
    HWND shown = nullptr;
    UiScript script(&clock_);
    script.WhenDialog(252, [&](DialogDriver& d) {
        shown = d.dialog();
        EXPECT_EQ(impl_->GetNotifyWindow(), d.dialog()) << "the dialog is told while open";
        EXPECT_EQ(d.Text(400), L"Проверка карантина");
        EXPECT_FALSE(IsWindowEnabled(d.Item(IDCANCEL)));
        wchar_t title[64] = {};
        GetWindowTextW(d.dialog(), title, 64);
        EXPECT_STREQ(title, L"Корвейн");
        answer = true;
        Settle();
        EXPECT_EQ(Count(2), 1);
        EXPECT_TRUE(IsWindowEnabled(d.Item(IDCANCEL)));
        EXPECT_EQ(Count(16), 0);
    });
    script.Advance(milliseconds(999));
    script.WhenDialog(252, [&](DialogDriver&) {
        Settle();
        EXPECT_EQ(Count(16), 0);
    });
    script.Advance(milliseconds(1));
    script.WhenDialog(252, [&](DialogDriver& d) {
        Settle();
        EXPECT_EQ(Count(16), 1);
        EXPECT_EQ(Position(d), 100) << "a percent above 100 fills the bar";
        d.Click(IDCANCEL);
    });
    // The stop's state event ends the dialog, however soon it comes.
    EXPECT_EQ(dialog.DoModal(nullptr), IDOK);
    EXPECT_NE(shown, nullptr);
    EXPECT_EQ(dialog.runtimeId(), kRun);
    EXPECT_EQ(Count(3), 1);
    EXPECT_EQ(impl_->GetNotifyWindow(), main_);
    Settle();
    EXPECT_EQ(Count(15), 1) << "every task's runtime state asked for after the end";
}

// Chosen objects: the settings name them with the fixed actions; the temporary task 8194 is
// named by text 588 and the date; its runtime id comes with the reply; remotely the dialog asks
// every three seconds; state 12 ends it with IDOK.
TEST_F(QuarantineScan, ChosenObjectsRemote) {
    Remote(true);
    S::ScanQuarantineSettings sent;
    bool read = false;
    std::wstring name;
    std::wstring shownName;
    React([&](Orvex::BLCommand& command) {
        if (command.code == 51) {
            name = command.s1;
            platform::unique_variant pending;
            impl_->GetServiceStateCache().GetPendingTaskSettings(pending.get(), nullptr);
            read = Orvex::detail::RecordFromBytes(
                *pending.get(), sent,
                [](S::ScanQuarantineSettings& r, const basalt::Serialization::IContainer& c) {
                    S::ReadRecord(r, c);
                });
            EXPECT_EQ(command.p1, 8194);
            impl_->GetTaskListCache().AddOrUpdateTask(Task(GUID_NULL, kRun, 3));
            platform::unique_variant run;
            run->vt = VT_BSTR;
            run->bstrVal = SysAllocString(UuidToWString(kRun).c_str());
            impl_->GetServiceStateCache().SetPendingTaskSettings(*run.get(), S_OK);
        } else if (command.code == 16) {
            SetState(GUID_NULL, 12);
        }
    });
    Orvex::CScanQuarDialog dialog(connection_, *Rows({11, 42}).get());
    EXPECT_FALSE(dialog.wholeQuarantine());
    UiScript script(&clock_);
    script.WhenDialog(252, [&](DialogDriver& d) {
        EXPECT_EQ(d.Text(400).rfind(L"Проверка объектов на карантине ", 0), 0u);
        shownName = d.Text(400);
        EXPECT_GT(d.Text(400).size(), std::wstring(L"Проверка объектов на карантине ").size());
        Settle();
        EXPECT_TRUE(IsWindowEnabled(d.Item(IDCANCEL)));
    });
    script.Advance(milliseconds(2999));
    script.WhenDialog(252, [&](DialogDriver&) {
        Settle();
        EXPECT_EQ(Count(16), 0);
    });
    script.Advance(milliseconds(1));
    script.WhenDialog(252, [&](DialogDriver&) { Settle(); });
    EXPECT_EQ(dialog.DoModal(nullptr), IDOK);
    EXPECT_EQ(Count(16), 1);
    ASSERT_TRUE(read);
    EXPECT_EQ(sent.ScanObjects.value, (std::vector<LONGLONG>{11, 42}));
    EXPECT_FALSE(sent.ScanAllObjects.value);
    EXPECT_EQ(sent.ScanSettings.value.InfectedFirstAction.value.ActionType, 1);
    EXPECT_EQ(sent.ScanSettings.value.InfectedSecondAction.value.ActionType, 2);
    EXPECT_EQ(sent.ScanSettings.value.SuspiciousFirstAction.value.ActionType, 4);
    EXPECT_EQ(sent.ScanSettings.value.SuspiciousSecondAction.value.ActionType, 4);
    EXPECT_EQ(dialog.runtimeId(), kRun);
    EXPECT_EQ(impl_->GetNotifyWindow(), main_);
    EXPECT_EQ(name, shownName) << "the temporary task is asked for by the name shown";
}

// A temporary task that does not start: with the connector's failure message, and without it
// (the reply alone, no runtime id), text 441 with the error and IDCANCEL.
TEST_F(QuarantineScan, StartFailure) {
    for (const bool failureMessage : {true, false}) {
        SCOPED_TRACE(failureMessage);
        React([&](Orvex::BLCommand& command) {
            if (command.code != 51) return;
            impl_->GetServiceStateCache().SetPendingTaskSettings(VARIANT{}, E_ACCESSDENIED);
            if (failureMessage) {
                PostToNotifyWindow(Orvex::WM_BL_COMMAND_FAILED,
                                   static_cast<WPARAM>(static_cast<ULONG>(E_ACCESSDENIED)), 0);
            }
        });
        Orvex::CScanQuarDialog dialog(connection_, *Rows({5}).get());
        UiScript script(&clock_);
        script.AnswerMessageBox(IDOK);
        EXPECT_EQ(dialog.DoModal(nullptr), IDCANCEL);
        ASSERT_EQ(script.asked().size(), 1u);
        EXPECT_EQ(script.asked()[0].rfind(L"message box: Корвейн | Ошибка запуска задачи (", 0), 0u)
            << Utf8(script.asked()[0]);
        EXPECT_EQ(impl_->GetNotifyWindow(), main_);
        Settle();
    }
}

}  // namespace
