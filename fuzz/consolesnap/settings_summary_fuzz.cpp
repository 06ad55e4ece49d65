// Reads arbitrary bytes, as the service delivers task settings in a byte-array VARIANT, into the
// text summary of each task kind that has one, and writes the tree summaries of what reads. A
// failed read must give the empty text; every text line must end with CR LF.
#include "datastruct/variant_helpers.h"
#include "localizer/general_localizer.h"
#include "localizer/task_settings_readers.h"
#include "settings/application_control_settings.h"
#include "settings/network_storage_settings.h"
#include "settings/nubis_settings.h"

#include "com/variant.h"
#include "controls/common_controls.h"
#include "controls/tree_view.h"
#include "kernel/module_loader.h"
#include "user/message.h"
#include "user/window.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

namespace S = Orvex::Settings;

void CheckAt(bool condition, int line) {
    if (condition) return;
    std::fprintf(stderr, "check at line %d failed\n", line);
    std::abort();
}
#define Check(condition) CheckAt((condition), __LINE__)

HMODULE Texts() {
    const std::string path = LISTPANE_LIBRARY;
    static const HMODULE module = LoadLibraryW(std::wstring(path.begin(), path.end()).c_str());
    return module;
}

// A tree view for one input, destroyed with it.
class TreeWindow {
public:
    TreeWindow()
        : hwnd_(CreateWindowExW(0, WC_TREEVIEWW, L"", WS_VISIBLE, 0, 0, 400, 400, nullptr, nullptr,
                                nullptr, nullptr)) {}
    ~TreeWindow() { DestroyWindow(hwnd_); }
    TreeWindow(const TreeWindow&) = delete;
    TreeWindow& operator=(const TreeWindow&) = delete;

    HWND get() const { return hwnd_; }

private:
    HWND hwnd_;
};

void CheckLines(const std::wstring& text) {
    if (text.empty()) return;
    Check(text.size() >= 2 && text.compare(text.size() - 2, 2, L"\r\n") == 0);
}

// The tree summary of the record when it reads, on a tree of its own.
template <class Record, class Read, class Write>
void WriteTree(const VARIANT& settings, Read read, Write write) {
    Record record;
    if (!read(settings, record)) return;
    const TreeWindow tree;
    Check(tree.get() != nullptr);
    write(tree.get(), record);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Check(Texts() != nullptr);
    VARIANT settings;
    VariantInit(&settings);
    if (!BinaryToVariant(std::vector<unsigned char>(data, data + size), &settings)) return 0;
    const CGeneralLocalizer localizer(Texts(), 4096);
    for (const LONG type : {514, 4102, 4103, 8196})
        CheckLines(localizer.SettingsSummaryText(type, settings));
    Check(localizer.SettingsSummaryText(4097, settings).empty());

    const SettingsTextBuilder builder(Texts());
    WriteTree<S::ICAPScannerSettings>(
        settings, Orvex::ReadICAPScannerSettings,
        [&](HWND tree, const auto& r) { builder.WriteIcapSummary(tree, nullptr, r); });
    WriteTree<S::NubisServiceSettings>(
        settings, Orvex::ReadNubisServiceSettings,
        [&](HWND tree, const auto& r) { builder.WriteNubisSummary(tree, nullptr, r); });
    WriteTree<S::ApplicationControlSettings>(
        settings, Orvex::ReadApplicationControlSettings,
        [&](HWND tree, const auto& r) { builder.WriteAppControlSummary(tree, nullptr, r); });
    WriteTree<S::RuleGeneratorSettings>(
        settings, Orvex::ReadRuleGeneratorSettings,
        [&](HWND tree, const auto& r) { builder.WriteRuleGeneratorSummary(tree, nullptr, r); });
    Check(SUCCEEDED(VariantClear(&settings)));
    return 0;
}
