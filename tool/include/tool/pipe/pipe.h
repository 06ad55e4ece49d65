// Conduits: byte channels that the trace pipe writes through; the pipe in the client role.
#pragma once

#include "kernel/handle.h"
#include "kernel/sync.h"
#include "kernel/types.h"

#include <atomic>
#include <string>

namespace tpl {

// A channel that takes whole writes.
class conduit {
public:
    virtual ~conduit() = default;
    // Writes all bytes in one call; the number of bytes written.
    virtual DWORD write(const void* bytes, DWORD size) = 0;
    // Waits until what was written has been taken by the other end.
    virtual void flush() = 0;
};

// The client end of a named pipe, opened for writing in message mode. Not copyable.
class pipe final : public conduit {
public:
    enum role { client };

    // Opens the pipe (up to three attempts while it is busy and an instance frees up). A pipe
    // that does not exist is no error: the conduit starts unconnected and each write tries
    // again. Throws error::win32exception (source "tool/pipe/pipe", line 102) for any other
    // failure, and std::runtime_error when a wide name has no ANSI form.
    pipe(const std::string& name, role r = client);
    pipe(const std::wstring& name, role r = client);
    ~pipe() override;
    pipe(const pipe&) = delete;
    pipe& operator=(const pipe&) = delete;

    // Connects first when unconnected; when still unconnected sets the last error to
    // ERROR_INVALID_HANDLE and returns 0. A reader that closed its end (ERROR_BROKEN_PIPE,
    // ERROR_NO_DATA) or an aborted write loses the bytes silently (0 is returned) and the handle
    // is kept. Throws error::win32exception (line 127) for any other write error.
    DWORD write(const void* bytes, DWORD size) override;
    // Waits until the reader has read what was written; nothing when unconnected.
    void flush() override;

    // True once a handle was obtained.
    bool connected() const;
    // The pipe name in the ANSI code page.
    const std::string& name() const { return name_; }

private:
    void throw_unless_missing() const;

    std::string name_;
    std::atomic<HANDLE> handle_{INVALID_HANDLE_VALUE};  // set once, under reconnect_
    mutable CRITICAL_SECTION reconnect_;
};

}  // namespace tpl
