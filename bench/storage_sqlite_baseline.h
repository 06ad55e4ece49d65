// What the sqlite3 library does for the storage benchmarks on the seeded storage file: the
// filtered and sorted rowids of an opening, and the rows of 1000 random ids through one prepared
// statement of 1000 "?".
#pragma once

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace storage_bench {

// The storage's query "(name like s'%99%'){time,d}" written by hand.
constexpr const char* kFilteredIdsSql =
    "select rowid from objects where name like '%99%' escape '\\' order by time desc,rowid desc";

// 1000 ids out of 1..objects, the same for every run.
inline std::vector<long long> RandomIds(std::uint64_t objects) {
    std::mt19937_64 random(7);
    std::uniform_int_distribution<long long> pick(1, static_cast<long long>(objects));
    std::vector<long long> ids(1000);
    for (auto& id : ids) id = pick(random);
    return ids;
}

inline void SelectFilteredIds(benchmark::State& state, const char* database) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(database, &db, SQLITE_OPEN_READONLY, nullptr);
    std::size_t count = 0;
    for (auto _ : state) {
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(db, kFilteredIdsSql, -1, &s, nullptr);
        std::vector<long long> ids;
        while (sqlite3_step(s) == SQLITE_ROW) ids.push_back(sqlite3_column_int64(s, 0));
        sqlite3_finalize(s);
        count = ids.size();
    }
    sqlite3_close(db);
    state.counters["ids"] = static_cast<double>(count);
}

inline void SelectRows(benchmark::State& state, const char* database,
                       const std::vector<long long>& ids) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(database, &db, SQLITE_OPEN_READONLY, nullptr);
    std::string sql =
        "select rowid,uuid,path,name,virname,virtype,level,time,size,status,sent,user from "
        "objects where rowid in (?";
    for (std::size_t i = 1; i < ids.size(); ++i) sql += ",?";
    sql += ")";
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr);
    for (auto _ : state) {
        sqlite3_reset(s);
        for (std::size_t i = 0; i < ids.size(); ++i) {
            sqlite3_bind_int64(s, static_cast<int>(i + 1), ids[i]);
        }
        std::size_t rows = 0;
        while (sqlite3_step(s) == SQLITE_ROW) {
            for (int c = 0; c < 12; ++c) benchmark::DoNotOptimize(sqlite3_column_text(s, c));
            ++rows;
        }
        benchmark::DoNotOptimize(rows);
    }
    sqlite3_finalize(s);
    sqlite3_close(db);
}

}  // namespace storage_bench
