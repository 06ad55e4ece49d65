// The dashboard stand-in: an in-place control whose window holds one text of what it was given
// and a row of buttons, each one call of the taskpad the snap-in handed to Init.
#include "treepane/dashboard.h"

#include "control_window.h"
#include "gdiplus_user.h"
#include "module.h"

#include "datastruct/product_info.h"
#include "datastruct/product_info_ser.h"
#include "datastruct/task_info.h"
#include "datastruct/task_info_ser.h"
#include "ole/in_place_window.h"
#include "treepane/taskpad.h"

#include "com/bstr.h"
#include "com/owners.h"
#include "user/controls.h"
#include "user/dialog.h"
#include "user/draw.h"
#include "user/message.h"
#include "user/window.h"

#include <cwchar>
#include <new>
#include <string>

namespace Orvex::TreePane {
namespace {

using platform::com_ptr;

constexpr int kButtonHeight = 24;
constexpr int kButtonWidth = 190;

std::wstring Number(long long value) { return std::to_wstring(value); }

// What a VARIANT of the snap-in reads as.
std::wstring StatusText(const VARIANT& value) {
    if (value.vt == VT_BSTR) return value.bstrVal != nullptr ? value.bstrVal : L"";
    if (value.vt == VT_EMPTY) return L"нет";
    return L"данные";
}

std::wstring ProductText(const VARIANT& value) {
    product_info info;
    if (!ProductInfoSerializer::FromVariant(value, info)) return L"нет";
    std::wstring text(info.Version.begin(), info.Version.end());
    return text.empty() ? L"нет" : text;
}

std::wstring TaskText(const VARIANT& value) {
    TaskInfo info;
    if (!TaskInfoSerializer::FromVariant(value, info)) return L"нет";
    if (info.PersistentInfo.Name.empty()) return L"нет";
    return info.PersistentInfo.Name + L", состояние " + Number(info.RuntimeInfo.CurrentState);
}

class Dashboard;

bool RegisterDashboardClass() {
    static const bool registered = [] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = &detail::ControlWindowProcedure<Dashboard>;
        wc.lpszClassName = kDashboardWindowClass;
        wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_WINDOW + 1));
        return RegisterClassExW(&wc) != 0;
    }();
    return registered;
}

class Dashboard final : public platform::InPlaceWindowControl<IDashboard>, public CGdiPlusUser {
public:
    // IDashboard
    HRESULT Init(IUnknown* callback) noexcept override {
        taskpad_.reset();
        if (callback != nullptr) {
            static_cast<void>(callback->QueryInterface(IID_IVLTaskPad, taskpad_.put_void()));
        }
        return S_OK;
    }
    HRESULT SetData2(VARIANT productStatus, VARIANT productInfo, VARIANT, VARIANT onAccessInfo,
                     VARIANT scriptCheckInfo, VARIANT netAppInfo,
                     long criticalScanState) noexcept override {
        try {
            text_ = L"Состояние: " + StatusText(productStatus) + L"\r\nПродукт: " +
                    ProductText(productInfo) + L"\r\nПостоянная защита: " + TaskText(onAccessInfo) +
                    L"\r\nПроверка скриптов: " + TaskText(scriptCheckInfo) +
                    L"\r\nЗащита NetApp: " + TaskText(netAppInfo) +
                    L"\r\nПроверка важных областей: " + Number(criticalScanState);
        } catch (...) {
            return E_OUTOFMEMORY;
        }
        Show();
        return S_OK;
    }
    HRESULT SetError(BSTR message, long code) noexcept override {
        try {
            text_ = std::wstring(message != nullptr ? message : L"") + L"\r\nКод: " + Number(code);
        } catch (...) {
            return E_OUTOFMEMORY;
        }
        Show();
        return S_OK;
    }

    // A button of kDashboardButtons was pressed.
    void Press(std::size_t index) {
        if (!taskpad_ || index >= std::size(kDashboardButtons)) return;
        com_ptr<IVLTaskPad> taskpad = taskpad_;  // the call may re-initialise the control
        const DashboardButton& b = kDashboardButtons[index];
        switch (b.call) {
            case 3:
                taskpad->SelectNode(b.nodeKind);
                break;
            case 4:
                taskpad->ShowProperties(b.nodeKind);
                break;
            case 5:
                taskpad->ConnectToComputer();
                break;
            case 6:
                taskpad->OpenLog(b.nodeKind);
                break;
            case 7:
                taskpad->Refresh();
                break;
            case 9:
                taskpad->ShowHelp(b.nodeKind);
                break;
            case 10:
                taskpad->StartTask(b.nodeKind);
                break;
            case 11:
                taskpad->StopTask(b.nodeKind);
                break;
            case 12:
                taskpad->SuspendTask(b.nodeKind);
                break;
            case 13:
                taskpad->ResumeTask(b.nodeKind);
                break;
            case 14:
                taskpad->StopProduct();
                break;
            case 15:
                taskpad->StartProduct();
                break;
            default:
                break;
        }
    }

    // A button of the window was clicked.
    void OnButton(int id) {
        const int index = id - kFirstDashboardButton;
        if (index >= 0) Press(static_cast<std::size_t>(index));
    }

    // The window is gone (destroyed by its parent or by us).
    void Detach() noexcept { window_ = nullptr; }

private:
    HWND CreateControlWindow(HWND parent, const RECT& rect) noexcept override {
        if (!RegisterDashboardClass()) return nullptr;
        window_ = CreateWindowExW(0, kDashboardWindowClass, L"", WS_CHILD | WS_VISIBLE, rect.left,
                                  rect.top, rect.right - rect.left, rect.bottom - rect.top, parent,
                                  nullptr, nullptr, this);
        if (window_ == nullptr) return nullptr;
        MakeControls(rect.right - rect.left);
        Show();
        return window_;
    }
    const CLSID& ControlClassId() const noexcept override { return CLSID_Dashboard; }

    void MakeControls(int width) {
        const int textWidth = width - kButtonWidth - 30;
        CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE | SS_LEFT, 10, 10,
                        textWidth > 100 ? textWidth : 100, 200, window_,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(kDashboardTextId)), nullptr,
                        nullptr);
        int y = 10;
        const int x = width - kButtonWidth - 10 > 120 ? width - kButtonWidth - 10 : 120;
        for (std::size_t i = 0; i < std::size(kDashboardButtons); ++i) {
            CreateWindowExW(0, L"BUTTON", kDashboardButtons[i].caption,
                            WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, x, y, kButtonWidth,
                            kButtonHeight, window_,
                            reinterpret_cast<HMENU>(
                                static_cast<INT_PTR>(kFirstDashboardButton + static_cast<int>(i))),
                            nullptr, nullptr);
            y += kButtonHeight + 4;
        }
    }
    void Show() {
        if (window_ != nullptr) SetDlgItemTextW(window_, kDashboardTextId, text_.c_str());
    }

    ModuleLock moduleLock_;
    com_ptr<IVLTaskPad> taskpad_;
    std::wstring text_;
};

}  // namespace

HRESULT CreateDashboard(REFIID riid, void** out) noexcept {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    com_ptr<Dashboard> dashboard;
    dashboard.attach(new (std::nothrow) Dashboard());
    if (!dashboard) return E_OUTOFMEMORY;
    return dashboard->QueryInterface(riid, out);
}

}  // namespace Orvex::TreePane
