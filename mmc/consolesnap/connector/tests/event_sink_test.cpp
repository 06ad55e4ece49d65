// The connector's event sink: the reactions to the events the embedded service raises (cache
// state and the messages posted), the reactions whose service calls a recording controller
// shows, bytes that are no event, and an event delivered while the service serves a call made
// under the service lock.
#include "connector_test_support.h"
#include "recording_service.h"

#include "basalt/serialization/stldt_container.h"
#include "basalt/util/uuid_text.h"
#include "basalt/util/uuid_wrapper.h"
#include "connector/connector.h"
#include "connector/messages.h"
#include "connector_testing/gui_log.h"
#include "datastruct/task_info_ser.h"
#include "datastruct/variant_helpers.h"
#include "events/service_events.h"
#include "events/task_events.h"

#include "com/objbase.h"
#include "com/owners.h"
#include "user/message.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using connector_test::Id;
using connector_test::Reply;
using connector_test::ReplyWindow;
using connector_test::Task;
using Orvex::CBLConnectorImpl;

// Every message posted to the window so far, without waiting.
std::vector<Reply> Posted(HWND window) {
    std::vector<Reply> replies;
    MSG msg{};
    while (PeekMessageW(&msg, window, 0, 0, PM_REMOVE)) {
        replies.push_back({msg.message, msg.wParam, msg.lParam});
    }
    return replies;
}

std::string Show(const std::vector<Reply>& replies) {
    std::string text;
    for (const Reply& r : replies) {
        char line[64];
        std::snprintf(line, sizeof line, "%#x(%#llx,%#llx) ", r.message,
                      static_cast<unsigned long long>(r.wparam),
                      static_cast<unsigned long long>(r.lparam));
        text += line;
    }
    return text;
}

// The event as the service sends it: its record in a byte-array VARIANT.
platform::unique_variant Serialized(const Orvex::Events::Event& event) {
    const auto tree = basalt::Serialization::StlDTree::CreateContainer();
    event.Serialize(*tree);
    std::vector<char> form;
    EXPECT_TRUE(tree->GetBinary(form, false));
    platform::unique_variant value;
    EXPECT_TRUE(BinaryToVariant(form, value.get()));
    return value;
}

std::wstring Text(const GUID& id) { return UuidToWString(id); }

// The connector's implementation registered as a sink of the embedded service.
class EventSinkService : public connector_test::ServiceFixture {
protected:
    void SetUp() override {
        ServiceFixture::SetUp();
        ASSERT_EQ(service_->CreateEventListener(BLGate::IID_IEventListener, listener_.put_void()),
                  S_OK);
        impl_.attach(new CBLConnectorImpl());
        impl_->SetService(controller_.get(), listener_.get());
        impl_->SetNotifyWindow(window_.get());
        ASSERT_EQ(impl_->GetTaskListCache().Load(controller_.get()), S_OK);
        ASSERT_EQ(listener_->RegisterSink(static_cast<BLGate::IEventSink*>(impl_.get()), &cookie_),
                  S_OK);
    }
    void TearDown() override {
        if (listener_) static_cast<void>(listener_->UnregisterSink(cookie_));
        impl_->SetService(nullptr, nullptr);
        impl_.reset();
        listener_.reset();
        ServiceFixture::TearDown();
    }
    // The messages of every reaction to what the service raised so far.
    std::vector<Reply> Settle() {
        service_->WaitForDelivery();
        impl_->WaitForReactions();
        return Posted(window_.get());
    }
    Orvex::CTaskListCache& Cache() { return impl_->GetTaskListCache(); }
    std::wstring NewTask(LONG type, const wchar_t* name) {
        platform::unique_bstr made;
        EXPECT_EQ(
            controller_->CreateTask(type, platform::unique_bstr(SysAllocString(name)).get(),
                                    platform::unique_bstr(SysAllocString(L"d")).get(), made.put()),
            S_OK);
        return made ? std::wstring(made.get()) : std::wstring();
    }

    ReplyWindow window_;
    platform::com_ptr<BLGate::IEventListener> listener_;
    platform::com_ptr<CBLConnectorImpl> impl_;
    LONG cookie_ = 0;
};

GUID Guid(const std::wstring& text) {
    GUID id{};
    basalt::util::UuidFromStringW(text, id);
    return id;
}

// A task the service makes (storage operation 1) is read into the cache and announced with the
// group the cache knew before it was read (none); renamed (5) it is read again; deleted (2) it goes
// from the cache with lparam 0x2000, and a deleted task the cache never had gives lparam 0x4000.
TEST_F(EventSinkService, StorageOperationsOfTheServiceReachTheCacheAndTheWindow) {
    Settle();
    const std::wstring id = NewTask(0x2001, L"Scan of the reports");
    ASSERT_FALSE(id.empty());
    auto replies = Settle();
    Orvex::TaskListEntry entry;
    ASSERT_TRUE(Cache().GetTask(Guid(id), GUID_NULL, entry));
    EXPECT_EQ(Orvex::TaskListEntry::GetName(entry), L"Scan of the reports");
    ASSERT_EQ(replies.size(), 1u) << Show(replies);
    EXPECT_EQ(replies[0].message, Orvex::WM_BL_TASK_CREATED);
    EXPECT_EQ(replies[0].wparam, 0u);
    EXPECT_EQ(replies[0].lparam, 0);

    ASSERT_EQ(controller_->UpdateTaskInfo(platform::unique_bstr(SysAllocString(id.c_str())).get(),
                                          platform::unique_bstr(SysAllocString(L"Renamed")).get(),
                                          platform::unique_bstr(SysAllocString(L"")).get()),
              S_OK);
    replies = Settle();
    ASSERT_TRUE(Cache().GetTask(Guid(id), GUID_NULL, entry));
    EXPECT_EQ(Orvex::TaskListEntry::GetName(entry), L"Renamed");
    ASSERT_EQ(replies.size(), 1u) << Show(replies);
    EXPECT_EQ(replies[0].message, Orvex::WM_BL_TASK_INFO_CHANGED);
    EXPECT_EQ(replies[0].wparam, 0u);
    EXPECT_EQ(replies[0].lparam, 0x2000);

    const std::size_t before = Cache().Size();
    ASSERT_EQ(controller_->DeleteTask(platform::unique_bstr(SysAllocString(id.c_str())).get()),
              S_OK);
    replies = Settle();
    EXPECT_FALSE(Cache().GetTask(Guid(id), GUID_NULL, entry));
    EXPECT_EQ(Cache().Size(), before - 1);
    ASSERT_EQ(replies.size(), 1u) << Show(replies);
    EXPECT_EQ(replies[0].message, Orvex::WM_BL_TASK_DELETED);
    EXPECT_EQ(replies[0].lparam, 0x2000);

    // Known to the service, not to the cache.
    const std::wstring other = NewTask(0x2001, L"Unknown here");
    Settle();
    ASSERT_TRUE(Cache().RemoveTask(Guid(other)));
    ASSERT_EQ(controller_->DeleteTask(platform::unique_bstr(SysAllocString(other.c_str())).get()),
              S_OK);
    replies = Settle();
    ASSERT_EQ(replies.size(), 1u) << Show(replies);
    EXPECT_EQ(replies[0].message, Orvex::WM_BL_TASK_DELETED);
    EXPECT_EQ(replies[0].wparam, 0u);
    EXPECT_EQ(replies[0].lparam, 0x4000);
    EXPECT_EQ(Cache().Size(), before - 1);
}

// Settings changes of the service: sections 2, 3 and 5 read again without a message, section 8
// read again and announced, section 1 left alone.
TEST_F(EventSinkService, AppSettingsSectionsReadAgain) {
    Settle();
    struct Case {
        LONG section;
        bool read;
        bool message;
    } const cases[] = {
        {2, true, false}, {3, true, false}, {5, true, false}, {8, true, true}, {1, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.section);
        platform::unique_variant value;
        if (FAILED(controller_->GetAppSettings(c.section, value.put()))) {
            ADD_FAILURE() << "no section";
            continue;
        }
        auto& state = impl_->GetServiceStateCache();
        state.SetAppSettings(c.section, Orvex::NotLoaded, S_OK, nullptr);
        ASSERT_EQ(controller_->SetAppSettings(c.section, *value.get()), S_OK);
        const auto replies = Settle();
        HRESULT hr = E_FAIL;
        platform::unique_variant stored;
        const int loaded = state.GetAppSettings(c.section, &hr, stored.put());
        EXPECT_EQ(loaded == Orvex::Loaded, c.read) << loaded;
        if (c.message) {
            ASSERT_EQ(replies.size(), 1u) << Show(replies);
            EXPECT_EQ(replies[0].message, Orvex::WM_BL_TASK_INFO_CHANGED);
            EXPECT_EQ(replies[0].wparam, 0u);
            EXPECT_EQ(replies[0].lparam, 0);
        } else {
            EXPECT_TRUE(replies.empty()) << Show(replies);
        }
    }
}

// A connector's implementation with a recording controller; events are handed to OnEvent as
// the service would send them.
class EventSinkRecorded : public ::testing::Test {
protected:
    EventSinkRecorded() : script_(std::make_shared<connector_test::Script>()) {
        controller_.attach(new connector_test::RecordingController(script_));
        impl_.attach(new CBLConnectorImpl());
        impl_->SetService(controller_.get(), nullptr);
        impl_->SetNotifyWindow(window_.get());
    }
    ~EventSinkRecorded() override { impl_->SetService(nullptr, nullptr); }

    std::vector<Reply> Send(const Orvex::Events::Event& event) {
        EXPECT_EQ(impl_->OnEvent(event.GetType(), *Serialized(event).get()), S_OK);
        impl_->WaitForReactions();
        return Posted(window_.get());
    }
    // The calls after the blankets, each cut to its interface and position.
    std::vector<std::string> Taken() {
        std::vector<std::string> calls;
        for (const std::string& line : script_->Calls()) {
            if (line.rfind("blanket", 0) == 0) continue;
            calls.push_back(line.substr(0, line.find(" (")));
        }
        script_->calls.clear();
        return calls;
    }
    void Known(unsigned char task, unsigned char run, LONG type) {
        impl_->GetTaskListCache().AddOrUpdateTask(Task(task, run, type, L"known"));
    }

    ReplyWindow window_;
    std::shared_ptr<connector_test::Script> script_;
    platform::com_ptr<connector_test::RecordingController> controller_;
    platform::com_ptr<CBLConnectorImpl> impl_;
};

using CallList = std::vector<std::string>;

std::unique_ptr<Orvex::Events::Event> StorageOperation(const GUID& id, LONG operation) {
    auto event = std::make_unique<Orvex::Events::TaskStorageOperationEvent>();
    event->SetTaskId(id);
    event->SetOperation(operation);
    return event;
}

// Each storage operation of a known task of type 0x4001 (group 0x4000) and of an unknown one:
// the calls made and the message posted.
TEST_F(EventSinkRecorded, StorageOperationTable) {
    struct Case {
        LONG operation;
        bool known;
        CallList calls;
        std::vector<Reply> replies;
    } const cases[] = {
        {1, true, {"IController 16"}, {{Orvex::WM_BL_TASK_CREATED, 0, 0x4000}}},
        {3, false, {"IController 16"}, {{Orvex::WM_BL_TASK_CREATED, 0, 0}}},
        {2, true, {}, {{Orvex::WM_BL_TASK_DELETED, 0, 0x2000}}},
        {2, false, {}, {{Orvex::WM_BL_TASK_DELETED, 0, 0x4000}}},
        {4, false, {}, {}},
        {5, true, {"IController 16"}, {{Orvex::WM_BL_TASK_INFO_CHANGED, 0, 0x4000}}},
        {6,
         true,
         {"IController 28", "IController 31"},
         {{Orvex::WM_BL_TASK_INFO_CHANGED, 0, 0x4000}}},
        {7, true, {}, {}},
        {0, true, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.operation) + (c.known ? " known" : " unknown"));
        impl_->GetTaskListCache().RemoveTask(Id(5));
        if (c.known) Known(5, 0, 0x4001);
        const auto replies = Send(*StorageOperation(Id(5), c.operation));
        const CallList calls = Taken();
        // Code 8 also reads section 8 again unless the product's version says otherwise.
        CallList expected = c.calls;
        EXPECT_EQ(CallList(calls.begin(), calls.begin() + std::min(calls.size(), expected.size())),
                  expected);
        ASSERT_EQ(replies.size(), c.replies.size()) << Show(replies);
        for (std::size_t i = 0; i < replies.size(); ++i) {
            EXPECT_EQ(replies[i].message, c.replies[i].message);
            EXPECT_EQ(replies[i].wparam, c.replies[i].wparam);
            EXPECT_EQ(replies[i].lparam, c.replies[i].lparam);
        }
        Orvex::TaskListEntry entry;
        if (c.operation == 2) {
            EXPECT_FALSE(impl_->GetTaskListCache().GetTask(Id(5), GUID_NULL, entry));
        }
    }
}

// Operation 4 of a known task reads its settings with its type and announces them with wparam 1.
TEST_F(EventSinkRecorded, SettingsChangedOfAKnownTask) {
    Known(5, 0, 0x1001);
    const auto replies = Send(*StorageOperation(Id(5), 4));
    const auto lines = script_->Calls();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "IController 24 (" + connector_test::Narrow(Text(Id(5))) + ", 4097)");
    ASSERT_EQ(replies.size(), 1u) << Show(replies);
    EXPECT_EQ(replies[0].message, Orvex::WM_BL_TASK_INFO_CHANGED);
    EXPECT_EQ(replies[0].wparam, 1u);
    EXPECT_EQ(replies[0].lparam, 0x1000);
}

// The policy events: which task's settings or which section each reads, and what it posts.
TEST_F(EventSinkRecorded, PolicyEvents) {
    struct Case {
        bool activated;
        LONG component;
        std::string firstCall;  // empty: no call
        bool message;
    } const cases[] = {
        {true, 13, "IController 31 (8)", true},
        {true, 7, "IController 24 (00000000-0000-0000-0000-000000000001, 4097)", false},
        {true, 20, "IController 24 (00000000-0000-0000-0000-00000000000F, 4102)", false},
        {true, 22, "IController 24 (00000000-0000-0000-0000-000000000010, 4103)", false},
        {true, 1, "", false},
        {false, 13, "IController 31 (8)", true},
        {false, 7, "", false},
        {false, 22, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.component) + (c.activated ? " activated" : " deactivated"));
        script_->calls.clear();
        std::vector<Reply> replies;
        if (c.activated) {
            Orvex::Events::StewardPolicyActivatedEvent event;
            event.SetComponentId(c.component);
            replies = Send(event);
        } else {
            Orvex::Events::StewardPolicyDeactivatedEvent event;
            event.SetComponentId(c.component);
            replies = Send(event);
        }
        const auto lines = script_->Calls();
        if (c.firstCall.empty()) {
            EXPECT_TRUE(lines.empty()) << lines.front();
        } else {
            ASSERT_FALSE(lines.empty());
            EXPECT_EQ(lines[0], c.firstCall);
        }
        ASSERT_EQ(replies.size(), c.message ? 1u : 0u) << Show(replies);
        if (c.message) {
            EXPECT_EQ(replies[0].message, Orvex::WM_BL_TASK_INFO_CHANGED);
            EXPECT_EQ(replies[0].wparam, 0u);
            EXPECT_EQ(replies[0].lparam, 0);
        }
    }
}

// The alert state reads the product information again; the shutdown event has no reaction.
TEST_F(EventSinkRecorded, AlertReadsProductInformationShutdownDoesNothing) {
    EXPECT_TRUE(Send(Orvex::Events::AppAlertStateChangedEvent()).empty());
    EXPECT_EQ(Taken(), CallList{"IController 35"});
    EXPECT_TRUE(Send(Orvex::Events::ApplicationShutDownEvent()).empty());
    EXPECT_TRUE(Taken().empty());
}

// The reactions run in the multithreaded apartment: the thread that calls the service for them
// cannot join a single-threaded one. Catches a reaction thread that never initialises COM.
TEST_F(EventSinkRecorded, ReactionsRunInTheMultithreadedApartment) {
    HRESULT joined = S_OK;  // written on the reaction thread before the reaction ends
    script_->onCall = [&](const std::string& key) {
        if (key != "IController 35") return;
        joined = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        if (SUCCEEDED(joined)) CoUninitialize();
    };
    EXPECT_TRUE(Send(Orvex::Events::AppAlertStateChangedEvent()).empty());
    EXPECT_EQ(Taken(), CallList{"IController 35"});
    EXPECT_EQ(joined, RPC_E_CHANGED_MODE);
}

// Each of the three notifications asks the notification window to refresh view 5.
TEST_F(EventSinkRecorded, NotificationsPostRefreshView) {
    using Notification = void (CBLConnectorImpl::*)();
    const struct {
        const char* label;
        Notification notify;
    } cases[] = {
        {"first", &CBLConnectorImpl::NotifyRefreshView1},
        {"second", &CBLConnectorImpl::NotifyRefreshView2},
        {"third", &CBLConnectorImpl::NotifyRefreshView3},
    };
    for (const auto& c : cases) {
        (impl_.get()->*c.notify)();
        const auto posted = Posted(window_.get());
        ASSERT_EQ(posted.size(), 1u) << c.label;
        EXPECT_EQ(posted[0].message, Orvex::WM_BL_REFRESH_VIEW) << c.label;
        EXPECT_EQ(posted[0].wparam, 5u) << c.label;
        EXPECT_EQ(posted[0].lparam, 0) << c.label;
    }
    EXPECT_TRUE(Taken().empty());
}

std::unique_ptr<Orvex::Events::Event> State(const GUID& task, const GUID& run, LONG state) {
    auto event = std::make_unique<Orvex::Events::TaskStateEvent>();
    event->SetTaskId(task);
    event->SetRuntimeId(run);
    event->SetNewState(state);
    return event;
}

// Task states: a known task's state reaches its entry and the window; a temporary scan run that
// ends is removed with its log line; an unknown run is read from the service, or posts nothing
// when the service cannot describe it.
TEST_F(EventSinkRecorded, TaskStates) {
    Known(5, 6, 0x2001);
    auto replies = Send(*State(Id(5), Id(6), 3));
    EXPECT_EQ(Taken(), CallList{"IController 16"});
    ASSERT_EQ(replies.size(), 1u) << Show(replies);
    EXPECT_EQ(replies[0].message, Orvex::WM_BL_TASK_STATE_CHANGED);
    EXPECT_EQ(replies[0].wparam, 0x2001u);
    EXPECT_EQ(replies[0].lparam, 3);
    Orvex::TaskListEntry entry;
    ASSERT_TRUE(impl_->GetTaskListCache().GetTask(Id(5), GUID_NULL, entry));
    EXPECT_EQ(entry.GetState(), 3);

    {
        Orvex::testing::GuiLog log;
        impl_->GetTaskListCache().AddOrUpdateTask(Task(0, 13, 0x2001, L"temporary"));
        replies = Send(*State(GUID_NULL, Id(13), 11));
        EXPECT_TRUE(Taken().empty());
        ASSERT_EQ(replies.size(), 1u) << Show(replies);
        EXPECT_EQ(replies[0].message, Orvex::WM_BL_TASKS_CHANGED);
        EXPECT_EQ(replies[0].wparam, 0x2000u);
        EXPECT_EQ(replies[0].lparam, 0);
        EXPECT_FALSE(impl_->GetTaskListCache().GetTask(GUID_NULL, Id(13), entry));
        EXPECT_NE(log.Text().find("Removing the temporary ODS task"), std::string::npos);
    }
    {
        Orvex::testing::GuiLog log;
        impl_->GetTaskListCache().AddOrUpdateTask(Task(0, 14, 0x4001, L"temporary update"));
        replies = Send(*State(GUID_NULL, Id(14), 5));
        EXPECT_EQ(Taken(), CallList{"IController 35"});
        ASSERT_EQ(replies.size(), 1u) << Show(replies);
        EXPECT_EQ(replies[0].message, Orvex::WM_BL_TASKS_CHANGED);
        EXPECT_EQ(replies[0].wparam, 0x4000u);
        EXPECT_NE(log.Text().find("Removing the temporary Upd task"), std::string::npos);
    }

    // Unknown run, the service cannot describe it.
    script_->At("IController 17").hr = E_FAIL;
    replies = Send(*State(GUID_NULL, Id(20), 3));
    EXPECT_EQ(Taken(), CallList{"IController 17"});
    EXPECT_TRUE(replies.empty()) << Show(replies);

    // Unknown run the service describes: added, then its state.
    script_->At("IController 17").hr = S_OK;
    ASSERT_TRUE(Orvex::TaskInfoSerializer::ToVariant(Task(0, 21, 0x4002, L"run"),
                                                     script_->At("IController 17").value.put()));
    replies = Send(*State(GUID_NULL, Id(21), 3));
    EXPECT_EQ(Taken(), CallList{"IController 17"});
    ASSERT_EQ(replies.size(), 1u) << Show(replies);
    EXPECT_EQ(replies[0].message, Orvex::WM_BL_TASK_STATE_CHANGED);
    EXPECT_EQ(replies[0].wparam, 0x4002u);
    EXPECT_EQ(replies[0].lparam, 3);
    ASSERT_TRUE(impl_->GetTaskListCache().GetTask(GUID_NULL, Id(21), entry));
    EXPECT_EQ(entry.GetState(), 3);
}

// Whatever the bytes and the type, OnEvent answers S_OK and nothing is posted.
TEST_F(EventSinkRecorded, BadEventsAreAnsweredWithSOk) {
    platform::unique_variant text;
    text.get()->vt = VT_BSTR;
    text.get()->bstrVal = SysAllocString(L"not an event");
    std::vector<unsigned char> junk = {0xFF, 0x00, 0x13, 0x37, 0x42};
    platform::unique_variant bytes;
    ASSERT_TRUE(BinaryToVariant(junk, bytes.get()));
    const platform::unique_variant empty;
    for (const LONG type : {0x2001, 0x101B, 0x1002, 0x1050, 0x1052, 0x1304, 0, -1, 0x7FFFFFFF}) {
        EXPECT_EQ(impl_->OnEvent(type, *text.get()), S_OK);
        EXPECT_EQ(impl_->OnEvent(type, *bytes.get()), S_OK);
        EXPECT_EQ(impl_->OnEvent(type, *empty.get()), S_OK);
        // The record of another class under this type id.
        EXPECT_EQ(
            impl_->OnEvent(type, *Serialized(Orvex::Events::AppAlertStateChangedEvent()).get()),
            S_OK);
    }
    impl_->WaitForReactions();
    EXPECT_TRUE(Posted(window_.get()).empty());
}

// While it serves a worker call made under the service lock, the service delivers an event on
// another thread and waits until the sink has taken it. The sink must not wait for the lock:
// the reaction's own call comes after the worker's call has returned.
TEST_F(EventSinkRecorded, EventDeliveredInsideACallDoesNotDeadlock) {
    Known(5, 6, 0x2001);
    HRESULT delivered = E_FAIL;
    script_->onCall = [&](const std::string& where) {
        if (where != "IController 7") return;
        std::thread service([&] {
            delivered = impl_->OnEvent(0x2001, *Serialized(*State(Id(5), Id(6), 3)).get());
        });
        service.join();
    };
    Orvex::BLCommand start;
    start.code = 40;
    impl_->Execute(start);
    impl_->WaitForReactions();
    EXPECT_EQ(delivered, S_OK);
    EXPECT_EQ(Taken(), (CallList{"IController 7", "IController 16"}));
    const auto replies = Posted(window_.get());
    ASSERT_EQ(replies.size(), 1u) << Show(replies);
    EXPECT_EQ(replies[0].message, Orvex::WM_BL_TASK_STATE_CHANGED);
    EXPECT_EQ(replies[0].lparam, 3);
}

// Events from many threads at once, with the worker calling too: every one reacted to.
TEST_F(EventSinkRecorded, ConcurrentEvents) {
    Known(5, 6, 0x2001);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 50; ++i) {
                EXPECT_EQ(impl_->OnEvent(0x2001, *Serialized(*State(Id(5), Id(6), 3)).get()), S_OK);
            }
        });
    }
    threads.emplace_back([&] {
        Orvex::BLCommand info;
        info.code = 52;
        for (int i = 0; i < 50; ++i) impl_->Execute(info);
    });
    for (auto& thread : threads) thread.join();
    impl_->WaitForReactions();
    EXPECT_EQ(Posted(window_.get()).size(), 200u);
}

}  // namespace
