// The scope nodes the root inserts below itself for the product's components. Each holds its
// copy of the connection; the task nodes below them come later.
#pragma once

#include "base_node_item.h"
#include "console_stream.h"
#include "node_kind.h"

#include "atl/com_object.h"
#include "connector/connector_registry.h"
#include "connector/task_list_cache.h"

#include "mmc/mmc.h"

#include <string>
#include <vector>

namespace Orvex {

// What the group nodes share: the connection, the scope item the root gave them, and a name
// from the resource library with a built-in default.
template <class T>
class CGroupNodeBase : public CBaseNodeItem<T> {
public:
    // The group's own copy of the connection.
    virtual void SetConnection(ConnectionHolder connection) { m_connection = connection; }
    const ConnectionHolder& GetConnection() const noexcept { return m_connection; }

    HRESULT OnExpand(bool expanding, IConsole*, HSCOPEITEM item) override {
        if (expanding) this->m_scopeDataItem.ID = item;
        return S_OK;
    }

protected:
    // Display name: text id of the resource library, else the default.
    void SetNameText(UINT textId);

    ConnectionHolder m_connection;
};

class CZedIzadoruTaskNode;
class CGenRulesTaskNode;

// "Контроль сервера": the application-control task node, inserted when the product has
// component 13 and the task exists, and a node for every rule-generator task, in a list of six
// task columns.
class CHostControlNode : public CGroupNodeBase<CHostControlNode> {
public:
    static const GUID* m_NODETYPE;
    static const OLECHAR* m_SZNODETYPE;
    static const OLECHAR* m_SZDISPLAY_NAME;
    static const CLSID* m_SNAPIN_CLASSID;

    CHostControlNode();
    ~CHostControlNode() override;
    CHostControlNode(const CHostControlNode&) = delete;
    CHostControlNode& operator=(const CHostControlNode&) = delete;

    void SetConnection(ConnectionHolder connection) override;
    // The application-control node given its task, the rule-generator nodes made anew; the
    // child count, which counts the application-control node always.
    virtual void PrepareTaskNodes();
    virtual void RefreshTaskNodes(IConsole* console, bool flag);
    // Kind 35: the application-control node.
    virtual bool SelectNode(IConsole* console, NodeKind kind);
    // Kinds 35 and 36.
    virtual void ActivateNode(IConsole*, NodeKind) {}
    virtual void ShowNodeProperties(IConsole* console, NodeKind kind);
    // View kind 15: the application-control node's state page; 16: that of the rule-generator
    // node whose task id is in the transfer slot.
    virtual void RefreshView(IConsole* console, int kind);

    CZedIzadoruTaskNode* ZedIzadoruNode() const noexcept { return m_zedIzadoru; }
    const std::vector<CGenRulesTaskNode*>& GenRulesNodes() const noexcept { return m_genRules; }
    // Scope order: system tasks, then group tasks, then the others; by name within each.
    static bool CompareRuleGeneratorNodes(const CGenRulesTaskNode* a, const CGenRulesTaskNode* b);
    bool IsShown() const noexcept { return m_shown; }

    LPOLESTR GetColumnText(int column) override;
    HRESULT OnExpand(bool expanding, IConsole* console, HSCOPEITEM item) override;
    HRESULT OnShow(IConsole* console, LPARAM show) override;
    HRESULT OnRefresh(IConsole* console) override;
    HRESULT OnAddImages(IImageList* images) override;
    MMC_BUTTON_STATE GetPropertiesVerbState() override { return HIDDEN; }
    MMC_BUTTON_STATE GetRefreshVerbState() override { return ENABLED; }
    MMC_CONSOLE_VERB GetDefaultVerb() override { return MMC_VERB_OPEN; }
    int GetHelpTopic() override { return 82091; }

private:
    CTaskListCache* TaskList() const;
    void ReleaseGenRulesNodes();
    CGenRulesTaskNode* RequestedGenRulesNode() const;

    CZedIzadoruTaskNode* m_zedIzadoru = nullptr;
    std::vector<CGenRulesTaskNode*> m_genRules;
    bool m_shown = false;
    std::wstring m_emptyText;
};

}  // namespace Orvex
