// The help link, the help topic and the edit helpers of the dialog and page bases.
#include "help_link.h"

#include "consolesnap/module.h"

#include "mmc/mmc.h"
#include "user/dialog.h"
#include "user/draw.h"
#include "user/geometry.h"
#include "user/html_help.h"
#include "user/message.h"
#include "user/paint.h"
#include "user/resource_loaders.h"

#include <cwchar>
#include <string>

namespace Orvex::detail {

// Stateless helpers over Win32 calls: they size and colour the help link, set the icon, open help
// and exchange short texts with edits. What they change lives in the window or device context
// passed in. Sizing measures the text and font the control has at that moment, so both must be set
// before the call.
bool FitControlToText(HWND control) {
    if (control == nullptr || !IsWindow(control)) return false;
    wchar_t text[260] = {};
    const int length = GetWindowTextW(control, text, 260);
    const HDC dc = GetDC(control);
    if (dc == nullptr) return false;
    const auto font = reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0));
    if (font == nullptr) {
        ReleaseDC(control, dc);
        return false;
    }
    // The font still belongs to the control, so it is only borrowed: the previous one goes back
    // before the context is released.
    const HGDIOBJ previous = SelectObject(dc, font);
    RECT rect{};
    // DT_CALCRECT draws nothing and only grows the empty rectangle to the text's extent; a height
    // of 0 means nothing was measured.
    const int height = DrawTextW(dc, text, length, &rect, DT_CALCRECT);
    SelectObject(dc, previous);
    ReleaseDC(control, dc);
    if (height == 0) return false;
    return SetWindowPos(control, nullptr, 0, 0, rect.right - rect.left, rect.bottom - rect.top,
                        SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE) != FALSE;
}

bool IsLiveHelpLink(HWND control, int topic) {
    return GetDlgCtrlID(control) == kHelpLinkId && topic != 0;
}

LRESULT ColorHelpLink(HDC dc) {
    SetTextColor(dc, RGB(0, 0, 255));
    SetBkMode(dc, TRANSPARENT);
    // A stock brush needs no deleting, and an empty one leaves the dialog's background visible
    // behind the transparent text.
    return reinterpret_cast<LRESULT>(GetStockObject(NULL_BRUSH));
}

bool SetAppIcon(HWND window) {
    const HICON icon = LoadIconW(GetResourceInstance(), MAKEINTRESOURCEW(kAppIconId));
    if (icon == nullptr) return false;
    SendMessageW(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
    SendMessageW(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
    return true;
}

void ShowHelpTopic(HWND owner, int topic) {
    // Not const, because MMCPropertyHelp takes a writable string pointer.
    std::wstring path = GetHelpTopicPath(topic);
    if (SUCCEEDED(MMCPropertyHelp(path.data()))) return;
    const std::wstring help = GetHelpFolder() + GetHelpFileName();
    HtmlHelpW(owner, help.c_str(), topic != 0 ? HH_HELP_CONTEXT : HH_DISPLAY_TOC,
              static_cast<DWORD_PTR>(topic));
}

std::wstring ReadEditText(HWND dialog, int id) {
    // One of the ten places is for the terminator, so "1234567890" is read as "123456789".
    wchar_t text[10] = {};
    const UINT length = GetDlgItemTextW(dialog, id, text, 10);
    return std::wstring(text, length);
}

void WriteEditInt(HWND dialog, int id, int value) {
    SetDlgItemTextW(dialog, id, std::to_wstring(value).c_str());
}

}  // namespace Orvex::detail
