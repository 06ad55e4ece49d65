// "Постоянная защита": the group node of the real-time protection tasks, with its three children
// (on-access file protection, script checking and the cloud reputation service).
#pragma once

#include "base_node_item.h"
#include "group_nodes.h"
#include "node_kind.h"
#include "nubis_node.h"
#include "oas_node.h"
#include "sc_node.h"
#include "traffic_nodes.h"

#include "atl/com_object.h"
#include "connector/connector_registry.h"
#include "connector/task_list_cache.h"

#include "mmc/mmc.h"

#include <memory>
#include <string>

namespace Orvex {

class CRTPNode : public CGroupNodeBase<CRTPNode> {
public:
    static const GUID* m_NODETYPE;
    static const OLECHAR* m_SZNODETYPE;
    static const OLECHAR* m_SZDISPLAY_NAME;
    static const CLSID* m_SNAPIN_CLASSID;

    SNAPINMENUID(201)

    // The three children: script checking, on-access, cloud (each null when it could not be
    // made); the group's name from text 108.
    CRTPNode();
    ~CRTPNode() override;
    CRTPNode(const CRTPNode&) = delete;
    CRTPNode& operator=(const CRTPNode&) = delete;

    // Keeps the connection and hands a copy to the on-access, script and cloud nodes.
    void SetConnection(ConnectionHolder connection) override;
    // The children's names from the task list; nothing without a connection.
    void UpdateChildNames();
    // Each child's scope item and description text.
    void UpdateChildren(IConsole* console, bool flag);
    // The root's requests by node kind (0 on-access, 2 script checking, 33 cloud service).
    void SelectChild(IConsole* console, NodeKind kind);
    void ActivateChild(IConsole* console, NodeKind kind);
    void ShowChildProperties(IConsole* console, NodeKind kind);
    // Refresh kinds 10 on-access, 11 script checking, 13 cloud service; others do nothing.
    void RefreshChild(IConsole* console, int kind);

    // What the root calls.
    virtual void PrepareTaskNodes() { UpdateChildNames(); }
    // Each child reads its task and writes its scope item when what it shows changed; names
    // taken first would hide the change from it.
    virtual void RefreshTaskNodes(IConsole* console, bool flag) { UpdateChildren(console, flag); }
    virtual bool SelectNode(IConsole* console, NodeKind kind) {
        SelectChild(console, kind);
        return true;
    }
    virtual void ActivateNode(IConsole* console, NodeKind kind) { ActivateChild(console, kind); }
    virtual void ShowNodeProperties(IConsole* console, NodeKind kind) {
        ShowChildProperties(console, kind);
    }
    virtual void RefreshView(IConsole* console, int kind) { RefreshChild(console, kind); }

    HRESULT Command(long, CSnapInObjectRootBase*, DATA_OBJECT_TYPES) override { return S_OK; }
    HRESULT CreatePropertyPages(LPPROPERTYSHEETCALLBACK, LONG_PTR, IUnknown*,
                                DATA_OBJECT_TYPES) override {
        return S_OK;
    }
    HRESULT QueryPagesFor(DATA_OBJECT_TYPES type) override {
        return type == CCT_SCOPE || type == CCT_RESULT ? S_OK : S_FALSE;
    }
    LPOLESTR GetColumnText(int column) override;
    HRESULT OnExpand(bool expanding, IConsole* console, HSCOPEITEM parent) override;
    HRESULT OnShow(IConsole* console, LPARAM show) override;
    HRESULT OnRefresh(IConsole* console) override;
    HRESULT OnAddImages(IImageList* images) override;
    MMC_BUTTON_STATE GetPropertiesVerbState() override { return HIDDEN; }
    MMC_BUTTON_STATE GetRenameVerbState() override { return HIDDEN; }
    MMC_BUTTON_STATE GetRefreshVerbState() override { return ENABLED; }
    MMC_CONSOLE_VERB GetDefaultVerb() override { return MMC_VERB_OPEN; }
    int GetHelpTopic() override { return 11078; }

    // With the traffic nodes shown (see detail::TrafficNodesShown), every expanded group that
    // lacks them inserts them now.
    static void InsertTrafficNodesInEveryGroup();

    COASNode* OnAccessNode() const noexcept { return m_oas; }
    CSCNode* ScriptNode() const noexcept { return m_sc.get(); }
    CNubisNode* NubisNode() const noexcept { return m_nubis; }
    // Null until the traffic nodes are shown.
    CMailTrafficNode* MailTrafficNode() const noexcept { return m_mail.get(); }
    CWebTrafficNode* WebTrafficNode() const noexcept { return m_web.get(); }

private:
    CTaskListCache* TaskList() const;
    void InsertTrafficNodes(IConsoleNameSpace2* space, CTaskListCache& list, HSCOPEITEM parent,
                            HRESULT& last, bool& inserted);
    HSCOPEITEM ChildItem(NodeKind kind) const;

    std::shared_ptr<CSCNode> m_sc;
    COASNode* m_oas = nullptr;
    CNubisNode* m_nubis = nullptr;
    // Made when the traffic nodes are shown (see detail::TrafficNodesShown).
    IConsole* m_console = nullptr;
    std::unique_ptr<CMailTrafficNode> m_mail;
    std::unique_ptr<CWebTrafficNode> m_web;
    std::wstring m_emptyText;
};

}  // namespace Orvex
