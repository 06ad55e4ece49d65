// The help link (control 279) that the dialog and page bases share: fitting it to its text,
// its font and colours, and the route to the help topic.
#pragma once

#include "gdi/wingdi.h"

#include "kernel/types.h"
#include "user/window.h"

#include <string>

namespace Orvex::TreePane::detail {

inline constexpr int kHelpLinkId = 279;
inline constexpr int kDialogIconId = 221;

// Resizes the control to its text in its font; false when it or its font is missing.
bool FitControlToText(HWND control);
// Fits the link and gives it an underlined weight-400 copy of its font, which replaces the
// previous one in font (deleted); nothing without the link.
void PrepareHelpLink(HWND owner, HFONT& font);
// True for the link of a dialog whose topic is not 0.
bool IsLiveHelpLink(HWND control, int topic);
// Blue text on a transparent background; the null brush.
LRESULT ColorHelpLink(HDC dc);
// Asks the console for "help.chm::/<topic>.html", else HTML Help on the help file (the snap-in's
// when helpFile is empty, which is then set): the topic's context, or the contents for topic 0.
void ShowHelpTopic(HWND owner, int topic, std::wstring& helpFile);

}  // namespace Orvex::TreePane::detail
