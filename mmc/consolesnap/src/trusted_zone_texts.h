// The one-line texts of the trusted-zone dialogs and pages: masks joined and split, the display
// text of an exclusion object, the components a rule applies to, and the equality of rules that
// leaves their Enabled flag out.
#pragma once

#include "settings/trusted_zone_settings.h"

#include "user/window.h"

#include <boost/smart_ptr/shared_ptr.hpp>

#include <string>
#include <vector>

namespace Orvex {

using ExclusionRule = Settings::TrustedZoneSettings::ExclusionRule;
using ExclusionObject = Settings::TrustedZoneSettings::ExclusionRule::Object;
using TrustedProcess = Settings::TrustedZoneSettings::TrustedProcess;

// The items with "; " between them; empty for none.
std::wstring JoinStrings(const std::vector<std::wstring>& items);
// The non-empty pieces between ",", ";" and blanks; none for an empty text.
std::vector<std::wstring> SplitStrings(const std::wstring& text);
inline std::vector<std::wstring> SplitMasks(const std::wstring& text) { return SplitStrings(text); }
// True for the predefined areas, types 5 to 10.
bool IsPredefinedArea(int type);
inline bool IsPredefinedAreaType(int type) { return IsPredefinedArea(type); }
// The short name of a predefined area, else the Path; empty for null.
std::wstring ObjectDisplayText(const boost::shared_ptr<ExclusionObject>& object);
// The first object's display text; empty when the rule has none.
std::wstring FirstObjectText(const ExclusionRule& rule);
// The names of the four components a rule can apply to, loaded once for a run of rules.
struct ComponentNames {
    static ComponentNames Load();
    std::wstring fileMonitor;
    std::wstring onDemand;
    std::wstring scriptChecker;
    std::wstring netApp;
};
// The components the rule applies to, joined with ", "; file monitoring and script checking only
// when the product has them.
std::wstring ComponentText(const ExclusionRule& rule, bool hasFileMonitor, bool hasScriptChecker);
std::wstring ComponentText(const ExclusionRule& rule, bool hasFileMonitor, bool hasScriptChecker,
                           const ComponentNames& names);
// Equal in every field, Enabled left out.
bool SameRuleIgnoringEnabled(const ExclusionRule& a, const ExclusionRule& b);
// The long name of a type in the object chooser; empty for types that have none.
std::wstring AreaLongName(int type);

}  // namespace Orvex

namespace Orvex {

// A message box with caption text 141; its answer.
int ShowTextBox(HWND owner, const std::wstring& text, UINT flags);
// The same for a text by number, with the error icon.
void ShowErrorText(HWND owner, UINT text);

}  // namespace Orvex

namespace Orvex {

// The path chosen in the open-file dialog (filter: pairs of NUL-ended texts, then a NUL; an
// empty start folder lets the dialog choose); empty when cancelled.
std::wstring ChooseFile(HWND owner, const std::wstring& filter, const std::wstring& startFolder,
                        DWORD flags);
// The text of a dialog's control, at most limit characters; empty when it is missing.
std::wstring ItemText(HWND dialog, int id, std::size_t limit = 32767);

}  // namespace Orvex

namespace Orvex::Settings::Types::TrustedZone {

// The object types of an exclusion rule, in the service's numbers.
struct ScanAreaEnum {
    enum Type : LONG {
        MyComputer = 1,
        FolderPath = 2,
        Folder = 3,
        File = 4,
        HardDisks = 5,
        RemovableDisks = 6,
        NetworkPlaces = 7,
        StartupObjects = 8,
        SystemMemory = 9,
        SharedFolders = 10,
        Script = 11,
    };
};

}  // namespace Orvex::Settings::Types::TrustedZone
