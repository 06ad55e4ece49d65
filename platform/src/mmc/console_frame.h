// The console's frame windows: the main frame with its menu bar, toolbar, MDI client and
// status bar, and per view an MDI child holding the scope pane, the splitter and the result
// pane.
#pragma once

#include "mmc/console_host.h"
#include "mmc/mmc.h"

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

}  // namespace platform::mmc
