// The state page control as the console hosts it: activated in place in the result pane, its
// interface calls handed to the frame.
#include "module.h"
#include "new_state_page.h"
#include "page_control.h"

#include "treepane/new_state_page.h"

#include <memory>

namespace Orvex::TreePane {
namespace {

using platform::com_ptr;

// Hosts the state page as a COM control by forwarding the interface calls to the frame dialog that
// the base class holds. The methods turn a C++ exception into E_FAIL, because an exception leaving
// a noexcept method would end the console process. The frame's own result is otherwise returned
// unchanged.
class NewStatePage final
    : public PageControl<INewStatePage, CStateCompositeDialog, CLSID_NewStatePage> {
public:
    NewStatePage() : PageControl(std::make_unique<CStateCompositeDialog>()) {}

    HRESULT Init(int task_type, IUnknown* pCallbackInterface) noexcept override {
        try {
            return page().Init(task_type, pCallbackInterface);
        } catch (...) {
            return E_FAIL;
        }
    }
    HRESULT SetData(VARIANT varState, VARIANT varSettings, VARIANT varStatistics,
                    VARIANT varPredefinedTaskSettings, BSTR strScheduling,
                    BSTR strNextStart) noexcept override {
        try {
            // By COM convention the caller keeps ownership of variants and strings passed by
            // value, so nothing is freed here; the frame takes the variants by reference, and they
            // are valid only during the call.
            return page().SetData(varState, varSettings, varStatistics, varPredefinedTaskSettings,
                                  strScheduling, strNextStart);
        } catch (...) {
            return E_FAIL;
        }
    }
    HRESULT SetStatistics(VARIANT varStatistics) noexcept override {
        try {
            return page().SetStatistics(varStatistics);
        } catch (...) {
            return E_FAIL;
        }
    }
    HRESULT GetSettings(VARIANT* pSettings) noexcept override {
        try {
            return page().GetSettings(pSettings);
        } catch (...) {
            return E_FAIL;
        }
    }
};

}  // namespace

HRESULT CreateNewStatePage(REFIID riid, void** out) noexcept {
    return CreatePageControl<NewStatePage>(riid, out);
}

}  // namespace Orvex::TreePane
