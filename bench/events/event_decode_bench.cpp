// Decoding the deepest events from the bytes they arrive as (the tree's binary form read back,
// then the factory making and filling the event), side by side with the raw parse of the same
// bytes into a tree alone; events per second.
#include "basalt/serialization/stldt_container.h"
#include "events/event_catalogue.h"
#include "events/event_factory.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

namespace {

using namespace Orvex::Events;
namespace StlDTree = basalt::Serialization::StlDTree;

struct Received {
    LONG type;
    std::vector<char> bytes;
};

Received Receive(const Event& event) {
    const auto tree = StlDTree::CreateContainer();
    event.Serialize(*tree);
    Received received{event.GetType(), {}};
    if (!tree->GetBinary(received.bytes, false)) std::abort();
    return received;
}

// Five levels: the batch record, its execution level, the object level, the task level, the root.
Received BatchNotExecuted() {
    ObjectBatchNotExecutedEvent event;
    event.SetTaskText(L"Проверка по требованию");
    event.SetObjectText(L"C:\\Windows\\System32\\drivers\\etc\\hosts");
    event.SetObjectText2(L"archive.zip");
    event.SetText(L"C:\\scripts\\on_threat.cmd");
    event.SetText2(L"/quiet /log");
    event.SetValue(5);
    return Receive(event);
}

// Four levels, with the threat's name.
Received ThreatDetected() {
    ThreatDetectedEvent event;
    event.SetTaskText(L"Постоянная защита файлов");
    event.SetObjectText(L"D:\\share\\incoming\\setup.exe");
    event.SetText(L"EICAR-Test-File");
    event.SetLevel(1);
    return Receive(event);
}

// The widest record: twelve fields and a list of texts over the task level.
Received AppControlDenied() {
    AppControlApplicationDeniedEvent event;
    AppControlApplicationRecord record;
    record.text = L"C:\\Program Files\\Tool\\tool.exe";
    record.list = {L"rule-1", L"rule-2", L"rule-3", L"rule-4"};
    record.text2 = L"DOMAIN\\user";
    record.text3 = L"0123456789abcdef0123456789abcdef";
    record.text4 = L"Vendor Ltd";
    record.flag = true;
    record.text6 = L"Deny unsigned";
    event.SetRecord(record);
    return Receive(event);
}

void RawParse(benchmark::State& state, Received (*make)()) {
    const Received received = make();
    for (auto _ : state) {
        auto tree =
            StlDTree::CreateContainerFromBinary(received.bytes.data(), received.bytes.size());
        benchmark::DoNotOptimize(tree);
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(received.bytes.size()));
}

void Decode(benchmark::State& state, Received (*make)()) {
    const Received received = make();
    for (auto _ : state) {
        const auto tree =
            StlDTree::CreateContainerFromBinary(received.bytes.data(), received.bytes.size());
        auto event = CreateEventByType(received.type, *tree);
        if (!event) std::abort();
        benchmark::DoNotOptimize(event);
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(received.bytes.size()));
}

BENCHMARK_CAPTURE(RawParse, BatchNotExecuted, &BatchNotExecuted);
BENCHMARK_CAPTURE(Decode, BatchNotExecuted, &BatchNotExecuted);
BENCHMARK_CAPTURE(RawParse, ThreatDetected, &ThreatDetected);
BENCHMARK_CAPTURE(Decode, ThreatDetected, &ThreatDetected);
BENCHMARK_CAPTURE(RawParse, AppControlDenied, &AppControlDenied);
BENCHMARK_CAPTURE(Decode, AppControlDenied, &AppControlDenied);

}  // namespace
