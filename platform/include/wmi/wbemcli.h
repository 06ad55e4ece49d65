// WMI client interfaces: the locator, a namespace's services, result enumerators and class
// objects, with their codes and flags. Only the namespace root\cimv2 exists here; its provider
// serves Win32_LogicalDisk and the files below the drives (wmi/file_system_provider.h).
#pragma once

#include "com/bstr.h"
#include "com/guid.h"
#include "com/safearray.h"
#include "com/unknwn.h"
#include "com/variant.h"
#include "kernel/types.h"
#include "kernel/winerror.h"

using CIMTYPE = LONG;
inline constexpr CIMTYPE CIM_SINT32 = 3;
inline constexpr CIMTYPE CIM_STRING = 8;
inline constexpr CIMTYPE CIM_BOOLEAN = 11;
inline constexpr CIMTYPE CIM_UINT32 = 19;

inline constexpr HRESULT WBEM_S_NO_ERROR = 0;
inline constexpr HRESULT WBEM_S_FALSE = 1;
inline constexpr HRESULT WBEM_S_TIMEDOUT = 0x40004;
inline constexpr HRESULT WBEM_E_FAILED = static_cast<HRESULT>(0x80041001);
inline constexpr HRESULT WBEM_E_NOT_FOUND = static_cast<HRESULT>(0x80041002);
inline constexpr HRESULT WBEM_E_ACCESS_DENIED = static_cast<HRESULT>(0x80041003);
inline constexpr HRESULT WBEM_E_OUT_OF_MEMORY = static_cast<HRESULT>(0x80041006);
inline constexpr HRESULT WBEM_E_INVALID_PARAMETER = static_cast<HRESULT>(0x80041008);
inline constexpr HRESULT WBEM_E_NOT_SUPPORTED = static_cast<HRESULT>(0x8004100C);
inline constexpr HRESULT WBEM_E_INVALID_NAMESPACE = static_cast<HRESULT>(0x8004100E);
inline constexpr HRESULT WBEM_E_INVALID_CLASS = static_cast<HRESULT>(0x80041010);
inline constexpr HRESULT WBEM_E_INVALID_QUERY = static_cast<HRESULT>(0x80041017);
inline constexpr HRESULT WBEM_E_INVALID_QUERY_TYPE = static_cast<HRESULT>(0x80041018);
inline constexpr HRESULT WBEM_E_LOCAL_CREDENTIALS = static_cast<HRESULT>(0x80041064);
inline constexpr HRESULT WBEM_E_TIMED_OUT = static_cast<HRESULT>(0x80043001);

// Flags of ExecQuery and the other calls.
inline constexpr LONG WBEM_FLAG_RETURN_WBEM_COMPLETE = 0x0;
inline constexpr LONG WBEM_FLAG_RETURN_IMMEDIATELY = 0x10;
inline constexpr LONG WBEM_FLAG_FORWARD_ONLY = 0x20;
inline constexpr LONG WBEM_FLAG_ENSURE_LOCATABLE = 0x100;
// Time-outs of IEnumWbemClassObject::Next, in milliseconds.
inline constexpr LONG WBEM_NO_WAIT = 0;
inline constexpr LONG WBEM_INFINITE = -1;

// {4590f811-1d3a-11d0-891f-00aa004b2e24}
inline constexpr CLSID CLSID_WbemLocator = {
    0x4590f811, 0x1d3a, 0x11d0, {0x89, 0x1f, 0x00, 0xaa, 0x00, 0x4b, 0x2e, 0x24}};

// Opaque here: accepted as null only.
struct IWbemContext : IUnknown {};
PLATFORM_INTERFACE(IWbemContext, IUnknown,
                   {0x44aca674, 0xe8fc, 0x11d0, {0xa0, 0x7c, 0x00, 0xc0, 0x4f, 0xb6, 0x88, 0x20}});
struct IWbemCallResult : IUnknown {};
PLATFORM_INTERFACE(IWbemCallResult, IUnknown,
                   {0x44aca675, 0xe8fc, 0x11d0, {0xa0, 0x7c, 0x00, 0xc0, 0x4f, 0xb6, 0x88, 0x20}});
struct IWbemObjectSink : IUnknown {};
PLATFORM_INTERFACE(IWbemObjectSink, IUnknown,
                   {0x7c857801, 0x7381, 0x11cf, {0x88, 0x4d, 0x00, 0xaa, 0x00, 0x4b, 0x2e, 0x24}});
struct IWbemQualifierSet : IUnknown {};
PLATFORM_INTERFACE(IWbemQualifierSet, IUnknown,
                   {0xdc12a680, 0x737f, 0x11cf, {0x88, 0x4d, 0x00, 0xaa, 0x00, 0x4b, 0x2e, 0x24}});

// One instance: its properties by name. Here only Get, GetNames and Clone do anything; every
// other method gives WBEM_E_NOT_SUPPORTED.
struct IWbemClassObject : IUnknown {
    virtual HRESULT GetQualifierSet(IWbemQualifierSet** ppQualSet) noexcept = 0;
    // The property's value (a copy in *pVal, any of the three out pointers may be null), its
    // CIM type and flavor 0; names ignore case. WBEM_E_NOT_FOUND for an unknown name.
    virtual HRESULT Get(LPCWSTR wszName, LONG lFlags, VARIANT* pVal, CIMTYPE* pType,
                        LONG* plFlavor) noexcept = 0;
    virtual HRESULT Put(LPCWSTR wszName, LONG lFlags, VARIANT* pVal, CIMTYPE Type) noexcept = 0;
    virtual HRESULT Delete(LPCWSTR wszName) noexcept = 0;
    // The property names as a new SAFEARRAY of BSTRs (qualifier filters unsupported).
    virtual HRESULT GetNames(LPCWSTR wszQualifierName, LONG lFlags, VARIANT* pQualifierVal,
                             SAFEARRAY** pNames) noexcept = 0;
    virtual HRESULT BeginEnumeration(LONG lEnumFlags) noexcept = 0;
    virtual HRESULT Next(LONG lFlags, BSTR* strName, VARIANT* pVal, CIMTYPE* pType,
                         LONG* plFlavor) noexcept = 0;
    virtual HRESULT EndEnumeration() noexcept = 0;
    virtual HRESULT GetPropertyQualifierSet(LPCWSTR wszProperty,
                                            IWbemQualifierSet** ppQualSet) noexcept = 0;
    virtual HRESULT Clone(IWbemClassObject** ppCopy) noexcept = 0;
    virtual HRESULT GetObjectText(LONG lFlags, BSTR* pstrObjectText) noexcept = 0;
    virtual HRESULT SpawnDerivedClass(LONG lFlags, IWbemClassObject** ppNewClass) noexcept = 0;
    virtual HRESULT SpawnInstance(LONG lFlags, IWbemClassObject** ppNewInstance) noexcept = 0;
    virtual HRESULT CompareTo(LONG lFlags, IWbemClassObject* pCompareTo) noexcept = 0;
    virtual HRESULT GetPropertyOrigin(LPCWSTR wszName, BSTR* pstrClassName) noexcept = 0;
    virtual HRESULT InheritsFrom(LPCWSTR strAncestor) noexcept = 0;
    virtual HRESULT GetMethod(LPCWSTR wszName, LONG lFlags, IWbemClassObject** ppInSignature,
                              IWbemClassObject** ppOutSignature) noexcept = 0;
    virtual HRESULT PutMethod(LPCWSTR wszName, LONG lFlags, IWbemClassObject* pInSignature,
                              IWbemClassObject* pOutSignature) noexcept = 0;
    virtual HRESULT DeleteMethod(LPCWSTR wszName) noexcept = 0;
    virtual HRESULT BeginMethodEnumeration(LONG lEnumFlags) noexcept = 0;
    virtual HRESULT NextMethod(LONG lFlags, BSTR* pstrName, IWbemClassObject** ppInSignature,
                               IWbemClassObject** ppOutSignature) noexcept = 0;
    virtual HRESULT EndMethodEnumeration() noexcept = 0;
    virtual HRESULT GetMethodQualifierSet(LPCWSTR wszMethod,
                                          IWbemQualifierSet** ppQualSet) noexcept = 0;
    virtual HRESULT GetMethodOrigin(LPCWSTR wszMethodName, BSTR* pstrClassName) noexcept = 0;
};
PLATFORM_INTERFACE(IWbemClassObject, IUnknown,
                   {0xdc12a681, 0x737f, 0x11cf, {0x88, 0x4d, 0x00, 0xaa, 0x00, 0x4b, 0x2e, 0x24}});

// The objects a query found, in order. Reset and Next only; the rest WBEM_E_NOT_SUPPORTED.
struct IEnumWbemClassObject : IUnknown {
    // Back to the first object.
    virtual HRESULT Reset() noexcept = 0;
    // Up to uCount objects into apObjects (*puReturned of them): WBEM_S_NO_ERROR when all came,
    // WBEM_S_FALSE when the result ended first, WBEM_S_TIMEDOUT when lTimeout milliseconds
    // passed first (WBEM_INFINITE waits). WBEM_E_INVALID_PARAMETER for null pointers.
    virtual HRESULT Next(LONG lTimeout, ULONG uCount, IWbemClassObject** apObjects,
                         ULONG* puReturned) noexcept = 0;
    virtual HRESULT NextAsync(ULONG uCount, IWbemObjectSink* pSink) noexcept = 0;
    virtual HRESULT Clone(IEnumWbemClassObject** ppEnum) noexcept = 0;
    virtual HRESULT Skip(LONG lTimeout, ULONG nCount) noexcept = 0;
};
PLATFORM_INTERFACE(IEnumWbemClassObject, IUnknown,
                   {0x027947e1, 0xd731, 0x11ce, {0xa3, 0x57, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01}});

// A namespace. ExecQuery only; the rest WBEM_E_NOT_SUPPORTED.
struct IWbemServices : IUnknown {
    virtual HRESULT OpenNamespace(BSTR strNamespace, LONG lFlags, IWbemContext* pCtx,
                                  IWbemServices** ppWorkingNamespace,
                                  IWbemCallResult** ppResult) noexcept = 0;
    virtual HRESULT CancelAsyncCall(IWbemObjectSink* pSink) noexcept = 0;
    virtual HRESULT QueryObjectSink(LONG lFlags, IWbemObjectSink** ppResponseHandler) noexcept = 0;
    virtual HRESULT GetObject(BSTR strObjectPath, LONG lFlags, IWbemContext* pCtx,
                              IWbemClassObject** ppObject,
                              IWbemCallResult** ppCallResult) noexcept = 0;
    virtual HRESULT GetObjectAsync(BSTR strObjectPath, LONG lFlags, IWbemContext* pCtx,
                                   IWbemObjectSink* pResponseHandler) noexcept = 0;
    virtual HRESULT PutClass(IWbemClassObject* pObject, LONG lFlags, IWbemContext* pCtx,
                             IWbemCallResult** ppCallResult) noexcept = 0;
    virtual HRESULT PutClassAsync(IWbemClassObject* pObject, LONG lFlags, IWbemContext* pCtx,
                                  IWbemObjectSink* pResponseHandler) noexcept = 0;
    virtual HRESULT DeleteClass(BSTR strClass, LONG lFlags, IWbemContext* pCtx,
                                IWbemCallResult** ppCallResult) noexcept = 0;
    virtual HRESULT DeleteClassAsync(BSTR strClass, LONG lFlags, IWbemContext* pCtx,
                                     IWbemObjectSink* pResponseHandler) noexcept = 0;
    virtual HRESULT CreateClassEnum(BSTR strSuperclass, LONG lFlags, IWbemContext* pCtx,
                                    IEnumWbemClassObject** ppEnum) noexcept = 0;
    virtual HRESULT CreateClassEnumAsync(BSTR strSuperclass, LONG lFlags, IWbemContext* pCtx,
                                         IWbemObjectSink* pResponseHandler) noexcept = 0;
    virtual HRESULT PutInstance(IWbemClassObject* pInst, LONG lFlags, IWbemContext* pCtx,
                                IWbemCallResult** ppCallResult) noexcept = 0;
    virtual HRESULT PutInstanceAsync(IWbemClassObject* pInst, LONG lFlags, IWbemContext* pCtx,
                                     IWbemObjectSink* pResponseHandler) noexcept = 0;
    virtual HRESULT DeleteInstance(BSTR strObjectPath, LONG lFlags, IWbemContext* pCtx,
                                   IWbemCallResult** ppCallResult) noexcept = 0;
    virtual HRESULT DeleteInstanceAsync(BSTR strObjectPath, LONG lFlags, IWbemContext* pCtx,
                                        IWbemObjectSink* pResponseHandler) noexcept = 0;
    virtual HRESULT CreateInstanceEnum(BSTR strFilter, LONG lFlags, IWbemContext* pCtx,
                                       IEnumWbemClassObject** ppEnum) noexcept = 0;
    virtual HRESULT CreateInstanceEnumAsync(BSTR strFilter, LONG lFlags, IWbemContext* pCtx,
                                            IWbemObjectSink* pResponseHandler) noexcept = 0;
    // The objects a query selects. strQueryLanguage must be "WQL" (any case), else
    // WBEM_E_INVALID_QUERY_TYPE; a query the provider cannot read WBEM_E_INVALID_QUERY, an
    // unknown class WBEM_E_INVALID_CLASS. *ppEnum is null on failure.
    virtual HRESULT ExecQuery(BSTR strQueryLanguage, BSTR strQuery, LONG lFlags, IWbemContext* pCtx,
                              IEnumWbemClassObject** ppEnum) noexcept = 0;
    virtual HRESULT ExecQueryAsync(BSTR strQueryLanguage, BSTR strQuery, LONG lFlags,
                                   IWbemContext* pCtx,
                                   IWbemObjectSink* pResponseHandler) noexcept = 0;
    virtual HRESULT ExecNotificationQuery(BSTR strQueryLanguage, BSTR strQuery, LONG lFlags,
                                          IWbemContext* pCtx,
                                          IEnumWbemClassObject** ppEnum) noexcept = 0;
    virtual HRESULT ExecNotificationQueryAsync(BSTR strQueryLanguage, BSTR strQuery, LONG lFlags,
                                               IWbemContext* pCtx,
                                               IWbemObjectSink* pResponseHandler) noexcept = 0;
    virtual HRESULT ExecMethod(BSTR strObjectPath, BSTR strMethodName, LONG lFlags,
                               IWbemContext* pCtx, IWbemClassObject* pInParams,
                               IWbemClassObject** ppOutParams,
                               IWbemCallResult** ppCallResult) noexcept = 0;
    virtual HRESULT ExecMethodAsync(BSTR strObjectPath, BSTR strMethodName, LONG lFlags,
                                    IWbemContext* pCtx, IWbemClassObject* pInParams,
                                    IWbemObjectSink* pResponseHandler) noexcept = 0;
};
PLATFORM_INTERFACE(IWbemServices, IUnknown,
                   {0x9556dc99, 0x828c, 0x11cf, {0xa3, 0x7e, 0x00, 0xaa, 0x00, 0x32, 0x40, 0xc7}});

// Connects to namespaces; in-process (CLSID_WbemLocator).
struct IWbemLocator : IUnknown {
    // strNetworkResource: "root\cimv2" or "\\computer\root\cimv2" (another namespace
    // WBEM_E_INVALID_NAMESPACE). This computer: WBEM_E_LOCAL_CREDENTIALS with a user or
    // password, else the in-process provider over the drive table. Another computer: its
    // provider through the remoting hosts table, logging in as strUser ("domain\user" or
    // "user") with strPassword: E_ACCESSDENIED for a refused login,
    // HRESULT_FROM_WIN32(RPC_S_SERVER_UNAVAILABLE) for a computer that cannot be reached.
    // strLocale, lSecurityFlags, strAuthority and pCtx are ignored. *ppNamespace is null on
    // failure.
    virtual HRESULT ConnectServer(BSTR strNetworkResource, BSTR strUser, BSTR strPassword,
                                  BSTR strLocale, LONG lSecurityFlags, BSTR strAuthority,
                                  IWbemContext* pCtx, IWbemServices** ppNamespace) noexcept = 0;
};
PLATFORM_INTERFACE(IWbemLocator, IUnknown,
                   {0xdc12a687, 0x737f, 0x11cf, {0x88, 0x4d, 0x00, 0xaa, 0x00, 0x4b, 0x2e, 0x24}});
