// Records as rows of VARIANTs and back: the visitors that write and read a row, the VARIANT
// form of every value kind, and the readers of pages of rows, 64-bit row ids and byte arrays.
// A row is a one-dimensional array of VARIANT: element 0 the row id, then one per column; a
// 64-bit value is a VT_R8 whose 8 data bytes are the integer's bits.
#pragma once

#include "basalt/opl/dstypes.h"

#include "com/com_error.h"
#include "com/owners.h"
#include "com/safearray_view.h"
#include "com/variant.h"

#include <boost/core/noncopyable.hpp>

#include <cstddef>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace basalt::opl {

// A row being built; it owns its elements.
using variant_row = std::vector<platform::unique_variant>;

// Writes the row id form (VT_R8 carrying the id's bits) over *out without clearing it first;
// false only for a null out.
bool RowIdToVariant(long long rowid, VARIANT* out) noexcept;
// True and the id when value is VT_R8, VT_DATE or VT_UI8, or a VT_BYREF|VT_VARIANT referring to
// one of those; false otherwise, rowid unchanged.
bool VariantToRowId(const VARIANT& value, long long& rowid) noexcept;
// The ids of the page's elements that have the row id form, in order, others skipped. False,
// ids unchanged, when page is no one-dimensional array of VARIANT or cannot be locked.
bool VariantToRowIds(const VARIANT& page, std::vector<long long>& ids);
// The bytes of a one-dimensional VT_I1 array (or a VT_BYREF|VT_VARIANT referring to one). False,
// bytes unchanged, for another form or an array that cannot be locked.
bool ExtractCharArray(const VARIANT& value, std::vector<char>& bytes);
bool ExtractCharArray(const VARIANT& value, std::vector<unsigned char>& bytes);

namespace detail {

// The elements of a received one-dimensional array of element_type, locked while it lives:
// taken from a VT_ARRAY, a VT_BYREF|VT_ARRAY or a VT_BYREF|VT_VARIANT referring to one of those,
// counted from the array's own bounds.
class array_elements {
public:
    // False, nothing held, for another form, another element type, a null array, another
    // dimension count, or data that cannot be locked.
    bool open(const VARIANT& value, VARTYPE element_type);
    std::size_t size() const { return view_.size(); }
    template <class T>
    const T* data() const {
        return view_.data<T>();
    }

private:
    platform::safearray_view view_;
};

// The VARIANT form of each value kind, appended to row. Raise _com_error (E_OUTOFMEMORY, or
// DISP_E_OVERFLOW for a long beyond 32 bits) when it cannot be made.
void PutValue(variant_row& row, char value);
void PutValue(variant_row& row, unsigned char value);
void PutValue(variant_row& row, short value);
void PutValue(variant_row& row, unsigned short value);
void PutValue(variant_row& row, int value);
void PutValue(variant_row& row, unsigned int value);
void PutValue(variant_row& row, long value);
void PutValue(variant_row& row, unsigned long value);
void PutValue(variant_row& row, long long value);
void PutValue(variant_row& row, unsigned long long value);
void PutValue(variant_row& row, const std::string& value);
void PutValue(variant_row& row, const std::wstring& value);
void PutValue(variant_row& row, const std::vector<char>& value);
void PutValue(variant_row& row, const std::vector<unsigned char>& value);

// One element read into a member. Integers and texts go through the VARIANT conversion and raise
// its _com_error on failure; 64-bit and byte members keep their value for an element of another
// form. A VT_BYREF element is followed only when it refers to a VARIANT.
void ReadValue(const VARIANT& element, char& member);
void ReadValue(const VARIANT& element, unsigned char& member);
void ReadValue(const VARIANT& element, short& member);
void ReadValue(const VARIANT& element, unsigned short& member);
void ReadValue(const VARIANT& element, int& member);
void ReadValue(const VARIANT& element, unsigned int& member);
void ReadValue(const VARIANT& element, long& member);
void ReadValue(const VARIANT& element, unsigned long& member);
void ReadValue(const VARIANT& element, long long& member);
void ReadValue(const VARIANT& element, unsigned long long& member);
void ReadValue(const VARIANT& element, std::string& member);
void ReadValue(const VARIANT& element, std::wstring& member);
void ReadValue(const VARIANT& element, std::vector<char>& member);
void ReadValue(const VARIANT& element, std::vector<unsigned char>& member);

// Forwards one value kind to the visitor V's Apply.
template <class V, class T>
class forward_value : public typed_value<T> {
public:
    void Visit(const char* name, T& member) override { static_cast<V&>(*this).Apply(name, member); }
};

// The same, for the two long kinds.
template <class V, class T>
class typed_value_ex : public typed_value<T> {
public:
    void Visit(const char* name, T& member) override { static_cast<V&>(*this).Apply(name, member); }
};

// bool travels as int 0 or 1 and is written back as non-zero.
template <class V>
class forward_bool : public typed_value<bool> {
public:
    void Visit(const char* name, bool& member) override {
        int value = member ? 1 : 0;
        static_cast<V&>(*this).Apply(name, value);
        // Only a changed value is stored: the writing visitor works on a constant record.
        if ((value != 0) != member) member = value != 0;
    }
};

// Array columns are passed over.
class skip_array : public typed_array {
public:
    void Visit(const char*) override {}
};

// Routes every value kind to V::Apply(name, member); arrays are passed over. bool goes through
// BoolValue, as an int by default.
template <class V, class BoolValue = forward_bool<V>>
class value_extractor : public forward_value<V, char>,
                        public forward_value<V, unsigned char>,
                        public forward_value<V, short>,
                        public forward_value<V, unsigned short>,
                        public forward_value<V, int>,
                        public forward_value<V, unsigned int>,
                        public typed_value_ex<V, long>,
                        public typed_value_ex<V, unsigned long>,
                        public forward_value<V, long long>,
                        public forward_value<V, unsigned long long>,
                        public BoolValue,
                        public forward_value<V, std::string>,
                        public forward_value<V, std::wstring>,
                        public forward_value<V, std::vector<char>>,
                        public forward_value<V, std::vector<unsigned char>>,
                        public skip_array {};

}  // namespace detail

// Writes a record as a row: the row id on construction, one element per visited column.
template <class R>
class build_variant : public typed_link<R>,
                      public detail::value_extractor<build_variant<R>>,
                      private boost::noncopyable {
public:
    // Appends the row id element; raises _com_error when it cannot be made.
    build_variant(variant_row& row, const R& record)
        : typed_link<R>(const_cast<R*>(&record)), row_(&row) {
        detail::PutValue(*row_, detail::persistent_accessor::RowId(record));
    }

    template <class T>
    void Put(const T& member) {
        detail::PutValue(*row_, member);
    }
    template <class T>
    void Apply(const char*, T& member) {
        Put(static_cast<const T&>(member));
    }

private:
    variant_row* row_;
};

// Reads a row into a record: the row id on construction when element 0 has its form, then one
// element per visited column; columns past the end of the row keep their values.
template <class R>
class extract_val : public typed_link<R>,
                    public detail::value_extractor<extract_val<R>>,
                    private detail::persistent_accessor,
                    private boost::noncopyable {
public:
    extract_val(const VARIANT* elements, std::size_t count, R& record)
        : typed_link<R>(&record), elements_(elements), count_(count) {
        long long rowid = 0;
        if (count_ > 0 && VariantToRowId(elements_[0], rowid)) {
            SetRowId(record, rowid);
            cursor_ = 1;
        }
    }

    // Reads the element at the cursor, which then moves on; the conversion's _com_error leaves
    // the element consumed.
    template <class T>
    void Next(T& member) {
        if (cursor_ >= count_) return;
        detail::ReadValue(elements_[cursor_++], member);
    }
    template <class T>
    void Apply(const char*, T& member) {
        Next(member);
    }

private:
    const VARIANT* elements_;
    std::size_t count_;
    std::size_t cursor_ = 0;
};

namespace detail {

// Moves the row into a new VT_ARRAY|VT_VARIANT written over *out; false, out untouched, when
// the array cannot be made.
bool StoreRow(variant_row& row, VARIANT* out) noexcept;

// record's row through mapping's columns into *out (overwritten, not cleared); false, out
// untouched, for a null out, a failed array or any error while building.
template <class Mapping, class R>
bool RecordToRow(const Mapping& mapping, const R& record, VARIANT* out) noexcept {
    if (out == nullptr) return false;
    try {
        variant_row row;
        build_variant<R> visitor(row, record);
        mapping.VisitFields(visitor);
        return StoreRow(row, out);
    } catch (const _com_error&) {
        return false;
    } catch (const std::exception&) {
        return false;
    }
}

// Reads a row VARIANT into record in place; false, record unchanged, when value is no row.
// A conversion error leaves record with the columns read before it.
template <class Mapping, class R>
bool ReadRow(const Mapping& mapping, const VARIANT& value, R& record) {
    array_elements row;
    if (!row.open(value, VT_VARIANT)) return false;
    extract_val<R> visitor(row.data<VARIANT>(), row.size(), record);
    mapping.VisitFields(visitor);
    return true;
}

// Reads a row VARIANT into record through mapping's columns. False, record unchanged, when
// value is no row; the conversion errors pass through and leave record unchanged too.
template <class Mapping, class R>
bool RowToRecord(const Mapping& mapping, const VARIANT& value, R& record) {
    R read = record;
    if (!ReadRow(mapping, value, read)) return false;
    record = std::move(read);
    return true;
}

// The member types of the value kinds, for reading elements without the visitors.
enum class member_kind : unsigned char {
    kChar,
    kUChar,
    kShort,
    kUShort,
    kInt,
    kUInt,
    kLong,
    kULong,
    kLongLong,
    kULongLong,
    kBool,
    kString,
    kWString,
    kChars,
    kBytes
};

template <class T>
constexpr member_kind KindOf() {
    if constexpr (std::is_same_v<T, char>) {
        return member_kind::kChar;
    } else if constexpr (std::is_same_v<T, unsigned char>) {
        return member_kind::kUChar;
    } else if constexpr (std::is_same_v<T, short>) {
        return member_kind::kShort;
    } else if constexpr (std::is_same_v<T, unsigned short>) {
        return member_kind::kUShort;
    } else if constexpr (std::is_same_v<T, int>) {
        return member_kind::kInt;
    } else if constexpr (std::is_same_v<T, unsigned int>) {
        return member_kind::kUInt;
    } else if constexpr (std::is_same_v<T, long>) {
        return member_kind::kLong;
    } else if constexpr (std::is_same_v<T, unsigned long>) {
        return member_kind::kULong;
    } else if constexpr (std::is_same_v<T, long long>) {
        return member_kind::kLongLong;
    } else if constexpr (std::is_same_v<T, unsigned long long>) {
        return member_kind::kULongLong;
    } else if constexpr (std::is_same_v<T, bool>) {
        return member_kind::kBool;
    } else if constexpr (std::is_same_v<T, std::string>) {
        return member_kind::kString;
    } else if constexpr (std::is_same_v<T, std::wstring>) {
        return member_kind::kWString;
    } else if constexpr (std::is_same_v<T, std::vector<char>>) {
        return member_kind::kChars;
    } else {
        static_assert(std::is_same_v<T, std::vector<unsigned char>>, "no such value kind");
        return member_kind::kBytes;
    }
}

// ReadValue into the member of kind at member (bool as the visitors pass it, through an int).
// False when the element's form left a 64-bit or byte member as it was, true otherwise.
bool ReadMember(const VARIANT& element, member_kind kind, void* member);
// Empties the text or byte member of kind at member; other kinds are left.
void ClearMember(member_kind kind, void* member) noexcept;
// Appends the element build_variant makes of the member of kind at member (bool as an int);
// raises _com_error when it cannot be made.
void PutMember(variant_row& row, member_kind kind, const void* member);

// Where the columns a mapping's visitors reach lie in a record of type R, in column order, taken
// once through the visitors; rows are then read without them.
template <class R>
class column_layout
    : public typed_link<R>,
      public value_extractor<column_layout<R>, forward_value<column_layout<R>, bool>>,
      private persistent_accessor,
      private boost::noncopyable {
public:
    template <class Mapping>
    column_layout(const Mapping& mapping, R& sample) : typed_link<R>(&sample) {
        mapping.VisitFields(*this);
    }

    template <class T>
    void Apply(const char*, T& member) {
        const auto base = reinterpret_cast<std::uintptr_t>(this->record());
        const auto at = reinterpret_cast<std::uintptr_t>(&member);
        if (sizeof(T) > sizeof(R) || at < base || at - base > sizeof(R) - sizeof(T)) {
            inside_ = false;
            return;
        }
        columns_.push_back({KindOf<T>(), at - base});
    }

    // False when a column is no member of the record itself: only the visitors can read it.
    bool usable() const { return inside_; }

    // Empties every text and byte column of record.
    void Clear(R& record) const noexcept {
        for (const column& c : columns_) ClearMember(c.kind, At(record, c));
    }

    // What extract_val reads from elements into record; true when every column was written.
    bool Read(const VARIANT* elements, std::size_t count, R& record) const {
        std::size_t cursor = 0;
        long long rowid = 0;
        if (count > 0 && VariantToRowId(elements[0], rowid)) {
            SetRowId(record, rowid);
            cursor = 1;
        }
        bool whole = true;
        for (const column& c : columns_) {
            if (cursor >= count) return false;
            if (!ReadMember(elements[cursor++], c.kind, At(record, c))) whole = false;
        }
        return whole;
    }

    // The row build_variant makes of record, without the visitors.
    void Write(const R& record, variant_row& row) const {
        row.reserve(row.size() + columns_.size() + 1);
        PutValue(row, RowId(record));
        for (const column& c : columns_) {
            PutMember(row, c.kind, reinterpret_cast<const unsigned char*>(&record) + c.offset);
        }
    }

private:
    struct column {
        member_kind kind;
        std::uintptr_t offset;
    };
    static void* At(R& record, const column& c) {
        return reinterpret_cast<unsigned char*>(&record) + c.offset;
    }

    std::vector<column> columns_;
    bool inside_ = true;
};

// One record per row of a page, each row read into a fresh default record; rows that are no
// rows are skipped. False, records unchanged, when page is no page; the conversion errors pass
// through and leave records unchanged too.
template <class Mapping, class R>
bool ExtractRecords(const Mapping& mapping, const VARIANT& page, std::vector<R>& records) {
    array_elements rows;
    if (!rows.open(page, VT_VARIANT)) return false;
    std::vector<R> read;
    read.reserve(rows.size());
    // A row that writes every column is read into a copy of a default record whose texts and
    // bytes were emptied: it ends as a fresh record would, without building one per row.
    std::optional<R> blank;
    std::optional<column_layout<R>> layout;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        array_elements row;
        if (!row.open(rows.data<VARIANT>()[i], VT_VARIANT)) continue;
        if (!layout) {
            blank.emplace();
            layout.emplace(mapping, *blank);
            layout->Clear(*blank);
        }
        if (!layout->usable()) {
            R record;
            extract_val<R> visitor(row.data<VARIANT>(), row.size(), record);
            mapping.VisitFields(visitor);
            read.push_back(std::move(record));
            continue;
        }
        read.push_back(*blank);
        if (!layout->Read(row.data<VARIANT>(), row.size(), read.back())) {
            R record;
            static_cast<void>(layout->Read(row.data<VARIANT>(), row.size(), record));
            read.back() = std::move(record);
        }
    }
    records.swap(read);
    return true;
}

// A page of the records' rows, as RecordToRow makes each, written over *out; the columns are
// taken once for the page. False, out untouched, for a null out or when a row or the page
// cannot be made.
template <class Mapping, class R>
bool RecordsToPage(const Mapping& mapping, const std::vector<R>& records, VARIANT* out) noexcept {
    if (out == nullptr) return false;
    try {
        platform::safearray_builder page;
        if (FAILED(page.create(VT_VARIANT, records.size()))) return false;
        VARIANT* const slots = page.data<VARIANT>();
        std::optional<R> sample;
        std::optional<column_layout<R>> layout;
        for (std::size_t i = 0; i < records.size(); ++i) {
            if (!layout) {
                sample.emplace();
                layout.emplace(mapping, *sample);
            }
            platform::unique_variant row;
            if (layout->usable()) {
                variant_row cells;
                layout->Write(records[i], cells);
                if (!StoreRow(cells, row.put())) return false;
            } else if (!RecordToRow(mapping, records[i], row.put())) {
                return false;
            }
            slots[i] = row.release();
        }
        platform::unique_variant made;
        if (FAILED(page.move_into(made.get()))) return false;
        *out = made.release();
        return true;
    } catch (const _com_error&) {
        return false;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace detail

}  // namespace basalt::opl
