/*
 * Reads the heuristic analyzer's switch and level, and the host blocking values, from an older
 * installation's registry into settings records. The layout selects key and value names through
 * GetRegConstant. The analyzer loader starts from an open profile key and translates the stored
 * number by the kind of task before it fills the record. The host blocking loader opens its own
 * key and fills the record as it reads, so a failure there can leave it partly changed.
 */
#include "settings_export/heuristic_loaders.h"

#include "settings_export/reg_constants.h"

#include <cstdint>
#include <limits>

namespace Orvex::Migration {
namespace {

// The settings record keeps a lock flag beside each value, the policy record a lock mark.
template <class V>
void SetValue(Settings::Lockable<V>& field, V value, bool locked) {
    field.value = value;
    field.locked = locked;
}

template <class V>
void SetValue(Settings::PolicyEntry<V>& field, V value, bool locked) {
    field.value = value;
    field.valueLocked = locked;
}

}  // namespace

// The same number means different levels by kind: 3 is level 2 for the real-time task but level 1
// for the two scans. 0 stands for no match, and Load fails on it.
LONG HeuristicLevelOf(int kind, DWORD emul_value) {
    if (kind == kHeuristicRealTimeTask) {
        if (emul_value == 1) return 1;
        if (emul_value == 3) return 2;
        if (emul_value == 10) return 3;
        return 0;
    }
    if (kind == kHeuristicStartupScan || kind == kHeuristicComputerScan) {
        if (emul_value == 3) return 1;
        if (emul_value == 5) return 2;
        if (emul_value == 10) return 3;
    }
    return 0;
}

template <class T>
bool HeuristicAnalyzerSettingsLoader<T>::Load(T& out) {
    // Layout 0 counts as success with nothing read, so out keeps the values it came with.
    if (layout_ == 0) return true;
    const auto name = [this](int index) { return GetRegConstant(index, layout_); };
    std::shared_ptr<DataKey> values;
    if (!profile_->OpenSubKey(values, name(0x13))) return false;
    bool enabled = false;
    if (!values->ReadBool(name(0x6F), enabled)) {
        // The scans fall back to an enabled analyzer at level 1 and leave the lock marks alone.
        // The real-time task instead repoints values to a second sub-key, from which all later
        // reads then come.
        if (kind_ == kHeuristicStartupScan || kind_ == kHeuristicComputerScan) {
            out.UseHeuristicAnalyzer.value = true;
            out.HeuristicAnalyzerLevel.value = 1;
            return true;
        }
        if (kind_ != kHeuristicRealTimeTask) return false;
        if (!profile_->OpenSubKey(values, name(0x28))) return false;
        if (!values->ReadBool(name(0x6F), enabled)) return false;
    }
    bool enabled_locked = false;
    // The result is not checked: a lock flag that does not read does not fail the load.
    values->ReadLockFlag(name(0x6F), enabled_locked);
    DWORD emul_value = 0;
    if (!values->ReadDword(name(0x70), emul_value)) return false;
    bool level_locked = false;
    values->ReadLockFlag(name(0x70), level_locked);
    const LONG level = HeuristicLevelOf(kind_, emul_value);
    if (level == 0) return false;
    // Both fields are set only after the last check that can fail, so a false result leaves out
    // unchanged.
    SetValue(out.UseHeuristicAnalyzer, enabled, enabled_locked);
    SetValue(out.HeuristicAnalyzerLevel, level, level_locked);
    return true;
}

template class HeuristicAnalyzerSettingsLoader<Settings::OasSettings>;
template class HeuristicAnalyzerSettingsLoader<Settings::OdsSettings>;
template class HeuristicAnalyzerSettingsLoader<Settings::OasPolicy>;

bool HostBlockingSettingsLoader::Load(Settings::Version6::HostBlockingSettings& out) {
    RegKeyHandle key;
    // A key that does not open is a success that leaves the record as it was.
    if (!OpenKeyForReading(HKEY_LOCAL_MACHINE, GetRegConstant(0x71, layout_), key)) return true;
    DWORD ban = 0;
    if (!ReadDwordValue(key.get(), GetRegConstant(0x72, layout_), ban)) return false;
    out.Enabled.value = ban != 0;
    out.AutoBlockEnabled.value = ban != 0;
    DWORD minutes = 0;
    if (!ReadDwordValue(key.get(), GetRegConstant(0x73, layout_), minutes)) return false;
    // Minutes become seconds in 64 bits and are capped: 71582789 minutes make 4294967340, above
    // the ULONG maximum of 4294967295, and would wrap to 44 in 32 bits.
    const std::uint64_t seconds = static_cast<std::uint64_t>(minutes) * 60U;
    constexpr std::uint64_t kMax = std::numeric_limits<ULONG>::max();
    out.AutoBlockPeriod.value = static_cast<ULONG>(seconds > kMax ? kMax : seconds);
    return true;
}

int LoadHostBlockingSettingsV6(const std::wstring&, Settings::Version6::HostBlockingSettings& out,
                               int layout) {
    return HostBlockingSettingsLoader(layout).Load(out) ? 0 : 1;
}

}  // namespace Orvex::Migration
