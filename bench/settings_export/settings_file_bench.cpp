// A settings file of about 10 MB (on-access and on-demand tasks with long scan scopes, many
// templates of the three kinds) written through the writer and read back through the reader into
// holders, side by side with pugixml building the same tree and saving it indented, and parsing
// the bytes and walking every text.
#include "basalt/serialization/stldt_container.h"
#include "settings/oas_settings.h"
#include "settings/ods_settings.h"
#include "settings/scan_settings_ser.h"
#include "settings/settings_holder_factory.h"
#include "settings/task_settings_ser.h"
#include "settings_export/xml_settings_builder.h"
#include "settings_export/xml_settings_extractor.h"

#include <benchmark/benchmark.h>
#include <boost/smart_ptr/make_shared.hpp>
#include <pugixml.hpp>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace S = Orvex::Settings;

// These three numbers set the size of the file: 4 tasks of each of two kinds make 8, with 300
// areas apiece 2,400 areas, and 600 templates of each of three kinds make 1,800.
constexpr int kScanTasks = 4;       // of each kind
constexpr int kAreasPerTask = 300;  // scan areas of each task
constexpr int kTemplatesPerKind = 600;

// Varies the first field alone, so different numbers give different identifiers: TaskId(3) starts
// with B0000003.
GUID TaskId(int i) {
    return GUID{0xB0000000u + static_cast<ULONG>(i), 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
}

// Writes the record into a tree in the plain form and stores the tree's binary as the template's
// settings. The type goes into Key, and the number makes the name unique within its kind, which
// matters because the reader asks for a template by type and name.
template <class Record>
S::TaskSettingsTemplate TemplateOf(LONG type, int i, const Record& record) {
    const auto tree = basalt::Serialization::StlDTree::CreateContainer();
    S::RecordCodec<Record>::Write(record, *tree, S::SettingsForm::kPlain);
    std::vector<char> binary;
    if (!tree->GetBinary(binary, false)) throw std::runtime_error("template");
    S::TaskSettingsTemplate result;
    result.Key = type;
    result.Name = L"Шаблон " + std::to_wstring(i);
    result.Description = L"Проверка архивов и почтовых баз, шаблон номер " + std::to_wstring(i);
    result.Settings.assign(binary.begin(), binary.end());
    return result;
}

// The data for the writer, kept in the shape the builder takes so that Write does no preparation
// of its own. It is built once and then read through const access.
struct Content {
    Content() {
        for (const int section : {1, 2, 3, 4, 5, 6, 7, 9}) {
            sections.push_back(S::CreateAppSettingsHolder(section));
        }
        for (int t = 0; t < kScanTasks; ++t) {
            auto oas = std::make_shared<S::TaskSettingsHolder<S::OasSettings>>();
            auto ods = std::make_shared<S::TaskSettingsHolder<S::OdsSettings>>();
            for (int a = 0; a < kAreasPerTask; ++a) {
                auto area = boost::make_shared<S::OasSettings::ScanArea>();
                area->AreaType = 5;
                area->AreaName = L"D:\\Shares\\Отдел " + std::to_wstring(a) + L"\\Документы";
                area->ScanSettings.ScanExtensionMasks = {L"*.exe", L"*.dll", L"*.doc"};
                area->ScanSettings.ExcludeMasks = {L"*.tmp", L"~*"};
                oas->record().ScanScope.value.push_back(area);
                auto ods_area = boost::make_shared<S::OdsSettings::ScanArea>();
                ods_area->AreaType = 1;
                ods_area->AreaName = L"E:\\Data\\Архив " + std::to_wstring(a);
                // The masks sit behind .value here and not in the on-access area above, because
                // the two area types declare the field differently.
                ods_area->ScanSettings.ScanExtensionMasks.value = {L"*.zip", L"*.rar"};
                ods->record().ScanScope.value.push_back(ods_area);
            }
            // On-access tasks take the even numbers and on-demand tasks the odd ones, so the
            // identifiers do not collide: t = 3 gives 6 and 7.
            tasks.push_back({Orvex::TaskPersistentInfo(TaskId(2 * t), Orvex::TaskType::OnAccess,
                                                       Orvex::TaskCategory::User, L"Защита файлов",
                                                       L"oas", L"Постоянная защита"),
                             oas});
            tasks.push_back({Orvex::TaskPersistentInfo(TaskId(2 * t + 1), Orvex::TaskType::OnDemand,
                                                       Orvex::TaskCategory::User, L"Проверка",
                                                       L"ods", L"Проверка по требованию"),
                             ods});
        }
        for (int i = 0; i < kTemplatesPerKind; ++i) {
            S::OasScanSettings oas;
            oas.ExcludeThreats = {L"not-a-virus:*"};
            // The type numbers must agree with the list in the reader benchmark, which asks for
            // the templates by them.
            templates.push_back(TemplateOf(0x1001, i, oas));
            templates.push_back(TemplateOf(0x2001, i, S::OdsScanSettings{}));
            templates.push_back(TemplateOf(0x201, i, S::NetAppScanSettings{}));
        }
    }

    // Starts a new builder on each call, so repeated passes do not pile up content. Create comes
    // first and Save last, with the sections, tasks, templates and permissions added in between.
    std::vector<unsigned char> Write() const {
        const auto builder = Orvex::CreateXmlSettingsBuilder();
        builder->Create("8.0.1.100");
        builder->SetProductInfo(L"Продукт");
        for (const auto& section : sections) builder->AddAppSettings(section);
        for (const auto& [info, holder] : tasks) {
            builder->AddTask(info, holder, S::TaskSchedule{}, S::TaskRunAsInfo{});
        }
        for (const auto& t : templates) builder->AddTemplate(t);
        // The permissions are 256 bytes of filler, there to give the file such a block.
        builder->SetUserPermissions(std::vector<unsigned char>(256, 0x5A));
        std::vector<unsigned char> bytes;
        builder->Save(0, bytes);
        return bytes;
    }

    std::vector<std::shared_ptr<S::AppSettingsHolderBase>> sections;
    std::vector<std::pair<Orvex::TaskPersistentInfo, std::shared_ptr<S::TaskSettingsHolderBase>>>
        tasks;
    std::vector<S::TaskSettingsTemplate> templates;
};

// Built on first use, so SetUp has to run earlier for the environment variables to be in place by
// then; the benchmarks call it as their first step.
const Content& SharedContent() {
    static const Content content;
    return content;
}

// The file both reading benchmarks parse and the pugixml writer copies. It comes from the same
// Write that the writer benchmark times, so the sides work on the same content.
const std::vector<unsigned char>& SharedFile() {
    static const std::vector<unsigned char> bytes = SharedContent().Write();
    return bytes;
}

// The same elements, attributes and texts as the source, built node by node.
void CopyTree(const pugi::xml_node& from, pugi::xml_node to) {
    // Attributes are copied before the children, and both in document order. Node kinds other than
    // elements and plain text, comments for example, are left out.
    for (const pugi::xml_attribute& attr : from.attributes()) {
        to.append_attribute(attr.name()).set_value(attr.value());
    }
    for (const pugi::xml_node& child : from.children()) {
        if (child.type() == pugi::node_element) {
            // append_child returns a handle to the new element, which becomes the target of the
            // recursive call, so the depth of the calls equals that of the tree.
            CopyTree(child, to.append_child(child.name()));
        } else if (child.type() == pugi::node_pcdata) {
            to.append_child(pugi::node_pcdata).set_value(child.value());
        }
    }
}

// pugixml delivers its output in pieces, so write has to append; the full text is in out once save
// returns.
struct StringWriter : pugi::xml_writer {
    void write(const void* data, std::size_t size) override {
        out.append(static_cast<const char*>(data), size);
    }
    std::string out;
};

// Adds up the lengths of the texts and attribute values below the node, so the whole tree is
// visited and its characters are read. For a document holding <a x="12">abc</a> the sum is 2 + 3 =
// 5. The attributes of the node passed in are not counted, which makes no difference for a
// document.
std::size_t WalkTexts(const pugi::xml_node& node) {
    std::size_t total = 0;
    for (const pugi::xml_node& child : node.children()) {
        if (child.type() == pugi::node_pcdata) {
            total += std::strlen(child.value());
        } else if (child.type() == pugi::node_element) {
            for (const pugi::xml_attribute& attr : child.attributes())
                total += std::strlen(attr.value());
            total += WalkTexts(child);
        }
    }
    return total;
}

// Fixes two environment variables for the process, replacing values that are already set, so that
// the result does not depend on the machine. Repeated calls do no harm.
void SetUp() {
    setenv("SYSTEMROOT", "C:\\WINDOWS", 1);
    setenv("ZelkTarvoAppData", "C:\\ProgramData\\Tarvo", 1);
}

void BM_WriterSave(benchmark::State& state) {
    SetUp();
    const Content& content = SharedContent();
    // Lives outside the loop so that the size from the last pass is there for the counters.
    std::size_t size = 0;
    for (auto _ : state) {
        const std::vector<unsigned char> bytes = content.Write();
        size = bytes.size();
        benchmark::DoNotOptimize(bytes.data());
    }
    state.counters["MB"] = static_cast<double>(size) / 1e6;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}
BENCHMARK(BM_WriterSave)->Unit(benchmark::kMillisecond);

void BM_PugixmlBuildAndSaveIndented(benchmark::State& state) {
    SetUp();
    const std::vector<unsigned char>& file = SharedFile();
    pugi::xml_document source;
    // The source tree is parsed once, ahead of the loop, so the passes time the building and
    // saving and not the parsing.
    if (!source.load_buffer(file.data(), file.size())) throw std::runtime_error("parse");
    std::size_t size = 0;
    for (auto _ : state) {
        pugi::xml_document built;
        // Appended before the root because children are saved in their order. As the document has
        // a declaration, save does not put in a default one.
        pugi::xml_node declaration = built.append_child(pugi::node_declaration);
        declaration.append_attribute("version") = "1.0";
        declaration.append_attribute("encoding") = "UTF-8";
        const pugi::xml_node root = source.document_element();
        CopyTree(root, built.append_child(root.name()));
        StringWriter writer;
        built.save(writer, "\t", pugi::format_indent, pugi::encoding_utf8);
        // The rate is based on the bytes pugixml itself wrote, which may differ in number from the
        // writer's file.
        size = writer.out.size();
        benchmark::DoNotOptimize(writer.out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}
BENCHMARK(BM_PugixmlBuildAndSaveIndented)->Unit(benchmark::kMillisecond);

// Reads the way an importer would: load, list what is there, then fetch item by item. The lists
// come from the file, so the loops follow its content, apart from the three template types, which
// are given here.
void BM_ReaderLoadAndReadAll(benchmark::State& state) {
    SetUp();
    const std::vector<unsigned char>& file = SharedFile();
    for (auto _ : state) {
        const auto reader = Orvex::CreateXmlSettingsExtractor();
        reader->Load(0, file);
        std::vector<int> sections;
        reader->GetAppSectionList(sections);
        for (const int section : sections)
            benchmark::DoNotOptimize(reader->GetAppSettings(section));
        std::vector<GUID> ids;
        reader->GetTaskList(ids);
        for (const GUID& id : ids) {
            // The task's holder is the return value, while its info, schedule and account settings
            // come back through these three. They are declared inside the loop so that no task
            // sees what the one before left.
            Orvex::TaskPersistentInfo info;
            S::TaskSchedule schedule;
            S::TaskRunAsInfo runAs;
            benchmark::DoNotOptimize(reader->GetTask(id, info, schedule, runAs));
        }
        // The same three types that Content creates, 600 names under each.
        for (const int type : {0x1001, 0x2001, 0x201}) {
            std::vector<std::wstring> names;
            reader->GetTemplateList(type, names);
            for (const auto& name : names) {
                S::TaskSettingsTemplate t;
                reader->GetTemplate(type, name, t);
                benchmark::DoNotOptimize(t.Settings.data());
            }
        }
        std::vector<unsigned char> permissions;
        reader->GetUserPermissions(permissions);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size()));
}
BENCHMARK(BM_ReaderLoadAndReadAll)->Unit(benchmark::kMillisecond);

void BM_PugixmlParseAndWalk(benchmark::State& state) {
    SetUp();
    const std::vector<unsigned char>& file = SharedFile();
    for (auto _ : state) {
        pugi::xml_document document;
        if (!document.load_buffer(file.data(), file.size())) throw std::runtime_error("parse");
        // The sum is handed on so that the compiler cannot drop the walk as unused work.
        benchmark::DoNotOptimize(WalkTexts(document));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size()));
}
BENCHMARK(BM_PugixmlParseAndWalk)->Unit(benchmark::kMillisecond);

}  // namespace
