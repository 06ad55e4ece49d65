// Both stored forms of the previous version's task settings.
#include "settings/task_settings_v6_ser.h"

#include "record_fields.h"

#include "basalt/serialization/version.h"
#include "settings/child_record_copies.h"

namespace Orvex::Settings {
namespace {

using basalt::Serialization::Tag;
using basalt::Serialization::VersionInfo;

// The scan settings' fields from ScanType on; the on-demand kind numbers them from 4, the
// on-access kind from 1. Actions and verdict lists are the kind's own copies.
template <class ActionCopy, class VerdictCopy, std::uint32_t kFirst>
struct ScanFields {
    // Visits the shared run of 33 fields, with each tag given as an offset from kFirst. ScanType
    // is tag 1 and ScanOleMode tag 33 for the on-access kind; for the on-demand kind they are 4
    // and 36. R is deduced with or without const, so the same body can serve writing and reading.
    template <class R, class Field>
    static void Visit(R& r, Field&& field) {
        // Actions and verdict lists go to the visitor through the kind's copy type and not as
        // plain members. Nothing is assigned back to the record after the field calls, so on a
        // read the values reach it only through what AsCopy refers to. A wrapper that held its own
        // value would lose them.
        auto infected_first = AsCopy<ActionCopy>(r.InfectedFirstAction);
        auto infected_second = AsCopy<ActionCopy>(r.InfectedSecondAction);
        auto suspicious_first = AsCopy<ActionCopy>(r.SuspiciousFirstAction);
        auto suspicious_second = AsCopy<ActionCopy>(r.SuspiciousSecondAction);
        auto advanced = AsCopy<VerdictCopy>(r.AdvancedActions);
        // An offset, once used, is part of the stored form for both kinds. Inserting a field in
        // the middle would shift every later tag in the on-access and the on-demand records
        // together, so new fields go after the last offset.
        field(Tag{kFirst, L"ScanType"}, r.ScanType);
        field(Tag{kFirst + 1, L"ScanExtensionMasks"}, r.ScanExtensionMasks);
        field(Tag{kFirst + 2, L"ScanSectors"}, r.ScanSectors);
        field(Tag{kFirst + 3, L"ScanStreams"}, r.ScanStreams);
        field(Tag{kFirst + 4, L"ScanArchived"}, r.ScanArchived);
        field(Tag{kFirst + 5, L"ScanSfxArchived"}, r.ScanSfxArchived);
        field(Tag{kFirst + 6, L"ScanMailBases"}, r.ScanMailBases);
        field(Tag{kFirst + 7, L"ScanPlainMail"}, r.ScanPlainMail);
        field(Tag{kFirst + 8, L"ScanPacked"}, r.ScanPacked);
        field(Tag{kFirst + 9, L"ScanOle"}, r.ScanOle);
        field(Tag{kFirst + 10, L"UseTimeLimit"}, r.UseTimeLimit);
        field(Tag{kFirst + 11, L"TimeLimit"}, r.TimeLimit);
        field(Tag{kFirst + 12, L"UseSizeLimit"}, r.UseSizeLimit);
        field(Tag{kFirst + 13, L"SizeLimit"}, r.SizeLimit);
        field(Tag{kFirst + 14, L"InfectedFirstAction"}, infected_first);
        field(Tag{kFirst + 15, L"InfectedSecondAction"}, infected_second);
        field(Tag{kFirst + 16, L"SuspiciousFirstAction"}, suspicious_first);
        field(Tag{kFirst + 17, L"SuspiciousSecondAction"}, suspicious_second);
        field(Tag{kFirst + 18, L"UseAdvancedActions"}, r.UseAdvancedActions);
        field(Tag{kFirst + 19, L"AdvancedActions"}, advanced);
        field(Tag{kFirst + 20, L"UseExcludeMasks"}, r.UseExcludeMasks);
        field(Tag{kFirst + 21, L"ExcludeMasks"}, r.ExcludeMasks);
        field(Tag{kFirst + 22, L"UseExcludeThreats"}, r.UseExcludeThreats);
        field(Tag{kFirst + 23, L"ExcludeThreats"}, r.ExcludeThreats);
        field(Tag{kFirst + 24, L"UseFastmark"}, r.UseFastmark);
        field(Tag{kFirst + 25, L"UseSkimline"}, r.UseSkimline);
        // The last seven fields, offsets 26 to 32, belong to minor version 1, matching the 1.1
        // that both scan settings layouts state. The older flags, such as ScanArchived at offset
        // 4, stay in the list next to their Mode fields, so both are visited.
        field(Tag{kFirst + 26, L"ScanOnlyNewAndChangedFiles"}, r.ScanOnlyNewAndChangedFiles, 1);
        field(Tag{kFirst + 27, L"ScanArchivedMode"}, r.ScanArchivedMode, 1);
        field(Tag{kFirst + 28, L"ScanSfxArchivedMode"}, r.ScanSfxArchivedMode, 1);
        field(Tag{kFirst + 29, L"ScanMailBasesMode"}, r.ScanMailBasesMode, 1);
        field(Tag{kFirst + 30, L"ScanPlainMailMode"}, r.ScanPlainMailMode, 1);
        field(Tag{kFirst + 31, L"ScanPackedMode"}, r.ScanPackedMode, 1);
        field(Tag{kFirst + 32, L"ScanOleMode"}, r.ScanOleMode, 1);
    }
};

// Shared by the on-access and on-demand areas. Only the type of ScanSettings differs between them,
// and that nested record brings its own tags and version.
constexpr auto kScanAreaFields = [](auto& r, auto&& field) {
    field(Tag{1, L"AreaType"}, r.AreaType);
    field(Tag{2, L"AreaName"}, r.AreaName);
    field(Tag{3, L"AreaDesc"}, r.AreaDesc);
    field(Tag{4, L"ScanSettings"}, r.ScanSettings);
};

// Each record's version, its fields in stored order and the lines of its version errors.
template <class Record>
struct Layout;

// The three members are what the codec at the end of the file needs: the version for writing, its
// major number and the line pair for reading, and the field list for both. A record without a
// Layout fails to compile when its codec is instantiated.
template <>
struct Layout<Version6::OasScanSettings> {
    static constexpr VersionInfo kVersion{1, 1};
    static constexpr auto kFields = [](auto& r, auto&& field) {
        ScanFields<V6OasActionTypeCopy, V6OasActionsOnVerdictCopy, 1>::Visit(r, field);
    };
    static constexpr detail::VersionLines kLines{380, 386};
};

template <>
struct Layout<Version6::OdsScanSettings> {
    static constexpr VersionInfo kVersion{1, 1};
    static constexpr auto kFields = [](auto& r, auto&& field) {
        field(Tag{1, L"ScanObjects"}, r.ScanObjects);
        field(Tag{2, L"ScanSubfolders"}, r.ScanSubfolders);
        field(Tag{3, L"ScanSubfiles"}, r.ScanSubfiles);
        // The run starts at 4 because the three fields above take tags 1 to 3. A fourth field
        // placed before it would collide with ScanType, and raising the start to 5 would change
        // the tags of the whole run.
        ScanFields<V6OdsActionTypeCopy, V6OdsActionsOnVerdictCopy, 4>::Visit(r, field);
    };
    static constexpr detail::VersionLines kLines{1133, 1139};
};

template <>
struct Layout<Version6::OasSettings::ScanArea> {
    static constexpr VersionInfo kVersion{1, 0};
    static constexpr auto kFields = kScanAreaFields;
    static constexpr detail::VersionLines kLines{580, 586};
};

template <>
struct Layout<Version6::OdsSettings::ScanArea> {
    static constexpr VersionInfo kVersion{1, 0};
    static constexpr auto kFields = kScanAreaFields;
    static constexpr detail::VersionLines kLines{1345, 1351};
};

// The four tags equal the first four of the current Oas record, which goes on to tag 7 and version
// 1.3. This one stops at 1.1, so the later fields have no place here.
template <>
struct Layout<Version6::OasSettings> {
    static constexpr VersionInfo kVersion{1, 1};
    static constexpr auto kFields = [](auto& r, auto&& field) {
        // The exclusions are wrapped at the field itself, so the copy is chosen by the record that
        // holds them and no excluded area has a Layout in this file. The on-demand record does the
        // same with its own copy type.
        auto excluded = AsCopy<V6OasExcludedAreaCopy>(r.ExcludedFromScanScope);
        field(Tag{1, L"ScanByAccessType"}, r.ScanByAccessType);
        field(Tag{2, L"ScanScope"}, r.ScanScope);
        field(Tag{3, L"ExcludedFromScanScope"}, excluded);
        field(Tag{4, L"UseTrustedZoneSettings"}, r.UseTrustedZoneSettings, 1);
    };
    static constexpr detail::VersionLines kLines{726, 732};
};

template <>
struct Layout<Version6::OdsSettings> {
    // Version 1.1 comes from the one field marked 1, UseTrustedZoneSettings. The other four belong
    // to 1.0.
    static constexpr VersionInfo kVersion{1, 1};
    static constexpr auto kFields = [](auto& r, auto&& field) {
        auto excluded = AsCopy<V6OdsExcludedAreaCopy>(r.ExcludedFromScanScope);
        field(Tag{1, L"ScanScope"}, r.ScanScope);
        field(Tag{2, L"ExcludedFromScanScope"}, excluded);
        field(Tag{3, L"UseLowPriorityProcess"}, r.UseLowPriorityProcess);
        field(Tag{4, L"FullScanTaskFlag"}, r.FullScanTaskFlag);
        field(Tag{5, L"UseTrustedZoneSettings"}, r.UseTrustedZoneSettings, 1);
    };
    static constexpr detail::VersionLines kLines{1495, 1501};
};

// Holds just the first four fields of the current record and stays at 1.0. The trusted zone field,
// which the Oas and Ods records of this version do have, is absent.
template <>
struct Layout<Version6::ScanQuarantineSettings> {
    static constexpr VersionInfo kVersion{1, 0};
    static constexpr auto kFields = [](auto& r, auto&& field) {
        field(Tag{1, L"ScanAllObjects"}, r.ScanAllObjects);
        field(Tag{2, L"ScanObjects"}, r.ScanObjects);
        field(Tag{3, L"ScanSettings"}, r.ScanSettings);
        field(Tag{4, L"UseLowPriorityProcess"}, r.UseLowPriorityProcess);
    };
    static constexpr detail::VersionLines kLines{1583, 1589};
};

// SuspiciousScriptAction is passed as a plain member, without the action copies that the scan
// settings use.
template <>
struct Layout<Version6::SCSettings> {
    static constexpr VersionInfo kVersion{1, 1};
    static constexpr auto kFields = [](auto& r, auto&& field) {
        field(Tag{1, L"SuspiciousScriptAction"}, r.SuspiciousScriptAction);
        field(Tag{2, L"UseTrustedZoneSettings"}, r.UseTrustedZoneSettings, 1);
    };
    static constexpr detail::VersionLines kLines{1656, 1662};
};

template <>
struct Layout<Version6::CheckAppIntegritySettings> {
    static constexpr VersionInfo kVersion{1, 0};
    static constexpr auto kFields = [](auto& r, auto&& field) {
        field(Tag{1, L"AppFilesPath"}, r.AppFilesPath);
        field(Tag{2, L"ZariFilesPath"}, r.ZariFilesPath);
    };
    static constexpr detail::VersionLines kLines{2291, 2297};
};

template <>
struct Layout<Version6::TestBasesSettings> {
    static constexpr VersionInfo kVersion{1, 0};
    static constexpr auto kFields = [](auto& r, auto&& field) {
        field(Tag{1, L"AvdbPath"}, r.AvdbPath);
        field(Tag{2, L"SfdbPath"}, r.SfdbPath);
    };
    static constexpr detail::VersionLines kLines{2177, 2183};
};

template <>
struct Layout<Version6::RollbackBasesSettings> {
    static constexpr VersionInfo kVersion{1, 0};
    // There are no settings to store, but the record still needs a list that can be called with a
    // record and a visitor. The version and the line pair are used as for any other record, so a
    // version error can still be reported.
    static constexpr auto kFields = [](auto&, auto&&) {};
    static constexpr detail::VersionLines kLines{2234, 2240};
};

// An entry of CustomSources is a record in its own right, with its own version and error lines, so
// its tags 1 and 2 do not clash with tags 1 and 2 of the record that holds it.
template <>
struct Layout<Version6::UpdateCommonSettings::UpdateCustomSource> {
    static constexpr VersionInfo kVersion{1, 0};
    static constexpr auto kFields = [](auto& r, auto&& field) {
        field(Tag{1, L"Url"}, r.Url);
        field(Tag{2, L"Enabled"}, r.Enabled);
    };
    static constexpr detail::VersionLines kLines{1724, 1730};
};

template <>
struct Layout<Version6::UpdateCommonSettings> {
    static constexpr VersionInfo kVersion{1, 0};
    // All fifteen fields belong to 1.0. Three update tasks embed this record, so a field added
    // here changes what each of them stores, while their own layouts stay as they are.
    static constexpr auto kFields = [](auto& r, auto&& field) {
        field(Tag{1, L"SourceType"}, r.SourceType);
        field(Tag{2, L"CustomSources"}, r.CustomSources);
        field(Tag{3, L"UseVLServersWhenUnavailable"}, r.UseVLServersWhenUnavailable);
        field(Tag{4, L"UseProxyForVLServers"}, r.UseProxyForVLServers);
        field(Tag{5, L"UseProxyForCustomSources"}, r.UseProxyForCustomSources);
        field(Tag{6, L"PreferredCountry"}, r.PreferredCountry);
        field(Tag{7, L"ProxyUsage"}, r.ProxyUsage);
        field(Tag{8, L"ProxyServer"}, r.ProxyServer);
        field(Tag{9, L"ProxyPort"}, r.ProxyPort);
        field(Tag{10, L"ProxyBypassLocalAddresses"}, r.ProxyBypassLocalAddresses);
        field(Tag{11, L"ProxyAuthType"}, r.ProxyAuthType);
        field(Tag{12, L"ProxyAuthUser"}, r.ProxyAuthUser);
        field(Tag{13, L"ProxyAuthPassword"}, r.ProxyAuthPassword);
        field(Tag{14, L"UseFtpPassiveMode"}, r.UseFtpPassiveMode);
        field(Tag{15, L"FtpConnectionTimeout"}, r.FtpConnectionTimeout);
    };
    static constexpr detail::VersionLines kLines{1841, 1847};
};

template <>
struct Layout<Version6::UpdateBasesSettings> {
    static constexpr VersionInfo kVersion{1, 0};
    static constexpr auto kFields = [](auto& r, auto&& field) {
        // The whole record is one nested field. The shared update fields are not repeated here but
        // reached through the Layout of UpdateCommonSettings.
        field(Tag{1, L"CommonSettings"}, r.CommonSettings);
    };
    static constexpr detail::VersionLines kLines{1954, 1960};
};

template <>
struct Layout<Version6::UpdateComponentsSettings> {
    static constexpr VersionInfo kVersion{1, 0};
    static constexpr auto kFields = [](auto& r, auto&& field) {
        // Nesting keeps the two sets of tags apart: tag 2 is Action in this record and
        // CustomSources inside CommonSettings. Listing the common fields directly would make the
        // numbers collide.
        field(Tag{1, L"CommonSettings"}, r.CommonSettings);
        field(Tag{2, L"Action"}, r.Action);
        field(Tag{3, L"AppRestartAllowed"}, r.AppRestartAllowed);
        field(Tag{4, L"ServerRebootAllowed"}, r.ServerRebootAllowed);
        field(Tag{5, L"DownloadPlannedUpdatesInfo"}, r.DownloadPlannedUpdatesInfo);
    };
    static constexpr detail::VersionLines kLines{2027, 2033};
};

template <>
struct Layout<Version6::RetranslateUpdatesSettings> {
    static constexpr VersionInfo kVersion{1, 0};
    // CommonSettings keeps tag 1 as in the other two update tasks that embed it, and the task's
    // own fields follow from 2.
    static constexpr auto kFields = [](auto& r, auto&& field) {
        field(Tag{1, L"CommonSettings"}, r.CommonSettings);
        field(Tag{2, L"RetranslationFolder"}, r.RetranslationFolder);
        field(Tag{3, L"RetranslationMode"}, r.RetranslationMode);
    };
    static constexpr detail::VersionLines kLines{2108, 2114};
};

}  // namespace

// One body serves all records of this version; everything that differs between them comes from
// Layout. Changing a record's stored form therefore means editing its Layout, not this code.
template <class Record>
void TaskSettingsV6Codec<Record>::Write(const Record& record,
                                        basalt::Serialization::IContainer& container,
                                        SettingsForm form) {
    detail::WriteFields(record, container, form, Layout<Record>::kVersion, Layout<Record>::kFields);
}

template <class Record>
void TaskSettingsV6Codec<Record>::Read(Record& record,
                                       const basalt::Serialization::IContainer& container,
                                       SettingsForm form) {
    // Unlike the current settings reader, this one does not look at the form before choosing error
    // details: both forms name the same source and the same fixed line pair. The expected major
    // number is taken from the version that Write states, so the two stay in step.
    detail::ReadFieldsOf(kTaskSettingsV6Source, record, container, form,
                         Layout<Record>::kVersion.major, Layout<Record>::kLines,
                         Layout<Record>::kFields);
}

// The codec bodies are defined in this file, so a record is usable elsewhere only if it is listed
// here. Each Layout above has its line, nested records included, because a holding record needs
// the codecs of its parts. A new record needs both a Layout and an entry in this list.
template struct TaskSettingsV6Codec<Version6::OasScanSettings>;
template struct TaskSettingsV6Codec<Version6::OdsScanSettings>;
template struct TaskSettingsV6Codec<Version6::OasSettings::ScanArea>;
template struct TaskSettingsV6Codec<Version6::OdsSettings::ScanArea>;
template struct TaskSettingsV6Codec<Version6::OasSettings>;
template struct TaskSettingsV6Codec<Version6::OdsSettings>;
template struct TaskSettingsV6Codec<Version6::ScanQuarantineSettings>;
template struct TaskSettingsV6Codec<Version6::SCSettings>;
template struct TaskSettingsV6Codec<Version6::CheckAppIntegritySettings>;
template struct TaskSettingsV6Codec<Version6::TestBasesSettings>;
template struct TaskSettingsV6Codec<Version6::RollbackBasesSettings>;
template struct TaskSettingsV6Codec<Version6::UpdateCommonSettings::UpdateCustomSource>;
template struct TaskSettingsV6Codec<Version6::UpdateCommonSettings>;
template struct TaskSettingsV6Codec<Version6::UpdateBasesSettings>;
template struct TaskSettingsV6Codec<Version6::UpdateComponentsSettings>;
template struct TaskSettingsV6Codec<Version6::RetranslateUpdatesSettings>;

}  // namespace Orvex::Settings
