// The registry with many values in one key (the argument): loading its hive, importing a .reg
// file of them, beside a std::map and a std::unordered_map of case-folded names loaded from the
// same text. Then where a single change spends its time (the whole hive rewritten, the flush to
// the disk), and enumerating the values and sub-keys of such a key.
#include "kernel/winerror.h"
#include "registry/reg_file.h"
#include "registry/registry.h"
#include "testing/registry_folders.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <locale.h>
#include <stdlib.h>
#include <unistd.h>
#include <wctype.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

constexpr wchar_t kKey[] = L"SOFTWARE\\Bench";

std::vector<BYTE> TextData(const std::wstring& text) {
    std::vector<BYTE> data;
    for (const wchar_t character : text + L'\0') {
        data.push_back(static_cast<BYTE>(character & 0xFF));
        data.push_back(static_cast<BYTE>((character >> 8) & 0xFF));
    }
    return data;
}

std::wstring ValueName(int index) { return L"Value" + std::to_wstring(index); }

// A .reg text of one key with count text values (and count sub-keys when asked).
std::string RegText(const std::wstring& root, int count, bool subkeys,
                    const std::wstring& key = kKey) {
    platform::RegFileDocument document;
    platform::RegFileSection section;
    section.path = root + L"\\" + key;
    for (int i = 0; i < count; ++i) {
        section.entries.emplace_back(platform::RegFileValue{
            ValueName(i), REG_SZ, TextData(L"text of value " + std::to_wstring(i)), false});
    }
    const std::wstring parent = section.path + L"\\Key";
    document.sections.push_back(std::move(section));
    for (int i = 0; subkeys && i < count; ++i) {
        platform::RegFileSection child;
        child.path = parent + std::to_wstring(i);
        document.sections.push_back(std::move(child));
    }
    return platform::WriteRegFile(document);
}

void WriteBytes(const std::filesystem::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

std::string ReadBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A registry of its own in a temporary folder for the whole run.
struct Folders {
    std::filesystem::path root;
    std::filesystem::path hive;
    Folders() {
        std::string pattern = (std::filesystem::temp_directory_path() / "regbench.XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        root = pattern;
        platform::RegistryFolders folders{root / "machine", root / "user"};
        std::filesystem::create_directories(folders.machine);
        std::filesystem::create_directories(folders.user);
        hive = folders.machine / "machine.reg";
        platform::testing::SetRegistryFolders(folders);
    }
    ~Folders() { std::filesystem::remove_all(root); }
};

Folders& Shared() {
    static Folders folders;
    return folders;
}

// Puts a new hive file in place (a new file, so the registry reads it again).
void PlaceHive(const std::string& bytes, const std::filesystem::path& hive = Shared().hive) {
    const std::filesystem::path aside = hive.string() + ".bench";
    WriteBytes(aside, bytes);
    std::filesystem::rename(aside, hive);
}

std::wstring Fold(std::wstring_view name) {
    static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
    std::wstring folded(name);
    for (wchar_t& character : folded) {
        character = static_cast<wchar_t>(towupper_l(static_cast<wint_t>(character), locale));
    }
    return folded;
}

void Report(benchmark::State& state) {
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_RegistryLoad(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const std::string bytes = RegText(L"HKEY_LOCAL_MACHINE", count, false);
    const std::wstring last = ValueName(count - 1);
    for (auto _ : state) {
        state.PauseTiming();
        PlaceHive(bytes);
        state.ResumeTiming();
        DWORD size = 0;
        if (RegGetValueW(HKEY_LOCAL_MACHINE, kKey, last.c_str(), RRF_RT_REG_SZ, nullptr, nullptr,
                         &size) != ERROR_SUCCESS) {
            state.SkipWithError("the value is missing");
        }
    }
    Report(state);
}
BENCHMARK(BM_RegistryLoad)->Unit(benchmark::kMillisecond)->Arg(2000)->Arg(20000);

// Imports file over a fresh copy of the hive text each time.
void TimeImports(benchmark::State& state, const std::string& hive,
                 const std::filesystem::path& file) {
    for (auto _ : state) {
        state.PauseTiming();
        PlaceHive(hive);
        state.ResumeTiming();
        if (platform::ImportRegFile(file, nullptr) != ERROR_SUCCESS) {
            state.SkipWithError("the import failed");
        }
    }
    Report(state);
}

void BM_RegistryImport(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const std::filesystem::path file = Shared().root / "import.reg";
    WriteBytes(file, RegText(L"HKLM", count, false));
    TimeImports(state, RegText(L"HKEY_LOCAL_MACHINE", 0, false), file);
}
BENCHMARK(BM_RegistryImport)->Unit(benchmark::kMillisecond)->Arg(2000)->Arg(20000);

// An import that deletes every value of a key of range(0) values, first to last.
void BM_RegistryImportRemoval(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    platform::RegFileDocument document;
    platform::RegFileSection section;
    section.path = std::wstring(L"HKLM\\") + kKey;
    for (int i = 0; i < count; ++i) {
        section.entries.emplace_back(platform::RegFileValue{ValueName(i), REG_SZ, {}, true});
    }
    document.sections.push_back(std::move(section));
    const std::filesystem::path file = Shared().root / "removal.reg";
    WriteBytes(file, platform::WriteRegFile(document));
    TimeImports(state, RegText(L"HKEY_LOCAL_MACHINE", count, false), file);
}
BENCHMARK(BM_RegistryImportRemoval)->Unit(benchmark::kMillisecond)->Arg(2000)->Arg(20000);

// The same text read into a map of case-folded names, as a program without the registry would.
template <class Map>
void LoadMap(const std::filesystem::path& file, Map& map) {
    const platform::RegFileReadResult read = platform::ReadRegFile(ReadBytes(file));
    if (!read.document) std::abort();
    for (const platform::RegFileSection& section : read.document->sections) {
        for (const platform::RegFileEntry& entry : section.entries) {
            if (const auto* value = std::get_if<platform::RegFileValue>(&entry)) {
                map[Fold(value->name)] = *value;
            }
        }
    }
}

template <class Map>
void BM_MapLoad(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const std::filesystem::path file = Shared().root / "map.reg";
    WriteBytes(file, RegText(L"HKEY_LOCAL_MACHINE", count, false));
    for (auto _ : state) {
        Map map;
        LoadMap(file, map);
        if (map.find(Fold(ValueName(count - 1))) == map.end()) state.SkipWithError("missing");
    }
    Report(state);
}
BENCHMARK_TEMPLATE(BM_MapLoad, std::map<std::wstring, platform::RegFileValue>)
    ->Unit(benchmark::kMillisecond)
    ->Arg(2000)
    ->Arg(20000);
BENCHMARK_TEMPLATE(BM_MapLoad, std::unordered_map<std::wstring, platform::RegFileValue>)
    ->Unit(benchmark::kMillisecond)
    ->Arg(2000)
    ->Arg(20000);

// Import's counterpart: the map loaded, then written back whole and flushed, as a save does.
void BM_MapImport(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const std::filesystem::path file = Shared().root / "map.reg";
    const std::filesystem::path saved = Shared().root / "map_saved.reg";
    WriteBytes(file, RegText(L"HKEY_LOCAL_MACHINE", count, false));
    for (auto _ : state) {
        std::unordered_map<std::wstring, platform::RegFileValue> map;
        LoadMap(file, map);
        platform::RegFileDocument document;
        platform::RegFileSection section;
        section.path = std::wstring(L"HKEY_LOCAL_MACHINE\\") + kKey;
        for (auto& [folded, value] : map) section.entries.emplace_back(value);
        document.sections.push_back(std::move(section));
        const std::string bytes = platform::WriteRegFile(document);
        const int fd = ::open(saved.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0 ||
            ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) ||
            ::fsync(fd) != 0) {
            state.SkipWithError("the save failed");
        }
        if (fd >= 0) ::close(fd);
    }
    Report(state);
}
BENCHMARK(BM_MapImport)->Unit(benchmark::kMillisecond)->Arg(2000)->Arg(20000);

// One RegSetValueExW into a key of range(0) values: the hive is read again under its lock and
// saved whole; range(1) says whether the save is flushed to the disk.
void BM_RegistrySetValue(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    PlaceHive(RegText(L"HKEY_LOCAL_MACHINE", count, false));
    const bool previous = platform::testing::SetRegistryDurableWrites(state.range(1) != 0);
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) {
        state.SkipWithError("the key is missing");
        return;
    }
    DWORD number = 0;
    for (auto _ : state) {
        ++number;
        if (RegSetValueExW(key, L"Changed", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number),
                           sizeof number) != ERROR_SUCCESS) {
            state.SkipWithError("the change failed");
        }
    }
    RegCloseKey(key);
    platform::testing::SetRegistryDurableWrites(previous);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RegistrySetValue)
    ->Unit(benchmark::kMicrosecond)
    ->ArgNames({"values", "durable"})
    ->Args({100, 1})
    ->Args({100, 0})
    ->Args({20000, 1})
    ->Args({20000, 0});

// Every value of the key through RegEnumValueW, and every sub-key through RegEnumKeyExW;
// range(1) set: the key under HKEY_CLASSES_ROOT, the machine's copy with the entries and the
// user's with the first value and sub-key again (so both copies are merged).
void BM_RegistryEnumerate(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const bool classes = state.range(1) != 0;
    const std::filesystem::path user_hive = Shared().root / "user" / "user.reg";
    HKEY root = HKEY_LOCAL_MACHINE;
    std::wstring path = kKey;
    if (classes) {
        PlaceHive(RegText(L"HKEY_LOCAL_MACHINE", count, true, L"SOFTWARE\\Classes\\Bench"));
        PlaceHive(RegText(L"HKEY_CURRENT_USER", 1, true, L"Software\\Classes\\Bench"), user_hive);
        root = HKEY_CLASSES_ROOT;
        path = L"Bench";
    } else {
        PlaceHive(RegText(L"HKEY_LOCAL_MACHINE", count, true));
    }
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
        state.SkipWithError("the key is missing");
        return;
    }
    std::vector<wchar_t> name(256);
    for (auto _ : state) {
        DWORD found = 0;
        for (DWORD index = 0;; ++index) {
            DWORD chars = static_cast<DWORD>(name.size());
            if (RegEnumValueW(key, index, name.data(), &chars, nullptr, nullptr, nullptr,
                              nullptr) != ERROR_SUCCESS) {
                break;
            }
            ++found;
        }
        for (DWORD index = 0;; ++index) {
            DWORD chars = static_cast<DWORD>(name.size());
            if (RegEnumKeyExW(key, index, name.data(), &chars, nullptr, nullptr, nullptr,
                              nullptr) != ERROR_SUCCESS) {
                break;
            }
            ++found;
        }
        if (found != 2u * static_cast<DWORD>(count)) state.SkipWithError("entries are missing");
    }
    RegCloseKey(key);
    if (classes) std::filesystem::remove(user_hive);
    Report(state);
}
BENCHMARK(BM_RegistryEnumerate)
    ->Unit(benchmark::kMillisecond)
    ->ArgNames({"entries", "classes"})
    ->Args({2000, 0})
    ->Args({20000, 0})
    ->Args({2000, 1})
    ->Args({20000, 1});

}  // namespace
