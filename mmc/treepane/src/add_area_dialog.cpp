/*
 * Lets the user add or edit scan areas: a predefined area, folders or files, or a server name for
 * task type 513. The constructor turns an edited path into field text, OnInitDialog writes the
 * members to the controls, and ReadControls fetches them back. OnOK checks the input and looks it
 * up in the settings tree, and it ends the dialog with IDOK only when nothing is refused. The
 * caller then takes the node kind and the paths from GetResult, which reads the members OnOK has
 * left, so it belongs after an IDOK.
 */
#include "add_area_dialog.h"

#include "area_node_kind.h"
#include "module.h"
#include "ui_utils.h"

#include "user/common_dialogs.h"
#include "user/controls.h"
#include "user/dialog.h"
#include "user/focus.h"
#include "user/message.h"
#include "user/message_box.h"

#include <algorithm>
#include <cwctype>

namespace Orvex::TreePane {

namespace {

// OnOK cuts a longer field to this length before checking it.
constexpr std::size_t kMaxFieldLength = 2000;
constexpr UINT kProductNameText = 5051;
constexpr UINT kBadPathText = 5069;
constexpr UINT kBadCharactersText = 5070;

// The kind travels as the item data of the list entry and OnOK reads it back from there, so
// entries can be reordered without touching OnOK.
struct Predefined {
    UINT text;
    long kind;
};
constexpr Predefined kRealTimeAreas[] = {{5001, 6}, {5002, 7}, {5003, 8}, {5004, 9}};
constexpr Predefined kOnDemandAreas[] = {{5001, 6},  {5002, 7},  {5003, 8},
                                         {5006, 11}, {5007, 12}, {5005, 10}};

bool HasWildcard(const std::wstring& text) {
    return text.find_first_of(L"*?") != std::wstring::npos;
}

bool EndsWithSeparator(const std::wstring& text) {
    return !text.empty() && (text.back() == L'\\' || text.back() == L'/');
}

std::wstring ReadText(HWND dialog, int id) {
    const HWND control = GetDlgItem(dialog, id);
    if (control == nullptr) return std::wstring();
    const int length = GetWindowTextLengthW(control);
    // One character more than the length, for the NUL that GetWindowTextW writes; the resize then
    // cuts the text to what was really copied.
    std::wstring text(static_cast<std::size_t>(std::max(length, 0)) + 1, L'\0');
    const int read = GetWindowTextW(control, text.data(), static_cast<int>(text.size()));
    text.resize(static_cast<std::size_t>(std::max(read, 0)));
    return text;
}

// Writes the form SplitPathList reads: C:\a b and D:\c become "C:\a b" "D:\c". An empty list gives
// an empty text.
std::wstring Quoted(const std::vector<std::wstring>& paths) {
    std::wstring joined;
    for (const std::wstring& p : paths) {
        if (!joined.empty()) joined += L' ';
        joined += L'"' + p + L'"';
    }
    return joined;
}

// Components of a text: cut at "\" and "/", empty ones dropped.
ComponentPath Components(const std::wstring& text) {
    ComponentPath parts;
    std::wstring part;
    for (const wchar_t c : text) {
        if (c == L'\\' || c == L'/') {
            if (!part.empty()) parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    if (!part.empty()) parts.push_back(part);
    return parts;
}

}  // namespace

namespace detail {

// Quotes always separate, blanks only between a closing quote and the next opening one. So "C:\a
// b" "D:\c" gives two paths, an unquoted C:\Program Files stays one path, and "C:\a" D:\b E:\c
// gives three. Empty pieces are dropped, and no returned path holds a quote.
std::vector<std::wstring> SplitPathList(const std::wstring& text) {
    std::vector<std::wstring> paths;
    bool blank = false;
    bool quote = false;
    std::wstring current;
    for (const wchar_t c : text) {
        bool separates = false;
        if (c == L'"') {
            separates = true;
            // Takes the state before the toggle: true at a closing quote, false at an opening one.
            blank = quote;
            quote = !quote;
        } else if (c == L' ') {
            separates = blank;
        }
        if (!separates) {
            current += c;
            continue;
        }
        if (!current.empty()) paths.push_back(current);
        current.clear();
    }
    if (!current.empty()) paths.push_back(current);
    return paths;
}

}  // namespace detail

// A kind of 0 means adding; with another kind the dialog edits the area at path. Task type 513 has
// its own dialog template, so code that touches the controls must allow for some being absent.
CAddAreaDlg::CAddAreaDlg(LONG taskType, bool isArea, CSettingsTree& model, bool isLocal,
                         LPCWSTR computer, long kind, const ComponentPath* path)
    : CSmartDialog(taskType == 513 ? 262 : 220),
      taskType_(taskType),
      isArea_(isArea),
      isLocal_(isLocal),
      editing_(kind != 0),
      computer_(computer != nullptr ? computer : L""),
      model_(model) {
    // kind_ is also the offset from radio button 268: 0 for a predefined area or server, 1 for a
    // folder, 2 for a file. Drives are edited as folders.
    if (IsDriveKind(kind) || IsFolderKind(kind)) {
        kind_ = 1;
    } else if (IsFileKind(kind)) {
        kind_ = 2;
    }
    initialKind_ = kind_;
    if (!editing_) return;
    if (path != nullptr) editedPath_ = *path;
    const std::wstring joined = JoinPath(editedPath_);
    if (kind_ == 2) {
        // The joined path needs no quotes even with blanks in it, because SplitPathList does not
        // split at blanks before the first quote.
        fileText_ = joined;
    } else if (taskType_ == 513 && kind_ == 0) {
        serverText_ = joined;
    } else {
        folderText_ = joined;
    }
}

int CAddAreaDlg::GetHelpTopic() {
    if (IsRealTime()) return isArea_ ? 11189 : 11192;
    return isArea_ ? 11191 : 11193;
}

// A predefined area yields one empty path, since its kind alone identifies it. For folders and
// files there is one entry for each path in the field, all of the one returned kind.
long CAddAreaDlg::GetResult(std::vector<ComponentPath>& paths) const {
    paths.clear();
    if (taskType_ == 513) {
        paths.push_back(ComponentPath{serverText_});
        return kNodeNetworkResource;
    }
    if (kind_ == 0) {
        paths.emplace_back();
        return predefinedKind_;
    }
    for (std::wstring text : detail::SplitPathList(kind_ == 1 ? folderText_ : fileText_)) {
        // A folder goes to SplitPath with a separator at its end, added when the user left it out;
        // a file goes as typed.
        if (kind_ == 1 && !EndsWithSeparator(text)) text += L'\\';
        ComponentPath components;
        SplitPath(text.c_str(), components);
        paths.push_back(std::move(components));
    }
    return kind_ == 1 ? kNodeFolder : kNodeFile;
}

LRESULT CAddAreaDlg::OnInitDialog(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled) {
    CSmartDialog::OnInitDialog(message, wparam, lparam, handled);
    UINT title = 0;
    const bool realTime = IsRealTime();
    if (editing_) {
        title = isArea_ ? (realTime ? 5040 : 5042) : (realTime ? 5041 : 5043);
    } else {
        // Title 0 keeps the caption of the dialog template.
        title = isArea_ ? (realTime ? 5039 : 0) : (realTime ? 5038 : 5074);
    }
    if (title != 0) SetWindowTextW(m_hWnd, LoadText(title).c_str());
    if (const HWND list = GetDlgItem(271)) {
        const auto fill = [list](const auto& entries) {
            for (const Predefined& entry : entries) {
                // The kind is attached at the index CB_ADDSTRING returns, because a sorting list
                // box may insert the entry elsewhere than at the end.
                const auto at = ::SendMessageW(
                    list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(LoadText(entry.text).c_str()));
                ::SendMessageW(list, CB_SETITEMDATA, static_cast<WPARAM>(at), entry.kind);
            }
        };
        if (realTime) {
            fill(kRealTimeAreas);
        } else {
            fill(kOnDemandAreas);
        }
        ::SendMessageW(list, CB_SETCURSEL, 0, 0);
    }
    WriteControls();
    ApplyKind();
    // FALSE keeps the focus that ApplyKind has just set; with TRUE the dialog manager would set
    // its own default.
    return FALSE;
}

void CAddAreaDlg::WriteControls() {
    if (GetDlgItem(268) != nullptr) ::CheckRadioButton(m_hWnd, 268, 270, 268 + kind_);
    SetDlgItemTextW(m_hWnd, 272, folderText_.c_str());
    SetDlgItemTextW(m_hWnd, 274, fileText_.c_str());
    SetDlgItemTextW(m_hWnd, 276, serverText_.c_str());
}

void CAddAreaDlg::ReadControls() {
    // When no button is checked, or the dialog has none, kind_ keeps its value.
    for (int i = 0; i < 3; ++i) {
        if (::IsDlgButtonChecked(m_hWnd, 268 + i) == BST_CHECKED) kind_ = i;
    }
    folderText_ = ReadText(m_hWnd, 272);
    fileText_ = ReadText(m_hWnd, 274);
    serverText_ = ReadText(m_hWnd, 276);
}

void CAddAreaDlg::ApplyKind() {
    const auto enable = [this](int id, bool on) {
        if (const HWND control = GetDlgItem(id)) ::EnableWindow(control, on ? TRUE : FALSE);
    };
    const auto focus = [this](int id) {
        if (const HWND control = GetDlgItem(id)) ::SetFocus(control);
    };
    if (kind_ < 0 || kind_ > 2) return;
    // Enabling comes before the focus, because a disabled control cannot take it.
    enable(271, kind_ == 0);
    enable(276, kind_ == 0);
    enable(272, kind_ == 1);
    enable(273, kind_ == 1);
    enable(274, kind_ == 2);
    enable(275, kind_ == 2);
    if (kind_ == 0) {
        focus(GetDlgItem(276) != nullptr ? 276 : 271);
    } else {
        focus(kind_ == 1 ? 272 : 274);
    }
}

LRESULT CAddAreaDlg::OnKindChanged(WORD, WORD, HWND, BOOL&) {
    // Takes over the newly checked button first, since ApplyKind goes by kind_ and not by the
    // controls.
    ReadControls();
    ApplyKind();
    return 0;
}

LRESULT CAddAreaDlg::OnBrowseFolder(WORD, WORD, HWND, BOOL&) {
    const std::wstring title = LoadText(5083);
    const std::wstring chosen = ChooseFolder(
        m_hWnd, title.c_str(), isLocal_ || computer_.empty() ? nullptr : computer_.c_str());
    if (chosen.empty()) return 0;
    // With the quotes, a further path typed after a blank is split off; without them it would
    // become part of this one.
    const std::wstring text =
        chosen.find(L' ') != std::wstring::npos ? L'"' + chosen + L'"' : chosen;
    SetDlgItemTextW(m_hWnd, 272, text.c_str());
    return 0;
}

LRESULT CAddAreaDlg::OnBrowseFile(WORD, WORD, HWND, BOOL&) {
    std::wstring filter = LoadText(5068);
    // The filter is a list of NUL-terminated strings closed by an empty one; the NUL behind
    // c_str() supplies that last end. The NULs are appended singly because appending a literal
    // stops at its first NUL.
    filter += L'\0';
    filter += L"*.*";
    filter += L'\0';
    // The zero fill matters: a first character of NUL means that no file name is proposed. If the
    // selection does not fit, the call fails and the field stays as it was.
    std::wstring files(32768, L'\0');
    std::wstring title(260, L'\0');
    std::wstring initial;
    if (!isLocal_ && !computer_.empty()) {
        initial = computer_.front() == L'\\' ? computer_ : L"\\\\" + computer_;
    }
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = GetActiveWindow();
    ofn.lpstrFilter = filter.c_str();
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = files.data();
    ofn.nMaxFile = static_cast<DWORD>(files.size());
    ofn.lpstrFileTitle = title.data();
    ofn.nMaxFileTitle = static_cast<DWORD>(title.size());
    ofn.lpstrInitialDir = initial.empty() ? nullptr : initial.c_str();
    ofn.Flags = OFN_HIDEREADONLY | OFN_ALLOWMULTISELECT | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST |
                OFN_SHAREAWARE | OFN_EXPLORER | OFN_ENABLESIZING | OFN_FORCESHOWHIDDEN;
    if (!GetOpenFileNameW(&ofn)) return 0;
    // One file: its full path; several: the folder, then NUL-separated names.
    std::vector<std::wstring> parts;
    // A buffer of C:\data, a.txt and b.txt, each ended by NUL, gives three parts and then
    // "C:\data\a.txt" "C:\data\b.txt". The empty string after the last name ends the loop.
    for (std::size_t at = 0; at < files.size() && files[at] != L'\0';) {
        const std::size_t end = files.find(L'\0', at);
        parts.push_back(files.substr(at, end - at));
        at = end + 1;
    }
    std::wstring result;
    if (parts.size() == 1) {
        result = parts.front();
    } else if (parts.size() > 1) {
        std::vector<std::wstring> full;
        std::wstring folder = parts.front();
        // The folder of a drive root already ends with a separator, as in C:\, and must not get a
        // second one.
        if (!EndsWithSeparator(folder)) folder += L'\\';
        for (std::size_t i = 1; i < parts.size(); ++i) {
            // One full path of 260 or more characters drops the whole selection and leaves the
            // field empty: a folder of 8 characters with its separator takes names of up to 251.
            if (folder.size() + parts[i].size() >= 260) {
                full.clear();
                break;
            }
            full.push_back(folder + parts[i]);
        }
        result = Quoted(full);
    }
    SetDlgItemTextW(m_hWnd, 274, result.c_str());
    return 0;
}

void CAddAreaDlg::ShowError(UINT text) {
    MessageBoxW(m_hWnd, LoadText(text).c_str(), LoadText(kProductNameText).c_str(), MB_ICONERROR);
}

void CAddAreaDlg::ShowAlreadyIncluded() { ShowError(IsRealTime() ? 5207 : 5067); }

// Accepts C:, C:\x, C:/x and texts that begin with two backslashes; C:x is refused. It shows the
// error itself, so callers must not show a second one.
bool CAddAreaDlg::ValidatePathSyntax(const std::wstring& text, bool& unc) {
    const std::size_t colon = text.find(L':');
    const bool drive = colon == 1;
    unc = text.size() >= 2 && text[0] == L'\\' && text[1] == L'\\';
    const bool asciiLetter = !text.empty() && ((text[0] >= L'A' && text[0] <= L'Z') ||
                                               (text[0] >= L'a' && text[0] <= L'z'));
    // text[2] is reached only with a colon at index 1 and a length other than 2, so a third
    // character exists.
    const bool driveForm =
        drive && asciiLetter && (text.size() == 2 || text[2] == L'\\' || text[2] == L'/');
    if (!driveForm && !unc) {
        ShowError(kBadPathText);
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        const wchar_t c = text[i];
        // The drive's colon is the only one allowed, so C:\a:b is refused. Wildcards pass here and
        // are judged by the two parse methods.
        if ((c == L':' && !(driveForm && i == 1)) || c == L'|' || c == L'<' || c == L'>' ||
            c == L'"') {
            ShowError(kBadCharactersText);
            return false;
        }
    }
    return true;
}

// A drive path becomes its components, C:\a\b giving C:, a and b, while a network path stays one
// component: \\srv\docs becomes \\srv\docs\. On false the path is left unset and the focus is back
// in the field.
bool CAddAreaDlg::ParseFolderPath(const std::wstring& text, ComponentPath& path) {
    const auto refuse = [this](UINT message) {
        if (message != 0) ShowError(message);
        if (const HWND edit = GetDlgItem(272)) ::SetFocus(edit);
        return false;
    };
    bool unc = false;
    // 0, because ValidatePathSyntax has already shown its message.
    if (!ValidatePathSyntax(text, unc)) return refuse(0);
    ComponentPath parts = Components(unc ? text.substr(2) : text);
    if (!parts.empty()) {
        for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
            if (HasWildcard(parts[i]) || parts[i] == L"." || parts[i] == L"..") {
                return refuse(kBadPathText);
            }
        }
        // A wildcard in the last component is accepted except for real-time tasks.
        if (HasWildcard(parts.back()) && IsRealTime()) return refuse(kBadPathText);
    }
    if (unc) {
        path = ComponentPath{EndsWithSeparator(text) ? text : text + L'\\'};
        return true;
    }
    path = std::move(parts);
    return true;
}

bool CAddAreaDlg::ParseFilePath(const std::wstring& text, ComponentPath& path) {
    bool unc = false;
    const auto refuse = [this]() {
        if (const HWND edit = GetDlgItem(274)) ::SetFocus(edit);
        return false;
    };
    if (!ValidatePathSyntax(text, unc)) return refuse();
    ComponentPath parts;
    SplitPath(text.c_str(), parts);
    if (parts.size() >= 2) {
        // Only the last component may hold a wildcard, here for real-time tasks too, unlike in a
        // folder path.
        for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
            if (HasWildcard(parts[i])) {
                ShowError(kBadPathText);
                return refuse();
            }
        }
    }
    path = std::move(parts);
    return true;
}

// Each return without EndDialog leaves the dialog open for a correction. An edit that changes
// nothing ends with IDCANCEL, so the caller sees no new result.
LRESULT CAddAreaDlg::OnOK(WORD, WORD, HWND, BOOL&) {
    ReadControls();
    for (std::wstring* text : {&folderText_, &fileText_, &serverText_}) {
        if (text->size() > kMaxFieldLength) text->resize(kMaxFieldLength);
    }
    if (taskType_ == 513) {
        const std::size_t first = serverText_.find_first_not_of(L' ');
        const std::size_t last = serverText_.find_last_not_of(L' ');
        const std::wstring trimmed = first == std::wstring::npos
                                         ? std::wstring()
                                         : serverText_.substr(first, last - first + 1);
        // A server is a bare name: with a separator in it, it would be a path. Only blanks around
        // it are trimmed.
        if (trimmed.empty() || trimmed.find_first_of(L"\\/") != std::wstring::npos) {
            ShowError(kBadPathText);
            if (const HWND edit = GetDlgItem(276)) ::SetFocus(edit);
            return 0;
        }
        serverText_ = trimmed;
        SetDlgItemTextW(m_hWnd, 276, serverText_.c_str());
        const ComponentPath path{trimmed};
        // Tested before the lookup, which could otherwise find the edited area itself and report
        // it as already included.
        if (editing_ && PathsEqual(path, editedPath_)) {
            EndDialog(IDCANCEL);
            return 0;
        }
        const auto node = model_.FindOrCreateNode(kNodeNetworkResource, path, false);
        // Only an explicit node counts as included, and a name with a wildcard is accepted even
        // then.
        if (node != nullptr && node->isExplicit && !HasWildcard(trimmed)) {
            ShowAlreadyIncluded();
            return 0;
        }
        EndDialog(IDOK);
        return 0;
    }
    if (kind_ == 0) {
        const HWND list = GetDlgItem(271);
        const auto selected = list != nullptr ? ::SendMessageW(list, CB_GETCURSEL, 0, 0) : CB_ERR;
        if (selected != CB_ERR) {
            predefinedKind_ = static_cast<long>(
                ::SendMessageW(list, CB_GETITEMDATA, static_cast<WPARAM>(selected), 0));
            const auto node = model_.FindOrCreateNode(predefinedKind_, ComponentPath{}, false);
            if (node != nullptr && node->isExplicit) {
                ShowAlreadyIncluded();
                return 0;
            }
        }
        EndDialog(IDOK);
        return 0;
    }
    // A reference, so the text assigned after the loop lands in the member GetResult reads.
    std::wstring& text = kind_ == 1 ? folderText_ : fileText_;
    if (text.empty()) {
        ShowError(kBadPathText);
        return 0;
    }
    std::wstring prefix;
    if (!isLocal_ && !computer_.empty()) {
        // SRV1 and \\SRV1 both give the prefix \\SRV1.
        prefix = computer_.front() == L'\\' ? computer_ : L"\\\\" + computer_;
    }
    const long nodeKind = kind_ == 1 ? kNodeFolder : kNodeFile;
    std::vector<std::wstring> collected;
    // The first refused path ends the whole attempt, and the field text is replaced only after all
    // paths have passed.
    for (const std::wstring& each : detail::SplitPathList(text)) {
        ComponentPath path;
        if (!(kind_ == 1 ? ParseFolderPath(each, path) : ParseFilePath(each, path))) return 0;
        // The kind is compared too, since the same path changed from file to folder is a real
        // change.
        if (editing_ && kind_ == initialKind_ && PathsEqual(path, editedPath_)) {
            EndDialog(IDCANCEL);
            return 0;
        }
        const auto node = model_.FindOrCreateNode(nodeKind, path, false);
        // The test for an empty path must come before back(), which needs at least one component.
        if (node != nullptr && node->isExplicit && !path.empty() && !HasWildcard(path.back())) {
            ShowAlreadyIncluded();
            return 0;
        }
        collected.push_back(AdminSharePathToLocal(each, prefix));
    }
    // Quoted again because GetResult splits this text a second time and must find the same paths,
    // blanks included.
    text = Quoted(collected);
    SetDlgItemTextW(m_hWnd, kind_ == 1 ? 272 : 274, text.c_str());
    EndDialog(IDOK);
    return 0;
}

LRESULT CAddAreaDlg::OnCancel(WORD, WORD, HWND, BOOL&) {
    EndDialog(IDCANCEL);
    return 0;
}

}  // namespace Orvex::TreePane
