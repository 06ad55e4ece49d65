// "Журналы": the scope node of the task reports and the audit journal under the root, with the
// reporting settings sheet and their export and import.
#pragma once

#include "group_nodes.h"
#include "report_node.h"

#include "atl/com_object.h"

#include "mmc/mmc.h"

namespace Orvex {

class CLogNode : public CGroupNodeBase<CLogNode> {
public:
    static const GUID* m_NODETYPE;
    static const OLECHAR* m_SZNODETYPE;
    static const OLECHAR* m_SZDISPLAY_NAME;
    static const CLSID* m_SNAPIN_CLASSID;

    CLogNode();
    ~CLogNode() override;
    CLogNode(const CLogNode&) = delete;
    CLogNode& operator=(const CLogNode&) = delete;

    // The group's connection and a copy for each report node.
    void SetConnection(ConnectionHolder connection) override;
    // The console the report nodes use; not owned.
    void SetConsole(IConsole* console) noexcept;
    IConsole* GetConsole() const noexcept { return m_console; }
    void RefreshTaskReports(IConsole* console);
    void RefreshAudit(IConsole* console);
    // Opens the latest report of the task the transfer slot names, expanding the group first.
    virtual void OpenTaskReport(IConsole* console);
    // View kinds 2 (task reports) and 4 (audit journal).
    virtual void RefreshView(IConsole* console, int kind);

    CReportNode* TaskReports() const noexcept { return m_taskReports; }
    CReportNode* Audit() const noexcept { return m_audit; }
    bool Expanded() const noexcept { return m_expanded; }

    // Node slots.
    HRESULT GetResultViewType(LPOLESTR* viewType, long* options) override;
    HRESULT OnExpand(bool expanding, IConsole* console, HSCOPEITEM item) override;
    HRESULT OnAddImages(IImageList* images) override;
    HRESULT OnRefresh(IConsole*) override { return S_OK; }
    HRESULT FillData(CLIPFORMAT cf, LPSTREAM stream) override;
    HRESULT AddMenuItems(LPCONTEXTMENUCALLBACK callback, long* allowed,
                         DATA_OBJECT_TYPES type) override;
    HRESULT Command(long id, CSnapInObjectRootBase* snapIn, DATA_OBJECT_TYPES type) override;
    HRESULT QueryPagesFor(DATA_OBJECT_TYPES type) override {
        return type == CCT_SCOPE || type == CCT_RESULT ? S_OK : S_FALSE;
    }
    // The reporting settings' pages, or the error page of settings that do not load or read.
    HRESULT CreatePropertyPages(LPPROPERTYSHEETCALLBACK callback, LONG_PTR handle, IUnknown* unk,
                                DATA_OBJECT_TYPES type) override;
    bool OnResultMenu(LPCONTEXTMENUCALLBACK callback, long* allowed, MMC_COOKIE cookie) override;
    bool OnResultMenuCommand(long id, MMC_COOKIE cookie) override;
    MMC_BUTTON_STATE GetPropertiesVerbState() override { return ENABLED; }
    MMC_CONSOLE_VERB GetDefaultVerb() override { return MMC_VERB_OPEN; }
    int GetHelpTopic() override { return 12105; }

private:
    CReportNode* m_taskReports = nullptr;
    CReportNode* m_audit = nullptr;
    bool m_expanded = false;
    int m_cleanPages = 0;
    int m_pages = 0;
    IConsole* m_console = nullptr;
};

}  // namespace Orvex
