// Reading a settings-like document of about 10 MB through the XML container (load, then every
// record by name), side by side with a plain pugixml parse and walk of the same bytes that reads
// the same values.
#include "basalt/serialization/version.h"
#include "basalt/serialization/xml_container.h"

#include "com/bstr.h"
#include "com/owners.h"
#include "com/safearray.h"
#include "xml/msxml.h"

#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace basalt::Serialization;
using platform::com_ptr;

// One task-like record: its version and 9 fields, one of them a list of 3 texts.
struct Record {
    LONG id = 0;
    ULONGLONG size = 0;
    std::wstring name;
    std::string path;
    bool enabled = false;
    std::vector<unsigned char> hash;
    short level = 0;
    unsigned char kind = 0;
    std::vector<std::wstring> exclusions;
};

constexpr std::size_t kRecords = 17000;  // about 10 MB of UTF-8

// The names matter here: ReadWithPugixml looks the same elements up by these texts as narrow
// literals, so a renamed tag must be renamed there too.
const Tag kTasks(1, L"Tasks");
const Tag kId(1, L"Id");
const Tag kSize(2, L"Size");
const Tag kName(3, L"Name");
const Tag kPath(4, L"Path");
const Tag kEnabled(5, L"Enabled");
const Tag kHash(6, L"Hash");
const Tag kLevel(7, L"Level");
const Tag kKind(8, L"Kind");
const Tag kExclusions(9, L"Exclusions");

// Hands over a fresh document that the com_ptr owns, or throws, so callers need no null check.
com_ptr<IXMLDOMDocument> NewDocument() {
    com_ptr<IXMLDOMDocument> document;
    if (FAILED(platform::CreateDomDocument(document.put()))) throw std::runtime_error("document");
    return document;
}

// The document the container writes for the records, as UTF-8 bytes.
std::string MakeDocument() {
    const auto document = NewDocument();
    com_ptr<IXMLDOMElement> root;
    // COM expects a BSTR, which carries its length in front of the characters, so a plain wide
    // literal would not do; unique_bstr frees it on each way out.
    const platform::unique_bstr name(SysAllocString(L"Settings"));
    // The second call is reached just when the first succeeded, so root is set by the time it is
    // appended.
    if (FAILED(document->createElement(name.get(), root.put())) ||
        FAILED(document->appendChild(root.get(), nullptr))) {
        throw std::runtime_error("root");
    }
    // The container is made on the root element, so what is put into it shows up in the XML text
    // taken from root below.
    const auto settings = Xml::CreateContainer(root);
    WriteVersion(*settings, kVersionInfoTag, 1, 0);
    const auto tasks = settings->CreateArray(kTasks, kRecords);
    for (std::size_t i = 0; i < kRecords; ++i) {
        const auto task = tasks->CreateContainer(i);
        // Tasks have version 2.1 while the root has 1.0; ReadWithPugixml checks the root's first
        // number against 1.
        WriteVersion(*task, kVersionInfoTag, 2, 1);
        task->Put(kId, static_cast<LONG>(i * 7919));
        task->Put(kSize, ULONGLONG{i} << 20);
        task->Put(kName,
                  L"\u0417\u0430\u0434\u0430\u0447\u0430 \u043f\u0440\u043e\u0432\u0435"
                  L"\u0440\u043a\u0438 " +
                      std::to_wstring(i));
        task->Put(kPath, "%ZELKTarvoAPPDATA%\\Reports\\task_" + std::to_string(i) + ".log");
        task->Put(kEnabled, i % 3 == 0);
        // 64 bytes become 128 hex digits in the text, which the pugixml reader turns back two at a
        // time.
        task->Put(kHash, std::vector<unsigned char>(64, static_cast<unsigned char>(i)));
        task->Put(kLevel, static_cast<short>(i % 5));
        task->Put(kKind, static_cast<unsigned char>(i % 11));
        const auto exclusions = task->CreateArray(kExclusions, 3);
        for (std::size_t j = 0; j < 3; ++j) {
            exclusions->Set(
                j, L"C:\\Program Files\\Vendor\\Product " + std::to_wstring(j) + L"\\*.tmp");
        }
    }
    BSTR xml = nullptr;
    if (FAILED(root->get_xml(&xml))) throw std::runtime_error("xml");
    // get_xml gives the caller a string to free, so it is handed to an owner before the conversion
    // below, which may throw.
    const platform::unique_bstr owner(xml);
    // The length is taken from the BSTR instead of searching for a NUL, and pugixml converts the
    // wide text to UTF-8.
    return pugi::as_utf8(std::wstring(xml, SysStringLen(xml)));
}

// The text is produced on the first call and kept, so both benchmarks read the same bytes and
// writing them stays outside the timed loops.
const std::string& Document() {
    static const std::string bytes = MakeDocument();
    return bytes;
}

std::vector<Record> ReadThroughContainer(const VARIANT& bytes) {
    const auto document = NewDocument();
    VARIANT_BOOL loaded = VARIANT_FALSE;
    // The test is for S_OK and not FAILED, because load reports a parse error with S_FALSE, which
    // counts as success. The same holds for get_documentElement when there is no root element.
    if (document->load(bytes, &loaded) != S_OK) throw std::runtime_error("load");
    com_ptr<IXMLDOMElement> root;
    if (document->get_documentElement(root.put()) != S_OK) throw std::runtime_error("root");
    const auto settings = Xml::CreateConstContainer(root);
    std::uint16_t major = 0;
    std::uint16_t minor = 0;
    // The version numbers are read for the work alone; the loop overwrites them with each task's
    // version.
    ReadVersion(*settings, kVersionInfoTag, major, minor);
    const auto tasks = settings->GetArray(kTasks);
    std::vector<Record> records(tasks->Size());
    for (std::size_t i = 0; i < records.size(); ++i) {
        Record& r = records[i];
        const auto task = tasks->GetContainer(i);
        ReadVersion(*task, kVersionInfoTag, major, minor);
        task->Get(kId, r.id);
        task->Get(kSize, r.size);
        task->Get(kName, r.name);
        task->Get(kPath, r.path);
        task->Get(kEnabled, r.enabled);
        task->Get(kHash, r.hash);
        task->Get(kLevel, r.level);
        task->Get(kKind, r.kind);
        const auto exclusions = task->GetArray(kExclusions);
        // The list is sized from the array that was read, so a task with another number of texts
        // would also be read whole.
        r.exclusions.resize(exclusions->Size());
        for (std::size_t j = 0; j < r.exclusions.size(); ++j) exclusions->Get(j, r.exclusions[j]);
    }
    return records;
}

// Setting bit 0x20 turns an upper-case letter into lower case, so 'B' and 'b' both give 11. The
// character must be a hex digit, as nothing else is filtered out.
int Hex(char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; }

// What a pugixml user writes for the same records.
std::vector<Record> ReadWithPugixml(const std::string& bytes) {
    pugi::xml_document document;
    if (!document.load_buffer(bytes.data(), bytes.size())) throw std::runtime_error("parse");
    // Nodes are light handles into the document, so they are valid just as long as it lives; the
    // values are copied into the records.
    const pugi::xml_node settings = document.document_element();
    const pugi::xml_node version = settings.child("__VersionInfo");
    if (version.first_child().text().as_uint() != 1) throw std::runtime_error("version");
    std::vector<Record> records;
    // Array items are elements named "element", both for the tasks and for the texts in
    // Exclusions.
    for (const pugi::xml_node task : settings.child("Tasks").children("element")) {
        Record& r = records.emplace_back();
        // The task's first version number is looked up and dropped, so that this reader also pays
        // for reaching it.
        static_cast<void>(task.child("__VersionInfo").first_child().text().as_uint());
        r.id = task.child("Id").text().as_int();
        r.size = task.child("Size").text().as_ullong();
        // child_value gives UTF-8 text, or an empty string when the child is absent, so the
        // conversion does not meet a null pointer.
        r.name = pugi::as_wide(task.child_value("Name"));
        r.path = task.child_value("Path");
        r.enabled = std::strcmp(task.child_value("Enabled"), "yes") == 0;
        const char* hash = task.child_value("Hash");
        const std::size_t length = std::strlen(hash);
        // Comparing k + 1 with the length avoids the wrap that length - 1 would have for an empty
        // text, and leaves out an odd last digit. The pair "1f" gives 1 * 16 + 15 = 31.
        for (std::size_t k = 0; k + 1 < length; k += 2) {
            r.hash.push_back(static_cast<unsigned char>(Hex(hash[k]) * 16 + Hex(hash[k + 1])));
        }
        r.level = static_cast<short>(task.child("Level").text().as_int());
        r.kind = static_cast<unsigned char>(task.child("Kind").text().as_uint());
        for (const pugi::xml_node item : task.child("Exclusions").children("element")) {
            r.exclusions.push_back(pugi::as_wide(item.child_value()));
        }
    }
    return records;
}

void BM_XmlContainerRead(benchmark::State& state) {
    const std::string& bytes = Document();
    platform::unique_safearray array(
        SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(bytes.size())));
    void* data = nullptr;
    // The array's data may be touched just between the access and unaccess calls, so the document
    // is copied in and the lock released before the loop.
    if (FAILED(SafeArrayAccessData(array.get(), &data))) throw std::runtime_error("array");
    std::memcpy(data, bytes.data(), bytes.size());
    static_cast<void>(SafeArrayUnaccessData(array.get()));
    VARIANT source;
    VariantInit(&source);
    source.vt = VT_ARRAY | VT_UI1;
    // The variant borrows the array, which unique_safearray still owns. It is not cleared
    // afterwards, because VariantClear would destroy the array and the owner would then free it a
    // second time.
    source.parray = array.get();
    for (auto _ : state) {
        const std::vector<Record> records = ReadThroughContainer(source);
        // Stops the run if records or list items were lost, so a reader that skips work cannot
        // post a good time.
        if (records.size() != kRecords || records.back().exclusions.size() != 3) std::abort();
        benchmark::DoNotOptimize(records.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_XmlContainerRead)->Unit(benchmark::kMillisecond);

void BM_PugixmlParseAndWalk(benchmark::State& state) {
    const std::string& bytes = Document();
    for (auto _ : state) {
        // Parsing, copying the values out and freeing the document and the records are timed
        // together, as in the container benchmark.
        const std::vector<Record> records = ReadWithPugixml(bytes);
        if (records.size() != kRecords || records.back().exclusions.size() != 3) std::abort();
        benchmark::DoNotOptimize(records.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_PugixmlParseAndWalk)->Unit(benchmark::kMillisecond);

}  // namespace
