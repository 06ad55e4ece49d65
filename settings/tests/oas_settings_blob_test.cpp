// The on-access settings blob: what it writes reads back with every policy value and lock flag,
// older and refused versions, and inputs that are no byte array leave the record as it was.
#include "settings/oas_settings_blob.h"

#include "basalt/serialization/stldt_container.h"
#include "basalt/serialization/version.h"
#include "datastruct/variant_helpers.h"

#include "com/owners.h"

#include <boost/smart_ptr/make_shared.hpp>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using namespace basalt::Serialization;
using namespace Orvex::Settings;

// The service form's bytes: equal bytes mean equal values, policy values and flags.
std::vector<char> FormOf(const OasSettings& record) {
    const auto tree = StlDTree::CreateContainer();
    WriteOasSettings(record, *tree);
    std::vector<char> bytes;
    EXPECT_TRUE(tree->GetBinary(bytes, false));
    return bytes;
}

OasSettings Sample() {
    OasSettings s;
    auto area = boost::make_shared<OasSettings::ScanArea>();
    area->AreaType = 7;
    area->AreaName = L"C:\\\u0414\u0430\u043d\u043d\u044b\u0435";
    area->AreaDesc = L"data";
    s.ScanScope.value = {area};
    auto policyArea = boost::make_shared<OasSettings::ScanArea>();
    policyArea->AreaType = 3;
    s.ScanScope.policyValue = {policyArea, area};
    s.ScanScope.locked = true;
    auto excluded = boost::make_shared<OasSettings::ExcludedFromScanArea>();
    excluded->AreaType = 1;
    excluded->AreaName = L"C:\\Temp";
    s.ExcludedFromScanScope.policyValue = {excluded};
    s.ScanByAccessType = Lockable<LONG>(kScanByAccessOnExecute, kScanByAccessSmart);
    s.ScanByAccessType.locked = true;
    s.UseTrustedZoneSettings.value = false;
    s.UseHeuristicAnalyzer = Lockable<bool>(false, true);
    s.HeuristicAnalyzerLevel.value = kHeuristicDeep;
    s.UseNubis = Lockable<bool>(true, false);
    s.UseNubis.locked = true;
    return s;
}

platform::unique_variant BlobOf(const std::function<void(IContainer&)>& fill) {
    const auto tree = StlDTree::CreateContainer();
    fill(*tree);
    std::vector<char> bytes;
    EXPECT_TRUE(tree->GetBinary(bytes, false));
    platform::unique_variant blob;
    EXPECT_TRUE(BinaryToVariant(bytes, blob.put()));
    return blob;
}

// Catches a policy value, lock flag or list lost on the way, and empty lists not kept empty.
TEST(OasSettingsBlob, RoundTripsEveryValueAndFlag) {
    for (const OasSettings& written : {Sample(), OasSettings()}) {
        platform::unique_variant blob;
        ASSERT_TRUE(OasSettingsToVariant(written, blob.put()));
        EXPECT_EQ(blob->vt, VT_ARRAY | VT_UI1);
        OasSettings read;
        read.ScanScope.value.push_back(boost::make_shared<OasSettings::ScanArea>());
        ASSERT_TRUE(VariantToOasSettings(*blob.get(), read));
        EXPECT_EQ(FormOf(read), FormOf(written));
    }
    OasSettings empty;
    platform::unique_variant blob;
    ASSERT_TRUE(OasSettingsToVariant(empty, blob.put()));
    OasSettings read = Sample();
    ASSERT_TRUE(VariantToOasSettings(*blob.get(), read));
    EXPECT_TRUE(read.ScanScope.value.empty() && read.ScanScope.policyValue.empty());
    EXPECT_TRUE(read.ExcludedFromScanScope.policyValue.empty());
}

// Catches keys of later minors read from a 1.0 blob, or the fields it lacks reset.
TEST(OasSettingsBlob, VersionOneZeroReadsTheFirstThreeKeys) {
    const platform::unique_variant blob = BlobOf([](IContainer& c) {
        WriteOasSettings(Sample(), c);
        WriteVersion(c, kVersionInfoTag, 1, 0);
    });
    OasSettings read;
    ASSERT_TRUE(VariantToOasSettings(*blob.get(), read));
    EXPECT_EQ(read.ScanByAccessType.value, kScanByAccessOnExecute);
    EXPECT_TRUE(read.ScanByAccessType.locked);
    EXPECT_EQ(read.ScanScope.policyValue.size(), 2u);
    EXPECT_EQ(read.ExcludedFromScanScope.policyValue.size(), 1u);
    const OasSettings defaults;
    EXPECT_EQ(read.UseTrustedZoneSettings.value, defaults.UseTrustedZoneSettings.value);
    EXPECT_EQ(read.UseHeuristicAnalyzer.policyValue, defaults.UseHeuristicAnalyzer.policyValue);
    EXPECT_EQ(read.HeuristicAnalyzerLevel.value, defaults.HeuristicAnalyzerLevel.value);
    EXPECT_FALSE(read.UseNubis.locked || read.UseNubis.value);
}

// Catches a refused blob (a scan-settings record of major 1 or 3, a newer record, no byte
// array, bytes that are no tree) that reads or changes the record.
TEST(OasSettingsBlob, RefusedInputLeavesTheRecord) {
    const auto scanSettingsAt = [](std::uint16_t major) {
        return BlobOf([major](IContainer& c) {
            WriteOasSettings(Sample(), c);
            const auto scope = c.GetArray(Tag{2, L"ScanScope"});
            const auto areas = scope->GetArray(0);
            const auto settings = areas->GetContainer(0)->GetContainer(Tag{4, L"ScanSettings"});
            WriteVersion(*settings, kVersionInfoTag, major, 0);
        });
    };
    const platform::unique_variant scan1 = scanSettingsAt(1);
    const platform::unique_variant scan3 = scanSettingsAt(3);
    const platform::unique_variant newer = BlobOf([](IContainer& c) {
        WriteOasSettings(Sample(), c);
        WriteVersion(c, kVersionInfoTag, 2, 0);
    });
    platform::unique_variant text;
    text->vt = VT_BSTR;
    text->bstrVal = SysAllocString(L"\u041e\u0448\u0438\u0431\u043a\u0430");
    platform::unique_variant garbage;
    ASSERT_TRUE(BinaryToVariant(std::vector<char>{'\x05', '\x00', '\x7f'}, garbage.put()));
    const platform::unique_variant empty;
    const struct {
        const char* label;
        const VARIANT* input;
    } cases[] = {{"scan settings 1.0", scan1.get()}, {"scan settings 3.0", scan3.get()},
                 {"settings 2.0", newer.get()},      {"text", text.get()},
                 {"garbage", garbage.get()},         {"empty", empty.get()}};
    for (const auto& c : cases) {
        OasSettings read = Sample();
        EXPECT_FALSE(VariantToOasSettings(*c.input, read)) << c.label;
        EXPECT_EQ(FormOf(read), FormOf(Sample())) << c.label;
    }
}

// Catches a null area written as something, or *out changed when writing fails.
TEST(OasSettingsBlob, UnwritableRecordGivesFalse) {
    OasSettings broken = Sample();
    broken.ExcludedFromScanScope.value.push_back(nullptr);
    platform::unique_variant blob;
    blob->vt = VT_I4;
    blob->lVal = 5;
    EXPECT_FALSE(OasSettingsToVariant(broken, blob.get()));
    EXPECT_EQ(blob->vt, VT_I4);
    EXPECT_FALSE(OasSettingsToVariant(Sample(), nullptr));
}

}  // namespace
