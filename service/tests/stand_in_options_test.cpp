// The stand-in's switches for the console's tests: the components it reports, a save of a
// section that fails, the trusted zone locked by a policy, the running processes command 37
// reads, and the tasks of a type removed.
#include "records.h"
#include "service_test_support.h"

#include "basalt/serialization/stldt_container.h"
#include "datastruct/proc_snapshot_ser.h"
#include "datastruct/product_info_ser.h"
#include "datastruct/record_io.h"
#include "datastruct/task_filter_ser.h"
#include "datastruct/task_info_ser.h"
#include "datastruct/variant_helpers.h"
#include "settings/app_settings_ser.h"
#include "settings/scan_settings_ser.h"
#include "settings_export/import_export_struct_ser.h"
#include "settings_export/xml_settings_extractor.h"

#include "com/safearray.h"
#include "kernel/text_conversion.h"

#include <boost/smart_ptr/make_shared.hpp>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace {

namespace S = Orvex::Settings;
using platform::com_ptr;

// Fixture for tests that choose their own service options, so nothing is opened in SetUp; a test
// calls Open, or opens the service itself when it needs its own data folder. It uses neither the
// manual clock nor the event listener of ServiceTest.
class StandInOptionsTest : public platform::testing::TempFolderTest {
protected:
    // Whatever data_folder the caller passes is replaced by the test's own, which is why the
    // options are copied first. The checks are EXPECT, not ASSERT, because ASSERT returns without
    // a value and cannot be used in a function that returns the controller.
    com_ptr<BLGate::IController> Open(const Orvex::Service::ServiceOptions& given) {
        Orvex::Service::ServiceOptions options = given;
        options.data_folder = root() / "data";
        EXPECT_EQ(Orvex::Service::Service::Open(options, &service_), S_OK);
        com_ptr<BLGate::IController> controller;
        EXPECT_EQ(service_->CreateController(BLGate::IID_IController, controller.put_void()), S_OK);
        return controller;
    }

    platform::testing::ScopedProtectKeyFolder keys_;
    // Kept beside the returned controller because tests also call the service directly, for Seed
    // and RemoveTasksOfType. Declared after keys_, so it is destroyed before the key folder is
    // given up.
    std::shared_ptr<Orvex::Service::Service> service_;
};

// Fetches section 6 and decodes it as the trusted zone. A failed read or decode marks the test as
// failed but still returns a zone, so callers need no check of their own.
S::TrustedZoneSettings ReadZone(BLGate::IController& controller) {
    platform::unique_variant blob;
    EXPECT_EQ(controller.GetAppSettings(6, blob.put()), S_OK);
    S::TrustedZoneSettings zone;
    // The form must be the one the service answers in: kService carries the locked flag and the
    // policy value beside the plain value, which the lock checks rely on. Tests that save the
    // section write it with the same form.
    EXPECT_TRUE(Orvex::detail::RecordFromBytes(
        *blob.get(), zone,
        [](S::TrustedZoneSettings& z, const basalt::Serialization::IContainer& c) {
            S::ReadRecord(z, c, S::SettingsForm::kService);
        }));
    return zone;
}

// Components, save failures, schedule read failures and the lock each follow their option; without
// them the stand-in answers as before.
TEST_F(StandInOptionsTest, SwitchesFollowTheOptions) {
    Orvex::Service::ServiceOptions options;
    // A subset of the components reported without options, which are 1, 2, 3, 10, 11 and 12, so
    // the comparison below fails if the option is ignored or merely added to the usual list.
    options.components = {1, 10};
    options.section_save_result = E_ACCESSDENIED;
    options.lock_trusted_zone = true;
    options.schedule_read_result = E_ACCESSDENIED;
    const auto controller = Open(options);
    platform::unique_variant info;
    ASSERT_EQ(controller->GetProductInfo(info.put()), S_OK);
    Orvex::product_info product;
    ASSERT_TRUE(Orvex::ProductInfoSerializer::FromVariant(*info.get(), product));
    EXPECT_EQ(product.Components, (std::vector<LONG>{1, 10}));

    const S::TrustedZoneSettings zone = ReadZone(*controller);
    EXPECT_TRUE(zone.ExclutionRules.locked);
    // ASSERT on the size, because the next line indexes element 0 and would read past an empty
    // vector.
    ASSERT_EQ(zone.ExclutionRules.policyValue.size(), 1u);
    EXPECT_EQ(zone.ExclutionRules.policyValue[0]->Objects[0]->Path, L"C:\\Policy\\");
    EXPECT_TRUE(zone.TrustedProcesses.locked);
    ASSERT_EQ(zone.TrustedProcesses.policyValue.size(), 1u);

    // The section is sent back exactly as it was read, so its content cannot be the reason for a
    // refusal; the same round trip answers S_OK in DefaultsChangeNothing.
    platform::unique_variant blob;
    ASSERT_EQ(controller->GetAppSettings(6, blob.put()), S_OK);
    EXPECT_EQ(controller->SetAppSettings(6, *blob.get()), E_ACCESSDENIED);
    const platform::unique_bstr task(SysAllocString(L"00000000-0000-0000-0000-000000000010"));
    platform::unique_variant schedule;
    EXPECT_EQ(controller->GetTaskSchedule(task.get(), schedule.put()), E_ACCESSDENIED);
    // A failed read must leave the output variant empty, so that a caller who looks at it finds no
    // half-filled schedule.
    EXPECT_EQ(schedule->vt, VT_EMPTY);

    // Despite its name, this call answers a snapshot of processes, as the serializer used on it
    // shows. No option set above concerns it.
    platform::unique_variant processes;
    ASSERT_EQ(controller->GetNewTaskDefaults(processes.put()), S_OK);
    Orvex::ProcessSnapshot snapshot;
    ASSERT_TRUE(Orvex::ProcSnapshotSerializer::FromVariant(*processes.get(), snapshot));
    ASSERT_FALSE(snapshot.Entries.empty());
    EXPECT_EQ(snapshot.Entries[0]->FileName, L"backup.exe");
}

// One section's read fails or answers bytes that are no record; the other sections read as
// before.
TEST_F(StandInOptionsTest, OneSectionReadFailsOrIsUnreadable) {
    // Both passes aim at section 4 and differ in how it goes wrong: the first makes the call
    // itself fail, the second lets the call succeed with bytes that cannot be decoded.
    for (const bool unreadable : {false, true}) {
        SCOPED_TRACE(unreadable ? "unreadable" : "failing");
        Orvex::Service::ServiceOptions options;
        // Each pass gets its own folder, so the second service does not start on data the first
        // one left. The conditional below yields a reference to one of two option members, and the
        // assignment puts 4 into that one alone.
        options.data_folder = root() / (unreadable ? "unreadable" : "failing");
        (unreadable ? options.unreadable_section : options.failing_read_section) = 4;
        // Set in both passes, yet it shows only in the failing one: the unreadable section still
        // answers S_OK.
        options.section_read_result = E_ACCESSDENIED;
        ASSERT_EQ(Orvex::Service::Service::Open(options, &service_), S_OK);
        com_ptr<BLGate::IController> controller;
        ASSERT_EQ(service_->CreateController(BLGate::IID_IController, controller.put_void()), S_OK);
        // Section 6 is the control: it must still give a byte array, which shows the switch is
        // limited to the section it names.
        platform::unique_variant other;
        ASSERT_EQ(controller->GetAppSettings(6, other.put()), S_OK);
        EXPECT_EQ(other->vt, VT_ARRAY | VT_UI1);
        platform::unique_variant section;
        if (!unreadable) {
            EXPECT_EQ(controller->GetAppSettings(4, section.put()), E_ACCESSDENIED);
            EXPECT_EQ(section->vt, VT_EMPTY);
            continue;
        }
        // Success here is the point of the case: the caller learns that something is wrong from
        // decoding the bytes, not from the HRESULT.
        ASSERT_EQ(controller->GetAppSettings(4, section.put()), S_OK);
        std::vector<char> bytes;
        ASSERT_TRUE(VariantToBinary(*section.get(), bytes));
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "no record");
    }
}

// Counterpart of SwitchesFollowTheOptions: much the same calls on a service with default options,
// so a switch that leaks into normal behaviour fails here. A change to the built-in component list
// has to be made in the last expectation too.
TEST_F(StandInOptionsTest, DefaultsChangeNothing) {
    const auto controller = Open({});
    const S::TrustedZoneSettings zone = ReadZone(*controller);
    EXPECT_FALSE(zone.ExclutionRules.locked);
    EXPECT_FALSE(zone.TrustedProcesses.locked);
    platform::unique_variant blob;
    ASSERT_EQ(controller->GetAppSettings(6, blob.put()), S_OK);
    EXPECT_EQ(controller->SetAppSettings(6, *blob.get()), S_OK);
    const platform::unique_bstr task(SysAllocString(L"00000000-0000-0000-0000-000000000010"));
    platform::unique_variant schedule;
    EXPECT_EQ(controller->GetTaskSchedule(task.get(), schedule.put()), S_OK);
    platform::unique_variant info;
    ASSERT_EQ(controller->GetProductInfo(info.put()), S_OK);
    Orvex::product_info product;
    ASSERT_TRUE(Orvex::ProductInfoSerializer::FromVariant(*info.get(), product));
    EXPECT_EQ(product.Components, (std::vector<LONG>{1, 2, 3, 10, 11, 12}));
}

// Removing a task type takes every task of it, the seeded rule-generator tasks beside the
// predefined one, and leaves the others; a second removal finds none.
TEST_F(StandInOptionsTest, RemovesEveryTaskOfAType) {
    const auto controller = Open({});
    // Adds the seeded tasks, so that type 0x2004 has more than its predefined task to remove.
    ASSERT_EQ(service_->Seed(), S_OK);
    // A task counts as present when GetTaskInfo succeeds for its id; the info itself is dropped.
    const auto known = [&](const wchar_t* id) {
        platform::unique_bstr text(SysAllocString(id));
        platform::unique_variant info;
        return SUCCEEDED(controller->GetTaskInfo(text.get(), info.put()));
    };
    constexpr wchar_t kAppControl[] = L"00000000-0000-0000-0000-000000000010";
    constexpr wchar_t kRuleGenerator[] = L"00000000-0000-0000-0000-000000000011";
    ASSERT_TRUE(known(kAppControl));
    // 0x2004 is the type of kRuleGenerator and 0x1007 that of kAppControl. Removing them one after
    // the other shows that the first removal leaves the other type alone.
    EXPECT_EQ(service_->RemoveTasksOfType(0x2004), S_OK);
    EXPECT_FALSE(known(kRuleGenerator));
    EXPECT_TRUE(known(kAppControl));
    EXPECT_EQ(service_->RemoveTasksOfType(0x1007), S_OK);
    EXPECT_FALSE(known(kAppControl));
    // S_FALSE is also a success code, so SUCCEEDED would not tell "nothing left to remove" from a
    // real removal; the exact value is compared.
    EXPECT_EQ(service_->RemoveTasksOfType(0x1007), S_FALSE);
    // The ids checked above cover one task per type. Listing with a default filter also catches
    // seeded tasks of the two types under other ids.
    platform::unique_variant filter;
    ASSERT_TRUE(Orvex::TaskFilterSerializer::ToVariant(Orvex::TaskFilter{}, filter.put()));
    platform::unique_variant list;
    ASSERT_EQ(controller->EnumTasks(*filter.get(), list.put()), S_OK);
    Orvex::TaskInfoList tasks;
    ASSERT_TRUE(Orvex::TaskInfoListSerializer::FromVariant(*list.get(), tasks));
    // Without this check the loop below would pass on an empty list, and a removal that took every
    // task would go unnoticed.
    EXPECT_FALSE(tasks.empty());
    for (const auto& task : tasks) {
        const LONG type = static_cast<LONG>(task->PersistentInfo.Type);
        EXPECT_TRUE(type != 0x1007 && type != 0x2004) << type;
    }
}

// The trusted zone alone exports to a settings file that the console's reader reads back as the
// section the service holds; other requests stay unsupported.
TEST_F(StandInOptionsTest, ExportsTheTrustedZoneToASettingsFile) {
    const auto controller = Open({});
    S::TrustedZoneSettings stored = ReadZone(*controller);
    // Adds one known process, so the exported file has an entry to compare and the check does not
    // rest on an empty list.
    stored.TrustedProcesses.value.push_back(
        boost::make_shared<S::TrustedZoneSettings::TrustedProcess>(
            L"backup.exe", L"C:\\Program Files\\Backup\\",
            std::vector<unsigned char>{0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11}, 2));
    platform::unique_variant section;
    ASSERT_TRUE(Orvex::detail::RecordToBytes(
        stored, section.put(),
        [](const S::TrustedZoneSettings& z, basalt::Serialization::IContainer& c) {
            S::WriteRecord(z, c, S::SettingsForm::kService);
        }));
    ASSERT_EQ(controller->SetAppSettings(6, *section.get()), S_OK);
    S::ImportExportOptions request;
    // A default request selects everything, so each group that is not wanted has to be switched
    // off; section 6 is then the single item asked for.
    request.AllAppSettings = false;
    request.AppSettingsSections = {Orvex::AppSettingsSection{6}};
    request.AllTasks = false;
    request.AllTemplates = false;
    request.UserPermissions = false;
    platform::unique_variant requested;
    ASSERT_TRUE(S::ImportExportOptionsSerializer::ToVariant(request, requested.put()));
    platform::unique_variant file;
    platform::unique_variant outcome;
    ASSERT_EQ(controller->ExportSettings(*requested.get(), file.put(), outcome.put()), S_OK);
    S::ImportExportResults results;
    ASSERT_TRUE(S::ImportExportResultsSerializer::FromVariant(*outcome.get(), results));
    ASSERT_EQ(results.AppSettings.size(), 1u);
    EXPECT_EQ(results.AppSettings[0]->Section, Orvex::AppSettingsSection{6});
    EXPECT_EQ(results.AppSettings[0]->Result, 0);

    const auto bytes = Orvex::Service::detail::BytesOf(*file.get());
    ASSERT_TRUE(bytes && !bytes->empty());
    const auto path = root() / "zone.xml";
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the file is opened for reading. Binary mode on both sides keeps Windows from translating
    // line ends, which would change the bytes.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes->data()),
               static_cast<std::streamsize>(bytes->size()));
    std::ifstream in(path, std::ios::binary);
    const std::vector<unsigned char> read{std::istreambuf_iterator<char>(in), {}};
    const auto reader = Orvex::CreateXmlSettingsChecker();
    reader->Load(0, read);
    const auto holder = reader->GetAppSettings(6);
    // The reader returns a general holder. The cast gives null if there is no holder or it holds
    // another record type, and the ASSERT below stops the test before it is used.
    const auto* zone =
        dynamic_cast<const S::AppSettingsHolder<S::TrustedZoneSettings>*>(holder.get());
    ASSERT_NE(zone, nullptr);
    const S::TrustedZoneSettings held = ReadZone(*controller);
    ASSERT_EQ(zone->record().TrustedProcesses.Effective().size(), 1u);
    // The lists hold pointers, so the elements are dereferenced to compare the records and not
    // their addresses.
    EXPECT_EQ(*zone->record().TrustedProcesses.Effective()[0],
              *held.TrustedProcesses.Effective()[0]);
    EXPECT_EQ(zone->record().TrustedProcesses.Effective()[0]->ExecuteModule, L"backup.exe");
    ASSERT_EQ(zone->record().ExclutionRules.Effective().size(),
              held.ExclutionRules.Effective().size());

    // Every section with the user permissions: one result each, all written.
    S::ImportExportOptions other = request;
    // The copied request still names section 6, but the flag widens the export to all sections;
    // tasks and templates stay switched off.
    other.AllAppSettings = true;
    other.UserPermissions = true;
    platform::unique_variant asked;
    ASSERT_TRUE(S::ImportExportOptionsSerializer::ToVariant(other, asked.put()));
    ASSERT_EQ(controller->ExportSettings(*asked.get(), file.put(), outcome.put()), S_OK);
    S::ImportExportResults every;
    ASSERT_TRUE(S::ImportExportResultsSerializer::FromVariant(*outcome.get(), every));
    EXPECT_GE(every.AppSettings.size(), 7u);
    for (const auto& section : every.AppSettings) {
        EXPECT_EQ(section->Result, 0) << static_cast<LONG>(section->Section);
    }
    EXPECT_EQ(every.UserPermissionsResult, 0);
    platform::unique_variant empty;
    EXPECT_EQ(controller->ExportSettings(*empty.get(), file.put(), outcome.put()), E_INVALIDARG);
}

// The file and the results of an export of the request.
bool Export(BLGate::IController& controller, const S::ImportExportOptions& request,
            platform::unique_variant& file, S::ImportExportResults& results) {
    platform::unique_variant requested;
    platform::unique_variant outcome;
    // The steps run left to right and stop at the first failure, so results is worth reading only
    // when this returns true. The export must answer exactly S_OK; other success codes count as
    // failure.
    return S::ImportExportOptionsSerializer::ToVariant(request, requested.put()) &&
           controller.ExportSettings(*requested.get(), file.put(), outcome.put()) == S_OK &&
           S::ImportExportResultsSerializer::FromVariant(*outcome.get(), results);
}

// Templates as settings files keep them (the scan settings in plain form) are taken and export
// with the rest; a whole task record is still taken as before, and a record of neither form is
// refused.
TEST_F(StandInOptionsTest, ExportsTemplatesOfTheThreeKinds) {
    const auto controller = Open({});
    // Encodes any settings record in the plain form. decay_t strips the const reference from the
    // parameter's type, since the codec is chosen by the bare record type.
    const auto plain = [](const auto& record) {
        const auto tree = basalt::Serialization::StlDTree::CreateContainer();
        S::RecordCodec<std::decay_t<decltype(record)>>::Write(record, *tree,
                                                              S::SettingsForm::kPlain);
        std::vector<char> bytes;
        EXPECT_TRUE(tree->GetBinary(bytes, false));
        return std::vector<unsigned char>(bytes.begin(), bytes.end());
    };
    // Builds the nested array SetTypedData takes: an outer array with one element, itself an array
    // of four variants holding the packed type, the name, the description and the settings bytes,
    // in that order.
    const auto templates = [](LONG type, const std::wstring& name,
                              const std::vector<unsigned char>& settings) {
        platform::unique_safearray outer(SafeArrayCreateVector(VT_VARIANT, 0, 1));
        platform::unique_safearray inner(SafeArrayCreateVector(VT_VARIANT, 0, 4));
        platform::unique_variant parts[4];
        parts[0]->vt = VT_I4;
        // The type goes into the high 16 bits and 1 into the low ones: 0x2001 becomes 0x20010001
        // and 0x201 becomes 0x02010001. The shift is done unsigned so a large type cannot overflow
        // a signed value.
        parts[0]->lVal = static_cast<LONG>((static_cast<ULONG>(type) << 16) | 1);
        parts[1]->vt = VT_BSTR;
        parts[1]->bstrVal = SysAllocString(name.c_str());
        parts[2]->vt = VT_BSTR;
        parts[2]->bstrVal = SysAllocString(L"Описание");
        EXPECT_TRUE(BinaryToVariant(settings, parts[3].put()));
        for (LONG j = 0; j < 4; ++j) {
            // SafeArrayPutElement stores a copy, so parts still owns its strings and bytes and
            // frees them when the lambda ends.
            EXPECT_EQ(SafeArrayPutElement(inner.get(), &j, parts[j].get()), S_OK);
        }
        platform::unique_variant element;
        element->vt = VT_ARRAY | VT_VARIANT;
        // release hands the array to the variant, which then frees it; keeping it in inner as well
        // would destroy it twice.
        element->parray = inner.release();
        LONG first = 0;
        EXPECT_EQ(SafeArrayPutElement(outer.get(), &first, element.get()), S_OK);
        platform::unique_variant out;
        out->vt = VT_ARRAY | VT_VARIANT;
        out->parray = outer.release();
        return out;
    };
    S::OasScanSettings oas;
    oas.ExcludeThreats = {L"not-a-virus:*"};
    S::OdsScanSettings ods;
    ods.ScanExtensionMasks.value = {L"*.zip"};
    ASSERT_EQ(controller->SetTypedData(*templates(0x1001, L"Файлы", plain(oas)).get()), S_OK);
    ASSERT_EQ(controller->SetTypedData(*templates(0x2001, L"Архивы", plain(ods)).get()), S_OK);
    ASSERT_EQ(controller->SetTypedData(
                  *templates(0x201, L"Хранилище", plain(S::NetAppScanSettings{})).get()),
              S_OK);
    EXPECT_EQ(
        controller->SetTypedData(
            *templates(0x2001, L"Целиком", Orvex::Service::detail::DefaultTaskSettings(0x2001))
                 .get()),
        S_OK);
    EXPECT_EQ(controller->SetTypedData(*templates(0x2001, L"Мусор", {1, 2, 3}).get()),
              E_INVALIDARG);
    // Sent again because an accepted call replaces the templates of its type: the whole-record one
    // had taken this one's place. After five accepted calls the export therefore holds three
    // templates, one per type.
    ASSERT_EQ(controller->SetTypedData(*templates(0x2001, L"Архивы", plain(ods)).get()), S_OK);

    S::ImportExportOptions request;
    request.AllAppSettings = false;
    request.AllTasks = false;
    request.UserPermissions = false;
    platform::unique_variant file;
    S::ImportExportResults results;
    ASSERT_TRUE(Export(*controller, request, file, results));
    ASSERT_EQ(results.Templates.size(), 3u);
    for (const auto& result : results.Templates) {
        EXPECT_EQ(result->Result, 0) << platform::WideToUtf8(result->Key.Name).value_or("?");
    }
    const auto bytes = Orvex::Service::detail::BytesOf(*file.get());
    ASSERT_TRUE(bytes);
    const auto reader = Orvex::CreateXmlSettingsExtractor();
    reader->Load(0, *bytes);
    for (const auto& [type, name] : {std::pair{0x1001, L"Файлы"}, std::pair{0x2001, L"Архивы"},
                                     std::pair{0x201, L"Хранилище"}}) {
        std::vector<std::wstring> names;
        reader->GetTemplateList(type, names);
        EXPECT_EQ(names, std::vector<std::wstring>{name}) << type;
    }
    S::TaskSettingsTemplate read;
    reader->GetTemplate(0x1001, L"Файлы", read);
    S::OasScanSettings back;
    const auto tree = basalt::Serialization::StlDTree::CreateContainerFromRange(
        read.Settings.data(), read.Settings.data() + read.Settings.size());
    // Must be read in the plain form plain() wrote, as the exported template keeps its settings in
    // that form.
    S::RecordCodec<S::OasScanSettings>::Read(back, *tree, S::SettingsForm::kPlain);
    EXPECT_EQ(back, oas);
}

}  // namespace

namespace {

platform::unique_variant Section(BLGate::IController& controller, LONG id) {
    platform::unique_variant blob;
    EXPECT_EQ(controller.GetAppSettings(id, blob.put()), S_OK);
    return blob;
}

// Returns the variant by value. In a call such as *Request({}).get() the temporary lives until the
// whole call has finished, so the pointer stays valid; storing that pointer for later would leave
// it dangling.
platform::unique_variant Request(const S::ImportExportOptions& request) {
    platform::unique_variant out;
    EXPECT_TRUE(S::ImportExportOptionsSerializer::ToVariant(request, out.put()));
    return out;
}

}  // namespace

// A settings file the service exported imports back: the trusted zone it held then replaces a
// changed one, with one result per item; a section the file lacks is not found; a request or
// file that does not read, and the export failure hook, import nothing.
TEST_F(StandInOptionsTest, ImportsASettingsFile) {
    const auto controller = Open({});
    const S::TrustedZoneSettings exported = ReadZone(*controller);
    platform::unique_variant file;
    platform::unique_variant outcome;
    ASSERT_EQ(controller->ExportSettings(*Request({}).get(), file.put(), outcome.put()), S_OK);

    S::TrustedZoneSettings changed = exported;
    changed.TrustedProcesses.value.push_back(
        boost::make_shared<S::TrustedZoneSettings::TrustedProcess>(
            L"changed.exe", L"C:\\Changed\\", std::vector<unsigned char>{1, 2, 3, 4, 5, 6, 7, 8},
            2));
    platform::unique_variant section;
    ASSERT_TRUE(Orvex::detail::RecordToBytes(
        changed, section.put(),
        [](const S::TrustedZoneSettings& z, basalt::Serialization::IContainer& c) {
            S::WriteRecord(z, c, S::SettingsForm::kService);
        }));
    ASSERT_EQ(controller->SetAppSettings(6, *section.get()), S_OK);
    // Proves the change was really saved; otherwise the final comparison with exported would hold
    // even if the import did nothing.
    ASSERT_NE(ReadZone(*controller), exported);

    S::ImportExportOptions request;
    request.AllAppSettings = false;
    request.AppSettingsSections = {Orvex::AppSettingsSection{6}, Orvex::AppSettingsSection{8}};
    request.AllTasks = false;
    request.AllTemplates = false;
    platform::unique_variant result;
    ASSERT_EQ(controller->ImportSettings(*Request(request).get(), *file.get(), result.put()), S_OK);
    S::ImportExportResults results;
    ASSERT_TRUE(S::ImportExportResultsSerializer::FromVariant(*result.get(), results));
    ASSERT_EQ(results.AppSettings.size(), 2u);
    EXPECT_EQ(results.AppSettings[0]->Result, 0);
    // A missing section does not fail the import: the call answers S_OK and the item carries its
    // own code, in the order the sections were requested.
    EXPECT_EQ(results.AppSettings[1]->Result, 0x21) << "the file has no section 8";
    EXPECT_TRUE(results.Tasks.empty());
    EXPECT_TRUE(results.Templates.empty());
    EXPECT_EQ(results.UserPermissionsResult, 0);
    EXPECT_EQ(ReadZone(*controller), exported);

    // The whole file: every section and task of it, one result each.
    ASSERT_EQ(controller->ImportSettings(*Request({}).get(), *file.get(), result.put()), S_OK);
    S::ImportExportResults every;
    ASSERT_TRUE(S::ImportExportResultsSerializer::FromVariant(*result.get(), every));
    // The expected counts come from parsing the same file, not from fixed numbers, so adding a
    // section or task to the service does not break this test.
    const auto bytes = Orvex::Service::detail::BytesOf(*file.get());
    ASSERT_TRUE(bytes);
    const auto reader = Orvex::CreateXmlSettingsExtractor();
    reader->Load(0, *bytes);
    std::vector<int> sections;
    reader->GetAppSectionList(sections);
    std::vector<GUID> tasks;
    reader->GetTaskList(tasks);
    EXPECT_EQ(every.AppSettings.size(), sections.size());
    EXPECT_EQ(every.Tasks.size(), tasks.size());
    for (const auto& item : every.AppSettings) EXPECT_EQ(item->Result, 0);
    for (const auto& item : every.Tasks) EXPECT_EQ(item->Result, 0);

    // The file must arrive as a byte array; XML text in a string variant is refused.
    platform::unique_variant text;
    text.get()->vt = VT_BSTR;
    text.get()->bstrVal = SysAllocString(L"<x/>");
    EXPECT_EQ(controller->ImportSettings(*Request({}).get(), *text.get(), result.put()),
              E_INVALIDARG);
    platform::unique_variant empty;
    EXPECT_EQ(controller->ImportSettings(*empty.get(), *file.get(), result.put()), E_INVALIDARG);
    platform::unique_variant other;
    // Well-formed XML in the right variant type, but not a settings file, so this refusal comes
    // from the content.
    const std::vector<unsigned char> foreign = {'<', 'x', '/', '>'};
    ASSERT_TRUE(Orvex::Service::detail::BytesToVariant(foreign, other.put()) == S_OK);
    EXPECT_EQ(controller->ImportSettings(*Request({}).get(), *other.get(), result.put()),
              E_INVALIDARG);
    EXPECT_EQ(controller->ImportSettings(*Request({}).get(), *file.get(), nullptr), E_POINTER);
}

// The export failure hook fails the import too: nothing is imported.
TEST_F(StandInOptionsTest, ExportFailureHookCoversTheImport) {
    Orvex::Service::ServiceOptions failing;
    failing.export_result = static_cast<HRESULT>(0x80040009);
    const auto controller = Open(failing);
    const S::TrustedZoneSettings held = ReadZone(*controller);
    platform::unique_variant file;
    // Builds the file straight from the section's bytes instead of calling ExportSettings, which
    // export_result is there to fail.
    const std::vector<unsigned char> bytes = Orvex::Service::detail::TrustedZoneSettingsFile(
        *Orvex::Service::detail::BytesOf(*Section(*controller, 6).get()));
    ASSERT_EQ(Orvex::Service::detail::BytesToVariant(bytes, file.put()), S_OK);
    platform::unique_variant result;
    EXPECT_EQ(controller->ImportSettings(*Request({}).get(), *file.get(), result.put()),
              static_cast<HRESULT>(0x80040009));
    EXPECT_EQ(result.get()->vt, VT_EMPTY);
    EXPECT_EQ(ReadZone(*controller), held);
}
