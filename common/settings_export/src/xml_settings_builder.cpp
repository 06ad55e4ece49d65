// The settings writer over the element wrapper.
#include "settings_export/xml_settings_builder.h"

#include "basalt/serialization/stldt_container.h"
#include "basalt/serialization/xml_children.h"
#include "basalt/util/uuid_text.h"
#include "datastruct/task_runas_info_ser.h"
#include "datastruct/task_schedule_ser.h"
#include "product_error/com_error.h"
#include "product_error/product_error.h"
#include "settings/scan_settings_ser.h"
#include "settings_export/export_names.h"
#include "settings_export/msxml_wrapper.h"
#include "settings_export/path_variables.h"
#include "settings_export/settings_document.h"
#include "settings_export/testing/document_factory.h"

#include "com/com_error.h"
#include "com/owners.h"

#include <boost/smart_ptr/make_shared.hpp>

#include <functional>
#include <map>
#include <mutex>
#include <unordered_map>
#include <utility>

namespace Orvex {
namespace testing {
namespace {

// Guards the factory slot, which SetDocumentFactory writes and NewDocument reads.
std::mutex factory_lock;
// The slot is empty until a factory is set, and it is built on first use. Callers hold
// factory_lock while they use the reference.
DocumentFactory& Factory() {
    static DocumentFactory factory;
    return factory;
}

}  // namespace

DocumentFactory SetDocumentFactory(DocumentFactory factory) {
    const std::scoped_lock lock(factory_lock);
    // Hands back the previous factory, so that the caller can put it back later.
    return std::exchange(Factory(), std::move(factory));
}

}  // namespace testing

namespace {

using basalt::Serialization::Xml::ThrowIfDomFailed;
using platform::com_ptr;

constexpr LONG kOnAccess = 0x1001;
constexpr LONG kOnDemand = 0x2001;
constexpr LONG kNetAppMonitor = 0x201;

com_ptr<IXMLDOMDocument> NewDocument() {
    testing::DocumentFactory factory;
    {
        const std::scoped_lock lock(testing::factory_lock);
        // Copied under the lock and called after its release: the mutex is not recursive, so a
        // factory that itself called SetDocumentFactory under the lock would block.
        factory = testing::Factory();
    }
    com_ptr<IXMLDOMDocument> document;
    ThrowIfDomFailed(factory ? factory(document.put())
                             : platform::CreateDomDocument(document.put()));
    // A call can report success and still leave the pointer null. This turns that case into a
    // _com_error, which Create handles like the other DOM failures.
    if (!document) _com_issue_error(E_POINTER);
    return document;
}

// The template's scan settings, read in full before anything is written.
template <class Record>
std::function<void(basalt::Serialization::IContainer&)> TemplateWriter(
    const basalt::Serialization::IContainer& stored) {
    Record record{};
    Settings::RecordCodec<Record>::Read(record, stored, Settings::SettingsForm::kPlain);
    // The record is captured by value, because the closure runs after this function's local is
    // gone.
    return [record](basalt::Serialization::IContainer& container) {
        Settings::RecordCodec<Record>::Write(record, container, Settings::SettingsForm::kPlain);
    };
}

// Builds the document in memory and turns it into bytes in Save. Create comes first: the other
// public methods reach the tree through Root(), which throws while there is no root element. The
// names and the nesting used here are those the extractor looks for.
class XmlSettingsBuilderImpl final : public IXmlSettingsBuilder {
public:
    void Create(const std::string& productVersion) override;
    void SetProductInfo(const std::wstring& productName) override;
    void AddAppSettings(const std::shared_ptr<Settings::AppSettingsHolderBase>& holder) override;
    void AddTask(const TaskPersistentInfo& info,
                 const std::shared_ptr<Settings::TaskSettingsHolderBase>& holder,
                 const Settings::TaskSchedule& schedule,
                 const Settings::TaskRunAsInfo& runAs) override;
    void AddTemplate(const Settings::TaskSettingsTemplate& settingsTemplate) override;
    void SetUserPermissions(const std::vector<unsigned char>& bytes) override;
    void Save(int encoding, std::vector<unsigned char>& bytes) override;

private:
    MSXmlElementWrapper& Root() const {
        if (!root_) throw ProductError(-1, "No document", kSettingsExportSource, __LINE__);
        return *root_;
    }

    // Made by the first Create and used again by later ones, which load new content into it.
    com_ptr<IXMLDOMDocument> document_;
    // Empty until Create succeeds, and emptied again when the DOM fails in it.
    MSXmlElementWrapperPtr root_;
    std::string version_;
    // Depends on the product version, so Create replaces it together with version_.
    std::shared_ptr<EnumNameMapper<AppSettingsSection>> sections_;
    // The "Template" elements made since Create, per task type and name: only AddTemplate makes
    // them, so each name has one, which a template of the same name replaces.
    std::map<LONG, std::unordered_map<std::wstring, com_ptr<IXMLDOMElement>>> templates_;
};

void XmlSettingsBuilderImpl::Create(const std::string& productVersion) {
    version_ = productVersion;
    sections_ = CreateSectionNameTable(productVersion);
    // The entries point to elements of the previous content. If they stayed, AddTemplate would try
    // to replace an element that is no longer in the tree.
    templates_.clear();
    try {
        if (!document_) document_ = NewDocument();
        ThrowIfDomFailed(document_->put_async(VARIANT_FALSE));
        const std::wstring text = std::wstring(L"<") + SettingsDocument::kRoot + L"/>";
        const platform::unique_bstr xml(
            SysAllocStringLen(text.data(), static_cast<UINT>(text.size())));
        VARIANT_BOOL loaded = VARIANT_FALSE;
        ThrowIfDomFailed(document_->loadXML(xml.get(), &loaded));
        com_ptr<IXMLDOMElement> root;
        ThrowIfDomFailed(document_->get_documentElement(root.put()));
        // For text it cannot parse loadXML returns S_FALSE, which is not a failing HRESULT, so the
        // flag and the root are checked as well.
        if (loaded != VARIANT_TRUE || !root) _com_issue_error(E_FAIL);
        root_ = boost::make_shared<MSXmlElementWrapper>(std::move(root));
    } catch (const _com_error& e) {
        // After a failure the other methods throw "No document" instead of adding to earlier
        // content.
        root_.reset();
        const ComError cause(e, kSettingsExportSource, __LINE__);
        throw ProductError(-1, kSettingsExportSource, __LINE__, &cause);
    }
}

void XmlSettingsBuilderImpl::SetProductInfo(const std::wstring& productName) {
    const MSXmlElementWrapperPtr info = Root().CreateChild(SettingsDocument::kProductInfo);
    PutWideText(*info, SettingsDocument::kProductName, productName);
    // Writes the version given to Create, the same one that chose the section names. The extractor
    // reads it back to build the matching name table.
    PutNarrowText(*info, SettingsDocument::kProductVersion, version_);
}

void XmlSettingsBuilderImpl::AddAppSettings(
    const std::shared_ptr<Settings::AppSettingsHolderBase>& holder) {
    // Sections share one settings element: the first call makes it and later calls add to it.
    const MSXmlElementWrapperPtr settings = Root().GetOrCreateChild(SettingsDocument::kSettings);
    const std::wstring name =
        sections_->NameOf(static_cast<AppSettingsSection>(holder->GetSection()));
    holder->WritePlainSettings(*CreateOutputChildContainer(*settings, name));
}

void XmlSettingsBuilderImpl::AddTask(
    const TaskPersistentInfo& info, const std::shared_ptr<Settings::TaskSettingsHolderBase>& holder,
    const Settings::TaskSchedule& schedule, const Settings::TaskRunAsInfo& runAs) {
    // Looked up before the tree is touched, so that a type without a group adds no elements.
    const wchar_t* group = SettingsDocument::TaskGroupName(static_cast<long>(info.Type));
    if (group == nullptr) {
        throw ProductError(-1, "The task type belongs to no task group", kSettingsExportSource,
                           __LINE__);
    }
    MSXmlElementWrapper& root = Root();
    // The task ends up three levels below the root: group, type, task. The extractor searches that
    // depth and takes the task type from the parent's name, so the type element has to hold the
    // task directly.
    const MSXmlElementWrapperPtr type = root.GetOrCreateChild(group)->GetOrCreateChild(
        TaskTypeExportNameMapper::Instance().NameOf(info.Type));
    const MSXmlElementWrapperPtr task = type->CreateChildWithAttribute(
        SettingsDocument::kTask, SettingsDocument::kTaskId, UuidToWString(info.PersistentTaskId));
    const MSXmlElementWrapperPtr description = task->CreateChild(SettingsDocument::kInfo);
    PutWideText(*description, SettingsDocument::kName, info.Name);
    PutWideText(*description, SettingsDocument::kAlias, info.Alias);
    PutWideText(*description, SettingsDocument::kDescription, info.Description);
    PutWideText(*description, SettingsDocument::kCategory,
                TaskCategoryExportNameMapper::Instance().NameOf(info.Category));
    holder->WritePlainSettings(*CreateOutputChildContainer(*task, SettingsDocument::kSettings));
    Settings::TaskScheduleSerializer::Write(
        schedule, *CreateOutputChildContainer(*task, SettingsDocument::kSchedule));
    Settings::TaskRunAsInfoSerializer::Write(
        runAs, *CreateOutputChildContainer(*task, SettingsDocument::kRunAs));
}

void XmlSettingsBuilderImpl::AddTemplate(const Settings::TaskSettingsTemplate& settingsTemplate) {
    const LONG type = settingsTemplate.Key;
    if (type != kOnAccess && type != kOnDemand && type != kNetAppMonitor) {
        throw ProductError(4, "Only OAS and ODS settings templates are supported",
                           kSettingsExportSource, __LINE__);
    }
    MSXmlElementWrapper& root = Root();
    const std::vector<unsigned char>& bytes = settingsTemplate.Settings;
    const auto stored = basalt::Serialization::StlDTree::CreateContainerFromRange(
        bytes.data(), bytes.data() + bytes.size());
    // Chooses the record type while the tree is still untouched. Each TemplateWriter call decodes
    // the stored bytes at once, so bytes that cannot be read throw before any element is made.
    std::function<void(basalt::Serialization::IContainer&)> write;
    if (type == kOnAccess) {
        write = TemplateWriter<Settings::OasScanSettings>(*stored);
    } else if (type == kOnDemand) {
        write = TemplateWriter<Settings::OdsScanSettings>(*stored);
    } else {
        write = TemplateWriter<Settings::NetAppScanSettings>(*stored);
    }
    const MSXmlElementWrapperPtr kind =
        root.GetOrCreateChild(SettingsDocument::kSettingsTemplates)
            ->GetOrCreateChild(TaskTypeExportNameMapper::Instance().NameOf(TaskType{type}));
    // A new name gets a null entry, which means there is nothing to replace. The reference stays
    // valid because neither map moves its values when others are added.
    com_ptr<IXMLDOMElement>& made = templates_[type][settingsTemplate.Name];
    const MSXmlElementWrapperPtr element = kind->CreateChildWithAttributeInPlaceOf(
        SettingsDocument::kTemplate, SettingsDocument::kTemplateName, settingsTemplate.Name,
        made.get());
    // Remembers the newest element for the next replacement. After the names "A", "B", "A" of one
    // type, the third call has replaced the first element, and the entry for "A" points to the new
    // one.
    made = element->element();
    PutWideText(*element, SettingsDocument::kDescription, settingsTemplate.Description);
    write(*CreateOutputChildContainer(*element, SettingsDocument::kSettings));
}

void XmlSettingsBuilderImpl::SetUserPermissions(const std::vector<unsigned char>& bytes) {
    PutBytes(Root(), SettingsDocument::kUserPermissions, bytes);
}

void XmlSettingsBuilderImpl::Save(int encoding, std::vector<unsigned char>& bytes) {
    MSXmlElementWrapper& root = Root();
    // Works on the live tree, before serialization, so that the bytes carry the rewritten paths.
    // The extractor's Load does the reverse with ExpandPathVariables.
    RewritePathVariables(*root.element(), PathRewriteDirection::kExport);
    if (encoding != 0 && encoding != 1) {
        throw ProductError(-1, "Unknown encoding", kSettingsExportSource, __LINE__);
    }
    // The namespace enters here, as Create makes the root without one. The extractor refuses a
    // root that has no namespace and chooses its migrator by it.
    if (!root.Serialize(encoding, SettingsDocument::kNamespace80, bytes)) {
        throw ProductError(-1, "The document cannot be serialized", kSettingsExportSource,
                           __LINE__);
    }
}

}  // namespace

std::shared_ptr<IXmlSettingsBuilder> CreateXmlSettingsBuilder() {
    return std::make_shared<XmlSettingsBuilderImpl>();
}

}  // namespace Orvex
