// IDispatch and IProvideClassInfo2 in the ATL shape, served from a type library: the registered
// one, or else the module's own TYPELIB resource 1.
//
//   class CSample : public CComObjectRootEx<CComMultiThreadModel>,
//                   public IDispatchImpl<ISample, &IID_ISample, &LIBID_SampleLib>, ...
#pragma once

#include "atl/com_module.h"

#include "com/type_info.h"

#include <mutex>

// The type information of one type of a library, loaded on first use and kept.
class CComTypeInfoHolder {
public:
    // The type guid of library libid (null: the module's DECLARE_LIBID) version major.minor.
    CComTypeInfoHolder(const GUID* guid, const GUID* libid, WORD major, WORD minor) noexcept
        : m_pguid(guid), m_plibid(libid), m_wMajor(major), m_wMinor(minor) {}
    ~CComTypeInfoHolder();
    CComTypeInfoHolder(const CComTypeInfoHolder&) = delete;
    CComTypeInfoHolder& operator=(const CComTypeInfoHolder&) = delete;

    // The type information, AddRef'd, loaded with libid (used when m_plibid is null) from the
    // registration or else from module's resources; TYPE_E_ELEMENTNOTFOUND when the library
    // lacks the type, the errors of LoadRegTypeLib otherwise. E_POINTER for null.
    HRESULT GetTI(LCID lcid, ITypeInfo** ppInfo, const GUID& libid, HINSTANCE module) noexcept;
    // IDispatch::GetTypeInfo: DISP_E_BADINDEX for an itinfo other than 0.
    HRESULT GetTypeInfo(UINT itinfo, LCID lcid, ITypeInfo** pptinfo, const GUID& libid,
                        HINSTANCE module) noexcept;

    const GUID* m_pguid;
    const GUID* m_plibid;
    WORD m_wMajor;
    WORD m_wMinor;

private:
    std::mutex m_mutex;
    ITypeInfo* m_pInfo = nullptr;
};

namespace platform::detail {

// The library id a holder loads from, and the module whose resources hold it.
inline const GUID& AtlLibId(const GUID* libid) noexcept {
    if (libid != nullptr) return *libid;
    return _pAtlModule != nullptr ? _pAtlModule->m_libid : GUID_NULL;
}
inline HINSTANCE AtlTypeLibInstance() noexcept {
    return _pAtlModule != nullptr ? _pAtlModule->GetModuleInstance() : nullptr;
}

}  // namespace platform::detail

// IDispatch for the dual interface T: names and calls go through T's type information.
template <class T, const IID* piid = &platform::interface_traits<T>::iid,
          const GUID* plibid = nullptr, WORD wMajor = 1, WORD wMinor = 0,
          class tihclass = CComTypeInfoHolder>
class IDispatchImpl : public T {
public:
    using _tihclass = tihclass;

    HRESULT GetTypeInfoCount(UINT* pctinfo) noexcept override {
        if (pctinfo == nullptr) return E_POINTER;
        *pctinfo = 1;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT itinfo, LCID lcid, ITypeInfo** pptinfo) noexcept override {
        return Holder().GetTypeInfo(itinfo, lcid, pptinfo, platform::detail::AtlLibId(plibid),
                                    platform::detail::AtlTypeLibInstance());
    }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR* rgszNames, UINT cNames, LCID lcid,
                          DISPID* rgdispid) noexcept override {
        ITypeInfo* info = nullptr;
        const HRESULT hr = GetTI(lcid, &info);
        if (FAILED(hr)) return hr;
        const HRESULT names = DispGetIDsOfNames(info, rgszNames, cNames, rgdispid);
        info->Release();
        return names;
    }
    HRESULT Invoke(DISPID dispidMember, REFIID, LCID lcid, WORD wFlags, DISPPARAMS* pdispparams,
                   VARIANT* pvarResult, EXCEPINFO* pexcepinfo, UINT* puArgErr) noexcept override {
        ITypeInfo* info = nullptr;
        const HRESULT hr = GetTI(lcid, &info);
        if (FAILED(hr)) return hr;
        const HRESULT invoked = info->Invoke(static_cast<T*>(this), dispidMember, wFlags,
                                             pdispparams, pvarResult, pexcepinfo, puArgErr);
        info->Release();
        return invoked;
    }

protected:
    HRESULT GetTI(LCID lcid, ITypeInfo** info) noexcept {
        return Holder().GetTI(lcid, info, platform::detail::AtlLibId(plibid),
                              platform::detail::AtlTypeLibInstance());
    }

    // Each shared object keeps its own holder.
    ATL_MODULE_LOCAL static tihclass& Holder() noexcept {
        static tihclass holder{piid, plibid, wMajor, wMinor};
        return holder;
    }
};

// IProvideClassInfo2 for the class pcoclsid of the library, whose default outgoing interface
// is psrcid (null: none).
template <const CLSID* pcoclsid, const IID* psrcid, const GUID* plibid = nullptr, WORD wMajor = 1,
          WORD wMinor = 0, class tihclass = CComTypeInfoHolder>
class IProvideClassInfo2Impl : public IProvideClassInfo2 {
public:
    using _tihclass = tihclass;

    HRESULT GetClassInfo(ITypeInfo** pptinfo) noexcept override {
        return Holder().GetTypeInfo(0, 0, pptinfo, platform::detail::AtlLibId(plibid),
                                    platform::detail::AtlTypeLibInstance());
    }
    HRESULT GetGUID(DWORD dwGuidKind, GUID* pGUID) noexcept override {
        if (pGUID == nullptr) return E_POINTER;
        *pGUID = GUID_NULL;
        if (dwGuidKind != GUIDKIND_DEFAULT_SOURCE_DISP_IID) return E_INVALIDARG;
        if (psrcid == nullptr) return E_FAIL;
        *pGUID = *psrcid;
        return S_OK;
    }

protected:
    // Each shared object keeps its own holder.
    ATL_MODULE_LOCAL static tihclass& Holder() noexcept {
        static tihclass holder{pcoclsid, plibid, wMajor, wMinor};
        return holder;
    }
};
