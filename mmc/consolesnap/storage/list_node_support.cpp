/*
 * Brings the messages of the storage nodes' lists to the user through whichever console interface
 * is at hand, and builds the product version string. The three display functions return nothing
 * and drop the results of the interface calls they make, so a caller cannot learn whether a text
 * was shown.
 */
#include "list_node_support.h"

#include "consolesnap/module.h"

#include "kernel/text_conversion.h"
#include "user/message_box.h"
#include "user/window.h"

#include <cwchar>

namespace Orvex::detail {

namespace {

constexpr UINT kCaptionText = 141;
constexpr UINT kReasonText = 423;
constexpr UINT kCountText = 587;
constexpr UINT kPeriodText = 906;

}  // namespace

void ShowOpenFailure(IUnknown* control, UINT titleText, const std::wstring& reason) {
    platform::com_ptr<IMessageView> view;
    // A control that does not offer IMessageView is left untouched.
    if (control == nullptr || FAILED(control->QueryInterface(IID_IMessageView, view.put_void())) ||
        !view) {
        return;
    }
    static_cast<void>(view->SetIcon(Icon_Error));
    const std::wstring title = LoadText(titleText);
    const std::wstring body = LoadText(kReasonText) + L" " + reason + LoadText(kPeriodText);
    static_cast<void>(view->SetTitleText(title.c_str()));
    static_cast<void>(view->SetBodyText(body.c_str()));
}

void ShowNodeError(IConsole* console, const std::wstring& text) {
    const std::wstring caption = LoadText(kCaptionText);
    if (console != nullptr) {
        int answer = 0;
        static_cast<void>(
            console->MessageBox(text.c_str(), caption.c_str(), MB_OK | MB_ICONERROR, &answer));
        return;
    }
    MessageBoxW(GetActiveWindow(), text.c_str(), caption.c_str(), MB_OK | MB_ICONERROR);
}

void ShowRowCount(IConsole* console, const std::wstring& message, long count) {
    if (console == nullptr) return;
    platform::com_ptr<IConsole2> console2;
    if (FAILED(console->QueryInterface(IID_IConsole2, console2.put_void())) || !console2) return;
    const std::wstring format = LoadText(kCountText);
    std::wstring counted(1024, L'\0');
    // The loaded format has to consume one int, hence the cast. swprintf returns a negative number
    // when 1024 characters are too few, and the resize then leaves an empty count between the
    // bars.
    const int written =
        std::swprintf(counted.data(), counted.size(), format.c_str(), static_cast<int>(count));
    counted.resize(written > 0 ? static_cast<std::size_t>(written) : 0);
    std::wstring text = message + L"|" + counted + L"|";
    // SetStatusText takes a writable string pointer, so the text is built in a string that is not
    // const.
    static_cast<void>(console2->SetStatusText(text.data()));
}

HRESULT ProductVersionText(CServiceStateCache* cache, BSTR* text) noexcept {
    if (text == nullptr) return E_INVALIDARG;
    *text = nullptr;
    try {
        product_info product;
        if (cache != nullptr) cache->GetProductInfo(product);
        const std::wstring version = platform::AnsiToWide(product.Version).value_or(L"");
        *text = SysAllocStringLen(version.c_str(), static_cast<UINT>(version.size()));
        return *text != nullptr ? S_OK : E_OUTOFMEMORY;
    } catch (...) {
        // The function is noexcept, so whatever is thrown above has to become an HRESULT here.
        return E_OUTOFMEMORY;
    }
}

}  // namespace Orvex::detail
