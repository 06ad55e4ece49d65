// Case folding uses the C.UTF-8 character classes so that Cyrillic and other letters fold too,
// whatever locale the process runs in.
#include "key_tree.h"

#include <locale.h>
#include <wctype.h>

#include <algorithm>
#include <atomic>
#include <utility>

namespace platform::registry {

namespace {

// Keeps a hive as a tree of nodes that look names up in folded form but store them as spelled.
// Sections come in through BuildTree, which strips the root name from each path and leaves the
// rest to ApplySection; AppendSections turns the tree back into sections. Inside a node, values_,
// removed_ and value_index_ must agree on places, and a removed value leaves a hole until Compact
// closes it.
locale_t FoldLocale() {
    static const locale_t locale = [] {
        locale_t found = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
        // Without a C.UTF-8 locale on the system, names still fold by the rules of the plain C
        // locale.
        return found != static_cast<locale_t>(nullptr)
                   ? found
                   : newlocale(LC_CTYPE_MASK, "C", static_cast<locale_t>(nullptr));
    }();
    return locale;
}

void ApplySection(const RegFileSection& section, const std::vector<std::wstring>& path,
                  HiveTree& tree) {
    if (section.remove) {
        if (path.empty()) {
            tree.root = KeyNode{};
            return;
        }
        // Only the parent is looked up, with Walk rather than Ensure, so removing a key that does
        // not exist creates nothing on the way.
        std::vector<std::wstring> parent(path.begin(), path.end() - 1);
        if (KeyNode* node = Walk(tree.root, parent)) node->Remove(path.back());
        return;
    }
    KeyNode* node = &tree.root;
    // Every missing key along the path is created, so a section without entries still leaves its
    // key behind.
    for (const std::wstring& part : path) node = &node->Ensure(part);
    for (const RegFileEntry& entry : section.entries) {
        if (const auto* line = std::get_if<RegFileLine>(&entry)) {
            node->kept_lines.push_back(line->text);
            continue;
        }
        const auto& value = std::get<RegFileValue>(entry);
        if (value.remove) {
            node->RemoveValue(value.name);
            continue;
        }
        node->SetValue({value.name, value.type, value.data});
    }
}

}  // namespace

std::wstring FoldName(std::wstring_view name) {
    std::wstring folded(name);
    const locale_t locale = FoldLocale();
    for (wchar_t& character : folded) {
        character = static_cast<wchar_t>(towupper_l(static_cast<wint_t>(character), locale));
    }
    return folded;
}

// Relaxed order is enough because only the uniqueness of the number matters, not its order against
// other memory.
std::uint64_t ChangeStamp::Next() {
    static std::atomic<std::uint64_t> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
}

KeyNode* KeyNode::Find(std::wstring_view child) const {
    const auto found = subkeys_.find(FoldName(child));
    return found == subkeys_.end() ? nullptr : found->second.get();
}

// The map has no access by index, so the children are listed once and the list serves later calls
// until a child is added or removed. Going through n children then costs one pass instead of one
// per index.
const KeyNode* KeyNode::SubkeyAt(std::size_t index) const {
    if (!subkey_order_valid_) {
        subkey_order_.clear();
        subkey_order_.reserve(subkeys_.size());
        for (const auto& [folded, child] : subkeys_) subkey_order_.push_back(child.get());
        subkey_order_valid_ = true;
    }
    return index < subkey_order_.size() ? subkey_order_[index] : nullptr;
}

// The first spelling stays: after Ensure("Software"), Ensure("SOFTWARE") returns the same node,
// still named "Software", and leaves the stamp alone.
KeyNode& KeyNode::Ensure(std::wstring_view child) {
    auto& slot = subkeys_[FoldName(child)];
    if (!slot) {
        subkey_order_valid_ = false;
        stamp_.Renew();
        slot = std::make_unique<KeyNode>();
        slot->name = std::wstring(child);
    }
    return *slot;
}

bool KeyNode::Remove(std::wstring_view child) {
    subkey_order_valid_ = false;
    stamp_.Renew();
    return subkeys_.erase(FoldName(child)) > 0;
}

void KeyNode::ClearSubkeys() {
    subkey_order_valid_ = false;
    stamp_.Renew();
    subkeys_.clear();
}

const std::vector<StoredValue>& KeyNode::values() const {
    if (removed_count_ != 0) Compact();
    return values_;
}

// Slides the kept values down over the holes and notes where each one went. With places A, hole,
// C, moved_to gives A 0 and C 1, so the index entry of C changes from 2 to 1. No index entry
// refers to a hole, because RemoveValue erases it first. References into values_ do not survive
// this.
void KeyNode::Compact() const {
    std::vector<std::size_t> moved_to(values_.size());
    std::size_t kept = 0;
    for (std::size_t at = 0; at < values_.size(); ++at) {
        if (removed_[at]) continue;
        moved_to[at] = kept;
        if (kept != at) values_[kept] = std::move(values_[at]);
        ++kept;
    }
    values_.resize(kept);
    removed_.assign(kept, false);
    removed_count_ = 0;
    for (auto& [folded, at] : value_index_) at = moved_to[at];
    stamp_.Renew();
}

const StoredValue* KeyNode::FindValue(std::wstring_view value_name) const {
    const auto found = value_index_.find(FoldName(value_name));
    return found == value_index_.end() ? nullptr : &values_[found->second];
}

void KeyNode::SetValue(StoredValue value) {
    const auto [slot, added] = value_index_.try_emplace(FoldName(value.name), values_.size());
    // Replacing keeps the place, the spelling first stored and the stamp; only type and data
    // change.
    if (!added) {
        StoredValue& existing = values_[slot->second];
        existing.type = value.type;
        existing.data = std::move(value.data);
        return;
    }
    stamp_.Renew();
    try {
        // The three containers must grow together. If an allocation throws, the handler takes back
        // whatever was already added, so no index entry is left pointing past the end.
        removed_.reserve(values_.size() + 1);
        values_.push_back(std::move(value));
        removed_.push_back(false);
    } catch (...) {
        if (values_.size() > removed_.size()) values_.pop_back();
        value_index_.erase(slot);
        throw;
    }
}

bool KeyNode::RemoveValue(std::wstring_view value_name) {
    const auto found = value_index_.find(FoldName(value_name));
    if (found == value_index_.end()) return false;
    const std::size_t place = found->second;
    value_index_.erase(found);
    // The hole gives up its name and data at once, while the places of the other values stay
    // valid.
    values_[place] = StoredValue{};
    removed_[place] = true;
    ++removed_count_;
    stamp_.Renew();
    // With four places, the second removal leaves the holes (4 > 4 fails) and the third closes
    // them (6 > 4).
    if (removed_count_ * 2 > values_.size()) Compact();
    return true;
}

void KeyNode::ClearValues() {
    stamp_.Renew();
    values_.clear();
    removed_.clear();
    removed_count_ = 0;
    value_index_.clear();
}

// An empty path gives node itself. The result is not const although node is, so a caller that
// changes it must own the tree.
KeyNode* Walk(const KeyNode& node, const std::vector<std::wstring>& path) {
    const KeyNode* current = &node;
    for (const std::wstring& part : path) {
        current = current->Find(part);
        if (current == nullptr) return nullptr;
    }
    return const_cast<KeyNode*>(current);
}

std::vector<std::wstring> SplitPath(std::wstring_view path) {
    std::vector<std::wstring> parts;
    std::size_t start = 0;
    // The bound includes the size so that the last part is handled like the others; "A\\B\" gives
    // A and B.
    while (start <= path.size()) {
        std::size_t end = path.find(L'\\', start);
        if (end == std::wstring_view::npos) end = path.size();
        if (end > start) parts.emplace_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

std::optional<RegFileError> BuildTree(const RegFileDocument& document,
                                      const std::vector<std::wstring>& root_names, HiveTree& tree) {
    // Filled apart from tree and moved in at the end, so a section outside the hive leaves the
    // caller's tree as it was.
    HiveTree built;
    for (const RegFileLine& line : document.preamble) built.preamble.push_back(line.text);
    for (const RegFileSection& section : document.sections) {
        std::vector<std::wstring> path = SplitPath(section.path);
        const bool inside =
            !path.empty() &&
            std::any_of(root_names.begin(), root_names.end(), [&](const std::wstring& root) {
                return FoldName(root) == FoldName(path.front());
            });
        if (!inside) {
            return RegFileError{section.line,
                                L"the key \"" + section.path + L"\" lies outside this hive"};
        }
        path.erase(path.begin());
        ApplySection(section, path, built);
    }
    tree = std::move(built);
    return std::nullopt;
}

// A key is written before its children, and children follow in folded order. Values go before kept
// lines, so a kept line ending in a backslash cannot take a value after it as its continuation.
void AppendSections(const KeyNode& node, const std::wstring& prefix, bool skip_empty_top,
                    RegFileDocument& document) {
    if (!skip_empty_top || !node.values().empty() || !node.kept_lines.empty()) {
        RegFileSection section;
        section.path = prefix;
        section.entries.reserve(node.values().size() + node.kept_lines.size());
        for (const StoredValue& value : node.values()) {
            section.entries.emplace_back(RegFileValue{value.name, value.type, value.data, false});
        }
        for (const std::wstring& line : node.kept_lines) {
            section.entries.emplace_back(RegFileLine{line});
        }
        document.sections.push_back(std::move(section));
    }
    for (const auto& [folded, child] : node.subkeys()) {
        AppendSections(*child, prefix + L"\\" + child->name, false, document);
    }
}

}  // namespace platform::registry
