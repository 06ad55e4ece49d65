// The SQLite connection, statements and transactions.
#include "database.h"

#include "logging/log_manager.h"
#include "logging/logger.h"
#include "logging/priority.h"

#include "kernel/winerror.h"

#include <map>
#include <mutex>
#include <system_error>
#include <utility>

namespace Orvex::Service::detail {

namespace {

// The message belongs to the connection's latest call, so this has to run before anything else
// uses the connection. Without a connection only the generic text for the code is available.
[[noreturn]] void Fail(sqlite3* db, int code) {
    throw DatabaseError(code, db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(code));
}

void Check(sqlite3* db, int code) {
    if (code != SQLITE_OK) Fail(db, code);
}

}  // namespace

HRESULT ResultOf(int code) noexcept {
    // The low byte is the primary result code and the higher bits refine it, so extended codes
    // land in the same cases as plain ones. SQLITE_IOERR_NOMEM, for example, is 10 | (12 << 8) =
    // 3082 and masks to 10, SQLITE_IOERR; that case then compares the whole code to tell lost
    // memory from a device error.
    switch (code & 0xFF) {
        case SQLITE_OK:
            return S_OK;
        case SQLITE_FULL:
            return HRESULT_FROM_WIN32(ERROR_DISK_FULL);
        case SQLITE_READONLY:
            return HRESULT_FROM_WIN32(ERROR_WRITE_PROTECT);
        case SQLITE_CORRUPT:
        case SQLITE_NOTADB:
            return HRESULT_FROM_WIN32(ERROR_FILE_CORRUPT);
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return HRESULT_FROM_WIN32(ERROR_BUSY);
        case SQLITE_IOERR:
            return code == SQLITE_IOERR_NOMEM ? E_OUTOFMEMORY : HRESULT_FROM_WIN32(ERROR_IO_DEVICE);
        case SQLITE_CANTOPEN:
            return HRESULT_FROM_WIN32(ERROR_OPEN_FAILED);
        case SQLITE_PERM:
        case SQLITE_AUTH:
            return E_ACCESSDENIED;
        case SQLITE_NOMEM:
            return E_OUTOFMEMORY;
        default:
            return E_FAIL;
    }
}

Database::Database(const std::filesystem::path& file) : file_(file) {
    std::error_code error;
    // Asked before the open, because SQLITE_OPEN_CREATE makes the file and the answer would be
    // lost. It decides below whether there are old contents to check.
    const bool existed = std::filesystem::exists(file, error);
    // SQLite takes an empty file for a new database; here it is one whose contents were lost.
    if (existed && std::filesystem::is_regular_file(file, error) &&
        std::filesystem::file_size(file, error) == 0 && !error) {
        throw DatabaseError(SQLITE_NOTADB, "the file is empty");
    }
    // FULLMUTEX puts the connection in serialized mode, so several threads may make calls on it.
    const int code = sqlite3_open_v2(
        file.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
        nullptr);
    if (code != SQLITE_OK) {
        // A failed open can still hand back a connection, which holds the message and has to be
        // closed. The text is copied first because closing frees it, and the close is done here
        // because the destructor does not run when a constructor throws.
        const std::string message = db_ != nullptr ? sqlite3_errmsg(db_) : sqlite3_errstr(code);
        sqlite3_close(db_);
        db_ = nullptr;
        throw DatabaseError(code, message);
    }
    // Calls that meet another connection's lock retry for up to ten seconds before they give
    // SQLITE_BUSY. Set before the check below, which needs to read the file too.
    sqlite3_busy_timeout(db_, 10000);
    if (!existed) return;
    // A refused file is closed without a checkpoint, so that not even its log moves into it.
    auto refuse = [this](int refused, const std::string& message) {
        sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        sqlite3_close(db_);
        db_ = nullptr;
        throw DatabaseError(refused, message);
    };
    sqlite3_stmt* check = nullptr;
    // The argument 1 stops the check at the first problem. A sound database gives a single row
    // reading "ok"; otherwise the row describes the damage and becomes the exception's message.
    int step = sqlite3_prepare_v2(db_, "PRAGMA quick_check(1)", -1, &check, nullptr);
    std::string verdict;
    if (step == SQLITE_OK) {
        step = sqlite3_step(check);
        if (step == SQLITE_ROW) {
            const auto* text = sqlite3_column_text(check, 0);
            verdict = text != nullptr ? reinterpret_cast<const char*>(text) : "";
        }
    }
    // Message and code are read before the finalize, which can replace them. The finalize in turn
    // must precede refuse, since sqlite3_close will not close a connection that still has a
    // statement.
    const std::string message = sqlite3_errmsg(db_);
    const int failure = sqlite3_errcode(db_);
    sqlite3_finalize(check);
    // Getting no row counts as a failure even when the connection reports no error, and
    // SQLITE_CORRUPT is used then. As refuse throws, the verdict is only looked at when there was
    // a row.
    if (step != SQLITE_ROW) refuse(failure != SQLITE_OK ? failure : SQLITE_CORRUPT, message);
    if (verdict != "ok") refuse(SQLITE_CORRUPT, verdict);
}

// Kept statements are finalized first, because sqlite3_close fails while any remain. Every
// Statement must be gone by now: a lent one would be finalized under its holder, whose destructor
// also locks this object's mutex.
Database::~Database() {
    for (auto& [sql, kept] : kept_) sqlite3_finalize(kept.statement);
    if (db_ != nullptr) sqlite3_close(db_);
}

HRESULT FailureOf(const std::filesystem::path& file, const DatabaseError& error) noexcept {
    try {
        // The kinds logged so far, a bit per primary result code, by file.
        static std::mutex mutex;
        static std::map<std::filesystem::path, std::uint64_t> logged;
        // The second mask keeps the shift inside 64 bits. SQLITE_CORRUPT, 11, uses bit 11, while a
        // code of 100 would wrap to bit 36.
        const std::uint64_t bit = std::uint64_t{1} << (error.code() & 0xFF & 63);
        bool first = false;
        {
            // Held only for the bookkeeping, so threads do not queue behind each other's log
            // writes. The map is static and keyed by path, so closing and reopening a file does
            // not make its failures log again.
            std::scoped_lock lock(mutex);
            std::uint64_t& kinds = logged[file];
            first = (kinds & bit) == 0;
            kinds |= bit;
        }
        if (first && logging::log_manager::enabled_.load() != 0) {
            logging::logger log = logging::log_manager::default_manager().get_logger("service");
            if (log.enabled(logging::priority::error)) {
                log.stream(logging::priority::error) << file.string() << ": " << error.what();
            }
        }
    } catch (...) {
        // The failure is still answered; only its log line is lost.
    }
    return ResultOf(error.code());
}

void Database::Execute(const char* sql) {
    Check(db_, sqlite3_exec(db_, sql, nullptr, nullptr, nullptr));
}

// A text seen before and not lent out reuses its statement, and a new text is prepared and kept
// while there is room. Anything else falls through to a one-off statement: a text already in use,
// as when a loop over a query runs the same query inside, or a new text once 128 are kept.
Statement Database::Prepare(const char* sql) {
    {
        std::scoped_lock lock(kept_mutex_);
        const auto found = kept_.find(sql);
        if (found != kept_.end() && !found->second.lent) return Statement(*this, found->second);
        if (found == kept_.end() && kept_.size() < kMaxKept) {
            sqlite3_stmt* statement = nullptr;
            // Prepared before the map entry is made, so SQL that fails to compile leaves no entry
            // with a null statement behind.
            Check(db_, sqlite3_prepare_v2(db_, sql, -1, &statement, nullptr));
            // The Statement keeps a pointer to this entry. That holds because unordered_map does
            // not move its elements when it grows and entries are not erased before the
            // destructor.
            Kept& kept = kept_[sql];
            kept.statement = statement;
            return Statement(*this, kept);
        }
    }
    return Statement(db_, sql);
}

Statement::Statement(sqlite3* db, const char* sql) : db_(db) {
    Check(db_, sqlite3_prepare_v2(db_, sql, -1, &statement_, nullptr));
}

// Runs with kept_mutex_ already held by Prepare, which makes finding an entry free and marking it
// lent one step. Locking here again would deadlock.
Statement::Statement(Database& owner, Database::Kept& kept)
    : db_(owner.db_), statement_(kept.statement), owner_(&owner), kept_(&kept) {
    kept.lent = true;
}

// A moved-from object has both pointers null and reaches sqlite3_finalize(nullptr), which does
// nothing.
Statement::~Statement() {
    if (kept_ == nullptr) {
        sqlite3_finalize(statement_);
        return;
    }
    // Reset ends a half-read query and the locks it holds, but leaves bound values in place, so
    // these are cleared separately. Both come before lent is dropped, as another thread may take
    // the statement from that moment on.
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
    std::scoped_lock lock(owner_->kept_mutex_);
    kept_->lent = false;
}

Statement::Statement(Statement&& other) noexcept
    : db_(other.db_),
      statement_(std::exchange(other.statement_, nullptr)),
      owner_(std::exchange(other.owner_, nullptr)),
      kept_(std::exchange(other.kept_, nullptr)) {}

// Binding has to happen before the first Step; SQLite refuses it on a statement that is under way.
Statement& Statement::Bind(int index, std::int64_t value) {
    Check(db_, sqlite3_bind_int64(statement_, index, value));
    return *this;
}

Statement& Statement::Bind(int index, std::string_view text) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes during the call, so the view may point at a
    // temporary. The length is explicit and no terminator is needed.
    Check(db_, sqlite3_bind_text(statement_, index, text.data(), static_cast<int>(text.size()),
                                 SQLITE_TRANSIENT));
    return *this;
}

Statement& Statement::Bind(int index, const std::vector<unsigned char>& blob) {
    // An empty vector may have a null data(), which SQLite binds as NULL rather than as a blob of
    // length zero.
    Check(db_, sqlite3_bind_blob(statement_, index, blob.data(), static_cast<int>(blob.size()),
                                 SQLITE_TRANSIENT));
    return *this;
}

Statement& Statement::BindNull(int index) {
    Check(db_, sqlite3_bind_null(statement_, index));
    return *this;
}

bool Statement::Step() {
    const int code = sqlite3_step(statement_);
    if (code == SQLITE_ROW) return true;
    if (code == SQLITE_DONE) return false;
    Fail(db_, code);
}

void Statement::Run() {
    // Steps on to SQLITE_DONE, since a statement has only finished its work then; any rows on the
    // way are dropped.
    while (Step()) {
    }
}

std::int64_t Statement::Int(int column) const { return sqlite3_column_int64(statement_, column); }

std::string Statement::Text(int column) const {
    // The text is fetched before its size: the fetch may convert the value to UTF-8, and the size
    // then counts the converted bytes. Using that size keeps embedded zero characters.
    const auto* text = sqlite3_column_text(statement_, column);
    const int size = sqlite3_column_bytes(statement_, column);
    return text != nullptr ? std::string(reinterpret_cast<const char*>(text), size) : std::string();
}

std::vector<unsigned char> Statement::Blob(int column) const {
    // SQLite gives a null pointer for a zero-length blob as well as for NULL, so both come back
    // empty and only IsNull tells them apart.
    const auto* data = static_cast<const unsigned char*>(sqlite3_column_blob(statement_, column));
    const int size = sqlite3_column_bytes(statement_, column);
    return data != nullptr ? std::vector<unsigned char>(data, data + size)
                           : std::vector<unsigned char>();
}

bool Statement::IsNull(int column) const {
    // Ask this before Int, Text or Blob on the same column, because the reported type is undefined
    // once a value was converted.
    return sqlite3_column_type(statement_, column) == SQLITE_NULL;
}

// IMMEDIATE takes the write lock at once, so a busy database shows up here and not halfway through
// the changes. SQLite does not nest BEGIN, so a second Transaction on the same connection throws.
Transaction::Transaction(Database& db) : db_(db) { db_.Execute("BEGIN IMMEDIATE"); }

Transaction::~Transaction() {
    // Calls SQLite directly because a destructor must not throw. The result is ignored: after some
    // errors SQLite has rolled back already, and this then merely fails.
    if (!done_) sqlite3_exec(db_.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
}

void Transaction::Commit() {
    db_.Execute("COMMIT");
    // Reached only when COMMIT succeeded. If it throws, the destructor still rolls back.
    done_ = true;
}

}  // namespace Orvex::Service::detail
