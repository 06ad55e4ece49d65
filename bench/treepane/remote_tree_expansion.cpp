// Expanding a folder of 100,000 files in the scan-area tree, listed through WMI on the daemon as
// another computer over TLS on loopback, beside the same listing by the browsing source alone:
// what the tree adds on top of the listing.
#include "area_node_kind.h"
#include "browsing_source.h"
#include "mega_tree.h"
#include "remote_daemon_drive.h"
#include "settings_tree.h"

#include "controls/common_controls.h"
#include "controls/tree_view.h"
#include "user/window.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

using namespace Orvex::TreePane;

constexpr int kFiles = 100'000;

bench::RemoteDaemonDrive& TheDrive() {
    static bench::RemoteDaemonDrive drive(kFiles, 0);
    return drive;
}

void Check(benchmark::State& state, bool listed, std::size_t count) {
    if (!listed || count != static_cast<std::size_t>(kFiles)) {
        state.SkipWithError("the folder did not list whole");
    }
}

// The browsing source bound to the daemon's computer with its account; false (the run skipped)
// when the daemon did not start.
bool BindToDaemon(benchmark::State& state, FileSystemEnumeratorHolder& source) {
    bench::RemoteDaemonDrive& drive = TheDrive();
    if (!drive.failure.empty()) {
        state.SkipWithError(drive.failure.c_str());
        return false;
    }
    source.Rebind(false, L"server1", L"operator", drive.password);
    return true;
}

void BM_SourceListing(benchmark::State& state) {
    FileSystemEnumeratorHolder source;
    if (!BindToDaemon(state, source)) return;
    for (auto _ : state) {
        std::vector<DriveEntry> children;
        const bool listed = source.ListChildren(kNodeFolder, L"C:\\big", children);
        Check(state, listed, children.size());
    }
    state.SetItemsProcessed(state.iterations() * kFiles);
}
BENCHMARK(BM_SourceListing)->Unit(benchmark::kMillisecond)->UseRealTime();

// The folder's item expanded afresh each time: the listing, the model look-ups and the items.
void BM_TreeExpansion(benchmark::State& state) {
    FileSystemEnumeratorHolder source;
    if (!BindToDaemon(state, source)) return;
    const HWND host = CreateWindowExW(0, L"STATIC", L"", WS_POPUP | WS_VISIBLE, 0, 0, 400, 600,
                                      nullptr, nullptr, nullptr, nullptr);
    const HWND window = CreateWindowExW(
        0, WC_TREEVIEWW, L"", WS_CHILD | WS_VISIBLE | TVS_HASBUTTONS | TVS_HASLINES, 0, 0, 400, 600,
        host, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kScopeTreeId)), nullptr, nullptr);
    CMegaTree tree;
    tree.SubclassWindow(window);
    CSettingsTree model;
    const std::vector<DriveEntry> drives{{kNodeFixedDrive, L"C:"}};
    model.Init(8193, drives);
    auto area = model.FindOrCreateNode(kNodeFolder, {L"C:", L"big"}, true);
    area->isExplicit = true;
    area->included = true;
    tree.FillTree(false, false, false, &source, &model, drives);
    const HTREEITEM disk = tree.ChildOf(tree.FindChildOfKind(tree.RootItem(), kNodeHardDisks));
    tree.FillChildren(disk);
    const HTREEITEM big = tree.ChildOf(disk);
    for (auto _ : state) {
        state.PauseTiming();
        for (HTREEITEM child = tree.ChildOf(big); child != nullptr; child = tree.ChildOf(big)) {
            SendMessageW(window, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(child));
        }
        state.ResumeTiming();
        tree.FillChildren(big);
        std::size_t count = 0;
        for (HTREEITEM child = tree.ChildOf(big); child != nullptr; child = tree.NextOf(child)) {
            ++count;
        }
        Check(state, true, count);
    }
    state.SetItemsProcessed(state.iterations() * kFiles);
    DestroyWindow(host);
}
BENCHMARK(BM_TreeExpansion)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
