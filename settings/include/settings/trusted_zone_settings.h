// The trusted zone (exclusion rules by object and threat-name mask, trusted processes) and the
// blocking of network computers. Lists hold their records by shared pointers and copy them.
#pragma once

#include "settings/lockable.h"
#include "settings/shared_list.h"

#include "kernel/types.h"

#include <string>
#include <utility>
#include <vector>

namespace Orvex::Settings {

struct TrustedZoneSettings {
    // An executable trusted by module name, path and hash. The hash type takes the service's
    // numbers.
    struct TrustedProcess {
        TrustedProcess() = default;
        TrustedProcess(std::wstring module, std::wstring path, std::vector<unsigned char> hash,
                       LONG hash_type, bool is_trusted = true)
            : ExecuteModule(std::move(module)),
              ExecutePath(std::move(path)),
              ExecuteModuleHash(std::move(hash)),
              ExecuteModuleHashType(hash_type),
              IsTrustedProcess(is_trusted) {}

        bool operator==(const TrustedProcess&) const = default;

        std::wstring ExecuteModule;
        std::wstring ExecutePath;
        std::vector<unsigned char> ExecuteModuleHash;
        LONG ExecuteModuleHashType = 2;
        bool IsTrustedProcess = true;
    };

    // Objects and threat-name masks excluded from the protection components it names.
    struct ExclusionRule {
        // An object by its type (the service's numbers) and path.
        struct Object {
            Object() = default;
            Object(LONG type, std::wstring path) : Type(type), Path(std::move(path)) {}

            bool operator==(const Object&) const = default;

            LONG Type = 0;
            std::wstring Path;
        };

        bool operator==(const ExclusionRule&) const = default;

        bool Enabled = true;
        bool UseObjects = true;
        SharedList<Object> Objects;
        bool UseThreatNameMasks = false;
        std::vector<std::wstring> ThreatNameMasks;
        bool ApplyForFileMonitor = true;
        bool ApplyForOnDemandScan = true;
        bool ApplyForScriptChecker = true;
        std::wstring Description;
        bool ApplyForNetAppMonitor = false;
        bool ApplyForICAPScanner = false;
    };

    bool operator==(const TrustedZoneSettings&) const = default;

    // Every field is lockable; equality compares effective values.
    Lockable<bool> TrustedProcessesEnabled{false};
    Lockable<SharedList<TrustedProcess>> TrustedProcesses;
    Lockable<bool> TrustAllBackupReadOperations{true};
    Lockable<SharedList<ExclusionRule>> ExclutionRules;
};

struct HostBlockingSettings {
    // One excluded computer by name mask or address range; the addresses are narrow text.
    struct HostFilter {
        bool operator==(const HostFilter&) const = default;

        std::wstring HostNameMask;
        std::string StartIPAddress;
        std::string FinishIPAddress;
    };

    bool operator==(const HostBlockingSettings&) const = default;

    // Every field is lockable; equality compares effective values. Units are the service's.
    Lockable<bool> Enabled{false};
    Lockable<ULONG> AttemptsThreshold{200};
    Lockable<bool> AutoBlockEnabled{true};
    Lockable<ULONG> AutoBlockPeriod{15};
    Lockable<bool> ExecActionEnabled{false};
    Lockable<std::wstring> ExecActionCommandLine;
    Lockable<std::wstring> ExecActionImpersonationLogin;
    // The password as the page encrypted it for the service; never clear text.
    Lockable<std::vector<unsigned char>> ExecActionImpersonationPassword;
    Lockable<bool> CheckExcludeList{false};
    Lockable<SharedList<HostFilter>> ExcludeHostsList;
    Lockable<bool> IncreaseFileMonitorLevel{false};
    Lockable<ULONG> IncreaseFileMonitorLevelBlockedHostsThreshold{25};
    Lockable<bool> RestoreFileMonitorLevel{true};
    Lockable<ULONG> RestoreFileMonitorLevelBlockedHostsThreshold{15};
};

}  // namespace Orvex::Settings
