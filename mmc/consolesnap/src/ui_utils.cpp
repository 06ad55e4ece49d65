/*
 * Shared helpers for the console's windows: error texts and message boxes, checks on typed names
 * and paths, date and time conversion, folder browsing, menus and a view refresh. An HRESULT
 * passes through GetErrorMessage, which has the text chosen by facility from the string table, the
 * system or the service's text library, may notify the given window, and logs the result. Dates
 * travel as a packed 64-bit value whose bit layout Unpack and SystemTimeToPackedDateTime have to
 * share. The helpers keep no state between calls, and the text and conversion functions answer
 * failure with an empty text or false.
 */
#include "consolesnap/ui_utils.h"

#include "basalt/opl/dstypes.h"
#include "consolesnap/module.h"
#include "localizer/general_localizer.h"
#include "logging/log_manager.h"
#include "logging/logger.h"
#include "logging/priority.h"

#include "com/task_memory.h"
#include "crt/time.h"
#include "crt/wide_compare.h"
#include "crt/wide_printf.h"
#include "kernel/format_message.h"
#include "kernel/local_memory.h"
#include "kernel/locale_info.h"
#include "kernel/owners.h"
#include "kernel/sid.h"
#include "kernel/text_conversion.h"
#include "kernel/winerror.h"
#include "mmc/mmc.h"
#include "rpc/uuid.h"
#include "user/dialog.h"
#include "user/focus.h"
#include "user/geometry.h"
#include "user/input.h"
#include "user/message_box.h"
#include "user/resource_loaders.h"
#include "user/shell.h"

#include <algorithm>
#include <cwchar>
#include <exception>
#include <iterator>

namespace {

// Texts of the module's own string table.
constexpr UINT kProductNameText = 141;
constexpr UINT kUnreachableText = 168;
constexpr UINT kAccessDeniedText = 169;
constexpr UINT kUnknownErrorText = 170;
constexpr UINT kInvalidArgumentText = 242;
constexpr UINT kUnreachableComputerText = 848;

// The facility in bits 16 to 28 decides where ErrorMessage can test these: 0x800706BA has facility
// 7 and 0x80040154 facility 4, so they are met inside those branches, while 0x80010108 has
// facility 1 and is tested after both.
constexpr HRESULT kRpcServerUnavailable = static_cast<HRESULT>(0x800706BA);
constexpr HRESULT kRegdbClassNotRegistered = static_cast<HRESULT>(0x80040154);
constexpr HRESULT kRpcDisconnected = static_cast<HRESULT>(0x80010108);
constexpr int kFacilityWin32 = 7;
constexpr int kFacilityItf = 4;
constexpr int kServiceNotRunningCode = 30;
// The service's codes whose text is the unknown error's (300, and -1 as the low word).
constexpr unsigned kServiceUnknownCode = 300;
constexpr unsigned kServiceUnknownCodeAlso = 0xFFFF;
constexpr DWORD kSystemTextSize = 2048;
constexpr DWORD kLangUserDefault = 0x0400;

// _snwprintf writes no closing NUL when the buffer is full; the zeroed buffer and the size less
// one keep the text ended.
std::wstring Hex(const wchar_t* format, unsigned value) {
    wchar_t buffer[32] = {};
    _snwprintf(buffer, std::size(buffer) - 1, format, value);
    return buffer;
}

// The service's text for the code from the text library beside the module; empty when there is
// no such text or no library.
std::wstring ServiceText(HRESULT hr) {
    // The library is opened anew for each text. When that throws, the empty result makes
    // ErrorMessage show the bare code.
    try {
        const CGeneralLocalizer texts(GetHelpFolder().c_str(), 4096);
        return texts.ServiceErrorText(hr);
    } catch (const std::exception&) {
        return std::wstring();
    }
}

// Every "%1$s" of the text replaced by the value.
std::wstring FillFirstArgument(std::wstring text, const std::wstring& value) {
    static constexpr std::wstring_view kArgument = L"%1$s";
    // The search goes on behind the inserted value, so a value that itself contains "%1$s" is not
    // expanded again and the loop ends.
    for (std::wstring::size_type at = text.find(kArgument); at != std::wstring::npos;
         at = text.find(kArgument, at + value.size())) {
        text.replace(at, kArgument.size(), value);
    }
    return text;
}

// Picks the text from the most specific test to the least. It also posts to the window when the
// connection is lost or the service is not running, so calling it is more than a lookup.
std::wstring ErrorMessage(HRESULT hr, HWND window, const std::wstring& computer) {
    // These two come before the facility test because both are Win32 codes (0x80070005 and
    // 0x80070057) and would otherwise get the system's wording.
    if (hr == E_ACCESSDENIED) return LoadText(kAccessDeniedText);
    if (hr == E_INVALIDARG) return LoadText(kInvalidArgumentText);
    const auto code = static_cast<unsigned>(hr);
    // For 0x800706BA the shift gives 0x8007, and the mask drops the severity bit and leaves 7.
    const int facility = static_cast<int>((code >> 16) & 0x1FFF);
    if (facility == kFacilityWin32) {
        if (hr == kRpcServerUnavailable) {
            // Posted, so the caller has its text before the window reacts.
            PostMessageW(window, WM_SNAPIN_CONNECTION_LOST, static_cast<WPARAM>(code), 0);
            if (computer.empty()) return LoadText(kUnreachableText);
            return FillFirstArgument(LoadText(kUnreachableComputerText), computer);
        }
        // The system knows the plain Win32 code, which is the low word: 0x80070002 is looked up as
        // 2. Without a text the whole HRESULT is shown.
        std::wstring text = GetSystemErrorText(code & 0xFFFF);
        return text.empty() ? Hex(L"0x%X", code) : text;
    }
    if (facility == kFacilityItf) {
        if (hr == kRegdbClassNotRegistered) return LoadText(kUnreachableText);
        // The window is told, and the service's text for the code is still fetched for the caller
        // to show.
        if ((code & 0xFFFF) == kServiceNotRunningCode) {
            PostMessageW(window, WM_SNAPIN_SERVICE_NOT_RUNNING, 0, 0);
        }
        const std::wstring text = ServiceText(hr);
        // Here the low word alone is shown, in four digits: 0x80040123 without a text gives
        // "0x0123".
        if (text.empty()) return Hex(L"0x%04X", code & 0xFFFF);
        // The service's own unknown errors name their code, as the unspecified failure does.
        const unsigned low = code & 0xFFFF;
        // 300 is 0x12C, so 0x8004012C gives the service's text followed by " (0x8004012C)".
        if (low == kServiceUnknownCode || low == kServiceUnknownCodeAlso) {
            return text + L" (" + Hex(L"0x%X", code) + L")";
        }
        return text;
    }
    if (hr == E_NOINTERFACE) return LoadText(kUnreachableText);
    // The unspecified failure names its code, so that the text tells what failed.
    if (hr == E_FAIL) return LoadText(kUnknownErrorText) + L" (" + Hex(L"0x%X", code) + L")";
    if (hr == kRpcDisconnected) {
        PostMessageW(window, WM_SNAPIN_CONNECTION_LOST, static_cast<WPARAM>(code), 0);
        return LoadText(kUnreachableText);
    }
    return Hex(L"0x%X", code);
}

void ShowError(HWND owner, UINT text) {
    MessageBoxW(owner, LoadText(text).c_str(), LoadText(kProductNameText).c_str(), MB_ICONERROR);
}

// Packed date-time fields.
struct PackedFields {
    // The order must match the braces in Unpack, which fill the fields by position. Month counts
    // from 1 and year is the full year, as in SYSTEMTIME and unlike std::tm.
    unsigned second, minute, hour, day, month, year;
};

// Second, minute, hour, day and month take a byte each from bit 8 upwards, and the year takes the
// 16 bits from bit 48; the lowest byte is ignored. The cast to unsigned makes the shifts bring in
// zeros for a negative value too.
PackedFields Unpack(LONGLONG value) {
    const auto bits = static_cast<std::uint64_t>(value);
    return {static_cast<unsigned>(bits >> 8 & 0xFF),  static_cast<unsigned>(bits >> 16 & 0xFF),
            static_cast<unsigned>(bits >> 24 & 0xFF), static_cast<unsigned>(bits >> 32 & 0xFF),
            static_cast<unsigned>(bits >> 40 & 0xFF), static_cast<unsigned>(bits >> 48 & 0xFFFF)};
}

std::wstring FormatTm(const std::tm& time, bool date_only) {
    wchar_t buffer[128] = {};
    // wcsftime returns 0 when the text does not fit in the buffer, whose contents are then not to
    // be used.
    if (std::wcsftime(buffer, std::size(buffer), date_only ? L"%x" : L"%c", &time) == 0) {
        return std::wstring();
    }
    return buffer;
}

// The browser's callback: opens the initial folder once the dialog is up.
int ExpandInitialFolder(HWND window, UINT message, LPARAM, LPARAM data) {
    if (message == BFFM_INITIALIZED && data != 0) {
        // TRUE says that data points to a path text; with FALSE it would be taken for an item id
        // list.
        SendMessageW(window, BFFM_SETEXPANDED, TRUE, data);
    }
    return 0;
}

// The computer's own name is not recognised here, so BrowseForFolder treats it like a remote one.
bool IsLocalComputer(const std::wstring& computer) {
    return computer.empty() || _wcsicmp(computer.c_str(), L"localhost") == 0;
}

// An administrative share of the remote root ("\\SRV\D$\Data") as its drive path ("D:\Data").
std::wstring AdministrativeShareAsDrive(const std::wstring& path, const std::wstring& root) {
    // At least three characters must follow the root, so that the separator, drive letter and "$"
    // can be read below. With root "\\SRV" of 5 characters, "\\SRV\D$\Data" has them at 5, 6 and
    // 7, and the rest starts at 8.
    if (path.size() <= root.size() + 2) return path;
    if (_wcsnicmp(path.c_str(), root.c_str(), root.size()) != 0) return path;
    // An ordinary share such as "\\SRV\Data" has no "$" in third place and is returned as it is.
    if (path[root.size()] != L'\\' || path[root.size() + 2] != L'$') return path;
    std::wstring drive(1, path[root.size() + 1]);
    drive += L":\\";
    const std::wstring::size_type rest = root.size() + 3;
    // The drive text already ends in a backslash, so the one in the path is skipped. A bare
    // "\\SRV\D$" gives "D:\".
    if (rest < path.size() && path[rest] == L'\\') drive += path.substr(rest + 1);
    return drive;
}

// Every failure shown is written to the log at the error level with its code.
void LogFailure(HRESULT hr, const std::wstring& text) noexcept {
    try {
        // Tests the flag first, so that with logging off neither the manager nor the logger is
        // touched.
        if (logging::log_manager::enabled_.load() == 0) return;
        logging::logger gui = logging::log_manager::default_manager().get_logger("gui");
        if (!gui.enabled(logging::priority::error)) return;
        gui.stream(logging::priority::error)
            << "failure "
            << platform::WideToUtf8(Hex(L"0x%08X", static_cast<unsigned>(hr))).value_or("") << ": "
            << platform::WideToUtf8(text).value_or("");
    } catch (const std::exception&) {
        // The log is best effort.
    }
}

}  // namespace

// Gives a text even when the lookup throws: the code in hex stands in. Logging comes last so that
// the log holds the text the caller gets.
std::wstring GetErrorMessage(HRESULT hr, HWND window, const std::wstring& computer) {
    std::wstring text;
    try {
        text = ErrorMessage(hr, window, computer);
    } catch (const std::exception&) {
        text = Hex(L"0x%X", static_cast<unsigned>(hr));
    }
    LogFailure(hr, text);
    return text;
}

// Inserts are ignored because no arguments are passed for them; a message with "%1" keeps the
// mark. An unknown code gives length 0 and so an empty text.
std::wstring GetSystemErrorText(DWORD code) {
    wchar_t buffer[kSystemTextSize] = {};
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
                       kLangUserDefault, buffer, kSystemTextSize, nullptr);
    std::wstring text(buffer, std::min(length, kSystemTextSize));
    // System messages end in a period and a line break, which would sit badly in a longer line:
    // "Access is denied.\r\n" becomes "Access is denied".
    while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L'.')) {
        text.pop_back();
    }
    return text;
}

void ShowSystemVariablePathError(HWND owner) { ShowError(owner, 150); }

// Codes without a text of their own show 473, and that includes 0, so the caller has to know that
// there is an error before calling.
void ShowPathError(HWND owner, int code) {
    switch (code) {
        case 1:
            return ShowError(owner, 149);
        case 6:
            return ShowError(owner, 849);
        case 8:
            return ShowError(owner, 342);
        case 9:
            return ShowError(owner, 32820);
        case 14:
            return ShowError(owner, 691);
        default:
            return ShowError(owner, 473);
    }
}

// A null name is refused without a message; the box appears for an empty one.
bool CheckUserNameGiven(const wchar_t* name, HWND owner) {
    if (name == nullptr) return false;
    if (*name != L'\0') return true;
    ShowError(owner, 832);
    return false;
}

// The two option sets differ in the value 4 alone (37 is 33 + 4), which is left out when the path
// starts with an environment variable.
int PathCheckOptions(const std::wstring& path) {
    return ContainsEnvironmentVariable(path) ? 33 : 37;
}

// The variable has to open the text, and the search from index 2 asks for at least one character
// between the signs: "%A%" passes, while "%%A" and "C:\%TEMP%" do not.
bool ContainsEnvironmentVariable(const std::wstring& text) {
    return text.size() > 2 && text[0] == L'%' && text.find(L'%', 2) != std::wstring::npos;
}

// Blanks alone are cut, so tabs stay. In "  a b " the first kept character is at 2 and the last at
// 4, which gives "a b".
std::wstring TrimSpaces(const std::wstring& text) {
    const std::wstring::size_type first = text.find_first_not_of(L' ');
    if (first == std::wstring::npos) return std::wstring();
    return text.substr(first, text.find_last_not_of(L' ') - first + 1);
}

// Keeps the last folder and the file name: "C:\Data\Logs\a.txt" becomes "Logs\a.txt". Slashes
// separate when the text has no backslash, yet the result is joined with a backslash, so "a/b/c"
// gives "b\c".
std::wstring GetPathTail(const wchar_t* path) {
    if (path == nullptr) return std::wstring();
    const std::wstring text = path;
    const wchar_t separator = text.find(L'\\') != std::wstring::npos ? L'\\' : L'/';
    const std::wstring::size_type last = text.rfind(separator);
    // A separator at 0 has nothing before it, and last - 1 below would wrap round. "C:\a.txt" has
    // a single separator and comes back whole.
    if (last == std::wstring::npos || last == 0) return text;
    const std::wstring::size_type before = text.rfind(separator, last - 1);
    if (before == std::wstring::npos) return text;
    return text.substr(before + 1, last - before - 1) + L"\\" + text.substr(last + 1);
}

bool BothBackslashes(wchar_t a, wchar_t b) { return a == L'\\' && b == L'\\'; }

bool IsValidComputerName(const std::wstring& name) {
    static constexpr std::wstring_view kForbidden = L"`~!@#$^&*()=+[]{}|\\;:'\",<>/?";
    if (name.empty()) return false;
    if (name.find_first_of(kForbidden) != std::wstring::npos) return false;
    if (name.find_first_not_of(L' ') == std::wstring::npos) return false;
    return name.find_first_not_of(L"0123456789") != std::wstring::npos;
}

// Kinds 2, 3, 4 and 11 have no text here. The text numbers do not run with the kinds (9 has 664),
// so they cannot be computed from them.
std::wstring ScanAreaKindText(int kind) {
    switch (kind) {
        case 1:
            return LoadText(635);
        case 5:
            return LoadText(636);
        case 6:
            return LoadText(637);
        case 7:
            return LoadText(638);
        case 8:
            return LoadText(640);
        case 9:
            return LoadText(664);
        case 10:
            return LoadText(641);
        default:
            return std::wstring();
    }
}

bool PackedDateTimeToTm(LONGLONG value, std::tm& out) {
    return basalt::opl::PackedDateTimeToTm(value, out);
}

std::wstring FormatPackedDateTime(LONGLONG value, bool date_only) {
    // Zero and negative values mean that there is no date and show as nothing.
    if (value <= 0) return std::wstring();
    std::tm time{};
    // tm_year counts from 1900, so dates up to the end of 1900 are also shown as nothing.
    if (!PackedDateTimeToTm(value, time) || time.tm_year < 1) return std::wstring();
    return FormatTm(time, date_only);
}

std::wstring FormatDateTime(__time64_t time, bool date_only) {
    if (time <= 0) return std::wstring();
    std::tm local{};
    // The time is shown in the computer's local zone.
    if (_localtime64_s(&local, &time) != 0) return std::wstring();
    return FormatTm(local, date_only);
}

// The counterpart of Unpack: 2024-03-05 14:30:15 packs to 0x07E803050E1E0F00, with 0x07E8 for the
// year and a zero lowest byte. Milliseconds and the day of the week are lost.
LONGLONG SystemTimeToPackedDateTime(const SYSTEMTIME& time) {
    const std::uint64_t packed = static_cast<std::uint64_t>(time.wSecond & 0xFF) << 8 |
                                 static_cast<std::uint64_t>(time.wMinute & 0xFF) << 16 |
                                 static_cast<std::uint64_t>(time.wHour & 0xFF) << 24 |
                                 static_cast<std::uint64_t>(time.wDay & 0xFF) << 32 |
                                 static_cast<std::uint64_t>(time.wMonth & 0xFF) << 40 |
                                 static_cast<std::uint64_t>(time.wYear) << 48;
    return static_cast<LONGLONG>(packed);
}

bool PackedDateTimeToSystemTime(LONGLONG value, SYSTEMTIME& time) {
    if (value == 0) return false;
    std::tm converted{};
    if (!PackedDateTimeToTm(value, converted)) return false;
    const PackedFields f = Unpack(value);
    std::tm normalised = converted;
    // The packed value holds no day of the week, so _mktime64 works it out. It may adjust the
    // other fields as well, so it runs on a copy and the rest is taken from the packed value.
    _mktime64(&normalised);
    time.wYear = static_cast<WORD>(f.year);
    time.wMonth = static_cast<WORD>(f.month);
    time.wDay = static_cast<WORD>(f.day);
    time.wHour = static_cast<WORD>(f.hour);
    time.wMinute = static_cast<WORD>(f.minute);
    time.wSecond = static_cast<WORD>(f.second);
    time.wDayOfWeek = static_cast<WORD>(normalised.tm_wday);
    time.wMilliseconds = 0;
    return true;
}

bool TimeToSystemTime(__time64_t time, SYSTEMTIME& out) {
    std::tm local{};
    if (_localtime64_s(&local, &time) != 0) return false;
    // std::tm counts years from 1900 and months from 0: 124 and 2 become 2024 and 3.
    out.wYear = static_cast<WORD>(local.tm_year + 1900);
    out.wMonth = static_cast<WORD>(local.tm_mon + 1);
    out.wDay = static_cast<WORD>(local.tm_mday);
    out.wHour = static_cast<WORD>(local.tm_hour);
    out.wMinute = static_cast<WORD>(local.tm_min);
    out.wSecond = static_cast<WORD>(local.tm_sec);
    out.wDayOfWeek = static_cast<WORD>(local.tm_wday);
    out.wMilliseconds = 0;
    return true;
}

// Derives the short form from the user's full time format, so that order, padding and day-half
// marks follow the locale.
std::wstring GetShortTimeFormat() {
    wchar_t format[256] = {};
    if (GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_STIMEFORMAT, format, 256) == 0) {
        return std::wstring();
    }
    wchar_t separator[16] = {};
    if (GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_STIME, separator, 16) == 0) {
        return std::wstring();
    }
    return consolesnap::detail::RemoveSeconds(format, separator);
}

// Blocks until the user chooses, and returns an empty text on cancel or for a choice without a
// file system path. BIF_NEWDIALOGSTYLE needs COM initialised on the calling thread. For a remote
// computer the result is the path as that computer sees it, as far as the chosen share is
// administrative.
std::wstring BrowseForFolder(HWND owner, const std::wstring& title, const std::wstring& computer,
                             bool allow_new_folder, const std::wstring& initial_folder) {
    const bool local = IsLocalComputer(computer);
    const std::wstring root_text = local ? std::wstring() : L"\\\\" + computer;
    // A null root lets the browser start at the desktop. That is the case for the local computer
    // and also when the remote name cannot be parsed.
    PIDLIST_ABSOLUTE root = nullptr;
    if (!local) {
        IShellFolder* desktop = nullptr;
        if (SUCCEEDED(SHGetDesktopFolder(&desktop)) && desktop != nullptr) {
            std::wstring name = root_text;
            ULONG eaten = 0;
            if (FAILED(desktop->ParseDisplayName(owner, nullptr, name.data(), &eaten, &root,
                                                 nullptr))) {
                root = nullptr;
            }
            desktop->Release();
        }
    }
    // Set up before the dialog so that the list is freed on all the returns below; CoTaskMemFree
    // accepts null.
    const platform::scope_exit free_root([&root] { CoTaskMemFree(root); });

    wchar_t display_name[MAX_PATH] = {};
    BROWSEINFOW info{};
    info.hwndOwner = owner;
    info.pidlRoot = root;
    info.pszDisplayName = display_name;
    info.lpszTitle = title.c_str();
    info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_EDITBOX | BIF_NEWDIALOGSTYLE | BIF_SHAREABLE;
    // allow_new_folder takes effect for the local computer alone.
    if (local && !allow_new_folder) info.ulFlags |= BIF_NONEWFOLDERBUTTON;
    if (!initial_folder.empty()) {
        info.lpfn = ExpandInitialFolder;
        // The callback gets the caller's own text, which stays alive because the dialog is modal.
        info.lParam = reinterpret_cast<LPARAM>(initial_folder.c_str());
    }
    PIDLIST_ABSOLUTE chosen = SHBrowseForFolderW(&info);
    if (chosen == nullptr) return std::wstring();
    const platform::scope_exit free_chosen([chosen] { CoTaskMemFree(chosen); });
    wchar_t path[MAX_PATH] = {};
    if (!SHGetPathFromIDListW(chosen, path)) return std::wstring();
    if (local) return path;
    return AdministrativeShareAsDrive(path, root_text);
}

// Refreshes by input: it finds the active console view, clicks into it to give it the focus and
// presses F5. True means that the input was sent, not that the view has refreshed.
bool RefreshConsoleView(IConsole* console) {
    if (console == nullptr) return false;
    HWND main = nullptr;
    if (FAILED(console->GetMainWindow(&main)) || main == nullptr) return false;
    // SendInput goes to whatever window is in front, so nothing is sent while the console is
    // behind another one.
    if (GetForegroundWindow() != main) return false;
    const HWND client = FindWindowExW(main, nullptr, L"MDIClient", nullptr);
    if (client == nullptr) return false;
    const auto child = reinterpret_cast<HWND>(SendMessageW(client, WM_MDIGETACTIVE, 0, 0));
    if (child == nullptr) return false;
    const HWND view = FindWindowExW(child, nullptr, L"MMCViewWindow", nullptr);
    if (view == nullptr) return false;
    const HWND control = GetDlgItem(view, 12795);
    if (control == nullptr) return false;
    RECT rect{};
    if (!GetWindowRect(control, &rect)) return false;

    POINT saved{};
    GetCursorPos(&saved);
    const POINT target{rect.left + 5, rect.top + 5};
    // The button events carry no MOUSEEVENTF_MOVE, so the click lands where the pointer is; it has
    // to be put there first.
    SetCursorPos(target.x, target.y);
    INPUT inputs[3] = {};
    inputs[0].type = INPUT_MOUSE;
    inputs[0].mi.dx = target.x;
    inputs[0].mi.dy = target.y;
    inputs[0].mi.dwFlags = MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_LEFTDOWN;
    inputs[1] = inputs[0];
    inputs[1].mi.dwFlags = MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_LEFTUP;
    inputs[2].type = INPUT_KEYBOARD;
    inputs[2].ki.wVk = VK_F5;
    SendInput(3, inputs, sizeof(INPUT));
    SetCursorPos(saved.x, saved.y);
    return true;
}

// Without a menu or a callback there is nothing to add, and that counts as success. A failed
// GetMenuItemCount gives -1, and the loop does not run.
bool AddMenuItems(HMENU menu, IContextMenuCallback* callback) {
    if (menu == nullptr || callback == nullptr) return true;
    const int count = GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
        wchar_t name[260] = {};
        MENUITEMINFOW item{};
        item.cbSize = sizeof item;
        item.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_ID | MIIM_STRING;
        item.dwTypeData = name;
        item.cch = 260;
        if (!GetMenuItemInfoW(menu, static_cast<UINT>(i), TRUE, &item)) continue;
        CONTEXTMENUITEM added{};
        // Declared outside the branch because the item points into it until AddItem has been
        // called.
        std::wstring status;
        if ((item.fType & MFT_SEPARATOR) != 0) {
            added.fFlags = MF_SEPARATOR;
        } else {
            // The status bar text has the same number as the command, so a new command needs a
            // string under its own id.
            status = LoadText(item.wID);
            added.strName = name;
            added.strStatusBarText = status.data();
            added.lCommandID = static_cast<LONG>(item.wID);
            added.fFlags = static_cast<LONG>(item.fState);
        }
        added.lInsertionPointID = CCM_INSERTIONPOINTID_PRIMARY_TOP;
        callback->AddItem(&added);
    }
    return true;
}

LONG TaskTypeGroup(LONG task_type) {
    // The order decides when several bits are set: 0x1100 gives 0x1000, since 0x100 is tested
    // last. With none of the five the result is 0x200 or 0.
    for (const LONG group : {0x1000, 0x2000, 0x4000, 0x8000, 0x100}) {
        if ((task_type & group) != 0) return group;
    }
    return task_type & 0x200;
}

int CompareUuid(const GUID& a, const GUID& b) {
    // UuidCompare takes pointers to non-const, hence the copies. The result is negative, zero or
    // positive, as for a sort.
    GUID left = a;
    GUID right = b;
    RPC_STATUS status = 0;
    return UuidCompare(&left, &right, &status);
}

namespace consolesnap::detail {

// Cuts the seconds with the separator before them: in "HH:mm:ss" the "s" is at 6 and the length is
// 2; with ":" taken in they become 5 and 3, which leaves "HH:mm". "h:mm:ss tt" becomes "h:mm tt".
std::wstring RemoveSeconds(std::wstring format, const std::wstring& separator) {
    std::wstring::size_type start = format.find(L's');
    if (start == std::wstring::npos) return format;
    std::wstring::size_type length = start + 1 < format.size() && format[start + 1] == L's' ? 2 : 1;
    // The size test comes first, so that start - separator.size() cannot wrap round when the
    // seconds open the format.
    if (separator.size() < start &&
        format.compare(start - separator.size(), separator.size(), separator) == 0) {
        start -= separator.size();
        length += separator.size();
    }
    return format.erase(start, length);
}

}  // namespace consolesnap::detail
