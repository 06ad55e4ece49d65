// The settings reader over the element wrapper and the migrator of the document's format.
#include "settings_export/xml_settings_extractor.h"

#include "basalt/serialization/errors.h"
#include "basalt/serialization/xml_children.h"
#include "basalt/util/uuid_wrapper.h"
#include "datastruct/task_runas_info_ser.h"
#include "datastruct/task_schedule_ser.h"
#include "datastruct/variant_helpers.h"
#include "product_error/com_error.h"
#include "product_error/product_error.h"
#include "settings_export/export_names.h"
#include "settings_export/msxml_wrapper.h"
#include "settings_export/settings_document.h"
#include "settings_export/settings_migrator.h"
#include "settings_export/testing/extractor_document.h"
#include "settings_export/xml_settings_builder.h"

#include "com/com_error.h"
#include "com/owners.h"
#include "kernel/text_conversion.h"
#include "rpc/uuid.h"

#include <boost/smart_ptr/make_shared.hpp>

#include <map>
#include <optional>
#include <unordered_map>
#include <utility>

namespace Orvex {
namespace {

using basalt::Serialization::Xml::ThrowIfDomFailed;
using platform::com_ptr;

// Raised by Load for a mode other than 0 and 1, before it looks at the bytes.
constexpr int kBadModeError = 6;
// Raised by Load when the bytes yield no root element or the root has no namespace.
constexpr int kUnreadableError = 21;

// Takes the length from the BSTR itself, so that embedded null characters survive. A null BSTR
// stands for empty text.
std::wstring TextOf(BSTR text) { return text ? std::wstring(text, SysStringLen(text)) : L""; }

std::string Narrow(const std::wstring& text) {
    // Text that cannot be converted becomes an empty string, so that building an error message
    // does not fail on it.
    return platform::WideToAnsi(text).value_or(std::string());
}

// The attribute's text; none when the element has no such attribute.
std::optional<std::wstring> AttributeText(IXMLDOMElement& element, const wchar_t* name) {
    const platform::unique_bstr attr(SysAllocString(name));
    if (!attr) _com_issue_error(E_OUTOFMEMORY);
    platform::unique_variant value;
    ThrowIfDomFailed(element.getAttribute(attr.get(), value.get()));
    // A missing attribute comes back as a variant without a string. An attribute that is present
    // but empty still yields an empty text, so callers can tell the two apart.
    if (value.get()->vt != VT_BSTR) return std::nullopt;
    return TextOf(value.get()->bstrVal);
}

// The child nodes of parent in document order.
std::vector<com_ptr<IXMLDOMNode>> ChildNodes(IXMLDOMNode& parent) {
    com_ptr<IXMLDOMNodeList> list;
    ThrowIfDomFailed(parent.get_childNodes(list.put()));
    if (!list) _com_issue_error(E_POINTER);
    LONG length = 0;
    ThrowIfDomFailed(list->get_length(&length));
    // Gathers the nodes first, so that callers loop over a plain vector and a failing DOM call
    // shows up before their first step.
    std::vector<com_ptr<IXMLDOMNode>> out;
    for (LONG i = 0; i < length; ++i) {
        com_ptr<IXMLDOMNode> node;
        ThrowIfDomFailed(list->get_item(i, node.put()));
        if (node) out.push_back(std::move(node));
    }
    return out;
}

com_ptr<IXMLDOMElement> ElementOf(const com_ptr<IXMLDOMNode>& node) {
    DOMNodeType type = NODE_INVALID;
    ThrowIfDomFailed(node->get_nodeType(&type));
    // Comments, texts and other nodes give null, which callers use as their filter.
    if (type != NODE_ELEMENT) return nullptr;
    return node.try_query<IXMLDOMElement>();
}

// The first child element name of parent; null when there is none.
com_ptr<IXMLDOMElement> ChildOf(IXMLDOMElement& parent, const std::wstring& name) {
    return basalt::Serialization::Xml::FindChildElement(parent, name);
}

// Runs a list operation: the DOM's and the lookups' failures end it silently.
template <class Body>
void Listing(Body body) {
    // What the body has added before the failure stays in the caller's list, so a list may be cut
    // short. Exceptions of other types pass through.
    try {
        body();
    } catch (const _com_error&) {
    } catch (const basalt::Serialization::XmlElementError&) {
    } catch (const MSXmlElementWrapperError&) {
    }
}

// The DOM's failures inside a read raised as the wrapper's error.
template <class Body>
auto Reading(int line, Body body) -> decltype(body()) {
    // The line comes from the caller's __LINE__, so the error points to the read and not to this
    // helper. An MSXmlElementWrapperError thrown by the body passes unchanged.
    try {
        return body();
    } catch (const _com_error& e) {
        throw MSXmlElementWrapperError(Narrow(e.Description()), line);
    }
}

// Load parses the bytes, expands path variables in the tree and keeps the tree with the tables
// that fit its version and namespace. The other methods then read from that state. Without a
// document the list methods give empty lists and HasUserPermissions gives false, while the Get
// methods for single items throw. Settings go through the migrator, which was chosen by the root's
// namespace.
class XmlSettingsExtractorImpl final : public IXmlSettingsExtractor {
public:
    void Load(int mode, const std::vector<unsigned char>& bytes) override;
    void GetProductInfo(std::wstring& productName, std::string& productVersion) const override;
    void GetAppSectionList(std::vector<int>& sections) const override;
    void GetTaskList(std::vector<GUID>& tasks) const override;
    void GetTemplateList(int taskType, std::vector<std::wstring>& names) const override;
    bool HasUserPermissions() const override;
    std::shared_ptr<Settings::TaskSettingsHolderBase> GetTask(
        const GUID& id, TaskPersistentInfo& info, Settings::TaskSchedule& schedule,
        Settings::TaskRunAsInfo& runAs) const override;
    std::shared_ptr<Settings::AppSettingsHolderBase> GetAppSettings(int section) const override;
    void GetTemplate(int taskType, const std::wstring& name,
                     Settings::TaskSettingsTemplate& settingsTemplate) const override;
    void GetUserPermissions(std::vector<unsigned char>& bytes) const override;

    // The root as XML text; empty before a successful Load.
    std::wstring DocumentText() const;

private:
    // Everything one Load sets, replaced as a whole.
    struct Loaded {
        com_ptr<IXMLDOMDocument> document;
        // Doubles as the sign that a document is loaded: Current and the list methods test it.
        MSXmlElementWrapperPtr root;
        std::string version;
        // Maps section names to numbers and back for the product version found in the document.
        std::shared_ptr<EnumNameMapper<AppSettingsSection>> sections;
        // Chosen by the root's namespace. It also decides which sections and tasks the lists show.
        std::shared_ptr<ISettingsMigrator> migrator;
    };

    const Loaded& Current() const {
        if (!loaded_.root) throw ProductError(-1, "No document", kSettingsExportSource, __LINE__);
        return loaded_;
    }
    MSXmlElementWrapperPtr FindTask(const GUID& id) const;
    MSXmlElementWrapperPtr FindTemplate(int taskType, const std::wstring& name) const;

    Loaded loaded_;
    // The first "Template" of each name, per task type element, made on the first read of one:
    // reads never change the document, so the index stays valid until the next Load.
    using TemplateIndex = std::unordered_map<std::wstring, com_ptr<IXMLDOMElement>>;
    // Mutable because the const FindTemplate fills it. There is no lock, so reads of templates
    // through one extractor must not run at the same time.
    mutable std::map<int, TemplateIndex> templates_;
};

void XmlSettingsExtractorImpl::Load(int mode, const std::vector<unsigned char>& bytes) {
    if (mode != 0 && mode != 1) throw ProductError(kBadModeError, kSettingsExportSource, __LINE__);
    // A new document each time, so that a document that fails to load replaces nothing.
    Loaded next;
    try {
        ThrowIfDomFailed(platform::CreateDomDocument(next.document.put()));
        if (!next.document) _com_issue_error(E_POINTER);
        // With asynchronous loading, load could return before the tree is complete, and the root
        // would be asked for too early.
        ThrowIfDomFailed(next.document->put_async(VARIANT_FALSE));
    } catch (const _com_error& e) {
        const ComError cause(e, kSettingsExportSource, __LINE__);
        throw ProductError(-1, kSettingsExportSource, __LINE__, &cause);
    }
    platform::unique_variant source;
    if (!BinaryToVariant(bytes, source.get())) {
        throw ProductError(-1, "The bytes cannot be passed", kSettingsExportSource, __LINE__);
    }
    VARIANT_BOOL parsed = VARIANT_FALSE;
    // The result is kept instead of thrown, so that bytes which are no XML end in kUnreadableError
    // and not in the general -1.
    const HRESULT hr = next.document->load(*source.get(), &parsed);
    com_ptr<IXMLDOMElement> root;
    if (SUCCEEDED(hr) && parsed == VARIANT_TRUE) {
        // A failure here leaves root null, which the next check reports.
        next.document->get_documentElement(root.put());
    }
    if (!root) throw ProductError(kUnreadableError, kSettingsExportSource, __LINE__);
    BSTR raw = nullptr;
    const HRESULT ns_hr = root->get_namespaceURI(&raw);
    // Takes ownership before the checks, so that the string is freed on the throwing path too.
    const platform::unique_bstr ns(raw);
    // The namespace picks the migrator, so a document without one cannot be interpreted.
    if (FAILED(ns_hr) || !ns || SysStringLen(ns.get()) == 0) {
        throw ProductError(kUnreadableError, kSettingsExportSource, __LINE__);
    }
    next.root = boost::make_shared<MSXmlElementWrapper>(root);
    next.migrator = CreateSettingsMigrator(TextOf(ns.get()));
    // Changes the tree itself before any value is read from it, so later reads and DocumentText
    // see the expanded paths.
    Reading(__LINE__, [&] { next.migrator->ExpandPathVariables(*root); });
    const MSXmlElementWrapperPtr info = next.root->GetChild(SettingsDocument::kProductInfo);
    // Read before the section table is made, because the table depends on the version.
    next.version = GetNarrowText(*info, SettingsDocument::kProductVersion);
    next.sections = CreateSectionNameTable(next.version);
    // The point of no return: a failure above leaves the previous document in use.
    loaded_ = std::move(next);
    // The index holds elements of the document just replaced, and a lookup would otherwise still
    // find them.
    templates_.clear();
}

void XmlSettingsExtractorImpl::GetProductInfo(std::wstring& productName,
                                              std::string& productVersion) const {
    const Loaded& loaded = Current();
    const MSXmlElementWrapperPtr info = loaded.root->GetChild(SettingsDocument::kProductInfo);
    productName = GetWideText(*info, SettingsDocument::kProductName);
    // Comes from the copy Load made, the same text that selected the section table.
    productVersion = loaded.version;
}

void XmlSettingsExtractorImpl::GetAppSectionList(std::vector<int>& sections) const {
    sections.clear();
    if (!loaded_.root) return;
    Listing([&] {
        const com_ptr<IXMLDOMElement> settings =
            ChildOf(*loaded_.root->element(), SettingsDocument::kSettings);
        if (!settings) return;
        for (const auto& node : ChildNodes(*settings)) {
            // Comments, texts and processing instructions name no section.
            if (!ElementOf(node)) continue;
            BSTR raw = nullptr;
            ThrowIfDomFailed(node->get_nodeName(&raw));
            const platform::unique_bstr name(raw);
            // The element name becomes a number through the table of the document's own version.
            // GetAppSettings goes the other way with the same table.
            const int section = static_cast<int>(loaded_.sections->ValueOf(TextOf(name.get())));
            // Sections the migrator does not support are left out of the list without an error.
            if (loaded_.migrator->IsSectionSupported(section)) sections.push_back(section);
        }
    });
}

void XmlSettingsExtractorImpl::GetTaskList(std::vector<GUID>& tasks) const {
    tasks.clear();
    if (!loaded_.root) return;
    Listing([&] {
        // Depth counts levels below the root. The builder writes tasks at depth 3, below a group
        // and a type; depth 2 finds tasks with one element between them and the root. Tasks at
        // depth 2 are listed first, wherever they stand in the document.
        for (const int depth : {2, 3}) {
            for (const auto& task : loaded_.root->SelectChildren(SettingsDocument::kTask, depth)) {
                const std::optional<std::wstring> text =
                    AttributeText(*task->element(), SettingsDocument::kTaskId);
                // A task without an id could not be asked for by GetTask, so it is not listed.
                if (!text) continue;
                GUID id{};
                basalt::util::UuidFromStringW(*text, id);
                if (loaded_.migrator->IsTaskSupported(id)) tasks.push_back(id);
            }
        }
    });
}

void XmlSettingsExtractorImpl::GetTemplateList(int taskType,
                                               std::vector<std::wstring>& names) const {
    names.clear();
    if (!loaded_.root) return;
    Listing([&] {
        const com_ptr<IXMLDOMElement> templates =
            ChildOf(*loaded_.root->element(), SettingsDocument::kSettingsTemplates);
        if (!templates) return;
        const std::wstring type_name =
            TaskTypeExportNameMapper::Instance().NameOf(static_cast<TaskType>(taskType));
        // A type without an export name has no element to look for, so the list stays empty.
        if (type_name.empty()) return;
        const com_ptr<IXMLDOMElement> kind = ChildOf(*templates, type_name);
        if (!kind) return;
        for (const auto& node : ChildNodes(*kind)) {
            const com_ptr<IXMLDOMElement> element = ElementOf(node);
            if (!element) continue;
            std::optional<std::wstring> name =
                AttributeText(*element, SettingsDocument::kTemplateName);
            // Repeated names are listed as often as they occur, while GetTemplate returns the
            // first element of that name.
            if (name) names.push_back(std::move(*name));
        }
    });
}

bool XmlSettingsExtractorImpl::HasUserPermissions() const {
    if (!loaded_.root) return false;
    try {
        // Tests that the element is there, not what it holds. A failure while looking counts as
        // absence.
        return static_cast<bool>(
            ChildOf(*loaded_.root->element(), SettingsDocument::kUserPermissions));
    } catch (const _com_error&) {
        return false;
    } catch (const basalt::Serialization::XmlElementError&) {
        return false;
    }
}

MSXmlElementWrapperPtr XmlSettingsExtractorImpl::FindTask(const GUID& id) const {
    const Loaded& loaded = Current();
    // Ids are compared as GUIDs, so that any letter case of the text is found; the depths in
    // the order of the list.
    return Reading(__LINE__, [&] {
        for (const int depth : {2, 3}) {
            for (const auto& task : loaded.root->SelectChildren(SettingsDocument::kTask, depth)) {
                const std::optional<std::wstring> text =
                    AttributeText(*task->element(), SettingsDocument::kTaskId);
                if (!text) continue;
                GUID found{};
                // UuidFromStringW takes a pointer to writable text, so it gets a copy.
                std::wstring copy = *text;
                if (UuidFromStringW(reinterpret_cast<RPC_WSTR>(copy.data()), &found) != RPC_S_OK) {
                    // An id that does not parse matches nothing, and the search goes on with the
                    // next task.
                    continue;
                }
                // If two tasks carry the same id, the first in search order is returned.
                if (IsEqualGUID(found, id)) return task;
            }
        }
        // Not a _com_error, so it leaves Reading as it is, with this line and message.
        throw MSXmlElementWrapperError("Child not found", __LINE__);
    });
}

// Reads every part into locals and assigns the output parameters at the end. When a part is
// missing or cannot be read, the caller's objects keep their values.
std::shared_ptr<Settings::TaskSettingsHolderBase> XmlSettingsExtractorImpl::GetTask(
    const GUID& id, TaskPersistentInfo& info, Settings::TaskSchedule& schedule,
    Settings::TaskRunAsInfo& runAs) const {
    const Loaded& loaded = Current();
    const MSXmlElementWrapperPtr task = FindTask(id);
    const std::wstring parent = Reading(__LINE__, [&] { return task->GetParentName(); });
    // The type is not stored in the task: it is the name of the enclosing element, as AddTask of
    // the builder wrote it.
    const TaskType type = TaskTypeExportNameMapper::Instance().ValueOf(parent);
    const MSXmlElementWrapperPtr about = task->GetChild(SettingsDocument::kInfo);
    const std::wstring name = GetWideText(*about, SettingsDocument::kName);
    const std::wstring alias = GetWideText(*about, SettingsDocument::kAlias);
    const std::wstring description = GetWideText(*about, SettingsDocument::kDescription);
    const TaskCategory category = TaskCategoryExportNameMapper::Instance().ValueOf(
        GetWideText(*about, SettingsDocument::kCategory));
    TaskPersistentInfo read_info(id, type, category, name, alias, description);

    // The migrator gets the type as well as the stored settings and returns the finished holder.
    std::shared_ptr<Settings::TaskSettingsHolderBase> holder = loaded.migrator->MigrateTaskSettings(
        static_cast<int>(type), *GetInputChildContainer(*task, SettingsDocument::kSettings));
    Settings::TaskSchedule read_schedule;
    Settings::TaskScheduleSerializer::Read(
        read_schedule, *GetInputChildContainer(*task, SettingsDocument::kSchedule));
    Settings::TaskRunAsInfo read_run_as;
    Settings::TaskRunAsInfoSerializer::Read(
        read_run_as, *GetInputChildContainer(*task, SettingsDocument::kRunAs));

    // Nothing is left to read from here on.
    info = std::move(read_info);
    schedule = std::move(read_schedule);
    runAs = std::move(read_run_as);
    return holder;
}

std::shared_ptr<Settings::AppSettingsHolderBase> XmlSettingsExtractorImpl::GetAppSettings(
    int section) const {
    const Loaded& loaded = Current();
    // The name depends on the document's version, so the same section number can lead to different
    // element names in different documents.
    const std::wstring name = loaded.sections->NameOf(static_cast<AppSettingsSection>(section));
    const MSXmlElementWrapperPtr settings = loaded.root->GetChild(SettingsDocument::kSettings);
    return loaded.migrator->MigrateAppSettings(section, *GetInputChildContainer(*settings, name));
}

MSXmlElementWrapperPtr XmlSettingsExtractorImpl::FindTemplate(int taskType,
                                                              const std::wstring& name) const {
    const Loaded& loaded = Current();
    auto found = templates_.find(taskType);
    // The first request for a task type walks its elements once; later ones use the index. For the
    // names "A", "B", "A" the index gets two entries, and "A" leads to the first element, since
    // emplace does not overwrite.
    if (found == templates_.end()) {
        const MSXmlElementWrapperPtr kind =
            loaded.root->GetChild(SettingsDocument::kSettingsTemplates)
                ->GetChild(
                    TaskTypeExportNameMapper::Instance().NameOf(static_cast<TaskType>(taskType)));
        TemplateIndex index;
        for (const auto& element : kind->SelectChildren(SettingsDocument::kTemplate, 1)) {
            std::optional<std::wstring> text = Reading(__LINE__, [&] {
                return AttributeText(*element->element(), SettingsDocument::kTemplateName);
            });
            // The first of a name wins, as a walk in document order finds it.
            if (text) index.emplace(std::move(*text), element->element());
        }
        // Stored after the walk has finished, so a failure on the way leaves no partial index
        // behind and the next call starts again.
        found = templates_.emplace(taskType, std::move(index)).first;
    }
    // Names have to match exactly, including letter case.
    const auto element = found->second.find(name);
    if (element == found->second.end()) throw MSXmlElementWrapperError("Child not found", __LINE__);
    // The wrapper is new for each call, but it refers to the element in the loaded tree.
    return boost::make_shared<MSXmlElementWrapper>(element->second);
}

void XmlSettingsExtractorImpl::GetTemplate(int taskType, const std::wstring& name,
                                           Settings::TaskSettingsTemplate& settingsTemplate) const {
    const Loaded& loaded = Current();
    const MSXmlElementWrapperPtr element = FindTemplate(taskType, name);
    Settings::TaskSettingsTemplate read;
    // The key and the name come from the arguments that found the element; the description and the
    // settings come from the document.
    read.Key = taskType;
    read.Name = name;
    read.Description = GetWideText(*element, SettingsDocument::kDescription);
    loaded.migrator->MigrateTemplate(
        taskType, *GetInputChildContainer(*element, SettingsDocument::kSettings), read.Settings);
    // Assigned last, so that a failed read or migration leaves the caller's template as it was.
    settingsTemplate = std::move(read);
}

void XmlSettingsExtractorImpl::GetUserPermissions(std::vector<unsigned char>& bytes) const {
    // Throws when no document is loaded, unlike HasUserPermissions, which then returns false.
    bytes = GetBytes(*Current().root, SettingsDocument::kUserPermissions);
}

std::wstring XmlSettingsExtractorImpl::DocumentText() const {
    if (!loaded_.root) return {};
    BSTR raw = nullptr;
    // A failure gives empty text, the same answer as with no document loaded.
    if (FAILED(loaded_.root->element()->get_xml(&raw))) return {};
    const platform::unique_bstr text(raw);
    return TextOf(text.get());
}

}  // namespace

std::wstring testing::LoadedDocumentText(const IXmlSettingsChecker& reader) {
    // Another implementation of the interface has no such text to give, so the cast yields null
    // and the result is empty.
    const auto* impl = dynamic_cast<const XmlSettingsExtractorImpl*>(&reader);
    return impl ? impl->DocumentText() : std::wstring();
}

std::shared_ptr<IXmlSettingsExtractor> CreateXmlSettingsExtractor() {
    return std::make_shared<XmlSettingsExtractorImpl>();
}

std::shared_ptr<IXmlSettingsExtractor> CreateXmlSettingsChecker() {
    // The checker is the same class as the extractor, so both accept the same documents and
    // LoadedDocumentText works with either.
    return std::make_shared<XmlSettingsExtractorImpl>();
}

}  // namespace Orvex
