// The result report of the settings wizards: the outcome of an answer as a table, the items and
// their texts, states and icons as tree dumps, and the marking by the service's policies.
#include "policy_keys.h"
#include "report_test_support.h"
#include "result_report_builder.h"
#include "snapcore_test_support.h"

#include "basalt/serialization/stldt_container.h"
#include "connector/connector.h"
#include "datastruct/variant_helpers.h"
#include "settings_export/import_export_struct_ser.h"
#include "ui_host/describe.h"

#include "com/owners.h"
#include "controls/tree_view.h"
#include "user/window.h"

#include <boost/smart_ptr/make_shared.hpp>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

namespace S = Orvex::Settings;
using Orvex::ResultReportBuilder;
using report_test::Inserted;
using report_test::MandatoryFirst;
using report_test::PolicyVariant;
using settings_testing::PolicyKey;

// Checks how ResultReportBuilder judges a serialized import or export answer and what it shows of
// it. Results makes up the answer, Variant packs it into the form the builder takes, and Request
// says whether user permissions were asked for. Marking depends on a policy collector shared with
// the builder and, for tasks, on the task list of the connection, which AddTask fills. A task
// result and a listed task meet through their id in kTasks, so both must use the same index.
// ReportTrees brings these inputs together and compares the resulting trees, as text, with golden
// dumps.
constexpr GUID kTasks[] = {
    {0x11111111, 0x1, 0x1, {1, 1, 1, 1, 1, 1, 1, 1}},
    {0x22222222, 0x2, 0x2, {2, 2, 2, 2, 2, 2, 2, 2}},
    {0x33333333, 0x3, 0x3, {3, 3, 3, 3, 3, 3, 3, 3}},
};

// Results of sections 1, 2, 3..., tasks kTasks[i] and templates "t0", "t1"...; user -1 unless
// given.
S::ImportExportResults Results(std::vector<short> sections, std::vector<short> tasks,
                               std::vector<short> templates, short user = -1,
                               std::vector<int> sectionIds = {}) {
    // The numbers in the three lists are result codes, 0 for success and another value for a
    // failure; the length of a list decides how many entries the answer has. Empty lists and user
    // -1 give an answer in which nothing succeeded.
    S::ImportExportResults results;
    for (std::size_t i = 0; i < sections.size(); ++i) {
        auto r = boost::make_shared<S::ImportExportResults::AppSettingsResult>();
        // Without sectionIds the ids count from 1, so {0, 5, 0} means sections 1 and 3 succeeded
        // and section 2 failed with 5. When sectionIds is given it needs at least one id per
        // section, as it is indexed without a check.
        r->Section = Orvex::AppSettingsSection{
            sectionIds.empty() ? static_cast<LONG>(i + 1) : static_cast<LONG>(sectionIds[i])};
        r->Result = sections[i];
        results.AppSettings.push_back(r);
    }
    for (std::size_t i = 0; i < tasks.size(); ++i) {
        auto r = boost::make_shared<S::ImportExportResults::TaskResult>();
        // The ids wrap after three tasks: a fourth result would carry the id of the first again.
        r->TaskId = kTasks[i % 3];
        r->Result = tasks[i];
        results.Tasks.push_back(r);
    }
    for (std::size_t i = 0; i < templates.size(); ++i) {
        auto r = boost::make_shared<S::ImportExportResults::TemplateResult>();
        r->Key.Type = Orvex::TaskType{8193};
        // The name is numbered by position and the type is the same for all, so templates differ
        // by name alone: {0, 3} gives a good t0 and a t1 that failed with 3.
        r->Key.Name = L"t" + std::to_wstring(i);
        r->Result = templates[i];
        results.Templates.push_back(r);
    }
    results.UserPermissionsResult = user;
    return results;
}

platform::unique_variant Variant(const S::ImportExportResults& results) {
    platform::unique_variant variant;
    // The builder reads an answer from a variant, so the tests go through the real serializer. A
    // failure here is recorded but does not stop the test, which then goes on with whatever the
    // variant holds.
    EXPECT_TRUE(S::ImportExportResultsSerializer::ToVariant(results, variant.put()));
    return variant;
}

S::ImportExportOptions Request(bool userPermissions) {
    S::ImportExportOptions request;
    // Only this option is set; the others keep their defaults, and the tests vary nothing else in
    // a request.
    request.UserPermissions = userPermissions;
    return request;
}

platform::unique_variant Garbage() {
    platform::unique_variant variant;
    // The conversion itself must succeed: the variant is a proper binary one, and only its five
    // bytes make no readable record. That separates a failed read from a variant of the wrong
    // type, which OutcomeTable tries on its own.
    EXPECT_TRUE(BinaryToVariant(std::vector<char>{1, 2, 3, 4, 5}, variant.put()));
    return variant;
}

class ReportBuilderTest : public ::testing::Test {
protected:
    void SetUp() override {
        connection_ = snapcore_test::OwnConnection(L"report-builder");
        // A test should know only the tasks it adds itself. OutcomeTable adds none, so the task
        // ids in its answers are all unknown to the console.
        Tasks().RemoveTasksOfCategory(0);
    }
    void TearDown() override {
        // The list is reached through the connection, so it has to be cleared before the holder is
        // replaced by an empty one.
        Tasks().RemoveTasksOfCategory(0);
        connection_ = Orvex::ConnectionHolder();
    }
    Orvex::CTaskListCache& Tasks() { return connection_->GetTaskListCache(); }
    // Puts a task into the same list the builder looks in. The index must be 0 to 2, since it is
    // not wrapped as in Results; in the cases here category 1 is a predefined task and 2 a user's
    // own.
    void AddTask(int index, int type, int category, const std::wstring& name) {
        Orvex::TaskInfo info;
        info.PersistentInfo.PersistentTaskId = kTasks[index];
        info.PersistentInfo.Type = Orvex::TaskType{type};
        info.PersistentInfo.Category = Orvex::TaskCategory{category};
        info.PersistentInfo.Name = name;
        Tasks().AddOrUpdateTask(info);
    }

    Orvex::ConnectionHolder connection_;
};

// The outcome of the Part's cases, and of answers that do not read.
TEST_F(ReportBuilderTest, OutcomeTable) {
    struct Case {
        const char* name;
        S::ImportExportResults results;
        bool userPermissions;
        int outcome;
    };
    // The expected outcome is 0 when something succeeded and nothing failed, 1 when there are
    // both, and 2 when nothing succeeded. A user result of 0 counts as a success even if not asked
    // for, while a failed one counts only if asked for. So sections {0} with user 7 give 1 when
    // asked and 0 when not, and sections {3, 4} with user 0 give 1, because the user permissions
    // are the one success.
    const Case cases[] = {
        {"everything ok", Results({0, 0}, {0}, {0}, 0), true, 0},
        {"one failed section of three", Results({0, 5, 0}, {0}, {0}, 0), true, 1},
        {"every list empty, user -1", Results({}, {}, {}, -1), true, 2},
        {"every list empty, user -1, not asked", Results({}, {}, {}, -1), false, 2},
        {"every list empty, user 0, not asked", Results({}, {}, {}, 0), false, 0},
        {"every list empty, user 0, asked", Results({}, {}, {}, 0), true, 0},
        {"every section failed, user -1 asked", Results({3, 4}, {}, {}, -1), true, 2},
        {"every section failed, user ok", Results({3, 4}, {}, {}, 0), true, 1},
        {"user failed, sections ok", Results({0}, {}, {}, 7), true, 1},
        {"user failed and not asked", Results({0}, {}, {}, 7), false, 0},
        {"templates only, all failed", Results({}, {}, {2, 2}, -1), false, 2},
        {"a failed task, a good template", Results({}, {9}, {0}, -1), false, 1},
        {"tasks unknown to the console still count", Results({}, {9, 9}, {}, -1), false, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // No policies are given: the outcome comes from the result codes and the request alone.
        ResultReportBuilder builder(connection_, nullptr);
        EXPECT_EQ(builder.ComputeOutcome(*Variant(c.results).get(), Request(c.userPermissions)),
                  c.outcome);
    }
    ResultReportBuilder builder(connection_, nullptr);
    platform::unique_variant number;
    // A number is not an answer, even though its value 0 looks like success: the outcome must be
    // 2, the same as for bytes that do not read.
    number.get()->vt = VT_I4;
    number.get()->lVal = 0;
    EXPECT_EQ(builder.ComputeOutcome(*number.get(), Request(true)), 2);
    EXPECT_EQ(builder.ComputeOutcome(*Garbage().get(), Request(true)), 2);
    EXPECT_TRUE(builder.BuildReportItems(*Garbage().get(), Request(true)).empty());
    platform::unique_variant empty;
    EXPECT_TRUE(builder.BuildReportItems(*empty.get(), Request(true)).empty());
}

// Each section's policy id and record: marked when an entry is mandatory; not with the policy
// missing, unreadable or without a mandatory entry; sections 5 and 8 never.
TEST_F(ReportBuilderTest, SectionsMarkedByTheirPolicies) {
    using namespace settings_testing;
    struct Case {
        const char* name;
        int section;
        int policyId;
        std::function<platform::unique_variant()> mandatory;
        std::function<platform::unique_variant()> free;
    };
    // The policy id equals the section for 1 to 4 and 6, but section 7 is looked up under 14 and
    // section 9 under 18, so the one cannot stand in for the other. Each pair of functions builds
    // the same record with and without a mandatory entry, which leaves that entry as the only
    // difference.
    const Case cases[] = {
        {"common", 1, 1, [] { return MandatoryFirst<S::BLPolicy>(BLPolicyKeys, 2, 1); },
         [] { return PolicyVariant<S::BLPolicy>(BLPolicyKeys, 2, 1, [](auto&) {}); }},
        {"quarantine", 2, 2,
         [] { return MandatoryFirst<S::QuarantinePolicy>(QuarantinePolicyKeys, 1, 0); },
         [] {
             return PolicyVariant<S::QuarantinePolicy>(QuarantinePolicyKeys, 1, 0, [](auto&) {});
         }},
        {"backup", 3, 3, [] { return MandatoryFirst<S::BackupPolicy>(BackupPolicyKeys, 1, 0); },
         [] { return PolicyVariant<S::BackupPolicy>(BackupPolicyKeys, 1, 0, [](auto&) {}); }},
        {"reporting", 4, 4,
         [] { return MandatoryFirst<S::ReportingPolicy>(ReportingPolicyKeys, 1, 4); },
         [] { return PolicyVariant<S::ReportingPolicy>(ReportingPolicyKeys, 1, 4, [](auto&) {}); }},
        {"trusted zone", 6, 6,
         [] { return MandatoryFirst<S::TrustedZonePolicy>(TrustedZonePolicyKeys, 1, 1); },
         [] {
             return PolicyVariant<S::TrustedZonePolicy>(TrustedZonePolicyKeys, 1, 1, [](auto&) {});
         }},
        {"notification", 7, 14,
         [] { return MandatoryFirst<S::NotificationPolicy>(NotificationPolicyKeys, 1, 0); },
         [] {
             return PolicyVariant<S::NotificationPolicy>(NotificationPolicyKeys, 1, 0,
                                                         [](auto&) {});
         }},
        {"tiered storage", 9, 18, [] { return MandatoryFirst<S::HSMPolicy>(HSMPolicyKeys, 1, 0); },
         [] { return PolicyVariant<S::HSMPolicy>(HSMPolicyKeys, 1, 0, [](auto&) {}); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto policies = std::make_shared<Orvex::PolicyDataCollector>();
        // The builder is made once, before the collector holds a policy, and shares it. The later
        // checks therefore also require that it looks the policy up at each call instead of
        // keeping its first answer.
        ResultReportBuilder none(connection_, policies);
        EXPECT_FALSE(none.IsSectionMarked(c.section)) << "missing";
        policies->Set(c.policyId, *c.free().get());
        EXPECT_FALSE(none.IsSectionMarked(c.section)) << "nothing mandatory";
        policies->Set(c.policyId, *Garbage().get());
        EXPECT_FALSE(none.IsSectionMarked(c.section)) << "unreadable";
        // The mandatory record comes last under this id, after the harmless and the unreadable
        // one, so a true result can only come from it.
        policies->Set(c.policyId, *c.mandatory().get());
        EXPECT_TRUE(none.IsSectionMarked(c.section));
        // Under another id it marks nothing.
        auto elsewhere = std::make_shared<Orvex::PolicyDataCollector>();
        // The shift by 100 gives ids 101 to 118, none of which is a policy id in the table. The
        // record is the one that has just marked the section, so only the id can make the
        // difference.
        elsewhere->Set(c.policyId + 100, *c.mandatory().get());
        EXPECT_FALSE(ResultReportBuilder(connection_, elsewhere).IsSectionMarked(c.section));
    }
    auto policies = std::make_shared<Orvex::PolicyDataCollector>();
    for (const int id : {5, 8}) {
        // The record has a mandatory entry and would mark section 1 under id 1; here it shows that
        // sections 5 and 8 stay unmarked even with a policy under their own number.
        policies->Set(id, *MandatoryFirst<S::BLPolicy>(settings_testing::BLPolicyKeys, 2, 1).get());
    }
    ResultReportBuilder builder(connection_, policies);
    EXPECT_FALSE(builder.IsSectionMarked(5));
    EXPECT_FALSE(builder.IsSectionMarked(8));
    // A record of a version the reader rejects marks nothing.
    policies->Set(
        6,
        *MandatoryFirst<S::TrustedZonePolicy>(settings_testing::TrustedZonePolicyKeys, 9, 0).get());
    // Id 6 is where section 6 finds its policy, and the same kind of record marked it in the table
    // above, so the refusal comes from the record's content.
    EXPECT_FALSE(builder.IsSectionMarked(6));
}

// Tasks by type through their own policies, and predefined tasks through the predefined-task
// policy's conditions; tasks not in the console's list never.
TEST_F(ReportBuilderTest, TasksMarkedByTheirPolicies) {
    using namespace settings_testing;
    using P = S::PredefinedTasksPolicy;
    // Builds the predefined-task policy with one change applied to it, so that a case states only
    // the fields it depends on. The cases set it under policy id 13.
    const auto predefined = [](std::function<void(P&)> change) {
        return PolicyVariant<P>(PredefinedTasksPolicyKeys, 2, 3, change);
    };
    struct Case {
        const char* name;
        int type;
        int category;
        int policyId;
        std::function<platform::unique_variant()> policy;
        bool marked;
    };
    // User tasks are matched by type to their own policy: 4097 to id 7, 4098 to 9 and 4102 to 20.
    // Predefined tasks also answer to id 13, where start options mark a task by being mandatory,
    // but scheduling marks it only when it is mandatory and false. Types 8193 and 8194 follow the
    // ods scheduling entry, 16385 and 16387 the update one.
    const Case cases[] = {
        {"on-access", 4097, 2, 7, [] { return MandatoryFirst<S::OasPolicy>(OasPolicyKeys, 2, 1); },
         true},
        {"script checking", 4098, 2, 9,
         [] { return MandatoryFirst<S::SCPolicy>(SCPolicyKeys, 1, 2); }, true},
        {"nubis", 4102, 2, 20,
         [] { return MandatoryFirst<S::NubisServicePolicy>(NubisServicePolicyKeys, 1, 0); }, true},
        {"on-access under the script policy id", 4097, 2, 9,
         [] { return MandatoryFirst<S::SCPolicy>(SCPolicyKeys, 1, 2); }, false},
        {"predefined on-access start options", 4097, 1, 13,
         [=] { return predefined([](P& p) { p.OasTaskStartOptions.mandatory = true; }); }, true},
        {"user on-access, start options", 4097, 2, 13,
         [=] { return predefined([](P& p) { p.OasTaskStartOptions.mandatory = true; }); }, false},
        {"predefined script start options", 4098, 1, 13,
         [=] { return predefined([](P& p) { p.SCTaskStartOptions.mandatory = true; }); }, true},
        {"predefined ods, scheduling mandatory true", 8193, 1, 13,
         [=] {
             // Only the mandatory flag is set and the value is left as the record has it: a
             // mandatory entry that keeps scheduling on locks nothing for the task.
             return predefined([](P& p) { p.EnableSystemOdsTasksScheduling.mandatory = true; });
         },
         false},
        {"predefined ods, scheduling mandatory false", 8194, 1, 13,
         [=] {
             return predefined([](P& p) {
                 // Both fields are needed for a mark; the case before lacks the false value, and
                 // the update case after it lacks the mandatory flag.
                 p.EnableSystemOdsTasksScheduling.mandatory = true;
                 p.EnableSystemOdsTasksScheduling.value = false;
             });
         },
         true},
        {"predefined update, scheduling false, not mandatory", 16385, 1, 13,
         [=] { return predefined([](P& p) { p.EnableUpdateTasksScheduling.value = false; }); },
         false},
        {"predefined update copy, scheduling mandatory false", 16387, 1, 13,
         [=] {
             return predefined([](P& p) {
                 p.EnableUpdateTasksScheduling.mandatory = true;
                 p.EnableUpdateTasksScheduling.value = false;
             });
         },
         true},
        {"predefined rollback is not among them", 16388, 1, 13,
         [=] {
             return predefined([](P& p) {
                 // This is the very change that marks type 16387 in the case above, so the type
                 // alone keeps 16388 unmarked.
                 p.EnableUpdateTasksScheduling.mandatory = true;
                 p.EnableUpdateTasksScheduling.value = false;
             });
         },
         false},
        {"predefined, unreadable policy", 4097, 1, 13, [] { return Garbage(); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Tasks().RemoveTasksOfCategory(0);
        AddTask(0, c.type, c.category, L"задача");
        auto policies = std::make_shared<Orvex::PolicyDataCollector>();
        policies->Set(c.policyId, *c.policy().get());
        ResultReportBuilder builder(connection_, policies);
        EXPECT_EQ(builder.IsTaskMarked(kTasks[0]), c.marked);
        EXPECT_FALSE(builder.IsTaskMarked(kTasks[1])) << "not in the list";
        // The answer holds a single result, for kTasks[0], and no sections or templates, so the
        // report as a whole must agree with the mark of that one task.
        EXPECT_EQ(builder.HasMarkedItem(Results({}, {0}, {})), c.marked);
    }
}

// The items inserted into a tree view: the dump of what it shows, then the tree as a screen reader
// meets it.
std::string InsertedAndShown(const Orvex::ResultReportItems& items) {
    const HWND tree = CreateWindowExW(0, L"SysTreeView32", L"", WS_POPUP | WS_VISIBLE, 0, 0, 300,
                                      300, nullptr, nullptr, nullptr, nullptr);
    Orvex::ResultTreeView view;
    view.Attach(tree);
    // Each item goes in after the last one at the root, so the dump keeps the order in which the
    // builder returned the groups.
    for (const auto& item : items) item->InsertIntoTree(view, TVI_ROOT, TVI_LAST);
    std::string dump = report_test::Dump(tree, view) + "--- shown\n";
    for (const auto& shown : platform::ui_host::AccessibleItems(tree)) {
        // Two spaces per level: an item at depth 2 is indented by four. An item that is neither
        // expanded nor collapsed gets no suffix, which tells a leaf from a closed group in the
        // golden text.
        dump += std::string(static_cast<std::size_t>(shown.depth) * 2, ' ') +
                snapcore_test::Utf8(shown.role + L" \"" + shown.name + L"\"") +
                (shown.expanded ? " expanded" : "") + (shown.collapsed ? " collapsed" : "") + "\n";
    }
    // Both listings read from the live window, so it may go only after the second one is complete.
    DestroyWindow(tree);
    return dump;
}

std::string ErrorText(int code) { return snapcore_test::Utf8(Orvex::ResultCodeText(code)); }

// The report of an import with a policy-locked trusted zone, a failed section 8 (no name), a
// failed and a good task, a task unknown to the console, templates, and the user permissions.
TEST_F(ReportBuilderTest, ReportTrees) {
    AddTask(0, 8193, 2, L"Проверка по требованию");
    AddTask(1, 4097, 1, L"Постоянная защита файлов");
    auto policies = std::make_shared<Orvex::PolicyDataCollector>();
    policies->Set(
        6,
        *MandatoryFirst<S::TrustedZonePolicy>(settings_testing::TrustedZonePolicyKeys, 1, 1).get());
    ResultReportBuilder builder(connection_, policies);
    // Sections 6 and 2 succeeded and 8 failed with 4; kTasks[0] succeeded, kTasks[1] failed with
    // 9, and kTasks[2], never added to the list, is the unknown one; t0 succeeded and t1 failed
    // with 3. The policy set above locks section 6, so a good result and a mark meet in one line.
    const auto results = Results({0, 0, 4}, {0, 9, 0}, {0, 3}, 0, {6, 2, 8});
    const auto items = builder.BuildReportItems(*Variant(results).get(), Request(true));
    ASSERT_EQ(items.size(), 3u);
    const std::string imported = InsertedAndShown(items);
    EXPECT_EQ(imported, snapcore_test::Golden("report_import.tree", imported)) << imported;
    // 9 is the result of the second task and 3 that of template t1. The reason must end its line
    // right after the code's text, so extra words behind it fail the check as well.
    for (const int code : {9, 3}) {
        EXPECT_NE(imported.find(" Причина: " + ErrorText(code) + "\n"), std::string::npos) << code;
    }
    EXPECT_EQ(builder.ComputeOutcome(*Variant(results).get(), Request(true)), 1);

    // Groups without lines do not show; the code-9 line alone; export marks nothing.
    ResultReportBuilder exporting(connection_, nullptr);
    // Section 6 is the one marked in the import; here the builder has no policies, so the same
    // section must show without the mark. The task and template lists are empty to leave their
    // groups without lines.
    const std::string exported = InsertedAndShown(
        exporting.BuildReportItems(*Variant(Results({0}, {}, {}, 0, {6})).get(), Request(false)));
    EXPECT_EQ(exported, snapcore_test::Golden("report_export.tree", exported)) << exported;
    const std::string code9 = InsertedAndShown(ResultReportBuilder::MakeCode9Items());
    EXPECT_EQ(code9, snapcore_test::Golden("report_code9.tree", code9)) << code9;
    // An item with no children and -1 as its own result reports state 0 and not a failure.
    EXPECT_EQ(Orvex::ResultReportItemStorageBase(L"x", -1).GetState(), 0);
    Orvex::ResultReportItemStorageBase group(L"x", -1);
    // A null child is dropped and not stored, so code that walks the children need not expect one
    // from here.
    group.AddChild(nullptr);
    EXPECT_TRUE(group.children().empty());
}

}  // namespace
