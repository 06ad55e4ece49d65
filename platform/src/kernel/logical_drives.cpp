// Drive roots and types from the drive table.
#include "kernel/logical_drives.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cwctype>
#include <string>
#include <vector>

// Returns the length without the final terminator on success, and the size needed with it when the
// buffer is null or too short. Given a buffer, a result below buffer_length thus means the list
// was written. 0 means an exception was caught.
DWORD GetLogicalDriveStringsW(DWORD buffer_length, LPWSTR buffer) noexcept {
    try {
        std::vector<wchar_t> letters;
        for (const platform::DriveEntry& drive : platform::DriveTable()) {
            letters.push_back(drive.letter);
        }
        std::sort(letters.begin(), letters.end());
        std::wstring list;
        for (const wchar_t letter : letters) {
            list += letter;
            list += L":\\";
            list += L'\0';
        }
        // Each drive takes four characters, its own terminator included, and one more ends the
        // list. Drives C and Z make 8, so 9 are needed and 8 is returned after copying.
        if (buffer == nullptr || buffer_length < list.size() + 1) {
            return static_cast<DWORD>(list.size() + 1);
        }
        std::copy(list.begin(), list.end(), buffer);
        buffer[list.size()] = L'\0';
        return static_cast<DWORD>(list.size());
    } catch (...) {
        return 0;
    }
}

UINT GetDriveTypeW(LPCWSTR root) noexcept {
    try {
        // This local copy must last until the return, as best points into it.
        const auto drives = platform::DriveTable();
        if (root == nullptr) {
            // The drive whose folder holds the current folder most closely.
            char* current = ::getcwd(nullptr, 0);
            if (current == nullptr) return DRIVE_NO_ROOT_DIR;
            const std::string folder = current;
            ::free(current);
            const platform::DriveEntry* best = nullptr;
            size_t best_length = 0;
            for (const platform::DriveEntry& drive : drives) {
                std::string prefix = drive.root.string();
                // The closing slash makes the match end at a folder boundary: a root /mnt/c must
                // not claim /mnt/cd. The current folder gets one too, so that it matches when it
                // is the root itself.
                if (!prefix.ends_with('/')) prefix += '/';
                // The longest root wins: in /home/user, a drive at /home/ beats one at /.
                if ((folder + '/').starts_with(prefix) && (!best || prefix.size() > best_length)) {
                    best = &drive;
                    best_length = prefix.size();
                }
            }
            return best ? best->type : DRIVE_NO_ROOT_DIR;
        }
        const std::wstring text(root);
        // Accepts "C:", "C:\" and "C:/"; a longer path such as "C:\dir" is not a root.
        const bool is_root =
            text.size() >= 2 && text[1] == L':' &&
            (text.size() == 2 || (text.size() == 3 && (text[2] == L'\\' || text[2] == L'/')));
        if (!is_root) return DRIVE_NO_ROOT_DIR;
        // The letter is raised to upper case, so "c:" finds a drive whose table entry holds 'C'.
        const wchar_t letter = static_cast<wchar_t>(std::towupper(text[0]));
        for (const platform::DriveEntry& drive : drives) {
            if (drive.letter == letter) return drive.type;
        }
        return DRIVE_NO_ROOT_DIR;
    } catch (...) {
        return DRIVE_UNKNOWN;
    }
}
