#include "kernel/drive_table.h"

#include "kernel/dos_device.h"
#include "kernel/last_error.h"
#include "kernel/winerror.h"

#include <cwctype>
#include <mutex>
#include <string>

namespace {

struct Table {
    std::mutex mutex;
    std::vector<platform::DriveEntry> drives{{L'C', "/", DRIVE_FIXED, {}}};
};

Table& GetTable() {
    static Table table;
    return table;
}

// The NT device name of a drive that is not substituted.
std::wstring DeviceOf(const platform::DriveEntry& drive, std::size_t index) {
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
    SetLastError(ERROR_FILE_NOT_FOUND);
    return 0;
}
