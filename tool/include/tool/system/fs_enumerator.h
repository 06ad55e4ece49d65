// Drives, folders and files of the managed computer: listed here with the file functions, or on
// another computer through WMI (root\cimv2) with the connection's account; the entries and
// their packed VARIANT form that the scan-scope editor reads.
#pragma once

#include "com/variant.h"
#include "kernel/types.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

// One drive, folder or file. Types: 0 drive of another kind, 1 file, 2 folder, 3 fixed drive,
// 4 removable drive, 5 network drive (never listed), 19 CD-ROM drive.
struct FileSystemEntry {
    LONG type = 0;
    std::wstring name;  // a drive's letter and colon; a file's or folder's own name
    bool flag = false;
    friend bool operator==(const FileSystemEntry&, const FileSystemEntry&) = default;
};

// An entry as a 9-element VT_ARRAY|VT_VARIANT (type VT_I4, name VT_BSTR, flag VT_BOOL, six
// VT_EMPTY); false (out untouched) when it cannot be built.
bool EntryToVariant(const FileSystemEntry& entry, VARIANT* out);
// The entries as a VT_ARRAY|VT_VARIANT of entry arrays, in order; false, out untouched, when
// any entry fails.
bool EntriesToVariant(const std::vector<FileSystemEntry>& entries, VARIANT* out);
// An entry from its array form: false for anything but a one-dimensional VT_ARRAY|VT_VARIANT
// of at least 9 elements. Note: a wrong element 0, 1 or 2 throws its number (LONG).
bool EntryFromVariant(const VARIANT& value, FileSystemEntry& entry);
// The entries of a list form; false, entries unchanged, when it or any element is not one.
bool EntriesFromVariant(const VARIANT& value, std::vector<FileSystemEntry>& entries);

// This computer's names, read once: the host name (gethostname; Winsock 1.1 is started for one
// more try when it was not), the canonical name from gethostbyname when it differs, and the
// IPv4 addresses of that lookup. Winsock started here is cleaned up when the holder goes.
class LocalComputerNames {
public:
    LocalComputerNames() = default;
    ~LocalComputerNames();
    LocalComputerNames(const LocalComputerNames&) = delete;
    LocalComputerNames& operator=(const LocalComputerNames&) = delete;

    // Empty when the host name cannot be read (tried again next time).
    const std::vector<std::wstring>& Names();
    bool StartedWinsock() const noexcept { return started_; }

private:
    std::vector<std::wstring> names_;
    bool started_ = false;
};

// Whether name means this computer: ".", "localhost", "127.0.0.1", its host name, the
// canonical name or an IPv4 address of its host name (all ignoring case).
bool IsLocalComputer(const std::wstring& name);
// This computer's host name, then its canonical name when that differs, then its IPv4
// addresses; empty when the host name cannot be read.
void GetLocalComputerNames(std::vector<std::wstring>& names);

class CFSEnumerator {
public:
    // Lists drives or the children of a folder entry (whose name is its full path), appending
    // to entries; false when there is nothing to list.
    class FileSystemEnumerator {
    public:
        virtual ~FileSystemEnumerator() = default;
        virtual bool EnumDrives(bool flag, std::vector<FileSystemEntry>& entries) = 0;
        virtual bool EnumChildren(const FileSystemEntry& folder,
                                  std::vector<FileSystemEntry>& entries) = 0;
    };
    // Takes the line a failed connect of EnumDrives writes.
    using ConnectLog = std::function<void(const std::wstring& line)>;
    // Made right before a local folder search starts and dropped once its handle is closed.
    using ListingGuard = std::function<std::shared_ptr<void>()>;

    CFSEnumerator();
    // Points the enumerator at this computer (local) or the named one, with the account's user
    // and protected password; a failure to build the new enumerator (_com_error) leaves none.
    void SetComputer(bool local, const wchar_t* name, const wchar_t* user,
                     const std::vector<BYTE>& protectedPassword);
    // Where the remote enumerators made from now on write their connect failures.
    void SetConnectLog(ConnectLog log) { log_ = std::move(log); }
    // The guard of the local enumerators' folder searches; a local enumerator is made anew.
    void SetListingGuard(ListingGuard guard);
    // The current enumerator's; false without one. The flag is passed on and not used. A
    // failing remote query or Next throws _com_error.
    bool GetDrives(bool flag, std::vector<FileSystemEntry>& entries);
    bool GetChildren(const FileSystemEntry& folder, std::vector<FileSystemEntry>& entries);

    bool IsLocal() const noexcept { return local_; }
    bool HasEnumerator() const noexcept { return enumerator_ != nullptr; }
    // The last computer name given; empty at start.
    const std::wstring& Computer() const noexcept { return computer_; }
    // The current enumerator; null after a failed rebinding.
    std::shared_ptr<FileSystemEnumerator> Enumerator() const { return enumerator_; }

private:
    std::shared_ptr<FileSystemEnumerator> enumerator_;
    bool local_ = true;
    std::wstring computer_;
    ConnectLog log_;
    ListingGuard guard_;
};

// The file functions of this computer: mapped and substituted drives are left out.
class EnumLocalFileSystem final : public CFSEnumerator::FileSystemEnumerator {
public:
    EnumLocalFileSystem() = default;
    // guard, when set, is held around each folder search.
    explicit EnumLocalFileSystem(CFSEnumerator::ListingGuard guard) : guard_(std::move(guard)) {}
    bool EnumDrives(bool flag, std::vector<FileSystemEntry>& entries) override;
    bool EnumChildren(const FileSystemEntry& folder,
                      std::vector<FileSystemEntry>& entries) override;

private:
    CFSEnumerator::ListingGuard guard_;
};

// WMI on a computer, connected on first use with the account, kept until destroyed; a failed
// connect is tried again by the next call.
class EnumRemoteFileSystem final : public CFSEnumerator::FileSystemEnumerator {
public:
    EnumRemoteFileSystem(std::wstring computer, std::wstring user,
                         std::vector<BYTE> protectedPassword, CFSEnumerator::ConnectLog log = {});
    ~EnumRemoteFileSystem() override;
    bool EnumDrives(bool flag, std::vector<FileSystemEntry>& entries) override;
    bool EnumChildren(const FileSystemEntry& folder,
                      std::vector<FileSystemEntry>& entries) override;

    // The WQL literal of a value: in apostrophes, backslashes doubled, apostrophes escaped.
    static std::wstring Literal(const std::wstring& value);
    // The query that lists the children of a folder entry's full path.
    static std::wstring ChildrenQuery(const std::wstring& folder);

    struct WmiConnection;

private:
    HRESULT Connect();

    std::wstring computer_;
    std::wstring user_;
    std::vector<BYTE> password_;
    CFSEnumerator::ConnectLog log_;
    bool connected_ = false;
    std::unique_ptr<WmiConnection> wmi_;
};
