// A controller, storage, report manager and report that write every call (interface, position,
// arguments) into one log and answer what the test scripted for each position; each also takes
// proxy blankets and writes them into the log with the identity's user.
#pragma once

#include "blgate/interfaces.h"
#include "blgate/qb_storage.h"

#include "com/dispatch.h"
#include "com/owners.h"
#include "com/ref_counted.h"
#include "com/security.h"
#include "kernel/text_conversion.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

namespace connector_test {

// What one position answers: its HRESULT, its out value and its out text.
struct Answer {
    // A position the test never scripted answers with this default, so an unscripted call succeeds
    // with empty text instead of failing.
    HRESULT hr = S_OK;
    platform::unique_variant value;
    std::wstring text;
};

// The log and the answers every recording object shares.
struct Script {
    // Guards calls and answers, since proxies may be called from several threads. The flags below
    // and onCall are read without it, so set them before the first call.
    std::mutex lock;
    std::vector<std::string> calls;
    // Keys must match the string passed to Call exactly, such as "IController 16" or "IController2
    // 57". A key spelled otherwise is kept but no call reads it.
    std::map<std::string, Answer> answers;  // by "Interface position"
    // Returned by SetBlanket on every object that shares the script. The blanket line is logged
    // even when this is a failure.
    HRESULT blanket = S_OK;
    // When false, the controller refuses IController2 in QueryInterface, as a server with only the
    // first interface would.
    bool controller2 = true;
    bool storage = true;  // whether GetStorage and GetReportManager hand out an object
    // Run at each call with its "Interface position", after it is logged; set before any call.
    std::function<void(const std::string&)> onCall;

    // Creates the answer when the key is new. The reference stays valid as other keys are added,
    // because map nodes do not move. The lock covers only the lookup, so write through the
    // reference while no call is reading the same answer.
    Answer& At(const std::string& key) {
        std::scoped_lock guard(lock);
        return answers[key];
    }
    // Returns a copy, so a test can compare the log while other threads still add to it.
    std::vector<std::string> Calls() {
        std::scoped_lock guard(lock);
        return calls;
    }
    void Add(std::string line) {
        std::scoped_lock guard(lock);
        calls.push_back(std::move(line));
    }
    // The answer of key: its out value copied into *out, its text into *text.
    HRESULT Reply(const std::string& key, VARIANT* out = nullptr, BSTR* text = nullptr) {
        // Held until the answer is fully copied out. Nothing below may call At, Calls or Add,
        // because the mutex is not recursive.
        std::scoped_lock guard(lock);
        // operator[] inserts a default Answer for an unknown key, which is how unscripted
        // positions come to return S_OK.
        const Answer& answer = answers[key];
        if (out != nullptr) {
            // An out parameter may arrive uninitialized, and VariantCopy clears its destination
            // first. Without this it could try to free garbage.
            VariantInit(out);
            // VariantCopy would reject this type and the caller would never see it. Setting the
            // type by hand lets a test hand over a variant that the caller's own copy then fails
            // on.
            if (answer.value.get()->vt == 0x7FFF) {
                out->vt = 0x7FFF;  // a value no copy accepts
            } else {
                // The copy's result is dropped because the caller must see the scripted HRESULT,
                // not one from this helper.
                static_cast<void>(VariantCopy(out, answer.value.get()));
            }
        }
        // The caller owns the new BSTR and frees it. The length is passed explicitly, so embedded
        // nulls survive, and empty text gives an allocated empty string, not null.
        if (text != nullptr) {
            *text = SysAllocStringLen(answer.text.c_str(), static_cast<UINT>(answer.text.size()));
        }
        // Both out values are filled before a failing HRESULT too, so a test can pair a failure
        // with data and check that the caller ignores it.
        return answer.hr;
    }
};

// Text that cannot be converted is logged as "?", so a bad string still leaves a line in the log.
inline std::string Narrow(const std::wstring& text) {
    return platform::WideToUtf8(text).value_or("?");
}
// COM treats a null BSTR as an empty string, but the log tells them apart: null gives "null", an
// allocated empty string gives nothing between the separators.
inline std::string Arg(BSTR text) {
    return text == nullptr ? "null" : Narrow(std::wstring(text, SysStringLen(text)));
}
inline std::string Arg(LONG value) { return std::to_string(value); }
// Puts the type before the value, so a number and the same digits as text differ: VT_I4 5 gives
// "i4:5", VT_BSTR "5" gives "bstr:5". The variant is only read; its owner still clears it.
inline std::string Arg(const VARIANT& value) {
    switch (value.vt) {
        case VT_EMPTY:
            return "empty";
        case VT_I4:
            return "i4:" + std::to_string(value.lVal);
        case VT_BSTR:
            return "bstr:" + Arg(value.bstrVal);
        // Only the size of a byte array is logged, never its content. Arrays are taken to start at
        // index 0, so 16 bytes have the upper bound 15 and give "bytes:16".
        case VT_ARRAY | VT_UI1: {
            // Starts at -1 so that a bound that cannot be read gives "bytes:0", the same as an
            // empty array.
            LONG upper = -1;
            static_cast<void>(SafeArrayGetUBound(value.parray, 1, &upper));
            return "bytes:" + std::to_string(upper + 1);
        }
        // Other types show only their number: a VT_BOOL gives "vt:11", whatever its value.
        default:
            return "vt:" + std::to_string(value.vt);
    }
}

// Builds one log line. Line("IController 24", id, 3) with the id "t1" gives "IController 24 (t1,
// 3)". The fold over the comma operator runs left to right, so arguments appear in the order they
// were passed.
template <class... Args>
std::string Line(const char* where, Args&&... args) {
    std::string line = where;
    // A call without arguments logs the bare position, such as "IController 7", with no empty
    // parentheses.
    if constexpr (sizeof...(Args) > 0) {
        line += " (";
        bool first = true;
        ((line += (first ? "" : ", ") + Arg(args), first = false), ...);
        line += ")";
    }
    return line;
}

// IClientSecurity writing each blanket as "blanket <name> <user>".
template <class Base>
class Blanketed : public Base {
public:
    // Only the pointer to name is kept, so it must outlive the object; the derived classes pass
    // string literals. Each object shares ownership of the script, so the log outlives any object
    // still referenced.
    Blanketed(std::shared_ptr<Script> script, const char* name)
        : script_(std::move(script)), name_(name) {}
    HRESULT QueryBlanket(IUnknown*, DWORD*, DWORD*, OLECHAR**, DWORD*, DWORD*, void**,
                         DWORD*) noexcept override {
        return E_NOTIMPL;
    }
    // With the user "bob" and packet privacy, the controller logs "blanket controller bob". The
    // other parameters, such as the impersonation level, are not logged.
    HRESULT SetBlanket(IUnknown*, DWORD, DWORD, OLECHAR*, DWORD level, DWORD, void* info,
                       DWORD) noexcept override {
        // Stands for a null identity, so a blanket set without credentials is still visible in the
        // log.
        std::string user = "-";
        // The identity is read as UTF-16, so callers must pass the wide form. User points to
        // unsigned short, not wchar_t, hence the string built from a range that converts each
        // unit. UserLength excludes the terminator.
        if (const auto* identity = static_cast<const COAUTHIDENTITY*>(info)) {
            user = Narrow(std::wstring(identity->User, identity->User + identity->UserLength));
        }
        // Any level other than packet privacy adds " weak", so comparing the whole line also
        // checks the level.
        script_->Add(std::string("blanket ") + name_ + " " + user +
                     (level == RPC_C_AUTHN_LEVEL_PKT_PRIVACY ? "" : " weak"));
        return script_->blanket;
    }
    HRESULT CopyProxy(IUnknown*, IUnknown**) noexcept override { return E_NOTIMPL; }

protected:
    // Logs, then runs the hook, then reads the answer. In that order the hook already finds its
    // own call in the log and can still change what this call returns. The same string starts the
    // log line and selects the answer.
    template <class... Args>
    HRESULT Call(const char* where, VARIANT* out, BSTR* text, Args&&... args) {
        script_->Add(Line(where, args...));
        // Runs with the lock released, so the hook may use At, Calls and Add, or block to hold the
        // call open. The interface methods are noexcept, so a hook that throws ends the process.
        if (script_->onCall) script_->onCall(where);
        return script_->Reply(where, out, text);
    }
    std::shared_ptr<Script> script_;
    const char* name_;
};

// IClientSecurity stands beside the report interface because CoSetProxyBlanket asks the proxy for
// it; that brings the blanket to SetBlanket above.
class RecordingReport final
    : public Blanketed<
          platform::TableOnlyDispatch<platform::RefCounted<BLGate::IReport, IClientSecurity>>> {
public:
    explicit RecordingReport(std::shared_ptr<Script> script)
        : Blanketed(std::move(script), "report") {}
    // Position 7 is the first after the three IUnknown and four IDispatch entries, counted from 0.
    // The count is scripted as a VT_I4 value; any other type, including an unscripted answer,
    // gives 0.
    HRESULT GetCount(LONG* count) noexcept override {
        platform::unique_variant value;
        const HRESULT hr = Call("IReport 7", value.put(), nullptr);
        *count = value.get()->vt == VT_I4 ? value.get()->lVal : 0;
        return hr;
    }
    // The range is logged but not applied: the scripted value comes back whole for any first and
    // count.
    HRESULT GetRecords(LONG first, LONG count, VARIANT* records) noexcept override {
        return Call("IReport 8", records, nullptr, first, count);
    }
    HRESULT Clear() noexcept override { return Call("IReport 9", nullptr, nullptr); }
    HRESULT DeleteRecords(VARIANT request) noexcept override {
        return Call("IReport 10", nullptr, nullptr, request);
    }
    HRESULT GetData(VARIANT request, VARIANT* data) noexcept override {
        return Call("IReport 11", data, nullptr, request);
    }
    HRESULT GetSummary(VARIANT* summary) noexcept override {
        return Call("IReport 12", summary, nullptr);
    }
};

// Reports from all three open methods answer from the same "IReport" keys. Which kind a test
// opened shows only in the manager's log line.
class RecordingReportManager final
    : public Blanketed<platform::TableOnlyDispatch<
          platform::RefCounted<BLGate::IReportManager, IClientSecurity>>> {
public:
    explicit RecordingReportManager(std::shared_ptr<Script> script)
        : Blanketed(std::move(script), "manager") {}
    HRESULT OpenEventReport(BSTR filter, BLGate::IReport** report) noexcept override {
        return Open(Call("IReportManager 7", nullptr, nullptr, filter), report);
    }
    HRESULT OpenTaskReport(BSTR filter, BSTR runId, BLGate::IReport** report) noexcept override {
        return Open(Call("IReportManager 8", nullptr, nullptr, filter, runId), report);
    }
    HRESULT OpenDetectReport(BSTR filter, BLGate::IReport** report) noexcept override {
        return Open(Call("IReportManager 9", nullptr, nullptr, filter), report);
    }
    // Reserved positions keep their place in the table, fail, and leave no line in the log.
    HRESULT Reserved10() noexcept override { return E_NOTIMPL; }
    HRESULT GetRunSettings(BSTR runId, VARIANT* settings) noexcept override {
        return Call("IReportManager 11", settings, nullptr, runId);
    }
    HRESULT GetRunParams(BSTR runId, VARIANT* params) noexcept override {
        return Call("IReportManager 12", params, nullptr, runId);
    }

private:
    // The call has been logged by the time its HRESULT arrives here. The out pointer is cleared
    // first, so a failed open leaves null. No AddRef is made: the caller takes over the new
    // object's first reference.
    HRESULT Open(HRESULT hr, BLGate::IReport** report) {
        *report = nullptr;
        if (FAILED(hr)) return hr;
        *report = new RecordingReport(script_);
        return hr;
    }
};

// Quarantine and backup share the "IQBStorage" keys, so both give the same answers. Only the
// blanket lines name the kind; for calls, look at the kind logged by GetStorage.
class RecordingStorage final
    : public Blanketed<
          platform::TableOnlyDispatch<platform::RefCounted<BLGate::IQBStorage, IClientSecurity>>> {
public:
    // Kind 1 is logged as "quarantine", any other number as "backup".
    RecordingStorage(std::shared_ptr<Script> script, LONG kind)
        : Blanketed(std::move(script), kind == 1 ? "quarantine" : "backup") {}
    HRESULT AddFile(BSTR path) noexcept override {
        return Call("IQBStorage 7", nullptr, nullptr, path);
    }
    HRESULT DeleteObjects(VARIANT request) noexcept override {
        return Call("IQBStorage 8", nullptr, nullptr, request);
    }
    HRESULT Reserved9() noexcept override { return E_NOTIMPL; }
    HRESULT Clear() noexcept override { return Call("IQBStorage 10", nullptr, nullptr); }
    // The report comes from the answer's text, not its value. The log keeps the parameter order:
    // request, target, mode, flags.
    HRESULT RestoreObjects(VARIANT request, BSTR target, LONG mode, LONG flags,
                           BSTR* report) noexcept override {
        return Call("IQBStorage 11", nullptr, report, request, target, mode, flags);
    }
    HRESULT Reserved12() noexcept override { return E_NOTIMPL; }
    HRESULT GetData(VARIANT request, VARIANT* data) noexcept override {
        return Call("IQBStorage 13", data, nullptr, request);
    }
    HRESULT Open(VARIANT* summary) noexcept override {
        return Call("IQBStorage 14", summary, nullptr);
    }
    // The channel methods log nothing and clear the out pointer, so a caller that releases it
    // after the failure finds null.
    HRESULT CreateUploadChannel(BSTR, IDispatch** channel) noexcept override {
        *channel = nullptr;
        return E_NOTIMPL;
    }
    HRESULT OpenObjectChannel(VARIANT, IDispatch** channel) noexcept override {
        *channel = nullptr;
        return E_NOTIMPL;
    }
    HRESULT Reserved17() noexcept override { return E_NOTIMPL; }
    HRESULT OpenPackedChannel(VARIANT, IDispatch** channel) noexcept override {
        *channel = nullptr;
        return E_NOTIMPL;
    }
};

class RecordingController final
    : public Blanketed<platform::TableOnlyDispatch<
          platform::RefCounted<BLGate::IController2, IClientSecurity>>> {
public:
    explicit RecordingController(std::shared_ptr<Script> script)
        : Blanketed(std::move(script), "controller") {}

    // Only IController2 can be refused; the object still answers for its other interfaces. A null
    // object pointer goes on to the base class.
    HRESULT QueryInterface(REFIID riid, void** object) noexcept override {
        if (object != nullptr && IsEqualIID(riid, BLGate::IID_IController2) &&
            !script_->controller2) {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        return RefCounted::QueryInterface(riid, object);
    }

    HRESULT StartProduct() noexcept override { return Call("IController 7", nullptr, nullptr); }
    HRESULT Reserved8() noexcept override { return E_NOTIMPL; }
    HRESULT StopProduct() noexcept override { return Call("IController 9", nullptr, nullptr); }
    // The new runtime id is the text scripted for "IController 10". It does not depend on taskId,
    // so two runs get the same id unless the test changes the answer between them.
    HRESULT CreateTaskRun(BSTR taskId, BSTR* runtimeId) noexcept override {
        return Call("IController 10", nullptr, runtimeId, taskId);
    }
    HRESULT CreateTemporaryTask(LONG type, BSTR target, BSTR name, VARIANT settings,
                                BSTR* runtimeId) noexcept override {
        return Call("IController 11", nullptr, runtimeId, type, target, name, settings);
    }
    HRESULT StartTaskRun(BSTR runtimeId) noexcept override {
        return Call("IController 12", nullptr, nullptr, runtimeId);
    }
    HRESULT SuspendTask(BSTR id) noexcept override {
        return Call("IController 13", nullptr, nullptr, id);
    }
    HRESULT ResumeTask(BSTR id) noexcept override {
        return Call("IController 14", nullptr, nullptr, id);
    }
    HRESULT StopTask(BSTR id) noexcept override {
        return Call("IController 15", nullptr, nullptr, id);
    }
    HRESULT GetTaskInfo(BSTR taskId, VARIANT* info) noexcept override {
        return Call("IController 16", info, nullptr, taskId);
    }
    HRESULT GetTaskInfoOfRun(BSTR runtimeId, VARIANT* info) noexcept override {
        return Call("IController 17", info, nullptr, runtimeId);
    }
    HRESULT EnumTasks(VARIANT filter, VARIANT* list) noexcept override {
        return Call("IController 18", list, nullptr, filter);
    }
    HRESULT GetTaskRuntimeInfo(BSTR id, VARIANT* info) noexcept override {
        return Call("IController 19", info, nullptr, id);
    }
    HRESULT GetAllTasksRuntimeInfo(VARIANT filter, VARIANT* list) noexcept override {
        return Call("IController 20", list, nullptr, filter);
    }
    HRESULT GetTaskStatistics(BSTR runtimeId, VARIANT* statistics) noexcept override {
        return Call("IController 21", statistics, nullptr, runtimeId);
    }
    HRESULT CreateTask(LONG type, BSTR name, BSTR description, BSTR* taskId) noexcept override {
        return Call("IController 22", nullptr, taskId, type, name, description);
    }
    HRESULT UpdateTaskInfo(BSTR taskId, BSTR name, BSTR description) noexcept override {
        return Call("IController 23", nullptr, nullptr, taskId, name, description);
    }
    HRESULT GetTaskSettings(BSTR taskId, LONG type, VARIANT* settings) noexcept override {
        return Call("IController 24", settings, nullptr, taskId, type);
    }
    // Nothing is stored: a later GetTaskSettings still returns what was scripted for position 24.
    // The settings appear in the log by type and size or value, as Arg writes them.
    HRESULT SetTaskSettings(BSTR taskId, LONG type, VARIANT settings) noexcept override {
        return Call("IController 25", nullptr, nullptr, taskId, type, settings);
    }
    HRESULT GetTaskSchedule(BSTR taskId, VARIANT* schedule) noexcept override {
        return Call("IController 26", schedule, nullptr, taskId);
    }
    HRESULT SetTaskSchedule(BSTR taskId, VARIANT schedule) noexcept override {
        return Call("IController 27", nullptr, nullptr, taskId, schedule);
    }
    HRESULT GetTaskRunAs(BSTR taskId, VARIANT* runAs) noexcept override {
        return Call("IController 28", runAs, nullptr, taskId);
    }
    HRESULT SetTaskRunAs(BSTR taskId, VARIANT runAs) noexcept override {
        return Call("IController 29", nullptr, nullptr, taskId, runAs);
    }
    HRESULT DeleteTask(BSTR taskId) noexcept override {
        return Call("IController 30", nullptr, nullptr, taskId);
    }
    // One answer serves every section. A test that needs different values per section must change
    // the answer between calls, for example in onCall.
    HRESULT GetAppSettings(LONG section, VARIANT* settings) noexcept override {
        return Call("IController 31", settings, nullptr, section);
    }
    HRESULT SetAppSettings(LONG section, VARIANT settings) noexcept override {
        return Call("IController 32", nullptr, nullptr, section, settings);
    }
    HRESULT GetAppStatistics(LONG kind, VARIANT* statistics) noexcept override {
        return Call("IController 33", statistics, nullptr, kind);
    }
    HRESULT GetSystemInfo(VARIANT* info) noexcept override {
        return Call("IController 34", info, nullptr);
    }
    HRESULT GetProductInfo(VARIANT* info) noexcept override {
        return Call("IController 35", info, nullptr);
    }
    // With the storage flag off, the call succeeds but hands out null, so a test can check that
    // the caller looks at the pointer as well as the HRESULT.
    HRESULT GetStorage(LONG kind, BSTR text, IUnknown** storage) noexcept override {
        *storage = nullptr;
        const HRESULT hr = Call("IController 36", nullptr, nullptr, kind, text);
        if (SUCCEEDED(hr) && script_->storage) {
            // The object has two IUnknown bases, one through IQBStorage and one through
            // IClientSecurity. The cast below picks the first, since a direct conversion to
            // IUnknown would be ambiguous.
            auto* made = new (std::nothrow) RecordingStorage(script_, kind);
            if (made == nullptr) return E_OUTOFMEMORY;
            *storage = static_cast<BLGate::IQBStorage*>(made);
        }
        return hr;
    }
    // Follows GetStorage, including success with null when the storage flag is off. The new
    // manager shares this script, so its calls join the same log.
    HRESULT GetReportManager(IUnknown** manager) noexcept override {
        *manager = nullptr;
        const HRESULT hr = Call("IController 37", nullptr, nullptr);
        if (SUCCEEDED(hr) && script_->storage) {
            auto* made = new (std::nothrow) RecordingReportManager(script_);
            if (made == nullptr) return E_OUTOFMEMORY;
            *manager = static_cast<BLGate::IReportManager*>(made);
        }
        return hr;
    }
    HRESULT GetTypedData(LONG type, VARIANT* templates) noexcept override {
        return Call("IController 38", templates, nullptr, type);
    }
    HRESULT SetTypedData(VARIANT templates) noexcept override {
        return Call("IController 39", nullptr, nullptr, templates);
    }
    HRESULT Reserved40() noexcept override { return E_NOTIMPL; }
    HRESULT Reserved41() noexcept override { return E_NOTIMPL; }
    HRESULT Reserved42() noexcept override { return E_NOTIMPL; }
    HRESULT Reserved43() noexcept override { return E_NOTIMPL; }
    HRESULT Reserved44() noexcept override { return E_NOTIMPL; }
    HRESULT GetParamsA(VARIANT* value) noexcept override {
        return Call("IController 45", value, nullptr);
    }
    HRESULT SetParamsA(VARIANT value) noexcept override {
        return Call("IController 46", nullptr, nullptr, value);
    }
    HRESULT GetNewTaskDefaults(VARIANT* value) noexcept override {
        return Call("IController 47", value, nullptr);
    }
    HRESULT GetParamsB(VARIANT* value) noexcept override {
        return Call("IController 48", value, nullptr);
    }
    HRESULT GetPublicKey(VARIANT* key) noexcept override {
        return Call("IController 49", key, nullptr);
    }
    HRESULT Reserved50() noexcept override { return E_NOTIMPL; }
    HRESULT Reserved51() noexcept override { return E_NOTIMPL; }
    HRESULT Reserved52() noexcept override { return E_NOTIMPL; }
    HRESULT Reserved53() noexcept override { return E_NOTIMPL; }
    HRESULT DeleteObjects(LONG type, BSTR key) noexcept override {
        return Call("IController 54", nullptr, nullptr, type, key);
    }
    // One log line and one run of the hook cover both out values.
    HRESULT ExportSettings(VARIANT request, VARIANT* first, VARIANT* second) noexcept override {
        const HRESULT hr = Call("IController 55", first, nullptr, request);
        // The second value has its own key because an Answer holds only one. Its HRESULT is
        // dropped; the one scripted for "IController 55" decides the result.
        script_->Reply("IController 55 second", second);
        return hr;
    }
    HRESULT ImportSettings(VARIANT request, VARIANT data, VARIANT* result) noexcept override {
        return Call("IController 56", result, nullptr, request, data);
    }
    // The numbering continues from IController, but the key starts with "IController2". An answer
    // scripted under "IController 57" is never read.
    HRESULT GetKeyedData(LONG key, VARIANT* value) noexcept override {
        return Call("IController2 57", value, nullptr, key);
    }
    HRESULT GetTaskRunAsOf(BSTR taskId, VARIANT* runAs) noexcept override {
        return Call("IController2 58", runAs, nullptr, taskId);
    }
};

}  // namespace connector_test
