// The fields, in stored order, of the sections and nested records that the current and the
// previous version's records name alike: quarantine and backup storage, host blocking.
#pragma once

#include "basalt/serialization/tag.h"

namespace Orvex::Settings::detail {

inline constexpr auto kQuarantineFields = [](auto& r, auto&& field) {
    using basalt::Serialization::Tag;
    field(Tag{1, L"StorePath"}, r.StorePath);
    field(Tag{2, L"CheckSizeLimit"}, r.CheckSizeLimit);
    field(Tag{3, L"SizeLimit"}, r.SizeLimit);
    field(Tag{4, L"CheckFreeSpaceThreshold"}, r.CheckFreeSpaceThreshold);
    field(Tag{5, L"FreeSpaceThreshold"}, r.FreeSpaceThreshold);
    field(Tag{6, L"ScanAfterUpdate"}, r.ScanAfterUpdate);
    field(Tag{7, L"RestorePath"}, r.RestorePath);
};

// The quarantine's fields without ScanAfterUpdate; RestorePath moves up to key 6.
inline constexpr auto kBackupFields = [](auto& r, auto&& field) {
    using basalt::Serialization::Tag;
    field(Tag{1, L"StorePath"}, r.StorePath);
    field(Tag{2, L"CheckSizeLimit"}, r.CheckSizeLimit);
    field(Tag{3, L"SizeLimit"}, r.SizeLimit);
    field(Tag{4, L"CheckFreeSpaceThreshold"}, r.CheckFreeSpaceThreshold);
    field(Tag{5, L"FreeSpaceThreshold"}, r.FreeSpaceThreshold);
    field(Tag{6, L"RestorePath"}, r.RestorePath);
};

inline constexpr auto kHostFilterFields = [](auto& r, auto&& field) {
    using basalt::Serialization::Tag;
    field(Tag{1, L"HostNameMask"}, r.HostNameMask);
    field(Tag{2, L"StartIPAddress"}, r.StartIPAddress);
    field(Tag{3, L"FinishIPAddress"}, r.FinishIPAddress);
};

inline constexpr auto kHostBlockingFields = [](auto& r, auto&& field) {
    using basalt::Serialization::Tag;
    field(Tag{1, L"Enabled"}, r.Enabled);
    field(Tag{2, L"AttemptsThreshold"}, r.AttemptsThreshold);
    field(Tag{3, L"AutoBlockEnabled"}, r.AutoBlockEnabled);
    field(Tag{4, L"AutoBlockPeriod"}, r.AutoBlockPeriod);
    field(Tag{5, L"ExecActionEnabled"}, r.ExecActionEnabled);
    field(Tag{6, L"ExecActionCommandLine"}, r.ExecActionCommandLine);
    field(Tag{7, L"ExecActionImpersonationLogin"}, r.ExecActionImpersonationLogin);
    field(Tag{8, L"ExecActionImpersonationPassword"}, r.ExecActionImpersonationPassword);
    field(Tag{9, L"CheckExcludeList"}, r.CheckExcludeList);
    field(Tag{10, L"ExcludeHostsList"}, r.ExcludeHostsList);
    field(Tag{11, L"IncreaseFileMonitorLevel"}, r.IncreaseFileMonitorLevel);
    field(Tag{12, L"IncreaseFileMonitorLevelBlockedHostsThreshold"},
          r.IncreaseFileMonitorLevelBlockedHostsThreshold);
    field(Tag{13, L"RestoreFileMonitorLevel"}, r.RestoreFileMonitorLevel);
    field(Tag{14, L"RestoreFileMonitorLevelBlockedHostsThreshold"},
          r.RestoreFileMonitorLevelBlockedHostsThreshold);
};

}  // namespace Orvex::Settings::detail
