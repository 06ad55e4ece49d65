// Change detection of edited task settings (areas and exclusions in any order, counted as
// multisets) and the state check of on-demand tasks over a stand-in task-list cache.
#include "settings/settings_change.h"

#include "scan_field_flips.h"

#include "datastruct/task_types.h"

#include <boost/smart_ptr/make_shared.hpp>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace Orvex::Settings;
using settings_testing::Own;

// Makes an area of its own on the heap with the type and name set; the remaining fields keep their
// defaults. The area type comes from the settings record, so one helper serves the three task
// kinds.
template <class Settings>
boost::shared_ptr<typename Settings::ScanArea> Area(LONG type, std::wstring name) {
    auto area = boost::make_shared<typename Settings::ScanArea>();
    area->AreaType = type;
    area->AreaName = std::move(name);
    return area;
}

// The exclusion type is left at its default, which the case with another exclusion type relies on
// to make a difference.
template <class Settings>
boost::shared_ptr<typename Settings::ExcludedFromScanArea> Excluded(std::wstring name) {
    auto area = boost::make_shared<typename Settings::ExcludedFromScanArea>();
    area->AreaName = std::move(name);
    return area;
}

// Areas A, B, C (C with its own scan settings) and exclusions X, Y, in the own lists.
template <class Settings>
Settings Sample() {
    Settings s;
    s.ScanScope.value = {Area<Settings>(kAreaMyComputer, L"A"), Area<Settings>(0, L"B"),
                         Area<Settings>(0, L"C")};
    // Gives C a setting that A and B do not have, so pairing areas by name alone is not enough.
    Own(s.ScanScope.value[2]->ScanSettings.UseSizeLimit) = false;
    s.ExcludedFromScanScope.value = {Excluded<Settings>(L"X"), Excluded<Settings>(L"Y")};
    return s;
}

// One edit and the answers expected after it.
template <class Settings>
struct Case {
    const char* label;
    std::function<void(Settings&)> edit;  // applied to a copy of the sample
    bool equivalent;
    // Takes the value of the member before it unless a case names its own, so it must stay
    // declared after it. The cases that differ outside the lists give it as true.
    bool sameScope = equivalent;  // the scope lists alone compared
};

// The edits shared by the three settings types. An edit starts from areas [A, B, C] and exclusions
// [X, Y].
template <class Settings>
std::vector<Case<Settings>> Cases() {
    using List = SharedList<typename Settings::ScanArea>;
    return {
        {"unchanged", [](Settings&) {}, true},
        {"three areas in another order",
         [](Settings& s) {
             // Turns [A, B, C] into [C, A, B], so no area keeps its place and a comparison by
             // index fails at the first. The new list is complete before it is assigned, so
             // reading from the old one through the reference is fine.
             auto& l = s.ScanScope.value;
             s.ScanScope.value = List{l[2], l[0], l[1]};
         },
         true},
        {"exclusions swapped",
         [](Settings& s) {
             std::swap(s.ExcludedFromScanScope.value[0], s.ExcludedFromScanScope.value[1]);
         },
         true},
        {"one area's scan settings differ, areas reordered",
         [](Settings& s) {
             // The swap touches A and B, so index 2 is still C, whose flag now goes from false to
             // true.
             std::swap(s.ScanScope.value[0], s.ScanScope.value[1]);
             Own(s.ScanScope.value[2]->ScanSettings.UseSizeLimit) = true;
         },
         false},
        {"an area renamed", [](Settings& s) { s.ScanScope.value[1]->AreaName = L"b"; }, false},
        {"an area described", [](Settings& s) { s.ScanScope.value[1]->AreaDesc = L"B"; }, false},
        {"an area dropped", [](Settings& s) { s.ScanScope.value.pop_back(); }, false},
        {"an exclusion of another type",
         [](Settings& s) { s.ExcludedFromScanScope.value[0]->AreaType = kAreaSharedFolders; },
         false},
        {"an area repeated in place of another",
         [](Settings& s) {
             // Gives [A, A, C] against [A, B, C]. The sizes match and each edited area has an
             // equal in the sample, so a search that does not use up its partners would miss that
             // B is left over.
             s.ScanScope.value[1] =
                 boost::make_shared<typename Settings::ScanArea>(*s.ScanScope.value[0]);
         },
         false},
        {"an exclusion repeated in place of another",
         [](Settings& s) {
             s.ExcludedFromScanScope.value[1] =
                 boost::make_shared<typename Settings::ExcludedFromScanArea>(
                     *s.ExcludedFromScanScope.value[0]);
         },
         false},
        {"locked to a policy list holding the same areas in another order",
         [](Settings& s) {
             // The policy list becomes [B, C, A] while the own list is emptied. The result can be
             // equal only if a locked field is compared by its policy list. The list is built
             // before the clear because the reference points at the own list.
             auto& l = s.ScanScope.value;
             s.ScanScope.policyValue = List{l[1], l[2], l[0]};
             s.ScanScope.value.clear();
             s.ScanScope.locked = true;
         },
         true},
        {"locked to a policy list of other areas",
         [](Settings& s) {
             // The own list is unchanged here, so the difference shows only when the lock is taken
             // into account.
             s.ScanScope.policyValue = List{Area<Settings>(0, L"D")};
             s.ScanScope.locked = true;
         },
         false},
        {"UseNubis differs, areas identical", [](Settings& s) { s.UseNubis.value = true; }, false,
         true},
        {"a locked field differs in force",
         [](Settings& s) {
             // The own value stays as it was; lock and policy value together change what applies.
             s.UseHeuristicAnalyzer.policyValue = false;
             s.UseHeuristicAnalyzer.locked = true;
         },
         false, true},
    };
}

// Catches an order-sensitive comparison, a comparison that misses a field besides the lists, and
// the pairing fault that takes [A, A] for [A, B]: both directions are checked.
template <class Settings>
void ExpectCases() {
    const Settings sample = Sample<Settings>();
    for (const auto& c : Cases<Settings>()) {
        // The edits write through the item pointers, so the copy must have items of its own. If it
        // shared them, renaming an area would rename it in the sample as well and the two would
        // compare equal.
        Settings edited = sample;
        c.edit(edited);
        EXPECT_EQ(SettingsEquivalent(edited, sample), c.equivalent) << c.label;
        EXPECT_EQ(SettingsEquivalent(sample, edited), c.equivalent) << c.label << ", reversed";
        // Compares the two scope lists apart from the rest, which shows whether a difference came
        // from them or from another field.
        EXPECT_EQ(ScopeEquivalent(edited, sample), c.sameScope) << c.label << ", scope";
        EXPECT_EQ(ScopeEquivalent(sample, edited), c.sameScope) << c.label << ", scope reversed";
    }
}

// Runs the whole table for one settings type; the label in a failure message names the case.
TEST(SettingsEquivalent, OnDemand) { ExpectCases<OdsSettings>(); }
TEST(SettingsEquivalent, OnAccess) { ExpectCases<OasSettings>(); }
TEST(SettingsEquivalent, NetApp) { ExpectCases<NetAppMonitorSettings>(); }

// Catches a comparison that changes the records it is given.
TEST(SettingsEquivalent, LeavesItsArgumentsAlone) {
    const OdsSettings first = Sample<OdsSettings>();
    OdsSettings second = first;
    // Leaves [C, B, A], so the comparison has to look for partners and has a reason to reorder.
    std::swap(second.ScanScope.value[0], second.ScanScope.value[2]);
    // Plain pointers that remember which object stands first. They are taken after the swap and
    // own nothing; the records outlive them.
    const auto* first_area = first.ScanScope.value[0].get();
    const auto* second_area = second.ScanScope.value[0].get();
    EXPECT_TRUE(SettingsEquivalent(first, second));
    // Comparing addresses catches a list sorted in place as well as items replaced by equal
    // copies.
    EXPECT_EQ(first.ScanScope.value[0].get(), first_area);
    EXPECT_EQ(second.ScanScope.value[0].get(), second_area);
    EXPECT_EQ(second.ScanScope.value[0]->AreaName, L"C");
}

// The connection's task-list cache as far as the check reads it: task types with their statuses.
class TaskListStandIn : public ITaskListCache {
public:
    explicit TaskListStandIn(std::vector<std::pair<Orvex::TaskType, HRESULT>> tasks)
        : tasks_(std::move(tasks)) {}

    // Hands out the status of the tasks whose type contains the whole mask. With a mask of 0x2000,
    // for example, type 0x2001 passes and 0x1001 does not. Entries are appended, so what the
    // caller's vector already holds stays.
    void GetTasksByTypeMask(DWORD type_mask,
                            std::vector<TaskListCacheEntry>& entries) const override {
        ++calls;
        asked_mask = type_mask;
        for (const auto& [type, status] : tasks_) {
            if ((static_cast<DWORD>(type) & type_mask) == type_mask) entries.push_back({status});
        }
    }

    mutable int calls = 0;
    mutable DWORD asked_mask = 0;

private:
    std::vector<std::pair<Orvex::TaskType, HRESULT>> tasks_;
};

// Catches a check that looks at tasks of other groups, compares the whole HRESULT (severity
// included) or only one of facility and code, or asks for another group.
TEST(CheckOnDemandTaskStates, FindsTheBlockingStatus) {
    using Orvex::TaskType;
    // The top bit is the severity, 4 the facility and 9 the code. The cast is needed because
    // HRESULT is signed and the literal does not fit a positive one.
    const HRESULT blocked = static_cast<HRESULT>(0x80040009);
    // A task blocks when facility and code match and severity plays no part. 0x00040009 therefore
    // blocks like 0x80040009, while 0x80070009 has facility 7. In 0x90040009 the 13-bit facility
    // is 0x1004, so a check that masks off its upper bit would wrongly find 4.
    struct Case {
        const char* label;
        std::vector<std::pair<TaskType, HRESULT>> tasks;
        bool expected;
    } const cases[] = {
        {"no tasks", {}, true},
        {"no on-demand tasks",
         {{TaskType::OnAccess, blocked}, {TaskType::UpdateBases, blocked}},
         true},
        {"on-demand task blocked",
         {{TaskType::OnAccess, S_OK}, {TaskType::OnDemand, blocked}},
         false},
        {"success severity", {{TaskType::ScanQuarantine, static_cast<HRESULT>(0x00040009)}}, false},
        {"facility 4, another code",
         {{TaskType::OnDemand, static_cast<HRESULT>(0x8004000A)}},
         true},
        {"code 9, another facility",
         {{TaskType::OnDemand, static_cast<HRESULT>(0x80070009)}},
         true},
        {"facility bits above 12 set",
         {{TaskType::OnDemand, static_cast<HRESULT>(0x90040009)}},
         true},
        {"every on-demand task fine",
         {{TaskType::OnDemand, S_OK}, {TaskType::RuleGenerator, E_FAIL}},
         true},
    };
    for (const Case& c : cases) {
        const TaskListStandIn cache(c.tasks);
        EXPECT_EQ(CheckOnDemandTaskStates(cache), c.expected) << c.label;
        // One query has to be enough; the mask checked next shows that it asked for the on-demand
        // group and did not filter a wider answer itself.
        EXPECT_EQ(cache.calls, 1);
        EXPECT_EQ(cache.asked_mask, Orvex::kTaskGroupOnDemand);
    }
}

}  // namespace
