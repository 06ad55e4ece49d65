// The connect command's failures after the controller exists, remotely through the program:
// this process serves a controller and a listener over TLS as another computer, each passing
// calls to an embedded service unless the case makes one of them fail or answer what cannot be
// read. Each failure leaves its stage, its result and its text.
#include "linkhost_test_support.h"

#include "connector/connector.h"
#include "connector/credentials.h"
#include "connector/messages.h"
#include "service/service.h"

#include "com/dispatch.h"
#include "com/remoting_tls.h"
#include "testing/protect_key_folder.h"

#include <memory>
#include <mutex>
#include <set>

namespace {

using namespace linkhost_test;

// Runs Connect once for each row of a table against COM classes that this same process serves over
// TLS under the host name faulthost. A class factory wraps the service's own controller or
// listener in a proxy, and the proxies look up the called method's name in one process-wide Faults
// record before they forward the call. The test refills that record before each Connect, then
// compares the stage, result, log text and filter count with the row. The fixture opens the
// service, registers both classes, starts the server and names the host before a case runs.
constexpr HRESULT kRefused = static_cast<HRESULT>(0x80045001);
// Differs from kRefused so that, when the task list and the subscription both fail, the result
// shows which of the two failures Connect kept.
constexpr HRESULT kRefusedToo = static_cast<HRESULT>(0x80045002);

// What the served objects do wrong: the methods that fail, and those that answer a value that
// cannot be read.
struct Faults {
    // Guards the members below, which the test writes while served calls may read them on other
    // threads.
    std::mutex mutex;
    // Holds method names exactly as the proxies pass them; a misspelt name matches nothing, and
    // the call goes through to the service.
    std::set<std::string> failing;
    // Looked up by FaultyController::Answer alone, so a name other than GetSystemInfo,
    // GetProductInfo or GetPublicKey has no effect here.
    std::set<std::string> unreadable;
    int filters = 0;  // filters that reached the service

    // Takes the lock itself. The mutex is not recursive, so a caller must not already hold it.
    bool Fails(const char* name) {
        std::scoped_lock lock(mutex);
        return failing.count(name) != 0;
    }
    bool Unreadable(const char* name) {
        std::scoped_lock lock(mutex);
        return unreadable.count(name) != 0;
    }
};

// A function-local static gives the test and the proxies the same record, although the proxies are
// made by activation and the test has no pointer to them.
Faults& TheFaults() {
    static Faults faults;
    return faults;
}

// Stands in front of a real controller. Each interface method goes through Call or Answer with its
// own name, so any of them can be made to fail by adding that name to the record.
class FaultyController final
    : public platform::TableOnlyDispatch<platform::RefCounted<BLGate::IController>> {
public:
    explicit FaultyController(com_ptr<BLGate::IController> inner) : inner_(std::move(inner)) {}

    // Runs the forwarding lambda only when the name is not set to fail. A refused call never
    // reaches the service and leaves its output arguments as they were. The lambda runs before
    // Call returns, so capturing the method's arguments by reference is enough.
    template <class F>
    HRESULT Call(const char* name, F call) {
        if (TheFaults().Fails(name)) return kRefused;
        return call();
    }
    // A value of these three is a byte array; the unreadable answer is a number.
    HRESULT Answer(const char* name, VARIANT* out, HRESULT (BLGate::IController::*get)(VARIANT*)) {
        // Failure is looked up first: a name in both sets answers kRefused, not the unreadable
        // number.
        if (TheFaults().Fails(name)) return kRefused;
        if (TheFaults().Unreadable(name)) {
            // Frees what the variant held before its type is overwritten. VariantClear reads the
            // type, so out must come in as an initialised variant.
            static_cast<void>(VariantClear(out));
            // The call itself succeeds with a number where a byte array belongs, so the error can
            // only arise when the connector decodes the value. That is why these rows expect
            // E_FAIL and a deserializing text instead of kRefused.
            out->vt = VT_I4;
            out->lVal = 7;
            return S_OK;
        }
        // The member pointer names the interface's virtual method, so the call lands in the
        // service's implementation, not back in this class.
        return (inner_.get()->*get)(out);
    }
    // The name and the member pointer must denote the same method; otherwise a row would fail one
    // method while the call went to another.
    HRESULT GetSystemInfo(VARIANT* info) noexcept override {
        return Answer("GetSystemInfo", info, &BLGate::IController::GetSystemInfo);
    }
    HRESULT GetProductInfo(VARIANT* info) noexcept override {
        return Answer("GetProductInfo", info, &BLGate::IController::GetProductInfo);
    }
    HRESULT GetPublicKey(VARIANT* key) noexcept override {
        return Answer("GetPublicKey", key, &BLGate::IController::GetPublicKey);
    }
    HRESULT StartProduct() noexcept override {
        return Call("StartProduct", [&] { return inner_->StartProduct(); });
    }
    HRESULT Reserved8() noexcept override {
        return Call("Reserved8", [&] { return inner_->Reserved8(); });
    }
    HRESULT StopProduct() noexcept override {
        return Call("StopProduct", [&] { return inner_->StopProduct(); });
    }
    HRESULT CreateTaskRun(BSTR taskId, BSTR* runtimeId) noexcept override {
        return Call("CreateTaskRun", [&] { return inner_->CreateTaskRun(taskId, runtimeId); });
    }
    HRESULT CreateTemporaryTask(LONG type, BSTR target, BSTR name, VARIANT settings,
                                BSTR* runtimeId) noexcept override {
        return Call("CreateTemporaryTask", [&] {
            return inner_->CreateTemporaryTask(type, target, name, settings, runtimeId);
        });
    }
    HRESULT StartTaskRun(BSTR runtimeId) noexcept override {
        return Call("StartTaskRun", [&] { return inner_->StartTaskRun(runtimeId); });
    }
    HRESULT SuspendTask(BSTR id) noexcept override {
        return Call("SuspendTask", [&] { return inner_->SuspendTask(id); });
    }
    HRESULT ResumeTask(BSTR id) noexcept override {
        return Call("ResumeTask", [&] { return inner_->ResumeTask(id); });
    }
    HRESULT StopTask(BSTR id) noexcept override {
        return Call("StopTask", [&] { return inner_->StopTask(id); });
    }
    HRESULT GetTaskInfo(BSTR taskId, VARIANT* info) noexcept override {
        return Call("GetTaskInfo", [&] { return inner_->GetTaskInfo(taskId, info); });
    }
    HRESULT GetTaskInfoOfRun(BSTR runtimeId, VARIANT* info) noexcept override {
        return Call("GetTaskInfoOfRun", [&] { return inner_->GetTaskInfoOfRun(runtimeId, info); });
    }
    // The task list row makes this one fail. Connect is still expected to reach stage 5 and to set
    // the event filter afterwards, with the refusal showing only in the result.
    HRESULT EnumTasks(VARIANT filter, VARIANT* list) noexcept override {
        return Call("EnumTasks", [&] { return inner_->EnumTasks(filter, list); });
    }
    HRESULT GetTaskRuntimeInfo(BSTR id, VARIANT* info) noexcept override {
        return Call("GetTaskRuntimeInfo", [&] { return inner_->GetTaskRuntimeInfo(id, info); });
    }
    HRESULT GetAllTasksRuntimeInfo(VARIANT filter, VARIANT* list) noexcept override {
        return Call("GetAllTasksRuntimeInfo",
                    [&] { return inner_->GetAllTasksRuntimeInfo(filter, list); });
    }
    HRESULT GetTaskStatistics(BSTR runtimeId, VARIANT* statistics) noexcept override {
        return Call("GetTaskStatistics",
                    [&] { return inner_->GetTaskStatistics(runtimeId, statistics); });
    }
    HRESULT CreateTask(LONG type, BSTR name, BSTR description, BSTR* taskId) noexcept override {
        return Call("CreateTask",
                    [&] { return inner_->CreateTask(type, name, description, taskId); });
    }
    HRESULT UpdateTaskInfo(BSTR taskId, BSTR name, BSTR description) noexcept override {
        return Call("UpdateTaskInfo",
                    [&] { return inner_->UpdateTaskInfo(taskId, name, description); });
    }
    HRESULT GetTaskSettings(BSTR taskId, LONG type, VARIANT* settings) noexcept override {
        return Call("GetTaskSettings",
                    [&] { return inner_->GetTaskSettings(taskId, type, settings); });
    }
    // A VARIANT passed by value copies the structure, not the text or array it points to. The
    // caller keeps ownership, so the proxy must forward it without clearing it.
    HRESULT SetTaskSettings(BSTR taskId, LONG type, VARIANT settings) noexcept override {
        return Call("SetTaskSettings",
                    [&] { return inner_->SetTaskSettings(taskId, type, settings); });
    }
    HRESULT GetTaskSchedule(BSTR taskId, VARIANT* schedule) noexcept override {
        return Call("GetTaskSchedule", [&] { return inner_->GetTaskSchedule(taskId, schedule); });
    }
    HRESULT SetTaskSchedule(BSTR taskId, VARIANT schedule) noexcept override {
        return Call("SetTaskSchedule", [&] { return inner_->SetTaskSchedule(taskId, schedule); });
    }
    HRESULT GetTaskRunAs(BSTR taskId, VARIANT* runAs) noexcept override {
        return Call("GetTaskRunAs", [&] { return inner_->GetTaskRunAs(taskId, runAs); });
    }
    HRESULT SetTaskRunAs(BSTR taskId, VARIANT runAs) noexcept override {
        return Call("SetTaskRunAs", [&] { return inner_->SetTaskRunAs(taskId, runAs); });
    }
    HRESULT DeleteTask(BSTR taskId) noexcept override {
        return Call("DeleteTask", [&] { return inner_->DeleteTask(taskId); });
    }
    HRESULT GetAppSettings(LONG section, VARIANT* settings) noexcept override {
        return Call("GetAppSettings", [&] { return inner_->GetAppSettings(section, settings); });
    }
    HRESULT SetAppSettings(LONG section, VARIANT settings) noexcept override {
        return Call("SetAppSettings", [&] { return inner_->SetAppSettings(section, settings); });
    }
    HRESULT GetAppStatistics(LONG kind, VARIANT* statistics) noexcept override {
        return Call("GetAppStatistics", [&] { return inner_->GetAppStatistics(kind, statistics); });
    }
    // The object handed back is the service's own and is not wrapped, so calls made on it are
    // beyond the reach of Faults.
    HRESULT GetStorage(LONG kind, BSTR text, IUnknown** storage) noexcept override {
        return Call("GetStorage", [&] { return inner_->GetStorage(kind, text, storage); });
    }
    HRESULT GetReportManager(IUnknown** manager) noexcept override {
        return Call("GetReportManager", [&] { return inner_->GetReportManager(manager); });
    }
    HRESULT GetTypedData(LONG type, VARIANT* templates) noexcept override {
        return Call("GetTypedData", [&] { return inner_->GetTypedData(type, templates); });
    }
    HRESULT SetTypedData(VARIANT templates) noexcept override {
        return Call("SetTypedData", [&] { return inner_->SetTypedData(templates); });
    }
    HRESULT Reserved40() noexcept override {
        return Call("Reserved40", [&] { return inner_->Reserved40(); });
    }
    HRESULT Reserved41() noexcept override {
        return Call("Reserved41", [&] { return inner_->Reserved41(); });
    }
    HRESULT Reserved42() noexcept override {
        return Call("Reserved42", [&] { return inner_->Reserved42(); });
    }
    HRESULT Reserved43() noexcept override {
        return Call("Reserved43", [&] { return inner_->Reserved43(); });
    }
    HRESULT Reserved44() noexcept override {
        return Call("Reserved44", [&] { return inner_->Reserved44(); });
    }
    HRESULT GetParamsA(VARIANT* value) noexcept override {
        return Call("GetParamsA", [&] { return inner_->GetParamsA(value); });
    }
    HRESULT SetParamsA(VARIANT value) noexcept override {
        return Call("SetParamsA", [&] { return inner_->SetParamsA(value); });
    }
    HRESULT GetNewTaskDefaults(VARIANT* value) noexcept override {
        return Call("GetNewTaskDefaults", [&] { return inner_->GetNewTaskDefaults(value); });
    }
    HRESULT GetParamsB(VARIANT* value) noexcept override {
        return Call("GetParamsB", [&] { return inner_->GetParamsB(value); });
    }
    HRESULT Reserved50() noexcept override {
        return Call("Reserved50", [&] { return inner_->Reserved50(); });
    }
    HRESULT Reserved51() noexcept override {
        return Call("Reserved51", [&] { return inner_->Reserved51(); });
    }
    HRESULT Reserved52() noexcept override {
        return Call("Reserved52", [&] { return inner_->Reserved52(); });
    }
    HRESULT Reserved53() noexcept override {
        return Call("Reserved53", [&] { return inner_->Reserved53(); });
    }
    HRESULT DeleteObjects(LONG type, BSTR key) noexcept override {
        return Call("DeleteObjects", [&] { return inner_->DeleteObjects(type, key); });
    }
    HRESULT ExportSettings(VARIANT request, VARIANT* first, VARIANT* second) noexcept override {
        return Call("ExportSettings",
                    [&] { return inner_->ExportSettings(request, first, second); });
    }
    HRESULT ImportSettings(VARIANT request, VARIANT data, VARIANT* result) noexcept override {
        return Call("ImportSettings",
                    [&] { return inner_->ImportSettings(request, data, result); });
    }

private:
    // Keeps the service's controller alive for as long as the proxy is.
    com_ptr<BLGate::IController> inner_;
};

// Only RegisterSink and SetEventFilter can be made to fail here; the other methods forward without
// a lookup, so their names in the record do nothing.
class FaultyListener final
    : public platform::TableOnlyDispatch<platform::RefCounted<BLGate::IEventListener>> {
public:
    explicit FaultyListener(com_ptr<BLGate::IEventListener> inner) : inner_(std::move(inner)) {}
    HRESULT RegisterSink(IUnknown* sink, LONG* cookie) noexcept override {
        // Refused before the service sees the sink, so nothing is registered and no cookie is
        // written. Connect is expected to stop at stage 2.
        if (TheFaults().Fails("RegisterSink")) return kRefused;
        return inner_->RegisterSink(sink, cookie);
    }
    HRESULT UnregisterSink(LONG cookie) noexcept override { return inner_->UnregisterSink(cookie); }
    HRESULT Reserved9(LONG value) noexcept override { return inner_->Reserved9(value); }
    HRESULT SetEventFilter(VARIANT filter) noexcept override {
        {
            // Counted before the failure lookup, so a refused filter counts too: the subscription
            // row expects 1. The block ends the lock before Fails takes the same mutex, which
            // would otherwise deadlock.
            std::scoped_lock lock(TheFaults().mutex);
            ++TheFaults().filters;
        }
        if (TheFaults().Fails("SetEventFilter")) return kRefusedToo;
        return inner_->SetEventFilter(filter);
    }
    HRESULT Reserved11(LONG value) noexcept override { return inner_->Reserved11(value); }
    HRESULT Reserved12(VARIANT value) noexcept override { return inner_->Reserved12(value); }

private:
    com_ptr<BLGate::IEventListener> inner_;
};

// One factory type serves both classes; the flag given at construction decides which proxy it
// makes.
class FaultyFactory final : public platform::RefCounted<IClassFactory> {
public:
    FaultyFactory(std::shared_ptr<Orvex::Service::Service> service, bool controller)
        : service_(std::move(service)), controller_(controller) {}
    // Each activation gets a new inner object from the service and a new proxy around it; only the
    // service and the Faults record are shared between them.
    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** object) noexcept override {
        if (outer != nullptr) return CLASS_E_NOAGGREGATION;
        if (controller_) {
            com_ptr<BLGate::IController> inner;
            RETURN_IF_FAILED(service_->CreateController(BLGate::IID_IController, inner.put_void()));
            // QueryInterface adds the caller's reference, and the temporary one ends with the
            // statement. If riid is not supported, no reference remains and the proxy goes away
            // with its inner controller.
            return platform::MakeRefCounted<FaultyController>(inner)->QueryInterface(riid, object);
        }
        com_ptr<BLGate::IEventListener> inner;
        RETURN_IF_FAILED(
            service_->CreateEventListener(BLGate::IID_IEventListener, inner.put_void()));
        return platform::MakeRefCounted<FaultyListener>(inner)->QueryInterface(riid, object);
    }
    // Keeps no count, because the class objects stay registered until TearDown revokes them.
    HRESULT LockServer(BOOL) noexcept override { return S_OK; }

private:
    // Shared with the fixture, so the service outlives the fixture's own pointer while a factory
    // still exists.
    std::shared_ptr<Orvex::Service::Service> service_;
    // True makes controllers, false makes event listeners.
    bool controller_;
};

class ConnectFailures : public LinkhostTest {
protected:
    void SetUp() override {
        // The base comes first: it sets up the temporary registry and folders and initialises COM,
        // which the program's registration and CoRegisterClassObject below depend on.
        LinkhostTest::SetUp();
        ASSERT_EQ(RunProgram("/RegServer"), 0);
        Orvex::Service::ServiceOptions options;
        options.data_folder = root() / "data";
        ASSERT_EQ(Orvex::Service::Service::Open(options, &service_), S_OK);
        ASSERT_EQ(service_->Seed(), S_OK);
        // The order matters: index 0 is registered with the controller factory through i == 0,
        // index 1 with the listener factory.
        const CLSID* classes[2] = {&BLGate::CLSID_Controller, &BLGate::CLSID_EventListener};
        for (int i = 0; i < 2; ++i) {
            const auto factory = platform::MakeRefCounted<FaultyFactory>(service_, i == 0);
            // COM takes its own reference, so the local factory pointer may go at the end of the
            // iteration. REGCLS_MULTIPLEUSE lets one registration serve the activations of all the
            // cases.
            ASSERT_EQ(CoRegisterClassObject(*classes[i], factory.get(), CLSCTX_REMOTE_SERVER,
                                            REGCLS_MULTIPLEUSE, &cookies_[i]),
                      S_OK);
        }
        platform::remoting::TlsServerOptions tls;
        tls.data_folder = root() / "tls";
        ASSERT_EQ(platform::remoting::TlsServer::Start(tls, &server_), S_OK);
        // The port is known only once the server has started, so the host is named last. The name
        // must match the one passed to Connect.
        NameHost(L"faulthost", server_->Port());
    }
    void TearDown() override {
        // Classes are revoked first so that no new proxy can be made while the server and then the
        // service go away. All this precedes the base's TearDown, which uninitialises COM.
        for (const DWORD cookie : cookies_) CoRevokeClassObject(cookie);
        server_.reset();
        service_.reset();
        {
            // The record outlives the fixture, so faults left in it would leak into the next test
            // in this process.
            std::scoped_lock lock(TheFaults().mutex);
            TheFaults().failing.clear();
            TheFaults().unreadable.clear();
            TheFaults().filters = 0;
        }
        LinkhostTest::TearDown();
    }

    std::shared_ptr<Orvex::Service::Service> service_;
    std::unique_ptr<platform::remoting::TlsServer> server_;
    // Indexed like the class array in SetUp: 0 for the controller, 1 for the listener.
    DWORD cookies_[2] = {};
};

// Rows that stop at stage 2 or 3 expect a filter count of 0, which proves that Connect ended
// before subscribing. Rows that reach stage 5 expect 1, even when the task list or the filter
// itself was refused, and these write no text.
TEST_F(ConnectFailures, EachStepLeavesItsStageResultAndText) {
    struct Case {
        const char* label;
        std::vector<std::string> failing;
        std::vector<std::string> unreadable;
        int stage;
        HRESULT result;
        const char* text;  // empty: none is written
        int filters;       // filters that reached the service
    };
    // In the last row EnumTasks answers kRefused and SetEventFilter kRefusedToo; the filter is
    // still tried, giving a count of 1, and the result stays kRefused, the task list's failure.
    const Case cases[] = {
        {"none", {}, {}, 5, S_OK, "", 1},
        {"sink refused",
         {"RegisterSink"},
         {},
         2,
         kRefused,
         "Failed to register BLGate controller",
         0},
        {"system information", {"GetSystemInfo"}, {}, 3, kRefused, "Error getting system info", 0},
        {"system information unreadable",
         {},
         {"GetSystemInfo"},
         3,
         E_FAIL,
         "Error deserializing system info",
         0},
        {"product information",
         {"GetProductInfo"},
         {},
         3,
         kRefused,
         "Error getting product info",
         0},
        {"product information unreadable",
         {},
         {"GetProductInfo"},
         3,
         E_FAIL,
         "Error deserializing product info",
         0},
        {"public key", {"GetPublicKey"}, {}, 3, kRefused, "Error getting the public key", 0},
        {"public key unreadable",
         {},
         {"GetPublicKey"},
         3,
         E_FAIL,
         "Error deserializing the public key",
         0},
        {"task list", {"EnumTasks"}, {}, 5, kRefused, "", 1},
        {"subscription", {"SetEventFilter"}, {}, 5, kRefusedToo, "", 1},
        {"task list and subscription", {"EnumTasks", "SetEventFilter"}, {}, 5, kRefused, "", 1},
    };
    ReplyWindow window;
    for (const Case& c : cases) {
        {
            // The lock must end before Connect, since the proxies take it on each lookup.
            std::scoped_lock lock(TheFaults().mutex);
            // The braces build a new set from the iterator range, so the names of the former case
            // are dropped, not added to.
            TheFaults().failing = {c.failing.begin(), c.failing.end()};
            TheFaults().unreadable = {c.unreadable.begin(), c.unreadable.end()};
            TheFaults().filters = 0;
        }
        // Made anew for each case, so the text holds this connection's messages alone. It is
        // declared before the connector and therefore outlives it.
        GuiLog log;
        Orvex::CBLConnector connector;
        connector.Connect(false, L"faulthost", false, L"", Orvex::ProtectedPassword(),
                          window.get());
        // The result is read only after the completion message. Without that message the test
        // stops here instead of comparing an unfinished connection.
        ASSERT_TRUE(window.WaitFor(Orvex::WM_BL_CONNECT_DONE)) << c.label;
        // No row expects -1, so a stage that was never written shows up as a mismatch.
        int stage = -1;
        EXPECT_EQ(connector.GetImpl()->GetConnectResult(&stage), c.result) << c.label;
        EXPECT_EQ(stage, c.stage) << c.label;
        const std::string text = log.Text();
        // An empty expectation needs its own comparison: find with an empty text succeeds at
        // position 0 of any log and would hide an unexpected message.
        if (*c.text == '\0') {
            EXPECT_EQ(text, "") << c.label;
        } else {
            EXPECT_NE(text.find(c.text), std::string::npos) << c.label << ": " << text;
        }
        // Declared last, so it is released before the connector is destroyed at the end of the
        // iteration.
        std::scoped_lock lock(TheFaults().mutex);
        EXPECT_EQ(TheFaults().filters, c.filters) << c.label;
    }
}

}  // namespace
