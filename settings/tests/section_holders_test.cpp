// The holders of the quarantine, backup and host-blocking sections, current and previous version:
// both stored forms written and read back through every container, the version checks of their
// readers, and the written shape.
#include "settings_test_support.h"

#include "basalt/serialization/errors.h"
#include "basalt/serialization/tag.h"
#include "basalt/serialization/version.h"
#include "settings/app_settings_ser.h"
#include "settings/app_settings_v6_ser.h"
#include "settings/settings_holder.h"

#include <boost/smart_ptr/make_shared.hpp>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using namespace basalt::Serialization;
using namespace Orvex::Settings;
using settings_testing::kContainerKinds;
using settings_testing::kForms;
using settings_testing::Read;
using settings_testing::Write;

// Fills all three parts of a lockable setting. The flag is set to true on every call, so a sample
// that needs an unlocked field has to clear that flag afterwards. Both values are deduced
// separately, which is why callers spell out types such as ULONG{3} or std::wstring(L"x").
const auto kSet = [](auto& field, auto own, auto imposed) {
    field.value = own;
    field.policyValue = imposed;
    field.locked = true;
};

// Tells host-blocking records from storage records by the presence of ExcludeHostsList. Sample and
// EachField each have a constrained and an unconstrained overload; for a record with the list the
// constrained one is preferred, so both record versions are routed without being named.
template <class Record>
concept HostBlocking = requires(Record r) {
    r.ExcludeHostsList;
};

// Filter is a template parameter because the current and the version-6 record each supply their
// own list element type. Every call allocates a new filter, so two samples share no filter objects
// and comparing their lists has to go by content, not by pointer.
template <class Filter>
boost::shared_ptr<Filter> MakeFilter(const wchar_t* mask, const char* start) {
    auto filter = boost::make_shared<Filter>();
    filter->HostNameMask = mask;
    filter->StartIPAddress = start;
    filter->FinishIPAddress = "10.0.0.255";
    return filter;
}

// Every field with own value, policy value and flag away from the defaults.
template <HostBlocking Record>
Record Sample() {
    using Filter = typename decltype(Record().ExcludeHostsList.value)::value_type::element_type;
    using Filters = decltype(Record().ExcludeHostsList.value);
    using Bytes = std::vector<unsigned char>;
    Record r;
    kSet(r.Enabled, true, false);
    // 4000000000 lies above 2147483647, the largest signed 32-bit value, so a conversion that
    // limits the number to the signed range shows up as a difference.
    kSet(r.AttemptsThreshold, ULONG{4000000000u}, ULONG{3});
    kSet(r.AutoBlockEnabled, false, true);
    kSet(r.AutoBlockPeriod, ULONG{61}, ULONG{62});
    kSet(r.ExecActionEnabled, true, true);
    // Mixes a space, Cyrillic letters and a percent-delimited name, so loss of non-ASCII text or
    // expansion of %HOST% would change the value.
    kSet(r.ExecActionCommandLine, std::wstring(L"cmd /c \u0431\u043b\u043e\u043a %HOST%"),
         std::wstring(L"x"));
    kSet(r.ExecActionImpersonationLogin, std::wstring(L"DOMAIN\\svc"), std::wstring());
    // The zero bytes at both ends and the 0xFF expose handling as text: stopping at the first zero
    // would leave nothing of the four bytes. The policy value is empty, so the service form
    // carries a filled and an empty byte string in one field.
    kSet(r.ExecActionImpersonationPassword, Bytes{0, 0xFF, 0x10, 0}, Bytes{});
    kSet(r.CheckExcludeList, true, false);
    // The own list needs at least two filters because SetFilterMajor changes the one at index 1.
    // The second has an empty mask, and the policy list differs in both length and content, so
    // swapping the two lists is noticed.
    kSet(r.ExcludeHostsList,
         Filters{MakeFilter<Filter>(L"*.\u0441\u0435\u0442\u044c", "10.0.0.1"),
                 MakeFilter<Filter>(L"", "192.168.1.1")},
         Filters{MakeFilter<Filter>(L"policy", "127.0.0.1")});
    kSet(r.IncreaseFileMonitorLevel, true, false);
    // The neighbouring numbers 26 and 27 here, and 16 and 17 below, differ between own and policy
    // value and between the two thresholds, so a mix-up of either kind fails the comparison.
    kSet(r.IncreaseFileMonitorLevelBlockedHostsThreshold, ULONG{26}, ULONG{27});
    kSet(r.RestoreFileMonitorLevel, false, true);
    kSet(r.RestoreFileMonitorLevelBlockedHostsThreshold, ULONG{16}, ULONG{17});
    // Must come after the kSet calls, which lock every field. One cleared flag among set ones
    // makes the service round trip prove that flags are carried one by one and not simply all set.
    r.AutoBlockEnabled.locked = false;
    return r;
}

// The unconstrained overload, used for quarantine and backup records of both versions.
template <class Record>
Record Sample() {
    Record r;
    const auto& set = kSet;
    set(r.StorePath, std::wstring(L"%ZELKTarvoAPPDATA%\\\u0425\u0440\u0430\u043d\\"),
        std::wstring(L"D:\\Q\\"));
    set(r.CheckSizeLimit, true, false);
    set(r.SizeLimit, ULONG{4000000000u}, ULONG{7});
    set(r.CheckFreeSpaceThreshold, false, true);
    set(r.FreeSpaceThreshold, ULONG{12}, ULONG{13});
    // Resolved at compile time for each record type: a record without ScanAfterUpdate drops the
    // call, so one function serves both section layouts.
    if constexpr (requires { r.ScanAfterUpdate; }) set(r.ScanAfterUpdate, false, true);
    set(r.RestorePath, std::wstring(L"%TEMP%\\r"), std::wstring());
    // As in the host-blocking sample, one flag is cleared last so that both flag states are
    // present.
    r.CheckSizeLimit.locked = false;
    return r;
}

// Calls check(label, read field, written field) for every field of a section record.
template <HostBlocking Record, class Check>
void EachField(const Record& read, const Record& written, Check check) {
    // The check has to be a generic callable, since the fields passed to it have different types.
    // A field added to the record must be added here and in Sample too, or neither the round trips
    // nor the unchanged-record check will see it.
    check("Enabled", read.Enabled, written.Enabled);
    check("AttemptsThreshold", read.AttemptsThreshold, written.AttemptsThreshold);
    check("AutoBlockEnabled", read.AutoBlockEnabled, written.AutoBlockEnabled);
    check("AutoBlockPeriod", read.AutoBlockPeriod, written.AutoBlockPeriod);
    check("ExecActionEnabled", read.ExecActionEnabled, written.ExecActionEnabled);
    check("ExecActionCommandLine", read.ExecActionCommandLine, written.ExecActionCommandLine);
    check("ExecActionImpersonationLogin", read.ExecActionImpersonationLogin,
          written.ExecActionImpersonationLogin);
    check("ExecActionImpersonationPassword", read.ExecActionImpersonationPassword,
          written.ExecActionImpersonationPassword);
    check("CheckExcludeList", read.CheckExcludeList, written.CheckExcludeList);
    check("ExcludeHostsList", read.ExcludeHostsList, written.ExcludeHostsList);
    check("IncreaseFileMonitorLevel", read.IncreaseFileMonitorLevel,
          written.IncreaseFileMonitorLevel);
    check("IncreaseFileMonitorLevelBlockedHostsThreshold",
          read.IncreaseFileMonitorLevelBlockedHostsThreshold,
          written.IncreaseFileMonitorLevelBlockedHostsThreshold);
    check("RestoreFileMonitorLevel", read.RestoreFileMonitorLevel, written.RestoreFileMonitorLevel);
    check("RestoreFileMonitorLevelBlockedHostsThreshold",
          read.RestoreFileMonitorLevelBlockedHostsThreshold,
          written.RestoreFileMonitorLevelBlockedHostsThreshold);
}

// Counterpart for storage records; it visits ScanAfterUpdate only where the record has that field.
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

// The plain form keeps the own values and clears policy values and flags; the service form
// keeps all three. Catches a field left out or under another key, a policy value kept by the
// plain reader, and a path expanded on the way.
template <class Holder>
void ExpectRoundTrip() {
    using Record = typename Holder::RecordType;
    // The source is filled once and only read afterwards, so every container kind and form starts
    // from the same values.
    const Holder source(Sample<Record>());
    for (const auto& kind : kContainerKinds) {
        for (const SettingsForm form : kForms) {
            SCOPED_TRACE(std::string(kind.label) + ", " + settings_testing::FormLabel(form));
            const auto c = kind.carry([&](IContainer& w) { Write(source, w, form); });
            // A fresh default holder for each pass: a field the reader skips keeps its default,
            // which differs from the sample's own value, and nothing carries over from the
            // previous form.
            Holder read;
            Read(read, *c, form);
            EachField(read.record(), source.record(),
                      [&](const char* label, const auto& got, const auto& put) {
                          EXPECT_TRUE(got.value == put.value) << label;
                          if (form == SettingsForm::kService) {
                              EXPECT_TRUE(got.policyValue == put.policyValue) << label;
                              EXPECT_EQ(put.locked, got.locked) << label;
                          } else {
                              // The braces build a zero, false or empty value of the field's own
                              // type. For SizeLimit the source has policy value 7, and after the
                              // plain form the reader must show 0.
                              EXPECT_TRUE(got.policyValue == decltype(got.policyValue){}) << label;
                              EXPECT_FALSE(got.locked) << label;
                          }
                      });
        }
    }
}

// Each holder type runs in its own block so that its trace label ends before the next one begins;
// otherwise a later failure would carry the earlier labels as well.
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
    {
        SCOPED_TRACE("host blocking");
        ExpectRoundTrip<AppSettingsHolder<HostBlockingSettings>>();
    }
    {
        SCOPED_TRACE("version-6 host blocking");
        ExpectRoundTrip<Version6::AppSettingsHolder<Version6::HostBlockingSettings>>();
    }
}

// One row of the rejection table. The run pointer hides the holder type behind a common signature,
// so holders of different types fit in one array. The file and the two lines are the source
// position expected in the error: newer_line for major 2, zero_line for major 0.
struct VersionCase {
    const char* label;
    void (*run)(SettingsForm, std::uint16_t major, std::string& file, std::int32_t& line,
                bool& unchanged);
    SettingsForm form;
    const char* file;
    std::int32_t newer_line;
    std::int32_t zero_line;
};

// The record with its first field changed, so that a read that goes past it shows.
template <class Record>
Record Altered(Record r) {
    // Changes the own value of the field that EachField visits first: Enabled turns from true to
    // false, or StorePath gains an "x". A reader that assigns fields before it rejects the version
    // would leave this value in the holder.
    if constexpr (HostBlocking<Record>) {
        r.Enabled.value = !r.Enabled.value;
    } else {
        r.StorePath.value += L"x";
    }
    return r;
}

// Replaces the major of the section itself, or of the second host filter of the own list.
void SetSectionMajor(IContainer& section, SettingsForm, std::uint16_t major) {
    // Writes over the version the section already has, so it must run after the section has been
    // written.
    WriteVersion(section, kVersionInfoTag, major, 0);
}
void SetFilterMajor(IContainer& section, SettingsForm form, std::uint16_t major) {
    const auto list = section.GetArray(Tag{10, L"ExcludeHostsList"});
    // The plain form stores the own filters directly under key 10. The service form stores an
    // array of parts there, with the own list at index 0, so one more step down is needed.
    const auto own = form == SettingsForm::kPlain ? list : list->GetArray(0);
    // Only the second filter is spoiled. The section and the first filter stay valid, so the error
    // arises partway through the list, where a reader filling the record in place would already
    // have changed it.
    WriteVersion(*own->GetContainer(1), kVersionInfoTag, major, 0);
}

// Writes the holder's form with the major replaced, reads it into a holder with a changed
// record, and reports the error's source and line and whether the record stayed.
template <class Holder,
          void (*SetMajor)(IContainer&, SettingsForm, std::uint16_t) = SetSectionMajor>
void ReadWithMajor(SettingsForm form, std::uint16_t major, std::string& file, std::int32_t& line,
                   bool& unchanged) {
    using Record = typename Holder::RecordType;
    // The written record is the altered one while the holder below starts from the plain sample,
    // so the two differ and any partial read is visible. SetMajor follows Write because it
    // replaces a version that Write produced.
    const auto c = settings_testing::ThroughTree([&](IContainer& w) {
        Write(Holder(Altered(Sample<Record>())), w, form);
        SetMajor(w, form, major);
    });
    Holder holder(Sample<Record>());
    try {
        Read(holder, *c, form);
        // This failure does not end the function. File and line keep the caller's initial values,
        // so the caller's expectations fail too and the trace names the case.
        ADD_FAILURE() << "read major " << major;
    } catch (const IncompatibleVersionError& e) {
        // Only a version error is caught here; any other exception leaves the function and fails
        // the test.
        file = e.context()->file();
        line = e.context()->line();
    }
    // Starts true and is combined with each field's result, so a single difference in own value,
    // policy value or flag makes it false for good.
    unchanged = true;
    EachField(holder.record(), Sample<Record>(),
              [&](const char*, const auto& got, const auto& put) {
                  unchanged = unchanged && got.value == put.value &&
                              got.policyValue == put.policyValue && got.locked == put.locked;
              });
}

// Supplies the second template argument, so that table rows need to name only the holder and the
// function still matches the signature of VersionCase::run.
template <class Holder>
void ReadFilterWithMajor(SettingsForm form, std::uint16_t major, std::string& file,
                         std::int32_t& line, bool& unchanged) {
    ReadWithMajor<Holder, SetFilterMajor>(form, major, file, line, unchanged);
}

// Catches a reader that accepts another major, names another source, or gives the two cases
// one line; and a failed read that changes the record.
TEST(StorageHolders, ReadersRejectOtherMajorsWithTheirLines) {
    // The lines are the positions the readers report in their errors, so a change to those
    // reported positions must be matched here. Where a holder is listed in both forms, the two
    // rows expect the same lines: version-6 quarantine gives 365 and 371 for plain and service
    // alike.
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
        {"host blocking, plain", ReadWithMajor<AppSettingsHolder<HostBlockingSettings>>,
         SettingsForm::kPlain, "settings\\app_settings_ser", 1503, 1509},
        {"version-6 host blocking, plain",
         ReadWithMajor<Version6::AppSettingsHolder<Version6::HostBlockingSettings>>,
         SettingsForm::kPlain, "settings\\app_settings_v6_ser", 1404, 1410},
        {"version-6 host blocking, service",
         ReadWithMajor<Version6::AppSettingsHolder<Version6::HostBlockingSettings>>,
         SettingsForm::kService, "settings\\app_settings_v6_ser", 1404, 1410},
        {"host filter, plain", ReadFilterWithMajor<AppSettingsHolder<HostBlockingSettings>>,
         SettingsForm::kPlain, "settings\\app_settings_ser", 1386, 1392},
        {"host filter, service", ReadFilterWithMajor<AppSettingsHolder<HostBlockingSettings>>,
         SettingsForm::kService, "settings\\app_settings_ser", 1386, 1392},
        {"version-6 host filter, plain",
         ReadFilterWithMajor<Version6::AppSettingsHolder<Version6::HostBlockingSettings>>,
         SettingsForm::kPlain, "settings\\app_settings_v6_ser", 1287, 1293},
        {"version-6 host filter, service",
         ReadFilterWithMajor<Version6::AppSettingsHolder<Version6::HostBlockingSettings>>,
         SettingsForm::kService, "settings\\app_settings_v6_ser", 1287, 1293},
    };
    for (const VersionCase& c : cases) {
        // The accepted major is 1, so 2 and 0 test the nearest value on either side.
        for (const std::uint16_t major : {std::uint16_t{2}, std::uint16_t{0}}) {
            SCOPED_TRACE(testing::Message() << c.label << ", major " << major);
            std::string file;
            std::int32_t line = 0;
            bool unchanged = false;
            c.run(c.form, major, file, line, unchanged);
            EXPECT_EQ(c.file, file);
            // For "quarantine, plain", major 2 must report 356 and major 0 must report 362.
            EXPECT_EQ(major == 0 ? c.zero_line : c.newer_line, line);
            EXPECT_TRUE(unchanged);
        }
    }
}

// Backup writes six fields with RestorePath at 6, quarantine seven with RestorePath at 7 (the tree
// finds an element by its ordinal); paths go as stored. Catches the quarantine's layout used for
// backup.
TEST(StorageHolders, WrittenShape) {
    // A default holder is enough here, since only the layout, the default path and the version are
    // examined.
    const auto backup = settings_testing::ThroughTree([](IContainer& w) {
        Version6::AppSettingsHolder<Version6::BackupSettings>().WritePlainSettings(w);
    });
    const auto quarantine = settings_testing::ThroughTree(
        [](IContainer& w) { AppSettingsHolder<QuarantineSettings>().WritePlainSettings(w); });
    EXPECT_TRUE(backup->HasElement(Tag{6, L"RestorePath"}));
    // Lookup goes by ordinal, so this shows that backup has no seventh element at all, not merely
    // that the name differs.
    EXPECT_FALSE(backup->HasElement(Tag{7, L"RestorePath"}));
    EXPECT_TRUE(quarantine->HasElement(Tag{6, L"ScanAfterUpdate"}));
    EXPECT_TRUE(quarantine->HasElement(Tag{7, L"RestorePath"}));
    std::wstring path;
    quarantine->Get(Tag{1, L"StorePath"}, path);
    // The default path comes back with its percent-delimited variable intact, so writing did not
    // expand it.
    EXPECT_EQ(L"%ZELKTarvoAPPDATA%\\Quarantine\\", path);
    VersionInfo version;
    ReadVersion(*backup, kVersionInfoTag, version.major, version.minor);
    EXPECT_EQ(1, version.major);
    EXPECT_EQ(0, version.minor);
}

// An empty list is a zero-item array; the addresses go as narrow text and the mask as wide; the
// password byte for byte, an empty one as a zero-length binary element. Catches an address widened
// on the way and a password written as text.
TEST(HostBlockingHolders, WrittenElementTypes) {
    AppSettingsHolder<HostBlockingSettings> holder(Sample<HostBlockingSettings>());
    // Default-constructed, so its filter list and password are empty, in contrast to the filled
    // holder above.
    Version6::AppSettingsHolder<Version6::HostBlockingSettings> empty;
    const auto plain =
        settings_testing::ThroughTree([&](IContainer& w) { holder.WritePlainSettings(w); });
    // In the plain form the array under key 10 holds the filters themselves, so index 0 is the
    // first own filter.
    const auto filter = plain->GetArray(Tag{10, L"ExcludeHostsList"})->GetContainer(0);
    std::string start;
    filter->Get(Tag{2, L"StartIPAddress"}, start);
    EXPECT_EQ("10.0.0.1", start);
    std::wstring mask;
    filter->Get(Tag{1, L"HostNameMask"}, mask);
    EXPECT_EQ(L"*.\u0441\u0435\u0442\u044c", mask);
    std::wstring wide_start;
    // The container does not convert between narrow and wide text. Asking for the address as a
    // wide string throws, which proves the stored type and not just the characters.
    EXPECT_THROW(filter->Get(Tag{2, L"StartIPAddress"}, wide_start), ContainerElementAccessError);
    std::vector<unsigned char> password;
    plain->Get(Tag{8, L"ExecActionImpersonationPassword"}, password);
    // The extra parentheses keep the commas of the braced list from splitting the macro's
    // arguments.
    EXPECT_EQ((std::vector<unsigned char>{0, 0xFF, 0x10, 0}), password);

    for (const SettingsForm form : kForms) {
        SCOPED_TRACE(settings_testing::FormLabel(form));
        const auto c = settings_testing::ThroughTree([&](IContainer& w) { Write(empty, w, form); });
        const auto list = c->GetArray(Tag{10, L"ExcludeHostsList"});
        // In the service form the outer array holds the parts of the setting, so emptiness is
        // checked on the own list inside it.
        EXPECT_EQ(0u, (form == SettingsForm::kPlain ? list : list->GetArray(0))->Size());
        if (form == SettingsForm::kPlain) {
            // Starts with one byte so that an empty result can only come from Get replacing the
            // contents.
            std::vector<unsigned char> none{1};
            c->Get(Tag{8, L"ExecActionImpersonationPassword"}, none);
            EXPECT_TRUE(none.empty());
        }
        // Starts from the filled sample, with two filters and a four-byte password. Empty values
        // read from the container must replace these; a reader that skips empty elements or
        // appends to the list would leave old data behind.
        Version6::AppSettingsHolder<Version6::HostBlockingSettings> read(
            Sample<Version6::HostBlockingSettings>());
        Read(read, *c, form);
        EXPECT_TRUE(read.record().ExcludeHostsList.value.empty());
        EXPECT_TRUE(read.record().ExecActionImpersonationPassword.value.empty());
    }

    // A plain form of a later minor is read whole.
    const auto later = settings_testing::ThroughTree([&](IContainer& w) {
        holder.WritePlainSettings(w);
        // Replaces the version after the whole section is written, keeping major 1, so only the
        // minor number differs from an ordinary record.
        WriteVersion(w, kVersionInfoTag, 1, 7);
    });
    AppSettingsHolder<HostBlockingSettings> read;
    read.ReadPlainSettings(*later);
    // This is the last field EachField visits, with own value 16 in the sample; finding it equal
    // shows that the higher minor did not cut the read short.
    EXPECT_EQ(holder.record().RestoreFileMonitorLevelBlockedHostsThreshold.value,
              read.record().RestoreFileMonitorLevelBlockedHostsThreshold.value);
}

}  // namespace
