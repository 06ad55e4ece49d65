// A control that puts a window of its own in place: it keeps its client site, makes its window
// on OLEIVERB_INPLACEACTIVATE, moves it with the object rectangles and destroys it on
// deactivation; the rest of the embedding interfaces answer as a plain in-place control does.
#pragma once

#include "ole/ole_control.h"

#include "com/owners.h"
#include "com/ref_counted.h"
#include "user/window.h"

namespace platform {

// Gives a derived control the container-facing side of in-place activation, leaving it to supply
// only CreateControlWindow, ControlClassId and the methods of the interfaces in Extra. The
// container first hands over its site, then DoVerb creates the window and tells that site. From
// then on window_ is the shared state: GetWindow, SetObjectRects and InPlaceDeactivate act on it,
// and null means not active. After deactivation the site is still held, so DoVerb can activate the
// control again.
template <class... Extra>
class InPlaceWindowControl
    : public RefCounted<IOleObject, IOleInPlaceObject, IOleInPlaceActiveObject, Extra...> {
public:
    ~InPlaceWindowControl() override {
        // Destroying a parent window destroys its children too, so the handle may already be dead
        // by now and is tested before use.
        if (window_ != nullptr && IsWindow(window_)) DestroyWindow(window_);
    }

    // IOleObject
    HRESULT SetClientSite(IOleClientSite* site) noexcept override {
        site_ = com_ptr<IOleClientSite>(site);
        return S_OK;
    }
    HRESULT GetClientSite(IOleClientSite** out) noexcept override {
        if (out == nullptr) return E_POINTER;
        *out = site_.get();
        // The caller receives a reference of its own to release. With no site set it gets null and
        // still S_OK.
        if (*out != nullptr) (*out)->AddRef();
        return S_OK;
    }
    HRESULT SetHostNames(LPCOLESTR, LPCOLESTR) noexcept override { return S_OK; }
    HRESULT Close(DWORD) noexcept override { return S_OK; }
    HRESULT SetMoniker(DWORD, IMoniker*) noexcept override { return E_NOTIMPL; }
    HRESULT GetMoniker(DWORD, DWORD, IMoniker**) noexcept override { return E_NOTIMPL; }
    HRESULT InitFromData(IDataObject*, BOOL, DWORD) noexcept override { return E_NOTIMPL; }
    HRESULT GetClipboardData(DWORD, IDataObject**) noexcept override { return E_NOTIMPL; }
    HRESULT DoVerb(LONG verb, LPMSG, IOleClientSite*, LONG, HWND parent,
                   LPCRECT rect) noexcept override {
        if (verb != OLEIVERB_INPLACEACTIVATE) return E_NOTIMPL;
        if (rect == nullptr) return E_FAIL;
        // A repeated activation leaves the existing window where it is and does not notify the
        // site again.
        if (window_ != nullptr) return S_OK;
        window_ = CreateControlWindow(parent, *rect);
        if (window_ == nullptr) return E_FAIL;
        // The site is told only after window_ is set, so a container that calls GetWindow from
        // inside the notification gets the handle. A site without IOleInPlaceSite does not make
        // activation fail.
        com_ptr<IOleInPlaceSite> in_place = site_.template try_query<IOleInPlaceSite>();
        if (in_place) in_place->OnInPlaceActivate();
        return S_OK;
    }
    HRESULT EnumVerbs(IEnumOLEVERB**) noexcept override { return E_NOTIMPL; }
    HRESULT Update() noexcept override { return S_OK; }
    HRESULT IsUpToDate() noexcept override { return S_OK; }
    HRESULT GetUserClassID(CLSID* id) noexcept override {
        if (id == nullptr) return E_POINTER;
        *id = ControlClassId();
        return S_OK;
    }
    HRESULT GetUserType(DWORD, LPOLESTR*) noexcept override { return E_NOTIMPL; }
    // The size is accepted but not stored, and GetExtent reports none; the window's size comes
    // from the rectangles given to DoVerb and SetObjectRects.
    HRESULT SetExtent(DWORD, SIZEL*) noexcept override { return S_OK; }
    HRESULT GetExtent(DWORD, SIZEL*) noexcept override { return E_NOTIMPL; }
    HRESULT Advise(IAdviseSink*, DWORD*) noexcept override { return E_NOTIMPL; }
    HRESULT Unadvise(DWORD) noexcept override { return E_NOTIMPL; }
    HRESULT EnumAdvise(IEnumSTATDATA**) noexcept override { return E_NOTIMPL; }
    HRESULT GetMiscStatus(DWORD, DWORD* status) noexcept override {
        if (status == nullptr) return E_POINTER;
        *status = OLEMISC_SETCLIENTSITEFIRST | OLEMISC_ACTIVATEWHENVISIBLE;
        return S_OK;
    }
    HRESULT SetColorScheme(LOGPALETTE*) noexcept override { return E_NOTIMPL; }

    // IOleInPlaceObject, IOleInPlaceActiveObject
    HRESULT GetWindow(HWND* hwnd) noexcept override {
        if (hwnd == nullptr) return E_POINTER;
        *hwnd = window_;
        return window_ != nullptr ? S_OK : E_FAIL;
    }
    HRESULT ContextSensitiveHelp(BOOL) noexcept override { return S_OK; }
    HRESULT InPlaceDeactivate() noexcept override {
        if (window_ != nullptr) DestroyWindow(window_);
        // Clearing the handle lets a later DoVerb create a new window and keeps the destructor
        // from touching the old one.
        window_ = nullptr;
        return S_OK;
    }
    HRESULT UIDeactivate() noexcept override { return S_OK; }
    HRESULT SetObjectRects(LPCRECT position, LPCRECT) noexcept override {
        if (window_ != nullptr && position != nullptr) {
            // MoveWindow takes a width and height, not edges: a position of {10, 20, 110, 70}
            // gives a window of 100 by 50 at (10, 20). The clip rectangle is ignored.
            MoveWindow(window_, position->left, position->top, position->right - position->left,
                       position->bottom - position->top, TRUE);
        }
        return S_OK;
    }
    HRESULT ReactivateAndUndo() noexcept override { return E_NOTIMPL; }
    HRESULT TranslateAccelerator(LPMSG) noexcept override { return S_FALSE; }
    HRESULT OnFrameWindowActivate(BOOL) noexcept override { return S_OK; }
    HRESULT OnDocWindowActivate(BOOL) noexcept override { return S_OK; }
    HRESULT ResizeBorder(LPCRECT, IOleInPlaceUIWindow*, BOOL) noexcept override { return S_OK; }
    HRESULT EnableModeless(BOOL) noexcept override { return S_OK; }

protected:
    // The control's window, a child of parent over rect; null when it cannot be made.
    virtual HWND CreateControlWindow(HWND parent, const RECT& rect) noexcept = 0;
    // Returned by reference, so the identifier must outlive the call; GetUserClassID copies it
    // out.
    virtual const CLSID& ControlClassId() const noexcept = 0;

    HWND window_ = nullptr;
    com_ptr<IOleClientSite> site_;
};

}  // namespace platform
