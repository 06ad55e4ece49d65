// The audit journal of 1,000,000 records opened in its report node and read page by page as the
// list control reads it (ranges of 100 rows through the node's row data source, the connector's
// worker and the stand-in service in this process), beside the sqlite3 library reading the same
// rows from the same file in pages of 100, each page starting after the last row before it, and
// beside the same pages asked of the stand-in's report directly.
#include "report_node.h"

#include "../service/audit_pages.h"
#include "connector/connector.h"
#include "connector/connector_registry.h"
#include "listpane/qb_list.h"
#include "service/service.h"

#include "com/objbase.h"
#include "com/owners.h"
#include "controls/common_controls.h"
#include "mmc/mmc.h"
#include "testing/ui/console_stub.h"

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kAudit = 1'000'000;
constexpr long kPage = 100;

// A console whose status bar keeps its last text.
class StatusConsole final
    : public platform::testing::ConsoleMethodsStub<platform::RefCounted<IConsole2>> {
public:
    HRESULT Expand(HSCOPEITEM, BOOL) noexcept override { return E_NOTIMPL; }
    HRESULT IsTaskpadViewPreferred() noexcept override { return S_FALSE; }
    HRESULT SetStatusText(LPOLESTR text) noexcept override {
        status = text != nullptr ? text : L"";
        return S_OK;
    }
    std::wstring status;
};

// The list control as far as an owner-data list of the audit uses it: it takes the node as its
// data source and the count of rows.
class AuditList final : public platform::RefCounted<Orvex::IQBList2> {
public:
    HRESULT Init(long, IUnknown* callback, VARIANT, BSTR, VARIANT) noexcept override {
        if (callback == nullptr) return E_INVALIDARG;
        return callback->QueryInterface(Orvex::IID_IQBDataRetriever, source.put_void());
    }
    HRESULT SetNewData(VARIANT) noexcept override { return E_NOTIMPL; }
    HRESULT SetNewCount(long value) noexcept override {
        count = value;
        return S_OK;
    }
    HRESULT Deinit(VARIANT*, BSTR* sorting, VARIANT*) noexcept override {
        source.reset();
        if (sorting != nullptr) *sorting = SysAllocString(L"evttime,d");
        return S_OK;
    }
    HRESULT GetSelectedIDs(VARIANT*) noexcept override { return E_NOTIMPL; }
    HRESULT GetSelectedItemCount(long*) noexcept override { return E_NOTIMPL; }
    HRESULT GetAllIDs(VARIANT*) noexcept override { return E_NOTIMPL; }
    HRESULT ShowFilterDialog(int*, VARIANT*, BSTR*) noexcept override { return E_NOTIMPL; }
    HRESULT ClearFilter() noexcept override { return E_NOTIMPL; }
    HRESULT GetCurrentSorting(BSTR*) noexcept override { return E_NOTIMPL; }
    HRESULT GetOriginalPathByID(VARIANT, BSTR*, BSTR*) noexcept override { return E_NOTIMPL; }
    HRESULT ExportReport() noexcept override { return E_NOTIMPL; }
    HRESULT OpenLatestTaskReport2(BSTR, BSTR, long) noexcept override { return E_NOTIMPL; }

    platform::com_ptr<Orvex::IQBDataRetriever> source;
    long count = 0;
};

// The stand-in over a folder of its own holding the seeded audit, a console connection to it and
// the audit node on that connection; removed at exit.
class StandIn {
public:
    StandIn() {
        std::string pattern = (fs::temp_directory_path() / "reportbench.XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        root_ = pattern;
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        InitCommonControls();
        Orvex::Service::ServiceOptions options;
        options.data_folder = root_;
        if (FAILED(Orvex::Service::Service::Open(options, &service_)) ||
            FAILED(service_->CreateController(BLGate::IID_IController, controller_.put_void())) ||
            FAILED(service_->SeedReports(kAudit, 0, 0))) {
            std::abort();
        }
        platform::com_ptr<IUnknown> unknown;
        if (FAILED(controller_->GetReportManager(unknown.put()))) std::abort();
        manager_ = unknown.query<BLGate::IReportManager>();
        if (!manager_) std::abort();
        connection_ =
            Orvex::CBLConnectorRegistry::Instance()->GetConnection(false, L"report-bench");
        connection_->GetImpl()->SetService(controller_.get(), nullptr);
        CComObject<Orvex::CReportNode>* node = nullptr;
        if (FAILED(CComObject<Orvex::CReportNode>::CreateInstance(&node)) || node == nullptr) {
            std::abort();
        }
        node_ = node;
        static_cast<Orvex::IQBDataRetriever*>(node_)->AddRef();
        node_->SetReportKind(Orvex::CReportNode::kAudit);
        node_->SetConnection(connection_);
    }
    StandIn(const StandIn&) = delete;
    StandIn& operator=(const StandIn&) = delete;
    ~StandIn() {
        node_->ReleaseControl();
        static_cast<Orvex::IQBDataRetriever*>(node_)->Release();
        connection_->GetImpl()->ReleaseService();
        connection_ = Orvex::ConnectionHolder();
        manager_.reset();
        controller_.reset();
        service_.reset();
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }

    Orvex::CReportNode& node() const { return *node_; }
    BLGate::IReportManager& manager() const { return *manager_; }
    fs::path AuditFile() const { return root_ / "reports" / "audit.db"; }

private:
    fs::path root_;
    std::shared_ptr<Orvex::Service::Service> service_;
    platform::com_ptr<BLGate::IController> controller_;
    platform::com_ptr<BLGate::IReportManager> manager_;
    Orvex::ConnectionHolder connection_;
    Orvex::CReportNode* node_ = nullptr;
};

StandIn& Shared() {
    static StandIn standIn;
    return standIn;
}

// Selecting the node opens the report (the wait dialog runs the connector's command), the list
// takes the count, and the list reads every page; leaving the node lets the report go.
void BM_AuditPagesThroughNode(benchmark::State& state) {
    Orvex::CReportNode& node = Shared().node();
    auto* console = new StatusConsole;
    std::size_t read = 0;
    for (auto _ : state) {
        LPOLESTR viewType = nullptr;
        long options = 0;
        if (FAILED(node.GetResultViewType(&viewType, &options)) || node.LoadFailed()) {
            state.SkipWithError("the audit did not open");
            break;
        }
        CoTaskMemFree(viewType);
        auto* list = new AuditList;
        if (FAILED(node.OnInitOcx(static_cast<Orvex::IQBList2*>(list))) || !list->source) {
            list->Release();
            state.SkipWithError("the list did not take the node");
            break;
        }
        static_cast<void>(node.OnShow(console, 1));
        read = 0;
        for (long first = 0; first < list->count; first += kPage) {
            platform::unique_variant rows;
            if (FAILED(list->source->GetRowsByRange(first, kPage, rows.put())) ||
                rows->vt != (VT_ARRAY | VT_VARIANT)) {
                break;
            }
            read += rows->parray->rgsabound[0].cElements;
        }
        static_cast<void>(node.OnShow(console, 0));
        list->Release();
    }
    console->Release();
    if (read != kAudit && !state.error_occurred()) state.SkipWithError("rows missing");
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kAudit));
}

// The same pages asked of the stand-in's report directly, on this thread: the part of the
// node's time that is the service's own.
void BM_AuditPagesThroughReport(benchmark::State& state) {
    std::size_t read = 0;
    for (auto _ : state) read = bench_audit::ReadAuditPages(Shared().manager(), kPage);
    if (read != kAudit) state.SkipWithError("rows missing");
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kAudit));
}

void BM_AuditPagesThroughSqlite(benchmark::State& state) {
    bench_audit::AuditPages pages(Shared().AuditFile(), kPage);
    std::size_t read = 0;
    for (auto _ : state) read = pages.ReadAll();
    if (read != kAudit) state.SkipWithError("rows missing");
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kAudit));
}

BENCHMARK(BM_AuditPagesThroughNode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AuditPagesThroughReport)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AuditPagesThroughSqlite)->Unit(benchmark::kMillisecond);

}  // namespace
