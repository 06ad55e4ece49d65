// The storage query on any text: either no query, or a where clause whose only parameters are
// the query's values and which SQLite prepares over the objects table, with as many "?" as
// values and no text of the query in it.
#include "storage_query.h"

#include "kernel/text_conversion.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

namespace {

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

sqlite3* Objects() {
    static sqlite3* db = [] {
        sqlite3* made = nullptr;
        Check(sqlite3_open(":memory:", &made) == SQLITE_OK);
        Check(sqlite3_exec(made,
                           "create table objects(uuid,path,name,virname,virtype,level,time,size,"
                           "status,sent,user)",
                           nullptr, nullptr, nullptr) == SQLITE_OK);
        return made;
    }();
    return db;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto text = platform::Utf8ToWide(std::string(reinterpret_cast<const char*>(data), size));
    if (!text) return 0;
    const auto query =
        Orvex::Service::detail::ParseStorageQuery(*text, Orvex::Service::detail::ObjectColumns());
    if (!query) return 0;
    const std::string escape = " escape '\\'";
    std::string where = query->where;
    for (std::size_t at; (at = where.find(escape)) != std::string::npos;)
        where.erase(at, escape.size());
    Check(where.find('\'') == std::string::npos);
    Check(static_cast<std::size_t>(std::count(where.begin(), where.end(), '?')) ==
          query->params.size());
    std::string sql = "select rowid from objects";
    if (!query->where.empty()) sql += " where " + query->where;
    if (!query->order.empty()) sql += " order by " + query->order;
    sqlite3_stmt* statement = nullptr;
    Check(sqlite3_prepare_v2(Objects(), sql.c_str(), -1, &statement, nullptr) == SQLITE_OK);
    Check(sqlite3_bind_parameter_count(statement) == static_cast<int>(query->params.size()));
    sqlite3_finalize(statement);
    return 0;
}
