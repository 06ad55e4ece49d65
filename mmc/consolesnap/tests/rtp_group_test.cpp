// The real-time protection group against services whose products have other components: which
// task nodes it inserts and its list of them; the refresh kinds that reach the on-access node;
// its name when the resource library's text is empty.
#include "rtp_task_fixture.h"

#include "atl/com_object.h"
#include "consolesnap/module.h"
#include "settings/settings_change.h"

#include "kernel/module_loader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using snapcore_test::Pump;
using snapcore_test::Utf8;

struct ComponentsCase {
    const char* components;
    std::vector<std::string> children;  // the group's children in the scope tree, in order
};

class RtpGroupTest : public snapcore_test::RtpTaskTest,
                     public ::testing::WithParamInterface<ComponentsCase> {
protected:
    RtpGroupTest() : RtpTaskTest(4097) {}
    std::vector<std::string> DaemonArguments() const override {
        return {"--components", GetParam().components};
    }
    // The group's children as the scope tree shows them.
    std::vector<std::string> Children() const {
        const std::string tree = Utf8(view_->DumpScopeTree());
        std::vector<std::string> children;
        bool inGroup = false;
        std::size_t start = 0;
        while (start < tree.size()) {
            std::size_t end = tree.find('\n', start);
            if (end == std::string::npos) end = tree.size();
            const std::string line = tree.substr(start, end - start);
            start = end + 1;
            if (line.find("Постоянная защита") == 4 && line.rfind("  ", 0) == 0) {
                inGroup = true;
                continue;
            }
            if (inGroup && line.rfind("    ", 0) != 0) break;
            if (inGroup) children.push_back(line.substr(6));
        }
        return children;
    }
};

// Catches a child inserted without its component or its task, or a component's child left out;
// the group's list shows what the tree shows.
TEST_P(RtpGroupTest, InsertsTheChildrenOfTheComponentsPresent) {
    EXPECT_EQ(Children(), GetParam().children) << Utf8(view_->DumpScopeTree());
    // Their images among the group's: 10 for the on-access and cloud nodes, 11 for scripts.
    if (const auto* oas = Group().OnAccessNode()) {
        EXPECT_EQ(oas->m_scopeDataItem.nImage, 10);
    }
    if (const auto* sc = Group().ScriptNode()) {
        EXPECT_EQ(sc->m_scopeDataItem.nImage, 11);
    }
    if (const auto* nubis = Group().NubisNode()) {
        EXPECT_EQ(nubis->m_scopeDataItem.nImage, 10);
    }
    ASSERT_EQ(view_->Select(Group().m_scopeDataItem.ID), S_OK);
    Pump();
    const std::string list = Utf8(view_->DumpResultPane());
    for (const std::string& child : GetParam().children) {
        EXPECT_NE(list.find("row | " + child + " |"), std::string::npos) << child << "\n" << list;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Components, RtpGroupTest,
    ::testing::Values(ComponentsCase{"1,3,11",
                                     {"Постоянная защита файлов", "Script checking",
                                      "Защита с использованием облачных технологий"}},
                      ComponentsCase{"1,11",
                                     {"Постоянная защита файлов",
                                      "Защита с использованием облачных технологий"}},
                      ComponentsCase{"3,10", {"Script checking"}},
                      ComponentsCase{"11", {"Защита с использованием облачных технологий"}}),
    // Names that do not change from run to run, so that CTest finds each case again.
    [](const ::testing::TestParamInfo<ComponentsCase>& info) {
        std::string name = "Components";
        for (const char* c = info.param.components; *c != '\0'; ++c) {
            name += *c == ',' ? '_' : *c;
        }
        return name;
    });

class RtpGroupColumnsTest : public snapcore_test::RtpTaskTest {
protected:
    RtpGroupColumnsTest() : RtpTaskTest(4097) {}
    // The group's list shown again after its on-access child.
    std::string ShownGroup() {
        EXPECT_EQ(view_->Select(Group().OnAccessNode()->m_scopeDataItem.ID), S_OK);
        Pump();
        EXPECT_EQ(view_->Select(Group().m_scopeDataItem.ID), S_OK);
        Pump();
        return Utf8(view_->DumpResultPane());
    }
};

// Catches the schedule columns of the group's list left shown while an on-demand task's settings
// failed with code 9 of facility 4, or hidden without that failure.
TEST_F(RtpGroupColumnsTest, ScheduleColumnsFollowTheOnDemandTasks) {
    const std::string before = ShownGroup();
    EXPECT_NE(before.find("| Расписание (125) | Следующий запуск (100)"), std::string::npos)
        << before;
    FailAnOnDemandTask();
    if (HasFatalFailure()) return;
    ASSERT_FALSE(Orvex::Settings::CheckOnDemandTaskStates(Impl().GetTaskListCache()));
    const std::string after = ShownGroup();
    // Inserted hidden (HIDE_COLUMN), as a console that keeps the person's columns expects.
    EXPECT_NE(after.find("| Время запуска (120) | Расписание (-4) | Следующий запуск (-4)"),
              std::string::npos)
        << after;
}

class RtpRefreshTest : public snapcore_test::RtpTaskTest {
protected:
    RtpRefreshTest() : RtpTaskTest(4097) {}
};

// Catches a refresh of one kind reaching another child: kind 10 rebuilds the shown on-access
// editor (a new control); the group's own 5, the cloud kind 13 for its node not shown and
// unknown kinds leave it; the script-checking kind 11 selects that node, as its refresh does.
TEST_F(RtpRefreshTest, EachKindReachesItsChild) {
    Orvex::COASNode* oas = Group().OnAccessNode();
    Orvex::CSCNode* sc = Group().ScriptNode();
    ASSERT_NE(oas, nullptr);
    ASSERT_NE(sc, nullptr);
    ASSERT_EQ(view_->Select(oas->m_scopeDataItem.ID), S_OK);
    Pump();
    IConsole* console = static_cast<Orvex::SnapInConsoleBase*>(snapin_)->m_spConsole.get();
    for (const int kind : {5, 12, 13, 14, 0}) {
        const platform::com_ptr<IUnknown> before = view_->Control();
        ASSERT_TRUE(before);
        Group().RefreshView(console, kind);
        Pump();
        EXPECT_EQ(view_->Control().get(), before.get()) << "kind " << kind;
        EXPECT_EQ(view_->Selection(), oas->m_scopeDataItem.ID) << "kind " << kind;
    }
    const platform::com_ptr<IUnknown> before = view_->Control();
    Group().RefreshView(console, 10);
    Pump();
    ASSERT_TRUE(view_->Control());
    EXPECT_NE(view_->Control().get(), before.get()) << "the editor made anew";
    Group().RefreshView(console, 11);
    Pump();
    EXPECT_EQ(view_->Selection(), sc->m_scopeDataItem.ID);
}

// Catches the group named by an empty text 108 of the resource library: it keeps "Real-time",
// and takes the text when there is one.
TEST(RtpGroupName, EmptyTextKeepsTheBuiltInName) {
    const std::string library = BLANK_DESCRIPTION_LIBRARY;
    const HMODULE blank = LoadLibraryW(std::wstring(library.begin(), library.end()).c_str());
    ASSERT_NE(blank, nullptr);
    const HINSTANCE before = _pAtlModule->SetResourceInstance(blank);
    EXPECT_EQ(LoadText(108), L"");
    {
        Orvex::CRTPNode group;
        EXPECT_EQ(std::wstring(group.GetColumnText(0)), L"Real-time");
    }
    _pAtlModule->SetResourceInstance(before);
    FreeLibrary(blank);
    Orvex::CRTPNode group;
    EXPECT_EQ(std::wstring(group.GetColumnText(0)), L"Постоянная защита");
}

}  // namespace
