// The window procedures of the common controls and their registration.
#pragma once

#include "kernel/types.h"
#include "user/window.h"

namespace platform::ui {

// Registers every common control class; called once with the system classes.
void RegisterCommonControlClasses();

LRESULT HeaderProcedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) noexcept;
LRESULT ListViewProcedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) noexcept;

}  // namespace platform::ui
