// Event contexts: the factory by type id, the records each class writes and reads, their version
// checks, and the visitor dispatch.
#include "events/event_context.h"

#include "record_probe.h"

#include "basalt/serialization/errors.h"
#include "basalt/serialization/stldt_container.h"
#include "events/event_context_data.h"
#include "product_error/product_error.h"

#include <boost/smart_ptr/make_shared.hpp>
#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using namespace Orvex::Events;
using basalt::Serialization::IContainer;
using basalt::Serialization::IncompatibleVersionError;
using record_probe::Key;
using record_probe::Tree;

Tree Serialized(const EventContext& context) {
    const Tree tree = basalt::Serialization::StlDTree::CreateContainer();
    context.Serialize(*tree);
    return record_probe::ThroughBinary(tree);
}

boost::shared_ptr<EventContext> Filled(int type) {
    switch (type) {
        case 1: {
            auto web = boost::make_shared<WebTrafficEventContext>();
            web->Text = L"http://x/";
            web->Value = -3;
            web->Value2 = 4;
            web->Value3 = 5;
            return web;
        }
        case 2: {
            auto mail = boost::make_shared<MailTrafficEventContext>();
            mail->Text = L"from";
            mail->Value = 6;
            mail->Value2 = -7;
            mail->Text2 = L"to";
            mail->Text3 = L"subject";
            mail->Text4 = L"файл";
            return mail;
        }
        case 6: {
            auto cmd = boost::make_shared<CmdNotificationErrorEventContext>();
            cmd->Code = 5;
            cmd->Command = L"x";
            return cmd;
        }
    }
    boost::shared_ptr<EventContext> made;
    if (type == 3) made = boost::make_shared<GeneralNotificationContext>();
    if (type == 4) made = boost::make_shared<MailNotificationErrorEventContext>();
    if (type == 5) made = boost::make_shared<NetSendNotificationErrorEventContext>();
    if (type == 7) made = boost::make_shared<TerminalNotificationErrorEventContext>();
    static_cast<NotificationErrorEventContext&>(*made).Code = 100 + type;
    return made;
}

// Every field a context carries, as one text.
std::wstring Describe(const EventContext& context) {
    std::wstring text = std::to_wstring(context.GetType()) + L":";
    if (auto* traffic = dynamic_cast<const TrafficMonitorEventContext*>(&context)) {
        text += traffic->Text + L"|" + std::to_wstring(traffic->Value);
    }
    if (auto* web = dynamic_cast<const WebTrafficEventContext*>(&context)) {
        text += L"|" + std::to_wstring(web->Value2) + L"|" + std::to_wstring(web->Value3);
    }
    if (auto* mail = dynamic_cast<const MailTrafficEventContext*>(&context)) {
        text += L"|" + std::to_wstring(mail->Value2) + L"|" + mail->Text2 + L"|" + mail->Text3 +
                L"|" + mail->Text4;
    }
    if (auto* note = dynamic_cast<const NotificationErrorEventContext*>(&context)) {
        text += std::to_wstring(note->Code);
    }
    if (auto* cmd = dynamic_cast<const CmdNotificationErrorEventContext*>(&context)) {
        text += L"|" + cmd->Command;
    }
    return text;
}

// A type id mapped to the wrong class, or a field lost on the way through the binary form.
TEST(EventContextFactory, EveryTypeRoundTripsThroughItsRecord) {
    for (int type = 1; type <= 7; ++type) {
        const boost::shared_ptr<EventContext> original = Filled(type);
        ASSERT_EQ(type, original->GetType());
        const boost::shared_ptr<EventContext> read =
            CreateEventContext(type, *Serialized(*original));
        ASSERT_TRUE(read) << type;
        EXPECT_EQ(Describe(*original), Describe(*read)) << type;
    }
}

// The wire form of each record kind: which keys, which element kinds, how the levels nest.
TEST(EventContextRecords, LevelsAndKeys) {
    struct Case {
        int type;
        const char* own;     // kinds from key 2 at the top level
        const char* parent;  // kinds from key 2 one level down; null when that is the root
    } const cases[] = {
        {1, "LL", "SL"},    {2, "LSSS", "SL"},  {3, "LS", nullptr}, {4, "LS", nullptr},
        {5, "LS", nullptr}, {6, "LS", nullptr}, {7, "LS", nullptr},
    };
    for (const Case& c : cases) {
        const Tree top = Serialized(*Filled(c.type));
        EXPECT_EQ((std::pair<std::uint16_t, std::uint16_t>{1, 0}), record_probe::VersionOf(*top));
        EXPECT_EQ(c.own, record_probe::OwnKinds(*top)) << c.type;
        auto below = top->GetContainer(Key(1));
        EXPECT_EQ((std::pair<std::uint16_t, std::uint16_t>{1, 0}), record_probe::VersionOf(*below));
        if (c.parent != nullptr) {
            EXPECT_EQ(c.parent, record_probe::OwnKinds(*below)) << c.type;
            below = below->GetContainer(Key(1));
        }
        // The root of every context record holds its version alone.
        EXPECT_EQ("", record_probe::OwnKinds(*below, 1)) << c.type;
    }
}

// The command text written by a notification context that has none, or read into one.
TEST(EventContextRecords, OnlyTheCommandContextCarriesItsCommand) {
    GeneralNotificationContext general;
    general.Code = 5;
    const Tree written = Serialized(general);
    std::wstring command = L"unset";
    written->Get(Key(3), command);
    EXPECT_EQ(L"", command);

    written->Put(Key(3), std::wstring(L"ignored"));
    const auto read = CreateEventContext(3, *written);
    EXPECT_EQ(5, static_cast<GeneralNotificationContext&>(*read).Code);
    const auto as_cmd = CreateEventContext(6, *written);
    EXPECT_EQ(L"ignored", static_cast<CmdNotificationErrorEventContext&>(*as_cmd).Command);
}

// A type of no class made into some context, or failing with another error or code.
TEST(EventContextFactory, UnknownTypeRaisesProductError1002) {
    const Tree record = Serialized(*Filled(3));
    for (int type : {0, 8, -1, 0x1001}) {
        try {
            CreateEventContext(type, *record);
            ADD_FAILURE() << type << " made a context";
        } catch (const Orvex::ProductError& error) {
            EXPECT_STREQ(
                "ProductError occured at events\\eventcontext(57). Subsystem: 0x4. Code: 0x3ea.",
                error.what())
                << type;
            EXPECT_FALSE(error.context()->cause());
        }
    }
}

// A version check that accepts another major, rejects a minor, or reports the wrong line.
TEST(EventContextRecords, VersionChecksAndTheirLines) {
    struct Case {
        const char* label;
        int type;
        int depth;  // the level whose version is changed
        std::uint16_t major;
        int line;  // 0: read without error
    } const cases[] = {
        {"web record too new", 1, 0, 2, 4922},
        {"web record major 0", 1, 0, 0, 4928},
        {"traffic level of a web record 2.0", 1, 1, 2, 4849},
        {"traffic level major 0", 1, 1, 0, 4855},
        {"root level of a web record too new", 1, 2, 3, 4788},
        {"root level major 0", 1, 2, 0, 4794},
        {"mail record too new", 2, 0, 2, 5003},
        {"mail record major 0", 2, 0, 0, 5009},
        {"notification record too new", 6, 0, 0xFFFF, 5084},
        {"notification record major 0", 6, 0, 0, 5090},
        {"root of a notification record major 0", 4, 1, 0, 4794},
        {"any minor accepted", 2, 1, 1, 0},
    };
    for (const Case& c : cases) {
        const Tree top = Serialized(*Filled(c.type));
        record_probe::SetVersion(*record_probe::Level(top, c.depth), c.major, 9);
        const boost::shared_ptr<EventContext> target = Filled(c.type);
        const std::wstring before = Describe(*target);
        try {
            target->Deserialize(*top);
            EXPECT_EQ(0, c.line) << c.label << ": read";
        } catch (const IncompatibleVersionError& error) {
            EXPECT_EQ(c.line, error.context()->line()) << c.label;
            EXPECT_STREQ("events\\event_data_ser", error.context()->file()) << c.label;
        }
        // A failed read leaves the context as it was; a successful one reads the same values.
        EXPECT_EQ(before, Describe(*target)) << c.label;
    }
}

// A missing or mistyped field read as a default instead of failing, or changing the context.
TEST(EventContextRecords, MissingOrMistypedFieldFailsAndKeepsTheContext) {
    struct Case {
        const char* label;
        int type;
        std::function<void(IContainer&)> damage;
    } const cases[] = {
        {"code as bool", 6, [](IContainer& top) { top.Put(Key(2), true); }},
        {"command as narrow text", 6, [](IContainer& top) { top.Put(Key(3), std::string("x")); }},
        {"traffic text missing below web", 1,
         [](IContainer& top) { top.GetContainer(Key(1))->Put(Key(2), LONG{1}); }},
        {"mail's last text missing", 2, [](IContainer& top) { top.Put(Key(5), LONG{0}); }},
        {"parent level not a container", 7, [](IContainer& top) { top.Put(Key(1), LONG{0}); }},
    };
    for (const Case& c : cases) {
        const Tree top = Serialized(*Filled(c.type));
        c.damage(*top);
        const boost::shared_ptr<EventContext> target = Filled(c.type);
        const std::wstring before = Describe(*target);
        EXPECT_THROW(target->Deserialize(*top), basalt::Serialization::ContainerElementAccessError)
            << c.label;
        EXPECT_EQ(before, Describe(*target)) << c.label;
        EXPECT_THROW(CreateEventContext(c.type, *top),
                     basalt::Serialization::ContainerElementAccessError)
            << c.label;
    }
}

class WebOnlyVisitor : public EventContextVisitorBase,
                       public EventContextVisitor<WebTrafficEventContext> {
public:
    void Visit(WebTrafficEventContext& context) override { visited = &context; }
    EventContext* visited = nullptr;
};

class CommandVisitor : public EventContextVisitorBase,
                       public EventContextVisitor<CmdNotificationErrorEventContext>,
                       public EventContextVisitor<GeneralNotificationContext> {
public:
    void Visit(CmdNotificationErrorEventContext& /*context*/) override { ++commands; }
    void Visit(GeneralNotificationContext& /*context*/) override { ++generals; }
    int commands = 0;
    int generals = 0;
};

// A context offered to an interface of another class, or a visit reported without a call.
TEST(EventContextVisitor, OnlyTheOwnClassIsVisited) {
    WebOnlyVisitor web_only;
    MailTrafficEventContext mail;
    EXPECT_FALSE(mail.Accept(web_only));
    EXPECT_EQ(nullptr, web_only.visited);
    WebTrafficEventContext web;
    EXPECT_TRUE(web.Accept(web_only));
    EXPECT_EQ(&web, web_only.visited);

    CommandVisitor commands;
    CmdNotificationErrorEventContext cmd;
    GeneralNotificationContext general;
    TerminalNotificationErrorEventContext terminal;
    EXPECT_TRUE(cmd.Accept(commands));
    EXPECT_TRUE(general.Accept(commands));
    EXPECT_FALSE(terminal.Accept(commands));
    EXPECT_EQ(1, commands.commands);
    EXPECT_EQ(1, commands.generals);
}

// New contexts and records that do not start empty, or records that compare by identity.
TEST(EventContextRecords, DefaultsAndValueSemantics) {
    const MailTrafficEventContext mail;
    EXPECT_EQ(L"2:|0|0|||", Describe(mail));
    const CmdNotificationErrorEventContext cmd;
    EXPECT_EQ(L"6:0|", Describe(cmd));

    MailTrafficEventContextData a;
    EXPECT_EQ(0, a.Parent.Value);
    EXPECT_EQ(L"", a.Text4);
    MailTrafficEventContextData b = a;
    EXPECT_TRUE(a == b);
    b.Parent.Text = L"t";
    EXPECT_FALSE(a == b);
    a = b;
    EXPECT_TRUE(a == b);
    NotificationContextData n1;
    NotificationContextData n2;
    n2.Command = L"c";
    EXPECT_FALSE(n1 == n2);
}

}  // namespace
