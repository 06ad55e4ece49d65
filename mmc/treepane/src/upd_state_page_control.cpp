// The update tasks' state page control as the console hosts it: activated in place in the
// result pane, its interface calls handed to the page.
#include "module.h"
#include "page_control.h"
#include "ui_utils.h"
#include "upd_state_page.h"

#include "treepane/scope_editor.h"
#include "treepane/upd_state_page.h"

#include <memory>

namespace Orvex::TreePane {
namespace {

class UpdStatePage final : public PageControl<IUpdStatePage, CUpdStatePage, CLSID_UpdStatePage> {
public:
    UpdStatePage()
        : PageControl(std::make_unique<CUpdStatePage>(GetTextLibraryFolder(GetModuleInstance()))) {}

    HRESULT Init(int task_type, long*, IUnknown* pCallbackInterface) noexcept override {
        try {
            page().Init(task_type, pCallbackInterface);
        } catch (...) {
            // The page keeps what it had.
        }
        return S_OK;
    }
    HRESULT SetData(VARIANT varState, VARIANT varSettings, VARIANT varStatistics,
                    VARIANT varTaskRunAsInfo, VARIANT, BSTR strScheduling, BSTR strNextStart,
                    long) noexcept override {
        try {
            page().SetData(varState, varSettings, varStatistics, varTaskRunAsInfo, strScheduling,
                           strNextStart);
        } catch (...) {
            // What the page showed stays.
        }
        return S_OK;
    }
    HRESULT SetHSMData(VARIANT) noexcept override { return E_NOTIMPL; }
};

}  // namespace

HRESULT CreateUpdStatePage(REFIID riid, void** out) noexcept {
    return CreatePageControl<UpdStatePage>(riid, out);
}

}  // namespace Orvex::TreePane
