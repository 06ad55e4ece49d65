// What the task state pages share: the indicator and colour of a task's state, the pictures and
// background bitmap of the pages, and their background painting.
#pragma once

#include "gdi/gdiplus.h"
#include "gdi/wingdi.h"

#include "kernel/types.h"

#include <memory>

namespace Orvex::TreePane {

// The state pages' status colours.
inline constexpr COLORREF kStatusErrorColor = RGB(255, 0, 0);
inline constexpr COLORREF kStatusWarningColor = RGB(200, 141, 5);
inline constexpr COLORREF kStatusNormalColor = RGB(0, 0, 0);

// How a task state shows: the indicator ('r' red, 'g' green, 'y' yellow) and the status colour.
// A failed run (11) is red; a running task (3) green and black; other states yellow and amber,
// or green and black when quiet is set (the on-demand tasks).
struct StatusLook {
    char indicator;
    COLORREF color;
};
StatusLook StatusLookOf(LONG state, bool quiet);

// A picture of the resource instance, else of the module itself.
std::shared_ptr<Gdiplus::Image> StatePageImage(WORD id);
// A bitmap of the resource instance, else of the module itself; null when neither has it.
HBITMAP LoadStatePageBitmap(WORD id);

// The page's background bitmap in a memory DC; nothing drawn without the bitmap.
class PageBackground {
public:
    PageBackground() = default;
    ~PageBackground() { Free(); }
    PageBackground(const PageBackground&) = delete;
    PageBackground& operator=(const PageBackground&) = delete;

    // Loads bitmap 248 into a DC compatible with the window's.
    void Load(HWND window);
    // Puts the DC's first bitmap back (on WM_DESTROY).
    void Release();
    void Free();
    // Fills the client white, draws the bitmap moved by the offset, and fills the inside of the
    // link box (its top 8 pixels down, right and bottom 1 in) white when it is visible.
    void Paint(HWND page, HDC dc, HBRUSH white, HWND linkBox, POINT offset) const;

private:
    HBITMAP bitmap_ = nullptr;
    SIZE size_{0, 0};
    HDC dc_ = nullptr;
    HGDIOBJ previous_ = nullptr;
};

// The header band of the state page controls: bitmap 252 with the icon and the task's name in
// white "Tahoma" composed in a memory DC, continued to the right in the band colour.
class HeaderBand {
public:
    HeaderBand() = default;
    ~HeaderBand() { Free(); }
    HeaderBand(const HeaderBand&) = delete;
    HeaderBand& operator=(const HeaderBand&) = delete;

    // The DC compatible with the window's, the title font from the dialog's font, the icon of
    // PNG iconId; then the band composed with an empty title.
    void Load(HWND window, HFONT dialogFont, WORD iconId);
    // The bitmap freshly loaded with the icon at (5, 3) and the title beside it.
    void Compose(const std::wstring& title);
    // Another icon, composed at once with the title.
    void SetIcon(WORD iconId, const std::wstring& title);
    // While the vertical offset is not below headerHeight: the band right of the bitmap and the
    // bitmap's visible part at (0, 0).
    void Paint(HDC dc, const RECT& client, POINT offset, int headerHeight) const;
    void Free();

    int composed() const noexcept { return composed_; }

private:
    HDC dc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ previous_ = nullptr;
    HFONT titleFont_ = nullptr;
    std::shared_ptr<Gdiplus::Image> icon_;
    SIZE size_{0, 0};
    int composed_ = 0;
};

}  // namespace Orvex::TreePane
