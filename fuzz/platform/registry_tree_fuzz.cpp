// A hive's key tree built from any file the reader accepts: a file outside the hive leaves the
// tree as it was; every value is found by its name in any case and sub-keys enumerate in order;
// the tree written back builds the same tree again; values removed keep the others' order.
#include "registry/key_tree.h"
#include "registry/reg_file.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

using platform::registry::FoldName;
using platform::registry::KeyNode;

// Input text is read into a document, built into a HiveTree and walked by CheckNode. Written turns
// a tree back into text, which serves both to compare trees and to feed the second build.
// RemoveEveryOther changes the tree, so it runs last, with one more walk after it.
void Check(bool condition) {
    if (!condition) __builtin_trap();
}

const std::vector<std::wstring> kRoots = {L"HKEY_LOCAL_MACHINE", L"HKLM"};

std::wstring OtherCase(const std::wstring& name) {
    std::wstring changed = name;
    for (wchar_t& character : changed) {
        // Only ASCII letters are swapped: "Path1" becomes "pATH1", and other characters stay as
        // they are.
        if (character >= L'a' && character <= L'z') {
            character = static_cast<wchar_t>(character - L'a' + L'A');
        } else if (character >= L'A' && character <= L'Z') {
            character = static_cast<wchar_t>(character - L'A' + L'a');
        }
    }
    return changed;
}

void CheckNode(const KeyNode& node, std::size_t depth) {
    // The root is depth 0. The bound also limits this function's own recursion.
    Check(depth <= 600);
    for (const platform::registry::StoredValue& value : node.values()) {
        // Compares addresses, not contents, so two values whose names match would fail here: one
        // of them would find the other.
        Check(node.FindValue(value.name) == &value);
        Check(node.FindValue(OtherCase(value.name)) == &value);
    }
    std::size_t index = 0;
    for (const auto& [folded, child] : node.subkeys()) {
        Check(folded == FoldName(child->name));
        Check(node.SubkeyAt(index++) == child.get());
        Check(node.Find(OtherCase(child->name)) == child.get());
        CheckNode(*child, depth + 1);
    }
    // The index now equals the number of sub-keys, one past the last, where null is expected.
    Check(node.SubkeyAt(index) == nullptr);
}

std::string Written(const platform::registry::HiveTree& tree) {
    platform::RegFileDocument document;
    for (const std::wstring& line : tree.preamble) document.preamble.push_back({line});
    platform::registry::AppendSections(tree.root, L"HKEY_LOCAL_MACHINE", true, document);
    return platform::WriteRegFile(document);
}

// Removes every other value of every node and checks the rest kept their order.
void RemoveEveryOther(KeyNode& node) {
    // Names are copied because removing values changes the list they are read from.
    std::vector<std::wstring> kept;
    std::vector<std::wstring> removed;
    // With values a, b, c, d, e the even positions a, c, e are removed, and b, d must remain in
    // that order.
    for (std::size_t i = 0; i < node.values().size(); ++i) {
        (i % 2 == 0 ? removed : kept).push_back(node.values()[i].name);
    }
    for (const std::wstring& name : removed) Check(node.RemoveValue(OtherCase(name)));
    for (const std::wstring& name : removed) Check(node.FindValue(name) == nullptr);
    Check(node.values().size() == kept.size());
    for (std::size_t i = 0; i < kept.size(); ++i) {
        Check(node.values()[i].name == kept[i]);
        // Lookup by name must follow the values to their new positions: b moves from 1 to 0.
        Check(node.FindValue(kept[i]) == &node.values()[i]);
    }
    for (const auto& [folded, child] : node.subkeys()) RemoveEveryOther(*child);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 1 << 20) return 0;
    const platform::RegFileReadResult read =
        platform::ReadRegFile(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!read.document) return 0;

    platform::registry::HiveTree tree;
    // The tree starts non-empty, so a failed build that cleared it or left part of its work behind
    // would show in the text.
    tree.root.Ensure(L"Before").SetValue({L"Kept", 4, {1, 2, 3, 4}});
    const std::string before = Written(tree);
    if (const auto error = platform::registry::BuildTree(*read.document, kRoots, tree)) {
        Check(!error->message.empty() && error->line != 0);
        Check(Written(tree) == before);
        return 0;
    }
    CheckNode(tree.root, 0);

    const std::string written = Written(tree);
    const platform::RegFileReadResult again = platform::ReadRegFile(written);
    Check(again.document.has_value());
    platform::registry::HiveTree rebuilt;
    // BuildTree returns an error or nothing, so the negation means success.
    Check(!platform::registry::BuildTree(*again.document, kRoots, rebuilt));
    Check(Written(rebuilt) == written);

    RemoveEveryOther(tree.root);
    // Repeats the lookups in both letter cases on the shortened lists.
    CheckNode(tree.root, 0);
    return 0;
}
