// The per-threat-type actions of the mail and web traffic tasks and the choices of their actions
// pages: the default actions by threat type, the reads that complete a list with the defaults of
// the types shown, the writes, the second-action choices of the mail sheet, and the radio choices
// of the two actions pages with the codes they store.
#pragma once

#include "settings/traffic_settings.h"

#include "kernel/types.h"

#include <boost/smart_ptr/make_shared.hpp>

#include <array>
#include <cstddef>
#include <vector>

namespace Orvex::TrafficActions {

// The list's entry of the threat type; appended when missing.
template <class List>
typename List::value_type::element_type& VerdictEntry(List& list, LONG type) {
    for (const auto& entry : list) {
        if (entry && entry->Verdict == type) return *entry;
    }
    auto added = boost::make_shared<typename List::value_type::element_type>();
    added->Verdict = type;
    list.push_back(added);
    return *added;
}

// The entry's first certainty-0 actions; appended, filled by fill, when missing.
template <class Verdict, class Fill>
auto& CertaintyZero(Verdict& verdict, Fill fill) {
    for (const auto& entry : verdict.Actions) {
        if (entry && entry->DetectCertainty == 0) return *entry;
    }
    auto added = boost::make_shared<typename decltype(verdict.Actions)::value_type::element_type>();
    added->DetectCertainty = 0;
    fill(*added);
    verdict.Actions.push_back(added);
    return *added;
}

using MailList = Settings::SharedList<Settings::MailTrafficMonitorSettings::ActionsOnVerdict>;
using WebList = Settings::SharedList<Settings::WebTrafficMonitorSettings::ActionsOnVerdict>;

// The threat types shown, in their order.
inline constexpr std::array<LONG, 7> kThreatTypes{1, 2, 3, 4, 5, 6, 7};

// Mail actions: disinfect, delete, quarantine, skip.
inline constexpr LONG kMailDisinfect = 1;
inline constexpr LONG kMailDelete = 2;
inline constexpr LONG kMailQuarantine = 5;
inline constexpr LONG kMailSkip = 4;
// Web actions: block, block and quarantine, allow.
inline constexpr LONG kWebBlock = 1;
inline constexpr LONG kWebBlockQuarantine = 3;
inline constexpr LONG kWebAllow = 2;

struct MailPair {
    bool operator==(const MailPair&) const = default;
    LONG first = kMailDelete;
    LONG second = kMailSkip;
};

// The type's defaults; 2 and 4 for a type outside the table.
MailPair MailDefaults(LONG type) noexcept;
// The actions of the type's certainty-0 entry; a missing entry is added with the defaults.
MailPair ReadMail(MailList& list, LONG type);
// Writes the given actions into the type's certainty-0 entry (added as by ReadMail first).
void WriteMail(MailList& list, LONG type, const LONG* first, const LONG* second);

// The type's default; 1 for a type outside the table.
LONG WebDefault(LONG type) noexcept;
// The action of the type's certainty-0 entry; a missing entry is added with the default.
LONG ReadWeb(WebList& list, LONG type);
// The type's certainty-0 entry gets the action; one is added when missing.
void WriteWeb(WebList& list, LONG type, LONG action);

// The second-action combo after the first action changed: its items (action codes, in order),
// the index selected and whether it is enabled. previous is the action selected before, -1 for
// none.
struct SecondChoices {
    bool operator==(const SecondChoices&) const = default;
    std::vector<LONG> items;
    int selected = 0;
    bool enabled = true;
};
SecondChoices SecondActionChoices(LONG first, LONG previous);
// The same over the first-action items given, in their order.
SecondChoices SecondActionChoices(LONG first, LONG previous, const LONG* actions,
                                  std::size_t count);

// The first-action combo's items, in order.
inline constexpr std::array<LONG, 4> kMailFirstActions{kMailDisinfect, kMailDelete, kMailQuarantine,
                                                       kMailSkip};
inline constexpr std::array<LONG, 3> kWebActions{kWebBlock, kWebBlockQuarantine, kWebAllow};

// The text of an action; 0 for a code without one.
UINT MailActionText(LONG action) noexcept;
UINT WebActionText(LONG action) noexcept;

// The mail actions page: the radio choices of the stored codes and the codes stored per choice.
int MailInfectedChoice(LONG firstAction) noexcept;
int MailSuspiciousChoice(LONG firstAction, LONG secondAction) noexcept;
// {first, second} for choice 0 to 3 (others as choice 2).
MailPair MailInfectedActions(int choice) noexcept;
MailPair MailSuspiciousActions(int choice) noexcept;

// The web actions page: the radio index of a stored code and back.
int WebInfectedChoice(LONG action) noexcept;
int WebSuspiciousChoice(LONG action) noexcept;
LONG WebInfectedAction(int choice) noexcept;
LONG WebSuspiciousAction(int choice) noexcept;

// The mail page's ScanScope: radio 0 (incoming and outgoing) for 1, else 1; stored 1 or 2.
inline int MailScopeChoice(LONG scanScope) noexcept { return scanScope == 1 ? 0 : 1; }
inline LONG MailScanScope(int choice) noexcept { return choice == 1 ? 2 : 1; }

// The object-choice index of a ScanType (0 to 3 for 1 to 4, else 0) and back.
inline int ScanTypeChoice(LONG scanType) noexcept {
    return scanType >= 1 && scanType <= 4 ? static_cast<int>(scanType - 1) : 0;
}

// Whole megabytes of a byte count, and back.
inline ULONG Megabytes(ULONG bytes) noexcept { return bytes >> 20; }
inline ULONG BytesOfMegabytes(ULONG megabytes) noexcept { return megabytes << 20; }
// The whole megabytes as a size edit shows them: at most 999.
inline int ShownMegabytes(ULONG bytes) noexcept {
    const ULONG megabytes = Megabytes(bytes);
    return static_cast<int>(megabytes > 999 ? 999 : megabytes);
}

}  // namespace Orvex::TrafficActions
