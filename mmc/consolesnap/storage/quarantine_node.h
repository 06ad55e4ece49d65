// One object storage of the service, the quarantine (storage type 1) or the backup (2): a
// scope node whose result view is the list control of its objects, and the list control's row
// data source. A COM object.
#pragma once

#include "console_stream.h"
#include "group_nodes.h"

#include "atl/com_object.h"
#include "listpane/qb_list.h"

#include "com/owners.h"
#include "mmc/mmc.h"

#include <string>

namespace Orvex {

class CQuarantineNode : public CGroupNodeBase<CQuarantineNode>,
                        public IQBDataRetriever,
                        public CComObjectRootEx<CComSingleThreadModel>,
                        public IListSortingSource {
public:
    BEGIN_COM_MAP(CQuarantineNode)
    COM_INTERFACE_ENTRY_IID(IID_IQBDataRetriever, IQBDataRetriever)
    END_COM_MAP()

    static const GUID* m_NODETYPE;
    static const OLECHAR* m_SZNODETYPE;
    static const OLECHAR* m_SZDISPLAY_NAME;
    static const CLSID* m_SNAPIN_CLASSID;

    BEGIN_SNAPINTOOLBARID_MAP(CQuarantineNode)
    SNAPINTOOLBARID_ENTRY(598)
    END_SNAPINTOOLBARID_MAP()

    CQuarantineNode();
    ~CQuarantineNode() override;

    // 1 quarantine, 2 backup: the name and node type of the storage.
    void SetStorageType(int type);
    int GetStorageType() const noexcept { return m_storageType; }
    // The console given at initialisation; not owned.
    void SetConsole(IConsole* console) noexcept { m_console = console; }
    IConsole* GetConsole() const noexcept { return m_console; }
    // The list control's sorting when one is held, else the node's; empty when none.
    std::wstring GetSorting();
    // Releases the control of the result pane without saving the view's state.
    void ReleaseResultControl() noexcept;
    // IListSortingSource: the control's current sorting; false without a list control.
    bool GetCurrentSorting(platform::unique_bstr* sorting) override;
    // "(" filter "){" sorting "}", the sorting reduced to a column key and a direction.
    std::wstring QueryText() const;

    virtual void ActivateNode(IConsole*) {}
    // The settings sheet, and the statistics sheet (command 32778): nothing new while either
    // sheet of the node is open.
    virtual void ShowProperties(IConsole* console);
    HRESULT ShowStatistics(CSnapInObjectRootBase* snapIn);

    // Node slots.
    HRESULT GetResultViewType(LPOLESTR* viewType, long* options) override;
    HRESULT OnInitOcx(IUnknown* control) override;
    HRESULT OnShow(IConsole* console, LPARAM show) override;
    HRESULT OnRefresh(IConsole* console) override;
    HRESULT OnExpand(bool, IConsole*, HSCOPEITEM item) override;
    MMC_BUTTON_STATE GetRefreshVerbState() override { return ENABLED; }
    MMC_CONSOLE_VERB GetDefaultVerb() override { return MMC_VERB_OPEN; }
    int GetHelpTopic() override { return m_storageType == 1 ? 11137 : 11146; }
    HRESULT FillData(CLIPFORMAT cf, LPSTREAM stream) override;
    // Scope and result items: the settings page, or the error page of settings that do not
    // load or read.
    HRESULT CreatePropertyPages(LPPROPERTYSHEETCALLBACK callback, LONG_PTR handle, IUnknown* unk,
                                DATA_OBJECT_TYPES type) override;
    // Menu 251 (quarantine) or 217 (backup) at the top insertion point.
    HRESULT AddMenuItems(LPCONTEXTMENUCALLBACK callback, long* allowed,
                         DATA_OBJECT_TYPES type) override;
    void UpdateMenuState(UINT id, LPWSTR text, UINT* flags);
    BOOL UpdateToolbarButton(UINT id, BYTE state);
    HRESULT ControlbarNotify(IControlbar* controlbar, IExtendControlbar* extend,
                             CSnapInToolbarMap* toolbars, MMC_NOTIFY_TYPE event, LPARAM arg,
                             LPARAM param, CSnapInObjectRootBase* object,
                             DATA_OBJECT_TYPES type) override;
    HRESULT Command(long id, CSnapInObjectRootBase* snapIn, DATA_OBJECT_TYPES type) override;
    // The list control's menu: restore and delete, and scan for the quarantine, while rows are
    // selected; false without a list control.
    bool OnResultMenu(LPCONTEXTMENUCALLBACK callback, long* allowed, MMC_COOKIE cookie) override;
    bool OnResultMenuCommand(long id, MMC_COOKIE cookie) override;

    // The filter dialog of the list control; a new filter refreshes the view.
    HRESULT ShowFilter(IConsole* console);
    HRESULT ClearFilter(IConsole* console);
    // Asks, then removes every object of the storage.
    HRESULT ClearStorage();

    // IQBDataRetriever.
    HRESULT GetRows(VARIANT varIDs, VARIANT* pvarRows) noexcept override;
    HRESULT SetSorting(BSTR strSorting) noexcept override;
    HRESULT SetFilter(BSTR strFilter) noexcept override;
    HRESULT ProcessItems(long nOperation, VARIANT varIDs) noexcept override;
    HRESULT OpenTaskReport(BSTR, BSTR, long*, VARIANT*, VARIANT*) noexcept override {
        return E_NOTIMPL;
    }
    HRESULT GetRowsByRange(long, long, VARIANT*) noexcept override { return E_NOTIMPL; }
    // Asks, then packs the quarantine object into a new cabinet in the private temporary
    // folder; its path comes back.
    HRESULT PrepareObjectForSending(VARIANT varIDs, BSTR strName, BSTR* pstrPath) noexcept override;
    HRESULT GetProductInfo(BSTR* pstrInfo) noexcept override;
    HRESULT GetTaskInfo(BSTR, VARIANT*) noexcept override { return E_NOTIMPL; }

    // What tests read of the view's state.
    bool StorageUnavailable() const noexcept { return m_storageUnavailable; }
    HRESULT OpenResult() const noexcept { return m_openResult; }
    bool AskBeforeDelete() const noexcept { return m_askBeforeDelete; }
    const std::wstring& Filter() const noexcept { return m_filter; }
    // The process-wide "Удалять файлы после добавления" state the open-file dialog keeps.
    static void SetDeleteAfterAdd(bool remove) noexcept;

private:
    CServiceStateCache* Cache() const;
    // Posts the refresh of the node's view kind to the connection's notification window.
    void PostRefresh() const;
    std::wstring ErrorText(HRESULT hr) const;
    // An error box with caption 141, through the console when the node has one.
    void ShowError(const std::wstring& text) const;
    HRESULT DeleteObjects(const VARIANT& ids);
    HRESULT RestoreObjects(const VARIANT& ids);
    // The scan dialog of the chosen objects, or of all of them.
    HRESULT ScanObjects(const VARIANT& ids, bool all);
    // A local file chosen by the user sent into the quarantine.
    HRESULT AddToQuarantine();
    HRESULT ShowSheet(IConsole* console, bool statistics);
    // The statistics page with the statistics loaded for it.
    HRESULT AddStatisticsPage(LPPROPERTYSHEETCALLBACK callback);

    int m_storageType = 1;
    bool m_askBeforeDelete = true;
    IConsole* m_console = nullptr;
    platform::com_ptr<IUnknown> m_storage;
    platform::com_ptr<IUnknown> m_control;
    platform::com_ptr<IQBList2> m_list;
    bool m_storageUnavailable = false;
    CSnapInToolbarMap* m_toolbars = nullptr;
    bool m_keepState = false;
    HRESULT m_openResult = S_OK;
    int m_operation = 0;
    platform::unique_variant m_ids;
    std::wstring m_filter;
    std::wstring m_sorting;
    platform::unique_variant m_filterConditions;
    platform::unique_variant m_columns;
};

// The sorting as a column key of the storage lists plus ",a" or ",d"; empty for anything else.
std::wstring StorageSorting(const std::wstring& sorting);

}  // namespace Orvex
