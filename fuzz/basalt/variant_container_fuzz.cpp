// Builds arbitrary VARIANTs from the input as a COM peer could send them (any type, references,
// references that share their target, chains of levels whose items all refer to the level
// below, byte arrays, arrays of 0 to 3 dimensions with any lower bounds, null texts and arrays)
// and feeds them to the VARIANT container's reader, every read through the interface,
// VariantToBinary and ContainerFromVariantBytes. Whatever is read must give a VARIANT that reads
// back to the same form; a byte array reads as the tree its bytes hold.
#include "basalt/serialization/com_variant_container.h"
#include "basalt/serialization/errors.h"
#include "basalt/serialization/stldt_container.h"
#include "datastruct/variant_helpers.h"
#include "serialization/com_variant_reader.h"

#include "com/bstr.h"
#include "com/com_error.h"
#include "com/owners.h"
#include "com/safearray.h"

#include <boost/smart_ptr/shared_ptr.hpp>
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

namespace {

using namespace basalt::Serialization;

constexpr unsigned kBuildDepth = 6;
// VARIANTs one input may build, so that a run stays small.
constexpr unsigned kBudget = 256;

// Types whose 8 data bytes are plain values and may hold any bits.
bool IsPlainScalar(VARTYPE vt) {
    switch (vt) {
        case VT_I1:
        case VT_UI1:
        case VT_I2:
        case VT_UI2:
        case VT_I4:
        case VT_UI4:
        case VT_I8:
        case VT_UI8:
        case VT_INT:
        case VT_UINT:
        case VT_R4:
        case VT_R8:
        case VT_CY:
        case VT_DATE:
        case VT_BOOL:
        case VT_ERROR:
        case VT_HRESULT:
            return true;
        default:
            return false;
    }
}

// Makes well-formed VARIANTs only: every pointer is null or points to an object that this
// builder owns and keeps until the run ends.
class VariantBuilder {
public:
    explicit VariantBuilder(FuzzedDataProvider& in) : in_(in) {}

    // A container (n x 2), a chain of shared levels, a byte array, or any VARIANT.
    platform::unique_variant Top() {
        switch (in_.ConsumeIntegralInRange(0, 7)) {
            case 0:
                return SharedChain();
            case 1:
                return Bytes();
            case 2:
            case 3:
            case 4:
                return Container(1);
            default:
                return Any(1);
        }
    }

private:
    // Copies up to size bytes of the input to target.
    void Fill(void* target, std::size_t size) {
        const std::vector<std::uint8_t> bytes = in_.ConsumeBytes<std::uint8_t>(size);
        if (!bytes.empty()) std::memcpy(target, bytes.data(), bytes.size());
    }

    platform::unique_variant Any(unsigned depth) {
        if (depth > kBuildDepth || used_ >= kBudget || in_.remaining_bytes() == 0) return {};
        ++used_;
        switch (in_.ConsumeIntegralInRange(0, 5)) {
            case 0:
                return Container(depth);
            case 1:
                return VariantArray(depth, in_.ConsumeIntegralInRange<UINT>(0, 3));
            case 2:
                return Reference(depth);
            case 3:
                return OfType(in_.ConsumeIntegral<VARTYPE>(), depth);
            default:
                return OfType(
                    in_.PickValueInArray<VARTYPE>({VT_EMPTY, VT_NULL, VT_I1, VT_UI1, VT_I2, VT_UI2,
                                                   VT_I4, VT_UI4, VT_I8, VT_UI8, VT_R8, VT_BOOL,
                                                   VT_BSTR, VT_BSTR, VT_BSTR, VT_ARRAY | VT_UI1}),
                    depth);
        }
    }

    // A text of characters that UTF-16 can carry, lone surrogates included.
    BSTR NewText() {
        if (in_.ConsumeIntegralInRange(0, 7) == 0) return nullptr;
        std::wstring text;
        const std::size_t length = in_.ConsumeIntegralInRange<std::size_t>(0, 12);
        for (std::size_t i = 0; i < length && in_.remaining_bytes() > 0; ++i) {
            text.push_back(in_.ConsumeBool()
                               ? static_cast<wchar_t>(in_.ConsumeIntegralInRange(0x20, 0x7E))
                               : static_cast<wchar_t>(in_.ConsumeIntegralInRange(0, 0x10FFFF)));
        }
        return SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    }

    // A value of type vt with well-formed data.
    platform::unique_variant OfType(VARTYPE vt, unsigned depth) {
        if ((vt & VT_BYREF) != 0) return ReferenceTo(vt, depth);
        platform::unique_variant v;
        if ((vt & VT_ARRAY) != 0) {
            v->vt = vt;
            // A type no VARIANT may hold frees nothing, so it carries no array.
            if ((vt & (VT_VECTOR | VT_RESERVED)) == 0) {
                v->parray =
                    NewArray(vt & VT_TYPEMASK, in_.ConsumeIntegralInRange<UINT>(0, 3), depth);
            }
            return v;
        }
        v->vt = vt;
        if (vt == VT_BSTR) {
            v->bstrVal = NewText();
        } else if (IsPlainScalar(vt)) {
            Fill(&v->llVal, 8);
        } else if (vt == VT_DECIMAL) {
            // A decimal fills the VARIANT after its type word.
            Fill(reinterpret_cast<char*>(v.get()) + 2, 14);
        }
        return v;
    }

    // An array of element type base: SafeArrayCreate decides whether the type can be stored
    // (null otherwise, as for 0 dimensions).
    SAFEARRAY* NewArray(VARTYPE base, UINT dims, unsigned depth) {
        if (dims == 0) return nullptr;
        std::vector<SAFEARRAYBOUND> bounds(dims);
        ULONG total = 1;
        for (SAFEARRAYBOUND& bound : bounds) {
            bound.cElements = in_.ConsumeIntegralInRange<ULONG>(0, 4);
            bound.lLbound = in_.ConsumeBool() ? in_.ConsumeIntegralInRange<LONG>(-3, 3)
                                              : in_.ConsumeIntegral<LONG>();
            total *= bound.cElements;
        }
        SAFEARRAY* array = SafeArrayCreate(base, dims, bounds.data());
        if (array == nullptr) return nullptr;
        void* data = nullptr;
        if (FAILED(SafeArrayAccessData(array, &data))) return array;
        if (base == VT_VARIANT) {
            auto* slots = static_cast<VARIANT*>(data);
            for (ULONG i = 0; i < total; ++i) slots[i] = Any(depth + 1).release();
        } else if (base == VT_BSTR) {
            auto* texts = static_cast<BSTR*>(data);
            for (ULONG i = 0; i < total; ++i) texts[i] = NewText();
        } else if (IsPlainScalar(base) || base == VT_DECIMAL) {
            const std::size_t size = std::size_t{total} * SafeArrayGetElemsize(array);
            Fill(data, size);
        }
        static_cast<void>(SafeArrayUnaccessData(array));
        return array;
    }

    platform::unique_variant VariantArray(unsigned depth, UINT dims) {
        platform::unique_variant v;
        v->vt = VT_ARRAY | VT_VARIANT;
        v->parray = NewArray(VT_VARIANT, dims, depth);
        return v;
    }

    // Mostly a well-formed n x 2 container: names in column 0, values in column 1.
    platform::unique_variant Container(unsigned depth) {
        const ULONG count = in_.ConsumeIntegralInRange<ULONG>(0, 5);
        const LONG lower = in_.ConsumeIntegralInRange<LONG>(-2, 2);
        const ULONG columns = in_.ConsumeIntegralInRange(0, 7) == 0 ? 3 : 2;
        SAFEARRAYBOUND bounds[2] = {{count, lower}, {columns, lower}};
        SAFEARRAY* array = SafeArrayCreate(VT_VARIANT, 2, bounds);
        platform::unique_variant v;
        v->vt = VT_ARRAY | VT_VARIANT;
        v->parray = array;
        void* data = nullptr;
        if (array == nullptr || FAILED(SafeArrayAccessData(array, &data))) return v;
        auto* slots = static_cast<VARIANT*>(data);
        for (ULONG i = 0; i < count; ++i) {
            if (in_.ConsumeIntegralInRange(0, 15) == 0) {
                slots[i] = Any(depth + 1).release();
                continue;
            }
            // Names repeat now and then.
            const VARIANT* previous = i > 0 ? &slots[i - 1] : nullptr;
            slots[i].vt = VT_BSTR;
            slots[i].bstrVal =
                previous != nullptr && previous->vt == VT_BSTR && previous->bstrVal != nullptr &&
                        in_.ConsumeBool()
                    ? SysAllocStringLen(previous->bstrVal, SysStringLen(previous->bstrVal))
                    : NewText();
        }
        for (ULONG i = count; i < count * columns; ++i) slots[i] = Any(depth + 1).release();
        static_cast<void>(SafeArrayUnaccessData(array));
        return v;
    }

    // A byte array of one dimension (VT_ARRAY|VT_UI1, any lower bound) of the rest of the input,
    // often a tree's binary form.
    platform::unique_variant Bytes() {
        const LONG lower = in_.ConsumeBool() ? 0 : in_.ConsumeIntegralInRange<LONG>(-3, 3);
        const std::vector<std::uint8_t> bytes = in_.ConsumeRemainingBytes<std::uint8_t>();
        SAFEARRAYBOUND bound = {static_cast<ULONG>(bytes.size()), lower};
        platform::unique_variant v;
        v->vt = VT_ARRAY | VT_UI1;
        v->parray = SafeArrayCreate(VT_UI1, 1, &bound);
        void* data = nullptr;
        if (v->parray != nullptr && SUCCEEDED(SafeArrayAccessData(v->parray, &data))) {
            if (!bytes.empty()) std::memcpy(data, bytes.data(), bytes.size());
            static_cast<void>(SafeArrayUnaccessData(v->parray));
        }
        return v;
    }

    // A container whose one element is the top of a chain: each level an array of a few items
    // that all refer to the level below, so the levels below are reached many times over.
    platform::unique_variant SharedChain() {
        const unsigned levels = in_.ConsumeIntegralInRange(1u, 64u);
        const ULONG width = in_.ConsumeIntegralInRange<ULONG>(1, 4);
        VARIANT* below = referenced_.emplace_back(Any(kBuildDepth)).get();
        for (unsigned level = 0; level < levels; ++level) {
            SAFEARRAYBOUND bound = {width, 0};
            platform::unique_variant items;
            items->vt = VT_ARRAY | VT_VARIANT;
            items->parray = SafeArrayCreate(VT_VARIANT, 1, &bound);
            void* data = nullptr;
            if (items->parray == nullptr || FAILED(SafeArrayAccessData(items->parray, &data))) {
                break;
            }
            auto* slots = static_cast<VARIANT*>(data);
            for (ULONG i = 0; i < width; ++i) {
                slots[i].vt = VT_BYREF | VT_VARIANT;
                slots[i].pvarVal = below;
            }
            static_cast<void>(SafeArrayUnaccessData(items->parray));
            below = referenced_.emplace_back(std::move(items)).get();
        }
        SAFEARRAYBOUND bounds[2] = {{1, 0}, {2, 0}};
        platform::unique_variant v;
        v->vt = VT_ARRAY | VT_VARIANT;
        v->parray = SafeArrayCreate(VT_VARIANT, 2, bounds);
        void* data = nullptr;
        if (v->parray == nullptr || FAILED(SafeArrayAccessData(v->parray, &data))) return v;
        auto* slots = static_cast<VARIANT*>(data);
        slots[0].vt = VT_BSTR;
        slots[0].bstrVal = SysAllocString(L"Chain");
        slots[1].vt = VT_BYREF | VT_VARIANT;
        slots[1].pvarVal = below;
        static_cast<void>(SafeArrayUnaccessData(v->parray));
        return v;
    }

    platform::unique_variant Reference(unsigned depth) {
        return ReferenceTo(
            in_.PickValueInArray<VARTYPE>({VT_BYREF | VT_VARIANT, VT_BYREF | VT_ARRAY | VT_VARIANT,
                                           VT_BYREF | VT_ARRAY | VT_UI1, VT_BYREF | VT_BSTR,
                                           VT_BYREF | VT_I4, VT_BYREF | VT_UI1, VT_BYREF | VT_BOOL,
                                           VT_BYREF | VT_R8, VT_BYREF | VT_DECIMAL}),
            depth);
    }

    // A reference of type vt to a target this builder keeps; sometimes a null reference.
    platform::unique_variant ReferenceTo(VARTYPE vt, unsigned depth) {
        platform::unique_variant v;
        v->vt = vt;
        if (in_.ConsumeIntegralInRange(0, 15) == 0) return v;
        const VARTYPE base = vt & ~VT_BYREF;
        if (base == VT_VARIANT) {
            // Now and then a target that an earlier reference has too (finished, so never one
            // that holds this reference).
            if (!referenced_.empty() && in_.ConsumeIntegralInRange(0, 3) == 0) {
                v->pvarVal =
                    referenced_[in_.ConsumeIntegralInRange<std::size_t>(0, referenced_.size() - 1)]
                        .get();
                return v;
            }
            v->pvarVal = referenced_.emplace_back(Any(depth + 1)).get();
        } else if ((base & VT_ARRAY) != 0) {
            SAFEARRAY** array = arrays_.emplace_back().put();
            *array = NewArray(base & VT_TYPEMASK, in_.ConsumeIntegralInRange<UINT>(0, 3), depth);
            v->pparray = array;
        } else if (base == VT_BSTR) {
            BSTR* text = texts_.emplace_back().put();
            *text = NewText();
            v->pbstrVal = text;
        } else {
            // Room for any base type, a decimal included; zero unless the bits are plain values.
            Scratch& scratch = scratch_.emplace_back();
            if (IsPlainScalar(base) || base == VT_DECIMAL) {
                Fill(scratch.bytes, 16);
            }
            v->byref = scratch.bytes;
        }
        return v;
    }

    struct Scratch {
        alignas(16) unsigned char bytes[16] = {};
    };

    FuzzedDataProvider& in_;
    unsigned used_ = 0;
    // Targets of references; deques keep their addresses.
    std::deque<platform::unique_variant> referenced_;
    std::deque<platform::unique_safearray> arrays_;
    std::deque<platform::unique_bstr> texts_;
    std::deque<Scratch> scratch_;
};

void ReadArray(const IArray& array, const ComVariant::ArrayValue& node, unsigned depth);
void ReadContainer(const IContainer& container, const ComVariant::ContainerValue& node,
                   unsigned depth);

// Every get of every type; errors of the container family are expected.
template <class Read>
void ReadEveryType(Read&& read) {
    std::vector<unsigned char> bytes;
    bool flag = false;
    std::wstring wide;
    std::string narrow;
    ULONGLONG u64 = 0;
    LONGLONG i64 = 0;
    ULONG u32 = 0;
    LONG i32 = 0;
    unsigned short u16 = 0;
    short i16 = 0;
    char i8 = 0;
    unsigned char u8 = 0;
    read(bytes);
    read(flag);
    read(wide);
    read(narrow);
    read(u64);
    read(i64);
    read(u32);
    read(i32);
    read(u16);
    read(i16);
    read(i8);
    read(u8);
}

template <class F>
void Try(F&& f) {
    try {
        f();
    } catch (const basalt::Error&) {
    }
}

template <class Node>
const Node& As(const ComVariant::ValuePtr& value) {
    return static_cast<const Node&>(*value);
}

// Reads the nodes below a value through the read-only views the interface hands out.
template <class View>
void ReadBelow(const View& view, const ComVariant::ValuePtr& value, unsigned depth) {
    if (depth > ComVariant::kMaxDepth + 1) std::abort();
    const boost::shared_ptr<const IArray> array = view.GetArray();
    if (value->GetKind() == ComVariant::Value::kArray) {
        ReadArray(*array, As<ComVariant::ArrayValue>(value), depth + 1);
    } else if (array->Size() != 1) {
        // Any other value reads as an array of itself.
        std::abort();
    } else {
        ReadEveryType([&](auto& item) { Try([&] { array->Get(0, item); }); });
    }
    if (value->GetKind() == ComVariant::Value::kContainer) {
        ReadContainer(*view.GetContainer(), As<ComVariant::ContainerValue>(value), depth + 1);
    } else {
        Try([&] {
            view.GetContainer();
            std::abort();
        });
    }
}

void ReadContainer(const IContainer& container, const ComVariant::ContainerValue& node,
                   unsigned depth) {
    for (const ComVariant::ContainerValue::Entry& entry : node.entries) {
        const Tag tag(0, entry.name.c_str());
        // A name with a NUL cannot be asked for; what its first part names is found instead.
        const ComVariant::ContainerValue::Entry* first = node.Find(tag.name);
        if (container.HasElement(tag) != (first != nullptr)) std::abort();
        if (first == nullptr) continue;
        ReadEveryType([&](auto& value) { Try([&] { container.Get(tag, value); }); });
        Try([&] {
            VersionInfo version;
            container.GetVersion(tag, version);
        });
        struct {
            const IContainer& container;
            const Tag& tag;
            boost::shared_ptr<const IArray> GetArray() const { return container.GetArray(tag); }
            boost::shared_ptr<const IContainer> GetContainer() const {
                return container.GetContainer(tag);
            }
        } view{container, tag};
        ReadBelow(view, first->value, depth);
    }
}

void ReadArray(const IArray& array, const ComVariant::ArrayValue& node, unsigned depth) {
    if (array.Size() != node.items.size()) std::abort();
    for (std::size_t i = 0; i < array.Size(); ++i) {
        ReadEveryType([&](auto& value) { Try([&] { array.Get(i, value); }); });
        struct {
            const IArray& array;
            std::size_t index;
            boost::shared_ptr<const IArray> GetArray() const { return array.GetArray(index); }
            boost::shared_ptr<const IContainer> GetContainer() const {
                return array.GetContainer(index);
            }
        } view{array, i};
        ReadBelow(view, node.items[i], depth);
    }
    ReadEveryType([&](auto& value) { Try([&] { array.Get(array.Size(), value); }); });
}

// The container's VARIANT form; it must always be producible.
platform::unique_variant FormOf(const IContainer& container) {
    platform::unique_variant form;
    const auto& support = dynamic_cast<const ComVariant::IGetComVariantSupport&>(container);
    if (support.GetComVariant(form.get()) != S_OK) std::abort();
    return form;
}

// Same shape, names, types and values (texts and plain scalars compared by content).
bool SameForm(const VARIANT& a, const VARIANT& b, unsigned depth = 0);

// Elements of a dimension; the upper bound wraps around the LONG range with the lower one.
ULONG CountOf(SAFEARRAY* array, UINT dimension) {
    LONG lower = 0;
    LONG upper = 0;
    if (FAILED(SafeArrayGetLBound(array, dimension, &lower)) ||
        FAILED(SafeArrayGetUBound(array, dimension, &upper))) {
        std::abort();
    }
    return static_cast<ULONG>(upper) - static_cast<ULONG>(lower) + 1u;
}

bool SameArray(SAFEARRAY* a, SAFEARRAY* b, unsigned depth) {
    if ((a == nullptr) != (b == nullptr)) return false;
    if (a == nullptr) return true;
    const UINT dims = SafeArrayGetDim(a);
    if (dims != SafeArrayGetDim(b) || SafeArrayGetElemsize(a) != SafeArrayGetElemsize(b)) {
        return false;
    }
    ULONGLONG total = 1;
    for (UINT d = 1; d <= dims; ++d) {
        const ULONG count = CountOf(a, d);
        if (count != CountOf(b, d)) return false;
        total *= count;
    }
    VARTYPE vt = VT_EMPTY;
    if (FAILED(SafeArrayGetVartype(a, &vt)) || vt != VT_VARIANT) return true;
    platform::unique_safearray_access access_a;
    platform::unique_safearray_access access_b;
    if (FAILED(access_a.access(a)) || FAILED(access_b.access(b))) return false;
    for (ULONGLONG i = 0; i < total; ++i) {
        if (!SameForm(access_a.data<VARIANT>()[i], access_b.data<VARIANT>()[i], depth + 1)) {
            return false;
        }
    }
    return true;
}

bool SameForm(const VARIANT& a, const VARIANT& b, unsigned depth) {
    if (depth > 2 * ComVariant::kMaxDepth || a.vt != b.vt) return false;
    if ((a.vt & VT_ARRAY) != 0) return SameArray(a.parray, b.parray, depth);
    if (a.vt == VT_BSTR) {
        if ((a.bstrVal == nullptr) != (b.bstrVal == nullptr)) return false;
        return a.bstrVal == nullptr ||
               (SysStringByteLen(a.bstrVal) == SysStringByteLen(b.bstrVal) &&
                std::memcmp(a.bstrVal, b.bstrVal, SysStringByteLen(a.bstrVal)) == 0);
    }
    if (IsPlainScalar(a.vt)) return a.llVal == b.llVal;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    VariantBuilder builder(in);
    const platform::unique_variant received = builder.Top();

    std::vector<unsigned char> bytes = {42};
    const bool is_bytes = VariantToBinary(*received.get(), bytes);
    if (is_bytes) {
        if (received->vt != (VT_ARRAY | VT_UI1)) std::abort();
    } else if (bytes != std::vector<unsigned char>{42}) {
        std::abort();
    }
    // The tree a byte array holds: read as its bytes read, nothing for any other VARIANT.
    std::vector<char> tree_form;
    bool tree_read = false;
    try {
        const auto tree = ContainerFromVariantBytes(*received.get());
        if (static_cast<bool>(tree) != is_bytes) std::abort();
        if (tree && !dynamic_cast<const IGetBinarySupport&>(*tree).GetBinary(tree_form, false)) {
            std::abort();
        }
        tree_read = static_cast<bool>(tree);
    } catch (const InvalidDataError&) {
        if (!is_bytes) std::abort();
    }
    if (is_bytes) {
        bool direct_read = true;
        std::vector<char> direct_form;
        try {
            const auto direct = StlDTree::CreateContainerFromBinary(bytes.data(), bytes.size());
            if (!direct->GetBinary(direct_form, false)) std::abort();
        } catch (const InvalidDataError&) {
            direct_read = false;
        }
        if (direct_read != tree_read || direct_form != tree_form) std::abort();
    }

    boost::shared_ptr<ComVariant::ContainerValue> node;
    try {
        node = ComVariant::ContainerFromVariant(*received.get());
    } catch (const InvalidDataError&) {
        return 0;
    }
    const boost::shared_ptr<const IContainer> container =
        ComVariant::CreateContainerFromVariant(*received.get());
    ReadContainer(*container, *node, 1);

    // The form of what was read reads back to that same form.
    const platform::unique_variant form = FormOf(*container);
    const platform::unique_variant again =
        FormOf(*ComVariant::CreateContainerFromVariant(*form.get()));
    if (!SameForm(*form.get(), *again.get())) std::abort();
    if (form->vt != (VT_ARRAY | VT_VARIANT) || SafeArrayGetDim(form->parray) != 2) std::abort();
    return 0;
}
