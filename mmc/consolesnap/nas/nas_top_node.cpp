// The network storage group.
#include "nas_top_node.h"

#include "basalt/util/uuid_wrapper.h"
#include "connector/connector.h"
#include "consolesnap/class_ids.h"
#include "consolesnap/module.h"
#include "consolesnap/ui_utils.h"
#include "settings/settings_change.h"

#include <algorithm>
#include <exception>

namespace Orvex {

namespace {

// {058D7CFA-8654-44b7-9FAF-527CC280475B}
constexpr GUID kNasNodeType = {
    0x058D7CFA, 0x8654, 0x44B7, {0x9F, 0xAF, 0x52, 0x7C, 0xC2, 0x80, 0x47, 0x5B}};

constexpr UINT kGroupNameText = 861;
// Both task types below carry this bit, 513 being 0x201 and 514 being 0x202. The cache queries and
// the request in OnRefresh pass the same mask, so they cover the same tasks.
constexpr int kNetworkStorageMask = 0x200;
constexpr int kNetAppType = 513;
constexpr int kIsilonType = 514;
constexpr int kNetAppComponent = 10;
// OnAddImages registers the icon under this index and InsertChild puts the index into the
// children's items, so the two have to stay in step. The NetApp node sets the same number for
// itself in its constructor.
constexpr int kChildImage = 23;
constexpr WORD kChildIcon = 625;

// The view kinds RefreshNodeKind tells apart. 12 is also the number CNetAppTaskNode::Refresh posts
// as its own view kind, so a change here needs one there.
constexpr int kNetAppView = 12;
constexpr int kIsilonView = 14;

// The class of a task's category in the order of the Isilon nodes.
int CategoryClass(const CIsilonTaskNode* node) {
    // The result is a sort rank and not the category itself: category 3 gets rank 1 and so comes
    // before category 2, which falls to the default rank 2.
    switch (static_cast<LONG>(node->GetTaskInfo().PersistentInfo.Category)) {
        case 1:
            return 0;
        case 3:
            return 1;
        default:
            return 2;
    }
}

// Fills in the child's own scope item and hands it to MMC, which writes the new handle into the
// item's ID. SelectNodeKind and UpdateTaskStates later read the children's m_scopeDataItem.ID and
// take 0 as not in the tree.
HRESULT InsertChild(IConsoleNameSpace* space, CSnapInItem& child, HSCOPEITEM parent) {
    SCOPEDATAITEM* item = nullptr;
    if (FAILED(child.GetScopeData(&item)) || item == nullptr) return E_FAIL;
    item->nImage = kChildImage;
    item->nOpenImage = kChildImage;
    item->relativeID = parent;
    // With SDI_PARENT, relativeID is read as the parent and the item becomes its last child, so
    // the order of the calls is the order in the tree.
    item->mask |= SDI_PARENT;
    item->ID = 0;
    return space->InsertItem(item);
}

}  // namespace

const GUID* CNASTopNode::m_NODETYPE = &kNasNodeType;
const OLECHAR* CNASTopNode::m_SZNODETYPE = L"058D7CFA-8654-44b7-9FAF-527CC280475B";
const OLECHAR* CNASTopNode::m_SZDISPLAY_NAME = L"NAS Protection";
const CLSID* CNASTopNode::m_SNAPIN_CLASSID = &CLSID_OrvexSnapIn;

CNASTopNode::CNASTopNode() {
    if (std::wstring name = LoadText(kGroupNameText); !name.empty()) {
        m_bstrDisplayName = std::move(name);
    }
    // The group shows as expandable before LoadChildren has counted the real children.
    m_scopeDataItem.cChildren = 1;
    m_scopeDataItem.nImage = 0;
    m_scopeDataItem.nOpenImage = 0;
    m_resultDataItem.nImage = 0;
    CComObject<CNetAppTaskNode>* netApp = nullptr;
    // CreateInstance returns an object with a count of zero; the AddRef is the group's own
    // reference, given back in the destructor. If creation fails, m_netApp stays null, which is
    // why the methods below test it.
    if (SUCCEEDED(CComObject<CNetAppTaskNode>::CreateInstance(&netApp))) {
        netApp->AddRef();
        m_netApp = netApp;
    }
}

CNASTopNode::~CNASTopNode() {
    // The cast picks one interface base to call Release through. The call is virtual and reaches
    // the one count of the whole object.
    if (m_netApp != nullptr) static_cast<ITemplatesProvider*>(m_netApp)->Release();
    ReleaseIsilonNodes();
}

void CNASTopNode::ReleaseIsilonNodes() {
    for (CIsilonTaskNode* node : m_isilon) static_cast<INodeSelector*>(node)->Release();
    m_isilon.clear();
}

// Reaches the children that exist now. Isilon nodes made later get the connection from Init in
// LoadChildren.
void CNASTopNode::SetConnection(ConnectionHolder connection) {
    m_connection = connection;
    if (m_netApp != nullptr) m_netApp->SetConnection(connection);
    for (CIsilonTaskNode* node : m_isilon) node->SetConnection(connection);
}

void CNASTopNode::LoadChildren() {
    // Without a connection the present children stay as they are.
    if (!m_connection || m_connection->GetImpl() == nullptr) return;
    std::vector<TaskListEntry> tasks;
    m_connection->GetTaskListCache().GetTasksByTypeMask(kNetworkStorageMask, tasks);
    // The Isilon nodes are built anew on every load, while the NetApp node lives on and takes new
    // texts. Pointers got earlier from FindIsilonNode or IsilonNodes must not be used after this,
    // and the new nodes have no place in the tree until OnExpand inserts them.
    ReleaseIsilonNodes();
    HWND notifyWindow = m_connection->GetImpl()->GetNotifyWindow();
    for (const TaskListEntry& entry : tasks) {
        switch (static_cast<int>(entry.Info.PersistentInfo.Type)) {
            case kNetAppType:
                if (m_netApp != nullptr) m_netApp->ApplyEntry(entry);
                break;
            case kIsilonType: {
                CComObject<CIsilonTaskNode>* node = nullptr;
                // The break leaves the switch and not the loop: a node that can't be made costs
                // its own task and the rest still load.
                if (FAILED(CComObject<CIsilonTaskNode>::CreateInstance(&node))) break;
                // The reference is taken before Init, so that one taken and dropped inside it
                // can't bring the count down to zero and delete the node.
                node->AddRef();
                node->Init(m_connection, entry.Info, notifyWindow);
                m_isilon.push_back(node);
                break;
            }
            default:
                break;
        }
    }
    // The added one is the NetApp node: two Isilon tasks give 3 children.
    m_scopeDataItem.cChildren = static_cast<int>(m_isilon.size()) + 1;
}

// Works on a copy, so m_isilon keeps the order of the task list. Nodes of category 0 named "a",
// category 3 named "z" and category 1 named "m" come out as "m", "z", "a", since the rank decides
// before the name.
std::vector<CIsilonTaskNode*> CNASTopNode::InsertionOrder(std::vector<CIsilonTaskNode*> nodes) {
    std::stable_sort(
        nodes.begin(), nodes.end(), [](const CIsilonTaskNode* a, const CIsilonTaskNode* b) {
            if (a == nullptr || b == nullptr) return false;
            const int first = CategoryClass(a);
            const int second = CategoryClass(b);
            if (first != second) return first < second;
            return a->GetTaskInfo().PersistentInfo.Name < b->GetTaskInfo().PersistentInfo.Name;
        });
    return nodes;
}

// Inserts the nodes that LoadChildren has made and makes none itself, so LoadChildren has to run
// first. A child that can't be inserted is passed over and the others still go in.
HRESULT CNASTopNode::OnExpand(bool expanding, IConsole* console, HSCOPEITEM item) {
    if (!expanding) return S_OK;
    m_scopeDataItem.ID = item;
    platform::com_ptr<IConsoleNameSpace> space;
    if (console == nullptr ||
        FAILED(console->QueryInterface(IID_IConsoleNameSpace, space.put_void())) || !space) {
        return E_FAIL;
    }
    if (m_connection && m_connection->GetImpl() != nullptr && m_netApp != nullptr) {
        m_netApp->SetConsole(console);
        TaskListEntry entry;
        // The NetApp node lives as long as the group, so its place in the tree depends on the
        // service having the component and the list holding a task of type 513. An Isilon node
        // needs no such test, because it exists only for a task.
        if (m_connection->GetImpl()->GetServiceStateCache().ProductHasComponent(kNetAppComponent) &&
            m_connection->GetTaskListCache().FindTaskByType(kNetAppType, entry)) {
            static_cast<void>(InsertChild(space.get(), *m_netApp, item));
        }
    }
    for (CIsilonTaskNode* node : InsertionOrder(m_isilon)) {
        node->SetConsole(console);
        static_cast<void>(InsertChild(space.get(), *node, item));
    }
    return S_OK;
}

HRESULT CNASTopNode::OnShow(IConsole* console, LPARAM show) {
    // UpdateTaskStates reads this flag to decide whether a changed state calls for a redraw.
    // Hiding the group does nothing more than clear it.
    m_shown = show != 0;
    if (!m_shown || console == nullptr) return S_OK;
    platform::com_ptr<IResultData> result;
    if (SUCCEEDED(console->QueryInterface(IID_IResultData, result.put_void())) && result) {
        static_cast<void>(result->DeleteAllRsltItems());
    }
    platform::com_ptr<IHeaderCtrl> header;
    if (FAILED(console->QueryInterface(IID_IHeaderCtrl, header.put_void())) || !header) {
        return S_OK;
    }
    const bool scheduled = m_connection && m_connection->GetImpl() != nullptr &&
                           Settings::CheckOnDemandTaskStates(m_connection->GetTaskListCache());
    const struct {
        UINT text;
        int width;
    } columns[] = {{119, 150}, {129, 100}, {121, 150}, {132, 120}, {265, 125}, {266, 100}};
    HRESULT last = S_OK;
    for (int index = 0; index < 6; ++index) {
        // The first four columns are shown in any case. Indexes 4 and 5 are those for which the
        // NetApp node returns its schedule and next start, and they appear when
        // CheckOnDemandTaskStates says so.
        if (index >= 4 && !scheduled) break;
        const std::wstring text = LoadText(columns[index].text);
        last = header->InsertColumn(index, text.c_str(), LVCFMT_LEFT, columns[index].width);
    }
    return last;
}

HRESULT CNASTopNode::OnRefresh(IConsole*) {
    if (m_connection && m_connection->GetImpl() != nullptr) {
        m_connection->EnumTasks(kNetworkStorageMask, m_connection->GetImpl()->GetNotifyWindow());
    }
    return S_OK;
}

HRESULT CNASTopNode::OnAddImages(IImageList* images) {
    if (images == nullptr) return E_FAIL;
    HICON icon = LoadIconW(GetResourceInstance(), MAKEINTRESOURCEW(kChildIcon));
    if (icon != nullptr) {
        // MMC takes the icon handle cast to a pointer. LoadIconW returns a shared icon, so it
        // isn't destroyed here.
        static_cast<void>(images->ImageListSetIcon(reinterpret_cast<LONG_PTR*>(icon), kChildImage));
    }
    return S_OK;
}

LPOLESTR CNASTopNode::GetColumnText(int column) {
    if (column == 1) return m_emptyText.data();
    return m_bstrDisplayName.data();
}

HRESULT CNASTopNode::FillData(CLIPFORMAT cf, LPSTREAM stream) {
    if (stream == nullptr) return E_POINTER;
    if (cf == m_CCF_NODETYPE)
        return platform::atl::WriteSnapInBytes(stream, m_NODETYPE, sizeof(GUID));
    if (cf == m_CCF_SZNODETYPE) return platform::atl::WriteSnapInText(stream, m_SZNODETYPE);
    if (cf == m_CCF_DISPLAY_NAME) {
        // The built-in name serves when neither the constructor nor the base set a display name.
        return platform::atl::WriteSnapInText(
            stream, m_bstrDisplayName.empty() ? m_SZDISPLAY_NAME : m_bstrDisplayName.c_str());
    }
    if (cf == m_CCF_SNAPIN_CLASSID) {
        return platform::atl::WriteSnapInBytes(stream, m_SNAPIN_CLASSID, sizeof(CLSID));
    }
    return DV_E_CLIPFORMAT;
}

void CNASTopNode::UpdateTaskStates(IConsole* console, bool settingsChanged) {
    if (!m_connection || m_connection->GetImpl() == nullptr || console == nullptr) return;
    if (m_netApp != nullptr) {
        // The NetApp node finds its own task, compares its own texts and rewrites its own item, so
        // the loop below deals with Isilon nodes alone.
        m_netApp->UpdateFromTaskList(console, settingsChanged);
        m_netApp->UpdateDescriptionBar(console);
    }
    platform::com_ptr<IConsoleNameSpace> space;
    if (FAILED(console->QueryInterface(IID_IConsoleNameSpace, space.put_void())) || !space) return;
    std::vector<TaskListEntry> tasks;
    m_connection->GetTaskListCache().GetTasksByTypeMask(kNetworkStorageMask, tasks);
    for (CIsilonTaskNode* node : m_isilon) {
        const TaskInfo& info = node->GetTaskInfo();
        if (static_cast<int>(info.PersistentInfo.Type) != kIsilonType) continue;
        const GUID& taskId = info.PersistentInfo.PersistentTaskId;
        const auto found =
            std::find_if(tasks.begin(), tasks.end(), [&](const TaskListEntry& entry) {
                const GUID& id = entry.Info.PersistentInfo.PersistentTaskId;
                // A node with a persistent id matches on that alone. A node without one matches on
                // the runtime id, but only among entries that have no persistent id either, so it
                // can't pick up the state of a stored task.
                if (taskId != GUID_NULL) return id != GUID_NULL && id == taskId;
                return id == GUID_NULL &&
                       entry.Info.RuntimeInfo.RuntimeTaskId == info.RuntimeInfo.RuntimeTaskId;
            });
        // A node whose task has left the list keeps its last texts; nodes are dropped in
        // LoadChildren and not here.
        if (found == tasks.end()) continue;
        // Joins the six columns into one string for comparison. The line ends keep the columns
        // apart: "a" and "b" give "a\nb", while "ab" and an empty text give "ab\n".
        const auto texts = [node] {
            std::wstring all;
            for (int column = 0; column < 6; ++column) {
                all += node->GetColumnText(column);
                all += L'\n';
            }
            return all;
        };
        // Copied before UpdateFromEntry runs, because the test at the end needs the old state next
        // to the new one.
        const LONG state = info.RuntimeInfo.CurrentState;
        const std::wstring before = texts();
        node->UpdateFromEntry(*found, settingsChanged);
        if (before == texts()) continue;
        if (node->m_scopeDataItem.ID != 0) {
            static_cast<void>(space->SetItem(&node->m_scopeDataItem));
        }
        node->UpdateDescriptionBar(console);
        // Any changed text rewrites the node's item, but the whole view is redrawn just for a
        // changed state, and only while the group is on show.
        if (m_shown && state != node->GetTaskInfo().RuntimeInfo.CurrentState) {
            static_cast<void>(RefreshConsoleView(console));
        }
    }
}

std::optional<GUID> CNASTopNode::GetTransferTaskId() const {
    if (!m_connection || m_connection->GetImpl() == nullptr) return std::nullopt;
    platform::unique_variant request, result;
    HRESULT hr = S_OK;
    m_connection->GetImpl()->GetServiceStateCache().GetTransferData(request.get(), result.get(),
                                                                    &hr);
    // The request has to be a text before bstrVal may be read; with another variant type that
    // member has no meaning.
    if (request->vt != VT_BSTR || request->bstrVal == nullptr) return std::nullopt;
    // Text that is no task id names no task.
    try {
        GUID id = GUID_NULL;
        basalt::util::UuidFromStringW(request->bstrVal, id);
        return id;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// The pointer is borrowed from m_isilon and holds until the nodes are next released. If several
// nodes had the same id, the first would be returned.
CIsilonTaskNode* CNASTopNode::FindIsilonNode(const GUID& taskId) const {
    for (CIsilonTaskNode* node : m_isilon) {
        if (node->GetTaskInfo().PersistentInfo.PersistentTaskId == taskId) return node;
    }
    return nullptr;
}

void CNASTopNode::SelectNodeKind(IConsole* console, NodeKind kind) {
    if (console == nullptr) return;
    // 0 means there is nothing to select: another kind, no such node, or a node that isn't in the
    // tree.
    HSCOPEITEM item = 0;
    if (kind == NodeKind::NetAppTask && m_netApp != nullptr) item = m_netApp->m_scopeDataItem.ID;
    if (kind == NodeKind::IsilonTask && !m_isilon.empty()) {
        // The node the request names; the first only when it names none.
        const std::optional<GUID> id = GetTransferTaskId();
        CIsilonTaskNode* node = id ? FindIsilonNode(*id) : m_isilon.front();
        if (node != nullptr) item = node->m_scopeDataItem.ID;
    }
    if (item != 0) static_cast<void>(console->SelectScopeItem(item));
}

void CNASTopNode::ActivateNodeKind(IConsole* console, NodeKind kind) {
    if (kind == NodeKind::NetAppTask && m_netApp != nullptr) {
        static_cast<void>(m_netApp->ShowStatisticsSheet(console));
    }
}

void CNASTopNode::ShowNodeKindProperties(IConsole* console, NodeKind kind) {
    switch (kind) {
        // In this group the kind OnAccessSecondSheet opens the templates sheet of the NetApp node.
        case NodeKind::OnAccessSecondSheet:
            if (m_netApp != nullptr) static_cast<void>(m_netApp->ShowTemplatesSheet(console));
            return;
        case NodeKind::NetAppTask:
            if (m_netApp != nullptr) static_cast<void>(m_netApp->ShowSettingsSheet(console));
            return;
        case NodeKind::IsilonTask:
            // Unlike SelectNodeKind, this has no first node to fall back on: without an id, or
            // with one that no node has, no sheet opens.
            if (const std::optional<GUID> id = GetTransferTaskId(); id) {
                if (CIsilonTaskNode* node = FindIsilonNode(*id); node != nullptr) {
                    static_cast<void>(node->ShowProperties(console));
                }
            }
            return;
        default:
            return;
    }
}

HRESULT CNASTopNode::RefreshNodeKind(IConsole* console, int viewKind) {
    if (viewKind == kNetAppView) {
        return m_netApp != nullptr ? m_netApp->OnRefresh(console) : S_OK;
    }
    if (viewKind != kIsilonView) return S_OK;
    const std::optional<GUID> id = GetTransferTaskId();
    // A missing id is an error, but an id that no node has ends in S_OK below, as do view kinds
    // other than the two handled here.
    if (!id) return E_INVALIDARG;
    if (CIsilonTaskNode* node = FindIsilonNode(*id); node != nullptr) {
        return node->OnRefresh(console);
    }
    return S_OK;
}

}  // namespace Orvex
