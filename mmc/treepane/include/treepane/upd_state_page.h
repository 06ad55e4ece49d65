// The state page control of the update tasks; its interface IUpdStatePage is declared with the
// scope editor's, which answers it too.
#pragma once

#include "treepane/class_ids.h"
#include "treepane/scope_editor.h"

namespace Orvex {

// The control's class id as the result view names it.
inline constexpr const wchar_t* kUpdStatePageViewName = L"{8B8D426E-8305-4950-B9FA-6B278AEB100A}";

namespace TreePane {

// A new update state page control as riid; E_OUTOFMEMORY when its text library cannot be
// loaded.
HRESULT CreateUpdStatePage(REFIID riid, void** out) noexcept;

}  // namespace TreePane

}  // namespace Orvex
