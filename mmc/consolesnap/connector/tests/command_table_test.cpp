// Every task, storage, report and transfer command against a recording controller: the calls
// it makes (interface, position, arguments) in order, the replies and failure messages it posts,
// and what it leaves in the caches, on success and on failure.
#include "connector_test_support.h"
#include "recording_service.h"

#include "basalt/util/uuid_text.h"
#include "connector/connector.h"
#include "connector/messages.h"
#include "datastruct/product_info_ser.h"
#include "datastruct/task_info_ser.h"
#include "datastruct/variant_helpers.h"

#include "kernel/sync.h"

#include <boost/smart_ptr/make_shared.hpp>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using connector_test::Id;
using connector_test::Long;
using connector_test::Reply;
using connector_test::ReplyWindow;
using connector_test::Script;
using Orvex::CBLConnector;
using Orvex::CServiceStateCache;
using Orvex::CTaskListCache;

// Narrow text of an id, as it stands inside the recorded call strings, so that expected calls can
// be put together by concatenation.
std::string Text(const GUID& id) { return connector_test::Narrow(UuidToWString(id)); }

// Returns a bare VARIANT that owns its array and has no destructor. The caller has to hand it to
// an owner, such as unique_variant or Rig::Answer, or the array leaks.
VARIANT Bytes(std::vector<unsigned char> bytes) {
    VARIANT v;
    VariantInit(&v);
    EXPECT_TRUE(BinaryToVariant(bytes, &v));
    return v;
}

// A task record in the serialized form in which the controller answers, so the command has to read
// it back through the same serializer. The result is owned by the caller, as with Bytes.
VARIANT Info(const Orvex::TaskInfo& info) {
    VARIANT v;
    VariantInit(&v);
    EXPECT_TRUE(Orvex::TaskInfoSerializer::ToVariant(info, &v));
    return v;
}

// The serializer's list holds shared pointers, so each record is copied into one of its own. The
// caller owns the resulting VARIANT.
VARIANT InfoList(const std::vector<Orvex::TaskInfo>& infos) {
    Orvex::TaskInfoList list;
    for (const auto& info : infos) list.push_back(boost::make_shared<Orvex::TaskInfo>(info));
    VARIANT v;
    VariantInit(&v);
    EXPECT_TRUE(Orvex::TaskInfoListSerializer::ToVariant(list, &v));
    return v;
}

// Gives the same text as the arguments in the call log: Long(49) reads "i4:49", an empty value
// "empty", and a byte array just its length, so Bytes({4, 4}) reads "bytes:2". Checks on byte
// arrays therefore compare sizes, not contents; the cases pick different lengths to tell values
// apart.
std::string Describe(const VARIANT& v) { return connector_test::Arg(v); }

// A connector whose controller is the recording one, its notification window the test's.
struct Rig {
    // The body runs once the members exist. The controller's first reference is taken over by
    // attach, without adding another. The notification window is the same one that the cases pass
    // for replies, so failure messages and replies land in one queue and their relative order can
    // be checked.
    Rig() : script(std::make_shared<Script>()) {
        controller.attach(new connector_test::RecordingController(script));
        impl().SetService(controller.get(), nullptr);
        impl().SetNotifyWindow(window.get());
    }
    // Runs before the members are destroyed, so the implementation lets go of the recording
    // controller while the connector and the script are still there.
    ~Rig() { impl().SetService(nullptr, nullptr); }
    Orvex::CBLConnectorImpl& impl() { return *connector.GetImpl(); }
    CServiceStateCache& cache() { return impl().GetServiceStateCache(); }
    CTaskListCache& tasks() { return impl().GetTaskListCache(); }
    // Sets what one controller method gives back. The key is interface and position without
    // arguments, such as "IController 10"; a second output value has a key of its own ending in
    // "second". Takes ownership of value. Call it before the command is queued, because the worker
    // reads the answer when it makes the call.
    void Answer(const std::string& key, HRESULT hr, VARIANT value = VARIANT{},
                std::wstring text = {}) {
        auto& answer = script->At(key);
        answer.hr = hr;
        answer.value = platform::unique_variant(std::move(value));
        answer.text = std::move(text);
    }
    // What was posted before the marker queued after the test's commands.
    std::vector<Reply> Drain() {
        // The queue is first in, first out, so by the time the marker's message arrives the
        // commands queued before it have run and posted their messages. This makes Drain the point
        // after which a case may read the calls and caches.
        connector.QueueMarker(window.get());
        auto replies = window.CollectUntil(Orvex::WM_BL_QUEUE_MARKER);
        // CollectUntil includes the message it stops at. The marker is not part of what the
        // commands posted, so it is taken off again.
        replies.pop_back();
        return replies;
    }

    // Members are destroyed in reverse order: the connector goes first, while the window it posts
    // to, the controller and the key folder still exist. Keep the connector last and the key
    // folder first.
    platform::testing::ScopedProtectKeyFolder keys;
    std::shared_ptr<Script> script;
    platform::com_ptr<connector_test::RecordingController> controller;
    ReplyWindow window;
    CBLConnector connector;
};

// One expected message. Its message number may be 0: the cases of command 15 expect a {0, 0, 0}
// reply after the change message, since that wrapper takes no reply message.
struct Posted {
    UINT message;
    WPARAM wparam;
    LPARAM lparam;
};

// One row of a table. prepare and check may be null; queue must be set, because it is called
// without a test. calls and posted are compared in full and in order, so an additional call or
// message fails the case just as a missing one does. The number that opens a label is the
// command's code.
struct Case {
    const char* label;
    std::function<void(Rig&)> prepare;
    std::function<void(Rig&, HWND)> queue;
    std::vector<std::string> calls;
    std::vector<Posted> posted;
    std::function<void(Rig&)> check;
};

// Calls the case checks itself.
const std::string kAnyCalls = "*";

// Converts through the unsigned 32-bit type first. A direct cast of a negative HRESULT to a 64-bit
// WPARAM would extend the sign, and E_FAIL would become 0xFFFFFFFF80004005 where 0x80004005 is
// expected.
WPARAM Hr(HRESULT hr) { return static_cast<WPARAM>(static_cast<ULONG>(hr)); }

// The ids match the numbers given to connector_test::Task: Task(1, 2, ...) is the entry found
// under kTask with the run kRun, and a 0 there stands for GUID_NULL.
const GUID kTask = Id(1);
const GUID kRun = Id(2);
const GUID kOther = Id(3);

// The entry of task 1 (type 4097, group 0x1000), idle.
void AddTask(Rig& rig) { rig.tasks().AddOrUpdateTask(connector_test::Task(1, 0, 4097, L"scan")); }

// Returns a copy of the entry, so later changes to the list do not show in it. A missing entry is
// recorded as a failure and yields a default entry, since a function that returns a value cannot
// use the ASSERT macros.
Orvex::TaskListEntry Entry(Rig& rig, const GUID& task, const GUID& run = GUID_NULL) {
    Orvex::TaskListEntry entry;
    EXPECT_TRUE(rig.tasks().GetTask(task, run, entry));
    return entry;
}

// Runs each row on a Rig of its own, so answers, cache contents and messages do not carry over.
// The order is fixed: prepare sets answers and caches, queue pushes the commands, Drain waits for
// them, and only then are the calls, messages and caches compared.
void RunCases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Rig rig;
        if (c.prepare) c.prepare(rig);
        c.queue(rig, rig.window.get());
        const auto replies = rig.Drain();
        // A list holding just the marker switches the comparison off. An empty list does not: it
        // demands that nothing was called.
        if (c.calls != std::vector<std::string>{kAnyCalls}) {
            EXPECT_EQ(rig.script->Calls(), c.calls);
        }
        // The loop below indexes c.posted by the replies' positions, so the sizes must agree
        // first. A mismatch leaves RunCases, and the remaining rows do not run.
        ASSERT_EQ(replies.size(), c.posted.size());
        for (std::size_t i = 0; i < replies.size(); ++i) {
            EXPECT_EQ(replies[i].message, c.posted[i].message) << i;
            EXPECT_EQ(replies[i].wparam, c.posted[i].wparam) << i;
            EXPECT_EQ(replies[i].lparam, c.posted[i].lparam) << i;
        }
        // The worker has finished the row's commands by now, so check reads settled caches from
        // the test's thread.
        if (c.check) c.check(rig);
    }
}

// Namespace-scope objects of one source file are initialized in the order they are defined, so
// these texts have to stay below the ids they are made from.
const std::string kTaskText = Text(kTask);
const std::string kRunText = Text(kRun);
const std::string kOtherText = Text(kOther);

// Starting takes two calls: method 10 gives the id of a new run as text, and method 12 starts that
// id. Without an answer set, method 10 succeeds with an empty text, which the second row uses to
// get E_FAIL and no start call. StartTask takes no window, so its failures go to the notification
// window and success posts nothing.
TEST(CommandTable, TaskRunsAndTheirFailures) {
    using namespace Orvex;
    RunCases({
        {"2 starts a new run at 0 percent after a completed one",
         [](Rig& r) {
             // Leaves the entry as a finished run would, in state 5 at 100 percent. The check
             // wants state 2 and 0 percent, so it fails if the numbers of the old run survive the
             // start.
             auto info = connector_test::Task(1, 0, 4097, L"scan");
             info.RuntimeInfo.CurrentState = 5;
             info.RuntimeInfo.CompletePercent = 100;
             r.tasks().AddOrUpdateTask(info);
             r.Answer("IController 10", S_OK, VARIANT{}, UuidToWString(kRun));
         },
         [](Rig& r, HWND) { r.connector.StartTask(kTask); },
         {"IController 10 (" + kTaskText + ")", "IController 12 (" + kRunText + ")"},
         {},
         [](Rig& r) {
             const auto entry = Entry(r, kTask);
             EXPECT_EQ(entry.Info.RuntimeInfo.RuntimeTaskId, kRun);
             EXPECT_EQ(entry.GetState(), 2);
             EXPECT_EQ(entry.Info.RuntimeInfo.CompletePercent, 0);
             platform::unique_variant statistics;
             // Preset to a code that is not expected, so a getter that leaves its output alone
             // fails the check instead of passing on a leftover S_OK. Other checks preset S_OK for
             // the same reason where they expect something else.
             HRESULT hr = E_UNEXPECTED;
             entry.GetStatistics(statistics.put(), &hr);
             EXPECT_EQ(hr, S_OK);
             EXPECT_NE(statistics.get()->vt, VT_EMPTY);
         }},
        {"2 with an empty runtime id is E_FAIL",
         AddTask,
         [](Rig& r, HWND) { r.connector.StartTask(kTask); },
         {"IController 10 (" + kTaskText + ")"},
         {{WM_BL_COMMAND_FAILED, Hr(E_FAIL), 0}},
         [](Rig& r) { EXPECT_EQ(Entry(r, kTask).Info.RuntimeInfo.RuntimeTaskId, GUID_NULL); }},
        {"2 whose start is refused",
         [](Rig& r) {
             // The run id is obtained but method 12 refuses it. The message must carry that
             // refusal, E_ACCESSDENIED, and not the success of the call before it.
             AddTask(r);
             r.Answer("IController 10", S_OK, VARIANT{}, UuidToWString(kRun));
             r.Answer("IController 12", E_ACCESSDENIED);
         },
         [](Rig& r, HWND) { r.connector.StartTask(kTask); },
         {"IController 10 (" + kTaskText + ")", "IController 12 (" + kRunText + ")"},
         {{WM_BL_COMMAND_FAILED, Hr(E_ACCESSDENIED), 0}},
         nullptr},
        {"13 deletes even when the stop fails",
         [](Rig& r) {
             // Method 15 stops the run and method 30 deletes the task. A failed stop is not
             // reported and does not prevent the delete: the entry goes, and no failure message is
             // posted.
             AddTask(r);
             r.Answer("IController 15", E_FAIL);
         },
         [](Rig& r, HWND w) { r.connector.DeleteTask(kTask, kRun, w); },
         {"IController 15 (" + kRunText + ")", "IController 30 (" + kTaskText + ")"},
         {{WM_BL_TASKS_CHANGED, 0x2000, 0}, {WM_BL_TASK_DELETED, 0, 0}},
         [](Rig& r) { EXPECT_EQ(r.tasks().Size(), 0u); }},
        {"13 refused keeps the entry",
         [](Rig& r) {
             // Here the delete itself is refused. The failure is posted with 5 as its lparam, the
             // entry stays in the list, and the reply still comes, so a caller waiting for
             // WM_BL_TASK_DELETED is answered in both outcomes.
             AddTask(r);
             r.Answer("IController 30", E_ACCESSDENIED);
         },
         [](Rig& r, HWND w) { r.connector.DeleteTask(kTask, kRun, w); },
         {"IController 15 (" + kRunText + ")", "IController 30 (" + kTaskText + ")"},
         {{WM_BL_COMMAND_FAILED, Hr(E_ACCESSDENIED), 5}, {WM_BL_TASK_DELETED, 0, 0}},
         [](Rig& r) { EXPECT_EQ(r.tasks().Size(), 1u); }},
        {"51 runs a temporary scan with the request slot's settings",
         [](Rig& r) {
             // The settings reach the command through the request slot of the cache, not through
             // the wrapper's arguments. The temporary owner frees its array at the end of this
             // statement.
             r.cache().SetPendingTaskSettings(*platform::unique_variant(Bytes({1, 2, 3})).get(),
                                              S_OK);
             r.Answer("IController 11", S_OK, VARIANT{}, UuidToWString(kRun));
         },
         [](Rig& r, HWND w) { r.connector.RunTemporaryScanTask(w, 4097, L"C:\\data"); },
         {kAnyCalls},  // checked below: the name is made up
         {{WM_BL_COMMAND_DONE, 0, 0}},
         [](Rig& r) {
             const auto calls = r.script->Calls();
             ASSERT_EQ(calls.size(), 2u);
             const std::string prefix = "IController 11 (4097, C:\\data, scan_";
             ASSERT_EQ(calls[0].rfind(prefix, 0), 0u) << calls[0];
             // The generated name is "scan_" followed by four characters that change. Skipping
             // those four leaves ", bytes:3)", which shows that the three bytes of the slot were
             // sent.
             EXPECT_EQ(calls[0].substr(prefix.size() + 4), ", bytes:3)");
             EXPECT_EQ(calls[1], "IController 12 (" + kRunText + ")");
             // The same slot carries the answer back: the settings that were sent are replaced by
             // the id of the run, as a string.
             platform::unique_variant value;
             HRESULT hr = E_UNEXPECTED;
             r.cache().GetPendingTaskSettings(value.put(), &hr);
             EXPECT_EQ(hr, S_OK);
             EXPECT_EQ(Describe(*value.get()), "bstr:" + kRunText);
         }},
        {"51 with an empty runtime id",
         [](Rig& r) {
             // The settings are there, but method 11 answers with an empty id. Nothing can be
             // started, so the log stops at one call, and the slot must end up empty with E_FAIL
             // instead of still showing the settings as a success.
             r.cache().SetPendingTaskSettings(*platform::unique_variant(Bytes({1})).get(), S_OK);
         },
         [](Rig& r, HWND w) { r.connector.RunTemporaryScanTask(w, 4097, nullptr); },
         {kAnyCalls},
         {{WM_BL_COMMAND_FAILED, Hr(E_FAIL), 0}, {WM_BL_COMMAND_DONE, 0, 0}},
         [](Rig& r) {
             EXPECT_EQ(r.script->Calls().size(), 1u);
             platform::unique_variant value;
             HRESULT hr = S_OK;
             r.cache().GetPendingTaskSettings(value.put(), &hr);
             EXPECT_EQ(hr, E_FAIL);
             EXPECT_EQ(value.get()->vt, VT_EMPTY);
         }},
    });
}

// These commands move values between the controller and the task's cache entry. The reply is a
// bare WM_BL_COMMAND_DONE with zero parameters in the refused rows as well: the outcome is found
// in the entry's state and HRESULT, so the rows check those and not the message.
TEST(CommandTable, TaskSettingsScheduleAndRunAs) {
    using namespace Orvex;
    RunCases({
        {"6 of a scan task: settings, templates, drives and the policy's own result",
         [](Rig& r) {
             // Each source gets an answer of its own, so the check can tell which went where: 24
             // to the task's settings, 38 to the data kept by task type, 57 to the request slot.
             // S_FALSE, a success code other than S_OK, shows that results are kept unchanged.
             AddTask(r);
             r.Answer("IController 24", S_OK, Bytes({4, 4}));
             r.Answer("IController 38", S_FALSE, Bytes({3, 8}));
             r.Answer("IController2 57", S_FALSE, Long(57));
             r.script->blanket = E_ACCESSDENIED;
             // Replaces the drive reader, so no real drives are read. It yields 1 only when it is
             // called for the local computer and for a scan type; the "i4:1" checked below
             // therefore proves both arguments.
             r.impl().SetDriveListReader([](bool local, const std::wstring&, const std::wstring&,
                                            const ProtectedPassword&, bool scanType, VARIANT* out) {
                 *out = Long(local && scanType ? 1 : 0);
                 return true;
             });
             // An old value that the policy read has to replace. If it were left in place the
             // check would find "i4:11" instead of "i4:57".
             r.cache().SetPendingTaskSettings(Long(11), S_OK);
         },
         [](Rig& r, HWND w) { r.connector.GetTaskSettings(kTask, 4097, w); },
         {"IController 24 (" + kTaskText + ", 4097)", "IController 38 (4097)",
          "blanket controller -", "IController2 57 (7)"},
         {{WM_BL_COMMAND_DONE, 0, 0}},
         [](Rig& r) {
             HRESULT hr = E_UNEXPECTED;
             platform::unique_variant value;
             EXPECT_EQ(Entry(r, kTask).GetSettingsState(&hr, value.put()), Loaded);
             EXPECT_EQ(Describe(*value.get()), "bytes:2");
             r.cache().GetTypedData(4097, value.put(), &hr);
             EXPECT_EQ(hr, S_FALSE);
             r.cache().GetConnectionTaskData(value.put());
             EXPECT_EQ(Describe(*value.get()), "i4:1");
             // The call's own HRESULT, not the refused blanket's.
             r.cache().GetPendingTaskSettings(value.put(), &hr);
             EXPECT_EQ(hr, S_FALSE);
             EXPECT_EQ(Describe(*value.get()), "i4:57");
         }},
        {"6 of the update task without the extension",
         [](Rig& r) {
             // Type 513 reads method 38 like a scan task. With the second interface switched off,
             // the blanket and policy calls drop out and the command still ends with its normal
             // reply.
             AddTask(r);
             r.script->controller2 = false;
         },
         [](Rig& r, HWND w) { r.connector.GetTaskSettings(kTask, 513, w); },
         {"IController 24 (" + kTaskText + ", 513)", "IController 38 (513)"},
         {{WM_BL_COMMAND_DONE, 0, 0}},
         nullptr},
        {"6 refused",
         [](Rig& r) {
             // A refusal of the first read ends the command: method 38 is not called, and the
             // entry records LoadFailed with the controller's own error.
             AddTask(r);
             r.Answer("IController 24", E_ACCESSDENIED);
         },
         [](Rig& r, HWND w) { r.connector.GetTaskSettings(kTask, 4097, w); },
         {"IController 24 (" + kTaskText + ", 4097)"},
         {{WM_BL_COMMAND_DONE, 0, 0}},
         [](Rig& r) {
             HRESULT hr = S_OK;
             EXPECT_EQ(Entry(r, kTask).GetSettingsState(&hr, nullptr), LoadFailed);
             EXPECT_EQ(hr, E_ACCESSDENIED);
         }},
        {"6 of another type reads settings only",
         AddTask,
         [](Rig& r, HWND w) { r.connector.GetTaskSettings(kTask, 4098, w); },
         {"IController 24 (" + kTaskText + ", 4098)"},
         {{WM_BL_COMMAND_DONE, 0, 0}},
         nullptr},
        {"7 sends the pending settings",
         [](Rig& r) {
             // Command 7 takes what it sends from the entry, where a page has left it as Modified.
             // The wrapper passes only the task, the type and the window.
             AddTask(r);
             platform::unique_variant pending(Bytes({7, 7, 7}));
             r.tasks().SetTaskSettings(kTask, GUID_NULL, Modified, S_OK, pending.get());
         },
         [](Rig& r, HWND w) { r.connector.SetTaskSettings(kTask, 4097, w); },
         {"IController 25 (" + kTaskText + ", 4097, bytes:3)"},
         {{WM_BL_COMMAND_DONE, 0, 0}},
         [](Rig& r) {
             HRESULT hr = E_UNEXPECTED;
             EXPECT_EQ(Entry(r, kTask).GetSettingsState(&hr, nullptr), Saved);
             EXPECT_EQ(hr, S_OK);
         }},
        {"7 refused keeps what was to be sent",
         [](Rig& r) {
             // After a refusal the state is SaveFailed, the error is kept, and so is the single
             // byte, so the user's edit is not lost and can be sent again.
             AddTask(r);
             platform::unique_variant pending(Bytes({7}));
             r.tasks().SetTaskSettings(kTask, GUID_NULL, Modified, S_OK, pending.get());
             r.Answer("IController 25", E_INVALIDARG);
         },
         [](Rig& r, HWND w) { r.connector.SetTaskSettings(kTask, 4097, w); },
         {"IController 25 (" + kTaskText + ", 4097, bytes:1)"},
         {{WM_BL_COMMAND_DONE, 0, 0}},
         [](Rig& r) {
             HRESULT hr = S_OK;
             platform::unique_variant value;
             EXPECT_EQ(Entry(r, kTask).GetSettingsState(&hr, value.put()), SaveFailed);
             EXPECT_EQ(hr, E_INVALIDARG);
             EXPECT_EQ(Describe(*value.get()), "bytes:1");
         }},
        {"8 schedule, then section 8 again",
         [](Rig& r) {
             // The schedule's S_FALSE and its two bytes go to the entry. Afterwards the command
             // also reads section 8 through method 31, and the cache must then show that section
             // as Loaded.
             AddTask(r);
             r.Answer("IController 26", S_FALSE, Bytes({2, 6}));
         },
         [](Rig& r, HWND w) { r.connector.GetTaskSchedule(kTask, w); },
         {"IController 26 (" + kTaskText + ")", "IController 31 (8)"},
         {{WM_BL_COMMAND_DONE, 0, 0}},
         [](Rig& r) {
             HRESULT hr = S_OK;
             platform::unique_variant value;
             Entry(r, kTask).GetSchedule(value.put(), &hr);
             EXPECT_EQ(hr, S_FALSE);
             EXPECT_EQ(Describe(*value.get()), "bytes:2");
             EXPECT_EQ(r.cache().GetAppSettings(8, &hr, nullptr), Loaded);
         }},
        {"8 run-as of a product 6.0.0.454 does not read section 8",
         [](Rig& r) {
             AddTask(r);
             product_info product;
             product.Version = "6.0.0.454";
             r.cache().SetProductInfo(product);
         },
         [](Rig& r, HWND w) { r.connector.GetTaskRunAs(kTask, w, GUID_NULL); },
         {"IController 28 (" + kTaskText + ")"},
         {{WM_BL_COMMAND_DONE, 0, 0}},
         nullptr},
        {"8 run-as of a second task through the extension",
         [](Rig& r) {
             // With a second task id the account is asked for through method 58 of the second
             // interface, under the id of that other task. The answer is still stored in the entry
             // of the first task, kTask.
             AddTask(r);
             r.Answer("IController2 58", S_OK, Bytes({5, 8}));
         },
         [](Rig& r, HWND w) { r.connector.GetTaskRunAs(kTask, w, kOther); },
         {"IController2 58 (" + kOtherText + ")", "IController 31 (8)"},
         {{WM_BL_COMMAND_DONE, 0, 0}},
         [](Rig& r) {
             HRESULT hr = E_UNEXPECTED;
             platform::unique_variant value;
             Entry(r, kTask).GetRunAs(value.put(), &hr);
             EXPECT_EQ(hr, S_OK);
             EXPECT_EQ(Describe(*value.get()), "bytes:2");
         }},
        {"8 run-as whose answer cannot be kept stores the error, never a success code",
         [](Rig& r) {
             AddTask(r);
             // Writes an invalid type straight into the stored answer, so the value cannot be
             // copied into the entry. The check accepts any failing code, but neither a success
             // code nor a leftover value.
             r.script->At("IController2 58").value.get()->vt = 0x7FFF;
         },
         [](Rig& r, HWND w) { r.connector.GetTaskRunAs(kTask, w, kOther); },
         {"IController2 58 (" + kOtherText + ")", "IController 31 (8)"},
         {{WM_BL_COMMAND_DONE, 0, 0}},
         [](Rig& r) {
             HRESULT hr = S_OK;
             platform::unique_variant value;
             Entry(r, kTask).GetRunAs(value.put(), &hr);
             EXPECT_TRUE(FAILED(hr)) << std::hex << hr;
             EXPECT_EQ(value.get()->vt, VT_EMPTY);
         }},
        {"8 run-as of a second task without the extension",
         [](Rig& r) {
             // Without the second interface the account of the other task cannot be asked for. The
             // entry gets E_NOINTERFACE, and section 8 is read all the same.
             AddTask(r);
             r.script->controller2 = false;
         },
         [](Rig& r, HWND w) { r.connector.GetTaskRunAs(kTask, w, kOther); },
         {"IController 31 (8)"},
         {{WM_BL_COMMAND_DONE, 0, 0}},
         [](Rig& r) {
             HRESULT hr = S_OK;
             Entry(r, kTask).GetRunAs(nullptr, &hr);
             EXPECT_EQ(hr, E_NOINTERFACE);
         }},
        {"9 sends the schedule and the run-as account again",
         [](Rig& r) {
             AddTask(r);
             platform::unique_variant schedule(Bytes({9}));
             platform::unique_variant runAs(Bytes({9, 9}));
             // The last argument picks the field: true stores the schedule, false the run-as
             // account. One byte against two keeps them apart in the call log.
             r.tasks().SetTaskScheduleOrRunAs(kTask, GUID_NULL, S_OK, *schedule.get(), true);
             r.tasks().SetTaskScheduleOrRunAs(kTask, GUID_NULL, S_OK, *runAs.get(), false);
             r.Answer("IController 29", E_INVALIDARG);
         },
         [](Rig& r, HWND w) {
             // Two commands run in queue order and give two replies. The second one's refusal must
             // reach the run-as result only: the schedule stays at S_OK, and the refused account
             // keeps its two bytes.
             r.connector.SetTaskSchedule(kTask, w);
             r.connector.SetTaskRunAs(kTask, w);
         },
         {"IController 27 (" + kTaskText + ", bytes:1)",
          "IController 29 (" + kTaskText + ", bytes:2)"},
         {{WM_BL_COMMAND_DONE, 0, 0}, {WM_BL_COMMAND_DONE, 0, 0}},
         [](Rig& r) {
             HRESULT hr = E_UNEXPECTED;
             platform::unique_variant value;
             const auto entry = Entry(r, kTask);
             entry.GetSchedule(value.put(), &hr);
             EXPECT_EQ(hr, S_OK);
             entry.GetRunAs(value.put(), &hr);
             EXPECT_EQ(hr, E_INVALIDARG);
             EXPECT_EQ(Describe(*value.get()), "bytes:2");
         }},
        {"14 statistics of a run",
         [](Rig& r) {
             // The entry has both a task id and a run id. The wrapper takes the run first and the
             // task second; the controller is asked with the run id, and the entry found under the
             // task receives the statistics.
             r.tasks().AddOrUpdateTask(connector_test::Task(1, 2, 4097));
             r.Answer("IController 21", S_FALSE, Bytes({1, 4}));
         },
         [](Rig& r, HWND w) { r.connector.GetTaskStatistics(kRun, kTask, 0, w); },
         {"IController 21 (" + kRunText + ")"},
         {{WM_BL_STATISTICS_READY, 0, 0}},
         [](Rig& r) {
             HRESULT hr = S_OK;
             platform::unique_variant value;
             Entry(r, kTask).GetStatistics(value.put(), &hr);
             EXPECT_EQ(hr, S_FALSE);
             EXPECT_EQ(Describe(*value.get()), "bytes:2");
         }},
        {"55 settings of a run from the report store",
         [](Rig& r) {
             // This entry has a run id and no task id, so it is looked up with GUID_NULL and kRun,
             // both by the command and by the check.
             r.tasks().AddOrUpdateTask(connector_test::Task(0, 2, 4097));
             r.Answer("IReportManager 11", S_OK, Bytes({5, 5}));
             ProtectedPassword none;
             // The account's domain is not part of the user name on the blanket: "CORP\alice" is
             // logged as "alice". Without an account the log shows "-" there, as in the report
             // rows further down.
             r.impl().SetCredentials(L"CORP\\alice", none);
         },
         [](Rig& r, HWND w) { r.connector.GetTaskSettingsFromReport(kRun, w); },
         {"IController 37", "blanket manager alice", "blanket manager alice",
          "IReportManager 11 (" + kRunText + ")"},
         {{WM_BL_COMMAND_DONE, 0, 0}},
         [](Rig& r) {
             HRESULT hr = E_UNEXPECTED;
             platform::unique_variant value;
             EXPECT_EQ(Entry(r, GUID_NULL, kRun).GetSettingsState(&hr, value.put()), Loaded);
             EXPECT_EQ(Describe(*value.get()), "bytes:2");
         }},
        {"55 without a report manager",
         [](Rig& r) {
             // When method 37 gives no report manager there is nothing to set a blanket on or to
             // read from. The log ends after one call, and the entry takes over the error of
             // method 37.
             r.tasks().AddOrUpdateTask(connector_test::Task(0, 2, 4097));
             r.Answer("IController 37", E_ACCESSDENIED);
         },
         [](Rig& r, HWND w) { r.connector.GetTaskSettingsFromReport(kRun, w); },
         {"IController 37"},
         {{WM_BL_COMMAND_DONE, 0, 0}},
         [](Rig& r) {
             HRESULT hr = S_OK;
             EXPECT_EQ(Entry(r, GUID_NULL, kRun).GetSettingsState(&hr, nullptr), LoadFailed);
             EXPECT_EQ(hr, E_ACCESSDENIED);
         }},
    });
}

// Commands that create, rename, list and refresh tasks. In the logged calls "vt:8204" is a filter
// sent as an array of variants: VT_ARRAY is 8192 and VT_VARIANT is 12. Answers that fail or do not
// deserialize must leave the caches as they were, yet the caller still gets its reply.
TEST(CommandTable, TaskListCommands) {
    using namespace Orvex;
    RunCases({
        {"11 creates, reads the new task and sends the request slot's settings",
         [](Rig& r) {
             // Three calls depend on one another: method 22 creates and gives the new id, method
             // 16 reads the task under that id into the list, and method 25 sends the two bytes
             // waiting in the request slot to it.
             r.cache().SetPendingTaskSettings(*platform::unique_variant(Bytes({1, 1})).get(), S_OK);
             r.Answer("IController 22", S_OK, VARIANT{}, UuidToWString(kOther));
             r.Answer("IController 16", S_OK, Info(connector_test::Task(3, 0, 4097, L"new")));
             // Refusing the settings does not undo the creation: no failure message is expected,
             // and the new task stays in the list under its name.
             r.Answer("IController 25", E_INVALIDARG);
         },
         [](Rig& r, HWND w) { r.connector.CreateTask(4097, L"new", nullptr, w); },
         {"IController 22 (4097, new, )", "IController 16 (" + kOtherText + ")",
          "IController 25 (" + kOtherText + ", 4097, bytes:2)"},
         {{WM_BL_TASK_CREATED, 0, 0}},
         [](Rig& r) { EXPECT_EQ(TaskListEntry::GetName(Entry(r, kOther)), L"new"); }},
        {"11 refused",
         [](Rig& r) { r.Answer("IController 22", E_ACCESSDENIED); },
         [](Rig& r, HWND w) { r.connector.CreateTask(4097, L"new", L"d", w); },
         {"IController 22 (4097, new, d)"},
         {{WM_BL_COMMAND_FAILED, Hr(E_ACCESSDENIED), 4}, {WM_BL_TASK_CREATED, 0, 0}},
         [](Rig& r) { EXPECT_EQ(r.tasks().Size(), 0u); }},
        {"11 with an empty new id",
         nullptr,
         [](Rig& r, HWND w) { r.connector.CreateTask(4097, L"new", L"d", w); },
         {"IController 22 (4097, new, d)"},
         {{WM_BL_COMMAND_FAILED, Hr(E_FAIL), 4}, {WM_BL_TASK_CREATED, 0, 0}},
         nullptr},
        {"12 sends a null description as empty",
         nullptr,
         [](Rig& r, HWND w) { r.connector.UpdateTaskInfo(kTask, L"name", nullptr, w); },
         {"IController 23 (" + kTaskText + ", name, )"},
         {{WM_BL_TASK_INFO_CHANGED, 0, 0}},
         nullptr},
        {"15 hands the runtime records to the task list",
         [](Rig& r) {
             // Type 8193 is 0x2001, a task of the group 0x2000 that the refresh asks for. The
             // entry begins as the run kRun, and the record below names the same task and run, so
             // the new state 3 is applied to it. A successful refresh carries the group in
             // WM_BL_TASKS_CHANGED; the refused and unreadable rows expect 0 there.
             r.tasks().AddOrUpdateTask(connector_test::Task(1, 2, 8193));
             Orvex::TaskRuntimeInfoList list;
             auto info = boost::make_shared<TaskRuntimeInfo>();
             info->PersistentTaskId = kTask;
             info->RuntimeTaskId = kRun;
             info->CurrentState = 3;
             list.push_back(info);
             VARIANT v;
             VariantInit(&v);
             EXPECT_TRUE(TaskRuntimeInfoListSerializer::ToVariant(list, &v));
             // Passes the bare VARIANT on to the script, which owns it from here; v must not be
             // cleared or used again.
             r.Answer("IController 20", S_OK, v);
         },
         [](Rig& r, HWND w) { r.connector.RefreshAllTasksRuntimeInfo(w, 0x2000); },
         {"IController 20 (vt:8204)"},
         {{WM_BL_TASKS_CHANGED, 0x2000, 0}, {0, 0, 0}},
         [](Rig& r) { EXPECT_EQ(Entry(r, kTask).GetState(), 3); }},
        {"15 refused",
         [](Rig& r) { r.Answer("IController 20", E_ACCESSDENIED); },
         [](Rig& r, HWND w) { r.connector.RefreshAllTasksRuntimeInfo(w, 0x4000); },
         {"IController 20 (vt:8204)"},
         {{WM_BL_TASKS_CHANGED, 0, 0}, {0, 0, 0}},
         nullptr},
        {"15 with an answer that does not read",
         [](Rig& r) { r.Answer("IController 20", S_OK, Bytes({1})); },
         [](Rig& r, HWND w) { r.connector.RefreshAllTasksRuntimeInfo(w, 0x4000); },
         {"IController 20 (vt:8204)"},
         {{WM_BL_TASKS_CHANGED, 0, 0}, {0, 0, 0}},
         nullptr},
        {"16 one runtime record",
         [](Rig& r) {
             // The single-record form of the refresh: the record is matched by task and run id,
             // and its state 7 replaces the state in the entry. Its change message carries no
             // group.
             r.tasks().AddOrUpdateTask(connector_test::Task(1, 2, 4097));
             TaskRuntimeInfo info;
             info.PersistentTaskId = kTask;
             info.RuntimeTaskId = kRun;
             info.CurrentState = 7;
             VARIANT v;
             VariantInit(&v);
             EXPECT_TRUE(TaskRuntimeInfoSerializer::ToVariant(info, &v));
             r.Answer("IController 19", S_OK, v);
         },
         [](Rig& r, HWND w) { r.connector.GetTaskRuntimeInfo(w, kTask); },
         {"IController 19 (" + kTaskText + ")"},
         {{WM_BL_TASKS_CHANGED, 0, 0}},
         [](Rig& r) { EXPECT_EQ(Entry(r, kTask).GetState(), 7); }},
        {"27 adds the task",
         [](Rig& r) { r.Answer("IController 16", S_OK, Info(connector_test::Task(3, 0, 4097))); },
         [](Rig& r, HWND w) { r.connector.GetTaskInfo(kOther, w); },
         {"IController 16 (" + kOtherText + ")"},
         {{WM_BL_TASK_INFO_CHANGED, 0, 0}},
         [](Rig& r) { EXPECT_EQ(r.tasks().Size(), 1u); }},
        {"27 whose answer does not read stores nothing",
         [](Rig& r) {
             // Two bytes are no task record. The call itself succeeds, so only the failed
             // deserialization can keep the list empty; the reply is the same as after a good
             // answer.
             r.Answer("IController 16", S_OK, Bytes({1, 2}));
         },
         [](Rig& r, HWND w) { r.connector.GetTaskInfo(kOther, w); },
         {"IController 16 (" + kOtherText + ")"},
         {{WM_BL_TASK_INFO_CHANGED, 0, 0}},
         [](Rig& r) { EXPECT_EQ(r.tasks().Size(), 0u); }},
        {"28 replaces the group and keeps pending settings",
         [](Rig& r) {
             // Types 4097 and 4098 are 0x1001 and 0x1002, both in the group 0x1000 that is asked
             // for, while 0x2001 belongs to another. The answer lists tasks 1 and 3, so task 5
             // must go, task 6 must stay untouched and task 3 is added, which leaves three
             // entries.
             AddTask(r);
             r.tasks().AddOrUpdateTask(connector_test::Task(5, 0, 4098));
             r.tasks().AddOrUpdateTask(connector_test::Task(6, 0, 0x2001));
             platform::unique_variant pending(Bytes({3, 3, 3}));
             r.tasks().SetTaskSettings(kTask, GUID_NULL, Modified, S_OK, pending.get());
             r.Answer("IController 18", S_OK,
                      InfoList({connector_test::Task(1, 0, 4097, L"renamed"),
                                connector_test::Task(3, 0, 4097)}));
         },
         [](Rig& r, HWND w) { r.connector.EnumTasks(0x1000, w); },
         {"IController 18 (vt:8204)"},
         {{WM_BL_TASKS_CHANGED, 0, 0}},
         [](Rig& r) {
             EXPECT_EQ(r.tasks().Size(), 3u);
             Orvex::TaskListEntry gone;
             EXPECT_FALSE(r.tasks().GetTask(Id(5), GUID_NULL, gone));
             EXPECT_TRUE(r.tasks().GetTask(Id(6), GUID_NULL, gone));
             const auto entry = Entry(r, kTask);
             EXPECT_EQ(TaskListEntry::GetName(entry), L"renamed");
             platform::unique_variant value;
             // Task 1 takes its new name from the answer but keeps its unsent three bytes as
             // Modified. A refresh of the list must not throw away an edit; the newly listed task
             // has no settings loaded.
             EXPECT_EQ(entry.GetSettingsState(nullptr, value.put()), Modified);
             EXPECT_EQ(Describe(*value.get()), "bytes:3");
             EXPECT_EQ(Entry(r, kOther).GetSettingsState(nullptr, nullptr), NotLoaded);
         }},
        {"28 refused changes nothing",
         [](Rig& r) {
             // A refused listing is not the same as an empty one: the entry already known stays.
             AddTask(r);
             r.Answer("IController 18", E_ACCESSDENIED);
         },
         [](Rig& r, HWND w) { r.connector.EnumTasks(0x1000, w); },
         {"IController 18 (vt:8204)"},
         {{WM_BL_TASKS_CHANGED, 0, 0}},
         [](Rig& r) { EXPECT_EQ(r.tasks().Size(), 1u); }},
        {"52 product information when it reads back",
         [](Rig& r) {
             product_info product;
             product.Version = "8.1.0.7";
             VARIANT v;
             VariantInit(&v);
             EXPECT_TRUE(ProductInfoSerializer::ToVariant(product, &v));
             r.Answer("IController 35", S_OK, v);
         },
         [](Rig& r, HWND w) { r.connector.GetProductInfo(w); },
         {"IController 35"},
         {{WM_BL_COMMAND_DONE, 0, 0}},
         [](Rig& r) {
             product_info product;
             r.cache().GetProductInfo(product);
             EXPECT_EQ(product.Version, "8.1.0.7");
         }},
        {"52 that does not read keeps what was there",
         [](Rig& r) {
             // A version set beforehand shows that an answer of one stray byte does not blank or
             // replace the product information already held.
             product_info product;
             product.Version = "1.2.3.4";
             r.cache().SetProductInfo(product);
             r.Answer("IController 35", S_OK, Bytes({1}));
         },
         [](Rig& r, HWND w) { r.connector.GetProductInfo(w); },
         {"IController 35"},
         {{WM_BL_COMMAND_DONE, 0, 0}},
         [](Rig& r) {
             product_info product;
             r.cache().GetProductInfo(product);
             EXPECT_EQ(product.Version, "1.2.3.4");
         }},
        {"49 export into the transfer slots",
         [](Rig& r) {
             // Export takes its request from the first transfer slot. Afterwards both slots hold
             // the two output values, so the request is overwritten, and the call's S_FALSE is
             // kept as the result.
             platform::unique_variant request(Long(49));
             platform::unique_variant none;
             r.cache().SetTransferData(*request.get(), *none.get(), S_OK);
             r.Answer("IController 55", S_FALSE, Bytes({1}));
             r.Answer("IController 55 second", S_OK, Bytes({2, 2}));
         },
         [](Rig& r, HWND w) { r.connector.ExportSettings(w); },
         {"IController 55 (i4:49)"},
         {{WM_BL_COMMAND_DONE, 0, 0}},
         [](Rig& r) {
             platform::unique_variant first;
             platform::unique_variant second;
             HRESULT hr = S_OK;
             r.cache().GetTransferData(first.put(), second.put(), &hr);
             EXPECT_EQ(hr, S_FALSE);
             EXPECT_EQ(Describe(*first.get()), "bytes:1");
             EXPECT_EQ(Describe(*second.get()), "bytes:2");
         }},
        {"50 import empties the request slot",
         [](Rig& r) {
             // Import sends both slots, the request and two bytes of data. Even though the call is
             // refused, its output of -1 is stored in the first slot together with the error, and
             // the second slot is emptied so that the imported data does not linger.
             platform::unique_variant request(Long(50));
             platform::unique_variant data(Bytes({5, 0}));
             r.cache().SetTransferData(*request.get(), *data.get(), S_OK);
             r.Answer("IController 56", E_INVALIDARG, Long(-1));
         },
         [](Rig& r, HWND w) { r.connector.ImportSettings(w); },
         {"IController 56 (i4:50, bytes:2)"},
         {{WM_BL_COMMAND_DONE, 0, 0}},
         [](Rig& r) {
             platform::unique_variant first;
             platform::unique_variant second;
             HRESULT hr = S_OK;
             r.cache().GetTransferData(first.put(), second.put(), &hr);
             EXPECT_EQ(hr, E_INVALIDARG);
             EXPECT_EQ(Describe(*first.get()), "i4:-1");
             EXPECT_EQ(second.get()->vt, VT_EMPTY);
         }},
    });
}

// Compares the operation, result and value of one storage or report slot. The operations the
// tables expect are 1 after a failed open, 2 after an open, 3 after a data read, 4 after a delete
// or clear, 5 after a restore and 6 after adding a file; 0 is a slot no such step has marked. op
// starts at -1, which none of them use.
void SlotIs(Rig& r, int kind, int operation, HRESULT hr, const std::string& value,
            bool report = false) {
    int op = -1;
    int result = 0;
    platform::unique_variant stored;
    if (report) {
        r.cache().GetReportSlot(kind, &op, &result, stored.put(), nullptr);
    } else {
        r.cache().GetStorageSlot(kind, &op, &result, stored.put(), nullptr);
    }
    EXPECT_EQ(op, operation);
    EXPECT_EQ(result, static_cast<int>(hr));
    EXPECT_EQ(Describe(*stored.get()), value);
}

// Opens the storage of kind into its slot, then forgets the calls.
void Opened(Rig& r, int kind) {
    // Goes through the real command, so the slot holds a real storage object. Drain then waits for
    // it and removes its reply from the window, which would otherwise count among the case's own
    // messages.
    r.connector.OpenStorage(r.window.get(), kind, L"");
    r.Drain();
    // The call log is shared with the controller that runs on the worker thread, so it is cleared
    // under the script's lock.
    std::scoped_lock guard(r.script->lock);
    r.script->calls.clear();
}

// Puts a request into a slot the way a page would: the value is 40 plus the kind, so kind 1 shows
// as "i4:41" in the call log. Mode goes into the result field, which the restore command reads as
// its mode. An object already in the slot stays there, so call this after Opened or ReportOpened,
// whose own result would overwrite the request.
void SetRequest(Rig& r, int kind, int mode, bool report = false) {
    platform::unique_variant request(Long(40 + kind));
    if (report) {
        r.cache().SetReportSlot(kind, 0, mode, *request.get());
    } else {
        r.cache().SetStorageSlot(kind, 0, mode, *request.get());
    }
}

// Each kind of storage has a slot that holds the opened object, the last operation, its result and
// a value that is the request before a command and the answer after it. The rows cover a slot with
// an object, one without, and refusals at each step of opening one.
TEST(CommandTable, StorageCommands) {
    RunCases({
        {"20 opens a storage with the account's blankets",
         [](Rig& r) {
             // The second spelling of an account: "alice@corp" also appears on the blanket as
             // "alice". Two blankets are expected before the storage is read.
             r.impl().SetCredentials(L"alice@corp", Orvex::ProtectedPassword());
             r.Answer("IQBStorage 14", S_FALSE, Long(14));
         },
         [](Rig& r, HWND w) { r.connector.OpenStorage(w, 1, L"filter"); },
         {"IController 36 (1, filter)", "blanket quarantine alice", "blanket quarantine alice",
          "IQBStorage 14", "IController 31 (2)"},
         {{Orvex::WM_BL_COMMAND_DONE, 0, 0}},
         [](Rig& r) {
             SlotIs(r, 1, 2, S_FALSE, "i4:14");
             platform::com_ptr<IUnknown> object;
             r.cache().GetStorageSlot(1, nullptr, nullptr, nullptr, object.put());
             EXPECT_TRUE(object);
         }},
        {"20 backup whose blanket is refused",
         [](Rig& r) {
             // The refused first blanket ends the open: no second blanket is tried and the storage
             // is not read. Operation 1 and the error are recorded, while the request, 40 + 5 =
             // 45, stays in the slot.
             SetRequest(r, 5, 0);
             r.script->blanket = E_ACCESSDENIED;
         },
         [](Rig& r, HWND w) { r.connector.OpenStorage(w, 5, nullptr); },
         {"IController 36 (5, )", "blanket backup -"},
         {{Orvex::WM_BL_COMMAND_DONE, 0, 0}},
         [](Rig& r) { SlotIs(r, 5, 1, E_ACCESSDENIED, "i4:45"); }},
        {"20 refused by the controller",
         [](Rig& r) { r.Answer("IController 36", E_ACCESSDENIED); },
         [](Rig& r, HWND w) { r.connector.OpenStorage(w, 1, nullptr); },
         {"IController 36 (1, )"},
         {{Orvex::WM_BL_COMMAND_DONE, 0, 0}},
         [](Rig& r) { SlotIs(r, 1, 1, E_ACCESSDENIED, "empty"); }},
        {"20 given no object",
         [](Rig& r) { r.script->storage = false; },
         [](Rig& r, HWND w) { r.connector.OpenStorage(w, 1, nullptr); },
         {"IController 36 (1, )"},
         {{Orvex::WM_BL_COMMAND_DONE, 0, 0}},
         [](Rig& r) { SlotIs(r, 1, 1, E_FAIL, "empty"); }},
        {"21 reads the slot's request",
         [](Rig& r) {
             // Open first, request second: opening stores its own first value in the slot and
             // would replace the request. The read then finds the opened object and sends "i4:41",
             // and the answer's two bytes take the request's place.
             Opened(r, 1);
             SetRequest(r, 1, 0);
             r.Answer("IQBStorage 13", S_OK, Bytes({2, 1}));
         },
         [](Rig& r, HWND w) { r.connector.GetStorageData(w, 1); },
         {"IQBStorage 13 (i4:41)"},
         {{Orvex::WM_BL_COMMAND_DONE, 0, 0}},
         [](Rig& r) { SlotIs(r, 1, 3, S_OK, "bytes:2"); }},
        {"21 without a storage does nothing",
         [](Rig& r) { SetRequest(r, 1, 0); },
         [](Rig& r, HWND w) { r.connector.GetStorageData(w, 1); },
         {},
         {{Orvex::WM_BL_COMMAND_DONE, 0, 0}},
         [](Rig& r) { SlotIs(r, 1, 0, S_OK, "i4:41"); }},
        {"22 deletes the requested objects",
         [](Rig& r) {
             // After the delete the slot's value is empty, so the same request cannot be read from
             // it a second time.
             Opened(r, 2);
             SetRequest(r, 2, 0);
         },
         [](Rig& r, HWND w) { r.connector.DeleteStorageObjects(w, 2); },
         {"IQBStorage 8 (i4:42)"},
         {{Orvex::WM_BL_OBJECTS_DELETED, 0, 0}},
         [](Rig& r) { SlotIs(r, 2, 4, S_OK, "empty"); }},
        {"22 without a storage",
         nullptr,
         [](Rig& r, HWND w) { r.connector.DeleteStorageObjects(w, 2); },
         {},
         {{Orvex::WM_BL_OBJECTS_DELETED, 0, 0}},
         [](Rig& r) { SlotIs(r, 2, 4, E_FAIL, "empty"); }},
        {"23 restores with the slot's mode and the flags",
         [](Rig& r) {
             Opened(r, 1);
             // Mode 3 travels in the slot, the folder and the flags in the command. All of them
             // meet in the one call, where the flags 0x12 are logged as 18.
             SetRequest(r, 1, 3);
             r.Answer("IQBStorage 11", S_OK, VARIANT{}, L"restored");
         },
         [](Rig& r, HWND w) { r.connector.RestoreStorageObjects(w, 1, L"D:\\out", 0x12); },
         {"IQBStorage 11 (i4:41, D:\\out, 3, 18)"},
         {{Orvex::WM_BL_OBJECTS_RESTORED, 0, 0}},
         [](Rig& r) { SlotIs(r, 1, 5, S_OK, "bstr:restored"); }},
        {"23 without a storage",
         [](Rig& r) { SetRequest(r, 1, 3); },
         [](Rig& r, HWND w) { r.connector.RestoreStorageObjects(w, 1, L"D:\\out", 0); },
         {},
         {{Orvex::WM_BL_OBJECTS_RESTORED, 0, 0}},
         [](Rig& r) { SlotIs(r, 1, 5, E_FAIL, "i4:41"); }},
        {"31 adds a file to the quarantine",
         [](Rig& r) { r.Answer("IQBStorage 7", E_ACCESSDENIED); },
         [](Rig& r, HWND w) { r.connector.AddToQuarantine(w, L"C:\\bad.exe"); },
         {"IController 36 (1, )", "blanket quarantine -", "blanket quarantine -",
          "IQBStorage 7 (C:\\bad.exe)"},
         {{Orvex::WM_BL_COMMAND_DONE, 0, 0}},
         [](Rig& r) { SlotIs(r, 1, 6, E_ACCESSDENIED, "empty"); }},
        {"42 clears the slot's storage",
         [](Rig& r) { Opened(r, 1); },
         [](Rig& r, HWND w) { r.connector.ClearStorage(w, 1); },
         {"IQBStorage 10"},
         {{Orvex::WM_BL_COMMAND_DONE, 0, 0}},
         [](Rig& r) { SlotIs(r, 1, 4, S_OK, "empty"); }},
        {"42 obtains the backup when the slot has none",
         [](Rig& r) { r.Answer("IQBStorage 10", S_FALSE); },
         [](Rig& r, HWND w) { r.connector.ClearStorage(w, 7); },
         {"IController 36 (2, )", "blanket backup -", "blanket backup -", "IQBStorage 10"},
         {{Orvex::WM_BL_COMMAND_DONE, 0, 0}},
         [](Rig& r) { SlotIs(r, 7, 4, S_FALSE, "empty"); }},
        {"42 that cannot obtain one",
         [](Rig& r) { r.Answer("IController 36", E_ACCESSDENIED); },
         [](Rig& r, HWND w) { r.connector.ClearStorage(w, 1); },
         {"IController 36 (1, )"},
         {{Orvex::WM_BL_COMMAND_DONE, 0, 0}},
         [](Rig& r) { SlotIs(r, 1, 1, E_ACCESSDENIED, "empty"); }},
    });
}

// Opens the report of kind 0 into slot A, then forgets the calls.
void ReportOpened(Rig& r) {
    // Same steps as Opened, for reports: run the real command, wait, drop its reply, and clear the
    // log under the lock.
    r.connector.LoadObjectData(r.window.get(), 0, L"", GUID_NULL);
    r.Drain();
    std::scoped_lock guard(r.script->lock);
    r.script->calls.clear();
}

// The kind picks the method that opens a report: 0 uses IReportManager 7, 1 uses 8 and 2 uses 9.
// Kind 1 is the report of one task and needs its id; with GUID_NULL it ends with E_INVALIDARG
// before anything is called.
TEST(CommandTable, ReportCommands) {
    RunCases({
        {"24 kind 0 opens the event report and reads its first value",
         [](Rig& r) { r.Answer("IReport 12", S_FALSE, Long(12)); },
         [](Rig& r, HWND w) { r.connector.LoadObjectData(w, 0, L"f", GUID_NULL); },
         {"IController 37", "blanket manager -", "blanket manager -", "IReportManager 7 (f)",
          "IReport 12"},
         {{Orvex::WM_BL_COMMAND_DONE, 0, 0}},
         [](Rig& r) {
             // The report was opened as kind 0 and is read back as kind 2, because the two kinds
             // share one slot. Kind 1 has a slot of its own.
             SlotIs(r, 2, 2, S_FALSE, "i4:12", true);
             platform::com_ptr<IUnknown> object;
             r.cache().GetReportSlot(0, nullptr, nullptr, nullptr, object.put());
             EXPECT_TRUE(object);
         }},
        {"24 kind 1 opens a task's report with its params and settings",
         [](Rig& r) {
             // Three answers with three different results, each kept in its own place: the first
             // value in the report slot, the params with S_FALSE, and the settings' refusal in the
             // request slot. That refusal does not stop the read of the report that follows it.
             r.Answer("IReport 7", S_OK, Long(9));
             r.Answer("IReportManager 12", S_FALSE, Bytes({1, 2}));
             r.Answer("IReportManager 11", E_ACCESSDENIED);
         },
         [](Rig& r, HWND w) { r.connector.LoadObjectData(w, 1, L"f", kTask); },
         {"IController 37", "blanket manager -", "blanket manager -",
          "IReportManager 8 (f, " + kTaskText + ")", "IReportManager 12 (" + kTaskText + ")",
          "IReportManager 11 (" + kTaskText + ")", "IReport 7"},
         {{Orvex::WM_BL_COMMAND_DONE, 0, 0}},
         [](Rig& r) {
             SlotIs(r, 1, 2, S_OK, "i4:9", true);
             platform::unique_variant value;
             HRESULT hr = S_OK;
             r.cache().GetParamsA(value.put(), &hr);
             EXPECT_EQ(hr, S_FALSE);
             EXPECT_EQ(Describe(*value.get()), "bytes:2");
             r.cache().GetPendingTaskSettings(value.put(), &hr);
             EXPECT_EQ(hr, E_ACCESSDENIED);
         }},
        {"24 kind 1 whose report does not open reads nothing of the run",
         [](Rig& r) {
             r.Answer("IReportManager 8", E_INVALIDARG);
             // A value from an earlier report. Since the new report does not open, the params are
             // not read and this pair of 5 and S_FALSE has to be found unchanged.
             r.cache().SetParamsA(Long(5), S_FALSE);
         },
         [](Rig& r, HWND w) { r.connector.LoadObjectData(w, 1, L"f", kTask); },
         {"IController 37", "blanket manager -", "blanket manager -",
          "IReportManager 8 (f, " + kTaskText + ")"},
         {{Orvex::WM_BL_COMMAND_DONE, 0, 0}},
         [](Rig& r) {
             SlotIs(r, 1, 1, E_INVALIDARG, "empty", true);
             platform::unique_variant value;
             HRESULT hr = S_OK;
             r.cache().GetParamsA(value.put(), &hr);
             EXPECT_EQ(hr, S_FALSE);
             EXPECT_EQ(Describe(*value.get()), "i4:5");
         }},
        {"24 kind 1 without a task",
         nullptr,
         [](Rig& r, HWND w) { r.connector.LoadObjectData(w, 1, L"f", GUID_NULL); },
         {},
         {{Orvex::WM_BL_COMMAND_DONE, 0, 0}},
         [](Rig& r) { SlotIs(r, 1, 1, E_INVALIDARG, "empty", true); }},
        {"24 without a report manager",
         [](Rig& r) { r.Answer("IController 37", E_ACCESSDENIED); },
         [](Rig& r, HWND w) { r.connector.LoadObjectData(w, 2, L"f", GUID_NULL); },
         {"IController 37"},
         {{Orvex::WM_BL_COMMAND_DONE, 0, 0}},
         [](Rig& r) { SlotIs(r, 2, 0, E_ACCESSDENIED, "empty", true); }},
        {"24 whose report does not open",
         [](Rig& r) { r.Answer("IReportManager 9", E_INVALIDARG); },
         [](Rig& r, HWND w) { r.connector.LoadObjectData(w, 2, L"f", GUID_NULL); },
         {"IController 37", "blanket manager -", "blanket manager -", "IReportManager 9 (f)"},
         {{Orvex::WM_BL_COMMAND_DONE, 0, 0}},
         [](Rig& r) { SlotIs(r, 2, 1, E_INVALIDARG, "empty", true); }},
        {"25 reads the slot's request",
         [](Rig& r) {
             // Opened as kind 0 and read as kind 2, again through the shared slot. The request is
             // 40 + 0, logged as "i4:40".
             ReportOpened(r);
             SetRequest(r, 0, 0, true);
             r.Answer("IReport 11", S_OK, Bytes({2, 5}));
         },
         [](Rig& r, HWND w) { r.connector.GetReportData(w, 2); },
         {"IReport 11 (i4:40)"},
         {{Orvex::WM_BL_COMMAND_DONE, 0, 0}},
         [](Rig& r) { SlotIs(r, 0, 3, S_OK, "bytes:2", true); }},
        {"25 without a report does nothing",
         nullptr,
         [](Rig& r, HWND w) { r.connector.GetReportData(w, 0); },
         {},
         {{Orvex::WM_BL_COMMAND_DONE, 0, 0}},
         [](Rig& r) { SlotIs(r, 0, 0, S_OK, "empty", true); }},
        {"29 deletes the requested records",
         [](Rig& r) {
             // Unlike the storage delete, deleting report records leaves the request in the slot:
             // "i4:40" is still there next to operation 4.
             ReportOpened(r);
             SetRequest(r, 0, 0, true);
         },
         [](Rig& r, HWND w) { r.connector.DeleteReportRecords(w, 0); },
         {"IReport 10 (i4:40)"},
         {{Orvex::WM_BL_OBJECTS_DELETED, 0, 0}},
         [](Rig& r) { SlotIs(r, 0, 4, S_OK, "i4:40", true); }},
        {"29 without a report",
         nullptr,
         [](Rig& r, HWND w) { r.connector.DeleteReportRecords(w, 1); },
         {},
         {{Orvex::WM_BL_OBJECTS_DELETED, 0, 0}},
         [](Rig& r) { SlotIs(r, 1, 4, E_FAIL, "empty", true); }},
        {"30 clears the detect report",
         [](Rig& r) { r.Answer("IReport 9", S_FALSE); },
         [](Rig& r, HWND w) { r.connector.ClearReports(w, 2, L"all"); },
         {"IController 37", "blanket manager -", "blanket manager -", "IReportManager 9 (all)",
          "IReport 9"},
         {{Orvex::WM_BL_COMMAND_DONE, 0, 0}},
         [](Rig& r) { SlotIs(r, 2, 4, S_FALSE, "empty", true); }},
        {"30 of kind 1 does nothing",
         nullptr,
         [](Rig& r, HWND w) { r.connector.ClearReports(w, 1, L"all"); },
         {},
         {{Orvex::WM_BL_COMMAND_DONE, 0, 0}},
         nullptr},
        {"30 whose report manager is refused",
         [](Rig& r) { r.Answer("IController 37", E_ACCESSDENIED); },
         [](Rig& r, HWND w) { r.connector.ClearReports(w, 0, L"all"); },
         {"IController 37"},
         {{Orvex::WM_BL_COMMAND_DONE, 0, 0}},
         [](Rig& r) { SlotIs(r, 0, 4, E_ACCESSDENIED, "empty", true); }},
    });
}

// Code 26: the records are read under the lock and the caller's event is set once done, with a
// report or without one.
TEST(CommandTable, ReportRecordsSetTheEvent) {
    for (const bool open : {true, false}) {
        SCOPED_TRACE(open);
        Rig rig;
        if (open) ReportOpened(rig);
        rig.Answer("IReport 8", S_OK, Bytes({8}));
        // Manual reset and not signalled at first, so the wait below can only succeed if the
        // command sets it, whether or not a report is open.
        platform::unique_handle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
        // No reply window is given, so the event is the only sign that the command has finished.
        // The last two numbers reach the report as its arguments, logged as "(10, 5)".
        rig.connector.GetReportRecords(nullptr, event.get(), 0, 10, 5);
        // Limited to ten seconds, so a command that does not set the event fails the test instead
        // of hanging it. The calls and the slot may be read only after this wait, when the worker
        // is done with them.
        ASSERT_EQ(WaitForSingleObject(event.get(), 10000), WAIT_OBJECT_0);
        const auto calls = rig.script->Calls();
        if (open) {
            EXPECT_EQ(calls, std::vector<std::string>{"IReport 8 (10, 5)"});
            SlotIs(rig, 0, 3, S_OK, "bytes:1", true);
        } else {
            EXPECT_TRUE(calls.empty());
        }
    }
}

// From an event reaction the policy value keeps out of the request slot that a new task's
// settings wait in.
TEST(CommandTable, ReactionSettingsReadKeepsTheRequestSlot) {
    Rig rig;
    AddTask(rig);
    rig.Answer("IController2 57", S_OK, Long(19));
    // The value of a new task that is still waiting, with S_FALSE as a result that a policy read
    // answering S_OK would visibly overwrite.
    rig.cache().SetPendingTaskSettings(Long(11), S_FALSE);
    // Called directly on the test's thread, so no Drain is needed before the checks. The final
    // true marks the read as coming from an event reaction, which sends the policy value to
    // GetReactionPolicy instead of the request slot.
    rig.impl().GetTaskSettingsNow(UuidToWString(kTask), 513, true);
    platform::unique_variant value;
    HRESULT hr = E_UNEXPECTED;
    rig.cache().GetPendingTaskSettings(value.put(), &hr);
    EXPECT_EQ(Describe(*value.get()), "i4:11");
    EXPECT_EQ(hr, S_FALSE);
    rig.cache().GetReactionPolicy(value.put(), &hr);
    EXPECT_EQ(Describe(*value.get()), "i4:19");
    EXPECT_EQ(hr, S_OK);
    // A reaction also asks for a different policy: 19 here, where the page's read in the table
    // above asks for 7.
    EXPECT_EQ(rig.script->Calls().back(), "IController2 57 (19)");
}

// A reaction's read never replaces an edit a page stored to send, nor one the service refused;
// it replaces what was loaded or saved. Catches a page's edit lost when the service's answer to
// an earlier event's read arrives after it, and a refused save read as a success after a change
// event.
TEST(CommandTable, ReactionReadKeepsAnEditWaitingToBeSent) {
    struct Case {
        Orvex::CacheDataState before;
        HRESULT result;
        bool kept;
    };
    for (const Case& c :
         {Case{Orvex::Modified, S_OK, true}, Case{Orvex::SaveFailed, E_ACCESSDENIED, true},
          Case{Orvex::Loaded, S_OK, false}, Case{Orvex::Saved, S_OK, false}}) {
        SCOPED_TRACE(static_cast<int>(c.before));
        Rig rig;
        AddTask(rig);
        // The service answers 2 while the entry holds 1, so the final value alone tells whether
        // the read replaced it.
        rig.Answer("IController 24", S_OK, Long(2));
        platform::unique_variant before(Long(1));
        // Puts the entry into the state under test, together with the result that belongs to it: a
        // refused save carries its E_ACCESSDENIED, the other states S_OK.
        rig.tasks().SetTaskSettings(kTask, GUID_NULL, c.before, c.result, before.get());
        rig.impl().GetTaskSettingsNow(UuidToWString(kTask), 4097, true);
        platform::unique_variant value;
        HRESULT hr = E_UNEXPECTED;
        const Orvex::CacheDataState state =
            rig.tasks().GetTaskSettings(kTask, GUID_NULL, &hr, value.put());
        // State, result and value are checked together. A kept edit must keep all three: with
        // SaveFailed, a result turned into S_OK would make the refused save look successful even
        // if the value were still right.
        EXPECT_EQ(state, c.kept ? c.before : Orvex::Loaded);
        EXPECT_EQ(hr, c.kept ? c.result : S_OK);
        EXPECT_EQ(Describe(*value.get()), c.kept ? "i4:1" : "i4:2");
    }
}

// While a start or stop of the product runs its result reads E_FAIL, not the previous call's;
// afterwards it is the call's own. Catches the result stored only once the call is back.
TEST(CommandTable, ProductCommandResultIsEFailWhileTheCallRuns) {
    Rig rig;
    rig.Answer("IController 7", S_OK);
    rig.Answer("IController 9", S_FALSE);
    std::vector<HRESULT> during;  // written on the worker, read after the marker's reply
    // Called with the method's key while the call is still in progress, so it sees the result as
    // another thread would at that moment. It captures local variables by reference; the Drain
    // below makes sure the worker is finished with them before the test ends.
    rig.script->onCall = [&](const std::string& key) {
        if (key == "IController 7" || key == "IController 9") {
            during.push_back(rig.impl().GetProductCommandResult());
        }
    };
    const HWND w = rig.window.get();
    // Start, stop, start: the second and third calls begin when a real result, S_OK and then
    // S_FALSE, is already stored. E_FAIL for those two shows that the result is reset before each
    // call and is not just the initial value.
    rig.connector.StartProduct(w);
    rig.connector.StopProduct(w);
    rig.connector.StartProduct(w);
    const auto replies = rig.Drain();
    EXPECT_EQ(replies.size(), 3u);
    EXPECT_EQ(during, (std::vector<HRESULT>{E_FAIL, E_FAIL, E_FAIL}));
    // The last command run was a start, so its S_OK stands. The single stop that follows must
    // change it to S_FALSE.
    EXPECT_EQ(rig.impl().GetProductCommandResult(), S_OK);
    rig.connector.StopProduct(w);
    rig.Drain();
    EXPECT_EQ(rig.impl().GetProductCommandResult(), S_FALSE);
}

// A task id that is not a GUID ends the command with its error in the reply; nothing is called.
TEST(CommandTable, TaskIdThatIsNoGuidEndsTheCommand) {
    Rig rig;
    // The record is filled by hand because the connector's wrapper takes a GUID and could not
    // carry such a text.
    Orvex::BLCommand command;
    command.code = 6;
    command.s1 = L"not a guid";
    command.replyWindow = rig.window.get();
    command.replyMessage = Orvex::WM_BL_COMMAND_DONE;
    // Executed directly on the test's thread, so the exception reaches the test instead of the
    // worker. The empty call log then shows that the id is parsed before the controller is used.
    EXPECT_ANY_THROW(rig.impl().Execute(command));
    EXPECT_TRUE(rig.script->Calls().empty());
}

// Without a controller nothing is called or stored, the replies still come, and the runtime
// refresh says at once that nothing changed.
TEST(CommandTable, WithoutControllerOnlyRepliesCome) {
    Rig rig;
    AddTask(rig);
    // Takes away the controller that the Rig installed. The window and the task entry stay, so a
    // change to the caches would still be noticed.
    rig.impl().SetService(nullptr, nullptr);
    const HWND w = rig.window.get();
    rig.connector.StartTask(kTask);
    rig.connector.GetTaskSettings(kTask, 4097, w);
    rig.connector.DeleteTask(kTask, kRun, w);
    rig.connector.RefreshAllTasksRuntimeInfo(w, 0x2000);
    rig.connector.OpenStorage(w, 1, L"");
    rig.connector.LoadObjectData(w, 0, L"", GUID_NULL);
    rig.connector.RunTemporaryScanTask(w, 4097, L"");
    const auto replies = rig.Drain();
    // Seven commands and seven messages, but not one for one: StartTask has no reply window and
    // posts nothing, while the runtime refresh posts its change message and then its own reply
    // with message number 0.
    const std::vector<UINT> expected = {
        Orvex::WM_BL_COMMAND_DONE, Orvex::WM_BL_TASK_DELETED, Orvex::WM_BL_TASKS_CHANGED, 0,
        Orvex::WM_BL_COMMAND_DONE, Orvex::WM_BL_COMMAND_DONE, Orvex::WM_BL_COMMAND_DONE};
    ASSERT_EQ(replies.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(replies[i].message, expected[i]) << i;
        // Zero matters most for WM_BL_TASKS_CHANGED: a refresh that worked would carry the group
        // 0x2000 here, and 0 says that nothing changed.
        EXPECT_EQ(replies[i].wparam, 0u) << i;
    }
    EXPECT_TRUE(rig.script->Calls().empty());
    // The task survives the DeleteTask above, since no service has confirmed its deletion.
    EXPECT_EQ(rig.tasks().Size(), 1u);
    int operation = -1;
    rig.cache().GetStorageSlot(1, &operation, nullptr, nullptr, nullptr);
    // Still 0, where a failed open would have left 1: without a controller the slot is not even
    // marked as tried.
    EXPECT_EQ(operation, 0);
}

}  // namespace
