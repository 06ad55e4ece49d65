// The keyed forms of the web and mail traffic settings.
#include "settings/traffic_settings_ser.h"

#include "record_fields.h"

#include <type_traits>

namespace Orvex::Settings {
namespace {

using basalt::Serialization::IContainer;
using basalt::Serialization::Tag;
using basalt::Serialization::VersionInfo;

// The base part of a web or mail record, const as the record is.
template <class Record>
auto& BasePart(Record& record) {
    if constexpr (std::is_const_v<Record>) {
        return static_cast<const TrafficMonitorBaseSettings&>(record);
    } else {
        return static_cast<TrafficMonitorBaseSettings&>(record);
    }
}

constexpr auto kBaseFields = [](auto& r, auto&& field) {
    field(Tag{1, L"UseTrustedZoneSettings"}, r.UseTrustedZoneSettings);
    field(Tag{2, L"ScanType"}, r.ScanType);
    field(Tag{3, L"ScanExtensionMasks"}, r.ScanExtensionMasks);
    field(Tag{4, L"ScanSfxArchived"}, r.ScanSfxArchived);
    field(Tag{5, L"ScanPacked"}, r.ScanPacked);
    field(Tag{6, L"ScanOle"}, r.ScanOle);
    field(Tag{7, L"UseTimeLimit"}, r.UseTimeLimit);
    field(Tag{8, L"TimeLimit"}, r.TimeLimit);
};

constexpr auto kWebCertaintyFields = [](auto& r, auto&& field) {
    field(Tag{1, L"DetectCertainty"}, r.DetectCertainty);
    field(Tag{2, L"Action"}, r.Action);
};

constexpr auto kWebVerdictFields = [](auto& r, auto&& field) {
    field(Tag{1, L"Verdict"}, r.Verdict);
    field(Tag{2, L"Actions"}, r.Actions);
};

constexpr auto kWebFields = [](auto& r, auto&& field) {
    field(Tag{1, L"Base"}, BasePart(r));
    field(Tag{2, L"EnableHttp"}, r.EnableHttp);
    field(Tag{3, L"EnableFtp"}, r.EnableFtp);
    field(Tag{4, L"EnableAntiPhishing"}, r.EnableAntiPhishing);
    field(Tag{5, L"ScanArchived"}, r.ScanArchived);
    field(Tag{6, L"ScanPlainMail"}, r.ScanPlainMail);
    field(Tag{7, L"InfectedAction"}, r.InfectedAction);
    field(Tag{8, L"SuspiciousAction"}, r.SuspiciousAction);
    field(Tag{9, L"UseAdvancedActions"}, r.UseAdvancedActions);
    field(Tag{10, L"AdvancedActions"}, r.AdvancedActions);
    field(Tag{11, L"UseSizeLimit"}, r.UseSizeLimit);
    field(Tag{12, L"SizeLimit"}, r.SizeLimit);
    field(Tag{13, L"EnableFinalByteScanningMode"}, r.EnableFinalByteScanningMode);
    field(Tag{14, L"FinalByteScanningModeSizeThreshold"}, r.FinalByteScanningModeSizeThreshold);
};

constexpr auto kMailFields = [](auto& r, auto&& field) {
    field(Tag{1, L"Base"}, BasePart(r));
    field(Tag{2, L"EnableSmtp"}, r.EnableSmtp);
    field(Tag{3, L"EnablePop3"}, r.EnablePop3);
    field(Tag{4, L"EnableImap"}, r.EnableImap);
    field(Tag{5, L"ScanScope"}, r.ScanScope);
    field(Tag{6, L"ScanArchived"}, r.ScanArchived);
    field(Tag{7, L"InfectedFirstAction"}, r.InfectedFirstAction);
    field(Tag{8, L"InfectedSecondAction"}, r.InfectedSecondAction);
    field(Tag{9, L"SuspiciousFirstAction"}, r.SuspiciousFirstAction);
    field(Tag{10, L"SuspiciousSecondAction"}, r.SuspiciousSecondAction);
    field(Tag{11, L"UseAdvancedActions"}, r.UseAdvancedActions);
    field(Tag{12, L"AdvancedActions"}, r.AdvancedActions);
    field(Tag{13, L"UseSizeLimit"}, r.UseSizeLimit);
    field(Tag{14, L"SizeLimit"}, r.SizeLimit);
};

}  // namespace

void RecordCodec<TrafficMonitorBaseSettings>::Write(const TrafficMonitorBaseSettings& record,
                                                    IContainer& container, SettingsForm form) {
    detail::WriteFields(record, container, form, VersionInfo{1, 0}, kBaseFields);
}

void RecordCodec<TrafficMonitorBaseSettings>::Read(TrafficMonitorBaseSettings& record,
                                                   const IContainer& container, SettingsForm form) {
    detail::ReadFields(record, container, form, 1, __LINE__, kBaseFields);
}

void RecordCodec<WebActionsOnCertainty>::Write(const WebActionsOnCertainty& record,
                                               IContainer& container, SettingsForm form) {
    detail::WriteFields(record, container, form, VersionInfo{1, 0}, kWebCertaintyFields);
}

void RecordCodec<WebActionsOnCertainty>::Read(WebActionsOnCertainty& record,
                                              const IContainer& container, SettingsForm form) {
    detail::ReadFields(record, container, form, 1, __LINE__, kWebCertaintyFields);
}

void RecordCodec<WebActionsOnVerdict>::Write(const WebActionsOnVerdict& record,
                                             IContainer& container, SettingsForm form) {
    detail::WriteFields(record, container, form, VersionInfo{1, 0}, kWebVerdictFields);
}

void RecordCodec<WebActionsOnVerdict>::Read(WebActionsOnVerdict& record,
                                            const IContainer& container, SettingsForm form) {
    detail::ReadFields(record, container, form, 1, __LINE__, kWebVerdictFields);
}

void RecordCodec<WebTrafficMonitorSettings>::Write(const WebTrafficMonitorSettings& record,
                                                   IContainer& container, SettingsForm form) {
    detail::WriteFields(record, container, form, VersionInfo{1, 0}, kWebFields);
}

void RecordCodec<WebTrafficMonitorSettings>::Read(WebTrafficMonitorSettings& record,
                                                  const IContainer& container, SettingsForm form) {
    detail::ReadFields(record, container, form, 1, __LINE__, kWebFields);
}

void RecordCodec<MailTrafficMonitorSettings>::Write(const MailTrafficMonitorSettings& record,
                                                    IContainer& container, SettingsForm form) {
    detail::WriteFields(record, container, form, VersionInfo{1, 0}, kMailFields);
}

void RecordCodec<MailTrafficMonitorSettings>::Read(MailTrafficMonitorSettings& record,
                                                   const IContainer& container, SettingsForm form) {
    detail::ReadFields(record, container, form, 1, __LINE__, kMailFields);
}

}  // namespace Orvex::Settings
