// The area model: skeletons, lookups with and without creation, check and removal rules with
// their forced cases, exports and their mappings, templates.
#include "settings_tree.h"

#include "area_node_kind.h"

#include "basalt/serialization/stldt_container.h"
#include "settings/field_ser.h"
#include "settings/scan_settings_ser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace Orvex::TreePane;
using Orvex::Settings::TaskSettingsTemplate;
using NodePtr = CSettingsTree::NodePtr;

// These values go to Init as they are. 8193 is 0x2001, and the tests also use its neighbour
// 0x2002, which gets the on-demand skeleton but does not read an on-demand template.
constexpr LONG kOnAccess = 4097;
constexpr LONG kOnDemand = 8193;
constexpr LONG kNetApp = 513;

// The list has one entry for each outcome the tests need. C: and d: land under the hard disks, E:
// and F: under the removable group, and N: nowhere. The lower-case d: also shows that letters are
// compared without case while the tree keeps the spelling it was given.
std::vector<DriveEntry> Drives() {
    return {{kNodeFixedDrive, L"C:"},
            {kNodeRemovableDrive, L"E:"},
            {kNodeCdDrive, L"F:"},
            {kNodeNetworkDrive, L"N:"},
            {kNodeFixedDrive, L"d:"}};
}

// Each call builds separate nodes, so a test may change flags and kinds freely. The nodes are
// shared pointers: one kept from a lookup shows what later calls on the same tree do to it.
CSettingsTree Model(LONG task_type = kOnAccess) {
    CSettingsTree tree;
    tree.Init(task_type, Drives());
    return tree;
}

// Keeps the order of the children, so comparing the result with a list checks order as well as
// content.
std::vector<long> ChildKinds(const NodePtr& node) {
    std::vector<long> kinds;
    for (const auto& child : node->children) kinds.push_back(child->kind);
    return kinds;
}

// Looks only at the direct children of the root. Most callers use the result unchecked, so the
// kind has to belong to the skeleton of the task type the model was built with.
NodePtr Group(const CSettingsTree& tree, long kind) {
    for (const auto& child : tree.GetRoot()->children) {
        if (child->kind == kind) return child;
    }
    return nullptr;
}

// Appends a child directly, for shapes the lookups do not make.
NodePtr Add(const NodePtr& parent, long kind, const std::wstring& name, bool is_explicit,
            bool included) {
    // Unlike CreateNode, this copies no settings from the parent: the new node starts with default
    // ones. It also accepts a kind and name that do not fit the place, such as a UNC name under a
    // drive.
    auto child = std::make_shared<CSettingsTree::TSettingsNode>();
    child->kind = kind;
    child->name = name;
    // The path is the parent's path plus the name, so the parent's own path must already be
    // complete when a chain is built: add the folder first, then the file in it.
    child->path = parent->path;
    child->path.push_back(name);
    // Readers lock() this link, so it does not own the parent. A node kept after its tree is gone
    // can lose its parent.
    child->parent = parent;
    child->isExplicit = is_explicit;
    child->included = included;
    parent->AddChild(child);
    return child;
}

// Produces the bytes a template carries: the record is written into a container, and the
// container's binary form is copied from char to unsigned char.
template <class Record>
std::vector<unsigned char> TemplateBytes(const Record& record) {
    const auto tree = basalt::Serialization::StlDTree::CreateContainer();
    Orvex::Settings::WriteRecord(record, *tree);
    std::vector<char> bytes;
    // EXPECT and not ASSERT, because a fatal gtest assertion returns without a value and does not
    // compile in a function that returns one.
    EXPECT_TRUE(tree->GetBinary(bytes, false));
    return std::vector<unsigned char>(bytes.begin(), bytes.end());
}

}  // namespace

// The on-demand types add three groups after the common four, and the order is part of the check.
// The root starts excluded for each type.
TEST(SettingsTree, SkeletonPerTaskKind) {
    struct Case {
        LONG task_type;
        std::vector<long> groups;
    };
    const Case cases[] = {
        {kOnAccess, {7, 8, 9, 16}},
        {kNetApp, {7, 8, 9, 16}},
        {kOnDemand, {7, 8, 9, 16, 10, 11, 12}},
        {0x2002, {7, 8, 9, 16, 10, 11, 12}},
    };
    for (const Case& c : cases) {
        const CSettingsTree tree = Model(c.task_type);
        const NodePtr root = tree.GetRoot();
        EXPECT_EQ(root->kind, kNodeMyComputer);
        EXPECT_FALSE(root->included);
        EXPECT_EQ(ChildKinds(root), c.groups) << c.task_type;
        EXPECT_EQ(ChildKinds(Group(tree, kNodeHardDisks)), (std::vector<long>{3, 3}));
        EXPECT_EQ(ChildKinds(Group(tree, kNodeRemovableDisks)), (std::vector<long>{4, 19}));
        EXPECT_TRUE(Group(tree, kNodeNetworkPlaces)->children.empty()) << "network drive left out";
        EXPECT_TRUE(Group(tree, kNodeVirtualDrives)->children.empty());
    }
}

// A lookup through a drive the computer lacks adds nothing; a creation adds the virtual drive,
// a folder and the wanted node.
TEST(SettingsTree, MissingDriveWithAndWithoutCreation) {
    CSettingsTree tree = Model();
    // The root is the only explicit node, so 7 can come from nowhere else. The nodes on the way to
    // the missing drive have nothing of their own to offer.
    tree.GetRoot()->isExplicit = true;
    tree.GetRoot()->settings.onAccess.TimeLimit = 7;
    const NodePtr virtual_drives = Group(tree, kNodeVirtualDrives);
    const ComponentPath path{L"Q:", L"dir", L"file.txt"};

    EXPECT_EQ(tree.FindNode(kNodeFile, path), nullptr);
    SettingsGroup found;
    // False means the wanted node was not reached, not that the output is untouched: the 7 of the
    // explicit root has already been written to it. A caller that ignores the result still gets
    // the inherited settings.
    EXPECT_FALSE(tree.GetEffectiveSettings(kNodeFile, path, found));
    EXPECT_EQ(found.onAccess.TimeLimit, 7u) << "the settings found so far";
    EXPECT_EQ(tree.FindNearestExplicit(kNodeFile, path), tree.GetRoot());
    long kind = 0;
    EXPECT_EQ(tree.FindDriveNode(path, kind, false), nullptr);
    EXPECT_TRUE(virtual_drives->children.empty()) << "a lookup left a drive behind";

    // With creation allowed, each missing component gets a node. Q: becomes a virtual drive, the
    // middle component a folder, and only the last one takes the requested kind.
    const NodePtr file = tree.CreateNode(kNodeFile, path);
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(virtual_drives->children.size(), 1u);
    const NodePtr drive = virtual_drives->children[0];
    EXPECT_EQ(drive->kind, kNodeVirtualDrive);
    EXPECT_EQ(drive->name, L"Q:");
    ASSERT_EQ(drive->children.size(), 1u);
    EXPECT_EQ(drive->children[0]->kind, kNodeFolder);
    EXPECT_EQ(drive->children[0]->name, L"dir");
    EXPECT_EQ(file->kind, kNodeFile);
    EXPECT_EQ(file->path, path);
    // Folder text ends in a backslash and file text does not. The export test expects the same
    // form, C:\dir\, as the area name of a folder.
    EXPECT_EQ(PathText(*file), L"Q:\\dir\\file.txt");
    EXPECT_EQ(PathText(*drive->children[0]), L"Q:\\dir\\");
    EXPECT_EQ(tree.FindNode(kNodeFile, {L"q:", L"DIR", L"File.txt"}), file) << "any case";
    EXPECT_EQ(virtual_drives->children.size(), 1u);
}

// Effective settings come from the deepest explicit node on the way, the node itself included.
TEST(SettingsTree, EffectiveSettingsAndNearestExplicit) {
    CSettingsTree tree = Model();
    const NodePtr c = tree.FindNode(kNodeFixedDrive, {L"C:"});
    ASSERT_NE(c, nullptr);
    // The order matters here. C: gets 11 before dir and sub are made, so both are created with 11.
    // Then dir alone is changed to 22, which leaves sub with an outdated 11 of its own while its
    // effective value is 22.
    c->isExplicit = true;
    c->settings.onAccess.TimeLimit = 11;
    const NodePtr dir = tree.CreateNode(kNodeFolder, {L"C:", L"dir"});
    const NodePtr sub = tree.CreateNode(kNodeFolder, {L"C:", L"dir", L"sub"});
    dir->isExplicit = true;
    dir->settings.onAccess.TimeLimit = 22;
    const NodePtr hard = Group(tree, kNodeHardDisks);

    SettingsGroup got;
    EXPECT_TRUE(tree.GetEffectiveSettings(kNodeFolder, {L"C:", L"dir", L"sub"}, got));
    EXPECT_EQ(got.onAccess.TimeLimit, 22u);
    EXPECT_TRUE(tree.GetEffectiveSettings(kNodeFixedDrive, {L"C:"}, got));
    EXPECT_EQ(got.onAccess.TimeLimit, 11u);
    EXPECT_EQ(sub->settings.onAccess.TimeLimit, 11u) << "made with its parent's settings";

    struct Case {
        long kind;
        ComponentPath path;
        bool root_explicit;
        bool group_explicit;
        NodePtr want;
    };
    // Unlike the effective settings, this search leaves out the node itself: asking for dir gives
    // C:, although dir is explicit, and an explicit group or root asked for itself gives null. A
    // path that breaks off, such as C:\missing\x\y, is answered from the last node that exists.
    // The placeholder kind gives null even under an explicit root.
    const Case cases[] = {
        {kNodeFolder, {L"C:", L"dir", L"sub"}, false, false, dir},
        {kNodeFolder, {L"C:", L"dir"}, false, false, c},
        {kNodeFixedDrive, {L"C:"}, false, false, nullptr},
        {kNodeFixedDrive, {L"C:"}, false, true, hard},
        {kNodeFixedDrive, {L"C:"}, true, false, tree.GetRoot()},
        {kNodeFolder, {L"C:", L"missing", L"x", L"y"}, false, false, c},
        {kNodeHardDisks, {}, true, false, tree.GetRoot()},
        {kNodeHardDisks, {}, false, true, nullptr},
        {kNodeMyComputer, {}, true, false, nullptr},
        {kNodePlaceholder, {L"C:"}, true, false, nullptr},
    };
    for (const Case& k : cases) {
        // Both flags are set again in each pass, so no case depends on the one before. C: and dir
        // stay explicit throughout, except that a case asking for C: itself does not count it.
        tree.GetRoot()->isExplicit = k.root_explicit;
        hard->isExplicit = k.group_explicit;
        EXPECT_EQ(tree.FindNearestExplicit(k.kind, k.path), k.want) << JoinPath(k.path);
    }
}

// A component with a wildcard also needs the wanted real kind; a plain name does not.
TEST(SettingsTree, WildcardComponents) {
    CSettingsTree tree = Model();
    const NodePtr c = tree.FindNode(kNodeFixedDrive, {L"C:"});
    // The two masks differ only in case and kind, so the name alone cannot tell them apart. The
    // virtual kind counts as its real one: asking for a file finds the virtual file, and asking
    // for a virtual folder finds the plain folder.
    const NodePtr file_mask = Add(c, kNodeVirtualFile, L"*.txt", true, true);
    const NodePtr folder_mask = Add(c, kNodeFolder, L"*.TXT", true, true);
    // Added before the folder of the same name. A plain name takes the first match whatever its
    // kind, so swapping these two lines would change which node the lookup returns.
    const NodePtr plain_file = Add(c, kNodeFile, L"name", true, true);
    Add(c, kNodeFolder, L"NAME", true, true);
    EXPECT_EQ(tree.FindNode(kNodeFolder, {L"C:", L"*.txt"}), folder_mask);
    EXPECT_EQ(tree.FindNode(kNodeFile, {L"C:", L"*.txt"}), file_mask);
    EXPECT_EQ(tree.FindNode(kNodeVirtualFolder, {L"C:", L"*.txt"}), folder_mask);
    EXPECT_EQ(tree.FindNode(kNodeFolder, {L"C:", L"name"}), plain_file) << "the first by name";
    // A mask is compared as text and not applied as a pattern: ?.txt does not find *.txt.
    EXPECT_EQ(tree.FindNode(kNodeFile, {L"C:", L"?.txt"}), nullptr);
    // The wildcard stands in the middle of the path here. The kind asked for, a file, applies to
    // the last component only, so a? is made as a folder.
    const NodePtr made = tree.CreateNode(kNodeFile, {L"C:", L"a?", L"b"});
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->parent.lock()->kind, kNodeFolder);
}

// Network resources hang under the network group whole, included when made.
TEST(SettingsTree, NetworkResources) {
    CSettingsTree tree = Model();
    const NodePtr network = Group(tree, kNodeNetworkPlaces);
    network->isExplicit = true;
    network->settings.onAccess.SizeLimit = 5;
    EXPECT_EQ(tree.FindNode(kNodeNetworkResource, {L"\\\\srv\\share"}), nullptr);
    SettingsGroup got;
    // The UNC path is one component and is not split at its backslashes. The new node keeps the
    // requested folder kind, takes the group's limit of 5, and is later found as a network
    // resource all the same. The last argument receives the effective settings on the way.
    const NodePtr share = tree.FindOrCreateNode(kNodeFolder, {L"\\\\srv\\share"}, true, &got);
    ASSERT_NE(share, nullptr);
    EXPECT_EQ(share->kind, kNodeFolder);
    EXPECT_TRUE(share->included);
    EXPECT_EQ(share->settings.onAccess.SizeLimit, 5u);
    EXPECT_EQ(got.onAccess.SizeLimit, 5u);
    EXPECT_EQ(tree.FindNode(kNodeNetworkResource, {L"\\\\SRV\\Share"}), share);
    EXPECT_EQ(network->children.size(), 1u);
    EXPECT_EQ(tree.FindNode(kNodeFile, {}), nullptr);
}

// Checking a drive pushes its state down: descendants lose their entries, except virtual drives,
// network resources and UNC-named nodes, which take the new state; under the virtual drives
// everything keeps its entry.
TEST(SettingsTree, SetNodeCheckPushesDown) {
    // The same subtree is checked under C: and under V:, and only the place of the drive differs.
    // V: is asked for as a fixed drive, but since the computer lacks it, it is placed among the
    // virtual drives.
    struct Case {
        const char* label;
        bool virtual_drive;  // the checked drive is one the computer lacks
    };
    for (const Case& k : {Case{"real drive", false}, Case{"virtual drive", true}}) {
        SCOPED_TRACE(k.label);
        CSettingsTree tree = Model();
        const ComponentPath drive_path{k.virtual_drive ? L"V:" : L"C:"};
        const NodePtr drive = tree.CreateNode(kNodeFixedDrive, drive_path);
        ASSERT_NE(drive, nullptr);
        // Each descendant starts explicit and excluded, the opposite of the state about to be
        // pushed. A node that lost its entry, one that took the new state and one that was skipped
        // therefore all look different afterwards.
        const NodePtr folder = Add(drive, kNodeFolder, L"dir", true, false);
        const NodePtr file = Add(folder, kNodeFile, L"f", true, false);
        const NodePtr inner_drive = Add(drive, kNodeVirtualDrive, L"X:", true, false);
        const NodePtr resource = Add(drive, kNodeNetworkResource, L"res", true, false);
        const NodePtr unc = Add(drive, kNodeFolder, L"\\\\srv", true, false);

        ASSERT_TRUE(tree.SetNodeCheck(kNodeFixedDrive, drive_path, true, nullptr, false));
        EXPECT_TRUE(drive->isExplicit);
        EXPECT_TRUE(drive->included);
        const bool forced = k.virtual_drive;
        // Under the real drive the folder ends with no entry and its included flag still false,
        // although the drive above it is included. For a node without an entry, that flag alone
        // does not tell what it inherits.
        EXPECT_EQ(folder->isExplicit, forced);
        EXPECT_EQ(folder->included, forced);
        EXPECT_EQ(file->isExplicit, forced);
        for (const NodePtr& kept : {inner_drive, resource, unc}) {
            EXPECT_TRUE(kept->isExplicit) << kept->name;
            EXPECT_TRUE(kept->included) << kept->name;
        }
    }
}

// The last argument of SetNodeCheck is keepChildren. Besides guarding the subtree, it decides
// whether a call that passes settings may make the node explicit.
TEST(SettingsTree, SetNodeCheckSettingsAndOnDemand) {
    CSettingsTree tree = Model(kOnDemand);
    const ComponentPath path{L"C:", L"dir"};
    const NodePtr dir = tree.CreateNode(kNodeFolder, path);
    // Both scan flags are off and the node has no entry yet. Checking it must turn them on, or the
    // checked folder would leave its own contents out.
    dir->settings.onDemand.ScanSubfolders.value = false;
    dir->settings.onDemand.ScanSubfiles.value = false;
    const NodePtr child = Add(dir, kNodeFile, L"f", true, true);
    ASSERT_TRUE(tree.SetNodeCheck(kNodeFolder, path, true, nullptr, true));
    EXPECT_TRUE(dir->settings.onDemand.ScanSubfolders.value) << "checked while inheriting";
    EXPECT_TRUE(dir->settings.onDemand.ScanSubfiles.value);
    EXPECT_TRUE(child->isExplicit) << "keepChildren leaves the subtree";

    SettingsGroup given;
    given.onDemand.TimeLimit.value = 99;
    const NodePtr other = tree.CreateNode(kNodeFolder, {L"C:", L"other"});
    // The settings are stored, as the 99 shows, but the node gets no entry of its own. A caller
    // that wants both has to pass keepChildren as well.
    ASSERT_TRUE(tree.SetNodeCheck(kNodeFolder, {L"C:", L"other"}, false, &given, false));
    EXPECT_FALSE(other->isExplicit) << "settings given without keepChildren";
    EXPECT_FALSE(other->included);
    EXPECT_EQ(other->settings.onDemand.TimeLimit.value, 99u);
    ASSERT_TRUE(tree.SetNodeCheck(kNodeFolder, {L"C:", L"other"}, std::nullopt, &given, true));
    EXPECT_FALSE(other->isExplicit) << "no check state given";

    // A tree that was never initialised refuses the call and returns false, as does a kind that
    // leads to no node.
    CSettingsTree empty;
    EXPECT_FALSE(empty.SetNodeCheck(kNodeFolder, path, true, nullptr, false));
    EXPECT_FALSE(tree.SetNodeCheck(kNodePlaceholder, path, true, nullptr, false));
}

// RemoveNode takes away a node's entry, not the node. The two flags combine: apply alone pushes
// the old state down, discard alone only turns the virtual drive into its real kind, and both
// together also drop the children.
TEST(SettingsTree, RemoveNode) {
    struct Case {
        const char* label;
        bool apply;
        bool discard;
        long drive_kind;         // after removal
        std::size_t children;    // left under the drive
        bool child_explicit;     // the plain folder's entry
        bool resource_included;  // the network resource's state
    };
    const Case cases[] = {
        {"alone", false, false, kNodeVirtualDrive, 2, true, false},
        {"pushed", true, false, kNodeVirtualDrive, 2, true, true},
        {"discarded", true, true, kNodeFixedDrive, 0, false, false},
        {"real kind only", false, true, kNodeFixedDrive, 2, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        CSettingsTree tree = Model();
        const NodePtr drive = tree.CreateNode(kNodeVirtualDrive, {L"W:"});
        ASSERT_NE(drive, nullptr);
        // The drive is included and both children are excluded, so a push of the old state shows
        // as false turning into true.
        drive->isExplicit = true;
        drive->included = true;
        const NodePtr folder = Add(drive, kNodeFolder, L"dir", true, false);
        const NodePtr resource = Add(drive, kNodeNetworkResource, L"res", true, false);
        ASSERT_TRUE(tree.RemoveNode(kNodeVirtualDrive, {L"W:"}, c.apply, c.discard));
        EXPECT_FALSE(drive->isExplicit);
        EXPECT_FALSE(drive->included);
        EXPECT_EQ(drive->kind, c.drive_kind);
        EXPECT_EQ(drive->children.size(), c.children);
        // With the children dropped, the two nodes held here are no longer in the tree. The last
        // two columns of the "discarded" row are therefore not read.
        if (c.children == 0) continue;
        // Under the virtual drives the old state is forced onto every descendant.
        EXPECT_EQ(folder->isExplicit, c.child_explicit);
        EXPECT_EQ(resource->included, c.resource_included);
        EXPECT_EQ(folder->included, c.resource_included);
    }
    CSettingsTree tree = Model();
    EXPECT_FALSE(tree.RemoveNode(kNodeFolder, {L"C:", L"none"}, true, true));
    // Z: is not on the computer. The failed removal must not leave it behind as a virtual drive,
    // which the next line checks.
    EXPECT_FALSE(tree.RemoveNode(kNodeFolder, {L"Z:", L"none"}, true, true));
    EXPECT_TRUE(Group(tree, kNodeVirtualDrives)->children.empty());

    // On a real drive the old state is not forced: plain descendants inherit from now on.
    const NodePtr c = tree.FindNode(kNodeFixedDrive, {L"C:"});
    // This is the state that gets pushed down. RemoveNode has to take it from the node before
    // clearing it, or the resource below would end up excluded.
    c->isExplicit = true;
    c->included = true;
    const NodePtr folder = Add(c, kNodeFolder, L"dir", true, false);
    const NodePtr resource = Add(c, kNodeNetworkResource, L"res", true, false);
    ASSERT_TRUE(tree.RemoveNode(kNodeFixedDrive, {L"C:"}, true, false));
    EXPECT_FALSE(folder->isExplicit);
    EXPECT_TRUE(resource->isExplicit);
    EXPECT_TRUE(resource->included);
}

// Both calls take a force flag last. Without it, ordinary nodes lose their entries; with it, or
// when the call starts at a virtual drive, they keep them and only the state changes.
TEST(SettingsTree, PushIncludedAndExcludeDescendants) {
    CSettingsTree tree = Model();
    const NodePtr c = tree.FindNode(kNodeFixedDrive, {L"C:"});
    const NodePtr file = Add(c, kNodeFile, L"f", true, true);
    const NodePtr virtual_file = Add(c, kNodeVirtualFile, L"g", true, true);
    const NodePtr folder = Add(c, kNodeFolder, L"dir", true, true);
    const NodePtr deep_file = Add(folder, kNodeFile, L"h", true, true);
    const NodePtr unc_file = Add(c, kNodeFile, L"\\\\srv\\f", true, true);

    // Asking for files also reaches the virtual file, and the walk goes on through folders, which
    // it leaves alone: the file in dir is excluded while dir stays included.
    tree.ExcludeDescendantsOfKind(c, kNodeFile, false);
    for (const NodePtr& n : {file, virtual_file, deep_file}) {
        EXPECT_FALSE(n->included) << n->name;
        EXPECT_FALSE(n->isExplicit) << n->name;
    }
    EXPECT_FALSE(unc_file->included);
    EXPECT_TRUE(unc_file->isExplicit) << "a UNC name keeps its entry";
    EXPECT_TRUE(folder->included) << "another kind";

    file->isExplicit = true;
    tree.ExcludeDescendantsOfKind(c, kNodeFile, true);
    EXPECT_TRUE(file->isExplicit) << "forced";

    const NodePtr vdrive = tree.CreateNode(kNodeVirtualDrive, {L"V:"});
    const NodePtr vfile = Add(vdrive, kNodeFile, L"x", true, true);
    tree.ExcludeDescendantsOfKind(vdrive, kNodeFile, false);
    EXPECT_TRUE(vfile->isExplicit) << "a virtual drive forces";
    EXPECT_FALSE(vfile->included);
    // The push touches the descendants and not the drive it starts from. That is why the ancestor
    // check below still answers false until the drive itself is marked included.
    tree.PushIncluded(vdrive, true, false);
    EXPECT_TRUE(vfile->included) << "a virtual drive forces";
    EXPECT_TRUE(vfile->isExplicit);

    EXPECT_TRUE(tree.HasExplicitDescendant(vdrive));
    vfile->isExplicit = false;
    EXPECT_FALSE(tree.HasExplicitDescendant(vdrive));
    EXPECT_FALSE(tree.IsUnderIncludedAncestor(vfile));
    // The included flag of an ancestor is enough here; the drive is given no entry.
    vdrive->included = true;
    EXPECT_TRUE(tree.IsUnderIncludedAncestor(vfile));
    tree.GetRoot()->included = true;
    EXPECT_FALSE(tree.IsUnderIncludedAncestor(Group(tree, kNodeHardDisks))) << "root not counted";
}

// The direction matters only for drives. Folders and files become virtual in both passes, while
// the node the call starts from and network resources keep their kinds.
TEST(SettingsTree, MapKinds) {
    for (const bool to_virtual : {false, true}) {
        CSettingsTree tree = Model();
        const NodePtr hard = Group(tree, kNodeHardDisks);
        const NodePtr folder = Add(hard->children[0], kNodeFolder, L"dir", false, false);
        const NodePtr file = Add(folder, kNodeFile, L"f", false, false);
        const NodePtr resource = Add(folder, kNodeNetworkResource, L"r", false, false);
        tree.MapKinds(hard, to_virtual);
        EXPECT_EQ(hard->kind, kNodeHardDisks);
        EXPECT_EQ(hard->children[0]->kind, to_virtual ? kNodeVirtualDrive : kNodeFixedDrive);
        EXPECT_EQ(folder->kind, kNodeVirtualFolder);
        EXPECT_EQ(file->kind, kNodeVirtualFile);
        EXPECT_EQ(resource->kind, kNodeNetworkResource);
    }
}

// A letter is taken when it belongs to a drive of the computer in the tree or to an explicit
// virtual drive. V: is made but has no entry, so it stays free, and so does N:, which the skeleton
// leaves out.
TEST(SettingsTree, FreeDriveLetters) {
    CSettingsTree tree = Model();
    tree.CreateNode(kNodeVirtualDrive, {L"V:"});
    const NodePtr w = tree.CreateNode(kNodeVirtualDrive, {L"w:"});
    w->isExplicit = true;
    struct Case {
        const wchar_t* except;
        std::vector<std::wstring> taken;
        std::vector<std::wstring> free;
    };
    // The exception frees one letter, compared without case: w: releases W:. With no exception
    // five letters are taken, so 26 - 5 = 21 must be free; with one exception it is 22.
    const Case cases[] = {
        {L"", {L"C:", L"D:", L"E:", L"F:", L"W:"}, {L"A:", L"N:", L"V:", L"Z:"}},
        {L"D:", {L"C:", L"E:", L"F:", L"W:"}, {L"D:", L"V:"}},
        {L"w:", {L"C:", L"D:", L"E:", L"F:"}, {L"W:"}},
    };
    for (const Case& c : cases) {
        const std::set<std::wstring> free = tree.FreeDriveLetters(c.except);
        for (const auto& name : c.taken) EXPECT_EQ(free.count(name), 0u) << c.except << name;
        for (const auto& name : c.free) EXPECT_EQ(free.count(name), 1u) << c.except << name;
        // The size catches wrong letters that the short free and taken lists do not name.
        EXPECT_EQ(free.size(), 26u - c.taken.size()) << c.except;
    }
}

// The calls add to the list and do not clear it, so V: stays in front. Of the hard disks only the
// explicit d: is added, in its own spelling, and V: does not appear twice.
TEST(SettingsTree, CollectGroupChildren) {
    CSettingsTree tree = Model();
    const NodePtr hard = Group(tree, kNodeHardDisks);
    hard->children[1]->isExplicit = true;  // d:
    tree.CreateNode(kNodeVirtualDrive, {L"V:"});
    std::vector<std::pair<long, std::wstring>> list{{kNodeFixedDrive, L"V:"}};
    tree.CollectGroupChildren(list, kNodeHardDisks);
    tree.CollectGroupChildren(list, kNodeVirtualDrives);
    tree.CollectGroupChildren(list, kNodeSystemMemory);  // absent for on-access
    const std::vector<std::pair<long, std::wstring>> want{{kNodeFixedDrive, L"V:"},
                                                          {kNodeFixedDrive, L"d:"}};
    EXPECT_EQ(list, want);
}

// The numbers depend on the form: kind 18 is area type 8 on access, 11 on demand and 1 for NetApp.
// Zero means the form has no such area.
TEST(SettingsTree, AreaTypeMappings) {
    struct Case {
        long kind;
        LONG on_access, on_demand, net_app;
    };
    // Several kinds share one type, so going there and back need not return the same kind: kind 1
    // gives type 4 on access, and type 4 gives kind 15.
    const Case cases[] = {
        {1, 4, 4, 3},   {15, 4, 4, 3},  {2, 3, 3, 2},  {14, 3, 3, 2}, {3, 2, 2, 0},
        {4, 2, 2, 0},   {5, 2, 2, 0},   {13, 2, 2, 0}, {19, 2, 2, 0}, {6, 1, 1, 0},
        {7, 5, 5, 0},   {8, 6, 6, 0},   {9, 7, 7, 0},  {10, 0, 9, 0}, {11, 0, 8, 0},
        {12, 0, 10, 0}, {18, 8, 11, 1}, {16, 0, 0, 0}, {17, 0, 0, 0}, {0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AreaTypeFromKind(c.kind, ScopeForm::kOnAccess), c.on_access) << c.kind;
        EXPECT_EQ(AreaTypeFromKind(c.kind, ScopeForm::kOnDemand), c.on_demand) << c.kind;
        EXPECT_EQ(AreaTypeFromKind(c.kind, ScopeForm::kNetApp), c.net_app) << c.kind;
    }
    struct Reverse {
        ScopeForm form;
        std::vector<long> kinds;  // for area types 0, 1, 2, ...
    };
    // The index in each list is the area type. The closing 0 is the first type past the end of the
    // form, so an unknown type gives 0 and not a neighbour's kind.
    const Reverse reverses[] = {
        {ScopeForm::kOnAccess, {0, 6, 13, 14, 15, 7, 8, 9, 18, 0}},
        {ScopeForm::kOnDemand, {0, 6, 13, 14, 15, 7, 8, 9, 11, 10, 12, 18, 0}},
        {ScopeForm::kNetApp, {0, 18, 14, 15, 0}},
    };
    for (const Reverse& r : reverses) {
        for (std::size_t type = 0; type < r.kinds.size(); ++type) {
            EXPECT_EQ(KindFromAreaType(static_cast<LONG>(type), r.form), r.kinds[type])
                << "type " << type;
        }
        EXPECT_EQ(KindFromAreaType(-1, r.form), 0);
    }
}

// Only explicit nodes become entries; the virtual-drive group never, the network group not for
// on-demand tasks.
TEST(SettingsTree, Export) {
    CSettingsTree tree = Model(kOnDemand);
    const NodePtr folder = tree.CreateNode(kNodeFolder, {L"C:", L"dir"});
    folder->isExplicit = true;
    {
        Orvex::Settings::OdsSettings ods;
        // An entry is already in the list before the export. It must be gone afterwards, so
        // exporting into used settings replaces the scope and does not add to it.
        ods.ScanScope.value.push_back(boost::make_shared<Orvex::Settings::OdsSettings::ScanArea>());
        tree.ExportOnDemand(ods);
        EXPECT_TRUE(ods.ScanScope.value.empty()) << "an unchecked folder is no scan area";
        ASSERT_EQ(ods.ExcludedFromScanScope.value.size(), 1u);
        EXPECT_EQ(ods.ExcludedFromScanScope.value[0]->AreaType, 3);
        EXPECT_EQ(ods.ExcludedFromScanScope.value[0]->AreaName, L"C:\\dir\\");
    }
    tree.GetRoot()->isExplicit = true;
    tree.GetRoot()->included = true;
    // Each form gets its own limit, 3, 4 and 5, so an export that read the settings of another
    // form would show the wrong number.
    tree.GetRoot()->settings.onDemand.TimeLimit.value = 3;
    tree.GetRoot()->settings.onAccess.TimeLimit = 4;
    tree.GetRoot()->settings.netApp.TimeLimit = 5;
    Group(tree, kNodeVirtualDrives)->isExplicit = true;
    Group(tree, kNodeNetworkPlaces)->isExplicit = true;
    Group(tree, kNodeNetworkPlaces)->included = true;
    // Made under the network group, the share is included from the start. Setting the entry is
    // enough to turn it into a scan area and not an exclusion.
    const NodePtr share = tree.CreateNode(kNodeNetworkResource, {L"\\\\srv\\share"});
    share->isExplicit = true;

    Orvex::Settings::OdsSettings ods;
    tree.ExportOnDemand(ods);
    ASSERT_EQ(ods.ScanScope.value.size(), 2u);
    EXPECT_EQ(ods.ScanScope.value[0]->AreaType, 1);
    EXPECT_EQ(ods.ScanScope.value[0]->ScanSettings.TimeLimit.value, 3u);
    EXPECT_EQ(ods.ScanScope.value[1]->AreaType, 11);
    EXPECT_EQ(ods.ScanScope.value[1]->AreaName, L"\\\\srv\\share");

    Orvex::Settings::OasSettings oas;
    // The model was built for an on-demand task, yet the other exports work on it too: the method
    // called chooses the form, not the type given to Init. The entries come parent first: root,
    // network group, share.
    tree.ExportOnAccess(oas);
    ASSERT_EQ(oas.ScanScope.value.size(), 3u);
    EXPECT_EQ(oas.ScanScope.value[0]->ScanSettings.TimeLimit, 4u);
    EXPECT_EQ(oas.ScanScope.value[1]->AreaType, 7) << "the network group";
    EXPECT_EQ(oas.ScanScope.value[2]->AreaType, 8);
    EXPECT_EQ(oas.ExcludedFromScanScope.value.size(), 1u);

    Orvex::Settings::NetAppMonitorSettings net_app;
    tree.ExportNetApp(net_app);
    ASSERT_EQ(net_app.ScanScope.value.size(), 3u);
    EXPECT_EQ(net_app.ScanScope.value[0]->ScanSettings.TimeLimit, 5u);
    EXPECT_EQ(net_app.ScanScope.value[2]->AreaType, 1);
}

// Names compare exactly: a case variant is another template.
TEST(SettingsTree, TemplatesReplacedByExactName) {
    CSettingsTree tree = Model();
    tree.AddOrReplaceTemplate({kOnAccess, L"Шаблон", L"первый", {}});
    tree.AddOrReplaceTemplate({kOnAccess, L"шаблон", L"другой", {}});
    // The replacement keeps its place in the list. That matters because ApplyTemplate picks a
    // template by its index.
    tree.AddOrReplaceTemplate({kOnAccess, L"Шаблон", L"второй", {1}});
    ASSERT_EQ(tree.GetTemplates().size(), 2u);
    EXPECT_EQ(tree.GetTemplates()[0]->Description, L"второй");
    EXPECT_EQ(tree.GetTemplates()[0]->Settings, std::vector<unsigned char>{1});
    EXPECT_EQ(tree.GetTemplates()[1]->Description, L"другой");
}

// ApplyTemplate returns true once the template and the node are found, even when the bytes cannot
// be read. A failed read shows only in the node's settings, which stay as they were.
TEST(SettingsTree, ApplyTemplatePerTaskType) {
    Orvex::Settings::OasScanSettings oas;
    oas.TimeLimit = 31;
    Orvex::Settings::OdsScanSettings ods;
    ods.TimeLimit.value = 32;
    Orvex::Settings::NetAppScanSettings net_app;
    net_app.TimeLimit = 33;
    struct Case {
        LONG task_type;
        std::vector<unsigned char> bytes;
        bool applied;
        std::function<ULONG(const SettingsGroup&)> limit;
    };
    const auto oas_limit = [](const SettingsGroup& g) { return g.onAccess.TimeLimit; };
    const auto ods_limit = [](const SettingsGroup& g) { return g.onDemand.TimeLimit.value; };
    const auto net_app_limit = [](const SettingsGroup& g) { return g.netApp.TimeLimit; };
    // Cutting off the last three bytes leaves a record that begins well and ends too early, so
    // this tests a read that fails part way and not only an empty one.
    std::vector<unsigned char> damaged = TemplateBytes(oas);
    damaged.resize(damaged.size() - 3);
    // The task type decides which record is read. On-demand bytes in an on-access template are not
    // applied, and neither is a valid on-demand record under 0x2002.
    const Case cases[] = {
        {kOnAccess, TemplateBytes(oas), true, oas_limit},
        {kOnDemand, TemplateBytes(ods), true, ods_limit},
        {kNetApp, TemplateBytes(net_app), true, net_app_limit},
        {kOnAccess, damaged, false, oas_limit},
        {kOnAccess, TemplateBytes(ods), false, oas_limit},
        {kOnAccess, {}, false, oas_limit},
        {0x2002, TemplateBytes(ods), false, ods_limit},
    };
    for (const Case& c : cases) {
        CSettingsTree tree = Model(c.task_type);
        tree.AddOrReplaceTemplate({c.task_type, L"t", L"", c.bytes});
        const ComponentPath path{L"C:", L"dir"};
        // The node's own settings before: what a failed read leaves.
        const NodePtr node = tree.CreateNode(kNodeFolder, path);
        ASSERT_NE(node, nullptr);
        // All three forms get 77, so whichever limit the case reads, 77 means nothing was applied.
        node->settings.onAccess.TimeLimit = 77;
        node->settings.onDemand.TimeLimit.value = 77;
        node->settings.netApp.TimeLimit = 77;
        ASSERT_TRUE(tree.ApplyTemplate(0, kNodeFolder, path)) << c.task_type;
        EXPECT_EQ(tree.FindNode(kNodeFolder, path), node);
        // The sum gives the value stored for each type: 31 on access, 31 + 1 = 32 on demand and 31
        // + 2 = 33 for NetApp.
        EXPECT_EQ(
            c.limit(node->settings),
            c.applied ? 31u + (c.task_type == kOnDemand) + 2u * (c.task_type == kNetApp) : 77u)
            << c.task_type << " " << c.bytes.size();
        EXPECT_FALSE(tree.ApplyTemplate(1, kNodeFolder, path)) << "no second template";
        EXPECT_FALSE(tree.ApplyTemplate(0, kNodePlaceholder, path));
    }
}
