// The table of remotable interfaces, the stub that makes incoming calls on a real object, and
// the interface-independent half of proxies.
#include "resources/module_table.h"

#include "com/dispatch.h"
#include "com/remoting.h"
#include "com/remoting/interface_table.h"

#include <cstring>
#include <map>
#include <mutex>
#include <vector>

namespace platform::remoting {

namespace {

using detail::kBadData;

// Orders by raw bytes, which suffices for a map but is not numeric order. On a little-endian
// machine a GUID starting with the number 0x100 (bytes 00 01) sorts before one starting with 1
// (bytes 01 00).
struct GuidLess {
    bool operator()(const GUID& a, const GUID& b) const {
        return std::memcmp(&a, &b, sizeof(GUID)) < 0;
    }
};

// Each interface's entries in the order they were added.
struct Table {
    std::mutex mutex;
    // The InterfaceInfo pointers are not owned. They must be taken out before the memory they
    // point to goes away, which is the work of ForgetInterfacesOf.
    std::map<GUID, std::vector<const InterfaceInfo*>, GuidLess> entries;
};

// Built on first use, so that an interface can be registered during static initialization,
// whatever the order of the source files.
Table& InterfaceTable() {
    static Table* table = new Table;  // lives to the end, for entries removed at exit
    return *table;
}

// A QueryInterface of a peer, made on a thread of the pool: the object may itself be a proxy,
// whose calls never run on the event loop.
class QueryFrame final : public Frame {
public:
    // Keeps its own reference and its own copy of the interface ID, since the query may run after
    // the caller has returned.
    QueryFrame(com_ptr<IUnknown> object, const GUID& iid) : object_(std::move(object)), iid_(iid) {}
    HRESULT Invoke() noexcept override {
        result = object_->QueryInterface(iid_, found.put_void());
        return result;
    }
    // Nothing to encode: the stub reads the answer from found.
    HRESULT EncodeOuts(capnp::List<wire::Value>::Builder, Session&) override { return S_OK; }
    com_ptr<IUnknown> found;

private:
    com_ptr<IUnknown> object_;
    GUID iid_;
};

// Calls on one real object. Each interface it is asked for is queried once and kept; the one
// it was made for (when given) is known from the start, so that calls on it need no query.
class Stub final : public wire::ComObject::Server {
public:
    // When iid is given, object must already point to that interface, since it is stored under iid
    // unqueried. The session is held by reference and must outlive the stub.
    Stub(com_ptr<IUnknown> object, Session& session, const IID* iid = nullptr)
        : object_(std::move(object)), session_(session) {
        if (iid != nullptr && object_) {
            // Balances the Release that the destructor makes for each entry of the map.
            object_->AddRef();
            interfaces_.emplace(*iid, object_.get());
        }
    }
    ~Stub() {
        for (auto& [iid, pointer] : interfaces_) static_cast<IUnknown*>(pointer)->Release();
    }

protected:
    // Admits the caller, decodes the arguments into a frame, has the session run it, then encodes
    // the outputs. Failures along the way are sent as an HRESULT in the results instead of
    // breaking the promise, so the peer receives the exact code.
    kj::Promise<void> call(CallContext context) override {
        const auto params = context.getParams();
        kj::Own<Frame> frame;
        std::size_t outs = 0;
        const std::uint32_t identity = params.getIdentity();
        HRESULT hr = session_.Admit(identity);
        if (SUCCEEDED(hr)) hr = Prepare(params, &frame, &outs);
        if (FAILED(hr)) {
            context.getResults().setResult(hr);
            return kj::READY_NOW;
        }
        return session_.Dispatch(std::move(frame), identity)
            .then([this, context, outs](kj::Own<Frame> done) mutable {
                auto results = context.getResults();
                HRESULT result = done->result;
                if (SUCCEEDED(result)) {
                    // The list has one slot for each parameter of the method, inputs included,
                    // since Prepare sets outs to the parameter count.
                    const HRESULT encoded = done->EncodeOuts(results.initOuts(outs), session_);
                    if (FAILED(encoded)) {
                        // Drops the half-filled list, so the peer gets the encoding error without
                        // partial outputs.
                        results.disownOuts();
                        result = encoded;
                    }
                }
                results.setResult(result);
            });
    }

    kj::Promise<void> queryInterface(QueryInterfaceContext context) override {
        auto results = context.getResults();
        GUID iid;
        HRESULT hr = session_.Admit(context.getParams().getIdentity());
        if (SUCCEEDED(hr)) hr = DecodeGuid(context.getParams().getIid(), &iid);
        // Refused before the object is asked, since a reference for an interface missing from the
        // table could not be called through Prepare.
        if (SUCCEEDED(hr) && FindInterface(iid) == nullptr) hr = E_NOINTERFACE;
        if (FAILED(hr)) {
            results.setResult(hr);
            return kj::READY_NOW;
        }
        return session_
            .Dispatch(kj::heap<QueryFrame>(object_, iid), context.getParams().getIdentity())
            .then([this, context, iid](kj::Own<Frame> done) mutable {
                // Relies on Dispatch handing back the very frame it was given.
                auto& query = static_cast<QueryFrame&>(*done);
                auto answer = context.getResults();
                if (SUCCEEDED(query.result)) {
                    // The pointer found is already the one for iid, so the new stub is seeded with
                    // it and needs no second query.
                    answer.setObject(kj::heap<Stub>(std::move(query.found), session_, &iid));
                }
                answer.setResult(query.result);
            });
    }

private:
    // Turns a request into a frame ready to run, without making the call. Exceptions become result
    // codes here, as the function is noexcept.
    HRESULT Prepare(wire::ComObject::CallParams::Reader params, kj::Own<Frame>* frame,
                    std::size_t* outs) noexcept {
        try {
            GUID iid;
            RETURN_IF_FAILED(DecodeGuid(params.getIid(), &iid));
            const InterfaceInfo* info = FindInterface(iid);
            if (info == nullptr) return E_NOINTERFACE;
            const unsigned method = params.getMethod();
            // The method number comes from the peer and is an index: with five methods, 0 to 4 are
            // valid.
            if (method >= info->methods.size()) return kBadData;
            const MethodInfo& entry = info->methods[method];
            const auto args = params.getArgs();
            // The counts must agree before decode matches arguments to parameters.
            if (args.size() != entry.params.size()) return kBadData;
            void* pointer = nullptr;
            RETURN_IF_FAILED(InterfaceFor(iid, &pointer));
            *outs = entry.params.size();
            return entry.decode(pointer, entry, args, session_, frame);
        } catch (const kj::Exception&) {
            return kBadData;
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
    }

    // Hands out a borrowed pointer: the reference from QueryInterface belongs to the map until the
    // stub dies. A failed query is not remembered, so the next call asks the object again.
    HRESULT InterfaceFor(const IID& iid, void** pointer) {
        const auto found = interfaces_.find(iid);
        if (found != interfaces_.end()) {
            *pointer = found->second;
            return S_OK;
        }
        RETURN_IF_FAILED(object_->QueryInterface(iid, pointer));
        interfaces_.emplace(iid, *pointer);
        return S_OK;
    }

    com_ptr<IUnknown> object_;
    Session& session_;
    std::map<GUID, void*, GuidLess> interfaces_;  // each holds a reference
};

// The proxy of an object known only as IUnknown.
class UnknownProxy final : public Proxy<IUnknown> {
public:
    using Proxy::Proxy;
};

}  // namespace

}  // namespace platform::remoting

// References decoded as VT_UNKNOWN are imported under IID_IUnknown; without a table entry for it,
// Import would answer E_NOINTERFACE.
PLATFORM_REMOTE_INTERFACE(IUnknown, platform::remoting::UnknownProxy);

namespace platform::remoting {

// Accepts several entries for one interface, as when two modules each bring their own. The
// earliest one is used.
bool RegisterInterface(const InterfaceInfo* info) noexcept {
    Table& table = InterfaceTable();
    std::lock_guard lock(table.mutex);
    table.entries[info->iid].push_back(info);
    return true;
}

// The lock is released on return, so the result stays usable just as long as the module holding it
// is loaded. Calling front() relies on lists never being left empty in the table.
const InterfaceInfo* FindInterface(REFIID iid) noexcept {
    Table& table = InterfaceTable();
    std::lock_guard lock(table.mutex);
    const auto found = table.entries.find(iid);
    return found == table.entries.end() ? nullptr : found->second.front();
}

namespace detail {

void ForgetInterfacesOf(HMODULE module) noexcept {
    if (module == nullptr) return;
    const auto in_module = [module](const InterfaceInfo* info) {
        return ::platform::detail::ModuleBase(info) == module ||
               ::platform::detail::ModuleBase(reinterpret_cast<const void*>(info->make_proxy)) ==
                   module;
    };
    Table& table = InterfaceTable();
    std::lock_guard lock(table.mutex);
    for (auto it = table.entries.begin(); it != table.entries.end();) {
        // If modules A and B both registered an interface, forgetting A leaves B's entry, which
        // FindInterface returns from then on.
        std::erase_if(it->second, in_module);
        // Removes emptied lists to keep FindInterface's front() valid; erase returns the next
        // position, so the loop must not advance again.
        it = it->second.empty() ? table.entries.erase(it) : std::next(it);
    }
}

}  // namespace detail

HRESULT ResultFromKjException(const kj::Exception& exception) noexcept {
    switch (exception.getType()) {
        case kj::Exception::Type::DISCONNECTED:
            return RPC_E_DISCONNECTED;
        case kj::Exception::Type::OVERLOADED:
            return HRESULT_FROM_WIN32(RPC_S_SERVER_UNAVAILABLE);
        default:
            return RPC_E_SERVERFAULT;
    }
}

// Gives the stub no interface ID, so the first call on each interface queries the object.
wire::ComObject::Client MakeStub(com_ptr<IUnknown> object, Session& session) {
    return kj::heap<Stub>(std::move(object), session);
}

// The object must be a pointer to the interface iid, because the stub stores it as such without
// asking.
HRESULT Session::Export(IUnknown* object, REFIID iid, wire::ComObject::Client* out) noexcept {
    try {
        *out = kj::heap<Stub>(com_ptr<IUnknown>(object), *this, &iid);
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT Session::Import(wire::ComObject::Client object, REFIID iid, void** out) noexcept {
    const InterfaceInfo* info = FindInterface(iid);
    if (info == nullptr) return E_NOINTERFACE;
    // shared_from_this requires the session to be owned by a shared_ptr.
    return info->make_proxy(std::move(object), shared_from_this(), out);
}

// The default runs the call at once on the current thread. The return value of Invoke can be
// dropped because the stub reads the frame's result field.
kj::Promise<kj::Own<Frame>> Session::Dispatch(kj::Own<Frame> frame, std::uint32_t) {
    frame->Invoke();
    return kj::mv(frame);
}

// The default admits every identity number; a session that tells callers apart overrides this.
HRESULT Session::Admit(std::uint32_t) noexcept { return S_OK; }

namespace {
HRESULT RefuseCall(void*, const MethodInfo&, capnp::List<wire::Value>::Reader, Session&,
                   kj::Own<Frame>*) noexcept {
    return E_NOTIMPL;
}
}  // namespace

// Fills the place of a method that cannot be called remotely, so that the numbers of the methods
// after it stay right. Its parameter list is empty, so a request with arguments already fails in
// Prepare.
MethodInfo NotRemoted() { return {{}, &RefuseCall}; }

HRESULT Session::Login(const COAUTHIDENTITY*, std::uint32_t* number) noexcept {
    *number = 0;
    return S_OK;
}

namespace detail {

// Leaves the release of the client to the session, because a proxy can be released on any thread
// while Cap'n Proto clients belong to the thread of their event loop.
ProxyCore::~ProxyCore() { session_->Dispose(std::move(object_)); }

HRESULT ProxyCore::RemoteQueryInterface(REFIID iid, void** out) noexcept {
    // Saves the round trip when no proxy could be made for the answer.
    if (FindInterface(iid) == nullptr) return E_NOINTERFACE;
    // The lambdas hold iid and out by reference, so Run must not return before the promise is
    // settled.
    return session_->Run([&]() -> kj::Promise<HRESULT> {
        auto request = object_.queryInterfaceRequest();
        request.setIid(GuidBytes(iid));
        request.setIdentity(Identity());
        return request.send().then([this, &iid, out](auto response) -> HRESULT {
            const HRESULT result = response.getResult();
            if (FAILED(result)) return result;
            // A success without an object contradicts itself and is treated as bad data.
            if (!response.hasObject()) return kBadData;
            return session_->Import(response.getObject(), iid, out);
        });
    });
}

// The caller supplies encode for the arguments and decode for the outputs. The method is an index
// into info_->methods and is not checked here.
HRESULT ProxyCore::Call(
    std::uint16_t method, kj::Function<HRESULT(capnp::List<wire::Value>::Builder, Session&)> encode,
    kj::Function<HRESULT(capnp::List<wire::Value>::Reader, Session&)> decode) noexcept {
    return session_->Run([&]() -> kj::Promise<HRESULT> {
        auto request = object_.callRequest();
        request.setIid(GuidBytes(iid_));
        request.setMethod(method);
        request.setIdentity(Identity());
        const HRESULT encoded =
            encode(request.initArgs(info_->methods[method].params.size()), *session_);
        // Nothing has been sent yet, so the remote object does not see a call whose arguments
        // failed to encode.
        if (FAILED(encoded)) return encoded;
        return request.send().then([this, &decode](auto response) -> HRESULT {
            const HRESULT result = response.getResult();
            if (FAILED(result)) return result;
            try {
                RETURN_IF_FAILED(decode(response.getOuts(), *session_));
            } catch (const kj::Exception&) {
                return kBadData;
            }
            // Returns the peer's own code, so that a success other than S_OK, such as S_FALSE,
            // reaches the caller.
            return result;
        });
    });
}

}  // namespace detail

}  // namespace platform::remoting
