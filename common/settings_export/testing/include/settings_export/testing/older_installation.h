// An older installation's registry for tests: a table of keys and values written below
// HKEY_LOCAL_MACHINE, and one typical installation per layout.
#pragma once

#include "kernel/types.h"

#include <string>
#include <vector>

namespace Orvex::Migration::testing {

// One value (or, with key_only, just the key) below HKEY_LOCAL_MACHINE.
struct RegistryEntry {
    std::wstring key;
    std::wstring name;
    DWORD type = 0;
    std::vector<unsigned char> data;
    bool key_only = false;
};

RegistryEntry KeyEntry(std::wstring key);
RegistryEntry DwordEntry(std::wstring key, std::wstring name, DWORD value);
// Text with its terminator, as REG_SZ or the type given.
RegistryEntry StringEntry(std::wstring key, std::wstring name, const std::wstring& text,
                          DWORD type = 1);
// Raw bytes of any type.
RegistryEntry RawEntry(std::wstring key, std::wstring name, DWORD type,
                       std::vector<unsigned char> data);

// Writes the entries with RegCreateKeyExW and RegSetValueExW; the first Win32 error, or 0.
LONG WriteEntries(const std::vector<RegistryEntry>& entries);

// The executable that the typical installation trusts.
inline constexpr const wchar_t* kTrustedExecutable = L"C:\\Tools\\agent.exe";

// A typical installation in the layout: an on-demand task "Scan_My_Computer" with a weekly
// schedule, a suspend window and a run-as account; the real-time task "File_Monitoring"; the
// "Updater" profile; two exclusion rules; one trusted process (kTrustedExecutable).
std::vector<RegistryEntry> TypicalInstallation(int layout);

}  // namespace Orvex::Migration::testing
