// The rule list page with 1,000 and with 100,000 rules, side by side: a paint of the visible
// rows, End, and Ctrl+A, each through the list's own messages. Rows are made on request, so
// both sizes should cost about the same.
#include "rules_list_page.h"

#include "localizer/task_settings_readers.h"

#include "com/owners.h"
#include "controls/list_view.h"
#include "user/input.h"
#include "user/message.h"
#include "user/paint.h"
#include "user/window.h"

#include <benchmark/benchmark.h>
#include <boost/smart_ptr/make_shared.hpp>

#include <string>

namespace {

namespace S = Orvex::Settings;
using platform::unique_variant;

// Measures keyboard handling and painting in a rule list page filled with a chosen number of
// rules. The rules are serialized into a VARIANT and handed to the page once, before the clock
// runs. Each pass then repaints from the top, queues real key input with SendInput and calls Pump,
// which dispatches waiting messages until the queue is empty, so that the list handles the keys
// inside the timed loop.
void Pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

INPUT Key(WORD vk, bool up) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = vk;
    input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    return input;
}

void PaintEndSelectAll(benchmark::State& state) {
    const auto rules = static_cast<int>(state.range(0));
    S::ApplicationControlSettings settings;
    for (int i = 0; i < rules; ++i) {
        auto rule = boost::make_shared<S::ApplicationControlRule>();
        rule->NameOfRule = L"Правило " + std::to_wstring(i);
        rule->UserOrGroupOfRule = L"S-1-5-18";
        // Rule types cycle through 1, 2 and 3: rule 0 gets 1, rule 4 gets 2.
        rule->TypeOfRule = S::RuleTypeEnumeration{1 + i % 3};
        settings.RuleCollection.value.push_back(rule);
    }
    unique_variant written;
    Orvex::WriteApplicationControlSettings(settings, written.get());
    const HWND parent = CreateWindowExW(0, L"STATIC", L"", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                                        1000, 800, nullptr, nullptr, nullptr, nullptr);
    Orvex::TreePane::CRulesListPage page;
    page.Init(4103, nullptr);
    page.CreatePage(parent);
    ShowWindow(page.m_hWnd, SW_SHOW);
    const unique_variant none;
    page.SetData(*none.get(), *written.get(), *none.get(), *none.get(), L"", L"");
    const HWND list = GetDlgItem(page.m_hWnd, Orvex::TreePane::CRulesListPage::kListId);
    // SendInput delivers keys to the focused window, so the list needs the focus. Pumping here
    // keeps the messages left over from creating the page out of the first pass.
    SetFocus(list);
    Pump();
    for (auto _ : state) {
        // Home returns to the first row, since the previous pass ended at the last one; End then
        // has the whole list to cross again.
        SendMessageW(list, WM_KEYDOWN, VK_HOME, 0);
        InvalidateRect(list, nullptr, TRUE);
        UpdateWindow(list);
        // Control goes down before A and comes up after it, otherwise the list would see a plain
        // A.
        INPUT keys[6] = {Key(VK_END, false), Key(VK_END, true), Key(VK_CONTROL, false),
                         Key('A', false),    Key('A', true),    Key(VK_CONTROL, true)};
        SendInput(6, keys, sizeof(INPUT));
        Pump();
        UpdateWindow(list);
    }
    // Read after the last pass; it equals the rule count when Ctrl+A selected every row.
    state.counters["selected"] =
        static_cast<double>(SendMessageW(list, LVM_GETSELECTEDCOUNT, 0, 0));
    DestroyWindow(page.m_hWnd);
    DestroyWindow(parent);
}

BENCHMARK(PaintEndSelectAll)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);

}  // namespace
