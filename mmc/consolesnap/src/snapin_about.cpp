// The about object's answers until its texts and images are built.
#include "snapin_about.h"

namespace Orvex {

namespace {

template <class T>
HRESULT NothingYet(T* out) noexcept {
    if (out == nullptr) return E_POINTER;
    *out = T{};
    return E_NOTIMPL;
}

}  // namespace

HRESULT COrvexSnapInAbout::GetSnapinDescription(LPOLESTR* description) noexcept {
    return NothingYet(description);
}

HRESULT COrvexSnapInAbout::GetProvider(LPOLESTR* name) noexcept { return NothingYet(name); }

HRESULT COrvexSnapInAbout::GetSnapinVersion(LPOLESTR* version) noexcept {
    return NothingYet(version);
}

HRESULT COrvexSnapInAbout::GetSnapinImage(HICON* icon) noexcept { return NothingYet(icon); }

HRESULT COrvexSnapInAbout::GetStaticFolderImage(HBITMAP* smallImage, HBITMAP* smallImageOpen,
                                                HBITMAP* largeImage, COLORREF* mask) noexcept {
    if (smallImage == nullptr || smallImageOpen == nullptr || largeImage == nullptr ||
        mask == nullptr) {
        return E_POINTER;
    }
    *smallImage = nullptr;
    *smallImageOpen = nullptr;
    *largeImage = nullptr;
    *mask = 0;
    return E_NOTIMPL;
}

}  // namespace Orvex
