// A settings import of about 10 MB: the import sheet's file check and request with the
// stand-in's import of the same file, against the settings-file reader's Load and listing of the
// file (what any import has to do at least), in one run.
#include "import_sheet.h"

#include "datastruct/variant_helpers.h"
#include "service/service.h"
#include "settings/app_settings_ser.h"
#include "settings/settings_holder.h"
#include "settings/trusted_zone_settings.h"
#include "settings_export/xml_settings_builder.h"
#include "settings_export/xml_settings_extractor.h"

#include "com/owners.h"
#include "crypt/protect_key_folder.h"

#include <benchmark/benchmark.h>
#include <boost/smart_ptr/make_shared.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace S = Orvex::Settings;

struct Folder {
    Folder() {
        std::error_code error;
        // /dev/shm is held in memory on Linux, which keeps disk speed out of the timings. Where it
        // is absent, is_directory returns false without throwing and the temporary folder is used.
        const std::filesystem::path base = std::filesystem::is_directory("/dev/shm", error)
                                               ? std::filesystem::path("/dev/shm")
                                               : std::filesystem::temp_directory_path();
        std::string pattern = (base / "bench.XXXXXX").string();
        // mkdtemp replaces the six X characters in place, so it needs the string's own writable
        // buffer, and pattern holds the real folder name afterwards.
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        path = pattern;
    }
    ~Folder() {
        std::error_code ignored;
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::filesystem::remove_all(path, ignored);
    }
    std::filesystem::path path;
};

// A settings file whose trusted zone holds rules enough for about 10 MB.
std::filesystem::path MakeFile(const std::filesystem::path& folder) {
    S::TrustedZoneSettings zone;
    // About 10 MB over 13,000 rules comes to some 770 bytes of file for each rule, far more than
    // its path alone.
    for (int i = 0; i < 13000; ++i) {
        auto rule = boost::make_shared<S::TrustedZoneSettings::ExclusionRule>();
        rule->Objects = {boost::make_shared<S::TrustedZoneSettings::ExclusionRule::Object>(
            3, L"C:\\Data\\Folder number " + std::to_wstring(i) + L"\\files of the rule\\")};
        zone.ExclutionRules.value.push_back(rule);
    }
    const auto builder = Orvex::CreateXmlSettingsBuilder();
    builder->Create("8.0.2.77");
    builder->SetProductInfo(L"Антивирус");
    builder->AddAppSettings(std::make_shared<S::AppSettingsHolder<S::TrustedZoneSettings>>(zone));
    std::vector<unsigned char> bytes;
    // The file is built whole in memory and then written in one call.
    builder->Save(0, bytes);
    const auto path = folder / "settings.xml";
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return path;
}

struct Fixture {
    Fixture() {
        // The key folder is set before the service is opened, so keys go to the benchmark's own
        // folder from the start.
        platform::SetDataProtectionKeyFolder(folder.path / "keys");
        Orvex::Service::ServiceOptions options;
        options.data_folder = folder.path / "data";
        if (FAILED(Orvex::Service::Service::Open(options, &service)) ||
            FAILED(service->CreateController(BLGate::IID_IController, controller.put_void()))) {
            std::abort();
        }
        path = MakeFile(folder.path);
    }
    // Declared first so that it is destroyed last: the controller is released and the service let
    // go before their folder is removed.
    Folder folder;
    std::shared_ptr<Orvex::Service::Service> service;
    platform::com_ptr<BLGate::IController> controller;
    std::filesystem::path path;
};

Fixture& Shared() {
    // Made once, on the first call, and used by both benchmarks, so they read the same file.
    // Neither calls it inside its timed loop.
    static Fixture fixture;
    return fixture;
}

void BM_Import_SheetAndStandIn(benchmark::State& state) {
    Fixture& fixture = Shared();
    for (auto _ : state) {
        // The sheet is given an empty connection and is never shown. It only checks the file and
        // builds the request, which then goes straight to the controller.
        Orvex::ImportSettingsPropSheet sheet{Orvex::ConnectionHolder()};
        if (!sheet.CheckImportFile(fixture.path.wstring())) std::abort();
        platform::unique_variant request;
        platform::unique_variant file;
        if (!sheet.BuildImportRequest(request.put()) ||
            !BinaryToVariant(sheet.fileContent(), file.put())) {
            std::abort();
        }
        platform::unique_variant results;
        // Compared with S_OK and not tested with FAILED, so a success code such as S_FALSE also
        // ends the run.
        if (fixture.controller->ImportSettings(*request.get(), *file.get(), results.put()) !=
            S_OK) {
            std::abort();
        }
        benchmark::DoNotOptimize(results.get());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(std::filesystem::file_size(fixture.path)));
}
BENCHMARK(BM_Import_SheetAndStandIn)->Unit(benchmark::kMillisecond);

void BM_Import_ReaderLoadAndList(benchmark::State& state) {
    Fixture& fixture = Shared();
    for (auto _ : state) {
        // The file is read anew in each iteration, so the reading counts in the time along with
        // the parsing.
        std::ifstream in(fixture.path, std::ios::binary);
        const std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(in), {}};
        const auto reader = Orvex::CreateXmlSettingsExtractor();
        reader->Load(0, bytes);
        std::vector<int> sections;
        reader->GetAppSectionList(sections);
        std::vector<GUID> tasks;
        reader->GetTaskList(tasks);
        std::vector<std::wstring> names;
        // The values are 0x1001, 0x2001 and 0x201 in hexadecimal. MakeFile adds no templates, so
        // these calls time the lookup rather than the copying of names.
        for (const int type : {4097, 8193, 513}) reader->GetTemplateList(type, names);
        benchmark::DoNotOptimize(reader->HasUserPermissions());
        benchmark::DoNotOptimize(sections.data());
    }
    // Both benchmarks count the size of the same file once for each iteration, so their byte rates
    // compare directly.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(std::filesystem::file_size(fixture.path)));
}
BENCHMARK(BM_Import_ReaderLoadAndList)->Unit(benchmark::kMillisecond);

}  // namespace
