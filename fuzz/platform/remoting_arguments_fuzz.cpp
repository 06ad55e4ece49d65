// Decoding of received argument lists: arbitrary bytes as a message of VARIANTs. Whatever
// decodes must encode again and decode to the same message.
#include "com/remoting.h"

#include <capnp/message.h>
#include <capnp/serialize.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

namespace remoting = platform::remoting;
namespace wire = platform::remoting::wire;

// Bytes are decoded to variants, encoded, decoded and encoded again, and the two encodings must
// match. Encode passes this session to EncodeVariant, so a value that needs an object exported
// gets E_NOTIMPL.
class NoObjects final : public remoting::Session {
public:
    HRESULT Export(IUnknown*, REFIID, wire::ComObject::Client*) noexcept override {
        return E_NOTIMPL;
    }
    HRESULT Run(kj::Function<kj::Promise<HRESULT>()>) noexcept override { return E_NOTIMPL; }
    void Dispose(wire::ComObject::Client) noexcept override {}
};

kj::Array<capnp::word> Encode(const std::vector<platform::unique_variant>& values) {
    capnp::MallocMessageBuilder message;
    // A Cap'n Proto list gets its length when it is initialised, so the count is given before any
    // element is filled.
    auto list = message.initRoot<wire::ValueList>().initValues(values.size());
    NoObjects session;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (FAILED(remoting::EncodeVariant(*values[i].get(), list[i].initVariant(), session))) {
            std::abort();
        }
    }
    return capnp::messageToFlatArray(message);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<platform::unique_variant> values;
    // Refused input is an expected outcome; after this point a failure aborts.
    if (FAILED(remoting::DecodeVariantList(data, size, &values))) return 0;
    const kj::Array<capnp::word> first = Encode(values);
    std::vector<platform::unique_variant> again;
    if (FAILED(remoting::DecodeVariantList(first.begin(), first.asBytes().size(), &again))) {
        std::abort();
    }
    const kj::Array<capnp::word> second = Encode(again);
    // Sizes are compared first, so memcmp stays inside both arrays. size() counts 8-byte words and
    // asBytes() bytes: 3 words are 24 bytes.
    if (first.size() != second.size() ||
        std::memcmp(first.begin(), second.begin(), first.asBytes().size()) != 0) {
        std::abort();
    }
    return 0;
}
