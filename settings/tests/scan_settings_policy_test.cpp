// The scan-settings policy of on-demand tasks: each minor's fields, the refused majors with their
// lines, the optional marks of a field, and the byte-array carrier.
#include "settings/scan_settings_policy.h"

#include "policy_form_writer.h"
#include "policy_keys.h"

#include "basalt/serialization/errors.h"
#include "basalt/serialization/stldt_container.h"
#include "basalt/serialization/tag.h"
#include "datastruct/variant_helpers.h"

#include "com/owners.h"
#include "com/variant.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using namespace basalt::Serialization;
using namespace Orvex::Settings;
using namespace settings_testing;

// Major and minor are passed through unchecked, so one helper builds both the records the reader
// accepts, 1.0 to 1.3, and those it must refuse, such as 2.0 or 0.3.
boost::shared_ptr<IContainer> PolicyForm(const ScanSettingsPolicy& policy, std::uint16_t major,
                                         std::uint16_t minor) {
    // StlDTree keeps the form in memory, so Bytes can later ask the same container for its binary
    // image.
    const auto container = StlDTree::CreateContainer();
    PutPolicy(*container, policy, OdsPolicyKeys(), major, minor);
    return container;
}

// The cast is to a reference, so a container without binary support throws std::bad_cast here. A
// failed GetBinary only records a test failure, and the function still returns whatever bytes
// holds.
std::vector<char> Bytes(const IContainer& container) {
    std::vector<char> bytes;
    EXPECT_TRUE(dynamic_cast<const IGetBinarySupport&>(container).GetBinary(bytes, false));
    return bytes;
}

}  // namespace

// Each minor reads its own fields and leaves the later ones at their defaults.
TEST(ScanSettingsPolicy, FieldsByMinor) {
    const auto keys = OdsPolicyKeys();
    // Asserted because the checks below loop over keys: a shortened table would make them pass
    // while comparing less. A field added to the table needs this count raised with it.
    ASSERT_EQ(keys.size(), 41u);
    const ScanSettingsPolicy sample = PolicySample(keys);
    const ScanSettingsPolicy defaults;
    for (std::uint16_t minor = 0; minor <= 3; ++minor) {
        // A fresh target for each minor, so a value read in an earlier round cannot pass for one
        // read in this round.
        ScanSettingsPolicy read;
        DeserializeScanSettingsPolicy(read, *PolicyForm(sample, 1, minor));
        for (const auto& key : keys) {
            // A key with since_minor 2 must still hold its default after minors 0 and 1, and the
            // sample's value after minors 2 and 3.
            const bool expected_read = key.since_minor <= minor;
            EXPECT_TRUE(key.same(read, expected_read ? sample : defaults))
                << "minor " << minor << ", key " << key.id;
        }
    }
}

// The refused majors name the reader's file and their own lines; the target stays as it was.
TEST(ScanSettingsPolicy, RefusedMajors) {
    struct Case {
        std::uint16_t major;
        std::uint16_t minor;
        std::int32_t line;
    };
    const Case cases[] = {{2, 0, 1663}, {3, 1, 1663}, {0, 0, 1669}, {0, 3, 1669}};
    const auto keys = OdsPolicyKeys();
    const ScanSettingsPolicy start = PolicySample(keys);
    for (const Case& c : cases) {
        // The target starts as the sample while the record holds defaults, so a field overwritten
        // before the version is checked differs in the comparison below.
        ScanSettingsPolicy read = start;
        try {
            DeserializeScanSettingsPolicy(read,
                                          *PolicyForm(ScanSettingsPolicy{}, c.major, c.minor));
            ADD_FAILURE() << "major " << c.major << " read";
        } catch (const IncompatibleVersionError& e) {
            EXPECT_STREQ(e.context()->file(), "settings/policy_ser");
            EXPECT_EQ(e.context()->line(), c.line) << "major " << c.major;
        }
        // Outside the try block, so the fields are compared whether the read threw or not.
        for (const auto& key : keys) EXPECT_TRUE(key.same(read, start)) << "key " << key.id;
    }
}

// A field without its mandatory flag still gives its value, lock mark and names.
TEST(ScanSettingsPolicy, FieldWithoutMandatoryFlag) {
    const auto container = PolicyForm(ScanSettingsPolicy{}, 1, 3);
    const Tag tag{17, L"SizeLimit"};
    const auto field = container->CreateContainer(tag);
    // The value and its mandatory flag share one array, value first; the lock mark and the two
    // names are separate elements beside it with ids 2 to 4.
    const auto pair = field->CreateArray(kValTag, 2);
    pair->Set(0, static_cast<ULONG>(4096));
    pair->Set(1, false);
    field->Put(Tag{2, L"VLPRSS_ValLck"}, true);
    field->Put(Tag{3, L"VLPRSS_ValLckPolicy"}, std::wstring(L"Политика"));
    field->Put(Tag{4, L"VLPRSS_ValLckGroup"}, std::wstring(L"Группа"));
    ScanSettingsPolicy read;
    DeserializeScanSettingsPolicy(read, *container);
    EXPECT_EQ(read.SizeLimit.value, 4096u);
    EXPECT_FALSE(read.SizeLimit.mandatory);
    EXPECT_TRUE(read.SizeLimit.valueLocked);
    EXPECT_EQ(read.SizeLimit.lockPolicy, L"Политика");
    EXPECT_EQ(read.SizeLimit.lockGroup, L"Группа");
}

// Only a byte array carries the policy; other VARIANTs and damaged bytes leave it unchanged.
TEST(ScanSettingsPolicy, FromVariant) {
    const auto keys = OdsPolicyKeys();
    const ScanSettingsPolicy sample = PolicySample(keys);
    // Not const, because the same buffer is halved further down to make the damaged case.
    std::vector<char> bytes = Bytes(*PolicyForm(sample, 1, 3));

    platform::unique_variant carried;
    ASSERT_TRUE(BinaryToVariant(bytes, carried.get()));
    ScanSettingsPolicy read;
    EXPECT_TRUE(ScanSettingsPolicyFromVariant(*carried.get(), read));
    for (const auto& key : keys) EXPECT_TRUE(key.same(read, sample)) << "key " << key.id;

    const ScanSettingsPolicy defaults;
    platform::unique_variant empty;
    platform::unique_variant text;
    text.get()->vt = VT_BSTR;
    text.get()->bstrVal = SysAllocString(L"policy");
    platform::unique_variant number;
    number.get()->vt = VT_I4;
    number.get()->lVal = 1;
    platform::unique_variant damaged;
    // Still a well-formed byte-array VARIANT, so the type check lets it through and the failure
    // has to come from reading the contents. The carried variant has already been read by now.
    bytes.resize(bytes.size() / 2);
    ASSERT_TRUE(BinaryToVariant(bytes, damaged.get()));
    // These bytes are whole but of major 2: the version error that RefusedMajors expects from the
    // reader has to come out here as a false result.
    platform::unique_variant refused;
    ASSERT_TRUE(BinaryToVariant(Bytes(*PolicyForm(sample, 2, 0)), refused.get()));
    const VARIANT* others[] = {empty.get(), text.get(), number.get(), damaged.get(), refused.get()};
    for (const VARIANT* other : others) {
        // Declared inside the loop so that a field changed by one VARIANT is not blamed on the
        // next.
        ScanSettingsPolicy unchanged;
        EXPECT_FALSE(ScanSettingsPolicyFromVariant(*other, unchanged)) << "vt " << other->vt;
        for (const auto& key : keys) EXPECT_TRUE(key.same(unchanged, defaults)) << key.id;
    }
}
