// Block layouts of dialogs: a titled, optionally collapsible block over a dialog control that
// owns the controls inside it and closes the gap of those hidden, a list of blocks stacked in
// one window keeping their gaps, and the same gap closing for a plain group box.
#pragma once

#include "atl/window.h"
#include "gdi/gdiplus.h"
#include "gdi/wingdi.h"

#include "kernel/types.h"
#include "user/cursor.h"

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace Orvex::TreePane {

class CSmartBlock;

namespace detail {

// A control of a block or group box: its rectangles relative to the owner's client area.
struct ControlEntry {
    HWND window = nullptr;
    RECT initial{};
    RECT current{};
    bool visible = true;
};

// The parent's children whose top-left corner lies in the owner's client rectangle, by
// (top, left), a later one of equal corner first; rectangles relative to the owner.
std::vector<ControlEntry> CollectControls(HWND owner);

}  // namespace detail

// Blocks stacked vertically in one window: the gaps between them stay as they were added.
class CSmartBlockList {
public:
    // Registers the block and its neighbours, then lays it out.
    void Add(CSmartBlock* block);
    // The largest bottom / right of the blocks as they report them; 0 when empty.
    int GetBottom() const;
    int GetRight() const;
    // Screen coordinates; the first block that takes the point ends the walk.
    bool HitHover(int x, int y);
    bool HitClick(int x, int y);
    // Lays out the block (or, with none, every block) with force: the blocks below follow.
    void LayoutAll(CSmartBlock* block = nullptr);
    bool empty() const { return blocks_.empty(); }

private:
    struct Neighbours {
        std::set<CSmartBlock*> above;
        std::set<CSmartBlock*> below;
        RECT added{};
        int gap = 0;  // 0: unset
    };
    void Layout(CSmartBlock* block, bool force, int depth);

    std::map<CSmartBlock*, Neighbours> blocks_;
};

class CSmartBlock : public CWindowImpl<CSmartBlock> {
public:
    CSmartBlock();
    ~CSmartBlock() override;
    CSmartBlock(const CSmartBlock&) = delete;
    CSmartBlock& operator=(const CSmartBlock&) = delete;

    BEGIN_MSG_MAP(CSmartBlock)
    MESSAGE_HANDLER(WM_PAINT, OnPaint)
    MESSAGE_HANDLER(WM_ERASEBKGND, OnEraseBackground)
    MESSAGE_HANDLER(WM_WINDOWPOSCHANGING, OnPosChanging)
    MESSAGE_HANDLER(WM_SHOWWINDOW, OnShowWindow)
    MESSAGE_HANDLER(WM_SETTINGCHANGE, OnSettingChange)
    END_MSG_MAP()

    // Sets the block up over its subclassed control: caption (null: the control's text), the
    // collapse button, the start state, the header icon and its size.
    void Init(LPCWSTR caption, bool collapsible, bool collapsed, HICON icon, int iconSize = 32);
    // The header's edge and middle colours; repaints.
    void SetGradientColors(COLORREF edge, COLORREF middle);
    // Sets or clears the header image; size 0 with an image means 52.
    void SetImage(std::shared_ptr<Gdiplus::Image> image, int size);
    // Draws the header image on the parent's context (an image may reach below the header).
    void PaintImageOnParent(HDC dc);

    // Shows or hides an entry and closes or opens its gap; false for an index out of range or
    // an entry already so.
    bool ShowControl(std::size_t index, bool show);
    // An inclusive range; true when any entry changed.
    bool ShowControls(std::size_t first, std::size_t last, bool show);
    bool ShowControlByHandle(HWND window, bool show);
    // The control was moved or resized by its owner: the controls below follow.
    void UpdateControl(std::size_t index);
    void UpdateControlByHandle(HWND window);
    void RemoveControl(HWND window);
    // Shows (those marked visible) or hides every control; flags and layout stay.
    void ShowAll(bool show);
    // Fits the block's height to its visible controls without moving any.
    void FitHeight();
    // Registers a block lying inside this one; its controls leave this block's list.
    void AddNestedBlock(CSmartBlock* block);
    // The window rectangle in screen coordinates; a collapsed block is 30 high.
    void GetWindowRect(RECT* rect) const;
    // Moves the top-left corner to the screen point.
    void MoveTo(POINT point);
    // Screen coordinates: over the header the pointer shows the hand; a click there toggles.
    bool HitHover(int x, int y);
    bool HitClick(int x, int y);

    // 0 not set up, 1 expanded, 2 collapsed.
    int state() const noexcept { return state_; }
    const std::vector<detail::ControlEntry>& controls() const noexcept { return controls_; }
    void SetFrame(bool frame) noexcept { frame_ = frame; }
    void SetCaptionColor(COLORREF color) noexcept { captionColor_ = color; }
    // The header's caption; repaints.
    void SetCaption(const std::wstring& caption) {
        caption_ = caption;
        if (m_hWnd != nullptr) ::InvalidateRect(m_hWnd, nullptr, TRUE);
    }
    const std::wstring& caption() const noexcept { return caption_; }

private:
    LRESULT OnPaint(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnEraseBackground(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnPosChanging(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnShowWindow(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnSettingChange(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);

    void LayoutAfter(std::size_t index);
    void ResizeToControls();
    void ShowEntries();
    POINT OriginInParent() const;
    bool InHeader(int x, int y) const;
    void SetHover(bool hover);
    void PlaceGradient(const RECT& client);

    std::wstring caption_;
    HFONT parentFont_ = nullptr;
    HICON icon_ = nullptr;
    HICON expandIcon_ = nullptr;
    HICON collapseIcon_ = nullptr;
    HCURSOR handCursor_ = nullptr;
    bool frame_ = true;
    HFONT captionFont_ = nullptr;
    int iconSize_ = 32;
    bool collapsible_ = false;
    COLORREF captionColor_ = RGB(0, 0, 0);
    int initialWidth_ = 0;
    int initialHeight_ = 0;
    std::shared_ptr<Gdiplus::Image> image_;
    bool hover_ = false;
    TRIVERTEX vertices_[4]{};
    std::vector<detail::ControlEntry> controls_;
    CSmartBlockList nested_;
    int state_ = 0;
    int bottomMargin_ = 0;
    bool visible_ = true;
};

// The controls of a plain group box: hidden ones close their gap.
class CSmartGroupBox : public CWindowImpl<CSmartGroupBox> {
public:
    // Handles nothing of its own.
    BOOL ProcessWindowMessage(HWND, UINT, WPARAM, LPARAM, LRESULT&, DWORD = 0) override {
        return FALSE;
    }

    // Collects the controls inside the box.
    void Init();
    bool ShowControl(std::size_t index, bool show);
    bool ShowControls(std::size_t first, std::size_t last, bool show);
    bool ShowControlByHandle(HWND window, bool show);
    const std::vector<detail::ControlEntry>& controls() const noexcept { return controls_; }

private:
    int initialWidth_ = 0;
    int initialHeight_ = 0;
    std::vector<detail::ControlEntry> controls_;
};

}  // namespace Orvex::TreePane
