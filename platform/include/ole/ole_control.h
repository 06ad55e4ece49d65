// The in-place subset of OLE controls: windows, client and in-place sites, the control's
// object, in-place, active-object, control, view, quick-activation and property-page
// interfaces, with the verbs, status bits and ambient property ids they use (the class
// information an object gives is in com/type_info.h).
#pragma once

#include "gdi/wingdi.h"
#include "ole/data_object.h"

#include "com/dispatch.h"
#include "com/type_info.h"
#include "com/unknwn.h"
#include "kernel/types.h"
#include "user/geometry.h"
#include "user/message.h"
#include "user/rect.h"
#include "user/window.h"

// Declares the binary contract between a container and an in-place control. The container gives
// the control an IOleClientSite through IOleObject and activates it with DoVerb; the control
// queries that site for the in-place and control site interfaces and reports back through them.
// Windows and tool space are then negotiated through the frame and active-object interfaces, while
// drawing goes through the view interfaces. The order of the virtual methods is the vtable order
// that both sides rely on, so methods must not be moved, inserted or removed.
struct IMoniker;
struct IOleContainer;
struct IEnumOLEVERB;
struct IDropTarget;
struct IPropertyNotifySink;
struct IFont;
struct IOleUndoManager;
struct IBindHost;
struct IServiceProvider;
struct IAdviseSinkEx;
struct ITypeInfo;
// The handle types are pointers to distinct structs that stay incomplete here, so the compiler
// rejects a menu handle passed where a palette or accelerator handle is expected.
struct HMENU__;
struct HACCEL__;
struct HPALETTE__;
struct LOGPALETTE;

using HOLEMENU = HGLOBAL;
using OLE_COLOR = DWORD;

// OLE extents are expressed in HIMETRIC units of 0.01 mm, not pixels: one inch is 2540 units, so
// at 96 dpi a width of 96 pixels is a cx of 2540.
struct SIZEL {
    LONG cx;
    LONG cy;
};
using LPSIZEL = SIZEL*;
struct RECTL {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};
using LPRECTL = RECTL*;
using LPCRECTL = const RECTL*;
// Floating point because container coordinates need not be whole pixels;
// IOleControlSite::TransformCoords converts between these and HIMETRIC points.
struct POINTF {
    FLOAT x;
    FLOAT y;
};
using BORDERWIDTHS = RECT;
using LPCBORDERWIDTHS = const RECT*;

// Verbs of IOleObject::DoVerb.
inline constexpr LONG OLEIVERB_PRIMARY = 0;
// The negative verbs are predefined by OLE; positive numbers are left for verbs an object defines
// itself.
inline constexpr LONG OLEIVERB_SHOW = -1;
inline constexpr LONG OLEIVERB_OPEN = -2;
inline constexpr LONG OLEIVERB_HIDE = -3;
// Goes further than OLEIVERB_INPLACEACTIVATE: the object also shows its user interface, such as
// menus and toolbars, and takes the focus.
inline constexpr LONG OLEIVERB_UIACTIVATE = -4;
inline constexpr LONG OLEIVERB_INPLACEACTIVATE = -5;
// Asks the object to drop its undo state while it stays active.
inline constexpr LONG OLEIVERB_DISCARDUNDOSTATE = -6;

// IOleObject::Close options.
inline constexpr DWORD OLECLOSE_SAVEIFDIRTY = 0;
// Closes and discards unsaved changes, whereas OLECLOSE_PROMPTSAVE lets the user decide.
inline constexpr DWORD OLECLOSE_NOSAVE = 1;
inline constexpr DWORD OLECLOSE_PROMPTSAVE = 2;

// Status bits of IOleObject::GetMiscStatus.
inline constexpr DWORD OLEMISC_RECOMPOSEONRESIZE = 0x1;
inline constexpr DWORD OLEMISC_CANTLINKINSIDE = 0x10;
// The object can be active in place without showing menus or toolbars, so several such objects may
// be active in one container at once.
inline constexpr DWORD OLEMISC_INSIDEOUT = 0x80;
inline constexpr DWORD OLEMISC_ACTIVATEWHENVISIBLE = 0x100;
// The container must call SetClientSite before it loads or initialises the object, so that the
// object can read ambient properties while it sets itself up.
inline constexpr DWORD OLEMISC_SETCLIENTSITEFIRST = 0x20000;

inline constexpr HRESULT OLE_E_NOCONNECTION = static_cast<HRESULT>(0x80040004);
inline constexpr HRESULT OLE_E_NOT_INPLACEACTIVE = static_cast<HRESULT>(0x80040010);
// A success code, so SUCCEEDED accepts it and a caller must compare for it explicitly. It differs
// from OLEOBJ_E_NOVERBS only in the top bit: 0x00040180 against 0x80040180.
inline constexpr HRESULT OLEOBJ_S_INVALIDVERB = static_cast<HRESULT>(0x00040180);
inline constexpr HRESULT OLEOBJ_E_NOVERBS = static_cast<HRESULT>(0x80040180);

// Ambient properties a container's site answers through IDispatch (DISPATCH_PROPERTYGET).
inline constexpr DISPID DISPID_AMBIENT_BACKCOLOR = -701;
inline constexpr DISPID DISPID_AMBIENT_DISPLAYNAME = -702;
inline constexpr DISPID DISPID_AMBIENT_FONT = -703;
inline constexpr DISPID DISPID_AMBIENT_FORECOLOR = -704;
inline constexpr DISPID DISPID_AMBIENT_LOCALEID = -705;
inline constexpr DISPID DISPID_AMBIENT_MESSAGEREFLECT = -706;
// True while the container runs the control for a user, false while it is being designed.
inline constexpr DISPID DISPID_AMBIENT_USERMODE = -709;
// True asks the control to ignore user input, for example while the container is stopped in a
// debugger.
inline constexpr DISPID DISPID_AMBIENT_UIDEAD = -710;
inline constexpr DISPID DISPID_AMBIENT_SHOWGRABHANDLES = -711;
inline constexpr DISPID DISPID_AMBIENT_SHOWHATCHING = -712;
inline constexpr DISPID DISPID_AMBIENT_SUPPORTSMNEMONICS = -714;
inline constexpr DISPID DISPID_AMBIENT_APPEARANCE = -716;
inline constexpr DISPID DISPID_UNKNOWN_AMBIENT = DISPID_UNKNOWN;

// {00000114-0000-0000-C000-000000000046}
inline constexpr IID IID_IOleWindow = {
    0x00000114, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
// {00000118-0000-0000-C000-000000000046}
inline constexpr IID IID_IOleClientSite = {
    0x00000118, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
// {00000112-0000-0000-C000-000000000046}
inline constexpr IID IID_IOleObject = {
    0x00000112, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
// {00000113-0000-0000-C000-000000000046}
inline constexpr IID IID_IOleInPlaceObject = {
    0x00000113, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
// {00000115-0000-0000-C000-000000000046}
inline constexpr IID IID_IOleInPlaceUIWindow = {
    0x00000115, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
// {00000116-0000-0000-C000-000000000046}
inline constexpr IID IID_IOleInPlaceFrame = {
    0x00000116, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
// {00000117-0000-0000-C000-000000000046}
inline constexpr IID IID_IOleInPlaceActiveObject = {
    0x00000117, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
// {00000119-0000-0000-C000-000000000046}
inline constexpr IID IID_IOleInPlaceSite = {
    0x00000119, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
// {0000010F-0000-0000-C000-000000000046}
inline constexpr IID IID_IAdviseSink = {
    0x0000010F, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
// {0000010D-0000-0000-C000-000000000046}
inline constexpr IID IID_IViewObject = {
    0x0000010D, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
// {00000127-0000-0000-C000-000000000046}
inline constexpr IID IID_IViewObject2 = {
    0x00000127, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
// {3AF24292-0C96-11CE-A0CF-00AA00600AB8}
inline constexpr IID IID_IViewObjectEx = {
    0x3AF24292, 0x0C96, 0x11CE, {0xA0, 0xCF, 0x00, 0xAA, 0x00, 0x60, 0x0A, 0xB8}};
// {B196B288-BAB4-101A-B69C-00AA00341D07}
inline constexpr IID IID_IOleControl = {
    0xB196B288, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
// {B196B289-BAB4-101A-B69C-00AA00341D07}
inline constexpr IID IID_IOleControlSite = {
    0xB196B289, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
// {1C2056CC-5EF4-101B-8BC8-00AA003E3B29}
inline constexpr IID IID_IOleInPlaceObjectWindowless = {
    0x1C2056CC, 0x5EF4, 0x101B, {0x8B, 0xC8, 0x00, 0xAA, 0x00, 0x3E, 0x3B, 0x29}};
// {CF51ED10-62FE-11CF-BF86-00A0C9034836}
inline constexpr IID IID_IQuickActivate = {
    0xCF51ED10, 0x62FE, 0x11CF, {0xBF, 0x86, 0x00, 0xA0, 0xC9, 0x03, 0x48, 0x36}};
// {B196B28B-BAB4-101A-B69C-00AA00341D07}
inline constexpr IID IID_ISpecifyPropertyPages = {
    0xB196B28B, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};

struct IOleWindow : IUnknown {
    // The object's window; E_FAIL when it has none.
    virtual HRESULT GetWindow(HWND* phwnd) noexcept = 0;
    // Entering this mode makes the next click ask for help on what is clicked instead of acting on
    // it; FALSE leaves the mode.
    virtual HRESULT ContextSensitiveHelp(BOOL fEnterMode) noexcept = 0;

protected:
    // Protected and non-virtual, here and in the interfaces below: deleting through an interface
    // pointer does not compile, which leaves Release as the way to give an object up, and the
    // vtable gets no destructor slot that would shift the methods of derived interfaces.
    ~IOleWindow() = default;
};
PLATFORM_INTERFACE(IOleWindow, IUnknown, IID_IOleWindow);

struct IOleClientSite : IUnknown {
    // Called by the object when it wants to be saved; the container does the saving.
    virtual HRESULT SaveObject() noexcept = 0;
    virtual HRESULT GetMoniker(DWORD dwAssign, DWORD dwWhichMoniker, IMoniker** ppmk) noexcept = 0;
    virtual HRESULT GetContainer(IOleContainer** ppContainer) noexcept = 0;
    virtual HRESULT ShowObject() noexcept = 0;
    virtual HRESULT OnShowWindow(BOOL fShow) noexcept = 0;
    // The object asks for a different size; the container decides whether to grant it.
    virtual HRESULT RequestNewObjectLayout() noexcept = 0;

protected:
    ~IOleClientSite() = default;
};
PLATFORM_INTERFACE(IOleClientSite, IUnknown, IID_IOleClientSite);

// The methods return void, so a sink has no way to report a failure to the object that notifies
// it.
struct IAdviseSink : IUnknown {
    // The medium still belongs to the caller; a sink that needs the data later must copy it before
    // returning.
    virtual void OnDataChange(FORMATETC* pFormatetc, STGMEDIUM* pStgmed) noexcept = 0;
    virtual void OnViewChange(DWORD dwAspect, LONG lindex) noexcept = 0;
    virtual void OnRename(IMoniker* pmk) noexcept = 0;
    virtual void OnSave() noexcept = 0;
    virtual void OnClose() noexcept = 0;

protected:
    ~IAdviseSink() = default;
};
PLATFORM_INTERFACE(IAdviseSink, IUnknown, IID_IAdviseSink);

struct IOleObject : IUnknown {
    virtual HRESULT SetClientSite(IOleClientSite* pClientSite) noexcept = 0;
    // The returned site carries a reference that the caller releases.
    virtual HRESULT GetClientSite(IOleClientSite** ppClientSite) noexcept = 0;
    virtual HRESULT SetHostNames(LPCOLESTR szContainerApp, LPCOLESTR szContainerObj) noexcept = 0;
    virtual HRESULT Close(DWORD dwSaveOption) noexcept = 0;
    virtual HRESULT SetMoniker(DWORD dwWhichMoniker, IMoniker* pmk) noexcept = 0;
    virtual HRESULT GetMoniker(DWORD dwAssign, DWORD dwWhichMoniker, IMoniker** ppmk) noexcept = 0;
    virtual HRESULT InitFromData(IDataObject* pDataObject, BOOL fCreation,
                                 DWORD dwReserved) noexcept = 0;
    virtual HRESULT GetClipboardData(DWORD dwReserved, IDataObject** ppDataObject) noexcept = 0;
    // Runs a verb: OLEIVERB_INPLACEACTIVATE and OLEIVERB_UIACTIVATE make the control's window a
    // child of hwndParent at lprcPosRect.
    virtual HRESULT DoVerb(LONG iVerb, LPMSG lpmsg, IOleClientSite* pActiveSite, LONG lindex,
                           HWND hwndParent, LPCRECT lprcPosRect) noexcept = 0;
    virtual HRESULT EnumVerbs(IEnumOLEVERB** ppEnumOleVerb) noexcept = 0;
    virtual HRESULT Update() noexcept = 0;
    virtual HRESULT IsUpToDate() noexcept = 0;
    virtual HRESULT GetUserClassID(CLSID* pClsid) noexcept = 0;
    virtual HRESULT GetUserType(DWORD dwFormOfType, LPOLESTR* pszUserType) noexcept = 0;
    // The size is in HIMETRIC units, so a container working in pixels must convert before the
    // call.
    virtual HRESULT SetExtent(DWORD dwDrawAspect, SIZEL* psizel) noexcept = 0;
    virtual HRESULT GetExtent(DWORD dwDrawAspect, SIZEL* psizel) noexcept = 0;
    // The cookie written to pdwConnection identifies the connection and is what Unadvise needs to
    // end it.
    virtual HRESULT Advise(IAdviseSink* pAdvSink, DWORD* pdwConnection) noexcept = 0;
    virtual HRESULT Unadvise(DWORD dwConnection) noexcept = 0;
    virtual HRESULT EnumAdvise(IEnumSTATDATA** ppenumAdvise) noexcept = 0;
    // A container reads this before it initialises the object, since OLEMISC_SETCLIENTSITEFIRST
    // changes the order of the calls that follow.
    virtual HRESULT GetMiscStatus(DWORD dwAspect, DWORD* pdwStatus) noexcept = 0;
    virtual HRESULT SetColorScheme(LOGPALETTE* pLogpal) noexcept = 0;

protected:
    ~IOleObject() = default;
};
PLATFORM_INTERFACE(IOleObject, IUnknown, IID_IOleObject);

struct IOleInPlaceObject : IOleWindow {
    // Leaves in-place activation: the control's window goes.
    virtual HRESULT InPlaceDeactivate() noexcept = 0;
    // Removes the menus and toolbars but leaves the object active in place with its window;
    // InPlaceDeactivate is the step that ends activation.
    virtual HRESULT UIDeactivate() noexcept = 0;
    // Moves the control's window to lprcPosRect.
    virtual HRESULT SetObjectRects(LPCRECT lprcPosRect, LPCRECT lprcClipRect) noexcept = 0;
    virtual HRESULT ReactivateAndUndo() noexcept = 0;

protected:
    ~IOleInPlaceObject() = default;
};
PLATFORM_INTERFACE(IOleInPlaceObject, IOleWindow, IID_IOleInPlaceObject);

struct IOleInPlaceObjectWindowless : IOleInPlaceObject {
    // A windowless control has no window procedure, so the container forwards messages from its
    // own window. S_OK means the control handled the message and *plResult is the value to return
    // for it; S_FALSE leaves it to default handling.
    virtual HRESULT OnWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam,
                                    LRESULT* plResult) noexcept = 0;
    virtual HRESULT GetDropTarget(IDropTarget** ppDropTarget) noexcept = 0;

protected:
    ~IOleInPlaceObjectWindowless() = default;
};
PLATFORM_INTERFACE(IOleInPlaceObjectWindowless, IOleInPlaceObject, IID_IOleInPlaceObjectWindowless);

// Declared ahead of its definition because SetActiveObject below takes a pointer to it.
struct IOleInPlaceActiveObject;

struct IOleInPlaceUIWindow : IOleWindow {
    virtual HRESULT GetBorder(LPRECT lprectBorder) noexcept = 0;
    // Only asks whether the space could be granted; SetBorderSpace is the call that takes it.
    // BORDERWIDTHS is a RECT whose members are widths, not coordinates: {0, 28, 0, 0} means a
    // strip 28 pixels high along the top.
    virtual HRESULT RequestBorderSpace(LPCBORDERWIDTHS pborderwidths) noexcept = 0;
    virtual HRESULT SetBorderSpace(LPCBORDERWIDTHS pborderwidths) noexcept = 0;
    virtual HRESULT SetActiveObject(IOleInPlaceActiveObject* pActiveObject,
                                    LPCOLESTR pszObjName) noexcept = 0;

protected:
    ~IOleInPlaceUIWindow() = default;
};
PLATFORM_INTERFACE(IOleInPlaceUIWindow, IOleWindow, IID_IOleInPlaceUIWindow);

// Counts the popup menus in six alternating groups: the container fills elements 0, 2 and 4, the
// object 1, 3 and 5. If the container sets width[0] to 2, the object's first menu goes in at
// position 2.
struct OLEMENUGROUPWIDTHS {
    LONG width[6];
};

struct IOleInPlaceFrame : IOleInPlaceUIWindow {
    // The object passes an empty menu for the container to fill, adds its own popups, and installs
    // the result with SetMenu. On deactivation RemoveMenus lets the container take its popups out
    // before the object destroys the menu.
    virtual HRESULT InsertMenus(HMENU__* hmenuShared,
                                OLEMENUGROUPWIDTHS* lpMenuWidths) noexcept = 0;
    virtual HRESULT SetMenu(HMENU__* hmenuShared, HOLEMENU holemenu,
                            HWND hwndActiveObject) noexcept = 0;
    virtual HRESULT RemoveMenus(HMENU__* hmenuShared) noexcept = 0;
    virtual HRESULT SetStatusText(LPCOLESTR pszStatusText) noexcept = 0;
    virtual HRESULT EnableModeless(BOOL fEnable) noexcept = 0;
    // Lets the frame try a keystroke for the container's own commands; wID is the command the key
    // maps to.
    virtual HRESULT TranslateAccelerator(LPMSG lpmsg, WORD wID) noexcept = 0;

protected:
    ~IOleInPlaceFrame() = default;
};
PLATFORM_INTERFACE(IOleInPlaceFrame, IOleInPlaceUIWindow, IID_IOleInPlaceFrame);

struct IOleInPlaceActiveObject : IOleWindow {
    // S_OK when the control used the key message; S_FALSE lets the container have it.
    virtual HRESULT TranslateAccelerator(LPMSG lpmsg) noexcept = 0;
    virtual HRESULT OnFrameWindowActivate(BOOL fActivate) noexcept = 0;
    virtual HRESULT OnDocWindowActivate(BOOL fActivate) noexcept = 0;
    // The object answers by negotiating tool space again through pUIWindow; fFrameWindow tells
    // whether that is the frame or a document window.
    virtual HRESULT ResizeBorder(LPCRECT prcBorder, IOleInPlaceUIWindow* pUIWindow,
                                 BOOL fFrameWindow) noexcept = 0;
    // FALSE while the container shows a modal dialog, so the object disables its modeless ones;
    // TRUE afterwards enables them again.
    virtual HRESULT EnableModeless(BOOL fEnable) noexcept = 0;

protected:
    ~IOleInPlaceActiveObject() = default;
};
PLATFORM_INTERFACE(IOleInPlaceActiveObject, IOleWindow, IID_IOleInPlaceActiveObject);

struct OLEINPLACEFRAMEINFO {
    // The object sets this to the size of the struct before GetWindowContext, which lets the
    // container tell which layout it is filling.
    UINT cb;
    BOOL fMDIApp;
    HWND hwndFrame;
    HACCEL__* haccel;
    UINT cAccelEntries;
};
using LPOLEINPLACEFRAMEINFO = OLEINPLACEFRAMEINFO*;

// The notifications follow the activation: CanInPlaceActivate, OnInPlaceActivate and OnUIActivate
// on the way in, then OnUIDeactivate and OnInPlaceDeactivate in reverse on the way out.
struct IOleInPlaceSite : IOleWindow {
    // S_OK when the container lets the object activate in place.
    virtual HRESULT CanInPlaceActivate() noexcept = 0;
    virtual HRESULT OnInPlaceActivate() noexcept = 0;
    virtual HRESULT OnUIActivate() noexcept = 0;
    // The object releases both returned interfaces. ppDoc yields null when the document window is
    // the frame window itself.
    virtual HRESULT GetWindowContext(IOleInPlaceFrame** ppFrame, IOleInPlaceUIWindow** ppDoc,
                                     LPRECT lprcPosRect, LPRECT lprcClipRect,
                                     LPOLEINPLACEFRAMEINFO lpFrameInfo) noexcept = 0;
    virtual HRESULT Scroll(SIZE scrollExtant) noexcept = 0;
    virtual HRESULT OnUIDeactivate(BOOL fUndoable) noexcept = 0;
    virtual HRESULT OnInPlaceDeactivate() noexcept = 0;
    virtual HRESULT DiscardUndoState() noexcept = 0;
    virtual HRESULT DeactivateAndUndo() noexcept = 0;
    // A request, not a move: the container decides on the final rectangle and answers with
    // IOleInPlaceObject::SetObjectRects.
    virtual HRESULT OnPosRectChange(LPCRECT lprcPosRect) noexcept = 0;

protected:
    ~IOleInPlaceSite() = default;
};
PLATFORM_INTERFACE(IOleInPlaceSite, IOleWindow, IID_IOleInPlaceSite);

// Describes the control's mnemonics; the container matches keys against hAccel and calls
// OnMnemonic on a match. dwFlags tells whether the control wants Return or Escape for itself.
struct CONTROLINFO {
    ULONG cb;
    HACCEL__* hAccel;
    USHORT cAccel;
    DWORD dwFlags;
};

struct IOleControl : IUnknown {
    virtual HRESULT GetControlInfo(CONTROLINFO* pCI) noexcept = 0;
    virtual HRESULT OnMnemonic(MSG* pMsg) noexcept = 0;
    // The container changed ambient property dispID (DISPID_UNKNOWN: several of them).
    virtual HRESULT OnAmbientPropertyChange(DISPID dispID) noexcept = 0;
    // Between a TRUE and the matching FALSE the container is not ready for events, so the control
    // must discard or hold them.
    virtual HRESULT FreezeEvents(BOOL bFreeze) noexcept = 0;

protected:
    ~IOleControl() = default;
};
PLATFORM_INTERFACE(IOleControl, IUnknown, IID_IOleControl);

struct IOleControlSite : IUnknown {
    // Tells the container that its copy of the CONTROLINFO is stale and GetControlInfo should be
    // called again.
    virtual HRESULT OnControlInfoChanged() noexcept = 0;
    // Each TRUE needs a matching FALSE, or the container cannot deactivate the control.
    virtual HRESULT LockInPlaceActive(BOOL fLock) noexcept = 0;
    virtual HRESULT GetExtendedControl(IDispatch** ppDisp) noexcept = 0;
    virtual HRESULT TransformCoords(POINTL* pPtlHimetric, POINTF* pPtfContainer,
                                    DWORD dwFlags) noexcept = 0;
    // S_OK when the container used the key the control passed on.
    virtual HRESULT TranslateAccelerator(MSG* pMsg, DWORD grfModifiers) noexcept = 0;
    virtual HRESULT OnFocus(BOOL fGotFocus) noexcept = 0;
    virtual HRESULT ShowPropertyFrame() noexcept = 0;

protected:
    ~IOleControlSite() = default;
};
PLATFORM_INTERFACE(IOleControlSite, IUnknown, IID_IOleControlSite);

struct IViewObject : IUnknown {
    // Draws into hdcDraw without the object having to be active. lprcWBounds matters only when
    // that is a metafile context. During long drawing pfnContinue is called with dwContinue, and a
    // FALSE from it cancels the drawing.
    virtual HRESULT Draw(DWORD dwDrawAspect, LONG lindex, void* pvAspect, DVTARGETDEVICE* ptd,
                         HDC hdcTargetDev, HDC hdcDraw, LPCRECTL lprcBounds, LPCRECTL lprcWBounds,
                         BOOL (*pfnContinue)(ULONG_PTR dwContinue),
                         ULONG_PTR dwContinue) noexcept = 0;
    virtual HRESULT GetColorSet(DWORD dwDrawAspect, LONG lindex, void* pvAspect,
                                DVTARGETDEVICE* ptd, HDC hicTargetDev,
                                LOGPALETTE** ppColorSet) noexcept = 0;
    // The cookie in pdwFreeze must be passed to Unfreeze; until then the drawn picture does not
    // change.
    virtual HRESULT Freeze(DWORD dwDrawAspect, LONG lindex, void* pvAspect,
                           DWORD* pdwFreeze) noexcept = 0;
    virtual HRESULT Unfreeze(DWORD dwFreeze) noexcept = 0;
    // A view holds one sink at a time: a new one replaces the last, and null ends the
    // notification.
    virtual HRESULT SetAdvise(DWORD aspects, DWORD advf, IAdviseSink* pAdvSink) noexcept = 0;
    virtual HRESULT GetAdvise(DWORD* pAspects, DWORD* pAdvf, IAdviseSink** ppAdvSink) noexcept = 0;

protected:
    ~IViewObject() = default;
};
PLATFORM_INTERFACE(IViewObject, IUnknown, IID_IViewObject);

struct IViewObject2 : IViewObject {
    // Takes other parameters than IOleObject::GetExtent, so a class that implements both
    // interfaces must override each separately.
    virtual HRESULT GetExtent(DWORD dwDrawAspect, LONG lindex, DVTARGETDEVICE* ptd,
                              LPSIZEL lpsizel) noexcept = 0;

protected:
    ~IViewObject2() = default;
};
PLATFORM_INTERFACE(IViewObject2, IViewObject, IID_IViewObject2);

// View status bits of IViewObjectEx::GetViewStatus.
inline constexpr DWORD VIEWSTATUS_OPAQUE = 1;
// The background is one solid colour, without a pattern. It is a separate bit and can be combined
// with VIEWSTATUS_OPAQUE.
inline constexpr DWORD VIEWSTATUS_SOLIDBKGND = 2;
// Hit results of IViewObjectEx::QueryHitPoint.
inline constexpr DWORD HITRESULT_OUTSIDE = 0;
// The standard uses 1 for a transparent spot and 2 for a near miss, so a non-zero result is not
// proof of a hit; compare with this value.
inline constexpr DWORD HITRESULT_HIT = 3;

struct DVEXTENTINFO {
    ULONG cb;
    DWORD dwExtentMode;
    SIZEL sizelProposed;
};

struct IViewObjectEx : IViewObject2 {
    virtual HRESULT GetRect(DWORD dwAspect, LPRECTL pRect) noexcept = 0;
    virtual HRESULT GetViewStatus(DWORD* pdwStatus) noexcept = 0;
    // The HRESULT only tells whether the test ran; where the point fell comes back in pHitResult.
    virtual HRESULT QueryHitPoint(DWORD dwAspect, LPCRECT pRectBounds, POINT ptlLoc,
                                  LONG lCloseHint, DWORD* pHitResult) noexcept = 0;
    virtual HRESULT QueryHitRect(DWORD dwAspect, LPCRECT pRectBounds, LPCRECT pRectLoc,
                                 LONG lCloseHint, DWORD* pHitResult) noexcept = 0;
    virtual HRESULT GetNaturalExtent(DWORD dwAspect, LONG lindex, DVTARGETDEVICE* ptd,
                                     HDC hicTargetDev, DVEXTENTINFO* pExtentInfo,
                                     LPSIZEL pSizel) noexcept = 0;

protected:
    ~IViewObjectEx() = default;
};
PLATFORM_INTERFACE(IViewObjectEx, IViewObject2, IID_IViewObjectEx);

// The pointers are lent for the duration of QuickActivate, so the control must AddRef those it
// keeps. Members the container does not supply can be null and need a test before use.
struct QACONTAINER {
    ULONG cbSize;
    IOleClientSite* pClientSite;
    IAdviseSinkEx* pAdviseSink;
    IPropertyNotifySink* pPropertyNotifySink;
    IUnknown* pUnkEventSink;
    DWORD dwAmbientFlags;
    // An OLE_COLOR can be a system colour index instead of an RGB value: 0x80000005 is the window
    // background. It must be translated before it is used for drawing.
    OLE_COLOR colorFore;
    OLE_COLOR colorBack;
    IFont* pFont;
    IOleUndoManager* pUndoMgr;
    DWORD dwAppearance;
    LONG lcid;
    HPALETTE__* hpal;
    IBindHost* pBindHost;
    IOleControlSite* pOleControlSite;
    IServiceProvider* pServiceProvider;
};

// The control connects the container's sinks itself during QuickActivate and returns the cookies
// here; the container needs them later to disconnect.
struct QACONTROL {
    ULONG cbSize;
    DWORD dwMiscStatus;
    DWORD dwViewStatus;
    DWORD dwEventCookie;
    DWORD dwPropNotifyCookie;
    DWORD dwPointerActivationPolicy;
};

struct IQuickActivate : IUnknown {
    // Hands the container's site and ambients over in one call; the control fills pQaControl.
    virtual HRESULT QuickActivate(QACONTAINER* pQaContainer, QACONTROL* pQaControl) noexcept = 0;
    // The same role as IOleObject::SetExtent, without an aspect: the size applies to the content.
    virtual HRESULT SetContentExtent(LPSIZEL pSizel) noexcept = 0;
    virtual HRESULT GetContentExtent(LPSIZEL pSizel) noexcept = 0;

protected:
    ~IQuickActivate() = default;
};
PLATFORM_INTERFACE(IQuickActivate, IUnknown, IID_IQuickActivate);

struct CAUUID {
    ULONG cElems;
    GUID* pElems;  // task memory the caller frees
};

// Gives the class identifiers of the property pages for the control, which a container uses to
// build its property dialog.
struct ISpecifyPropertyPages : IUnknown {
    virtual HRESULT GetPages(CAUUID* pPages) noexcept = 0;

protected:
    ~ISpecifyPropertyPages() = default;
};
PLATFORM_INTERFACE(ISpecifyPropertyPages, IUnknown, IID_ISpecifyPropertyPages);
