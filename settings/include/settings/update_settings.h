// The settings of the update tasks (database update, module update, update copy) with the source
// and connection options they share, and of the maintenance tasks: database rollback, test of new
// databases and the application integrity check.
#pragma once

#include "settings/lockable.h"
#include "settings/shared_list.h"

#include "kernel/types.h"

#include <string>
#include <utility>
#include <vector>

namespace Orvex::Settings {

// Where updates come from: the maker's servers and a list of custom sources.
struct UpdateSourceOptions {
    // One custom update source.
    struct CustomSource {
        CustomSource() = default;
        explicit CustomSource(std::wstring url) : Url(std::move(url)) {}
        CustomSource(std::wstring url, bool enabled) : Url(std::move(url)), Enabled(enabled) {}

        bool operator==(const CustomSource&) const = default;

        std::wstring Url;
        bool Enabled = true;
    };

    bool operator==(const UpdateSourceOptions&) const = default;

    LONG SourceType = 2;
    SharedList<CustomSource> CustomSources;
    bool UseVLServersWhenUnavailable = true;
};

// How the update tasks connect: proxy, FTP mode and preferred country.
struct ProxySettings {
    bool operator==(const ProxySettings&) const = default;

    bool UseProxyForVLServers = true;
    bool UseProxyForCustomSources = false;
    LONG ProxyUsage = 1;
    std::wstring ProxyServer;
    ULONG ProxyPort = 8080;
    bool ProxyBypassLocalAddresses = true;
    LONG ProxyAuthType = 0;
    std::wstring ProxyAuthUser;
    // The password as the connection page encrypted it for the service; never clear text.
    std::vector<unsigned char> ProxyAuthPassword;
    bool UseFtpPassiveMode = true;
    ULONG FtpConnectionTimeout = 10;
    std::wstring PreferredCountry = L"default";
};

// The part every update task shares. Equality compares effective values.
struct UpdateCommonSettings {
    bool operator==(const UpdateCommonSettings&) const = default;

    Lockable<UpdateSourceOptions> SourceOptions;
    Lockable<ProxySettings> ConnectionOptions;
};

struct UpdateBasesSettings {
    bool operator==(const UpdateBasesSettings&) const = default;

    UpdateCommonSettings CommonSettings;
    Lockable<bool> UseDiskIOOptimization{false};
    Lockable<ULONG> MemoryRequeriedForOptimization{512};
};

struct UpdateComponentsSettings {
    bool operator==(const UpdateComponentsSettings&) const = default;

    UpdateCommonSettings CommonSettings;
    Lockable<LONG> Action{1};
    Lockable<bool> AppRestartAllowed{false};
    Lockable<bool> ServerRebootAllowed{false};
    Lockable<bool> DownloadPlannedUpdatesInfo{true};
};

struct RetranslateUpdatesSettings {
    bool operator==(const RetranslateUpdatesSettings&) const = default;

    UpdateCommonSettings CommonSettings;
    Lockable<std::wstring> RetranslationFolder;
    Lockable<LONG> RetranslationMode{1};
};

// The rollback of the databases has nothing to set.
struct RollbackBasesSettings {
    bool operator==(const RollbackBasesSettings&) const = default;
};

struct TestBasesSettings {
    bool operator==(const TestBasesSettings&) const = default;

    std::wstring AvdbPath;
    std::wstring SfdbPath;
    std::wstring AvdbTempPath;
};

struct CheckAppIntegritySettings {
    bool operator==(const CheckAppIntegritySettings&) const = default;

    std::wstring AppFilesPath;
    std::wstring DravikFilesPath;
};

}  // namespace Orvex::Settings
