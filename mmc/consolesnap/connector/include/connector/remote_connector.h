// The class of the remote connector program: it makes the service's controller and event
// listener on another computer, with the account given, and relays the listener's events.
#pragma once

#include "com/dispatch.h"
#include "com/guid.h"
#include "com/remoting.h"
#include "com/variant.h"
#include "kernel/types.h"

namespace Orvex {

// {A71D9D9C-22EA-46DE-BFCD-04D934BFA037}
inline constexpr CLSID CLSID_RemoteConnector = {
    0xA71D9D9C, 0x22EA, 0x46DE, {0xBF, 0xCD, 0x04, 0xD9, 0x34, 0xBF, 0xA0, 0x37}};
// {96EF69CD-EA8E-4778-962D-B2E4890F8B38}
inline constexpr GUID APPID_RemoteConnector = {
    0x96EF69CD, 0xEA8E, 0x4778, {0x96, 0x2D, 0xB2, 0xE4, 0x89, 0x0F, 0x8B, 0x38}};
// {3E841CDF-3376-4E9A-9ADF-52927B9A1D84}
inline constexpr GUID LIBID_RemoteConnectorLib = {
    0x3E841CDF, 0x3376, 0x4E9A, {0x9A, 0xDF, 0x52, 0x92, 0x7B, 0x9A, 0x1D, 0x84}};
// {DD7D6761-810B-489D-895E-50B6FFB8297D}
inline constexpr IID IID_IRemoteConnector = {
    0xDD7D6761, 0x810B, 0x489D, {0x89, 0x5E, 0x50, 0xB6, 0xFF, 0xB8, 0x29, 0x7D}};
// {2446FC81-C27A-4F04-B884-FDA53855F94D}
inline constexpr IID IID_IRemoteConnector2 = {
    0x2446FC81, 0xC27A, 0x4F04, {0xB8, 0x84, 0xFD, 0xA5, 0x38, 0x55, 0xF9, 0x4D}};

// The error of a relay listener that could not connect to the service.
inline constexpr HRESULT E_RELAY_NOT_CONNECTED = static_cast<HRESULT>(0x8004FFFF);

struct IRemoteConnector : IDispatch {
    // The service's controller on bstrServer, activated with this process's own identity.
    virtual HRESULT CreateController(BSTR bstrServer, IDispatch** ppiResult) noexcept = 0;  // 7
    // A relay listener bound to bstrServer; it connects on its first call.
    virtual HRESULT CreateEventListener(BSTR bstrServer, IDispatch** ppiResult) noexcept = 0;  // 8
};

struct IRemoteConnector2 : IRemoteConnector {
    // The same with an account; varPassword is the protected bytes (VT_ARRAY|VT_UI1) or the
    // clear password (VT_BSTR, wiped on arrival).
    virtual HRESULT CreateControllerAsUser(BSTR bstrServer, BSTR bstrUser, VARIANT varPassword,
                                           IDispatch** ppiResult) noexcept = 0;  // 9
    virtual HRESULT CreateEventListenerAsUser(BSTR bstrServer, BSTR bstrUser, VARIANT varPassword,
                                              IDispatch** ppiResult) noexcept = 0;  // 10
};

}  // namespace Orvex

PLATFORM_INTERFACE(Orvex::IRemoteConnector, IDispatch, Orvex::IID_IRemoteConnector);
PLATFORM_INTERFACE(Orvex::IRemoteConnector2, Orvex::IRemoteConnector, Orvex::IID_IRemoteConnector2);

namespace Orvex::detail {

template <class I>
class RemoteConnectorProxyBase : public ::platform::remoting::DispatchProxy<I> {
public:
    using ::platform::remoting::DispatchProxy<I>::DispatchProxy;
    using ::platform::remoting::DispatchProxy<I>::Forward;
    HRESULT CreateController(BSTR bstrServer, IDispatch** ppiResult) noexcept override {
        return Forward(4, bstrServer, ppiResult);
    }
    HRESULT CreateEventListener(BSTR bstrServer, IDispatch** ppiResult) noexcept override {
        return Forward(5, bstrServer, ppiResult);
    }
};

class RemoteConnectorProxy final : public RemoteConnectorProxyBase<IRemoteConnector> {
public:
    using RemoteConnectorProxyBase::RemoteConnectorProxyBase;
};

class RemoteConnector2Proxy final : public RemoteConnectorProxyBase<IRemoteConnector2> {
public:
    using RemoteConnectorProxyBase::RemoteConnectorProxyBase;
    HRESULT CreateControllerAsUser(BSTR bstrServer, BSTR bstrUser, VARIANT varPassword,
                                   IDispatch** ppiResult) noexcept override {
        return Forward(6, bstrServer, bstrUser, varPassword, ppiResult);
    }
    HRESULT CreateEventListenerAsUser(BSTR bstrServer, BSTR bstrUser, VARIANT varPassword,
                                      IDispatch** ppiResult) noexcept override {
        return Forward(7, bstrServer, bstrUser, varPassword, ppiResult);
    }
};

}  // namespace Orvex::detail

namespace Orvex {

// IDispatch's four entries, first in the table of each dual interface (as com/dispatch.h lists
// them; spelled out here since an earlier header may have withdrawn its macro).
#define ORVEX_REMOTE_CONNECTOR_DISPATCH_METHODS                                 \
    ::platform::remoting::Method<&IDispatch::GetTypeInfoCount>(),               \
        ::platform::remoting::NotRemoted(), ::platform::remoting::NotRemoted(), \
        ::platform::remoting::NotRemoted()

PLATFORM_REMOTE_INTERFACE(IRemoteConnector, detail::RemoteConnectorProxy,
                          ORVEX_REMOTE_CONNECTOR_DISPATCH_METHODS,
                          ::platform::remoting::Method<&IRemoteConnector::CreateController>(),
                          ::platform::remoting::Method<&IRemoteConnector::CreateEventListener>());
PLATFORM_REMOTE_INTERFACE(
    IRemoteConnector2, detail::RemoteConnector2Proxy, ORVEX_REMOTE_CONNECTOR_DISPATCH_METHODS,
    ::platform::remoting::Method<&IRemoteConnector2::CreateController>(),
    ::platform::remoting::Method<&IRemoteConnector2::CreateEventListener>(),
    ::platform::remoting::Method<&IRemoteConnector2::CreateControllerAsUser>(),
    ::platform::remoting::Method<&IRemoteConnector2::CreateEventListenerAsUser>());

#undef ORVEX_REMOTE_CONNECTOR_DISPATCH_METHODS

}  // namespace Orvex
