/*
 * Rebuilds version 6 scan settings from an older product's profile, read through DataKey with
 * value names looked up by number and layout. The shared template's Load first fills settings_,
 * from a preset or from custom values, and only then turns the stored scan objects into areas that
 * copy it, so that order must hold. The Oas and Ods loaders supply the hooks that translate types
 * and paths and finish the area list, and their own Load adds one further setting. Load does not
 * reset settings_ or sectors_, so a second call on the same loader starts from the first one's
 * results.
 */
#include "settings_export/scan_settings_loaders.h"

#include "settings/scan_security_level.h"
#include "settings_export/reg_constants.h"

#include <boost/smart_ptr/make_shared.hpp>

#include <cstdint>
#include <limits>
#include <vector>

namespace Orvex::Migration {
namespace {

using Settings::Version6::ScanAction;

constexpr LONG kLevelCustom = 1;

// The older product's level as the preset it stands for.
LONG PresetOfLevel(LONG level) {
    // The two numberings are ordered differently, so no offset would do: an older 0 is preset 2, 2
    // is preset 3 and 3 is preset 1. A number outside 0 to 3 passes through unchanged.
    switch (level) {
        case 0:
            return 2;
        case 1:
            return 4;
        case 2:
            return 3;
        case 3:
            return 1;
        default:
            return level;
    }
}

// A DWORD read with the variable cleared first.
bool ReadNumber(DataKey& key, const std::wstring& name, DWORD& value) {
    value = 0;
    return key.ReadDword(name, value);
}

bool EndsWithBackslash(const std::wstring& path) { return !path.empty() && path.back() == L'\\'; }

// A drive root such as "C:\": the character before the final backslash is a colon. A lone
// backslash has nothing before it.
bool IsDriveRoot(const std::wstring& path) {
    return path.size() >= 2 && path.back() == L'\\' && path[path.size() - 2] == L':';
}

}  // namespace

ULONG MegabytesToBytes(DWORD megabytes) {
    // The product is formed in 64 bits and capped at the ULONG maximum: 4095 gives 4293918720,
    // while 4096 would give 4294967296, one above the 32-bit limit, and becomes 4294967295.
    const std::uint64_t bytes = static_cast<std::uint64_t>(megabytes) * 1048576U;
    constexpr std::uint64_t kMax = std::numeric_limits<ULONG>::max();
    return static_cast<ULONG>(bytes > kMax ? kMax : bytes);
}

template <class T>
ScanTaskSettingsLoader<T>::ScanTaskSettingsLoader(std::shared_ptr<DataKey> profile, int layout)
    : layout_(layout), profile_(std::move(profile)), settings_(std::make_shared<ScanSettings>()) {}

template <class T>
std::wstring ScanTaskSettingsLoader<T>::Name(int index) const {
    return GetRegConstant(index, layout_);
}

template <class T>
std::shared_ptr<DataKey> ScanTaskSettingsLoader<T>::OpenSettingsKey() const {
    std::shared_ptr<DataKey> settings;
    profile_->OpenSubKey(settings, Name(0x13));
    return settings;
}

template <class T>
bool ScanTaskSettingsLoader<T>::Load(T& out) {
    LONG level = 4;
    if (!profile_->ReadLong(Name(0x0D), level)) return false;
    if (level == kLevelCustom) {
        // A false result does not stop the load. settings_ then holds whatever was set before the
        // failing read, the stored actions are skipped, and the rest stays at its defaults.
        LoadCustomScanSettings();
    } else {
        Settings::ApplyScanSettingsSecurityLevel(*settings_, PresetOfLevel(level));
        if (const std::shared_ptr<DataKey> settings = OpenSettingsKey()) LoadActions(*settings);
    }

    ScanAreas& areas = out.ScanScope.value;
    areas.clear();
    if (const std::shared_ptr<DataKey> objects = OpenScanObjectsKey()) {
        std::vector<std::wstring> names;
        objects->EnumSubKeys(names);
        for (const std::wstring& name : names) ReadScanObject(*objects, name, areas);
    }
    // Reached when the key is absent or yields no area. The fallback must come before
    // CompleteScanAreas: if the only object was of type 11, the area of type 1 added here is the
    // one that gets sector scanning.
    if (areas.empty()) {
        auto area = boost::make_shared<ScanArea>();
        area->AreaType = 1;
        area->ScanSettings = *settings_;
        areas.push_back(area);
    }
    CompleteScanAreas(areas);
    return true;
}

template <class T>
bool ScanTaskSettingsLoader<T>::LoadCustomScanSettings() {
    const std::shared_ptr<DataKey> settings = OpenSettingsKey();
    if (!settings) return false;
    DWORD filter = 0;
    if (ReadNumber(*settings, Name(0x14), filter)) {
        settings_->ScanType.value = filter == 0 ? 2 : (filter == 2 ? 3 : static_cast<LONG>(filter));
    }
    if (!LoadLimits(*settings) || !LoadScanCache(*settings) || !LoadObjectKinds(*settings)) {
        return false;
    }
    LoadActions(*settings);
    return true;
}

template <class T>
bool ScanTaskSettingsLoader<T>::LoadLimits(DataKey& settings) {
    DWORD value = 0;
    // The values are read in turn and the first failure stops the rest, leaving those already
    // assigned in place. Unlike the flags below, this one is inverted: a stored 0 switches
    // ScanOnlyNewAndChangedFiles on.
    if (!ReadNumber(settings, Name(0x15), value)) return false;
    settings_->ScanOnlyNewAndChangedFiles.value = value == 0;
    if (!ReadNumber(settings, Name(0x16), value)) return false;
    settings_->UseTimeLimit.value = value != 0;
    if (!ReadNumber(settings, Name(0x17), value)) return false;
    settings_->TimeLimit.value = value;
    if (!ReadNumber(settings, Name(0x18), value)) return false;
    settings_->UseSizeLimit.value = value != 0;
    if (!ReadNumber(settings, Name(0x19), value)) return false;
    settings_->SizeLimit.value = MegabytesToBytes(value);
    return true;
}

template <class T>
bool ScanTaskSettingsLoader<T>::LoadScanCache(DataKey& settings) {
    DWORD value = 0;
    if (!ReadNumber(settings, Name(0x21), value)) return false;
    settings_->UseFastmark.value = value != 0;
    if (!ReadNumber(settings, Name(0x22), value)) return false;
    settings_->UseSkimline.value = value != 0;
    return true;
}

template <class T>
bool ScanTaskSettingsLoader<T>::LoadObjectKinds(DataKey& settings) {
    ScanSettings& s = *settings_;
    // The order is tied to the entry numbers: kinds[0] belongs to entry 0x1A and kinds[6] to 0x20,
    // so moving a pointer would attach it to another stored value.
    Settings::Lockable<bool>* const kinds[] = {&s.ScanArchived,   &s.ScanMailBases, &s.ScanOle,
                                               &s.ScanPacked,     &s.ScanPlainMail, &s.ScanSectors,
                                               &s.ScanSfxArchived};
    DWORD value = 0;
    for (int i = 0; i < 7; ++i) {
        if (!ReadNumber(settings, Name(0x1A + i), value)) return false;
        kinds[i]->value = value != 0;
    }
    std::shared_ptr<DataKey> unchanged;
    // This sub-key reuses the value names of the kinds: Name(0x1A) in the parent says whether
    // archives are scanned, while the same name in here gives their mode, 1 for a nonzero number
    // and 2 for zero.
    if (!settings.OpenSubKey(unchanged, Name(0x23))) return false;
    // The modes skip "ScanSectors" (entry 0x1F), which has none.
    const std::pair<int, Settings::Lockable<LONG>*> modes[] = {
        {0x1A, &s.ScanArchivedMode}, {0x1B, &s.ScanMailBasesMode}, {0x1C, &s.ScanOleMode},
        {0x1D, &s.ScanPackedMode},   {0x1E, &s.ScanPlainMailMode}, {0x20, &s.ScanSfxArchivedMode}};
    for (const auto& [entry, mode] : modes) {
        if (!ReadNumber(*unchanged, Name(entry), value)) return false;
        mode->value = value != 0 ? 1 : 2;
    }
    return true;
}

template <class T>
void ScanTaskSettingsLoader<T>::LoadActions(DataKey& settings) {
    DWORD action = 0;
    // Only action 4 replaces the actions. With another number, or when either flag below cannot be
    // read, settings_ keeps what it had, since nothing is written until both flags are known.
    if (!ReadNumber(settings, Name(0x29), action) || action != 4) return;
    DWORD disinfect = 0;
    DWORD remove = 0;
    if (!ReadNumber(settings, Name(0x24), disinfect) || !ReadNumber(settings, Name(0x25), remove)) {
        return;
    }
    struct Actions {
        LONG infected_first, infected_second, suspicious_first, suspicious_second;
    };
    // With neither flag set the actions are 3 throughout. disinfect alone gives 1 and then 4 for
    // infected objects; with remove set as well, the second step becomes 2.
    Actions actions{3, 3, 3, 3};
    if (disinfect != 0) {
        actions = remove != 0 ? Actions{1, 2, 5, 4} : Actions{1, 4, 5, 4};
    } else if (remove != 0) {
        actions = Actions{2, 4, 2, 4};
    }
    settings_->InfectedFirstAction.value = ScanAction(actions.infected_first);
    settings_->InfectedSecondAction.value = ScanAction(actions.infected_second);
    settings_->SuspiciousFirstAction.value = ScanAction(actions.suspicious_first);
    settings_->SuspiciousSecondAction.value = ScanAction(actions.suspicious_second);
}

template <class T>
void ScanTaskSettingsLoader<T>::ReadScanObject(DataKey& objects, const std::wstring& name,
                                               ScanAreas& areas) {
    std::shared_ptr<DataKey> object;
    if (!objects.OpenSubKey(object, name)) return;
    DWORD type = 0;
    if (!ReadNumber(*object, Name(0x0F), type) || !IsSupportedObjectType(type)) return;
    DWORD enabled = 0;
    if (!ReadNumber(*object, Name(0x11), enabled) || enabled == 0) return;

    if (type == 1 || type == 2 || type == 12) {
        std::wstring path;
        bool recursive = true;
        if (!object->ReadString(Name(0x10), path) || !object->ReadBool(Name(0x26), recursive)) {
            return;
        }
        auto area = boost::make_shared<ScanArea>();
        // Must run before MakeAreaPath, which edits path in place: for "C:\" it strips the
        // backslash that the Ods version of this call looks for. AreaName is taken last so that it
        // gets the edited path.
        area->ScanSettings = MakeAreaScanSettings(path, recursive);
        area->AreaType = MakeAreaPath(path, recursive);
        area->AreaName = path;
        areas.push_back(area);
        return;
    }
    if (type == 7) {
        // Type 7 stands for three kinds at once: these are the area types that ConvertObjectType
        // gives for 9, 10 and 8.
        for (const LONG area_type : {5, 7, 6}) {
            auto area = boost::make_shared<ScanArea>();
            area->AreaType = area_type;
            area->ScanSettings = *settings_;
            areas.push_back(area);
        }
        return;
    }
    if (type == 11) {
        // Adds no area here. The flag waits for CompleteScanAreas, which needs the finished list
        // to see whether an existing area can take sector scanning. Only the Ods loader accepts
        // type 11.
        sectors_ = true;
        return;
    }
    auto area = boost::make_shared<ScanArea>();
    area->AreaType = ConvertObjectType(type);
    area->ScanSettings = *settings_;
    // The area is pushed only after its path is read, so one that needs a path but has no readable
    // one is dropped. Type 3 is such a case: it becomes area type 4.
    if (IsPathAreaType(area->AreaType) && !object->ReadString(Name(0x10), area->AreaName)) return;
    areas.push_back(area);
}

template class ScanTaskSettingsLoader<Settings::Version6::OasSettings>;
template class ScanTaskSettingsLoader<Settings::Version6::OdsSettings>;

bool OasSettingsLoader::Load(Settings::Version6::OasSettings& out) {
    // The shared part runs first, so a false result further down can come with out already filled
    // in.
    if (!ScanTaskSettingsLoader::Load(out)) return false;
    const std::shared_ptr<DataKey> settings = OpenSettingsKey();
    DWORD mode = 0;
    if (!settings || !ReadNumber(*settings, Name(0x12), mode)) return false;
    switch (mode) {
        case 0:
        case 1:
            out.ScanByAccessType.value = 3;
            break;
        case 2:
            out.ScanByAccessType.value = 4;
            break;
        case 3:
            out.ScanByAccessType.value = 2;
            break;
        case 4:
            out.ScanByAccessType.value = 1;
            break;
        default:
            out.ScanByAccessType.value = static_cast<LONG>(mode);
            break;
    }
    return true;
}

LONG OasSettingsLoader::ConvertObjectType(DWORD older_type) const {
    switch (older_type) {
        case 0:
            return 1;
        case 1:
            return 2;
        case 2:
            return 3;
        case 3:
            return 4;
        case 8:
            return 6;
        case 9:
            return 5;
        case 10:
            return 7;
        default:
            return 0;
    }
}

bool OasSettingsLoader::IsSupportedObjectType(DWORD older_type) const {
    return older_type <= 3 || (older_type >= 7 && older_type <= 10) || older_type == 12;
}

bool OasSettingsLoader::IsPathAreaType(LONG area_type) const {
    return area_type >= 2 && area_type <= 4;
}

std::shared_ptr<DataKey> OasSettingsLoader::OpenScanObjectsKey() {
    std::shared_ptr<DataKey> objects;
    // The second name is tried only when the first key does not open. If neither does, the null
    // result leads Load to its default area.
    if (!profile_->OpenSubKey(objects, Name(0x0E))) profile_->OpenSubKey(objects, Name(0x27));
    return objects;
}

LONG OasSettingsLoader::MakeAreaPath(std::wstring& path, bool recursive) const {
    if (!EndsWithBackslash(path)) return 4;
    if (!recursive) {
        // The Oas version of MakeAreaScanSettings ignores recursive, so the path has to express
        // it: "D:\Docs\" without recursion becomes the mask "D:\Docs\*" with type 4.
        path += L'*';
        return 4;
    }
    // "C:\" is stored as "C:" with type 2, while "D:\Docs\" keeps its backslash and gets type 3.
    if (IsDriveRoot(path)) {
        path.pop_back();
        return 2;
    }
    return 3;
}

void OasSettingsLoader::CompleteScanAreas(ScanAreas&) {}

OasSettingsLoader::ScanSettings OasSettingsLoader::MakeAreaScanSettings(const std::wstring&,
                                                                        bool) const {
    return *settings_;
}

bool OdsSettingsLoader::Load(Settings::Version6::OdsSettings& out) {
    if (!ScanTaskSettingsLoader::Load(out)) return false;
    std::shared_ptr<DataKey> settings;
    if (!profile_->OpenSubKey(settings, Name(0x13) + L"\\")) return false;
    DWORD number = 0;
    // ReadNumber leaves 0 on failure, so a value that cannot be read is replaced here by a default
    // that depends on the layout: 1 for layout 0 and 0 for the others.
    if (!ReadNumber(*settings, Name(0x2D), number)) number = layout_ == 0 ? 1 : 0;
    out.UseLowPriorityProcess.value = number != 0;
    return true;
}

LONG OdsSettingsLoader::ConvertObjectType(DWORD older_type) const {
    switch (older_type) {
        case 0:
            return 1;
        case 1:
            return 2;
        case 2:
            return 3;
        case 3:
            return 4;
        case 4:
            return 9;
        case 5:
            return 8;
        case 8:
            return 6;
        case 9:
            return 5;
        case 10:
            return 7;
        default:
            return 0;
    }
}

bool OdsSettingsLoader::IsSupportedObjectType(DWORD older_type) const {
    return older_type <= 5 || (older_type >= 7 && older_type <= 9) || older_type == 11 ||
           older_type == 12;
}

bool OdsSettingsLoader::IsPathAreaType(LONG area_type) const {
    return area_type >= 2 && area_type <= 4;
}

std::shared_ptr<DataKey> OdsSettingsLoader::OpenScanObjectsKey() {
    std::shared_ptr<DataKey> objects;
    if (!profile_->OpenSubKey(objects, Name(0x0E))) profile_->OpenSubKey(objects, Name(0x2C));
    return objects;
}

LONG OdsSettingsLoader::MakeAreaPath(std::wstring& path, bool) const {
    if (!EndsWithBackslash(path)) return 4;
    if (IsDriveRoot(path)) {
        path.pop_back();
        return 2;
    }
    return 3;
}

void OdsSettingsLoader::CompleteScanAreas(ScanAreas& areas) {
    if (!sectors_) return;
    for (const auto& area : areas) {
        if (area && area->AreaType == 1) {
            // One area of type 1 is enough to carry the sector flag, so no further areas are
            // added.
            area->ScanSettings.ScanSectors.value = true;
            return;
        }
    }
    // Without an area of type 1, types 5 and 6 must both end up with sectors on. If the list holds
    // only an area of type 3, two areas are appended; they start from default settings rather than
    // settings_, and the kinds listed below are switched off in them.
    for (const LONG type : {5, 6}) {
        bool found = false;
        for (const auto& area : areas) {
            if (area && area->AreaType == type) {
                area->ScanSettings.ScanSectors.value = true;
                found = true;
                break;
            }
        }
        if (found) continue;
        auto area = boost::make_shared<ScanArea>();
        area->AreaType = type;
        ScanSettings& sectors = area->ScanSettings;
        sectors.ScanSectors.value = true;
        for (Settings::Lockable<bool>* off :
             {&sectors.ScanObjects, &sectors.ScanStreams, &sectors.ScanArchived,
              &sectors.ScanSfxArchived, &sectors.ScanMailBases, &sectors.ScanPlainMail,
              &sectors.ScanPacked, &sectors.ScanOle}) {
            off->value = false;
        }
        areas.push_back(area);
    }
}

OdsSettingsLoader::ScanSettings OdsSettingsLoader::MakeAreaScanSettings(const std::wstring& path,
                                                                        bool recursive) const {
    // Works on a copy, because other areas take their settings from settings_ too. Only a path
    // with a final backslash gets the subfolder flags; a single file keeps the loaded ones.
    ScanSettings settings = *settings_;
    if (EndsWithBackslash(path)) {
        settings.ScanSubfiles.value = true;
        settings.ScanSubfolders.value = recursive;
    }
    return settings;
}

}  // namespace Orvex::Migration
