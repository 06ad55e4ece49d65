// System and product information with module updates: keys and their types, keys of later minor
// versions, deep copies and equality, the version lines, the byte-array transport and the
// comparison of the service's version with the console's.
#include "keyed_record_support.h"

#include "datastruct/product_info_ser.h"

#include <boost/smart_ptr/make_shared.hpp>
#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using namespace basalt::Serialization;
using namespace Orvex;
using datastruct_testing::ExpectAccessError;
using datastruct_testing::ExpectVersionError;
using datastruct_testing::kContainerKinds;
using datastruct_testing::Key;
using datastruct_testing::ThroughTree;
using datastruct_testing::Version;

PatchInfo Patch(const wchar_t* id, PatchKind kind) {
    return PatchInfo{
        id, kind, L"text", L"Patch \u0418\u0441\u043f\u0440", L"https://x/" + std::wstring(id), -7};
}

// Every field away from its default.
product_info Sample() {
    product_info info;
    info.Version = "8.0.0.123";
    info.Value2 = 0x123456789;
    info.Value3 = 4000000000u;
    info.Text4 = L"four";
    info.Components = {1, 3, 10, 12, -1};
    info.InstalledPatches = {boost::make_shared<PatchInfo>(Patch(L"a", PatchKind::Planned))};
    info.AvailablePatches = {boost::make_shared<PatchInfo>(Patch(L"b", PatchKind::Critical)),
                             boost::make_shared<PatchInfo>(Patch(L"c", PatchKind{7}))};
    info.Text9 = L"nine";
    info.Value10 = 10;
    info.LastStartTime = 1234567890;
    info.Time12 = -2;
    info.DatabaseReleaseTime = 1234500000;
    info.DatabaseRecordCount = 14;
    info.Text15 = L"fifteen";
    info.StorageEdition = true;
    return info;
}

void WritePatch(IContainer& c, const wchar_t* id, std::uint16_t major = 1) {
    Version(c, major, 0);
    c.Put(Key(1), std::wstring(id));
    c.Put(Key(2), LONG{2});
    c.Put(Key(3), std::wstring(L"3"));
    c.Put(Key(4), std::wstring(L"name"));
    c.Put(Key(5), std::wstring(L"url"));
    c.Put(Key(6), LONGLONG{-6});
}

// A product information record as the service writes it, with installed updates of patch_major.
void WriteProduct(IContainer& c, std::uint16_t major, std::uint16_t minor,
                  std::uint16_t patch_major = 1) {
    Version(c, major, minor);
    c.Put(Key(1), std::string("8.0.0.123"));
    c.Put(Key(2), LONGLONG{2});
    c.Put(Key(3), ULONG{3});
    c.Put(Key(4), std::wstring(L"4"));
    const auto components = c.CreateArray(Key(5), 2);
    components->Set(0, LONG{12});
    components->Set(1, LONG{1});
    const auto installed = c.CreateArray(Key(6), 2);
    WritePatch(*installed->CreateContainer(0), L"first");
    WritePatch(*installed->CreateContainer(1), L"second", patch_major);
    c.CreateArray(Key(7), 0);
    c.Put(Key(9), std::wstring(L"9"));
    c.Put(Key(10), LONG{10});
    c.Put(Key(11), LONGLONG{11});
    c.Put(Key(12), LONGLONG{12});
    c.Put(Key(13), LONGLONG{13});
    c.Put(Key(14), ULONG{14});
    c.Put(Key(15), std::wstring(L"15"));
    if (minor >= 1) c.Put(Key(16), true);
}

// Catches a default other than the record's (key 1 of the system and key 10 of the product).
TEST(SystemInfo, Defaults) {
    EXPECT_EQ(system_info(), (system_info{1, 0, 0}));
    const product_info fresh;
    EXPECT_EQ(fresh.Value10, -1);
    EXPECT_TRUE(fresh.Version.empty() && fresh.Components.empty() &&
                fresh.InstalledPatches.empty() && !fresh.StorageEdition);
}

// Catches keys 2 and 3 read from a 1.0 record or not required from a 1.1 one.
TEST(SystemInfo, KeysByMinorVersion) {
    system_info old{5, 77, 77};
    SystemInfoSerializer::Read(old, *ThroughTree([](IContainer& c) {
                                   Version(c, 1, 0);
                                   c.Put(Key(1), ULONG{4});
                               }));
    EXPECT_EQ(old, (system_info{4, 77, 77}));

    system_info newer;
    SystemInfoSerializer::Read(newer, *ThroughTree([](IContainer& c) {
                                   Version(c, 1, 1);
                                   c.Put(Key(1), ULONG{4});
                                   c.Put(Key(2), ULONG{6});
                                   c.Put(Key(3), ULONG{1});
                               }));
    EXPECT_EQ(newer, (system_info{4, 6, 1}));

    system_info partial{9, 9, 9};
    const auto tree = ThroughTree([](IContainer& c) {
        Version(c, 1, 1);
        c.Put(Key(1), ULONG{4});
    });
    ExpectAccessError([&] { SystemInfoSerializer::Read(partial, *tree); }, 2, kElementNotFound);
    EXPECT_EQ(partial, (system_info{9, 9, 9}));
}

// Catches a key read into the wrong field or as the wrong type, key 16 read from a 2.0 record,
// or the lists not read in order.
TEST(ProductInfo, KeysAndTypes) {
    product_info read;
    read.StorageEdition = true;
    read.AvailablePatches = {boost::make_shared<PatchInfo>()};
    ProductInfoSerializer::Read(read, *ThroughTree([](IContainer& c) { WriteProduct(c, 2, 0); }));
    EXPECT_EQ(read.Version, "8.0.0.123");
    EXPECT_EQ(read.Value2, 2);
    EXPECT_EQ(read.Value3, 3u);
    EXPECT_EQ(read.Text4, L"4");
    EXPECT_EQ(read.Components, (std::vector<LONG>{12, 1}));
    ASSERT_EQ(read.InstalledPatches.size(), 2u);
    EXPECT_EQ(*read.InstalledPatches[0],
              (PatchInfo{L"first", PatchKind::Critical, L"3", L"name", L"url", -6}));
    EXPECT_EQ(read.InstalledPatches[1]->Id, L"second");
    EXPECT_TRUE(read.AvailablePatches.empty());
    EXPECT_EQ(read.Text9, L"9");
    EXPECT_EQ(read.Value10, 10);
    EXPECT_EQ(read.LastStartTime, 11);
    EXPECT_EQ(read.Time12, 12);
    EXPECT_EQ(read.DatabaseReleaseTime, 13);
    EXPECT_EQ(read.DatabaseRecordCount, 14u);
    EXPECT_EQ(read.Text15, L"15");
    EXPECT_TRUE(read.StorageEdition) << "key 16 read from a 2.0 record";
    EXPECT_TRUE(read.HasComponent(kComponentOnAccess));
    EXPECT_TRUE(read.HasComponent(kComponentIcapProtection));
    EXPECT_FALSE(read.HasComponent(kComponentScriptChecker));

    product_info newer;
    ProductInfoSerializer::Read(newer, *ThroughTree([](IContainer& c) { WriteProduct(c, 2, 1); }));
    EXPECT_TRUE(newer.StorageEdition);

    // The writer leaves key 8 out and writes every other key.
    const auto written =
        ThroughTree([](IContainer& c) { ProductInfoSerializer::Write(Sample(), c); });
    for (std::uint32_t key = 1; key <= 17; ++key) {
        EXPECT_EQ(written->HasElement(Key(key)), key != 8 && key != 17) << "key " << key;
    }
}

// Catches a reader that accepts another major, the lines of another record, a nested update read
// without its own check, and a record changed by a failed read.
TEST(ProductInfo, VersionLines) {
    const char* system_file = "common/datastruct/system_info_ser";
    const char* product_file = "common/datastruct/product_info_ser";
    const char* patch_file = "common/datastruct/PatchInfo_ser";
    struct Case {
        const char* label;
        std::function<void(IContainer&)> fill;
        bool product;  // else the system information
        const char* file;
        int line;
    } const cases[] = {
        {"system 2.0", [](IContainer& c) { Version(c, 2, 0); }, false, system_file, 63},
        {"system 0.5", [](IContainer& c) { Version(c, 0, 5); }, false, system_file, 69},
        {"product 3.0", [](IContainer& c) { WriteProduct(c, 3, 0); }, true, product_file, 115},
        {"product 1.9", [](IContainer& c) { WriteProduct(c, 1, 9); }, true, product_file, 121},
        {"product 0.0", [](IContainer& c) { WriteProduct(c, 0, 0); }, true, product_file, 121},
        {"update 2.0", [](IContainer& c) { WriteProduct(c, 2, 1, 2); }, true, patch_file, 75},
        {"update 0.0", [](IContainer& c) { WriteProduct(c, 2, 1, 0); }, true, patch_file, 81},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const auto tree = ThroughTree(c.fill);
        if (c.product) {
            product_info read = Sample();
            ExpectVersionError([&] { ProductInfoSerializer::Read(read, *tree); }, c.file, c.line);
            EXPECT_EQ(read, Sample());
        } else {
            system_info read{3, 4, 5};
            ExpectVersionError([&] { SystemInfoSerializer::Read(read, *tree); }, c.file, c.line);
            EXPECT_EQ(read, (system_info{3, 4, 5}));
        }
    }
}

// Catches a copy that shares its updates with the source, and an equality that compares
// pointers or skips a field of an update.
TEST(ProductInfo, CopiesAreDeepAndEqualityComparesUpdates) {
    const product_info source = Sample();
    product_info assigned;
    assigned = source;
    product_info constructed(source);
    for (product_info* copy : {&assigned, &constructed}) {
        EXPECT_EQ(*copy, source);
        EXPECT_NE(copy->InstalledPatches[0], source.InstalledPatches[0]);
        copy->InstalledPatches[0]->DisplayName = L"changed";
        EXPECT_EQ(source.InstalledPatches[0]->DisplayName,
                  Sample().InstalledPatches[0]->DisplayName);
        EXPECT_NE(*copy, source);
    }

    struct Case {
        const char* label;
        void (*change)(PatchInfo&);
    } const changes[] = {
        {"id", [](PatchInfo& p) { p.Id += L"x"; }},
        {"kind", [](PatchInfo& p) { p.Kind = PatchKind::Planned; }},
        {"text 3", [](PatchInfo& p) { p.Text3 += L"x"; }},
        {"name", [](PatchInfo& p) { p.DisplayName += L"x"; }},
        {"address", [](PatchInfo& p) { p.DescriptionUrl += L"x"; }},
        {"value 6", [](PatchInfo& p) { p.Value6 = 6; }},
    };
    for (const Case& c : changes) {
        product_info changed = source;
        c.change(*changed.AvailablePatches[0]);
        EXPECT_NE(changed, source) << c.label;
    }
    product_info with_null = source;
    with_null.AvailablePatches[1].reset();
    EXPECT_NE(with_null, source);
    const product_info null_copy = with_null;
    EXPECT_EQ(null_copy, with_null);
    EXPECT_FALSE(null_copy.AvailablePatches[1]);
    product_info shorter = source;
    shorter.AvailablePatches.pop_back();
    EXPECT_NE(shorter, source);
    product_info components = source;
    components.Components.back() = 0;
    EXPECT_NE(components, source);
}

// Catches a field lost or narrowed in either container or through the byte array.
TEST(ProductInfo, RoundTripsThroughBothContainersAndTheByteArray) {
    for (const auto& kind : kContainerKinds) {
        product_info read;
        ProductInfoSerializer::Read(
            read, *kind.carry([](IContainer& c) { ProductInfoSerializer::Write(Sample(), c); }));
        EXPECT_EQ(read, Sample()) << kind.label;
        system_info system;
        SystemInfoSerializer::Read(system, *kind.carry([](IContainer& c) {
            SystemInfoSerializer::Write(system_info{0, 10, 0xFFFFFFFF}, c);
        }));
        EXPECT_EQ(system, (system_info{0, 10, 0xFFFFFFFF})) << kind.label;
    }

    platform::unique_variant bytes;
    ASSERT_TRUE(ProductInfoSerializer::ToVariant(Sample(), bytes.get()));
    EXPECT_EQ(bytes->vt, VT_ARRAY | VT_UI1);
    product_info read;
    ASSERT_TRUE(ProductInfoSerializer::FromVariant(*bytes.get(), read));
    EXPECT_EQ(read, Sample());

    platform::unique_variant system_bytes;
    ASSERT_TRUE(SystemInfoSerializer::ToVariant(system_info{2, 6, 1}, system_bytes.get()));
    system_info system;
    ASSERT_TRUE(SystemInfoSerializer::FromVariant(*system_bytes.get(), system));
    EXPECT_EQ(system, (system_info{2, 6, 1}));
}

// Catches a failed transport reported as success, a VARIANT overwritten by a failed write, or a
// record changed by a failed read.
TEST(ProductInfo, TransportFailures) {
    product_info with_null = Sample();
    with_null.InstalledPatches.push_back(nullptr);
    platform::unique_variant out = datastruct_testing::TextVariant(L"kept");
    EXPECT_FALSE(ProductInfoSerializer::ToVariant(with_null, out.get()));
    EXPECT_EQ(out->vt, VT_BSTR);

    const auto text = datastruct_testing::TextVariant(L"8.0");
    const auto junk = datastruct_testing::JunkBytes();
    const auto old = datastruct_testing::BytesOf([](IContainer& c) { WriteProduct(c, 1, 0); });
    for (const VARIANT* v : {text.get(), junk.get(), old.get()}) {
        product_info read = Sample();
        EXPECT_FALSE(ProductInfoSerializer::FromVariant(*v, read));
        EXPECT_EQ(read, Sample());
        system_info system{7, 7, 7};
        EXPECT_FALSE(SystemInfoSerializer::FromVariant(*v, system));
        EXPECT_EQ(system, (system_info{7, 7, 7}));
    }
}

// Catches a comparison of the fourth number, a missing number not read as 0, or malformed text
// taken for a matching version.
TEST(ProductVersion, FirstThreeNumbersAgainstTheFileVersion) {
    struct Case {
        const char* version;
        bool differs;  // from 8.0.0
    } const cases[] = {
        {"8.0.0.123", false}, {"8.0.0.200", false}, {"8.0.0", false},    {"8.0", false},
        {"8.0.1.123", true},  {"8.1.0.123", true},  {"9.0.0.123", true}, {"80.0.0.1", true},
        {"", true},           {"8..0.1", true},     {"8.0.0.", true},    {"8.0.0.1.2", true},
        {"8.0.0 ", true},     {"8.0.65536", true},  {"-8.0.0", true},    {"0008.0.0.1", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ProductVersionDiffers(c.version, 8, 0, 0), c.differs) << c.version;
    }
    EXPECT_FALSE(ProductVersionDiffers("", 0, 0, 0));
}

}  // namespace
