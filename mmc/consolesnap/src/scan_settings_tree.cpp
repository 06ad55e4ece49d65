// The scan-settings summary tree: the lines of the on-access, network-storage and on-demand
// scan settings as tree-view items.
#include "localizer/general_localizer.h"
#include "localizer/summary_items.h"
#include "settings/scan_security_level.h"

#include <memory>
#include <string>
#include <vector>

namespace {

using localizer::detail::ExpandSummaryItem;
using localizer::detail::FormatNumber;
using localizer::detail::InsertSummaryItem;
using localizer::detail::kNoScanText;
using localizer::detail::kNoText;
using localizer::detail::kScanText;
using localizer::detail::kYesText;
namespace S = Orvex::Settings;

constexpr UINT kScanAllText = 413;
constexpr UINT kScanNewOnlyText = 414;
constexpr UINT kAdvancedActionsText = 283;

// Which action texts the per-threat-type list and the two action lines use.
enum class ActionTexts { kOnAccess, kOnDemand };

// One entry of the per-threat-type list with the actions of its certainty 0 or 1.
struct VerdictLine {
    LONG verdict = 0;
    // These defaults stand when an entry has no actions for certainty 0 or 1, so its two lines
    // still get an action text.
    LONG first = S::kActionSkipToo;
    LONG second = S::kActionSkipToo;
};

struct CompoundLine {
    UINT label;
    bool scanned;
    LONG mode;
};

// The fields of one set of scan settings as the lines read them, whatever the layout.
struct ScanView {
    // The defaults stand where a layout doesn't fill the field: the network-storage view leaves
    // sectors, streams, onlyNew and the three technology flags at false, and its writer prints no
    // lines for them.
    LONG level = S::kSecurityLevelCustom;
    LONG scanType = 0;
    std::vector<std::wstring> extensionMasks;
    bool sectors = false;
    bool streams = false;
    bool onlyNew = false;
    bool hasModes = true;  // false: a scanned kind reads 413 whatever its mode
    std::vector<CompoundLine> compounds;
    LONG infectedFirst = 0;
    LONG infectedSecond = 0;
    LONG suspiciousFirst = 0;
    LONG suspiciousSecond = 0;
    bool useAdvanced = false;
    std::vector<VerdictLine> advanced;
    bool useExcludeMasks = false;
    std::vector<std::wstring> excludeMasks;
    bool useExcludeThreats = false;
    std::vector<std::wstring> excludeThreats;
    bool useTimeLimit = false;
    ULONG timeLimit = 0;
    bool useSizeLimit = false;
    ULONG sizeLimit = 0;
    bool fastmark = false;
    bool skimline = false;
    bool signChecking = false;
};

// Flattens the nested list to one line per non-null entry. Within an entry the first non-null
// element of certainty 0 or 1 supplies both actions and later ones are ignored: with certainties
// 2, 1, 0 in that order, the actions of 1 are taken.
template <class List>
std::vector<VerdictLine> VerdictLines(const List& list) {
    std::vector<VerdictLine> lines;
    for (const auto& entry : list) {
        if (!entry) continue;
        VerdictLine line;
        line.verdict = entry->Verdict;
        for (const auto& certainty : entry->Actions) {
            if (!certainty) continue;
            if (certainty->DetectCertainty != 0 && certainty->DetectCertainty != 1) continue;
            line.first = certainty->FirstAction.ActionType;
            line.second = certainty->SecondAction.ActionType;
            break;
        }
        lines.push_back(line);
    }
    return lines;
}

// The fields both plain layouts share.
template <class Plain>
void FillShared(ScanView& view, const Plain& s) {
    // Reads members by name, so it serves layouts whose fields hold plain values; the on-demand
    // layout wraps them behind Effective() and is filled field by field instead. Level, sectors,
    // streams and compounds stay with the caller.
    view.scanType = s.ScanType;
    view.extensionMasks = s.ScanExtensionMasks;
    view.infectedFirst = s.InfectedFirstAction.ActionType;
    view.infectedSecond = s.InfectedSecondAction.ActionType;
    view.suspiciousFirst = s.SuspiciousFirstAction.ActionType;
    view.suspiciousSecond = s.SuspiciousSecondAction.ActionType;
    view.useAdvanced = s.UseAdvancedActions;
    view.advanced = VerdictLines(s.AdvancedActions);
    view.useExcludeMasks = s.UseExcludeMasks;
    view.excludeMasks = s.ExcludeMasks;
    view.useExcludeThreats = s.UseExcludeThreats;
    view.excludeThreats = s.ExcludeThreats;
    view.useTimeLimit = s.UseTimeLimit;
    view.timeLimit = s.TimeLimit;
    view.useSizeLimit = s.UseSizeLimit;
    view.sizeLimit = s.SizeLimit;
}

ScanView ViewOf(const S::OasScanSettings& s) {
    ScanView view;
    view.level = S::ScanSettingsSecurityLevel(s);
    FillShared(view, s);
    view.sectors = s.ScanSectors;
    view.streams = s.ScanStreams;
    view.onlyNew = s.ScanOnlyNewAndChangedFiles;
    view.compounds = {
        {241, s.ScanArchived, s.ScanArchivedMode},
        {242, s.ScanSfxArchived, s.ScanSfxArchivedMode},
        {243, s.ScanMailBases, s.ScanMailBasesMode},
        {244, s.ScanPacked, s.ScanPackedMode},
        {245, s.ScanPlainMail, s.ScanPlainMailMode},
        {246, s.ScanOle, s.ScanOleMode},
    };
    view.fastmark = s.UseFastmark;
    view.skimline = s.UseSkimline;
    view.signChecking = s.UseMicrosoftSignChecking;
    return view;
}

ScanView ViewOf(const S::NetAppScanSettings& s) {
    ScanView view;
    view.level = S::ScanSettingsSecurityLevel(s);
    FillShared(view, s);
    // The zero modes below are never compared: with hasModes false, Compounds settles on the
    // scan-all text for a scanned kind before it looks at the mode.
    view.hasModes = false;
    view.compounds = {
        {241, s.ScanArchived, 0}, {242, s.ScanSfxArchived, 0}, {243, s.ScanMailBases, 0},
        {244, s.ScanPacked, 0},   {245, s.ScanPlainMail, 0},   {246, s.ScanOle, 0},
    };
    return view;
}

// Each value except the level is read through Effective(); a field added here without it would
// hand over the wrapper, not the value.
ScanView ViewOf(const S::OdsScanSettings& s) {
    ScanView view;
    view.level = S::ScanSettingsSecurityLevel(s);
    view.scanType = s.ScanType.Effective();
    view.extensionMasks = s.ScanExtensionMasks.Effective();
    view.sectors = s.ScanSectors.Effective();
    view.streams = s.ScanStreams.Effective();
    view.onlyNew = s.ScanOnlyNewAndChangedFiles.Effective();
    view.compounds = {
        {241, s.ScanArchived.Effective(), s.ScanArchivedMode.Effective()},
        {242, s.ScanSfxArchived.Effective(), s.ScanSfxArchivedMode.Effective()},
        {243, s.ScanMailBases.Effective(), s.ScanMailBasesMode.Effective()},
        {244, s.ScanPacked.Effective(), s.ScanPackedMode.Effective()},
        {245, s.ScanPlainMail.Effective(), s.ScanPlainMailMode.Effective()},
        {246, s.ScanOle.Effective(), s.ScanOleMode.Effective()},
    };
    view.infectedFirst = s.InfectedFirstAction.Effective().ActionType;
    view.infectedSecond = s.InfectedSecondAction.Effective().ActionType;
    view.suspiciousFirst = s.SuspiciousFirstAction.Effective().ActionType;
    view.suspiciousSecond = s.SuspiciousSecondAction.Effective().ActionType;
    view.useAdvanced = s.UseAdvancedActions.Effective();
    view.advanced = VerdictLines(s.AdvancedActions.Effective());
    view.useExcludeMasks = s.UseExcludeMasks.Effective();
    view.excludeMasks = s.ExcludeMasks.Effective();
    view.useExcludeThreats = s.UseExcludeThreats.Effective();
    view.excludeThreats = s.ExcludeThreats.Effective();
    view.useTimeLimit = s.UseTimeLimit.Effective();
    view.timeLimit = s.TimeLimit.Effective();
    view.useSizeLimit = s.UseSizeLimit.Effective();
    view.sizeLimit = s.SizeLimit.Effective();
    view.fastmark = s.UseFastmark.Effective();
    view.skimline = s.UseSkimline.Effective();
    view.signChecking = s.UseMicrosoftSignChecking.Effective();
    return view;
}

// The action of the per-threat-type list.
UINT ThreatListActionText(LONG action, ActionTexts texts) {
    // The texts differ by caller for two actions: kActionSkipToo reads 263 on demand and 254 on
    // access, and 8 reads 287 on demand. An action not listed falls to 259, the text that on
    // access also gives for 8.
    switch (action) {
        case S::kActionDelete:
            return 261;
        case S::kActionRecommended:
            return 262;
        case S::kActionSkip:
            return 286;
        case S::kActionQuarantine:
            return 264;
        case S::kActionSkipToo:
            return texts == ActionTexts::kOnDemand ? 263 : 254;
        case 8:  // put off
            return texts == ActionTexts::kOnDemand ? 287 : 259;
        default:
            return 259;
    }
}

bool IsBlocked(LONG second) { return second == 4 || second == S::kActionSkipToo; }

// 0 where the pair has no text.
UINT InfectedActionText(LONG first, LONG second, ActionTexts texts) {
    // The pair is matched as a whole. First 3 with second 3 gives 262 on demand and 253 on access;
    // first 5 matches no row and gives 0. On demand, first 4 and first 7 ignore the second action,
    // whereas on access 4 needs a blocked second.
    const bool blocked = IsBlocked(second);
    if (texts == ActionTexts::kOnDemand) {
        if (first == 1 && blocked) return 259;
        if (first == 1 && second == 2) return 260;
        if (first == 2 && blocked) return 261;
        if (first == 3 && (blocked || second == 3)) return 262;
        if (first == 4) return 376;
        if (first == 7) return 263;
        return 0;
    }
    if (first == 1 && blocked) return 250;
    if (first == 1 && second == 2) return 251;
    if (first == 2 && blocked) return 252;
    if (first == 3 && (blocked || second == 3)) return 253;
    if (first == 4 && blocked) return 254;
    return 0;
}

// Same scheme as InfectedActionText with its own rows: first 1 has none and gives 0, while first 5
// has one, giving 264 on demand and 255 on access when the second is blocked.
UINT SuspiciousActionText(LONG first, LONG second, ActionTexts texts) {
    const bool blocked = IsBlocked(second);
    if (texts == ActionTexts::kOnDemand) {
        if (first == 2 && blocked) return 265;
        if (first == 3 && (blocked || second == 3)) return 266;
        if (first == 4) return 377;
        if (first == 5 && blocked) return 264;
        if (first == 7) return 267;
        return 0;
    }
    if (first == 2 && blocked) return 256;
    if (first == 3 && (blocked || second == 3)) return 257;
    if (first == 4 && blocked) return 258;
    if (first == 5 && blocked) return 255;
    return 0;
}

// Levels 1 to 4 map to the consecutive texts 222 to 225, so level 3 gives 224. A level outside the
// range gives 0, which Line prints as a label with no value.
UINT SecurityLevelText(LONG level) {
    if (level >= 1 && level <= 4) return static_cast<UINT>(221 + level);
    return 0;
}

// The text id is 231 plus the type, so the texts must stay in the order of the scan types from
// kScanTypeAllObjects to kScanTypeByMasks.
UINT ScanTypeText(LONG type) {
    if (type >= S::kScanTypeAllObjects && type <= S::kScanTypeByMasks) {
        return static_cast<UINT>(231 + type);
    }
    return 0;
}

// Area types 1, 2, 5, 6 and 7 get the boot-sector line; for the others, 3 and 4 included, it is
// left out rather than shown as not scanned.
bool HasBootSectors(LONG areaType) {
    return areaType == 1 || areaType == 2 || (areaType >= 5 && areaType <= 7);
}

// Writes the lines of one view under one parent.
class SummaryLines {
public:
    // Writer and view are kept as references, so both must outlive this object. The Write methods
    // below hold the view in a local declared before the lines; a temporary view passed here would
    // dangle.
    SummaryLines(const ScanSettingsTreeWriter& writer, HWND tree, HTREEITEM parent,
                 const ScanView& view)
        : writer_(writer), tree_(tree), parent_(parent), view_(view) {}

    // Label, a blank and the value text (nothing after the blank for 0).
    HTREEITEM Line(UINT label, UINT value) const {
        return Line(label, value != 0 ? writer_.LoadText(value) : std::wstring());
    }
    HTREEITEM Line(UINT label, const std::wstring& value) const {
        return Insert(parent_, writer_.LoadText(label) + L" " + value);
    }
    HTREEITEM Insert(HTREEITEM parent, const std::wstring& text) const {
        return InsertSummaryItem(tree_, parent, text);
    }
    // Each text as a child of item, which is then expanded; nothing when item is null.
    void Children(HTREEITEM item, const std::vector<std::wstring>& texts) const {
        if (item == nullptr) return;
        for (const std::wstring& text : texts) Insert(item, text);
        // Expanding comes after the inserts because a tree-view item without children can't be
        // expanded.
        ExpandSummaryItem(tree_, item);
    }
    static UINT YesNo(bool flag) { return flag ? kYesText : kNoText; }
    static UINT ScanOrNot(bool flag) { return flag ? kScanText : kNoScanText; }

    void Level() const { Line(221, SecurityLevelText(view_.level)); }
    // With scanObjects false the line reads no in place of the scan type. The on-access and
    // network-storage writers pass true; the on-demand writer passes the setting's own value.
    void Objects(bool scanObjects) const {
        const HTREEITEM item = Line(229, scanObjects ? ScanTypeText(view_.scanType) : kNoText);
        if (view_.scanType == S::kScanTypeByMasks) Children(item, view_.extensionMasks);
    }
    void SectorsStreamsOnlyNew(LONG areaType) const {
        if (HasBootSectors(areaType)) Line(239, ScanOrNot(view_.sectors));
        Line(240, ScanOrNot(view_.streams));
        Line(412, YesNo(view_.onlyNew));
    }
    void Compounds() const {
        for (const CompoundLine& line : view_.compounds) {
            UINT value = kNoScanText;
            if (line.scanned) {
                // A layout without modes reads as all. Otherwise onlyNew overrides the kind's own
                // mode: with onlyNew set, an archive line whose mode is kScanModeAll still reads
                // 414, and with it clear the same line reads 413.
                const bool all =
                    !view_.hasModes || (!view_.onlyNew && line.mode == S::kScanModeAll);
                value = all ? kScanAllText : kScanNewOnlyText;
            }
            Line(line.label, value);
        }
    }
    // With advanced actions on, the per-threat-type list replaces the infected and suspicious
    // lines. The return stands outside the null test, so a failed insert does not bring those two
    // lines back.
    void Actions(ActionTexts texts) const {
        if (view_.useAdvanced) {
            const HTREEITEM item = Insert(parent_, writer_.LoadText(kAdvancedActionsText));
            if (item != nullptr) ThreatList(item, texts);
            return;
        }
        Line(249, InfectedActionText(view_.infectedFirst, view_.infectedSecond, texts));
        Line(268, SuspiciousActionText(view_.suspiciousFirst, view_.suspiciousSecond, texts));
    }
    void Exclusions() const {
        Exclusion(269, view_.useExcludeMasks, view_.excludeMasks);
        Exclusion(270, view_.useExcludeThreats, view_.excludeThreats);
    }
    void Limits() const {
        Line(271, view_.useTimeLimit
                      ? FormatNumber(writer_.LoadFormat(273), static_cast<int>(view_.timeLimit))
                      : writer_.LoadText(kNoText));
        // The shift divides by 1048576 and rounds down: a limit of 8388608 prints 8, and 1572864
        // prints 1. The result is at most 4095, well inside an int. The time limit above is
        // printed as stored.
        Line(272, view_.useSizeLimit ? FormatNumber(writer_.LoadFormat(274),
                                                    static_cast<int>(view_.sizeLimit >> 20))
                                     : writer_.LoadText(kNoText));
    }
    void Technologies() const {
        Line(275, YesNo(view_.fastmark));
        // The item is kept because the signature-check line hangs below it, and that just when
        // skimline is on; with skimline off the setting isn't shown at all.
        const HTREEITEM skimline = Line(276, YesNo(view_.skimline));
        if (view_.skimline) {
            Children(skimline,
                     {writer_.LoadText(499) + L": " + writer_.LoadText(YesNo(view_.signChecking))});
        }
    }

private:
    // In use, the label stands without a value and the list hangs below it, expanded; an empty
    // list leaves the bare label. Not in use, the label is followed by the no text and the list is
    // ignored.
    void Exclusion(UINT label, bool use, const std::vector<std::wstring>& list) const {
        if (!use) {
            Line(label, kNoText);
            return;
        }
        Children(Insert(parent_, writer_.LoadText(label)), list);
    }
    // The threat types' names come from the list control's texts when that library is loaded,
    // else from the texts beside the snap-in.
    void ThreatList(HTREEITEM list, ActionTexts texts) const {
        std::wstring folder = GetModuleFolder(L"listpane.dll");
        if (folder.empty()) folder = GetModuleFolder(L"consolesnap.dll");
        const auto names = std::make_unique<CGeneralLocalizer>(folder.c_str(), 4096);
        for (const VerdictLine& line : view_.advanced) {
            const HTREEITEM type = Insert(list, names->ThreatTypeText(line.verdict));
            if (type == nullptr) continue;
            Insert(type, writer_.LoadText(284) + L" " +
                             writer_.LoadText(ThreatListActionText(line.first, texts)));
            Insert(type, writer_.LoadText(285) + L" " +
                             writer_.LoadText(ThreatListActionText(line.second, texts)));
            ExpandSummaryItem(tree_, type);
        }
        ExpandSummaryItem(tree_, list);
    }

    const ScanSettingsTreeWriter& writer_;
    HWND tree_;
    HTREEITEM parent_;
    const ScanView& view_;
};

}  // namespace

// A null tree writes nothing. The whole view is built first, then the lines are inserted in the
// order of the calls, so moving a call moves its lines in the summary.
void ScanSettingsTreeWriter::WriteOasSummary(HWND tree, HTREEITEM parent,
                                             const S::OasScanSettings& settings,
                                             LONG areaType) const {
    if (tree == nullptr) return;
    const ScanView view = ViewOf(settings);
    const SummaryLines lines(*this, tree, parent, view);
    lines.Level();
    lines.Objects(true);
    lines.SectorsStreamsOnlyNew(areaType);
    lines.Compounds();
    lines.Actions(ActionTexts::kOnAccess);
    lines.Exclusions();
    lines.Limits();
    lines.Technologies();
}

void ScanSettingsTreeWriter::WriteNetAppSummary(HWND tree, HTREEITEM parent,
                                                const S::NetAppScanSettings& settings) const {
    if (tree == nullptr) return;
    const ScanView view = ViewOf(settings);
    const SummaryLines lines(*this, tree, parent, view);
    lines.Level();
    lines.Objects(true);
    lines.Compounds();
    lines.Actions(ActionTexts::kOnAccess);
    lines.Exclusions();
    lines.Limits();
}

void ScanSettingsTreeWriter::WriteOdsSummary(HWND tree, HTREEITEM parent,
                                             const S::OdsScanSettings& settings, LONG areaType,
                                             bool showFileOptions, bool showOfflineOptions) const {
    if (tree == nullptr) return;
    const ScanView view = ViewOf(settings);
    const SummaryLines lines(*this, tree, parent, view);
    // Read from the settings because the view has no such field. When it is false the objects line
    // reads no and the compound lines are left out; the actions, exclusions and limits are still
    // written.
    const bool scanObjects = settings.ScanObjects.Effective();
    lines.Level();
    lines.Objects(scanObjects);
    lines.SectorsStreamsOnlyNew(areaType);
    if (scanObjects) lines.Compounds();
    // The subfile and subfolder lines need both the caller's flag and area type 2 or 3; for other
    // areas the flag has no effect.
    if (showFileOptions && (areaType == 2 || areaType == 3)) {
        lines.Line(247, SummaryLines::YesNo(settings.ScanSubfiles.Effective()));
        lines.Line(248, SummaryLines::YesNo(settings.ScanSubfolders.Effective()));
    }
    lines.Actions(ActionTexts::kOnDemand);
    lines.Exclusions();
    lines.Limits();
    lines.Technologies();
    // The offline block comes last, so this return skips nothing else; lines added after the block
    // would be skipped along with it.
    if (!showOfflineOptions) return;
    const S::HSMOptions& offline = settings.ScanHSMOptions.Effective();
    // Stays 0 for an action type other than the three tested, and the line labelled 501 then has
    // nothing after the blank.
    UINT mode = 0;
    if (offline.ActionType == S::kHsmScanWholeFile) mode = 504;
    if (offline.ActionType == S::kHsmScanResidentPart) mode = 503;
    if (offline.ActionType == S::kHsmDoNotScan) mode = 502;
    const HTREEITEM item = lines.Line(501, mode);
    if (offline.ActionType != S::kHsmScanWholeFile || item == nullptr) return;
    // With ScanRecentlyTouched set the period is the day count as plain digits, so 30 days gives
    // 30; otherwise text 507 takes its place.
    const std::wstring period =
        offline.ScanRecentlyTouched ? std::to_wstring(offline.TouchedInDays) : LoadText(507);
    lines.Children(item,
                   {LoadText(505) + L" " + period,
                    LoadText(506) + L" " + LoadText(SummaryLines::YesNo(offline.ScanNoRecall))});
}
