// Frames taken from the windows on the UI thread, and the outbox that patches them per socket.
#include "frames.h"

#include "gdi/wingdi.h"
#include "ui_host/cursor.h"
#include "ui_host/describe.h"
#include "ui_host/display_list.h"

#include "controls/list_view.h"
#include "kernel/text_conversion.h"
#include "user/control_messages.h"
#include "user/controls.h"
#include "user/cursor.h"
#include "user/focus.h"
#include "user/geometry.h"
#include "user/message.h"
#include "user/paint.h"
#include "user/window.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cwctype>
#include <tuple>

namespace host {
namespace {

using nlohmann::json;

// The most rows of a list the tree names (the visible ones, at most this many).
constexpr int kMaxTreeRows = 200;
// The deepest window nesting that is walked.
constexpr int kMaxDepth = 32;

// Converts the text whole when it can. When that fails, each unit from D800 to DFFF becomes a
// question mark and the conversion is tried once more, with empty text as the last resort, so
// callers always have a string to put into JSON.
std::string Utf8(const std::wstring& text) {
    // Lone surrogates and such cannot be shown; the page gets what converts.
    if (auto converted = platform::WideToUtf8(text)) return *std::move(converted);
    std::wstring cleaned;
    for (wchar_t c : text) cleaned += (c >= 0xD800 && c <= 0xDFFF) ? L'?' : c;
    return platform::WideToUtf8(cleaned).value_or("");
}

std::wstring TextOf(HWND hwnd) {
    // One character more than the reported length leaves room for the terminator. The resize then
    // cuts the text to what was copied, as the reported length may be larger than the real one.
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(hwnd)) + 1, L'\0');
    text.resize(
        static_cast<std::size_t>(GetWindowTextW(hwnd, text.data(), static_cast<int>(text.size()))));
    return text;
}

// Windows compares class names without regard to case, so the name is folded here: "SysListView32"
// becomes "syslistview32". The literals that callers compare it with must therefore be in lower
// case.
std::wstring ClassOf(HWND hwnd) {
    wchar_t name[128] = {};
    GetClassNameW(hwnd, name, 128);
    std::wstring folded;
    for (const wchar_t* c = name; *c != 0; ++c) {
        folded += static_cast<wchar_t>(std::towlower(static_cast<wint_t>(*c)));
    }
    return folded;
}

DWORD StyleOf(HWND hwnd) { return static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE)); }

bool IsPasswordEdit(HWND hwnd) {
    return ClassOf(hwnd) == L"edit" && (StyleOf(hwnd) & ES_PASSWORD) != 0;
}

// The window handle serves as the id in layers, tree nodes and the focus field, so the same window
// carries the same id throughout a snapshot and from one to the next.
std::uint64_t IdOf(HWND hwnd) {
    return static_cast<std::uint64_t>(reinterpret_cast<UINT_PTR>(hwnd));
}

// Corners, in the order left, top, right, bottom. The "rect" field of a frame message differs: it
// holds left, top, width and height.
json Rect(const RECT& r) { return json::array({r.left, r.top, r.right, r.bottom}); }

std::string Base64(const std::uint32_t* data, std::size_t count) {
    static constexpr char kDigits[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string bytes;
    bytes.reserve(count * 4);
    for (std::size_t i = 0; i < count; ++i) {
        // RGBA, as ImageData holds it.
        const std::uint32_t p = data[i];
        // The pixel 0x80112233 has its alpha in the top byte and gives the bytes 11 22 33 80.
        // Shifting makes the result independent of the machine's byte order.
        bytes += static_cast<char>((p >> 16) & 0xFF);
        bytes += static_cast<char>((p >> 8) & 0xFF);
        bytes += static_cast<char>(p & 0xFF);
        bytes += static_cast<char>((p >> 24) & 0xFF);
    }
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    // Three bytes make four characters, and missing bytes at the end count as zero and show as
    // "=". One pixel is four bytes: a full group and a group of one, so eight characters of which
    // the last two are "=".
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        // char may be signed, so the byte is made unsigned before it is shifted and used as an
        // index into the digits.
        const auto b0 = static_cast<unsigned char>(bytes[i]);
        const auto b1 = i + 1 < bytes.size() ? static_cast<unsigned char>(bytes[i + 1]) : 0u;
        const auto b2 = i + 2 < bytes.size() ? static_cast<unsigned char>(bytes[i + 2]) : 0u;
        out += kDigits[b0 >> 2];
        out += kDigits[((b0 & 3) << 4) | (b1 >> 4)];
        out += i + 1 < bytes.size() ? kDigits[((b1 & 15) << 2) | (b2 >> 6)] : '=';
        out += i + 2 < bytes.size() ? kDigits[b2 & 63] : '=';
    }
    return out;
}

// Declared ahead because the two functions call each other: a blit can hold a list of operations
// of its own.
json OpsJson(const ui_host::OpList& ops, int depth);

// Writes the kind, rectangle and clip for every operation, then the fields that its kind uses. The
// keys are part of the format the page reads, so a change here needs the same change there.
json OpJson(const ui_host::DisplayOp& op, int depth) {
    using ui_host::OpKind;
    json j;
    j["k"] = static_cast<int>(op.kind);
    j["r"] = Rect(op.rect);
    j["c"] = Rect(op.clip);
    switch (op.kind) {
        case OpKind::kLine:
            j["p"] = json::array({op.points[0].x, op.points[0].y, op.points[1].x, op.points[1].y});
            j["pen"] = op.pen;
            j["pw"] = op.pen_width;
            j["ps"] = op.pen_style;
            break;
        case OpKind::kRectangle:
        case OpKind::kEllipse:
            j["pen"] = op.pen;
            j["pw"] = op.pen_width;
            j["br"] = op.brush;
            break;
        case OpKind::kFill:
        case OpKind::kFrame:
            j["br"] = op.brush;
            j["fl"] = op.flags;
            break;
        case OpKind::kFocusRect:
            break;
        case OpKind::kGradient:
            j["cl"] = json::array({op.colors[0], op.colors[1]});
            j["fl"] = op.flags;
            break;
        case OpKind::kText:
            j["tx"] = Utf8(op.text);
            j["gx"] = op.glyph_x;
            j["bl"] = op.baseline;
            j["f"] = json::array({op.font.height, op.font.weight, op.font.italic, op.font.underline,
                                  op.font.strike_out});
            j["tc"] = op.text_color;
            j["bc"] = op.back_color;
            break;
        case OpKind::kImage:
            j["src"] = Rect(op.source);
            j["m"] = op.mask;
            j["a"] = op.alpha;
            // The pixels go out only when their count is width times height, so the reader can
            // rely on the size it is told. The cast widens the product before it can overflow an
            // int. Otherwise "px" is missing and the other fields still go.
            if (op.pixels && op.pixels->width > 0 && op.pixels->height > 0 &&
                op.pixels->argb.size() ==
                    static_cast<std::size_t>(op.pixels->width) * op.pixels->height) {
                j["px"] = {{"w", op.pixels->width},
                           {"h", op.pixels->height},
                           {"d", Base64(op.pixels->argb.data(), op.pixels->argb.size())}};
            }
            break;
        case OpKind::kBlit:
            j["src"] = Rect(op.source);
            // The depth starts at 0 in AddLayers and grows with each nested list. At kMaxDepth the
            // blit is still written but without "n", which bounds the recursion.
            if (op.nested && depth < kMaxDepth) j["n"] = OpsJson(*op.nested, depth + 1);
            break;
        case OpKind::kFrameControl:
        case OpKind::kEdge:
            j["ty"] = op.type;
            j["fl"] = op.flags;
            break;
    }
    return j;
}

json OpsJson(const ui_host::OpList& ops, int depth) {
    json list = json::array();
    for (const ui_host::DisplayOp& op : ops) list.push_back(OpJson(op, depth));
    return list;
}

// Children in z-order, the topmost first.
std::vector<HWND> ChildrenOf(HWND hwnd) {
    std::vector<HWND> children;
    for (HWND child = GetWindow(hwnd, GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT)) {
        children.push_back(child);
    }
    return children;
}

// The text of the static just before hwnd among its siblings: how an edit gets its name.
std::wstring LabelOf(HWND hwnd) {
    HWND previous = GetWindow(hwnd, GW_HWNDPREV);
    // Only the sibling directly before counts. With another control in between, the edit has no
    // label and its name is empty.
    if (previous == nullptr || ClassOf(previous) != L"static") return {};
    std::wstring label = TextOf(previous);
    // An ampersand in a label marks the access key and is not shown as such: "&Name:" becomes
    // "Name:".
    label.erase(std::remove(label.begin(), label.end(), L'&'), label.end());
    return label;
}

std::string RoleOf(HWND hwnd, const std::wstring& window_class) {
    if (window_class == L"button") {
        // The button kinds are numbers in the low bits of the style and not separate flags, so
        // they are masked out and compared whole.
        switch (StyleOf(hwnd) & BS_TYPEMASK) {
            case BS_CHECKBOX:
            case BS_AUTOCHECKBOX:
            case BS_3STATE:
            case BS_AUTO3STATE:
                return "checkbox";
            case BS_RADIOBUTTON:
            case BS_AUTORADIOBUTTON:
                return "radio";
            case BS_GROUPBOX:
                return "group";
            default:
                return "button";
        }
    }
    if (window_class == L"edit") return "textbox";
    if (window_class == L"static") return "text";
    if (window_class == L"syslistview32" || window_class == L"listbox") return "list";
    if (window_class == L"systreeview32") return "tree";
    if (window_class == L"combobox") return "combobox";
    if (window_class == L"combolbox") return "listbox";
    if (window_class == L"systabcontrol32") return "tablist";
    if (window_class == L"msctls_progress32") return "progressbar";
    // "#32770" is the class name Windows gives its dialog boxes.
    if (window_class == L"#32770") return "dialog";
    return "group";
}

// The rows of a list in view (at most kMaxTreeRows); node gets the count of all its rows.
json RowsOf(HWND list, const RECT& origin, json& node) {
    const auto count = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
    const auto top = static_cast<int>(SendMessageW(list, LVM_GETTOPINDEX, 0, 0));
    const auto page = static_cast<int>(SendMessageW(list, LVM_GETCOUNTPERPAGE, 0, 0));
    // One row is added to the page for a row that is partly in view. With a million rows, top 500
    // and a page of 20, rows 500 to 520 are read, so the cost follows the view and not the list.
    const int last = std::min({count, top + page + 1, top + kMaxTreeRows});
    json rows = json::array();
    for (int i = std::max(top, 0); i < last; ++i) {
        wchar_t text[260] = {};
        LVITEMW item{};
        item.iSubItem = 0;
        item.pszText = text;
        item.cchTextMax = 260;
        SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(i),
                     reinterpret_cast<LPARAM>(&item));
        RECT rect{};
        // The message reads from rect.left which part of the row is wanted, then overwrites the
        // rectangle with the answer.
        rect.left = LVIR_BOUNDS;
        // A row that has no rectangle is left out, as it could not be placed on the page.
        if (SendMessageW(list, LVM_GETITEMRECT, static_cast<WPARAM>(i),
                         reinterpret_cast<LPARAM>(&rect)) == 0) {
            continue;
        }
        POINT corner{rect.left, rect.top};
        // The row's corner goes from the list's client area to the screen, and then to the
        // top-level window by subtracting origin. The size stays as it was.
        ClientToScreen(list, &corner);
        const UINT state = static_cast<UINT>(SendMessageW(
            list, LVM_GETITEMSTATE, static_cast<WPARAM>(i), LVIS_SELECTED | LVIS_STATEIMAGEMASK));
        // A row is not a window and has no handle, so its id is 0; the same holds for tree items,
        // tabs and options.
        json row = {{"id", 0},
                    {"role", "listitem"},
                    {"name", Utf8(text)},
                    {"r", json::array({corner.x - origin.left, corner.y - origin.top,
                                       corner.x - origin.left + (rect.right - rect.left),
                                       corner.y - origin.top + (rect.bottom - rect.top)})},
                    {"s", json::array()}};
        if ((state & LVIS_SELECTED) != 0) row["s"].push_back("selected");
        // A row with a check box (state image 1 clear, 2 ticked).
        const UINT image = (state & LVIS_STATEIMAGEMASK) >> 12;
        if (image == 1 || image == 2) row["s"].push_back("checkable");
        if (image == 2) row["s"].push_back("checked");
        rows.push_back(std::move(row));
    }
    // The full count goes beside the few rows listed, so a reader of the tree can tell how long
    // the list is.
    node["rows"] = count;
    return rows;
}

// The items of a tree under its open items, each with its level.
json TreeItemsOf(HWND tree, const RECT& origin) {
    json items = json::array();
    for (const platform::ui_host::AccessibleItem& item : platform::ui_host::AccessibleItems(tree)) {
        json element = {
            {"id", 0},
            {"role", "treeitem"},
            {"name", Utf8(item.name)},
            {"level", item.depth + 1},
            {"r", json::array({item.rect.left - origin.left, item.rect.top - origin.top,
                               item.rect.right - origin.left, item.rect.bottom - origin.top})},
            {"s", json::array()}};
        if (item.selected) element["s"].push_back("selected");
        if (item.expanded) element["s"].push_back("expanded");
        if (item.collapsed) element["s"].push_back("collapsed");
        items.push_back(std::move(element));
    }
    return items;
}

// The elements of a tab control (its tabs) or of an open combo box list (its options in view),
// each with role, the selected one marked.
json ItemsOf(HWND hwnd, const RECT& origin, const char* role) {
    json items = json::array();
    for (const platform::ui_host::AccessibleItem& item : platform::ui_host::AccessibleItems(hwnd)) {
        json element = {
            {"id", 0},
            {"role", role},
            {"name", Utf8(item.name)},
            {"r", json::array({item.rect.left - origin.left, item.rect.top - origin.top,
                               item.rect.right - origin.left, item.rect.bottom - origin.top})},
            {"s", json::array()}};
        if (item.selected) element["s"].push_back("selected");
        items.push_back(std::move(element));
    }
    return items;
}

// Describes a window and, by calling itself, the visible windows inside it. The origin is the
// top-level window's rectangle and is passed down unchanged, so every rectangle in the tree is
// relative to that one corner.
json TreeNode(HWND hwnd, const RECT& origin, HWND focus, int depth) {
    const std::wstring window_class = ClassOf(hwnd);
    RECT rect{};
    GetWindowRect(hwnd, &rect);
    json node = {{"id", IdOf(hwnd)},
                 {"role", RoleOf(hwnd, window_class)},
                 {"r", json::array({rect.left - origin.left, rect.top - origin.top,
                                    rect.right - origin.left, rect.bottom - origin.top})},
                 {"s", json::array()}};
    const bool password = IsPasswordEdit(hwnd);
    if (window_class == L"edit") {
        // An edit's window text is its content, so its name has to come from the label before it.
        // For a password edit the content is left out and the state "protected" stands in its
        // place.
        node["name"] = Utf8(LabelOf(hwnd));
        if (!password) node["value"] = Utf8(TextOf(hwnd));
        if (password) node["s"].push_back("protected");
    } else {
        std::wstring name = TextOf(hwnd);
        // In these two classes an ampersand marks the access key. In other windows, such as one
        // with a title, it stays part of the name.
        if (window_class == L"button" || window_class == L"static") {
            name.erase(std::remove(name.begin(), name.end(), L'&'), name.end());
        }
        node["name"] = Utf8(name);
    }
    const DWORD style = StyleOf(hwnd);
    if ((style & WS_DISABLED) != 0) node["s"].push_back("disabled");
    if (hwnd == focus) node["s"].push_back("focused");
    if (window_class == L"button" && SendMessageW(hwnd, BM_GETCHECK, 0, 0) != 0) {
        node["s"].push_back("checked");
    }
    // A control's own elements come first; windows hosted in it (a control in the result
    // pane, the list's header) follow.
    json children = json::array();
    if (window_class == L"syslistview32") {
        children = RowsOf(hwnd, origin, node);
    } else if (window_class == L"systreeview32") {
        children = TreeItemsOf(hwnd, origin);
    } else if (window_class == L"systabcontrol32") {
        children = ItemsOf(hwnd, origin, "tab");
    } else if (window_class == L"combolbox") {
        children = ItemsOf(hwnd, origin, "option");
    }
    // At the limit a node keeps its own rows or items but not its child windows, so the recursion
    // ends.
    if (depth < kMaxDepth) {
        std::vector<HWND> list = ChildrenOf(hwnd);
        // Bottom first, as the page stacks later elements over earlier ones.
        for (auto it = list.rbegin(); it != list.rend(); ++it) {
            if (IsWindowVisible(*it)) children.push_back(TreeNode(*it, origin, focus, depth + 1));
        }
    }
    node["children"] = std::move(children);
    return node;
}

// What the page draws around a client area: the border or sunken edge and the scroll bars.
json FrameJson(HWND hwnd, const RECT& origin) {
    RECT rect{};
    GetWindowRect(hwnd, &rect);
    const DWORD style = StyleOf(hwnd);
    const auto ex_style = static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_EXSTYLE));
    // 0 is no edge, 1 a thin border and 2 a sunken edge. The sunken edge wins when a window has
    // both styles.
    int edge = 0;
    if ((ex_style & WS_EX_CLIENTEDGE) != 0) {
        // WS_CAPTION is WS_BORDER together with WS_DLGFRAME, so the border bit alone does not
        // prove a thin border. A popup with a caption has both bits and keeps edge 0.
        edge = 2;
    } else if ((style & WS_BORDER) != 0 &&
               ((style & WS_CHILD) != 0 || (style & WS_DLGFRAME) == 0)) {
        // A thin border: a child's, or a popup's without a caption (an open combo box list).
        edge = 1;
    }
    json frame = {{"r", json::array({rect.left - origin.left, rect.top - origin.top,
                                     rect.right - origin.left, rect.bottom - origin.top})},
                  {"edge", edge}};
    for (const auto& [bar, flag, name] :
         {std::tuple{SB_VERT, WS_VSCROLL, "vs"}, std::tuple{SB_HORZ, WS_HSCROLL, "hs"}}) {
        // A bar whose style bit is missing, or whose values cannot be read, gets no key in the
        // result; a reader must take a missing "vs" or "hs" as no bar.
        if ((style & flag) == 0) continue;
        SCROLLINFO info{};
        info.cbSize = sizeof info;
        info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
        if (!GetScrollInfo(hwnd, bar, &info)) continue;
        frame[name] = json::array({info.nMin, info.nMax, info.nPage, info.nPos});
    }
    return frame;
}

// Adds the window first and then its visible children from the bottom up, each followed by its own
// children. The order of the vector is thus the painting order: a later layer lies over an earlier
// one. has_focus is set when the walk meets the focused window and is not cleared again.
void AddLayers(HWND hwnd, const RECT& origin, int depth, std::vector<LayerSnapshot>& layers,
               bool& has_focus, HWND focus) {
    if (hwnd == focus) has_focus = true;
    POINT corner{0, 0};
    // A layer is placed by its client area, while origin is the corner of the whole top-level
    // window. A caption or border therefore shows as an offset, even for the top-level window's
    // own layer.
    ClientToScreen(hwnd, &corner);
    RECT client{};
    GetClientRect(hwnd, &client);
    LayerSnapshot layer;
    layer.id = IdOf(hwnd);
    layer.x = corner.x - origin.left;
    layer.y = corner.y - origin.top;
    layer.width = client.right - client.left;
    layer.height = client.bottom - client.top;
    // Kept as text so that SameFrames and the outbox can compare layers as strings, and the outbox
    // can splice them into a message without parsing.
    layer.ops = OpsJson(ui_host::WindowOps(hwnd), 0).dump();
    layer.frame = FrameJson(hwnd, origin).dump();
    layers.push_back(std::move(layer));
    if (depth >= kMaxDepth) return;
    std::vector<HWND> children = ChildrenOf(hwnd);
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        if (IsWindowVisible(*it)) AddLayers(*it, origin, depth + 1, layers, has_focus, focus);
    }
}

// Where the focused edit's caret is, in the top-level window's coordinates: after the text
// before the selection's end, on its line, measured in the edit's font as the edit draws it.
json CaretOf(HWND focus, const RECT& origin) {
    // The JSON null means that there is no caret to draw.
    if (focus == nullptr || ClassOf(focus) != L"edit") return nullptr;
    DWORD start = 0;
    DWORD end = 0;
    // The two positions come back through pointers because the message's return value has just 16
    // bits for each.
    SendMessageW(focus, EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                 reinterpret_cast<LPARAM>(&end));
    std::wstring text = TextOf(focus);
    if (IsPasswordEdit(focus)) {
        const auto mask = static_cast<wchar_t>(SendMessageW(focus, EM_GETPASSWORDCHAR, 0, 0));
        // The edit draws its mask character, so the width must be measured with that. The length
        // stays the same, which keeps the caret position valid.
        text.assign(text.size(), mask != 0 ? mask : L'*');
    }
    // The selection and the text come from separate messages, so the position is held within the
    // text that was read.
    const std::size_t caret = std::min<std::size_t>(end, text.size());
    const auto line = static_cast<int>(SendMessageW(focus, EM_LINEFROMCHAR, caret, 0));
    // EM_LINEINDEX answers -1 when there is no such line; the maximum turns that into 0 before the
    // cast makes it unsigned.
    const auto line_start = static_cast<std::size_t>(
        std::max<LRESULT>(0, SendMessageW(focus, EM_LINEINDEX, static_cast<WPARAM>(line), 0)));
    RECT format{};
    SendMessageW(focus, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&format));
    const HDC hdc = GetDC(focus);
    if (hdc == nullptr) return nullptr;
    auto font = reinterpret_cast<HFONT>(SendMessageW(focus, WM_GETFONT, 0, 0));
    // The measuring needs the edit's font in the device context. The old object is kept so that it
    // can be put back before the context is released.
    const HGDIOBJ old =
        SelectObject(hdc, font != nullptr ? font : GetStockObject(DEFAULT_GUI_FONT));
    TEXTMETRICW metrics{};
    GetTextMetricsW(hdc, &metrics);
    SIZE before{};
    std::size_t from = std::min(line_start, caret);
    if ((GetWindowLongPtrW(focus, GWL_STYLE) & ES_MULTILINE) == 0) {
        // A single-line edit scrolled to keep its caret in view shows from this character.
        const auto first = static_cast<std::size_t>(
            std::max<LRESULT>(0, SendMessageW(focus, EM_GETFIRSTVISIBLELINE, 0, 0)));
        // With first 10 and the caret at 25, the 15 characters from 10 on are measured. A first
        // character beyond the caret is cut back to it, so the length below cannot be negative.
        from = std::min(std::max(from, first), caret);
    }
    GetTextExtentPoint32W(hdc, text.c_str() + from, static_cast<int>(caret - from), &before);
    SelectObject(hdc, old);
    ReleaseDC(focus, hdc);
    POINT point{format.left + before.cx, format.top + std::max(line, 0) * metrics.tmHeight};
    ClientToScreen(focus, &point);
    return json::array({point.x - origin.left, point.y - origin.top, metrics.tmHeight});
}

// Called once for each window; TRUE asks for the next one. lparam carries the address of the
// vector in TakeSnapshot, which outlives the enumeration.
BOOL CollectTopLevel(HWND hwnd, LPARAM lparam) noexcept {
    reinterpret_cast<std::vector<HWND>*>(lparam)->push_back(hwnd);
    return TRUE;
}

}  // namespace

// Must run on the thread that owns the windows, because both the enumeration and GetFocus answer
// for the calling thread. Each visible top-level window is captured whole: its layers, caret,
// accessibility tree and cursor.
Snapshot TakeSnapshot(std::uint64_t seq) {
    Snapshot snapshot;
    snapshot.seq = seq;
    std::vector<HWND> top;
    EnumThreadWindows(GetCurrentThreadId(), &CollectTopLevel, reinterpret_cast<LPARAM>(&top));
    const HWND focus = GetFocus();
    const std::string cursor = platform::ui_host::CursorName(GetCursor());
    int z = 0;
    for (HWND hwnd : top) {
        if (!IsWindowVisible(hwnd)) continue;
        WindowSnapshot window;
        window.id = IdOf(hwnd);
        // Hidden windows are skipped before this, so the numbers have no gaps.
        window.z = z++;
        RECT rect{};
        GetWindowRect(hwnd, &rect);
        window.left = rect.left;
        window.top = rect.top;
        window.width = rect.right - rect.left;
        window.height = rect.bottom - rect.top;
        // The style has two bits and both must be set. A test for any bit would take a window with
        // a plain border for one with a caption.
        window.caption = (StyleOf(hwnd) & WS_CAPTION) == WS_CAPTION;
        window.title = Utf8(TextOf(hwnd));
        bool has_focus = false;
        AddLayers(hwnd, rect, 0, window.layers, has_focus, focus);
        // The focus is reported by the one window whose layers include it. The others get 0 and a
        // null caret.
        window.focus = has_focus ? IdOf(focus) : 0;
        window.caret = (has_focus ? CaretOf(focus, rect) : json(nullptr)).dump();
        window.tree = TreeNode(hwnd, rect, focus, 0).dump();
        window.cursor = cursor;
        snapshot.windows.push_back(std::move(window));
    }
    return snapshot;
}

// Takes the place of the snapshot before it, sent or not, so a slow reader skips to the newest
// state and the outbox does not grow. Next turns the state into messages one at a time.
void FrameOutbox::Publish(std::shared_ptr<const Snapshot> snapshot) {
    if (!snapshot) return;
    std::set<std::uint64_t> now;
    for (const WindowSnapshot& window : snapshot->windows) now.insert(window.id);
    // Only windows that were sent need a "gone"; one that came and went between two messages is
    // never mentioned.
    for (std::uint64_t id : shown_) {
        if (now.count(id) == 0) gone_.insert(id);
    }
    // A window that vanished and came back under the same id stays in gone_ as well. Next then
    // sends "gone" first and the new frame, complete, after it.
    pending_ = std::move(now);
    newest_ = std::move(snapshot);
    seq_pending_ = true;
}

bool FrameOutbox::Empty() const { return gone_.empty() && pending_.empty() && !seq_pending_; }

// Returns one message a call until nullopt. Windows that are gone come first, then the frames, and
// the sequence number last, so a reader who sees the number has already had everything up to it.
std::optional<std::string> FrameOutbox::Next() {
    if (!gone_.empty()) {
        const std::uint64_t id = *gone_.begin();
        gone_.erase(gone_.begin());
        shown_.erase(id);
        // What was sent for the window and its layers is forgotten too. Handles can be used again,
        // and a new window with the old id must get its operations and tree in full.
        sent_trees_.erase(id);
        for (std::uint64_t layer : window_layers_[id]) sent_layers_.erase(layer);
        window_layers_.erase(id);
        return json{{"t", "gone"}, {"win", id}}.dump();
    }
    if (newest_ && !pending_.empty()) {
        const std::uint64_t id = *pending_.begin();
        pending_.erase(pending_.begin());
        const auto found = std::find_if(newest_->windows.begin(), newest_->windows.end(),
                                        [id](const WindowSnapshot& w) { return w.id == id; });
        // Goes on to the next message; an id has been removed from pending_ by then, so the calls
        // come to an end.
        if (found == newest_->windows.end()) return Next();
        const WindowSnapshot& window = *found;
        // The operations and trees are JSON already: they are spliced in, not parsed again.
        std::string frame = "{\"t\":\"frame\"";
        // Adds a comma, the name and the value as it stands. The value must be JSON already, and a
        // member must come before it, which is why "t" and each "id" are written by hand.
        const auto field = [&frame](const char* name, const std::string& raw) {
            frame += ",\"";
            frame += name;
            frame += "\":";
            frame += raw;
        };
        field("win", std::to_string(window.id));
        field("z", std::to_string(window.z));
        field("rect", json::array({window.left, window.top, window.width, window.height}).dump());
        field("caption", window.caption ? "true" : "false");
        // dump adds the quotes and escapes what the title holds, such as a quotation mark.
        field("title", json(window.title).dump());
        field("focus", std::to_string(window.focus));
        field("cursor", json(window.cursor).dump());
        field("caret", window.caret.empty() ? "null" : window.caret);
        std::vector<std::uint64_t> ids;
        for (const LayerSnapshot& layer : window.layers) ids.push_back(layer.id);
        // Layers of windows destroyed since are forgotten.
        for (std::uint64_t old : window_layers_[window.id]) {
            // Without this, sent_layers_ would keep the operations of closed controls, and a new
            // control with the same handle could be taken for one already sent.
            if (std::find(ids.begin(), ids.end(), old) == ids.end()) sent_layers_.erase(old);
        }
        window_layers_[window.id] = ids;
        frame += ",\"layers\":[";
        bool first = true;
        for (const LayerSnapshot& layer : window.layers) {
            frame += first ? "{\"id\":" : ",{\"id\":";
            first = false;
            frame += std::to_string(layer.id);
            field("x", std::to_string(layer.x));
            field("y", std::to_string(layer.y));
            field("w", std::to_string(layer.width));
            field("h", std::to_string(layer.height));
            if (!layer.frame.empty()) field("frame", layer.frame);
            // A new layer finds an empty string here. Its operations are at least "[]", so they
            // differ and are sent the first time; afterwards "ops" is left out while it is
            // unchanged, and the reader must keep what it had.
            std::string& sent = sent_layers_[layer.id];
            if (sent != layer.ops) {
                field("ops", layer.ops);
                sent = layer.ops;
            }
            frame += "}";
        }
        frame += "]";
        // The tree follows the same rule: sent when it differs from the last one sent for this
        // window, otherwise left out.
        std::string& tree = sent_trees_[window.id];
        if (tree != window.tree) {
            field("tree", window.tree);
            tree = window.tree;
        }
        frame += "}";
        // Marks the window as known to the reader, so a later Publish without it leads to a
        // "gone".
        shown_.insert(window.id);
        return frame;
    }
    if (seq_pending_ && newest_) {
        seq_pending_ = false;
        return json{{"t", "seq"}, {"n", newest_->seq}}.dump();
    }
    // Also cleared when there is no snapshot, so that Empty agrees with the nullopt.
    seq_pending_ = false;
    return std::nullopt;
}

}  // namespace host
