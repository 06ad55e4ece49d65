// 10,000 application-control rules with one exclusion each through the task holder: the plain
// form of settings files read through the XML container, side by side with pugixml reading the
// same document into the same records by hand; the service form written to and read from the
// in-memory tree's binary form, side by side with msgpack packing and unpacking the same fields
// (ordinal keys, UTF-16 text, lockable fields as value, policy value and flag).
#include "basalt/serialization/stldt_container.h"
#include "basalt/serialization/version.h"
#include "basalt/serialization/xml_container.h"
#include "settings/application_control_settings_ser.h"
#include "settings/settings_holder.h"

#include "com/owners.h"
#include "com/safearray.h"
#include "kernel/utf16.h"
#include "xml/msxml.h"

#include <benchmark/benchmark.h>
#include <boost/smart_ptr/make_shared.hpp>
#include <msgpack.hpp>
#include <pugixml.hpp>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace basalt::Serialization;
using namespace Orvex::Settings;
using platform::com_ptr;
using Holder = TaskSettingsHolder<ApplicationControlSettings>;
using Rule = ApplicationControlRule;

// Counts the top-level rules. With one exclusion apiece, a settings object holds 20,000 rule
// records.
constexpr std::size_t kRules = 10000;

// The fields depend on the index alone, so two runs measure the same data. For i = 4 the type code
// is 1 + 4 % 3 = 2, the target and action codes are 1 + 4 % 2 = 1, the certificate subject is in
// use (4 is even) and the thumbprint is not (4 % 3 is 1). RuleExcludes is left to the caller.
boost::shared_ptr<Rule> MakeRule(std::size_t i) {
    auto rule = boost::make_shared<Rule>();
    rule->TypeOfRule.code = static_cast<LONG>(1 + i % 3);
    rule->OriginTypeOfRule.code = 2;
    rule->TargetTypeOfRule.code = static_cast<LONG>(1 + i % 2);
    // The prefix is Cyrillic, so the texts are not pure ASCII: its letters take two bytes each in
    // UTF-8 and one unit in UTF-16.
    rule->NameOfRule = L"\u041f\u0440\u0430\u0432\u0438\u043b\u043e " + std::to_wstring(i);
    rule->DescriptionOfRule = L"Allow the tools of department " + std::to_wstring(i % 40);
    rule->UserOrGroupOfRule = L"S-1-5-21-1004336348-1177238915-682003330-" + std::to_wstring(i);
    rule->ActionOfRule.code = static_cast<LONG>(1 + i % 2);
    rule->UseCertificateSubject = i % 2 == 0;
    rule->CertificateSubject = L"CN=Maker " + std::to_wstring(i % 7);
    rule->UseCertificateThumbprint = i % 3 == 0;
    rule->CertificateThumbprint = L"A1B2C3D4E5F60718293A4B5C6D7E8F9012345678";
    rule->Sha256Hash = L"e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
    rule->Path = L"%ProgramFiles%\\Tools\\tool_" + std::to_wstring(i) + L".exe";
    return rule;
}

// The one source of records for both forms, built on the first call and constant afterwards.
// Verify compares against it as well, so a change to the data here needs no second copy of the
// expected values.
const ApplicationControlSettings& Settings() {
    static const ApplicationControlSettings settings = [] {
        ApplicationControlSettings s;
        // Here and below the value half of the lockable fields is set; their policy value and flag
        // keep the defaults of the record.
        s.MonitorDllLoading.value = true;
        s.EnforsmentMode.value.code = 2;
        s.AllowUserOrGroups.value = {L"S-1-5-32-544", L"S-1-5-32-545"};
        for (std::size_t i = 0; i < kRules; ++i) {
            auto rule = MakeRule(i);
            // The offset gives exclusions the indexes 10,000 to 19,999, so their names and paths
            // differ from those of the rules: rule 0 carries the exclusion numbered 10,000.
            auto exclude = MakeRule(i + kRules);
            // Keeps the nesting at one level, whatever a newly made rule holds.
            exclude->RuleExcludes.clear();
            rule->RuleExcludes.push_back(exclude);
            s.RuleCollection.value.push_back(rule);
        }
        return s;
    }();
    return settings;
}

// Runs inside the timed loops, so it is a constant-time check and not a full comparison: the
// number of rules, the exclusion of the last one and its path. A read that stops early or loses
// the nested list fails it. The size is tested first, so back() is not reached on an empty list.
void Verify(const ApplicationControlSettings& read) {
    const auto& rules = read.RuleCollection.value;
    if (rules.size() != kRules || rules.back()->RuleExcludes.size() != 1 ||
        rules.back()->Path != Settings().RuleCollection.value.back()->Path) {
        std::abort();
    }
}

// ---- The plain form through the XML container, and by hand with pugixml

com_ptr<IXMLDOMDocument> NewDocument() {
    com_ptr<IXMLDOMDocument> document;
    if (FAILED(platform::CreateDomDocument(document.put()))) throw std::runtime_error("document");
    return document;
}

// The settings file the holder writes, as UTF-8 bytes.
std::string MakeDocument() {
    const auto document = NewDocument();
    com_ptr<IXMLDOMElement> root;
    const platform::unique_bstr name(SysAllocString(L"Settings"));
    if (FAILED(document->createElement(name.get(), root.put())) ||
        FAILED(document->appendChild(root.get(), nullptr))) {
        throw std::runtime_error("root");
    }
    // The container wraps the root element, so what the holder writes lands in the document made
    // above and can be taken out as text below.
    Holder(Settings()).WritePlainSettings(*Xml::CreateContainer(root));
    BSTR xml = nullptr;
    // Taking the text of the root element, not of the document, gives bytes without an XML
    // declaration; UTF-8 is what a parser assumes in that case.
    if (FAILED(root->get_xml(&xml))) throw std::runtime_error("xml");
    // get_xml hands over a BSTR that the caller must free, so it gets an owner before the
    // conversion, which may throw. The length comes from the BSTR itself instead of a search for
    // the terminator.
    const platform::unique_bstr owner(xml);
    return pugi::as_utf8(std::wstring(xml, SysStringLen(xml)));
}

// Made once, so the container and pugixml read identical bytes and their byte rates have the same
// base.
const std::string& Document() {
    static const std::string bytes = MakeDocument();
    return bytes;
}

// Parses the bytes into a new document and lets the holder fill itself from the root element. The
// holder is the caller's, so that the benchmark can check and keep the result after the document
// is gone.
void ReadThroughHolder(const VARIANT& bytes, Holder& holder) {
    const auto document = NewDocument();
    VARIANT_BOOL loaded = VARIANT_FALSE;
    // load answers S_FALSE, a success code, when the text does not parse, so FAILED would let a
    // broken document through. The same holds for get_documentElement when there is no root.
    if (document->load(bytes, &loaded) != S_OK) throw std::runtime_error("load");
    com_ptr<IXMLDOMElement> root;
    if (document->get_documentElement(root.put()) != S_OK) throw std::runtime_error("root");
    holder.ReadPlainSettings(*Xml::CreateConstContainer(root));
}

// Compares the first number under __VersionInfo and leaves the rest unread. pugixml yields null
// nodes for missing children and as_uint gives 0 for them, so a record without a version is
// rejected just like one with a wrong version.
void CheckVersion(const pugi::xml_node record) {
    if (record.child("__VersionInfo").first_child().text().as_uint() != 1) {
        throw std::runtime_error("version");
    }
}

// An enumeration is stored as a record of its own, with a version and one named number, so the
// version is checked at this level too. If the named child is missing, as_int gives the code 0.
template <class Enumeration>
Enumeration PugiEnumeration(const pugi::xml_node record, const char* name) {
    CheckVersion(record);
    return Enumeration{record.child(name).text().as_int()};
}

// Needs the exact text "yes". A missing node has an empty value and so reads as false.
bool PugiBool(const pugi::xml_node node) { return std::strcmp(node.child_value(), "yes") == 0; }

// Fills one rule from its element and calls itself for the exclusions, so the depth of the calls
// follows the nesting of the document. A missing text field becomes an empty string, while a
// missing enumeration record throws through its version check.
void PugiRule(const pugi::xml_node node, Rule& rule) {
    CheckVersion(node);
    rule.TypeOfRule = PugiEnumeration<RuleTypeEnumeration>(node.child("TypeOfRule"), "RuleType");
    rule.OriginTypeOfRule =
        PugiEnumeration<OriginTypeEnumeration>(node.child("OriginTypeOfRule"), "OriginType");
    rule.TargetTypeOfRule =
        PugiEnumeration<TargetTypeEnumeration>(node.child("TargetTypeOfRule"), "TargetType");
    rule.NameOfRule = pugi::as_wide(node.child_value("NameOfRule"));
    rule.DescriptionOfRule = pugi::as_wide(node.child_value("DescriptionOfRule"));
    rule.UserOrGroupOfRule = pugi::as_wide(node.child_value("UserOrGroupOfRule"));
    rule.ActionOfRule =
        PugiEnumeration<ActionTypeEnumeration>(node.child("ActionOfRule"), "ActionType");
    // The exclusions are gathered in a local list and moved in, which replaces what the rule held
    // instead of adding to it.
    SharedList<Rule> excludes;
    for (const pugi::xml_node item : node.child("RuleExcludes").children("element")) {
        auto exclude = boost::make_shared<Rule>();
        PugiRule(item, *exclude);
        excludes.push_back(exclude);
    }
    rule.RuleExcludes = std::move(excludes);
    rule.UseCertificateSubject = PugiBool(node.child("UseCertificateSubject"));
    rule.CertificateSubject = pugi::as_wide(node.child_value("CertificateSubject"));
    rule.UseCertificateThumbprint = PugiBool(node.child("UseCertificateThumbprint"));
    rule.CertificateThumbprint = pugi::as_wide(node.child_value("CertificateThumbprint"));
    rule.Sha256Hash = pugi::as_wide(node.child_value("Sha256Hash"));
    rule.Path = pugi::as_wide(node.child_value("Path"));
}

// What a pugixml user writes for the same records.
ApplicationControlSettings ReadWithPugixml(const std::string& bytes) {
    // The records copy their texts out as wide strings, so the parsed document may be dropped on
    // return.
    pugi::xml_document document;
    // load_buffer parses a private copy and leaves the input untouched, which lets the same bytes
    // serve every pass. Its result object converts to false on a parse error.
    if (!document.load_buffer(bytes.data(), bytes.size())) throw std::runtime_error("parse");
    const pugi::xml_node settings = document.document_element();
    CheckVersion(settings);
    ApplicationControlSettings s;
    // The plain form has one value per field, so just the value half is filled, and the policy
    // value and flag stay at their defaults.
    s.MonitorDllLoading.value = PugiBool(settings.child("MonitorDllLoading"));
    s.EnforsmentMode.value = PugiEnumeration<EnforcementModeTypeEnumeration>(
        settings.child("EnforsmentMode"), "EnforcementModeType");
    s.BlockUntrustedApplication.value = PugiBool(settings.child("BlockUntrustedApplication"));
    s.AllowTrustedApplication.value = PugiBool(settings.child("AllowTrustedApplication"));
    for (const pugi::xml_node item : settings.child("AllowUserOrGroups").children("element")) {
        s.AllowUserOrGroups.value.push_back(pugi::as_wide(item.child_value()));
    }
    for (const pugi::xml_node item : settings.child("RuleCollection").children("element")) {
        auto rule = boost::make_shared<Rule>();
        PugiRule(item, *rule);
        s.RuleCollection.value.push_back(rule);
    }
    return s;
}

// The document's bytes as the VARIANT a settings file is loaded from.
struct DocumentBytes {
    // Copies the document into a byte array once, ahead of the timed loops. The access call locks
    // the array and must be paired with the unaccess call, since a locked array cannot be
    // destroyed.
    DocumentBytes() {
        const std::string& bytes = Document();
        array.reset(SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(bytes.size())));
        void* data = nullptr;
        if (FAILED(SafeArrayAccessData(array.get(), &data))) throw std::runtime_error("array");
        std::memcpy(data, bytes.data(), bytes.size());
        static_cast<void>(SafeArrayUnaccessData(array.get()));
        VariantInit(&source);
        // The VARIANT borrows the array and must not be cleared: the owner frees it. It is
        // therefore usable only while this object lives.
        source.vt = VT_ARRAY | VT_UI1;
        source.parray = array.get();
    }

    platform::unique_safearray array;
    VARIANT source;
};

// A pass covers the making and loading of the document, the reading through the container, the
// check and the destruction of the holder. Subtracting the load-only benchmark below leaves
// roughly the cost of the reading.
void BM_PlainFormThroughXmlContainer(benchmark::State& state) {
    const std::string& bytes = Document();
    const DocumentBytes file;
    const VARIANT& source = file.source;
    for (auto _ : state) {
        Holder holder;
        ReadThroughHolder(source, holder);
        Verify(holder.record());
        benchmark::DoNotOptimize(holder.record().RuleCollection.value.data());
    }
    // The rate is based on the UTF-8 size of the input, the same figure the pugixml benchmark
    // uses.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_PlainFormThroughXmlContainer)->Unit(benchmark::kMillisecond);

// The load of the document alone, to tell it from the reading through the container.
void BM_PlainFormDocumentLoadOnly(benchmark::State& state) {
    const DocumentBytes file;
    for (auto _ : state) {
        // Made anew in each pass, as in the full read, so that creating and freeing the document
        // is part of this time as well.
        const auto document = NewDocument();
        VARIANT_BOOL loaded = VARIANT_FALSE;
        if (document->load(file.source, &loaded) != S_OK) throw std::runtime_error("load");
        benchmark::DoNotOptimize(loaded);
    }
}
BENCHMARK(BM_PlainFormDocumentLoadOnly)->Unit(benchmark::kMillisecond);

// Does the same work as the container benchmark, parsing included and with the same check in the
// loop, so the two times can be set side by side.
void BM_PlainFormByHandWithPugixml(benchmark::State& state) {
    const std::string& bytes = Document();
    for (auto _ : state) {
        const ApplicationControlSettings s = ReadWithPugixml(bytes);
        Verify(s);
        benchmark::DoNotOptimize(s.RuleCollection.value.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_PlainFormByHandWithPugixml)->Unit(benchmark::kMillisecond);

// ---- The service form through the in-memory tree, and with msgpack

std::vector<char> TreeBytes(const Holder& holder) {
    // A new tree for each call, so the binary form holds this one set of settings and nothing from
    // an earlier pass.
    const auto tree = StlDTree::CreateContainer();
    holder.WriteSettings(*tree);
    std::vector<char> bytes;
    if (!tree->GetBinary(bytes, false)) throw std::runtime_error("write failed");
    return bytes;
}

using Packer = msgpack::packer<msgpack::sbuffer>;

// Writes the UTF-16 units high byte first: U+041F becomes the bytes 04 1F. The bin type is used
// because msgpack's str type is meant for UTF-8, which such bytes are not. The length is given in
// bytes, twice the number of units.
void PackText(Packer& packer, const std::wstring& text) {
    const std::u16string units = platform::WideToUtf16(text).value();
    std::string bytes;
    bytes.reserve(units.size() * 2);
    for (const char16_t unit : units) {
        bytes.push_back(static_cast<char>(unit >> 8));
        bytes.push_back(static_cast<char>(unit));
    }
    packer.pack_bin(static_cast<std::uint32_t>(bytes.size()));
    packer.pack_bin_body(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
}

// Reverses PackText: 04 1F gives (0x04 << 8) | 0x1F = 0x041F. The object must be a bin value, as
// the union is read without a look at its type. The length is halved, so an odd last byte would be
// dropped.
std::wstring UnpackText(const msgpack::object& object) {
    const auto& bin = object.via.bin;
    std::u16string units(bin.size / 2, u'\0');
    for (std::size_t i = 0; i < units.size(); ++i) {
        // The casts matter where char is signed: in the unit 0x00E9 the low byte E9 would be
        // extended to a negative number and turn the result into 0xFFE9.
        units[i] = static_cast<char16_t>((static_cast<unsigned char>(bin.ptr[2 * i]) << 8) |
                                         static_cast<unsigned char>(bin.ptr[2 * i + 1]));
    }
    return platform::Utf16ToWide(units);
}

// Lies well above the field ordinals, which run from 1 to 14, so the version can share a map with
// the fields.
constexpr std::uint32_t kVersionKey = 0xFF00;

// Writes a whole map entry, key and value, so a caller has to count it as one in its pack_map
// size.
void PackVersion(Packer& packer) {
    packer.pack(kVersionKey);
    packer.pack_array(2);
    packer.pack(std::uint16_t{1});
    packer.pack(std::uint16_t{0});
}

// The counterpart of PackVersion: the first of the two numbers must be 1, the second is not looked
// at. The array must not be empty.
void CheckVersion(const msgpack::object& version) {
    if (version.via.array.ptr[0].as<std::uint16_t>() != 1) throw std::runtime_error("version");
}

// Mirrors the nested record of the XML form: a map of two entries, the version and the code under
// ordinal 1.
template <class Name>
void PackEnumeration(Packer& packer, const EnumerationRecord<Name>& value) {
    packer.pack_map(2);
    PackVersion(packer);
    packer.pack(std::uint32_t{1});
    packer.pack(value.code);
}

// Goes by key, so the order of the entries does not matter. A key other than the version's is
// taken as the code, which fits the two entries PackEnumeration writes.
template <class Name>
void UnpackEnumeration(const msgpack::object& object, EnumerationRecord<Name>& value) {
    const msgpack::object_map& fields = object.via.map;
    for (std::uint32_t f = 0; f < fields.size; ++f) {
        if (fields.ptr[f].key.as<std::uint32_t>() == kVersionKey) {
            CheckVersion(fields.ptr[f].val);
        } else {
            value.code = fields.ptr[f].val.as<LONG>();
        }
    }
}

// Declared ahead because the two functions call each other: a rule packs its exclusions as a list,
// and the list packs its rules.
void PackRule(Packer& packer, const Rule& rule);

// An empty list becomes an array of size 0, and that is where the recursion ends. The pointers are
// dereferenced as they are, so the list must not hold a null one.
void PackRules(Packer& packer, const SharedList<Rule>& rules) {
    packer.pack_array(static_cast<std::uint32_t>(rules.size()));
    for (const auto& rule : rules) PackRule(packer, *rule);
}

void PackRule(Packer& packer, const Rule& r) {
    // The version and 14 fields. pack_map writes just the header, so the number has to match the
    // entries that follow; with a wrong one the reader would take later data for part of this
    // rule. A new field needs a line here, a case in UnpackRule and a higher count.
    packer.pack_map(15);
    PackVersion(packer);
    // The comma operator guarantees that the key is written before its value.
    packer.pack(std::uint32_t{1}), PackEnumeration(packer, r.TypeOfRule);
    packer.pack(std::uint32_t{2}), PackEnumeration(packer, r.OriginTypeOfRule);
    packer.pack(std::uint32_t{3}), PackEnumeration(packer, r.TargetTypeOfRule);
    packer.pack(std::uint32_t{4}), PackText(packer, r.NameOfRule);
    packer.pack(std::uint32_t{5}), PackText(packer, r.DescriptionOfRule);
    packer.pack(std::uint32_t{6}), PackText(packer, r.UserOrGroupOfRule);
    packer.pack(std::uint32_t{7}), PackEnumeration(packer, r.ActionOfRule);
    packer.pack(std::uint32_t{8}), PackRules(packer, r.RuleExcludes);
    packer.pack(std::uint32_t{9}), packer.pack(r.UseCertificateSubject);
    packer.pack(std::uint32_t{10}), PackText(packer, r.CertificateSubject);
    packer.pack(std::uint32_t{11}), packer.pack(r.UseCertificateThumbprint);
    packer.pack(std::uint32_t{12}), PackText(packer, r.CertificateThumbprint);
    packer.pack(std::uint32_t{13}), PackText(packer, r.Sha256Hash);
    packer.pack(std::uint32_t{14}), PackText(packer, r.Path);
}

// A lockable field as (value, policy value, flag).
template <class T, class PackValue>
void PackLockable(Packer& packer, std::uint32_t key, const Lockable<T>& field, PackValue pack) {
    packer.pack(key);
    packer.pack_array(3);
    // The same callback writes both halves, so for a list field two complete lists go out, even
    // when one is empty. UnpackLockable relies on this order.
    pack(field.value);
    pack(field.policyValue);
    packer.pack(field.locked);
}

msgpack::sbuffer Pack(const ApplicationControlSettings& s) {
    msgpack::sbuffer buffer;
    // The packer keeps a reference to the buffer and appends to it as it is called, so the buffer
    // has to be declared first.
    Packer packer(buffer);
    const auto plain = [&](const auto& value) { packer.pack(value); };
    const auto texts = [&](const std::vector<std::wstring>& list) {
        packer.pack_array(static_cast<std::uint32_t>(list.size()));
        for (const auto& text : list) PackText(packer, text);
    };
    // The version and six fields; the same rule about the count applies as in PackRule.
    packer.pack_map(7);
    PackVersion(packer);
    PackLockable(packer, 1, s.MonitorDllLoading, plain);
    PackLockable(packer, 2, s.EnforsmentMode, [&](const auto& v) { PackEnumeration(packer, v); });
    PackLockable(packer, 3, s.BlockUntrustedApplication, plain);
    PackLockable(packer, 4, s.AllowTrustedApplication, plain);
    PackLockable(packer, 5, s.AllowUserOrGroups, texts);
    PackLockable(packer, 6, s.RuleCollection, [&](const auto& v) { PackRules(packer, v); });
    return buffer;
}

void UnpackRule(const msgpack::object& object, Rule& r);

// Builds a new list with a newly allocated rule per item, so nothing is shared with an earlier
// result. The size is known from the array header and reserved up front.
SharedList<Rule> UnpackRules(const msgpack::object& object) {
    const msgpack::object_array& items = object.via.array;
    SharedList<Rule> rules;
    rules.reserve(items.size);
    for (std::uint32_t i = 0; i < items.size; ++i) {
        auto rule = boost::make_shared<Rule>();
        UnpackRule(items.ptr[i], *rule);
        rules.push_back(rule);
    }
    return rules;
}

// Picks the field by its ordinal, so the entries may come in any order. An unknown ordinal is
// skipped, and a field that is absent keeps the value the rule already had. The ordinals must
// agree with those in PackRule.
void UnpackRule(const msgpack::object& object, Rule& r) {
    const msgpack::object_map& fields = object.via.map;
    for (std::uint32_t f = 0; f < fields.size; ++f) {
        const msgpack::object& value = fields.ptr[f].val;
        switch (fields.ptr[f].key.as<std::uint32_t>()) {
            case kVersionKey:
                CheckVersion(value);
                break;
            case 1:
                UnpackEnumeration(value, r.TypeOfRule);
                break;
            case 2:
                UnpackEnumeration(value, r.OriginTypeOfRule);
                break;
            case 3:
                UnpackEnumeration(value, r.TargetTypeOfRule);
                break;
            case 4:
                r.NameOfRule = UnpackText(value);
                break;
            case 5:
                r.DescriptionOfRule = UnpackText(value);
                break;
            case 6:
                r.UserOrGroupOfRule = UnpackText(value);
                break;
            case 7:
                UnpackEnumeration(value, r.ActionOfRule);
                break;
            case 8:
                r.RuleExcludes = UnpackRules(value);
                break;
            case 9:
                r.UseCertificateSubject = value.as<bool>();
                break;
            case 10:
                r.CertificateSubject = UnpackText(value);
                break;
            case 11:
                r.UseCertificateThumbprint = value.as<bool>();
                break;
            case 12:
                r.CertificateThumbprint = UnpackText(value);
                break;
            case 13:
                r.Sha256Hash = UnpackText(value);
                break;
            case 14:
                r.Path = UnpackText(value);
                break;
        }
    }
}

// Reads the three items by position: value, policy value, flag. The callback takes the object and
// the target by reference, so one shape serves numbers, enumerations and lists.
template <class T, class UnpackValue>
void UnpackLockable(const msgpack::object& object, Lockable<T>& field, UnpackValue unpack) {
    const msgpack::object_array& items = object.via.array;
    unpack(items.ptr[0], field.value);
    unpack(items.ptr[1], field.policyValue);
    field.locked = items.ptr[2].as<bool>();
}

ApplicationControlSettings Unpack(const msgpack::sbuffer& buffer) {
    // The handle owns the memory behind the object tree, so it has to outlive the loop below. The
    // texts are copied into the settings, which can therefore be returned after it is gone.
    const msgpack::object_handle handle = msgpack::unpack(buffer.data(), buffer.size());
    const msgpack::object_map& fields = handle.get().via.map;
    ApplicationControlSettings s;
    // convert takes the target's type from the argument, so this lambda serves the fields msgpack
    // can read directly.
    const auto plain = [](const msgpack::object& o, auto& v) { o.convert(v); };
    const auto enumeration = [](const msgpack::object& o, auto& v) { UnpackEnumeration(o, v); };
    const auto texts = [](const msgpack::object& o, std::vector<std::wstring>& list) {
        // Replaces what the list held, in line with the rule list, which is assigned as a whole.
        list.clear();
        for (std::uint32_t i = 0; i < o.via.array.size; ++i) {
            list.push_back(UnpackText(o.via.array.ptr[i]));
        }
    };
    const auto rules = [](const msgpack::object& o, SharedList<Rule>& list) {
        list = UnpackRules(o);
    };
    for (std::uint32_t f = 0; f < fields.size; ++f) {
        const msgpack::object& value = fields.ptr[f].val;
        switch (fields.ptr[f].key.as<std::uint32_t>()) {
            case kVersionKey:
                CheckVersion(value);
                break;
            case 1:
                UnpackLockable(value, s.MonitorDllLoading, plain);
                break;
            case 2:
                UnpackLockable(value, s.EnforsmentMode, enumeration);
                break;
            case 3:
                UnpackLockable(value, s.BlockUntrustedApplication, plain);
                break;
            case 4:
                UnpackLockable(value, s.AllowTrustedApplication, plain);
                break;
            case 5:
                UnpackLockable(value, s.AllowUserOrGroups, texts);
                break;
            case 6:
                UnpackLockable(value, s.RuleCollection, rules);
                break;
        }
    }
    return s;
}

// The holder is made once before the loop, so a pass measures writing the tree and turning it into
// bytes, not the copying of the records.
void BM_ServiceFormWriteToTree(benchmark::State& state) {
    const Holder holder(Settings());
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::vector<char> form = TreeBytes(holder);
        bytes = form.size();
        benchmark::DoNotOptimize(form.data());
    }
    // The rate counts the bytes of this form, whose size need not equal that of the msgpack form.
    // The time per pass is the fairer comparison, and the counter below shows the two sizes.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_ServiceFormWriteToTree)->Unit(benchmark::kMillisecond);

void BM_ServiceFormMsgpackPack(benchmark::State& state) {
    std::size_t bytes = 0;
    for (auto _ : state) {
        const msgpack::sbuffer buffer = Pack(Settings());
        bytes = buffer.size();
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_ServiceFormMsgpackPack)->Unit(benchmark::kMillisecond);

// The bytes are made before the loop; a pass rebuilds the tree from them and then reads it into a
// new holder, so both steps are timed, as msgpack's parsing and conversion are in the benchmark
// below.
void BM_ServiceFormReadFromTree(benchmark::State& state) {
    const std::vector<char> form = TreeBytes(Holder(Settings()));
    for (auto _ : state) {
        const auto tree = StlDTree::CreateContainerFromBinary(form.data(), form.size());
        Holder holder;
        holder.ReadSettings(*tree);
        Verify(holder.record());
        benchmark::DoNotOptimize(holder.record().RuleCollection.value.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * form.size()));
}
BENCHMARK(BM_ServiceFormReadFromTree)->Unit(benchmark::kMillisecond);

void BM_ServiceFormMsgpackUnpack(benchmark::State& state) {
    const msgpack::sbuffer buffer = Pack(Settings());
    for (auto _ : state) {
        // The destructor of the settings runs at the end of the pass and is timed, as it is for
        // the holder in the tree benchmark.
        const ApplicationControlSettings s = Unpack(buffer);
        Verify(s);
        benchmark::DoNotOptimize(s.RuleCollection.value.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * buffer.size()));
}
BENCHMARK(BM_ServiceFormMsgpackUnpack)->Unit(benchmark::kMillisecond);

}  // namespace
