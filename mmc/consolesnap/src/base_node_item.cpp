// Context help of the scope nodes.
#include "base_node_item.h"

#include "orvex_snapin.h"

#include "consolesnap/module.h"

#include "user/focus.h"
#include "user/html_help.h"

#include <string>

namespace Orvex::detail {

// Finds the console behind a command from the run-time type of the object it came through, a null
// object ending at fallback, and shows a node's help in the console's viewer or else from the help
// file. The console returned is borrowed: no reference is added for the caller.
IConsole* CommandConsole(CSnapInObjectRootBase* snapIn, IConsole* fallback) {
    if (auto* data = dynamic_cast<SnapInConsoleBase*>(snapIn); data != nullptr) {
        return data->m_spConsole.get();
    }
    if (auto* component = dynamic_cast<ComponentConsoleBase*>(snapIn); component != nullptr) {
        return component->m_spConsole.get();
    }
    return fallback;
}

HRESULT ShowNodeHelp(int topic) noexcept {
    HRESULT hr = S_FALSE;
    try {
        std::wstring path = GetHelpTopicPath(topic);
        hr = MMCPropertyHelp(path.data());
        if (SUCCEEDED(hr)) return hr;
    } catch (...) {
        hr = S_FALSE;
    }
    try {
        // Needs its own try block, as an exception leaving a noexcept function ends the program;
        // hr keeps the viewer's result.
        const std::wstring file = GetHelpFileName();
        if (topic == 0) {
            HtmlHelpW(GetActiveWindow(), file.c_str(), HH_DISPLAY_TOC, 0);
        } else {
            HtmlHelpW(GetActiveWindow(), file.c_str(), HH_HELP_CONTEXT,
                      static_cast<DWORD_PTR>(topic));
        }
    } catch (...) {
    }
    return hr;
}

}  // namespace Orvex::detail
