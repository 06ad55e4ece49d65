// Shared control helpers and the registration of the system classes at load.
#include "ui/control_base.h"

#include "controls/controls_internal.h"
#include "user/dialog.h"
#include "user/draw.h"
#include "user/geometry.h"
#include "user/input.h"
#include "user/message.h"
#include "user/paint.h"

#include <locale.h>

#include <algorithm>
#include <clocale>
#include <cwchar>
#include <cwctype>
#include <mutex>

namespace platform::ui {

// Registers the system control classes and the dialog class while the library loads, and holds the
// helpers their window procedures share. A static initializer calls the registration, which runs
// once however often it is asked for. Notifications and colour requests both go through
// NotifyTarget, so a control that is not a child window reports to nobody and paints in default
// colours. HandlePaint lets one paint function serve both WM_PAINT and WM_PRINTCLIENT.
bool RegisterControlClass(const wchar_t* name, WNDPROC procedure, UINT style) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.style = style;
    wc.lpfnWndProc = procedure;
    // AttachModel keeps its model pointer at offset 0 of these extra bytes, so there must be room
    // for one pointer.
    wc.cbWndExtra = static_cast<int>(sizeof(LONG_PTR));
    wc.lpszClassName = name;
    return RegisterClassExW(&wc) != 0;
}

void RegisterSystemClasses() {
    static std::once_flag once;
    // A second thread arriving here waits until the first has finished, so the classes are
    // registered when the call returns.
    std::call_once(once, [] {
        RegisterControlClass(L"Button", &ButtonProcedure, CS_DBLCLKS);
        RegisterControlClass(L"Static", &StaticProcedure, CS_DBLCLKS);
        RegisterControlClass(L"Edit", &EditProcedure, CS_DBLCLKS);
        RegisterControlClass(L"ListBox", &ListBoxProcedure, CS_DBLCLKS);
        RegisterControlClass(L"ComboBox", &ComboBoxProcedure, CS_DBLCLKS);
        RegisterControlClass(L"ComboLBox", &DroppedListProcedure, CS_DBLCLKS);
        RegisterCommonControlClasses();
        // Dialogs are registered directly because they need more extra bytes than a control and a
        // background brush of their own.
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = &DialogProcedure;
        // Room for DWLP_MSGRESULT, DWLP_DLGPROC and DWLP_USER.
        wc.cbWndExtra = DWLP_USER + static_cast<int>(sizeof(LONG_PTR));
        wc.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
        wc.lpszClassName = L"#32770";
        RegisterClassExW(&wc);
    });
}

std::wstring WindowText(HWND hwnd) {
    // One more than the length, as GetWindowTextW also writes a NUL. For "OK" the buffer holds 3,
    // the call returns 2 and the resize trims the string to 2.
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(hwnd)) + 1, L'\0');
    text.resize(
        static_cast<std::size_t>(GetWindowTextW(hwnd, text.data(), static_cast<int>(text.size()))));
    return text;
}

void SelectControlFont(HWND, HDC hdc, HFONT font) {
    SelectObject(hdc, font != nullptr ? font : GetStockObject(DEFAULT_GUI_FONT));
}

HWND NotifyTarget(HWND control) {
    // GetParent returns the owner for a popup window, so the style is tested first to keep
    // notifications to real parents.
    return (GetWindowLongPtrW(control, GWL_STYLE) & WS_CHILD) ? GetParent(control) : nullptr;
}

namespace {

locale_t Unicode() {
    // Made once and kept for the life of the process. Only character classification is loaded, and
    // the process's own locale is not changed.
    static const locale_t unicode = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
    return unicode;
}

}  // namespace

wchar_t UpperCase(wchar_t c) {
    if (Unicode() != nullptr)
        return static_cast<wchar_t>(::towupper_l(static_cast<wint_t>(c), Unicode()));
    // Used when the locale could not be created: only a to z are mapped, so q becomes Q and an
    // accented letter stays as it is.
    return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - L'a' + L'A') : c;
}

wchar_t LowerCase(wchar_t c) {
    if (Unicode() != nullptr)
        return static_cast<wchar_t>(::towlower_l(static_cast<wint_t>(c), Unicode()));
    return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c;
}

bool ShiftDown() { return (GetKeyState(VK_SHIFT) & 0x8000) != 0; }

void NotifyParent(HWND control, WORD code) {
    const HWND parent = NotifyTarget(control);
    if (parent == nullptr) return;
    // WM_COMMAND has 16 bits for the id, in the low word, with the code above it: id 5 with code 1
    // gives 0x00010005.
    const auto id = static_cast<WORD>(GetWindowLongPtrW(control, GWLP_ID));
    SendMessageW(parent, WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(control));
}

HBRUSH ControlColors(HWND control, HDC hdc, UINT message, int default_index) {
    const HWND parent = NotifyTarget(control);
    HBRUSH brush = nullptr;
    if (parent != nullptr) {
        brush = reinterpret_cast<HBRUSH>(SendMessageW(
            parent, message, reinterpret_cast<WPARAM>(hdc), reinterpret_cast<LPARAM>(control)));
    }
    // A parent that answers with a brush is expected to have set the text colours on hdc itself.
    // With no parent or no brush, all three defaults are applied together so that they match.
    if (brush == nullptr) {
        SetTextColor(hdc, GetSysColor(COLOR_WINDOWTEXT));
        SetBkColor(hdc, GetSysColor(default_index));
        brush = GetSysColorBrush(default_index);
    }
    RECT client;
    GetClientRect(control, &client);
    FillRect(hdc, &client, brush);
    return brush;
}

LRESULT CopyWindowText(const std::wstring& text, WPARAM wparam, LPARAM lparam) {
    auto* buffer = reinterpret_cast<LPWSTR>(lparam);
    if (buffer == nullptr || wparam == 0) return 0;
    // One place is kept for the NUL: "Hello" with wparam 4 copies "Hel" and returns 3. The check
    // for 0 above keeps the subtraction from wrapping round.
    const std::size_t count = std::min<std::size_t>(text.size(), wparam - 1);
    std::wmemcpy(buffer, text.data(), count);
    buffer[count] = L'\0';
    return static_cast<LRESULT>(count);
}

std::optional<LRESULT> HandlePaint(HWND hwnd, UINT message, WPARAM wparam,
                                   const std::function<void(HDC)>& paint) {
    switch (message) {
        case WM_ERASEBKGND:
            return 1;
        case WM_PAINT: {
            PAINTSTRUCT ps;
            // EndPaint must only follow a BeginPaint that gave a context.
            if (HDC hdc = BeginPaint(hwnd, &ps)) {
                paint(hdc);
                EndPaint(hwnd, &ps);
            }
            return 0;
        }
        case WM_PRINTCLIENT:
            paint(reinterpret_cast<HDC>(wparam));
            return 0;
    }
    return std::nullopt;
}

namespace {

// The system classes exist as soon as the library is loaded, as on Windows.
const bool g_registered = [] {
    // The returned value only serves to give the constant an initializer, which is what makes the
    // call run.
    RegisterSystemClasses();
    return true;
}();

}  // namespace

}  // namespace platform::ui
