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

}  // namespace

StatusLook StatusLookOf(LONG state, bool quiet) {
    if (state == 11) return {'r', kStatusErrorColor};
    if (state == 3 || quiet) return {'g', kStatusNormalColor};
    return {'y', kStatusWarningColor};
}

std::shared_ptr<Gdiplus::Image> StatePageImage(WORD id) {
    auto image = LoadResourceImage(GetResourceInstance(), MAKEINTRESOURCEW(id), L"PNG");
    if (!image) image = LoadResourceImage(GetModuleInstance(), MAKEINTRESOURCEW(id), L"PNG");
    return image;
}

HBITMAP LoadStatePageBitmap(WORD id) {
    auto bitmap = static_cast<HBITMAP>(
        ::LoadImageW(GetResourceInstance(), MAKEINTRESOURCEW(id), IMAGE_BITMAP, 0, 0, 0));
    if (bitmap == nullptr) {
        bitmap = static_cast<HBITMAP>(
            ::LoadImageW(GetModuleInstance(), MAKEINTRESOURCEW(id), IMAGE_BITMAP, 0, 0, 0));
    }
    return bitmap;
}

void PageBackground::Load(HWND window) {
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
        Gdiplus::Graphics graphics(dc_);
        DrawImageCompat(graphics, icon_.get(), 5, 3);
        iconWidth = static_cast<int>(icon_->GetWidth());
    }
    const HGDIOBJ previousFont = titleFont_ != nullptr ? ::SelectObject(dc_, titleFont_) : nullptr;
    ::SetTextColor(dc_, kWhite);
    ::SetBkMode(dc_, TRANSPARENT);
    ::TextOutW(dc_, iconWidth + 15, 10, title.c_str(), static_cast<int>(title.size()));
    if (previousFont != nullptr) ::SelectObject(dc_, previousFont);
}

void HeaderBand::SetIcon(WORD iconId, const std::wstring& title) {
    icon_ = StatePageImage(iconId);
    Compose(title);
}

void HeaderBand::Paint(HDC dc, const RECT& client, POINT offset, int headerHeight) const {
    if (offset.y > headerHeight || bitmap_ == nullptr) return;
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
