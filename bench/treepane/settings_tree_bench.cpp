// Loading 10,000 scan areas into the area model and exporting them again, beside what one would
// otherwise keep: a std::map from the upper-cased path to the area's settings. Two shapes: one
// folder of 10,000 files, and 100 folders of 100 files.
#include "area_node_kind.h"
#include "settings_tree.h"

#include <benchmark/benchmark.h>

#include <cwctype>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace Orvex::TreePane;

// Compares loading and exporting scan areas through CSettingsTree with doing the same through a
// std::map. Prepare supplies both benchmarks with identical areas and one shared settings object
// before the clock runs. Each area carries its path twice: as components for the tree and as
// joined text for the map. Each pass starts with an empty container, loads all the areas and
// exports them into a new OdsSettings.
struct Area {
    ComponentPath path;
    std::wstring text;
};

std::vector<Area> Areas(int folders, int files) {
    std::vector<Area> areas;
    // File names repeat from folder to folder, so only the full path is unique: with 100 folders
    // of 100 files, each file name occurs 100 times.
    for (int f = 0; f < folders; ++f) {
        for (int i = 0; i < files; ++i) {
            Area area;
            area.path = {L"C:", L"Папка " + std::to_wstring(f),
                         L"файл_" + std::to_wstring(i) + L".txt"};
            area.text = JoinPath(area.path);
            areas.push_back(std::move(area));
        }
    }
    return areas;
}

// Folds case so that paths differing only in case share a map key. towupper follows the current C
// locale, which decides whether Cyrillic letters are folded.
std::wstring Upper(const std::wstring& text) {
    std::wstring upper(text);
    for (wchar_t& c : upper) c = static_cast<wchar_t>(std::towupper(static_cast<wint_t>(c)));
    return upper;
}

// The areas of the benchmark's shape (folders, files per folder) and the settings they get.
std::vector<Area> Prepare(const benchmark::State& state, SettingsGroup& settings) {
    settings.onDemand.TimeLimit.value = 5;
    return Areas(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
}

void TreeLoadExport(benchmark::State& state) {
    SettingsGroup settings;
    const std::vector<Area> areas = Prepare(state, settings);
    for (auto _ : state) {
        // Constructing and destroying the tree falls inside the timed loop, as it does for the
        // map.
        CSettingsTree tree;
        tree.Init(8193, {{kNodeFixedDrive, L"C:"}});
        for (const Area& area : areas)
            tree.SetNodeCheck(kNodeFile, area.path, true, &settings, true);
        Orvex::Settings::OdsSettings exported;
        tree.ExportOnDemand(exported);
        benchmark::DoNotOptimize(exported.ScanScope.value.size());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long long>(areas.size()));
}

// The key is upper-cased, so the entry keeps the path in its original case for the export. Every
// entry also holds its own full copy of the settings.
struct MapEntry {
    std::wstring text;
    bool included = false;
    SettingsGroup settings;
};

void MapLoadExport(benchmark::State& state) {
    SettingsGroup settings;
    const std::vector<Area> areas = Prepare(state, settings);
    for (auto _ : state) {
        std::map<std::wstring, MapEntry> map;
        for (const Area& area : areas) {
            // A new key creates an entry; a key already present would have its entry overwritten.
            MapEntry& entry = map[Upper(area.text)];
            entry.text = area.text;
            entry.included = true;
            entry.settings = settings;
        }
        Orvex::Settings::OdsSettings exported;
        // The map yields areas in key order rather than load order, so file 10 comes before file
        // 2.
        for (const auto& [key, entry] : map) {
            auto record = boost::make_shared<Orvex::Settings::OdsSettings::ScanArea>();
            record->AreaType = 4;
            record->AreaName = entry.text;
            record->ScanSettings = entry.settings.onDemand;
            exported.ScanScope.value.push_back(std::move(record));
        }
        benchmark::DoNotOptimize(exported.ScanScope.value.size());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long long>(areas.size()));
}

}  // namespace

// Both shapes hold 10,000 areas (1 × 10,000 and 100 × 100), so their item rates compare directly.
BENCHMARK(TreeLoadExport)->Args({1, 10000})->Args({100, 100})->Unit(benchmark::kMillisecond);
BENCHMARK(MapLoadExport)->Args({1, 10000})->Args({100, 100})->Unit(benchmark::kMillisecond);
