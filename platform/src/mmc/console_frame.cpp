// The console's frame as a person sees it: the menu bar, the toolbar of the active view's
// control bar, the MDI client with one child per view (its scope tree, the splitter and the
// result pane) and the status bar, each painted from the host's state.
#include "console_frame.h"

#include "host_state.h"

#include "ui_host/questions.h"

#include "com/bstr.h"
#include "controls/list_view.h"
#include "controls/tree_view.h"
#include "kernel/process.h"
#include "user/control_messages.h"
#include "user/draw.h"
#include "user/focus.h"
#include "user/geometry.h"
#include "user/html_help.h"
#include "user/input.h"
#include "user/menu.h"
#include "user/paint.h"
#include "user/resource_loaders.h"

#include <algorithm>
#include <cstring>
#include <functional>

namespace platform::mmc {

namespace {

constexpr const wchar_t* kMenuBarClass = L"PlatformConsoleMenuBar";
constexpr const wchar_t* kToolbarClass = L"PlatformConsoleToolbar";
constexpr const wchar_t* kStatusBarClass = L"PlatformConsoleStatusBar";
constexpr const wchar_t* kChildClass = L"PlatformConsoleChild";
constexpr const wchar_t* kSplitterClass = L"PlatformConsoleSplitter";

constexpr int kButtonWidth = 23;
constexpr int kButtonHeight = 22;
constexpr int kSeparatorWidth = 8;
constexpr int kMinPaneWidth = 40;

// The frame's own menus.
constexpr const wchar_t* kMenuNames[] = {L"Консоль", L"Действие", L"Вид", L"Окно", L"Справка"};
constexpr std::size_t kConsoleMenu = 0;
constexpr std::size_t kActionMenu = 1;
constexpr std::size_t kViewMenu = 2;

// Make stores this pointer after the window exists, so messages sent during creation get null
// here.
HostState* HostOf(HWND hwnd) {
    return reinterpret_cast<HostState*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
}

// The view whose windows hold hwnd.
ViewState* ViewOf(HostState* host, HWND hwnd) {
    if (host == nullptr) return nullptr;
    for (ViewState* view : host->view_states) {
        // The view's child window and every window below it match, so the tree, the list and the
        // splitter all lead to their view.
        if (view->child == hwnd || IsChild(view->child, hwnd)) return view;
    }
    return nullptr;
}

// The buttons of the attached toolbars where the toolbar window draws them.
struct PlacedButton {
    // A pointer rather than a copy: the placements are built afresh for each paint or click and
    // are not kept.
    const ToolbarButton* button = nullptr;
    RECT rect{};
    HIMAGELIST images = nullptr;
};

// Both painting and clicking use these rectangles, so a button is hit exactly where it is drawn.
// Hidden buttons take no room and separators just move x on: a button, a separator and a button
// occupy 2 to 25 and 33 to 56.
std::vector<PlacedButton> PlaceButtons(const ViewState* view) {
    std::vector<PlacedButton> placed;
    if (view == nullptr || !view->controlbar) return placed;
    int x = 2;
    for (const com_ptr<Toolbar>& toolbar : view->controlbar->Attached()) {
        for (const ToolbarButton& button : toolbar->Buttons()) {
            if ((button.state & TBSTATE_HIDDEN) != 0) continue;
            if ((button.type & TBSTYLE_SEP) != 0) {
                x += kSeparatorWidth;
                continue;
            }
            placed.push_back(PlacedButton{&button, RECT{x, 2, x + kButtonWidth, 2 + kButtonHeight},
                                          toolbar->ImageList()});
            x += kButtonWidth;
        }
        // The same gap as a separator sets the next toolbar apart.
        x += kSeparatorWidth;
    }
    return placed;
}

// The brushes of GetSysColorBrush belong to the system, so none is deleted here.
void Fill(HDC hdc, const RECT& rect, int color) { FillRect(hdc, &rect, GetSysColorBrush(color)); }

// Where the menu bar shows each of the frame's menus.
std::vector<RECT> PlaceMenus(HWND hwnd, HDC hdc) {
    RECT client{};
    GetClientRect(hwnd, &client);
    std::vector<RECT> places;
    int x = 6;
    for (const wchar_t* name : kMenuNames) {
        RECT measure{0, 0, 0, 0};
        // DT_CALCRECT draws nothing and widens the rectangle to the text. The 12 added below are
        // padding: a text 50 wide takes 6 to 68 and the next menu starts at 68. The widths depend
        // on the font in hdc, so painting and hit tests both use a plain DC of the menu bar.
        DrawTextW(hdc, name, -1, &measure, DT_CALCRECT | DT_SINGLELINE);
        places.push_back(RECT{x, client.top, x + measure.right + 12, client.bottom});
        x = places.back().right;
    }
    return places;
}

void PaintMenuBar(HWND hwnd, HDC hdc) {
    RECT client{};
    GetClientRect(hwnd, &client);
    Fill(hdc, client, COLOR_MENU);
    SetBkMode(hdc, TRANSPARENT);
    SetTextColor(hdc, GetSysColor(COLOR_MENUTEXT));
    const std::vector<RECT> places = PlaceMenus(hwnd, hdc);
    for (std::size_t i = 0; i < places.size(); ++i) {
        // DrawTextW takes a rectangle it may change, so it gets a copy. The index is the same in
        // places and kMenuNames.
        RECT at = places[i];
        DrawTextW(hdc, kMenuNames[i], -1, &at, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
}

void PaintToolbar(HWND hwnd, HDC hdc) {
    RECT client{};
    GetClientRect(hwnd, &client);
    Fill(hdc, client, COLOR_BTNFACE);
    // Paint has already checked that the host is there. Without an active view the list is empty
    // and the bare background stays.
    for (const PlacedButton& placed : PlaceButtons(HostOf(hwnd)->active)) {
        RECT rect = placed.rect;
        UINT state = DFCS_BUTTONPUSH;
        if ((placed.button->state & TBSTATE_ENABLED) == 0) state |= DFCS_INACTIVE;
        if ((placed.button->state & TBSTATE_PRESSED) != 0) state |= DFCS_PUSHED;
        DrawFrameControl(hdc, &rect, DFC_BUTTON, state);
        // The button's image from its toolbar's bitmaps, centred (a disabled one blended).
        const HIMAGELIST images = placed.images;
        int cx = 0;
        int cy = 0;
        // The image number comes from the button's data and may lie outside the list; then the
        // button keeps its plain face.
        if (images != nullptr && placed.button->bitmap >= 0 &&
            placed.button->bitmap < ImageList_GetImageCount(images) &&
            ImageList_GetIconSize(images, &cx, &cy)) {
            const int pushed = (state & DFCS_PUSHED) != 0 ? 1 : 0;
            const UINT style =
                (placed.button->state & TBSTATE_ENABLED) != 0 ? ILD_NORMAL : ILD_BLEND50;
            // Half of the spare room goes on each side: a 16 by 16 image in a 23 by 22 button sits
            // 3 pixels in from the left and the top, and 4 when pressed, so that it moves with the
            // button.
            ImageList_Draw(images, placed.button->bitmap, hdc,
                           rect.left + (rect.right - rect.left - cx) / 2 + pushed,
                           rect.top + (rect.bottom - rect.top - cy) / 2 + pushed, style);
        }
    }
}

void PaintStatusBar(HWND hwnd, HDC hdc) {
    RECT client{};
    GetClientRect(hwnd, &client);
    Fill(hdc, client, COLOR_BTNFACE);
    RECT inner = client;
    DrawEdge(hdc, &inner, BDR_SUNKENOUTER, BF_RECT);
    const ViewState* view = HostOf(hwnd)->active;
    if (view == nullptr) return;
    SetBkMode(hdc, TRANSPARENT);
    SetTextColor(hdc, GetSysColor(COLOR_BTNTEXT));
    // The left pane takes half the width, the middle and right a quarter each.
    const StatusPanes panes = SplitStatusText(view->status);
    // With a width of 400 the panes run from 0 to 200, 200 to 300 and 300 to 400.
    const LONG width = client.right - client.left;
    const LONG middleLeft = client.left + width / 2;
    const LONG rightLeft = client.left + width * 3 / 4;
    const auto draw = [&](const std::wstring& pane, LONG left, LONG right) {
        RECT text{left + 4, client.top, right - 4, client.bottom};
        DrawTextW(hdc, pane.c_str(), -1, &text, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    };
    draw(panes.left, client.left, middleLeft);
    // A progress of 0 or more puts a bar in the middle pane in place of its text; a negative one
    // means there is no bar.
    if (panes.progress >= 0) {
        RECT bar{middleLeft + 4, client.top + 4, rightLeft - 4, client.bottom - 4};
        RECT frame = bar;
        DrawEdge(hdc, &frame, BDR_SUNKENOUTER, BF_RECT);
        RECT done = bar;
        InflateRect(&done, -1, -1);
        // The filled part is a share of the inside of the bar, one pixel in from its frame: at 50,
        // an inside 90 wide is filled for 45.
        done.right = done.left + (done.right - done.left) * panes.progress / 100;
        if (done.right > done.left) Fill(hdc, done, COLOR_HIGHLIGHT);
    } else {
        draw(panes.middle, middleLeft, rightLeft);
    }
    draw(panes.right, rightLeft, client.right);
}

void PaintSplitter(HWND hwnd, HDC hdc) {
    RECT client{};
    GetClientRect(hwnd, &client);
    Fill(hdc, client, COLOR_BTNFACE);
}

using Painter = void (*)(HWND, HDC);

// Wraps each painter. BeginPaint and EndPaint run even when nothing is drawn, because they
// validate the window; without them WM_PAINT would keep coming. The host check here is what lets
// the painters use HostOf without one.
LRESULT Paint(HWND hwnd, Painter painter) {
    PAINTSTRUCT paint{};
    HDC hdc = BeginPaint(hwnd, &paint);
    if (hdc != nullptr && HostOf(hwnd) != nullptr) painter(hwnd, hdc);
    EndPaint(hwnd, &paint);
    return 0;
}

void OpenMenuBarFromKeyboard(HostState* host);

// Handles the keyboard's way to the menu bar, resizing, console commands and the messages other
// code sends to the frame. The branches that need the host also check that hwnd is its frame.
LRESULT FrameProcedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
    // The system uses the low four bits of a WM_SYSCOMMAND wparam itself, so they are masked off
    // before the comparison.
    if (message == WM_SYSCOMMAND && (wparam & 0xFFF0) == SC_KEYMENU) {
        HostState* host = HostOf(hwnd);
        if (host != nullptr && host->frame == hwnd) OpenMenuBarFromKeyboard(host);
        // Returning without DefWindowProcW keeps the system from starting its own menu loop.
        return 0;
    }
    if (message == kPropertyChangeMessage) {
        DeliverPropertyChange(lparam);
        return 0;
    }
    // There is no return here, because WM_NCDESTROY must still reach DefWindowProcW.
    if (message == WM_NCDESTROY) DropNotifications(hwnd);
    if (message == WM_SIZE) {
        HostState* host = HostOf(hwnd);
        // While CreateFrame is still making the window, the host or its frame is not set yet and
        // the size is ignored; CreateFrame places the bars itself.
        if (host != nullptr && host->frame == hwnd)
            LayoutFrame(host, LOWORD(lparam), HIWORD(lparam));
        return 0;
    }
    // A zero lparam marks a command from a menu or an accelerator; a control's notification
    // carries its window there and takes the default path.
    if (message == WM_COMMAND && lparam == 0) {
        HostState* host = HostOf(hwnd);
        if (host != nullptr && host->frame == hwnd) RunConsoleCommand(host, LOWORD(wparam));
        return 0;
    }
    if (message == kShowHelpTopicMessage) {
        // MMCPropertyHelp sends this message and waits for it, so the topic stays valid for the
        // whole branch. The result is an HRESULT, not the usual message result.
        const auto* topic = reinterpret_cast<const wchar_t*>(lparam);
        if (topic == nullptr) return E_INVALIDARG;
        ui_host::Question question;
        question.kind = ui_host::QuestionKind::kHelp;
        question.owner = hwnd;
        question.text = topic;
        question.flags = HH_DISPLAY_TOPIC;
        const auto answer = ui_host::Ask(question);
        // No answer, a zero result and a cancelled question are all reported as failure.
        if (!answer || answer->result == 0 || answer->result == IDCANCEL) return E_FAIL;
        return S_OK;
    }
    return DefWindowProcW(hwnd, message, wparam, lparam);
}

// The system MDI client: WM_MDIACTIVATE makes a child of it the active one (kept in the extra
// slot) and brings it to the front; WM_MDIGETACTIVE gives it while it is still a child there.
LRESULT SystemMdiClientProcedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
    switch (message) {
        case WM_MDIGETACTIVE: {
            auto active = reinterpret_cast<HWND>(GetWindowLongPtrW(hwnd, 0));
            // The slot is not cleared when a child is destroyed or moved to another parent, so the
            // stored handle is checked on each request.
            if (active != nullptr && (!IsWindow(active) || GetParent(active) != hwnd)) {
                active = nullptr;
            }
            // The optional BOOL asks whether the active child is maximised; this client does not
            // maximise any.
            if (lparam != 0) *reinterpret_cast<BOOL*>(lparam) = FALSE;
            return reinterpret_cast<LRESULT>(active);
        }
        case WM_MDIACTIVATE: {
            const auto child = reinterpret_cast<HWND>(wparam);
            // A window that is not a direct child leaves the active one as it was.
            if (child == nullptr || !IsWindow(child) || GetParent(child) != hwnd) return 0;
            // Slot 0 exists because RegisterFrameClasses asks for sizeof(LONG_PTR) extra bytes for
            // this class.
            SetWindowLongPtrW(hwnd, 0, reinterpret_cast<LONG_PTR>(child));
            BringWindowToTop(child);
            return 0;
        }
        default:
            return DefWindowProcW(hwnd, message, wparam, lparam);
    }
}

// The console's own MDI client: its active child is the active view's.
LRESULT HostMdiClientProcedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
    HostState* host = HostOf(hwnd);
    switch (message) {
        case WM_MDIGETACTIVE: {
            ViewState* active = host != nullptr ? host->active : nullptr;
            // An active view is reported as maximised; LayoutFrame keeps each view's child as
            // large as the client.
            if (lparam != 0) *reinterpret_cast<BOOL*>(lparam) = active != nullptr ? TRUE : FALSE;
            return reinterpret_cast<LRESULT>(active != nullptr ? active->child : nullptr);
        }
        case WM_MDIACTIVATE: {
            // ViewOf also accepts a window inside a view, so wparam need not be the child itself.
            ViewState* view = ViewOf(host, reinterpret_cast<HWND>(wparam));
            if (view == nullptr) return 0;
            // The host's active view is set before FrameChanged, which takes the status text from
            // it and has the toolbar repainted for it.
            host->active = view;
            BringWindowToTop(view->child);
            FrameChanged(host);
            return 0;
        }
        default:
            // Other messages pass through the system client's procedure, whose own slot is not
            // used here because both activation messages are handled above.
            return SystemMdiClientProcedure(hwnd, message, wparam, lparam);
    }
}

// Paints the four kinds of bar by their class name. The menu bar, toolbar and splitter procedures
// pass on what they do not handle, so their WM_PAINT arrives here as well.
LRESULT BarProcedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
    if (message == WM_PAINT) {
        wchar_t name[64] = {};
        GetClassNameW(hwnd, name, 64);
        const std::wstring cls = name;
        if (cls == kMenuBarClass) return Paint(hwnd, &PaintMenuBar);
        if (cls == kToolbarClass) return Paint(hwnd, &PaintToolbar);
        if (cls == kStatusBarClass) return Paint(hwnd, &PaintStatusBar);
        if (cls == kSplitterClass) return Paint(hwnd, &PaintSplitter);
    }
    return DefWindowProcW(hwnd, message, wparam, lparam);
}

LRESULT ToolbarProcedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
    if (message == WM_LBUTTONUP) {
        HostState* host = HostOf(hwnd);
        const POINT at{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
        // Without a host or an active view the list is empty, so host->active is not null inside
        // the loop.
        for (const PlacedButton& placed : PlaceButtons(host != nullptr ? host->active : nullptr)) {
            if (PtInRect(&placed.rect, at)) {
                static_cast<void>(host->active->ClickToolbarButton(placed.button->command));
                // The rectangles do not overlap, and the command may change the toolbars the
                // placements point into, so none is looked at after the click.
                break;
            }
        }
        return 0;
    }
    return BarProcedure(hwnd, message, wparam, lparam);
}

// Drags the border between the scope tree and the result pane. The capture taken on the press
// marks a drag in progress and keeps the moves coming when the pointer leaves the narrow window.
LRESULT SplitterProcedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
    ViewState* view = ViewOf(HostOf(hwnd), hwnd);
    switch (message) {
        case WM_LBUTTONDOWN:
            if (view != nullptr) {
                view->drag_from = GET_X_LPARAM(lparam);
                SetCapture(hwnd);
            }
            return 0;
        case WM_MOUSEMOVE:
            if (view != nullptr && GetCapture() == hwnd) {
                // Positions are relative to the splitter, which moves with the layout, so
                // drag_from stays right for the whole drag. Grabbed at 3 and moved to 8, the scope
                // pane grows by 5, and the pointer is then at 3 again.
                LayoutView(view, view->scope_width + GET_X_LPARAM(lparam) - view->drag_from);
            }
            return 0;
        case WM_LBUTTONUP:
            if (GetCapture() == hwnd) ReleaseCapture();
            return 0;
        default:
            return BarProcedure(hwnd, message, wparam, lparam);
    }
}

// --- The scope tree and the result list ----------------------------------------------------

// Menu commands at and above this run a verb (the verb's number added).
constexpr UINT kVerbCommand = 0xE000;

struct VerbName {
    MMC_CONSOLE_VERB verb;
    const wchar_t* name;
};
// The verbs a menu offers when the snap-in enables them.
constexpr VerbName kMenuVerbs[] = {{MMC_VERB_REFRESH, L"Обновить"},
                                   {MMC_VERB_DELETE, L"Удалить"},
                                   {MMC_VERB_PROPERTIES, L"Свойства"}};

// Keeps the view's notifications out while the host sets its own controls.
class Syncing {
public:
    // The former value is restored, not simply false, so a sync inside another one does not let
    // notifications in early. ChildProcedure ignores notifications and the keyboard's context menu
    // while the flag is set.
    explicit Syncing(ViewState* view) : view_(view), was_(view->syncing) { view->syncing = true; }
    ~Syncing() { view_->syncing = was_; }
    Syncing(const Syncing&) = delete;
    Syncing& operator=(const Syncing&) = delete;

private:
    ViewState* view_;
    bool was_;
};

// TVGN_ROOT and TVGN_CARET need no starting item and are called with null.
HTREEITEM TreeNext(HWND tree, HTREEITEM item, WPARAM code) {
    return reinterpret_cast<HTREEITEM>(
        SendMessageW(tree, TVM_GETNEXTITEM, code, reinterpret_cast<LPARAM>(item)));
}

// FillTreeItem keeps the scope item's id in the tree item's lParam, and this reads it back. An
// item that cannot be read gives 0, the value the view uses for no selection.
HSCOPEITEM ScopeOf(HWND tree, HTREEITEM item) {
    TVITEMW data{};
    data.mask = TVIF_PARAM | TVIF_HANDLE;
    data.hItem = item;
    if (SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&data)) == 0) return 0;
    return static_cast<HSCOPEITEM>(data.lParam);
}

// The handles are collected before anything is done with them, so a caller can delete the items
// while it goes through the result. A null parent means the top level.
std::vector<HTREEITEM> TreeChildren(HWND tree, HTREEITEM parent) {
    std::vector<HTREEITEM> items;
    for (HTREEITEM at = parent == nullptr ? TreeNext(tree, nullptr, TVGN_ROOT)
                                          : TreeNext(tree, parent, TVGN_CHILD);
         at != nullptr; at = TreeNext(tree, at, TVGN_NEXT)) {
        items.push_back(at);
    }
    return items;
}

// Searches depth first and finds just what the tree already holds; a scope item not yet inserted
// there gives null.
HTREEITEM FindTreeItem(HWND tree, HTREEITEM parent, HSCOPEITEM id) {
    for (HTREEITEM at : TreeChildren(tree, parent)) {
        if (ScopeOf(tree, at) == id) return at;
        if (HTREEITEM found = FindTreeItem(tree, at, id); found != nullptr) return found;
    }
    return nullptr;
}

// What the tree shows of one scope item: its name, images and whether it has children.
void FillTreeItem(HostState* host, const ScopeNode& node, std::wstring* name, TVITEMW* item) {
    *name = host->Name(node);
    // The bits are added to the mask, so the TVIF_HANDLE an update has set is kept.
    item->mask |= TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_CHILDREN | TVIF_PARAM;
    // The item points into the caller's string, which must live until the message has been sent.
    item->pszText = name->data();
    item->iImage = host->scope_images->Index(node.image);
    item->iSelectedImage = host->scope_images->Index(node.open_image);
    // Children the snap-in has announced but not yet inserted count too, so that the item can be
    // opened and the snap-in asked for them.
    item->cChildren = !node.children.empty() || node.children_count > 0 ? 1 : 0;
    item->lParam = static_cast<LPARAM>(node.id);
}

// The tree's items under parent are made to match ids, in order, with their texts.
void SyncTreeLevel(ViewState* view, HTREEITEM parent, const std::vector<HSCOPEITEM>& ids) {
    HWND tree = view->scope_pane;
    HostState* host = view->host;
    std::vector<HTREEITEM> items = TreeChildren(tree, parent);
    // A level with the same ids in the same order is updated in place, which keeps its open items
    // and selection. Any difference in number, identity or order rebuilds the whole level.
    bool same = items.size() == ids.size();
    for (std::size_t i = 0; same && i < ids.size(); ++i) same = ScopeOf(tree, items[i]) == ids[i];
    if (!same) {
        for (HTREEITEM item : items) {
            // Deleting an item takes its subtree along; the recursion at the end fills the new
            // items again.
            SendMessageW(tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(item));
        }
        items.clear();
        for (HSCOPEITEM id : ids) {
            const ScopeNode* node = host->Node(id);
            if (node == nullptr) continue;
            std::wstring name;
            TVINSERTSTRUCTW insert{};
            insert.hParent = parent;
            insert.hInsertAfter = TVI_LAST;
            FillTreeItem(host, *node, &name, &insert.item);
            items.push_back(reinterpret_cast<HTREEITEM>(
                SendMessageW(tree, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&insert))));
        }
    } else {
        for (std::size_t i = 0; i < ids.size(); ++i) {
            std::wstring name;
            TVITEMW item{};
            item.mask = TVIF_HANDLE;
            item.hItem = items[i];
            FillTreeItem(host, *host->Node(ids[i]), &name, &item);
            wchar_t shown[256] = {};
            TVITEMW old{};
            old.mask = TVIF_HANDLE | TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_CHILDREN;
            old.hItem = items[i];
            old.pszText = shown;
            old.cchTextMax = 256;
            SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&old));
            // An item is written just when its name, images or child mark differ from what the
            // tree shows.
            if (name != shown || old.iImage != item.iImage ||
                old.iSelectedImage != item.iSelectedImage || old.cChildren != item.cChildren) {
                SendMessageW(tree, TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&item));
            }
        }
    }
    for (std::size_t i = 0; i < items.size() && i < ids.size(); ++i) {
        // A failed insertion left null here, and a null parent would make the recursion work on
        // the top level.
        if (items[i] == nullptr) continue;
        SyncTreeLevel(view, items[i], host->Node(ids[i])->children);
    }
}

// Opens and closes the tree's items as the view has them.
void SyncTreeOpen(ViewState* view, HTREEITEM parent) {
    HWND tree = view->scope_pane;
    for (HTREEITEM item : TreeChildren(tree, parent)) {
        const auto it = view->open.find(ScopeOf(tree, item));
        // An item the view has no entry for counts as closed.
        const bool open = it != view->open.end() && it->second;
        const bool shown =
            (SendMessageW(tree, TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(item), TVIS_EXPANDED) &
             TVIS_EXPANDED) != 0;
        if (open != shown) {
            SendMessageW(tree, TVM_EXPAND, open ? TVE_EXPAND : TVE_COLLAPSE,
                         reinterpret_cast<LPARAM>(item));
        }
        // The children are visited after their parent has been opened or closed, and under closed
        // items as well, so that each level matches the view.
        SyncTreeOpen(view, item);
    }
}

// Brings the tree into line with the host in a fixed order: items first, since opening and
// selecting need them, then the open state, then the selection.
void SyncScopeTree(ViewState* view) {
    if (view->scope_pane == nullptr) return;
    Syncing syncing(view);
    HostState* host = view->host;
    std::vector<HSCOPEITEM> roots;
    // Without a root node the list stays empty, and the sync below then removes every item.
    if (host->Node(host->root) != nullptr) roots.push_back(host->root);
    SyncTreeLevel(view, nullptr, roots);
    // Inside the tree's own notification it changes its opening and selection itself.
    if (view->tree_notifying) return;
    SyncTreeOpen(view, nullptr);
    HTREEITEM selected =
        view->selection != 0 ? FindTreeItem(view->scope_pane, nullptr, view->selection) : nullptr;
    // The message is sent just when the selection differs. A null item clears the selection, which
    // is what a view without one needs.
    if (TreeNext(view->scope_pane, nullptr, TVGN_CARET) != selected) {
        SendMessageW(view->scope_pane, TVM_SELECTITEM, TVGN_CARET,
                     reinterpret_cast<LPARAM>(selected));
    }
}

// Brings the list into line with the view: header, columns, number of rows and selection. Any kind
// of pane other than a list gets no columns, no rows and no selection, so that nothing shows
// behind a control or a message.
void SyncResultList(ViewState* view) {
    HWND list = view->window;
    // During the list's own selection notification nothing is touched; ResultNotify calls
    // FrameChanged once the flag is off again.
    if (list == nullptr || view->list_notifying) return;
    Syncing syncing(view);
    const bool is_list = view->kind == ResultPaneKind::List;
    // The list's own style keeps the header hidden under a control or a message, so that the
    // list's next layout does not show it over them again.
    const auto style = static_cast<DWORD>(GetWindowLongPtrW(list, GWL_STYLE));
    const DWORD styled = is_list ? style & ~LVS_NOCOLUMNHEADER : style | LVS_NOCOLUMNHEADER;
    if (styled != style) SetWindowLongPtrW(list, GWL_STYLE, static_cast<LONG_PTR>(styled));
    HWND header = reinterpret_cast<HWND>(SendMessageW(list, LVM_GETHEADER, 0, 0));
    if (header != nullptr && IsWindowVisible(header) != (is_list ? TRUE : FALSE)) {
        ShowWindow(header, is_list ? SW_SHOWNA : SW_HIDE);
    }
    const std::vector<ResultColumn> columns = is_list ? view->columns : std::vector<ResultColumn>{};
    // shown_columns records what the list was last given, so the columns are rebuilt on a real
    // change and otherwise keep the widths they have in the list.
    if (columns != view->shown_columns) {
        // Column 0 is deleted until the list reports that there is none left.
        while (SendMessageW(list, LVM_DELETECOLUMN, 0, 0) != 0) {
        }
        for (std::size_t i = 0; i < columns.size(); ++i) {
            std::wstring title = columns[i].title;
            LVCOLUMNW column{};
            column.mask = LVCF_TEXT | LVCF_FMT | LVCF_WIDTH | LVCF_SUBITEM;
            column.fmt = columns[i].format;
            // A width of zero or less becomes 100 pixels.
            column.cx = columns[i].width > 0 ? columns[i].width : 100;
            column.pszText = title.data();
            column.iSubItem = static_cast<int>(i);
            SendMessageW(list, LVM_INSERTCOLUMNW, i, reinterpret_cast<LPARAM>(&column));
        }
        view->shown_columns = columns;
    }
    const int count = is_list ? static_cast<int>(view->rows.size()) : 0;
    // An LVS_OWNERDATA list is told just the number of rows and asks for their content through
    // LVN_GETDISPINFOW. LVSICF_NOSCROLL keeps the scroll position.
    SendMessageW(list, LVM_SETITEMCOUNT, static_cast<WPARAM>(count), LVSICF_NOSCROLL);
    // The rows can change while their number stays the same, so the list is redrawn each time.
    InvalidateRect(list, nullptr, TRUE);
    // A start of -1 searches from the first row, and the answer is -1 when none is selected, which
    // compares directly with the wanted row.
    const int selected = static_cast<int>(
        SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), MAKELPARAM(LVNI_SELECTED, 0)));
    const int wanted = is_list ? view->result_selection : -1;
    if (selected != wanted) {
        LVITEMW state{};
        state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
        // The item number -1 means all rows. With state still 0, this clears the selection and
        // focus everywhere before the wanted row gets them.
        SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(-1),
                     reinterpret_cast<LPARAM>(&state));
        if (wanted >= 0) {
            state.state = LVIS_SELECTED | LVIS_FOCUSED;
            SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(wanted),
                         reinterpret_cast<LPARAM>(&state));
        }
    }
}

// Shows a popup of the snap-in's items (those at the view's insertion point for the view menu,
// the others otherwise) and the verbs that can run, and runs the choice.
void TrackMenu(ViewState* view, const std::vector<MenuEntry>& entries, bool view_menu, POINT at,
               HWND owner) {
    HMENU menu = CreatePopupMenu();
    if (menu == nullptr) return;
    for (const MenuEntry& entry : entries) {
        // Each entry belongs either to the view menu or to the other menus, and those of the other
        // kind are skipped.
        if ((entry.insertion_point == CCM_INSERTIONPOINTID_PRIMARY_VIEW) != view_menu) continue;
        if ((entry.special_flags & CCM_SPECIAL_SEPARATOR) != 0 ||
            (entry.flags & MF_SEPARATOR) != 0) {
            AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
        } else if ((entry.flags & MF_POPUP) == 0 && entry.command_id > 0 &&
                   static_cast<UINT>(entry.command_id) < kVerbCommand) {
            // Submenus and ids that are not positive are left out. So are ids from kVerbCommand
            // up, which would be taken for a verb when chosen. Of the entry's flags just the
            // greyed state is passed on.
            AppendMenuW(menu, MF_STRING | (static_cast<UINT>(entry.flags) & MF_GRAYED),
                        static_cast<UINT_PTR>(entry.command_id), entry.name.c_str());
        }
    }
    if (!view_menu) {
        // Set when the snap-in's items are already in the menu: one separator then goes before the
        // first verb that is shown, and none when no verb is.
        bool first = GetMenuItemCount(menu) > 0;
        for (const VerbName& verb : kMenuVerbs) {
            if (!view->verbs->State(verb.verb, ENABLED) || view->verbs->State(verb.verb, HIDDEN)) {
                continue;
            }
            if (first) AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
            first = false;
            AppendMenuW(menu, MF_STRING, kVerbCommand + static_cast<UINT>(verb.verb), verb.name);
        }
    }
    // TPM_RETURNCMD hands back the chosen id instead of posting a command, and 0 when the menu is
    // dismissed. An empty menu is not shown and counts as dismissed.
    const UINT chosen =
        GetMenuItemCount(menu) > 0
            ? static_cast<UINT>(TrackPopupMenuEx(
                  menu, TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON, at.x, at.y, owner, nullptr))
            : 0;
    // The id is all that is needed from here on, so the menu is gone before the command runs.
    DestroyMenu(menu);
    // Ids from 0xE000 up carry the verb's number on top of that base; smaller ones go back to the
    // snap-in as they are.
    if (chosen >= kVerbCommand) {
        static_cast<void>(
            view->InvokeVerb(static_cast<MMC_CONSOLE_VERB>(chosen - kVerbCommand), nullptr));
    } else if (chosen != 0) {
        static_cast<void>(view->RunMenuCommand(static_cast<LONG>(chosen)));
    }
    // The frame is refreshed even when nothing was chosen.
    FrameChanged(view->host);
}

// Asks for the entries at the moment the menu opens, so they fit the current selection; at is in
// screen coordinates. On failure no menu appears.
void ContextMenuAt(ViewState* view, MenuTarget target, POINT at) {
    std::vector<MenuEntry> entries;
    if (FAILED(view->ContextMenu(target, &entries))) return;
    TrackMenu(view, entries, false, at, view->view_window);
}

POINT PointerAt() {
    POINT at{};
    GetCursorPos(&at);
    return at;
}

// Turns the tree's notifications into calls on the view. tree_notifying is set around those that
// change the view, so that a sync they cause does not open or select items while the tree is doing
// so itself.
LRESULT ScopeNotify(ViewState* view, NMHDR* header) {
    HWND tree = view->scope_pane;
    switch (header->code) {
        case TVN_ITEMEXPANDINGW: {
            const auto* nm = reinterpret_cast<NMTREEVIEWW*>(header);
            const HSCOPEITEM item = static_cast<HSCOPEITEM>(nm->itemNew.lParam);
            // The low two bits hold the action itself; the mask drops the flags that can come with
            // it.
            const bool expand = (nm->action & 0x3) == TVE_EXPAND;
            view->tree_notifying = true;
            const HRESULT hr = view->Expand(item, expand);
            // The children the snap-in inserted are in the tree before it opens the item.
            SyncScopeTree(view);
            view->tree_notifying = false;
            // TRUE refuses the change, so an item the view could not expand stays closed.
            return FAILED(hr) ? TRUE : FALSE;
        }
        case TVN_SELCHANGEDW: {
            const auto* nm = reinterpret_cast<NMTREEVIEWW*>(header);
            const HSCOPEITEM item = static_cast<HSCOPEITEM>(nm->itemNew.lParam);
            // A notification without a new item, such as a cleared selection, does not reach the
            // view.
            if (item == 0) return 0;
            view->tree_notifying = true;
            static_cast<void>(view->Select(item));
            view->tree_notifying = false;
            // The flag is off again, so this refresh also brings the open items and the selection
            // into line with the view.
            FrameChanged(view->host);
            return 0;
        }
        case TVN_KEYDOWN: {
            const auto* nm = reinterpret_cast<NMTVKEYDOWN*>(header);
            // ConsoleKey takes a message, so one is put together from the notification with just
            // the window and the key filled in.
            MSG msg{};
            msg.hwnd = tree;
            msg.message = WM_KEYDOWN;
            msg.wParam = nm->wVKey;
            if (view->ConsoleKey(msg)) FrameChanged(view->host);
            return 0;
        }
        case NM_RCLICK: {
            const POINT at = PointerAt();
            TVHITTESTINFO hit{};
            hit.pt = at;
            ScreenToClient(tree, &hit.pt);
            const auto item = reinterpret_cast<HTREEITEM>(
                SendMessageW(tree, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
            if (item != nullptr && (hit.flags & TVHT_ONITEM) != 0) {
                // The item under the pointer is selected first, which runs the TVN_SELCHANGEDW
                // branch before the menu is built. A click beside the items shows the menu of the
                // current selection.
                SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item));
            }
            ContextMenuAt(view, MenuTarget::ScopeItem, at);
            // TRUE tells the tree that the click has been handled.
            return TRUE;
        }
        default:
            return 0;
    }
}

// Supplies the list with its text and images and passes selection, double click, keys and right
// click to the view.
LRESULT ResultNotify(ViewState* view, NMHDR* header) {
    switch (header->code) {
        case LVN_GETDISPINFOW: {
            auto* nm = reinterpret_cast<NMLVDISPINFOW*>(header);
            LVITEMW& item = nm->item;
            // The list keeps its old number of rows until the next sync, so it can ask for one the
            // view no longer has; its request is then left unanswered.
            if (item.iItem < 0 || item.iItem >= static_cast<int>(view->rows.size())) return 0;
            const ResultRow& row = view->rows[static_cast<std::size_t>(item.iItem)];
            if ((item.mask & LVIF_TEXT) != 0 && item.pszText != nullptr && item.cchTextMax > 0) {
                const std::wstring text = view->ResultText(row, item.iSubItem);
                // One place is kept for the terminating null: a buffer of 260 takes at most 259
                // characters.
                const std::size_t n =
                    std::min(text.size(), static_cast<std::size_t>(item.cchTextMax - 1));
                std::copy_n(text.begin(), n, item.pszText);
                item.pszText[n] = L'\0';
            }
            if ((item.mask & LVIF_IMAGE) != 0) item.iImage = view->result_images->Index(row.image);
            return 0;
        }
        case LVN_ITEMCHANGED: {
            const auto* nm = reinterpret_cast<NMLISTVIEW*>(header);
            // Just a row that goes from unselected to selected counts. Lost selections, focus
            // changes, changes to all rows at once (item -1) and the row the view already has are
            // ignored.
            if (nm->iItem < 0 || (nm->uNewState & LVIS_SELECTED) == 0 ||
                (nm->uOldState & LVIS_SELECTED) != 0 || nm->iItem == view->result_selection) {
                return 0;
            }
            // While this is set SyncResultList returns at once, so the list is not changed from
            // inside its own notification.
            view->list_notifying = true;
            static_cast<void>(view->SelectResultItem(nm->iItem));
            view->list_notifying = false;
            FrameChanged(view->host);
            return 0;
        }
        case NM_DBLCLK: {
            const auto* nm = reinterpret_cast<NMITEMACTIVATE*>(header);
            // The first click has already selected the row, so a double click on anything else is
            // ignored.
            if (nm->iItem < 0 || nm->iItem != view->result_selection) return 0;
            static_cast<void>(view->DoubleClick());
            FrameChanged(view->host);
            return 0;
        }
        case LVN_KEYDOWN: {
            const auto* nm = reinterpret_cast<NMLVKEYDOWN*>(header);
            MSG msg{};
            msg.hwnd = view->window;
            msg.message = WM_KEYDOWN;
            msg.wParam = nm->wVKey;
            if (view->ConsoleKey(msg)) FrameChanged(view->host);
            return 0;
        }
        case NM_RCLICK: {
            const auto* nm = reinterpret_cast<NMITEMACTIVATE*>(header);
            // A click on a row gives the menu of the selected result; a click on the empty part,
            // or with nothing selected, gives the scope item's.
            ContextMenuAt(view,
                          nm->iItem >= 0 && view->result_selection >= 0 ? MenuTarget::ResultItem
                                                                        : MenuTarget::ScopeItem,
                          PointerAt());
            return TRUE;
        }
        default:
            return 0;
    }
}

// The menu bar opens the console menu (the console file and the snap-in), the action menu (the
// snap-in's items over the focus and the verbs) and the view menu (its items for the view); the
// frame's other menus have no items here.
LRESULT MenuBarProcedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
    if (message != WM_LBUTTONDOWN) return BarProcedure(hwnd, message, wparam, lparam);
    HostState* host = HostOf(hwnd);
    if (host == nullptr) return 0;
    HDC hdc = GetDC(hwnd);
    // The places are measured again for the click, in the same way as for painting, so they match
    // the names on the screen.
    const std::vector<RECT> places = PlaceMenus(hwnd, hdc);
    ReleaseDC(hwnd, hdc);
    const POINT at{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
    // One past the last index stands for no menu hit.
    std::size_t menu = places.size();
    for (std::size_t i = 0; i < places.size(); ++i) {
        if (PtInRect(&places[i], at)) menu = i;
    }
    if (menu == kConsoleMenu) {
        POINT below{places[menu].left, places[menu].bottom};
        ClientToScreen(hwnd, &below);
        // The console menu is handled before the view is looked at, so it opens without an active
        // view too.
        TrackConsoleMenu(host, below);
        return 0;
    }
    ViewState* view = host->active;
    if (view == nullptr || !view->component) return 0;
    if (menu != kActionMenu && menu != kViewMenu) return 0;
    // The action menu follows the focus: a control, a selected result, or else the scope item.
    // With the focus in the result pane but no row selected it also falls back to the scope item,
    // and the view menu uses that target throughout.
    MenuTarget target = MenuTarget::ScopeItem;
    if (menu == kActionMenu && view->focus == ViewState::Focus::Control) {
        target = MenuTarget::Control;
    } else if (menu == kActionMenu && view->focus == ViewState::Focus::Result &&
               view->result_selection >= 0) {
        target = MenuTarget::ResultItem;
    }
    std::vector<MenuEntry> entries;
    if (FAILED(view->ContextMenu(target, &entries))) return 0;
    POINT below{places[menu].left, places[menu].bottom};
    ClientToScreen(hwnd, &below);
    // The entries are the same for both menus; the flag makes TrackMenu keep just those that
    // belong to the one clicked.
    TrackMenu(view, entries, menu == kViewMenu, below, host->frame);
    return 0;
}

// Alt or F10: the menu bar's first menu opens under its name, as a click on it opens it.
void OpenMenuBarFromKeyboard(HostState* host) {
    // The key can arrive before CreateFrame has made the menu bar.
    if (host->menu_bar == nullptr) return;
    HDC hdc = GetDC(host->menu_bar);
    const std::vector<RECT> places = PlaceMenus(host->menu_bar, hdc);
    ReleaseDC(host->menu_bar, hdc);
    if (places.empty()) return;
    POINT below{places[kConsoleMenu].left, places[kConsoleMenu].bottom};
    ClientToScreen(host->menu_bar, &below);
    TrackConsoleMenu(host, below);
}

// Shift+F10 or the context-menu key in the scope tree or the result list: the menu of the
// selected item under it (or at the pane's corner when none is selected).
void KeyboardContextMenu(ViewState* view, HWND from) {
    // This corner, in the pane's own coordinates, stays in use when nothing is selected or the
    // item's rectangle cannot be had, for example because it is scrolled out of sight.
    POINT at{4, 4};
    MenuTarget target = MenuTarget::ScopeItem;
    HWND pane = nullptr;
    if (from == view->scope_pane) {
        pane = view->scope_pane;
        if (const HTREEITEM caret = TreeNext(view->scope_pane, nullptr, TVGN_CARET)) {
            // The item goes in the rectangle's first bytes, as the message takes it.
            RECT rect{};
            const auto item = reinterpret_cast<ULONG_PTR>(caret);
            std::memcpy(&rect, &item, sizeof item);
            // TRUE asks for the rectangle of the text alone, so the menu opens under the name and
            // not at the edge of the row.
            if (SendMessageW(pane, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&rect))) {
                at = POINT{rect.left, rect.bottom};
            }
        }
    } else if (from == view->window) {
        pane = view->window;
        if (view->kind == ResultPaneKind::List && view->result_selection >= 0) {
            target = MenuTarget::ResultItem;
            RECT rect{};
            // The message reads the part of the row it should measure from the left field before
            // it overwrites the rectangle.
            rect.left = LVIR_LABEL;
            if (SendMessageW(pane, LVM_GETITEMRECT, static_cast<WPARAM>(view->result_selection),
                             reinterpret_cast<LPARAM>(&rect))) {
                at = POINT{rect.left, rect.bottom};
            }
        }
    } else {
        // The key pressed in any other window, such as a control in the pane, opens no menu here.
        return;
    }
    // The rectangles are relative to the pane, while the menu is placed on the screen.
    ClientToScreen(pane, &at);
    ContextMenuAt(view, target, at);
}

// Serves both the MDI child and the view window inside it. The tree and the list are children of
// the view window, so their notifications arrive here and are sorted by sender.
LRESULT ChildProcedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
    // An lparam of -1 marks the keyboard. Right clicks in the panes are answered through NM_RCLICK
    // instead.
    if (message == WM_CONTEXTMENU && lparam == -1) {
        ViewState* view = ViewOf(HostOf(hwnd), hwnd);
        if (view != nullptr && view->component && !view->syncing) {
            KeyboardContextMenu(view, reinterpret_cast<HWND>(wparam));
        }
        return 0;
    }
    if (message == WM_NOTIFY) {
        auto* header = reinterpret_cast<NMHDR*>(lparam);
        ViewState* view = ViewOf(HostOf(hwnd), hwnd);
        // Changes the host makes to its own controls cause notifications as well; while syncing is
        // set they are dropped, so that they are not taken for the user's and sent back to the
        // view.
        if (header == nullptr || view == nullptr || view->syncing || !view->component) return 0;
        if (header->hwndFrom == view->scope_pane) return ScopeNotify(view, header);
        if (header->hwndFrom == view->window) return ResultNotify(view, header);
        return 0;
    }
    // DefWindowProcW passes WM_MOUSEACTIVATE up to the parent, so a click in any pane makes its
    // view active. Neither message ends here, since the default handling still has to run.
    if (message == WM_MOUSEACTIVATE || message == WM_SETFOCUS) {
        HostState* host = HostOf(hwnd);
        ViewState* view = ViewOf(host, hwnd);
        // A view that is active already causes no refresh.
        if (view != nullptr && host->active != view) {
            host->active = view;
            FrameChanged(host);
        }
    }
    return DefWindowProcW(hwnd, message, wparam, lparam);
}

// RegisterClassExW fails for a name that is already registered, so each class may go through here
// once.
bool Register(const wchar_t* name, WNDPROC procedure, int extra = 0) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = procedure;
    wc.cbWndExtra = extra;
    wc.lpszClassName = name;
    return RegisterClassExW(&wc) != 0;
}

// Creates a window from a rectangle given by its edges and attaches the host. A child's id travels
// in the menu parameter, as CreateWindowExW expects.
HWND Make(HostState* host, const wchar_t* cls, const wchar_t* text, DWORD style, const RECT& at,
          HWND parent, int id = 0) {
    HWND hwnd = CreateWindowExW(
        0, cls, text, style, at.left, at.top, at.right - at.left, at.bottom - at.top, parent,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
    if (hwnd != nullptr) SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(host));
    return hwnd;
}

constexpr DWORD kChild = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS;
// TVS_SHOWSELALWAYS keeps the selected item visible while the focus is in the result pane.
constexpr DWORD kScopeStyle = TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS;
// The list keeps no rows of its own: it asks the view for what it shows.
constexpr DWORD kResultStyle =
    LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_SHAREIMAGELISTS | LVS_OWNERDATA;

}  // namespace

bool RegisterFrameClasses() {
    // The static runs the registrations on the first call; later calls return that result without
    // trying again. The chain stops at the first class that fails.
    static const bool registered =
        Register(kMainFrameClass, &FrameProcedure) &&
        Register(kMdiClientClass, &SystemMdiClientProcedure, sizeof(LONG_PTR)) &&
        Register(kMenuBarClass, &MenuBarProcedure) && Register(kToolbarClass, &ToolbarProcedure) &&
        Register(kStatusBarClass, &BarProcedure) && Register(kChildClass, &ChildProcedure) &&
        Register(kViewWindowClass, &ChildProcedure) && Register(kSplitterClass, &SplitterProcedure);
    return registered;
}

namespace {

// The classes exist once per process from the load on, as the system classes do: code that
// makes windows of them never registers them again.
const bool g_registered_at_load = RegisterFrameClasses();

}  // namespace

// The options give the size of the result pane. The view adds the scope pane and the splitter to
// its width, and the frame adds the three bars to its height.
FrameSize MeasureFrame(const HostOptions& options) {
    FrameSize size;
    size.view_width = kScopePaneWidth + kSplitterWidth + options.width;
    size.view_height = options.height;
    size.width = size.view_width;
    size.height = kMenuBarHeight + kToolbarHeight + size.view_height + kStatusBarHeight;
    return size;
}

// Makes the frame and stacks the menu bar, toolbar, MDI client and status bar from the top down,
// each starting where the last one ends. The views get their windows later from CreateViewWindows,
// which needs the MDI client made here.
bool CreateFrame(HostState* host) {
    if (!RegisterFrameClasses()) return false;
    const FrameSize size = MeasureFrame(host->options);
    host->frame = Make(host, kMainFrameClass, L"", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN,
                       RECT{0, 0, size.width, size.height}, nullptr);
    if (host->frame == nullptr) return false;
    int y = 0;
    host->menu_bar = Make(host, kMenuBarClass, L"", kChild,
                          RECT{0, y, size.width, y + kMenuBarHeight}, host->frame);
    y += kMenuBarHeight;
    host->toolbar = Make(host, kToolbarClass, L"", kChild,
                         RECT{0, y, size.width, y + kToolbarHeight}, host->frame);
    y += kToolbarHeight;
    host->mdi_client = Make(host, kMdiClientClass, L"", kChild | WS_CLIPCHILDREN,
                            RECT{0, y, size.width, y + size.view_height}, host->frame);
    if (host->mdi_client != nullptr) {
        // The client is made with the shared class and then gets the host's own procedure, so
        // other windows of that class keep the system behaviour. Make has stored the host by now,
        // which the new procedure reads.
        SetWindowLongPtrW(host->mdi_client, GWLP_WNDPROC,
                          reinterpret_cast<LONG_PTR>(&HostMdiClientProcedure));
    }
    y += size.view_height;
    host->status_bar = Make(host, kStatusBarClass, L"", kChild,
                            RECT{0, y, size.width, y + kStatusBarHeight}, host->frame);
    return host->menu_bar != nullptr && host->toolbar != nullptr && host->mdi_client != nullptr &&
           host->status_bar != nullptr;
}

// Builds a view from the outside in: child, view window, then tree, splitter and list side by
// side. The list is returned and not stored in view->window, which LayoutView and SyncResultList
// read, so the caller has to put it there.
HWND CreateViewWindows(HostState* host, ViewState* view) {
    const FrameSize size = MeasureFrame(host->options);
    const RECT all{0, 0, size.view_width, size.view_height};
    view->child = Make(host, kChildClass, L"", kChild | WS_CLIPCHILDREN, all, host->mdi_client);
    if (view->child == nullptr) return nullptr;
    view->view_window =
        Make(host, kViewWindowClass, L"", kChild | WS_CLIPCHILDREN, all, view->child);
    if (view->view_window == nullptr) return nullptr;
    view->scope_pane = Make(host, WC_TREEVIEWW, L"", kChild | WS_TABSTOP | kScopeStyle,
                            RECT{0, 0, kScopePaneWidth, size.view_height}, view->view_window);
    view->splitter =
        Make(host, kSplitterClass, L"", kChild,
             RECT{kScopePaneWidth, 0, kScopePaneWidth + kSplitterWidth, size.view_height},
             view->view_window);
    if (view->scope_pane == nullptr) return nullptr;
    SendMessageW(view->scope_pane, TVM_SETIMAGELIST, TVSIL_NORMAL,
                 reinterpret_cast<LPARAM>(host->scope_images->Handle()));
    const int left = kScopePaneWidth + kSplitterWidth;
    view->scope_width = kScopePaneWidth;
    HWND list = Make(host, WC_LISTVIEWW, L"", kChild | WS_TABSTOP | kResultStyle,
                     RECT{left, 0, left + host->options.width, size.view_height}, view->view_window,
                     kResultPaneId);
    if (list != nullptr) {
        // The list has LVS_SHAREIMAGELISTS, so it does not destroy these images when it goes; they
        // stay with the view.
        SendMessageW(list, LVM_SETIMAGELIST, LVSIL_SMALL,
                     reinterpret_cast<LPARAM>(view->result_images->Handle()));
    }
    return list;
}

// Places the tree, the splitter and the result pane side by side for the wanted scope width.
// Dragging the splitter and resizing the frame both end here.
void LayoutView(ViewState* view, int scope_width) {
    RECT client{};
    GetClientRect(view->view_window, &client);
    FrameSize size;
    size.view_width = client.right - client.left;
    size.view_height = client.bottom - client.top;
    const int widest = size.view_width - kSplitterWidth - kMinPaneWidth;
    scope_width = std::clamp(scope_width, kMinPaneWidth, widest);
    // The limited width is kept, not the wanted one, so the next drag step or resize starts from
    // what is on the screen.
    view->scope_width = scope_width;
    const int left = scope_width + kSplitterWidth;
    const int result_width = size.view_width - left;
    MoveWindow(view->scope_pane, 0, 0, scope_width, size.view_height, TRUE);
    MoveWindow(view->splitter, scope_width, 0, kSplitterWidth, size.view_height, TRUE);
    MoveWindow(view->window, left, 0, result_width, size.view_height, TRUE);
    // A control hosted in the pane fills it; the list's header keeps its own place.
    HWND header = reinterpret_cast<HWND>(SendMessageW(view->window, LVM_GETHEADER, 0, 0));
    for (HWND control = GetWindow(view->window, GW_CHILD); control != nullptr;
         control = GetWindow(control, GW_HWNDNEXT)) {
        // The header is a child of the list too and must not be stretched over the rows.
        if (control != header) MoveWindow(control, 0, 0, result_width, size.view_height, TRUE);
    }
}

void LayoutFrame(HostState* host, int width, int height) {
    if (host == nullptr || host->frame == nullptr) return;
    int y = 0;
    MoveWindow(host->menu_bar, 0, y, width, kMenuBarHeight, TRUE);
    y += kMenuBarHeight;
    MoveWindow(host->toolbar, 0, y, width, kToolbarHeight, TRUE);
    y += kToolbarHeight;
    // A frame too low for its bars gives the views a height of 0 instead of a negative one.
    const int view_height = std::max(0, height - y - kStatusBarHeight);
    MoveWindow(host->mdi_client, 0, y, width, view_height, TRUE);
    MoveWindow(host->status_bar, 0, y + view_height, width, kStatusBarHeight, TRUE);
    for (ViewState* view : host->view_states) {
        // A view whose windows are not made yet is passed over.
        if (view->child == nullptr || view->view_window == nullptr) continue;
        MoveWindow(view->child, 0, 0, width, view_height, TRUE);
        MoveWindow(view->view_window, 0, 0, width, view_height, TRUE);
        // The scope pane keeps its width where there is room, so the result pane takes up the
        // change.
        LayoutView(view, view->scope_width);
    }
}

// The one refresh after any change of state: titles, trees and lists are brought into line at
// once, the toolbar and status bar by their next paint. It covers all views, not just the active
// one, because a change to the scope items can show in each of them.
void FrameChanged(HostState* host) {
    if (host == nullptr || host->frame == nullptr) return;
    const ScopeNode* root = host->Node(host->root);
    SetWindowTextW(host->frame, root != nullptr ? host->Name(*root).c_str() : L"");
    const ViewState* active = host->active;
    SetWindowTextW(host->status_bar, active != nullptr ? active->status.c_str() : L"");
    for (ViewState* view : host->view_states) {
        // A view without a selection has no node here and gets an empty title.
        const ScopeNode* selected = host->Node(view->selection);
        const std::wstring name = selected != nullptr ? host->Name(*selected) : L"";
        SetWindowTextW(view->child, name.c_str());
        SyncScopeTree(view);
        SyncResultList(view);
    }
    // Both bars draw from the host's state as they paint, so marking them for painting is enough.
    InvalidateRect(host->toolbar, nullptr, TRUE);
    InvalidateRect(host->status_bar, nullptr, TRUE);
}

}  // namespace platform::mmc

// Passes a help topic to the console frame of this process and returns what FrameProcedure
// answers. E_UNEXPECTED means that the process has no frame.
extern "C" HRESULT MMCPropertyHelp(LPOLESTR pszHelpTopic) noexcept {
    using namespace platform::mmc;
    if (pszHelpTopic == nullptr) return E_INVALIDARG;
    HWND frame = nullptr;
    // Other processes can have windows of the same class name, so the search goes on until one
    // belongs to this process.
    for (HWND at = FindWindowW(kMainFrameClass, nullptr); at != nullptr;
         at = FindWindowExW(nullptr, at, kMainFrameClass, nullptr)) {
        DWORD process = 0;
        GetWindowThreadProcessId(at, &process);
        if (process == GetCurrentProcessId()) {
            frame = at;
            break;
        }
    }
    if (frame == nullptr) return E_UNEXPECTED;
    BSTR topic = SysAllocString(pszHelpTopic);
    if (topic == nullptr) return E_OUTOFMEMORY;
    // SendMessageW returns after the frame has dealt with the topic, so the copy can be freed
    // straight afterwards.
    const auto result = static_cast<HRESULT>(
        SendMessageW(frame, kShowHelpTopicMessage, 0, reinterpret_cast<LPARAM>(topic)));
    SysFreeString(topic);
    return result;
}
