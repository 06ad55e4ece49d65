// The quarantine scan dialog's pending settings for 10,000 and 100,000 chosen objects (the rows
// read and the settings written), and a header click of the running processes dialog sorting
// 10,000 processes by their ids, beside std::sort of the same entries by the same keys.
#include "running_procs_dialog.h"
#include "scan_quar_dialog.h"

#include "basalt/opl/qb_objects.h"
#include "connector/connector_registry.h"

#include "com/owners.h"
#include "com/safearray.h"
#include "controls/common_controls.h"
#include "controls/list_view.h"
#include "crt/wide_compare.h"
#include "user/message.h"
#include "user/window.h"

#include <benchmark/benchmark.h>
#include <boost/smart_ptr/make_shared.hpp>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Also the modulus in Processes: 7919 shares no factor with 10,000, so the ids there come out as 0
// to 9,999, each once. A count divisible by 7919 would make ids repeat.
constexpr int kProcesses = 10'000;

// Builds a one-dimensional array of VARIANTs, one packed row per object, and returns it in a
// VARIANT that owns the array.
platform::unique_variant Rows(int count) {
    platform::unique_safearray rows(
        SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(count)));
    for (LONG i = 0; i < count; ++i) {
        qb::object object;
        // Row ids start at 1000, so 10,000 objects get 1000 to 10,999, without a zero or a repeat.
        object.set_rowid(1000 + i);
        object.path = L"C:\\Data\\file" + std::to_wstring(i) + L".exe";
        platform::unique_variant row;
        qb::ObjectToRow(object, row.get());
        // SafeArrayPutElement stores a copy of the row, so the local VARIANT can be cleared at the
        // end of each pass.
        static_cast<void>(SafeArrayPutElement(rows.get(), &i, row.get()));
    }
    platform::unique_variant page;
    page->vt = VT_ARRAY | VT_VARIANT;
    // release() hands the array to the VARIANT; keeping it in both owners would destroy it twice.
    page->parray = rows.release();
    return page;
}

void BM_PendingSettings(benchmark::State& state) {
    const Orvex::ConnectionHolder connection =
        Orvex::CBLConnectorRegistry::Instance()->GetConnection(false, L"");
    const platform::unique_variant rows = Rows(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // The dialog is made inside the loop because its constructor takes the rows: each pass
        // times reading them as well as writing the settings. The rows themselves are built once,
        // outside the timing.
        Orvex::CScanQuarDialog dialog(connection, *rows.get());
        platform::unique_variant pending;
        benchmark::DoNotOptimize(
            Orvex::CScanQuarDialog::PendingSettings(dialog.settings(), pending.get()));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PendingSettings)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

// Ids in a scrambled order.
Orvex::ProcessSnapshot Processes() {
    Orvex::ProcessSnapshot snapshot;
    for (int i = 0; i < kProcesses; ++i) {
        auto entry = boost::make_shared<Orvex::ProcessEntry>();
        // The ids run 0, 7919, 5838, 3757 and so on. The largest product, 9,999 * 7919, is about
        // 79 million and fits an int.
        entry->ProcessId = static_cast<ULONG>((i * 7919) % kProcesses);
        entry->FileName = L"proc" + std::to_wstring(i) + L".exe";
        entry->FullPath = L"C:\\Apps\\" + entry->FileName;
        snapshot.Entries.push_back(entry);
    }
    return snapshot;
}

// Handles whatever is queued for this thread and returns once the queue is empty, without waiting
// for more.
void Pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

// Header clicks on the running processes dialog: the column of each click comes from nextColumn.
template <class NextColumn>
void ClickHeaders(benchmark::State& state, NextColumn nextColumn) {
    InitCommonControls();
    const Orvex::ConnectionHolder connection =
        Orvex::CBLConnectorRegistry::Instance()->GetConnection(false, L"");
    Orvex::RunningProcsDlg dialog(connection, Processes());
    const HWND window = dialog.CreateOf(282, nullptr, 0);
    // Messages left over from creating the window are handled here, so they don't fall into the
    // first timed click.
    Pump();
    const HWND list = GetDlgItem(window, 1081);
    NMLISTVIEW click{};
    click.hdr = {list, 1081, LVN_COLUMNCLICK};
    for (auto _ : state) {
        // The last column is fed back in, starting from the 0 of the zeroed structure, which lets
        // a stateless lambda alternate.
        click.iSubItem = nextColumn(click.iSubItem);
        // SendMessageW returns only after the dialog has handled the notification, so work done in
        // the handler is inside the timing and click outlives its use.
        SendMessageW(window, WM_NOTIFY, 1081, reinterpret_cast<LPARAM>(&click));
        benchmark::DoNotOptimize(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
    }
    DestroyWindow(window);
}

// Each click on "PID" reverses the order: every sort moves every row.
void BM_HeaderClickSort(benchmark::State& state) {
    ClickHeaders(state, [](int) { return 1; });
}
BENCHMARK(BM_HeaderClickSort)->Unit(benchmark::kMicrosecond);

void BM_StdSortOfTheKeys(benchmark::State& state) {
    const Orvex::ProcessSnapshot snapshot = Processes();
    std::vector<const Orvex::ProcessEntry*> entries;
    for (const auto& entry : snapshot.Entries) entries.push_back(entry.get());
    bool ascending = true;
    for (auto _ : state) {
        std::sort(entries.begin(), entries.end(),
                  [ascending](const Orvex::ProcessEntry* a, const Orvex::ProcessEntry* b) {
                      return ascending ? a->ProcessId < b->ProcessId : a->ProcessId > b->ProcessId;
                  });
        // The order is kept between passes, so after the first one each sort gets its input
        // exactly reversed, as the repeated header click does.
        ascending = !ascending;
        benchmark::DoNotOptimize(entries.data());
    }
}
BENCHMARK(BM_StdSortOfTheKeys)->Unit(benchmark::kMicrosecond);

// Clicks alternate between "Имя" and "PID": every sort starts from the other column's order.
void BM_HeaderClickSortScrambled(benchmark::State& state) {
    // From 0 this gives 1, 0, 1, 0: the first click is on "PID", the next on the name.
    ClickHeaders(state, [](int column) { return column == 0 ? 1 : 0; });
}
BENCHMARK(BM_HeaderClickSortScrambled)->Unit(benchmark::kMicrosecond);

void BM_StdSortOfTheKeysScrambled(benchmark::State& state) {
    const Orvex::ProcessSnapshot snapshot = Processes();
    std::vector<const Orvex::ProcessEntry*> entries;
    // Only raw pointers are sorted; the snapshot keeps the entries alive and must outlast them.
    for (const auto& entry : snapshot.Entries) entries.push_back(entry.get());
    bool byName = false;
    for (auto _ : state) {
        byName = !byName;
        std::sort(entries.begin(), entries.end(),
                  [byName](const Orvex::ProcessEntry* a, const Orvex::ProcessEntry* b) {
                      // The comparison ignores case; "< 0" keeps it strict, as std::sort requires.
                      return byName ? _wcsicmp(a->FileName.c_str(), b->FileName.c_str()) < 0
                                    : a->ProcessId < b->ProcessId;
                  });
        benchmark::DoNotOptimize(entries.data());
    }
}
BENCHMARK(BM_StdSortOfTheKeysScrambled)->Unit(benchmark::kMicrosecond);

}  // namespace
