// Area paths as component lists.
#include "scope_path.h"

#include "area_node_kind.h"

#include <cwchar>
#include <locale>
#include <set>

namespace Orvex::TreePane {
namespace {

constexpr int kItemTextLength = 260;

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

bool EndsWithSeparator(const std::wstring& text) {
    return !text.empty() && IsSeparator(text.back());
}

// Converts character by character, so the length stays the same and prefixes can be compared by
// length.
std::wstring Upper(const std::wstring& text) {
    const std::locale locale;
    std::wstring upper(text);
    for (wchar_t& c : upper) c = std::toupper(c, locale);
    return upper;
}

// The texts of parent's children, read as the tree view gives them.
std::set<std::wstring> ChildNames(HWND tree, HTREEITEM parent, bool unc, long kind) {
    std::set<std::wstring> names;
    auto item = reinterpret_cast<HTREEITEM>(
        SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(parent)));
    while (item != nullptr) {
        wchar_t buffer[kItemTextLength + 1] = {};
        TVITEMW tv{};
        tv.mask = TVIF_TEXT;
        tv.hItem = item;
        tv.pszText = buffer;
        tv.cchTextMax = kItemTextLength;
        std::wstring name;
        if (SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&tv)) != 0) {
            name.assign(buffer, wcsnlen(buffer, kItemTextLength));
        }
        // Brings the sibling's text into the form the candidate has: a UNC folder ends in a
        // backslash, a UNC file does not. Otherwise the same share written both ways would count
        // as two names.
        if (unc && IsFolderKind(kind) && !EndsWithSeparator(name)) name += L'\\';
        if (unc && IsFileKind(kind)) {
            while (EndsWithSeparator(name)) name.pop_back();
        }
        names.insert(std::move(name));
        item = reinterpret_cast<HTREEITEM>(
            SendMessageW(tree, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(item)));
    }
    return names;
}

}  // namespace

bool IsUncPath(const wchar_t* text) {
    // The second character is read only after the first proved to be a backslash, so an empty or
    // one-character text is not read past its end.
    return text != nullptr && text[0] == L'\\' && text[1] == L'\\';
}

bool IsUncPath(const std::wstring& text) { return IsUncPath(text.c_str()); }

bool IsUncPath(const char* text) {
    if (text == nullptr) return false;
    std::wstring wide;
    for (const char* c = text; *c != '\0'; ++c) wide += static_cast<wchar_t>(*c);
    return IsUncPath(wide);
}

bool SplitPath(const wchar_t* text, ComponentPath& components) {
    components.clear();
    if (text == nullptr) return false;
    // A UNC path is not split, so a backslash at its end stays part of the component and counts in
    // comparisons.
    if (IsUncPath(text)) {
        components.emplace_back(text);
        return true;
    }
    std::wstring piece;
    for (const wchar_t* c = text; *c != L'\0'; ++c) {
        if (!IsSeparator(*c)) {
            piece += *c;
            continue;
        }
        // Empty pieces are dropped, so doubled, leading and trailing separators vanish: "C:\\a\"
        // and "C:/a" both give "C:" and "a".
        if (!piece.empty()) components.push_back(std::move(piece));
        // A moved-from string has an unspecified value, so it is cleared before the next piece.
        piece.clear();
    }
    if (!piece.empty()) components.push_back(std::move(piece));
    return true;
}

std::wstring JoinPath(const ComponentPath& components) {
    std::wstring text;
    bool first = true;
    for (const std::wstring& component : components) {
        // The flag, not an empty text, marks the first component, so an empty first component
        // still gets its separator.
        if (!first) text += L'\\';
        text += component;
        first = false;
    }
    return text;
}

bool PathsEqual(const ComponentPath& first, const ComponentPath& second) {
    if (first.size() != second.size()) return false;
    for (std::size_t i = 0; i < first.size(); ++i) {
        if (Upper(first[i]) != Upper(second[i])) return false;
    }
    return true;
}

bool IsUncComponentPath(const ComponentPath& components) {
    return !components.empty() && IsUncPath(components.front());
}

bool IsDriveOnlyPath(const ComponentPath& components) {
    if (components.size() != 1) return false;
    const std::wstring& c = components.front();
    if (c.size() != 2 || c[1] != L':') return false;
    return (c[0] >= L'A' && c[0] <= L'Z') || (c[0] >= L'a' && c[0] <= L'z');
}

std::wstring AdminSharePathToLocal(const std::wstring& path, const std::wstring& prefix) {
    if (prefix.empty()) return path;
    const std::size_t n = prefix.size();
    if (path.size() < n || Upper(path.substr(0, n)) != Upper(prefix)) return path;
    // With the prefix \\PC, n is 4: in \\PC\C$\Docs the letter is at 5, the dollar sign at 6 and
    // the rest starts at 8, which gives C:\Docs. The length test comes first, as a path of 6
    // characters has no index 6.
    if (path.size() < n + 3 || path[n + 2] != L'$') return path;
    std::wstring local(1, path[n + 1]);
    local += L":\\";
    if (path.size() > n + 4) local += path.substr(n + 4);
    return local;
}

std::wstring MakeUniqueChildName(HWND tree, HTREEITEM parent, const wchar_t* base, long kind) {
    if (parent == nullptr || base == nullptr) return std::wstring();
    const std::wstring wanted(base);
    const bool unc = IsUncPath(wanted);
    const bool folder_suffix = unc && IsFolderKind(kind);
    std::wstring candidate = wanted;
    if (folder_suffix && !EndsWithSeparator(candidate)) candidate += L'\\';
    const std::set<std::wstring> names = ChildNames(tree, parent, unc, kind);
    if (names.count(candidate) == 0) return candidate;
    std::wstring stem = wanted;
    if (unc && EndsWithSeparator(stem)) stem.pop_back();
    // Ends because the sibling set is finite. With "Docs" and "Docs (2)" taken, the result is
    // "Docs (3)".
    for (unsigned long counter = 2;; ++counter) {
        candidate = stem + L" (" + std::to_wstring(counter) + L")";
        if (folder_suffix) candidate += L'\\';
        if (names.count(candidate) == 0) return candidate;
    }
}

}  // namespace Orvex::TreePane
