// The console's frame windows: the main frame with its menu bar, toolbar, MDI client and
// status bar, and per view an MDI child holding the scope pane, the splitter and the result
// pane.
#pragma once

#include "mmc/console_host.h"
#include "mmc/mmc.h"

#include <string>
#include <vector>

namespace platform::mmc {

class HostState;
class ViewState;

inline constexpr int kMenuBarHeight = 20;
inline constexpr int kToolbarHeight = 26;
inline constexpr int kStatusBarHeight = 20;
inline constexpr int kScopePaneWidth = 200;
inline constexpr int kSplitterWidth = 4;

struct FrameSize {
    int width = 0;
    int height = 0;
    int view_width = 0;
    int view_height = 0;
};

bool RegisterFrameClasses();
// The frame's first size: each result pane at the size the options give.
FrameSize MeasureFrame(const HostOptions& options);
// Makes the frame and its bars; false when a window cannot be made.
bool CreateFrame(HostState* host);
// Makes a view's MDI child, view window, scope pane and splitter; the result pane made in it.
HWND CreateViewWindows(HostState* host, ViewState* view);
// Puts the splitter at scope_width (kept inside the view) and sizes the panes around it, in
// the view window's client area.
void LayoutView(ViewState* view, int scope_width);
// Lays the bars and every view out in a frame of this client size.
void LayoutFrame(HostState* host, int width, int height);
// The texts the frame's windows show changed: titles, status text, the panes to repaint.
void FrameChanged(HostState* host);

// The console menu's commands; the frame runs them from WM_COMMAND too.
inline constexpr UINT kOpenCommand = 0xD001;
inline constexpr UINT kSaveCommand = 0xD002;
inline constexpr UINT kSaveAsCommand = 0xD003;
inline constexpr UINT kAddSnapInCommand = 0xD004;
inline constexpr UINT kExitCommand = 0xD005;

// A stand-alone snap-in registered under Software\Microsoft\MMC\SnapIns.
struct RegisteredSnapIn {
    CLSID clsid{};
    std::wstring name;
};
// The machine's registrations, then the user's that the machine lacks, by name.
std::vector<RegisteredSnapIn> RegisteredSnapIns();
// Shows the console menu below at and runs the choice.
void TrackConsoleMenu(HostState* host, POINT at);
void RunConsoleCommand(HostState* host, UINT command);
// Ctrl+O and Ctrl+S: the command is posted to the frame; true when the key was one of them.
bool ConsoleAccelerator(HostState* host, const MSG& msg);

}  // namespace platform::mmc
