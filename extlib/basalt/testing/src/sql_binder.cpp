// SQLite statements with named parameters, for the tests of mapped records.
#include "basalt/testing/sql_binder.h"

#include "kernel/codepage.h"

#include <sqlite3.h>

#include <memory>
#include <stdexcept>

namespace basalt::testing {
namespace {

// Runs SQLite statements for tests: Run prepares a text, binds its parameters by name, steps
// through the result and copies every column into a SqlValue. Bind and Column are the two
// directions of the mapping between SqlValue and SQLite's storage classes. The prepared statement
// sits in a unique_ptr with this deleter, so it is finalized also when a later check or step
// throws. ToUtf8 and FromUtf8 convert in two calls, one to measure and one to fill.
struct StatementFinalizer {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

// SQLite keeps the message of the latest call on the connection, so call this right after the
// failure, before anything else touches db.
[[noreturn]] void Fail(sqlite3* db, const std::string& what) {
    throw std::runtime_error(what + ": " + sqlite3_errmsg(db));
}

// index counts from 1, as SQLite numbers parameters; text serves only the error message. A
// monostate matches none of the get_if tests and is bound as NULL.
void Bind(sqlite3* db, sqlite3_stmt* statement, int index, const SqlValue& value,
          const std::string& text) {
    int rc = SQLITE_OK;
    if (const auto* integer = std::get_if<long long>(&value)) {
        rc = sqlite3_bind_int64(statement, index, *integer);
    } else if (const auto* real = std::get_if<double>(&value)) {
        rc = sqlite3_bind_double(statement, index, *real);
    } else if (const auto* utf8 = std::get_if<std::string>(&value)) {
        // SQLITE_TRANSIENT makes SQLite copy the bytes during the call, so the statement does not
        // depend on the lifetime of value.
        rc = sqlite3_bind_text(statement, index, utf8->data(), static_cast<int>(utf8->size()),
                               SQLITE_TRANSIENT);
    } else if (const auto* blob = std::get_if<std::vector<unsigned char>>(&value)) {
        rc = sqlite3_bind_blob(statement, index, blob->data(), static_cast<int>(blob->size()),
                               SQLITE_TRANSIENT);
    } else {
        rc = sqlite3_bind_null(statement, index);
    }
    if (rc != SQLITE_OK) Fail(db, "binding a parameter of " + text);
}

SqlValue Column(sqlite3_stmt* statement, int index) {
    switch (sqlite3_column_type(statement, index)) {
        case SQLITE_INTEGER:
            return static_cast<long long>(sqlite3_column_int64(statement, index));
        case SQLITE_FLOAT:
            return sqlite3_column_double(statement, index);
        case SQLITE_TEXT: {
            // Ask for the text before its size: the byte count then refers to the UTF-8 form.
            // Taking the length explicitly keeps embedded NULs.
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, index));
            return std::string(text,
                               static_cast<std::size_t>(sqlite3_column_bytes(statement, index)));
        }
        case SQLITE_BLOB: {
            // A zero-length blob comes back as a null pointer with size 0, which gives an empty
            // vector.
            const auto* bytes =
                static_cast<const unsigned char*>(sqlite3_column_blob(statement, index));
            const auto size = static_cast<std::size_t>(sqlite3_column_bytes(statement, index));
            return std::vector<unsigned char>(bytes, bytes + size);
        }
        default:
            return std::monostate();
    }
}

}  // namespace

SqlDatabase::SqlDatabase(const std::string& path) {
    if (sqlite3_open(path.c_str(), &db_) != SQLITE_OK) {
        // A failed open can still leave a handle that must be closed, and the destructor does not
        // run when the constructor throws. The message is copied first because it belongs to the
        // handle.
        const std::string message = db_ != nullptr ? sqlite3_errmsg(db_) : "out of memory";
        sqlite3_close(db_);
        db_ = nullptr;
        throw std::runtime_error("opening " + path + ": " + message);
    }
}

SqlDatabase::~SqlDatabase() { sqlite3_close(db_); }

std::vector<SqlRow> SqlDatabase::Run(const std::string& text, const SqlParameters& parameters) {
    sqlite3_stmt* raw = nullptr;
    const char* tail = nullptr;
    if (sqlite3_prepare_v2(db_, text.c_str(), static_cast<int>(text.size()), &raw, &tail) !=
        SQLITE_OK) {
        Fail(db_, "preparing '" + text + "'");
    }
    const Statement statement(raw);
    // Empty text or a lone comment prepares successfully but yields no statement.
    if (statement == nullptr) throw std::runtime_error("no statement in '" + text + "'");
    // Preparing stops after the first statement and tail points at the rest. "SELECT 1; " passes,
    // while "SELECT 1; SELECT 2" leaves " SELECT 2" and throws.
    if (tail != nullptr && std::string(tail).find_first_not_of(" \t\r\n") != std::string::npos) {
        throw std::runtime_error("more than one statement in '" + text + "'");
    }
    for (int i = 1; i <= sqlite3_bind_parameter_count(raw); ++i) {
        // The name keeps its prefix, so ":uuid" is looked up with the colon. A plain "?" has no
        // name and is refused.
        const char* name = sqlite3_bind_parameter_name(raw, i);
        if (name == nullptr) throw std::runtime_error("unnamed parameter in '" + text + "'");
        const auto found = parameters.find(name);
        if (found == parameters.end()) {
            throw std::runtime_error(std::string("parameter ") + name + " not given for '" + text +
                                     "'");
        }
        Bind(db_, raw, i, found->second, text);
    }
    std::vector<SqlRow> rows;
    for (;;) {
        const int rc = sqlite3_step(raw);
        if (rc == SQLITE_DONE) break;
        if (rc != SQLITE_ROW) Fail(db_, "running '" + text + "'");
        SqlRow row;
        for (int c = 0; c < sqlite3_column_count(raw); ++c) row.push_back(Column(raw, c));
        rows.push_back(std::move(row));
    }
    return rows;
}

long long SqlDatabase::Changes() const { return sqlite3_changes(db_); }

std::string ToUtf8(const std::wstring& text) {
    if (text.empty()) return {};
    const int size =
        WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(),
                            static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    // The flag turns a lone surrogate into a size of 0 instead of a replacement character. Empty
    // text returned earlier, since a length of 0 is itself an error to the call.
    if (size <= 0) throw std::runtime_error("text without a UTF-8 form");
    std::string utf8(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                        utf8.data(), size, nullptr, nullptr);
    return utf8;
}

std::wstring FromUtf8(const std::string& text) {
    if (text.empty()) return {};
    const int size = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                                         static_cast<int>(text.size()), nullptr, 0);
    if (size <= 0) throw std::runtime_error("bytes that are no UTF-8");
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                        wide.data(), size);
    return wide;
}

}  // namespace basalt::testing
