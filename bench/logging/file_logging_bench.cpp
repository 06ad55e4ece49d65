// Logging one line per event to a file, from 1 and 4 threads: our file sink as clients call it,
// beside spdlog's basic_file_sink_mt (flushing each event, and buffered), log4cplus's
// FileAppender, and a plain loop of one write(2) per event of the same bytes, in one run.
#include "logging/default_log_layout.h"
#include "logging/file_sink.h"
#include "logging/log_event.h"
#include "logging/log_manager.h"
#include "logging/logger.h"

#include "kernel/process.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <log4cplus/fileappender.h>
#include <log4cplus/initializer.h>
#include <log4cplus/layout.h>
#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/spdlog.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

// A folder for the files of this run, removed at exit.
class BenchFolder {
public:
    BenchFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "bench.XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        root_ = pattern;
    }
    ~BenchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    std::string Path(const std::string& name) const { return (root_ / name).string(); }

private:
    std::filesystem::path root_;
};

const BenchFolder& Folder() {
    static const BenchFolder folder;
    return folder;
}

logging::logger& OurLogger() {
    static logging::logger log = [] {
        logging::logger made = logging::log_manager::default_manager().get_logger("bench.file");
        made.add_sink(std::make_shared<logging::file_sink>(Folder().Path("ours.log"), nullptr));
        made.level(logging::priority::info);
        logging::log_manager::enabled_ = 1;
        return made;
    }();
    return log;
}

void BM_Ours_FileSink(benchmark::State& state) {
    logging::logger& log = OurLogger();
    int value = 0;
    for (auto _ : state) {
        if (logging::log_manager::enabled_ && log.enabled(logging::priority::info)) {
            log.stream(logging::priority::info) << "message " << ++value;
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Ours_FileSink)->Threads(1)->Threads(4)->UseRealTime();

// The bytes our sink writes for one event, written as they are: the floor of any file logger
// that writes each event at once.
void BM_Plain_WriteLoop(benchmark::State& state) {
    static const std::string line = [] {
        const std::string name = "bench.file", message = "message 123456";
        logging::log_event event(name, message, logging::priority::info);
        event.thread_id = GetCurrentThreadId();
        event.process_id = GetCurrentProcessId();
        return logging::default_log_layout().format(event);
    }();
    static const int fd =
        ::open(Folder().Path("plain.log").c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    for (auto _ : state) {
        benchmark::DoNotOptimize(::write(fd, line.data(), line.size()));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Plain_WriteLoop)->Threads(1)->Threads(4)->UseRealTime();

std::shared_ptr<spdlog::logger> SpdLogger(const char* name, bool flush_each) {
    auto log = std::make_shared<spdlog::logger>(
        name, std::make_shared<spdlog::sinks::basic_file_sink_mt>(Folder().Path(name)));
    log->set_pattern("%H:%M:%S.%e %6P %6t %-9l [%n] %v");
    if (flush_each) log->flush_on(spdlog::level::trace);
    return log;
}

void BM_Spdlog_FlushEachEvent(benchmark::State& state) {
    static const auto log = SpdLogger("spdlog_flushed.log", true);
    int value = 0;
    for (auto _ : state) log->info("message {}", ++value);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Spdlog_FlushEachEvent)->Threads(1)->Threads(4)->UseRealTime();

// spdlog's default: events wait in the C library's buffer (lost in a crash).
void BM_Spdlog_Buffered(benchmark::State& state) {
    static const auto log = SpdLogger("spdlog_buffered.log", false);
    int value = 0;
    for (auto _ : state) log->info("message {}", ++value);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Spdlog_Buffered)->Threads(1)->Threads(4)->UseRealTime();

log4cplus::Logger& Log4cplusLogger() {
    static log4cplus::Initializer initializer;
    static log4cplus::Logger log = [] {
        log4cplus::SharedAppenderPtr appender(
            new log4cplus::FileAppender(Folder().Path("log4cplus.log")));
        appender->setLayout(
            std::make_unique<log4cplus::PatternLayout>("%D{%H:%M:%S.%q} %i %t %-9p [%c] %m%n"));
        log4cplus::Logger made = log4cplus::Logger::getInstance("bench.file");
        made.addAppender(appender);
        made.setLogLevel(log4cplus::INFO_LOG_LEVEL);
        return made;
    }();
    return log;
}

void BM_Log4cplus_FileAppender(benchmark::State& state) {
    log4cplus::Logger& log = Log4cplusLogger();
    int value = 0;
    for (auto _ : state) LOG4CPLUS_INFO(log, "message " << ++value);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Log4cplus_FileAppender)->Threads(1)->Threads(4)->UseRealTime();

}  // namespace
