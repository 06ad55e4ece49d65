// The common section of the application settings (load thresholds, scalability, self-recovery,
// trace, crash dumps, outdate thresholds), the quarantine and backup storages and the handling of
// files on tiered storage. Every field is lockable; equality compares effective values.
#pragma once

#include "settings/lockable.h"

#include "kernel/types.h"

#include <string>

namespace Orvex::Settings {

struct BLSettings {
    bool operator==(const BLSettings&) const = default;

    Lockable<bool> UseCpuUsageThreshold{false};
    Lockable<unsigned char> CpuUsageThreshold{20};
    Lockable<bool> UseFileSystemUsageThreshold{false};
    Lockable<unsigned char> FileSystemUsageThreshold{35};
    Lockable<bool> UseAutoScalability{true};
    Lockable<unsigned short> ScalabilityProcessCount{2};
    Lockable<unsigned short> ScalabilityProcessCountUsedByRtp{2};
    Lockable<unsigned short> ScalabilityLowPriorityProcessCount{1};
    Lockable<bool> UseSelfRecovery{true};
    Lockable<unsigned short> SelfRecoveryAttempts{2};
    Lockable<bool> StopScansIfNoSupply{true};
    Lockable<bool> DontStartTasksIfNoSupply{true};
    Lockable<bool> EnableTrace{false};
    Lockable<LONG> TraceMode{1};
    Lockable<std::wstring> TraceFolder;
    Lockable<LONG> TraceSeverityLevel{5};
    Lockable<ULONG> TraceFileMaxSize{50};
    Lockable<std::wstring> TraceSubsystems{L"*"};
    Lockable<unsigned short> BasesOutdateThresholdWarning{7};
    Lockable<unsigned short> BasesOutdateThresholdCritical{14};
    Lockable<unsigned short> FullscanOutdateThreshold{30};
    Lockable<unsigned short> CriticalAreasScanOutdateThreshold{30};
    Lockable<bool> CreateCrashDump{false};
    Lockable<std::wstring> CrashDumpFolder;
    Lockable<ULONG> QBSizeCheckPeriod{1440};
    Lockable<bool> AutoStartTrayIconApplication{true};
    Lockable<bool> UseRtpSelfRecovery{true};
    Lockable<unsigned short> RtpSelfRecoveryAttempts{10};
};

// The folders keep %ZELKTarvoAPPDATA% unexpanded: the service expands it.
struct QuarantineSettings {
    bool operator==(const QuarantineSettings&) const = default;

    Lockable<std::wstring> StorePath{L"%ZELKTarvoAPPDATA%\\Quarantine\\"};
    Lockable<bool> CheckSizeLimit{false};
    Lockable<ULONG> SizeLimit{200};
    Lockable<bool> CheckFreeSpaceThreshold{true};
    Lockable<ULONG> FreeSpaceThreshold{50};
    Lockable<bool> ScanAfterUpdate{true};
    Lockable<std::wstring> RestorePath{L"%ZELKTarvoAPPDATA%\\Restored\\"};
};

struct BackupSettings {
    bool operator==(const BackupSettings&) const = default;

    Lockable<std::wstring> StorePath{L"%ZELKTarvoAPPDATA%\\Backup\\"};
    Lockable<bool> CheckSizeLimit{false};
    Lockable<ULONG> SizeLimit{200};
    Lockable<bool> CheckFreeSpaceThreshold{true};
    Lockable<ULONG> FreeSpaceThreshold{50};
    Lockable<std::wstring> RestorePath{L"%ZELKTarvoAPPDATA%\\Restored\\"};
};

// Files on tiered storage; ActionType takes the service's numbers.
struct HSMSettings {
    bool operator==(const HSMSettings&) const = default;

    Lockable<LONG> ActionType{1};
};

}  // namespace Orvex::Settings
