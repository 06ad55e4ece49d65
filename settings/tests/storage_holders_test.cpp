// The holders of the quarantine and backup storage sections, current and previous version: both
// stored forms written and read back through every container, the version checks of their
// readers, and the written shape.
#include "settings_test_support.h"

#include "basalt/serialization/errors.h"
#include "basalt/serialization/tag.h"
#include "basalt/serialization/version.h"
#include "settings/app_settings_ser.h"
#include "settings/app_settings_v6_ser.h"
#include "settings/settings_holder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using namespace basalt::Serialization;
using namespace Orvex::Settings;
using settings_testing::kContainerKinds;
using settings_testing::kForms;

// Every field with own value, policy value and flag away from the defaults.
template <class Record>
Record Sample() {
    Record r;
    const auto set = [](auto& field, auto own, auto imposed) {
        field.value = own;
        field.policyValue = imposed;
        field.locked = true;
    };
    set(r.StorePath, std::wstring(L"%ZELKTarvoAPPDATA%\\\u0425\u0440\u0430\u043d\\"),
        std::wstring(L"D:\\Q\\"));
    set(r.CheckSizeLimit, true, false);
    set(r.SizeLimit, ULONG{4000000000u}, ULONG{7});
    set(r.CheckFreeSpaceThreshold, false, true);
    set(r.FreeSpaceThreshold, ULONG{12}, ULONG{13});
    if constexpr (requires { r.ScanAfterUpdate; }) set(r.ScanAfterUpdate, false, true);
    set(r.RestorePath, std::wstring(L"%TEMP%\\r"), std::wstring());
    r.CheckSizeLimit.locked = false;
    return r;
}

// Calls check(label, read field, written field) for every field of a storage record.
template <class Record, class Check>
void EachField(const Record& read, const Record& written, Check check) {
    check("StorePath", read.StorePath, written.StorePath);
    check("CheckSizeLimit", read.CheckSizeLimit, written.CheckSizeLimit);
    check("SizeLimit", read.SizeLimit, written.SizeLimit);
    check("CheckFreeSpaceThreshold", read.CheckFreeSpaceThreshold, written.CheckFreeSpaceThreshold);
    check("FreeSpaceThreshold", read.FreeSpaceThreshold, written.FreeSpaceThreshold);
    if constexpr (requires { read.ScanAfterUpdate; }) {
        check("ScanAfterUpdate", read.ScanAfterUpdate, written.ScanAfterUpdate);
    }
    check("RestorePath", read.RestorePath, written.RestorePath);
}

template <class Holder>
void Write(const Holder& holder, IContainer& c, SettingsForm form) {
    if (form == SettingsForm::kPlain) {
        holder.WritePlainSettings(c);
    } else {
        holder.WriteSettings(c);
    }
}

template <class Holder>
void Read(Holder& holder, const IContainer& c, SettingsForm form) {
    if (form == SettingsForm::kPlain) {
        holder.ReadPlainSettings(c);
    } else {
        holder.ReadSettings(c);
    }
}

// The plain form keeps the own values and clears policy values and flags; the service form
// keeps all three. Catches a field left out or under another key, a policy value kept by the
// plain reader, and a path expanded on the way.
template <class Holder>
void ExpectRoundTrip() {
    using Record = typename Holder::RecordType;
    const Holder source(Sample<Record>());
    for (const auto& kind : kContainerKinds) {
        for (const SettingsForm form : kForms) {
            SCOPED_TRACE(std::string(kind.label) + ", " + settings_testing::FormLabel(form));
            const auto c = kind.carry([&](IContainer& w) { Write(source, w, form); });
            Holder read;
            Read(read, *c, form);
            EachField(read.record(), source.record(),
                      [&](const char* label, const auto& got, const auto& put) {
                          EXPECT_TRUE(got.value == put.value) << label;
                          if (form == SettingsForm::kService) {
                              EXPECT_TRUE(got.policyValue == put.policyValue) << label;
                              EXPECT_EQ(put.locked, got.locked) << label;
                          } else {
                              EXPECT_TRUE(got.policyValue == decltype(got.policyValue){}) << label;
                              EXPECT_FALSE(got.locked) << label;
                          }
                      });
        }
    }
}

TEST(StorageHolders, BothFormsRoundTripThroughEveryContainer) {
    {
        SCOPED_TRACE("quarantine");
        ExpectRoundTrip<AppSettingsHolder<QuarantineSettings>>();
    }
    {
        SCOPED_TRACE("backup");
        ExpectRoundTrip<AppSettingsHolder<BackupSettings>>();
    }
    {
        SCOPED_TRACE("version-6 quarantine");
        ExpectRoundTrip<Version6::AppSettingsHolder<Version6::QuarantineSettings>>();
    }
    {
        SCOPED_TRACE("version-6 backup");
        ExpectRoundTrip<Version6::AppSettingsHolder<Version6::BackupSettings>>();
    }
}

struct VersionCase {
    const char* label;
    void (*run)(SettingsForm, std::uint16_t major, std::string& file, std::int32_t& line,
                bool& unchanged);
    SettingsForm form;
    const char* file;
    std::int32_t newer_line;
    std::int32_t zero_line;
};

// Writes the holder's form with the major replaced, reads it into a holder with a changed
// record, and reports the error's source and line and whether the record stayed.
template <class Holder>
void ReadWithMajor(SettingsForm form, std::uint16_t major, std::string& file, std::int32_t& line,
                   bool& unchanged) {
    using Record = typename Holder::RecordType;
    const auto c = settings_testing::ThroughTree([&](IContainer& w) {
        Write(Holder(), w, form);
        WriteVersion(w, kVersionInfoTag, major, 0);
    });
    Holder holder(Sample<Record>());
    try {
        Read(holder, *c, form);
        ADD_FAILURE() << "read major " << major;
    } catch (const IncompatibleVersionError& e) {
        file = e.context()->file();
        line = e.context()->line();
    }
    unchanged = holder.record().SizeLimit.value == Sample<Record>().SizeLimit.value &&
                holder.record().SizeLimit.locked;
}

// Catches a reader that accepts another major, names another source, or gives the two cases
// one line; and a failed read that changes the record.
TEST(StorageHolders, ReadersRejectOtherMajorsWithTheirLines) {
    const VersionCase cases[] = {
        {"quarantine, plain", ReadWithMajor<AppSettingsHolder<QuarantineSettings>>,
         SettingsForm::kPlain, "settings\\app_settings_ser", 356, 362},
        {"backup, plain", ReadWithMajor<AppSettingsHolder<BackupSettings>>, SettingsForm::kPlain,
         "settings\\app_settings_ser", 457, 463},
        {"version-6 quarantine, plain",
         ReadWithMajor<Version6::AppSettingsHolder<Version6::QuarantineSettings>>,
         SettingsForm::kPlain, "settings\\app_settings_v6_ser", 365, 371},
        {"version-6 quarantine, service",
         ReadWithMajor<Version6::AppSettingsHolder<Version6::QuarantineSettings>>,
         SettingsForm::kService, "settings\\app_settings_v6_ser", 365, 371},
        {"version-6 backup, plain",
         ReadWithMajor<Version6::AppSettingsHolder<Version6::BackupSettings>>, SettingsForm::kPlain,
         "settings\\app_settings_v6_ser", 466, 472},
        {"version-6 backup, service",
         ReadWithMajor<Version6::AppSettingsHolder<Version6::BackupSettings>>,
         SettingsForm::kService, "settings\\app_settings_v6_ser", 466, 472},
    };
    for (const VersionCase& c : cases) {
        for (const std::uint16_t major : {std::uint16_t{2}, std::uint16_t{0}}) {
            SCOPED_TRACE(testing::Message() << c.label << ", major " << major);
            std::string file;
            std::int32_t line = 0;
            bool unchanged = false;
            c.run(c.form, major, file, line, unchanged);
            EXPECT_EQ(c.file, file);
            EXPECT_EQ(major == 0 ? c.zero_line : c.newer_line, line);
            EXPECT_TRUE(unchanged);
        }
    }
}

// Backup writes six fields with RestorePath at 6, quarantine seven with RestorePath at 7 (the tree
// finds an element by its ordinal); paths go as stored. Catches the quarantine's layout used for
// backup.
TEST(StorageHolders, WrittenShape) {
    const auto backup = settings_testing::ThroughTree([](IContainer& w) {
        Version6::AppSettingsHolder<Version6::BackupSettings>().WritePlainSettings(w);
    });
    const auto quarantine = settings_testing::ThroughTree(
        [](IContainer& w) { AppSettingsHolder<QuarantineSettings>().WritePlainSettings(w); });
    EXPECT_TRUE(backup->HasElement(Tag{6, L"RestorePath"}));
    EXPECT_FALSE(backup->HasElement(Tag{7, L"RestorePath"}));
    EXPECT_TRUE(quarantine->HasElement(Tag{6, L"ScanAfterUpdate"}));
    EXPECT_TRUE(quarantine->HasElement(Tag{7, L"RestorePath"}));
    std::wstring path;
    quarantine->Get(Tag{1, L"StorePath"}, path);
    EXPECT_EQ(L"%ZELKTarvoAPPDATA%\\Quarantine\\", path);
    VersionInfo version;
    ReadVersion(*backup, kVersionInfoTag, version.major, version.minor);
    EXPECT_EQ(1, version.major);
    EXPECT_EQ(0, version.minor);
}

}  // namespace
