// The shapes that every scanning task's settings share: an area to scan with its scan settings,
// an area excluded from scanning, and the area codes with a fixed meaning.
#pragma once

#include "kernel/types.h"

#include <string>

namespace Orvex::Settings {

// AreaType codes with a fixed meaning; other codes are shown by AreaName.
inline constexpr LONG kAreaMyComputer = 1;
inline constexpr LONG kAreaHardDrives = 5;
inline constexpr LONG kAreaRemovableDrives = 6;
inline constexpr LONG kAreaNetworkNeighbourhood = 7;
inline constexpr LONG kAreaAutostartObjects = 8;
inline constexpr LONG kAreaSystemMemory = 9;
inline constexpr LONG kAreaSharedFolders = 10;

// An area and how it is scanned. Equal when type, name and description (exact) and the scan
// settings are equal.
template <class ScanSettingsType>
struct BasicScanArea {
    bool operator==(const BasicScanArea&) const = default;

    LONG AreaType = 0;
    std::wstring AreaName;
    std::wstring AreaDesc;
    ScanSettingsType ScanSettings;
};

// An area excluded from scanning. Family only makes the tasks' exclusions distinct types.
template <class Family>
struct BasicExcludedFromScanArea {
    bool operator==(const BasicExcludedFromScanArea&) const = default;

    LONG AreaType = 0;
    std::wstring AreaName;
};

}  // namespace Orvex::Settings
