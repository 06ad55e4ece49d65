// The owner-painted tab strip of the controls: the selected tab rounded and shaded, the others
// plain text; a click tells the parent which tab it hit, and the parent selects.
#pragma once

#include "atl/window.h"
#include "gdi/wingdi.h"

#include "kernel/types.h"
#include "user/input.h"

#include <string>
#include <vector>

namespace Orvex::TreePane {

// Posted to the parent for a click on a tab: wParam the tab's index, lParam 1.
inline constexpr UINT WM_TAB_CLICKED = 0x800C;

class CMyTabs : public CWindowImpl<CMyTabs> {
public:
    DECLARE_WND_CLASS(L"OrvexMyTabs")

    CMyTabs();
    ~CMyTabs() override;
    CMyTabs(const CMyTabs&) = delete;
    CMyTabs& operator=(const CMyTabs&) = delete;

    BEGIN_MSG_MAP(CMyTabs)
    MESSAGE_HANDLER(WM_PAINT, OnPaint)
    MESSAGE_HANDLER(WM_LBUTTONDOWN, OnButtonDown)
    MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
    END_MSG_MAP()

    // Rebuilds the image strip, takes the parent's font and drops every tab.
    void ResetTabs();
    // Appends a tab and resizes the strip to all tabs; nothing for a null text.
    void AddTab(LPCWSTR text);
    // Drops a tab and repaints; the strip keeps its size.
    void RemoveTab(std::size_t index);
    // Selects a tab and repaints; nothing without tabs.
    void SelectTab(std::size_t index);
    std::size_t GetTabCount() const noexcept { return tabs_.size(); }
    // The tab's text; empty for no such tab.
    std::wstring TabText(std::size_t index) const {
        return index < tabs_.size() ? tabs_[index].text : std::wstring();
    }
    std::size_t selectedTab() const noexcept { return selectedTab_; }
    // The tab under the client x, -1 for none.
    int HitTest(int x) const;

private:
    struct Tab {
        std::wstring text;
        int textWidth = 0;
    };
    struct Piece {
        int x = 0;
        int width = 0;
    };

    LRESULT OnPaint(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnButtonDown(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnDestroy(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    void FreeStrip();
    void Repaint();
    int LeftWidth() const { return pieces_[1].width; }
    int RightWidth() const { return pieces_[3].width; }

    std::vector<Tab> tabs_;
    std::size_t selectedTab_ = 0;
    HFONT font_ = nullptr;
    HPEN borderPen_ = nullptr;
    HDC strip_ = nullptr;
    HBITMAP stripBitmap_ = nullptr;
    HGDIOBJ previousBitmap_ = nullptr;
    Piece pieces_[4];  // bitmaps 243, 244, 242, 241 side by side
    int height_ = 0;
};

}  // namespace Orvex::TreePane
