/*
 * Builds the registry of an older installation as plain in-memory entries, then writes them below
 * HKEY_LOCAL_MACHINE. The entry helpers turn numbers and text into the raw bytes that
 * RegSetValueExW takes, and TypicalInstallation combines them into one table. Key and value names
 * come from GetRegConstant by index and layout, so the same table serves each layout. Building a
 * table does not touch the registry; that happens when the caller passes it to WriteEntries.
 */
#include "settings_export/testing/older_installation.h"

#include "settings_export/reg_constants.h"

#include "kernel/winerror.h"
#include "registry/registry.h"

#include <cstring>

namespace Orvex::Migration::testing {

// The key_only flag, not the empty name, is what makes WriteEntries skip the value: an empty name
// without it would set the key's default value.
RegistryEntry KeyEntry(std::wstring key) { return {std::move(key), L"", REG_NONE, {}, true}; }

RegistryEntry DwordEntry(std::wstring key, std::wstring name, DWORD value) {
    // The bytes keep the machine's own order, as REG_DWORD expects: on a little-endian machine
    // 7200 (0x1C20) becomes 20 1C 00 00.
    std::vector<unsigned char> data(sizeof value);
    std::memcpy(data.data(), &value, sizeof value);
    return {std::move(key), std::move(name), REG_DWORD, std::move(data), false};
}

RegistryEntry StringEntry(std::wstring key, std::wstring name, const std::wstring& text,
                          DWORD type) {
    // The extra character is the terminator that c_str() supplies, so L"ods" takes 4 *
    // sizeof(wchar_t) bytes and an empty text still stores one character.
    std::vector<unsigned char> data((text.size() + 1) * sizeof(wchar_t));
    std::memcpy(data.data(), text.c_str(), data.size());
    return {std::move(key), std::move(name), type, std::move(data), false};
}

RegistryEntry RawEntry(std::wstring key, std::wstring name, DWORD type,
                       std::vector<unsigned char> data) {
    return {std::move(key), std::move(name), type, std::move(data), false};
}

// Stops at the first failure without rolling back, so the entries before it stay in the registry.
LONG WriteEntries(const std::vector<RegistryEntry>& entries) {
    for (const RegistryEntry& entry : entries) {
        HKEY key = nullptr;
        // An existing key is opened and missing parents are created, so entries may share a key
        // and a sub-key may come before its parent.
        LONG status =
            RegCreateKeyExW(HKEY_LOCAL_MACHINE, entry.key.c_str(), 0, nullptr,
                            REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key, nullptr);
        if (status != ERROR_SUCCESS) return status;
        if (!entry.key_only) {
            status = RegSetValueExW(key, entry.name.c_str(), 0, entry.type, entry.data.data(),
                                    static_cast<DWORD>(entry.data.size()));
        }
        // The key is closed before the status is checked, so a failed value write does not leak
        // the handle.
        RegCloseKey(key);
        if (status != ERROR_SUCCESS) return status;
    }
    return ERROR_SUCCESS;
}

std::vector<RegistryEntry> TypicalInstallation(int layout) {
    // The indexes stay the same for each layout; the layout changes only the text they give.
    const auto name = [layout](int index) { return GetRegConstant(index, layout); };
    const std::wstring scan = name(0x0C) + L"\\" + name(0x2A);
    const std::wstring schedule = scan + L"\\" + name(0x07);
    const std::wstring monitor = name(0x0C) + L"\\" + name(0x0A);
    const std::wstring rules = name(0x5D);
    const std::wstring process = name(0x5F) + L"\\0";
    // Keys are relative to HKEY_LOCAL_MACHINE and so have no leading backslash. List items are
    // sub-keys numbered from 0. The two rules differ in shape on purpose: rule 0 has the sub-key
    // 0x62, rule 1 has the value 0x65 and the sub-key 0x66.
    return {
        DwordEntry(scan, name(0x77), 1),
        StringEntry(scan, name(0x7B), L"ods"),
        DwordEntry(scan, name(0x7C), 1),
        StringEntry(scan, name(0x78), L"Полная проверка"),
        StringEntry(scan, name(0x79), L"full_scan"),
        DwordEntry(schedule, name(0x49), 1),
        DwordEntry(schedule, name(0x4A), 3),
        DwordEntry(schedule, name(0x4E), 1),
        DwordEntry(schedule, name(0x52), 1),
        DwordEntry(schedule, name(0x55), 1),
        DwordEntry(schedule, name(0x5B), 1),
        DwordEntry(schedule, name(0x5A), 7200),
        DwordEntry(scan + L"\\" + name(0x56), name(0x57), 1),
        DwordEntry(scan + L"\\" + name(0x56), name(0x58), 3600),
        DwordEntry(scan + L"\\" + name(0x56), name(0x59), 7200),
        DwordEntry(scan + L"\\" + name(0x74), name(0x75), 1),
        StringEntry(scan + L"\\" + name(0x74), name(0x76), L"DOMAIN\\scanner"),
        DwordEntry(monitor, name(0x77), 1),
        StringEntry(monitor, name(0x7B), L"oas"),
        DwordEntry(monitor, name(0x7C), 1),
        StringEntry(monitor, name(0x78), L"Постоянная защита"),
        DwordEntry(monitor + L"\\" + name(0x07), name(0x49), 1),
        DwordEntry(monitor + L"\\" + name(0x07), name(0x4A), 6),
        DwordEntry(monitor + L"\\" + name(0x07), name(0x55), 0),
        StringEntry(name(0x2F), name(0x7B), L"updater"),
        DwordEntry(name(0x2F), name(0x7C), 1),
        DwordEntry(rules + L"\\0", name(0x60), 1),
        DwordEntry(rules + L"\\0", name(0x61), 0x01),
        StringEntry(rules + L"\\0", name(0x64), L"Temporary files"),
        StringEntry(rules + L"\\0\\" + name(0x62), name(0x63), L"C:\\Temp\\"),
        DwordEntry(rules + L"\\0\\" + name(0x62), name(0x6B), 1),
        DwordEntry(rules + L"\\1", name(0x60), 0),
        DwordEntry(rules + L"\\1", name(0x61), 0x06),
        StringEntry(rules + L"\\1", name(0x64), L"Test threats"),
        StringEntry(rules + L"\\1", name(0x65), L"not-a-virus:*"),
        StringEntry(rules + L"\\1\\" + name(0x66), name(0x67), L"ods"),
        DwordEntry(process, name(0x6C), 1),
        StringEntry(process, name(0x6D), kTrustedExecutable),
    };
}

}  // namespace Orvex::Migration::testing
