// Dialogs the layer makes itself (message boxes, its own file dialogs) from templates built in
// code.
#pragma once

#include "user/dialog.h"
#include "user/dialog_template.h"

namespace platform::ui {

// Runs a modal dialog made from the template; as DialogBoxIndirectParamW.
INT_PTR DialogBoxFromTemplate(HINSTANCE instance, const DialogTemplate& dialog, HWND parent,
                              DLGPROC procedure, LPARAM init_param);
// An item of a template built in code.
DialogItemTemplate TemplateItem(WORD class_atom, DWORD id, DWORD style, SHORT x, SHORT y, SHORT cx,
                                SHORT cy, std::wstring text);

}  // namespace platform::ui
