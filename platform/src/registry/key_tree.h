// The in-memory tree of one hive: keys by case-folded name, values in the order they were made
// (indexed by case-folded name), and the lines of the hive file this layer does not understand.
#pragma once

#include "kernel/types.h"
#include "registry/reg_file.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace platform::registry {

// The form names are compared in: upper case, character by character, as Windows does.
std::wstring FoldName(std::wstring_view name);

struct StoredValue {
    std::wstring name;
    DWORD type = 0;
    std::vector<BYTE> data;  // text as UTF-16 LE
};

// A number no other node, nor this one before, has had: taken anew on each change of what a
// node lists and on each copy or move, so that a list made from a node can tell it is stale.
class ChangeStamp {
public:
    ChangeStamp() : value_(Next()) {}
    ChangeStamp(const ChangeStamp&) : value_(Next()) {}
    ChangeStamp& operator=(const ChangeStamp&) {
        value_ = Next();
        return *this;
    }
    void Renew() { value_ = Next(); }
    std::uint64_t value() const { return value_; }

private:
    static std::uint64_t Next();
    std::uint64_t value_;
};

class KeyNode {
public:
    using Subkeys = std::map<std::wstring, std::unique_ptr<KeyNode>>;  // by FoldName

    std::wstring name;
    std::vector<std::wstring> kept_lines;

    const Subkeys& subkeys() const { return subkeys_; }
    KeyNode* Find(std::wstring_view child) const;
    // The child at index in case-insensitive order; null past the end.
    const KeyNode* SubkeyAt(std::size_t index) const;
    // The child of that name, created when missing.
    KeyNode& Ensure(std::wstring_view child);
    // Removes the child and everything under it; false when there was none.
    bool Remove(std::wstring_view child);
    void ClearSubkeys();

    // The values in the order they were made.
    const std::vector<StoredValue>& values() const;
    const StoredValue* FindValue(std::wstring_view value_name) const;
    // Replaces the value of the same name in place, or adds it at the end.
    void SetValue(StoredValue value);
    // Removes the value, keeping the order of the others; false when there was none. The place
    // is freed by the next values() (or once half the places are free), so that removing many
    // values one by one stays linear.
    bool RemoveValue(std::wstring_view value_name);
    void ClearValues();

    // Changes when the sub-keys or values listed change (or move in memory).
    std::uint64_t stamp() const { return stamp_.value(); }

private:
    Subkeys subkeys_;
    // The children in the order of subkeys_, made by SubkeyAt after a change (callers hold the
    // registry's lock).
    mutable std::vector<const KeyNode*> subkey_order_;
    mutable bool subkey_order_valid_ = false;
    // Drops the removed places and moves the index to the new ones.
    void Compact() const;

    // values_ may hold removed places (marked in removed_) until Compact; callers of the const
    // members hold the registry's lock.
    mutable std::vector<StoredValue> values_;
    mutable std::vector<bool> removed_;  // beside values_
    mutable std::size_t removed_count_ = 0;
    mutable std::unordered_map<std::wstring, std::size_t> value_index_;  // FoldName -> place
    mutable ChangeStamp stamp_;
};

// The key at the end of path below node; null when a part is missing.
KeyNode* Walk(const KeyNode& node, const std::vector<std::wstring>& path);

// A hive: its root key and the lines before its first key that this layer does not understand.
struct HiveTree {
    KeyNode root;
    std::vector<std::wstring> preamble;
};

// Builds a hive from a document whose paths all start with one of root_names (else an error
// naming the section's line). Sections apply in order, as an import does.
std::optional<RegFileError> BuildTree(const RegFileDocument& document,
                                      const std::vector<std::wstring>& root_names, HiveTree& tree);

// The document of node and everything under it, its path written as prefix (a root's full name
// first). Keys without values and lines are written too, except an empty node itself when
// skip_empty_top is set.
void AppendSections(const KeyNode& node, const std::wstring& prefix, bool skip_empty_top,
                    RegFileDocument& document);

// Splits a key path at backslashes, dropping empty parts.
std::vector<std::wstring> SplitPath(std::wstring_view path);

}  // namespace platform::registry
