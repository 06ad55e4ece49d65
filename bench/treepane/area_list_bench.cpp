// Filling the area list with 10,000 scan areas from the area model, beside inserting the same
// rows (text, icon, kind, level, check box) into a bare list view.
#include "area_list.h"
#include "area_node_kind.h"
#include "settings_tree.h"

#include "controls/list_view.h"
#include "user/window.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

using namespace Orvex::TreePane;

// Times two ways of filling a report-style list view with the same kAreas file rows. One benchmark
// builds an area model once, subclasses a window from NewList and calls Fill on it in each pass.
// The other sends the list view messages itself, clearing rows and columns at the start of a pass
// so that every pass begins from an empty list. Both read the row count back through the window at
// the end of a pass.
constexpr int kAreas = 10000;

HWND NewList() {
    return CreateWindowExW(0, WC_LISTVIEWW, L"", WS_POPUP | WS_VISIBLE | LVS_REPORT, 0, 0, 600, 400,
                           nullptr, nullptr, nullptr, nullptr);
}

std::vector<std::wstring> Names() {
    std::vector<std::wstring> names;
    // A hundred files share each folder: i = 1234 gives folder 12 and file 1234, the same split as
    // the model's path components in AreaListFill.
    for (int i = 0; i < kAreas; ++i) {
        names.push_back(L"C:\\Папка " + std::to_wstring(i / 100) + L"\\файл_" + std::to_wstring(i) +
                        L".txt");
    }
    return names;
}

void AreaListFill(benchmark::State& state) {
    CSettingsTree model;
    model.Init(8193, {{kNodeFixedDrive, L"C:"}});
    for (int i = 0; i < kAreas; ++i) {
        auto node = model.FindOrCreateNode(
            kNodeFile,
            {L"C:", L"Папка " + std::to_wstring(i / 100), L"файл_" + std::to_wstring(i) + L".txt"},
            true);
        node->isExplicit = true;
        node->included = true;
    }
    CMegaList list;
    const HWND window = NewList();
    // The list object must be attached before Fill, and it is detached again before the window is
    // destroyed.
    list.SubclassWindow(window);
    for (auto _ : state) {
        list.Fill(8193, &model, false, true, L"");
        benchmark::DoNotOptimize(SendMessageW(window, LVM_GETITEMCOUNT, 0, 0));
    }
    list.UnsubclassWindow();
    DestroyWindow(window);
}

// What one would write without the list: the rows inserted one by one.
void BareListViewInsert(benchmark::State& state) {
    const std::vector<std::wstring> names = Names();
    const HWND window = NewList();
    std::wstring header = L"Область проверки";
    std::wstring levelHeader = L"Уровень безопасности";
    for (auto _ : state) {
        SendMessageW(window, LVM_DELETEALLITEMS, 0, 0);
        // Column 0 is deleted twice because the second column moves to index 0 once the first is
        // gone. Without this each pass would add two more columns; on the first pass there is
        // nothing to delete.
        SendMessageW(window, LVM_DELETECOLUMN, 0, 0);
        SendMessageW(window, LVM_DELETECOLUMN, 0, 0);
        SendMessageW(window, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT | LVS_EX_CHECKBOXES,
                     LVS_EX_FULLROWSELECT | LVS_EX_CHECKBOXES);
        LVCOLUMNW column{};
        column.mask = LVCF_TEXT | LVCF_WIDTH;
        column.cx = 300;
        column.pszText = header.data();
        SendMessageW(window, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&column));
        column.cx = 500;
        column.pszText = levelHeader.data();
        SendMessageW(window, LVM_INSERTCOLUMNW, 1, reinterpret_cast<LPARAM>(&column));
        std::wstring level = L"Рекомендуемый";
        for (int i = 0; i < kAreas; ++i) {
            // pszText is a non-const pointer, so each row gets a writable copy of its name; the
            // copy is part of the timed cost.
            std::wstring text = names[static_cast<std::size_t>(i)];
            LVITEMW item{};
            item.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM;
            item.iItem = i;
            item.pszText = text.data();
            item.iImage = 1;
            item.lParam = kNodeFile;
            // The index the list returns addresses the level text and the check box below.
            const auto at =
                SendMessageW(window, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
            LVITEMW sub{};
            sub.iSubItem = 1;
            sub.pszText = level.data();
            SendMessageW(window, LVM_SETITEMTEXTW, static_cast<WPARAM>(at),
                         reinterpret_cast<LPARAM>(&sub));
            // State image indices sit in bits 12 to 15: 2u << 12 is 0x2000, image 2, which is a
            // ticked box (image 1 is an empty one). The mask confines the change to those bits.
            LVITEMW check{};
            check.stateMask = LVIS_STATEIMAGEMASK;
            check.state = 2u << 12;
            SendMessageW(window, LVM_SETITEMSTATE, static_cast<WPARAM>(at),
                         reinterpret_cast<LPARAM>(&check));
        }
        benchmark::DoNotOptimize(SendMessageW(window, LVM_GETITEMCOUNT, 0, 0));
    }
    DestroyWindow(window);
}

BENCHMARK(AreaListFill)->Unit(benchmark::kMillisecond);
BENCHMARK(BareListViewInsert)->Unit(benchmark::kMillisecond);

}  // namespace
