// Loading the type information that IDispatchImpl and IProvideClassInfo2Impl serve.
#include "atl/dispatch_impl.h"

#include "com/owners.h"
#include "com/result.h"
#include "com/type_library.h"
#include "kernel/module_resources.h"

#include <string>

namespace {

// The module's own type library when it is library libid.
HRESULT ModuleTypeLib(HINSTANCE module, const GUID& libid, ITypeLib** library) {
    if (module == nullptr) return TYPE_E_LIBNOTREGISTERED;
    std::wstring path(4096, L'\0');
    path.resize(GetModuleFileNameW(module, path.data(), static_cast<DWORD>(path.size())));
    // A failed path lookup returns length 0, which resize turned into an empty path.
    if (path.empty()) return TYPE_E_CANTLOADLIBRARY;
    platform::com_ptr<ITypeLib> loaded;
    RETURN_IF_FAILED(LoadTypeLib(path.c_str(), loaded.put()));
    TLIBATTR* attr = nullptr;
    RETURN_IF_FAILED(loaded->GetLibAttr(&attr));
    // The comparison has to come before ReleaseTLibAttr, which frees the memory behind attr.
    const bool same = IsEqualGUID(attr->guid, libid);
    loaded->ReleaseTLibAttr(attr);
    if (!same) return TYPE_E_LIBNOTREGISTERED;
    *library = loaded.detach();
    return S_OK;
}

}  // namespace

CComTypeInfoHolder::~CComTypeInfoHolder() {
    if (m_pInfo != nullptr) m_pInfo->Release();
}

// Loads the type information on first use and keeps it in m_pInfo under the lock. Later calls
// return that same object, so their lcid, libid and module have no effect.
HRESULT CComTypeInfoHolder::GetTI(LCID lcid, ITypeInfo** ppInfo, const GUID& libid,
                                  HINSTANCE module) noexcept try {
    if (ppInfo == nullptr) return E_POINTER;
    *ppInfo = nullptr;
    std::scoped_lock lock(m_mutex);
    if (m_pInfo == nullptr) {
        platform::com_ptr<ITypeLib> library;
        HRESULT hr = LoadRegTypeLib(libid, m_wMajor, m_wMinor, lcid, library.put());
        if (FAILED(hr)) {
            const HRESULT own = ModuleTypeLib(module, libid, library.put());
            // If the module's own library does not serve either, the caller gets the registry
            // lookup's error, not the fallback's.
            if (FAILED(own)) return hr;
        }
        RETURN_IF_FAILED(library->GetTypeInfoOfGuid(*m_pguid, &m_pInfo));
    }
    // The holder keeps its own reference, which the destructor releases, and the caller receives a
    // second one.
    m_pInfo->AddRef();
    *ppInfo = m_pInfo;
    return S_OK;
}
CATCH_RETURN()

HRESULT CComTypeInfoHolder::GetTypeInfo(UINT itinfo, LCID lcid, ITypeInfo** pptinfo,
                                        const GUID& libid, HINSTANCE module) noexcept {
    if (pptinfo == nullptr) return E_POINTER;
    *pptinfo = nullptr;
    // There is just one type description, so index 0 is the only valid one.
    if (itinfo != 0) return DISP_E_BADINDEX;
    return GetTI(lcid, pptinfo, libid, module);
}
