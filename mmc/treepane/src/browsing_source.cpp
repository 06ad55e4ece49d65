/*
 * Adapts the shared file-system enumerator to the scope editor by turning each listed entry into a
 * (kind, name) pair. A folder listing appends to the caller's vector, while a drive list read from
 * a VARIANT replaces it. Each builds its entries in a local vector first, so a false result leaves
 * the caller's vector as it was.
 */
#include "browsing_source.h"

#include "wow64_guard.h"

#include "com/com_error.h"

#include <exception>
#include <memory>
#include <utility>

namespace Orvex::TreePane {

FileSystemEnumeratorHolder::FileSystemEnumeratorHolder() {
    SetListingGuard(
        [] { return std::shared_ptr<void>(std::make_shared<Wow64FsRedirectionGuard>()); });
}

void FileSystemEnumeratorHolder::Rebind(bool local, const wchar_t* computer, const wchar_t* user,
                                        const std::vector<BYTE>& protectedPassword) {
    SetComputer(local, computer, user, protectedPassword);
}

bool FileSystemEnumeratorHolder::ListChildren(long kind, const std::wstring& path,
                                              std::vector<DriveEntry>& children) {
    std::vector<FileSystemEntry> entries;
    // A COM error or a standard exception raised while listing becomes a plain false, the same
    // answer as a folder without a listing.
    try {
        if (!GetChildren({static_cast<LONG>(kind), path, false}, entries)) return false;
    } catch (const _com_error&) {
        return false;
    } catch (const std::exception&) {
        return false;
    }
    children.reserve(children.size() + entries.size());
    for (FileSystemEntry& entry : entries) children.push_back({entry.type, std::move(entry.name)});
    return true;
}

bool DriveListFromVariant(const VARIANT& value, std::vector<DriveEntry>& drives) {
    std::vector<FileSystemEntry> entries;
    if (!EntriesFromVariant(value, entries)) return false;
    std::vector<DriveEntry> read;
    read.reserve(entries.size());
    for (FileSystemEntry& entry : entries) read.push_back({entry.type, std::move(entry.name)});
    drives = std::move(read);
    return true;
}

}  // namespace Orvex::TreePane
