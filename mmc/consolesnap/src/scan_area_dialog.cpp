// The object chooser.
#include "scan_area_dialog.h"

#include "help_link.h"
#include "path_helpers.h"
#include "path_validator.h"
#include "trusted_zone_texts.h"

#include "consolesnap/module.h"
#include "consolesnap/ui_utils.h"
#include "tool/system/string_tokenizer.h"

#include "user/common_dialogs.h"
#include "user/focus.h"
#include "user/message_box.h"

#include <array>
#include <cwctype>

namespace Orvex {

namespace {

// These ids repeat the literals in the header's message map, as do the two browse buttons' ids
// below, so an id changed here alone leaves its handler unconnected.
constexpr int kAreaRadio = 1028;
constexpr int kFolderRadio = 1027;
constexpr int kFileRadio = 1026;
constexpr int kScriptRadio = 1029;
constexpr int kAreaCombo = 1086;
constexpr int kFolderEdit = 1021;
constexpr int kFileEdit = 1020;
constexpr int kScriptEdit = 1022;
constexpr int kFolderBrowse = 101;
constexpr int kFileBrowse = 100;
// The position in this array is the radio index used by radio_, CheckedRadio, EnableByRadio and
// the switch in OnOK: 0 area, 1 folder, 2 file, 3 script. Reordering it changes the meaning of all
// of them.
constexpr std::array<int, 4> kRadios = {kAreaRadio, kFolderRadio, kFileRadio, kScriptRadio};
constexpr UINT kBrowseFolderTitle = 687;
constexpr UINT kNoScriptText = 236;
constexpr UINT kMaskPlaceText = 691;

bool IsScriptBlank(wchar_t c) { return c == L' ' || c == L'\t' || c == 0x3000; }

}  // namespace

template <class AreaType>
AddScanAreaDlg<AreaType>::AddScanAreaDlg(const ConnectionHolder& connection,
                                         std::vector<AreaType> types, std::wstring title, bool keep)
    : CSmartDialog(179, connection),
      types_(std::move(types)),
      title_(std::move(title)),
      keep_(keep) {}

// Fills the combo first, then turns the initial type into a radio index, a path field and a combo
// selection, and enables the controls last, once radio_ is settled. Returning TRUE lets the system
// place the first focus.
template <class AreaType>
LRESULT AddScanAreaDlg<AreaType>::OnInitDialog(UINT message, WPARAM wparam, LPARAM lparam,
                                               BOOL& handled) {
    CSmartDialog::OnInitDialog(message, wparam, lparam, handled);
    detail::SetAppIcon(m_hWnd);
    SetWindowText(title_.c_str());
    const HWND combo = GetDlgItem(kAreaCombo);
    for (AreaType type : types_) {
        const std::wstring name = AreaLongName(static_cast<int>(type));
        const auto index =
            ::SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
        ::SendMessageW(combo, CB_SETITEMDATA, static_cast<WPARAM>(index),
                       static_cast<LPARAM>(type));
    }
    // Uses the position in types_ as the combo index, which holds while the combo keeps its items
    // in the order they were added. A type that isn't offered clears the selection.
    const auto selectType = [&](int wanted) {
        for (std::size_t i = 0; i < types_.size(); ++i) {
            if (static_cast<int>(types_[i]) == wanted) {
                ::SendMessageW(combo, CB_SETCURSEL, i, 0);
                return;
            }
        }
        ::SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    };
    const int initial = static_cast<int>(initialType_);
    // Both 2 and 3 open as a folder, and OnOK answers 3 for a folder, so an object set as 2 comes
    // back as 3 once confirmed under this radio.
    if (initial == 2 || initial == 3) {
        radio_ = 1;
        SetDlgItemText(kFolderEdit, initialPath_.c_str());
    } else if (initial == 4) {
        radio_ = 2;
        SetDlgItemText(kFileEdit, initialPath_.c_str());
    } else if (initial == 11) {
        radio_ = 3;
        SetDlgItemText(kScriptEdit, initialPath_.c_str());
    } else {
        radio_ = 0;
    }
    // With another radio chosen the combo still gets type 5 selected, if offered, so that
    // switching to the area radio later finds a selection.
    selectType(radio_ == 0 ? initial : 5);
    // The radios' ids are not one range in window order, so each is set on its own.
    for (std::size_t i = 0; i < kRadios.size(); ++i) {
        CheckDlgButton(kRadios[i], static_cast<int>(i) == radio_ ? BST_CHECKED : BST_UNCHECKED);
    }
    EnableByRadio(radio_);
    return TRUE;
}

template <class AreaType>
int AddScanAreaDlg<AreaType>::CheckedRadio() const {
    for (std::size_t i = 0; i < kRadios.size(); ++i) {
        if (::IsDlgButtonChecked(m_hWnd, kRadios[i]) == BST_CHECKED) return static_cast<int>(i);
    }
    return -1;
}

// Just the controls of the given index stay enabled; -1, which CheckedRadio returns when no radio
// is checked, matches none and disables them all.
template <class AreaType>
void AddScanAreaDlg<AreaType>::EnableByRadio(int index) {
    EnableControl(kAreaCombo, index == 0);
    EnableControl(kFolderEdit, index == 1);
    EnableControl(kFolderBrowse, index == 1);
    EnableControl(kFileEdit, index == 2);
    EnableControl(kFileBrowse, index == 2);
    EnableControl(kScriptEdit, index == 3);
}

// The field is enabled before it gets the focus, since a disabled window can't take it. The area
// radio moves no focus.
template <class AreaType>
LRESULT AddScanAreaDlg<AreaType>::OnRadio(WORD, WORD id, HWND, BOOL&) {
    radio_ = CheckedRadio();
    EnableByRadio(radio_);
    if (id == kFolderRadio) ::SetFocus(GetDlgItem(kFolderEdit));
    if (id == kScriptRadio) ::SetFocus(GetDlgItem(kScriptEdit));
    if (id == kFileRadio) ::SetFocus(GetDlgItem(kFileEdit));
    return 0;
}

template <class AreaType>
LRESULT AddScanAreaDlg<AreaType>::OnBrowseFolder(WORD, WORD, HWND, BOOL&) {
    // A missing connection counts as local, and the order of the test keeps the null pointer from
    // being used.
    const bool local = !connection() || connection()->IsLocal();
    const std::wstring computer = local ? std::wstring() : connection()->GetComputerName();
    const std::wstring folder =
        BrowseForFolder(m_hWnd, LoadText(kBrowseFolderTitle), computer, false, std::wstring());
    if (!folder.empty()) SetDlgItemText(kFolderEdit, folder.c_str());
    return 0;
}

template <class AreaType>
LRESULT AddScanAreaDlg<AreaType>::OnBrowseFile(WORD, WORD, HWND, BOOL&) {
    std::wstring initialDir;
    if (connection()) {
        const std::wstring& last = connection()->GetLastFolder();
        const std::wstring& folder = last.empty() ? connection()->GetDefaultFolder() : last;
        // The dialog starts in the remembered folder (the platform has no current directory).
        initialDir = folder;
        // For a remote computer the remembered folder gives way to the computer's network root:
        // SRV becomes \\SRV, while a name that already starts with a backslash is used as it is.
        if (!connection()->IsLocal()) {
            const std::wstring name = connection()->GetComputerName();
            initialDir = (!name.empty() && name[0] == L'\\') ? name : L"\\\\" + name;
        }
    }
    static constexpr wchar_t kFilter[] = L"All\0\0";
    // The explicit length carries the filter's embedded nulls, six characters in all; a string
    // built from the pointer alone would stop after All.
    const std::wstring path =
        ChooseFile(m_hWnd, std::wstring(kFilter, std::size(kFilter)), initialDir,
                   OFN_EXPLORER | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY);
    if (!path.empty()) SetDlgItemText(kFileEdit, path.c_str());
    return 0;
}

template <class AreaType>
bool AddScanAreaDlg<AreaType>::CheckScriptPath(const std::wstring& typed) {
    std::size_t first = 0;
    std::size_t last = typed.size();
    while (first < last && IsScriptBlank(typed[first])) ++first;
    while (last > first && IsScriptBlank(typed[last - 1])) --last;
    std::wstring cut = typed.substr(first, last - first);
    if (cut.empty()) {
        ShowErrorText(m_hWnd, kNoScriptText);
        return false;
    }
    std::vector<std::wstring> components;
    // A network path gets C: as its first component, so the server name lands at index 1 and is
    // checked for masks as well: \\srv\share\*.js gives C:, srv, share, *.js.
    if (typed.size() >= 2 && typed[0] == L'\\' && typed[1] == L'\\') {
        cut = cut.size() >= 2 ? cut.substr(2) : std::wstring();
        components.push_back(L"C:");
    }
    StringTokenizer tokenizer(cut.c_str(), L"\\/");
    std::wstring token;
    while (tokenizer.NextToken(token)) components.push_back(token);
    if (components.size() > 2) {
        for (std::size_t i = 1; i + 1 < components.size(); ++i) {
            if (components[i].find_first_of(L"*?") != std::wstring::npos) {
                ShowTextBox(GetActiveWindow(), LoadText(kMaskPlaceText), MB_ICONERROR);
                return false;
            }
        }
    }
    return true;
}

// Each case returns 0 on bad input before storing a result, which leaves the dialog open for
// correction; breaking out of the switch is the sole way to EndDialog with IDOK.
template <class AreaType>
LRESULT AddScanAreaDlg<AreaType>::OnOK(WORD, WORD, HWND, BOOL&) {
    using Validator = VLSTD::StringValidators::PathValidator<wchar_t>;
    switch (CheckedRadio()) {
        case 0: {
            const HWND combo = GetDlgItem(kAreaCombo);
            const auto index = ::SendMessageW(combo, CB_GETCURSEL, 0, 0);
            if (index < 0) return 0;
            resultType_ = static_cast<AreaType>(
                ::SendMessageW(combo, CB_GETITEMDATA, static_cast<WPARAM>(index), 0));
            // An area has no path typed for it, so the result path carries its display name.
            resultPath_ = AreaLongName(static_cast<int>(resultType_));
            break;
        }
        case 1: {
            const std::wstring path = NormalizeFolderPath(ItemText(m_hWnd, kFolderEdit));
            Validator validator;
            if (!validator.Validate(path)) {
                ShowPathError(m_hWnd, validator.errorCode());
                ::SetFocus(GetDlgItem(kFolderEdit));
                return 0;
            }
            resultPath_ = path;
            resultType_ = static_cast<AreaType>(3);
            break;
        }
        case 2: {
            const std::wstring path = NormalizePath(ItemText(m_hWnd, kFileEdit));
            Validator validator(Validator::kNoTrailingSlash);
            if (!validator.Validate(path)) {
                ShowPathError(m_hWnd, validator.errorCode());
                ::SetFocus(GetDlgItem(kFileEdit));
                return 0;
            }
            resultPath_ = path;
            resultType_ = static_cast<AreaType>(4);
            break;
        }
        case 3: {
            const std::wstring typed = ItemText(m_hWnd, kScriptEdit, 999);
            if (!CheckScriptPath(typed)) return 0;
            resultPath_ = typed;
            resultType_ = static_cast<AreaType>(11);
            break;
        }
        default:
            return 0;
    }
    EndDialog(IDOK);
    return 0;
}

template <class AreaType>
LRESULT AddScanAreaDlg<AreaType>::OnCancel(WORD, WORD, HWND, BOOL&) {
    EndDialog(IDCANCEL);
    return 0;
}

// The member bodies live in this source file, so a further AreaType needs its own instantiation
// line here or its users fail to link.
template class AddScanAreaDlg<Settings::Types::TrustedZone::ScanAreaEnum::Type>;

}  // namespace Orvex
