// The cloud reputation and script checker settings blobs: what they write reads back with every
// policy value and lock flag; stored minors, refused majors with their lines, and inputs that are
// no byte array leave the record as it was.
#include "basalt/serialization/errors.h"
#include "basalt/serialization/stldt_container.h"
#include "basalt/serialization/version.h"
#include "datastruct/variant_helpers.h"
#include "settings/nubis_settings_blob.h"
#include "settings/script_checker_settings_blob.h"

#include "com/owners.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace basalt::Serialization;
using namespace Orvex::Settings;

// Runs the callback on an empty tree, takes the tree's binary form and wraps the bytes as a
// variant, the shape in which the unpacking functions take their input. The EXPECT checks record a
// failure but do not stop, so the caller gets a variant back even when a step failed. Callbacks
// that write a record first and a version second count on the later version replacing the record's
// own.
platform::unique_variant BlobOf(const std::function<void(IContainer&)>& fill) {
    const auto tree = StlDTree::CreateContainer();
    fill(*tree);
    std::vector<char> bytes;
    EXPECT_TRUE(tree->GetBinary(bytes, false));
    platform::unique_variant blob;
    EXPECT_TRUE(BinaryToVariant(bytes, blob.put()));
    return blob;
}

// Turns a record into bytes so that two records can be compared without a comparison operator. The
// check reaches as far as the writer does: a field that the writer left out would go unnoticed
// here. Record is deduced from both arguments, so the writer must take exactly the record's type.
template <class Record>
std::vector<char> FormOf(const Record& record, void (*write)(const Record&, IContainer&)) {
    const auto tree = StlDTree::CreateContainer();
    write(record, *tree);
    std::vector<char> bytes;
    EXPECT_TRUE(tree->GetBinary(bytes, false));
    return bytes;
}

// Where a field gets both values, own and policy differ (7 and 9 for SendTimeOut, own first), so a
// reader that swaps the two slots is caught.
NubisServiceSettings SampleNubis() {
    NubisServiceSettings s;
    s.ActionOnDetect =
        Lockable<ActionTypeEnumeration>(ActionTypeEnumeration{4}, ActionTypeEnumeration{1});
    s.ActionOnDetect.locked = true;
    s.SendTimeOut = Lockable<ULONG>(7, 9);
    s.SendTimeOut.locked = true;
    s.MaxBatchSizeUdp.value = 77;
    s.ConfirmTermsAndConditions.value = true;
    // Cyrillic letters in the own value show a loss when wide text is narrowed to a single-byte
    // form; the one-letter policy value keeps the slots apart.
    s.NubisProxyServer = Lockable<std::wstring>(L"\u043f\u0440\u043e\u043a\u0441\u0438", L"p");
    // The leading zero byte would end the key at once if it were handled as zero-terminated text,
    // and 0xFF shows a sign or character conversion.
    s.NubisProxyKey.value = {0x00, 0xFF, 0x10};
    auto& options = s.ConnectionOptions.value;
    options.ProxyUsage = 2;
    options.DefaultProxy.ProxyServer = L"proxy.local";
    // The largest 16-bit value, which would come back as -1 through a signed 16-bit field.
    options.DefaultProxy.ProxyPort = 65535;
    options.DefaultProxy.ProxyAuth.AuthType = 3;
    options.DefaultProxy.ProxyAuth.AuthUser = L"DOMAIN\\user";
    // Zero bytes in the middle check that the length is stored and not derived from the content.
    options.DefaultProxy.ProxyAuth.AuthPassword = {0x01, 0x00, 0x00, 0x7F};
    // Set in the policy slot alone, so the nested record there differs from the own one and must
    // be stored separately.
    s.ConnectionOptions.policyValue.CacheTimeout = 11;
    return s;
}

SCSettings SampleSc() {
    SCSettings s;
    s.SuspiciousScriptAction = Lockable<LONG>(kScriptActionAllow, kScriptActionBlock);
    s.SuspiciousScriptAction.locked = true;
    s.UseTrustedZoneSettings = Lockable<bool>(false, true);
    s.UseHeuristicAnalyzer.value = false;
    s.HeuristicAnalyzerLevel = Lockable<LONG>(3, 1);
    s.HeuristicAnalyzerLevel.locked = true;
    return s;
}

// Catches a policy value, lock flag or nested field lost on the way.
TEST(ServiceSettingsBlobs, RoundTripEveryValueAndFlag) {
    // The second record is a default one: it shows whether default values are written and read
    // like the others. The list's elements live until the loop ends, so the reference stays valid.
    for (const NubisServiceSettings& written : {SampleNubis(), NubisServiceSettings()}) {
        platform::unique_variant blob;
        ASSERT_TRUE(PackNubisServiceSettings(written, blob.put()));
        EXPECT_EQ(blob->vt, VT_ARRAY | VT_UI1);
        NubisServiceSettings read;
        // The target starts with a flag set that the default record has clear. A reader that skips
        // a stored false would leave it set, and the two forms would differ.
        read.SendTimeOut.locked = true;
        ASSERT_TRUE(UnpackNubisServiceSettings(*blob.get(), read));
        EXPECT_EQ(FormOf(read, &SerializeNubisServiceSettings),
                  FormOf(written, &SerializeNubisServiceSettings));
    }
    for (const SCSettings& written : {SampleSc(), SCSettings()}) {
        platform::unique_variant blob;
        ASSERT_TRUE(ScSettingsToVariant(written, blob.put()));
        SCSettings read;
        read.UseHeuristicAnalyzer.locked = true;
        ASSERT_TRUE(VariantToScSettings(*blob.get(), read));
        EXPECT_EQ(FormOf(read, &WriteScSettings), FormOf(written, &WriteScSettings));
    }
    // With no place for the result the packing functions have to report false instead of writing
    // through the null pointer.
    EXPECT_FALSE(PackNubisServiceSettings(SampleNubis(), nullptr));
    EXPECT_FALSE(ScSettingsToVariant(SampleSc(), nullptr));
}

// Catches a later minor refused, a minor that reads keys it lacks, or fields it lacks reset.
TEST(ServiceSettingsBlobs, StoredMinorsReadWhatTheyHold) {
    // The complete record is stored and then marked 1.9, so the blob differs from a current one in
    // its minor number alone and must be read whole.
    const platform::unique_variant nubis19 = BlobOf([](IContainer& c) {
        SerializeNubisServiceSettings(SampleNubis(), c);
        WriteVersion(c, kVersionInfoTag, 1, 9);
    });
    NubisServiceSettings nubis;
    ASSERT_TRUE(UnpackNubisServiceSettings(*nubis19.get(), nubis));
    EXPECT_EQ(FormOf(nubis, &SerializeNubisServiceSettings),
              FormOf(SampleNubis(), &SerializeNubisServiceSettings));

    // Fields that a blob does not hold are expected to stay as a new record has them.
    const SCSettings defaults;
    // Minor 0 holds the action alone, minor 1 adds the trusted zone field and minor 2 the two
    // heuristic fields. Minor 7 holds the same keys as 2 and stands for a later one.
    const struct {
        std::uint16_t minor;
        bool trustedZoneRead;
        bool heuristicRead;
    } cases[] = {{0, false, false}, {1, true, false}, {2, true, true}, {7, true, true}};
    for (const auto& c : cases) {
        // A 1.0 or 1.1 blob lacks the later keys altogether.
        const platform::unique_variant blob = BlobOf([&c](IContainer& tree) {
            WriteVersion(tree, kVersionInfoTag, 1, c.minor);
            const SCSettings s = SampleSc();
            // Writes a field by hand as an array of own value, policy value and lock flag, in that
            // order. The normal writer cannot serve here because it would put the later keys in
            // too.
            const auto put = [&tree](std::uint32_t id, const wchar_t* name, auto field) {
                const auto items = tree.CreateArray(Tag{id, name}, 3);
                items->Set(0, field.value);
                items->Set(1, field.policyValue);
                items->Set(2, field.locked);
            };
            put(1, L"SuspiciousScriptAction", s.SuspiciousScriptAction);
            if (c.minor >= 1) put(2, L"UseTrustedZoneSettings", s.UseTrustedZoneSettings);
            if (c.minor >= 2) {
                put(3, L"UseHeuristicAnalyzer", s.UseHeuristicAnalyzer);
                put(4, L"HeuristicAnalyzerLevel", s.HeuristicAnalyzerLevel);
            }
        });
        SCSettings read;
        ASSERT_TRUE(VariantToScSettings(*blob.get(), read)) << c.minor;
        const SCSettings expected = SampleSc();
        EXPECT_EQ(read.SuspiciousScriptAction.value, expected.SuspiciousScriptAction.value);
        EXPECT_TRUE(read.SuspiciousScriptAction.locked);
        EXPECT_EQ(read.UseTrustedZoneSettings.policyValue,
                  (c.trustedZoneRead ? expected : defaults).UseTrustedZoneSettings.policyValue)
            << c.minor;
        EXPECT_EQ(read.UseHeuristicAnalyzer.value,
                  (c.heuristicRead ? expected : defaults).UseHeuristicAnalyzer.value)
            << c.minor;
        EXPECT_EQ(read.HeuristicAnalyzerLevel.locked, c.heuristicRead) << c.minor;
    }
}

// Catches a wrong major read, or refused with another source or line than the service names.
TEST(ServiceSettingsBlobs, RefusedMajorsNameTheirLines) {
    // The writer produces a good record and the version is replaced afterwards, so nothing but the
    // major number can cause the refusal. A major above 1 and one below 1 carry different line
    // numbers.
    const struct {
        const char* label;
        std::function<void(IContainer&)> write;
        std::function<void(const IContainer&)> read;
        std::uint16_t major;
        // The line expected inside the error's context, not a line of this test.
        int line;
    } cases[] = {
        {"nubis 2.0", [](IContainer& c) { SerializeNubisServiceSettings(SampleNubis(), c); },
         [](const IContainer& c) {
             NubisServiceSettings r;
             DeserializeNubisServiceSettings(r, c);
         },
         2, 4242},
        {"nubis 0.x", [](IContainer& c) { SerializeNubisServiceSettings(SampleNubis(), c); },
         [](const IContainer& c) {
             NubisServiceSettings r;
             DeserializeNubisServiceSettings(r, c);
         },
         0, 4248},
        {"script 2.0", [](IContainer& c) { WriteScSettings(SampleSc(), c); },
         [](const IContainer& c) {
             SCSettings r;
             DeserializeScSettings(r, c);
         },
         2, 1877},
        {"script 0.x", [](IContainer& c) { WriteScSettings(SampleSc(), c); },
         [](const IContainer& c) {
             SCSettings r;
             DeserializeScSettings(r, c);
         },
         0, 1883},
    };
    for (const auto& c : cases) {
        const auto tree = StlDTree::CreateContainer();
        c.write(*tree);
        // Has to follow the record, which writes its own version. With minor 3 the stored versions
        // are 2.3 and 0.3, so a reader judging by the minor would not refuse them.
        WriteVersion(*tree, kVersionInfoTag, c.major, 3);
        try {
            c.read(*tree);
            ADD_FAILURE() << c.label << " read";
        } catch (const IncompatibleVersionError& e) {
            EXPECT_EQ(std::string(e.context()->file()), "settings/task_settings_ser") << c.label;
            EXPECT_EQ(e.context()->line(), c.line) << c.label;
        }
    }
}

// Catches a refused input (a refused major, a text as the node puts for unloaded settings, an
// empty VARIANT, bytes that are no tree) that changes the record.
TEST(ServiceSettingsBlobs, RefusedInputLeavesTheRecord) {
    platform::unique_variant text;
    text.get()->vt = VT_BSTR;
    text.get()->bstrVal =
        SysAllocString(L"\u041d\u0435 \u0443\u0434\u0430\u043b\u043e\u0441\u044c");
    platform::unique_variant empty;
    platform::unique_variant garbage;
    // This is a proper byte array, so it passes a check of the variant type and has to be refused
    // when the bytes are parsed.
    ASSERT_TRUE(BinaryToVariant(std::vector<char>{'\x05', '\x00', '\x07'}, garbage.put()));
    const platform::unique_variant nubis2 = BlobOf([](IContainer& c) {
        SerializeNubisServiceSettings(NubisServiceSettings(), c);
        WriteVersion(c, kVersionInfoTag, 2, 0);
    });
    // A nested record of a refused major fails the whole read.
    const platform::unique_variant nestedAuth = BlobOf([](IContainer& c) {
        SerializeNubisServiceSettings(NubisServiceSettings(), c);
        // Element 0 of the field's array is the own value; from there the path leads down to the
        // sign-in record. The outer version stays valid, so the reader meets the bad one after it
        // has begun on the content.
        const auto field = c.GetArray(Tag{14, L"ConnectionOptions"});
        const auto auth = field->GetContainer(0)
                              ->GetContainer(Tag{2, L"DefaultProxy"})
                              ->GetContainer(Tag{3, L"ProxyAuth"});
        WriteVersion(*auth, kVersionInfoTag, 3, 0);
    });
    const platform::unique_variant sc0 = BlobOf([](IContainer& c) {
        WriteScSettings(SCSettings(), c);
        WriteVersion(c, kVersionInfoTag, 0, 2);
    });
    // Both readers get the whole list, including blobs made for the other record. The index
    // printed on failure follows this order, from 0 for the text to 5 for the script blob.
    const VARIANT* inputs[] = {text.get(),   empty.get(),      garbage.get(),
                               nubis2.get(), nestedAuth.get(), sc0.get()};
    int index = 0;
    for (const VARIANT* input : inputs) {
        // A filled record is the target because the blobs hold default ones: a field taken over
        // before the refusal would change the sample's form.
        NubisServiceSettings nubis = SampleNubis();
        EXPECT_FALSE(UnpackNubisServiceSettings(*input, nubis)) << index;
        EXPECT_EQ(FormOf(nubis, &SerializeNubisServiceSettings),
                  FormOf(SampleNubis(), &SerializeNubisServiceSettings))
            << index;
        SCSettings sc = SampleSc();
        EXPECT_FALSE(VariantToScSettings(*input, sc)) << index;
        EXPECT_EQ(FormOf(sc, &WriteScSettings), FormOf(SampleSc(), &WriteScSettings)) << index;
        ++index;
    }
}

}  // namespace
