// The VARIANT container: its tree of values, the views over it, the VARIANT form it builds and
// the reader of a received VARIANT.
#include "basalt/serialization/com_variant_container.h"

#include <algorithm>
#include <limits>
#include <locale>
#include <sstream>
#include <string_view>
#include <type_traits>
#include <utility>

#include <boost/smart_ptr/make_shared.hpp>

#include "basalt/serialization/com_variant_value.h"
#include "basalt/serialization/errors.h"
#include "basalt/text/base64.h"
#include "basalt/text/strconv.h"
#include "com/bstr.h"
#include "com/com_error.h"
#include "com/owners.h"
#include "com/result.h"
#include "com/safearray.h"
#include "com_variant_container_impl.h"
#include "kernel/codepage.h"
#include "kernel/last_error.h"

namespace basalt::Serialization {

InternalError::InternalError(const char* file, std::int32_t line)
    : Error(new ErrorContext(0, file, line)) {}

namespace ComVariant {
namespace {

constexpr const char* kFile = "extlib/basalt/src/serialization/com_variant_container";
constexpr VARTYPE kVariantArray = VT_ARRAY | VT_VARIANT;

void Require(bool condition, int line) {
    if (!condition) throw InvalidDataError(kFile, line);
}

// The index as the 32-bit index of an error.
std::uint32_t ErrorIndex(std::size_t index) {
    return static_cast<std::uint32_t>(
        std::min<std::size_t>(index, std::numeric_limits<std::uint32_t>::max()));
}

std::wstring_view NameOf(const Tag& tag) { return tag.name ? tag.name : L""; }

// Texts end at their first NUL.
template <class Char>
std::basic_string_view<Char> UpToNul(std::basic_string_view<Char> text) {
    return text.substr(0, text.find(Char{}));
}

// ---- Values to VARIANTs

platform::unique_variant MakeText(std::wstring_view text) {
    if (text.size() > std::numeric_limits<UINT>::max() / sizeof(OLECHAR)) {
        _com_issue_error(E_OUTOFMEMORY);
    }
    const BSTR copy = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    if (copy == nullptr) _com_issue_error(E_OUTOFMEMORY);
    platform::unique_variant variant;
    variant->vt = VT_BSTR;
    variant->bstrVal = copy;
    return variant;
}

// Narrow text of the ANSI code page as wide text; bytes the code page lacks become U+FFFD.
std::wstring AnsiToWide(std::string_view text) {
    if (text.empty()) return {};
    if (text.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
        _com_issue_error(E_OUTOFMEMORY);
    }
    const int length = static_cast<int>(text.size());
    const int size = MultiByteToWideChar(CP_ACP, 0, text.data(), length, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    if (size == 0 || MultiByteToWideChar(CP_ACP, 0, text.data(), length, wide.data(), size) == 0) {
        _com_issue_error(HRESULT_FROM_WIN32(GetLastError()));
    }
    return wide;
}

// The VARIANT type and field of each integer value type.
template <class T, VARTYPE Type, T VARIANT::*Field>
struct ScalarField {
    static constexpr VARTYPE kType = Type;
    static constexpr T VARIANT::*kField = Field;
};
template <class T>
struct Scalar;
template <>
struct Scalar<char> : ScalarField<char, VT_I1, &VARIANT::cVal> {};
template <>
struct Scalar<unsigned char> : ScalarField<unsigned char, VT_UI1, &VARIANT::bVal> {};
template <>
struct Scalar<short> : ScalarField<short, VT_I2, &VARIANT::iVal> {};
template <>
struct Scalar<unsigned short> : ScalarField<unsigned short, VT_UI2, &VARIANT::uiVal> {};
template <>
struct Scalar<LONG> : ScalarField<LONG, VT_I4, &VARIANT::lVal> {};
template <>
struct Scalar<ULONG> : ScalarField<ULONG, VT_UI4, &VARIANT::ulVal> {};

template <class T>
platform::unique_variant MakeVariant(T value) {
    platform::unique_variant variant;
    variant->vt = Scalar<T>::kType;
    variant.get()->*Scalar<T>::kField = value;
    return variant;
}

platform::unique_variant MakeVariant(bool value) {
    platform::unique_variant variant;
    variant->vt = VT_BOOL;
    variant->boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
    return variant;
}

platform::unique_variant MakeVariant(LONGLONG value) { return MakeText(std::to_wstring(value)); }
platform::unique_variant MakeVariant(ULONGLONG value) { return MakeText(std::to_wstring(value)); }

platform::unique_variant MakeVariant(const std::wstring& value) {
    return MakeText(UpToNul<wchar_t>(value));
}

platform::unique_variant MakeVariant(const std::string& value) {
    return MakeText(AnsiToWide(UpToNul<char>(value)));
}

platform::unique_variant MakeVariant(const std::vector<unsigned char>& value) {
    const std::string text = Base64Encode(value);
    return MakeText(std::wstring(text.begin(), text.end()));
}

template <class T>
ValuePtr MakeOrdinal(const T& value) {
    return boost::make_shared<OrdinalValue>(MakeVariant(value));
}

// ---- VARIANTs to values; each reader writes value only when it returns true

// value converted to vt (no flags); false when it does not convert.
bool ChangeType(const VARIANT& value, VARTYPE vt, platform::unique_variant& converted) {
    const HRESULT hr = VariantChangeType(converted.put(), &value, 0, vt);
    if (hr == E_OUTOFMEMORY) _com_issue_error(hr);
    return SUCCEEDED(hr);
}

std::wstring TextOf(BSTR text) {
    if (text == nullptr) return {};
    return std::wstring(UpToNul(std::wstring_view(text, SysStringLen(text))));
}

template <class T>
bool ReadVariant(const VARIANT& variant, T& value) {
    if (variant.vt == Scalar<T>::kType) {
        value = variant.*Scalar<T>::kField;
        return true;
    }
    platform::unique_variant converted;
    if (!ChangeType(variant, Scalar<T>::kType, converted)) return false;
    value = converted.get()->*Scalar<T>::kField;
    return true;
}

bool ReadVariant(const VARIANT& variant, bool& value) {
    if (variant.vt == VT_BOOL) {
        value = variant.boolVal != VARIANT_FALSE;
        return true;
    }
    platform::unique_variant converted;
    if (!ChangeType(variant, VT_BOOL, converted)) return false;
    value = converted->boolVal == VARIANT_TRUE;
    return true;
}

bool ReadVariant(const VARIANT& variant, std::wstring& value) {
    if (variant.vt == VT_BSTR) {
        value = TextOf(variant.bstrVal);
        return true;
    }
    platform::unique_variant converted;
    if (!ChangeType(variant, VT_BSTR, converted)) return false;
    value = TextOf(converted->bstrVal);
    return true;
}

bool ReadVariant(const VARIANT& variant, std::string& value) {
    std::wstring wide;
    if (!ReadVariant(variant, wide)) return false;
    value = text::conv_to_char(wide.c_str());
    return true;
}

// Decimal text as read by a wide stream: leading white space skipped, nothing after the number.
template <class T>
bool ParseDecimal(const std::wstring& text, T& value) {
    if constexpr (std::is_unsigned_v<T>) {
        // The stream would wrap a negative number around.
        const std::size_t first = text.find_first_not_of(L" \t\n\v\f\r");
        if (first != std::wstring::npos && text[first] == L'-') return false;
    }
    std::wistringstream in(text);
    in.imbue(std::locale::classic());
    T read{};
    in >> read;
    if (in.fail() || !in.eof()) return false;
    value = read;
    return true;
}

bool ReadVariant(const VARIANT& variant, LONGLONG& value) {
    std::wstring text;
    return ReadVariant(variant, text) && ParseDecimal(text, value);
}

bool ReadVariant(const VARIANT& variant, ULONGLONG& value) {
    std::wstring text;
    return ReadVariant(variant, text) && ParseDecimal(text, value);
}

bool ReadVariant(const VARIANT& variant, std::vector<unsigned char>& value) {
    std::string text;
    if (!ReadVariant(variant, text)) return false;
    return Base64Decode(text, value);
}

// The ordinal value's content as T; false for an array, a container or a failed conversion.
template <class T>
bool ReadValue(const Value& node, T& value) {
    if (node.GetKind() != Value::kOrdinal) return false;
    T read{};
    if (!ReadVariant(static_cast<const OrdinalValue&>(node).variant(), read)) return false;
    value = std::move(read);
    return true;
}

// One version number: digits only, above 4294967295 counted as that.
bool ParseVersionPart(std::wstring_view text, std::uint32_t& number) {
    if (text.empty()) return false;
    std::uint64_t value = 0;
    for (const wchar_t c : text) {
        if (c < L'0' || c > L'9') return false;
        value = std::min<std::uint64_t>(value * 10 + static_cast<std::uint64_t>(c - L'0'),
                                        std::numeric_limits<std::uint32_t>::max());
    }
    number = static_cast<std::uint32_t>(value);
    return true;
}

// ---- Building the VARIANT form

// Fills a new SAFEARRAY of VARIANT of rows x columns (columns 1 for a one-dimensional array)
// through fill(slots) and stores it into out, which is empty.
template <class Fill>
void WriteVariantArray(std::size_t rows, ULONG columns, VARIANT& out, Fill&& fill) {
    if (rows > std::numeric_limits<ULONG>::max()) throw InternalError(kFile, __LINE__);
    SAFEARRAYBOUND bounds[2] = {{static_cast<ULONG>(rows), 0}, {columns, 0}};
    platform::unique_safearray array(SafeArrayCreate(VT_VARIANT, columns == 1 ? 1 : 2, bounds));
    platform::unique_safearray_access access;
    if (!array || FAILED(access.access(array.get()))) throw InternalError(kFile, __LINE__);
    fill(access.data<VARIANT>());
    access.reset();
    out.vt = kVariantArray;
    out.parray = array.release();
}

// ---- Reading a received VARIANT

ValuePtr ConvertNode(const VARIANT& variant, unsigned depth);

// Element count of a dimension from its bounds.
std::size_t ElementCount(SAFEARRAY* array, UINT dimension) {
    LONG lower = 0;
    LONG upper = 0;
    Require(SUCCEEDED(SafeArrayGetLBound(array, dimension, &lower)) &&
                SUCCEEDED(SafeArrayGetUBound(array, dimension, &upper)),
            __LINE__);
    // The upper bound wraps around the LONG range with the lower one (an empty array at the
    // lowest bound has the highest upper bound), so the count is taken modulo 2^32.
    return static_cast<ULONG>(static_cast<ULONG>(upper) - static_cast<ULONG>(lower) + 1u);
}

// Locks an array that must hold count VARIANTs.
const VARIANT* AccessVariants(SAFEARRAY* array, std::size_t count,
                              platform::unique_safearray_access& access) {
    VARTYPE vt = VT_EMPTY;
    Require(SUCCEEDED(SafeArrayGetVartype(array, &vt)) && vt == VT_VARIANT &&
                SafeArrayGetElemsize(array) == sizeof(VARIANT),
            __LINE__);
    Require(SUCCEEDED(access.access(array)), __LINE__);
    Require(count == 0 || access.data() != nullptr, __LINE__);
    return access.data<const VARIANT>();
}

// An n x 2 array: the names at flat positions 0 to n - 1, the values after them.
boost::shared_ptr<ContainerValue> ReadContainer(SAFEARRAY* array, unsigned depth) {
    const std::size_t count = ElementCount(array, 1);
    Require(ElementCount(array, 2) == 2, __LINE__);
    platform::unique_safearray_access access;
    const VARIANT* slots = AccessVariants(array, count * 2, access);
    auto node = boost::make_shared<ContainerValue>();
    node->entries.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const VARIANT& name = slots[i];
        Require(name.vt == VT_BSTR && name.bstrVal != nullptr, __LINE__);
        node->entries.push_back({std::wstring(name.bstrVal, SysStringLen(name.bstrVal)),
                                 ConvertNode(slots[count + i], depth + 1)});
    }
    return node;
}

// A one-dimensional array: its items in memory order; the lower bound is not kept.
boost::shared_ptr<ArrayValue> ReadArray(SAFEARRAY* array, unsigned depth) {
    const std::size_t count = ElementCount(array, 1);
    platform::unique_safearray_access access;
    const VARIANT* slots = AccessVariants(array, count, access);
    auto node = boost::make_shared<ArrayValue>();
    node->items.reserve(count);
    for (std::size_t i = 0; i < count; ++i) node->items.push_back(ConvertNode(slots[i], depth + 1));
    return node;
}

ValuePtr ConvertVariantArray(SAFEARRAY* array, unsigned depth) {
    Require(array != nullptr, __LINE__);
    switch (SafeArrayGetDim(array)) {
        case 1:
            return ReadArray(array, depth);
        case 2:
            return ReadContainer(array, depth);
        default:
            throw InvalidDataError(kFile, __LINE__);
    }
}

// A copy that owns its value; a reference is copied as the value it refers to, so the node
// never points into the caller's data.
ValuePtr CopyOrdinal(const VARIANT& variant) {
    platform::unique_variant copy;
    const HRESULT hr = (variant.vt & VT_BYREF) != 0 ? VariantCopyInd(copy.get(), &variant)
                                                    : VariantCopy(copy.get(), &variant);
    if (hr == E_OUTOFMEMORY) _com_issue_error(hr);
    Require(SUCCEEDED(hr), __LINE__);
    return boost::make_shared<OrdinalValue>(std::move(copy));
}

ValuePtr ConvertNode(const VARIANT& variant, unsigned depth) {
    Require(depth <= kMaxDepth, __LINE__);
    if (variant.vt == kVariantArray) return ConvertVariantArray(variant.parray, depth);
    if (variant.vt == (VT_BYREF | VT_VARIANT)) {
        Require(variant.pvarVal != nullptr, __LINE__);
        return ConvertNode(*variant.pvarVal, depth + 1);
    }
    if (variant.vt == (VT_BYREF | kVariantArray)) {
        Require(variant.pparray != nullptr, __LINE__);
        return ConvertVariantArray(*variant.pparray, depth);
    }
    return CopyOrdinal(variant);
}

}  // namespace

// ---- Nodes

void OrdinalValue::ToVariant(VARIANT& out) const {
    const HRESULT hr = VariantCopy(&out, value_.get());
    if (FAILED(hr)) _com_issue_error(hr);
}

void ArrayValue::ToVariant(VARIANT& out) const {
    WriteVariantArray(items.size(), 1, out, [this](VARIANT* slots) {
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (items[i]) items[i]->ToVariant(slots[i]);
        }
    });
}

void ContainerValue::ToVariant(VARIANT& out) const {
    const std::size_t count = entries.size();
    WriteVariantArray(count, 2, out, [this, count](VARIANT* slots) {
        for (std::size_t i = 0; i < count; ++i) {
            slots[i] = MakeText(entries[i].name).release();
            if (entries[i].value) entries[i].value->ToVariant(slots[count + i]);
        }
    });
}

ContainerValue::Entry* ContainerValue::Find(std::wstring_view name) {
    const auto found = std::find_if(entries.begin(), entries.end(),
                                    [name](const Entry& entry) { return entry.name == name; });
    return found == entries.end() ? nullptr : &*found;
}

const ContainerValue::Entry* ContainerValue::Find(std::wstring_view name) const {
    return const_cast<ContainerValue*>(this)->Find(name);
}

// ---- ContainerImpl

ContainerImpl::ContainerImpl(boost::shared_ptr<ContainerValue> node) : node_(std::move(node)) {}

bool ContainerImpl::HasElement(const Tag& tag) const { return node_->Find(NameOf(tag)) != nullptr; }

void ContainerImpl::Store(const Tag& tag, ValuePtr value) {
    const std::wstring_view name = NameOf(tag);
    if (ContainerValue::Entry* entry = node_->Find(name)) {
        entry->value = std::move(value);
        return;
    }
    node_->entries.push_back({std::wstring(name), std::move(value)});
}

const ValuePtr& ContainerImpl::Find(const Tag& tag, int line) const {
    const ContainerValue::Entry* entry = node_->Find(NameOf(tag));
    if (entry == nullptr || !entry->value) {
        throw ContainerElementAccessError(tag, kElementNotFound, kFile, line);
    }
    return entry->value;
}

template <class T>
void ContainerImpl::GetValue(const Tag& tag, T& value, int line) const {
    if (!ReadValue(*Find(tag, line), value)) {
        throw ContainerElementAccessError(tag, kElementInvalidType, kFile, line);
    }
}

void ContainerImpl::Put(const Tag& tag, const std::vector<unsigned char>& value) {
    Store(tag, MakeOrdinal(value));
}
void ContainerImpl::Put(const Tag& tag, bool value) { Store(tag, MakeOrdinal(value)); }
void ContainerImpl::Put(const Tag& tag, const std::wstring& value) {
    Store(tag, MakeOrdinal(value));
}
void ContainerImpl::Put(const Tag& tag, const std::string& value) {
    Store(tag, MakeOrdinal(value));
}
void ContainerImpl::Put(const Tag& tag, ULONGLONG value) { Store(tag, MakeOrdinal(value)); }
void ContainerImpl::Put(const Tag& tag, LONGLONG value) { Store(tag, MakeOrdinal(value)); }
void ContainerImpl::Put(const Tag& tag, ULONG value) { Store(tag, MakeOrdinal(value)); }
void ContainerImpl::Put(const Tag& tag, LONG value) { Store(tag, MakeOrdinal(value)); }
void ContainerImpl::Put(const Tag& tag, unsigned short value) { Store(tag, MakeOrdinal(value)); }
void ContainerImpl::Put(const Tag& tag, short value) { Store(tag, MakeOrdinal(value)); }
void ContainerImpl::Put(const Tag& tag, char value) { Store(tag, MakeOrdinal(value)); }
void ContainerImpl::Put(const Tag& tag, unsigned char value) { Store(tag, MakeOrdinal(value)); }

void ContainerImpl::PutVersion(const Tag& tag, const VersionInfo& version) {
    Put(tag, std::to_wstring(version.major) + L"." + std::to_wstring(version.minor));
}

void ContainerImpl::Get(const Tag& tag, std::vector<unsigned char>& value) const {
    GetValue(tag, value, __LINE__);
}
void ContainerImpl::Get(const Tag& tag, bool& value) const { GetValue(tag, value, __LINE__); }
void ContainerImpl::Get(const Tag& tag, std::wstring& value) const {
    GetValue(tag, value, __LINE__);
}
void ContainerImpl::Get(const Tag& tag, std::string& value) const {
    GetValue(tag, value, __LINE__);
}
void ContainerImpl::Get(const Tag& tag, ULONGLONG& value) const { GetValue(tag, value, __LINE__); }
void ContainerImpl::Get(const Tag& tag, LONGLONG& value) const { GetValue(tag, value, __LINE__); }
void ContainerImpl::Get(const Tag& tag, ULONG& value) const { GetValue(tag, value, __LINE__); }
void ContainerImpl::Get(const Tag& tag, LONG& value) const { GetValue(tag, value, __LINE__); }
void ContainerImpl::Get(const Tag& tag, unsigned short& value) const {
    GetValue(tag, value, __LINE__);
}
void ContainerImpl::Get(const Tag& tag, short& value) const { GetValue(tag, value, __LINE__); }
void ContainerImpl::Get(const Tag& tag, char& value) const { GetValue(tag, value, __LINE__); }
void ContainerImpl::Get(const Tag& tag, unsigned char& value) const {
    GetValue(tag, value, __LINE__);
}

// "major.minor" in decimal digits; a number that does not fit 16 bits is refused rather than
// cut to its low bits.
void ContainerImpl::GetVersion(const Tag& tag, VersionInfo& version) const {
    std::wstring text;
    GetValue(tag, text, __LINE__);
    const std::size_t dot = text.find(L'.');
    std::uint32_t major = 0;
    std::uint32_t minor = 0;
    if (dot == std::wstring::npos ||
        !ParseVersionPart(std::wstring_view(text).substr(0, dot), major) ||
        !ParseVersionPart(std::wstring_view(text).substr(dot + 1), minor)) {
        throw ContainerElementAccessError(tag, kElementInvalidType, kFile, __LINE__);
    }
    constexpr std::uint32_t kMaxNumber = std::numeric_limits<std::uint16_t>::max();
    if (major > kMaxNumber || minor > kMaxNumber) {
        throw ContainerElementAccessError(tag, kElementInvalidData, kFile, __LINE__);
    }
    version.major = static_cast<std::uint16_t>(major);
    version.minor = static_cast<std::uint16_t>(minor);
}

boost::shared_ptr<IArray> ContainerImpl::CreateArray(const Tag& tag, std::size_t count) {
    auto array = boost::make_shared<ArrayValue>(count);
    Store(tag, array);
    return boost::make_shared<ArrayImpl>(std::move(array));
}

boost::shared_ptr<IArray> ContainerImpl::GetArray(const Tag& tag) {
    const ValuePtr& found = Find(tag, __LINE__);
    if (found->GetKind() != Value::kArray) {
        throw ContainerElementAccessError(tag, kElementInvalidType, kFile, __LINE__);
    }
    return boost::make_shared<ArrayImpl>(boost::static_pointer_cast<ArrayValue>(found));
}

// Read-only: a missing element reads as an empty array and any other value as an array of
// that one value; neither new array belongs to the container.
boost::shared_ptr<const IArray> ContainerImpl::GetArray(const Tag& tag) const {
    const ContainerValue::Entry* entry = node_->Find(NameOf(tag));
    if (entry == nullptr || !entry->value) {
        return boost::make_shared<ArrayImpl>(boost::make_shared<ArrayValue>());
    }
    if (entry->value->GetKind() == Value::kArray) {
        return boost::make_shared<ArrayImpl>(boost::static_pointer_cast<ArrayValue>(entry->value));
    }
    auto single = boost::make_shared<ArrayValue>(1);
    single->items[0] = entry->value;
    return boost::make_shared<ArrayImpl>(std::move(single));
}

boost::shared_ptr<IContainer> ContainerImpl::CreateContainer(const Tag& tag) {
    auto container = boost::make_shared<ContainerValue>();
    Store(tag, container);
    return boost::make_shared<ContainerImpl>(std::move(container));
}

boost::shared_ptr<IContainer> ContainerImpl::GetContainer(const Tag& tag) {
    const ValuePtr& found = Find(tag, __LINE__);
    if (found->GetKind() != Value::kContainer) {
        throw ContainerElementAccessError(tag, kElementInvalidType, kFile, __LINE__);
    }
    return boost::make_shared<ContainerImpl>(boost::static_pointer_cast<ContainerValue>(found));
}

// Read-only: a missing element reads as an empty container that belongs to no container.
boost::shared_ptr<const IContainer> ContainerImpl::GetContainer(const Tag& tag) const {
    const ContainerValue::Entry* entry = node_->Find(NameOf(tag));
    if (entry == nullptr || !entry->value) {
        return boost::make_shared<ContainerImpl>(boost::make_shared<ContainerValue>());
    }
    if (entry->value->GetKind() != Value::kContainer) {
        throw ContainerElementAccessError(tag, kElementInvalidType, kFile, __LINE__);
    }
    return boost::make_shared<ContainerImpl>(
        boost::static_pointer_cast<ContainerValue>(entry->value));
}

HRESULT ContainerImpl::GetComVariant(VARIANT* variant) const {
    if (variant == nullptr) return E_POINTER;
    platform::unique_variant built;
    node_->ToVariant(*built.get());
    // Released only now, so that a failed build leaves it as it was.
    RETURN_IF_FAILED(VariantClear(variant));
    *variant = built.release();
    return S_OK;
}

// ---- ArrayImpl

ArrayImpl::ArrayImpl(boost::shared_ptr<ArrayValue> node) : node_(std::move(node)) {}

std::size_t ArrayImpl::Size() const { return node_->items.size(); }

ValuePtr& ArrayImpl::Slot(std::size_t index, int line) const {
    if (index >= node_->items.size()) {
        throw ArrayElementAccessError(ErrorIndex(index), kElementNotFound, kFile, line);
    }
    return node_->items[index];
}

const ValuePtr& ArrayImpl::Find(std::size_t index, int line) const {
    const ValuePtr& item = Slot(index, line);
    if (!item) throw ArrayElementAccessError(ErrorIndex(index), kElementNotFound, kFile, line);
    return item;
}

template <class T>
void ArrayImpl::SetValue(std::size_t index, const T& value) {
    ValuePtr& slot = Slot(index, __LINE__);
    slot = MakeOrdinal(value);
}

template <class T>
void ArrayImpl::GetValue(std::size_t index, T& value, int line) const {
    if (!ReadValue(*Find(index, line), value)) {
        throw ArrayElementAccessError(ErrorIndex(index), kElementInvalidType, kFile, line);
    }
}

void ArrayImpl::Set(std::size_t index, const std::vector<unsigned char>& value) {
    SetValue(index, value);
}
void ArrayImpl::Set(std::size_t index, bool value) { SetValue(index, value); }
void ArrayImpl::Set(std::size_t index, const std::wstring& value) { SetValue(index, value); }
void ArrayImpl::Set(std::size_t index, const std::string& value) { SetValue(index, value); }
void ArrayImpl::Set(std::size_t index, ULONGLONG value) { SetValue(index, value); }
void ArrayImpl::Set(std::size_t index, LONGLONG value) { SetValue(index, value); }
void ArrayImpl::Set(std::size_t index, ULONG value) { SetValue(index, value); }
void ArrayImpl::Set(std::size_t index, LONG value) { SetValue(index, value); }
void ArrayImpl::Set(std::size_t index, unsigned short value) { SetValue(index, value); }
void ArrayImpl::Set(std::size_t index, short value) { SetValue(index, value); }
void ArrayImpl::Set(std::size_t index, char value) { SetValue(index, value); }
void ArrayImpl::Set(std::size_t index, unsigned char value) { SetValue(index, value); }

void ArrayImpl::Get(std::size_t index, std::vector<unsigned char>& value) const {
    GetValue(index, value, __LINE__);
}
void ArrayImpl::Get(std::size_t index, bool& value) const { GetValue(index, value, __LINE__); }
void ArrayImpl::Get(std::size_t index, std::wstring& value) const {
    GetValue(index, value, __LINE__);
}
void ArrayImpl::Get(std::size_t index, std::string& value) const {
    GetValue(index, value, __LINE__);
}
void ArrayImpl::Get(std::size_t index, ULONGLONG& value) const { GetValue(index, value, __LINE__); }
void ArrayImpl::Get(std::size_t index, LONGLONG& value) const { GetValue(index, value, __LINE__); }
void ArrayImpl::Get(std::size_t index, ULONG& value) const { GetValue(index, value, __LINE__); }
void ArrayImpl::Get(std::size_t index, LONG& value) const { GetValue(index, value, __LINE__); }
void ArrayImpl::Get(std::size_t index, unsigned short& value) const {
    GetValue(index, value, __LINE__);
}
void ArrayImpl::Get(std::size_t index, short& value) const { GetValue(index, value, __LINE__); }
void ArrayImpl::Get(std::size_t index, char& value) const { GetValue(index, value, __LINE__); }
void ArrayImpl::Get(std::size_t index, unsigned char& value) const {
    GetValue(index, value, __LINE__);
}

boost::shared_ptr<IArray> ArrayImpl::CreateArray(std::size_t index, std::size_t count) {
    ValuePtr& slot = Slot(index, __LINE__);
    auto array = boost::make_shared<ArrayValue>(count);
    slot = array;
    return boost::make_shared<ArrayImpl>(std::move(array));
}

boost::shared_ptr<IArray> ArrayImpl::GetArray(std::size_t index) {
    const ValuePtr& item = Find(index, __LINE__);
    if (item->GetKind() != Value::kArray) {
        throw ArrayElementAccessError(ErrorIndex(index), kElementInvalidType, kFile, __LINE__);
    }
    return boost::make_shared<ArrayImpl>(boost::static_pointer_cast<ArrayValue>(item));
}

// Read-only: any other value reads as an array of that one value.
boost::shared_ptr<const IArray> ArrayImpl::GetArray(std::size_t index) const {
    const ValuePtr& item = Find(index, __LINE__);
    if (item->GetKind() == Value::kArray) {
        return boost::make_shared<ArrayImpl>(boost::static_pointer_cast<ArrayValue>(item));
    }
    auto single = boost::make_shared<ArrayValue>(1);
    single->items[0] = item;
    return boost::make_shared<ArrayImpl>(std::move(single));
}

boost::shared_ptr<IContainer> ArrayImpl::CreateContainer(std::size_t index) {
    ValuePtr& slot = Slot(index, __LINE__);
    auto container = boost::make_shared<ContainerValue>();
    slot = container;
    return boost::make_shared<ContainerImpl>(std::move(container));
}

boost::shared_ptr<IContainer> ArrayImpl::GetContainer(std::size_t index) {
    const ValuePtr& item = Find(index, __LINE__);
    if (item->GetKind() != Value::kContainer) {
        throw ArrayElementAccessError(ErrorIndex(index), kElementInvalidType, kFile, __LINE__);
    }
    return boost::make_shared<ContainerImpl>(boost::static_pointer_cast<ContainerValue>(item));
}

boost::shared_ptr<const IContainer> ArrayImpl::GetContainer(std::size_t index) const {
    const ValuePtr& item = Find(index, __LINE__);
    if (item->GetKind() != Value::kContainer) {
        throw ArrayElementAccessError(ErrorIndex(index), kElementInvalidType, kFile, __LINE__);
    }
    return boost::make_shared<ContainerImpl>(boost::static_pointer_cast<ContainerValue>(item));
}

// ---- Factories

boost::shared_ptr<IExtendedContainer<IGetComVariantSupport, IContainer>> CreateContainer() {
    return boost::make_shared<ContainerImpl>(boost::make_shared<ContainerValue>());
}

boost::shared_ptr<const IContainer> CreateContainerFromVariant(const VARIANT& variant) {
    return boost::make_shared<ContainerImpl>(ContainerFromVariant(variant));
}

boost::shared_ptr<ContainerValue> ContainerFromVariant(const VARIANT& variant) {
    Require(variant.vt == kVariantArray, __LINE__);
    Require(variant.parray != nullptr, __LINE__);
    Require(SafeArrayGetDim(variant.parray) == 2, __LINE__);
    return ReadContainer(variant.parray, 1);
}

}  // namespace ComVariant
}  // namespace basalt::Serialization
