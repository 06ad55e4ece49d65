// An export of about 10 MB (user tasks with long scan scopes, 300 templates) through the export
// wizard, a person's pages driven on it, against the stand-in service in this process, side by
// side with the settings-file writer saving the same records to a file.
#include "export_sheet.h"
#include "service_in_process.h"

#include "basalt/serialization/stldt_container.h"
#include "connector/connector.h"
#include "connector/connector_registry.h"
#include "datastruct/variant_helpers.h"
#include "service/service.h"
#include "settings/oas_settings.h"
#include "settings/ods_settings.h"
#include "settings/task_settings_ser.h"
#include "settings_export/xml_settings_builder.h"
#include "settings_export/xml_settings_extractor.h"

#include "com/objbase.h"
#include "com/owners.h"
#include "com/safearray.h"
#include "controls/common_controls.h"
#include "rpc/uuid.h"
#include "testing/ui/sheet_driver.h"
#include "testing/ui/ui_script.h"

#include <benchmark/benchmark.h>
#include <boost/smart_ptr/make_shared.hpp>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace S = Orvex::Settings;
namespace fs = std::filesystem;
using platform::testing::ui::SheetDriver;
using platform::testing::ui::UiScript;

// Four on-access and four on-demand tasks, eight in all. With 400 areas each they carry 3200 scan
// areas, the bulk of the exported file.
constexpr int kTasksOfEachKind = 4;
constexpr int kAreasPerTask = 400;
constexpr int kTemplatesPerKind = 100;  // of the on-access, on-demand and storage kinds
constexpr int kAreasPerTemplate = 12;

// A template's scan settings in the form settings files keep.
template <class Record>
std::vector<unsigned char> PlainBytes(const Record& record) {
    const auto tree = basalt::Serialization::StlDTree::CreateContainer();
    // The form is given explicitly here, whereas RecordBytes leaves it to WriteRecord. Template
    // settings take this path and task settings the other, so the two helpers are not
    // interchangeable.
    S::RecordCodec<Record>::Write(record, *tree, S::SettingsForm::kPlain);
    std::vector<char> bytes;
    if (!tree->GetBinary(bytes, false)) throw std::runtime_error("record");
    return {bytes.begin(), bytes.end()};
}

template <class Record>
std::vector<unsigned char> RecordBytes(const Record& record) {
    const auto tree = basalt::Serialization::StlDTree::CreateContainer();
    // These bytes go to SetTaskSettings, wrapped in a variant by BinaryToVariant.
    S::WriteRecord(record, *tree);
    std::vector<char> bytes;
    if (!tree->GetBinary(bytes, false)) throw std::runtime_error("record");
    return {bytes.begin(), bytes.end()};
}

S::OasSettings Oas(int areas) {
    S::OasSettings settings;
    for (int a = 0; a < areas; ++a) {
        auto area = boost::make_shared<S::OasSettings::ScanArea>();
        area->AreaType = 5;
        // The index makes each area name distinct, and the Cyrillic parts put text outside ASCII
        // through the export.
        area->AreaName = L"D:\\Shares\\Отдел " + std::to_wstring(a) + L"\\Документы";
        area->ScanSettings.ScanExtensionMasks = {L"*.exe", L"*.dll", L"*.doc"};
        area->ScanSettings.ExcludeMasks = {L"*.tmp", L"~*"};
        settings.ScanScope.value.push_back(area);
    }
    return settings;
}

S::OdsSettings Ods(int areas) {
    S::OdsSettings settings;
    for (int a = 0; a < areas; ++a) {
        auto area = boost::make_shared<S::OdsSettings::ScanArea>();
        area->AreaType = 1;
        area->AreaName = L"E:\\Data\\Архив " + std::to_wstring(a);
        area->ScanSettings.ScanExtensionMasks.value = {L"*.zip", L"*.rar"};
        settings.ScanScope.value.push_back(area);
    }
    return settings;
}

void Check(HRESULT hr, const char* what) {
    // FAILED holds only for negative codes, so S_FALSE and other success codes pass.
    if (FAILED(hr)) throw std::runtime_error(what);
}

// The templates of one kind as the service takes them: [key, name, description, settings].
platform::unique_variant TemplatesVariant(LONG type, const std::vector<unsigned char>& settings) {
    platform::unique_safearray outer(SafeArrayCreateVector(VT_VARIANT, 0, kTemplatesPerKind));
    for (LONG i = 0; i < kTemplatesPerKind; ++i) {
        platform::unique_safearray inner(SafeArrayCreateVector(VT_VARIANT, 0, 4));
        platform::unique_variant parts[4];
        parts[0]->vt = VT_I4;
        // The type fills the high half and a number counted from 1 the low half: type 0x1001 gives
        // 0x10010001 for the first template and 0x10010064 for the hundredth. The low half stays
        // distinct as long as there are fewer than 65,536 templates of a kind.
        parts[0]->lVal = static_cast<LONG>((static_cast<ULONG>(type) << 16) | (i + 1));
        parts[1]->vt = VT_BSTR;
        parts[1]->bstrVal = SysAllocString((L"Шаблон " + std::to_wstring(i)).c_str());
        parts[2]->vt = VT_BSTR;
        parts[2]->bstrVal = SysAllocString(
            (L"Проверка архивов и почтовых баз, шаблон номер " + std::to_wstring(i)).c_str());
        if (!BinaryToVariant(settings, parts[3].put())) throw std::runtime_error("template");
        for (LONG j = 0; j < 4; ++j)
            Check(SafeArrayPutElement(inner.get(), &j, parts[j].get()), "put");
        platform::unique_variant element;
        element->vt = VT_ARRAY | VT_VARIANT;
        // Ownership moves from inner to the variant; with get() in place of release() both would
        // hold the same array. The put below then copies the whole array into outer.
        element->parray = inner.release();
        Check(SafeArrayPutElement(outer.get(), &i, element.get()), "put");
    }
    platform::unique_variant out;
    out->vt = VT_ARRAY | VT_VARIANT;
    // The finished array passes to the returned variant in the same way, and the caller owns it
    // from there on.
    out->parray = outer.release();
    return out;
}

// The stand-in with its predefined tasks, the user tasks and the templates, and a console
// connection to it.
class StandIn {
public:
    // Prepares the service in a fixed order: tasks with their settings, then templates, then the
    // console connection and its task list. A failed step throws, so no benchmark runs on half the
    // data.
    StandIn() : service_("exportbench", Options()) {
        BLGate::IController* controller = service_.controller();
        platform::unique_variant oas;
        platform::unique_variant ods;
        // Each settings variant is built once and passed to all four tasks of its kind.
        if (!BinaryToVariant(RecordBytes(Oas(kAreasPerTask)), oas.put()) ||
            !BinaryToVariant(RecordBytes(Ods(kAreasPerTask)), ods.put())) {
            throw std::runtime_error("settings");
        }
        for (int t = 0; t < kTasksOfEachKind; ++t) {
            for (const auto& [type, settings] :
                 {std::pair{LONG{0x1001}, oas.get()}, std::pair{LONG{0x2001}, ods.get()}}) {
                // CreateTask hands back the id as a string owned by this code. It addresses the
                // task in SetTaskSettings, is parsed into a GUID below and is freed at the end of
                // the pass.
                BSTR id = nullptr;
                const std::wstring name =
                    L"Задача " + std::to_wstring(type) + L"-" + std::to_wstring(t);
                BSTR text = SysAllocString(name.c_str());
                // The same string serves for both text arguments, and it remains the caller's to
                // free after the call.
                Check(controller->CreateTask(type, text, text, &id), "create");
                SysFreeString(text);
                Check(controller->SetTaskSettings(id, type, *settings), "settings");
                Orvex::TaskInfo info;
                // The cached entry needs the id the service gave the task, so the string is parsed
                // back into a GUID instead of a new one being made. UuidFromStringW takes the form
                // without braces.
                if (UuidFromStringW(reinterpret_cast<RPC_WSTR>(id),
                                    &info.PersistentInfo.PersistentTaskId) != RPC_S_OK) {
                    throw std::runtime_error("task id");
                }
                info.PersistentInfo.Type = Orvex::TaskType{type};
                info.PersistentInfo.Category = Orvex::TaskCategory{2};
                info.PersistentInfo.Name = name;
                // Kept aside because the cache belongs to the connection, which is made only after
                // the tasks and templates exist.
                listed_.push_back(info);
                SysFreeString(id);
            }
        }
        // A template holds the scan settings of a single area, not a whole scope, so the first
        // area's settings are taken. All hundred templates of a kind share these bytes and differ
        // in key, name and description.
        Check(controller->SetTypedData(
                  *TemplatesVariant(
                       0x1001,
                       PlainBytes(Oas(kAreasPerTemplate).ScanScope.value.front()->ScanSettings))
                       .get()),
              "templates");
        Check(controller->SetTypedData(
                  *TemplatesVariant(
                       0x2001,
                       PlainBytes(Ods(kAreasPerTemplate).ScanScope.value.front()->ScanSettings))
                       .get()),
              "templates");
        Check(controller->SetTypedData(
                  *TemplatesVariant(0x201, PlainBytes(S::NetAppScanSettings{})).get()),
              "templates");
        service_.Connect(L"export-bench");
        // The user tasks as the console lists them, so that the report shows them.
        for (const Orvex::TaskInfo& info : listed_)
            service_.connection()->GetTaskListCache().AddOrUpdateTask(info);
    }

    const fs::path& root() const { return service_.root(); }
    const Orvex::ConnectionHolder& connection() const { return service_.connection(); }

private:
    // Static, because it is called while service_ is being initialised, before the rest of the
    // object exists.
    static Orvex::Service::ServiceOptions Options() {
        Orvex::Service::ServiceOptions options;
        options.clock = std::make_shared<Orvex::Service::ManualTaskClock>();
        return options;
    }

    bench_support::ServiceInProcess service_;
    std::vector<Orvex::TaskInfo> listed_;
};

StandIn& Shared() {
    // Built on the first call and shared by both benchmarks. Both call this ahead of their timed
    // loop, so the setup is not measured.
    static StandIn standIn;
    return standIn;
}

// Welcome, the path typed, Next, the report read, Next, Close: the pages a person goes through.
// False when the run did not reach the finish page.
bool ExportThroughTheWizard(const Orvex::ConnectionHolder& connection, const fs::path& path) {
    bool finished = false;
    UiScript script;
    // The steps are registered before DoModal, which does not return until the sheet closes. They
    // capture locals by reference, which holds because the sheet runs and ends inside this
    // function. Page 2 has no step of its own.
    script.WhenSheetPage(0, [](SheetDriver& s) { s.Next(); })
        .WhenSheetPage(1,
                       [&](SheetDriver& s) {
                           s.PageDriver().Click(496).Type(path.wstring());
                           s.Next();
                       })
        .WhenSheetPage(3, [](SheetDriver& s) { s.Next(); })
        .WhenSheetPage(
            4,
            [&](SheetDriver& s) {
                // The page is checked before Finish, while the sheet is still on it. If this step
                // never runs, finished stays false.
                finished = s.PageIndex() == 4;
                s.Finish();
            },
            7);
    Orvex::ExportSettingsPropSheet sheet(connection);
    sheet.AddPages();
    sheet.DoModal(nullptr);
    // Reaching the last page is not enough: the script must also report itself done.
    return finished && script.done();
}

std::uintmax_t ExportedSize(const fs::path& path) {
    std::error_code error;
    const std::uintmax_t size = fs::file_size(path, error);
    // On failure file_size returns the largest uintmax_t, which would turn into an absurd rate.
    // Zero makes a missing file show as 0 MB.
    return error ? 0 : size;
}

void BM_ExportWizardAgainstStandIn(benchmark::State& state) {
    StandIn& standIn = Shared();
    const fs::path path = standIn.root() / "wizard.xml";
    for (auto _ : state) {
        if (!ExportThroughTheWizard(standIn.connection(), path)) {
            state.SkipWithError("the wizard did not finish");
            // SkipWithError does not leave the loop by itself, so the break is needed.
            break;
        }
    }
    // Each iteration writes to the same path, so this is the size of the last export. Multiplied
    // by the iteration count, it stands for the bytes of the whole run.
    const std::uintmax_t size = ExportedSize(path);
    state.counters["MB"] = static_cast<double>(size) / 1e6;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}
BENCHMARK(BM_ExportWizardAgainstStandIn)->Unit(benchmark::kMillisecond)->UseRealTime();

// The records of a file the wizard wrote, as the writer takes them.
struct Records {
    // Reads the whole file and pulls out the sections, tasks, templates and permissions through
    // the extractor, so that the writer's loop starts from records in memory and has no parsing to
    // pay for.
    explicit Records(const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        const std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(in), {}};
        const auto reader = Orvex::CreateXmlSettingsExtractor();
        reader->Load(0, bytes);
        std::vector<int> ids;
        reader->GetAppSectionList(ids);
        for (const int id : ids) sections.push_back(reader->GetAppSettings(id));
        std::vector<GUID> taskIds;
        reader->GetTaskList(taskIds);
        for (const GUID& id : taskIds) {
            Task task;
            // GetTask returns the settings holder and fills the other three parts through its
            // reference arguments; AddTask later takes the same four.
            task.holder = reader->GetTask(id, task.info, task.schedule, task.runAs);
            tasks.push_back(std::move(task));
        }
        // The same three type values the templates were stored under in StandIn.
        for (const int type : {0x1001, 0x2001, 0x201}) {
            std::vector<std::wstring> names;
            reader->GetTemplateList(type, names);
            for (const auto& name : names) {
                S::TaskSettingsTemplate item;
                reader->GetTemplate(type, name, item);
                templates.push_back(std::move(item));
            }
        }
        reader->GetUserPermissions(permissions);
        // Three kinds of 100 make 300. With fewer, the writer would save less than the wizard did
        // and the two timings would not be comparable.
        if (templates.size() != 3 * kTemplatesPerKind) throw std::runtime_error("templates");
    }

    struct Task {
        Orvex::TaskPersistentInfo info;
        S::TaskSchedule schedule;
        S::TaskRunAsInfo runAs;
        std::shared_ptr<S::TaskSettingsHolderBase> holder;
    };
    std::vector<std::shared_ptr<S::AppSettingsHolderBase>> sections;
    std::vector<Task> tasks;
    std::vector<S::TaskSettingsTemplate> templates;
    std::vector<unsigned char> permissions;
};

void BM_WriterSavingTheSameRecords(benchmark::State& state) {
    StandIn& standIn = Shared();
    const fs::path source = standIn.root() / "source.xml";
    // One untimed export supplies the records, which makes the writer save what the wizard saved.
    if (!ExportThroughTheWizard(standIn.connection(), source)) {
        state.SkipWithError("the wizard did not finish");
        return;
    }
    const Records records(source);
    const fs::path path = standIn.root() / "writer.xml";
    for (auto _ : state) {
        // A new builder for each iteration, so that records do not pile up from one file to the
        // next.
        const auto builder = Orvex::CreateXmlSettingsBuilder();
        builder->Create("8.0.1.100");
        builder->SetProductInfo(L"Антивирус Велтроны");
        for (const auto& section : records.sections) builder->AddAppSettings(section);
        for (const auto& task : records.tasks) {
            builder->AddTask(task.info, task.holder, task.schedule, task.runAs);
        }
        for (const auto& item : records.templates) builder->AddTemplate(item);
        builder->SetUserPermissions(records.permissions);
        std::vector<unsigned char> bytes;
        builder->Save(0, bytes);
        // The temporary stream closes at the end of this statement, so the write and the close
        // both fall within the timed iteration. Opening it truncates the file of the previous one.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }
    const std::uintmax_t size = ExportedSize(path);
    state.counters["MB"] = static_cast<double>(size) / 1e6;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}
BENCHMARK(BM_WriterSavingTheSameRecords)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
