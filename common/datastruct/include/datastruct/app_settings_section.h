// The numbers of the application settings sections in requests and results.
#pragma once

#include "kernel/types.h"

namespace Orvex {

// A section of the application's settings. Any stored value is kept.
enum class AppSettingsSection : LONG {
    Common = 1,
    Quarantine = 2,
    Backup = 3,
    Reporting = 4,
    HostBlocking = 5,
    TrustedZone = 6,
    Notification = 7,
    PredefinedTasks = 8,
    TieredStorage = 9,
};

}  // namespace Orvex
