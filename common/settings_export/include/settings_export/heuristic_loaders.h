// The loaders of an older installation's code-emulation switch and level, which complete
// converted scan settings, and of its automatic blocking of users.
#pragma once

#include "settings/app_settings_v6.h"
#include "settings/ods_settings.h"
#include "settings/protection_policy.h"
#include "settings_export/data_loader.h"
#include "settings_export/registry_key.h"

#include <memory>
#include <string>

namespace Orvex::Migration {

// Kinds of the heuristic analyzer loader.
inline constexpr int kHeuristicRealTimeTask = 0;
inline constexpr int kHeuristicStartupScan = 1;
inline constexpr int kHeuristicComputerScan = 2;

// Writes "UseHeuristicAnalyzer" and "HeuristicAnalyzerLevel" of T (value and lock only).
template <class T>
class HeuristicAnalyzerSettingsLoader final : public DataLoader<T> {
public:
    // The task's profile key (never empty), one of the kinds above, the layout of its tables.
    HeuristicAnalyzerSettingsLoader(std::shared_ptr<DataKey> profile, int kind, int layout)
        : layout_(layout), profile_(std::move(profile)), kind_(kind) {}
    HeuristicAnalyzerSettingsLoader(const HeuristicAnalyzerSettingsLoader&) = delete;
    HeuristicAnalyzerSettingsLoader& operator=(const HeuristicAnalyzerSettingsLoader&) = delete;

    // True without reading in layout 0, which stores no emulation values; true with the analyzer
    // on at level 1 for a scan without "EmulEnable". False when a key or value the kind needs
    // does not read or "EmulValue" has no level.
    bool Load(T& out) override;

private:
    const int layout_;
    const std::shared_ptr<DataKey> profile_;
    const int kind_;
};

// The "BanUser" values of the real-time protection profile's settings key (entry 0x71).
class HostBlockingSettingsLoader final
    : public DataLoader<Settings::Version6::HostBlockingSettings> {
public:
    explicit HostBlockingSettingsLoader(int layout) : layout_(layout) {}

    // True with the record untouched when the key is missing; false when "BanUser" or
    // "BanUserPeriod" does not read, "Enabled" and "AutoBlockEnabled" set in the latter case.
    // The period in minutes becomes seconds, 0xFFFFFFFF at most.
    bool Load(Settings::Version6::HostBlockingSettings& out) override;

private:
    const int layout_;
};

// The level of an older "EmulValue" for the kind; 0 when it has none.
LONG HeuristicLevelOf(int kind, DWORD emul_value);

// 0 when the host blocking loader reads the record, else 1; the key name is not used.
int LoadHostBlockingSettingsV6(const std::wstring& key_name,
                               Settings::Version6::HostBlockingSettings& out, int layout);

}  // namespace Orvex::Migration
