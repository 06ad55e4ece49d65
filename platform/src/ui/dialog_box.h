// Dialogs the layer makes itself (message boxes, its own file dialogs) from templates built in
// code.
#pragma once

#include "kernel/winerror.h"
#include "user/dialog.h"
#include "user/dialog_template.h"

namespace platform::ui {

// Runs a modal dialog made from the template; as DialogBoxIndirectParamW.
INT_PTR DialogBoxFromTemplate(HINSTANCE instance, const DialogTemplate& dialog, HWND parent,
                              DLGPROC procedure, LPARAM init_param);
// Makes a modeless dialog from the template; as CreateDialogIndirectParamW.
HWND CreateDialogFromTemplate(HINSTANCE instance, const DialogTemplate& dialog, HWND parent,
                              DLGPROC procedure, LPARAM init_param);
// Reads a dialog template resource; false with the last error set.
bool ReadDialogResource(HINSTANCE instance, LPCWSTR name, DialogTemplate& dialog);
// Whether a dialog procedure returns the message's result itself rather than through
// DWLP_MSGRESULT (WM_INITDIALOG and the WM_CTLCOLOR* messages).
bool ReturnsValueDirectly(UINT message);
// The system's text of an error as FormatMessageW gives it, line break included (a Win32 code
// wrapped in an HRESULT by that code); empty when the system has none.
std::wstring SystemErrorText(HRESULT hr);
// A modal frame built in code: caption, system menu, centred, in the shell font at 8 points.
DialogTemplate ModalTemplate(std::wstring title, SHORT cx, SHORT cy);
// An item of a template built in code.
DialogItemTemplate TemplateItem(WORD class_atom, DWORD id, DWORD style, SHORT x, SHORT y, SHORT cx,
                                SHORT cy, std::wstring text);

}  // namespace platform::ui
