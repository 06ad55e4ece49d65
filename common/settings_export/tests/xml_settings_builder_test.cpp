// The settings writer: every section word, every named task type under its group, the three
// template kinds, user permissions, both encodings read back with plain pugixml, and the
// failures that must leave the document as it was. Small holders stand in for the section and
// task holders: they write a version and one folder path in the plain form.
#include "settings_export/xml_settings_builder.h"

#include "document_support.h"

#include "basalt/serialization/stldt_container.h"
#include "basalt/serialization/version.h"
#include "product_error/product_error.h"
#include "settings/oas_settings.h"
#include "settings/ods_settings.h"
#include "settings/scan_settings_ser.h"
#include "settings/settings_holder_factory.h"
#include "settings/task_settings_ser.h"
#include "settings_export/export_names.h"
#include "settings_export/msxml_wrapper.h"
#include "settings_export/settings_document.h"
#include "settings_export/testing/document_factory.h"

#include "com/com_error.h"
#include "com/error_info.h"

#include <boost/smart_ptr/make_shared.hpp>
#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <algorithm>
#include <cstring>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

using basalt::Serialization::IContainer;
using basalt::Serialization::Tag;
using Orvex::IXmlSettingsBuilder;
using Orvex::ProductError;
using settings_export_test::ScopedVariable;

// The text of a tag becomes the element's name in the saved document, where the tests look it up
// again. The number is the other half of the tag and never shows up in those checks.
constexpr Tag kVersionTag(0xFF00, L"__VersionInfo");
constexpr Tag kFolderTag(1, L"Folder");
constexpr Tag kEnabledTag(2, L"Enabled");

// The version goes first because the tests expect it as the first child of a section. The path is
// written as "C:\Windows" while the fixture sets "C:\WINDOWS", so a result of "%SYSTEMROOT%\Temp"
// also shows that the comparison ignores case.
void WriteSample(IContainer& container) {
    basalt::Serialization::WriteVersion(container, kVersionTag, 1, 0);
    container.Put(kFolderTag, std::wstring(L"C:\\Windows\\Temp"));
    container.Put(kEnabledTag, true);
}

// A section holder whose plain writer alone produces output. WriteSettings is left empty on
// purpose of the checks: a builder that took the other form would give a section without Folder
// and Enabled, and the document test would fail.
class TestAppHolder final : public Orvex::Settings::AppSettingsHolderBase {
public:
    // Accepts any number, including one without a section word such as 8, which the failure test
    // needs.
    explicit TestAppHolder(int section) : section_(section) {}
    std::shared_ptr<Orvex::Settings::AppSettingsHolderBase> Clone() const override {
        return std::make_shared<TestAppHolder>(*this);
    }
    int GetSection() const override { return section_; }
    void WriteSettings(IContainer&) const override {}
    void ReadSettings(const IContainer&) override {}
    void WritePlainSettings(IContainer& container) const override { WriteSample(container); }
    void ReadPlainSettings(const IContainer&) override {}
    void ApplyPolicy(const Orvex::Settings::PolicyHolderBase&) override {}
    int GetServiceSectionId() const override { return section_; }

private:
    int section_;
};

// The task counterpart of the section holder, with the same rule: output comes from the plain form
// and nowhere else. The type it reports is the one AddTask also puts into the task's information.
class TestTaskHolder final : public Orvex::Settings::TaskSettingsHolderBase {
public:
    explicit TestTaskHolder(int type) : type_(type) {}
    std::shared_ptr<Orvex::Settings::TaskSettingsHolderBase> Clone() const override {
        return std::make_shared<TestTaskHolder>(*this);
    }
    int GetTaskType() const override { return type_; }
    void WriteSettings(IContainer&) const override {}
    void ReadSettings(const IContainer&) override {}
    void WritePlainSettings(IContainer& container) const override { WriteSample(container); }
    void ReadPlainSettings(const IContainer&) override {}
    void ApplyPolicy(const Orvex::Settings::PolicyHolderBase&) override {}

private:
    int type_;
};

// Builds a distinct id for each n by adding it to the first field, so ids differ in their first
// eight digits and nowhere else.
GUID TaskId(int n) {
    return GUID{0xA1B2C3D4u + static_cast<unsigned>(n),
                0xE5F6,
                0x0A1B,
                {0xC2, 0xD3, 0xE4, 0xF5, 0, 1, 2, 3}};
}

// The text the document must hold for TaskId(n): lower-case hex without braces. For n = 1 that is
// a1b2c3d5-e5f6-0a1b-c2d3-e4f500010203. Its 36 characters and the terminator fit into the buffer
// of 40.
std::wstring TaskIdText(int n) {
    wchar_t text[40];
    std::swprintf(text, 40, L"%08x-e5f6-0a1b-c2d3-e4f500010203", 0xA1B2C3D4u + n);
    return text;
}

// The description starts with the system root so that a saved task shows whether paths are
// rewritten there as well. The number in the name ties a task found by id to the n it was made
// from.
Orvex::TaskPersistentInfo TaskOf(LONG type, int n, LONG category = 2) {
    return Orvex::TaskPersistentInfo(TaskId(n), Orvex::TaskType{type},
                                     Orvex::TaskCategory{category}, L"Name " + std::to_wstring(n),
                                     L"alias", L"C:\\WINDOWS\\d");
}

// Adds a task with all four parts filled. The schedule is enabled, while the run-as part has a
// login and password but is left disabled, so the document must show "no" together with both
// values. The password bytes DE AD are expected as the hex text "dead".
void AddTask(IXmlSettingsBuilder& builder, LONG type, int n, LONG category = 2) {
    Orvex::Settings::TaskSchedule schedule;
    schedule.Enable = true;
    Orvex::Settings::TaskRunAsInfo run_as;
    run_as.ImpersonationLogin = L"DOMAIN\\user";
    run_as.ImpersonationPassword = {0xDE, 0xAD};
    builder.AddTask(TaskOf(type, n, category), std::make_shared<TestTaskHolder>(type), schedule,
                    run_as);
}

// Makes a template as the builder receives it: a default record is written in plain form into a
// tree, and the tree's binary form becomes the settings. The type is not checked against Record,
// which lets the failure test pair a type with the wrong record.
template <class Record>
Orvex::Settings::TaskSettingsTemplate TemplateOf(LONG type, const std::wstring& name) {
    const auto container = basalt::Serialization::StlDTree::CreateContainer();
    Orvex::Settings::RecordCodec<Record>::Write(Record{}, *container,
                                                Orvex::Settings::SettingsForm::kPlain);
    std::vector<char> binary;
    EXPECT_TRUE(container->GetBinary(binary, false));
    Orvex::Settings::TaskSettingsTemplate result;
    result.Key = type;
    result.Name = name;
    result.Description = L"about " + name;
    result.Settings.assign(binary.begin(), binary.end());
    return result;
}

// Encoding 0 is UTF-8 and 1 is UTF-16. The vector starts empty, and an exception from Save passes
// through to the test.
std::vector<unsigned char> Saved(IXmlSettingsBuilder& builder, int encoding = 0) {
    std::vector<unsigned char> bytes;
    builder.Save(encoding, bytes);
    return bytes;
}

// Runs the action and requires a ProductError with this code. The context holds 16 bits, so an
// expected -1 is compared as 0xFFFF; without the cast the comparison would never match. An
// exception of another kind is not caught here and fails the test.
void ExpectProductError(const std::function<void()>& run, int code) {
    try {
        run();
        ADD_FAILURE() << "no error";
    } catch (const ProductError& e) {
        EXPECT_EQ(e.context()->code(), static_cast<std::uint16_t>(code));
        EXPECT_STREQ(e.context()->file(), "common\\settings_export\\export");
    }
}

class XmlSettingsBuilderTest : public ::testing::Test {
protected:
    // Fixes the path that is rewritten, so the expected texts do not depend on the machine. The
    // variables are declared before the builder and thus exist when it is created and until it is
    // destroyed.
    ScopedVariable system_root_{"SYSTEMROOT", "C:\\WINDOWS"};
    ScopedVariable app_data_{"ZelkTarvoAppData", "/var/lib/tarvo"};
    std::shared_ptr<IXmlSettingsBuilder> builder_ = Orvex::CreateXmlSettingsBuilder();
};

// The task types that have an export word. The position in this array is also the n of the task's
// id, name and category in the document test.
constexpr LONG kNamedTypes[] = {0x1001, 0x1002, 0x1004, 0x1005, 0x2001, 0x2002, 0x2003,
                                0x201,  0x202,  0x4001, 0x4002, 0x4003, 0x4004};

// Picks the group from one bit of the type: 0x1002 has 0x1000 set, 0x2003 has 0x2000 and 0x4004
// has 0x4000. The types 0x201 and 0x202 have none of them and fall through to the last group.
const char* GroupOf(LONG type) {
    if ((type & 0x1000) != 0) return "RealTimeProtectionTasks";
    if ((type & 0x2000) != 0) return "OnDemandTasks";
    if ((type & 0x4000) != 0) return "UpdateTasks";
    return "NASProtectionTasks";
}

}  // namespace

// Catches a document that departs from the format: root and namespace, section words, groups,
// type words, the id's form, category words, the record forms, and templates by kind.
TEST_F(XmlSettingsBuilderTest, WholeDocumentInBothEncodings) {
    // A document must be created before anything is added. The version given here also picks the
    // section words, as the test with 5.5 below shows for section 6.
    builder_->Create("8.0.1.100");
    builder_->SetProductInfo(L"\u0417\u0430\u0449\u0438\u0442\u0430");
    // Number 8 is left out because it has no section word and would throw. The saved sections must
    // appear in the order they are added here.
    for (const int section : {1, 2, 3, 4, 5, 6, 7, 9}) {
        builder_->AddAppSettings(std::make_shared<TestAppHolder>(section));
    }
    int n = 0;
    for (const LONG type : kNamedTypes) {
        // The category runs through 1, 2, 3 as n grows, which matches index n % 3 in the list of
        // words below.
        AddTask(*builder_, type, n, 1 + n % 3);
        ++n;
    }
    // The path in this name is expected back unchanged, although it starts with the system root:
    // attributes are not rewritten. The description "about C:\WINDOWS\t" stays as well, unlike a
    // task description that begins with the path.
    builder_->AddTemplate(TemplateOf<Orvex::Settings::OasScanSettings>(0x1001, L"C:\\WINDOWS\\t"));
    builder_->AddTemplate(TemplateOf<Orvex::Settings::OdsScanSettings>(0x2001, L"Full's"));
    builder_->AddTemplate(TemplateOf<Orvex::Settings::NetAppScanSettings>(0x201, L"Filer"));
    builder_->SetUserPermissions({0x01, 0xAB, 0xFF});

    // One builder is saved twice, so the second pass also shows that the first save left a
    // document that can be saved again with the same contents.
    for (const int encoding : {0, 1}) {
        SCOPED_TRACE(encoding);
        const std::vector<unsigned char> bytes = Saved(*builder_, encoding);
        // Guards the two index reads below, which look for the byte order mark FF FE. It must be
        // there for UTF-16 and absent for UTF-8.
        ASSERT_GE(bytes.size(), 2u);
        EXPECT_EQ(bytes[0] == 0xFF && bytes[1] == 0xFE, encoding == 1);
        pugi::xml_document plain;
        settings_export_test::ParsePlain(bytes, plain);
        const pugi::xml_node root = plain.document_element();
        EXPECT_STREQ(root.name(), "ZELK-Tarvo-Settings");
        EXPECT_STREQ(root.attribute("xmlns").value(),
                     "urn:veltronalab.com/products/tarvo/8.0/export/settings");
        EXPECT_STREQ(root.child("ProductInfo").child_value("ProductName"),
                     "\xD0\x97\xD0\xB0\xD1\x89\xD0\xB8\xD1\x82\xD0\xB0");
        EXPECT_STREQ(root.child("ProductInfo").child_value("ProductVersion"), "8.0.1.100");

        std::vector<std::string> sections;
        for (const pugi::xml_node s : root.child("Settings").children()) {
            sections.push_back(s.name());
            EXPECT_STREQ(s.first_child().name(), "__VersionInfo");
            EXPECT_STREQ(s.child_value("Folder"), "%SYSTEMROOT%\\Temp");
            EXPECT_STREQ(s.child_value("Enabled"), "yes");
        }
        EXPECT_EQ(sections,
                  (std::vector<std::string>{"Common", "Quarantine", "Backup", "Reporting",
                                            "HostBlocking", "TrustedZone", "Notification", "HSM"}));

        // Counting starts again because ids, names and categories are derived from the position at
        // which a task was added.
        n = 0;
        for (const LONG type : kNamedTypes) {
            SCOPED_TRACE(type);
            const std::wstring id = TaskIdText(n);
            const std::string narrow_id(id.begin(), id.end());
            const std::wstring word =
                Orvex::TaskTypeExportNameMapper::Instance().NameOf(Orvex::TaskType{type});
            // Follows the full path of a task: the group element, then the element named by the
            // type's word, then the Task with this id. A task placed under the wrong group or word
            // is not found and stops the test at the assertion.
            const pugi::xml_node task =
                root.child(GroupOf(type))
                    .child(std::string(word.begin(), word.end()).c_str())
                    .find_child_by_attribute("Task", "id", narrow_id.c_str());
            ASSERT_TRUE(task);
            const char* categories[] = {"SystemLocal", "UserLocal", "Group"};
            EXPECT_STREQ(task.child("Info").child_value("Category"), categories[n % 3]);
            EXPECT_EQ(task.child("Info").child_value("Name"), "Name " + std::to_string(n));
            EXPECT_STREQ(task.child("Info").child_value("Description"), "%SYSTEMROOT%\\d");
            EXPECT_STREQ(task.child("Settings").child_value("Folder"), "%SYSTEMROOT%\\Temp");
            EXPECT_STREQ(task.child("Schedule").first_child().name(), "__VersionInfo");
            EXPECT_STREQ(task.child("Schedule").child_value("Enable"), "yes");
            EXPECT_STREQ(task.child("RunAs").child_value("Enable"), "no");
            EXPECT_STREQ(task.child("RunAs").child_value("ImpersonationPassword"), "dead");
            EXPECT_STREQ(task.child("RunAs").child_value("ImpersonationLogin"), "DOMAIN\\user");
            ++n;
        }

        const pugi::xml_node templates = root.child("SettingsTemplates");
        const pugi::xml_node oas = templates.child("OnAccess").child("Template");
        EXPECT_STREQ(oas.attribute("name").value(), "C:\\WINDOWS\\t");
        EXPECT_STREQ(oas.child_value("Description"), "about C:\\WINDOWS\\t");
        // A field that belongs to this kind of record shows that the settings were read with the
        // right type. ScanHSMOptions does the same for on-demand templates, and the missing
        // ScanStreams for the filer.
        EXPECT_TRUE(oas.child("Settings").child("UseMicrosoftSignChecking"));
        EXPECT_STREQ(templates.child("OnDemand").child("Template").attribute("name").value(),
                     "Full's");
        EXPECT_TRUE(templates.child("OnDemand")
                        .child("Template")
                        .child("Settings")
                        .child("ScanHSMOptions"));
        const pugi::xml_node filer = templates.child("NetAppMonitor").child("Template");
        EXPECT_STREQ(filer.attribute("name").value(), "Filer");
        EXPECT_FALSE(filer.child("Settings").child("ScanStreams"));
        // The three permission bytes are written as hex in lower case, two digits for a byte, so
        // 0x01 keeps its leading zero.
        EXPECT_STREQ(root.child_value("UserPermissions"), "01abff");

        // No attribute but the namespace, "id" and "name" anywhere.
        for (const pugi::xpath_node found : plain.select_nodes("//@*")) {
            const std::string name = found.attribute().name();
            EXPECT_TRUE(name == "id" || name == "name" ||
                        (name == "xmlns" && found.parent() == root))
                << name;
        }
    }
}

// Catches replaced tasks, templates and product information that leave a second element, and
// the older section words not chosen by the version.
TEST_F(XmlSettingsBuilderTest, ReplacesByIdAndName) {
    builder_->Create("5.5.0.0");
    builder_->SetProductInfo(L"first");
    builder_->SetProductInfo(L"second");
    builder_->AddAppSettings(std::make_shared<TestAppHolder>(6));
    AddTask(*builder_, 0x2001, 1);
    builder_->AddTask(TaskOf(0x2001, 1), std::make_shared<TestTaskHolder>(0x2001), {}, {});
    AddTask(*builder_, 0x2001, 2);
    // Put between single quotes in an XPath condition, this name would end the string early and
    // turn the condition into one that is true for any template. Adding it again after "a" shows
    // that the lookup matches the name literally.
    builder_->AddTemplate(TemplateOf<Orvex::Settings::OdsScanSettings>(0x2001, L"x' or '1'='1"));
    builder_->AddTemplate(TemplateOf<Orvex::Settings::OdsScanSettings>(0x2001, L"a"));
    builder_->AddTemplate(TemplateOf<Orvex::Settings::OdsScanSettings>(0x2001, L"x' or '1'='1"));

    pugi::xml_document plain;
    settings_export_test::ParsePlain(Saved(*builder_), plain);
    const pugi::xml_node root = plain.document_element();
    // Counts the elements, because child() returns just the first and would hide a second
    // ProductInfo.
    EXPECT_EQ(
        std::distance(root.children("ProductInfo").begin(), root.children("ProductInfo").end()), 1);
    EXPECT_STREQ(root.child("ProductInfo").child_value("ProductName"), "second");
    EXPECT_TRUE(root.child("Settings").child("TrustedProcesses"));
    const pugi::xml_node on_demand = root.child("OnDemandTasks").child("OnDemand");
    std::vector<std::string> ids;
    for (const pugi::xml_node task : on_demand.children("Task")) {
        ids.push_back(task.attribute("id").value());
    }
    const std::wstring first = TaskIdText(1);
    const std::wstring second = TaskIdText(2);
    EXPECT_EQ(ids, (std::vector<std::string>{std::string(first.begin(), first.end()),
                                             std::string(second.begin(), second.end())}));
    // The first Task is the one with id 1, added twice; an empty login means the second version is
    // in the document.
    EXPECT_STREQ(on_demand.child("Task").child("RunAs").child_value("ImpersonationLogin"), "");
    std::vector<std::string> names;
    for (const pugi::xml_node t : root.child("SettingsTemplates").child("OnDemand").children()) {
        names.push_back(t.attribute("name").value());
    }
    // The repeated template keeps its place before "a", so a replacement is made in place and not
    // by removal and appending.
    EXPECT_EQ(names, (std::vector<std::string>{"x' or '1'='1", "a"}));
}

// Catches failures that change the document, a section or task without a word written with an
// empty name, and errors of the wrong code.
TEST_F(XmlSettingsBuilderTest, FailuresLeaveTheDocument) {
    builder_->Create("8.0.0.0");
    builder_->SetProductInfo(L"p");
    // The saved bytes serve as the reference for the failures that follow. Comparing bytes finds
    // even an empty group element left behind.
    const std::vector<unsigned char> before = Saved(*builder_);

    // This type has none of the group bits and no word of its own, so it is refused with code -1.
    ExpectProductError([&] { AddTask(*builder_, 0x0800, 1); }, -1);
    // Type 0x1002 is a valid task type, but there is no template kind for it, which is reported
    // with code 4.
    ExpectProductError(
        [&] { builder_->AddTemplate(TemplateOf<Orvex::Settings::OasScanSettings>(0x1002, L"t")); },
        4);
    auto broken = TemplateOf<Orvex::Settings::OasScanSettings>(0x1001, L"t");
    // Cutting the binary in half makes the settings unreadable while type and name stay valid, so
    // the failure appears only once the record is decoded.
    broken.Settings.resize(broken.Settings.size() / 2);
    EXPECT_ANY_THROW(builder_->AddTemplate(broken));
    // The binary is intact but holds an on-demand record under an on-access type. It must be
    // refused instead of being written with the wrong fields.
    auto other_record = TemplateOf<Orvex::Settings::OdsScanSettings>(0x1001, L"t");
    EXPECT_ANY_THROW(builder_->AddTemplate(other_record));
    EXPECT_EQ(Saved(*builder_), before);

    EXPECT_ANY_THROW(builder_->AddAppSettings(std::make_shared<TestAppHolder>(8)));
    // The type has the bit of a known group but no export word, so it gets past the choice of
    // group and must fail at the name.
    EXPECT_ANY_THROW(AddTask(*builder_, 0x1006, 3));
    pugi::xml_document plain;
    settings_export_test::ParsePlain(Saved(*builder_), plain);
    // For a section without a word, no element may appear under Settings.
    EXPECT_FALSE(plain.document_element().child("Settings").first_child());

    // Refused when put, so that no saved file holds what a parser refuses.
    EXPECT_THROW(builder_->SetProductInfo(std::wstring(L"bad\x01")), std::exception);
    // XML 1.0 does not allow the character U+0001. After the refusal the document must still save,
    // parse and be free of that byte.
    const std::vector<unsigned char> after = Saved(*builder_);
    settings_export_test::ParsePlain(after, plain);
    EXPECT_EQ(std::find(after.begin(), after.end(), 0x01), after.end());
}

// Catches a bad encoding refused before the path rewriting, which the caller then does not see.
TEST_F(XmlSettingsBuilderTest, BadEncodingAfterRewriting) {
    builder_->Create("8.0.0.0");
    builder_->SetProductInfo(L"C:\\WINDOWS\\p");
    // One recognisable byte in the output shows whether a failed save touches the caller's buffer.
    std::vector<unsigned char> bytes{1};
    // Encoding 2 does not exist. The save fails, but the paths in the document have been rewritten
    // by then, and the rest of the test depends on that.
    ExpectProductError([&] { builder_->Save(2, bytes); }, -1);
    EXPECT_EQ(bytes, std::vector<unsigned char>{1});
    // With the system root moved elsewhere, the next save can no longer turn "C:\WINDOWS" into the
    // variable. Finding "%SYSTEMROOT%\p" therefore proves that the failed save did the rewriting.
    const ScopedVariable elsewhere("SYSTEMROOT", "D:\\OTHER");
    pugi::xml_document plain;
    settings_export_test::ParsePlain(Saved(*builder_), plain);
    EXPECT_STREQ(plain.document_element().child("ProductInfo").child_value("ProductName"),
                 "%SYSTEMROOT%\\p");
}

// Catches a failed document creation reported without its COM cause, and a builder that keeps
// working on the document it could not make.
TEST_F(XmlSettingsBuilderTest, CreateFailureCarriesTheComError) {
    // Replaces the function that makes documents and keeps the former one, which has to be put
    // back before the builder can work again.
    const auto old = Orvex::testing::SetDocumentFactory([](IXMLDOMDocument** out) {
        *out = nullptr;
        return E_OUTOFMEMORY;
    });
    try {
        builder_->Create("8.0.0.0");
        ADD_FAILURE() << "no error";
    } catch (const ProductError& e) {
        EXPECT_EQ(e.context()->code(), 0xFFFFu);
        // Stops the test if there is no cause, since the next two lines read through it.
        ASSERT_TRUE(e.context()->cause());
        EXPECT_STREQ(e.context()->cause()->kind(), "ComError");
        EXPECT_EQ(e.context()->cause()->code(), static_cast<std::uint32_t>(E_OUTOFMEMORY));
    }
    Orvex::testing::SetDocumentFactory(old);
    // After the failed Create the builder has no document, so further work is refused with -1 even
    // though the factory works again.
    ExpectProductError([&] { builder_->SetProductInfo(L"p"); }, -1);
    // The same builder recovers with a new Create; the earlier failure does not stick.
    builder_->Create("8.0.0.0");
    builder_->SetProductInfo(L"p");
    EXPECT_FALSE(Saved(*builder_).empty());
}

namespace {

// The document's root loaded from its text into a document of its own, given the namespace
// there and saved: the bytes a writer that copies by text produces.
std::vector<unsigned char> SavedThroughText(IXMLDOMDocument& document, int encoding) {
    platform::com_ptr<IXMLDOMElement> root;
    EXPECT_EQ(document.get_documentElement(root.put()), S_OK);
    BSTR raw = nullptr;
    EXPECT_EQ(root->get_xml(&raw), S_OK);
    // Takes over the string returned by get_xml, which the caller must free, so it is released on
    // return.
    const platform::unique_bstr text(raw);
    platform::com_ptr<IXMLDOMDocument> copy;
    EXPECT_EQ(platform::CreateDomDocument(copy.put()), S_OK);
    VARIANT_BOOL loaded = VARIANT_FALSE;
    EXPECT_EQ(copy->loadXML(text.get(), &loaded), S_OK);
    platform::com_ptr<IXMLDOMElement> copied;
    EXPECT_EQ(copy->get_documentElement(copied.put()), S_OK);
    const platform::unique_bstr xmlns(SysAllocString(L"xmlns"));
    const platform::unique_bstr ns(SysAllocString(Orvex::SettingsDocument::kNamespace80));
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_BSTR;
    // The variant only borrows the string that ns owns. It is not cleared afterwards, because
    // VariantClear would free the string and ns would then free it a second time.
    value.bstrVal = ns.get();
    EXPECT_EQ(copied->setAttribute(xmlns.get(), value), S_OK);
    std::vector<unsigned char> bytes;
    EXPECT_EQ(platform::SaveIndentedXml(copied.get(),
                                        encoding == 0 ? platform::XmlTextEncoding::kUtf8
                                                      : platform::XmlTextEncoding::kUtf16,
                                        &bytes),
              S_OK);
    return bytes;
}

}  // namespace

// Catches a save straight from the tree whose bytes differ from a copy by text of a large
// document with records of every kind, many templates and long scan scopes, in both encodings,
// with and without texts that a parse would change (a carriage return).
TEST_F(XmlSettingsBuilderTest, SaveEqualsACopyByText) {
    platform::com_ptr<IXMLDOMDocument> captured;
    // The factory still makes a real document but keeps a pointer to it, which gives the test
    // access to the tree inside the builder. It captures a local variable by reference, so it must
    // not stay installed after this test.
    const auto old = Orvex::testing::SetDocumentFactory([&](IXMLDOMDocument** out) {
        const HRESULT hr = platform::CreateDomDocument(out);
        if (SUCCEEDED(hr)) captured = platform::com_ptr<IXMLDOMDocument>(*out);
        return hr;
    });
    // The second text holds a carriage return with a line feed and one alone. An XML parser turns
    // both into a plain line feed when they stand unescaped, so a save from the tree and a copy by
    // text can differ right there.
    for (const std::wstring description : {L"Проверка по требованию", L"first\r\nsecond\rthird"}) {
        for (const int encoding : {0, 1}) {
            // A new builder for each text and encoding means that Create runs again and the
            // captured pointer belongs to the document being saved.
            const auto builder = Orvex::CreateXmlSettingsBuilder();
            builder->Create("8.0.1.100");
            builder->SetProductInfo(L"Продукт");
            for (const int section : {1, 2, 3, 4, 5, 6, 7, 9}) {
                builder->AddAppSettings(Orvex::Settings::CreateAppSettingsHolder(section));
            }
            for (int t = 0; t < 4; ++t) {
                auto ods = std::make_shared<
                    Orvex::Settings::TaskSettingsHolder<Orvex::Settings::OdsSettings>>();
                // Twenty areas in each of four tasks make long scopes, with names that mix a path
                // to be rewritten and letters outside ASCII.
                for (int a = 0; a < 20; ++a) {
                    auto area = boost::make_shared<Orvex::Settings::OdsSettings::ScanArea>();
                    area->AreaType = 1;
                    area->AreaName = L"C:\\WINDOWS\\Архив " + std::to_wstring(a);
                    area->ScanSettings.ScanExtensionMasks.value = {L"*.zip", L"*.rar"};
                    ods->record().ScanScope.value.push_back(area);
                }
                builder->AddTask(Orvex::TaskPersistentInfo(TaskId(t), Orvex::TaskType::OnDemand,
                                                           Orvex::TaskCategory::User, L"Проверка",
                                                           L"ods", description),
                                 ods, {}, {});
                builder->AddTask(
                    Orvex::TaskPersistentInfo(TaskId(10 + t), Orvex::TaskType::OnAccess,
                                              Orvex::TaskCategory::User, L"Защита", L"oas", L""),
                    std::make_shared<
                        Orvex::Settings::TaskSettingsHolder<Orvex::Settings::OasSettings>>(),
                    {}, {});
            }
            for (int i = 0; i < 30; ++i) {
                // The names repeat after 25, so rounds 25 to 29 replace templates 0 to 4. The
                // comparison thus covers replaced elements too, and 25 templates of each kind
                // remain.
                const std::wstring name = L"Шаблон " + std::to_wstring(i % 25);
                builder->AddTemplate(TemplateOf<Orvex::Settings::OasScanSettings>(0x1001, name));
                builder->AddTemplate(TemplateOf<Orvex::Settings::OdsScanSettings>(0x2001, name));
                builder->AddTemplate(TemplateOf<Orvex::Settings::NetAppScanSettings>(0x201, name));
            }
            builder->SetUserPermissions(std::vector<unsigned char>(64, 0x5A));
            // The save has to come before the copy, because it rewrites paths in the tree. Text
            // taken from the tree earlier would still hold "C:\WINDOWS", and the bytes would
            // differ.
            const std::vector<unsigned char> bytes = Saved(*builder, encoding);
            ASSERT_TRUE(captured);
            EXPECT_EQ(bytes, SavedThroughText(*captured, encoding)) << encoding;
            // Makes sure that the equality above was tested on a large document and not on two
            // short or empty results.
            EXPECT_GT(bytes.size(), 100000u);
        }
    }
    // Puts the former factory back, since the installed one refers to a local variable of this
    // test and would affect later tests.
    Orvex::testing::SetDocumentFactory(old);
}

// Catches a writer that keeps the templates it made past Create: a new document gets every
// template again, and a repeated name still replaces in place.
TEST_F(XmlSettingsBuilderTest, TemplatesAreReplacedWithinOneDocumentOnly) {
    // The second round uses the same builder and the same names. If it still looked to the
    // templates of the first document, "a" or "b" would be missing from the new one.
    for (int round = 0; round < 2; ++round) {
        builder_->Create("8.0.0.0");
        builder_->AddTemplate(TemplateOf<Orvex::Settings::OdsScanSettings>(0x2001, L"a"));
        builder_->AddTemplate(TemplateOf<Orvex::Settings::OdsScanSettings>(0x2001, L"b"));
        auto changed = TemplateOf<Orvex::Settings::OdsScanSettings>(0x2001, L"a");
        changed.Description = L"changed";
        // Replaces the first "a" while "b" already follows it, so the expected order shows that
        // the new version takes the old place.
        builder_->AddTemplate(changed);
        // The same name under another kind is a different template and must leave the on-demand
        // "a" alone.
        builder_->AddTemplate(TemplateOf<Orvex::Settings::OasScanSettings>(0x1001, L"a"));
        pugi::xml_document plain;
        settings_export_test::ParsePlain(Saved(*builder_), plain);
        std::vector<std::string> seen;
        const pugi::xml_node kinds = plain.document_element().child("SettingsTemplates");
        for (const pugi::xml_node kind : kinds.children()) {
            for (const pugi::xml_node t : kind.children("Template")) {
                // Kind, name and description in one string let a single comparison check grouping,
                // order and which version of a template was kept.
                seen.push_back(std::string(kind.name()) + "/" + t.attribute("name").value() + "/" +
                               t.child_value("Description"));
            }
        }
        EXPECT_EQ(seen, (std::vector<std::string>{"OnDemand/a/changed", "OnDemand/b/about b",
                                                  "OnAccess/a/about a"}))
            << round;
    }
}
