// The window procedures of the common controls and their registration.
#pragma once

#include "kernel/types.h"
#include "user/window.h"

namespace platform::ui {

// Registers every common control class; called once with the system classes.
void RegisterCommonControlClasses();
// Each control's own class (two names for the rich edit).
bool RegisterTreeViewClass();
bool RegisterProgressClass();
bool RegisterDateTimeClass();
bool RegisterTrackbarClass();
bool RegisterTooltipClass();
bool RegisterUpDownClass();
bool RegisterRichEditClass();
bool RegisterIpAddressClass();

LRESULT HeaderProcedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) noexcept;
LRESULT ListViewProcedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) noexcept;

}  // namespace platform::ui
