// Column descriptors of the object persistence layer: the SQL type text of each value type, the
// abstract column, the column of one record member, and the implicit row id column.
#pragma once

#include "basalt/opl/dstypes.h"

#include <string>
#include <type_traits>
#include <vector>

namespace basalt::opl {

namespace SQLiteHelperDetail {

// The SQL type text of a member type: "text", "int" or "blob".
struct SQLiteTypesFactory {
    template <class T>
    static std::string TypeName() {
        if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, std::wstring>) {
            return "text";
        } else if constexpr (std::is_same_v<T, std::vector<char>> ||
                             std::is_same_v<T, std::vector<unsigned char>>) {
            return "blob";
        } else {
            static_assert(std::is_integral_v<T>, "no SQL type text for this member type");
            return "int";
        }
    }
};

}  // namespace SQLiteHelperDetail

// One column of a table. Descriptors never change after construction.
class field_base {
public:
    // The SQL type text of the column.
    virtual const char* TypeName() const = 0;
    // The column name.
    virtual const char* Name() const = 0;
    // True when the column is part of the table's key.
    virtual bool IsPrimary() const = 0;
    // Hands this column of the visitor's record to the visitor; nothing for a null record.
    // Raises opl_error<opl_unexpected_filed_type> (16777215) when the visitor takes neither the
    // column's kind nor arrays, opl_error<opl_invalid_argument_error_type> (-1) for a visitor of
    // another record type.
    virtual void Accept(link& visitor) const = 0;
    // A new heap copy; the caller owns it.
    virtual field_base* Clone() const = 0;
    virtual ~field_base() = default;
};

namespace detail {

// Raises the "unknown type for field 'name'" error; never returns.
[[noreturn]] void RaiseUnknownFieldType(const char* name, std::int32_t line);
// Raises the error of a visitor bound to another record type; never returns.
[[noreturn]] void RaiseWrongVisitor(const char* name, std::int32_t line);
// Raises the row id column's "not implemented" error; never returns.
[[noreturn]] void RaiseNotImplemented(std::int32_t line);

}  // namespace detail

// The column of record R's member of type T.
template <class R, class T, class TypesFactory>
class typed_field : public field_base {
public:
    // name must be static text (a string literal of the schema definition).
    typed_field(const char* name, T R::*member, bool primary)
        : name_(name),
          member_(member),
          primary_(primary),
          type_name_(TypesFactory::template TypeName<T>()) {}
    typed_field(const typed_field& other)
        : typed_field(other.name_, other.member_, other.primary_) {}
    typed_field& operator=(const typed_field&) = delete;

    const char* TypeName() const override { return type_name_.c_str(); }
    const char* Name() const override { return name_; }
    bool IsPrimary() const override { return primary_; }
    void Accept(link& visitor) const override {
        auto* const bound = dynamic_cast<typed_link<R>*>(&visitor);
        if (bound == nullptr) detail::RaiseWrongVisitor(name_, __LINE__);
        if (bound->record() == nullptr) return;
        if (auto* const value = dynamic_cast<typed_value<T>*>(&visitor)) {
            value->Visit(name_, bound->record()->*member_);
            return;
        }
        if (dynamic_cast<typed_array*>(&visitor) != nullptr) return;
        detail::RaiseUnknownFieldType(name_, __LINE__);
    }
    field_base* Clone() const override { return new typed_field(*this); }

private:
    const char* name_;
    T R::*member_;
    bool primary_;
    std::string type_name_;
};

namespace detail {

// The implicit 64-bit row id of every record: "int", "rowid", primary; it cannot be visited.
class rawid_field : public field_base {
public:
    const char* TypeName() const override { return "int"; }
    const char* Name() const override { return "rowid"; }
    bool IsPrimary() const override { return true; }
    // Always raises opl_error<opl_runtime_error_type> (-1, "not implemented").
    void Accept(link&) const override { RaiseNotImplemented(__LINE__); }
    field_base* Clone() const override { return new rawid_field; }
};

}  // namespace detail

}  // namespace basalt::opl
