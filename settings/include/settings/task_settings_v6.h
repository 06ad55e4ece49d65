// The task settings of the previous product version: on-access and on-demand scanning with their
// areas and scan settings, the quarantine rescan, script checking, the integrity check, the
// database test and rollback, and the three update tasks. Read from older settings files and
// converted. Equality compares effective values and lists item by item in order; copies copy the
// listed records, so no item is ever shared between two records.
#pragma once

#include "settings/lockable.h"
#include "settings/shared_list.h"

#include "kernel/types.h"

#include <string>
#include <utility>
#include <vector>

namespace Orvex::Settings::Version6 {

// The action record: one action code, 3 (the recommended action) by default.
struct ScanAction {
    ScanAction() = default;
    explicit ScanAction(LONG action_type) : ActionType(action_type) {}

    bool operator==(const ScanAction&) const = default;

    LONG ActionType = 3;
};

// Marks the task kind a record belongs to; the two kinds' records are distinct types.
struct OasScanFamily;
struct OdsScanFamily;

// The actions for one detection certainty.
template <class Family>
struct BasicActionsOnCertainty {
    bool operator==(const BasicActionsOnCertainty&) const = default;

    LONG DetectCertainty = 0;
    ScanAction FirstAction;
    ScanAction SecondAction;
};

// The actions for one threat type (Verdict), per detection certainty.
template <class Family>
struct BasicActionsOnVerdict {
    using ActionsOnCertainty = BasicActionsOnCertainty<Family>;

    bool operator==(const BasicActionsOnVerdict&) const = default;

    LONG Verdict = 1;
    SharedList<ActionsOnCertainty> Actions;
};

// The scan settings of an on-access area; every field lockable.
struct OasScanSettings {
    using ActionsOnVerdict = BasicActionsOnVerdict<OasScanFamily>;

    bool operator==(const OasScanSettings&) const = default;

    Lockable<LONG> ScanType{2};
    Lockable<std::vector<std::wstring>> ScanExtensionMasks;
    Lockable<bool> ScanSectors{true};
    Lockable<bool> ScanStreams{true};
    Lockable<bool> ScanArchived{false};
    Lockable<bool> ScanSfxArchived{true};
    Lockable<bool> ScanMailBases{false};
    Lockable<bool> ScanPlainMail{false};
    Lockable<bool> ScanPacked{true};
    Lockable<bool> ScanOle{true};
    Lockable<bool> UseTimeLimit{true};
    Lockable<ULONG> TimeLimit{60};
    Lockable<bool> UseSizeLimit{true};
    Lockable<ULONG> SizeLimit{8388608};
    Lockable<ScanAction> InfectedFirstAction;  // value and policy value both action 3
    Lockable<ScanAction> InfectedSecondAction;
    Lockable<ScanAction> SuspiciousFirstAction;
    Lockable<ScanAction> SuspiciousSecondAction;
    Lockable<bool> UseAdvancedActions{false};
    Lockable<SharedList<ActionsOnVerdict>> AdvancedActions;
    Lockable<bool> UseExcludeMasks{false};
    Lockable<std::vector<std::wstring>> ExcludeMasks;
    Lockable<bool> UseExcludeThreats{false};
    Lockable<std::vector<std::wstring>> ExcludeThreats;
    Lockable<bool> UseFastmark{true};
    Lockable<bool> UseSkimline{true};
    Lockable<bool> ScanOnlyNewAndChangedFiles{true};
    Lockable<LONG> ScanArchivedMode{2};
    Lockable<LONG> ScanSfxArchivedMode{2};
    Lockable<LONG> ScanMailBasesMode{2};
    Lockable<LONG> ScanPlainMailMode{2};
    Lockable<LONG> ScanPackedMode{2};
    Lockable<LONG> ScanOleMode{2};
};

// The scan settings of an on-demand area and of the quarantine rescan; every field lockable.
struct OdsScanSettings {
    using ActionsOnVerdict = BasicActionsOnVerdict<OdsScanFamily>;

    bool operator==(const OdsScanSettings&) const = default;

    Lockable<bool> ScanObjects{true};
    Lockable<bool> ScanSubfolders{true};
    Lockable<bool> ScanSubfiles{true};
    Lockable<LONG> ScanType{1};
    Lockable<std::vector<std::wstring>> ScanExtensionMasks;
    Lockable<bool> ScanSectors{true};
    Lockable<bool> ScanStreams{true};
    Lockable<bool> ScanArchived{true};
    Lockable<bool> ScanSfxArchived{true};
    Lockable<bool> ScanMailBases{false};
    Lockable<bool> ScanPlainMail{false};
    Lockable<bool> ScanPacked{true};
    Lockable<bool> ScanOle{true};
    Lockable<bool> UseTimeLimit{false};
    Lockable<ULONG> TimeLimit{60};
    Lockable<bool> UseSizeLimit{false};
    Lockable<ULONG> SizeLimit{8388608};
    Lockable<ScanAction> InfectedFirstAction;  // value and policy value both action 3
    Lockable<ScanAction> InfectedSecondAction;
    Lockable<ScanAction> SuspiciousFirstAction;
    Lockable<ScanAction> SuspiciousSecondAction;
    Lockable<bool> UseAdvancedActions{false};
    Lockable<SharedList<ActionsOnVerdict>> AdvancedActions;
    Lockable<bool> UseExcludeMasks{false};
    Lockable<std::vector<std::wstring>> ExcludeMasks;
    Lockable<bool> UseExcludeThreats{false};
    Lockable<std::vector<std::wstring>> ExcludeThreats;
    Lockable<bool> UseFastmark{true};
    Lockable<bool> UseSkimline{true};
    Lockable<bool> ScanOnlyNewAndChangedFiles{false};
    Lockable<LONG> ScanArchivedMode{1};
    Lockable<LONG> ScanSfxArchivedMode{1};
    Lockable<LONG> ScanMailBasesMode{1};
    Lockable<LONG> ScanPlainMailMode{1};
    Lockable<LONG> ScanPackedMode{1};
    Lockable<LONG> ScanOleMode{1};
};

// An area and how it is scanned; the scan settings start at their defaults.
template <class ScanSettingsType>
struct BasicScanArea {
    BasicScanArea() = default;
    BasicScanArea(LONG area_type, std::wstring area_name)
        : AreaType(area_type), AreaName(std::move(area_name)) {}
    BasicScanArea(LONG area_type, std::wstring area_name, std::wstring area_desc)
        : AreaType(area_type), AreaName(std::move(area_name)), AreaDesc(std::move(area_desc)) {}

    bool operator==(const BasicScanArea&) const = default;

    LONG AreaType = 0;
    std::wstring AreaName;
    std::wstring AreaDesc;
    ScanSettingsType ScanSettings;
};

// An area excluded from scanning.
template <class Family>
struct BasicExcludedFromScanArea {
    BasicExcludedFromScanArea() = default;
    BasicExcludedFromScanArea(LONG area_type, std::wstring area_name)
        : AreaType(area_type), AreaName(std::move(area_name)) {}

    bool operator==(const BasicExcludedFromScanArea&) const = default;

    LONG AreaType = 0;
    std::wstring AreaName;
};

struct OasSettings {
    using ScanSettings = OasScanSettings;
    using ActionsOnVerdict = OasScanSettings::ActionsOnVerdict;
    using ScanArea = BasicScanArea<OasScanSettings>;
    using ExcludedFromScanArea = BasicExcludedFromScanArea<OasScanFamily>;

    bool operator==(const OasSettings&) const = default;

    Lockable<LONG> ScanByAccessType{3};
    Lockable<SharedList<ScanArea>> ScanScope;
    Lockable<SharedList<ExcludedFromScanArea>> ExcludedFromScanScope;
    Lockable<bool> UseTrustedZoneSettings{true};
};

struct OdsSettings {
    using ScanSettings = OdsScanSettings;
    using ActionsOnVerdict = OdsScanSettings::ActionsOnVerdict;
    using ScanArea = BasicScanArea<OdsScanSettings>;
    using ExcludedFromScanArea = BasicExcludedFromScanArea<OdsScanFamily>;

    bool operator==(const OdsSettings&) const = default;

    Lockable<SharedList<ScanArea>> ScanScope;
    Lockable<SharedList<ExcludedFromScanArea>> ExcludedFromScanScope;
    Lockable<bool> UseLowPriorityProcess{false};
    Lockable<bool> FullScanTaskFlag{false};
    Lockable<bool> UseTrustedZoneSettings{true};
};

// Plain fields.
struct ScanQuarantineSettings {
    bool operator==(const ScanQuarantineSettings&) const = default;

    bool ScanAllObjects = false;
    std::vector<LONGLONG> ScanObjects;  // the objects to scan when not all
    OdsScanSettings ScanSettings;
    bool UseLowPriorityProcess = false;
};

struct SCSettings {
    bool operator==(const SCSettings&) const = default;

    Lockable<LONG> SuspiciousScriptAction{2};
    Lockable<bool> UseTrustedZoneSettings{true};
};

struct CheckAppIntegritySettings {
    bool operator==(const CheckAppIntegritySettings&) const = default;

    std::wstring AppFilesPath;
    std::wstring ZariFilesPath;
};

struct TestBasesSettings {
    bool operator==(const TestBasesSettings&) const = default;

    std::wstring AvdbPath;
    std::wstring SfdbPath;
};

struct RollbackBasesSettings {
    bool operator==(const RollbackBasesSettings&) const = default;
};

// The part the three update tasks share; every field lockable.
struct UpdateCommonSettings {
    // One update source by address.
    struct UpdateCustomSource {
        UpdateCustomSource() = default;
        explicit UpdateCustomSource(std::wstring url) : Url(std::move(url)) {}
        UpdateCustomSource(std::wstring url, bool enabled)
            : Url(std::move(url)), Enabled(enabled) {}

        bool operator==(const UpdateCustomSource&) const = default;

        std::wstring Url;
        bool Enabled = true;
    };

    bool operator==(const UpdateCommonSettings&) const = default;

    Lockable<LONG> SourceType{2};
    Lockable<SharedList<UpdateCustomSource>> CustomSources;
    Lockable<bool> UseVLServersWhenUnavailable{true};
    Lockable<bool> UseProxyForVLServers{true};
    Lockable<bool> UseProxyForCustomSources{false};
    Lockable<std::wstring> PreferredCountry{L"default"};
    Lockable<LONG> ProxyUsage{1};
    Lockable<std::wstring> ProxyServer;
    Lockable<ULONG> ProxyPort{3128};
    Lockable<bool> ProxyBypassLocalAddresses{true};
    Lockable<LONG> ProxyAuthType{0};
    Lockable<std::wstring> ProxyAuthUser;
    // The password as the service stores it, encrypted; never clear text.
    Lockable<std::vector<unsigned char>> ProxyAuthPassword;
    Lockable<bool> UseFtpPassiveMode{true};
    Lockable<ULONG> FtpConnectionTimeout{10};
};

struct UpdateBasesSettings {
    bool operator==(const UpdateBasesSettings&) const = default;

    UpdateCommonSettings CommonSettings;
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

}  // namespace Orvex::Settings::Version6
