/*
 * Gives the task state pages their pictures, status texts and painting. Pictures and bitmaps come
 * from the resource instance, or from the module itself when the first lookup finds none. The
 * state lines go through SetTextOnce, which compares with the page's stored copy and writes only a
 * change. PageBackground and HeaderBand each keep a bitmap selected into a memory DC, so painting
 * is a copy from there; the bitmap has to leave the DC before it is deleted.
 */
#include "state_page_support.h"

#include "module.h"
#include "ui_utils.h"

#include "user/draw.h"
#include "user/geometry.h"
#include "user/paint.h"
#include "user/resource_loaders.h"
#include "user/window.h"

#include <algorithm>

namespace Orvex::TreePane {
namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBand = RGB(0, 84, 71);
constexpr COLORREF kGradientEdge = RGB(94, 177, 135);
constexpr COLORREF kGradientMiddle = RGB(20, 107, 72);

}  // namespace

// State 11 is tested before quiet, so a failed on-demand task is still red. State 5 gives green
// with quiet set and yellow without it.
StatusLook StatusLookOf(LONG state, bool quiet) {
    if (state == 11) return {'r', kStatusErrorColor};
    if (state == 3 || quiet) return {'g', kStatusNormalColor};
    return {'y', kStatusWarningColor};
}

IndicatorImages::IndicatorImages()
    : red(StatePageImage(245)), green(StatePageImage(246)), yellow(StatePageImage(247)) {}

LONG ShowStateTexts(HWND page, const CGeneralLocalizer& texts, const TaskInfo& info,
                    StateTexts& last, const wchar_t* scheduling, const wchar_t* nextStart) {
    LONG shown = 0;
    SetTextOnce(page, 285, last.status, texts.TaskStatusText(info, &shown));
    // Chooses the start time: state 3 shows the current run's StartTime, state 5 the
    // LastStartTime. A time of 0 or less leaves the line blank, since FormatTime64 returns an
    // empty text for it.
    const bool active = IsActiveTaskState(info.RuntimeInfo.CurrentState);
    SetTextOnce(
        page, 286, last.start,
        FormatTime64(active ? info.RuntimeInfo.StartTime : info.HistoricalInfo.LastStartTime,
                     false));
    SetTextOnce(page, 287, last.schedule,
                scheduling != nullptr && *scheduling != L'\0' ? scheduling : LoadText(5201));
    SetTextOnce(page, 288, last.nextStart,
                nextStart != nullptr && *nextStart != L'\0' ? nextStart : LoadText(5202));
    return shown;
}

std::shared_ptr<Gdiplus::Image> StatePageImage(WORD id) {
    auto image = LoadResourceImage(GetResourceInstance(), MAKEINTRESOURCEW(id), L"PNG");
    if (!image) image = LoadResourceImage(GetModuleInstance(), MAKEINTRESOURCEW(id), L"PNG");
    return image;
}

// The caller owns the bitmap and must delete it: it is loaded without LR_SHARED. Zero width and
// height without LR_DEFAULTSIZE keep the resource's own size.
HBITMAP LoadStatePageBitmap(WORD id) {
    auto bitmap = static_cast<HBITMAP>(
        ::LoadImageW(GetResourceInstance(), MAKEINTRESOURCEW(id), IMAGE_BITMAP, 0, 0, 0));
    if (bitmap == nullptr) {
        bitmap = static_cast<HBITMAP>(
            ::LoadImageW(GetModuleInstance(), MAKEINTRESOURCEW(id), IMAGE_BITMAP, 0, 0, 0));
    }
    return bitmap;
}

HWND CreateStatePage(CDialogImplBase& page, WORD dialogId, HWND parent, const RECT* rect) {
    HINSTANCE instance = GetResourceInstance();
    // The template is looked up before anything is created, so the module is used only when the
    // resource instance has no such dialog, not when creating the window fails.
    if (::FindResourceW(instance, MAKEINTRESOURCEW(dialogId), RT_DIALOG) == nullptr) {
        instance = GetModuleInstance();
    }
    const HWND window = page.CreateIn(instance, dialogId, parent, 0);
    if (window == nullptr || rect == nullptr) return window;
    ::MoveWindow(window, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top,
                 TRUE);
    ::ShowWindow(window, SW_SHOW);
    return window;
}

// An empty optional means nothing was written yet, so the first call writes even an empty text.
// Resetting last forces the next write.
void SetTextOnce(HWND page, int id, std::optional<std::wstring>& last, const std::wstring& text) {
    if (last && *last == text) return;
    last = text;
    ::SetDlgItemTextW(page, id, text.c_str());
}

void SetUpStateBlocks(HWND page, CSmartBlock& state, CSmartBlock& settings, CSmartBlock& statistics,
                      CSmartBlockList& list, HWND removed,
                      std::shared_ptr<Gdiplus::Image> stateImage) {
    // The three arrays run in parallel: index 1 pairs box 298, caption 5106 and the settings
    // block.
    const int boxes[] = {284, 298, 299};
    const UINT captions[] = {5105, 5106, 5107};
    CSmartBlock* blocks[] = {&state, &settings, &statistics};
    for (int i = 0; i < 3; ++i) {
        // A block that already has a window is not subclassed a second time.
        if (blocks[i]->m_hWnd == nullptr) blocks[i]->SubclassWindow(::GetDlgItem(page, boxes[i]));
        blocks[i]->Init(LoadText(captions[i]).c_str(), false, false, nullptr, 32);
        blocks[i]->SetGradientColors(kGradientEdge, kGradientMiddle);
        blocks[i]->SetCaptionColor(kWhite);
    }
    if (removed != nullptr) settings.RemoveControl(removed);
    for (CSmartBlock* block : blocks) list.Add(block);
    state.SetImage(std::move(stateImage), 0);
    settings.SetImage(StatePageImage(248), 0);
    statistics.SetImage(StatePageImage(249), 0);
}

void PaintStateBlocks(HWND page, CSmartBlock& state, CSmartBlock& settings,
                      CSmartBlock& statistics) {
    PAINTSTRUCT paint{};
    const HDC dc = ::BeginPaint(page, &paint);
    state.PaintImageOnParent(dc);
    statistics.PaintImageOnParent(dc);
    settings.PaintImageOnParent(dc);
    ::EndPaint(page, &paint);
}

// The system paints the control's background with the returned brush, so the caller keeps
// ownership and must keep it alive while the controls exist.
LRESULT StatePageColors(WPARAM dc, LPARAM control, HWND status, COLORREF statusColor,
                        HBRUSH white) {
    const auto context = reinterpret_cast<HDC>(dc);
    if (reinterpret_cast<HWND>(control) == status) ::SetTextColor(context, statusColor);
    ::SetBkColor(context, kWhite);
    return reinterpret_cast<LRESULT>(white);
}

// The caller owns mode and last. It has to clear mode when it goes back to rows, or the next text
// would skip the rebuilding of the list. At least one row is needed, as the text goes into row 0.
void ShowStatisticsText(CStatListView& list, CSmartBlock& block, bool& mode,
                        std::optional<std::wstring>& last, const std::wstring& text, int rows) {
    if (!mode) {
        mode = true;
        list.Reset();
        list.Clear();
        list.List().DeleteColumn(1);
        for (int i = 0; i < rows; ++i) list.AddRow(L"", false, 0, true);
        block.UpdateControlByHandle(list.m_hWnd);
        // The list was just emptied, so the text must be written even if it equals the last one.
        last.reset();
    }
    if (last && *last == text) return;
    last = text;
    CListViewCtrl view = list.List();
    view.SetItemText(0, 0, text.c_str());
    RECT client{};
    list.GetClientRect(&client);
    // With a client width of 400, a text 300 wide gives 320 and one 100 wide gives 218; with a
    // client width of 200 the upper limit wins and gives 198.
    view.SetColumnWidth(0, std::min(std::max(218, view.GetStringWidth(text.c_str()) + 20),
                                    static_cast<int>(client.right) - 2));
}

void PageBackground::Load(HWND window) {
    // Loading again first frees the earlier DC and bitmap, which would leak otherwise.
    Free();
    const HDC screen = ::GetDC(window);
    dc_ = ::CreateCompatibleDC(screen);
    ::ReleaseDC(window, screen);
    bitmap_ = LoadStatePageBitmap(248);
    if (bitmap_ != nullptr && dc_ != nullptr) {
        BITMAP info{};
        ::GetObjectW(bitmap_, sizeof info, &info);
        size_ = SIZE{info.bmWidth, info.bmHeight};
        previous_ = ::SelectObject(dc_, bitmap_);
    }
}

// Keeps the DC and the bitmap for Free. Paint tests previous_, so after this call it leaves out
// the picture and draws only white.
void PageBackground::Release() {
    if (dc_ != nullptr && previous_ != nullptr) ::SelectObject(dc_, previous_);
    previous_ = nullptr;
}

void PageBackground::Free() {
    Release();
    if (dc_ != nullptr) ::DeleteDC(dc_);
    dc_ = nullptr;
    if (bitmap_ != nullptr) ::DeleteObject(bitmap_);
    bitmap_ = nullptr;
}

void PageBackground::Paint(HWND page, HDC dc, HBRUSH white, HWND linkBox, POINT offset) const {
    // The blocks are child windows that paint themselves over this; the clip here is one
    // rectangle, so they are not excluded from it.
    RECT client{};
    ::GetClientRect(page, &client);
    ::FillRect(dc, &client, white);
    // A bitmap 800 wide at offset 100 covers 700 pixels of a client 1000 wide; the white fill
    // shows beyond that.
    if (dc_ != nullptr && previous_ != nullptr) {
        ::BitBlt(dc, 0, 0, std::min<LONG>(client.right, size_.cx - offset.x),
                 std::min<LONG>(client.bottom, size_.cy - offset.y), dc_, offset.x, offset.y,
                 SRCCOPY);
    }
    if (linkBox != nullptr && ::IsWindowVisible(linkBox)) {
        RECT rect{};
        ::GetWindowRect(linkBox, &rect);
        ::MapWindowPoints(nullptr, page, reinterpret_cast<POINT*>(&rect), 2);
        RECT inside{rect.left, rect.top + 8, rect.right - 1, rect.bottom - 1};
        ::FillRect(dc, &inside, white);
    }
}

void HeaderBand::Load(HWND window, HFONT dialogFont, WORD iconId) {
    Free();
    titleFont_ = CreateDerivedFont(dialogFont, 600, false, 18, L"Tahoma");
    icon_ = StatePageImage(iconId);
    const HDC screen = ::GetDC(window);
    dc_ = ::CreateCompatibleDC(screen);
    ::ReleaseDC(window, screen);
    Compose(std::wstring());
}

// The title is drawn into the bitmap's pixels, so a new title needs a freshly loaded bitmap. If
// loading fails, size and handle stay empty and Paint draws nothing.
void HeaderBand::Compose(const std::wstring& title) {
    if (dc_ == nullptr) return;
    ++composed_;
    if (previous_ != nullptr) ::SelectObject(dc_, previous_);
    previous_ = nullptr;
    if (bitmap_ != nullptr) ::DeleteObject(bitmap_);
    bitmap_ = LoadStatePageBitmap(252);
    size_ = SIZE{0, 0};
    if (bitmap_ == nullptr) return;
    BITMAP info{};
    ::GetObjectW(bitmap_, sizeof info, &info);
    size_ = SIZE{info.bmWidth, info.bmHeight};
    previous_ = ::SelectObject(dc_, bitmap_);
    int iconWidth = 0;
    if (icon_) {
        // The block ends the GDI+ Graphics before GDI writes the title to the same DC.
        Gdiplus::Graphics graphics(dc_);
        DrawImageCompat(graphics, icon_.get(), 5, 3);
        iconWidth = static_cast<int>(icon_->GetWidth());
    }
    // The title starts at x 47 beside an icon 32 wide, at 15 without an icon. The font is put back
    // afterwards so that Free can delete it.
    const HGDIOBJ previousFont = titleFont_ != nullptr ? ::SelectObject(dc_, titleFont_) : nullptr;
    ::SetTextColor(dc_, kWhite);
    ::SetBkMode(dc_, TRANSPARENT);
    ::TextOutW(dc_, iconWidth + 15, 10, title.c_str(), static_cast<int>(title.size()));
    if (previousFont != nullptr) ::SelectObject(dc_, previousFont);
}

// The band does not store its title, so the caller passes it again.
void HeaderBand::SetIcon(WORD iconId, const std::wstring& title) {
    icon_ = StatePageImage(iconId);
    Compose(title);
}

void HeaderBand::Paint(HDC dc, const RECT& client, POINT offset, int headerHeight) const {
    if (offset.y > headerHeight || bitmap_ == nullptr) return;
    // With a bitmap of 600 by 60, offset (100, 20) and a client 800 wide, the bitmap's part covers
    // 500 by 40 and the band colour runs from x 500 to 800.
    const int width = size_.cx - offset.x;
    const int height = size_.cy - offset.y;
    RECT band{std::max(width, 0), 0, client.right, height};
    const HBRUSH brush = ::CreateSolidBrush(kBand);
    ::FillRect(dc, &band, brush);
    ::DeleteObject(brush);
    if (width > 0 && height > 0)
        ::BitBlt(dc, 0, 0, width, height, dc_, offset.x, offset.y, SRCCOPY);
}

void HeaderBand::Free() {
    // The DC goes first, then the bitmap and font it used. Cleared handles make a second call do
    // nothing.
    if (dc_ != nullptr) {
        if (previous_ != nullptr) ::SelectObject(dc_, previous_);
        ::DeleteDC(dc_);
    }
    dc_ = nullptr;
    previous_ = nullptr;
    if (bitmap_ != nullptr) ::DeleteObject(bitmap_);
    bitmap_ = nullptr;
    if (titleFont_ != nullptr) ::DeleteObject(titleFont_);
    titleFont_ = nullptr;
    icon_.reset();
}

}  // namespace Orvex::TreePane
