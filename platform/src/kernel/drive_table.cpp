/*
 * Keeps two process-wide tables, drive letters and network shares with the folder each stands for,
 * behind one mutex. The setters check a whole new table before they swap it in, and the getters
 * hand out copies, so readers work on a snapshot without holding the lock. FindShare matches a
 * path with a share through a common lower-case key; NativePath in file.cpp uses it and the drive
 * table to turn Windows paths into native ones. QueryDosDeviceW derives device names from a
 * drive's type and its place in the table.
 */
#include "kernel/drive_table.h"

#include "kernel/dos_device.h"
#include "kernel/last_error.h"
#include "kernel/winerror.h"

#include <algorithm>
#include <cwctype>
#include <mutex>
#include <string>

namespace {

struct Table {
    std::mutex mutex;
    // Until SetDriveTable replaces it, C: is the single drive and stands for the root folder.
    std::vector<platform::DriveEntry> drives{{L'C', "/", DRIVE_FIXED, {}}};
    std::vector<platform::ShareEntry> shares;
};

std::wstring Lower(std::wstring text) {
    for (wchar_t& c : text) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    return text;
}

// "\\computer\share" in lower case with "\" separators from a path that begins with two
// separators; empty when the path has no computer or no share.
std::wstring ShareKey(const std::wstring& path, std::size_t* rest) {
    const auto separator = [](wchar_t c) { return c == L'\\' || c == L'/'; };
    // The size test comes first, so that path[0] and path[1] exist.
    if (path.size() < 3 || !separator(path[0]) || !separator(path[1])) return {};
    std::size_t end = 2;
    while (end < path.size() && !separator(path[end])) ++end;
    if (end == 2 || end == path.size()) return {};
    const std::size_t shareStart = end + 1;
    std::size_t shareEnd = shareStart;
    while (shareEnd < path.size() && !separator(path[shareEnd])) ++shareEnd;
    if (shareEnd == shareStart) return {};
    // For "\\Srv/Data\x.txt" end is 5 and shareEnd is 10: the key is "\\srv\data" and *rest is the
    // index of the "\" before x.txt.
    if (rest != nullptr) *rest = shareEnd;
    return Lower(L"\\\\" + path.substr(2, end - 2) + L"\\" +
                 path.substr(shareStart, shareEnd - shareStart));
}

Table& GetTable() {
    static Table table;
    return table;
}

// The NT device name of a drive that is not substituted.
std::wstring DeviceOf(const platform::DriveEntry& drive, std::size_t index) {
    // The number is the place in the whole table, not among drives of one type: at index 2 a
    // CD-ROM drive is CdRom2 and a fixed disk HarddiskVolume3.
    switch (drive.type) {
        case DRIVE_CDROM:
            return L"\\Device\\CdRom" + std::to_wstring(index);
        case DRIVE_REMOTE:
            return std::wstring(L"\\Device\\LanmanRedirector\\;") + drive.letter +
                   L":0000000000000000";
        default:
            return L"\\Device\\HarddiskVolume" + std::to_wstring(index + 1);
    }
}

// Copies a list of texts, each with its NUL, and the closing NUL into the caller's buffer.
DWORD StoreList(const std::wstring& list, LPWSTR out, DWORD capacity) {
    // The list already holds a NUL after each text, so one more place is needed: the list for C:
    // alone has 3 characters and takes 4.
    const std::size_t needed = list.size() + 1;
    if (needed > capacity) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    list.copy(out, list.size());
    out[list.size()] = L'\0';
    return static_cast<DWORD>(needed);
}

}  // namespace

namespace platform {

std::vector<DriveEntry> DriveTable() {
    Table& table = GetTable();
    std::scoped_lock lock(table.mutex);
    return table.drives;
}

bool SetDriveTable(std::vector<DriveEntry> drives) {
    bool seen[26] = {};
    for (DriveEntry& drive : drives) {
        // Upper case first, so that "c" and "C" count as one letter; the range check then keeps
        // the index into seen within 0 to 25.
        drive.letter = static_cast<wchar_t>(std::towupper(static_cast<wint_t>(drive.letter)));
        if (drive.letter < L'A' || drive.letter > L'Z') return false;
        if (seen[drive.letter - L'A']) return false;
        seen[drive.letter - L'A'] = true;
    }
    Table& table = GetTable();
    std::scoped_lock lock(table.mutex);
    table.drives = std::move(drives);
    return true;
}

std::vector<ShareEntry> ShareTable() {
    Table& table = GetTable();
    std::scoped_lock lock(table.mutex);
    return table.shares;
}

bool SetShareTable(std::vector<ShareEntry> shares) {
    std::vector<std::wstring> keys;
    for (const ShareEntry& share : shares) {
        std::size_t rest = 0;
        const std::wstring key = ShareKey(share.name, &rest);
        // The name has to end with its share: "\\srv\data" passes, while "\\srv\data\" leaves a
        // rest and is refused.
        if (key.empty() || rest != share.name.size()) return false;
        if (std::find(keys.begin(), keys.end(), key) != keys.end()) return false;
        keys.push_back(key);
    }
    Table& table = GetTable();
    std::scoped_lock lock(table.mutex);
    table.shares = std::move(shares);
    return true;
}

bool FindShare(const std::wstring& path, std::filesystem::path& root, std::wstring& rest) {
    std::size_t restStart = 0;
    const std::wstring key = ShareKey(path, &restStart);
    if (key.empty()) return false;
    // Keys are compared, so letter case and the kind of separator do not matter. root and rest are
    // set on a match only; rest is empty or begins with a separator.
    for (const ShareEntry& share : ShareTable()) {
        if (ShareKey(share.name, nullptr) != key) continue;
        root = share.root;
        rest = path.substr(restStart);
        return true;
    }
    return false;
}

}  // namespace platform

DWORD QueryDosDeviceW(LPCWSTR lpDeviceName, LPWSTR lpTargetPath, DWORD ucchMax) noexcept {
    if (lpTargetPath == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    try {
        const std::vector<platform::DriveEntry> drives = platform::DriveTable();
        std::wstring list;
        if (lpDeviceName == nullptr) {
            for (const platform::DriveEntry& drive : drives) {
                list += drive.letter;
                list += L":";
                list += L'\0';
            }
            return StoreList(list, lpTargetPath, ucchMax);
        }
        const std::wstring name = lpDeviceName;
        for (std::size_t i = 0; i < drives.size(); ++i) {
            const platform::DriveEntry& drive = drives[i];
            if (name.size() != 2 || name[1] != L':' ||
                static_cast<wchar_t>(std::towupper(static_cast<wint_t>(name[0]))) != drive.letter) {
                continue;
            }
            list = drive.subst_target.empty() ? DeviceOf(drive, i) : L"\\??\\" + drive.subst_target;
            list += L'\0';
            return StoreList(list, lpTargetPath, ucchMax);
        }
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    // Reached when no drive matched, whether the letter is missing or the name is not a letter and
    // a colon.
    SetLastError(ERROR_FILE_NOT_FOUND);
    return 0;
}
