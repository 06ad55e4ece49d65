/*
 * Shows scan areas as a tree with check marks and keeps those marks in step with a settings tree
 * that it points to but does not own. FillTree builds the root, the groups and the drives; below
 * them a placeholder child often stands in until FillChildren merges what the browsing source
 * lists with what the model holds. Clicks, menu commands and label edits end in ToggleCheck,
 * RunCommand and EndLabelEdit, which change the model and then work out the shown states again.
 * BuildMenu stores the clicked item in currentItem_ for the command that follows, and
 * newItemPending_ marks a fresh item whose model entry is made when its first edit ends. Work that
 * must wait until a notification has returned is posted as a message.
 */
#include "mega_tree.h"

#include "area_list.h"
#include "area_node_kind.h"
#include "in_place_combo.h"
#include "module.h"
#include "scan_policy_helpers.h"

#include "kernel/owners.h"
#include "user/focus.h"
#include "user/geometry.h"
#include "user/input.h"
#include "user/menu.h"
#include "user/message_box.h"
#include "user/paint.h"
#include "user/resource_loaders.h"

#include <cwctype>
#include <utility>

namespace Orvex::TreePane {

namespace {

constexpr int kTreeMenuId = 211;
constexpr UINT kProductNameText = 5051;
constexpr UINT kRemoveQuestionText = 5037;
constexpr UINT kOwnSettingsQuestionText = 5102;
constexpr UINT kConnectingText = 5200;
constexpr UINT kNetworkObjectText = 5076;
constexpr UINT kNewFolderText = 5009;
constexpr UINT kNewFileText = 5010;
constexpr UINT kBadFileNameText = 5211;
constexpr UINT kBadFolderNameText = 5212;
constexpr UINT kBadAreaNameText = 5070;
constexpr int kSharedFolderOverlay = 1;
constexpr COLORREF kVirtualColour = RGB(0, 0, 255);

// Text of a placeholder that has no message. Having a child at all is what makes the control offer
// the item for expansion.
const wchar_t kPlaceholderText[] = L"...";

bool HasWildcard(const std::wstring& text) {
    return text.find_first_of(L"*?") != std::wstring::npos;
}
// A range test, so it depends on the virtual kinds having neighbouring values with the drive first
// and the file last. A new kind numbered between them would count as virtual.
bool IsVirtualKind(long kind) { return kind >= kNodeVirtualDrive && kind <= kNodeVirtualFile; }
// The third character is the ideographic space produced by East Asian keyboards, which is trimmed
// like an ordinary blank.
bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\x3000'; }
bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// Narrows a half-open range from both ends. For text made up of blanks the first loop takes begin
// up to end, the second does not run, and the result is empty.
std::wstring Trimmed(const std::wstring& text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && IsBlank(text[begin])) ++begin;
    while (end > begin && IsBlank(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

std::wstring Upper(std::wstring text) {
    for (wchar_t& c : text) c = static_cast<wchar_t>(std::towupper(c));
    return text;
}

// A sibling's text as names are compared: upper case, folders with a trailing backslash.
std::wstring NameKey(const std::wstring& text, long kind) {
    // A folder "temp" and a folder "Temp\" both become "TEMP\", so they clash. A file "temp"
    // becomes "TEMP", so it may stand beside a folder of the same name.
    std::wstring key = Upper(text);
    if (IsFolderKind(kind) && (key.empty() || key.back() != L'\\')) key += L'\\';
    return key;
}

// The characters a kind's name must not hold, and the message that says so.
struct Forbidden {
    const wchar_t* characters;
    UINT message;
};
// The sets differ by kind. A virtual file may hold * and ?, so it can be a mask, while a virtual
// folder may not. The last set lets both slashes through because network names need them;
// EndLabelEdit turns them away for other items in a separate check.
Forbidden ForbiddenOf(long kind) {
    if (kind == kNodeVirtualFile) return {L"\\/<>:|\"", kBadFileNameText};
    if (kind == kNodeVirtualFolder) return {L"\\/*?|<>:\"", kBadFolderNameText};
    if (kind == kNodeVirtualDrive) return {L"", 0};
    return {L"|<>:\"", kBadAreaNameText};
}

// Dropping commands can leave a separator at the top or bottom of the menu. The count is read
// again in each round, so a menu that runs empty ends both loops. Separators between commands
// stay.
void TrimSeparators(HMENU menu) {
    const auto isSeparator = [menu](int position) {
        return (GetMenuState(menu, static_cast<UINT>(position), MF_BYPOSITION) & MF_SEPARATOR) != 0;
    };
    while (GetMenuItemCount(menu) > 0 && isSeparator(0)) DeleteMenu(menu, 0, MF_BYPOSITION);
    while (GetMenuItemCount(menu) > 0 && isSeparator(GetMenuItemCount(menu) - 1)) {
        DeleteMenu(menu, static_cast<UINT>(GetMenuItemCount(menu) - 1), MF_BYPOSITION);
    }
}

}  // namespace

CMegaTree::CMegaTree() = default;

CMegaTree::~CMegaTree() {
    // The window goes before the object, because a live window would still send its messages to
    // the deleted object.
    if (combo_ != nullptr && combo_->m_hWnd != nullptr) ::DestroyWindow(combo_->m_hWnd);
    delete combo_;
    if (images_ != nullptr) ImageList_Destroy(images_);
}

LRESULT CMegaTree::OnDestroyTree(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled) {
    // The control is made to let go of the image list before the list is destroyed. images_ is
    // then cleared, so that the destructor does not destroy the same list again.
    if (m_hWnd != nullptr) SendMessageW(m_hWnd, TVM_SETIMAGELIST, TVSIL_NORMAL, 0);
    if (images_ != nullptr) ImageList_Destroy(images_);
    images_ = nullptr;
    return OnDestroy(message, wparam, lparam, handled);
}

// ---- state ----

bool CMegaTree::GetItemInfo(HTREEITEM item, long& kind, bool& checked, ComponentPath& path) {
    if (!CCheckedTree::GetItemInfo(item, kind, checked, path)) return false;
    // The model has the last word on whether an item is included. The base class value stands only
    // when there is no model or no node for the path, as with a name that has merely been listed.
    if (model_ != nullptr) {
        if (const auto node = model_->FindNode(kind, path)) checked = node->included;
    }
    return true;
}

bool CMegaTree::SettingsEqual(const SettingsGroup& a, const SettingsGroup& b) const {
    // Compares the half of the settings that the current mode edits, so a difference in the other
    // half goes unnoticed.
    return realTimeMode_ ? a.onAccess == b.onAccess : a.onDemand == b.onDemand;
}

// Answers no when a direct child has explicit settings that differ from those of the item's own
// node. Without a model, item details or a node there is nothing to compare, and the answer is
// yes. Deeper descendants are not looked at.
bool CMegaTree::MayBeFullyChecked(HTREEITEM item) {
    if (model_ == nullptr) return true;
    long kind = 0;
    bool checked = false;
    ComponentPath path;
    if (!CCheckedTree::GetItemInfo(item, kind, checked, path)) return true;
    const auto node = model_->FindNode(kind, path);
    if (!node) return true;
    for (const auto& child : node->children) {
        if (child->isExplicit && !SettingsEqual(child->settings, node->settings)) return false;
    }
    return true;
}

// Works out an item's mark from its children's marks and, for an explicit node, its own included
// flag. The children must be up to date first, which is why callers work from the bottom upwards.
UINT CMegaTree::ComputeCheckState(HTREEITEM item) {
    long kind = 0;
    bool checked = false;
    ComponentPath path;
    if (model_ == nullptr || !CCheckedTree::GetItemInfo(item, kind, checked, path)) {
        return ComputeFromChildren(item);
    }
    if (kind == kNodeMyComputer) return ComputeFromChildren(item);
    if (kind == kNodeVirtualDrives || (kind == kNodeNetworkPlaces && !realTimeMode_)) {
        // These groups have no mark of their own: without children there is nothing to switch, so
        // they show as unavailable. ToggleCheck ignores clicks on that state.
        return ChildOf(item) != nullptr ? ComputeFromChildren(item) : kStateUnavailable;
    }
    const auto node = model_->FindNode(kind, path);
    if (!node || !node->isExplicit) return ComputeFromChildren(item);
    bool allChecked = true;
    bool allUnchecked = true;
    bool any = false;
    for (HTREEITEM child = ChildOf(item); child != nullptr; child = NextOf(child)) {
        // A placeholder says nothing about the real children. A folder that has not been read yet
        // therefore counts as childless and shows its own flag.
        if (KindOf(child) == kNodePlaceholder) continue;
        any = true;
        switch (GetCheckState(child)) {
            case kStateMixed:
                return kStateMixed;
            case kStateUnchecked:
                allChecked = false;
                break;
            case kStateChecked:
                allUnchecked = false;
                break;
            default:
                break;
        }
    }
    if (!any) return node->included ? kStateChecked : kStateUnchecked;
    // This test comes before the next one because an included folder whose children are all off is
    // still on itself: it shows mixed, while an excluded one shows unchecked. With one child on
    // and one off, both flags are false and the next line gives mixed.
    if (allUnchecked) return node->included ? kStateMixed : kStateUnchecked;
    if (!allChecked) return kStateMixed;
    return ComputeFromChildren(item);
}

// Gives the mark for a model node before its item has any children to judge by. Explicit
// descendants win, then the node's own entry, then the nearest explicit entry. A null node is
// unchecked; any other needs model_ to be set.
UINT CMegaTree::StateOfNode(const CSettingsTree::NodePtr& node, long listedKind) const {
    if (!node) return kStateUnchecked;
    if (model_->HasExplicitDescendant(node)) return kStateMixed;
    if (node->isExplicit) {
        if (realTimeMode_) return node->included ? kStateChecked : kStateUnchecked;
        if (!node->included) return kStateUnchecked;
        const auto& scan = node->settings.onDemand;
        // An included on-demand folder is fully checked only if both its subfolders and its files
        // are scanned. With either flag off it covers part of its content and shows mixed.
        return scan.ScanSubfolders.value && scan.ScanSubfiles.value ? kStateChecked : kStateMixed;
    }
    const auto nearest = model_->FindNearestExplicit(node->kind, node->path);
    if (!nearest || !nearest->included) return kStateUnchecked;
    // An inherited entry reaches a file or a folder only through the matching flag: under an
    // included folder with ScanSubfiles off, a listed file is unchecked while a listed folder can
    // still be checked. A listedKind of 0 skips this test.
    if (!realTimeMode_ && listedKind != 0) {
        const auto& scan = nearest->settings.onDemand;
        if (IsFileKind(listedKind) && !scan.ScanSubfiles.value) return kStateUnchecked;
        if (IsFolderKind(listedKind) && !scan.ScanSubfolders.value) return kStateUnchecked;
    }
    return kStateChecked;
}

void CMegaTree::RecomputeAncestors(HTREEITEM item) {
    // Starts with the item itself and moves up, since each parent's mark is computed from marks
    // that must already be right. A null item does nothing.
    for (HTREEITEM at = item; at != nullptr; at = ParentOf(at)) {
        SetCheckState(at, ComputeCheckState(at));
    }
}

void CMegaTree::ApplyPolicy(const CSettingsTree::NodePtr& node) const {
    // The scan policy concerns the on-demand settings, so real-time mode leaves the node as it is.
    if (realTimeMode_ || !node || model_ == nullptr) return;
    ApplyScanSettingsPolicy(node->settings.onDemand, model_->GetScanPolicy());
}

// ---- fill ----

void CMegaTree::InsertPlaceholder(HTREEITEM item, UINT text) {
    const HTREEITEM placeholder =
        InsertItem(item, TVI_LAST, text == 0 ? std::wstring(kPlaceholderText) : LoadText(text),
                   kNodePlaceholder, kStateUnchecked);
    // A placeholder that carries a message is given state 0 in place of the unchecked state it was
    // inserted with.
    if (placeholder != nullptr && text != 0) SetCheckState(placeholder, 0);
}

// Rebuilds the whole tree and takes on a new mode, source and model. Items are inserted first,
// with provisional marks, and the marks are then recomputed from the groups up to the root.
// Without a model it stops after the groups.
void CMegaTree::FillTree(bool realTimeMode, bool readOnly, bool trustedZone,
                         IBrowsingSource* source, CSettingsTree* model,
                         const std::vector<DriveEntry>& drives) {
    ResetTree();
    // Detached before it is destroyed, so that the control does not draw with a dead image list.
    SendMessageW(m_hWnd, TVM_SETIMAGELIST, TVSIL_NORMAL, 0);
    if (images_ != nullptr) ImageList_Destroy(images_);
    images_ = nullptr;
    realTimeMode_ = realTimeMode;
    // A locked real-time scope makes the tree read-only even when the caller allows editing.
    readOnly_ = readOnly || (realTimeMode && model != nullptr && model->realTimeScopeLocked);
    trustedZone_ = trustedZone;
    source_ = source;
    model_ = model;
    // ResetTree has removed the old items, so a handle or a pending edit kept from the previous
    // fill would refer to nothing.
    currentItem_ = nullptr;
    newItemPending_ = false;
    if (model_ != nullptr) model_->MapKinds(model_->GetRoot(), false);
    images_ = CreateAreaImageList();
    SendMessageW(m_hWnd, TVM_SETIMAGELIST, TVSIL_NORMAL, reinterpret_cast<LPARAM>(images_));

    const HTREEITEM root =
        InsertItem(nullptr, TVI_LAST, LoadText(5001), kNodeMyComputer, kStateUnchecked);
    if (root == nullptr) return;
    std::vector<long> groups{kNodeHardDisks, kNodeRemovableDisks, kNodeNetworkPlaces};
    if (!realTimeMode_) {
        groups.insert(groups.end(), {kNodeSystemMemory, kNodeStartupObjects, kNodeSharedFolders});
    }
    groups.push_back(kNodeVirtualDrives);
    for (const long kind : groups) {
        // Text ids follow the order of the group kinds: kNodeHardDisks gives 5002, the kind one
        // higher gives 5003, and so on. The kinds must keep step with the string table. Virtual
        // drives lie outside that run and have an id of their own.
        const UINT text = kind == kNodeVirtualDrives ? 5012 : 5002 + (kind - kNodeHardDisks);
        const HTREEITEM group = InsertItem(root, TVI_LAST, LoadText(text), kind, kStateUnchecked);
        if (group != nullptr && kind == kNodeSharedFolders) {
            SetItemState(group, INDEXTOOVERLAYMASK(kSharedFolderOverlay), TVIS_OVERLAYMASK);
        }
    }
    if (model_ == nullptr) {
        SendMessageW(m_hWnd, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(root));
        return;
    }
    const auto rootNode = model_->GetRoot();
    for (const auto& child : rootNode->children) {
        if (realTimeMode_ && child->kind == kNodeSharedFolders) continue;
        const HTREEITEM group = FindChildOfKind(root, child->kind);
        if (group == nullptr) continue;
        // A group without an entry of its own follows the root. For the groups left out of the
        // recomputing loop further down, this mark is the final one.
        const bool on = child->isExplicit ? child->included : rootNode->included;
        SetCheckState(group, on ? kStateChecked : kStateUnchecked);
    }
    SetCheckState(root, rootNode->included ? kStateChecked : kStateUnchecked);

    std::vector<std::pair<long, std::wstring>> entries;
    entries.reserve(drives.size());
    for (const DriveEntry& drive : drives) entries.emplace_back(drive.kind, drive.name);
    model_->CollectGroupChildren(entries, kNodeVirtualDrives);
    model_->CollectGroupChildren(entries, kNodeNetworkPlaces);
    std::vector<HTREEITEM> virtualDrives;
    // The pair is copied, so changing kind below affects this round and not the list.
    for (auto [kind, name] : entries) {
        // Whatever its kind, an entry is looked up as a top-level folder. With no such node the
        // result is unchecked, which the lookup through the group below may still change.
        const UINT state = StateOfNode(model_->FindNode(kNodeFolder, {name}), 0);
        long groupKind = 0;
        switch (kind) {
            case kNodeFixedDrive:
                groupKind = kNodeHardDisks;
                break;
            case kNodeRemovableDrive:
            case kNodeCdDrive:
                groupKind = kNodeRemovableDisks;
                break;
            case kNodeNetworkDrive:
                // Mapped network drives get no item in this tree.
                continue;
            case kNodeVirtualDrive:
                groupKind = kNodeVirtualDrives;
                break;
            case kNodeVirtualFolder:
            case kNodeVirtualFile:
            case kNodeNetworkResource:
                // A UNC name belongs under the network places and is shown with its real kind.
                // Other stored names go under the virtual drives and stay virtual.
                if (IsUncPath(name)) {
                    groupKind = kNodeNetworkPlaces;
                    kind = RealKind(kind);
                } else {
                    groupKind = kNodeVirtualDrives;
                }
                break;
            default:
                break;
        }
        HTREEITEM parent = groupKind == 0 ? root : FindChildOfKind(root, groupKind);
        if (parent == nullptr) parent = root;
        const HTREEITEM item = InsertItem(parent, TVI_LAST, name, kind, state);
        if (item == nullptr) continue;
        // These kinds can be opened later, so they get something to expand. Virtual drives are
        // left out because they are collected and filled at the end of this method.
        if (kind == kNodeFixedDrive || kind == kNodeRemovableDrive || kind == kNodeCdDrive ||
            kind == kNodeVirtualFolder) {
            InsertPlaceholder(item, 0);
        }
        if (kind == kNodeVirtualDrive) virtualDrives.push_back(item);
        if (groupKind == 0) continue;
        const auto groupNode = model_->FindNode(groupKind, {});
        const auto named = groupNode ? groupNode->FindChild(name, 0) : nullptr;
        // An entry stored under the group itself can still switch on a drive that its own path
        // left unchecked. A mark that is already checked or mixed is kept, so this step does not
        // weaken it.
        if (!named || state == kStateChecked || state == kStateMixed) continue;
        SetCheckState(item, named->included ? kStateChecked : kStateUnchecked);
        if (state == kStateUnchecked && named->included) {
            SetCheckState(parent, kStateMixed);
            SetCheckState(root, kStateMixed);
        }
    }
    for (const long kind :
         {kNodeHardDisks, kNodeRemovableDisks, kNodeNetworkPlaces, kNodeVirtualDrives}) {
        if (const HTREEITEM group = FindChildOfKind(root, kind)) {
            SetCheckState(group, ComputeCheckState(group));
        }
    }
    // The root comes after the groups because its mark is derived from theirs.
    SetCheckState(root, ComputeCheckState(root));
    SendMessageW(m_hWnd, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(root));
    const HWND host = GetParent();
    const HWND focus = GetFocus();
    // The root is selected only if the focus already lies in the host window or somewhere inside
    // it.
    if (focus != nullptr && (focus == host || IsChild(host, focus))) {
        SendMessageW(m_hWnd, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(root));
    }
    for (const HTREEITEM drive : virtualDrives) FillChildren(drive);
}

// Replaces an item's placeholders with its real children: first the names the source lists, then
// the names that only the model knows. Folders are kept ahead of files in both passes.
void CMegaTree::FillChildren(HTREEITEM item) {
    if (item == nullptr) return;
    // The placeholders go once the children are in, so that an expanded item stays expanded.
    std::vector<HTREEITEM> placeholders;
    for (HTREEITEM child = ChildOf(item); child != nullptr; child = NextOf(child)) {
        if (KindOf(child) == kNodePlaceholder) placeholders.push_back(child);
    }
    const platform::scope_exit dropPlaceholders([&] {
        for (const HTREEITEM placeholder : placeholders) {
            SendMessageW(m_hWnd, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(placeholder));
        }
    });
    long kind = 0;
    bool checked = false;
    ComponentPath path;
    if (!CCheckedTree::GetItemInfo(item, kind, checked, path)) return;
    // An item without a path is looked up and listed under its own text, so that neither call gets
    // an empty path.
    if (path.empty()) path.push_back(TextOf(item));
    CSettingsTree::NodePtr node;
    if (model_ != nullptr) {
        node = model_->FindNode(kNodeFolder, path);
        if (node) {
            // Every file and folder in the model is taken to be virtual until the source proves
            // otherwise. If the model holds a and b and the source lists only a, the loop over the
            // listing gives a its listed kind again, while b stays virtual and is added by the
            // second pass.
            for (const auto& child : node->children) {
                if (child->kind == kNodeFile) child->kind = kNodeVirtualFile;
                if (child->kind == kNodeFolder) child->kind = kNodeVirtualFolder;
            }
        }
    }
    std::vector<DriveEntry> listed;
    bool wildcard = false;
    // A mask in any part of the path names no single folder, so there is nothing to list and just
    // the model's children are shown.
    for (const auto& component : path) wildcard = wildcard || HasWildcard(component);
    if (!wildcard && source_ != nullptr) {
        // The result is dropped on purpose: if listing fails, the model's children must still
        // appear.
        static_cast<void>(source_->ListChildren(kind, JoinPath(path), listed));
    }
    // Painting is paused for more than 64 names, so exactly 64 are still drawn one by one. The
    // same flag decides whether painting is switched on again at the end.
    const bool redraw = listed.size() > 64;
    if (redraw) SendMessageW(m_hWnd, WM_SETREDRAW, FALSE, 0);
    // A listed name the model lacks takes its state from the folder's nearest entry: one
    // look-up for all of them.
    UINT inheritedFolder = kStateUnchecked;
    UINT inheritedFile = kStateUnchecked;
    if (model_ != nullptr && !listed.empty()) {
        // An explicit node answers for its own children. Otherwise the path is extended by one
        // made-up component, so that the search is made on behalf of a child and not of the folder
        // itself.
        const auto nearest =
            node && node->isExplicit ? node : model_->FindNearestExplicit(kNodeFolder, [&] {
                ComponentPath probe = path;
                probe.push_back(L"*");
                return probe;
            }());
        if (nearest && nearest->included) {
            const auto& scan = nearest->settings.onDemand;
            // Real-time mode has no use for the subfolder and file flags, so inclusion alone is
            // enough there.
            inheritedFolder =
                realTimeMode_ || scan.ScanSubfolders.value ? kStateChecked : kStateUnchecked;
            inheritedFile =
                realTimeMode_ || scan.ScanSubfiles.value ? kStateChecked : kStateUnchecked;
        }
    }
    // The first folder goes to the front and each later one behind the folder before it, while
    // files are appended. This puts folders before files even when the source mixes them.
    HTREEITEM lastFolder = TVI_FIRST;
    for (DriveEntry& entry : listed) {
        UINT state = IsFolderKind(entry.kind) ? inheritedFolder : inheritedFile;
        if (node) {
            if (const auto childNode = node->FindChild(entry.name, 0)) {
                childNode->kind = entry.kind;
                state = StateOfNode(childNode, entry.kind);
            }
        }
        if (entry.kind == kNodeFolder) {
            lastFolder = InsertItem(item, lastFolder, entry.name, entry.kind, state);
            // A failed insert returns null, which is no valid position for the next folder, so the
            // chain starts again at the front.
            if (lastFolder == nullptr) lastFolder = TVI_FIRST;
            if (lastFolder != TVI_FIRST) InsertPlaceholder(lastFolder, kConnectingText);
        } else {
            InsertItem(item, TVI_LAST, entry.name, entry.kind, state);
        }
    }
    if (node) {
        for (const auto& child : node->children) {
            if (!IsVirtualKind(child->kind)) continue;
            // A node that has no explicit entry, either itself or below it, carries no choice of
            // the user's and is not worth an item.
            if (!child->isExplicit && !model_->HasExplicitDescendant(child)) continue;
            // With stored children, the content can differ from the folder itself, so the item
            // starts as mixed. Otherwise its own flag decides.
            const UINT state = !child->children.empty()
                                   ? kStateMixed
                                   : (child->included ? kStateChecked : kStateUnchecked);
            if (child->kind == kNodeVirtualFolder) {
                lastFolder = InsertItem(item, lastFolder, child->name, child->kind, state);
                if (lastFolder == nullptr) {
                    lastFolder = TVI_FIRST;
                } else {
                    InsertPlaceholder(lastFolder, 0);
                }
            } else {
                InsertItem(item, TVI_LAST, child->name, child->kind, state);
            }
        }
    }
    if (redraw) {
        SendMessageW(m_hWnd, WM_SETREDRAW, TRUE, 0);
        InvalidateRect(m_hWnd, nullptr, TRUE);
    }
}

// Throws away an item's children and reads them again, keeping it open if it was open.
void CMegaTree::Refresh(HTREEITEM item) {
    if (item == nullptr) return;
    // Read before the children are deleted, since an item without children cannot stay expanded.
    const bool expanded =
        (SendMessageW(m_hWnd, TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(item), TVIS_EXPANDED) &
         TVIS_EXPANDED) != 0;
    SendMessageW(m_hWnd, WM_SETREDRAW, FALSE, 0);
    ::ShowWindow(m_hWnd, SW_HIDE);
    // Takes the first child afresh in each round, because a deleted item's handle cannot be used
    // to find the next one.
    for (HTREEITEM child = ChildOf(item); child != nullptr; child = ChildOf(item)) {
        SendMessageW(m_hWnd, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(child));
    }
    ::ShowWindow(m_hWnd, SW_SHOW);
    SendMessageW(m_hWnd, WM_SETREDRAW, TRUE, 0);
    InsertPlaceholder(item, 0);
    FillChildren(item);
    // Expanding comes after filling. While a placeholder is still the first child, OnItemExpanding
    // would ask the parent to load the children a second time.
    if (expanded) SendMessageW(m_hWnd, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(item));
    InvalidateRect(m_hWnd, nullptr, TRUE);
}

// ---- messages ----

HTREEITEM CMegaTree::ItemAtCursor(UINT& flags) const {
    POINT cursor{};
    GetCursorPos(&cursor);
    TVHITTESTINFO hit{};
    hit.pt = cursor;
    ScreenToClient(m_hWnd, &hit.pt);
    const auto item = reinterpret_cast<HTREEITEM>(
        SendMessageW(m_hWnd, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
    flags = hit.flags;
    return item;
}

LRESULT CMegaTree::OnCustomDraw(int, LPNMHDR header, BOOL&) {
    auto* draw = reinterpret_cast<NMTVCUSTOMDRAW*>(header);
    // Without this answer to the first stage, the control would not ask about the single items at
    // all.
    if (draw->nmcd.dwDrawStage == CDDS_PREPAINT) return CDRF_NOTIFYITEMDRAW;
    if (draw->nmcd.dwDrawStage == CDDS_ITEMPREPAINT) {
        // The low 16 bits of an item's data hold its kind, so the colour can be chosen without
        // asking for the item's path.
        const long kind = static_cast<long>(draw->nmcd.lItemlParam & 0xFFFF);
        const auto item = reinterpret_cast<HTREEITEM>(draw->nmcd.dwItemSpec);
        const UINT state =
            static_cast<UINT>(SendMessageW(m_hWnd, TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(item),
                                           TVIS_SELECTED | TVIS_DROPHILITED));
        // Selected items and drop targets keep the control's highlight colours, on which blue text
        // would be hard to read.
        if (IsVirtualKind(kind) && (state & (TVIS_SELECTED | TVIS_DROPHILITED)) == 0 &&
            (draw->nmcd.uItemState & CDIS_SELECTED) == 0) {
            draw->clrText = kVirtualColour;
        }
    }
    return CDRF_DODEFAULT;
}

LRESULT CMegaTree::OnDoubleClick(int, LPNMHDR, BOOL& handled) {
    UINT flags = 0;
    // A nonzero result stops the control from opening or closing the item, so that two quick
    // clicks on a check mark act on the mark alone.
    if (ItemAtCursor(flags) != nullptr && (flags & TVHT_ONITEMSTATEICON) != 0) return 1;
    handled = FALSE;
    return 0;
}

LRESULT CMegaTree::OnClick(int, LPNMHDR, BOOL& handled) {
    UINT flags = 0;
    const HTREEITEM item = ItemAtCursor(flags);
    // Only a click on the check mark of an editable tree is taken. Others go on to the default
    // handling, which selects the item.
    if (item == nullptr || (flags & TVHT_ONITEMSTATEICON) == 0 || readOnly_) {
        handled = FALSE;
        return 0;
    }
    ToggleCheck(item);
    return 0;
}

// Acts on the first opening of an item, when its first child is still a placeholder. The item
// opens at once with the connecting text, and the loading is asked for by a posted message, so a
// slow network does not hold up the notification.
LRESULT CMegaTree::OnItemExpanding(int, LPNMHDR header, BOOL& handled) {
    const auto* tree = reinterpret_cast<const NMTREEVIEWW*>(header);
    const HTREEITEM item = tree->itemNew.hItem;
    const HTREEITEM first = ChildOf(item);
    if ((tree->action & TVE_EXPAND) == 0 || first == nullptr || KindOf(first) != kNodePlaceholder) {
        handled = FALSE;
        return 0;
    }
    std::wstring text = LoadText(kConnectingText);
    TVITEMW data{};
    data.mask = TVIF_TEXT | TVIF_STATE | TVIF_HANDLE;
    data.hItem = first;
    data.pszText = text.data();
    // The state is left at zero under this mask, which removes the check box from the placeholder.
    data.stateMask = TVIS_STATEIMAGEMASK;
    SendMessageW(m_hWnd, TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&data));
    PostMessageW(GetParent(), kTreeExpandItem, reinterpret_cast<WPARAM>(item), 0);
    return 0;
}

LRESULT CMegaTree::OnRightClick(int, LPNMHDR, BOOL& handled) {
    UINT flags = 0;
    const HTREEITEM item = ItemAtCursor(flags);
    if (item == nullptr || (flags & TVHT_ONITEM) == 0) {
        handled = FALSE;
        return 0;
    }
    const HMENU menu = BuildMenu(item);
    if (menu == nullptr) return 0;
    POINT cursor{};
    GetCursorPos(&cursor);
    // The owner is the parent window, so the chosen command goes there first and not to the tree.
    TrackPopupMenu(menu, TPM_LEFTALIGN | TPM_RIGHTBUTTON, cursor.x, cursor.y, 0, GetParent(),
                   nullptr);
    // BuildMenu has detached this menu from its bar, so nothing else would free it.
    DestroyMenu(menu);
    return 1;
}

LRESULT CMegaTree::OnKeyDown(UINT, WPARAM wparam, LPARAM, BOOL& handled) {
    // F5 counts as handled only if something was refreshed; other keys, and F5 on items such as
    // groups, keep their usual effect.
    handled = FALSE;
    if (wparam != VK_F5) return 0;
    const auto selected =
        reinterpret_cast<HTREEITEM>(SendMessageW(m_hWnd, TVM_GETNEXTITEM, TVGN_CARET, 0));
    if (selected == nullptr) return 0;
    const long kind = KindOf(selected);
    if (IsFolderKind(kind) || IsDriveKind(kind) || IsUncPath(TextOf(selected))) {
        currentItem_ = selected;
        Refresh(selected);
        handled = TRUE;
    }
    return 0;
}

LRESULT CMegaTree::OnMouseWheel(UINT, WPARAM wparam, LPARAM, BOOL& handled) {
    // The parent is asked first. A nonzero answer lets the tree scroll as usual, while zero means
    // that the message ends here.
    if (SendMessageW(GetParent(), kTreeMouseWheel, wparam, reinterpret_cast<LPARAM>(m_hWnd)) != 0) {
        handled = FALSE;
    }
    return 0;
}

LRESULT CMegaTree::OnCommand(WORD, WORD id, HWND, BOOL& handled) {
    if (!RunCommand(id)) handled = FALSE;
    return 0;
}

// ---- check toggle ----

void CMegaTree::ToggleCheck(HTREEITEM item) {
    if (item == nullptr) return;
    SendMessageW(m_hWnd, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item));
    const UINT old = GetCheckState(item);
    if (old == kStateUnavailable) return;
    // Only an unchecked item is turned on. A mixed one is turned off by the first click and on by
    // the second.
    const bool checked = old == kStateUnchecked;
    if (model_ == nullptr) return;
    long kind = 0;
    bool itemChecked = false;
    ComponentPath path;
    if (!CCheckedTree::GetItemInfo(item, kind, itemChecked, path)) return;
    SettingsGroup effective;
    const auto node = model_->FindOrCreateNode(kind, path, true, &effective);
    if (!node) return;
    // Kept from before SetNodeCheck, because the branches below depend on whether the entry
    // existed before this click.
    const bool wasExplicit = node->isExplicit;
    node->settings = effective;
    // Settings made further down would be affected by this change, so the user is asked first. On
    // any answer but yes, the old mark is put back.
    if (kind != kNodeVirtualDrives && kind != kNodeNetworkPlaces &&
        model_->HasExplicitDescendant(node)) {
        if (MessageBoxW(GetParent(), LoadText(kOwnSettingsQuestionText).c_str(),
                        LoadText(kProductNameText).c_str(), MB_YESNO | MB_ICONQUESTION) != IDYES) {
            SetCheckState(item, old);
            return;
        }
    }
    model_->SetNodeCheck(kind, path, checked, nullptr, false);
    const auto root = model_->GetRoot();
    if (kind == kNodeMyComputer) {
        if (!checked) {
            root->isExplicit = false;
            root->included = false;
        }
        // The root's new flag is passed on downwards, so that groups and drives follow it.
        model_->PushIncluded(root, root->included, true);
    } else if (IsGroupKind(kind)) {
        // When a group gets its first entry by being switched off and no other group is on, the
        // root is switched off too. If only the hard disks were on, clicking them leaves nothing,
        // and an included root would claim more than the groups do.
        if (!wasExplicit && root->isExplicit && root->included) {
            bool allOff = true;
            for (HTREEITEM group = ChildOf(RootItem()); group != nullptr; group = NextOf(group)) {
                // The control still shows the clicked group's old mark at this point, so its new
                // one is taken from checked.
                const UINT state = group == item ? (checked ? kStateChecked : kStateUnchecked)
                                                 : GetCheckState(group);
                if (state != kStateUnchecked && state != kStateUnavailable) allOff = false;
            }
            if (allOff) {
                root->isExplicit = false;
                root->included = false;
                model_->PushIncluded(root, false, false);
            }
        }
    } else if (wasExplicit && kind != kNodeNetworkResource && kind != kNodeVirtualDrive &&
               !IsUncComponentPath(path)) {
        // Looks for the entry that would apply if this one were gone, to see whether this one
        // still says anything of its own.
        const auto nearest = model_->FindNearestExplicit(kind, path);
        if (checked) {
            bool same = false;
            if (nearest && nearest->included) {
                // Equal on-demand settings are not enough: the nearest entry must also scan
                // subfolders, or it would not reach this item and removing the entry would switch
                // the item off.
                same = realTimeMode_ ? nearest->settings.onAccess == node->settings.onAccess
                                     : nearest->settings.onDemand.ScanSubfolders.value &&
                                           nearest->settings.onDemand == node->settings.onDemand;
            }
            if (same) model_->RemoveNode(kind, path, true, false);
        } else if (!nearest) {
            // With no entry above, an item without an entry is off anyway. An unchecked item that
            // does have an entry above keeps its own, since that is what excludes it.
            model_->RemoveNode(kind, path, true, false);
            SettingsGroup again;
            if (model_->GetEffectiveSettings(kind, path, again) && sheet_ != nullptr) {
                if (!realTimeMode_) {
                    // The sheet is given the settings as the policy leaves them, not as they are
                    // stored.
                    ApplyScanSettingsPolicy(again.onDemand, model_->GetScanPolicy());
                }
                sheet_->SetAreaSettings(kind, again, trustedZone_,
                                        realTimeMode_ && model_->realTimeScopeLocked);
            }
        }
    }
    // Posted, so the parent handles it after this method has finished with the model and the
    // marks.
    PostMessageW(GetParent(), kTreeCheckChanged, 0, 0);
    if (kind == kNodeVirtualDrives || (kind == kNodeNetworkPlaces && !realTimeMode_)) {
        // These groups take their mark from their children in ComputeCheckState, so they must not
        // keep an explicit entry of their own.
        node->isExplicit = false;
    }
    if (checked) {
        const auto virtualGroup = model_->FindNode(kNodeVirtualDrives, {});
        if (kind == kNodeMyComputer || kind == kNodeVirtualDrives) {
            if (virtualGroup) model_->PushIncluded(virtualGroup, true, true);
        } else if (!path.empty() && virtualGroup) {
            // Climbs from the node to learn whether it lies under the virtual drives. If so,
            // switching it on includes everything stored below it as well.
            for (auto up = node->parent.lock(); up; up = up->parent.lock()) {
                if (up == virtualGroup) {
                    model_->PushIncluded(node, true, true);
                    break;
                }
            }
        }
    }
    SetCheck(item, checked, kind == kNodeVirtualDrives && !checked);
    // Checking the root marks all its groups, but an empty network or virtual group has to show as
    // unavailable, so both are worked out again.
    if (kind == kNodeMyComputer) {
        for (const long group : {kNodeNetworkPlaces, kNodeVirtualDrives}) {
            if (const HTREEITEM at = FindChildOfKind(item, group)) {
                SetCheckState(at, ComputeCheckState(at));
            }
        }
    }
}

// ---- menu and commands ----

HMENU CMegaTree::BuildMenu(HTREEITEM item) {
    const HMENU bar = LoadMenuW(GetResourceInstance(), MAKEINTRESOURCEW(kTreeMenuId));
    if (bar == nullptr) return nullptr;
    const HMENU menu = GetSubMenu(bar, 0);
    // Detached first, because destroying the bar would destroy a submenu that is still attached to
    // it.
    RemoveMenu(bar, 0, MF_BYPOSITION);
    DestroyMenu(bar);
    if (menu == nullptr) return nullptr;
    currentItem_ = item;
    const long kind = KindOf(item);
    const std::wstring text = TextOf(item);
    const bool unc = IsUncPath(text);
    const auto drop = [menu](UINT id) { DeleteMenu(menu, id, MF_BYCOMMAND); };
    // States when a group of commands may stay and deletes all of them otherwise, so that each
    // rule below reads as a condition for keeping.
    const auto keep = [&drop](bool kept, std::initializer_list<UINT> ids) {
        if (kept) return;
        for (const UINT id : ids) drop(id);
    };
    keep(!realTimeMode_ && (IsDriveKind(kind) || IsFolderKind(kind)) && !unc,
         {kCmdSelectSubfolders, kCmdUnselectSubfolders, kCmdSelectFiles, kCmdUnselectFiles});
    keep(kind == kNodeVirtualDrives, {kCmdAddVirtualDrive});
    keep(kind == kNodeNetworkPlaces, {kCmdAddNetworkFolder, kCmdAddNetworkFile});
    keep(!IsGroupKind(kind) && kind != kNodeFile && kind != kNodeMyComputer &&
             kind != kNodeVirtualFile && kind != kNodeNetworkResource && !unc,
         {kCmdAddVirtualFolder, kCmdAddVirtualFile});
    keep(IsVirtualKind(kind), {kCmdRemoveVirtualArea});
    keep(kind == kNodeNetworkResource || unc, {kCmdRemoveNetworkObject});
    keep(IsVirtualKind(kind) || kind == kNodeNetworkResource || unc, {kCmdRename});
    keep(kind == kNodeFolder || kind == kNodeVirtualFolder || IsDriveKind(kind) || unc,
         {kCmdRefresh});
    // Commands that do not suit the item's kind are deleted above. Those that suit it but cannot
    // be used at present stay visible and are greyed.
    const auto grey = [menu](UINT id) { EnableMenuItem(menu, id, MF_BYCOMMAND | MF_GRAYED); };
    if (HasWildcard(text)) {
        grey(kCmdAddVirtualFolder);
        grey(kCmdAddVirtualFile);
    }
    // Submenus are found by position. Each is filled with templates and greyed if there are none,
    // if the tree is read-only, or if the group takes no settings of its own.
    for (int position = 0; position < GetMenuItemCount(menu); ++position) {
        const HMENU templates = GetSubMenu(menu, position);
        if (templates == nullptr) continue;
        const std::size_t count = FillTemplateMenu(templates, model_);
        if (count == 0 || kind == kNodeVirtualDrives ||
            (kind == kNodeNetworkPlaces && !realTimeMode_) || readOnly_) {
            EnableMenuItem(menu, static_cast<UINT>(position), MF_BYPOSITION | MF_GRAYED);
        }
    }
    // Refresh is missing from this list because reading the children again is allowed in a
    // read-only tree.
    if (readOnly_) {
        for (const UINT id :
             {kCmdSelectSubfolders, kCmdUnselectSubfolders, kCmdSelectFiles, kCmdUnselectFiles,
              kCmdAddVirtualDrive, kCmdAddNetworkFolder, kCmdAddNetworkFile, kCmdAddVirtualFolder,
              kCmdAddVirtualFile, kCmdRemoveVirtualArea, kCmdRemoveNetworkObject, kCmdRename}) {
            grey(id);
        }
    }
    // Has to come after all the deletions, which are what leave separators at the ends.
    TrimSeparators(menu);
    return menu;
}

// Carries out a command on currentItem_. False means that the id is unknown or there is no model,
// and OnCommand then passes the message on; a command that finds nothing to do still counts as
// handled.
bool CMegaTree::RunCommand(UINT id) {
    if (model_ == nullptr) return false;
    switch (id) {
        case kCmdAddVirtualDrive: {
            const auto letters = model_->FreeDriveLetters(L"");
            if (letters.empty()) return true;
            // The new drive starts with the first free letter, and the combo then offers the
            // others.
            const HTREEITEM item = AddVirtualDriveItem(*letters.begin());
            if (item == nullptr) return true;
            SendMessageW(m_hWnd, TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(item));
            currentItem_ = item;
            newItemPending_ = true;
            OpenDriveCombo(item, L"");
            return true;
        }
        case kCmdAddVirtualFolder:
        case kCmdAddVirtualFile:
            // Expanding comes first because it may post a request to load the children. Posted
            // messages keep their order, so the parent gets that request before the one to add an
            // item.
            SendMessageW(m_hWnd, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(currentItem_));
            PostMessageW(GetParent(), kTreeAddVirtualItem,
                         id == kCmdAddVirtualFolder ? kNodeVirtualFolder : kNodeVirtualFile, 0);
            return true;
        case kCmdRemoveVirtualArea:
            RemoveCurrentArea(false);
            return true;
        case kCmdRemoveNetworkObject:
            RemoveCurrentArea(true);
            return true;
        case kCmdSelectSubfolders:
        case kCmdUnselectSubfolders:
            SetScanFlag(true, id == kCmdSelectSubfolders);
            return true;
        case kCmdSelectFiles:
        case kCmdUnselectFiles:
            SetScanFlag(false, id == kCmdSelectFiles);
            return true;
        case kCmdAddNetworkFolder:
        case kCmdAddNetworkFile:
            AddNetworkObject(id == kCmdAddNetworkFolder ? kNodeFolder : kNodeFile);
            return true;
        case kCmdRename:
            if (currentItem_ == nullptr) return true;
            // A virtual drive is renamed by choosing from the free letters; other items are edited
            // as text.
            if (KindOf(currentItem_) == kNodeVirtualDrive) {
                OpenDriveCombo(currentItem_, TextOf(currentItem_));
            } else {
                StartEditing(currentItem_);
            }
            return true;
        case kCmdRefresh:
            Refresh(currentItem_);
            return true;
        default:
            return false;
    }
}

// Asks first, then removes the item from the model and the tree. With networkOnly, an item that is
// neither a network resource nor a UNC name is left alone.
void CMegaTree::RemoveCurrentArea(bool networkOnly) {
    if (currentItem_ == nullptr) return;
    if (MessageBoxW(GetParent(), LoadText(kRemoveQuestionText).c_str(),
                    LoadText(kProductNameText).c_str(), MB_YESNO | MB_ICONQUESTION) != IDYES) {
        return;
    }
    long kind = 0;
    bool checked = false;
    ComponentPath path;
    if (!GetItemInfo(currentItem_, kind, checked, path)) return;
    if (networkOnly && kind != kNodeNetworkResource && !IsUncPath(TextOf(currentItem_))) return;
    model_->RemoveNode(kind, path, true, true);
    // Fetched before the item is deleted, since its handle is useless afterwards. currentItem_ is
    // cleared for the same reason.
    const HTREEITEM parent = ParentOf(currentItem_);
    SendMessageW(m_hWnd, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(currentItem_));
    currentItem_ = nullptr;
    RecomputeAncestors(parent);
}

// Switches the scanning of an item's subfolders or files on or off as a whole and makes the item
// explicit. The flag that was not chosen is set so that it goes on meaning what it meant before.
void CMegaTree::SetScanFlag(bool subfolders, bool on) {
    if (currentItem_ == nullptr) return;
    long kind = 0;
    bool checked = false;
    ComponentPath path;
    if (!CCheckedTree::GetItemInfo(currentItem_, kind, checked, path)) return;
    auto node = model_->FindNode(kind, path);
    auto nearest = model_->FindNearestExplicit(kind, path);
    // Where neither the item nor an entry above includes anything, there is nothing to switch off,
    // and no entry is made.
    if (!on && (!node || !node->isExplicit) && (!nearest || !nearest->included)) return;
    const long childKind = subfolders ? kNodeFolder : kNodeFile;
    CheckChildrenOfKind(currentItem_, childKind, on);
    SettingsGroup effective;
    if (!node) node = model_->FindOrCreateNode(kind, path, true, &effective);
    if (!node) return;
    ApplyPolicy(node);
    bool underVirtual = false;
    if (const auto group = model_->FindNode(kNodeVirtualDrives, {})) {
        // Climbs the whole chain of parents, since the virtual group can lie at any height above
        // the node.
        for (auto up = node->parent.lock(); up; up = up->parent.lock()) {
            underVirtual = underVirtual || up == group;
        }
    }
    // Separate entries for children of this kind are dealt with here, before the folder's own flag
    // is set for them.
    model_->ExcludeDescendantsOfKind(node, childKind, underVirtual);
    auto& scan = node->settings.onDemand;
    auto& toggled = subfolders ? scan.ScanSubfolders.value : scan.ScanSubfiles.value;
    auto& other = subfolders ? scan.ScanSubfiles.value : scan.ScanSubfolders.value;
    toggled = on;
    // Without an entry, the other flag follows what was inherited. Switching files off under an
    // included drive gives files off, subfolders on and the item included. Switching files on
    // where nothing is included gives files on and subfolders off, and the item becomes included
    // further down.
    if (!node->isExplicit) {
        other = true;
        if (nearest && nearest->included) {
            node->included = true;
        } else if (!node->included) {
            other = false;
        }
    } else if (!node->included) {
        other = false;
    }
    if (on && !node->included) node->included = true;
    node->isExplicit = true;
    RecomputeAncestors(currentItem_);
}

void CMegaTree::AddNetworkObject(long kind) {
    HTREEITEM group = FindChildOfKind(RootItem(), kNodeNetworkPlaces);
    const std::wstring name =
        MakeUniqueChildName(m_hWnd, group, LoadText(kNetworkObjectText).c_str(), kind);
    // The plain text serves if no unique name could be made. No model entry is made here;
    // EndLabelEdit does that once the name is settled.
    const HTREEITEM item = AddNetworkItem(name.empty() ? LoadText(kNetworkObjectText) : name, kind);
    if (item == nullptr) return;
    SendMessageW(m_hWnd, TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(item));
    currentItem_ = item;
    newItemPending_ = true;
    StartEditing(item);
}

void CMegaTree::AddNewItem(long kind) {
    if (model_ == nullptr || currentItem_ == nullptr) return;
    const std::wstring base = LoadText(kind == kNodeVirtualFolder ? kNewFolderText : kNewFileText);
    const std::wstring name = MakeUniqueChildName(m_hWnd, currentItem_, base.c_str(), kind);
    // A file goes to the end. A folder goes behind the last folder, or to the front if there is
    // none, which keeps the order that FillChildren set up.
    HTREEITEM after = TVI_LAST;
    if (kind == kNodeVirtualFolder) {
        after = TVI_FIRST;
        for (HTREEITEM child = ChildOf(currentItem_); child != nullptr; child = NextOf(child)) {
            if (IsFolderKind(KindOf(child))) after = child;
        }
    }
    const HTREEITEM item =
        InsertItem(currentItem_, after, name.empty() ? base : name, kind, kStateUnchecked);
    if (item == nullptr) return;
    SendMessageW(m_hWnd, TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(item));
    currentItem_ = item;
    newItemPending_ = true;
    StartEditing(item);
}

void CMegaTree::OpenDriveCombo(HTREEITEM item, const std::wstring& current) {
    // One combo exists at a time, so an earlier one is closed first, its window before its object.
    if (combo_ != nullptr && combo_->m_hWnd != nullptr) ::DestroyWindow(combo_->m_hWnd);
    delete combo_;
    combo_ = new CInPlaceCombo(*this, item);
    std::vector<std::wstring> letters;
    for (const auto& letter : model_->FreeDriveLetters(current)) letters.push_back(letter);
    // If the window cannot be opened the object is dropped, so combo_ does not point to a combo
    // that was never shown.
    if (!combo_->Open(letters, current)) {
        delete combo_;
        combo_ = nullptr;
    }
}

// ---- label edit ----

void CMegaTree::SetLabelEditing(bool on) {
    const DWORD style = GetStyle();
    SetWindowLongPtr(GWL_STYLE,
                     static_cast<LONG_PTR>(on ? style | TVS_EDITLABELS : style & ~TVS_EDITLABELS));
}

void CMegaTree::StartEditing(HTREEITEM item) {
    // The control refuses to edit a label without this style, and it needs the focus as well, so
    // both come before the request.
    SetLabelEditing(true);
    ::SetFocus(m_hWnd);
    SendMessageW(m_hWnd, TVM_EDITLABELW, 0, reinterpret_cast<LPARAM>(item));
}

// Arrives as a posted message, because a new edit should not begin while the control is still
// closing the old one.
LRESULT CMegaTree::OnRestartEdit(UINT, WPARAM, LPARAM lparam, BOOL&) {
    StartEditing(reinterpret_cast<HTREEITEM>(lparam));
    return 0;
}

LRESULT CMegaTree::OnEndLabelEdit(int, LPNMHDR header, BOOL&) {
    const auto* info = reinterpret_cast<const NMTVDISPINFOW*>(header);
    EndLabelEdit(info->item.hItem, info->item.pszText);
    // FALSE keeps the control from storing the raw text. EndLabelEdit has already set the trimmed
    // name itself.
    return FALSE;
}

// Checks the typed name, stores it in the item and then creates or renames the model entry. It
// returns false when the name is refused and editing has been asked to start again; pszText is
// null for a cancelled edit.
bool CMegaTree::EndLabelEdit(HTREEITEM item, const wchar_t* text) {
    if (item == nullptr) return true;
    const long kind = KindOf(item);
    const std::wstring old = TextOf(item);
    const auto restart = [&] {
        PostMessageW(m_hWnd, kRestartEdit, 0, reinterpret_cast<LPARAM>(item));
        return false;
    };
    std::wstring name = text != nullptr ? std::wstring(text) : old;
    // A cancelled edit keeps the old text without checking it, so that a name that breaks a
    // rule can still leave editing.
    if (text != nullptr) {
        const Forbidden forbidden = ForbiddenOf(kind);
        if (name.find_first_of(forbidden.characters) != std::wstring::npos) {
            MessageBoxW(GetParent(), LoadText(forbidden.message).c_str(),
                        LoadText(kProductNameText).c_str(), MB_OK | MB_ICONERROR);
            return restart();
        }
        name = Trimmed(name);
        if (name.empty()) return restart();
        // The old text decides which rules apply. An ordinary item has to be a single name without
        // slashes, and a network item has to stay a UNC name.
        if (kind != kNodeNetworkResource && !IsUncPath(old)) {
            if (name.find_first_of(L"\\/") != std::wstring::npos || name == L"." || name == L"..") {
                return restart();
            }
        } else {
            // Two slashes and one character, as in \\a, are the least that can name a server.
            if (name.size() < 3 || !IsUncPath(name)) return restart();
            if (IsFolderKind(kind)) {
                if (name.back() != L'\\') name += L'\\';
                if (name.size() > 3 && IsSeparator(name[name.size() - 2])) return restart();
            } else if (IsFileKind(kind) && name.size() > 3 && IsSeparator(name.back())) {
                return restart();
            }
        }
        // A mask may overlap its siblings, so only plain names are checked for duplicates. Kind
        // and letter case are taken into account by NameKey.
        if (!HasWildcard(name)) {
            const std::wstring key = NameKey(name, kind);
            for (HTREEITEM sibling = ChildOf(ParentOf(item)); sibling != nullptr;
                 sibling = NextOf(sibling)) {
                if (sibling != item && NameKey(TextOf(sibling), KindOf(sibling)) == key) {
                    return restart();
                }
            }
        }
    }
    SetLabelEditing(false);
    long itemKind = 0;
    bool checked = false;
    ComponentPath oldPath;
    // The old path must be read before the item's text changes, or the model entry could no longer
    // be found under it.
    const bool known = model_ != nullptr && GetItemInfo(item, itemKind, checked, oldPath);
    std::wstring stored = name;
    TVITEMW data{};
    data.mask = TVIF_TEXT | TVIF_HANDLE;
    data.hItem = item;
    data.pszText = stored.data();
    SendMessageW(m_hWnd, TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&data));
    if (IsUncPath(name)) PostMessageW(GetParent(), kTreeUncName, reinterpret_cast<WPARAM>(item), 0);
    if (model_ == nullptr) {
        newItemPending_ = false;
        return true;
    }
    // A new item enters the model only now, under its final name, and starts out included.
    // Cancelling its first edit leads here as well, so it keeps the suggested name.
    if (newItemPending_) {
        newItemPending_ = false;
        ComponentPath path;
        if (GetItemInfo(item, itemKind, checked, path)) {
            if (const auto node = model_->CreateNode(kind, path)) {
                ApplyPolicy(node);
                node->isExplicit = true;
                node->included = true;
            }
            SetCheckState(item, kStateChecked);
            // The item has just been set to checked, so the marks above it are worked out again
            // from its parent upwards.
            RecomputeAncestors(ParentOf(item));
        }
        return true;
    }
    if (known && name != old) {
        if (const auto node = model_->FindNode(itemKind, oldPath)) {
            // The changed component is the last one of the path, so a path of three parts is
            // renamed at index 2.
            RenameNode(node, name, oldPath.size() - 1);
        }
    }
    return true;
}

// Each node stores its full path, so a rename has to reach all descendants. Renaming a to x at
// level 1 turns the stored path D:, a, b into D:, x, b.
void CMegaTree::RenameNode(const CSettingsTree::NodePtr& node, const std::wstring& name,
                           std::size_t level) {
    node->name = name;
    if (level < node->path.size()) node->path[level] = name;
    // An explicit stack replaces recursion. The raw pointers stay valid because no node is added
    // or removed during the loop.
    std::vector<CSettingsTree::TSettingsNode*> pending;
    for (const auto& child : node->children) pending.push_back(child.get());
    while (!pending.empty()) {
        CSettingsTree::TSettingsNode* at = pending.back();
        pending.pop_back();
        if (level < at->path.size()) at->path[level] = name;
        for (const auto& child : at->children) pending.push_back(child.get());
    }
    // The parent's name index follows the new name.
    if (const auto parent = node->parent.lock()) {
        // Copied because clearing empties the original list. The copy also keeps the nodes alive
        // until they are added again in the same order.
        auto children = parent->children;
        parent->ClearChildren();
        for (const auto& child : children) parent->AddChild(child);
    }
}

}  // namespace Orvex::TreePane
