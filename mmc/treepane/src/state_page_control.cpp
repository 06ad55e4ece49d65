// The script-checker state page control as the console hosts it: activated in place in the
// result pane, its interface calls handed to the page.
#include "module.h"
#include "page_control.h"
#include "sc_state_page.h"
#include "ui_utils.h"

#include "treepane/state_page.h"

#include <memory>

namespace Orvex::TreePane {
namespace {

class StatePage final : public PageControl<IStatePage, CStatePage, CLSID_StatePage> {
public:
    StatePage()
        : PageControl(std::make_unique<CStatePage>(GetTextLibraryFolder(GetModuleInstance()))) {}

    HRESULT Init(IUnknown* pCallbackInterface) noexcept override {
        try {
            page().Init(pCallbackInterface);
        } catch (...) {
            // The page keeps no taskpad then.
        }
        return S_OK;
    }
    HRESULT SetData(VARIANT varState, VARIANT varSettings, VARIANT varStatistics, VARIANT,
                    VARIANT varPredefinedTaskSettings, BSTR strScheduling,
                    BSTR strNextStart) noexcept override {
        try {
            page().SetData(varState, varSettings, varStatistics, varPredefinedTaskSettings,
                           strScheduling, strNextStart);
        } catch (...) {
            // What the page showed stays.
        }
        return S_OK;
    }
};

}  // namespace

HRESULT CreateStatePage(REFIID riid, void** out) noexcept {
    return CreatePageControl<StatePage>(riid, out);
}

}  // namespace Orvex::TreePane
