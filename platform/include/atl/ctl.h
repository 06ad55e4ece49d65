// Control shapes in the ATL form: the site state and ambient properties of a control
// (CComControlBase), windowed and composite controls (CComControl, CComCompositeControl over a
// dialog resource) and the implementations of the interfaces a container calls on them.
//
//   class CStatePage : public CComObjectRootEx<CComSingleThreadModel>,
//                      public IPersistStreamInitImpl<CStatePage>, public
//                      IOleControlImpl<CStatePage>, public IOleObjectImpl<CStatePage>, public
//                      IOleInPlaceActiveObjectImpl<CStatePage>, public
//                      IViewObjectExImpl<CStatePage>, public
//                      IOleInPlaceObjectWindowlessImpl<CStatePage>, public CComCoClass<CStatePage,
//                      &CLSID_StatePage>, public CComCompositeControl<CStatePage> {
//   public:
//       enum { IDD = 103 };
//       BEGIN_MSG_MAP(CStatePage)
//           CHAIN_MSG_MAP(CComCompositeControl<CStatePage>)
//       END_MSG_MAP()
//   };
#pragma once

#include "atl/com_object.h"
#include "atl/dispatch_impl.h"
#include "atl/window.h"
#include "gdi/wingdi.h"
#include "ole/ole_control.h"
#include "ole/persist.h"

#include "com/dispatch.h"
#include "com/owners.h"
#include "com/task_memory.h"
#include "com/variant.h"
#include "kernel/lcid.h"
#include "user/control_messages.h"
#include "user/dialog.h"
#include "user/geometry.h"
#include "user/input.h"
#include "user/paint.h"
#include "user/rect.h"

#include <type_traits>

// The misc status bits GetMiscStatus gives for the class.
#define DECLARE_OLEMISC_STATUS(x) \
    static DWORD _GetMiscStatus() noexcept { return x; }

// What every control keeps of its container: the sites, the position, the flags of its state,
// and the ambient properties read through the client site's IDispatch.
class CComControlBase {
public:
    // Only the reference is bound here. CComControl passes the m_hWnd of a base constructed after
    // this one, so the handle must not be read in this constructor.
    explicit CComControlBase(HWND& h) noexcept : m_hWndCD(h) {}
    virtual ~CComControlBase();
    // A copy would have its m_hWndCD bound to the window handle of the control it was copied from.
    CComControlBase(const CComControlBase&) = delete;
    CComControlBase& operator=(const CComControlBase&) = delete;

    // Static, not virtual: the callers name T::_GetMiscStatus, so a DECLARE_OLEMISC_STATUS in the
    // control hides this default of no bits at compile time.
    static DWORD _GetMiscStatus() noexcept { return 0; }

    // An ambient property of the container into var (cleared first); E_FAIL without a site
    // that answers, DISP_E_MEMBERNOTFOUND for one it lacks.
    HRESULT GetAmbientProperty(DISPID dispid, VARIANT& var);
    HRESULT GetAmbientBackColor(OLE_COLOR& color);
    HRESULT GetAmbientForeColor(OLE_COLOR& color);
    HRESULT GetAmbientLocaleID(LCID& lcid);
    HRESULT GetAmbientUserMode(BOOL& user_mode);
    HRESULT GetAmbientDisplayName(BSTR& name);

    // The three IOleObject_ methods are reached through static_cast<T*> in IOleObjectImpl, so a
    // control can hide one without touching the interface's vtable. Setting the site has three
    // callers: SetClientSite, DoVerb and QuickActivate.
    HRESULT IOleObject_SetClientSite(IOleClientSite* pClientSite);
    HRESULT IOleObject_GetClientSite(IOleClientSite** ppClientSite);
    HRESULT IOleObject_Close(DWORD dwSaveOption);
    // Makes the window a child of the site's window (at prcPosRect, or where the site says)
    // and tells the site; S_OK when it is active already.
    HRESULT InPlaceActivate(LONG iVerb, const RECT* prcPosRect = nullptr);
    HRESULT IOleInPlaceObject_InPlaceDeactivate();
    HRESULT IOleInPlaceObject_UIDeactivate();
    HRESULT IOleInPlaceObject_SetObjectRects(LPCRECT prcPos, LPCRECT prcClip);

    // The window made for in-place activation; null on failure.
    virtual HWND CreateControlWindow(HWND hWndParent, RECT& rcPos) = 0;
    // A key before the container has it: TRUE with hRet when the control used it.
    virtual BOOL PreTranslateAccelerator(LPMSG pMsg, HRESULT& hRet);
    // The container changed an ambient property (IOleControl::OnAmbientPropertyChange).
    virtual HRESULT AmbientPropertyChanged(DISPID dispid);

    // Any nonzero BOOL is stored as true. Both persistence templates read this one flag for
    // IsDirty, so a control offering both gives the same answer through each.
    void SetDirty(BOOL dirty) noexcept { m_bRequiresSave = dirty != FALSE; }
    BOOL GetDirty() const noexcept { return m_bRequiresSave ? TRUE : FALSE; }
    // Asks the container to redraw the control.
    HRESULT FireViewChange();

    // DoVerb fills this from its own argument only while it is empty, and TranslateAccelerator
    // queries it for the container's IOleControlSite.
    platform::com_ptr<IOleClientSite> m_spClientSite;
    platform::com_ptr<IOleInPlaceSite> m_spInPlaceSite;
    platform::com_ptr<IDispatch> m_spAmbientDispatch;
    // Holds a single sink: a second SetAdvise replaces the first.
    platform::com_ptr<IAdviseSink> m_spAdviseSink;
    // A reference to the window class's own handle, so it follows the creation and the end of the
    // window without being updated here.
    HWND& m_hWndCD;
    RECT m_rcPos{};
    // One extent shared by IOleObject, IViewObjectEx and IQuickActivate. It is zero until the
    // container sets it and is stored as received, without conversion to pixels.
    SIZEL m_sizeExtent{};
    // Counts nested FreezeEvents calls; it never drops below zero there.
    int m_nFreezeEvents = 0;
    // IViewObjectExImpl::Draw succeeds only while this is set.
    bool m_bInPlaceActive = false;
    bool m_bUIActive = false;
    bool m_bRequiresSave = false;
    bool m_bWndLess = false;
};

// A windowed control whose window is a WinBase (a CWindowImpl by default).
template <class T, class WinBase = CWindowImpl<T>>
class CComControl : public CComControlBase, public WinBase {
public:
    // CComControlBase is the first base, so m_hWnd is not yet initialised at this point; binding a
    // reference to it is allowed, reading it is not. The this-> is needed because m_hWnd comes
    // from a base that depends on the template arguments.
    CComControl() noexcept : CComControlBase(this->m_hWnd) {}
    HWND CreateControlWindow(HWND hWndParent, RECT& rcPos) override {
        // Decided at compile time because the two kinds of window differ in the signature of
        // Create: the dialog form takes no rectangle, and the branch not taken is never
        // instantiated.
        if constexpr (std::is_base_of_v<CDialogImplBase, WinBase>) {
            HWND hwnd = WinBase::Create(hWndParent);
            if (hwnd != nullptr) {
                // A dialog gets its size from its template, so it is moved into the container's
                // rectangle afterwards. For rcPos {10, 20, 110, 70} the window goes to (10, 20)
                // with width 100 and height 50. SWP_NOZORDER makes the null insert-after handle
                // ignored, and SWP_NOACTIVATE leaves activation where it was.
                SetWindowPos(hwnd, nullptr, rcPos.left, rcPos.top, rcPos.right - rcPos.left,
                             rcPos.bottom - rcPos.top, SWP_NOZORDER | SWP_NOACTIVATE);
            }
            return hwnd;
        } else {
            return WinBase::Create(hWndParent, rcPos);
        }
    }
};

// A control made of dialog resource T::IDD: the dialog is its window, painted in the ambient
// background colour, Tab and arrow keys moving between its items.
template <class T>
class CComCompositeControl : public CComControl<T, CAxDialogImpl<T>> {
public:
    // The brush belongs to this object, and the system does not free a brush returned from
    // WM_CTLCOLORDLG, so it is released here.
    ~CComCompositeControl() override {
        if (m_hbrBackground != nullptr) DeleteObject(m_hbrBackground);
    }

    HWND CreateControlWindow(HWND hWndParent, RECT& rcPos) override {
        HWND hwnd = CComControl<T, CAxDialogImpl<T>>::CreateControlWindow(hWndParent, rcPos);
        if (hwnd == nullptr) return nullptr;
        // Shows the dialog even when its template lacks the visible style, without taking
        // activation from the container's window.
        ShowWindow(hwnd, SW_SHOWNOACTIVATE);
        // The result is dropped on purpose: a container without an ambient background colour still
        // gets its window, which then keeps the default dialog background.
        static_cast<void>(RefreshBackground());
        return hwnd;
    }
    HRESULT AmbientPropertyChanged(DISPID dispid) override {
        // By OLE convention DISPID_UNKNOWN says that several properties may have changed, so the
        // colour is read again for it too.
        if (dispid == DISPID_AMBIENT_BACKCOLOR || dispid == DISPID_UNKNOWN) {
            // On failure the old brush stays in use, nothing is repainted and the error goes back
            // through OnAmbientPropertyChange.
            RETURN_IF_FAILED(RefreshBackground());
            // Erasing is requested because the background is what changed. Without a window only
            // the brush is updated, and CreateControlWindow reads the colour again when it makes
            // one.
            if (this->m_hWnd != nullptr) InvalidateRect(this->m_hWnd, nullptr, TRUE);
        }
        return S_OK;
    }
    // The return value decides the route of the key in
    // IOleInPlaceActiveObjectImpl::TranslateAccelerator: TRUE ends it there with hRet, FALSE
    // offers it to the container's control site.
    BOOL PreTranslateAccelerator(LPMSG pMsg, HRESULT& hRet) override {
        hRet = S_OK;
        if (this->m_hWnd == nullptr || pMsg == nullptr) return FALSE;
        // The arrow keys have consecutive codes, VK_LEFT 0x25, VK_UP 0x26, VK_RIGHT 0x27 and
        // VK_DOWN 0x28, so one range test covers them. Enter and Escape are left out;
        // IsDialogMessageW would turn them into the dialog's default button and cancel commands
        // instead of leaving them to the container.
        if (pMsg->message == WM_KEYDOWN && (pMsg->wParam == static_cast<WPARAM>(VK_TAB) ||
                                            (pMsg->wParam >= static_cast<WPARAM>(VK_LEFT) &&
                                             pMsg->wParam <= static_cast<WPARAM>(VK_DOWN)))) {
            // IsDialogMessageW dispatches the message itself when it processes it, so after TRUE
            // the caller must not translate or dispatch it again.
            return IsDialogMessageW(this->m_hWnd, pMsg);
        }
        return FALSE;
    }

    // A control with a message map of its own has to chain to this one, or WM_CTLCOLORDLG never
    // reaches the handler and the ambient colour is not painted.
    BEGIN_MSG_MAP(CComCompositeControl)
    MESSAGE_HANDLER(WM_CTLCOLORDLG, OnCtlColorDlg)
    END_MSG_MAP()

    LRESULT OnCtlColorDlg(UINT, WPARAM, LPARAM, BOOL& bHandled) {
        // No colour has been read yet; clearing bHandled lets the message go on to default
        // processing, which paints the standard background.
        if (m_hbrBackground == nullptr) {
            bHandled = FALSE;
            return 0;
        }
        // The caller only borrows the brush; it stays owned by this object.
        return reinterpret_cast<LRESULT>(m_hbrBackground);
    }

    // The ambient background colour in use (0xFFFFFFFF before one was read).
    OLE_COLOR m_clrBackground = 0xFFFFFFFF;
    // Owned; replaced by RefreshBackground and deleted in the destructor. Null means that the
    // default background is used.
    HBRUSH m_hbrBackground = nullptr;

private:
    // Reads the colour and builds the new brush before touching the members, so that a failure at
    // either step leaves the old brush and colour together and usable.
    HRESULT RefreshBackground() {
        OLE_COLOR color = 0;
        RETURN_IF_FAILED(this->GetAmbientBackColor(color));
        HBRUSH brush = CreateSolidBrush(color);
        if (brush == nullptr) return E_OUTOFMEMORY;
        // The old brush goes only once its replacement exists, since OnCtlColorDlg may hand out
        // m_hbrBackground at the next paint.
        if (m_hbrBackground != nullptr) DeleteObject(m_hbrBackground);
        m_hbrBackground = brush;
        m_clrBackground = color;
        return S_OK;
    }
};

// IOleObject of a control: the client site, in-place activation by verb, extents and status.
template <class T>
class IOleObjectImpl : public IOleObject {
public:
    // The interface methods are noexcept, so an exception leaving one would end the process; here
    // and in the other forwarding methods the try block with CATCH_RETURN keeps it inside.
    HRESULT SetClientSite(IOleClientSite* pClientSite) noexcept override {
        try {
            return static_cast<T*>(this)->IOleObject_SetClientSite(pClientSite);
        }
        CATCH_RETURN()
    }
    HRESULT GetClientSite(IOleClientSite** ppClientSite) noexcept override {
        return static_cast<T*>(this)->IOleObject_GetClientSite(ppClientSite);
    }
    HRESULT SetHostNames(LPCOLESTR, LPCOLESTR) noexcept override { return S_OK; }
    HRESULT Close(DWORD dwSaveOption) noexcept override {
        try {
            return static_cast<T*>(this)->IOleObject_Close(dwSaveOption);
        }
        CATCH_RETURN()
    }
    HRESULT SetMoniker(DWORD, IMoniker*) noexcept override { return E_NOTIMPL; }
    HRESULT GetMoniker(DWORD, DWORD, IMoniker** ppmk) noexcept override {
        // COM callers may look at an out pointer even after a failure, so it is nulled first; the
        // other unimplemented methods with out parameters do the same.
        if (ppmk != nullptr) *ppmk = nullptr;
        return E_NOTIMPL;
    }
    HRESULT InitFromData(IDataObject*, BOOL, DWORD) noexcept override { return E_NOTIMPL; }
    HRESULT GetClipboardData(DWORD, IDataObject** ppDataObject) noexcept override {
        if (ppDataObject != nullptr) *ppDataObject = nullptr;
        return E_NOTIMPL;
    }
    HRESULT DoVerb(LONG iVerb, LPMSG, IOleClientSite* pActiveSite, LONG, HWND,
                   LPCRECT lprcPosRect) noexcept override {
        T* self = static_cast<T*>(this);
        try {
            // The site passed with the verb is only a fallback: one set earlier through
            // SetClientSite is kept. It has to be in place before the switch, because activation
            // works through the client site.
            if (!self->m_spClientSite && pActiveSite != nullptr) {
                RETURN_IF_FAILED(self->IOleObject_SetClientSite(pActiveSite));
            }
            switch (iVerb) {
                // All four verbs take the same path; iVerb is passed on so that InPlaceActivate
                // can still tell them apart. A null lprcPosRect is allowed and leaves the position
                // to the site.
                case OLEIVERB_PRIMARY:
                case OLEIVERB_SHOW:
                case OLEIVERB_INPLACEACTIVATE:
                case OLEIVERB_UIACTIVATE:
                    return self->InPlaceActivate(iVerb, lprcPosRect);
                case OLEIVERB_HIDE:
                    // Hiding changes only the window's visibility and leaves the activation flags
                    // alone. With no window there is nothing to hide, which counts as success.
                    if (self->m_hWndCD != nullptr) ShowWindow(self->m_hWndCD, SW_HIDE);
                    return S_OK;
                case OLEIVERB_DISCARDUNDOSTATE:
                    // No undo state is kept here, so there is nothing to discard.
                    return S_OK;
                default:
                    // Positive numbers are a control's own verbs and negative ones are predefined
                    // by OLE. Verb 5 gives OLEOBJ_S_INVALIDVERB, a success code that a FAILED test
                    // does not catch, while OLEIVERB_OPEN (-2) gives E_NOTIMPL.
                    return iVerb > 0 ? OLEOBJ_S_INVALIDVERB : E_NOTIMPL;
            }
        }
        CATCH_RETURN()
    }
    HRESULT EnumVerbs(IEnumOLEVERB** ppEnumOleVerb) noexcept override {
        if (ppEnumOleVerb != nullptr) *ppEnumOleVerb = nullptr;
        // There is no list of verbs to enumerate, though DoVerb still answers the standard ones
        // above.
        return OLEOBJ_E_NOVERBS;
    }
    HRESULT Update() noexcept override { return S_OK; }
    HRESULT IsUpToDate() noexcept override { return S_OK; }
    HRESULT GetUserClassID(CLSID* pClsid) noexcept override {
        if (pClsid == nullptr) return E_POINTER;
        *pClsid = T::GetObjectCLSID();
        return S_OK;
    }
    HRESULT GetUserType(DWORD, LPOLESTR* pszUserType) noexcept override {
        if (pszUserType != nullptr) *pszUserType = nullptr;
        return E_NOTIMPL;
    }
    HRESULT SetExtent(DWORD dwDrawAspect, SIZEL* psizel) noexcept override {
        if (psizel == nullptr) return E_POINTER;
        // Only the content aspect has an extent; icon, thumbnail and print aspects are refused and
        // leave the stored value unchanged.
        if (dwDrawAspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
        // Only records the size. The window is not resized here; its rectangle arrives separately
        // through SetObjectRects.
        static_cast<T*>(this)->m_sizeExtent = *psizel;
        return S_OK;
    }
    HRESULT GetExtent(DWORD dwDrawAspect, SIZEL* psizel) noexcept override {
        if (psizel == nullptr) return E_POINTER;
        if (dwDrawAspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
        *psizel = static_cast<T*>(this)->m_sizeExtent;
        return S_OK;
    }
    HRESULT Advise(IAdviseSink*, DWORD* pdwConnection) noexcept override {
        // Zero is the conventional value for no connection, so a caller that ignores the error
        // does not keep a stray cookie.
        if (pdwConnection != nullptr) *pdwConnection = 0;
        return E_NOTIMPL;
    }
    HRESULT Unadvise(DWORD) noexcept override { return E_NOTIMPL; }
    HRESULT EnumAdvise(IEnumSTATDATA** ppenumAdvise) noexcept override {
        if (ppenumAdvise != nullptr) *ppenumAdvise = nullptr;
        return E_NOTIMPL;
    }
    // The aspect is ignored: the class has one set of status bits, also reported by QuickActivate.
    HRESULT GetMiscStatus(DWORD, DWORD* pdwStatus) noexcept override {
        if (pdwStatus == nullptr) return E_POINTER;
        *pdwStatus = T::_GetMiscStatus();
        return S_OK;
    }
    HRESULT SetColorScheme(LOGPALETTE*) noexcept override { return E_NOTIMPL; }
};

// IOleInPlaceObjectWindowless of a windowed control: its window, deactivation, position.
template <class T>
class IOleInPlaceObjectWindowlessImpl : public IOleInPlaceObjectWindowless {
public:
    HRESULT GetWindow(HWND* phwnd) noexcept override {
        if (phwnd == nullptr) return E_POINTER;
        *phwnd = static_cast<T*>(this)->m_hWndCD;
        // Before the window is created the caller gets E_FAIL together with a null handle.
        return *phwnd != nullptr ? S_OK : E_FAIL;
    }
    HRESULT ContextSensitiveHelp(BOOL) noexcept override { return E_NOTIMPL; }
    HRESULT InPlaceDeactivate() noexcept override {
        try {
            return static_cast<T*>(this)->IOleInPlaceObject_InPlaceDeactivate();
        }
        CATCH_RETURN()
    }
    HRESULT UIDeactivate() noexcept override {
        try {
            return static_cast<T*>(this)->IOleInPlaceObject_UIDeactivate();
        }
        CATCH_RETURN()
    }
    HRESULT SetObjectRects(LPCRECT lprcPosRect, LPCRECT lprcClipRect) noexcept override {
        try {
            return static_cast<T*>(this)->IOleInPlaceObject_SetObjectRects(lprcPosRect,
                                                                           lprcClipRect);
        }
        CATCH_RETURN()
    }
    HRESULT ReactivateAndUndo() noexcept override { return E_NOTIMPL; }
    HRESULT OnWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam,
                            LRESULT* plResult) noexcept override {
        if (plResult == nullptr) return E_POINTER;
        *plResult = 0;
        T* self = static_cast<T*>(this);
        try {
            // Runs the control's message map directly, without going through the window procedure.
            // S_FALSE tells the container that no handler took the message and that it should do
            // the default processing; *plResult was zeroed above for that case.
            return self->ProcessWindowMessage(self->m_hWndCD, msg, wParam, lParam, *plResult)
                       ? S_OK
                       : S_FALSE;
        }
        CATCH_RETURN()
    }
    HRESULT GetDropTarget(IDropTarget** ppDropTarget) noexcept override {
        if (ppDropTarget != nullptr) *ppDropTarget = nullptr;
        return E_NOTIMPL;
    }
};

// IOleInPlaceActiveObject: keys go to the control's PreTranslateAccelerator, then to the
// container's control site.
template <class T>
class IOleInPlaceActiveObjectImpl : public IOleInPlaceActiveObject {
public:
    HRESULT GetWindow(HWND* phwnd) noexcept override {
        if (phwnd == nullptr) return E_POINTER;
        *phwnd = static_cast<T*>(this)->m_hWndCD;
        return *phwnd != nullptr ? S_OK : E_FAIL;
    }
    HRESULT ContextSensitiveHelp(BOOL) noexcept override { return E_NOTIMPL; }
    HRESULT TranslateAccelerator(LPMSG lpmsg) noexcept override {
        if (lpmsg == nullptr) return E_POINTER;
        T* self = static_cast<T*>(this);
        try {
            HRESULT hr = S_OK;
            // The control has the first chance at the key, and hr is meaningful only when it
            // returns TRUE.
            if (self->PreTranslateAccelerator(lpmsg, hr)) return hr;
            // The template keyword is required because the type of m_spClientSite depends on T.
            platform::com_ptr<IOleControlSite> site =
                self->m_spClientSite.template try_query<IOleControlSite>();
            // S_FALSE means the key was not used, so the container goes on handling it normally.
            if (!site) return S_FALSE;
            // Builds the KEYMOD bits that IOleControlSite expects: Shift 1, Ctrl 2, Alt 4, so
            // Ctrl+Shift gives 3. GetKeyState sets the high bit of its SHORT for a key held down,
            // which makes the value negative; a key that is merely toggled gives 1 and is not
            // counted.
            DWORD modifiers = 0;
            if (GetKeyState(VK_SHIFT) < 0) modifiers |= 1;
            if (GetKeyState(VK_CONTROL) < 0) modifiers |= 2;
            if (GetKeyState(VK_MENU) < 0) modifiers |= 4;
            return site->TranslateAccelerator(lpmsg, modifiers);
        }
        CATCH_RETURN()
    }
    HRESULT OnFrameWindowActivate(BOOL) noexcept override { return S_OK; }
    HRESULT OnDocWindowActivate(BOOL) noexcept override { return S_OK; }
    HRESULT ResizeBorder(LPCRECT, IOleInPlaceUIWindow*, BOOL) noexcept override { return S_OK; }
    HRESULT EnableModeless(BOOL) noexcept override { return S_OK; }
};

// IOleControl: ambient changes reach the control; events can be frozen.
template <class T>
class IOleControlImpl : public IOleControl {
public:
    HRESULT GetControlInfo(CONTROLINFO* pCI) noexcept override {
        if (pCI == nullptr) return E_POINTER;
        return E_NOTIMPL;
    }
    HRESULT OnMnemonic(MSG*) noexcept override { return E_NOTIMPL; }
    HRESULT OnAmbientPropertyChange(DISPID dispID) noexcept override {
        try {
            return static_cast<T*>(this)->AmbientPropertyChanged(dispID);
        }
        CATCH_RETURN()
    }
    HRESULT FreezeEvents(BOOL bFreeze) noexcept override {
        T* self = static_cast<T*>(this);
        // Calls nest: freeze, freeze, unfreeze leaves the count at 1, still frozen. An unfreeze
        // without a matching freeze is ignored, as a negative count would swallow the next freeze.
        if (bFreeze) {
            ++self->m_nFreezeEvents;
        } else if (self->m_nFreezeEvents > 0) {
            --self->m_nFreezeEvents;
        }
        return S_OK;
    }
};

// IViewObjectEx of a windowed control: the window paints itself; status, extent and hits.
template <class T>
class IViewObjectExImpl : public IViewObjectEx {
public:
    // Nothing is drawn into the given device context in either case. An inactive control reports
    // E_NOTIMPL, so a container cannot get a picture of it this way.
    HRESULT Draw(DWORD dwDrawAspect, LONG, void*, DVTARGETDEVICE*, HDC, HDC, LPCRECTL, LPCRECTL,
                 BOOL (*)(ULONG_PTR), ULONG_PTR) noexcept override {
        if (dwDrawAspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
        // An active windowed control draws through its window.
        return static_cast<T*>(this)->m_bInPlaceActive ? S_OK : E_NOTIMPL;
    }
    HRESULT GetColorSet(DWORD, LONG, void*, DVTARGETDEVICE*, HDC,
                        LOGPALETTE** ppColorSet) noexcept override {
        if (ppColorSet != nullptr) *ppColorSet = nullptr;
        return E_NOTIMPL;
    }
    HRESULT Freeze(DWORD, LONG, void*, DWORD*) noexcept override { return E_NOTIMPL; }
    HRESULT Unfreeze(DWORD) noexcept override { return E_NOTIMPL; }
    HRESULT SetAdvise(DWORD, DWORD, IAdviseSink* pAdvSink) noexcept override {
        // The requested aspect and flags are not stored, and a null sink ends the connection.
        static_cast<T*>(this)->m_spAdviseSink = platform::com_ptr<IAdviseSink>(pAdvSink);
        return S_OK;
    }
    HRESULT GetAdvise(DWORD* pAspects, DWORD* pAdvf, IAdviseSink** ppAdvSink) noexcept override {
        // Each out parameter is optional. The aspect and flags are fixed answers, not the values
        // passed to SetAdvise.
        if (pAspects != nullptr) *pAspects = DVASPECT_CONTENT;
        if (pAdvf != nullptr) *pAdvf = 0;
        if (ppAdvSink != nullptr) {
            *ppAdvSink = static_cast<T*>(this)->m_spAdviseSink.get();
            // The caller receives its own reference and has to release it.
            if (*ppAdvSink != nullptr) (*ppAdvSink)->AddRef();
        }
        return S_OK;
    }
    HRESULT GetExtent(DWORD dwDrawAspect, LONG, DVTARGETDEVICE*,
                      LPSIZEL lpsizel) noexcept override {
        if (lpsizel == nullptr) return E_POINTER;
        if (dwDrawAspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
        *lpsizel = static_cast<T*>(this)->m_sizeExtent;
        return S_OK;
    }
    HRESULT GetRect(DWORD, LPRECTL) noexcept override { return E_NOTIMPL; }
    // Tells the container that the control covers its whole rectangle with a solid background, so
    // nothing behind it needs painting. QuickActivate reports the same bits, and the two must stay
    // in step.
    HRESULT GetViewStatus(DWORD* pdwStatus) noexcept override {
        if (pdwStatus == nullptr) return E_POINTER;
        *pdwStatus = VIEWSTATUS_OPAQUE | VIEWSTATUS_SOLIDBKGND;
        return S_OK;
    }
    HRESULT QueryHitPoint(DWORD dwAspect, LPCRECT pRectBounds, POINT ptlLoc, LONG,
                          DWORD* pHitResult) noexcept override {
        if (pRectBounds == nullptr || pHitResult == nullptr) return E_POINTER;
        // The hit area is the whole bounding rectangle. PtInRect leaves out the right and bottom
        // edges: in {0, 0, 100, 50} the point (99, 49) is a hit and (100, 50) is outside.
        if (dwAspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
        *pHitResult = PtInRect(pRectBounds, ptlLoc) ? HITRESULT_HIT : HITRESULT_OUTSIDE;
        return S_OK;
    }
    HRESULT QueryHitRect(DWORD dwAspect, LPCRECT pRectBounds, LPCRECT pRectLoc, LONG,
                         DWORD* pHitResult) noexcept override {
        if (pRectBounds == nullptr || pRectLoc == nullptr || pHitResult == nullptr) {
            return E_POINTER;
        }
        if (dwAspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
        // Receives the overlap, which IntersectRect requires but nothing here uses. Rectangles
        // that only share an edge do not overlap: {0, 0, 10, 10} and {10, 0, 20, 10} give
        // HITRESULT_OUTSIDE.
        RECT common{};
        *pHitResult =
            IntersectRect(&common, pRectBounds, pRectLoc) ? HITRESULT_HIT : HITRESULT_OUTSIDE;
        return S_OK;
    }
    HRESULT GetNaturalExtent(DWORD, LONG, DVTARGETDEVICE*, HDC, DVEXTENTINFO*,
                             LPSIZEL) noexcept override {
        return E_NOTIMPL;
    }
};

// IPersistStreamInit of a control with no persisted properties of its own: T may hide
// IPersistStreamInit_Load and IPersistStreamInit_Save.
template <class T>
class IPersistStreamInitImpl : public IPersistStreamInit {
public:
    // Not virtual: Load and Save call these through T, so a control's version is chosen by hiding
    // the name. It may throw, since both callers catch, and a failure code it returns leaves the
    // dirty flag as it was.
    HRESULT IPersistStreamInit_Load(IStream*) { return S_OK; }
    HRESULT IPersistStreamInit_Save(IStream*) { return S_OK; }

    HRESULT GetClassID(CLSID* pClassID) noexcept override {
        if (pClassID == nullptr) return E_POINTER;
        *pClassID = T::GetObjectCLSID();
        return S_OK;
    }
    HRESULT IsDirty() noexcept override {
        // S_OK means there are changes to save and S_FALSE that there are none. Both are success
        // codes, so callers have to compare the value instead of using SUCCEEDED.
        return static_cast<T*>(this)->GetDirty() ? S_OK : S_FALSE;
    }
    HRESULT Load(IStream* pStm) noexcept override {
        if (pStm == nullptr) return E_POINTER;
        try {
            RETURN_IF_FAILED(static_cast<T*>(this)->IPersistStreamInit_Load(pStm));
            // Reached only after a successful load, when the state matches the stream.
            static_cast<T*>(this)->SetDirty(FALSE);
            return S_OK;
        }
        CATCH_RETURN()
    }
    HRESULT Save(IStream* pStm, BOOL fClearDirty) noexcept override {
        if (pStm == nullptr) return E_POINTER;
        try {
            RETURN_IF_FAILED(static_cast<T*>(this)->IPersistStreamInit_Save(pStm));
            // A container saving a copy passes FALSE, and the control then still counts as changed
            // against its own stored state.
            if (fClearDirty) static_cast<T*>(this)->SetDirty(FALSE);
            return S_OK;
        }
        CATCH_RETURN()
    }
    HRESULT GetSizeMax(ULARGE_INTEGER* pcbSize) noexcept override {
        if (pcbSize == nullptr) return E_POINTER;
        // Matches the default save, which writes nothing; a control whose IPersistStreamInit_Save
        // writes data needs its own GetSizeMax as well.
        pcbSize->QuadPart = 0;
        return S_OK;
    }
    HRESULT InitNew() noexcept override {
        // A control starting from defaults has no changes to save yet.
        static_cast<T*>(this)->SetDirty(FALSE);
        return S_OK;
    }
};

// IPersistStorage of a control that keeps nothing in storages.
template <class T>
class IPersistStorageImpl : public IPersistStorage {
public:
    HRESULT GetClassID(CLSID* pClassID) noexcept override {
        if (pClassID == nullptr) return E_POINTER;
        *pClassID = T::GetObjectCLSID();
        return S_OK;
    }
    HRESULT IsDirty() noexcept override {
        return static_cast<T*>(this)->GetDirty() ? S_OK : S_FALSE;
    }
    HRESULT InitNew(IStorage*) noexcept override {
        static_cast<T*>(this)->SetDirty(FALSE);
        return S_OK;
    }
    // Nothing is read from the storage; only the pointer is checked.
    HRESULT Load(IStorage* pStg) noexcept override { return pStg != nullptr ? S_OK : E_POINTER; }
    HRESULT Save(IStorage* pStgSave, BOOL) noexcept override {
        return pStgSave != nullptr ? S_OK : E_POINTER;
    }
    // No method here keeps a storage pointer, so there is nothing to reopen after a save or to let
    // go of in HandsOffStorage.
    HRESULT SaveCompleted(IStorage*) noexcept override { return S_OK; }
    HRESULT HandsOffStorage() noexcept override { return S_OK; }
};

// IQuickActivate: the site and the control's status in one call.
template <class T>
class IQuickActivateImpl : public IQuickActivate {
public:
    HRESULT QuickActivate(QACONTAINER* pQaContainer, QACONTROL* pQaControl) noexcept override {
        if (pQaContainer == nullptr || pQaControl == nullptr) return E_POINTER;
        // Both sizes are checked before any other field is used. Larger structures are accepted;
        // smaller ones would be read or written past their end.
        if (pQaContainer->cbSize < sizeof(QACONTAINER) || pQaControl->cbSize < sizeof(QACONTROL)) {
            return E_INVALIDARG;
        }
        T* self = static_cast<T*>(this);
        try {
            // Only the client site is taken from the container's structure. If setting it fails,
            // pQaControl is left untouched.
            RETURN_IF_FAILED(self->IOleObject_SetClientSite(pQaContainer->pClientSite));
        }
        CATCH_RETURN()
        const ULONG size = pQaControl->cbSize;
        *pQaControl = QACONTROL{};
        // The assignment above zeroed the whole structure, cbSize included, so the caller's size
        // is put back. Fields not set below, such as the connection cookies, stay zero.
        pQaControl->cbSize = size;
        pQaControl->dwMiscStatus = T::_GetMiscStatus();
        pQaControl->dwViewStatus = VIEWSTATUS_OPAQUE | VIEWSTATUS_SOLIDBKGND;
        return S_OK;
    }
    HRESULT SetContentExtent(LPSIZEL pSizel) noexcept override {
        if (pSizel == nullptr) return E_POINTER;
        // Writes the same extent as IOleObject::SetExtent, but without an aspect to check.
        static_cast<T*>(this)->m_sizeExtent = *pSizel;
        return S_OK;
    }
    HRESULT GetContentExtent(LPSIZEL pSizel) noexcept override {
        if (pSizel == nullptr) return E_POINTER;
        *pSizel = static_cast<T*>(this)->m_sizeExtent;
        return S_OK;
    }
};

// ISpecifyPropertyPages of a control without property pages.
template <class T>
class ISpecifyPropertyPagesImpl : public ISpecifyPropertyPages {
public:
    HRESULT GetPages(CAUUID* pPages) noexcept override {
        if (pPages == nullptr) return E_POINTER;
        // An empty list with success: the container finds no pages and has no array to free.
        pPages->cElems = 0;
        pPages->pElems = nullptr;
        return S_OK;
    }
};
