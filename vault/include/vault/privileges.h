// The backup and restore privileges around a call of an object server, counted per process:
// the first user switches them on, the last puts back what was there before.
#pragma once

#include "kernel/types.h"
#include "kernel/winerror.h"

namespace Vault {

// How the process token's two privileges are switched.
struct PrivilegeSwitch {
    // Switches both on; *were_on gets whether they were on before.
    HRESULT (*enable)(bool* were_on) noexcept;
    // Puts back the state enable found.
    HRESULT (*restore)(bool were_on) noexcept;
};

// The process's switch: the process token's backup and restore privileges, left enabled when
// they were enabled before.
PrivilegeSwitch DefaultPrivilegeSwitch() noexcept;
// Replaces the process's switch (for tests); returns the earlier one.
PrivilegeSwitch SetPrivilegeSwitch(PrivilegeSwitch replacement) noexcept;

// Enables the privileges for one user; its failure is returned and counts no user.
HRESULT SwitchBackupPrivileges(bool enable) noexcept;

// Enables on construction, disables when it goes if enabling succeeded.
class BackupPrivileges {
public:
    BackupPrivileges() noexcept : result_(SwitchBackupPrivileges(true)) {}
    ~BackupPrivileges() {
        if (SUCCEEDED(result_)) static_cast<void>(SwitchBackupPrivileges(false));
    }
    BackupPrivileges(const BackupPrivileges&) = delete;
    BackupPrivileges& operator=(const BackupPrivileges&) = delete;
    HRESULT Result() const noexcept { return result_; }

private:
    HRESULT result_;
};

}  // namespace Vault
