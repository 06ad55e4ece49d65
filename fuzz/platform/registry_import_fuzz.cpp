// A .reg file imported over a registry that already holds keys and values in both hives: a
// refused or failed import leaves both hive files byte for byte as they were, and after one
// that succeeded both hives read back and export whole.
#include "kernel/winerror.h"
#include "registry/hive_files.h"
#include "registry/reg_file.h"
#include "registry/registry.h"
#include "testing/registry_folders.h"

#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

std::filesystem::path g_root;
std::filesystem::path g_machine_hive;
std::filesystem::path g_user_hive;

std::string Utf16File(std::u16string_view text) {
    std::string bytes("\xFF\xFE", 2);
    for (const char16_t unit : text) {
        bytes.push_back(static_cast<char>(unit & 0xFF));
        bytes.push_back(static_cast<char>(unit >> 8));
    }
    return bytes;
}

// What each input starts from.
const std::string kMachine = Utf16File(
    u"Windows Registry Editor Version 5.00\r\n\r\n"
    u"[HKEY_LOCAL_MACHINE\\SOFTWARE]\r\n\r\n"
    u"[HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes]\r\n\r\n"
    u"[HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\.txt]\r\n@=\"txtfile\"\r\n\"Content\"="
    u"\"text\"\r\n\r\n"
    u"[HKEY_LOCAL_MACHINE\\SOFTWARE\\Vendor]\r\n\"Path\"=\"C:\\\\Vendor\"\r\n"
    u"\"Count\"=dword:00000003\r\n\"Data\"=hex:01,02,03\r\n\r\n"
    u"[HKEY_LOCAL_MACHINE\\SOFTWARE\\Vendor\\Sub]\r\n\"Кириллица\"=\"да\"\r\n\r\n"
    u"[HKEY_LOCAL_MACHINE\\SYSTEM]\r\n\r\n");
const std::string kUser = Utf16File(
    u"Windows Registry Editor Version 5.00\r\n\r\n"
    u"[HKEY_CURRENT_USER\\Software]\r\n\r\n"
    u"[HKEY_CURRENT_USER\\Software\\Classes\\.txt]\r\n\"User\"=dword:00000001\r\n\r\n"
    u"[HKEY_CURRENT_USER\\Software\\Vendor]\r\n\"Last\"=\"x\"\r\n; kept\r\n\r\n");

std::string ReadBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const std::filesystem::path& file, const std::string& bytes) {
    // A new file each time, so the registry reads it again.
    const std::filesystem::path aside = file.string() + ".seed";
    std::ofstream(aside, std::ios::binary | std::ios::trunc) << bytes;
    std::filesystem::rename(aside, file);
}

void RemoveScratch() {
    std::error_code ignored;
    std::filesystem::remove_all(g_root, ignored);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::string pattern = "/dev/shm/registry_import.XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) ::abort();
    g_root = pattern;
    // A run that ends normally leaves nothing behind; one that crashes keeps its files.
    std::atexit(RemoveScratch);
    const platform::RegistryFolders folders{g_root / "machine", g_root / "user"};
    std::filesystem::create_directories(folders.machine);
    std::filesystem::create_directories(folders.user);
    g_machine_hive = folders.machine / "machine.reg";
    g_user_hive = folders.user / "user.reg";
    platform::testing::SetRegistryFolders(folders);
    platform::testing::SetRegistryDurableWrites(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 1 << 20) return 0;
    WriteBytes(g_machine_hive, kMachine);
    WriteBytes(g_user_hive, kUser);
    const std::filesystem::path file = g_root / "input.reg";
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    platform::RegFileError error;
    const DWORD result = platform::ImportRegFile(file, &error);
    if (result != ERROR_SUCCESS) {
        Check(!error.message.empty());
        Check(ReadBytes(g_machine_hive) == kMachine);
        Check(ReadBytes(g_user_hive) == kUser);
        return 0;
    }
    // What was saved reads back: each hive exports whole, and the export imports again.
    for (const std::filesystem::path& hive : {g_machine_hive, g_user_hive}) {
        Check(platform::ReadRegFile(ReadBytes(hive)).document.has_value());
    }
    const std::filesystem::path exported = g_root / "export.reg";
    for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
        Check(platform::ExportRegKey(root, nullptr, exported) == ERROR_SUCCESS);
        Check(platform::ImportRegFile(exported, &error) == ERROR_SUCCESS);
    }
    return 0;
}
