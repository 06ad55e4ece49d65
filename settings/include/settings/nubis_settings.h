// The settings of the cloud reputation service task: the action on a detection, exchange timeouts
// and batch sizes, the terms acceptance, a dedicated proxy and the general connection options.
#pragma once

#include "settings/enumeration_record.h"
#include "settings/lockable.h"

#include "kernel/types.h"

#include <string>
#include <vector>

namespace Orvex::Settings {

// The credentials of the default proxy.
struct NubisProxyAuth {
    bool operator==(const NubisProxyAuth&) const = default;

    LONG AuthType = 0;
    std::wstring AuthUser;
    // The password as the connection page encrypted it for the service; never clear text.
    std::vector<unsigned char> AuthPassword;
};

struct NubisDefaultProxy {
    bool operator==(const NubisDefaultProxy&) const = default;

    std::wstring ProxyServer;
    ULONG ProxyPort = 8080;
    NubisProxyAuth ProxyAuth;
    LONG ProxyAuthType = 1;
};

// The general connection options. The three connection records live at namespace scope because
// the fields that hold them bear the same names.
struct NubisConnectionOptions {
    bool operator==(const NubisConnectionOptions&) const = default;

    LONG ProxyUsage = 0;
    NubisDefaultProxy DefaultProxy;
    bool UseIESettings = true;
    bool BypassLocalAddresses = true;
    ULONG CacheTimeout = 5000;
    ULONG CacheErrorResolvingTimeout = 3000;
};

// Every field is lockable; equality compares effective values. Tag id 1 is not used.
struct NubisServiceSettings {
    bool operator==(const NubisServiceSettings&) const = default;

    Lockable<ActionTypeEnumeration> ActionOnDetect{ActionTypeEnumeration{3},
                                                   ActionTypeEnumeration{3}};
    Lockable<ULONG> SendTimeOut{2};
    Lockable<ULONG> WaitTimeOut{10};
    Lockable<ULONG> MaxBatchSizeTcp{5120};
    Lockable<ULONG> MaxBatchSizeUdp{1024};
    Lockable<ULONG> ConnectionTimeOutTcp{4000};
    Lockable<ULONG> StartPingDelay{120};
    Lockable<bool> ConfirmTermsAndConditions{false};
    Lockable<bool> UseNubisProxy{false};
    Lockable<std::wstring> NubisProxyServer;
    Lockable<ULONG> NubisProxyPort{443};
    Lockable<std::vector<unsigned char>> NubisProxyKey;
    Lockable<NubisConnectionOptions> ConnectionOptions;
};

}  // namespace Orvex::Settings
