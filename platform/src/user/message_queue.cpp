// The per-thread message queue and the message functions over it. Lock order: the window
// table, then a queue; the wait functions' state lock, then a queue. No procedure is called and
// no other queue is locked while a queue is locked, except a sender's queue to complete a send.
#include "user/message_queue.h"

#include "kernel/last_error.h"
#include "kernel/process.h"
#include "kernel/sync.h"
#include "kernel/thread_exit.h"
#include "kernel/winerror.h"
#include "user/message.h"
#include "user/message_clock.h"
#include "user/timer.h"
#include "user/window_hooks.h"

#include <algorithm>
#include <atomic>
#include <limits>
#include <mutex>
#include <new>
#include <unordered_map>

namespace platform::detail {
namespace {

// Gives threads their message queues and builds posting, sending, timers and waiting on them.
// Posters append to posted_ under post_lock_; the owner moves that batch to taken_ and can then
// take from it without locking. Sends, timers, the quit flag and the wait state are guarded by
// mutex_. Retrieve serves sends first, then looks at posted messages, quit, window manager input
// and timers, and sleeps on wake_ if asked to wait. Whoever adds work changes the state first and
// wakes the owner afterwards. CurrentQueue makes a queue on first use; Close retires it at thread
// exit.
struct Registry {
    std::mutex lock;
    std::unordered_map<DWORD, std::shared_ptr<MessageQueue>> queues;
};

Registry& Queues() {
    static Registry* const registry = new Registry;  // never destroyed: threads outlive statics
    return *registry;
}

// What a wait for messages waits on besides its objects.
class QueueSignal final : public Waitable {
public:
    explicit QueueSignal(MessageQueue* queue) : queue_(queue) {}
    // Locks the queue's mutex_ through HasWaitInput. Code that wakes the waiters must therefore
    // let go of mutex_ before it takes the state lock.
    bool IsSignalled() const override { return queue_->HasWaitInput(); }
    bool Take() override { return false; }

private:
    MessageQueue* const queue_;  // owns this
};

// Does nothing on other processors; the spin loops are bounded by their counters and not by the
// time spent here.
void Pause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// How long an owner with nothing to do watches its queue before it sleeps, in pauses.
constexpr int kWatchBeforeSleep = 256;

// Locks a queue, first trying a while without sleeping: the poster and the receiver hold it only
// for a few instructions, and sleeping in the kernel for that costs far more.
std::unique_lock<std::mutex> LockSpinning(std::mutex& mutex) {
    for (int i = 0; i < 64; ++i) {
        if (mutex.try_lock()) return std::unique_lock<std::mutex>(mutex, std::adopt_lock);
        Pause();
    }
    return std::unique_lock<std::mutex>(mutex);
}

// As a window filter this selects messages posted to the thread itself, those with a null window.
const HWND kThreadMessagesOnly = reinterpret_cast<HWND>(static_cast<LONG_PTR>(-1));

// One counter serves all threads, so timers without a window get different ids even across queues.
std::atomic<UINT_PTR> g_next_thread_timer{0x7FF0};

}  // namespace

// Spins briefly, then sleeps. The exchange takes the lock if it returns 0; otherwise it leaves 2
// behind, and wait(2) sleeps until the state changes. A thread that gets the lock this way also
// leaves 2 in place, because others may still be asleep.
void PostLock::lock() noexcept {
    // Spinning reads leave the line with the holder, so its unlock does not miss.
    for (int i = 0; i < 128; ++i) {
        if (state_.load(std::memory_order_relaxed) == 0 && try_lock()) return;
        Pause();
    }
    while (state_.exchange(2, std::memory_order_acquire) != 0) state_.wait(2);
}

// A null window filter lets everything through, thread messages included, while a real window
// excludes them. Both bounds at 0 mean any message; otherwise both ends are included, so 0x100 to
// 0x109 accepts 0x109 but not 0x113.
bool MessageFilter::Matches(HWND target, UINT message) const {
    if (hwnd == kThreadMessagesOnly) {
        if (target != nullptr) return false;
    } else if (hwnd != nullptr && hwnd != target) {
        return false;
    }
    return (min == 0 && max == 0) || (message >= min && message <= max);
}

MessageQueue::MessageQueue(DWORD thread)
    : thread_(thread), signal_(std::make_shared<QueueSignal>(this)) {}

// Expects mutex_ to be held and returns with it released, so callers must finish their changes
// first. The flags are read under the lock. The unlock has to come before StateLock, since a
// waiter holds that lock while HasWaitInput asks for mutex_; the opposite order could deadlock.
void MessageQueue::WakeOwner(std::unique_lock<std::mutex>& lock) {
    const bool owner_waiting = owner_waiting_.load(std::memory_order_relaxed);
    const bool message_waiting = message_waiting_.load(std::memory_order_relaxed);
    lock.unlock();
    if (owner_waiting) wake_.notify_one();
    if (message_waiting) {
        std::scoped_lock state(StateLock());
        signal_->WakeWaiters();
    }
}

// Returns an error code and leaves setting the last error to the API functions. It stays off
// mutex_ unless the owner has to be woken, so posting does not compete with the owner's other
// work.
DWORD MessageQueue::Post(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    const auto time = static_cast<DWORD>(ClockNow());
    {
        std::scoped_lock lock(post_lock_);
        if (post_closed_) return hwnd ? ERROR_INVALID_WINDOW_HANDLE : ERROR_INVALID_THREAD_ID;
        // The limit covers messages the owner has taken over but not yet handed out. taken_count_
        // may lag behind removals, so a post can be refused slightly early.
        if (posted_.size() + taken_count_.load(std::memory_order_relaxed) >= kPostedMessageLimit) {
            return ERROR_NOT_ENOUGH_QUOTA;
        }
        posted_.push_back(MSG{hwnd, message, wparam, lparam, time, {}, 0});
        post_arrived_ = true;
        // Only a watching owner reads the count; leaving it alone otherwise keeps its line here.
        if (watching_.load(std::memory_order_relaxed)) {
            // A plain load and store are enough for the increment because post_lock_ admits one
            // writer at a time. The release pairs with the acquire load in Retrieve's watch loop.
            post_count_.store(post_count_.load(std::memory_order_relaxed) + 1,
                              std::memory_order_release);
        }
    }
    WakeAfterPost();
    return ERROR_SUCCESS;
}

void MessageQueue::WakeAfterPost() {
    // The owner sets a flag before it looks at posted_ a last time under post_lock_, so either
    // it sees this post or this sees its flag; the sleeper holds mutex_ until it waits.
    if (owner_waiting_.load()) {
        { std::scoped_lock lock(mutex_); }
        wake_.notify_one();
    }
    if (message_waiting_.load()) {
        std::scoped_lock state(StateLock());
        signal_->WakeWaiters();
    }
}

bool MessageQueue::HasPosted() {
    std::scoped_lock lock(post_lock_);
    return !posted_.empty();
}

// Returns false once the queue is closed, so that the sender does not wait for an answer nobody
// will give. has_sent_ mirrors whether sent_ is non-empty, which lets Retrieve check for sends
// without taking mutex_.
bool MessageQueue::PushSend(const std::shared_ptr<SentMessage>& sent) {
    std::unique_lock lock(mutex_);
    if (closed_) return false;
    sent_.push_back(sent);
    has_sent_.store(true, std::memory_order_release);
    changed_ |= QS_SENDMESSAGE;
    WakeOwner(lock);
    return true;
}

// Changes no state: a sleeping owner just runs its loop again and finds, for example, timers that
// became due when the virtual clock moved.
void MessageQueue::Wake() {
    std::unique_lock lock(mutex_);
    WakeOwner(lock);
}

// Leaves external_ set until Retrieve next asks the window manager, which keeps the owner from
// going to sleep on input that arrived in between.
void MessageQueue::SignalExternal(DWORD kinds) {
    std::unique_lock lock(mutex_);
    external_ = true;
    changed_ |= kinds;
    WakeOwner(lock);
}

// Sets result and done under the sender's mutex_, so the sender cannot test done, miss the
// notification and sleep on. The caller must not hold its own queue's lock, or two threads
// completing each other's sends could deadlock.
void MessageQueue::Complete(SentMessage& sent, LRESULT result) {
    MessageQueue& sender = *sent.sender;
    {
        std::scoped_lock lock(sender.mutex_);
        sent.result = result;
        sent.done = true;
    }
    sender.wake_.notify_one();
}

// Enters and returns with the lock held but drops it while the window procedure runs. That
// procedure may post, send or set timers, so after a true result the caller must look at the whole
// queue again.
bool MessageQueue::ServeOneSent(std::unique_lock<std::mutex>& lock) {
    if (sent_.empty()) return false;
    auto sent = std::move(sent_.front());
    sent_.pop_front();
    has_sent_.store(!sent_.empty(), std::memory_order_release);
    lock.unlock();
    {
        // Completes the send even when the procedure ends the thread; before this queue is
        // locked again, since completing locks the sender's queue.
        struct Completion {
            SentMessage& sent;
            // The value the sender gets if the procedure never returns normally.
            LRESULT result = 0;
            ~Completion() { Complete(sent, result); }
        } completion{*sent};
        completion.result = CallWindow(sent->hwnd, sent->message, sent->wparam, sent->lparam);
    }
    lock.lock();
    return true;
}

// The live messages run from taken_head_ to the end. Removing the first just moves the head, while
// a filtered match further back is erased. With A, B, C and head 0, taking A gives head 1; taking
// C then leaves two entries with head 1; taking B makes the head equal the size, and both are
// reset.
bool MessageQueue::TakeFromTaken(MSG* msg, const MessageFilter& filter, bool remove) {
    const auto first = taken_.begin() + static_cast<std::ptrdiff_t>(taken_head_);
    const auto found = std::find_if(
        first, taken_.end(), [&](const MSG& m) { return filter.Matches(m.hwnd, m.message); });
    if (found == taken_.end()) return false;
    *msg = *found;
    if (!remove) return true;
    if (found == first) {
        ++taken_head_;
    } else {
        taken_.erase(found);
    }
    if (taken_head_ == taken_.size()) {
        taken_.clear();
        taken_head_ = 0;
    }
    constexpr std::size_t kPublishEvery = 64;
    // Posters read this count, so it is stored once per 64 removals to spare the shared cache
    // line. From a published 200, the next 63 removals still show 200 and the 64th shows 136.
    if (++unpublished_ == kPublishEvery || taken_.empty()) {
        taken_count_.store(taken_.size() - taken_head_, std::memory_order_relaxed);
        unpublished_ = 0;
    }
    return true;
}

bool MessageQueue::TakeReady(MSG* msg, const MessageFilter& filter, bool remove) {
    // Everything posted so far joins the taken messages, in order.
    {
        // A vector grown far past the usual batch is given back rather than kept.
        constexpr std::size_t kKeptCapacity = 1024;
        std::scoped_lock lock(post_lock_);
        // Everything posted so far now counts as seen, even messages the filter is about to skip;
        // HasWaitInput relies on this.
        post_arrived_ = false;
        if (!posted_.empty()) {
            // An empty taken_ implies taken_head_ is 0, so the swap needs no adjustment. It moves
            // the batch without copying while posters are locked out, and hands them the old
            // buffer to fill again.
            if (taken_.empty()) {
                taken_.swap(posted_);
                if (posted_.capacity() > kKeptCapacity) std::vector<MSG>().swap(posted_);
            } else {
                taken_.insert(taken_.end(), posted_.begin(), posted_.end());
                posted_.clear();
            }
        }
        taken_count_.store(taken_.size() - taken_head_, std::memory_order_relaxed);
    }
    const bool found = TakeFromTaken(msg, filter, remove);
    taken_count_.store(taken_.size() - taken_head_, std::memory_order_relaxed);
    unpublished_ = 0;
    if (found) return true;
    // Quit is a flag and not a queued message, so it appears once no posted message matches. The
    // filter is not applied to it, and a peek without removal leaves it set.
    if (quit_) {
        *msg = MSG{
            nullptr, WM_QUIT, static_cast<WPARAM>(quit_code_), 0, static_cast<DWORD>(ClockNow()),
            {},      0};
        if (remove) quit_ = false;
        return true;
    }
    return false;
}

// Chooses the matching timer that has been due longest, and on a tie the one earlier in the list.
// WM_TIMER messages are made here on demand and never stored in the queue.
bool MessageQueue::TakeTimer(MSG* msg, const MessageFilter& filter, bool remove) {
    if (timers_.empty()) return false;
    const ULONGLONG now = ClockNow();
    Timer* due = nullptr;
    for (Timer& timer : timers_) {
        if (timer.due <= now && filter.Matches(timer.hwnd, WM_TIMER) &&
            (due == nullptr || timer.due < due->due)) {
            due = &timer;
        }
    }
    if (due == nullptr) return false;
    *msg = MSG{due->hwnd,
               WM_TIMER,
               due->id,
               reinterpret_cast<LPARAM>(due->callback),
               static_cast<DWORD>(now),
               {},
               0};
    // One message for however many periods have passed.
    if (remove) {
        // The next period counts from now: with a period of 100, due at 1000 and taken at 1350,
        // the timer is next due at 1450, and the missed periods are dropped.
        due->due = now + due->elapse;
        due->seen = false;
    }
    return true;
}

// Returns false only when wait is false and nothing matches. Sends are served on the way, so
// window procedures can run even during a peek that finds nothing.
bool MessageQueue::Retrieve(MSG* msg, const MessageFilter& filter, bool remove, bool wait) {
    // Messages already taken over come first unless a send is waiting; what arrived since the
    // last locked look stays unseen, as it should for a later wait for new input.
    if (!has_sent_.load(std::memory_order_acquire) && TakeFromTaken(msg, filter, remove)) {
        last_message_time_ = msg->time;
        return true;
    }
    auto lock = LockSpinning(mutex_);
    bool watched = false;
    for (;;) {
        // This pass looks at everything, so earlier changes count as seen. Whatever arrives while
        // the lock is released below sets its bit again.
        changed_ = 0;
        if (!timers_.empty()) {
            const ULONGLONG now = ClockNow();
            // Marks due timers as seen even if the filter rejects them, so a later wait for new
            // input does not report them again.
            for (Timer& timer : timers_) timer.seen = timer.seen || timer.due <= now;
        }
        if (ServeOneSent(lock)) continue;
        if (TakeReady(msg, filter, remove)) {
            last_message_time_ = msg->time;
            return true;
        }
        // Input and paint messages come after the posted ones and before timers.
        if (const WindowManagerHooks* hooks = WindowManager()) {
            // Must be cleared before the unlock: a signal that arrives while the window manager is
            // being asked sets it again, and the check before sleeping then catches it.
            external_ = false;
            lock.unlock();
            const bool taken = hooks->take_message(msg, filter, remove);
            lock.lock();
            if (taken) {
                last_message_time_ = msg->time;
                return true;
            }
            // The lock was released during the hook call, so a send or post may have arrived
            // meanwhile; both go ahead of timers.
            if (!sent_.empty() || HasPosted()) continue;
        }
        if (TakeTimer(msg, filter, remove)) {
            last_message_time_ = msg->time;
            return true;
        }
        if (!wait) return false;
        // A message often follows soon: watch for a while before sleeping, which would cost the
        // poster a wake-up call; then look at everything again, as timers may have been set or
        // become due meanwhile.
        if (!watched) {
            watched = true;
            watching_.store(true);
            const std::uint64_t seen = post_count_.load(std::memory_order_relaxed);
            lock.unlock();
            for (int i = 0; i < kWatchBeforeSleep; ++i) {
                if (post_count_.load(std::memory_order_acquire) != seen ||
                    has_sent_.load(std::memory_order_acquire)) {
                    break;
                }
                Pause();
            }
            watching_.store(false, std::memory_order_relaxed);
            lock = LockSpinning(mutex_);
            continue;
        }
        // Reset so that the owner watches again after its next wake-up instead of going straight
        // back to sleep.
        watched = false;
        // 0 stands for no timer to wait for. Timers the filter rejects are left out, since waking
        // for them would yield no message.
        ULONGLONG next_due = 0;
        for (const Timer& timer : timers_) {
            if (!filter.Matches(timer.hwnd, WM_TIMER)) continue;
            if (next_due == 0 || timer.due < next_due) next_due = timer.due;
        }
        if (external_) continue;
        // The flag has to be set before the last look at posted_. In the opposite order a poster
        // could add a message after the look, see no flag and leave the owner asleep.
        owner_waiting_.store(true);
        if (HasPosted()) {
            owner_waiting_.store(false, std::memory_order_relaxed);
            continue;
        }
        // A virtual deadline cannot be turned into a steady-clock time; Advance wakes all queues
        // instead. Any wake-up, spurious ones included, leads back to the top of the loop.
        if (next_due == 0 || ClockIsVirtual()) {
            wake_.wait(lock);
        } else {
            wake_.wait_until(lock, ClockDeadline(next_due));
        }
        owner_waiting_.store(false, std::memory_order_relaxed);
    }
}

// Queues the message with the target and blocks until Complete marks it done. PushSend runs before
// this queue is locked, so the two queue locks are never held together here. The result is 0 if
// the target is already closed.
LRESULT MessageQueue::SendAndWait(MessageQueue& target, HWND hwnd, UINT message, WPARAM wparam,
                                  LPARAM lparam) {
    auto sent = std::make_shared<SentMessage>(
        SentMessage{hwnd, message, wparam, lparam, shared_from_this()});
    if (!target.PushSend(sent)) return 0;
    std::unique_lock lock(mutex_);
    while (!sent->done) {
        // Serving incoming sends while waiting lets two threads send to each other without
        // deadlock. Posted messages stay queued meanwhile.
        if (ServeOneSent(lock)) continue;
        owner_waiting_.store(true);
        wake_.wait(lock);
        owner_waiting_.store(false, std::memory_order_relaxed);
    }
    return sent->result;
}

// Calling it again before the quit is retrieved just replaces the exit code.
void MessageQueue::PostQuit(int exit_code) {
    std::unique_lock lock(mutex_);
    quit_ = true;
    quit_code_ = exit_code;
    changed_ |= QS_POSTMESSAGE | QS_ALLPOSTMESSAGE;
    WakeOwner(lock);
}

UINT_PTR MessageQueue::SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC callback) {
    elapse = std::clamp(elapse, USER_TIMER_MINIMUM, USER_TIMER_MAXIMUM);
    std::unique_lock lock(mutex_);
    // Without a window the caller's id is ignored and a fresh one is returned, which is the id
    // KillTimer needs.
    if (hwnd == nullptr) id = g_next_thread_timer.fetch_add(1);
    const ULONGLONG due = ClockNow() + elapse;
    const auto found = std::find_if(timers_.begin(), timers_.end(), [&](const Timer& timer) {
        return timer.hwnd == hwnd && timer.id == id;
    });
    // The same window and id restart the existing timer with the new period and callback instead
    // of adding a second one.
    if (found != timers_.end()) {
        *found = Timer{hwnd, id, elapse, callback, due};
    } else {
        timers_.push_back(Timer{hwnd, id, elapse, callback, due});
    }
    // The owner may be asleep until a later deadline and has to work it out again with this timer
    // included.
    WakeOwner(lock);
    return id;
}

bool MessageQueue::KillTimer(HWND hwnd, UINT_PTR id) {
    std::scoped_lock lock(mutex_);
    return std::erase_if(timers_, [&](const Timer& timer) {
               return timer.hwnd == hwnd && timer.id == id;
           }) > 0;
}

void MessageQueue::KillTimersOf(HWND hwnd) {
    std::scoped_lock lock(mutex_);
    std::erase_if(timers_, [&](const Timer& timer) { return timer.hwnd == hwnd; });
}

// Publishes the mask and flags that HasWaitInput reads, and turns on the wake-ups of the wait
// functions. The queue holds one set of them, and EndMessageWait must follow on every path.
std::shared_ptr<Waitable> MessageQueue::BeginMessageWait(DWORD wake_mask, DWORD flags) {
    std::scoped_lock lock(mutex_);
    message_waiting_.store(true);
    wait_mask_ = wake_mask;
    wait_flags_ = flags;
    return signal_;
}

void MessageQueue::EndMessageWait() {
    std::scoped_lock lock(mutex_);
    message_waiting_.store(false, std::memory_order_relaxed);
}

// Returns 0 when no timer is set or the mask does not ask for QS_TIMER.
ULONGLONG MessageQueue::NextTimerDue() {
    std::scoped_lock lock(mutex_);
    if ((wait_mask_ & QS_TIMER) == 0) return 0;
    ULONGLONG next_due = 0;
    for (const Timer& timer : timers_) {
        if (next_due == 0 || timer.due < next_due) next_due = timer.due;
    }
    return next_due;
}

// Without MWMO_INPUTAVAILABLE only input newer than the last look counts. If a filtered peek
// skipped a posted message, that message is now in taken_ and post_arrived_ is false: a plain wait
// sleeps on, while one with the flag returns at once.
bool MessageQueue::HasWaitInput() {
    std::scoped_lock lock(mutex_);
    const bool available = (wait_flags_ & MWMO_INPUTAVAILABLE) != 0;
    DWORD present = available ? 0 : changed_;
    {
        std::scoped_lock posts(post_lock_);
        if (available ? !posted_.empty() || !taken_.empty() : post_arrived_) {
            present |= QS_POSTMESSAGE | QS_ALLPOSTMESSAGE;
        }
    }
    if (available) {
        if (!sent_.empty()) present |= QS_SENDMESSAGE;
        if (quit_) present |= QS_POSTMESSAGE | QS_ALLPOSTMESSAGE;
    }
    const ULONGLONG now = ClockNow();
    for (const Timer& timer : timers_) {
        if (timer.due <= now && (available || !timer.seen)) present |= QS_TIMER;
    }
    return (present & wait_mask_) != 0;
}

// Marks both sides closed under their locks, so no post or send can slip in after the clearing.
// Queued sends are moved out and completed with 0 after the unlock, because Complete locks the
// senders' queues.
void MessageQueue::Close() {
    std::deque<std::shared_ptr<SentMessage>> sent;
    {
        std::scoped_lock lock(mutex_);
        closed_ = true;
        sent.swap(sent_);
        std::scoped_lock posts(post_lock_);
        post_closed_ = true;
        posted_.clear();
        taken_.clear();
        taken_head_ = 0;
        taken_count_.store(0);
        timers_.clear();
    }
    for (const auto& waiting : sent) Complete(*waiting, 0);
    DropWindowsOf(*this);
    std::scoped_lock lock(Queues().lock);
    const auto found = Queues().queues.find(thread_);
    // Thread ids can be reused, so the entry is erased only if it still refers to this queue.
    if (found != Queues().queues.end() && found->second.get() == this) {
        Queues().queues.erase(found);
    }
}

MessageQueue& CurrentQueue() {
    thread_local std::shared_ptr<MessageQueue> queue;
    if (!queue) {
        auto made = std::make_shared<MessageQueue>(GetCurrentThreadId());
        {
            std::scoped_lock lock(Queues().lock);
            Queues().queues[made->thread()] = made;
        }
        // The captured pointer keeps the queue alive until Close has run, whatever becomes of the
        // thread_local one.
        AtThreadExit([made] { made->Close(); });
        queue = std::move(made);
    }
    return *queue;
}

std::shared_ptr<MessageQueue> QueueOfThread(DWORD thread) {
    std::scoped_lock lock(Queues().lock);
    const auto found = Queues().queues.find(thread);
    return found == Queues().queues.end() ? nullptr : found->second;
}

void WakeAllQueues() {
    // Copies the pointers first, so the registry lock is not held while each queue is locked, and
    // a queue closed meanwhile stays valid until it has been woken.
    std::vector<std::shared_ptr<MessageQueue>> queues;
    {
        std::scoped_lock lock(Queues().lock);
        for (const auto& [thread, queue] : Queues().queues) queues.push_back(queue);
    }
    for (const auto& queue : queues) queue->Wake();
}

}  // namespace platform::detail

using platform::detail::CurrentQueue;
using platform::detail::MessageFilter;

namespace {

// The window filter of a retrieval, checked: it must be null, -1 or a window of this thread.
bool CheckFilterWindow(HWND hwnd) {
    if (hwnd == nullptr || hwnd == platform::detail::kThreadMessagesOnly) return true;
    const auto queue = platform::detail::QueueOfWindow(hwnd);
    if (queue == nullptr || queue->thread() != GetCurrentThreadId()) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    return true;
}

}  // namespace

BOOL PostMessageW(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
    try {
        // A null window is refused here; messages for a thread go through PostThreadMessageW.
        const DWORD error = hwnd ? platform::detail::PostToWindow(hwnd, message, wparam, lparam)
                                 : ERROR_INVALID_WINDOW_HANDLE;
        if (error == ERROR_SUCCESS) return TRUE;
        SetLastError(error);
        return FALSE;
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
}

BOOL PostThreadMessageW(DWORD thread_id, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
    try {
        // A thread has no queue until it first calls something that uses CurrentQueue, and posting
        // to it before then fails with ERROR_INVALID_THREAD_ID.
        const auto queue = platform::detail::QueueOfThread(thread_id);
        const DWORD error =
            queue ? queue->Post(nullptr, message, wparam, lparam) : ERROR_INVALID_THREAD_ID;
        if (error == ERROR_SUCCESS) return TRUE;
        SetLastError(error);
        return FALSE;
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
}

LRESULT SendMessageW(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
    try {
        const auto target = platform::detail::QueueOfWindow(hwnd);
        if (target == nullptr) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return 0;
        }
        // Within one thread the procedure is called directly and runs ahead of anything queued.
        if (target->thread() == GetCurrentThreadId()) {
            return platform::detail::CallWindow(hwnd, message, wparam, lparam);
        }
        return CurrentQueue().SendAndWait(*target, hwnd, message, wparam, lparam);
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
}

void PostQuitMessage(int exit_code) noexcept {
    try {
        CurrentQueue().PostQuit(exit_code);
    } catch (const std::bad_alloc&) {
        // Without a queue there is no loop to end.
    }
}

// Has three outcomes: TRUE for a message, FALSE for WM_QUIT and -1 for an error, so a loop that
// only tests for non-zero keeps running on errors.
BOOL GetMessageW(LPMSG msg, HWND hwnd, UINT filter_min, UINT filter_max) noexcept {
    if (msg == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    try {
        if (!CheckFilterWindow(hwnd)) return -1;
        CurrentQueue().Retrieve(msg, MessageFilter{hwnd, filter_min, filter_max}, true, true);
        return msg->message == WM_QUIT ? FALSE : TRUE;
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return -1;
    }
}

BOOL PeekMessageW(LPMSG msg, HWND hwnd, UINT filter_min, UINT filter_max, UINT remove) noexcept {
    if (msg == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    try {
        if (!CheckFilterWindow(hwnd)) return FALSE;
        return CurrentQueue().Retrieve(msg, MessageFilter{hwnd, filter_min, filter_max},
                                       (remove & PM_REMOVE) != 0, false)
                   ? TRUE
                   : FALSE;
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
}

BOOL TranslateMessage(const MSG* msg) noexcept {
    if (msg == nullptr) return FALSE;
    // Without a window manager this only reports whether the message is a key message and produces
    // nothing.
    if (const auto* hooks = platform::detail::WindowManager()) return hooks->translate(msg);
    switch (msg->message) {
        case WM_KEYDOWN:
        case WM_KEYUP:
        case WM_SYSKEYDOWN:
        case WM_SYSKEYUP:
            return TRUE;
    }
    return FALSE;
}

LRESULT DispatchMessageW(const MSG* msg) noexcept {
    if (msg == nullptr) return 0;
    // TakeTimer puts the callback into lParam. This comes before the null window check so that
    // timers without a window reach their callback, which is given the current tick count and not
    // the message's time.
    if (msg->message == WM_TIMER && msg->lParam != 0) {
        reinterpret_cast<TIMERPROC>(msg->lParam)(msg->hwnd, WM_TIMER, msg->wParam, GetTickCount());
        return 0;
    }
    if (msg->hwnd == nullptr) return 0;
    const auto* route = platform::detail::RouteOf(msg->hwnd, platform::detail::RoutePurpose::kCall);
    if (route == nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    if (route->queue->thread() != GetCurrentThreadId()) {
        SetLastError(ERROR_WINDOW_OF_OTHER_THREAD);
        return 0;
    }
    const WNDPROC procedure = route->procedure;
    return procedure ? procedure(msg->hwnd, msg->message, msg->wParam, msg->lParam) : 0;
}

LONG GetMessageTime() noexcept {
    try {
        return static_cast<LONG>(CurrentQueue().last_message_time());
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

DWORD MsgWaitForMultipleObjectsEx(DWORD count, const HANDLE* handles, DWORD milliseconds,
                                  DWORD wake_mask, DWORD flags) noexcept {
    // The queue's own signal takes one slot of the array, so count must stay below the maximum.
    // That signal sits at index count, after the caller's objects.
    if (count >= MAXIMUM_WAIT_OBJECTS || (count > 0 && handles == nullptr) ||
        (flags & ~(MWMO_WAITALL | MWMO_ALERTABLE | MWMO_INPUTAVAILABLE)) != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    try {
        std::shared_ptr<platform::detail::Waitable> objects[MAXIMUM_WAIT_OBJECTS];
        if (!platform::detail::LookupWaitables(count, handles, objects)) return WAIT_FAILED;
        auto& queue = CurrentQueue();
        objects[count] = queue.BeginMessageWait(wake_mask, flags);
        // Ends the message wait on every way out, exceptions included.
        struct End {
            platform::detail::MessageQueue& queue;
            ~End() { queue.EndMessageWait(); }
        } end{queue};
        const bool wait_all = (flags & MWMO_WAITALL) != 0;
        const ULONGLONG start = platform::detail::ClockNow();
        for (;;) {
            // A due timer is input too: wait in slices that end when the next one is due.
            DWORD slice = milliseconds;
            const ULONGLONG next_due = queue.NextTimerDue();
            if (next_due != 0 && !platform::detail::ClockIsVirtual()) {
                const ULONGLONG now = platform::detail::ClockNow();
                // Adds a millisecond so that the timer is due when the slice ends: due at 5000 and
                // now 4980 gives 21.
                const ULONGLONG until_due = next_due > now ? next_due - now + 1 : 1;
                if (milliseconds == INFINITE) {
                    // Stays below INFINITE, because a slice equal to milliseconds is treated as
                    // the whole wait.
                    slice = static_cast<DWORD>(std::min<ULONGLONG>(until_due, INFINITE - 1));
                } else {
                    const ULONGLONG passed = now - start;
                    // Stops at 0 instead of wrapping: with a limit of 100 and 130 already passed,
                    // nothing is left.
                    const ULONGLONG left = milliseconds > passed ? milliseconds - passed : 0;
                    slice = static_cast<DWORD>(std::min(until_due, left));
                }
            }
            const DWORD result =
                platform::detail::WaitForObjects(objects, objects + count + 1, wait_all, slice);
            // A timeout of a shorter slice just means that a timer should now be due, so the loop
            // checks again unless the caller's own time is up.
            if (result != WAIT_TIMEOUT || slice == milliseconds) return result;
            if (milliseconds != INFINITE && platform::detail::ClockNow() - start >= milliseconds) {
                return WAIT_TIMEOUT;
            }
        }
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return WAIT_FAILED;
    }
}

DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL wait_all,
                                DWORD milliseconds, DWORD wake_mask) noexcept {
    return MsgWaitForMultipleObjectsEx(count, handles, milliseconds, wake_mask,
                                       wait_all ? MWMO_WAITALL : 0);
}

UINT RegisterWindowMessageW(LPCWSTR name) noexcept {
    try {
        const ATOM atom = platform::detail::AddAtomOf(name);
        if (atom == 0) SetLastError(ERROR_INVALID_PARAMETER);
        return atom;
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
}

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC callback) noexcept {
    try {
        if (hwnd == nullptr) return CurrentQueue().SetTimer(nullptr, id, elapse, callback);
        const auto queue = platform::detail::QueueOfWindow(hwnd);
        if (queue == nullptr) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return 0;
        }
        // The timer goes to the queue of the window's thread, which may not be the calling one,
        // and that thread retrieves its WM_TIMER messages.
        return queue->SetTimer(hwnd, id, elapse, callback);
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
}

BOOL KillTimer(HWND hwnd, UINT_PTR id) noexcept {
    try {
        const auto queue =
            hwnd ? platform::detail::QueueOfWindow(hwnd) : CurrentQueue().shared_from_this();
        if (queue == nullptr) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        if (!queue->KillTimer(hwnd, id)) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        return TRUE;
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
}
