// 1,000 dashboard updates whose records did not change beside 1,000 whose quarantine count
// changed each time: an unchanged update only reads and compares, a changed one runs the panels.
#include "datastruct/product_aggregated_status_ser.h"
#include "datastruct/product_info_ser.h"
#include "datastruct/record_io.h"
#include "datastruct/task_info_ser.h"
#include "ole/ole_control.h"
#include "treepane/dashboard.h"
#include "treepane/taskpad.h"

#include "com/activation.h"
#include "com/owners.h"
#include "user/message.h"
#include "user/window.h"

#include <benchmark/benchmark.h>

namespace {

using platform::com_ptr;
using platform::unique_variant;

// Times SetData2 on a dashboard control activated inside a plain parent window, kUpdates calls to
// a pass. Hosted keeps the window and the control alive, and Data holds the input records. Run
// prepares every VARIANT before its loop, so serialization stays out of the measurement, and its
// flag decides whether neighbouring calls carry different statuses or the same one.
constexpr int kUpdates = 1000;

// Window classes are registered first, then the parent is created, because in-place activation
// needs its handle.
struct Hosted {
    HWND parent = nullptr;
    com_ptr<Orvex::IDashboard> dashboard;

    Hosted() {
        Orvex::TreePane::RegisterClasses();
        parent = CreateWindowExW(0, L"STATIC", L"", WS_OVERLAPPEDWINDOW, 0, 0, 1000, 1400, nullptr,
                                 nullptr, nullptr, nullptr);
        CoCreateInstance(Orvex::CLSID_Dashboard, nullptr, CLSCTX_INPROC_SERVER,
                         Orvex::IID_IDashboard, dashboard.put_void());
        com_ptr<IOleObject> object = dashboard.try_query<IOleObject>();
        RECT rect{0, 0, 980, 1380};
        object->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, nullptr, 0, parent, &rect);
    }
    // Teardown runs in reverse: the control is deactivated and its reference released while the
    // parent window still exists.
    ~Hosted() {
        if (auto inPlace = dashboard.try_query<IOleInPlaceObject>()) inPlace->InPlaceDeactivate();
        dashboard.reset();
        DestroyWindow(parent);
    }
};

// The task record is serialized once and serves both task arguments of SetData2; none is never
// written and fills the unused arguments.
struct Data {
    unique_variant info;
    unique_variant task;
    unique_variant none;
    Orvex::product_aggregated_status status;

    Data() {
        Orvex::product_info product;
        product.Version = "11.0.1.0";
        product.Components = {Orvex::kComponentOnAccess, Orvex::kComponentScriptChecker};
        Orvex::ProductInfoSerializer::ToVariant(product, info.get());
        Orvex::TaskInfo onAccess;
        onAccess.RuntimeInfo.CurrentState = 3;
        Orvex::TaskInfoSerializer::ToVariant(onAccess, task.get());
        status.Value1 = 1;
        status.QuarantineMaxSize = 100;
        status.QuarantineSizeThreshold = 20;
    }
    // Serializes the current status into a new VARIANT, so Run can alter the count afterwards
    // without touching the ones already made.
    unique_variant Status() const {
        unique_variant v;
        Orvex::detail::RecordToBytes(status, v.get(),
                                     Orvex::ProductAggregatedStatusSerializer::Write);
        return v;
    }
};

void Run(benchmark::State& state, bool changed) {
    Hosted hosted;
    Data data;
    // The records in their VARIANT forms, made before the clock runs.
    std::vector<unique_variant> statuses;
    // The changed case prepares 1000 statuses with counts 0 to 999; the unchanged case needs just
    // one, with count 0.
    for (int i = 0; i < (changed ? kUpdates : 1); ++i) {
        data.status.Quarantine.Storage.ObjectCount = static_cast<ULONG>(i);
        statuses.push_back(data.Status());
    }
    int round = 0;
    for (auto _ : state) {
        for (int i = 0; i < kUpdates; ++i) {
            // Round 0 sends counts 0 to 999, round 1 sends 1 to 999 and then 0. Neighbouring calls
            // differ across the round boundary too: round 0 ends with 999 and round 1 starts with
            // 1.
            const VARIANT& status = *statuses[changed ? (i + round) % kUpdates : 0].get();
            hosted.dashboard->SetData2(status, *data.info.get(), *data.none.get(), *data.task.get(),
                                       *data.task.get(), *data.none.get(), 0);
        }
        ++round;
    }
    state.SetItemsProcessed(state.iterations() * kUpdates);
}

void BM_SetData2Unchanged(benchmark::State& state) { Run(state, false); }
void BM_SetData2Changed(benchmark::State& state) { Run(state, true); }

BENCHMARK(BM_SetData2Unchanged)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SetData2Changed)->Unit(benchmark::kMillisecond);

}  // namespace
