// Windows in the ATL shape: CWindow over a handle, message maps with chaining, alternate maps
// and notification reflection, and CWindowImpl / CDialogImpl, whose objects each get their own
// window or dialog procedure from a fixed pool of compiled trampolines.
//
//   class CWaitDlg : public CDialogImpl<CWaitDlg> {
//   public:
//       enum { IDD = 212 };
//       BEGIN_MSG_MAP(CWaitDlg)
//           COMMAND_ID_HANDLER(IDCANCEL, OnCancel)
//       END_MSG_MAP()
//   };
#pragma once

#include "atl/com_module.h"

#include "controls/common_controls.h"
#include "kernel/types.h"
#include "user/control_messages.h"
#include "user/dialog.h"
#include "user/focus.h"
#include "user/geometry.h"
#include "user/message.h"
#include "user/paint.h"
#include "user/window.h"

#include <string>
#include <typeinfo>

namespace platform::atl {

// The object behind a trampoline: its handler gets the slot's object back.
using ThunkHandler = LRESULT (*)(void* object, HWND hwnd, UINT message, WPARAM wparam,
                                 LPARAM lparam);
// How many window and dialog objects may live at once.
inline constexpr int kThunkPoolSize = 4096;

// Takes a free trampoline for the object; null when all are in use.
WNDPROC ClaimWindowThunk(void* object, ThunkHandler handler) noexcept;
DLGPROC ClaimDialogThunk(void* object, ThunkHandler handler) noexcept;
// Gives a trampoline back; nothing for one that is not of the pool.
void ReleaseWindowThunk(WNDPROC procedure) noexcept;
void ReleaseDialogThunk(DLGPROC procedure) noexcept;
// The object being created on this thread, between Create and its first message.
void*& CreatingObject() noexcept;

}  // namespace platform::atl

class CWindow {
public:
    static RECT rcDefault;

    CWindow(HWND hwnd = nullptr) noexcept : m_hWnd(hwnd) {}
    operator HWND() const noexcept { return m_hWnd; }
    CWindow& operator=(HWND hwnd) noexcept {
        m_hWnd = hwnd;
        return *this;
    }

    void Attach(HWND hwnd) noexcept { m_hWnd = hwnd; }
    HWND Detach() noexcept {
        const HWND hwnd = m_hWnd;
        m_hWnd = nullptr;
        return hwnd;
    }
    BOOL DestroyWindow() noexcept {
        if (!::DestroyWindow(m_hWnd)) return FALSE;
        m_hWnd = nullptr;
        return TRUE;
    }
    BOOL IsWindow() const noexcept { return ::IsWindow(m_hWnd); }
    LRESULT SendMessage(UINT message, WPARAM wparam = 0, LPARAM lparam = 0) const noexcept {
        return ::SendMessageW(m_hWnd, message, wparam, lparam);
    }
    BOOL PostMessage(UINT message, WPARAM wparam = 0, LPARAM lparam = 0) const noexcept {
        return ::PostMessageW(m_hWnd, message, wparam, lparam);
    }
    BOOL SetWindowText(LPCWSTR text) noexcept { return ::SetWindowTextW(m_hWnd, text); }
    int GetWindowText(LPWSTR text, int max_count) const noexcept {
        return ::GetWindowTextW(m_hWnd, text, max_count);
    }
    int GetWindowTextLength() const noexcept { return ::GetWindowTextLengthW(m_hWnd); }
    // The whole text.
    std::wstring GetWindowText() const {
        std::wstring text(static_cast<std::size_t>(GetWindowTextLength()) + 1, L'\0');
        text.resize(
            static_cast<std::size_t>(GetWindowText(text.data(), static_cast<int>(text.size()))));
        return text;
    }
    HWND GetDlgItem(int id) const noexcept { return ::GetDlgItem(m_hWnd, id); }
    BOOL SetDlgItemText(int id, LPCWSTR text) noexcept {
        return ::SetDlgItemTextW(m_hWnd, id, text);
    }
    UINT GetDlgItemText(int id, LPWSTR text, int max_count) const noexcept {
        return ::GetDlgItemTextW(m_hWnd, id, text, max_count);
    }
    UINT GetDlgItemInt(int id, BOOL* translated = nullptr, BOOL is_signed = TRUE) const noexcept {
        return ::GetDlgItemInt(m_hWnd, id, translated, is_signed);
    }
    BOOL SetDlgItemInt(int id, UINT value, BOOL is_signed = TRUE) noexcept {
        return ::SetDlgItemInt(m_hWnd, id, value, is_signed);
    }
    UINT IsDlgButtonChecked(int id) const noexcept { return ::IsDlgButtonChecked(m_hWnd, id); }
    BOOL CheckDlgButton(int id, UINT check) noexcept { return ::CheckDlgButton(m_hWnd, id, check); }
    BOOL CheckRadioButton(int first, int last, int check) noexcept {
        return ::CheckRadioButton(m_hWnd, first, last, check);
    }
    LRESULT SendDlgItemMessage(int id, UINT message, WPARAM wparam = 0,
                               LPARAM lparam = 0) noexcept {
        return ::SendDlgItemMessageW(m_hWnd, id, message, wparam, lparam);
    }
    HWND GotoDlgCtrl(HWND control) const noexcept {
        ::SendMessageW(m_hWnd, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(control), TRUE);
        return control;
    }
    BOOL EnableWindow(BOOL enable = TRUE) noexcept { return ::EnableWindow(m_hWnd, enable); }
    BOOL IsWindowEnabled() const noexcept { return ::IsWindowEnabled(m_hWnd); }
    BOOL ShowWindow(int command) noexcept { return ::ShowWindow(m_hWnd, command); }
    BOOL IsWindowVisible() const noexcept { return ::IsWindowVisible(m_hWnd); }
    HWND SetFocus() noexcept { return ::SetFocus(m_hWnd); }
    HWND GetParent() const noexcept { return ::GetParent(m_hWnd); }
    BOOL GetClientRect(LPRECT rect) const noexcept { return ::GetClientRect(m_hWnd, rect); }
    BOOL GetWindowRect(LPRECT rect) const noexcept { return ::GetWindowRect(m_hWnd, rect); }
    BOOL MoveWindow(int x, int y, int width, int height, BOOL repaint = TRUE) noexcept {
        return ::MoveWindow(m_hWnd, x, y, width, height, repaint);
    }
    BOOL Invalidate(BOOL erase = TRUE) noexcept { return ::InvalidateRect(m_hWnd, nullptr, erase); }
    LONG_PTR GetWindowLongPtr(int index) const noexcept {
        return ::GetWindowLongPtrW(m_hWnd, index);
    }
    LONG_PTR SetWindowLongPtr(int index, LONG_PTR value) noexcept {
        return ::SetWindowLongPtrW(m_hWnd, index, value);
    }
    DWORD GetStyle() const noexcept { return static_cast<DWORD>(GetWindowLongPtr(GWL_STYLE)); }
    int GetDlgCtrlID() const noexcept { return ::GetDlgCtrlID(m_hWnd); }
    // Centres the window over center (null: its owner, or the screen).
    BOOL CenterWindow(HWND center = nullptr) noexcept;

    HWND m_hWnd = nullptr;
};

// The message map: ProcessWindowMessage answers TRUE with lResult for what it handled.
#define BEGIN_MSG_MAP(theClass)                                                   \
public:                                                                           \
    BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, \
                              LRESULT& lResult, DWORD dwMsgMapID = 0) {           \
        BOOL bHandled = TRUE;                                                     \
        (void)hWnd;                                                               \
        (void)bHandled;                                                           \
        switch (dwMsgMapID) {                                                     \
            case 0:
#define ALT_MSG_MAP(msgMapID) \
    break;                    \
    case msgMapID:
#define MESSAGE_HANDLER(msg, func)                      \
    if (uMsg == (msg)) {                                \
        bHandled = TRUE;                                \
        lResult = func(uMsg, wParam, lParam, bHandled); \
        if (bHandled) return TRUE;                      \
    }
#define MESSAGE_RANGE_HANDLER(msgFirst, msgLast, func)  \
    if (uMsg >= (msgFirst) && uMsg <= (msgLast)) {      \
        bHandled = TRUE;                                \
        lResult = func(uMsg, wParam, lParam, bHandled); \
        if (bHandled) return TRUE;                      \
    }
#define COMMAND_HANDLER(id, code, func)                                                           \
    if (uMsg == WM_COMMAND && LOWORD(wParam) == (id) && HIWORD(wParam) == (code)) {               \
        bHandled = TRUE;                                                                          \
        lResult = func(HIWORD(wParam), LOWORD(wParam), reinterpret_cast<HWND>(lParam), bHandled); \
        if (bHandled) return TRUE;                                                                \
    }
#define COMMAND_ID_HANDLER(id, func)                                                              \
    if (uMsg == WM_COMMAND && LOWORD(wParam) == (id)) {                                           \
        bHandled = TRUE;                                                                          \
        lResult = func(HIWORD(wParam), LOWORD(wParam), reinterpret_cast<HWND>(lParam), bHandled); \
        if (bHandled) return TRUE;                                                                \
    }
#define COMMAND_CODE_HANDLER(code, func)                                                          \
    if (uMsg == WM_COMMAND && HIWORD(wParam) == (code)) {                                         \
        bHandled = TRUE;                                                                          \
        lResult = func(HIWORD(wParam), LOWORD(wParam), reinterpret_cast<HWND>(lParam), bHandled); \
        if (bHandled) return TRUE;                                                                \
    }
#define COMMAND_RANGE_HANDLER(idFirst, idLast, func)                                              \
    if (uMsg == WM_COMMAND && LOWORD(wParam) >= (idFirst) && LOWORD(wParam) <= (idLast)) {        \
        bHandled = TRUE;                                                                          \
        lResult = func(HIWORD(wParam), LOWORD(wParam), reinterpret_cast<HWND>(lParam), bHandled); \
        if (bHandled) return TRUE;                                                                \
    }
#define NOTIFY_HANDLER(id, cd, func)                                                           \
    if (uMsg == WM_NOTIFY && reinterpret_cast<LPNMHDR>(lParam)->idFrom == (id) &&              \
        reinterpret_cast<LPNMHDR>(lParam)->code == static_cast<UINT>(cd)) {                    \
        bHandled = TRUE;                                                                       \
        lResult = func(static_cast<int>(wParam), reinterpret_cast<LPNMHDR>(lParam), bHandled); \
        if (bHandled) return TRUE;                                                             \
    }
#define NOTIFY_ID_HANDLER(id, func)                                                            \
    if (uMsg == WM_NOTIFY && reinterpret_cast<LPNMHDR>(lParam)->idFrom == (id)) {              \
        bHandled = TRUE;                                                                       \
        lResult = func(static_cast<int>(wParam), reinterpret_cast<LPNMHDR>(lParam), bHandled); \
        if (bHandled) return TRUE;                                                             \
    }
#define NOTIFY_CODE_HANDLER(cd, func)                                                            \
    if (uMsg == WM_NOTIFY && reinterpret_cast<LPNMHDR>(lParam)->code == static_cast<UINT>(cd)) { \
        bHandled = TRUE;                                                                         \
        lResult = func(static_cast<int>(wParam), reinterpret_cast<LPNMHDR>(lParam), bHandled);   \
        if (bHandled) return TRUE;                                                               \
    }
// Hands the message to a base class's map, or to a member's.
#define CHAIN_MSG_MAP(theChainClass) \
    if (theChainClass::ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult)) return TRUE;
#define CHAIN_MSG_MAP_MEMBER(theChainMember) \
    if ((theChainMember).ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult)) return TRUE;
#define CHAIN_MSG_MAP_ALT(theChainClass, msgMapID)                                          \
    if (theChainClass::ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult, msgMapID)) \
        return TRUE;
// Sends control notifications back to the control that sent them, as OCM_ messages.
#define REFLECT_NOTIFICATIONS()                                         \
    {                                                                   \
        bHandled = TRUE;                                                \
        lResult = ReflectNotifications(uMsg, wParam, lParam, bHandled); \
        if (bHandled) return TRUE;                                      \
    }
// In a control's map: reflected messages it did not handle get the default handling.
#define DEFAULT_REFLECTION_HANDLER() \
    if (DefaultReflectionHandler(hWnd, uMsg, wParam, lParam, lResult)) return TRUE;
#define END_MSG_MAP() \
    break;            \
    default:          \
        break;        \
        }             \
        return FALSE; \
        }

// What window and dialog implementations share: the map entry point and reflection.
class CWindowImplRoot : public CWindow {
public:
    virtual ~CWindowImplRoot() = default;
    virtual BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam,
                                      LRESULT& lResult, DWORD dwMsgMapID = 0) = 0;
    // Called after WM_NCDESTROY, when the object no longer has its window.
    virtual void OnFinalMessage(HWND) {}

    // The message of a child control (WM_COMMAND, WM_NOTIFY, WM_DRAWITEM, WM_CTLCOLOR*)
    // sent back to the child as OCM__BASE + message; bHandled FALSE for other messages.
    LRESULT ReflectNotifications(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    static BOOL DefaultReflectionHandler(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam,
                                         LRESULT& lResult);
};

// A window of its own class (DECLARE_WND_CLASS names it) or a subclassed one, its messages
// through the object's map; DefWindowProc goes to the class's or the replaced procedure.
class CWindowImplBase : public CWindowImplRoot {
public:
    ~CWindowImplBase() override;
    // Makes the window of the class name as a window of the calling module; null on failure.
    ATL_MODULE_LOCAL HWND CreateOfClass(LPCWSTR class_name, HWND parent, const RECT& rect,
                                        LPCWSTR window_name, DWORD style, DWORD ex_style, UINT id,
                                        LPVOID param) {
        return CreateOfClassIn(AtlModuleInstance(), class_name, parent, rect, window_name, style,
                               ex_style, id, param);
    }
    // The same as a window of the module instance.
    HWND CreateOfClassIn(HINSTANCE instance, LPCWSTR class_name, HWND parent, const RECT& rect,
                         LPCWSTR window_name, DWORD style, DWORD ex_style, UINT id, LPVOID param);
    // Routes an existing window's messages through the object; FALSE when it already has a
    // window or no trampoline is free.
    BOOL SubclassWindow(HWND hwnd);
    // Gives the window its procedure back; the handle.
    HWND UnsubclassWindow();
    LRESULT DefWindowProc(UINT message, WPARAM wparam, LPARAM lparam);
    LRESULT DefWindowProc() {
        return DefWindowProc(current_.message, current_.wParam, current_.lParam);
    }

protected:
    // The message being handled.
    const MSG* GetCurrentMessage() const { return &current_; }

private:
    static LRESULT StartWindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) noexcept;
    static LRESULT Dispatch(void* object, HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
    bool Bind(HWND hwnd);

    WNDPROC thunk_ = nullptr;
    WNDPROC m_pfnSuperWindowProc = &::DefWindowProcW;
    MSG current_{};

    friend struct CWindowImplRegistrar;
};

#define DECLARE_WND_CLASS(WndClassName) \
    static LPCWSTR GetWndClassName() { return WndClassName; }

template <typename T, typename TBase = CWindow>
class CWindowImpl : public CWindowImplBase {
public:
    DECLARE_WND_CLASS(nullptr)

    // Registers T's class the first time (named by T's DECLARE_WND_CLASS, or after T), then
    // makes the window; null on failure.
    HWND Create(HWND parent, const RECT& rect = rcDefault, LPCWSTR window_name = nullptr,
                DWORD style = 0, DWORD ex_style = 0, UINT id = 0, LPVOID param = nullptr) {
        return CreateOfClass(RegisterClassOf(T::GetWndClassName()), parent, rect, window_name,
                             style, ex_style, id, param);
    }

private:
    static LPCWSTR RegisterClassOf(LPCWSTR name);
};

namespace platform::atl {
// Registers (once per name) a class whose windows start through the object being created;
// the name it was registered under.
LPCWSTR RegisterImplClass(LPCWSTR name, const char* type_name);
}  // namespace platform::atl

template <typename T, typename TBase>
LPCWSTR CWindowImpl<T, TBase>::RegisterClassOf(LPCWSTR name) {
    return platform::atl::RegisterImplClass(name, typeid(T).name());
}

// A dialog of template T::IDD of the module's resource instance, its messages through the
// object's map: a handled message's result goes to DWLP_MSGRESULT (or is returned for the
// messages that return it directly).
class CDialogImplBase : public CWindowImplRoot {
public:
    ~CDialogImplBase() override;
    // The dialog of template id from the resources of the calling module (the module whose
    // code makes the call, not the library that holds this class).
    ATL_MODULE_LOCAL INT_PTR DoModalOf(int id, HWND parent, LPARAM init_param) {
        return DoModalIn(AtlResourceInstance(), id, parent, init_param);
    }
    ATL_MODULE_LOCAL HWND CreateOf(int id, HWND parent, LPARAM init_param) {
        return CreateIn(AtlResourceInstance(), id, parent, init_param);
    }
    // The same from the resources of instance.
    INT_PTR DoModalIn(HINSTANCE instance, int id, HWND parent, LPARAM init_param);
    HWND CreateIn(HINSTANCE instance, int id, HWND parent, LPARAM init_param);
    BOOL EndDialog(int result) { return ::EndDialog(m_hWnd, result); }

protected:
    // Binds a dialog made elsewhere (a property page) to the object at its first message and
    // hands it that message; FALSE when no trampoline is free.
    INT_PTR BindAndDispatch(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);

private:
    static INT_PTR StartDialogProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) noexcept;
    static LRESULT Dispatch(void* object, HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
    bool Bind(HWND hwnd);

    DLGPROC thunk_ = nullptr;

    friend struct CWindowImplRegistrar;
};

template <typename T, typename TBase = CWindow>
class CDialogImpl : public CDialogImplBase {
public:
    INT_PTR DoModal(HWND parent = ::GetActiveWindow(), LPARAM init_param = 0) {
        return DoModalOf(T::IDD, parent, init_param);
    }
    HWND Create(HWND parent, LPARAM init_param = 0) { return CreateOf(T::IDD, parent, init_param); }
};

// A dialog that may hold ActiveX controls; they are created by the page's own code here.
template <typename T, typename TBase = CWindow>
class CAxDialogImpl : public CDialogImpl<T, TBase> {};
