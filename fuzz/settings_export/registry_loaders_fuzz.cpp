// Writes keys and values made from the bytes below the older installation's roots into a
// temporary machine hive, then runs every registry loader over it in each layout.
#include "settings_export/reg_constants.h"
#include "settings_export/registry_key.h"
#include "settings_export/task_loaders.h"
#include "settings_export/testing/older_installation.h"
#include "settings_export/trusted_zone_loader.h"

#include "kernel/drive_table.h"
#include "registry/hive_files.h"
#include "testing/registry_folders.h"

#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace Orvex::Migration;

constexpr std::size_t kMaxTasks = 16;
constexpr int kRootEntries[] = {0x0C, 0x5D, 0x5E, 0x5F};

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

void Fill(Input& input) {
    while (!input.empty()) {
        const std::uint8_t head = input.Byte();
        const int layout = (head >> 6) % 3;
        std::wstring key = GetRegConstant(kRootEntries[head & 3], layout);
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

std::filesystem::path MakeFolder(const char* pattern) {
    std::string name = pattern;
    if (::mkdtemp(name.data()) == nullptr) ::abort();
    return name;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The hive lives on tmpfs: every write saves it whole.
    const std::filesystem::path root = MakeFolder("/dev/shm/registry_loaders.XXXXXX");
    platform::RegistryFolders folders{root / "machine", root / "user"};
    g_machine_hive = folders.machine / "machine.reg";
    platform::testing::SetRegistryFolders(folders);
    std::filesystem::create_directories(root / "drive");
    if (!platform::SetDriveTable({{L'C', root / "drive", DRIVE_FIXED, L""}})) ::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::error_code ignored;
    std::filesystem::remove(g_machine_hive, ignored);
    Input input(data, size);
    Fill(input);
    for (int layout = 0; layout < 3; ++layout) RunLoaders(layout);
    return 0;
}
