// The settings reader over files of format 8.0: the writer's files of both encodings read back
// equal, the failure table with its codes, a failed Load that changes nothing, lists that skip
// what names nothing, and the edge cases of the document format.
#include "settings_export/xml_settings_extractor.h"

#include "conversion_support.h"
#include "document_support.h"
#include "settings_file_support.h"

#include "basalt/serialization/errors.h"
#include "basalt/serialization/stldt_container.h"
#include "basalt/util/uuid_text.h"
#include "basalt/util/uuid_wrapper.h"
#include "settings/app_settings_ser.h"
#include "settings/scan_settings_ser.h"
#include "settings/settings_holder_factory.h"
#include "settings/task_settings_ser.h"
#include "settings_export/testing/extractor_document.h"
#include "settings_export/xml_settings_builder.h"

#include <boost/smart_ptr/make_shared.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace S = Orvex::Settings;
using Orvex::TaskCategory;
using Orvex::TaskPersistentInfo;
using Orvex::TaskType;
using settings_export_test::ExpectChildNotFound;
using settings_export_test::ExpectElementMissing;
using settings_export_test::ExpectProductError;
using settings_export_test::kNs60;
using settings_export_test::kNs80;
using settings_export_test::PlainBytes;
using settings_export_test::ScopedVariable;
using settings_export_test::TextDocument;

// Runs the settings writer and reader against each other and against small handwritten documents.
// Sample builds one full set of sections, tasks, templates and permissions and writes it to bytes;
// a test loads those bytes, sometimes edited as text first, and compares what comes back with the
// Sample it kept. The handwritten documents cover what the writer would not produce: failing
// loads, incomplete tasks, stray nodes and older product versions. The fixture gives a test one
// reader, whose Load replaces the current document, so a test may load several times and the
// getters answer for the last Load that succeeded.
constexpr LONG kExportedTypes[] = {0x201,  0x202,  0x1001, 0x1002, 0x1004, 0x1005, 0x2001,
                                   0x2002, 0x2003, 0x4001, 0x4002, 0x4003, 0x4004};

// Ids differ only in the first field, so the text form can be written by hand: TaskId(6) is
// a0000006-1234-abcd-ef01-020304050607. Tests that search a written file for an id rely on this,
// and on the index being a single hex digit there.
GUID TaskId(int i) {
    return GUID{0xA0000000u + static_cast<ULONG>(i), 0x1234, 0xABCD, {0xEF, 1, 2, 3, 4, 5, 6, 7}};
}

// Holds the four arguments of AddTask together, so the same values can be compared after reading.
// Copying a SampleTask shares the holder, so an edit through one copy's holder is seen through the
// other.
struct SampleTask {
    TaskPersistentInfo info;
    std::shared_ptr<S::TaskSettingsHolderBase> holder;
    S::TaskSchedule schedule;
    S::TaskRunAsInfo runAs;
};

// Serializes the record in plain form into a fresh tree and stores the tree's binary as the
// template's settings; RecordOf is the way back. The type passed must suit the record, since
// nothing here ties the two together: the round-trip test picks the record type to decode from
// Key.
template <class Record>
S::TaskSettingsTemplate TemplateOf(LONG type, const std::wstring& name, const Record& record) {
    const auto tree = basalt::Serialization::StlDTree::CreateContainer();
    S::RecordCodec<Record>::Write(record, *tree, S::SettingsForm::kPlain);
    std::vector<char> binary;
    // A failed expectation does not stop the function, so a failure here is reported and the
    // template is still returned with whatever bytes there are.
    EXPECT_TRUE(tree->GetBinary(binary, false));
    S::TaskSettingsTemplate result;
    result.Key = type;
    result.Name = name;
    result.Description = L"Шаблон " + name;
    result.Settings.assign(binary.begin(), binary.end());
    return result;
}

// Rebuilds the tree from the bytes and reads the record in the same plain form that TemplateOf
// wrote. Record has to be the type the bytes were made from.
template <class Record>
Record RecordOf(const std::vector<unsigned char>& bytes) {
    const auto tree = basalt::Serialization::StlDTree::CreateContainerFromRange(
        bytes.data(), bytes.data() + bytes.size());
    // Value-initialized, so plain members do not start with indeterminate values before Read fills
    // them.
    Record record{};
    S::RecordCodec<Record>::Read(record, *tree, S::SettingsForm::kPlain);
    return record;
}

// Everything a file can hold, with values away from the defaults where a record allows it.
struct Sample {
    Sample() {
        // The predefined tasks (8) have no word in settings files.
        for (const int section : {1, 2, 3, 4, 5, 6, 7, 9}) {
            sections.push_back(S::CreateAppSettingsHolder(section));
        }
        // Positions in sections are not section numbers: sections[0] is section 1 and sections[5]
        // is section 6, but section 9 sits at position 7 because 8 is left out. The cast is to a
        // reference, so a holder of another record type throws std::bad_cast instead of giving a
        // null pointer.
        auto& bl = dynamic_cast<S::AppSettingsHolder<S::BLSettings>&>(*sections[0]).record();
        // Starts with the SYSTEMROOT value the fixture sets, so the path takes part in the
        // replacement of folders by path variables and must come back in full.
        bl.TraceFolder.value = L"C:\\WINDOWS\\Temp\\trace";
        bl.CpuUsageThreshold.value = 55;
        auto& zone =
            dynamic_cast<S::AppSettingsHolder<S::TrustedZoneSettings>&>(*sections[5]).record();
        auto rule = boost::make_shared<S::TrustedZoneSettings::ExclusionRule>();
        rule->Objects.push_back(
            boost::make_shared<S::TrustedZoneSettings::ExclusionRule::Object>(1, L"D:\\Data\\*"));
        rule->Description = L"Исключение";
        zone.ExclutionRules.value.push_back(rule);

        // The index feeds the id, names, schedule and run-as data, so a mix-up between two tasks
        // shows up as a difference. The category cycles through 1, 2 and 3; for i = 4 it is 1 + 4
        // % 3 = 2.
        int i = 0;
        for (const LONG type : kExportedTypes) {
            SampleTask task;
            const auto category = static_cast<TaskCategory>(1 + i % 3);
            // The description joins a folder that a path variable covers with the characters & <
            // >, which XML has to escape, so both treatments are exercised on one string.
            task.info = TaskPersistentInfo(
                TaskId(i), static_cast<TaskType>(type), category, L"Задача " + std::to_wstring(i),
                L"alias" + std::to_wstring(i), L"C:\\WINDOWS\\ description & <more>");
            task.holder = S::CreateTaskSettingsHolder(type);
            task.schedule.Enable = true;
            task.schedule.Frequency = S::TaskSchedule::kWeekly;
            // Gives each task its own day mask, from 0x41 for the first to 0x4D for the
            // thirteenth; the start times likewise run from 0 to 43200 in steps of 3600.
            task.schedule.DaysOfWeek = static_cast<unsigned char>(0x41 + i);
            task.schedule.StartTime = 3600u * static_cast<ULONG>(i);
            task.runAs.Enable = i % 2 == 0;
            task.runAs.ImpersonationLogin = L"DOMAIN\\user" + std::to_wstring(i);
            // Raw bytes above 0x7F, not text, so they must survive the trip through the file
            // without being treated as characters.
            task.runAs.ImpersonationPassword = {0xDE, 0xAD, static_cast<unsigned char>(i)};
            tasks.push_back(task);
            ++i;
        }
        // tasks[2] is the task of type 0x1001, the third entry of kExportedTypes. Reordering that
        // array makes this cast throw, and also breaks the tests that name tasks by index or by id
        // text.
        auto& oas = dynamic_cast<S::TaskSettingsHolder<S::OasSettings>&>(*tasks[2].holder).record();
        auto area = boost::make_shared<S::OasSettings::ScanArea>();
        area->AreaType = 5;
        area->AreaName = L"C:\\WINDOWS\\system32";
        area->ScanSettings.ScanType = 4;
        area->ScanSettings.ScanExtensionMasks = {L"*.exe", L"*.com"};
        oas.ScanScope.value.push_back(area);

        S::OasScanSettings oas_template;
        oas_template.ScanType = 3;
        oas_template.ExcludeMasks = {L"*.log"};
        templates.push_back(TemplateOf(0x1001, L"Быстрый", oas_template));
        S::OdsScanSettings ods_template;
        ods_template.ScanArchived.value = false;
        ods_template.TimeLimit.value = 120;
        // The quotes in the name check that a template is found by its literal name, even when
        // that name contains characters that delimit strings in a query.
        templates.push_back(TemplateOf(0x2001, L"x' or '1'='1", ods_template));
        S::NetAppScanSettings netapp_template;
        netapp_template.SizeLimit = 1024;
        templates.push_back(TemplateOf(0x201, L"Filer", netapp_template));
        permissions = {0x01, 0x00, 0x04, 0x80, 0xFF};
    }

    // Feeds a new builder on each call, so one Sample can be written repeatedly and in either
    // encoding. Create and SetProductInfo come before the content, and Save produces the bytes
    // last.
    std::vector<unsigned char> Write(int encoding) const {
        const auto builder = Orvex::CreateXmlSettingsBuilder();
        builder->Create("8.0.1.100");
        builder->SetProductInfo(L"Продукт");
        for (const auto& section : sections) builder->AddAppSettings(section);
        for (const auto& task : tasks) {
            builder->AddTask(task.info, task.holder, task.schedule, task.runAs);
        }
        for (const auto& t : templates) builder->AddTemplate(t);
        builder->SetUserPermissions(permissions);
        std::vector<unsigned char> bytes;
        builder->Save(encoding, bytes);
        return bytes;
    }

    std::vector<std::shared_ptr<S::AppSettingsHolderBase>> sections;
    std::vector<SampleTask> tasks;
    std::vector<S::TaskSettingsTemplate> templates;
    std::vector<unsigned char> permissions;
};

class XmlSettingsExtractorTest : public ::testing::Test {
protected:
    // Members are built in order and destroyed in reverse, so both variables are set before the
    // reader exists and outlive it. A Sample made in a test body is therefore also written under
    // these values, which the path comparisons depend on.
    ScopedVariable system_root_{"SYSTEMROOT", "C:\\WINDOWS"};
    ScopedVariable app_data_{"ZelkTarvoAppData", "C:\\ProgramData\\Zelk"};
    const std::shared_ptr<Orvex::IXmlSettingsExtractor> reader_ =
        Orvex::CreateXmlSettingsExtractor();
};

// Catches anything the writer puts into a file that the reader loses or changes: every section,
// the thirteen task types with schedule and run-as, the three template kinds, user permissions, in
// both encodings, with the folders of the path variables restored.
TEST_F(XmlSettingsExtractorTest, WriterFilesReadBackEqual) {
    const Sample sample;
    for (const int encoding : {0, 1}) {
        SCOPED_TRACE(encoding);
        // The second pass loads into the reader that still holds the first document, so the checks
        // below also cover replacing a loaded document.
        reader_->Load(encoding, sample.Write(encoding));

        std::wstring name;
        std::string version;
        reader_->GetProductInfo(name, version);
        EXPECT_EQ(name, L"Продукт");
        EXPECT_EQ(version, "8.0.1.100");

        // Starts with a value that is no section, so a list that appends to its argument instead
        // of replacing it fails the comparison.
        std::vector<int> sections{42};
        reader_->GetAppSectionList(sections);
        EXPECT_EQ(sections, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 9}));
        for (const auto& section : sample.sections) {
            const auto read = reader_->GetAppSettings(section->GetSection());
            ASSERT_TRUE(read);
            EXPECT_EQ(read->GetSection(), section->GetSection());
            EXPECT_EQ(PlainBytes(*read), PlainBytes(*section)) << section->GetSection();
        }

        std::vector<GUID> ids;
        reader_->GetTaskList(ids);
        ASSERT_EQ(ids.size(), sample.tasks.size());
        for (const auto& task : sample.tasks) {
            SCOPED_TRACE(static_cast<LONG>(task.info.Type));
            // Only membership is checked here, since the reader lists tasks by their place in the
            // document and not in the order they were added. Together with the equal sizes this
            // rules out lost tasks.
            EXPECT_NE(std::find(ids.begin(), ids.end(), task.info.PersistentTaskId), ids.end());
            TaskPersistentInfo info;
            S::TaskSchedule schedule;
            S::TaskRunAsInfo runAs;
            const auto holder = reader_->GetTask(task.info.PersistentTaskId, info, schedule, runAs);
            ASSERT_TRUE(holder);
            EXPECT_EQ(holder->GetTaskType(), static_cast<int>(task.info.Type));
            EXPECT_EQ(PlainBytes(*holder), PlainBytes(*task.holder));
            EXPECT_TRUE(IsEqualGUID(info.PersistentTaskId, task.info.PersistentTaskId));
            EXPECT_EQ(info.Type, task.info.Type);
            EXPECT_EQ(info.Category, task.info.Category);
            EXPECT_EQ(info.Name, task.info.Name);
            EXPECT_EQ(info.Alias, task.info.Alias);
            EXPECT_EQ(info.Description, task.info.Description);
            EXPECT_TRUE(schedule == task.schedule);
            EXPECT_TRUE(runAs == task.runAs);
        }

        for (const auto& t : sample.templates) {
            std::vector<std::wstring> names;
            reader_->GetTemplateList(t.Key, names);
            EXPECT_EQ(names, std::vector<std::wstring>{t.Name});
            S::TaskSettingsTemplate read;
            reader_->GetTemplate(t.Key, t.Name, read);
            EXPECT_EQ(read.Key, t.Key);
            EXPECT_EQ(read.Name, t.Name);
            EXPECT_EQ(read.Description, t.Description);
            // Settings are decoded and compared as records, so the test asks for equal values and
            // not for identical serialized bytes. The last branch serves 0x201, the one remaining
            // key in the sample.
            if (t.Key == 0x1001) {
                EXPECT_TRUE(RecordOf<S::OasScanSettings>(read.Settings) ==
                            RecordOf<S::OasScanSettings>(t.Settings));
            } else if (t.Key == 0x2001) {
                EXPECT_TRUE(RecordOf<S::OdsScanSettings>(read.Settings) ==
                            RecordOf<S::OdsScanSettings>(t.Settings));
            } else {
                EXPECT_TRUE(RecordOf<S::NetAppScanSettings>(read.Settings) ==
                            RecordOf<S::NetAppScanSettings>(t.Settings));
            }
        }
        EXPECT_TRUE(reader_->HasUserPermissions());
        std::vector<unsigned char> permissions;
        reader_->GetUserPermissions(permissions);
        EXPECT_EQ(permissions, sample.permissions);
    }
}

// Catches a read that changes the loaded document (path variables rewritten again, elements
// made by a lookup).
TEST_F(XmlSettingsExtractorTest, ReadsLeaveTheDocumentUnchanged) {
    const Sample sample;
    reader_->Load(0, sample.Write(0));
    const std::wstring before = Orvex::testing::LoadedDocumentText(*reader_);
    // Without this, an empty text before and after would compare equal and the test would prove
    // nothing.
    ASSERT_FALSE(before.empty());
    std::vector<int> sections;
    reader_->GetAppSectionList(sections);
    for (const int section : sections) reader_->GetAppSettings(section);
    std::vector<GUID> ids;
    reader_->GetTaskList(ids);
    for (const GUID& id : ids) {
        TaskPersistentInfo info;
        S::TaskSchedule schedule;
        S::TaskRunAsInfo runAs;
        reader_->GetTask(id, info, schedule, runAs);
    }
    // The sample has no template for 0x1002, so this kind exercises a list with nothing to find.
    // The failing GetTemplate below does the same for a lookup, where creating the elements on the
    // way would change the document.
    for (const int type : {0x1001, 0x2001, 0x201, 0x1002}) {
        std::vector<std::wstring> names;
        reader_->GetTemplateList(type, names);
        for (const auto& name : names) {
            S::TaskSettingsTemplate t;
            reader_->GetTemplate(type, name, t);
        }
    }
    ExpectChildNotFound([&] {
        S::TaskSettingsTemplate t;
        reader_->GetTemplate(0x1002, L"none", t);
    });
    std::vector<unsigned char> permissions;
    reader_->GetUserPermissions(permissions);
    EXPECT_EQ(Orvex::testing::LoadedDocumentText(*reader_), before);
}

// Catches codes other than the table's, a mode checked after the bytes, and DOCTYPE documents
// accepted.
TEST_F(XmlSettingsExtractorTest, LoadFailures) {
    const auto garbage = settings_export_test::Utf8("not xml at all");
    // These bytes would give 21 under a valid mode, as the first case below shows, so getting 6
    // proves that the mode is checked first.
    ExpectProductError([&] { reader_->Load(2, garbage); }, 6);
    ExpectProductError([&] { reader_->Load(-1, garbage); }, 6);
    struct Case {
        const char* label;
        std::vector<unsigned char> bytes;
        int code;
    };
    const Case cases[] = {
        {"not xml", garbage, 21},
        {"no bytes", {}, 21},
        {"cut short", settings_export_test::Utf8("<ZELK-Tarvo-Settings xmlns=\"" + kNs80 + "\">"),
         21},
        {"no namespace", TextDocument("", "8.0.1.100", ""), 21},
        {"internal entity",
         settings_export_test::Utf8("<!DOCTYPE r [<!ENTITY e \"x\">]><r xmlns=\"" + kNs80 +
                                    "\"><ProductInfo><ProductName>&e;</ProductName>"
                                    "<ProductVersion>1.0.0.0</ProductVersion></ProductInfo></r>"),
         21},
        {"external entity",
         settings_export_test::Utf8("<!DOCTYPE r SYSTEM \"file:///etc/passwd\"><r xmlns=\"" +
                                    kNs80 + "\"/>"),
         21},
        {"upper-case namespace",
         TextDocument("URN:VELTRONALAB.COM/PRODUCTS/TARVO/8.0/EXPORT/SETTINGS", "8.0.1.100", ""),
         20},
        {"other namespace", TextDocument("urn:example", "8.0.1.100", ""), 20},
    };
    // Code 21 stands for a document that cannot be taken as XML with a namespace, and 20 for a
    // namespace that no format claims. The two come from different modules, hence the choice of
    // the expected path by code.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ExpectProductError(
            [&] { reader_->Load(0, c.bytes); }, c.code,
            c.code == 20 ? "common\\settings_export\\migrate" : "common\\settings_export\\export");
    }
    // These two documents are well formed and have a known namespace, so they pass both coded
    // checks and fail on the product data. A document without ProductInfo and one without
    // ProductVersion raise different errors.
    ExpectChildNotFound([&] {
        reader_->Load(1, settings_export_test::Utf8("<r xmlns=\"" + kNs80 + "\"><Settings/></r>"));
    });
    ExpectElementMissing([&] {
        reader_->Load(1, settings_export_test::Utf8("<r xmlns=\"" + kNs80 +
                                                    "\"><ProductInfo><ProductName>p</ProductName>"
                                                    "</ProductInfo></r>"));
    });
}

// Catches a failed Load that leaves a new root with the earlier migrator, or a half-replaced
// state: every failure keeps the earlier document whole.
TEST_F(XmlSettingsExtractorTest, FailedLoadChangesNothing) {
    const Sample sample;
    // The file is written with encoding 1 and loaded with mode 0, so this also requires that the
    // mode given to Load need not match the encoding of the bytes.
    reader_->Load(0, sample.Write(1));
    const std::wstring before = Orvex::testing::LoadedDocumentText(*reader_);
    // The entries fail at successive stages: parsing, the namespace, then the product data. The
    // last two use the 6.0 namespace, so a Load that stored the new root or migrator before
    // reading the product data would be caught by the checks below.
    const std::vector<std::vector<unsigned char>> failing = {
        settings_export_test::Utf8("<broken"),
        TextDocument("", "6.0.0.5", "<Settings><Common/></Settings>"),
        TextDocument("urn:example", "6.0.0.5", "<Settings><Common/></Settings>"),
        settings_export_test::Utf8("<r xmlns=\"" + kNs60 + "\"><Settings><Common/></Settings></r>"),
        settings_export_test::Utf8("<r xmlns=\"" + kNs60 +
                                   "\"><ProductInfo/><Settings><Common/></Settings></r>"),
    };
    for (const auto& bytes : failing) EXPECT_ANY_THROW(reader_->Load(0, bytes));
    EXPECT_ANY_THROW(reader_->Load(7, failing[1]));

    EXPECT_EQ(Orvex::testing::LoadedDocumentText(*reader_), before);
    std::wstring name;
    std::string version;
    reader_->GetProductInfo(name, version);
    EXPECT_EQ(version, "8.0.1.100");
    std::vector<int> sections;
    reader_->GetAppSectionList(sections);
    // The failing documents hold at most one section, so eight can only come from the earlier
    // document.
    EXPECT_EQ(sections.size(), 8u);
    // Still read by the current format's migrator: the record is a current one.
    const auto common = reader_->GetAppSettings(1);
    EXPECT_EQ(PlainBytes(*common), PlainBytes(*sample.sections[0]));
}

// Catches reads that fail without the table's error, and out arguments changed by a failed read.
TEST_F(XmlSettingsExtractorTest, ReadFailures) {
    const std::string id = "a0000001-1234-abcd-ef01-020304050607";
    const std::string info =
        "<Info><Name>n</Name><Alias>a</Alias><Description>d</Description>"
        "<Category>UserLocal</Category></Info>";
    // The task has a complete Info but no Settings, Schedule or RunAs. GetTask can thus read the
    // first part before it fails, which would expose a reader that fills the out arguments as it
    // goes.
    const std::string body =
        "<OnDemandTasks><UpdateBases>"
        "<Task id=\"" +
        id + "\">" + info +
        "</Task>"
        "</UpdateBases></OnDemandTasks>";
    reader_->Load(0, TextDocument(kNs80, "8.0.1.100", body));

    GUID guid{};
    // The widening copies char by char, which is enough because the id is plain ASCII. The result
    // equals TaskId(1).
    basalt::util::UuidFromStringW(std::wstring(id.begin(), id.end()), guid);
    TaskPersistentInfo kept(TaskId(99), TaskType::OnAccess, TaskCategory::Group, L"kept", L"", L"");
    S::TaskSchedule schedule;
    schedule.StartTime = 77;
    S::TaskRunAsInfo runAs;
    runAs.ImpersonationLogin = L"kept";
    ExpectElementMissing([&] { reader_->GetTask(guid, kept, schedule, runAs); });
    ExpectChildNotFound([&] { reader_->GetTask(TaskId(5), kept, schedule, runAs); });
    EXPECT_EQ(kept.Name, L"kept");
    EXPECT_EQ(schedule.StartTime, 77u);
    EXPECT_EQ(runAs.ImpersonationLogin, L"kept");

    ExpectChildNotFound([&] { reader_->GetAppSettings(1); });
    std::vector<unsigned char> permissions{9};
    ExpectElementMissing([&] { reader_->GetUserPermissions(permissions); });
    EXPECT_EQ(permissions, std::vector<unsigned char>{9});
    // Absence is an ordinary answer here, while GetUserPermissions throws for the same document,
    // so a caller can ask first.
    EXPECT_FALSE(reader_->HasUserPermissions());
    S::TaskSettingsTemplate t;
    t.Name = L"kept";
    ExpectChildNotFound([&] { reader_->GetTemplate(0x1001, L"x", t); });
    EXPECT_EQ(t.Name, L"kept");
}

// Catches a run-as record of another major version accepted, and a task without schedule read.
TEST_F(XmlSettingsExtractorTest, TaskRecordsOfOtherVersions) {
    Sample sample;
    const auto bytes = sample.Write(0);
    std::string text(bytes.begin(), bytes.end());
    // The run-as record of the on-demand task, version 1.0 written as 2.0.
    const std::string id = "a0000006-1234-abcd-ef01-020304050607";
    std::size_t at = text.find(id);
    ASSERT_NE(at, std::string::npos);
    at = text.find("<RunAs>", at);
    ASSERT_NE(at, std::string::npos);
    // Takes the first such element after the RunAs tag. The search is not bounded by the record,
    // so it relies on the major version being the first element with the value 1 there.
    const std::size_t version = text.find("<element>1</element>", at);
    ASSERT_NE(version, std::string::npos);
    // The count 20 is the length of the searched text, 9 + 1 + 10 characters, so exactly that
    // element is replaced and the document stays well formed.
    text.replace(version, 20, "<element>2</element>");
    reader_->Load(0, settings_export_test::Utf8(text));
    GUID guid{};
    basalt::util::UuidFromStringW(std::wstring(id.begin(), id.end()), guid);
    TaskPersistentInfo info;
    S::TaskSchedule schedule;
    S::TaskRunAsInfo runAs;
    EXPECT_THROW(reader_->GetTask(guid, info, schedule, runAs),
                 basalt::Serialization::IncompatibleVersionError);
    // The others still read.
    EXPECT_NO_THROW(reader_->GetTask(TaskId(0), info, schedule, runAs));
}

// Catches the root's name taken into account, tasks of the group level listed after the others,
// and an upper-case id that lists but cannot be read.
TEST_F(XmlSettingsExtractorTest, RootNameTaskDepthsAndIdCase) {
    const Sample sample;
    const auto bytes = sample.Write(0);
    std::string text(bytes.begin(), bytes.end());
    // Renames the start and the end tag alike, since changing one alone would make the document
    // malformed. The search resumes at the replaced place and still ends, because the new name
    // does not contain the old one.
    for (std::size_t at = text.find("ZELK-Tarvo-Settings"); at != std::string::npos;
         at = text.find("ZELK-Tarvo-Settings", at)) {
        text.replace(at, 19, "Other-Root");
    }
    // The on-access task's id in upper case.
    const std::string id = "a0000002-1234-abcd-ef01-020304050607";
    const std::size_t at = text.find(id);
    ASSERT_NE(at, std::string::npos);
    std::string upper = id;
    std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
    text.replace(at, id.size(), upper);
    reader_->Load(0, settings_export_test::Utf8(text));

    std::vector<GUID> ids;
    reader_->GetTaskList(ids);
    EXPECT_EQ(ids.size(), sample.tasks.size());
    TaskPersistentInfo info;
    S::TaskSchedule schedule;
    S::TaskRunAsInfo runAs;
    // The lookup is given a GUID, not text, so the upper-case spelling in the file must not
    // matter.
    const auto holder = reader_->GetTask(TaskId(2), info, schedule, runAs);
    EXPECT_EQ(PlainBytes(*holder), PlainBytes(*sample.tasks[2].holder));
    EXPECT_EQ(info.Type, TaskType::OnAccess);
    std::vector<int> sections;
    reader_->GetAppSectionList(sections);
    EXPECT_EQ(sections.size(), 8u);

    const std::string task_body =
        "<Info><Name>n</Name><Alias/><Description/>"
        "<Category>Group</Category></Info><Settings/><Schedule/><RunAs/>";
    // The ids give the expected order and not the document order, which is 3, 1, 2. Tasks directly
    // under a group come first, across groups, and the deeper ones follow; Data4[7] is the last
    // byte of the id, so it reads back as that number.
    const std::string body =
        "<OnDemandTasks>"
        "<OnDemand><Task id=\"00000000-0000-0000-0000-000000000003\">" +
        task_body +
        "</Task></OnDemand>"
        "<Task id=\"00000000-0000-0000-0000-000000000001\">" +
        task_body +
        "</Task></OnDemandTasks>"
        "<UpdateTasks><Task id=\"00000000-0000-0000-0000-000000000002\">" +
        task_body + "</Task></UpdateTasks>";
    reader_->Load(0, TextDocument(kNs80, "8.0.1.100", body));
    reader_->GetTaskList(ids);
    ASSERT_EQ(ids.size(), 3u);
    EXPECT_EQ(ids[0].Data4[7], 1);
    EXPECT_EQ(ids[1].Data4[7], 2);
    EXPECT_EQ(ids[2].Data4[7], 3);
    // A task of the group level has type 0, which no holder serves.
    ExpectProductError([&] { reader_->GetTask(ids[0], info, schedule, runAs); }, 101,
                       "settings\\tasksettingsholder");
}

// Catches the older section names applied to versions from 6.0.1.0 on, or to an unparsable one.
TEST_F(XmlSettingsExtractorTest, ProductVersionChoosesTheSectionNames) {
    const std::string body = "<Settings><TrustedProcesses/><TrustedZone/><HSM/></Settings>";
    struct Case {
        const char* version;
        std::vector<int> sections;
    };
    const Case cases[] = {
        {"6.0.0.5", {6, 0, 0}}, {"6.0.1.0", {0, 6, 9}}, {"8.0.1.100", {0, 6, 9}},
        {"eight", {0, 6, 9}},   {"6.0.0", {0, 6, 9}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        reader_->Load(0, TextDocument(kNs80, c.version, body));
        std::vector<int> sections;
        reader_->GetAppSectionList(sections);
        EXPECT_EQ(sections, c.sections);
    }
}

// Catches lists that stop at a comment, a text, an element without a name or a task without an
// id, and well-formed entries after them that are lost; an unknown element still lists as 0.
TEST_F(XmlSettingsExtractorTest, ListsSkipNodesThatNameNothing) {
    const std::string body =
        "<Settings><!-- exported by hand --><Common/>stray text<Unknown/><?pi "
        "x?><Backup/></Settings>"
        "<OnDemandTasks><OnDemand>"
        "<Task><Info/></Task>"
        "<Task id=\"00000000-0000-0000-0000-000000000007\"/>"
        "</OnDemand></OnDemandTasks>"
        "<SettingsTemplates><OnDemand>"
        "<!-- c --><Template name=\"first\"/>text<Template/><Other name=\"second\"/>"
        "</OnDemand></SettingsTemplates>";
    reader_->Load(0, TextDocument(kNs80, "8.0.1.100", body));
    std::vector<int> sections;
    reader_->GetAppSectionList(sections);
    // Common gives 1, Unknown gives 0 and Backup gives 3, while the comment, text and processing
    // instruction leave no entry. The 0 keeps the place of the unknown element but cannot be read,
    // as the next check shows.
    EXPECT_EQ(sections, (std::vector<int>{1, 0, 3}));
    ExpectElementMissing([&] { reader_->GetAppSettings(0); });
    std::vector<GUID> ids;
    reader_->GetTaskList(ids);
    // The listed task consists of an id alone, so listing does not look at the task's contents;
    // those matter only to GetTask.
    ASSERT_EQ(ids.size(), 1u);
    EXPECT_EQ(ids[0].Data4[7], 7);
    std::vector<std::wstring> names;
    reader_->GetTemplateList(0x2001, names);
    // The element called Other is listed because it has a name attribute, and the Template without
    // one is not: the attribute decides, not the element's own name.
    EXPECT_EQ(names, (std::vector<std::wstring>{L"first", L"second"}));
    // The vector still holds the two names from the call before, so an empty result also shows
    // that the list clears its argument. The type 0x9999 below belongs to no template kind and
    // yields an empty list, not an error.
    reader_->GetTemplateList(0x1001, names);
    EXPECT_TRUE(names.empty());
    reader_->GetTemplateList(0x9999, names);
    EXPECT_TRUE(names.empty());
    S::TaskSettingsTemplate t;
    // A template of this name exists under 0x2001 only, so the lookup has to respect the kind as
    // well as the name.
    ExpectChildNotFound([&] { reader_->GetTemplate(0x1001, L"first", t); });

    // An id that is no GUID is an error of the list itself.
    reader_->Load(0, TextDocument(kNs80, "8.0.1.100",
                                  "<UpdateTasks><Task id=\"not-a-guid\"/></UpdateTasks>"));
    // The Load before it succeeds, so ids are parsed when the list is requested and not when the
    // document is loaded.
    EXPECT_THROW(reader_->GetTaskList(ids), basalt::Error);
}

}  // namespace
