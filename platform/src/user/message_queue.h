// The message queue of one thread: posted messages, messages sent from other threads, the quit
// request and the thread's timers. Any thread posts and sends to it; only its own thread takes
// messages out, serves sends and waits on it.
#pragma once

#include "kernel/types.h"
#include "kernel/waitable.h"
#include "user/message.h"
#include "user/timer.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

namespace platform::detail {

// The most posted messages one queue holds.
inline constexpr std::size_t kPostedMessageLimit = 10'000;

class MessageQueue;

// The lock of a queue's posted messages: spins reading while it is held, as posters and the owner
// hold it only for a few instructions, then sleeps on a futex. 0 free, 1 held, 2 held with
// sleepers.
class PostLock {
public:
    void lock() noexcept;
    bool try_lock() noexcept {
        int expected = 0;
        return state_.compare_exchange_strong(expected, 1, std::memory_order_acquire,
                                              std::memory_order_relaxed);
    }
    void unlock() noexcept {
        if (state_.exchange(0, std::memory_order_release) == 2) state_.notify_one();
    }

private:
    std::atomic<int> state_{0};
};

// A message sent from another thread; done and result are under the sender's queue lock.
struct SentMessage {
    HWND hwnd;
    UINT message;
    WPARAM wparam;
    LPARAM lparam;
    std::shared_ptr<MessageQueue> sender;
    LRESULT result = 0;
    bool done = false;
};

// Which messages a retrieval takes.
struct MessageFilter {
    HWND hwnd;  // null: all; (HWND)-1: thread messages only
    UINT min;
    UINT max;

    bool Matches(HWND target, UINT message) const;
};

class MessageQueue : public std::enable_shared_from_this<MessageQueue> {
public:
    explicit MessageQueue(DWORD thread);
    MessageQueue(const MessageQueue&) = delete;
    MessageQueue& operator=(const MessageQueue&) = delete;

    DWORD thread() const { return thread_; }

    // Any thread. 0 or ERROR_NOT_ENOUGH_QUOTA, ERROR_INVALID_WINDOW_HANDLE (thread ended).
    DWORD Post(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
    // Any thread; false when the queue's thread has ended.
    bool PushSend(const std::shared_ptr<SentMessage>& sent);
    // Any thread: wake the owner so that it looks at its timers again.
    void Wake();
    // Any thread: input or paint of the window manager arrived (kinds as QS_ bits); the owner
    // looks again.
    void SignalExternal(DWORD kinds);

    // The owner: the next message by the retrieval order; false when none (and !wait).
    bool Retrieve(MSG* msg, const MessageFilter& filter, bool remove, bool wait);
    // The owner: sends a message to another thread's queue and waits for the result, serving
    // messages sent to this queue meanwhile.
    LRESULT SendAndWait(MessageQueue& target, HWND hwnd, UINT message, WPARAM wparam,
                        LPARAM lparam);
    void PostQuit(int exit_code);
    DWORD last_message_time() const { return last_message_time_; }

    // Timers (any thread).
    UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC callback);
    bool KillTimer(HWND hwnd, UINT_PTR id);
    void KillTimersOf(HWND hwnd);

    // The owner: what a wait for messages waits on, set up for the kinds and flags of the wait.
    std::shared_ptr<Waitable> BeginMessageWait(DWORD wake_mask, DWORD flags);
    void EndMessageWait();
    // The owner: milliseconds on the message clock of the next timer of the wake mask; 0 for
    // none.
    ULONGLONG NextTimerDue();
    // Whether input of the current wait's kinds is there; called under StateLock().
    bool HasWaitInput();

    // The queue's thread ended: fail what waits and drop what is queued.
    void Close();

private:
    struct Timer {
        HWND hwnd;
        UINT_PTR id;
        UINT elapse;
        TIMERPROC callback;
        ULONGLONG due;
        bool seen = false;  // due, and the owner looked at its queue since
    };

    // Under mutex_: serves one sent message when there is one (unlocking meanwhile).
    bool ServeOneSent(std::unique_lock<std::mutex>& lock);
    // Under mutex_: a due timer's message, if any.
    bool TakeTimer(MSG* msg, const MessageFilter& filter, bool remove);
    // Under mutex_: whether posted_ holds a message (locks post_lock_).
    bool HasPosted();
    // Posters, after a post: wakes the owner and a wait for messages when they sleep.
    void WakeAfterPost();
    // Under mutex_: the posted message (or WM_QUIT) to hand out, if any.
    bool TakeReady(MSG* msg, const MessageFilter& filter, bool remove);
    // The owner, without the lock: the first matching message of those already taken over.
    bool TakeFromTaken(MSG* msg, const MessageFilter& filter, bool remove);
    // Under mutex_: wakes the owner and a wait for messages.
    void WakeOwner(std::unique_lock<std::mutex>& lock);
    static void Complete(SentMessage& sent, LRESULT result);

    // What posters and the owner share, under mutex_. The owner sets the two waiting flags under
    // it; posters read them without it after their post, and take it only to wake a sleeper.
    const DWORD thread_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::atomic<bool> owner_waiting_{false};
    std::atomic<bool> message_waiting_{false};
    bool closed_ = false;
    std::deque<std::shared_ptr<SentMessage>> sent_;
    bool quit_ = false;
    int quit_code_ = 0;
    std::vector<Timer> timers_;
    DWORD changed_ = 0;      // kinds of input that arrived since the owner last looked
    bool external_ = false;  // the window manager has something the owner has not looked at
    DWORD wait_mask_ = 0;
    DWORD wait_flags_ = 0;
    std::shared_ptr<Waitable> signal_;

    // Posted messages, under post_lock_ alone, so that a post does not wait for the owner's other
    // work; the owner takes them over by swapping vectors. post_arrived_: posted since the owner
    // last looked.
    alignas(64) PostLock post_lock_;
    bool post_closed_ = false;
    bool post_arrived_ = false;
    std::vector<MSG> posted_;

    // Read without the lock; each on a cache line of its own, so that the poster's and the
    // owner's writes do not pull each other's lines away.
    alignas(64) std::atomic<bool> has_sent_{false};  // sent_ is not empty
    // How many of taken_ the posters count against the limit; brought up to date at each locked
    // look and every kPublishEvery messages between them.
    alignas(64) std::atomic<std::size_t> taken_count_{0};
    // Counts posts, so that an owner about to sleep can see one arrive without the lock.
    alignas(64) std::atomic<std::uint64_t> post_count_{0};
    // The owner watches post_count_ (a watch that misses a post only sleeps later, as the
    // owner looks at posted_ again before it sleeps).
    alignas(64) std::atomic<bool> watching_{false};

    // The owner's alone. taken_: posted messages taken over in one go, older than those in
    // posted_, so that the owner locks once per batch rather than per message.
    alignas(64) std::vector<MSG> taken_;
    std::size_t taken_head_ = 0;  // taken_ before it were handed out
    std::size_t unpublished_ = 0;
    DWORD last_message_time_ = 0;
};

// The calling thread's queue, made on first use.
MessageQueue& CurrentQueue();
// The queue of a thread; empty when it has none.
std::shared_ptr<MessageQueue> QueueOfThread(DWORD thread);

// Windows (window.cpp).

// What a thread needs to reach a window.
struct WindowRoute {
    std::shared_ptr<MessageQueue> queue;
    WNDPROC procedure = nullptr;
    bool destroying = false;
};

// Each purpose keeps its own cached route per thread.
enum class RoutePurpose { kPost = 0, kCall = 1 };

// The route to a window; null when it is not a window. The last route of each purpose is kept
// by the calling thread until the window table changes, so repeated posts and dispatches to one
// window take no lock of the table. Note: valid until the thread's next call for the purpose.
const WindowRoute* RouteOf(HWND hwnd, RoutePurpose purpose);

// The window's queue when it is a window; empty otherwise.
std::shared_ptr<MessageQueue> QueueOfWindow(HWND hwnd);
// Calls the window's procedure on the calling thread; 0 for a window that is gone.
LRESULT CallWindow(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
// Posts to the window's queue under the window table's lock; the Post result, or
// ERROR_INVALID_WINDOW_HANDLE.
DWORD PostToWindow(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
// Forgets the windows of a queue whose thread ended (no messages are sent).
void DropWindowsOf(const MessageQueue& queue);
// The id of a process-wide atom for the name (compared without regard to case); 0 for none.
ATOM AddAtomOf(LPCWSTR name);

}  // namespace platform::detail
