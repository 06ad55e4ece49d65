// The VARIANT forms of the value kinds, the checks of received rows and pages, and the 64-bit
// row id form.
#include "basalt/opl/variant_rows.h"

#include "basalt/text/strconv.h"

#include "com/bstr_text.h"
#include "com/safearray.h"
#include "kernel/winerror.h"

#include <cstdint>
#include <cstring>
#include <limits>

namespace basalt::opl {
namespace {

// The VARIANT an element stands for: itself, or the one a VT_BYREF|VT_VARIANT refers to. Null for
// a null reference and for every other kind of reference, whose bits are not followed.
const VARIANT* Referenced(const VARIANT& element) {
    if ((element.vt & VT_BYREF) == 0) return &element;
    // The whole type is compared, not just the VT_BYREF bit, so a reference to an array or a
    // number is turned down as well.
    if (element.vt != (VT_BYREF | VT_VARIANT) || element.pvarVal == nullptr) return nullptr;
    // One level of reference is followed; a reference to another reference gives null.
    if ((element.pvarVal->vt & VT_BYREF) != 0) return nullptr;
    return element.pvarVal;
}

// These three types hold eight bytes at the same place in the VARIANT's union, so llVal reads the
// bits of whichever one arrives. VT_I8 is not among them.
bool HasRowIdForm(VARTYPE vt) { return vt == VT_R8 || vt == VT_DATE || vt == VT_UI8; }

// The element as a VARIANT of type vt; raises the conversion's _com_error.
platform::unique_variant Converted(const VARIANT& element, VARTYPE vt) {
    const VARIANT* value = Referenced(element);
    // Callers dereference the result straight away, so an element that cannot be followed has to
    // end in an exception here.
    if (value == nullptr) _com_issue_error(DISP_E_TYPEMISMATCH);
    platform::unique_variant converted;
    // The conversion writes to a separate VARIANT, which leaves the received element unchanged.
    const HRESULT hr = VariantChangeType(converted.get(), value, 0, vt);
    if (FAILED(hr)) _com_issue_error(hr);
    return converted;
}

void Append(variant_row& row, VARTYPE vt, const void* value, std::size_t size) {
    platform::unique_variant element;
    element->vt = vt;
    // The union's members share one address, so copying to llVal fills the member that vt selects.
    // size may be at most 8, and vt must name a plain value type, since only bits are copied.
    std::memcpy(&element->llVal, value, size);
    row.push_back(std::move(element));
}

template <class T>
void AppendBytes(variant_row& row, const std::vector<T>& bytes) {
    platform::safearray_builder builder;
    platform::unique_variant element;
    // Both byte vector types travel as VT_I1, the element type that ReadBytes asks for. T must be
    // one byte wide, because the element count also serves as the byte count.
    if (FAILED(builder.create(VT_I1, bytes.size()))) _com_issue_error(E_OUTOFMEMORY);
    // data() of an empty vector may be null, which memcpy must not be given even for zero bytes.
    if (!bytes.empty()) std::memcpy(builder.data(), bytes.data(), bytes.size());
    const HRESULT hr = builder.move_into(element.get());
    if (FAILED(hr)) _com_issue_error(hr);
    row.push_back(std::move(element));
}

template <class T>
bool ReadBytes(const VARIANT& value, std::vector<T>& bytes) {
    detail::array_elements array;
    // A value that is no fitting array returns before bytes is touched, so the caller's old
    // content stays.
    if (!array.open(value, VT_I1)) return false;
    const T* data = array.data<T>();
    bytes.assign(data, data + array.size());
    return true;
}

// The text up to its first NUL in the ANSI code page; empty for null. ASCII is the same in every
// code page, so only other text goes through the conversion.
void NarrowText(BSTR text, std::string& narrow) {
    if (text == nullptr) {
        narrow.clear();
        return;
    }
    // The loop's cast to an unsigned type keeps a negative character, where wchar_t is signed,
    // from passing the test for values below 0x80.
    std::size_t length = 0;
    while (text[length] != 0 && static_cast<std::uint32_t>(text[length]) < 0x80) ++length;
    // The loop stops at the NUL or at the first character outside ASCII. "ab" stops at its NUL and
    // is copied directly below; with "aé" it stops at index 1 and the whole text is converted from
    // its start.
    if (text[length] != 0) {
        narrow = text::conv_to_char(text);
        return;
    }
    narrow.resize(length);
    for (std::size_t i = 0; i < length; ++i) narrow[i] = static_cast<char>(text[i]);
}

}  // namespace

// Stores the integer's bits under the type VT_R8 and does no numeric conversion, because a double
// holds integers exactly only up to 2^53. The old content of out is overwritten without being
// freed, so out must own nothing.
bool RowIdToVariant(long long rowid, VARIANT* out) noexcept {
    if (out == nullptr) return false;
    out->vt = VT_R8;
    out->wReserved1 = out->wReserved2 = out->wReserved3 = 0;
    out->llVal = rowid;
    return true;
}

bool VariantToRowId(const VARIANT& value, long long& rowid) noexcept {
    const VARIANT* examined = &value;
    if (value.vt == (VT_BYREF | VT_VARIANT)) {
        if (value.pvarVal == nullptr) return false;
        examined = value.pvarVal;
    }
    if (!HasRowIdForm(examined->vt)) return false;
    rowid = examined->llVal;
    return true;
}

// Elements without a row id form are skipped without an error: a page of VT_R8, VT_BSTR, VT_R8
// gives two ids, so positions in ids need not match positions in the page.
bool VariantToRowIds(const VARIANT& page, std::vector<long long>& ids) {
    detail::array_elements rows;
    if (!rows.open(page, VT_VARIANT)) return false;
    // The ids are gathered aside and swapped in at the end, so ids keeps its old content if the
    // page is refused or an allocation raises.
    std::vector<long long> read;
    read.reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        long long id = 0;
        if (VariantToRowId(rows.data<VARIANT>()[i], id)) read.push_back(id);
    }
    ids.swap(read);
    return true;
}

bool ExtractCharArray(const VARIANT& value, std::vector<char>& bytes) {
    return ReadBytes(value, bytes);
}

bool ExtractCharArray(const VARIANT& value, std::vector<unsigned char>& bytes) {
    return ReadBytes(value, bytes);
}

namespace detail {

// Accepts an array held directly, an array by reference, and a VARIANT reference to either of
// these. Each pointer on the way is checked for null before it is followed.
bool array_elements::open(const VARIANT& value, VARTYPE element_type) {
    const VARIANT* examined = &value;
    if (value.vt == (VT_BYREF | VT_VARIANT)) {
        if (value.pvarVal == nullptr) return false;
        examined = value.pvarVal;
    }
    if ((examined->vt & VT_ARRAY) == 0) return false;
    // For an array by reference the union really holds pparray, so the pointer read here is
    // replaced below before it is used.
    SAFEARRAY* array = examined->parray;
    if ((examined->vt & VT_BYREF) != 0) {
        if (examined->pparray == nullptr) return false;
        array = *examined->pparray;
    }
    if (array == nullptr) return false;
    // Only two element sizes are known, a VARIANT and a single byte; another element type needs
    // its own size here.
    const ULONG element_size = element_type == VT_VARIANT ? sizeof(VARIANT) : sizeof(char);
    return SUCCEEDED(view_.open(array, 1, element_size, element_type));
}

void PutValue(variant_row& row, char value) { Append(row, VT_I1, &value, sizeof value); }
void PutValue(variant_row& row, unsigned char value) { Append(row, VT_UI1, &value, sizeof value); }
void PutValue(variant_row& row, short value) { Append(row, VT_I2, &value, sizeof value); }
void PutValue(variant_row& row, unsigned short value) { Append(row, VT_UI2, &value, sizeof value); }
// int travels as VT_INT and long as VT_I4. The matching ReadValue overloads look for exactly these
// types and send anything else through a conversion.
void PutValue(variant_row& row, int value) { Append(row, VT_INT, &value, sizeof value); }
void PutValue(variant_row& row, unsigned int value) { Append(row, VT_UINT, &value, sizeof value); }

void PutValue(variant_row& row, long value) {
    // long is 64 bits wide here but travels as VT_I4.
    if (value < std::numeric_limits<LONG>::min() || value > std::numeric_limits<LONG>::max()) {
        // Raised before anything is appended, so the row stays as it was. 2147483647 still passes,
        // 2147483648 does not.
        _com_issue_error(DISP_E_OVERFLOW);
    }
    // The 32-bit copy gives Append four bytes to take; the eight bytes of the long itself would
    // not match VT_I4.
    const LONG narrow = static_cast<LONG>(value);
    Append(row, VT_I4, &narrow, sizeof narrow);
}

void PutValue(variant_row& row, unsigned long value) {
    if (value > std::numeric_limits<ULONG>::max()) _com_issue_error(DISP_E_OVERFLOW);
    const ULONG narrow = static_cast<ULONG>(value);
    Append(row, VT_UI4, &narrow, sizeof narrow);
}

// 64-bit integers use the row id form: their bits under VT_R8, which ReadValue takes back through
// VariantToRowId.
void PutValue(variant_row& row, long long value) { Append(row, VT_R8, &value, sizeof value); }
void PutValue(variant_row& row, unsigned long long value) {
    Append(row, VT_R8, &value, sizeof value);
}

void PutValue(variant_row& row, const std::string& value) {
    // c_str() ends the text at its first NUL, so anything after an embedded NUL is not sent.
    PutValue(row, text::conv_to_wchar(value.c_str()));
}

void PutValue(variant_row& row, const std::wstring& value) {
    platform::unique_variant element;
    BSTR copy = platform::CopyToBstr(value);
    if (copy == nullptr) _com_issue_error(E_OUTOFMEMORY);
    element->vt = VT_BSTR;
    // From here element owns the BSTR, so it is freed if push_back raises.
    element->bstrVal = copy;
    row.push_back(std::move(element));
}

void PutValue(variant_row& row, const std::vector<char>& value) { AppendBytes(row, value); }
void PutValue(variant_row& row, const std::vector<unsigned char>& value) {
    AppendBytes(row, value);
}

// An element already of the member's type is what the conversion would copy.
void ReadValue(const VARIANT& element, char& member) {
    // A failing conversion raises before the assignment, so the member keeps its old value; the
    // number overloads below that use Converted work the same way.
    member = element.vt == VT_I1 ? element.cVal : Converted(element, VT_I1)->cVal;
}
void ReadValue(const VARIANT& element, unsigned char& member) {
    member = element.vt == VT_UI1 ? element.bVal : Converted(element, VT_UI1)->bVal;
}
void ReadValue(const VARIANT& element, short& member) {
    member = element.vt == VT_I2 ? element.iVal : Converted(element, VT_I2)->iVal;
}
void ReadValue(const VARIANT& element, unsigned short& member) {
    member = element.vt == VT_UI2 ? element.uiVal : Converted(element, VT_UI2)->uiVal;
}
void ReadValue(const VARIANT& element, int& member) {
    member = element.vt == VT_INT ? element.intVal : Converted(element, VT_INT)->intVal;
}
void ReadValue(const VARIANT& element, unsigned int& member) {
    member = element.vt == VT_UINT ? element.uintVal : Converted(element, VT_UINT)->uintVal;
}
void ReadValue(const VARIANT& element, long& member) {
    // lVal has 32 bits and widens with its sign, so -5 arrives as -5. This undoes the narrowing in
    // PutValue.
    member = element.vt == VT_I4 ? element.lVal : Converted(element, VT_I4)->lVal;
}
void ReadValue(const VARIANT& element, unsigned long& member) {
    member = element.vt == VT_UI4 ? element.ulVal : Converted(element, VT_UI4)->ulVal;
}

void ReadValue(const VARIANT& element, long long& member) {
    long long value = 0;
    // No conversion is tried: VariantChangeType would take a VT_R8 for a real number and spoil the
    // bits. An element of another type, such as a VT_I4, leaves the member unchanged and raises
    // nothing.
    if (VariantToRowId(element, value)) member = value;
}

void ReadValue(const VARIANT& element, unsigned long long& member) {
    long long value = 0;
    if (VariantToRowId(element, value)) member = static_cast<unsigned long long>(value);
}

void ReadValue(const VARIANT& element, std::string& member) {
    if (element.vt == VT_BSTR) {
        NarrowText(element.bstrVal, member);
        return;
    }
    // The converted VARIANT needs a name here because it owns the BSTR that the next line reads.
    const platform::unique_variant text = Converted(element, VT_BSTR);
    NarrowText(text->bstrVal, member);
}

void ReadValue(const VARIANT& element, std::wstring& member) {
    if (element.vt == VT_BSTR) {
        member.assign(platform::BstrView(element.bstrVal));
        return;
    }
    const platform::unique_variant text = Converted(element, VT_BSTR);
    member.assign(platform::BstrView(text->bstrVal));
}

void ReadValue(const VARIANT& element, std::vector<char>& member) {
    // The result is dropped, so an element that is no byte array leaves the member as it was.
    // ReadMember calls ExtractCharArray itself and passes the result on.
    static_cast<void>(ExtractCharArray(element, member));
}
void ReadValue(const VARIANT& element, std::vector<unsigned char>& member) {
    static_cast<void>(ExtractCharArray(element, member));
}

namespace {

// ReadValue into the member of type T at member; always written.
template <class T>
bool ReadAs(const VARIANT& element, void* member) {
    ReadValue(element, *static_cast<T*>(member));
    return true;
}

}  // namespace

// member must point to an object of exactly the type that kind stands for, since the casts cannot
// check it. False means that a 64-bit or byte array element had the wrong form and the member was
// left alone; the other kinds report a failed conversion by raising _com_error.
bool ReadMember(const VARIANT& element, member_kind kind, void* member) {
    switch (kind) {
        case member_kind::kChar:
            return ReadAs<char>(element, member);
        case member_kind::kUChar:
            return ReadAs<unsigned char>(element, member);
        case member_kind::kShort:
            return ReadAs<short>(element, member);
        case member_kind::kUShort:
            return ReadAs<unsigned short>(element, member);
        case member_kind::kInt:
            return ReadAs<int>(element, member);
        case member_kind::kUInt:
            return ReadAs<unsigned int>(element, member);
        case member_kind::kLong:
            return ReadAs<long>(element, member);
        case member_kind::kULong:
            return ReadAs<unsigned long>(element, member);
        case member_kind::kLongLong:
        case member_kind::kULongLong: {
            long long value = 0;
            if (!VariantToRowId(element, value)) return false;
            // Both are 64 bits wide: the bits are stored as they came.
            std::memcpy(member, &value, sizeof value);
            return true;
        }
        case member_kind::kBool: {
            auto& flag = *static_cast<bool*>(member);
            int value = flag ? 1 : 0;
            // A bool is read through an int, the form in which PutMember sends it. Any non-zero
            // number counts as true, including the -1 that a VT_BOOL true converts to.
            ReadValue(element, value);
            flag = value != 0;
            return true;
        }
        case member_kind::kString:
            return ReadAs<std::string>(element, member);
        case member_kind::kWString:
            return ReadAs<std::wstring>(element, member);
        case member_kind::kChars:
            return ExtractCharArray(element, *static_cast<std::vector<char>*>(member));
        case member_kind::kBytes:
            return ExtractCharArray(element, *static_cast<std::vector<unsigned char>*>(member));
    }
    return true;
}

void ClearMember(member_kind kind, void* member) noexcept {
    switch (kind) {
        case member_kind::kString:
            // Swapping with an empty temporary releases the storage, whereas clear() would usually
            // keep the capacity.
            std::string().swap(*static_cast<std::string*>(member));
            break;
        case member_kind::kWString:
            std::wstring().swap(*static_cast<std::wstring*>(member));
            break;
        case member_kind::kChars:
            std::vector<char>().swap(*static_cast<std::vector<char>*>(member));
            break;
        case member_kind::kBytes:
            std::vector<unsigned char>().swap(*static_cast<std::vector<unsigned char>*>(member));
            break;
        // The number and bool kinds hold no storage of their own and keep their values.
        default:
            break;
    }
}

// The counterpart of ReadMember: kind decides how member is read and, through the chosen PutValue
// overload, which VARIANT type is sent.
void PutMember(variant_row& row, member_kind kind, const void* member) {
    switch (kind) {
        case member_kind::kChar:
            return PutValue(row, *static_cast<const char*>(member));
        case member_kind::kUChar:
            return PutValue(row, *static_cast<const unsigned char*>(member));
        case member_kind::kShort:
            return PutValue(row, *static_cast<const short*>(member));
        case member_kind::kUShort:
            return PutValue(row, *static_cast<const unsigned short*>(member));
        case member_kind::kInt:
            return PutValue(row, *static_cast<const int*>(member));
        case member_kind::kUInt:
            return PutValue(row, *static_cast<const unsigned int*>(member));
        case member_kind::kLong:
            return PutValue(row, *static_cast<const long*>(member));
        case member_kind::kULong:
            return PutValue(row, *static_cast<const unsigned long*>(member));
        case member_kind::kLongLong:
            return PutValue(row, *static_cast<const long long*>(member));
        case member_kind::kULongLong:
            return PutValue(row, *static_cast<const unsigned long long*>(member));
        case member_kind::kBool:
            // The conditional has type int, so the flag goes out as a VT_INT of 0 or 1.
            return PutValue(row, *static_cast<const bool*>(member) ? 1 : 0);
        case member_kind::kString:
            return PutValue(row, *static_cast<const std::string*>(member));
        case member_kind::kWString:
            return PutValue(row, *static_cast<const std::wstring*>(member));
        case member_kind::kChars:
            return PutValue(row, *static_cast<const std::vector<char>*>(member));
        case member_kind::kBytes:
            return PutValue(row, *static_cast<const std::vector<unsigned char>*>(member));
    }
}

// Moves the row's elements into a new array without copying their strings or arrays. Once the loop
// has run the row is spent, even if a later step fails and the result is false.
bool StoreRow(variant_row& row, VARIANT* out) noexcept {
    platform::safearray_builder builder;
    if (FAILED(builder.create(VT_VARIANT, row.size()))) return false;
    auto* const slots = builder.data<VARIANT>();
    for (std::size_t i = 0; i < row.size(); ++i) slots[i] = row[i].release();
    // out is written only when the array is complete. It is overwritten without being freed, so it
    // must own nothing on entry.
    platform::unique_variant stored;
    if (FAILED(builder.move_into(stored.get()))) return false;
    *out = stored.release();
    return true;
}

}  // namespace detail

}  // namespace basalt::opl
