// CWindow helpers, reflection, and the start and dispatch of CWindowImpl and CDialogImpl
// objects.
#include "atl/window.h"
#include "ui/dialog_box.h"

#include "user/input.h"
#include "user/system_metrics.h"

#include <map>
#include <mutex>
#include <string>

// CW_USEDEFAULT as the left edge is the mark that CreateOfClassIn looks for; the zeros are not
// used as a size.
RECT CWindow::rcDefault = {CW_USEDEFAULT, CW_USEDEFAULT, 0, 0};

// Centers over the given window, else over the owner, else over a child's parent, and over the
// screen when there is none of these.
BOOL CWindow::CenterWindow(HWND center) noexcept {
    RECT window;
    if (!GetWindowRect(&window)) return FALSE;
    if (center == nullptr) center = ::GetWindow(m_hWnd, GW_OWNER);
    if (center == nullptr && (GetStyle() & WS_CHILD)) center = GetParent();
    RECT area{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    if (center != nullptr) ::GetWindowRect(center, &area);
    const int width = window.right - window.left;
    const int height = window.bottom - window.top;
    // Screen coordinates: in an area from 0 to 1920 a window 400 wide starts at (1920 - 400) / 2 =
    // 760. A window larger than the area starts before its edge.
    POINT at{area.left + (area.right - area.left - width) / 2,
             area.top + (area.bottom - area.top - height) / 2};
    // MoveWindow takes a child's position relative to its parent, so the screen point is converted
    // first.
    if (GetStyle() & WS_CHILD) ::ScreenToClient(GetParent(), &at);
    return ::MoveWindow(m_hWnd, at.x, at.y, width, height, TRUE);
}

// Sends a notification back to the control it came from, moved up by OCM__BASE so the control can
// tell it from its own messages. Where the control's handle sits depends on the message. On
// success bHandled keeps the value the caller gave it.
LRESULT CWindowImplRoot::ReflectNotifications(UINT uMsg, WPARAM wParam, LPARAM lParam,
                                              BOOL& bHandled) {
    HWND child = nullptr;
    switch (uMsg) {
        case WM_COMMAND:
            // Menus and accelerators send WM_COMMAND with lParam 0, so there is no control to
            // reflect to.
            if (lParam != 0) child = reinterpret_cast<HWND>(lParam);
            break;
        case WM_NOTIFY:
            child = reinterpret_cast<LPNMHDR>(lParam)->hwndFrom;
            break;
        case WM_DRAWITEM:
            // A zero wParam means the item belongs to a menu, and hwndItem is then not a window.
            if (wParam != 0) child = reinterpret_cast<LPDRAWITEMSTRUCT>(lParam)->hwndItem;
            break;
        case WM_CTLCOLORMSGBOX:
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORLISTBOX:
        case WM_CTLCOLORBTN:
        case WM_CTLCOLORDLG:
        case WM_CTLCOLORSCROLLBAR:
        case WM_CTLCOLORSTATIC:
            child = reinterpret_cast<HWND>(lParam);
            break;
    }
    if (child == nullptr || !::IsWindow(child)) {
        bHandled = FALSE;
        return 1;
    }
    return ::SendMessageW(child, OCM__BASE + uMsg, wParam, lParam);
}

BOOL CWindowImplRoot::DefaultReflectionHandler(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam,
                                               LRESULT& lResult) {
    // The range runs from WM_COMMAND (0x0111) to WM_CTLCOLORSTATIC (0x0138). WM_NOTIFY (0x004E)
    // and WM_DRAWITEM (0x002B) lie below it and are admitted by name.
    if (uMsg < OCM__BASE + WM_COMMAND || uMsg > OCM__BASE + WM_CTLCOLORSTATIC) {
        if (uMsg != OCM_NOTIFY && uMsg != OCM_DRAWITEM) return FALSE;
    }
    lResult = ::DefWindowProcW(hWnd, uMsg - OCM__BASE, wParam, lParam);
    return TRUE;
}

CWindowImplBase::~CWindowImplBase() {
    if (thunk_ != nullptr) platform::atl::ReleaseWindowThunk(thunk_);
}

// Claims a thunk, a window procedure tied to this object, and installs it, so messages reach
// Dispatch together with the object. If no thunk can be claimed, the window and m_hWnd stay as
// they were.
bool CWindowImplBase::Bind(HWND hwnd) {
    thunk_ = platform::atl::ClaimWindowThunk(this, &CWindowImplBase::Dispatch);
    if (thunk_ == nullptr) return false;
    m_hWnd = hwnd;
    ::SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(thunk_));
    return true;
}

// Receives the first message of a new window, finds the object being created, binds it and passes
// that same message on. Later messages go straight to the thunk.
LRESULT CWindowImplBase::StartWindowProc(HWND hwnd, UINT message, WPARAM wparam,
                                         LPARAM lparam) noexcept {
    auto* self = static_cast<CWindowImplBase*>(platform::atl::CreatingObject());
    // Cleared before any handler runs: a handler that creates another window must not have that
    // window bound to this object.
    platform::atl::CreatingObject() = nullptr;
    if (self == nullptr || !self->Bind(hwnd))
        return ::DefWindowProcW(hwnd, message, wparam, lparam);
    return self->thunk_(hwnd, message, wparam, lparam);
}

LRESULT CWindowImplBase::Dispatch(void* object, HWND hwnd, UINT message, WPARAM wparam,
                                  LPARAM lparam) {
    auto* self = static_cast<CWindowImplBase*>(object);
    // Handlers can nest, as when a WM_COMMAND handler resizes its own window. Saving the outer
    // message and restoring it afterwards keeps current_ right for the rest of the outer handler.
    const MSG before = self->current_;
    self->current_ = MSG{hwnd, message, wparam, lparam, 0, {}, 0};
    LRESULT result = 0;
    bool handled = false;
    try {
        handled = self->ProcessWindowMessage(hwnd, message, wparam, lparam, result, 0) != FALSE;
    } catch (...) {
        // An exception must not travel through the window system's frames, so it ends here as a
        // handled message with result 0.
        handled = true;
        result = 0;
    }
    self->current_ = before;
    // The last message of a window. The default handling comes first because it still needs
    // m_hWnd; then the thunk is given back and the object is unbound.
    if (message == WM_NCDESTROY) {
        if (!handled) result = self->DefWindowProc(message, wparam, lparam);
        platform::atl::ReleaseWindowThunk(self->thunk_);
        self->thunk_ = nullptr;
        self->m_hWnd = nullptr;
        // Comes last because an override may delete the object; nothing reads self after it.
        self->OnFinalMessage(hwnd);
        return result;
    }
    if (handled) return result;
    return ::CallWindowProcW(self->m_pfnSuperWindowProc, hwnd, message, wparam, lparam);
}

// Goes directly to the previous window procedure, past the message map, so a handler can call it
// without reentering itself.
LRESULT CWindowImplBase::DefWindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
    return ::CallWindowProcW(m_pfnSuperWindowProc, m_hWnd, message, wparam, lparam);
}

HWND CWindowImplBase::CreateOfClassIn(HINSTANCE instance, LPCWSTR class_name, HWND parent,
                                      const RECT& rect, LPCWSTR window_name, DWORD style,
                                      DWORD ex_style, UINT id, LPVOID param) {
    if (m_hWnd != nullptr || class_name == nullptr) return nullptr;
    // A defaulted left edge makes position and size all default. Otherwise the edges become a
    // size: {10, 20, 110, 70} is a window of 100 by 50 at (10, 20).
    const bool defaulted = rect.left == CW_USEDEFAULT;
    platform::atl::CreatingObject() = this;
    const HWND hwnd = ::CreateWindowExW(
        ex_style, class_name, window_name, style, rect.left, defaulted ? CW_USEDEFAULT : rect.top,
        defaulted ? CW_USEDEFAULT : rect.right - rect.left,
        defaulted ? CW_USEDEFAULT : rect.bottom - rect.top, parent,
        reinterpret_cast<HMENU>(static_cast<ULONG_PTR>(id)), instance, param);
    // If creation fails before the first message, StartWindowProc has not taken the object;
    // clearing it here keeps the next window from picking it up.
    platform::atl::CreatingObject() = nullptr;
    return hwnd;
}

BOOL CWindowImplBase::SubclassWindow(HWND hwnd) {
    if (m_hWnd != nullptr || !::IsWindow(hwnd)) return FALSE;
    // Must be read before Bind replaces it. Read afterwards it would be the thunk itself, and each
    // unhandled message would call back into Dispatch without end.
    const auto before = reinterpret_cast<WNDPROC>(::GetWindowLongPtrW(hwnd, GWLP_WNDPROC));
    if (!Bind(hwnd)) return FALSE;
    m_pfnSuperWindowProc = before;
    return TRUE;
}

// Puts the earlier procedure back before the thunk is released, so the window does not keep
// pointing at a released one. The window lives on and its handle is returned.
HWND CWindowImplBase::UnsubclassWindow() {
    const HWND hwnd = m_hWnd;
    if (hwnd == nullptr) return nullptr;
    ::SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuperWindowProc));
    platform::atl::ReleaseWindowThunk(thunk_);
    thunk_ = nullptr;
    m_pfnSuperWindowProc = &::DefWindowProcW;
    m_hWnd = nullptr;
    return hwnd;
}

struct CWindowImplRegistrar {
    static WNDPROC Start() { return &CWindowImplBase::StartWindowProc; }
};

CDialogImplBase::~CDialogImplBase() {
    if (thunk_ != nullptr) platform::atl::ReleaseDialogThunk(thunk_);
}

// Like the window version, but it replaces the dialog procedure and not the window procedure, so
// the system's dialog handling stays in place around the thunk.
bool CDialogImplBase::Bind(HWND hwnd) {
    thunk_ = platform::atl::ClaimDialogThunk(this, &CDialogImplBase::Dispatch);
    if (thunk_ == nullptr) return false;
    m_hWnd = hwnd;
    ::SetWindowLongPtrW(hwnd, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(thunk_));
    return true;
}

INT_PTR CDialogImplBase::StartDialogProc(HWND hwnd, UINT message, WPARAM wparam,
                                         LPARAM lparam) noexcept {
    auto* self = static_cast<CDialogImplBase*>(platform::atl::CreatingObject());
    platform::atl::CreatingObject() = nullptr;
    if (self == nullptr || !self->Bind(hwnd)) return FALSE;
    return self->thunk_(hwnd, message, wparam, lparam);
}

// Translates between message map and dialog procedure: FALSE asks for default handling, TRUE means
// handled with the result stored in the window.
LRESULT CDialogImplBase::Dispatch(void* object, HWND hwnd, UINT message, WPARAM wparam,
                                  LPARAM lparam) {
    auto* self = static_cast<CDialogImplBase*>(object);
    LRESULT result = 0;
    bool handled = false;
    try {
        handled = self->ProcessWindowMessage(hwnd, message, wparam, lparam, result, 0) != FALSE;
    } catch (...) {
        handled = true;
        result = 0;
    }
    // Unbinds in the same order as for windows, with OnFinalMessage last because it may delete the
    // object.
    if (message == WM_NCDESTROY) {
        platform::atl::ReleaseDialogThunk(self->thunk_);
        self->thunk_ = nullptr;
        self->m_hWnd = nullptr;
        self->OnFinalMessage(hwnd);
        return FALSE;
    }
    if (!handled) return FALSE;
    // For some messages the dialog manager takes the return value itself as the answer, so these
    // bypass DWLP_MSGRESULT.
    if (platform::ui::ReturnsValueDirectly(message)) return result;
    ::SetWindowLongPtrW(hwnd, DWLP_MSGRESULT, result);
    return TRUE;
}

// For a dialog that was not started through DoModalIn or CreateIn: the caller passes in a message,
// which binds the object and is then dispatched. An object that already has a window refuses.
INT_PTR CDialogImplBase::BindAndDispatch(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (m_hWnd != nullptr || !Bind(hwnd)) return FALSE;
    return thunk_(hwnd, message, wparam, lparam);
}

// Returns when the dialog ends. An object already bound gives -1, the same value DialogBoxParamW
// uses for failure.
INT_PTR CDialogImplBase::DoModalIn(HINSTANCE instance, int id, HWND parent, LPARAM init_param) {
    if (m_hWnd != nullptr) return -1;
    platform::atl::CreatingObject() = this;
    const INT_PTR result = ::DialogBoxParamW(instance, MAKEINTRESOURCEW(static_cast<WORD>(id)),
                                             parent, &CDialogImplBase::StartDialogProc, init_param);
    platform::atl::CreatingObject() = nullptr;
    return result;
}

HWND CDialogImplBase::CreateIn(HINSTANCE instance, int id, HWND parent, LPARAM init_param) {
    if (m_hWnd != nullptr) return nullptr;
    platform::atl::CreatingObject() = this;
    const HWND hwnd = ::CreateDialogParamW(instance, MAKEINTRESOURCEW(static_cast<WORD>(id)),
                                           parent, &CDialogImplBase::StartDialogProc, init_param);
    platform::atl::CreatingObject() = nullptr;
    return hwnd;
}

namespace platform::atl {

// Registers a class once per name and returns the stored name. The pointer stays good because map
// nodes do not move and an entry is erased only when its own registration fails.
LPCWSTR RegisterImplClass(LPCWSTR name, const char* type_name) {
    static std::mutex lock;
    static std::map<std::wstring, std::wstring>* const names =
        new std::map<std::wstring, std::wstring>;  // never destroyed
    std::wstring key = name ? name : L"";
    if (key.empty()) {
        key = L"ATL:";
        // An unnamed class gets its name from the type. Going through unsigned char keeps bytes
        // above 0x7F from being sign-extended.
        for (const char* c = type_name; *c; ++c)
            key += static_cast<wchar_t>(static_cast<unsigned char>(*c));
    }
    // Held during registration too, so a second thread asking for the same name waits until the
    // class exists.
    std::scoped_lock guard(lock);
    auto [found, added] = names->emplace(key, key);
    if (added) {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.style = CS_DBLCLKS;
        wc.lpfnWndProc = CWindowImplRegistrar::Start();
        wc.lpszClassName = found->second.c_str();
        if (RegisterClassExW(&wc) == 0) {
            names->erase(found);
            return nullptr;
        }
    }
    return found->second.c_str();
}

}  // namespace platform::atl
