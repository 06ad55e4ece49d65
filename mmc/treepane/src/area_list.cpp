/*
 * Shows the scan areas and exclusions of a settings tree as rows of a list view and turns menu
 * commands into changes of that tree. Fill stores the task type and model, exports the model's
 * settings and writes one row per area through RenderRow. A row keeps its node kind as item data
 * and its name as text; GetRowInfo reads both back, and the commands find the tree node from them.
 * BuildMenu and OnNotify record the row in selectedRow_, and RunCommand later works on it.
 * Commands that edit the tree then either refill the list or patch the rows concerned.
 */
#include "area_list.h"

#include "add_area_dialog.h"
#include "area_node_kind.h"
#include "module.h"
#include "scan_policy_helpers.h"

#include "settings/scan_security_level.h"

#include "controls/list_view.h"
#include "user/draw.h"
#include "user/focus.h"
#include "user/geometry.h"
#include "user/input.h"
#include "user/menu.h"
#include "user/message.h"
#include "user/message_box.h"
#include "user/resource_loaders.h"

#include <array>
#include <climits>
#include <cwctype>
#include <memory>

namespace Orvex::TreePane {

namespace {

constexpr int kListMenuId = 219;
constexpr int kTemplateMenuPosition = 11;
constexpr UINT kRemoveQuestionText = 5037;
constexpr UINT kProductNameText = 5051;
// State image indexes as the list view numbers its check boxes: 1 is clear, 2 is ticked, and 0
// would mean no box.
constexpr UINT kUncheckedState = 1;
constexpr UINT kCheckedState = 2;
// Overlay numbers, not image indexes: CreateAreaImageList ties them to images 9 and 12, and
// RenderRow uses them in the item state.
constexpr int kSharedFolderOverlay = 1;
constexpr int kExclusionOverlay = 2;

// Icon resources behind the images, in image order.
constexpr int kImageIcons[] = {230, 212, 231, 232, 233, 234, 235,
                               236, 237, 238, 214, 239, 222, 240};

// The state image index sits in bits 12 to 15 of an item's state, so a ticked box, index 2,
// becomes 0x2000. Readers shift right by 12 to get it back.
constexpr UINT StateImage(UINT index) { return index << 12; }

std::wstring Text(UINT id) { return LoadText(id); }

bool IsSuffixKind(long kind) { return IsDriveKind(kind) || IsFolderKind(kind); }

// Levels 1 to 4 map to texts 5054 to 5057, so level 3 loads 5056. A level outside that range gives
// an empty text.
std::wstring LevelText(LONG level) {
    if (level < 1 || level > 4) return std::wstring();
    return Text(5053 + static_cast<UINT>(level));
}

// True only for a single component made of an ASCII letter and a colon, such as "d:". A path with
// a further component is not a bare drive.
bool IsDriveName(const ComponentPath& path) {
    if (path.size() != 1 || path[0].size() != 2 || path[0][1] != L':') return false;
    const wchar_t c = path[0][0];
    return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z');
}

LONG OnDemandLevel(const Settings::OdsScanSettings& settings) {
    return Settings::ScanSettingsSecurityLevel(settings);
}

}  // namespace

// The position of an icon in kImageIcons is its image index, so AreaImageIndex and the overlay
// calls below depend on the order of that table.
HIMAGELIST CreateAreaImageList() {
    const HIMAGELIST list = ImageList_Create(16, 16, ILC_COLOR32 | ILC_MASK, 14, 1);
    if (list == nullptr) return nullptr;
    ImageList_SetBkColor(list, GetSysColor(COLOR_WINDOW));
    for (const int id : kImageIcons) {
        HICON icon = static_cast<HICON>(
            LoadImageW(GetResourceInstance(), MAKEINTRESOURCEW(id), IMAGE_ICON, 16, 16, 0));
        // Icon 221 stands in for one that cannot be loaded, so that the images after it keep their
        // indexes.
        if (icon == nullptr) {
            icon = static_cast<HICON>(
                LoadImageW(GetResourceInstance(), MAKEINTRESOURCEW(221), IMAGE_ICON, 16, 16, 0));
        }
        ImageList_AddIcon(list, icon);
        // The image list holds its own copy of the picture, and an icon loaded without LR_SHARED
        // belongs to the caller.
        if (icon != nullptr) DestroyIcon(icon);
    }
    // Images 9 and 12 serve only as overlays; AreaImageIndex returns neither of them.
    ImageList_SetOverlayImage(list, 9, kSharedFolderOverlay);
    ImageList_SetOverlayImage(list, 12, kExclusionOverlay);
    return list;
}

// The results are positions in kImageIcons, so both must change together. Kinds without a case get
// the file image, 1.
int AreaImageIndex(long kind) {
    switch (kind) {
        case kNodeFile:
        case kNodeVirtualFile:
        case kNodePlaceholder:
            return 1;
        case kNodeFolder:
        case kNodeVirtualFolder:
        case kNodeSharedFolders:
            return 0;
        case kNodeFixedDrive:
        case kNodeHardDisks:
        case kNodeVirtualDrive:
            return 3;
        case kNodeRemovableDrive:
        case kNodeRemovableDisks:
            return 4;
        case kNodeNetworkDrive:
            return 5;
        case kNodeMyComputer:
            return 2;
        case kNodeNetworkPlaces:
            return 6;
        case kNodeSystemMemory:
            return 7;
        case kNodeStartupObjects:
            return 8;
        case kNodeVirtualDrives:
            return 10;
        case kNodeNetworkResource:
            return 11;
        case kNodeCdDrive:
            return 13;
        default:
            return 1;
    }
}

std::wstring AreaRowText(long kind, const std::wstring& name, bool scanObjects, bool scanSubfolders,
                         bool scanSubfiles, bool scanSectors) {
    // These kinds form an unbroken range whose texts follow in the same order from 5001: the kind
    // two after kNodeMyComputer gets text 5003. Inserting a kind into the range shifts the texts
    // of those behind it.
    const bool fixedName = kind >= kNodeMyComputer && kind <= kNodeSharedFolders;
    std::wstring text = fixedName ? Text(5001 + static_cast<UINT>(kind - kNodeMyComputer)) : name;
    // These kinds never carry a suffix, whatever the scan flags are.
    if (kind == kNodeFile || kind == kNodeMyComputer || kind == kNodeSystemMemory ||
        kind == kNodeStartupObjects || kind == kNodeSharedFolders) {
        return text;
    }
    UINT suffix = 0;
    // Sectors alone are scanned when objects are off, or when neither subfolders nor files are on.
    // For a drive with objects and sectors on, subfolders and files off, the suffix is 5195;
    // turning files on leads to the next branch and 5014.
    if (scanSectors && (!scanObjects || (!scanSubfolders && !scanSubfiles))) {
        if (IsDriveKind(kind) || kind == kNodeHardDisks || kind == kNodeRemovableDisks) {
            suffix = 5195;
        }
    } else if (scanObjects && !IsUncPath(name) && IsSuffixKind(kind)) {
        if (scanSubfolders && scanSubfiles) {
            suffix = 5015;
        } else if (scanSubfolders) {
            suffix = 5013;
        } else if (scanSubfiles) {
            suffix = 5014;
        }
    }
    // GetRowInfo cuts the text at this same " <" to recover the name, so the two must stay in
    // step.
    if (suffix != 0) text += L" <" + Text(suffix) + L">";
    return text;
}

namespace {

// The level texts 1 to 4 at indexes 1 to 4, loaded once per fill.
using LevelTexts = std::array<std::wstring, 5>;

// Index 0 stays empty, so a level can be used as the index without subtracting one.
LevelTexts LoadLevelTexts() {
    LevelTexts texts;
    for (LONG level = 1; level <= 4; ++level)
        texts[static_cast<std::size_t>(level)] = LevelText(level);
    return texts;
}

// Declared ahead because RenderAreaRow needs it before its definition. With levels null the level
// text is loaded for this row alone; a fill passes its preloaded table to save a resource load per
// row.
int RenderRow(HWND list, long kind, const std::wstring& name, bool checked, bool scanObjects,
              bool scanSubfolders, bool scanSubfiles, bool scanSectors, LONG level, int row,
              const LevelTexts* levels);

}  // namespace

int RenderAreaRow(HWND list, long kind, const std::wstring& name, bool checked, bool scanObjects,
                  bool scanSubfolders, bool scanSubfiles, bool scanSectors, LONG level, int row) {
    return RenderRow(list, kind, name, checked, scanObjects, scanSubfolders, scanSubfiles,
                     scanSectors, level, row, nullptr);
}

namespace {

int RenderRow(HWND list, long kind, const std::wstring& name, bool checked, bool scanObjects,
              bool scanSubfolders, bool scanSubfiles, bool scanSectors, LONG level, int row,
              const LevelTexts* levels) {
    if (list == nullptr) return -1;
    std::wstring text =
        AreaRowText(kind, name, scanObjects, scanSubfolders, scanSubfiles, scanSectors);
    // The check box and overlay go with the item: one message less per row.
    UINT state = StateImage(checked ? kCheckedState : kUncheckedState);
    // An unchecked row gets the exclusion overlay even when it is a shared folders row, since an
    // item can show only one overlay.
    if (!checked) {
        state |= INDEXTOOVERLAYMASK(kExclusionOverlay);
    } else if (kind == kNodeSharedFolders) {
        state |= INDEXTOOVERLAYMASK(kSharedFolderOverlay);
    }
    LVITEMW item{};
    item.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM | LVIF_STATE;
    item.iItem = row < 0 ? INT_MAX : row;  // past the end: appended
    // LVITEMW wants a writable pointer, which is why the text is a local, non-const string. It
    // must live until the message has been sent.
    item.pszText = text.data();
    item.iImage = AreaImageIndex(kind);
    // GetRowInfo reads the kind back from here; the displayed text alone could not tell a file
    // from a folder.
    item.lParam = kind;
    item.state = state;
    // The mask confines the change to check box and overlay, so rewriting an existing row leaves
    // its selection and focus alone.
    item.stateMask = LVIS_STATEIMAGEMASK | LVIS_OVERLAYMASK;
    int at = row;
    if (row < 0) {
        // The returned index is the real position of the new row. It is needed for the second
        // column, because the requested position was only "past the end".
        at = static_cast<int>(
            SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
        if (at < 0) return -1;
    } else if (!SendMessageW(list, LVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&item))) {
        return -1;
    }
    // Left empty for an unchecked row and still written below, so that a row rewritten from area
    // to exclusion loses its old level text.
    std::wstring levelText;
    if (checked) {
        levelText = levels == nullptr          ? LevelText(level)
                    : level >= 1 && level <= 4 ? (*levels)[static_cast<std::size_t>(level)]
                                               : std::wstring();
    }
    LVITEMW sub{};
    sub.iSubItem = 1;
    sub.pszText = levelText.data();
    SendMessageW(list, LVM_SETITEMTEXTW, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(&sub));
    return at;
}

}  // namespace

// With all four scan flags false AreaRowText finds no suffix to add, so the name appears as given,
// apart from the kinds with a fixed text.
int AddAreaListItem(HWND list, LONG areaType, const std::wstring& name, bool checked, LONG level) {
    const long kind = KindFromAreaType(areaType, ScopeForm::kOnAccess);
    return RenderAreaRow(list, kind, name, checked, false, false, false, false, level, -1);
}

// Still set only if OnDestroy did not run, because that handler releases the list and clears the
// handle.
CMegaList::~CMegaList() {
    if (images_ != nullptr) ImageList_Destroy(images_);
}

// The arguments are stored before the window is checked, so the menu and commands have their
// context even without a window. Refill passes the members back in, serverName_ by reference to
// itself, and assigning a string to itself leaves it unchanged.
void CMegaList::Fill(LONG taskType, CSettingsTree* model, bool readOnly, bool isLocal,
                     const std::wstring& serverName) {
    taskType_ = taskType;
    model_ = model;
    readOnly_ = readOnly;
    isLocal_ = isLocal;
    serverName_ = serverName;
    if (m_hWnd == nullptr) return;
    if (images_ != nullptr) ImageList_Destroy(images_);
    images_ = CreateAreaImageList();
    SendMessage(LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(images_));
    SendMessage(LVM_DELETEALLITEMS);
    // Column 0 is deleted twice because the second column moves to index 0 after the first call.
    // On the first fill there is no column and both calls simply fail.
    SendMessage(LVM_DELETECOLUMN, 0);
    SendMessage(LVM_DELETECOLUMN, 0);
    const DWORD style = LVS_EX_FULLROWSELECT | LVS_EX_CHECKBOXES;
    SendMessage(LVM_SETEXTENDEDLISTVIEWSTYLE, style, style);
    const auto column = [this](int index, UINT text, int width) {
        std::wstring name = Text(text);
        LVCOLUMNW c{};
        c.mask = LVCF_TEXT | LVCF_WIDTH;
        c.cx = width;
        c.pszText = name.data();
        SendMessage(LVM_INSERTCOLUMNW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&c));
    };
    column(0, IsRealTime() ? 5053 : 5011, 300);
    column(1, 5176, 500);
    filled_ = true;
    // Without a model the list keeps its column headers and has no rows.
    if (model_ == nullptr) return;
    const LevelTexts levels = LoadLevelTexts();
    if (taskType_ == 4097 || taskType_ == 513) {
        const ScopeForm form = taskType_ == 4097 ? ScopeForm::kOnAccess : ScopeForm::kNetApp;
        // The on-access and NetApp records have the same members here, so one generic lambda
        // serves both; form selects how an area type becomes a node kind. Areas come first as
        // checked rows, then exclusions as unchecked ones.
        const auto rows = [&](const auto& settings) {
            for (const auto& area : settings.ScanScope.Effective()) {
                RenderRow(m_hWnd, KindFromAreaType(area->AreaType, form), area->AreaName, true,
                          false, false, false, false,
                          Settings::ScanSettingsSecurityLevel(area->ScanSettings), -1, &levels);
            }
            // Level 0 is only a filler: an unchecked row shows no level.
            for (const auto& area : settings.ExcludedFromScanScope.Effective()) {
                RenderRow(m_hWnd, KindFromAreaType(area->AreaType, form), area->AreaName, false,
                          false, false, false, false, 0, -1, &levels);
            }
        };
        if (taskType_ == 4097) {
            Settings::OasSettings settings;
            model_->ExportOnAccess(settings);
            rows(settings);
        } else {
            Settings::NetAppMonitorSettings settings;
            model_->ExportNetApp(settings);
            rows(settings);
        }
        return;
    }
    // The other task types are treated as on demand. Only here do the area's own scan flags reach
    // the row, so only these rows can get a suffix.
    Settings::OdsSettings settings;
    model_->ExportOnDemand(settings);
    for (const auto& area : settings.ScanScope.Effective()) {
        const Settings::OdsScanSettings& s = area->ScanSettings;
        RenderRow(m_hWnd, KindFromAreaType(area->AreaType, ScopeForm::kOnDemand), area->AreaName,
                  true, s.ScanObjects.Effective(), s.ScanSubfolders.Effective(),
                  s.ScanSubfiles.Effective(), s.ScanSectors.Effective(), OnDemandLevel(s), -1,
                  &levels);
    }
    for (const auto& area : settings.ExcludedFromScanScope.Effective()) {
        RenderRow(m_hWnd, KindFromAreaType(area->AreaType, ScopeForm::kOnDemand), area->AreaName,
                  false, false, false, false, false, 0, -1, &levels);
    }
}

// On failure kind and path stay as the caller set them, since both are written only after the row
// has been read.
bool CMegaList::GetRowInfo(int row, long& kind, ComponentPath& path) const {
    if (m_hWnd == nullptr || row < 0) return false;
    wchar_t text[261] = {};
    LVITEMW item{};
    item.mask = LVIF_TEXT | LVIF_PARAM;
    item.iItem = row;
    item.pszText = text;
    item.cchTextMax = 261;
    if (!SendMessage(LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item))) return false;
    std::wstring name(text);
    // Windows file names cannot contain "<", so the first " <" starts the suffix that AreaRowText
    // added. "C: <...>" becomes "C:".
    const std::size_t cut = name.find(L" <");
    if (cut != std::wstring::npos) name.resize(cut);
    kind = static_cast<long>(item.lParam);
    path.clear();
    SplitPath(name.c_str(), path);
    return true;
}

// The check box decides, not the level: an unchecked row has its text cleared even when level is
// valid.
void CMegaList::SetRowLevel(int row, LONG level) {
    if (m_hWnd == nullptr || row < 0) return;
    const UINT state = static_cast<UINT>(
        SendMessage(LVM_GETITEMSTATE, static_cast<WPARAM>(row), LVIS_STATEIMAGEMASK));
    std::wstring text = (state >> 12) == kCheckedState ? LevelText(level) : std::wstring();
    LVITEMW sub{};
    sub.iSubItem = 1;
    sub.pszText = text.data();
    SendMessage(LVM_SETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&sub));
}

// Each real-time task has its own lock flag in the model. On-demand tasks are never locked here,
// nor is a list without a model.
bool CMegaList::IsScopeLocked() const {
    if (model_ == nullptr) return false;
    return (taskType_ == 4097 && model_->realTimeScopeLocked) ||
           (taskType_ == 513 && model_->netAppScopeLocked);
}

// A command's distance from kFirstTemplateCommand is the template's index. With 120 templates the
// menu gets commands 100 to 199 and the result is still 120, so the result is not the number of
// items.
std::size_t FillTemplateMenu(HMENU menu, const CSettingsTree* model) {
    while (GetMenuItemCount(menu) > 0) DeleteMenu(menu, 0, MF_BYPOSITION);
    const std::size_t count = model != nullptr ? model->GetTemplates().size() : 0;
    for (std::size_t i = 0; i < count && i < kMaxTemplateCommands; ++i) {
        AppendMenuW(menu, MF_STRING, kFirstTemplateCommand + i,
                    model->GetTemplates()[i]->Name.c_str());
    }
    return count;
}

HMENU CMegaList::BuildMenu(int row) {
    const HMENU bar = LoadMenuW(GetResourceInstance(), MAKEINTRESOURCEW(kListMenuId));
    if (bar == nullptr) return nullptr;
    const HMENU menu = GetSubMenu(bar, 0);
    // Destroying a menu also destroys its submenus, so the popup is detached first; from then on
    // it is a menu of its own.
    RemoveMenu(bar, 0, MF_BYPOSITION);
    DestroyMenu(bar);
    if (menu == nullptr) return nullptr;
    // The command arrives after the menu has closed, and this member is how it learns which row
    // was meant.
    selectedRow_ = row;
    long kind = 0;
    ComponentPath path;
    const bool hit = row >= 0 && GetRowInfo(row, kind, path);
    const auto grey = [menu](UINT id) { EnableMenuItem(menu, id, MF_BYCOMMAND | MF_GRAYED); };
    bool greyTemplates = readOnly_ || !hit || IsScopeLocked();

    // The submenu is found and greyed by position, so this must come before the DeleteMenu calls
    // below, which could move it.
    const HMENU templates = GetSubMenu(menu, kTemplateMenuPosition);
    if (templates != nullptr) {
        if (FillTemplateMenu(templates, model_) == 0) greyTemplates = true;
        if (greyTemplates) {
            EnableMenuItem(menu, kTemplateMenuPosition, MF_BYPOSITION | MF_GRAYED);
        }
    }
    if (readOnly_) {
        for (const UINT id :
             {kCmdAddArea, kCmdAddProtectionArea, kCmdAddExclusion, kCmdRemoveArea, kCmdEditArea,
              kCmdSubfoldersOn, kCmdSubfoldersOff, kCmdFilesOn, kCmdFilesOff}) {
            grey(id);
        }
    }
    if (!hit) {
        grey(kCmdRemoveArea);
        grey(kCmdEditArea);
    }
    // kCmdAddArea needs no greying here: only real-time tasks can be locked, and their menu loses
    // that command below.
    if (IsScopeLocked()) {
        for (const UINT id :
             {kCmdAddProtectionArea, kCmdAddExclusion, kCmdRemoveArea, kCmdEditArea}) {
            grey(id);
        }
    }
    // These kinds have no path of their own to edit. EditSelected repeats the test because a
    // double click reaches it without the menu.
    if (hit && (kind == kNodeMyComputer || IsGroupKind(kind))) grey(kCmdEditArea);
    const bool pathKind =
        hit && (IsDriveKind(kind) || IsFolderKind(kind)) && !IsUncComponentPath(path);
    // Subfolder and file scanning can be switched only on demand and only for a drive or folder
    // outside UNC paths. Elsewhere the commands are removed, not greyed.
    if (IsRealTime() || !pathKind) {
        for (const UINT id : {kCmdSubfoldersOn, kCmdSubfoldersOff, kCmdFilesOn, kCmdFilesOff}) {
            DeleteMenu(menu, id, MF_BYCOMMAND);
        }
    }
    // One of the two add commands remains, depending on the task; RunCommand treats both alike.
    DeleteMenu(menu, IsRealTime() ? kCmdAddArea : kCmdAddProtectionArea, MF_BYCOMMAND);
    if (taskType_ == 513) DeleteMenu(menu, kCmdAddExclusion, MF_BYCOMMAND);
    return menu;
}

bool CMegaList::OnNotify(const NMHDR& header) {
    if (header.hwndFrom != m_hWnd) return false;
    if (header.code != NM_RCLICK && header.code != NM_DBLCLK) return false;
    POINT cursor{};
    GetCursorPos(&cursor);
    LVHITTESTINFO hit{};
    // The hit test needs client coordinates, while cursor keeps the screen coordinates for placing
    // the menu.
    hit.pt = cursor;
    ScreenToClient(m_hWnd, &hit.pt);
    // The result is -1 when no row is hit. BuildMenu then greys the row commands, and EditSelected
    // returns at once.
    const int row = static_cast<int>(SendMessage(LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
    if (header.code == NM_DBLCLK) {
        selectedRow_ = row;
        RunCommand(kCmdEditArea);
        return true;
    }
    const HMENU menu = BuildMenu(row);
    if (menu == nullptr) return false;
    // The parent receives the choice as WM_COMMAND once this call has returned, so the host must
    // pass it on to RunCommand.
    TrackPopupMenu(menu, TPM_LEFTALIGN | TPM_RIGHTBUTTON, cursor.x, cursor.y, 0, GetParent(),
                   nullptr);
    DestroyMenu(menu);
    return true;
}

// True means the command belongs to the list, even if it changed nothing, for instance because the
// user cancelled. Template commands from 100 on give false and are left to the host.
bool CMegaList::RunCommand(UINT id) {
    switch (id) {
        case kCmdRemoveArea:
            RemoveSelected();
            return true;
        case kCmdAddArea:
        case kCmdAddProtectionArea:
            AddArea(true);
            return true;
        case kCmdAddExclusion:
            AddArea(false);
            return true;
        case kCmdEditArea:
            EditSelected();
            return true;
        case kCmdSubfoldersOn:
        case kCmdSubfoldersOff:
        case kCmdFilesOn:
        case kCmdFilesOff:
            // A refill is needed because the flag changes the row's suffix and can turn an
            // exclusion into an area.
            if (SetScanFlag(id)) Refill();
            return true;
        default:
            return false;
    }
}

// Does nothing for real-time tasks: the scan policy is applied to the on-demand settings alone.
void CMegaList::ApplyPolicy(const CSettingsTree::NodePtr& node) const {
    if (IsRealTime() || node == nullptr || model_ == nullptr) return;
    ApplyScanSettingsPolicy(node->settings.onDemand, model_->GetScanPolicy());
}

void CMegaList::RemoveSelected() {
    if (model_ == nullptr || selectedRow_ < 0) return;
    if (MessageBoxW(m_hWnd, Text(kRemoveQuestionText).c_str(), Text(kProductNameText).c_str(),
                    MB_ICONQUESTION | MB_YESNO) != IDYES) {
        return;
    }
    long kind = 0;
    ComponentPath path;
    // Kind and path come from the row itself, so they must be read before the row is deleted.
    if (!GetRowInfo(selectedRow_, kind, path)) return;
    SendMessage(LVM_DELETEITEM, static_cast<WPARAM>(selectedRow_));
    model_->RemoveNode(kind, path, false, false);
    // The rows below have moved up, so the old index would now name a different area.
    selectedRow_ = -1;
}

void CMegaList::AddArea(bool include) {
    if (model_ == nullptr) return;
    CAddAreaDlg dialog(taskType_, include, *model_, isLocal_,
                       serverName_.empty() ? nullptr : serverName_.c_str(), 0, nullptr);
    if (dialog.DoModal(GetActiveWindow()) != IDOK) return;
    std::vector<ComponentPath> paths;
    long kind = dialog.GetResult(paths);
    for (ComponentPath& path : paths) {
        long nodeKind = kind;
        // A bare drive chosen as a folder is stored as a virtual drive with an upper-case letter:
        // "d:" becomes "D:". The kind is decided per path, so other folders in the same result
        // stay folders.
        if (kind == kNodeFolder && IsDriveName(path)) {
            nodeKind = kNodeVirtualDrive;
            path[0][0] = static_cast<wchar_t>(std::towupper(path[0][0]));
        }
        const auto node = model_->FindOrCreateNode(nodeKind, path, true);
        if (node == nullptr) return;
        ApplyPolicy(node);
        node->isExplicit = true;
        node->included = include;
    }
    Refill();
}

// Replaces the area by what the dialog returns while keeping its settings and its included state.
// The tree is not touched until the dialog is confirmed and the old node has been found.
void CMegaList::EditSelected() {
    if (model_ == nullptr || selectedRow_ < 0 || IsScopeLocked()) return;
    long kind = 0;
    ComponentPath oldPath;
    if (!GetRowInfo(selectedRow_, kind, oldPath)) return;
    if (kind == kNodeMyComputer || IsGroupKind(kind)) return;
    const UINT state = static_cast<UINT>(
        SendMessage(LVM_GETITEMSTATE, static_cast<WPARAM>(selectedRow_), LVIS_STATEIMAGEMASK));
    // Passing the current kind and path opens the dialog for this area; AddArea passes 0 and null
    // instead.
    CAddAreaDlg dialog(taskType_, (state >> 12) != kUncheckedState, *model_, isLocal_,
                       serverName_.empty() ? nullptr : serverName_.c_str(), kind, &oldPath);
    if (dialog.DoModal(GetActiveWindow()) != IDOK) return;
    const auto old = model_->FindOrCreateNode(kind, oldPath, false);
    if (old == nullptr) return;
    // Both values are copied before RemoveNode, as the new nodes take them over.
    const bool included = old->included;
    const SettingsGroup settings = old->settings;
    model_->RemoveNode(kind, oldPath, false, false);
    std::vector<ComponentPath> paths;
    const long newKind = dialog.GetResult(paths);
    int row = selectedRow_;
    for (const ComponentPath& path : paths) {
        const auto node = model_->FindOrCreateNode(newKind, path, true);
        if (node == nullptr) return;
        ApplyPolicy(node);
        node->isExplicit = true;
        node->included = included;
        node->settings = settings;
        const std::wstring name = JoinPath(path);
        if (IsRealTime()) {
            // The 4 for an exclusion is never shown, since RenderRow leaves the level of an
            // unchecked row empty.
            const LONG level =
                !included
                    ? 4
                    : (taskType_ == 4097 ? Settings::ScanSettingsSecurityLevel(settings.onAccess)
                                         : Settings::ScanSettingsSecurityLevel(settings.netApp));
            RenderAreaRow(m_hWnd, newKind, name, included, false, false, false, false, level, row);
        } else {
            const Settings::OdsScanSettings& s = settings.onDemand;
            RenderAreaRow(m_hWnd, newKind, name, included, s.ScanObjects.Effective(),
                          s.ScanSubfolders.Effective(), s.ScanSubfiles.Effective(),
                          s.ScanSectors.Effective(), included ? OnDemandLevel(s) : 4, row);
        }
        // Only the first path reuses the edited row. If row 4 is edited into three paths, the
        // first rewrites row 4 and the other two are appended.
        row = -1;
    }
}

// Switches one of two flags, subfolders or files, on the selected on-demand node and settles the
// other flag and the included state to match. True tells RunCommand to refill the list.
bool CMegaList::SetScanFlag(UINT id) {
    if (model_ == nullptr || selectedRow_ < 0 || IsRealTime()) return false;
    long kind = 0;
    ComponentPath path;
    if (!GetRowInfo(selectedRow_, kind, path)) return false;
    const auto node = model_->FindOrCreateNode(kind, path, true);
    if (node == nullptr) return false;
    ApplyPolicy(node);
    // The four commands reduce to which flag and which value: kCmdFilesOff gives subfolders false
    // and on false.
    const bool subfolders = id == kCmdSubfoldersOn || id == kCmdSubfoldersOff;
    const bool on = id == kCmdSubfoldersOn || id == kCmdFilesOn;
    bool underVirtual = false;
    if (IsFolderKind(kind) || IsFileKind(kind) || IsDriveKind(kind)) {
        long driveKind = 0;
        const auto group = model_->FindDriveNode(path, driveKind, false);
        underVirtual = group != nullptr && group->kind == kNodeVirtualDrives;
    }
    // The command's own kind is passed on: folders for the subfolder commands, files for the file
    // commands.
    model_->ExcludeDescendantsOfKind(node, subfolders ? kNodeFolder : kNodeFile, underVirtual);
    Settings::OdsScanSettings& s = node->settings.onDemand;
    // References let one piece of code serve both flags; toggled is the one the command names.
    auto& toggled = subfolders ? s.ScanSubfolders : s.ScanSubfiles;
    auto& other = subfolders ? s.ScanSubfiles : s.ScanSubfolders;
    toggled.value = on;
    // A node not yet explicit starts with the other flag on and becomes included if its nearest
    // explicit node is. Switching subfolders off below an included area thus leaves files on. With
    // no included node to follow, an excluded node gets the other flag off.
    if (!node->isExplicit) {
        other.value = true;
        const auto nearest = model_->FindNearestExplicit(kind, path);
        if (nearest != nullptr && nearest->included) {
            node->included = true;
        } else if (!node->included) {
            other.value = false;
        }
    } else if (!node->included) {
        // An excluded explicit node must not gain more than was asked for: switching files on
        // includes it with files on and subfolders off.
        other.value = false;
    }
    if (on && !node->included) node->included = true;
    // Set last, because the branch above depends on whether the node was explicit before the
    // command.
    node->isExplicit = true;
    return true;
}

LRESULT CMegaList::OnDestroy(UINT, WPARAM, LPARAM, BOOL& handled) {
    // Lets the message go on to its further handling after the image list has been released.
    handled = FALSE;
    if (images_ != nullptr) {
        // The control is detached first, because a list view without LVS_SHAREIMAGELISTS destroys
        // its image lists along with itself.
        SendMessage(LVM_SETIMAGELIST, LVSIL_SMALL, 0);
        ImageList_Destroy(images_);
        images_ = nullptr;
    }
    return 0;
}

LRESULT CMegaList::OnCommand(UINT, WPARAM wparam, LPARAM, BOOL& handled) {
    // Commands that are not the list's stay unhandled and continue through normal processing.
    handled = RunCommand(LOWORD(wparam)) ? TRUE : FALSE;
    return 0;
}

}  // namespace Orvex::TreePane
