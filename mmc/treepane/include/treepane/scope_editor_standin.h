// The scan-scope editor until the real one comes: an in-place control that shows as text what
// its host gave Init, lists the on-access scope areas and lets a person or a test remove or add
// one, so that GetSettings gives the edited settings back.
#pragma once

#include "com/guid.h"
#include "kernel/types.h"

namespace Orvex::TreePane {

inline constexpr const wchar_t* kScopeEditorWindowClass = L"TreePaneScopeEditor";
// The text of Init's arguments, one line each, then the layout mode and the state-page calls.
inline constexpr int kScopeEditorTextId = 100;
// The list of the areas of the scope (the own list, or the policy's while it is locked).
inline constexpr int kScopeEditorAreasId = 101;
// Buttons: remove the selected area (the last one when none is selected), add an area, leave
// the settings view (the node saves), and switch between the overview and the settings view.
inline constexpr int kScopeEditorRemoveId = 102;
inline constexpr int kScopeEditorAddId = 103;
inline constexpr int kScopeEditorSaveId = 104;
inline constexpr int kScopeEditorEditModeId = 105;
// Asks the node selector for the task's properties (node kind 0), as the real editor's pages do.
inline constexpr int kScopeEditorPropertiesId = 106;

// A new editor as riid.
HRESULT CreateScopeEditor(REFIID riid, void** out) noexcept;

}  // namespace Orvex::TreePane
