// One consumer thread taking commands from the connector's queue, side by side with a plain
// mutex and condition variable over a deque and with Boost.Asio's post onto an io_context:
// the push-to-pop wake-up of an idle consumer (one command, then an answer back) and the
// throughput of a burst of commands.
#include "connector/bl_command.h"

#include <benchmark/benchmark.h>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace {

using Orvex::BLCommand;

// Ends the consumer loops of ConnectorQueue and PlainQueue, which return on it before counting it.
// A measured command must therefore carry another code, as the samples do with 27.
constexpr int kStop = -1;
constexpr int kBurst = 1000;

BLCommand Sample(int code) {
    BLCommand command;
    command.code = code;
    command.s1 = L"5F8A3C21-0B7D-4E9A-8C11-2D3E4F5A6B7C";
    return command;
}

// The consumer's answer: how many commands it has taken, waited on by the producer.
class Done {
public:
    void Add() {
        // Release here pairs with the acquire loads in WaitFor, so the producer sees what the
        // consumer did before counting. One notify is enough, as only the producer thread waits.
        count_.fetch_add(1, std::memory_order_release);
        count_.notify_one();
    }
    void WaitFor(long target) {
        long now = count_.load(std::memory_order_acquire);
        while (now < target) {
            // Blocks only while the count still equals now, so an Add that falls between the load
            // and the wait is not missed. The loop is needed because a wake-up may come early:
            // with a target of 1000, a wake at 1 reloads and waits again.
            count_.wait(now, std::memory_order_acquire);
            now = count_.load(std::memory_order_acquire);
        }
    }

private:
    std::atomic<long> count_{0};
};

class ConnectorQueue {
public:
    // The thread may enter Run at once, so consumer_ has to stay the last member, built after the
    // queue and the counter it uses.
    ConnectorQueue() : consumer_([this] { Run(); }) {}
    ~ConnectorQueue() {
        // The stop command has to go in before the join, or Run would never return; a std::thread
        // destroyed while still joinable ends the process.
        queue_.Push(Sample(kStop), false);
        consumer_.join();
    }
    void Push(const BLCommand& command) { queue_.Push(command, false); }
    Done done;

private:
    void Run() {
        BLCommand command;
        for (;;) {
            if (!queue_.Pop(command)) continue;
            if (command.code == kStop) return;
            done.Add();
        }
    }
    Orvex::BLCommandQueue queue_;
    std::thread consumer_;
};

class PlainQueue {
public:
    PlainQueue() : consumer_([this] { Run(); }) {}
    ~PlainQueue() {
        Push(Sample(kStop));
        consumer_.join();
    }
    void Push(const BLCommand& command) {
        {
            std::scoped_lock lock(mutex_);
            commands_.push_back(command);
        }
        // Notifies after the lock is released, so the woken consumer does not at once block on the
        // mutex.
        ready_.notify_one();
    }
    Done done;

private:
    void Run() {
        for (;;) {
            BLCommand command;
            {
                std::unique_lock lock(mutex_);
                // The predicate covers both a command pushed before the wait began and a spurious
                // wake-up.
                ready_.wait(lock, [this] { return !commands_.empty(); });
                command = commands_.front();
                commands_.pop_front();
            }
            if (command.code == kStop) return;
            done.Add();
        }
    }
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<BLCommand> commands_;
    std::thread consumer_;
};

class AsioQueue {
public:
    AsioQueue()
        : guard_(boost::asio::make_work_guard(context_)), consumer_([this] { context_.run(); }) {}
    ~AsioQueue() {
        // The guard keeps run() from returning while the context is idle. Once it is reset, run()
        // returns after the handlers already posted, so no stop command is needed here.
        guard_.reset();
        consumer_.join();
    }
    void Push(const BLCommand& command) {
        // The handler holds its own copy of the command, as it may run after Push has returned.
        boost::asio::post(context_, [this, command] {
            benchmark::DoNotOptimize(command.code);
            done.Add();
        });
    }
    Done done;

private:
    boost::asio::io_context context_;
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> guard_;
    std::thread consumer_;
};

template <class Queue>
void WakeUp(benchmark::State& state) {
    Queue queue;
    const BLCommand command = Sample(27);
    long sent = 0;
    for (auto _ : state) {
        queue.Push(command);
        // The count is never reset, so the target grows with it: 1 in the first iteration, 2 in
        // the second.
        queue.done.WaitFor(++sent);
    }
    state.SetItemsProcessed(state.iterations());
}

template <class Queue>
void Burst(benchmark::State& state) {
    Queue queue;
    const BLCommand command = Sample(27);
    long sent = 0;
    for (auto _ : state) {
        for (int i = 0; i < kBurst; ++i) queue.Push(command);
        sent += kBurst;
        queue.done.WaitFor(sent);
    }
    state.SetItemsProcessed(state.iterations() * kBurst);
}

// Wall-clock time is used because the consumer works on another thread, which the CPU time of the
// benchmark thread would leave out.
BENCHMARK_TEMPLATE(WakeUp, ConnectorQueue)->Name("WakeUp/BLCommandQueue")->UseRealTime();
BENCHMARK_TEMPLATE(WakeUp, PlainQueue)->Name("WakeUp/MutexConditionDeque")->UseRealTime();
BENCHMARK_TEMPLATE(WakeUp, AsioQueue)->Name("WakeUp/AsioPost")->UseRealTime();
BENCHMARK_TEMPLATE(Burst, ConnectorQueue)->Name("Burst/BLCommandQueue")->UseRealTime();
BENCHMARK_TEMPLATE(Burst, PlainQueue)->Name("Burst/MutexConditionDeque")->UseRealTime();
BENCHMARK_TEMPLATE(Burst, AsioQueue)->Name("Burst/AsioPost")->UseRealTime();

}  // namespace
