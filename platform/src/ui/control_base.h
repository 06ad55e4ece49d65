// What the system controls share: their model kept in the window's first extra slot, the font
// of WM_SETFONT, the colours asked of the parent, and registration of the system classes.
#pragma once

#include "gdi/wingdi.h"

#include "user/control_messages.h"
#include "user/window.h"

#include <functional>
#include <optional>
#include <string>

namespace platform::ui {

// The model of a control window, or null before WM_NCCREATE and after WM_NCDESTROY.
template <typename Model>
Model* ModelOf(HWND hwnd) {
    return reinterpret_cast<Model*>(GetWindowLongPtrW(hwnd, 0));
}

// Makes the model on WM_NCCREATE and frees it on WM_NCDESTROY; false when the message is
// neither, or the model is missing.
template <typename Model>
Model* AttachModel(HWND hwnd, UINT message) {
    if (message == WM_NCCREATE) {
        auto* model = new Model{};
        SetWindowLongPtrW(hwnd, 0, reinterpret_cast<LONG_PTR>(model));
        return model;
    }
    auto* model = ModelOf<Model>(hwnd);
    if (message == WM_NCDESTROY && model != nullptr) {
        SetWindowLongPtrW(hwnd, 0, 0);
        delete model;
        return nullptr;
    }
    return model;
}

// Registers a system class with one extra slot for the model; false when it failed.
bool RegisterControlClass(const wchar_t* name, WNDPROC procedure, UINT style = 0);
// Makes every system control class known; safe to call more than once.
void RegisterSystemClasses();

// The text of a window as it is now.
std::wstring WindowText(HWND hwnd);
// Selects the control's WM_SETFONT font (or the default GUI font) into hdc.
void SelectControlFont(HWND hwnd, HDC hdc, HFONT font);
// The dialog or other parent that gets a control's notifications.
HWND NotifyTarget(HWND control);
// The upper and lower case of a character whatever the process's locale.
wchar_t UpperCase(wchar_t c);
wchar_t LowerCase(wchar_t c);
// Whether a keyboard or mouse message came from a real shift state.
bool ShiftDown();

// WM_GETTEXT from a control's own text: at most wparam - 1 characters and a NUL; the count.
LRESULT CopyWindowText(const std::wstring& text, WPARAM wparam, LPARAM lparam);
// WM_ERASEBKGND (nothing: the paint fills it all), WM_PAINT and WM_PRINTCLIENT through paint;
// the result, or nullopt for other messages.
std::optional<LRESULT> HandlePaint(HWND hwnd, UINT message, WPARAM wparam,
                                   const std::function<void(HDC)>& paint);

// The window procedures of the system controls.
LRESULT ButtonProcedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) noexcept;
LRESULT StaticProcedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) noexcept;
LRESULT EditProcedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) noexcept;
LRESULT ListBoxProcedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) noexcept;
LRESULT ComboBoxProcedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) noexcept;
LRESULT DroppedListProcedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) noexcept;
LRESULT TabControlProcedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) noexcept;
LRESULT DialogProcedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) noexcept;

}  // namespace platform::ui
