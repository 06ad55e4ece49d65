// The stand-in's settings export and import.
#include "settings_export.h"

#include "project_version.h"

#include "basalt/serialization/stldt_container.h"
#include "datastruct/task_runas_info_ser.h"
#include "datastruct/task_schedule_ser.h"
#include "events/service_events.h"
#include "settings/settings_holder_factory.h"
#include "settings_export/xml_settings_builder.h"
#include "settings_export/xml_settings_extractor.h"

#include "kernel/text_conversion.h"

#include <boost/smart_ptr/make_shared.hpp>

#include <exception>

namespace Orvex::Service::detail {

namespace {

namespace Ser = basalt::Serialization;

// The status of an item that does not read or write, and of one the service does not hold.
constexpr short kNotWritten = 0x20;
// Both codes go into an item's Result, where 0 means success; the HRESULT of the whole call is
// separate and stays S_OK when single items fail.
constexpr short kNotFound = 0x21;

// The tree lives only until read returns, so read must copy out what it needs and keep no
// reference to the container. The schedule and run_as callers test for empty bytes before coming
// here; the settings and section callers pass on whatever is stored.
template <class Read>
void ReadBytes(const Bytes& bytes, Read read) {
    const char* first = reinterpret_cast<const char*>(bytes.data());
    const auto tree = Ser::StlDTree::CreateContainerFromRange(first, first + bytes.size());
    read(static_cast<const Ser::IContainer&>(*tree));
}

// Adds what add writes to the document; kNotWritten when anything fails, the document then
// without it.
template <class Add>
short Try(Add add) {
    // Every exception ends here, database and memory errors included, so one bad item costs only
    // its own status and the loop goes on to the next. The reason itself is dropped: the throws
    // inside the bodies differ in text but all come out as kNotWritten.
    try {
        add();
        return 0;
    } catch (...) {
        return kNotWritten;
    }
}

// Replaces the reported status of one settings section, and nothing else. It is applied after the
// work, so the section has by then been added to the document or stored as usual. With
// export_failing_item at 3, section 3 reports export_failing_status and section 4 keeps its own;
// at 0 no status is replaced.
short Chosen(const ServiceOptions& options, LONG item, short status) {
    return options.export_failing_item != 0 && options.export_failing_item == item
               ? options.export_failing_status
               : status;
}

// The counterpart of ReadBytes: write fills an empty tree, which is then flattened to the binary
// form the database holds. It throws when no binary form results, so call it inside Try, as the
// import does, to turn that into the item's status.
template <class Write>
Bytes WriteBytes(Write write) {
    const auto tree = Ser::StlDTree::CreateContainer();
    write(static_cast<Ser::IContainer&>(*tree));
    std::vector<char> bytes;
    if (!tree->GetBinary(bytes, false)) throw std::runtime_error("a tree without binary form");
    return Bytes(bytes.begin(), bytes.end());
}

// The most templates a task type holds.
constexpr std::size_t kMaxTemplates = 100;
// An import of all templates asks the reader for these types one after another, because the reader
// lists templates by type. The order here is also the order of the results; a template of another
// type is reached only when the request names it.
constexpr LONG kTemplateTypes[] = {4097, 8193, 513};

// A stored template with its task type held beside it, since item.Key carries the row's own key
// from the table and not the type.
struct TemplateRow {
    LONG type = 0;
    Settings::TaskSettingsTemplate item;
};

}  // namespace

// Sections, tasks and templates go through the same steps: settle the list of wanted items, then
// give each a result and let Try add it to the builder. The lock is the caller's and is not
// recursive, so nothing here may call Read, Change or StoredTaskSettings, which take it
// themselves.
HRESULT ExportSettingsFile(Service::Impl& impl, const Settings::ImportExportOptions& request,
                           Bytes& file, Settings::ImportExportResults& results) {
    const ServiceOptions& options = impl.options;
    // A failure set in the options ends the call before file or results are touched; a success
    // code there has no effect.
    if (FAILED(options.export_result)) return options.export_result;
    const auto builder = CreateXmlSettingsBuilder();
    builder->Create(PROJECT_VERSION_TEXT);
    builder->SetProductInfo(L"Антивирус Велтроны");

    std::vector<LONG> sections;
    if (request.AllAppSettings) {
        // The predefined tasks' start options (8) have no place in a settings file.
        for (LONG id = 1; id <= 9; ++id) {
            if (IsKnownSection(id) && id != 8) sections.push_back(id);
        }
    } else {
        // Sections named by the request are not filtered: an unknown id gets a kNotFound result,
        // and 8, passed over above, is tried like the others.
        for (const auto id : request.AppSettingsSections) sections.push_back(static_cast<LONG>(id));
    }
    for (const LONG id : sections) {
        auto result = boost::make_shared<Settings::ImportExportResults::AppSettingsResult>();
        result->Section = AppSettingsSection{id};
        auto bytes = IsKnownSection(id) ? impl.Section(id) : std::nullopt;
        if (!bytes) {
            result->Result = kNotFound;
        } else {
            // Only the local copy is changed for the file; the stored section stays as it is.
            if (id == 6 && options.lock_trusted_zone) bytes = PolicyLockedTrustedZone(*bytes);
            result->Result = Try([&] {
                const auto holder =
                    Settings::CreateAppSettingsHolder(static_cast<std::uint32_t>(id));
                if (!holder) throw std::runtime_error("no holder");
                // The bytes are read into the holder before the builder sees it, so a section that
                // does not read adds nothing to the document.
                ReadBytes(*bytes, [&](const Ser::IContainer& c) { holder->ReadSettings(c); });
                builder->AddAppSettings(holder);
            });
        }
        result->Result = Chosen(options, id, result->Result);
        results.AppSettings.push_back(result);
    }

    // Serves the AllTasks case only; tasks named by id are looked up again in the loop, where a
    // temporary one counts as not found.
    std::vector<TaskRow> rows;
    for (const TaskRow& row : impl.LoadTasks()) {
        if (!row.temporary) rows.push_back(row);
    }
    std::vector<GUID> tasks;
    if (request.AllTasks) {
        for (const TaskRow& row : rows)
            tasks.push_back(impl.Info(row).PersistentInfo.PersistentTaskId);
    } else {
        tasks = request.Tasks;
    }
    for (const GUID& id : tasks) {
        auto result = boost::make_shared<Settings::ImportExportResults::TaskResult>();
        result->TaskId = id;
        const std::string key = IdText(id);
        const auto row = impl.LoadTask(key);
        if (!row || row->temporary) {
            result->Result = kNotFound;
        } else {
            result->Result = Try([&] {
                const auto holder =
                    Settings::CreateTaskSettingsHolder(static_cast<std::uint32_t>(row->type));
                if (!holder) throw std::runtime_error("no holder");
                const auto settings = impl.TaskBlob(key, "settings");
                // Settings are required, while a schedule or run_as that is absent or empty leaves
                // the default-constructed object, which is written in its place.
                if (!settings) throw std::runtime_error("no settings");
                ReadBytes(*settings, [&](const Ser::IContainer& c) { holder->ReadSettings(c); });
                Settings::TaskSchedule schedule;
                if (const auto bytes = impl.TaskBlob(key, "schedule"); bytes && !bytes->empty()) {
                    ReadBytes(*bytes, [&](const Ser::IContainer& c) {
                        Settings::TaskScheduleSerializer::Read(schedule, c);
                    });
                }
                Settings::TaskRunAsInfo runAs;
                if (const auto bytes = impl.TaskBlob(key, "run_as"); bytes && !bytes->empty()) {
                    ReadBytes(*bytes, [&](const Ser::IContainer& c) {
                        Settings::TaskRunAsInfoSerializer::Read(runAs, c);
                    });
                }
                builder->AddTask(impl.Info(*row).PersistentInfo, holder, schedule, runAs);
            });
        }
        // Of every task, those of kinds the file has no place for are left out unreported.
        if (request.AllTasks && result->Result == kNotWritten) continue;
        results.Tasks.push_back(result);
    }

    // All templates are loaded once, so both the full list and the named keys are resolved in
    // memory against the same rows.
    std::vector<TemplateRow> stored;
    auto s = impl.db->Prepare(
        "SELECT type, key, name, description, settings FROM templates ORDER BY type, key");
    while (s.Step()) {
        TemplateRow row;
        row.type = static_cast<LONG>(s.Int(0));
        row.item.Key = static_cast<LONG>(s.Int(1));
        // Text that does not convert becomes an empty string, which keeps the row in the list
        // instead of failing the export.
        row.item.Name = platform::Utf8ToWide(s.Text(2)).value_or(L"");
        row.item.Description = platform::Utf8ToWide(s.Text(3)).value_or(L"");
        row.item.Settings = s.Blob(4);
        stored.push_back(std::move(row));
    }
    std::vector<Settings::TaskSettingsTemplateKey> templates;
    if (request.AllTemplates) {
        for (const TemplateRow& row : stored) {
            templates.push_back({TaskType{row.type}, row.item.Name});
        }
    } else {
        for (const auto& key : request.Templates) {
            // The request holds pointers here; a null one is passed over and gets no result.
            if (key) templates.push_back(*key);
        }
    }
    for (const auto& key : templates) {
        auto result = boost::make_shared<Settings::ImportExportResults::TemplateResult>();
        result->Key = key;
        const TemplateRow* found = nullptr;
        for (const TemplateRow& row : stored) {
            // There is no break, so the last match wins: should two rows share type and name, the
            // one with the higher key is exported, as the rows come in ascending key order.
            if (row.type == static_cast<LONG>(key.Type) && row.item.Name == key.Name) found = &row;
        }
        if (found == nullptr) {
            result->Result = kNotFound;
        } else {
            result->Result = Try([&] {
                // Works on a copy because the builder is given the task type in Key, in place of
                // the stored row's key.
                Settings::TaskSettingsTemplate item = found->item;
                item.Key = found->type;
                builder->AddTemplate(item);
            });
        }
        results.Templates.push_back(result);
    }

    // Stays -1 when permissions were not asked for; otherwise 0, kNotFound when none are stored,
    // or kNotWritten.
    results.UserPermissionsResult = -1;
    if (request.UserPermissions) {
        const auto rights = impl.Meta("params_a");
        results.UserPermissionsResult =
            rights ? Try([&] { builder->SetUserPermissions(*rights); }) : kNotFound;
    }
    // Comes last, once every item has been added, and outside Try: an exception here fails the
    // whole export, not one item.
    builder->Save(0, file);
    return S_OK;
}

// Both failing returns come before the first write. After that the result is S_OK whatever the
// items report, so the surrounding change commits the items that were stored even when others
// failed.
HRESULT ImportSettingsFile(Service::Impl& impl, const Settings::ImportExportOptions& request,
                           const Bytes& file, Settings::ImportExportResults& results) {
    const ServiceOptions& options = impl.options;
    if (FAILED(options.export_result)) return options.export_result;
    const auto reader = CreateXmlSettingsExtractor();
    std::vector<int> fileSections;
    std::vector<GUID> fileTasks;
    // The lists are read up front because they decide what "all" means and which named sections
    // and tasks count as not found.
    try {
        reader->Load(0, std::vector<unsigned char>(file.begin(), file.end()));
        reader->GetAppSectionList(fileSections);
        reader->GetTaskList(fileTasks);
    } catch (const std::exception&) {
        return E_INVALIDARG;
    }

    std::vector<LONG> sections;
    if (request.AllAppSettings) {
        for (const int id : fileSections) {
            if (id != 0) sections.push_back(id);
        }
    } else {
        for (const auto id : request.AppSettingsSections) sections.push_back(static_cast<LONG>(id));
    }
    for (const LONG id : sections) {
        auto result = boost::make_shared<Settings::ImportExportResults::AppSettingsResult>();
        result->Section = AppSettingsSection{id};
        // A section must be known to the service and present in the file; failing either gives the
        // same status.
        if (!IsKnownSection(id) ||
            std::find(fileSections.begin(), fileSections.end(), id) == fileSections.end()) {
            result->Result = kNotFound;
        } else {
            result->Result = Try([&] {
                const auto holder = reader->GetAppSettings(static_cast<int>(id));
                if (!holder) throw std::runtime_error("no holder");
                // Stored first, raised second: if the write throws, no event is raised. The event
                // is only collected here and reaches the sinks after the change commits.
                impl.SetSection(id,
                                WriteBytes([&](Ser::IContainer& c) { holder->WriteSettings(c); }));
                Events::AppSettingsChangedEvent event;
                event.SetSectionId(id);
                impl.Raise(event);
            });
        }
        result->Result = Chosen(options, id, result->Result);
        results.AppSettings.push_back(result);
    }

    const std::vector<GUID>& tasks = request.AllTasks ? fileTasks : request.Tasks;
    for (const GUID& id : tasks) {
        auto result = boost::make_shared<Settings::ImportExportResults::TaskResult>();
        result->TaskId = id;
        if (std::find(fileTasks.begin(), fileTasks.end(), id) == fileTasks.end()) {
            result->Result = kNotFound;
        } else {
            result->Result = Try([&] {
                TaskPersistentInfo info;
                Settings::TaskSchedule schedule;
                Settings::TaskRunAsInfo runAs;
                const auto holder = reader->GetTask(id, info, schedule, runAs);
                if (!holder) throw std::runtime_error("no holder");
                const LONG type = static_cast<LONG>(info.Type);
                const std::string key = IdText(id);
                const auto row = impl.LoadTask(key);
                // Tested before any write, so a clash leaves the existing task untouched. A file
                // task of type 513 whose id belongs to a stored task of type 4097 ends as
                // kNotWritten.
                if (row && (row->temporary || row->type != type)) {
                    throw std::runtime_error("another task of that id");
                }
                // Name, category and description are taken from the file only for a new task,
                // which keeps the file's id; an existing task has just its settings, schedule and
                // run_as replaced.
                if (!row) {
                    impl.AddTask(type, static_cast<LONG>(info.Category), info.Name,
                                 info.Description, key, false);
                }
                impl.SetTaskBlob(key, "settings",
                                 WriteBytes([&](Ser::IContainer& c) { holder->WriteSettings(c); }));
                impl.SetTaskBlob(key, "schedule", WriteBytes([&](Ser::IContainer& c) {
                                     Settings::TaskScheduleSerializer::Write(schedule, c);
                                 }));
                impl.SetTaskBlob(key, "run_as", WriteBytes([&](Ser::IContainer& c) {
                                     Settings::TaskRunAsInfoSerializer::Write(runAs, c);
                                 }));
            });
        }
        results.Tasks.push_back(result);
    }

    std::vector<Settings::TaskSettingsTemplateKey> templates;
    if (request.AllTemplates) {
        for (const LONG type : kTemplateTypes) {
            std::vector<std::wstring> names;
            try {
                reader->GetTemplateList(static_cast<int>(type), names);
            } catch (const std::exception&) {
                // The list may be partly filled when the reader throws; clearing it treats the
                // type as having no templates, and the other types are still imported.
                names.clear();
            }
            for (const auto& name : names) templates.push_back({TaskType{type}, name});
        }
    } else {
        for (const auto& key : request.Templates) {
            if (key) templates.push_back(*key);
        }
    }
    for (const auto& key : templates) {
        auto result = boost::make_shared<Settings::ImportExportResults::TemplateResult>();
        result->Key = key;
        result->Result = Try([&] {
            const auto type = static_cast<LONG>(key.Type);
            Settings::TaskSettingsTemplate item;
            // Read before the delete below, so a template the reader throws on leaves the stored
            // one of that name in place.
            reader->GetTemplate(static_cast<int>(type), key.Name, item);
            const std::string name = platform::WideToUtf8(key.Name).value_or("");
            // Deleting first makes the import replace a template of the same type and name, and
            // frees its place before the count. With 100 stored, re-importing one of them counts
            // 99 and goes in, while a new name counts 100 and is refused with nothing deleted.
            impl.db->Prepare("DELETE FROM templates WHERE type = ? AND name = ?")
                .Bind(1, type)
                .Bind(2, name)
                .Run();
            auto count = impl.db->Prepare(
                "SELECT COUNT(*), COALESCE(MAX(key), ?) FROM templates WHERE type = ?");
            // Keys of a type start above type << 16, and the cast comes first so the shift is done
            // in 64 bits. For type 513 the base is 33619968: the first template gets 33619969, the
            // next 33619970. The file's own key is not used.
            count.Bind(1, static_cast<std::int64_t>(type) << 16).Bind(2, type);
            // An aggregate without GROUP BY yields exactly one row even for an empty table, so the
            // result of Step needs no test.
            count.Step();
            if (static_cast<std::size_t>(count.Int(0)) >= kMaxTemplates) {
                throw std::runtime_error("no place for another template");
            }
            impl.db
                ->Prepare(
                    "INSERT INTO templates (type, key, name, description, settings) VALUES "
                    "(?, ?, ?, ?, ?)")
                .Bind(1, type)
                .Bind(2, count.Int(1) + 1)
                .Bind(3, name)
                .Bind(4, platform::WideToUtf8(item.Description).value_or(""))
                .Bind(5, item.Settings)
                .Run();
        });
        results.Templates.push_back(result);
    }

    // A file without user permissions leaves the service's as they are, which is no failure.
    results.UserPermissionsResult = request.UserPermissions ? 0 : -1;
    if (request.UserPermissions && reader->HasUserPermissions()) {
        results.UserPermissionsResult = Try([&] {
            std::vector<unsigned char> rights;
            reader->GetUserPermissions(rights);
            // The same entry the export reads its permissions from, so the bytes make the round
            // trip as the reader returns them.
            impl.SetMeta("params_a", Bytes(rights.begin(), rights.end()));
        });
    }
    return S_OK;
}

}  // namespace Orvex::Service::detail
