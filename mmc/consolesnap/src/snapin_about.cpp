// The snap-in's about object.
#include "snapin_about.h"

#include "consolesnap/module.h"
#include "tool/system/winapi.h"

#include "com/task_memory.h"
#include "user/resource_loaders.h"

#include <cstring>
#include <exception>
#include <string>

namespace Orvex {

namespace {

constexpr UINT kDescriptionText = 105;
constexpr UINT kProviderText = 106;
constexpr UINT kVersionSuffixText = 357;
constexpr WORD kImageIcon = 257;
constexpr WORD kSmallFolderBitmap = 247;
constexpr WORD kLargeFolderBitmap = 248;
constexpr int kImageSize = 55;
constexpr COLORREF kMaskColour = 0xFF00FF;

HRESULT CopyToTaskMemory(const std::wstring& text, LPOLESTR* out) {
    const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
    auto* copy = static_cast<LPOLESTR>(CoTaskMemAlloc(bytes));
    if (copy == nullptr) return E_OUTOFMEMORY;
    std::memcpy(copy, text.c_str(), bytes);
    *out = copy;
    return S_OK;
}

HRESULT CopyText(UINT id, LPOLESTR* out) {
    if (out == nullptr) return E_INVALIDARG;
    *out = nullptr;
    const std::wstring text = LoadText(id);
    if (text.empty()) return E_FAIL;
    return CopyToTaskMemory(text, out);
}

}  // namespace

HRESULT COrvexSnapInAbout::GetSnapinDescription(LPOLESTR* lpDescription) noexcept {
    try {
        return CopyText(kDescriptionText, lpDescription);
    } catch (const std::exception&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT COrvexSnapInAbout::GetProvider(LPOLESTR* lpName) noexcept {
    try {
        return CopyText(kProviderText, lpName);
    } catch (const std::exception&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT COrvexSnapInAbout::GetSnapinVersion(LPOLESTR* lpVersion) noexcept {
    if (lpVersion == nullptr) return E_INVALIDARG;
    *lpVersion = nullptr;
    try {
        const std::wstring module = winapi::module_file_name_w(GetModuleInstance());
        return CopyToTaskMemory(
            GetModuleVersionText(module.c_str()) + L" " + LoadText(kVersionSuffixText), lpVersion);
    } catch (const std::exception&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT COrvexSnapInAbout::GetSnapinImage(HICON* hAppIcon) noexcept {
    if (hAppIcon == nullptr) return E_INVALIDARG;
    *hAppIcon = static_cast<HICON>(LoadImageW(GetResourceInstance(), MAKEINTRESOURCEW(kImageIcon),
                                              IMAGE_ICON, kImageSize, kImageSize, LR_DEFAULTCOLOR));
    return *hAppIcon != nullptr ? S_OK : E_FAIL;
}

HRESULT COrvexSnapInAbout::GetStaticFolderImage(HBITMAP* hSmallImage, HBITMAP* hSmallImageOpen,
                                                HBITMAP* hLargeImage, COLORREF* cMask) noexcept {
    const HINSTANCE resources = GetResourceInstance();
    if (hSmallImage != nullptr) {
        *hSmallImage = LoadBitmapW(resources, MAKEINTRESOURCEW(kSmallFolderBitmap));
    }
    if (hSmallImageOpen != nullptr) {
        *hSmallImageOpen = LoadBitmapW(resources, MAKEINTRESOURCEW(kSmallFolderBitmap));
    }
    if (hLargeImage != nullptr) {
        *hLargeImage = LoadBitmapW(resources, MAKEINTRESOURCEW(kLargeFolderBitmap));
    }
    if (cMask != nullptr) *cMask = kMaskColour;
    return S_OK;
}

}  // namespace Orvex
