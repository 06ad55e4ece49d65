// The tree view: a model of items keyed by handle, laid out in rows of the visible items; the
// messages, input and painting work on it and notify the parent as the control documents.
#include "controls/tree_view.h"

#include "ui/control_base.h"

#include "controls/controls_internal.h"
#include "user/controls.h"
#include "user/draw.h"
#include "user/focus.h"
#include "user/geometry.h"
#include "user/input.h"
#include "user/message.h"
#include "user/paint.h"

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace platform::ui {
namespace {

constexpr int kDefaultIndent = 19;
// The width reserved for a state image and for an icon, whatever the size of the images in the
// lists. It also sets the least automatic row height.
constexpr int kImageSize = 16;
constexpr int kLabelPad = 2;
// The state bits an item keeps itself. Selection and drop highlight are left out because they
// follow from Tree::caret and Tree::drop, which lets one item at most hold each of them.
constexpr UINT kStoredStates = TVIS_BOLD | TVIS_CUT | TVIS_EXPANDED | TVIS_EXPANDEDONCE |
                               TVIS_EXPANDPARTIAL | TVIS_OVERLAYMASK | TVIS_STATEIMAGEMASK;

// One node of the tree. Tree::items owns it, while parent, children, roots, caret, drop and
// editing are plain pointers that must be cleared or moved before it is freed.
struct Item {
    // The number handed out as the HTREEITEM and the key in Tree::items.
    ULONG_PTR id = 0;
    Item* parent = nullptr;  // null for a top-level item
    std::vector<Item*> children;
    std::wstring text;
    // When set, text is empty and TextOf asks the parent for the label each time it is needed.
    bool text_callback = false;
    int image = 0;
    int selected_image = 0;
    int children_flag = 0;  // cChildren as set: 0, 1 or I_CHILDRENCALLBACK
    UINT state = 0;         // the stored bits of kStoredStates
    LPARAM param = 0;
    mutable std::size_t place = 0;  // its index among its siblings when last known
};

// The state of one tree window, reached from its window procedure and from the label edit's.
struct Tree {
    // Items sit behind unique_ptr, so their addresses stay fixed while the map changes and the raw
    // links between them hold.
    std::map<ULONG_PTR, std::unique_ptr<Item>> items;
    std::vector<Item*> roots;
    // Counting from 1 keeps 0 free for the null handle. The counter only goes up, so the handle of
    // a deleted item does not come to name a newer one.
    ULONG_PTR next_id = 1;
    Item* caret = nullptr;
    Item* drop = nullptr;
    // An index into what Rows returns, not an item. Whatever shortens the rows has to bring it
    // back into range.
    std::size_t top = 0;  // the first visible row
    int indent = kDefaultIndent;
    int item_height = 0;  // 0: from the font
    // Image lists are kept as the caller gave them; the tree draws from them and does not destroy
    // them.
    HIMAGELIST normal = nullptr;
    HIMAGELIST state_images = nullptr;
    // CLR_INVALID stands for the system colour, which is looked up at painting time.
    COLORREF back = CLR_INVALID;
    COLORREF fore = CLR_INVALID;
    HFONT font = nullptr;
    int version = 0;
    // BeginEdit sets edit and editing together and EndEdit clears both.
    HWND edit = nullptr;
    Item* editing = nullptr;
    bool ending = false;  // the edit is being ended: its focus loss must not end it again
};

// Handles are numbers rather than addresses, so a stale or invented one can be looked up without
// being dereferenced.
HTREEITEM HandleOf(const Item* item) {
    return item != nullptr ? reinterpret_cast<HTREEITEM>(item->id) : nullptr;
}

// Null, unknown and deleted handles, as well as special values such as TVI_ROOT, give null.
Item* Find(Tree& t, HTREEITEM handle) {
    const auto it = t.items.find(reinterpret_cast<ULONG_PTR>(handle));
    return it != t.items.end() ? it->second.get() : nullptr;
}

DWORD Style(HWND hwnd) { return static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE)); }

// Top-level items have no parent node, so their list is the one in the tree. The result is a
// reference, through which Delete erases.
std::vector<Item*>& SiblingsOf(Tree& t, Item* item) {
    return item->parent != nullptr ? item->parent->children : t.roots;
}

// Gives list.size() when the item is absent. Applied to Rows, that means the item is hidden under
// a closed ancestor.
std::size_t IndexIn(const std::vector<Item*>& list, const Item* item) {
    return static_cast<std::size_t>(std::find(list.begin(), list.end(), item) - list.begin());
}

// The item's index among its siblings: the known place while it holds, else a search that
// renumbers the list, so that walking the siblings one by one stays linear.
std::size_t PlaceIn(const std::vector<Item*>& siblings, const Item* item) {
    // The stored place is a hint that is checked against the list before use. Inserting, erasing
    // and sorting may therefore leave it stale: after an insertion at 0 the old items are off by
    // one until a lookup misses and renumbers them.
    if (item != nullptr && item->place < siblings.size() && siblings[item->place] == item)
        return item->place;
    // A null item, or one from another list, matches nothing and yields the list's size.
    std::size_t found = siblings.size();
    for (std::size_t i = 0; i < siblings.size(); ++i) {
        siblings[i]->place = i;
        if (siblings[i] == item) found = i;
    }
    return found;
}

// This reads the bit alone; an item can be marked expanded while it has no children.
bool Expanded(const Item* item) { return (item->state & TVIS_EXPANDED) != 0; }
// A non-zero children_flag, I_CHILDRENCALLBACK included, counts as having children, so an item can
// show a button before its children are inserted.
bool HasChildren(const Item* item) { return !item->children.empty() || item->children_flag != 0; }

// The items shown, in row order.
std::vector<Item*> Rows(const Tree& t) {
    std::vector<Item*> rows;
    // A depth-first walk with its own stack: each entry is a sibling list and the next index in
    // it. Deep trees thus cost heap rather than call stack.
    std::vector<std::pair<const std::vector<Item*>*, std::size_t>> stack{{&t.roots, 0}};
    while (!stack.empty()) {
        auto& [list, at] = stack.back();
        if (at >= list->size()) {
            stack.pop_back();
            continue;
        }
        // The index advances before any push, because push_back may move the stack's storage and
        // leave list and at dangling. Neither is used after the push.
        Item* item = (*list)[at++];
        rows.push_back(item);
        // The children go on top of the stack and so come before the remaining siblings: roots A
        // and D, with A open over B and C, give A, B, C, D.
        if (Expanded(item) && !item->children.empty()) stack.push_back({&item->children, 0});
    }
    return rows;
}

// Top-level items are at level 0.
int Level(const Item* item) {
    int level = 0;
    for (const Item* p = item->parent; p != nullptr; p = p->parent) ++level;
    return level;
}

std::wstring TextOf(HWND hwnd, Item* item);

// A height set by message wins. Otherwise the font is measured on each call, so a new font takes
// effect without any cached value to reset.
int ItemHeight(HWND hwnd, const Tree& t) {
    if (t.item_height > 0) return t.item_height;
    const HDC hdc = GetDC(hwnd);
    SelectControlFont(hwnd, hdc, t.font);
    TEXTMETRICW metrics{};
    GetTextMetricsW(hdc, &metrics);
    ReleaseDC(hwnd, hdc);
    // Text height plus 3, but no less than 17 so that a 16-pixel image fits. A text height of 13
    // gives 17, and one of 20 gives 23.
    return std::max<int>(metrics.tmHeight + 3, kImageSize + 1);
}

int StateImageOf(HWND hwnd, const Item* item) {
    // Bits 12 to 15 of the state hold a one-based index; 0 means no state image.
    const int index = static_cast<int>((item->state & TVIS_STATEIMAGEMASK) >> 12);
    // With checkboxes an item without an index counts as unchecked, which also covers items
    // inserted before the style was set.
    if (index == 0 && (Style(hwnd) & TVS_CHECKBOXES)) return 1;
    return index;
}

// Where the parts of a row lie, in client coordinates.
struct RowLayout {
    // Rows scrolled off above have negative values here.
    int top = 0, bottom = 0;
    int button_left = 0;  // the button's cell: [button_left, state_left)
    int state_left = 0, icon_left = 0, label_left = 0, label_right = 0;
};

// Computes the cells of one row from left to right. HitTest, Paint, BeginEdit and TVM_GETITEMRECT
// share it, so what is drawn and what is hit agree. Measuring a callback label sends a
// notification to the parent.
RowLayout LayOut(HWND hwnd, Tree& t, Item* item, std::size_t row, HDC hdc) {
    RowLayout l;
    const int height = ItemHeight(hwnd, t);
    // The subtraction is unsigned, so rows above the top give 0 here and get their negative offset
    // from the next line. With top 5 and height 17, row 7 starts at 34 and row 3 at -34.
    l.top = static_cast<int>(row - std::min(row, t.top)) * height;
    if (row < t.top) l.top = -static_cast<int>(t.top - row) * height;
    l.bottom = l.top + height;
    const DWORD style = Style(hwnd);
    // Top-level items get a button cell when TVS_LINESATROOT is joined by buttons or lines. Every
    // level then shifts right by one indent.
    const bool root_buttons =
        (style & TVS_LINESATROOT) && (style & (TVS_HASBUTTONS | TVS_HASLINES));
    const int level = Level(item) + (root_buttons ? 1 : 0);
    l.state_left = level * t.indent;
    // Without that shift a top-level item has its button cell at minus one indent, which is how
    // Paint knows to draw no button.
    l.button_left = l.state_left - t.indent;
    int x = l.state_left;
    // Missing parts take no width, so neighbouring edges coincide. At level 1 with root buttons,
    // indent 19, a checkbox and an icon list, state_left is 38, icon_left 54 and label_left 71.
    if (StateImageOf(hwnd, item) != 0) x += kImageSize;
    l.icon_left = x;
    if (t.normal != nullptr) x += kImageSize + 1;
    l.label_left = x;
    // The label must be measured in the font it is painted with, so the font is selected even if
    // the caller had another one in the device context.
    SelectControlFont(hwnd, hdc, t.font);
    const std::wstring text = TextOf(hwnd, item);
    SIZE size{};
    GetTextExtentPoint32W(hdc, text.c_str(), static_cast<int>(text.size()), &size);
    l.label_right = x + size.cx + 2 * kLabelPad;
    return l;
}

// TVN_GETDISPINFOW for what the parent keeps; the text, or the stored one.
std::wstring TextOf(HWND hwnd, Item* item) {
    if (!item->text_callback) return item->text;
    NMTVDISPINFOW info{};
    // Zeroed, so a parent that does not answer leaves an empty label.
    wchar_t buffer[260] = {};
    info.item.mask = TVIF_TEXT;
    info.item.hItem = HandleOf(item);
    info.item.state = item->state;
    // The parent's own value travels along, letting it find its data without asking for the item
    // first.
    info.item.lParam = item->param;
    info.item.pszText = buffer;
    info.item.cchTextMax = 260;
    SendNotify(hwnd, TVN_GETDISPINFOW, info.hdr);
    if (info.item.pszText == nullptr) return {};
    // The parent may point at its own buffer: read no further than the first NUL.
    return std::wstring(info.item.pszText, info.item.pszText == buffer ? wcsnlen(buffer, 259)
                                                                       : wcslen(info.item.pszText));
}

// Writes the fields named in mask and leaves the others in out alone. The get messages and the
// notifications both read items through it.
void Fill(TVITEMW& out, HWND hwnd, Tree& t, Item* item, UINT mask) {
    out.hItem = HandleOf(item);
    if (mask & TVIF_STATE) {
        UINT state = item->state;
        // Selection and drop highlight are added here because ApplyItem does not store them.
        if (item == t.caret) state |= TVIS_SELECTED;
        if (item == t.drop) state |= TVIS_DROPHILITED;
        // The same default as in StateImageOf, so callers read the index that is painted.
        if ((state & TVIS_STATEIMAGEMASK) == 0 && (Style(hwnd) & TVS_CHECKBOXES))
            state |= INDEXTOSTATEIMAGEMASK(1);
        // A zero stateMask is taken as a request for all bits.
        out.state = state & (out.stateMask != 0 ? out.stateMask : 0xFFFFFFFF);
    }
    if (mask & TVIF_IMAGE) out.iImage = item->image;
    if (mask & TVIF_SELECTEDIMAGE) out.iSelectedImage = item->selected_image;
    if (mask & TVIF_PARAM) out.lParam = item->param;
    if (mask & TVIF_CHILDREN) {
        // The callback value is tested first, since HasChildren would turn it into 1. Otherwise
        // real children or a set flag give 1.
        out.cChildren = item->children_flag == I_CHILDRENCALLBACK ? I_CHILDRENCALLBACK
                        : HasChildren(item)                       ? 1
                                                                  : 0;
    }
    // The size is checked before 1 is taken from it, so the unsigned subtraction cannot wrap. The
    // copy is cut to fit: with room for 5, "Folder" becomes "Fold" and a NUL.
    if ((mask & TVIF_TEXT) && out.pszText != nullptr && out.cchTextMax > 0) {
        const std::wstring text = TextOf(hwnd, item);
        const std::size_t count =
            std::min<std::size_t>(text.size(), static_cast<std::size_t>(out.cchTextMax) - 1);
        std::wmemcpy(out.pszText, text.data(), count);
        out.pszText[count] = L'\0';
    }
}

// A snapshot for notifications, without text. For a null item it is all zero, which tells the
// parent that there is no old or no new selection.
TVITEMW Brief(HWND hwnd, Tree& t, Item* item) {
    TVITEMW out{};
    if (item == nullptr) return out;
    out.mask = TVIF_HANDLE | TVIF_STATE | TVIF_PARAM;
    Fill(out, hwnd, t, item, TVIF_STATE | TVIF_PARAM);
    return out;
}

void Invalidate(HWND hwnd) { InvalidateRect(hwnd, nullptr, TRUE); }

// Declared ahead because the calls form a ring: EnsureVisible opens ancestors with Expand, and
// Expand may call Select, which calls EnsureVisible.
bool Expand(HWND hwnd, Tree& t, Item* item, WPARAM code, bool by_user);

// Expands every ancestor and scrolls the item into the visible rows.
void EnsureVisible(HWND hwnd, Tree& t, Item* item) {
    std::vector<Item*> ancestors;
    for (Item* p = item->parent; p != nullptr; p = p->parent) ancestors.push_back(p);
    // The list was gathered from the item upwards, so it is walked backwards to open the outermost
    // ancestor first.
    for (auto it = ancestors.rbegin(); it != ancestors.rend(); ++it) {
        // This counts as expansion by code: ancestors opened before are reopened without
        // notification, and a first opening can be refused by the parent.
        if (!Expanded(*it)) Expand(hwnd, t, *it, TVE_EXPAND, false);
    }
    const auto rows = Rows(t);
    const std::size_t row = IndexIn(rows, item);
    // The item still has no row when an ancestor stayed closed; the scroll position is then left
    // alone.
    if (row >= rows.size()) return;
    RECT client;
    GetClientRect(hwnd, &client);
    // Whole rows that fit, and at least one even in a window shorter than a row: a client height
    // of 100 with rows of 17 gives 5.
    const auto visible =
        static_cast<std::size_t>(std::max(1, (client.bottom - client.top) / ItemHeight(hwnd, t)));
    // The smallest scroll that shows the row is made. With 5 rows visible from top 0, row 7 moves
    // top to 3 and becomes the last one; a row already in view moves nothing.
    if (row < t.top) t.top = row;
    if (row >= t.top + visible) t.top = row + 1 - visible;
    Invalidate(hwnd);
}

// Moves the caret with TVN_SELCHANGINGW and TVN_SELCHANGEDW; false when the parent refused.
bool Select(HWND hwnd, Tree& t, Item* item, UINT action) {
    // Choosing the current item again succeeds without notifications.
    if (item == t.caret) return true;
    NMTREEVIEWW change{};
    change.action = action;
    change.itemOld = Brief(hwnd, t, t.caret);
    change.itemNew = Brief(hwnd, t, item);
    // The question comes before any change, so a refusal leaves caret and scroll position as they
    // were.
    if (SendNotify(hwnd, TVN_SELCHANGINGW, change.hdr) != 0) return false;
    Item* const old = t.caret;
    // The caret moves before TVN_SELCHANGEDW goes out, so a parent asking for TVGN_CARET in its
    // handler gets the new item.
    t.caret = item;
    if (item != nullptr) EnsureVisible(hwnd, t, item);
    Invalidate(hwnd);
    // Both snapshots are taken again because the selected bit has passed from the old item to the
    // new one.
    change = NMTREEVIEWW{};
    change.action = action;
    change.itemOld = Brief(hwnd, t, old);
    change.itemNew = Brief(hwnd, t, item);
    SendNotify(hwnd, TVN_SELCHANGEDW, change.hdr);
    return true;
}

// Declared ahead for Expand, which deletes the children on TVE_COLLAPSERESET.
void Delete(HWND hwnd, Tree& t, Item* item);

// TVN_ITEMEXPANDINGW and TVN_ITEMEXPANDEDW around a change; by code only the first expansion
// of an item notifies.
bool Expand(HWND hwnd, Tree& t, Item* item, WPARAM code, bool by_user) {
    // The low two bits hold the action; TVE_COLLAPSERESET is a flag above them and is tested
    // separately.
    WPARAM action = code & 0x3;
    // A toggle is resolved at once, so the parent is told of a plain expansion or collapse.
    if (action == TVE_TOGGLE) action = Expanded(item) ? TVE_COLLAPSE : TVE_EXPAND;
    if (action == TVE_EXPAND) {
        // An item with children_flag set passes even when it has no children yet, giving the
        // parent a chance to insert them during TVN_ITEMEXPANDINGW.
        if (Expanded(item) || !HasChildren(item)) return false;
    } else if (action == TVE_COLLAPSE) {
        // A closed item may still be collapsed with the reset flag, because its children remain to
        // be deleted.
        if (!Expanded(item) && !(code & TVE_COLLAPSERESET)) return false;
    } else {
        return false;
    }
    const bool notify = by_user || (action == TVE_EXPAND && !(item->state & TVIS_EXPANDEDONCE));
    NMTREEVIEWW change{};
    change.action = static_cast<UINT>(action);
    change.itemNew = Brief(hwnd, t, item);
    change.itemNew.mask |= TVIF_CHILDREN;
    if (notify && SendNotify(hwnd, TVN_ITEMEXPANDINGW, change.hdr) != 0) return false;
    if (Find(t, HandleOf(item)) != item) return false;  // the parent deleted it meanwhile
    if (action == TVE_EXPAND) {
        item->state |= TVIS_EXPANDED | TVIS_EXPANDEDONCE;
        if (Style(hwnd) & TVS_SINGLEEXPAND && by_user) {
            // Opening by the user closes the open siblings by clearing their bit, without
            // notifications. Expansion by code leaves siblings as they are.
            for (Item* sibling : SiblingsOf(t, item)) {
                if (sibling != item && Expanded(sibling)) sibling->state &= ~TVIS_EXPANDED;
            }
        }
    } else {
        item->state &= ~TVIS_EXPANDED;
        // The caret leaves the collapsed branch for the item itself.
        for (Item* p = t.caret != nullptr ? t.caret->parent : nullptr; p != nullptr;
             p = p->parent) {
            if (p == item) {
                // Selecting the item opens its ancestors but not the item itself, so the branch
                // just closed stays closed.
                Select(hwnd, t, item, TVC_UNKNOWN);
                break;
            }
        }
        if (code & TVE_COLLAPSERESET) {
            // Clearing this bit makes the next expansion by code notify again, so the parent can
            // supply the children anew.
            item->state &= ~TVIS_EXPANDEDONCE;
            while (!item->children.empty()) Delete(hwnd, t, item->children.back());
        }
    }
    const auto rows = Rows(t);
    // Closing a branch can leave top past the end: with top 20 and 8 rows remaining it becomes 7.
    if (t.top >= rows.size()) t.top = rows.empty() ? 0 : rows.size() - 1;
    Invalidate(hwnd);
    if (notify) {
        // Taken again so that the parent sees the new expanded bit.
        change.itemNew = Brief(hwnd, t, item);
        change.itemNew.mask |= TVIF_CHILDREN;
        SendNotify(hwnd, TVN_ITEMEXPANDEDW, change.hdr);
    }
    return true;
}

void EndEdit(HWND hwnd, Tree& t, bool cancel);

// Deletes the item and its children (children first), each with TVN_DELETEITEMW; the caret moves
// to the next sibling, the one before, or the parent, with the selection notifications.
void Delete(HWND hwnd, Tree& t, Item* item) {
    // EndEdit reads the edited item, so the edit has to end while the item still exists.
    if (t.editing == item) EndEdit(hwnd, t, true);
    // Walking up from the caret finds the item when the caret is on it or anywhere below it; in
    // both cases the caret must leave before the branch goes.
    for (Item* p = t.caret; p != nullptr; p = p->parent) {
        if (p != item) continue;
        auto& siblings = SiblingsOf(t, item);
        const std::size_t at = PlaceIn(siblings, item);
        // Among A, B and C, deleting B picks C and deleting C picks B. An only child gives its
        // parent, and an only top-level item gives null.
        Item* next = at + 1 < siblings.size() ? siblings[at + 1]
                     : at > 0                 ? siblings[at - 1]
                                              : item->parent;
        // The parent may refuse the change, but the caret cannot stay in a branch that is going
        // away, so it is then moved without its consent.
        if (!Select(hwnd, t, next, TVC_UNKNOWN)) t.caret = next;
        break;
    }
    while (!item->children.empty()) Delete(hwnd, t, item->children.back());
    // Sent once the children are gone but while the item is still in the map, so its handle still
    // resolves in the parent's handler. param goes along so the parent can release what it
    // attached.
    NMTREEVIEWW gone{};
    gone.itemOld.mask = TVIF_HANDLE | TVIF_PARAM;
    gone.itemOld.hItem = HandleOf(item);
    gone.itemOld.lParam = item->param;
    SendNotify(hwnd, TVN_DELETEITEMW, gone.hdr);
    if (t.drop == item) t.drop = nullptr;
    // The list and the place are looked up afresh, because handlers run by the notifications above
    // may have changed the siblings.
    auto& siblings = SiblingsOf(t, item);
    siblings.erase(siblings.begin() + static_cast<long>(PlaceIn(siblings, item)));
    // When the last child goes and no flag claims children, the expanded bit goes too; otherwise a
    // child inserted later would appear in an already open branch.
    if (item->parent != nullptr && item->parent->children.empty() &&
        item->parent->children_flag == 0) {
        item->parent->state &= ~TVIS_EXPANDED;
    }
    // This frees the item, so it comes after every list and pointer has let go of it.
    t.items.erase(item->id);
}

// Changes the fields named in the mask and keeps the rest. Insert and TVM_SETITEMW share it;
// redrawing is left to them.
void ApplyItem(HWND hwnd, Item& item, const TVITEMW& in) {
    if (in.mask & TVIF_TEXT) {
        // LPSTR_TEXTCALLBACKW is a marker and not a string, so it is compared before anything
        // reads through the pointer. A null text becomes an empty one.
        item.text_callback = in.pszText == LPSTR_TEXTCALLBACKW;
        item.text = item.text_callback || in.pszText == nullptr ? L"" : in.pszText;
    }
    if (in.mask & TVIF_IMAGE) item.image = in.iImage;
    if (in.mask & TVIF_SELECTEDIMAGE) item.selected_image = in.iSelectedImage;
    if (in.mask & TVIF_PARAM) item.param = in.lParam;
    if (in.mask & TVIF_CHILDREN) item.children_flag = in.cChildren;
    if (in.mask & TVIF_STATE) {
        // A bit changes when both the caller's mask and kStoredStates contain it. Setting
        // TVIS_EXPANDED under that mask alone leaves TVIS_BOLD as it was, and TVIS_SELECTED is
        // dropped.
        const UINT mask = in.stateMask & kStoredStates;
        item.state = (item.state & ~mask) | (in.state & mask);
    }
    (void)hwnd;
}

// Adds one item and returns its handle. A null request or an unknown parent gives null and changes
// nothing.
HTREEITEM Insert(HWND hwnd, Tree& t, const TVINSERTSTRUCTW* in) {
    if (in == nullptr) return nullptr;
    Item* parent = nullptr;
    // Null and TVI_ROOT both ask for a top-level item.
    if (in->hParent != nullptr && in->hParent != TVI_ROOT) {
        parent = Find(t, in->hParent);
        if (parent == nullptr) return nullptr;
    }
    auto item = std::make_unique<Item>();
    item->id = t.next_id++;
    item->parent = parent;
    // The text has to be in place before the position is sought, since TVI_SORT compares it.
    ApplyItem(hwnd, *item, in->item);
    // The unchecked state is stored unless the caller gave a state image of its own.
    if ((item->state & TVIS_STATEIMAGEMASK) == 0 && (Style(hwnd) & TVS_CHECKBOXES))
        item->state |= INDEXTOSTATEIMAGEMASK(1);
    auto& siblings = parent != nullptr ? parent->children : t.roots;
    // The end of the list is the default: TVI_LAST keeps it, as does a handle that is unknown or
    // belongs to another parent.
    std::size_t at = siblings.size();
    if (in->hInsertAfter == TVI_FIRST) {
        at = 0;
    } else if (in->hInsertAfter == TVI_SORT) {
        // The new item goes after siblings whose text is less or equal, so equal labels keep their
        // order of insertion. The comparison goes by character code: "Z" comes before "a".
        at = 0;
        while (at < siblings.size() && TextOf(hwnd, siblings[at]) <= item->text) ++at;
    } else if (in->hInsertAfter != TVI_LAST) {
        Item* after = Find(t, in->hInsertAfter);
        const std::size_t index = PlaceIn(siblings, after);
        if (after != nullptr && index < siblings.size()) at = index + 1;
    }
    // The plain pointer is taken now because the unique_ptr is moved into the map below.
    Item* made = item.get();
    // Right for the new item; siblings behind it now hold stale places, which PlaceIn corrects
    // when it meets them.
    made->place = at;
    siblings.insert(siblings.begin() + static_cast<long>(at), made);
    t.items.emplace(made->id, std::move(item));
    Invalidate(hwnd);
    return HandleOf(made);
}

// Steps through the rows of the open branches, whether or not they are scrolled into the window. A
// negative step goes back; either end, or a hidden item, gives null.
Item* NextVisible(const Tree& t, Item* item, int step) {
    const auto rows = Rows(t);
    const std::size_t row = IndexIn(rows, item);
    if (row >= rows.size()) return nullptr;
    if (step < 0) return row > 0 ? rows[row - 1] : nullptr;
    return row + 1 < rows.size() ? rows[row + 1] : nullptr;
}

Item* GetNext(HWND hwnd, Tree& t, WPARAM code, HTREEITEM from) {
    // These codes need no starting item, so they are answered before the handle is looked up.
    switch (code) {
        case TVGN_ROOT:
            return t.roots.empty() ? nullptr : t.roots.front();
        case TVGN_CARET:
            return t.caret;
        case TVGN_DROPHILITE:
            return t.drop;
        case TVGN_FIRSTVISIBLE: {
            const auto rows = Rows(t);
            return t.top < rows.size() ? rows[t.top] : nullptr;
        }
        // The last row of all open branches, which may lie far below the window's bottom edge.
        case TVGN_LASTVISIBLE: {
            const auto rows = Rows(t);
            return rows.empty() ? nullptr : rows.back();
        }
    }
    // For TVGN_CHILD a null handle or TVI_ROOT means the invisible root, whose first child is the
    // first top-level item.
    Item* item =
        (from == nullptr || from == TVI_ROOT) && code == TVGN_CHILD ? nullptr : Find(t, from);
    switch (code) {
        case TVGN_CHILD:
            if (item == nullptr) return t.roots.empty() ? nullptr : t.roots.front();
            return item->children.empty() ? nullptr : item->children.front();
        case TVGN_NEXT:
        case TVGN_PREVIOUS: {
            if (item == nullptr) return nullptr;
            auto& siblings = SiblingsOf(t, item);
            const std::size_t at = PlaceIn(siblings, item);
            if (code == TVGN_NEXT) return at + 1 < siblings.size() ? siblings[at + 1] : nullptr;
            return at > 0 ? siblings[at - 1] : nullptr;
        }
        case TVGN_PARENT:
            return item != nullptr ? item->parent : nullptr;
        case TVGN_NEXTVISIBLE:
            return item != nullptr ? NextVisible(t, item, 1) : nullptr;
        case TVGN_PREVIOUSVISIBLE:
            return item != nullptr ? NextVisible(t, item, -1) : nullptr;
    }
    (void)hwnd;
    return nullptr;
}

// Fills in the flags and the handle and returns the item. Points outside the client area or below
// the last row give null.
Item* HitTest(HWND hwnd, Tree& t, TVHITTESTINFO& info) {
    info.hItem = nullptr;
    RECT client;
    GetClientRect(hwnd, &client);
    info.flags = 0;
    // The outside flags can combine, such as above and to the left, and any of them ends the test.
    if (info.pt.y < client.top) info.flags |= TVHT_ABOVE;
    if (info.pt.y >= client.bottom) info.flags |= TVHT_BELOW;
    if (info.pt.x < client.left) info.flags |= TVHT_TOLEFT;
    if (info.pt.x >= client.right) info.flags |= TVHT_TORIGHT;
    if (info.flags != 0) return nullptr;
    const auto rows = Rows(t);
    // The y is known to be non-negative here, so the cast is harmless. With top 5 and height 17, y
    // 40 falls in row 5 + 2 = 7.
    const std::size_t row = t.top + static_cast<std::size_t>(info.pt.y / ItemHeight(hwnd, t));
    if (row >= rows.size()) {
        info.flags = TVHT_NOWHERE;
        return nullptr;
    }
    Item* item = rows[row];
    // A device context is needed because the right end of the label depends on its measured text.
    const HDC hdc = GetDC(hwnd);
    const RowLayout l = LayOut(hwnd, t, item, row, hdc);
    ReleaseDC(hwnd, hdc);
    const int x = info.pt.x;
    // The edges are tested from right to left, so one comparison is enough for each cell. A part
    // without width cannot be hit: without an icon list icon_left equals label_left, and the
    // label's test comes first.
    if (x >= l.label_right) {
        info.flags = TVHT_ONITEMRIGHT;
    } else if (x >= l.label_left) {
        info.flags = TVHT_ONITEMLABEL;
    } else if (x >= l.icon_left) {
        info.flags = TVHT_ONITEMICON;
    } else if (x >= l.state_left) {
        info.flags = TVHT_ONITEMSTATEICON;
    } else if (x >= l.button_left && HasChildren(item) && (Style(hwnd) & TVS_HASBUTTONS)) {
        // The cell counts as a button when the item has children and the style shows buttons;
        // otherwise it is plain indent.
        info.flags = TVHT_ONITEMBUTTON;
    } else {
        info.flags = TVHT_ONITEMINDENT;
    }
    info.hItem = HandleOf(item);
    return item;
}

void ToggleCheck(HWND hwnd, Item* item) {
    const int index = StateImageOf(hwnd, item);
    // Image 2 is the checked one. It goes to 1, and whatever else is stored goes to 2.
    const UINT next = index == 2 ? 1 : 2;
    item->state = (item->state & ~TVIS_STATEIMAGEMASK) | INDEXTOSTATEIMAGEMASK(next);
    Invalidate(hwnd);
}

LRESULT EditSubclass(HWND edit, UINT message, WPARAM wparam, LPARAM lparam) noexcept;

HWND BeginEdit(HWND hwnd, Tree& t, Item* item) {
    if (item == nullptr) return nullptr;
    // One edit exists at a time; opening another commits the first.
    if (t.edit != nullptr) EndEdit(hwnd, t, false);
    NMTVDISPINFOW info{};
    info.item.mask = TVIF_HANDLE | TVIF_STATE | TVIF_PARAM | TVIF_TEXT;
    const std::wstring text = TextOf(hwnd, item);
    // The parent gets a writable copy, so what it does to that buffer does not alter the text put
    // into the edit.
    std::wstring copy = text;
    info.item.hItem = HandleOf(item);
    info.item.state = item->state;
    info.item.lParam = item->param;
    info.item.pszText = copy.data();
    info.item.cchTextMax = static_cast<int>(copy.size() + 1);
    if (SendNotify(hwnd, TVN_BEGINLABELEDITW, info.hdr) != 0) return nullptr;
    if (Find(t, HandleOf(item)) != item) return nullptr;
    // Scrolling has to happen before the layout, since the edit is placed at the row's final
    // coordinates.
    EnsureVisible(hwnd, t, item);
    const auto rows = Rows(t);
    const HDC hdc = GetDC(hwnd);
    const RowLayout l = LayOut(hwnd, t, item, IndexIn(rows, item), hdc);
    ReleaseDC(hwnd, hdc);
    RECT client;
    GetClientRect(hwnd, &client);
    // The edit covers the label with 20 pixels to spare for typing, and is at least 40 wide.
    const HWND edit = CreateWindowExW(
        0, WC_EDITW, text.c_str(), WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL, l.label_left,
        l.top, std::max<int>(l.label_right - l.label_left + 20, 40), l.bottom - l.top, hwnd,
        nullptr, nullptr, nullptr);
    if (edit == nullptr) return nullptr;
    // Set before the procedure is replaced and the focus moved, because EditSubclass treats the
    // window specially only while it is t.edit.
    t.edit = edit;
    t.editing = item;
    SendMessageW(edit, WM_SETFONT, reinterpret_cast<WPARAM>(t.font), 0);
    // The former procedure is not saved; EditSubclass passes messages on to EditProcedure
    // directly.
    SetWindowLongPtrW(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&EditSubclass));
    SetFocus(edit);
    // The range 0 to -1 selects the whole text, so typing replaces it.
    SendMessageW(edit, EM_SETSEL, 0, -1);
    return edit;
}

// TVN_ENDLABELEDITW with the new text (null when cancelled); a non-zero answer takes it.
void EndEdit(HWND hwnd, Tree& t, bool cancel) {
    // A second call can arrive while the first is running, for instance when destroying the edit
    // takes its focus away. The flag turns it into a no-op.
    if (t.edit == nullptr || t.ending) return;
    t.ending = true;
    const HWND edit = t.edit;
    Item* item = t.editing;
    // Read while the window still exists, since the text is needed after the edit is gone from the
    // tree.
    std::wstring text = WindowText(edit);
    NMTVDISPINFOW info{};
    info.item.mask = TVIF_HANDLE | TVIF_TEXT | TVIF_PARAM;
    info.item.hItem = HandleOf(item);
    info.item.lParam = item->param;
    info.item.pszText = cancel ? nullptr : text.data();
    info.item.cchTextMax = static_cast<int>(text.size() + 1);
    const LRESULT take = SendNotify(hwnd, TVN_ENDLABELEDITW, info.hdr);
    if (!cancel && take != 0 && Find(t, HandleOf(item)) == item && !item->text_callback) {
        // An item with callback text never gets here: its label stays with the parent, which has
        // the new text from the notification.
        item->text = text;
    }
    // Cleared before the window is destroyed, so EditSubclass passes its last messages straight to
    // EditProcedure.
    t.edit = nullptr;
    t.editing = nullptr;
    // Asked before the destruction, while the answer still means something. The tree takes the
    // focus when the edit had it, and a window the user has moved on to keeps it.
    const bool had_focus = GetFocus() == edit;
    DestroyWindow(edit);
    if (had_focus) SetFocus(hwnd);
    t.ending = false;
    Invalidate(hwnd);
}

// The label edit: Enter commits, Esc cancels, losing the focus commits.
LRESULT EditSubclass(HWND edit, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
    const HWND tree = GetParent(edit);
    Tree* t = ModelOf<Tree>(tree);
    if (t != nullptr && t->edit == edit) {
        // Asking for all keys keeps a surrounding dialog from taking Enter and Esc for its own
        // buttons.
        if (message == WM_GETDLGCODE) return DLGC_WANTALLKEYS | DLGC_WANTCHARS | DLGC_WANTARROWS;
        if (message == WM_KEYDOWN && (wparam == VK_RETURN || wparam == VK_ESCAPE)) {
            // EndEdit destroys this window, so the message stops here and is not passed to the
            // edit procedure.
            EndEdit(tree, *t, wparam == VK_ESCAPE);
            return 0;
        }
        if (message == WM_CHAR && (wparam == L'\r' || wparam == 0x1B)) return 0;
        if (message == WM_KILLFOCUS) {
            // The edit handles its own loss of focus first, because EndEdit destroys it. The
            // result is kept to be returned afterwards.
            const LRESULT result = EditProcedure(edit, message, wparam, lparam);
            EndEdit(tree, *t, false);
            return result;
        }
    }
    return EditProcedure(edit, message, wparam, lparam);
}

// The default is resolved on each call, so a change of system colours shows at the next painting.
COLORREF TextColour(const Tree& t) {
    return t.fore != CLR_INVALID ? t.fore : GetSysColor(COLOR_WINDOWTEXT);
}
COLORREF BackColour(const Tree& t) {
    return t.back != CLR_INVALID ? t.back : GetSysColor(COLOR_WINDOW);
}

// Paints the rows from top down to the window's bottom edge. At each stage the parent can step in
// through NM_CUSTOMDRAW, and its answers decide which later stages are sent.
void Paint(HWND hwnd, Tree& t, HDC hdc) {
    RECT client;
    GetClientRect(hwnd, &client);
    NMTVCUSTOMDRAW draw{};
    draw.nmcd.dwDrawStage = CDDS_PREPAINT;
    draw.nmcd.hdc = hdc;
    draw.nmcd.rc = client;
    const LRESULT wants = SendNotify(hwnd, NM_CUSTOMDRAW, draw.nmcd.hdr);
    const HBRUSH back = CreateSolidBrush(BackColour(t));
    FillRect(hdc, &client, back);
    DeleteObject(back);
    // The background is already filled at this point, so a parent that skips the default drawing
    // leaves an empty tree.
    if (wants & CDRF_SKIPDEFAULT) return;
    SetBkMode(hdc, TRANSPARENT);
    const DWORD style = Style(hwnd);
    const bool focused = GetFocus() == hwnd;
    const auto rows = Rows(t);
    for (std::size_t row = t.top; row < rows.size(); ++row) {
        Item* item = rows[row];
        // Selected anew for every row, since the parent may have put its own font into the device
        // context for the row before.
        SelectControlFont(hwnd, hdc, t.font);
        const RowLayout l = LayOut(hwnd, t, item, row, hdc);
        if (l.top >= client.bottom) break;
        // Without the focus the selection is hidden unless TVS_SHOWSELALWAYS is set. The drop
        // target is highlighted in either case.
        const bool selected = item == t.caret && (focused || (style & TVS_SHOWSELALWAYS));
        const bool hilited = selected || item == t.drop;
        // Started afresh, so colours the parent set for one item do not carry over to the next.
        draw = NMTVCUSTOMDRAW{};
        draw.nmcd.hdc = hdc;
        draw.nmcd.rc = RECT{client.left, l.top, client.right, l.bottom};
        draw.nmcd.dwItemSpec = reinterpret_cast<DWORD_PTR>(HandleOf(item));
        draw.nmcd.uItemState = (selected ? CDIS_SELECTED : 0) |
                               (item == t.caret && focused ? CDIS_FOCUS : 0) |
                               (item == t.drop ? CDIS_DROPHILITED : 0);
        draw.nmcd.lItemlParam = item->param;
        // The colours go in as proposals before the notification; the drawing below reads them
        // back from draw and so follows any change the parent made.
        draw.clrText = hilited ? GetSysColor(COLOR_HIGHLIGHTTEXT) : TextColour(t);
        draw.clrTextBk = hilited ? GetSysColor(COLOR_HIGHLIGHT) : BackColour(t);
        draw.iLevel = Level(item);
        LRESULT item_wants = CDRF_DODEFAULT;
        if (wants & CDRF_NOTIFYITEMDRAW) {
            draw.nmcd.dwDrawStage = CDDS_ITEMPREPAINT;
            item_wants = SendNotify(hwnd, NM_CUSTOMDRAW, draw.nmcd.hdr);
            // A skipped item gets no post-paint notification either.
            if (item_wants & CDRF_SKIPDEFAULT) continue;
        }
        if ((style & TVS_HASBUTTONS) && HasChildren(item) && l.button_left >= 0) {
            const int size = 9;
            // Centres the 9-pixel box in its cell: an indent of 19 leaves 5 pixels on the left,
            // and a row of 17 leaves 4 above.
            const int x = l.button_left + (t.indent - size) / 2;
            const int y = l.top + (l.bottom - l.top - size) / 2;
            RECT box{x, y, x + size, y + size};
            FrameRect(hdc, &box, GetSysColorBrush(COLOR_GRAYTEXT));
            MoveToEx(hdc, x + 2, y + size / 2, nullptr);
            LineTo(hdc, x + size - 2, y + size / 2);
            // The horizontal stroke alone makes a minus; a closed item gets the vertical one as
            // well and shows a plus.
            if (!Expanded(item)) {
                MoveToEx(hdc, x + size / 2, y + 2, nullptr);
                LineTo(hdc, x + size / 2, y + size - 2);
            }
        }
        const int state_image = StateImageOf(hwnd, item);
        if (state_image != 0) {
            // The caller's images take precedence, indexed by the state number itself. The drawn
            // checkbox is the fallback when no list is set.
            if (t.state_images != nullptr) {
                ImageList_Draw(t.state_images, state_image, hdc, l.state_left, l.top, 0);
            } else if (style & TVS_CHECKBOXES) {
                RECT box{l.state_left + 2, l.top + 2, l.state_left + kImageSize - 2,
                         l.top + kImageSize - 2};
                DrawFrameControl(hdc, &box, DFC_BUTTON,
                                 DFCS_BUTTONCHECK | (state_image == 2 ? DFCS_CHECKED : 0));
            }
        }
        if (t.normal != nullptr) {
            // The selected image follows the caret, even while the selection is not highlighted
            // for lack of focus.
            ImageList_Draw(t.normal, item == t.caret ? item->selected_image : item->image, hdc,
                           l.icon_left, l.top, 0);
        }
        const std::wstring text = TextOf(hwnd, item);
        RECT label{l.label_left, l.top, l.label_right, l.bottom};
        // The fill is needed only where the label's background differs from what already covers
        // the window, be it by highlight or by the parent's choice.
        if (hilited || draw.clrTextBk != BackColour(t)) {
            const HBRUSH brush = CreateSolidBrush(draw.clrTextBk);
            FillRect(hdc, &label, brush);
            DeleteObject(brush);
        }
        SetTextColor(hdc, draw.clrText);
        HFONT bold = nullptr;
        // CDRF_NEWFONT says the parent has selected a font of its own, which the bold one must not
        // replace.
        if (!(item_wants & CDRF_NEWFONT) && (item->state & TVIS_BOLD)) {
            TEXTMETRICW metrics{};
            GetTextMetricsW(hdc, &metrics);
            LOGFONTW lf{};
            lf.lfHeight = metrics.tmHeight;
            lf.lfWeight = FW_BOLD;
            bold = CreateFontIndirectW(&lf);
            if (bold != nullptr) SelectObject(hdc, bold);
        }
        RECT text_rect{l.label_left + kLabelPad, l.top, l.label_right, l.bottom};
        DrawTextW(hdc, text.c_str(), static_cast<int>(text.size()), &text_rect,
                  DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_NOCLIP);
        if (bold != nullptr) {
            // The bold font has to leave the device context before it is deleted, as GDI objects
            // must not be deleted while selected.
            SelectControlFont(hwnd, hdc, t.font);
            DeleteObject(bold);
        }
        if (item == t.caret && focused) DrawFocusRect(hdc, &label);
        if (item_wants & CDRF_NOTIFYPOSTPAINT) {
            draw.nmcd.dwDrawStage = CDDS_ITEMPOSTPAINT;
            SendNotify(hwnd, NM_CUSTOMDRAW, draw.nmcd.hdr);
        }
    }
    if (wants & CDRF_NOTIFYPOSTPAINT) {
        draw = NMTVCUSTOMDRAW{};
        draw.nmcd.dwDrawStage = CDDS_POSTPAINT;
        draw.nmcd.hdc = hdc;
        draw.nmcd.rc = client;
        SendNotify(hwnd, NM_CUSTOMDRAW, draw.nmcd.hdr);
    }
}

void KeyDown(HWND hwnd, Tree& t, WPARAM key) {
    NMTVKEYDOWN down{};
    down.wVKey = static_cast<WORD>(key);
    // The parent hears of every key, whether or not the tree uses it, and its answer is not
    // consulted. The rows are gathered afterwards because its handler may change the tree.
    SendNotify(hwnd, TVN_KEYDOWN, down.hdr);
    if (Find(t, HandleOf(t.caret)) != t.caret) t.caret = nullptr;
    const auto rows = Rows(t);
    Item* caret = t.caret;
    if (caret == nullptr) {
        // With no caret, each of these four keys selects the first row, End and Up included.
        if (!rows.empty() && (key == VK_UP || key == VK_DOWN || key == VK_HOME || key == VK_END))
            Select(hwnd, t, rows.front(), TVC_BYKEYBOARD);
        return;
    }
    const std::size_t row = IndexIn(rows, caret);
    switch (key) {
        case VK_UP:
            if (row > 0) Select(hwnd, t, rows[row - 1], TVC_BYKEYBOARD);
            return;
        case VK_DOWN:
            if (row + 1 < rows.size()) Select(hwnd, t, rows[row + 1], TVC_BYKEYBOARD);
            return;
        case VK_HOME:
            // rows cannot be empty here: a caret exists, so there is at least one top-level item,
            // and those always have a row.
            Select(hwnd, t, rows.front(), TVC_BYKEYBOARD);
            return;
        case VK_END:
            Select(hwnd, t, rows.back(), TVC_BYKEYBOARD);
            return;
        case VK_RIGHT:
            // The first press opens the item and the next one moves to its first child. On an item
            // without children Expand declines and nothing happens.
            if (!Expanded(caret)) {
                Expand(hwnd, t, caret, TVE_EXPAND, true);
            } else if (!caret->children.empty()) {
                Select(hwnd, t, caret->children.front(), TVC_BYKEYBOARD);
            }
            return;
        case VK_LEFT:
            // The reverse of the right key: close the item if it is open, otherwise go to its
            // parent.
            if (Expanded(caret)) {
                Expand(hwnd, t, caret, TVE_COLLAPSE, true);
            } else if (caret->parent != nullptr) {
                Select(hwnd, t, caret->parent, TVC_BYKEYBOARD);
            }
            return;
        case VK_SPACE:
            if (Style(hwnd) & TVS_CHECKBOXES) ToggleCheck(hwnd, caret);
            return;
    }
}

void Click(HWND hwnd, Tree& t, LPARAM lparam, bool twice) {
    // Taking the focus first commits an open label edit, since the edit ends when it loses the
    // focus. The hit test then works on the tree as it stands after that.
    SetFocus(hwnd);
    TVHITTESTINFO hit{};
    hit.pt = POINT{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
    Item* item = HitTest(hwnd, t, hit);
    if (item != nullptr && (hit.flags & TVHT_ONITEMBUTTON)) {
        // A hit on the button toggles the branch and ends there, without moving the selection or
        // sending a click notification.
        Expand(hwnd, t, item, TVE_TOGGLE, true);
        return;
    }
    // The space to the right of the label selects only with TVS_FULLROWSELECT. A hit on the state
    // image does not move the selection.
    if (item != nullptr && (hit.flags & (TVHT_ONITEM | TVHT_ONITEMRIGHT)) &&
        (!(hit.flags & TVHT_ONITEMRIGHT) || (Style(hwnd) & TVS_FULLROWSELECT))) {
        if (!(hit.flags & TVHT_ONITEMSTATEICON)) Select(hwnd, t, item, TVC_BYMOUSE);
    }
    NMHDR click{};
    // Sent after the selection has moved. A non-zero answer suppresses what follows: the checkbox
    // change and the toggle on a double click.
    if (SendNotify(hwnd, twice ? NM_DBLCLK : NM_CLICK, click) != 0) return;
    if (item == nullptr || Find(t, HandleOf(item)) != item) return;
    if ((hit.flags & TVHT_ONITEMSTATEICON) && (Style(hwnd) & TVS_CHECKBOXES)) {
        ToggleCheck(hwnd, item);
        return;
    }
    if (twice && (hit.flags & TVHT_ONITEM)) Expand(hwnd, t, item, TVE_TOGGLE, true);
}

LRESULT TreeViewProcedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
    try {
        Tree* t = AttachModel<Tree>(hwnd, message);
        if (t == nullptr) return DefWindowProcW(hwnd, message, wparam, lparam);
        switch (message) {
            case WM_DESTROY: {
                // Cleared first, which makes EndEdit return at once when Delete reaches the edited
                // item. The edit is a child window and goes down with the tree.
                t->edit = nullptr;
                while (!t->roots.empty()) Delete(hwnd, *t, t->roots.back());
                return 0;
            }
            case WM_GETDLGCODE:
                return DLGC_WANTARROWS | DLGC_WANTCHARS;
            case WM_SETFONT:
                // The font is stored but not owned; nothing here deletes it.
                t->font = reinterpret_cast<HFONT>(wparam);
                if (LOWORD(lparam)) Invalidate(hwnd);
                return 0;
            case WM_GETFONT:
                return reinterpret_cast<LRESULT>(t->font);
            case TVM_INSERTITEMW:
                return reinterpret_cast<LRESULT>(
                    Insert(hwnd, *t, reinterpret_cast<const TVINSERTSTRUCTW*>(lparam)));
            case TVM_DELETEITEM: {
                const auto handle = reinterpret_cast<HTREEITEM>(lparam);
                // Null and TVI_ROOT both mean the whole tree. Deleting from the back spares the
                // siblings from being shifted.
                if (handle == nullptr || handle == TVI_ROOT) {
                    while (!t->roots.empty()) Delete(hwnd, *t, t->roots.back());
                    t->top = 0;
                    Invalidate(hwnd);
                    return TRUE;
                }
                Item* item = Find(*t, handle);
                if (item == nullptr) return FALSE;
                Delete(hwnd, *t, item);
                const auto rows = Rows(*t);
                // Delete leaves the scroll position alone, so it is brought back into range here.
                if (t->top >= rows.size()) t->top = rows.empty() ? 0 : rows.size() - 1;
                Invalidate(hwnd);
                return TRUE;
            }
            case TVM_EXPAND: {
                Item* item = Find(*t, reinterpret_cast<HTREEITEM>(lparam));
                if (item == nullptr) return FALSE;
                // Passing false marks this as expansion by code, with the fewer notifications that
                // go with it.
                return Expand(hwnd, *t, item, wparam, false) ? TRUE : FALSE;
            }
            case TVM_GETITEMRECT: {
                auto* rect = reinterpret_cast<RECT*>(lparam);
                if (rect == nullptr) return FALSE;
                // The item comes in the rectangle's first bytes.
                ULONG_PTR raw = 0;
                // Copied bytewise because a RECT need not be aligned for a pointer-sized value.
                // The rectangle is overwritten with the answer below.
                std::memcpy(&raw, rect, sizeof raw);
                Item* item = Find(*t, reinterpret_cast<HTREEITEM>(raw));
                const auto rows = Rows(*t);
                const std::size_t row = IndexIn(rows, item);
                // An item under a closed ancestor has no rectangle. One that is merely scrolled
                // out of view still gets one, outside the client area.
                if (item == nullptr || row >= rows.size()) return FALSE;
                const HDC hdc = GetDC(hwnd);
                const RowLayout l = LayOut(hwnd, *t, item, row, hdc);
                ReleaseDC(hwnd, hdc);
                RECT client;
                GetClientRect(hwnd, &client);
                *rect = wparam ? RECT{l.label_left, l.top, l.label_right, l.bottom}
                               : RECT{client.left, l.top, client.right, l.bottom};
                return TRUE;
            }
            case TVM_GETCOUNT:
                return static_cast<LRESULT>(t->items.size());
            case TVM_GETINDENT:
                return t->indent;
            case TVM_SETINDENT:
                // Indents below 4 pixels are raised to 4.
                t->indent = std::max(static_cast<int>(wparam), 4);
                Invalidate(hwnd);
                return 0;
            case TVM_GETIMAGELIST:
                return reinterpret_cast<LRESULT>(wparam == TVSIL_STATE ? t->state_images
                                                                       : t->normal);
            case TVM_SETIMAGELIST: {
                auto& slot = wparam == TVSIL_STATE ? t->state_images : t->normal;
                // Other kinds of list are turned away before anything is stored.
                if (wparam != TVSIL_STATE && wparam != TVSIL_NORMAL) return 0;
                const HIMAGELIST before = slot;
                slot = reinterpret_cast<HIMAGELIST>(lparam);
                Invalidate(hwnd);
                return reinterpret_cast<LRESULT>(before);
            }
            case TVM_GETNEXTITEM:
                return reinterpret_cast<LRESULT>(
                    HandleOf(GetNext(hwnd, *t, wparam, reinterpret_cast<HTREEITEM>(lparam))));
            case TVM_SELECTITEM: {
                const auto handle = reinterpret_cast<HTREEITEM>(lparam);
                Item* item = Find(*t, handle);
                // A null handle is valid and clears the selection or the drop target; an unknown
                // handle is refused.
                if (handle != nullptr && item == nullptr) return FALSE;
                // The command is in the low byte, and flags may sit above it.
                switch (wparam & 0xFF) {
                    case TVGN_CARET:
                        return Select(hwnd, *t, item, TVC_UNKNOWN) ? TRUE : FALSE;
                    case TVGN_DROPHILITE:
                        t->drop = item;
                        Invalidate(hwnd);
                        return TRUE;
                    case TVGN_FIRSTVISIBLE: {
                        if (item == nullptr) return FALSE;
                        // Opens the ancestors first, so that the item has a row that can become
                        // the top one.
                        EnsureVisible(hwnd, *t, item);
                        t->top = IndexIn(Rows(*t), item);
                        Invalidate(hwnd);
                        return TRUE;
                    }
                }
                return FALSE;
            }
            case TVM_GETEDITCONTROL:
                return reinterpret_cast<LRESULT>(t->edit);
            case TVM_GETVISIBLECOUNT: {
                RECT client;
                GetClientRect(hwnd, &client);
                // Counts whole rows only; a partly visible last row is not included.
                return (client.bottom - client.top) / ItemHeight(hwnd, *t);
            }
            case TVM_HITTEST: {
                auto* info = reinterpret_cast<TVHITTESTINFO*>(lparam);
                if (info == nullptr) return 0;
                return reinterpret_cast<LRESULT>(HandleOf(HitTest(hwnd, *t, *info)));
            }
            case TVM_SORTCHILDREN: {
                const auto handle = reinterpret_cast<HTREEITEM>(lparam);
                Item* item = Find(*t, handle);
                if (handle != nullptr && handle != TVI_ROOT && item == nullptr) return FALSE;
                auto& list = item != nullptr ? item->children : t->roots;
                // Sorts one level and keeps equal labels in their order. Callback labels are asked
                // from the parent during the comparisons, and the stored places go stale until
                // PlaceIn renumbers them.
                std::stable_sort(list.begin(), list.end(), [&](Item* a, Item* b) {
                    return TextOf(hwnd, a) < TextOf(hwnd, b);
                });
                Invalidate(hwnd);
                return TRUE;
            }
            case TVM_ENSUREVISIBLE: {
                Item* item = Find(*t, reinterpret_cast<HTREEITEM>(lparam));
                if (item == nullptr) return FALSE;
                EnsureVisible(hwnd, *t, item);
                return TRUE;
            }
            case TVM_EDITLABELW:
                return reinterpret_cast<LRESULT>(
                    BeginEdit(hwnd, *t, Find(*t, reinterpret_cast<HTREEITEM>(lparam))));
            case TVM_ENDEDITLABELNOW: {
                if (t->edit == nullptr) return FALSE;
                // A non-zero wparam cancels the edit; zero commits it.
                EndEdit(hwnd, *t, wparam != FALSE);
                return TRUE;
            }
            case TVM_SETITEMHEIGHT: {
                const int before = ItemHeight(hwnd, *t);
                // The low 16 bits are read as signed, so 0xFFFF means -1. Negative heights become
                // 0, which returns the row height to the font.
                t->item_height = static_cast<int>(static_cast<short>(wparam));
                if (t->item_height < -1 || t->item_height == -1) t->item_height = 0;
                Invalidate(hwnd);
                return before;
            }
            case TVM_GETITEMHEIGHT:
                return ItemHeight(hwnd, *t);
            case TVM_SETBKCOLOR:
            case TVM_SETTEXTCOLOR: {
                COLORREF& slot = message == TVM_SETBKCOLOR ? t->back : t->fore;
                const COLORREF before = slot;
                slot = static_cast<COLORREF>(lparam) == 0xFFFFFFFF ? CLR_INVALID
                                                                   : static_cast<COLORREF>(lparam);
                Invalidate(hwnd);
                return static_cast<LRESULT>(before == CLR_INVALID ? 0xFFFFFFFF : before);
            }
            case TVM_GETBKCOLOR:
                return static_cast<LRESULT>(t->back == CLR_INVALID ? 0xFFFFFFFF : t->back);
            case TVM_GETTEXTCOLOR:
                return static_cast<LRESULT>(t->fore == CLR_INVALID ? 0xFFFFFFFF : t->fore);
            case TVM_GETITEMSTATE: {
                Item* item = Find(*t, reinterpret_cast<HTREEITEM>(wparam));
                if (item == nullptr) return 0;
                TVITEMW out{};
                // With a zero mask Fill reports all state bits.
                out.stateMask = static_cast<UINT>(lparam);
                Fill(out, hwnd, *t, item, TVIF_STATE);
                return static_cast<LRESULT>(out.state);
            }
            case TVM_GETITEMW: {
                auto* out = reinterpret_cast<TVITEMW*>(lparam);
                if (out == nullptr) return FALSE;
                Item* item = Find(*t, out->hItem);
                if (item == nullptr) return FALSE;
                Fill(*out, hwnd, *t, item, out->mask);
                return TRUE;
            }
            case TVM_SETITEMW: {
                const auto* in = reinterpret_cast<const TVITEMW*>(lparam);
                if (in == nullptr) return FALSE;
                Item* item = Find(*t, in->hItem);
                if (item == nullptr) return FALSE;
                ApplyItem(hwnd, *item, *in);
                // ApplyItem drops this bit because it is not a stored one, so the drop target is
                // updated here. Clearing it affects the target only when this item is the one that
                // holds it.
                if ((in->mask & TVIF_STATE) && (in->stateMask & TVIS_DROPHILITED)) {
                    if (in->state & TVIS_DROPHILITED) {
                        t->drop = item;
                    } else if (t->drop == item) {
                        t->drop = nullptr;
                    }
                }
                Invalidate(hwnd);
                return TRUE;
            }
            case CCM_SETVERSION: {
                const int before = t->version;
                t->version = static_cast<int>(wparam);
                return before;
            }
            case CCM_GETVERSION:
                return t->version;
            case WM_KEYDOWN:
                KeyDown(hwnd, *t, wparam);
                return 0;
            case WM_LBUTTONDOWN:
                Click(hwnd, *t, lparam, false);
                return 0;
            case WM_LBUTTONDBLCLK:
                Click(hwnd, *t, lparam, true);
                return 0;
            case WM_RBUTTONDOWN: {
                NMHDR click{};
                // A non-zero answer means that the parent has dealt with the click, and no context
                // menu is asked for.
                if (SendNotify(hwnd, NM_RCLICK, click) == 0) {
                    POINT point{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
                    // WM_CONTEXTMENU carries screen coordinates, while the mouse message has them
                    // relative to the client area.
                    ClientToScreen(hwnd, &point);
                    SendMessageW(
                        hwnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hwnd),
                        MAKELPARAM(static_cast<WORD>(point.x), static_cast<WORD>(point.y)));
                }
                return 0;
            }
            case WM_RBUTTONUP:
                // Kept from DefWindowProcW, which would answer the release with a second
                // WM_CONTEXTMENU.
                return 0;
            case WM_MOUSEWHEEL: {
                const auto delta = static_cast<short>(HIWORD(wparam));
                const auto rows = Rows(*t);
                // Each message scrolls by one row whatever the size of its delta, stopping at the
                // first row and at the last.
                if (delta > 0 && t->top > 0) --t->top;
                if (delta < 0 && t->top + 1 < rows.size()) ++t->top;
                Invalidate(hwnd);
                return 0;
            }
            case WM_SETFOCUS:
            case WM_KILLFOCUS: {
                // The highlight and the focus rectangle depend on the focus, so both gaining and
                // losing it need a repaint.
                Invalidate(hwnd);
                NMHDR focus{};
                SendNotify(hwnd, message == WM_SETFOCUS ? NM_SETFOCUS : NM_KILLFOCUS, focus);
                return 0;
            }
        }
        if (const auto painted =
                HandlePaint(hwnd, message, wparam, [&](HDC hdc) { Paint(hwnd, *t, hdc); })) {
            return *painted;
        }
        return DefWindowProcW(hwnd, message, wparam, lparam);
    } catch (...) {
        return 0;
    }
}

}  // namespace

bool RegisterTreeViewClass() {
    // Without CS_DBLCLKS the window would get no WM_LBUTTONDBLCLK, and double clicks could not
    // toggle items.
    return RegisterControlClass(WC_TREEVIEWW, &TreeViewProcedure, CS_DBLCLKS);
}

}  // namespace platform::ui
