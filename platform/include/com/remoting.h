// COM calls between processes: the table that describes each remotable interface (its methods
// by position and each parameter's direction and kind), the proxies and stubs made from it, and
// the marshalling of arguments. An interface pointer crossing a process is a capability of the
// connection; see com/remoting_connection.h for the connections themselves.
//
// Declaring a remotable interface IFoo (after its PLATFORM_INTERFACE):
//
//   class FooProxy final : public platform::remoting::Proxy<IFoo> {
//   public:
//       using Proxy::Proxy;
//       HRESULT Add(LONG a, LONG b, LONG* sum) noexcept override { return Forward(0, a, b, sum); }
//   };
//   PLATFORM_REMOTE_INTERFACE(IFoo, FooProxy, platform::remoting::Method<&IFoo::Add>());
//
// Forward's first argument is the method's position after IUnknown's; pointer parameters are out
// values unless the table marks them in or in-out: Method<&IFoo::Swap>({Direction::kInOut}).
#pragma once

#include "com/bstr.h"
#include "com/guid.h"
#include "com/owners.h"
#include "com/ref_counted.h"
#include "com/remoting/com_wire.capnp.h"
#include "com/result.h"
#include "com/security.h"
#include "com/unknwn.h"
#include "com/variant.h"

#include <kj/async.h>
#include <kj/function.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <memory>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace platform::remoting {

// Limits on received data, checked before anything is allocated.
inline constexpr unsigned kMaxArrayDims = 8;
inline constexpr unsigned kMaxNesting = 16;
inline constexpr unsigned kMaxArrayElements = 1u << 20;  // of VARIANTs or BSTRs

enum class Direction : std::uint8_t { kIn = 1, kOut = 2, kInOut = 3 };

// kBytes: a byte buffer whose size another parameter gives (size_index). Such methods take
// codecs of their own (see the pipe of blgate/storage.h): the buffer crosses as Data, and each
// side checks its length against the size before anything is copied.
enum class ParamKind : std::uint8_t {
    kSigned,
    kUnsigned,
    kBstr,
    kGuid,
    kVariant,
    kInterface,
    kBytes
};

struct ParamInfo {
    Direction direction;
    ParamKind kind;
    const IID* iid;               // the interface of a kInterface parameter
    std::int8_t size_index = -1;  // the parameter giving a kBytes buffer's size
};

// The most bytes one kBytes value carries.
inline constexpr std::uint32_t kMaxBytesValue = 1u << 24;

class Session;

// The decoded arguments of one incoming call, ready to be made on the real object.
class Frame {
public:
    virtual ~Frame() = default;
    // Makes the call on the object; its HRESULT, also kept in result.
    virtual HRESULT Invoke() noexcept = 0;
    HRESULT result = E_UNEXPECTED;
    // The out values after a successful call, one per parameter (in parameters get none).
    // Throws kj::Exception when the message cannot take them.
    virtual HRESULT EncodeOuts(capnp::List<wire::Value>::Builder outs, Session& session) = 0;
};

struct MethodInfo;
using FrameDecoder = HRESULT (*)(void* object, const MethodInfo& method,
                                 capnp::List<wire::Value>::Reader args, Session& session,
                                 kj::Own<Frame>* frame);

struct MethodInfo {
    std::vector<ParamInfo> params;
    FrameDecoder decode;
};

using ProxyFactory = HRESULT (*)(wire::ComObject::Client object, std::shared_ptr<Session> session,
                                 void** proxy);

struct InterfaceInfo {
    IID iid;
    std::vector<MethodInfo> methods;
    ProxyFactory make_proxy;
};

// Adds an interface to the table of remotable ones (done by PLATFORM_REMOTE_INTERFACE); the
// info must outlive the process. Returns true.
bool RegisterInterface(const InterfaceInfo* info) noexcept;
// The table entry of an interface; null when it is not remotable.
const InterfaceInfo* FindInterface(REFIID iid) noexcept;

// What a connection offers the marshalling code: turning objects into capabilities and back,
// and running work on the connection's event loop.
class Session : public std::enable_shared_from_this<Session> {
public:
    virtual ~Session() = default;
    // A capability for object (not null) as interface iid.
    virtual HRESULT Export(IUnknown* object, REFIID iid, wire::ComObject::Client* out) noexcept;
    // A proxy for the capability as interface iid, AddRef'd in *out.
    virtual HRESULT Import(wire::ComObject::Client object, REFIID iid, void** out) noexcept;
    // Runs work (which makes a promise) on the event loop and waits for the promise: its
    // HRESULT, or the failure that ended it (RPC_E_DISCONNECTED, RPC_E_TIMEOUT, ...).
    virtual HRESULT Run(kj::Function<kj::Promise<HRESULT>()> work) noexcept = 0;
    // Destroys a capability on the event loop.
    virtual void Dispose(wire::ComObject::Client object) noexcept = 0;
    // Makes an incoming call (called on the event loop) for the caller that identity names;
    // the default makes it there at once.
    virtual kj::Promise<kj::Own<Frame>> Dispatch(kj::Own<Frame> frame, std::uint32_t identity);
    // Whether an incoming call naming identity may run (called on the event loop):
    // E_ACCESSDENIED when the connection knows no such caller. The default admits every call.
    virtual HRESULT Admit(std::uint32_t identity) noexcept;
    // The identity a proxy names when its blanket gives none of its own.
    virtual std::uint32_t DefaultIdentity() const noexcept { return 0; }
    // Makes the peer check an identity (null: the calling user's own) and gives the number
    // that names it on this connection; E_ACCESSDENIED when the peer refuses it. The default,
    // for connections whose peer is known by its user id, checks nothing and gives 0.
    virtual HRESULT Login(const COAUTHIDENTITY* identity, std::uint32_t* number) noexcept;
};

// The HRESULT of a kj exception from a call: RPC_E_DISCONNECTED for a broken connection,
// RPC_X_BAD_STUB_DATA for a malformed message, RPC_E_SERVERFAULT otherwise.
HRESULT ResultFromKjException(const kj::Exception& exception) noexcept;

// A stub: the capability through which a peer calls object.
wire::ComObject::Client MakeStub(com_ptr<IUnknown> object, Session& session);

// Codecs of single values; the decoders check everything and leave *out unchanged on failure
// (RPC_X_BAD_STUB_DATA for malformed data). Reading a damaged message throws kj::Exception,
// which the callers of these turn into RPC_X_BAD_STUB_DATA.
HRESULT EncodeVariant(const VARIANT& value, wire::Variant::Builder out, Session& session,
                      unsigned depth = 0);
HRESULT DecodeVariant(wire::Variant::Reader in, VARIANT* out, Session& session, unsigned depth = 0);
HRESULT EncodeBstr(BSTR value, wire::Bstr::Builder out);
HRESULT DecodeBstr(wire::Bstr::Reader in, BSTR* out);
HRESULT EncodeObject(IUnknown* object, REFIID iid, wire::Object::Builder out, Session& session);
HRESULT DecodeObject(wire::Object::Reader in, REFIID iid, void** out, Session& session);
void EncodeGuid(REFGUID guid, capnp::Data::Builder out);
capnp::Data::Reader GuidBytes(const GUID& guid) noexcept;
HRESULT DecodeGuid(capnp::Data::Reader in, GUID* out);

// Decodes a message of a ValueList whose values are all VARIANTs (interface references
// refused), as received from outside; RPC_X_BAD_STUB_DATA for malformed bytes.
HRESULT DecodeVariantList(const void* bytes, std::size_t size, std::vector<unique_variant>* out);

namespace detail {

inline constexpr HRESULT kBadData = HRESULT_FROM_WIN32(RPC_X_BAD_STUB_DATA);

template <class T>
constexpr bool is_plain_integer =
    std::is_integral_v<T> && !std::is_same_v<T, bool> && !std::is_same_v<T, wchar_t>;

template <class T>
constexpr bool is_interface = std::is_base_of_v<IUnknown, T>;

HRESULT DecodeSigned(wire::Value::Reader in, std::int64_t min, std::int64_t max, std::int64_t* out);
HRESULT DecodeUnsigned(wire::Value::Reader in, std::uint64_t max, std::uint64_t* out);

template <class T>
HRESULT DecodeInteger(wire::Value::Reader in, T* out) {
    if constexpr (std::is_signed_v<T>) {
        std::int64_t value = 0;
        const HRESULT hr =
            DecodeSigned(in, std::numeric_limits<T>::min(), std::numeric_limits<T>::max(), &value);
        if (SUCCEEDED(hr)) *out = static_cast<T>(value);
        return hr;
    } else {
        std::uint64_t value = 0;
        const HRESULT hr = DecodeUnsigned(in, std::numeric_limits<T>::max(), &value);
        if (SUCCEEDED(hr)) *out = static_cast<T>(value);
        return hr;
    }
}

template <class T>
void EncodeInteger(T value, wire::Value::Builder out) {
    if constexpr (std::is_signed_v<T>) {
        out.setSigned(value);
    } else {
        out.setUnsigned(value);
    }
}

HRESULT DecodeBstrValue(wire::Value::Reader in, BSTR* out);
HRESULT DecodeGuidValue(wire::Value::Reader in, GUID* out);
HRESULT DecodeVariantValue(wire::Value::Reader in, VARIANT* out, Session& session);
HRESULT DecodeObjectValue(wire::Value::Reader in, REFIID iid, void** out, Session& session);

// How one C++ parameter type crosses: its kind, the storage a stub keeps for it, and the
// conversions on either side. Pointer types are out or in-out values.
template <class T, class = void>
struct ArgCodec;

template <class T>
struct ArgCodec<T, std::enable_if_t<is_plain_integer<T>>> {
    static constexpr ParamKind kind =
        std::is_signed_v<T> ? ParamKind::kSigned : ParamKind::kUnsigned;
    static constexpr bool pointer = false;
    using Storage = T;
    static const IID* iid() { return nullptr; }
    static HRESULT Decode(wire::Value::Reader in, Storage& s, Session&) {
        return DecodeInteger(in, &s);
    }
    static T Pass(Storage& s) { return s; }
    static HRESULT EncodeIn(T value, wire::Value::Builder out, Session&) {
        EncodeInteger(value, out);
        return S_OK;
    }
};

template <class T>
struct ArgCodec<T*, std::enable_if_t<is_plain_integer<T>>> {
    static constexpr ParamKind kind = ArgCodec<T>::kind;
    static constexpr bool pointer = true;
    using Storage = T;
    static const IID* iid() { return nullptr; }
    static HRESULT Decode(wire::Value::Reader in, Storage& s, Session&) {
        return DecodeInteger(in, &s);
    }
    static T* Pass(Storage& s) { return &s; }
    static HRESULT EncodeOut(Storage& s, wire::Value::Builder out, Session&) {
        EncodeInteger(s, out);
        return S_OK;
    }
    static HRESULT EncodeIn(T* value, wire::Value::Builder out, Session&) {
        if (value == nullptr) return E_POINTER;
        EncodeInteger(*value, out);
        return S_OK;
    }
    static void Commit(T* target, Storage& s) { *target = s; }
    static void ClearOut(T* target) {
        if (target != nullptr) *target = 0;
    }
};

template <>
struct ArgCodec<BSTR> {
    static constexpr ParamKind kind = ParamKind::kBstr;
    static constexpr bool pointer = false;
    using Storage = unique_bstr;
    static const IID* iid() { return nullptr; }
    static HRESULT Decode(wire::Value::Reader in, Storage& s, Session&) {
        BSTR value = nullptr;
        RETURN_IF_FAILED(DecodeBstrValue(in, &value));
        s.reset(value);
        return S_OK;
    }
    static BSTR Pass(Storage& s) { return s.get(); }
    static HRESULT EncodeIn(BSTR value, wire::Value::Builder out, Session&) {
        return EncodeBstr(value, out.initBstr());
    }
};

// A stub's slot for a BSTR* or I** argument, passed by address with its in value kept.
template <class T>
struct OwnedSlot {
    T value = nullptr;
    OwnedSlot() = default;
    OwnedSlot(const OwnedSlot&) = delete;
    OwnedSlot& operator=(const OwnedSlot&) = delete;
    ~OwnedSlot() {
        if constexpr (std::is_same_v<T, BSTR>) {
            SysFreeString(value);
        } else if (value != nullptr) {
            value->Release();
        }
    }
};

template <>
struct ArgCodec<BSTR*> {
    static constexpr ParamKind kind = ParamKind::kBstr;
    static constexpr bool pointer = true;
    using Storage = OwnedSlot<BSTR>;
    static const IID* iid() { return nullptr; }
    static HRESULT Decode(wire::Value::Reader in, Storage& s, Session&) {
        return DecodeBstrValue(in, &s.value);
    }
    static BSTR* Pass(Storage& s) { return &s.value; }
    static HRESULT EncodeOut(Storage& s, wire::Value::Builder out, Session&) {
        return EncodeBstr(s.value, out.initBstr());
    }
    static HRESULT EncodeIn(BSTR* value, wire::Value::Builder out, Session&) {
        if (value == nullptr) return E_POINTER;
        return EncodeBstr(*value, out.initBstr());
    }
    static void Commit(BSTR* target, Storage& s) {
        SysFreeString(*target);
        *target = std::exchange(s.value, nullptr);
    }
    static void ClearOut(BSTR* target) {
        if (target != nullptr) *target = nullptr;
    }
};

template <>
struct ArgCodec<const GUID&> {
    static constexpr ParamKind kind = ParamKind::kGuid;
    static constexpr bool pointer = false;
    using Storage = GUID;
    static const IID* iid() { return nullptr; }
    static HRESULT Decode(wire::Value::Reader in, Storage& s, Session&) {
        return DecodeGuidValue(in, &s);
    }
    static const GUID& Pass(Storage& s) { return s; }
    static HRESULT EncodeIn(const GUID& value, wire::Value::Builder out, Session&) {
        EncodeGuid(value, out.initGuid(sizeof(GUID)));
        return S_OK;
    }
};

template <>
struct ArgCodec<GUID*> {
    static constexpr ParamKind kind = ParamKind::kGuid;
    static constexpr bool pointer = true;
    using Storage = GUID;
    static const IID* iid() { return nullptr; }
    static HRESULT Decode(wire::Value::Reader in, Storage& s, Session&) {
        return DecodeGuidValue(in, &s);
    }
    static GUID* Pass(Storage& s) { return &s; }
    static HRESULT EncodeOut(Storage& s, wire::Value::Builder out, Session&) {
        EncodeGuid(s, out.initGuid(sizeof(GUID)));
        return S_OK;
    }
    static HRESULT EncodeIn(GUID* value, wire::Value::Builder out, Session&) {
        if (value == nullptr) return E_POINTER;
        EncodeGuid(*value, out.initGuid(sizeof(GUID)));
        return S_OK;
    }
    static void Commit(GUID* target, Storage& s) { *target = s; }
    static void ClearOut(GUID* target) {
        if (target != nullptr) *target = GUID_NULL;
    }
};

template <>
struct ArgCodec<const VARIANT*> {
    static constexpr ParamKind kind = ParamKind::kVariant;
    static constexpr bool pointer = false;
    using Storage = unique_variant;
    static const IID* iid() { return nullptr; }
    static HRESULT Decode(wire::Value::Reader in, Storage& s, Session& session) {
        return DecodeVariantValue(in, s.put(), session);
    }
    static const VARIANT* Pass(Storage& s) { return s.get(); }
    static HRESULT EncodeIn(const VARIANT* value, wire::Value::Builder out, Session& session) {
        if (value == nullptr) return E_POINTER;
        return EncodeVariant(*value, out.initVariant(), session);
    }
};

template <>
struct ArgCodec<VARIANT> {
    static constexpr ParamKind kind = ParamKind::kVariant;
    static constexpr bool pointer = false;
    using Storage = unique_variant;
    static const IID* iid() { return nullptr; }
    static HRESULT Decode(wire::Value::Reader in, Storage& s, Session& session) {
        return DecodeVariantValue(in, s.put(), session);
    }
    // The callee borrows the value, as with any by-value VARIANT.
    static VARIANT Pass(Storage& s) { return *s.get(); }
    static HRESULT EncodeIn(const VARIANT& value, wire::Value::Builder out, Session& session) {
        return EncodeVariant(value, out.initVariant(), session);
    }
};

template <>
struct ArgCodec<VARIANT*> {
    static constexpr ParamKind kind = ParamKind::kVariant;
    static constexpr bool pointer = true;
    using Storage = unique_variant;
    static const IID* iid() { return nullptr; }
    static HRESULT Decode(wire::Value::Reader in, Storage& s, Session& session) {
        return DecodeVariantValue(in, s.put(), session);
    }
    static VARIANT* Pass(Storage& s) { return s.get(); }
    static HRESULT EncodeOut(Storage& s, wire::Value::Builder out, Session& session) {
        return EncodeVariant(*s.get(), out.initVariant(), session);
    }
    static HRESULT EncodeIn(VARIANT* value, wire::Value::Builder out, Session& session) {
        if (value == nullptr) return E_POINTER;
        return EncodeVariant(*value, out.initVariant(), session);
    }
    static void Commit(VARIANT* target, Storage& s) {
        static_cast<void>(VariantClear(target));
        *target = s.release();
    }
    static void ClearOut(VARIANT* target) {
        if (target != nullptr) VariantInit(target);
    }
};

template <class I>
struct ArgCodec<I*, std::enable_if_t<is_interface<I>>> {
    static constexpr ParamKind kind = ParamKind::kInterface;
    static constexpr bool pointer = false;
    using Storage = com_ptr<I>;
    static const IID* iid() { return &uuid_of<I>(); }
    static HRESULT Decode(wire::Value::Reader in, Storage& s, Session& session) {
        return DecodeObjectValue(in, uuid_of<I>(), s.put_void(), session);
    }
    static I* Pass(Storage& s) { return s.get(); }
    static HRESULT EncodeIn(I* value, wire::Value::Builder out, Session& session) {
        return EncodeObject(value, uuid_of<I>(), out.initObject(), session);
    }
};

template <class I>
struct ArgCodec<I**, std::enable_if_t<is_interface<I>>> {
    static constexpr ParamKind kind = ParamKind::kInterface;
    static constexpr bool pointer = true;
    using Storage = OwnedSlot<I*>;
    static const IID* iid() { return &uuid_of<I>(); }
    static HRESULT Decode(wire::Value::Reader in, Storage& s, Session& session) {
        return DecodeObjectValue(in, uuid_of<I>(), reinterpret_cast<void**>(&s.value), session);
    }
    static I** Pass(Storage& s) { return &s.value; }
    static HRESULT EncodeOut(Storage& s, wire::Value::Builder out, Session& session) {
        return EncodeObject(s.value, uuid_of<I>(), out.initObject(), session);
    }
    static HRESULT EncodeIn(I** value, wire::Value::Builder out, Session& session) {
        if (value == nullptr) return E_POINTER;
        return EncodeObject(*value, uuid_of<I>(), out.initObject(), session);
    }
    static void Commit(I** target, Storage& s) {
        if (*target != nullptr) (*target)->Release();
        *target = std::exchange(s.value, nullptr);
    }
    static void ClearOut(I** target) {
        if (target != nullptr) *target = nullptr;
    }
};

// An object out value whose interface another argument names (QueryInterface's form): it
// crosses as IUnknown, and the proxy asks the object for the interface.
template <>
struct ArgCodec<void**> {
    static constexpr ParamKind kind = ParamKind::kInterface;
    static constexpr bool pointer = true;
    using Storage = OwnedSlot<IUnknown*>;
    static const IID* iid() { return &IID_IUnknown; }
    static HRESULT Decode(wire::Value::Reader in, Storage& s, Session& session) {
        return ArgCodec<IUnknown**>::Decode(in, s, session);
    }
    static void** Pass(Storage& s) { return reinterpret_cast<void**>(&s.value); }
    static HRESULT EncodeOut(Storage& s, wire::Value::Builder out, Session& session) {
        return ArgCodec<IUnknown**>::EncodeOut(s, out, session);
    }
};

template <class... A>
std::vector<ParamInfo> MakeParams(std::initializer_list<Direction> pointer_directions) {
    std::vector<ParamInfo> params;
    [[maybe_unused]] auto direction = pointer_directions.begin();
    (
        [&] {
            Direction d = Direction::kIn;
            if (ArgCodec<A>::pointer) {
                d = direction != pointer_directions.end() ? *direction++ : Direction::kOut;
            }
            params.push_back({d, ArgCodec<A>::kind, ArgCodec<A>::iid()});
        }(),
        ...);
    return params;
}

inline bool HasIn(Direction d) { return (static_cast<int>(d) & 1) != 0; }
inline bool HasOut(Direction d) { return (static_cast<int>(d) & 2) != 0; }

template <class I, class... A>
class MethodFrame final : public Frame {
public:
    using Pointer = HRESULT (I::*)(A...) noexcept;
    MethodFrame(I* object, Pointer method, const MethodInfo& info)
        : object_(object), method_(method), info_(info) {}

    HRESULT Decode(capnp::List<wire::Value>::Reader args, Session& session) {
        return DecodeAll(args, session, std::index_sequence_for<A...>{});
    }
    HRESULT Invoke() noexcept override {
        result = InvokeAll(std::index_sequence_for<A...>{});
        return result;
    }
    HRESULT EncodeOuts(capnp::List<wire::Value>::Builder outs, Session& session) override {
        return EncodeAll(outs, session, std::index_sequence_for<A...>{});
    }

private:
    template <std::size_t... N>
    HRESULT DecodeAll([[maybe_unused]] capnp::List<wire::Value>::Reader args,
                      [[maybe_unused]] Session& session, std::index_sequence<N...>) {
        HRESULT hr = S_OK;
        (
            [&] {
                if (FAILED(hr)) return;
                const wire::Value::Reader value = args[N];
                if (HasIn(info_.params[N].direction)) {
                    hr = ArgCodec<A>::Decode(value, std::get<N>(storage_), session);
                } else if (value.which() != wire::Value::NONE) {
                    hr = kBadData;
                }
            }(),
            ...);
        return hr;
    }
    template <std::size_t... N>
    HRESULT InvokeAll(std::index_sequence<N...>) noexcept {
        return (object_->*method_)(ArgCodec<A>::Pass(std::get<N>(storage_))...);
    }
    template <std::size_t... N>
    HRESULT EncodeAll([[maybe_unused]] capnp::List<wire::Value>::Builder outs,
                      [[maybe_unused]] Session& session, std::index_sequence<N...>) {
        HRESULT hr = S_OK;
        (
            [&] {
                if constexpr (ArgCodec<A>::pointer) {
                    if (SUCCEEDED(hr) && HasOut(info_.params[N].direction)) {
                        hr = ArgCodec<A>::EncodeOut(std::get<N>(storage_), outs[N], session);
                    }
                }
            }(),
            ...);
        return hr;
    }

    I* object_;
    Pointer method_;
    const MethodInfo& info_;
    std::tuple<typename ArgCodec<A>::Storage...> storage_;
};

template <auto M>
struct MethodTraits;
template <class I, class... A, HRESULT (I::*M)(A...) noexcept>
struct MethodTraits<M> {
    using Interface = I;
    static std::vector<ParamInfo> Params(std::initializer_list<Direction> d) {
        return MakeParams<A...>(d);
    }
    static HRESULT Decode(void* object, const MethodInfo& info,
                          capnp::List<wire::Value>::Reader args, Session& session,
                          kj::Own<Frame>* frame) noexcept {
        try {
            auto made = kj::heap<MethodFrame<I, A...>>(static_cast<I*>(object), M, info);
            RETURN_IF_FAILED(made->Decode(args, session));
            *frame = std::move(made);
            return S_OK;
        } catch (const kj::Exception&) {
            return kBadData;
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
    }
};

// The part of a proxy that does not depend on the interface.
class ProxyCore {
public:
    ProxyCore(REFIID iid, wire::ComObject::Client object, std::shared_ptr<Session> session);
    ~ProxyCore();
    ULONG AddRef() noexcept { return count_.fetch_add(1, std::memory_order_relaxed) + 1; }
    ULONG ReleaseRef() noexcept { return count_.fetch_sub(1, std::memory_order_acq_rel) - 1; }
    // QueryInterface for an interface the proxy does not implement itself: a proxy for the
    // remote object's one.
    HRESULT RemoteQueryInterface(REFIID iid, void** out) noexcept;
    // One call: encode(args) fills the arguments, decode(outs) takes the out values.
    HRESULT Call(std::uint16_t method,
                 kj::Function<HRESULT(capnp::List<wire::Value>::Builder, Session&)> encode,
                 kj::Function<HRESULT(capnp::List<wire::Value>::Reader, Session&)> decode) noexcept;
    const InterfaceInfo* info() const noexcept { return info_; }
    Session& session() const noexcept { return *session_; }
    wire::ComObject::Client& object() noexcept { return object_; }
    // The proxy's IClientSecurity, counted with the proxy (outer), AddRef'd.
    IClientSecurity* ClientSecurity(IUnknown* outer) noexcept;
    // The identity the proxy's calls name (set by its blanket).
    void SetIdentity(std::uint32_t identity) noexcept { identity_ = identity; }
    std::uint32_t Identity() const noexcept;

private:
    IID iid_;
    const InterfaceInfo* info_;
    wire::ComObject::Client object_;
    std::shared_ptr<Session> session_;
    std::atomic<ULONG> count_{1};
    std::atomic<std::uint32_t> identity_{kNoIdentity};
    std::unique_ptr<IClientSecurity, void (*)(IClientSecurity*)> security_;

    static constexpr std::uint32_t kNoIdentity = 0xFFFFFFFF;
};

template <class... A>
HRESULT ForwardCall(ProxyCore& core, std::uint16_t method, A... args) noexcept {
    const InterfaceInfo* info = core.info();
    if (info == nullptr || method >= info->methods.size() ||
        info->methods[method].params.size() != sizeof...(A)) {
        return E_UNEXPECTED;
    }
    const MethodInfo& m = info->methods[method];
    auto encode = [&]([[maybe_unused]] capnp::List<wire::Value>::Builder list,
                      [[maybe_unused]] Session& session) -> HRESULT {
        HRESULT hr = S_OK;
        [[maybe_unused]] std::size_t n = 0;
        (
            [&](auto&& arg) {
                const std::size_t i = n++;
                if (FAILED(hr) || !HasIn(m.params[i].direction)) return;
                hr = ArgCodec<A>::EncodeIn(arg, list[i], session);
            }(args),
            ...);
        return hr;
    };
    std::tuple<typename ArgCodec<A>::Storage...> results;
    auto decode = [&](capnp::List<wire::Value>::Reader outs, Session& session) -> HRESULT {
        if (outs.size() != sizeof...(A)) return kBadData;
        return [&]<std::size_t... N>(std::index_sequence<N...>) {
            HRESULT hr = S_OK;
            (
                [&] {
                    if constexpr (ArgCodec<A>::pointer) {
                        if (SUCCEEDED(hr) && HasOut(m.params[N].direction)) {
                            hr = ArgCodec<A>::Decode(outs[N], std::get<N>(results), session);
                        }
                    }
                }(),
                ...);
            return hr;
        }
        (std::index_sequence_for<A...>{});
    };
    const HRESULT hr = core.Call(method, encode, decode);
    // Out values change only now, when all of them arrived intact; on failure out values are
    // cleared and in-out values left as they were.
    [&]<std::size_t... N>(std::index_sequence<N...>) {
        (
            [&](auto&& arg) {
                using T = std::tuple_element_t<N, std::tuple<A...>>;
                if constexpr (ArgCodec<T>::pointer) {
                    const Direction d = m.params[N].direction;
                    if (SUCCEEDED(hr) && HasOut(d)) {
                        ArgCodec<T>::Commit(arg, std::get<N>(results));
                    } else if (d == Direction::kOut) {
                        ArgCodec<T>::ClearOut(arg);
                    }
                }
            }(std::get<N>(std::forward_as_tuple(args...))),
            ...);
    }
    (std::index_sequence_for<A...>{});
    return hr;
}

}  // namespace detail

// The table entry of one method, from its member pointer; directions name the pointer
// parameters' directions in order (kOut for those not given).
template <auto M>
MethodInfo Method(std::initializer_list<Direction> pointer_directions = {}) {
    return {detail::MethodTraits<M>::Params(pointer_directions), &detail::MethodTraits<M>::Decode};
}

// The base of a proxy for interface I: reference counting, QueryInterface (I and its bases
// here, other interfaces through the remote object) and Forward.
template <class I>
class Proxy : public I {
public:
    using Interface = I;
    Proxy(wire::ComObject::Client object, std::shared_ptr<Session> session)
        : core_(uuid_of<I>(), std::move(object), std::move(session)) {}
    virtual ~Proxy() = default;
    Proxy(const Proxy&) = delete;
    Proxy& operator=(const Proxy&) = delete;

    HRESULT QueryInterface(REFIID riid, void** object) noexcept override {
        if (object == nullptr) return E_POINTER;
        *object = nullptr;
        if (void* found = ::platform::detail::FindInterface<I>(this, riid)) {
            AddRef();
            *object = found;
            return S_OK;
        }
        if (IsEqualIID(riid, IID_IClientSecurity)) {
            *object = core_.ClientSecurity(static_cast<I*>(this));
            return *object != nullptr ? S_OK : E_OUTOFMEMORY;
        }
        return core_.RemoteQueryInterface(riid, object);
    }
    ULONG AddRef() noexcept override { return core_.AddRef(); }
    ULONG Release() noexcept override {
        const ULONG left = core_.ReleaseRef();
        if (left == 0) delete this;
        return left;
    }

protected:
    template <class... A>
    HRESULT Forward(std::uint16_t method, A... args) noexcept {
        return detail::ForwardCall<A...>(core_, method, args...);
    }
    // For methods whose arguments take codecs of their own.
    detail::ProxyCore& Core() noexcept { return core_; }

private:
    detail::ProxyCore core_;
};

template <class P>
HRESULT MakeProxy(wire::ComObject::Client object, std::shared_ptr<Session> session,
                  void** proxy) noexcept {
    try {
        P* made = new P(std::move(object), std::move(session));
        *proxy = static_cast<typename P::Interface*>(made);
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

}  // namespace platform::remoting

// Declares interface I remotable, with proxy class P and the table entries of its methods in
// vtable order after IUnknown's.
#define PLATFORM_REMOTE_INTERFACE(I, P, ...)                                           \
    inline const ::platform::remoting::InterfaceInfo platform_remote_info_##I{         \
        ::platform::uuid_of<I>(), {__VA_ARGS__}, &::platform::remoting::MakeProxy<P>}; \
    inline const bool platform_remote_registered_##I =                                 \
        ::platform::remoting::RegisterInterface(&platform_remote_info_##I)
