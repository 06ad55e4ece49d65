// Loads arbitrary bytes as an XML document and reads it through the XML container: every child
// the DOM shows is read as each value type, as an array (each item likewise) and as a nested
// container, to a bounded depth. A text that reads must write back and read the same.
#include "basalt/serialization/errors.h"
#include "basalt/serialization/version.h"
#include "basalt/serialization/xml_container.h"

#include "com/bstr.h"
#include "com/com_error.h"
#include "com/owners.h"
#include "com/safearray.h"
#include "xml/msxml.h"

#include <boost/smart_ptr/shared_ptr.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace basalt::Serialization;
using platform::com_ptr;

// The root's children are read at depth 0 and the last ones at depth 6, which makes seven levels.
// An array inside a child carries on that child's count, so mixed nesting meets the same bound.
constexpr unsigned kMaxDepth = 6;
// Children and items read per element, so that a run stays small.
constexpr LONG kMaxChildren = 32;
constexpr std::size_t kMaxItems = 32;

// Turns a refused read into a normal outcome. Exceptions of other types pass through, and the
// entry point does not catch them.
void Try(const std::function<void()>& call) {
    try {
        call();
    } catch (const basalt::Error&) {
    } catch (const _com_error&) {
    }
}

void ReadArray(const IArray& array, unsigned depth);

// T cannot be deduced from a lambda, so callers name it. The value starts zeroed or empty and is
// dropped after the read: only the way the read ends matters here.
template <class T>
void ReadAllTypes(const std::function<void(T&)>& read) {
    Try([&] {
        T value{};
        read(value);
    });
}

// Each typed read has its own Try, so a text refused as one type is still read as the types after
// it. The tag holds the name, not the position, so children that share a name repeat the same
// request.
void ReadChild(const IContainer& container, const std::wstring& name, unsigned depth) {
    const Tag tag(1, name.c_str());
    // This call stands outside Try: an exception from it skips the child's other reads, and at
    // depth 0 it ends the run.
    static_cast<void>(container.HasElement(tag));
    ReadAllTypes<bool>([&](bool& v) { container.Get(tag, v); });
    ReadAllTypes<char>([&](char& v) { container.Get(tag, v); });
    ReadAllTypes<unsigned char>([&](unsigned char& v) { container.Get(tag, v); });
    ReadAllTypes<short>([&](short& v) { container.Get(tag, v); });
    ReadAllTypes<unsigned short>([&](unsigned short& v) { container.Get(tag, v); });
    ReadAllTypes<LONG>([&](LONG& v) { container.Get(tag, v); });
    ReadAllTypes<ULONG>([&](ULONG& v) { container.Get(tag, v); });
    ReadAllTypes<LONGLONG>([&](LONGLONG& v) { container.Get(tag, v); });
    ReadAllTypes<ULONGLONG>([&](ULONGLONG& v) { container.Get(tag, v); });
    ReadAllTypes<std::string>([&](std::string& v) { container.Get(tag, v); });
    ReadAllTypes<std::vector<unsigned char>>(
        [&](std::vector<unsigned char>& v) { container.Get(tag, v); });
    Try([&] {
        VersionInfo version;
        container.GetVersion(tag, version);
    });
    Try([&] {
        std::wstring text;
        container.Get(tag, text);
    });
    if (depth >= kMaxDepth) return;
    // The array that GetArray returns lives until the full call ends, so the reference passed on
    // stays valid for the whole walk.
    Try([&] { ReadArray(*container.GetArray(tag), depth + 1); });
}

// An exception from Size leaves this function for the Try that both callers put around it.
void ReadArray(const IArray& array, unsigned depth) {
    const std::size_t size = array.Size();
    for (std::size_t i = 0; i < size && i < kMaxItems; ++i) {
        Try([&] {
            ULONGLONG number = 0;
            array.Get(i, number);
        });
        Try([&] {
            std::vector<unsigned char> bytes;
            array.Get(i, bytes);
        });
        Try([&] {
            bool flag = false;
            array.Get(i, flag);
        });
        if (depth < kMaxDepth) Try([&] { ReadArray(*array.GetArray(i), depth + 1); });
    }
}

// Walks two views side by side: the DOM gives the names, the container gives the values. For the
// next level the container is fetched by name and the DOM child by index.
void ReadContainer(const IContainer& container, IXMLDOMElement& element, unsigned depth) {
    com_ptr<IXMLDOMNodeList> children;
    if (FAILED(element.get_childNodes(children.put()))) return;
    LONG length = 0;
    if (FAILED(children->get_length(&length))) return;
    // The index counts text and comment nodes too, so the limit of 32 is on nodes, not on
    // elements.
    for (LONG i = 0; i < length && i < kMaxChildren; ++i) {
        com_ptr<IXMLDOMNode> child;
        // get_item answers S_FALSE with a null node for an index out of range, which a FAILED test
        // would let through.
        if (children->get_item(i, child.put()) != S_OK) continue;
        const auto child_element = child.try_query<IXMLDOMElement>();
        if (!child_element) continue;
        BSTR raw = nullptr;
        if (FAILED(child->get_nodeName(&raw))) continue;
        const platform::unique_bstr owner(raw);
        const std::wstring name(raw, SysStringLen(raw));
        ReadChild(container, name, depth);
        if (depth >= kMaxDepth) continue;
        Try([&] {
            ReadContainer(*container.GetContainer(Tag(1, name.c_str())), *child_element, depth + 1);
        });
    }
}

// A text that reads back must survive being written to a new document.
void CheckRoundTrip(const IContainer& container, IXMLDOMElement& root) {
    BSTR raw = nullptr;
    if (FAILED(root.get_text(&raw))) return;
    const platform::unique_bstr owner(raw);
    const std::wstring text(raw, SysStringLen(raw));
    // XML has no form for a NUL character, so such a text is left out of the check.
    if (text.find(L'\0') != std::wstring::npos) return;
    com_ptr<IXMLDOMDocument> copy;
    if (FAILED(platform::CreateDomDocument(copy.put()))) return;
    com_ptr<IXMLDOMElement> copy_root;
    const platform::unique_bstr name(SysAllocString(L"copy"));
    // The element name is fixed, so a failure here cannot be blamed on the input bytes.
    if (FAILED(copy->createElement(name.get(), copy_root.put()))) abort();
    if (FAILED(copy->appendChild(copy_root.get(), nullptr))) abort();
    const auto target = Xml::CreateContainer(copy_root);
    target->Put(Tag(1, L"Text"), text);
    std::wstring back;
    target->Get(Tag(1, L"Text"), back);
    if (back != text) abort();
    static_cast<void>(container);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    com_ptr<IXMLDOMDocument> document;
    if (FAILED(platform::CreateDomDocument(document.put()))) return 0;
    platform::unique_safearray bytes(SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(size)));
    if (!bytes) return 0;
    void* target = nullptr;
    if (FAILED(SafeArrayAccessData(bytes.get(), &target))) return 0;
    // An empty input may come with a null pointer, which memcpy must not be given even for zero
    // bytes.
    if (size != 0) std::memcpy(target, data, size);
    // A locked array cannot be destroyed, so the access ends before the owner frees it.
    static_cast<void>(SafeArrayUnaccessData(bytes.get()));
    VARIANT source;
    VariantInit(&source);
    source.vt = VT_ARRAY | VT_UI1;
    // The VARIANT only borrows the array, which bytes still owns, so source must not be cleared.
    source.parray = bytes.get();
    VARIANT_BOOL loaded = VARIANT_FALSE;
    // A parse error comes back as S_FALSE, which is a success code, so the result is compared with
    // S_OK.
    if (document->load(source, &loaded) != S_OK || loaded != VARIANT_TRUE) return 0;
    com_ptr<IXMLDOMElement> root;
    if (document->get_documentElement(root.put()) != S_OK) abort();
    const auto container = Xml::CreateConstContainer(root);
    ReadContainer(*container, *root, 0);
    CheckRoundTrip(*container, *root);
    return 0;
}
