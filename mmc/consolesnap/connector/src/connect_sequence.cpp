// Command 1: binds a connector to the service of this or another computer, registers its sink,
// reads the first state and subscribes to the events the connector reacts to.
#include "connector/connect_sequence.h"

#include "connector/connector.h"
#include "connector/remote_connector.h"
#include "datastruct/product_info_ser.h"
#include "datastruct/variant_helpers.h"
#include "logging/log_manager.h"
#include "logging/logger.h"

#include "com/activation.h"
#include "com/bstr.h"
#include "com/com_error.h"
#include "com/safearray.h"
#include "com/security.h"
#include "crt/wide_compare.h"
#include "kernel/last_error.h"

#include <openssl/crypto.h>

#include <stdexcept>
#include <system_error>
#include <utility>
#include <vector>

namespace Orvex {

// Opens the connection to the service and fills the caches from it. Connect decides whether the
// target is this computer, drops the earlier service objects, creates a controller and an event
// listener locally or through a remote connector object, registers the sink, reads the service's
// data and sets the event filter. Progress is kept in connectStage_ and the outcome in
// connectResult_, both under stateLock_, while the service pointers are under serviceLock_. The
// steps report trouble through Fail, which stores the HRESULT and throws to the handlers in
// Connect, so the stage left behind shows how far the sequence came.
std::wstring GetComputerNameOfFormat(COMPUTER_NAME_FORMAT format) {
    DWORD size = 0;
    // The first call has no buffer, so it is expected to fail and leave in size the length needed,
    // terminator included. A size still at zero means the query itself went wrong.
    GetComputerNameExW(format, nullptr, &size);
    if (size == 0) {
        throw std::system_error(static_cast<int>(GetLastError()), std::system_category(),
                                "GetComputerNameExW");
    }
    std::wstring name(size, L'\0');
    if (!GetComputerNameExW(format, name.data(), &size)) {
        throw std::system_error(static_cast<int>(GetLastError()), std::system_category(),
                                "GetComputerNameExW");
    }
    // On success size no longer counts the terminator. For a name HOST the first call gives 5 and
    // the second 4, and without the resize a null character would stay at the end of the string.
    name.resize(size);
    return name;
}

bool IsLocalComputerName(const std::wstring& name) {
    if (name == L"127.0.0.1" || _wcsicmp(name.c_str(), L"localhost") == 0) return true;
    static constexpr COMPUTER_NAME_FORMAT kFormats[] = {ComputerNameDnsFullyQualified,
                                                        ComputerNameDnsHostname,
                                                        ComputerNamePhysicalDnsFullyQualified,
                                                        ComputerNamePhysicalDnsHostname,
                                                        ComputerNameNetBIOS,
                                                        ComputerNamePhysicalNetBIOS};
    for (const COMPUTER_NAME_FORMAT format : kFormats) {
        const std::wstring own = GetComputerNameOfFormat(format);
        // A format can yield an empty name, for instance when a DNS name is not set. Skipping it
        // keeps an empty argument from being taken for this computer.
        if (!own.empty() && _wcsicmp(name.c_str(), own.c_str()) == 0) return true;
    }
    return false;
}

namespace {

constexpr DWORD kAnyContext =
    CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER;

// COLE_DEFAULT_PRINCIPAL is a marker value and not a pointer to text, so it may be handed to COM
// but never read. The cast only fits it to the non-const parameter.
OLECHAR* DefaultPrincipal() { return const_cast<OLECHAR*>(COLE_DEFAULT_PRINCIPAL); }

void Log(const std::string& text) {
    if (logging::log_manager::enabled_.load() == 0) return;
    logging::logger gui = logging::log_manager::default_manager().get_logger("gui");
    if (gui.enabled(200)) gui.stream(200) << text;
}

// The blanket of packet privacy at the impersonation level, with the account's identity when
// one is given.
template <class I>
HRESULT SetBlanket(enhanced_com_ptr_t<I>& proxy, const CConnectionCredentials* credentials,
                   DWORD impersonation = RPC_C_IMP_LEVEL_IMPERSONATE) {
    // With an account the proxy carries that user's identity. Without one the authentication info
    // is null and COM uses the identity the caller already runs under. The other settings are the
    // same on both paths.
    if (credentials != nullptr) {
        return SetProxyBlanketWithIdentity(proxy, credentials->UserName(),
                                           credentials->GetPassword(), RPC_C_AUTHN_DEFAULT,
                                           RPC_C_AUTHZ_DEFAULT, DefaultPrincipal(),
                                           RPC_C_AUTHN_LEVEL_PKT_PRIVACY, impersonation, EOAC_NONE);
    }
    return CoSetProxyBlanket(proxy.get(), RPC_C_AUTHN_DEFAULT, RPC_C_AUTHZ_DEFAULT,
                             DefaultPrincipal(), RPC_C_AUTHN_LEVEL_PKT_PRIVACY, impersonation,
                             nullptr, EOAC_NONE);
}

template <class I>
platform::com_ptr<I> Query(IUnknown* object, REFIID iid, HRESULT* hr) {
    platform::com_ptr<I> found;
    *hr = object->QueryInterface(iid, found.put_void());
    // A success code with no pointer is turned into a failure, so callers need to test the HRESULT
    // alone before they use the result.
    if (SUCCEEDED(*hr) && !found) *hr = E_NOINTERFACE;
    return found;
}

// The password as the remote connector takes it: VT_ARRAY|VT_UI1 of the protected bytes.
platform::unique_variant PasswordVariant(const ProtectedPassword& password) {
    platform::unique_variant value;
    if (!BinaryToVariant(password.Bytes(), value.put())) throw std::bad_alloc();
    return value;
}

}  // namespace

// Stores the code before throwing, because the exception carries only the text and the
// std::exception handler in Connect does not touch connectResult_. It takes stateLock_ and is also
// called with serviceLock_ held, so no code may take the two locks in the opposite order.
void CBLConnectorImpl::Fail(HRESULT hr, const char* text) {
    {
        ScopedLock lock(stateLock_);
        connectResult_ = hr;
    }
    throw std::logic_error(text);
}

void CBLConnectorImpl::SetStage(int stage) {
    ScopedLock lock(stateLock_);
    connectStage_ = stage;
}

void CBLConnectorImpl::SetResult(HRESULT hr) {
    ScopedLock lock(stateLock_);
    connectResult_ = hr;
}

// Can be called when nothing is connected: a null listener or a zero cookie skips the
// unregistering, and the swaps then exchange null pointers. Connect uses it before making new
// objects, and the worker thread uses it on its way out.
void CBLConnectorImpl::ReleaseService() noexcept {
    platform::com_ptr<BLGate::IController> controller;
    platform::com_ptr<BLGate::IEventListener> listener;
    ScopedLock lock(serviceLock_);
    // The sink is unregistered while listener_ is still set, since the cookie has a meaning only
    // for the listener that issued it. The result is dropped because the connection is given up
    // either way.
    if (listener_ && sinkCookie_ != 0) static_cast<void>(listener_->UnregisterSink(sinkCookie_));
    sinkCookie_ = 0;
    std::swap(controller, controller_);
    std::swap(listener, listener_);
    lock.Unlock();
    // The proxies go after the lock is left.
}

// Runs with serviceLock_ held by Connect. Both objects and both blankets must succeed, as any
// failure leaves through Fail before Connect copies the pointers into the members.
void CBLConnectorImpl::CreateLocalService(platform::com_ptr<BLGate::IController>& controller,
                                          platform::com_ptr<BLGate::IEventListener>& listener,
                                          const CConnectionCredentials* credentials) {
    HRESULT hr = CoCreateInstance(BLGate::CLSID_Controller, nullptr, kAnyContext,
                                  BLGate::IID_IController, controller.put_void());
    if (FAILED(hr)) Fail(hr, "Failed to create local controller");
    hr = CoCreateInstance(BLGate::CLSID_EventListener, nullptr, kAnyContext,
                          BLGate::IID_IEventListener, listener.put_void());
    if (FAILED(hr)) Fail(hr, "Failed to create local event listener");
    enhanced_com_ptr_t<BLGate::IController> controllerBlanket(controller);
    hr = SetBlanket(controllerBlanket, credentials);
    if (FAILED(hr)) Fail(hr, "Failed to set controller proxy blanket");
    enhanced_com_ptr_t<BLGate::IEventListener> listenerBlanket(listener);
    hr = SetBlanket(listenerBlanket, credentials);
    if (FAILED(hr)) Fail(hr, "Failed to set event listener proxy blanket");
}

// Asks a RemoteConnector object to create the controller and the listener on the named computer,
// then walks each from IDispatch through IUnknown to its real interface. The two output pointers
// are assigned near the end, so a failure on the way leaves them as they were. Like the local
// variant it runs under serviceLock_.
void CBLConnectorImpl::CreateRemoteService(const std::wstring& computer,
                                           platform::com_ptr<BLGate::IController>& controller,
                                           platform::com_ptr<BLGate::IEventListener>& listener,
                                           const CConnectionCredentials* credentials) {
    platform::com_ptr<IRemoteConnector2> connector;
    static_cast<void>(CoCreateInstance(CLSID_RemoteConnector, nullptr, kAnyContext,
                                       IID_IRemoteConnector2, connector.put_void()));
    enhanced_com_ptr_t<IRemoteConnector2> connectorBlanket(connector);
    HRESULT hr = SetBlanket(connectorBlanket, nullptr);
    // The result of the creation is not looked at above, so a missing connector is caught here. A
    // failure code from SetBlanket is kept, and a null connector without one is reported as
    // E_POINTER.
    if (FAILED(hr) || !connector) {
        Fail(FAILED(hr) ? hr : E_POINTER,
             "Failed to set proxy blanket on RemoteConnector interface");
    }

    const platform::unique_bstr server(
        SysAllocStringLen(computer.c_str(), static_cast<UINT>(computer.size())));
    platform::unique_bstr user;
    platform::unique_variant password;
    if (credentials != nullptr) {
        user.reset(credentials->GetUserName());
        password = PasswordVariant(credentials->GetPassword());
    }

    platform::com_ptr<IDispatch> dispatch;
    hr = credentials != nullptr ? connector->CreateControllerAsUser(server.get(), user.get(),
                                                                    *password.get(), dispatch.put())
                                : connector->CreateController(server.get(), dispatch.put());
    // Success without an object becomes E_POINTER, because the query below calls through this
    // pointer.
    if (SUCCEEDED(hr) && !dispatch) hr = E_POINTER;
    if (FAILED(hr)) Fail(hr, "Failed to get remote IDispatch for controller interface");
    enhanced_com_ptr_t<IUnknown> unknown(Query<IUnknown>(dispatch.get(), IID_IUnknown, &hr));
    if (FAILED(hr)) Fail(hr, "Failed to get remote controller interface");
    // Security settings belong to a single interface proxy, and asking for another interface may
    // itself call the server. IUnknown therefore gets its blanket before IController is requested,
    // and IController gets its own afterwards.
    hr = SetBlanket(unknown, credentials);
    if (FAILED(hr)) Fail(hr, "Failed to set proxy blanket");
    enhanced_com_ptr_t<BLGate::IController> remoteController(
        Query<BLGate::IController>(unknown.get(), BLGate::IID_IController, &hr));
    if (FAILED(hr)) Fail(hr, "Failed to get remote controller interface");
    hr = SetBlanket(remoteController, credentials);
    if (FAILED(hr)) Fail(hr, "Failed to set proxy blanket on IController");

    platform::com_ptr<IDispatch> listenerDispatch;
    hr = credentials != nullptr
             ? connector->CreateEventListenerAsUser(server.get(), user.get(), *password.get(),
                                                    listenerDispatch.put())
             : connector->CreateEventListener(server.get(), listenerDispatch.put());
    if (SUCCEEDED(hr) && !listenerDispatch) hr = E_POINTER;
    if (FAILED(hr)) Fail(hr, "Failed to get remote event listener");
    enhanced_com_ptr_t<IUnknown> listenerUnknown(
        Query<IUnknown>(listenerDispatch.get(), IID_IUnknown, &hr));
    if (FAILED(hr)) Fail(hr, "Failed to query IUnknown for remote listener interface");
    // Unlike the controller, the listener's proxies get no account even when one was given, and
    // only the identify level: the server may learn who calls but not act as the caller. The
    // account matters for the listener only in CreateEventListenerAsUser above.
    hr = SetBlanket(listenerUnknown, nullptr, RPC_C_IMP_LEVEL_IDENTIFY);
    if (FAILED(hr)) Fail(hr, "Failed to set proxy blanket");
    enhanced_com_ptr_t<BLGate::IEventListener> remoteListener(
        Query<BLGate::IEventListener>(listenerUnknown.get(), BLGate::IID_IEventListener, &hr));
    if (FAILED(hr)) Fail(hr, "Failed to get remote event listener interface");
    hr = SetBlanket(remoteListener, nullptr, RPC_C_IMP_LEVEL_IDENTIFY);
    if (FAILED(hr)) Fail(hr, "Failed to set proxy blanket on IEventListener");

    controller = remoteController.ptr();
    listener = remoteListener.ptr();
    if (credentials != nullptr) {
        std::vector<BYTE> ignored;
        // The variant's copy of the protected bytes is wiped before it goes.
        if (VariantToBinary(*password.get(), ignored) && !ignored.empty()) {
            // The bytes were read back to learn their length, which bounds the overwriting of the
            // array's own memory. OPENSSL_cleanse is used because a plain memset on memory about
            // to be freed may be optimised away. The second copy in ignored is wiped as well.
            void* data = nullptr;
            if (SUCCEEDED(SafeArrayAccessData(password->parray, &data))) {
                OPENSSL_cleanse(data, ignored.size());
                static_cast<void>(SafeArrayUnaccessData(password->parray));
            }
            OPENSSL_cleanse(ignored.data(), ignored.size());
        }
    }
}

// Runs on the worker thread as command 1. The stage goes from 0 to 1 once the parameters are
// stored, 2 with both service objects, 3 with the sink registered, 4 with the service information
// read and 5 after the task list was loaded. A refused remote controller, for example, leaves
// stage 1 with the code given to Fail.
bool CBLConnectorImpl::Connect(bool local, const std::wstring& computer, bool usesCredentials,
                               const std::wstring& user, const ProtectedPassword& password,
                               bool passwordFailed) {
    {
        ScopedLock lock(stateLock_);
        connectStage_ = 0;
        // E_FAIL stands until a step reports something better, so an exception that brings no
        // HRESULT of its own, such as one from the computer name query, still reads as a failure.
        connectResult_ = E_FAIL;
    }
    try {
        // A password that could not be protected is never sent in its place.
        if (usesCredentials && passwordFailed) Fail(E_FAIL, kPasswordNotProtected);
        const bool isLocal = local || IsLocalComputerName(computer);
        {
            ScopedLock lock(stateLock_);
            local_ = isLocal;
            // A local connection stores no name even if the caller typed this computer's own name,
            // so an empty computerName_ goes together with local_ being true.
            computerName_ = isLocal ? std::wstring() : computer;
            usesCredentials_ = usesCredentials;
            if (usesCredentials) {
                credentials_.Set(user.c_str(), password);
            } else {
                credentials_.Set(nullptr, ProtectedPassword());
            }
            connectStage_ = 1;
        }
        // The sink of an earlier connection is removed before the new one is made.
        ReleaseService();

        CConnectionCredentials credentials;
        {
            ScopedLock lock(stateLock_);
            // A private copy lets the slow COM calls below run without stateLock_, so readers of
            // the connection's state are not held up. The account pointer refers to this copy,
            // which outlives both create calls.
            credentials = credentials_;
        }
        const CConnectionCredentials* account = usesCredentials ? &credentials : nullptr;
        platform::com_ptr<BLGate::IController> controller;
        platform::com_ptr<BLGate::IEventListener> listener;
        {
            ScopedLock lock(serviceLock_);
            if (isLocal) {
                CreateLocalService(controller, listener, account);
            } else {
                CreateRemoteService(computer, controller, listener, account);
            }
            // Reached only when both objects exist, so the members are set as a pair. After a
            // failure they stay null, as ReleaseService left them.
            controller_ = controller;
            listener_ = listener;
        }

        SetStage(2);
        {
            ScopedLock lock(serviceLock_);
            LONG cookie = 0;
            const HRESULT hr =
                listener_->RegisterSink(static_cast<BLGate::IEventSink*>(this), &cookie);
            if (FAILED(hr)) Fail(hr, "Failed to register BLGate controller");
            // The cookie is kept under the same lock as listener_, so ReleaseService finds the two
            // matching when it unregisters the sink.
            sinkCookie_ = cookie;
        }

        SetStage(3);
        ReadServiceInformation();

        SetStage(4);
        HRESULT loaded = S_OK;
        {
            ScopedLock lock(serviceLock_);
            loaded = taskListCache_.Load(controller_.get());
        }
        // Stored before the stage moves on, so a reader who sees stage 5 does not get the E_FAIL
        // from the start in place of the load's result. A failed load does not stop the sequence:
        // the event filter is still set.
        SetResult(loaded);
        SetStage(5);

        platform::unique_variant filter;
        HRESULT subscribed = E_FAIL;
        // If the list cannot be packed into a variant, the listener is not called and subscribed
        // keeps its E_FAIL.
        if (LongListToVariant({0x2001, 0x101B, 0x1002, 0x1006, 0x1050, 0x1052, 0x1304},
                              filter.put())) {
            ScopedLock lock(serviceLock_);
            subscribed = listener_->SetEventFilter(*filter.get());
        }
        // The first failure is the one reported.
        SetResult(FAILED(loaded) ? loaded : subscribed);

        BLCommand settings;
        settings.code = 17;
        settings.p1 = 8;
        // Called directly on this thread, not queued, so section 8 is in the cache before the
        // reply for the connect is posted. Its outcome goes to serviceStateCache_ and leaves
        // connectResult_ alone.
        AppSettingsCommand(settings);
    } catch (const _com_error& error) {
        SetResult(error.Error());
    } catch (const std::exception& error) {
        // Fail has already stored the code for its own exceptions, so setting a result here would
        // overwrite the more exact one.
        Log(error.what());
    } catch (...) {
        SetResult(E_UNEXPECTED);
    }
    // The value does not tell success from failure. That is read through GetConnectResult.
    return true;
}

// Needs controller_ to be set. Each of the three reads holds serviceLock_ for the call alone and
// decodes outside it. The pieces are cached one by one, so when the product info fails, the new
// system info is already in the cache.
void CBLConnectorImpl::ReadServiceInformation() {
    platform::unique_variant value;
    HRESULT hr = S_OK;
    {
        ScopedLock lock(serviceLock_);
        hr = controller_->GetSystemInfo(value.put());
    }
    if (FAILED(hr)) Fail(hr, "Error getting system info");
    system_info system;
    if (!SystemInfoSerializer::FromVariant(*value.get(), system)) {
        Fail(E_FAIL, "Error deserializing system info");
    }
    serviceStateCache_.SetSystemInfo(system);

    value.reset();
    {
        ScopedLock lock(serviceLock_);
        hr = controller_->GetProductInfo(value.put());
    }
    if (FAILED(hr)) Fail(hr, "Error getting product info");
    product_info product;
    if (!ProductInfoSerializer::FromVariant(*value.get(), product)) {
        Fail(E_FAIL, "Error deserializing product info");
    }
    serviceStateCache_.SetProductInfo(product);

    value.reset();
    {
        ScopedLock lock(serviceLock_);
        hr = controller_->GetPublicKey(value.put());
    }
    if (FAILED(hr)) Fail(hr, "Error getting the public key");
    std::vector<unsigned char> key;
    if (!VariantToBinary(*value.get(), key)) Fail(E_FAIL, "Error deserializing the public key");
    serviceStateCache_.SetServicePublicKey(std::vector<uint8_t>(key.begin(), key.end()));
}

}  // namespace Orvex
