// The on-demand scan group: its children in the task list's step, their order, its columns,
// the requests the root routes to a child, and the group's own commands.
#include "ods_node.h"

#include "add_task_sheet.h"
#include "error_page.h"
#include "export_sheets.h"
#include "import_sheets.h"
#include "sheet_pages.h"
#include "stand_in_page.h"
#include "task_node_support.h"
#include "templates_page.h"
#include "wait_dialog.h"

#include "basalt/util/uuid_wrapper.h"
#include "connector/connector.h"
#include "consolesnap/class_ids.h"
#include "consolesnap/module.h"
#include "consolesnap/ui_utils.h"
#include "settings/settings_change.h"

#include "com/bstr.h"
#include "com/owners.h"
#include "user/window.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace Orvex {

namespace {

// {DF3D753C-0551-44d5-B689-4BDAFC11D186}
constexpr GUID kOdsNodeType = {
    0xDF3D753C, 0x0551, 0x44D5, {0xB6, 0x89, 0x4B, 0xDA, 0xFC, 0x11, 0xD1, 0x86}};

// Keeps the on-demand scan branch of the MMC tree in step with the connection's task cache. Init
// creates the child nodes from the cache, OnExpand inserts them into the tree in sorted order, and
// RefreshTasks updates the changed ones before SyncChildren removes and adds nodes. OnRefresh
// itself touches no node; it requests a new enumeration and names the window to notify. m_children
// owns one reference to each child. Three of the group's commands run modal sheets, while the
// templates sheet goes through MMC's property sheet provider.
constexpr UINT kNameText = 113;
constexpr UINT kTemplatesTitle = 468;
constexpr UINT kLoadFailedText = 165;

constexpr UINT kCmdAddTask = 32788;
constexpr UINT kCmdTemplates = 32832;
constexpr UINT kCmdExport = 32837;
constexpr UINT kCmdImport = 32839;

// The mask is 8192, a bit that the rule generator's 8196 (0x2004) also has, which is why the loops
// creating children must filter that type out themselves.
constexpr int kGroupMask = 0x2000;
constexpr LONG kRuleGeneratorTask = 8196;
constexpr int kTemplatesKind = 6;
// Marks a call to CreatePropertyPages as coming from ShowTemplatesSheet, to tell it from calls
// with MMC's own data object types.
constexpr DATA_OBJECT_TYPES kSheetOfKind = static_cast<DATA_OBJECT_TYPES>(0xffff);
constexpr int kChildImage = 9;
constexpr WORD kChildIcon = 262;

// The stand-in of the templates page.

constexpr GUID Predefined(unsigned char last) { return {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, last}}; }

constexpr HRESULT kOk = S_OK;

using detail::TaskKey;
using detail::TaskKeyHash;

using TaskIndex = std::unordered_map<TaskKey, const TaskListEntry*, TaskKeyHash>;

}  // namespace

// Points into the vector it was built from, so that vector must outlive the index and must not be
// resized meanwhile.
struct CODSNode::EntryIndex {
    TaskIndex map;
};

namespace {

TaskKey KeyOf(const TaskInfo& task) { return detail::TaskKeyOf(task); }

// The first entry of each key.
CODSNode::EntryIndex IndexOf(const std::vector<TaskListEntry>& entries) {
    CODSNode::EntryIndex index;
    index.map.reserve(entries.size());
    for (const TaskListEntry& entry : entries) index.map.emplace(KeyOf(entry.Info), &entry);
    return index;
}

const TaskListEntry* Find(const CODSNode::EntryIndex& index, const TaskInfo& task) {
    const auto it = index.map.find(KeyOf(task));
    return it != index.map.end() ? it->second : nullptr;
}

// Gives an empty pointer for a null console or a failed query; callers test it before use.
platform::com_ptr<IConsoleNameSpace> NameSpaceOf(IConsole* console) {
    platform::com_ptr<IConsoleNameSpace> space;
    if (console != nullptr) {
        static_cast<void>(console->QueryInterface(IID_IConsoleNameSpace, space.put_void()));
    }
    return space;
}

}  // namespace

// Gives four system tasks the places 1 to 4 and everything else 10. The category is checked first,
// so a task outside the system category gets 10 even with one of these ids.
int PredefinedTaskOrder(const TaskInfo& task) {
    if (task.PersistentInfo.Category != TaskCategory::System) return 10;
    const GUID& id = task.PersistentInfo.PersistentTaskId;
    if (id == Predefined(0x08)) return 1;
    if (id == Predefined(0x0D)) return 2;
    if (id == Predefined(0x04)) return 3;
    if (id == Predefined(0x0A)) return 4;
    return 10;
}

// Sorts by place, then by name: the system task ending in 0x0D (2) comes before 0x04 (3) whatever
// their names, while two custom tasks, both 10, are compared by name.
bool CompareTaskNodes(const TaskInfo& a, const TaskInfo& b) {
    const int first = PredefinedTaskOrder(a);
    const int second = PredefinedTaskOrder(b);
    if (first != second) return first < second;
    return a.PersistentInfo.Name < b.PersistentInfo.Name;
}

const GUID* CODSNode::m_NODETYPE = &kOdsNodeType;
const OLECHAR* CODSNode::m_SZNODETYPE = L"DF3D753C-0551-44d5-B689-4BDAFC11D186";
const OLECHAR* CODSNode::m_SZDISPLAY_NAME = L"ODS";
const CLSID* CODSNode::m_SNAPIN_CLASSID = &CLSID_OrvexSnapIn;

CODSNode::CODSNode() {
    m_scopeDataItem.nImage = 0;
    m_scopeDataItem.nOpenImage = 0;
    m_scopeDataItem.cChildren = 0;
    m_resultDataItem.nImage = 0;
    std::wstring name = LoadText(kNameText);
    m_bstrDisplayName = name.empty() ? std::wstring(L"Проверка по требованию") : name;
}

CODSNode::~CODSNode() { ReleaseChildren(); }

void CODSNode::ReleaseChildren() {
    // The list is emptied before the first Release, so code run by a release finds no
    // half-destroyed children in m_children.
    std::vector<Child*> children = std::move(m_children);
    m_children.clear();
    for (Child* child : children) {
        // The window goes explicitly because Release may not be the last one: another holder of a
        // reference could keep the child alive.
        child->DestroyRefreshWindow();
        static_cast<ITemplatesProvider*>(child)->Release();
    }
}

// Null without a live connection. The pointer belongs to the connection's implementation, so it is
// fetched anew for each operation and not stored.
CTaskListCache* CODSNode::TaskList() const {
    if (!m_connection || m_connection->GetImpl() == nullptr) return nullptr;
    return &m_connection->GetImpl()->GetTaskListCache();
}

HWND CODSNode::NotifyWindow() const {
    if (!m_connection || m_connection->GetImpl() == nullptr) return nullptr;
    return m_connection->GetImpl()->GetNotifyWindow();
}

CODSNode::Child* CODSNode::MakeChild(const TaskInfo& task, int percent) {
    CComObject<CODSNodeItem>* child = nullptr;
    if (FAILED(CComObject<CODSNodeItem>::CreateInstance(&child)) || child == nullptr) {
        return nullptr;
    }
    // CreateInstance returns an object with a reference count of zero; this reference is the one
    // m_children owns and ReleaseChildren or SyncChildren gives back.
    child->AddRef();
    child->Init(m_connection, task, percent, NotifyWindow());
    return child;
}

bool CODSNode::Init() {
    ReleaseChildren();
    CTaskListCache* list = TaskList();
    // The old children are already released here, so without a task cache the group is left empty.
    if (list == nullptr) return false;
    std::vector<TaskListEntry> entries;
    list->GetTasksByTypeMask(kGroupMask, entries);
    m_scopeDataItem.cChildren = static_cast<int>(entries.size());
    for (const TaskListEntry& entry : entries) {
        if (static_cast<LONG>(entry.Info.PersistentInfo.Type) == kRuleGeneratorTask) continue;
        if (Child* child = MakeChild(entry.Info, entry.Info.RuntimeInfo.CompletePercent); child) {
            m_children.push_back(child);
        }
    }
    return true;
}

void CODSNode::SetConnection(ConnectionHolder connection) {
    m_connection = connection;
    for (Child* child : m_children) child->SetConnection(connection);
}

void CODSNode::InsertChild(IConsoleNameSpace* space, Child& child) {
    SCOPEDATAITEM* item = nullptr;
    if (FAILED(child.GetScopeData(&item)) || item == nullptr) return;
    item->nImage = kChildImage;
    item->nOpenImage = kChildImage;
    // Needs the group's own ID, which OnExpand stores; inserting before that would give the child
    // no parent.
    item->relativeID = m_scopeDataItem.ID;
    item->mask |= SDI_PARENT | SDI_IMAGE | SDI_OPENIMAGE | SDI_STR | SDI_PARAM | SDI_CHILDREN;
    // MMC asks the node for its name when drawing, so a renamed task needs no new string here.
    item->displayname = MMC_CALLBACK;
    // InsertItem writes the new ID into this structure. An ID of 0 is what the refresh code takes
    // as "not in the tree yet".
    item->ID = 0;
    static_cast<void>(space->InsertItem(item));
}

HRESULT CODSNode::OnExpand(bool expanding, IConsole* console, HSCOPEITEM item) {
    if (!expanding) return S_OK;
    m_scopeDataItem.ID = item;
    if (console != nullptr) m_console = console;
    platform::com_ptr<IConsoleNameSpace> space = NameSpaceOf(console);
    if (space) {
        // Sorts a copy, so m_children keeps its own order; the stable sort leaves tasks of equal
        // place and name as they were.
        std::vector<Child*> sorted = m_children;
        std::stable_sort(sorted.begin(), sorted.end(), [](const Child* a, const Child* b) {
            return a != nullptr && b != nullptr && CompareTaskNodes(a->Task(), b->Task());
        });
        for (Child* child : sorted) InsertChild(space.get(), *child);
    }
    PrefetchSettings();
    return S_OK;
}

void CODSNode::PrefetchSettings() {
    // Requests the settings of the first child only, with the notify window passed along.
    if (m_children.empty() || !m_connection || m_connection->GetImpl() == nullptr) return;
    m_connection->GetTaskSettings(m_children.front()->TaskId(), CODSNodeItem::kScanTask,
                                  NotifyWindow());
}

HRESULT CODSNode::OnRefresh(IConsole*) {
    if (m_connection && m_connection->GetImpl() != nullptr) {
        m_connection->EnumTasks(kGroupMask, NotifyWindow());
    }
    PrefetchSettings();
    return S_OK;
}

HRESULT CODSNode::OnAddImages(IImageList* images) {
    if (images == nullptr) return E_FAIL;
    if (HICON icon = LoadIconW(GetResourceInstance(), MAKEINTRESOURCEW(kChildIcon));
        icon != nullptr) {
        // Must use the same index that InsertChild puts into nImage and nOpenImage.
        static_cast<void>(images->ImageListSetIcon(reinterpret_cast<LONG_PTR*>(icon), kChildImage));
    }
    return S_OK;
}

HRESULT CODSNode::OnShow(IConsole* console, LPARAM show) {
    m_shown = show != 0;
    if (console != nullptr) m_console = console;
    // On hiding, only the flag and the console are recorded; the result pane is built on showing.
    if (!m_shown || console == nullptr) return S_OK;
    platform::com_ptr<IResultData> result;
    if (SUCCEEDED(console->QueryInterface(IID_IResultData, result.put_void())) && result) {
        static_cast<void>(result->DeleteAllRsltItems());
    }
    CTaskListCache* list = TaskList();
    // Decided anew each time the pane is shown, as it sets the number of columns below.
    m_scheduleColumns = list != nullptr && Settings::CheckOnDemandTaskStates(*list);
    platform::com_ptr<IHeaderCtrl> header;
    if (FAILED(console->QueryInterface(IID_IHeaderCtrl, header.put_void())) || !header) {
        return S_OK;
    }
    const struct {
        UINT text;
        int width;
    } columns[] = {{128, 150}, {129, 100}, {131, 70}, {132, 120},
                   {264, 120}, {265, 125}, {266, 100}};
    // The last two columns, texts 265 and 266, appear only when the schedule columns are on.
    const int count = m_scheduleColumns ? 7 : 5;
    for (int i = 0; i < count; ++i) {
        const std::wstring text = LoadText(columns[i].text);
        static_cast<void>(header->InsertColumn(i, text.c_str(), LVCFMT_LEFT, columns[i].width));
    }
    return S_OK;
}

// Updates the children that still have a cache entry and repaints only those whose visible texts
// changed. Children without an entry are skipped here and removed by SyncChildren at the end.
void CODSNode::RefreshTasks(IConsole* console, bool settingsChanged) {
    CTaskListCache* list = TaskList();
    if (list == nullptr || console == nullptr) return;
    std::vector<TaskListEntry> entries;
    list->GetTasksByTypeMask(kGroupMask, entries);
    platform::com_ptr<IConsoleNameSpace> space = NameSpaceOf(console);
    const auto index = IndexOf(entries);
    for (Child* child : m_children) {
        const TaskListEntry* entry = Find(index, child->Task());
        if (entry == nullptr) continue;
        // State, name and column texts are saved before UpdateFromEntry overwrites them, since the
        // comparison below needs the old values.
        const LONG state = child->Task().RuntimeInfo.CurrentState;
        const std::wstring name = child->m_bstrDisplayName;
        std::wstring texts[6];
        // Covers columns 1 to 6; the name is compared separately.
        for (int i = 0; i < 6; ++i) texts[i] = child->ColumnText(i + 1);
        child->UpdateFromEntry(*entry, settingsChanged);
        bool changed = name != std::wstring(child->m_bstrDisplayName);
        for (int i = 0; i < 6; ++i) changed = changed || texts[i] != child->ColumnText(i + 1);
        if (!changed) continue;
        if (space && child->m_scopeDataItem.ID != 0) {
            SCOPEDATAITEM* item = nullptr;
            if (SUCCEEDED(child->GetScopeData(&item)) && item != nullptr) {
                static_cast<void>(space->SetItem(item));
            }
        }
        child->ShowDescriptionBar(console);
        // The whole view is refreshed only when the group is on display and the task's state
        // changed; a mere progress change updates just the item and its description.
        if (m_shown && state != child->Task().RuntimeInfo.CurrentState) {
            static_cast<void>(RefreshConsoleView(console));
        }
    }
    // Reuses the same entries and index, both still alive here; a null name space makes the call
    // return at once.
    SyncChildren(space.get(), entries, index);
}

void CODSNode::SyncChildren(IConsole* console) {
    CTaskListCache* list = TaskList();
    platform::com_ptr<IConsoleNameSpace> space = NameSpaceOf(console);
    if (list == nullptr || !space) return;
    std::vector<TaskListEntry> entries;
    list->GetTasksByTypeMask(kGroupMask, entries);
    SyncChildren(space.get(), entries, IndexOf(entries));
}

void CODSNode::SyncChildren(IConsoleNameSpace* space, const std::vector<TaskListEntry>& entries,
                            const EntryIndex& index) {
    if (space == nullptr) return;
    // Keys that already have a node; the second loop uses them to find the tasks still lacking
    // one.
    std::unordered_set<TaskKey, TaskKeyHash> shown;
    shown.reserve(entries.size());
    for (auto it = m_children.begin(); it != m_children.end();) {
        Child* child = *it;
        if (Find(index, child->Task()) != nullptr) {
            shown.insert(KeyOf(child->Task()));
            ++it;
            continue;
        }
        // Window first, then the tree item, then the vector slot, and Release last: the child's ID
        // is still needed for DeleteItem, and no pointer to it may remain once it can be
        // destroyed.
        child->DestroyRefreshWindow();
        if (child->m_scopeDataItem.ID != 0) {
            static_cast<void>(space->DeleteItem(child->m_scopeDataItem.ID, TRUE));
        }
        it = m_children.erase(it);
        static_cast<ITemplatesProvider*>(child)->Release();
    }
    for (const TaskListEntry& entry : entries) {
        if (static_cast<LONG>(entry.Info.PersistentInfo.Type) == kRuleGeneratorTask) continue;
        // insert fails both for a task that has a node and for a second entry with the same key,
        // so one key never yields two nodes.
        if (!shown.insert(KeyOf(entry.Info)).second) continue;
        Child* child = MakeChild(entry.Info, 0);
        if (child == nullptr) continue;
        m_children.push_back(child);
        // Before the first expansion the group has no ID; the child then just waits in m_children
        // until OnExpand inserts it.
        if (m_scopeDataItem.ID != 0) InsertChild(space, *child);
    }
    m_scopeDataItem.cChildren = static_cast<int>(m_children.size());
}

CODSNode::Child* CODSNode::ChildOfTask(const GUID& taskId) const {
    for (Child* child : m_children) {
        if (child->TaskId() == taskId) return child;
    }
    return nullptr;
}

bool CODSNode::TransferredTaskId(GUID& id, bool* named, HRESULT* error) const {
    return detail::TransferredTaskId(m_connection, id, named, error);
}

// Fails only when the id cannot be obtained. No named task, or one without a node here, counts as
// success with nothing to refresh.
HRESULT CODSNode::RefreshChildById(IConsole* console) {
    GUID id{};
    bool named = false;
    HRESULT error = S_OK;
    if (!TransferredTaskId(id, &named, &error)) return error;
    if (Child* child = named ? ChildOfTask(id) : nullptr; child != nullptr) {
        static_cast<void>(child->OnRefresh(console));
    }
    return S_OK;
}

HRESULT CODSNode::ShowChildPropertiesById(IConsole* console) {
    GUID id{};
    bool named = false;
    HRESULT error = S_OK;
    if (!TransferredTaskId(id, &named, &error)) return error;
    // Unlike the refresh, a request to show properties needs a node, so a missing child is an
    // error.
    if (m_children.empty()) return E_UNEXPECTED;
    Child* child = named ? ChildOfTask(id) : nullptr;
    if (child == nullptr) return E_UNEXPECTED;
    return child->ShowProperties(console);
}

bool CODSNode::SelectPredefinedTask(IConsole* console, int nodeKind, bool start) {
    // Only the critical areas kind has an id here; other kinds search for GUID_NULL.
    const GUID wanted = nodeKind == static_cast<int>(NodeKind::CriticalAreasScanTask)
                            ? Predefined(0x0D)
                            : GUID_NULL;
    Child* found = nullptr;
    for (Child* child : m_children) {
        if (child->Category() == 1 && child->TaskId() == wanted) {
            found = child;
            break;
        }
    }
    if (found == nullptr) return false;
    if (start) {
        TaskListEntry entry;
        CTaskListCache* list = TaskList();
        // A task in state 7 is resumed, and any other is started, including one that the cache
        // cannot supply.
        if (list != nullptr && list->GetTask(wanted, GUID_NULL, entry) && entry.GetState() == 7) {
            static_cast<void>(found->ResumeTask());
        } else {
            static_cast<void>(found->StartTask());
        }
    }
    // The result tells whether the node was selected, not whether the task started: the outcome of
    // starting or resuming is dropped.
    return console != nullptr && SUCCEEDED(console->SelectScopeItem(found->m_scopeDataItem.ID));
}

// ---- The group's commands.

HRESULT CODSNode::Command(long id, CSnapInObjectRootBase* snapIn, DATA_OBJECT_TYPES) {
    IConsole* console = detail::CommandConsole(snapIn, m_console);
    switch (static_cast<UINT>(id)) {
        case kCmdAddTask:
            return AddTask();
        case kCmdTemplates:
            return ShowTemplatesSheet(console);
        case kCmdExport:
            return ExportSettings();
        case kCmdImport:
            return ImportSettings();
        default:
            // Unknown commands count as handled.
            return kOk;
    }
}

HRESULT CODSNode::AddTask() {
    CAddTaskSheet sheet(m_connection);
    sheet.DoModal(GetActiveWindow());
    return S_OK;
}

HRESULT CODSNode::ExportSettings() {
    OdsExportPropertySheet sheet(m_connection);
    sheet.AddPages();
    sheet.DoModal(GetActiveWindow());
    return S_OK;
}

HRESULT CODSNode::ImportSettings() {
    OdsImportPropertySheet sheet(m_connection);
    sheet.AddPages();
    sheet.DoModal(GetActiveWindow());
    return S_OK;
}

HRESULT CODSNode::ShowTemplatesSheet(IConsole* console) {
    if (console == nullptr) return E_FAIL;
    // Brings an already open templates sheet of this connection to the front instead of opening a
    // second one.
    if (m_connection &&
        m_connection->GetOpenSheetRegistry().ActivateIfOpen(kTemplatesKind, GUID_NULL)) {
        return S_OK;
    }
    platform::com_ptr<IPropertySheetProvider> provider;
    if (FAILED(console->QueryInterface(IID_IPropertySheetProvider, provider.put_void())) ||
        !provider) {
        return E_FAIL;
    }
    HWND mainWindow = nullptr;
    static_cast<void>(console->GetMainWindow(&mainWindow));
    platform::com_ptr<IDataObject> object;
    RETURN_IF_FAILED(GetDataObject(object.put(), CCT_SCOPE));
    const std::wstring title = LoadText(kTemplatesTitle);
    // The cast to CSnapInItem* comes first because the class has several bases: the cookie must
    // hold the address of that base, not of the whole object.
    const auto cookie = reinterpret_cast<MMC_COOKIE>(static_cast<CSnapInItem*>(this));
    RETURN_IF_FAILED(provider->CreatePropertySheet(title.c_str(), TRUE, cookie, object.get(),
                                                   MMC_PSO_NOAPPLYNOW | MMC_PSO_NO_PROPTITLE));
    platform::com_ptr<IPropertySheetCallback> callback;
    // The console is asked for the callback first and the provider second; without either no page
    // can be added.
    if (FAILED(console->QueryInterface(IID_IPropertySheetCallback, callback.put_void())) ||
        !callback) {
        static_cast<void>(
            provider->QueryInterface(IID_IPropertySheetCallback, callback.put_void()));
    }
    if (!callback) return E_FAIL;
    // The pages are added by this direct call, so AddPrimaryPages gets no component. The third
    // argument carries the kind number in a pointer's place and must never be dereferenced or
    // released.
    static_cast<void>(CreatePropertyPages(
        callback.get(), 0, reinterpret_cast<IUnknown*>(static_cast<INT_PTR>(kTemplatesKind)),
        kSheetOfKind));
    RETURN_IF_FAILED(provider->AddPrimaryPages(nullptr, FALSE, nullptr, FALSE));
    return provider->Show(reinterpret_cast<LONG_PTR>(mainWindow), 0);
}

HRESULT CODSNode::CreatePropertyPages(LPPROPERTYSHEETCALLBACK callback, LONG_PTR, IUnknown* unknown,
                                      DATA_OBJECT_TYPES type) {
    // Any call without the marker type and the templates kind adds no page and still succeeds.
    if (callback == nullptr || type != kSheetOfKind ||
        static_cast<int>(reinterpret_cast<INT_PTR>(unknown)) != kTemplatesKind) {
        return S_OK;
    }
    // The error text function captures this and reads m_connection when called, so the node and
    // its connection must still exist whenever the page uses it.
    return AddTemplatesPage(
        callback, m_connection, CODSNodeItem::kScanTask, kTemplatesKind, [this](HRESULT hr) {
            return LoadText(kLoadFailedText) + L" (" +
                   GetErrorMessage(hr, nullptr, m_connection->GetComputerName()) + L")";
        });
}

}  // namespace Orvex
