// The loader of an older installation's trusted zone: its exclusion rules and its trusted
// processes, each hashed from the executable on this computer.
#pragma once

#include "settings/app_settings_v6.h"
#include "settings_export/data_loader.h"

#include "registry/registry.h"

#include <boost/smart_ptr/shared_ptr.hpp>

#include <string>

namespace Orvex::Migration {

class TrustedZoneSettingsLoader final : public DataLoader<Settings::Version6::TrustedZoneSettings> {
public:
    explicit TrustedZoneSettingsLoader(int layout) : layout_(layout) {}

    // Appends the rules and the processes found; always true. A rule whose key cannot be
    // opened and a process that cannot be read or hashed are left out.
    bool Load(Settings::Version6::TrustedZoneSettings& out) override;

private:
    const int layout_;
};

// The exclusion rule in the sub-key name of parent, with the values read up to the first that
// does not read; empty when the sub-key cannot be opened.
boost::shared_ptr<Settings::Version6::TrustedZoneSettings::ExclusionRule> ReadExclusionRule(
    HKEY parent, const std::wstring& name, int layout);

}  // namespace Orvex::Migration
