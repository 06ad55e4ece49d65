// COM objects in the ATL shape: thread models, the object root with its interface map, the
// object, cached, aggregated and contained wrappers that supply IUnknown, creators, the class
// factory and CComCoClass.
//
//   class CSample : public CComObjectRootEx<CComMultiThreadModel>,
//                   public CComCoClass<CSample, &CLSID_Sample>, public ISample {
//   public:
//       DECLARE_REGISTRY_RESOURCEID(108)
//       BEGIN_COM_MAP(CSample)
//           COM_INTERFACE_ENTRY(ISample)
//       END_COM_MAP()
//   };
#pragma once

#include "atl/com_module.h"

#include "com/activation.h"
#include "com/error_info.h"
#include "com/unknwn.h"
#include "kernel/module_resources.h"

#include <atomic>
#include <climits>
#include <mutex>
#include <new>

// One interface of an object's map: its IID and the cast from the object to it.
struct _ATL_INTMAP_ENTRY {
    const IID* piid;  // null ends the map
    IUnknown* (*cast)(void* object);
};

// QueryInterface over a map: IID_IUnknown gives the first entry. E_POINTER for null ppv,
// E_NOINTERFACE (and null) for an IID the map lacks.
HRESULT AtlInternalQueryInterface(void* pThis, const _ATL_INTMAP_ENTRY* pEntries, REFIID iid,
                                  void** ppvObject) noexcept;

// Critical sections: recursive, as CRITICAL_SECTION is; the fake one for single-threaded use.
class CComAutoCriticalSection {
public:
    HRESULT Lock() {
        mutex_.lock();
        return S_OK;
    }
    HRESULT Unlock() noexcept {
        mutex_.unlock();
        return S_OK;
    }

private:
    std::recursive_mutex mutex_;
};

class CComFakeCriticalSection {
public:
    HRESULT Lock() noexcept { return S_OK; }
    HRESULT Unlock() noexcept { return S_OK; }
};

class CComMultiThreadModel {
public:
    static ULONG Increment(LONG* p) noexcept {
        return static_cast<ULONG>(std::atomic_ref<LONG>(*p).fetch_add(1) + 1);
    }
    static ULONG Decrement(LONG* p) noexcept {
        return static_cast<ULONG>(std::atomic_ref<LONG>(*p).fetch_sub(1) - 1);
    }
    using AutoCriticalSection = CComAutoCriticalSection;
};

class CComSingleThreadModel {
public:
    static ULONG Increment(LONG* p) noexcept { return static_cast<ULONG>(++*p); }
    static ULONG Decrement(LONG* p) noexcept { return static_cast<ULONG>(--*p); }
    using AutoCriticalSection = CComFakeCriticalSection;
};

using CComObjectThreadModel = CComSingleThreadModel;
using CComGlobalsThreadModel = CComMultiThreadModel;

// The count and outer object of every object; the hooks a class may hide.
class CComObjectRootBase {
public:
    // Called once the object is built, before it is handed out; a failure destroys it.
    HRESULT FinalConstruct() noexcept { return S_OK; }
    // Called as the object goes.
    void FinalRelease() noexcept {}
    // Called with true as the module starts its classes and false as it ends them.
    static void ObjectMain(bool) noexcept {}
    void SetVoid(void*) noexcept {}

    ULONG OuterAddRef() noexcept { return m_pOuterUnknown->AddRef(); }
    ULONG OuterRelease() noexcept { return m_pOuterUnknown->Release(); }
    HRESULT OuterQueryInterface(REFIID iid, void** ppvObject) noexcept {
        return m_pOuterUnknown->QueryInterface(iid, ppvObject);
    }

    LONG m_dwRef = 0;
    IUnknown* m_pOuterUnknown = nullptr;
};

template <class ThreadModel>
class CComObjectRootEx : public CComObjectRootBase {
public:
    using _ThreadModel = ThreadModel;
    using _CritSec = typename ThreadModel::AutoCriticalSection;

    ULONG InternalAddRef() noexcept { return ThreadModel::Increment(&m_dwRef); }
    ULONG InternalRelease() noexcept { return ThreadModel::Decrement(&m_dwRef); }
    void Lock() { m_critsec.Lock(); }
    void Unlock() noexcept { m_critsec.Unlock(); }

    // Holds the object's lock for a scope.
    class ObjectLock {
    public:
        explicit ObjectLock(CComObjectRootEx* object) : object_(object) { object_->Lock(); }
        ~ObjectLock() { object_->Unlock(); }
        ObjectLock(const ObjectLock&) = delete;
        ObjectLock& operator=(const ObjectLock&) = delete;

    private:
        CComObjectRootEx* object_;
    };

private:
    _CritSec m_critsec;
};

// The interface map of a class, in the order QueryInterface searches it.
#define BEGIN_COM_MAP(x)                                                       \
public:                                                                        \
    using _ComMapClass = x;                                                    \
    IUnknown* GetUnknown() noexcept { return _GetEntries()[0].cast(this); }    \
    HRESULT _InternalQueryInterface(REFIID iid, void** ppvObject) noexcept {   \
        return AtlInternalQueryInterface(this, _GetEntries(), iid, ppvObject); \
    }                                                                          \
    static const _ATL_INTMAP_ENTRY* _GetEntries() noexcept {                   \
        static const _ATL_INTMAP_ENTRY entries[] = {
#define COM_INTERFACE_ENTRY_IID(iid, x)                              \
    {&(iid), [](void* object) -> IUnknown* {                         \
         return static_cast<x*>(static_cast<_ComMapClass*>(object)); \
     }},
#define COM_INTERFACE_ENTRY(x) COM_INTERFACE_ENTRY_IID(platform::uuid_of<x>(), x)
// Interface x reached through base x2, for an interface the class inherits more than once.
#define COM_INTERFACE_ENTRY2(x, x2)                                                    \
    {&platform::uuid_of<x>(), [](void* object) -> IUnknown* {                          \
         return static_cast<x*>(static_cast<x2*>(static_cast<_ComMapClass*>(object))); \
     }},
#define END_COM_MAP()    \
    { nullptr, nullptr } \
    }                    \
    ;                    \
    return entries;      \
    }

// A created object: IUnknown over the class's map, a module lock while it lives.
template <class Base>
class ATL_MODULE_LOCAL CComObject final : public Base {
public:
    using _BaseClass = Base;
    explicit CComObject(void* = nullptr) noexcept {
        if (_pAtlModule != nullptr) _pAtlModule->Lock();
    }
    // Virtual only where Base makes it so.
    ~CComObject() {  // NOLINT(modernize-use-override)
        this->m_dwRef = -(LONG{0x7FFFFFFF} / 2);
        this->FinalRelease();
        if (_pAtlModule != nullptr) _pAtlModule->Unlock();
    }
    ULONG AddRef() noexcept override { return this->InternalAddRef(); }
    ULONG Release() noexcept override {
        const ULONG left = this->InternalRelease();
        if (left == 0) delete this;
        return left;
    }
    HRESULT QueryInterface(REFIID iid, void** ppvObject) noexcept override {
        return this->_InternalQueryInterface(iid, ppvObject);
    }
    // A new object with no reference yet, FinalConstruct run; E_OUTOFMEMORY, or its failure.
    static HRESULT CreateInstance(CComObject<Base>** pp) noexcept {
        if (pp == nullptr) return E_POINTER;
        *pp = nullptr;
        auto* object = new (std::nothrow) CComObject<Base>();
        if (object == nullptr) return E_OUTOFMEMORY;
        const HRESULT hr = object->FinalConstruct();
        if (FAILED(hr)) {
            delete object;
            return hr;
        }
        *pp = object;
        return S_OK;
    }
};

// An object that does not lock the module (the module's own objects).
template <class Base>
class ATL_MODULE_LOCAL CComObjectNoLock final : public Base {
public:
    explicit CComObjectNoLock(void* = nullptr) noexcept {}
    ~CComObjectNoLock() {
        this->m_dwRef = -(LONG{0x7FFFFFFF} / 2);
        this->FinalRelease();
    }
    ULONG AddRef() noexcept override { return this->InternalAddRef(); }
    ULONG Release() noexcept override {
        const ULONG left = this->InternalRelease();
        if (left == 0) delete this;
        return left;
    }
    HRESULT QueryInterface(REFIID iid, void** ppvObject) noexcept override {
        return this->_InternalQueryInterface(iid, ppvObject);
    }
};

// A class object kept by the module: only references beyond the module's own lock it.
template <class Base>
class ATL_MODULE_LOCAL CComObjectCached final : public Base {
public:
    explicit CComObjectCached(void* = nullptr) noexcept {}
    ~CComObjectCached() {
        this->m_dwRef = -(LONG{0x7FFFFFFF} / 2);
        this->FinalRelease();
    }
    ULONG AddRef() noexcept override {
        const ULONG count = this->InternalAddRef();
        if (count == 2 && _pAtlModule != nullptr) _pAtlModule->Lock();
        return count;
    }
    ULONG Release() noexcept override {
        const ULONG left = this->InternalRelease();
        if (left == 0) {
            delete this;
        } else if (left == 1 && _pAtlModule != nullptr) {
            _pAtlModule->Unlock();
        }
        return left;
    }
    HRESULT QueryInterface(REFIID iid, void** ppvObject) noexcept override {
        return this->_InternalQueryInterface(iid, ppvObject);
    }
};

// The part of an aggregated object that the outer object's IUnknown stands for.
template <class Base>
class ATL_MODULE_LOCAL CComContainedObject : public Base {
public:
    explicit CComContainedObject(void* outer) noexcept {
        this->m_pOuterUnknown = static_cast<IUnknown*>(outer);
    }
    ULONG AddRef() noexcept override { return this->OuterAddRef(); }
    ULONG Release() noexcept override { return this->OuterRelease(); }
    HRESULT QueryInterface(REFIID iid, void** ppvObject) noexcept override {
        return this->OuterQueryInterface(iid, ppvObject);
    }
};

// An aggregated object: its own IUnknown (the inner one the outer object holds), the class
// inside delegating to the outer object.
template <class Contained>
class ATL_MODULE_LOCAL CComAggObject final : public IUnknown {
public:
    explicit CComAggObject(void* outer) noexcept : m_contained(outer) {
        if (_pAtlModule != nullptr) _pAtlModule->Lock();
    }
    ~CComAggObject() {
        m_dwRef = -(LONG{0x7FFFFFFF} / 2);
        m_contained.FinalRelease();
        if (_pAtlModule != nullptr) _pAtlModule->Unlock();
    }
    HRESULT FinalConstruct() noexcept { return m_contained.FinalConstruct(); }
    void SetVoid(void*) noexcept {}
    ULONG AddRef() noexcept override { return CComMultiThreadModel::Increment(&m_dwRef); }
    ULONG Release() noexcept override {
        const ULONG left = CComMultiThreadModel::Decrement(&m_dwRef);
        if (left == 0) delete this;
        return left;
    }
    HRESULT QueryInterface(REFIID iid, void** ppvObject) noexcept override {
        if (ppvObject == nullptr) return E_POINTER;
        *ppvObject = nullptr;
        if (IsEqualIID(iid, IID_IUnknown)) {
            *ppvObject = static_cast<IUnknown*>(this);
            AddRef();
            return S_OK;
        }
        return m_contained._InternalQueryInterface(iid, ppvObject);
    }

    CComContainedObject<Contained> m_contained;

private:
    LONG m_dwRef = 0;
};

// Creators: new object, SetVoid, FinalConstruct, then the interface asked for.
template <class T1>
class ATL_MODULE_LOCAL CComCreator {
public:
    static HRESULT CreateInstance(void* pv, REFIID riid, LPVOID* ppv) noexcept {
        if (ppv == nullptr) return E_POINTER;
        *ppv = nullptr;
        auto* object = new (std::nothrow) T1(pv);
        if (object == nullptr) return E_OUTOFMEMORY;
        object->SetVoid(pv);
        HRESULT hr = object->FinalConstruct();
        if (SUCCEEDED(hr)) hr = object->QueryInterface(riid, ppv);
        if (FAILED(hr)) delete object;
        return hr;
    }
};

template <HRESULT hr>
class ATL_MODULE_LOCAL CComFailCreator {
public:
    static HRESULT CreateInstance(void*, REFIID, LPVOID* ppv) noexcept {
        if (ppv == nullptr) return E_POINTER;
        *ppv = nullptr;
        return hr;
    }
};

// T1 without an outer object, T2 with one.
template <class T1, class T2>
class ATL_MODULE_LOCAL CComCreator2 {
public:
    static HRESULT CreateInstance(void* pv, REFIID riid, LPVOID* ppv) noexcept {
        return pv == nullptr ? T1::CreateInstance(nullptr, riid, ppv)
                             : T2::CreateInstance(pv, riid, ppv);
    }
};

// The class object of a class: creates through the creator it was given.
class ATL_MODULE_LOCAL CComClassFactory : public IClassFactory,
                                          public CComObjectRootEx<CComGlobalsThreadModel> {
public:
    BEGIN_COM_MAP(CComClassFactory)
    COM_INTERFACE_ENTRY(IClassFactory)
    END_COM_MAP()

    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppvObj) noexcept override {
        if (ppvObj == nullptr) return E_POINTER;
        *ppvObj = nullptr;
        // An aggregated object can only be asked for its inner IUnknown.
        if (outer != nullptr && !IsEqualIID(riid, IID_IUnknown)) return CLASS_E_NOAGGREGATION;
        return m_pfnCreateInstance(outer, riid, ppvObj);
    }
    HRESULT LockServer(BOOL fLock) noexcept override {
        if (_pAtlModule == nullptr) return S_OK;
        if (fLock) {
            _pAtlModule->Lock();
        } else {
            _pAtlModule->Unlock();
        }
        return S_OK;
    }
    void SetVoid(void* pv) noexcept {
        m_pfnCreateInstance = reinterpret_cast<_ATL_CREATORFUNC*>(pv);
    }

    _ATL_CREATORFUNC* m_pfnCreateInstance = nullptr;
};

#define DECLARE_CLASSFACTORY() \
    using _ClassFactoryCreatorClass = CComCreator<CComObjectCached<CComClassFactory>>;
#define DECLARE_AGGREGATABLE(x) \
    using _CreatorClass = CComCreator2<CComCreator<CComObject<x>>, CComCreator<CComAggObject<x>>>;
#define DECLARE_NOT_AGGREGATABLE(x) \
    using _CreatorClass =           \
        CComCreator2<CComCreator<CComObject<x>>, CComFailCreator<CLASS_E_NOAGGREGATION>>;
#define DECLARE_ONLY_AGGREGATABLE(x) \
    using _CreatorClass = CComCreator2<CComFailCreator<E_FAIL>, CComCreator<CComAggObject<x>>>;
#define DECLARE_PROTECT_FINAL_CONSTRUCT()
// Registration from registry script resource id of the module.
#define DECLARE_REGISTRY_RESOURCEID(id)                                                        \
    static HRESULT UpdateRegistry(BOOL bRegister) noexcept {                                   \
        return _pAtlModule != nullptr ? _pAtlModule->UpdateRegistryFromResource(id, bRegister) \
                                      : E_UNEXPECTED;                                          \
    }
// The standard class keys (see CAtlModule::UpdateRegistryClass).
#define DECLARE_REGISTRY(class, pid, vpid, nid, flags)                                          \
    static HRESULT UpdateRegistry(BOOL bRegister) noexcept {                                    \
        return _pAtlModule != nullptr ? _pAtlModule->UpdateRegistryClass(                       \
                                            GetObjectCLSID(), pid, vpid, nid, flags, bRegister) \
                                      : E_UNEXPECTED;                                           \
    }
#define DECLARE_NO_REGISTRY() \
    static HRESULT UpdateRegistry(BOOL) noexcept { return S_OK; }

// ISupportErrorInfo for a class whose interface *piid sets error information.
template <const IID* piid>
class ISupportErrorInfoImpl : public ISupportErrorInfo {
public:
    HRESULT InterfaceSupportsErrorInfo(REFIID riid) noexcept override {
        return IsEqualIID(riid, *piid) ? S_OK : S_FALSE;
    }
};

// Sets the thread's error object (description, iid, and the class's ProgID as its source when
// registered) and returns hRes, or DISP_E_EXCEPTION for 0; E_OUTOFMEMORY when no object can
// be made.
HRESULT AtlReportError(const CLSID& clsid, LPCOLESTR lpszDesc, const IID& iid = GUID_NULL,
                       HRESULT hRes = 0) noexcept;

// The creatable face of a class: its CLSID, class factory and creators (aggregatable unless
// the class says otherwise).
template <class T, const CLSID* pclsid = &CLSID_NULL>
class CComCoClass {
public:
    DECLARE_CLASSFACTORY()
    DECLARE_AGGREGATABLE(T)

    static const CLSID& GetObjectCLSID() noexcept { return *pclsid; }
    // Reports an error of the class through the thread's error object (see AtlReportError).
    static HRESULT Error(LPCOLESTR lpszDesc, const IID& iid = GUID_NULL,
                         HRESULT hRes = 0) noexcept {
        return AtlReportError(GetObjectCLSID(), lpszDesc, iid, hRes);
    }
    // The same with string nID of the module's resources as the description.
    static HRESULT Error(UINT nID, const IID& iid = GUID_NULL, HRESULT hRes = 0) noexcept {
        wchar_t text[1024] = {};
        if (_pAtlModule != nullptr)
            LoadStringW(_pAtlModule->GetResourceInstance(), nID, text, 1024);
        return AtlReportError(GetObjectCLSID(), text, iid, hRes);
    }
    // A new object of T as Q, aggregated in outer when given.
    template <class Q>
    static HRESULT CreateInstance(IUnknown* outer, Q** pp) noexcept {
        return T::_CreatorClass::CreateInstance(outer, platform::uuid_of<Q>(),
                                                reinterpret_cast<void**>(pp));
    }
    template <class Q>
    static HRESULT CreateInstance(Q** pp) noexcept {
        return CreateInstance<Q>(nullptr, pp);
    }
};
