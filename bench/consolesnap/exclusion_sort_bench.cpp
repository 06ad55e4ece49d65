// Refilling the exclusion rules page with 10,000 imported rules and sorting them by their object
// text, against std::stable_sort of the same texts compared with _wcsicmp.
#include "exclusions_page.h"

#include "connector/connector_registry.h"

#include "controls/common_controls.h"
#include "controls/list_view.h"
#include "controls/property_sheet.h"
#include "crt/wide_compare.h"
#include "user/message.h"
#include "user/window.h"

#include <benchmark/benchmark.h>
#include <boost/smart_ptr/make_shared.hpp>

#include <algorithm>
#include <string>
#include <vector>

namespace {

namespace S = Orvex::Settings;
constexpr int kRules = 10'000;

void Pump() {
    MSG msg;
    // PM_REMOVE takes messages until none is left and then returns without blocking, unlike a
    // GetMessage loop.
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

// Paths in a scrambled order, with mixed case so that the comparison has to fold it.
std::vector<std::wstring> Paths() {
    std::vector<std::wstring> paths;
    for (int i = 0; i < kRules; ++i) {
        // 7919 shares no factor with 10,000, so each n from 0 to 9999 comes up exactly once: i = 1
        // gives 7919, i = 2 gives 5838. The largest product, about 79 million, fits an int.
        const int n = (i * 7919) % kRules;
        paths.push_back((n % 2 ? L"C:\\Data\\" : L"c:\\data\\") + std::to_wstring(n) + L"\\");
    }
    return paths;
}

S::TrustedZoneSettings Imported() {
    S::TrustedZoneSettings settings;
    for (const std::wstring& path : Paths()) {
        auto rule = boost::make_shared<S::TrustedZoneSettings::ExclusionRule>();
        rule->Objects = {
            boost::make_shared<S::TrustedZoneSettings::ExclusionRule::Object>(3, path)};
        settings.ExclutionRules.value.push_back(rule);
    }
    return settings;
}

void BM_PageRefillAndSort(benchmark::State& state) {
    InitCommonControls();
    const Orvex::ConnectionHolder connection =
        Orvex::CBLConnectorRegistry::Instance()->GetConnection(false, L"");
    auto* page = new Orvex::CExclusionsPage(connection, nullptr, nullptr);
    HPROPSHEETPAGE pages[] = {page->Create()};
    PROPSHEETHEADERW header{};
    header.dwSize = sizeof header;
    // A modeless sheet makes PropertySheetW return the window handle instead of running its own
    // message loop, hence the cast below, the Pump calls and the DestroyWindow at the end.
    header.dwFlags = PSH_MODELESS;
    header.nPages = 1;
    header.phpage = pages;
    const HWND sheet = reinterpret_cast<HWND>(PropertySheetW(&header));
    Pump();
    const HWND shown = PropSheet_GetCurrentPageHwnd(sheet);
    const HWND list = GetDlgItem(shown, 1082);
    // The object column as the sort column, as a click on its header makes it.
    NMLISTVIEW click{};
    click.hdr = {list, 1082, LVN_COLUMNCLICK};
    click.iSubItem = 0;
    // Sent to the page, the list's parent, and before the timed loop, so that choosing the column
    // is not measured.
    SendMessageW(shown, WM_NOTIFY, 1082, reinterpret_cast<LPARAM>(&click));
    const S::TrustedZoneSettings imported = Imported();
    for (auto _ : state) {
        // The settings are built once outside the loop, so an iteration pays for the refill and
        // not for making the rules.
        page->SetSettings(imported);
        benchmark::DoNotOptimize(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
    }
    DestroyWindow(sheet);
    Pump();
}
BENCHMARK(BM_PageRefillAndSort)->Unit(benchmark::kMillisecond);

void BM_StableSortWcsicmp(benchmark::State& state) {
    const std::vector<std::wstring> paths = Paths();
    for (auto _ : state) {
        // A fresh copy for each iteration, since sorting in place would hand the next one texts
        // already in order. The copy is part of the measured time.
        std::vector<std::wstring> texts = paths;
        std::stable_sort(texts.begin(), texts.end(),
                         [](const std::wstring& a, const std::wstring& b) {
                             // Folds case, so the C:\Data and c:\data paths interleave by their
                             // numbers instead of falling into two groups.
                             return _wcsicmp(a.c_str(), b.c_str()) < 0;
                         });
        benchmark::DoNotOptimize(texts.data());
    }
}
BENCHMARK(BM_StableSortWcsicmp)->Unit(benchmark::kMillisecond);

}  // namespace
