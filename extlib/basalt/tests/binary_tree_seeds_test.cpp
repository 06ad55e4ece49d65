// The binary-form fuzz target's seeds are writer output: this rebuilds them and compares.
// Run with BASALT_UPDATE_SEEDS=1 to write them anew.
#include "basalt/serialization/stldt_container.h"
#include "basalt/serialization/version.h"
#include "basalt/serialization/wstring_vector.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace {

using namespace basalt::Serialization;

// Climbs four folders from MODULE_TEST_DATA, then goes down into the corpus. lexically_normal
// folds the ".." parts in the text alone, without consulting the disk or following links.
std::filesystem::path SeedFolder() {
    return (std::filesystem::path(MODULE_TEST_DATA) / "../../../../fuzz/basalt/corpus" /
            "binary_tree_fuzz")
        .lexically_normal();
}

struct Seed {
    const char* name;
    std::function<void(IContainer&)> fill;
};

// A new entry fails at opening its file until an update run has written it.
const Seed kSeeds[] = {
    {"empty", [](IContainer&) {}},
    {"version_and_long",
     [](IContainer& c) {
         // Putting id 1 before or after the version makes no difference to the bytes, because
         // elements are written in ascending id order.
         c.Put(Tag(1, L"Value"), LONG{5});
         WriteVersion(c, kVersionInfoTag, 1, 0);
     }},
    {"every_type",
     [](IContainer& c) {
         WriteVersion(c, kVersionInfoTag, 2, 1);
         c.Put(Tag(1, L"1"), char{-1});
         c.Put(Tag(2, L"2"), static_cast<unsigned char>(200));
         c.Put(Tag(3, L"3"), short{-300});
         c.Put(Tag(4, L"4"), static_cast<unsigned short>(60000));
         c.Put(Tag(5, L"5"), LONG{-70000});
         c.Put(Tag(6, L"6"), ULONG{4000000000u});
         // This is -2^40, or FFFFFF0000000000, so the sign fills the high bytes while the low five
         // are zero.
         c.Put(Tag(7, L"7"), LONGLONG{-1} << 40);
         c.Put(Tag(8, L"8"), ULONGLONG{1} << 63);
         c.Put(Tag(9, L"9"), std::string("narrow"));
         // Seven Cyrillic letters, a space and one character outside the BMP make 10 UTF-16 units,
         // as the last one takes a surrogate pair.
         c.Put(Tag(10, L"10"),
               std::wstring(L"\u0428\u0438\u0440\u043e\u043a\u0430\u044f \U0001F600"));
         c.Put(Tag(11, L"11"), true);
         c.Put(Tag(12, L"12"), std::vector<unsigned char>{0, 1, 254, 255});
     }},
    {"list_of_records",
     [](IContainer& c) {
         WriteVersion(c, kVersionInfoTag, 1, 0);
         const auto list = c.CreateArray(Tag(1, L"Items"), 3);
         for (std::size_t i = 0; i < list->Size(); ++i) {
             // Each of the three slots must be filled, since an array with an unset item makes
             // GetBinary return false.
             const auto item = list->CreateContainer(i);
             WriteVersion(*item, kVersionInfoTag, 1, 2);
             item->Put(Tag(1, L"Enabled"), i % 2 == 0);
             PutWStringVector(*item, Tag(2, L"Paths"), {L"C:\\", L"%ZELKTarvoAPPDATA%"});
         }
     }},
    {"nested",
     [](IContainer& c) {
         boost::shared_ptr<IContainer> level = c.CreateContainer(Tag(1, L"Level"));
         // Eight more levels below the first give nine nested containers under the root; the
         // innermost holds an array within an array.
         for (int i = 0; i < 8; ++i) level = level->CreateContainer(Tag(1, L"Level"));
         level->CreateArray(Tag(2, L"Array"), 1)->CreateArray(0, 1)->Set(0, short{1});
     }},
};

// Catches seeds that drifted from what the writer produces.
TEST(BinaryTreeSeeds, SeedsAreWriterOutput) {
    // Only the presence of the variable counts, so BASALT_UPDATE_SEEDS=0 also rewrites the files.
    const bool update = std::getenv("BASALT_UPDATE_SEEDS") != nullptr;
    for (const Seed& seed : kSeeds) {
        const auto tree = StlDTree::CreateContainer();
        seed.fill(*tree);
        std::vector<char> bytes;
        ASSERT_TRUE(tree->GetBinary(bytes, false)) << seed.name;
        const std::filesystem::path path = SeedFolder() / seed.name;
        if (update) {
            // The temporary stream is flushed and closed at the end of this statement, so the read
            // below sees the whole file.
            std::ofstream(path, std::ios::binary).write(bytes.data(), bytes.size());
        }
        std::ifstream file(path, std::ios::binary);
        ASSERT_TRUE(file) << path;
        // The empty braces make a default iterator, which marks the end of the stream.
        const std::vector<char> stored{std::istreambuf_iterator<char>(file), {}};
        EXPECT_EQ(stored, bytes) << seed.name;
    }
}

}  // namespace
