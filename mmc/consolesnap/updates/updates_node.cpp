// The updates group: its children in the task list's step, their order, its columns, the
// requests the root routes to a child, and the group's export and import commands.
#include "updates_node.h"

#include "export_sheets.h"
#include "import_sheets.h"
#include "task_node_support.h"

#include "connector/connector.h"
#include "consolesnap/class_ids.h"
#include "consolesnap/module.h"
#include "consolesnap/ui_utils.h"
#include "settings/settings_change.h"

#include "com/bstr.h"
#include "com/owners.h"
#include "user/window.h"

#include <algorithm>
#include <string>
#include <unordered_set>

namespace Orvex {

namespace {

// {678F8A47-8028-41e1-AB73-DF3CC70E5BEE}
constexpr GUID kUpdatesNodeType = {
    0x678F8A47, 0x8028, 0x41E1, {0xAB, 0x73, 0xDF, 0x3C, 0xC7, 0x0E, 0x5B, 0xEE}};

constexpr UINT kNameText = 116;
constexpr UINT kGroupMenu = 285;
constexpr UINT kCmdExport = 32837;
constexpr UINT kCmdImport = 32839;
// The task types 16385 to 16388 are 0x4001 to 0x4004 in hexadecimal, so all four carry this bit.
// The same mask reads the cache and asks for the list in OnRefresh, which keeps both to the same
// set of tasks.
constexpr int kGroupMask = 0x4000;
constexpr int kGroupImage = 5;

// The children's icons by image index.
constexpr struct {
    // Must agree with CUpdaterTaskItem::ImageOfType: InsertChild puts that index into the scope
    // item, and OnAddImages registers the icon under it.
    int image;
    WORD icon;
} kChildIcons[] = {{16, 263}, {17, 277}, {18, 278}, {19, 341}};

// Gives an empty pointer for a null console or a failed query, so callers test the result before
// they insert, update or delete scope items.
platform::com_ptr<IConsoleNameSpace> NameSpaceOf(IConsole* console) {
    platform::com_ptr<IConsoleNameSpace> space;
    if (console != nullptr) {
        static_cast<void>(console->QueryInterface(IID_IConsoleNameSpace, space.put_void()));
    }
    return space;
}

// Gives back the reference MakeChild took. The refresh window goes first, because the release may
// be the last one and destroy the item.
void Release(CUpdaterTaskItem* child) {
    child->DestroyRefreshWindow();
    static_cast<IUnknown*>(child)->Release();
}

}  // namespace

const GUID* CUpdatesNode::m_NODETYPE = &kUpdatesNodeType;
const OLECHAR* CUpdatesNode::m_SZNODETYPE = L"678F8A47-8028-41e1-AB73-DF3CC70E5BEE";
const OLECHAR* CUpdatesNode::m_SZDISPLAY_NAME = L"Обновление";
const CLSID* CUpdatesNode::m_SNAPIN_CLASSID = &CLSID_OrvexSnapIn;

CUpdatesNode::CUpdatesNode() {
    m_scopeDataItem.nImage = kGroupImage;
    m_scopeDataItem.nOpenImage = kGroupImage;
    m_scopeDataItem.cChildren = 0;
    m_resultDataItem.nImage = kGroupImage;
    std::wstring name = LoadText(kNameText);
    // The built-in name stands in when the string resource yields no text.
    m_bstrDisplayName = name.empty() ? std::wstring(m_SZDISPLAY_NAME) : std::move(name);
}

CUpdatesNode::~CUpdatesNode() { ReleaseChildren(); }

void CUpdatesNode::ReleaseChildren() {
    // The list is emptied before the first release, so code that runs while a child goes away
    // finds no half-released pointers in m_children.
    std::vector<Child*> children = std::move(m_children);
    m_children.clear();
    for (Child* child : children) Release(child);
}

// Null without a connection or its implementation, so each caller has to test it. The cache
// belongs to the implementation, hence the pointer is fetched anew for each use and not stored.
CTaskListCache* CUpdatesNode::TaskList() const {
    if (!m_connection || m_connection->GetImpl() == nullptr) return nullptr;
    return &m_connection->GetImpl()->GetTaskListCache();
}

CUpdatesNode::Child* CUpdatesNode::MakeChild(const TaskInfo& task) {
    CComObject<CUpdaterTaskItem>* child = nullptr;
    if (FAILED(CComObject<CUpdaterTaskItem>::CreateInstance(&child)) || child == nullptr) {
        return nullptr;
    }
    // CreateInstance hands over an object with a count of zero. This reference is the list's own,
    // and taking it before Init keeps a temporary reference inside Init from destroying the child.
    static_cast<IUnknown*>(child)->AddRef();
    child->Init(m_connection, task);
    return child;
}

// Fills only m_children; the scope items are inserted by OnExpand. On false the former children
// are already released and the group is left empty.
bool CUpdatesNode::RebuildChildren() {
    ReleaseChildren();
    CTaskListCache* list = TaskList();
    if (list == nullptr) return false;
    std::vector<TaskListEntry> entries;
    list->GetTasksByTypeMask(kGroupMask, entries);
    m_scopeDataItem.cChildren = static_cast<int>(entries.size());
    for (const TaskListEntry& entry : entries) {
        if (Child* child = MakeChild(entry.Info); child != nullptr) m_children.push_back(child);
    }
    return true;
}

void CUpdatesNode::SetConnection(ConnectionHolder connection) {
    m_connection = connection;
    for (Child* child : m_children) child->SetConnection(connection);
}

// Also used by SyncChildren for late arrivals, so the group's own scope ID must be set before the
// call: it becomes the new item's parent.
void CUpdatesNode::InsertChild(IConsoleNameSpace* space, Child& child) {
    SCOPEDATAITEM* item = nullptr;
    if (FAILED(child.GetScopeData(&item)) || item == nullptr) return;
    const int image = CUpdaterTaskItem::ImageOfType(child.TaskType());
    item->nImage = image;
    item->nOpenImage = image;
    item->relativeID = m_scopeDataItem.ID;
    item->mask |= SDI_PARENT | SDI_IMAGE | SDI_OPENIMAGE | SDI_STR | SDI_PARAM | SDI_CHILDREN;
    // The console asks for the text when it draws the item, so a changed name needs no new string
    // here.
    item->displayname = MMC_CALLBACK;
    // InsertItem fills in the ID on success. RefreshTaskStates and SyncChildren take zero to mean
    // that the child is not in the tree.
    item->ID = 0;
    static_cast<void>(space->InsertItem(item));
}

HRESULT CUpdatesNode::OnExpand(bool expanding, IConsole* console, HSCOPEITEM item) {
    if (!expanding) return S_OK;
    // Stored before the inserts below, since InsertChild reads it as the parent.
    m_scopeDataItem.ID = item;
    if (console != nullptr) m_console = console;
    platform::com_ptr<IConsoleNameSpace> space = NameSpaceOf(console);
    if (!space) return E_FAIL;
    // Orders the children by type number: database update 16385, module update 16386, copy 16387,
    // rollback 16388. Tasks of equal type keep the order they had in the list.
    std::stable_sort(m_children.begin(), m_children.end(),
                     [](const Child* a, const Child* b) { return a->TaskType() < b->TaskType(); });
    for (Child* child : m_children) InsertChild(space.get(), *child);
    return S_OK;
}

// Only sends the request. The children change later, when RefreshTaskStates reads the cache.
HRESULT CUpdatesNode::OnRefresh(IConsole*) {
    if (m_connection && m_connection->GetImpl() != nullptr) {
        m_connection->EnumTasks(kGroupMask, m_connection->GetImpl()->GetNotifyWindow());
    }
    return S_OK;
}

HRESULT CUpdatesNode::OnAddImages(IImageList* images) {
    if (images == nullptr) return E_FAIL;
    for (const auto& [image, icon] : kChildIcons) {
        if (HICON handle = LoadIconW(GetResourceInstance(), MAKEINTRESOURCEW(icon));
            handle != nullptr) {
            // The interface takes the icon handle itself cast to a pointer, not the address of a
            // variable holding it. LoadIconW returns a shared icon, so it is not destroyed here.
            static_cast<void>(images->ImageListSetIcon(reinterpret_cast<LONG_PTR*>(handle), image));
        }
    }
    return S_OK;
}

HRESULT CUpdatesNode::OnShow(IConsole* console, LPARAM show) {
    // Recorded on hiding too, because RefreshTaskStates redraws the view only while the group is
    // shown.
    m_shown = show != 0;
    if (console != nullptr) m_console = console;
    if (!m_shown || console == nullptr) return S_OK;
    platform::com_ptr<IResultData> result;
    if (SUCCEEDED(console->QueryInterface(IID_IResultData, result.put_void())) && result) {
        static_cast<void>(result->DeleteAllRsltItems());
    }
    CTaskListCache* list = TaskList();
    // Decided anew at each showing; a change in the tasks' schedules does not alter the columns of
    // a view already open.
    m_scheduleColumns = list != nullptr && Settings::CheckOnDemandTaskStates(*list);
    platform::com_ptr<IHeaderCtrl> header;
    if (FAILED(console->QueryInterface(IID_IHeaderCtrl, header.put_void())) || !header) {
        return S_OK;
    }
    const struct {
        UINT text;
        int width;
    } columns[] = {{128, 200}, {129, 100}, {131, 100}, {132, 120}, {265, 125}, {266, 100}};
    for (int i = 0; i < 6; ++i) {
        const std::wstring text = LoadText(columns[i].text);
        // Columns 4 and 5 are inserted even when hidden, so the indexes keep matching ColumnText.
        // Without schedule columns, index 4 gets HIDE_COLUMN instead of 125.
        const int width = i >= 4 && !m_scheduleColumns ? HIDE_COLUMN : columns[i].width;
        static_cast<void>(header->InsertColumn(i, text.c_str(), LVCFMT_LEFT, width));
    }
    return S_OK;
}

// Updates the existing children in place, which keeps their scope items and the user's selection,
// then lets SyncChildren remove and add the rest.
void CUpdatesNode::RefreshTaskStates(IConsole* console) {
    CTaskListCache* list = TaskList();
    if (list == nullptr || console == nullptr) return;
    std::vector<TaskListEntry> entries;
    list->GetTasksByTypeMask(kGroupMask, entries);
    platform::com_ptr<IConsoleNameSpace> space = NameSpaceOf(console);
    for (Child* child : m_children) {
        const auto key = detail::TaskKeyOf(child->Task());
        const auto entry = std::find_if(entries.begin(), entries.end(), [&](const auto& e) {
            return detail::TaskKeyOf(e.Info) == key;
        });
        // A child whose task and run are no longer in the cache is left alone here; SyncChildren
        // removes it.
        if (entry == entries.end()) continue;
        const LONG state = child->Task().RuntimeInfo.CurrentState;
        // The state, name and texts are copied before UpdateFromEntry overwrites them. The loop
        // covers columns 2 to 5; the category in column 1 is not compared.
        const std::wstring name = child->m_bstrDisplayName;
        std::wstring texts[4];
        for (int i = 0; i < 4; ++i) texts[i] = child->ColumnText(i + 2);
        child->UpdateFromEntry(*entry);
        bool changed = name != std::wstring(child->m_bstrDisplayName);
        for (int i = 0; i < 4; ++i) changed = changed || texts[i] != child->ColumnText(i + 2);
        // With the name and the four texts unchanged, the scope item, toolbar and view are left
        // untouched, which avoids needless redrawing.
        if (!changed) continue;
        if (space && child->m_scopeDataItem.ID != 0) {
            SCOPEDATAITEM* item = nullptr;
            if (SUCCEEDED(child->GetScopeData(&item)) && item != nullptr) {
                static_cast<void>(space->SetItem(item));
            }
        }
        child->UpdateToolbarStates();
        // The whole view is redrawn only for a change of state while the group is shown; other
        // changes are covered by SetItem.
        if (m_shown && state != child->Task().RuntimeInfo.CurrentState) {
            static_cast<void>(RefreshConsoleView(console));
        }
    }
    SyncChildren(space.get(), entries);
}

// Matches children and entries by task key. Without a name space it changes nothing, because a
// child dropped from the list would leave its item behind in the tree.
void CUpdatesNode::SyncChildren(IConsoleNameSpace* space,
                                const std::vector<TaskListEntry>& entries) {
    if (space == nullptr) return;
    std::unordered_set<detail::TaskKey, detail::TaskKeyHash> cached, shown;
    for (const TaskListEntry& entry : entries) cached.insert(detail::TaskKeyOf(entry.Info));
    for (auto it = m_children.begin(); it != m_children.end();) {
        Child* child = *it;
        const auto key = detail::TaskKeyOf(child->Task());
        if (cached.count(key) != 0) {
            shown.insert(key);
            ++it;
            continue;
        }
        child->DestroyRefreshWindow();
        if (child->m_scopeDataItem.ID != 0) {
            // TRUE deletes the item itself and not just what is below it. This comes before
            // Release, while the child the item refers to still exists.
            static_cast<void>(space->DeleteItem(child->m_scopeDataItem.ID, TRUE));
        }
        it = m_children.erase(it);
        Release(child);
    }
    for (const TaskListEntry& entry : entries) {
        // The insert fails both for a task that already has a child and for a repeated entry, so a
        // key occurring twice yields one new child.
        if (!shown.insert(detail::TaskKeyOf(entry.Info)).second) continue;
        Child* child = MakeChild(entry.Info);
        if (child == nullptr) continue;
        m_children.push_back(child);
        // Before the first expansion the group has no ID; the child then waits in the list until
        // OnExpand inserts it. Later ones are appended without sorting.
        if (m_scopeDataItem.ID != 0) InsertChild(space, *child);
    }
    m_scopeDataItem.cChildren = static_cast<int>(m_children.size());
}

// Returns whether the item was selected, and the type found. An unsupported kind or an absent task
// gives {false, 0}; a task found but not selected gives {false, type}. The start is requested
// before the selection and does not depend on it.
std::pair<bool, LONG> CUpdatesNode::SelectSystemTask(IConsole* console, NodeKind kind, bool start) {
    LONG type = 0;
    if (kind == NodeKind::DatabaseUpdateTask) type = CUpdaterTaskItem::kBasesTask;
    if (kind == NodeKind::ModuleUpdateTask) type = CUpdaterTaskItem::kModulesTask;
    if (type == 0) return {false, 0};
    const auto found = std::find_if(m_children.begin(), m_children.end(), [&](const Child* c) {
        return c->Category() == 1 && c->TaskType() == type;
    });
    if (found == m_children.end()) return {false, 0};
    if (start) static_cast<void>((*found)->StartTask());
    const bool selected =
        console != nullptr && SUCCEEDED(console->SelectScopeItem((*found)->m_scopeDataItem.ID));
    return {selected, type};
}

// False means the ID could not be obtained and error holds the reason. True with a null child
// means that no ID was named or no child has it, so callers test both.
bool CUpdatesNode::TransferredChild(Child** child, HRESULT* error) const {
    *child = nullptr;
    GUID id{};
    bool named = false;
    if (!detail::TransferredTaskId(m_connection, id, &named, error)) return false;
    for (Child* c : m_children) {
        if (named && c->TaskId() == id) {
            *child = c;
            break;
        }
    }
    return true;
}

HRESULT CUpdatesNode::ShowTaskProperties(IConsole* console) {
    Child* child = nullptr;
    HRESULT error = S_OK;
    if (!TransferredChild(&child, &error)) return error;
    // A missing child is an error here, whereas RefreshTask accepts it and returns S_OK.
    if (child == nullptr) return E_UNEXPECTED;
    static_cast<void>(child->OpenPropertySheet(console));
    return S_OK;
}

HRESULT CUpdatesNode::RefreshTask(IConsole* console) {
    Child* child = nullptr;
    HRESULT error = S_OK;
    if (!TransferredChild(&child, &error)) return error;
    // The console argument picks the node's refresh and not the parameterless overloads of the
    // taskpad and the refresh window.
    if (child != nullptr) static_cast<void>(child->OnRefresh(console));
    return S_OK;
}

HRESULT CUpdatesNode::AddMenuItems(LPCONTEXTMENUCALLBACK callback, long* insertionAllowed,
                                   DATA_OBJECT_TYPES) {
    if (callback == nullptr || insertionAllowed == nullptr) return E_INVALIDARG;
    return platform::atl::AddSnapInMenuItems(GetResourceInstance(), kGroupMenu, callback,
                                             insertionAllowed, nullptr, nullptr);
}

HRESULT CUpdatesNode::Command(long id, CSnapInObjectRootBase*, DATA_OBJECT_TYPES) {
    switch (static_cast<UINT>(id)) {
        case kCmdExport: {
            // The sheet lives on the stack, which suffices because DoModal returns only after it
            // is closed.
            UpdateExportPropertySheet sheet(m_connection);
            sheet.AddPages();
            sheet.DoModal(GetActiveWindow());
            return S_OK;
        }
        case kCmdImport: {
            UpdateImportPropertySheet sheet(m_connection);
            sheet.AddPages();
            sheet.DoModal(GetActiveWindow());
            return S_OK;
        }
        default:
            return S_OK;
    }
}

}  // namespace Orvex
