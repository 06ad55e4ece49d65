// One change per field of each scan-settings layout, labelled, with the security levels whose
// preset names the field: tables for the equality, round-trip and preset tests.
#pragma once

#include "settings/scan_settings.h"

#include <boost/smart_ptr/make_shared.hpp>

#include <string>
#include <type_traits>
#include <vector>

namespace settings_testing {

// Levels as bits: 1 maximum protection, 2 recommended, 4 maximum speed.
inline constexpr unsigned kNone = 0;
// The presets test checks bit level - 1 of these masks, so level 3 is 1u << 2 = 4. The value 3 is
// the bits of levels 1 and 2 together.
inline constexpr unsigned kLevel1 = 1;
inline constexpr unsigned kLevels12 = 3;
inline constexpr unsigned kLevel3 = 4;
inline constexpr unsigned kAll = 7;

template <class Settings>
struct FieldFlip {
    const char* field;
    void (*flip)(Settings&);  // a value that no preset holds
    unsigned levels;          // the presets that name the field
};

// The value a field holds, whichever layout.
template <class T>
T& Own(T& field) {
    return field;
}
// For a Lockable field this overload is the more specialized one and wins, so a flip changes value
// and leaves policyValue and locked alone. Other fields fall to the overload above, which lets one
// macro serve both kinds of layout.
template <class T>
T& Own(Orvex::Settings::Lockable<T>& field) {
    return field.value;
}

inline void Flip(bool& v) { v = !v; }
// A step of 10 carries a small code past the ones the presets use, as 2 becomes 12; a step of 1
// could land on another preset's code.
inline void Flip(LONG& v) { v += 10; }
inline void Flip(ULONG& v) { v += 1; }
inline void Flip(Orvex::Settings::ScanAction& a) { a.ActionType += 10; }
// Appending changes the list whatever it held, even when it was empty. The non-ASCII letters are
// escapes, so the literal does not depend on the encoding of the source file.
inline void Flip(std::vector<std::wstring>& list) { list.push_back(L"*.\u0442\u043c\u043f"); }
// Family is deduced from the list passed in. Every call allocates new elements, so two records
// flipped separately hold different pointers and can be equal only if their lists are compared by
// element.
template <class Family>
void Flip(Orvex::Settings::SharedList<Orvex::Settings::BasicActionsOnVerdict<Family>>& list) {
    auto verdict = boost::make_shared<Orvex::Settings::BasicActionsOnVerdict<Family>>();
    verdict->Verdict = 4;
    auto certainty = boost::make_shared<Orvex::Settings::BasicActionsOnCertainty<Family>>();
    certainty->DetectCertainty = 1;
    certainty->FirstAction.ActionType = Orvex::Settings::kActionQuarantine;
    certainty->SecondAction.ActionType = Orvex::Settings::kActionSkip;
    verdict->Actions.push_back(certainty);
    verdict->Actions.push_back(
        boost::make_shared<Orvex::Settings::BasicActionsOnCertainty<Family>>());
    list.push_back(verdict);
}

// Needs a type named S in scope where it is expanded. The member's name becomes the label, Own
// reaches the value, and its type selects the Flip overload. The lambda captures nothing, so it
// converts to the plain function pointer in FieldFlip.
#define SETTINGS_FLIP(member, levels)                       \
    {                                                       \
#member, [](S & s) { Flip(Own(s.member)); }, levels \
    }

// The on-access layout, or a short layout without the rows it lacks.
template <class S>
std::vector<FieldFlip<S>> PlainFieldFlips() {
    constexpr bool kFull = std::is_same_v<S, Orvex::Settings::OasScanSettings>;
    // These rows must exist in every layout used as S. A switch and its value can carry different
    // masks: UseSizeLimit counts at all three levels but SizeLimit only at level 3, so another
    // size at level 1 or 2 must still match.
    std::vector<FieldFlip<S>> flips = {
        SETTINGS_FLIP(ScanType, kAll),
        SETTINGS_FLIP(ScanExtensionMasks, kNone),
        SETTINGS_FLIP(ScanArchived, kAll),
        SETTINGS_FLIP(ScanSfxArchived, kAll),
        SETTINGS_FLIP(ScanMailBases, kAll),
        SETTINGS_FLIP(ScanPlainMail, kAll),
        SETTINGS_FLIP(ScanPacked, kAll),
        SETTINGS_FLIP(ScanOle, kAll),
        SETTINGS_FLIP(UseTimeLimit, kAll),
        SETTINGS_FLIP(TimeLimit, kAll),
        SETTINGS_FLIP(UseSizeLimit, kAll),
        SETTINGS_FLIP(SizeLimit, kLevel3),
        SETTINGS_FLIP(InfectedFirstAction, kAll),
        SETTINGS_FLIP(InfectedSecondAction, kAll),
        SETTINGS_FLIP(SuspiciousFirstAction, kAll),
        SETTINGS_FLIP(SuspiciousSecondAction, kAll),
        SETTINGS_FLIP(UseAdvancedActions, kAll),
        SETTINGS_FLIP(AdvancedActions, kNone),
        SETTINGS_FLIP(UseExcludeMasks, kAll),
        SETTINGS_FLIP(ExcludeMasks, kNone),
        SETTINGS_FLIP(UseExcludeThreats, kAll),
        SETTINGS_FLIP(ExcludeThreats, kNone),
    };
    // A plain if would not compile for the short layouts. The discarded branch is not
    // instantiated, so the members it names need not exist there.
    if constexpr (kFull) {
        const std::vector<FieldFlip<S>> more = {
            SETTINGS_FLIP(ScanSectors, kAll),
            SETTINGS_FLIP(ScanStreams, kAll),
            SETTINGS_FLIP(UseFastmark, kNone),
            SETTINGS_FLIP(UseSkimline, kNone),
            SETTINGS_FLIP(ScanOnlyNewAndChangedFiles, kAll),
            SETTINGS_FLIP(ScanArchivedMode, kNone),
            SETTINGS_FLIP(ScanSfxArchivedMode, kLevel1),
            SETTINGS_FLIP(ScanMailBasesMode, kNone),
            SETTINGS_FLIP(ScanPlainMailMode, kNone),
            SETTINGS_FLIP(ScanPackedMode, kLevel1),
            SETTINGS_FLIP(ScanOleMode, kLevel1),
            SETTINGS_FLIP(UseMicrosoftSignChecking, kNone),
        };
        flips.insert(flips.end(), more.begin(), more.end());
    }
    return flips;
}

// The lockable layout; each change is to the field's own value.
inline std::vector<FieldFlip<Orvex::Settings::OdsScanSettings>> OdsFieldFlips() {
    using S = Orvex::Settings::OdsScanSettings;
    // Some masks differ from the on-access ones: TimeLimit counts only at level 3 here, and a
    // changed ScanArchivedMode breaks levels 1 and 2 but not 3. ScanHSMOptions keeps several
    // values under one lock and the presets name just its ActionType, so its rows are written out
    // one per value.
    return {
        SETTINGS_FLIP(ScanObjects, kAll),
        SETTINGS_FLIP(ScanSubfolders, kNone),
        SETTINGS_FLIP(ScanSubfiles, kNone),
        SETTINGS_FLIP(ScanType, kAll),
        SETTINGS_FLIP(ScanExtensionMasks, kNone),
        SETTINGS_FLIP(ScanSectors, kAll),
        SETTINGS_FLIP(ScanStreams, kAll),
        SETTINGS_FLIP(ScanArchived, kAll),
        SETTINGS_FLIP(ScanSfxArchived, kAll),
        SETTINGS_FLIP(ScanMailBases, kAll),
        SETTINGS_FLIP(ScanPlainMail, kAll),
        SETTINGS_FLIP(ScanPacked, kAll),
        SETTINGS_FLIP(ScanOle, kAll),
        SETTINGS_FLIP(UseTimeLimit, kAll),
        SETTINGS_FLIP(TimeLimit, kLevel3),
        SETTINGS_FLIP(UseSizeLimit, kAll),
        SETTINGS_FLIP(SizeLimit, kLevel3),
        SETTINGS_FLIP(InfectedFirstAction, kAll),
        SETTINGS_FLIP(InfectedSecondAction, kAll),
        SETTINGS_FLIP(SuspiciousFirstAction, kAll),
        SETTINGS_FLIP(SuspiciousSecondAction, kAll),
        SETTINGS_FLIP(UseAdvancedActions, kAll),
        SETTINGS_FLIP(AdvancedActions, kNone),
        SETTINGS_FLIP(UseExcludeMasks, kAll),
        SETTINGS_FLIP(ExcludeMasks, kNone),
        SETTINGS_FLIP(UseExcludeThreats, kAll),
        SETTINGS_FLIP(ExcludeThreats, kNone),
        SETTINGS_FLIP(UseFastmark, kNone),
        SETTINGS_FLIP(UseSkimline, kNone),
        SETTINGS_FLIP(ScanOnlyNewAndChangedFiles, kAll),
        SETTINGS_FLIP(ScanArchivedMode, kLevels12),
        SETTINGS_FLIP(ScanSfxArchivedMode, kLevels12),
        SETTINGS_FLIP(ScanMailBasesMode, kLevel1),
        SETTINGS_FLIP(ScanPlainMailMode, kLevel1),
        SETTINGS_FLIP(ScanPackedMode, kLevels12),
        SETTINGS_FLIP(ScanOleMode, kLevels12),
        SETTINGS_FLIP(UseMicrosoftSignChecking, kNone),
        {"ScanHSMOptions.ActionType", [](S& s) { Flip(s.ScanHSMOptions.value.ActionType); }, kAll},
        {"ScanHSMOptions.ScanRecentlyTouched",
         [](S& s) { Flip(s.ScanHSMOptions.value.ScanRecentlyTouched); }, kNone},
        {"ScanHSMOptions.ScanNoRecall", [](S& s) { Flip(s.ScanHSMOptions.value.ScanNoRecall); },
         kNone},
        {"ScanHSMOptions.TouchedInDays", [](S& s) { Flip(s.ScanHSMOptions.value.TouchedInDays); },
         kNone},
    };
}

#undef SETTINGS_FLIP

// Every field changed.
template <class S>
S AllFlipped(const std::vector<FieldFlip<S>>& flips) {
    S s;
    // Keep one row per field: the order of rows then does not matter, while a bool listed twice
    // would end up back at its default.
    for (const auto& f : flips) f.flip(s);
    return s;
}

}  // namespace settings_testing
