// Property sheets and pages in the WTL shape: a page object describes its page and answers the
// sheet's notifications through its handlers; a sheet object collects pages and runs them.
//
//   class CGeneralPage : public CPropertyPageImpl<CGeneralPage> {
//   public:
//       enum { IDD = 256 };
//       BEGIN_MSG_MAP(CGeneralPage)
//           CHAIN_MSG_MAP(CPropertyPageImpl<CGeneralPage>)
//       END_MSG_MAP()
//       int OnApply() { return PSNRET_NOERROR; }
//   };
#pragma once

#include "atl/com_module.h"
#include "atl/window.h"

#include "controls/property_sheet.h"

#include <vector>

template <typename TBase = CWindow>
class CPropertySheetWindowT : public TBase {
public:
    CPropertySheetWindowT(HWND hwnd = nullptr) : TBase(hwnd) {}
    HWND GetActivePage() const { return PropSheet_GetCurrentPageHwnd(this->m_hWnd); }
    int GetActiveIndex() const { return PropSheet_HwndToIndex(this->m_hWnd, GetActivePage()); }
    HWND GetTabControl() const { return PropSheet_GetTabControl(this->m_hWnd); }
    BOOL SetActivePage(int index) { return PropSheet_SetCurSel(this->m_hWnd, nullptr, index); }
    BOOL SetActivePage(HPROPSHEETPAGE page) { return PropSheet_SetCurSel(this->m_hWnd, page, 0); }
    void SetWizardButtons(DWORD flags) { PropSheet_SetWizButtons(this->m_hWnd, flags); }
    void PressButton(int button) { PropSheet_PressButton(this->m_hWnd, button); }
    BOOL Apply() { return PropSheet_Apply(this->m_hWnd); }
    void SetModified(HWND page, BOOL changed = TRUE) {
        if (changed) {
            PropSheet_Changed(this->m_hWnd, page);
        } else {
            PropSheet_UnChanged(this->m_hWnd, page);
        }
    }
    void CancelToClose() { PropSheet_CancelToClose(this->m_hWnd); }
    void SetTitle(LPCWSTR title, UINT style = 0) {
        this->SendMessage(PSM_SETTITLEW, style, reinterpret_cast<LPARAM>(title));
    }
    void SetFinishText(LPCWSTR text) {
        this->SendMessage(PSM_SETFINISHTEXTW, 0, reinterpret_cast<LPARAM>(text));
    }
    INT_PTR GetResult() const { return PropSheet_GetResult(this->m_hWnd); }
};
using CPropertySheetWindow = CPropertySheetWindowT<CWindow>;

// A sheet whose window's messages pass through T's message map (chain to this class's map).
template <typename T, typename TBase = CPropertySheetWindow>
class CPropertySheetImpl : public CWindowImplBase {
public:
    ATL_MODULE_LOCAL explicit CPropertySheetImpl(LPCWSTR title = nullptr, UINT start_page = 0,
                                                 HWND parent = nullptr) {
        m_psh.dwSize = sizeof m_psh;
        m_psh.dwFlags = PSH_USECALLBACK;
        m_psh.hInstance = AtlResourceInstance();
        m_psh.pszCaption = title;
        m_psh.nStartPage = start_page;
        m_psh.hwndParent = parent;
        m_psh.pfnCallback = &CPropertySheetImpl::PropSheetCallback;
    }
    ~CPropertySheetImpl() override {
        // Pages that no sheet took are freed here.
        if (!m_taken) {
            for (HPROPSHEETPAGE page : m_pages) DestroyPropertySheetPage(page);
        }
    }

    // The sheet's own map is empty: T's map chains here.
    BOOL ProcessWindowMessage(HWND, UINT, WPARAM, LPARAM, LRESULT&, DWORD = 0) override {
        return FALSE;
    }

    BOOL AddPage(HPROPSHEETPAGE page) {
        if (page == nullptr || m_hWnd != nullptr) return FALSE;
        m_pages.push_back(page);
        return TRUE;
    }
    BOOL AddPage(LPCPROPSHEETPAGEW page) { return AddPage(CreatePropertySheetPageW(page)); }
    int GetPageCount() const { return static_cast<int>(m_pages.size()); }
    void SetWizardMode() { m_psh.dwFlags |= PSH_WIZARD; }
    void SetActivePage(int index) {
        if (m_hWnd == nullptr) {
            m_psh.nStartPage = static_cast<UINT>(index);
        } else {
            PropSheet_SetCurSel(m_hWnd, nullptr, index);
        }
    }
    CPropertySheetWindow Sheet() const { return CPropertySheetWindow(m_hWnd); }

    // Runs the sheet modally; PropertySheetW's result.
    INT_PTR DoModal(HWND parent = ::GetActiveWindow()) {
        m_psh.dwFlags &= ~PSH_MODELESS;
        const INT_PTR result = Run(parent);
        m_hWnd = nullptr;
        return result;
    }
    // Shows the sheet modelessly; its window, null when it could not be made.
    HWND Create(HWND parent = nullptr) {
        m_psh.dwFlags |= PSH_MODELESS;
        const INT_PTR result = Run(parent);
        return result == -1 || result == 0 ? nullptr : m_hWnd;
    }

    PROPSHEETHEADERW m_psh{};

private:
    INT_PTR Run(HWND parent) {
        if (m_hWnd != nullptr || m_pages.empty()) return -1;
        if (parent != nullptr) m_psh.hwndParent = parent;
        m_psh.dwFlags &= ~PSH_PROPSHEETPAGE;
        m_psh.nPages = static_cast<UINT>(m_pages.size());
        m_psh.phpage = m_pages.data();
        platform::atl::CreatingObject() = static_cast<CWindowImplBase*>(this);
        m_taken = true;  // the sheet releases its pages whatever happens
        const INT_PTR result = ::PropertySheetW(&m_psh);
        platform::atl::CreatingObject() = nullptr;
        return result;
    }
    static int PropSheetCallback(HWND hwnd, UINT message, LPARAM) {
        if (message != PSCB_INITIALIZED) return 0;
        auto* self = static_cast<CWindowImplBase*>(platform::atl::CreatingObject());
        platform::atl::CreatingObject() = nullptr;
        if (self != nullptr) self->SubclassWindow(hwnd);
        return 0;
    }

    std::vector<HPROPSHEETPAGE> m_pages;
    bool m_taken = false;
};

class CPropertySheet : public CPropertySheetImpl<CPropertySheet> {
public:
    using CPropertySheetImpl<CPropertySheet>::CPropertySheetImpl;
};

// A page of template T::IDD whose notifications reach T's handlers:
//   BOOL OnSetActive() (FALSE declines), BOOL OnKillActive() (FALSE keeps the page),
//   int OnApply() (a PSNRET_ value), void OnReset(), BOOL OnQueryCancel() (FALSE keeps the
//   sheet open), int OnWizardBack() / OnWizardNext() (0: the next page, -1: stay, or a page's
//   template id), BOOL OnWizardFinish() (FALSE keeps the wizard open), void OnHelp().
template <typename T, typename TBase = CPropertySheetWindow>
class CPropertyPageImpl : public CDialogImplBase {
public:
    ATL_MODULE_LOCAL explicit CPropertyPageImpl(LPCWSTR title = nullptr) {
        m_psp.dwSize = sizeof m_psp;
        m_psp.dwFlags = PSP_USECALLBACK;
        m_psp.hInstance = AtlResourceInstance();
        m_psp.pszTemplate = MAKEINTRESOURCEW(static_cast<WORD>(T::IDD));
        m_psp.pfnDlgProc = &CPropertyPageImpl::StartPageProc;
        m_psp.lParam = reinterpret_cast<LPARAM>(this);
        m_psp.pfnCallback = &CPropertyPageImpl::PageCallback;
        SetTitle(title);
    }

    BEGIN_MSG_MAP(CPropertyPageImpl)
    MESSAGE_HANDLER(WM_NOTIFY, OnNotify)
    END_MSG_MAP()

    operator PROPSHEETPAGEW*() { return &m_psp; }
    HPROPSHEETPAGE Create() { return CreatePropertySheetPageW(&m_psp); }
    void SetTitle(LPCWSTR title) {
        if (title == nullptr) return;
        m_psp.pszTitle = title;
        m_psp.dwFlags |= PSP_USETITLE;
    }
    void SetHeaderTitle(LPCWSTR title) {
        m_psp.pszHeaderTitle = title;
        m_psp.dwFlags |= PSP_USEHEADERTITLE;
    }
    void SetHeaderSubTitle(LPCWSTR subtitle) {
        m_psp.pszHeaderSubTitle = subtitle;
        m_psp.dwFlags |= PSP_USEHEADERSUBTITLE;
    }
    TBase GetPropertySheet() const { return TBase(::GetParent(m_hWnd)); }
    void SetModified(BOOL changed = TRUE) { GetPropertySheet().SetModified(m_hWnd, changed); }
    void CancelToClose() { GetPropertySheet().CancelToClose(); }

    // The handlers' defaults.
    BOOL OnSetActive() { return TRUE; }
    BOOL OnKillActive() { return TRUE; }
    int OnApply() { return PSNRET_NOERROR; }
    void OnReset() {}
    BOOL OnQueryCancel() { return TRUE; }
    int OnWizardBack() { return 0; }
    int OnWizardNext() { return 0; }
    BOOL OnWizardFinish() { return TRUE; }
    void OnHelp() {}

    LRESULT OnNotify(UINT, WPARAM, LPARAM lparam, BOOL& handled) {
        const auto* notify = reinterpret_cast<const PSHNOTIFY*>(lparam);
        // Only the sheet's own notifications: those of the page's controls go to T's map.
        if (notify == nullptr || notify->hdr.hwndFrom != ::GetParent(m_hWnd)) {
            handled = FALSE;
            return 0;
        }
        T* self = static_cast<T*>(this);
        switch (notify->hdr.code) {
            case PSN_SETACTIVE:
                return self->OnSetActive() ? 0 : -1;
            case PSN_KILLACTIVE:
                return self->OnKillActive() ? FALSE : TRUE;
            case PSN_APPLY:
                return self->OnApply();
            case PSN_RESET:
                self->OnReset();
                return 0;
            case PSN_QUERYCANCEL:
                return self->OnQueryCancel() ? FALSE : TRUE;
            case PSN_WIZBACK:
                return self->OnWizardBack();
            case PSN_WIZNEXT:
                return self->OnWizardNext();
            case PSN_WIZFINISH:
                return self->OnWizardFinish() ? FALSE : TRUE;
            case PSN_HELP:
                self->OnHelp();
                return 0;
        }
        handled = FALSE;
        return 0;
    }

    PROPSHEETPAGEW m_psp{};

private:
    // The page's window binds to the object named by its description at WM_INITDIALOG (the
    // WM_SETFONT before it is left to the dialog manager).
    static INT_PTR StartPageProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
        if (message != WM_INITDIALOG) return FALSE;
        const auto* psp = reinterpret_cast<const PROPSHEETPAGEW*>(lparam);
        auto* self = reinterpret_cast<CPropertyPageImpl*>(psp->lParam);
        return self->BindAndDispatch(hwnd, message, wparam, lparam);
    }
    static UINT PageCallback(HWND, UINT, LPPROPSHEETPAGEW) { return 1; }
};

template <WORD t_wDlgTemplateID>
class CPropertyPage : public CPropertyPageImpl<CPropertyPage<t_wDlgTemplateID>> {
public:
    enum { IDD = t_wDlgTemplateID };
    using CPropertyPageImpl<CPropertyPage<t_wDlgTemplateID>>::CPropertyPageImpl;
};
