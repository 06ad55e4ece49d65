// Writes keys and values made from the bytes below the older installation's roots into a
// temporary machine hive, then runs every registry loader and migration entry point over it in
// each layout the keys were named in (the last layout also without its tables).
#include "product_error/product_error.h"
#include "settings_export/heuristic_loaders.h"
#include "settings_export/reg_constants.h"
#include "settings_export/registry_key.h"
#include "settings_export/scan_settings_loaders.h"
#include "settings_export/task_loaders.h"
#include "settings_export/task_migration.h"
#include "settings_export/testing/older_installation.h"
#include "settings_export/trusted_zone_loader.h"
#include "settings_export/update_settings_loaders.h"

#include "kernel/drive_table.h"
#include "registry/hive_files.h"
#include "testing/registry_folders.h"

#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace Orvex::Migration;

constexpr std::size_t kMaxTasks = 16;
constexpr int kRootEntries[] = {0x0C, 0x5D, 0x5E, 0x5F};
// Chosen by bit 4 of an entry's head: the product's root, the updater, real-time protection.
constexpr int kMoreRootEntries[] = {0x00, 0x2F, 0x0B, 0x71};
// The task types the settings entry points are given; 0x1004 has no previous-version holder.
constexpr std::uint32_t kTaskTypes[] = {0x1001, 0x1002, 0x1004, 0x2001, 0x2002,
                                        0x4001, 0x4002, 0x4003, 0x4004};

std::filesystem::path g_machine_hive;

class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool empty() const { return at_ >= size_; }
    std::uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }

    // A table name (high bit clear) or up to 16 arbitrary characters.
    std::wstring Name(int layout) {
        const std::uint8_t choice = Byte();
        if ((choice & 0x80) == 0) return GetRegConstant(choice, layout);
        std::wstring name;
        for (int i = 0; i <= (choice & 0x0F); ++i) name += static_cast<wchar_t>(Byte());
        return name;
    }

    std::vector<unsigned char> Bytes(std::size_t count) {
        std::vector<unsigned char> bytes;
        while (count-- > 0 && !empty()) bytes.push_back(Byte());
        return bytes;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

// Writes the entries; returns the layouts they were named in, one bit each.
unsigned Fill(Input& input) {
    unsigned layouts = 0;
    while (!input.empty()) {
        const std::uint8_t head = input.Byte();
        const int layout = (head >> 6) % 3;
        layouts |= 1u << layout;
        const int root = (head & 0x10) != 0 ? kMoreRootEntries[head & 3] : kRootEntries[head & 3];
        std::wstring key = GetRegConstant(root, layout);
        const int depth = (head >> 2) & 3;
        for (int i = 0; i < depth; ++i) {
            const std::wstring part = input.Name(layout);
            if (!part.empty()) key += L"\\" + part;
        }
        const std::wstring name = input.Name(layout);
        const DWORD type = input.Byte() % 12;
        std::vector<unsigned char> data = input.Bytes(input.Byte());
        // Entries the registry refuses (a bad name, text of no whole character) are skipped.
        testing::WriteEntries({testing::RawEntry(key, name, type, std::move(data))});
    }
    return layouts;
}

void RunLoaders(int layout) {
    const std::wstring profiles_path = GetRegConstant(0x0C, layout);
    if (const std::shared_ptr<DataKey> profiles =
            OpenRegistryKey(HKEY_LOCAL_MACHINE, profiles_path)) {
        std::vector<std::wstring> tasks;
        profiles->EnumSubKeys(tasks);
        if (tasks.size() > kMaxTasks) tasks.resize(kMaxTasks);
        for (const std::wstring& task : tasks) {
            const std::wstring key = profiles_path + L"\\" + task;
            Orvex::TaskPersistentInfo info;
            TaskPersistentInfoLoader(key, layout).Load(info);
            Orvex::Settings::TaskSchedule schedule;
            TaskScheduleLoader(key, layout).Load(schedule);
            Orvex::Settings::TaskRunAsInfo runas;
            RunAsInfoLoader(key, layout).Load(runas);
        }
    }
    Orvex::Settings::Version6::TrustedZoneSettings zone;
    TrustedZoneSettingsLoader(layout).Load(zone);
}

template <class Record>
void RunHeuristic(const std::shared_ptr<DataKey>& profile, int layout) {
    for (int kind = 0; kind <= 3; ++kind) {
        Record record;
        HeuristicAnalyzerSettingsLoader<Record>(profile, kind, layout).Load(record);
    }
}

// Every entry point of the migration, for every kind, over the same hive.
void RunMigration(int layout) {
    namespace V6 = Orvex::Settings::Version6;
    FullTaskContextV6List older;
    LoadOlderTasks(older, layout);
    if (older.size() > kMaxTasks) older.resize(kMaxTasks);
    for (int kind = -1; kind <= 6; ++kind) {
        FullTaskContextV6List v6;
        LoadPredefinedTaskV6(kind, v6, layout);
        FullTaskContextList current;
        LoadPredefinedTask(kind, current, layout);
    }
    std::vector<std::wstring> names{GetRegConstant(0x0A, layout), GetRegConstant(0x2A, layout),
                                    GetRegConstant(0x2B, layout), GetRegConstant(0x2E, layout)};
    for (const auto& context : older) names.push_back(context->KeyName);
    for (const std::wstring& name : names) {
        FullTaskContextV6 context;
        LoadTaskContext(name, context, layout);
        IsOdsTaskOfOrigin2(name, layout);
        HasAdminFlag0x10(name, layout);
        for (const std::uint32_t type : kTaskTypes) {
            // A type without a holder raises the factory's error by design.
            try {
                std::shared_ptr<V6::TaskSettingsHolderBase> v6;
                LoadTaskSettingsV6(name, type, layout, v6);
            } catch (const Orvex::ProductError&) {
            }
            try {
                std::shared_ptr<Orvex::Settings::TaskSettingsHolderBase> current;
                LoadTaskSettings(name, type, layout, current);
            } catch (const Orvex::ProductError&) {
            }
        }
        V6::OdsSettings ods;
        LoadOdsSettingsV6(name, ods, layout);
        if (const std::shared_ptr<DataKey> profile =
                OpenRegistryKey(HKEY_LOCAL_MACHINE, GetRegConstant(0x0C, layout) + L"\\" + name)) {
            RunHeuristic<Orvex::Settings::OdsSettings>(profile, layout);
        }
    }
    V6::OasSettings oas;
    LoadOasSettingsV6(L"", oas, layout);
    V6::UpdateBasesSettings bases;
    LoadUpdateBasesSettingsV6(L"", bases, layout);
    V6::UpdateComponentsSettings modules;
    LoadUpdateComponentsSettingsV6(L"", modules, layout);
    V6::RetranslateUpdatesSettings copy;
    LoadRetranslateUpdatesSettingsV6(L"", copy, layout);
    V6::TrustedZoneSettings zone;
    LoadTrustedZoneSettingsV6(L"", zone, layout);
    V6::HostBlockingSettings blocking;
    LoadHostBlockingSettingsV6(L"", blocking, layout);
    if (const std::shared_ptr<DataKey> profile =
            OpenRegistryKey(HKEY_LOCAL_MACHINE, GetRegConstant(0x0B, layout))) {
        RunHeuristic<Orvex::Settings::OasSettings>(profile, layout);
        RunHeuristic<Orvex::Settings::OasPolicy>(profile, layout);
    }
}

std::filesystem::path MakeFolder(const char* pattern) {
    std::string name = pattern;
    if (::mkdtemp(name.data()) == nullptr) ::abort();
    return name;
}

std::filesystem::path g_root;

void RemoveScratch() {
    std::error_code ignored;
    std::filesystem::remove_all(g_root, ignored);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The hive lives on tmpfs and is saved without a flush: every write saves it whole.
    const std::filesystem::path root = MakeFolder("/dev/shm/registry_loaders.XXXXXX");
    // A run that ends normally leaves nothing behind; one that crashes keeps its files.
    g_root = root;
    std::atexit(RemoveScratch);
    platform::RegistryFolders folders{root / "machine", root / "user"};
    g_machine_hive = folders.machine / "machine.reg";
    platform::testing::SetRegistryFolders(folders);
    platform::testing::SetRegistryDurableWrites(false);
    std::filesystem::create_directories(root / "drive");
    if (!platform::SetDriveTable({{L'C', root / "drive", DRIVE_FIXED, L""}})) ::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::error_code ignored;
    std::filesystem::remove(g_machine_hive, ignored);
    Input input(data, size);
    // The loaders of a layout read only its names, so those of layouts the input wrote nothing
    // in would see an empty hive; layout 3 reads the names of layout 2 without its tables.
    unsigned layouts = Fill(input);
    if (layouts == 0) layouts = 0x7;
    if ((layouts & 0x4) != 0) layouts |= 0x8;
    for (int layout = 0; layout <= 3; ++layout) {
        if ((layouts & (1u << layout)) == 0) continue;
        if (layout < 3) RunLoaders(layout);
        RunMigration(layout);
    }
    return 0;
}
