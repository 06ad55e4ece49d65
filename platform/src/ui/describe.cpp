// The accessible tree as text.
#include "ui_host/describe.h"

#include "ui/window_manager.h"

#include "user/focus.h"
#include "user/geometry.h"
#include "user/window_hooks.h"

#include <cwctype>
#include <string>
#include <vector>

namespace {

// The edit style that hides the text.
constexpr DWORD kPasswordStyle = 0x0020;

bool IsEditClass(const std::wstring& name) {
    std::wstring folded;
    for (wchar_t c : name) folded += static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    return folded == L"edit";
}

void DescribeOne(HWND hwnd, int depth, std::wstring& out) {
    const std::wstring role = platform::detail::ClassNameOf(hwnd);
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(hwnd)) + 1, L'\0');
    text.resize(
        static_cast<std::size_t>(GetWindowTextW(hwnd, text.data(), static_cast<int>(text.size()))));
    const DWORD style = platform::ui::StyleOf(hwnd);
    if (IsEditClass(role) && (style & kPasswordStyle)) text.clear();
    RECT rect{};
    GetWindowRect(hwnd, &rect);
    out.append(static_cast<std::size_t>(depth) * 2, L' ');
    out += role + L" \"" + text + L"\" [" + std::to_wstring(rect.left) + L"," +
           std::to_wstring(rect.top) + L"," + std::to_wstring(rect.right) + L"," +
           std::to_wstring(rect.bottom) + L"]";
    if (!(style & WS_VISIBLE)) out += L" hidden";
    if (style & WS_DISABLED) out += L" disabled";
    if (GetFocus() == hwnd) out += L" focused";
    if (GetActiveWindow() == hwnd) out += L" active";
    out += L"\n";
    for (HWND child = GetWindow(hwnd, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        DescribeOne(child, depth + 1, out);
    }
}

}  // namespace

namespace platform::ui_host {

std::wstring Describe(HWND root) {
    std::wstring out;
    if (root != nullptr) {
        DescribeOne(root, 0, out);
        return out;
    }
    std::vector<HWND> top;
    {
        std::scoped_lock lock(platform::ui::Wm().lock);
        top = platform::ui::Wm().top_level;
    }
    for (HWND hwnd : top) DescribeOne(hwnd, 0, out);
    return out;
}

}  // namespace platform::ui_host
