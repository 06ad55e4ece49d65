// Marshalling of single values (integers, BSTRs, GUIDs, VARIANTs with their arrays, interface
// references) between COM's in-memory forms and the wire structures. Every decoder treats its
// input as outside data: sizes, dimensions and nesting are checked before allocating.
#include "com/remoting.h"
#include "com/safearray.h"

#include <capnp/serialize.h>

#include <cstring>
#include <limits>

namespace platform::remoting {

namespace {

using detail::kBadData;

// Refuses interface references: for data that arrives without a connection.
class DetachedSession final : public Session {
public:
    // A caller that tried to encode an object through this session would get a failure, because
    // there is no peer to call it back.
    HRESULT Export(IUnknown*, REFIID, wire::ComObject::Client*) noexcept override {
        return E_NOTIMPL;
    }
    // Makes a non-null reference fail the whole decode as bad input. A null reference still
    // decodes, because DecodeObject returns before it gets to Import.
    HRESULT Import(wire::ComObject::Client, REFIID, void**) noexcept override { return kBadData; }
    HRESULT Run(kj::Function<kj::Promise<HRESULT>()>) noexcept override { return E_NOTIMPL; }
    void Dispose(wire::ComObject::Client) noexcept override {}
};

// The element type of an array and the size of one element.
struct ArrayShape {
    // Held without the VT_ARRAY flag.
    VARTYPE element;
    // EncodeArray compares this with the array's own cbElements before it reads any element.
    ULONG size;
};

// Strips just VT_ARRAY, so any other flag left in vt leads to the default branch and a refusal:
// VT_ARRAY | VT_BSTR is looked up as VT_BSTR, while VT_BYREF | VT_BSTR matches nothing. On false,
// *shape is left as it was.
bool ArrayShapeOf(VARTYPE vt, ArrayShape* shape) {
    switch (vt & ~VT_ARRAY) {
        case VT_VARIANT:
            *shape = {VT_VARIANT, sizeof(VARIANT)};
            return true;
        case VT_BSTR:
            *shape = {VT_BSTR, sizeof(BSTR)};
            return true;
        case VT_UI1:
            *shape = {VT_UI1, 1};
            return true;
        default:
            return false;
    }
}

// Writes the bounds first and then the elements in memory order, so the receiver can copy them
// back without working out indexes. The depth is that of the VARIANT holding the array; the
// elements count as one level deeper. A failure may leave out partly filled.
HRESULT EncodeArray(SAFEARRAY* array, const ArrayShape& shape, wire::SafeArray::Builder out,
                    Session& session, unsigned depth) {
    if (array == nullptr) {
        // A null array: no bounds, the branch names the element type.
        if (shape.element == VT_VARIANT) out.initVariants(0);
        if (shape.element == VT_BSTR) out.initBstrs(0);
        if (shape.element == VT_UI1) out.initBytes(0);
        // Absent bounds are the mark of a null array that DecodeArray looks for. An empty bounds
        // list would not do, since zero dimensions are refused there.
        out.disownBounds();
        return S_OK;
    }
    const unsigned dims = array->cDims;
    // The element size must match because the loops below step through pvData as an array of the
    // shape's type.
    if (dims == 0 || dims > kMaxArrayDims || array->cbElements != shape.size) return E_INVALIDARG;
    // 64 bits wide so that the product cannot wrap: it is tested after each dimension, so it is
    // below 2^32 before the next factor, itself below 2^32, comes in. 65536 x 65536 gives
    // 4294967296, one more than the limit, and is refused.
    std::uint64_t count = 1;
    auto bounds = out.initBounds(dims);
    for (unsigned i = 0; i < dims; ++i) {
        // A SAFEARRAY stores its bounds last dimension first, while SafeArrayCreate takes them
        // first to last. The wire uses the latter order: with three dimensions, i = 0 reads
        // rgsabound[2]. Without the reversal a 2 x 3 array would arrive as 3 x 2.
        const SAFEARRAYBOUND& bound = array->rgsabound[dims - 1 - i];
        bounds[i].setElements(bound.cElements);
        bounds[i].setLowerBound(bound.lLbound);
        count *= bound.cElements;
        if (count > std::numeric_limits<std::uint32_t>::max()) return E_INVALIDARG;
    }
    // An array with no elements may have no data block; one that claims elements must have it.
    if (count > 0 && array->pvData == nullptr) return E_INVALIDARG;
    switch (shape.element) {
        case VT_VARIANT: {
            const auto* data = static_cast<const VARIANT*>(array->pvData);
            auto list = out.initVariants(static_cast<unsigned>(count));
            // Elements that are arrays of VARIANTs come back into EncodeArray through
            // EncodeVariant, so the raised depth is what ends the recursion.
            for (unsigned i = 0; i < count; ++i) {
                RETURN_IF_FAILED(EncodeVariant(data[i], list[i], session, depth + 1));
            }
            return S_OK;
        }
        case VT_BSTR: {
            const auto* data = static_cast<const BSTR*>(array->pvData);
            auto list = out.initBstrs(static_cast<unsigned>(count));
            for (unsigned i = 0; i < count; ++i) RETURN_IF_FAILED(EncodeBstr(data[i], list[i]));
            return S_OK;
        }
        // Stands for VT_UI1, the one remaining type that ArrayShapeOf yields. The bytes are copied
        // as a block.
        default:
            out.setBytes(capnp::Data::Reader(static_cast<const kj::byte*>(array->pvData),
                                             static_cast<std::size_t>(count)));
            return S_OK;
    }
}

// Checks the bounds and the element count against each other before it allocates anything. *out is
// written just for a null array or after full success; on an earlier return the array built so far
// is released by its owner.
HRESULT DecodeArray(wire::SafeArray::Reader in, VARTYPE element, Session& session, unsigned depth,
                    SAFEARRAY** out) {
    if (!in.hasBounds()) {
        *out = nullptr;
        return S_OK;
    }
    const auto bounds = in.getBounds();
    const unsigned dims = bounds.size();
    if (dims == 0 || dims > kMaxArrayDims) return kBadData;
    SAFEARRAYBOUND made[kMaxArrayDims];
    std::uint64_t count = 1;
    for (unsigned i = 0; i < dims; ++i) {
        const std::uint32_t elements = bounds[i].getElements();
        const std::int64_t lower = bounds[i].getLowerBound();
        // The last index must fit a LONG; the sum is done in 64 bits so that it cannot wrap. A
        // lower bound of 2147483647 is accepted with one element, but with two the last index
        // would be 2147483648. An empty dimension has no last index and skips the test.
        if (elements > 0 && lower + elements - 1 > std::numeric_limits<LONG>::max()) {
            return kBadData;
        }
        // The same running limit as in EncodeArray, applied before the next factor can overflow
        // the product.
        count *= elements;
        if (count > std::numeric_limits<std::uint32_t>::max()) return kBadData;
        made[i] = {elements, static_cast<LONG>(lower)};
    }
    std::size_t present = 0;
    switch (in.which()) {
        case wire::SafeArray::VARIANTS:
            // The union branch has to agree with the type the caller asked for, because that type
            // decides how the memory is laid out and read below.
            if (element != VT_VARIANT) return kBadData;
            present = in.getVariants().size();
            break;
        case wire::SafeArray::BSTRS:
            if (element != VT_BSTR) return kBadData;
            present = in.getBstrs().size();
            break;
        case wire::SafeArray::BYTES:
            if (element != VT_UI1) return kBadData;
            present = in.getBytes().size();
            break;
        default:
            return kBadData;
    }
    // The bounds and the element list are separate claims of the sender. Bounds of 2 x 3 need
    // exactly six elements; with fewer the loops below would read past the list, and with more the
    // surplus would be lost unnoticed.
    if (present != count) return kBadData;
    // Elements that carry no data (empty VARIANTs, null BSTRs) cost the sender nothing.
    if (element != VT_UI1 && count > kMaxArrayElements) return kBadData;

    // SafeArrayCreate zeroes the data, so elements not yet decoded are empty VARIANTs or null
    // BSTRs. That lets a half-filled array be destroyed when an element fails.
    unique_safearray array(SafeArrayCreate(element, dims, made));
    if (!array) return E_OUTOFMEMORY;
    switch (element) {
        case VT_VARIANT: {
            auto* data = static_cast<VARIANT*>(array.get()->pvData);
            const auto list = in.getVariants();
            // Decodes straight into the array's memory, which then owns each value as soon as it
            // is written.
            for (unsigned i = 0; i < count; ++i) {
                RETURN_IF_FAILED(DecodeVariant(list[i], &data[i], session, depth + 1));
            }
            break;
        }
        case VT_BSTR: {
            auto* data = static_cast<BSTR*>(array.get()->pvData);
            const auto list = in.getBstrs();
            for (unsigned i = 0; i < count; ++i) RETURN_IF_FAILED(DecodeBstr(list[i], &data[i]));
            break;
        }
        default:
            // An empty array may have null pointers on either side, which memcpy must not be given
            // even for zero bytes.
            if (count > 0) std::memcpy(array.get()->pvData, in.getBytes().begin(), count);
            break;
    }
    *out = array.release();
    return S_OK;
}

}  // namespace

// Leaves the bytes unset for a null BSTR, so that it stays distinct from an empty one, which is
// sent as zero bytes. The length is taken in bytes, so embedded null characters and odd lengths
// survive.
HRESULT EncodeBstr(BSTR value, wire::Bstr::Builder out) {
    if (value == nullptr) return S_OK;
    out.setBytes(
        capnp::Data::Reader(reinterpret_cast<const kj::byte*>(value), SysStringByteLen(value)));
    return S_OK;
}

// The caller owns the new string. *out is not written on failure, and any string it held before is
// not freed.
HRESULT DecodeBstr(wire::Bstr::Reader in, BSTR* out) {
    if (!in.hasBytes()) {
        *out = nullptr;
        return S_OK;
    }
    const capnp::Data::Reader bytes = in.getBytes();
    // Keeps the cast to UINT below from truncating, with a margin of two characters under the
    // maximum.
    if (bytes.size() > std::numeric_limits<UINT>::max() - sizeof(OLECHAR) * 2) return kBadData;
    BSTR made = SysAllocStringByteLen(reinterpret_cast<LPCSTR>(bytes.begin()),
                                      static_cast<UINT>(bytes.size()));
    if (made == nullptr) return E_OUTOFMEMORY;
    *out = made;
    return S_OK;
}

// The builder must already have room for a whole GUID; its size is not checked here.
void EncodeGuid(REFGUID guid, capnp::Data::Builder out) {
    std::memcpy(out.begin(), &guid, sizeof(GUID));
}

// Returns a view of the caller's GUID, not a copy, so the GUID must outlive the reader. The bytes
// are in memory layout, the same as EncodeGuid writes.
capnp::Data::Reader GuidBytes(const GUID& guid) noexcept {
    return capnp::Data::Reader(reinterpret_cast<const kj::byte*>(&guid), sizeof(GUID));
}

// A GUID is 16 bytes; any other length is refused before the copy, so that memcpy neither overruns
// the input nor leaves part of the result unset.
HRESULT DecodeGuid(capnp::Data::Reader in, GUID* out) {
    if (in.size() != sizeof(GUID)) return kBadData;
    std::memcpy(out, in.begin(), sizeof(GUID));
    return S_OK;
}

HRESULT EncodeObject(IUnknown* object, REFIID iid, wire::Object::Builder out, Session& session) {
    // Written for a null object too, because DecodeObject checks the interface ID before it looks
    // for the object.
    out.setIid(GuidBytes(iid));
    if (object == nullptr) return S_OK;
    // An empty client that Export replaces; it is not sent if Export fails.
    wire::ComObject::Client client(nullptr);
    RETURN_IF_FAILED(session.Export(object, iid, &client));
    out.setObject(std::move(client));
    return S_OK;
}

HRESULT DecodeObject(wire::Object::Reader in, REFIID iid, void** out, Session& session) {
    GUID sent;
    RETURN_IF_FAILED(DecodeGuid(in.getIid(), &sent));
    // The result goes out as an untyped pointer that the caller uses as iid. A reference sent for
    // another interface would be called through the wrong method table, so it is refused even if
    // the object is null.
    if (!IsEqualIID(sent, iid)) return kBadData;
    if (!in.hasObject()) {
        *out = nullptr;
        return S_OK;
    }
    return session.Import(in.getObject(), iid, out);
}

// Matches vt exactly, so a type with a flag added falls through to the array test at the end.
// Nesting is limited here as in DecodeVariant, but reported as the caller's error instead of bad
// data.
HRESULT EncodeVariant(const VARIANT& value, wire::Variant::Builder out, Session& session,
                      unsigned depth) {
    if (depth > kMaxNesting) return E_INVALIDARG;
    switch (value.vt) {
        case VT_EMPTY:
            out.setEmpty();
            return S_OK;
        case VT_NULL:
            out.setNullValue();
            return S_OK;
        case VT_I2:
            out.setInt16(value.iVal);
            return S_OK;
        case VT_I4:
            out.setInt32(value.lVal);
            return S_OK;
        case VT_R4:
            out.setFloat32(value.fltVal);
            return S_OK;
        case VT_R8:
            out.setFloat64(value.dblVal);
            return S_OK;
        case VT_CY:
            // A CY is a whole number of ten-thousandths, so 1.5 travels as 15000 and loses nothing
            // to floating point.
            out.setCurrency(value.cyVal.int64);
            return S_OK;
        case VT_DATE:
            out.setDate(value.date);
            return S_OK;
        case VT_BSTR:
            return EncodeBstr(value.bstrVal, out.initBstr());
        case VT_DISPATCH:
            return EncodeObject(reinterpret_cast<IUnknown*>(value.pdispVal), IID_IDispatch,
                                out.initDispatch(), session);
        case VT_ERROR:
            out.setError(value.scode);
            return S_OK;
        case VT_BOOL:
            // Any non-zero value counts as true and arrives as VARIANT_TRUE: a boolVal of 1 comes
            // back as -1.
            out.setBoolean(value.boolVal != VARIANT_FALSE);
            return S_OK;
        case VT_UNKNOWN:
            return EncodeObject(value.punkVal, IID_IUnknown, out.initUnknown(), session);
        case VT_I1:
            out.setInt8(value.cVal);
            return S_OK;
        case VT_UI1:
            out.setUint8(value.bVal);
            return S_OK;
        case VT_UI2:
            out.setUint16(value.uiVal);
            return S_OK;
        case VT_UI4:
            out.setUint32(value.ulVal);
            return S_OK;
        case VT_I8:
            out.setInt64(value.llVal);
            return S_OK;
        case VT_UI8:
            out.setUint64(value.ullVal);
            return S_OK;
        case VT_INT:
            // Has a branch of its own, apart from VT_I4, so that the receiver restores the same
            // vt.
            out.setIntValue(value.intVal);
            return S_OK;
        case VT_UINT:
            out.setUintValue(value.uintVal);
            return S_OK;
        default:
            break;
    }
    ArrayShape shape;
    // VT_BYREF is refused even for an array, since the VARIANT then holds a pointer to the array
    // pointer and parray would be misread.
    if ((value.vt & VT_ARRAY) == 0 || (value.vt & VT_BYREF) != 0 ||
        !ArrayShapeOf(value.vt, &shape)) {
        return DISP_E_BADVARTYPE;
    }
    // Passes the depth unchanged; EncodeArray raises it for the elements.
    return EncodeArray(value.parray, shape, out.initArray(), session, depth);
}

// Builds the value in a local and copies it to *out at the end, so a failure leaves *out alone.
// The final copy is bitwise: ownership moves to *out and its former content is not cleared, so the
// caller must pass an empty VARIANT.
HRESULT DecodeVariant(wire::Variant::Reader in, VARIANT* out, Session& session, unsigned depth) {
    if (depth > kMaxNesting) return kBadData;
    VARIANT made;
    VariantInit(&made);
    switch (in.which()) {
        case wire::Variant::EMPTY:
            break;
        case wire::Variant::NULL_VALUE:
            made.vt = VT_NULL;
            break;
        case wire::Variant::INT16:
            made.vt = VT_I2;
            made.iVal = in.getInt16();
            break;
        case wire::Variant::INT32:
            made.vt = VT_I4;
            made.lVal = in.getInt32();
            break;
        case wire::Variant::FLOAT32:
            made.vt = VT_R4;
            made.fltVal = in.getFloat32();
            break;
        case wire::Variant::FLOAT64:
            made.vt = VT_R8;
            made.dblVal = in.getFloat64();
            break;
        case wire::Variant::CURRENCY:
            made.vt = VT_CY;
            made.cyVal.int64 = in.getCurrency();
            break;
        case wire::Variant::DATE:
            made.vt = VT_DATE;
            made.date = in.getDate();
            break;
        case wire::Variant::BSTR:
            RETURN_IF_FAILED(DecodeBstr(in.getBstr(), &made.bstrVal));
            // Set after the decode has succeeded, so vt does not claim a string that was never
            // made. The object branches keep the same order.
            made.vt = VT_BSTR;
            break;
        case wire::Variant::DISPATCH:
            RETURN_IF_FAILED(DecodeObject(in.getDispatch(), IID_IDispatch,
                                          reinterpret_cast<void**>(&made.pdispVal), session));
            made.vt = VT_DISPATCH;
            break;
        case wire::Variant::ERROR:
            made.vt = VT_ERROR;
            made.scode = in.getError();
            break;
        case wire::Variant::BOOLEAN:
            made.vt = VT_BOOL;
            made.boolVal = in.getBoolean() ? VARIANT_TRUE : VARIANT_FALSE;
            break;
        case wire::Variant::UNKNOWN:
            RETURN_IF_FAILED(DecodeObject(in.getUnknown(), IID_IUnknown,
                                          reinterpret_cast<void**>(&made.punkVal), session));
            made.vt = VT_UNKNOWN;
            break;
        case wire::Variant::INT8:
            made.vt = VT_I1;
            made.cVal = in.getInt8();
            break;
        case wire::Variant::UINT8:
            made.vt = VT_UI1;
            made.bVal = in.getUint8();
            break;
        case wire::Variant::UINT16:
            made.vt = VT_UI2;
            made.uiVal = in.getUint16();
            break;
        case wire::Variant::UINT32:
            made.vt = VT_UI4;
            made.ulVal = in.getUint32();
            break;
        case wire::Variant::INT64:
            made.vt = VT_I8;
            made.llVal = in.getInt64();
            break;
        case wire::Variant::UINT64:
            made.vt = VT_UI8;
            made.ullVal = in.getUint64();
            break;
        case wire::Variant::INT_VALUE:
            made.vt = VT_INT;
            made.intVal = in.getIntValue();
            break;
        case wire::Variant::UINT_VALUE:
            made.vt = VT_UINT;
            made.uintVal = in.getUintValue();
            break;
        case wire::Variant::ARRAY: {
            const auto array = in.getArray();
            VARTYPE element = VT_EMPTY;
            // The branch gives the element type even when the array is null, so a null array of
            // BSTRs still comes out as VT_ARRAY | VT_BSTR.
            switch (array.which()) {
                case wire::SafeArray::VARIANTS:
                    element = VT_VARIANT;
                    break;
                case wire::SafeArray::BSTRS:
                    element = VT_BSTR;
                    break;
                case wire::SafeArray::BYTES:
                    element = VT_UI1;
                    break;
                default:
                    return kBadData;
            }
            RETURN_IF_FAILED(DecodeArray(array, element, session, depth, &made.parray));
            made.vt = static_cast<VARTYPE>(VT_ARRAY | element);
            break;
        }
        // Also catches branches that a peer with a newer schema might send.
        default:
            return kBadData;
    }
    *out = made;
    return S_OK;
}

namespace detail {

// Integers travel as 64 bits, and the caller states the range of its real type. With limits of
// -128 and 127 a value of 128 is refused instead of being cut down to -128. *out is written on
// success alone.
HRESULT DecodeSigned(wire::Value::Reader in, std::int64_t min, std::int64_t max,
                     std::int64_t* out) {
    if (in.which() != wire::Value::SIGNED) return kBadData;
    const std::int64_t value = in.getSigned();
    if (value < min || value > max) return kBadData;
    *out = value;
    return S_OK;
}

// Needs no lower limit, as zero is the least value. A number sent in the signed branch is refused,
// even if it would fit.
HRESULT DecodeUnsigned(wire::Value::Reader in, std::uint64_t max, std::uint64_t* out) {
    if (in.which() != wire::Value::UNSIGNED) return kBadData;
    const std::uint64_t value = in.getUnsigned();
    if (value > max) return kBadData;
    *out = value;
    return S_OK;
}

HRESULT DecodeBstrValue(wire::Value::Reader in, BSTR* out) {
    // The members of a Cap'n Proto union share storage, so the branch has to be tested before its
    // getter is used. The other wrappers here do the same.
    if (in.which() != wire::Value::BSTR) return kBadData;
    return DecodeBstr(in.getBstr(), out);
}

HRESULT DecodeGuidValue(wire::Value::Reader in, GUID* out) {
    if (in.which() != wire::Value::GUID) return kBadData;
    return DecodeGuid(in.getGuid(), out);
}

// Passes no depth, so the nesting count starts anew for each value.
HRESULT DecodeVariantValue(wire::Value::Reader in, VARIANT* out, Session& session) {
    if (in.which() != wire::Value::VARIANT) return kBadData;
    return DecodeVariant(in.getVariant(), out, session);
}

HRESULT DecodeObjectValue(wire::Value::Reader in, REFIID iid, void** out, Session& session) {
    if (in.which() != wire::Value::OBJECT) return kBadData;
    return DecodeObject(in.getObject(), iid, out, session);
}

}  // namespace detail

// Reads a flat Cap'n Proto message without a connection. *out is replaced after all values have
// decoded; one bad value fails the whole list and leaves *out as it was.
HRESULT DecodeVariantList(const void* bytes, std::size_t size, std::vector<unique_variant>* out) {
    // A message consists of 8-byte words: 24 bytes make three words, while 20 bytes are refused.
    if (size % sizeof(capnp::word) != 0) return kBadData;
    try {
        // The reader needs word-aligned memory, which the caller's bytes need not have, so they
        // are copied first.
        kj::Array<capnp::word> words = kj::heapArray<capnp::word>(size / sizeof(capnp::word));
        if (size > 0) std::memcpy(words.begin(), bytes, size);
        capnp::ReaderOptions options;
        // This is 64 MiB in 8-byte words. It counts the data visited, not the message size, so a
        // small message whose pointers lead to the same data again and again is stopped too.
        options.traversalLimitInWords = 8 * 1024 * 1024;
        // Limits levels of pointers in the message, separately from kMaxNesting, which counts
        // nested VARIANTs.
        options.nestingLimit = 64;
        capnp::FlatArrayMessageReader message(words, options);
        const auto values = message.getRoot<wire::ValueList>().getValues();
        DetachedSession session;
        std::vector<unique_variant> made;
        for (const auto value : values) {
            // The element joins the vector before it is decoded, so the vector owns whatever is
            // written into it and frees it on an early return.
            made.emplace_back();
            RETURN_IF_FAILED(detail::DecodeVariantValue(value, made.back().put(), session));
        }
        *out = std::move(made);
        return S_OK;
    } catch (const kj::Exception&) {
        // Cap'n Proto reports a malformed message by throwing, also from the getters inside the
        // decoders above.
        return kBadData;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

}  // namespace platform::remoting
