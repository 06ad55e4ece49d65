// The dialog manager: dialogs made from templates, the dialog class's default procedure, item
// access and the keyboard interface.
#include "gdi/wingdi.h"
#include "ui/control_base.h"
#include "ui/dialog_box.h"
#include "ui_host/dialog_info.h"
#include "ui_host/modal_loop.h"

#include "kernel/format_message.h"
#include "kernel/last_error.h"
#include "kernel/winerror.h"
#include "user/controls.h"
#include "user/dialog.h"
#include "user/dialog_template.h"
#include "user/draw.h"
#include "user/focus.h"
#include "user/input.h"
#include "user/system_metrics.h"

#include <algorithm>
#include <cwctype>
#include <limits>
#include <mutex>
#include <string>
#include <unordered_map>

namespace {

using platform::DialogTemplate;

// A template in memory is trusted to be whole; its reader still stops at this size.
constexpr std::size_t kMaxMemoryTemplate = 0x10000;

// What the dialog manager remembers for one dialog. Create adds it once the window exists, and
// DefDlgProcW erases it at WM_NCDESTROY and deletes the font. Messages sent while the window is
// still being created find no state, so code using WithState must cope with a false result.
struct DialogState {
    // Set by EndDialog together with result; RunModal's loop watches it. Ending does not destroy
    // the window by itself.
    bool ended = false;
    INT_PTR result = 0;
    // Zero means no default button. DM_GETDEFID then answers 0 and DefaultId falls back to IDOK.
    WORD default_id = 0;
    HFONT font = nullptr;  // owned
    LONG unit_x = 0;       // dialog base units of its font
    LONG unit_y = 0;
    // The control that had the focus when the dialog was last deactivated. It may have been
    // destroyed since, so it is checked before the focus goes back to it.
    HWND saved_focus = nullptr;
    // The number of the resource the dialog came from; 0 for a resource with a string name and for
    // a template in memory or built in code.
    int template_id = 0;
    // Holds controls with a nonzero help id in the template; SendHelp looks them up by window.
    std::unordered_map<HWND, DWORD> help_ids;
};

// One table for the dialogs of every thread. The mutex is not recursive, so nothing run under it
// may send a message or call back into WithState: a dialog procedure reached that way would lock
// it again. Hence callers copy values out and act on them afterwards.
struct Dialogs {
    std::mutex lock;
    std::unordered_map<HWND, DialogState> by_window;
};

Dialogs& State() {
    static Dialogs* const dialogs = new Dialogs;  // never destroyed
    return *dialogs;
}

// Runs f on the dialog's state under the lock; false when the window is not a dialog.
template <typename F>
bool WithState(HWND dialog, F&& f) {
    auto& state = State();
    std::scoped_lock lock(state.lock);
    // A lookup with find, so asking about a window that is not a dialog does not create an entry
    // for it.
    const auto found = state.by_window.find(dialog);
    if (found == state.by_window.end()) return false;
    f(found->second);
    return true;
}

// Counts per thread: BeepCount sees the beeps of the thread that calls it.
thread_local int t_beeps = 0;

// Converts dialog units to pixels, rounding halves up for positive values: Scale(50, 7, 4) is (350
// + 2) / 4 = 88, for an exact 87.5. Horizontal values use divisor 4 and vertical ones 8. The
// product is made in 64 bits so it cannot overflow an int.
int Scale(int value, LONG unit, int divisor) {
    return static_cast<int>((static_cast<long long>(value) * unit + divisor / 2) / divisor);
}

// The class numbers a dialog template may use in place of a name. Another number gives null, which
// makes Create fail.
LPCWSTR SystemClass(WORD atom) {
    switch (atom) {
        case 0x0080:
            return L"Button";
        case 0x0081:
            return L"Edit";
        case 0x0082:
            return L"Static";
        case 0x0083:
            return L"ListBox";
        case 0x0084:
            return L"ScrollBar";
        case 0x0085:
            return L"ComboBox";
    }
    return nullptr;
}

// With a message, the control is asked whether it wants that particular key; with null, it is
// asked what kind of control it is in general.
LRESULT DlgCodeOf(HWND control, MSG* msg) {
    return SendMessageW(control, WM_GETDLGCODE, msg ? msg->wParam : 0,
                        reinterpret_cast<LPARAM>(msg));
}

DWORD StyleOf(HWND hwnd) { return static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE)); }

// Goes by what the control answers, not by its class name, so a custom class that answers as a
// push button takes part in default button handling.
bool IsPushButton(HWND control) {
    return (DlgCodeOf(control, nullptr) & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) != 0;
}

void SetButtonDefault(HWND button, bool is_default) {
    if (button == nullptr || !IsPushButton(button)) return;
    const DWORD kind = StyleOf(button) & BS_TYPEMASK;
    // Leaves other button kinds alone, such as owner-drawn ones: BM_SETSTYLE would replace their
    // type and change how they work.
    if (kind != BS_PUSHBUTTON && kind != BS_DEFPUSHBUTTON) return;
    // A button already in the wanted state is not sent the message, which saves a needless
    // repaint.
    if ((kind == BS_DEFPUSHBUTTON) == is_default) return;
    SendMessageW(button, BM_SETSTYLE, is_default ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, TRUE);
}

// Asks by message, so a dialog procedure can give its own answer. The high word tells a real id
// from a plain 0; without the mark, Enter means IDOK.
WORD DefaultId(HWND dialog) {
    const LRESULT value = SendMessageW(dialog, DM_GETDEFID, 0, 0);
    return HIWORD(static_cast<ULONG_PTR>(value)) == DC_HASDEFID
               ? LOWORD(static_cast<ULONG_PTR>(value))
               : static_cast<WORD>(IDOK);
}

// Moves the focus to a control as the dialog does: an edit's text is selected, and a push
// button with the focus shows as the default one while it has it.
void FocusControl(HWND dialog, HWND control) {
    if (control == nullptr) return;
    const LRESULT code = DlgCodeOf(control, nullptr);
    if (code & DLGC_HASSETSEL) SendMessageW(control, EM_SETSEL, 0, -1);
    // Must be read before SetFocus, since afterwards the control that lost the focus can no longer
    // be found this way.
    const HWND old = GetFocus();
    SetFocus(control);
    // Looked up after the focus has moved, so a default changed by a handler of the focus messages
    // is taken into account.
    const HWND real_default = GetDlgItem(dialog, DefaultId(dialog));
    if (code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) {
        // Only the look of the buttons changes, not the stored default id. With OK as default,
        // moving from an edit to Cancel makes OK plain and Cancel default; moving back to the edit
        // makes Cancel plain and OK default again.
        if (old != nullptr && old != control && IsChild(dialog, old)) SetButtonDefault(old, false);
        if (real_default != control) SetButtonDefault(real_default, false);
        SetButtonDefault(control, true);
    } else {
        if (old != nullptr && old != real_default && IsChild(dialog, old))
            SetButtonDefault(old, false);
        SetButtonDefault(real_default, true);
    }
}

// By the item's own styles: a dialog not shown yet still has its tab order.
bool Usable(HWND control) {
    const DWORD style = StyleOf(control);
    return (style & WS_VISIBLE) && !(style & WS_DISABLED);
}

// Takes the direct children as a snapshot in sibling order, which is the order used for Tab, arrow
// keys and mnemonics. Controls nested inside another control are not in it.
std::vector<HWND> Items(HWND dialog) {
    std::vector<HWND> items;
    for (HWND child = GetWindow(dialog, GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT)) {
        items.push_back(child);
    }
    return items;
}

// The character after the "&" of a text ("&&" is a plain "&"); 0 for none.
wchar_t Mnemonic(const std::wstring& text) {
    // Stops one short of the end, so a trailing "&" marks nothing. In "Save && E&xit" the pair is
    // stepped over and the result is 'X'.
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != L'&') continue;
        if (text[i + 1] == L'&') {
            ++i;
            continue;
        }
        return platform::ui::UpperCase(text[i + 1]);
    }
    return 0;
}

// The first usable item whose mnemonic matches wins, in sibling order. True means the key was used
// up; on false, the caller beeps for a plain character and dispatches an Alt one.
bool ChooseMnemonic(HWND dialog, wchar_t c) {
    const auto key = platform::ui::UpperCase(c);
    const auto items = Items(dialog);
    for (std::size_t i = 0; i < items.size(); ++i) {
        const HWND item = items[i];
        if (!Usable(item)) continue;
        const LRESULT code = DlgCodeOf(item, nullptr);
        const bool is_static = (code & DLGC_STATIC) != 0;
        // A static with SS_NOPREFIX shows its "&" as an ordinary character, so its text holds no
        // mnemonic.
        if (is_static && (StyleOf(item) & SS_NOPREFIX) && !(code & DLGC_BUTTON)) continue;
        if (Mnemonic(platform::ui::WindowText(item)) != key) continue;
        if (is_static) {
            // A label gives the focus to the next control that takes it.
            for (std::size_t j = i + 1; j < items.size(); ++j) {
                // For a label "&Name:" followed by an edit, Alt+N reaches the edit. Hidden or
                // disabled controls and further statics in between are passed over.
                if (Usable(items[j]) && !(DlgCodeOf(items[j], nullptr) & DLGC_STATIC)) {
                    FocusControl(dialog, items[j]);
                    return true;
                }
            }
            // A label with nothing after it to focus still uses up the key, so there is no beep.
            return true;
        }
        if (code & DLGC_BUTTON) {
            // A check box or radio button gets the focus before its click; for a push button the
            // click is sent without moving the focus here.
            if (!(code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON))) FocusControl(dialog, item);
            SendMessageW(item, BM_CLICK, 0, 0);
            return true;
        }
        FocusControl(dialog, item);
        return true;
    }
    return false;
}

// Enter or Esc: the command of the button, or a beep when that button is disabled.
void PressButton(HWND dialog, WORD id) {
    const HWND button = GetDlgItem(dialog, id);
    // A missing button does not stop the command: Esc in a dialog without a Cancel button still
    // sends IDCANCEL, with a null control handle.
    if (button != nullptr && !IsWindowEnabled(button)) {
        MessageBeep(0);
        return;
    }
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(button));
}

// Builds a dialog in a fixed order: measure the font, make the hidden frame, store the state,
// attach the procedure, make the items, send WM_INITDIALOG, set the focus, show. Each step relies
// on those before it. It returns null if a needed window cannot be made or the dialog is destroyed
// in WM_INITDIALOG. The name is used solely for the template id.
HWND Create(HINSTANCE instance, const DialogTemplate& dialog_template, HWND parent,
            DLGPROC procedure, LPARAM init_param, LPCWSTR name = nullptr) {
    platform::ui::RegisterSystemClasses();
    const DialogTemplate& t = dialog_template;
    HFONT font = nullptr;
    // The system's base units stay in use when the template names no font or when measuring the
    // font gives no size.
    LONG unit_x = LOWORD(static_cast<ULONG_PTR>(GetDialogBaseUnits()));
    LONG unit_y = HIWORD(static_cast<ULONG_PTR>(GetDialogBaseUnits()));
    if (t.has_font) {
        LOGFONTW lf{};
        // Points to pixels at 96 dpi, rounded: 8 points is (768 + 36) / 72 = 11. The negative sign
        // asks for that character height rather than cell height.
        lf.lfHeight = -static_cast<LONG>((t.point_size * 96 + 36) / 72);
        lf.lfWeight = t.weight;
        lf.lfItalic = t.italic;
        lf.lfCharSet = t.charset;
        // Cuts a long face name to 31 characters; the zeroed LOGFONTW supplies the terminator.
        const std::size_t length = std::min<std::size_t>(t.typeface.size(), LF_FACESIZE - 1);
        std::wmemcpy(lf.lfFaceName, t.typeface.c_str(), length);
        font = CreateFontIndirectW(&lf);
        const HDC hdc = CreateCompatibleDC(nullptr);
        const HGDIOBJ before = SelectObject(hdc, font);
        LONG height = 0;
        const LONG width = GdiGetCharDimensions(hdc, nullptr, &height);
        // The old font goes back before the DC is deleted, so the new one is no longer selected
        // anywhere and can later be deleted.
        SelectObject(hdc, before);
        DeleteDC(hdc);
        if (width > 0 && height > 0) {
            unit_x = width;
            unit_y = height;
        }
    }
    // The template gives the size of the client area, and AdjustWindowRectEx then adds the frame.
    // With a horizontal unit of 6, a cx of 200 makes the client area 300 pixels wide.
    RECT rect{0, 0, Scale(t.cx, unit_x, 4), Scale(t.cy, unit_y, 8)};
    // The frame is made hidden so that it does not appear half built; t.style keeps the bit for
    // the decision to show it at the end.
    const DWORD style = t.style & ~WS_VISIBLE;
    AdjustWindowRectEx(&rect, style, FALSE, t.ex_style);
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    int x = Scale(t.x, unit_x, 4);
    int y = Scale(t.y, unit_y, 8);
    const bool child = (style & WS_CHILD) != 0;
    // A child dialog's position is relative to its parent's client area already. For others it is
    // counted from the parent's client origin, or from the screen with DS_ABSALIGN.
    if (!child) {
        RECT area{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
        if (parent != nullptr && !(t.style & DS_CENTER)) {
            POINT origin{0, 0};
            ClientToScreen(parent, &origin);
            if (!(t.style & DS_ABSALIGN)) {
                x += origin.x;
                y += origin.y;
            }
        }
        // Centring replaces the template's position. On a screen 1920 wide, a dialog 300 wide goes
        // to x = (1920 - 300) / 2 = 810.
        if (t.style & DS_CENTER) {
            if (parent != nullptr) GetWindowRect(parent, &area);
            x = area.left + (area.right - area.left - width) / 2;
            y = area.top + (area.bottom - area.top - height) / 2;
        }
    }
    // The standard dialog class, unless the template names one. The procedure of a named class has
    // to pass WM_NCDESTROY on to DefDlgProcW, because the dialog's state and font are released
    // there.
    std::wstring class_name = L"#32770";
    if (!t.window_class.is_ordinal && !t.window_class.text.empty())
        class_name = t.window_class.text;
    const HWND dialog = CreateWindowExW(t.ex_style, class_name.c_str(), t.title.c_str(), style, x,
                                        y, width, height, parent, nullptr, instance, nullptr);
    if (dialog == nullptr) {
        // No state owns the font yet, so it is deleted here. In later failures DestroyWindow
        // brings WM_NCDESTROY, which deletes it.
        if (font) DeleteObject(font);
        return nullptr;
    }
    {
        auto& state = State();
        std::scoped_lock lock(state.lock);
        DialogState& s = state.by_window[dialog];
        s.font = font;
        s.unit_x = unit_x;
        s.unit_y = unit_y;
        s.template_id = name != nullptr && IS_INTRESOURCE(name)
                            ? static_cast<int>(reinterpret_cast<ULONG_PTR>(name))
                            : 0;
    }
    // Set after the state exists, so when the procedure gets its first message it can already use
    // calls such as MapDialogRect or EndDialog. Until now DefDlgProcW found no procedure and did
    // the default work.
    SetWindowLongPtrW(dialog, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(procedure));
    if (font) SendMessageW(dialog, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    WORD default_id = 0;
    for (const auto& item : t.items) {
        LPCWSTR item_class = item.window_class.is_ordinal ? SystemClass(item.window_class.ordinal)
                                                          : item.window_class.text.c_str();
        if (item_class == nullptr) {
            SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
            DestroyWindow(dialog);
            return nullptr;
        }
        LPCWSTR title = item.title.text.c_str();
        if (item.title.is_ordinal) {
            // A number names an image of a static; other classes get no text.
            title = std::wstring_view(item_class) == L"Static"
                        ? MAKEINTRESOURCEW(item.title.ordinal)
                        : L"";
        }
        const DWORD item_style = item.style | WS_CHILD;
        // A dialog's own items do not notify it of their creation and destruction.
        const HWND control = CreateWindowExW(
            item.ex_style | WS_EX_NOPARENTNOTIFY, item_class, title, item_style,
            Scale(item.x, unit_x, 4), Scale(item.y, unit_y, 8), Scale(item.cx, unit_x, 4),
            Scale(item.cy, unit_y, 8), dialog,
            reinterpret_cast<HMENU>(static_cast<ULONG_PTR>(item.id)), instance,
            item.creation_data.empty() ? nullptr : const_cast<BYTE*>(item.creation_data.data()));
        if (control == nullptr) {
            // With DS_NOFAILCREATE a control that cannot be made is left out and the dialog goes
            // on without it.
            if (t.style & DS_NOFAILCREATE) continue;
            // Destroying the dialog runs more code that may change the last error, so the
            // control's error is saved and put back.
            const DWORD error = GetLastError();
            DestroyWindow(dialog);
            SetLastError(error);
            return nullptr;
        }
        if (item.help_id)
            WithState(dialog, [&](DialogState& s) { s.help_ids[control] = item.help_id; });
        if (font) SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        // The first control that answers as a default push button supplies the default id; later
        // ones do not replace it.
        if (default_id == 0 && (SendMessageW(control, WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON)) {
            default_id = static_cast<WORD>(item.id);
        }
    }
    // Stored before WM_INITDIALOG, so a DM_SETDEFID sent by the procedure there is not
    // overwritten.
    if (default_id) WithState(dialog, [&](DialogState& s) { s.default_id = default_id; });
    const HWND first = GetNextDlgTabItem(dialog, nullptr, FALSE);
    const LRESULT focus =
        SendMessageW(dialog, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), init_param);
    // The procedure may have destroyed its own dialog while initialising; the handle must not be
    // used after that.
    if (!IsWindow(dialog)) return nullptr;
    // TRUE gives the focus to the first tab stop, wherever the procedure put it; a page (a
    // hidden control dialog) leaves the focus to its sheet.
    const bool hidden_control = (t.style & DS_CONTROL) && !(t.style & WS_VISIBLE);
    if (focus && !hidden_control) {
        // Looked up again because WM_INITDIALOG may have hidden, disabled or added controls since
        // first was found.
        const HWND target = GetNextDlgTabItem(dialog, nullptr, FALSE);
        if (target != nullptr) FocusControl(dialog, target);
    }
    if (t.style & WS_VISIBLE) ShowWindow(dialog, SW_SHOWNORMAL);
    return dialog;
}

// When the resource is not found, the error left by FindResourceW stands; a template that cannot
// be read gives ERROR_INVALID_DATA. The reader's own error text is not passed on.
bool ReadResource(HINSTANCE instance, LPCWSTR name, DialogTemplate& dialog) {
    const HRSRC found = FindResourceW(instance, name, RT_DIALOG);
    if (found == nullptr) return false;
    const void* data = LockResource(LoadResource(instance, found));
    std::string error;
    if (data == nullptr ||
        !platform::ReadDialogTemplate(data, SizeofResource(instance, found), dialog, error)) {
        SetLastError(ERROR_INVALID_DATA);
        return false;
    }
    return true;
}

// The caller gives no size with a template in memory, so the fixed limit is handed to the reader
// as the size.
bool ReadMemory(LPCDLGTEMPLATEW memory, DialogTemplate& dialog) {
    std::string error;
    if (memory == nullptr ||
        !platform::ReadDialogTemplate(memory, kMaxMemoryTemplate, dialog, error)) {
        SetLastError(ERROR_INVALID_DATA);
        return false;
    }
    return true;
}

// Takes the result of Create directly, so a failed creation arrives as null and becomes -1.
// Otherwise it runs the loop until EndDialog is called or the window is gone, then destroys the
// window.
INT_PTR RunModal(HWND dialog, HWND parent) {
    if (dialog == nullptr) return -1;
    // The parent may be a control or a child window; the modal loop is given the top-level window
    // it belongs to.
    const HWND owner = parent != nullptr ? GetAncestor(parent, GA_ROOT) : nullptr;
    bool ended = false;
    // EndDialog may have been called in WM_INITDIALOG. The dialog is then not shown, and the
    // loop's end test is true from the start.
    WithState(dialog, [&](DialogState& s) { ended = s.ended; });
    if (!ended) ShowWindow(dialog, SW_SHOWNORMAL);
    const auto end = platform::ui_host::RunModalLoop(
        owner,
        [dialog] {
            // Starts as true so that a dialog whose state has been erased, because its window was
            // destroyed, ends the loop.
            bool done = true;
            WithState(dialog, [&](DialogState& s) { done = s.ended; });
            return done || !IsWindow(dialog);
        },
        [dialog](MSG& msg) { return IsDialogMessageW(dialog, &msg) != FALSE; });
    // A result given to EndDialog takes precedence over these: a dialog destroyed without it
    // returns 0, and a loop refused as nested too deep returns -1.
    INT_PTR result = end == platform::ui_host::ModalEnd::kTooDeep ? -1 : 0;
    // Has to come before DestroyWindow, since WM_NCDESTROY erases the state that holds the result.
    WithState(dialog, [&](DialogState& s) {
        if (s.ended) result = s.result;
    });
    if (IsWindow(dialog)) {
        ShowWindow(dialog, SW_HIDE);
        DestroyWindow(dialog);
    }
    return result;
}

// A null control means help for the dialog as a whole: the control id is 0, the handle is the
// dialog's, and the context id stays 0 because no help id is stored under null.
void SendHelp(HWND dialog, HWND control) {
    HELPINFO info{};
    info.cbSize = sizeof info;
    info.iContextType = HELPINFO_WINDOW;
    info.iCtrlId = control ? GetDlgCtrlID(control) : 0;
    info.hItemHandle = control ? control : dialog;
    WithState(dialog, [&](DialogState& s) {
        const auto found = s.help_ids.find(control);
        if (found != s.help_ids.end()) info.dwContextId = found->second;
    });
    GetCursorPos(&info.MousePos);
    SendMessageW(dialog, WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
}

}  // namespace

namespace platform::ui {

LRESULT DialogProcedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
    return DefDlgProcW(hwnd, message, wparam, lparam);
}

int BeepCount() { return t_beeps; }

bool ReturnsValueDirectly(UINT message) {
    switch (message) {
        case WM_INITDIALOG:
        case WM_CTLCOLORMSGBOX:
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORLISTBOX:
        case WM_CTLCOLORBTN:
        case WM_CTLCOLORDLG:
        case WM_CTLCOLORSCROLLBAR:
        case WM_CTLCOLORSTATIC:
            return true;
    }
    return false;
}

INT_PTR DialogBoxFromTemplate(HINSTANCE instance, const DialogTemplate& dialog, HWND parent,
                              DLGPROC procedure, LPARAM init_param) {
    // The caller's template is const, so WS_CHILD is cleared in a copy. With that style left in,
    // Create would place and parent the dialog inside its parent instead of as a window of its
    // own.
    DialogTemplate copy = dialog;
    copy.style &= ~WS_CHILD;
    return RunModal(Create(instance, copy, parent, procedure, init_param), parent);
}

HWND CreateDialogFromTemplate(HINSTANCE instance, const DialogTemplate& dialog, HWND parent,
                              DLGPROC procedure, LPARAM init_param) {
    return Create(instance, dialog, parent, procedure, init_param);
}

bool ReadDialogResource(HINSTANCE instance, LPCWSTR name, DialogTemplate& dialog) {
    return ReadResource(instance, name, dialog);
}

// For 0x80070005 the facility is Win32, so the text of code 5 is looked up; 0x80004005 has another
// facility and is looked up whole. Inserts are ignored because there are no arguments to fill
// them. On failure the length is 0 and the result empty.
std::wstring SystemErrorText(HRESULT hr) {
    const DWORD code =
        HRESULT_FACILITY(hr) == FACILITY_WIN32 ? HRESULT_CODE(hr) : static_cast<DWORD>(hr);
    wchar_t text[512] = {};
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, code, 0, text, 512, nullptr);
    return std::wstring(text, length);
}

// The position is left alone because DS_CENTER makes Create work it out. Callers add their
// controls to items afterwards.
DialogTemplate ModalTemplate(std::wstring title, SHORT cx, SHORT cy) {
    DialogTemplate t;
    t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT | DS_CENTER;
    t.title = std::move(title);
    t.has_font = true;
    t.point_size = 8;
    t.weight = 400;
    t.typeface = L"MS Shell Dlg";
    t.cx = cx;
    t.cy = cy;
    return t;
}

// The class number has to be one SystemClass knows, or Create will reject the whole dialog. The
// item is made visible, but has no tab stop unless the style passed in has WS_TABSTOP.
DialogItemTemplate TemplateItem(WORD class_atom, DWORD id, DWORD style, SHORT x, SHORT y, SHORT cx,
                                SHORT cy, std::wstring text) {
    DialogItemTemplate item;
    item.id = id;
    item.style = style | WS_CHILD | WS_VISIBLE;
    item.x = x;
    item.y = y;
    item.cx = cx;
    item.cy = cy;
    item.window_class.is_ordinal = true;
    item.window_class.ordinal = class_atom;
    item.title.text = std::move(text);
    return item;
}

}  // namespace platform::ui

namespace platform::ui_host {

// A window that is not a dialog also gives 0, the same as a dialog without a numbered template.
int DialogTemplateId(HWND dialog) {
    int id = 0;
    WithState(dialog, [&](DialogState& s) { id = s.template_id; });
    return id;
}

}  // namespace platform::ui_host

// Passes the template name on to Create so that DialogTemplateId can report it. Running out of
// memory becomes a null result with the last error set, since no exception may leave a noexcept
// function.
HWND CreateDialogParamW(HINSTANCE instance, LPCWSTR template_name, HWND parent, DLGPROC procedure,
                        LPARAM init_param) noexcept {
    try {
        DialogTemplate dialog;
        if (!ReadResource(instance, template_name, dialog)) return nullptr;
        return Create(instance, dialog, parent, procedure, init_param, template_name);
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
}

// There is no resource name here, so the dialog's template id stays 0.
HWND CreateDialogIndirectParamW(HINSTANCE instance, LPCDLGTEMPLATEW dialog_template, HWND parent,
                                DLGPROC procedure, LPARAM init_param) noexcept {
    try {
        DialogTemplate dialog;
        if (!ReadMemory(dialog_template, dialog)) return nullptr;
        return Create(instance, dialog, parent, procedure, init_param);
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
}

// Failure is -1, which a caller cannot tell from a dialog that ended itself with the result -1.
INT_PTR DialogBoxParamW(HINSTANCE instance, LPCWSTR template_name, HWND parent, DLGPROC procedure,
                        LPARAM init_param) noexcept {
    try {
        DialogTemplate dialog;
        if (!ReadResource(instance, template_name, dialog)) return -1;
        // A modal dialog is a window of its own, so its position is worked out from the parent's
        // place on the screen.
        dialog.style &= ~WS_CHILD;
        return RunModal(Create(instance, dialog, parent, procedure, init_param, template_name),
                        parent);
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return -1;
    }
}

INT_PTR DialogBoxIndirectParamW(HINSTANCE instance, LPCDLGTEMPLATEW dialog_template, HWND parent,
                                DLGPROC procedure, LPARAM init_param) noexcept {
    try {
        DialogTemplate dialog;
        if (!ReadMemory(dialog_template, dialog)) return -1;
        dialog.style &= ~WS_CHILD;
        return RunModal(Create(instance, dialog, parent, procedure, init_param), parent);
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return -1;
    }
}

// Marks the dialog as ended and returns at once; RunModal notices the mark, then hides and
// destroys the window. If it is called more than once before that, the last result counts. On a
// modeless dialog nothing here acts on the mark, so its owner destroys it.
BOOL EndDialog(HWND dialog, INT_PTR result) noexcept {
    const bool found = WithState(dialog, [&](DialogState& s) {
        s.ended = true;
        s.result = result;
    });
    if (!found) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    return TRUE;
}

// The dialog procedure sees a message first, and a nonzero answer ends the handling, with the
// result taken from the answer or from DWLP_MSGRESULT. Otherwise the defaults below apply. The
// procedure runs with no lock held, so it can call EndDialog and the other functions here.
LRESULT DefDlgProcW(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
    try {
        if (const auto procedure =
                reinterpret_cast<DLGPROC>(GetWindowLongPtrW(dialog, DWLP_DLGPROC))) {
            const INT_PTR handled = procedure(dialog, message, wparam, lparam);
            // The dialog's own state goes with its window whatever the procedure answers.
            if (handled && message != WM_NCDESTROY) {
                return platform::ui::ReturnsValueDirectly(message)
                           ? handled
                           : GetWindowLongPtrW(dialog, DWLP_MSGRESULT);
            }
        }
        switch (message) {
            case WM_INITDIALOG:
                return 0;
            case WM_CLOSE: {
                // Closing is turned into the Cancel command, so the procedure decides what
                // happens; the window is not destroyed here. A disabled Cancel button refuses the
                // close with a beep.
                const HWND cancel = GetDlgItem(dialog, IDCANCEL);
                if (cancel != nullptr && !IsWindowEnabled(cancel)) {
                    MessageBeep(0);
                    return 0;
                }
                // Posted rather than sent, so the command runs after the handling of WM_CLOSE has
                // returned.
                PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                             reinterpret_cast<LPARAM>(cancel));
                return 0;
            }
            case DM_GETDEFID: {
                WORD id = 0;
                WithState(dialog, [&](DialogState& s) { id = s.default_id; });
                // The mark in the high word lets the asker tell an id from no answer: id 1 comes
                // back as 0x534B0001.
                return id ? static_cast<LRESULT>(MAKELONG(id, DC_HASDEFID)) : 0;
            }
            case DM_SETDEFID: {
                WORD old = 0;
                WithState(dialog, [&](DialogState& s) {
                    old = s.default_id;
                    s.default_id = static_cast<WORD>(wparam);
                });
                // The buttons are restyled outside WithState, because that sends messages to them.
                if (old != wparam) {
                    SetButtonDefault(GetDlgItem(dialog, old), false);
                    SetButtonDefault(GetDlgItem(dialog, static_cast<int>(wparam)), true);
                }
                return TRUE;
            }
            case WM_NEXTDLGCTL: {
                HWND target = nullptr;
                // The low word of lparam says what wparam means: nonzero for the handle of the
                // control to focus, zero for a direction, where a nonzero wparam goes backwards.
                if (LOWORD(static_cast<ULONG_PTR>(lparam))) {
                    target = reinterpret_cast<HWND>(wparam);
                } else {
                    target = GetNextDlgTabItem(dialog, GetFocus(), wparam != 0);
                }
                FocusControl(dialog, target);
                return 0;
            }
            case WM_ACTIVATE:
                // On losing activation the focused control is remembered, provided it is inside
                // the dialog. Activation falls through to WM_SETFOCUS, which gives the focus back.
                if (LOWORD(wparam) == WA_INACTIVE) {
                    const HWND focus = GetFocus();
                    if (focus != nullptr && IsChild(dialog, focus)) {
                        WithState(dialog, [&](DialogState& s) { s.saved_focus = focus; });
                    }
                    return 0;
                }
                [[fallthrough]];
            case WM_SETFOCUS: {
                HWND saved = nullptr;
                WithState(dialog, [&](DialogState& s) { saved = s.saved_focus; });
                // Without a usable remembered control, the first tab stop gets the focus.
                if (saved == nullptr || !IsWindow(saved) || !IsChild(dialog, saved)) {
                    saved = GetNextDlgTabItem(dialog, nullptr, FALSE);
                }
                // If the control has the focus already it is left alone; FocusControl would select
                // the text of an edit again and lose the user's selection.
                if (saved != nullptr && GetFocus() != saved) FocusControl(dialog, saved);
                return 0;
            }
            case WM_GETFONT: {
                HFONT font = nullptr;
                WithState(dialog, [&](DialogState& s) { font = s.font; });
                return reinterpret_cast<LRESULT>(font);
            }
            case WM_NCDESTROY: {
                HFONT font = nullptr;
                {
                    auto& state = State();
                    std::scoped_lock lock(state.lock);
                    const auto found = state.by_window.find(dialog);
                    if (found != state.by_window.end()) {
                        // The font handle is taken out before the entry is erased and deleted once
                        // the lock is released.
                        font = found->second.font;
                        state.by_window.erase(found);
                    }
                }
                if (font) DeleteObject(font);
                // Leaves the switch rather than returning, so DefWindowProcW still does its part
                // of the destruction.
                break;
            }
        }
        return DefWindowProcW(dialog, message, wparam, lparam);
    } catch (...) {
        return 0;
    }
}

// Searches direct children only, and the first in sibling order wins if an id is used twice.
HWND GetDlgItem(HWND dialog, int id) noexcept {
    for (HWND child = GetWindow(dialog, GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT)) {
        if (GetDlgCtrlID(child) == id) return child;
    }
    SetLastError(ERROR_CONTROL_ID_NOT_FOUND);
    return nullptr;
}

int GetDlgCtrlID(HWND window) noexcept {
    // In a window that is not a child, the id slot belongs to its menu, so it has no control id
    // and 0 is returned.
    if (!(StyleOf(window) & WS_CHILD)) return 0;
    return static_cast<int>(GetWindowLongPtrW(window, GWLP_ID));
}

BOOL SetDlgItemTextW(HWND dialog, int id, LPCWSTR text) noexcept {
    const HWND item = GetDlgItem(dialog, id);
    return item != nullptr && SetWindowTextW(item, text);
}

UINT GetDlgItemTextW(HWND dialog, int id, LPWSTR text, int max_count) noexcept {
    const HWND item = GetDlgItem(dialog, id);
    if (item == nullptr) {
        // Gives the caller an empty string even when the item is missing, provided there is room
        // for the terminator.
        if (text != nullptr && max_count > 0) text[0] = L'\0';
        return 0;
    }
    return static_cast<UINT>(GetWindowTextW(item, text, max_count));
}

// The same bits print differently: 0xFFFFFFFF gives "-1" when signed and "4294967295" otherwise.
BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL is_signed) noexcept {
    const std::wstring text =
        is_signed ? std::to_wstring(static_cast<int>(value)) : std::to_wstring(value);
    return SetDlgItemTextW(dialog, id, text.c_str());
}

// Accepts optional spaces, a minus if signed, digits, and optional spaces; "+5", "- 5" and "12 px"
// are refused. Failure and a real zero both return 0, so translated is what tells them apart, and
// it is set to TRUE only at the very end.
UINT GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL is_signed) noexcept {
    if (translated) *translated = FALSE;
    const HWND item = GetDlgItem(dialog, id);
    if (item == nullptr) return 0;
    const std::wstring text = platform::ui::WindowText(item);
    std::size_t at = 0;
    while (at < text.size() && std::iswspace(static_cast<wint_t>(text[at]))) ++at;
    bool negative = false;
    if (is_signed && at < text.size() && text[at] == L'-') {
        negative = true;
        ++at;
    }
    const std::size_t digits_start = at;
    unsigned long long value = 0;
    // The limit is on the size without its sign: signed "-2147483648" is accepted, but
    // "2147483648" is not.
    const unsigned long long most =
        is_signed ? (negative ? 0x80000000ull : 0x7FFFFFFFull) : 0xFFFFFFFFull;
    while (at < text.size() && text[at] >= L'0' && text[at] <= L'9') {
        value = value * 10 + static_cast<unsigned>(text[at] - L'0');
        // Checked after each digit, so value is at most 32 bits wide before the next
        // multiplication and the 64-bit sum cannot overflow however long the text is.
        if (value > most) return 0;
        ++at;
    }
    if (at == digits_start) return 0;
    while (at < text.size() && std::iswspace(static_cast<wint_t>(text[at]))) ++at;
    if (at != text.size()) return 0;
    if (translated) *translated = TRUE;
    // A negative number is returned as its two's complement bits: "-5" gives 0xFFFFFFFB, which the
    // caller casts back to int.
    return negative ? static_cast<UINT>(0u - static_cast<UINT>(value)) : static_cast<UINT>(value);
}

// TRUE says that the item exists; what it answers to BM_SETCHECK is not looked at.
BOOL CheckDlgButton(HWND dialog, int id, UINT check) noexcept {
    const HWND item = GetDlgItem(dialog, id);
    if (item == nullptr) return FALSE;
    SendMessageW(item, BM_SETCHECK, check, 0);
    return TRUE;
}

UINT IsDlgButtonChecked(HWND dialog, int id) noexcept {
    const HWND item = GetDlgItem(dialog, id);
    return item ? static_cast<UINT>(SendMessageW(item, BM_GETCHECK, 0, 0)) : 0;
}

// Goes through the ids in the range, clearing each button but check_id and skipping ids with no
// control. A check_id outside the range leaves the whole range unchecked.
BOOL CheckRadioButton(HWND dialog, int first_id, int last_id, int check_id) noexcept {
    bool found = false;
    for (int id = first_id; id <= last_id; ++id) {
        const HWND item = GetDlgItem(dialog, id);
        if (item == nullptr) continue;
        found = true;
        SendMessageW(item, BM_SETCHECK, id == check_id ? BST_CHECKED : BST_UNCHECKED, 0);
    }
    return found ? TRUE : FALSE;
}

// A missing item gives 0, which looks the same as a control answering 0; the last error is then
// set by GetDlgItem.
LRESULT SendDlgItemMessageW(HWND dialog, int id, UINT message, WPARAM wparam,
                            LPARAM lparam) noexcept {
    const HWND item = GetDlgItem(dialog, id);
    return item ? SendMessageW(item, message, wparam, lparam) : 0;
}

// Uses the units and rounding Create used for the controls, so mapped positions match theirs. With
// units of 6 by 13, {4, 8, 54, 22} becomes {6, 13, 81, 36}.
BOOL MapDialogRect(HWND dialog, LPRECT rect) noexcept {
    if (rect == nullptr) return FALSE;
    LONG x = 0, y = 0;
    if (!WithState(dialog, [&](DialogState& s) {
            x = s.unit_x;
            y = s.unit_y;
        })) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    rect->left = Scale(rect->left, x, 4);
    rect->right = Scale(rect->right, x, 4);
    rect->top = Scale(rect->top, y, 8);
    rect->bottom = Scale(rect->bottom, y, 8);
    return TRUE;
}

// Looks for a usable tab stop from the item after control, wrapping round; going backwards
// reverses the list first. For items A, B, C and control B the order tried is C, A, B. A null
// control starts at the first item, or the last going backwards. If nothing fits, control comes
// back, which is null if null was passed.
HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous) noexcept {
    auto items = Items(dialog);
    if (items.empty()) return nullptr;
    if (previous) std::reverse(items.begin(), items.end());
    auto start = std::find(items.begin(), items.end(), control);
    const std::size_t count = items.size();
    const std::size_t first =
        start == items.end() ? 0 : static_cast<std::size_t>(start - items.begin()) + 1;
    for (std::size_t n = 0; n < count; ++n) {
        const HWND item = items[(first + n) % count];
        if ((StyleOf(item) & WS_TABSTOP) && Usable(item)) return item;
    }
    return control;
}

// Moves within a group and wraps at its ends. If A and D have WS_GROUP among A, B, C, D, the group
// of C is A, B, C: next after C is A, and previous is B. With no other usable item in the group,
// control itself is returned; null means it is not a direct child.
HWND GetNextDlgGroupItem(HWND dialog, HWND control, BOOL previous) noexcept {
    const auto items = Items(dialog);
    const auto at = std::find(items.begin(), items.end(), control);
    if (at == items.end()) return nullptr;
    // The group: from the item with WS_GROUP at or before control to the one before the next.
    auto begin = at;
    while (begin != items.begin() && !(StyleOf(*begin) & WS_GROUP)) --begin;
    // Starts one past control, so a WS_GROUP on control itself opens its group and does not end
    // it.
    auto end = at + 1;
    while (end != items.end() && !(StyleOf(*end) & WS_GROUP)) ++end;
    const std::vector<HWND> group(begin, end);
    const auto count = static_cast<std::ptrdiff_t>(group.size());
    const std::ptrdiff_t index = std::find(group.begin(), group.end(), control) - group.begin();
    for (std::ptrdiff_t n = 1; n < count; ++n) {
        // The remainder of a negative number is negative in C++, so count is added and the
        // remainder taken again: going back from index 0 of 3 gives -1, then 2.
        const std::ptrdiff_t i = ((index + (previous ? -n : n)) % count + count) % count;
        if (Usable(group[static_cast<std::size_t>(i)])) return group[static_cast<std::size_t>(i)];
    }
    return control;
}

// TRUE means the message belonged to the dialog and has been acted on or dispatched here, so the
// message loop must not dispatch it again. FALSE leaves it to the loop. Keys are offered to the
// target control first through WM_GETDLGCODE, and those the dialog has no use for are dispatched
// like other messages.
BOOL IsDialogMessageW(HWND dialog, LPMSG msg) noexcept {
    try {
        if (msg == nullptr || dialog == nullptr) return FALSE;
        if (msg->hwnd != dialog && !IsChild(dialog, msg->hwnd)) return FALSE;
        const HWND focus = GetFocus();
        const HWND target = msg->hwnd;
        switch (msg->message) {
            case WM_KEYDOWN: {
                const LRESULT code = DlgCodeOf(target, msg);
                // The control wants this key itself. Breaking out here, as in the key cases below,
                // leads to the normal translate and dispatch at the end.
                if (code & DLGC_WANTMESSAGE) break;
                switch (msg->wParam) {
                    case VK_TAB:
                        if (code & DLGC_WANTTAB) break;
                        FocusControl(dialog,
                                     GetNextDlgTabItem(dialog, focus, platform::ui::ShiftDown()));
                        return TRUE;
                    case VK_LEFT:
                    case VK_UP:
                    case VK_RIGHT:
                    case VK_DOWN: {
                        if (code & DLGC_WANTARROWS) break;
                        const bool back = msg->wParam == VK_LEFT || msg->wParam == VK_UP;
                        const HWND next = GetNextDlgGroupItem(dialog, focus, back);
                        // The arrow key is used up even when there is nowhere to go, so it does
                        // not reach the control.
                        if (next == nullptr || next == focus) return TRUE;
                        FocusControl(dialog, next);
                        // An automatic radio button is checked as the focus reaches it.
                        if ((DlgCodeOf(next, nullptr) & DLGC_RADIOBUTTON) &&
                            (StyleOf(next) & BS_TYPEMASK) == BS_AUTORADIOBUTTON) {
                            SendMessageW(next, BM_CLICK, 0, 0);
                        }
                        return TRUE;
                    }
                    case VK_RETURN: {
                        WORD id = DefaultId(dialog);
                        // A focused push button takes precedence over the stored default: Enter
                        // with the focus on Cancel presses Cancel even when OK is the default.
                        if (focus != nullptr && IsChild(dialog, focus) &&
                            (DlgCodeOf(focus, nullptr) &
                             (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON))) {
                            id = static_cast<WORD>(GetDlgCtrlID(focus));
                        }
                        PressButton(dialog, id);
                        return TRUE;
                    }
                    case VK_ESCAPE:
                        PressButton(dialog, IDCANCEL);
                        return TRUE;
                    case VK_F1:
                        SendHelp(dialog,
                                 focus != nullptr && IsChild(dialog, focus) ? focus : nullptr);
                        return TRUE;
                }
                break;
            }
            case WM_CHAR: {
                const LRESULT code = DlgCodeOf(target, msg);
                if (code & (DLGC_WANTCHARS | DLGC_WANTMESSAGE)) break;
                // Tab, Enter and Esc are dealt with as WM_KEYDOWN. Their characters are swallowed
                // here so they are not tried as mnemonics and cause no beep.
                if (msg->wParam == L'\t' || msg->wParam == L'\r' || msg->wParam == 0x1B)
                    return TRUE;
                // A letter without Alt works as a mnemonic when the focused control, such as a
                // button, does not take characters.
                if (!ChooseMnemonic(dialog, static_cast<wchar_t>(msg->wParam))) MessageBeep(0);
                return TRUE;
            }
            case WM_SYSCHAR:
                // An Alt character that matches nothing is dispatched without a beep here, so the
                // default handling still gets it.
                if (ChooseMnemonic(dialog, static_cast<wchar_t>(msg->wParam))) return TRUE;
                break;
        }
        TranslateMessage(msg);
        DispatchMessageW(msg);
        return TRUE;
    } catch (...) {
        // Still TRUE after an exception, because the message may have been dispatched already and
        // the caller would otherwise dispatch it again.
        return TRUE;
    }
}

// Makes no sound: it adds to the calling thread's count, whatever the type, and reports success.
BOOL MessageBeep(UINT) noexcept {
    ++t_beeps;
    return TRUE;
}
