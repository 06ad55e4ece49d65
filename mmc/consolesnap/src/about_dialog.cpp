// The about box.
#include "about_dialog.h"

#include "help_link.h"

#include "consolesnap/module.h"
#include "logging/log_manager.h"
#include "tool/system/winapi.h"

#include "controls/rich_edit.h"
#include "kernel/create_process.h"
#include "kernel/file.h"
#include "kernel/handle.h"
#include "kernel/text_conversion.h"
#include "user/dialog.h"
#include "user/draw.h"
#include "user/message.h"
#include "user/resource_loaders.h"
#include "user/shell.h"

#include <cwctype>
#include <exception>
#include <string>
#include <vector>

namespace Orvex {

namespace {

// These control ids belong to dialog template 253. The message map in the header repeats 409 and
// 411 as plain numbers, so they have to change together.
constexpr int kProductName = 407;
constexpr int kVersionLine = 408;
constexpr int kWebSite = 409;
constexpr int kLicence = 411;
constexpr int kUpdatesView = 496;
constexpr UINT kVersionText = 353;
constexpr UINT kSupportText = 571;
constexpr UINT kStorageProductText = 860;
constexpr int kMaxLinkText = 260;
// A COLORREF holds blue in its high byte, so this is pure blue, not red.
constexpr COLORREF kLinkColour = 0xFF0000;

// The wait cursor for the life of the object.
class WaitCursor {
public:
    // SetCursor returns the cursor it replaces, which the destructor puts back on every way out of
    // the scope.
    WaitCursor() : before_(SetCursor(LoadCursorW(nullptr, IDC_WAIT))) {}
    ~WaitCursor() { SetCursor(before_); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

private:
    HCURSOR before_;
};

void Log(int level, const std::string& text) {
    if (logging::log_manager::enabled_.load() == 0) return;
    logging::log_manager::default_manager().get_logger("gui").log(level, text);
}

void OpenAddress(HWND owner, const std::wstring& address) {
    const WaitCursor wait;
    ShellExecuteW(owner, L"open", address.c_str(), nullptr, nullptr, SW_HIDE);
}

// Only the text is lowered, so the prefix has to be given in lower case. A text shorter than the
// prefix doesn't match.
bool StartsWithNoCase(const std::wstring& text, const wchar_t* prefix) {
    for (std::size_t i = 0; prefix[i] != L'\0'; ++i) {
        if (i >= text.size() || static_cast<wchar_t>(std::towlower(text[i])) != prefix[i])
            return false;
    }
    return true;
}

}  // namespace

namespace detail {

std::wstring FormatUpdateLines(const PatchInfoList& updates,
                               std::vector<std::pair<int, int>>* ranges) {
    std::wstring text;
    for (const auto& update : updates) {
        // Note: the view breaks lines at CR LF only; the ranges count both characters.
        if (!text.empty()) text += L"\r\n";
        // A null update still gets its line and its range, so that a range's index stays equal to
        // the update's index, which OnUpdateLink relies on.
        const std::wstring name = update ? update->DisplayName : std::wstring();
        const std::wstring link = update ? update->DescriptionUrl : std::wstring();
        text += name + L" : ";
        const int first = static_cast<int>(text.size());
        text += link;
        // For the name "A" and an eight-character link the link starts at 4 and the range is 4 to
        // 11. An empty link there gives 4 to 3.
        if (ranges != nullptr) ranges->emplace_back(first, static_cast<int>(text.size()) - 1);
    }
    return text;
}

// Only the scheme is looked at; the rest of the text is passed through unchecked.
std::wstring WebSiteAddress(const std::wstring& text) {
    if (StartsWithNoCase(text, L"http:") || StartsWithNoCase(text, L"https:")) return text;
    return L"http://" + text;
}

bool IsWebAddress(const std::wstring& address) {
    std::size_t rest = 0;
    if (StartsWithNoCase(address, L"http://")) {
        rest = 7;
    } else if (StartsWithNoCase(address, L"https://")) {
        rest = 8;
    } else {
        return false;
    }
    if (rest >= address.size() || address[rest] == L'/') return false;
    for (const wchar_t c : address) {
        // Refuses blanks and control characters anywhere in the address, including line breaks and
        // DEL.
        if (c <= L' ' || c == 0x7F) return false;
    }
    return true;
}

}  // namespace detail

CAboutProductDlg::CAboutProductDlg(const product_info& info) : info_(info) {}

CAboutProductDlg::~CAboutProductDlg() {
    // The font is created in OnInitDialog and owned by this object. The hand cursor is a shared
    // system cursor and must not be destroyed.
    if (linkFont_ != nullptr) DeleteObject(linkFont_);
}

LRESULT CAboutProductDlg::OnInitDialog(UINT, WPARAM, LPARAM, BOOL&) {
    detail::SetAppIcon(m_hWnd);

    std::wstring version = L"0.0.0.0";
    if (!info_.Version.empty()) {
        version = platform::AnsiToWide(info_.Version).value_or(std::wstring());
    }
    std::wstring line = LoadText(kVersionText);
    // The mark is replaced as text rather than through a format call, so percent signs in the
    // version do no harm. A string without the mark is shown unchanged.
    const std::wstring::size_type mark = line.find(L"%s");
    if (mark != std::wstring::npos) line.replace(mark, 2, version);
    SetDlgItemText(kVersionLine, line.c_str());

    const HWND site = GetDlgItem(kWebSite);
    // One font, made from the web-site control, serves both links. The null check keeps a repeated
    // initialization from leaking the first one.
    if (site != nullptr && linkFont_ == nullptr) linkFont_ = detail::MakeLinkFont(site);
    for (const int id : {kWebSite, kLicence}) {
        if (const HWND control = GetDlgItem(id); control != nullptr && linkFont_ != nullptr) {
            ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(linkFont_), TRUE);
        }
    }

    // If the control is missing or can't be subclassed, the list of updates is skipped and the
    // rest of the box still works.
    if (const HWND view = GetDlgItem(kUpdatesView);
        view != nullptr && updates_.SubclassWindow(view)) {
        std::vector<std::pair<int, int>> ranges;
        const std::wstring text = detail::FormatUpdateLines(info_.InstalledPatches, &ranges);
        for (std::size_t i = 0; i < ranges.size(); ++i) {
            updates_.SetLink(static_cast<int>(i), ranges[i].first, ranges[i].second);
        }
        updates_.SetWindowText(text.c_str());
        // Comes after SetWindowText because the link ranges are positions in that text.
        updates_.ApplyLinkFormatOnFace();
    }

    handCursor_ = LoadCursorW(nullptr, IDC_HAND);
    // Fitting has to follow WM_SETFONT above, since the space the text needs depends on its font.
    detail::FitControlToText(GetDlgItem(kLicence));
    detail::FitControlToText(site);
    if (info_.StorageEdition) {
        SetDlgItemText(kProductName, LoadText(kStorageProductText).c_str());
    }
    return TRUE;
}

// GetDlgItem returns null for a missing control, so without the null test a null handle would
// count as a link.
bool CAboutProductDlg::IsLink(HWND control) const {
    return control != nullptr &&
           (control == GetDlgItem(kWebSite) || control == GetDlgItem(kLicence));
}

LRESULT CAboutProductDlg::OnSetCursor(UINT, WPARAM wparam, LPARAM, BOOL& handled) {
    // For WM_SETCURSOR wparam is the window under the pointer. Clearing handled leaves other
    // controls to the default processing.
    if (!IsLink(reinterpret_cast<HWND>(wparam))) {
        handled = FALSE;
        return 0;
    }
    SetCursor(handCursor_);
    // TRUE stops further processing, which could otherwise set the cursor back to the arrow.
    return TRUE;
}

LRESULT CAboutProductDlg::OnCtlColorStatic(UINT, WPARAM wparam, LPARAM lparam, BOOL& handled) {
    if (!IsLink(reinterpret_cast<HWND>(lparam))) {
        handled = FALSE;
        return 0;
    }
    const auto dc = reinterpret_cast<HDC>(wparam);
    SetTextColor(dc, kLinkColour);
    SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
    // The returned brush paints the control's background and matches the text background set
    // above. It belongs to the system and must not be deleted.
    return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
}

LRESULT CAboutProductDlg::OnUpdateLink(UINT, WPARAM wparam, LPARAM, BOOL&) {
    const auto& updates = info_.InstalledPatches;
    // wparam is the index given to SetLink, which is also the index in InstalledPatches. The range
    // check comes first, then the check for a null entry.
    if (wparam >= updates.size() || !updates[wparam]) return 0;
    const std::wstring& link = updates[wparam]->DescriptionUrl;
    // The link comes from the service: only web addresses are handed to the shell.
    if (!detail::IsWebAddress(link)) {
        Log(logging::priority::warning,
            "an installed update's link is not a web address and is not opened: " +
                platform::WideToUtf8(link).value_or("?"));
        return 0;
    }
    OpenAddress(m_hWnd, link);
    return 0;
}

LRESULT CAboutProductDlg::OnWebSite(WORD, WORD, HWND, BOOL&) {
    // The extra element holds the terminating null; a longer text is cut to 260 characters.
    wchar_t text[kMaxLinkText + 1] = {};
    GetDlgItemText(kWebSite, text, kMaxLinkText + 1);
    OpenAddress(m_hWnd, detail::WebSiteAddress(text));
    return 0;
}

LRESULT CAboutProductDlg::OnLicence(WORD, WORD, HWND, BOOL&) {
    const WaitCursor wait;
    std::wstring path;
    try {
        // Finding the module's path can throw, and the exception must not escape into the window
        // procedure. It is logged and the click does nothing.
        path = consolesnap::detail::ModuleFolder(winapi::module_file_name_w(GetModuleInstance()));
    } catch (const std::exception& error) {
        Log(logging::priority::error,
            std::string("the module's folder is unknown: ") + error.what());
        return 0;
    }
    // Nothing is put between folder and file name, so ModuleFolder has to return the folder with
    // its trailing separator.
    path += L"eula.txt";
    const DWORD attributes = GetFileAttributesW(path.c_str());
    // A missing file, or a folder of that name, ends the click without a message.
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return 0;
    }
    // The quotes keep a path with spaces as one argument. The command is a writable string because
    // CreateProcessW may modify the buffer it is given.
    std::wstring command = L"notepad.exe \"" + path + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process)) {
        return 0;
    }
    // Closing the handles does not end Notepad; it only keeps them from leaking with each click.
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    return 0;
}

// The string is opened as it stands, without WebSiteAddress adding a scheme, so the resource has
// to hold a complete address.
LRESULT CAboutProductDlg::OnSupport(WORD, WORD, HWND, BOOL&) {
    OpenAddress(m_hWnd, LoadText(kSupportText));
    return 0;
}

// OK and Cancel both arrive here, and the button's id becomes the dialog's result.
LRESULT CAboutProductDlg::OnClose(WORD, WORD id, HWND, BOOL&) {
    EndDialog(id);
    return 0;
}

}  // namespace Orvex
