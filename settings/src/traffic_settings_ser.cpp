// The keyed forms of the web and mail traffic settings.
#include "settings/traffic_settings_ser.h"

#include "record_fields.h"

#include "datastruct/record_io.h"
#include "settings/child_record_copies.h"

#include <type_traits>
#include <utility>

namespace Orvex::Settings {
namespace {

using basalt::Serialization::IContainer;
using basalt::Serialization::Tag;
using basalt::Serialization::VersionInfo;

// Both forms of these records name the settings file's source and lines of their own.
constexpr const char* kFile = "settings\\task_settings_ser";

// The actions per verdict of each task, with its certainty records' copy.
template <class Record, class CertaintyCopy, std::int32_t TooNew, std::int32_t TooOld>
struct VerdictCopy : CurrentTaskLines<TooNew, TooOld> {
    using RecordType = Record;
    using CertaintyCopyType = CertaintyCopy;
};

using WebVerdictCopy = VerdictCopy<WebActionsOnVerdict, WebActionsOnCertaintyCopy, 2191, 2197>;
using MailVerdictCopy = VerdictCopy<MailTrafficMonitorSettings::ActionsOnVerdict,
                                    MailActionsOnCertaintyCopy, 2547, 2553>;

// Each field list is used by both the writer and the reader of its record, so a key changed here
// changes on both sides at once, and stored data under the old key no longer fits. The third
// parameter carries no data: its type alone selects the copy through which the nested certainty
// records go.
constexpr auto kVerdictFields = [](auto& r, auto&& field, auto certainty_copy) {
    using CertaintyCopy = decltype(certainty_copy);
    field(Tag{1, L"Verdict"}, r.Verdict);
    field(Tag{2, L"Actions"}, AsCopy<CertaintyCopy>(r.Actions));
};

// The base part of a web or mail record, const as the record is.
template <class Record>
auto& BasePart(Record& record) {
    // Record is deduced as a const type when the caller holds a const record, and casting that to
    // a mutable base would not compile. Both branches return a reference to the base part inside
    // the record, not a copy, so a reader fills the caller's own object.
    if constexpr (std::is_const_v<Record>) {
        return static_cast<const TrafficMonitorBaseSettings&>(record);
    } else {
        return static_cast<TrafficMonitorBaseSettings&>(record);
    }
}

// These fields are stored as a record of their own, with its own version, inside the web and mail
// records. ScanArchived is not among them although both tasks have it; each task's list stores it
// under its own ordinal.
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

// The keys are the same as in kVerdictFields. The difference is that Actions goes here without a
// copy type, so this list serves a verdict record handled on its own, while the web settings reach
// theirs through WebVerdictCopy.
constexpr auto kWebVerdictFields = [](auto& r, auto&& field) {
    field(Tag{1, L"Verdict"}, r.Verdict);
    field(Tag{2, L"Actions"}, r.Actions);
};

constexpr auto kWebFields = [](auto& r, auto&& field) {
    // The cast to the base type makes this a nested base record under one key. Passing r itself
    // would select the codec of the whole web record instead of the base one.
    field(Tag{1, L"Base"}, BasePart(r));
    field(Tag{2, L"EnableHttp"}, r.EnableHttp);
    field(Tag{3, L"EnableFtp"}, r.EnableFtp);
    field(Tag{4, L"EnableAntiPhishing"}, r.EnableAntiPhishing);
    field(Tag{5, L"ScanArchived"}, r.ScanArchived);
    field(Tag{6, L"ScanPlainMail"}, r.ScanPlainMail);
    field(Tag{7, L"InfectedAction"}, AsCopy<WebActionTypeCopy>(r.InfectedAction));
    field(Tag{8, L"SuspiciousAction"}, AsCopy<WebActionTypeCopy>(r.SuspiciousAction));
    field(Tag{9, L"UseAdvancedActions"}, r.UseAdvancedActions);
    // AsCopy names the type whose ChildCodec writes and reads the entries. The stored keys stay
    // the same, but a version error then carries the lines given to WebVerdictCopy, 2191 for a
    // major that is too new and 2197 for one that is too old.
    field(Tag{10, L"AdvancedActions"}, AsCopy<WebVerdictCopy>(r.AdvancedActions));
    field(Tag{11, L"UseSizeLimit"}, r.UseSizeLimit);
    field(Tag{12, L"SizeLimit"}, r.SizeLimit);
    field(Tag{13, L"EnableFinalByteScanningMode"}, r.EnableFinalByteScanningMode);
    field(Tag{14, L"FinalByteScanningModeSizeThreshold"}, r.FinalByteScanningModeSizeThreshold);
};

// Ordinals belong to one record type and do not carry over from the web list: ScanArchived is 5
// there and 6 here, and UseSizeLimit is 11 there and 13 here. Mail also stores a first and a
// second action where web has a single one.
constexpr auto kMailFields = [](auto& r, auto&& field) {
    field(Tag{1, L"Base"}, BasePart(r));
    field(Tag{2, L"EnableSmtp"}, r.EnableSmtp);
    field(Tag{3, L"EnablePop3"}, r.EnablePop3);
    field(Tag{4, L"EnableImap"}, r.EnableImap);
    field(Tag{5, L"ScanScope"}, r.ScanScope);
    field(Tag{6, L"ScanArchived"}, r.ScanArchived);
    field(Tag{7, L"InfectedFirstAction"}, AsCopy<MailActionTypeCopy>(r.InfectedFirstAction));
    field(Tag{8, L"InfectedSecondAction"}, AsCopy<MailActionTypeCopy>(r.InfectedSecondAction));
    field(Tag{9, L"SuspiciousFirstAction"}, AsCopy<MailActionTypeCopy>(r.SuspiciousFirstAction));
    field(Tag{10, L"SuspiciousSecondAction"}, AsCopy<MailActionTypeCopy>(r.SuspiciousSecondAction));
    field(Tag{11, L"UseAdvancedActions"}, r.UseAdvancedActions);
    field(Tag{12, L"AdvancedActions"}, AsCopy<MailVerdictCopy>(r.AdvancedActions));
    field(Tag{13, L"UseSizeLimit"}, r.UseSizeLimit);
    field(Tag{14, L"SizeLimit"}, r.SizeLimit);
};

}  // namespace

// The verdict copies' writers and readers, beside the shared ones of the other copies.
template <class Record, class CertaintyCopy, std::int32_t TooNew, std::int32_t TooOld>
struct ChildCodec<VerdictCopy<Record, CertaintyCopy, TooNew, TooOld>> {
    static void Write(const Record& record, IContainer& container, SettingsForm form) {
        // WriteFields calls its visitor with the record and the field function only, so this
        // lambda adds the certainty copy as the third argument. Read wraps the same list in the
        // same way, which keeps the two in step.
        detail::WriteFields(record, container, form, VersionInfo{1, 0}, [](auto& r, auto&& field) {
            kVerdictFields(r, field, CertaintyCopy{});
        });
    }
    static void Read(Record& record, const IContainer& container, SettingsForm form) {
        // The 1 is the accepted major and matches the 1.0 that Write stores; raising one without
        // the other would make the reader refuse what the writer produces. The two lines are
        // constants taken from the template arguments, so they do not move when this source is
        // edited.
        detail::ReadFieldsOf(
            kFile, record, container, form, 1, detail::VersionLines{TooNew, TooOld},
            [](auto& r, auto&& field) { kVerdictFields(r, field, CertaintyCopy{}); });
    }
};

void RecordCodec<TrafficMonitorBaseSettings>::Write(const TrafficMonitorBaseSettings& record,
                                                    IContainer& container, SettingsForm form) {
    detail::WriteFields(record, container, form, VersionInfo{1, 0}, kBaseFields);
}

void RecordCodec<TrafficMonitorBaseSettings>::Read(TrafficMonitorBaseSettings& record,
                                                   const IContainer& container, SettingsForm form) {
    detail::ReadFieldsOf(kFile, record, container, form, 1, detail::VersionLines{1980, 1986},
                         kBaseFields);
}

void RecordCodec<WebActionsOnCertainty>::Write(const WebActionsOnCertainty& record,
                                               IContainer& container, SettingsForm form) {
    detail::WriteFields(record, container, form, VersionInfo{1, 0}, kWebCertaintyFields);
}

void RecordCodec<WebActionsOnCertainty>::Read(WebActionsOnCertainty& record,
                                              const IContainer& container, SettingsForm form) {
    // Unlike the readers that go through ReadFieldsOf with kFile and fixed lines, this one passes
    // __LINE__, so the number it reports follows the position of this call and shifts when lines
    // are added above it.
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
    detail::ReadFieldsOf(kFile, record, container, form, 1, detail::VersionLines{2304, 2310},
                         kWebFields);
}

void RecordCodec<MailTrafficMonitorSettings>::Write(const MailTrafficMonitorSettings& record,
                                                    IContainer& container, SettingsForm form) {
    detail::WriteFields(record, container, form, VersionInfo{1, 0}, kMailFields);
}

void RecordCodec<MailTrafficMonitorSettings>::Read(MailTrafficMonitorSettings& record,
                                                   const IContainer& container, SettingsForm form) {
    // Mail takes the same kFile as web but its own pair of lines, 2660 and 2666, so that the line
    // alone tells which record had the wrong version.
    detail::ReadFieldsOf(kFile, record, container, form, 1, detail::VersionLines{2660, 2666},
                         kMailFields);
}

}  // namespace Orvex::Settings
