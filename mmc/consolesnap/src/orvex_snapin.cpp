// The snap-in object: the console's calls routed to the nodes, the binding to a computer, the
// notification operations of the hidden window and the dirty test of the connection target.
#include "orvex_snapin.h"

#include "console_stream.h"

#include "consolesnap/module.h"

#include "com/bstr.h"
#include "com/result.h"
#include "com/task_memory.h"

#include <clocale>
#include <cstring>
#include <exception>

namespace Orvex {

namespace {

constexpr int kRootImage = 15;
// The group constants are separate bits, passed as group masks to the root node and the
// connection.
constexpr int kServiceGroup = 0x200;
constexpr int kScanGroup = 0x2000;
constexpr int kUpdateGroup = 0x4000;
constexpr int kRuntimeGroup = 0x1000;
constexpr int kLostConnectionStage = 6;

// A copy of text in task memory into *out; E_POINTER for a null out, E_OUTOFMEMORY.
HRESULT TaskMemoryText(const std::wstring& text, LPOLESTR* out) noexcept {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    // Counts the terminator too: "ab" needs 3 characters, 6 bytes with the 2-byte wchar_t of
    // Windows.
    const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
    auto* copy = static_cast<LPOLESTR>(CoTaskMemAlloc(bytes));
    if (copy == nullptr) return E_OUTOFMEMORY;
    std::memcpy(copy, text.c_str(), bytes);
    *out = copy;
    return S_OK;
}

// The folder of the module without the trailing "\".
std::wstring ModuleFolderWithoutSeparator() {
    std::wstring folder = GetHelpFolder();
    // Turns "C:\Snap\" into "C:\Snap". The test is needed because pop_back on an empty string is
    // undefined.
    if (!folder.empty()) folder.pop_back();
    return folder;
}

// The group of task nodes a state change of the task type refreshes; -1 for none.
int TaskGroupOf(int taskType) {
    // 0 is a real result and differs from -1: for 4097 the caller still refreshes with mask 0, for
    // an unlisted type such as 5000 it does nothing.
    switch (taskType) {
        case 513:
        case 514:
            return kServiceGroup;
        case 4097:
        case 4098:
        case 4100:
        case 4101:
        case 4102:
            return 0;
        case 8193:
        case 8194:
        case 8195:
            return kScanGroup;
        default:
            break;
    }
    if (taskType >= 16385 && taskType <= 16388) return kUpdateGroup;
    return -1;
}

}  // namespace

// Called by the module for each entry of the object map, with true at start and false at the end;
// only the start has work to do.
void COrvexSnapIn::ObjectMain(bool starting) noexcept {
    if (starting) CSnapInItem::Init();
}

// The root node gets this object as ISetConnection, so it can call back into SetConnection. root_
// owns the node, while m_pNode is a plain pointer to it for the base classes.
COrvexSnapIn::COrvexSnapIn()
    : moduleFolder_(ModuleFolderWithoutSeparator()),
      root_(std::make_unique<CStaticNode>(static_cast<Util::ISetConnection*>(this))) {
    m_pNode = root_.get();
    // Loading the library registers the rich edit window classes; the handle is held so that they
    // stay available while the snap-in lives.
    richEdit_.reset(LoadLibraryW(L"riched20.dll"));
}

// m_pNode is cleared before the node it points to is destroyed. The window may already be gone
// through Destroy, hence the IsWindow test, and the console interfaces are released last.
COrvexSnapIn::~COrvexSnapIn() {
    m_pNode = nullptr;
    root_.reset();
    richEdit_.reset();
    if (window_.m_hWnd != nullptr && ::IsWindow(window_.m_hWnd)) window_.DestroyWindow();
    m_toolbarMap.clear();
    m_spControlbar.reset();
    m_spConsole.reset();
}

std::wstring COrvexSnapIn::ComputerText() const {
    return computer_ ? std::wstring(computer_.get(), SysStringLen(computer_.get()))
                     : std::wstring();
}

// Takes the console, then creates the hidden window, the connection and the root item in that
// order, because the connection and the root node both receive the window's handle. local_ and
// computer_ may already hold the target that Load read.
HRESULT COrvexSnapIn::Initialize(LPUNKNOWN unknown) noexcept {
    // The C runtime starts in the "C" locale; the empty name switches it to the user's settings.
    std::setlocale(LC_ALL, "");
    if (unknown == nullptr) return E_POINTER;
    RETURN_IF_FAILED(unknown->QueryInterface(IID_IConsole, m_spConsole.put_void()));
    try {
        window_.CreateHidden();
        connection_ = CBLConnectorRegistry::Instance()->GetConnection(local_ != 0, computer_.get());
        if (CBLConnectorImpl* impl = connection_->GetImpl()) impl->SetNotifyWindow(window_.m_hWnd);
        root_->SetHiddenWindow(window_.m_hWnd);
        // The account a loaded console file gave the connection stays on the root.
        std::wstring user;
        if (CBLConnectorImpl* impl = connection_->GetImpl()) {
            user = impl->GetCredentials().UserName();
        }
        root_->BindConnection(connection_, local_ != 0, ComputerText(),
                              connection_->UsesCredentials(), user, window_.m_hWnd);
        root_->AttachConsole(Console());
        root_->m_scopeDataItem.nImage = kRootImage;
        root_->m_scopeDataItem.nOpenImage = kRootImage;
        root_->UpdateRootItem(Console());
        platform::com_ptr<IConsoleNameSpace> space;
        if (SUCCEEDED(m_spConsole->QueryInterface(IID_IConsoleNameSpace, space.put_void())) &&
            space) {
            // A successful insert writes the item's ID into m_scopeDataItem, and RewriteRootItem
            // needs that ID later. A failed insert does not fail Initialize.
            static_cast<void>(space->InsertItem(&root_->m_scopeDataItem));
        }
        return S_OK;
    }
    CATCH_RETURN()
}

HRESULT COrvexSnapIn::Notify(LPDATAOBJECT object, MMC_NOTIFY_TYPE event, LPARAM arg,
                             LPARAM param) noexcept {
    // Some console notifications arrive without a data object; they are answered as not
    // implemented and never reach the base, which looks up a node by the object.
    if (object == nullptr) return E_NOTIMPL;
    return IComponentDataImpl::Notify(object, event, arg, param);
}

// The window goes first, so that no further message reaches the nodes through it. Toolbars are
// detached from the control bar before the map drops them, and the base class finishes.
HRESULT COrvexSnapIn::Destroy() noexcept {
    if (window_.m_hWnd != nullptr && ::IsWindow(window_.m_hWnd)) window_.DestroyWindow();
    for (auto& [id, toolbar] : m_toolbarMap) {
        if (m_spControlbar) m_spControlbar->Detach(toolbar.get());
    }
    m_toolbarMap.clear();
    return IComponentDataImpl::Destroy();
}

HRESULT COrvexSnapIn::GetDisplayInfo(SCOPEDATAITEM* item) noexcept {
    if (item == nullptr) return E_POINTER;
    if (m_pNode == nullptr) return E_UNEXPECTED;
    return IComponentDataImpl::GetDisplayInfo(item);
}

// Two data objects are equal when they resolve to the same node pointer. Any failure to resolve
// gives S_FALSE, "different", rather than an error.
HRESULT COrvexSnapIn::CompareObjects(LPDATAOBJECT a, LPDATAOBJECT b) noexcept {
    if (a == nullptr || b == nullptr || m_pNode == nullptr) return S_FALSE;
    CSnapInItem* first = nullptr;
    CSnapInItem* second = nullptr;
    DATA_OBJECT_TYPES type = CCT_UNINITIALIZED;
    if (FAILED(CSnapInItem::GetDataClass(a, &first, &type))) return S_FALSE;
    if (FAILED(CSnapInItem::GetDataClass(b, &second, &type))) return S_FALSE;
    return first == second ? S_OK : S_FALSE;
}

HRESULT COrvexSnapIn::CreatePropertyPages(LPPROPERTYSHEETCALLBACK provider, LONG_PTR handle,
                                          LPDATAOBJECT object) noexcept {
    if (object == nullptr) return E_POINTER;
    CSnapInItem* item = nullptr;
    DATA_OBJECT_TYPES type = CCT_UNINITIALIZED;
    // Resolves the data object to its node and to the pane it came from; the node then decides
    // which pages to add.
    RETURN_IF_FAILED(CSnapInItem::GetDataClass(object, &item, &type));
    // The method is noexcept, so an exception leaving a node would end the process; the catch
    // turns it into an HRESULT.
    try {
        return item->CreatePropertyPages(provider, handle, GetUnknown(), type);
    }
    CATCH_RETURN()
}

HRESULT COrvexSnapIn::QueryPagesFor(LPDATAOBJECT object) noexcept {
    if (object == nullptr) return E_POINTER;
    CSnapInItem* item = nullptr;
    DATA_OBJECT_TYPES type = CCT_UNINITIALIZED;
    RETURN_IF_FAILED(CSnapInItem::GetDataClass(object, &item, &type));
    try {
        return item->QueryPagesFor(type);
    }
    CATCH_RETURN()
}

HRESULT COrvexSnapIn::AddMenuItems(LPDATAOBJECT object, LPCONTEXTMENUCALLBACK callback,
                                   long* allowed) noexcept {
    if (object == nullptr) return E_POINTER;
    return IExtendContextMenuImpl::AddMenuItems(object, callback, allowed);
}

HRESULT COrvexSnapIn::Command(long id, LPDATAOBJECT object) noexcept {
    if (object == nullptr) return E_POINTER;
    return IExtendContextMenuImpl::Command(id, object);
}

HRESULT COrvexSnapIn::GetHelpTopic(LPOLESTR* file) noexcept {
    try {
        // The console frees the returned string itself, which is why it is copied into COM task
        // memory. A null file is rejected inside TaskMemoryText.
        return TaskMemoryText(GetHelpFolder() + GetHelpFileName(), file);
    }
    CATCH_RETURN()
}

// The main topic and the linked topics are the same help file, each call returning its own copy.
HRESULT COrvexSnapIn::GetLinkedTopics(LPOLESTR* files) noexcept { return GetHelpTopic(files); }

HRESULT COrvexSnapIn::GetClassID(CLSID* id) noexcept {
    if (id == nullptr) return E_POINTER;
    *id = CLSID_OrvexSnapIn;
    return S_OK;
}

HRESULT COrvexSnapIn::IsDirty() noexcept {
    ScopedLock lock(lock_);
    // S_OK means changed and S_FALSE unchanged. Both are success codes, so a caller must compare
    // with S_OK and not use SUCCEEDED.
    return dirty_ ? S_OK : S_FALSE;
}

// Restores the target first, then the account, then the list and folder settings, since these are
// stored on the connection the target selects.
HRESULT COrvexSnapIn::Load(IStream* stream) noexcept {
    try {
        ScopedLock lock(lock_);
        ConsoleStreamState state;
        bool filled = false;
        const HRESULT result = LoadConsoleStream(stream, &state, &filled);
        // Two kinds of failure differ here. With nothing filled the snap-in stays as it was; with
        // a filled state and a failed result the target and the view settings are still applied,
        // the account is skipped, and the error is returned at the end.
        if (!filled) return result;

        local_ = state.local != 0 ? 1 : 0;
        computer_ = std::move(state.computer);
        connection_ = CBLConnectorRegistry::Instance()->GetConnection(local_ != 0, computer_.get());
        if (SUCCEEDED(result)) {
            const BSTR user = state.userName.get();
            // The password is passed empty, as the file holds none. SetConnection also replaces
            // connection_, so the settings below go to the connection it chose.
            RETURN_IF_FAILED(SetConnection(
                local_ != 0, ComputerText(), state.useCredentials != 0,
                user != nullptr ? std::wstring(user, SysStringLen(user)) : std::wstring(),
                ProtectedPassword()));
        }
        const auto text = [](const platform::unique_bstr& value) {
            // A null BSTR is a valid empty string, but std::wstring must not be built from a null
            // pointer, hence the test.
            return value ? std::wstring(value.get(), SysStringLen(value.get())) : std::wstring();
        };
        connection_->SetDisplayMode(state.displayMode);
        connection_->SetListSorting(1, text(state.quarantineSorting));
        connection_->SetListSorting(2, text(state.backupSorting));
        connection_->SetDefaultFolder(moduleFolder_);
        connection_->SetLastFolder(text(state.lastFolder));
        for (int i = 0; i < kConsoleListCount; ++i) {
            // release() gives up the state's ownership, so its destructor does not free a value
            // the connection now holds.
            connection_->SetStoredValue(kConsoleListTypes[i], state.listViews[i].release());
        }
        // The document now holds what the file holds.
        savedLocal_ = local_ != 0;
        savedComputer_ = computer_ ? std::optional<std::wstring>(ComputerText()) : std::nullopt;
        dirty_ = false;
        return result;
    }
    CATCH_RETURN()
}

// Collects the state from the members, the connection and the two list nodes, and writes it in one
// call. Without a connection only the target is filled in.
HRESULT COrvexSnapIn::Save(IStream* stream, BOOL clearDirty) noexcept {
    try {
        ScopedLock lock(lock_);
        const auto copy = [](const std::wstring& text) {
            return platform::unique_bstr(
                SysAllocStringLen(text.c_str(), static_cast<UINT>(text.size())));
        };
        ConsoleStreamState state;
        state.local = local_ != 0 ? 1 : 0;
        if (computer_) state.computer = copy(ComputerText());
        if (connection_) {
            state.displayMode = connection_->DisplayMode();
            const platform::unique_bstr quarantine = copy(connection_->GetListSorting(1));
            const platform::unique_bstr backup = copy(connection_->GetListSorting(2));
            state.quarantineSorting = PickListSorting(root_->GetQuarantineNode(), quarantine.get());
            state.backupSorting = PickListSorting(root_->GetBackupNode(), backup.get());
            if (const std::wstring& folder = connection_->GetLastFolder(); !folder.empty()) {
                state.lastFolder = copy(folder);
            }
            for (int i = 0; i < kConsoleListCount; ++i) {
                // The result is ignored: a list with no stored value must not stop the console
                // file from being saved.
                static_cast<void>(
                    connection_->GetStoredValue(kConsoleListTypes[i], state.listViews[i].get()));
            }
            state.useCredentials = connection_->UsesCredentials() ? 1 : 0;
            // The account's name only: the password stays out of the file.
            if (CBLConnectorImpl* impl = connection_->GetImpl()) {
                state.userName = copy(impl->GetCredentials().UserName());
            }
        }
        RETURN_IF_FAILED(SaveConsoleStream(stream, state));
        // Reached only after a successful write. With clearDirty false, as when a copy is saved,
        // the dirty flag and the remembered target stay, because the open document is still
        // unsaved.
        if (clearDirty) {
            savedLocal_ = local_ != 0;
            savedComputer_ = computer_ ? std::optional<std::wstring>(ComputerText()) : std::nullopt;
            dirty_ = false;
        }
        return S_OK;
    }
    CATCH_RETURN()
}

HRESULT COrvexSnapIn::GetSizeMax(ULARGE_INTEGER* size) noexcept {
    if (size == nullptr) return S_OK;
    ScopedLock lock(lock_);
    size->QuadPart = SysStringLen(computer_.get()) + 10u;
    return S_OK;
}

// Replaces only the target that OnConnectionTargetChanged compares with; dirty_ is not touched. A
// null computer is kept as "no name" rather than as an empty one.
void COrvexSnapIn::SetSavedTarget(bool local, const wchar_t* computer) {
    ScopedLock lock(lock_);
    savedLocal_ = local;
    savedComputer_ = computer != nullptr ? std::optional<std::wstring>(computer) : std::nullopt;
}

// Switches to another target: closes the sheets, takes the connection from the registry, gives it
// the window and the account, then rebinds the root. The saved target and dirty_ are left alone
// here.
HRESULT COrvexSnapIn::SetConnection(bool local, const std::wstring& computer, bool useCredentials,
                                    const std::wstring& user, const ProtectedPassword& password) {
    try {
        local_ = local ? 1 : 0;
        computer_.reset(SysAllocStringLen(computer.c_str(), static_cast<UINT>(computer.size())));
        // Must come before connection_ is replaced: the open sheets are registered with the old
        // connection and could not be reached through the new one.
        if (connection_) connection_->GetOpenSheetRegistry().CloseAll();
        connection_ = CBLConnectorRegistry::Instance()->GetConnection(local, computer_.get());
        if (CBLConnectorImpl* impl = connection_->GetImpl()) {
            impl->SetNotifyWindow(window_.m_hWnd);
            impl->SetCredentials(user.c_str(), password);
            impl->SetUseCredentials(useCredentials);
        }
        root_->BindConnection(connection_, local, computer, useCredentials, user, window_.m_hWnd);
        RewriteRootItem();
        return S_OK;
    }
    CATCH_RETURN()
}

void COrvexSnapIn::RewriteRootItem() {
    // Load can get here through SetConnection before Initialize has supplied a console; there is
    // nothing to redraw then.
    if (!m_spConsole) return;
    platform::com_ptr<IConsoleNameSpace> space;
    if (FAILED(m_spConsole->QueryInterface(IID_IConsoleNameSpace, space.put_void())) || !space) {
        return;
    }
    SCOPEDATAITEM item{};
    item.mask = SDI_STR;
    // Setting the name to MMC_CALLBACK again makes the console ask GetDisplayInfo for the text, so
    // the new computer name appears without being passed here.
    item.displayname = MMC_CALLBACK;
    item.ID = root_->m_scopeDataItem.ID;
    static_cast<void>(space->SetItem(&item));
}

void COrvexSnapIn::RefreshRuntimeInfo(int groupMask) {
    if (connection_) connection_->RefreshAllTasksRuntimeInfo(window_.m_hWnd, groupMask);
}

void COrvexSnapIn::OnConnectRequest() {
    if (!connection_) return;
    int stage = 0;
    CBLConnectorImpl* impl = connection_->GetImpl();
    // A connection without an implementation is reported as a failure at stage 0 with
    // E_UNEXPECTED, so the root always gets one of the two outcomes.
    const HRESULT hr = impl != nullptr ? impl->GetConnectResult(&stage) : E_UNEXPECTED;
    connection_->SetDefaultFolder(moduleFolder_);
    if (FAILED(hr)) {
        root_->OnConnectFailed(Console(), stage, hr);
        return;
    }
    root_->OnConnected(Console());
}

void COrvexSnapIn::OnConnectionTargetChanged() {
    if (!connection_) return;
    bool useCredentials = false;
    std::wstring computer;
    bool local = true;
    {
        // The lock covers the fields that Save and IsDirty also read; the root is rebound after it
        // is released.
        ScopedLock lock(lock_);
        computer = connection_->GetComputerName();
        local = connection_->IsLocal();
        // Measured against the target of the console file, not the one just switched to.
        if (computer_ && (local != savedLocal_ || computer != savedComputer_.value_or(L""))) {
            dirty_ = true;
        }
        computer_.reset(SysAllocStringLen(computer.c_str(), static_cast<UINT>(computer.size())));
        local_ = local ? 1 : 0;
        useCredentials = connection_->UsesCredentials();
    }
    std::wstring user;
    if (CBLConnectorImpl* impl = connection_->GetImpl()) {
        user = impl->GetCredentials().UserName();
    }
    root_->BindConnection(connection_, local, computer, useCredentials, user, window_.m_hWnd);
    RewriteRootItem();
}

void COrvexSnapIn::OnTaskGroupChanged(int taskType) {
    // These two types refresh the runtime group and also the runtime information of the scan
    // group. They are handled first because TaskGroupOf gives -1 for them.
    if (taskType == 4103 || taskType == 8196) {
        root_->RefreshTaskGroups(Console(), false, kRuntimeGroup);
        RefreshRuntimeInfo(kRuntimeGroup);
        RefreshRuntimeInfo(kScanGroup);
        return;
    }
    const int group = TaskGroupOf(taskType);
    if (group < 0) return;
    // Only these two groups have a timer. For type 8194 the group is 0x2000: the scan timer runs
    // while the cache reports a running task of that group and is stopped otherwise.
    if (group == kScanGroup || group == kUpdateGroup) {
        const UINT_PTR timer = group == kScanGroup ? kScanTaskGroupTimer : kUpdateTaskGroupTimer;
        if (connection_ && connection_->GetImpl() != nullptr &&
            connection_->GetTaskListCache().IsAnyTaskRunning(group)) {
            window_.StartTaskGroupTimer(timer);
        } else {
            window_.StopTaskGroupTimer(timer);
        }
    }
    root_->RefreshTaskGroups(Console(), false, group);
    RefreshRuntimeInfo(group);
}

// Stops timers whose group has no running task left but never starts one; starting is up to
// OnTaskGroupChanged. The tree is refreshed even without a connection.
void COrvexSnapIn::OnTasksChanged(bool flag, int groupMask) {
    root_->RefreshTaskGroups(Console(), flag, groupMask);
    if (!connection_ || connection_->GetImpl() == nullptr) return;
    CTaskListCache& tasks = connection_->GetTaskListCache();
    if (!tasks.IsAnyTaskRunning(kScanGroup)) window_.StopTaskGroupTimer(kScanTaskGroupTimer);
    if (!tasks.IsAnyTaskRunning(kUpdateGroup)) window_.StopTaskGroupTimer(kUpdateTaskGroupTimer);
}

// Mask 0 is the one OnTaskGroupChanged uses for types such as 4097.
void COrvexSnapIn::OnCommandFinished() { root_->RefreshTaskGroups(Console(), false, 0); }

void COrvexSnapIn::RefreshView(int nodeKind) { root_->RefreshView(Console(), nodeKind); }

void COrvexSnapIn::RefreshDashboard() { root_->RefreshDashboard(Console()); }

void COrvexSnapIn::SelectNode(int nodeKind, bool flag) {
    root_->SelectNode(Console(), nodeKind, flag);
}

// This call and those that open properties, connect, or start and stop the product pass the
// snap-in object itself; the plain view refreshes pass only the console.
void COrvexSnapIn::ActivateNode(int nodeKind) { root_->ActivateNode(this, nodeKind); }

void COrvexSnapIn::ShowNodeProperties(int nodeKind, LPARAM page) {
    root_->ShowNodeProperties(this, nodeKind, page);
}

void COrvexSnapIn::ShowServiceStopped() { root_->ShowServiceStopped(Console()); }

// Takes the same path as a failed connection attempt, with a fixed stage in place of the one
// GetConnectResult would report.
void COrvexSnapIn::OnConnectionLost(HRESULT code) {
    root_->OnConnectFailed(Console(), kLostConnectionStage, code);
}

void COrvexSnapIn::OpenJournal() { root_->OpenTaskReport(Console()); }

void COrvexSnapIn::ConnectToComputer() { root_->ConnectToComputer(this); }

void COrvexSnapIn::StartProduct() { root_->StartProduct(this); }

void COrvexSnapIn::StopProduct() { root_->StopProduct(this); }

}  // namespace Orvex
