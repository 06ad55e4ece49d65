// One queued service request (BLCommand) and the blocking first-in first-out queue of them that
// a connection's worker serves (BLCommandQueue).
#pragma once

#include "connector/scoped_lock.h"

#include "com/owners.h"
#include "com/unknwn.h"
#include "kernel/owners.h"
#include "kernel/types.h"

#include <deque>
#include <string>
#include <vector>

struct HWND__;
using HWND = HWND__*;

namespace Orvex {

struct BLCommand {
    BLCommand() = default;
    BLCommand(const BLCommand&) = default;
    BLCommand& operator=(const BLCommand& other);
    // Wipes the password bytes before they are freed.
    ~BLCommand();

    // Overwrites the bytes with zeros and empties them.
    void WipeBytes() noexcept;
    // Signals the waiter event, when there is one, and forgets it. Done once the command was
    // executed or dropped.
    void ReleaseWaiter() noexcept;

    int code = 0;                // operation code 1 to 55; 0 for none
    HWND replyWindow = nullptr;  // receives replyMessage after execution; null: no reply
    UINT replyMessage = 0;
    int p1 = 0;
    int p2 = 0;
    int p3 = 0;
    std::wstring s1;
    std::wstring s2;
    std::wstring s3;
    std::vector<BYTE> bytes;  // the protected password of the connect command
    // A caller's object the worker uses (a progress sink); the command holds a reference.
    platform::com_ptr<IUnknown> object;
    // A caller's event set when the command is done or dropped unexecuted; not owned.
    HANDLE waiter = nullptr;
};

class BLCommandQueue {
public:
    // An empty queue with its unsignalled manual-reset event.
    BLCommandQueue();
    // Drops what is still queued, releasing their waiters.
    ~BLCommandQueue();
    BLCommandQueue(const BLCommandQueue&) = delete;
    BLCommandQueue& operator=(const BLCommandQueue&) = delete;

    // Appends a copy; with skipSameCode a command of the same code already queued keeps its
    // place and parameters and this one is not added. The event is signalled either way.
    void Push(const BLCommand& command, bool skipSameCode);
    // Waits for a command or for Close; true with the front command moved into command, false
    // when woken with an empty queue (command untouched). The reader calls Done once it has run
    // the command.
    bool Pop(BLCommand& command);
    void Done();
    // Wakes the reader for good and drops every queued command unexecuted (password bytes
    // wiped, waiters released).
    void Close() noexcept;
    // The number of commands waiting.
    std::size_t Size();
    // The number of commands waiting or taken and not yet done.
    std::size_t Outstanding();

private:
    void DropAll() noexcept;

    CriticalSection lock_;
    platform::unique_handle event_;
    std::deque<BLCommand> commands_;
    std::size_t taken_ = 0;
};

}  // namespace Orvex
