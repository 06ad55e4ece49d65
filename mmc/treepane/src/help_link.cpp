/*
 * Sizes, styles and opens the help link for the dialog and page bases. PrepareHelpLink fits the
 * control first and then swaps in an underlined font whose handle the caller keeps between calls.
 * IsLiveHelpLink and ColorHelpLink decide whether a control is coloured as a link and how, and
 * ShowHelpTopic takes the topic number to the console or to HTML Help.
 */
#include "help_link.h"

#include "ui_utils.h"

#include "mmc/mmc.h"
#include "user/draw.h"
#include "user/html_help.h"
#include "user/message.h"
#include "user/paint.h"

#include <exception>

namespace Orvex::TreePane::detail {

bool FitControlToText(HWND control) {
    if (control == nullptr || !IsWindow(control)) return false;
    wchar_t text[260] = {};
    const int length = GetWindowTextW(control, text, 260);
    const auto font = reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0));
    if (font == nullptr) return false;
    const HDC dc = GetDC(control);
    if (dc == nullptr) return false;
    // A fresh DC has the system font selected, so without the control's own font the measured size
    // would be wrong.
    const HGDIOBJ previous = SelectObject(dc, font);
    RECT rect{};
    const int height = DrawTextW(dc, text, length, &rect, DT_CALCRECT);
    SelectObject(dc, previous);
    ReleaseDC(control, dc);
    if (height == 0) return false;
    return SetWindowPos(control, nullptr, 0, 0, rect.right - rect.left, rect.bottom - rect.top,
                        SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE) != FALSE;
}

void PrepareHelpLink(HWND owner, HFONT& font) {
    const HWND link = GetDlgItem(owner, kHelpLinkId);
    if (link == nullptr) return;
    FitControlToText(link);
    const auto current = reinterpret_cast<HFONT>(SendMessageW(link, WM_GETFONT, 0, 0));
    // Derived before the old font is deleted, because on a repeated call the link's current font
    // may be that very one.
    const HFONT derived = CreateDerivedFont(current, FW_NORMAL, true, 0, nullptr);
    if (derived == nullptr) return;
    if (font != nullptr) DeleteObject(font);
    font = derived;
    SendMessageW(link, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
}

bool IsLiveHelpLink(HWND control, int topic) {
    return control != nullptr && GetDlgCtrlID(control) == kHelpLinkId && topic != 0;
}

LRESULT ColorHelpLink(HDC dc) {
    SetTextColor(dc, RGB(0, 0, 255));
    SetBkMode(dc, TRANSPARENT);
    return reinterpret_cast<LRESULT>(GetStockObject(NULL_BRUSH));
}

void ShowHelpTopic(HWND owner, int topic, std::wstring& helpFile) {
    try {
        if (helpFile.empty()) helpFile = GetSnapInFolder() + L"help.chm";
        std::wstring path = MakeHelpTopicPath(topic);
        if (SUCCEEDED(MMCPropertyHelp(path.data()))) return;
    } catch (const std::exception&) {
        // Falls back to the help file below.
    }
    // Reached when the console refuses the topic or an exception was caught.
    HtmlHelpW(owner, helpFile.c_str(), topic != 0 ? HH_HELP_CONTEXT : HH_DISPLAY_TOC,
              static_cast<DWORD_PTR>(topic));
}

}  // namespace Orvex::TreePane::detail
