// The per-threat-type action tables of the traffic tasks and the choices of their actions pages:
// reads that complete a list, writes, the second-action choices and the load and store codes.
#include "traffic_actions.h"

#include <boost/smart_ptr/make_shared.hpp>
#include <gtest/gtest.h>

namespace {

namespace TA = Orvex::TrafficActions;
using MailVerdict = Orvex::Settings::MailTrafficMonitorSettings::ActionsOnVerdict;
using WebVerdict = Orvex::Settings::WebTrafficMonitorSettings::ActionsOnVerdict;

boost::shared_ptr<MailVerdict> Mail(LONG type, LONG certainty, LONG first, LONG second) {
    auto verdict = boost::make_shared<MailVerdict>();
    verdict->Verdict = type;
    auto entry = boost::make_shared<MailVerdict::ActionsOnCertainty>();
    entry->DetectCertainty = certainty;
    entry->FirstAction.ActionType = first;
    entry->SecondAction.ActionType = second;
    verdict->Actions.push_back(entry);
    return verdict;
}

boost::shared_ptr<WebVerdict> Web(LONG type, LONG certainty, LONG action) {
    auto verdict = boost::make_shared<WebVerdict>();
    verdict->Verdict = type;
    auto entry = boost::make_shared<WebVerdict::ActionsOnCertainty>();
    entry->DetectCertainty = certainty;
    entry->Action.ActionType = action;
    verdict->Actions.push_back(entry);
    return verdict;
}

// Catches a wrong default row or a type outside the table without the fallback.
TEST(TrafficActions, DefaultsByType) {
    const struct {
        LONG type;
        TA::MailPair mail;
        LONG web;
    } cases[] = {{1, {1, 2}, 1}, {2, {1, 2}, 1}, {3, {2, 4}, 1}, {4, {2, 4}, 1}, {5, {2, 4}, 1},
                 {6, {2, 4}, 3}, {7, {5, 2}, 3}, {8, {2, 4}, 1}, {0, {2, 4}, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(TA::MailDefaults(c.type), c.mail);
        EXPECT_EQ(TA::WebDefault(c.type), c.web);
    }
}

// Catches a read that leaves the list incomplete, adds a second entry, or changes an entry that
// was there.
TEST(TrafficActions, MailReadCompletesTheList) {
    TA::MailList list{Mail(1, 0, 4, 4), Mail(3, 2, 1, 1), nullptr};
    EXPECT_EQ(TA::ReadMail(list, 1), (TA::MailPair{4, 4}));
    EXPECT_EQ(list.size(), 3u);
    // A type without a certainty-0 entry gains one with its defaults.
    EXPECT_EQ(TA::ReadMail(list, 3), (TA::MailPair{2, 4}));
    ASSERT_EQ(list[1]->Actions.size(), 2u);
    EXPECT_EQ(list[1]->Actions[0]->DetectCertainty, 2);
    EXPECT_EQ(list[1]->Actions[1]->DetectCertainty, 0);
    // A missing type gains {7, [{0, 5, 2}]}, once.
    EXPECT_EQ(TA::ReadMail(list, 7), (TA::MailPair{5, 2}));
    EXPECT_EQ(TA::ReadMail(list, 7), (TA::MailPair{5, 2}));
    ASSERT_EQ(list.size(), 4u);
    EXPECT_TRUE(TA::MailList::PointeesEqual(list[3], Mail(7, 0, 5, 2)));
}

TEST(TrafficActions, MailWriteTakesEitherAction) {
    TA::MailList list;
    const LONG first = 2;
    const LONG second = 5;
    TA::WriteMail(list, 4, &first, nullptr);
    EXPECT_EQ(TA::ReadMail(list, 4), (TA::MailPair{2, 4}));
    TA::WriteMail(list, 4, nullptr, &second);
    EXPECT_EQ(TA::ReadMail(list, 4), (TA::MailPair{2, 5}));
    EXPECT_EQ(list.size(), 1u);
}

TEST(TrafficActions, WebReadAndWrite) {
    TA::WebList list{Web(2, 0, 2), Web(5, 1, 2)};
    EXPECT_EQ(TA::ReadWeb(list, 2), 2);
    EXPECT_EQ(TA::ReadWeb(list, 5), 1);
    ASSERT_EQ(list[1]->Actions.size(), 2u);
    // Showing type 6 adds {6, [{0, 3}]}.
    EXPECT_EQ(TA::ReadWeb(list, 6), 3);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_TRUE(TA::WebList::PointeesEqual(list[2], Web(6, 0, 3)));
    TA::WriteWeb(list, 6, 2);
    EXPECT_EQ(TA::ReadWeb(list, 6), 2);
    TA::WriteWeb(list, 9, 3);
    EXPECT_EQ(list.size(), 4u);
    EXPECT_EQ(TA::ReadWeb(list, 9), 3);
}

// Catches a second-action list that offers the first action, keeps a selection equal to it, or
// leaves skipping with a choice.
TEST(TrafficActions, SecondActionChoices) {
    const struct {
        LONG first;
        LONG previous;
        TA::SecondChoices expected;
    } cases[] = {
        {1, -1, {{2, 5, 4}, 0, true}},
        {1, 5, {{2, 5, 4}, 1, true}},
        {2, 2, {{1, 5, 4}, 2, true}},  // equal to the new first: "Пропускать"
        {2, 1, {{1, 5, 4}, 0, true}},
        {5, 9, {{1, 2, 4}, 0, true}},  // not offered: the first item
        {4, 2, {{1, 2, 5, 4}, 3, false}},
        {4, -1, {{1, 2, 5, 4}, 3, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.first << " after " << c.previous);
        EXPECT_EQ(TA::SecondActionChoices(c.first, c.previous), c.expected);
    }
}

// The actions page of mail: what each stored pair shows and what each choice stores.
TEST(TrafficActions, MailActionsChoices) {
    const struct {
        LONG first;
        int choice;
    } infected[] = {{1, 0}, {2, 1}, {3, 2}, {4, 3}, {5, 2}, {0, 2}};
    for (const auto& c : infected) EXPECT_EQ(TA::MailInfectedChoice(c.first), c.choice) << c.first;
    const struct {
        LONG first;
        LONG second;
        int choice;
    } suspicious[] = {{5, 4, 0}, {2, 4, 1}, {3, 3, 2}, {3, 4, 2}, {3, 2, 3}, {4, 4, 3}, {1, 2, 3}};
    for (const auto& c : suspicious) {
        EXPECT_EQ(TA::MailSuspiciousChoice(c.first, c.second), c.choice) << c.first << c.second;
    }
    const TA::MailPair infectedStored[] = {{1, 2}, {2, 4}, {3, 3}, {4, 4}};
    const TA::MailPair suspiciousStored[] = {{5, 4}, {2, 4}, {3, 3}, {4, 4}};
    for (int choice = 0; choice < 4; ++choice) {
        EXPECT_EQ(TA::MailInfectedActions(choice), infectedStored[choice]) << choice;
        EXPECT_EQ(TA::MailSuspiciousActions(choice), suspiciousStored[choice]) << choice;
    }
    // 3/2 shows choice 2 and is stored 3/3; suspicious 3/2 is stored 4/4.
    EXPECT_EQ(TA::MailInfectedActions(TA::MailInfectedChoice(3)), (TA::MailPair{3, 3}));
    EXPECT_EQ(TA::MailSuspiciousActions(TA::MailSuspiciousChoice(3, 2)), (TA::MailPair{4, 4}));
}

TEST(TrafficActions, WebActionsChoices) {
    const struct {
        LONG action;
        int infected;
        int suspicious;
    } cases[] = {{1, 0, 0}, {2, 1, 2}, {3, 0, 1}, {0, 0, 0}, {7, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action);
        EXPECT_EQ(TA::WebInfectedChoice(c.action), c.infected);
        EXPECT_EQ(TA::WebSuspiciousChoice(c.action), c.suspicious);
    }
    EXPECT_EQ(TA::WebInfectedAction(0), 1);
    EXPECT_EQ(TA::WebInfectedAction(1), 2);
    EXPECT_EQ(TA::WebSuspiciousAction(0), 1);
    EXPECT_EQ(TA::WebSuspiciousAction(1), 3);
    EXPECT_EQ(TA::WebSuspiciousAction(2), 2);
}

TEST(TrafficActions, ScopeTypeAndSizes) {
    EXPECT_EQ(TA::MailScopeChoice(1), 0);
    EXPECT_EQ(TA::MailScopeChoice(2), 1);
    EXPECT_EQ(TA::MailScopeChoice(7), 1);
    EXPECT_EQ(TA::MailScanScope(0), 1);
    EXPECT_EQ(TA::MailScanScope(1), 2);
    for (const LONG type : {1, 2, 3, 4}) EXPECT_EQ(TA::ScanTypeChoice(type), type - 1);
    EXPECT_EQ(TA::ScanTypeChoice(0), 0);
    EXPECT_EQ(TA::ScanTypeChoice(5), 0);
    EXPECT_EQ(TA::Megabytes((10u << 20) + 1), 10u);
    EXPECT_EQ(TA::Megabytes(0x800000), 8u);
    EXPECT_EQ(TA::BytesOfMegabytes(999), 999u << 20);
}

}  // namespace
