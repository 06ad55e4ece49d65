// The object persistence layer's value kinds (one visitor interface per member type), the
// visitors' bases, the row id every mapped record carries, and the layer's error class.
#pragma once

#include "basalt/util/error.h"

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

namespace basalt::opl {

// Error tags: each names the kind of the error's context.
struct opl_runtime_error_type {
    static constexpr const char* kName = "opl_runtime_error";
};
struct opl_invalid_argument_error_type {
    static constexpr const char* kName = "opl_invalid_argument_error";
};
struct opl_unexpected_filed_type {
    static constexpr const char* kName = "opl_unexpected_filed_type";
};

// An error of the layer: subsystem 0, the tag's name as kind, code and message as given.
template <class Tag>
class opl_error : public Error {
public:
    // file must be a string literal (or outlive the error).
    opl_error(std::int32_t code, const std::string& message, const char* file, std::int32_t line);
};

extern template class opl_error<opl_runtime_error_type>;
extern template class opl_error<opl_invalid_argument_error_type>;
extern template class opl_error<opl_unexpected_filed_type>;

// Receives a record's member of type T. The set of T is closed: char, unsigned char, short,
// unsigned short, int, unsigned int, long, unsigned long, long long, unsigned long long, bool,
// std::string, std::wstring, std::vector<char>, std::vector<unsigned char>.
// Note: long is its own kind and travels as 32 bits although it is 64 bits wide here; 64-bit
// members are long long (LONGLONG is long on this platform and would be taken as long).
template <class T>
class typed_value {
public:
    // name is the column name; member is the record's own member (read or overwritten).
    virtual void Visit(const char* name, T& member) = 0;
    virtual ~typed_value() = default;
};

// Stands for array-valued columns; no visitor of the layer does anything with them.
class typed_array {
public:
    virtual void Visit(const char* name) = 0;
    virtual ~typed_array() = default;
};

// Polymorphic base of every visitor.
class link {
public:
    virtual ~link() = default;
};

// A visitor bound to one record of type R (not owned; null visits nothing).
template <class R>
class typed_link : public link {
public:
    explicit typed_link(R* record) : record_(record) {}
    R* record() const { return record_; }

private:
    R* record_;
};

// Base of every mapped record: the storage's 64-bit row id, -1 until the storage gives one.
class persistent {
public:
    long long rowid() const { return rowid_; }
    void set_rowid(long long rowid) { rowid_ = rowid; }

protected:
    persistent() = default;
    ~persistent() = default;
    persistent(const persistent&) = default;
    persistent& operator=(const persistent&) = default;

private:
    long long rowid_ = -1;
};

// The current local time packed as rows carry it: byte 1 second, 2 minute, 3 hour, 4 day,
// 5 month, bytes 6-7 the year; 0 when it cannot be converted to local time.
long long PackedLocalTimeNow();
// The packed value as a calendar time: false when the year is above 2500 or any other field is
// out of its range; month 0 is January, day 0 the first, years before 1900 give tm_year 0; the
// weekday is 0 and daylight saving is left to the run time.
bool PackedDateTimeToTm(long long value, std::tm& out);

namespace detail {

// The row converters' access to a record's row id.
struct persistent_accessor {
    static long long RowId(const persistent& record) { return record.rowid(); }
    static void SetRowId(persistent& record, long long rowid) { record.set_rowid(rowid); }
};

}  // namespace detail

}  // namespace basalt::opl
