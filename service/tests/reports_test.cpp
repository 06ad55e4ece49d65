// The report store through the controller's report manager: a run's report row through its
// states, audit rows of state and settings changes, queries, ranges, deleting and clearing.
#include "service_test_support.h"

#include "basalt/opl/variant_rows.h"
#include "blgate/qb_storage.h"
#include "listrows/row_decoders.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace service_test;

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
    std::wstring Start(const std::wstring& id) {
        unique_bstr run;
        EXPECT_EQ(controller_->CreateTaskRun(Bstr(id).get(), run.put()), S_OK);
        EXPECT_EQ(controller_->StartTaskRun(run.get()), S_OK);
        return Text(run);
    }
    // The task runs of the query.
    std::vector<Orvex::Rpt::TaskRecord> Runs(const wchar_t* query) {
        com_ptr<BLGate::IReport> report;
        EXPECT_EQ(Manager()->OpenEventReport(Bstr(query).get(), report.put()), S_OK);
        std::vector<Orvex::Rpt::TaskRecord> records;
        if (!report) return records;
        unique_variant ids;
        EXPECT_EQ(report->GetSummary(ids.put()), S_OK);
        std::vector<long long> read;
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
    ASSERT_EQ(controller_->GetAppSettings(2, section.put()), S_OK);
    ASSERT_EQ(controller_->SetAppSettings(2, *section.get()), S_OK);

    const auto audit = Audit(L"(evttype==i'4098' or evttype==i'8193'){evttime,a}");
    std::vector<std::pair<long, long>> seen;
    for (const auto& record : audit) {
        seen.emplace_back(record.evttype,
                          record.evttype == 4098 ? record.section : record.task_state);
    }
    EXPECT_EQ(seen,
              (std::vector<std::pair<long, long>>{{8193, 2}, {8193, 3}, {8193, 12}, {4098, 2}}));
}

// The query text reaches the store only as columns and parameters: a column the list lacks,
// SQL in the text or a malformed text opens nothing.
TEST_F(Reports, QueriesOpenOnlyWithTheListsColumns) {
    ASSERT_EQ(service_->SeedReports(5, 3, 0), S_OK);
    EXPECT_EQ(Runs(L"(name==s'Seeded task 2'){name,a}").size(), 1u);
    const auto sorted = Runs(L"(){name,d}");
    ASSERT_EQ(sorted.size(), 3u);
    EXPECT_EQ(sorted[0].name, L"Seeded task 3");
    for (const wchar_t* bad : {L"(){rowid,a}", L"(){name,a}; drop table x", L"(1=1){}",
                               L"(name==s'x'", L"(){evttime,d}"}) {
        com_ptr<BLGate::IReport> report;
        EXPECT_EQ(Manager()->OpenEventReport(Bstr(bad).get(), report.put()), E_INVALIDARG)
            << testing::PrintToString(std::wstring(bad));
        EXPECT_FALSE(report);
    }
    com_ptr<BLGate::IReport> run;
    EXPECT_EQ(Manager()->OpenTaskReport(Bstr(L"").get(), Bstr(L"").get(), run.put()), E_INVALIDARG);
    EXPECT_EQ(Manager()->OpenTaskReport(
                  Bstr(L"").get(), Bstr(L"00000000-0000-4000-8000-00000000abcd").get(), run.put()),
              HRESULT_FROM_WIN32(ERROR_NOT_FOUND));
}

// Ranges of the audit and of one run's events, bounded; negative positions are refused.
TEST_F(Reports, RangesOfTheAuditAndOfOneRun) {
    ASSERT_EQ(service_->SeedReports(250, 0, 40), S_OK);
    EXPECT_EQ(Audit(L"", 0, 100).size(), 100u);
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
    ASSERT_EQ(
        Manager()->OpenTaskReport(Bstr(L"(severity==i'1'){}").get(),
                                  Bstr(L"00000000-0000-4000-8000-FFFFFFFFFFFF").get(), run.put()),
        S_OK);
    EXPECT_EQ(run->GetCount(&count), S_OK);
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
    ASSERT_EQ(report->GetSummary(ids.put()), S_OK);
    ASSERT_EQ(report->DeleteRecords(*ids.get()), S_OK);
    auto left = Runs(L"");
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].rtid, run);
    unique_variant none;
    EXPECT_EQ(report->DeleteRecords(*none.get()), E_INVALIDARG);

    com_ptr<BLGate::IReport> audit;
    ASSERT_EQ(Manager()->OpenDetectReport(nullptr, audit.put()), S_OK);
    ASSERT_EQ(audit->Clear(), S_OK);
    const auto after = Audit(L"");
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0].evttype, 4118);
}

}  // namespace
