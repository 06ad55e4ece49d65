// The stand-in's section hooks: a refused next write, the Common section with fields a policy
// locks, and a stored section shown as its record, in the process and through the daemon's
// commands.
#include "service_test_support.h"

#include "basalt/crypt/service_password.h"
#include "datastruct/product_info_ser.h"
#include "datastruct/record_io.h"
#include "datastruct/task_runas_info_ser.h"
#include "datastruct/task_schedule_ser.h"
#include "datastruct/variant_helpers.h"
#include "settings/app_settings_ser.h"
#include "settings/nubis_settings_blob.h"
#include "settings/predefined_tasks_settings.h"
#include "settings/scan_security_level.h"
#include "settings/task_settings_ser.h"
#include "settings/update_settings_ser.h"

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace {

using namespace service_test;
namespace S = Orvex::Settings;

unique_variant Packed(const S::BLSettings& settings) {
    unique_variant blob;
    EXPECT_TRUE(Orvex::detail::RecordToBytes(
        settings, blob.put(), [](const S::BLSettings& r, basalt::Serialization::IContainer& c) {
            S::WriteRecord(r, c);
        }));
    return blob;
}

// Fetches section 1 anew at each call, so the result is what the service holds now and not a copy
// from an earlier read.
S::BLSettings Common(BLGate::IController* controller) {
    unique_variant blob;
    EXPECT_EQ(controller->GetAppSettings(1, blob.put()), S_OK);
    S::BLSettings settings;
    EXPECT_TRUE(Orvex::detail::RecordFromBytes(
        *blob.get(), settings,
        [](S::BLSettings& r, const basalt::Serialization::IContainer& c) { S::ReadRecord(r, c); }));
    return settings;
}

// What the command printed, and its exit code.
std::pair<std::string, int> RunCommand(const std::string& command) {
    // stderr is dropped, so the returned text is what the command wrote to stdout alone.
    FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
    if (pipe == nullptr) return {"", -1};
    std::string out;
    char buffer[4096];
    // Reads to the end of the output before closing; a command that prints more than the pipe
    // holds would otherwise be cut off.
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
        out.append(buffer, got);
    }
    const int status = pclose(pipe);
    // pclose gives a wait status, from which WEXITSTATUS takes the exit code. A shell that did not
    // end by exiting gives -1, which cannot be mistaken for a command's own code, as those run
    // from 0 to 255.
    return {out, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

class SectionHooksTest : public ServiceTest {};

// The refusal answers the next write of its section only, and that write saves nothing.
TEST_F(SectionHooksTest, RefusesTheNextWriteOnce) {
    // A default record with one field set to 5. The service starts with 2 there, so this number
    // tells whether a write was saved.
    S::BLSettings changed;
    changed.ScalabilityProcessCount.value = 5;
    // Arms the refusal for section 1. It has to outlast the read and write of section 9 below and
    // be used up by the first write of section 1.
    service_->RefuseNextSectionWrite(1, E_ACCESSDENIED);
    {
        // Another section's write is not refused.
        unique_variant blob;
        ASSERT_EQ(controller_->GetAppSettings(9, blob.put()), S_OK);
        EXPECT_EQ(controller_->SetAppSettings(9, *blob.get()), S_OK);
    }
    // The packed temporary lives until the whole expression ends, so the pointer taken from it is
    // valid during the call.
    EXPECT_EQ(controller_->SetAppSettings(1, *Packed(changed).get()), E_ACCESSDENIED);
    EXPECT_EQ(Common(controller_.get()).ScalabilityProcessCount.value, 2) << "nothing saved";
    // The same content is accepted now, which shows that the refusal came from the hook and not
    // from the data.
    EXPECT_EQ(controller_->SetAppSettings(1, *Packed(changed).get()), S_OK);
    EXPECT_EQ(Common(controller_.get()).ScalabilityProcessCount.value, 5);
}

// The locked seed keeps the own values beside the policy's and the flags; the text of the
// section shows all three.
TEST_F(SectionHooksTest, LockedCommonAndItsText) {
    ASSERT_EQ(service_->SeedLockedCommon(), S_OK);
    const S::BLSettings common = Common(controller_.get());
    EXPECT_TRUE(common.SelfRecoveryAttempts.locked);
    // The policy's 5 does not overwrite the own value: both are stored, and the lock flag is kept
    // beside them.
    EXPECT_EQ(common.SelfRecoveryAttempts.value, 2);
    EXPECT_EQ(common.SelfRecoveryAttempts.policyValue, 5);
    EXPECT_TRUE(common.AutoStartTrayIconApplication.locked);
    EXPECT_FALSE(common.AutoStartTrayIconApplication.policyValue);
    EXPECT_TRUE(common.TraceFileMaxSize.locked);
    // A field the seed leaves unlocked shows that locks are set field by field and not for the
    // section as a whole.
    EXPECT_FALSE(common.ScalabilityProcessCount.locked);
    EXPECT_TRUE(common.EnableTrace.value);
    const std::wstring text = service_->SectionText(1);
    // rfind with position 0 tests for a prefix: it can match at the very start alone, and gives 0
    // if it does and npos if not.
    EXPECT_EQ(text.rfind(L"<Section>", 0), 0u);
    EXPECT_NE(text.find(L"SelfRecoveryAttempts"), std::wstring::npos);
    EXPECT_NE(text.find(L"TraceSubsystems"), std::wstring::npos);
    EXPECT_EQ(service_->SectionText(12), L"") << "no such section";
}

// Section 8 holds the predefined tasks' start options and scheduling switches. The tests call this
// before and after a hook and compare the two records.
S::PredefinedTasksSettings Predefined(BLGate::IController* controller) {
    unique_variant blob;
    EXPECT_EQ(controller->GetAppSettings(8, blob.put()), S_OK);
    S::PredefinedTasksSettings settings;
    EXPECT_TRUE(S::ReadPredefinedTasksSettingsFromVariant(*blob.get(), settings));
    return settings;
}

// The on-access start options locked in each mode: the policy's value carries the mode, the
// own value and the other fields stay; locking again in another mode replaces the mode.
TEST_F(SectionHooksTest, OnAccessStartOptionsLockedInAMode) {
    const S::PredefinedTasksSettings before = Predefined(controller_.get());
    // The modes are locked one after another with no unlocking between, so from the second round
    // on the hook meets a field that is already locked.
    for (const LONG mode : {1, 2, 3, 4}) {
        SCOPED_TRACE(mode);
        ASSERT_EQ(service_->LockOasStartOptions(mode), S_OK);
        const S::PredefinedTasksSettings locked = Predefined(controller_.get());
        EXPECT_TRUE(locked.OasTaskStartOptions.locked);
        EXPECT_EQ(locked.OasTaskStartOptions.policyValue.Mode, mode);
        // Compared with the record read before the first lock, not with the round before, so a
        // change in any of the four rounds shows.
        EXPECT_EQ(locked.OasTaskStartOptions.value.Mode, before.OasTaskStartOptions.value.Mode)
            << "the own value stays";
        EXPECT_FALSE(locked.SCTaskStartOptions.locked);
        EXPECT_EQ(locked.EnableSystemOdsTasksScheduling.value,
                  before.EnableSystemOdsTasksScheduling.value);
    }
    EXPECT_NE(service_->SectionText(8).find(L"OasTaskStartOptions"), std::wstring::npos);
}

// The update tasks' scheduling switched off by a policy: the policy's value false and locked,
// the own value and the start options untouched.
TEST_F(SectionHooksTest, UpdateSchedulingLockedOff) {
    const S::PredefinedTasksSettings before = Predefined(controller_.get());
    // The field has to start unlocked, or finding it locked afterwards would prove nothing about
    // the hook.
    ASSERT_FALSE(before.EnableUpdateTasksScheduling.locked);
    ASSERT_EQ(service_->LockUpdateScheduling(), S_OK);
    const S::PredefinedTasksSettings locked = Predefined(controller_.get());
    EXPECT_TRUE(locked.EnableUpdateTasksScheduling.locked);
    EXPECT_FALSE(locked.EnableUpdateTasksScheduling.policyValue);
    EXPECT_EQ(locked.EnableUpdateTasksScheduling.value, before.EnableUpdateTasksScheduling.value);
    EXPECT_FALSE(locked.OasTaskStartOptions.locked);
    EXPECT_FALSE(locked.EnableSystemOdsTasksScheduling.locked);
}

// The script-checking, cloud and NetApp tasks' start options lock each alone; another task type
// is refused and writes nothing.
TEST_F(SectionHooksTest, TaskStartOptionsLockEachAlone) {
    using Field = S::Lockable<S::TaskStartOptions> S::PredefinedTasksSettings::*;
    // Ties each task type to the member that holds its start options. With pointers to members one
    // loop body can read the right field of any record: for 4098 it looks at SCTaskStartOptions,
    // for 513 at NetAppTaskStartOptions.
    const std::pair<LONG, Field> cases[] = {
        {4098, &S::PredefinedTasksSettings::SCTaskStartOptions},
        {4102, &S::PredefinedTasksSettings::NubisSeriveStartOptions},
        {513, &S::PredefinedTasksSettings::NetAppTaskStartOptions},
    };
    for (const auto& [type, field] : cases) {
        SCOPED_TRACE(type);
        // Read again in each round, so the next check also catches a lock that spilled over from
        // an earlier round, for example if locking 4098 had locked the options of 4102 as well.
        const S::PredefinedTasksSettings before = Predefined(controller_.get());
        ASSERT_FALSE((before.*field).locked);
        ASSERT_EQ(service_->LockTaskStartOptions(type, 3), S_OK);
        const S::PredefinedTasksSettings locked = Predefined(controller_.get());
        EXPECT_TRUE((locked.*field).locked);
        EXPECT_EQ((locked.*field).policyValue.Mode, 3);
        EXPECT_EQ((locked.*field).value.Mode, (before.*field).value.Mode) << "the own value stays";
        EXPECT_FALSE(locked.OasTaskStartOptions.locked);
    }
    // The text of the whole section is taken before the refused call and compared after it, which
    // also covers fields this test does not name.
    const std::wstring text = service_->SectionText(8);
    EXPECT_EQ(service_->LockTaskStartOptions(4099, 3), E_INVALIDARG);
    EXPECT_EQ(service_->SectionText(8), text);
}

// The id, the type and the record must belong to the same task: 16385 is read as
// UpdateBasesSettings, 16386 as UpdateComponentsSettings and 16387 as RetranslateUpdatesSettings.
// Reading uses the kService form, the one in which the tests below write task settings.
template <class Record>
Record UpdateSettings(BLGate::IController* controller, const wchar_t* id, LONG type) {
    unique_variant blob;
    EXPECT_EQ(controller->GetTaskSettings(Bstr(id).get(), type, blob.put()), S_OK);
    Record record;
    EXPECT_TRUE(Orvex::detail::RecordFromBytes(
        *blob.get(), record, [](Record& r, const basalt::Serialization::IContainer& c) {
            S::ReadRecord(r, c, S::SettingsForm::kService);
        }));
    return record;
}

// Every field of the update tasks' pages locked at its own value, the other tasks' settings
// untouched; another task type refused.
TEST_F(SectionHooksTest, UpdateTaskFieldsLockedAsTheyAre) {
    constexpr const wchar_t* kBases = L"00000000-0000-0000-0000-000000000009";
    constexpr const wchar_t* kModules = L"00000000-0000-0000-0000-000000000006";
    constexpr const wchar_t* kCopy = L"00000000-0000-0000-0000-00000000000b";
    // Taken before the first lock, as the measure for the Action values checked after the second.
    const auto own =
        UpdateSettings<S::UpdateComponentsSettings>(controller_.get(), kModules, 16386);
    ASSERT_EQ(service_->LockUpdateTaskFields(16385), S_OK);
    const auto bases = UpdateSettings<S::UpdateBasesSettings>(controller_.get(), kBases, 16385);
    EXPECT_TRUE(bases.CommonSettings.SourceOptions.locked);
    // The policy value is a copy of the own value, so the lock leaves the setting itself as it
    // was.
    EXPECT_EQ(bases.CommonSettings.SourceOptions.policyValue,
              bases.CommonSettings.SourceOptions.value);
    EXPECT_TRUE(bases.CommonSettings.ConnectionOptions.locked);
    EXPECT_TRUE(bases.UseDiskIOOptimization.locked);
    EXPECT_TRUE(bases.MemoryRequeriedForOptimization.locked);
    EXPECT_EQ(bases.MemoryRequeriedForOptimization.policyValue,
              bases.MemoryRequeriedForOptimization.value);
    const auto modules =
        UpdateSettings<S::UpdateComponentsSettings>(controller_.get(), kModules, 16386);
    // The components task has the same CommonSettings part in its record, but locking type 16385
    // must not reach it.
    EXPECT_FALSE(modules.CommonSettings.SourceOptions.locked) << "another task";
    EXPECT_FALSE(modules.Action.locked);

    ASSERT_EQ(service_->LockUpdateTaskFields(16386), S_OK);
    const auto locked =
        UpdateSettings<S::UpdateComponentsSettings>(controller_.get(), kModules, 16386);
    // Two of the six flags sit in the shared CommonSettings part, the other four are the
    // components task's own fields.
    for (const bool flag : {locked.CommonSettings.SourceOptions.locked,
                            locked.CommonSettings.ConnectionOptions.locked, locked.Action.locked,
                            locked.AppRestartAllowed.locked, locked.ServerRebootAllowed.locked,
                            locked.DownloadPlannedUpdatesInfo.locked}) {
        EXPECT_TRUE(flag);
    }
    EXPECT_EQ(locked.Action.policyValue, own.Action.value);
    EXPECT_EQ(locked.Action.value, own.Action.value);

    ASSERT_EQ(service_->LockUpdateTaskFields(16387), S_OK);
    const auto copy =
        UpdateSettings<S::RetranslateUpdatesSettings>(controller_.get(), kCopy, 16387);
    EXPECT_TRUE(copy.RetranslationFolder.locked);
    EXPECT_TRUE(copy.RetranslationMode.locked);
    EXPECT_TRUE(copy.CommonSettings.ConnectionOptions.locked);

    // 16388 comes right after the accepted types 16385 to 16387. Its text, taken before the
    // refused calls and compared after them, shows that they wrote nothing there.
    const std::wstring text = service_->TaskSettingsText(16388);
    EXPECT_EQ(service_->LockUpdateTaskFields(16388), E_INVALIDARG);
    EXPECT_EQ(service_->LockUpdateTaskFields(4097), E_INVALIDARG);
    EXPECT_EQ(service_->TaskSettingsText(16388), text);
}

// The daemon's commands on a data folder: lock-common, then print-section of Common and of
// tiered storage; a bad section is refused; lock-oas-start with a mode, and without or with a
// bad one refused.
TEST(SectionCommands, LockAndPrint) {
    // mkdtemp writes the final name over the six X characters, so the template has to be a
    // writable array and not a pointer to a literal.
    char folder[] = "/tmp/section-commands-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    // Each command is a process of its own, and they share the data folder. A lock made by one and
    // printed by a later one has therefore been saved there.
    const std::string daemon = std::string(SERVICE_DAEMON) + " ";
    const std::string data = std::string(" --data ") + folder;
    EXPECT_EQ(RunCommand(daemon + "lock-common" + data).second, 0);
    const auto [common, code] = RunCommand(daemon + "print-section --section 1" + data);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(common.rfind("<Section>", 0), 0u) << common;
    EXPECT_NE(common.find("SelfRecoveryAttempts"), std::string::npos) << common;
    const auto [hsm, hsmCode] = RunCommand(daemon + "print-section --section 9" + data);
    EXPECT_EQ(hsmCode, 0);
    EXPECT_NE(hsm.find("ActionType"), std::string::npos) << hsm;
    // Exit code 2 answers a command line that cannot be used: section 12 does not exist, and the
    // next call names no section at all.
    EXPECT_EQ(RunCommand(daemon + "print-section --section 12" + data).second, 2);
    EXPECT_EQ(RunCommand(daemon + "print-section" + data).second, 2);
    EXPECT_EQ(RunCommand(daemon + "lock-oas-start --mode 4" + data).second, 0);
    const auto [predefined, predefinedCode] =
        RunCommand(daemon + "print-section --section 8" + data);
    EXPECT_EQ(predefinedCode, 0);
    EXPECT_NE(predefined.find("OasTaskStartOptions"), std::string::npos) << predefined;
    EXPECT_EQ(RunCommand(daemon + "lock-oas-start" + data).second, 2) << "no mode";
    EXPECT_EQ(RunCommand(daemon + "lock-oas-start --mode 12" + data).second, 2) << "bad mode";
    EXPECT_EQ(RunCommand(daemon + "lock-update-task --task 16387" + data).second, 0);
    const auto [copy, copyCode] = RunCommand(daemon + "print-task --task 16387" + data);
    EXPECT_EQ(copyCode, 0);
    // The field prints as two values and the lock flag. Both values are 1, since this lock copies
    // the own value to the policy's, and yes is the flag.
    EXPECT_NE(copy.find("<RetranslationMode><element>1</element><element>1</element><element>yes<"),
              std::string::npos)
        << copy;
    // 1 and not 2: the command line is well formed, but the service refuses to lock task type
    // 4097.
    EXPECT_EQ(RunCommand(daemon + "lock-update-task --task 4097" + data).second, 1);
    EXPECT_EQ(RunCommand(daemon + "lock-update-task" + data).second, 2) << "no task";
    // The checks after mkdtemp are EXPECT, so a failed one does not end the test before the folder
    // is removed.
    std::filesystem::remove_all(folder);
}

}  // namespace

namespace {

// A password field encrypted with the service's public key, as a console does, decrypts to the
// typed text; the notification section lists its password fields decrypted; bytes that are no
// cipher decrypt to nothing. The seed's system version is 6, and it can be set to 5.
TEST_F(SectionHooksTest, DecryptsPasswordsAndSetsSystemVersion) {
    // The key arrives as bytes in a variant and is unpacked to char, then copied to BYTE, which
    // the encryption takes. The one cipher made from it goes into four different records below, so
    // each listing must give back the same text.
    unique_variant key;
    ASSERT_EQ(controller_->GetPublicKey(key.put()), S_OK);
    std::vector<char> blob;
    ASSERT_TRUE(VariantToBinary(*key.get(), blob));
    std::vector<BYTE> cipher;
    ASSERT_TRUE(basalt::EncryptServicePassword(
        L"s3cret", std::vector<BYTE>(blob.begin(), blob.end()), cipher));
    EXPECT_EQ(service_->DecryptServicePassword(cipher), L"s3cret");
    // Failure shows as an empty text; there is no error code to look at.
    EXPECT_EQ(service_->DecryptServicePassword({1, 2, 3}), L"");

    S::NotificationSettings notifications;
    // A password of this section sits inside the options of one event. The listing starts its line
    // with that event's type, 8194, followed by the field's name and the decrypted text.
    auto event = boost::make_shared<S::NotificationSettings::EventAlertOptions>();
    event->EventType = 8194;
    event->EmailSettings.SmtpServerAuthPassword = cipher;
    notifications.EventsAlertOptions.value.push_back(event);
    unique_variant packed;
    ASSERT_TRUE(Orvex::detail::RecordToBytes(
        notifications, packed.put(),
        [](const S::NotificationSettings& r, basalt::Serialization::IContainer& c) {
            S::WriteRecord(r, c);
        }));
    ASSERT_EQ(controller_->SetAppSettings(7, *packed.get()), S_OK);
    EXPECT_EQ(service_->DecryptedPasswords(7), L"8194 SmtpServerAuthPassword \"s3cret\"\n");
    EXPECT_EQ(service_->DecryptedPasswords(1), L"");

    // The cloud task's proxy password as the connection page stores it.
    const auto cloud = Bstr(L"00000000-0000-0000-0000-00000000000f");
    // Checked before the write, so the line found afterwards must come from that write and not
    // from the seed.
    EXPECT_EQ(service_->DecryptedTaskPasswords(4102), L"") << "no password yet";
    S::NubisServiceSettings nubis;
    nubis.ConnectionOptions.value.DefaultProxy.ProxyAuth.AuthPassword = cipher;
    unique_variant nubisBlob;
    ASSERT_TRUE(S::PackNubisServiceSettings(nubis, nubisBlob.put()));
    ASSERT_EQ(controller_->SetTaskSettings(cloud.get(), 4102, *nubisBlob.get()), S_OK);
    EXPECT_EQ(service_->DecryptedTaskPasswords(4102), L"4102 AuthPassword \"s3cret\"\n");
    // A listing is tied to the task type asked for: what was stored for 4102 does not show under
    // 4098.
    EXPECT_EQ(service_->DecryptedTaskPasswords(4098), L"");

    // The NetApp task's account as its page stores it; the settings read back in full.
    const auto netApp = Bstr(L"00000000-0000-0000-0000-000000000003");
    EXPECT_EQ(service_->DecryptedTaskPasswords(513), L"") << "no password yet";
    S::NetAppMonitorSettings filer;
    // A number, a flag and a login go in beside the password, so the text read back can be checked
    // for ordinary fields as well as for the missing password.
    filer.AttemptFilerReconnectThreshold.value = 7;
    filer.NetAppConnectAsInfo.value.EnableNetAppImpersonation = true;
    filer.NetAppConnectAsInfo.value.NetAppImpersonationLogin = L"DOMAIN\\filer";
    filer.NetAppConnectAsInfo.value.NetAppImpersonationPassword = cipher;
    unique_variant filerBlob;
    ASSERT_TRUE(Orvex::detail::RecordToBytes(
        filer, filerBlob.put(),
        [](const S::NetAppMonitorSettings& r, basalt::Serialization::IContainer& c) {
            S::WriteRecord(r, c, S::SettingsForm::kService);
        }));
    ASSERT_EQ(controller_->SetTaskSettings(netApp.get(), 513, *filerBlob.get()), S_OK);
    EXPECT_EQ(service_->DecryptedTaskPasswords(513),
              L"513 NetAppImpersonationPassword \"s3cret\"\n");
    // The settings text has to show the threshold's name and the login but not the typed password;
    // the decrypted form belongs to DecryptedTaskPasswords.
    const std::wstring text = service_->TaskSettingsText(513);
    EXPECT_NE(text.find(L"AttemptFilerReconnectThreshold"), std::wstring::npos);
    EXPECT_NE(text.find(L"DOMAIN\\filer"), std::wstring::npos);
    EXPECT_EQ(text.find(L"s3cret"), std::wstring::npos) << "never in the clear";

    // The database update task's proxy password as its connection page stores it.
    const auto bases = Bstr(L"00000000-0000-0000-0000-000000000009");
    EXPECT_EQ(service_->DecryptedTaskPasswords(0x4001), L"") << "no password yet";
    S::UpdateBasesSettings update;
    update.CommonSettings.ConnectionOptions.value.ProxyAuthUser = L"proxyuser";
    update.CommonSettings.ConnectionOptions.value.ProxyAuthPassword = cipher;
    unique_variant updateBlob;
    ASSERT_TRUE(Orvex::detail::RecordToBytes(
        update, updateBlob.put(),
        [](const S::UpdateBasesSettings& r, basalt::Serialization::IContainer& c) {
            S::WriteRecord(r, c, S::SettingsForm::kService);
        }));
    ASSERT_EQ(controller_->SetTaskSettings(bases.get(), 0x4001, *updateBlob.get()), S_OK);
    // The type is passed in hex and listed in decimal: 0x4001 = 16384 + 1 = 16385.
    EXPECT_EQ(service_->DecryptedTaskPasswords(0x4001), L"16385 ProxyAuthPassword \"s3cret\"\n");
    const std::wstring updateText = service_->TaskSettingsText(0x4001);
    EXPECT_NE(updateText.find(L"proxyuser"), std::wstring::npos);
    EXPECT_EQ(updateText.find(L"s3cret"), std::wstring::npos) << "never in the clear";

    // Asks the controller again at each call, so the second value is what a client gets after the
    // change.
    const auto version = [&] {
        unique_variant info;
        EXPECT_EQ(controller_->GetSystemInfo(info.put()), S_OK);
        Orvex::system_info read;
        EXPECT_TRUE(Orvex::SystemInfoSerializer::FromVariant(*info.get(), read));
        return read.WindowsMajorVersion;
    };
    ASSERT_EQ(service_->Seed(), S_OK);
    EXPECT_EQ(version(), 6u);
    ASSERT_EQ(service_->SetSystemVersion(5), S_OK);
    EXPECT_EQ(version(), 5u);
}

// A user task made from a name and description, renamed, given a schedule and a run-as record:
// the test read shows each, the password decrypted; unreadable blobs are refused and change
// nothing. Catches a rename or a record lost, and a record the service cannot read kept.
TEST_F(SectionHooksTest, TaskRecordsOfAUserTask) {
    unique_bstr id;
    ASSERT_EQ(
        controller_->CreateTask(0x2001, Bstr(L"Ночная").get(), Bstr(L"описание").get(), id.put()),
        S_OK);
    // The record is looked up by the task's name, so after the rename the old name must find
    // nothing. The id stays the same and names the task in the later calls.
    EXPECT_NE(service_->TaskRecordText(L"Ночная").find(L"Description \"описание\"\n"),
              std::wstring::npos);
    // The empty description replaces the first one instead of leaving it alone; the final text
    // shows Description with nothing between the quotes.
    ASSERT_EQ(controller_->UpdateTaskInfo(id.get(), Bstr(L"Дневная").get(), Bstr(L"").get()), S_OK);
    EXPECT_EQ(service_->TaskRecordText(L"Ночная"), L"") << "renamed";

    S::TaskSchedule schedule;
    schedule.Enable = true;
    // The weekly frequency is listed as 3 in the final text, while DaysOfWeek 2 and StartTime 3600
    // are listed as set here.
    schedule.Frequency = S::TaskSchedule::kWeekly;
    schedule.DaysOfWeek = 2;
    schedule.StartTime = 3600;
    unique_variant packedSchedule;
    ASSERT_TRUE(S::SerializeTaskScheduleToVariant(schedule, packedSchedule.put()));
    ASSERT_EQ(controller_->SetTaskSchedule(id.get(), *packedSchedule.get()), S_OK);

    unique_variant key;
    ASSERT_EQ(controller_->GetPublicKey(key.put()), S_OK);
    std::vector<char> blob;
    ASSERT_TRUE(VariantToBinary(*key.get(), blob));
    S::TaskRunAsInfo account;
    account.Enable = true;
    account.ImpersonationLogin = L"WORKGROUP\\scanner";
    ASSERT_TRUE(basalt::EncryptServicePassword(
        L"пароль", std::vector<BYTE>(blob.begin(), blob.end()), account.ImpersonationPassword));
    unique_variant packedAccount;
    ASSERT_TRUE(S::TaskRunAsInfoToVariant(account, packedAccount.put()));
    ASSERT_EQ(controller_->SetTaskRunAs(id.get(), *packedAccount.get()), S_OK);

    // Each area with its type, name and level; the level of an area's own settings.
    S::OdsSettings ods;
    for (const auto& [type, name] : {std::pair<LONG, const wchar_t*>{5, L""},
                                     std::pair<LONG, const wchar_t*>{3, L"C:\\Данные\\"}}) {
        auto area = boost::make_shared<S::OdsSettings::ScanArea>();
        area->AreaType = type;
        area->AreaName = name;
        ods.ScanScope.value.push_back(area);
    }
    // back() is the area pushed last, the folder of type 3. It alone gets the max-speed settings
    // and is listed with Level 3; the type 5 area keeps its defaults and is listed with Level 2.
    // One level for the whole task would fail here.
    S::ApplyScanSettingsSecurityLevel(ods.ScanScope.value.back()->ScanSettings,
                                      S::kSecurityLevelMaxSpeed);
    unique_variant packedSettings;
    ASSERT_TRUE(Orvex::detail::RecordToBytes(
        ods, packedSettings.put(),
        [](const S::OdsSettings& r, basalt::Serialization::IContainer& c) {
            S::WriteRecord(r, c, S::SettingsForm::kService);
        }));
    ASSERT_EQ(controller_->SetTaskSettings(id.get(), 0x2001, *packedSettings.get()), S_OK);

    // The good records are in place by now, so if one of these three bytes-only blobs were stored
    // in spite of the refusal, the text below would lose its schedule, account or areas.
    unique_variant garbage;
    ASSERT_TRUE(BinaryToVariant(std::vector<char>{1, 2, 3}, garbage.put()));
    EXPECT_EQ(controller_->SetTaskSchedule(id.get(), *garbage.get()), E_INVALIDARG);
    EXPECT_EQ(controller_->SetTaskRunAs(id.get(), *garbage.get()), E_INVALIDARG);
    EXPECT_EQ(controller_->SetTaskSettings(id.get(), 0x2001, *garbage.get()), E_INVALIDARG);

    // The whole text is compared, not searched, so an extra line, a missing one or another order
    // fails as well.
    EXPECT_EQ(service_->TaskRecordText(L"Дневная"),
              L"Description \"\"\n"
              L"ScanAreas 2\n"
              L"Area 5 \"\" Level 2\n"
              L"Area 3 \"C:\\Данные\\\" Level 3\n"
              L"Schedule Enable 1 Frequency 3 DaysOfWeek 2 StartTime 3600\n"
              L"RunAs Enable 1 Login \"WORKGROUP\\scanner\" Password \"пароль\"\n");
}

}  // namespace
