// Named pipes, client side: CreateFileW on "\\.\pipe\<name>" connects to the pipe's server;
// WaitNamedPipe and SetNamedPipeHandleState. A pipe here is a message-oriented Unix socket in
// the user's runtime folder (kernel/pipe_socket.h); its server must run as the same user.
#pragma once

#include "kernel/handle.h"
#include "kernel/types.h"

// SetNamedPipeHandleState modes.
inline constexpr DWORD PIPE_READMODE_BYTE = 0x00000000;
inline constexpr DWORD PIPE_READMODE_MESSAGE = 0x00000002;
inline constexpr DWORD PIPE_WAIT = 0x00000000;
inline constexpr DWORD PIPE_NOWAIT = 0x00000001;  // not supported

// WaitNamedPipe time-outs.
inline constexpr DWORD NMPWAIT_USE_DEFAULT_WAIT = 0x00000000;
inline constexpr DWORD NMPWAIT_WAIT_FOREVER = 0xFFFFFFFF;

// Opening a pipe (CreateFileW with OPEN_EXISTING on "\\.\pipe\<name>", the name compared without
// regard to letter case) fails with ERROR_FILE_NOT_FOUND when no server serves it,
// ERROR_PIPE_BUSY when the server has no free instance (its queue of connections is full),
// ERROR_ACCESS_DENIED when the server runs as another user, ERROR_BAD_NETPATH for a pipe on
// another computer ("\\server\pipe\<name>"). Writes send one message each; a write after the
// server closed its end fails with ERROR_NO_DATA, a read then with ERROR_BROKEN_PIPE.
// FlushFileBuffers waits until the server has read every message written.

// TRUE when the pipe exists, so that a new CreateFileW may find a free instance; FALSE with
// ERROR_FILE_NOT_FOUND when it does not, ERROR_BAD_PATHNAME for a name that is no pipe path.
// Note: an instance is not reserved, and the call does not wait: the next open may find the
// pipe busy again.
BOOL WaitNamedPipeW(LPCWSTR name, DWORD timeout) noexcept;
// The same with the name in the ANSI code page.
BOOL WaitNamedPipeA(LPCSTR name, DWORD timeout) noexcept;

// Sets the read mode of a pipe handle (*mode PIPE_READMODE_BYTE or PIPE_READMODE_MESSAGE with
// PIPE_WAIT; null keeps it). max_collection_count and collect_data_timeout must be null.
// FALSE with ERROR_INVALID_HANDLE for a handle that is no pipe, ERROR_INVALID_PARAMETER for
// other modes or non-null collection arguments.
BOOL SetNamedPipeHandleState(HANDLE pipe, LPDWORD mode, LPDWORD max_collection_count,
                             LPDWORD collect_data_timeout) noexcept;
