// The value sets of task descriptors: type values with their groups and export names, category
// and state text ids, and which states count as a run in progress.
#include "datastruct/task_types.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using Orvex::TaskCategory;
using Orvex::TaskType;

// Catches a wrong value, a type in the wrong group, or a wrong or missing export name.
TEST(TaskType, ValuesGroupsAndExportNames) {
    struct Case {
        TaskType type;
        LONG value;
        DWORD group;
        const wchar_t* export_name;  // null: settings files do not name it
    } const cases[] = {
        {TaskType::NetAppMonitor, 513, Orvex::kTaskGroupNetworkStorage, L"NetAppMonitor"},
        {TaskType::ICAPProtection, 514, Orvex::kTaskGroupNetworkStorage, L"ICAPProtection"},
        {TaskType::OnAccess, 4097, Orvex::kTaskGroupRealTimeProtection, L"OnAccess"},
        {TaskType::ScriptChecker, 4098, Orvex::kTaskGroupRealTimeProtection, L"ScriptChecker"},
        {TaskType::WebTrafficMonitor, 4100, Orvex::kTaskGroupRealTimeProtection,
         L"WebTrafficMonitor"},
        {TaskType::MailTrafficMonitor, 4101, Orvex::kTaskGroupRealTimeProtection,
         L"MailTrafficMonitor"},
        {TaskType::NubisService, 4102, Orvex::kTaskGroupRealTimeProtection, nullptr},
        {TaskType::ApplicationControl, 4103, Orvex::kTaskGroupRealTimeProtection, nullptr},
        {TaskType::OnDemand, 8193, Orvex::kTaskGroupOnDemand, L"OnDemand"},
        {TaskType::ScanQuarantine, 8194, Orvex::kTaskGroupOnDemand, L"ScanQuarantine"},
        {TaskType::CheckAppIntegrity, 8195, Orvex::kTaskGroupOnDemand, L"CheckAppIntegrity"},
        {TaskType::RuleGenerator, 8196, Orvex::kTaskGroupOnDemand, nullptr},
        {TaskType::UpdateBases, 16385, Orvex::kTaskGroupUpdate, L"UpdateBases"},
        {TaskType::UpdateComponents, 16386, Orvex::kTaskGroupUpdate, L"UpdateModules"},
        {TaskType::RetranslateUpdates, 16387, Orvex::kTaskGroupUpdate, L"RetranslateUpdates"},
        {TaskType::RollbackBases, 16388, Orvex::kTaskGroupUpdate, L"RollbackBases"},
        {TaskType::TestBases, 16389, Orvex::kTaskGroupUpdate, nullptr},
    };
    const DWORD groups[] = {Orvex::kTaskGroupNetworkStorage, Orvex::kTaskGroupRealTimeProtection,
                            Orvex::kTaskGroupOnDemand, Orvex::kTaskGroupUpdate};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.value);
        EXPECT_EQ(static_cast<LONG>(c.type), c.value);
        for (const DWORD group : groups) {
            EXPECT_EQ((static_cast<DWORD>(c.value) & group) == group, group == c.group)
                << "group " << group;
        }
        const wchar_t* name = Orvex::TaskTypeExportName(c.type);
        if (c.export_name == nullptr) {
            EXPECT_EQ(name, nullptr);
        } else {
            ASSERT_NE(name, nullptr);
            EXPECT_EQ(std::wstring(name), c.export_name);
        }
    }
    EXPECT_EQ(Orvex::TaskTypeExportName(TaskType{0}), nullptr);
    EXPECT_EQ(Orvex::TaskTypeExportName(TaskType{0x2005}), nullptr);
}

// Catches a category shown with another category's text or named wrongly in settings files.
TEST(TaskCategory, TextIdsAndExportNames) {
    struct Case {
        LONG value;
        UINT text_id;
        const wchar_t* export_name;
    } const cases[] = {
        {1, 135, L"SystemLocal"}, {2, 134, L"UserLocal"}, {3, 136, L"Group"},
        {0, 133, nullptr},        {4, 133, nullptr},      {-1, 133, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "category " << c.value);
        EXPECT_EQ(Orvex::TaskCategoryTextId(TaskCategory{c.value}), c.text_id);
        const wchar_t* name = Orvex::TaskCategoryExportName(TaskCategory{c.value});
        EXPECT_EQ(name == nullptr ? std::wstring(L"(none)") : std::wstring(name),
                  c.export_name == nullptr ? L"(none)" : c.export_name);
    }
}

// Catches a state named by its neighbour's text, an unknown state not read as not running, and
// states 1, 5 or 11 to 13 taken for a run in progress.
TEST(TaskState, TextIdsAndRunInProgress) {
    struct Case {
        LONG state;
        UINT text_id;
        bool in_progress;
    } const cases[] = {
        {0, 475, false},  {1, 137, false},  {2, 137, true},   {3, 138, true},
        {4, 139, true},   {5, 140, false},  {6, 141, true},   {7, 142, true},
        {8, 143, true},   {9, 146, true},   {10, 147, true},  {11, 144, false},
        {12, 145, false}, {13, 475, false}, {-1, 475, false}, {100, 475, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Orvex::TaskStateTextId(c.state), c.text_id) << "state " << c.state;
        EXPECT_EQ(Orvex::IsTaskRunInProgress(c.state), c.in_progress) << "state " << c.state;
    }
}

}  // namespace
