// The audit journal's records read newest first in pages of a given size: through the stand-in's
// IReport ranges, and with the sqlite3 library alone (every column of every row as the type it
// holds, each page's statements starting after the last row of the one before).
#pragma once

#include "blgate/qb_storage.h"

#include "com/owners.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace bench_audit {

// Opens the journal sorted by time, newest first, and reads every page; the rows read.
inline std::size_t ReadAuditPages(BLGate::IReportManager& manager, LONG page) {
    platform::unique_bstr query(SysAllocString(L"(){evttime,d}"));
    platform::com_ptr<BLGate::IReport> report;
    if (FAILED(manager.OpenDetectReport(query.get(), report.put()))) std::abort();
    LONG count = 0;
    if (FAILED(report->GetCount(&count))) std::abort();
    std::size_t read = 0;
    for (LONG first = 0; first < count; first += page) {
        platform::unique_variant rows;
        if (FAILED(report->GetRecords(first, page, rows.put()))) std::abort();
        read += rows->parray->rgsabound[0].cElements;
    }
    return read;
}

inline sqlite3* OpenPlain(const std::filesystem::path& file) {
    sqlite3* db = nullptr;
    if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) std::abort();
    sqlite3_busy_timeout(db, 10000);
    return db;
}

// Reads every column of the row as the type it holds; the row's rowid and time.
inline void ReadColumns(sqlite3_stmt* s, sqlite3_int64& rowid, sqlite3_int64& time,
                        int time_column) {
    const int columns = sqlite3_column_count(s);
    for (int c = 0; c < columns; ++c) {
        if (sqlite3_column_type(s, c) == SQLITE_TEXT) {
            benchmark::DoNotOptimize(sqlite3_column_text(s, c));
        } else {
            benchmark::DoNotOptimize(sqlite3_column_int64(s, c));
        }
    }
    rowid = sqlite3_column_int64(s, 0);
    time = sqlite3_column_int64(s, time_column);
}

inline int TimeColumn(sqlite3_stmt* s) {
    for (int c = 0; c < sqlite3_column_count(s); ++c) {
        if (std::string(sqlite3_column_name(s, c)) == "evttime") return c;
    }
    std::abort();
}

inline sqlite3_int64 CountRows(sqlite3* db) {
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, "select count(*) from report", -1, &s, nullptr);
    sqlite3_step(s);
    const sqlite3_int64 count = sqlite3_column_int64(s, 0);
    sqlite3_finalize(s);
    return count;
}

// Each page after the first: the rows of the last row's time with lower rowids, then the rows
// of earlier times (a row value comparison would scan all rows of one time).
class AuditPages {
public:
    AuditPages(const std::filesystem::path& file, sqlite3_int64 page)
        : db_(OpenPlain(file)), page_(page) {
        sqlite3_prepare_v2(db_,
                           "select rowid,* from report order by evttime desc,rowid desc limit ?",
                           -1, &first_, nullptr);
        sqlite3_prepare_v2(db_,
                           "select rowid,* from report where evttime=? and rowid<? order by "
                           "rowid desc limit ?",
                           -1, &sameTime_, nullptr);
        sqlite3_prepare_v2(db_,
                           "select rowid,* from report where evttime<? order by evttime "
                           "desc,rowid desc limit ?",
                           -1, &earlier_, nullptr);
        timeColumn_ = TimeColumn(first_);
    }
    AuditPages(const AuditPages&) = delete;
    AuditPages& operator=(const AuditPages&) = delete;
    ~AuditPages() {
        sqlite3_finalize(first_);
        sqlite3_finalize(sameTime_);
        sqlite3_finalize(earlier_);
        sqlite3_close(db_);
    }

    // Counts the rows, then reads them all page by page; the rows read.
    std::size_t ReadAll() {
        const sqlite3_int64 count = CountRows(db_);
        std::size_t read = 0;
        sqlite3_int64 rowid = 0;
        sqlite3_int64 time = 0;
        for (sqlite3_int64 first = 0; first < count; first += page_) {
            sqlite3_int64 got = 0;
            auto step = [&](sqlite3_stmt* page) {
                while (sqlite3_step(page) == SQLITE_ROW) {
                    ReadColumns(page, rowid, time, timeColumn_);
                    ++got;
                }
            };
            if (first == 0) {
                sqlite3_reset(first_);
                sqlite3_bind_int64(first_, 1, page_);
                step(first_);
            } else {
                const sqlite3_int64 last_time = time;
                sqlite3_reset(sameTime_);
                sqlite3_bind_int64(sameTime_, 1, last_time);
                sqlite3_bind_int64(sameTime_, 2, rowid);
                sqlite3_bind_int64(sameTime_, 3, page_);
                step(sameTime_);
                if (got < page_) {
                    sqlite3_reset(earlier_);
                    sqlite3_bind_int64(earlier_, 1, last_time);
                    sqlite3_bind_int64(earlier_, 2, page_ - got);
                    step(earlier_);
                }
            }
            read += static_cast<std::size_t>(got);
        }
        return read;
    }

private:
    sqlite3* db_;
    sqlite3_int64 page_;
    sqlite3_stmt* first_ = nullptr;
    sqlite3_stmt* sameTime_ = nullptr;
    sqlite3_stmt* earlier_ = nullptr;
    int timeColumn_ = 0;
};

}  // namespace bench_audit
