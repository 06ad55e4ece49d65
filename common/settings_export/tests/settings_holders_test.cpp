// The writer over the real section and task holders: every section and every named task type
// written in plain form, saved in UTF-16, loaded again and read back into a holder of the same
// record, which must then hold what was written.
#include "document_support.h"

#include "basalt/util/uuid_text.h"
#include "settings/app_settings_ser.h"
#include "settings/script_checker_settings_ser.h"
#include "settings/settings_holder.h"
#include "settings/task_settings_ser.h"
#include "settings/traffic_settings_ser.h"
#include "settings/update_settings_ser.h"
#include "settings_export/export_names.h"
#include "settings_export/msxml_wrapper.h"
#include "settings_export/path_variables.h"
#include "settings_export/xml_settings_builder.h"

#include "testing/variant_builders.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace Orvex::Settings;
using Orvex::MSXmlElementWrapperPtr;

// Writes a holder of Record into the builder and, given the loaded document's root, checks that
// the element it became reads back into an equal record.
struct Part {
    std::function<void(Orvex::IXmlSettingsBuilder&)> write;
    std::function<void(const MSXmlElementWrapperPtr&)> check;
};

template <class Record>
Part SectionPart() {
    return {[](Orvex::IXmlSettingsBuilder& builder) {
                builder.AddAppSettings(std::make_shared<AppSettingsHolder<Record>>());
            },
            [](const MSXmlElementWrapperPtr& root) {
                const AppSettingsHolder<Record> written;
                AppSettingsHolder<Record> read;
                const std::wstring name = Orvex::SettingsSectionExportNameMapper2().NameOf(
                    Orvex::AppSettingsSection{written.GetSection()});
                read.ReadPlainSettings(
                    *Orvex::GetInputChildContainer(*root->GetChild(L"Settings"), name));
                EXPECT_TRUE(read.record() == written.record()) << written.GetSection();
            }};
}

template <class Record>
Part TaskPart() {
    static constexpr int kType = TaskTypeTraits<Record>::kTaskType;
    const GUID id = {0x10000000u + kType, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
    return {
        [id](Orvex::IXmlSettingsBuilder& builder) {
            builder.AddTask(
                Orvex::TaskPersistentInfo(id, Orvex::TaskType{kType}, Orvex::TaskCategory::User),
                std::make_shared<TaskSettingsHolder<Record>>(), TaskSchedule{}, TaskRunAsInfo{});
        },
        [id](const MSXmlElementWrapperPtr& root) {
            const MSXmlElementWrapperPtr task =
                root->FindDescendantByAttribute(L"Task", L"id", UuidToWString(id));
            EXPECT_EQ(task->GetParentName(),
                      Orvex::TaskTypeExportNameMapper::Instance().NameOf(Orvex::TaskType{kType}));
            const TaskSettingsHolder<Record> written;
            TaskSettingsHolder<Record> read;
            read.ReadPlainSettings(*Orvex::GetInputChildContainer(*task, L"Settings"));
            EXPECT_TRUE(read.record() == written.record()) << kType;
        }};
}

}  // namespace

// Catches a holder's plain form that the document cannot carry back: a value written in a form
// its reader refuses, a record placed under another name, or a path rewritten only one way.
TEST(XmlSettingsBuilderHolders, EverySectionAndTaskReadsBack) {
    const settings_export_test::ScopedVariable system_root("SYSTEMROOT", "C:\\WINDOWS");
    const settings_export_test::ScopedVariable app_data("ZelkTarvoAppData", "C:\\ProgramData\\T");
    const std::vector<Part> parts = {
        SectionPart<BLSettings>(),
        SectionPart<QuarantineSettings>(),
        SectionPart<BackupSettings>(),
        SectionPart<ReportingSettings>(),
        SectionPart<HostBlockingSettings>(),
        SectionPart<TrustedZoneSettings>(),
        SectionPart<NotificationSettings>(),
        SectionPart<HSMSettings>(),
        TaskPart<OasSettings>(),
        TaskPart<SCSettings>(),
        TaskPart<WebTrafficMonitorSettings>(),
        TaskPart<MailTrafficMonitorSettings>(),
        TaskPart<OdsSettings>(),
        TaskPart<ScanQuarantineSettings>(),
        TaskPart<CheckAppIntegritySettings>(),
        TaskPart<NetAppMonitorSettings>(),
        TaskPart<ICAPScannerSettings>(),
        TaskPart<UpdateBasesSettings>(),
        TaskPart<UpdateComponentsSettings>(),
        TaskPart<RetranslateUpdatesSettings>(),
        TaskPart<RollbackBasesSettings>(),
    };
    const auto builder = Orvex::CreateXmlSettingsBuilder();
    builder->Create("8.0.1.100");
    for (const Part& part : parts) part.write(*builder);
    std::vector<unsigned char> bytes;
    builder->Save(1, bytes);

    platform::com_ptr<IXMLDOMDocument> document;
    ASSERT_EQ(platform::CreateDomDocument(document.put()), S_OK);
    VARIANT_BOOL loaded = VARIANT_FALSE;
    ASSERT_EQ(document->load(*platform::testing::Bytes(bytes).get(), &loaded), S_OK);
    ASSERT_EQ(loaded, VARIANT_TRUE);
    const MSXmlElementWrapperPtr root = settings_export_test::RootOf(*document);
    Orvex::RewritePathVariables(*root->element(), Orvex::PathRewriteDirection::kImport);
    for (const Part& part : parts) part.check(root);
}
