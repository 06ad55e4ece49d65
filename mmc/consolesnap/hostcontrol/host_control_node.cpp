// "Контроль сервера": the group of the application-control task.
#include "gen_rules_node.h"
#include "group_nodes.h"
#include "zed_izadoru_node.h"

#include "basalt/util/uuid_wrapper.h"
#include "connector/connector.h"
#include "consolesnap/class_ids.h"
#include "consolesnap/module.h"
#include "consolesnap/ui_utils.h"
#include "settings/settings_change.h"

#include "user/resource_loaders.h"

#include <algorithm>

namespace Orvex {

namespace {

// String resource ids. The column ids are paired with their widths in OnShow, where their order is
// the column order.
constexpr UINT kGroupNameText = 885;
constexpr UINT kNameColumnText = 119;
constexpr UINT kCategoryColumnText = 129;
constexpr UINT kStateColumnText = 121;
constexpr UINT kStartColumnText = 132;
constexpr UINT kScheduleColumnText = 265;
constexpr UINT kNextStartColumnText = 266;

// Type masks, used both to read the cached task list and to ask for a new one. A mask can bring
// several task types, so callers still compare the exact type.
constexpr int kRealTimeGroup = 0x1000;
constexpr int kOnDemandGroup = 0x2000;
constexpr int kZedIzadoruComponent = 13;
// The view kinds are what RefreshView receives. They are a separate numbering from the component
// number and the image indexes next to them.
constexpr int kZedIzadoruViewKind = 15;
constexpr int kZedIzadoruImage = 10;
constexpr int kGenRulesViewKind = 16;
constexpr int kGenRulesImage = 23;

// Sort key for the tree: category 1 gives 0, category 3 gives 1 and every other category gives 2,
// so a task of category 2 comes after one of category 3.
int CategoryRank(const CGenRulesTaskNode* node) {
    switch (static_cast<int>(node->Info().PersistentInfo.Category)) {
        case 1:
            return 0;
        case 3:
            return 1;
        default:
            return 2;
    }
}

// Works on the node's own SCOPEDATAITEM, not a copy, so the handle that InsertItem writes into ID
// stays with the node and can be used later to select or update it.
void InsertChild(IConsoleNameSpace* space, SCOPEDATAITEM* item, HSCOPEITEM parent, int image) {
    if (item == nullptr) return;
    item->nImage = image;
    item->nOpenImage = image;
    item->relativeID = parent;
    // SDI_PARENT makes MMC read relativeID as the parent, under which the new item goes last. The
    // order of calls is therefore the order in the tree.
    item->mask |= SDI_PARENT;
    // Cleared so that a failed insertion leaves 0. SelectNode and RefreshTaskNodes read 0 as "not
    // in the tree".
    item->ID = 0;
    static_cast<void>(space->InsertItem(item));
}

// {D41A7BAB-00FF-4693-A2F7-C69D6026B700}
constexpr GUID kHostControlNodeType = {
    0xD41A7BAB, 0x00FF, 0x4693, {0xA2, 0xF7, 0xC6, 0x9D, 0x60, 0x26, 0xB7, 0x00}};

}  // namespace

const GUID* CHostControlNode::m_NODETYPE = &kHostControlNodeType;
// The text form of kHostControlNodeType, kept by hand: a change to one has to be made in the
// other.
const OLECHAR* CHostControlNode::m_SZNODETYPE = L"D41A7BAB-00FF-4693-A2F7-C69D6026B700";
const OLECHAR* CHostControlNode::m_SZDISPLAY_NAME = L"Host Control";
const CLSID* CHostControlNode::m_SNAPIN_CLASSID = &CLSID_OrvexSnapIn;

// The display name falls back to the built-in English text when the resource string can't be
// loaded. A failed creation of the application-control node is tolerated too, which is why each
// use of m_zedIzadoru tests it for null.
CHostControlNode::CHostControlNode() {
    std::wstring name = LoadText(kGroupNameText);
    m_bstrDisplayName = name.empty() ? std::wstring(m_SZDISPLAY_NAME) : std::move(name);
    m_scopeDataItem.nImage = 0;
    m_scopeDataItem.nOpenImage = 0;
    m_resultDataItem.nImage = 0;
    CComObject<CZedIzadoruTaskNode>* node = nullptr;
    if (SUCCEEDED(CComObject<CZedIzadoruTaskNode>::CreateInstance(&node))) {
        // CreateInstance returns an object with a reference count of zero. This is the group's own
        // reference, given back in the destructor.
        node->AddRef();
        m_zedIzadoru = node;
    }
}

CHostControlNode::~CHostControlNode() {
    if (m_zedIzadoru != nullptr) static_cast<INodeSelector*>(m_zedIzadoru)->Release();
    ReleaseGenRulesNodes();
}

// Gives back the references taken in PrepareTaskNodes. A node that someone else still holds lives
// on, but the group no longer knows it; clearing the list keeps stale pointers from being used.
void CHostControlNode::ReleaseGenRulesNodes() {
    for (CGenRulesTaskNode* node : m_genRules) static_cast<INodeSelector*>(node)->Release();
    m_genRules.clear();
}

// Each node keeps its own holder, so a new connection has to be handed to all of them.
// Rule-generator nodes made later get it through Init.
void CHostControlNode::SetConnection(ConnectionHolder connection) {
    m_connection = connection;
    if (m_zedIzadoru != nullptr) m_zedIzadoru->SetConnection(connection);
    for (CGenRulesTaskNode* node : m_genRules) node->SetConnection(connection);
}

// Rank decides first and the name only within a rank. Two tasks equal in both compare as neither
// less, which std::stable_sort needs to keep them in their existing order.
bool CHostControlNode::CompareRuleGeneratorNodes(const CGenRulesTaskNode* a,
                                                 const CGenRulesTaskNode* b) {
    const int left = CategoryRank(a);
    const int right = CategoryRank(b);
    if (left != right) return left < right;
    return a->Info().PersistentInfo.Name < b->Info().PersistentInfo.Name;
}

// Several nodes share the rule-generator kind, so a request by kind alone doesn't say which one is
// meant. The task id travels as text in the connection's transfer slot and is looked up here. Null
// means no connection, no text in the slot, text that is no GUID, or an id that no node has. The
// pointer is borrowed, without a reference added.
CGenRulesTaskNode* CHostControlNode::RequestedGenRulesNode() const {
    if (!m_connection || m_connection->GetImpl() == nullptr) return nullptr;
    platform::unique_variant first, second;
    HRESULT hr = S_OK;
    m_connection->GetImpl()->GetServiceStateCache().GetTransferData(first.get(), second.get(), &hr);
    if (first->vt != VT_BSTR || first->bstrVal == nullptr) return nullptr;
    GUID id = GUID_NULL;
    // Malformed text is reported by an exception; it is turned into "no such node" so that it
    // doesn't leave the request handler.
    try {
        basalt::util::UuidFromStringW(std::wstring(first->bstrVal), id);
    } catch (const std::exception&) {
        return nullptr;
    }
    for (CGenRulesTaskNode* node : m_genRules) {
        if (IsEqualGUID(node->TaskId(), id)) return node;
    }
    return nullptr;
}

// Null when there is no connection. Callers rely on this as their connection check: after a
// non-null result they use m_connection->GetImpl() without testing it again.
CTaskListCache* CHostControlNode::TaskList() const {
    if (!m_connection || m_connection->GetImpl() == nullptr) return nullptr;
    return &m_connection->GetImpl()->GetTaskListCache();
}

// Binds the nodes to the cached tasks. The application-control node is kept and given its task
// again, while the rule-generator nodes are thrown away and rebuilt. The new ones aren't in the
// tree yet; OnExpand inserts whatever is in m_genRules, so this has to run before it.
void CHostControlNode::PrepareTaskNodes() {
    CTaskListCache* list = TaskList();
    if (list == nullptr) return;
    if (m_zedIzadoru != nullptr) {
        std::vector<TaskListEntry> tasks;
        list->GetTasksByTypeMask(kRealTimeGroup, tasks);
        for (const TaskListEntry& entry : tasks) {
            if (static_cast<int>(entry.Info.PersistentInfo.Type) !=
                CZedIzadoruTaskNode::kTaskType) {
                continue;
            }
            m_zedIzadoru->SetTask(entry);
            // There is one application-control node, so the first matching task is taken.
            break;
        }
    }
    ReleaseGenRulesNodes();
    std::vector<TaskListEntry> onDemand;
    list->GetTasksByTypeMask(kOnDemandGroup, onDemand);
    const HWND window = m_connection->GetImpl()->GetNotifyWindow();
    for (const TaskListEntry& entry : onDemand) {
        // kTaskType is 8196, or 0x2004, so it carries the 0x2000 bit of the mask. Other on-demand
        // types can carry that bit as well and are passed over.
        if (static_cast<int>(entry.Info.PersistentInfo.Type) != CGenRulesTaskNode::kTaskType) {
            continue;
        }
        CComObject<CGenRulesTaskNode>* node = nullptr;
        if (FAILED(CComObject<CGenRulesTaskNode>::CreateInstance(&node))) continue;
        // Taken before Init: with the count still at zero, a temporary reference added and
        // released during Init would destroy the node.
        node->AddRef();
        node->Init(m_connection, entry.Info, window);
        m_genRules.push_back(node);
    }
    // The application-control node counts whether or not it is inserted.
    m_scopeDataItem.cChildren = static_cast<int>(m_genRules.size()) + 1;
}

// Brings the existing nodes up to date with the cached list. It neither creates nor removes any: a
// task without a node is ignored, and a node whose task isn't in the list stays as it is.
void CHostControlNode::RefreshTaskNodes(IConsole* console, bool flag) {
    if (!m_connection || console == nullptr || m_zedIzadoru == nullptr) return;
    m_zedIzadoru->RefreshState(console, flag);
    m_zedIzadoru->UpdateDescriptionBar(console);
    platform::com_ptr<IConsoleNameSpace> space;
    if (FAILED(console->QueryInterface(IID_IConsoleNameSpace, space.put_void())) || !space) return;
    CTaskListCache* list = TaskList();
    if (list == nullptr) return;
    std::vector<TaskListEntry> onDemand;
    list->GetTasksByTypeMask(kOnDemandGroup, onDemand);
    for (CGenRulesTaskNode* node : m_genRules) {
        const GUID& id = node->TaskId();
        const auto found = std::find_if(onDemand.begin(), onDemand.end(), [&](const auto& e) {
            const GUID& other = e.Info.PersistentInfo.PersistentTaskId;
            // A node with a persistent id matches by that id alone. Without one, only entries that
            // also lack it are considered, and the runtime id decides; comparing the null ids
            // would make all such tasks look like the same one.
            if (id != GUID_NULL) return other != GUID_NULL && IsEqualGUID(other, id);
            return other == GUID_NULL && IsEqualGUID(e.Info.RuntimeInfo.RuntimeTaskId,
                                                     node->Info().RuntimeInfo.RuntimeTaskId);
        });
        if (found == onDemand.end()) continue;
        const std::wstring before = node->ChangeKey();
        // Copied by value before the update, since Info() returns a reference that would show the
        // new state.
        const LONG stateBefore = node->Info().RuntimeInfo.CurrentState;
        node->UpdateFromEntry(*found, flag);
        // Nothing the user sees has changed, so the tree item and the description bar are left
        // alone.
        if (before == node->ChangeKey()) continue;
        // An ID of 0 means the node was never inserted, and SetItem would have no item to change.
        if (node->m_scopeDataItem.ID != 0)
            static_cast<void>(space->SetItem(&node->m_scopeDataItem));
        node->UpdateDescriptionBar(console);
        // The whole list is redrawn only when the group is on screen and the run state differs.
        // For a changed name, SetItem is enough.
        if (m_shown && stateBefore != node->Info().RuntimeInfo.CurrentState) {
            static_cast<void>(RefreshConsoleView(console));
        }
    }
}

// Handles only the application-control task; false covers any other kind and a node that isn't in
// the tree.
bool CHostControlNode::SelectNode(IConsole* console, NodeKind kind) {
    if (kind != NodeKind::ApplicationControlTask || console == nullptr || m_zedIzadoru == nullptr ||
        m_zedIzadoru->m_scopeDataItem.ID == 0) {
        return false;
    }
    return SUCCEEDED(console->SelectScopeItem(m_zedIzadoru->m_scopeDataItem.ID));
}

void CHostControlNode::ShowNodeProperties(IConsole* console, NodeKind kind) {
    if (kind == NodeKind::ApplicationControlTask && m_zedIzadoru != nullptr) {
        static_cast<void>(m_zedIzadoru->ShowProperties(console));
    }
    if (kind == NodeKind::RuleGeneratorTask) {
        if (CGenRulesTaskNode* node = RequestedGenRulesNode(); node != nullptr) {
            static_cast<void>(node->ShowProperties(console));
        }
    }
}

// The nodes are refreshed with a null console. For rule generators the slot names the task, so
// exactly one node is refreshed, or none.
void CHostControlNode::RefreshView(IConsole*, int kind) {
    if (kind == kZedIzadoruViewKind && m_zedIzadoru != nullptr) {
        static_cast<void>(m_zedIzadoru->OnRefresh(nullptr));
    }
    if (kind == kGenRulesViewKind) {
        if (CGenRulesTaskNode* node = RequestedGenRulesNode(); node != nullptr) {
            static_cast<void>(node->OnRefresh(nullptr));
        }
    }
}

// In the parent's list the group has a name but nothing for column 1. The pointers lead into
// members, so they stay valid after the return.
LPOLESTR CHostControlNode::GetColumnText(int column) {
    if (column == 1) return m_emptyText.data();
    return m_bstrDisplayName.data();
}

HRESULT CHostControlNode::OnExpand(bool expanding, IConsole* console, HSCOPEITEM parent) {
    if (!expanding) return S_OK;
    // The handle MMC passes is the group's own item and the parent of everything inserted below.
    m_scopeDataItem.ID = parent;
    platform::com_ptr<IConsoleNameSpace> space;
    if (console == nullptr ||
        FAILED(console->QueryInterface(IID_IConsoleNameSpace, space.put_void())) || !space) {
        return E_FAIL;
    }
    CTaskListCache* list = TaskList();
    if (list == nullptr) return S_OK;
    TaskListEntry entry;
    // The node is inserted only if the product has the component and the server lists the task.
    // The entry itself is needed just as the output of the search.
    if (m_zedIzadoru != nullptr &&
        m_connection->GetImpl()->GetServiceStateCache().ProductHasComponent(kZedIzadoruComponent) &&
        list->FindTaskByType(CZedIzadoruTaskNode::kTaskType, entry)) {
        m_zedIzadoru->SetConsole(console);
        SCOPEDATAITEM* item = nullptr;
        if (SUCCEEDED(m_zedIzadoru->GetScopeData(&item))) {
            InsertChild(space.get(), item, parent, kZedIzadoruImage);
        }
    }
    // A copy is sorted, so m_genRules keeps the order of the task list. Inserting in sorted order
    // is what sorts the tree.
    std::vector<CGenRulesTaskNode*> ordered = m_genRules;
    std::stable_sort(ordered.begin(), ordered.end(), &CompareRuleGeneratorNodes);
    for (CGenRulesTaskNode* node : ordered) {
        node->SetConsole(console);
        SCOPEDATAITEM* item = nullptr;
        if (SUCCEEDED(node->GetScopeData(&item)))
            InsertChild(space.get(), item, parent, kGenRulesImage);
    }
    return S_OK;
}

HRESULT CHostControlNode::OnShow(IConsole* console, LPARAM show) {
    // Recorded before any early return, because RefreshTaskNodes needs to know about hiding as
    // well as showing.
    m_shown = show != 0;
    if (console == nullptr || show == 0) return S_OK;
    platform::com_ptr<IResultData> result;
    if (SUCCEEDED(console->QueryInterface(IID_IResultData, result.put_void())) && result) {
        static_cast<void>(result->DeleteAllRsltItems());
    }
    platform::com_ptr<IHeaderCtrl> header;
    if (FAILED(console->QueryInterface(IID_IHeaderCtrl, header.put_void())) || !header) {
        return S_OK;
    }
    CTaskListCache* list = TaskList();
    // The two schedule columns come last in the table, so leaving them out just means stopping at
    // 4 of the 6. Without a task list there are 4 as well.
    const bool scheduled = list != nullptr && Settings::CheckOnDemandTaskStates(*list);
    const struct {
        UINT text;
        int width;
    } columns[] = {{kNameColumnText, 150},     {kCategoryColumnText, 100},
                   {kStateColumnText, 150},    {kStartColumnText, 120},
                   {kScheduleColumnText, 125}, {kNextStartColumnText, 100}};
    HRESULT last = S_OK;
    const int count = scheduled ? 6 : 4;
    for (int index = 0; index < count; ++index) {
        const std::wstring text = LoadText(columns[index].text);
        last = header->InsertColumn(index, text.c_str(), LVCFMT_LEFT, columns[index].width);
    }
    return last;
}

// Only asks for both task lists again, giving the notification window along; the nodes aren't
// touched here.
HRESULT CHostControlNode::OnRefresh(IConsole*) {
    if (m_connection && m_connection->GetImpl() != nullptr) {
        const HWND window = m_connection->GetImpl()->GetNotifyWindow();
        m_connection->EnumTasks(kRealTimeGroup, window);
        m_connection->EnumTasks(kOnDemandGroup, window);
    }
    return S_OK;
}

HRESULT CHostControlNode::OnAddImages(IImageList* images) {
    if (images == nullptr) return E_FAIL;
    // A missing icon isn't an error. The index given to MMC has to be the one InsertChild writes
    // into the node, and the odd cast is how ImageListSetIcon takes an icon handle.
    if (HICON icon = LoadIconW(GetResourceInstance(), MAKEINTRESOURCEW(264)); icon != nullptr) {
        static_cast<void>(
            images->ImageListSetIcon(reinterpret_cast<LONG_PTR*>(icon), kZedIzadoruImage));
    }
    return S_OK;
}

}  // namespace Orvex
