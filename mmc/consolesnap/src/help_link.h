// What the dialog and page bases share: the help link's font and size, the help topic shown
// through the console or the help file, and reading a number from an edit.
#pragma once

#include "gdi/wingdi.h"
#include "hyper/link_font.h"

#include "kernel/types.h"
#include "user/window.h"

#include <string>

namespace Orvex::detail {

// The control number of the help link and of the icon beside it.
inline constexpr int kHelpLinkId = 471;
inline constexpr int kHelpIconId = 470;
// The icon of every dialog and sheet.
inline constexpr int kAppIconId = 213;

// Resizes the control to the extent of its text (at most 259 characters) in its font, without
// moving it; false when the control, its context or its font is missing.
bool FitControlToText(HWND control);
// Whether control is the help link and looks like one: its topic is not 0.
bool IsLiveHelpLink(HWND control, int topic);
// Colours the help link's text in dc for WM_CTLCOLORSTATIC; the brush to answer with.
LRESULT ColorHelpLink(HDC dc);
// Sets the icon of the module as the window's big and small icon; false when it does not load.
bool SetAppIcon(HWND window);
// Topic n through the console's help ("help.chm::/n.html"), else the help file itself: the
// topic n (or its contents for 0) with owner as the help window's owner.
void ShowHelpTopic(HWND owner, int topic);
// Up to 9 characters of the control's text; empty when it is missing.
std::wstring ReadEditText(HWND dialog, int id);
// Writes the number as the control's text.
void WriteEditInt(HWND dialog, int id, int value);

}  // namespace Orvex::detail
