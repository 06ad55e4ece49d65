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
    if (element.vt != (VT_BYREF | VT_VARIANT) || element.pvarVal == nullptr) return nullptr;
    if ((element.pvarVal->vt & VT_BYREF) != 0) return nullptr;
    return element.pvarVal;
}

bool HasRowIdForm(VARTYPE vt) { return vt == VT_R8 || vt == VT_DATE || vt == VT_UI8; }

// The element as a VARIANT of type vt; raises the conversion's _com_error.
platform::unique_variant Converted(const VARIANT& element, VARTYPE vt) {
    const VARIANT* value = Referenced(element);
    if (value == nullptr) _com_issue_error(DISP_E_TYPEMISMATCH);
    platform::unique_variant converted;
    const HRESULT hr = VariantChangeType(converted.get(), value, 0, vt);
    if (FAILED(hr)) _com_issue_error(hr);
    return converted;
}

void Append(variant_row& row, VARTYPE vt, const void* value, std::size_t size) {
    platform::unique_variant element;
    element->vt = vt;
    std::memcpy(&element->llVal, value, size);
    row.push_back(std::move(element));
}

template <class T>
void AppendBytes(variant_row& row, const std::vector<T>& bytes) {
    platform::safearray_builder builder;
    platform::unique_variant element;
    if (FAILED(builder.create(VT_I1, bytes.size()))) _com_issue_error(E_OUTOFMEMORY);
    if (!bytes.empty()) std::memcpy(builder.data(), bytes.data(), bytes.size());
    const HRESULT hr = builder.move_into(element.get());
    if (FAILED(hr)) _com_issue_error(hr);
    row.push_back(std::move(element));
}

template <class T>
bool ReadBytes(const VARIANT& value, std::vector<T>& bytes) {
    detail::array_elements array;
    if (!array.open(value, VT_I1)) return false;
    const T* data = array.data<T>();
    std::vector<T> read(data, data + array.size());
    bytes.swap(read);
    return true;
}

}  // namespace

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

bool VariantToRowIds(const VARIANT& page, std::vector<long long>& ids) {
    detail::array_elements rows;
    if (!rows.open(page, VT_VARIANT)) return false;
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

bool array_elements::open(const VARIANT& value, VARTYPE element_type) {
    const VARIANT* examined = &value;
    if (value.vt == (VT_BYREF | VT_VARIANT)) {
        if (value.pvarVal == nullptr) return false;
        examined = value.pvarVal;
    }
    if ((examined->vt & VT_ARRAY) == 0) return false;
    SAFEARRAY* array = examined->parray;
    if ((examined->vt & VT_BYREF) != 0) {
        if (examined->pparray == nullptr) return false;
        array = *examined->pparray;
    }
    if (array == nullptr) return false;
    const ULONG element_size = element_type == VT_VARIANT ? sizeof(VARIANT) : sizeof(char);
    return SUCCEEDED(view_.open(array, 1, element_size, element_type));
}

void PutValue(variant_row& row, char value) { Append(row, VT_I1, &value, sizeof value); }
void PutValue(variant_row& row, unsigned char value) { Append(row, VT_UI1, &value, sizeof value); }
void PutValue(variant_row& row, short value) { Append(row, VT_I2, &value, sizeof value); }
void PutValue(variant_row& row, unsigned short value) { Append(row, VT_UI2, &value, sizeof value); }
void PutValue(variant_row& row, int value) { Append(row, VT_INT, &value, sizeof value); }
void PutValue(variant_row& row, unsigned int value) { Append(row, VT_UINT, &value, sizeof value); }

void PutValue(variant_row& row, long value) {
    // long is 64 bits wide here but travels as VT_I4.
    if (value < std::numeric_limits<LONG>::min() || value > std::numeric_limits<LONG>::max()) {
        _com_issue_error(DISP_E_OVERFLOW);
    }
    const LONG narrow = static_cast<LONG>(value);
    Append(row, VT_I4, &narrow, sizeof narrow);
}

void PutValue(variant_row& row, unsigned long value) {
    if (value > std::numeric_limits<ULONG>::max()) _com_issue_error(DISP_E_OVERFLOW);
    const ULONG narrow = static_cast<ULONG>(value);
    Append(row, VT_UI4, &narrow, sizeof narrow);
}

void PutValue(variant_row& row, long long value) { Append(row, VT_R8, &value, sizeof value); }
void PutValue(variant_row& row, unsigned long long value) {
    Append(row, VT_R8, &value, sizeof value);
}

void PutValue(variant_row& row, const std::string& value) {
    PutValue(row, text::conv_to_wchar(value.c_str()));
}

void PutValue(variant_row& row, const std::wstring& value) {
    platform::unique_variant element;
    BSTR copy = platform::CopyToBstr(value);
    if (copy == nullptr) _com_issue_error(E_OUTOFMEMORY);
    element->vt = VT_BSTR;
    element->bstrVal = copy;
    row.push_back(std::move(element));
}

void PutValue(variant_row& row, const std::vector<char>& value) { AppendBytes(row, value); }
void PutValue(variant_row& row, const std::vector<unsigned char>& value) {
    AppendBytes(row, value);
}

void ReadValue(const VARIANT& element, char& member) { member = Converted(element, VT_I1)->cVal; }
void ReadValue(const VARIANT& element, unsigned char& member) {
    member = Converted(element, VT_UI1)->bVal;
}
void ReadValue(const VARIANT& element, short& member) { member = Converted(element, VT_I2)->iVal; }
void ReadValue(const VARIANT& element, unsigned short& member) {
    member = Converted(element, VT_UI2)->uiVal;
}
void ReadValue(const VARIANT& element, int& member) { member = Converted(element, VT_INT)->intVal; }
void ReadValue(const VARIANT& element, unsigned int& member) {
    member = Converted(element, VT_UINT)->uintVal;
}
void ReadValue(const VARIANT& element, long& member) { member = Converted(element, VT_I4)->lVal; }
void ReadValue(const VARIANT& element, unsigned long& member) {
    member = Converted(element, VT_UI4)->ulVal;
}

void ReadValue(const VARIANT& element, long long& member) {
    long long value = 0;
    if (VariantToRowId(element, value)) member = value;
}

void ReadValue(const VARIANT& element, unsigned long long& member) {
    long long value = 0;
    if (VariantToRowId(element, value)) member = static_cast<unsigned long long>(value);
}

void ReadValue(const VARIANT& element, std::string& member) {
    const platform::unique_variant text = Converted(element, VT_BSTR);
    member = text->bstrVal == nullptr ? std::string() : text::conv_to_char(text->bstrVal);
}

void ReadValue(const VARIANT& element, std::wstring& member) {
    const platform::unique_variant text = Converted(element, VT_BSTR);
    member = platform::BstrToWString(text->bstrVal);
}

void ReadValue(const VARIANT& element, std::vector<char>& member) {
    static_cast<void>(ExtractCharArray(element, member));
}
void ReadValue(const VARIANT& element, std::vector<unsigned char>& member) {
    static_cast<void>(ExtractCharArray(element, member));
}

bool StoreRow(variant_row& row, VARIANT* out) noexcept {
    platform::safearray_builder builder;
    if (FAILED(builder.create(VT_VARIANT, row.size()))) return false;
    auto* const slots = builder.data<VARIANT>();
    for (std::size_t i = 0; i < row.size(); ++i) slots[i] = row[i].release();
    platform::unique_variant stored;
    if (FAILED(builder.move_into(stored.get()))) return false;
    *out = stored.release();
    return true;
}

}  // namespace detail

}  // namespace basalt::opl
