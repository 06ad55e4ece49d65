// The cost of a logging call for a level that is switched off, as clients write it (the
// process-wide switch, then the logger's level), beside spdlog's should_log in the same run.
#include "logging/log_manager.h"
#include "logging/logger.h"

#include <benchmark/benchmark.h>
#include <spdlog/sinks/null_sink.h>
#include <spdlog/spdlog.h>

#include <memory>

namespace {

logging::logger BenchLogger() {
    logging::logger log = logging::log_manager::default_manager().get_logger("bench");
    log.level(logging::priority::info);
    return log;
}

// Logging switched off for the whole process: one read of the switch.
void BM_Logging_SwitchOff(benchmark::State& state) {
    logging::logger log = BenchLogger();
    logging::log_manager::enabled_ = 0;
    int value = 0;
    for (auto _ : state) {
        if (logging::log_manager::enabled_ && log.enabled(logging::priority::debug)) {
            log.stream(logging::priority::debug) << "value " << value;
        }
        benchmark::DoNotOptimize(++value);
    }
}
BENCHMARK(BM_Logging_SwitchOff);

// Logging on, the logger at info, a debug message: the switch and the logger's level.
void BM_Logging_LevelOff(benchmark::State& state) {
    logging::logger log = BenchLogger();
    logging::log_manager::enabled_ = 1;
    int value = 0;
    for (auto _ : state) {
        if (logging::log_manager::enabled_ && log.enabled(logging::priority::debug)) {
            log.stream(logging::priority::debug) << "value " << value;
        }
        benchmark::DoNotOptimize(++value);
    }
    logging::log_manager::enabled_ = 0;
}
BENCHMARK(BM_Logging_LevelOff);

std::shared_ptr<spdlog::logger> SpdLogger() {
    auto log =
        std::make_shared<spdlog::logger>("bench", std::make_shared<spdlog::sinks::null_sink_mt>());
    log->set_level(spdlog::level::info);
    return log;
}

// spdlog, the logger at info, a debug message guarded by should_log.
void BM_Spdlog_ShouldLog(benchmark::State& state) {
    const auto log = SpdLogger();
    int value = 0;
    for (auto _ : state) {
        if (log->should_log(spdlog::level::debug)) log->debug("value {}", value);
        benchmark::DoNotOptimize(++value);
    }
}
BENCHMARK(BM_Spdlog_ShouldLog);

// spdlog's own disabled call, which tests the level inside.
void BM_Spdlog_DebugCall(benchmark::State& state) {
    const auto log = SpdLogger();
    int value = 0;
    for (auto _ : state) {
        log->debug("value {}", value);
        benchmark::DoNotOptimize(++value);
    }
}
BENCHMARK(BM_Spdlog_DebugCall);

}  // namespace
