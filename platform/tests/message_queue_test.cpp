// The message queue: retrieval order and filters, cross-thread sends (served while waiting, not
// hanging when the target ends), the posting limit and waits for messages, with real threads.
#include "window_test_support.h"

#include "kernel/last_error.h"
#include "kernel/owners.h"
#include "kernel/process.h"
#include "kernel/sync.h"
#include "kernel/thread.h"
#include "kernel/winerror.h"
#include "user/message.h"

#include <gtest/gtest.h>

#include <latch>
#include <thread>
#include <vector>

namespace {

using platform::unique_handle;
using platform::testing::MakeWindow;
using platform::testing::Recorder;
using platform::testing::RunMessageLoop;

// Numbers from WM_APP up are left to applications, so the system sends none of them by itself. A,
// B and C are consecutive so that a range such as B to C can be used as a filter.
constexpr UINT A = WM_APP + 1, B = WM_APP + 2, C = WM_APP + 3;
constexpr UINT S = WM_APP + 10;  // sent from another thread
constexpr UINT T = WM_APP + 20;  // thread message
// As a window filter, -1 selects messages posted to the thread itself, which belong to no window.
const HWND kThreadOnly = reinterpret_cast<HWND>(static_cast<LONG_PTR>(-1));

// Waits until a message sent from another thread is in the calling thread's queue.
void WaitForIncomingSend() {
    // There are no handles to wait for, so WAIT_OBJECT_0 here means input. MWMO_INPUTAVAILABLE
    // makes the wait end even if the send came in before it began. The wait does not serve the
    // send, which stays pending until the thread retrieves messages.
    ASSERT_EQ(
        MsgWaitForMultipleObjectsEx(0, nullptr, INFINITE, QS_SENDMESSAGE, MWMO_INPUTAVAILABLE),
        WAIT_OBJECT_0);
}

enum class Step { kPostA, kPostB, kPostC, kPostToOther, kPostThread, kQuit, kSend };
enum class Target { kAll, kWindow, kOther, kThreadOnly };

// One row of the table: the steps fill the queue, then one filter of window and number range reads
// it. A minimum and maximum of 0 set no limit on the number.
struct OrderCase {
    const char* name;
    std::vector<Step> steps;
    Target target;
    UINT min, max;
    std::vector<UINT> expected;  // served sends and retrieved messages, in order
};

class MessageOrder : public ::testing::TestWithParam<OrderCase> {};

// Each rule of the retrieval order and of the filters, from one queue filled by the steps.
TEST_P(MessageOrder, RetrievalFollowsTheRules) {
    const OrderCase& c = GetParam();
    // Sends are logged by the window procedure when they are served, and other messages when they
    // are retrieved. One shared log therefore shows the order between the two kinds.
    std::vector<UINT> log;
    Recorder recorder([&](HWND, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (message == S) log.push_back(S);
        return std::nullopt;
    });
    HWND window = MakeWindow(&recorder);
    // Both windows are made on this thread and so share its queue; the window filter alone tells
    // their messages apart.
    HWND other = MakeWindow(&recorder);
    ASSERT_TRUE(window && other);
    std::vector<std::thread> senders;
    for (Step step : c.steps) {
        switch (step) {
            case Step::kPostA:
                ASSERT_TRUE(PostMessageW(window, A, 0, 0));
                break;
            case Step::kPostB:
                ASSERT_TRUE(PostMessageW(window, B, 0, 0));
                break;
            case Step::kPostC:
                ASSERT_TRUE(PostMessageW(window, C, 0, 0));
                break;
            case Step::kPostToOther:
                ASSERT_TRUE(PostMessageW(other, C, 0, 0));
                break;
            case Step::kPostThread:
                ASSERT_TRUE(PostThreadMessageW(GetCurrentThreadId(), T, 0, 0));
                break;
            case Step::kQuit:
                PostQuitMessage(3);
                break;
            case Step::kSend:
                // The sender has to be a thread of its own, because SendMessageW blocks it until
                // this thread serves the send. Waiting afterwards makes sure the send is pending
                // before the next step or the retrieval.
                senders.emplace_back([window] { SendMessageW(window, S, 0, 0); });
                WaitForIncomingSend();
                break;
        }
    }
    const HWND filter = c.target == Target::kWindow       ? window
                        : c.target == Target::kOther      ? other
                        : c.target == Target::kThreadOnly ? kThreadOnly
                                                          : nullptr;
    MSG msg;
    // Pending sends are served inside PeekMessageW, even when it finds nothing to return. With a
    // posted A, a pending S and the range C to C, the call returns FALSE at once, yet the log
    // holds S.
    while (PeekMessageW(&msg, filter, c.min, c.max, PM_REMOVE)) {
        log.push_back(msg.message);
        if (msg.message == WM_QUIT) {
            EXPECT_EQ(msg.wParam, 3u);
        }
    }
    // Joining is possible only after the retrieval above has served the sends. Before it, the
    // senders would still be blocked and the join would hang.
    for (auto& sender : senders) sender.join();
    EXPECT_EQ(log, c.expected);
    // Empties what the filter left behind, such as A under the thread-only filter, so the next
    // case on this thread does not find it.
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
    DestroyWindow(window);
    DestroyWindow(other);
}

// Two rows show how WM_QUIT behaves. Requested after A but before B and T, it still comes last,
// since it waits for the posted messages. With the range B to B it is delivered although its
// number lies outside, and A is passed over.
INSTANTIATE_TEST_SUITE_P(
    Queue, MessageOrder,
    ::testing::Values(
        OrderCase{"PostedInOrder",
                  {Step::kPostA, Step::kPostB, Step::kPostC},
                  Target::kAll,
                  0,
                  0,
                  {A, B, C}},
        OrderCase{"SentBeforePosted",
                  {Step::kPostA, Step::kPostB, Step::kSend},
                  Target::kAll,
                  0,
                  0,
                  {S, A, B}},
        OrderCase{"QuitAfterEveryPosted",
                  {Step::kPostA, Step::kQuit, Step::kPostB, Step::kPostThread},
                  Target::kAll,
                  0,
                  0,
                  {A, B, T, WM_QUIT}},
        OrderCase{
            "QuitWhateverTheFilter", {Step::kQuit, Step::kPostA}, Target::kWindow, B, B, {WM_QUIT}},
        OrderCase{
            "RangeFilter", {Step::kPostA, Step::kPostB, Step::kPostC}, Target::kAll, B, C, {B, C}},
        OrderCase{"WindowFilter",
                  {Step::kPostA, Step::kPostToOther, Step::kPostThread},
                  Target::kOther,
                  0,
                  0,
                  {C}},
        OrderCase{"ThreadMessagesOnly",
                  {Step::kPostA, Step::kPostThread, Step::kPostB},
                  Target::kThreadOnly,
                  0,
                  0,
                  {T}},
        OrderCase{
            "SendsServedWhateverTheFilter", {Step::kPostA, Step::kSend}, Target::kAll, C, C, {S}}),
    [](const auto& info) { return std::string(info.param.name); });

// PM_NOREMOVE must leave the message (and WM_QUIT) for the next retrieval.
TEST(MessageQueue, PeekWithoutRemoveLeavesTheMessage) {
    Recorder recorder;
    HWND window = MakeWindow(&recorder);
    ASSERT_TRUE(PostMessageW(window, A, 11, 22));
    PostQuitMessage(5);
    MSG msg;
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(msg.message, A);
    // GetMessageW returns TRUE for an ordinary message and FALSE for WM_QUIT. In both cases it
    // fills in the structure, which is how the exit code 5 can be read below.
    ASSERT_EQ(GetMessageW(&msg, nullptr, 0, 0), TRUE);
    EXPECT_EQ(msg.hwnd, window);
    EXPECT_EQ(msg.message, A);
    EXPECT_EQ(msg.wParam, 11u);
    EXPECT_EQ(msg.lParam, 22);
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(msg.message, WM_QUIT);
    EXPECT_EQ(GetMessageW(&msg, nullptr, 0, 0), FALSE);
    EXPECT_EQ(msg.wParam, 5u);
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE)) << "quit taken once";
    DestroyWindow(window);
}

// Posting to nothing must fail cleanly and post nothing; so must retrieval with a bad filter.
TEST(MessageQueue, PostingToNoWindowFails) {
    Recorder recorder;
    HWND window = MakeWindow(&recorder);
    ASSERT_TRUE(DestroyWindow(window));
    const struct {
        const char* name;
        HWND target;
    } cases[] = {{"null", nullptr}, {"destroyed", window}, {"never made", MakeWindow(nullptr)}};
    // After this line none of the three handles names a live window, so the loop can expect the
    // same failure from each row.
    DestroyWindow(cases[2].target);
    for (const auto& c : cases) {
        SetLastError(0);
        EXPECT_FALSE(PostMessageW(c.target, A, 0, 0)) << c.name;
        EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE) << c.name;
        EXPECT_EQ(SendMessageW(c.target, A, 0, 0), 0) << c.name;
    }
    MSG msg;
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) << "nothing was posted";
    // Here -1 reports an error, and the call returns at once instead of waiting on an empty queue.
    // A loop that tests only for nonzero would take it for a message.
    EXPECT_EQ(GetMessageW(&msg, window, 0, 0), -1);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    // Built by hand, because the queue no longer gives out messages for a destroyed window.
    // Dispatching has to notice the dead handle by itself.
    msg = MSG{window, A, 0, 0, 0, {}, 0};
    EXPECT_EQ(DispatchMessageW(&msg), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

// A queue nobody reads must stop at the limit, and take messages again once one is read.
TEST(MessageQueue, PostingStopsAtTheLimit) {
    Recorder recorder;
    HWND window = MakeWindow(&recorder);
    // The running number goes into wParam so that the oldest message can be recognised later.
    // Nothing reads the queue here, so all 10,000 posts stay in it and the next one is refused.
    for (int i = 0; i < 10'000; ++i) ASSERT_TRUE(PostMessageW(window, A, i, 0)) << i;
    SetLastError(0);
    EXPECT_FALSE(PostMessageW(window, A, 0, 0));
    EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_QUOTA);
    // Messages to the thread count against the same limit as messages to its windows.
    EXPECT_FALSE(PostThreadMessageW(GetCurrentThreadId(), T, 0, 0));
    EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_QUOTA);
    MSG msg;
    // Reading one message frees one place. The remaining 9,999 and the newly posted B make 10,000
    // again, and B comes out last.
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 0u) << "the oldest first";
    EXPECT_TRUE(PostMessageW(window, B, 0, 0));
    int count = 0;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) ++count;
    EXPECT_EQ(count, 10'000);
    EXPECT_EQ(msg.message, B);
    DestroyWindow(window);
}

// Messages posted from one thread must all arrive in order at a loop on another.
TEST(MessageQueue, PostedAcrossThreadsArriveInOrder) {
    // Twice the limit of one queue, so the poster can run into a full queue and has to cope with
    // it.
    constexpr int kCount = 20'000;
    std::vector<WPARAM> received;
    HWND window = nullptr;
    // The window handle is written on the loop thread before the count-down and read here only
    // after the wait, so it needs no lock.
    std::latch ready(1);
    std::thread loop([&] {
        Recorder recorder([&](HWND, UINT message, WPARAM wparam, LPARAM) -> std::optional<LRESULT> {
            // This runs on the loop thread. The list is read on the test thread only after the
            // join, which orders the two accesses.
            if (message == A) received.push_back(wparam);
            if (message == B) PostQuitMessage(0);
            return std::nullopt;
        });
        window = MakeWindow(&recorder);
        ready.count_down();
        RunMessageLoop();
        DestroyWindow(window);
    });
    ready.wait();
    // A full queue refuses the post; the poster tries again once the loop has read some.
    const auto post = [&](UINT message, WPARAM wparam) {
        // Only a full queue is worth another try, since the loop will drain it. Any other error
        // would last, and retrying would never end, so it is reported to the caller.
        while (!PostMessageW(window, message, wparam, 0)) {
            if (GetLastError() != ERROR_NOT_ENOUGH_QUOTA) return false;
            std::this_thread::yield();
        }
        return true;
    };
    bool posted = true;
    for (int i = 0; i < kCount && posted; ++i) posted = post(A, static_cast<WPARAM>(i));
    posted = posted && post(B, 0);
    // If a post failed, B never arrives to end the loop. WM_QUIT to the thread takes its place, or
    // the join below would hang.
    if (!posted) PostThreadMessageW(GetWindowThreadProcessId(window, nullptr), WM_QUIT, 0, 0);
    loop.join();
    // Checked only after the join: a failing ASSERT returns at once, and destroying a thread that
    // can still be joined ends the whole process.
    ASSERT_TRUE(posted);
    ASSERT_EQ(received.size(), static_cast<std::size_t>(kCount));
    for (int i = 0; i < kCount; ++i) ASSERT_EQ(received[i], static_cast<WPARAM>(i));
}

// A thread with a window and a loop: sends from other threads are served there.
class LoopThread {
public:
    // The window is made on the new thread, because a window's messages are served by the thread
    // that created it. The constructor returns only when the latch opens, so the window and thread
    // id are set before a caller can use them.
    explicit LoopThread(Recorder::Handler handler) : recorder_(std::move(handler)) {
        std::latch ready(1);
        thread_ = std::thread([&] {
            window_ = MakeWindow(&recorder_);
            id_ = GetCurrentThreadId();
            ready.count_down();
            RunMessageLoop();
            DestroyWindow(window_);
        });
        ready.wait();
    }
    // WM_QUIT ends the loop, and the thread then destroys its window itself, as only the creating
    // thread may. The join comes before the members are destroyed, so the recorder outlives its
    // use by the window.
    ~LoopThread() {
        PostThreadMessageW(id_, WM_QUIT, 0, 0);
        thread_.join();
    }
    HWND window() const { return window_; }

private:
    Recorder recorder_;
    HWND window_ = nullptr;
    DWORD id_ = 0;
    std::thread thread_;
};

// The answer depends on wparam, so a correct result shows that the argument reached the other
// thread and the reply came back.
LRESULT Doubling(UINT message, WPARAM wparam) {
    return message == A ? static_cast<LRESULT>(wparam * 2) : 0;
}

// A send to another thread's window gives that procedure's result, computed on that thread.
TEST(SendMessage, AcrossThreadsRunsOnTheWindowsThread) {
    // A plain variable is enough: the loop thread writes it while serving the send, and it is read
    // only after SendMessageW has returned.
    DWORD served_on = 0;
    LoopThread loop([&](HWND, UINT message, WPARAM wparam, LPARAM) -> std::optional<LRESULT> {
        if (message != A) return std::nullopt;
        served_on = GetCurrentThreadId();
        return Doubling(message, wparam);
    });
    EXPECT_EQ(SendMessageW(loop.window(), A, 21, 0), 42);
    DWORD window_thread = GetWindowThreadProcessId(loop.window(), nullptr);
    EXPECT_EQ(served_on, window_thread);
    EXPECT_NE(served_on, GetCurrentThreadId());
}

// While a sender waits it must serve sends to itself: the receiver sending back would deadlock.
TEST(SendMessage, SenderServesSendsWhileItWaits) {
    Recorder recorder([](HWND, UINT message, WPARAM wparam, LPARAM) -> std::optional<LRESULT> {
        if (message == B) return static_cast<LRESULT>(wparam + 1);
        return std::nullopt;
    });
    // Made on the test thread, so sends to it can be served only there, while that thread is
    // itself waiting inside SendMessageW.
    HWND mine = MakeWindow(&recorder);
    LoopThread loop([&](HWND, UINT message, WPARAM wparam, LPARAM) -> std::optional<LRESULT> {
        if (message == A) return SendMessageW(mine, B, wparam, 0) * 10;
        return std::nullopt;
    });
    // The 4 goes to the loop thread, which sends it back as B. The waiting test thread answers 4 +
    // 1 = 5, and the loop thread returns 5 * 10 = 50.
    EXPECT_EQ(SendMessageW(loop.window(), A, 4, 0), 50);
    DestroyWindow(mine);
}

// Two threads sending to each other at the same moment, many times, must all complete.
TEST(SendMessage, TwoThreadsSendingToEachOtherAtOnce) {
    constexpr int kRounds = 300;
    HWND windows[2] = {};
    // Manual-reset events stay set, so it does not matter whether a side finishes before or after
    // the other starts to wait for it.
    const unique_handle done[2] = {unique_handle(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
                                   unique_handle(CreateEventW(nullptr, TRUE, FALSE, nullptr))};
    std::latch made(2);
    LRESULT sums[2] = {};
    // The body of both threads; self picks its own window, event and sum, and 1 - self those of
    // the other. Each array element is written by one thread.
    const auto side = [&](int self) {
        Recorder recorder([](HWND, UINT message, WPARAM wparam, LPARAM) -> std::optional<LRESULT> {
            if (message == A) return Doubling(message, wparam);
            return std::nullopt;
        });
        windows[self] = MakeWindow(&recorder);
        // Both windows must exist before either side sends, since each reads the handle that the
        // other has stored.
        made.arrive_and_wait();
        for (int i = 0; i < kRounds; ++i) sums[self] += SendMessageW(windows[1 - self], A, i, 0);
        SetEvent(done[self].get());
        // Serve the other side until it is done too.
        HANDLE other = done[1 - self].get();
        // WAIT_OBJECT_0 means the other side has finished its rounds, so no more of its sends can
        // come and the window may go. Another result means input, and the peek below serves
        // pending sends while it empties the queue.
        while (MsgWaitForMultipleObjects(1, &other, FALSE, INFINITE, QS_ALLINPUT) !=
               WAIT_OBJECT_0) {
            MSG msg;
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
        }
        DestroyWindow(windows[self]);
    };
    std::thread first(side, 0);
    std::thread second(side, 1);
    first.join();
    second.join();
    // Each reply is 2 * i, so the sum over 0 to 299 is 2 * (300 * 299 / 2) = 300 * 299 = 89,700.
    const LRESULT expected = static_cast<LRESULT>(kRounds) * (kRounds - 1);
    EXPECT_EQ(sums[0], expected);
    EXPECT_EQ(sums[1], expected);
}

struct EndingCase {
    const char* name;
    bool kernel_thread;  // CreateThread, or a thread the layer did not make
};

class SendToEndingThread : public ::testing::TestWithParam<EndingCase> {};

// A send pending while its target thread ends must return 0 rather than hang; the thread's
// windows and queue must be gone afterwards.
TEST_P(SendToEndingThread, ReturnsZeroAndTheWindowIsGone) {
    // The thread fills in the window and its id before it sets the event. The test reads them only
    // after waiting for that event.
    struct Shared {
        HWND window = nullptr;
        DWORD thread = 0;
        unique_handle made{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    } shared;
    // With no captures, the same function can be given both to CreateThread and to std::thread.
    const auto body = [](LPVOID parameter) -> DWORD {
        auto& s = *static_cast<Shared*>(parameter);
        // Static so that it outlives the function: the window still exists when the body returns,
        // and it was given the recorder's address.
        static Recorder recorder;
        s.window = MakeWindow(&recorder);
        s.thread = GetCurrentThreadId();
        SetEvent(s.made.get());
        // Wait for the send to arrive, then end without serving it.
        WaitForIncomingSend();
        return 0;
    };
    unique_handle kernel_thread;
    std::thread plain_thread;
    if (GetParam().kernel_thread) {
        kernel_thread.reset(CreateThread(nullptr, 0, body, &shared, 0, nullptr));
    } else {
        plain_thread = std::thread(body, &shared);
    }
    ASSERT_EQ(WaitForSingleObject(shared.made.get(), INFINITE), WAIT_OBJECT_0);
    // Blocks until the target ends, because the target never retrieves messages. The 0 comes from
    // the thread's end, not from its window procedure.
    EXPECT_EQ(SendMessageW(shared.window, A, 1, 0), 0);
    // The end of the thread is awaited before the checks below, so its windows and queue are
    // looked for only once it has finished.
    if (plain_thread.joinable()) plain_thread.join();
    if (kernel_thread) {
        ASSERT_EQ(WaitForSingleObject(kernel_thread.get(), INFINITE), WAIT_OBJECT_0);
    }
    EXPECT_FALSE(IsWindow(shared.window));
    SetLastError(0);
    EXPECT_FALSE(PostMessageW(shared.window, A, 0, 0));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    EXPECT_FALSE(PostThreadMessageW(shared.thread, T, 0, 0));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_THREAD_ID);
}

INSTANTIATE_TEST_SUITE_P(Threads, SendToEndingThread,
                         ::testing::Values(EndingCase{"KernelThread", true},
                                           EndingCase{"PlainThread", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A wait for objects and messages ends on whichever comes; input already looked at counts only
// with MWMO_INPUTAVAILABLE.
TEST(MsgWait, EndsOnObjectsOrInput) {
    Recorder recorder;
    HWND window = MakeWindow(&recorder);
    const unique_handle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    HANDLE handles[] = {event.get()};
    MSG msg;
    PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);  // what came before is looked at
    EXPECT_EQ(MsgWaitForMultipleObjects(1, handles, FALSE, 0, QS_ALLINPUT), WAIT_TIMEOUT);

    // Joining the poster at once guarantees that the message is in the queue before the wait
    // begins.
    std::thread([&] { PostMessageW(window, A, 0, 0); }).join();
    // Input is reported as the index after the last handle. With one handle that is WAIT_OBJECT_0
    // + 1, while WAIT_OBJECT_0 stands for the event.
    EXPECT_EQ(MsgWaitForMultipleObjects(1, handles, FALSE, INFINITE, QS_ALLINPUT),
              WAIT_OBJECT_0 + 1);
    EXPECT_EQ(MsgWaitForMultipleObjects(1, handles, FALSE, 0, QS_TIMER), WAIT_TIMEOUT)
        << "not a kind of input the wait asked for";
    // Peeking without removal leaves the message but marks it as seen. The plain wait then times
    // out, while the one with MWMO_INPUTAVAILABLE still reports the message.
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(MsgWaitForMultipleObjects(1, handles, FALSE, 0, QS_ALLINPUT), WAIT_TIMEOUT)
        << "the message was looked at";
    EXPECT_EQ(MsgWaitForMultipleObjectsEx(1, handles, 0, QS_ALLINPUT, MWMO_INPUTAVAILABLE),
              WAIT_OBJECT_0 + 1);

    std::thread([&] { SetEvent(event.get()); }).join();
    EXPECT_EQ(MsgWaitForMultipleObjects(1, handles, FALSE, INFINITE, QS_ALLINPUT), WAIT_OBJECT_0);
    // One place is kept for the input, so at most MAXIMUM_WAIT_OBJECTS - 1 handles are allowed,
    // and the full number is refused.
    EXPECT_EQ(MsgWaitForMultipleObjects(MAXIMUM_WAIT_OBJECTS, handles, FALSE, 0, QS_ALLINPUT),
              WAIT_FAILED);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
    DestroyWindow(window);
}

// Waiting for a worker while dispatching what it posts: every message arrives, and the wait
// ends on the worker's handle.
TEST(MsgWait, PumpsUntilAWorkerEnds) {
    int dispatched = 0;
    Recorder recorder([&](HWND, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
        // The handler runs on this thread, inside DispatchMessageW, so the counter needs no lock
        // although the posts come from the worker.
        if (message == A) ++dispatched;
        return std::nullopt;
    });
    HWND window = MakeWindow(&recorder);
    const auto worker = [](LPVOID parameter) -> DWORD {
        // The 500 posts stay far below the queue's limit of 10,000, so the worker needs no retry
        // even if nothing is read meanwhile.
        for (int i = 0; i < 500; ++i) PostMessageW(static_cast<HWND>(parameter), A, 0, 0);
        return 0;
    };
    const unique_handle thread(CreateThread(nullptr, 0, worker, window, 0, nullptr));
    HANDLE handles[] = {thread.get()};
    for (;;) {
        const DWORD result = MsgWaitForMultipleObjects(1, handles, FALSE, INFINITE, QS_ALLINPUT);
        if (result == WAIT_OBJECT_0) break;
        ASSERT_EQ(result, WAIT_OBJECT_0 + 1);
        // The queue has to be emptied completely each time. A message that was seen but left there
        // would not end the next wait.
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    }
    // The worker may end while messages are still queued, and the wait then reports the handle
    // first. Without this last pass those messages would be missing from the count.
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    EXPECT_EQ(dispatched, 500);
    DestroyWindow(window);
}

// Registered messages: one number per name whatever its case, in the registered range.
TEST(RegisterWindowMessage, OneNumberPerName) {
    // Registered messages get numbers from 0xC000 to 0xFFFF, above the WM_APP range, so they
    // cannot collide with constants such as A or S.
    const UINT first = RegisterWindowMessageW(L"Queue.Test.Message");
    EXPECT_GE(first, 0xC000u);
    EXPECT_LE(first, 0xFFFFu);
    EXPECT_EQ(RegisterWindowMessageW(L"queue.test.MESSAGE"), first);
    UINT other = 0;
    // Asking from another thread shows that the names are not kept per thread. The join makes the
    // result ready to read.
    std::thread([&] { other = RegisterWindowMessageW(L"Queue.Test.Message"); }).join();
    EXPECT_EQ(other, first) << "process-wide";
    EXPECT_NE(RegisterWindowMessageW(L"Queue.Test.Other"), first);
    // An empty or null name gets no number; 0 reports the failure, as it lies outside the
    // registered range.
    EXPECT_EQ(RegisterWindowMessageW(L""), 0u);
    EXPECT_EQ(RegisterWindowMessageW(nullptr), 0u);
}

}  // namespace
