// The holders' fuzz target is seeded with both forms of every holder the factories make, as the
// in-memory tree's binary form and, for the plain form, as a settings file's XML text: this
// rebuilds the seeds and compares. Run with SETTINGS_UPDATE_SEEDS=1 to write them anew.
#include "basalt/serialization/stldt_container.h"
#include "basalt/serialization/xml_container.h"
#include "settings/settings_holder_factory.h"

#include "com/owners.h"
#include "xml/msxml.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace Orvex::Settings;
using basalt::Serialization::IContainer;
using Fill = std::function<void(IContainer&)>;

// Goes three levels up from the test data folder: with MODULE_TEST_DATA at /r/x/y/z the result is
// /r/fuzz/settings/corpus/holders_fuzz. The ".." parts are folded in the text alone, without
// looking at the disk.
std::filesystem::path SeedFolder() {
    return (std::filesystem::path(MODULE_TEST_DATA) / "../../../fuzz/settings/corpus" /
            "holders_fuzz")
        .lexically_normal();
}

// The name is also the file name in the seed folder, and its "_plain" ending decides whether an
// XML seed is made too. For those seeds fill runs twice, once into the tree and once into XML, so
// it must write the same each time.
struct Seed {
    std::string name;
    Fill fill;
};

// Lower-case digits without a prefix, so 0x201 gives "201"; 32 bits need at most eight digits and
// the terminator.
std::string Hex(std::uint32_t id) {
    char text[16];
    std::snprintf(text, sizeof text, "%x", id);
    return text;
}

// Each id gives two seeds: "task_v6" with 0x4001 makes task_v6_4001 and task_v6_4001_plain. Both
// lambdas hold the shared pointer by value, which keeps the holder alive after the loop.
template <class Base>
void AddSeeds(std::vector<Seed>& seeds, const std::string& prefix,
              std::shared_ptr<Base> (*create)(std::uint32_t),
              const std::vector<std::uint32_t>& ids) {
    for (const std::uint32_t id : ids) {
        const std::shared_ptr<const Base> holder = create(id);
        const std::string name = prefix + "_" + Hex(id);
        seeds.push_back({name, [holder](IContainer& c) { holder->WriteSettings(c); }});
        seeds.push_back(
            {name + "_plain", [holder](IContainer& c) { holder->WritePlainSettings(c); }});
    }
}

// The four lists must hold only ids their factory accepts, as it throws on others; an id left out
// here gets no seed.
const std::vector<std::uint32_t> kSections = {1, 2, 3, 4, 5, 6, 7, 8, 9};
const std::vector<std::uint32_t> kV6Sections = {1, 2, 3, 4, 5, 6, 7, 8};
const std::vector<std::uint32_t> kTaskTypes = {0x201,  0x202,  0x1001, 0x1002, 0x1004, 0x1005,
                                               0x1006, 0x1007, 0x2001, 0x2002, 0x2003, 0x2004,
                                               0x4001, 0x4002, 0x4003, 0x4004, 0x4005};
const std::vector<std::uint32_t> kV6TaskTypes = {0x1001, 0x1002, 0x2001, 0x2002, 0x2003,
                                                 0x4001, 0x4002, 0x4003, 0x4004, 0x4005};

// The prefixes keep file names distinct where families share ids, such as section 1 or task type
// 0x1001.
std::vector<Seed> Seeds() {
    std::vector<Seed> seeds;
    AddSeeds(seeds, "section", &CreateAppSettingsHolder, kSections);
    AddSeeds(seeds, "section_v6", &CreateAppSettingsHolderV6, kV6Sections);
    AddSeeds(seeds, "task", &CreateTaskSettingsHolder, kTaskTypes);
    AddSeeds(seeds, "task_v6", &CreateTaskSettingsHolderV6, kV6TaskTypes);
    return seeds;
}

// The text of the XML document that fill writes into an empty "Settings" element; empty when it
// holds a character beyond ASCII, which one byte per character cannot carry.
std::string XmlText(const Fill& fill) {
    platform::com_ptr<IXMLDOMDocument> document;
    EXPECT_EQ(platform::CreateDomDocument(document.put()), S_OK);
    platform::com_ptr<IXMLDOMElement> root;
    const platform::unique_bstr name(SysAllocString(L"Settings"));
    EXPECT_EQ(document->createElement(name.get(), root.put()), S_OK);
    EXPECT_EQ(document->appendChild(root.get(), nullptr), S_OK);
    fill(*basalt::Serialization::Xml::CreateContainer(root));
    BSTR xml = nullptr;
    EXPECT_EQ(root->get_xml(&xml), S_OK);
    // Frees the string on both returns below.
    const platform::unique_bstr owner(xml);
    std::string text;
    for (const wchar_t ch : std::wstring_view(xml, SysStringLen(xml))) {
        if (static_cast<unsigned>(ch) >= 0x80u) return {};
        text.push_back(static_cast<char>(ch));
    }
    return text;
}

// An update writes first and then takes the same comparison, so a failed write shows up as a
// failure. The folder must already exist, since opening a stream doesn't create it.
void Compare(const std::filesystem::path& path, const std::string& made, bool update) {
    // The temporary stream closes at the end of this statement, so the data is flushed before the
    // file is opened for reading.
    if (update) std::ofstream(path, std::ios::binary) << made;
    std::ifstream file(path, std::ios::binary);
    // Leaves only this function; the caller goes on with the next seed.
    ASSERT_TRUE(file) << path;
    const std::string stored{std::istreambuf_iterator<char>(file), {}};
    EXPECT_EQ(stored, made) << path;
}

// Catches seeds that drifted from what the holders write.
TEST(HolderSeeds, SeedsAreHolderOutput) {
    // Only presence counts, so a value of 0 updates as well.
    const bool update = std::getenv("SETTINGS_UPDATE_SEEDS") != nullptr;
    for (const Seed& seed : Seeds()) {
        const auto tree = basalt::Serialization::StlDTree::CreateContainer();
        seed.fill(*tree);
        std::vector<char> bytes;
        ASSERT_TRUE(tree->GetBinary(bytes, false)) << seed.name;
        Compare(SeedFolder() / seed.name, std::string(bytes.begin(), bytes.end()), update);
        if (seed.name.ends_with("_plain")) {
            const std::string text = XmlText(seed.fill);
            if (!text.empty()) Compare(SeedFolder() / (seed.name + ".xml"), text, update);
        }
    }
}

}  // namespace
