// CFSEnumerator and the local enumerator.
#include "tool/system/fs_enumerator.h"

#include "tool/system/subst_drive.h"

#include "com/com_error.h"
#include "kernel/file.h"
#include "kernel/find_file.h"
#include "kernel/logical_drives.h"
#include "kernel/owners.h"

#include <cwctype>
#include <utility>

CFSEnumerator::CFSEnumerator() : enumerator_(std::make_shared<EnumLocalFileSystem>()) {}

void CFSEnumerator::SetComputer(bool local, const wchar_t* name, const wchar_t* user,
                                const std::vector<BYTE>& protectedPassword) {
    if (name != nullptr) computer_ = name;
    if (local == local_) return;
    local_ = local;
    // Dropped first, so that when the remote enumerator cannot be created the pointer stays null
    // and GetDrives and GetChildren return false.
    enumerator_.reset();
    if (local) {
        enumerator_ = std::make_shared<EnumLocalFileSystem>(guard_);
        return;
    }
    try {
        // A null name becomes ".", which WMI takes as this machine. A null user becomes an empty
        // one, for which no explicit account is passed on. The constructor does not connect yet;
        // the first listing does.
        enumerator_ = std::make_shared<EnumRemoteFileSystem>(
            name != nullptr ? std::wstring(name) : std::wstring(L"."),
            user != nullptr ? std::wstring(user) : std::wstring(), protectedPassword, log_);
    } catch (const _com_error&) {
        enumerator_.reset();
    }
}

void CFSEnumerator::SetListingGuard(ListingGuard guard) {
    guard_ = std::move(guard);
    // The local enumerator receives its guard when constructed, so it is built anew. In remote
    // mode the guard is just kept for a later switch back to local.
    if (local_) enumerator_ = std::make_shared<EnumLocalFileSystem>(guard_);
}

bool CFSEnumerator::GetDrives(bool flag, std::vector<FileSystemEntry>& entries) {
    return enumerator_ != nullptr && enumerator_->EnumDrives(flag, entries);
}

bool CFSEnumerator::GetChildren(const FileSystemEntry& folder,
                                std::vector<FileSystemEntry>& entries) {
    return enumerator_ != nullptr && enumerator_->EnumChildren(folder, entries);
}

bool EnumLocalFileSystem::EnumDrives(bool, std::vector<FileSystemEntry>& entries) {
    const DWORD length = GetLogicalDriveStringsW(0, nullptr);
    if (length == 0) return false;
    std::wstring buffer(length, L'\0');
    const DWORD written = GetLogicalDriveStringsW(length, buffer.data());
    // The first call counts the closing null and the second does not: for C: and D: they return 9
    // and 8. A result that is not smaller than the buffer means the drive list grew between the
    // calls.
    if (written == 0 || written >= length) return false;
    buffer.resize(written);
    std::size_t start = 0;
    while (start < buffer.size()) {
        // With "C:\" at 0 and "D:\" at 4, the nulls are found at 3 and 7, so start moves from 0 to
        // 4 to 8 and the loop ends.
        std::size_t end = buffer.find(L'\0', start);
        if (end == std::wstring::npos) end = buffer.size();
        const std::wstring root = buffer.substr(start, end - start);
        start = end + 1;
        if (root.empty()) continue;
        std::wstring name = root;
        if (name.back() == L'\\' || name.back() == L'/') name.pop_back();
        LONG type = 0;
        // The drive type is asked for the root with its backslash, as the function requires, while
        // the entry carries the name without it. The continue for network drives goes on with the
        // next root and adds no entry.
        switch (GetDriveTypeW(root.c_str())) {
            case DRIVE_REMOVABLE:
            case DRIVE_RAMDISK:
                type = 4;
                break;
            case DRIVE_FIXED:
                type = 3;
                break;
            case DRIVE_REMOTE:
                continue;
            case DRIVE_CDROM:
                type = 19;
                break;
            default:
                type = 0;
                break;
        }
        if (winapi::QuerySubstDrive(root[0]) == 0) continue;
        entries.push_back({type, name, false});
    }
    return true;
}

// Appends to entries without clearing them. The results carry bare names, so a caller who wants to
// go deeper must build the full path of a subfolder first.
bool EnumLocalFileSystem::EnumChildren(const FileSystemEntry& folder,
                                       std::vector<FileSystemEntry>& entries) {
    if (folder.type == 0 || folder.type == 1) return false;
    std::wstring pattern = folder.name;
    // The separator matters for a bare drive: "C:*.*" would search the current directory of C,
    // while "C:\*.*" searches its root.
    if (pattern.empty() || (pattern.back() != L'\\' && pattern.back() != L'/')) pattern += L'\\';
    pattern += L"*.*";
    // Declared before the search so that it ends after the handle is closed.
    const std::shared_ptr<void> guard = guard_ ? guard_() : nullptr;
    WIN32_FIND_DATAW data{};
    HANDLE search = FindFirstFileW(pattern.c_str(), &data);
    if (search == INVALID_HANDLE_VALUE) return false;
    const platform::scope_exit close([search] { FindClose(search); });
    do {
        const std::wstring name = data.cFileName;
        if (name == L"." || name == L"..") continue;
        const LONG type = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? 2 : 1;
        entries.push_back({type, name, false});
    } while (FindNextFileW(search, &data));
    return true;
}
