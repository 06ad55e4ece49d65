// The settings reader over files of format 6.0, made here from the previous version's holders'
// plain forms: every section and task converted, what the format does not offer left out of the
// lists, templates converted or refused, and texts kept as written.
#include "conversion_support.h"
#include "document_support.h"
#include "settings_file_support.h"

#include "basalt/serialization/stldt_container.h"
#include "datastruct/task_runas_info_ser.h"
#include "datastruct/task_schedule_ser.h"
#include "settings/app_settings_ser.h"
#include "settings/app_settings_v6.h"
#include "settings/app_settings_v6_ser.h"
#include "settings/scan_security_level.h"
#include "settings/scan_settings_ser.h"
#include "settings/settings_holder_factory.h"
#include "settings/task_settings_ser.h"
#include "settings/task_settings_v6_ser.h"
#include "settings/update_settings_ser.h"
#include "settings_export/export_names.h"
#include "settings_export/msxml_wrapper.h"
#include "settings_export/reg_constants.h"
#include "settings_export/settings_document.h"
#include "settings_export/settings_v6_conversion.h"
#include "settings_export/xml_settings_extractor.h"

#include <boost/smart_ptr/make_shared.hpp>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

namespace S = Orvex::Settings;
namespace V6 = Orvex::Settings::Version6;
using Orvex::MSXmlElementWrapperPtr;
using settings_export_test::ExpectProductError;
using settings_export_test::PlainBytes;
using settings_export_test::ScopedVariable;

// A document of format 6.0 built element by element.
class V6Document {
public:
    // The version does two jobs: it picks the table that names the section elements and it is
    // written as ProductVersion, so the names in the document and the version the reader sees
    // always agree.
    explicit V6Document(const std::string& version)
        : document_(settings_export_test::LoadDocument(L"<ZELK-Tarvo-Settings/>")),
          root_(settings_export_test::RootOf(*document_)),
          names_(Orvex::CreateSectionNameTable(version)) {
        // The reader hands these two texts back through GetProductInfo; the Cyrillic name also
        // shows that non-ASCII text survives both encodings the test saves in.
        const MSXmlElementWrapperPtr info = root_->CreateChild(L"ProductInfo");
        Orvex::PutWideText(*info, L"ProductName", L"Прежний продукт");
        Orvex::PutNarrowText(*info, L"ProductVersion", version);
    }

    // Places the holder's plain form under Settings, in an element named by the version's table. A
    // section without a word in that table must not be passed, which is why the test skips section
    // 8.
    void AddSection(const V6::AppSettingsHolderBase& holder) {
        const std::wstring name =
            names_->NameOf(static_cast<Orvex::AppSettingsSection>(holder.GetSection()));
        // GetOrCreateChild keeps the sections of repeated calls under one shared Settings element.
        holder.WritePlainSettings(
            *Orvex::CreateOutputChildContainer(*root_->GetOrCreateChild(L"Settings"), name));
    }

    // Builds the path group, type name, Task with its id, then fills Info, Settings, Schedule and
    // RunAs, the parts GetTask gives back. The holder's task type decides both upper levels, so
    // tasks of one type share a parent and are told apart by the id attribute alone.
    void AddTask(const std::wstring& id, const V6::TaskSettingsHolderBase& holder) {
        const LONG type = holder.GetTaskType();
        const MSXmlElementWrapperPtr kind =
            root_->GetOrCreateChild(Orvex::SettingsDocument::TaskGroupName(type))
                ->GetOrCreateChild(Orvex::TaskTypeExportNameMapper::Instance().NameOf(
                    static_cast<Orvex::TaskType>(type)));
        const MSXmlElementWrapperPtr task = kind->CreateChildWithAttribute(L"Task", L"id", id);
        const MSXmlElementWrapperPtr info = task->CreateChild(L"Info");
        Orvex::PutWideText(*info, L"Name", L"Задача " + id);
        Orvex::PutWideText(*info, L"Alias", L"");
        // The variable is written literally while the fixture defines SYSTEMROOT, so a reader that
        // expands texts would return C:\WINDOWS\kept and fail the comparison.
        Orvex::PutWideText(*info, L"Description", L"%SYSTEMROOT%\\kept");
        Orvex::PutWideText(*info, L"Category", L"SystemLocal");
        holder.WritePlainSettings(*Orvex::CreateOutputChildContainer(*task, L"Settings"));
        // The schedule and the account are the same for all tasks; the test looks for this
        // frequency and this login after reading.
        S::TaskSchedule schedule;
        schedule.Frequency = S::TaskSchedule::kAfterBasesUpdate;
        S::TaskScheduleSerializer::Write(schedule,
                                         *Orvex::CreateOutputChildContainer(*task, L"Schedule"));
        S::TaskRunAsInfo runAs;
        runAs.ImpersonationLogin = L"OLD\\admin";
        S::TaskRunAsInfoSerializer::Write(runAs,
                                          *Orvex::CreateOutputChildContainer(*task, L"RunAs"));
    }

    // The kind element groups templates by task, and the name attribute is what GetTemplate
    // searches by. The record is written in the plain form, as the sections and tasks are.
    template <class Record>
    void AddTemplate(const std::wstring& kind, const std::wstring& name, const Record& record) {
        const MSXmlElementWrapperPtr element =
            root_->GetOrCreateChild(L"SettingsTemplates")
                ->GetOrCreateChild(kind)
                ->CreateChildWithAttribute(L"Template", L"name", name);
        Orvex::PutWideText(*element, L"Description", L"about " + name);
        S::RecordCodec<Record>::Write(record,
                                      *Orvex::CreateOutputChildContainer(*element, L"Settings"),
                                      S::SettingsForm::kPlain);
    }

    std::vector<unsigned char> Bytes(int encoding) const {
        std::vector<unsigned char> bytes;
        // The namespace enters here, at serialization, and marks the bytes as format 6.0. The
        // document itself is not used up, so one instance can be saved in several encodings.
        EXPECT_TRUE(root_->Serialize(encoding, Orvex::SettingsDocument::kNamespace60, bytes));
        return bytes;
    }

private:
    // Members are initialised in this order, and root_ is taken from document_, so document_ has
    // to stay first.
    platform::com_ptr<IXMLDOMDocument> document_;
    MSXmlElementWrapperPtr root_;
    std::shared_ptr<Orvex::EnumNameMapper<Orvex::AppSettingsSection>> names_;
};

// Previous-version holders with own values away from the defaults (no locks: the plain form
// carries values only).
std::vector<std::shared_ptr<V6::AppSettingsHolderBase>> SampleSections() {
    // Section n ends up at index n - 1, which the casts below depend on: out[3] is section 4 and
    // out[5] is section 6.
    std::vector<std::shared_ptr<V6::AppSettingsHolderBase>> out;
    for (int section = 1; section <= 8; ++section)
        out.push_back(S::CreateAppSettingsHolderV6(section));
    // The cast is to a reference, so a holder of another record type at this index throws
    // std::bad_cast instead of giving a null pointer.
    auto& bl = dynamic_cast<V6::AppSettingsHolder<V6::BLSettings>&>(*out[0]).record();
    // Kept as a variable on purpose: the test expects this very text after conversion.
    bl.TraceFolder.value = L"%SYSTEMROOT%\\trace";
    bl.SelfRecoveryAttempts.value = 9;
    auto& reporting = dynamic_cast<V6::AppSettingsHolder<V6::ReportingSettings>&>(*out[3]).record();
    reporting.OdsEventsStoreSettings.value.EventSeverity = 1;
    auto& zone = dynamic_cast<V6::AppSettingsHolder<V6::TrustedZoneSettings>&>(*out[5]).record();
    // The record's lists hold boost pointers, while the holders around them are std::shared_ptr,
    // hence the two kinds of make_shared in this function.
    auto rule = boost::make_shared<V6::TrustedZoneSettings::ExclusionRule>();
    rule->RuleDescription = L"старое правило";
    rule->ThreatNameMasks = {L"Hoax.*"};
    zone.ExclutionRules.value.push_back(rule);
    auto& notification =
        dynamic_cast<V6::AppSettingsHolder<V6::NotificationSettings>&>(*out[6]).record();
    auto alert = boost::make_shared<V6::NotificationSettings::EventAlertOptions>();
    alert->EventType = 0x1009;
    alert->AdminMessage = L"full scan overdue";
    notification.EventsAlertOptions.value.push_back(alert);
    return out;
}

// The order of the types is part of the contract with the test: index 0 is 0x1001, index 2 is
// 0x2001 and index 7 is 0x4003, and the test reads back ids[2] and ids[7] by these positions.
std::vector<std::shared_ptr<V6::TaskSettingsHolderBase>> SampleTasks() {
    std::vector<std::shared_ptr<V6::TaskSettingsHolderBase>> out;
    // Type 0x2003 is among them and is expected in the task list, because it gets an ordinary id
    // here; what the format leaves out is one particular task id, not the type.
    for (const int type :
         {0x1001, 0x1002, 0x2001, 0x2002, 0x2003, 0x4001, 0x4002, 0x4003, 0x4004}) {
        out.push_back(S::CreateTaskSettingsHolderV6(type));
    }
    auto& oas = dynamic_cast<V6::TaskSettingsHolder<V6::OasSettings>&>(*out[0]).record();
    // The area is built as a local value, changed, and then copied into the shared pointer the
    // scope stores.
    V6::OasSettings::ScanArea area(5, L"C:\\Data", L"data");
    area.ScanSettings.ScanType.value = 4;
    oas.ScanScope.value.push_back(boost::make_shared<V6::OasSettings::ScanArea>(area));
    auto& ods = dynamic_cast<V6::TaskSettingsHolder<V6::OdsSettings>&>(*out[2]).record();
    // Conversion turns this flag into the critical areas flag and leaves the new full scan flag
    // false, which the test checks by name.
    ods.FullScanTaskFlag.value = true;
    auto& copy =
        dynamic_cast<V6::TaskSettingsHolder<V6::RetranslateUpdatesSettings>&>(*out[7]).record();
    // The two values have opposite fates: the folder is expected to be replaced by one below the
    // product's data folder, while the proxy server has to come through.
    copy.RetranslationFolder.value = L"D:\\old\\copy";
    copy.CommonSettings.ProxyServer.value = L"proxy.old";
    return out;
}

// The last group has ten zeros and needs two more digits, so i must lie in 0 to 89. For example, 0
// gives an ending of 10 and 8 gives 18.
std::wstring IdText(int i) {
    return L"6a000000-0000-0000-0000-0000000000" + std::to_wstring(10 + i);
}

class SettingsFileV6Test : public ::testing::Test {
protected:
    // Declared before the reader, so the variable is set while the reader is created and for the
    // whole test. A fixed value makes an unwanted expansion show the same way on any machine.
    ScopedVariable system_root_{"SYSTEMROOT", "C:\\WINDOWS"};
    const std::shared_ptr<Orvex::IXmlSettingsExtractor> reader_ =
        Orvex::CreateXmlSettingsExtractor();
};

// Catches a section or task read without conversion or converted by the wrong rule, the host
// blocking section or the integrity task listed, texts expanded, and the data folders of the
// reporting and update copy results taken from the file.
TEST_F(SettingsFileV6Test, EverySectionAndTaskConverts) {
    // The same holders serve twice: they are written into the document, and later converted
    // directly to get the expected results.
    const auto sections = SampleSections();
    const auto tasks = SampleTasks();
    V6Document document("6.0.0.5");
    for (const auto& section : sections) {
        // The predefined tasks have no word in settings files.
        if (section->GetSection() != 8) document.AddSection(*section);
    }
    for (std::size_t i = 0; i < tasks.size(); ++i)
        document.AddTask(IdText(static_cast<int>(i)), *tasks[i]);
    // Two more tasks carry the reserved integrity id, once with a lower-case and once with an
    // upper-case last digit. Both must be left out of the list, so the id has to be compared as a
    // value and not as text.
    const auto integrity = S::CreateTaskSettingsHolderV6(0x2003);
    document.AddTask(L"00000000-0000-0000-0000-00000000000a", *integrity);
    document.AddTask(L"00000000-0000-0000-0000-00000000000A", *integrity);

    // One reader loads both encodings in turn, so the second pass also shows that Load replaces
    // the earlier document: lists that grew would fail the comparisons.
    for (const int encoding : {0, 1}) {
        SCOPED_TRACE(encoding);
        reader_->Load(0, document.Bytes(encoding));
        std::wstring name;
        std::string version;
        reader_->GetProductInfo(name, version);
        EXPECT_EQ(name, L"Прежний продукт");
        EXPECT_EQ(version, "6.0.0.5");

        std::vector<int> listed;
        reader_->GetAppSectionList(listed);
        // Section 5 is in the file but is not offered, and 8 was never written, which leaves six
        // numbers.
        EXPECT_EQ(listed, (std::vector<int>{1, 2, 3, 4, 6, 7}));
        for (const auto& section : sections) {
            if (section->GetSection() == 8) continue;
            SCOPED_TRACE(section->GetSection());
            // Host blocking converts, though the format does not offer it.
            const auto read = reader_->GetAppSettings(section->GetSection());
            // The expected holder comes from converting the original in memory, without the trip
            // through XML. The two are comparable because the samples have no locks, which the
            // plain form would drop.
            std::shared_ptr<S::AppSettingsHolderBase> want;
            ASSERT_EQ(Orvex::ConvertAppSettingsV6(section, want), 0);
            EXPECT_EQ(PlainBytes(*read), PlainBytes(*want));
        }
        const auto reporting = reader_->GetAppSettings(4);
        // The loop above takes its expectation from the same conversion and would not notice a
        // folder both sides got wrong, so the path is spelled out here.
        EXPECT_EQ(dynamic_cast<S::AppSettingsHolder<S::ReportingSettings>&>(*reporting)
                      .record()
                      .JournalsStoreFolder.value,
                  Orvex::Migration::GetProductDataFolder() + L"Reports\\");
        const auto common = reader_->GetAppSettings(1);
        EXPECT_EQ(
            dynamic_cast<S::AppSettingsHolder<S::BLSettings>&>(*common).record().TraceFolder.value,
            L"%SYSTEMROOT%\\trace");

        std::vector<GUID> ids;
        reader_->GetTaskList(ids);
        // Eleven tasks were written and nine must be listed. The check is fatal because the loop
        // below indexes ids by the positions of tasks.
        ASSERT_EQ(ids.size(), tasks.size());
        for (std::size_t i = 0; i < tasks.size(); ++i) {
            SCOPED_TRACE(tasks[i]->GetTaskType());
            Orvex::TaskPersistentInfo info;
            S::TaskSchedule schedule;
            S::TaskRunAsInfo runAs;
            const auto read = reader_->GetTask(ids[i], info, schedule, runAs);
            // This also ties the list to the order of the sample tasks: ids[i] must be the task
            // made from tasks[i].
            EXPECT_EQ(static_cast<int>(info.Type), tasks[i]->GetTaskType());
            EXPECT_EQ(info.Description, L"%SYSTEMROOT%\\kept");
            EXPECT_EQ(schedule.Frequency, S::TaskSchedule::kAfterBasesUpdate);
            EXPECT_EQ(runAs.ImpersonationLogin, L"OLD\\admin");
            std::shared_ptr<S::TaskSettingsHolderBase> want;
            ASSERT_EQ(Orvex::ConvertTaskSettingsV6(tasks[i], want), 0);
            EXPECT_EQ(PlainBytes(*read), PlainBytes(*want));
        }
        Orvex::TaskPersistentInfo info;
        S::TaskSchedule schedule;
        S::TaskRunAsInfo runAs;
        const auto copy = reader_->GetTask(ids[7], info, schedule, runAs);
        const auto& copy_record =
            dynamic_cast<S::TaskSettingsHolder<S::RetranslateUpdatesSettings>&>(*copy).record();
        EXPECT_EQ(copy_record.RetranslationFolder.value,
                  Orvex::Migration::GetProductDataFolder() + L"Update\\Distribution\\");
        EXPECT_EQ(copy_record.CommonSettings.ConnectionOptions.value.ProxyServer, L"proxy.old");
        const auto ods = reader_->GetTask(ids[2], info, schedule, runAs);
        const auto& ods_record =
            dynamic_cast<S::TaskSettingsHolder<S::OdsSettings>&>(*ods).record();
        // The sample had the old full scan flag set; after conversion the meaning sits in the
        // other flag.
        EXPECT_TRUE(ods_record.ScanCriticalAreasTaskFlag.value);
        EXPECT_FALSE(ods_record.FullScanTaskFlag.value);
    }
}

// Catches a previous-version template stored as it was, and a NetApp template accepted.
TEST_F(SettingsFileV6Test, TemplatesConvertedOrRefused) {
    V6::OasScanSettings oas;
    // These two values take the record away from the predefined levels, so it has to be converted
    // field by field. The assertion below keeps that premise true if the levels change.
    oas.ScanType.value = 4;
    oas.ExcludeMasks.value = {L"*.tmp"};
    ASSERT_EQ(S::ScanSettingsSecurityLevel(oas), S::kSecurityLevelCustom);
    V6::OdsScanSettings ods;
    // The second template is the opposite case, a record equal to predefined level 1.
    S::ApplyScanSettingsSecurityLevel(ods, 1);
    V6Document document("6.0.1.0");
    document.AddTemplate(L"OnAccess", L"custom", oas);
    document.AddTemplate(L"OnDemand", L"maximum", ods);
    document.AddTemplate(L"NetAppMonitor", L"Filer", S::NetAppScanSettings{});
    reader_->Load(1, document.Bytes(1));

    S::TaskSettingsTemplate t;
    reader_->GetTemplate(0x1001, L"custom", t);
    EXPECT_EQ(t.Description, L"about custom");
    // A template's settings come back as the bytes of a serialized tree, so the record has to be
    // decoded from it before it can be compared.
    const auto tree = basalt::Serialization::StlDTree::CreateContainerFromRange(
        t.Settings.data(), t.Settings.data() + t.Settings.size());
    S::OasScanSettings read;
    S::RecordCodec<S::OasScanSettings>::Read(read, *tree, S::SettingsForm::kPlain);
    S::OasScanSettings want;
    Orvex::ConvertScanSettingsV6(oas, want);
    EXPECT_TRUE(read == want);

    reader_->GetTemplate(0x2001, L"maximum", t);
    const auto ods_tree = basalt::Serialization::StlDTree::CreateContainerFromRange(
        t.Settings.data(), t.Settings.data() + t.Settings.size());
    S::OdsScanSettings ods_read;
    S::RecordCodec<S::OdsScanSettings>::Read(ods_read, *ods_tree, S::SettingsForm::kPlain);
    S::OdsScanSettings ods_want;
    // The expectation is the current version's own level 1, not the result of the conversion
    // function: a predefined level must map to the same level even where the values behind it
    // differ.
    S::ApplyScanSettingsSecurityLevel(ods_want, 1);
    EXPECT_TRUE(ods_read == ods_want);

    std::vector<std::wstring> names;
    // Listing does not convert anything, so the name is still shown although reading the template
    // is refused below.
    reader_->GetTemplateList(0x201, names);
    EXPECT_EQ(names, std::vector<std::wstring>{L"Filer"});
    // A marker in the output record: after the refusal it must still be there, which shows that
    // the failed call did not touch the name.
    t.Name = L"kept";
    ExpectProductError([&] { reader_->GetTemplate(0x201, L"Filer", t); }, 4,
                       "common\\settings_export\\migrate");
    EXPECT_EQ(t.Name, L"kept");
}

}  // namespace
