// The controller as the console calls it: function table positions, the task lifecycle with the
// events each step raises on a manual clock, settings, schedules and sections round trips,
// policies, IController2 present and absent, and bad blobs and ids refused with nothing changed.
#include "records.h"
#include "service_test_support.h"
#include "variant_form.h"

#include "basalt/serialization/stldt_container.h"
#include "datastruct/product_info_ser.h"
#include "datastruct/task_filter_ser.h"
#include "datastruct/task_info_ser.h"
#include "datastruct/task_runas_info_ser.h"
#include "datastruct/task_schedule_ser.h"
#include "datastruct/task_settings_template_ser.h"
#include "datastruct/task_statistics_ser.h"
#include "settings/app_settings_ser.h"
#include "settings/application_control_settings_ser.h"
#include "settings/task_settings_ser.h"

#include "com/safearray.h"

#include <boost/smart_ptr/make_shared.hpp>
#include <unistd.h>

#include <cstring>
#include <cwctype>
#include <filesystem>
#include <random>

namespace {

using namespace service_test;
namespace S = basalt::Serialization;

// Tells an id, kind or type that is well formed but names nothing from input refused as
// E_INVALIDARG.
constexpr HRESULT kNotFound = HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
// The predefined task of type 0x1001. Tests use it where a task must exist without being created,
// and where a deletion must be denied.
const std::wstring kOnAccessId = L"00000000-0000-0000-0000-000000000001";

// The function table position of a virtual method (Itanium ABI: the vtable offset plus one).
template <class Method>
std::ptrdiff_t Position(Method method) {
    // Only the first word of the method pointer is read. With 8-byte pointers the method at
    // position 6 lies 48 bytes into the table and is stored as 49, so (49 - 1) / 8 gives 6.
    std::ptrdiff_t raw = 0;
    // Keeps the memcpy below from reading past the end of the method pointer.
    static_assert(sizeof(method) >= sizeof(raw));
    std::memcpy(&raw, &method, sizeof(raw));
    return (raw - 1) / static_cast<std::ptrdiff_t>(sizeof(void*));
}

// Unpacks the byte array of the variant, rebuilds the container tree from it and reads the record
// out of the tree. The record is worth examining after a true result only.
template <class Record>
bool ReadSettings(const VARIANT& value, Record& record) {
    std::vector<char> bytes;
    if (!VariantToBinary(value, bytes)) return false;
    try {
        const auto tree =
            S::StlDTree::CreateContainerFromRange(bytes.data(), bytes.data() + bytes.size());
        Orvex::Settings::ReadRecord(record, *tree);
        return true;
    } catch (...) {
        // A blob that is no container, or holds another record, may show itself by a throw; it
        // becomes a plain false that the caller can expect on.
        return false;
    }
}

// The result owns the variant. Callers write *Filter(f).get() inside the call's argument list,
// where the temporary lives until the whole call has returned.
unique_variant Filter(const Orvex::TaskFilter& filter) {
    unique_variant value;
    EXPECT_TRUE(Orvex::TaskFilterSerializer::ToVariant(filter, value.put()));
    return value;
}

// Wraps the bytes as they are, with no check of what they hold, so tests can also hand the service
// content that no serializer would write.
unique_variant Bytes(std::vector<unsigned char> bytes) {
    unique_variant value;
    EXPECT_TRUE(BinaryToVariant(bytes, value.put()));
    return value;
}

// The helpers return values, and GoogleTest's ASSERT macros work in void functions only, so they
// use EXPECT. After a failed call a helper goes on and returns a default or partly read value, and
// the test fails at its end.
class Controller : public ServiceTest {
protected:
    // A new user task of the type; its id.
    std::wstring Create(LONG type, const std::wstring& name = L"Scan") {
        // The creation raises an event of its own, which a sink subscribed beforehand receives
        // ahead of the state events of the task's runs.
        unique_bstr id;
        EXPECT_EQ(controller_->CreateTask(type, Bstr(name).get(), Bstr(L"").get(), id.put()), S_OK);
        return Text(id);
    }
    Orvex::TaskInfo Info(const std::wstring& id) {
        unique_variant value;
        EXPECT_EQ(controller_->GetTaskInfo(Bstr(id).get(), value.put()), S_OK);
        Orvex::TaskInfo info;
        EXPECT_TRUE(Orvex::TaskInfoSerializer::FromVariant(*value.get(), info));
        return info;
    }
    // Takes the id of the task or of its run; the tests pass both.
    Orvex::TaskRuntimeInfo Runtime(const std::wstring& id) {
        unique_variant value;
        EXPECT_EQ(controller_->GetTaskRuntimeInfo(Bstr(id).get(), value.put()), S_OK);
        Orvex::TaskRuntimeInfo info;
        EXPECT_TRUE(Orvex::TaskRuntimeInfoSerializer::FromVariant(*value.get(), info));
        return info;
    }
    // Asks the service anew each time, so two calls in one test can see different states and
    // different sizes.
    Orvex::TaskInfoList Enum(const Orvex::TaskFilter& filter) {
        unique_variant list;
        EXPECT_EQ(controller_->EnumTasks(*Filter(filter).get(), list.put()), S_OK);
        Orvex::TaskInfoList tasks;
        EXPECT_TRUE(Orvex::TaskInfoListSerializer::FromVariant(*list.get(), tasks));
        return tasks;
    }
    // Starts the task as the console does (a run, then its start); the runtime id.
    std::wstring Start(const std::wstring& id) {
        // The start takes the run's id, not the task's. Afterwards the run is in state 2 and
        // reaches 3 with the next tick of the clock, so a test that needs a running task calls
        // Advance(0) next.
        unique_bstr run;
        EXPECT_EQ(controller_->CreateTaskRun(Bstr(id).get(), run.put()), S_OK);
        // 32 hex digits and 4 dashes: GUID text without braces, the form the id checks accept.
        EXPECT_EQ(Text(run).size(), 36u);
        EXPECT_EQ(controller_->StartTaskRun(run.get()), S_OK);
        return Text(run);
    }
};

// A method at another position than the console calls would run the wrong operation.
TEST(Interfaces, FunctionTablePositions) {
    using BLGate::IController;
    using BLGate::IController2;
    using BLGate::IEventListener;
    using BLGate::IEventSink;
    // Positions count from 0 and include the three IUnknown methods at 0 to 2, which is why the
    // first method of IEventSink has 3. The methods of IController2 go on from IController at 57.
    // A new virtual method put between two others shifts those after it and fails here.
    const struct {
        const char* name;
        std::ptrdiff_t position;
        std::ptrdiff_t expected;
    } cases[] = {
        {"Invoke", Position(&IController::Invoke), 6},
        {"StartProduct", Position(&IController::StartProduct), 7},
        {"StopProduct", Position(&IController::StopProduct), 9},
        {"CreateTaskRun", Position(&IController::CreateTaskRun), 10},
        {"CreateTemporaryTask", Position(&IController::CreateTemporaryTask), 11},
        {"StartTaskRun", Position(&IController::StartTaskRun), 12},
        {"SuspendTask", Position(&IController::SuspendTask), 13},
        {"ResumeTask", Position(&IController::ResumeTask), 14},
        {"StopTask", Position(&IController::StopTask), 15},
        {"GetTaskInfo", Position(&IController::GetTaskInfo), 16},
        {"GetTaskInfoOfRun", Position(&IController::GetTaskInfoOfRun), 17},
        {"EnumTasks", Position(&IController::EnumTasks), 18},
        {"GetTaskRuntimeInfo", Position(&IController::GetTaskRuntimeInfo), 19},
        {"GetAllTasksRuntimeInfo", Position(&IController::GetAllTasksRuntimeInfo), 20},
        {"GetTaskStatistics", Position(&IController::GetTaskStatistics), 21},
        {"CreateTask", Position(&IController::CreateTask), 22},
        {"UpdateTaskInfo", Position(&IController::UpdateTaskInfo), 23},
        {"GetTaskSettings", Position(&IController::GetTaskSettings), 24},
        {"SetTaskSettings", Position(&IController::SetTaskSettings), 25},
        {"GetTaskSchedule", Position(&IController::GetTaskSchedule), 26},
        {"SetTaskSchedule", Position(&IController::SetTaskSchedule), 27},
        {"GetTaskRunAs", Position(&IController::GetTaskRunAs), 28},
        {"SetTaskRunAs", Position(&IController::SetTaskRunAs), 29},
        {"DeleteTask", Position(&IController::DeleteTask), 30},
        {"GetAppSettings", Position(&IController::GetAppSettings), 31},
        {"SetAppSettings", Position(&IController::SetAppSettings), 32},
        {"GetAppStatistics", Position(&IController::GetAppStatistics), 33},
        {"GetSystemInfo", Position(&IController::GetSystemInfo), 34},
        {"GetProductInfo", Position(&IController::GetProductInfo), 35},
        {"GetStorage", Position(&IController::GetStorage), 36},
        {"GetReportManager", Position(&IController::GetReportManager), 37},
        {"GetTypedData", Position(&IController::GetTypedData), 38},
        {"SetTypedData", Position(&IController::SetTypedData), 39},
        {"GetParamsA", Position(&IController::GetParamsA), 45},
        {"SetParamsA", Position(&IController::SetParamsA), 46},
        {"GetNewTaskDefaults", Position(&IController::GetNewTaskDefaults), 47},
        {"GetParamsB", Position(&IController::GetParamsB), 48},
        {"GetPublicKey", Position(&IController::GetPublicKey), 49},
        {"DeleteObjects", Position(&IController::DeleteObjects), 54},
        {"ExportSettings", Position(&IController::ExportSettings), 55},
        {"ImportSettings", Position(&IController::ImportSettings), 56},
        {"GetKeyedData", Position(&IController2::GetKeyedData), 57},
        {"GetTaskRunAsOf", Position(&IController2::GetTaskRunAsOf), 58},
        {"OnEvent", Position(&IEventSink::OnEvent), 3},
        {"RegisterSink", Position(&IEventListener::RegisterSink), 7},
        {"UnregisterSink", Position(&IEventListener::UnregisterSink), 8},
        {"Reserved9", Position(&IEventListener::Reserved9), 9},
        {"SetEventFilter", Position(&IEventListener::SetEventFilter), 10},
        {"Reserved12", Position(&IEventListener::Reserved12), 12},
    };
    // EXPECT rather than ASSERT, so one run names every method that has moved.
    for (const auto& c : cases) EXPECT_EQ(c.position, c.expected) << c.name;

    // The remoting tables hold every position after IUnknown's.
    const struct {
        const char* name;
        const IID& iid;
        std::size_t methods;
    } tables[] = {{"IController", BLGate::IID_IController, 54},
                  {"IController2", BLGate::IID_IController2, 56},
                  {"IEventListener", BLGate::IID_IEventListener, 10},
                  {"IEventSink", BLGate::IID_IEventSink, 1}};
    // The count leaves out IUnknown's three entries: the last method of IController is at 56, so
    // the table has 57 entries, of which 54 are listed. For IController2 it is 59 - 3 = 56.
    for (const auto& t : tables) {
        const auto* info = platform::remoting::FindInterface(t.iid);
        // Ends the test here, since the next line reads through the pointer.
        ASSERT_NE(info, nullptr) << t.name;
        EXPECT_EQ(info->methods.size(), t.methods) << t.name;
    }
}

// Each step of a run raises its state event, on the delivery thread, in order; the clock alone
// moves the run forward and completes it.
TEST_F(Controller, TaskLifecycleRaisesAnEventForEveryState) {
    // Subscribed before the task is made, because the creation event is expected as the first one
    // further down.
    const auto sink = Subscribe();
    const std::wstring id = Create(0x2001);
    const std::wstring run = Start(id);
    // Events arrive on another thread. Without this wait the sink could be read before the event
    // of the start has reached it.
    service_->WaitForDelivery();
    EXPECT_EQ(sink->States(), (std::vector<LONG>{2}));
    EXPECT_EQ(Runtime(id).CurrentState, 2);

    // A tick with no time passed: enough to take the run from 2 to 3 without adding progress.
    Advance(0);
    EXPECT_EQ(Runtime(run).CurrentState, 3) << "running after the first tick";
    // 300 units give 30 percent, so a whole scan takes 1000 units of the manual clock.
    Advance(300);
    EXPECT_EQ(Runtime(run).CompletePercent, 30);

    ASSERT_EQ(controller_->SuspendTask(Bstr(run).get()), S_OK) << "by runtime id";
    // Five times the length of a whole run, so time counted while paused would show as a finished
    // run and not as 30 percent.
    Advance(5000);
    EXPECT_EQ(Runtime(id).CompletePercent, 30) << "a paused run does not progress";
    ASSERT_EQ(controller_->ResumeTask(Bstr(id).get()), S_OK) << "by task id";
    // This tick lets the run go on before time is counted. The 700 units that follow join the 300
    // from before the pause and make the full 1000.
    Advance(0);
    Advance(700);
    const Orvex::TaskInfo done = Info(id);
    EXPECT_EQ(done.RuntimeInfo.CurrentState, 12);
    EXPECT_EQ(done.RuntimeInfo.CompletePercent, 100);
    // The final state is held twice, in the runtime part and in the history of the task, and both
    // must agree once the run is over.
    EXPECT_EQ(done.HistoricalInfo.LastFinalState, 12);
    // The pause contributes 7 and 8, and the resumed run reports 3 a second time before it
    // completes with 12.
    EXPECT_EQ(sink->States(), (std::vector<LONG>{2, 3, 7, 8, 3, 12}));

    const auto events = sink->Events();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front().type, 0x101B) << "the creation comes first";
    EXPECT_EQ(events.front().operation, 1);
    for (const Received& event : events) {
        EXPECT_NE(event.thread, std::this_thread::get_id()) << "never inside the call";
        // The creation event is left out of the id checks, since the task had no run when it was
        // raised.
        if (event.type == 0x2001) {
            EXPECT_EQ(event.run, done.RuntimeInfo.RuntimeTaskId);
            EXPECT_EQ(event.task, done.PersistentInfo.PersistentTaskId);
        }
    }

    // Statistics of the run, by its runtime id.
    unique_variant statistics;
    // The run has completed by now, yet its id still answers. This holds for a stored task; a
    // temporary one is forgotten at its end.
    ASSERT_EQ(controller_->GetTaskStatistics(Bstr(run).get(), statistics.put()), S_OK);
    Orvex::OdsTaskStatistics ods;
    ASSERT_TRUE(Orvex::FromVariant(*statistics.get(), ods));
    EXPECT_GT(ods.Scan.ObjectsScanned, 0u);
}

// Stop by either id: stopping, then stopped by the user; a second stop finds nothing running.
TEST_F(Controller, StopByTaskIdOrRuntimeId) {
    // Both rounds use the same service, so each takes a new sink and a new task; the states of the
    // first round would otherwise stand in front of those of the second.
    for (const bool by_run : {false, true}) {
        const auto sink = Subscribe();
        const std::wstring id = Create(0x2001);
        const std::wstring run = Start(id);
        Advance(0);
        ASSERT_EQ(controller_->StopTask(Bstr(by_run ? run : id).get()), S_OK) << by_run;
        // The stop call does not end the run by itself: the state goes to 4, and a tick is needed
        // to reach 5.
        Advance(0);
        EXPECT_EQ(sink->States(), (std::vector<LONG>{2, 3, 4, 5})) << by_run;
        EXPECT_EQ(Runtime(id).CurrentState, 5);
        // Stopping what is not running is a success with nothing done, whereas suspending it is an
        // error. A caller testing with SUCCEEDED sees the difference.
        EXPECT_EQ(controller_->StopTask(Bstr(id).get()), S_FALSE);
        EXPECT_EQ(controller_->SuspendTask(Bstr(id).get()), E_ILLEGAL_METHOD_CALL);
    }
}

// A temporary scan, of files or of quarantined objects, is known by its run only, runs to its
// end and leaves the list.
TEST_F(Controller, TemporaryScanRunsAndGoes) {
    Orvex::Settings::ScanQuarantineSettings quarantine;
    quarantine.ScanObjects.value = {11, 42};
    const struct {
        LONG type;
        // The table owns the settings blobs, which keeps them alive through both rounds.
        unique_variant settings;
    } cases[] = {{0x2001, SettingsBlob(Orvex::Settings::OdsSettings())},
                 {0x2002, SettingsBlob(quarantine)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        const auto sink = Subscribe();
        unique_bstr run;
        ASSERT_EQ(
            controller_->CreateTemporaryTask(c.type, Bstr(L"/srv").get(), Bstr(L"scan_1a2b").get(),
                                             *c.settings.get(), run.put()),
            S_OK);
        // The creation already handed back a run id, so there is no CreateTaskRun step as there is
        // for a stored task.
        ASSERT_EQ(controller_->StartTaskRun(run.get()), S_OK);
        Orvex::TaskFilter temporary;
        // The default filter takes in stored and temporary tasks; switching the stored ones off
        // leaves just the scan made here.
        temporary.Persistent = false;
        // A size of 1 in the second round also shows that the scan of the first has left the list.
        // The assertion guards the indexing below.
        ASSERT_EQ(Enum(temporary).size(), 1u);
        // No stored task stands behind the scan, so its task id is nil and the run id is the one
        // handle to it.
        EXPECT_EQ(Enum(temporary)[0]->PersistentInfo.PersistentTaskId, GUID_NULL);
        EXPECT_EQ(static_cast<LONG>(Enum(temporary)[0]->PersistentInfo.Type), c.type);
        Advance(0);
        // 1000 units complete a scan from the start, as in the lifecycle test.
        Advance(1000);
        EXPECT_EQ(sink->States(), (std::vector<LONG>{2, 3, 12}));
        EXPECT_EQ(sink->Events().back().task, GUID_NULL);
        EXPECT_TRUE(Enum(temporary).empty());
        unique_variant info;
        // The run is forgotten together with the task, so a caller that wants its result must take
        // it from the events.
        EXPECT_EQ(controller_->GetTaskInfoOfRun(run.get(), info.put()), kNotFound);
    }
}

// Settings, schedule and run-as come back as they were stored, each raising its event, and
// survive a restart of the service.
TEST_F(Controller, TaskBlobsRoundTripAndPersist) {
    // Subscribed before the creation, so that operation 1 heads the list compared below.
    const auto sink = Subscribe();
    const std::wstring id = Create(0x2001);
    Orvex::Settings::OdsSettings settings;
    Orvex::Settings::TaskSchedule schedule;
    schedule.Enable = true;
    schedule.Frequency = Orvex::Settings::TaskSchedule::kDaily;
    schedule.StartTime = 3600;
    Orvex::Settings::TaskRunAsInfo run_as;
    run_as.Enable = true;
    run_as.ImpersonationLogin = L"CORP\\scanner";
    run_as.ImpersonationPassword = {1, 2, 3};
    // The schedule goes through the container tree as settings do, while the run-as record has a
    // function that makes the variant directly.
    const unique_variant schedule_blob = TreeBlob(
        [&](S::IContainer& c) { Orvex::Settings::TaskScheduleSerializer::Write(schedule, c); });
    unique_variant run_as_blob;
    ASSERT_TRUE(Orvex::Settings::TaskRunAsInfoToVariant(run_as, run_as_blob.put()));

    ASSERT_EQ(controller_->SetTaskSettings(Bstr(id).get(), 0x2001, *SettingsBlob(settings).get()),
              S_OK);
    ASSERT_EQ(controller_->SetTaskSchedule(Bstr(id).get(), *schedule_blob.get()), S_OK);
    ASSERT_EQ(controller_->SetTaskRunAs(Bstr(id).get(), *run_as_blob.get()), S_OK);
    // Needed before the sink is read, as the three calls may return before their events are
    // delivered.
    service_->WaitForDelivery();
    std::vector<LONG> operations;
    for (const Received& event : sink->Events()) operations.push_back(event.operation);
    // 1 is the creation; 4, 5 and 6 are the settings, the schedule and the run-as, in the order of
    // the calls above. A write that raised two events or none would change the list.
    EXPECT_EQ(operations, (std::vector<LONG>{1, 4, 5, 6}));

    // Replaces controller_ as well, so the reads below are answered from what the folder holds and
    // not from the memory of the first service. The id is plain text and outlives the switch.
    Open();  // a new service over the same folder
    unique_variant read;
    ASSERT_EQ(controller_->GetTaskSchedule(Bstr(id).get(), read.put()), S_OK);
    Orvex::Settings::TaskSchedule read_schedule;
    ASSERT_TRUE(Orvex::Settings::ParseTaskSchedule(*read.get(), read_schedule));
    EXPECT_EQ(read_schedule, schedule);
    read.reset();
    ASSERT_EQ(controller_->GetTaskRunAs(Bstr(id).get(), read.put()), S_OK);
    Orvex::Settings::TaskRunAsInfo read_run_as;
    ASSERT_TRUE(Orvex::Settings::TaskRunAsInfoFromVariant(*read.get(), read_run_as));
    EXPECT_EQ(read_run_as, run_as);
    read.reset();
    ASSERT_EQ(controller_->GetTaskSettings(Bstr(id).get(), 0x2001, read.put()), S_OK);
    Orvex::Settings::OdsSettings read_settings;
    EXPECT_TRUE(ReadSettings(*read.get(), read_settings));
    // The name given at creation must have been stored too, not just the three blobs.
    EXPECT_EQ(Info(id).PersistentInfo.Name, L"Scan");
}

// A blob that does not read as the call's record is refused and the stored one stays.
TEST_F(Controller, BadBlobsAreRefusedAndChangeNothing) {
    const auto sink = Subscribe();
    const std::wstring id = Create(0x2001);
    unique_variant before;
    // Taken before the bad calls, to be compared with a second read after them.
    ASSERT_EQ(controller_->GetTaskSettings(Bstr(id).get(), 0x2001, before.put()), S_OK);
    const unique_variant garbage = Bytes({1, 2, 3, 4, 5});
    // A byte array of length 0, which is a different case from the variant below that is no byte
    // array at all.
    const unique_variant empty = Bytes({});
    unique_variant number;
    number->vt = VT_I4;
    // A well-formed record of the wrong kind. It parses as a container, so it tests that the
    // service checks the record against the task type and not just the outer form.
    const unique_variant oas = SettingsBlob(Orvex::Settings::OasSettings());
    const unique_variant ods = SettingsBlob(Orvex::Settings::OdsSettings());
    const struct {
        const char* label;
        // The calls run while the table is being filled, in the order of the list, and the table
        // keeps their results. By the time of the first check every bad call has been made.
        HRESULT result;
    } cases[] = {
        {"settings: not bytes",
         controller_->SetTaskSettings(Bstr(id).get(), 0x2001, *number.get())},
        {"settings: garbage", controller_->SetTaskSettings(Bstr(id).get(), 0x2001, *garbage.get())},
        {"settings: empty", controller_->SetTaskSettings(Bstr(id).get(), 0x2001, *empty.get())},
        {"settings: another record",
         controller_->SetTaskSettings(Bstr(id).get(), 0x2001, *oas.get())},
        {"settings: another type",
         controller_->SetTaskSettings(Bstr(id).get(), 0x1001, *oas.get())},
        {"schedule: settings", controller_->SetTaskSchedule(Bstr(id).get(), *ods.get())},
        {"schedule: garbage", controller_->SetTaskSchedule(Bstr(id).get(), *garbage.get())},
        {"run-as: garbage", controller_->SetTaskRunAs(Bstr(id).get(), *garbage.get())},
        {"section: another record", controller_->SetAppSettings(1, *ods.get())},
        {"section: unknown", controller_->SetAppSettings(77, *ods.get())},
        {"params A: garbage", controller_->SetParamsA(*garbage.get())},
        {"templates: bytes", controller_->SetTypedData(*garbage.get())},
        {"temporary: garbage",
         [&] {
             // The out value needs an owner that outlives the call, hence a lambda invoked on the
             // spot; the owner frees a run id if one was handed out after all.
             unique_bstr run;
             return controller_->CreateTemporaryTask(0x2001, Bstr(L"").get(), Bstr(L"t").get(),
                                                     *garbage.get(), run.put());
         }()},
        {"create: unknown type",
         [&] {
             unique_bstr made;
             return controller_->CreateTask(0x7777, Bstr(L"x").get(), Bstr(L"").get(), made.put());
         }()},
        {"create: no name",
         [&] {
             unique_bstr made;
             // Both texts are null here. Create passes an empty description and succeeds.
             return controller_->CreateTask(0x2001, nullptr, nullptr, made.put());
         }()},
    };
    // One code for every kind of bad input. Reading settings under another type answers not found
    // instead, as the first-start test shows.
    for (const auto& c : cases) EXPECT_EQ(c.result, E_INVALIDARG) << c.label;

    unique_variant after;
    ASSERT_EQ(controller_->GetTaskSettings(Bstr(id).get(), 0x2001, after.put()), S_OK);
    std::vector<unsigned char> a;
    std::vector<unsigned char> b;
    // The raw bytes are compared, not the records read from them, so a blob rewritten in another
    // form with equal values would be noticed too.
    ASSERT_TRUE(VariantToBinary(*before.get(), a));
    ASSERT_TRUE(VariantToBinary(*after.get(), b));
    EXPECT_EQ(a, b);
    // Gives a wrongly raised event time to arrive; without the wait the count could be 1 merely
    // because delivery was late.
    service_->WaitForDelivery();
    EXPECT_EQ(sink->Events().size(), 1u) << "only the creation raised an event";
    // The default filter includes temporary tasks, so this count also covers the refused temporary
    // task and the two refused creations: one of them slipping through would make it 18.
    EXPECT_EQ(Enum(Orvex::TaskFilter()).size(), 17u) << "16 predefined and the one created";
}

// The access rights are SDDL text in 8-bit characters: a fresh service has its own, a changed
// descriptor is kept over a restart, and a text that is no descriptor is refused.
TEST_F(Controller, AccessRightsAreSddl) {
    // Takes the bytes as characters one for one, with no terminator expected at the end.
    const auto text = [](const unique_variant& value) {
        std::vector<unsigned char> bytes;
        EXPECT_TRUE(VariantToBinary(*value.get(), bytes));
        return std::string(bytes.begin(), bytes.end());
    };
    const auto sddl = [](const std::string& t) {
        return Bytes(std::vector<unsigned char>(t.begin(), t.end()));
    };
    unique_variant read;
    // The expected text depends on the account running the test: S-1-22-1- followed by the user id
    // is the SID form for Unix users, so user 1000 appears as S-1-22-1-1000.
    ASSERT_EQ(controller_->GetParamsA(read.put()), S_OK);
    // Full control for the service's own account and for Administrators.
    EXPECT_EQ(text(read), "O:BAG:BAD:(A;;0xf03fe;;;S-1-22-1-" + std::to_string(geteuid()) +
                              ")(A;;0xf03fe;;;BA)");
    const std::string changed = "O:BAG:BAD:(A;;GA;;;BA)(A;;GR;;;AU)";
    ASSERT_EQ(controller_->SetParamsA(*sddl(changed).get()), S_OK);
    // Tried after the good write on purpose: the read after the restart then shows both that the
    // change was stored and that none of these texts replaced it.
    for (const char* refused : {"", "D:(X;;GA;;;BA)", "O:ZZ", "no descriptor"}) {
        EXPECT_EQ(controller_->SetParamsA(*sddl(refused).get()), E_INVALIDARG) << refused;
    }
    Open();
    read.reset();
    ASSERT_EQ(controller_->GetParamsA(read.put()), S_OK);
    // The text comes back exactly as given. A service that normalised it, writing GA as a hex mask
    // for instance, would fail here.
    EXPECT_EQ(text(read), changed);
}

// Ids must be GUID text without braces; a well-formed id of no task is not found.
TEST_F(Controller, IdsAreChecked) {
    // The malformed ids give E_INVALIDARG, while the well-formed one gets as far as the lookup and
    // gives not found.
    const struct {
        const char* label;
        const wchar_t* id;
        HRESULT expected;
    } cases[] = {
        {"null", nullptr, E_INVALIDARG},
        {"empty", L"", E_INVALIDARG},
        {"braces", L"{00000000-0000-0000-0000-000000000001}", E_INVALIDARG},
        {"not hex", L"0000000g-0000-0000-0000-000000000001", E_INVALIDARG},
        {"no dashes", L"000000000000000000000000000000000001", E_INVALIDARG},
        {"unknown", L"12345678-1234-1234-1234-123456789abc", kNotFound},
    };
    for (const auto& c : cases) {
        // Keeps the null case a null BSTR, apart from the empty one, which is an allocated string
        // of length 0.
        const unique_bstr id(c.id != nullptr ? SysAllocString(c.id) : nullptr);
        unique_variant out;
        unique_bstr text;
        EXPECT_EQ(controller_->GetTaskInfo(id.get(), out.put()), c.expected) << c.label;
        // A failed read must leave the out value empty, so that a caller clearing it afterwards
        // frees nothing that was never given.
        EXPECT_EQ(out->vt, VT_EMPTY) << c.label;
        // The id is checked before the state: an unknown task gives not found here, whereas a
        // known task that is not running gives S_FALSE.
        EXPECT_EQ(controller_->StopTask(id.get()), c.expected) << c.label;
        EXPECT_EQ(controller_->SuspendTask(id.get()), c.expected) << c.label;
        EXPECT_EQ(controller_->DeleteTask(id.get()), c.expected) << c.label;
        EXPECT_EQ(controller_->CreateTaskRun(id.get(), text.put()), c.expected) << c.label;
        EXPECT_EQ(text.get(), nullptr) << c.label;
        EXPECT_EQ(controller_->GetTaskStatistics(id.get(), out.put()), c.expected) << c.label;
        EXPECT_EQ(controller_->UpdateTaskInfo(id.get(), Bstr(L"n").get(), nullptr), c.expected)
            << c.label;
    }
    // Upper-case hex is GUID text too.
    unique_variant out;
    // The predefined task listed elsewhere with a small f. Upper and lower case must lead to the
    // same task.
    EXPECT_EQ(
        controller_->GetTaskInfo(Bstr(L"00000000-0000-0000-0000-00000000000F").get(), out.put()),
        S_OK);
}

// A task that never ran asks with the nil run id and gets empty statistics.
TEST_F(Controller, NilRunHasEmptyStatistics) {
    // The nil id is well formed and belongs to no run, yet it is not answered as not found like
    // other unknown ids. A caller must therefore look at the type of the value and not just at the
    // result.
    unique_variant out;
    EXPECT_EQ(controller_->GetTaskStatistics(Bstr(L"00000000-0000-0000-0000-000000000000").get(),
                                             out.put()),
              S_OK);
    EXPECT_EQ(out->vt, VT_EMPTY);
}

// The predefined tasks, the sections, the information records and the key are there on first
// start; predefined tasks cannot be deleted, user tasks can.
TEST_F(Controller, FirstStartStateAndReads) {
    const struct {
        // The last digits of an id are hexadecimal: 0f is 15 and 10 is 16.
        const wchar_t* id;
        LONG type;
    } predefined[] = {{L"00000000-0000-0000-0000-000000000001", 0x1001},
                      {L"00000000-0000-0000-0000-000000000002", 0x1002},
                      {L"00000000-0000-0000-0000-000000000003", 0x201},
                      {L"00000000-0000-0000-0000-000000000007", 0x202},
                      {L"00000000-0000-0000-0000-00000000000f", 0x1006},
                      {L"00000000-0000-0000-0000-000000000010", 0x1007}};
    for (const auto& p : predefined) {
        EXPECT_EQ(static_cast<LONG>(Info(p.id).PersistentInfo.Type), p.type);
        unique_variant settings;
        EXPECT_EQ(controller_->GetTaskSettings(Bstr(p.id).get(), p.type, settings.put()), S_OK);
        // The type must match the task, not merely exist: for the first row 0x1001 + 1 is 0x1002,
        // the type of the second predefined task, and the answer is still not found.
        EXPECT_EQ(controller_->GetTaskSettings(Bstr(p.id).get(), p.type + 1, settings.put()),
                  kNotFound)
            << "another type's settings";
    }
    // Denied and not missing, which tells a caller that the task exists and stays.
    EXPECT_EQ(controller_->DeleteTask(Bstr(kOnAccessId).get()), E_ACCESSDENIED);
    const std::wstring user = Create(0x2001);
    EXPECT_EQ(controller_->DeleteTask(Bstr(user).get()), S_OK);
    // The second deletion shows that the first one really removed the task.
    EXPECT_EQ(controller_->DeleteTask(Bstr(user).get()), kNotFound);

    // Sections read as their records; section 8 as the console reads it.
    unique_variant section;
    ASSERT_EQ(controller_->GetAppSettings(8, section.put()), S_OK);
    Orvex::Settings::PredefinedTasksSettings predefined_settings;
    EXPECT_TRUE(Orvex::Settings::ReadPredefinedTasksSettingsFromVariant(*section.get(),
                                                                        predefined_settings));
    section.reset();
    ASSERT_EQ(controller_->GetAppSettings(1, section.put()), S_OK);
    Orvex::Settings::BLSettings common;
    EXPECT_TRUE(ReadSettings(*section.get(), common));
    // Section numbers are checked as input, so 0 is an invalid argument and not a missing section.
    EXPECT_EQ(controller_->GetAppSettings(0, section.put()), E_INVALIDARG);

    unique_variant info;
    ASSERT_EQ(controller_->GetProductInfo(info.put()), S_OK);
    Orvex::product_info product;
    ASSERT_TRUE(Orvex::ProductInfoSerializer::FromVariant(*info.get(), product));
    EXPECT_FALSE(product.Version.empty());
    EXPECT_TRUE(product.HasComponent(Orvex::kComponentOnAccess));
    info.reset();
    ASSERT_EQ(controller_->GetSystemInfo(info.put()), S_OK);
    Orvex::system_info system;
    EXPECT_TRUE(Orvex::SystemInfoSerializer::FromVariant(*info.get(), system));

    // The public key: a PUBLICKEYBLOB of a 2048-bit RSA key exchange key, the same after a restart.
    unique_variant key;
    ASSERT_EQ(controller_->GetPublicKey(key.put()), S_OK);
    std::vector<unsigned char> blob;
    ASSERT_TRUE(VariantToBinary(*key.get(), blob));
    // The first 20 bytes are the 8-byte BLOBHEADER and the 12-byte RSAPUBKEY; the modulus of 2048
    // bits takes 2048 / 8 = 256 bytes.
    ASSERT_EQ(blob.size(), 20u + 256u);
    // 0x06 is the blob type PUBLICKEYBLOB. The magic RSA1 of a public key follows the 8-byte
    // header, hence offsets 8 to 12 below.
    EXPECT_EQ(blob[0], 0x06);
    EXPECT_EQ(std::string(blob.begin() + 8, blob.begin() + 12), "RSA1");
    Open();
    unique_variant again;
    ASSERT_EQ(controller_->GetPublicKey(again.put()), S_OK);
    std::vector<unsigned char> second;
    ASSERT_TRUE(VariantToBinary(*again.get(), second));
    EXPECT_EQ(second, blob);
    // Asked for a broken key, the service answers the header alone; the stored pair stays.
    Open(true, true);
    unique_variant broken;
    ASSERT_EQ(controller_->GetPublicKey(broken.put()), S_OK);
    std::vector<unsigned char> cut;
    ASSERT_TRUE(VariantToBinary(*broken.get(), cut));
    // Compared with the start of the real key, so the cut answer must still carry the header of
    // the stored pair, with the same key length.
    EXPECT_EQ(cut, std::vector<unsigned char>(blob.begin(), blob.begin() + 20));
    Open();
    unique_variant whole;
    ASSERT_EQ(controller_->GetPublicKey(whole.put()), S_OK);
    ASSERT_TRUE(VariantToBinary(*whole.get(), second));
    // Equal to the very first answer, which shows that serving the broken form did not write it to
    // the folder.
    EXPECT_EQ(second, blob);
    // The database file is searched as raw bytes. The words stand in the PEM header of a private
    // key, also with a prefix such as RSA, so the stored pair must not lie there as PEM text.
    const std::string database = Contents("data/service.db");
    EXPECT_EQ(database.find("PRIVATE KEY"), std::string::npos);
}

// A changed section raises its event and reads back; policies come through IController2 only.
TEST_F(Controller, SectionsAndPolicies) {
    const auto sink = Subscribe();
    Orvex::Settings::BLSettings common;
    ASSERT_EQ(controller_->SetAppSettings(1, *SettingsBlob(common).get()), S_OK);
    service_->WaitForDelivery();
    // Exactly one event for one write; the assertion guards the indexing below.
    ASSERT_EQ(sink->Events().size(), 1u);
    EXPECT_EQ(sink->Events()[0].type, 0x1002);
    // The event names the section, so a listener knows which one to read again.
    EXPECT_EQ(sink->Events()[0].section, 1);

    com_ptr<BLGate::IController2> second;
    // The second interface is asked of the same object, so both work on one service.
    ASSERT_EQ(controller_->QueryInterface(BLGate::IID_IController2, second.put_void()), S_OK);
    const struct {
        LONG kind;
        // The record type differs from kind to kind, so each row brings its own reader. The
        // lambdas capture nothing, which lets them convert to this plain function pointer.
        bool (*readable)(const VARIANT&);
    } policies[] = {
        {7,
         [](const VARIANT& v) {
             Orvex::Settings::OasSettings s;
             return ReadSettings(v, s);
         }},
        {8,
         [](const VARIANT& v) {
             Orvex::Settings::OdsSettings s;
             return ReadSettings(v, s);
         }},
        {19,
         [](const VARIANT& v) {
             Orvex::Settings::NetAppMonitorSettings s;
             return ReadSettings(v, s);
         }},
    };
    for (const auto& p : policies) {
        unique_variant value;
        ASSERT_EQ(second->GetKeyedData(p.kind, value.put()), S_OK) << p.kind;
        EXPECT_TRUE(p.readable(*value.get())) << p.kind;
    }
    unique_variant none;
    // An unknown kind is answered as not found, unlike an unknown section, which is an invalid
    // argument.
    EXPECT_EQ(second->GetKeyedData(1234, none.put()), kNotFound);
    unique_variant run_as;
    // This test stores no run-as for the task, and the read must succeed all the same.
    EXPECT_EQ(second->GetTaskRunAsOf(Bstr(kOnAccessId).get(), run_as.put()), S_OK);
}

// A controller switched to the first interface answers E_NOINTERFACE for the second.
TEST_F(Controller, SecondInterfacePresentAndAbsent) {
    for (const bool present : {true, false}) {
        // Makes a new service in each round, since the choice of interfaces is an argument of
        // opening it.
        Open(present);
        com_ptr<BLGate::IController2> second;
        EXPECT_EQ(controller_->QueryInterface(BLGate::IID_IController2, second.put_void()),
                  present ? S_OK : E_NOINTERFACE);
        // On E_NOINTERFACE the out pointer has to be null, or the com_ptr would release an object
        // it was never given.
        EXPECT_EQ(static_cast<bool>(second), present);
        com_ptr<IUnknown> unknown;
        // Asked in both rounds, to show that refusing the second interface leaves the controller
        // otherwise usable.
        EXPECT_EQ(controller_->QueryInterface(IID_IUnknown, unknown.put_void()), S_OK);
    }
}

// The filter selects by type mask, type and category, persistent and temporary tasks.
TEST_F(Controller, EnumerationByFilter) {
    // One task for the on-demand group and one for the update group, added to the 16 predefined
    // ones.
    Create(0x2001, L"one");
    Create(0x4001, L"two");
    const struct {
        const char* label;
        // Built from a type or group mask, a category, and two flags for stored and temporary
        // tasks. A 0 as mask or category does not restrict.
        Orvex::TaskFilter filter;
        // The counts include the two tasks made above: 16 + 2 = 18 in all, 6 + 1 in the on-demand
        // group and 4 + 1 in the update group. Adding a predefined task changes the first number
        // and that of its group.
        std::size_t count;
    } cases[] = {
        {"every task", Orvex::TaskFilter(), 18},
        {"on-demand group", Orvex::TaskFilter(0x2000, Orvex::TaskCategory{0}, true, true), 7},
        {"update group", Orvex::TaskFilter(0x4000, Orvex::TaskCategory{0}, true, true), 5},
        {"user tasks", Orvex::TaskFilter(0, Orvex::TaskCategory::User, true, true), 2},
        {"one type",
         Orvex::TaskFilter(Orvex::TaskType::OnAccess, Orvex::TaskCategory{0}, true, true), 1},
        {"temporary only", Orvex::TaskFilter(0, Orvex::TaskCategory{0}, false, true), 0},
    };
    for (const auto& c : cases) EXPECT_EQ(Enum(c.filter).size(), c.count) << c.label;

    unique_variant list;
    EXPECT_EQ(controller_->EnumTasks(*Bytes({1}).get(), list.put()), E_INVALIDARG);
    EXPECT_EQ(list->vt, VT_EMPTY);
    unique_variant runtime;
    ASSERT_EQ(
        controller_->GetAllTasksRuntimeInfo(*Filter(Orvex::TaskFilter()).get(), runtime.put()),
        S_OK);
    Orvex::TaskRuntimeInfoList runs;
    ASSERT_TRUE(Orvex::TaskRuntimeInfoListSerializer::FromVariant(*runtime.get(), runs));
    // One entry for each of the 18 tasks, although none of them was started: a task without a run
    // is listed too.
    EXPECT_EQ(runs.size(), 18u);
}

// The list has the form the single descriptors of its tasks make as a list, on a seeded mix of
// task types, names, descriptions and runs in every state.
TEST_F(Controller, EnumerationHasTheFormOfTheDescriptorsAsAList) {
    // A fixed seed gives the same sequence of numbers in each run, so a failure can be repeated.
    std::mt19937 random(103);
    const LONG types[] = {0x2001, 0x2002, 0x4001, 0x1001, 0x2003};
    // Chosen for the encoding of text: Cyrillic, a name of 200 characters, and a character outside
    // the Basic Multilingual Plane, which takes two units in UTF-16.
    const std::wstring names[] = {L"Scan", L"Проверка", std::wstring(200, L'n'), L"\U0001F600"};
    for (int i = 0; i < 24; ++i) {
        const std::wstring id = Create(types[random() % 5], names[random() % 4]);
        if (random() % 3 == 0) {
            // The new description has 0 to 39 characters, so the empty one occurs among the
            // possible cases.
            EXPECT_EQ(controller_->UpdateTaskInfo(Bstr(id).get(), Bstr(L"renamed").get(),
                                                  Bstr(std::wstring(random() % 40, L'd')).get()),
                      S_OK);
        }
        if (random() % 2 == 0) {
            const std::wstring run = Start(id);
            if (random() % 2 == 0) {
                // No tick lies between the start and this call, so suspending must be accepted for
                // a run still in state 2.
                EXPECT_EQ(controller_->SuspendTask(Bstr(run).get()), S_OK);
            }
        }
    }
    for (const auto& filter :
         {Orvex::TaskFilter(), Orvex::TaskFilter(0, Orvex::TaskCategory::User, true, true)}) {
        unique_variant list;
        ASSERT_EQ(controller_->EnumTasks(*Filter(filter).get(), list.put()), S_OK);
        Orvex::TaskInfoList read;
        ASSERT_TRUE(Orvex::TaskInfoListSerializer::FromVariant(*list.get(), read));
        Orvex::TaskInfoList described;
        // The list read from the service supplies just the ids and their order; the descriptors
        // are fetched one by one. The clock is not advanced in between, so both ways must describe
        // the same state.
        for (const auto& task : read) {
            wchar_t text[40] = {};
            // The text has 38 characters with its braces, and the returned count includes the
            // terminator, which makes 39.
            ASSERT_EQ(StringFromGUID2(task->PersistentInfo.PersistentTaskId, text, 40), 39);
            // Skips the opening brace and takes 36 characters, since an id with braces would be
            // refused.
            std::wstring id(text + 1, 36);
            // StringFromGUID2 writes upper-case digits, while the ids in these tests are lower
            // case. The service reads both.
            for (wchar_t& c : id) c = static_cast<wchar_t>(std::towlower(c));
            described.push_back(boost::make_shared<Orvex::TaskInfo>(Info(id)));
        }
        unique_variant expected;
        ASSERT_TRUE(Orvex::TaskInfoListSerializer::ToVariant(described, expected.put()));
        // An empty text means no difference. Comparing the variants themselves catches differences
        // of form that a tolerant reader of the list would let pass.
        EXPECT_EQ(service_test::FormDifference(*expected.get(), *list.get(), "list"), "");
    }
}

// Templates of a task type round-trip; one is removed by its key's text, the other by its name.
TEST_F(Controller, TemplatesRoundTrip) {
    Orvex::Settings::OdsSettings ods;
    std::vector<unsigned char> settings;
    // Kept as plain bytes, to fill both templates and to be compared with what comes back.
    ASSERT_TRUE(VariantToBinary(*SettingsBlob(ods).get(), settings));
    // Two templates as [key, name, description, settings] arrays.
    platform::unique_safearray outer(SafeArrayCreateVector(VT_VARIANT, 0, 2));
    for (LONG i = 0; i < 2; ++i) {
        platform::unique_safearray inner(SafeArrayCreateVector(VT_VARIANT, 0, 4));
        unique_variant parts[4];
        parts[0]->vt = VT_I4;
        // The key holds the task type in its high 16 bits and a number from 1 in the low ones: the
        // first is 0x20010001, or 536936449.
        parts[0]->lVal = (0x2001 << 16) | (i + 1);
        parts[1]->vt = VT_BSTR;
        parts[1]->bstrVal = SysAllocString(i == 0 ? L"Deep" : L"Fast");
        parts[2]->vt = VT_BSTR;
        parts[2]->bstrVal = SysAllocString(L"");
        ASSERT_TRUE(BinaryToVariant(settings, parts[3].put()));
        // SafeArrayPutElement copies the element, so the parts still own their strings and bytes
        // and free them at the end of the round.
        for (LONG j = 0; j < 4; ++j)
            ASSERT_EQ(SafeArrayPutElement(inner.get(), &j, parts[j].get()), S_OK);
        unique_variant element;
        element->vt = VT_ARRAY | VT_VARIANT;
        // The release hands the array to the variant. Without it both owners would destroy the
        // same array.
        element->parray = inner.release();
        ASSERT_EQ(SafeArrayPutElement(outer.get(), &i, element.get()), S_OK);
    }
    unique_variant templates;
    templates->vt = VT_ARRAY | VT_VARIANT;
    templates->parray = outer.release();
    // The call has no parameter for the task type, which the templates carry in their keys.
    ASSERT_EQ(controller_->SetTypedData(*templates.get()), S_OK);

    unique_variant read;
    ASSERT_EQ(controller_->GetTypedData(0x2001, read.put()), S_OK);
    Orvex::Settings::TaskSettingsTemplateList list;
    ASSERT_TRUE(
        Orvex::Settings::TaskSettingsTemplateSerializer::ListFromVariant(*read.get(), list));
    ASSERT_EQ(list.size(), 2u);
    // The order of the list is kept: the second template given is the second read.
    EXPECT_EQ(list[1]->Name, L"Fast");
    EXPECT_EQ(list[1]->Settings, settings);

    // The key as decimal text, "536936449" for the first template.
    const std::wstring key = std::to_wstring((0x2001 << 16) | 1);
    EXPECT_EQ(controller_->DeleteObjects(0x2001, Bstr(key).get()), S_OK);
    // A key that reads as a number but matches no template is a success with nothing removed.
    EXPECT_EQ(controller_->DeleteObjects(0x2001, Bstr(key).get()), S_FALSE);
    // Text that is neither a number nor the name of a template of this type is refused, which sets
    // it apart from the S_FALSE above.
    EXPECT_EQ(controller_->DeleteObjects(0x2001, Bstr(L"12x").get()), E_INVALIDARG);
    read.reset();
    ASSERT_EQ(controller_->GetTypedData(0x2001, read.put()), S_OK);
    ASSERT_TRUE(
        Orvex::Settings::TaskSettingsTemplateSerializer::ListFromVariant(*read.get(), list));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]->Name, L"Fast");
    EXPECT_EQ(controller_->DeleteObjects(0x2002, Bstr(L"Fast").get()), E_INVALIDARG)
        << "another type's template stays";
    // The same name under its own type removes the template, so the refusal before came from the
    // type.
    EXPECT_EQ(controller_->DeleteObjects(0x2001, Bstr(L"Fast").get()), S_OK);
    read.reset();
    ASSERT_EQ(controller_->GetTypedData(0x2001, read.put()), S_OK);
    ASSERT_TRUE(
        Orvex::Settings::TaskSettingsTemplateSerializer::ListFromVariant(*read.get(), list));
    // With no templates left the read still succeeds and gives an empty list, not an error.
    EXPECT_TRUE(list.empty());
}

// The fixture holds user tasks in every state, their statistics and the events of its making;
// the scans look at the disks, and a policy locks the scan type of one of them only.
TEST_F(Controller, SeedMakesAFixture) {
    ASSERT_EQ(service_->Seed(), S_OK);
    std::vector<LONG> states;
    std::vector<std::wstring> levelLocked;
    // Gathers the state of each user task for the check at the end and, for the scans, the names
    // of those whose scan type is locked.
    for (const auto& task : Enum(Orvex::TaskFilter(0, Orvex::TaskCategory::User, true, true))) {
        states.push_back(task->RuntimeInfo.CurrentState);
        unique_variant statistics;
        // The statistics must be answered whatever state the task is in, so this comes before the
        // other types are skipped.
        EXPECT_EQ(controller_->GetTaskStatistics(
                      Bstr(Orvex::Service::detail::IdWide(task->RuntimeInfo.RuntimeTaskId)).get(),
                      statistics.put()),
                  S_OK);
        // Tasks of other types have no OdsSettings record to look into.
        if (static_cast<LONG>(task->PersistentInfo.Type) != 0x2001) continue;
        unique_variant blob;
        ASSERT_EQ(
            controller_->GetTaskSettings(
                Bstr(Orvex::Service::detail::IdWide(task->PersistentInfo.PersistentTaskId)).get(),
                0x2001, blob.put()),
            S_OK);
        Orvex::Settings::OdsSettings settings;
        ASSERT_TRUE(ReadSettings(*blob.get(), settings));
        // Both scopes are indexed below, so a scan without exactly two ends the test here.
        ASSERT_EQ(settings.ScanScope.value.size(), 2u);
        const bool locked = settings.ScanScope.value[0]->ScanSettings.ScanType.locked;
        // The lock has to cover both scopes of a task alike; one locked and one open would be a
        // mixture the fixture must not hold.
        EXPECT_EQ(settings.ScanScope.value[1]->ScanSettings.ScanType.locked, locked);
        if (locked) levelLocked.push_back(task->PersistentInfo.Name);
    }
    EXPECT_EQ(levelLocked, std::vector<std::wstring>{L"Scan of the archive"});
    // At least one task in each of these states. Several in one state are fine, as is a state
    // outside the list.
    for (const LONG state : {0, 2, 3, 4, 5, 7, 8, 11, 12}) {
        EXPECT_NE(std::find(states.begin(), states.end(), state), states.end()) << state;
    }
}

// The fixture's rule generators are one of each category, and application control holds its
// rules and the statistics of its last run.
TEST_F(Controller, SeedHoldsApplicationControl) {
    ASSERT_EQ(service_->Seed(), S_OK);
    for (const auto category :
         {Orvex::TaskCategory::System, Orvex::TaskCategory::User, Orvex::TaskCategory::Group}) {
        int generators = 0;
        // The mask selects the whole 0x2000 group, which also holds scans such as 0x2001, so the
        // exact type is counted by hand.
        for (const auto& task : Enum(Orvex::TaskFilter(0x2000, category, true, true))) {
            generators += static_cast<LONG>(task->PersistentInfo.Type) == 0x2004 ? 1 : 0;
        }
        EXPECT_EQ(generators, 1) << static_cast<LONG>(category);
    }
    Orvex::TaskInfoList control;
    // Again a group mask first and then the exact type, since other system tasks share the 0x1000
    // group.
    for (auto& task : Enum(Orvex::TaskFilter(0x1000, Orvex::TaskCategory::System, true, true))) {
        if (static_cast<LONG>(task->PersistentInfo.Type) == 0x1007) control.push_back(task);
    }
    ASSERT_EQ(control.size(), 1u);
    const Orvex::TaskInfo& task = *control[0];
    unique_variant blob;
    ASSERT_EQ(controller_->GetTaskSettings(
                  Bstr(Orvex::Service::detail::IdWide(task.PersistentInfo.PersistentTaskId)).get(),
                  0x1007, blob.put()),
              S_OK);
    Orvex::Settings::ApplicationControlSettings settings;
    ASSERT_TRUE(ReadSettings(*blob.get(), settings));
    EXPECT_EQ(settings.EnforsmentMode.value.code, 1);
    EXPECT_EQ(settings.RuleCollection.value.size(), 2u);
    // Checked first because the nil id would also be answered with S_OK, but with an empty value,
    // and the failure would then appear further down and say less.
    ASSERT_NE(task.HistoricalInfo.LastRuntimeTaskId, GUID_NULL);
    unique_variant statistics;
    // The last run is found through the history of the task, while the settings above were asked
    // for by the id of the task itself.
    ASSERT_EQ(controller_->GetTaskStatistics(
                  Bstr(Orvex::Service::detail::IdWide(task.HistoricalInfo.LastRuntimeTaskId)).get(),
                  statistics.put()),
              S_OK);
    std::vector<char> bytes;
    ASSERT_TRUE(VariantToBinary(*statistics.get(), bytes));
    const auto tree =
        S::StlDTree::CreateContainerFromRange(bytes.data(), bytes.data() + bytes.size());
    Orvex::AppControlTaskStatistics read;
    Orvex::DeserializeAppControlStatistics(read, *tree);
    // The figures are fixed by the seeding, so changing them there means changing them here.
    EXPECT_EQ(read.StartsAllowed, 12u);
    EXPECT_EQ(read.ProcessesBlocked, 3u);
}

}  // namespace
