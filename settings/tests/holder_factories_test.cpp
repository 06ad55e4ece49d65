// The holders made from section numbers and task types in both families: each listed id gives
// its own class with the default record and reports the id, calls give independent holders, the
// concrete class is reached by a cast and no other class is, unlisted ids are refused with the
// factory's code, source and line, and every holder carries both its forms through every
// container.
#include "settings_test_support.h"

#include "basalt/serialization/stldt_container.h"
#include "product_error/product_error.h"
#include "settings/app_settings_ser.h"
#include "settings/app_settings_v6_ser.h"
#include "settings/application_control_settings_ser.h"
#include "settings/nubis_settings_ser.h"
#include "settings/script_checker_settings_ser.h"
#include "settings/settings_holder_factory.h"
#include "settings/task_settings_ser.h"
#include "settings/task_settings_v6_ser.h"
#include "settings/traffic_settings_ser.h"
#include "settings/update_settings_ser.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace basalt::Serialization;
using namespace Orvex::Settings;
using settings_testing::FormLabel;
using settings_testing::kContainerKinds;
using settings_testing::kForms;
using settings_testing::Read;
using settings_testing::Write;

template <class Holder>
std::vector<char> FormBytes(const Holder& holder, SettingsForm form) {
    const auto tree = StlDTree::CreateContainer();
    Write(holder, *tree, form);
    std::vector<char> bytes;
    EXPECT_TRUE(tree->GetBinary(bytes, false));
    return bytes;
}

enum class Change;

// One row of a factory: the id, the checks that need the concrete class, and a class it is not.
template <class Base>
struct Row {
    std::uint32_t id;
    const char* label;
    // True when the holder is of the row's class and holds the default record.
    std::function<bool(const std::shared_ptr<Base>&)> is_default;
    // Changes the concrete class's record through a cast; kNone when the cast fails.
    std::function<Change(const std::shared_ptr<Base>&)> change;
};

// How a change shows: not at all (a record without fields), only in the service form (a
// lockable field's flag) or in both forms (a plain field's value).
enum class Change { kNone, kFlag, kValue };

// Locks the first lockable field the record has of a list of names, else changes a plain field.
#define LOCK_IF_HAS(name)                             \
    else if constexpr (requires { r.name.locked; }) { \
        r.name.locked = true;                         \
        return Change::kFlag;                         \
    }

template <class Record>
Change ChangeRecord(Record& r) {
    if constexpr (requires { r.CommonSettings; }) {
        return ChangeRecord(r.CommonSettings);
    }
    LOCK_IF_HAS(SourceOptions)
    LOCK_IF_HAS(SourceType)
    LOCK_IF_HAS(UseTrustedZoneSettings)
    LOCK_IF_HAS(SuspiciousScriptAction)
    LOCK_IF_HAS(RtpSelfRecoveryAttempts)
    LOCK_IF_HAS(AutoStartTrayIconApplication)
    LOCK_IF_HAS(RestorePath)
    LOCK_IF_HAS(EnableUpdateTasksScheduling)
    LOCK_IF_HAS(ICAPSCannerStartOptions)
    LOCK_IF_HAS(TerminalUsersNotificationTimeout)
    LOCK_IF_HAS(UpdateEventsStoreSettings)
    LOCK_IF_HAS(ExclutionRules)
    LOCK_IF_HAS(ActionType)
    LOCK_IF_HAS(RestoreFileMonitorLevelBlockedHostsThreshold)
    LOCK_IF_HAS(TimeLimit)
    LOCK_IF_HAS(ScanScope)
    LOCK_IF_HAS(UseNubis)
    LOCK_IF_HAS(MonitorDllLoading)
    LOCK_IF_HAS(RuleForRunningApplication)
    LOCK_IF_HAS(SendTimeOut)
    else if constexpr (requires { r.ScanAllObjects; }) {
        r.ScanAllObjects = !r.ScanAllObjects;
        return Change::kValue;
    }
    else if constexpr (requires { r.AppFilesPath; }) {
        r.AppFilesPath += L"\\changed";
        return Change::kValue;
    }
    else if constexpr (requires { r.AvdbPath; }) {
        r.AvdbPath += L"\\changed";
        return Change::kValue;
    }
    return Change::kNone;
}

#undef LOCK_IF_HAS

template <class Base, class Holder>
Row<Base> RowOf(std::uint32_t id, const char* label) {
    return {id, label,
            [](const std::shared_ptr<Base>& h) {
                const auto* concrete = dynamic_cast<const Holder*>(h.get());
                return concrete != nullptr && concrete->record() == typename Holder::RecordType{} &&
                       FormBytes(*concrete, SettingsForm::kService) ==
                           FormBytes(Holder(), SettingsForm::kService);
            },
            [](const std::shared_ptr<Base>& h) {
                auto* concrete = dynamic_cast<Holder*>(h.get());
                if (concrete == nullptr) return Change::kNone;
                return ChangeRecord(concrete->record());
            }};
}

using AppRow = Row<AppSettingsHolderBase>;
using V6AppRow = Row<Version6::AppSettingsHolderBase>;
using TaskRow = Row<TaskSettingsHolderBase>;
using V6TaskRow = Row<Version6::TaskSettingsHolderBase>;

const std::vector<AppRow>& AppRows() {
    using B = AppSettingsHolderBase;
    static const std::vector<AppRow> rows = {
        RowOf<B, AppSettingsHolder<BLSettings>>(1, "common"),
        RowOf<B, AppSettingsHolder<QuarantineSettings>>(2, "quarantine"),
        RowOf<B, AppSettingsHolder<BackupSettings>>(3, "backup"),
        RowOf<B, AppSettingsHolder<ReportingSettings>>(4, "reporting"),
        RowOf<B, AppSettingsHolder<HostBlockingSettings>>(5, "host blocking"),
        RowOf<B, AppSettingsHolder<TrustedZoneSettings>>(6, "trusted zone"),
        RowOf<B, AppSettingsHolder<NotificationSettings>>(7, "notification"),
        RowOf<B, AppSettingsHolder<PredefinedTasksSettings>>(8, "predefined tasks"),
        RowOf<B, AppSettingsHolder<HSMSettings>>(9, "HSM"),
    };
    return rows;
}

const std::vector<V6AppRow>& V6AppRows() {
    using B = Version6::AppSettingsHolderBase;
    namespace V6 = Version6;
    static const std::vector<V6AppRow> rows = {
        RowOf<B, V6::AppSettingsHolder<V6::BLSettings>>(1, "common"),
        RowOf<B, V6::AppSettingsHolder<V6::QuarantineSettings>>(2, "quarantine"),
        RowOf<B, V6::AppSettingsHolder<V6::BackupSettings>>(3, "backup"),
        RowOf<B, V6::AppSettingsHolder<V6::ReportingSettings>>(4, "reporting"),
        RowOf<B, V6::AppSettingsHolder<V6::HostBlockingSettings>>(5, "host blocking"),
        RowOf<B, V6::AppSettingsHolder<V6::TrustedZoneSettings>>(6, "trusted zone"),
        RowOf<B, V6::AppSettingsHolder<V6::NotificationSettings>>(7, "notification"),
        RowOf<B, V6::AppSettingsHolder<V6::PredefinedTasksSettings>>(8, "predefined tasks"),
    };
    return rows;
}

const std::vector<TaskRow>& TaskRows() {
    using B = TaskSettingsHolderBase;
    static const std::vector<TaskRow> rows = {
        RowOf<B, TaskSettingsHolder<NetAppMonitorSettings>>(0x201, "storage monitor"),
        RowOf<B, TaskSettingsHolder<ICAPScannerSettings>>(0x202, "ICAP scanner"),
        RowOf<B, TaskSettingsHolder<OasSettings>>(0x1001, "on-access"),
        RowOf<B, TaskSettingsHolder<SCSettings>>(0x1002, "script checker"),
        RowOf<B, TaskSettingsHolder<WebTrafficMonitorSettings>>(0x1004, "web traffic"),
        RowOf<B, TaskSettingsHolder<MailTrafficMonitorSettings>>(0x1005, "mail traffic"),
        RowOf<B, TaskSettingsHolder<NubisServiceSettings>>(0x1006, "cloud reputation"),
        RowOf<B, TaskSettingsHolder<ApplicationControlSettings>>(0x1007, "application control"),
        RowOf<B, TaskSettingsHolder<OdsSettings>>(0x2001, "on-demand"),
        RowOf<B, TaskSettingsHolder<ScanQuarantineSettings>>(0x2002, "quarantine scan"),
        RowOf<B, TaskSettingsHolder<CheckAppIntegritySettings>>(0x2003, "integrity check"),
        RowOf<B, TaskSettingsHolder<RuleGeneratorSettings>>(0x2004, "rule generator"),
        RowOf<B, TaskSettingsHolder<UpdateBasesSettings>>(0x4001, "database update"),
        RowOf<B, TaskSettingsHolder<UpdateComponentsSettings>>(0x4002, "module update"),
        RowOf<B, TaskSettingsHolder<RetranslateUpdatesSettings>>(0x4003, "update copy"),
        RowOf<B, TaskSettingsHolder<RollbackBasesSettings>>(0x4004, "rollback"),
        RowOf<B, TaskSettingsHolder<TestBasesSettings>>(0x4005, "database test"),
    };
    return rows;
}

const std::vector<V6TaskRow>& V6TaskRows() {
    using B = Version6::TaskSettingsHolderBase;
    namespace V6 = Version6;
    static const std::vector<V6TaskRow> rows = {
        RowOf<B, V6::TaskSettingsHolder<V6::OasSettings>>(0x1001, "on-access"),
        RowOf<B, V6::TaskSettingsHolder<V6::SCSettings>>(0x1002, "script checker"),
        RowOf<B, V6::TaskSettingsHolder<V6::OdsSettings>>(0x2001, "on-demand"),
        RowOf<B, V6::TaskSettingsHolder<V6::ScanQuarantineSettings>>(0x2002, "quarantine scan"),
        RowOf<B, V6::TaskSettingsHolder<V6::CheckAppIntegritySettings>>(0x2003, "integrity check"),
        RowOf<B, V6::TaskSettingsHolder<V6::UpdateBasesSettings>>(0x4001, "database update"),
        RowOf<B, V6::TaskSettingsHolder<V6::UpdateComponentsSettings>>(0x4002, "module update"),
        RowOf<B, V6::TaskSettingsHolder<V6::RetranslateUpdatesSettings>>(0x4003, "update copy"),
        RowOf<B, V6::TaskSettingsHolder<V6::RollbackBasesSettings>>(0x4004, "rollback"),
        RowOf<B, V6::TaskSettingsHolder<V6::TestBasesSettings>>(0x4005, "database test"),
    };
    return rows;
}

int IdOf(const AppSettingsHolderBase& h) { return h.GetSection(); }
int IdOf(const Version6::AppSettingsHolderBase& h) { return h.GetSection(); }
int IdOf(const TaskSettingsHolderBase& h) { return h.GetTaskType(); }
int IdOf(const Version6::TaskSettingsHolderBase& h) { return h.GetTaskType(); }

// Every row: its class with the default record and its id; a second call gives another holder
// whose record a change to the first leaves alone; a cast to any other row's class gives null.
template <class Base>
void ExpectRows(const std::vector<Row<Base>>& rows,
                std::shared_ptr<Base> (*create)(std::uint32_t)) {
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.label << " (" << row.id << ")");
        const auto first = create(row.id);
        ASSERT_TRUE(first);
        EXPECT_EQ(static_cast<int>(row.id), IdOf(*first));
        EXPECT_TRUE(row.is_default(first));
        const auto second = create(row.id);
        ASSERT_TRUE(second);
        EXPECT_NE(first.get(), second.get());
        const Change change = row.change(first);
        // Only the rollback has nothing to change.
        EXPECT_EQ(std::string(row.label) == "rollback", change == Change::kNone);
        if (change != Change::kNone) {
            EXPECT_FALSE(row.is_default(first));
            EXPECT_TRUE(row.is_default(second));
        }
        for (const auto& other : rows) {
            if (other.id == row.id) continue;
            EXPECT_FALSE(other.is_default(first)) << "cast to " << other.label;
            EXPECT_EQ(Change::kNone, other.change(second)) << "cast to " << other.label;
        }
        EXPECT_TRUE(row.is_default(second));
    }
}

TEST(HolderFactories, EverySectionGivesItsClass) {
    ExpectRows(AppRows(), &CreateAppSettingsHolder);
    ExpectRows(V6AppRows(), &CreateAppSettingsHolderV6);
}

TEST(HolderFactories, EveryTaskTypeGivesItsClass) {
    ExpectRows(TaskRows(), &CreateTaskSettingsHolder);
    ExpectRows(V6TaskRows(), &CreateTaskSettingsHolderV6);
}

// A holder of one family is not a holder of the other.
TEST(HolderFactories, FamiliesStayApart) {
    for (const auto& row : TaskRows()) {
        EXPECT_EQ(nullptr, dynamic_cast<Version6::TaskSettingsHolderBase*>(
                               CreateTaskSettingsHolder(row.id).get()))
            << row.label;
    }
    for (const auto& row : V6TaskRows()) {
        EXPECT_EQ(nullptr,
                  dynamic_cast<TaskSettingsHolderBase*>(CreateTaskSettingsHolderV6(row.id).get()))
            << row.label;
    }
    for (const auto& row : V6AppRows()) {
        EXPECT_EQ(nullptr,
                  dynamic_cast<AppSettingsHolderBase*>(CreateAppSettingsHolderV6(row.id).get()))
            << row.label;
        EXPECT_EQ(nullptr, dynamic_cast<Version6::AppSettingsHolderBase*>(
                               CreateAppSettingsHolder(row.id).get()))
            << row.label;
    }
}

struct Refused {
    const char* label;
    std::function<void()> create;
    int code;
    const char* file;
    int line;
};

// Unlisted ids, group masks and ids of the other family are refused; ids are never masked.
TEST(HolderFactories, UnlistedIdsAreRefused) {
    std::vector<Refused> cases;
    const auto app = [&](std::uint32_t id) {
        cases.push_back({"section", [id] { (void)CreateAppSettingsHolder(id); }, 504,
                         "settings\\appsettingsholder", 33});
    };
    const auto app6 = [&](std::uint32_t id) {
        cases.push_back({"version-6 section", [id] { (void)CreateAppSettingsHolderV6(id); }, 504,
                         "settings\\appsettingsholder", 73});
    };
    const auto task = [&](std::uint32_t id) {
        cases.push_back({"task type", [id] { (void)CreateTaskSettingsHolder(id); }, 101,
                         "settings\\tasksettingsholder", 55});
    };
    const auto task6 = [&](std::uint32_t id) {
        cases.push_back({"version-6 task type", [id] { (void)CreateTaskSettingsHolderV6(id); }, 101,
                         "settings\\tasksettingsholder", 91});
    };
    for (const std::uint32_t id : {0U, 10U, 11U, 14U, 18U, 0x101U, 0xFFFFFFFFU}) app(id);
    for (const std::uint32_t id : {0U, 9U, 10U, 0x101U}) app6(id);
    for (const std::uint32_t id : {0U, 0x200U, 0x203U, 0x1000U, 0x1003U, 0x1008U, 0x2000U, 0x2005U,
                                   0x4000U, 0x4006U, 0x11001U, 0x80004001U, 0xFFFFFFFFU}) {
        task(id);
    }
    for (const std::uint32_t id : {0U, 0x201U, 0x202U, 0x1003U, 0x1004U, 0x1005U, 0x1006U, 0x1007U,
                                   0x2004U, 0x2005U, 0x1000U, 0x14001U}) {
        task6(id);
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        try {
            c.create();
            ADD_FAILURE() << "created";
        } catch (const Orvex::ProductError& e) {
            EXPECT_EQ(c.code, e.context()->code());
            EXPECT_STREQ(c.file, e.context()->file());
            EXPECT_EQ(c.line, e.context()->line());
            EXPECT_FALSE(e.context()->cause());
        }
    }
}

// Through the factory's base: the service form keeps every field and the plain form reads back
// as what it wrote, in every container; a plain read over a holder that was read from the
// service form of a changed record clears what the plain form does not carry.
template <class Base>
void ExpectFormsThroughBase(const std::vector<Row<Base>>& rows,
                            std::shared_ptr<Base> (*create)(std::uint32_t)) {
    for (const auto& row : rows) {
        const auto source = create(row.id);
        const Change change = row.change(source);
        for (const auto& kind : kContainerKinds) {
            for (const SettingsForm form : kForms) {
                SCOPED_TRACE(testing::Message()
                             << row.label << ", " << kind.label << ", " << FormLabel(form));
                const auto c = kind.carry([&](IContainer& w) { Write(*source, w, form); });
                const auto read = create(row.id);
                Read(*read, *c, form);
                EXPECT_EQ(FormBytes(*source, form), FormBytes(*read, form));
                if (form == SettingsForm::kService) {
                    EXPECT_EQ(change == Change::kNone, row.is_default(read));
                } else {
                    // The plain form drops a flag and keeps a value: a read of an unchanged
                    // holder's plain form is what a dropped flag leaves.
                    const auto unchanged = create(row.id);
                    const auto plain =
                        kind.carry([&](IContainer& w) { unchanged->WritePlainSettings(w); });
                    const auto reference = create(row.id);
                    reference->ReadPlainSettings(*plain);
                    EXPECT_EQ(change != Change::kValue,
                              FormBytes(*reference, SettingsForm::kService) ==
                                  FormBytes(*read, SettingsForm::kService));
                }
            }
        }
    }
}

TEST(HolderFactories, EveryHolderCarriesBothForms) {
    ExpectFormsThroughBase(AppRows(), &CreateAppSettingsHolder);
    ExpectFormsThroughBase(V6AppRows(), &CreateAppSettingsHolderV6);
    ExpectFormsThroughBase(TaskRows(), &CreateTaskSettingsHolder);
    ExpectFormsThroughBase(V6TaskRows(), &CreateTaskSettingsHolderV6);
}

}  // namespace
