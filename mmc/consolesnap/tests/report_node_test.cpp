// The journals group and its two report nodes in the console host against the service as a
// child process holding audit records, task reports and one run with events, with a stand-in
// of the list control registered under its class id.
#include "report_node.h"

#include "log_node.h"
#include "orvex_snapin.h"
#include "qb_list_standin.h"
#include "report_pages.h"
#include "rtp_task_fixture.h"
#include "snapcore_test_support.h"
#include "static_node.h"

#include "basalt/opl/variant_rows.h"
#include "connector/connector.h"
#include "listrows/row_decoders.h"
#include "ui_host/describe.h"
#include "ui_host/display_list.h"
#include "ui_host/modal_loop.h"

#include "com/activation.h"
#include "com/objbase.h"
#include "mmc/console_host.h"
#include "testing/child_process.h"
#include "testing/temporary_registry.h"
#include "testing/ui/dialog_driver.h"
#include "testing/ui/sheet_driver.h"
#include "testing/ui/ui_script.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using platform::com_ptr;
using platform::testing::ui::DialogDriver;
using platform::testing::ui::UiScript;
using snapcore_test::Pump;
using snapcore_test::QBListStandIn;

std::string Utf8(const std::wstring& text) { return snapcore_test::Utf8(text); }

// The list stand-in with the report calls recorded and answers a test sets.
class ReportListStandIn final : public platform::RefCounted<Orvex::IQBList2> {
public:
    HRESULT Init(long type, IUnknown* callback, VARIANT, BSTR sorting, VARIANT) noexcept override {
        if (callback == nullptr ||
            FAILED(callback->QueryInterface(Orvex::IID_IQBDataRetriever, source.put_void()))) {
            return E_INVALIDARG;
        }
        calls.push_back(L"Init " + std::to_wstring(type) + L" " +
                        std::wstring(platform::BstrView(sorting)));
        return S_OK;
    }
    HRESULT SetNewData(VARIANT value) noexcept override {
        ids.clear();
        basalt::opl::VariantToRowIds(value, ids);
        calls.push_back(L"SetNewData " + std::to_wstring(ids.size()));
        return S_OK;
    }
    HRESULT SetNewCount(long count) noexcept override {
        calls.push_back(L"SetNewCount " + std::to_wstring(count));
        return S_OK;
    }
    HRESULT Deinit(VARIANT*, BSTR* sorting, VARIANT*) noexcept override {
        calls.push_back(L"Deinit");
        source.reset();
        if (sorting != nullptr) *sorting = SysAllocString(L"");
        return S_OK;
    }
    HRESULT GetSelectedIDs(VARIANT* out) noexcept override {
        return QBListStandIn::MakeIds({}, out);
    }
    HRESULT GetSelectedItemCount(long* count) noexcept override {
        *count = 0;
        return S_OK;
    }
    HRESULT GetAllIDs(VARIANT* out) noexcept override { return QBListStandIn::MakeIds(ids, out); }
    HRESULT ShowFilterDialog(int* result, VARIANT*, BSTR* filter) noexcept override {
        *result = 1;
        *filter = SysAllocString(nextFilter.c_str());
        return S_OK;
    }
    HRESULT ClearFilter() noexcept override { return S_OK; }
    HRESULT GetCurrentSorting(BSTR* sorting) noexcept override {
        *sorting = SysAllocString(L"");
        return S_OK;
    }
    HRESULT GetOriginalPathByID(VARIANT, BSTR*, BSTR*) noexcept override { return E_NOTIMPL; }
    HRESULT ExportReport() noexcept override {
        calls.push_back(L"ExportReport");
        return exportResult;
    }
    HRESULT OpenLatestTaskReport2(BSTR task, BSTR run, long type) noexcept override {
        calls.push_back(L"OpenLatestTaskReport2 " + std::wstring(platform::BstrView(task)) + L" " +
                        std::wstring(platform::BstrView(run)) + L" " + std::to_wstring(type));
        return latestResult;
    }

    std::vector<std::wstring> calls;
    com_ptr<Orvex::IQBDataRetriever> source;
    std::vector<long long> ids;
    std::wstring nextFilter;
    HRESULT exportResult = S_OK;
    HRESULT latestResult = S_OK;
};

std::vector<com_ptr<ReportListStandIn>> g_lists;
// What the next lists answer to OpenLatestTaskReport2.
HRESULT g_latestResult = S_OK;

class ListFactory final : public platform::RefCounted<IClassFactory> {
public:
    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** object) noexcept override {
        if (outer != nullptr) return CLASS_E_NOAGGREGATION;
        auto list = platform::MakeRefCounted<ReportListStandIn>();
        list->latestResult = g_latestResult;
        g_lists.push_back(list);
        return list->QueryInterface(riid, object);
    }
    HRESULT LockServer(BOOL) noexcept override { return S_OK; }
};

HRESULT ListClassObject(REFIID riid, void** object) noexcept {
    static IClassFactory* factory = platform::MakeRefCounted<ListFactory>().detach();
    return factory->QueryInterface(riid, object);
}

constexpr const wchar_t* kEventsRun = L"00000000-0000-4000-8000-FFFFFFFFFFFF";

class ReportDaemon : public platform::testing::ChildProcess {
public:
    ReportDaemon(const std::string& data, const std::vector<std::string>& extra)
        : ChildProcess(SERVICE_DAEMON, Arguments(data, extra)) {}

private:
    static std::vector<std::string> Arguments(const std::string& data,
                                              const std::vector<std::string>& extra) {
        std::vector<std::string> args = {"--data",
                                         data,
                                         "--seed",
                                         "--seed-reports",
                                         "30,5,40",
                                         "--components",
                                         "1,2,3,4,5,10,11,12"};
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    }
};

class ReportNodeTest : public platform::testing::TemporaryRegistryTest {
protected:
    void SetUp() override {
        TemporaryRegistryTest::SetUp();
        std::filesystem::create_directories(root() / "run");
        setenv("XDG_RUNTIME_DIR", (root() / "run").c_str(), 1);
        setenv("XDG_DATA_HOME", (root() / "xdg").c_str(), 1);
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
        daemon_ = std::make_unique<ReportDaemon>((root() / "data").string(), daemonArgs_);
        ASSERT_TRUE(daemon_->Ready());
        platform::RegisterInprocClass(Orvex::CLSID_QBList2, &ListClassObject);
        g_lists.clear();
        g_latestResult = S_OK;
        ASSERT_NO_FATAL_FAILURE(snapcore_test::OpenConnectedConsole(host_, snapin_, view_));
        if (expand_) {
            ASSERT_EQ(view_->Expand(Logs().m_scopeDataItem.ID, true), S_OK);
        }
    }
    void TearDown() override {
        if (host_) host_->Close();
        host_.reset();
        g_lists.clear();
        Pump();
        daemon_.reset();
        CoUninitialize();
        unsetenv("XDG_RUNTIME_DIR");
        unsetenv("XDG_DATA_HOME");
        TemporaryRegistryTest::TearDown();
    }

    Orvex::CLogNode& Logs() const { return *snapin_->Root()->GetLogNode(); }
    Orvex::CReportNode& TaskReports() const { return *Logs().TaskReports(); }
    Orvex::CReportNode& Audit() const { return *Logs().Audit(); }
    ReportListStandIn& List() const { return *g_lists.back(); }

    void Show(Orvex::CReportNode& node) {
        ASSERT_EQ(view_->Select(node.m_scopeDataItem.ID), S_OK) << Utf8(view_->DumpScopeTree());
        Settle();
    }
    void Settle() {
        for (int i = 0; i < 20; ++i) {
            Pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    // The group's properties: the one sheet that opens.
    HWND OpenGroupSheet() {
        EXPECT_EQ(view_->Select(Logs().m_scopeDataItem.ID), S_OK);
        Settle();
        EXPECT_EQ(view_->InvokeVerb(MMC_VERB_PROPERTIES), S_OK);
        Settle();
        const std::vector<HWND> sheets = snapcore_test::VisibleSheets();
        return sheets.size() == 1 ? sheets[0] : nullptr;
    }
    void CloseSheets() {
        for (HWND open_sheet : snapcore_test::VisibleSheets()) DestroyWindow(open_sheet);
        Settle();
    }

    bool expand_ = true;
    std::vector<std::string> daemonArgs_;
    std::unique_ptr<ReportDaemon> daemon_;
    std::unique_ptr<platform::mmc::ConsoleHost> host_;
    Orvex::COrvexSnapIn* snapin_ = nullptr;
    platform::mmc::ConsoleView* view_ = nullptr;
};

std::vector<std::string> MenuLines(const std::vector<platform::mmc::MenuEntry>& entries) {
    std::vector<std::string> lines;
    for (const auto& e : entries) {
        if (e.name.empty()) continue;
        lines.push_back(std::to_string(e.command_id) + " " + Utf8(e.name) +
                        ((e.flags & MF_GRAYED) != 0 ? " grayed" : ""));
    }
    return lines;
}

// The group holds the audit before the task reports; each list opens with its kind's data and
// default sorting, and the status bar counts its rows.
TEST_F(ReportNodeTest, GroupAndListsOpenWithTheirDefaults) {
    const std::string tree = Utf8(view_->DumpScopeTree());
    const auto audit = tree.find("Журнал системного аудита");
    const auto tasks = tree.find("Журналы выполнения задач");
    ASSERT_NE(audit, std::string::npos) << tree;
    ASSERT_NE(tasks, std::string::npos) << tree;
    EXPECT_LT(audit, tasks) << tree;
    EXPECT_TRUE(Logs().Expanded());

    // The seed's 30 records and those of the seeded tasks' states and settings.
    Show(Audit());
    ASSERT_EQ(g_lists.size(), 1u) << Utf8(view_->DumpResultPane());
    ASSERT_EQ(List().calls.size(), 2u);
    EXPECT_EQ(List().calls[0], L"Init 4 evttime,d");
    const long records = std::wcstol(List().calls[1].c_str() + 12, nullptr, 10);
    EXPECT_GE(records, 30);
    EXPECT_EQ(List().calls[1], L"SetNewCount " + std::to_wstring(records));
    EXPECT_EQ(Audit().QueryText(), L"(){evttime,d}");
    EXPECT_EQ(Utf8(view_->StatusText()), "|Всего записей: " + std::to_string(records) + "|");

    // The seed's 5 reports and its run with events, and the seeded tasks' runs.
    Show(TaskReports());
    ASSERT_EQ(g_lists.size(), 2u);
    EXPECT_EQ(g_lists[0]->calls.back(), L"Deinit");
    const std::size_t reports = List().ids.size();
    EXPECT_GE(reports, 6u);
    EXPECT_EQ(List().calls, (std::vector<std::wstring>{L"Init 2 completion_time,d",
                                                       L"SetNewData " + std::to_wstring(reports)}));
    EXPECT_EQ(Utf8(view_->StatusText()), "|Всего записей: " + std::to_string(reports) + "|");

    // A filter goes between the parentheses; a sorting the list has no column for gives way to
    // the default.
    platform::unique_bstr filter(SysAllocString(L"name==s'Seeded task 2'"));
    ASSERT_EQ(List().source->SetFilter(filter.get()), S_OK);
    Settle();
    EXPECT_EQ(List().ids.size(), 1u);
    EXPECT_EQ(TaskReports().QueryText(), L"(name==s'Seeded task 2'){completion_time,d}");
    for (const wchar_t* sorting : {L"name,a", L"rowid,a", L"name,a){} or (1", L"evttime,d"}) {
        platform::unique_bstr text(SysAllocString(sorting));
        ASSERT_EQ(List().source->SetSorting(text.get()), S_OK);
        Settle();
        EXPECT_EQ(view_->PaneKind(), platform::mmc::ResultPaneKind::Control) << Utf8(sorting);
    }
    EXPECT_EQ(TaskReports().QueryText(), L"(name==s'Seeded task 2'){completion_time,d}");
}

// Rows by id and by range, the slots each node reads, and the data source's refusals.
TEST_F(ReportNodeTest, RowsByIdAndByRange) {
    Show(TaskReports());
    Orvex::IQBDataRetriever* source = List().source.get();
    ASSERT_NE(source, nullptr);
    platform::unique_variant ids;
    ASSERT_EQ(QBListStandIn::MakeIds({List().ids[0], List().ids[1]}, ids.put()), S_OK);
    platform::unique_variant rows;
    ASSERT_EQ(source->GetRows(*ids.get(), rows.put()), S_OK);
    std::vector<Orvex::Rpt::TaskRecord> records;
    ASSERT_TRUE(Orvex::Rpt::ExtractTaskRecords(*rows.get(), records));
    EXPECT_EQ(records.size(), 2u);
    EXPECT_EQ(source->GetRows(*ids.get(), nullptr), E_INVALIDARG);
    EXPECT_EQ(source->ProcessItems(1, *ids.get()), S_OK);
    EXPECT_EQ(source->ProcessItems(2, *ids.get()), S_OK);

    // Unknown task: E_FAIL, the output untouched.
    platform::unique_variant info;
    platform::unique_bstr unknown(SysAllocString(L"{12345678-1234-1234-1234-123456789012}"));
    EXPECT_EQ(source->GetTaskInfo(unknown.get(), info.put()), E_FAIL);
    EXPECT_EQ(info->vt, VT_EMPTY);

    // The detailed report of one run lives in slot 1; its range comes from there.
    long count = 0;
    platform::unique_variant statistics;
    platform::unique_variant settings;
    platform::unique_bstr run(SysAllocString(kEventsRun));
    platform::unique_bstr query(SysAllocString(L"(){}"));
    ASSERT_EQ(
        source->OpenTaskReport(run.get(), query.get(), &count, statistics.put(), settings.put()),
        S_OK);
    EXPECT_EQ(count, 40);
    rows.reset();
    ASSERT_EQ(source->GetRowsByRange(35, 10, rows.put()), S_OK);
    std::vector<Orvex::Rpt::TaskDetailRecord> events;
    ASSERT_TRUE(Orvex::Rpt::ExtractTaskDetailRecords(*rows.get(), events));
    EXPECT_EQ(events.size(), 5u);
    EXPECT_EQ(view_->StatusBar().left, L"") << "the loading text is gone";

    // A malformed or empty run id is refused before anything changes.
    for (const wchar_t* bad : {L"", L"not-a-guid", L"{1234"}) {
        long untouched = 77;
        platform::unique_variant first;
        platform::unique_bstr text(SysAllocString(bad));
        EXPECT_EQ(source->OpenTaskReport(text.get(), query.get(), &untouched, first.put(), nullptr),
                  E_INVALIDARG)
            << Utf8(bad);
        EXPECT_EQ(untouched, 77);
        EXPECT_EQ(first->vt, VT_EMPTY);
    }
    EXPECT_EQ(source->OpenTaskReport(nullptr, query.get(), nullptr, nullptr, nullptr),
              E_INVALIDARG);
    rows.reset();
    EXPECT_EQ(source->GetRowsByRange(0, 5, rows.put()), S_OK) << "slot 1 kept its report";

    // Hiding the node resets slot 1: the range then fails with text 231.
    Show(Audit());
    {
        UiScript script;
        script.AnswerMessageBox(IDOK);
        platform::unique_variant none;
        EXPECT_TRUE(FAILED(TaskReports().GetRowsByRange(0, 5, none.put())));
        ASSERT_EQ(script.asked().size(), 1u);
        EXPECT_NE(Utf8(script.asked()[0]).find("Не удалось получить данные."), std::string::npos);
    }
    // The audit reads its own slot.
    rows.reset();
    ASSERT_EQ(List().source->GetRowsByRange(0, 10, rows.put()), S_OK);
    std::vector<Orvex::Rpt::AuditRecord> audit;
    ASSERT_TRUE(Orvex::Rpt::ExtractAuditRecords(*rows.get(), audit));
    EXPECT_EQ(audit.size(), 10u);
}

// A range request waits for the worker without pumping; with the service gone the wait still
// ends, with a failure and the output untouched.
TEST_F(ReportNodeTest, RangeRequestEndsWhenTheServiceIsGone) {
    Show(Audit());
    ASSERT_FALSE(g_lists.empty());
    daemon_.reset();
    platform::unique_variant rows;
    EXPECT_TRUE(FAILED(List().source->GetRowsByRange(0, 10, rows.put())));
    EXPECT_EQ(rows->vt, VT_EMPTY);
    // A closed connection releases the waiter the same way.
    Orvex::CBLConnector& connector = *snapin_->Root()->GetConnection().Connector();
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(event, nullptr);
    connector.GetReportRecords(nullptr, event, 2, 0, 10);
    EXPECT_EQ(WaitForSingleObject(event, 30000), WAIT_OBJECT_0);
    CloseHandle(event);
}

// A failing row request shows the message view once; the rebuild after it loads again.
TEST_F(ReportNodeTest, FailedRequestShowsTheMessageViewOnceThenReloads) {
    Show(Audit());
    ASSERT_EQ(g_lists.size(), 1u);
    platform::unique_variant rows;
    EXPECT_EQ(List().source->GetRowsByRange(-1, 10, rows.put()), E_INVALIDARG);
    EXPECT_EQ(rows->vt, VT_EMPTY);
    Settle();
    EXPECT_EQ(view_->PaneKind(), platform::mmc::ResultPaneKind::MessageView);
    const std::string pane = Utf8(view_->DumpResultPane());
    EXPECT_NE(pane.find("Ошибка создания отчета"), std::string::npos) << pane;
    EXPECT_NE(pane.find("Причина: "), std::string::npos) << pane;
    EXPECT_TRUE(Audit().LoadFailed());
    std::vector<platform::mmc::MenuEntry> entries;
    ASSERT_EQ(view_->ContextMenu(platform::mmc::MenuTarget::ScopeItem, &entries), S_OK);
    EXPECT_EQ(MenuLines(entries),
              (std::vector<std::string>{"32797 &Фильтр... grayed", "32831 С&нять фильтр grayed",
                                        "32844 &Экспортировать журнал... grayed",
                                        "32811 &Очистить grayed"}));

    ASSERT_EQ(Audit().OnRefresh(Audit().GetConsole()), S_OK);
    Settle();
    EXPECT_EQ(view_->PaneKind(), platform::mmc::ResultPaneKind::Control);
    EXPECT_EQ(g_lists.size(), 2u);
    EXPECT_FALSE(Audit().LoadFailed());
}

// Deleting asks with text 466 until the box is ticked; clearing the task reports asks text 333
// once and deletes every id without the second question.
TEST_F(ReportNodeTest, DeleteAndClearTaskReports) {
    Show(TaskReports());
    const std::size_t reports = List().ids.size();
    std::vector<std::wstring> questions;
    {
        UiScript script;
        script.WhenDialog(230, [&](DialogDriver& d) {
            questions.push_back(d.Text(256));
            d.Click(IDCANCEL);
        });
        platform::unique_variant ids;
        ASSERT_EQ(QBListStandIn::MakeIds({List().ids[0]}, ids.put()), S_OK);
        EXPECT_EQ(List().source->ProcessItems(0, *ids.get()), S_OK);
    }
    Settle();
    EXPECT_EQ(g_lists.size(), 1u) << "No posts nothing";
    {
        UiScript script;
        script.WhenDialog(230, [&](DialogDriver& d) {
            questions.push_back(d.Text(256));
            d.Click(295).Click(IDOK);
        });
        platform::unique_variant ids;
        ASSERT_EQ(QBListStandIn::MakeIds({List().ids[0]}, ids.put()), S_OK);
        EXPECT_EQ(List().source->ProcessItems(0, *ids.get()), S_OK);
    }
    Settle();
    EXPECT_EQ(List().ids.size(), reports - 1);
    EXPECT_FALSE(TaskReports().ConfirmDelete());
    ASSERT_EQ(questions.size(), 2u);
    EXPECT_EQ(
        Utf8(questions[0]).substr(0, 50),
        Utf8(L"Вы действительно хотите удалить выбранные отчеты?\n\nПримечание").substr(0, 50));

    std::vector<platform::mmc::MenuEntry> entries;
    ASSERT_EQ(view_->ContextMenu(platform::mmc::MenuTarget::ScopeItem, &entries), S_OK);
    EXPECT_EQ(MenuLines(entries),
              (std::vector<std::string>{"32797 &Фильтр...", "32831 С&нять фильтр grayed",
                                        "32811 &Очистить"}));
    {
        UiScript script;
        script.AnswerMessageBox(IDYES);
        ASSERT_EQ(view_->RunMenuCommand(32811), S_OK);
        ASSERT_EQ(script.asked().size(), 1u);
        EXPECT_NE(Utf8(script.asked()[0]).find("Вы действительно хотите удалить все журналы?"),
                  std::string::npos);
    }
    Settle();
    // What is left are the reports of runs in progress.
    ASSERT_FALSE(List().ids.empty());
    platform::unique_variant ids;
    ASSERT_EQ(QBListStandIn::MakeIds(List().ids, ids.put()), S_OK);
    platform::unique_variant rows;
    ASSERT_EQ(List().source->GetRows(*ids.get(), rows.put()), S_OK);
    std::vector<Orvex::Rpt::TaskRecord> left;
    ASSERT_TRUE(Orvex::Rpt::ExtractTaskRecords(*rows.get(), left));
    for (const auto& record : left) EXPECT_NE(record.state, 12) << Utf8(record.name);
}

// Clearing the audit: Yes with a failed export keeps the journal, No clears it, Cancel does
// nothing; the cleared journal holds the row that tells of it.
TEST_F(ReportNodeTest, ClearingTheAuditFollowsItsExport) {
    Show(Audit());
    const std::wstring full = g_lists.back()->calls[1];
    struct Case {
        int answer;
        HRESULT exported;
        std::vector<std::wstring> calls;
        bool cleared;
    };
    const Case cases[] = {
        {IDYES, E_FAIL, {L"ExportReport"}, false},
        {IDYES, S_FALSE, {L"ExportReport"}, false},
        {IDCANCEL, S_OK, {}, false},
        {IDNO, S_OK, {L"Deinit"}, true},
    };
    for (const Case& c : cases) {
        ReportListStandIn& list = List();
        list.exportResult = c.exported;
        const std::size_t before = list.calls.size();
        std::vector<platform::mmc::MenuEntry> entries;
        ASSERT_EQ(view_->ContextMenu(platform::mmc::MenuTarget::ScopeItem, &entries), S_OK);
        {
            UiScript script;
            script.AnswerMessageBox(c.answer);
            ASSERT_EQ(view_->RunMenuCommand(32811), S_OK);
            ASSERT_EQ(script.asked().size(), 1u);
            EXPECT_NE(Utf8(script.asked()[0]).find("сохранить журнал аудита"), std::string::npos);
        }
        Settle();
        EXPECT_EQ(std::vector<std::wstring>(list.calls.begin() + before, list.calls.end()), c.calls)
            << c.answer << " " << c.exported;
        // The cleared journal holds the record of its clearing.
        EXPECT_EQ(List().calls[1], c.cleared ? L"SetNewCount 1" : full) << c.answer;
    }
}

// A latest-report request taken before the view opens the run's report in the list; one the
// list cannot honour brings text 835; either way the request is dropped.
TEST_F(ReportNodeTest, LatestReportRequest) {
    Orvex::CServiceStateCache& cache =
        snapin_->Root()->GetConnection().Connector()->GetImpl()->GetServiceStateCache();
    const auto request = [&](const wchar_t* task, const wchar_t* run) {
        platform::unique_variant first;
        first->vt = VT_BSTR;
        first->bstrVal = SysAllocString(task);
        platform::unique_variant second;
        second->vt = VT_BSTR;
        second->bstrVal = SysAllocString(run);
        cache.SetTransferData(*first.get(), *second.get(), 7);
    };
    request(L"task-a", L"run-a");
    Logs().OpenTaskReport(Logs().GetConsole());
    Settle();
    ASSERT_FALSE(g_lists.empty());
    EXPECT_EQ(List().calls.back(), L"OpenLatestTaskReport2 task-a run-a 7");
    EXPECT_FALSE(TaskReports().HasPendingRequest());

    g_latestResult = E_FAIL;
    request(L"task-b", L"run-b");
    {
        UiScript script;
        script.AnswerMessageBox(IDOK);
        Logs().OpenTaskReport(Logs().GetConsole());
        Settle();
        ASSERT_EQ(script.asked().size(), 1u);
        EXPECT_NE(Utf8(script.asked()[0]).find("Журнал выполнения задачи отсутствует"),
                  std::string::npos);
    }
    EXPECT_EQ(List().calls.back(), L"OpenLatestTaskReport2 task-b run-b 7");
    EXPECT_FALSE(TaskReports().HasPendingRequest());
}

// The refresh requests of view kinds 2 and 4 reach one node each; the group's menu is never
// grayed and it has no toolbar.
TEST_F(ReportNodeTest, RefreshKindsAndTheGroupsMenu) {
    Show(TaskReports());
    const std::size_t before = g_lists.size();
    Logs().RefreshView(Logs().GetConsole(), 4);
    Settle();
    EXPECT_EQ(g_lists.size(), before + 1);
    EXPECT_EQ(List().calls.front(), L"Init 4 evttime,d");
    Logs().RefreshView(Logs().GetConsole(), 2);
    Settle();
    EXPECT_EQ(List().calls.front(), L"Init 2 completion_time,d");

    ASSERT_EQ(view_->Select(Logs().m_scopeDataItem.ID), S_OK);
    Settle();
    std::vector<platform::mmc::MenuEntry> entries;
    ASSERT_EQ(view_->ContextMenu(platform::mmc::MenuTarget::ScopeItem, &entries), S_OK);
    EXPECT_EQ(MenuLines(entries), (std::vector<std::string>{"32837 &Экспортировать параметры...",
                                                            "32839 И&мпортировать параметры..."}));
    EXPECT_EQ(view_->DumpControlbar().find(L"32842"), std::wstring::npos);
}

// ---- The reporting settings' pages.

// The row of an event type in the shown list; -1 when it is not there.
int RowOf(Orvex::CReportListView& list, long type) {
    const auto& rows = list.Rows();
    for (std::size_t i = 1; i < rows.size(); ++i) {
        if (rows[i].eventType == type) return static_cast<int>(i);
    }
    return -1;
}

void Choose(HWND page, int combo, LRESULT data) {
    HWND box = GetDlgItem(page, combo);
    const LRESULT count = SendMessageW(box, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        if (SendMessageW(box, CB_GETITEMDATA, static_cast<WPARAM>(i), 0) == data) {
            SendMessageW(box, CB_SETCURSEL, static_cast<WPARAM>(i), 0);
        }
    }
    SendMessageW(page, WM_COMMAND, MAKEWPARAM(combo, CBN_SELCHANGE), reinterpret_cast<LPARAM>(box));
}

std::vector<std::string> ComboTexts(HWND page, int combo) {
    std::vector<std::string> texts;
    HWND box = GetDlgItem(page, combo);
    const LRESULT count = SendMessageW(box, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        wchar_t text[128] = {};
        SendMessageW(box, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
        texts.push_back(Utf8(text));
    }
    return texts;
}

LRESULT SelectedData(HWND page, int combo) {
    HWND box = GetDlgItem(page, combo);
    const LRESULT at = SendMessageW(box, CB_GETCURSEL, 0, 0);
    return SendMessageW(box, CB_GETITEMDATA, static_cast<WPARAM>(at), 0);
}

// Severities tick their levels' rows, row 0 follows the rows and the rows follow row 0, a row
// without an event-log box never gets one, a click inside a drawn square toggles it, and a
// component keeps its edits across a switch.
TEST_F(ReportNodeTest, ReportPageRowsSeveritiesAndComponents) {
    int clean = 0;
    int pages = 0;
    auto* page = new Orvex::CReportPropertyPage(snapin_->Root()->GetConnection(), &clean, &pages);
    page->SetSettings(Orvex::Settings::ReportingSettings{});
    snapcore_test::ModelessSheet sheet({page});
    HWND hwnd = page->m_hWnd;
    ASSERT_TRUE(IsWindow(hwnd));
    // Component 13 is not a product component here.
    EXPECT_EQ(
        ComboTexts(hwnd, 384),
        (std::vector<std::string>{
            "Постоянная защита файлов", "Монитор хранилищ NetApp", "Защита сетевых хранилищ ICAP",
            "Защита с использованием облачных технологий", "Проверка скриптов",
            "Проверка по требованию", "Обновление", "Карантин", "Резервное хранилище"}));
    EXPECT_EQ(ComboTexts(hwnd, 246),
              (std::vector<std::string>{"Информационные события", "Важные события",
                                        "Критические события", "Другой"}));
    Orvex::CReportListView& list = page->List();
    EXPECT_EQ(page->Component(), 1);
    EXPECT_FALSE(list.IsEnabledList());
    EXPECT_TRUE(list.IsChecked(0, 1)) << "information ticks every row";
    EXPECT_FALSE(page->IsDirty());

    const int threat = RowOf(list, 0x2002);     // level 2, event-log box
    const int clean_row = RowOf(list, 0x2003);  // level 0, no event-log box
    const int unscanned = RowOf(list, 0x2004);  // level 1
    ASSERT_GT(threat, 0);
    ASSERT_GT(clean_row, 0);
    ASSERT_GT(unscanned, 0);
    EXPECT_LT(clean_row, unscanned) << "rows by level";
    EXPECT_LT(unscanned, threat);

    Choose(hwnd, 246, 1);
    EXPECT_TRUE(page->IsDirty());
    EXPECT_TRUE(list.IsChecked(threat, 1));
    EXPECT_TRUE(list.IsChecked(threat, 2));
    EXPECT_FALSE(list.IsChecked(unscanned, 1));
    EXPECT_FALSE(list.IsChecked(clean_row, 1));
    EXPECT_FALSE(list.IsChecked(0, 1));
    EXPECT_FALSE(list.IsEnabledList());

    Choose(hwnd, 246, Orvex::CReportPropertyPage::kCustomSeverity);
    EXPECT_TRUE(list.IsEnabledList());
    EXPECT_TRUE(list.IsChecked(threat, 1)) << "the custom choice keeps the ticks";

    list.SetCheck(0, 2, true);
    EXPECT_FALSE(list.HasBox(clean_row, 2));
    EXPECT_FALSE(list.IsChecked(clean_row, 2)) << "no box, no tick through row 0";
    EXPECT_TRUE(list.IsChecked(0, 2));
    list.SetCheck(0, 1, true);
    EXPECT_TRUE(list.IsChecked(clean_row, 1));
    list.SetCheck(unscanned, 1, false);
    EXPECT_FALSE(list.IsChecked(0, 1)) << "one row unticked clears row 0";
    list.SetCheck(unscanned, 1, true);
    EXPECT_TRUE(list.IsChecked(0, 1));

    // A click inside the square of the threat row's reports box.
    SetWindowPos(GetParent(hwnd), nullptr, 0, 0, 600, 600, SWP_NOZORDER | SWP_NOMOVE);
    const RECT box = list.BoxRect(static_cast<std::size_t>(threat), 1);
    ASSERT_GT(box.right, box.left);
    page->SetDirty(false);
    SendMessageW(list.m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON,
                 MAKELPARAM((box.left + box.right) / 2, (box.top + box.bottom) / 2));
    Pump();
    EXPECT_FALSE(list.IsChecked(threat, 1));
    EXPECT_TRUE(page->IsDirty()) << "the toggle marks the page";
    // Outside the square nothing toggles.
    SendMessageW(list.m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(box.right + 3, box.top));
    Pump();
    EXPECT_FALSE(list.IsChecked(threat, 1));

    // The quarantine's list and back: "Аудит" over its column, the first component's edits kept.
    Choose(hwnd, 384, 5);
    wchar_t header[32] = {};
    LVCOLUMNW column{};
    column.mask = LVCF_TEXT;
    column.pszText = header;
    column.cchTextMax = 32;
    SendMessageW(list.m_hWnd, LVM_GETCOLUMNW, 1, reinterpret_cast<LPARAM>(&column));
    EXPECT_EQ(Utf8(header), "Аудит");
    EXPECT_EQ(page->Component(), 5);
    Choose(hwnd, 384, 1);
    SendMessageW(list.m_hWnd, LVM_GETCOLUMNW, 1, reinterpret_cast<LPARAM>(&column));
    EXPECT_EQ(Utf8(header), "Отчеты");
    EXPECT_TRUE(list.IsEnabledList());
    EXPECT_FALSE(list.IsChecked(RowOf(list, 0x2002), 1));
    EXPECT_TRUE(list.IsChecked(RowOf(list, 0x2003), 1));

    // Leaving the component stored its list: the custom choice, and an entry for each row with
    // a tick (the threat row's event-log box is still ticked through row 0).
    const auto& custom = page->Record().FileMonitorEventsStoreSettings.value;
    EXPECT_TRUE(custom.UseCustomEvents);
    EXPECT_EQ(custom.EventSeverity, 3);
    int threatEntries = 0;
    for (const auto& entry : custom.CustomEvents) {
        if (!entry || entry->EventType != 0x2002) continue;
        ++threatEntries;
        EXPECT_FALSE(entry->WriteToReports);
        EXPECT_TRUE(entry->WriteToEventLog);
    }
    EXPECT_EQ(threatEntries, 1);

    // A row with neither box ticked gets no entry.
    Choose(hwnd, 384, 6);
    list.SetCheck(0, 1, false);
    list.SetCheck(0, 2, false);
    Choose(hwnd, 384, 4);
    EXPECT_TRUE(page->Record().BackupEventsStoreSettings.value.CustomEvents.empty());
}

// What the page shows for the real-time, quarantine and NetApp components (the important
// events chosen, then the custom choice so that the list is enabled with those ticks), and how
// the quarantine's list is drawn: its check boxes painted by the page, ticked and not.
TEST_F(ReportNodeTest, ReportPageGoldenDumps) {
    auto* page = new Orvex::CReportPropertyPage(snapin_->Root()->GetConnection(), nullptr, nullptr);
    page->SetSettings(Orvex::Settings::ReportingSettings{});
    snapcore_test::ModelessSheet sheet({page});
    HWND hwnd = page->m_hWnd;
    ASSERT_TRUE(IsWindow(hwnd));
    for (const int component : {1, 5, 10}) {
        SCOPED_TRACE(component);
        Choose(hwnd, 384, component);
        Choose(hwnd, 246, 2);
        Choose(hwnd, 246, Orvex::CReportPropertyPage::kCustomSeverity);
        if (component == 10) {
            // The event's own text, not another dialog's text of the same number.
            wchar_t text[128] = {};
            LVITEMW item{};
            item.iSubItem = 0;
            item.pszText = text;
            item.cchTextMax = 128;
            SendMessageW(page->List().m_hWnd, LVM_GETITEMTEXTW,
                         static_cast<WPARAM>(RowOf(page->List(), 0x203D)),
                         reinterpret_cast<LPARAM>(&item));
            EXPECT_EQ(Utf8(text), "Превышено число попыток соединения с сервером NetApp");
        }
        const std::string dump = Utf8(platform::ui_host::Describe(hwnd));
        const std::string name = "report_page_" + std::to_string(component) + ".tree";
        EXPECT_EQ(dump, snapcore_test::Golden(name, dump)) << dump;
    }
    Choose(hwnd, 384, 5);
    Choose(hwnd, 246, 2);
    Choose(hwnd, 246, Orvex::CReportPropertyPage::kCustomSeverity);
    HWND list = page->List().m_hWnd;
    InvalidateRect(list, nullptr, TRUE);
    UpdateWindow(list);
    const std::string ops = ui_host::DumpOps(ui_host::WindowOps(list));
    EXPECT_EQ(ops, snapcore_test::Golden("report_list.ops", ops)) << ops;
}

// With the real-time field locked by policy every component's list stays read-only.
TEST_F(ReportNodeTest, ReportPageLockedByPolicy) {
    Orvex::Settings::ReportingSettings settings;
    settings.FileMonitorEventsStoreSettings.locked = true;
    settings.QuarantineEventsStoreSettings.value.UseCustomEvents = true;
    auto* page = new Orvex::CReportPropertyPage(snapin_->Root()->GetConnection(), nullptr, nullptr);
    page->SetSettings(settings);
    snapcore_test::ModelessSheet sheet({page});
    EXPECT_FALSE(page->List().IsEnabledList());
    Choose(page->m_hWnd, 384, 5);
    EXPECT_FALSE(page->List().IsEnabledList());
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(page->m_hWnd, 246)));
    EXPECT_FALSE(snapcore_test::LockTip(page->m_hWnd, 246).empty());
}

// The additional page: periods clamped to 1..365 while typed, the folder normalised on leaving.
TEST_F(ReportNodeTest, AdditionalPagePeriodsAndFolder) {
    auto* page =
        new Orvex::CReportAdditionalPage(snapin_->Root()->GetConnection(), nullptr, nullptr);
    page->SetSettings(Orvex::Settings::ReportingSettings{});
    snapcore_test::ModelessSheet sheet({page});
    HWND hwnd = page->m_hWnd;
    const auto text = [&](int id) {
        wchar_t value[512] = {};
        GetDlgItemTextW(hwnd, id, value, 512);
        return std::wstring(value);
    };
    EXPECT_EQ(text(250), L"30");
    for (const auto& [typed, shown] :
         {std::pair{L"0", L"1"}, std::pair{L"400", L"365"}, std::pair{L"77", L"77"}}) {
        SetDlgItemTextW(hwnd, 250, typed);
        EXPECT_EQ(text(250), shown) << Utf8(typed);
        SetDlgItemTextW(hwnd, 460, typed);
        EXPECT_EQ(text(460), shown) << Utf8(typed);
    }
    // The audit period follows its box (off by default).
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(hwnd, 460)));
    SendMessageW(GetDlgItem(hwnd, 459), BM_CLICK, 0, 0);
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(hwnd, 460)));

    struct Case {
        const wchar_t* typed;
        const wchar_t* shown;
    };
    const Case cases[] = {
        {L"  C:/Logs//Day  ", L"C:\\Logs\\Day\\"},
        {L"%ZELKTarvoAPPDATA%\\Reports", L"%ZELKTarvoAPPDATA%\\Reports\\"},
    };
    for (const Case& c : cases) {
        UiScript script;
        SetDlgItemTextW(hwnd, 496, c.typed);
        EXPECT_TRUE(page->OnKillActive()) << Utf8(c.typed);
        EXPECT_EQ(text(496), c.shown) << Utf8(c.typed);
        EXPECT_TRUE(script.asked().empty()) << Utf8(c.typed);
    }
    // A folder the validator refuses (empty, a network path, a bad character) keeps the page,
    // with the validator's message and the focus on the folder.
    for (const wchar_t* refused : {L"", L"\\", L"\\\\server\\share", L"C:\\a<b"}) {
        UiScript script;
        script.AnswerMessageBox(IDOK);
        SetDlgItemTextW(hwnd, 496, refused);
        EXPECT_FALSE(page->OnKillActive()) << Utf8(refused);
        EXPECT_EQ(script.asked().size(), 1u) << Utf8(refused);
        EXPECT_EQ(GetFocus(), GetDlgItem(hwnd, 496));
    }
}

// One OK sends the section once; the service's section 4 then holds the critical severity of
// the real-time component, which a new sheet shows.
TEST_F(ReportNodeTest, SheetSavesTheChosenSeverityOnce) {
    HWND sheet = OpenGroupSheet();
    ASSERT_NE(sheet, nullptr);
    platform::testing::ui::SheetDriver driver(sheet);
    HWND page = driver.PageAt(0);
    EXPECT_EQ(SelectedData(page, 384), 1) << "the sheet opens on the real-time component";
    Choose(page, 246, 1);
    driver.Ok();
    Settle();
    EXPECT_TRUE(snapcore_test::VisibleSheets().empty());

    sheet = OpenGroupSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(SelectedData(platform::testing::ui::SheetDriver(sheet).PageAt(0), 246), 1);
    CloseSheets();
}

// The reporting settings exported through the group's command and imported back through the
// other: a severity chosen in between is undone by the import.
TEST_F(ReportNodeTest, SettingsExportedAndImportedThroughTheGroup) {
    const std::filesystem::path file = root() / "reports.xml";
    const auto run = [&](long command, int resultPage, int finalPage) {
        std::wstring title;
        UiScript script;
        script.WhenSheetPage(0, [](platform::testing::ui::SheetDriver& s) { s.Next(); })
            .WhenSheetPage(1,
                           [&](platform::testing::ui::SheetDriver& s) {
                               s.PageDriver().Click(496).Type(file.wstring());
                               s.Next();
                           })
            .WhenSheetPage(resultPage, [](platform::testing::ui::SheetDriver& s) { s.Next(); })
            .WhenSheetPage(finalPage, [&](platform::testing::ui::SheetDriver& s) {
                wchar_t text[256] = {};
                GetDlgItemTextW(s.Page(), 493, text, 256);
                title = text;
                s.Finish();
            });
        EXPECT_EQ(view_->Select(Logs().m_scopeDataItem.ID), S_OK);
        Settle();
        std::vector<platform::mmc::MenuEntry> entries;
        EXPECT_EQ(view_->ContextMenu(platform::mmc::MenuTarget::ScopeItem, &entries), S_OK);
        EXPECT_EQ(view_->RunMenuCommand(command), S_OK);
        EXPECT_TRUE(script.done()) << command;
        EXPECT_TRUE(script.asked().empty())
            << Utf8(script.asked().empty() ? L"" : script.asked()[0]);
        return Utf8(title);
    };
    EXPECT_EQ(run(32837, 3, 4), "Экспорт параметров приложения завершен.");
    ASSERT_TRUE(std::filesystem::exists(file));

    HWND sheet = OpenGroupSheet();
    ASSERT_NE(sheet, nullptr);
    platform::testing::ui::SheetDriver driver(sheet);
    const LRESULT before = SelectedData(driver.PageAt(0), 246);
    ASSERT_NE(before, 1);
    Choose(driver.PageAt(0), 246, 1);
    driver.Ok();
    // The console's loop destroys the closed sheet.
    ASSERT_TRUE(platform::ui_host::PumpUntilIdle());
    ASSERT_FALSE(IsWindow(sheet));

    EXPECT_EQ(run(32839, 3, 4), "Импорт параметров приложения завершен.");
    sheet = OpenGroupSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(SelectedData(platform::testing::ui::SheetDriver(sheet).PageAt(0), 246), before);
    CloseSheets();
}

// The toolbar's filter button: enabled once the list shows, pressed while a filter is set, off
// while the load failed.
TEST_F(ReportNodeTest, FilterButtonFollowsTheState) {
    Show(TaskReports());
    EXPECT_EQ(view_->DumpControlbar(), L"toolbar images 1\n  32842  enabled\n");
    List().nextFilter = L"name==s'Seeded task 2'";
    ASSERT_EQ(view_->ClickToolbarButton(32842), S_OK);
    Settle();
    EXPECT_EQ(TaskReports().QueryText(), L"(name==s'Seeded task 2'){completion_time,d}");
    EXPECT_EQ(view_->DumpControlbar(), L"toolbar images 1\n  32842  enabled checked\n");
    // Pressed again, the button takes the filter off.
    ASSERT_EQ(view_->ClickToolbarButton(32842), S_OK);
    Settle();
    EXPECT_EQ(TaskReports().QueryText(), L"(){completion_time,d}");
    EXPECT_EQ(view_->DumpControlbar(), L"toolbar images 1\n  32842  enabled\n");

    Show(Audit());
    platform::unique_variant rows;
    EXPECT_EQ(List().source->GetRowsByRange(-1, 10, rows.put()), E_INVALIDARG);
    Settle();
    ASSERT_EQ(view_->PaneKind(), platform::mmc::ResultPaneKind::MessageView);
    EXPECT_EQ(view_->DumpControlbar(), L"toolbar images 1\n  32842 \n");
}

// Deleting on the audit node takes the chosen records out of the journal; other operations do
// nothing.
TEST_F(ReportNodeTest, AuditDeletesItsRecords) {
    Show(Audit());
    using basalt::opl::detail::persistent_accessor;
    // The rows the list holds now (the service journals on its own meanwhile, so the count alone
    // does not tell which rows went).
    const auto rowIds = [&] {
        const long count = std::wcstol(List().calls[1].c_str() + 12, nullptr, 10);
        platform::unique_variant rows;
        EXPECT_EQ(List().source->GetRowsByRange(0, count, rows.put()), S_OK);
        std::vector<Orvex::Rpt::AuditRecord> records;
        EXPECT_TRUE(Orvex::Rpt::ExtractAuditRecords(*rows.get(), records));
        std::set<long long> ids;
        for (const auto& record : records) ids.insert(persistent_accessor::RowId(record));
        return ids;
    };
    ASSERT_GE(rowIds().size(), 30u);
    platform::unique_variant rows;
    ASSERT_EQ(List().source->GetRowsByRange(0, 2, rows.put()), S_OK);
    std::vector<Orvex::Rpt::AuditRecord> first;
    ASSERT_TRUE(Orvex::Rpt::ExtractAuditRecords(*rows.get(), first));
    ASSERT_EQ(first.size(), 2u);
    const long long chosen[] = {persistent_accessor::RowId(first[0]),
                                persistent_accessor::RowId(first[1])};
    platform::unique_variant ids;
    ASSERT_EQ(QBListStandIn::MakeIds({chosen[0], chosen[1]}, ids.put()), S_OK);
    for (const long operation : {1L, 2L}) {
        EXPECT_EQ(List().source->ProcessItems(operation, *ids.get()), S_OK);
        Settle();
        const std::set<long long> kept = rowIds();
        for (const long long id : chosen) EXPECT_EQ(kept.count(id), 1u) << operation;
    }
    const std::set<long long> before = rowIds();
    {
        UiScript script;
        script.WhenDialog(230, [](DialogDriver& d) { d.Click(IDOK); });
        EXPECT_EQ(List().source->ProcessItems(0, *ids.get()), S_OK);
        EXPECT_TRUE(script.done());
    }
    Settle();
    const std::set<long long> left = rowIds();
    for (const long long id : before) {
        const bool isChosen = id == chosen[0] || id == chosen[1];
        EXPECT_EQ(left.count(id), isChosen ? 0u : 1u) << id;
    }
}

// The group's properties with the reporting settings unloadable or unreadable: the error page
// alone, with the reason where there is one.
struct SheetFailure {
    const char* name;
    std::vector<std::string> daemonArgs;
    std::string text;  // empty: the load failure with its reason
};

class ReportSheetFailureTest : public ReportNodeTest,
                               public ::testing::WithParamInterface<SheetFailure> {
protected:
    void SetUp() override {
        daemonArgs_ = GetParam().daemonArgs;
        ReportNodeTest::SetUp();
    }
};

TEST_P(ReportSheetFailureTest, SheetHoldsOnlyTheErrorPage) {
    HWND sheet = OpenGroupSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(SendMessageW(PropSheet_GetTabControl(sheet), TCM_GETITEMCOUNT, 0, 0), 1);
    wchar_t text[1024] = {};
    GetDlgItemTextW(platform::testing::ui::SheetDriver(sheet).PageAt(0), 580, text, 1024);
    if (GetParam().text.empty()) {
        snapcore_test::ExpectLoadFailureText(Utf8(text));
        EXPECT_EQ(Utf8(text), "Не удалось загрузить параметры. Причина: доступ запрещен.");
    } else {
        EXPECT_EQ(Utf8(text), GetParam().text);
    }
    CloseSheets();
}

INSTANTIATE_TEST_SUITE_P(
    Group, ReportSheetFailureTest,
    ::testing::Values(SheetFailure{"NotLoaded", {"--fail-section-reads", "4:80070005"}, ""},
                      SheetFailure{"NotReadable",
                                   {"--unreadable-section", "4"},
                                   "Не удалось распаковать параметры."}),
    [](const ::testing::TestParamInfo<SheetFailure>& info) { return info.param.name; });

// A latest-report request to a group never expanded expands it first (the console's own group
// is expanded with the root, so a second group is put under the root unexpanded); the
// task-report list then opens the run's report.
TEST_F(ReportNodeTest, LatestReportExpandsTheGroupFirst) {
    Orvex::CLogNode group;
    group.SetConnection(snapin_->Root()->GetConnection());
    group.SetConsole(Logs().GetConsole());
    com_ptr<IConsoleNameSpace2> space;
    ASSERT_EQ(Logs().GetConsole()->QueryInterface(IID_IConsoleNameSpace2, space.put_void()), S_OK);
    SCOPEDATAITEM* item = nullptr;
    ASSERT_EQ(group.GetScopeData(&item), S_OK);
    item->relativeID = host_->RootItem();
    item->mask |= SDI_PARENT;
    item->ID = 0;
    ASSERT_EQ(space->InsertItem(item), S_OK);
    ASSERT_FALSE(group.Expanded());

    Orvex::CServiceStateCache& cache =
        snapin_->Root()->GetConnection().Connector()->GetImpl()->GetServiceStateCache();
    platform::unique_variant task;
    task->vt = VT_BSTR;
    task->bstrVal = SysAllocString(L"task-a");
    platform::unique_variant run;
    run->vt = VT_BSTR;
    run->bstrVal = SysAllocString(L"run-a");
    cache.SetTransferData(*task.get(), *run.get(), 7);
    group.OpenTaskReport(Logs().GetConsole());
    Settle();
    EXPECT_TRUE(group.Expanded());
    ASSERT_NE(group.TaskReports()->m_scopeDataItem.ID, 0);
    EXPECT_NE(group.Audit()->m_scopeDataItem.ID, 0);
    ASSERT_EQ(g_lists.size(), 1u);
    EXPECT_EQ(List().calls.front(), L"Init 2 completion_time,d");
    EXPECT_EQ(List().calls.back(), L"OpenLatestTaskReport2 task-a run-a 7");
    EXPECT_FALSE(group.TaskReports()->HasPendingRequest());

    // Out of the tree before the group goes.
    ASSERT_EQ(view_->Select(Logs().m_scopeDataItem.ID), S_OK);
    Settle();
    EXPECT_EQ(space->DeleteItem(item->ID, TRUE), S_OK);
    Settle();
}

}  // namespace
