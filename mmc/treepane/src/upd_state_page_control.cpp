// The update tasks' state page control as the console hosts it: activated in place in the
// result pane, its interface calls handed to the page.
#include "module.h"
#include "ui_utils.h"
#include "upd_state_page.h"

#include "ole/in_place_window.h"
#include "treepane/scope_editor.h"
#include "treepane/upd_state_page.h"

#include <memory>

namespace Orvex::TreePane {
namespace {

class UpdStatePage final : public platform::InPlaceWindowControl<IUpdStatePage> {
public:
    UpdStatePage()
        : page_(std::make_unique<CUpdStatePage>(GetTextLibraryFolder(GetModuleInstance()))) {}

    HRESULT Init(int task_type, long*, IUnknown* pCallbackInterface) noexcept override {
        try {
            page_->Init(task_type, pCallbackInterface);
        } catch (...) {
            // The page keeps what it had.
        }
        return S_OK;
    }
    HRESULT SetData(VARIANT varState, VARIANT varSettings, VARIANT varStatistics,
                    VARIANT varTaskRunAsInfo, VARIANT, BSTR strScheduling, BSTR strNextStart,
                    long) noexcept override {
        try {
            page_->SetData(varState, varSettings, varStatistics, varTaskRunAsInfo, strScheduling,
                           strNextStart);
        } catch (...) {
            // What the page showed stays.
        }
        return S_OK;
    }
    HRESULT SetHSMData(VARIANT) noexcept override { return E_NOTIMPL; }

private:
    HWND CreateControlWindow(HWND parent, const RECT& rect) noexcept override {
        try {
            return page_->Create(parent, rect);
        } catch (...) {
            return nullptr;
        }
    }
    const CLSID& ControlClassId() const noexcept override { return CLSID_UpdStatePage; }

    ModuleLock moduleLock_;
    std::unique_ptr<CUpdStatePage> page_;
};

}  // namespace

HRESULT CreateUpdStatePage(REFIID riid, void** out) noexcept {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    platform::com_ptr<UpdStatePage> control;
    try {
        control.attach(new UpdStatePage());
    } catch (...) {
        return E_OUTOFMEMORY;
    }
    return control->QueryInterface(riid, out);
}

}  // namespace Orvex::TreePane
