// The mappings' column store and the SQLite statement texts.
#include "basalt/opl/schema.h"

#include "crt/time.h"
#include "crt/time64.h"

#include <ctime>
#include <utility>

namespace basalt::opl {
namespace {

// Builds SQLite statement texts from a mapping's fields and packs calendar times into 64-bit
// numbers. ColumnLists and WhereClause turn the field list into fragments, which Create, Insert,
// Update and Delete splice into whole statements; column values stay out of the text and appear as
// named parameters. mapping_storage keeps its own clones of the fields, both in order and by name,
// and takes the finished texts through SetStatements. The two time functions share one layout:
// seconds start at bit 8, then minutes, hours, day and month take a byte each, and the year fills
// the top 16 bits.
constexpr const char* kFile = "extlib/basalt/include/basalt/opl/schema";

void Append(std::string& list, const std::string& entry) {
    if (!list.empty()) list.append(",");
    list.append(entry);
}

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A letter or "_" followed by letters, digits and "_": nothing a statement could read as more
// than a name.
bool IsPlainIdentifier(const char* text) {
    // Null is tested before the first read. An empty string fails here too, because its terminator
    // is no letter, so the loop can start at text + 1 without passing the end.
    if (text == nullptr || !IsLetter(*text)) return false;
    for (const char* c = text + 1; *c != '\0'; ++c) {
        if (!IsLetter(*c) && !IsDigit(*c)) return false;
    }
    return true;
}

}  // namespace

// One pass keeps the four lists in the same column order, which Insert relies on to pair each name
// with its parameter. Fields id and name give the names "id,name", the parameters ":id,:name" and
// the assignments "id=:id,name=:name".
SQLiteSchemaHelper::column_lists SQLiteSchemaHelper::ColumnLists(const field_list& fields) {
    column_lists lists;
    for (const boost::shared_ptr<field_base>& field : fields) {
        const std::string name = field->Name();
        std::string column = name;
        column.append(" ").append(field->TypeName());
        if (field->IsPrimary()) column.append(" primary key");
        Append(lists.columns, column);
        Append(lists.names, name);
        Append(lists.parameters, ":" + name);
        Append(lists.assignments, std::string(name).append("=:").append(name));
    }
    return lists;
}

// An empty result means that no field is primary; Update and Delete then select by rowid. Primary
// fields a and b give "a=:a and b=:b".
std::string SQLiteSchemaHelper::WhereClause(const field_list& fields) {
    std::string where;
    for (const boost::shared_ptr<field_base>& field : fields) {
        if (!field->IsPrimary()) continue;
        if (!where.empty()) where.append(" and ");
        where.append(field->Name()).append("=:").append(field->Name());
    }
    return where;
}

std::string SQLiteSchemaHelper::Create(const std::string& table, const column_lists& lists) {
    return "create table " + table + " (" + lists.columns + ");";
}

std::string SQLiteSchemaHelper::Insert(const std::string& table, const column_lists& lists) {
    return "insert into " + table + " (" + lists.names + ") values(" + lists.parameters + ");";
}

std::string SQLiteSchemaHelper::Update(const std::string& table, const column_lists& lists,
                                       const std::string& where) {
    // Without a primary key the row is found by rowid, so the caller has to bind :rowid as well as
    // the column parameters.
    return "update " + table + " set " + lists.assignments + " where " +
           (where.empty() ? std::string("rowid=:rowid") : where) + ";";
}

std::string SQLiteSchemaHelper::Delete(const std::string& table, const std::string& where) {
    return "delete from " + table + " where " +
           (where.empty() ? std::string("rowid=:rowid") : where) + ";";
}

std::string SQLiteSchemaHelper::Qualified(const char* prefix, const char* table) {
    if (!IsPlainIdentifier(prefix)) {
        throw opl_error<opl_invalid_argument_error_type>(-1, "wrong statement prefix", kFile,
                                                         __LINE__);
    }
    return std::string(prefix) + "." + table;
}

namespace detail {

mapping_storage::mapping_storage(const char* name) : name_(name) {
    if (name == nullptr) {
        throw opl_error<opl_invalid_argument_error_type>(-1, "wrong mapping name", kFile, __LINE__);
    }
}

void mapping_storage::AddField(const field_base& field) {
    const std::string name = field.Name();
    if (index_.count(name) != 0) {
        throw opl_error<opl_invalid_argument_error_type>(-1, "duplicate column name '" + name + "'",
                                                         kFile, __LINE__);
    }
    // The clone frees the caller to drop its field; index_ and order_ share this one object.
    const boost::shared_ptr<field_base> clone(field.Clone());
    // Room is made before the name is indexed, so the push_back has nothing left to allocate and a
    // name cannot end up in index_ while missing from order_.
    order_.reserve(order_.size() + 1);
    index_.emplace(name, clone);
    order_.push_back(clone);
}

void mapping_storage::VisitFields(link& visitor) const {
    for (const boost::shared_ptr<field_base>& field : order_) field->Accept(visitor);
}

void mapping_storage::SetStatements(statements built) {
    create_ = std::move(built.create);
    insert_ = std::move(built.insert);
    update_ = std::move(built.update);
    delete_ = std::move(built.remove);
}

}  // namespace detail

// 2024-03-05 14:07:09 packs to 0x07E803050E070900. Larger units sit in higher bits, so comparing
// two results as numbers compares their local times.
long long PackedLocalTimeNow() {
    const __time64_t now = _time64(nullptr);
    const std::tm* local = _localtime64(&now);
    if (local == nullptr) return 0;
    // Widening comes before the shifts, since shifting an int by 32 or 40 bits is undefined.
    const auto field = [](int value) { return static_cast<unsigned long long>(value) & 0xFF; };
    const unsigned long long packed =
        field(local->tm_sec) << 8 | field(local->tm_min) << 16 | field(local->tm_hour) << 24 |
        field(local->tm_mday) << 32 | field(local->tm_mon + 1) << 40 |
        (static_cast<unsigned long long>(local->tm_year + 1900) & 0xFFFF) << 48;
    return static_cast<long long>(packed);
}

bool PackedDateTimeToTm(long long value, std::tm& out) {
    // Unsigned bits make the right shifts bring in zeros even for a negative value.
    const auto bits = static_cast<unsigned long long>(value);
    const auto field = [bits](int shift) { return static_cast<unsigned>(bits >> shift & 0xFF); };
    const unsigned second = field(8), minute = field(16), hour = field(24), day = field(32),
                   month = field(40);
    const auto year = static_cast<unsigned>(bits >> 48 & 0xFFFF);
    // The C run time's formatting must never see a field out of its range.
    if (year > 2500 || month > 12 || day > 31 || hour > 23 || minute > 59 || second > 59) {
        return false;
    }
    // out is written only after the range checks pass, so a false result leaves it as it was.
    out = std::tm{};
    // tm_year counts from 1900, so earlier years become 1900. Month 0 and day 0 likewise become
    // January and the 1st: a value of 0 gives 1 January 1900.
    out.tm_year = year < 1900 ? 0 : static_cast<int>(year) - 1900;
    out.tm_mon = month == 0 ? 0 : static_cast<int>(month) - 1;
    out.tm_mday = day == 0 ? 1 : static_cast<int>(day);
    out.tm_hour = static_cast<int>(hour);
    out.tm_min = static_cast<int>(minute);
    out.tm_sec = static_cast<int>(second);
    out.tm_wday = 0;
    // A negative tm_isdst leaves it to mktime to work out whether daylight saving time applies.
    out.tm_isdst = -1;
    return true;
}

}  // namespace basalt::opl
