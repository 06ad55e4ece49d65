/*
 * Draws titled panels that fold to a header strip, and a plain box, and reflows the controls laid
 * over them when some are hidden. Those controls are siblings of the panel, not its children, so
 * the panel has to move, show and hide them itself. Each entry pairs the rectangle taken at
 * initialisation with its present one, and layout works from the difference, so the controls must
 * stand at their designed places when Init runs. A click goes to the block list, which passes it
 * to its blocks; the one hit toggles or resizes, and the list then moves the blocks below it.
 * Blocks therefore need Init before they are added to a list or nested, because both steps read
 * their rectangles.
 */
#include "smart_block.h"

#include "module.h"
#include "ui_utils.h"

#include "user/draw.h"
#include "user/geometry.h"
#include "user/message.h"
#include "user/paint.h"
#include "user/resource_loaders.h"
#include "user/window.h"

#include <algorithm>
#include <climits>

namespace Orvex::TreePane {

namespace {

constexpr int kHeaderHeight = 30;
constexpr int kDefaultImageSize = 52;
constexpr int kExpandIconId = 225;
constexpr int kCollapseIconId = 226;
// Blocks below blocks: deeper chains than this are not laid out.
constexpr int kMaxDepth = 64;
// DrawEdge flags the kit draws with.
constexpr UINT kEdgeSoft = 0x1000;
constexpr UINT kEdgeMono = 0x8000;

// Converts the window's screen rectangle to the owner's client coordinates; the RECT is mapped as
// two points, its corners.
RECT RelativeTo(HWND owner, HWND window) {
    RECT rect{};
    ::GetWindowRect(window, &rect);
    MapWindowPoints(nullptr, owner, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

// Top first, then left. LayoutEntries relies on this order: whatever stood above an entry comes
// before it, so its new position is already known.
bool LessByCorner(const detail::ControlEntry& a, const detail::ControlEntry& b) {
    if (a.initial.top != b.initial.top) return a.initial.top < b.initial.top;
    return a.initial.left < b.initial.left;
}

// Moves the entries after index under the visible ones above them: each keeps its distance
// to the lowest entry above it as it was at the start.
void LayoutEntries(std::vector<detail::ControlEntry>& entries, std::size_t index, HWND owner,
                   POINT origin, bool reread) {
    // Example: A 40..60, B 70..90 and C 100..120, with B hidden. For C the lowest initial bottom
    // above is 90 and the lowest visible one is 60, so its top becomes 100 + 60 - 90 = 70, the
    // place B had.
    for (std::size_t k = index + 1; k < entries.size(); ++k) {
        detail::ControlEntry& entry = entries[k];
        bool anyAbove = false;
        int highest = INT_MIN;
        int visibleBottom = 0;
        for (std::size_t j = 0; j <= k; ++j) {
            const detail::ControlEntry& other = entries[j];
            // Compares initial rectangles, so what counts as above never changes as entries move.
            // Entries side by side overlap in height and do not push each other.
            if (other.initial.bottom > entry.initial.top) continue;
            anyAbove = true;
            highest = std::max(highest, static_cast<int>(other.initial.bottom));
            if (other.visible) {
                visibleBottom = std::max(visibleBottom, static_cast<int>(other.current.bottom));
            }
        }
        // Entries with nothing above them keep their place, even when others in the same row are
        // hidden.
        if (!anyAbove) continue;
        // When everything above is hidden visibleBottom is 0, and the sum alone could land above
        // the first entry. With A 40..60 hidden, B at 70 gives 70 + 0 - 60 = 10, which is raised
        // to 40.
        const int top = std::max(static_cast<int>(entries.front().initial.top),
                                 static_cast<int>(entry.initial.top) + visibleBottom - highest);
        // Rereading takes in a size or left edge changed since the last layout; otherwise the
        // stored rectangle is used. The top is replaced in both cases.
        RECT rect = reread ? RelativeTo(owner, entry.window) : entry.current;
        const LONG height = rect.bottom - rect.top;
        rect.top = top;
        rect.bottom = top + height;
        entry.current = rect;
        // The rectangle is relative to the owner, but the window is positioned in the owner's
        // parent, so the owner's origin is added. Hidden entries are moved too and are in place
        // when shown again.
        SetWindowPos(entry.window, nullptr, origin.x + rect.left, origin.y + rect.top, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

// The owner's new size for its entries.
SIZE FittedSize(const std::vector<detail::ControlEntry>& entries, int initialWidth,
                int initialHeight) {
    // Keeps the space below the lowest entry as it was. With an initial height of 130, a lowest
    // initial bottom of 120 and a lowest visible bottom of 90, the height becomes 130 + 90 - 120 =
    // 100. Entries must not be empty, since the fallback reads the first one; both callers make
    // sure of that.
    int lowestInitial = INT_MIN;
    int lowestVisible = INT_MIN;
    for (const detail::ControlEntry& e : entries) {
        lowestInitial = std::max(lowestInitial, static_cast<int>(e.initial.bottom));
        if (e.visible) lowestVisible = std::max(lowestVisible, static_cast<int>(e.current.bottom));
    }
    if (lowestVisible != INT_MIN) {
        return SIZE{initialWidth, initialHeight + lowestVisible - lowestInitial};
    }
    // Note: from the initial height, so that hiding the last entry shrinks by the entries'
    // extent once, whatever was hidden before it.
    return SIZE{initialWidth,
                initialHeight + static_cast<int>(entries.front().initial.top) - lowestInitial};
}

// Changes the size only; a negative height is raised to 0.
void Resize(HWND window, SIZE size) {
    SetWindowPos(window, nullptr, 0, 0, size.cx, std::max<LONG>(size.cy, 0),
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Top left corner of the window in its parent's client coordinates, the base for placing sibling
// controls.
POINT OriginOf(HWND window) {
    RECT rect = RelativeTo(::GetParent(window), window);
    return POINT{rect.left, rect.top};
}

}  // namespace

namespace detail {

// Finds the controls by geometry: a sibling belongs to the owner when its top left corner lies in
// the owner's client area, even if the rest sticks out.
std::vector<ControlEntry> CollectControls(HWND owner) {
    struct Search {
        HWND owner;
        HWND parent;
        RECT client;
        std::vector<ControlEntry> found;
    } search{owner, ::GetParent(owner), {}, {}};
    ::GetClientRect(owner, &search.client);
    EnumChildWindows(
        search.parent,
        [](HWND window, LPARAM data) -> BOOL {
            auto* s = reinterpret_cast<Search*>(data);
            // EnumChildWindows also visits deeper descendants; only direct children of the shared
            // parent are kept, so the inner windows of a compound control are not moved
            // separately.
            if (window == s->owner || ::GetParent(window) != s->parent) return TRUE;
            const RECT rect = RelativeTo(s->owner, window);
            if (rect.left < s->client.left || rect.left >= s->client.right ||
                rect.top < s->client.top || rect.top >= s->client.bottom) {
                return TRUE;
            }
            // Each entry starts as visible, whatever the window's present state; hiding one for
            // good goes through ShowControl.
            ControlEntry entry{window, rect, rect, true};
            const auto at = std::lower_bound(s->found.begin(), s->found.end(), entry, LessByCorner);
            s->found.insert(at, entry);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    // A member of a local struct is not moved out implicitly on return, so without the move the
    // vector would be copied.
    return std::move(search.found);
}

}  // namespace detail

// --- block list ---

void CSmartBlockList::Add(CSmartBlock* block) {
    // Records, in both directions, which blocks lie above and below the new one, with the smallest
    // distance upwards as the gap Layout later restores. A collapsed block counts with its header
    // height only, so its state when added affects the gap recorded.
    if (block == nullptr || block->m_hWnd == nullptr) return;
    Neighbours& mine = blocks_[block];
    // Adding a block again starts its own record afresh.
    mine = Neighbours{};
    block->GetWindowRect(&mine.added);
    const RECT added = mine.added;
    for (auto& [other, theirs] : blocks_) {
        if (other == block) continue;
        RECT rect{};
        other->GetWindowRect(&rect);
        // Only blocks whose horizontal ranges overlap or touch are related; separate columns move
        // independently.
        if (!(added.right >= rect.left && rect.right >= added.left)) continue;
        // Both comparisons are strict, so blocks that touch or overlap vertically get no relation,
        // and a recorded gap is at least 1. That leaves 0 free to mean that no gap is recorded
        // yet.
        if (rect.bottom < added.top) {
            mine.above.insert(other);
            theirs.below.insert(block);
            const int gap = added.top - rect.bottom;
            if (mine.gap == 0 || gap < mine.gap) mine.gap = gap;
        } else if (added.bottom < rect.top) {
            mine.below.insert(other);
            theirs.above.insert(block);
            const int gap = rect.top - added.bottom;
            if (theirs.gap == 0 || gap < theirs.gap) theirs.gap = gap;
        }
    }
    Layout(block, true, 0);
}

// Lowest bottom edge in screen coordinates, with collapsed blocks ending at their header; 0 for an
// empty list.
int CSmartBlockList::GetBottom() const {
    int bottom = 0;
    for (const auto& [block, neighbours] : blocks_) {
        RECT rect{};
        block->GetWindowRect(&rect);
        bottom = std::max(bottom, static_cast<int>(rect.bottom));
    }
    return bottom;
}

int CSmartBlockList::GetRight() const {
    int right = 0;
    for (const auto& [block, neighbours] : blocks_) {
        RECT rect{};
        block->GetWindowRect(&rect);
        right = std::max(right, static_cast<int>(rect.right));
    }
    return right;
}

bool CSmartBlockList::HitHover(int x, int y) {
    for (const auto& [block, neighbours] : blocks_) {
        if (block->HitHover(x, y)) return true;
    }
    return false;
}

bool CSmartBlockList::HitClick(int x, int y) {
    for (const auto& [block, neighbours] : blocks_) {
        // At most one block takes the click. Its height may have changed, so the blocks directly
        // below are laid out again, and each passes the move on to those below it.
        if (!block->HitClick(x, y)) continue;
        for (CSmartBlock* below : neighbours.below) Layout(below, false, 0);
        return true;
    }
    return false;
}

// Null lays out every block; a block that is not in the list is ignored.
void CSmartBlockList::LayoutAll(CSmartBlock* block) {
    if (block != nullptr) {
        if (blocks_.count(block) != 0) Layout(block, true, 0);
        return;
    }
    for (const auto& [each, neighbours] : blocks_) Layout(each, true, 0);
}

// Moves a block so that its distance to the nearest block above equals the recorded gap, then
// follows the chain downwards.
void CSmartBlockList::Layout(CSmartBlock* block, bool force, int depth) {
    if (depth > kMaxDepth) return;
    const auto found = blocks_.find(block);
    if (found == blocks_.end()) return;
    const Neighbours& neighbours = found->second;
    RECT rect{};
    block->GetWindowRect(&rect);
    int present = 0;
    for (CSmartBlock* above : neighbours.above) {
        RECT upper{};
        above->GetWindowRect(&upper);
        const int gap = rect.top - upper.bottom;
        if (present == 0 || gap < present) present = gap;
    }
    // The chain ends at a block already at its distance. Force goes on regardless, so the blocks
    // below are checked even when this one need not move.
    if (present == neighbours.gap && !force) return;
    // Example: the gap is 10, the block's top is 310 and the one above shrinks from bottom 300 to
    // 130. The present distance is 180, so the new top is 310 + 10 - 180 = 140.
    block->MoveTo(POINT{rect.left, rect.top + neighbours.gap - present});
    for (CSmartBlock* below : neighbours.below) Layout(below, false, depth + 1);
}

// --- block ---

CSmartBlock::CSmartBlock()
    : expandIcon_(LoadIconW(GetResourceInstance(), MAKEINTRESOURCEW(kExpandIconId))),
      collapseIcon_(LoadIconW(GetResourceInstance(), MAKEINTRESOURCEW(kCollapseIconId))),
      handCursor_(LoadCursorW(nullptr, IDC_HAND)) {}

// Only the caption font is owned here: icons from LoadIconW and the cursor are shared resources,
// and the parent's font belongs to the parent.
CSmartBlock::~CSmartBlock() {
    if (captionFont_ != nullptr) DeleteObject(captionFont_);
}

// Takes the present client size and control positions as the reference for later layouts. Without
// a window only the icon, its size and the collapsible flag are stored.
void CSmartBlock::Init(LPCWSTR caption, bool collapsible, bool collapsed, HICON icon,
                       int iconSize) {
    icon_ = icon;
    iconSize_ = iconSize;
    collapsible_ = collapsible;
    if (m_hWnd == nullptr) return;
    if (caption != nullptr) {
        caption_ = caption;
    } else {
        // A null caption means the window's own text, cut at 256 characters.
        wchar_t text[257] = {};
        const int length = GetWindowTextW(m_hWnd, text, 257);
        caption_.assign(text, static_cast<std::size_t>(std::max(length, 0)));
    }
    RECT client{};
    ::GetClientRect(m_hWnd, &client);
    PlaceGradient(client);
    initialWidth_ = client.right - client.left;
    initialHeight_ = client.bottom - client.top;
    parentFont_ = reinterpret_cast<HFONT>(::SendMessageW(::GetParent(m_hWnd), WM_GETFONT, 0, 0));
    if (captionFont_ != nullptr) DeleteObject(captionFont_);
    captionFont_ = CreateDerivedFont(parentFont_, 600, false, 0, nullptr);
    controls_ = detail::CollectControls(m_hWnd);
    // The state is 1 for expanded and 2 for collapsed; painting and moving do nothing while it is
    // 0.
    state_ = collapsed ? 2 : 1;
    ShowEntries();
}

// Two stacked bands of 15 pixels form the header: vertices 0 and 1 run from edge to middle colour,
// 2 and 3 back again. TRIVERTEX channels have 16 bits, so 0xC0 becomes 0xC000.
void CSmartBlock::PlaceGradient(const RECT& client) {
    const auto channel = [](BYTE value) { return static_cast<USHORT>(value << 8); };
    const COLORREF edge = RGB(255, 255, 255);
    const COLORREF middle = RGB(0xC0, 0xC0, 0xC0);
    const auto vertex = [&](LONG x, LONG y, COLORREF color) {
        return TRIVERTEX{
            x, y, channel(GetRValue(color)), channel(GetGValue(color)), channel(GetBValue(color)),
            0};
    };
    vertices_[0] = vertex(client.left, client.top, edge);
    vertices_[1] = vertex(client.right, client.top + 15, middle);
    vertices_[2] = vertex(client.left, client.top + 15, middle);
    vertices_[3] = vertex(client.right, client.top + kHeaderHeight, edge);
}

// Changes colours only, not coordinates. Init places the gradient with its default colours, so
// custom ones must be set after it.
void CSmartBlock::SetGradientColors(COLORREF edge, COLORREF middle) {
    const auto set = [](TRIVERTEX& v, COLORREF color) {
        v.Red = static_cast<USHORT>(GetRValue(color) << 8);
        v.Green = static_cast<USHORT>(GetGValue(color) << 8);
        v.Blue = static_cast<USHORT>(GetBValue(color) << 8);
    };
    set(vertices_[0], edge);
    set(vertices_[3], edge);
    set(vertices_[1], middle);
    set(vertices_[2], middle);
    if (m_hWnd != nullptr) InvalidateRect(m_hWnd, nullptr, FALSE);
}

void CSmartBlock::SetImage(std::shared_ptr<Gdiplus::Image> image, int size) {
    // An image given without a size reserves the default width of 52; no image reserves none.
    if (image != nullptr && size == 0) size = kDefaultImageSize;
    const int newSize = image != nullptr ? size : 0;
    if (image == image_ && newSize == iconSize_) return;
    // The old image's area is what must be repainted; the new one is measured only when there was
    // none. iconSize_ still holds the old value here, which matches where the old image was drawn.
    Gdiplus::Image* measured = image_ != nullptr ? image_.get() : image.get();
    if (m_hWnd != nullptr && measured != nullptr) {
        const int width = static_cast<int>(measured->GetWidth());
        const int height = static_cast<int>(measured->GetHeight());
        const int x = (iconSize_ - width) / 2 + 5;
        RECT inBlock{x, 0, x + width, kHeaderHeight};
        InvalidateRect(m_hWnd, &inBlock, FALSE);
        // An image taller than the header reaches beyond the block, so the parent's area needs
        // repainting as well.
        const POINT origin = OriginInParent();
        const int y = (kHeaderHeight - height) / 2 + origin.y;
        RECT inParent{x + origin.x, y, x + origin.x + width, y + width};
        InvalidateRect(::GetParent(m_hWnd), &inParent, FALSE);
    }
    image_ = std::move(image);
    if (newSize != iconSize_) {
        iconSize_ = newSize;
        if (m_hWnd != nullptr) InvalidateRect(m_hWnd, nullptr, FALSE);
    }
}

// Draws the image on the parent's DC at the same spot as OnPaint, shifted by the block's origin,
// so the two parts join. An image 52 high starts at (30 - 52) / 2 = -11, that is 11 pixels above
// the block.
void CSmartBlock::PaintImageOnParent(HDC dc) {
    if (image_ == nullptr || !visible_ || m_hWnd == nullptr || dc == nullptr) return;
    const POINT origin = OriginInParent();
    Gdiplus::Graphics graphics(dc);
    const int width = static_cast<int>(image_->GetWidth());
    const int height = static_cast<int>(image_->GetHeight());
    DrawImageCompat(graphics, image_.get(), origin.x + (iconSize_ - width) / 2 + 5,
                    origin.y + (kHeaderHeight - height) / 2);
}

POINT CSmartBlock::OriginInParent() const { return OriginOf(m_hWnd); }

bool CSmartBlock::ShowControl(std::size_t index, bool show) {
    if (index >= controls_.size() || controls_[index].visible == show) return false;
    // The flag holds what the caller asked for, apart from whether the window shows now: in a
    // collapsed or hidden block the control stays hidden and appears on expanding. Blocks below
    // this one are not moved here; LayoutAll of their list does that.
    controls_[index].visible = show;
    ::ShowWindow(controls_[index].window, show && state_ == 1 && visible_ ? SW_SHOW : SW_HIDE);
    LayoutAfter(index);
    return true;
}

bool CSmartBlock::ShowControls(std::size_t first, std::size_t last, bool show) {
    bool changed = false;
    for (std::size_t i = first; i <= last && i < controls_.size(); ++i) {
        // ShowControl stands first so that it runs for every index; the other way round, the first
        // change would skip the rest. The last index is included.
        changed = ShowControl(i, show) || changed;
    }
    return changed;
}

bool CSmartBlock::ShowControlByHandle(HWND window, bool show) {
    for (std::size_t i = 0; i < controls_.size(); ++i) {
        if (controls_[i].window == window) return ShowControl(i, show);
    }
    return false;
}

// For a control the caller has moved or resized: its present rectangle is read again and the
// entries after it follow. The initial rectangle stays the reference.
void CSmartBlock::UpdateControl(std::size_t index) {
    if (index >= controls_.size() || m_hWnd == nullptr) return;
    controls_[index].current = RelativeTo(m_hWnd, controls_[index].window);
    LayoutAfter(index);
}

void CSmartBlock::UpdateControlByHandle(HWND window) {
    for (std::size_t i = 0; i < controls_.size(); ++i) {
        if (controls_[i].window == window) return UpdateControl(i);
    }
}

// Later entries shift down by one, so indexes held by callers change. Nothing is laid out again.
void CSmartBlock::RemoveControl(HWND window) {
    controls_.erase(
        std::remove_if(controls_.begin(), controls_.end(),
                       [window](const detail::ControlEntry& e) { return e.window == window; }),
        controls_.end());
}

// Leaves the visible flags alone, so showing again brings back only the controls that were not
// hidden individually.
void CSmartBlock::ShowAll(bool show) {
    for (const detail::ControlEntry& e : controls_) {
        ::ShowWindow(e.window, show && e.visible ? SW_SHOW : SW_HIDE);
    }
}

void CSmartBlock::FitHeight() {
    if (controls_.empty() || m_hWnd == nullptr) return;
    ResizeToControls();
}

void CSmartBlock::LayoutAfter(std::size_t index) {
    if (m_hWnd == nullptr) return;
    LayoutEntries(controls_, index, m_hWnd, OriginInParent(), true);
    ResizeToControls();
}

void CSmartBlock::ResizeToControls() {
    if (controls_.empty()) return;
    Resize(m_hWnd, FittedSize(controls_, initialWidth_, initialHeight_));
}

void CSmartBlock::ShowEntries() {
    for (const detail::ControlEntry& e : controls_) {
        ::ShowWindow(e.window, state_ == 1 && visible_ && e.visible ? SW_SHOW : SW_HIDE);
    }
}

void CSmartBlock::AddNestedBlock(CSmartBlock* block) {
    if (block == nullptr || m_hWnd == nullptr) return;
    nested_.Add(block);
    // Both blocks' controls share one parent, so this block may have collected the nested one's
    // controls too. They are dropped here so that only the nested block moves them; its own window
    // stays an entry and carries them along.
    for (const detail::ControlEntry& e : block->controls()) RemoveControl(e.window);
    RECT mine{};
    ::GetWindowRect(m_hWnd, &mine);
    RECT theirs{};
    block->GetWindowRect(&theirs);
    // Keeps the smallest distance from a nested block's bottom to this one's. With this bottom at
    // 400 and nested bottoms at 200 and 385, the margin is 15.
    const int margin = mine.bottom - theirs.bottom;
    if (bottomMargin_ == 0 || margin < bottomMargin_) bottomMargin_ = margin;
}

void CSmartBlock::GetWindowRect(RECT* rect) const {
    if (rect == nullptr) return;
    *rect = RECT{};
    if (m_hWnd == nullptr) return;
    ::GetWindowRect(m_hWnd, rect);
    // Collapsing does not resize the window; only the rectangle reported here ends at the header,
    // and the list lays out by it.
    if (state_ == 2) rect->bottom = rect->top + kHeaderHeight;
}

// Takes screen coordinates, as GetWindowRect reports them. The controls follow through
// OnPosChanging.
void CSmartBlock::MoveTo(POINT point) {
    if (m_hWnd == nullptr) return;
    ScreenToClient(::GetParent(m_hWnd), &point);
    SetWindowPos(m_hWnd, nullptr, point.x, point.y, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Takes screen coordinates; the window must exist, which the callers check.
bool CSmartBlock::InHeader(int x, int y) const {
    POINT point{x, y};
    ScreenToClient(m_hWnd, &point);
    RECT client{};
    ::GetClientRect(m_hWnd, &client);
    return !(point.x < 0 || point.y < 0 || point.x > client.right || point.y > kHeaderHeight);
}

void CSmartBlock::SetHover(bool hover) {
    if (hover_ == hover) return;
    hover_ = hover;
    InvalidateRect(m_hWnd, nullptr, FALSE);
}

bool CSmartBlock::HitHover(int x, int y) {
    if (m_hWnd == nullptr) return false;
    // Nested blocks update their own hover state first; their result does not count, as this block
    // answers for its own header only.
    nested_.HitHover(x, y);
    if (!InHeader(x, y)) {
        SetHover(false);
        return false;
    }
    SetHover(true);
    SetCursor(handCursor_);
    return true;
}

bool CSmartBlock::HitClick(int x, int y) {
    if (m_hWnd == nullptr || !visible_) return false;
    // Nested blocks get the click first. When one toggles, this block's bottom is set to the
    // lowest nested bottom plus the margin: 330 + 15 = 345. Returning true lets the containing
    // list move the blocks below.
    if (nested_.HitClick(x, y)) {
        RECT rect{};
        ::GetWindowRect(m_hWnd, &rect);
        const int bottom = nested_.GetBottom() + bottomMargin_;
        if (rect.bottom != bottom) {
            Resize(m_hWnd, SIZE{rect.right - rect.left, bottom - rect.top});
        }
        return true;
    }
    if (!InHeader(x, y)) return false;
    state_ = state_ == 1 ? 2 : 1;
    ShowEntries();
    InvalidateRect(m_hWnd, nullptr, FALSE);
    return true;
}

LRESULT CSmartBlock::OnPaint(UINT, WPARAM, LPARAM, BOOL&) {
    PAINTSTRUCT paint{};
    const HDC dc = BeginPaint(m_hWnd, &paint);
    if (dc == nullptr) return 0;
    if (state_ == 0) {
        // EndPaint is needed even with nothing drawn: BeginPaint and EndPaint validate the area,
        // and without them WM_PAINT would keep coming.
        EndPaint(m_hWnd, &paint);
        return 0;
    }
    RECT client{};
    ::GetClientRect(m_hWnd, &client);
    // Everything is drawn into a memory bitmap and copied once at the end, which avoids flicker.
    const HDC memory = CreateCompatibleDC(dc);
    const HBITMAP bitmap = CreateCompatibleBitmap(dc, client.right, client.bottom);
    const HGDIOBJ previousBitmap = SelectObject(memory, bitmap);

    FillRect(memory, &client, reinterpret_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    GRADIENT_RECT bands[2] = {{0, 1}, {2, 3}};
    GradientFill(memory, vertices_, 4, bands, 2, GRADIENT_FILL_RECT_V);

    // The caption starts after the image column: at 62 for a size of 52, at 10 without an icon or
    // image.
    const int captionX = (icon_ != nullptr || image_ != nullptr) ? iconSize_ + 10 : 10;
    SetBkMode(memory, TRANSPARENT);
    SetTextColor(memory, captionColor_);
    const HGDIOBJ previousFont =
        captionFont_ != nullptr ? SelectObject(memory, captionFont_) : nullptr;
    TextOutW(memory, captionX, 8, caption_.c_str(), static_cast<int>(caption_.size()));
    if (previousFont != nullptr) SelectObject(memory, previousFont);

    if (collapsible_) {
        DrawIconEx(memory, client.right - 20, 4, state_ == 1 ? expandIcon_ : collapseIcon_, 16, 16,
                   0, nullptr, DI_NORMAL);
        if (hover_) {
            RECT button{client.right - 20, client.top + 3, client.right - 3, client.top + 27};
            DrawEdge(memory, &button, BDR_RAISEDOUTER, BF_RECT | kEdgeMono);
        }
    }
    if (state_ == 1 && frame_) {
        RECT whole = client;
        DrawEdge(memory, &whole, EDGE_BUMP, BF_RECT | BF_FLAT | kEdgeSoft);
    }
    RECT header{client.left, client.top, client.right, client.top + kHeaderHeight};
    DrawEdge(memory, &header, EDGE_BUMP, BF_RECT | BF_FLAT | kEdgeSoft);

    if (icon_ != nullptr) {
        DrawIconEx(memory, 5, (kHeaderHeight - iconSize_) / 2 + 1, icon_, iconSize_, iconSize_, 0,
                   nullptr, DI_NORMAL);
    } else if (image_ != nullptr) {
        // The Graphics object ends with this branch, so its drawing is complete before the bitmap
        // is copied and the DC deleted.
        Gdiplus::Graphics graphics(memory);
        const int width = static_cast<int>(image_->GetWidth());
        const int height = static_cast<int>(image_->GetHeight());
        DrawImageCompat(graphics, image_.get(), (iconSize_ - width) / 2 + 5,
                        (kHeaderHeight - height) / 2);
    }

    BitBlt(dc, 0, 0, client.right, client.bottom, memory, 0, 0, SRCCOPY);
    // A bitmap cannot be deleted while selected into a DC, so the previous one goes back first.
    SelectObject(memory, previousBitmap);
    DeleteObject(bitmap);
    DeleteDC(memory);
    EndPaint(m_hWnd, &paint);
    return 0;
}

// Reports the background as erased, since OnPaint covers the whole client area.
LRESULT CSmartBlock::OnEraseBackground(UINT, WPARAM, LPARAM, BOOL&) { return 1; }

// Carries the controls along, as siblings do not move with the block. The new position is already
// in parent coordinates, and each control's offset is added to it. Leaving the message unhandled
// lets default processing continue.
LRESULT CSmartBlock::OnPosChanging(UINT, WPARAM, LPARAM lparam, BOOL& handled) {
    handled = FALSE;
    const auto* position = reinterpret_cast<const WINDOWPOS*>(lparam);
    if (position == nullptr || (position->flags & SWP_NOMOVE) != 0 || state_ == 0) return 0;
    for (const detail::ControlEntry& e : controls_) {
        SetWindowPos(e.window, nullptr, position->x + e.current.left, position->y + e.current.top,
                     0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    return 0;
}

// Hiding the block does not hide its sibling controls, so they are switched here. This also serves
// nested blocks, whose windows are shown and hidden as entries of the outer one.
LRESULT CSmartBlock::OnShowWindow(UINT, WPARAM wparam, LPARAM, BOOL& handled) {
    handled = FALSE;
    visible_ = wparam != 0;
    if (state_ != 0) ShowEntries();
    return 0;
}

LRESULT CSmartBlock::OnSettingChange(UINT, WPARAM, LPARAM, BOOL&) { return 0; }

// --- group box ---

void CSmartGroupBox::Init() {
    if (m_hWnd == nullptr) return;
    RECT client{};
    ::GetClientRect(m_hWnd, &client);
    initialWidth_ = client.right - client.left;
    initialHeight_ = client.bottom - client.top;
    controls_ = detail::CollectControls(m_hWnd);
}

// Unlike a block, the box has no collapsed state, so the flag alone decides. Layout uses the
// stored rectangles, so a control resized after Init is still placed by its earlier size.
bool CSmartGroupBox::ShowControl(std::size_t index, bool show) {
    if (m_hWnd == nullptr || index >= controls_.size() || controls_[index].visible == show) {
        return false;
    }
    controls_[index].visible = show;
    ::ShowWindow(controls_[index].window, show ? SW_SHOW : SW_HIDE);
    LayoutEntries(controls_, index, m_hWnd, OriginOf(m_hWnd), false);
    Resize(m_hWnd, FittedSize(controls_, initialWidth_, initialHeight_));
    return true;
}

bool CSmartGroupBox::ShowControls(std::size_t first, std::size_t last, bool show) {
    bool changed = false;
    for (std::size_t i = first; i <= last && i < controls_.size(); ++i) {
        changed = ShowControl(i, show) || changed;
    }
    return changed;
}

bool CSmartGroupBox::ShowControlByHandle(HWND window, bool show) {
    for (std::size_t i = 0; i < controls_.size(); ++i) {
        if (controls_[i].window == window) return ShowControl(i, show);
    }
    return false;
}

}  // namespace Orvex::TreePane
