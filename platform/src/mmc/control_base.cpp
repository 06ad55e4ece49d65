// What every control keeps of its container: site state, in-place activation of its window
// and the ambient properties the container answers.
#include "atl/ctl.h"

#include "com/guid.h"
#include "com/result.h"

// Links a control to its container through the client site it is given. Setting the site also
// fetches the container's IDispatch, which the ambient getters then ask for colours, locale, user
// mode and display name. Activation takes the in-place site from the same client site, creates the
// control's window under the container's and reports each stage; deactivation undoes those stages
// in reverse. The two activity flags and m_hWndCD are the shared state that makes repeated calls
// harmless and decides whether a view change repaints the window or goes to the advise sink.
CComControlBase::~CComControlBase() = default;

// Clears var first, so the caller must pass an initialised VARIANT. Gives E_FAIL when there is no
// site or the site has no IDispatch.
HRESULT CComControlBase::GetAmbientProperty(DISPID dispid, VARIANT& var) {
    static_cast<void>(VariantClear(&var));
    if (!m_spAmbientDispatch) return E_FAIL;
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    return m_spAmbientDispatch->Invoke(dispid, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET,
                                       &none, &var, nullptr, nullptr);
}

namespace {

// Converts whatever numeric type the container answered to VT_I4, then reinterprets the bits as
// unsigned: a system colour returned as -2147483633 becomes 0x8000000F. value is left alone on
// failure, so a caller can preset a default.
HRESULT AmbientNumber(CComControlBase& control, DISPID dispid, DWORD& value) {
    platform::unique_variant var;
    RETURN_IF_FAILED(control.GetAmbientProperty(dispid, *var.get()));
    platform::unique_variant number;
    RETURN_IF_FAILED(VariantChangeType(number.get(), var.get(), 0, VT_I4));
    value = static_cast<DWORD>(number->lVal);
    return S_OK;
}

}  // namespace

HRESULT CComControlBase::GetAmbientBackColor(OLE_COLOR& color) {
    return AmbientNumber(*this, DISPID_AMBIENT_BACKCOLOR, color);
}

HRESULT CComControlBase::GetAmbientForeColor(OLE_COLOR& color) {
    return AmbientNumber(*this, DISPID_AMBIENT_FORECOLOR, color);
}

HRESULT CComControlBase::GetAmbientLocaleID(LCID& lcid) {
    return AmbientNumber(*this, DISPID_AMBIENT_LOCALEID, lcid);
}

HRESULT CComControlBase::GetAmbientUserMode(BOOL& user_mode) {
    platform::unique_variant var;
    RETURN_IF_FAILED(GetAmbientProperty(DISPID_AMBIENT_USERMODE, *var.get()));
    // Unlike the numeric properties, no conversion is tried. VARIANT_TRUE is -1, so it is mapped
    // to TRUE (1) below.
    if (var->vt != VT_BOOL) return DISP_E_TYPEMISMATCH;
    user_mode = var->boolVal != VARIANT_FALSE ? TRUE : FALSE;
    return S_OK;
}

HRESULT CComControlBase::GetAmbientDisplayName(BSTR& name) {
    name = nullptr;
    platform::unique_variant var;
    RETURN_IF_FAILED(GetAmbientProperty(DISPID_AMBIENT_DISPLAYNAME, *var.get()));
    if (var->vt != VT_BSTR) return DISP_E_TYPEMISMATCH;
    // Releasing the variant keeps its destructor from freeing the string. The caller owns name and
    // frees it with SysFreeString.
    VARIANT taken = var.release();
    name = taken.bstrVal;
    return S_OK;
}

// Both cached interfaces belong to the previous site, so they go before the new one is stored. The
// ambient dispatch is fetched here, the in-place site only at the next InPlaceActivate. A null
// site detaches the control.
HRESULT CComControlBase::IOleObject_SetClientSite(IOleClientSite* pClientSite) {
    m_spInPlaceSite.reset();
    m_spAmbientDispatch.reset();
    m_spClientSite = platform::com_ptr<IOleClientSite>(pClientSite);
    if (m_spClientSite) {
        m_spAmbientDispatch = m_spClientSite.try_query<IDispatch>();
    }
    return S_OK;
}

HRESULT CComControlBase::IOleObject_GetClientSite(IOleClientSite** ppClientSite) {
    if (ppClientSite == nullptr) return E_POINTER;
    *ppClientSite = m_spClientSite.get();
    // The caller gets its own reference; with no site set it gets null and S_OK.
    if (*ppClientSite != nullptr) (*ppClientSite)->AddRef();
    return S_OK;
}

// The save option is ignored. The client site stays set, so the control can be activated again
// afterwards.
HRESULT CComControlBase::IOleObject_Close(DWORD) {
    RETURN_IF_FAILED(IOleInPlaceObject_InPlaceDeactivate());
    m_spAdviseSink.reset();
    return S_OK;
}

// Brings the control to the in-place active state and, for OLEIVERB_UIACTIVATE, on to UI active.
// On a control that is already active only the missing UI step runs, and prcPosRect is not looked
// at.
HRESULT CComControlBase::InPlaceActivate(LONG iVerb, const RECT* prcPosRect) {
    if (!m_spClientSite) return E_UNEXPECTED;
    if (!m_spInPlaceSite) {
        m_spInPlaceSite = m_spClientSite.try_query<IOleInPlaceSite>();
        if (!m_spInPlaceSite) return E_FAIL;
    }
    if (!m_bInPlaceActive) {
        // A site refuses with S_FALSE, which SUCCEEDED would let through, hence the comparison
        // with S_OK.
        if (m_spInPlaceSite->CanInPlaceActivate() != S_OK) return E_FAIL;
        HWND parent = nullptr;
        RETURN_IF_FAILED(m_spInPlaceSite->GetWindow(&parent));
        platform::com_ptr<IOleInPlaceFrame> frame;
        platform::com_ptr<IOleInPlaceUIWindow> document;
        RECT position{};
        RECT clip{};
        OLEINPLACEFRAMEINFO info{};
        info.cb = sizeof info;
        RETURN_IF_FAILED(m_spInPlaceSite->GetWindowContext(frame.put(), document.put(), &position,
                                                           &clip, &info));
        // The caller's rectangle wins over the one the container reported.
        if (prcPosRect != nullptr) position = *prcPosRect;
        m_rcPos = position;
        // Set before the site is called, so a nested activation from the callback or from window
        // creation does not start over. If the window cannot be made, the flag and the site's
        // notification are both taken back.
        m_bInPlaceActive = true;
        m_spInPlaceSite->OnInPlaceActivate();
        if (m_hWndCD == nullptr && CreateControlWindow(parent, position) == nullptr) {
            m_bInPlaceActive = false;
            m_spInPlaceSite->OnInPlaceDeactivate();
            return E_FAIL;
        }
        // Shown without activation, because only the UI-active step below may take the focus.
        if (m_hWndCD != nullptr) ShowWindow(m_hWndCD, SW_SHOWNOACTIVATE);
    }
    if (iVerb == OLEIVERB_UIACTIVATE && !m_bUIActive) {
        m_bUIActive = true;
        m_spInPlaceSite->OnUIActivate();
        if (m_hWndCD != nullptr) SetFocus(m_hWndCD);
    }
    return S_OK;
}

HRESULT CComControlBase::IOleInPlaceObject_UIDeactivate() {
    if (!m_bUIActive) return S_OK;
    m_bUIActive = false;
    if (m_spInPlaceSite) m_spInPlaceSite->OnUIDeactivate(FALSE);
    return S_OK;
}

// Leaves the states in reverse order: UI first, then the window, then the notice to the site. The
// flag is cleared before the window is destroyed, so a nested call returns at once.
HRESULT CComControlBase::IOleInPlaceObject_InPlaceDeactivate() {
    if (!m_bInPlaceActive) return S_OK;
    RETURN_IF_FAILED(IOleInPlaceObject_UIDeactivate());
    m_bInPlaceActive = false;
    // The window may already have gone along with its parent. Clearing the handle makes the next
    // activation create a new one.
    if (m_hWndCD != nullptr && IsWindow(m_hWndCD)) DestroyWindow(m_hWndCD);
    m_hWndCD = nullptr;
    if (m_spInPlaceSite) m_spInPlaceSite->OnInPlaceDeactivate();
    return S_OK;
}

// The clip rectangle is ignored. SetWindowPos wants a size, so left 10 and right 110 give a width
// of 100.
HRESULT CComControlBase::IOleInPlaceObject_SetObjectRects(LPCRECT prcPos, LPCRECT) {
    if (prcPos == nullptr) return E_POINTER;
    m_rcPos = *prcPos;
    if (m_hWndCD != nullptr) {
        SetWindowPos(m_hWndCD, nullptr, prcPos->left, prcPos->top, prcPos->right - prcPos->left,
                     prcPos->bottom - prcPos->top, SWP_NOZORDER | SWP_NOACTIVATE);
    }
    return S_OK;
}

// FALSE tells the caller that the message was not used and still needs its normal handling.
BOOL CComControlBase::PreTranslateAccelerator(LPMSG, HRESULT& hRet) {
    hRet = S_OK;
    return FALSE;
}

HRESULT CComControlBase::AmbientPropertyChanged(DISPID) { return S_OK; }

HRESULT CComControlBase::FireViewChange() {
    // An active control repaints its own window; otherwise the container draws it, so the sink is
    // told that the whole content (index -1) changed.
    if (m_bInPlaceActive && m_hWndCD != nullptr) {
        InvalidateRect(m_hWndCD, nullptr, TRUE);
        return S_OK;
    }
    if (m_spAdviseSink) m_spAdviseSink->OnViewChange(DVASPECT_CONTENT, -1);
    return S_OK;
}
