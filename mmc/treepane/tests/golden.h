// The golden files of the test data; with TREEPANE_UPDATE_GOLDEN set, the actual text is written
// there first.
#pragma once

#include "ui_host/describe.h"
#include "ui_host/display_list.h"

#include "kernel/text_conversion.h"
#include "testing/golden.h"
#include "testing/ui/dialog_driver.h"
#include "testing/ui/ui_script.h"

#include <string>

namespace pane_test {

inline std::string Golden(const std::string& name, const std::string& actual) {
    return platform::testing::Golden(MODULE_TEST_DATA, name, actual, "TREEPANE_UPDATE_GOLDEN");
}

// The accessible tree under the window in UTF-8.
inline std::string TreeOf(HWND window) {
    return platform::WideToUtf8(platform::ui_host::Describe(window)).value_or("?");
}

// The accessible tree of modal dialog id as dialog's DoModal shows it; the dialog is cancelled.
template <class Dialog>
std::string ModalTreeOf(Dialog& dialog, int id) {
    platform::testing::ui::UiScript script;
    std::string tree;
    script.WhenDialog(id, [&](platform::testing::ui::DialogDriver& d) {
        tree = TreeOf(d.dialog());
        d.Click(IDCANCEL);
    });
    static_cast<void>(dialog.DoModal(nullptr));
    return tree;
}

}  // namespace pane_test
