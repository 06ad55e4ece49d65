// The console's frame as a person sees it: the menu bar, the toolbar of the active view's
// control bar, the MDI client with one child per view (its scope tree, the splitter and the
// result pane) and the status bar, each painted from the host's state.
#include "console_frame.h"

#include "host_state.h"

#include "ui_host/questions.h"

#include "com/bstr.h"
#include "kernel/process.h"
#include "user/control_messages.h"
#include "user/draw.h"
#include "user/focus.h"
#include "user/geometry.h"
#include "user/html_help.h"
#include "user/input.h"
#include "user/paint.h"

#include <algorithm>
#include <functional>

namespace platform::mmc {

namespace {

constexpr const wchar_t* kMenuBarClass = L"PlatformConsoleMenuBar";
constexpr const wchar_t* kToolbarClass = L"PlatformConsoleToolbar";
constexpr const wchar_t* kStatusBarClass = L"PlatformConsoleStatusBar";
constexpr const wchar_t* kChildClass = L"PlatformConsoleChild";
constexpr const wchar_t* kScopeClass = L"PlatformConsoleScope";
constexpr const wchar_t* kSplitterClass = L"PlatformConsoleSplitter";

constexpr int kButtonWidth = 23;
constexpr int kButtonHeight = 22;
constexpr int kSeparatorWidth = 8;
constexpr int kRowHeight = 18;
constexpr int kIndent = 16;
constexpr int kMinPaneWidth = 40;

// The frame's own menus.
constexpr const wchar_t* kMenuNames[] = {L"Консоль", L"Действие", L"Вид", L"Окно", L"Справка"};

HostState* HostOf(HWND hwnd) {
    return reinterpret_cast<HostState*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
}

// The view whose windows hold hwnd.
ViewState* ViewOf(HostState* host, HWND hwnd) {
    if (host == nullptr) return nullptr;
    for (ViewState* view : host->view_states) {
        if (view->child == hwnd || IsChild(view->child, hwnd)) return view;
    }
    return nullptr;
}

struct ScopeRow {
    HSCOPEITEM item = 0;
    int depth = 0;
};

std::vector<ScopeRow> VisibleRows(const ViewState& view) {
    std::vector<ScopeRow> rows;
    std::function<void(HSCOPEITEM, int)> walk = [&](HSCOPEITEM id, int depth) {
        const ScopeNode* node = view.host->Node(id);
        if (node == nullptr) return;
        rows.push_back(ScopeRow{id, depth});
        const auto it = view.open.find(id);
        if (it != view.open.end() && it->second) {
            for (HSCOPEITEM child : node->children) walk(child, depth + 1);
        }
    };
    if (view.host->root != 0) walk(view.host->root, 0);
    return rows;
}

// The buttons of the attached toolbars where the toolbar window draws them.
struct PlacedButton {
    const ToolbarButton* button = nullptr;
    RECT rect{};
};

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
            placed.push_back(
                PlacedButton{&button, RECT{x, 2, x + kButtonWidth, 2 + kButtonHeight}});
            x += kButtonWidth;
        }
        x += kSeparatorWidth;
    }
    return placed;
}

void Fill(HDC hdc, const RECT& rect, int color) { FillRect(hdc, &rect, GetSysColorBrush(color)); }

void PaintMenuBar(HWND hwnd, HDC hdc) {
    RECT client{};
    GetClientRect(hwnd, &client);
    Fill(hdc, client, COLOR_MENU);
    SetBkMode(hdc, TRANSPARENT);
    SetTextColor(hdc, GetSysColor(COLOR_MENUTEXT));
    int x = 6;
    for (const wchar_t* name : kMenuNames) {
        RECT measure{0, 0, 0, 0};
        DrawTextW(hdc, name, -1, &measure, DT_CALCRECT | DT_SINGLELINE);
        RECT at{x, client.top, x + measure.right + 12, client.bottom};
        DrawTextW(hdc, name, -1, &at, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        x = at.right;
    }
}

void PaintToolbar(HWND hwnd, HDC hdc) {
    RECT client{};
    GetClientRect(hwnd, &client);
    Fill(hdc, client, COLOR_BTNFACE);
    for (const PlacedButton& placed : PlaceButtons(HostOf(hwnd)->active)) {
        RECT rect = placed.rect;
        UINT state = DFCS_BUTTONPUSH;
        if ((placed.button->state & TBSTATE_ENABLED) == 0) state |= DFCS_INACTIVE;
        if ((placed.button->state & TBSTATE_PRESSED) != 0) state |= DFCS_PUSHED;
        DrawFrameControl(hdc, &rect, DFC_BUTTON, state);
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
    RECT text{client.left + 4, client.top, client.right - 4, client.bottom};
    DrawTextW(hdc, view->status.c_str(), -1, &text, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
}

void PaintScope(HWND hwnd, HDC hdc) {
    RECT client{};
    GetClientRect(hwnd, &client);
    Fill(hdc, client, COLOR_WINDOW);
    const ViewState* view = ViewOf(HostOf(hwnd), hwnd);
    if (view == nullptr) return;
    SetBkMode(hdc, TRANSPARENT);
    int y = 0;
    for (const ScopeRow& row : VisibleRows(*view)) {
        const ScopeNode* node = view->host->Node(row.item);
        const int x = 4 + row.depth * kIndent;
        const bool has_children = !node->children.empty() || node->children_count > 0;
        if (has_children) {
            const auto it = view->open.find(row.item);
            const bool expanded = it != view->open.end() && it->second;
            RECT box{x, y + 4, x + 9, y + 13};
            FrameRect(hdc, &box, GetSysColorBrush(COLOR_GRAYTEXT));
            const wchar_t* sign = expanded ? L"-" : L"+";
            DrawTextW(hdc, sign, 1, &box, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        }
        const std::wstring name = view->host->Name(*node);
        RECT text{x + 14, y, client.right, y + kRowHeight};
        RECT measure{0, 0, 0, 0};
        DrawTextW(hdc, name.c_str(), -1, &measure, DT_CALCRECT | DT_SINGLELINE);
        text.right = std::min<LONG>(client.right, text.left + measure.right + 4);
        if (row.item == view->selection) {
            Fill(hdc, text, COLOR_HIGHLIGHT);
            SetTextColor(hdc, GetSysColor(COLOR_HIGHLIGHTTEXT));
        } else {
            SetTextColor(hdc, GetSysColor(COLOR_WINDOWTEXT));
        }
        RECT label{text.left + 2, text.top, text.right, text.bottom};
        DrawTextW(hdc, name.c_str(), -1, &label, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
        y += kRowHeight;
    }
}

void PaintSplitter(HWND hwnd, HDC hdc) {
    RECT client{};
    GetClientRect(hwnd, &client);
    Fill(hdc, client, COLOR_BTNFACE);
}

using Painter = void (*)(HWND, HDC);

LRESULT Paint(HWND hwnd, Painter painter) {
    PAINTSTRUCT paint{};
    HDC hdc = BeginPaint(hwnd, &paint);
    if (hdc != nullptr && HostOf(hwnd) != nullptr) painter(hwnd, hdc);
    EndPaint(hwnd, &paint);
    return 0;
}

LRESULT FrameProcedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
    if (message == kPropertyChangeMessage) {
        DeliverPropertyChange(lparam);
        return 0;
    }
    if (message == kShowHelpTopicMessage) {
        const auto* topic = reinterpret_cast<const wchar_t*>(lparam);
        if (topic == nullptr) return E_INVALIDARG;
        ui_host::Question question;
        question.kind = ui_host::QuestionKind::kHelp;
        question.owner = hwnd;
        question.text = topic;
        question.flags = HH_DISPLAY_TOPIC;
        const auto answer = ui_host::Ask(question);
        if (!answer || answer->result == 0 || answer->result == IDCANCEL) return E_FAIL;
        return S_OK;
    }
    return DefWindowProcW(hwnd, message, wparam, lparam);
}

LRESULT MdiClientProcedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
    HostState* host = HostOf(hwnd);
    switch (message) {
        case WM_MDIGETACTIVE: {
            ViewState* active = host != nullptr ? host->active : nullptr;
            if (lparam != 0) *reinterpret_cast<BOOL*>(lparam) = active != nullptr ? TRUE : FALSE;
            return reinterpret_cast<LRESULT>(active != nullptr ? active->child : nullptr);
        }
        case WM_MDIACTIVATE: {
            ViewState* view = ViewOf(host, reinterpret_cast<HWND>(wparam));
            if (view == nullptr) return 0;
            host->active = view;
            BringWindowToTop(view->child);
            FrameChanged(host);
            return 0;
        }
        default:
            return DefWindowProcW(hwnd, message, wparam, lparam);
    }
}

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
        for (const PlacedButton& placed : PlaceButtons(host != nullptr ? host->active : nullptr)) {
            if (PtInRect(&placed.rect, at)) {
                static_cast<void>(host->active->ClickToolbarButton(placed.button->command));
                break;
            }
        }
        return 0;
    }
    return BarProcedure(hwnd, message, wparam, lparam);
}

LRESULT ScopeProcedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
    switch (message) {
        case WM_PAINT:
            return Paint(hwnd, &PaintScope);
        case WM_LBUTTONDOWN: {
            SetFocus(hwnd);
            ViewState* view = ViewOf(HostOf(hwnd), hwnd);
            if (view == nullptr) return 0;
            const int y = GET_Y_LPARAM(lparam);
            const std::vector<ScopeRow> rows = VisibleRows(*view);
            if (y < 0 || y / kRowHeight >= static_cast<int>(rows.size())) return 0;
            const ScopeRow row = rows[static_cast<std::size_t>(y / kRowHeight)];
            const int box = 4 + row.depth * kIndent;
            const int x = GET_X_LPARAM(lparam);
            if (x >= box && x < box + 12) {
                const auto it = view->open.find(row.item);
                const bool expanded = it != view->open.end() && it->second;
                static_cast<void>(view->Expand(row.item, !expanded));
            } else {
                static_cast<void>(view->Select(row.item));
            }
            FrameChanged(view->host);
            return 0;
        }
        default:
            return DefWindowProcW(hwnd, message, wparam, lparam);
    }
}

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

LRESULT ChildProcedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
    if (message == WM_MOUSEACTIVATE || message == WM_SETFOCUS) {
        HostState* host = HostOf(hwnd);
        ViewState* view = ViewOf(host, hwnd);
        if (view != nullptr && host->active != view) {
            host->active = view;
            FrameChanged(host);
        }
    }
    return DefWindowProcW(hwnd, message, wparam, lparam);
}

bool Register(const wchar_t* name, WNDPROC procedure) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = procedure;
    wc.lpszClassName = name;
    return RegisterClassExW(&wc) != 0;
}

HWND Make(HostState* host, const wchar_t* cls, const wchar_t* text, DWORD style, const RECT& at,
          HWND parent, int id = 0) {
    HWND hwnd = CreateWindowExW(
        0, cls, text, style, at.left, at.top, at.right - at.left, at.bottom - at.top, parent,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
    if (hwnd != nullptr) SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(host));
    return hwnd;
}

constexpr DWORD kChild = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS;

}  // namespace

bool RegisterFrameClasses() {
    static const bool registered =
        Register(kMainFrameClass, &FrameProcedure) &&
        Register(kMdiClientClass, &MdiClientProcedure) && Register(kMenuBarClass, &BarProcedure) &&
        Register(kToolbarClass, &ToolbarProcedure) && Register(kStatusBarClass, &BarProcedure) &&
        Register(kChildClass, &ChildProcedure) && Register(kViewWindowClass, &ChildProcedure) &&
        Register(kScopeClass, &ScopeProcedure) && Register(kSplitterClass, &SplitterProcedure);
    return registered;
}

FrameSize MeasureFrame(const HostOptions& options) {
    FrameSize size;
    size.view_width = kScopePaneWidth + kSplitterWidth + options.width;
    size.view_height = options.height;
    size.width = size.view_width;
    size.height = kMenuBarHeight + kToolbarHeight + size.view_height + kStatusBarHeight;
    return size;
}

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
    y += size.view_height;
    host->status_bar = Make(host, kStatusBarClass, L"", kChild,
                            RECT{0, y, size.width, y + kStatusBarHeight}, host->frame);
    return host->menu_bar != nullptr && host->toolbar != nullptr && host->mdi_client != nullptr &&
           host->status_bar != nullptr;
}

HWND CreateViewWindows(HostState* host, ViewState* view) {
    const FrameSize size = MeasureFrame(host->options);
    const RECT all{0, 0, size.view_width, size.view_height};
    view->child = Make(host, kChildClass, L"", kChild | WS_CLIPCHILDREN, all, host->mdi_client);
    if (view->child == nullptr) return nullptr;
    view->view_window =
        Make(host, kViewWindowClass, L"", kChild | WS_CLIPCHILDREN, all, view->child);
    if (view->view_window == nullptr) return nullptr;
    view->scope_pane = Make(host, kScopeClass, L"", kChild,
                            RECT{0, 0, kScopePaneWidth, size.view_height}, view->view_window);
    view->splitter =
        Make(host, kSplitterClass, L"", kChild,
             RECT{kScopePaneWidth, 0, kScopePaneWidth + kSplitterWidth, size.view_height},
             view->view_window);
    const int left = kScopePaneWidth + kSplitterWidth;
    view->scope_width = kScopePaneWidth;
    return Make(host, kResultPaneClass, L"", kChild,
                RECT{left, 0, left + host->options.width, size.view_height}, view->view_window,
                kResultPaneId);
}

void LayoutView(ViewState* view, int scope_width) {
    const FrameSize size = MeasureFrame(view->host->options);
    const int widest = size.view_width - kSplitterWidth - kMinPaneWidth;
    scope_width = std::clamp(scope_width, kMinPaneWidth, widest);
    view->scope_width = scope_width;
    const int left = scope_width + kSplitterWidth;
    const int result_width = size.view_width - left;
    MoveWindow(view->scope_pane, 0, 0, scope_width, size.view_height, TRUE);
    MoveWindow(view->splitter, scope_width, 0, kSplitterWidth, size.view_height, TRUE);
    MoveWindow(view->window, left, 0, result_width, size.view_height, TRUE);
    if (HWND control = GetWindow(view->window, GW_CHILD); control != nullptr) {
        MoveWindow(control, 0, 0, result_width, size.view_height, TRUE);
    }
}

void FrameChanged(HostState* host) {
    if (host == nullptr || host->frame == nullptr) return;
    const ScopeNode* root = host->Node(host->root);
    SetWindowTextW(host->frame, root != nullptr ? host->Name(*root).c_str() : L"");
    const ViewState* active = host->active;
    SetWindowTextW(host->status_bar, active != nullptr ? active->status.c_str() : L"");
    for (ViewState* view : host->view_states) {
        const ScopeNode* selected = host->Node(view->selection);
        const std::wstring name = selected != nullptr ? host->Name(*selected) : L"";
        SetWindowTextW(view->child, name.c_str());
        SetWindowTextW(view->scope_pane, name.c_str());
        InvalidateRect(view->scope_pane, nullptr, TRUE);
    }
    InvalidateRect(host->toolbar, nullptr, TRUE);
    InvalidateRect(host->status_bar, nullptr, TRUE);
}

}  // namespace platform::mmc

extern "C" HRESULT MMCPropertyHelp(LPOLESTR pszHelpTopic) noexcept {
    using namespace platform::mmc;
    if (pszHelpTopic == nullptr) return E_INVALIDARG;
    HWND frame = nullptr;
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
    const auto result = static_cast<HRESULT>(
        SendMessageW(frame, kShowHelpTopicMessage, 0, reinterpret_cast<LPARAM>(topic)));
    SysFreeString(topic);
    return result;
}
