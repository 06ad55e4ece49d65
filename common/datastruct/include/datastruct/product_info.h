// What the service reports about the protected computer (system_info) and about the installed
// application (product_info) with its module updates (PatchInfo).
#pragma once

#include "kernel/types.h"

#include <boost/smart_ptr/shared_ptr.hpp>

#include <string>
#include <vector>

namespace Orvex {

struct system_info {
    bool operator==(const system_info&) const = default;

    ULONG Count = 1;                // the service's; pages read 0 as 1
    ULONG WindowsMajorVersion = 0;  // of the protected computer
    ULONG Number = 0;               // the service's
};

// Kind of a module update. Any stored value is kept.
enum class PatchKind : LONG {
    Planned = 1,
    Critical = 2,
};

// One module update. Times are seconds since 1970-01-01 00:00 UTC.
struct PatchInfo {
    bool operator==(const PatchInfo&) const = default;

    std::wstring Id;  // short identifier
    PatchKind Kind = PatchKind{0};
    std::wstring Text3;  // the service's
    std::wstring DisplayName;
    std::wstring DescriptionUrl;
    LONGLONG Value6 = 0;  // the service's
};

using PatchInfoList = std::vector<boost::shared_ptr<PatchInfo>>;

// Component ids the console looks for in product_info::Components.
inline constexpr LONG kComponentOnAccess = 1;
inline constexpr LONG kComponentOnDemand = 2;
inline constexpr LONG kComponentScriptChecker = 3;
inline constexpr LONG kComponentNetAppMonitor = 10;
inline constexpr LONG kComponentNubis = 11;
inline constexpr LONG kComponentIcapProtection = 12;

// The installed application. Copies hold new PatchInfo records (a null element stays null), so
// changing an update of a copy leaves the source alone. Times are seconds since 1970-01-01 UTC.
struct product_info {
    product_info() = default;
    product_info(const product_info& other);
    product_info(product_info&& other) noexcept = default;
    product_info& operator=(const product_info& other);
    product_info& operator=(product_info&& other) noexcept = default;
    ~product_info() = default;

    // Every field; the update lists element-wise by the records they point to.
    bool operator==(const product_info& other) const;

    // True when Components holds the id.
    bool HasComponent(LONG id) const;

    std::string Version;  // dotted decimal, such as 8.0.0.123
    LONGLONG Value2 = 0;  // the service's
    ULONG Value3 = 0;     // the service's
    std::wstring Text4;   // the service's
    std::vector<LONG> Components;
    PatchInfoList InstalledPatches;
    PatchInfoList AvailablePatches;  // not installed
    std::wstring Text9;              // the service's
    LONG Value10 = -1;               // the service's
    LONGLONG LastStartTime = 0;
    LONGLONG Time12 = 0;  // the service's
    LONGLONG DatabaseReleaseTime = 0;
    ULONG DatabaseRecordCount = 0;
    std::wstring Text15;          // the service's
    bool StorageEdition = false;  // from 2.1
};

// True when the first three numbers of a dotted version text differ from major.minor.build (the
// fourth is not compared; a missing number reads as 0). A text that is not dotted decimal
// numbers of at most 65535 differs.
bool ProductVersionDiffers(const std::string& version, WORD major, WORD minor, WORD build);

}  // namespace Orvex
