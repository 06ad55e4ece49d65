// The dialog template reader over arbitrary bytes: it either fails leaving the target as it was
// or gives a template whose items and texts fit in the input.
#include "user/dialog_template.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    platform::DialogTemplate dialog;
    dialog.title = L"unchanged";
    std::string error;
    if (!platform::ReadDialogTemplate(data, size, dialog, error)) {
        Check(dialog.title == L"unchanged" && dialog.items.empty() && !error.empty());
        return 0;
    }
    // Each character took two bytes of the input, each creation data byte one.
    std::size_t total = 2 * (dialog.title.size() + dialog.typeface.size());
    for (const platform::DialogItemTemplate& item : dialog.items) {
        total += 2 * (item.title.text.size() + item.window_class.text.size());
        total += item.creation_data.size();
    }
    Check(total <= size);
    Check(dialog.items.size() * 24 <= size);
    return 0;
}
