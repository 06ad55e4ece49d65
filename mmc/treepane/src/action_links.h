// Links of the state pages and the dashboard, mixed into the page class T as bases: the two task
// action links whose labels and commands follow the task's state, and a collection of further
// links addressed by control id whose clicks go to T::OnLinkClicked. Both chain into T's message
// map; every link is a hyperlink attached to a static control of T's dialog, sending WM_COMMAND
// with notification code 0.
#pragma once

#include "module.h"

#include "atl/window.h"
#include "wtl/hyperlink.h"

#include "user/draw.h"
#include "user/focus.h"
#include "user/geometry.h"

#include <map>
#include <memory>

namespace Orvex::TreePane {

// Labels of the action links.
inline constexpr UINT kStartLinkText = 5151;
inline constexpr UINT kStopLinkText = 5152;
inline constexpr UINT kPauseLinkText = 5153;
inline constexpr UINT kResumeLinkText = 5154;
// The control that takes the focus from an action link whose label goes.
inline constexpr int kOpenLogLinkId = 292;
// The links' colour on every page.
inline constexpr COLORREF kLinkColor = RGB(21, 80, 62);
// A command button without tooltip.
inline constexpr DWORD kCommandLinkStyle = HLINK_COMMANDBUTTON | HLINK_NOTOOLTIP;

namespace detail {

// Destroys the link's window when it still has one.
inline void DestroyLinkWindow(CHyperLink& link) {
    if (link.m_hWnd != nullptr && ::IsWindow(link.m_hWnd)) ::DestroyWindow(link.m_hWnd);
}

// Gives the link the size of its label at its place (at least 1 pixel wide), and the
// clickable rectangle as wide as the label.
inline void SizeLinkToLabel(CHyperLink& link, const POINT* at) {
    RECT client{};
    ::GetClientRect(link.m_hWnd, &client);
    RECT measured = client;
    if (!link.GetLabel().empty()) {
        const HDC dc = ::GetDC(link.m_hWnd);
        const HGDIOBJ previous = ::SelectObject(dc, link.GetLinkFont());
        ::DrawTextW(dc, link.GetLabel().c_str(), -1, &measured,
                    DT_LEFT | DT_WORDBREAK | DT_CALCRECT);
        ::SelectObject(dc, previous);
        ::ReleaseDC(link.m_hWnd, dc);
    } else {
        measured.right = measured.left;
        measured.bottom = measured.top;
    }
    const int width = measured.right - measured.left;
    const int height = measured.bottom - measured.top;
    RECT window{};
    ::GetWindowRect(link.m_hWnd, &window);
    POINT corner{window.left, window.top};
    ::ScreenToClient(::GetParent(link.m_hWnd), &corner);
    if (at != nullptr) corner = *at;
    // Redrawn: the page repaints what the link uncovers, so its earlier label leaves nothing.
    ::SetWindowPos(link.m_hWnd, nullptr, corner.x, corner.y, width > 0 ? width : 1, height,
                   SWP_NOZORDER | SWP_NOACTIVATE);
    link.m_rcLink = RECT{0, 0, width, height};
}

}  // namespace detail

template <class T>
class CTaskActionLinks {
public:
    CTaskActionLinks(int firstLinkId, int secondLinkId, COLORREF linkColor, bool pauseEnabled)
        : firstLinkId_(firstLinkId),
          secondLinkId_(secondLinkId),
          pauseEnabled_(pauseEnabled),
          linkColor_(linkColor) {
        firstLink_.SetHyperLinkExtendedStyle(kCommandLinkStyle);
        secondLink_.SetHyperLinkExtendedStyle(kCommandLinkStyle);
    }
    virtual ~CTaskActionLinks() {
        detail::DestroyLinkWindow(firstLink_);
        detail::DestroyLinkWindow(secondLink_);
    }
    CTaskActionLinks(const CTaskActionLinks&) = delete;
    CTaskActionLinks& operator=(const CTaskActionLinks&) = delete;

    BEGIN_MSG_MAP(CTaskActionLinks)
    (void)lParam;
    if (uMsg == WM_COMMAND && HIWORD(wParam) == 0 &&
        (LOWORD(wParam) == firstLinkId_ || LOWORD(wParam) == secondLinkId_)) {
        OnClick(LOWORD(wParam) == firstLinkId_);
        lResult = 0;
        return TRUE;
    }
    END_MSG_MAP()

    // Shows the links for the task state.
    void SetState(int state) {
        state_ = state;
        const HWND page = static_cast<T*>(this)->m_hWnd;
        if (firstLink_.m_hWnd == nullptr && secondLink_.m_hWnd == nullptr) {
            firstLink_.SubclassWindow(::GetDlgItem(page, firstLinkId_));
            secondLink_.SubclassWindow(::GetDlgItem(page, secondLinkId_));
            firstLink_.m_clrLink = linkColor_;
            secondLink_.m_clrLink = linkColor_;
        }
        UINT first = 0;
        UINT second = 0;
        switch (state) {
            case 0:
            case 5:
            case 11:
            case 12:
                first = kStartLinkText;
                break;
            case 3:
                first = kStopLinkText;
                second = pauseEnabled_ ? kPauseLinkText : 0;
                break;
            case 7:
                first = kStopLinkText;
                second = kResumeLinkText;
                break;
            default:
                break;
        }
        const HWND focus = ::GetFocus();
        const bool hadFocus =
            focus != nullptr && (focus == firstLink_.m_hWnd || focus == secondLink_.m_hWnd);
        if (firstLink_.m_hWnd == nullptr || secondLink_.m_hWnd == nullptr) return;
        firstLink_.SetLabel(first != 0 ? LoadText(first).c_str() : L"");
        secondLink_.SetLabel(second != 0 ? LoadText(second).c_str() : L"");
        detail::SizeLinkToLabel(firstLink_, nullptr);
        RECT firstRect{};
        ::GetWindowRect(firstLink_.m_hWnd, &firstRect);
        POINT next{firstRect.right, firstRect.top};
        ::ScreenToClient(page, &next);
        next.x += 5;
        detail::SizeLinkToLabel(secondLink_, &next);
        if (hadFocus) {
            const HWND log = ::GetDlgItem(page, kOpenLogLinkId);
            if (log != nullptr) ::SetFocus(log);
        }
        ::InvalidateRect(firstLink_.m_hWnd, nullptr, TRUE);
        ::InvalidateRect(secondLink_.m_hWnd, nullptr, TRUE);
    }

    int state() const noexcept { return state_; }
    CHyperLink& firstLink() noexcept { return firstLink_; }
    CHyperLink& secondLink() noexcept { return secondLink_; }

private:
    void OnClick(bool first) {
        T* page = static_cast<T*>(this);
        switch (state_) {
            case 0:
            case 5:
            case 11:
            case 12:
                if (first) page->StartTask();
                break;
            case 3:
                if (first) {
                    page->StopTask();
                } else {
                    page->SuspendTask();
                }
                break;
            case 7:
                if (first) {
                    page->StopTask();
                } else {
                    page->ResumeTask();
                }
                break;
            default:
                break;
        }
    }

    CHyperLink firstLink_;
    CHyperLink secondLink_;
    int state_ = -1;
    int firstLinkId_;
    int secondLinkId_;
    bool pauseEnabled_;
    COLORREF linkColor_;
};

template <class T>
class CLinksCollection {
public:
    explicit CLinksCollection(COLORREF linkColor) : linkColor_(linkColor) {}
    virtual ~CLinksCollection() {
        for (auto& [id, link] : links_) detail::DestroyLinkWindow(*link);
    }
    CLinksCollection(const CLinksCollection&) = delete;
    CLinksCollection& operator=(const CLinksCollection&) = delete;

    BEGIN_MSG_MAP(CLinksCollection)
    (void)lParam;
    if (uMsg == WM_COMMAND && HIWORD(wParam) == 0 &&
        links_.count(static_cast<int>(LOWORD(wParam))) != 0) {
        static_cast<T*>(this)->OnLinkClicked(static_cast<int>(LOWORD(wParam)));
        lResult = 0;
        return TRUE;
    }
    END_MSG_MAP()

    // Makes the page's control a link; nothing for an id already registered. With shareFont
    // the link draws with the font of the link of the lowest id.
    void AddLink(int id, bool shareFont) {
        if (links_.count(id) != 0) return;
        auto link = std::make_shared<CHyperLink>();
        if (shareFont && !links_.empty()) link->SetLinkFont(links_.begin()->second->GetLinkFont());
        link->SetHyperLinkExtendedStyle(kCommandLinkStyle);
        link->SubclassWindow(::GetDlgItem(static_cast<T*>(this)->m_hWnd, id));
        link->m_clrLink = linkColor_;
        links_.emplace(id, std::move(link));
    }
    // Sets a registered link's label and repaints it.
    void SetLinkText(int id, LPCWSTR text) {
        const auto found = links_.find(id);
        if (found == links_.end()) return;
        found->second->SetLabel(text);
        if (found->second->m_hWnd != nullptr)
            ::InvalidateRect(found->second->m_hWnd, nullptr, TRUE);
    }

    // The link of the id; null when not registered.
    CHyperLink* Link(int id) const {
        const auto found = links_.find(id);
        return found == links_.end() ? nullptr : found->second.get();
    }
    const std::map<int, std::shared_ptr<CHyperLink>>& links() const noexcept { return links_; }

private:
    std::map<int, std::shared_ptr<CHyperLink>> links_;
    COLORREF linkColor_;
};

}  // namespace Orvex::TreePane
