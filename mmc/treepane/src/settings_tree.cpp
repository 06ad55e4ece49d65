// The area model: lookups and changes of nodes, export to the task records, templates.
#include "settings_tree.h"

#include "area_node_kind.h"

#include "basalt/serialization/stldt_container.h"
#include "settings/field_ser.h"
#include "settings/scan_settings_ser.h"

#include <cwctype>
#include <exception>
#include <functional>

namespace Orvex::TreePane {
namespace {

// 8193 is 0x2001 and has this bit; 4097 (0x1001) and 513 (0x0201) do not.
constexpr LONG kOnDemandTaskBit = 0x2000;
constexpr LONG kNetAppTaskType = 513;
constexpr LONG kOnAccessTaskType = 4097;
constexpr LONG kOnDemandTaskType = 8193;

// Makes the keys of the child index. UpperScratch must convert in exactly the same way, or lookups
// would miss children that exist.
std::wstring UpperName(const std::wstring& text) {
    std::wstring upper(text);
    for (wchar_t& c : upper) c = static_cast<wchar_t>(std::towupper(static_cast<wint_t>(c)));
    return upper;
}

// The upper case of text in a buffer of this thread, so that a lookup allocates nothing once
// the buffer has grown; valid until the next call.
const std::wstring& UpperScratch(const std::wstring& text) {
    thread_local std::wstring scratch;
    scratch.assign(text);
    for (wchar_t& c : scratch) c = static_cast<wchar_t>(std::towupper(static_cast<wint_t>(c)));
    return scratch;
}

bool HasWildcard(const std::wstring& text) { return text.find_first_of(L"*?") != text.npos; }

// Every descendant of node, depth first, parents before their children.
void ForEachDescendant(const CSettingsTree::TSettingsNode& node,
                       const std::function<void(CSettingsTree::TSettingsNode&)>& visit) {
    // The visitor runs before the descent and may change the child, but must not add or remove
    // entries of the list being walked. The node passed in is not visited itself.
    for (const auto& child : node.children) {
        visit(*child);
        ForEachDescendant(*child, visit);
    }
}

bool HasAncestorOfKind(const CSettingsTree::TSettingsNode& node, long kind) {
    // The parent link is weak, so a child does not keep its parent alive; the walk ends at the
    // root, which has none. The node's own kind is not tested.
    for (auto parent = node.parent.lock(); parent; parent = parent->parent.lock()) {
        if (parent->kind == kind) return true;
    }
    return false;
}

// Kinds 6 to 9 (and the virtual-drive group itself) never force; nodes under that group do.
bool ForcedUnderVirtualDrives(const CSettingsTree::TSettingsNode& node) {
    if (node.kind >= kNodeMyComputer && node.kind <= kNodeNetworkPlaces) return false;
    if (node.kind == kNodeVirtualDrives) return false;
    return HasAncestorOfKind(node, kNodeVirtualDrives);
}

// Kinds without a virtual twin, and kinds already virtual, come back unchanged. The flag governs
// drives alone; files and folders are converted either way.
long VirtualKind(long kind, bool drives) {
    if (kind == kNodeFile) return kNodeVirtualFile;
    if (kind == kNodeFolder) return kNodeVirtualFolder;
    if (drives && (kind == kNodeFixedDrive || kind == kNodeRemovableDrive ||
                   kind == kNodeNetworkDrive || kind == kNodeCdDrive)) {
        return kNodeVirtualDrive;
    }
    return kind;
}

void TakeSettings(const CSettingsTree::TSettingsNode& node, SettingsGroup* settings) {
    // Called from the root downwards, so the deepest explicit node on the path wins. With no
    // explicit node the caller's value stays.
    if (settings != nullptr && node.isExplicit) *settings = node.settings;
}

template <class Record>
bool ReadTemplateSettings(const std::vector<unsigned char>& bytes, Record& record) {
    try {
        const auto* first = reinterpret_cast<const char*>(bytes.data());
        const auto tree =
            basalt::Serialization::StlDTree::CreateContainerFromRange(first, first + bytes.size());
        // Read into a local record and moved out when complete, so bytes that fail halfway leave
        // the caller's record untouched.
        Record read;
        Settings::ReadRecord(read, *tree);
        record = std::move(read);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// The walk shared by the three exports.
template <class Record>
void Export(const CSettingsTree::NodePtr& root, ScopeForm form, Record& settings,
            typename Record::ScanSettings SettingsGroup::*member) {
    // Both lists are built aside and moved in at the end, so an exception during the walk leaves
    // the record's old lists. Only the value of each field is replaced, not its lock or its policy
    // value.
    Settings::SharedList<typename Record::ScanArea> areas;
    Settings::SharedList<typename Record::ExcludedFromScanArea> excluded;
    const auto add = [&](const CSettingsTree::TSettingsNode& node) {
        // The virtual-drive group has no area of its own, but the walk still goes on to its
        // children.
        if (!node.isExplicit || node.kind == kNodeVirtualDrives) return;
        if (form == ScopeForm::kOnDemand && node.kind == kNodeNetworkPlaces) return;
        if (node.included) {
            auto area = boost::make_shared<typename Record::ScanArea>();
            area->AreaType = AreaTypeFromKind(node.kind, form);
            area->AreaName = PathText(node);
            area->AreaDesc = node.description;
            // The member pointer picks the one of the three settings records that belongs to this
            // kind of task.
            area->ScanSettings = node.settings.*member;
            areas.push_back(std::move(area));
            return;
        }
        // An explicit node that is not included is an exclusion and carries its type and name,
        // without description or settings.
        auto area = boost::make_shared<typename Record::ExcludedFromScanArea>();
        area->AreaType = AreaTypeFromKind(node.kind, form);
        area->AreaName = PathText(node);
        excluded.push_back(std::move(area));
    };
    if (!root) return;
    add(*root);
    ForEachDescendant(*root, add);
    settings.ScanScope.value = std::move(areas);
    settings.ExcludedFromScanScope.value = std::move(excluded);
}

}  // namespace

// Zero means that the form has no number for the kind. Real and virtual kinds share a number, so
// the way back through KindFromAreaType is not exact: a fixed drive becomes 2, and 2 becomes a
// virtual drive.
LONG AreaTypeFromKind(long kind, ScopeForm form) {
    const int column = form == ScopeForm::kOnAccess ? 0 : form == ScopeForm::kOnDemand ? 1 : 2;
    const auto pick = [column](LONG on_access, LONG on_demand, LONG net_app) {
        return column == 0 ? on_access : column == 1 ? on_demand : net_app;
    };
    switch (kind) {
        case kNodeFile:
        case kNodeVirtualFile:
            return pick(4, 4, 3);
        case kNodeFolder:
        case kNodeVirtualFolder:
            return pick(3, 3, 2);
        case kNodeFixedDrive:
        case kNodeRemovableDrive:
        case kNodeNetworkDrive:
        case kNodeVirtualDrive:
        case kNodeCdDrive:
            return pick(2, 2, 0);
        case kNodeMyComputer:
            return pick(1, 1, 0);
        case kNodeHardDisks:
            return pick(5, 5, 0);
        case kNodeRemovableDisks:
            return pick(6, 6, 0);
        case kNodeNetworkPlaces:
            return pick(7, 7, 0);
        case kNodeSystemMemory:
            return pick(0, 9, 0);
        case kNodeStartupObjects:
            return pick(0, 8, 0);
        case kNodeSharedFolders:
            return pick(0, 10, 0);
        case kNodeNetworkResource:
            return pick(8, 11, 1);
        default:
            return 0;
    }
}

long KindFromAreaType(LONG areaType, ScopeForm form) {
    if (form == ScopeForm::kNetApp) {
        switch (areaType) {
            case 1:
                return kNodeNetworkResource;
            case 2:
                return kNodeVirtualFolder;
            case 3:
                return kNodeVirtualFile;
            default:
                return 0;
        }
    }
    // Numbers 1 to 7 mean the same on access and on demand. From 8 on they part: 8 is a network
    // resource on access but the startup objects on demand.
    switch (areaType) {
        case 1:
            return kNodeMyComputer;
        case 2:
            return kNodeVirtualDrive;
        case 3:
            return kNodeVirtualFolder;
        case 4:
            return kNodeVirtualFile;
        case 5:
            return kNodeHardDisks;
        case 6:
            return kNodeRemovableDisks;
        case 7:
            return kNodeNetworkPlaces;
        default:
            break;
    }
    if (form == ScopeForm::kOnAccess) return areaType == 8 ? long{kNodeNetworkResource} : 0L;
    switch (areaType) {
        case 8:
            return kNodeStartupObjects;
        case 9:
            return kNodeSystemMemory;
        case 10:
            return kNodeSharedFolders;
        case 11:
            return kNodeNetworkResource;
        default:
            return 0;
    }
}

std::wstring PathText(const CSettingsTree::TSettingsNode& node) {
    std::wstring text = JoinPath(node.path);
    // The test for an empty text must come first, as back() needs at least one character.
    if (IsFolderKind(node.kind) &&
        (text.empty() || (text.back() != L'\\' && text.back() != L'/'))) {
        text += L'\\';
    }
    return text;
}

bool NameEquals(const CSettingsTree::TSettingsNode& node, const std::wstring& text) {
    return UpperName(node.name) == UpperName(text);
}

// children and nextSameName_ run in parallel. index_ maps an upper-case name to its first
// position, and nextSameName_ links on to the next child of that name. With "Docs" at 0 and "docs"
// at 3, index_ holds 0, entry 0 holds 3 and entry 3 holds npos. The name must be final here: a
// later change does not reach the index. The parent link is left to the caller.
void CSettingsTree::TSettingsNode::AddChild(const std::shared_ptr<TSettingsNode>& child) {
    const std::size_t at = children.size();
    children.push_back(child);
    nextSameName_.push_back(std::wstring::npos);
    // When the name is already known, emplace changes nothing and returns the existing entry, the
    // head of the chain to extend.
    const auto [first, added] = index_.emplace(UpperName(child->name), at);
    if (added) return;
    std::size_t last = first->second;
    while (nextSameName_[last] != std::wstring::npos) last = nextSameName_[last];
    nextSameName_[last] = at;
}

void CSettingsTree::TSettingsNode::ClearChildren() {
    // The three go together, since the positions in the index would otherwise point at children
    // that are gone.
    children.clear();
    index_.clear();
    nextSameName_.clear();
}

CSettingsTree::NodePtr CSettingsTree::TSettingsNode::FindChild(const std::wstring& name,
                                                               long realKind) const {
    return FindUpperChild(UpperScratch(name), realKind);
}

// Expects a name already in upper case. With realKind 0 the first child added under the name is
// returned; otherwise realKind must be a value RealKind gives, since it is compared with the
// child's converted kind.
CSettingsTree::NodePtr CSettingsTree::TSettingsNode::FindUpperChild(const std::wstring& upper,
                                                                    long realKind) const {
    const auto found = index_.find(upper);
    if (found == index_.end()) return nullptr;
    for (std::size_t at = found->second; at != std::wstring::npos; at = nextSameName_[at]) {
        const NodePtr& child = children[at];
        if (realKind == 0 || RealKind(child->kind) == realKind) return child;
    }
    return nullptr;
}

CSettingsTree::NodePtr CSettingsTree::MakeChild(const NodePtr& parent, long kind,
                                                const std::wstring& name, ComponentPath path,
                                                bool included, const SettingsGroup* settings) {
    auto child = std::make_shared<TSettingsNode>();
    child->kind = kind;
    child->included = included;
    // A copy, so later changes to the parent's settings do not reach the child by themselves.
    child->settings = settings != nullptr ? *settings : parent->settings;
    child->parent = parent;
    child->path = std::move(path);
    // The name must be set before AddChild, which builds the index key from it.
    child->name = name;
    parent->AddChild(child);
    return child;
}

void CSettingsTree::Init(LONG taskType, const std::vector<DriveEntry>& drives) {
    taskType_ = taskType;
    // Replacing the root drops the whole earlier tree; templates_ is kept.
    root_ = std::make_shared<TSettingsNode>();
    root_->kind = kNodeMyComputer;
    // Groups have an empty name and an empty path, so the name index cannot tell them apart and
    // GroupOf searches by kind.
    const auto group = [this](long kind) { return MakeChild(root_, kind, L"", {}, false); };
    const NodePtr hard = group(kNodeHardDisks);
    const NodePtr removable = group(kNodeRemovableDisks);
    for (const DriveEntry& drive : drives) {
        if (drive.kind == kNodeFixedDrive) {
            MakeChild(hard, drive.kind, drive.name, {drive.name}, false);
        } else if (drive.kind == kNodeRemovableDrive || drive.kind == kNodeCdDrive) {
            MakeChild(removable, drive.kind, drive.name, {drive.name}, false);
        }
    }
    group(kNodeNetworkPlaces);
    group(kNodeVirtualDrives);
    // For other tasks these groups do not exist, so looking one of them up gives null.
    if ((taskType & kOnDemandTaskBit) != 0) {
        group(kNodeSystemMemory);
        group(kNodeStartupObjects);
        group(kNodeSharedFolders);
    }
}

CSettingsTree::NodePtr CSettingsTree::GroupOf(long kind) const {
    if (!root_) return nullptr;
    for (const NodePtr& child : root_->children) {
        if (child->kind == kind) return child;
    }
    return nullptr;
}

CSettingsTree::NodePtr CSettingsTree::FindDriveNode(const ComponentPath& path, long& driveKind,
                                                    bool create) {
    if (!root_ || path.empty()) return nullptr;
    // Converted once for all groups. The reference stays valid in the loop because FindUpperChild
    // takes the converted name and does not touch the scratch buffer.
    const std::wstring& upper = UpperScratch(path.front());
    for (const NodePtr& group : root_->children) {
        if (const NodePtr drive = group->FindUpperChild(upper, 0)) {
            driveKind = drive->kind;
            // The result is the group that holds the drive, not the drive; the drive's own kind
            // goes out through driveKind. The caller then walks the path from its first component.
            return group;
        }
    }
    // A lookup leaves the tree as it was: only a creation adds the missing drive.
    if (!create) return nullptr;
    // A drive that Init was not told of goes under the virtual drives, as a virtual drive that is
    // not included.
    const NodePtr virtual_drives = GroupOf(kNodeVirtualDrives);
    if (!virtual_drives) return nullptr;
    MakeChild(virtual_drives, kNodeVirtualDrive, path.front(), {path.front()}, false);
    driveKind = kNodeVirtualDrive;
    return virtual_drives;
}

CSettingsTree::NodePtr CSettingsTree::FindOrCreateNode(long kind, const ComponentPath& path,
                                                       bool create, SettingsGroup* settings) {
    return FindOrCreate(kind, path, create, settings, nullptr, nullptr);
}

CSettingsTree::NodePtr CSettingsTree::FindOrCreate(long kind, const ComponentPath& path,
                                                   bool create, SettingsGroup* settings,
                                                   const SettingsGroup* leafSettings,
                                                   bool* leafMade) {
    if (leafMade != nullptr) *leafMade = false;
    if (!root_) return nullptr;
    // Settings are gathered on the way down, starting at the root, so each deeper explicit node
    // overrides the ones above it.
    TakeSettings(*root_, settings);
    if (kind == kNodeMyComputer) return root_;
    if (IsGroupKind(kind)) {
        // Groups are not created here: one that Init left out gives null even when create is set.
        const NodePtr group = GroupOf(kind);
        if (group) TakeSettings(*group, settings);
        return group;
    }
    if (path.empty()) return nullptr;
    if (kind == kNodeNetworkResource || IsUncComponentPath(path)) {
        const NodePtr network = GroupOf(kNodeNetworkPlaces);
        if (!network) return nullptr;
        TakeSettings(*network, settings);
        NodePtr node = network->FindChild(path.front(), 0);
        // A UNC path is one component and hangs directly below the network group. Unlike a node on
        // a drive path, a new one starts as included.
        if (!node && create) node = MakeChild(network, kind, path.front(), path, true);
        if (node) TakeSettings(*node, settings);
        return node;
    }
    const bool known_kind = IsFileKind(kind) || IsFolderKind(kind) || IsDriveKind(kind);
    if (!known_kind) return nullptr;
    long drive_kind = 0;
    NodePtr node = FindDriveNode(path, drive_kind, create);
    if (!node) return nullptr;
    TakeSettings(*node, settings);
    for (std::size_t i = 0; i < path.size(); ++i) {
        const std::wstring& component = path[i];
        const bool last = i + 1 == path.size();
        // For a file C:\Docs\a.txt the kinds are the drive's own, then folder, then file. For a
        // path of one component the drive's kind wins over the kind asked for.
        const long wanted = i == 0 ? drive_kind : last ? kind : kNodeFolder;
        // A plain name matches a child of any kind. A mask must also match in kind, so that
        // "*.tmp" as a file and "*.tmp" as a folder stay separate nodes.
        NodePtr child = node->FindChild(component, HasWildcard(component) ? RealKind(wanted) : 0);
        if (!child) {
            if (!create) return nullptr;
            // Each new node stores its path from the drive down to itself and takes over its
            // parent's check state, so the steps made on the way do not alter the scope.
            child = MakeChild(node, wanted, component,
                              ComponentPath(path.begin(), path.begin() + i + 1), node->included,
                              last ? leafSettings : nullptr);
            // Tells SetNodeCheck that the leaf already has the given settings. The network branch
            // above does not set it, so there they are assigned afterwards.
            if (last && leafMade != nullptr) *leafMade = leafSettings != nullptr;
        }
        TakeSettings(*child, settings);
        node = std::move(child);
    }
    return node;
}

CSettingsTree::NodePtr CSettingsTree::FindNode(long kind, const ComponentPath& path) {
    return FindOrCreateNode(kind, path, false);
}

CSettingsTree::NodePtr CSettingsTree::CreateNode(long kind, const ComponentPath& path) {
    return FindOrCreateNode(kind, path, true);
}

bool CSettingsTree::GetEffectiveSettings(long kind, const ComponentPath& path,
                                         SettingsGroup& settings) {
    // False means the node is not in the tree; settings has by then still received the values of
    // the deepest explicit node that was reached.
    return FindOrCreateNode(kind, path, false, &settings) != nullptr;
}

CSettingsTree::NodePtr CSettingsTree::FindNearestExplicit(long kind, const ComponentPath& path) {
    if (!root_) return nullptr;
    const NodePtr root_candidate = root_->isExplicit ? root_ : nullptr;
    if (IsGroupKind(kind)) return root_candidate;
    const bool path_kind =
        IsFileKind(kind) || IsFolderKind(kind) || IsDriveKind(kind) || kind == kNodeNetworkResource;
    if (!path_kind || path.empty()) return nullptr;
    NodePtr group;
    if (kind == kNodeNetworkResource || IsUncComponentPath(path)) {
        group = GroupOf(kNodeNetworkPlaces);
    } else {
        long drive_kind = 0;
        group = FindDriveNode(path, drive_kind, false);
    }
    // The group outranks the root when it is explicit, and the walk below replaces it with deeper
    // explicit nodes.
    NodePtr candidate = group && group->isExplicit ? group : root_candidate;
    NodePtr node = group;
    // Stops before the last component, so the node asked about is not its own answer: for
    // C:\Docs\a.txt the candidates end with Docs. A missing step ends the walk and keeps what was
    // found.
    for (std::size_t i = 0; node && i + 1 < path.size(); ++i) {
        node = node->FindChild(path[i], 0);
        if (node && node->isExplicit) candidate = node;
    }
    return candidate;
}

bool CSettingsTree::SetNodeCheck(long kind, const ComponentPath& path, std::optional<bool> checked,
                                 const SettingsGroup* settings, bool keepChildren) {
    // A node made here gets the given settings at once, which replace its parent's below anyway.
    bool made = false;
    const NodePtr node = FindOrCreate(kind, path, true, nullptr, settings, &made);
    if (!node) return false;
    // Without a value the check state stays as it is, and just the settings or the descendants
    // change.
    if (checked) {
        if ((taskType_ & kOnDemandTaskBit) != 0 && !node->isExplicit && *checked) {
            node->settings.onDemand.ScanSubfolders.value = true;
            node->settings.onDemand.ScanSubfiles.value = true;
        }
        if (settings == nullptr || keepChildren) node->isExplicit = true;
        node->included = *checked;
    }
    if (settings != nullptr) {
        if (!made) node->settings = *settings;
    } else if (!keepChildren && node->kind != kNodeVirtualDrives) {
        PushIncluded(node, node->included, ForcedUnderVirtualDrives(*node));
    }
    return true;
}

bool CSettingsTree::RemoveNode(long kind, const ComponentPath& path, bool applyToChildren,
                               bool discardChildren) {
    const NodePtr node = FindNode(kind, path);
    if (!node) return false;
    // Saved before it is cleared, because the descendants that PushIncluded keeps are to take the
    // state the node had.
    const bool was_included = node->included;
    node->included = false;
    // The node stays in the tree, but an export passes over nodes that are not explicit.
    node->isExplicit = false;
    if (discardChildren) node->kind = RealKind(node->kind);
    if (!applyToChildren) return true;
    if (discardChildren) {
        node->ClearChildren();
    } else {
        PushIncluded(node, was_included, ForcedUnderVirtualDrives(*node));
    }
    return true;
}

void CSettingsTree::PushIncluded(const NodePtr& node, bool included, bool force) {
    if (!node) return;
    // A virtual drive forces its whole subtree, whatever the caller passed.
    force = force || node->kind == kNodeVirtualDrive;
    ForEachDescendant(*node, [included, force](TSettingsNode& d) {
        // Forced nodes, virtual drives, network resources and UNC names take the new state and
        // keep their explicit mark, so explicit ones still export. The others lose both marks and
        // stop being areas of their own.
        if (force || d.kind == kNodeVirtualDrive || d.kind == kNodeNetworkResource ||
            IsUncPath(d.name)) {
            d.included = included;
            return;
        }
        d.included = false;
        d.isExplicit = false;
    });
}

void CSettingsTree::ExcludeDescendantsOfKind(const NodePtr& node, long kind, bool force) {
    if (!node) return;
    force = force || node->kind == kNodeVirtualDrive;
    // Asking for folders also reaches virtual folders. Asking for a virtual kind reaches that kind
    // alone, since it is its own twin.
    const long twin = VirtualKind(kind, true);
    ForEachDescendant(*node, [kind, twin, force](TSettingsNode& d) {
        if (d.kind != kind && d.kind != twin) return;
        d.included = false;
        // A node that keeps its explicit mark while not included is exported as an exclusion; one
        // that loses the mark is not exported.
        if (!force && d.kind != kNodeNetworkResource && !IsUncPath(d.name)) d.isExplicit = false;
    });
}

// The node itself does not count; the search ends at the first explicit node below it.
bool CSettingsTree::HasExplicitDescendant(const NodePtr& node) const {
    if (!node) return false;
    for (const NodePtr& child : node->children) {
        if (child->isExplicit || HasExplicitDescendant(child)) return true;
    }
    return false;
}

bool CSettingsTree::IsUnderIncludedAncestor(const NodePtr& node) const {
    if (!node) return false;
    for (auto parent = node->parent.lock(); parent; parent = parent->parent.lock()) {
        // The root is passed over, so an included computer node alone does not make this true.
        if (parent != root_ && parent->included) return true;
    }
    return false;
}

void CSettingsTree::MapKinds(const NodePtr& node, bool toVirtual) {
    if (!node) return;
    // With the flag false drives keep their kind, but files and folders still become virtual.
    ForEachDescendant(*node,
                      [toVirtual](TSettingsNode& d) { d.kind = VirtualKind(d.kind, toVirtual); });
}

std::set<std::wstring> CSettingsTree::FreeDriveLetters(const std::wstring& except) const {
    std::set<std::wstring> free;
    for (wchar_t letter = L'A'; letter <= L'Z'; ++letter) free.insert(std::wstring{letter, L':'});
    if (!root_) return free;
    const std::wstring kept = UpperName(except);
    for (const NodePtr& group : root_->children) {
        for (const NodePtr& drive : group->children) {
            if (!IsDriveKind(drive->kind)) continue;
            // A virtual drive takes up its letter only when it is explicit; drives in the other
            // groups take theirs regardless.
            if (group->kind == kNodeVirtualDrives && !drive->isExplicit) continue;
            const std::wstring name = UpperName(drive->name);
            // The set holds upper-case names such as "C:", so names are converted before
            // comparing. With drives C: and D: and "d:" as the exception, C: is removed and D:
            // stays free.
            if (name != kept) free.erase(name);
        }
    }
    return free;
}

void CSettingsTree::CollectGroupChildren(std::vector<std::pair<long, std::wstring>>& list,
                                         long groupKind) const {
    const NodePtr group = GroupOf(groupKind);
    if (!group) return;
    for (const NodePtr& child : group->children) {
        // Appends to the list without clearing it. Virtual drives are listed even when they are
        // not explicit.
        if (!child->isExplicit && groupKind != kNodeVirtualDrives) continue;
        bool listed = false;
        for (const auto& entry : list) listed = listed || entry.second == child->name;
        if (!listed) list.emplace_back(child->kind, PathText(*child));
    }
}

void CSettingsTree::ExportOnAccess(Settings::OasSettings& settings) const {
    // Choosing the on-access record of a node's settings also fixes the area types that Export
    // fills, so form and member must name the same task.
    Export(root_, ScopeForm::kOnAccess, settings, &SettingsGroup::onAccess);
}

void CSettingsTree::ExportNetApp(Settings::NetAppMonitorSettings& settings) const {
    Export(root_, ScopeForm::kNetApp, settings, &SettingsGroup::netApp);
}

void CSettingsTree::ExportOnDemand(Settings::OdsSettings& settings) const {
    Export(root_, ScopeForm::kOnDemand, settings, &SettingsGroup::onDemand);
}

void CSettingsTree::AddOrReplaceTemplate(const Settings::TaskSettingsTemplate& settingsTemplate) {
    for (const auto& existing : templates_) {
        // Names are compared exactly, case included. Replacing in place keeps the position, which
        // is the index ApplyTemplate takes.
        if (existing && existing->Name == settingsTemplate.Name) {
            *existing = settingsTemplate;
            return;
        }
    }
    templates_.push_back(boost::make_shared<Settings::TaskSettingsTemplate>(settingsTemplate));
}

bool CSettingsTree::ApplyTemplate(std::size_t index, long kind, const ComponentPath& path) {
    if (index >= templates_.size() || !templates_[index]) return false;
    // Creates the node if it is missing, before the template is decoded, so the node remains even
    // when the bytes cannot be read.
    const NodePtr node = FindOrCreateNode(kind, path, true);
    if (!node) return false;
    const std::vector<unsigned char>& bytes = templates_[index]->Settings;
    SettingsGroup group;
    bool read = false;
    // The type is compared whole, not by its bit, so at most one of the three reads runs; another
    // task type reads nothing.
    if (taskType_ == kNetAppTaskType) read = ReadTemplateSettings(bytes, group.netApp);
    if (taskType_ == kOnAccessTaskType) read = ReadTemplateSettings(bytes, group.onAccess);
    if (taskType_ == kOnDemandTaskType) read = ReadTemplateSettings(bytes, group.onDemand);
    // Replaces the whole group: the two records of the other tasks come from the fresh group. If
    // nothing was read the node keeps its settings, and the result is true all the same.
    if (read) node->settings = std::move(group);
    return true;
}

}  // namespace Orvex::TreePane
