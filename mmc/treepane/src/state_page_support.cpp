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

}  // namespace Orvex::TreePane
