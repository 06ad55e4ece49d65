// The wait dialog against the connector's worker on the virtual clock: the command, arguments
// and texts of each kind, unseen before 800 ms, deleting and restoring in steps, the start of
// the service with its connect retries, Cancel, a forwarded task failure and an unknown kind.
#include "wait_dialog.h"

#include "snapcore_test_support.h"

#include "basalt/opl/variant_rows.h"
#include "basalt/util/uuid_text.h"
#include "connector/connector.h"
#include "connector/messages.h"
#include "connector_testing/worker_seams.h"
#include "service/service.h"
#include "ui_host/modal_loop.h"

#include "com/safearray.h"
#include "testing/virtual_clock.h"
#include "user/dialog.h"
#include "user/geometry.h"
#include "user/message.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Orvex::BLCommand;
using Orvex::CWaitDlg;

constexpr GUID kTask = {0x0A0B0C0D, 0x1, 0x2, {3, 4, 5, 6, 7, 8, 9, 10}};

// What the dialog showed while its command ran.
struct Seen {
    std::wstring caption;
    std::wstring text;
    bool cancel = false;
    bool visible = false;
};

// Wakes the modal loop again a moment later: the worker may not have reached the command yet.
void Later() {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    PostThreadMessageW(GetCurrentThreadId(), WM_NULL, 0, 0);
}

// Whether the dialog is where a person sees it: shown, and no longer parked off the screen.
bool OnScreen(HWND dialog) {
    RECT rect{};
    GetWindowRect(dialog, &rect);
    return IsWindowVisible(dialog) && rect.left > -200 && rect.top > -200;
}

std::wstring TextOf(HWND hwnd) {
    wchar_t text[512] = {};
    GetWindowTextW(hwnd, text, 512);
    return text;
}

// A connector whose worker records each command and runs the test's reaction in place of the
// service; a held command waits until the UI thread releases it.
class WaitDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        connection_ = Orvex::CBLConnectorRegistry::Instance()->GetConnection(false, L"wait-host");
        connector_ = connection_.operator->();
        Orvex::testing::SetCommandHook(
            *connector_, [this](BLCommand& command, Orvex::CBLConnectorImpl* impl) {
                std::unique_lock lock(mutex_);
                busy_ = true;
                commands_.push_back(command);
                if (hold_) {
                    waiting_ = true;
                    released_.wait(lock, [this] { return !hold_ || permits_ > 0; });
                    if (hold_) --permits_;
                    waiting_ = false;
                }
                auto react = react_;
                lock.unlock();
                if (react) react(command, impl);
                std::scoped_lock done(mutex_);
                busy_ = false;
            });
    }
    void TearDown() override {
        Orvex::testing::SetCommandHook(*connector_, nullptr);
        platform::ui_host::SetIdleHook(nullptr);
        connection_ = Orvex::ConnectionHolder();
    }

    void Hold(bool hold) {
        {
            std::scoped_lock lock(mutex_);
            hold_ = hold;
        }
        released_.notify_all();
    }
    bool Busy() {
        std::scoped_lock lock(mutex_);
        return busy_;
    }
    bool Waiting() {
        std::scoped_lock lock(mutex_);
        return waiting_;
    }
    std::vector<BLCommand> Commands() {
        std::scoped_lock lock(mutex_);
        return commands_;
    }
    Orvex::CServiceStateCache& Cache() { return connector_->GetImpl()->GetServiceStateCache(); }

    // Runs the dialog with its command held until the dialog was seen once, then released.
    INT_PTR RunSeen(CWaitDlg& dialog, Seen* seen, std::function<void()> whileHeld = nullptr) {
        Hold(true);
        bool done = false;
        platform::ui_host::SetIdleHook([&] {
            if (done) return;
            if (dialog.m_hWnd == nullptr || !Waiting()) return Later();
            done = true;
            seen->caption = TextOf(dialog.m_hWnd);
            seen->text = TextOf(dialog.GetDlgItem(CWaitDlg::kTextId));
            seen->cancel = IsWindowVisible(dialog.GetDlgItem(IDCANCEL)) != FALSE;
            seen->visible = OnScreen(dialog.m_hWnd);
            if (whileHeld) whileHeld();
            Hold(false);
        });
        const INT_PTR result = dialog.DoModal(nullptr);
        platform::ui_host::SetIdleHook(nullptr);
        Hold(false);
        return result;
    }

    Orvex::ConnectionHolder connection_;
    Orvex::CBLConnector* connector_ = nullptr;
    std::mutex mutex_;
    std::condition_variable released_;
    bool hold_ = false;
    int permits_ = 0;    // held commands let through
    bool busy_ = false;  // a command is in the hook
    bool waiting_ = false;
    std::vector<BLCommand> commands_;
    std::function<void(BLCommand&, Orvex::CBLConnectorImpl*)> react_;
};

struct KindCase {
    int kind;
    int code;
    const wchar_t* caption;
    const wchar_t* text;
};

// Each simple kind queues its command with the dialog as reply window under its texts, with
// Cancel hidden, and ends with IDOK on the reply.
TEST_F(WaitDialogTest, Kinds) {
    const KindCase cases[] = {
        {0, 6, L"Загрузка параметров",
         L"Выполняется загрузка параметров, пожалуйста, подождите..."},
        {1, 7, L"Сохранение параметров",
         L"Выполняется сохранение параметров, пожалуйста, подождите..."},
        {3, 17, L"Загрузка параметров", nullptr},
        {4, 18, L"Сохранение параметров", nullptr},
        {5, 20, L"Получение объекта хранилища...", nullptr},
        {6, 21, L"Получение данных", L"Выполняется загрузка данных, пожалуйста, подождите..."},
        {9, 8, L"Загрузка параметров", nullptr},
        {10, 9, L"Сохранение параметров", nullptr},
        {11, 8, L"Загрузка параметров", nullptr},
        {12, 9, L"Сохранение параметров", nullptr},
        {13, 24, L"Получение данных", nullptr},
        {14, 25, L"Получение данных", nullptr},
        {15, 26, L"Получение данных", nullptr},
        {17, 30, L"Удаление содержимого отчетов", L"Выполняется удаление содержимого журналов..."},
        {18, 31, L"Добавление объекта на карантин", L"Добавление файла: /tmp/файл.exe"},
        {20, 34, L"Сохранение параметров", nullptr},
        {21, 35, L"Загрузка параметров", nullptr},
        {22, 36, L"Сохранение параметров", nullptr},
        {23, 37, L"Загрузка параметров", nullptr},
        {24, 38, L"Загрузка параметров", nullptr},
        {26, 41, L"Остановка приложения",
         L"Выполняется остановка приложения, пожалуйста, подождите..."},
        {27, 14, L"Получение данных", nullptr},
        {28, 19, L"Получение данных", nullptr},
        {29, 42, L"Очистка хранилища", nullptr},
        {30, 43, L"Загрузка параметров", nullptr},
        {31, 44, L"Удаление объектов", L"Выполняется удаление объектов, пожалуйста, подождите..."},
        {35, 52, L"Получение данных", nullptr},
        {36, 11, L"Сохранение параметров", nullptr},
        {37, 55, L"Загрузка параметров", nullptr},
        {38, 8, L"Загрузка параметров", nullptr},
    };
    for (const KindCase& c : cases) {
        SCOPED_TRACE(c.kind);
        commands_.clear();
        CWaitDlg dialog(connector_, c.kind, 8193, kTask, 4, L"/tmp/файл.exe");
        if (c.kind == 36) dialog.Assign(L"Новая задача", L"Описание", 2, 0, false, false, 0, 0);
        Seen seen;
        EXPECT_EQ(RunSeen(dialog, &seen), IDOK);
        const auto commands = Commands();
        ASSERT_EQ(commands.size(), 1u);
        const BLCommand& command = commands[0];
        EXPECT_EQ(command.code, c.code);
        EXPECT_EQ(command.replyWindow != nullptr, true);
        EXPECT_EQ(seen.caption, c.caption);
        if (c.text != nullptr) {
            EXPECT_EQ(seen.text, c.text);
        }
        EXPECT_FALSE(seen.cancel);
        EXPECT_FALSE(seen.visible) << "not seen before 800 ms";
        switch (c.kind) {
            case 0:
                EXPECT_EQ(command.s1, UuidToWString(kTask));
                EXPECT_EQ(command.p1, 8193);
                break;
            case 3:
            case 28:
                EXPECT_EQ(command.p1, 4) << "the section";
                break;
            case 18:
                EXPECT_EQ(command.s1, L"/tmp/файл.exe");
                break;
            case 36:
                EXPECT_EQ(command.p1, 8193);
                EXPECT_EQ(command.s1, L"Новая задача") << "field 1 names the task";
                EXPECT_EQ(command.s2, L"Описание");
                break;
            case 38:
                EXPECT_EQ(command.s2, UuidToWString(kTask)) << "the second task id";
                break;
        }
    }
}

// The dialog shows itself, centred, only once 800 ms have passed without a reply, and closes
// on the reply.
TEST_F(WaitDialogTest, ShownOnlyAfter800Milliseconds) {
    platform::testing::VirtualClock clock;
    CWaitDlg dialog(connector_, 0, 4097, kTask, 0, L"");
    Hold(true);
    int step = 0;
    std::vector<bool> visible;
    platform::ui_host::SetIdleHook([&] {
        if (dialog.m_hWnd == nullptr || !Waiting()) return Later();
        switch (step++) {
            case 0:
                visible.push_back(OnScreen(dialog.m_hWnd));
                clock.Advance(std::chrono::milliseconds(799));
                break;
            case 1:
                visible.push_back(OnScreen(dialog.m_hWnd));
                clock.Advance(std::chrono::milliseconds(2));
                break;
            case 2:
                visible.push_back(OnScreen(dialog.m_hWnd));
                Hold(false);
                break;
        }
        PostThreadMessageW(GetCurrentThreadId(), WM_NULL, 0, 0);
    });
    EXPECT_EQ(dialog.DoModal(nullptr), IDOK);
    EXPECT_EQ(visible, (std::vector<bool>{false, false, true}));
}

// Reads the ids of a slot VARIANT.
std::vector<long long> IdsOf(const VARIANT& value) {
    std::vector<long long> ids;
    long long one = 0;
    if (basalt::opl::VariantToRowId(value, one)) return {one};
    basalt::opl::VariantToRowIds(value, ids);
    return ids;
}

// The ids first..first+count-1 as the slot's array.
void PutIds(Orvex::CServiceStateCache& cache, int storage, long long first, int count) {
    SAFEARRAY* array = SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(count));
    for (LONG i = 0; i < count; ++i) {
        VARIANT element;
        VariantInit(&element);
        basalt::opl::RowIdToVariant(first + i, &element);
        EXPECT_EQ(SafeArrayPutElement(array, &i, &element), S_OK);
    }
    platform::unique_variant value;
    value.get()->vt = VT_ARRAY | VT_VARIANT;
    value.get()->parray = array;
    cache.SetStorageSlot(storage, 0, 0, *value.get());
}

// 300 objects go in batches of 128, 128 and 44 with the progress texts of each batch.
TEST_F(WaitDialogTest, DeletesInBatches) {
    PutIds(Cache(), 1, 1000, 300);
    std::vector<std::vector<long long>> batches;
    react_ = [&](BLCommand& command, Orvex::CBLConnectorImpl* impl) {
        platform::unique_variant value;
        int operation = 0;
        impl->GetServiceStateCache().GetStorageSlot(1, &operation, nullptr, value.put(), nullptr);
        EXPECT_EQ(command.code, 22);
        EXPECT_EQ(operation, 4);
        batches.push_back(IdsOf(*value.get()));
        impl->GetServiceStateCache().SetStorageSlot(1, 4, S_OK, VARIANT{});
    };
    CWaitDlg dialog(connector_, 7, 1, L"");
    std::vector<std::wstring> texts;
    std::vector<bool> cancels;
    Hold(true);
    // Each batch is held until its text was read; the last release lets the run end.
    const INT_PTR result = [&] {
        platform::ui_host::SetIdleHook([&] {
            if (dialog.m_hWnd == nullptr || !Waiting()) return Later();
            texts.push_back(TextOf(dialog.GetDlgItem(CWaitDlg::kTextId)));
            cancels.push_back(IsWindowVisible(dialog.GetDlgItem(IDCANCEL)) != FALSE);
            {
                std::scoped_lock lock(mutex_);
                ++permits_;
                waiting_ = false;
            }
            released_.notify_all();
        });
        return dialog.DoModal(nullptr);
    }();
    Hold(false);
    EXPECT_EQ(result, IDOK);
    ASSERT_EQ(batches.size(), 3u);
    EXPECT_EQ(batches[0].size(), 128u);
    EXPECT_EQ(batches[1].size(), 128u);
    EXPECT_EQ(batches[2].size(), 44u);
    EXPECT_EQ(batches[0].front(), 1000);
    EXPECT_EQ(batches[1].front(), 1128);
    EXPECT_EQ(batches[2].back(), 1299);
    const std::wstring format =
        L"Выполняется удаление выбранных объектов (%d из 300), пожалуйста, подождите...";
    auto expected = [&](int n) {
        std::wstring text = format;
        text.replace(text.find(L"%d"), 2, std::to_wstring(n));
        return text;
    };
    EXPECT_EQ(texts, (std::vector<std::wstring>{expected(1), expected(129), expected(257)}));
    EXPECT_EQ(cancels, (std::vector<bool>{true, true, true})) << "Cancel is offered";
}

// No ids: IDCANCEL without a command.
TEST_F(WaitDialogTest, EmptyDeleteListQueuesNothing) {
    Cache().SetStorageSlot(2, 0, 0, VARIANT{});
    CWaitDlg dialog(connector_, 7, 2, L"");
    EXPECT_EQ(dialog.DoModal(nullptr), IDCANCEL);
    EXPECT_TRUE(Commands().empty());
}

// A failed batch stops the run where it failed, its result left in the slot.
TEST_F(WaitDialogTest, FailedBatchStopsTheRun) {
    PutIds(Cache(), 1, 1, 300);
    int batch = 0;
    react_ = [&](BLCommand&, Orvex::CBLConnectorImpl* impl) {
        const HRESULT hr = ++batch == 2 ? E_ACCESSDENIED : S_OK;
        impl->GetServiceStateCache().SetStorageSlot(1, 4, hr, VARIANT{});
    };
    CWaitDlg dialog(connector_, 7, 1, L"");
    EXPECT_EQ(dialog.DoModal(nullptr), IDOK);
    EXPECT_EQ(Commands().size(), 2u) << "no batch after the failed one";
    EXPECT_EQ(dialog.done(), 128) << "done stays at the failed batch";
    int result = 0;
    Cache().GetStorageSlot(1, nullptr, &result, nullptr, nullptr);
    EXPECT_EQ(result, E_ACCESSDENIED);
}

// Restoring with answer-for-all false: the first request carries the caller's answer, every
// later one 0; done counts the objects restored.
TEST_F(WaitDialogTest, RestoreAsksEachConflictAnew) {
    PutIds(Cache(), 2, 50, 3);
    std::vector<int> answers;
    std::vector<long long> ids;
    react_ = [&](BLCommand& command, Orvex::CBLConnectorImpl* impl) {
        EXPECT_EQ(command.code, 23);
        EXPECT_EQ(command.s1, L"/tmp/восстановление");
        int answer = 0;
        platform::unique_variant value;
        impl->GetServiceStateCache().GetStorageSlot(2, nullptr, &answer, value.put(), nullptr);
        answers.push_back(answer);
        ids.push_back(IdsOf(*value.get()).at(0));
        impl->GetServiceStateCache().SetStorageSlot(2, 5, S_OK, VARIANT{});
    };
    CWaitDlg dialog(connector_, 8, 2, L"");
    dialog.SetRestoreParameters(L"/tmp/восстановление", nullptr, 0, 3, false, false, 0, 3);
    Seen seen;
    EXPECT_EQ(RunSeen(dialog, &seen), IDOK);
    EXPECT_EQ(answers, (std::vector<int>{3, 0, 0}));
    EXPECT_EQ(ids, (std::vector<long long>{50, 51, 52}));
    EXPECT_EQ(dialog.done(), 3);
    EXPECT_EQ(seen.caption, L"Восстановление объектов");
    EXPECT_TRUE(seen.cancel) << "more than one object";
}

// Starting the service: after the stand-in started, the dialog connects every 2000 ms until the
// result is no longer the interface error 30, then ends with IDOK.
TEST_F(WaitDialogTest, StartServiceRetriesTheConnect) {
    char folder[] = "/tmp/snapcore-wait-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    Orvex::Service::ServiceOptions options;
    options.data_folder = folder;
    options.clock = std::make_shared<Orvex::Service::ManualTaskClock>();
    std::shared_ptr<Orvex::Service::Service> service;
    ASSERT_EQ(Orvex::Service::Service::Open(options, &service), S_OK);
    platform::com_ptr<BLGate::IController> controller;
    ASSERT_EQ(service->CreateController(BLGate::IID_IController, controller.put_void()), S_OK);
    connector_->GetImpl()->SetService(controller.get(), nullptr);

    platform::testing::VirtualClock clock;
    std::vector<ULONGLONG> connectTimes;
    react_ = [&](BLCommand& command, Orvex::CBLConnectorImpl* impl) {
        if (command.code == 40) {
            impl->Execute(command);  // the stand-in starts the product
            return;
        }
        ASSERT_EQ(command.code, 1);
        connectTimes.push_back(clock.Now());
        const bool up = connectTimes.size() >= 3;
        Orvex::testing::SetConnectResult(*impl, up ? 5 : 1,
                                         up ? S_OK : static_cast<HRESULT>(0x8004001E));
    };
    CWaitDlg dialog(connector_, 25, 0, L"");
    std::wstring connecting;
    platform::ui_host::SetIdleHook([&] {
        if (dialog.m_hWnd == nullptr) return Later();
        connecting = TextOf(dialog.GetDlgItem(CWaitDlg::kTextId));
        // Time moves only while the worker has nothing to do, so each attempt is timed when
        // the dialog queued it.
        if (Orvex::testing::QueuedCommands(*connector_) > 0 || Busy()) return Later();
        clock.Advance(std::chrono::milliseconds(500));
        PostThreadMessageW(GetCurrentThreadId(), WM_NULL, 0, 0);
    });
    EXPECT_EQ(dialog.DoModal(nullptr), IDOK);
    platform::ui_host::SetIdleHook(nullptr);
    ASSERT_EQ(connectTimes.size(), 3u);
    EXPECT_EQ(Commands().front().code, 40);
    for (std::size_t i = 1; i < connectTimes.size(); ++i) {
        EXPECT_GE(connectTimes[i] - connectTimes[i - 1], 2000u) << "one attempt per 2000 ms";
        EXPECT_LE(connectTimes[i] - connectTimes[i - 1], 2500u) << "one attempt per 2000 ms";
    }
    EXPECT_EQ(connecting, L"Устанавливается соединение, пожалуйста, подождите...");
    connector_->GetImpl()->ReleaseService();
    controller.reset();
    service.reset();
    std::filesystem::remove_all(folder);
}

// Esc in a simple kind: the dialog still waits for the reply and ends with IDOK.
TEST_F(WaitDialogTest, EscapeWaitsForTheReply) {
    CWaitDlg dialog(connector_, 3, 0, GUID_NULL, 2, L"");
    Seen seen;
    const INT_PTR result = RunSeen(dialog, &seen, [&] {
        SendMessageW(dialog.m_hWnd, WM_COMMAND, IDCANCEL, 0);
        EXPECT_TRUE(IsWindow(dialog.m_hWnd)) << "Cancel does not end a simple kind";
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_TRUE(dialog.cancelled());
}

// A task operation that failed while the dialog waits goes on to the notification window.
TEST_F(WaitDialogTest, ForwardsTaskFailures) {
    struct Notify {
        std::vector<std::pair<WPARAM, LPARAM>> heard;
    } notify;
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpszClassName = L"WaitNotifyTest";
    wc.lpfnWndProc = [](HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) noexcept -> LRESULT {
        if (message == Orvex::WM_BL_COMMAND_FAILED) {
            reinterpret_cast<Notify*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA))
                ->heard.push_back({wparam, lparam});
        }
        return DefWindowProcW(hwnd, message, wparam, lparam);
    };
    RegisterClassExW(&wc);
    const HWND window = CreateWindowExW(0, L"WaitNotifyTest", L"", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                        nullptr, nullptr, nullptr);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&notify));
    connector_->GetImpl()->SetNotifyWindow(window);
    CWaitDlg dialog(connector_, 0, 4097, kTask, 0, L"");
    Seen seen;
    EXPECT_EQ(RunSeen(dialog, &seen,
                      [&] {
                          SendMessageW(dialog.m_hWnd, Orvex::WM_BL_COMMAND_FAILED,
                                       static_cast<WPARAM>(E_ACCESSDENIED), 4);
                          EXPECT_TRUE(IsWindow(dialog.m_hWnd)) << "the dialog stays open";
                      }),
              IDOK);
    snapcore_test::Pump();
    EXPECT_EQ(notify.heard,
              (std::vector<std::pair<WPARAM, LPARAM>>{{static_cast<WPARAM>(E_ACCESSDENIED), 4}}));
    connector_->GetImpl()->SetNotifyWindow(nullptr);
    DestroyWindow(window);
}

// A kind outside the table (2 among them) ends at once with IDCANCEL, queuing nothing.
TEST_F(WaitDialogTest, UnknownKindEndsAtOnce) {
    for (const int kind : {2, 32, 99, -1}) {
        CWaitDlg dialog(connector_, kind, 0, L"");
        EXPECT_EQ(dialog.DoModal(nullptr), IDCANCEL) << kind;
    }
    EXPECT_TRUE(Commands().empty());
}

// TaskEditContext::Assign stores the eight values in order, null texts as empty ones.
TEST(TaskEditContext, Assign) {
    Orvex::TaskEditContext context;
    context.Assign(nullptr, nullptr, 2, 7, true, false, 3, 9);
    EXPECT_EQ(context.primary(), L"");
    EXPECT_EQ(context.secondary(), L"");
    EXPECT_EQ(context.firstValue(), 2);
    EXPECT_EQ(context.secondValue(), 7);
    EXPECT_TRUE(context.firstFlag());
    EXPECT_FALSE(context.secondFlag());
    EXPECT_EQ(context.position(), 3);
    EXPECT_EQ(context.total(), 9);
    context.Assign(L"Задача", L"Описание", 0, 0, false, true, 0, 0);
    EXPECT_EQ(context.primary(), L"Задача");
    EXPECT_EQ(context.secondary(), L"Описание");
    EXPECT_TRUE(context.secondFlag());
}

}  // namespace
