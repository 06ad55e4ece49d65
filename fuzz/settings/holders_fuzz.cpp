// Drives every holder that the section and task factories make, of both versions, over arbitrary
// bytes: as the in-memory tree's binary form and, when they start with '<', as a settings file's
// XML text (each byte one character), through ReadSettings and ReadPlainSettings. Only the
// library's errors (ProductError among them) may come out; a failed read leaves the holder as it
// was, and whatever is read writes and reads back to itself.
#include "basalt/serialization/stldt_container.h"
#include "basalt/serialization/xml_container.h"
#include "basalt/util/error.h"
#include "settings/settings_holder_factory.h"

#include "com/owners.h"
#include "xml/msxml.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using basalt::Serialization::IContainer;

void CheckAt(bool condition, int line) {
    if (condition) return;
    std::fprintf(stderr, "check at line %d failed\n", line);
    std::abort();
}
#define Check(condition) CheckAt((condition), __LINE__)

enum class Form { kService, kPlain };

template <class Holder>
void WriteForm(const Holder& holder, IContainer& container, Form form) {
    if (form == Form::kService) {
        holder.WriteSettings(container);
    } else {
        holder.WritePlainSettings(container);
    }
}

template <class Holder>
void ReadForm(Holder& holder, const IContainer& container, Form form) {
    if (form == Form::kService) {
        holder.ReadSettings(container);
    } else {
        holder.ReadPlainSettings(container);
    }
}

template <class Holder>
std::vector<char> Bytes(const Holder& holder, Form form) {
    const auto tree = basalt::Serialization::StlDTree::CreateContainer();
    WriteForm(holder, *tree, form);
    std::vector<char> bytes;
    Check(tree->GetBinary(bytes, false));
    return bytes;
}

// Every section number and task type either factory knows, and a few neither knows.
constexpr std::uint32_t kSections[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
constexpr std::uint32_t kTaskTypes[] = {0,      0x201,  0x202,  0x1001, 0x1002, 0x1003, 0x1004,
                                        0x1005, 0x1006, 0x1007, 0x2001, 0x2002, 0x2003, 0x2004,
                                        0x4001, 0x4002, 0x4003, 0x4004, 0x4005, 0x1000};

template <class Base>
std::shared_ptr<Base> Make(std::shared_ptr<Base> (*create)(std::uint32_t), std::uint32_t id) {
    try {
        return create(id);
    } catch (const basalt::Error&) {
        return nullptr;  // an id without a holder
    }
}

template <class Base>
void Drive(std::shared_ptr<Base> (*create)(std::uint32_t), std::uint32_t id,
           const IContainer& container) {
    for (const Form form : {Form::kService, Form::kPlain}) {
        const auto holder = Make(create, id);
        if (!holder) return;
        const std::vector<char> before = Bytes(*holder, Form::kService);
        try {
            ReadForm(*holder, container, form);
        } catch (const basalt::Error&) {
            Check(Bytes(*holder, Form::kService) == before);
            continue;
        }
        // What was read writes and reads back to the same form.
        const auto tree = basalt::Serialization::StlDTree::CreateContainer();
        WriteForm(*holder, *tree, form);
        std::vector<char> bytes;
        Check(tree->GetBinary(bytes, false));
        const auto again =
            basalt::Serialization::StlDTree::CreateContainerFromBinary(bytes.data(), bytes.size());
        const auto copy = create(id);
        ReadForm(*copy, *again, form);
        Check(Bytes(*copy, form) == Bytes(*holder, form));
        Check(holder->Clone() != nullptr);
    }
}

void DriveAll(const IContainer& container) {
    using namespace Orvex::Settings;
    for (const std::uint32_t id : kSections) {
        Drive(&CreateAppSettingsHolder, id, container);
        Drive(&CreateAppSettingsHolderV6, id, container);
    }
    for (const std::uint32_t id : kTaskTypes) {
        Drive(&CreateTaskSettingsHolder, id, container);
        Drive(&CreateTaskSettingsHolderV6, id, container);
    }
}

// The XML container over the root of the document the bytes make, or null when they make none.
boost::shared_ptr<const IContainer> XmlOf(const std::uint8_t* data, std::size_t size) {
    if (size == 0 || data[0] != '<') return nullptr;
    const std::wstring text(data, data + size);
    platform::com_ptr<IXMLDOMDocument> document;
    if (FAILED(platform::CreateDomDocument(document.put()))) return nullptr;
    const platform::unique_bstr xml(SysAllocStringLen(text.data(), static_cast<UINT>(text.size())));
    VARIANT_BOOL loaded = VARIANT_FALSE;
    if (document->loadXML(xml.get(), &loaded) != S_OK || loaded != VARIANT_TRUE) return nullptr;
    platform::com_ptr<IXMLDOMElement> root;
    if (document->get_documentElement(root.put()) != S_OK || !root) return nullptr;
    return basalt::Serialization::Xml::CreateConstContainer(root);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (const auto xml = XmlOf(data, size)) DriveAll(*xml);
    boost::shared_ptr<const IContainer> tree;
    try {
        tree = basalt::Serialization::StlDTree::CreateContainerFromBinary(data, size);
    } catch (const basalt::Error&) {
        return 0;
    }
    DriveAll(*tree);
    return 0;
}
