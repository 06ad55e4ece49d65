// A module with an ATL module object whose own code makes a modal dialog, a modeless dialog and
// a window through the window classes of the platform's library.
#include "atl/com_module.h"
#include "atl/window.h"

namespace {

class CWindowModule : public CAtlDllModuleT<CWindowModule> {};
CWindowModule _AtlModule;

class CModuleDialog : public CDialogImpl<CModuleDialog> {
public:
    enum { IDD = 300 };
    BEGIN_MSG_MAP(CModuleDialog)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    END_MSG_MAP()
    // A modal run ends at once with the length of the caption the template gave.
    LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL&) {
        if (modal) EndDialog(GetWindowTextLengthW(m_hWnd) + 1);
        return TRUE;
    }
    bool modal = false;
};

class CModuleWindow : public CWindowImpl<CModuleWindow> {
public:
    DECLARE_WND_CLASS(L"WindowModuleWindow")
    BEGIN_MSG_MAP(CModuleWindow)
    MESSAGE_HANDLER(WM_APP, OnApp)
    END_MSG_MAP()
    LRESULT OnApp(UINT, WPARAM, LPARAM, BOOL&) { return 1; }
};

CModuleDialog modeless;
CModuleWindow window;

}  // namespace

// The module's own handle.
extern "C" HINSTANCE WindowModuleInstance() { return _AtlModule.GetModuleInstance(); }

// Runs dialog 300 modally; its result (-1 when it could not be made).
extern "C" INT_PTR WindowModuleDoModal() {
    CModuleDialog dialog;
    dialog.modal = true;
    return dialog.DoModal(nullptr);
}

// Makes dialog 300 modeless and the module's window; null when one could not be made.
extern "C" HWND WindowModuleDialog() { return modeless.Create(nullptr); }
extern "C" HWND WindowModuleWindow() {
    return window.Create(nullptr, CWindow::rcDefault, L"Окно модуля", WS_POPUP);
}

// Destroys what the two calls above made.
extern "C" void WindowModuleDestroy() {
    if (modeless.m_hWnd != nullptr) modeless.DestroyWindow();
    if (window.m_hWnd != nullptr) window.DestroyWindow();
}
