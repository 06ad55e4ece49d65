// The migrators of both formats: the choice by namespace, the result texts, what each format
// offers for import, templates of each kind, and the composed messages of a failed conversion.
#include "settings_export/settings_migrator.h"

#include "conversion_support.h"
#include "document_support.h"

#include "basalt/serialization/stldt_container.h"
#include "product_error/product_error.h"
#include "settings/app_settings_v6_ser.h"
#include "settings/scan_security_level.h"
#include "settings/scan_settings_ser.h"
#include "settings/settings_holder_factory.h"
#include "settings/task_settings_ser.h"
#include "settings/task_settings_v6_ser.h"
#include "settings_export/msxml_wrapper.h"
#include "settings_export/settings_document.h"
#include "settings_export/settings_v6_conversion.h"
#include "settings_export/testing/conversion_seam.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace S = Orvex::Settings;
namespace V6 = Orvex::Settings::Version6;
using Orvex::ProductError;
using settings_export_test::Locked;
using settings_export_test::ServiceBytes;

// Requires the exact code, the exact description and the module's file text. An exception of
// another type is not caught here and fails the test by itself.
void ExpectProductError(const std::function<void()>& run, int code, const std::string& message) {
    try {
        run();
        // Reached when run returns normally, so a missing error is reported instead of passing
        // unnoticed.
        ADD_FAILURE() << "no error";
    } catch (const ProductError& e) {
        EXPECT_EQ(e.context()->code(), static_cast<std::uint32_t>(code));
        EXPECT_EQ(e.context()->description(), message);
        EXPECT_STREQ(e.context()->file(), "common\\settings_export\\migrate");
    }
}

// A record written in plain form into an element of a fresh document, for a migrator to read.
class PlainRecord {
public:
    // Writes the record once, under an element named Rec. The document stays with the object, so
    // the same record can be read for several migrations.
    template <class Record>
    explicit PlainRecord(const Record& record)
        : document_(settings_export_test::LoadDocument(L"<root/>")),
          root_(settings_export_test::RootOf(*document_)) {
        S::RecordCodec<Record>::Write(record, *Orvex::CreateOutputChildContainer(*root_, L"Rec"),
                                      S::SettingsForm::kPlain);
    }
    // Opens a new reading container on each call and keeps it in input_, so the reference stays
    // valid until the next call or the end of the object. This lets callers pass the result
    // straight into a migrator.
    const basalt::Serialization::IContainer& container() {
        input_ = Orvex::GetInputChildContainer(*root_, L"Rec");
        return *input_;
    }

private:
    // root_ is initialised from document_, so their order must not change.
    platform::com_ptr<IXMLDOMDocument> document_;
    Orvex::MSXmlElementWrapperPtr root_;
    boost::shared_ptr<const basalt::Serialization::IContainer> input_;
};

// Reverses what MigrateTemplate stores: the bytes are a serialized tree holding a record in plain
// form. The record is value-initialised, so no indeterminate field can reach a comparison.
template <class Record>
Record FromTree(const std::vector<unsigned char>& bytes) {
    const auto tree = basalt::Serialization::StlDTree::CreateContainerFromRange(
        bytes.data(), bytes.data() + bytes.size());
    Record record{};
    S::RecordCodec<Record>::Read(record, *tree, S::SettingsForm::kPlain);
    return record;
}

// Catches a namespace compared ignoring case or by prefix.
TEST(SettingsMigrator, ChosenByTheExactNamespace) {
    // The factory returns a base pointer, so the dynamic type is what shows which migrator was
    // chosen.
    const auto current = Orvex::CreateSettingsMigrator(Orvex::SettingsDocument::kNamespace80);
    EXPECT_NE(dynamic_cast<Orvex::SettingsMigrator*>(current.get()), nullptr);
    const auto previous = Orvex::CreateSettingsMigrator(Orvex::SettingsDocument::kNamespace60);
    EXPECT_NE(dynamic_cast<Orvex::SettingsMigratorV6*>(previous.get()), nullptr);

    // Three near misses: the same letters in upper case, the right text with one more character,
    // and an empty text. None may fall back to a default migrator.
    const std::wstring upper = L"URN:VELTRONALAB.COM/PRODUCTS/TARVO/8.0/EXPORT/SETTINGS";
    for (const std::wstring& ns :
         {upper, std::wstring(Orvex::SettingsDocument::kNamespace80) + L"/", std::wstring()}) {
        // Narrowing unit by unit keeps the text only for ASCII characters, which is enough for a
        // trace label.
        SCOPED_TRACE(std::string(ns.begin(), ns.end()));
        ExpectProductError([&] { Orvex::CreateSettingsMigrator(ns); }, 20, "Unknown XML namespace");
    }
}

// Catches a code given the text of its neighbour, and 9 taken as a known code.
TEST(SettingsMigrator, ResultTexts) {
    // The index is the code, so an entry added or removed shifts all that follow. Code 10 has a
    // text of its own although 9 does not, so a simple upper bound on known codes would be wrong.
    const char* texts[] = {
        "Migration is OK",
        "Migration error: MigrationFailed",
        "Migration error: SettingsNotFound",
        "Migration error: SettingsTypeMismatch",
        "Migration error: DEBUG_MethodIsNotChecked",
        "Migration error: MethodIsNotImplemented",
        "Migration error: MethodUsageDeprecated",
        "Migration error: MethodUsageDestricted",
        "Migration error: NotOrvex6Policy",
        "Migration error: Unknown error9",
        "Migration error: InputPointersAreZero",
        "Migration error: Unknown error11",
    };
    for (int code = 0; code <= 11; ++code) EXPECT_EQ(Orvex::MigrationResultText(code), texts[code]);
    // The largest int shows that an unknown number is appended in full.
    EXPECT_EQ(Orvex::MigrationResultText(2147483647), "Migration error: Unknown error2147483647");
}

// Catches the host-blocking section or the integrity task offered by the previous format, and the
// integrity task's id compared as text.
TEST(SettingsMigrator, WhatEachFormatOffers) {
    const Orvex::SettingsMigrator current;
    const Orvex::SettingsMigratorV6 previous;
    // The range goes past the real sections on purpose. Support is a filter that drops section 5
    // in the old format and nothing else; ids without a holder are refused later, by the
    // factories.
    for (int section = 0; section <= 10; ++section) {
        EXPECT_TRUE(current.IsSectionSupported(section)) << section;
        EXPECT_EQ(previous.IsSectionSupported(section), section != 5) << section;
    }
    // The reserved id, written as a value: fifteen zero bytes and a final 0x0A. The next one
    // differs in the last byte alone, so a check that looks at part of the id would fail.
    const GUID integrity = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0x0A}};
    const GUID other = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0x0B}};
    const GUID random = {0x12345678, 0x9ABC, 0xDEF0, {1, 2, 3, 4, 5, 6, 7, 8}};
    EXPECT_TRUE(current.IsTaskSupported(integrity));
    EXPECT_FALSE(previous.IsTaskSupported(integrity));
    EXPECT_TRUE(previous.IsTaskSupported(other));
    EXPECT_TRUE(previous.IsTaskSupported(random));
}

// Catches a NetApp template refused by the current format or accepted by the previous one, and a
// template record that does not survive the in-memory tree.
TEST(SettingsMigrator, TemplatesOfEachKind) {
    S::NetAppScanSettings netapp;
    netapp.ScanType = 3;
    netapp.ExcludeMasks = {L"*.bak"};
    PlainRecord netapp_record(netapp);
    // The output starts non-empty, so a migrator that appends instead of replacing would leave 1,
    // 2, 3 in front of the tree and the decoding would not give the record back.
    std::vector<unsigned char> bytes{1, 2, 3};
    Orvex::SettingsMigrator().MigrateTemplate(0x201, netapp_record.container(), bytes);
    EXPECT_TRUE(FromTree<S::NetAppScanSettings>(bytes) == netapp);

    S::OdsScanSettings ods;
    ods.ScanType.value = 4;
    ods.ScanExtensionMasks.value = {L"*.doc"};
    PlainRecord ods_record(ods);
    Orvex::SettingsMigrator().MigrateTemplate(0x2001, ods_record.container(), bytes);
    // Records with lockable fields are compared through their service form, which covers more than
    // the own values.
    EXPECT_EQ(ServiceBytes(FromTree<S::OdsScanSettings>(bytes)), ServiceBytes(ods));

    // A marker for the output: a refused template must leave the caller's bytes as they were. It
    // is put back before each type, so one case cannot hide another.
    const std::vector<unsigned char> kept{7};
    for (const int type : {0x201, 0x1002, 0x4001, 0}) {
        SCOPED_TRACE(type);
        bytes = kept;
        ExpectProductError(
            [&] {
                // The same NetApp record is passed for all four types, because the type alone has
                // to decide the refusal.
                Orvex::SettingsMigratorV6().MigrateTemplate(type, netapp_record.container(), bytes);
            },
            4, "Only OAS and ODS settings templates are supported");
        EXPECT_EQ(bytes, kept);
    }
    // The current format accepts 0x201, yet its neighbour 0x202 is refused with the same text.
    ExpectProductError(
        [&] { Orvex::SettingsMigrator().MigrateTemplate(0x202, netapp_record.container(), bytes); },
        4, "Only OAS and ODS settings templates are supported");
}

// Catches a previous-version template stored unconverted or converted with the other rule.
TEST(SettingsMigrator, PreviousVersionTemplatesAreConverted) {
    V6::OasScanSettings oas;
    // The own value is 1 and the lock carries 4. If the lock leaked through the plain form, the
    // result would show 4 instead of 1.
    oas.ScanType = Locked<LONG>(1, 4);
    oas.ExcludeThreats.value = {L"Hoax.*"};
    ASSERT_EQ(S::ScanSettingsSecurityLevel(oas), S::kSecurityLevelCustom);
    PlainRecord oas_record(oas);
    std::vector<unsigned char> bytes;
    Orvex::SettingsMigratorV6().MigrateTemplate(0x1001, oas_record.container(), bytes);
    // The plain form carries the own value alone.
    V6::OasScanSettings read = oas;
    // Repeats by hand what writing and reading in plain form does to the field: the own value
    // stays and the lock is gone. Converting this copy gives the expected record.
    read.ScanType = S::Lockable<LONG>(1);
    S::OasScanSettings want;
    Orvex::ConvertScanSettingsV6(read, want);
    EXPECT_EQ(ServiceBytes(FromTree<S::OasScanSettings>(bytes)), ServiceBytes(want));
    // Checked apart from the conversion function, which also supplied the expectation above.
    EXPECT_EQ(FromTree<S::OasScanSettings>(bytes).ScanType, 1);

    V6::OdsScanSettings ods;
    // A record equal to a predefined level must become the current version's level of the same
    // number, so the expectation is built from that level directly.
    S::ApplyScanSettingsSecurityLevel(ods, 3);
    PlainRecord ods_record(ods);
    Orvex::SettingsMigratorV6().MigrateTemplate(0x2001, ods_record.container(), bytes);
    S::OdsScanSettings ods_want;
    S::ApplyScanSettingsSecurityLevel(ods_want, 3);
    EXPECT_EQ(ServiceBytes(FromTree<S::OdsScanSettings>(bytes)), ServiceBytes(ods_want));
}

// Catches a message composed with the wrong words, blanks or number, and a failure reported as a
// holder.
TEST(SettingsMigrator, FailedConversionsComposeTheirMessages) {
    // Both conversions are replaced by functions that just return a code and leave the output
    // holder unset. The setters return the function that was in place, which is kept to be put
    // back below. Code 9 has no text of its own and 3 has one, so both kinds of message are
    // composed.
    const auto app = Orvex::testing::SetAppConversion([](const auto&, auto&) { return 9; });
    const auto task = Orvex::testing::SetTaskConversion([](const auto&, auto&) { return 3; });
    PlainRecord backup(V6::BackupSettings{});
    ExpectProductError(
        [&] { Orvex::SettingsMigratorV6().MigrateAppSettings(3, backup.container()); }, 20,
        "Migration error: Unknown error9 while processing app settings, section = 3");
    // 4097 is 0x1001; the message has to print the type in decimal.
    PlainRecord oas(V6::OasSettings{});
    ExpectProductError(
        [&] { Orvex::SettingsMigratorV6().MigrateTaskSettings(4097, oas.container()); }, 20,
        "Migration error: SettingsTypeMismatch while processing task settings, type = 4097");
    // The replacement is global to the process, so it has to be undone before the checks below and
    // before other tests run.
    Orvex::testing::SetAppConversion(app);
    Orvex::testing::SetTaskConversion(task);

    // With the real conversion, the same inputs give current holders.
    const auto section = Orvex::SettingsMigratorV6().MigrateAppSettings(3, backup.container());
    // Fatal, because the next line dereferences the holder.
    ASSERT_TRUE(section);
    EXPECT_EQ(section->GetSection(), 3);
    const auto oas_holder = Orvex::SettingsMigratorV6().MigrateTaskSettings(4097, oas.container());
    ASSERT_TRUE(oas_holder);
    EXPECT_NE(dynamic_cast<S::TaskSettingsHolder<S::OasSettings>*>(oas_holder.get()), nullptr);
}

// Catches ids outside a format's holders accepted, and the factories' codes replaced.
TEST(SettingsMigrator, HolderFactoriesRefuseUnknownIds) {
    // One record serves all four calls: the id has to be refused whatever the content is.
    PlainRecord backup(V6::BackupSettings{});
    auto code_of = [](const std::function<void()>& run) {
        try {
            run();
        } catch (const ProductError& e) {
            return static_cast<int>(e.context()->code());
        }
        // No error gives 0, which matches neither 504 nor 101, so an accepted id fails the
        // comparison.
        return 0;
    };
    // Section 10 passes IsSectionSupported, so this refusal comes from the holder factory, and its
    // own code 504 must arrive unchanged instead of the migrator's 20.
    EXPECT_EQ(
        code_of([&] { Orvex::SettingsMigrator().MigrateAppSettings(10, backup.container()); }),
        504);
    EXPECT_EQ(
        code_of([&] { Orvex::SettingsMigratorV6().MigrateAppSettings(9, backup.container()); }),
        504);
    EXPECT_EQ(
        code_of([&] { Orvex::SettingsMigrator().MigrateTaskSettings(0, backup.container()); }),
        101);
    // Type 0x201 has a holder in the current version but none in the previous one.
    EXPECT_EQ(code_of([&] {
                  Orvex::SettingsMigratorV6().MigrateTaskSettings(0x201, backup.container());
              }),
              101);
}

}  // namespace
