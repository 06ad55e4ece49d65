/*
 * Shows one object storage in the console, the quarantine for storage type 1 and the backup
 * storage otherwise. Most work runs through a modal wait dialog whose outcome is then read from
 * the cache's storage slot. GetResultViewType opens the storage that way, OnInitOcx gives the ids
 * to the list control, the control gets its rows through GetRows, and OnShow with zero saves the
 * list's state and releases it. Operations that change the storage finish with PostRefresh, which
 * asks for the view to be renewed.
 */
#include "quarantine_node.h"

#include "app_settings_protocol.h"
#include "error_page.h"
#include "export_sheets.h"
#include "import_sheets.h"
#include "list_node_support.h"
#include "query_dialog.h"
#include "scan_quar_dialog.h"
#include "sheet_pages.h"
#include "storage_pages.h"
#include "storage_transfer.h"
#include "task_node_support.h"
#include "wait_dialog.h"

#include "basalt/opl/qb_objects.h"
#include "basalt/opl/variant_rows.h"
#include "connector/connector.h"
#include "consolesnap/class_ids.h"
#include "consolesnap/module.h"
#include "consolesnap/ui_utils.h"

#include "com/bstr_text.h"
#include "com/safearray.h"
#include "kernel/file.h"
#include "kernel/find_file.h"
#include "kernel/text_conversion.h"
#include "user/common_dialogs.h"
#include "user/dialog.h"
#include "user/message_box.h"
#include "user/window.h"

#include <array>
#include <atomic>
#include <cwchar>
#include <string_view>
#include <vector>

namespace Orvex {

namespace {

constexpr UINT kQuarantineName = 114;
constexpr UINT kBackupName = 115;
constexpr UINT kCaptionText = 141;
constexpr UINT kOpenFailedText = 227;
constexpr UINT kDeleteFailedText = 234;
constexpr UINT kDeleteQuestionText = 235;
constexpr UINT kReasonText = 423;
constexpr UINT kPeriodText = 906;

constexpr UINT kClearQuestionText = 460;
constexpr UINT kClearFailedText = 461;

constexpr UINT kRefreshViewRequest = WM_APP + 12;

// Commands.
constexpr UINT kCmdClear = 32829;
constexpr UINT kCmdFilter = 32797;
constexpr UINT kCmdClearFilter = 32831;
constexpr UINT kCmdFilterButton = 32842;
constexpr UINT kCmdDelete = 32798;
constexpr UINT kCmdRestore = 32799;
constexpr UINT kCmdScan = 32800;
constexpr UINT kCmdScanAll = 32849;
constexpr UINT kCmdAdd = 32813;
constexpr UINT kCmdStatistics = 32778;
constexpr UINT kCmdExportSettings = 32837;
constexpr UINT kCmdImportSettings = 32839;

constexpr UINT kQuarantineMenu = 251;
constexpr UINT kBackupMenu = 217;
constexpr UINT kResultMenu = 229;

// Wait dialog kinds.
constexpr int kWaitOpenStorage = 5;
constexpr int kWaitGetRows = 6;
constexpr int kWaitDelete = 7;
constexpr int kWaitClear = 29;
constexpr int kWaitLoadSettings = 3;

constexpr UINT kLoadFailedText = 165;
constexpr UINT kUnpackFailedText = 246;

// Operations of the storage slot.
constexpr int kOpenOperation = 1;
constexpr int kRowsOperation = 3;
constexpr int kDeleteOperation = 4;

// The view type of the console's message view control. It takes the place of the list when the
// storage did not open, and ShowOpenFailure then fills it through IMessageView.
constexpr const wchar_t* kMessageViewName = L"{80F94176-FCCC-11D2-B991-00C04F8ECD78}";

constexpr GUID kQuarantineNodeType = {
    0x8B0DE7D5, 0xA2B2, 0x48E0, {0xB8, 0xB9, 0x7D, 0x3F, 0xE0, 0x3C, 0xB4, 0xE8}};
constexpr GUID kBackupNodeType = {
    0x79CDCC7E, 0x37B0, 0x4766, {0x95, 0x18, 0x0E, 0xE5, 0xB1, 0x11, 0xEB, 0x8A}};

// The column keys of the storage lists: the object record's columns.
constexpr std::array<std::wstring_view, 11> kColumnKeys = {
    L"uuid", L"path", L"name",   L"virname", L"virtype", L"level",
    L"time", L"size", L"status", L"sent",    L"user"};

// Passes the items of a menu on to the console's callback, leaving out one command.
class ItemFilter final : public IContextMenuCallback {
public:
    // The callback is borrowed without a reference, so it has to outlive the filter. A skip of 0
    // leaves nothing out.
    ItemFilter(IContextMenuCallback* to, UINT skip) : to_(to), skip_(skip) {}
    HRESULT QueryInterface(REFIID riid, void** object) noexcept override {
        if (object == nullptr) return E_POINTER;
        *object = nullptr;
        if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_IContextMenuCallback)) {
            return E_NOINTERFACE;
        }
        *object = static_cast<IContextMenuCallback*>(this);
        return S_OK;
    }
    // Lives on the caller's stack for one call.
    ULONG AddRef() noexcept override { return 1; }
    ULONG Release() noexcept override { return 1; }
    HRESULT AddItem(CONTEXTMENUITEM* item) noexcept override {
        // Reporting S_OK for the command left out lets the menu loader carry on with the next
        // item.
        if (item != nullptr && skip_ != 0 && item->lCommandID == static_cast<LONG>(skip_)) {
            return S_OK;
        }
        return to_ != nullptr ? to_->AddItem(item) : E_UNEXPECTED;
    }

private:
    IContextMenuCallback* to_;
    UINT skip_;
};

constexpr UINT kAddFailedText = 338;
constexpr UINT kSendQuestionText = 477;
constexpr UINT kPackFailedText = 476;
constexpr int kPackOperation = 7;
constexpr UINT kAllFilesText = 335;
constexpr int kAddTemplate = 367;
constexpr int kDeleteSourceBox = 504;
constexpr int kAddOperation = 6;

// The state of "Удалять файлы после добавления" when the open-file dialog last closed.
std::atomic<bool> g_deleteAfterAdd{false};

// The check box takes the left edge and width of the open dialog's folder box (its file name
// box when it shows no folder box).
void AlignWithFolderBox(HWND child) {
    // In an Explorer-style dialog the hook's window is a child made from the template, so the
    // standard boxes are looked up in its parent and the check box in the child itself.
    const HWND parent = GetParent(child);
    HWND box = GetDlgItem(parent, 0x471);
    if (box == nullptr) box = GetDlgItem(parent, 0x480);
    const HWND check = GetDlgItem(child, kDeleteSourceBox);
    if (box == nullptr || check == nullptr) return;
    RECT target{};
    RECT own{};
    GetWindowRect(box, &target);
    GetWindowRect(check, &own);
    // Both rectangles go from screen coordinates to the child's client coordinates, as two points
    // each. The check box keeps its top and height: a folder box from x 80 to 380 and a check box
    // from y 10 to 26 give position (80, 10) and size 300 by 16.
    MapWindowPoints(nullptr, child, reinterpret_cast<POINT*>(&target), 2);
    MapWindowPoints(nullptr, child, reinterpret_cast<POINT*>(&own), 2);
    SetWindowPos(check, nullptr, target.left, own.top, target.right - target.left,
                 own.bottom - own.top, SWP_NOZORDER | SWP_NOACTIVATE);
}

// Returning 0 leaves the messages to the dialog's own handling.
UINT_PTR AddFileHook(HWND child, UINT message, WPARAM, LPARAM) {
    if (message == WM_INITDIALOG) {
        AlignWithFolderBox(child);
        CheckDlgButton(child, kDeleteSourceBox,
                       g_deleteAfterAdd.load() ? BST_CHECKED : BST_UNCHECKED);
    } else if (message == WM_DESTROY) {
        // The child controls still exist during WM_DESTROY, so the box can be read. The state is
        // taken however the dialog was closed, by choosing a file or by cancelling.
        g_deleteAfterAdd.store(IsDlgButtonChecked(child, kDeleteSourceBox) == BST_CHECKED);
    }
    return 0;
}

// The VT_R8 elements of an id list.
std::size_t CountIds(const VARIANT& ids) {
    std::vector<long long> read;
    // An id list that cannot be read counts as 0 objects.
    return basalt::opl::VariantToRowIds(ids, read) ? read.size() : 0;
}

}  // namespace

// Lets through only a known column key, a comma and "a" or "d"; other input becomes the empty
// string. "time,d" splits at index 4 into "time" and "d" and is returned whole. "time,d,a" also
// splits at the first comma, leaves "d,a" as the direction and is dropped.
std::wstring StorageSorting(const std::wstring& sorting) {
    const std::size_t comma = sorting.find(L',');
    if (comma == std::wstring::npos) return {};
    const std::wstring_view key = std::wstring_view(sorting).substr(0, comma);
    const std::wstring_view direction = std::wstring_view(sorting).substr(comma + 1);
    if (direction != L"a" && direction != L"d") return {};
    for (const std::wstring_view known : kColumnKeys) {
        if (known == key) return sorting;
    }
    return {};
}

// These statics carry the quarantine's identity although the class also serves the backup storage.
// FillData therefore chooses the node type by m_storageType and does not rely on them. The GUID
// and its text form have to stay in step.
const GUID* CQuarantineNode::m_NODETYPE = &kQuarantineNodeType;
const OLECHAR* CQuarantineNode::m_SZNODETYPE = L"8B0DE7D5-A2B2-48e0-B8B9-7D3FE03CB4E8";
const OLECHAR* CQuarantineNode::m_SZDISPLAY_NAME = L"Quar";
const CLSID* CQuarantineNode::m_SNAPIN_CLASSID = &CLSID_OrvexSnapIn;

CQuarantineNode::CQuarantineNode() { SetStorageType(1); }

CQuarantineNode::~CQuarantineNode() {
    m_list.reset();
    m_control.reset();
    m_storage.reset();
}

// Type 1 is the quarantine; the other methods that test the type treat a different value as the
// backup storage. The display name follows the type, so both are set together.
void CQuarantineNode::SetStorageType(int type) {
    m_storageType = type;
    m_bstrDisplayName = LoadText(type == 1 ? kQuarantineName : kBackupName);
}

// Null when there is no connection or it has no implementation object. A cache that is not null
// also proves that m_connection is set, so the methods here go on to use Connector() without
// another check.
CServiceStateCache* CQuarantineNode::Cache() const {
    if (!m_connection || m_connection->GetImpl() == nullptr) return nullptr;
    return &m_connection->GetImpl()->GetServiceStateCache();
}

// Sends the request to the notify window with the list type that tells the two storages apart. The
// methods called by the list control use this and do not rebuild the view themselves, which would
// release the control in the middle of its own call.
void CQuarantineNode::PostRefresh() const {
    detail::PostToNotifyWindow(m_connection, kRefreshViewRequest,
                               m_storageType == 1 ? LT_QUARANTINE : LT_BACKUP);
}

// Works without a connection too; the message is then asked for with a null window.
std::wstring CQuarantineNode::ErrorText(HRESULT hr) const {
    HWND window = m_connection && m_connection->GetImpl() != nullptr
                      ? m_connection->GetImpl()->GetNotifyWindow()
                      : nullptr;
    return GetErrorMessage(hr, window, std::wstring());
}

void CQuarantineNode::ShowError(const std::wstring& text) const {
    detail::ShowNodeError(m_console, text);
}

// While a list is shown its own sorting is the current one and is copied to m_sorting. Without a
// list, or when the list does not answer, the last known value is returned.
std::wstring CQuarantineNode::GetSorting() {
    if (m_list) {
        platform::unique_bstr current;
        if (SUCCEEDED(m_list->GetCurrentSorting(current.put()))) {
            m_sorting.assign(platform::BstrView(current.get()));
        }
    }
    return m_sorting;
}

// False means that no list is shown or that no place for the answer was given; nothing is written
// then. The new string belongs to the caller's holder.
bool CQuarantineNode::GetCurrentSorting(platform::unique_bstr* sorting) {
    if (!m_list || sorting == nullptr) return false;
    const std::wstring current = GetSorting();
    sorting->reset(SysAllocStringLen(current.c_str(), static_cast<UINT>(current.size())));
    return true;
}

// The filter goes in round brackets and the checked sorting in braces. Without a filter and with
// the sorting "time,d" the text is "(){time,d}"; a sorting that StorageSorting rejects leaves the
// braces empty.
std::wstring CQuarantineNode::QueryText() const {
    return L"(" + m_filter + L"){" + StorageSorting(m_sorting) + L"}";
}

// Both pointers hold references to the same control, so both have to go before the node has let it
// go.
void CQuarantineNode::ReleaseResultControl() noexcept {
    m_list.reset();
    m_control.reset();
}

HRESULT CQuarantineNode::OnExpand(bool expanding, IConsole*, HSCOPEITEM item) {
    // OnRefresh later selects the item by this handle; collapsing the node leaves it in place.
    if (expanding) m_scopeDataItem.ID = item;
    return S_OK;
}

// ---- The view.

HRESULT CQuarantineNode::GetResultViewType(LPOLESTR* viewType, long* options) {
    if (viewType == nullptr || options == nullptr) return E_INVALIDARG;
    // GetRows sets this flag after a failed request. The storage is then not opened again, so
    // m_openResult still holds that failure and the message view is chosen below. The flag counts
    // for one call, and the next one opens the storage as usual.
    if (m_keepState) {
        m_keepState = false;
    } else if (CServiceStateCache* cache = Cache()) {
        // The saved sorting has to be in m_sorting before the dialog is made, because QueryText
        // builds the query from it.
        m_sorting = StorageSorting(m_connection.Connector()->GetListSorting(m_storageType));
        {
            CWaitDlg wait(m_connection.Connector().get(), kWaitOpenStorage, m_storageType,
                          QueryText());
            wait.DoModal(GetActiveWindow());
        }
        m_operation = kOpenOperation;
        // The old storage object and, below, the old ids are dropped before put() gives out the
        // address of their holders.
        m_storage.reset();
        int operation = 0;
        int result = 0;
        m_ids.reset();
        cache->GetStorageSlot(m_storageType, &operation, &result, m_ids.put(), m_storage.put());
        m_operation = operation;
        m_openResult = static_cast<HRESULT>(result);
    } else {
        m_openResult = E_UNEXPECTED;
    }
    // Besides choosing the control here, this flag tells OnInitOcx, OnShow and the menu and
    // toolbar states whether they deal with a list or with the message view.
    m_storageUnavailable = FAILED(m_openResult);
    return detail::ControlViewType(m_storageUnavailable ? kMessageViewName : kQBList2ViewName,
                                   viewType, options);
}

HRESULT CQuarantineNode::OnInitOcx(IUnknown* control) {
    if (control == nullptr) return E_INVALIDARG;
    // The control is kept for the message view as well, because OnRefresh takes it as the sign
    // that the node is on show. In that case m_list stays unset.
    m_control = platform::com_ptr<IUnknown>(control);
    if (m_storageUnavailable) {
        detail::ShowOpenFailure(control, kOpenFailedText, ErrorText(m_openResult));
        return S_OK;
    }
    platform::com_ptr<IQBList2> list;
    if (FAILED(control->QueryInterface(IID_IQBList2, list.put_void())) || !list) return E_FAIL;
    m_list = list;
    platform::unique_variant columns;
    if (m_connection) {
        // The column layout is stored under key 0 for the quarantine and 1 for the backup storage.
        // OnShow writes it back under the same key.
        static_cast<void>(
            m_connection.Connector()->GetStoredValue(m_storageType == 1 ? 0 : 1, columns.put()));
    }
    platform::unique_bstr sorting(
        SysAllocStringLen(m_sorting.c_str(), static_cast<UINT>(m_sorting.size())));
    // Init comes first: it tells the list its type, its source of rows, and the filter, sorting
    // and columns to start with. The ids follow through SetNewData, and the rows for them are
    // supplied by GetRows on this node.
    static_cast<void>(list->Init(m_storageType == 1 ? LT_QUARANTINE : LT_BACKUP,
                                 static_cast<IQBDataRetriever*>(this), *m_filterConditions.get(),
                                 sorting.get(), *columns.get()));
    static_cast<void>(list->SetNewData(*m_ids.get()));
    return S_OK;
}

HRESULT CQuarantineNode::OnShow(IConsole* console, LPARAM show) {
    if (show != 0) {
        if (m_storageUnavailable || console == nullptr) return S_OK;
        // The number is that of the ids the storage returned on opening, not of the rows fetched
        // so far.
        detail::ShowRowCount(console, std::wstring(), static_cast<long>(CountIds(*m_ids.get())));
        return S_OK;
    }
    if (!m_storageUnavailable) {
        if (CServiceStateCache* cache = Cache()) {
            // Clears the cached object and overwrites the slot with an empty row request, so that
            // the closed view's ids and results are not taken for those of the next one.
            cache->SetStorageObject(m_storageType, nullptr);
            const platform::unique_variant empty;
            cache->SetStorageSlot(m_storageType, kRowsOperation, S_OK, *empty.get());
        }
        m_storage.reset();
        if (m_list) {
            // Deinit fills both holders through put(), so they are emptied first. The filter
            // conditions go back to the list in the next OnInitOcx, which is how a filter survives
            // the rebuilding of the view.
            m_filterConditions.reset();
            m_columns.reset();
            platform::unique_bstr sorting;
            if (SUCCEEDED(
                    m_list->Deinit(m_filterConditions.put(), sorting.put(), m_columns.put()))) {
                m_sorting.assign(platform::BstrView(sorting.get()));
            }
            if (m_connection) {
                // release() gives the variant away, so a copy is made for the connector and
                // m_columns keeps its own value.
                platform::unique_variant kept;
                static_cast<void>(VariantCopy(kept.get(), m_columns.get()));
                m_connection.Connector()->SetStoredValue(m_storageType == 1 ? 0 : 1,
                                                         kept.release());
            }
        }
        // Comes after Deinit, which may have brought a newer sorting from the list. The next
        // GetResultViewType reads the sorting back from the connector.
        if (m_connection) m_connection.Connector()->SetListSorting(m_storageType, m_sorting);
    }
    // Comes last because Deinit above still needs the list. With the message view this is the only
    // step taken.
    ReleaseResultControl();
    return S_OK;
}

HRESULT CQuarantineNode::OnRefresh(IConsole* console) {
    // Selects the node's own scope item again and reads nothing itself; the new data comes when
    // the console asks for the result view once more. Without a control the node is not on show
    // and the call does nothing.
    if (console != nullptr && m_control) {
        static_cast<void>(console->SelectScopeItem(m_scopeDataItem.ID));
    }
    return S_OK;
}

HRESULT CQuarantineNode::FillData(CLIPFORMAT cf, LPSTREAM stream) {
    if (stream == nullptr) return E_POINTER;
    // One class answers for two node types, so the type and its text form are chosen here, and
    // both answers have to name the same GUID. The display name already follows the type through
    // SetStorageType.
    const bool quarantine = m_storageType == 1;
    if (cf == m_CCF_NODETYPE) {
        return platform::atl::WriteSnapInBytes(
            stream, quarantine ? &kQuarantineNodeType : &kBackupNodeType, sizeof(GUID));
    }
    if (cf == m_CCF_SZNODETYPE) {
        return platform::atl::WriteSnapInText(stream,
                                              quarantine ? L"8B0DE7D5-A2B2-48e0-B8B9-7D3FE03CB4E8"
                                                         : L"79CDCC7E-37B0-4766-9518-0EE5B111EB8A");
    }
    if (cf == m_CCF_DISPLAY_NAME) {
        return platform::atl::WriteSnapInText(stream, m_bstrDisplayName.c_str());
    }
    if (cf == m_CCF_SNAPIN_CLASSID) {
        return platform::atl::WriteSnapInBytes(stream, m_SNAPIN_CLASSID, sizeof(CLSID));
    }
    return DV_E_CLIPFORMAT;
}

// ---- Sheets.

HRESULT CQuarantineNode::CreatePropertyPages(LPPROPERTYSHEETCALLBACK callback, LONG_PTR, IUnknown*,
                                             DATA_OBJECT_TYPES type) {
    // This object type asks for the statistics page and not for the settings. It is tested first
    // because the next line turns away all types but scope and result.
    if (type == CCT_UNINITIALIZED && callback != nullptr) return AddStatisticsPage(callback);
    if (type != CCT_SCOPE && type != CCT_RESULT) return S_OK;
    if (callback == nullptr) return E_POINTER;
    CServiceStateCache* cache = Cache();
    if (cache == nullptr) return S_OK;
    // The settings sections are 2 for the quarantine and 3 for the backup storage, unlike the
    // storage types themselves; RestoreObjects uses the same mapping.
    const int section = m_storageType == 1 ? 2 : 3;
    {
        // The dialog is modal, so the settings are looked up in the cache only after it has
        // closed.
        CWaitDlg wait(m_connection.Connector().get(), kWaitLoadSettings, 0, GUID_NULL, section,
                      std::wstring());
        wait.DoModal(GetActiveWindow());
    }
    HRESULT hr = S_OK;
    platform::unique_variant blob;
    if (cache->GetAppSettings(section, &hr, blob.get()) == CacheDataState::LoadFailed) {
        const std::wstring text = LoadText(kLoadFailedText) + L" " + LoadText(kReasonText) + L" " +
                                  ErrorText(hr) + LoadText(kPeriodText);
        static_cast<void>(detail::AddPage(callback, new CErrorPage(m_connection, text.c_str())));
        return S_OK;
    }
    // Settings that arrived but do not unpack get an error page of their own, without an error
    // code, since none is at hand.
    const auto unreadable = [&] {
        static_cast<void>(detail::AddPage(
            callback, new CErrorPage(m_connection, LoadText(kUnpackFailedText).c_str())));
    };
    if (m_storageType == 1) {
        Settings::QuarantineSettings settings;
        if (!UnpackAppSection(*blob.get(), settings)) {
            unreadable();
            return S_OK;
        }
        auto* page = new CQuarPropertyPage(m_connection);
        page->SetSettings(settings);
        static_cast<void>(detail::AddPage(callback, page));
        return S_OK;
    }
    Settings::BackupSettings settings;
    if (!UnpackAppSection(*blob.get(), settings)) {
        unreadable();
        return S_OK;
    }
    auto* page = new CBackupPage(m_connection);
    page->SetSettings(settings);
    static_cast<void>(detail::AddPage(callback, page));
    return S_OK;
}

// ---- Menus, toolbar and commands.

HRESULT CQuarantineNode::AddMenuItems(LPCONTEXTMENUCALLBACK callback, long* allowed,
                                      DATA_OBJECT_TYPES) {
    if (callback == nullptr || allowed == nullptr) return E_INVALIDARG;
    return platform::atl::AddSnapInMenuItems(
        AtlResourceInstance(), m_storageType == 1 ? kQuarantineMenu : kBackupMenu, callback,
        allowed,
        [](void* item, UINT id, LPWSTR text, UINT* flags) {
            // The item pointer was passed as a CSnapInItem pointer, so it has to be cast back
            // through that type first. A direct cast from void to the node could give a wrong
            // address, because a base class need not lie at the start of the object.
            static_cast<CQuarantineNode*>(static_cast<CSnapInItem*>(item))
                ->UpdateMenuState(id, text, flags);
        },
        static_cast<CSnapInItem*>(this));
}

void CQuarantineNode::UpdateMenuState(UINT id, LPWSTR, UINT* flags) {
    if (flags == nullptr) return;
    // The filter commands work through the list, so they are grayed when there is no control or
    // only the message view. Only MF_GRAYED is added and the other flags stay. Clearing also needs
    // a filter to be in force.
    const bool noView = !m_control || m_storageUnavailable;
    if ((id == kCmdFilter || id == kCmdFilterButton) && noView) *flags |= MF_GRAYED;
    if (id == kCmdClearFilter && (noView || m_filter.empty())) *flags |= MF_GRAYED;
}

BOOL CQuarantineNode::UpdateToolbarButton(UINT id, BYTE state) {
    // Answers for one button and two states: enabled while a usable list is on show, pressed while
    // a filter is in force. FALSE is the answer for anything else.
    if (id != kCmdFilterButton) return FALSE;
    if (state == ENABLED) return m_list && !m_storageUnavailable ? TRUE : FALSE;
    if (state == CHECKED) return m_filter.empty() ? FALSE : TRUE;
    return FALSE;
}

HRESULT CQuarantineNode::ControlbarNotify(IControlbar* controlbar, IExtendControlbar* extend,
                                          CSnapInToolbarMap* toolbars, MMC_NOTIFY_TYPE event,
                                          LPARAM arg, LPARAM param, CSnapInObjectRootBase* object,
                                          DATA_OBJECT_TYPES type) {
    const HRESULT hr = CBaseNodeItem<CQuarantineNode>::ControlbarNotify(
        controlbar, extend, toolbars, event, arg, param, object, type);
    // HIWORD(arg) is nonzero when the item is selected and zero when it is deselected. The base
    // class has handled the event by now, so the states set here come after its work.
    if (event == MMCN_SELECT && SUCCEEDED(hr) && HIWORD(arg) != 0) {
        m_toolbars = toolbars;
        detail::SetToolbarStates(
            toolbars, GetToolbarInfo(), [this](UINT id, MMC_BUTTON_STATE state) {
                return UpdateToolbarButton(id, static_cast<BYTE>(state)) != FALSE;
            });
    }
    return hr;
}

HRESULT CQuarantineNode::Command(long id, CSnapInObjectRootBase* snapIn, DATA_OBJECT_TYPES) {
    IConsole* console = detail::CommandConsole(snapIn, m_console);
    switch (static_cast<UINT>(id)) {
        case kCmdFilter:
            return ShowFilter(console);
        case kCmdClearFilter:
            return ClearFilter(console);
        case kCmdFilterButton:
            // The button is a toggle: it opens the filter dialog when no filter is in force and
            // otherwise removes the filter.
            return m_filter.empty() ? ShowFilter(console) : ClearFilter(console);
        case kCmdClear:
            return ClearStorage();
        case kCmdScanAll:
            // The empty variant is not read as an id list, because the second argument asks for
            // all objects.
            return m_storageType == 1 ? ScanObjects(VARIANT{}, true) : S_OK;
        case kCmdAdd:
            return m_storageType == 1 ? AddToQuarantine() : S_OK;
        case kCmdStatistics:
            return ShowStatistics(snapIn);
        case kCmdExportSettings:
            if (m_storageType == 1) {
                detail::RunSettingsWizard<QuarantineExportPropertySheet>(m_connection);
            } else {
                detail::RunSettingsWizard<BackupExportPropertySheet>(m_connection);
            }
            return S_OK;
        case kCmdImportSettings:
            if (m_storageType == 1) {
                detail::RunSettingsWizard<QuarantineImportPropertySheet>(m_connection);
            } else {
                detail::RunSettingsWizard<BackupImportPropertySheet>(m_connection);
            }
            return S_OK;
        default:
            return S_OK;
    }
}

HRESULT CQuarantineNode::ShowFilter(IConsole* console) {
    if (!m_list) return E_FAIL;
    int result = 0;
    platform::unique_bstr expression;
    const HRESULT hr =
        m_list->ShowFilterDialog(&result, m_filterConditions.get(), expression.put());
    // Only a result of 1 takes over the expression and refreshes the view. In the other cases
    // m_filter keeps its value, and the HRESULT of the dialog goes to the caller either way.
    if (SUCCEEDED(hr) && result == 1) {
        m_filter.assign(platform::BstrView(expression.get()));
        static_cast<void>(OnRefresh(console));
    }
    return hr;
}

HRESULT CQuarantineNode::ClearFilter(IConsole* console) {
    if (!m_list) return E_FAIL;
    const HRESULT hr = m_list->ClearFilter();
    // The view is renewed only if there was a filter expression to drop; with an empty one the
    // same objects would be read again.
    if (!m_filter.empty()) {
        m_filter.clear();
        static_cast<void>(OnRefresh(console));
    }
    return hr;
}

HRESULT CQuarantineNode::ClearStorage() {
    if (MessageBoxW(GetActiveWindow(), LoadText(kClearQuestionText).c_str(),
                    LoadText(kCaptionText).c_str(), MB_YESNO | MB_ICONQUESTION) != IDYES) {
        return S_OK;
    }
    CServiceStateCache* cache = Cache();
    if (cache == nullptr) return E_UNEXPECTED;
    {
        CWaitDlg wait(m_connection.Connector().get(), kWaitClear, m_storageType, std::wstring());
        wait.DoModal(GetActiveWindow());
    }
    // The dialog itself gives no verdict here: whether the clearing worked is read from the slot
    // after it has closed.
    int result = 0;
    cache->GetStorageSlot(m_storageType, nullptr, &result, nullptr, nullptr);
    if (FAILED(static_cast<HRESULT>(result))) {
        const std::wstring text =
            LoadText(kClearFailedText) + L" (" + ErrorText(static_cast<HRESULT>(result)) + L")";
        MessageBoxW(GetActiveWindow(), text.c_str(), LoadText(kCaptionText).c_str(),
                    MB_OK | MB_ICONERROR);
    }
    // Runs after a failure as well, so that the list shows what the storage holds now.
    PostRefresh();
    return S_OK;
}

bool CQuarantineNode::OnResultMenu(LPCONTEXTMENUCALLBACK callback, long* allowed, MMC_COOKIE) {
    if (!m_list) return false;
    long selected = 0;
    // True without a selection: the menu counts as handled although nothing was added to it.
    if (FAILED(m_list->GetSelectedItemCount(&selected)) || selected == 0) return true;
    // The backup storage's objects are restored or deleted; only the quarantine's are scanned.
    ItemFilter filter(callback, m_storageType == 1 ? 0 : kCmdScan);
    return SUCCEEDED(platform::atl::AddSnapInMenuItems(AtlResourceInstance(), kResultMenu, &filter,
                                                       allowed, nullptr, nullptr));
}

bool CQuarantineNode::OnResultMenuCommand(long id, MMC_COOKIE) {
    if (!m_list) return false;
    long operation = -1;
    switch (static_cast<UINT>(id)) {
        case kCmdDelete:
            operation = 0;
            break;
        case kCmdRestore:
            operation = 1;
            break;
        case kCmdScan:
            // A value of -1 marks a command that is known but does nothing here. It is reported as
            // handled below, whereas an unknown id returns false so that somebody else can take
            // it.
            operation = m_storageType == 1 ? 2 : -1;
            break;
        default:
            return false;
    }
    if (operation < 0) return true;
    platform::unique_variant ids;
    if (FAILED(m_list->GetSelectedIDs(ids.put()))) return true;
    // Goes through the same entry as the list control, which also turns exceptions into a result.
    // The result is dropped, since the command counts as handled either way.
    static_cast<void>(ProcessItems(operation, *ids.get()));
    return true;
}

// ---- The row data source.

HRESULT CQuarantineNode::GetRows(VARIANT varIDs, VARIANT* pvarRows) noexcept {
    if (pvarRows == nullptr) return E_INVALIDARG;
    try {
        CServiceStateCache* cache = Cache();
        if (cache == nullptr) return E_UNEXPECTED;
        // The ids are put into the slot before the dialog starts, because the dialog itself is
        // given only the kind of work and the storage type.
        cache->SetStorageSlot(m_storageType, kRowsOperation, S_OK, varIDs);
        {
            CWaitDlg wait(m_connection.Connector().get(), kWaitGetRows, m_storageType,
                          std::wstring());
            wait.DoModal(GetActiveWindow());
        }
        int result = 0;
        platform::unique_variant data;
        cache->GetStorageSlot(m_storageType, nullptr, &result, data.put(), nullptr);
        const HRESULT hr = static_cast<HRESULT>(result);
        if (SUCCEEDED(hr)) {
            // The rows are this call's own copy of the slot: they move to the caller.
            static_cast<void>(VariantClear(pvarRows));
            *pvarRows = data.release();
            return S_OK;
        }
        // A failed request for rows replaces the whole list with the message view: the flag stops
        // GetResultViewType from opening the storage again, m_openResult supplies the error text,
        // and the posted refresh brings the new view about.
        m_keepState = true;
        m_openResult = hr;
        m_operation = kRowsOperation;
        PostRefresh();
        return hr;
    } catch (...) {
        // The list control calls this through a COM interface, where no exception may get out.
        return E_FAIL;
    }
}

HRESULT CQuarantineNode::SetSorting(BSTR strSorting) noexcept {
    try {
        m_sorting.assign(platform::BstrView(strSorting));
        // The sorting has to reach the connector before the refresh, because GetResultViewType
        // takes it from there and would otherwise bring back the old one.
        if (m_connection) m_connection.Connector()->SetListSorting(m_storageType, m_sorting);
        PostRefresh();
        return S_OK;
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

HRESULT CQuarantineNode::SetFilter(BSTR strFilter) noexcept {
    try {
        // The member alone is enough for the filter: the next opening reads it through QueryText,
        // and GetResultViewType does not overwrite it.
        m_filter.assign(platform::BstrView(strFilter));
        PostRefresh();
        return S_OK;
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

HRESULT CQuarantineNode::ProcessItems(long nOperation, VARIANT varIDs) noexcept {
    try {
        // The operations are 0 for deleting, 1 for restoring and 2 for scanning the given objects.
        // Other numbers succeed without effect.
        switch (nOperation) {
            case 0:
                return DeleteObjects(varIDs);
            case 1:
                return RestoreObjects(varIDs);
            case 2:
                return ScanObjects(varIDs, false);
            default:
                return S_OK;
        }
    } catch (...) {
        return E_FAIL;
    }
}

HRESULT CQuarantineNode::DeleteObjects(const VARIANT& ids) {
    std::vector<long long> read;
    // The numbers read here are not used further; the request passes the ids on as they came. The
    // call turns away a malformed list before the user is asked anything.
    if (!basalt::opl::VariantToRowIds(ids, read)) return E_INVALIDARG;
    if (m_askBeforeDelete) {
        const std::wstring question = LoadText(kDeleteQuestionText);
        CQueryDialog dialog(question.c_str(), true);
        if (dialog.DoModal(GetActiveWindow()) != IDYES) return S_OK;
        // The box counts only together with Yes, as another answer has already returned. Once
        // ticked, later deletions through this node skip the question.
        m_askBeforeDelete = !dialog.doNotAskAgain;
    }
    CServiceStateCache* cache = Cache();
    if (cache == nullptr) return E_UNEXPECTED;
    cache->SetStorageSlot(m_storageType, kDeleteOperation, S_OK, ids);
    HWND owner = nullptr;
    // The wait dialog belongs to the console's main window when that can be had, and to the active
    // window otherwise.
    if (m_console == nullptr || FAILED(m_console->GetMainWindow(&owner)) || owner == nullptr) {
        owner = GetActiveWindow();
    }
    {
        CWaitDlg wait(m_connection.Connector().get(), kWaitDelete, m_storageType, std::wstring());
        wait.DoModal(owner);
    }
    int result = 0;
    cache->GetStorageSlot(m_storageType, nullptr, &result, nullptr, nullptr);
    if (FAILED(static_cast<HRESULT>(result))) {
        ShowError(LoadText(kDeleteFailedText) + L" (" + ErrorText(static_cast<HRESULT>(result)) +
                  L")");
    }
    PostRefresh();
    return S_OK;
}

HRESULT CQuarantineNode::RestoreObjects(const VARIANT& ids) {
    if (!m_list) return E_FAIL;
    CServiceStateCache* cache = Cache();
    if (cache == nullptr) return E_UNEXPECTED;
    const int section = m_storageType == 1 ? 2 : 3;
    HRESULT hr = S_OK;
    platform::unique_variant blob;
    CacheDataState state = cache->GetAppSettings(section, &hr, blob.put());
    // Settings that are not in the cache yet are fetched once through the wait dialog and looked
    // up again. The blob is emptied in between because put() fills it a second time.
    if (state == CacheDataState::NotLoaded) {
        {
            CWaitDlg wait(m_connection.Connector().get(), kWaitLoadSettings, 0, GUID_NULL, section,
                          std::wstring());
            wait.DoModal(GetActiveWindow());
        }
        blob.reset();
        state = cache->GetAppSettings(section, &hr, blob.put());
    }
    // Stays empty when the settings did not load or do not unpack. The restore goes on even so,
    // and the job then starts with an empty folder.
    std::wstring folder;
    if (state == CacheDataState::Loaded && SUCCEEDED(hr)) {
        if (m_storageType == 1) {
            Settings::QuarantineSettings settings;
            if (UnpackAppSection(*blob.get(), settings)) folder = settings.RestorePath.Effective();
        } else {
            Settings::BackupSettings settings;
            if (UnpackAppSection(*blob.get(), settings)) folder = settings.RestorePath.Effective();
        }
    }
    // The list stays with its node while the job runs.
    const platform::com_ptr<IQBList2> list = m_list;
    CQBRestoreJob job(m_storageType, m_connection, folder);
    if (!job.Run(ids, list.get())) return E_INVALIDARG;
    // The view is renewed only when the job says that objects changed, not after each run.
    if (job.ObjectsChanged()) PostRefresh();
    return S_OK;
}

void CQuarantineNode::SetDeleteAfterAdd(bool remove) noexcept { g_deleteAfterAdd.store(remove); }

HRESULT CQuarantineNode::AddToQuarantine() {
    CServiceStateCache* cache = Cache();
    if (cache == nullptr) return E_UNEXPECTED;
    CBLConnector& connector = *m_connection.Connector();
    // The folder of the last file chosen is preferred, then the default one. If both are empty the
    // dialog gets a null pointer and picks the start folder itself.
    std::wstring folder = connector.GetLastFolder();
    if (folder.empty()) folder = connector.GetDefaultFolder();
    // The buffer starts with a null character, so the dialog opens without a file name. It
    // receives one full path, since the flags do not ask for multiple selection.
    std::vector<wchar_t> file(65535, L'\0');
    std::wstring filter = LoadText(kAllFilesText);
    // The dialog expects pairs of strings, each ended by a null, and one more null after the last
    // pair: the label, null, "*.*", null, null. The nulls are pushed one by one because a literal
    // appended as a C string would stop at the first of them.
    filter.push_back(L'\0');
    filter += L"*.*";
    filter.push_back(L'\0');
    filter.push_back(L'\0');
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = GetActiveWindow();
    ofn.hInstance = AtlResourceInstance();
    ofn.lpstrFilter = filter.c_str();
    ofn.lpstrFile = file.data();
    ofn.nMaxFile = static_cast<DWORD>(file.size());
    ofn.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
    // The last two flags bring in the template with the check box and the hook that sets and reads
    // it. Without the hook g_deleteAfterAdd would not follow the user's choice.
    ofn.Flags = OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST | OFN_EXPLORER | OFN_ENABLESIZING |
                OFN_FORCESHOWHIDDEN | OFN_HIDEREADONLY | OFN_SHAREAWARE | OFN_ENABLETEMPLATE |
                OFN_ENABLEHOOK;
    ofn.lpTemplateName = MAKEINTRESOURCEW(kAddTemplate);
    ofn.lpfnHook = &AddFileHook;
    // Zero stands for cancelling as well as for a dialog error, and both end the command quietly.
    if (!GetOpenFileNameW(&ofn)) return S_OK;
    const std::wstring path(file.data());
    // For "C:\Docs\a.txt" the last separator is at index 7, which gives the folder "C:\Docs" and
    // the name "a.txt".
    const std::size_t cut = path.find_last_of(L"\\/");
    const std::wstring chosenFolder =
        cut == std::wstring::npos ? std::wstring() : path.substr(0, cut);
    const std::wstring name = cut == std::wstring::npos ? path : path.substr(cut + 1);
    if (!chosenFolder.empty()) connector.SetLastFolder(chosenFolder);
    INT_PTR answer = IDCANCEL;
    {
        CQBPipeDialog pipe(m_connection, 0, 1, chosenFolder, name, std::wstring());
        answer = pipe.DoModal(GetActiveWindow());
    }
    int operation = 0;
    int result = S_OK;
    // The slot is read before the dialog's answer is looked at, so a failure is reported even when
    // the dialog ended with IDCANCEL.
    cache->GetStorageSlot(1, &operation, &result, nullptr, nullptr);
    const HRESULT hr = static_cast<HRESULT>(result);
    if (FAILED(hr)) {
        // The operation left in the slot tells which step failed. If it was the adding, the text
        // names the file; otherwise the text for a storage that did not open is used.
        const std::wstring head = operation == kAddOperation
                                      ? LoadText(kAddFailedText) + L" " + name
                                      : LoadText(kOpenFailedText);
        ShowError(head + L" (" + ErrorText(hr) + L")");
        return S_OK;
    }
    if (answer == IDCANCEL) return S_OK;
    // Without a control the node is not on show, and there is no view to renew.
    if (m_control) PostRefresh();
    // The source goes only once the service holds its copy.
    if (g_deleteAfterAdd.load()) {
        // Setting the archive attribute alone drops the read-only one, with which DeleteFileW
        // would fail. A source that still cannot be deleted stays where it is, and the command
        // ends with S_OK all the same.
        static_cast<void>(SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_ARCHIVE));
        static_cast<void>(DeleteFileW(path.c_str()));
    }
    return S_OK;
}

HRESULT CQuarantineNode::ScanObjects(const VARIANT& ids, bool all) {
    // An id list that cannot be read must not become a scan of everything.
    std::vector<long long> read;
    if (!all && !basalt::opl::VariantToRowIds(ids, read)) return E_INVALIDARG;
    // An empty selection is no error, but there is nothing to open the dialog for.
    if (!all && read.empty()) return S_OK;
    // The dialog takes object rows; a row of the id alone names the object.
    platform::unique_variant rows;
    if (!all) {
        platform::unique_safearray array(
            SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(read.size())));
        if (!array) return E_OUTOFMEMORY;
        // SafeArrayPutElement stores a copy, so each row variant is freed at the end of its turn.
        // The ids 5 and 9 give two rows, index 0 with row id 5 and index 1 with row id 9.
        for (LONG i = 0; i < static_cast<LONG>(read.size()); ++i) {
            qb::object object;
            object.set_rowid(read[static_cast<std::size_t>(i)]);
            platform::unique_variant row;
            if (!qb::ObjectToRow(object, row.get()) ||
                FAILED(SafeArrayPutElement(array.get(), &i, row.get()))) {
                return E_INVALIDARG;
            }
        }
        // The array passes from its holder to the variant, which frees it when the method ends.
        // For a scan of all objects this block is skipped and the dialog gets an empty variant.
        rows->vt = VT_ARRAY | VT_VARIANT;
        rows->parray = array.release();
    }
    CScanQuarDialog dialog(m_connection, *rows.get());
    if (dialog.DoModal(GetActiveWindow()) == IDOK) PostRefresh();
    return S_OK;
}

HRESULT CQuarantineNode::PrepareObjectForSending(VARIANT varIDs, BSTR strName,
                                                 BSTR* pstrPath) noexcept {
    if (pstrPath == nullptr) return E_INVALIDARG;
    *pstrPath = nullptr;
    try {
        CServiceStateCache* cache = Cache();
        if (cache == nullptr) return E_UNEXPECTED;
        std::wstring question = LoadText(kSendQuestionText);
        // The name is put in as plain text and not through a format function, so percent signs in
        // it have no effect. Only the first mark is replaced, and the finished question is cut to
        // 2048 characters.
        const std::size_t mark = question.find(L"%s");
        if (mark != std::wstring::npos) question.replace(mark, 2, platform::BstrView(strName));
        if (question.size() > 2048) question.resize(2048);
        if (MessageBoxW(GetActiveWindow(), question.c_str(), LoadText(kCaptionText).c_str(),
                        MB_YESNO | MB_ICONQUESTION) != IDYES) {
            // A refusal is returned as a failure, because the caller would otherwise go on without
            // a path.
            return E_FAIL;
        }
        // Type 1 is fixed here and in the calls below, so the objects are packed from the
        // quarantine whichever storage the node shows.
        cache->SetStorageSlot(1, kPackOperation, S_OK, varIDs);
        // A name made new in the private temporary folder, its base name given ".cab".
        std::wstring folder(MAX_PATH + 1, L'\0');
        const DWORD length = GetTempPathW(static_cast<DWORD>(folder.size()), folder.data());
        // GetTempPathW returns 0 on failure, and the size it needs when the buffer is too small. A
        // length that reaches the buffer size is therefore not the length of a path.
        if (length == 0 || length >= folder.size()) return E_FAIL;
        folder.resize(length);
        if (folder.back() != L'\\' && folder.back() != L'/') folder += L'\\';
        wchar_t made[MAX_PATH] = {};
        // With 0 as the number the function looks for a free name and creates an empty file under
        // it, using three characters of the prefix. A file zel1A2B.tmp gives the base name zel1A2B
        // and the cabinet zel1A2B.cab.
        if (GetTempFileNameW(folder.c_str(), L"zelk", 0, made) == 0) return E_FAIL;
        const std::wstring temporary(made);
        const std::size_t slash = temporary.find_last_of(L"\\/");
        std::wstring base = temporary.substr(slash == std::wstring::npos ? 0 : slash + 1);
        const std::size_t dot = base.find_last_of(L'.');
        if (dot != std::wstring::npos) base.resize(dot);
        const std::wstring cabinet = folder + base + L".cab";
        // Removes a cabinet left under the same name and then the empty file, which served only to
        // find the name.
        static_cast<void>(DeleteFileW(cabinet.c_str()));
        static_cast<void>(DeleteFileW(temporary.c_str()));
        {
            CQBPipeDialog pipe(m_connection, 2, 1, cabinet, std::wstring(), std::wstring());
            if (pipe.DoModal(GetActiveWindow()) == IDCANCEL) return E_FAIL;
        }
        int result = S_OK;
        cache->GetStorageSlot(1, nullptr, &result, nullptr, nullptr);
        const HRESULT hr = static_cast<HRESULT>(result);
        if (FAILED(hr)) {
            MessageBoxW(GetActiveWindow(),
                        (LoadText(kPackFailedText) + L" (" + ErrorText(hr) + L")").c_str(),
                        LoadText(kCaptionText).c_str(), MB_OK | MB_ICONERROR);
            return hr;
        }
        *pstrPath = SysAllocStringLen(cabinet.c_str(), static_cast<UINT>(cabinet.size()));
        // The string belongs to the caller, and the cabinet stays in the temporary folder for it.
        // On the failure paths above the output remains null.
        return *pstrPath != nullptr ? S_OK : E_OUTOFMEMORY;
    } catch (...) {
        return E_FAIL;
    }
}

HRESULT CQuarantineNode::GetProductInfo(BSTR* pstrInfo) noexcept {
    // Cache() may give null here; the version text is then empty and the call still succeeds.
    return detail::ProductVersionText(Cache(), pstrInfo);
}

}  // namespace Orvex
