// The product dashboard: a page of blocks (protection, updates, network storages) over the
// records the snap-in pushes, a version box, a column of command links that call the snap-in's
// taskpad, and a failure view; texts, lines, colours and indicators follow the records.
#include "treepane/dashboard.h"

#include "dashboard_page.h"
#include "gdiplus_user.h"
#include "help_link.h"
#include "module.h"
#include "ui_utils.h"

#include "atl/dispatch_impl.h"
#include "datastruct/product_aggregated_status_ser.h"
#include "datastruct/product_info_ser.h"
#include "datastruct/task_info_ser.h"
#include "logging/log_manager.h"
#include "ole/in_place_window.h"
#include "treepane/class_ids.h"

#include "com/bstr.h"
#include "com/result.h"
#include "com/safearray.h"
#include "kernel/module_resources.h"
#include "kernel/text_conversion.h"
#include "user/control_messages.h"
#include "user/controls.h"
#include "user/cursor.h"
#include "user/draw.h"
#include "user/geometry.h"
#include "user/paint.h"
#include "user/resource_loaders.h"
#include "user/window.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <cwchar>
#include <cwctype>
#include <exception>
#include <new>

namespace Orvex::TreePane {
namespace {

using platform::com_ptr;

constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kWarning = RGB(200, 141, 5);
constexpr COLORREF kErrorRed = RGB(255, 0, 0);
constexpr COLORREF kBand = RGB(0, 84, 71);
constexpr COLORREF kGradientEdge = RGB(94, 177, 135);
constexpr COLORREF kGradientMiddle = RGB(20, 107, 72);
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr ULONGLONG kMegabyte = 1048576;
constexpr int kHelpTopic = 11059;
constexpr int kDialogId = 227;

// OnInitDialog attaches titles_ by position in this array, so titles_ needs an element for each
// id. Each id also works as a link id in OnLinkClicked.
constexpr int kTitles[] = {380, 382, 381, 391, 393, 478, 384, 383, 385, 386};
constexpr int kLinks[] = {312, 313, 314, 315, 316, 317, 318, 350, 320, 321,
                          322, 323, 319, 329, 338, 340, 344, 339, 358, 361};
// The links that work only while records are shown. ApplyViewState switches them together and
// treats the product link and 323 separately.
constexpr int kCommandLinks[] = {312, 315, 316, 317, 318, 350, 320, 321, 322};
// These controls get the weight-600 status font when the dialog is made.
constexpr int kSemiBold[] = {324, 327, 355, 359, 418, 353, 419, 420, 351, 352};
// The update lines use consecutive ids from here: critical line i is control 421 + i, planned line
// i is 450 + i.
constexpr int kFirstCritical = 421;
constexpr int kFirstPlanned = 450;

void Log(int level, const std::string& text) {
    try {
        // Checked first so that no logger is looked up while logging is off.
        if (logging::log_manager::enabled_.load() == 0) return;
        logging::log_manager::default_manager().get_logger("gui").log(level, text);
    } catch (...) {
        // Logging never stops the page.
    }
}

std::string Narrow(const std::wstring& text) {
    std::string out;
    // Each character outside ASCII becomes a question mark, one for one, which is enough for a log
    // line.
    for (wchar_t c : text) out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    return out;
}

// "%c" of the service's eight-byte start time: byte 1 seconds, 2 minutes, 3 hours, 4 day
// (0 taken as 1), 5 month (1-12; else January), bytes 6-7 the year (from 1900 only).
std::wstring StartTimeText(LONGLONG value) {
    // Traced for 0x07E8030F0A1E0500: byte 1 is 5 seconds, byte 2 is 30 minutes, byte 3 is 10
    // hours, byte 4 is day 15, byte 5 is March and the top two bytes are 2024, so the text reads
    // 15 March 2024, 10:30:05.
    const auto byte = [value](int n) { return static_cast<int>((value >> (8 * n)) & 0xFF); };
    std::tm time{};
    time.tm_sec = byte(1);
    time.tm_min = byte(2);
    time.tm_hour = byte(3);
    time.tm_mday = byte(4) == 0 ? 1 : byte(4);
    time.tm_mon = byte(5) >= 1 && byte(5) <= 12 ? byte(5) - 1 : 0;
    const int year = static_cast<int>((value >> 48) & 0xFFFF);
    time.tm_year = year >= 1900 ? year - 1900 : 0;
    // Minus one lets mktime find out whether daylight saving time applies.
    time.tm_isdst = -1;
    if (value == 0) return std::wstring();
    // The returned time is not needed: the call is made for its side effect on the structure,
    // which fills in the weekday that "%c" prints and normalises fields out of range.
    std::mktime(&time);
    wchar_t buffer[200] = {};
    if (std::wcsftime(buffer, std::size(buffer), L"%c", &time) == 0) return std::wstring();
    return buffer;
}

// "%c" of a time in seconds since 1970 as universal time, with " (UTC)".
std::wstring UniversalTimeText(LONGLONG seconds) {
    // Zero and negative times count as "no time" and give an empty text.
    if (seconds <= 0) return std::wstring();
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm time{};
    if (gmtime_r(&t, &time) == nullptr) return std::wstring();
    wchar_t buffer[128] = {};
    const std::size_t length = std::wcsftime(buffer, std::size(buffer), L"%c", &time);
    if (length <= 1) return std::wstring();
    return std::wstring(buffer, length) + L" (UTC)";
}

// Whether two VARIANTs hold the same value, arrays element by element (nested to a bounded
// depth); false for kinds not compared here.
bool SameVariant(const VARIANT& a, const VARIANT& b, int depth = 0) {
    // Answering false for something equal only makes SetData2 read the records again, so too deep
    // a nesting and kinds not handled below count as different.
    if (a.vt != b.vt || depth > 16) return false;
    if ((a.vt & VT_ARRAY) != 0) {
        const SAFEARRAY* x = a.parray;
        const SAFEARRAY* y = b.parray;
        // Two null arrays are equal; a null and a real one are not.
        if (x == nullptr || y == nullptr) return x == y;
        if (x->cDims != y->cDims || x->cbElements != y->cbElements) return false;
        std::size_t count = 1;
        for (USHORT d = 0; d < x->cDims; ++d) {
            if (x->rgsabound[d].cElements != y->rgsabound[d].cElements ||
                x->rgsabound[d].lLbound != y->rgsabound[d].lLbound) {
                return false;
            }
            count *= x->rgsabound[d].cElements;
        }
        // Both arrays are known to have the same bounds here, so with no elements they are equal,
        // and their data pointers need not be looked at.
        if (count == 0) return true;
        if (x->pvData == nullptr || y->pvData == nullptr) return false;
        switch (a.vt & VT_TYPEMASK) {
            case VT_VARIANT: {
                const auto* p = static_cast<const VARIANT*>(x->pvData);
                const auto* q = static_cast<const VARIANT*>(y->pvData);
                for (std::size_t i = 0; i < count; ++i) {
                    if (!SameVariant(p[i], q[i], depth + 1)) return false;
                }
                return true;
            }
            case VT_BSTR: {
                const auto* p = static_cast<const BSTR*>(x->pvData);
                const auto* q = static_cast<const BSTR*>(y->pvData);
                for (std::size_t i = 0; i < count; ++i) {
                    // SysStringLen gives 0 for a null BSTR, so null and empty strings are equal.
                    // Comparing by length also covers strings with embedded nulls.
                    const UINT n = SysStringLen(p[i]);
                    if (n != SysStringLen(q[i])) return false;
                    if (n != 0 && std::wmemcmp(p[i], q[i], n) != 0) return false;
                }
                return true;
            }
            case VT_UI1:
            case VT_I1:
            case VT_I2:
            case VT_UI2:
            case VT_I4:
            case VT_UI4:
            case VT_I8:
            case VT_UI8:
            case VT_BOOL:
                // These element types hold plain values without pointers, so comparing the bytes
                // is enough.
                return std::memcmp(x->pvData, y->pvData, count * x->cbElements) == 0;
            default:
                return false;
        }
    }
    switch (a.vt) {
        case VT_EMPTY:
        case VT_NULL:
            return true;
        case VT_BSTR: {
            const UINT n = SysStringLen(a.bstrVal);
            return n == SysStringLen(b.bstrVal) &&
                   (n == 0 || std::wmemcmp(a.bstrVal, b.bstrVal, n) == 0);
        }
        case VT_I1:
        case VT_UI1:
            return a.bVal == b.bVal;
        case VT_I2:
        case VT_UI2:
        case VT_BOOL:
            return a.iVal == b.iVal;
        case VT_I4:
        case VT_UI4:
        case VT_INT:
        case VT_UINT:
        case VT_ERROR:
            return a.lVal == b.lVal;
        case VT_I8:
        case VT_UI8:
            return a.llVal == b.llVal;
        default:
            return false;
    }
}

COLORREF TaskStateColor(LONG state) {
    // State 3 is the one the panels count as normal and 11 the one they count as an error. Any
    // other state, 0 included, gets the warning colour.
    if (state == 3) return kBlack;
    if (state == 11) return kErrorRed;
    return kWarning;
}

}  // namespace

// With a maximum of 200 MB and a threshold of 50 MB the warning limit is 150 MB: a size of 160 MB
// is 10 MB over the threshold, 210 MB is 10 MB over the maximum, and exactly 150 MB gives no
// warning.
StorageWarning CheckStorageWarning(ULONGLONG size, ULONG maxMegabytes, ULONG thresholdMegabytes) {
    if (maxMegabytes == 0) return {};
    // Widened to 64 bits before multiplying, since 4096 MB would already overflow 32 bits.
    const ULONGLONG maximum = ULONGLONG{maxMegabytes} * kMegabyte;
    if (size > maximum) return {StorageWarning::kOverMaximum, size - maximum};
    // A threshold as large as the maximum or larger is ignored; the unsigned subtraction below
    // would otherwise wrap round or give a limit of 0.
    if (thresholdMegabytes == 0 || thresholdMegabytes >= maxMegabytes) return {};
    const ULONGLONG limit = ULONGLONG{maxMegabytes - thresholdMegabytes} * kMegabyte;
    if (size > limit) return {StorageWarning::kOverThreshold, size - limit};
    return {};
}

bool IsWebAddress(const std::wstring& target) {
    const auto starts = [&target](const wchar_t* prefix) {
        const std::size_t n = std::wcslen(prefix);
        if (target.size() <= n) return false;
        for (std::size_t i = 0; i < n; ++i) {
            if (static_cast<wchar_t>(std::towlower(target[i])) != prefix[i]) return false;
        }
        return true;
    };
    return starts(L"http://") || starts(L"https://");
}

// The update lines.

bool CUpdateLink::Navigate() {
    // The address comes from the update records. The base class hands its target to the shell,
    // which also opens files and starts programs, so only web addresses go on to it; others are
    // logged and refused.
    const std::wstring& target = GetHyperLink();
    if (!IsWebAddress(target)) {
        Log(logging::priority::warning,
            "the module update's link is no web address and is not opened: " + Narrow(target));
        return false;
    }
    return CHyperLinkImpl<CUpdateLink>::Navigate();
}

// The section titles.

CDrawLineStatic::~CDrawLineStatic() {
    // Only the bold font was made here. The normal font came from WM_GETFONT and belongs to
    // someone else.
    if (boldFont_ != nullptr) ::DeleteObject(boldFont_);
}

void CDrawLineStatic::SetBold(bool bold, bool underline) {
    if (m_hWnd == nullptr) return;
    // The original font has to be remembered before the first WM_SETFONT, or the way back from
    // bold would be lost.
    if (normalFont_ == nullptr) normalFont_ = reinterpret_cast<HFONT>(SendMessage(WM_GETFONT));
    if (bold && boldFont_ == nullptr) {
        // Made once and kept, so the underline choice of the first bold call holds for later ones.
        boldFont_ = CreateDerivedFont(normalFont_, FW_BOLD, underline, 0, nullptr);
    }
    SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(bold ? boldFont_ : normalFont_), TRUE);
    // Refreshes textWidth_, which decides where a click counts, as the new font changes the width.
    MeasureText();
}

SIZE CDrawLineStatic::MeasureText() {
    RECT measured{};
    GetClientRect(&measured);
    const std::wstring text = GetWindowText();
    const HDC dc = ::GetDC(m_hWnd);
    // A DC from GetDC starts with the system font, so the control's own font must be selected for
    // the measurement to match what is drawn.
    const HGDIOBJ previous = ::SelectObject(dc, reinterpret_cast<HFONT>(SendMessage(WM_GETFONT)));
    ::DrawTextW(dc, text.c_str(), -1, &measured, DT_LEFT | DT_SINGLELINE | DT_CALCRECT);
    ::SelectObject(dc, previous);
    ::ReleaseDC(m_hWnd, dc);
    // The stored width is what InText tests against and where OnPaint starts its line.
    textWidth_ = measured.right - measured.left;
    return SIZE{measured.right - measured.left, measured.bottom - measured.top};
}

LRESULT CDrawLineStatic::OnPaint(UINT, WPARAM, LPARAM, BOOL&) {
    // The default painting draws the text first; the line is then added through a separate DC. It
    // starts 10 pixels after the text and runs to the right edge, at half the text height rounded
    // up: 7 for a height of 13.
    const LRESULT result = DefWindowProc();
    RECT client{};
    GetClientRect(&client);
    const SIZE measured = MeasureText();
    const HDC dc = ::GetDC(m_hWnd);
    const int y = (measured.cy + 1) / 2;
    const HPEN pen = ::CreatePen(PS_SOLID, 1, ::GetSysColor(COLOR_BTNSHADOW));
    const HGDIOBJ previousPen = ::SelectObject(dc, pen);
    ::MoveToEx(dc, textWidth_ + 10, y, nullptr);
    ::LineTo(dc, client.right, y);
    ::SelectObject(dc, previousPen);
    ::DeleteObject(pen);
    ::ReleaseDC(m_hWnd, dc);
    return result;
}

// Only the horizontal position counts: the text reacts to the mouse, while the line to its right
// does not.
bool CDrawLineStatic::InText(int x) const { return clickable_ && x >= 0 && x < textWidth_; }

LRESULT CDrawLineStatic::OnSetCursor(UINT, WPARAM, LPARAM, BOOL& handled) {
    // WM_SETCURSOR carries no position, so the current cursor position is fetched and converted to
    // client coordinates.
    POINT point{};
    ::GetCursorPos(&point);
    ::ScreenToClient(m_hWnd, &point);
    if (InText(point.x)) {
        ::SetCursor(::LoadCursorW(nullptr, IDC_HAND));
        // TRUE ends the processing; otherwise the default handling would put the arrow back.
        return TRUE;
    }
    handled = FALSE;
    return FALSE;
}

LRESULT CDrawLineStatic::OnLButtonDown(UINT, WPARAM, LPARAM lparam, BOOL& handled) {
    // The click is posted, not sent, so this handler has returned before the page acts on it. The
    // page gets the window handle and works out the control id in OnTitleClicked.
    if (InText(GET_X_LPARAM(lparam))) {
        ::PostMessageW(GetParent(), kTitleClicked, reinterpret_cast<WPARAM>(m_hWnd), 0);
        return 0;
    }
    handled = FALSE;
    return 0;
}

// The page.

CDashboard::CDashboard() : CLinksCollection<CDashboard>(kLinkColor) {
    // Without a text library the localizer stays null and the page still works: BuilderText and
    // the task status texts are then empty.
    try {
        data_.localizer = std::make_unique<CGeneralLocalizer>(
            GetTextLibraryFolder(GetModuleInstance()).c_str(), 4096);
    } catch (const std::exception& e) {
        Log(logging::priority::warning,
            std::string("the dashboard has no text library: ") + e.what());
    }
    // Starting colours for OnCtlColorStatic. SetColor later replaces an entry and repaints only on
    // a change.
    for (int id : {351, 352, 353}) colors_[id] = kWarning;
    for (int id : {380, 381, 382, 383, 384, 385, 386, 391, 393, 478}) colors_[id] = kLinkColor;
    red_ = LoadResourceImage(GetModuleInstance(), MAKEINTRESOURCEW(245), L"PNG");
    green_ = LoadResourceImage(GetModuleInstance(), MAKEINTRESOURCEW(246), L"PNG");
    yellow_ = LoadResourceImage(GetModuleInstance(), MAKEINTRESOURCEW(247), L"PNG");
}

CDashboard::~CDashboard() {
    // The window goes while the members its message handlers use are still alive. FreeGdi may by
    // then have run from OnNcDestroy, which does no harm because it sets each handle to null.
    if (m_hWnd != nullptr && ::IsWindow(m_hWnd)) ::DestroyWindow(m_hWnd);
    FreeGdi();
}

HWND CDashboard::Create(HWND parent, const RECT& rect) {
    HINSTANCE instance = GetResourceInstance();
    // The dialog is taken from the resource module when it is there, otherwise from this module.
    if (::FindResourceW(instance, MAKEINTRESOURCEW(kDialogId), RT_DIALOG) == nullptr) {
        instance = GetModuleInstance();
    }
    const HWND window = CreateIn(instance, kDialogId, parent, 0);
    if (window == nullptr) return nullptr;
    ::MoveWindow(window, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, TRUE);
    ::ShowWindow(window, SW_SHOW);
    return window;
}

void CDashboard::FreeGdi() {
    // A bitmap cannot be deleted while it is selected into a DC, so the previous bitmap goes back
    // in first, then the DC is deleted, then the header bitmap.
    if (headerDc_ != nullptr) {
        ::SelectObject(headerDc_, headerPrevious_);
        ::DeleteDC(headerDc_);
        headerDc_ = nullptr;
    }
    if (header_ != nullptr) ::DeleteObject(header_);
    header_ = nullptr;
    if (statusFont_ != nullptr) ::DeleteObject(statusFont_);
    statusFont_ = nullptr;
    if (whiteBrush_ != nullptr) ::DeleteObject(whiteBrush_);
    whiteBrush_ = nullptr;
    background_.Free();
}

HWND CDashboard::Item(int id) const { return ::GetDlgItem(m_hWnd, id); }

void CDashboard::SetItemText(int id, const std::wstring& text) {
    const HWND item = Item(id);
    if (item == nullptr) return;
    // An unchanged text is not written again, which spares a repaint on each refresh.
    if (CWindow(item).GetWindowText() != text) ::SetWindowTextW(item, text.c_str());
}

void CDashboard::SetColor(int id, COLORREF color) {
    const auto found = colors_.find(id);
    // The colour is stored even when the control does not exist yet. For an existing control the
    // invalidation leads to a new WM_CTLCOLORSTATIC, where the stored colour is applied.
    if (found != colors_.end() && found->second == color) return;
    colors_[id] = color;
    if (const HWND item = Item(id)) ::InvalidateRect(item, nullptr, TRUE);
}

void CDashboard::ShowLine(CSmartBlock& block, int id, bool show) {
    if (const HWND item = Item(id)) block.ShowControlByHandle(item, show);
}

std::wstring CDashboard::BuilderText(UINT kind, LONGLONG value) const {
    if (!data_.localizer) return std::wstring();
    // Kind 0 formats a task state; the other callers pass 1 and get a byte size.
    switch (kind) {
        case 0:
            return data_.localizer->TaskStateText(static_cast<LONG>(value));
        default:
            return data_.localizer->ByteSizeText(value);
    }
}

LRESULT CDashboard::OnInitDialog(UINT, WPARAM, LPARAM, BOOL&) {
    // The blocks, titles and update lines are attached to their dialog controls first, because the
    // steps below call methods that need their windows.
    protection_.SubclassWindow(Item(305));
    update_.SubclassWindow(Item(308));
    network_.SubclassWindow(Item(404));
    for (std::size_t i = 0; i < std::size(kTitles); ++i)
        titles_[i].SubclassWindow(Item(kTitles[i]));
    for (int i = 0; i < kCriticalLines; ++i) critical_[i].SubclassWindow(Item(kFirstCritical + i));
    for (int i = 0; i < kPlannedLines; ++i) planned_[i].SubclassWindow(Item(kFirstPlanned + i));
    whiteBrush_ = ::CreateSolidBrush(kWhite);
    // A static control without SS_NOTIFY lets mouse messages pass through to its parent, so the
    // titles would show no hand cursor and get no clicks.
    for (int id : kTitles) {
        if (const HWND title = Item(id)) {
            ::SetWindowLongPtrW(title, GWL_STYLE,
                                ::GetWindowLongPtrW(title, GWL_STYLE) | SS_NOTIFY);
        }
    }
    for (int id : kLinks) AddLink(id, false);

    protection_.Init(LoadText(5108).c_str(), false, false, nullptr, 32);
    update_.Init(LoadText(5109).c_str(), false, false, nullptr, 32);
    network_.Init(LoadText(5213).c_str(), false, false, nullptr, 32);
    // The error text is taken out of its block because ApplyViewState shows it exactly when the
    // block's other controls are hidden.
    protection_.RemoveControl(Item(kDashboardErrorId));
    for (CSmartBlock* block : {&protection_, &update_, &network_}) {
        block->SetGradientColors(kGradientEdge, kGradientMiddle);
        blocks_.Add(block);
    }

    RECT client{};
    GetClientRect(&client);
    scrollHeight_ = client.bottom;
    // Posted so that the scroll range is computed by OnSize after this handler has finished.
    PostMessage(WM_SIZE, 0, MAKELPARAM(client.right, client.bottom));

    header_ = static_cast<HBITMAP>(
        ::LoadImageW(GetResourceInstance(), MAKEINTRESOURCEW(228), IMAGE_BITMAP, 0, 0, 0));
    // The header picture follows the same rule as the dialog: the resource module first, then this
    // one.
    if (header_ == nullptr) {
        header_ = static_cast<HBITMAP>(
            ::LoadImageW(GetModuleInstance(), MAKEINTRESOURCEW(228), IMAGE_BITMAP, 0, 0, 0));
    }
    if (header_ != nullptr) {
        BITMAP info{};
        ::GetObjectW(header_, sizeof info, &info);
        headerSize_ = SIZE{info.bmWidth, info.bmHeight};
        const HDC screen = ::GetDC(nullptr);
        headerDc_ = ::CreateCompatibleDC(screen);
        ::ReleaseDC(nullptr, screen);
        // The bitmap stays selected for the life of the DC, so painting is a single BitBlt. The
        // previous object is kept because FreeGdi has to select it back.
        headerPrevious_ = ::SelectObject(headerDc_, header_);
    }
    background_.Load(m_hWnd);

    ForEachUpdateLine([](CUpdateLink& line) {
        line.SetHyperLinkExtendedStyle(HLINK_NOTOOLTIP);
        line.m_clrLink = kLinkColor;
    });

    statusFont_ =
        CreateDerivedFont(reinterpret_cast<HFONT>(::SendMessageW(Item(324), WM_GETFONT, 0, 0)), 600,
                          false, 0, nullptr);
    // This is the dialog's own font and is only borrowed, so FreeGdi leaves it alone.
    normalFont_ = reinterpret_cast<HFONT>(SendMessage(WM_GETFONT));
    for (int id : kSemiBold) {
        if (const HWND item = Item(id)) {
            ::SendMessageW(item, WM_SETFONT, reinterpret_cast<WPARAM>(statusFont_), FALSE);
        }
    }
    for (std::size_t i = 0; i < std::size(kTitles); ++i) {
        // Title 478 is bold like the others but not underlined.
        titles_[i].SetBold(true, kTitles[i] != 478);
    }

    // Calls made before the window existed could only store their state and records. The stored
    // view is applied now, and the panels are filled if records were accepted.
    ApplyViewState();
    if (accepted_) RefreshPanels();
    return TRUE;
}

LRESULT CDashboard::OnDestroy(UINT, WPARAM, LPARAM, BOOL& handled) {
    // The update lines' windows go first, while the line objects and the page are still there.
    ForEachUpdateLine([](CUpdateLink& line) {
        if (line.m_hWnd != nullptr && ::IsWindow(line.m_hWnd)) ::DestroyWindow(line.m_hWnd);
    });
    if (headerDc_ != nullptr) ::SelectObject(headerDc_, headerPrevious_);
    background_.Release();
    handled = FALSE;
    return 0;
}

LRESULT CDashboard::OnNcDestroy(UINT, WPARAM, LPARAM, BOOL& handled) {
    // The fonts and brushes are freed here rather than in OnDestroy, because the child windows
    // that use them are destroyed between the two messages.
    FreeGdi();
    handled = FALSE;
    return 0;
}

// Interface calls.

void CDashboard::Init(IUnknown* callback) {
    // Only a page without a state becomes Initial, so a repeated call does not throw away a view
    // already shown.
    if (state_ == DashboardViewState::None) SetViewState(DashboardViewState::Initial);
    // The same callback again changes nothing. A different one replaces the taskpad; if it offers
    // no IVLTaskPad, the pointer stays empty and OnLinkClicked does nothing.
    if (callback == nullptr || callback == initArgument_) return;
    initArgument_ = callback;
    data_.taskpad.reset();
    static_cast<void>(callback->QueryInterface(IID_IVLTaskPad, data_.taskpad.put_void()));
}

void CDashboard::SetError(const std::wstring& message, long code) {
    // Code 30 selects the view for a stopped service, in which the product link offers to start
    // it. Other codes give the general failure view.
    SetViewState(code == 30 ? DashboardViewState::ServiceStopped : DashboardViewState::Error);
    SetItemText(kDashboardErrorId, message);
}

// Stores what differs from the last call and refreshes the page, returning whether anything
// changed. A repeated set of inputs, or a product status that is unreadable or unchanged, puts the
// page into the StatusStale view, which hides counters and dates.
bool CDashboard::SetData2(const VARIANT& productStatus, const VARIANT& productInfo,
                          const VARIANT& onAccess, const VARIANT& scriptCheck,
                          const VARIANT& netApp, long criticalScanState) {
    // The same VARIANTs as last time read as the same records: nothing changed and the status
    // is stale, without reading them again.
    const VARIANT* inputs[kInputs] = {&productStatus, &productInfo, &onAccess, &scriptCheck,
                                      &netApp};
    bool same = haveInputs_ && criticalScanState == criticalScanState_;
    // Stops at the first difference, after which the inputs are read in full.
    for (int i = 0; same && i < kInputs; ++i) same = SameVariant(*inputs[i], *lastInputs_[i].get());
    if (same) {
        SetViewState(DashboardViewState::StatusStale);
        if (m_hWnd != nullptr) ::InvalidateRect(m_hWnd, nullptr, FALSE);
        return false;
    }
    haveInputs_ = true;
    for (int i = 0; i < kInputs; ++i) {
        platform::unique_variant copy;
        // If a copy fails there is nothing reliable to compare with, so clearing the flag makes
        // the next call read its inputs in full.
        if (FAILED(VariantCopy(copy.get(), inputs[i]))) haveInputs_ = false;
        lastInputs_[i] = std::move(copy);
    }

    // Each call starts from Loaded; the state is applied once, when it is known.
    bool changed = false;
    bool edition = false;
    product_info info;
    if (ProductInfoSerializer::FromVariant(productInfo, info) && !(info == data_.productInfo)) {
        // Compared before the new record is moved into place, since afterwards the old edition is
        // gone.
        edition = info.StorageEdition != data_.productInfo.StorageEdition;
        data_.productInfo = std::move(info);
        changed = true;
    }
    product_aggregated_status status;
    // Product information that changed does not prevent the stale view: only a new product status
    // leads to Loaded.
    if (!ProductAggregatedStatusSerializer::FromVariant(productStatus, status) ||
        status == data_.productStatus) {
        SetViewState(DashboardViewState::StatusStale);
    } else {
        data_.productStatus = std::move(status);
        changed = true;
        SetViewState(DashboardViewState::Loaded);
    }
    // The network storage block follows the product's edition.
    if (edition) ApplyViewState(true);
    TaskInfo tasks[3];
    const VARIANT* variants[3] = {&onAccess, &scriptCheck, &netApp};
    TaskInfo* stored[3] = {&data_.onAccess, &data_.scriptCheck, &data_.netApp};
    for (int i = 0; i < 3; ++i) {
        // The result is ignored because a task may rightly be absent: SetData passes an empty
        // VARIANT for the third one.
        static_cast<void>(TaskInfoSerializer::FromVariant(*variants[i], tasks[i]));
        // Once something has changed, further comparisons are skipped. All three records are
        // stored below in either case.
        if (!changed && !(tasks[i] == *stored[i])) changed = true;
    }
    if (criticalScanState != criticalScanState_) {
        criticalScanState_ = criticalScanState;
        changed = true;
    }
    for (int i = 0; i < 3; ++i) *stored[i] = std::move(tasks[i]);
    if (changed) {
        // Without a window the records are only kept; this flag tells OnInitDialog to fill the
        // panels later.
        accepted_ = true;
        ++refreshCount_;
        if (m_hWnd != nullptr) RefreshPanels();
    }
    if (m_hWnd != nullptr) ::InvalidateRect(m_hWnd, nullptr, FALSE);
    return changed;
}

// View states.

void CDashboard::SetViewState(DashboardViewState state) {
    // Setting the current state again does nothing, so the blocks are not laid out anew on each
    // stale update.
    if (state == state_) return;
    state_ = state;
    ApplyViewState();
}

// Brings the controls in line with state_. Error, ServiceStopped and Initial show one short block
// with the message; Loaded and StatusStale show the records. In the state None neither branch runs
// and the command links stay disabled.
void CDashboard::ApplyViewState(bool networkOnly) {
    // The state itself is already stored, and OnInitDialog applies it once the window exists.
    if (m_hWnd == nullptr) return;
    const bool failure =
        state_ == DashboardViewState::Error || state_ == DashboardViewState::ServiceStopped;
    const bool waiting = failure || state_ == DashboardViewState::Initial;
    const bool data =
        state_ == DashboardViewState::Loaded || state_ == DashboardViewState::StatusStale;
    // The short form touches the network block only, and only while records are on view, so an
    // edition change cannot bring the block up in a failure view.
    if (networkOnly) {
        if (data) network_.ShowWindow(data_.productInfo.StorageEdition ? SW_SHOW : SW_HIDE);
        return;
    }
    bool linksEnabled = false;
    if (failure) protection_.SetCaption(std::wstring());
    if (waiting) {
        // Hides the block's lines at once; the error text is shown separately because it is no
        // longer one of them.
        protection_.ShowAll(false);
        protection_.SetImage(red_, 0);
        RECT box{};
        protection_.GetClientRect(&box);
        ::SetWindowPos(protection_.m_hWnd, nullptr, 0, 0, box.right, 200,
                       SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        ::EnableWindow(Item(kDashboardErrorId), TRUE);
        ::ShowWindow(Item(kDashboardErrorId), SW_SHOW);
        update_.ShowWindow(SW_HIDE);
        network_.ShowWindow(SW_HIDE);
        ::ShowWindow(Item(310), SW_HIDE);
        ::ShowWindow(Item(311), SW_HIDE);
    } else if (data) {
        // The title a failure cleared comes back with the data.
        protection_.SetCaption(LoadText(5108));
        protection_.ShowAll(true);
        protection_.FitHeight();
        ::EnableWindow(Item(kDashboardErrorId), FALSE);
        ::ShowWindow(Item(kDashboardErrorId), SW_HIDE);
        update_.ShowWindow(SW_SHOW);
        network_.ShowWindow(data_.productInfo.StorageEdition ? SW_SHOW : SW_HIDE);
        ::ShowWindow(Item(310), SW_SHOW);
        ::ShowWindow(Item(311), SW_SHOW);
        linksEnabled = true;
        // Laying out comes after the blocks have been shown or hidden and the first one fitted, as
        // the positions depend on both.
        blocks_.LayoutAll();
    }
    const bool stopped = state_ == DashboardViewState::ServiceStopped;
    // In the stopped view the product link gets the other text and stays enabled although the
    // remaining commands are off, since it is the way to start the service.
    SetLinkText(kDashboardProductLinkId, LoadText(stopped ? 5177 : 5178).c_str());
    ::ShowWindow(Item(375), stopped ? SW_SHOW : SW_HIDE);
    ::ShowWindow(Item(376), stopped ? SW_HIDE : SW_SHOW);
    ::EnableWindow(Item(kDashboardProductLinkId), linksEnabled || stopped);
    for (int id : kCommandLinks) ::EnableWindow(Item(id), linksEnabled);
    ::EnableWindow(Item(323), TRUE);
    // The view's height has changed with its blocks, so the scroll range and position are worked
    // out again.
    UpdateScrollSize();
}

// Links.

void CDashboard::OnLinkClicked(int id) {
    // Links do nothing until Init has delivered a taskpad.
    if (!data_.taskpad) return;
    com_ptr<IVLTaskPad> taskpad = data_.taskpad;  // a call may re-initialise the page
    // Maps a control id to a taskpad call. A section title and the link that belongs to it share a
    // case, such as 326 and 380, which both select node 0. Ids without a case, such as title 478,
    // are ignored.
    switch (id) {
        case 312:
            taskpad->SelectNode(6);
            break;
        case 313:
            taskpad->ConnectToComputer();
            break;
        case 314:
            // One link both starts and stops the product; the current view decides which, matching
            // the text set by ApplyViewState.
            if (state_ == DashboardViewState::ServiceStopped) {
                taskpad->StartProduct();
            } else {
                taskpad->StopProduct();
            }
            break;
        case 315:
            taskpad->ShowProperties(6);
            break;
        case 316:
            taskpad->SelectNode(8);
            break;
        case 317:
            taskpad->ShowProperties(20);
            break;
        case 318:
            taskpad->ShowProperties(21);
            break;
        case 319:
            taskpad->OpenLog(0);
            break;
        case 320:
            taskpad->ShowProperties(22);
            break;
        case 321:
            taskpad->ShowProperties(23);
            break;
        case 322:
            taskpad->Refresh();
            break;
        case 323:
            taskpad->ShowHelp(6);
            break;
        case 326:
        case 380:
            taskpad->SelectNode(0);
            break;
        case 329:
            taskpad->OpenLog(2);
            break;
        case 330:
        case 381:
            taskpad->SelectNode(2);
            break;
        case 335:
        case 383:
            taskpad->SelectNode(4);
            break;
        case 336:
        case 384:
            taskpad->SelectNode(5);
            break;
        case 338:
            taskpad->StartTask(0);
            break;
        case 339:
            taskpad->StartTask(1);
            break;
        case 340:
            taskpad->OpenLog(3);
            break;
        case 341:
        case 385:
        case 386:
            taskpad->SelectNode(3);
            break;
        case 344:
            taskpad->StartTask(2);
            break;
        case 349:
        case 382:
            taskpad->SelectNode(24);
            break;
        case 350:
            taskpad->ShowProperties(25);
            break;
        case 358:
            taskpad->OpenLog(30);
            break;
        case 359:
        case 391:
            taskpad->SelectNode(30);
            break;
        case 361:
            taskpad->OpenLog(31);
            break;
        case 393:
            taskpad->SelectNode(31);
            break;
        default:
            break;
    }
}

LRESULT CDashboard::OnTitleClicked(UINT, WPARAM wparam, LPARAM, BOOL&) {
    const HWND title = reinterpret_cast<HWND>(wparam);
    // The message was posted, so the handle is checked to be still a child of this page before its
    // id is used. Title 381, for example, ends in SelectNode(2).
    if (title != nullptr && ::GetParent(title) == m_hWnd) OnLinkClicked(::GetDlgCtrlID(title));
    return 0;
}

LRESULT CDashboard::OnHelp(UINT, WPARAM, LPARAM, BOOL&) {
    std::wstring helpFile;
    detail::ShowHelpTopic(m_hWnd, kHelpTopic, helpFile);
    return TRUE;
}

// Panels.

std::shared_ptr<Gdiplus::Image> CDashboard::SeverityImage(PanelSeverity severity) const {
    switch (severity) {
        case PanelSeverity::Normal:
            return green_;
        case PanelSeverity::Warning:
            return yellow_;
        case PanelSeverity::Error:
            return red_;
        default:
            // Without a known severity the block gets no indicator picture.
            return nullptr;
    }
}

// The panels first set texts and line visibility. Only then can the blocks be fitted, stacked and
// the scroll range computed, each step relying on the one before.
void CDashboard::RefreshPanels() {
    const std::string& version = data_.productInfo.Version;
    // A version text that cannot be converted is shown as empty.
    SetItemText(310, platform::AnsiToWide(version).value_or(std::wstring()));
    SetItemText(311, StartTimeText(data_.productInfo.LastStartTime));
    UpdateProtectionPanel();
    UpdateUpdatePanel();
    UpdateNetworkStoragePanel();
    protection_.FitHeight();
    update_.FitHeight();
    blocks_.LayoutAll();
    UpdateScrollSize();
}

void CDashboard::SetCounter(int id, ULONG count) {
    SetItemText(id, std::to_wstring(count));
    // A count above zero stands out in red and semi-bold; zero returns to black and the dialog's
    // font.
    SetColor(id, count != 0 ? kErrorRed : kBlack);
    if (const HWND item = Item(id)) {
        ::SendMessageW(item, WM_SETFONT,
                       reinterpret_cast<WPARAM>(count != 0 ? statusFont_ : normalFont_), TRUE);
    }
}

void CDashboard::ShowStorageLine(int id, const StorageWarning& warning, UINT maximumText,
                                 UINT thresholdText) {
    // Without a warning the line is hidden. Otherwise it shows the text for the exceeded limit
    // followed by the excess, red above the maximum and in the warning colour above the threshold.
    if (warning.level == StorageWarning::kNone) {
        ShowLine(protection_, id, false);
        return;
    }
    const bool over = warning.level == StorageWarning::kOverMaximum;
    SetItemText(id, LoadText(over ? maximumText : thresholdText) + L" " +
                        BuilderText(1, static_cast<LONGLONG>(warning.excess)));
    SetColor(id, over ? kErrorRed : kWarning);
    ShowLine(protection_, id, true);
}

void CDashboard::UpdateProtectionPanel() {
    const bool stale = state_ == DashboardViewState::StatusStale;
    const product_info& info = data_.productInfo;
    const product_aggregated_status& status = data_.productStatus;
    PanelSeverity severity = PanelSeverity::Normal;
    // The severity only ever goes up, so the order of the checks does not matter. This relies on
    // the PanelSeverity values rising with gravity.
    const auto raise = [&severity](PanelSeverity to) {
        if (static_cast<int>(to) > static_cast<int>(severity)) severity = to;
    };
    struct Task {
        LONG component;
        int title, link, label, status, counterLabel, counter;
        const TaskInfo* task;
        ULONG count;
    };
    // Both real-time tasks go through the same code; a row holds the component, its control ids,
    // its task record and its threat count.
    const Task tasks[] = {
        {kComponentOnAccess, 380, 319, 390, 324, 367, 325, &data_.onAccess,
         status.OasStatistics.Scan.ThreatsDetected},
        {kComponentScriptChecker, 381, 329, 389, 327, 368, 328, &data_.scriptCheck,
         status.ScStatistics.DangerousDetected},
    };
    for (const Task& t : tasks) {
        const bool installed = info.HasComponent(t.component);
        for (int id : {t.title, t.link, t.label, t.status}) ShowLine(protection_, id, installed);
        // A counter from a stale status would be out of date, so it is hidden while the task's own
        // line stays.
        for (int id : {t.counterLabel, t.counter}) ShowLine(protection_, id, installed && !stale);
        // A component that is not installed has its lines hidden and no influence on the severity.
        if (!installed) continue;
        // TaskStatusText also reports the state through this variable. Without a localizer it
        // stays 0, which shows as a warning.
        LONG state = 0;
        const std::wstring text =
            data_.localizer ? data_.localizer->TaskStatusText(*t.task, &state) : std::wstring();
        SetItemText(t.status, text);
        SetCounter(t.counter, t.count);
        SetColor(t.status, TaskStateColor(state));
        // With one task in state 3 and the other in state 11 the panel ends as Error; with 3 and 5
        // it ends as Warning.
        if (state == 11) {
            raise(PanelSeverity::Error);
        } else if (state != 3) {
            raise(PanelSeverity::Warning);
        }
    }

    for (int id : {382, 369, 354, 338}) ShowLine(protection_, id, !stale);
    const bool overdue = status.Alerts.CriticalAreasScanOverdue != 0;
    ShowLine(protection_, 353, overdue);
    if (overdue) raise(PanelSeverity::Warning);
    const LONGLONG lastScan = status.AppStatistics.LastCriticalAreasScan;
    // A time of zero or less means there is no scan to report, so a fixed text takes the place of
    // the date.
    SetItemText(354, lastScan <= 0 ? LoadText(5132) : FormatTime64(lastScan, false));
    ::EnableWindow(Item(338), criticalScanState_ != 2 && criticalScanState_ != 3);

    for (int id : {383, 371, 370, 331, 332}) ShowLine(protection_, id, !stale);
    SetItemText(331, std::to_wstring(status.Quarantine.Storage.ObjectCount));
    SetItemText(332, BuilderText(1, status.Quarantine.Storage.StorageSize));
    // The storage warnings have lines of their own and do not change the panel's severity.
    ShowStorageLine(419,
                    CheckStorageWarning(status.Quarantine.Storage.StorageSize,
                                        status.QuarantineMaxSize, status.QuarantineSizeThreshold),
                    5129, 5128);
    for (int id : {384, 373, 372, 333, 334}) ShowLine(protection_, id, !stale);
    SetItemText(333, std::to_wstring(status.Backup.Storage.ObjectCount));
    SetItemText(334, BuilderText(1, status.Backup.Storage.StorageSize));
    ShowStorageLine(420,
                    CheckStorageWarning(status.Backup.Storage.StorageSize, status.BackupMaxSize,
                                        status.BackupSizeThreshold),
                    5131, 5130);
    protectionSeverity_ = severity;
    protection_.SetImage(SeverityImage(severity), 0);
}

void CDashboard::ShowDatabaseStatus(int shown, UINT text, COLORREF color) {
    if (shown == shownDatabaseStatus_) return;
    shownDatabaseStatus_ = shown;
    const bool stale = state_ == DashboardViewState::StatusStale;
    ShowLine(update_, 418, !stale);
    ShowLine(update_, 387, !stale);
    SetItemText(418, LoadText(text));
    SetColor(418, color);
    if (const HWND item = Item(418)) ::InvalidateRect(item, nullptr, TRUE);
}

void CDashboard::UpdateUpdatePanel() {
    const bool stale = state_ == DashboardViewState::StatusStale;
    const product_info& info = data_.productInfo;
    const product_aggregated_status& status = data_.productStatus;
    PanelSeverity severity = PanelSeverity::Normal;
    const auto raise = [&severity](PanelSeverity to) {
        if (static_cast<int>(to) > static_cast<int>(severity)) severity = to;
    };
    SetItemText(337, UniversalTimeText(info.DatabaseReleaseTime));
    SetItemText(348, std::to_wstring(info.DatabaseRecordCount));
    // Database states 2 and 4 are errors, 3 is a warning, and 0 and 1 are shown in black without
    // raising the severity. A value outside 0 to 4 leaves the previous line in place.
    switch (static_cast<LONG>(status.Alerts.Databases)) {
        case 0:
            ShowDatabaseStatus(1, 5126, kBlack);
            break;
        case 1:
            ShowDatabaseStatus(0, 5122, kBlack);
            break;
        case 2:
            ShowDatabaseStatus(4, 5125, kErrorRed);
            raise(PanelSeverity::Error);
            break;
        case 3:
            ShowDatabaseStatus(2, 5123, kWarning);
            raise(PanelSeverity::Warning);
            break;
        case 4:
            ShowDatabaseStatus(3, 5124, kErrorRed);
            raise(PanelSeverity::Error);
            break;
        default:
            break;
    }
    const LONG updateState = status.AppStatistics.LastUpdateState;
    SetColor(357, updateState == 11 ? kErrorRed : kBlack);
    if (const HWND item = Item(357)) {
        // In states 0 and 12 the control shows the date of the last database update. In other
        // states it shows the state itself, in semi-bold, and state 11 is red as well.
        const bool active = updateState != 0 && updateState != 12;
        SetItemText(357, active ? BuilderText(0, updateState)
                                : FormatTime64(status.AppStatistics.LastDatabaseUpdate, false));
        ::SendMessageW(item, WM_SETFONT,
                       reinterpret_cast<WPARAM>(active ? statusFont_ : normalFont_), TRUE);
    }
    for (int id : {374, 357, 340}) ShowLine(update_, id, !stale);

    int critical = 0;
    int planned = 0;
    // Critical and planned updates fill their own rows in the order they arrive, and those beyond
    // the available rows are dropped. Two critical ones take controls 421 and 422 and leave the
    // counter at 2.
    for (const auto& patch : info.AvailablePatches) {
        if (!patch) continue;
        CUpdateLink* line = nullptr;
        int id = 0;
        if (patch->Kind == PatchKind::Critical && critical < kCriticalLines) {
            line = &critical_[critical];
            id = kFirstCritical + critical++;
        } else if (patch->Kind == PatchKind::Planned && planned < kPlannedLines) {
            line = &planned_[planned];
            id = kFirstPlanned + planned++;
        } else {
            continue;
        }
        line->SetLabel(patch->DisplayName.c_str());
        // The address is stored as it came; CUpdateLink::Navigate checks it when the line is
        // clicked.
        line->SetHyperLink(patch->DescriptionUrl.c_str());
        ShowLine(update_, id, true);
    }
    // Rows left over from an earlier refresh with more updates are hidden: after two critical
    // ones, those from 423 on.
    for (int i = critical; i < kCriticalLines; ++i) ShowLine(update_, kFirstCritical + i, false);
    for (int i = planned; i < kPlannedLines; ++i) ShowLine(update_, kFirstPlanned + i, false);
    ShowLine(update_, 351, critical > 0);
    // Critical updates raise the panel to a warning, while planned ones only show their heading.
    if (critical > 0) raise(PanelSeverity::Warning);
    ShowLine(update_, 352, planned > 0);
    const bool any = critical + planned > 0;
    ShowLine(update_, 386, any && !stale);
    ShowLine(update_, 344, any && !stale);
    // Overrides what was raised above: with a stale status the block shows no indicator at all.
    if (stale) severity = PanelSeverity::Unknown;
    updateSeverity_ = severity;
    update_.SetImage(SeverityImage(severity), 0);
}

void CDashboard::UpdateNetworkStoragePanel() {
    const product_info& info = data_.productInfo;
    const product_aggregated_status& status = data_.productStatus;
    // The block exists for the storage edition only, so nothing else in it is filled for other
    // editions.
    if (!info.StorageEdition) {
        network_.ShowWindow(SW_HIDE);
        return;
    }
    // Records can be refreshed while a failure view is up, and the block must not appear in it.
    if (state_ == DashboardViewState::Loaded || state_ == DashboardViewState::StatusStale) {
        network_.ShowWindow(SW_SHOW);
    }
    const bool stale = state_ == DashboardViewState::StatusStale;
    // Works the other way round from the other panels: it starts as a warning, and one source in
    // order is enough for Normal. It never becomes Error; a task in state 11 only turns its own
    // text red.
    PanelSeverity severity = PanelSeverity::Warning;
    struct Storage {
        LONG component;
        int title, link, label, status, counterLabel, counter;
        LONG state;
        ULONG count;
    };
    const Storage storages[] = {
        {kComponentNetAppMonitor, 391, 358, 392, 355, 377, 356, status.NetAppState,
         status.NetAppStatistics.Scan.ThreatsDetected},
        {kComponentIcapProtection, 393, 361, 394, 359, 378, 360, status.IcapState,
         status.IcapStatistics.Scan.ThreatsDetected},
    };
    for (const Storage& s : storages) {
        const bool installed = info.HasComponent(s.component);
        for (int id : {s.title, s.link, s.label, s.status}) ShowLine(network_, id, installed);
        for (int id : {s.counterLabel, s.counter}) ShowLine(network_, id, installed && !stale);
        if (!installed) continue;
        SetItemText(s.status, BuilderText(0, s.state));
        SetCounter(s.counter, s.count);
        SetColor(s.status, TaskStateColor(s.state));
        // One running storage task makes the whole panel normal, even if the other task is in a
        // different state.
        if (s.state == 3) severity = PanelSeverity::Normal;
    }
    switch (status.Alerts.CelerraAgent) {
        case CelerraAgentState::ProtectionOn:
            SetItemText(405, LoadText(5214));
            // The agent's protection counts like a running task and also makes the panel normal.
            severity = PanelSeverity::Normal;
            break;
        case CelerraAgentState::ProtectionOff:
            SetItemText(405, LoadText(5215));
            break;
        default:
            SetItemText(405, LoadText(5216));
            break;
    }
    network_.SetImage(SeverityImage(severity), 0);
}

// Drawing and scrolling.

void CDashboard::UpdateScrollSize() {
    if (m_hWnd == nullptr) return;
    RECT client{};
    GetClientRect(&client);
    int bottom = 0;
    // Hidden blocks do not count, so the page gets shorter in the failure views.
    for (CSmartBlock* block : {&protection_, &update_, &network_}) {
        if (block->m_hWnd == nullptr || !::IsWindowVisible(block->m_hWnd)) continue;
        RECT rect{};
        ::GetWindowRect(block->m_hWnd, &rect);
        ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&rect), 2);
        bottom = std::max(bottom, static_cast<int>(rect.bottom));
    }
    // The blocks' positions are already shifted by the scrolling, so scrollY_ is added back. A
    // lowest edge at 700 with 100 scrolled gives 700 + 25 + 100 = 825, where 25 is the margin
    // below.
    scrollHeight_ = bottom + 25 + scrollY_;
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SIF_ALL;
    info.nMin = 0;
    // The range includes its last value, hence minus one. For a height of 825 and a client height
    // of 400 the bar ends at 824 - 400 + 1 = 425, the same limit that ScrollTo computes as 825 -
    // 400.
    info.nMax = scrollHeight_ - 1;
    info.nPage = static_cast<UINT>(client.bottom);
    info.nPos = scrollY_;
    ::SetScrollInfo(m_hWnd, SB_VERT, &info, TRUE);
    // If the page has become shorter, this pulls the position back into the range.
    ScrollTo(scrollY_);
}

void CDashboard::ScrollTo(int y) {
    RECT client{};
    GetClientRect(&client);
    const int highest = std::max(0, scrollHeight_ - static_cast<int>(client.bottom));
    // Callers may pass positions outside the page; they are limited here. When the page fits the
    // window the only position is 0.
    y = std::clamp(y, 0, highest);
    if (y == scrollY_) return;
    // Going from 0 to 48 gives -48, which moves the children up by 48 pixels.
    const int delta = scrollY_ - y;
    scrollY_ = y;
    // The page scrolls by moving each child window. The header and the background are not windows
    // and follow through the repaint, where they are drawn shifted by scrollY_.
    for (HWND child = ::GetWindow(m_hWnd, GW_CHILD); child != nullptr;
         child = ::GetWindow(child, GW_HWNDNEXT)) {
        RECT rect{};
        ::GetWindowRect(child, &rect);
        ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&rect), 2);
        ::SetWindowPos(child, nullptr, rect.left, rect.top + delta, 0, 0,
                       SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    ::SetScrollPos(m_hWnd, SB_VERT, scrollY_, TRUE);
    ::InvalidateRect(m_hWnd, nullptr, TRUE);
}

LRESULT CDashboard::OnVScroll(UINT, WPARAM wparam, LPARAM, BOOL&) {
    RECT client{};
    GetClientRect(&client);
    const int line = 16;
    // The codes are the standard scroll bar requests: one line up or down, one page up or down,
    // dragging the thumb, and the two ends.
    switch (LOWORD(wparam)) {
        case 0:
            ScrollTo(scrollY_ - line);
            break;
        case 1:
            ScrollTo(scrollY_ + line);
            break;
        case 2:
            ScrollTo(scrollY_ - client.bottom);
            break;
        case 3:
            ScrollTo(scrollY_ + client.bottom);
            break;
        case 4:
        case 5:
            ScrollTo(static_cast<short>(HIWORD(wparam)));
            break;
        case 6:
            ScrollTo(0);
            break;
        case 7:
            // Deliberately past the end; ScrollTo limits it to the last position.
            ScrollTo(scrollHeight_);
            break;
        default:
            break;
    }
    return 0;
}

LRESULT CDashboard::OnMouseWheel(UINT, WPARAM wparam, LPARAM, BOOL&) {
    // One wheel notch is 120, and turning forward is positive and moves towards the top: a value
    // of 240 is two notches, or 96 pixels up.
    const int notches = static_cast<short>(HIWORD(wparam)) / 120;
    ScrollTo(scrollY_ - notches * 48);
    return 0;
}

LRESULT CDashboard::OnSize(UINT, WPARAM, LPARAM, BOOL& handled) {
    UpdateScrollSize();
    // The default processing of the size message still has to run.
    handled = FALSE;
    return 0;
}

LRESULT CDashboard::OnEraseBackground(UINT, WPARAM wparam, LPARAM, BOOL&) {
    // The blocks paint themselves over this; the clip here is one rectangle, so nothing is
    // excluded.
    const auto dc = reinterpret_cast<HDC>(wparam);
    RECT client{};
    GetClientRect(&client);
    // Painted from back to front: the background, the green band, the header picture and the white
    // boxes. Each is offset by the scroll position because the DC uses client coordinates.
    background_.Paint(m_hWnd, dc, whiteBrush_, nullptr, POINT{0, scrollY_});
    // The band continues to the right of the header picture at the picture's height. Without a
    // picture it covers the full width, 40 pixels high.
    RECT band{headerSize_.cx, -scrollY_, client.right, headerSize_.cy - scrollY_};
    if (header_ == nullptr) band = RECT{0, -scrollY_, client.right, 40 - scrollY_};
    const HBRUSH bandBrush = ::CreateSolidBrush(kBand);
    ::FillRect(dc, &band, bandBrush);
    ::DeleteObject(bandBrush);
    if (headerDc_ != nullptr) {
        ::BitBlt(dc, 0, -scrollY_, headerSize_.cx, headerSize_.cy, headerDc_, 0, 0, SRCCOPY);
    }
    for (int id : {306, 307}) {
        const HWND box = Item(id);
        if (box == nullptr || !::IsWindowVisible(box)) continue;
        RECT rect{};
        ::GetWindowRect(box, &rect);
        ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&rect), 2);
        RECT inside{rect.left, rect.top + 8, rect.right - 1, rect.bottom - 1};
        ::FillRect(dc, &inside, whiteBrush_);
    }
    // A nonzero result tells Windows that the background is already erased.
    return 1;
}

LRESULT CDashboard::OnPaint(UINT, WPARAM, LPARAM, BOOL&) {
    PAINTSTRUCT paint{};
    const HDC dc = ::BeginPaint(m_hWnd, &paint);
    // Each block draws its indicator picture on the page itself, so this has to happen in the
    // page's paint message.
    protection_.PaintImageOnParent(dc);
    update_.PaintImageOnParent(dc);
    network_.PaintImageOnParent(dc);
    ::EndPaint(m_hWnd, &paint);
    return 0;
}

LRESULT CDashboard::OnCtlColorStatic(UINT, WPARAM wparam, LPARAM lparam, BOOL&) {
    const auto dc = reinterpret_cast<HDC>(wparam);
    const int id = ::GetDlgCtrlID(reinterpret_cast<HWND>(lparam));
    const auto found = colors_.find(id);
    // Controls without an entry keep the default text colour.
    if (found != colors_.end()) ::SetTextColor(dc, found->second);
    ::SetBkColor(dc, kWhite);
    // Windows uses the returned brush after this handler has ended, so it must be a lasting member
    // and not a brush made for the call.
    return reinterpret_cast<LRESULT>(whiteBrush_);
}

// The control.

namespace {

// The COM face of the page: each call is passed on to CDashboard. The interface methods are
// noexcept, so an exception leaving one would end the process; those that call into the page turn
// it into E_FAIL or a null window.
class Dashboard final : public platform::InPlaceWindowControl<IDashboard>, public CGdiPlusUser {
public:
    // Base classes are constructed before members and destroyed after them, so the CGdiPlusUser
    // part is there for the whole life of the page and its GDI+ images.
    Dashboard() : page_(std::make_unique<CDashboard>()) {}

    HRESULT Init(IUnknown* callback) noexcept override {
        try {
            page_->Init(callback);
        } catch (...) {
            return E_FAIL;
        }
        return S_OK;
    }
    HRESULT SetData(VARIANT productStatus, VARIANT productInfo, VARIANT unused,
                    VARIANT onAccessInfo, VARIANT scriptCheckInfo,
                    long criticalScanState) noexcept override {
        // This form has no network storage record, so an empty VARIANT takes its place and the
        // call continues as SetData2.
        VARIANT none;
        VariantInit(&none);
        return SetData2(productStatus, productInfo, unused, onAccessInfo, scriptCheckInfo, none,
                        criticalScanState);
    }
    HRESULT SetError(BSTR message, long code) noexcept override {
        try {
            // A null BSTR is a valid empty string in COM, so it becomes an empty text.
            page_->SetError(message != nullptr ? message : L"", code);
        } catch (...) {
            return E_FAIL;
        }
        return S_OK;
    }
    HRESULT SetData2(VARIANT productStatus, VARIANT productInfo, VARIANT, VARIANT onAccessInfo,
                     VARIANT scriptCheckInfo, VARIANT netAppInfo,
                     long criticalScanState) noexcept override {
        try {
            page_->SetData2(productStatus, productInfo, onAccessInfo, scriptCheckInfo, netAppInfo,
                            criticalScanState);
        } catch (...) {
            return E_FAIL;
        }
        return S_OK;
    }

private:
    HWND CreateControlWindow(HWND parent, const RECT& rect) noexcept override {
        try {
            return page_->Create(parent, rect);
        } catch (...) {
            return nullptr;
        }
    }
    const CLSID& ControlClassId() const noexcept override { return CLSID_Dashboard; }

public:
    // IDispatch over the interface's entry in the library's type library.
    HRESULT GetTypeInfoCount(UINT* count) noexcept override {
        if (count == nullptr) return E_POINTER;
        *count = 1;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) noexcept override {
        return TypeInfo().GetTypeInfo(index, lcid, info, LIBID_TREEPANELib, GetModuleInstance());
    }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID lcid,
                          DISPID* ids) noexcept override {
        com_ptr<ITypeInfo> info;
        RETURN_IF_FAILED(
            TypeInfo().GetTI(lcid, info.put(), LIBID_TREEPANELib, GetModuleInstance()));
        return DispGetIDsOfNames(info.get(), names, count, ids);
    }
    HRESULT Invoke(DISPID member, REFIID, LCID lcid, WORD flags, DISPPARAMS* parameters,
                   VARIANT* result, EXCEPINFO* exception, UINT* badArgument) noexcept override {
        com_ptr<ITypeInfo> info;
        RETURN_IF_FAILED(
            TypeInfo().GetTI(lcid, info.put(), LIBID_TREEPANELib, GetModuleInstance()));
        // The type information calls through the interface's method table, so it must get the
        // IDashboard pointer and not merely the object's address.
        return info->Invoke(static_cast<IDashboard*>(this), member, flags, parameters, result,
                            exception, badArgument);
    }

private:
    static CComTypeInfoHolder& TypeInfo() noexcept {
        // One holder for the class, made at first use and shared by its objects; 1 and 0 are the
        // type library's major and minor version.
        static CComTypeInfoHolder holder{&IID_IDashboard, &LIBID_TREEPANELib, 1, 0};
        return holder;
    }

    // Declared before the page, so it is released after it: the module lock lasts until the page
    // has been destroyed.
    ModuleLock moduleLock_;
    std::unique_ptr<CDashboard> page_;
};

}  // namespace

HRESULT CreateDashboard(REFIID riid, void** out) noexcept {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    com_ptr<Dashboard> dashboard;
    try {
        dashboard.attach(new Dashboard());
    } catch (...) {
        // Whatever the constructor throws is reported as lack of memory, since no exception may
        // leave this function.
        return E_OUTOFMEMORY;
    }
    if (!dashboard) return E_OUTOFMEMORY;
    // The caller's reference comes from QueryInterface, and the local pointer gives up its own on
    // return. If the interface is not supported, the object goes away with that pointer and the
    // output stays null.
    return dashboard->QueryInterface(riid, out);
}

}  // namespace Orvex::TreePane
