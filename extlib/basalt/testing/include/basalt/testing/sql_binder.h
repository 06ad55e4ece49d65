// Runs statement texts on a real SQLite database with their named parameters bound, and binds a
// mapped record's columns (and its row id) as parameters by column name.
#pragma once

#include "basalt/opl/dstypes.h"
#include "basalt/opl/schema.h"
#include "basalt/opl/variant_rows.h"
#include "basalt/text/strconv.h"

#include "com/owners.h"

#include <map>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

struct sqlite3;

namespace basalt::testing {

// A value as SQLite stores it: null, integer, real, UTF-8 text or blob.
using SqlValue =
    std::variant<std::monostate, long long, double, std::string, std::vector<unsigned char>>;
// Parameters by their name in the statement, ":" included.
using SqlParameters = std::map<std::string, SqlValue>;
using SqlRow = std::vector<SqlValue>;

// One open database; statements run one at a time on the caller's thread.
class SqlDatabase {
public:
    // Opens (creating) the database file at path, or a private in-memory one for ":memory:".
    // Raises std::runtime_error with SQLite's message when it cannot be opened.
    explicit SqlDatabase(const std::string& path);
    SqlDatabase(const SqlDatabase&) = delete;
    SqlDatabase& operator=(const SqlDatabase&) = delete;
    ~SqlDatabase();

    // Runs one statement with every parameter it names bound from parameters (extra entries
    // are ignored) and gives the rows it returns. Raises std::runtime_error naming the
    // statement for a statement SQLite refuses, more than one statement, or a parameter that
    // is named but not given.
    std::vector<SqlRow> Run(const std::string& statement, const SqlParameters& parameters = {});
    // Rows changed by the last statement that changed any.
    long long Changes() const;

private:
    sqlite3* db_ = nullptr;
};

// Wide text as UTF-8; raises std::runtime_error for text that has no UTF-8 form.
std::string ToUtf8(const std::wstring& text);
std::wstring FromUtf8(const std::string& text);

namespace detail {

// Collects every visited column as a parameter ":<column>".
class parameter_sink {
public:
    void Add(const char* name, SqlValue value) { parameters[std::string(":") + name] = value; }
    SqlParameters parameters;
};

template <class V, class T>
class collect_value : public opl::typed_value<T> {
public:
    void Visit(const char* name, T& member) override {
        static_cast<V&>(*this).Add(name, Stored(member));
    }

private:
    static SqlValue Stored(const T& member) {
        if constexpr (std::is_same_v<T, std::wstring>) {
            return ToUtf8(member);
        } else if constexpr (std::is_same_v<T, std::string>) {
            // Narrow members hold ANSI code page text; the database keeps UTF-8.
            return ToUtf8(text::conv_to_wchar(member.c_str()));
        } else if constexpr (std::is_same_v<T, std::vector<char>> ||
                             std::is_same_v<T, std::vector<unsigned char>>) {
            return std::vector<unsigned char>(member.begin(), member.end());
        } else {
            return static_cast<long long>(member);
        }
    }
};

template <class R>
class parameter_collector
    : public opl::typed_link<R>,
      public parameter_sink,
      public collect_value<parameter_collector<R>, char>,
      public collect_value<parameter_collector<R>, unsigned char>,
      public collect_value<parameter_collector<R>, short>,
      public collect_value<parameter_collector<R>, unsigned short>,
      public collect_value<parameter_collector<R>, int>,
      public collect_value<parameter_collector<R>, unsigned int>,
      public collect_value<parameter_collector<R>, long>,
      public collect_value<parameter_collector<R>, unsigned long>,
      public collect_value<parameter_collector<R>, long long>,
      public collect_value<parameter_collector<R>, unsigned long long>,
      public collect_value<parameter_collector<R>, bool>,
      public collect_value<parameter_collector<R>, std::string>,
      public collect_value<parameter_collector<R>, std::wstring>,
      public collect_value<parameter_collector<R>, std::vector<char>>,
      public collect_value<parameter_collector<R>, std::vector<unsigned char>> {
public:
    explicit parameter_collector(R& record) : opl::typed_link<R>(&record) {}
};

// A member's value from what SQLite stored for its column (null reads as 0 or empty).
template <class T>
T FromSql(const SqlValue& value) {
    if constexpr (std::is_same_v<T, std::wstring>) {
        const auto* text = std::get_if<std::string>(&value);
        return text != nullptr ? FromUtf8(*text) : std::wstring();
    } else if constexpr (std::is_same_v<T, std::string>) {
        const auto* text = std::get_if<std::string>(&value);
        return text != nullptr ? text::conv_to_char(FromUtf8(*text).c_str()) : std::string();
    } else if constexpr (std::is_same_v<T, std::vector<char>> ||
                         std::is_same_v<T, std::vector<unsigned char>>) {
        const auto* blob = std::get_if<std::vector<unsigned char>>(&value);
        return blob != nullptr ? T(blob->begin(), blob->end()) : T();
    } else {
        const auto* integer = std::get_if<long long>(&value);
        return static_cast<T>(integer != nullptr ? *integer : 0);
    }
}

// Appends each visited column's stored value in the VARIANT form of the member's kind.
template <class V, class T>
class sql_value_writer : public opl::typed_value<T> {
public:
    void Visit(const char*, T&) override { static_cast<V&>(*this).template Write<T>(); }
};

template <class R>
class sql_row_writer : public opl::typed_link<R>,
                       public sql_value_writer<sql_row_writer<R>, char>,
                       public sql_value_writer<sql_row_writer<R>, unsigned char>,
                       public sql_value_writer<sql_row_writer<R>, short>,
                       public sql_value_writer<sql_row_writer<R>, unsigned short>,
                       public sql_value_writer<sql_row_writer<R>, int>,
                       public sql_value_writer<sql_row_writer<R>, unsigned int>,
                       public sql_value_writer<sql_row_writer<R>, long>,
                       public sql_value_writer<sql_row_writer<R>, unsigned long>,
                       public sql_value_writer<sql_row_writer<R>, long long>,
                       public sql_value_writer<sql_row_writer<R>, unsigned long long>,
                       public sql_value_writer<sql_row_writer<R>, bool>,
                       public sql_value_writer<sql_row_writer<R>, std::string>,
                       public sql_value_writer<sql_row_writer<R>, std::wstring>,
                       public sql_value_writer<sql_row_writer<R>, std::vector<char>>,
                       public sql_value_writer<sql_row_writer<R>, std::vector<unsigned char>> {
public:
    sql_row_writer(R& shape, const SqlRow& values, opl::variant_row& row)
        : opl::typed_link<R>(&shape), values_(values), row_(row) {}

    template <class T>
    void Write() {
        const SqlValue& value = cursor_ < values_.size() ? values_[cursor_] : SqlValue();
        ++cursor_;
        if constexpr (std::is_same_v<T, bool>) {
            opl::detail::PutValue(row_, FromSql<int>(value) != 0 ? 1 : 0);
        } else {
            opl::detail::PutValue(row_, FromSql<T>(value));
        }
    }
    void Skip() { ++cursor_; }

private:
    const SqlRow& values_;
    opl::variant_row& row_;
    std::size_t cursor_ = 0;
};

}  // namespace detail

// The row VARIANT of a selected row: its row id first, then the mapping's columns in order,
// each in the VARIANT form of its member's kind (texts from UTF-8). Empty when it cannot be made.
template <class R, class Mapping>
platform::unique_variant RowFromSql(const Mapping& mapping, const SqlRow& values) {
    opl::variant_row row;
    opl::detail::PutValue(row, values.empty() ? 0LL : detail::FromSql<long long>(values[0]));
    R shape;
    detail::sql_row_writer<R> writer(shape, values, row);
    writer.Skip();
    mapping.VisitFields(writer);
    platform::unique_variant out;
    static_cast<void>(opl::detail::StoreRow(row, out.get()));
    return out;
}

// Every column of record as a parameter named after it (":uuid"), texts as UTF-8, plus
// ":rowid" with its row id.
template <class Mapping, class R>
SqlParameters RecordParameters(const Mapping& mapping, const R& record) {
    R copy = record;
    detail::parameter_collector<R> collector(copy);
    mapping.VisitFields(collector);
    collector.parameters[":rowid"] = copy.rowid();
    return collector.parameters;
}

}  // namespace basalt::testing
