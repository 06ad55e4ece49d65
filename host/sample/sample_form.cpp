// The sample's form: a window of edits, buttons and a million-row owner-data list, activated
// in place as a control; its property sheet and its wait dialog.
#include "sample_form.h"

#include "sample_snapin.h"

#include "ole/in_place_window.h"

#include "controls/common_controls.h"
#include "controls/list_view.h"
#include "controls/property_sheet.h"
#include "user/control_messages.h"
#include "user/controls.h"
#include "user/dialog.h"
#include "user/draw.h"
#include "user/geometry.h"
#include "user/message.h"
#include "user/resource_loaders.h"
#include "user/timer.h"
#include "user/window.h"

#include <cwchar>
#include <new>
#include <string>

namespace host::sample {
namespace {

using platform::com_ptr;

constexpr const wchar_t* kFormClass = L"SampleForm";
constexpr int kPageDialog = 500;
constexpr int kPageEdit = 501;
constexpr int kWaitDialog = 510;
constexpr UINT_PTR kWaitTimer = 1;

// ---- The form's dialogs.

INT_PTR WaitProcedure(HWND dialog, UINT message, WPARAM wparam, LPARAM) noexcept {
    if (message == WM_INITDIALOG) return TRUE;
    // Cancel is the only way this dialog ends; Escape reaches it as the same command. That is why
    // the form can report a cancelled operation without looking at the dialog's result.
    if (message == WM_COMMAND && LOWORD(wparam) == IDCANCEL) {
        EndDialog(dialog, IDCANCEL);
        return TRUE;
    }
    return FALSE;
}

// The form's handle travels in the page structure's lParam, is stored in DWLP_USER when the page
// is created, and is read back on PSN_APPLY to write the status text.
INT_PTR PageProcedure(HWND page, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
    if (message == WM_INITDIALOG) {
        const auto* psp = reinterpret_cast<const PROPSHEETPAGEW*>(lparam);
        SetWindowLongPtrW(page, DWLP_USER, psp->lParam);
        return TRUE;
    }
    if (message == WM_COMMAND && LOWORD(wparam) == kPageEdit && HIWORD(wparam) == EN_CHANGE) {
        // Tells the sheet, which is the page's parent, that there is something to apply, and so
        // enables its Apply button.
        PropSheet_Changed(GetParent(page), page);
        return TRUE;
    }
    if (message != WM_NOTIFY) return FALSE;
    const auto* notify = reinterpret_cast<const PSHNOTIFY*>(lparam);
    if (notify->hdr.code != PSN_APPLY) return FALSE;
    auto* form = reinterpret_cast<HWND>(GetWindowLongPtrW(page, DWLP_USER));
    // Holds 255 characters and the terminator; longer input is cut.
    wchar_t text[256] = {};
    GetDlgItemTextW(page, kPageEdit, text, 256);
    SetDlgItemTextW(form, kStatusText, (std::wstring(L"Применено: ") + text).c_str());
    // A dialog procedure's return value only says that the message was handled. The answer to the
    // notification goes through DWLP_MSGRESULT, where PSNRET_NOERROR lets the sheet accept the
    // change and close.
    SetWindowLongPtrW(page, DWLP_MSGRESULT, PSNRET_NOERROR);
    return TRUE;
}

void ShowProperties(HWND form) {
    PROPSHEETPAGEW page{};
    page.dwSize = sizeof page;
    page.pszTemplate = MAKEINTRESOURCEW(kPageDialog);
    page.pfnDlgProc = &PageProcedure;
    page.lParam = reinterpret_cast<LPARAM>(form);
    PROPSHEETHEADERW header{};
    header.dwSize = sizeof header;
    // PSH_PROPSHEETPAGE makes the sheet build the page from the structure in ppsp, so no page
    // handle is created here. The call is modal, so the local structures last long enough.
    header.dwFlags = PSH_PROPSHEETPAGE | PSH_PROPTITLE;
    header.hwndParent = GetAncestor(form, GA_ROOT);
    header.pszCaption = L"Образец";
    header.nPages = 1;
    header.ppsp = &page;
    PropertySheetW(&header);
}

// The id goes in the menu argument, as Windows expects for a child window. Labels that are never
// looked up pass -1.
HWND Child(HWND form, const wchar_t* window_class, const wchar_t* text, DWORD style, int id, int x,
           int y, int width, int height) {
    return CreateWindowExW(0, window_class, text, WS_CHILD | WS_VISIBLE | style, x, y, width,
                           height, form, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr,
                           nullptr);
}

// Lays the controls out once from the size at creation. A form of 800 by 600 gets a list 780 wide
// and 468 high, from y 122 to 590, leaving a margin of 10 on each side and at the bottom.
void MakeFormControls(HWND form, int width, int height) {
    Child(form, L"STATIC", L"Имя:", SS_LEFT, -1, 10, 12, 76, 16);
    Child(form, L"EDIT", L"", WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, kNameEdit, 90, 10, 220, 20);
    Child(form, L"STATIC", L"Пароль:", SS_LEFT, -1, 10, 40, 76, 16);
    Child(form, L"EDIT", L"", WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL | ES_PASSWORD, kPasswordEdit,
          90, 38, 220, 20);
    Child(form, L"BUTTON", L"Свойства...", WS_TABSTOP | BS_PUSHBUTTON, kPropertiesButton, 10, 68,
          110, 24);
    Child(form, L"BUTTON", L"Подождать", WS_TABSTOP | BS_PUSHBUTTON, kWaitButton, 130, 68, 110, 24);
    // The button exists only if a caption was set before the form was created; a later
    // SetFormCommand does not add one.
    if (!FormCommandCaption().empty()) {
        Child(form, L"BUTTON", FormCommandCaption().c_str(), WS_TABSTOP | BS_PUSHBUTTON,
              kCommandButton, 250, 68, 160, 24);
    }
    Child(form, L"STATIC", L"", SS_LEFT, kStatusText, 10, 100, width - 20, 16);
    HWND list = Child(form, WC_LISTVIEWW, L"", WS_BORDER | WS_TABSTOP | LVS_REPORT | LVS_OWNERDATA,
                      kRowList, 10, 122, width - 20, height - 132);
    LVCOLUMNW column{};
    column.mask = LVCF_TEXT | LVCF_WIDTH;
    column.cx = 220;
    column.pszText = const_cast<LPWSTR>(L"Строка");
    SendMessageW(list, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&column));
    // An owner-data list stores just this count. Row text is asked for through LVN_GETDISPINFOW
    // when a row is drawn, so a huge list costs no memory per row.
    SendMessageW(list, LVM_SETITEMCOUNT, kListRows, 0);
}

LRESULT FormProcedure(HWND form, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
    const FormExtras& extras = CurrentFormExtras();
    LRESULT taken = 0;
    // The extras see each message before the form does, except WM_CREATE, during which their own
    // controls are made. Messages such as WM_NCCREATE arrive even earlier, so the hook must cope
    // with a form it has not set up yet.
    if (message != WM_CREATE && extras.message &&
        extras.message(form, message, wparam, lparam, &taken)) {
        return taken;
    }
    switch (message) {
        case WM_CREATE: {
            const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
            MakeFormControls(form, create->cx, create->cy);
            // Runs after the form's own controls exist, so the extras are added behind them in tab
            // order.
            if (extras.make) extras.make(form);
            return 0;
        }
        case WM_COMMAND:
            if (HIWORD(wparam) != BN_CLICKED) break;
            if (LOWORD(wparam) == kPropertiesButton) {
                ShowProperties(form);
                return 0;
            }
            if (LOWORD(wparam) == kCommandButton) {
                RunFormCommand(form);
                return 0;
            }
            if (LOWORD(wparam) == kWaitButton) {
                SetDlgItemTextW(form, kStatusText, L"Ожидание...");
                // The wait starts from a timer so that the click returns first and the status text
                // can be painted. Another click before it fires restarts the same timer instead of
                // adding a second.
                SetTimer(form, kWaitTimer, kWaitDelayMilliseconds, nullptr);
                return 0;
            }
            break;
        case WM_TIMER:
            if (wparam != kWaitTimer) break;
            // A timer repeats, and the dialog's modal loop goes on dispatching this window's
            // messages. Left running, it would open further dialogs on top of the first.
            KillTimer(form, kWaitTimer);
            DialogBoxParamW(nullptr, MAKEINTRESOURCEW(kWaitDialog), GetAncestor(form, GA_ROOT),
                            &WaitProcedure, 0);
            SetDlgItemTextW(form, kStatusText, L"Операция отменена");
            return 0;
        case WM_NOTIFY: {
            const auto* header = reinterpret_cast<const NMHDR*>(lparam);
            if (header->code != LVN_GETDISPINFOW) break;
            auto* info = reinterpret_cast<NMLVDISPINFOW*>(lparam);
            if ((info->item.mask & LVIF_TEXT) != 0 && info->item.pszText != nullptr) {
                // Writes into the list's own buffer within its stated length. Rows count from
                // zero, so item 41 reads "Строка 42".
                swprintf(info->item.pszText, info->item.cchTextMax, L"Строка %d",
                         info->item.iItem + 1);
            }
            return 0;
        }
        default:
            break;
    }
    return DefWindowProcW(form, message, wparam, lparam);
}

bool RegisterFormClass() {
    // Registered on the first call only. The outcome is remembered, so a failure is not retried
    // and each later form creation fails too.
    static const bool registered = [] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = &FormProcedure;
        wc.lpszClassName = kFormClass;
        // A system colour is passed as a brush by its index plus one, since zero would mean no
        // background.
        wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
        return RegisterClassExW(&wc) != 0;
    }();
    return registered;
}

// The form, activated in place in the result pane.
class SampleForm final : public platform::InPlaceWindowControl<> {
private:
    HWND CreateControlWindow(HWND parent, const RECT& rect) noexcept override {
        if (!RegisterFormClass()) return nullptr;
        // The rectangle holds edges while the call takes a size, hence the subtractions.
        // WS_CLIPCHILDREN keeps the background from being painted over the controls.
        return CreateWindowExW(0, kFormClass, L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN,
                               rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                               parent, nullptr, nullptr, nullptr);
    }
    const CLSID& ControlClassId() const noexcept override { return kSampleForm; }
};

}  // namespace

HRESULT CreateSampleForm(REFIID riid, void** out) {
    com_ptr<SampleForm> form;
    form.attach(new (std::nothrow) SampleForm());
    if (!form) return E_OUTOFMEMORY;
    // The caller gets its own reference from QueryInterface and the local one is dropped on
    // return. If the interface is refused, that frees the form.
    return form->QueryInterface(riid, out);
}

}  // namespace host::sample
