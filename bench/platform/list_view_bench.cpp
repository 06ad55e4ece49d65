// Owner-data list views of a thousand and of a million rows side by side: a paint (one cache
// hint, then the visible cells), a jump to the end and back, and selecting all and none. Every
// one should cost the same whatever the row count.
#include "controls/list_view.h"
#include "user/controls.h"
#include "user/focus.h"
#include "user/input.h"
#include "user/message.h"
#include "user/paint.h"
#include "user/window.h"

#include <benchmark/benchmark.h>

#include <cwchar>

namespace {

// Drives a list view that stores no row text, through the messages a program would send it.
// Fixture builds a parent window with the list inside it, and each benchmark makes its own, sized
// by its argument. When the list needs a cell it notifies the parent, and this procedure prints
// the row and column into the buffer the list supplies, cut to cchTextMax characters with the
// terminator. The text is made up on demand, so a million rows need no million strings.
LRESULT ParentProcedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NOTIFY) {
        auto* header = reinterpret_cast<NMHDR*>(lparam);
        if (header->code == LVN_GETDISPINFOW) {
            auto* info = reinterpret_cast<NMLVDISPINFOW*>(lparam);
            if (info->item.mask & LVIF_TEXT) {
                std::swprintf(info->item.pszText, static_cast<std::size_t>(info->item.cchTextMax),
                              L"row %d col %d", info->item.iItem, info->item.iSubItem);
            }
        }
        return 0;
    }
    return DefWindowProcW(hwnd, message, wparam, lparam);
}

struct Fixture {
    HWND parent = nullptr;
    HWND list = nullptr;

    explicit Fixture(int rows) {
        // The class is registered once per process, as a second registration under the same name
        // would fail, while a Fixture is made for every run.
        static const ATOM atom = [] {
            WNDCLASSEXW wc{};
            wc.cbSize = sizeof wc;
            wc.lpfnWndProc = &ParentProcedure;
            wc.lpszClassName = L"ListViewBenchParent";
            return RegisterClassExW(&wc);
        }();
        static_cast<void>(atom);
        parent = CreateWindowExW(0, L"ListViewBenchParent", L"", WS_POPUP | WS_VISIBLE, 0, 0, 640,
                                 480, nullptr, nullptr, nullptr, nullptr);
        list = CreateWindowExW(0, WC_LISTVIEWW, L"",
                               WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_OWNERDATA, 0, 0, 640, 480,
                               parent, nullptr, nullptr, nullptr);
        // Three columns of 200 take 600 of the 640 pixels, so all of them are in view and are
        // asked for when painting.
        for (int i = 0; i < 3; ++i) {
            LVCOLUMNW column{};
            column.mask = LVCF_TEXT | LVCF_WIDTH;
            column.pszText = const_cast<LPWSTR>(L"Column");
            column.cx = 200;
            SendMessageW(list, LVM_INSERTCOLUMNW, i, reinterpret_cast<LPARAM>(&column));
        }
        // An owner-data list is given only a row count; no items are inserted.
        SendMessageW(list, LVM_SETITEMCOUNT, static_cast<WPARAM>(rows), 0);
        SetFocus(list);
    }
    // Destroying the parent destroys the list with it.
    ~Fixture() { DestroyWindow(parent); }
};

void BM_Paint(benchmark::State& state) {
    Fixture f(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // UpdateWindow paints only if some part is invalid, so without this line the loop would
        // time nothing.
        InvalidateRect(f.list, nullptr, TRUE);
        UpdateWindow(f.list);
    }
}
BENCHMARK(BM_Paint)->Arg(1'000)->Arg(1'000'000);

void BM_JumpToEndAndBack(benchmark::State& state) {
    Fixture f(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // The second key returns to the first row, so each iteration starts from the same place.
        SendMessageW(f.list, WM_KEYDOWN, VK_END, 0);
        SendMessageW(f.list, WM_KEYDOWN, VK_HOME, 0);
    }
    benchmark::DoNotOptimize(SendMessageW(f.list, LVM_GETTOPINDEX, 0, 0));
}
BENCHMARK(BM_JumpToEndAndBack)->Arg(1'000)->Arg(1'000'000);

void BM_SelectAllAndNone(benchmark::State& state) {
    Fixture f(static_cast<int>(state.range(0)));
    LVITEMW all{};
    all.stateMask = LVIS_SELECTED;
    for (auto _ : state) {
        all.state = LVIS_SELECTED;
        // Index -1 applies the change to all rows at once. stateMask limits it to the selected
        // bit, which state then sets or clears.
        SendMessageW(f.list, LVM_SETITEMSTATE, static_cast<WPARAM>(-1),
                     reinterpret_cast<LPARAM>(&all));
        all.state = 0;
        SendMessageW(f.list, LVM_SETITEMSTATE, static_cast<WPARAM>(-1),
                     reinterpret_cast<LPARAM>(&all));
    }
    benchmark::DoNotOptimize(SendMessageW(f.list, LVM_GETSELECTEDCOUNT, 0, 0));
}
BENCHMARK(BM_SelectAllAndNone)->Arg(1'000)->Arg(1'000'000);

}  // namespace
