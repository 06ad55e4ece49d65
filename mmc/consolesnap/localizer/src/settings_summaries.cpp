// The settings summaries of the task kinds without a scan-settings tree (ICAP storage protection,
// the cloud reputation service, application control and its rule generator) as text and as
// tree-view items, the exclusion rules of the trusted zone as items, and the text entry by task
// type.
#include "localizer/account_name.h"
#include "localizer/general_localizer.h"
#include "localizer/summary_items.h"
#include "localizer/task_settings_readers.h"
#include "settings/application_control_settings.h"
#include "settings/network_storage_settings.h"
#include "settings/nubis_settings.h"

#include <locale>
#include <sstream>
#include <string>
#include <vector>

namespace {

using localizer::detail::ExpandSummaryItem;
using localizer::detail::FormatNumber;
using localizer::detail::InsertSummaryItem;
using localizer::detail::JoinList;
using localizer::detail::kNoScanText;
using localizer::detail::kNoText;
using localizer::detail::kScanText;
using localizer::detail::kYesText;
namespace S = Orvex::Settings;

// Closes a line in the text forms. The tree forms never use it, because each line there becomes an
// item of its own.
constexpr const wchar_t* kLineEnd = L"\r\n";

// Plain decimal digits whatever the global locale groups.
template <class T>
std::wstring Number(T value) {
    std::wostringstream out;
    // A new stream starts with the global locale, which may group digits. Imbuing the classic
    // locale before the value is written keeps 10000 as "10000" instead of something like
    // "10,000".
    out.imbue(std::locale::classic());
    out << value;
    return out.str();
}

// Gives the string id and not the text, so callers still have to load it.
UINT YesNo(bool flag) { return flag ? kYesText : kNoText; }

// One threat type of the ICAP per-threat-type list: its name and the two action lines.
struct ThreatLines {
    // The name is bare, and the text form adds the colon after it. The two action lines already
    // carry their labels.
    std::wstring name;
    std::wstring first;
    std::wstring second;
};

// The lines of the ICAP summary, shared by its two forms.
struct IcapLines {
    // Each string is a finished line with its label and without a line end, so the text form can
    // join it and the tree form can insert it unchanged.
    std::wstring port;
    std::wstring service;
    std::wstring heuristic;
    // Guards level, which stays empty while the heuristic analyzer is off.
    bool hasLevel = false;
    std::wstring level;
    // When false, the fields from objects down are unfilled and both forms stop after the
    // heuristic part.
    bool hasArea = false;
    std::wstring objects;
    std::vector<std::wstring> compounds;
    // Selects which fields are filled: advancedLabel and threats when true, infected and
    // suspicious when false.
    bool advanced = false;
    std::wstring advancedLabel;
    std::vector<ThreatLines> threats;
    std::wstring infected;
    std::wstring suspicious;
    std::vector<std::wstring> tail;  // exclusions and limits
};

// Builds the lines once for IcapSummaryText and WriteIcapSummary, so the two forms can differ in
// layout but not in wording. The server part comes first and is complete even when there is no
// scan area to describe.
IcapLines MakeIcapLines(const SettingsTextBuilder& texts, const S::ICAPScannerSettings& settings) {
    const auto text = [&texts](UINT id) { return texts.LoadText(id); };
    const auto line = [&texts](UINT label, const std::wstring& value) {
        return texts.LoadText(label) + L" " + value;
    };
    IcapLines lines;
    lines.port = line(2467, Number(settings.ServerPort.Effective()));
    lines.service = line(2468, settings.RespModeUri.Effective());
    const bool heuristic = settings.UseHeuristicAnalyzer.Effective();
    lines.heuristic = text(494) + L": " + text(YesNo(heuristic));
    if (heuristic) {
        lines.hasLevel = true;
        const LONG level = settings.HeuristicAnalyzerLevel.Effective();
        // Levels 1 to 3 map to the ids 496 to 498, so level 2 loads 497. The range check matters
        // because level 0 would load 495, the label itself. A level outside the range keeps the
        // label and leaves the value blank.
        lines.level = text(495) + L": " +
                      (level >= 1 && level <= 3 ? text(static_cast<UINT>(495 + level)) : L"");
    }
    // Only the first scan area is described, and later ones are ignored. An empty list or a null
    // first entry returns with hasArea still false.
    const auto& areas = settings.ScanScope.Effective();
    if (areas.empty() || !areas.front()) return lines;
    lines.hasArea = true;
    const S::IcapScanSettings& scan = areas.front()->ScanSettings;

    std::wstring objects;
    // The text id is 231 plus the scan type, which relies on the strings lying in the same order
    // as the scan type values. A type outside the range leaves the value empty instead of loading
    // an unrelated string.
    if (scan.ScanType >= S::kScanTypeAllObjects && scan.ScanType <= S::kScanTypeByMasks) {
        objects = text(static_cast<UINT>(231 + scan.ScanType));
    }
    // The masks follow in brackets only for the scan type that uses them, so a mask list kept
    // under another type is not shown.
    if (scan.ScanType == S::kScanTypeByMasks) {
        objects += L" (" + JoinList(scan.ScanExtensionMasks) + L")";
    }
    lines.objects = line(229, objects);
    // Each label id is paired with its flag, and the array order is the display order in both
    // forms.
    const std::pair<UINT, bool> compounds[] = {
        {241, scan.ScanArchived}, {242, scan.ScanSfxArchived}, {243, scan.ScanMailBases},
        {244, scan.ScanPacked},   {245, scan.ScanPlainMail},   {246, scan.ScanOle},
    };
    for (const auto& [label, scanned] : compounds) {
        lines.compounds.push_back(line(label, text(scanned ? kScanText : kNoScanText)));
    }

    lines.advanced = scan.UseAdvancedActions;
    if (lines.advanced) {
        lines.advancedLabel = text(283);
        const CGeneralLocalizer names(texts.GetModule(), 4096);
        for (const auto& entry : scan.AdvancedActions) {
            if (!entry) continue;
            // These defaults stand when the threat type has no entry with certainty 0, so both of
            // its action lines are still written, with the skip text.
            LONG first = S::kActionSkip;
            LONG second = S::kActionSkip;
            for (const auto& certainty : entry->Actions) {
                // The first non-null entry with certainty 0 decides and the search ends there.
                // With certainties 1, 0, 0 the second entry supplies both actions.
                if (!certainty || certainty->DetectCertainty != 0) continue;
                first = certainty->FirstAction.ActionType;
                second = certainty->SecondAction.ActionType;
                break;
            }
            lines.threats.push_back({names.ThreatTypeText(entry->Verdict),
                                     line(284, texts.ThreatActionText(first)),
                                     line(285, texts.ThreatActionText(second))});
        }
    } else {
        // Without advanced actions only the first action of each kind is shown.
        lines.infected = line(249, texts.ThreatActionText(scan.InfectedFirstAction.ActionType));
        lines.suspicious = line(268, texts.ThreatActionText(scan.SuspiciousFirstAction.ActionType));
    }

    // The tail has a fixed order: excluded masks, excluded threats, time limit, size limit. A
    // switched-off setting keeps its line and shows the "no" text, so a stored list or limit that
    // is not in use does not appear.
    lines.tail.push_back(
        line(269, scan.UseExcludeMasks ? JoinList(scan.ExcludeMasks) : text(kNoText)));
    lines.tail.push_back(
        line(270, scan.UseExcludeThreats ? JoinList(scan.ExcludeThreats) : text(kNoText)));
    lines.tail.push_back(
        line(271, scan.UseTimeLimit
                      ? FormatNumber(texts.LoadFormat(273), static_cast<int>(scan.TimeLimit))
                      : text(kNoText)));
    // Shifting right by 20 divides by 1048576 and drops the remainder: 10485760 is shown as 10,
    // and 1500000 as 1. A limit below 1048576 is shown as 0.
    lines.tail.push_back(
        line(272, scan.UseSizeLimit
                      ? FormatNumber(texts.LoadFormat(274), static_cast<int>(scan.SizeLimit >> 20))
                      : text(kNoText)));
    return lines;
}

// The vector order is the display order for both the text and the tree form, which add no lines of
// their own.
std::vector<std::wstring> NubisLines(const SettingsTextBuilder& texts,
                                     const S::NubisServiceSettings& settings) {
    const auto text = [&texts](UINT id) { return texts.LoadText(id); };
    const auto line = [&texts](UINT label, const std::wstring& value) {
        return texts.LoadText(label) + L" " + value;
    };
    std::wstring action;
    // Four action codes share two texts: 1 and 3 load 2454, 2 and 4 load 2455. Any other code
    // leaves the value empty while the label is still shown.
    switch (settings.ActionOnDetect.Effective().code) {
        case 1:
        case 3:
            action = text(2454);
            break;
        case 2:
        case 4:
            action = text(2455);
            break;
        default:
            break;
    }
    return {
        line(2444, text(YesNo(settings.ConfirmTermsAndConditions.Effective()))),
        line(249, action),
        line(2445, Number(settings.SendTimeOut.Effective())),
        line(2446, Number(settings.WaitTimeOut.Effective())),
        line(2447, Number(settings.MaxBatchSizeTcp.Effective())),
        line(2448, Number(settings.MaxBatchSizeUdp.Effective())),
        line(2449, Number(settings.ConnectionTimeOutTcp.Effective())),
        line(2450, Number(settings.StartPingDelay.Effective())),
        line(2451, text(YesNo(settings.UseNubisProxy.Effective()))),
        line(2452, settings.NubisProxyServer.Effective()),
        line(2453, Number(settings.NubisProxyPort.Effective())),
    };
}

// The lines of the application control summary; the accounts' line is at kAccountsLine.
constexpr std::size_t kAccountsLine = 4;

// Returns eight lines in a fixed order. WriteAppControlSummary removes one of them by index, so
// the position of the accounts' line is part of the contract with that caller.
std::vector<std::wstring> AppControlLines(const SettingsTextBuilder& texts,
                                          const S::ApplicationControlSettings& settings) {
    const auto text = [&texts](UINT id) { return texts.LoadText(id); };
    const auto line = [&texts](UINT label, const std::wstring& value) {
        return texts.LoadText(label) + L" " + value;
    };
    // Modes 0 to 2 load 2471 to 2473 below. The check there keeps mode 3 from loading 2474, which
    // is the label of the next line.
    const LONG mode = settings.EnforsmentMode.Effective().code;
    std::vector<std::wstring> accounts;
    for (const std::wstring& sid : settings.AllowUserOrGroups.Effective()) {
        accounts.push_back(SidToAccountName(sid));
    }
    const auto& rules = settings.RuleCollection.Effective();
    // Null entries are skipped here, but the total below is the size of the whole list, and rules
    // with another target code enter neither counter. Five entries with one null, two of code 1,
    // one of code 2 and one of another code give 5, 2 and 1.
    std::size_t binaries = 0;
    std::size_t scripts = 0;
    for (const auto& rule : rules) {
        if (!rule) continue;
        if (rule->TargetTypeOfRule.code == 1) ++binaries;
        if (rule->TargetTypeOfRule.code == 2) ++scripts;
    }
    // Label 2477 sits at index 4, counted from zero, and must match kAccountsLine. Adding,
    // removing or moving a line above it means changing that constant too.
    return {
        line(2470, mode >= 0 && mode <= 2 ? text(static_cast<UINT>(2471 + mode)) : L""),
        line(2474, text(YesNo(settings.MonitorDllLoading.Effective()))),
        line(2475, text(YesNo(settings.BlockUntrustedApplication.Effective()))),
        line(2476, text(YesNo(settings.AllowTrustedApplication.Effective()))),
        line(2477, JoinList(accounts)),
        line(2478, Number(rules.size())),
        line(2479, Number(binaries)),
        line(2480, Number(scripts)),
    };
}

// The rule generator's lines before and after its folders.
struct RuleGeneratorLines {
    // Kept in parts because the folder paths are nested under their label: indented in the text
    // form, child items in the tree form.
    std::vector<std::wstring> head;
    std::wstring folders;
    std::vector<std::wstring> paths;
    std::vector<std::wstring> tail;
};

RuleGeneratorLines MakeRuleGeneratorLines(const SettingsTextBuilder& texts,
                                          const S::RuleGeneratorSettings& settings) {
    const auto text = [&texts](UINT id) { return texts.LoadText(id); };
    const auto line = [&texts](UINT label, const std::wstring& value) {
        return texts.LoadText(label) + L" " + value;
    };
    // Condition codes 1 to 3 load 2504 to 2506. Code 0 would load 2503, the label of the secondary
    // condition, so codes outside the range give an empty value.
    const auto condition = [&text](LONG code) {
        return code >= 1 && code <= 3 ? text(static_cast<UINT>(2503 + code)) : std::wstring();
    };
    RuleGeneratorLines lines;
    lines.head = {
        line(2497, settings.RuleNamePrefix.Effective()),
        line(2495, text(YesNo(settings.RulesForBinary.Effective()))),
        line(2494, text(YesNo(settings.RuleForRunningApplication.Effective()))),
        line(2496, text(YesNo(settings.RulesForScriptOrMsi.Effective()))),
    };
    lines.folders = text(2498);
    lines.paths = settings.PathesToScan.Effective();
    lines.tail = {
        line(2502, condition(settings.PrimaryCondition.Effective().code)),
        line(2503, condition(settings.SecondaryCondition.Effective().code)),
        line(2499, SidToAccountName(settings.UserOrGroup.Effective())),
        line(2500, text(YesNo(settings.AddResultToZedIzadoruRules.Effective()))),
    };
    // The second flag under the shared name says whether the rules go to a file.
    if (settings.AddResultToZedIzadoruRules2.Effective()) {
        // The tail therefore has four lines or five, and the file's line is the last one when
        // present.
        lines.tail.push_back(line(2501, settings.ExportGeneratedRulesToFile.Effective()));
    }
    return lines;
}

// Every line gets a line end, the last one included, so blocks can be joined without a separator
// and one extra line end makes a blank line. An empty vector gives an empty string.
std::wstring Joined(const std::vector<std::wstring>& lines) {
    std::wstring text;
    for (const std::wstring& line : lines) text += line + kLineEnd;
    return text;
}

// The new items' handles are dropped, so this suits only lines that need no children. Callers that
// nest items call InsertSummaryItem themselves.
void InsertAll(HWND tree, HTREEITEM parent, const std::vector<std::wstring>& lines) {
    for (const std::wstring& line : lines) InsertSummaryItem(tree, parent, line);
}

// Picks the rule's flag for the given task type. The on-demand case tests a bit, so it covers a
// whole range of types: 8196 is 0x2004 and takes this branch. Task types without a flag here, such
// as 4102 and 4103, accept every rule.
bool RuleApplies(const S::TrustedZoneSettings::ExclusionRule& rule, LONG taskType) {
    if (taskType == 4097) return rule.ApplyForFileMonitor;
    if ((taskType & 0x2000) != 0) return rule.ApplyForOnDemandScan;
    if (taskType == 513) return rule.ApplyForNetAppMonitor;
    if (taskType == 514) return rule.ApplyForICAPScanner;
    return true;
}

}  // namespace

// Both skip codes share one text. An unknown action gives an empty string, so the caller's label
// is left with no value after it.
std::wstring SettingsTextBuilder::ThreatActionText(LONG action) const {
    switch (action) {
        case S::kActionDisinfect:
            return LoadText(260);
        case S::kActionDelete:
            return LoadText(261);
        case S::kActionRecommended:
            return LoadText(262);
        case S::kActionSkip:
        case S::kActionSkipToo:
            return LoadText(376);
        case S::kActionQuarantine:
            return LoadText(264);
        default:
            return std::wstring();
    }
}

// Predefined areas have a fixed text and ignore the path. Any other type is shown by its path, and
// null is turned into an empty string because a std::wstring must not be built from a null
// pointer.
std::wstring SettingsTextBuilder::ScanAreaText(LONG areaType, const wchar_t* path) const {
    switch (areaType) {
        case S::kAreaMyComputer:
            return LoadText(214);
        case S::kAreaHardDrives:
            return LoadText(215);
        case S::kAreaRemovableDrives:
            return LoadText(216);
        case S::kAreaNetworkNeighbourhood:
            return LoadText(220);
        case S::kAreaAutostartObjects:
            return LoadText(217);
        case S::kAreaSystemMemory:
            return LoadText(219);
        case S::kAreaSharedFolders:
            return LoadText(218);
        default:
            return path != nullptr ? std::wstring(path) : std::wstring();
    }
}

std::wstring SettingsTextBuilder::IcapSummaryText(const S::ICAPScannerSettings& settings) const {
    if (module_ == nullptr) return std::wstring();
    const IcapLines lines = MakeIcapLines(*this, settings);
    // These three lines are present in every summary. The optional parts are appended after them.
    std::wstring text =
        lines.port + kLineEnd + lines.service + kLineEnd + lines.heuristic + kLineEnd;
    if (lines.hasLevel) text += lines.level + kLineEnd;
    if (!lines.hasArea) return text;
    // Joined has already ended the last compound line, so the extra line end leaves a blank line
    // before the actions. The return statement puts another one before the tail in the same way.
    text += lines.objects + kLineEnd + Joined(lines.compounds) + kLineEnd;
    if (lines.advanced) {
        text += lines.advancedLabel + kLineEnd;
        for (const ThreatLines& threat : lines.threats) {
            // The two action lines are indented by two spaces, standing in for the nesting that
            // the tree form gets from child items.
            text += threat.name + L":" + kLineEnd + L"  " + threat.first + kLineEnd + L"  " +
                    threat.second + kLineEnd;
        }
    } else {
        text += lines.infected + kLineEnd + lines.suspicious + kLineEnd;
    }
    return text + kLineEnd + Joined(lines.tail);
}

std::wstring SettingsTextBuilder::NubisSummaryText(const S::NubisServiceSettings& settings) const {
    if (module_ == nullptr) return std::wstring();
    return Joined(NubisLines(*this, settings));
}

// This form keeps the accounts' line whatever AllowTrustedApplication says, unlike
// WriteAppControlSummary.
std::wstring SettingsTextBuilder::AppControlSummaryText(
    const S::ApplicationControlSettings& settings) const {
    if (module_ == nullptr) return std::wstring();
    return Joined(AppControlLines(*this, settings));
}

std::wstring SettingsTextBuilder::RuleGeneratorSummaryText(
    const S::RuleGeneratorSettings& settings) const {
    if (module_ == nullptr) return std::wstring();
    const RuleGeneratorLines lines = MakeRuleGeneratorLines(*this, settings);
    // The folders' label is written even when there are no paths, and then the tail follows it
    // directly.
    std::wstring text = Joined(lines.head) + lines.folders + kLineEnd;
    for (const std::wstring& path : lines.paths) text += L"  " + path + kLineEnd;
    return text + Joined(lines.tail);
}

// Inserts the same lines as IcapSummaryText, but puts everything that belongs to the scan area
// under a group item with its own caption, which the text form does not have.
void SettingsTextBuilder::WriteIcapSummary(HWND tree, HTREEITEM parent,
                                           const S::ICAPScannerSettings& settings) const {
    if (tree == nullptr || module_ == nullptr) return;
    const IcapLines lines = MakeIcapLines(*this, settings);
    InsertSummaryItem(tree, parent, lines.port);
    InsertSummaryItem(tree, parent, lines.service);
    const HTREEITEM heuristic = InsertSummaryItem(tree, parent, lines.heuristic);
    // The level becomes a child of the heuristic item. Expanding comes after the insertion because
    // a tree-view item without children has nothing to expand.
    if (lines.hasLevel && heuristic != nullptr) {
        InsertSummaryItem(tree, heuristic, lines.level);
        ExpandSummaryItem(tree, heuristic);
    }
    if (!lines.hasArea) return;
    const HTREEITEM group = InsertSummaryItem(tree, parent, LoadText(2469));
    // A tree view takes a null parent as its root, so going on after a failed insertion could
    // place the group's lines at the top level.
    if (group == nullptr) return;
    InsertSummaryItem(tree, group, lines.objects);
    InsertAll(tree, group, lines.compounds);
    if (lines.advanced) {
        const HTREEITEM list = InsertSummaryItem(tree, group, lines.advancedLabel);
        for (const ThreatLines& threat : lines.threats) {
            // A failed list item drops only the threat types, and the tail is still inserted
            // below. A failed threat item costs only its own two action lines.
            if (list == nullptr) break;
            const HTREEITEM type = InsertSummaryItem(tree, list, threat.name);
            if (type == nullptr) continue;
            InsertSummaryItem(tree, type, threat.first);
            InsertSummaryItem(tree, type, threat.second);
        }
    } else {
        InsertSummaryItem(tree, group, lines.infected);
        InsertSummaryItem(tree, group, lines.suspicious);
    }
    InsertAll(tree, group, lines.tail);
    ExpandSummaryItem(tree, group);
}

void SettingsTextBuilder::WriteNubisSummary(HWND tree, HTREEITEM parent,
                                            const S::NubisServiceSettings& settings) const {
    if (tree == nullptr || module_ == nullptr) return;
    InsertAll(tree, parent, NubisLines(*this, settings));
}

void SettingsTextBuilder::WriteAppControlSummary(
    HWND tree, HTREEITEM parent, const S::ApplicationControlSettings& settings) const {
    if (tree == nullptr || module_ == nullptr) return;
    std::vector<std::wstring> lines = AppControlLines(*this, settings);
    // The accounts' line is left out of the tree when AllowTrustedApplication is off, which leaves
    // seven of the eight lines. The erase relies on AppControlLines returning the accounts at
    // kAccountsLine.
    if (!settings.AllowTrustedApplication.Effective()) {
        lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(kAccountsLine));
    }
    InsertAll(tree, parent, lines);
}

void SettingsTextBuilder::WriteRuleGeneratorSummary(
    HWND tree, HTREEITEM parent, const S::RuleGeneratorSettings& settings) const {
    if (tree == nullptr || module_ == nullptr) return;
    const RuleGeneratorLines lines = MakeRuleGeneratorLines(*this, settings);
    InsertAll(tree, parent, lines.head);
    const HTREEITEM folders = InsertSummaryItem(tree, parent, lines.folders);
    // If the folders' item could not be inserted, only the paths are lost. The tail goes under the
    // parent and does not depend on it.
    if (folders != nullptr) InsertAll(tree, folders, lines.paths);
    InsertAll(tree, parent, lines.tail);
}

// Lists the enabled rules that apply to the task type under one caption item. The caption is
// inserted first, so it appears even when no rule passes the filter.
void SettingsTextBuilder::WriteExclusionRules(
    LONG taskType, HWND tree, HTREEITEM parent,
    const S::SharedList<S::TrustedZoneSettings::ExclusionRule>& rules) const {
    if (tree == nullptr || module_ == nullptr) return;
    const HTREEITEM list = InsertSummaryItem(tree, parent, LoadText(422));
    if (list == nullptr) return;
    // Numbers only the rules that pass the filter, not their positions in the collection. If the
    // first of three rules is disabled, the other two are shown as 1 and 2.
    ULONG number = 1;
    for (const auto& rule : rules) {
        if (!rule || !rule->Enabled || !RuleApplies(*rule, taskType)) continue;
        const HTREEITEM item = InsertSummaryItem(tree, list, LoadText(425) + L" " + Number(number));
        // Advanced before the null check, so a failed insertion uses up its number and later rules
        // keep theirs.
        ++number;
        if (item == nullptr) continue;
        std::vector<std::wstring> objects;
        for (const auto& object : rule->Objects) {
            if (object) objects.push_back(ScanAreaText(object->Type, object->Path.c_str()));
        }
        // The general text 426 is used when the rule is not limited to objects or its list is
        // empty. The test looks at the rule's own list and not at the collected texts, from which
        // null entries are missing.
        const bool anyObject = !rule->UseObjects || rule->Objects.empty();
        InsertSummaryItem(tree, item,
                          LoadText(157) + L": " + (anyObject ? LoadText(426) : JoinList(objects)));
        // The same test for threat names: a switched-off or empty mask list gives the general text
        // 427.
        const bool anyThreat = !rule->UseThreatNameMasks || rule->ThreatNameMasks.empty();
        InsertSummaryItem(
            tree, item,
            LoadText(428) + L": " + (anyThreat ? LoadText(427) : JoinList(rule->ThreatNameMasks)));
    }
    // Done after the loop, when the rule items exist. Only the list is expanded, and the single
    // rules are left as inserted.
    ExpandSummaryItem(tree, list);
}

// Reads the settings into a record of the matching type and hands it to the text form for that
// type. An empty result can mean an unsupported task type, settings that could not be read or a
// missing module, and the caller cannot tell these apart.
std::wstring CGeneralLocalizer::SettingsSummaryText(LONG task_type, const VARIANT& settings) const {
    const SettingsTextBuilder texts(GetModule());
    // Types are matched exactly here, while RuleApplies tests a bit for on-demand tasks, so
    // another type with the 0x2000 bit set does not get the rule generator's text.
    switch (task_type) {
        case 514: {
            S::ICAPScannerSettings record;
            if (!Orvex::ReadICAPScannerSettings(settings, record)) return std::wstring();
            return texts.IcapSummaryText(record);
        }
        case 4102: {
            S::NubisServiceSettings record;
            if (!Orvex::ReadNubisServiceSettings(settings, record)) return std::wstring();
            return texts.NubisSummaryText(record);
        }
        case 4103: {
            S::ApplicationControlSettings record;
            if (!Orvex::ReadApplicationControlSettings(settings, record)) return std::wstring();
            return texts.AppControlSummaryText(record);
        }
        case 8196: {
            S::RuleGeneratorSettings record;
            if (!Orvex::ReadRuleGeneratorSettings(settings, record)) return std::wstring();
            return texts.RuleGeneratorSummaryText(record);
        }
        default:
            return std::wstring();
    }
}
