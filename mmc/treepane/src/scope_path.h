// Scan-area paths as lists of components: splitting, joining and comparing them, recognising
// UNC paths and bare drives, turning an administrative-share path into the path on its computer,
// and making a new tree item's name unique among its siblings. No function raises of its own.
#pragma once

#include "controls/tree_view.h"
#include "user/window.h"

#include <deque>
#include <string>

namespace Orvex::TreePane {

// An area path: a UNC path whole as one component, any other path the names between its
// separators ("\" and "/").
using ComponentPath = std::deque<std::wstring>;

// True when the text begins with two backslashes; false for null.
bool IsUncPath(const wchar_t* text);
bool IsUncPath(const std::wstring& text);
// The same after widening the narrow text character by character; false for null.
bool IsUncPath(const char* text);

// Clears components and fills them from text; false (and empty) for null. The empty text gives
// an empty list and true.
bool SplitPath(const wchar_t* text, ComponentPath& components);
// The components joined by one backslash; the empty text for an empty list.
std::wstring JoinPath(const ComponentPath& components);
// Same length and pairwise equal in the global locale's upper case.
bool PathsEqual(const ComponentPath& first, const ComponentPath& second);
// The list is not empty and its first component is a UNC path.
bool IsUncComponentPath(const ComponentPath& components);
// Exactly one component of a Latin letter and a colon ("C:").
bool IsDriveOnlyPath(const ComponentPath& components);

// \\NAME\C$\rest with prefix \\NAME (any case) gives C:\rest; path unchanged for an empty
// prefix, another computer or a share that is no drive's.
std::wstring AdminSharePathToLocal(const std::wstring& path, const std::wstring& prefix);

// base, or base with " (2)", " (3)"... so that no child of parent in the tree view has that name;
// a UNC base of a folder kind ends in a backslash. The empty text for no parent or no base.
std::wstring MakeUniqueChildName(HWND tree, HTREEITEM parent, const wchar_t* base, long kind);

}  // namespace Orvex::TreePane
