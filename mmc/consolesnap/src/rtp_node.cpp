// The real-time protection group.
#include "rtp_node.h"

#include "connector/connector.h"
#include "consolesnap/class_ids.h"
#include "consolesnap/module.h"
#include "localizer/general_localizer.h"
#include "settings/settings_change.h"

#include "user/resource_loaders.h"

#include <vector>

namespace Orvex {

namespace {

constexpr UINT kGroupNameText = 108;
constexpr UINT kNameColumnText = 119;
constexpr UINT kStateColumnText = 121;
constexpr UINT kStartColumnText = 132;
constexpr UINT kScheduleColumnText = 265;
constexpr UINT kNextStartColumnText = 266;

constexpr int kOnAccessType = 0x1001;
constexpr int kScriptType = 0x1002;
constexpr int kNubisType = 0x1006;
constexpr int kWebTrafficType = 0x1004;
constexpr int kMailTrafficType = 0x1005;

// {5874B856-8EB7-4c9c-A186-AE252465D2B6}
constexpr GUID kRtpNodeType = {
    0x5874B856, 0x8EB7, 0x4C9C, {0xA1, 0x86, 0xAE, 0x25, 0x24, 0x65, 0xD2, 0xB6}};

// Adds the child's scope item under parent. A child without scope data leaves last and inserted
// untouched; otherwise last is this insert's result and inserted becomes true even if the insert
// failed.
template <class Node>
void InsertChild(IConsoleNameSpace2* space, Node& child, HSCOPEITEM parent, int image, bool expand,
                 HRESULT& last, bool& inserted) {
    SCOPEDATAITEM* item = nullptr;
    if (FAILED(child.GetScopeData(&item)) || item == nullptr) return;
    item->nImage = image;
    item->nOpenImage = image;
    item->relativeID = parent;
    // Tells the console that relativeID names the parent.
    item->mask |= SDI_PARENT;
    // The console writes the new item's id here during InsertItem. ChildItem and the duplicate
    // test in InsertTrafficNodesInEveryGroup rely on it.
    item->ID = 0;
    last = space->InsertItem(item);
    inserted = true;
    // Expanding needs the id just assigned, so it follows a successful insert; its own failure
    // does not change last.
    if (SUCCEEDED(last) && expand) static_cast<void>(space->Expand(item->ID));
}

// The groups alive, on the console's thread.
std::vector<CRTPNode*>& LiveGroups() {
    // The list holds plain pointers without owning them: the constructor adds the group and the
    // destructor takes it out.
    static std::vector<CRTPNode*> groups;
    return groups;
}

}  // namespace

// ---- The group.

const GUID* CRTPNode::m_NODETYPE = &kRtpNodeType;
const OLECHAR* CRTPNode::m_SZNODETYPE = L"5874B856-8EB7-4c9c-A186-AE252465D2B6";
const OLECHAR* CRTPNode::m_SZDISPLAY_NAME = L"Real-time";
const CLSID* CRTPNode::m_SNAPIN_CLASSID = &CLSID_OrvexSnapIn;

CRTPNode::CRTPNode() {
    // If the text does not load, the display name is left as it was.
    if (std::wstring name = LoadText(kGroupNameText); !name.empty()) {
        m_bstrDisplayName = std::move(name);
    }
    // A count above zero lets the console offer the group for expanding before OnExpand has
    // inserted any child.
    m_scopeDataItem.cChildren = 3;
    m_scopeDataItem.nImage = 0;
    m_scopeDataItem.nOpenImage = 0;
    m_resultDataItem.nImage = 0;
    m_sc = std::make_shared<CSCNode>();
    CComObject<COASNode>* oas = nullptr;
    if (SUCCEEDED(CComObject<COASNode>::CreateInstance(&oas))) {
        // CreateInstance returns an object with a reference count of zero. This AddRef is the
        // group's own reference, given back in the destructor.
        oas->AddRef();
        m_oas = oas;
    }
    CComObject<CNubisNode>* nubis = nullptr;
    if (SUCCEEDED(CComObject<CNubisNode>::CreateInstance(&nubis))) {
        nubis->AddRef();
        m_nubis = nubis;
    }
    LiveGroups().push_back(this);
}

CRTPNode::~CRTPNode() {
    // Comes first, so that InsertTrafficNodesInEveryGroup cannot meet a group that is being taken
    // apart.
    std::erase(LiveGroups(), this);
    // The cast picks the interface base through which Release is called. It balances the AddRef of
    // the constructor.
    if (m_oas != nullptr) static_cast<ITemplatesProvider*>(m_oas)->Release();
    if (m_nubis != nullptr) static_cast<INodeSelector*>(m_nubis)->Release();
    m_sc.reset();
}

// Passes the connection to the three fixed children. The mail and web nodes get theirs in
// InsertTrafficNodes, just before they are inserted.
void CRTPNode::SetConnection(ConnectionHolder connection) {
    m_connection = connection;
    if (m_oas != nullptr) m_oas->SetConnection(connection);
    if (m_sc) m_sc->SetConnection(connection);
    if (m_nubis != nullptr) m_nubis->SetConnection(connection);
}

// The pointer leads into the connection's own data, so it may be used only as long as that
// connection lives. A result that is not null also proves that GetImpl is not null.
CTaskListCache* CRTPNode::TaskList() const {
    if (!m_connection || m_connection->GetImpl() == nullptr) return nullptr;
    return &m_connection->GetImpl()->GetTaskListCache();
}

void CRTPNode::UpdateChildNames() {
    CTaskListCache* list = TaskList();
    if (list == nullptr) return;
    // One entry serves the three lookups in turn and is read only after a successful one, so a
    // child whose task is not found keeps its name.
    TaskListEntry entry;
    if (m_oas != nullptr && list->FindTaskByType(kOnAccessType, entry)) {
        m_oas->UpdateFromEntry(entry);
    }
    if (m_sc && list->FindTaskByType(kScriptType, entry)) m_sc->UpdateFromEntry(entry);
    if (m_nubis != nullptr && list->FindTaskByType(kNubisType, entry)) {
        m_nubis->UpdateFromEntry(entry);
    }
}

void CRTPNode::UpdateChildren(IConsole* console, bool flag) {
    if (m_oas != nullptr) {
        m_oas->UpdateScopeItem(console, flag);
        m_oas->ShowDescriptionText(console);
    }
    if (m_sc) {
        m_sc->UpdateScopeItem(console);
        m_sc->ShowDescriptionText(console);
    }
    if (m_nubis != nullptr) {
        m_nubis->UpdateScopeItem(console);
        m_nubis->ShowDescriptionText(console);
    }
}

// Zero means that there is no such child, that it has not been inserted yet, or that the kind has
// no item here; SelectChild then does nothing.
HSCOPEITEM CRTPNode::ChildItem(NodeKind kind) const {
    switch (kind) {
        case NodeKind::OnAccessTask:
            return m_oas != nullptr ? m_oas->m_scopeDataItem.ID : 0;
        case NodeKind::ScriptCheckingTask:
            return m_sc ? m_sc->m_scopeDataItem.ID : 0;
        case NodeKind::NubisTask:
            return m_nubis != nullptr ? m_nubis->m_scopeDataItem.ID : 0;
        default:
            return 0;
    }
}

void CRTPNode::SelectChild(IConsole* console, NodeKind kind) {
    const HSCOPEITEM item = ChildItem(kind);
    if (console != nullptr && item != 0) static_cast<void>(console->SelectScopeItem(item));
}

void CRTPNode::ActivateChild(IConsole* console, NodeKind kind) {
    // The on-access task is the only kind with an action here; other kinds are ignored.
    if (kind == NodeKind::OnAccessTask && m_oas != nullptr) {
        static_cast<void>(m_oas->ShowStatusSheet(console));
    }
}

void CRTPNode::ShowChildProperties(IConsole* console, NodeKind kind) {
    if (kind == NodeKind::NubisTask && m_nubis != nullptr) {
        static_cast<void>(m_nubis->ShowPropertiesSheet(console));
    }
    if (kind == NodeKind::ScriptCheckingTask && m_sc) {
        static_cast<void>(m_sc->ShowPropertiesSheet(console));
    }
    // The script and Nubis kinds are handled above this test, so they work without an on-access
    // child. A call has one kind and so opens at most one sheet.
    if (m_oas == nullptr) return;
    if (kind == NodeKind::OnAccessTask) static_cast<void>(m_oas->ShowPropertiesSheet(console));
    if (kind == NodeKind::OnAccessSecondSheet) {
        static_cast<void>(m_oas->ShowTemplatesSheet(console));
    }
}

void CRTPNode::RefreshChild(IConsole* console, int kind) {
    // Takes plain numbers, not NodeKind values; those without a case are ignored.
    switch (kind) {
        case 10:
            if (m_oas != nullptr) static_cast<void>(m_oas->OnRefresh(console));
            return;
        case 11:
            if (m_sc) static_cast<void>(m_sc->OnRefresh(console));
            return;
        case 13:
            if (m_nubis != nullptr) static_cast<void>(m_nubis->OnRefresh(console));
            return;
        default:
            return;
    }
}

LPOLESTR CRTPNode::GetColumnText(int column) {
    // Column 1 is blank and any other column shows the group's name. The text stays owned by the
    // node, so the caller must not free it.
    if (column == 1) return m_emptyText.data();
    return m_bstrDisplayName.data();
}

HRESULT CRTPNode::OnExpand(bool expanding, IConsole* console, HSCOPEITEM parent) {
    if (!expanding) return S_OK;
    // Together with m_console this marks the group as expanded; InsertTrafficNodesInEveryGroup
    // passes over a group that lacks either.
    m_scopeDataItem.ID = parent;
    if (console == nullptr) return E_FAIL;
    m_console = console;
    platform::com_ptr<IConsoleNameSpace2> space;
    if (FAILED(console->QueryInterface(IID_IConsoleNameSpace2, space.put_void())) || !space) {
        return E_FAIL;
    }
    // Has to precede the use of m_connection below: a list that is not null shows that the
    // connection and its GetImpl are there.
    CTaskListCache* list = TaskList();
    if (list == nullptr) return E_FAIL;
    // The children get the console before they are inserted, so they have it by the time the
    // console can call them.
    if (m_oas != nullptr) m_oas->SetConsole(console);
    if (m_nubis != nullptr) m_nubis->SetConsole(console);
    if (m_sc) m_sc->SetConsole(console);
    CServiceStateCache& cache = m_connection->GetImpl()->GetServiceStateCache();
    HRESULT last = E_FAIL;
    bool inserted = false;
    TaskListEntry entry;
    // A child appears only if its object exists, the product has the component and the task list
    // knows the task. The tests run in that order, so the lookup is skipped for a missing
    // component.
    if (m_oas != nullptr && cache.ProductHasComponent(1) &&
        list->FindTaskByType(kOnAccessType, entry)) {
        // The on-access node is the one that is expanded right after its insert.
        InsertChild(space.get(), *m_oas, parent, 10, true, last, inserted);
    }
    if (m_sc && cache.ProductHasComponent(3) && list->FindTaskByType(kScriptType, entry)) {
        InsertChild(space.get(), *m_sc, parent, 11, false, last, inserted);
    }
    if (m_nubis != nullptr && cache.ProductHasComponent(11) &&
        list->FindTaskByType(kNubisType, entry)) {
        InsertChild(space.get(), *m_nubis, parent, 10, false, last, inserted);
    }
    if (detail::TrafficNodesShown()) InsertTrafficNodes(space.get(), *list, parent, last, inserted);
    // The result is that of the last insert tried: if on-access fails and script checking then
    // succeeds, the call succeeds. With nothing to insert it is E_FAIL.
    return inserted ? last : E_FAIL;
}

void CRTPNode::InsertTrafficNodes(IConsoleNameSpace2* space, CTaskListCache& list,
                                  HSCOPEITEM parent, HRESULT& last, bool& inserted) {
    // Made on first need and kept, so a later call works on the same nodes and their scope items.
    if (!m_mail) m_mail = std::make_unique<CMailTrafficNode>();
    if (!m_web) m_web = std::make_unique<CWebTrafficNode>();
    m_mail->SetConnection(m_connection);
    m_web->SetConnection(m_connection);
    TaskListEntry entry;
    // A task that is not found does not keep its node out, unlike in OnExpand; the node is then
    // inserted without an update.
    if (list.FindTaskByType(kMailTrafficType, entry)) m_mail->UpdateFromEntry(entry);
    if (list.FindTaskByType(kWebTrafficType, entry)) m_web->UpdateFromEntry(entry);
    // The node's own image number is passed back in, since InsertChild overwrites both image
    // fields.
    InsertChild(space, *m_mail, parent, m_mail->m_scopeDataItem.nImage, false, last, inserted);
    InsertChild(space, *m_web, parent, m_web->m_scopeDataItem.nImage, false, last, inserted);
}

void CRTPNode::InsertTrafficNodesInEveryGroup() {
    if (!detail::TrafficNodesShown()) return;
    for (CRTPNode* group : LiveGroups()) {
        CTaskListCache* list = group->TaskList();
        platform::com_ptr<IConsoleNameSpace2> space;
        // Passes over groups that were not expanded, have no task list or already show the mail
        // node. The last test prevents duplicates: after one successful pass the mail item's id is
        // not 0, so a second call skips the group.
        if (group->m_console == nullptr || group->m_scopeDataItem.ID == 0 || list == nullptr ||
            (group->m_mail && group->m_mail->m_scopeDataItem.ID != 0) ||
            FAILED(group->m_console->QueryInterface(IID_IConsoleNameSpace2, space.put_void())) ||
            !space) {
            continue;
        }
        // Required by InsertTrafficNodes but not looked at afterwards, so a failure in one group
        // does not stop the next.
        HRESULT last = E_FAIL;
        bool inserted = false;
        group->InsertTrafficNodes(space.get(), *list, group->m_scopeDataItem.ID, last, inserted);
    }
}

HRESULT CRTPNode::OnShow(IConsole* console, LPARAM show) {
    // A zero show means the view is being left, and there is nothing to undo.
    if (console == nullptr || show == 0) return S_OK;
    platform::com_ptr<IResultData> result;
    if (SUCCEEDED(console->QueryInterface(IID_IResultData, result.put_void())) && result) {
        // Old rows go before the columns are set up.
        static_cast<void>(result->DeleteAllRsltItems());
    }
    platform::com_ptr<IHeaderCtrl> header;
    if (FAILED(console->QueryInterface(IID_IHeaderCtrl, header.put_void())) || !header) {
        return S_OK;
    }
    CTaskListCache* list = TaskList();
    // Decides whether the two schedule columns are visible; without a task list they are hidden.
    const bool scheduled = list != nullptr && Settings::CheckOnDemandTaskStates(*list);
    const struct {
        UINT text;
        int width;
    } columns[] = {{kNameColumnText, 150},
                   {kStateColumnText, 150},
                   {kStartColumnText, 120},
                   {kScheduleColumnText, scheduled ? 125 : HIDE_COLUMN},
                   {kNextStartColumnText, scheduled ? 100 : HIDE_COLUMN}};
    // Hidden columns are inserted too, so the schedule columns keep the positions 3 and 4 in both
    // cases.
    int index = 0;
    for (const auto& column : columns) {
        std::wstring text = LoadText(column.text);
        static_cast<void>(header->InsertColumn(index++, text.c_str(), LVCFMT_LEFT, column.width));
    }
    return S_OK;
}

HRESULT CRTPNode::OnRefresh(IConsole*) {
    if (m_connection && m_connection->GetImpl() != nullptr) {
        // The tasks are not returned here: the notify window is passed along to be told about
        // them. Without a connection the refresh does nothing and still succeeds.
        m_connection->EnumTasks(0x1000, m_connection->GetImpl()->GetNotifyWindow());
    }
    return S_OK;
}

HRESULT CRTPNode::OnAddImages(IImageList* images) {
    if (images == nullptr) return E_FAIL;
    const struct {
        WORD icon;
        // The index is the number by which scope items name their image: OnExpand passes 10 and 11
        // to InsertChild, so these must agree.
        long index;
    } icons[] = {{264, 10}, {265, 11}, {615, 20}, {616, 21}};
    for (const auto& entry : icons) {
        // Icons from LoadIconW are shared, so none is destroyed here. One that is missing leaves
        // its index unset and the others still load.
        HICON icon = LoadIconW(GetResourceInstance(), MAKEINTRESOURCEW(entry.icon));
        if (icon == nullptr) continue;
        static_cast<void>(images->ImageListSetIcon(reinterpret_cast<LONG_PTR*>(icon), entry.index));
    }
    return S_OK;
}

}  // namespace Orvex
