// The control library's shared UI helpers: pictures from resources and their drawing, derived
// fonts, time and account texts, the folder question, the help topic path and the snap-in's
// folder. Each reports failure through its result and raises nothing of its own.
#pragma once

#include "gdi/gdiplus.h"
#include "gdi/wingdi.h"

#include "kernel/module_resources.h"
#include "kernel/types.h"

#include <memory>
#include <string>

namespace Orvex::TreePane {

// The picture of resource (name, type) of the module, which owns the stream and block it was
// decoded from; empty when the resource is missing, empty or not a picture.
std::shared_ptr<Gdiplus::Image> LoadResourceImage(HMODULE module, LPCWSTR name, LPCWSTR type);
// Draws the picture at its own size at (x, y); below 32 bits per pixel it is composed over a
// copy of what lies there in an off-screen ARGB bitmap first. Nothing for a null picture.
void DrawImageCompat(Gdiplus::Graphics& graphics, Gdiplus::Image* image, int x, int y);
// A new font from the font's description with the weight and underline; height 0 and a null
// face keep those of the font, a face is cut to 31 characters. Null when the font cannot be read.
HFONT CreateDerivedFont(HFONT font, int weight, bool underline, int height, LPCWSTR face);
// "%x" (date only) or "%c" text of a packed date-time; empty for 0, a negative value or a field
// out of its range.
std::wstring FormatTime64(LONGLONG packedDateTime, bool dateOnly);
// True for the states 2, 3, 4, 6, 7, 8, 9 and 10.
bool IsActiveTaskState(int state);
// "DOMAIN\name" of the SID text on this computer; the text itself when it is no SID or has no
// account.
std::wstring SidToAccountName(const std::wstring& sidText);
// The last two components of a directory-service path joined by a backslash; empty for null,
// the text when it has no separator.
std::wstring AdsPathToAccountName(LPCWSTR path);
// Asks for a folder of the computer (null or "localhost": this one); the path on that computer
// (an administrative share's path turned into its drive path), empty when cancelled.
std::wstring ChooseFolder(HWND owner, LPCWSTR title, LPCWSTR computer);
// "help.chm::/<topic>.html".
std::wstring MakeHelpTopicPath(int topic);
// The folder of the loaded consolesnap module with a trailing backslash; empty when it is not
// loaded.
std::wstring GetSnapInFolder();
// The folder the controls load their text library from: the snap-in's, else the given module's
// own; empty when neither is known.
std::wstring GetTextLibraryFolder(HMODULE self);

}  // namespace Orvex::TreePane
