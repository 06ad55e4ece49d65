// The taskpad listener: each call of the interface reaches the nodes that have its visitor, in
// registration order; its creation without memory; the root's visitors turn the dashboard's
// kinds into the hidden window's requests, posted to a real window.
#include "taskpad_listener.h"

#include "snapcore_test_support.h"
#include "static_node.h"

#include "basalt/util/uuid_text.h"
#include "connector/connector.h"
#include "connector_testing/reply_window.h"
#include "datastruct/task_info.h"

#include "com/owners.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace {

// Set, the next nothrow allocation of this thread is refused (see operator new below).
thread_local bool g_refuseNextNothrowAllocation = false;

}  // namespace

// Nothrow allocations of this test binary go through the throwing form, so that the one a test
// asks for can be refused as an exhausted heap would refuse it.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    if (std::exchange(g_refuseNextNothrowAllocation, false)) return nullptr;
    try {
        return ::operator new(size);
    } catch (...) {
        return nullptr;
    }
}

namespace {

using Orvex::CTaskPadListener;
using Orvex::IVLTaskPad;

std::vector<std::string> calls;

void Note(const std::string& node, const char* call, int kind) {
    calls.push_back(node + " " + call + " " + std::to_string(kind));
}

// A node with every visitor.
class FullNode : public Orvex::TaskpadSelectNodeVisitor,
                 public Orvex::TaskpadShowPropertiesVisitor,
                 public Orvex::TaskpadConnectToCompVisitor,
                 public Orvex::TaskpadOpenLogVisitor,
                 public Orvex::TaskpadRefreshVisitor,
                 public Orvex::TaskpadShowHelpVisitor,
                 public Orvex::TaskpadStartTaskVisitor,
                 public Orvex::TaskpadStopTaskVisitor,
                 public Orvex::TaskpadSuspendTaskVisitor,
                 public Orvex::TaskpadResumeTaskVisitor,
                 public Orvex::TaskpadStopProductVisitor,
                 public Orvex::TaskpadStartProductVisitor {
public:
    int SelectNode(int k) override { return Note("full", "SelectNode", k), 0; }
    int ShowProperties(int k) override { return Note("full", "ShowProperties", k), 0; }
    int ConnectToComputer() override { return Note("full", "ConnectToComputer", 0), 0; }
    int OpenLog(int k) override { return Note("full", "OpenLog", k), 0; }
    int Refresh() override { return Note("full", "Refresh", 0), 0; }
    int ShowHelp(int k) override { return Note("full", "ShowHelp", k), 0; }
    int StartTask(int k) override { return Note("full", "StartTask", k), 0; }
    int StopTask(int k) override { return Note("full", "StopTask", k), 0; }
    int SuspendTask(int k) override { return Note("full", "SuspendTask", k), 0; }
    int ResumeTask(int k) override { return Note("full", "ResumeTask", k), 0; }
    int StopProduct() override { return Note("full", "StopProduct", 0), 0; }
    int StartProduct() override { return Note("full", "StartProduct", 0), 0; }
};

// The visitors of a task node; its result is ignored, and a throw stops only its own call.
class TaskNode : public Orvex::TaskpadOpenLogVisitor,
                 public Orvex::TaskpadShowPropertiesVisitor,
                 public Orvex::TaskpadRefreshVisitor,
                 public Orvex::TaskpadShowHelpVisitor,
                 public Orvex::TaskpadStartTaskVisitor,
                 public Orvex::TaskpadStopTaskVisitor,
                 public Orvex::TaskpadSuspendTaskVisitor,
                 public Orvex::TaskpadResumeTaskVisitor {
public:
    int OpenLog(int k) override { return Note("task", "OpenLog", k), -1; }
    int ShowProperties(int k) override { return Note("task", "ShowProperties", k), -1; }
    int Refresh() override {
        Note("task", "Refresh", 0);
        throw std::runtime_error("refresh failed");
    }
    int ShowHelp(int k) override { return Note("task", "ShowHelp", k), -1; }
    int StartTask(int k) override { return Note("task", "StartTask", k), -1; }
    int StopTask(int k) override { return Note("task", "StopTask", k), -1; }
    int SuspendTask(int k) override { return Note("task", "SuspendTask", k), -1; }
    int ResumeTask(int k) override { return Note("task", "ResumeTask", k), -1; }
};

// Two visitors only.
class ProductNode : public Orvex::TaskpadStopProductVisitor,
                    public Orvex::TaskpadStartProductVisitor {
public:
    int StopProduct() override { return Note("product", "StopProduct", 0), 0; }
    int StartProduct() override { return Note("product", "StartProduct", 0), 0; }
};

// No visitor at all.
class BareNode : public virtual Orvex::TaskpadVisitorBase {};

// A listener made as the nodes make theirs, with the one reference its creator holds.
class Listener {
public:
    Listener() {
        EXPECT_EQ(CComObject<CTaskPadListener>::CreateInstance(nullptr), E_POINTER);
        CComObject<CTaskPadListener>* made = nullptr;
        EXPECT_EQ(CComObject<CTaskPadListener>::CreateInstance(&made), S_OK);
        made->AddRef();
        listener_ = made;
    }
    ~Listener() { static_cast<IVLTaskPad*>(listener_)->Release(); }
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    CTaskPadListener* operator->() const { return listener_; }
    // The interface as a control gets it: queried from the callback it was given.
    platform::com_ptr<IVLTaskPad> Interface() const {
        IUnknown* callback = static_cast<IVLTaskPad*>(listener_);
        platform::com_ptr<IVLTaskPad> taskpad;
        EXPECT_EQ(callback->QueryInterface(Orvex::IID_IVLTaskPad, taskpad.put_void()), S_OK);
        return taskpad;
    }

private:
    CTaskPadListener* listener_ = nullptr;
};

// Every slot in order, each answering S_OK.
void CallEverySlot(IVLTaskPad* taskpad) {
    EXPECT_EQ(taskpad->SelectNode(1), S_OK);
    EXPECT_EQ(taskpad->ShowProperties(2), S_OK);
    EXPECT_EQ(taskpad->ConnectToComputer(), S_OK);
    EXPECT_EQ(taskpad->OpenLog(3), S_OK);
    EXPECT_EQ(taskpad->Refresh(), S_OK);
    EXPECT_EQ(taskpad->Reserved(), S_OK);
    EXPECT_EQ(taskpad->ShowHelp(4), S_OK);
    EXPECT_EQ(taskpad->StartTask(5), S_OK);
    EXPECT_EQ(taskpad->StopTask(6), S_OK);
    EXPECT_EQ(taskpad->SuspendTask(7), S_OK);
    EXPECT_EQ(taskpad->ResumeTask(8), S_OK);
    EXPECT_EQ(taskpad->StopProduct(), S_OK);
    EXPECT_EQ(taskpad->StartProduct(), S_OK);
}

TEST(TaskPadListener, EverySlotReachesTheNodesWithItsVisitor) {
    Listener listener;
    FullNode full;
    TaskNode task;
    ProductNode product;
    BareNode bare;
    listener->AddVisitor(&task);
    listener->AddVisitor(&bare);
    listener->AddVisitor(&full);
    listener->AddVisitor(&product);
    calls.clear();
    CallEverySlot(listener.Interface().get());
    const std::vector<std::string> expected = {
        "full SelectNode 1",        "task ShowProperties 2", "full ShowProperties 2",
        "full ConnectToComputer 0", "task OpenLog 3",        "full OpenLog 3",
        "task Refresh 0",           "full Refresh 0",        "task ShowHelp 4",
        "full ShowHelp 4",          "task StartTask 5",      "full StartTask 5",
        "task StopTask 6",          "full StopTask 6",       "task SuspendTask 7",
        "full SuspendTask 7",       "task ResumeTask 8",     "full ResumeTask 8",
        "full StopProduct 0",       "product StopProduct 0", "full StartProduct 0",
        "product StartProduct 0",
    };
    EXPECT_EQ(calls, expected);
}

TEST(TaskPadListener, AnswersOnlyItsInterface) {
    Listener listener;
    IUnknown* callback = static_cast<IVLTaskPad*>(listener.operator->());
    platform::com_ptr<IUnknown> unknown;
    EXPECT_EQ(callback->QueryInterface(IID_IUnknown, unknown.put_void()), S_OK);
    platform::com_ptr<Orvex::IDashboard> dashboard;
    EXPECT_EQ(callback->QueryInterface(Orvex::IID_IDashboard, dashboard.put_void()), E_NOINTERFACE);
    // Without nodes every call still answers S_OK.
    calls.clear();
    CallEverySlot(listener.Interface().get());
    EXPECT_TRUE(calls.empty());
}

TEST(TaskPadListener, ANodeRegisteredTwiceRunsTwice) {
    Listener listener;
    ProductNode product;
    listener->AddVisitor(&product);
    listener->AddVisitor(&product);
    calls.clear();
    listener.Interface()->StartProduct();
    EXPECT_EQ(calls,
              (std::vector<std::string>{"product StartProduct 0", "product StartProduct 0"}));
}

// The listener holds the module while it lives: the node's reference and a control's one, the
// object going only with the last.
TEST(TaskPadListener, LivesUntilTheLastReferenceAndLocksTheModule) {
    ASSERT_NE(_pAtlModule, nullptr);
    const LONG locks = _pAtlModule->GetLockCount();
    platform::com_ptr<IVLTaskPad> control;
    {
        Listener listener;
        EXPECT_EQ(_pAtlModule->GetLockCount(), locks + 1);
        control = listener.Interface();
    }
    EXPECT_EQ(_pAtlModule->GetLockCount(), locks + 1) << "the control still holds it";
    EXPECT_EQ(control->Refresh(), S_OK);
    control.reset();
    EXPECT_EQ(_pAtlModule->GetLockCount(), locks);
}

// Catches an allocation failure reported as success or leaving the out pointer set: E_OUTOFMEMORY
// with it null, the module not locked, and a node's own listener then none.
TEST(TaskPadListener, CreateInstanceWithoutMemory) {
    ASSERT_NE(_pAtlModule, nullptr);
    const LONG locks = _pAtlModule->GetLockCount();
    int stale = 0;
    auto* made = reinterpret_cast<CComObject<CTaskPadListener>*>(&stale);
    g_refuseNextNothrowAllocation = true;
    EXPECT_EQ(CComObject<CTaskPadListener>::CreateInstance(&made), E_OUTOFMEMORY);
    EXPECT_FALSE(g_refuseNextNothrowAllocation) << "the listener's allocation was the one refused";
    EXPECT_EQ(made, nullptr);
    EXPECT_EQ(_pAtlModule->GetLockCount(), locks);
    FullNode node;
    g_refuseNextNothrowAllocation = true;
    EXPECT_EQ(Orvex::MakeOwnTaskPadListener(&node), nullptr);
    g_refuseNextNothrowAllocation = false;
    CTaskPadListener* listener = Orvex::MakeOwnTaskPadListener(&node);
    ASSERT_NE(listener, nullptr) << "made again once there is memory";
    calls.clear();
    EXPECT_EQ(listener->Refresh(), S_OK);
    EXPECT_EQ(calls, std::vector<std::string>{"full Refresh 0"});
    static_cast<IVLTaskPad*>(listener)->Release();
    EXPECT_EQ(_pAtlModule->GetLockCount(), locks);
}

// ---- The root's visitors.

std::string Hex(UINT value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%04X", value);
    return text;
}

class RootTaskpadTest : public ::testing::Test {
protected:
    void SetUp() override {
        connection_ = snapcore_test::OwnConnection(L"taskpad-host");
        root_ = std::make_unique<Orvex::CStaticNode>(nullptr);
        root_->BindConnection(connection_, false, L"taskpad-host", false, L"", window_.get());
        window_.Take();
    }
    void TearDown() override {
        root_.reset();
        connection_ = Orvex::ConnectionHolder();
    }

    platform::com_ptr<IVLTaskPad> Taskpad() {
        IUnknown* callback = static_cast<IVLTaskPad*>(root_->GetTaskPadListener());
        platform::com_ptr<IVLTaskPad> taskpad;
        EXPECT_EQ(callback->QueryInterface(Orvex::IID_IVLTaskPad, taskpad.put_void()), S_OK);
        return taskpad;
    }
    // What the window got since the last call, one request a line.
    std::string Posted() {
        std::string text;
        for (const auto& reply : window_.Take()) {
            text += " " + Hex(reply.message) + " " + std::to_string(reply.wparam) + " " +
                    std::to_string(reply.lparam);
        }
        return text.empty() ? " -" : text;
    }

    connector_test::ReplyWindow window_;
    Orvex::ConnectionHolder connection_;
    std::unique_ptr<Orvex::CStaticNode> root_;
};

// The kinds 0 to 40 of each call with a kind, and the calls without one, as posted requests.
TEST_F(RootTaskpadTest, TranslationTables) {
    platform::com_ptr<IVLTaskPad> taskpad = Taskpad();
    std::string dump;
    struct Call {
        const char* name;
        HRESULT (IVLTaskPad::*call)(long) noexcept;
    };
    const Call withKind[] = {
        {"SelectNode", &IVLTaskPad::SelectNode},   {"ShowProperties", &IVLTaskPad::ShowProperties},
        {"StartTask", &IVLTaskPad::StartTask},     {"StopTask", &IVLTaskPad::StopTask},
        {"SuspendTask", &IVLTaskPad::SuspendTask}, {"ResumeTask", &IVLTaskPad::ResumeTask},
    };
    for (const Call& c : withKind) {
        for (long kind = -1; kind <= 40; ++kind) {
            EXPECT_EQ((taskpad.get()->*c.call)(kind), S_OK);
            const std::string posted = Posted();
            if (posted != " -")
                dump += std::string(c.name) + " " + std::to_string(kind) + posted + "\n";
        }
    }
    struct Plain {
        const char* name;
        HRESULT (IVLTaskPad::*call)() noexcept;
    };
    const Plain plain[] = {
        {"ConnectToComputer", &IVLTaskPad::ConnectToComputer},
        {"Refresh", &IVLTaskPad::Refresh},
        {"Reserved", &IVLTaskPad::Reserved},
        {"StopProduct", &IVLTaskPad::StopProduct},
        {"StartProduct", &IVLTaskPad::StartProduct},
    };
    for (const Plain& c : plain) {
        EXPECT_EQ((taskpad.get()->*c.call)(), S_OK);
        dump += std::string(c.name) + Posted() + "\n";
    }
    EXPECT_EQ(dump, snapcore_test::Golden("root_taskpad.txt", dump));
}

// The journal of a task: its ids as text and the type argument stored as transfer data, then
// the request; kind 3 stores nil ids with the update type.
TEST_F(RootTaskpadTest, OpenLogStoresTheTaskForTheJournals) {
    Orvex::TaskInfo info;
    info.PersistentInfo.PersistentTaskId = {0x11111111, 0x2222, 0x3333, {4, 4, 5, 5, 5, 5, 5, 5}};
    info.PersistentInfo.Type = Orvex::TaskType{4097};
    info.RuntimeInfo.PersistentTaskId = info.PersistentInfo.PersistentTaskId;
    info.RuntimeInfo.RuntimeTaskId = {0x66666666, 0x7777, 0x8888, {9, 9, 9, 9, 9, 9, 9, 9}};
    connection_->GetTaskListCache().AddOrUpdateTask(info);
    Orvex::CServiceStateCache& cache = connection_->GetImpl()->GetServiceStateCache();
    platform::com_ptr<IVLTaskPad> taskpad = Taskpad();

    struct Case {
        long kind;
        const wchar_t* task;
        const wchar_t* run;
        HRESULT type;
    };
    const Case cases[] = {
        {0, L"11111111-2222-3333-0404-050505050505", L"66666666-7777-8888-0909-090909090909", 0},
        {2, L"00000000-0000-0000-0000-000000000000", L"00000000-0000-0000-0000-000000000000", 0},
        {3, L"00000000-0000-0000-0000-000000000000", L"00000000-0000-0000-0000-000000000000",
         0x4001},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(taskpad->OpenLog(c.kind), S_OK);
        platform::unique_variant first;
        platform::unique_variant second;
        HRESULT type = -1;
        cache.GetTransferData(first.get(), second.get(), &type);
        ASSERT_EQ(first.get()->vt, VT_BSTR) << c.kind;
        ASSERT_EQ(second.get()->vt, VT_BSTR) << c.kind;
        EXPECT_EQ(std::wstring(first.get()->bstrVal), c.task) << c.kind;
        EXPECT_EQ(std::wstring(second.get()->bstrVal), c.run) << c.kind;
        EXPECT_EQ(type, c.type) << c.kind;
        EXPECT_EQ(Posted(), " 0x801C 0 0") << c.kind;
    }
    // Another kind stores nothing and posts nothing.
    platform::unique_variant marker;
    marker.get()->vt = VT_I4;
    marker.get()->lVal = 5;
    cache.SetTransferData(*marker.get(), *marker.get(), 9);
    EXPECT_EQ(taskpad->OpenLog(7), S_OK);
    platform::unique_variant first;
    platform::unique_variant second;
    HRESULT type = -1;
    cache.GetTransferData(first.get(), second.get(), &type);
    EXPECT_EQ(first.get()->vt, VT_I4);
    EXPECT_EQ(type, 9);
    EXPECT_EQ(Posted(), " -");
}

// The dashboard's listener holds only the root: a suspend does nothing; a second registration
// of the root makes its requests come twice.
TEST_F(RootTaskpadTest, SuspendDoesNothingAndASecondRegistrationRunsTwice) {
    platform::com_ptr<IVLTaskPad> taskpad = Taskpad();
    EXPECT_EQ(taskpad->SuspendTask(0), S_OK);
    EXPECT_EQ(Posted(), " -");
    root_->GetTaskPadListener()->AddVisitor(
        static_cast<Orvex::TaskpadSelectNodeVisitor*>(root_.get()));
    EXPECT_EQ(taskpad->SelectNode(24), S_OK);
    EXPECT_EQ(Posted(), " 0x8015 26 0 0x8015 26 0");
}

}  // namespace
