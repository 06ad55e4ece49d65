// The serialized form every event shares: the nesting of levels, the root record with its
// crosswise texts and its context holder, the version checks, the type check, and the value
// semantics of the records.
#include "events/event_data.h"

#include "record_probe.h"

#include "basalt/serialization/com_variant_container.h"
#include "basalt/serialization/errors.h"
#include "basalt/serialization/stldt_container.h"
#include "events/event_context.h"
#include "events/event_errors.h"
#include "events/qbackup_events.h"
#include "events/service_events.h"
#include "product_error/product_error.h"

#include <boost/smart_ptr/make_shared.hpp>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using namespace Orvex::Events;
using basalt::Serialization::ContainerElementAccessError;
using basalt::Serialization::IContainer;
using basalt::Serialization::IncompatibleVersionError;
using basalt::Serialization::Tag;
using record_probe::Key;
using record_probe::Level;
using record_probe::Tree;
using record_probe::VersionOf;
using Version = std::pair<std::uint16_t, std::uint16_t>;

// A tag carries a numeric id and a name, since some containers look elements up by id and others
// by name; both halves must match what the writer uses. This one sits in the root beside the
// numbered elements and encloses the two tags below.
constexpr Tag kHolderTag{0xFF01, L"0xff01"};
constexpr Tag kContextTypeTag{1, L"EventContextType"};
constexpr Tag kContextTag{2, L"EventContext"};

// An ApplicationStartedEvent with its stamps and texts set apart from a new event's.
boost::shared_ptr<ApplicationStartedEvent> Started() {
    // The values go in through a written record and Deserialize, the path of a real read, so this
    // helper relies on Write and Deserialize agreeing on the format.
    auto event = boost::make_shared<ApplicationStartedEvent>();
    const Tree record = basalt::Serialization::StlDTree::CreateContainer();
    BLEventData data;
    // Must equal the type id of ApplicationStartedEvent, because Deserialize raises
    // SerializationError for a record of another type.
    data.Parent.Type = 0x1005;
    data.Parent.Timestamp = 0x123456789A;
    // The record names its texts the other way round from the event: FirstText "second" comes back
    // from GetSecondText, and SecondText "first" from GetFirstText.
    data.Parent.FirstText = L"second";
    data.Parent.SecondText = L"first";
    data.Parent.CreationTime = 1700000000;
    Write(data, *record);
    event->Deserialize(*record);
    return event;
}

// Joins the values of the root record into one string, so that a test can compare an event before
// and after a failed read. A missing context gives "-", which no type number can produce. Fields
// of derived classes are left out and a context counts only by its type, so tests check such
// values separately.
std::wstring Describe(const Event& event) {
    return std::to_wstring(event.GetType()) + L"|" + std::to_wstring(event.GetTimestamp()) + L"|" +
           event.GetFirstText() + L"|" + event.GetSecondText() + L"|" +
           std::to_wstring(event.GetCreationTime()) + L"|" +
           (event.GetContext() ? std::to_wstring(event.GetContext()->GetType()) : L"-");
}

// Extra or missing levels, keys or element kinds in the form the service sends.
TEST(EventRecord, ServiceEventWithoutContextHasTheExactShape) {
    const auto event = Started();
    const Tree top = record_probe::Written(*event);

    EXPECT_EQ((Version{1, 0}), VersionOf(*top));
    EXPECT_EQ("", record_probe::OwnKinds(*top));
    const auto root = top->GetContainer(Key(1));
    EXPECT_EQ((Version{1, 1}), VersionOf(*root));
    EXPECT_EQ("LISSI", record_probe::OwnKinds(*root, 1));
    EXPECT_FALSE(root->HasElement(Key(6)));

    LONG type = 0;
    LONGLONG timestamp = 0;
    std::wstring key3;
    std::wstring key4;
    LONGLONG created = 0;
    root->Get(Key(1), type);
    root->Get(Key(2), timestamp);
    root->Get(Key(3), key3);
    root->Get(Key(4), key4);
    root->Get(Key(5), created);
    EXPECT_EQ(0x1005, type);
    EXPECT_EQ(0x123456789A, timestamp);
    // Crosswise: key 3 holds the event's second text, key 4 its first.
    EXPECT_EQ(L"second", key3);
    EXPECT_EQ(L"first", key4);
    EXPECT_EQ(L"first", event->GetFirstText());
    EXPECT_EQ(1700000000, created);

    // The holder is written even when the event has no context: type 0 marks the absence, and the
    // context element itself is left out.
    const auto holder = root->GetContainer(kHolderTag);
    EXPECT_EQ((Version{1, 1}), VersionOf(*holder));
    LONG context_type = -1;
    holder->Get(kContextTypeTag, context_type);
    EXPECT_EQ(0, context_type);
    EXPECT_FALSE(holder->HasElement(kContextTag));

    ApplicationStartedEvent read;
    read.Deserialize(*top);
    EXPECT_EQ(Describe(*event), Describe(read));
}

// The names a keyed-by-name container finds the elements by: decimal digits, "__VersionInfo",
// "0xff01", "EventContextType", "EventContext".
TEST(EventRecord, ElementNamesServeContainersKeyedByName) {
    InternalErrorEvent event;
    event.SetText2("t5");
    event.SetContext(boost::make_shared<GeneralNotificationContext>());
    const auto variant = basalt::Serialization::ComVariant::CreateContainer();
    event.Serialize(*variant);

    // Ids that no element has: only the names can find them.
    auto by_name = [](const wchar_t* name) { return Tag{0x7777, name}; };
    const auto root = variant->GetContainer(by_name(L"1"));
    std::string text2;
    variant->Get(by_name(L"5"), text2);
    EXPECT_EQ("t5", text2);
    LONG context_type = 0;
    const auto holder = root->GetContainer(by_name(L"0xff01"));
    holder->Get(by_name(L"EventContextType"), context_type);
    EXPECT_EQ(3, context_type);
    EXPECT_TRUE(holder->HasElement(by_name(L"EventContext")));
    EXPECT_TRUE(
        holder->GetContainer(by_name(L"EventContext"))->HasElement(by_name(L"__VersionInfo")));

    InternalErrorEvent read;
    read.Deserialize(*variant);
    EXPECT_EQ("t5", read.GetText2());
    ASSERT_TRUE(read.GetContext());
    EXPECT_EQ(3, read.GetContext()->GetType());
}

// A context lost, cloned instead of shared, or read through the wrong class.
TEST(EventRecord, ContextTravelsInTheHolder) {
    auto event = Started();
    auto context = boost::make_shared<CmdNotificationErrorEventContext>();
    context->Code = 5;
    context->Command = L"x";
    event->SetContext(context);

    EventData data;
    // The cast makes name lookup start in Event, so the call fills the root's EventData. The
    // pointer comparison that follows requires the very same context object, not an equal copy.
    static_cast<const Event&>(*event).ToData(data);
    EXPECT_EQ(context, data.Context.Context);

    const Tree top = record_probe::Written(*event);
    // Level counts steps down from the event's own record, which is level 0, through key 1 of each
    // container. For this class the root is level 1; for the policy events further on it is level
    // 3.
    const auto holder = Level(top, 1)->GetContainer(kHolderTag);
    LONG type = 0;
    holder->Get(kContextTypeTag, type);
    EXPECT_EQ(6, type);
    EXPECT_EQ((Version{1, 0}), VersionOf(*holder->GetContainer(kContextTag)));

    ApplicationStartedEvent read;
    read.Deserialize(*top);
    const auto read_context =
        boost::dynamic_pointer_cast<CmdNotificationErrorEventContext>(read.GetContext());
    ASSERT_TRUE(read_context);
    // Reading has to create a context of its own: the values match while the pointers differ,
    // because the record stores contents and no reference to the writer's object.
    EXPECT_NE(context, read_context);
    EXPECT_EQ(5, read_context->Code);
    EXPECT_EQ(L"x", read_context->Command);

    // Reading a record without a context drops the one the event had.
    read.Deserialize(*record_probe::Written(*Started()));
    EXPECT_FALSE(read.GetContext());
}

// Minor versions: a 1.0 root read with a holder demanded, a newer minor refused.
TEST(EventRecord, RootMinorVersionDecidesTheHolder) {
    auto event = Started();
    event->SetContext(boost::make_shared<TerminalNotificationErrorEventContext>());

    const Tree old_form = record_probe::Written(*event);
    // Only the version number changes; the holder and its context stay in the tree. The reader
    // must therefore decide by the minor version and not by whether a holder can be found.
    record_probe::SetVersion(*Level(old_form, 1), 1, 0);
    ApplicationStartedEvent from_old;
    // Gives the target a context beforehand, so that a null result proves that reading a 1.0 root
    // clears it rather than leaving it alone.
    from_old.SetContext(boost::make_shared<GeneralNotificationContext>());
    from_old.Deserialize(*old_form);
    EXPECT_FALSE(from_old.GetContext()) << "1.0 carries no context, even with a holder present";
    EXPECT_EQ(L"first", from_old.GetFirstText());

    // A 1.0 root written without any holder.
    const Tree bare = basalt::Serialization::StlDTree::CreateContainer();
    record_probe::SetVersion(*bare, 1, 0);
    const auto root = bare->CreateContainer(Key(1));
    record_probe::SetVersion(*root, 1, 0);
    root->Put(Key(1), LONG{0x1005});
    root->Put(Key(2), LONGLONG{1});
    root->Put(Key(3), std::wstring());
    root->Put(Key(4), std::wstring());
    root->Put(Key(5), LONGLONG{2});
    ApplicationStartedEvent from_bare;
    from_bare.Deserialize(*bare);
    EXPECT_EQ(2, from_bare.GetCreationTime());

    const Tree newer = record_probe::Written(*event);
    // Raised minors stay readable while the major is 1, so root 1.7 and holder 1.9 still yield the
    // context, whose type is 7.
    record_probe::SetVersion(*Level(newer, 1), 1, 7);
    record_probe::SetVersion(*Level(newer, 1)->GetContainer(kHolderTag), 1, 9);
    ApplicationStartedEvent from_newer;
    from_newer.Deserialize(*newer);
    ASSERT_TRUE(from_newer.GetContext());
    EXPECT_EQ(7, from_newer.GetContext()->GetType());

    // From 1.1 on the holder is required.
    const auto stripped = basalt::Serialization::StlDTree::CreateContainer();
    // Same elements as the bare tree above, but the root says 1.1 instead of 1.0. That one digit
    // turns the absent holder from acceptable into a ContainerElementAccessError naming tag
    // 0xFF01.
    record_probe::SetVersion(*stripped, 1, 0);
    const auto stripped_root = stripped->CreateContainer(Key(1));
    record_probe::SetVersion(*stripped_root, 1, 1);
    stripped_root->Put(Key(1), LONG{0x1005});
    stripped_root->Put(Key(2), LONGLONG{1});
    stripped_root->Put(Key(3), std::wstring());
    stripped_root->Put(Key(4), std::wstring());
    stripped_root->Put(Key(5), LONGLONG{2});
    ApplicationStartedEvent from_stripped;
    try {
        from_stripped.Deserialize(*stripped);
        ADD_FAILURE() << "a 1.1 root without its holder was read";
    } catch (const ContainerElementAccessError& error) {
        EXPECT_EQ(0xFF01u, error.tag_id());
    }
}

// A version check missing at some level, reporting the wrong source, or two checks sharing a line.
TEST(EventRecord, EveryLevelChecksItsMajorVersion) {
    auto policy = boost::make_shared<StewardPolicyNotActivatedEvent>();
    // Without a context the holder would have no context element, and the last row of the table
    // would find nothing to change.
    policy->SetContext(boost::make_shared<WebTrafficEventContext>());
    // The local name hides the Level function brought in from record_probe, which is why the
    // lambdas below qualify their calls.
    struct Level {
        const char* label;
        std::function<boost::shared_ptr<IContainer>(const Tree&)> find;
        const char* source;
    } const levels[] = {
        {"own record", [](const Tree& t) { return record_probe::Level(t, 0); },
         "events\\event_data_ser"},
        {"policy base level", [](const Tree& t) { return record_probe::Level(t, 1); },
         "events\\event_data_ser"},
        {"service level", [](const Tree& t) { return record_probe::Level(t, 2); },
         "events\\event_data_ser"},
        {"root record", [](const Tree& t) { return record_probe::Level(t, 3); },
         "events\\event_data_ser"},
        {"context holder",
         [](const Tree& t) { return record_probe::Level(t, 3)->GetContainer(kHolderTag); },
         "events\\event_data_base"},
        {"context record",
         [](const Tree& t) {
             return record_probe::Level(t, 3)->GetContainer(kHolderTag)->GetContainer(kContextTag);
         },
         "events\\event_data_ser"},
    };
    // One entry for each failed read: the source file with a flag that is 1 for major 0 and 0
    // otherwise, then the line of the check.
    std::vector<std::pair<std::string, int>> seen;
    for (const Level& level : levels) {
        for (std::uint16_t major : {0, 2, 1000}) {
            const Tree top = record_probe::Written(*policy);
            record_probe::SetVersion(*level.find(top), major, 0);
            StewardPolicyNotActivatedEvent target;
            // Describe covers the root's values only, so a field of the derived class is set to 77
            // to show that a failed read leaves that alone as well.
            target.SetValue(77);
            const std::wstring before = Describe(target);
            try {
                target.Deserialize(*top);
                ADD_FAILURE() << level.label << " accepted major " << major;
            } catch (const IncompatibleVersionError& error) {
                EXPECT_STREQ(level.source, error.context()->file()) << level.label;
                seen.emplace_back(std::string(level.source) + ":" + std::to_string(major == 0),
                                  error.context()->line());
            }
            // Even a bad context record, the innermost one, must leave the target as it was, so
            // the whole record has to be read before any of it is stored in the event.
            EXPECT_EQ(before, Describe(target)) << level.label;
            EXPECT_EQ(77, target.GetValue()) << level.label;
        }
    }
    // Majors 2 and 1000 fail at the same check; every other pair of checks is told apart.
    for (std::size_t i = 0; i < seen.size(); ++i) {
        for (std::size_t j = i + 1; j < seen.size(); ++j) {
            // Six levels times three majors give 18 entries: i / 3 is the level and i % 3 the
            // major. Entries 1 and 2 are level 0 with majors 2 and 1000 and must be equal; 1 and 4
            // have the same major at different levels and must differ in file or line; 0 and 1
            // differ by the flag. The arithmetic needs exactly one entry per read.
            const bool same_check = i / 3 == j / 3 && i % 3 != 0 && j % 3 != 0;
            EXPECT_EQ(same_check, seen[i] == seen[j]) << i << " " << j;
        }
    }
}

// A record of another class read without complaint, or the check made after fields were copied.
TEST(EventRecord, TypeIdOfAnotherClassRaisesSerializationError) {
    const Tree record = record_probe::Written(*Started());
    AuditReportClearedEvent target;
    target.SetContext(boost::make_shared<GeneralNotificationContext>());
    const std::wstring before = Describe(target);
    try {
        target.Deserialize(*record);
        ADD_FAILURE() << "read a record of type 0x1005 into 0x1016";
    } catch (const Event::SerializationError& error) {
        EXPECT_EQ(1, error.GetErrorCode());
        EXPECT_STREQ("EventsError occured at events\\events(554). Subsystem: 0x7. Code: 0x1.",
                     error.what());
        // Copying into the base class drops the derived type, yet the code stays and both objects
        // refer to one shared context.
        const EventsBasicError copy = error;
        EXPECT_EQ(1, copy.GetErrorCode());
        EXPECT_EQ(error.context(), copy.context());
    }
    EXPECT_EQ(before, Describe(target));

    // Classes below the service level check before their own fields are copied.
    StewardPolicyNotActivatedEvent written;
    // Nonzero values, so that a field copied from the record before the type check would break the
    // zeros expected below.
    written.SetValue(9);
    written.SetComponentId(13);
    StewardPolicyNotDeactivatedEvent other;
    EXPECT_THROW(other.Deserialize(*record_probe::Written(written)), Event::SerializationError);
    EXPECT_EQ(0, other.GetValue());
    EXPECT_EQ(0, other.GetComponentId());
}

// The error of the context factory swallowed, or the event half-filled when it passes.
TEST(EventRecord, UnknownContextTypeLeavesTheEvent) {
    const Tree top = record_probe::Written(*Started());
    // Started has no context, so the holder says type 0 at this point. Replacing that with 8, for
    // which no context class exists, and adding an empty context element makes the reader ask for
    // a class it cannot get.
    Level(top, 1)->GetContainer(kHolderTag)->Put(kContextTypeTag, LONG{8});
    Level(top, 1)->GetContainer(kHolderTag)->CreateContainer(kContextTag);
    ApplicationStartedEvent target;
    const std::wstring before = Describe(target);
    EXPECT_THROW(target.Deserialize(*top), Orvex::ProductError);
    EXPECT_EQ(before, Describe(target));
}

// Elements a newer writer adds at the same major version make the read fail.
TEST(EventRecord, UnknownElementsAreIgnored) {
    StewardPolicyNotActivatedEvent event;
    event.SetValue(3);
    event.SetComponentId(20);
    const Tree top = record_probe::Written(event);
    // Each extra element takes a key that its level does not use itself, such as 6 in the root,
    // whose own keys end at 5. Reusing a known key would change a value instead of adding an
    // unknown element.
    top->Put(Key(3), std::wstring(L"later"));
    top->Put(Tag{0x500, L"0x500"}, true);
    Level(top, 1)->Put(Key(3), LONG{1});
    Level(top, 3)->Put(Key(6), LONGLONG{1});
    Level(top, 3)->GetContainer(kHolderTag)->Put(Key(3), LONG{1});
    StewardPolicyNotActivatedEvent read;
    read.Deserialize(*top);
    EXPECT_EQ(3, read.GetValue());
    EXPECT_EQ(20, read.GetComponentId());
}

// Records that start from other values, compare contexts by identity, or clone them on copy.
TEST(EventRecordValue, RootDefaultsEqualityAndSharing) {
    const EventData fresh;
    EXPECT_EQ(0, fresh.Type);
    EXPECT_EQ(0, fresh.Timestamp);
    EXPECT_EQ(-1, fresh.CreationTime);
    EXPECT_EQ(L"", fresh.FirstText);
    EXPECT_EQ(L"", fresh.SecondText);
    EXPECT_FALSE(fresh.Context.Context);

    EventData a;
    EventData b;
    a.Context.Context = boost::make_shared<GeneralNotificationContext>();
    b.Context.Context = boost::make_shared<CmdNotificationErrorEventContext>();
    EXPECT_TRUE(a == b) << "both hold a context: the contexts are not compared";
    EventData without;
    // Presence alone counts in the comparison: contexts of types 3 and 6 are equal above, while a
    // context against none is a difference.
    EXPECT_FALSE(a == without);

    struct Change {
        const char* label;
        std::function<void(EventData&)> apply;
    } const changes[] = {
        {"type", [](EventData& d) { d.Type = 1; }},
        {"timestamp", [](EventData& d) { d.Timestamp = 1; }},
        {"first text", [](EventData& d) { d.FirstText = L"a"; }},
        {"second text", [](EventData& d) { d.SecondText = L"A"; }},
        {"creation time", [](EventData& d) { d.CreationTime = 0; }},
    };
    // The change goes into the Parent of the derived record, so the comparison of BLEventData must
    // reach the nested root. The assignment then has to carry over that same field, or the second
    // check fails.
    for (const Change& change : changes) {
        BLEventData left;
        BLEventData right;
        change.apply(right.Parent);
        EXPECT_FALSE(left == right) << change.label;
        left = right;
        EXPECT_TRUE(left == right) << change.label;
    }

    BLEventData holder;
    holder.Parent.Context.Context = boost::make_shared<WebTrafficEventContext>();
    BLEventData assigned;
    assigned = holder;
    const BLEventData copied(holder);
    EXPECT_EQ(holder.Parent.Context.Context, assigned.Parent.Context.Context);
    EXPECT_EQ(holder.Parent.Context.Context, copied.Parent.Context.Context);
}

// The two errors of the event model with another kind, category or code.
TEST(EventsBasicError, DetailAndCause) {
    // The cause is passed by address, but what the new error links to is the cause's context, as
    // the pointer comparison below shows. Code 12 appears in the text as 0xc, while the line
    // number stays decimal.
    const Orvex::ProductError cause(1002, "events\\eventcontext", 57);
    const EventsBasicError error(12, "events\\x", 3, &cause);
    EXPECT_STREQ("EventsError occured at events\\x(3). Subsystem: 0x7. Code: 0xc.", error.what());
    EXPECT_EQ(12, error.GetErrorCode());
    EXPECT_EQ(cause.context(), error.context()->cause());
    EXPECT_EQ("", error.context()->description());
    try {
        throw Event::SerializationError(1, "events\\events", 554);
    } catch (const Orvex::BasicError& caught) {
        EXPECT_EQ(7, caught.context()->subsystem());
    }
}

}  // namespace
