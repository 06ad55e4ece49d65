// The trusted-zone texts.
#include "trusted_zone_texts.h"

#include "consolesnap/module.h"
#include "consolesnap/ui_utils.h"
#include "tool/system/string_tokenizer.h"

#include "user/common_dialogs.h"
#include "user/dialog.h"
#include "user/message_box.h"

namespace Orvex {

namespace {

constexpr UINT kFileMonitorText = 684;
constexpr UINT kOnDemandText = 685;
constexpr UINT kScriptCheckerText = 747;
constexpr UINT kNetAppText = 862;

}  // namespace

// Two items "*.tmp" and "*.log" become "*.tmp; *.log". SplitStrings takes that apart again,
// because both the semicolon and the blank separate there; items that contain a comma, a semicolon
// or a blank come back in pieces.
std::wstring JoinStrings(const std::vector<std::wstring>& items) {
    std::wstring text;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i != 0) text += L"; ";
        text += items[i];
    }
    return text;
}

std::vector<std::wstring> SplitStrings(const std::wstring& text) {
    std::vector<std::wstring> pieces;
    StringTokenizer tokenizer(text.c_str(), L",; ");
    std::wstring token;
    while (tokenizer.NextToken(token)) pieces.push_back(token);
    return pieces;
}

// Each type in this range has a case in ScanAreaKindText, which ObjectDisplayText relies on. Type
// 1 has a text there too but lies outside the range, so such an object shows its Path.
bool IsPredefinedArea(int type) { return type >= 5 && type <= 10; }

std::wstring ObjectDisplayText(const boost::shared_ptr<ExclusionObject>& object) {
    if (!object) return {};
    if (IsPredefinedArea(object->Type)) return ScanAreaKindText(object->Type);
    return object->Path;
}

std::wstring FirstObjectText(const ExclusionRule& rule) {
    return rule.Objects.empty() ? std::wstring() : ObjectDisplayText(rule.Objects.front());
}

ComponentNames ComponentNames::Load() {
    return {LoadText(kFileMonitorText), LoadText(kOnDemandText), LoadText(kScriptCheckerText),
            LoadText(kNetAppText)};
}

// Loads the four names on each call; for a run of rules, load ComponentNames once and use the
// other overload.
std::wstring ComponentText(const ExclusionRule& rule, bool hasFileMonitor, bool hasScriptChecker) {
    return ComponentText(rule, hasFileMonitor, hasScriptChecker, ComponentNames::Load());
}

std::wstring ComponentText(const ExclusionRule& rule, bool hasFileMonitor, bool hasScriptChecker,
                           const ComponentNames& names) {
    std::wstring text;
    // The separator depends on the text so far and not on the component, so a component that is
    // left out causes no stray comma. With hasFileMonitor false, a rule set for file monitoring
    // and on-demand scan yields just the on-demand name.
    const auto add = [&text](const std::wstring& name) {
        if (!text.empty()) text += L", ";
        text += name;
    };
    if (hasFileMonitor && rule.ApplyForFileMonitor) add(names.fileMonitor);
    if (rule.ApplyForOnDemandScan) add(names.onDemand);
    if (hasScriptChecker && rule.ApplyForScriptChecker) add(names.scriptChecker);
    if (rule.ApplyForNetAppMonitor) add(names.netApp);
    return text;
}

// The flag is made equal on a copy and the rest is left to the rule's own ==, so a field added to
// that comparison counts here without a change.
bool SameRuleIgnoringEnabled(const ExclusionRule& a, const ExclusionRule& b) {
    ExclusionRule copy = a;
    copy.Enabled = b.Enabled;
    return copy == b;
}

// The text numbers do not follow the types: 8 has 650 and 9 has 649. Types 2, 3, 4 and 11 have no
// long name and give an empty text.
std::wstring AreaLongName(int type) {
    switch (type) {
        case 1:
            return LoadText(652);
        case 5:
            return LoadText(646);
        case 6:
            return LoadText(647);
        case 7:
            return LoadText(648);
        case 8:
            return LoadText(650);
        case 9:
            return LoadText(649);
        case 10:
            return LoadText(651);
        default:
            return {};
    }
}

}  // namespace Orvex

namespace Orvex {

int ShowTextBox(HWND owner, const std::wstring& text, UINT flags) {
    return MessageBoxW(owner, text.c_str(), LoadText(141).c_str(), flags);
}

void ShowErrorText(HWND owner, UINT text) { ShowTextBox(owner, LoadText(text), MB_ICONERROR); }

}  // namespace Orvex

namespace Orvex {

std::wstring ChooseFile(HWND owner, const std::wstring& filter, const std::wstring& startFolder,
                        DWORD flags) {
    // The zeros make the dialog start with no file name. A path that does not fit in the 2000
    // characters makes the call fail, which the caller sees as a cancel.
    std::wstring buffer(2000, L'\0');
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = owner;
    ofn.lpstrFilter = filter.c_str();
    ofn.lpstrFile = buffer.data();
    ofn.nMaxFile = static_cast<DWORD>(buffer.size());
    ofn.lpstrInitialDir = startFolder.empty() ? nullptr : startFolder.c_str();
    ofn.Flags = flags;
    if (!GetOpenFileNameW(&ofn)) return {};
    // Converting from the pointer ends the result at the first NUL and drops the rest of the
    // buffer. Flags that allow several files would therefore yield the first string alone.
    return buffer.c_str();
}

std::wstring ItemText(HWND dialog, int id, std::size_t limit) {
    const HWND item = GetDlgItem(dialog, id);
    if (item == nullptr) return {};
    // GetWindowTextW counts the closing NUL in the size it is given, hence the extra character: a
    // limit of 260 passes 261 and gets at most 260 back. The resize then cuts the text to the
    // length copied.
    std::wstring text(limit + 1, L'\0');
    text.resize(
        static_cast<std::size_t>(GetWindowTextW(item, text.data(), static_cast<int>(text.size()))));
    return text;
}

}  // namespace Orvex
