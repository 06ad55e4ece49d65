// One hive file shared by processes: read when it changed, changed under a file lock by reading
// it again, applying the change and saving atomically (new file, fsync, rename).
#pragma once

#include "key_tree.h"
#include "unique_fd.h"

#include "kernel/filetime.h"
#include "kernel/types.h"

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace platform::registry {

// Writes bytes to file through a new file beside it: write, fsync, rename, fsync the folder.
DWORD WriteFileAtomically(const std::filesystem::path& file, const std::string& bytes, mode_t mode);

class Hive {
public:
    // full_root is the root's name in the file ("HKEY_LOCAL_MACHINE"), short_root its short
    // form; private_files makes the folder and files readable by their owner only;
    // standard_keys (paths below the root) always exist.
    Hive(std::filesystem::path file, std::wstring full_root, std::wstring short_root,
         bool private_files, std::vector<std::wstring> standard_keys);
    ~Hive();
    Hive(const Hive&) = delete;
    Hive& operator=(const Hive&) = delete;

    // Brings the tree up to date with the file; ERROR_BADDB (and a debugger-output line saying
    // what is wrong where) for a damaged file. Callers hold the registry's lock.
    DWORD Refresh();
    const HiveTree& tree() const { return tree_; }
    const std::wstring& root_name() const { return full_root_; }
    FILETIME last_write() const { return last_write_; }

    const std::filesystem::path& file() const { return file_; }

    // Takes the file lock and reads the file again when it changed; the tree may then be changed
    // through mutable_tree() and saved by Save(). EndChange releases the lock.
    DWORD BeginChange();
    HiveTree& mutable_tree() {
        dirty_ = true;
        return tree_;
    }
    // Marks the tree changed (after a change through a node found in tree()).
    void Touch() { dirty_ = true; }
    bool dirty() const { return dirty_; }
    DWORD Save();
    // Drops the tree so that the next Refresh reads the file (after a failed change).
    void Forget();
    void EndChange();

private:
    struct Identity {
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = -1;
        long long modified = 0;
        bool operator==(const Identity&) const = default;
    };

    DWORD Load();
    void AddStandardKeys();

    std::filesystem::path file_;
    std::wstring full_root_;
    std::wstring short_root_;
    bool private_files_;
    std::vector<std::wstring> standard_keys_;

    bool loaded_ = false;
    bool missing_ = true;
    DWORD damage_ = 0;  // ERROR_BADDB while the file seen last is damaged
    Identity seen_;
    UniqueFd held_fd_;  // the file read last, kept open so its inode is not reused
    HiveTree tree_;
    FILETIME last_write_{};
    bool dirty_ = false;
    UniqueFd lock_fd_;
};

}  // namespace platform::registry
