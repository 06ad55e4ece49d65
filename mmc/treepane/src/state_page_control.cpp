// The script-checker state page control as the console hosts it: activated in place in the
// result pane, its interface calls handed to the page.
#include "module.h"
#include "sc_state_page.h"
#include "ui_utils.h"

#include "ole/in_place_window.h"
#include "treepane/state_page.h"

#include <memory>

namespace Orvex::TreePane {
namespace {

class StatePage final : public platform::InPlaceWindowControl<IStatePage> {
public:
    StatePage() : page_(std::make_unique<CStatePage>(GetTextLibraryFolder(GetModuleInstance()))) {}

    HRESULT Init(IUnknown* pCallbackInterface) noexcept override {
        try {
            page_->Init(pCallbackInterface);
        } catch (...) {
            // The page keeps no taskpad then.
        }
        return S_OK;
    }
    HRESULT SetData(VARIANT varState, VARIANT varSettings, VARIANT varStatistics, VARIANT,
                    VARIANT varPredefinedTaskSettings, BSTR strScheduling,
                    BSTR strNextStart) noexcept override {
        try {
            page_->SetData(varState, varSettings, varStatistics, varPredefinedTaskSettings,
                           strScheduling, strNextStart);
        } catch (...) {
            // What the page showed stays.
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
    const CLSID& ControlClassId() const noexcept override { return CLSID_StatePage; }

    ModuleLock moduleLock_;
    std::unique_ptr<CStatePage> page_;
};

}  // namespace

HRESULT CreateStatePage(REFIID riid, void** out) noexcept {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    platform::com_ptr<StatePage> control;
    try {
        control.attach(new StatePage());
    } catch (...) {
        return E_OUTOFMEMORY;
    }
    return control->QueryInterface(riid, out);
}

}  // namespace Orvex::TreePane
