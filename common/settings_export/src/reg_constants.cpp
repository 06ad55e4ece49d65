/*
 * Keeps tables of key paths and value names under numeric indexes for three layouts, and builds
 * the text of the product's data, reports and update folders. The layouts are stacked: each class
 * fills the entries of the one below first and then sets its own, so a later table lists only what
 * differs. A lookup goes from GetRegConstant through GetRegConstants, which builds a layout on
 * first use and keeps it, to Get. The folder functions do not use the tables; they ask the system
 * for the common application data folder, and the other two folders extend that result.
 */
#include "settings_export/reg_constants.h"

#include "settings_export/path_variables.h"

#include "kernel/find_file.h"
#include "shell/shlobj.h"

#include <memory>

namespace Orvex::Migration {
namespace {

// The text points to a string literal, so the tables can be constexpr and need no cleanup.
struct Entry {
    int index;
    const wchar_t* text;
};

// The base of all three layouts. An index means the same setting in each of them, so callers can
// keep one index and change only the layout. Some texts appear under several indexes, such as
// settings at 0x13, 0x30 and 0x31. They must not be merged, because later tables change some of
// these and not others. Gaps such as 0x3A have no entry here and are looked up as empty text.
constexpr Entry kLayout0[] = {
    {0x00, L"SOFTWARE\\VeltronaLab\\Holmar6"},
    {0x04, L"type"},
    {0x05, L"origin"},
    {0x06, L"admflags"},
    {0x07, L"schedule"},
    {0x08, L"SOFTWARE\\VeltronaLab\\Holmar6\\profiles\\AVService\\settings"},
    {0x09, L"UseABS"},
    {0x0A, L"File_Monitoring"},
    {0x0B, L"SOFTWARE\\VeltronaLab\\Holmar6\\profiles\\File_Monitoring"},
    {0x0C, L"SOFTWARE\\VeltronaLab\\Holmar6\\profiles"},
    {0x0D, L"level"},
    {0x0E, L"settings\\ScanObjects"},
    {0x0F, L"ObjectType"},
    {0x10, L"ScanObjects"},
    {0x11, L"Enabled"},
    {0x12, L"WorkingMode"},
    {0x13, L"settings"},
    {0x14, L"ScanFilter"},
    {0x15, L"ScanUnchangedObjects"},
    {0x16, L"UseTimeLimit"},
    {0x17, L"TimeLimit"},
    {0x18, L"UseSizeLimit"},
    {0x19, L"SizeLimit"},
    {0x1A, L"ScanArchived"},
    {0x1B, L"ScanMailBases"},
    {0x1C, L"ScanOLE"},
    {0x1D, L"ScanPacked"},
    {0x1E, L"ScanPlainMail"},
    {0x1F, L"ScanSectors"},
    {0x20, L"ScanSFXArchived"},
    {0x21, L"UseFastmark"},
    {0x22, L"UseTessline"},
    {0x23, L"ForUnchangedObjects"},
    {0x24, L"TryDisinfect"},
    {0x25, L"TryDelete"},
    {0x26, L"Recursive"},
    {0x27, L"settings\\0\\ScanObjects"},
    {0x28, L"settings\\0"},
    {0x29, L"ScanAction"},
    {0x2A, L"Scan_My_Computer"},
    {0x2B, L"Scan_Startup"},
    {0x2C, L"settings\\def\\ScanObjects"},
    {0x2D, L"ABSNumber"},
    {0x2E, L"Updater"},
    {0x2F, L"SOFTWARE\\VeltronaLab\\Holmar6\\profiles\\Updater"},
    {0x30, L"settings"},
    {0x31, L"settings"},
    {0x32, L"settings\\Sources"},
    {0x33, L"settings\\BLSettings"},
    {0x34, L"UpdateExecutables"},
    {0x35, L"SrcVLPos"},
    {0x36, L"SrcStewardPos"},
    {0x37, L"UseInternalSources"},
    {0x38, L"Enable"},
    {0x39, L"Path"},
    {0x3B, L"FTPPassive"},
    {0x3C, L"FTPConnTimeout"},
    {0x3D, L"UseProxy"},
    {0x3E, L"UseIEProxySettings"},
    {0x3F, L"BypassProxyForLocalServer"},
    {0x40, L"ProxyHost"},
    {0x41, L"ProxyPort"},
    {0x42, L"UseProxyCredentials"},
    {0x43, L"ProxyLogin"},
    {0x44, L"UseRegion"},
    {0x45, L"Region"},
    {0x46, L"RetrPath"},
    {0x47, L"UseRetr2"},
    {0x48, L"StewardServerUse"},
    {0x49, L"Mode"},
    {0x4A, L"Type"},
    {0x4C, L"HoursCount"},
    {0x4D, L"DaysCount"},
    {0x4E, L"WeekDay0"},
    {0x4F, L"WeekDay1"},
    {0x50, L"WeekDay2"},
    {0x51, L"WeekDay3"},
    {0x52, L"WeekDay4"},
    {0x53, L"WeekDay5"},
    {0x54, L"WeekDay6"},
    {0x55, L"RaiseIfSkipped"},
    {0x56, L"smode"},
    {0x57, L"EnablePeriod"},
    {0x58, L"From"},
    {0x59, L"To"},
    {0x5A, L"Time"},
    {0x5B, L"UseTime"},
    {0x5D, L"SOFTWARE\\VeltronaLab\\Holmar6\\profiles\\AVService\\settings\\Excludes"},
    {0x5E, L"SOFTWARE\\VeltronaLab\\Holmar6\\profiles\\AVService\\settings\\def\\Excludes"},
    {0x5F, L"SOFTWARE\\VeltronaLab\\Holmar6\\profiles\\ProcMon\\settings\\aItems"},
    {0x60, L"Enable"},
    {0x61, L"Triggers"},
    {0x62, L"Object"},
    {0x63, L"Mask"},
    {0x64, L"Description"},
    {0x65, L"VerdictMask"},
    {0x66, L"TaskList"},
    {0x67, L"0000"},
    {0x68, L"0001"},
    {0x69, L"oas"},
    {0x6A, L"ods"},
    {0x6B, L"Recurse"},
    {0x6C, L"bEnabled"},
    {0x6D, L"sImagePath"},
    {0x71, L"SOFTWARE\\VeltronaLab\\Holmar6\\profiles\\File_Monitoring\\settings"},
    {0x72, L"BanUser"},
    {0x73, L"BanUserPeriod"},
    {0x74, L"runas"},
    {0x75, L"enable"},
    {0x76, L"account"},
    {0x77, L"enabled"},
    {0x78, L"description"},
    {0x79, L"alias"},
    {0x7A, L"description"},
    {0x7B, L"type"},
    {0x7C, L"origin"},
};

// Lists only the differences from the base. Most entries replace a text, such as the root path at
// 0x00, while 0x3A, 0x6F and 0x70 exist only from this layout on. A setting that is missing here
// keeps its base name.
constexpr Entry kLayout1[] = {
    {0x00, L"SOFTWARE\\VeltronaLab\\protected\\Holmar80"},
    {0x08, L"SOFTWARE\\VeltronaLab\\protected\\Holmar80\\profiles\\AVService\\settings"},
    {0x0B, L"SOFTWARE\\VeltronaLab\\protected\\Holmar80\\profiles\\File_Monitoring"},
    {0x0C, L"SOFTWARE\\VeltronaLab\\protected\\Holmar80\\profiles"},
    {0x2F, L"SOFTWARE\\VeltronaLab\\protected\\Holmar80\\profiles\\Updater"},
    {0x31, L"settings\\ProxySettings"},
    {0x33, L"settings"},
    {0x3A, L"Type"},
    {0x3F, L"BypassProxyServerForLocalAddresses"},
    {0x42, L"ProxyAuth"},
    {0x5D, L"SOFTWARE\\VeltronaLab\\protected\\Holmar80\\profiles\\AVService\\settings\\Excludes"},
    {0x5E,
     L"SOFTWARE\\VeltronaLab\\protected\\Holmar80\\profiles\\AVService\\settings\\def\\Excludes"},
    {0x5F, L"SOFTWARE\\VeltronaLab\\protected\\Holmar80\\profiles\\ProcMon\\settings\\aItems"},
    {0x6F, L"EmulEnable"},
    {0x70, L"EmulValue"},
    {0x71, L"SOFTWARE\\VeltronaLab\\protected\\Holmar80\\profiles\\File_Monitoring\\settings"},
};

// Moves four update paths one level deeper, on top of both tables above. Index 0x33, for example,
// is settings\BLSettings in layout 0, settings in layout 1 and settings\TaskSettingsLocal in
// layout 2.
constexpr Entry kLayout2[] = {
    {0x30, L"settings\\TaskSettingsLocal"},
    {0x31, L"settings\\TaskSettingsLocal\\ProxySettings"},
    {0x32, L"settings\\TaskSettingsLocal\\Sources"},
    {0x33, L"settings\\TaskSettingsLocal"},
};

// Fill is called on the finished object and not from a constructor, and on the concrete type, so
// the full chain of tables for that layout is applied before anyone sees the object.
template <class Layout>
std::shared_ptr<RegConstants_Base> MakeFilled() {
    auto made = std::make_shared<Layout>();
    made->Fill();
    return made;
}

}  // namespace

// An unknown index gives empty text, not an error, so a caller cannot tell a missing entry from an
// empty one. Using find leaves the map unchanged, which lets the shared layouts be read through a
// const reference.
std::wstring RegConstants_Base::Get(int index) const {
    const auto found = entries_.find(index);
    return found == entries_.end() ? std::wstring() : found->second;
}

void RegConstants_Orvex6_MP3::Fill() {
    for (const Entry& entry : kLayout0) Set(entry.index, entry.text);
}

void RegConstants_Orvex6_MP4::Fill() {
    // The base must be filled first. In the other order its entries would be set last and would
    // take the place of this layout's own texts at the shared indexes.
    RegConstants_Orvex6_MP3::Fill();
    for (const Entry& entry : kLayout1) Set(entry.index, entry.text);
}

void RegConstants_Orvex6_MP4_VLT::Fill() {
    // Applies layouts 0 and 1 in turn, so only the four paths of the last table remain to be set.
    RegConstants_Orvex6_MP4::Fill();
    for (const Entry& entry : kLayout2) Set(entry.index, entry.text);
}

// Any number other than 0 or 1, negative ones included, selects layout 2. The reference stays
// valid until the statics are destroyed at program exit, so callers may hold on to it, and a
// layout that is never asked for is never built.
const RegConstants_Base& GetRegConstants(int layout) {
    // Function-local statics: each is made once, however the first lookups race.
    if (layout == 0) {
        static const std::shared_ptr<RegConstants_Base> layout0 =
            MakeFilled<RegConstants_Orvex6_MP3>();
        return *layout0;
    }
    if (layout == 1) {
        static const std::shared_ptr<RegConstants_Base> layout1 =
            MakeFilled<RegConstants_Orvex6_MP4>();
        return *layout1;
    }
    static const std::shared_ptr<RegConstants_Base> layout2 =
        MakeFilled<RegConstants_Orvex6_MP4_VLT>();
    return *layout2;
}

std::wstring GetRegConstant(int index, int layout) { return GetRegConstants(layout).Get(index); }

std::wstring GetProductDataFolder() {
    std::wstring folder;
    wchar_t path[MAX_PATH] = {};
    if (SUCCEEDED(
            SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_CURRENT, path))) {
        folder = path;
        // Guarantees exactly one separator before the product path is added. C:\ProgramData gains
        // a backslash, while a folder that already ends in either kind of slash is left alone. The
        // fallback text below brings its own.
        if (!folder.empty() && folder.back() != L'\\' && folder.back() != L'/') folder += L'\\';
    } else {
        folder = ExpandEnvironmentText(L"%AllUsersProfile%\\Application Data\\");
    }
    // Only text is put together; the folder is not created or checked. The closing backslash is
    // part of the contract, since the two functions below append their subfolder directly.
    return folder + L"Veltrona Lab\\Corvane\\8.0\\";
}

std::wstring GetReportsFolder() { return GetProductDataFolder() + L"Reports\\"; }

std::wstring GetUpdateDistributionFolder() {
    return GetProductDataFolder() + L"Update\\Distribution\\";
}

}  // namespace Orvex::Migration
