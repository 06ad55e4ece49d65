// The scan-scope editor control: its COM side, its window (banner, tabs, views, splitters) and
// the binding of the task's settings to the area model, the tree, the list and the sheet.
#include "zelk_tree.h"

#include "add_template_dialog.h"
#include "area_node_kind.h"
#include "historical_settings.h"
#include "scan_policy_helpers.h"
#include "ui_utils.h"

#include "datastruct/record_io.h"
#include "datastruct/task_info_ser.h"
#include "datastruct/task_settings_template_ser.h"
#include "datastruct/variant_helpers.h"
#include "settings/app_settings_ser.h"
#include "settings/scan_security_level.h"
#include "settings/scan_settings_policy.h"
#include "settings/scan_settings_ser.h"
#include "settings/settings_change.h"
#include "settings/task_settings_ser.h"

#include "com/safearray.h"
#include "controls/list_view.h"
#include "controls/tree_view.h"
#include "user/controls.h"
#include "user/cursor.h"
#include "user/dialog.h"
#include "user/draw.h"
#include "user/focus.h"
#include "user/geometry.h"
#include "user/message_box.h"
#include "user/paint.h"
#include "user/resource_loaders.h"
#include "user/window.h"

#include <algorithm>
#include <exception>
#include <new>

namespace Orvex::TreePane {

using platform::com_ptr;
using platform::unique_variant;

namespace {

// The item ids serve twice: BindItems looks up the dialog's children by them, and OnNotify routes
// a notification by comparing its idFrom with the same numbers. The tabs' id 355 also arrives in
// OnCommand as the command for the first view.
constexpr int kTreeItem = 201;
constexpr int kListItem = 255;
constexpr int kTabsItem = 355;
constexpr UINT kProductNameText = 5051;
constexpr UINT kReloadQuestionText = 5203;
constexpr UINT kTooManyTemplatesText = 5210;
constexpr UINT kOverviewTabText = 5206;
constexpr UINT kProtectionTabText = 5204;
constexpr UINT kScanTabText = 5205;
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBand = RGB(0, 84, 71);
constexpr COLORREF kSeparator = RGB(211, 209, 209);
// WS_VISIBLE is left out, so a new splitter stays hidden until DoSetDisplayMode or ShowViewWindows
// shows it.
constexpr DWORD kSplitterStyle = WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;

// Reading and writing use the same service form. SetData depends on that: it writes the model out
// with WriteServiceForm and reads the result back beside the incoming settings, so both sides of
// the comparison have passed through the same codec.
template <class Record>
bool ReadServiceForm(const VARIANT& settings, Record& record) {
    return Orvex::detail::RecordFromBytes(
        settings, record, [](Record& target, const basalt::Serialization::IContainer& container) {
            Settings::ReadRecord(target, container, Settings::SettingsForm::kService);
        });
}

template <class Record>
bool WriteServiceForm(const Record& record, VARIANT* out) {
    return Orvex::detail::RecordToBytes(
        record, out, [](const Record& source, basalt::Serialization::IContainer& container) {
            Settings::WriteRecord(source, container, Settings::SettingsForm::kService);
        });
}

// The caret item is the tree's selected item; the result is null when nothing is selected, and
// callers have to test for it.
HTREEITEM SelectedItem(HWND tree) {
    return reinterpret_cast<HTREEITEM>(::SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CARET, 0));
}

// An area's path: a group, "Мой компьютер" and the groups of kinds have none.
bool AreaPath(long kind, const std::wstring& name, ComponentPath& path) {
    // The path is cleared first, so a true result with an empty path means an area that is known
    // by its kind alone. False means that the area can't be placed, and loadScope then skips it.
    path.clear();
    if (kind == 0) return false;
    if (IsGroupKind(kind) || kind == kNodeMyComputer) return true;
    return SplitPath(name.c_str(), path);
}

// The policy's value and lock on every field of a copy of the settings.
Settings::OdsScanSettings WithPolicy(Settings::OdsScanSettings settings,
                                     const Settings::ScanSettingsPolicy& policy) {
    // The settings come in by value, so the policy is laid over a copy for display and comparison
    // while the model's node keeps its own values.
    ApplyScanSettingsPolicy(settings, policy);
    return settings;
}

// The lockable comparison: fields locked on either side are skipped.
bool LockableEqual(const Settings::OdsScanSettings& a, const Settings::OdsScanSettings& b) {
    // Where either side is locked, the right copy takes the left field whole, so the final ==
    // finds no difference there. For example, with TimeLimit 60 locked in a and 30 unlocked in b,
    // right.TimeLimit becomes a's field and the two compare equal; with both unlocked, 60 against
    // 30 makes the result false.
    Settings::OdsScanSettings right = b;
// A lockable field added to OdsScanSettings needs a line in this list as well. Without one, a
// locked value that differs would count as an edit, because the closing == would compare it as it
// stands.
#define ORVEX_SKIP_LOCKED(field) \
    if (a.field.locked || right.field.locked) right.field = a.field;
    ORVEX_SKIP_LOCKED(ScanObjects)
    ORVEX_SKIP_LOCKED(ScanSubfolders)
    ORVEX_SKIP_LOCKED(ScanSubfiles)
    ORVEX_SKIP_LOCKED(ScanType)
    ORVEX_SKIP_LOCKED(ScanExtensionMasks)
    ORVEX_SKIP_LOCKED(ScanSectors)
    ORVEX_SKIP_LOCKED(ScanStreams)
    ORVEX_SKIP_LOCKED(ScanArchived)
    ORVEX_SKIP_LOCKED(ScanSfxArchived)
    ORVEX_SKIP_LOCKED(ScanMailBases)
    ORVEX_SKIP_LOCKED(ScanPlainMail)
    ORVEX_SKIP_LOCKED(ScanPacked)
    ORVEX_SKIP_LOCKED(ScanOle)
    ORVEX_SKIP_LOCKED(UseTimeLimit)
    ORVEX_SKIP_LOCKED(TimeLimit)
    ORVEX_SKIP_LOCKED(UseSizeLimit)
    ORVEX_SKIP_LOCKED(SizeLimit)
    ORVEX_SKIP_LOCKED(InfectedFirstAction)
    ORVEX_SKIP_LOCKED(InfectedSecondAction)
    ORVEX_SKIP_LOCKED(SuspiciousFirstAction)
    ORVEX_SKIP_LOCKED(SuspiciousSecondAction)
    ORVEX_SKIP_LOCKED(UseAdvancedActions)
    ORVEX_SKIP_LOCKED(AdvancedActions)
    ORVEX_SKIP_LOCKED(UseExcludeMasks)
    ORVEX_SKIP_LOCKED(ExcludeMasks)
    ORVEX_SKIP_LOCKED(UseExcludeThreats)
    ORVEX_SKIP_LOCKED(ExcludeThreats)
    ORVEX_SKIP_LOCKED(UseFastmark)
    ORVEX_SKIP_LOCKED(UseSkimline)
    ORVEX_SKIP_LOCKED(ScanOnlyNewAndChangedFiles)
    ORVEX_SKIP_LOCKED(ScanArchivedMode)
    ORVEX_SKIP_LOCKED(ScanSfxArchivedMode)
    ORVEX_SKIP_LOCKED(ScanMailBasesMode)
    ORVEX_SKIP_LOCKED(ScanPlainMailMode)
    ORVEX_SKIP_LOCKED(ScanPackedMode)
    ORVEX_SKIP_LOCKED(ScanOleMode)
    ORVEX_SKIP_LOCKED(UseMicrosoftSignChecking)
    ORVEX_SKIP_LOCKED(ScanHSMOptions)
#undef ORVEX_SKIP_LOCKED
    return a == right;
}

// Packs a template as a vector of four VARIANTs in the order key, name, description, settings
// bytes. The receiver finds them by index, so the order is part of the contract. On failure the
// array is destroyed and out is left untouched.
bool TemplateToVariant(const Settings::TaskSettingsTemplate& t, VARIANT* out) {
    SAFEARRAY* items = SafeArrayCreateVector(VT_VARIANT, 0, 4);
    if (items == nullptr) return false;
    unique_variant values[4];
    values[0]->vt = VT_I4;
    values[0]->lVal = t.Key;
    values[1]->vt = VT_BSTR;
    values[1]->bstrVal = SysAllocString(t.Name.c_str());
    values[2]->vt = VT_BSTR;
    values[2]->bstrVal = SysAllocString(t.Description.c_str());
    bool ok = BinaryToVariant(t.Settings, values[3].get());
    // SafeArrayPutElement stores a copy, so the originals in values still belong to their
    // unique_variant and are freed on return. The loop doesn't start if the settings bytes could
    // not be converted, and it stops at the first element that fails.
    for (LONG i = 0; i < 4 && ok; ++i)
        ok = SUCCEEDED(SafeArrayPutElement(items, &i, values[i].get()));
    if (!ok) {
        static_cast<void>(SafeArrayDestroy(items));
        return false;
    }
    // VariantInit doesn't release what out held before, so the caller has to pass an empty
    // VARIANT. From here the array belongs to out.
    VariantInit(out);
    out->vt = VT_ARRAY | VT_VARIANT;
    out->parray = items;
    return true;
}

}  // namespace

// The dialog that is the control's window: its messages go to the control's map.
class CZELKTree::Dialog final : public CDialogImplBase {
public:
    // The dialog keeps just a reference to the control. That holds because the control owns the
    // dialog through dialog_ and so outlives it.
    explicit Dialog(CZELKTree& owner) : owner_(owner) {}
    BOOL ProcessWindowMessage(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam,
                              LRESULT& result, DWORD map = 0) override {
        // A C++ exception must not travel out through the window procedure into the system's code.
        // It ends here, and the message is reported as not handled.
        try {
            return owner_.ProcessWindowMessage(hwnd, message, wparam, lparam, result, map);
        } catch (...) {
            return FALSE;
        }
    }

private:
    CZELKTree& owner_;
};

CZELKTree::CZELKTree() : CZELKTree(GetTextLibraryFolder(GetModuleInstance())) {}

// The dialog object is made at once but its window is not; that comes with CreateControlWindow.
// The model starts with task type 0, so its methods have something to work on before Init puts in
// a model for the real task.
CZELKTree::CZELKTree(const std::wstring& textFolder) : dialog_(std::make_unique<Dialog>(*this)) {
    try {
        // A failure here leaves statePage_ null instead of failing the whole control. Code that
        // uses the page therefore tests the pointer first, and the COM calls that need it return
        // E_FAIL.
        statePage_ = std::make_unique<COASStatePage>(textFolder);
    } catch (...) {
        // Without its text library the control has no state view.
    }
    model_.Init(0, drives_);
}

// The window goes first, because DestroyWindow runs OnDestroy, which still uses the banner DC, the
// callbacks and the sheet. IsWindow covers the case in which the parent has already destroyed the
// window.
CZELKTree::~CZELKTree() {
    if (window_ != nullptr && ::IsWindow(window_)) ::DestroyWindow(window_);
    window_ = nullptr;
    FreeBanner();
    if (bannerFont_ != nullptr) ::DeleteObject(bannerFont_);
}

// The order matters to GDI: a bitmap can't be deleted while it is selected into a DC. The DC
// therefore gets its first bitmap back and is deleted before the banner. The handles are set to
// null, so a second call does nothing.
void CZELKTree::FreeBanner() {
    if (bannerDc_ != nullptr) {
        if (previousBitmap_ != nullptr) ::SelectObject(bannerDc_, previousBitmap_);
        ::DeleteDC(bannerDc_);
        bannerDc_ = nullptr;
    }
    previousBitmap_ = nullptr;
    if (banner_ != nullptr) ::DeleteObject(banner_);
    banner_ = nullptr;
    if (pen_ != nullptr) ::DeleteObject(pen_);
    pen_ = nullptr;
}

// Task types 4097 and 513 count as real-time here. The answer selects the label of the settings
// tab and the kind of area page that Init loads first.
bool CZELKTree::IsRealTime() const {
    const LONG type = TaskType();
    return type == 4097 || type == 513;
}

// A null task id in the TaskInfo that Init stored means there is no task behind the settings.
// LoadSettings then reads on-demand settings as history rows, and SetData doesn't compare them
// with the model.
bool CZELKTree::TaskAbsent() const {
    return IsEqualGUID(task_.PersistentInfo.PersistentTaskId, GUID_NULL);
}

HWND CZELKTree::CreateControlWindow(HWND parent, const RECT& rect) noexcept {
    try {
        HINSTANCE instance = GetResourceInstance();
        // The dialog template is taken from the resource module when it has one, otherwise from
        // the control's own module. The check is made before creation, so the fallback doesn't
        // depend on a failed window.
        if (::FindResourceW(instance, MAKEINTRESOURCEW(IDD), RT_DIALOG) == nullptr) {
            instance = GetModuleInstance();
        }
        const HWND window = dialog_->CreateIn(instance, IDD, parent, 0);
        if (window == nullptr) return nullptr;
        window_ = window;
        ::MoveWindow(window, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                     TRUE);
        ::ShowWindow(window, SW_SHOWNOACTIVATE);
        return window;
    } catch (...) {
        return nullptr;
    }
}

// May be called repeatedly: a wrapper that already has a window is left alone, so no control is
// subclassed twice. This also matters after the tree and list have moved under a splitter, since
// GetDlgItem finds direct children and would no longer see them.
void CZELKTree::BindItems() {
    const HWND window = dialog_->m_hWnd;
    if (window == nullptr) return;
    if (tree_.m_hWnd == nullptr) {
        if (const HWND item = ::GetDlgItem(window, kTreeItem)) tree_.SubclassWindow(item);
    }
    if (list_.m_hWnd == nullptr) {
        if (const HWND item = ::GetDlgItem(window, kListItem)) list_.SubclassWindow(item);
    }
    if (tabs_.m_hWnd == nullptr) {
        if (const HWND item = ::GetDlgItem(window, kTabsItem)) tabs_.SubclassWindow(item);
    }
}

LRESULT CZELKTree::OnInitDialog(UINT, WPARAM, LPARAM, BOOL&) {
    const HWND window = dialog_->m_hWnd;
    window_ = window;
    BindItems();
    RECT client{};
    ::GetClientRect(window, &client);
    if (tabs_.m_hWnd != nullptr) {
        // GetWindowRect gives screen coordinates; mapping the rectangle as two points turns them
        // into client ones. The strip's bottom edge is then where the content begins. With a
        // client height of 600 and a strip ending at 90, contentTop_ is 90 and contentHeight_ is
        // 510.
        RECT strip{};
        ::GetWindowRect(tabs_.m_hWnd, &strip);
        ::MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&strip), 2);
        contentTop_ = strip.bottom;
    }
    contentWidth_ = client.right - client.left;
    contentHeight_ = client.bottom - client.top - contentTop_;
    if (statePage_ && statePage_->CreatePage(window) != nullptr) {
        ::SetWindowPos(statePage_->m_hWnd, nullptr, client.left, client.top + contentTop_,
                       client.right - client.left, client.bottom - client.top - contentTop_,
                       SWP_NOZORDER | SWP_NOACTIVATE);
    }
    pen_ = ::CreatePen(PS_SOLID, 1, kSeparator);
    // The screen DC is borrowed just to make a compatible memory DC and is given back at once.
    // DrawBanner needs bannerDc_ and returns without drawing while it is null, so this has to come
    // before the call.
    const HDC screen = ::GetDC(window);
    bannerDc_ = ::CreateCompatibleDC(screen);
    ::ReleaseDC(window, screen);
    DrawBanner();
    return TRUE;
}

// Loads a fresh bitmap on each redraw, because the picture and the task name are drawn into it;
// drawing a new name over the old bitmap would leave the former text underneath.
void CZELKTree::DrawBanner() {
    if (bannerDc_ == nullptr) return;
    HBITMAP bitmap = ::LoadBitmapW(GetResourceInstance(), MAKEINTRESOURCEW(252));
    if (bitmap == nullptr) bitmap = ::LoadBitmapW(GetModuleInstance(), MAKEINTRESOURCEW(252));
    if (bitmap == nullptr) return;
    // Selecting the new bitmap first releases the old one from the DC, so that it can be deleted
    // two lines below. previousBitmap_ is taken on the first pass alone: later on, before is the
    // earlier banner, which is about to be deleted and must not be put back.
    const HGDIOBJ before = ::SelectObject(bannerDc_, bitmap);
    if (previousBitmap_ == nullptr) previousBitmap_ = before;
    if (banner_ != nullptr) ::DeleteObject(banner_);
    banner_ = bitmap;
    BITMAP info{};
    ::GetObjectW(bitmap, sizeof info, &info);
    bannerWidth_ = info.bmWidth;
    bannerHeight_ = info.bmHeight;
    // A zero token means GDI+ is not running, and then no Graphics object may be made. The banner
    // is still drawn with its bitmap and name.
    if (taskImage_ && GetToken() != 0) {
        Gdiplus::Graphics graphics(bannerDc_);
        DrawImageCompat(graphics, taskImage_.get(), 5, 3);
    }
    // The name starts 15 pixels to the right of the image's width: at x = 47 for an image 32 wide,
    // and at x = 15 without an image. The former font is selected back, so bannerFont_ is not held
    // by the DC when the destructor deletes it.
    if (!taskName_.empty()) {
        const HGDIOBJ font =
            bannerFont_ != nullptr ? ::SelectObject(bannerDc_, bannerFont_) : nullptr;
        ::SetBkMode(bannerDc_, TRANSPARENT);
        ::SetTextColor(bannerDc_, kWhite);
        ::TextOutW(bannerDc_, taskImageWidth_ + 15, 10, taskName_.c_str(),
                   static_cast<int>(taskName_.size()));
        if (font != nullptr) ::SelectObject(bannerDc_, font);
    }
}

LRESULT CZELKTree::OnEraseBkgnd(UINT, WPARAM wparam, LPARAM, BOOL&) {
    const HDC dc = reinterpret_cast<HDC>(wparam);
    RECT client{};
    ::GetClientRect(window_, &client);
    const HBRUSH white = ::CreateSolidBrush(kWhite);
    ::FillRect(dc, &client, white);
    ::DeleteObject(white);
    // The bitmap has a fixed width, so the band carries its strip on to the right edge. With a
    // bitmap 400 wide in a client area of 900, the band covers x from 400 to 900.
    const RECT band{bannerWidth_, client.top, client.right, client.top + bannerHeight_};
    const HBRUSH bandBrush = ::CreateSolidBrush(kBand);
    ::FillRect(dc, &band, bandBrush);
    ::DeleteObject(bandBrush);
    if (bannerDc_ != nullptr) {
        ::BitBlt(dc, 0, 0, bannerWidth_, bannerHeight_, bannerDc_, 0, 0, SRCCOPY);
    }
    if (tabs_.m_hWnd != nullptr && pen_ != nullptr) {
        RECT strip{};
        ::GetWindowRect(tabs_.m_hWnd, &strip);
        ::MapWindowPoints(nullptr, window_, reinterpret_cast<POINT*>(&strip), 2);
        const HGDIOBJ old = ::SelectObject(dc, pen_);
        // The line runs along the strip's last pixel row and leaves out the strip itself. For a
        // strip from x = 10 to 200 with its bottom at 90, it is drawn at y = 89 from 0 to 10 and
        // from 200 to the right edge.
        const int y = strip.bottom - 1;
        ::MoveToEx(dc, 0, y, nullptr);
        ::LineTo(dc, strip.left, y);
        ::MoveToEx(dc, strip.right, y, nullptr);
        ::LineTo(dc, client.right, y);
        ::SelectObject(dc, old);
    }
    // A nonzero result tells Windows that the background is done, so the default erase doesn't
    // paint over the banner.
    return 1;
}

LRESULT CZELKTree::OnDestroy(UINT, WPARAM, LPARAM, BOOL& handled) {
    // The banner bitmap is released from the DC here. Setting previousBitmap_ to null keeps
    // FreeBanner from selecting the same handle a second time.
    if (bannerDc_ != nullptr && previousBitmap_ != nullptr) {
        ::SelectObject(bannerDc_, previousBitmap_);
        previousBitmap_ = nullptr;
    }
    // The callbacks hold the node that holds this control; the sheet keeps them too.
    provider_.reset();
    selector_.reset();
    sheet_.SetCallbacks(nullptr, nullptr);
    // Leaving the message unhandled lets the default processing of the destroy message go on.
    handled = FALSE;
    return 0;
}

LRESULT CZELKTree::OnSize(UINT, WPARAM, LPARAM lparam, BOOL&) {
    LayoutChildren(LOWORD(lparam), HIWORD(lparam));
    return 0;
}

LRESULT CZELKTree::OnSetFocus(UINT, WPARAM, LPARAM, BOOL&) {
    // The dialog passes the focus on to the window that fills the current view, so the keyboard
    // works there as soon as the control is entered.
    if (view_ == 1 && statePage_ && statePage_->m_hWnd != nullptr) {
        ::SetFocus(statePage_->m_hWnd);
    } else if (view_ == 2 && sheet_.m_hWnd != nullptr) {
        ::SetFocus(sheet_.m_hWnd);
    }
    return 0;
}

void CZELKTree::LayoutChildren(int width, int height) {
    // Nothing is laid out until Init has set laidOut_, or while the window has no area, as when it
    // is minimised. Layout messages that arrive during start-up are therefore harmless.
    if (!laidOut_ || width == 0 || height == 0) return;
    if (statePage_ && statePage_->m_hWnd != nullptr) {
        ::SetWindowPos(statePage_->m_hWnd, nullptr, 0, 0, width, std::max(height - contentTop_, 0),
                       SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    // The splitters start 10 pixels below the content's top edge, so they are 10 pixels shorter
    // than the state page. With a height of 600 and contentTop_ at 90, the page gets 510 and the
    // splitters 500. The lower bound of 0 covers a window shorter than its banner.
    const int splitterHeight = std::max(height - contentTop_ - 10, 0);
    for (const HWND splitter : {hsplit_.m_hWnd, vsplit_.m_hWnd}) {
        if (splitter != nullptr) {
            ::SetWindowPos(splitter, nullptr, 0, contentTop_ + 10, width, splitterHeight,
                           SWP_NOZORDER | SWP_NOACTIVATE);
        }
    }
    // After a change of mode the first layout asks for a fresh position; otherwise a request that
    // was put off is repeated. In both cases the flag changes before the message is sent, because
    // SendMessage runs OnSetSplitterPos inside the call, and that may put the request off again.
    if (!splitterPlaced_) {
        splitterPlaced_ = true;
        ::SendMessageW(window_, WM_SET_SPLITTER_POS, static_cast<WPARAM>(-1),
                       static_cast<LPARAM>(sheetHeight_));
    } else if (splitterPending_ && splitterHeight > 0) {
        splitterPending_ = false;
        ::SendMessageW(window_, WM_SET_SPLITTER_POS, pendingPosition_, pendingHeight_);
    }
}

LRESULT CZELKTree::OnSetSplitterPos(UINT, WPARAM wparam, LPARAM lparam, BOOL&) {
    // The sender's -1 was cast to WPARAM; going back through the signed INT_PTR restores -1 on
    // 64-bit as well.
    const int position = static_cast<int>(static_cast<INT_PTR>(wparam));
    const int sheetHeight = static_cast<int>(lparam);
    const auto size = [](HWND window) {
        RECT rect{};
        if (window != nullptr) ::GetClientRect(window, &rect);
        return SIZE{rect.right - rect.left, rect.bottom - rect.top};
    };
    // A splitter without a size keeps the request until a size gives it one.
    const auto keep = [&] {
        // The raw message parameters are stored, so LayoutChildren can send exactly the same
        // request again.
        splitterPending_ = true;
        pendingPosition_ = wparam;
        pendingHeight_ = lparam;
    };
    if (layout_ == 1 || layout_ == 3) {
        const int h = size(hsplit_.m_hWnd).cy;
        if (h <= 0) {
            keep();
            return 0;
        }
        int pos = position;
        // With -1 the sheet keeps its minimum height plus 10 pixels, provided that more than 80
        // remain for the area view. At h = 500 and a sheet of 300, 190 remain and become the
        // position. At h = 380 just 70 would remain, so -1 is passed on unchanged.
        if (position == -1 && sheetHeight > 0 && h - (sheetHeight + 10) > 80) {
            pos = h - (sheetHeight + 10);
        }
        splitterPending_ = false;
        hsplit_.SetSplitterRect(nullptr, false);
        hsplit_.SetSplitterPos(pos);
        hsplit_.UpdateSplitterLayout();
    } else if (layout_ == 2 || layout_ == 4) {
        // The panes of this splitter lie side by side, so the sheet's height plays no part and the
        // position is used as received. Its width decides whether the request has to wait.
        if (size(vsplit_.m_hWnd).cx <= 0) {
            keep();
            return 0;
        }
        splitterPending_ = false;
        vsplit_.SetSplitterRect(nullptr, false);
        vsplit_.SetSplitterPos(position);
        vsplit_.UpdateSplitterLayout();
    }
    return 0;
}

void CZELKTree::AddSettingsTab() {
    tabs_.AddTab(LoadText(IsRealTime() ? kProtectionTabText : kScanTabText).c_str());
}

// Binds the control to a task. The order counts: task_ comes first, since TaskType() steers the
// tabs, model, sheet and image; the model is filled before the tree and list are built from it.
// The control's window must already exist, otherwise the call ends with E_FAIL.
HRESULT CZELKTree::Init(long bIsConnectionLocal, VARIANT taskinfo, VARIANT settings,
                        long nDisplayMode, BSTR strServerName, IUnknown* pCallbackInterface,
                        VARIANT templates, VARIANT drives, BSTR username, VARIANT password,
                        IUnknown* pNodeSelector, VARIANT policy) noexcept {
    try {
        selector_.reset();
        if (pNodeSelector != nullptr) {
            static_cast<void>(
                pNodeSelector->QueryInterface(IID_INodeSelector, selector_.put_void()));
        }
        // While updateLock_ is above zero, OnListItemChanged ignores the check marks and
        // selections that filling the list sets off. It is a counter because DoSetDisplayMode
        // raises it again inside this call: 1, 2, 1, 0. The local struct lowers it on early
        // returns and exceptions too.
        ++updateLock_;
        struct Lower {
            int& lock;
            ~Lower() { --lock; }
        } lower{updateLock_};
        TaskInfo info;
        if (!TaskInfoSerializer::FromVariant(taskinfo, info)) return E_FAIL;
        task_ = info;
        BindItems();
        if (tabs_.m_hWnd != nullptr) {
            tabs_.ResetTabs();
            tabs_.AddTab(LoadText(kOverviewTabText).c_str());
            // Task type 8194 gets no settings tab. SetData applies the same test before it adds
            // the tab later.
            if (TaskType() != 8194) AddSettingsTab();
        }
        drives_.clear();
        static_cast<void>(DriveListFromVariant(drives, drives_));
        if (pCallbackInterface != nullptr) {
            com_ptr<ITemplatesProvider> provider;
            if (SUCCEEDED(pCallbackInterface->QueryInterface(IID_ITemplatesProvider,
                                                             provider.put_void()))) {
                // The sheet gets both callbacks together, which is why the selector is queried at
                // the start of Init, ahead of the provider.
                provider_ = provider;
                sheet_.SetCallbacks(selector_.get(), provider_.get());
            }
        }
        local_ = bIsConnectionLocal != 0;
        std::vector<unsigned char> passwordBytes;
        if (!VariantToBinary(password, passwordBytes)) return E_INVALIDARG;
        source_.Rebind(local_, strServerName, username, passwordBytes);
        // The local copy of the password is overwritten before its memory is given back. This has
        // to follow Rebind, which reads the bytes.
        std::fill(passwordBytes.begin(), passwordBytes.end(), 0);
        passwordBytes.clear();
        passwordBytes.shrink_to_fit();
        // A null BSTR is a valid empty string in COM, but a std::wstring can't be assigned from a
        // null pointer.
        server_ = strServerName != nullptr ? strServerName : L"";
        if (window_ == nullptr || dialog_->m_hWnd == nullptr) return E_FAIL;

        if (bannerFont_ == nullptr) {
            bannerFont_ = CreateDerivedFont(
                reinterpret_cast<HFONT>(::SendMessageW(window_, WM_GETFONT, 0, 0)), 600, false, 18,
                L"Tahoma");
        }
        // A new model drops the nodes and templates of the task bound before. LoadSettings adds
        // areas to whatever is there, so without this the two scopes would mix.
        model_ = CSettingsTree{};
        model_.Init(TaskType(), drives_);
        Settings::TaskSettingsTemplateList list;
        if (Settings::TaskSettingsTemplateSerializer::ListFromVariant(templates, list)) {
            for (const auto& t : list) {
                if (t) model_.AddOrReplaceTemplate(*t);
            }
        }
        LoadSettings(settings, &policy);

        if (sheet_.m_hWnd == nullptr && sheet_.Create(window_, TaskType()) != nullptr) {
            sheetHeight_ = sheet_.minimumSize().cy;
        }
        RECT client{};
        ::GetClientRect(window_, &client);
        // A client area without height would give the splitters nothing to start from, so they are
        // created as 100 by 100 below the banner. LayoutChildren gives them their real size later.
        if (client.bottom - client.top <= 0) {
            client = RECT{0, contentTop_, 100, contentTop_ + 100};
        }
        if (hsplit_.m_hWnd == nullptr) {
            hsplit_.Create(window_, client, L"OrvexHSplitter", kSplitterStyle, 0, 0);
        }
        if (vsplit_.m_hWnd == nullptr) {
            vsplit_.Create(window_, client, L"OrvexVSplitter", kSplitterStyle, 0, 0);
        }
        if (tree_.m_hWnd != nullptr) ::ShowWindow(tree_.m_hWnd, SW_HIDE);
        if (list_.m_hWnd != nullptr) ::ShowWindow(list_.m_hWnd, SW_HIDE);
        BindItems();
        tree_.SetSettingsSheet(this);
        ::ShowWindow(hsplit_.m_hWnd, SW_HIDE);
        ::ShowWindow(vsplit_.m_hWnd, SW_HIDE);

        DoSetDisplayMode(nDisplayMode);
        ::UpdateWindow(window_);
        ::PostMessageW(window_, WM_SET_SPLITTER_POS, static_cast<WPARAM>(-1),
                       static_cast<LPARAM>(sheetHeight_));

        // In the tree modes the sheet starts out with the root's settings. For tasks that are not
        // real-time, the policy is laid over a copy, as is done for any other area shown on the
        // on-demand page.
        if (model_.GetRoot() && (nDisplayMode == 1 || nDisplayMode == 2)) {
            sheet_.ShowAreaPages();
            const auto root = model_.GetRoot();
            const LONG areaType = AreaTypeFromKind(root->kind, ScopeForm::kOnAccess);
            if (IsRealTime()) {
                sheet_.LoadOasArea(areaType, root->settings.onAccess, trustedZone_,
                                   model_.realTimeScopeLocked);
            } else {
                sheet_.LoadOdsArea(areaType,
                                   WithPolicy(root->settings.onDemand, model_.GetScanPolicy()),
                                   trustedZone_, IsCategory3());
            }
        }

        // Task type 513 takes image 262, type 4097 takes 253 and all others take 254, with the
        // control's own module as the second source. The width is kept because DrawBanner places
        // the task name by it; without an image it is 0.
        const UINT image = TaskType() == 513 ? 262 : TaskType() == 4097 ? 253 : 254;
        taskImage_ = LoadResourceImage(GetResourceInstance(), MAKEINTRESOURCEW(image), L"PNG");
        if (!taskImage_) {
            taskImage_ = LoadResourceImage(GetModuleInstance(), MAKEINTRESOURCEW(image), L"PNG");
        }
        taskImageWidth_ = taskImage_ ? static_cast<int>(taskImage_->GetWidth()) : 0;
        // The view is set while laidOut_ is still false on a first Init. ShowView asks the
        // provider to save only when laidOut_ is true, so opening the control doesn't trigger a
        // save. LayoutChildren does its work only after the flag is set.
        ShowView(1, true);
        laidOut_ = true;
        ::GetClientRect(window_, &client);
        LayoutChildren(client.right - client.left, client.bottom - client.top);
        return S_OK;
    } catch (...) {
        return E_FAIL;
    }
}

HRESULT CZELKTree::GetSettings(VARIANT* pSettings) noexcept {
    if (pSettings == nullptr) return E_POINTER;
    try {
        // Settings that arrived as a BSTR were stored without being loaded into the model, so they
        // are handed back as they came; exporting the model would return something else.
        if (stored_->vt == VT_BSTR) {
            // The value is built in a local VARIANT and then assigned, which passes ownership to
            // the caller. What *pSettings held before is not released, as is usual for an out
            // parameter.
            VARIANT copy;
            VariantInit(&copy);
            if (FAILED(VariantCopy(&copy, stored_.get()))) return E_FAIL;
            *pSettings = copy;
            return S_OK;
        }
        // The page on show may hold edits the model doesn't know yet. In tree mode, a selection
        // change from the current item to null commits them without loading another page.
        if (layout_ == 1 || layout_ == 2) {
            OnTreeSelChanged(tree_.m_hWnd != nullptr ? SelectedItem(tree_.m_hWnd) : nullptr,
                             nullptr, false);
        } else if ((layout_ == 3 || layout_ == 4) && list_.m_hWnd != nullptr) {
            // Index -1 addresses all rows. Taking the selection away makes the list send
            // LVN_ITEMCHANGED during the call, and OnListItemChanged then commits the page to its
            // row. It does so only while updateLock_ is 0. Afterwards no row is selected and the
            // area pages are hidden.
            LVITEMW item{};
            item.stateMask = LVIS_SELECTED;
            item.state = 0;
            ::SendMessageW(list_.m_hWnd, LVM_SETITEMSTATE, static_cast<WPARAM>(-1),
                           reinterpret_cast<LPARAM>(&item));
        }
        VARIANT out;
        VariantInit(&out);
        // A failed write leaves the caller's VARIANT as it was and says so.
        if (!ExportSettings(&out)) return E_FAIL;
        *pSettings = out;
        return S_OK;
    } catch (...) {
        return E_FAIL;
    }
}

bool CZELKTree::ExportSettings(VARIANT* out) {
    switch (Kind()) {
        case SheetKind::kOnAccess: {
            Settings::OasSettings record;
            model_.ExportOnAccess(record);
            return WriteServiceForm(record, out);
        }
        case SheetKind::kNetApp: {
            Settings::NetAppMonitorSettings record;
            model_.ExportNetApp(record);
            return WriteServiceForm(record, out);
        }
        case SheetKind::kOnDemand: {
            Settings::OdsSettings record;
            model_.ExportOnDemand(record);
            // The model holds areas, not these two task flags. LoadSettings put them aside in
            // members, and they go back here so that an export doesn't lose them.
            record.ScanCriticalAreasTaskFlag.value = criticalAreas_;
            record.UseLowPriorityProcess.value = lowPriority_;
            return WriteServiceForm(record, out);
        }
    }
    return false;
}

HRESULT CZELKTree::SetDisplayMode(long nDisplayMode) noexcept {
    try {
        DoSetDisplayMode(nDisplayMode);
        return S_OK;
    } catch (...) {
        return E_FAIL;
    }
}

void CZELKTree::FillTree(bool realTimeMode) {
    tree_.FillTree(realTimeMode, IsCategory3(), trustedZone_, &source_, &model_, drives_);
}

void CZELKTree::FillList() { list_.Fill(TaskType(), &model_, IsCategory3(), local_, server_); }

// Modes 1 and 2 show the tree and 3 and 4 the list; odd modes use the horizontal splitter and even
// ones the vertical. Asking for the current mode does nothing, so Reload and ShowView set layout_
// to 0 first when the views must be rebuilt.
void CZELKTree::DoSetDisplayMode(long mode) {
    if (mode == layout_) return;
    ++updateLock_;
    struct Lower {
        int& lock;
        ~Lower() { --lock; }
    } lower{updateLock_};
    // layout_ keeps the old mode until the windows are in place, so what runs in between, such as
    // the commit below, still sees the view being left.
    const long previous = layout_;
    const bool fromTree = previous == 1 || previous == 2;
    const bool toList = mode == 3 || mode == 4;
    // On leaving the tree, open edits go to the model before FillList reads it. Going from mode 1
    // to 3 without this step would build the list from the settings as they were before the edit.
    if (fromTree && toList && tree_.m_hWnd != nullptr) {
        OnTreeSelChanged(SelectedItem(tree_.m_hWnd), nullptr, false);
    }
    if (toList && previous != 3 && previous != 4) sheet_.HideAreaPages();
    const bool hVisible = hsplit_.m_hWnd != nullptr && ::IsWindowVisible(hsplit_.m_hWnd);
    const bool vVisible = vsplit_.m_hWnd != nullptr && ::IsWindowVisible(vsplit_.m_hWnd);
    const bool vertical = mode == 2 || mode == 4;
    const HWND shownSplitter = vertical ? vsplit_.m_hWnd : hsplit_.m_hWnd;
    const HWND otherSplitter = vertical ? hsplit_.m_hWnd : vsplit_.m_hWnd;
    const bool wasVisible = vertical ? vVisible : hVisible;
    if (mode >= 1 && mode <= 4 && shownSplitter != nullptr) {
        if (otherSplitter != nullptr) {
            ::ShowWindow(otherSplitter, SW_HIDE);
            // The other splitter lets go of its panes, because the area view and the sheet are
            // about to become children of the splitter being shown.
            if (vertical) {
                hsplit_.SetSplitterPanes(nullptr, nullptr, false);
            } else {
                vsplit_.SetSplitterPanes(nullptr, nullptr, false);
            }
        }
        const bool treeMode = mode == 1 || mode == 2;
        if (treeMode) {
            // Between modes 1 and 2 the tree just moves to the other splitter and keeps its items.
            // Coming from a list mode, or from 0, it is filled anew. The list is filled on each
            // change to 3 or 4.
            if (previous != 1 && previous != 2) FillTree(TaskType() == 4097);
        } else {
            FillList();
        }
        const HWND area = treeMode ? tree_.m_hWnd : list_.m_hWnd;
        const HWND other = treeMode ? list_.m_hWnd : tree_.m_hWnd;
        if (other != nullptr) ::ShowWindow(other, SW_HIDE);
        // The two panes are shared by both splitters and change parent only when they are not
        // already under the right one.
        for (const HWND pane : {area, sheet_.m_hWnd}) {
            if (pane != nullptr && ::GetParent(pane) != shownSplitter) {
                ::SetParent(pane, shownSplitter);
            }
        }
        // In the first view the area window is prepared but stays hidden; ShowViewWindows shows it
        // when the settings view opens.
        if (area != nullptr && view_ == 2) {
            ::ShowWindow(area, SW_SHOW);
            ::SetFocus(area);
        }
        if (vertical) {
            vsplit_.SetSplitterPanes(area, sheet_.m_hWnd, false);
            if (!wasVisible || !laidOut_) vsplit_.SetSplitterPos(-1, false);
            vsplit_.SetSplitterRect(nullptr, true);
        } else {
            hsplit_.SetSplitterPanes(area, sheet_.m_hWnd, false);
            if (!wasVisible || !laidOut_) hsplit_.SetSplitterPos(-1, false);
            hsplit_.SetSplitterRect(nullptr, true);
        }
        if (view_ == 2) ::ShowWindow(shownSplitter, SW_SHOW);
    }
    layout_ = mode;
    // This follows the assignment of layout_, since ShowTreeSelection reads it to decide whether a
    // tree without a selection hides the area pages.
    if (mode == 1 || mode == 2) ShowTreeSelection();
    // Clearing the flag makes the next LayoutChildren place the splitter afresh for the new
    // arrangement.
    splitterPlaced_ = false;
    if (window_ != nullptr) {
        RECT client{};
        ::GetClientRect(window_, &client);
        LayoutChildren(client.right - client.left, client.bottom - client.top);
    }
}

HRESULT CZELKTree::IsInEditMode(long* pMode) noexcept {
    if (pMode == nullptr) return E_INVALIDARG;
    *pMode = view_ == 2 ? 1 : 0;
    return S_OK;
}

// This overload serves the state page alone and is separate from the Init that binds the task's
// settings.
HRESULT CZELKTree::Init(int task_type, long* pFullStatFlag, IUnknown* pCallbackInterface) noexcept {
    if (!statePage_) return E_FAIL;
    try {
        return statePage_->Init(task_type, pFullStatFlag, pCallbackInterface);
    } catch (...) {
        return E_FAIL;
    }
}

// Takes a fresh state from the host in three steps: pass it to the state page, bring tabs and
// banner in line with it, then compare the new settings with the model and reload if they differ.
// The result returned is the state page's, whatever the later steps decide.
HRESULT CZELKTree::SetData(VARIANT varState, VARIANT varSettings, VARIANT varStatistics,
                           VARIANT varTaskRunAsInfo, VARIANT varPredefinedTaskSettings,
                           BSTR strScheduling, BSTR strNextStart,
                           long bSettingsWereChanged) noexcept {
    // The message box below runs its own message loop, so the host can call in again while the
    // question is open. Such a call is dropped, which prevents a second question on top of the
    // first.
    if (questionOpen_) return S_OK;
    if (!statePage_) return E_FAIL;
    try {
        const HRESULT result =
            statePage_->SetData(varState, varSettings, varStatistics, varTaskRunAsInfo,
                                varPredefinedTaskSettings, strScheduling, strNextStart);
        // The task counts as absent if either the TaskInfo from Init or the new state has a null
        // id. In the second case the settings tab, if present, is taken away.
        bool absent = TaskAbsent();
        TaskInfo state;
        const bool stateRead = TaskInfoSerializer::FromVariant(varState, state);
        if (stateRead) {
            if (IsEqualGUID(state.PersistentInfo.PersistentTaskId, GUID_NULL)) {
                absent = true;
                if (tabs_.GetTabCount() == 2) tabs_.RemoveTab(1);
            }
            // The name is part of the banner bitmap, so a new name means drawing the bitmap again
            // and then repainting the window. The comparison avoids that on updates that leave the
            // name alone.
            if (state.PersistentInfo.Name != taskName_) {
                taskName_ = state.PersistentInfo.Name;
                DrawBanner();
                if (window_ != nullptr) ::InvalidateRect(window_, nullptr, TRUE);
            }
        }
        if (varSettings.vt == VT_BSTR) {
            // Settings that come as a BSTR can't be edited, so the settings tab goes. The view
            // changes first, without asking to save, so that the tab being removed is no longer
            // the current one.
            if (tabs_.GetTabCount() == 2) {
                ShowView(1, false);
                tabs_.RemoveTab(1);
            }
        } else if (!absent && tabs_.GetTabCount() == 1 &&
                   !(stateRead && static_cast<LONG>(state.PersistentInfo.Type) == 8194)) {
            // The tab returns once the task exists again and its settings are no longer a BSTR.
            // The count of 1 keeps it from being added twice.
            AddSettingsTab();
        }
        if (bSettingsWereChanged == 0) return result;
        // On-demand settings of an absent task are history rows and not the service form, so the
        // comparison below could not read them.
        if (absent && Kind() == SheetKind::kOnDemand) return result;
        unique_variant current;
        if (stored_->vt == VT_BSTR || !ExportSettings(current.get())) return result;
        bool equal = true;
        // Without two readable records there is nothing to compare, and the model stays as it is.
        // equal alone would not show this, since two unread records could also come out equal.
        bool bothRead = false;
        switch (Kind()) {
            case SheetKind::kOnAccess: {
                Settings::OasSettings a, b;
                bothRead = ReadServiceForm(*current.get(), a) && ReadServiceForm(varSettings, b);
                equal = Settings::ScopeEquivalent(a, b);
                break;
            }
            case SheetKind::kNetApp: {
                Settings::NetAppMonitorSettings a, b;
                bothRead = ReadServiceForm(*current.get(), a) && ReadServiceForm(varSettings, b);
                equal = Settings::ScopeEquivalent(a, b);
                break;
            }
            case SheetKind::kOnDemand: {
                Settings::OdsSettings a, b;
                bothRead = ReadServiceForm(*current.get(), a) && ReadServiceForm(varSettings, b);
                equal = Settings::ScopeEquivalent(a, b);
                break;
            }
        }
        if (!bothRead || equal) return result;
        // In the first view there are no open edits on screen, so the new settings are taken over
        // silently. In the settings view they would replace the user's work, so the user is asked
        // first; any answer but Yes keeps the edits.
        if (view_ != 2) {
            Reload(varSettings, false);
            return result;
        }
        questionOpen_ = true;
        const int answer =
            ::MessageBoxW(window_, LoadText(kReloadQuestionText).c_str(),
                          LoadText(kProductNameText).c_str(), MB_ICONQUESTION | MB_YESNO);
        questionOpen_ = false;
        if (answer == IDYES) Reload(varSettings, true);
        return result;
    } catch (...) {
        // Loading the texts can throw while the flag is set. Left standing, it would make all
        // later SetData calls return at once.
        questionOpen_ = false;
        return E_FAIL;
    }
}

// The old scope has to be cleared first, because LoadSettings adds areas to the model. No policy
// is passed, so for an existing on-demand task it is derived from the first area. In the settings
// view the views are rebuilt through DoSetDisplayMode; otherwise tree and list are just refilled
// under the lock.
void CZELKTree::Reload(const VARIANT& settings, bool inSettingsView) {
    ResetScope();
    LoadSettings(settings, nullptr);
    if (inSettingsView) {
        // A control that has no mode yet falls back to mode 1. Setting layout_ to 0 gets past the
        // test for an unchanged mode.
        const long previous = layout_ != 0 ? layout_ : 1;
        layout_ = 0;
        DoSetDisplayMode(previous);
    } else {
        ++updateLock_;
        FillTree(IsRealTime());
        FillList();
        --updateLock_;
    }
}

HRESULT CZELKTree::SetHSMData(VARIANT varSettings) noexcept {
    Settings::HSMSettings settings;
    try {
        if (!ReadServiceForm(varSettings, settings)) return E_FAIL;
    } catch (...) {
        return E_FAIL;
    }
    sheet_.SetAppTieredStorage(settings.ActionType);
    return S_OK;
}

HRESULT CZELKTree::TranslateAccelerator(LPMSG message) noexcept {
    // F5 is passed to the tree even when another window has the focus, provided that the tree is
    // on show in the settings view. The result is S_FALSE in any case, so the host goes on
    // handling the key itself.
    if (message != nullptr && message->message == WM_KEYDOWN &&
        message->wParam == static_cast<WPARAM>(VK_F5) && view_ == 2 &&
        (layout_ == 1 || layout_ == 2) && tree_.m_hWnd != nullptr) {
        ::SendMessageW(tree_.m_hWnd, WM_KEYDOWN, VK_F5, 0);
    }
    return S_FALSE;
}

// Switches between the state view, 1, and the settings view, 2. On the way to 1 the host may first
// be asked to save; the views are switched whatever its answer, which just decides the settings
// that remain.
void CZELKTree::ShowView(int view, bool askToSave) {
    if (view == view_) return;
    if (provider_ && laidOut_ && askToSave && view == 1) {
        // The local pointer holds a reference during the call. SaveSettings runs host code, which
        // could lead to OnDestroy and the release of provider_.
        com_ptr<ITemplatesProvider> provider = provider_;
        const HRESULT saved = provider->SaveSettings();
        // E_ABORT means that the edits are dropped, so the model is rebuilt from the settings
        // stored last. With any other result the current settings become the stored ones, and a
        // later E_ABORT goes back to them.
        if (saved == E_ABORT) {
            ResetScope();
            // LoadSettings replaces stored_ as its first step, so it is given a copy and not a
            // reference to the very value it overwrites.
            unique_variant stored;
            static_cast<void>(VariantCopy(stored.get(), stored_.get()));
            LoadSettings(*stored.get(), nullptr);
            const long previous = layout_ != 0 ? layout_ : 1;
            layout_ = 0;
            DoSetDisplayMode(previous);
        } else {
            unique_variant current;
            if (SUCCEEDED(GetSettings(current.get()))) stored_ = std::move(current);
        }
    }
    view_ = view;
    ShowViewWindows();
}

void CZELKTree::ShowViewWindows() {
    if (tabs_.m_hWnd != nullptr && tabs_.GetTabCount() > 0) {
        // The second tab is selected only if it exists; SetData may have removed it.
        tabs_.SelectTab(view_ == 2 && tabs_.GetTabCount() > 1 ? 1 : 0);
    }
    if (statePage_ && statePage_->m_hWnd != nullptr) {
        ::ShowWindow(statePage_->m_hWnd, view_ == 1 ? SW_SHOW : SW_HIDE);
        if (view_ == 1) ::SetFocus(statePage_->m_hWnd);
    }
    const bool treeMode = layout_ == 1 || layout_ == 2;
    const bool vertical = layout_ == 2 || layout_ == 4;
    if (view_ == 2) {
        const HWND shown = vertical ? vsplit_.m_hWnd : hsplit_.m_hWnd;
        const HWND hidden = vertical ? hsplit_.m_hWnd : vsplit_.m_hWnd;
        if (hidden != nullptr) ::ShowWindow(hidden, SW_HIDE);
        if (shown != nullptr) ::ShowWindow(shown, SW_SHOW);
        if (sheet_.m_hWnd != nullptr) ::ShowWindow(sheet_.m_hWnd, SW_SHOW);
        const HWND area = treeMode ? tree_.m_hWnd : list_.m_hWnd;
        const HWND other = treeMode ? list_.m_hWnd : tree_.m_hWnd;
        if (other != nullptr) ::ShowWindow(other, SW_HIDE);
        if (area != nullptr) {
            ::ShowWindow(area, SW_SHOW);
            ::SetFocus(area);
        }
    } else {
        // The panes are hidden one by one along with the splitters, so that none stays marked
        // visible while its parent is hidden.
        for (const HWND w :
             {hsplit_.m_hWnd, vsplit_.m_hWnd, sheet_.m_hWnd, tree_.m_hWnd, list_.m_hWnd}) {
            if (w != nullptr) ::ShowWindow(w, SW_HIDE);
        }
    }
}

LRESULT CZELKTree::OnShowEditorView(UINT, WPARAM wparam, LPARAM lparam, BOOL&) {
    // The message counts views from 0 and ShowView from 1: wparam 0 opens the state view and 1 the
    // settings view. Other values are ignored. A nonzero lparam lets the host save first.
    if (wparam == 0 || wparam == 1) ShowView(static_cast<int>(wparam) + 1, lparam != 0);
    return 0;
}

LRESULT CZELKTree::OnNotify(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled) {
    const auto* header = reinterpret_cast<const NMHDR*>(lparam);
    if (header == nullptr) {
        handled = FALSE;
        return 0;
    }
    if (header->idFrom == static_cast<UINT_PTR>(kTreeItem)) {
        // The page is committed to the selected item before the tree handles the right click, so a
        // command chosen from there works on the settings as edited. The notification isn't used
        // up here and still reaches the tree's own message map below.
        if (header->code == NM_RCLICK && tree_.m_hWnd != nullptr) {
            if (const HTREEITEM item = SelectedItem(tree_.m_hWnd)) CommitPageToNode(item);
        }
        if (header->code == TVN_SELCHANGEDW) {
            const auto* change = reinterpret_cast<const NMTREEVIEWW*>(lparam);
            OnTreeSelChanged(change->itemOld.hItem, change->itemNew.hItem, true);
            return 0;
        }
        // The tree has a second message map, number 1, for what its parent receives on its behalf.
        // A notification it doesn't take falls through and is marked as not handled.
        LRESULT result = 0;
        if (tree_.m_hWnd != nullptr &&
            tree_.ProcessWindowMessage(window_, message, wparam, lparam, result, 1)) {
            return result;
        }
    } else if (header->idFrom == static_cast<UINT_PTR>(kListItem)) {
        if (header->code == LVN_ITEMCHANGED) {
            OnListItemChanged(*reinterpret_cast<const NMLISTVIEW*>(lparam));
            return 0;
        }
        if (list_.OnNotify(*header)) return 0;
    }
    handled = FALSE;
    return 0;
}

LRESULT CZELKTree::OnCommand(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled) {
    const UINT id = LOWORD(wparam);
    const UINT code = HIWORD(wparam);
    // Template commands take a fixed range of ids and are tested first, so the tree and list don't
    // get to see them. The range excludes its upper end.
    if (id >= kFirstTemplateCommand && id < kFirstTemplateCommand + kMaxTemplateCommands) {
        OnAreaCommand(id);
        return 0;
    }
    // Ids 355 and 356 stand for the two tabs and open views 1 and 2. A code of 0 is what a click
    // or menu choice sends; other notifications with these ids go on to the handlers below.
    if ((id == 355 || id == 356) && code == 0) {
        ShowView(id == 355 ? 1 : 2, true);
        return 0;
    }
    LRESULT result = 0;
    if (tree_.m_hWnd != nullptr &&
        tree_.ProcessWindowMessage(window_, message, wparam, lparam, result, 1)) {
        return result;
    }
    if (list_.m_hWnd != nullptr && list_.RunCommand(id)) return 0;
    handled = FALSE;
    return 0;
}

LRESULT CZELKTree::OnShowTreeSelection(UINT, WPARAM, LPARAM, BOOL&) {
    ShowTreeSelection();
    return 0;
}

LRESULT CZELKTree::OnShowListSelection(UINT, WPARAM, LPARAM, BOOL&) {
    ShowListSelection();
    return 0;
}

LRESULT CZELKTree::OnTreeExpandItem(UINT, WPARAM wparam, LPARAM, BOOL&) {
    tree_.FillChildren(reinterpret_cast<HTREEITEM>(wparam));
    return 0;
}

LRESULT CZELKTree::OnTreeAddItem(UINT, WPARAM wparam, LPARAM, BOOL&) {
    tree_.AddNewItem(static_cast<long>(wparam));
    return 0;
}

LRESULT CZELKTree::OnRefreshItemLabel(UINT, WPARAM wparam, LPARAM, BOOL&) {
    RefreshItemLabel(reinterpret_cast<HTREEITEM>(wparam));
    return 0;
}

LRESULT CZELKTree::OnAddTemplate(UINT, WPARAM, LPARAM, BOOL&) {
    AddTemplate();
    return 0;
}

LRESULT CZELKTree::OnLevelChanged(UINT, WPARAM wparam, LPARAM, BOOL&) {
    if ((layout_ == 3 || layout_ == 4) && list_.m_hWnd != nullptr) {
        // This changes only what the selected row displays. The settings behind the level reach
        // the model through OnOdsSettings, or when the row loses the selection and CommitPageToRow
        // runs.
        const int row = static_cast<int>(
            ::SendMessageW(list_.m_hWnd, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
        if (row >= 0) list_.SetRowLevel(row, static_cast<LONG>(wparam));
    }
    return 0;
}

LRESULT CZELKTree::OnOdsSettings(UINT, WPARAM wparam, LPARAM, BOOL&) {
    if ((layout_ != 3 && layout_ != 4) || wparam == 0 || list_.m_hWnd == nullptr) return 0;
    const int row = static_cast<int>(
        ::SendMessageW(list_.m_hWnd, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
    long kind = 0;
    ComponentPath path;
    if (row < 0 || !list_.GetRowInfo(row, kind, path)) return 0;
    SettingsGroup group;
    // The group is first filled with the row's effective settings, and then just its on-demand
    // part is replaced. Passing no check value leaves that decision out of this update.
    model_.GetEffectiveSettings(kind, path, group);
    // wparam carries the address of an OdsScanSettings. The message must therefore be sent, not
    // posted, from within this process, and the object has to live until the call returns; its
    // content is copied here.
    group.onDemand = *reinterpret_cast<const Settings::OdsScanSettings*>(wparam);
    model_.SetNodeCheck(kind, path, std::nullopt, &group, true);
    return 0;
}

// Sends the wheel to the pane under the cursor instead of the focused one. The result is 1 when
// the sender should deal with it itself, as when the cursor is over it, and 0 otherwise, even if
// no other pane lies under the cursor.
LRESULT CZELKTree::OnMouseWheelRedirect(UINT, WPARAM wparam, LPARAM lparam, BOOL&) {
    const auto sender = reinterpret_cast<HWND>(lparam);
    POINT cursor{};
    RECT rect{};
    if (sender == nullptr || !::GetCursorPos(&cursor) || !::GetWindowRect(sender, &rect)) return 1;
    // The tree and the list can occupy the same place. A hidden one still has a rectangle around
    // the cursor, so for these two visibility is tested too before the sender keeps the wheel.
    const bool areaView = sender == tree_.m_hWnd || sender == list_.m_hWnd;
    if (::PtInRect(&rect, cursor) && (!areaView || ::IsWindowVisible(sender))) return 1;
    const auto under = [&](HWND w) {
        RECT r{};
        return w != nullptr && w != sender && ::IsWindow(w) && ::GetWindowRect(w, &r) &&
               ::PtInRect(&r, cursor);
    };
    HWND target = nullptr;
    if (under(sheet_.m_hWnd)) {
        const HWND tab = PropSheet_GetTabControl(sheet_.m_hWnd);
        if (tab == nullptr) return 1;
        ::SetFocus(tab);
        target = sheet_.m_hWnd;
    } else if (under(tree_.m_hWnd)) {
        target = tree_.m_hWnd;
        ::SetFocus(target);
    } else if (under(list_.m_hWnd)) {
        target = list_.m_hWnd;
        ::SetFocus(target);
    }
    if (target == nullptr) return 0;
    // The focus has moved to the pane found, so its top-level window is made active as well. The
    // posted message gets the cursor's current screen position, since lparam held the sender's
    // handle here.
    if (const HWND focus = ::GetFocus()) ::SetActiveWindow(::GetAncestor(focus, GA_ROOT));
    ::PostMessageW(target, WM_MOUSEWHEEL, wparam, MAKELPARAM(cursor.x, cursor.y));
    return 0;
}

// The binding.

void CZELKTree::LoadSettings(const VARIANT& settings, const VARIANT* policy) {
    // stored_ gets its own copy before anything is parsed, so GetSettings and ShowView have the
    // original even if the model can't be filled from it.
    unique_variant copy;
    static_cast<void>(VariantCopy(copy.get(), &settings));
    stored_ = std::move(copy);
    if (settings.vt == VT_BSTR) return;
    const bool absent = TaskAbsent();
    const auto loadScope = [this](const auto& record, ScopeForm form, auto toGroup) {
        for (const auto& area : record.ScanScope.Effective()) {
            if (!area) continue;
            const long kind = KindFromAreaType(area->AreaType, form);
            ComponentPath path;
            if (!AreaPath(kind, area->AreaName, path)) continue;
            SettingsGroup group;
            toGroup(group, area->ScanSettings);
            model_.SetNodeCheck(kind, path, true, &group, true);
            // The area's description goes back with it, as the service stored it.
            if (const auto node = model_.FindNode(kind, path)) node->description = area->AreaDesc;
        }
        for (const auto& area : record.ExcludedFromScanScope.Effective()) {
            if (!area) continue;
            const long kind = KindFromAreaType(area->AreaType, form);
            ComponentPath path;
            if (!AreaPath(kind, area->AreaName, path)) continue;
            const SettingsGroup defaults;
            model_.SetNodeCheck(kind, path, false, &defaults, true);
        }
    };
    switch (Kind()) {
        case SheetKind::kOnAccess: {
            Settings::OasSettings record;
            static_cast<void>(ReadServiceForm(settings, record));
            trustedZone_ = record.UseTrustedZoneSettings.Effective();
            // A locked scope turns editing off, and OnListItemChanged then puts back any check
            // mark that the user changes. This code does not turn editing on again.
            if (record.ScanScope.locked) scopeEditable_ = false;
            model_.realTimeScopeLocked = record.ScanScope.locked;
            loadScope(record, ScopeForm::kOnAccess,
                      [](SettingsGroup& g, const auto& s) { g.onAccess = s; });
            break;
        }
        case SheetKind::kNetApp: {
            Settings::NetAppMonitorSettings record;
            static_cast<void>(ReadServiceForm(settings, record));
            trustedZone_ = record.UseTrustedZoneSettings.Effective();
            if (record.ScanScope.locked) scopeEditable_ = false;
            model_.netAppScopeLocked = record.ScanScope.locked;
            loadScope(record, ScopeForm::kNetApp,
                      [](SettingsGroup& g, const auto& s) { g.netApp = s; });
            break;
        }
        case SheetKind::kOnDemand: {
            Settings::OdsSettings record;
            bool read = false;
            if (!absent) {
                read = ReadServiceForm(settings, record);
            } else {
                // The settings of an absent task come as rows of its history. If they can't be
                // read, the model and flags stay unchanged; otherwise the record inside the report
                // is used like a normal one.
                Settings::OdsSettingsForReport report;
                read = SettingsFromHistoryRows(settings, report);
                if (!read) return;
                record = report.Settings;
            }
            trustedZone_ = record.UseTrustedZoneSettings.Effective();
            const auto& scope = record.ScanScope.Effective();
            if (!absent && read && !scope.empty() && scope.front()) {
                Settings::ScanSettingsPolicy scanPolicy;
                // Without a policy from the caller, the first area of the scope supplies it. The
                // conditions above make sure that this area exists and isn't null before the
                // lambda uses it.
                const auto fromFirst = [&] {
                    return PolicyFromScanSettings(scope.front()->ScanSettings);
                };
                if (policy == nullptr || policy->vt == VT_EMPTY) {
                    scanPolicy = fromFirst();
                } else {
                    // A policy that can't be parsed must not stop the settings from loading, so a
                    // standard exception leads back to the policy derived from the first area.
                    try {
                        std::vector<char> bytes;
                        if (VariantToBinary(*policy, bytes)) {
                            const auto tree =
                                basalt::Serialization::StlDTree::CreateContainerFromRange(
                                    bytes.data(), bytes.data() + bytes.size());
                            Settings::DeserializeScanSettingsPolicy(scanPolicy, *tree);
                        }
                    } catch (const std::exception&) {
                        scanPolicy = fromFirst();
                    }
                }
                model_.SetScanPolicy(scanPolicy);
            }
            // The two flags have no place in the area model and are kept in members until
            // ExportSettings writes them back.
            criticalAreas_ = record.ScanCriticalAreasTaskFlag.Effective();
            lowPriority_ = record.UseLowPriorityProcess.Effective();
            loadScope(record, ScopeForm::kOnDemand,
                      [](SettingsGroup& g, const auto& s) { g.onDemand = s; });
            break;
        }
    }
}

// Has to run before settings are loaded again, as LoadSettings doesn't remove areas. The root
// loses its own state, and virtual drives and network places also lose their children, so entries
// from the earlier scope don't stay in the tree.
void CZELKTree::ResetScope() {
    const auto root = model_.GetRoot();
    if (!root) return;
    model_.PushIncluded(root, root->included, false);
    root->isExplicit = false;
    root->included = false;
    for (const auto& child : root->children) {
        if (child && (child->kind == kNodeVirtualDrives || child->kind == kNodeNetworkPlaces)) {
            child->ClearChildren();
        }
    }
}

// scopeLocked reaches the on-access page alone. The other two kinds share the on-demand page, with
// the policy laid over a copy of the settings.
void CZELKTree::SetAreaSettings(long kind, const SettingsGroup& settings, bool trustedZone,
                                bool scopeLocked) {
    const LONG areaType = AreaTypeFromKind(kind, ScopeForm::kOnAccess);
    switch (Kind()) {
        case SheetKind::kOnAccess:
            sheet_.LoadOasArea(areaType, settings.onAccess, trustedZone, scopeLocked);
            break;
        case SheetKind::kNetApp:
        case SheetKind::kOnDemand:
            sheet_.LoadOdsArea(areaType, WithPolicy(settings.onDemand, model_.GetScanPolicy()),
                               trustedZone, IsCategory3());
            break;
    }
}

void CZELKTree::LoadNodeIntoSheet(long kind, const ComponentPath& path, bool fromList) {
    // Virtual drives as a group have no settings of their own to show, and neither do network
    // places unless the task type is 4097.
    if (kind == kNodeVirtualDrives || (kind == kNodeNetworkPlaces && TaskType() != 4097)) {
        sheet_.HideAreaPages();
        return;
    }
    SettingsGroup group;
    // The group starts from the nearest node with explicit settings and is then completed by
    // GetEffectiveSettings. SheetChanges goes through the same two steps, so its comparison starts
    // from the values that were loaded here; a change in one place needs the same change in the
    // other.
    if (const auto node = model_.FindNearestExplicit(kind, path)) group = node->settings;
    model_.GetEffectiveSettings(kind, path, group);
    sheet_.ShowAreaPages();
    const LONG areaType = AreaTypeFromKind(kind, ScopeForm::kOnAccess);
    if (Kind() == SheetKind::kOnAccess) {
        sheet_.LoadOasArea(areaType, group.onAccess, trustedZone_, model_.realTimeScopeLocked);
    } else if (Kind() == SheetKind::kNetApp && fromList) {
        sheet_.LoadNetAppArea(areaType, group.netApp, trustedZone_, model_.netAppScopeLocked);
    } else {
        sheet_.LoadOdsArea(areaType, WithPolicy(group.onDemand, model_.GetScanPolicy()),
                           trustedZone_, IsCategory3());
    }
}

void CZELKTree::ShowTreeSelection() {
    const HTREEITEM item = tree_.m_hWnd != nullptr ? SelectedItem(tree_.m_hWnd) : nullptr;
    if (item == nullptr) {
        if (layout_ == 1 || layout_ == 2) sheet_.HideAreaPages();
        return;
    }
    long kind = 0;
    bool checked = false;
    ComponentPath path;
    // A placeholder leaves the sheet as it is here, whereas OnTreeSelChanged hides the pages when
    // one is selected.
    if (!tree_.GetItemInfo(item, kind, checked, path) || kind == kNodePlaceholder) return;
    LoadNodeIntoSheet(kind, path, false);
}

void CZELKTree::OnTreeSelChanged(HTREEITEM oldItem, HTREEITEM newItem, bool focusTree) {
    // The old item is committed before the new one is loaded, because loading overwrites the
    // sheet's fields. A null newItem makes this a plain commit, which is how GetSettings and
    // DoSetDisplayMode use it.
    if (oldItem != nullptr) CommitPageToNode(oldItem);
    if (newItem != nullptr) {
        long kind = 0;
        bool checked = false;
        ComponentPath path;
        if (tree_.GetItemInfo(newItem, kind, checked, path)) {
            if (kind == kNodePlaceholder || kind == kNodeVirtualDrives ||
                (kind == kNodeNetworkPlaces && TaskType() != 4097)) {
                sheet_.HideAreaPages();
            } else {
                LoadNodeIntoSheet(kind, path, false);
            }
        }
        if (focusTree && tree_.m_hWnd != nullptr) ::SetFocus(tree_.m_hWnd);
    }
}

// Returns whether the user has changed anything on the page. written is filled in both cases: it
// starts as the effective settings, so the parts that the sheet doesn't cover keep their values.
bool CZELKTree::SheetChanges(long kind, const ComponentPath& path, SettingsGroup& written) {
    SettingsGroup effective;
    if (const auto node = model_.FindNearestExplicit(kind, path)) effective = node->settings;
    model_.GetEffectiveSettings(kind, path, effective);
    written = effective;
    if (Kind() == SheetKind::kOnAccess) {
        sheet_.GetOasSettings(written.onAccess);
        return !(written.onAccess == effective.onAccess);
    }
    // The lockable form for on-demand and NetApp alike, the policy applied as the sheet showed.
    const Settings::OdsScanSettings shown = WithPolicy(effective.onDemand, model_.GetScanPolicy());
    // Both sides include the policy, so a value it imposes isn't taken for an edit. If a node
    // holds TimeLimit 30 and the policy locks it at 60, shown and edited both have 60 and nothing
    // is written to the node.
    Settings::OdsScanSettings edited = shown;
    sheet_.GetOdsSettings(edited);
    written.onDemand = edited;
    return !LockableEqual(shown, edited);
}

void CZELKTree::CommitPageToNode(HTREEITEM item) {
    long kind = 0;
    bool checked = false;
    ComponentPath path;
    if (!tree_.GetItemInfo(item, kind, checked, path) || kind == kNodePlaceholder) return;
    SettingsGroup written;
    // An unchanged page writes nothing. Otherwise, just looking at an area would turn inherited
    // settings into explicit ones.
    if (!SheetChanges(kind, path, written)) return;
    const auto node = model_.FindNode(kind, path);
    // An edit needs a node to hold it. An area without explicit settings is therefore checked
    // first, and checked is updated so that the call below doesn't take the mark off again.
    if (!node || !node->isExplicit) {
        tree_.SetCheck(item, true, true);
        checked = true;
    }
    model_.SetNodeCheck(kind, path, checked, &written, true);
    // Works upward from the item, so a parent's mark is computed after that of the child below it.
    for (HTREEITEM at = item; at != nullptr; at = tree_.ParentOf(at)) {
        tree_.SetCheckState(at, tree_.ComputeCheckState(at));
    }
}

// Resolves the settings just as LoadNodeIntoSheet does, but without the policy, and rates the part
// that belongs to the task's kind.
LONG CZELKTree::NodeLevel(long kind, const ComponentPath& path) {
    SettingsGroup group;
    if (const auto node = model_.FindNearestExplicit(kind, path)) group = node->settings;
    model_.GetEffectiveSettings(kind, path, group);
    switch (Kind()) {
        case SheetKind::kOnAccess:
            return Settings::ScanSettingsSecurityLevel(group.onAccess);
        case SheetKind::kNetApp:
            return Settings::ScanSettingsSecurityLevel(group.netApp);
        case SheetKind::kOnDemand:
            return Settings::ScanSettingsSecurityLevel(group.onDemand);
    }
    return Settings::kSecurityLevelCustom;
}

void CZELKTree::ShowListSelection() {
    if (list_.m_hWnd == nullptr) return;
    // When the splitter around the list has the focus, it goes on to the list so that the keyboard
    // acts on the rows.
    if (::GetFocus() == ::GetParent(list_.m_hWnd)) ::SetFocus(list_.m_hWnd);
    if (layout_ != 3 && layout_ != 4) return;
    const int row = static_cast<int>(
        ::SendMessageW(list_.m_hWnd, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
    const UINT state =
        row < 0 ? 0
                : static_cast<UINT>(::SendMessageW(list_.m_hWnd, LVM_GETITEMSTATE,
                                                   static_cast<WPARAM>(row), LVIS_STATEIMAGEMASK));
    long kind = 0;
    ComponentPath path;
    // The check mark's image index sits in bits 12 to 15 of the item state, so shifting right by
    // 12 yields it: 0x2000 gives 2. An unchecked row isn't scanned and shows no settings, just
    // like no row at all.
    if (row < 0 || (state >> 12) == kStateUnchecked || !list_.GetRowInfo(row, kind, path)) {
        sheet_.HideAreaPages();
        return;
    }
    LoadNodeIntoSheet(kind, path, true);
}

void CZELKTree::OnListItemChanged(const NMLISTVIEW& change) {
    if (updateLock_ != 0 || (change.uChanged & LVIF_STATE) == 0) return;
    // Putting a check mark back below produces a change notification of its own. The flag swallows
    // that one; without it, the handler would undo its own undo and go on doing so.
    if (skipNextListCheck_) {
        skipNextListCheck_ = false;
        return;
    }
    const int row = change.iItem;
    const UINT oldImage = (change.uOldState & LVIS_STATEIMAGEMASK) >> 12;
    const UINT newImage = (change.uNewState & LVIS_STATEIMAGEMASK) >> 12;
    // Image 0 means no check box yet, as when a row gets its first mark. Only a change from one
    // real image to another counts as a click.
    if (oldImage != 0 && newImage != 0 && oldImage != newImage) {
        const bool checked = newImage != kStateUnchecked;
        if (!IsCategory3() && scopeEditable_) {
            long kind = 0;
            ComponentPath path;
            if (!list_.GetRowInfo(row, kind, path)) return;
            LVITEMW item{};
            item.stateMask = LVIS_OVERLAYMASK;
            // An unchecked row gets overlay 2, a checked shared folder overlay 1 and any other
            // checked row none.
            item.state = checked ? (kind == kNodeSharedFolders ? INDEXTOOVERLAYMASK(1) : 0)
                                 : INDEXTOOVERLAYMASK(2);
            ::SendMessageW(list_.m_hWnd, LVM_SETITEMSTATE, static_cast<WPARAM>(row),
                           reinterpret_cast<LPARAM>(&item));
            if (checked) {
                list_.SetRowLevel(row, NodeLevel(kind, path));
            } else {
                list_.SetRowLevel(row, 0);
            }
            model_.SetNodeCheck(kind, path, checked, nullptr, true);
            ShowListSelection();
        } else {
            // The flag must be up before the message is sent, because the list notifies during the
            // call. The mark is then set to the opposite of what the click made it.
            skipNextListCheck_ = true;
            LVITEMW item{};
            item.stateMask = LVIS_STATEIMAGEMASK;
            item.state = INDEXTOSTATEIMAGEMASK(newImage == kStateUnchecked ? kStateChecked
                                                                           : kStateUnchecked);
            ::SendMessageW(list_.m_hWnd, LVM_SETITEMSTATE, static_cast<WPARAM>(row),
                           reinterpret_cast<LPARAM>(&item));
        }
        return;
    }
    const bool wasSelected = (change.uOldState & LVIS_SELECTED) != 0;
    const bool isSelected = (change.uNewState & LVIS_SELECTED) != 0;
    if (isSelected && !wasSelected) {
        ShowListSelection();
    } else if (wasSelected && !isSelected) {
        // The page still shows the row that lost the selection, so it is committed to that row
        // before ShowListSelection replaces or hides it.
        CommitPageToRow(row);
        ShowListSelection();
    }
}

void CZELKTree::CommitPageToRow(int row) {
    long kind = 0;
    ComponentPath path;
    if (!list_.GetRowInfo(row, kind, path)) return;
    SettingsGroup written;
    if (!SheetChanges(kind, path, written)) return;
    const UINT state = static_cast<UINT>(::SendMessageW(
        list_.m_hWnd, LVM_GETITEMSTATE, static_cast<WPARAM>(row), LVIS_STATEIMAGEMASK));
    // The row's own check mark goes with the settings, so an edit doesn't alter it, unlike in the
    // tree, where an edited area becomes checked. The level is computed afterwards because it
    // reads the model.
    model_.SetNodeCheck(kind, path, (state >> 12) != kStateUnchecked, &written, true);
    list_.SetRowLevel(row, NodeLevel(kind, path));
}

void CZELKTree::OnAreaCommand(UINT id) {
    // The template number counts from 0 at the first command id. OnCommand has tested the range,
    // so the unsigned subtraction can't wrap.
    const std::size_t number = id - kFirstTemplateCommand;
    if (layout_ == 1 || layout_ == 2) {
        // The item that the tree has noted as current takes precedence over the selected one; the
        // selection is the fallback.
        const HTREEITEM item =
            tree_.currentItem() != nullptr
                ? tree_.currentItem()
                : (tree_.m_hWnd != nullptr ? SelectedItem(tree_.m_hWnd) : nullptr);
        long kind = 0;
        bool checked = false;
        ComponentPath path;
        if (item == nullptr || !tree_.GetItemInfo(item, kind, checked, path)) return;
        if (!model_.ApplyTemplate(number, kind, path)) return;
        // Applying a template also checks the area, in the model and then in the tree. No settings
        // are passed, as ApplyTemplate has just dealt with them. The sheet is reloaded last to
        // show the result.
        model_.SetNodeCheck(kind, path, true, nullptr, false);
        tree_.SetCheck(item, true, false);
        ShowTreeSelection();
    } else if (layout_ == 3 || layout_ == 4) {
        const int row = static_cast<int>(
            ::SendMessageW(list_.m_hWnd, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
        long kind = 0;
        ComponentPath path;
        if (row < 0 || !list_.GetRowInfo(row, kind, path)) return;
        if (!model_.ApplyTemplate(number, kind, path)) return;
        ShowListSelection();
    }
}

void CZELKTree::AddTemplate() {
    if (!provider_) return;
    // The limit is tested before the dialog opens, so the user doesn't fill it in for nothing.
    if (model_.GetTemplates().size() >= kMaxTemplates) {
        ::MessageBoxW(window_, LoadText(kTooManyTemplatesText).c_str(),
                      LoadText(kProductNameText).c_str(), MB_ICONERROR);
        return;
    }
    CAddTemplateDlg dialog(TaskType(), model_.GetTemplates());
    if (dialog.DoModal(::GetActiveWindow()) != IDOK) return;
    Settings::TaskSettingsTemplate entry;
    entry.Key = TaskType();
    dialog.GetResult(entry.Name, entry.Description);
    // Turns a settings record into the bytes a template carries, in the service form. If the
    // container yields no binary, the result is empty.
    const auto bytes = [&](const auto& record) {
        unique_variant blob;
        std::vector<unsigned char> out;
        const auto tree = basalt::Serialization::StlDTree::CreateContainer();
        using Record = std::decay_t<decltype(record)>;
        Settings::RecordCodec<Record>::Write(record, *tree, Settings::SettingsForm::kService);
        std::vector<char> data;
        if (tree->GetBinary(data, false)) out.assign(data.begin(), data.end());
        return out;
    };
    // The task type decides which record the sheet fills, and with it the layout of the stored
    // bytes. The template's Key holds the same type. Other types leave Settings empty.
    if (TaskType() == 513) {
        Settings::NetAppScanSettings s;
        sheet_.GetNetAppSettings(s);
        entry.Settings = bytes(s);
    } else if (TaskType() == 4097) {
        Settings::OasScanSettings s;
        sheet_.GetOasSettings(s);
        entry.Settings = bytes(s);
    } else if (TaskType() == 8193) {
        Settings::OdsScanSettings s;
        sheet_.GetOdsSettings(s);
        entry.Settings = bytes(s);
    }
    unique_variant value;
    if (!TemplateToVariant(entry, value.get())) return;
    // The host stores the template first, and the model takes it only if that worked, so the
    // control doesn't offer a template that the host doesn't have. The local pointer keeps the
    // provider alive during the call.
    com_ptr<ITemplatesProvider> provider = provider_;
    if (SUCCEEDED(provider->AddTemplate(*value.get()))) model_.AddOrReplaceTemplate(entry);
}

void CZELKTree::RefreshItemLabel(HTREEITEM item) {
    long kind = 0;
    bool checked = false;
    ComponentPath path;
    if (item == nullptr || !tree_.GetItemInfo(item, kind, checked, path) ||
        kind == kNodePlaceholder || path.empty()) {
        return;
    }
    auto node = model_.FindNode(kind, path);
    // For kinds 2 and 14 a node may be stored with a trailing backslash, so a miss on "C:" is
    // tried again as "C:\". back() is valid here because an empty path has already returned.
    if (!node && (kind == 2 || kind == 14)) {
        ComponentPath slashed = path;
        slashed.back() += L"\\";
        node = model_.FindNode(kind, slashed);
    }
    if (!node) return;
    TVITEMW data{};
    data.mask = TVIF_TEXT;
    data.hItem = item;
    // TVITEMW wants a writable buffer, so the name is copied into a local string. That string has
    // to last until SendMessage returns.
    std::wstring text = node->name;
    data.pszText = text.data();
    ::SendMessageW(tree_.m_hWnd, TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&data));
}

HRESULT CreateZELKTree(REFIID riid, void** out) noexcept {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    try {
        // Finding the text folder can throw, which must not leave a noexcept function; the caller
        // gets an error code instead.
        return CreateZELKTree(riid, out, GetTextLibraryFolder(GetModuleInstance()));
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

HRESULT CreateZELKTree(REFIID riid, void** out, const std::wstring& textFolder) noexcept {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    com_ptr<CZELKTree> editor;
    try {
        // attach takes over the new object's reference without adding one. When editor goes out of
        // scope it lets go, so after success the reference from QueryInterface keeps the control
        // alive, and an unsupported riid leaves no object behind.
        editor.attach(new CZELKTree(textFolder));
    } catch (...) {
        return E_OUTOFMEMORY;
    }
    return editor->QueryInterface(riid, out);
}

}  // namespace Orvex::TreePane
