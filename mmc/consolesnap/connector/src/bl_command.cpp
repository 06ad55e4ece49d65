// The command record and the command queue.
#include "connector/bl_command.h"

#include "kernel/sync.h"

#include <openssl/crypto.h>

#include <utility>

namespace Orvex {

BLCommand& BLCommand::operator=(const BLCommand& other) {
    // Without this check, assigning a command to itself would wipe the bytes it is about to copy.
    if (this == &other) return *this;
    // Wiped first, because the vector assignment below may free the old storage or leave a tail of
    // the old bytes in it.
    WipeBytes();
    code = other.code;
    replyWindow = other.replyWindow;
    replyMessage = other.replyMessage;
    p1 = other.p1;
    p2 = other.p2;
    p3 = other.p3;
    s1 = other.s1;
    s2 = other.s2;
    s3 = other.s3;
    bytes = other.bytes;
    object = other.object;
    waiter = other.waiter;
    return *this;
}

// The waiter is not signalled here, so a copy can be destroyed without waking the thread that
// waits.
BLCommand::~BLCommand() { WipeBytes(); }

void BLCommand::WipeBytes() noexcept {
    if (!bytes.empty()) OPENSSL_cleanse(bytes.data(), bytes.size());
    // The capacity may hold bytes of an earlier, longer value.
    if (bytes.capacity() > bytes.size()) {
        // Growing to the capacity does not reallocate, so the wipe reaches the same storage, tail
        // included.
        bytes.resize(bytes.capacity());
        OPENSSL_cleanse(bytes.data(), bytes.size());
    }
    bytes.clear();
}

void BLCommand::ReleaseWaiter() noexcept {
    if (waiter != nullptr) SetEvent(std::exchange(waiter, nullptr));
}

BLCommandQueue::BLCommandQueue() : event_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

BLCommandQueue::~BLCommandQueue() { DropAll(); }

void BLCommandQueue::Push(const BLCommand& command, bool skipSameCode) {
    {
        ScopedLock lock(lock_);
        bool skip = false;
        if (skipSameCode) {
            for (const BLCommand& queued : commands_) {
                if (queued.code == command.code) {
                    skip = true;
                    break;
                }
            }
        }
        if (!skip) commands_.push_back(command);
    }
    SetEvent(event_.get());
}

bool BLCommandQueue::Pop(BLCommand& command) {
    bool empty = false;
    {
        ScopedLock lock(lock_);
        empty = commands_.empty();
    }
    // The event is manual-reset and Close leaves it set, so a Pop on the emptied queue returns
    // false instead of blocking.
    if (empty) WaitForSingleObject(event_.get(), INFINITE);
    ScopedLock lock(lock_);
    if (commands_.empty()) return false;
    command = commands_.front();
    commands_.pop_front();
    ++taken_;
    if (commands_.empty()) ResetEvent(event_.get());
    return true;
}

void BLCommandQueue::Done() {
    ScopedLock lock(lock_);
    if (taken_ > 0) --taken_;
}

void BLCommandQueue::Close() noexcept {
    SetEvent(event_.get());
    DropAll();
}

std::size_t BLCommandQueue::Size() {
    ScopedLock lock(lock_);
    return commands_.size();
}

std::size_t BLCommandQueue::Outstanding() {
    ScopedLock lock(lock_);
    // A popped command counts until Done: with three pushed and one popped, Size gives 2 but this
    // gives 3.
    return commands_.size() + taken_;
}

void BLCommandQueue::DropAll() noexcept {
    std::deque<BLCommand> dropped;
    {
        ScopedLock lock(lock_);
        dropped.swap(commands_);
    }
    // Signalled after the lock is released; without it, a thread waiting on a dropped command
    // would never be woken.
    for (BLCommand& command : dropped) command.ReleaseWaiter();
}

}  // namespace Orvex
