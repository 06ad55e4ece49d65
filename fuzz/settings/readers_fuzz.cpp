// Reads arbitrary bytes as each task settings record, scan-settings layout and application
// settings section (of the previous version too, where it has a reader), in the service and the
// plain form. Bytes that start with '<' are also loaded as a settings file's XML text (each byte
// one character) and read through the XML container by the task readers that settings files
// feed. A failed read must leave its target as it was; whatever is read must write and read back
// to itself through both containers.
#include "basalt/serialization/com_variant_container.h"
#include "basalt/serialization/stldt_container.h"
#include "basalt/serialization/xml_container.h"
#include "settings/app_settings_ser.h"
#include "settings/app_settings_v6_ser.h"
#include "settings/application_control_settings_ser.h"
#include "settings/child_record_copies.h"
#include "settings/nubis_settings_ser.h"
#include "settings/script_checker_settings_ser.h"
#include "settings/task_settings_ser.h"
#include "settings/task_settings_v6_ser.h"
#include "settings/traffic_settings_ser.h"
#include "settings/update_settings_ser.h"

#include "com/owners.h"
#include "xml/msxml.h"

#include <boost/smart_ptr/make_shared.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

namespace {

using basalt::Serialization::IContainer;
using Orvex::Settings::SettingsForm;

// The line comes in as a parameter because Check expands __LINE__ where it is used; taken in here
// it would name this function instead. An abort cannot be caught, so a failed check ends the run
// even below code that handles std::exception.
void CheckAt(bool condition, int line) {
    if (condition) return;
    std::fprintf(stderr, "check at line %d failed\n", line);
    std::abort();
}
#define Check(condition) CheckAt((condition), __LINE__)

// The record's bytes in the form: in the service form equal bytes mean equal values, policy values
// and flags; the plain form carries the values alone.
template <class Record>
std::vector<char> Bytes(const Record& record, SettingsForm form = SettingsForm::kService) {
    // Comparing the written binary asks for no equality operator on Record, only for a WriteRecord
    // that takes it.
    const auto tree = basalt::Serialization::StlDTree::CreateContainer();
    Orvex::Settings::WriteRecord(record, *tree, form);
    std::vector<char> bytes;
    Check(tree->GetBinary(bytes, false));
    return bytes;
}

// A target away from its defaults in a policy value and a flag, so that a partial read shows.
template <class Record>
Record Before() {
    Record record;
    // Decided at compile time: a record with a UseNubis member gets both marks, and one without it
    // is returned with its defaults. A new record type without that member needs its own
    // specialization below if a failed read that resets the target to defaults is to show.
    if constexpr (requires { record.UseNubis; }) {
        record.UseNubis.policyValue = true;
        record.UseNubis.locked = true;
    }
    return record;
}
// Record is deduced from the return type, so the type named there is the one this specialization
// serves. The specializations must stay above ReadTaskForms and the entry point, because the
// language wants them declared before the first use that would instantiate the general template.
template <>
Orvex::Settings::Version6::OasSettings Before() {
    Orvex::Settings::Version6::OasSettings record;
    record.UseTrustedZoneSettings.policyValue = true;
    record.UseTrustedZoneSettings.locked = true;
    return record;
}
template <>
Orvex::Settings::Version6::OdsSettings Before() {
    Orvex::Settings::Version6::OdsSettings record;
    record.UseTrustedZoneSettings.policyValue = true;
    record.UseTrustedZoneSettings.locked = true;
    return record;
}
template <>
Orvex::Settings::BLSettings Before() {
    Orvex::Settings::BLSettings record;
    // The number goes into policyValue and not into value, so this mark is visible in the service
    // form only. That is why ReadAs compares in the service form after a failed read, even when
    // the read was a plain one.
    record.RtpSelfRecoveryAttempts.policyValue = 7;
    record.RtpSelfRecoveryAttempts.locked = true;
    return record;
}
template <>
Orvex::Settings::QuarantineSettings Before() {
    Orvex::Settings::QuarantineSettings record;
    record.RestorePath.policyValue = L"R:\\";
    record.RestorePath.locked = true;
    return record;
}
template <>
Orvex::Settings::BackupSettings Before() {
    Orvex::Settings::BackupSettings record;
    record.RestorePath.policyValue = L"R:\\";
    record.RestorePath.locked = true;
    return record;
}
template <>
Orvex::Settings::Version6::QuarantineSettings Before() {
    Orvex::Settings::Version6::QuarantineSettings record;
    record.RestorePath.policyValue = L"R:\\";
    record.RestorePath.locked = true;
    return record;
}
template <>
Orvex::Settings::Version6::BackupSettings Before() {
    Orvex::Settings::Version6::BackupSettings record;
    record.RestorePath.policyValue = L"R:\\";
    record.RestorePath.locked = true;
    return record;
}
template <>
Orvex::Settings::Version6::BLSettings Before() {
    Orvex::Settings::Version6::BLSettings record;
    record.AutoStartTrayIconApplication.policyValue = true;
    record.AutoStartTrayIconApplication.locked = true;
    return record;
}
template <>
Orvex::Settings::Version6::PredefinedTasksSettings Before() {
    Orvex::Settings::Version6::PredefinedTasksSettings record;
    record.EnableUpdateTasksScheduling.policyValue = true;
    record.EnableUpdateTasksScheduling.locked = true;
    return record;
}
template <>
Orvex::Settings::Version6::NotificationSettings Before() {
    Orvex::Settings::Version6::NotificationSettings record;
    record.TerminalUsersNotificationTimeout.policyValue = 7;
    record.TerminalUsersNotificationTimeout.locked = true;
    return record;
}
template <>
Orvex::Settings::Version6::ReportingSettings Before() {
    Orvex::Settings::Version6::ReportingSettings record;
    // The policy value is itself a record here, so the mark sits one level down in a single field
    // of it.
    record.UpdateEventsStoreSettings.policyValue.EventSeverity = 7;
    record.UpdateEventsStoreSettings.locked = true;
    return record;
}
template <>
Orvex::Settings::Version6::TrustedZoneSettings Before() {
    Orvex::Settings::Version6::TrustedZoneSettings record;
    // One default rule lengthens the policy list, so a failed read that clears the list shows in
    // the bytes by the missing element.
    record.ExclutionRules.policyValue.push_back(
        boost::make_shared<Orvex::Settings::Version6::TrustedZoneSettings::ExclusionRule>());
    record.ExclutionRules.locked = true;
    return record;
}
template <>
Orvex::Settings::HSMSettings Before() {
    Orvex::Settings::HSMSettings record;
    record.ActionType.policyValue = 3;
    record.ActionType.locked = true;
    return record;
}
template <>
Orvex::Settings::TaskStartOptions Before() {
    Orvex::Settings::TaskStartOptions record;
    // The mark is a plain nested field; no policy value or lock takes part.
    record.Schedule.UnitCount = 7;
    return record;
}
template <>
Orvex::Settings::PredefinedTasksSettings Before() {
    Orvex::Settings::PredefinedTasksSettings record;
    record.ICAPSCannerStartOptions.policyValue.Mode = 7;
    record.ICAPSCannerStartOptions.locked = true;
    return record;
}
template <>
Orvex::Settings::NotificationSettings Before() {
    Orvex::Settings::NotificationSettings record;
    record.TerminalUsersNotificationTimeout.policyValue = 7;
    record.TerminalUsersNotificationTimeout.locked = true;
    return record;
}
template <>
Orvex::Settings::ReportingSettings Before() {
    Orvex::Settings::ReportingSettings record;
    record.RuleGeneratorEventsStoreSettings.policyValue.EventSeverity = 7;
    record.RuleGeneratorEventsStoreSettings.locked = true;
    return record;
}
template <>
Orvex::Settings::TrustedZoneSettings Before() {
    Orvex::Settings::TrustedZoneSettings record;
    // As in the Version6 record, the list itself is marked, but with this version's own rule type.
    record.ExclutionRules.policyValue.push_back(
        boost::make_shared<Orvex::Settings::TrustedZoneSettings::ExclusionRule>());
    record.ExclutionRules.locked = true;
    return record;
}
template <>
Orvex::Settings::HostBlockingSettings Before() {
    Orvex::Settings::HostBlockingSettings record;
    record.RestoreFileMonitorLevelBlockedHostsThreshold.policyValue = 7;
    record.RestoreFileMonitorLevelBlockedHostsThreshold.locked = true;
    return record;
}
template <>
Orvex::Settings::OasScanSettings Before() {
    Orvex::Settings::OasScanSettings record;
    // TimeLimit takes the number directly here, while in OdsScanSettings below it is an entry with
    // its own policyValue and locked.
    record.TimeLimit = 7;
    return record;
}
template <>
Orvex::Settings::NetAppScanSettings Before() {
    Orvex::Settings::NetAppScanSettings record;
    record.SizeLimit = 7;
    return record;
}
template <>
Orvex::Settings::OdsScanSettings Before() {
    Orvex::Settings::OdsScanSettings record;
    record.TimeLimit.policyValue = 7;
    record.TimeLimit.locked = true;
    return record;
}

template <>
Orvex::Settings::UpdateBasesSettings Before() {
    Orvex::Settings::UpdateBasesSettings record;
    // The two marks lie in different members, a lock inside the nested CommonSettings and a policy
    // value beside it, so overwriting either one alone is enough to show.
    record.CommonSettings.ConnectionOptions.locked = true;
    record.MemoryRequeriedForOptimization.policyValue = 7;
    return record;
}
template <>
Orvex::Settings::UpdateComponentsSettings Before() {
    Orvex::Settings::UpdateComponentsSettings record;
    // Here the nested CommonSettings carries the policy value and the outer record the lock, the
    // reverse of UpdateBasesSettings.
    record.CommonSettings.SourceOptions.policyValue.SourceType = 7;
    record.ServerRebootAllowed.locked = true;
    return record;
}
template <>
Orvex::Settings::RetranslateUpdatesSettings Before() {
    Orvex::Settings::RetranslateUpdatesSettings record;
    // Only the lock is marked, so this mark is missing from the plain form.
    record.RetranslationMode.locked = true;
    return record;
}
template <>
Orvex::Settings::RollbackBasesSettings Before() {
    // No field is marked, so after a failed read the target is compared with a default record.
    return {};
}
template <>
Orvex::Settings::TestBasesSettings Before() {
    // The texts are given by position, so the mark falls on the third one; changing the order of
    // the record's fields moves the mark to another field.
    return {L"", L"", L"kept"};
}
template <>
Orvex::Settings::CheckAppIntegritySettings Before() {
    // The mark is in the first position here and in the second for the Version6 record of the same
    // name, so the two initializers are not interchangeable.
    return {L"kept", L""};
}
template <>
Orvex::Settings::Version6::SCSettings Before() {
    Orvex::Settings::Version6::SCSettings record;
    record.UseTrustedZoneSettings.policyValue = true;
    record.UseTrustedZoneSettings.locked = true;
    return record;
}
template <>
Orvex::Settings::Version6::TestBasesSettings Before() {
    return {L"kept", L""};
}
template <>
Orvex::Settings::Version6::CheckAppIntegritySettings Before() {
    return {L"", L"kept"};
}
template <>
Orvex::Settings::Version6::RollbackBasesSettings Before() {
    return {};
}
template <>
Orvex::Settings::NubisServiceSettings Before() {
    Orvex::Settings::NubisServiceSettings record;
    // The mark is a field of the nested policy record, with the lock of the whole entry set beside
    // it.
    record.ConnectionOptions.policyValue.CacheTimeout = 7;
    record.ConnectionOptions.locked = true;
    return record;
}
template <>
Orvex::Settings::ApplicationControlSettings Before() {
    Orvex::Settings::ApplicationControlSettings record;
    // Two marks of different kinds: a lock, which the plain form leaves out, and a rule in the
    // value list, which belongs to the values that both forms carry.
    record.MonitorDllLoading.locked = true;
    record.RuleCollection.value.push_back(
        boost::make_shared<Orvex::Settings::ApplicationControlRule>());
    return record;
}
template <>
Orvex::Settings::ApplicationControlRule Before() {
    Orvex::Settings::ApplicationControlRule record;
    // RuleExcludes holds rules of the same type as the record, so this one exclusion makes Bytes
    // write a rule inside a rule.
    record.RuleExcludes.push_back(boost::make_shared<Orvex::Settings::ApplicationControlRule>());
    return record;
}
template <>
Orvex::Settings::RuleGeneratorSettings Before() {
    Orvex::Settings::RuleGeneratorSettings record;
    record.AddResultToZedIzadoruRules2.locked = true;
    return record;
}
template <>
Orvex::Settings::SCSettings Before() {
    Orvex::Settings::SCSettings record;
    // Set in value and not in policyValue, so this mark belongs to what the plain form carries
    // too.
    record.HeuristicAnalyzerLevel.value = 7;
    return record;
}
template <>
Orvex::Settings::WebTrafficMonitorSettings Before() {
    Orvex::Settings::WebTrafficMonitorSettings record;
    record.TimeLimit.policyValue = 7;
    record.TimeLimit.locked = true;
    return record;
}
template <>
Orvex::Settings::MailTrafficMonitorSettings Before() {
    Orvex::Settings::MailTrafficMonitorSettings record;
    record.ScanScope.locked = true;
    return record;
}

template <class Record>
Record ThroughVariant(const Record& record, SettingsForm form) {
    // Writes the record into a VARIANT container, takes the VARIANT out and reads it into a new
    // record. Nothing here catches, so an exception from either step ends the run: a record that
    // was read must be writable, and its written form readable.
    const auto writer = basalt::Serialization::ComVariant::CreateContainer();
    Orvex::Settings::WriteRecord(record, *writer, form);
    platform::unique_variant v;
    Check(SUCCEEDED(writer->GetComVariant(v.get())));
    // The target starts with the marks rather than empty. After a plain read the marked policy
    // values and locks may still be there, so callers must compare the result in the same form as
    // they passed in.
    Record read = Before<Record>();
    Orvex::Settings::ReadRecord(
        read, *basalt::Serialization::ComVariant::CreateContainerFromVariant(*v.get()), form);
    return read;
}

template <class Record>
void WritesBack(const Record& record, SettingsForm form) {
    // Called only with records that a read has accepted. The tree goes through its binary form and
    // back, so the check covers the container's own writing and parsing as well as the record's.
    const auto tree = basalt::Serialization::StlDTree::CreateContainer();
    Orvex::Settings::WriteRecord(record, *tree, form);
    std::vector<char> bytes;
    Check(tree->GetBinary(bytes, false));
    const auto again =
        basalt::Serialization::StlDTree::CreateContainerFromBinary(bytes.data(), bytes.size());
    // The target is a copy of the record, so the check says that reading the written form over the
    // record's own values changes nothing that this form carries.
    Record from_tree = record;
    Orvex::Settings::ReadRecord(from_tree, *again, form);
    Check(Bytes(from_tree, form) == Bytes(record, form));

    // The VARIANT container ends texts at their first NUL, so its reading is checked to be stable.
    const Record from_variant = ThroughVariant(record, form);
    // Compares the first trip with the second, not with the record. A text of a, NUL, b comes back
    // as a alone, which differs from the record; the second trip gives a again, so the two trips
    // agree. Comparing with the record would abort on such input.
    Check(Bytes(ThroughVariant(from_variant, form), form) == Bytes(from_variant, form));
}

// An owner's copy of an embedded record: a failed read changes nothing, a read one writes back.
template <class Copy>
void ReadCopyAs(const IContainer& container) {
    using Record = typename Copy::RecordType;
    using Codec = Orvex::Settings::ChildCodec<Copy>;
    for (const SettingsForm form : {SettingsForm::kService, SettingsForm::kPlain}) {
        // Unlike ReadAs, this starts from a default record and compares with operator==, so Before
        // needs no specialization for these types.
        Record record;
        try {
            Codec::Read(record, container, form);
        } catch (const std::exception&) {
            // The target began as a default record, so a failed read must leave it equal to a
            // fresh one.
            Check(record == Record());
            continue;
        }
        const auto tree = basalt::Serialization::StlDTree::CreateContainer();
        Codec::Write(record, *tree, form);
        Record again;
        // Reads straight from the tree just written, without the binary step that WritesBack
        // takes. Both records began as defaults, so parts that the form does not carry cannot make
        // them differ.
        Codec::Read(again, *tree, form);
        Check(again == record);
    }
}

template <class Record>
void ReadAs(const IContainer& container) {
    // The forms are tried independently with a newly marked target each time, so a refusal in the
    // service form does not keep the plain form from being tried, and nothing read in one round
    // reaches the next.
    for (const SettingsForm form : {SettingsForm::kService, SettingsForm::kPlain}) {
        const Record before = Before<Record>();
        Record record = before;
        try {
            Orvex::Settings::ReadRecord(record, container, form);
        } catch (const std::exception&) {
            // Bytes uses its default service form here whatever form was read, so a plain read
            // that fails after touching a policy value or a lock is noticed too.
            Check(Bytes(record) == Bytes(before));
            continue;
        }
        // Outside the try on purpose of the check: an exception while writing back is not a
        // refusal of the input, so it must escape and end the run.
        WritesBack(record, form);
    }
}

// The task readers of the holders whose forms settings files carry, over one container.
void ReadTaskForms(const IContainer& container) {
    using namespace Orvex::Settings;
    // Used for the XML container only. The entry point lists these same records again for the
    // tree, so a reader added here needs its own line there to be run over both containers.
    ReadAs<SCSettings>(container);
    ReadAs<Version6::SCSettings>(container);
    ReadAs<CheckAppIntegritySettings>(container);
    ReadAs<Version6::CheckAppIntegritySettings>(container);
    ReadAs<TestBasesSettings>(container);
    ReadAs<Version6::TestBasesSettings>(container);
    ReadAs<RollbackBasesSettings>(container);
    ReadAs<Version6::RollbackBasesSettings>(container);
    ReadAs<ApplicationControlSettings>(container);
    ReadAs<ApplicationControlRule>(container);
    ReadAs<RuleGeneratorSettings>(container);
    ReadAs<WebTrafficMonitorSettings>(container);
    ReadAs<MailTrafficMonitorSettings>(container);
    ReadAs<NubisServiceSettings>(container);
}

// The XML container over the root of the document the bytes make, or null when they make none.
boost::shared_ptr<const IContainer> XmlOf(const std::uint8_t* data, std::size_t size) {
    // The size is tested first because an empty input has no first byte to look at. Text with a
    // space or a byte order mark before the '<' is not tried as XML.
    if (size == 0 || data[0] != '<') return nullptr;
    // Each byte widens to one character without decoding, so the bytes C3 A9 become the two
    // characters U+00C3 and U+00A9, not one accented letter.
    const std::wstring text(data, data + size);
    platform::com_ptr<IXMLDOMDocument> document;
    if (FAILED(platform::CreateDomDocument(document.put()))) return nullptr;
    // The length is passed explicitly, so a NUL among the bytes does not cut the text short.
    const platform::unique_bstr xml(SysAllocStringLen(text.data(), static_cast<UINT>(text.size())));
    VARIANT_BOOL loaded = VARIANT_FALSE;
    // A parse failure is reported as S_FALSE, which FAILED would let through as a success, so the
    // result is compared with S_OK and the flag is tested as well.
    if (document->loadXML(xml.get(), &loaded) != S_OK || loaded != VARIANT_TRUE) return nullptr;
    platform::com_ptr<IXMLDOMElement> root;
    // A document without a root element also answers with S_FALSE and a null pointer, so success
    // alone is not taken as proof of a root.
    if (document->get_documentElement(root.put()) != S_OK || !root) return nullptr;
    return basalt::Serialization::Xml::CreateConstContainer(root);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The XML pass comes first and does not replace the tree pass: the same bytes are offered to
    // the binary reader afterwards. Were it placed below the try, XML text that the binary reader
    // refuses would return before reaching it.
    if (const auto xml = XmlOf(data, size)) ReadTaskForms(*xml);
    boost::shared_ptr<const IContainer> tree;
    try {
        // Bytes that form no tree are an ordinary outcome and end the run quietly; only exceptions
        // derived from std::exception count as such a refusal.
        tree = basalt::Serialization::StlDTree::CreateContainerFromBinary(data, size);
    } catch (const std::exception&) {
        return 0;
    }
    using namespace Orvex::Settings;
    // The reads below share one const container, and each ReadAs makes its own targets, so their
    // order does not matter.
    ReadAs<Version6::SCSettings>(*tree);
    ReadAs<Version6::CheckAppIntegritySettings>(*tree);
    ReadAs<Version6::TestBasesSettings>(*tree);
    ReadAs<Version6::RollbackBasesSettings>(*tree);
    ReadAs<OasSettings>(*tree);
    ReadAs<OdsSettings>(*tree);
    ReadAs<ScanQuarantineSettings>(*tree);
    ReadAs<NetAppMonitorSettings>(*tree);
    ReadAs<ICAPScannerSettings>(*tree);
    ReadAs<OasScanSettings>(*tree);
    ReadAs<OdsScanSettings>(*tree);
    ReadAs<NetAppScanSettings>(*tree);
    ReadAs<BLSettings>(*tree);
    ReadAs<QuarantineSettings>(*tree);
    ReadAs<BackupSettings>(*tree);
    ReadAs<Version6::QuarantineSettings>(*tree);
    ReadAs<Version6::BackupSettings>(*tree);
    ReadAs<Version6::HostBlockingSettings>(*tree);
    ReadAs<Version6::BLSettings>(*tree);
    ReadAs<Version6::PredefinedTasksSettings>(*tree);
    ReadAs<Version6::NotificationSettings>(*tree);
    ReadAs<Version6::ReportingSettings>(*tree);
    ReadAs<Version6::TrustedZoneSettings>(*tree);
    ReadAs<HSMSettings>(*tree);
    ReadAs<TaskStartOptions>(*tree);
    ReadAs<PredefinedTasksSettings>(*tree);
    ReadAs<NotificationSettings>(*tree);
    ReadAs<ReportingSettings>(*tree);
    ReadAs<TrustedZoneSettings>(*tree);
    ReadAs<HostBlockingSettings>(*tree);
    ReadAs<UpdateBasesSettings>(*tree);
    ReadAs<UpdateComponentsSettings>(*tree);
    ReadAs<RetranslateUpdatesSettings>(*tree);
    ReadAs<RollbackBasesSettings>(*tree);
    ReadAs<TestBasesSettings>(*tree);
    ReadAs<CheckAppIntegritySettings>(*tree);
    ReadAs<NubisServiceSettings>(*tree);
    ReadAs<ApplicationControlSettings>(*tree);
    ReadAs<ApplicationControlRule>(*tree);
    ReadAs<RuleGeneratorSettings>(*tree);
    ReadAs<SCSettings>(*tree);
    ReadAs<WebTrafficMonitorSettings>(*tree);
    ReadAs<MailTrafficMonitorSettings>(*tree);
    ReadAs<IcapScanSettings>(*tree);
    ReadAs<Version6::OasSettings>(*tree);
    ReadAs<Version6::OdsSettings>(*tree);
    // No specialization of Before names this record or the five Version6 records after it, so
    // their targets come from the general template and are marked only if they have a UseNubis
    // member.
    ReadAs<Version6::ScanQuarantineSettings>(*tree);
    ReadAs<Version6::OasScanSettings>(*tree);
    ReadAs<Version6::OdsScanSettings>(*tree);
    ReadAs<Version6::UpdateBasesSettings>(*tree);
    ReadAs<Version6::UpdateComponentsSettings>(*tree);
    ReadAs<Version6::RetranslateUpdatesSettings>(*tree);
    // These lines name a copy type, not a record: ChildCodec is chosen by the copy, and the record
    // to fill comes from its RecordType. They are read from the tree only, not from XML.
    ReadCopyAs<IcapActionsOnVerdictCopy>(*tree);
    ReadCopyAs<V6OasActionsOnVerdictCopy>(*tree);
    ReadCopyAs<V6OdsActionsOnVerdictCopy>(*tree);
    ReadCopyAs<WebActionsOnCertaintyCopy>(*tree);
    ReadCopyAs<MailActionsOnCertaintyCopy>(*tree);
    ReadCopyAs<RuleGeneratorRuleTypeCopy>(*tree);
    ReadCopyAs<OasExcludedAreaCopy>(*tree);
    return 0;
}
