// What a scanning task does in one scan area: the plain layout of on-access areas, the lockable
// layout of on-demand areas, the short layout of network-storage areas, and the records they
// embed (actions, actions per threat type, tiered-storage options), with their code values.
#pragma once

#include "settings/lockable.h"
#include "settings/shared_list.h"

#include "kernel/types.h"

#include <string>
#include <vector>

namespace Orvex::Settings {

// ScanType: which objects are scanned.
inline constexpr LONG kScanTypeAllObjects = 1;
inline constexpr LONG kScanTypeByFormat = 2;
inline constexpr LONG kScanTypeByExtensionList = 3;
inline constexpr LONG kScanTypeByMasks = 4;  // the masks of ScanExtensionMasks

// Actions on infected and suspicious objects.
inline constexpr LONG kActionDisinfect = 1;
inline constexpr LONG kActionDelete = 2;
inline constexpr LONG kActionRecommended = 3;
inline constexpr LONG kActionSkip = 4;
inline constexpr LONG kActionQuarantine = 5;
inline constexpr LONG kActionSkipToo = 7;  // shown with the text of kActionSkip

// The *Mode fields of compound objects.
inline constexpr LONG kScanModeAll = 1;
inline constexpr LONG kScanModeNewAndChanged = 2;

// HSMOptions::ActionType: files of a tiered storage.
inline constexpr LONG kHsmScanWholeFile = 1;
inline constexpr LONG kHsmScanResidentPart = 2;
inline constexpr LONG kHsmDoNotScan = 3;

// The action record: one action code.
struct ScanAction {
    bool operator==(const ScanAction&) const = default;

    LONG ActionType = kActionRecommended;
};

// Marks the family of tasks a record belongs to; records of different families are distinct
// types with the same fields.
struct OasScanFamily;
struct OdsScanFamily;
struct NetAppScanFamily;
struct IcapScanFamily;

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

// How files of a tiered (hierarchical) storage are scanned.
struct HSMOptions {
    bool operator==(const HSMOptions&) const = default;

    LONG ActionType = kHsmScanResidentPart;
    bool ScanRecentlyTouched = true;  // with kHsmScanWholeFile, only files touched lately
    bool ScanNoRecall = false;
    ULONG TouchedInDays = 15;
};

// The plain layout of on-access areas and templates.
struct OasScanSettings {
    using ActionsOnVerdict = BasicActionsOnVerdict<OasScanFamily>;

    bool operator==(const OasScanSettings&) const = default;

    LONG ScanType = kScanTypeByFormat;
    std::vector<std::wstring> ScanExtensionMasks;
    bool ScanSectors = true;  // boot sectors and MBR
    bool ScanStreams = true;  // NTFS alternate streams
    bool ScanArchived = false;
    bool ScanSfxArchived = true;
    bool ScanMailBases = false;
    bool ScanPlainMail = false;  // files of mail formats
    bool ScanPacked = true;
    bool ScanOle = true;  // embedded OLE objects
    bool UseTimeLimit = true;
    ULONG TimeLimit = 60;  // seconds
    bool UseSizeLimit = true;
    ULONG SizeLimit = 8388608;  // bytes; larger compound objects are not scanned
    ScanAction InfectedFirstAction;
    ScanAction InfectedSecondAction;
    ScanAction SuspiciousFirstAction;
    ScanAction SuspiciousSecondAction;
    bool UseAdvancedActions = false;  // actions per threat type
    SharedList<ActionsOnVerdict> AdvancedActions;
    bool UseExcludeMasks = false;
    std::vector<std::wstring> ExcludeMasks;
    bool UseExcludeThreats = false;
    std::vector<std::wstring> ExcludeThreats;
    bool UseFastmark = true;  // file-checking cache technology
    bool UseSkimline = true;  // file-skipping technology
    bool ScanOnlyNewAndChangedFiles = true;
    LONG ScanArchivedMode = kScanModeNewAndChanged;
    LONG ScanSfxArchivedMode = kScanModeNewAndChanged;
    LONG ScanMailBasesMode = kScanModeNewAndChanged;
    LONG ScanPlainMailMode = kScanModeNewAndChanged;
    LONG ScanPackedMode = kScanModeNewAndChanged;
    LONG ScanOleMode = kScanModeNewAndChanged;
    bool UseMicrosoftSignChecking = false;
};

// The lockable layout of on-demand areas, the scan-quarantine task and on-demand templates.
// Equality compares effective values.
struct OdsScanSettings {
    using ActionsOnVerdict = BasicActionsOnVerdict<OdsScanFamily>;

    bool operator==(const OdsScanSettings&) const = default;

    Lockable<bool> ScanObjects{true};
    Lockable<bool> ScanSubfolders{true};
    Lockable<bool> ScanSubfiles{true};
    Lockable<LONG> ScanType{kScanTypeAllObjects};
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
    Lockable<ScanAction> InfectedFirstAction;  // value and policy value both kActionRecommended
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
    Lockable<LONG> ScanArchivedMode{kScanModeAll};
    Lockable<LONG> ScanSfxArchivedMode{kScanModeAll};
    Lockable<LONG> ScanMailBasesMode{kScanModeAll};
    Lockable<LONG> ScanPlainMailMode{kScanModeAll};
    Lockable<LONG> ScanPackedMode{kScanModeAll};
    Lockable<LONG> ScanOleMode{kScanModeAll};
    Lockable<bool> UseMicrosoftSignChecking{true};
    Lockable<HSMOptions> ScanHSMOptions;  // value and policy value both the default options
};

// The short layout of network-storage areas and templates: the on-access fields without
// sectors, streams, cache technologies, only-new, modes and signature checking.
template <class Family>
struct ShortScanSettings {
    using ActionsOnVerdict = BasicActionsOnVerdict<Family>;

    bool operator==(const ShortScanSettings&) const = default;

    LONG ScanType = kScanTypeByFormat;
    std::vector<std::wstring> ScanExtensionMasks;
    bool ScanArchived = false;
    bool ScanSfxArchived = true;
    bool ScanMailBases = false;
    bool ScanPlainMail = false;
    bool ScanPacked = true;
    bool ScanOle = true;
    bool UseTimeLimit = true;
    ULONG TimeLimit = 60;
    bool UseSizeLimit = true;
    ULONG SizeLimit = 8388608;
    ScanAction InfectedFirstAction;
    ScanAction InfectedSecondAction;
    ScanAction SuspiciousFirstAction;
    ScanAction SuspiciousSecondAction;
    bool UseAdvancedActions = false;
    SharedList<ActionsOnVerdict> AdvancedActions;
    bool UseExcludeMasks = false;
    std::vector<std::wstring> ExcludeMasks;
    bool UseExcludeThreats = false;
    std::vector<std::wstring> ExcludeThreats;
};

using NetAppScanSettings = ShortScanSettings<NetAppScanFamily>;
using IcapScanSettings = ShortScanSettings<IcapScanFamily>;

}  // namespace Orvex::Settings
