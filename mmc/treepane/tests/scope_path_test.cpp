// Area paths as component lists, administrative shares, unique names among the items of a real
// tree view, and the scan-settings policy made from an area's locks and applied back.
#include "scope_path.h"

#include "area_node_kind.h"
#include "scan_policy_helpers.h"

#include "controls/common_controls.h"
#include "controls/tree_view.h"
#include "user/window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace Orvex::TreePane;
using Orvex::Settings::OdsScanSettings;
using Orvex::Settings::ScanSettingsPolicy;

// Checks the text rules for area paths and child names with tables of input and expected output,
// and the settings conversion with a round trip from settings to policy, to fresh settings and
// back to a policy. Split marks the running test as failed when SplitPath refuses the text but
// still returns the path, so a table goes on to its next row. NamedChildren owns the tree view
// window of one naming row, and its items live as long as the object does.
ComponentPath Split(const wchar_t* text) {
    ComponentPath path;
    EXPECT_TRUE(SplitPath(text, path));
    return path;
}

// A tree view with one parent item and the given children.
class NamedChildren {
public:
    // InitCommonControls registers the tree view class, so it has to run before CreateWindowExW.
    // The parent item goes in before the names because its handle is what places them one level
    // down.
    explicit NamedChildren(const std::vector<std::wstring>& names) {
        InitCommonControls();
        tree_ = CreateWindowExW(0, WC_TREEVIEWW, L"", WS_POPUP, 0, 0, 200, 300, nullptr, nullptr,
                                nullptr, nullptr);
        parent_ = Insert(L"Мой компьютер", TVI_ROOT);
        for (const std::wstring& name : names) Insert(name.c_str(), parent_);
    }
    ~NamedChildren() { DestroyWindow(tree_); }
    // The destructor destroys the window, so a copy would end with the same handle destroyed
    // twice.
    NamedChildren(const NamedChildren&) = delete;
    NamedChildren& operator=(const NamedChildren&) = delete;

    std::wstring Unique(const wchar_t* base, long kind) const {
        return MakeUniqueChildName(tree_, parent_, base, kind);
    }
    HWND tree() const { return tree_; }

private:
    HTREEITEM Insert(const wchar_t* text, HTREEITEM parent) {
        TVINSERTSTRUCTW insert{};
        insert.hParent = parent;
        insert.hInsertAfter = TVI_LAST;
        // The mask covers text alone, so the items carry no kind or state and the naming rows
        // differ only in their texts. The cast is needed because pszText is not const; an insert
        // just reads it.
        insert.item.mask = TVIF_TEXT;
        insert.item.pszText = const_cast<wchar_t*>(text);
        return reinterpret_cast<HTREEITEM>(
            SendMessageW(tree_, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&insert)));
    }

    HWND tree_ = nullptr;
    HTREEITEM parent_ = nullptr;
};

}  // namespace

TEST(ScopePath, Split) {
    struct Case {
        const wchar_t* text;
        ComponentPath want;
    };
    // Separators of both sorts split, and empty pieces are dropped: "/a\\b/" gives "a" and "b".
    // Two leading backslashes keep the whole text as one component, while a single leading one is
    // dropped like the rest.
    const Case cases[] = {
        {L"C:\\dir//file", {L"C:", L"dir", L"file"}},
        {L"\\\\server\\share\\dir", {L"\\\\server\\share\\dir"}},
        {L"C:\\", {L"C:"}},
        {L"", {}},
        {L"/a\\\\b/", {L"a", L"b"}},
        {L"\\single", {L"single"}},
    };
    for (const Case& c : cases) EXPECT_EQ(Split(c.text), c.want) << c.text;
    ComponentPath kept{L"old"};
    EXPECT_FALSE(SplitPath(nullptr, kept));
    EXPECT_TRUE(kept.empty()) << "cleared before the null text is refused";
}

TEST(ScopePath, JoinCompareAndClassify) {
    EXPECT_EQ(JoinPath({L"C:", L"dir", L"a.txt"}), L"C:\\dir\\a.txt");
    EXPECT_EQ(JoinPath({}), L"");
    // An empty component still gets its separator, so joining does not simply undo splitting: {"",
    // "x"} joins to "\x", and a text of that form splits to {"x"}.
    EXPECT_EQ(JoinPath({L"", L"x"}), L"\\x");

    EXPECT_TRUE(PathsEqual({L"c:", L"Dir"}, {L"C:", L"DIR"}));
    EXPECT_TRUE(PathsEqual({}, {}));
    EXPECT_FALSE(PathsEqual({L"C:"}, {L"C:", L"x"}));
    EXPECT_FALSE(PathsEqual({L"C:", L"a"}, {L"C:", L"b"}));

    struct Drive {
        ComponentPath path;
        bool drive;
    };
    // A drive is one component of exactly a Latin letter and a colon. "C:\" fails for its third
    // character, "Я:" for its letter and {"C:", "x"} for its second component.
    const Drive drives[] = {{{L"C:"}, true},   {{L"z:"}, true},    {{L"C:", L"x"}, false},
                            {{L"1:"}, false},  {{L"C:\\"}, false}, {{}, false},
                            {{L"CC:"}, false}, {{L"Я:"}, false}};
    for (const Drive& d : drives) {
        EXPECT_EQ(IsDriveOnlyPath(d.path), d.drive) << JoinPath(d.path);
    }

    EXPECT_TRUE(IsUncPath(L"\\\\srv"));
    EXPECT_FALSE(IsUncPath(L"\\srv"));
    // The casts choose between the wide and the narrow overload, which a plain nullptr would leave
    // ambiguous. Null text counts as not UNC in both.
    EXPECT_FALSE(IsUncPath(static_cast<const wchar_t*>(nullptr)));
    EXPECT_TRUE(IsUncPath("\\\\srv\\x"));
    EXPECT_FALSE(IsUncPath("C:\\"));
    EXPECT_FALSE(IsUncPath(static_cast<const char*>(nullptr)));
    EXPECT_TRUE(IsUncComponentPath({L"\\\\srv\\share"}));
    EXPECT_FALSE(IsUncComponentPath({}));
    EXPECT_FALSE(IsUncComponentPath({L"C:", L"\\\\srv"}));
}

TEST(ScopePath, AdminSharePathToLocal) {
    struct Case {
        const wchar_t* path;
        const wchar_t* prefix;
        const wchar_t* want;
    };
    // The prefix is matched without regard to case and must be followed by a letter and "$":
    // "\\srv\d$\x" with "\\SRV" loses the prefix, "d$" becomes "d:" and the result is "d:\x". A
    // bare share gets the root's backslash. With another server, no "$", a path shorter than the
    // prefix or an empty prefix, the path comes back unchanged.
    const Case cases[] = {
        {L"\\\\srv\\d$\\x", L"\\\\SRV", L"d:\\x"},
        {L"\\\\NAME\\C$\\dir\\x", L"\\\\name", L"C:\\dir\\x"},
        {L"\\\\NAME\\C$", L"\\\\NAME", L"C:\\"},
        {L"\\\\NAME\\C$\\", L"\\\\NAME", L"C:\\"},
        {L"\\\\srv\\share\\x", L"\\\\srv", L"\\\\srv\\share\\x"},
        {L"\\\\other\\C$\\x", L"\\\\srv", L"\\\\other\\C$\\x"},
        {L"\\\\srv\\C", L"\\\\srv", L"\\\\srv\\C"},
        {L"\\\\s", L"\\\\srv", L"\\\\s"},
        {L"\\\\srv\\C$\\x", L"", L"\\\\srv\\C$\\x"},
        {L"anything", L"", L"anything"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AdminSharePathToLocal(c.path, c.prefix), c.want) << c.path << " " << c.prefix;
    }
}

TEST(ScopePath, MakeUniqueChildName) {
    struct Case {
        std::vector<std::wstring> siblings;
        const wchar_t* base;
        long kind;
        const wchar_t* want;
    };
    // Numbers start at 2 and the lowest free one wins: with "Файл", "Файл (2)" and "Файл (4)"
    // taken, the result is "Файл (3)". The comparison respects case. Siblings are compared without
    // trailing separators, and for a UNC folder the number goes before the closing backslash that
    // the result gets.
    const Case cases[] = {
        {{L"Диск"}, L"Новая папка", kNodeFolder, L"Новая папка"},
        {{L"Новая папка", L"Новая папка (2)"}, L"Новая папка", kNodeFolder, L"Новая папка (3)"},
        {{L"новая папка"}, L"Новая папка", kNodeFolder, L"Новая папка"},
        {{}, L"\\\\Путь к объекту", kNodeFolder, L"\\\\Путь к объекту\\"},
        {{L"\\\\Путь к объекту\\"},
         L"\\\\Путь к объекту",
         kNodeFolder,
         L"\\\\Путь к объекту (2)\\"},
        {{L"\\\\Путь к объекту"},
         L"\\\\Путь к объекту",
         kNodeVirtualFolder,
         L"\\\\Путь к объекту (2)\\"},
        {{L"\\\\srv\\f\\"}, L"\\\\srv\\f", kNodeFile, L"\\\\srv\\f (2)"},
        {{L"\\\\srv\\f//"}, L"\\\\srv\\f", kNodeVirtualFile, L"\\\\srv\\f (2)"},
        // A file's base is taken as given: only the siblings lose their separators.
        {{L"\\\\srv\\f"}, L"\\\\srv\\f\\", kNodeFile, L"\\\\srv\\f\\"},
        {{L"\\\\srv\\f/"}, L"\\\\srv\\f/", kNodeFolder, L"\\\\srv\\f (2)\\"},
        {{L"Файл", L"Файл (2)", L"Файл (4)"}, L"Файл", kNodeFile, L"Файл (3)"},
    };
    for (const Case& c : cases) {
        // A new tree for each row keeps the siblings of one row from taking names in the next.
        const NamedChildren tree(c.siblings);
        EXPECT_EQ(tree.Unique(c.base, c.kind), c.want) << c.base;
    }
    const NamedChildren tree({});
    EXPECT_EQ(MakeUniqueChildName(tree.tree(), nullptr, L"x", kNodeFolder), L"");
    EXPECT_EQ(tree.Unique(nullptr, kNodeFolder), L"");
}

// Settings without any lock give a record equal to a new one.
TEST(ScanPolicyHelpers, NoLocksGiveTheDefaultPolicy) {
    EXPECT_EQ(PolicyFromScanSettings(OdsScanSettings{}), ScanSettingsPolicy{});
    OdsScanSettings changed;
    // One field changes its own value and another its policy value; without a lock neither may
    // show in the policy.
    changed.ScanArchived.value = false;
    changed.TimeLimit.policyValue = 5;
    const ScanSettingsPolicy policy = PolicyFromScanSettings(changed);
    EXPECT_EQ(policy, ScanSettingsPolicy{});
    EXPECT_FALSE(policy.HasMandatoryField());
}

// Each locked field becomes mandatory at its policy value; applied to a fresh copy the policy
// gives back the same locks and policy values.
TEST(ScanPolicyHelpers, LocksRoundTrip) {
    OdsScanSettings settings;
    // The first value is the field's own and the second the policy's: the policy below must carry
    // false here, and 15 rather than 60 for TimeLimit.
    settings.ScanArchived = {true, false};
    settings.ScanArchived.locked = true;
    settings.TimeLimit = {60, 15};
    settings.TimeLimit.locked = true;
    settings.ScanExtensionMasks.policyValue = {L"*.exe", L"*.dll"};
    settings.ScanExtensionMasks.locked = true;
    settings.ScanOleMode.policyValue = 3;
    settings.ScanOleMode.locked = true;
    settings.InfectedFirstAction.policyValue.ActionType = 5;
    settings.InfectedFirstAction.locked = true;
    settings.ScanSubfiles.policyValue = false;  // not locked: not carried

    const ScanSettingsPolicy policy = PolicyFromScanSettings(settings);
    EXPECT_TRUE(policy.ScanArchived.mandatory);
    EXPECT_FALSE(policy.ScanArchived.value);
    // A lock turns into the mandatory flag alone; the two other flags stay clear.
    EXPECT_FALSE(policy.ScanArchived.keepOwnValue);
    EXPECT_FALSE(policy.ScanArchived.valueLocked);
    EXPECT_EQ(policy.TimeLimit.value, 15u);
    EXPECT_FALSE(policy.ScanSubfiles.mandatory);

    OdsScanSettings applied;
    applied.ScanSubfiles.locked = true;  // unlocked by a field the policy does not enforce
    ApplyScanSettingsPolicy(applied, policy);
    EXPECT_TRUE(applied.ScanArchived.locked);
    EXPECT_FALSE(applied.ScanArchived.policyValue);
    EXPECT_TRUE(applied.TimeLimit.locked);
    EXPECT_EQ(applied.TimeLimit.policyValue, 15u);
    EXPECT_EQ(applied.ScanExtensionMasks.policyValue, settings.ScanExtensionMasks.policyValue);
    EXPECT_TRUE(applied.ScanOleMode.locked);
    EXPECT_EQ(applied.ScanOleMode.policyValue, 3);
    EXPECT_EQ(applied.InfectedFirstAction.policyValue.ActionType, 5);
    EXPECT_FALSE(applied.ScanSubfiles.locked);
    EXPECT_EQ(applied, settings) << "same effective values";
    // Converting back shows that applying the policy added no lock of its own and removed the one
    // set on ScanSubfiles beforehand.
    EXPECT_EQ(PolicyFromScanSettings(applied), policy);
}

// The task's own fields are never carried, even when an area's settings lock a field that the
// policy also governs for the task.
TEST(ScanPolicyHelpers, TaskFieldsStayDefault) {
    OdsScanSettings settings;
    settings.UseMicrosoftSignChecking.policyValue = false;
    settings.UseMicrosoftSignChecking.locked = true;
    const ScanSettingsPolicy policy = PolicyFromScanSettings(settings);
    EXPECT_FALSE(policy.UseTrustedZoneSettings.mandatory);
    EXPECT_FALSE(policy.UseMicrosoftSignChecking.mandatory);
    EXPECT_FALSE(policy.UseHeuristicAnalyzer.mandatory);
    EXPECT_FALSE(policy.HeuristicAnalyzerLevel.mandatory);
    EXPECT_FALSE(policy.UseNubis.mandatory);
    // Comparing the whole record also covers the fields not named above.
    EXPECT_EQ(policy, ScanSettingsPolicy{});
}
