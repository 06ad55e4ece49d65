// The report store through the controller's report manager: a run's report row through its
// states, audit rows of state and settings changes, queries, ranges, deleting and clearing.
#include "service_test_support.h"

#include "basalt/opl/variant_rows.h"
#include "blgate/qb_storage.h"
#include "listrows/row_decoders.h"

#include "com/safearray.h"
#include "com/safearray_view.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace service_test;

// Drives the service through its COM interfaces and checks what its report store then holds. The
// Reports helpers fetch the report manager, create and start tasks, and turn a query into decoded
// records, so a test body reads as a change followed by a query. ReportPages adds sort keys full
// of ties and gaps, and compares a report read page by page with a fresh report opened for each
// page. Helpers that return a value check with EXPECT, because a gtest ASSERT needs a void
// function; a failed step is recorded and the helper carries on.
class Reports : public ServiceTest {
protected:
    com_ptr<BLGate::IReportManager> Manager() {
        com_ptr<IUnknown> unknown;
        EXPECT_EQ(controller_->GetReportManager(unknown.put()), S_OK);
        com_ptr<BLGate::IReportManager> manager;
        if (unknown) {
            EXPECT_EQ(unknown->QueryInterface(BLGate::IID_IReportManager, manager.put_void()),
                      S_OK);
        }
        return manager;
    }
    std::wstring Create() {
        unique_bstr id;
        EXPECT_EQ(controller_->CreateTask(0x2001, Bstr(L"scan").get(), Bstr(L"").get(), id.put()),
                  S_OK);
        return Text(id);
    }
    // A run is created from the task's id and then started by its own id. The run's id is
    // returned: report rows carry it as rtid, and the task's id as ptid.
    std::wstring Start(const std::wstring& id) {
        unique_bstr run;
        EXPECT_EQ(controller_->CreateTaskRun(Bstr(id).get(), run.put()), S_OK);
        EXPECT_EQ(controller_->StartTaskRun(run.get()), S_OK);
        return Text(run);
    }
    // The task runs of the query.
    std::vector<Orvex::Rpt::TaskRecord> Runs(const wchar_t* query) {
        // Reads in two steps: GetSummary gives the row ids that match the query, GetData the rows
        // for those ids.
        com_ptr<BLGate::IReport> report;
        EXPECT_EQ(Manager()->OpenEventReport(Bstr(query).get(), report.put()), S_OK);
        std::vector<Orvex::Rpt::TaskRecord> records;
        if (!report) return records;
        unique_variant ids;
        EXPECT_EQ(report->GetSummary(ids.put()), S_OK);
        std::vector<long long> read;
        // A query that matches nothing ends here with an empty list and no failure; GetData is not
        // called without ids.
        if (!basalt::opl::VariantToRowIds(*ids.get(), read) || read.empty()) return records;
        unique_variant rows;
        EXPECT_EQ(report->GetData(*ids.get(), rows.put()), S_OK);
        EXPECT_TRUE(Orvex::Rpt::ExtractTaskRecords(*rows.get(), records));
        return records;
    }
    std::vector<Orvex::Rpt::AuditRecord> Audit(const wchar_t* query, LONG first = 0,
                                               LONG count = 1000) {
        com_ptr<BLGate::IReport> report;
        EXPECT_EQ(Manager()->OpenDetectReport(Bstr(query).get(), report.put()), S_OK);
        std::vector<Orvex::Rpt::AuditRecord> records;
        if (!report) return records;
        unique_variant rows;
        EXPECT_EQ(report->GetRecords(first, count, rows.put()), S_OK);
        EXPECT_TRUE(Orvex::Rpt::ExtractAuditRecords(*rows.get(), records));
        return records;
    }
};

// A run's report row follows its states, keeps its statistics and settings, and every state
// change and the settings change leave an audit row.
TEST_F(Reports, RunWritesItsReportAndTheAuditItsChanges) {
    const std::wstring id = Create();
    const std::wstring run = Start(id);
    // Advance(0) brings the started run to state 3 but not to its end, so its row can be read
    // while completion_time is still -1. The later Advance(1000) takes it to state 12 with a real
    // time.
    Advance(0);
    std::vector<Orvex::Rpt::TaskRecord> runs = Runs(L"(){completion_time,d}");
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].rtid, run);
    EXPECT_EQ(runs[0].ptid, id);
    EXPECT_EQ(runs[0].name, L"scan");
    EXPECT_EQ(runs[0].state, 3);
    EXPECT_EQ(runs[0].completion_time, -1);
    Advance(1000);
    runs = Runs(L"");
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].state, 12);
    EXPECT_NE(runs[0].completion_time, -1);

    unique_variant settings;
    EXPECT_EQ(Manager()->GetRunSettings(Bstr(run).get(), settings.put()), S_OK);
    EXPECT_EQ(settings->vt, VT_ARRAY | VT_UI1);
    unique_variant statistics;
    EXPECT_EQ(Manager()->GetRunParams(Bstr(run).get(), statistics.put()), S_OK);
    EXPECT_EQ(Manager()->GetRunParams(Bstr(L"not a run").get(), statistics.put()), E_INVALIDARG);

    unique_variant section;
    // The section is written back just as it was read: a write leaves its audit row even when no
    // value differs.
    ASSERT_EQ(controller_->GetAppSettings(2, section.put()), S_OK);
    ASSERT_EQ(controller_->SetAppSettings(2, *section.get()), S_OK);

    const auto audit = Audit(L"(evttype==i'4098' or evttype==i'8193'){evttime,a}");
    std::vector<std::pair<long, long>> seen;
    for (const auto& record : audit) {
        // The second number depends on the type: 8193 rows give the state entered, 4098 rows the
        // section written. So the 2 in {8193, 2} is a state, and the 2 in {4098, 2} is the section
        // saved above.
        seen.emplace_back(record.evttype,
                          record.evttype == 4098 ? record.section : record.task_state);
    }
    EXPECT_EQ(seen,
              (std::vector<std::pair<long, long>>{{8193, 2}, {8193, 3}, {8193, 12}, {4098, 2}}));
}

// The query text reaches the store only as columns and parameters: a column the list lacks,
// SQL in the text or a malformed text opens nothing.
TEST_F(Reports, QueriesOpenOnlyWithTheListsColumns) {
    // The arguments are the numbers of audit rows, task reports and events of one run: here 5, 3
    // and 0, hence three rows for an unfiltered query.
    ASSERT_EQ(service_->SeedReports(5, 3, 0), S_OK);
    EXPECT_EQ(Runs(L"(name==s'Seeded task 2'){name,a}").size(), 1u);
    const auto sorted = Runs(L"(){name,d}");
    ASSERT_EQ(sorted.size(), 3u);
    EXPECT_EQ(sorted[0].name, L"Seeded task 3");
    // In turn: a column the list does not offer, a statement after a valid query, a bare SQL
    // condition, an unclosed filter, and evttime, which the audit list accepts but the task-run
    // list does not.
    for (const wchar_t* bad : {L"(){rowid,a}", L"(){name,a}; drop table x", L"(1=1){}",
                               L"(name==s'x'", L"(){evttime,d}"}) {
        com_ptr<BLGate::IReport> report;
        EXPECT_EQ(Manager()->OpenEventReport(Bstr(bad).get(), report.put()), E_INVALIDARG)
            << testing::PrintToString(std::wstring(bad));
        EXPECT_FALSE(report);
    }
    com_ptr<BLGate::IReport> run;
    // Two different refusals: an empty run id is a bad argument, while a well-formed id that names
    // no run is reported as not found.
    EXPECT_EQ(Manager()->OpenTaskReport(Bstr(L"").get(), Bstr(L"").get(), run.put()), E_INVALIDARG);
    EXPECT_EQ(Manager()->OpenTaskReport(
                  Bstr(L"").get(), Bstr(L"00000000-0000-4000-8000-00000000abcd").get(), run.put()),
              HRESULT_FROM_WIN32(ERROR_NOT_FOUND));
}

// Ranges of the audit and of one run's events, bounded; negative positions are refused.
TEST_F(Reports, RangesOfTheAuditAndOfOneRun) {
    ASSERT_EQ(service_->SeedReports(250, 0, 40), S_OK);
    EXPECT_EQ(Audit(L"", 0, 100).size(), 100u);
    // A range that runs past the end is cut, not refused: from 200 there are 250 - 200 = 50 rows
    // left of the 100 asked for.
    EXPECT_EQ(Audit(L"", 200, 100).size(), 50u);
    com_ptr<BLGate::IReport> audit;
    ASSERT_EQ(Manager()->OpenDetectReport(nullptr, audit.put()), S_OK);
    LONG count = 0;
    EXPECT_EQ(audit->GetCount(&count), S_OK);
    EXPECT_EQ(count, 250);
    unique_variant rows;
    EXPECT_EQ(audit->GetRecords(-1, 10, rows.put()), E_INVALIDARG);
    EXPECT_EQ(audit->GetRecords(0, -1, rows.put()), E_INVALIDARG);

    com_ptr<BLGate::IReport> run;
    // The run's id is in capitals here and in lower case in ReportPages::kRun; both spellings open
    // the seeded run.
    ASSERT_EQ(
        Manager()->OpenTaskReport(Bstr(L"(severity==i'1'){}").get(),
                                  Bstr(L"00000000-0000-4000-8000-FFFFFFFFFFFF").get(), run.put()),
        S_OK);
    EXPECT_EQ(run->GetCount(&count), S_OK);
    // GetCount counts after filtering: 13 of the 40 seeded events match. The read of ten from
    // position 10 therefore finds 13 - 10 = 3.
    EXPECT_EQ(count, 13);
    ASSERT_EQ(run->GetRecords(10, 10, rows.put()), S_OK);
    std::vector<Orvex::Rpt::TaskDetailRecord> events;
    ASSERT_TRUE(Orvex::Rpt::ExtractTaskDetailRecords(*rows.get(), events));
    EXPECT_EQ(events.size(), 3u);
}

// Deleting and clearing task reports skip the runs in progress; clearing the audit leaves the
// row that tells of it.
TEST_F(Reports, DeleteSkipsRunningTasksAndClearingTheAuditIsJournalled) {
    ASSERT_EQ(service_->SeedReports(3, 2, 0), S_OK);
    const std::wstring run = Start(Create());
    Advance(0);
    ASSERT_EQ(Runs(L"").size(), 3u);
    com_ptr<BLGate::IReport> report;
    ASSERT_EQ(Manager()->OpenEventReport(nullptr, report.put()), S_OK);
    unique_variant ids;
    // All three ids are passed on, the running one included. The deletion still succeeds: a run in
    // progress is passed over, not treated as an error.
    ASSERT_EQ(report->GetSummary(ids.put()), S_OK);
    ASSERT_EQ(report->DeleteRecords(*ids.get()), S_OK);
    auto left = Runs(L"");
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].rtid, run);
    unique_variant none;
    // An empty variant is no list of ids; it is refused rather than taken to mean all rows.
    EXPECT_EQ(report->DeleteRecords(*none.get()), E_INVALIDARG);

    com_ptr<BLGate::IReport> audit;
    ASSERT_EQ(Manager()->OpenDetectReport(nullptr, audit.put()), S_OK);
    ASSERT_EQ(audit->Clear(), S_OK);
    const auto after = Audit(L"");
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0].evttype, 4118);
}

// Reads that go on from where the one before ended give the rows a read from the same position
// by itself gives: over repeated and missing keys, both ways, with a filter, for the audit and
// for one run's events, and after rows were deleted or added between reads.
class ReportPages : public Reports {
protected:
    static constexpr const wchar_t* kRun = L"00000000-0000-4000-8000-ffffffffffff";

    // Makes sort keys that cannot order the rows by themselves. In the audit, row 10 gets evttime
    // 10 % 7 = 3 and no name, as 10 divides by 5; row 22 gets no time, as it divides by 11, and
    // the name 'task 9' from 22 % 13. With seven times and thirteen names for 120 rows, page
    // borders fall among equal or missing keys.
    void SetUp() override {
        Reports::SetUp();
        ASSERT_EQ(service_->SeedReports(120, 0, 60), S_OK);
        // Times and names repeat and some are missing; written by a connection of its own.
        Plain("audit",
              "update report set evttime=case when rowid%11=0 then null else rowid%7 end,"
              "task_name=case when rowid%5=0 then null else 'task '||(rowid%13) end");
        // Four different times for 60 events: about 13 share each one, more than a page of 7
        // holds.
        Plain("runevents",
              "update report set evttime=case when rowid%9=0 then null else rowid%4 end,"
              "objname=case when rowid%6=0 then null else objname end");
    }
    // Changes a store file through a second SQLite connection, so the service's open reports meet
    // rows that changed without passing through them.
    void Plain(const char* database, const char* sql) {
        sqlite3* db = nullptr;
        const auto file = root() / "data" / "reports" / (std::string(database) + ".db");
        ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
        // Waits up to ten seconds for a lock the service holds on the file, where SQLite would
        // otherwise fail with SQLITE_BUSY at once.
        sqlite3_busy_timeout(db, 10000);
        EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql;
        sqlite3_close(db);
    }
    com_ptr<BLGate::IReport> Open(bool audit, const wchar_t* query) {
        com_ptr<BLGate::IReport> report;
        const auto manager = Manager();
        EXPECT_EQ(audit
                      ? manager->OpenDetectReport(Bstr(query).get(), report.put())
                      : manager->OpenTaskReport(Bstr(query).get(), Bstr(kRun).get(), report.put()),
                  S_OK);
        return report;
    }
    // The row ids of one read.
    static std::vector<long long> Page(BLGate::IReport& report, bool audit, LONG first,
                                       LONG count) {
        unique_variant rows;
        EXPECT_EQ(report.GetRecords(first, count, rows.put()), S_OK);
        return Ids(*rows.get(), audit);
    }
    // The row id tells rows apart even when their times and names are equal, so comparing ids also
    // compares the order among ties. The two lists have different record types, each with its own
    // decoder.
    static std::vector<long long> Ids(const VARIANT& rows, bool audit) {
        std::vector<long long> ids;
        if (audit) {
            std::vector<Orvex::Rpt::AuditRecord> records;
            EXPECT_TRUE(Orvex::Rpt::ExtractAuditRecords(rows, records));
            for (const auto& record : records) ids.push_back(record.rowid());
        } else {
            std::vector<Orvex::Rpt::TaskDetailRecord> records;
            EXPECT_TRUE(Orvex::Rpt::ExtractTaskDetailRecords(rows, records));
            for (const auto& record : records) ids.push_back(record.rowid());
        }
        return ids;
    }
    // The read at first by a report opened for it alone.
    std::vector<long long> Alone(bool audit, const wchar_t* query, LONG first, LONG count) {
        // A fresh report has no earlier read to go on from, so its page is the reference for the
        // continued reads. A failed open gives an empty list.
        const auto report = Open(audit, query);
        return report ? Page(*report, audit, first, count) : std::vector<long long>();
    }
    static void Delete(BLGate::IReport& report, const std::vector<long long>& ids) {
        platform::safearray_builder builder;
        EXPECT_EQ(builder.create(VT_VARIANT, ids.size()), S_OK);
        for (std::size_t i = 0; i < ids.size(); ++i) {
            basalt::opl::RowIdToVariant(ids[i], &builder.data<VARIANT>()[i]);
        }
        unique_variant request;
        EXPECT_EQ(builder.move_into(request.get()), S_OK);
        EXPECT_EQ(report.DeleteRecords(*request.get()), S_OK);
    }
};

TEST_F(ReportPages, PagesInTurnEqualPagesReadAlone) {
    const struct {
        bool audit;
        const wchar_t* query;
    } cases[] = {
        {true, L""},
        {true, L"(){evttime,d}"},
        {true, L"(){evttime,a}"},
        {true, L"(){task_name,a}"},
        {true, L"(){task_name,d}"},
        {true, L"(section>=i'3' and section<=i'7'){evttime,d}"},
        {true, L"(section>=i'3'){task_name,a}"},
        {false, L"(){evttime,d}"},
        {false, L"(severity!=i'1'){objname,a}"},
    };
    for (const auto& c : cases) {
        for (const LONG size : {7, 25}) {
            SCOPED_TRACE(testing::PrintToString(std::wstring(c.query)) + " by " +
                         std::to_string(size));
            const auto report = Open(c.audit, c.query);
            ASSERT_TRUE(report);
            LONG count = 0;
            ASSERT_EQ(report->GetCount(&count), S_OK);
            std::vector<long long> all;
            // Runs to count + size so that one read starts at or past the end. With 120 rows by 7,
            // the read at 119 gives one row and the read at 126 none; by 25, the read at 100 gives
            // 20 rows and the read at 125 none.
            for (LONG first = 0; first < count + size; first += size) {
                const auto page = Page(*report, c.audit, first, size);
                EXPECT_EQ(page, Alone(c.audit, c.query, first, size)) << "at " << first;
                all.insert(all.end(), page.begin(), page.end());
            }
            EXPECT_EQ(all.size(), static_cast<std::size_t>(count));
            std::sort(all.begin(), all.end());
            // Together with the size check above this rules out skipped rows too: count ids, all
            // different, are all the rows.
            EXPECT_EQ(std::unique(all.begin(), all.end()), all.end()) << "a row read twice";
        }
    }
}

TEST_F(ReportPages, RowsDeletedOrAddedBetweenReads) {
    // The second round runs on the store the first one left, with three rows deleted and three
    // added. The added rows have section 5 and pass its filter.
    for (const wchar_t* query : {L"(){evttime,d}", L"(section!=i'2'){task_name,a}"}) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(query)));
        const auto report = Open(true, query);
        ASSERT_TRUE(report);
        const auto first = Page(*report, true, 0, 10);
        const auto second = Page(*report, true, 10, 10);
        ASSERT_EQ(second.size(), 10u);
        // One row already read and two ahead, through the report itself.
        const auto ahead = Alone(true, query, 20, 10);
        ASSERT_EQ(ahead.size(), 10u);
        // Removes the rows at positions 3, 20 and 25. Of the rows before position 20 one is gone,
        // and so is the next one ahead, so position 20 now holds the row that was at 22. A report
        // that simply went on after the last row it read would start with the one that was at 21.
        Delete(*report, {first[3], ahead[0], ahead[5]});
        EXPECT_EQ(Page(*report, true, 20, 10), Alone(true, query, 20, 10));
        EXPECT_EQ(Page(*report, true, 30, 10), Alone(true, query, 30, 10));
        // Rows added by another connection.
        Plain("audit",
              "insert into report(evttime,task_name,section) values(3,'task 4',5),(6,null,5),"
              "(null,'task 0',5)");
        // The added keys tie with existing ones. In the first round 6 is the highest time, so that
        // row sorts before position 40 and pushes later rows along by one; going on from the last
        // row read would then be off.
        EXPECT_EQ(Page(*report, true, 40, 10), Alone(true, query, 40, 10));
        EXPECT_EQ(Page(*report, true, 50, 10), Alone(true, query, 50, 10));
    }
}

// Threads reading the same report in turns of their own get the rows each read gives alone.
TEST_F(ReportPages, ThreadsReadingOneReport) {
    const wchar_t* query = L"(){task_name,d}";
    std::vector<std::vector<long long>> expected;
    for (LONG first = 0; first < 120; first += 9) expected.push_back(Alone(true, query, first, 9));
    const auto report = Open(true, query);
    ASSERT_TRUE(report);
    // The rows are decoded once the threads are done: the records' constructor reads the clock.
    std::vector<std::vector<unique_variant>> read(3);
    std::vector<std::thread> threads;
    // The three lists exist before the first thread starts and the outer vector does not grow, so
    // the references stay valid. Each thread writes to its own list, which needs no lock.
    for (auto& pages : read) {
        threads.emplace_back([&report, &pages] {
            for (LONG first = 0; first < 120; first += 9) {
                unique_variant rows;
                // A failed read is left out rather than checked here; that thread's list is then
                // too short and the comparison after the join fails.
                if (report->GetRecords(first, 9, rows.put()) == S_OK) {
                    pages.push_back(std::move(rows));
                }
            }
        });
    }
    for (auto& thread : threads) thread.join();
    for (const auto& pages : read) {
        std::vector<std::vector<long long>> ids;
        for (const auto& rows : pages) ids.push_back(Ids(*rows.get(), true));
        EXPECT_EQ(ids, expected);
    }
}

// The rows a read gives are the rows the record converter makes of the same records: element
// for element, with texts of every kind (empty, ASCII, Cyrillic) and integers of every width.
TEST_F(ReportPages, RowsAreTheConvertersRows) {
    // The values sit at limits: 5000000000 does not fit in 32 bits, 4294967295 is the largest
    // unsigned 32-bit number and turns negative if read as signed, and the bytes c0 c1 are not
    // valid UTF-8, so btrace must come through unconverted.
    Plain("audit",
          "update report set task_name='Задача '||rowid,objname=null,username='user',"
          "kbid='KB'||rowid,btrace=cast(x'c0c1' as text),block_till=5000000000,errcode=4294967295 "
          "where rowid<=3");
    const auto report = Open(true, L"(){task_name,d}");
    ASSERT_TRUE(report);
    unique_variant rows;
    ASSERT_EQ(report->GetRecords(0, 20, rows.put()), S_OK);
    std::vector<Orvex::Rpt::AuditRecord> records;
    ASSERT_TRUE(Orvex::Rpt::ExtractAuditRecords(*rows.get(), records));
    ASSERT_EQ(records.size(), 20u);
    // In descending order the Cyrillic names come before the seeded 'task' ones, as their UTF-8
    // bytes are higher, and 3 leads the three changed rows.
    EXPECT_EQ(records[0].task_name, L"Задача 3");
    EXPECT_EQ(records[0].kbid, "KB3");
    EXPECT_EQ(records[0].btrace, "\xC0\xC1");
    EXPECT_EQ(records[0].block_till, 5000000000LL);
    EXPECT_EQ(records[0].errcode, 4294967295UL);
    EXPECT_EQ(records[0].username, L"user");

    // The page is a one-dimensional array of variants, each holding a row that is itself such an
    // array. The expected row is made by packing the decoded record again.
    platform::safearray_view page;
    ASSERT_EQ(page.open(rows->parray, 1, sizeof(VARIANT), VT_VARIANT), S_OK);
    for (std::size_t i = 0; i < records.size(); ++i) {
        SCOPED_TRACE("row " + std::to_string(i));
        unique_variant expected;
        ASSERT_TRUE(Orvex::Rpt::RecordToRow(records[i], expected.get()));
        platform::safearray_view want;
        platform::safearray_view got;
        ASSERT_EQ(want.open(expected->parray, 1, sizeof(VARIANT), VT_VARIANT), S_OK);
        ASSERT_EQ(got.open(page.data<VARIANT>()[i].parray, 1, sizeof(VARIANT), VT_VARIANT), S_OK);
        ASSERT_EQ(got.size(), want.size());
        for (std::size_t e = 0; e < want.size(); ++e) {
            const VARIANT& a = want.data<VARIANT>()[e];
            const VARIANT& b = got.data<VARIANT>()[e];
            ASSERT_EQ(b.vt, a.vt) << "element " << e;
            if (a.vt == VT_BSTR) {
                // The length comes from SysStringLen, so a text with a zero character inside is
                // compared whole and a null BSTR counts as empty.
                EXPECT_EQ(std::wstring(b.bstrVal, SysStringLen(b.bstrVal)),
                          std::wstring(a.bstrVal, SysStringLen(a.bstrVal)))
                    << "element " << e;
            } else if (a.vt != (VT_ARRAY | VT_UI1) && a.vt != (VT_ARRAY | VT_I1)) {
                // llVal spans eight bytes, so for narrower integers the bytes above them must
                // agree too. Byte arrays are kept out: there the union holds pointers, which
                // differ even between equal arrays, so for them the type alone is compared.
                EXPECT_EQ(b.llVal, a.llVal) << "element " << e;
            }
        }
    }
}

}  // namespace
