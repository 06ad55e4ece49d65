// Events as a COM peer sends them: a VARIANT that should be a byte array holding the tree's
// binary form. The first two bytes pick a type id from 0x1000 on, the third the VARIANT's shape
// (a byte array of one dimension with some lower bound, a null or two-dimensional one, a
// reference to one, another element type, a text). Only a byte array of one dimension is read,
// and then exactly as the factory reads the bytes; anything else gives no event and no error.
#include "basalt/serialization/stldt_container.h"
#include "basalt/util/error.h"
#include "events/event_factory.h"
#include "events/event_from_variant.h"

#include "com/owners.h"
#include "com/safearray.h"

#include <boost/smart_ptr/shared_ptr.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using namespace Orvex::Events;
namespace StlDTree = basalt::Serialization::StlDTree;

constexpr int kFirstId = 0x1000;
constexpr int kIdRange = 0x1101;  // up to 0x2100, the highest id of the catalogue

std::vector<char> Form(const Event& event) {
    const auto tree = StlDTree::CreateContainer();
    event.Serialize(*tree);
    std::vector<char> bytes;
    if (!tree->GetBinary(bytes, false)) std::abort();
    return bytes;
}

// An array of base with the bytes, in dims dimensions (the first one holds them all).
SAFEARRAY* NewArray(VARTYPE base, UINT dims, LONG lower, const std::uint8_t* data,
                    std::size_t size) {
    SAFEARRAYBOUND bounds[2] = {{static_cast<ULONG>(size), lower}, {1, 0}};
    SAFEARRAY* array = SafeArrayCreate(base, dims, bounds);
    if (array == nullptr) return nullptr;
    void* target = nullptr;
    if (SUCCEEDED(SafeArrayAccessData(array, &target))) {
        if (size != 0) std::memcpy(target, data, size);
        static_cast<void>(SafeArrayUnaccessData(array));
    }
    return array;
}

// What the factory makes of the bytes directly: an event's form, "no event", or "an error".
enum class Outcome { kError, kNone, kEvent };
Outcome Direct(LONG type, const std::uint8_t* data, std::size_t size, std::vector<char>& form) {
    try {
        const auto record = StlDTree::CreateContainerFromBinary(data, size);
        const boost::shared_ptr<Event> event = CreateEventByType(type, *record);
        if (!event) return Outcome::kNone;
        form = Form(*event);
        return Outcome::kEvent;
    } catch (const basalt::Error&) {
        return Outcome::kError;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    const LONG type = kFirstId + ((data[0] << 8) | data[1]) % kIdRange;
    const unsigned shape = data[2] % 8;
    data += 3;
    size -= 3;

    platform::unique_variant variant;
    platform::unique_safearray referenced;
    bool readable = false;
    switch (shape) {
        case 0:
        case 1:
        case 2:
            variant->vt = VT_ARRAY | VT_UI1;
            variant->parray =
                NewArray(VT_UI1, 1, shape == 0 ? 0 : (shape == 1 ? -5 : 7), data, size);
            readable = variant->parray != nullptr;
            break;
        case 3:
            variant->vt = VT_ARRAY | VT_UI1;  // a null array
            break;
        case 4:
            variant->vt = VT_ARRAY | VT_UI1;
            variant->parray = NewArray(VT_UI1, 2, 0, data, size);
            break;
        case 5: {
            SAFEARRAY** slot = referenced.put();
            *slot = NewArray(VT_UI1, 1, 0, data, size);
            variant->vt = VT_BYREF | VT_ARRAY | VT_UI1;
            variant->pparray = slot;
            break;
        }
        case 6:
            variant->vt = VT_ARRAY | VT_I1;
            variant->parray = NewArray(VT_I1, 1, 0, data, size);
            break;
        default:
            variant->vt = VT_BSTR;
            variant->bstrVal =
                SysAllocStringByteLen(reinterpret_cast<const char*>(data), static_cast<UINT>(size));
            break;
    }

    std::vector<char> expected;
    const Outcome direct = readable ? Direct(type, data, size, expected) : Outcome::kNone;
    boost::shared_ptr<Event> event;
    try {
        event = EventFromVariant(type, *variant.get());
    } catch (const basalt::Error&) {
        if (direct != Outcome::kError) std::abort();
        return 0;
    }
    if (direct == Outcome::kError) std::abort();
    if ((direct == Outcome::kEvent) != static_cast<bool>(event)) std::abort();
    if (event && (event->GetType() != type || Form(*event) != expected)) std::abort();
    return 0;
}
