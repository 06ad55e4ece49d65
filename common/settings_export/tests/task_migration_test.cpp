/*
 * Checks how older tasks are loaded from the registry: listing a whole installation, loading the
 * six predefined kinds with settings of the previous version or the current one, and reading
 * single profiles and sections. The registry tests write an installation in one of three layouts,
 * change or delete a key or value where an adjustment or failure is wanted, then compare the
 * returned code and contexts. Expected settings largely come from the typed loaders of the same
 * layout; for the current version they are converted first and then given the values a predefined
 * task adds. Keys under HKEY_LOCAL_MACHINE are the shared state, so each step relies on what was
 * written or removed before it. The last two tests, on copying contexts and on fixed task ids,
 * need no registry.
 */
#include "settings_export/task_migration.h"

#include "conversion_support.h"
#include "migration_support.h"
#include "older_registry_support.h"

#include "product_error/product_error.h"
#include "settings/ods_settings.h"
#include "settings/task_settings_ser.h"
#include "settings/task_settings_v6_ser.h"
#include "settings/update_settings.h"
#include "settings/update_settings_ser.h"
#include "settings_export/heuristic_loaders.h"
#include "settings_export/settings_v6_conversion.h"
#include "settings_export/testing/older_tasks.h"

#include "rpc/uuid.h"

#include <gtest/gtest.h>

#include <cstring>
#include <cwchar>
#include <functional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace Orvex::Migration::testing {
namespace {

namespace V6 = Settings::Version6;
using settings_export_test::ServiceBytes;

// Tests alter and delete entries as they go, so a test or case that needs a complete installation
// calls WriteInstallation again instead of relying on what is there.
class TaskMigrationTest : public OlderRegistryTest {
protected:
    // The whole installation of one layout, alone in the registry.
    void WriteInstallation(int layout) {
        // Clearing first keeps a layout or case from reading keys that an earlier one left behind.
        // The result is ignored because the tree may not exist yet.
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\VeltronaLab");
        ASSERT_EQ(WriteEntries(OlderTasksInstallation(layout)), ERROR_SUCCESS) << layout;
    }
};

// The index picks the string and the layout picks its variant. Some indices yield key paths below
// HKEY_LOCAL_MACHINE, such as 0x0C for the profiles, and others yield the name of a value or
// subkey, such as 0x77 or 0x07.
std::wstring Entry(int index, int layout) { return GetRegConstant(index, layout); }

// Builds an id that is zero except for its last byte. That byte is the final pair of hex digits in
// the text form, so 0x05 gives 00000000-0000-0000-0000-000000000005.
GUID PredefinedId(unsigned char last) {
    GUID id{};
    id.Data4[7] = last;
    return id;
}

// A bytewise comparison is enough because a GUID is 16 bytes (4 + 2 + 2 + 8) without padding.
bool SameId(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }

bool IsNil(const GUID& id) { return SameId(id, GUID{}); }

// Gives the record inside a type-erased holder. The caller names Record, while HolderBase is
// deduced from the argument and selects the previous or the current settings family. The pointer
// refers into the holder's own object, so it is valid only while that holder lives.
template <class Record, class HolderBase>
const Record* Held(const std::shared_ptr<HolderBase>& holder) {
    using Holder = Settings::BasicTaskSettingsHolder<
        std::conditional_t<std::is_same_v<HolderBase, V6::TaskSettingsHolderBase>,
                           Settings::Version6Family, Settings::CurrentFamily>,
        Record>;
    // A dynamic_cast of a null pointer yields null, so an empty holder and a holder of another
    // record type both end in a null result.
    const auto* held = dynamic_cast<const Holder*>(holder.get());
    return held == nullptr ? nullptr : &held->record();
}

// Catches a task key left out or a listing that goes past a failing key: every profile of each
// layout, then a key without "enabled" that stops the listing with the contexts before it kept.
TEST_F(TaskMigrationTest, OlderTasksOfEachLayout) {
    // The order matters: contexts are compared by position, and the fixed indices below rely on
    // it. 1 is File_Monitoring, 3 Scan_My_Computer, 5 the user's scan and 6 Updater.
    const std::vector<std::wstring> names{L"AVService",        L"File_Monitoring", L"ProcMon",
                                          L"Scan_My_Computer", L"Scan_Startup",    kUserScanTask,
                                          L"Updater"};
    for (int layout = 0; layout < 3; ++layout) {
        WriteInstallation(layout);
        FullTaskContextV6List list;
        ASSERT_EQ(LoadOlderTasks(list, layout), kMigrationSucceeded) << layout;
        ASSERT_EQ(list.size(), names.size()) << layout;
        for (std::size_t i = 0; i < names.size(); ++i) {
            EXPECT_EQ(list[i]->KeyName, names[i]) << layout;
            EXPECT_EQ(list[i]->Enabled, names[i] != kUserScanTask) << names[i];
            // Listing fills in the descriptor, schedule and account but leaves the settings holder
            // empty; loading a predefined task is what fills it.
            EXPECT_FALSE(list[i]->SettingsHolder) << names[i];
        }
        EXPECT_TRUE(SameId(list[1]->Descriptor.PersistentTaskId, PredefinedId(0x01)));
        EXPECT_EQ(list[1]->Descriptor.Type, TaskType::OnAccess);
        // Type 0x2001 has no predefined id, as the table in the last test shows, so there is no
        // fixed value to compare with and only a nil id can be ruled out.
        EXPECT_FALSE(IsNil(list[3]->Descriptor.PersistentTaskId)) << "an ods task keeps a fresh id";
        EXPECT_EQ(list[5]->Descriptor.Name, L"Проверка папки данных");
        EXPECT_EQ(list[5]->Descriptor.Category, TaskCategory::User);
        EXPECT_EQ(list[5]->Schedule.Frequency, Settings::TaskSchedule::kDaily);
        EXPECT_EQ(list[5]->Schedule.UnitCount, 7);
        EXPECT_TRUE(SameId(list[6]->Descriptor.PersistentTaskId, PredefinedId(0x05)));
        EXPECT_EQ(list[3]->RunAs.ImpersonationLogin, L"DOMAIN\\scanner");

        // The name decides where the listing stops. Scan_Old falls between Scan_My_Computer and
        // Scan_Startup, so AVService, File_Monitoring, ProcMon and Scan_My_Computer are loaded
        // before it fails.
        ASSERT_EQ(WriteEntries({StringEntry(Entry(0x0C, layout) + L"\\Scan_Old",
                                            Entry(0x7B, layout), L"ods")}),
                  ERROR_SUCCESS);
        FullTaskContextV6List stopped;
        // A context already in the list shows that loading appends and that a failure does not
        // clear what the caller had: 1 + 4 gives the 5 expected below.
        stopped.push_back(std::make_shared<FullTaskContextV6>());
        EXPECT_EQ(LoadOlderTasks(stopped, layout), kMigrationFailed) << layout;
        ASSERT_EQ(stopped.size(), 5U) << "the one there before, then four";
        EXPECT_EQ(stopped.back()->KeyName, L"Scan_My_Computer");
    }

    // No profiles key.
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\VeltronaLab");
    FullTaskContextV6List none;
    EXPECT_EQ(LoadOlderTasks(none, 1), kMigrationFailed);
    EXPECT_TRUE(none.empty());
}

// Catches a failed listing of the task keys reported as success.
TEST_F(TaskMigrationTest, ListingStatusDecidesTheResult) {
    WriteInstallation(1);
    // The scripted key is built over the real profiles key, so the same seven contexts are
    // expected in each case and only the status that ends the listing differs.
    const std::shared_ptr<DataKey> real = OpenRegistryKey(HKEY_LOCAL_MACHINE, Entry(0x0C, 1));
    ASSERT_TRUE(real);
    struct Case {
        LONG status;
        int code;
    };
    // ERROR_NO_MORE_ITEMS is how a registry enumeration normally ends, so it alone maps to 0. With
    // the other statuses some keys may not have been seen, which makes the result 1 although the
    // contexts already made are kept.
    for (const Case c : {Case{static_cast<LONG>(ERROR_NO_MORE_ITEMS), 0},
                         Case{static_cast<LONG>(ERROR_MORE_DATA), 1},
                         Case{static_cast<LONG>(ERROR_KEY_DELETED), 1},
                         Case{static_cast<LONG>(ERROR_ACCESS_DENIED), 1}}) {
        ScriptedKey profiles(real, {}, c.status);
        FullTaskContextV6List list;
        EXPECT_EQ(LoadOlderTasks(profiles, list, 1), c.code) << c.status;
        EXPECT_EQ(list.size(), 7U) << c.status << ": the contexts made stay";
    }
}

// Catches a predefined task with the wrong profile, type, id, settings or adjustment, for every
// kind and layout; the update kinds each take their own id.
TEST_F(TaskMigrationTest, PredefinedTasksWithPreviousVersionSettings) {
    // Both arrays are indexed by kind. Kinds 1 and 2 share type 0x2001 and differ by profile,
    // while kinds 3 to 5 share the Updater profile and differ by type, so neither array alone
    // identifies a kind.
    const wchar_t* profiles[] = {L"File_Monitoring", L"Scan_Startup", L"Scan_My_Computer",
                                 L"Updater",         L"Updater",      L"Updater"};
    const int types[] = {0x1001, 0x2001, 0x2001, 0x4001, 0x4002, 0x4003};
    for (int layout = 0; layout < 3; ++layout) {
        WriteInstallation(layout);
        FullTaskContextV6List list;
        for (int kind = 0; kind < 6; ++kind) {
            // Each successful load appends one context, so the last element belongs to the current
            // kind and, after the loop, list[kind] is the context of that kind. The checks further
            // down depend on this.
            ASSERT_EQ(LoadPredefinedTaskV6(kind, list, layout), kMigrationSucceeded)
                << "kind " << kind << ", layout " << layout;
            const FullTaskContextV6& task = *list.back();
            EXPECT_EQ(task.KeyName, profiles[kind]) << kind;
            EXPECT_TRUE(task.Enabled) << kind;
            EXPECT_EQ(static_cast<int>(task.Descriptor.Type), types[kind]) << kind;
            ASSERT_TRUE(task.SettingsHolder) << kind;
            EXPECT_EQ(task.SettingsHolder->GetTaskType(), types[kind]) << kind;
        }
        ASSERT_EQ(list.size(), 6U);
        // The valid kinds are 0 to 5. The values just outside both ends must be refused without
        // adding a context.
        EXPECT_EQ(LoadPredefinedTaskV6(6, list, layout), kMigrationMethodIsNotImplemented);
        EXPECT_EQ(LoadPredefinedTaskV6(-1, list, layout), kMigrationMethodIsNotImplemented);
        EXPECT_EQ(list.size(), 6U);

        // The zeros for kinds 1 and 2 only keep the array aligned with the kinds; the loop skips
        // them because on-demand scans have no fixed id.
        const unsigned char ids[] = {0x01, 0, 0, 0x05, 0x06, 0x07};
        for (int kind : {0, 3, 4, 5}) {
            EXPECT_TRUE(SameId(list[kind]->Descriptor.PersistentTaskId, PredefinedId(ids[kind])))
                << "kind " << kind;
        }
        // The two scans have the same type, so each needs an id of its own: neither nil nor shared
        // with the other.
        EXPECT_FALSE(IsNil(list[1]->Descriptor.PersistentTaskId));
        EXPECT_FALSE(
            SameId(list[1]->Descriptor.PersistentTaskId, list[2]->Descriptor.PersistentTaskId));

        // The settings are what the typed entry points read.
        V6::OasSettings oas;
        ASSERT_EQ(LoadOasSettingsV6(L"", oas, layout), kMigrationSucceeded);
        EXPECT_EQ(*Held<V6::OasSettings>(list[0]->SettingsHolder), oas);
        for (int kind : {1, 2}) {
            V6::OdsSettings ods;
            ASSERT_EQ(LoadOdsSettingsV6(profiles[kind], ods, layout), kMigrationSucceeded);
            EXPECT_EQ(*Held<V6::OdsSettings>(list[kind]->SettingsHolder), ods) << kind;
        }
        V6::UpdateBasesSettings bases;
        ASSERT_EQ(LoadUpdateBasesSettingsV6(L"", bases, layout), kMigrationSucceeded);
        EXPECT_EQ(*Held<V6::UpdateBasesSettings>(list[3]->SettingsHolder), bases);
        EXPECT_EQ(Held<V6::UpdateComponentsSettings>(list[4]->SettingsHolder)->Action.value, 2);
        EXPECT_EQ(Held<V6::RetranslateUpdatesSettings>(list[5]->SettingsHolder)
                      ->RetranslationFolder.value,
                  L"C:\\Updates\\Copy\\");

        // The adjustments: at application start; low priority as "ABSNumber" says while
        // "UseABS" is set; the copy's schedule follows "UseRetr2" of the updater's settings.
        EXPECT_TRUE(list[0]->Schedule.Enable);
        EXPECT_EQ(list[0]->Schedule.Frequency, Settings::TaskSchedule::kAtApplicationStart);
        EXPECT_EQ(Held<V6::OdsSettings>(list[1]->SettingsHolder)->UseLowPriorityProcess.value,
                  layout == 0);
        EXPECT_TRUE(Held<V6::OdsSettings>(list[2]->SettingsHolder)->UseLowPriorityProcess.value);
        EXPECT_TRUE(list[5]->Schedule.Enable);
        EXPECT_EQ(list[5]->Schedule.Frequency, Settings::TaskSchedule::kDaily);
    }
}

// Catches an adjustment that ignores its value or misses a failure.
TEST_F(TaskMigrationTest, PredefinedTaskAdjustments) {
    const int layout = 2;
    // The settings and the schedule of the copy task are both subkeys of the updater's profile, so
    // the cases for kind 5 change or delete values below this path.
    const std::wstring updater = Entry(0x2F, layout);
    const std::wstring copy_schedule = updater + L"\\" + Entry(0x07, layout);
    // One alteration of a complete installation and its outcome. The change is written first, then
    // the key or value is deleted, and empty strings mean nothing to delete. A code other than 0
    // also means the list must stay empty, so such cases carry no check.
    struct Case {
        const char* label;
        int kind;
        std::vector<RegistryEntry> change;
        std::wstring deleted_key;                             // with everything below it
        std::pair<std::wstring, std::wstring> deleted_value;  // key and value name
        int code;
        std::function<void(const FullTaskContextV6&)> check;
    };
    const auto ods = [](const FullTaskContextV6& task) {
        return Held<V6::OdsSettings>(task.SettingsHolder);
    };
    // The cases separate values that may be absent from those that may not. UseRetr2 set to 0 or
    // missing gives a disabled schedule with code 0, whereas a copy schedule without its mode
    // gives code 1. Likewise, a missing UseABS is tolerated, but a missing service settings key
    // fails the load.
    const Case cases[] = {
        {"root disabled",
         0,
         {DwordEntry(Entry(0x00, layout), Entry(0x77, layout), 0)},
         L"",
         {},
         0,
         [](const FullTaskContextV6& t) {
             // The root value affects Enable alone; the frequency still has to be the one that was
             // loaded.
             EXPECT_FALSE(t.Schedule.Enable);
             EXPECT_EQ(t.Schedule.Frequency, Settings::TaskSchedule::kAtApplicationStart)
                 << "the older schedule's";
         }},
        {"UseABS 0",
         2,
         {DwordEntry(Entry(0x08, layout), Entry(0x09, layout), 0)},
         L"",
         {},
         0,
         [&](const FullTaskContextV6& t) {
             EXPECT_FALSE(ods(t)->UseLowPriorityProcess.value);
             EXPECT_FALSE(ods(t)->UseLowPriorityProcess.locked);
         }},
        {"no UseABS keeps ABSNumber's",
         2,
         {},
         L"",
         {Entry(0x08, layout), Entry(0x09, layout)},
         0,
         [&](const FullTaskContextV6& t) { EXPECT_TRUE(ods(t)->UseLowPriorityProcess.value); }},
        {"no service settings", 1, {}, Entry(0x08, layout), {}, 1, nullptr},
        {"UseRetr2 0",
         5,
         {DwordEntry(updater + L"\\" + Entry(0x30, layout), Entry(0x47, layout), 0)},
         L"",
         {},
         0,
         [](const FullTaskContextV6& t) { EXPECT_FALSE(t.Schedule.Enable); }},
        {"no UseRetr2",
         5,
         {},
         L"",
         {updater + L"\\" + Entry(0x30, layout), Entry(0x47, layout)},
         0,
         [](const FullTaskContextV6& t) { EXPECT_FALSE(t.Schedule.Enable); }},
        {"copy schedule mode 0",
         5,
         {DwordEntry(copy_schedule, Entry(0x49, layout), 0)},
         L"",
         {},
         0,
         [](const FullTaskContextV6& t) { EXPECT_FALSE(t.Schedule.Enable); }},
        {"copy schedule without Mode",
         5,
         {},
         L"",
         {copy_schedule, Entry(0x49, layout)},
         1,
         nullptr},
        {"a task key without enabled", 3, {}, L"", {updater, Entry(0x77, layout)}, 1, nullptr},
    };
    for (const Case& c : cases) {
        // Writing everything again undoes the alteration of the previous case, so the cases do not
        // depend on their order.
        WriteInstallation(layout);
        ASSERT_EQ(WriteEntries(c.change), ERROR_SUCCESS) << c.label;
        if (!c.deleted_key.empty()) {
            ASSERT_EQ(RegDeleteTreeW(HKEY_LOCAL_MACHINE, c.deleted_key.c_str()), ERROR_SUCCESS)
                << c.label;
        }
        if (!c.deleted_value.first.empty()) {
            HKEY key = nullptr;
            ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, c.deleted_value.first.c_str(), 0,
                                    KEY_ALL_ACCESS, &key),
                      ERROR_SUCCESS)
                << c.label;
            // This is a non-fatal check so that the key handle is closed below even when the
            // deletion fails.
            EXPECT_EQ(RegDeleteValueW(key, c.deleted_value.second.c_str()), ERROR_SUCCESS)
                << c.label;
            RegCloseKey(key);
        }
        FullTaskContextV6List list;
        EXPECT_EQ(LoadPredefinedTaskV6(c.kind, list, layout), c.code) << c.label;
        // Must be fatal, because front() on an empty list would be undefined.
        ASSERT_EQ(list.size(), c.code == 0 ? 1U : 0U) << c.label;
        if (c.check) c.check(*list.front());
    }
}

// Catches a type given settings it has no loader for, a type without a holder swallowed, and
// typed entry points that report the wrong code.
TEST_F(TaskMigrationTest, SettingsByTaskTypeAndEntryCodes) {
    WriteInstallation(0);
    // These types have a holder but no loader for the previous version. The call reports that and
    // still hands back an empty-handed holder of the right type, which lets a caller tell them
    // from a type that is unknown altogether.
    for (const std::uint32_t type : {0x1002u, 0x2002u, 0x2003u, 0x4004u, 0x4005u}) {
        std::shared_ptr<V6::TaskSettingsHolderBase> holder;
        EXPECT_EQ(LoadTaskSettingsV6(L"Scan_My_Computer", type, 0, holder),
                  kMigrationMethodIsNotImplemented)
            << type;
        ASSERT_TRUE(holder) << type;
        EXPECT_EQ(holder->GetTaskType(), static_cast<int>(type));
    }
    std::shared_ptr<V6::TaskSettingsHolderBase> none;
    // Having a predefined id does not imply having settings: 0x1004 has the id 0x0B in the last
    // test, yet no holder can be made for it, and that is reported by an exception instead of a
    // code.
    EXPECT_THROW(LoadTaskSettingsV6(L"Scan_My_Computer", 0x1004, 0, none), ProductError);

    // A missing profile is 2, a load that fails 1.
    std::shared_ptr<V6::TaskSettingsHolderBase> holder;
    EXPECT_EQ(LoadTaskSettingsV6(L"Scan_Missing", 0x2001, 0, holder), kMigrationSettingsNotFound);
    // The holder is present even though the profile was not found. LoadTaskSettings for the
    // current version differs here and leaves the holder empty on failure.
    ASSERT_TRUE(holder);
    HKEY user = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, (Entry(0x0C, 0) + L"\\" + kUserScanTask).c_str(), 0,
                            KEY_ALL_ACCESS, &user),
              ERROR_SUCCESS);
    // The profile itself stays in place and loses one value, so the load has to report 1 and not
    // the 2 of a missing profile.
    EXPECT_EQ(RegDeleteValueW(user, Entry(0x0D, 0).c_str()), ERROR_SUCCESS);
    RegCloseKey(user);
    V6::OdsSettings ods;
    EXPECT_EQ(LoadOdsSettingsV6(kUserScanTask, ods, 0), kMigrationFailed);
    V6::UpdateBasesSettings bases;
    // Only layout 0 is installed at this point, so the updater of layout 1 does not exist.
    EXPECT_EQ(LoadUpdateBasesSettingsV6(L"", bases, 1), kMigrationSettingsNotFound);
    // Written directly and not through WriteInstallation, which would clear the tree: the section
    // checks below still read the entries of layout 0.
    ASSERT_EQ(WriteEntries(OlderTasksInstallation(1)), ERROR_SUCCESS);
    EXPECT_EQ(LoadUpdateBasesSettingsV6(L"", bases, 3), kMigrationFailed)
        << "layout 2's updater, read without tables";
    // The same record went through both the missing profile and the failed load, so neither may
    // leave partly read values in it.
    EXPECT_EQ(bases, V6::UpdateBasesSettings{});

    // The section entry points.
    V6::TrustedZoneSettings zone;
    EXPECT_EQ(LoadTrustedZoneSettingsV6(L"", zone, 0), kMigrationSucceeded);
    EXPECT_EQ(zone.ExclutionRules.value.size(), 2U);
    V6::HostBlockingSettings blocking;
    EXPECT_EQ(LoadHostBlockingSettingsV6(L"", blocking, 0), kMigrationSucceeded);
    EXPECT_EQ(blocking.AutoBlockPeriod.value, 900U);
    EXPECT_TRUE(blocking.Enabled.value);
    HKEY settings = nullptr;
    ASSERT_EQ(
        RegOpenKeyExW(HKEY_LOCAL_MACHINE, Entry(0x71, 0).c_str(), 0, KEY_ALL_ACCESS, &settings),
        ERROR_SUCCESS);
    // Removing a single value turns the load that has just succeeded into a failure, so this value
    // is required and not replaced by a default.
    EXPECT_EQ(RegDeleteValueW(settings, Entry(0x73, 0).c_str()), ERROR_SUCCESS);
    RegCloseKey(settings);
    EXPECT_EQ(LoadHostBlockingSettingsV6(L"", blocking, 0), kMigrationFailed);

    // One task's context.
    FullTaskContextV6 context;
    EXPECT_EQ(LoadTaskContext(L"Scan_Missing", context, 0), kMigrationFailed);
    // The key name is set even when loading fails, so a failed context can still be identified.
    EXPECT_EQ(context.KeyName, L"Scan_Missing");
    EXPECT_EQ(LoadTaskContext(L"AVService\\settings", context, 0), kMigrationFailed)
        << "no enabled";
    // The same context has been through two failed loads; an id must not be assigned before the
    // task key has been read.
    EXPECT_TRUE(IsNil(context.Descriptor.PersistentTaskId)) << "nothing loaded";
}

// Catches predicates that read the wrong value or bit, or take the type's case into account.
TEST_F(TaskMigrationTest, TaskKeyPredicates) {
    WriteInstallation(1);
    const std::wstring profiles = Entry(0x0C, 1);
    // Each value is chosen to expose a wrong test. The 3 must still count as origin 2, so a
    // comparison for equality would fail. 0x2F has the bits on both sides of 0x10 set but not 0x10
    // itself (0x2F & 0x10 is 0). The Oas key has origin 2 and is ruled out by its type alone.
    ASSERT_EQ(WriteEntries({StringEntry(profiles + L"\\Upper", Entry(0x04, 1), L"ODS"),
                            DwordEntry(profiles + L"\\Upper", Entry(0x05, 1), 3),
                            DwordEntry(profiles + L"\\Upper", Entry(0x06, 1), 0x2F),
                            StringEntry(profiles + L"\\Oas", Entry(0x04, 1), L"oas"),
                            DwordEntry(profiles + L"\\Oas", Entry(0x05, 1), 2),
                            DwordEntry(profiles + L"\\Oas", Entry(0x06, 1), 0x20)}),
              ERROR_SUCCESS);
    struct Case {
        const wchar_t* key;
        bool ods_of_origin2;
        bool admin_flag;
    };
    // A key that does not exist answers false to both questions; the predicates have no separate
    // way to report an error.
    const Case cases[] = {
        {kUserScanTask, true, true},         {L"Upper", true, false},    {L"Oas", false, false},
        {L"Scan_My_Computer", false, false}, {L"Missing", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsOdsTaskOfOrigin2(c.key, 1), c.ods_of_origin2) << c.key;
        EXPECT_EQ(HasAdminFlag0x10(c.key, 1), c.admin_flag) << c.key;
    }
}

// Catches a current holder that differs from the previous version's load converted, emulation
// values not added, and an on-demand task of another name accepted.
TEST_F(TaskMigrationTest, PredefinedTasksWithCurrentSettings) {
    for (int layout = 0; layout < 3; ++layout) {
        WriteInstallation(layout);
        FullTaskContextList list;
        // As with the previous version, each success appends one context, so list[kind] can be
        // used below.
        for (int kind = 0; kind < 6; ++kind) {
            ASSERT_EQ(LoadPredefinedTask(kind, list, layout), kMigrationSucceeded)
                << "kind " << kind << ", layout " << layout;
        }
        EXPECT_EQ(LoadPredefinedTask(6, list, layout), kMigrationMethodIsNotImplemented);
        ASSERT_EQ(list.size(), 6U);
        EXPECT_TRUE(SameId(list[4]->Descriptor.PersistentTaskId, PredefinedId(0x06)));

        // On-access: converted, then the emulation of layouts 1 and 2 (10: deep).
        V6::OasSettings older_oas;
        ASSERT_EQ(LoadOasSettingsV6(L"", older_oas, layout), 0);
        Settings::OasSettings oas;
        ConvertSettingsV6(older_oas, oas);
        // Layout 0 gets no emulation values, so there the converted record is already the full
        // expectation.
        if (layout != 0) oas.HeuristicAnalyzerLevel.value = Settings::kHeuristicDeep;
        EXPECT_EQ(ServiceBytes(*Held<Settings::OasSettings>(list[0]->SettingsHolder)),
                  ServiceBytes(oas))
            << layout;

        // The scans: startup without emulation values (on, light), the full scan at 3 (light).
        for (int kind : {1, 2}) {
            V6::OdsSettings older_ods;
            ASSERT_EQ(LoadOdsSettingsV6(list[kind]->KeyName, older_ods, layout), 0);
            Settings::OdsSettings ods;
            ConvertSettingsV6(older_ods, ods);
            if (layout != 0) {
                ods.UseHeuristicAnalyzer.value = true;
                ods.HeuristicAnalyzerLevel.value = Settings::kHeuristicLight;
            }
            // The low priority expected of a predefined scan is set outright here, whatever the
            // conversion gave: for kind 1 it is true in layout 0 and false in layouts 1 and 2, for
            // kind 2 it is true in all three.
            ods.UseLowPriorityProcess.value = kind == 2 || layout == 0;
            EXPECT_EQ(ServiceBytes(*Held<Settings::OdsSettings>(list[kind]->SettingsHolder)),
                      ServiceBytes(ods))
                << "kind " << kind << ", layout " << layout;
        }

        V6::UpdateComponentsSettings older_module;
        ASSERT_EQ(LoadUpdateComponentsSettingsV6(L"", older_module, layout), 0);
        Settings::UpdateComponentsSettings module;
        ConvertSettingsV6(older_module, module);
        EXPECT_EQ(ServiceBytes(*Held<Settings::UpdateComponentsSettings>(list[4]->SettingsHolder)),
                  ServiceBytes(module))
            << layout;
        // Held returns null for any other record type, so these two lines verify which settings
        // the holders of kinds 3 and 5 contain.
        ASSERT_TRUE(Held<Settings::UpdateBasesSettings>(list[3]->SettingsHolder));
        ASSERT_TRUE(Held<Settings::RetranslateUpdatesSettings>(list[5]->SettingsHolder));
        EXPECT_TRUE(list[5]->Schedule.Enable);
    }

    // Only the two predefined scans have emulation values of a known kind.
    std::shared_ptr<Settings::TaskSettingsHolderBase> holder;
    // The user's scan exists and has the right type, but its name is not one of the two predefined
    // scans, so it fails with 1. The next call shows that a missing profile is still reported as 2
    // and not as an unsuitable name.
    EXPECT_EQ(LoadTaskSettings(kUserScanTask, 0x2001, 2, holder), kMigrationFailed);
    EXPECT_EQ(LoadTaskSettings(L"Scan_Missing", 0x2001, 2, holder), kMigrationSettingsNotFound);
    // Type 0x1002 gives the not-implemented code in LoadTaskSettingsV6; here it becomes a plain
    // failure.
    EXPECT_EQ(LoadTaskSettings(L"Scan_My_Computer", 0x1002, 2, holder), kMigrationFailed);
    EXPECT_FALSE(holder) << "emptied";
    // The same profile and layout now load with type 0x2001, so the failure above came from the
    // type.
    EXPECT_EQ(LoadTaskSettings(L"Scan_My_Computer", 0x2001, 2, holder), kMigrationSucceeded);
    EXPECT_TRUE(holder);
}

// Catches a copied context that shares its holder with the original.
TEST(TaskContextCopy, HolderIsCloned) {
    FullTaskContext context;
    context.KeyName = L"Scan_My_Computer";
    EXPECT_FALSE(CopyTaskContext(context)->SettingsHolder) << "an empty holder stays empty";

    auto held = std::make_shared<Settings::TaskSettingsHolder<Settings::OdsSettings>>();
    held->record().UseLowPriorityProcess.value = true;
    context.SettingsHolder = held;
    const std::shared_ptr<FullTaskContext> copy = CopyTaskContext(context);
    EXPECT_EQ(copy->KeyName, L"Scan_My_Computer");
    ASSERT_TRUE(copy->SettingsHolder);
    // Comparing shared pointers compares addresses, so this holds only if the copy owns a separate
    // holder, even when the records are equal.
    EXPECT_NE(copy->SettingsHolder, context.SettingsHolder);
    auto* listed = dynamic_cast<Settings::TaskSettingsHolder<Settings::OdsSettings>*>(
        copy->SettingsHolder.get());
    ASSERT_NE(listed, nullptr);
    EXPECT_TRUE(listed->record().UseLowPriorityProcess.value);
    // Writing through the copy proves that the record is separate too: the original must keep its
    // true.
    listed->record().UseLowPriorityProcess.value = false;
    EXPECT_TRUE(held->record().UseLowPriorityProcess.value);

    // The context of the previous version has its own holder family, so its copy is checked
    // separately.
    FullTaskContextV6 older;
    older.SettingsHolder = std::make_shared<V6::TaskSettingsHolder<V6::OasSettings>>();
    const std::shared_ptr<FullTaskContextV6> older_copy = CopyTaskContext(older);
    ASSERT_TRUE(older_copy->SettingsHolder);
    EXPECT_NE(older_copy->SettingsHolder, older.SettingsHolder);
}

// Pairs each task type with the last byte of its fixed id, or with -1 where there is none. In that
// case the lookup must return false and leave the caller's id untouched.
TEST(PredefinedTaskIds, ByType) {
    const std::pair<std::uint32_t, int> table[] = {
        {0x1001, 0x01}, {0x1002, 0x02}, {0x1004, 0x0B}, {0x1005, 0x0C}, {0x2002, 0x04},
        {0x2003, 0x0A}, {0x4001, 0x05}, {0x4002, 0x06}, {0x4003, 0x07}, {0x4004, 0x09},
        {0x2001, -1},   {0x4005, -1},   {0x1006, -1},   {0, -1},
    };
    for (const auto& [type, last] : table) {
        // 0xEE does not occur in the table, so an id that was wrongly written or left unwritten
        // can be told from the starting value.
        GUID id = PredefinedId(0xEE);
        EXPECT_EQ(GetPredefinedTaskId(type, id), last >= 0) << type;
        if (last >= 0) {
            RPC_WSTR text = nullptr;
            // The text form checks all 16 bytes without relying on PredefinedId. The string is
            // allocated by the RPC runtime and must be released with RpcStringFreeW, so the
            // comparison that follows is non-fatal.
            ASSERT_EQ(UuidToStringW(&id, &text), RPC_S_OK);
            wchar_t want[40];
            // The text has 36 characters and a terminator, which fits in 40. UuidToStringW writes
            // lowercase hex, hence %02x: type 0x1004 with 0x0B must end in 0b.
            std::swprintf(want, 40, L"00000000-0000-0000-0000-0000000000%02x", last);
            EXPECT_EQ(std::wstring(reinterpret_cast<wchar_t*>(text)), want) << type;
            RpcStringFreeW(&text);
        } else {
            EXPECT_TRUE(SameId(id, PredefinedId(0xEE))) << type;
        }
    }
}

}  // namespace
}  // namespace Orvex::Migration::testing
