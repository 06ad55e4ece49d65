// The dialog manager: dialogs from DLGTEMPLATEEX templates (resources or memory), modal and
// modeless, their items and the keyboard interface of IsDialogMessageW.
#pragma once

#include "kernel/module_resources.h"
#include "kernel/types.h"
#include "user/control_messages.h"
#include "user/geometry.h"
#include "user/message.h"
#include "user/window.h"

using DLGPROC = INT_PTR (*)(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);

// The class of dialogs ("#32770").
inline const LPCWSTR WC_DIALOG = MAKEINTATOM(0x8002);

// Offsets of the dialog's extra bytes.
inline constexpr int DWLP_MSGRESULT = 0;
inline constexpr int DWLP_DLGPROC = DWLP_MSGRESULT + static_cast<int>(sizeof(LRESULT));
inline constexpr int DWLP_USER = DWLP_DLGPROC + static_cast<int>(sizeof(DLGPROC));
// The extra bytes a dialog class needs.
inline constexpr int DLGWINDOWEXTRA = 30;

// Dialog styles.
inline constexpr DWORD DS_ABSALIGN = 0x01;
inline constexpr DWORD DS_SYSMODAL = 0x02;
inline constexpr DWORD DS_LOCALEDIT = 0x20;
inline constexpr DWORD DS_MODALFRAME = 0x80;
inline constexpr DWORD DS_NOIDLEMSG = 0x100;
inline constexpr DWORD DS_SETFOREGROUND = 0x200;
inline constexpr DWORD DS_3DLOOK = 0x0004;
inline constexpr DWORD DS_FIXEDSYS = 0x0008;
inline constexpr DWORD DS_NOFAILCREATE = 0x0010;
inline constexpr DWORD DS_CONTROL = 0x0400;
inline constexpr DWORD DS_CENTER = 0x0800;
inline constexpr DWORD DS_CENTERMOUSE = 0x1000;
inline constexpr DWORD DS_CONTEXTHELP = 0x2000;

// Dialog messages.
inline constexpr UINT DM_GETDEFID = WM_USER + 0;
inline constexpr UINT DM_SETDEFID = WM_USER + 1;
inline constexpr UINT DM_REPOSITION = WM_USER + 2;
// DM_GETDEFID's high word when it has a default button.
inline constexpr WORD DC_HASDEFID = 0x534B;

// Dialog template in memory (the extended form is what this layer reads).
struct DLGTEMPLATE;
using LPCDLGTEMPLATEW = const DLGTEMPLATE*;

// Creates a modeless dialog from the template resource: the dialog and its items, WM_SETFONT
// to each item, then WM_INITDIALOG (lParam init_param; TRUE puts the focus on the first tab
// stop); shown when the template says WS_VISIBLE. Null with ERROR_RESOURCE_NAME_NOT_FOUND (or
// another ERROR_RESOURCE_*) for a missing template, ERROR_INVALID_DATA for a damaged one,
// ERROR_CANNOT_FIND_WND_CLASS for an item of an unknown class.
HWND CreateDialogParamW(HINSTANCE instance, LPCWSTR template_name, HWND parent, DLGPROC procedure,
                        LPARAM init_param) noexcept;
HWND CreateDialogIndirectParamW(HINSTANCE instance, LPCDLGTEMPLATEW dialog_template, HWND parent,
                                DLGPROC procedure, LPARAM init_param) noexcept;
// Runs the dialog modally (the owner disabled meanwhile) until EndDialog; its result, -1 when
// the dialog could not be made (a missing template included), 0 when WM_QUIT ended it.
INT_PTR DialogBoxParamW(HINSTANCE instance, LPCWSTR template_name, HWND parent, DLGPROC procedure,
                        LPARAM init_param) noexcept;
INT_PTR DialogBoxIndirectParamW(HINSTANCE instance, LPCDLGTEMPLATEW dialog_template, HWND parent,
                                DLGPROC procedure, LPARAM init_param) noexcept;
// Ends a modal dialog with the result once its procedure returns (the dialog is hidden now and
// destroyed by DialogBoxParamW); FALSE for a window that is not a dialog.
BOOL EndDialog(HWND dialog, INT_PTR result) noexcept;
// The default procedure of dialogs: calls the dialog procedure, then does the dialog's own
// handling (WM_CLOSE as IDCANCEL, DM_GETDEFID, DM_SETDEFID, WM_NEXTDLGCTL, focus restore).
LRESULT DefDlgProcW(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) noexcept;

// The dialog's child of that id; null with ERROR_CONTROL_ID_NOT_FOUND.
HWND GetDlgItem(HWND dialog, int id) noexcept;
// The id of a child window; 0 for a top-level window or a handle that is not a window.
int GetDlgCtrlID(HWND window) noexcept;
BOOL SetDlgItemTextW(HWND dialog, int id, LPCWSTR text) noexcept;
UINT GetDlgItemTextW(HWND dialog, int id, LPWSTR text, int max_count) noexcept;
// Sets the item's text to the number (signed when is_signed).
BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL is_signed) noexcept;
// The item's text as a number (blanks around it allowed, a sign only when is_signed); 0 with
// *translated FALSE for text that is not one or out of range.
UINT GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL is_signed) noexcept;
BOOL CheckDlgButton(HWND dialog, int id, UINT check) noexcept;
UINT IsDlgButtonChecked(HWND dialog, int id) noexcept;
// Checks the button check_id and clears the other buttons first_id..last_id.
BOOL CheckRadioButton(HWND dialog, int first_id, int last_id, int check_id) noexcept;
LRESULT SendDlgItemMessageW(HWND dialog, int id, UINT message, WPARAM wparam,
                            LPARAM lparam) noexcept;
// Converts dialog units to pixels by the dialog's font (average width of the letters over 4,
// height over 8); FALSE for a window that is not a dialog.
BOOL MapDialogRect(HWND dialog, LPRECT rect) noexcept;
// The next (or previous) enabled, visible WS_TABSTOP item after control, wrapping around;
// control null: the first (last).
HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous) noexcept;
// The next (or previous) enabled, visible item of control's WS_GROUP group, wrapping around.
HWND GetNextDlgGroupItem(HWND dialog, HWND control, BOOL previous) noexcept;
// Handles a message meant for the dialog or its items as the dialog's keyboard interface:
// Tab and Shift+Tab move between tab stops, arrows within a group (checking automatic radio
// buttons), Enter clicks the focused push button or the default one, Esc gives IDCANCEL,
// characters (with Alt, or when the focus takes none) choose mnemonics. Other messages are
// translated and dispatched. FALSE when the message is not for the dialog.
BOOL IsDialogMessageW(HWND dialog, LPMSG msg) noexcept;

// Plays the sound of a message box type (0xFFFFFFFF: the simple beep); TRUE. Counted here: there
// is no speaker.
BOOL MessageBeep(UINT type) noexcept;

namespace platform::ui {

// How many MessageBeep calls the thread made, for tests.
int BeepCount();

}  // namespace platform::ui
