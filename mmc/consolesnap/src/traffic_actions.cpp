// The per-threat-type action tables and the actions pages' choices.
#include "traffic_actions.h"

#include <boost/smart_ptr/make_shared.hpp>

#include <algorithm>

namespace Orvex::TrafficActions {
namespace {

// Maps threat types to default mail and web actions, and action codes to text ids and radio
// choices. Reads and writes of a list go through MailEntry or WebEntry, which append a missing
// certainty-0 entry filled with the defaults. A read can therefore lengthen the list, which is why
// it takes the list as non-const. The remaining functions depend on their arguments alone.
auto& MailEntry(MailList& list, LONG type) {
    const MailPair defaults = MailDefaults(type);
    return CertaintyZero(VerdictEntry(list, type), [&](auto& entry) {
        entry.FirstAction.ActionType = defaults.first;
        entry.SecondAction.ActionType = defaults.second;
    });
}

auto& WebEntry(WebList& list, LONG type) {
    const LONG action = WebDefault(type);
    // The default is stored only in an entry that has just been added; an existing one keeps its
    // action.
    return CertaintyZero(VerdictEntry(list, type),
                         [&](auto& entry) { entry.Action.ActionType = action; });
}

}  // namespace

// No pair repeats an action, so each second action is among the items SecondActionChoices offers
// for its first.
MailPair MailDefaults(LONG type) noexcept {
    switch (type) {
        case 1:
        case 2:
            return {kMailDisinfect, kMailDelete};
        case 7:
            return {kMailQuarantine, kMailDelete};
        default:
            return {kMailDelete, kMailSkip};
    }
}

MailPair ReadMail(MailList& list, LONG type) {
    const auto& entry = MailEntry(list, type);
    return {entry.FirstAction.ActionType, entry.SecondAction.ActionType};
}

void WriteMail(MailList& list, LONG type, const LONG* first, const LONG* second) {
    // The entry is fetched before the pointers are tested, so it is added even if both are null. A
    // null pointer leaves that action as it is, which lets a caller write one half alone.
    auto& entry = MailEntry(list, type);
    if (first != nullptr) entry.FirstAction.ActionType = *first;
    if (second != nullptr) entry.SecondAction.ActionType = *second;
}

LONG WebDefault(LONG type) noexcept {
    return type == 6 || type == 7 ? kWebBlockQuarantine : kWebBlock;
}

LONG ReadWeb(WebList& list, LONG type) { return WebEntry(list, type).Action.ActionType; }

void WriteWeb(WebList& list, LONG type, LONG action) {
    WebEntry(list, type).Action.ActionType = action;
}

SecondChoices SecondActionChoices(LONG first, LONG previous) {
    return SecondActionChoices(first, previous, kMailFirstActions.data(), kMailFirstActions.size());
}

SecondChoices SecondActionChoices(LONG first, LONG previous, const LONG* actions,
                                  std::size_t count) {
    // An action cannot follow itself, so skip takes its place. With first = 2 and previous = 2,
    // the items are 1, 5, 4 and index 2 (skip) is selected.
    if (previous == first) previous = kMailSkip;
    SecondChoices choices;
    for (std::size_t i = 0; i < count; ++i) {
        if (actions[i] != first) choices.items.push_back(actions[i]);
    }
    const auto found = std::find(choices.items.begin(), choices.items.end(), previous);
    // No previous action, or one not offered, selects the first item. With first = 1 and previous
    // = 2, the items are 2, 5, 4 and index 0 is selected.
    choices.selected = previous == -1 || found == choices.items.end()
                           ? 0
                           : static_cast<int>(found - choices.items.begin());
    // The loop dropped skip because it equals first. It returns as the last and only possible
    // choice: 1, 2, 5, 4 with index 3 selected and the combo disabled.
    if (first == kMailSkip) {
        choices.items.push_back(kMailSkip);
        choices.selected = static_cast<int>(choices.items.size()) - 1;
        choices.enabled = false;
    }
    return choices;
}

UINT MailActionText(LONG action) noexcept {
    switch (action) {
        case kMailDisinfect:
            return 736;
        case kMailDelete:
            return 737;
        case kMailQuarantine:
            return 738;
        case kMailSkip:
            return 739;
        default:
            return 0;
    }
}

// The ids follow the order of kWebActions (1, 3, 2), not the numeric order of the codes.
UINT WebActionText(LONG action) noexcept {
    switch (action) {
        case kWebBlock:
            return 733;
        case kWebBlockQuarantine:
            return 734;
        case kWebAllow:
            return 735;
        default:
            return 0;
    }
}

// Looks at the first action only, so a stored {1, 4} shows as choice 0, for which
// MailInfectedActions gives {1, 2}.
int MailInfectedChoice(LONG firstAction) noexcept {
    switch (firstAction) {
        case 1:
            return 0;
        case 2:
            return 1;
        case 3:
            return 2;
        case 4:
            return 3;
        default:
            return 2;
    }
}

// The second action matters only when the first is 3: {3, 3} gives choice 2 and {3, 2} gives 3.
// Unknown codes give 3 here, but 2 in MailInfectedChoice.
int MailSuspiciousChoice(LONG firstAction, LONG secondAction) noexcept {
    switch (firstAction) {
        case 5:
            return 0;
        case 2:
            return 1;
        case 3:
            return secondAction == 3 || secondAction == 4 ? 2 : 3;
        default:
            return 3;
    }
}

MailPair MailInfectedActions(int choice) noexcept {
    switch (choice) {
        case 0:
            return {1, 2};
        case 1:
            return {2, 4};
        case 3:
            return {4, 4};
        default:
            return {3, 3};
    }
}

// Each pair returned for 0 to 3 maps back to the same choice through MailSuspiciousChoice.
MailPair MailSuspiciousActions(int choice) noexcept {
    switch (choice) {
        case 0:
            return {5, 4};
        case 1:
            return {2, 4};
        case 3:
            return {4, 4};
        default:
            return {3, 3};
    }
}

// Any code except allow shows as choice 0, so 3 does too, and WebInfectedAction turns that choice
// into 1.
int WebInfectedChoice(LONG action) noexcept { return action == kWebAllow ? 1 : 0; }

int WebSuspiciousChoice(LONG action) noexcept {
    if (action == kWebBlockQuarantine) return 1;
    if (action == kWebAllow) return 2;
    return 0;
}

LONG WebInfectedAction(int choice) noexcept { return choice == 1 ? kWebAllow : kWebBlock; }

LONG WebSuspiciousAction(int choice) noexcept {
    if (choice == 1) return kWebBlockQuarantine;
    if (choice == 2) return kWebAllow;
    return kWebBlock;
}

}  // namespace Orvex::TrafficActions
