// The scope nodes of mail and web traffic protection: the console's message view with the
// component's title and description, the task's state and start time as columns, the export and
// import of the task's settings, and (mail) an error page as properties.
#pragma once

#include "base_node_item.h"

#include "connector/connector_registry.h"
#include "connector/task_list_cache.h"
#include "datastruct/task_info.h"

#include "com/owners.h"
#include "mmc/mmc.h"

#include <string>

namespace Orvex {

namespace detail {
// Whether the real-time protection group shows the two nodes: only the browser tests of the
// program a person runs turn it on, through the module's export.
bool TrafficNodesShown() noexcept;
void ShowTrafficNodes(bool shown) noexcept;
}  // namespace detail

// What the two nodes share: the columns, the message view, export and import.
template <class T>
class CTrafficNodeBase : public CBaseNodeItem<T> {
public:
    void SetConnection(ConnectionHolder connection) { m_connection = std::move(connection); }
    const ConnectionHolder& GetConnection() const noexcept { return m_connection; }

    // The name, state and start time of the task.
    void SetTaskInfo(const TaskInfo& info);
    void UpdateFromEntry(const TaskListEntry& entry) { SetTaskInfo(entry.Info); }

    HRESULT GetResultViewType(LPOLESTR* viewType, long* options) override;
    // 32837 exports, 32839 imports the task's settings; other commands do nothing.
    HRESULT Command(long id, CSnapInObjectRootBase*, DATA_OBJECT_TYPES) override;
    HRESULT QueryPagesFor(DATA_OBJECT_TYPES type) override {
        return type == CCT_SCOPE || type == CCT_RESULT ? S_OK : S_FALSE;
    }
    LPOLESTR GetColumnText(int column) override;
    HRESULT OnInitOcx(IUnknown* control) override;
    HRESULT OnAddImages(IImageList*) override { return S_OK; }
    MMC_BUTTON_STATE GetPropertiesVerbState() override { return ENABLED; }
    MMC_BUTTON_STATE GetRenameVerbState() override { return HIDDEN; }
    MMC_BUTTON_STATE GetRefreshVerbState() override { return HIDDEN; }
    MMC_CONSOLE_VERB GetDefaultVerb() override { return MMC_VERB_PROPERTIES; }
    int GetHelpTopic() override { return 0; }

    IUnknown* Control() const noexcept { return m_control.get(); }
    const std::wstring& StateText() const noexcept { return m_stateText; }

protected:
    CTrafficNodeBase(UINT nameText, UINT bodyText, int image);

    ConnectionHolder m_connection;
    std::wstring m_stateText;
    std::wstring m_timeText;
    std::wstring m_thirdText;
    platform::com_ptr<IUnknown> m_control;
    UINT m_nameText;
    UINT m_bodyText;
};

class CMailTrafficNode : public CTrafficNodeBase<CMailTrafficNode> {
public:
    static const GUID* m_NODETYPE;
    static const OLECHAR* m_SZNODETYPE;
    static const OLECHAR* m_SZDISPLAY_NAME;
    static const CLSID* m_SNAPIN_CLASSID;

    SNAPINMENUID(214)
    BEGIN_SNAPINTOOLBARID_MAP(CMailTrafficNode)
    SNAPINTOOLBARID_ENTRY(294)
    END_SNAPINTOOLBARID_MAP()

    CMailTrafficNode();

    // The error page: the settings are not loaded here.
    HRESULT CreatePropertyPages(LPPROPERTYSHEETCALLBACK callback, LONG_PTR, IUnknown*,
                                DATA_OBJECT_TYPES) override;
    // Shown: the state text in the console's status bar; hidden: the control is released.
    HRESULT OnShow(IConsole* console, LPARAM show) override;
};

class CWebTrafficNode : public CTrafficNodeBase<CWebTrafficNode> {
public:
    static const GUID* m_NODETYPE;
    static const OLECHAR* m_SZNODETYPE;
    static const OLECHAR* m_SZDISPLAY_NAME;
    static const CLSID* m_SNAPIN_CLASSID;

    SNAPINMENUID(214)
    BEGIN_SNAPINTOOLBARID_MAP(CWebTrafficNode)
    SNAPINTOOLBARID_ENTRY(293)
    END_SNAPINTOOLBARID_MAP()

    CWebTrafficNode();

    // No pages.
    HRESULT CreatePropertyPages(LPPROPERTYSHEETCALLBACK, LONG_PTR, IUnknown*,
                                DATA_OBJECT_TYPES) override {
        return S_OK;
    }
    // Every button disabled.
    BOOL UpdateToolbarButton(UINT, BYTE) { return FALSE; }
    // Shown: the state text in the description bar; hidden: the control is released.
    HRESULT OnShow(IConsole* console, LPARAM show) override;
};

}  // namespace Orvex
