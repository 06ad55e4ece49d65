// The owners' copies of the embedded task records: round trips in both forms through every
// container, each copy's version errors with its own source and lines, the one- and two-action
// shapes, lists replaced only after a complete read, and the lockable wrappers of both forms.
#include "settings/child_record_copies.h"

#include "settings_test_support.h"

#include "basalt/serialization/errors.h"
#include "basalt/serialization/stldt_container.h"
#include "basalt/serialization/version.h"

#include <boost/smart_ptr/make_shared.hpp>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace Orvex::Settings;
using namespace settings_testing;
using basalt::Serialization::IncompatibleVersionError;
using basalt::Serialization::InvalidDataError;
using basalt::Serialization::kVersionInfoTag;
namespace StlDTree = basalt::Serialization::StlDTree;
using basalt::Serialization::Tag;
using basalt::Serialization::WriteVersion;

// Writes the record inside the callback of `kind.carry`, then reads it from the container that
// carry hands back, so whatever the kind does to its contents in between is part of the trip. The
// same form serves for both halves. `start` is taken by value, so the reader fills a local record
// and the caller's argument stays untouched.
template <class Copy>
typename Copy::RecordType CarryCopy(const ContainerKind& kind,
                                    const typename Copy::RecordType& written, SettingsForm form,
                                    typename Copy::RecordType start = {}) {
    const auto container =
        kind.carry([&](IContainer& c) { ChildCodec<Copy>::Write(written, c, form); });
    ChildCodec<Copy>::Read(start, *container, form);
    return start;
}

// The name mixes Cyrillic letters with backslashes, so a container that narrows or escapes text
// wrongly returns a different string and the comparison in the round trip fails.
template <class Area>
Area SampleArea() {
    Area area;
    area.AreaType = 5;
    area.AreaName = L"C:\\Данные\\pagefile.sys";
    return area;
}

// Serves two record shapes: the scan actions keep their number in `ActionType`, the enumeration
// records in `code`. The requires expression depends on the template parameter, so the branch for
// the missing member is discarded at compile time instead of failing to build.
template <class Action>
Action SampleAction(LONG code) {
    Action action;
    if constexpr (requires { action.ActionType; }) {
        action.ActionType = code;
    } else {
        action.code = code;
    }
    return action;
}

// Builds the one-action shape if the record has an `Action` member, otherwise the two-action
// shape. The two actions get different codes, quarantine first and skip second, so a codec that
// swaps them or stores one of them twice yields a record that no longer equals the sample.
template <class Certainty>
Certainty SampleCertainty(LONG certainty) {
    Certainty c;
    c.DetectCertainty = certainty;
    if constexpr (requires { c.Action; }) {
        c.Action.ActionType = kActionDelete;
    } else {
        c.FirstAction.ActionType = kActionQuarantine;
        c.SecondAction.ActionType = kActionSkip;
    }
    return c;
}

template <class Verdict>
Verdict SampleVerdict() {
    using Certainty = typename Verdict::ActionsOnCertainty;
    Verdict v;
    v.Verdict = 4;
    // The certainties run 1, 2, 0, which is neither ascending nor descending, so a reader that
    // sorts or reverses the list is caught as well as one that drops an item. Each item is a
    // separate heap object. A record read back holds new objects, so the equality used by the
    // round trips has to compare what the pointers refer to, not the pointers.
    v.Actions = {boost::make_shared<Certainty>(SampleCertainty<Certainty>(1)),
                 boost::make_shared<Certainty>(SampleCertainty<Certainty>(2)),
                 boost::make_shared<Certainty>(SampleCertainty<Certainty>(0))};
    return v;
}

// Every copy round trips in both forms through every container; none of its own fields is
// lockable, so both forms carry everything.
template <class Copy>
void ExpectCopyRoundTrips(const typename Copy::RecordType& sample) {
    // Guards the test itself: CarryCopy reads into a default record, so a sample equal to the
    // default would pass even with a reader that stores nothing. The assertion leaves only this
    // helper, and the caller goes on with its next copy.
    ASSERT_FALSE(sample == typename Copy::RecordType());
    for (const auto& kind : kContainerKinds) {
        for (const SettingsForm form : kForms) {
            SCOPED_TRACE(testing::Message() << kind.label << ", " << FormLabel(form));
            EXPECT_TRUE(CarryCopy<Copy>(kind, sample, form) == sample);
        }
    }
}

TEST(ChildRecordCopies, EveryCopyRoundTripsInBothForms) {
    ExpectCopyRoundTrips<OasExcludedAreaCopy>(SampleArea<OasSettings::ExcludedFromScanArea>());
    ExpectCopyRoundTrips<OdsExcludedAreaCopy>(SampleArea<OdsSettings::ExcludedFromScanArea>());
    ExpectCopyRoundTrips<NetAppExcludedAreaCopy>(
        SampleArea<NetAppMonitorSettings::ExcludedFromScanArea>());
    ExpectCopyRoundTrips<V6OasExcludedAreaCopy>(
        SampleArea<Version6::OasSettings::ExcludedFromScanArea>());
    ExpectCopyRoundTrips<V6OdsExcludedAreaCopy>(
        SampleArea<Version6::OdsSettings::ExcludedFromScanArea>());

    ExpectCopyRoundTrips<WebActionTypeCopy>(SampleAction<ScanAction>(kActionDelete));
    ExpectCopyRoundTrips<MailActionTypeCopy>(SampleAction<ScanAction>(kActionSkip));
    // A negative code shows that the number is carried with its sign and is not limited to the
    // known actions.
    ExpectCopyRoundTrips<IcapActionTypeCopy>(SampleAction<ScanAction>(-7));
    ExpectCopyRoundTrips<NubisActionTypeCopy>(SampleAction<ActionTypeEnumeration>(2));
    ExpectCopyRoundTrips<RuleRuleTypeCopy>(SampleAction<RuleTypeEnumeration>(3));
    ExpectCopyRoundTrips<RuleOriginTypeCopy>(SampleAction<OriginTypeEnumeration>(4));
    ExpectCopyRoundTrips<RuleTargetTypeCopy>(SampleAction<TargetTypeEnumeration>(5));
    ExpectCopyRoundTrips<RuleActionTypeCopy>(SampleAction<ActionTypeEnumeration>(6));
    // The largest positive 32-bit value, so a path that stores the code in fewer bits or as a
    // floating-point number of single precision would change it.
    ExpectCopyRoundTrips<EnforcementModeTypeCopy>(
        SampleAction<EnforcementModeTypeEnumeration>(0x7fffffff));
    ExpectCopyRoundTrips<RuleGeneratorRuleTypeCopy>(SampleAction<RuleTypeEnumeration>(9));
    ExpectCopyRoundTrips<V6OasActionTypeCopy>(SampleAction<Version6::ScanAction>(1));
    ExpectCopyRoundTrips<V6OdsActionTypeCopy>(SampleAction<Version6::ScanAction>(2));

    ExpectCopyRoundTrips<WebActionsOnCertaintyCopy>(SampleCertainty<WebActionsOnCertainty>(2));
    ExpectCopyRoundTrips<MailActionsOnCertaintyCopy>(
        SampleCertainty<MailActionsOnCertaintyCopy::RecordType>(1));
    ExpectCopyRoundTrips<IcapActionsOnCertaintyCopy>(
        SampleCertainty<IcapActionsOnCertaintyCopy::RecordType>(1));
    ExpectCopyRoundTrips<V6OasActionsOnCertaintyCopy>(
        SampleCertainty<V6OasActionsOnCertaintyCopy::RecordType>(2));
    ExpectCopyRoundTrips<V6OdsActionsOnCertaintyCopy>(
        SampleCertainty<V6OdsActionsOnCertaintyCopy::RecordType>(2));

    ExpectCopyRoundTrips<IcapActionsOnVerdictCopy>(
        SampleVerdict<ICAPScannerSettings::ActionsOnVerdict>());
    ExpectCopyRoundTrips<V6OasActionsOnVerdictCopy>(
        SampleVerdict<Version6::OasSettings::ActionsOnVerdict>());
    ExpectCopyRoundTrips<V6OdsActionsOnVerdictCopy>(
        SampleVerdict<Version6::OdsSettings::ActionsOnVerdict>());
}

// One copy's reader given its own sample with the version replaced; reports the error's place
// and whether the target stayed as it was.
struct VersionOutcome {
    bool failed = false;
    std::string file;
    std::int32_t line = 0;
    // Means different things by outcome. After an error it says that the target still equals a
    // default record; after a successful read it says that the target equals the sample. Check
    // `failed` before interpreting it.
    bool unchanged = false;
};

// Instantiated once per copy, which gives every row of the table below a plain function pointer of
// the same type. The steps are: pick a sample by the members the record has, write it, overwrite
// its version, read it into a default record and describe what happened. Only the version error is
// caught; another exception leaves the function and fails the test.
template <class Copy>
VersionOutcome ReadWithVersion(std::uint16_t major, std::uint16_t minor) {
    using Record = typename Copy::RecordType;
    Record sample;
    // The shape is found by member name. An area has `AreaName`, a verdict has `Verdict`, a
    // certainty has `DetectCertainty`, and what remains is treated as an action. A new kind of
    // record needs its own branch here, or it falls through to SampleAction and fails to compile
    // for want of `code`.
    if constexpr (requires { sample.AreaName; }) {
        sample = SampleArea<Record>();
    } else if constexpr (requires { sample.Verdict; }) {
        sample = SampleVerdict<Record>();
    } else if constexpr (requires { sample.DetectCertainty; }) {
        sample = SampleCertainty<Record>(1);
    } else {
        sample = SampleAction<Record>(2);
    }
    const auto tree = StlDTree::CreateContainer();
    // Written in the service form and read in the plain form on purpose of neither: these records
    // hold no lockable fields of their own, so the two forms are interchangeable here and the
    // version is the one thing that can go wrong.
    ChildCodec<Copy>::Write(sample, *tree, SettingsForm::kService);
    // Must follow the write, because the codec stores version 1.0 of its own and would otherwise
    // have the last word. Only the outermost record is changed; nested certainties and actions
    // keep their version, so an error can come only from the reader of this copy.
    WriteVersion(*tree, kVersionInfoTag, major, minor);
    VersionOutcome outcome;
    Record read;
    try {
        ChildCodec<Copy>::Read(read, *tree, SettingsForm::kPlain);
        outcome.unchanged = read == sample;  // read: the stored values arrived
    } catch (const IncompatibleVersionError& e) {
        outcome.failed = true;
        outcome.file = e.context()->file();
        outcome.line = e.context()->line();
        // `read` started as a default record, so equality with a fresh one shows that the version
        // was checked before any field was stored.
        outcome.unchanged = read == Record();
    }
    return outcome;
}

// The source names that the errors carry, each with a single backslash once the escape is
// resolved. They are compared as text, so the separator and the absent extension matter.
constexpr const char* kCurrent = "settings\\task_settings_ser";
constexpr const char* kPrevious = "settings\\task_settings_v6_ser";

// Catches a copy that shares another's lines or source, swaps its two lines, accepts another
// major or looks at the minor.
TEST(ChildRecordCopies, EachCopyRejectsOtherMajorsWithItsOwnLines) {
    // One row per copy: the reader to run, the source it must name, the line reported for a major
    // above 1 and the line reported for major 0. In each row the second line is six greater than
    // the first, which is a quick check when a row is added.
    struct Case {
        const char* label;
        VersionOutcome (*read)(std::uint16_t, std::uint16_t);
        const char* file;
        std::int32_t too_new;
        std::int32_t too_old;
    };
    const Case cases[] = {
        {"excluded area, on-access", ReadWithVersion<OasExcludedAreaCopy>, kCurrent, 657, 663},
        {"excluded area, on-demand", ReadWithVersion<OdsExcludedAreaCopy>, kCurrent, 1555, 1561},
        {"excluded area, NetApp", ReadWithVersion<NetAppExcludedAreaCopy>, kCurrent, 3859, 3865},
        {"excluded area, version-6 on-access", ReadWithVersion<V6OasExcludedAreaCopy>, kPrevious,
         653, 659},
        {"excluded area, version-6 on-demand", ReadWithVersion<V6OdsExcludedAreaCopy>, kPrevious,
         1418, 1424},
        {"action, web", ReadWithVersion<WebActionTypeCopy>, kCurrent, 2065, 2071},
        {"certainty, web", ReadWithVersion<WebActionsOnCertaintyCopy>, kCurrent, 2126, 2132},
        {"action, mail", ReadWithVersion<MailActionTypeCopy>, kCurrent, 2413, 2419},
        {"certainty, mail", ReadWithVersion<MailActionsOnCertaintyCopy>, kCurrent, 2478, 2484},
        {"action, cloud service", ReadWithVersion<NubisActionTypeCopy>, kCurrent, 4137, 4143},
        {"action, ICAP", ReadWithVersion<IcapActionTypeCopy>, kCurrent, 4347, 4353},
        {"certainty, ICAP", ReadWithVersion<IcapActionsOnCertaintyCopy>, kCurrent, 4412, 4418},
        {"verdict, ICAP", ReadWithVersion<IcapActionsOnVerdictCopy>, kCurrent, 4481, 4487},
        {"rule type, rule", ReadWithVersion<RuleRuleTypeCopy>, kCurrent, 4961, 4967},
        {"origin type, rule", ReadWithVersion<RuleOriginTypeCopy>, kCurrent, 5018, 5024},
        {"target type, rule", ReadWithVersion<RuleTargetTypeCopy>, kCurrent, 5075, 5081},
        {"action, rule", ReadWithVersion<RuleActionTypeCopy>, kCurrent, 5132, 5138},
        {"enforcement mode", ReadWithVersion<EnforcementModeTypeCopy>, kCurrent, 5189, 5195},
        {"rule type, rule generator", ReadWithVersion<RuleGeneratorRuleTypeCopy>, kCurrent, 5504,
         5510},
        {"action, version-6 on-access", ReadWithVersion<V6OasActionTypeCopy>, kPrevious, 57, 63},
        {"certainty, version-6 on-access", ReadWithVersion<V6OasActionsOnCertaintyCopy>, kPrevious,
         122, 128},
        {"verdict, version-6 on-access", ReadWithVersion<V6OasActionsOnVerdictCopy>, kPrevious, 191,
         197},
        {"action, version-6 on-demand", ReadWithVersion<V6OdsActionTypeCopy>, kPrevious, 798, 804},
        {"certainty, version-6 on-demand", ReadWithVersion<V6OdsActionsOnCertaintyCopy>, kPrevious,
         863, 869},
        {"verdict, version-6 on-demand", ReadWithVersion<V6OdsActionsOnVerdictCopy>, kPrevious, 932,
         938},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The accepted major is 1, so 2 is the nearest one that is too new, and 0xffff is the
        // largest a 16-bit field can hold. Treated as signed, 0xffff would become -1 and be
        // reported with the too-old line instead.
        for (const std::uint16_t major : {2, 3, 0xffff}) {
            const VersionOutcome newer = c.read(major, 0);
            EXPECT_TRUE(newer.failed) << major;
            EXPECT_EQ(newer.file, c.file);
            EXPECT_EQ(newer.line, c.too_new) << major;
            EXPECT_TRUE(newer.unchanged);
        }
        // Major 0 with a high minor: the 9 must not make up for the lower major. The pair 1.7
        // below is the opposite case, where a minor above the written 0 is accepted and the sample
        // arrives in full.
        const VersionOutcome older = c.read(0, 9);
        EXPECT_TRUE(older.failed);
        EXPECT_EQ(older.file, c.file);
        EXPECT_EQ(older.line, c.too_old);
        EXPECT_TRUE(older.unchanged);
        const VersionOutcome later_minor = c.read(1, 7);
        EXPECT_FALSE(later_minor.failed);
        EXPECT_TRUE(later_minor.unchanged) << "minor 7 reads every field";
    }
}

// The web task keeps one action per certainty, the other tasks two; enumeration records name
// their single element after the enumeration.
TEST(ChildRecordCopies, StoredShapes) {
    // The XML container finds elements by name only, so that a wrong name shows there.
    const auto web = ThroughXml([](IContainer& c) {
        ChildCodec<WebActionsOnCertaintyCopy>::Write(SampleCertainty<WebActionsOnCertainty>(2), c,
                                                     SettingsForm::kPlain);
    });
    LONG value = 0;
    web->Get(Tag{1, L"DetectCertainty"}, value);
    EXPECT_EQ(value, 2);
    web->GetContainer(Tag{2, L"Action"})->Get(Tag{1, L"ActionType"}, value);
    EXPECT_EQ(value, kActionDelete);
    // Absence is checked as well as presence, since a codec that wrote the two-action names beside
    // `Action` would still satisfy the reads above.
    EXPECT_FALSE(web->HasElement(Tag{2, L"FirstAction"}));
    EXPECT_FALSE(web->HasElement(Tag{3, L"SecondAction"}));
    const auto web_tree = StlDTree::CreateContainer();
    ChildCodec<WebActionsOnCertaintyCopy>::Write(SampleCertainty<WebActionsOnCertainty>(2),
                                                 *web_tree, SettingsForm::kPlain);
    // Number 2 is used by `Action` in this shape, so number 3 is the one whose absence tells one
    // action from two when numbers are considered.
    EXPECT_FALSE(web_tree->HasElement(Tag{3, L"SecondAction"}));

    const auto mail = ThroughXml([](IContainer& c) {
        ChildCodec<MailActionsOnCertaintyCopy>::Write(
            SampleCertainty<MailActionsOnCertaintyCopy::RecordType>(1), c, SettingsForm::kPlain);
    });
    EXPECT_FALSE(mail->HasElement(Tag{2, L"Action"}));
    // The sample holds quarantine first and skip second, so these two reads tie each name to its
    // own action; exchanged names would give the codes the other way round.
    mail->GetContainer(Tag{2, L"FirstAction"})->Get(Tag{1, L"ActionType"}, value);
    EXPECT_EQ(value, kActionQuarantine);
    mail->GetContainer(Tag{3, L"SecondAction"})->Get(Tag{1, L"ActionType"}, value);
    EXPECT_EQ(value, kActionSkip);

    // Each row writes one record with code 4 and gives the element name expected for it. With the
    // code the same throughout, the rows differ just in the copy and the name under test.
    struct Name {
        const char* label;
        std::function<void(IContainer&)> write;
        const wchar_t* name;
    };
    const Name names[] = {
        {"rule type",
         [](IContainer& c) {
             ChildCodec<RuleRuleTypeCopy>::Write(RuleTypeEnumeration{4}, c, SettingsForm::kPlain);
         },
         L"RuleType"},
        {"origin type",
         [](IContainer& c) {
             ChildCodec<RuleOriginTypeCopy>::Write(OriginTypeEnumeration{4}, c,
                                                   SettingsForm::kPlain);
         },
         L"OriginType"},
        {"target type",
         [](IContainer& c) {
             ChildCodec<RuleTargetTypeCopy>::Write(TargetTypeEnumeration{4}, c,
                                                   SettingsForm::kPlain);
         },
         L"TargetType"},
        {"enforcement mode",
         [](IContainer& c) {
             ChildCodec<EnforcementModeTypeCopy>::Write(EnforcementModeTypeEnumeration{4}, c,
                                                        SettingsForm::kPlain);
         },
         L"EnforcementModeType"},
        {"cloud action",
         [](IContainer& c) {
             ChildCodec<NubisActionTypeCopy>::Write(ActionTypeEnumeration{4}, c,
                                                    SettingsForm::kPlain);
         },
         L"ActionType"},
        {"version-6 action",
         [](IContainer& c) {
             ChildCodec<V6OasActionTypeCopy>::Write(Version6::ScanAction{4}, c,
                                                    SettingsForm::kPlain);
         },
         L"ActionType"},
    };
    for (const Name& n : names) {
        SCOPED_TRACE(n.label);
        // The record passes through XML, where the name decides the lookup. `code` starts at 0 and
        // `version` is zeroed, so the 4 and the major 1 must come from the stored record and not
        // from the variables.
        const auto read = ThroughXml(n.write);
        LONG code = 0;
        read->Get(Tag{1, n.name}, code);
        EXPECT_EQ(code, 4);
        basalt::Serialization::VersionInfo version{};
        read->GetVersion(kVersionInfoTag, version);
        EXPECT_EQ(version.major, 1);
        EXPECT_EQ(version.minor, 0);
    }
}

// The list of certainties of a verdict is replaced whole: an empty array reads as an empty
// list, and a list whose third item fails leaves the earlier list in place.
TEST(ChildRecordCopies, ListsAreReplacedOnlyWhenWholeRead) {
    using Verdict = ICAPScannerSettings::ActionsOnVerdict;
    for (const auto& kind : kContainerKinds) {
        for (const SettingsForm form : kForms) {
            SCOPED_TRACE(testing::Message() << kind.label << ", " << FormLabel(form));
            Verdict empty;
            empty.Verdict = 2;
            const auto written = kind.carry([&](IContainer& c) {
                ChildCodec<IcapActionsOnVerdictCopy>::Write(empty, c, form);
            });
            // An empty list is still written as an array of size 0, not left out, so the reader
            // can tell "no certainties" from an element that is absent.
            EXPECT_EQ(written->GetArray(Tag{2, L"Actions"})->Size(), 0u);
            // Starts with three certainties and verdict 4. A reader that appended, or that skipped
            // an empty array, would leave three items behind; a correct one ends with verdict 2
            // and no items.
            Verdict read = SampleVerdict<Verdict>();
            ChildCodec<IcapActionsOnVerdictCopy>::Read(read, *written, form);
            EXPECT_EQ(read.Verdict, 2);
            EXPECT_TRUE(read.Actions.empty());
        }
    }
    for (const auto& kind : kContainerKinds) {
        SCOPED_TRACE(kind.label);
        const auto spoiled = kind.carry([](IContainer& c) {
            ChildCodec<V6OdsActionsOnVerdictCopy>::Write(
                SampleVerdict<Version6::OdsSettings::ActionsOnVerdict>(), c, SettingsForm::kPlain);
            // Spoils the item at index 2, the last of three, so two good certainties come before
            // the failure. This is done inside the carry callback, after the record is written, so
            // the version 2.0 goes through the container like the rest of the data.
            WriteVersion(*c.GetArray(Tag{2, L"Actions"})->GetContainer(2), kVersionInfoTag, 2, 0);
        });
        Version6::OdsSettings::ActionsOnVerdict earlier;
        earlier.Actions = {
            boost::make_shared<Version6::OdsSettings::ActionsOnVerdict::ActionsOnCertainty>()};
        // The value 77 occurs nowhere in the stored sample, whose certainties are 1, 2 and 0, so
        // the earlier item cannot be mistaken for one that was read.
        earlier.Actions[0]->DetectCertainty = 77;
        const auto before = earlier;
        try {
            ChildCodec<V6OdsActionsOnVerdictCopy>::Read(earlier, *spoiled, SettingsForm::kPlain);
            ADD_FAILURE() << "read";
        } catch (const IncompatibleVersionError& e) {
            EXPECT_STREQ(e.context()->file(), kPrevious);
            // The certainty copy reports 863 for a major that is too new, while the verdict copy
            // around it would report 932. The line therefore proves that the nested reader raised
            // the error and that the outer one passed it on unaltered.
            EXPECT_EQ(e.context()->line(), 863) << "the certainty's own line";
        }
        EXPECT_TRUE(earlier == before);
    }
}

// A record holding its children as lockable fields, the way the owning records hold them.
struct Owner {
    // The braces give the value first and the policy value second. The two differ, delete against
    // skip here and 2 against 5 in `Cloud`, so that the stored order can be told from the reverse.
    Lockable<ScanAction> Action{ScanAction{kActionDelete}, ScanAction{kActionSkip}};
    Lockable<SharedList<Version6::OasSettings::ExcludedFromScanArea>> Excluded;
    Lockable<ActionTypeEnumeration> Cloud{ActionTypeEnumeration{2}, ActionTypeEnumeration{5}};
};

// Tag numbers and names here must match those in ReadOwner. AsCopy names the copy whose codec
// handles the child, and the form passed to PutField decides whether the whole lockable field or
// just its value is stored.
void WriteOwner(const Owner& o, IContainer& c, SettingsForm form) {
    PutField(c, Tag{1, L"Action"}, AsCopy<WebActionTypeCopy>(o.Action), form);
    PutField(c, Tag{2, L"Excluded"}, AsCopy<V6OasExcludedAreaCopy>(o.Excluded), form);
    PutField(c, Tag{3, L"Cloud"}, AsCopy<NubisActionTypeCopy>(o.Cloud), form);
}

// Nothing is assigned back to `o` after GetField, so what AsCopy returns has to stand for the
// field itself, not for a duplicate of it. Each result gets a name because GetField fills it in
// place.
void ReadOwner(Owner& o, const IContainer& c, SettingsForm form) {
    auto action = AsCopy<WebActionTypeCopy>(o.Action);
    GetField(c, Tag{1, L"Action"}, action, form);
    auto excluded = AsCopy<V6OasExcludedAreaCopy>(o.Excluded);
    GetField(c, Tag{2, L"Excluded"}, excluded, form);
    auto cloud = AsCopy<NubisActionTypeCopy>(o.Cloud);
    GetField(c, Tag{3, L"Cloud"}, cloud, form);
}

Owner SampleOwner() {
    Owner o;
    o.Action.locked = true;
    // Two areas in the value and one in the policy value, so the list sizes alone tell them apart.
    // The second area has type 0 and an empty name, which checks that a blank item keeps its place
    // in the list.
    o.Excluded.value = {boost::make_shared<Version6::OasSettings::ExcludedFromScanArea>(8, L"D:\\"),
                        boost::make_shared<Version6::OasSettings::ExcludedFromScanArea>(0, L"")};
    o.Excluded.policyValue = {
        boost::make_shared<Version6::OasSettings::ExcludedFromScanArea>(1, L"E:\\")};
    o.Excluded.locked = true;
    o.Cloud.locked = true;
    return o;
}

TEST(ChildRecordCopies, LockableWrappersOfBothForms) {
    const Owner sample = SampleOwner();
    const auto service = StlDTree::CreateContainer();
    WriteOwner(sample, *service, SettingsForm::kService);
    {
        // In the service form a lockable field is an array of three: the value at 0, the policy
        // value at 1 and the flag at 2. For `Excluded` the first two items are arrays themselves,
        // of sizes 2 and 1, inside the outer array of 3.
        const auto items = service->GetArray(Tag{1, L"Action"});
        ASSERT_EQ(items->Size(), 3u);
        LONG code = 0;
        items->GetContainer(0)->Get(Tag{1, L"ActionType"}, code);
        EXPECT_EQ(code, kActionDelete);
        items->GetContainer(1)->Get(Tag{1, L"ActionType"}, code);
        EXPECT_EQ(code, kActionSkip);
        bool locked = false;
        items->Get(2, locked);
        EXPECT_TRUE(locked);
        const auto lists = service->GetArray(Tag{2, L"Excluded"});
        ASSERT_EQ(lists->Size(), 3u);
        EXPECT_EQ(lists->GetArray(0)->Size(), 2u);
        EXPECT_EQ(lists->GetArray(1)->Size(), 1u);
    }
    const auto plain = StlDTree::CreateContainer();
    WriteOwner(sample, *plain, SettingsForm::kPlain);
    LONG code = 0;
    // In the plain form the wrapper is gone: `Action` is the record's own container, and
    // `Excluded` is directly the array of areas. Its size of 2 counts the two areas of the value,
    // where the service form would show 3.
    plain->GetContainer(Tag{1, L"Action"})->Get(Tag{1, L"ActionType"}, code);
    EXPECT_EQ(code, kActionDelete);
    EXPECT_EQ(plain->GetArray(Tag{2, L"Excluded"})->Size(), 2u);

    for (const auto& kind : kContainerKinds) {
        SCOPED_TRACE(kind.label);
        Owner kept;
        const auto carried =
            kind.carry([&](IContainer& c) { WriteOwner(sample, c, SettingsForm::kService); });
        ReadOwner(kept, *carried, SettingsForm::kService);
        EXPECT_EQ(kept.Action.value.ActionType, kActionDelete);
        EXPECT_EQ(kept.Action.policyValue.ActionType, kActionSkip);
        EXPECT_TRUE(kept.Action.locked);
        EXPECT_TRUE(kept.Excluded.value == sample.Excluded.value);
        EXPECT_TRUE(kept.Excluded.policyValue == sample.Excluded.policyValue);
        EXPECT_TRUE(kept.Excluded.locked);
        EXPECT_EQ(kept.Cloud.policyValue.code, 5);

        // The plain form keeps the values alone; reading it clears what a policy set.
        Owner reset = SampleOwner();
        const auto carried_plain =
            kind.carry([&](IContainer& c) { WriteOwner(sample, c, SettingsForm::kPlain); });
        // `reset` starts with its flags and policy values set, so each cleared one below is the
        // work of this read. For `Cloud` the policy value goes from 5 to 0 and the flag from true
        // to false, while the value stays 2.
        ReadOwner(reset, *carried_plain, SettingsForm::kPlain);
        EXPECT_EQ(reset.Action.value.ActionType, kActionDelete);
        EXPECT_TRUE(reset.Action.policyValue == ScanAction());
        EXPECT_FALSE(reset.Action.locked);
        EXPECT_TRUE(reset.Excluded.value == sample.Excluded.value);
        EXPECT_TRUE(reset.Excluded.policyValue.empty());
        EXPECT_FALSE(reset.Excluded.locked);
        EXPECT_EQ(reset.Cloud.value.code, 2);
        EXPECT_EQ(reset.Cloud.policyValue.code, 0);
        EXPECT_FALSE(reset.Cloud.locked);
    }
}

// A failing child leaves its lockable field whole: value, policy value and flag.
TEST(ChildRecordCopies, FailedLockableReadKeepsTheField) {
    for (const SettingsForm form : kForms) {
        SCOPED_TRACE(FormLabel(form));
        const auto tree = StlDTree::CreateContainer();
        WriteOwner(SampleOwner(), *tree, form);
        // The way to a stored area depends on the form. Plain has the areas directly, and index 1
        // is the second one, after a good first. Service has the wrapper array between, so index 1
        // is the policy list and index 0 its only area; there the value list is intact and the
        // fault lies in the policy part.
        if (form == SettingsForm::kPlain) {
            WriteVersion(*tree->GetArray(Tag{2, L"Excluded"})->GetContainer(1), kVersionInfoTag, 0,
                         0);
        } else {
            WriteVersion(*tree->GetArray(Tag{2, L"Excluded"})->GetArray(1)->GetContainer(0),
                         kVersionInfoTag, 0, 0);
        }
        Owner target;
        // One area that is not in the stored lists, together with a set flag, so any part of the
        // field that was replaced before the error would show.
        target.Excluded.value = {
            boost::make_shared<Version6::OasSettings::ExcludedFromScanArea>(3, L"F:\\")};
        target.Excluded.locked = true;
        auto excluded = AsCopy<V6OasExcludedAreaCopy>(target.Excluded);
        try {
            GetField(*tree, Tag{2, L"Excluded"}, excluded, form);
            ADD_FAILURE() << "read";
        } catch (const IncompatibleVersionError& e) {
            // Major 0 is too old, and 659 is the line that the version-6 on-access area reports
            // for it; its line for a newer major is 653.
            EXPECT_EQ(e.context()->line(), 659);
        }
        // Asserted rather than expected, because the next line indexes the first item and must not
        // run on an empty list.
        ASSERT_EQ(target.Excluded.value.size(), 1u);
        EXPECT_EQ(target.Excluded.value[0]->AreaName, L"F:\\");
        EXPECT_TRUE(target.Excluded.locked);
    }
}

}  // namespace
