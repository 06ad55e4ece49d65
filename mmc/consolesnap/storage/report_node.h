// One report list under the journals group: the task reports (kind 0) or the audit journal
// (kind 2), a scope node whose result view is the list control of its rows, and the list
// control's row data source. A COM object.
#pragma once

#include "group_nodes.h"

#include "atl/com_object.h"
#include "listpane/qb_list.h"

#include "com/owners.h"
#include "mmc/mmc.h"

#include <string>

namespace Orvex {

class CReportNode : public CGroupNodeBase<CReportNode>,
                    public IQBDataRetriever,
                    public CComObjectRootEx<CComSingleThreadModel> {
public:
    BEGIN_COM_MAP(CReportNode)
    COM_INTERFACE_ENTRY_IID(IID_IQBDataRetriever, IQBDataRetriever)
    END_COM_MAP()

    static const GUID* m_NODETYPE;
    static const OLECHAR* m_SZNODETYPE;
    static const OLECHAR* m_SZDISPLAY_NAME;
    static const CLSID* m_SNAPIN_CLASSID;

    BEGIN_SNAPINTOOLBARID_MAP(CReportNode)
    SNAPINTOOLBARID_ENTRY(363)
    END_SNAPINTOOLBARID_MAP()

    static constexpr int kTaskReports = 0;
    static constexpr int kAudit = 2;

    CReportNode();
    ~CReportNode() override;

    // 0 task reports, 2 audit journal: the name and the node type of the list.
    void SetReportKind(int kind);
    int GetReportKind() const noexcept { return m_kind; }
    void SetConsole(IConsole* console) noexcept { m_console = console; }
    IConsole* GetConsole() const noexcept { return m_console; }
    // The task and run whose latest report the next view opens, from the transfer slot.
    void TakeReportRequest();
    // "(" filter "){" sorting "}", the sorting a column key of the list and a direction.
    std::wstring QueryText() const;

    // Node slots.
    HRESULT GetResultViewType(LPOLESTR* viewType, long* options) override;
    HRESULT OnInitOcx(IUnknown* control) override;
    HRESULT OnShow(IConsole* console, LPARAM show) override;
    HRESULT OnRefresh(IConsole* console) override;
    MMC_BUTTON_STATE GetPropertiesVerbState() override { return HIDDEN; }
    MMC_BUTTON_STATE GetRefreshVerbState() override { return ENABLED; }
    MMC_CONSOLE_VERB GetDefaultVerb() override { return MMC_VERB_OPEN; }
    int GetHelpTopic() override { return m_kind == kTaskReports ? 11166 : 11179; }
    HRESULT FillData(CLIPFORMAT cf, LPSTREAM stream) override;
    HRESULT CreatePropertyPages(LPPROPERTYSHEETCALLBACK, LONG_PTR, IUnknown*,
                                DATA_OBJECT_TYPES) override {
        return S_FALSE;
    }
    HRESULT QueryPagesFor(DATA_OBJECT_TYPES) override { return S_FALSE; }
    // Menu 244 (task reports) or 250 (audit) at the top insertion point.
    HRESULT AddMenuItems(LPCONTEXTMENUCALLBACK callback, long* allowed,
                         DATA_OBJECT_TYPES type) override;
    virtual void UpdateMenuState(UINT id, LPWSTR text, UINT* flags);
    BOOL UpdateToolbarButton(UINT id, BYTE state);
    HRESULT ControlbarNotify(IControlbar* controlbar, IExtendControlbar* extend,
                             CSnapInToolbarMap* toolbars, MMC_NOTIFY_TYPE event, LPARAM arg,
                             LPARAM param, CSnapInObjectRootBase* object,
                             DATA_OBJECT_TYPES type) override;
    HRESULT Command(long id, CSnapInObjectRootBase* snapIn, DATA_OBJECT_TYPES type) override;

    HRESULT ShowFilterDialog(IConsole* console);
    HRESULT ClearFilter(IConsole* console);
    HRESULT ExportReport();
    // Asks, then deletes every task report of the list, or clears the audit journal.
    HRESULT ClearReports(IConsole* console);

    // IQBDataRetriever.
    HRESULT GetRows(VARIANT varIDs, VARIANT* pvarRows) noexcept override;
    HRESULT SetSorting(BSTR strSorting) noexcept override;
    HRESULT SetFilter(BSTR strFilter) noexcept override;
    HRESULT ProcessItems(long nOperation, VARIANT varIDs) noexcept override;
    HRESULT OpenTaskReport(BSTR strRunId, BSTR strQuery, long* pnCount, VARIANT* pvarStatistics,
                           VARIANT* pvarSettings) noexcept override;
    HRESULT GetRowsByRange(long nFirst, long nCount, VARIANT* pvarRows) noexcept override;
    HRESULT PrepareObjectForSending(VARIANT, BSTR, BSTR*) noexcept override { return E_NOTIMPL; }
    HRESULT GetProductInfo(BSTR* pstrInfo) noexcept override;
    HRESULT GetTaskInfo(BSTR strTaskGuid, VARIANT* pvarInfo) noexcept override;

    // What tests read of the view's state.
    bool LoadFailed() const noexcept { return m_loadFailed; }
    HRESULT LastResult() const noexcept { return m_lastResult; }
    bool ConfirmDelete() const noexcept { return m_confirmDelete; }
    const std::wstring& Filter() const noexcept { return m_filter; }
    const std::wstring& Sorting() const noexcept { return m_sorting; }
    bool HasPendingRequest() const noexcept {
        return !m_pendingTask.empty() || !m_pendingRun.empty() || m_pendingType != 0;
    }
    // Lets go of the list control, which holds the node as its data source.
    void ReleaseControl() noexcept;

private:
    CServiceStateCache* Cache() const;
    long ListType() const noexcept { return m_kind == kTaskReports ? LT_REPORT_1ST : LT_AUDIT; }
    void PostRefresh() const;
    std::wstring ErrorText(HRESULT hr) const;
    // An error box with caption 141, through the console when the node has one.
    void ShowError(const std::wstring& text) const;
    void UpdateStatusBar(IConsole* console, const std::wstring& message) const;
    HRESULT DeleteReports(const VARIANT& ids);

    int m_kind = kTaskReports;
    bool m_confirmDelete = true;
    IConsole* m_console = nullptr;
    platform::com_ptr<IUnknown> m_report;
    platform::com_ptr<IUnknown> m_control;
    platform::com_ptr<IQBList2> m_list;
    bool m_loadFailed = true;
    bool m_keepState = false;
    HRESULT m_lastResult = S_OK;
    platform::unique_variant m_listData;
    std::wstring m_filter;
    std::wstring m_sorting;
    platform::unique_variant m_savedFilters;
    platform::unique_variant m_savedColumns;
    long m_shownCount = 0;
    std::wstring m_pendingTask;
    std::wstring m_pendingRun;
    long m_pendingType = 0;
};

// The sorting as a column key of the kind's list plus ",a" or ",d"; else the kind's default.
std::wstring ReportSorting(int kind, const std::wstring& sorting);

}  // namespace Orvex
