// A small owner of one SQLite connection: statements with bound parameters only, and
// transactions that roll back unless committed.
#pragma once

#include "kernel/winerror.h"

#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace Orvex::Service::detail {

// A failed SQLite call: its result code and message.
class DatabaseError : public std::runtime_error {
public:
    DatabaseError(int code, const std::string& message)
        : std::runtime_error(message), code_(code) {}
    int code() const noexcept { return code_; }

private:
    int code_;
};

// What a SQLite result code means as an HRESULT: a full disk, a read-only or damaged database, a
// busy one, an I/O error, no memory; E_FAIL for the rest.
HRESULT ResultOf(int code) noexcept;
// ResultOf a failed call on the database file. The first failure of each kind on a file is
// logged with SQLite's message and the file's path ("service" logger, error level). Any thread.
HRESULT FailureOf(const std::filesystem::path& file, const DatabaseError& error) noexcept;

class Statement;

class Database {
public:
    // Opens the database file, making it when there is none. An existing file that is empty or
    // fails SQLite's quick check is refused and left as it is: DatabaseError with SQLite's
    // message (SQLITE_NOTADB for an empty file, SQLITE_CORRUPT for a failed check).
    explicit Database(const std::filesystem::path& file);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Runs fixed SQL text (no parameters); throws DatabaseError.
    void Execute(const char* sql);
    // The connection keeps a prepared statement per SQL text and lends it out while no other
    // Statement holds it; a second use of the same text at once gets a fresh one.
    Statement Prepare(const char* sql);
    sqlite3* handle() const noexcept { return db_; }
    const std::filesystem::path& file() const noexcept { return file_; }

    // FailureOf a failed call on this database.
    HRESULT Failed(const DatabaseError& error) noexcept { return FailureOf(file_, error); }

private:
    friend class Statement;
    struct Kept {
        sqlite3_stmt* statement = nullptr;
        bool lent = false;
    };
    static constexpr std::size_t kMaxKept = 128;

    std::filesystem::path file_;
    sqlite3* db_ = nullptr;
    std::mutex kept_mutex_;
    std::unordered_map<std::string, Kept> kept_;
};

class Statement {
public:
    Statement(sqlite3* db, const char* sql);
    ~Statement();
    Statement(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    Statement& operator=(Statement&&) = delete;

    // Parameters by position from 1.
    Statement& Bind(int index, std::int64_t value);
    Statement& Bind(int index, std::string_view text);
    Statement& Bind(int index, const std::vector<unsigned char>& blob);
    Statement& BindNull(int index);
    // True while a row is there; throws DatabaseError.
    bool Step();
    // Runs a statement that returns no rows.
    void Run();

    std::int64_t Int(int column) const;
    std::string Text(int column) const;
    std::vector<unsigned char> Blob(int column) const;
    bool IsNull(int column) const;

private:
    friend class Database;
    Statement(Database& owner, Database::Kept& kept);

    sqlite3* db_;
    sqlite3_stmt* statement_ = nullptr;
    // Set when the statement is lent by the connection: reset and handed back, not finalized.
    Database* owner_ = nullptr;
    Database::Kept* kept_ = nullptr;
};

// BEGIN IMMEDIATE on creation; ROLLBACK on destruction unless Commit ran.
class Transaction {
public:
    explicit Transaction(Database& db);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void Commit();

private:
    Database& db_;
    bool done_ = false;
};

}  // namespace Orvex::Service::detail
