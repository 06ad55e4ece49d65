// The state page control as the console hosts it: activated in place in the result pane, its
// interface calls handed to the frame.
#include "module.h"
#include "new_state_page.h"

#include "ole/in_place_window.h"
#include "treepane/new_state_page.h"

#include <memory>

namespace Orvex::TreePane {
namespace {

using platform::com_ptr;

class NewStatePage final : public platform::InPlaceWindowControl<INewStatePage> {
public:
    NewStatePage() : frame_(std::make_unique<CStateCompositeDialog>()) {}

    HRESULT Init(int task_type, IUnknown* pCallbackInterface) noexcept override {
        try {
            return frame_->Init(task_type, pCallbackInterface);
        } catch (...) {
            return E_FAIL;
        }
    }
    HRESULT SetData(VARIANT varState, VARIANT varSettings, VARIANT varStatistics,
                    VARIANT varPredefinedTaskSettings, BSTR strScheduling,
                    BSTR strNextStart) noexcept override {
        try {
            return frame_->SetData(varState, varSettings, varStatistics, varPredefinedTaskSettings,
                                   strScheduling, strNextStart);
        } catch (...) {
            return E_FAIL;
        }
    }
    HRESULT SetStatistics(VARIANT varStatistics) noexcept override {
        try {
            return frame_->SetStatistics(varStatistics);
        } catch (...) {
            return E_FAIL;
        }
    }
    HRESULT GetSettings(VARIANT* pSettings) noexcept override {
        try {
            return frame_->GetSettings(pSettings);
        } catch (...) {
            return E_FAIL;
        }
    }

private:
    HWND CreateControlWindow(HWND parent, const RECT& rect) noexcept override {
        try {
            return frame_->Create(parent, rect);
        } catch (...) {
            return nullptr;
        }
    }
    const CLSID& ControlClassId() const noexcept override { return CLSID_NewStatePage; }

    ModuleLock moduleLock_;
    std::unique_ptr<CStateCompositeDialog> frame_;
};

}  // namespace

HRESULT CreateNewStatePage(REFIID riid, void** out) noexcept {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    com_ptr<NewStatePage> control;
    try {
        control.attach(new NewStatePage());
    } catch (...) {
        return E_OUTOFMEMORY;
    }
    return control->QueryInterface(riid, out);
}

}  // namespace Orvex::TreePane
