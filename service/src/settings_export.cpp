// The stand-in's settings export.
#include "settings_export.h"

#include "project_version.h"

#include "basalt/serialization/stldt_container.h"
#include "datastruct/task_runas_info_ser.h"
#include "datastruct/task_schedule_ser.h"
#include "settings/settings_holder_factory.h"
#include "settings_export/xml_settings_builder.h"

#include "kernel/text_conversion.h"

#include <boost/smart_ptr/make_shared.hpp>

#include <exception>

namespace Orvex::Service::detail {

namespace {

namespace Ser = basalt::Serialization;

// The status of an item that does not read or write, and of one the service does not hold.
constexpr short kNotWritten = 0x20;
constexpr short kNotFound = 0x21;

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
    try {
        add();
        return 0;
    } catch (...) {
        return kNotWritten;
    }
}

short Chosen(const ServiceOptions& options, LONG item, short status) {
    return options.export_failing_item != 0 && options.export_failing_item == item
               ? options.export_failing_status
               : status;
}

struct TemplateRow {
    LONG type = 0;
    Settings::TaskSettingsTemplate item;
};

}  // namespace

HRESULT ExportSettingsFile(Service::Impl& impl, const Settings::ImportExportOptions& request,
                           Bytes& file, Settings::ImportExportResults& results) {
    const ServiceOptions& options = impl.options;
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
        for (const auto id : request.AppSettingsSections) sections.push_back(static_cast<LONG>(id));
    }
    for (const LONG id : sections) {
        auto result = boost::make_shared<Settings::ImportExportResults::AppSettingsResult>();
        result->Section = AppSettingsSection{id};
        auto bytes = IsKnownSection(id) ? impl.Section(id) : std::nullopt;
        if (!bytes) {
            result->Result = kNotFound;
        } else {
            if (id == 6 && options.lock_trusted_zone) bytes = PolicyLockedTrustedZone(*bytes);
            result->Result = Try([&] {
                const auto holder =
                    Settings::CreateAppSettingsHolder(static_cast<std::uint32_t>(id));
                if (!holder) throw std::runtime_error("no holder");
                ReadBytes(*bytes, [&](const Ser::IContainer& c) { holder->ReadSettings(c); });
                builder->AddAppSettings(holder);
            });
        }
        result->Result = Chosen(options, id, result->Result);
        results.AppSettings.push_back(result);
    }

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

    std::vector<TemplateRow> stored;
    auto s = impl.db->Prepare(
        "SELECT type, key, name, description, settings FROM templates ORDER BY type, key");
    while (s.Step()) {
        TemplateRow row;
        row.type = static_cast<LONG>(s.Int(0));
        row.item.Key = static_cast<LONG>(s.Int(1));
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
            if (key) templates.push_back(*key);
        }
    }
    for (const auto& key : templates) {
        auto result = boost::make_shared<Settings::ImportExportResults::TemplateResult>();
        result->Key = key;
        const TemplateRow* found = nullptr;
        for (const TemplateRow& row : stored) {
            if (row.type == static_cast<LONG>(key.Type) && row.item.Name == key.Name) found = &row;
        }
        if (found == nullptr) {
            result->Result = kNotFound;
        } else {
            result->Result = Try([&] {
                Settings::TaskSettingsTemplate item = found->item;
                item.Key = found->type;
                builder->AddTemplate(item);
            });
        }
        results.Templates.push_back(result);
    }

    results.UserPermissionsResult = -1;
    if (request.UserPermissions) {
        const auto rights = impl.Meta("params_a");
        results.UserPermissionsResult =
            rights ? Try([&] { builder->SetUserPermissions(*rights); }) : kNotFound;
    }
    builder->Save(0, file);
    return S_OK;
}

}  // namespace Orvex::Service::detail
