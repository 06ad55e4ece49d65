// What tests and the daemon's commands do with the application sections: a Common section with
// fields locked by a policy, a refused next write, and a section shown as its record.
#include "key_pair.h"
#include "service_impl.h"

#include "basalt/serialization/stldt_container.h"
#include "datastruct/record_io.h"
#include "datastruct/task_runas_info_ser.h"
#include "datastruct/task_schedule_ser.h"
#include "datastruct/variant_helpers.h"
#include "settings/app_settings_ser.h"
#include "settings/application_control_settings_ser.h"
#include "settings/nubis_settings_blob.h"
#include "settings/nubis_settings_ser.h"
#include "settings/oas_settings_blob.h"
#include "settings/ods_settings.h"
#include "settings/record_xml.h"
#include "settings/scan_security_level.h"
#include "settings/script_checker_settings_blob.h"
#include "settings/script_checker_settings_ser.h"
#include "settings/task_settings_ser.h"
#include "settings/update_settings_ser.h"

#include "com/variant.h"

#include <boost/make_shared.hpp>

namespace Orvex::Service {

using namespace detail;

namespace {

namespace S = basalt::Serialization;

// Parses the bytes as a serialized tree and reads the record out of it. Whatever is thrown on the
// way becomes nullopt, so damaged bytes reach the callers as a missing value and not as an
// exception.
template <class Record>
std::optional<Record> ReadSection(const Bytes& bytes) {
    try {
        const char* first = reinterpret_cast<const char*>(bytes.data());
        const auto tree = S::StlDTree::CreateContainerFromRange(first, first + bytes.size());
        Record record;
        Settings::ReadRecord(record, static_cast<const S::IContainer&>(*tree));
        return record;
    } catch (...) {
        return std::nullopt;
    }
}

// An empty string stands for bytes that did not read as this record type.
template <class Record>
std::wstring XmlOf(const Bytes& bytes) {
    const std::optional<Record> record = ReadSection<Record>(bytes);
    return record ? Settings::RecordXml(*record) : std::wstring();
}

// The section number alone picks the record type, since the bytes are parsed as whatever type is
// asked for. The pairs have to agree with the writers here: RewriteSection is used with 1 for
// BLSettings and 8 for PredefinedTasksSettings. Unlisted numbers give an empty string.
std::wstring SectionXml(LONG section, const Bytes& bytes) {
    switch (section) {
        case 1:
            return XmlOf<Settings::BLSettings>(bytes);
        case 2:
            return XmlOf<Settings::QuarantineSettings>(bytes);
        case 3:
            return XmlOf<Settings::BackupSettings>(bytes);
        case 4:
            return XmlOf<Settings::ReportingSettings>(bytes);
        case 5:
            return XmlOf<Settings::HostBlockingSettings>(bytes);
        case 6:
            return XmlOf<Settings::TrustedZoneSettings>(bytes);
        case 7:
            return XmlOf<Settings::NotificationSettings>(bytes);
        case 8:
            return XmlOf<Settings::PredefinedTasksSettings>(bytes);
        case 9:
            return XmlOf<Settings::HSMSettings>(bytes);
        default:
            return std::wstring();
    }
}

// Sets the policy side of the field and leaves its own value as it was. T is deduced from both
// arguments, so the policy value has to be passed in exactly the field's type.
template <class T>
void Lock(Settings::Lockable<T>& field, T policyValue) {
    field.policyValue = std::move(policyValue);
    field.locked = true;
}

}  // namespace

// Kinds other than kQuarantineStorage are taken as the backup, so callers must pass a valid kind.
// The result is empty when the section is missing or does not read.
std::wstring Service::Impl::RestoreFolder(LONG kind) {
    std::wstring folder;
    static_cast<void>(Read([&] {
        const bool quarantine = kind == kQuarantineStorage;
        // Section 2 holds the quarantine settings and section 3 the backup settings, the same
        // numbers SectionXml uses.
        const std::optional<Bytes> bytes = Section(quarantine ? 2 : 3);
        if (!bytes) return S_OK;
        if (quarantine) {
            if (const auto record = ReadSection<Settings::QuarantineSettings>(*bytes)) {
                folder = record->RestorePath.Effective();
            }
        } else if (const auto record = ReadSection<Settings::BackupSettings>(*bytes)) {
            folder = record->RestorePath.Effective();
        }
        return S_OK;
    }));
    return folder;
}

// Hands out the result that RefuseNextSectionWrite stored for the section and removes it, so one
// refusal affects one write. S_OK means that no refusal is waiting.
HRESULT Service::Impl::TakeRefusedWrite(LONG section) {
    const auto found = refused_writes.find(section);
    if (found == refused_writes.end()) return S_OK;
    // Copied before the erase, which invalidates the iterator.
    const HRESULT result = found->second;
    refused_writes.erase(found);
    return result;
}

// The write goes through Change, as do the section and task rewrites below, and the caller gets
// the result of Change.
HRESULT Service::SetKeyedData(LONG key, const std::vector<unsigned char>& value) noexcept {
    return impl_->Change([&] {
        impl_->SetKeyed(key, value);
        return S_OK;
    });
}

namespace {

// Reads the stored section (defaults when missing or unreadable), changes it and stores it.
template <class Record, class Change>
HRESULT RewriteSection(Service::Impl& impl, LONG section, Change change) {
    // Reading, changing and storing happen inside one Change call, so the new section is built
    // from the value read in that same call.
    return impl.Change([&] {
        // Starts from the defaults, which stay in place when nothing is stored or the stored bytes
        // do not read.
        Record record;
        if (const auto stored = impl.Section(section)) {
            if (auto read = ReadSection<Record>(*stored)) record = std::move(*read);
        }
        // Runs on the record as read, so fields that the callback does not touch are written back
        // with their stored values.
        change(record);
        const auto tree = S::StlDTree::CreateContainer();
        Settings::WriteRecord(record, *tree);
        std::vector<char> binary;
        // Returns before SetSection, so a record that cannot be serialized leaves the stored
        // section as it was.
        if (!tree->GetBinary(binary, false)) return E_FAIL;
        impl.SetSection(section, Bytes(binary.begin(), binary.end()));
        return S_OK;
    });
}

}  // namespace

// Gives section 1 a mix of fields: the two trace fields get ordinary values, and the three after
// them get a policy value and the locked flag.
HRESULT Service::SeedLockedCommon() noexcept {
    return RewriteSection<Settings::BLSettings>(*impl_, 1, [](Settings::BLSettings& common) {
        common.EnableTrace.value = true;
        common.TraceFolder.value = L"C:\\ProgramData\\Trace\\";
        // The casts here and on the size below are needed because Lock deduces one type from the
        // field and the value; a plain 5 would be deduced as int and not compile.
        Lock(common.SelfRecoveryAttempts, static_cast<unsigned short>(5));
        Lock(common.AutoStartTrayIconApplication, false);
        Lock(common.TraceFileMaxSize, static_cast<ULONG>(100));
    });
}

// Shorthand for task type 4097, whose field in the switch below is OasTaskStartOptions.
HRESULT Service::LockOasStartOptions(LONG mode) noexcept {
    return LockTaskStartOptions(4097, mode);
}

// Maps the task type to a member pointer first, so one rewrite of section 8 serves all six types.
// An unlisted type returns E_INVALIDARG before the section is read or written.
HRESULT Service::LockTaskStartOptions(LONG task_type, LONG mode) noexcept {
    using Options = Settings::Lockable<Settings::TaskStartOptions>;
    // Set in each case that does not return, so it is never null when the lambda below
    // dereferences it.
    Options Settings::PredefinedTasksSettings::*field = nullptr;
    switch (task_type) {
        case 4097:
            field = &Settings::PredefinedTasksSettings::OasTaskStartOptions;
            break;
        case 4098:
            field = &Settings::PredefinedTasksSettings::SCTaskStartOptions;
            break;
        case 4102:
            field = &Settings::PredefinedTasksSettings::NubisSeriveStartOptions;
            break;
        case 513:
            field = &Settings::PredefinedTasksSettings::NetAppTaskStartOptions;
            break;
        case 514:
            field = &Settings::PredefinedTasksSettings::ICAPSCannerStartOptions;
            break;
        case 4103:
            field = &Settings::PredefinedTasksSettings::ApplicationControlStartOptions;
            break;
        default:
            return E_INVALIDARG;
    }
    return RewriteSection<Settings::PredefinedTasksSettings>(
        *impl_, 8, [mode, field](Settings::PredefinedTasksSettings& predefined) {
            Options& options = predefined.*field;
            // The policy starts as a copy of the field's own value, so it differs from it in Mode
            // at most. The own value keeps its old mode.
            Settings::TaskStartOptions policy = options.value;
            policy.Mode = mode;
            Lock(options, policy);
        });
}

// Puts a policy value of false on the scheduling switch in section 8; the switch's own value stays
// stored beside it.
HRESULT Service::LockUpdateScheduling() noexcept {
    return RewriteSection<Settings::PredefinedTasksSettings>(
        *impl_, 8, [](Settings::PredefinedTasksSettings& predefined) {
            Lock(predefined.EnableUpdateTasksScheduling, false);
        });
}

namespace {

// Makes the current value the policy value too, so the field becomes locked without a different
// setting being imposed. A policy value set earlier is overwritten.
template <class T>
void LockAsIs(Settings::Lockable<T>& field) {
    Lock(field, field.value);
}

// Reads the settings of the predefined task of the type (service form; defaults when they do
// not read), changes and stores them; E_INVALIDARG without such a task.
template <class Record, class Change>
HRESULT RewriteTaskSettings(Service::Impl& impl, LONG task_type, Change change) {
    // Reading and writing have to use the same settings form, or the stored blob would no longer
    // match what the other readers of these tasks expect.
    const auto read = [](Record& r, const S::IContainer& c) {
        Settings::ReadRecord(r, c, Settings::SettingsForm::kService);
    };
    const auto write = [](const Record& r, S::IContainer& c) {
        Settings::WriteRecord(r, c, Settings::SettingsForm::kService);
    };
    return impl.Change([&]() -> HRESULT {
        // Stops at the first matching row: once its settings are stored, the return ends the
        // search, and later rows of the same type are not touched.
        for (const detail::TaskRow& row : impl.LoadTasks()) {
            // Category 1 marks the predefined tasks; the lookups by name further down use category
            // 2 for user tasks.
            if (row.type != task_type || row.temporary || row.category != 1) continue;
            Record record;
            platform::unique_variant blob;
            if (const auto stored = impl.TaskBlob(row.id, "settings");
                stored && BinaryToVariant(*stored, blob.put())) {
                static_cast<void>(Orvex::detail::RecordFromBytes(*blob.get(), record, read));
            }
            change(record);
            platform::unique_variant changed;
            // Serialization yields a variant, and BytesOf takes the raw bytes out of it for
            // storage. A failure in either step returns E_FAIL before SetTaskBlob, which leaves
            // the old settings in place.
            if (!Orvex::detail::RecordToBytes(record, changed.put(), write)) return E_FAIL;
            const std::optional<Bytes> bytes = BytesOf(*changed.get());
            if (!bytes) return E_FAIL;
            impl.SetTaskBlob(row.id, "settings", *bytes);
            return S_OK;
        }
        // Reached when no row matched, so a missing task is reported and not created.
        return E_INVALIDARG;
    });
}

// Locks the source and connection options as two whole groups. The three update records share this
// part, and their own fields are locked by the caller.
void LockCommon(Settings::UpdateCommonSettings& common) {
    LockAsIs(common.SourceOptions);
    LockAsIs(common.ConnectionOptions);
}

}  // namespace

// The type has to be paired with its own record class, because RewriteTaskSettings parses and
// stores the blob as that class. Other types return E_INVALIDARG without loading a task.
HRESULT Service::LockUpdateTaskFields(LONG task_type) noexcept {
    switch (task_type) {
        case 0x4001:
            return RewriteTaskSettings<Settings::UpdateBasesSettings>(
                *impl_, task_type, [](Settings::UpdateBasesSettings& record) {
                    LockCommon(record.CommonSettings);
                    LockAsIs(record.UseDiskIOOptimization);
                    LockAsIs(record.MemoryRequeriedForOptimization);
                });
        case 0x4002:
            return RewriteTaskSettings<Settings::UpdateComponentsSettings>(
                *impl_, task_type, [](Settings::UpdateComponentsSettings& record) {
                    LockCommon(record.CommonSettings);
                    LockAsIs(record.Action);
                    LockAsIs(record.AppRestartAllowed);
                    LockAsIs(record.ServerRebootAllowed);
                    LockAsIs(record.DownloadPlannedUpdatesInfo);
                });
        case 0x4003:
            return RewriteTaskSettings<Settings::RetranslateUpdatesSettings>(
                *impl_, task_type, [](Settings::RetranslateUpdatesSettings& record) {
                    LockCommon(record.CommonSettings);
                    LockAsIs(record.RetranslationFolder);
                    LockAsIs(record.RetranslationMode);
                });
        default:
            return E_INVALIDARG;
    }
}

// Arms a refusal that stays until TakeRefusedWrite removes it. The map holds one result per
// section, so a second call before that replaces the first result, while other sections keep
// theirs.
void Service::RefuseNextSectionWrite(LONG section, HRESULT result) noexcept {
    static_cast<void>(impl_->Read([&] {
        impl_->refused_writes[section] = result;
        return S_OK;
    }));
}

// The result is empty for a section that is not stored, does not read or has a number SectionXml
// does not list; callers cannot tell these cases apart.
std::wstring Service::SectionText(LONG section) noexcept {
    std::wstring text;
    static_cast<void>(impl_->Read([&] {
        if (const auto stored = impl_->Section(section)) text = SectionXml(section, *stored);
        return S_OK;
    }));
    return text;
}

// Decrypts a password field with the private key kept in the service's metadata. A missing key, a
// failed decryption and a standard exception all give an empty string.
std::wstring Service::DecryptServicePassword(const std::vector<unsigned char>& field) noexcept {
    std::wstring text;
    static_cast<void>(impl_->Read([&] {
        const auto key = impl_->Meta("private_key");
        try {
            // Clearing the text drops whatever a failed decryption may already have put there.
            if (!key || !detail::DecryptWithPrivateKey(*key, field, text)) text.clear();
        } catch (const std::exception&) {
            text.clear();
        }
        return S_OK;
    }));
    return text;
}

// Lists the passwords of the notification settings, one per line, as event type, field name and
// quoted text. Section 7 is the one handled here; others give an empty string.
std::wstring Service::DecryptedPasswords(LONG section) noexcept {
    if (section != 7) return std::wstring();
    std::optional<Settings::NotificationSettings> record;
    // Copies the record out first and formats it after this Read has returned, because
    // DecryptServicePassword makes a Read call of its own for the key.
    static_cast<void>(impl_->Read([&] {
        if (const auto stored = impl_->Section(7)) {
            record = ReadSection<Settings::NotificationSettings>(*stored);
        }
        return S_OK;
    }));
    if (!record) return std::wstring();
    std::wstring lines;
    const auto add = [&](LONG type, const wchar_t* name, const std::vector<unsigned char>& field) {
        // An unset field adds no line. Empty quotes in the output therefore mean that a field was
        // stored but gave no text.
        if (field.empty()) return;
        lines +=
            std::to_wstring(type) + L" " + name + L" \"" + DecryptServicePassword(field) + L"\"\n";
    };
    for (const auto& event : record->EventsAlertOptions.value) {
        // The list holds pointers, and null entries are skipped.
        if (!event) continue;
        add(event->EventType, L"SmtpServerAuthPassword",
            event->EmailSettings.SmtpServerAuthPassword);
        add(event->EventType, L"ImpersonationPassword",
            event->CmdExecSettings.ImpersonationPassword);
    }
    return lines;
}

// Finds the first task of the type that is not temporary and returns its settings as a variant.
// Unlike RewriteTaskSettings it does not look at the category. No such task, no settings blob and
// a blob that does not convert all give nullopt.
std::optional<platform::unique_variant> Service::Impl::StoredTaskSettings(LONG task_type) {
    std::optional<Bytes> stored;
    static_cast<void>(Read([&] {
        for (const detail::TaskRow& row : LoadTasks()) {
            if (row.type != task_type || row.temporary) continue;
            stored = TaskBlob(row.id, "settings");
            // Ends the search even if this row has no settings blob; a later row of the type is
            // not tried.
            break;
        }
        return S_OK;
    }));
    platform::unique_variant blob;
    if (!stored || !BinaryToVariant(*stored, blob.put())) return std::nullopt;
    return blob;
}

namespace {

// The update task's record (16385, 16386 or 16387) as XML and its proxy password field; false
// for another type or a record that does not read.
template <class Record>
bool ReadUpdateRecord(const VARIANT& blob, std::wstring& xml, std::vector<unsigned char>& field) {
    Record record;
    if (!Orvex::detail::RecordFromBytes(
            blob, record, [](Record& r, const basalt::Serialization::IContainer& c) {
                Settings::ReadRecord(r, c, Settings::SettingsForm::kService);
            })) {
        return false;
    }
    xml = Settings::RecordXml(record);
    field = record.CommonSettings.ConnectionOptions.value.ProxyAuthPassword;
    return true;
}

// Selects the record class by type, with the same pairs as LockUpdateTaskFields. False covers both
// an unlisted type and a blob that does not read.
bool ReadUpdateSettings(LONG type, const VARIANT& blob, std::wstring& xml,
                        std::vector<unsigned char>& field) {
    switch (type) {
        case 0x4001:
            return ReadUpdateRecord<Settings::UpdateBasesSettings>(blob, xml, field);
        case 0x4002:
            return ReadUpdateRecord<Settings::UpdateComponentsSettings>(blob, xml, field);
        case 0x4003:
            return ReadUpdateRecord<Settings::RetranslateUpdatesSettings>(blob, xml, field);
        default:
            return false;
    }
}

// Shared by the settings text and the password listing, so both read the blob in the service form.
bool ReadNetAppSettings(const VARIANT& blob, Settings::NetAppMonitorSettings& record) {
    return Orvex::detail::RecordFromBytes(
        blob, record,
        [](Settings::NetAppMonitorSettings& r, const basalt::Serialization::IContainer& c) {
            Settings::ReadRecord(r, c, Settings::SettingsForm::kService);
        });
}

}  // namespace

// The blob does not tell which record it holds, so the task type picks the reader. A missing task,
// an unlisted type and settings that do not read all end in an empty string.
std::wstring Service::TaskSettingsText(LONG task_type) noexcept {
    const std::optional<platform::unique_variant> blob = impl_->StoredTaskSettings(task_type);
    if (!blob) return std::wstring();
    if (task_type == 513) {
        Settings::NetAppMonitorSettings record;
        return ReadNetAppSettings(*blob->get(), record) ? Settings::RecordXml(record)
                                                        : std::wstring();
    }
    if (task_type == 514) {
        Settings::ICAPScannerSettings record;
        return Orvex::detail::RecordFromBytes(
                   *blob->get(), record,
                   [](Settings::ICAPScannerSettings& r, const S::IContainer& c) {
                       Settings::ReadRecord(r, c);
                   })
                   ? Settings::RecordXml(record)
                   : std::wstring();
    }
    if (task_type == 4097) {
        Settings::OasSettings record;
        return Settings::VariantToOasSettings(*blob->get(), record) ? Settings::RecordXml(record)
                                                                    : std::wstring();
    }
    if (task_type == 4098) {
        Settings::SCSettings record;
        return Settings::VariantToScSettings(*blob->get(), record) ? Settings::RecordXml(record)
                                                                   : std::wstring();
    }
    if (task_type == 4102) {
        Settings::NubisServiceSettings record;
        return Settings::UnpackNubisServiceSettings(*blob->get(), record)
                   ? Settings::RecordXml(record)
                   : std::wstring();
    }
    std::wstring xml;
    std::vector<unsigned char> field;
    // Doubles as the type test: for types other than 0x4001 to 0x4003 it returns false and control
    // goes on to the check for 4103. The password field is filled as well but not used here.
    if (ReadUpdateSettings(task_type, *blob->get(), xml, field)) return xml;
    if (task_type == 4103) {
        Settings::ApplicationControlSettings record;
        return Orvex::detail::RecordFromBytes(
                   *blob->get(), record,
                   [](Settings::ApplicationControlSettings& r, const S::IContainer& c) {
                       Settings::ReadRecord(r, c);
                   })
                   ? Settings::RecordXml(record)
                   : std::wstring();
    }
    return std::wstring();
}

// Returns one line with the task type, the field name and the quoted password, or an empty string
// when the task, its settings or the password field is absent. Three groups of types are handled:
// 513, the update tasks and 4102.
std::wstring Service::DecryptedTaskPasswords(LONG task_type) noexcept {
    if (task_type == 513) {
        const std::optional<platform::unique_variant> blob = impl_->StoredTaskSettings(513);
        Settings::NetAppMonitorSettings record;
        if (!blob || !ReadNetAppSettings(*blob->get(), record)) return std::wstring();
        const std::vector<unsigned char>& field =
            record.NetAppConnectAsInfo.value.NetAppImpersonationPassword;
        if (field.empty()) return std::wstring();
        return L"513 NetAppImpersonationPassword \"" + DecryptServicePassword(field) + L"\"\n";
    }
    // Lets through the whole range 0x4000 to 0x4FFF; 0x4004 passes here and is then turned down by
    // ReadUpdateSettings. 4102 is 0x1006, which masks to 0x1000 and goes on to the code below.
    if ((task_type & 0xF000) == 0x4000) {
        const std::optional<platform::unique_variant> blob = impl_->StoredTaskSettings(task_type);
        std::wstring xml;
        std::vector<unsigned char> field;
        // The order matters: the blob is checked before it is dereferenced, and the field has
        // content only after the record was read.
        if (!blob || !ReadUpdateSettings(task_type, *blob->get(), xml, field) || field.empty()) {
            return std::wstring();
        }
        return std::to_wstring(task_type) + L" ProxyAuthPassword \"" +
               DecryptServicePassword(field) + L"\"\n";
    }
    if (task_type != 4102) return std::wstring();
    const std::optional<platform::unique_variant> blob = impl_->StoredTaskSettings(task_type);
    Settings::NubisServiceSettings record;
    if (!blob || !Settings::UnpackNubisServiceSettings(*blob->get(), record)) {
        return std::wstring();
    }
    const std::vector<unsigned char>& field =
        record.ConnectionOptions.value.DefaultProxy.ProxyAuth.AuthPassword;
    if (field.empty()) return std::wstring();
    return L"4102 AuthPassword \"" + DecryptServicePassword(field) + L"\"\n";
}

// Describes a user task found by its exact name. The parts after the description are optional: a
// blob that is missing or does not read just leaves its lines out. No matching task gives an empty
// string.
std::wstring Service::TaskRecordText(const std::wstring& name) noexcept {
    std::optional<detail::TaskRow> task;
    std::optional<Bytes> settings, schedule, run_as;
    // Copies the row and its three blobs within one Read, so the text below describes a single
    // state of the task. Decoding and formatting then work on the copies.
    static_cast<void>(impl_->Read([&] {
        for (const detail::TaskRow& row : impl_->LoadTasks()) {
            if (row.name != name || row.category != 2 || row.temporary) continue;
            task = row;
            settings = impl_->TaskBlob(row.id, "settings");
            schedule = impl_->TaskBlob(row.id, "schedule");
            run_as = impl_->TaskBlob(row.id, "run_as");
            break;
        }
        return S_OK;
    }));
    if (!task) return std::wstring();
    // The method is noexcept, so an exception from decoding or from building the string would end
    // the process if it got past this block.
    try {
        std::wstring text = L"Description \"" + task->description + L"\"\n";
        platform::unique_variant blob;
        Settings::OdsSettings ods;
        // Tried for whatever type the task has; settings that do not read as on-demand scan
        // settings add no area lines.
        if (settings && BinaryToVariant(*settings, blob.put()) &&
            Orvex::detail::RecordFromBytes(
                *blob.get(), ods,
                [](Settings::OdsSettings& r, const basalt::Serialization::IContainer& c) {
                    Settings::ReadRecord(r, c, Settings::SettingsForm::kService);
                })) {
            // Counts null entries too, while the loop skips them, so the number can be higher than
            // the count of Area lines.
            text += L"ScanAreas " + std::to_wstring(ods.ScanScope.value.size()) + L"\n";
            for (const auto& area : ods.ScanScope.value) {
                if (!area) continue;
                text += L"Area " + std::to_wstring(area->AreaType) + L" \"" + area->AreaName +
                        L"\" Level " +
                        std::to_wstring(Settings::ScanSettingsSecurityLevel(area->ScanSettings)) +
                        L"\n";
            }
        }
        Settings::RuleGeneratorSettings rules;
        // The type is checked first, so the settings of other task types are never parsed as rule
        // generator settings.
        if (task->type == 0x2004 && settings && BinaryToVariant(*settings, blob.put()) &&
            Orvex::detail::RecordFromBytes(
                *blob.get(), rules,
                [](Settings::RuleGeneratorSettings& r, const basalt::Serialization::IContainer& c) {
                    Settings::ReadRecord(r, c);
                })) {
            text += L"PathesToScan";
            // The paths share one line, each in its own quotes, so paths with spaces can still be
            // told apart.
            for (const std::wstring& path : rules.PathesToScan.value) text += L" \"" + path + L"\"";
            text += L"\n";
        }
        Settings::TaskSchedule plan;
        if (schedule && BinaryToVariant(*schedule, blob.put()) &&
            Settings::ParseTaskSchedule(*blob.get(), plan)) {
            // Frequency, DaysOfWeek and StartTime are printed as the raw stored numbers, and
            // Enable as 1 or 0.
            text += L"Schedule Enable " + std::to_wstring(plan.Enable ? 1 : 0) + L" Frequency " +
                    std::to_wstring(static_cast<LONG>(plan.Frequency)) + L" DaysOfWeek " +
                    std::to_wstring(plan.DaysOfWeek) + L" StartTime " +
                    std::to_wstring(plan.StartTime) + L"\n";
        }
        Settings::TaskRunAsInfo account;
        if (run_as && BinaryToVariant(*run_as, blob.put()) &&
            Settings::TaskRunAsInfoFromVariant(*blob.get(), account)) {
            // The line is written whenever the account record reads, also with Enable 0. If the
            // password does not decrypt, its quotes are empty.
            text += L"RunAs Enable " + std::to_wstring(account.Enable ? 1 : 0) + L" Login \"" +
                    account.ImpersonationLogin + L"\" Password \"" +
                    DecryptServicePassword(account.ImpersonationPassword) + L"\"\n";
        }
        return text;
    } catch (const std::exception&) {
        return std::wstring();
    }
}

// Uses the same match as TaskRecordText: exact name, category 2, not temporary. The first match
// wins, and an empty result means there is none.
std::wstring Service::UserTaskId(const std::wstring& name) noexcept {
    std::wstring id;
    static_cast<void>(impl_->Read([&] {
        for (const detail::TaskRow& row : impl_->LoadTasks()) {
            if (row.name != name || row.category != 2 || row.temporary) continue;
            // Widens the narrow id one character at a time, with no code page conversion, which is
            // right for ASCII ids.
            id.assign(row.id.begin(), row.id.end());
            break;
        }
        return S_OK;
    }));
    return id;
}

namespace {
constexpr LONG kFolderArea = 3;  // an on-demand task's folder
}  // namespace

// Takes the given settings, adds a folder to their scan scope and writes the result to out; the
// input stays as it is. The folder must begin with a drive letter form: "C:\" is the shortest
// accepted, while "C:" fails on length and a network path fails on its second character. The
// length test comes first so that the index tests stay in range.
bool Service::WithFolderArea(const VARIANT& settings, const std::wstring& folder,
                             VARIANT* out) noexcept {
    if (out == nullptr || folder.size() < 3 || folder[1] != L':' || folder[2] != L'\\') {
        return false;
    }
    try {
        Settings::OdsSettings ods;
        const auto read = [](Settings::OdsSettings& r, const basalt::Serialization::IContainer& c) {
            Settings::ReadRecord(r, c, Settings::SettingsForm::kService);
        };
        // Settings that do not read are refused here, where RewriteTaskSettings would go on with
        // defaults.
        if (!Orvex::detail::RecordFromBytes(settings, ods, read)) return false;
        // Fields not set below keep the values a new ScanArea is constructed with.
        auto area = boost::make_shared<Settings::OdsSettings::ScanArea>();
        area->AreaType = kFolderArea;
        // Makes the name end in exactly the separator it needs: "C:\Data" becomes "C:\Data\", and
        // "C:\" is kept without a second one.
        area->AreaName = folder.back() == L'\\' ? folder : folder + L'\\';
        // Appended at the end, so the areas already in the settings are kept; a folder that is
        // already listed is added again.
        ods.ScanScope.value.push_back(area);
        return Orvex::detail::RecordToBytes(
            ods, out, [](const Settings::OdsSettings& r, basalt::Serialization::IContainer& c) {
                Settings::WriteRecord(r, c, Settings::SettingsForm::kService);
            });
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace Orvex::Service
