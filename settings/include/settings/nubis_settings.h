// The settings of the cloud reputation service task: the action on a detection, exchange timeouts
// and batch sizes, the terms acceptance, a dedicated proxy and the general connection options.
#pragma once

#include "settings/enumeration_record.h"
#include "settings/lockable.h"

#include "kernel/types.h"

#include <string>
#include <vector>

namespace Orvex::Settings {

// Every field is lockable; equality compares effective values. Tag id 1 is not used.
struct NubisServiceSettings {
    // The credentials of the default proxy.
    struct ProxyAuth {
        bool operator==(const ProxyAuth&) const = default;

        LONG AuthType = 0;
        std::wstring AuthUser;
        // The password as the connection page encrypted it for the service; never clear text.
        std::vector<unsigned char> AuthPassword;
    };

    struct DefaultProxy {
        bool operator==(const DefaultProxy&) const = default;

        std::wstring ProxyServer;
        ULONG ProxyPort = 8080;
        struct ProxyAuth ProxyAuth;
        LONG ProxyAuthType = 1;
    };

    // The general connection options. Note: the field of this name hides the type inside the
    // record's scope; name the type "struct NubisServiceSettings::ConnectionOptions" or
    // NubisConnectionOptions.
    struct ConnectionOptions {
        bool operator==(const ConnectionOptions&) const = default;

        LONG ProxyUsage = 0;
        struct DefaultProxy DefaultProxy;
        bool UseIESettings = true;
        bool BypassLocalAddresses = true;
        ULONG CacheTimeout = 5000;
        ULONG CacheErrorResolvingTimeout = 3000;
    };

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
    Lockable<struct ConnectionOptions> ConnectionOptions;
};

// The three connection records under names of their own, for code outside the record.
using NubisProxyAuth = NubisServiceSettings::ProxyAuth;
using NubisDefaultProxy = NubisServiceSettings::DefaultProxy;
using NubisConnectionOptions = struct NubisServiceSettings::ConnectionOptions;

}  // namespace Orvex::Settings
