// The command record, the command queue and the scoped lock.
#include "connector/bl_command.h"
#include "connector/scoped_lock.h"

#include "com/ref_counted.h"
#include "kernel/sync.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using Orvex::BLCommand;
using Orvex::BLCommandQueue;

BLCommand Command(int code, int p1 = 0) {
    BLCommand command;
    command.code = code;
    command.p1 = p1;
    return command;
}

// Counts the references the queue takes and drops.
class Counted final : public platform::RefCounted<IUnknown> {
public:
    ULONG Count() {
        AddRef();
        return Release();
    }
};

platform::unique_handle ManualEvent() {
    return platform::unique_handle(CreateEventW(nullptr, TRUE, FALSE, nullptr));
}

// A second Lock or Unlock on one guard is a programmer error with a fixed text.
TEST(ScopedLock, DoubleLockAndUnlockThrow) {
    Orvex::CriticalSection section;
    Orvex::ScopedLock lock(section);
    try {
        lock.Lock();
        FAIL() << "a second Lock was accepted";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "mutex has been already locked");
    }
    lock.Unlock();
    EXPECT_FALSE(lock.IsLocked());
    try {
        lock.Unlock();
        FAIL() << "a second Unlock was accepted";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "mutex has been already unlocked");
    }
    // Unlocked guards leave nothing held: another thread can take the section.
    std::thread other([&] {
        Orvex::ScopedLock again(section);
        EXPECT_TRUE(again.IsLocked());
    });
    other.join();
}

// The skip flag keeps the queued command of that code with its own parameters; every other push
// appends, also of a code already queued, and the order is first in, first out.
TEST(BLCommandQueue, SkipFlagKeepsOneQueuedCommandOtherwiseFifo) {
    BLCommandQueue queue;
    queue.Push(Command(38, 1), true);
    queue.Push(Command(15, 2), false);
    queue.Push(Command(38, 3), true);
    queue.Push(Command(15, 4), false);
    queue.Push(Command(38, 5), false);
    EXPECT_EQ(queue.Size(), 4u);

    std::vector<std::pair<int, int>> popped;
    BLCommand command;
    while (queue.Size() > 0) {
        ASSERT_TRUE(queue.Pop(command));
        popped.emplace_back(command.code, command.p1);
    }
    const std::vector<std::pair<int, int>> expected = {{38, 1}, {15, 2}, {15, 4}, {38, 5}};
    EXPECT_EQ(popped, expected);
}

// A taken command stays outstanding until its reader says it is done, so nothing looks idle
// between the take and the run.
TEST(BLCommandQueue, TakenCommandsStayOutstandingUntilDone) {
    BLCommandQueue queue;
    queue.Push(Command(15, 1), false);
    queue.Push(Command(16, 2), false);
    BLCommand command;
    ASSERT_TRUE(queue.Pop(command));
    EXPECT_EQ(queue.Size(), 1u);
    EXPECT_EQ(queue.Outstanding(), 2u);
    queue.Done();
    EXPECT_EQ(queue.Outstanding(), 1u);
    ASSERT_TRUE(queue.Pop(command));
    queue.Done();
    queue.Done();  // one too many changes nothing
    EXPECT_EQ(queue.Outstanding(), 0u);
}

// A skipped push still signals the queue: a reader blocked on an empty queue wakes for the
// command pushed from another thread, and one skipped push does not leave it stuck.
TEST(BLCommandQueue, PushWakesBlockedReader) {
    BLCommandQueue queue;
    std::atomic<int> got{0};
    std::thread reader([&] {
        BLCommand command;
        while (got.load() == 0) {
            if (queue.Pop(command)) got = command.p1;
        }
    });
    queue.Push(Command(38, 7), true);
    queue.Push(Command(38, 8), true);
    reader.join();
    EXPECT_EQ(got.load(), 7);
}

// After Close, Pop returns false at once (the test would hang otherwise), and what was queued
// was dropped unexecuted.
TEST(BLCommandQueue, PopAfterCloseReturnsFalseWithoutBlocking) {
    BLCommandQueue queue;
    queue.Push(Command(2), false);
    queue.Close();
    EXPECT_EQ(queue.Size(), 0u);
    BLCommand command = Command(99);
    EXPECT_FALSE(queue.Pop(command));
    EXPECT_FALSE(queue.Pop(command));
    EXPECT_EQ(command.code, 99) << "a failed Pop changed its output";
}

// A dropped command's waiter is released, so whoever waits on it does not hang; the object it
// carried is held by the queue while queued and let go when dropped.
TEST(BLCommandQueue, CloseReleasesWaitersAndObjects) {
    auto waiter = ManualEvent();
    auto counted = platform::MakeRefCounted<Counted>();
    {
        BLCommandQueue queue;
        {
            BLCommand command = Command(26);
            command.waiter = waiter.get();
            command.object = platform::com_ptr<IUnknown>(counted.get());
            queue.Push(command, false);
        }
        EXPECT_EQ(counted->Count(), 2u) << "the queued command holds no reference";
        queue.Close();
        EXPECT_EQ(WaitForSingleObject(waiter.get(), 0), WAIT_OBJECT_0);
        EXPECT_EQ(counted->Count(), 1u);
    }

    // The destructor releases the waiters of commands still queued, too.
    auto second = ManualEvent();
    {
        BLCommandQueue queue;
        BLCommand command = Command(26);
        command.waiter = second.get();
        queue.Push(command, false);
    }
    EXPECT_EQ(WaitForSingleObject(second.get(), 0), WAIT_OBJECT_0);
}

// The password bytes are overwritten in place before the buffer is given up, and assigning a
// shorter password leaves nothing of the longer one behind in the buffer.
TEST(BLCommand, PasswordBytesWiped) {
    BLCommand command;
    command.bytes.assign(64, 0xA5);
    const BYTE* buffer = command.bytes.data();
    const std::size_t capacity = command.bytes.capacity();
    command.WipeBytes();
    EXPECT_TRUE(command.bytes.empty());
    ASSERT_EQ(command.bytes.capacity(), capacity);
    for (std::size_t i = 0; i < capacity; ++i) ASSERT_EQ(buffer[i], 0) << "byte " << i;

    command.bytes.assign(64, 0x5A);
    BLCommand shorter;
    shorter.bytes.assign(4, 0x11);
    command = shorter;
    ASSERT_EQ(command.bytes.data(), buffer) << "the buffer was replaced, not reused";
    for (std::size_t i = 4; i < capacity; ++i) ASSERT_EQ(buffer[i], 0) << "byte " << i;
    EXPECT_EQ(command.bytes, shorter.bytes);
}

// Copies carry every field, the bytes by value.
TEST(BLCommand, CopyCarriesEveryField) {
    BLCommand command = Command(1, 5);
    command.replyMessage = 0x8001;
    command.p2 = 6;
    command.p3 = 7;
    command.s1 = L"a";
    command.s2 = L"b";
    command.s3 = L"c";
    command.bytes = {1, 2, 3};
    BLCommand copy = command;
    command.bytes[0] = 9;
    EXPECT_EQ(copy.code, 1);
    EXPECT_EQ(copy.replyMessage, 0x8001u);
    EXPECT_EQ(copy.p1 + copy.p2 + copy.p3, 18);
    EXPECT_EQ(copy.s1 + copy.s2 + copy.s3, L"abc");
    EXPECT_EQ(copy.bytes, (std::vector<BYTE>{1, 2, 3}));
}

}  // namespace
