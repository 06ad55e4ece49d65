// The scope editor's browsing of the managed computer: the source that holds this computer's
// or a remote computer's enumerator, and the drive list the console hands the editor.
#pragma once

#include "settings_tree.h"

#include "tool/system/fs_enumerator.h"

#include "com/variant.h"

#include <vector>

namespace Orvex::TreePane {

// What the scan-area tree asks of the browsing: the children of a path.
class IBrowsingSource {
public:
    virtual ~IBrowsingSource() = default;
    // Appends the children of the folder (kind, full path text) as (kind, name) pairs; false
    // for no listing.
    virtual bool ListChildren(long kind, const std::wstring& path,
                              std::vector<DriveEntry>& children) = 0;
};

// The enumerators as the editor uses them: each local folder search runs under a
// Wow64FsRedirectionGuard, and a remote drive listing that cannot connect writes no log line.
// Local at start, with an empty computer name.
class FileSystemEnumeratorHolder : public CFSEnumerator, public IBrowsingSource {
public:
    FileSystemEnumeratorHolder();
    // Stores a non-null computer name; a change of the local flag makes the new enumerator
    // (none when making it raises a COM error).
    void Rebind(bool local, const wchar_t* computer, const wchar_t* user,
                const std::vector<BYTE>& protectedPassword);
    // The children of a folder's path as (kind, name) pairs; false for no listing, a COM error
    // of a remote listing included.
    bool ListChildren(long kind, const std::wstring& path,
                      std::vector<DriveEntry>& children) override;
};

// The drives of an array of entry arrays (kind VT_I4, name VT_BSTR, flag VT_BOOL, at least
// nine elements each); false, drives unchanged, when the array or any entry does not read.
bool DriveListFromVariant(const VARIANT& value, std::vector<DriveEntry>& drives);

}  // namespace Orvex::TreePane
