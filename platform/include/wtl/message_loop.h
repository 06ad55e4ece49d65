// The message loop in the WTL shape: message filters see each message first (the newest
// first), idle handlers run when the queue is empty.
#pragma once

#include "user/message.h"

#include <vector>

class CMessageFilter {
public:
    virtual ~CMessageFilter() = default;
    // TRUE when the message was handled and must not be dispatched.
    virtual BOOL PreTranslateMessage(MSG* msg) = 0;
};

class CIdleHandler {
public:
    virtual ~CIdleHandler() = default;
    virtual BOOL OnIdle() = 0;
};

class CMessageLoop {
public:
    BOOL AddMessageFilter(CMessageFilter* filter);
    BOOL RemoveMessageFilter(CMessageFilter* filter);
    BOOL AddIdleHandler(CIdleHandler* handler);
    BOOL RemoveIdleHandler(CIdleHandler* handler);
    // Runs until WM_QUIT; its exit code.
    int Run();
    virtual BOOL PreTranslateMessage(MSG* msg);
    virtual BOOL OnIdle(int idle_count);
    virtual ~CMessageLoop() = default;

private:
    std::vector<CMessageFilter*> filters_;
    std::vector<CIdleHandler*> idle_handlers_;
    MSG msg_{};
};
