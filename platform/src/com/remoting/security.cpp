// Process security defaults, proxy blankets and the call context of incoming calls.
#include "com/security.h"

#include "com/ref_counted.h"
#include "com/remoting.h"
#include "com/remoting/call_context.h"
#include "com/remoting/secret.h"
#include "kernel/impersonation_hook.h"
#include "kernel/utf16.h"

#include <mutex>
#include <new>
#include <string>
#include <vector>

namespace {

// Holds the process's security defaults, the blanket of each proxy and the identity of the caller
// a thread is serving. A proxy's blanket starts from the defaults as they are when the proxy is
// made; SetBlanket then logs a new identity in through the session and stores its number in the
// ProxyCore. On the serving side a CallScope marks the thread with the caller's name,
// CoGetCallContext copies that name into a ServerSecurity, and impersonation hands a per-thread
// copy of it to the kernel hook.
struct Defaults {
    std::mutex mutex;
    bool set = false;
    DWORD level = RPC_C_AUTHN_LEVEL_CONNECT;
    DWORD impersonation = RPC_C_IMP_LEVEL_IDENTIFY;
    DWORD capabilities = EOAC_NONE;
};

Defaults& TheDefaults() {
    // Allocated once and not freed, so threads still running while the process exits do not meet a
    // destroyed mutex.
    static Defaults* defaults = new Defaults;
    return *defaults;
}

// Null while the thread serves no call, which is how the functions below recognize that there is
// no call context. It points at a string owned by whoever made the CallScope.
thread_local const std::wstring* t_caller = nullptr;
// The hook is given the address of this string, so it belongs to the thread and not to a
// ServerSecurity, which may be released while the impersonation goes on.
thread_local std::wstring t_impersonated;

}  // namespace

namespace platform::remoting::detail {

// Keeps the address of caller, not a copy, so the string must outlive the scope. The previous
// caller is remembered because a thread may serve a second call inside the first.
CallScope::CallScope(const std::wstring& caller) noexcept : previous_(t_caller) {
    t_caller = &caller;
}

CallScope::~CallScope() {
    t_caller = previous_;
    // Ends an impersonation that the call left switched on, so that it does not carry over to the
    // thread's next work.
    platform::detail::SetImpersonatedUser(nullptr);
}

namespace {

// A proxy's blanket, answering IClientSecurity for the proxy that owns it.
class BlanketObject final : public IClientSecurity {
public:
    explicit BlanketObject(ProxyCore& core) : core_(core) {
        Defaults& defaults = TheDefaults();
        std::lock_guard lock(defaults.mutex);
        level_ = defaults.level;
        impersonation_ = defaults.impersonation;
        capabilities_ = defaults.capabilities;
    }

    void SetOuter(IUnknown* outer) noexcept { outer_ = outer; }

    // The blanket has no reference count or interface list of its own: it is a part of the proxy,
    // and a reference to it is a reference to the proxy. SetOuter must have run before these three
    // are called, as outer_ starts null.
    HRESULT QueryInterface(REFIID riid, void** object) noexcept override {
        return outer_->QueryInterface(riid, object);
    }
    ULONG AddRef() noexcept override { return outer_->AddRef(); }
    ULONG Release() noexcept override { return outer_->Release(); }

    HRESULT QueryBlanket(IUnknown*, DWORD* authn, DWORD* authz, OLECHAR** principal, DWORD* level,
                         DWORD* impersonation, void** identity,
                         DWORD* capabilities) noexcept override {
        std::lock_guard lock(mutex_);
        if (authn != nullptr) *authn = authn_;
        if (authz != nullptr) *authz = authz_;
        if (principal != nullptr) *principal = nullptr;
        if (level != nullptr) *level = level_;
        if (impersonation != nullptr) *impersonation = impersonation_;
        // The caller gets a pointer into this object, valid until a later SetBlanket rewrites it.
        // Its Password stays null, since the blanket does not keep the password.
        if (identity != nullptr) *identity = has_identity_ ? &identity_ : nullptr;
        if (capabilities != nullptr) *capabilities = capabilities_;
        return S_OK;
    }

    HRESULT SetBlanket(IUnknown*, DWORD authn, DWORD authz, OLECHAR*, DWORD level,
                       DWORD impersonation, void* identity, DWORD capabilities) noexcept override {
        try {
            // There are three cases: COLE_DEFAULT_AUTHINFO leaves the identity alone and contacts
            // nobody, null logs in without an identity, and a pointer logs in with the one given.
            const bool keep = identity == COLE_DEFAULT_AUTHINFO;
            const auto* given = keep ? nullptr : static_cast<const COAUTHIDENTITY*>(identity);
            IdentityCopy copy;
            // A malformed identity is turned down here, before the peer is asked anything.
            if (given != nullptr) RETURN_IF_FAILED(CopyIdentity(*given, &copy));
            // The peer checks the identity before the proxy takes it; no lock is held meanwhile.
            std::uint32_t number = 0;
            if (!keep) RETURN_IF_FAILED(core_.session().Login(given, &number));
            // The texts are converted before the lock is taken and enter the members by swap, so
            // running out of memory here leaves the old blanket whole.
            std::vector<USHORT> user = ToUnits(copy.user);
            std::vector<USHORT> domain = ToUnits(copy.domain);
            std::lock_guard lock(mutex_);
            if (!keep) {
                core_.SetIdentity(number);
                has_identity_ = given != nullptr;
                user_.swap(user);
                domain_.swap(domain);
                identity_ = {};
                if (has_identity_) {
                    identity_.User = user_.data();
                    // The terminating zero is not counted: "bob" is stored as four units and has
                    // the length 3.
                    identity_.UserLength = static_cast<ULONG>(user_.size() - 1);
                    identity_.Domain = domain_.data();
                    identity_.DomainLength = static_cast<ULONG>(domain_.size() - 1);
                    identity_.Flags = SEC_WINNT_AUTH_IDENTITY_UNICODE;
                }
            }
            authn_ = authn;
            authz_ = authz;
            // The DEFAULT constants mean no change for the two levels; the services and the
            // capabilities are stored as given.
            if (level != RPC_C_AUTHN_LEVEL_DEFAULT) level_ = level;
            if (impersonation != RPC_C_IMP_LEVEL_DEFAULT) impersonation_ = impersonation;
            capabilities_ = capabilities;
            return S_OK;
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
    }

    HRESULT CopyProxy(IUnknown*, IUnknown** copy) noexcept override {
        if (copy != nullptr) *copy = nullptr;
        return E_NOTIMPL;
    }

private:
    // Zero-terminated UTF-16 units of a text.
    static std::vector<USHORT> ToUnits(const std::wstring& text) {
        // A text that has no UTF-16 form becomes an empty one, which still gets its terminator, so
        // size() - 1 above cannot wrap around.
        const std::u16string units = platform::WideToUtf16(text).value_or(std::u16string());
        std::vector<USHORT> out(units.begin(), units.end());
        out.push_back(0);
        return out;
    }

    ProxyCore& core_;
    IUnknown* outer_ = nullptr;
    std::mutex mutex_;
    DWORD authn_ = RPC_C_AUTHN_DEFAULT;
    DWORD authz_ = RPC_C_AUTHZ_DEFAULT;
    DWORD level_;
    DWORD impersonation_;
    DWORD capabilities_;
    bool has_identity_ = false;
    std::vector<USHORT> user_;
    std::vector<USHORT> domain_;
    COAUTHIDENTITY identity_{};
};

// The call context of the call a thread serves.
class ServerSecurity final : public platform::RefCounted<IServerSecurity> {
public:
    explicit ServerSecurity(std::wstring caller) : caller_(std::move(caller)) {}

    HRESULT QueryBlanket(DWORD* authn, DWORD* authz, OLECHAR** principal, DWORD* level,
                         DWORD* impersonation, void** privileges,
                         DWORD* capabilities) noexcept override {
        // The answers are the same for each call, whatever the transport. Only the caller's name
        // differs, and the pointer to it is good as long as this context is held.
        if (authn != nullptr) *authn = RPC_C_AUTHN_WINNT;
        if (authz != nullptr) *authz = RPC_C_AUTHZ_NONE;
        if (principal != nullptr) *principal = nullptr;
        if (level != nullptr) *level = RPC_C_AUTHN_LEVEL_PKT_PRIVACY;
        if (impersonation != nullptr) *impersonation = RPC_C_IMP_LEVEL_IMPERSONATE;
        if (privileges != nullptr) *privileges = const_cast<wchar_t*>(caller_.c_str());
        if (capabilities != nullptr) *capabilities = EOAC_NONE;
        return S_OK;
    }
    HRESULT ImpersonateClient() noexcept override {
        // Looks at the thread rather than at this object, so a context kept after its call has
        // ended cannot start an impersonation on a thread that serves no call.
        if (t_caller == nullptr) return RPC_E_CALL_COMPLETE;
        try {
            t_impersonated = caller_;
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
        platform::detail::SetImpersonatedUser(&t_impersonated);
        return S_OK;
    }
    HRESULT RevertToSelf() noexcept override {
        platform::detail::SetImpersonatedUser(nullptr);
        return S_OK;
    }
    BOOL IsImpersonating() noexcept override {
        return platform::detail::ImpersonatedUser() != nullptr ? TRUE : FALSE;
    }

private:
    std::wstring caller_;
};

void DestroyClientSecurity(IClientSecurity* security) {
    // ProxyCore holds the blanket as an IClientSecurity, so it is cast back to the class it was
    // created as before it is deleted.
    delete static_cast<BlanketObject*>(security);
}

}  // namespace

ProxyCore::ProxyCore(REFIID iid, wire::ComObject::Client object, std::shared_ptr<Session> session)
    : iid_(iid),
      info_(FindInterface(iid)),
      object_(std::move(object)),
      session_(std::move(session)),
      security_(new BlanketObject(*this), &DestroyClientSecurity) {}

IClientSecurity* ProxyCore::ClientSecurity(IUnknown* outer) noexcept {
    auto* security = static_cast<BlanketObject*>(security_.get());
    security->SetOuter(outer);
    // The reference handed out is taken on outer, so SetOuter has to come first.
    security->AddRef();
    return security;
}

std::uint32_t ProxyCore::Identity() const noexcept {
    // Read once, so that the value tested is the value returned even when SetBlanket changes it
    // meanwhile.
    const std::uint32_t identity = identity_;
    return identity == kNoIdentity ? session_->DefaultIdentity() : identity;
}

}  // namespace platform::remoting::detail

HRESULT CoInitializeSecurity(PSECURITY_DESCRIPTOR, LONG, SOLE_AUTHENTICATION_SERVICE*, void*,
                             DWORD dwAuthnLevel, DWORD dwImpLevel, void*, DWORD dwCapabilities,
                             void*) noexcept {
    Defaults& defaults = TheDefaults();
    std::lock_guard lock(defaults.mutex);
    // The first call wins, even one that passes nothing but defaults. Proxies made before it keep
    // the levels they started with.
    if (defaults.set) return RPC_E_TOO_LATE;
    defaults.set = true;
    if (dwAuthnLevel != RPC_C_AUTHN_LEVEL_DEFAULT) defaults.level = dwAuthnLevel;
    if (dwImpLevel != RPC_C_IMP_LEVEL_DEFAULT) defaults.impersonation = dwImpLevel;
    defaults.capabilities = dwCapabilities;
    return S_OK;
}

HRESULT CoSetProxyBlanket(IUnknown* pProxy, DWORD dwAuthnSvc, DWORD dwAuthzSvc,
                          OLECHAR* pServerPrincName, DWORD dwAuthnLevel, DWORD dwImpLevel,
                          RPC_AUTH_IDENTITY_HANDLE pAuthInfo, DWORD dwCapabilities) noexcept {
    if (pProxy == nullptr) return E_INVALIDARG;
    platform::com_ptr<IClientSecurity> security;
    // An object that does not offer IClientSecurity fails here with the error of its own
    // QueryInterface.
    RETURN_IF_FAILED(pProxy->QueryInterface(IID_IClientSecurity, security.put_void()));
    return security->SetBlanket(pProxy, dwAuthnSvc, dwAuthzSvc, pServerPrincName, dwAuthnLevel,
                                dwImpLevel, pAuthInfo, dwCapabilities);
}

HRESULT CoQueryProxyBlanket(IUnknown* pProxy, DWORD* pwAuthnSvc, DWORD* pAuthzSvc,
                            OLECHAR** pServerPrincName, DWORD* pAuthnLevel, DWORD* pImpLevel,
                            RPC_AUTH_IDENTITY_HANDLE* pAuthInfo, DWORD* pCapabilites) noexcept {
    if (pProxy == nullptr) return E_INVALIDARG;
    platform::com_ptr<IClientSecurity> security;
    RETURN_IF_FAILED(pProxy->QueryInterface(IID_IClientSecurity, security.put_void()));
    return security->QueryBlanket(pProxy, pwAuthnSvc, pAuthzSvc, pServerPrincName, pAuthnLevel,
                                  pImpLevel, pAuthInfo, pCapabilites);
}

HRESULT CoGetCallContext(REFIID riid, void** ppInterface) noexcept {
    if (ppInterface == nullptr) return E_INVALIDARG;
    *ppInterface = nullptr;
    if (t_caller == nullptr) return RPC_E_CALL_COMPLETE;
    try {
        auto context =
            platform::MakeRefCounted<platform::remoting::detail::ServerSecurity>(*t_caller);
        // QueryInterface takes the caller's reference; the one held by context goes on return, so
        // an unsupported riid destroys the new object at once.
        return context->QueryInterface(riid, ppInterface);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT CoImpersonateClient() noexcept {
    platform::com_ptr<IServerSecurity> context;
    RETURN_IF_FAILED(CoGetCallContext(IID_IServerSecurity, context.put_void()));
    return context->ImpersonateClient();
}

HRESULT CoRevertToSelf() noexcept {
    platform::com_ptr<IServerSecurity> context;
    RETURN_IF_FAILED(CoGetCallContext(IID_IServerSecurity, context.put_void()));
    return context->RevertToSelf();
}
