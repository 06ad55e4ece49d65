// Geometry, stacking, showing, enabling, hit testing and walks over the window tree, and the
// hooks that keep the window manager's table in step with the message core.
#include "ui/window_manager.h"

#include "gdi/gdi_state.h"

#include "kernel/last_error.h"
#include "kernel/process.h"
#include "kernel/winerror.h"
#include "user/control_messages.h"
#include "user/focus.h"
#include "user/hook.h"
#include "user/menu.h"
#include "user/message.h"
#include "user/system_metrics.h"
#include "user/window_hooks.h"

#include <algorithm>
#include <cwctype>
#include <string>
#include <utility>

namespace platform::ui {
namespace {

// Right and bottom are exclusive, so of two windows side by side only one contains a point on
// their common edge.
bool Contains(const RECT& rect, POINT point) {
    return point.x >= rect.left && point.x < rect.right && point.y >= rect.top &&
           point.y < rect.bottom;
}

// Upper case without a locale: ASCII, Latin-1 and Cyrillic letters.
wchar_t Upper(wchar_t c) {
    if (c >= L'a' && c <= L'z') return static_cast<wchar_t>(c - 0x20);
    // 0xF7 is the division sign and has no upper case. The range stops at 0xFE because the upper
    // case of 0xFF does not lie 0x20 below it.
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<wchar_t>(c - 0x20);
    if (c >= 0x430 && c <= 0x44F) return static_cast<wchar_t>(c - 0x20);
    // This second Cyrillic block lies 0x50 above its capitals, not 0x20: 0x451 becomes 0x401.
    if (c >= 0x450 && c <= 0x45F) return static_cast<wchar_t>(c - 0x50);
    return c;
}

bool SameFolded(std::wstring_view a, std::wstring_view b) {
    // The form with both end iterators also compares lengths, so a prefix does not match a longer
    // name.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](wchar_t x, wchar_t y) { return Upper(x) == Upper(y); });
}

// Under the lock: moves each owned window that lies below its owner to just above it, so that
// owned windows always stay above their owner.
void KeepOwnedAbove(std::vector<HWND>& list) {
    // The front of the list is the top. Each move shifts positions, and the moved window may own
    // others that now lie below it, so the scan starts again until a pass moves nothing. With A
    // first and its owned window B second, B is taken out and put back in front of A.
    for (bool moved = true; moved;) {
        moved = false;
        for (std::size_t i = 0; i < list.size() && !moved; ++i) {
            const WmWindow* window = FindWm(list[i]);
            if (window == nullptr || window->owner == nullptr) continue;
            const auto owner = std::find(list.begin(), list.end(), window->owner);
            // Nothing to do when the owner is not in this list or already lies further down.
            if (owner == list.end() || owner - list.begin() > static_cast<std::ptrdiff_t>(i)) {
                continue;
            }
            const HWND hwnd = list[i];
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
            // The owner is searched for again because the erase invalidated the iterator found
            // above.
            list.insert(std::find(list.begin(), list.end(), window->owner), hwnd);
            moved = true;
        }
    }
}

bool IsTopmost(HWND hwnd) { return (ExStyleOf(hwnd) & WS_EX_TOPMOST) != 0; }

// Under the lock: restacks a window after insert_after (HWND_TOP, HWND_BOTTOM, a sibling) in
// its group.
void Restack(WmWindow& window, HWND insert_after, bool topmost) {
    std::vector<HWND>& list = SiblingsOf(window);
    // The window is taken out first, so the index worked out below counts positions in the list
    // without it.
    std::erase(list, window.hwnd);
    std::size_t index = 0;
    if (window.parent == nullptr && !topmost) {
        // Below every topmost window.
        while (index < list.size() && IsTopmost(list[index])) ++index;
    }
    if (insert_after == HWND_BOTTOM) {
        index = list.size();
    } else if (insert_after != HWND_TOP && insert_after != HWND_TOPMOST &&
               insert_after != HWND_NOTOPMOST) {
        // The window goes directly below the named sibling. Moving A after B in the order T, A, B
        // leaves T, B; B is found at 1 and A goes in at 2. A sibling that is not in the list
        // leaves the index at the top of the group.
        const auto found = std::find(list.begin(), list.end(), insert_after);
        if (found != list.end()) index = static_cast<std::size_t>(found - list.begin()) + 1;
    }
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(std::min(index, list.size())),
                window.hwnd);
    // Runs last, since the insertion may have lifted an owner above the windows it owns. Children
    // are left out, as only windows without a parent get an owner in Created.
    if (window.parent == nullptr) KeepOwnedAbove(list);
}

// The hook runs before the table gets an entry, so a refusal leaves nothing to undo. It also sees
// the creation structure itself, and since that is read only afterwards, its changes to place,
// size or style take effect.
bool Created(HWND hwnd, CREATESTRUCTW& create, bool message_only) {
    CBT_CREATEWNDW cbt{&create, HWND_TOP};
    if (CallCbtHooks(HCBT_CREATEWND, reinterpret_cast<WPARAM>(hwnd),
                     reinterpret_cast<LPARAM>(&cbt)) != 0) {
        return false;
    }
    const bool child = (create.style & WS_CHILD) != 0 && !message_only;
    const SIZE screen = ScreenSize();
    // CW_USEDEFAULT in x decides both coordinates, whatever y holds; cx does the same for the size
    // below. On a screen of 1600 by 800, a window that is not a child starts at 200, 100 and
    // measures 1200 by 600.
    if (create.x == CW_USEDEFAULT) {
        create.x = child ? 0 : screen.cx / 8;
        create.y = child ? 0 : screen.cy / 8;
    }
    if (create.cx == CW_USEDEFAULT) {
        create.cx = child ? 0 : screen.cx * 3 / 4;
        create.cy = child ? 0 : screen.cy * 3 / 4;
    }
    std::scoped_lock lock(Wm().lock);
    WmWindow window{};
    window.hwnd = hwnd;
    window.thread = GetCurrentThreadId();
    // Negative sizes count as zero, so right and bottom never come before left and top. For a
    // child these coordinates are relative to the parent's client area.
    window.rect = RECT{create.x, create.y, create.x + std::max(create.cx, 0),
                       create.y + std::max(create.cy, 0)};
    window.insets = FrameInsets(static_cast<DWORD>(create.style), create.dwExStyle);
    if (child) {
        window.parent = create.hwndParent;
    } else if (!message_only && create.hwndParent != nullptr) {
        // A child named as the owner stands for its top-level window.
        const WmWindow* owner = FindWm(create.hwndParent);
        while (owner != nullptr && owner->parent != nullptr) owner = FindWm(owner->parent);
        // When the given handle is not in the table, it is kept as the owner unchanged.
        window.owner = owner != nullptr ? owner->hwnd : create.hwndParent;
    }
    // The reference is to the entry stored in the table, not to the local variable.
    WmWindow& added = Wm().windows[hwnd] = window;
    if (message_only) {
        Wm().message_only.push_back(hwnd);
    } else if (child) {
        // Children stack in creation order: the first is on top.
        if (WmWindow* parent = FindWm(added.parent)) parent->children.push_back(hwnd);
    } else {
        Wm().top_level.insert(Wm().top_level.begin(), hwnd);
        // The new window was put in front of everything, which may place it above windows that
        // belong to it or to its owner's group, so the owner order is restored.
        KeepOwnedAbove(Wm().top_level);
    }
    return true;
}

// Before WM_NCCREATE: a sizable or overlapped window's size kept within its tracking sizes.
void AskCreationSize(HWND hwnd, CREATESTRUCTW& create, bool message_only) {
    const auto style = static_cast<DWORD>(create.style);
    // Popups and children without a sizing frame keep the size they asked for. Overlapped windows,
    // and windows of other kinds with WS_THICKFRAME, go on.
    if (message_only || (!(style & WS_THICKFRAME) && (style & (WS_POPUP | WS_CHILD)))) return;
    const MINMAXINFO info = AskMinMax(hwnd);
    // std::clamp requires the lower bound not to exceed the upper one, so the minimum wins when
    // the two conflict: a minimum of 120 and a maximum of 100 give 120.
    create.cx = std::clamp<int>(create.cx, info.ptMinTrackSize.x,
                                std::max(info.ptMinTrackSize.x, info.ptMaxTrackSize.x));
    create.cy = std::clamp<int>(create.cy, info.ptMinTrackSize.y,
                                std::max(info.ptMinTrackSize.y, info.ptMaxTrackSize.y));
    std::scoped_lock lock(Wm().lock);
    // Created has already stored a rectangle with the size before clamping, so its right and
    // bottom edges are set again here.
    if (WmWindow* window = FindWm(hwnd)) {
        window->rect.right = window->rect.left + std::max(create.cx, 0);
        window->rect.bottom = window->rect.top + std::max(create.cy, 0);
    }
}

bool CreatedAndSized(HWND hwnd, CREATESTRUCTW& create, bool message_only) {
    // The table entry has to exist before the size is asked for, because AskCreationSize corrects
    // the rectangle in that entry. The creation structure is updated along with it.
    if (!Created(hwnd, create, message_only)) return false;
    AskCreationSize(hwnd, create, message_only);
    return true;
}

// WM_PARENTNOTIFY up the chain of parents, as far as each child lets it go.
void NotifyParents(HWND child, WORD event) {
    // The identifier is that of the window the event is about, and it stays the same for every
    // ancestor told.
    const auto id = static_cast<WORD>(GetWindowLongPtrW(child, GWLP_ID));
    HWND at = child;
    // The count bounds the walk at 256 levels, whatever the parent links say.
    for (int depth = 0; depth < 256; ++depth) {
        if (!(StyleOf(at) & WS_CHILD) || (ExStyleOf(at) & WS_EX_NOPARENTNOTIFY)) return;
        HWND parent;
        {
            // The lock covers only the lookup. It is released before the message is sent, so the
            // parent's handler does not run while this function holds it.
            std::scoped_lock lock(Wm().lock);
            const WmWindow* window = FindWm(at);
            parent = window ? window->parent : nullptr;
        }
        if (parent == nullptr) return;
        SendMessageW(parent, WM_PARENTNOTIFY, MAKEWPARAM(event, id),
                     reinterpret_cast<LPARAM>(child));
        at = parent;
    }
}

void SendSizeAndMove(HWND hwnd) {
    RECT client;
    if (!GetClientRect(hwnd, &client)) return;
    // The maximized bit is tested first and wins if both are set.
    const WPARAM kind = IsZoomed(hwnd)   ? SIZE_MAXIMIZED
                        : IsIconic(hwnd) ? SIZE_MINIMIZED
                                         : SIZE_RESTORED;
    SendMessageW(hwnd, WM_SIZE, kind,
                 MAKELPARAM(static_cast<WORD>(client.right), static_cast<WORD>(client.bottom)));
    // The window's own client origin, mapped into the parent's client coordinates, is the position
    // WM_MOVE reports. For a top-level window the target is null, which MapWindowPoints takes as
    // the screen.
    POINT origin{0, 0};
    MapWindowPoints(
        hwnd,
        GetAncestor(hwnd, GA_PARENT) == GetDesktopWindow() ? nullptr : GetAncestor(hwnd, GA_PARENT),
        &origin, 1);
    SendMessageW(hwnd, WM_MOVE, 0,
                 MAKELPARAM(static_cast<WORD>(origin.x), static_cast<WORD>(origin.y)));
}

// An overlapped window's first showing brings the WM_SIZE and WM_MOVE its creation did not.
void FirstShown(HWND hwnd) {
    bool need_size = false;
    {
        std::scoped_lock lock(Wm().lock);
        // The flag is read and cleared in one step under the lock, so later showings find it false
        // and send nothing more. The messages themselves go out after the lock is released.
        if (WmWindow* window = FindWm(hwnd)) need_size = std::exchange(window->need_size, false);
    }
    if (need_size) SendSizeAndMove(hwnd);
}

void CreateDone(HWND hwnd) {
    DWORD style = StyleOf(hwnd);
    // Children and popups get their size and position at once. An overlapped window only has a
    // flag set, and FirstShown sends both messages when ShowWindow first shows it.
    if (style & (WS_CHILD | WS_POPUP)) {
        SendSizeAndMove(hwnd);
    } else {
        std::scoped_lock lock(Wm().lock);
        if (WmWindow* window = FindWm(hwnd)) window->need_size = true;
    }
    // The messages above run the window's own procedure, which may destroy it, so its existence is
    // checked here and again after the parents were told.
    if (!IsWindow(hwnd)) return;
    NotifyParents(hwnd, WM_CREATE);
    style = StyleOf(hwnd);
    if (!IsWindow(hwnd) || (style & WS_VISIBLE) == 0) return;
    if ((style & WS_CHILD) != 0) {
        SendMessageW(hwnd, WM_SHOWWINDOW, TRUE, 0);
        InvalidateRect(hwnd, nullptr, TRUE);
        return;
    }
    // The visible bit from creation is taken off so that ShowWindow meets a hidden window.
    // Otherwise it would skip WM_SHOWWINDOW, and SetWindowPos would not count the call as a
    // showing, because the bit would not change.
    SetWindowLongPtrW(hwnd, GWL_STYLE, static_cast<LONG>(style & ~WS_VISIBLE));
    ShowWindow(hwnd, SW_SHOW);
}

bool Destroying(HWND hwnd) {
    // A nonzero answer from a hook stops the destruction before anyone was told of it.
    if (CallCbtHooks(HCBT_DESTROYWND, reinterpret_cast<WPARAM>(hwnd), 0) != 0) return false;
    NotifyParents(hwnd, WM_DESTROY);
    if (IsWindowVisible(hwnd) && (StyleOf(hwnd) & WS_CHILD)) {
        SendMessageW(hwnd, WM_SHOWWINDOW, FALSE, 0);
    }
    // Hiding goes through SetWindowPos while the entry still exists, so the parent repaints the
    // area the window covered.
    if (IsWindowVisible(hwnd)) {
        SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                     SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    OnWindowGoing(hwnd, true);
    return true;
}

void Destroyed(HWND hwnd) {
    HMENU system_menu = nullptr;
    {
        std::scoped_lock lock(Wm().lock);
        // The handle is detached under the lock but the menu is destroyed outside it. The exchange
        // leaves null behind, so nobody else can get the handle from the entry.
        if (WmWindow* window = FindWm(hwnd))
            system_menu = std::exchange(window->system_menu, nullptr);
    }
    if (system_menu != nullptr) DestroyMenu(system_menu);
    std::scoped_lock lock(Wm().lock);
    // The entry is looked up again because the lock was free while the menu was destroyed.
    WmWindow* window = FindWm(hwnd);
    if (window == nullptr) return;
    // SiblingsOf reads the parent from the entry, so the lists are cleaned before the entry is
    // erased below.
    std::erase(SiblingsOf(*window), hwnd);
    std::erase(Wm().message_only, hwnd);
    // The states of all threads are cleaned, not just the caller's, so that no focus, activation,
    // capture or pending message still names the window after its entry is gone.
    for (auto& [thread, state] : Wm().threads) {
        if (state.focus == hwnd) state.focus = nullptr;
        if (state.active == hwnd) state.active = nullptr;
        if (state.capture == hwnd) state.capture = nullptr;
        std::erase_if(state.pending, [&](const MSG& msg) { return msg.hwnd == hwnd; });
    }
    if (Wm().foreground == hwnd) Wm().foreground = nullptr;
    Wm().windows.erase(hwnd);
    platform::gdi::detail::DropSurface(hwnd);
}

bool DefaultProcedureHook(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result) {
    return DefaultProcedure(hwnd, message, wparam, lparam, result);
}

bool TakeMessage(MSG* msg, const platform::detail::MessageFilter& filter, bool remove) {
    // Input goes first: a paint message is taken only when no input message passes the filter.
    return TakeInputMessage(msg, filter.hwnd, filter.min, filter.max, remove) ||
           TakePaintMessage(msg, filter.hwnd, filter.min, filter.max, remove);
}

// The message core is handed only the address of this table, so it has static storage and must
// stay in place while the hooks are installed.
const platform::detail::WindowManagerHooks kHooks{
    &CreatedAndSized,      &CreateDone,   &Destroying, &Destroyed,
    &DefaultProcedureHook, &TranslateKey, &TakeMessage};

// The window manager follows every window from the moment the library is loaded.
[[maybe_unused]] const bool g_installed = [] {
    platform::detail::SetWindowManagerHooks(&kHooks);
    return true;
}();

// A fixed handle for the desktop. Callers such as MapWindowPoints, GetWindow and the enumerations
// recognise it by comparing with GetDesktopWindow.
const HWND kDesktop = reinterpret_cast<HWND>(static_cast<UINT_PTR>(0x10010));

// The descendants of a window in z-order, depth first, as a snapshot.
void CollectDescendants(HWND parent, std::vector<HWND>& out) {
    std::vector<HWND> children;
    {
        std::scoped_lock lock(Wm().lock);
        const WmWindow* window = FindWm(parent);
        if (window == nullptr) return;
        // The list is copied so that the lock is released before the recursion, where each level
        // takes it for itself. A window that is gone by then adds no descendants.
        children = window->children;
    }
    for (HWND child : children) {
        out.push_back(child);
        CollectDescendants(child, out);
    }
}

// Under the lock: the child of window at a point in its client coordinates, per the flags.
HWND ChildAt(const WmWindow& window, POINT point, UINT flags) {
    // The first child in the list is the topmost, so the first match is the answer. Child
    // rectangles are relative to the parent's client area, which is why the point must be too.
    for (HWND child : window.children) {
        const WmWindow* found = FindWm(child);
        if (found == nullptr || !Contains(found->rect, point)) continue;
        const DWORD style = StyleOf(child);
        if ((flags & CWP_SKIPINVISIBLE) && !(style & WS_VISIBLE)) continue;
        if ((flags & CWP_SKIPDISABLED) && (style & WS_DISABLED)) continue;
        if ((flags & CWP_SKIPTRANSPARENT) && (ExStyleOf(child) & WS_EX_TRANSPARENT)) continue;
        return child;
    }
    return nullptr;
}

// Tells whether a bit really changed. SetWindowPos relies on this: showing a window that is
// already visible does not count as a showing and causes no repaint by itself.
bool SetStyleBits(HWND hwnd, DWORD bits, bool on) {
    const DWORD style = StyleOf(hwnd);
    const DWORD changed = on ? (style | bits) : (style & ~bits);
    if (changed == style) return false;
    SetWindowLongPtrW(hwnd, GWL_STYLE, static_cast<LONG>(changed));
    return true;
}

}  // namespace

WmState& Wm() {
    // Being created at the first call, the state is ready even for code that runs while other
    // static objects are still being set up.
    static WmState* const state = new WmState;  // never destroyed: threads may outlive statics
    return *state;
}

// The result points into the table, so it is to be used under the lock and not after the entry is
// erased. Walks up the tree also pass a null parent or owner and rely on null coming back to end.
WmWindow* FindWm(HWND hwnd) {
    const auto found = Wm().windows.find(hwnd);
    return found == Wm().windows.end() ? nullptr : &found->second;
}

std::vector<HWND>& SiblingsOf(const WmWindow& window) {
    // A window whose parent is not in the table falls through to the lists without a parent. The
    // returned list is the live one, and callers change it in place.
    if (window.parent != nullptr) {
        if (WmWindow* parent = FindWm(window.parent)) return parent->children;
    }
    if (std::find(Wm().message_only.begin(), Wm().message_only.end(), window.hwnd) !=
        Wm().message_only.end()) {
        return Wm().message_only;
    }
    return Wm().top_level;
}

// Adds up positions and frames along the chain of parents. A top-level window at 100, 50 with
// insets 8 and 30 has its origin at 108, 80; a frameless child at 10, 20 inside it then has 118,
// 100.
POINT ClientOrigin(const WmWindow& window) {
    POINT origin{window.rect.left + window.insets.left, window.rect.top + window.insets.top};
    if (const WmWindow* parent = FindWm(window.parent)) {
        const POINT above = ClientOrigin(*parent);
        origin.x += above.x;
        origin.y += above.y;
    }
    return origin;
}

// Indexing creates an empty state the first time a thread asks, so this call can change the table
// and belongs under the lock.
ThreadState& CurrentThreadState() { return Wm().threads[GetCurrentThreadId()]; }

DWORD StyleOf(HWND hwnd) { return static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE)); }
DWORD ExStyleOf(HWND hwnd) { return static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_EXSTYLE)); }

RECT FrameInsets(DWORD style, DWORD ex_style) {
    LONG frame = 0;
    // Only the strongest frame style counts: sizing frame, then dialog frame, then thin border.
    // The client edge is added on top of whichever applied.
    if (style & WS_THICKFRAME) {
        frame = GetSystemMetrics(SM_CXFRAME);
    } else if ((style & WS_DLGFRAME) || (ex_style & WS_EX_DLGMODALFRAME)) {
        frame = GetSystemMetrics(SM_CXDLGFRAME);
    } else if (style & WS_BORDER) {
        frame = GetSystemMetrics(SM_CXBORDER);
    }
    if (ex_style & WS_EX_CLIENTEDGE) frame += GetSystemMetrics(SM_CXEDGE);
    RECT insets{frame, frame, frame, frame};
    // WS_CAPTION consists of two bits, WS_BORDER and WS_DLGFRAME, so the whole mask is compared; a
    // window with just a border gets no caption height.
    if ((style & WS_CAPTION) == WS_CAPTION) insets.top += GetSystemMetrics(SM_CYCAPTION);
    if (style & WS_VSCROLL) insets.right += GetSystemMetrics(SM_CXVSCROLL);
    if (style & WS_HSCROLL) insets.bottom += GetSystemMetrics(SM_CYHSCROLL);
    return insets;
}

namespace {

// The point hit search: windows that answered HTTRANSPARENT pass the point on only to windows
// of their own thread (`passing`, 0 while none has).
struct HitSearch {
    POINT screen;
    // Set only for input searches. A query does not send messages to other threads' windows and so
    // does not wait for them.
    bool ask_all_threads;
    DWORD passing = 0;
};

// The answer of a window to WM_NCHITTEST; windows of other threads are taken as they are unless
// every thread is asked.
LRESULT AskHit(HitSearch& search, HWND hwnd, DWORD thread) {
    // HTCLIENT stands for taking the point, so such a window ends the search without having been
    // asked.
    if (!search.ask_all_threads && thread != GetCurrentThreadId()) return HTCLIENT;
    const auto lparam =
        MAKELPARAM(static_cast<WORD>(search.screen.x), static_cast<WORD>(search.screen.y));
    return SendMessageW(hwnd, WM_NCHITTEST, 0, lparam);
}

// The visible, enabled children of a window under the point, topmost first, with their threads.
std::vector<std::pair<HWND, DWORD>> ChildrenUnder(HWND parent, POINT screen) {
    // Handles and threads are copied out under the lock because the caller sends WM_NCHITTEST to
    // these windows after it is released.
    std::vector<std::pair<HWND, DWORD>> under;
    std::scoped_lock lock(Wm().lock);
    const WmWindow* window = FindWm(parent);
    if (window == nullptr) return under;
    const POINT origin = ClientOrigin(*window);
    const POINT local{screen.x - origin.x, screen.y - origin.y};
    const LONG width =
        window->rect.right - window->rect.left - window->insets.left - window->insets.right;
    const LONG height =
        window->rect.bottom - window->rect.top - window->insets.top - window->insets.bottom;
    // A point over the frame, caption or scroll bars lies outside the client area and can hit no
    // child.
    if (local.x < 0 || local.y < 0 || local.x >= width || local.y >= height) return under;
    for (HWND child : window->children) {
        const WmWindow* found = FindWm(child);
        if (found == nullptr || !Contains(found->rect, local)) continue;
        const DWORD style = StyleOf(child);
        if (!(style & WS_VISIBLE) || (style & WS_DISABLED)) continue;
        under.emplace_back(child, found->thread);
    }
    return under;
}

// The deepest window below parent that takes the point, or null when all pass it on.
HWND SearchChildren(HitSearch& search, HWND parent, LRESULT* hit, int depth) {
    // Past this depth the search finds nothing further down, which bounds the recursion. The
    // ancestors on the way back up are still asked.
    if (depth > 64) return nullptr;
    for (const auto& [child, thread] : ChildrenUnder(parent, search.screen)) {
        // Skips the child together with everything inside it when its thread is not the one the
        // point was passed on to.
        if (search.passing != 0 && thread != search.passing) continue;
        // Descendants are asked before the window that holds them, so the deepest taker wins.
        if (const HWND deeper = SearchChildren(search, child, hit, depth + 1)) return deeper;
        // The test is repeated because the search among the descendants may have set passing in
        // the meantime.
        if (search.passing != 0 && thread != search.passing) continue;
        const LRESULT answer = AskHit(search, child, thread);
        if (answer != HTTRANSPARENT) {
            *hit = answer;
            return child;
        }
        // From here on only windows of this thread are considered. If a window of thread 1 answers
        // HTTRANSPARENT, one of thread 2 below it is skipped and the next one of thread 1 is
        // asked.
        search.passing = thread;
    }
    return nullptr;
}

}  // namespace

PointHit HitWindowAt(POINT screen, HitFor purpose) {
    // The candidates are collected under the lock, topmost first, and then examined without it,
    // since asking them sends messages. Invisible ones are dropped only in the second loop.
    std::vector<std::pair<HWND, DWORD>> top;
    {
        std::scoped_lock lock(Wm().lock);
        for (HWND hwnd : Wm().top_level) {
            const WmWindow* window = FindWm(hwnd);
            if (window != nullptr && Contains(window->rect, screen)) {
                top.emplace_back(hwnd, window->thread);
            }
        }
    }
    HitSearch search{screen, purpose == HitFor::kInput};
    for (const auto& [hwnd, thread] : top) {
        const DWORD style = StyleOf(hwnd);
        if (!(style & WS_VISIBLE)) continue;
        if (search.passing != 0 && thread != search.passing) continue;
        if (style & WS_DISABLED) {
            // For input, a disabled top-level window still stops the point, so nothing beneath it
            // is hit; the third member marks this case. A query looks past it to the next window.
            if (purpose == HitFor::kInput) return PointHit{hwnd, HTCLIENT, true};
            continue;
        }
        PointHit found{nullptr, HTCLIENT, false};
        found.hwnd = SearchChildren(search, hwnd, &found.hit, 0);
        if (found.hwnd != nullptr) return found;
        // Its own children may have passed the point on for another thread during the search, so
        // the window itself is tested again before it is asked.
        if (search.passing != 0 && thread != search.passing) continue;
        found.hit = AskHit(search, hwnd, thread);
        if (found.hit != HTTRANSPARENT) {
            found.hwnd = hwnd;
            return found;
        }
        search.passing = thread;
    }
    return PointHit{};
}

}  // namespace platform::ui

using platform::ui::FindWm;
using platform::ui::Wm;
using platform::ui::WmWindow;

BOOL GetWindowRect(HWND hwnd, LPRECT rect) noexcept {
    if (rect == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::scoped_lock lock(Wm().lock);
    const WmWindow* window = FindWm(hwnd);
    if (window == nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    *rect = window->rect;
    // A child's rectangle is stored relative to its parent's client area, so the parent's client
    // origin is added to get screen coordinates. A top-level rectangle is on the screen already.
    if (const WmWindow* parent = FindWm(window->parent)) {
        const POINT origin = platform::ui::ClientOrigin(*parent);
        *rect = RECT{rect->left + origin.x, rect->top + origin.y, rect->right + origin.x,
                     rect->bottom + origin.y};
    }
    return TRUE;
}

BOOL GetClientRect(HWND hwnd, LPRECT rect) noexcept {
    if (rect == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::scoped_lock lock(Wm().lock);
    const WmWindow* window = FindWm(hwnd);
    if (window == nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // The frame can be larger than the window: 10 wide with insets of 8 on both sides gives -6,
    // which is reported as 0 below.
    const LONG width =
        window->rect.right - window->rect.left - window->insets.left - window->insets.right;
    const LONG height =
        window->rect.bottom - window->rect.top - window->insets.top - window->insets.bottom;
    *rect = RECT{0, 0, std::max<LONG>(width, 0), std::max<LONG>(height, 0)};
    return TRUE;
}

BOOL ClientToScreen(HWND hwnd, POINT* point) noexcept {
    if (point == nullptr) return FALSE;
    std::scoped_lock lock(Wm().lock);
    const WmWindow* window = FindWm(hwnd);
    if (window == nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // The lock stays held over the whole climb, so no ancestor can move or vanish between the
    // steps of ClientOrigin.
    const POINT origin = platform::ui::ClientOrigin(*window);
    point->x += origin.x;
    point->y += origin.y;
    return TRUE;
}

BOOL ScreenToClient(HWND hwnd, POINT* point) noexcept {
    if (point == nullptr) return FALSE;
    std::scoped_lock lock(Wm().lock);
    const WmWindow* window = FindWm(hwnd);
    if (window == nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    const POINT origin = platform::ui::ClientOrigin(*window);
    point->x -= origin.x;
    point->y -= origin.y;
    return TRUE;
}

int MapWindowPoints(HWND from, HWND to, POINT* points, UINT count) noexcept {
    POINT origin_from{0, 0};
    POINT origin_to{0, 0};
    {
        std::scoped_lock lock(Wm().lock);
        for (auto [hwnd, origin] : {std::pair{from, &origin_from}, std::pair{to, &origin_to}}) {
            // Null and the desktop stand for the screen and keep the origin 0, 0. Both windows are
            // resolved before any point is touched, so an unknown handle leaves the points as they
            // were.
            if (hwnd == nullptr || hwnd == GetDesktopWindow()) continue;
            const WmWindow* window = FindWm(hwnd);
            if (window == nullptr) {
                SetLastError(ERROR_INVALID_WINDOW_HANDLE);
                return 0;
            }
            *origin = platform::ui::ClientOrigin(*window);
        }
    }
    // With origins 118, 100 and 108, 80 the shift is 10, 20. The result packs it with the
    // horizontal part in the low word, so 0 can also mean that nothing had to move; only a failure
    // sets the last error.
    const LONG dx = origin_from.x - origin_to.x;
    const LONG dy = origin_from.y - origin_to.y;
    for (UINT i = 0; points != nullptr && i < count; ++i) {
        points[i].x += dx;
        points[i].y += dy;
    }
    return static_cast<int>(MAKELONG(static_cast<WORD>(dx), static_cast<WORD>(dy)));
}

BOOL AdjustWindowRectEx(LPRECT rect, DWORD style, BOOL menu, DWORD ex_style) noexcept {
    if (rect == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The scroll bar styles are masked out, so the caller has to add room for scroll bars. A menu
    // bar counts as a single row of SM_CYMENU.
    const RECT insets = platform::ui::FrameInsets(style & ~(WS_VSCROLL | WS_HSCROLL), ex_style);
    rect->left -= insets.left;
    rect->top -= insets.top + (menu ? GetSystemMetrics(SM_CYMENU) : 0);
    rect->right += insets.right;
    rect->bottom += insets.bottom;
    return TRUE;
}

BOOL SetWindowPos(HWND hwnd, HWND insert_after, int x, int y, int cx, int cy, UINT flags) noexcept {
    // This copy goes to the window procedure, which may change it in WM_WINDOWPOSCHANGING. Place,
    // size and the window to insert after are therefore read from it later, not from the
    // arguments.
    WINDOWPOS pos{hwnd, insert_after, x, y, cx, cy, flags};
    bool top_level;
    {
        std::scoped_lock lock(Wm().lock);
        const WmWindow* window = FindWm(hwnd);
        if (window == nullptr) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        top_level = window->parent == nullptr;
        // Parts that are not to change are filled in with the current values, so the comparison
        // with the stored rectangle further down finds no difference unless the window procedure
        // altered them.
        if (flags & SWP_NOMOVE) {
            pos.x = window->rect.left;
            pos.y = window->rect.top;
        }
        if (flags & SWP_NOSIZE) {
            pos.cx = window->rect.right - window->rect.left;
            pos.cy = window->rect.bottom - window->rect.top;
        }
    }
    if ((flags & SWP_NOSENDCHANGING) == 0) {
        SendMessageW(hwnd, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&pos));
    }
    // Clamped after the message because its handler may have written a negative size.
    pos.cx = std::max(pos.cx, 0);
    pos.cy = std::max(pos.cy, 0);
    const bool showing =
        (flags & SWP_SHOWWINDOW) && platform::ui::SetStyleBits(hwnd, WS_VISIBLE, true);
    const bool hiding =
        (flags & SWP_HIDEWINDOW) && platform::ui::SetStyleBits(hwnd, WS_VISIBLE, false);
    // Read after the visible bit was changed, so that the activation test at the end sees a window
    // shown by this very call as visible.
    const DWORD style = platform::ui::StyleOf(hwnd);
    const DWORD ex_style = platform::ui::ExStyleOf(hwnd);
    // The topmost bit has to be stored before Restack runs, which reads it from the window's
    // extended style.
    if (insert_after == HWND_TOPMOST || insert_after == HWND_NOTOPMOST) {
        SetWindowLongPtrW(
            hwnd, GWL_EXSTYLE,
            static_cast<LONG>(insert_after == HWND_TOPMOST ? ex_style | WS_EX_TOPMOST
                                                           : ex_style & ~WS_EX_TOPMOST));
    }
    bool moved;
    bool sized;
    HWND parent;
    RECT old_rect;
    {
        std::scoped_lock lock(Wm().lock);
        // The message was sent without the lock, so the window may be gone; the pointer from the
        // first lookup is not reused.
        WmWindow* window = FindWm(hwnd);
        if (window == nullptr) return FALSE;
        old_rect = window->rect;
        moved = pos.x != window->rect.left || pos.y != window->rect.top;
        sized = pos.cx != window->rect.right - window->rect.left ||
                pos.cy != window->rect.bottom - window->rect.top;
        window->rect = RECT{pos.x, pos.y, pos.x + pos.cx, pos.y + pos.cy};
        if (flags & SWP_FRAMECHANGED) window->insets = platform::ui::FrameInsets(style, ex_style);
        if ((flags & SWP_NOZORDER) == 0) {
            platform::ui::Restack(*window, pos.hwndInsertAfter,
                                  (platform::ui::ExStyleOf(hwnd) & WS_EX_TOPMOST) != 0);
        }
        parent = window->parent;
    }
    // The flags sent with WM_WINDOWPOSCHANGED say what really happened: a move to the same place
    // is reported as no move.
    if (!moved) pos.flags |= SWP_NOMOVE;
    if (!sized) pos.flags |= SWP_NOSIZE;
    // A plain move does not repaint the window itself, only the area it left in the parent. That
    // rectangle is already in the parent's client coordinates, as InvalidateRect expects.
    if ((flags & SWP_NOREDRAW) == 0 && (sized || showing || (flags & SWP_FRAMECHANGED))) {
        InvalidateRect(hwnd, nullptr, TRUE);
    }
    if ((flags & SWP_NOREDRAW) == 0 && parent != nullptr && (hiding || moved || sized)) {
        InvalidateRect(parent, &old_rect, TRUE);
    }
    SendMessageW(hwnd, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&pos));
    if (top_level && moved) {
        // A window that moves takes the mouse from a popup of its own, as a move by the user
        // does: an open list closes rather than stay behind.
        const HWND capture = GetCapture();
        if (capture != nullptr && capture != hwnd && GetWindow(capture, GW_OWNER) == hwnd) {
            SendMessageW(capture, WM_CANCELMODE, 0, 0);
        }
    }
    if (top_level && (flags & SWP_NOACTIVATE) == 0 && !hiding && (style & WS_VISIBLE) &&
        (ex_style & WS_EX_NOACTIVATE) == 0) {
        platform::ui::ActivateWindow(hwnd, WA_ACTIVE);
    }
    return TRUE;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) noexcept {
    return SetWindowPos(hwnd, nullptr, x, y, width, height,
                        SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

BOOL ShowWindow(HWND hwnd, int command) noexcept {
    if (!IsWindow(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    const DWORD style = platform::ui::StyleOf(hwnd);
    const bool was_visible = (style & WS_VISIBLE) != 0;
    const bool child = (style & WS_CHILD) != 0;
    // No place or size is given in the ordinary case; only maximizing clears these two flags. The
    // function returns whether the window was visible before, not whether the call worked.
    UINT flags = SWP_NOMOVE | SWP_NOSIZE;
    if (child) flags |= SWP_NOZORDER | SWP_NOACTIVATE;
    switch (command) {
        case SW_HIDE:
            if (!was_visible) return FALSE;
            // The window learns that it will be hidden while it is still visible. A window that is
            // already hidden was turned away above and gets no second message.
            SendMessageW(hwnd, WM_SHOWWINDOW, FALSE, 0);
            SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                         SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
            platform::ui::OnWindowGoing(hwnd, false);
            return TRUE;
        case SW_SHOWNOACTIVATE:
        case SW_SHOWNA:
        case SW_SHOWMINNOACTIVE:
            flags |= SWP_NOACTIVATE | SWP_NOZORDER;
            break;
        default:
            break;
    }
    if (command == SW_SHOWMAXIMIZED || command == SW_MINIMIZE || command == SW_SHOWMINIMIZED ||
        command == SW_SHOWMINNOACTIVE || command == SW_RESTORE) {
        const bool maximize = command == SW_SHOWMAXIMIZED;
        const bool minimize = !maximize && command != SW_RESTORE;
        // The two state bits exclude each other: maximizing clears the minimized bit, minimizing
        // clears the maximized one and SW_RESTORE clears both.
        platform::ui::SetStyleBits(hwnd, WS_MAXIMIZE, maximize);
        platform::ui::SetStyleBits(hwnd, WS_MINIMIZE, minimize);
        if (maximize) {
            RECT work{};
            SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
            // The window is to fill the work area, so place and size must count this time.
            flags &= ~(SWP_NOMOVE | SWP_NOSIZE);
            if (!was_visible) SendMessageW(hwnd, WM_SHOWWINDOW, TRUE, 0);
            SetWindowPos(hwnd, nullptr, work.left, work.top, work.right - work.left,
                         work.bottom - work.top, flags | SWP_SHOWWINDOW);
            platform::ui::FirstShown(hwnd);
            return was_visible ? TRUE : FALSE;
        }
        if (minimize) {
            RECT client;
            GetClientRect(hwnd, &client);
            SendMessageW(hwnd, WM_SIZE, SIZE_MINIMIZED, 0);
        }
    }
    if (!was_visible) SendMessageW(hwnd, WM_SHOWWINDOW, TRUE, 0);
    SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, flags | SWP_SHOWWINDOW);
    // Comes after SetWindowPos, so the WM_SIZE and WM_MOVE held back since creation report the
    // window as it is shown.
    platform::ui::FirstShown(hwnd);
    return was_visible ? TRUE : FALSE;
}

BOOL IsWindowVisible(HWND hwnd) noexcept {
    for (HWND at = hwnd; at != nullptr;) {
        // Every ancestor must have the visible bit too, so a child with the bit set counts as
        // hidden inside a hidden parent. Owners play no part.
        if (!IsWindow(at) || (platform::ui::StyleOf(at) & WS_VISIBLE) == 0) return FALSE;
        std::scoped_lock lock(Wm().lock);
        const WmWindow* window = FindWm(at);
        at = window ? window->parent : nullptr;
    }
    return hwnd != nullptr ? TRUE : FALSE;
}

BOOL EnableWindow(HWND hwnd, BOOL enable) noexcept {
    if (!IsWindow(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    const bool was_disabled = (platform::ui::StyleOf(hwnd) & WS_DISABLED) != 0;
    // !enable is the wanted disabled state, so equality means there is nothing to do and no
    // WM_ENABLE is sent. The result tells whether the window was disabled before the call.
    if (was_disabled == !enable) return was_disabled ? TRUE : FALSE;
    if (!enable) {
        const HWND focus = GetFocus();
        // The focus is dropped while the window is still enabled, also when one of its descendants
        // has it, so that keyboard input does not stay inside a disabled window.
        if (focus == hwnd || IsChild(hwnd, focus)) SetFocus(nullptr);
    }
    platform::ui::SetStyleBits(hwnd, WS_DISABLED, !enable);
    SendMessageW(hwnd, WM_ENABLE, enable ? TRUE : FALSE, 0);
    return was_disabled ? TRUE : FALSE;
}

BOOL IsWindowEnabled(HWND hwnd) noexcept {
    if (!IsWindow(hwnd)) return FALSE;
    return (platform::ui::StyleOf(hwnd) & WS_DISABLED) == 0 ? TRUE : FALSE;
}

BOOL IsChild(HWND parent, HWND hwnd) noexcept {
    if (parent == nullptr || hwnd == nullptr) return FALSE;
    std::scoped_lock lock(Wm().lock);
    for (const WmWindow* window = FindWm(hwnd); window != nullptr;
         window = FindWm(window->parent)) {
        // Any depth counts, but a window is not its own child, and ownership is not followed.
        if (window->parent == parent) return TRUE;
    }
    return FALSE;
}

BOOL IsIconic(HWND hwnd) noexcept {
    return (platform::ui::StyleOf(hwnd) & WS_MINIMIZE) ? TRUE : FALSE;
}
BOOL IsZoomed(HWND hwnd) noexcept {
    return (platform::ui::StyleOf(hwnd) & WS_MAXIMIZE) ? TRUE : FALSE;
}

BOOL BringWindowToTop(HWND hwnd) noexcept {
    // SWP_NOACTIVATE is left out on purpose of the call, so a visible top-level window is normally
    // activated as well as raised.
    return SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

HWND WindowFromPoint(POINT point) noexcept {
    return platform::ui::HitWindowAt(point, platform::ui::HitFor::kQuery).hwnd;
}

HMENU GetSystemMenu(HWND hwnd, BOOL revert) noexcept {
    HMENU dropped = nullptr;
    {
        std::scoped_lock lock(Wm().lock);
        WmWindow* window = FindWm(hwnd);
        if (window == nullptr) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return nullptr;
        }
        // The menu is made once and kept with the window. With revert the kept one is destroyed
        // and null returned, and a later call builds a fresh one.
        if (!revert && window->system_menu != nullptr) return window->system_menu;
        dropped = std::exchange(window->system_menu, nullptr);
    }
    if (dropped != nullptr) DestroyMenu(dropped);
    if (revert) return nullptr;
    const HMENU menu = CreatePopupMenu();
    if (menu == nullptr) return nullptr;
    AppendMenuW(menu, MF_STRING, SC_MOVE, L"&Переместить");
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu, MF_STRING, SC_CLOSE, L"&Закрыть\tAlt+F4");
    HMENU kept = nullptr;
    bool adopted = false;
    {
        std::scoped_lock lock(Wm().lock);
        if (WmWindow* window = FindWm(hwnd)) {
            // Another thread may have made one meanwhile.
            adopted = window->system_menu == nullptr;
            if (adopted) window->system_menu = menu;
            // If another thread's menu was stored first, that one is returned and ours destroyed.
            // If the window went away meanwhile, ours is destroyed too and null is returned.
            kept = window->system_menu;
        }
    }
    if (!adopted) DestroyMenu(menu);
    return kept;
}

HWND ChildWindowFromPointEx(HWND parent, POINT point, UINT flags) noexcept {
    std::scoped_lock lock(Wm().lock);
    const WmWindow* window = FindWm(parent);
    if (window == nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    const LONG width =
        window->rect.right - window->rect.left - window->insets.left - window->insets.right;
    const LONG height =
        window->rect.bottom - window->rect.top - window->insets.top - window->insets.bottom;
    // Outside the client area the answer is null. Inside it, a point that hits no child gives the
    // parent itself, and only direct children are looked at, not grandchildren.
    if (point.x < 0 || point.y < 0 || point.x >= width || point.y >= height) return nullptr;
    const HWND child = platform::ui::ChildAt(*window, point, flags);
    return child ? child : parent;
}

HWND ChildWindowFromPoint(HWND parent, POINT point) noexcept {
    return ChildWindowFromPointEx(parent, point, CWP_ALL);
}

HWND GetWindow(HWND hwnd, UINT relation) noexcept {
    std::scoped_lock lock(Wm().lock);
    const WmWindow* window = FindWm(hwnd);
    if (window == nullptr) {
        // The desktop has no entry of its own here; its first child is the topmost top-level
        // window.
        if (hwnd == GetDesktopWindow() && relation == GW_CHILD) {
            return Wm().top_level.empty() ? nullptr : Wm().top_level.front();
        }
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    const std::vector<HWND>& siblings = platform::ui::SiblingsOf(*window);
    const auto at = std::find(siblings.begin(), siblings.end(), hwnd);
    switch (relation) {
        case GW_HWNDFIRST:
            return siblings.empty() ? nullptr : siblings.front();
        case GW_HWNDLAST:
            return siblings.empty() ? nullptr : siblings.back();
        case GW_HWNDNEXT:
            // Next means one step towards the bottom, previous one step towards the top. Both ends
            // are checked, as is a window that is in no list.
            return at == siblings.end() || at + 1 == siblings.end() ? nullptr : *(at + 1);
        case GW_HWNDPREV:
            return at == siblings.begin() || at == siblings.end() ? nullptr : *(at - 1);
        case GW_OWNER:
            return window->owner;
        case GW_CHILD:
            return window->children.empty() ? nullptr : window->children.front();
        case GW_ENABLEDPOPUP:
            // Goes through the list from the top, so the result is the topmost visible, enabled
            // window that hwnd owns directly.
            for (HWND other : Wm().top_level) {
                const WmWindow* popup = FindWm(other);
                if (popup && popup->owner == hwnd && other != hwnd) {
                    const DWORD style = platform::ui::StyleOf(other);
                    if ((style & WS_VISIBLE) && !(style & WS_DISABLED)) return other;
                }
            }
            return nullptr;
    }
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
}

HWND GetTopWindow(HWND hwnd) noexcept {
    return GetWindow(hwnd ? hwnd : GetDesktopWindow(), GW_CHILD);
}

HWND GetDesktopWindow() noexcept { return platform::ui::kDesktop; }

BOOL EnumChildWindows(HWND parent, WNDENUMPROC callback, LPARAM lparam) noexcept {
    if (callback == nullptr) return FALSE;
    std::vector<HWND> windows;
    if (parent == nullptr || parent == GetDesktopWindow()) {
        std::vector<HWND> top;
        {
            std::scoped_lock lock(Wm().lock);
            top = Wm().top_level;
        }
        // For the desktop each top-level window is followed by its own descendants. Everything is
        // gathered before the first callback, so the callback may create, move or destroy windows.
        for (HWND hwnd : top) {
            windows.push_back(hwnd);
            platform::ui::CollectDescendants(hwnd, windows);
        }
    } else {
        platform::ui::CollectDescendants(parent, windows);
    }
    for (HWND hwnd : windows) {
        // Windows destroyed by an earlier callback are skipped. A callback that returns FALSE ends
        // the walk, but the function still returns TRUE.
        if (IsWindow(hwnd) && !callback(hwnd, lparam)) break;
    }
    return TRUE;
}

BOOL EnumWindows(WNDENUMPROC callback, LPARAM lparam) noexcept {
    if (callback == nullptr) return FALSE;
    std::vector<HWND> top;
    {
        std::scoped_lock lock(Wm().lock);
        // A copy is walked, since a callback may change the list and must not run under the lock
        // taken here.
        top = Wm().top_level;
    }
    for (HWND hwnd : top) {
        if (IsWindow(hwnd) && !callback(hwnd, lparam)) break;
    }
    return TRUE;
}

BOOL EnumThreadWindows(DWORD thread_id, WNDENUMPROC callback, LPARAM lparam) noexcept {
    if (callback == nullptr) return FALSE;
    std::vector<HWND> top;
    {
        std::scoped_lock lock(Wm().lock);
        for (HWND hwnd : Wm().top_level) {
            // The lookup needs no null test because a listed top-level window has an entry:
            // Created adds entry and listing under one lock, and Destroyed removes the listing
            // before the entry.
            if (FindWm(hwnd)->thread == thread_id) top.push_back(hwnd);
        }
    }
    for (HWND hwnd : top) {
        if (IsWindow(hwnd) && !callback(hwnd, lparam)) break;
    }
    return TRUE;
}

HWND FindWindowExW(HWND parent, HWND child_after, LPCWSTR class_name,
                   LPCWSTR window_name) noexcept {
    std::vector<HWND> candidates;
    {
        std::scoped_lock lock(Wm().lock);
        if (parent == nullptr || parent == GetDesktopWindow()) {
            candidates = Wm().top_level;
        } else if (parent == HWND_MESSAGE) {
            candidates = Wm().message_only;
        } else if (const WmWindow* window = FindWm(parent)) {
            candidates = window->children;
        } else {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return nullptr;
        }
    }
    auto start = candidates.begin();
    if (child_after != nullptr) {
        // The search starts after the given window. One that is not among the candidates leaves
        // start at the end, so nothing is found.
        start = std::find(candidates.begin(), candidates.end(), child_after);
        if (start != candidates.end()) ++start;
    }
    // A value below 0x10000 is a class atom carried in the pointer, not an address, and must not
    // be read as text.
    const bool by_atom = class_name != nullptr && reinterpret_cast<ULONG_PTR>(class_name) < 0x10000;
    for (auto it = start; it != candidates.end(); ++it) {
        if (class_name != nullptr) {
            if (by_atom) {
                if (GetClassLongPtrW(*it, GCW_ATOM) != reinterpret_cast<ULONG_PTR>(class_name)) {
                    continue;
                }
            } else if (!platform::ui::SameFolded(platform::detail::ClassNameOf(*it), class_name)) {
                continue;
            }
        }
        if (window_name != nullptr) {
            // One extra character makes room for the terminator, and the resize then cuts the
            // string to what was really copied. The text may have changed between the two calls.
            std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(*it)) + 1, L'\0');
            text.resize(static_cast<std::size_t>(
                GetWindowTextW(*it, text.data(), static_cast<int>(text.size()))));
            if (!platform::ui::SameFolded(text, window_name)) continue;
        }
        return *it;
    }
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
}

HWND FindWindowW(LPCWSTR class_name, LPCWSTR window_name) noexcept {
    return FindWindowExW(nullptr, nullptr, class_name, window_name);
}

int GetWindowTextLengthW(HWND hwnd) noexcept {
    return static_cast<int>(SendMessageW(hwnd, WM_GETTEXTLENGTH, 0, 0));
}

HWND SetParent(HWND hwnd, HWND parent) noexcept {
    // The message core's tree first (GetParent, destruction with the new parent), before the
    // window manager's lock.
    if (!platform::detail::Reparent(hwnd, parent)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::scoped_lock lock(Wm().lock);
    WmWindow* window = FindWm(hwnd);
    WmWindow* target = FindWm(parent);
    if (window == nullptr || target == nullptr || window->parent == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const HWND before = window->parent;
    // Has to come before the new parent is stored, because SiblingsOf chooses the list by the
    // parent in the entry.
    std::erase(platform::ui::SiblingsOf(*window), hwnd);
    window->parent = parent;
    // The window goes on top of its new siblings. Its rectangle keeps its numbers, which now count
    // from the new parent's client area.
    target->children.insert(target->children.begin(), hwnd);
    return before;
}

HWND GetAncestor(HWND hwnd, UINT flags) noexcept {
    std::scoped_lock lock(Wm().lock);
    const WmWindow* window = FindWm(hwnd);
    if (window == nullptr) return nullptr;
    switch (flags) {
        case GA_PARENT:
            // A window without a parent reports the desktop, which is why SendSizeAndMove compares
            // the result with it.
            return window->parent ? window->parent : GetDesktopWindow();
        case GA_ROOT:
        case GA_ROOTOWNER:
            while (const WmWindow* up = FindWm(window->parent)) window = up;
            // The root is found first, and then owners are followed from there. The walk ends at a
            // window whose owner is null or not in the table.
            if (flags == GA_ROOTOWNER) {
                while (const WmWindow* up = FindWm(window->owner)) window = up;
            }
            return window->hwnd;
    }
    return nullptr;
}

int GetClassNameW(HWND hwnd, LPWSTR name, int max_count) noexcept {
    if (name == nullptr || max_count <= 0) return 0;
    const std::wstring found = platform::detail::ClassNameOf(hwnd);
    if (found.empty()) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        name[0] = L'\0';
        return 0;
    }
    // One place is kept for the terminator: "Button" with max_count 5 gives "Butt" and returns 4.
    const std::size_t count = std::min<std::size_t>(found.size(), max_count - 1);
    std::wmemcpy(name, found.data(), count);
    name[count] = L'\0';
    return static_cast<int>(count);
}
