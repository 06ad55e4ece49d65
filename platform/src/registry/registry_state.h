// The registry of the process: its hives, its open key handles, the merged views of keys, and
// the changes that the Reg* functions and the import share.
#pragma once

#include "hive.h"
#include "key_tree.h"

#include "registry/registry.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace platform::registry {

// Which tree a key lies in: one hive, the merged classes of both, or HKEY_USERS itself.
enum class View { Machine, User, Classes, Users };

// What a handle names: a path below its view's root, and the rights it was opened with.
struct KeyRef {
    View view = View::Machine;
    Hive* machine = nullptr;
    Hive* user = nullptr;
    std::vector<std::wstring> path;
    REGSAM access = 0;
};

// A key as a reader sees it: the user's copy first, under HKEY_CLASSES_ROOT the machine's next.
struct KeyView {
    const KeyNode* first = nullptr;
    const KeyNode* second = nullptr;
    std::shared_ptr<const KeyNode> synthetic;  // keeps HKEY_USERS's node alive

    bool exists() const { return first != nullptr || second != nullptr; }
    // Values of the first copy, then those of the second that the first lacks.
    std::vector<const StoredValue*> Values() const;
    const StoredValue* FindValue(std::wstring_view name) const;
    // The entry at index of Values(); null past the end. Without a second copy it is taken
    // from the first without building the list; with one, the list is kept for the next index
    // while neither copy changes.
    const StoredValue* ValueAt(std::size_t index) const;
    // Sub-keys of both copies, in case-insensitive order.
    std::vector<const KeyNode*> Subkeys() const;
    // The entry at index of Subkeys(); null past the end (the list kept as for ValueAt).
    const KeyNode* SubkeyAt(std::size_t index) const;
    KeyView Child(std::wstring_view name) const;
};

// The standard right to delete a key (part of KEY_ALL_ACCESS).
inline constexpr REGSAM kDeleteRight = 0x00010000;

// Maps generic rights and MAXIMUM_ALLOWED to key rights.
REGSAM MapAccess(REGSAM desired);

class Registry {
public:
    static Registry& Instance();

    // Held by every Reg* call for its whole run.
    std::mutex& mutex() { return mutex_; }

    // The key a handle names; ERROR_INVALID_HANDLE for one that is neither predefined nor open.
    DWORD Resolve(HKEY key, KeyRef& out);
    HKEY Register(KeyRef ref);
    bool Close(HKEY key);
    static bool IsPredefined(HKEY key);

    // The name of the current user's hive under HKEY_USERS.
    const std::wstring& account() const { return account_; }
    // The machine's and the user's hives of the folders in use now.
    Hive* MachineHive();
    Hive* UserHive();

private:
    Registry();
    Hive* HiveAt(const std::filesystem::path& file, bool machine);

    std::mutex mutex_;
    std::vector<std::unique_ptr<Hive>> hives_;
    std::unordered_map<UINT_PTR, std::shared_ptr<const KeyRef>> handles_;
    UINT_PTR next_handle_ = 0x10000;
    std::wstring account_;
};

// The hives a key's view reads.
std::vector<Hive*> HivesOf(const KeyRef& key);
// Brings those hives up to date; ERROR_BADDB for a damaged one.
DWORD Refresh(const KeyRef& key);
KeyView ViewOf(const KeyRef& key);

// The key at parts below base. ERROR_FILE_NOT_FOUND for a name under HKEY_USERS other than the
// user's.
DWORD Combine(const KeyRef& base, const std::vector<std::wstring>& parts, KeyRef& child);

// Splits a sub-key argument: ERROR_BAD_PATHNAME for a leading backslash,
// ERROR_INVALID_PARAMETER for a part longer than 255 characters, or (strict) one that holds a
// control character or cannot be written as UTF-16.
DWORD ParseSubKey(LPCWSTR sub_key, bool strict, std::vector<std::wstring>& parts);

// Runs change with the file locks of the hives taken and their trees read again; saves the
// hives it changed when it succeeds and drops its changes when it fails.
DWORD Change(std::vector<Hive*> hives, const std::function<DWORD()>& change);

// Changes, for use inside Change.
// Creates the key (and those above it); *created tells whether it was missing.
DWORD CreateKey(const KeyRef& key, bool* created);
DWORD SetValue(const KeyRef& key, StoredValue value);
DWORD DeleteValue(const KeyRef& key, std::wstring_view name);
// Keeps a line not understood with the key, where SetValue would write.
DWORD KeepLine(const KeyRef& key, std::wstring line);
// Deletes one copy (the user's first) of a key without sub-keys.
DWORD DeleteKey(const KeyRef& key);
// Deletes every copy of the key with everything under it.
DWORD DeleteTree(const KeyRef& key);
// Deletes the values and sub-keys of every copy of the key.
DWORD ClearKey(const KeyRef& key);

}  // namespace platform::registry
