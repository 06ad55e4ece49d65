// Records in their binary tree form, by task type and section.
#include "records.h"

#include "project_version.h"
#include "traffic_tasks.h"

#include "basalt/serialization/stldt_container.h"
#include "datastruct/app_statistics_ser.h"
#include "datastruct/proc_snapshot_ser.h"
#include "datastruct/product_info_ser.h"
#include "datastruct/task_runas_info_ser.h"
#include "datastruct/task_schedule_ser.h"
#include "datastruct/task_statistics_ser.h"
#include "datastruct/task_types.h"
#include "datastruct/variant_helpers.h"
#include "settings/app_settings_ser.h"
#include "settings/application_control_settings_ser.h"
#include "settings/nubis_settings_ser.h"
#include "settings/scan_settings_ser.h"
#include "settings/script_checker_settings_ser.h"
#include "settings/task_settings_ser.h"
#include "settings/traffic_settings_ser.h"
#include "settings/update_settings_ser.h"
#include "settings_export/xml_settings_builder.h"

#include "kernel/handle.h"
#include "kernel/local_memory.h"
#include "kernel/sddl.h"
#include "kernel/sid.h"
#include "kernel/system_info.h"
#include "kernel/text_conversion.h"
#include "kernel/token.h"
#include "rpc/uuid.h"

#include <boost/smart_ptr/make_shared.hpp>

#include <cwctype>
#include <functional>

namespace Orvex::Service::detail {

namespace {

namespace S = basalt::Serialization;

using Tree = boost::shared_ptr<S::IExtendedContainer<S::IGetBinarySupport, S::IContainer>>;

// Copies the tree's bytes from the char vector GetBinary fills into the unsigned vector used
// throughout the service. A tree without a binary form ends in std::runtime_error, so the builders
// below throw rather than hand back an empty blob that could be stored by mistake.
Bytes Binary(const Tree& tree) {
    std::vector<char> bytes;
    if (!tree->GetBinary(bytes, false)) throw std::runtime_error("a tree without binary form");
    return Bytes(bytes.begin(), bytes.end());
}

// Makes an empty container, lets the callback fill it and serializes the result. Exceptions of the
// callback reach the caller, unlike in ReadTree.
template <class Write>
Bytes WriteTree(Write write) {
    const Tree tree = S::StlDTree::CreateContainer();
    write(*tree);
    return Binary(tree);
}

// Turns every exception into false, so bytes that are no tree, a callback that throws and a lack
// of memory look the same to the caller. The callback's return value is ignored: to reject content
// it must throw or leave a verdict in a captured variable, as IcapSettingsReadable does. An object
// the callback fills may be half read when the result is false.
template <class Read>
bool ReadTree(const Bytes& bytes, Read read) {
    try {
        const char* first = reinterpret_cast<const char*>(bytes.data());
        const auto tree = S::StlDTree::CreateContainerFromRange(first, first + bytes.size());
        read(static_cast<const S::IContainer&>(*tree));
        return true;
    } catch (...) {
        return false;
    }
}

// The default argument is a freshly made record, so RecordBytes<R>() gives the defaults of the
// record type, while a record passed in is written as it stands.
template <class Record>
Bytes RecordBytes(const Record& record = Record()) {
    return WriteTree([&](S::IContainer& c) { Settings::WriteRecord(record, c); });
}

// Readable means that Settings::ReadRecord gets through without throwing; the record itself is
// dropped. A kind that needs a limit on a value has to bring its own check, as the ICAP settings
// do.
template <class Record>
bool RecordReadable(const Bytes& bytes) {
    return ReadTree(bytes, [](const S::IContainer& c) {
        Record record;
        Settings::ReadRecord(record, c);
    });
}

// A row of the tables below: the id, how to make its default bytes and how to test received ones.
// Both are plain function pointers, so neither can carry state.
struct RecordKind {
    LONG id;
    Bytes (*make)();
    bool (*readable)(const Bytes&);
};

// The row of a record type whose own defaults will do. The lambda is needed because RecordBytes
// takes a parameter, even if a defaulted one, so its address does not fit the make pointer; a
// lambda without captures converts to it.
template <class Record>
constexpr RecordKind Kind(LONG id) {
    return {id, [] { return RecordBytes<Record>(); }, &RecordReadable<Record>};
}

// The on-access task protects the hard disks and the removable disks at first (the seeded
// on-demand scans look at the same two).
template <class Record, class Tune>
Bytes WithDiskAreas(Tune tune) {
    Record settings;
    // The areas are appended in this order, hard disks first. That matters to the ICAP scanner,
    // which works with the settings of the first area.
    for (const auto& [type, name] : {std::pair<LONG, const wchar_t*>{5, L"Жесткие диски"},
                                     std::pair<LONG, const wchar_t*>{6, L"Съемные диски"}}) {
        auto area = boost::make_shared<typename Record::ScanArea>();
        area->AreaType = type;
        area->AreaDesc = name;
        // Runs once for each area, after its type and name are set, so the callback can change
        // these as well as the scan settings.
        tune(*area);
        settings.ScanScope.value.push_back(area);
    }
    return RecordBytes(settings);
}

// The form without tuning: the callback does nothing, so apart from type and name each area keeps
// the defaults of ScanArea.
template <class Record>
Bytes WithDiskAreas() {
    return WithDiskAreas<Record>([](typename Record::ScanArea&) {});
}

Bytes DefaultOasSettings() { return WithDiskAreas<Settings::OasSettings>(); }

// The ICAP scanner scans what the storage sends it with the settings of its first area; it
// refuses a port outside 1 to 65535.
Bytes DefaultIcapSettings() { return WithDiskAreas<Settings::ICAPScannerSettings>(); }
// Adds a range check to the usual reading test. The lambda leaves its verdict in portValid, and &&
// looks at it only after ReadTree has run the lambda; a record that does not read leaves it false.
// Ports 1 and 65535 pass, 0 and 65536 do not. The test takes the port from Effective() rather than
// from a member of the setting.
bool IcapSettingsReadable(const Bytes& bytes) {
    bool portValid = false;
    return ReadTree(bytes,
                    [&](const S::IContainer& c) {
                        Settings::ICAPScannerSettings record;
                        Settings::ReadRecord(record, c);
                        const ULONG port = record.ServerPort.Effective();
                        portValid = port >= 1 && port <= 65535;
                    }) &&
           portValid;
}

using namespace Orvex::Settings;

// IsKnownTaskType, DefaultTaskSettings and TaskSettingsReadable all go by this table, so a new row
// serves the three at once; TaskStatistics has its own switches and must be extended separately.
// An id may stand here once, as Find stops at the first match. The on-access and ICAP rows name
// their functions because their defaults include the disk areas.
const RecordKind kTaskKinds[] = {
    Kind<NetAppMonitorSettings>(0x201),
    {0x202, &DefaultIcapSettings, &IcapSettingsReadable},
    {0x1001, &DefaultOasSettings, &RecordReadable<OasSettings>},
    Kind<SCSettings>(0x1002),
    Kind<WebTrafficMonitorSettings>(0x1004),
    Kind<MailTrafficMonitorSettings>(0x1005),
    Kind<NubisServiceSettings>(0x1006),
    Kind<ApplicationControlSettings>(0x1007),
    Kind<OdsSettings>(0x2001),
    Kind<ScanQuarantineSettings>(0x2002),
    Kind<CheckAppIntegritySettings>(0x2003),
    Kind<RuleGeneratorSettings>(0x2004),
    Kind<UpdateBasesSettings>(0x4001),
    Kind<UpdateComponentsSettings>(0x4002),
    Kind<RetranslateUpdatesSettings>(0x4003),
    Kind<RollbackBasesSettings>(0x4004),
    Kind<TestBasesSettings>(0x4005),
};

// Sections 1 to 9 without a gap; SeedReports in reports.cpp cycles through the same range. These
// numbers are not the kinds of AppStatistics: host blocking is section 5 here but kind 4 there.
const RecordKind kSectionKinds[] = {
    Kind<BLSettings>(1),           Kind<QuarantineSettings>(2),      Kind<BackupSettings>(3),
    Kind<ReportingSettings>(4),    Kind<HostBlockingSettings>(5),    Kind<TrustedZoneSettings>(6),
    Kind<NotificationSettings>(7), Kind<PredefinedTasksSettings>(8), Kind<HSMSettings>(9),
};

// The array comes by reference, so its length is deduced and the table needs no end marker. The
// result points into the table itself and is null for an unknown id.
template <std::size_t N>
const RecordKind* Find(const RecordKind (&kinds)[N], LONG id) {
    for (const RecordKind& kind : kinds) {
        if (kind.id == id) return &kind;
    }
    return nullptr;
}

}  // namespace

// Tests the form before the conversion: 36 characters, dashes at 8, 13, 18 and 23, hex digits
// elsewhere. Text in braces has 38 characters and fails on its length, and an embedded NUL fails
// the digit test.
std::optional<GUID> ParseId(BSTR text) {
    if (text == nullptr || SysStringLen(text) != 36) return std::nullopt;
    for (UINT i = 0; i < 36; ++i) {
        const wchar_t c = text[i];
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? c != L'-' : !std::iswxdigit(c)) return std::nullopt;
    }
    GUID id{};
    // UuidFromStringW wants a writable pointer to text ending in NUL, so the characters go into a
    // string of their own.
    std::wstring copy(text, 36);
    if (UuidFromStringW(reinterpret_cast<RPC_WSTR>(copy.data()), &id) != RPC_S_OK) {
        return std::nullopt;
    }
    return id;
}

std::wstring IdWide(const GUID& id) {
    RPC_WSTR text = nullptr;
    if (UuidToStringW(&id, &text) != RPC_S_OK) throw std::bad_alloc();
    // The text belongs to the RPC runtime and must be copied before RpcStringFreeW releases it.
    std::wstring result(reinterpret_cast<wchar_t*>(text));
    RpcStringFreeW(&text);
    // Stored ids are compared as text, so they all have to be in one case; RunIdOf in reports.cpp
    // lowers the ids it receives for the same reason.
    for (wchar_t& c : result) c = static_cast<wchar_t>(std::towlower(c));
    return result;
}

// Narrowing character by character loses nothing, because a GUID's text holds only hex digits and
// dashes.
std::string IdText(const GUID& id) {
    const std::wstring wide = IdWide(id);
    return std::string(wide.begin(), wide.end());
}

GUID NewId() {
    GUID id{};
    UuidCreate(&id);
    return id;
}

std::optional<Bytes> BytesOf(const VARIANT& value) {
    Bytes bytes;
    if (!VariantToBinary(value, bytes)) return std::nullopt;
    return bytes;
}

HRESULT BytesToVariant(const Bytes& bytes, VARIANT* out) {
    return BinaryToVariant(bytes, out) ? S_OK : E_OUTOFMEMORY;
}

bool IsKnownTaskType(LONG type) { return Find(kTaskKinds, type) != nullptr; }

Bytes ScanSettingsOfDisks(bool levelLocked) {
    return WithDiskAreas<Settings::OdsSettings>([levelLocked](auto& area) {
        // A policy holds the scan type, and with it the area's level.
        if (levelLocked) {
            area.ScanSettings.ScanType.locked = true;
            // The policy value is copied from the present one, so the lock changes who decides the
            // scan type but not the type itself.
            area.ScanSettings.ScanType.policyValue = area.ScanSettings.ScanType.value;
        }
    });
}

Bytes MailTrafficSettingsOfFixture() {
    MailTrafficMonitorSettings settings;
    settings.ScanScope.value = 2;
    settings.EnableImap.value = false;
    settings.ScanType.value = 4;
    settings.ScanExtensionMasks.value = {L"*.exe", L"*.doc"};
    // A lock goes together with a policyValue; the setting's own value is not touched and stays at
    // the record's default.
    settings.UseTrustedZoneSettings.locked = true;
    settings.UseTrustedZoneSettings.policyValue = false;
    return RecordBytes(settings);
}

Bytes WebTrafficSettingsOfFixture() {
    WebTrafficMonitorSettings settings;
    settings.EnableAntiPhishing.value = false;
    // 16u << 20 is 16 * 1,048,576 = 16,777,216 bytes.
    settings.SizeLimit.value = 16u << 20;
    settings.TimeLimit.value = 120;
    return RecordBytes(settings);
}

Bytes AppControlSettingsWithRules() {
    ApplicationControlSettings settings;
    settings.EnforsmentMode.value = EnforcementModeTypeEnumeration{1};
    auto allow = boost::make_shared<ApplicationControlRule>();
    allow->NameOfRule = L"Программы Windows";
    allow->TypeOfRule = RuleTypeEnumeration{3};
    allow->Path = L"C:\\Windows\\*";
    auto block = boost::make_shared<ApplicationControlRule>();
    block->NameOfRule = L"Запрещённый архиватор";
    block->TypeOfRule = RuleTypeEnumeration{2};
    block->ActionOfRule = ActionTypeEnumeration{2};
    // A SHA-256 hash written in hex has 64 characters, so this text has the right length and only
    // valid digits.
    block->Sha256Hash = std::wstring(64, L'a');
    settings.RuleCollection.value.push_back(allow);
    settings.RuleCollection.value.push_back(block);
    return RecordBytes(settings);
}

// Sets two counters and leaves the others at their defaults. TaskStatistics writes the same record
// for type 0x1007, but without any counter set.
Bytes AppControlStatistics(ULONG allowed, ULONG blocked) {
    AppControlTaskStatistics statistics;
    statistics.StartsAllowed = allowed;
    statistics.ProcessesBlocked = blocked;
    return WriteTree([&](S::IContainer& c) { SerializeAppControlStatistics(statistics, c); });
}

// An unknown type gives an empty vector, not an error; a caller that must tell the two apart asks
// IsKnownTaskType first.
Bytes DefaultTaskSettings(LONG type) {
    const RecordKind* kind = Find(kTaskKinds, type);
    return kind != nullptr ? kind->make() : Bytes();
}

// One flag drives both sides: true switches the three compound kinds on and the time limit off,
// false does the reverse. The result is a bare OdsScanSettings record without a scan scope, not
// the OdsSettings record of a whole task.
Bytes TemplateScanSettings(bool thorough) {
    OdsScanSettings scan;
    scan.ScanArchived.value = thorough;
    scan.ScanSfxArchived.value = thorough;
    scan.ScanMailBases.value = thorough;
    scan.UseTimeLimit.value = !thorough;
    return RecordBytes(scan);
}

// An unknown type is refused before the bytes are looked at.
bool TaskSettingsReadable(LONG type, const Bytes& bytes) {
    const RecordKind* kind = Find(kTaskKinds, type);
    return kind != nullptr && kind->readable(bytes);
}

// The test of RecordReadable, but through the codec itself, because the form has to be named:
// settings files keep templates in the plain form.
template <class Record>
bool PlainRecordReadable(const Bytes& bytes) {
    return ReadTree(bytes, [](const S::IContainer& c) {
        Record record;
        Settings::RecordCodec<Record>::Read(record, c, Settings::SettingsForm::kPlain);
    });
}

// Templates hold only the scan settings, so a type is read here as another record than in
// kTaskKinds: 0x1001 as OasScanSettings, not OasSettings. Types not named here give false, even
// those with a row in that table.
bool TemplateSettingsReadable(LONG type, const Bytes& bytes) {
    switch (type) {
        case 0x1001:
            return PlainRecordReadable<OasScanSettings>(bytes);
        case 0x2001:
            return PlainRecordReadable<OdsScanSettings>(bytes);
        case 0x201:
            return PlainRecordReadable<NetAppScanSettings>(bytes);
        default:
            return false;
    }
}

bool IsKnownSection(LONG section) { return Find(kSectionKinds, section) != nullptr; }

// Follows DefaultTaskSettings: empty bytes for an unknown section.
Bytes DefaultSection(LONG section) {
    const RecordKind* kind = Find(kSectionKinds, section);
    return kind != nullptr ? kind->make() : Bytes();
}

bool SectionReadable(LONG section, const Bytes& bytes) {
    const RecordKind* kind = Find(kSectionKinds, section);
    return kind != nullptr && kind->readable(bytes);
}

Bytes DefaultSchedule() {
    return WriteTree([](S::IContainer& c) {
        Settings::TaskScheduleSerializer::Write(Settings::TaskSchedule(), c);
    });
}

bool ScheduleReadable(const Bytes& bytes) {
    return ReadTree(bytes, [](const S::IContainer& c) {
        Settings::TaskSchedule schedule;
        Settings::TaskScheduleSerializer::Read(schedule, c);
    });
}

Bytes DefaultRunAs() {
    return WriteTree([](S::IContainer& c) {
        Settings::TaskRunAsInfoSerializer::Write(Settings::TaskRunAsInfo(), c);
    });
}

bool RunAsReadable(const Bytes& bytes) {
    return ReadTree(bytes, [](const S::IContainer& c) {
        Settings::TaskRunAsInfo info;
        Settings::TaskRunAsInfoSerializer::Read(info, c);
    });
}

namespace {

// The SID text of the account the service runs under; empty when the token cannot be read.
std::string OwnAccountSid() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return std::string();
    std::string text;
    // TokenUser returns the TOKEN_USER structure followed by the SID it points to. A SID takes at
    // most 8 + 15 * 4 = 68 bytes, so this buffer is large enough without asking for the size
    // first. The alignment is what makes the cast to TOKEN_USER valid.
    alignas(TOKEN_USER) BYTE buffer[sizeof(TOKEN_USER) + 68] = {};
    DWORD size = 0;
    LPWSTR sid = nullptr;
    // The order of the two calls counts: the SID can be read from the buffer only after the token
    // information has been written there.
    if (GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &size) &&
        ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, &sid)) {
        text = platform::WideToUtf8(sid).value_or(std::string());
        LocalFree(sid);
    }
    CloseHandle(token);
    return text;
}

}  // namespace

Bytes DefaultAccessRights() {
    // Full control for the service's own account and for Administrators.
    std::string text = "O:BAG:BAD:";
    // Without a SID the entry is left out, as one with an empty account would spoil the whole
    // text. For an account S-1-5-18 the result is
    // O:BAG:BAD:(A;;0xf03fe;;;S-1-5-18)(A;;0xf03fe;;;BA).
    const std::string own = OwnAccountSid();
    if (!own.empty()) text += "(A;;0xf03fe;;;" + own + ")";
    text += "(A;;0xf03fe;;;BA)";
    // Stored without a closing NUL, which AccessRightsReadable would refuse.
    return Bytes(text.begin(), text.end());
}

bool AccessRightsReadable(const Bytes& bytes) {
    const std::string text(bytes.begin(), bytes.end());
    // The conversion below stops at the first NUL, so whatever came after it would be stored
    // unchecked; text with a NUL is therefore refused outright.
    if (text.empty() || text.find('\0') != std::string::npos) return false;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorA(text.c_str(), SDDL_REVISION_1,
                                                              &descriptor, nullptr)) {
        return false;
    }
    // Only the success of the conversion matters here. The descriptor was allocated by the call
    // and is released with LocalFree.
    LocalFree(descriptor);
    return true;
}

// The callback is empty, so parsing the bytes as a tree is the whole test; nothing is said about
// which record the tree holds.
bool TreeReadable(const Bytes& bytes) {
    return ReadTree(bytes, [](const S::IContainer&) {});
}

// TaskStatistics also falls back on this for types without a statistics record, so that its caller
// still gets a tree.
Bytes TextTree(const std::wstring& text) {
    return WriteTree([&](S::IContainer& c) { c.Put(S::Tag(1, L"Text"), text); });
}

// Works in three steps whose order counts: two exact types, then families by the top hex digit,
// then the remaining exact types. 0x2003 & 0xF000 is 0x2000, so without its early return the
// integrity check would be written as a scan. 0x1001 and 0x201 match no family and go on to the
// last switch. Only the scan and update families make use of scanned; the other records come with
// their defaults.
Bytes TaskStatistics(LONG type, ULONG scanned) {
    ScanCounters scan;
    scan.ObjectsScanned = scanned;
    // The on-demand kinds that are no scans have records of their own.
    if (type == 0x2003) {
        return WriteTree([](S::IContainer& c) {
            SerializeCheckAppIntegrityStatistics(CheckAppIntegrityTaskStatistics(), c);
        });
    }
    if (type == 0x2004) {
        return WriteTree([](S::IContainer& c) {
            SerializeRuleGeneratorStatistics(RuleGeneratorTaskStatistics(), c);
        });
    }
    switch (type & 0xF000) {
        case 0x2000: {
            OdsTaskStatistics ods;
            ods.Scan = scan;
            return WriteTree([&](S::IContainer& c) { SerializeOdsStatistics(ods, c); });
        }
        case 0x4000: {
            // Updates count the bytes received (1.5 KB a tick); the module update also counts the
            // updates it found (keys 2 to 8), the database update and the copy only the bytes.
            UpdateTaskState received;
            // For example, 40 ticks make 40 * 1536 = 61,440 bytes.
            received.BytesReceived = scanned * 1536;
            // These two types send the bare state record. 0x4002 and the rest of the family send
            // the larger statistics record, which is filled for 0x4002 alone.
            if (type == 0x4001 || type == 0x4003) {
                return WriteTree([&](S::IContainer& c) { SerializeUpdateTaskState(received, c); });
            }
            UpdateTaskStatistics update;
            if (type == 0x4002) {
                update.State = received;
                // Whole-number divisions, so the counters start moving at different times. At
                // scanned = 50 there are 5 critical and 10 planned updates, Counter4 is 2, one
                // apply error and 3 more critical ones; Flag6 has just turned true and Flag7 is
                // still false.
                update.CriticalAvailable = scanned / 10;
                update.PlannedAvailable = scanned / 5;
                update.Counter4 = scanned / 20;
                update.ApplyErrors = scanned / 30;
                update.Flag6 = scanned >= 50;
                update.Flag7 = scanned >= 100;
                update.MoreCriticalAvailable = scanned / 15;
            }
            return WriteTree([&](S::IContainer& c) { SerializeUpdateStatistics(update, c); });
        }
        default:
            break;
    }
    switch (type) {
        case 0x1001: {
            OasTaskStatistics oas;
            return WriteTree([&](S::IContainer& c) { SerializeOasStatistics(oas, c); });
        }
        case 0x1002:
            return WriteTree(
                [](S::IContainer& c) { SerializeScStatistics(ScTaskStatistics(), c); });
        case 0x1006:
            return WriteTree(
                [](S::IContainer& c) { SerializeNubisStatistics(NubisTaskStatistics(), c); });
        case 0x1007:
            return WriteTree([](S::IContainer& c) {
                SerializeAppControlStatistics(AppControlTaskStatistics(), c);
            });
        case 0x201:
            return WriteTree(
                [](S::IContainer& c) { SerializeNetAppStatistics(NetAppTaskStatistics(), c); });
        case 0x202:
            return WriteTree(
                [](S::IContainer& c) { SerializeIcapStatistics(IcapTaskStatistics(), c); });
        case kWebTrafficTask:
        case kMailTrafficTask:
            return TrafficTaskStatistics(type, 0);
        default:
            return TextTree(L"");
    }
}

// A kind not listed gives the application's record rather than an error. Kinds 2 and 3 give the
// record types StorageStatisticsBytes writes, but with default counters.
Bytes AppStatistics(LONG kind) {
    switch (kind) {
        case 2:
            return WriteTree(
                [](S::IContainer& c) { SerializeQuarantineStatistics(QuarantineStatistics(), c); });
        case 3:
            return WriteTree(
                [](S::IContainer& c) { SerializeBackupStatistics(BackupStatistics(), c); });
        case 4:
            return WriteTree([](S::IContainer& c) {
                SerializeHostBlockingStatistics(HostBlockingStatistics(), c);
            });
        default:
            return WriteTree([](S::IContainer& c) { SerializeAppStatistics(app_statistics(), c); });
    }
}

// Anything but 3 is written as quarantine statistics, so callers have to pass 2 or 3.
Bytes StorageStatisticsBytes(LONG kind, ULONG objects, ULONG bytes) {
    StorageStatistics counters;
    counters.ObjectCount = objects;
    counters.StorageSize = bytes;
    if (kind == 3) {
        BackupStatistics record;
        record.Storage = counters;
        return WriteTree([&](S::IContainer& c) { SerializeBackupStatistics(record, c); });
    }
    QuarantineStatistics record;
    record.Storage = counters;
    return WriteTree([&](S::IContainer& c) { SerializeQuarantineStatistics(record, c); });
}

Bytes SystemInfoBytes(ULONG version) {
    system_info info;
    info.Count = 1;
    info.WindowsMajorVersion = version;
    info.Number = 1;
    return WriteTree([&](S::IContainer& c) { SystemInfoSerializer::Write(info, c); });
}

// The list is built on the first call and then shared, so the reference stays valid after the
// call.
const std::vector<LONG>& DefaultComponents() {
    static const std::vector<LONG> components{kComponentOnAccess,      kComponentOnDemand,
                                              kComponentScriptChecker, kComponentNetAppMonitor,
                                              kComponentNubis,         kComponentIcapProtection};
    return components;
}

Bytes ProductInfoBytes() { return ProductInfoBytes(DefaultComponents()); }

Bytes ProductInfoBytes(const std::vector<LONG>& components) {
    product_info info;
    // The console compares the first three numbers with its own file version.
    info.Version = PROJECT_VERSION_TEXT;
    info.Components = components;
    return WriteTree([&](S::IContainer& c) { ProductInfoSerializer::Write(info, c); });
}

Bytes PolicyLockedTrustedZone(const Bytes& section) {
    Settings::TrustedZoneSettings zone;
    // A failed read may leave zone half filled, so the section is returned as it came instead of
    // what was read so far.
    if (!ReadTree(section, [&](const S::IContainer& c) { Settings::ReadRecord(zone, c); })) {
        return section;
    }
    auto rule = boost::make_shared<Settings::TrustedZoneSettings::ExclusionRule>();
    rule->Objects = {boost::make_shared<Settings::TrustedZoneSettings::ExclusionRule::Object>(
        3, L"C:\\Policy\\")};
    // Only policyValue and the lock are set; the rules read from the section stay in the setting's
    // own value and are written back along with the policy's.
    zone.ExclutionRules.policyValue = {rule};
    zone.ExclutionRules.locked = true;
    zone.TrustedProcesses.policyValue = {
        boost::make_shared<Settings::TrustedZoneSettings::TrustedProcess>(
            L"agent.exe", L"C:\\Policy\\", std::vector<unsigned char>{1, 2, 3, 4, 5, 6, 7, 8}, 2)};
    zone.TrustedProcesses.locked = true;
    return RecordBytes(zone);
}

Bytes ProcessSnapshotBytes() {
    ProcessSnapshot snapshot;
    const struct {
        ULONG id;
        const wchar_t* name;
        const wchar_t* path;
        LONGLONG digest;
    } processes[] = {
        {4120, L"backup.exe", L"C:\\Program Files\\Backup\\backup.exe", 0x1122334455667788},
        {5288, L"sqlservr.exe", L"D:\\SQL\\Binn\\sqlservr.exe", 0x0102030405060708},
    };
    for (const auto& process : processes) {
        auto entry = boost::make_shared<ProcessSnapshot::ProcessEntry>();
        entry->ProcessId = process.id;
        entry->FileName = process.name;
        entry->FullPath = process.path;
        entry->Value4 = process.digest;
        snapshot.Entries.push_back(entry);
    }
    return WriteTree([&](S::IContainer& c) { ProcSnapshotSerializer::Write(snapshot, c); });
}

// Reads the section like PolicyLockedTrustedZone but throws when it does not read, since there are
// no bytes to fall back on: the section is a binary tree and the result an XML file.
Bytes TrustedZoneSettingsFile(const Bytes& section) {
    Settings::TrustedZoneSettings zone;
    if (!ReadTree(section, [&](const S::IContainer& c) { Settings::ReadRecord(zone, c); })) {
        throw std::runtime_error("the trusted zone does not read");
    }
    const auto builder = CreateXmlSettingsBuilder();
    builder->Create(PROJECT_VERSION_TEXT);
    builder->SetProductInfo(L"Антивирус Велтроны");
    // The zone is moved into the holder and must not be used after this call.
    builder->AddAppSettings(
        std::make_shared<Settings::AppSettingsHolder<Settings::TrustedZoneSettings>>(
            std::move(zone)));
    Bytes bytes;
    builder->Save(0, bytes);
    return bytes;
}

Bytes EventBytes(const Events::Event& event) {
    return WriteTree([&](S::IContainer& c) { event.Serialize(c); });
}

}  // namespace Orvex::Service::detail
