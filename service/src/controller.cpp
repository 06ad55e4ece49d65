// The controller object: every call checks what it receives, then reads or changes the state
// under the service's lock. Ids are GUID texts without braces; records travel as VARIANTs.
#include "service_impl.h"
#include "settings_export.h"
#include "task_list_variant.h"

#include "datastruct/task_filter_ser.h"
#include "datastruct/task_info_ser.h"
#include "datastruct/task_settings_template_ser.h"
#include "events/service_events.h"
#include "settings_export/import_export_struct_ser.h"

#include "com/bstr.h"
#include "com/ref_counted.h"
#include "com/safearray.h"
#include "kernel/text_conversion.h"

#include <boost/smart_ptr/make_shared.hpp>

#include <cwchar>

namespace Orvex::Service {

using namespace detail;

namespace {

// Typed as HRESULT, so lambdas that return it beside S_OK or E_INVALIDARG still deduce a single
// return type.
constexpr HRESULT kNotFound = HRESULT_FROM_WIN32(ERROR_NOT_FOUND);

// Template keys carry their task type in the high 16 bits.
LONG TemplateType(LONG key) { return static_cast<LONG>(static_cast<ULONG>(key) >> 16); }

// Run checks here go through this one test. It takes the raw state number, so a new state has to
// be known to IsTaskRunInProgress.
bool InProgress(LONG state) { return IsTaskRunInProgress(state); }

// The allocation goes by length, so embedded null characters survive and an empty text gives an
// empty BSTR, not a null one. The caller owns the string and frees it with SysFreeString.
HRESULT OutBstr(const std::wstring& text, BSTR* out) {
    *out = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    return *out != nullptr ? S_OK : E_OUTOFMEMORY;
}

// A null BSTR is a valid way to pass an empty string in COM, so both read as L"" here. Callers
// that need a value test the result with empty().
std::wstring TextOf(BSTR text) {
    return text != nullptr ? std::wstring(text, SysStringLen(text)) : L"";
}

// Parsing and writing the id again turns each spelling that ParseId accepts into the one form
// IdText makes, which is the form the rows are looked up by. No value means the text is no id; the
// methods answer that with E_INVALIDARG.
std::optional<std::string> IdArg(BSTR text) {
    const auto id = ParseId(text);
    if (!id) return std::nullopt;
    return IdText(*id);
}

// Sets VT_EMPTY without looking at the old content, which suits an out parameter the caller may
// not have initialised. Null is tolerated so that methods can call this first and test the pointer
// afterwards.
void ClearOut(VARIANT* out) {
    if (out != nullptr) VariantInit(out);
}

// The template list of a task type as an array of [key, name, description, settings] arrays.
HRESULT TemplatesToVariant(const std::vector<Settings::TaskSettingsTemplate>& list, VARIANT* out) {
    // Owned locally until the end, so an early return on any failed step frees the outer array
    // together with the elements already put in it.
    platform::unique_safearray outer(
        SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(list.size())));
    if (!outer) return E_OUTOFMEMORY;
    for (LONG i = 0; i < static_cast<LONG>(list.size()); ++i) {
        const auto& item = list[static_cast<std::size_t>(i)];
        platform::unique_safearray inner(SafeArrayCreateVector(VT_VARIANT, 0, 4));
        if (!inner) return E_OUTOFMEMORY;
        // The four parts live for one turn of the loop. SafeArrayPutElement stores copies, so
        // these originals are still released here when the turn ends.
        platform::unique_variant parts[4];
        parts[0]->vt = VT_I4;
        parts[0]->lVal = item.Key;
        parts[1]->vt = VT_BSTR;
        parts[1]->bstrVal = SysAllocString(item.Name.c_str());
        parts[2]->vt = VT_BSTR;
        parts[2]->bstrVal = SysAllocString(item.Description.c_str());
        RETURN_IF_FAILED(BytesToVariant(item.Settings, parts[3].put()));
        for (LONG j = 0; j < 4; ++j)
            RETURN_IF_FAILED(SafeArrayPutElement(inner.get(), &j, parts[j].get()));
        platform::unique_variant element;
        element->vt = VT_ARRAY | VT_VARIANT;
        // Ownership of the inner array moves into the variant before the put. The outer array then
        // receives a copy, and element frees this one at the end of the turn.
        element->parray = inner.release();
        RETURN_IF_FAILED(SafeArrayPutElement(outer.get(), &i, element.get()));
    }
    // Written only once the whole list is built, so a failure above leaves the caller's variant as
    // it was passed in.
    VariantInit(out);
    out->vt = VT_ARRAY | VT_VARIANT;
    out->parray = outer.release();
    return S_OK;
}

// Holds nothing but the shared Impl, so controllers made from the same Impl see the same tasks and
// settings. Most methods check their arguments first, do their work in a lambda run by Impl::Read
// or Impl::Change, and build the COM reply from local copies afterwards. The methods are noexcept:
// an exception that escaped one would end the process, so work done outside Read and Change needs
// its own try block where it can throw.
class Controller final
    : public platform::TableOnlyDispatch<platform::RefCounted<BLGate::IController2>> {
public:
    explicit Controller(std::shared_ptr<Service::Impl> impl) : impl_(std::move(impl)) {}

    HRESULT QueryInterface(REFIID riid, void** object) noexcept override {
        // With the controller2 option off, the object denies the newer interface although the
        // class implements it, so a client sees a service that has only the older one. A null
        // object pointer is left to the base class.
        if (object != nullptr && IsEqualIID(riid, BLGate::IID_IController2) &&
            !impl_->options.controller2) {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        return RefCounted::QueryInterface(riid, object);
    }

    // ---- product
    HRESULT StartProduct() noexcept override {
        return impl_->Change([&] {
            impl_->SetMeta("product_running", TextTree(L"1"));
            return S_OK;
        });
    }
    HRESULT Reserved8() noexcept override { return E_NOTIMPL; }
    HRESULT StopProduct() noexcept override {
        return impl_->Change([&] {
            impl_->SetMeta("product_running", TextTree(L"0"));
            return S_OK;
        });
    }

    // ---- runs
    HRESULT CreateTaskRun(BSTR taskId, BSTR* runtimeId) noexcept override {
        // Out pointers are tested and emptied before anything can fail, so a caller does not read
        // a stale string after an error.
        if (runtimeId == nullptr) return E_POINTER;
        *runtimeId = nullptr;
        const auto id = IdArg(taskId);
        if (!id) return E_INVALIDARG;
        // Filled under the lock and turned into a BSTR after it. If that allocation fails, the
        // caller gets E_OUTOFMEMORY although the new run is already stored.
        std::wstring made;
        RETURN_IF_FAILED(impl_->Change([&] {
            auto row = impl_->LoadTask(*id);
            if (!row || row->temporary) return kNotFound;
            // A task row has room for one runtime id, so a new run would replace the id of the one
            // in progress, and calls that name the old run would no longer find the task.
            if (InProgress(row->state)) return E_ILLEGAL_METHOD_CALL;
            const GUID run = NewId();
            // This only prepares the run: the state stays as it is until StartTaskRun is called
            // with the id returned here.
            row->runtime_id = IdText(run);
            row->percent = 0;
            row->progress_ms = 0;
            impl_->SaveTask(*row);
            // A record for zero progress is stored at once under the run's id, so
            // GetTaskStatistics finds one even before the run starts.
            impl_->SetStatistics(row->runtime_id, row->type, TaskStatistics(row->type, 0));
            made = IdWide(run);
            return S_OK;
        }));
        return OutBstr(made, runtimeId);
    }

    HRESULT CreateTemporaryTask(LONG type, BSTR target, BSTR name, VARIANT settings,
                                BSTR* runtimeId) noexcept override {
        if (runtimeId == nullptr) return E_POINTER;
        *runtimeId = nullptr;
        // The mask keeps the group digit of the type: 0x2001 gives 0x2000 and goes on, 0x1001
        // gives 0x1000 and is refused. The group alone is not enough, so the full type must be a
        // known one as well.
        const DWORD group = static_cast<DWORD>(type) & 0xF000;
        if ((group != 0x2000 && group != 0x4000) || !IsKnownTaskType(type)) return E_INVALIDARG;
        // The settings are checked before the lock is taken and before a row exists, so a refused
        // record leaves no half-made task behind.
        const auto bytes = BytesOf(settings);
        if (!bytes || !TaskSettingsReadable(type, *bytes)) return E_INVALIDARG;
        std::wstring made;
        RETURN_IF_FAILED(impl_->Change([&] {
            // The task's own id stays inside the service and the caller receives only the run id.
            // Calls that take task ids, such as GetTaskInfo or DeleteTask, treat temporary rows as
            // not found.
            const std::string key = IdText(NewId());
            // The target goes into the argument that carries the description for tasks made by
            // CreateTask.
            impl_->AddTask(type, 2, TextOf(name), TextOf(target), key, true);
            impl_->SetTaskBlob(key, "settings", *bytes);
            // Read back after the settings are stored, in order to attach the run id. The row was
            // added a moment ago inside this same Change.
            auto row = impl_->LoadTask(key);
            const GUID run = NewId();
            row->runtime_id = IdText(run);
            impl_->SaveTask(*row);
            impl_->SetStatistics(row->runtime_id, type, TaskStatistics(type, 0));
            made = IdWide(run);
            return S_OK;
        }));
        return OutBstr(made, runtimeId);
    }

    HRESULT StartTaskRun(BSTR runtimeId) noexcept override {
        // Comes before the argument check, so a call with a malformed id also uses up one of the
        // failures a test asked for.
        RETURN_IF_FAILED(Injected("StartTaskRun"));
        const auto id = IdArg(runtimeId);
        if (!id) return E_INVALIDARG;
        return impl_->Change([&] {
            auto row = impl_->LoadTaskByRuntime(*id);
            if (!row) return kNotFound;
            if (InProgress(row->state)) return E_ILLEGAL_METHOD_CALL;
            // These fields are reset before SetState because no SaveTask follows: the row is
            // handed on as a whole. Without the reset, starting the same run id again would show
            // the times and progress of its previous pass.
            row->start_time = std::time(nullptr);
            row->finish_time = -1;
            row->percent = 0;
            row->progress_ms = 0;
            impl_->SetState(*row, kStarting);
            return S_OK;
        });
    }

    // Allowed from kStarting as well as kRunning, so a run can be paused before it has really
    // begun. From any other state, a second suspend included, Move answers E_ILLEGAL_METHOD_CALL.
    HRESULT SuspendTask(BSTR id) noexcept override {
        return Move(
            id, [](LONG state) { return state == kStarting || state == kRunning; }, kPaused);
    }
    HRESULT ResumeTask(BSTR id) noexcept override {
        return Move(
            id, [](LONG state) { return state == kPaused; }, kResuming);
    }
    // Does not use Move, because an unsuitable state is no error here: an idle task answers
    // S_FALSE, and a run already stopping answers S_OK without being changed again. The id may be
    // that of the run or of the task.
    HRESULT StopTask(BSTR id) noexcept override {
        RETURN_IF_FAILED(Injected("StopTask"));
        const auto key = IdArg(id);
        if (!key) return E_INVALIDARG;
        return impl_->Change([&] {
            auto row = impl_->LoadTaskByEither(*key);
            if (!row) return kNotFound;
            if (!InProgress(row->state)) return S_FALSE;  // nothing runs
            if (row->state == kStopping) return S_OK;
            // The call returns as soon as kStopping is set and does not wait for the run to end.
            impl_->SetState(*row, kStopping);
            return S_OK;
        });
    }

    // ---- descriptors
    HRESULT GetTaskInfo(BSTR taskId, VARIANT* info) noexcept override {
        return Describe(taskId, info, false);
    }
    HRESULT GetTaskInfoOfRun(BSTR runtimeId, VARIANT* info) noexcept override {
        return Describe(runtimeId, info, true);
    }

    HRESULT EnumTasks(VARIANT filter, VARIANT* list) noexcept override {
        ClearOut(list);
        if (list == nullptr) return E_POINTER;
        TaskFilter selection;
        // An unreadable filter is refused, not taken as a filter that matches everything.
        if (!TaskFilterSerializer::FromVariant(filter, selection)) return E_INVALIDARG;
        std::vector<TaskInfo> infos;
        RETURN_IF_FAILED(impl_->Read([&] {
            const std::vector<TaskRow> rows = impl_->LoadTasks();
            infos.reserve(rows.size());
            for (const TaskRow& row : rows) {
                // The full description is built only for rows that match, and under the lock, so
                // the entries of one list belong to the same state of the store.
                if (Service::Impl::Matches(selection, row)) infos.push_back(impl_->Info(row));
            }
            return S_OK;
        }));
        // The copies in infos are enough from here on, so the service's lock is not held while the
        // reply arrays are allocated.
        return detail::TaskListToVariant(infos, list);
    }

    HRESULT GetTaskRuntimeInfo(BSTR id, VARIANT* info) noexcept override {
        ClearOut(info);
        if (info == nullptr) return E_POINTER;
        const auto key = IdArg(id);
        if (!key) return E_INVALIDARG;
        TaskRuntimeInfo runtime;
        // Accepts a run id or a task id, and unlike GetTaskInfo it does not hide temporary tasks.
        RETURN_IF_FAILED(impl_->Read([&] {
            const auto row = impl_->LoadTaskByEither(*key);
            if (!row) return kNotFound;
            runtime = impl_->Info(*row).RuntimeInfo;
            return S_OK;
        }));
        return TaskRuntimeInfoSerializer::ToVariant(runtime, info) ? S_OK : E_OUTOFMEMORY;
    }

    HRESULT GetAllTasksRuntimeInfo(VARIANT filter, VARIANT* list) noexcept override {
        ClearOut(list);
        if (list == nullptr) return E_POINTER;
        TaskFilter selection;
        if (!TaskFilterSerializer::FromVariant(filter, selection)) return E_INVALIDARG;
        TaskRuntimeInfoList infos;
        RETURN_IF_FAILED(impl_->Read([&] {
            for (const TaskRow& row : impl_->LoadTasks()) {
                if (Service::Impl::Matches(selection, row)) {
                    infos.push_back(
                        boost::make_shared<TaskRuntimeInfo>(impl_->Info(row).RuntimeInfo));
                }
            }
            return S_OK;
        }));
        return TaskRuntimeInfoListSerializer::ToVariant(infos, list) ? S_OK : E_OUTOFMEMORY;
    }

    HRESULT GetTaskStatistics(BSTR runtimeId, VARIANT* statistics) noexcept override {
        RETURN_IF_FAILED(Injected("GetTaskStatistics", statistics));
        ClearOut(statistics);
        if (statistics == nullptr) return E_POINTER;
        const auto key = IdArg(runtimeId);
        if (!key) return E_INVALIDARG;
        // IsUpdateRun enters and leaves its own Read, so it has to be called out here and not
        // inside the Read below. Its answer picks which of the two failure switches applies; an id
        // that matches no task counts as not an update.
        const bool update = IsUpdateRun(*key);
        const HRESULT read = update ? impl_->options.update_statistics_result
                                    : impl_->options.task_statistics_result;
        if (FAILED(read)) return read;
        // A task that never ran has no run: its statistics are empty, not missing (a chosen
        // failure of the update statistics covers it too).
        if (*key == IdText(GUID_NULL)) return impl_->options.update_statistics_result;
        Bytes bytes;
        RETURN_IF_FAILED(impl_->Read([&] {
            // The id is tried as a run first. Only when no record is stored under it is it read as
            // a task id, which leads to that task's runtime_id; an empty runtime_id means there is
            // no run to look up.
            auto stored = impl_->Statistics(*key);
            if (!stored) {
                // A task id names the statistics of its current or last run.
                const auto row = impl_->LoadTask(*key);
                if (row && !row->temporary && !row->runtime_id.empty()) {
                    stored = impl_->Statistics(row->runtime_id);
                }
            }
            if (!stored) return kNotFound;
            bytes = std::move(*stored);
            return S_OK;
        }));
        return BytesToVariant(bytes, statistics);
    }

    // ---- the task store
    HRESULT CreateTask(LONG type, BSTR name, BSTR description, BSTR* taskId) noexcept override {
        if (taskId == nullptr) return E_POINTER;
        *taskId = nullptr;
        // A null name and an empty one are refused alike, while the description may be either.
        if (!IsKnownTaskType(type) || TextOf(name).empty()) return E_INVALIDARG;
        std::wstring made;
        RETURN_IF_FAILED(impl_->Change([&] {
            const GUID id = NewId();
            impl_->AddTask(type, 2, TextOf(name), TextOf(description), IdText(id), false);
            // Raised inside the same Change that adds the row. The number tells listeners the kind
            // of change: 1 goes with creation here, and DeleteTask passes 2.
            impl_->RaiseStorageOperation(IdText(id), 1);
            made = IdWide(id);
            return S_OK;
        }));
        return OutBstr(made, taskId);
    }

    HRESULT UpdateTaskInfo(BSTR taskId, BSTR name, BSTR description) noexcept override {
        const auto id = IdArg(taskId);
        if (!id || TextOf(name).empty()) return E_INVALIDARG;
        return impl_->Change([&] {
            auto row = impl_->LoadTask(*id);
            if (!row || row->temporary) return kNotFound;
            // Both texts are replaced, so a caller that wants to keep the description has to pass
            // it again: a null one clears it.
            row->name = TextOf(name);
            row->description = TextOf(description);
            impl_->SaveTask(*row);
            impl_->RaiseStorageOperation(*id, 5);
            return S_OK;
        });
    }

    HRESULT GetTaskSettings(BSTR taskId, LONG type, VARIANT* settings) noexcept override {
        RETURN_IF_FAILED(Injected("GetTaskSettings", settings));
        // The switch is chosen by the type the caller asks for, not by the stored task. Type
        // 0x2001 uses the scan switch, 0x4001 the update switch, and 0, which accepts a task of
        // any type, the general one.
        const HRESULT read = (type & 0xF000) == 0x2000 ? impl_->options.scan_settings_read_result
                             : (type & 0xF000) == 0x4000
                                 ? impl_->options.update_settings_read_result
                                 : impl_->options.task_settings_read_result;
        HRESULT hr = FAILED(read) ? read : GetBlob(taskId, type, "settings", settings);
        // Only a successful read is turned into unreadable bytes, so a missing task still answers
        // its own error. Type 0 is excluded, which lets 0 in the option mean that no type is
        // chosen.
        if (SUCCEEDED(hr) && type != 0 && type == impl_->options.unreadable_settings_type) {
            hr = Unreadable(settings);
        }
        // Placed after the answer is complete and the Read inside GetBlob has ended, so a reply
        // held up here does not keep the service's lock. An injected failure returns earlier and
        // does not pass this point.
        impl_->reply_hold.Pass("GetTaskSettings");
        return hr;
    }
    HRESULT SetTaskSettings(BSTR taskId, LONG type, VARIANT settings) noexcept override {
        RETURN_IF_FAILED(Injected("SetTaskSettings"));
        const auto bytes = BytesOf(settings);
        // The record is checked against the type the caller names, and SetBlob then refuses a task
        // of a different type. With a nonzero type, the two checks together keep a record off a
        // task it was not made for.
        if (!bytes || !TaskSettingsReadable(type, *bytes)) return E_INVALIDARG;
        // Saving has one switch for scan types and one for the rest. Update types, which have a
        // switch of their own for reading, fall under the general one here.
        const HRESULT save = (type & 0xF000) == 0x2000 ? impl_->options.scan_settings_save_result
                                                       : impl_->options.task_settings_save_result;
        if (FAILED(save)) return save;
        return SetBlob(taskId, type, "settings", *bytes, 4);
    }
    HRESULT GetTaskSchedule(BSTR taskId, VARIANT* schedule) noexcept override {
        RETURN_IF_FAILED(Injected("GetTaskSchedule", schedule));
        if (FAILED(impl_->options.schedule_read_result)) {
            ClearOut(schedule);
            return impl_->options.schedule_read_result;
        }
        const LONG unreadable = impl_->options.unreadable_schedule_type;
        // With the option at 0 this reads the schedule of a task of any type and its result is
        // returned as it is. With the option at 0x2001, say, the read succeeds only for a task of
        // that type, whose schedule is then replaced by unreadable bytes. For a task of another
        // type it answers kNotFound, and the last line reads again without the type condition.
        const HRESULT hr = GetBlob(taskId, unreadable, "schedule", schedule);
        if (unreadable != 0 && SUCCEEDED(hr)) return Unreadable(schedule);
        return unreadable != 0 && hr == kNotFound ? GetBlob(taskId, 0, "schedule", schedule) : hr;
    }
    HRESULT SetTaskSchedule(BSTR taskId, VARIANT schedule) noexcept override {
        RETURN_IF_FAILED(Injected("SetTaskSchedule"));
        const auto bytes = BytesOf(schedule);
        if (!bytes || !ScheduleReadable(*bytes)) return E_INVALIDARG;
        // Type 0 skips the type comparison, since a schedule record is checked the same way for
        // every kind of task.
        return SetBlob(taskId, 0, "schedule", *bytes, 5);
    }
    HRESULT GetTaskRunAs(BSTR taskId, VARIANT* runAs) noexcept override {
        return GetBlob(taskId, 0, "run_as", runAs);
    }
    HRESULT SetTaskRunAs(BSTR taskId, VARIANT runAs) noexcept override {
        const auto bytes = BytesOf(runAs);
        if (!bytes || !RunAsReadable(*bytes)) return E_INVALIDARG;
        return SetBlob(taskId, 0, "run_as", *bytes, 6);
    }

    HRESULT DeleteTask(BSTR taskId) noexcept override {
        const auto id = IdArg(taskId);
        if (!id) return E_INVALIDARG;
        return impl_->Change([&] {
            // Looked up by task id only, so passing a run id answers kNotFound and deletes
            // nothing.
            const auto row = impl_->LoadTask(*id);
            if (!row || row->temporary) return kNotFound;
            if (row->category == 1) return E_ACCESSDENIED;  // predefined tasks stay
            impl_->DeleteTaskRow(*id);
            impl_->RaiseStorageOperation(*id, 2);
            return S_OK;
        });
    }

    // ---- application settings and information
    HRESULT GetAppSettings(LONG section, VARIANT* settings) noexcept override {
        RETURN_IF_FAILED(Injected("GetAppSettings", settings));
        ClearOut(settings);
        if (settings == nullptr) return E_POINTER;
        if (!IsKnownSection(section)) return E_INVALIDARG;
        // The switch needs both parts: the chosen section and a failing result. Other sections are
        // still read normally.
        if (section == impl_->options.failing_read_section &&
            FAILED(impl_->options.section_read_result)) {
            return impl_->options.section_read_result;
        }
        return ReadBytes(
            [&] {
                if (section == impl_->options.unreadable_section) {
                    // The optional is spelled out because the lambda has no declared return type,
                    // so both of its returns must have the same one.
                    return std::optional<Bytes>(NoRecord());
                }
                auto bytes = impl_->Section(section);
                // Changes only the copy on its way to the caller. The stored section stays as it
                // was, so turning the option off brings the plain record back.
                if (bytes && section == 6 && impl_->options.lock_trusted_zone) {
                    bytes = PolicyLockedTrustedZone(*bytes);
                }
                return bytes;
            },
            settings);
    }
    HRESULT SetAppSettings(LONG section, VARIANT settings) noexcept override {
        const auto bytes = BytesOf(settings);
        // Size and form are judged for this particular section, so a record that is valid for one
        // section can be refused for another.
        if (!IsKnownSection(section) || !bytes || !SectionReadable(section, *bytes)) {
            return E_INVALIDARG;
        }
        if (FAILED(impl_->options.section_save_result)) return impl_->options.section_save_result;
        return impl_->Change([&] {
            // Asked inside Change and before SetSection, so a refused write leaves the section,
            // the audit and the listeners untouched.
            if (const HRESULT refused = impl_->TakeRefusedWrite(section); FAILED(refused)) {
                return refused;
            }
            impl_->SetSection(section, *bytes);
            detail::AuditEntry audit;
            audit.type = detail::kAuditSettingsChanged;
            audit.section = section;
            // The audit entry and the event come after the section is set and within the same
            // Change. The event carries only the section number, so listeners have to read the new
            // content themselves.
            detail::WriteAudit(*impl_->db, audit);
            Events::AppSettingsChangedEvent event;
            event.SetSectionId(section);
            impl_->Raise(event);
            return S_OK;
        });
    }
    HRESULT GetAppStatistics(LONG kind, VARIANT* statistics) noexcept override {
        ClearOut(statistics);
        if (statistics == nullptr) return E_POINTER;
        // This work does not go through Read, and the method is noexcept, so an exception has to
        // be turned into an HRESULT here.
        try {
            // The storages' counters are their objects' as stored now.
            if (kind == 2 || kind == 3) {
                auto store =
                    impl_->Storage(kind == 2 ? detail::kQuarantineStorage : detail::kBackupStorage);
                ULONG objects = 0;
                ULONG bytes = 0;
                // Caught on its own so that the storage's own database can turn the error into a
                // result; the outer handler would reduce it to E_FAIL.
                try {
                    detail::CountObjects(*store, objects, bytes);
                } catch (const detail::DatabaseError& error) {
                    return store->db.Failed(error);
                }
                return BytesToVariant(detail::StorageStatisticsBytes(kind, objects, bytes),
                                      statistics);
            }
            return BytesToVariant(AppStatistics(kind), statistics);
        } catch (...) {
            return E_FAIL;
        }
    }
    HRESULT GetSystemInfo(VARIANT* info) noexcept override { return GetMeta("system_info", info); }
    HRESULT GetProductInfo(VARIANT* info) noexcept override {
        // Without chosen components the stored record is served. Otherwise one is built from the
        // option on each call, and the stored one is left alone.
        if (impl_->options.components.empty()) return GetMeta("product_info", info);
        ClearOut(info);
        if (info == nullptr) return E_POINTER;
        return ReadBytes(
            [&] { return std::optional<Bytes>(ProductInfoBytes(impl_->options.components)); },
            info);
    }
    HRESULT GetStorage(LONG kind, BSTR text, IUnknown** storage) noexcept override {
        if (storage == nullptr) return E_POINTER;
        *storage = nullptr;
        try {
            auto store = impl_->Storage(kind);
            if (!store) return E_INVALIDARG;
            // Worked out before the store's mutex is taken, so that mutex is held only for the
            // assignment.
            std::wstring folder = impl_->RestoreFolder(kind);
            {
                std::scoped_lock lock(store->mutex);
                // The folder belongs to the shared store, not to the object returned below, so
                // each call refreshes it for other holders of the same store too. This happens
                // even if the query text is then refused.
                store->default_folder = std::move(folder);
            }
            // A null text becomes an empty view, so the parser decides what a request without a
            // query selects.
            auto query = detail::ParseStorageQuery(
                text != nullptr ? std::wstring_view(text, SysStringLen(text)) : std::wstring_view(),
                detail::ObjectColumns());
            if (!query) return E_INVALIDARG;
            return detail::MakeStorage(std::move(store), IID_IUnknown,
                                       reinterpret_cast<void**>(storage), std::move(*query));
        } catch (const std::bad_alloc&) {
            // The order of the handlers matters: the two specific failures keep their own results,
            // and the last one catches the rest so that nothing leaves this noexcept method.
            return E_OUTOFMEMORY;
        } catch (const detail::DatabaseError& error) {
            return detail::FailureOf(impl_->StorageFolder(kind) / "storage.db", error);
        } catch (...) {
            return E_FAIL;
        }
    }
    HRESULT GetReportManager(IUnknown** manager) noexcept override {
        if (manager == nullptr) return E_POINTER;
        *manager = nullptr;
        detail::ReportAccess access;
        access.mutex = &impl_->mutex;
        access.db = impl_->db.get();
        // The mutex, database and context above and below are raw pointers into Impl. This shared
        // pointer keeps Impl alive for as long as the access is held, even after the controller is
        // released.
        access.owner = impl_;
        access.context = impl_.get();
        // Captures nothing and reaches Impl through context. It calls LoadTaskByRuntime without
        // entering Read, so it takes no lock itself and leaves holding access.mutex to its caller.
        // An unknown run counts as not running.
        access.running = [](void* context, const std::string& run) {
            const auto row = static_cast<Service::Impl*>(context)->LoadTaskByRuntime(run);
            return row && InProgress(row->state);
        };
        return detail::MakeReportManager(std::move(access), manager);
    }

    // ---- settings templates
    HRESULT GetTypedData(LONG type, VARIANT* templates) noexcept override {
        RETURN_IF_FAILED(Injected("GetTypedData", templates));
        ClearOut(templates);
        if (templates == nullptr) return E_POINTER;
        if (!IsKnownTaskType(type)) return E_INVALIDARG;
        std::vector<Settings::TaskSettingsTemplate> list;
        RETURN_IF_FAILED(impl_->Read([&] {
            auto s = impl_->db->Prepare(
                "SELECT key, name, description, settings FROM templates WHERE type = ? ORDER BY "
                "key");
            s.Bind(1, type);
            // Columns are counted from 0 while the bound parameter above is counted from 1, as
            // SQLite does. Names that are not valid UTF-8 become empty instead of failing the
            // whole list.
            while (s.Step()) {
                Settings::TaskSettingsTemplate item;
                item.Key = static_cast<LONG>(s.Int(0));
                item.Name = platform::Utf8ToWide(s.Text(1)).value_or(L"");
                item.Description = platform::Utf8ToWide(s.Text(2)).value_or(L"");
                item.Settings = s.Blob(3);
                list.push_back(std::move(item));
            }
            return S_OK;
        }));
        return TemplatesToVariant(list, templates);
    }

    // Replaces all templates of one type with the given list. An empty list is refused, because
    // the type is taken from the list's first key; single templates are removed through
    // DeleteObjects.
    HRESULT SetTypedData(VARIANT templates) noexcept override {
        RETURN_IF_FAILED(Injected("SetTypedData"));
        Settings::TaskSettingsTemplateList list;
        // References are refused because the bounds are read from templates.parray directly, and a
        // VT_BYREF variant keeps a pointer to the array pointer there.
        if (!Settings::TaskSettingsTemplateSerializer::ListFromVariant(templates, list) ||
            list.empty() || (templates.vt & VT_BYREF) != 0) {
            return E_INVALIDARG;
        }
        LONG lower = 0;
        LONG upper = -1;
        // Compares the array's length with what was read from it: bounds 0 to 2 make 3 elements,
        // so a list of 2 means one was dropped and the call is refused. The sum is done in 64 bits
        // so that extreme bounds cannot overflow.
        if (FAILED(SafeArrayGetLBound(templates.parray, 1, &lower)) ||
            FAILED(SafeArrayGetUBound(templates.parray, 1, &upper)) ||
            static_cast<std::int64_t>(upper) - lower + 1 !=
                static_cast<std::int64_t>(list.size())) {
            return E_INVALIDARG;  // an element that was no template
        }
        // A key of 0x20010003 gives type 0x2001. The remaining keys must give the same type, since
        // the DELETE below clears just that one.
        const LONG type = TemplateType(list.front()->Key);
        for (const auto& item : list) {
            // Scan settings as settings files keep them, or a whole task record as before.
            if (!item || TemplateType(item->Key) != type ||
                (!TemplateSettingsReadable(type, item->Settings) &&
                 !TaskSettingsReadable(type, item->Settings))) {
                return E_INVALIDARG;
            }
        }
        return impl_->Change([&] {
            // Runs only after every item has passed the checks above, so a bad template in the
            // list does not cost the stored ones.
            impl_->db->Prepare("DELETE FROM templates WHERE type = ?").Bind(1, type).Run();
            for (const auto& item : list) {
                impl_->db
                    ->Prepare(
                        "INSERT INTO templates (type, key, name, description, settings) VALUES "
                        "(?, ?, ?, ?, ?)")
                    .Bind(1, type)
                    .Bind(2, item->Key)
                    .Bind(3, platform::WideToUtf8(item->Name).value_or(""))
                    .Bind(4, platform::WideToUtf8(item->Description).value_or(""))
                    .Bind(5, item->Settings)
                    .Run();
            }
            return S_OK;
        });
    }

    HRESULT Reserved40() noexcept override { return E_NOTIMPL; }
    HRESULT Reserved41() noexcept override { return E_NOTIMPL; }
    HRESULT Reserved42() noexcept override { return E_NOTIMPL; }
    HRESULT Reserved43() noexcept override { return E_NOTIMPL; }
    HRESULT Reserved44() noexcept override { return E_NOTIMPL; }

    HRESULT GetParamsA(VARIANT* value) noexcept override { return GetMeta("params_a", value); }
    HRESULT SetParamsA(VARIANT value) noexcept override {
        // Only bytes that read as access rights are stored, so GetParamsA does not hand out a
        // record that was never valid.
        const auto bytes = BytesOf(value);
        if (!bytes || !AccessRightsReadable(*bytes)) return E_INVALIDARG;
        return impl_->Change([&] {
            impl_->SetMeta("params_a", *bytes);
            return S_OK;
        });
    }
    HRESULT GetNewTaskDefaults(VARIANT* value) noexcept override {
        return GetMeta("new_task_defaults", value);
    }
    HRESULT GetParamsB(VARIANT* value) noexcept override { return GetMeta("params_b", value); }
    HRESULT GetPublicKey(VARIANT* key) noexcept override {
        if (!impl_->options.broken_public_key) return GetMeta("public_key", key);
        ClearOut(key);
        if (key == nullptr) return E_POINTER;
        // A key blob cut after its header: it reads, but no key imports from it.
        return ReadBytes(
            [&]() -> std::optional<Bytes> {
                auto bytes = impl_->Meta("public_key");
                // The size test matters because resize would pad a shorter blob with zeros: 148
                // bytes become 20, while 16 stay 16. Only the copy is cut.
                if (bytes && bytes->size() > 20) bytes->resize(20);
                return bytes;
            },
            key);
    }
    HRESULT Reserved50() noexcept override { return E_NOTIMPL; }
    HRESULT Reserved51() noexcept override { return E_NOTIMPL; }
    HRESULT Reserved52() noexcept override { return E_NOTIMPL; }
    HRESULT Reserved53() noexcept override { return E_NOTIMPL; }

    // The template of the type by its name; else, for a decimal text, by its key.
    HRESULT DeleteObjects(LONG type, BSTR key) noexcept override {
        const std::wstring text = TextOf(key);
        if (!IsKnownTaskType(type) || text.empty()) return E_INVALIDARG;
        const auto name = platform::WideToUtf8(text);
        if (!name) return E_INVALIDARG;
        wchar_t* end = nullptr;
        const long long number = std::wcstoll(text.c_str(), &end, 10);
        // The whole text must be a number that fits a LONG. "536936449" passes and is key
        // 0x20010001; "12a" stops at the letter, "abc" at its first character, and "9999999999" is
        // too large.
        const bool isKey = text.size() <= 10 && end != nullptr && *end == L'\0' &&
                           number >= INT32_MIN && number <= INT32_MAX;
        return impl_->Change([&] {
            // The name goes first, so a template named "12" is deleted before one whose key is 12.
            impl_->db->Prepare("DELETE FROM templates WHERE type = ? AND name = ?")
                .Bind(1, type)
                .Bind(2, *name)
                .Run();
            // sqlite3_changes reports on the latest statement of the connection, so it has to be
            // read right after the DELETE, before anything else is run.
            if (sqlite3_changes(impl_->db->handle()) > 0) return S_OK;
            // A text that matches no name and is no number is a bad argument. A number that
            // matches no key is a valid request with nothing to delete, and answers S_FALSE below.
            if (!isKey) return E_INVALIDARG;
            impl_->db->Prepare("DELETE FROM templates WHERE type = ? AND key = ?")
                .Bind(1, type)
                .Bind(2, static_cast<std::int64_t>(number))
                .Run();
            return sqlite3_changes(impl_->db->handle()) > 0 ? S_OK : S_FALSE;
        });
    }

    // The settings file of the request's selection first, the result per item second.
    HRESULT ExportSettings(VARIANT request, VARIANT* first, VARIANT* second) noexcept override {
        ClearOut(first);
        ClearOut(second);
        if (first == nullptr || second == nullptr) return E_POINTER;
        Settings::ImportExportOptions options;
        if (!Settings::ImportExportOptionsSerializer::FromVariant(request, options)) {
            return E_INVALIDARG;
        }
        Bytes file;
        Settings::ImportExportResults results;
        // The helper works on Impl inside one Read, so all exported items come from the same
        // state. The file and the results are local and are converted after the lock is released.
        RETURN_IF_FAILED(impl_->Read(
            [&] { return detail::ExportSettingsFile(*impl_, options, file, results); }));
        RETURN_IF_FAILED(BytesToVariant(file, first));
        if (!Settings::ImportExportResultsSerializer::ToVariant(results, second)) {
            ClearOut(first);
            return E_OUTOFMEMORY;
        }
        return S_OK;
    }
    // The request's selection of the settings file imported; the result per item.
    HRESULT ImportSettings(VARIANT request, VARIANT data, VARIANT* result) noexcept override {
        ClearOut(result);
        if (result == nullptr) return E_POINTER;
        Settings::ImportExportOptions options;
        const auto file = BytesOf(data);
        if (!Settings::ImportExportOptionsSerializer::FromVariant(request, options) || !file) {
            return E_INVALIDARG;
        }
        Settings::ImportExportResults results;
        // The whole import runs in one Change, so other calls do not see it half done. If it
        // returns a failure, the results per item are dropped and the caller gets only the code
        // and an empty variant.
        RETURN_IF_FAILED(impl_->Change(
            [&] { return detail::ImportSettingsFile(*impl_, options, *file, results); }));
        return Settings::ImportExportResultsSerializer::ToVariant(results, result) ? S_OK
                                                                                   : E_OUTOFMEMORY;
    }

    // ---- IController2
    HRESULT GetKeyedData(LONG key, VARIANT* value) noexcept override {
        ClearOut(value);
        if (value == nullptr) return E_POINTER;
        return ReadBytes([&] { return impl_->Keyed(key); }, value);
    }
    HRESULT GetTaskRunAsOf(BSTR taskId, VARIANT* runAs) noexcept override {
        return GetBlob(taskId, 0, "run_as", runAs);
    }

private:
    // Shared by suspend and resume. The test and the change of state sit in one Change, so no
    // other call can move the task between them.
    template <class Allowed>
    HRESULT Move(BSTR id, Allowed allowed, LONG state) {
        const auto key = IdArg(id);
        if (!key) return E_INVALIDARG;
        return impl_->Change([&] {
            auto row = impl_->LoadTaskByEither(*key);
            if (!row) return kNotFound;
            if (!allowed(row->state)) return E_ILLEGAL_METHOD_CALL;
            impl_->SetState(*row, state);
            return S_OK;
        });
    }

    // By run, temporary tasks are described too; by task id they answer kNotFound, because their
    // own id is not given out by CreateTemporaryTask.
    HRESULT Describe(BSTR id, VARIANT* info, bool by_run) {
        ClearOut(info);
        if (info == nullptr) return E_POINTER;
        const auto key = IdArg(id);
        if (!key) return E_INVALIDARG;
        TaskInfo described;
        RETURN_IF_FAILED(impl_->Read([&] {
            auto row = by_run ? impl_->LoadTaskByRuntime(*key) : impl_->LoadTask(*key);
            if (!row || (!by_run && row->temporary)) return kNotFound;
            described = impl_->Info(*row);
            return S_OK;
        }));
        return TaskInfoSerializer::ToVariant(described, info) ? S_OK : E_OUTOFMEMORY;
    }

    // Whether the run (or the task) is one of an update task.
    bool IsUpdateRun(const std::string& key) {
        bool update = false;
        // The result is dropped on purpose: if the read fails, update stays false, and the
        // caller's own Read afterwards reports the problem.
        static_cast<void>(impl_->Read([&] {
            auto row = impl_->LoadTaskByRuntime(key);
            if (!row) row = impl_->LoadTask(key);
            update = row && (row->type & 0xF000) == 0x4000;
            return S_OK;
        }));
        return update;
    }

    // The failure a test asked this call to answer (out emptied), S_OK when none.
    HRESULT Injected(std::string_view method, VARIANT* out = nullptr) {
        // Take uses up one requested failure per call. A requested success code such as S_FALSE is
        // used up as well but has no effect, because the callers return early only on failing
        // codes.
        const HRESULT failed = impl_->call_failures.Take(method);
        if (FAILED(failed)) ClearOut(out);
        return failed;
    }

    // Load runs under the lock and returns an optional; no value becomes kNotFound. The bytes are
    // moved out and converted after the lock is released. Callers test and empty out beforehand,
    // as this does neither.
    template <class Load>
    HRESULT ReadBytes(Load load, VARIANT* out) {
        Bytes bytes;
        RETURN_IF_FAILED(impl_->Read([&] {
            auto stored = load();
            if (!stored) return kNotFound;
            bytes = std::move(*stored);
            return S_OK;
        }));
        return BytesToVariant(bytes, out);
    }

    HRESULT GetMeta(const char* key, VARIANT* out) {
        ClearOut(out);
        if (out == nullptr) return E_POINTER;
        return ReadBytes([&] { return impl_->Meta(key); }, out);
    }

    // type 0: any task; else the task's type must be it.
    HRESULT GetBlob(BSTR taskId, LONG type, const char* column, VARIANT* out) {
        ClearOut(out);
        if (out == nullptr) return E_POINTER;
        const auto id = IdArg(taskId);
        if (!id) return E_INVALIDARG;
        return ReadBytes(
            [&]() -> std::optional<Bytes> {
                const auto row = impl_->LoadTask(*id);
                // A task of another type counts as not found here, whereas SetBlob answers
                // E_INVALIDARG for it. GetTaskSchedule relies on this answer to notice that the
                // type did not match.
                if (!row || row->temporary || (type != 0 && row->type != type)) return std::nullopt;
                return impl_->TaskBlob(*id, column);
            },
            out);
    }

    // Bytes that are no data tree in place of what *out holds.
    // Bytes that hold no record, for the switches that make a read answer them.
    static Bytes NoRecord() { return Bytes{'n', 'o', ' ', 'r', 'e', 'c', 'o', 'r', 'd'}; }

    static HRESULT Unreadable(VARIANT* out) {
        ClearOut(out);
        return BytesToVariant(NoRecord(), out);
    }

    // The write side of GetBlob. The callers have checked the bytes already; operation is the
    // number announced for the change: 4 for settings, 5 for the schedule and 6 for the run-as
    // record.
    HRESULT SetBlob(BSTR taskId, LONG type, const char* column, const Bytes& bytes,
                    LONG operation) {
        const auto id = IdArg(taskId);
        if (!id) return E_INVALIDARG;
        return impl_->Change([&] {
            // Existence and type are tested before the write and in the same Change, so a refused
            // call stores nothing and raises no event.
            const auto row = impl_->LoadTask(*id);
            if (!row || row->temporary) return kNotFound;
            if (type != 0 && row->type != type) return E_INVALIDARG;
            impl_->SetTaskBlob(*id, column, bytes);
            impl_->RaiseStorageOperation(*id, operation);
            return S_OK;
        });
    }

    // Shared ownership: the state stays valid while any controller is still referenced by a
    // client.
    std::shared_ptr<Service::Impl> impl_;
};

}  // namespace

// Gives the caller a reference of its own through QueryInterface, while the local one is dropped
// on return. If the interface is refused, as IController2 is with its option off, that drop
// destroys the new object and the caller keeps a null pointer.
HRESULT MakeController(std::shared_ptr<Service::Impl> impl, REFIID riid, void** object) {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    try {
        auto controller = platform::MakeRefCounted<Controller>(std::move(impl));
        return controller->QueryInterface(riid, object);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

}  // namespace Orvex::Service
