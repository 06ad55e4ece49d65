// The keyed forms of the task settings and their areas.
#include "settings/task_settings_ser.h"

#include "record_fields.h"

#include "settings/child_record_copies.h"

namespace Orvex::Settings {
namespace {

using basalt::Serialization::IContainer;
using basalt::Serialization::Tag;
using basalt::Serialization::VersionInfo;

// Stores the task settings and their scan areas in keyed containers and loads them back. Each
// record has one field list, a generic lambda that names a tag and a member per call, and its
// Write and Read pass that same list to the shared field helpers, so the two directions cannot
// drift apart. Writes state the record's version; reads go through ReadTaskRecord, which picks the
// source and line numbers for errors by the form. Excluded areas take another path and are handed
// to a child codec chosen by the scan family.
constexpr VersionInfo kVersion10{1, 0};

// One list serves the scan areas of all four tasks that have them. The tags stay the same while
// the type of ScanSettings differs by task, so a change here changes the stored form of each of
// them.
constexpr auto kScanAreaFields = [](auto& r, auto&& field) {
    field(Tag{1, L"AreaType"}, r.AreaType);
    field(Tag{2, L"AreaName"}, r.AreaName);
    field(Tag{3, L"AreaDesc"}, r.AreaDesc);
    field(Tag{4, L"ScanSettings"}, r.ScanSettings);
};

// Left undefined on purpose of lookup: a scan family without a specialization below stops the
// build instead of falling back to another task's copy.
template <class Family>
struct ExcludedAreaCopyFor;
template <>
struct ExcludedAreaCopyFor<OasScanFamily> {
    using Type = OasExcludedAreaCopy;
};
template <>
struct ExcludedAreaCopyFor<OdsScanFamily> {
    using Type = OdsExcludedAreaCopy;
};
template <>
struct ExcludedAreaCopyFor<NetAppScanFamily> {
    using Type = NetAppExcludedAreaCopy;
};
template <class Family>
using ExcludedAreaCopyOf = typename ExcludedAreaCopyFor<Family>::Type;

// The lines of the plain readers: the areas by the kind of their scan settings, then the records.
template <class Record>
struct PlainLines;
// The primary template has no definition, so a record handed to ReadTaskRecord needs an entry here
// or the build fails. The four area entries also require four distinct area types, since two tasks
// sharing one would define the same specialization twice.
template <>
struct PlainLines<OasSettings::ScanArea> {
    static constexpr detail::VersionLines kLines{584, 590};
};
template <>
struct PlainLines<OdsSettings::ScanArea> {
    static constexpr detail::VersionLines kLines{1482, 1488};
};
template <>
struct PlainLines<NetAppMonitorSettings::ScanArea> {
    static constexpr detail::VersionLines kLines{3786, 3792};
};
template <>
struct PlainLines<ICAPScannerSettings::ScanArea> {
    static constexpr detail::VersionLines kLines{4779, 4785};
};
// From here on the entries belong to whole records. These numbers are fixed constants, unlike the
// service's line, and do not move when this file is edited.
template <>
struct PlainLines<OasSettings> {
    static constexpr detail::VersionLines kLines{742, 748};
};
template <>
struct PlainLines<OdsSettings> {
    static constexpr detail::VersionLines kLines{1648, 1654};
};
template <>
struct PlainLines<ScanQuarantineSettings> {
    static constexpr detail::VersionLines kLines{1774, 1780};
};
template <>
struct PlainLines<NetAppConnectAsInfo> {
    static constexpr detail::VersionLines kLines{3928, 3934};
};
template <>
struct PlainLines<NetAppMonitorSettings> {
    static constexpr detail::VersionLines kLines{4029, 4035};
};
template <>
struct PlainLines<ICAPScannerSettings> {
    static constexpr detail::VersionLines kLines{4876, 4882};
};

// The plain form, that of settings files, names their source and its own lines; the service's
// form keeps its own.
template <class Record, class Visit>
void ReadTaskRecord(Record& record, const IContainer& container, SettingsForm form,
                    std::int32_t service_line, Visit visit) {
    // Only the plain form uses PlainLines, yet the table entry is needed for each record type
    // because the form is known only at run time and both branches are compiled.
    if (form == SettingsForm::kPlain) {
        // The 1 is the major version expected, in step with the major number that every Write in
        // this file passes. A record whose major number is raised needs this value changed as
        // well, here and in the call below.
        detail::ReadFieldsOf(kTaskSettingsSource, record, container, form, 1,
                             PlainLines<Record>::kLines, visit);
        return;
    }
    detail::ReadFields(record, container, form, 1, service_line, visit);
}

// The optional last number of a field is the minor version it belongs to, and the highest one in a
// list equals the minor version its Write states: 3 for UseNubis here, with the record written as
// 1.3. A field without a number belongs to the record from 1.0 on. A new field takes the next free
// tag and a raised minor version, since changing an existing tag would part the list from data
// already stored.
constexpr auto kOasFields = [](auto& r, auto&& field) {
    field(Tag{1, L"ScanByAccessType"}, r.ScanByAccessType);
    field(Tag{2, L"ScanScope"}, r.ScanScope);
    field(Tag{3, L"ExcludedFromScanScope"}, r.ExcludedFromScanScope);
    field(Tag{4, L"UseTrustedZoneSettings"}, r.UseTrustedZoneSettings, 1);
    field(Tag{5, L"UseHeuristicAnalyzer"}, r.UseHeuristicAnalyzer, 2);
    field(Tag{6, L"HeuristicAnalyzerLevel"}, r.HeuristicAnalyzerLevel, 2);
    field(Tag{7, L"UseNubis"}, r.UseNubis, 3);
};

// Tags are local to a record: UseNubis is tag 9 here but 7 in the list above, so a field cannot be
// moved between lists with its number.
constexpr auto kOdsFields = [](auto& r, auto&& field) {
    field(Tag{1, L"ScanScope"}, r.ScanScope);
    field(Tag{2, L"ExcludedFromScanScope"}, r.ExcludedFromScanScope);
    field(Tag{3, L"UseLowPriorityProcess"}, r.UseLowPriorityProcess);
    field(Tag{4, L"FullScanTaskFlag"}, r.FullScanTaskFlag);
    field(Tag{5, L"UseTrustedZoneSettings"}, r.UseTrustedZoneSettings, 1);
    field(Tag{6, L"UseHeuristicAnalyzer"}, r.UseHeuristicAnalyzer, 2);
    field(Tag{7, L"HeuristicAnalyzerLevel"}, r.HeuristicAnalyzerLevel, 2);
    // This flag came with minor version 2, so it stands apart from FullScanTaskFlag, which has
    // been in the record since 1.0 under tag 4.
    field(Tag{8, L"ScanCriticalAreasTaskFlag"}, r.ScanCriticalAreasTaskFlag, 2);
    field(Tag{9, L"UseNubis"}, r.UseNubis, 3);
};

// Minor numbers count within this record alone. UseTrustedZoneSettings belongs to minor version 2
// here, while the two lists above give it 1, and no field here is marked 1.
constexpr auto kScanQuarantineFields = [](auto& r, auto&& field) {
    field(Tag{1, L"ScanAllObjects"}, r.ScanAllObjects);
    field(Tag{2, L"ScanObjects"}, r.ScanObjects);
    field(Tag{3, L"ScanSettings"}, r.ScanSettings);
    field(Tag{4, L"UseLowPriorityProcess"}, r.UseLowPriorityProcess);
    field(Tag{5, L"UseTrustedZoneSettings"}, r.UseTrustedZoneSettings, 2);
    field(Tag{6, L"UseHeuristicAnalyzer"}, r.UseHeuristicAnalyzer, 2);
    field(Tag{7, L"HeuristicAnalyzerLevel"}, r.HeuristicAnalyzerLevel, 2);
    field(Tag{8, L"UseNubis"}, r.UseNubis, 3);
};

// This record is nested in the NetApp settings as a single field but has its own tags and its own
// version, 1.0, so a field added here calls for a new version of this record.
constexpr auto kConnectAsFields = [](auto& r, auto&& field) {
    field(Tag{1, L"EnableNetAppImpersonation"}, r.EnableNetAppImpersonation);
    field(Tag{2, L"NetAppImpersonationLogin"}, r.NetAppImpersonationLogin);
    field(Tag{3, L"NetAppImpersonationPassword"}, r.NetAppImpersonationPassword);
};

// The tags start at 2, and tag 1 is not used by this record. Renumbering from 1 would break the
// match with stored containers.
constexpr auto kNetAppFields = [](auto& r, auto&& field) {
    field(Tag{2, L"ScanScope"}, r.ScanScope);
    field(Tag{3, L"ExcludedFromScanScope"}, r.ExcludedFromScanScope);
    field(Tag{4, L"UseTrustedZoneSettings"}, r.UseTrustedZoneSettings, 1);
    field(Tag{5, L"UseHeuristicAnalyzer"}, r.UseHeuristicAnalyzer, 2);
    field(Tag{6, L"HeuristicAnalyzerLevel"}, r.HeuristicAnalyzerLevel, 2);
    field(Tag{7, L"CheckFilerStatusPeriod"}, r.CheckFilerStatusPeriod, 3);
    field(Tag{8, L"AttemptFilerReconnectThreshold"}, r.AttemptFilerReconnectThreshold, 3);
    field(Tag{9, L"ClearFilerCacheWhenAvBasesUpdated"}, r.ClearFilerCacheWhenAvBasesUpdated, 3);
    // The nested record belongs to minor version 4 and UseNubis to 5, which is why this record is
    // written as 1.5 while the Oas one, where UseNubis is marked 3, is written as 1.3.
    field(Tag{10, L"NetAppConnectAsInfo"}, r.NetAppConnectAsInfo, 4);
    field(Tag{11, L"UseNubis"}, r.UseNubis, 5);
};

// Tags 1 and 3 are unused. Tag 3 is ExcludedFromScanScope in the NetApp list, and this record has
// no such field, so the gap keeps tags 4 to 6 equal in both. No field carries a minor version, as
// the record is written as 1.0.
constexpr auto kIcapFields = [](auto& r, auto&& field) {
    field(Tag{2, L"ScanScope"}, r.ScanScope);
    field(Tag{4, L"UseTrustedZoneSettings"}, r.UseTrustedZoneSettings);
    field(Tag{5, L"UseHeuristicAnalyzer"}, r.UseHeuristicAnalyzer);
    field(Tag{6, L"HeuristicAnalyzerLevel"}, r.HeuristicAnalyzerLevel);
    field(Tag{7, L"UseNubis"}, r.UseNubis);
    field(Tag{8, L"ServerPort"}, r.ServerPort);
    field(Tag{9, L"RespModeUri"}, r.RespModeUri);
    field(Tag{10, L"ReqModeUri"}, r.ReqModeUri);
};

}  // namespace

// The template covers the areas of all tasks; the nested ScanSettings field is what differs, and
// its type comes from the template argument.
template <class ScanSettingsType>
void RecordCodec<BasicScanArea<ScanSettingsType>>::Write(
    const BasicScanArea<ScanSettingsType>& record, IContainer& container, SettingsForm form) {
    detail::WriteFields(record, container, form, kVersion10, kScanAreaFields);
}

template <class ScanSettingsType>
void RecordCodec<BasicScanArea<ScanSettingsType>>::Read(BasicScanArea<ScanSettingsType>& record,
                                                        const IContainer& container,
                                                        SettingsForm form) {
    // __LINE__ is the service form's error line and is the same for all area types, because they
    // share this one body. The plain form ignores it and takes the line pair of the actual area
    // type from PlainLines. Adding or removing lines above shifts the reported number.
    ReadTaskRecord(record, container, form, __LINE__, kScanAreaFields);
}

// Each task's exclusions are its own copy, with the lines of its own reader.
template <class Family>
void RecordCodec<BasicExcludedFromScanArea<Family>>::Write(
    const BasicExcludedFromScanArea<Family>& record, IContainer& container, SettingsForm form) {
    ChildCodec<ExcludedAreaCopyOf<Family>>::Write(record, container, form);
}

// No version or line is passed on here; the child codec gets only the record, the container and
// the form, so the choice of copy is the one thing that separates the tasks.
template <class Family>
void RecordCodec<BasicExcludedFromScanArea<Family>>::Read(BasicExcludedFromScanArea<Family>& record,
                                                          const IContainer& container,
                                                          SettingsForm form) {
    ChildCodec<ExcludedAreaCopyOf<Family>>::Read(record, container, form);
}

void RecordCodec<OasSettings>::Write(const OasSettings& record, IContainer& container,
                                     SettingsForm form) {
    // The minor number must be at least the highest one marked in the field list, so a field
    // marked 4 would need 1.4 here.
    detail::WriteFields(record, container, form, VersionInfo{1, 3}, kOasFields);
}

void RecordCodec<OasSettings>::Read(OasSettings& record, const IContainer& container,
                                    SettingsForm form) {
    ReadTaskRecord(record, container, form, __LINE__, kOasFields);
}

void RecordCodec<OdsSettings>::Write(const OdsSettings& record, IContainer& container,
                                     SettingsForm form) {
    detail::WriteFields(record, container, form, VersionInfo{1, 3}, kOdsFields);
}

void RecordCodec<OdsSettings>::Read(OdsSettings& record, const IContainer& container,
                                    SettingsForm form) {
    // Reading uses the same list as Write, so a tag changed there changes both directions at once,
    // including what is expected of containers stored earlier.
    ReadTaskRecord(record, container, form, __LINE__, kOdsFields);
}

void RecordCodec<ScanQuarantineSettings>::Write(const ScanQuarantineSettings& record,
                                                IContainer& container, SettingsForm form) {
    detail::WriteFields(record, container, form, VersionInfo{1, 3}, kScanQuarantineFields);
}

void RecordCodec<ScanQuarantineSettings>::Read(ScanQuarantineSettings& record,
                                               const IContainer& container, SettingsForm form) {
    ReadTaskRecord(record, container, form, __LINE__, kScanQuarantineFields);
}

void RecordCodec<NetAppConnectAsInfo>::Write(const NetAppConnectAsInfo& record,
                                             IContainer& container, SettingsForm form) {
    detail::WriteFields(record, container, form, kVersion10, kConnectAsFields);
}

void RecordCodec<NetAppConnectAsInfo>::Read(NetAppConnectAsInfo& record,
                                            const IContainer& container, SettingsForm form) {
    // The nested record reports its own line pair in the plain form, 3928 and 3934, not the pair
    // of the NetApp settings that hold it.
    ReadTaskRecord(record, container, form, __LINE__, kConnectAsFields);
}

void RecordCodec<NetAppMonitorSettings>::Write(const NetAppMonitorSettings& record,
                                               IContainer& container, SettingsForm form) {
    detail::WriteFields(record, container, form, VersionInfo{1, 5}, kNetAppFields);
}

void RecordCodec<NetAppMonitorSettings>::Read(NetAppMonitorSettings& record,
                                              const IContainer& container, SettingsForm form) {
    ReadTaskRecord(record, container, form, __LINE__, kNetAppFields);
}

void RecordCodec<ICAPScannerSettings>::Write(const ICAPScannerSettings& record,
                                             IContainer& container, SettingsForm form) {
    detail::WriteFields(record, container, form, kVersion10, kIcapFields);
}

void RecordCodec<ICAPScannerSettings>::Read(ICAPScannerSettings& record,
                                            const IContainer& container, SettingsForm form) {
    ReadTaskRecord(record, container, form, __LINE__, kIcapFields);
}

// The area codecs are templates whose bodies live in this file, so other source files can link
// only against the types instantiated here. The codecs for whole records are full specializations
// and need no such line.
template struct RecordCodec<OasSettings::ScanArea>;
template struct RecordCodec<OdsSettings::ScanArea>;
template struct RecordCodec<NetAppMonitorSettings::ScanArea>;
template struct RecordCodec<ICAPScannerSettings::ScanArea>;
// There are three of these against four scan areas: the ICAP settings store no exclusions, and no
// scan family is mapped for them.
template struct RecordCodec<OasSettings::ExcludedFromScanArea>;
template struct RecordCodec<OdsSettings::ExcludedFromScanArea>;
template struct RecordCodec<NetAppMonitorSettings::ExcludedFromScanArea>;

}  // namespace Orvex::Settings
