// The server side of a connection from another computer, after its handshake: each input is a
// series of requests a peer sends (logins, class objects, calls and queries on the objects it
// got), each request's parameters a message of their own. Whatever arrives, the server answers
// or drops the connection, and nothing it holds outlives the connection.
//
// The seeds are the requests of the real client and proxies, recorded:
//   REMOTING_PEER_SEEDS=<folder> platform_remoting_peer_fuzz   writes them and exits.
#include "scratch_files.h"

#include "com/activation.h"
#include "com/objbase.h"
#include "com/ref_counted.h"
#include "com/remoting.h"
#include "com/remoting/rpc_connection.h"
#include "com/remoting/tls_activation.h"
#include "com/remoting_tls.h"
#include "testing/remote_calls.h"

#include <arpa/inet.h>
#include <capnp/message.h>
#include <capnp/rpc-twoparty.h>
#include <capnp/serialize.h>
#include <kj/async-io.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace remoting = platform::remoting;
namespace wire = platform::remoting::wire;
using platform::com_ptr;

using fuzz_files::Check;

// Plays a peer's requests against an in-process server over a pipe. An input is a run of records:
// an op byte, a 16-bit little-endian length, then that many payload bytes, which from kCall on
// begin with the index of the object to use. The entry point splits the records and hands them one
// at a time to a Link on the RPC loop's thread; objects the server returns join a list that later
// records pick from. In seed mode, real proxies call into a recording capability instead, and
// their parameters are framed as the same records. The numeric order of the ops is part of the
// input format.
enum Op : std::uint8_t { kLogin, kGetClassObject, kCall, kQueryInterface, kRelease };

// The server's objects: ITestCalls, cheap and without waits or callbacks.
class Calls final : public platform::RefCounted<ITestCalls> {
public:
    // Sign-extends a before the addition, which wraps as unsigned, and keeps the low 32 bits: a =
    // -1 with b = 7 gives 6. The text is copied by its stored length, so embedded nulls survive,
    // and a null text gives a null copy. Nothing is upper-cased.
    HRESULT Mix(LONG a, ULONGLONG b, BSTR text, REFGUID id, VARIANT value, LONG* sum, BSTR* upper,
                GUID* next, VARIANT* echoed) noexcept override {
        *sum = static_cast<LONG>(static_cast<ULONGLONG>(a) + b);
        *upper = text != nullptr ? SysAllocStringLen(text, SysStringLen(text)) : nullptr;
        *next = id;
        next->Data1 += 1;
        return VariantCopy(echoed, &value);
    }
    // Swaps in place from both ends, so the string keeps its allocation and length: with 5
    // characters, 0 trades with 4 and 1 with 3, and the middle one stays. An empty string makes no
    // swap.
    HRESULT Reverse(BSTR* text) noexcept override {
        if (*text == nullptr) return S_OK;
        const UINT n = SysStringLen(*text);
        for (UINT i = 0; i < n / 2; ++i) std::swap((*text)[i], (*text)[n - 1 - i]);
        return S_OK;
    }
    // Hands back whatever code the peer chose, success or failure, after writing the out value, so
    // a failing call that has also set an out parameter gets exercised.
    HRESULT Fail(LONG code, LONG* touched) noexcept override {
        *touched = 1;
        return code;
    }
    HRESULT Create(ITestCalls** made) noexcept override {
        *made = new Calls;
        return S_OK;
    }
    HRESULT Live(LONG* count) noexcept override {
        *count = 1;
        return S_OK;
    }
    // Holds one sink at a time: a new one replaces the last. It is only stored, never called, and
    // goes with the next Advise, a Fire with null text, or this object.
    HRESULT Advise(ISink* sink) noexcept override {
        sink_ = com_ptr<ISink>(sink);
        return S_OK;
    }
    // Sends no event. A null text drops the stored sink; any other text changes nothing.
    HRESULT Fire(BSTR text) noexcept override {
        if (text == nullptr) sink_.reset();
        return S_OK;
    }
    // Returns at once. The fuzzer waits for each answer before it sends the next request, so a
    // call that really blocked would stall the whole run.
    HRESULT Block(LONG) noexcept override { return S_OK; }
    HRESULT Unblock() noexcept override { return S_OK; }
    HRESULT Quit() noexcept override { return S_OK; }
    HRESULT Pid(LONG* pid) noexcept override {
        *pid = 1;
        return S_OK;
    }
    HRESULT Caller(BSTR* context, BSTR* impersonated) noexcept override {
        *context = SysAllocString(L"caller");
        *impersonated = SysAllocString(L"caller");
        return S_OK;
    }

private:
    com_ptr<ISink> sink_;
};

class Factory final : public platform::RefCounted<IClassFactory> {
public:
    // Clears the out pointer before any check, so each failure path leaves it null. The local
    // pointer adopts the new object's first reference and gives it up on return: after a
    // successful query the caller holds the only one, and after a failed query the object is
    // destroyed.
    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** object) noexcept override {
        *object = nullptr;
        if (outer != nullptr) return CLASS_E_NOAGGREGATION;
        com_ptr<ITestCalls> made;
        made.attach(new Calls);
        return made->QueryInterface(riid, object);
    }
    HRESULT LockServer(BOOL) noexcept override { return S_OK; }
};

// Set once by SetUp, before the first Link, which passes it to the server as its data folder.
std::filesystem::path g_folder;

// A folder with one account, alice with the password "right", at the fewest iterations the
// account file allows, and the class served to other computers.
void SetUp() {
    g_folder = fuzz_files::ScratchFolder("peerfuzz");
    unsigned char salt[16];
    for (int i = 0; i < 16; ++i) salt[i] = static_cast<unsigned char>(i);
    unsigned char key[32];
    // The 5 is the length of the password without its terminator. Salt, iteration count and hash
    // must agree with the account line written below, or the right password would not match the
    // stored key.
    Check(PKCS5_PBKDF2_HMAC("right", 5, salt, sizeof(salt), 1000, EVP_sha256(), sizeof(key), key) ==
          1);
    const auto hex = [](const unsigned char* bytes, std::size_t size) {
        std::string text;
        // Two hex digits and the terminator that snprintf adds.
        char byte[3];
        for (std::size_t i = 0; i < size; ++i) {
            std::snprintf(byte, sizeof(byte), "%02x", bytes[i]);
            text += byte;
        }
        return text;
    };
    // Tab-separated fields: user, algorithm, iterations, salt and key, the last two in hex. The
    // stream is a temporary, so the file is flushed and closed when this statement ends, before
    // any server can read it.
    std::ofstream(g_folder / "accounts")
        << "alice\tpbkdf2-sha256\t1000\t" << hex(salt, 16) << '\t' << hex(key, 32) << '\n';
    static_cast<void>(CoInitializeEx(nullptr, COINIT_MULTITHREADED));
    DWORD cookie = 0;
    // Registered for the life of the process and shared by all inputs; the cookie is not kept
    // because nothing here revokes the class.
    Check(SUCCEEDED(CoRegisterClassObject(CLSID_TestCalls, new Factory, CLSCTX_REMOTE_SERVER,
                                          REGCLS_MULTIPLEUSE, &cookie)));
}

// A message of the input, copied to words.
struct Message {
    // Rounds the size up to whole 8-byte words and zeroes them first, so the bytes past the end
    // are the same on each run: 9 bytes take 2 words, the last 7 bytes zero. The copy also gives
    // the reader aligned words, which a payload at an arbitrary offset in the input would not.
    explicit Message(const std::uint8_t* data, std::size_t size)
        : words(kj::heapArray<capnp::word>((size + 7) / 8)) {
        std::memset(words.begin(), 0, words.asBytes().size());
        if (size > 0) std::memcpy(words.begin(), data, size);
    }
    kj::Array<capnp::word> words;
};

// One connection: the client end of a pipe whose other end the server serves. Loop thread.
struct Link {
    Link() {
        auto pipe = kj::newTwoWayPipe();
        // A pipe has no socket addresses, so the server is given made-up IPv4 endpoints for the
        // two ends.
        sockaddr_storage peer{};
        sockaddr_storage local{};
        auto* from = reinterpret_cast<sockaddr_in*>(&peer);
        from->sin_family = AF_INET;
        from->sin_port = htons(40000);
        inet_pton(AF_INET, "192.0.2.7", &from->sin_addr);
        auto* to = reinterpret_cast<sockaddr_in*>(&local);
        to->sin_family = AF_INET;
        to->sin_port = htons(4433);
        inet_pton(AF_INET, "192.0.2.1", &to->sin_addr);
        remoting::TlsServerOptions options;
        options.data_folder = g_folder;
        // Without this, wrong passwords, which inputs produce freely, could slow each run by the
        // login delay.
        options.login_delay = std::chrono::milliseconds(0);
        server = remoting::detail::ServeTlsPeer(kj::mv(pipe.ends[0]), options, peer, local);
        stream = kj::mv(pipe.ends[1]);
        client = kj::heap<capnp::TwoPartyClient>(*stream);
        host = kj::heap<wire::RemoteHost::Client>(client->bootstrap().castAs<wire::RemoteHost>());
    }
    ~Link() {
        // Users go before what they use: the capabilities run over the client's connection, and
        // the client holds a plain reference to the stream. The server's end goes last.
        objects.clear();
        host = nullptr;
        client = nullptr;
        stream = nullptr;
        server = nullptr;
    }

    // Appends up to 16 objects and drops the rest, which bounds what one input can hold. The
    // position in the list is the number a later record uses as its target.
    void Keep(wire::ComObject::Client object) {
        if (objects.size() < 16) objects.push_back(kj::mv(object));
    }
    // Wraps the index so that any byte names an object while there is one: index 5 with 2 objects
    // gives the second. The pointer is good only until the list next changes; Send uses it just to
    // build a request, before any answer can add to the list.
    wire::ComObject::Client* Object(std::uint8_t index) {
        return objects.empty() ? nullptr : &objects[index % objects.size()];
    }

    // Sends one request; its answer is awaited, a failed one ignored.
    kj::Promise<void> Send(Op op, const std::uint8_t* data, std::size_t size) {
        std::uint8_t target = 0;
        // Only the ops from kCall on act on an object, so only they carry a target byte. Without
        // even that byte there is nothing to do.
        if (op >= kCall) {
            if (size == 0) return kj::READY_NOW;
            target = data[0];
            ++data;
            --size;
        }
        if (op == kRelease) {
            // The objects behind the erased one move down, so later targets count from the
            // shortened list: target 4 with 3 objects erases index 1, and the old index 2 becomes
            // 1.
            if (!objects.empty()) objects.erase(objects.begin() + target % objects.size());
            return kj::READY_NOW;
        }
        // Message and reader live only until Send returns. That is enough because the setters
        // below copy the fields into the request. Malformed bytes can make a getter throw here,
        // before there is a promise; the entry point catches that separately.
        Message message(data, size);
        capnp::FlatArrayMessageReader reader(message.words);
        switch (op) {
            case kLogin: {
                const auto params = reader.getRoot<wire::RemoteHost::LoginParams>();
                auto request = host->loginRequest();
                request.setUser(params.getUser());
                request.setDomain(params.getDomain());
                request.setPassword(params.getPassword());
                request.setHasPassword(params.getHasPassword());
                // The answer is dropped, so no identity is remembered: later requests carry
                // whatever identity number is in their own bytes.
                return request.send().ignoreResult();
            }
            case kGetClassObject: {
                const auto params = reader.getRoot<wire::RemoteHost::GetClassObjectParams>();
                auto request = host->getClassObjectRequest();
                request.setIdentity(params.getIdentity());
                request.setClsid(params.getClsid());
                request.setIid(params.getIid());
                // The callback uses this after Send has returned, so the Link must outlive the
                // promise. The entry point ensures it by waiting for each request before it
                // deletes the Link.
                return request.send().then([this](auto response) {
                    if (response.hasObject()) Keep(response.getObject());
                });
            }
            case kCall: {
                auto* object = Object(target);
                if (object == nullptr) return kj::READY_NOW;
                const auto params = reader.getRoot<wire::ComObject::CallParams>();
                auto request = object->callRequest();
                request.setIid(params.getIid());
                request.setMethod(params.getMethod());
                request.setIdentity(params.getIdentity());
                request.setArgs(params.getArgs());
                return request.send().then([this](auto response) {
                    // One call can return several objects; each is kept in the order of the outs.
                    // Other kinds of value, and object outs without a capability, are passed over.
                    for (const auto out : response.getOuts()) {
                        if (out.isObject() && out.getObject().hasObject()) {
                            Keep(out.getObject().getObject());
                        }
                    }
                });
            }
            case kQueryInterface: {
                auto* object = Object(target);
                if (object == nullptr) return kj::READY_NOW;
                const auto params = reader.getRoot<wire::ComObject::QueryInterfaceParams>();
                auto request = object->queryInterfaceRequest();
                request.setIid(params.getIid());
                request.setIdentity(params.getIdentity());
                return request.send().then([this](auto response) {
                    if (response.hasObject()) Keep(response.getObject());
                });
            }
            // Not reached from the entry point: kRelease has returned above, and the op byte
            // modulo 5 gives no other value.
            default:
                return kj::READY_NOW;
        }
    }

    kj::Own<void> server;
    kj::Own<kj::AsyncIoStream> stream;
    kj::Own<capnp::TwoPartyClient> client;
    kj::Own<wire::RemoteHost::Client> host;
    std::vector<wire::ComObject::Client> objects;
};

// Records what the real proxies send: a capability that keeps the parameters of its calls.
class Recorder final : public wire::ComObject::Server {
public:
    // The list is borrowed and must outlive this capability, which the proxy's session may hold.
    explicit Recorder(std::vector<std::string>* calls) : calls_(calls) {}

protected:
    // Copies the parameters into a message of their own, since the context's are only lent for the
    // call, and stores it flattened with its segment table, the form Send reads back. It answers
    // E_FAIL with no outs, because only the request matters.
    kj::Promise<void> call(CallContext context) override {
        capnp::MallocMessageBuilder message;
        message.setRoot(context.getParams());
        const auto words = capnp::messageToFlatArray(message);
        calls_->emplace_back(reinterpret_cast<const char*>(words.begin()), words.asBytes().size());
        context.getResults().setResult(E_FAIL);
        return kj::READY_NOW;
    }

private:
    std::vector<std::string>* calls_;
};

class LocalSession final : public remoting::Session {
public:
    // Drives the event loop on the calling thread until the work is done, so a proxy call made in
    // seed mode returns only after the Recorder has answered. A kj exception becomes E_FAIL, as it
    // must not leave a noexcept method.
    HRESULT Run(kj::Function<kj::Promise<HRESULT>()> work) noexcept override {
        try {
            return work().wait(wait_);
        } catch (const kj::Exception&) {
            return E_FAIL;
        }
    }
    // The client is taken by value, so its reference is dropped on return, with no hop to another
    // thread.
    void Dispose(wire::ComObject::Client) noexcept override {}
    // As a client logged in on its connection: the first identity.
    std::uint32_t DefaultIdentity() const noexcept override { return 1; }

private:
    // The order of these members matters: the scope enters the loop and must be destroyed before
    // it, and wait_ refers to the scope.
    std::unique_ptr<kj::EventLoop> loop_ = std::make_unique<kj::EventLoop>();
    std::unique_ptr<kj::WaitScope> wait_scope_ = std::make_unique<kj::WaitScope>(*loop_);
    kj::WaitScope& wait_ = *wait_scope_;
};

// Builds a message whose root is a Params filled in by the callback. Fields the callback leaves
// alone keep their schema defaults.
template <class Params, class F>
std::string Flat(F&& fill) {
    capnp::MallocMessageBuilder message;
    fill(message.initRoot<Params>());
    const auto words = capnp::messageToFlatArray(message);
    return std::string(reinterpret_cast<const char*>(words.begin()), words.asBytes().size());
}

// Writes the framing that the entry point takes apart. The length counts the target byte when
// there is one: a 300-byte message for kCall has length 301, stored as 2D 01, then the target,
// then the message. Only 16 bits of length are stored, so a record's payload must stay below 65536
// bytes.
std::string Record(Op op, const std::string& message, std::uint8_t target = 0) {
    std::string record(1, static_cast<char>(op));
    const std::size_t size = message.size() + (op >= kCall ? 1 : 0);
    record += static_cast<char>(size & 0xFF);
    record += static_cast<char>(size >> 8);
    if (op >= kCall) record += static_cast<char>(target);
    return record + message;
}

// A view of the GUID's memory, not a copy: the GUID must live until the setter that takes the view
// has copied it.
kj::ArrayPtr<const capnp::byte> Bytes(const GUID& guid) {
    return kj::arrayPtr(reinterpret_cast<const capnp::byte*>(&guid), sizeof(GUID));
}

// The seeds: a login and a class object as the client asks for them, then each proxy call.
void WriteSeeds(const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder);
    const std::string login = Record(kLogin, Flat<wire::RemoteHost::LoginParams>([](auto p) {
                                         p.setUser("alice");
                                         p.setDomain("");
                                         p.setPassword(kj::StringPtr("right").asBytes());
                                         p.setHasPassword(true);
                                     }));
    // Asks under identity 1, the one LocalSession reports, so these requests match the recorded
    // calls that follow them.
    const auto object = [](const IID& iid) {
        return Record(kGetClassObject, Flat<wire::RemoteHost::GetClassObjectParams>([&](auto p) {
                          p.setIdentity(1);
                          p.setClsid(Bytes(CLSID_TestCalls));
                          p.setIid(Bytes(iid));
                      }));
    };
    std::vector<std::string> calls;
    auto session = std::make_shared<LocalSession>();
    // Gives a fresh proxy a Recorder as its remote object, lets make call it, and returns the
    // parameters sent. Exactly one call must arrive: a proxy that answered locally or made extra
    // calls would stop the run here. The result is a copy, because the next recording clears the
    // list.
    const auto recorded = [&](const IID& iid, auto&& make) {
        calls.clear();
        void* proxy = nullptr;
        Check(session->Import(kj::heap<Recorder>(&calls), iid, &proxy) == S_OK);
        make(proxy);
        static_cast<IUnknown*>(proxy)->Release();
        Check(calls.size() == 1);
        return calls[0];
    };
    const std::string create = recorded(IID_IClassFactory, [](void* p) {
        void* made = nullptr;
        static_cast<IClassFactory*>(p)->CreateInstance(nullptr, platform::uuid_of<ITestCalls>(),
                                                       &made);
    });
    std::vector<std::pair<std::string, std::string>> seeds = {
        {"login", login},
        {"wrong_password", Record(kLogin, Flat<wire::RemoteHost::LoginParams>([](auto p) {
                                      p.setUser("alice");
                                      p.setPassword(kj::StringPtr("wrong").asBytes());
                                      p.setHasPassword(true);
                                  }))},
        {"own_user", Record(kLogin, Flat<wire::RemoteHost::LoginParams>([](auto p) {
                                p.setUser("alice");
                                p.setDomain(".");
                            }))},
        {"class_object", login + object(IID_IClassFactory)},
        {"create_instance", login + object(IID_IClassFactory) + Record(kCall, create)},
    };
    // The common start of the seeds below. On replay the class object is kept at index 0, where
    // the recorded CreateInstance is sent by the default target, and the object it makes is kept
    // at index 1.
    const std::string made = login + object(IID_IClassFactory) + Record(kCall, create);
    // Appends one recorded ITestCalls call to that start, with target 1, the object made there.
    const auto call = [&](const char* name, auto&& make) {
        seeds.emplace_back(
            name, made + Record(kCall, recorded(platform::uuid_of<ITestCalls>(), make), 1));
    };
    call("mix", [](void* p) {
        VARIANT value;
        VariantInit(&value);
        value.vt = VT_BSTR;
        value.bstrVal = SysAllocString(L"value");
        BSTR text = SysAllocString(L"text");
        LONG sum = 0;
        BSTR upper = nullptr;
        GUID next{};
        VARIANT echoed;
        VariantInit(&echoed);
        static_cast<ITestCalls*>(p)->Mix(1, 2, text, CLSID_TestCalls, value, &sum, &upper, &next,
                                         &echoed);
        SysFreeString(text);
        static_cast<void>(VariantClear(&value));
    });
    call("mix_array", [](void* p) {
        // Three elements from index 0, all empty variants. This covers an array inside a VARIANT
        // and a null text; on replay -1 and 7 add up to 6.
        SAFEARRAYBOUND bound{3, 0};
        VARIANT value;
        VariantInit(&value);
        value.vt = VT_ARRAY | VT_VARIANT;
        value.parray = SafeArrayCreate(VT_VARIANT, 1, &bound);
        LONG sum = 0;
        BSTR upper = nullptr;
        GUID next{};
        VARIANT echoed;
        VariantInit(&echoed);
        static_cast<ITestCalls*>(p)->Mix(-1, 7, nullptr, GUID{}, value, &sum, &upper, &next,
                                         &echoed);
        static_cast<void>(VariantClear(&value));
    });
    call("reverse", [](void* p) {
        // The text goes in and out through the same variable, so the free below takes whatever
        // string the call left there.
        BSTR text = SysAllocString(L"reverse me");
        static_cast<ITestCalls*>(p)->Reverse(&text);
        SysFreeString(text);
    });
    call("fail", [](void* p) {
        LONG touched = 0;
        static_cast<ITestCalls*>(p)->Fail(E_INVALIDARG, &touched);
    });
    // On replay the new object comes back as an out value and is kept at index 2.
    call("create", [](void* p) {
        ITestCalls* made = nullptr;
        static_cast<ITestCalls*>(p)->Create(&made);
    });
    call("fire", [](void* p) {
        BSTR text = SysAllocString(L"event");
        static_cast<ITestCalls*>(p)->Fire(text);
        SysFreeString(text);
    });
    call("caller", [](void* p) {
        BSTR context = nullptr;
        BSTR impersonated = nullptr;
        static_cast<ITestCalls*>(p)->Caller(&context, &impersonated);
    });
    // Asks the made object for the interface it already has. There is no proxy call to record for
    // this, so the parameters are filled in by hand.
    seeds.emplace_back(
        "query",
        made + Record(kQueryInterface, Flat<wire::ComObject::QueryInterfaceParams>([](auto p) {
                          p.setIid(Bytes(platform::uuid_of<ITestCalls>()));
                          p.setIdentity(1);
                      }),
                      1));
    for (const auto& [name, bytes] : seeds) {
        // Binary, since the records hold arbitrary bytes; the file name is the seed's name.
        std::ofstream(folder / name, std::ios::binary) << bytes;
    }
}

}  // namespace

// Runs once before any input: each Link needs the account folder and the registered class. With
// the variable set, it writes the seeds and exits before fuzzing starts.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    SetUp();
    if (const char* seeds = std::getenv("REMOTING_PEER_SEEDS")) {
        WriteSeeds(seeds);
        std::exit(0);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 64 * 1024) return 0;
    auto& loop = remoting::detail::RpcLoop::Get();
    Link* link = nullptr;
    // Created on the loop's thread, because kj's streams, clients and promises belong to the event
    // loop they were made on. The call blocks until it is done, so capturing locals by reference
    // is fine.
    loop.executor().executeSync([&] { link = new Link; });
    int requests = 0;
    // A record needs its 3 header bytes; a shorter tail is ignored. At most 32 requests are sent,
    // which bounds the time for one input.
    while (size >= 3 && requests++ < 32) {
        const auto op = static_cast<Op>(data[0] % 5);
        // Cuts the stated length to what is left, so a record with a length that is too large
        // still runs: FF FF with 10 bytes left gives a payload of 7. The loop condition keeps size
        // - 3 from wrapping.
        const std::size_t length = std::min<std::size_t>(data[1] | (data[2] << 8), size - 3);
        const std::uint8_t* payload = data + 3;
        data += 3 + length;
        size -= 3 + length;
        // Waits for the returned promise, not just for the lambda, so one request is finished and
        // its objects are kept before the next picks a target. The same input therefore sees the
        // same order of objects.
        loop.executor().executeSync([&]() -> kj::Promise<void> {
            try {
                // Covers failures that arrive with the answer, such as a refused request or a
                // dropped connection. The catch below covers those thrown while the request is
                // being built. Either way the next record is still tried.
                return link->Send(op, payload, length).catch_([](kj::Exception&&) {});
            } catch (const kj::Exception&) {
                return kj::READY_NOW;
            }
        });
    }
    // Torn down on the loop's thread as well, and before returning, so no connection carries over
    // to the next input.
    loop.executor().executeSync([&] { delete link; });
    return 0;
}
