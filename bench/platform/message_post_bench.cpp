// Passing messages between two threads: PostMessageW to a window served by GetMessageW and
// DispatchMessageW, beside a plain mutex and condition-variable queue and Boost.Asio's
// io_context post. Throughput: each iteration posts a batch one way and waits until the
// receiver has taken all of it (so the receiver's work is timed too and no queue grows past a
// batch); latency: the round trip of one message and its reply.
#include "kernel/last_error.h"
#include "kernel/winerror.h"
#include "user/message.h"
#include "user/window.h"

#include <benchmark/benchmark.h>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <latch>
#include <mutex>
#include <thread>

namespace {

// Measures how fast messages pass from the benchmark's thread to a second one, over three kinds of
// queue. In the throughput runs the receiver adds to an atomic counter, and the sender waits after
// each batch until the counter reaches the total posted. In the latency runs the receiver answers
// each message, and the sender takes the answer before it sends the next. Each run starts its own
// receiver thread and, once the timed loop is over, stops and joins it.
constexpr UINT kWork = WM_APP + 1;
constexpr UINT kReply = WM_APP + 2;
constexpr UINT kStop = WM_APP + 3;
constexpr long long kBatch = 1000;

// Waits until the receiver has counted everything posted.
void WaitForReceiver(const std::atomic<long long>& received, long long posted) {
    while (received.load(std::memory_order_acquire) < posted) std::this_thread::yield();
}

// Counts across runs, so the throughput run sets it to 0 before it starts; its posted total also
// begins at 0.
std::atomic<long long> g_received{0};
// Set before the first kReply is posted, since the receiving thread reads it when it answers.
HWND g_reply_to = nullptr;

LRESULT Receiver(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case kWork:
            // The release pairs with the acquire load in WaitForReceiver.
            g_received.fetch_add(1, std::memory_order_release);
            return 0;
        case kReply:
            PostMessageW(g_reply_to, kReply, wparam, 0);
            return 0;
        case kStop:
            PostQuitMessage(0);
            return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

// A window belongs to the thread that creates it, and its messages go to that thread's queue. The
// receiving thread must therefore call this itself.
HWND MakeWindow() {
    static const ATOM atom = [] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = &Receiver;
        wc.lpszClassName = L"MessagePostBench";
        return RegisterClassExW(&wc);
    }();
    return CreateWindowExW(0, MAKEINTATOM(atom), nullptr, 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                           nullptr, nullptr);
}

// A thread with a message-only window and a message loop.
class LoopThread {
public:
    LoopThread() {
        // Holds the constructor back until window_ is set. Otherwise window() could return null,
        // and a message posted to a null window goes to the calling thread's own queue.
        std::latch ready(1);
        thread_ = std::thread([&] {
            window_ = MakeWindow();
            ready.count_down();
            // GetMessageW returns 0 when it takes the quit message that kStop leads to, which ends
            // the loop.
            MSG msg;
            while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
            // Only the thread that created a window may destroy it, so this is done here and not
            // in the destructor.
            DestroyWindow(window_);
        });
        ready.wait();
    }
    ~LoopThread() {
        PostMessageW(window_, kStop, 0, 0);
        thread_.join();
    }
    HWND window() const { return window_; }

private:
    std::thread thread_;
    HWND window_ = nullptr;
};

// Posts, waiting while the receiver's queue is at its limit.
void Post(HWND window, UINT message, WPARAM wparam) {
    // A full queue is expected, so the post is tried again after giving the receiver a chance to
    // run. Any other error ends the program, as the count would never be reached.
    while (!PostMessageW(window, message, wparam, 0)) {
        if (GetLastError() != ERROR_NOT_ENOUGH_QUOTA) std::abort();
        std::this_thread::yield();
    }
}

void Throughput_PostMessageW(benchmark::State& state) {
    g_received = 0;
    LoopThread loop;
    long long posted = 0;
    for (auto _ : state) {
        for (long long i = 0; i < kBatch; ++i) Post(loop.window(), kWork, static_cast<WPARAM>(i));
        posted += kBatch;
        WaitForReceiver(g_received, posted);
    }
    state.SetItemsProcessed(posted);
}

void Latency_PostMessageW(benchmark::State& state) {
    LoopThread loop;
    g_reply_to = MakeWindow();
    MSG msg;
    for (auto _ : state) {
        Post(loop.window(), kReply, 1);
        // Takes only kReply messages for the reply window, and blocks until one is there.
        while (GetMessageW(&msg, g_reply_to, kReply, kReply) <= 0) {
        }
    }
    DestroyWindow(g_reply_to);
    state.SetItemsProcessed(state.iterations());
}

// The queue a user would otherwise write: a deque under a mutex, a condition variable to wake.
struct Message {
    HWND hwnd;
    UINT message;
    WPARAM wparam;
    LPARAM lparam;
};

class PlainQueue {
public:
    void Push(const Message& message) {
        {
            std::scoped_lock lock(mutex_);
            messages_.push_back(message);
        }
        // Notifies after the lock is released, so the woken thread does not run straight into a
        // held mutex.
        ready_.notify_one();
    }
    Message Pop() {
        std::unique_lock lock(mutex_);
        // The condition covers both a message pushed before the wait began and a wakeup without a
        // message.
        ready_.wait(lock, [&] { return !messages_.empty(); });
        const Message message = messages_.front();
        messages_.pop_front();
        return message;
    }

private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<Message> messages_;
};

void Throughput_MutexCondvarQueue(benchmark::State& state) {
    PlainQueue queue;
    std::atomic<long long> received{0};
    std::thread receiver([&] {
        for (;;) {
            const Message message = queue.Pop();
            if (message.message == kStop) return;
            received.fetch_add(1, std::memory_order_release);
        }
    });
    long long posted = 0;
    for (auto _ : state) {
        for (long long i = 0; i < kBatch; ++i) {
            queue.Push({nullptr, kWork, static_cast<WPARAM>(i), 0});
        }
        posted += kBatch;
        WaitForReceiver(received, posted);
    }
    // Messages come out in the order they went in, so the stop comes after all the work. It is not
    // counted.
    queue.Push({nullptr, kStop, 0, 0});
    receiver.join();
    state.SetItemsProcessed(posted);
}

void Latency_MutexCondvarQueue(benchmark::State& state) {
    PlainQueue requests;
    PlainQueue replies;
    std::thread receiver([&] {
        for (;;) {
            const Message message = requests.Pop();
            if (message.message == kStop) return;
            replies.Push({nullptr, kReply, message.wparam, 0});
        }
    });
    for (auto _ : state) {
        requests.Push({nullptr, kReply, 1, 0});
        benchmark::DoNotOptimize(replies.Pop());
    }
    requests.Push({nullptr, kStop, 0, 0});
    receiver.join();
    state.SetItemsProcessed(state.iterations());
}

void Throughput_AsioPost(benchmark::State& state) {
    boost::asio::io_context context;
    // Without the guard, run() would return as soon as the context had nothing to do, perhaps
    // before the first post.
    auto work = boost::asio::make_work_guard(context);
    std::thread receiver([&] { context.run(); });
    std::atomic<long long> received{0};
    long long posted = 0;
    for (auto _ : state) {
        for (long long i = 0; i < kBatch; ++i) {
            boost::asio::post(context,
                              [&received] { received.fetch_add(1, std::memory_order_release); });
        }
        posted += kBatch;
        WaitForReceiver(received, posted);
    }
    // Lets run() return once the remaining handlers are done; joining before this would wait for
    // ever.
    work.reset();
    receiver.join();
    state.SetItemsProcessed(posted);
}

void Latency_AsioPost(benchmark::State& state) {
    boost::asio::io_context remote;
    boost::asio::io_context local;
    auto remote_work = boost::asio::make_work_guard(remote);
    // Keeps run_one() waiting while the reply is on its way. With no work outstanding it would
    // return at once and leave the context stopped.
    auto local_work = boost::asio::make_work_guard(local);
    std::thread receiver([&] { remote.run(); });
    for (auto _ : state) {
        // The outer handler runs on the receiver's thread and posts an empty one back, which
        // run_one() then runs here.
        boost::asio::post(remote, [&local] { boost::asio::post(local, [] {}); });
        local.run_one();
    }
    remote_work.reset();
    receiver.join();
    state.SetItemsProcessed(state.iterations());
}

}  // namespace

// Wall-clock time is used throughout, because the CPU time of the benchmark's own thread would
// leave out the receiver's work and the waiting.
BENCHMARK(Throughput_PostMessageW)->UseRealTime();
BENCHMARK(Throughput_MutexCondvarQueue)->UseRealTime();
BENCHMARK(Throughput_AsioPost)->UseRealTime();
BENCHMARK(Latency_PostMessageW)->UseRealTime();
BENCHMARK(Latency_MutexCondvarQueue)->UseRealTime();
BENCHMARK(Latency_AsioPost)->UseRealTime();
