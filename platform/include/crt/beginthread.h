// The C run time's thread start: _beginthreadex and _endthreadex, over the kernel's threads.
#pragma once

#include "kernel/types.h"

#include <cstdint>

// Starts start(argument) on a new thread; the thread handle as an integer (close it with
// CloseHandle), its id in *thread_id when not null; 0 on failure with errno set (EINVAL for a
// null start). initflag may hold CREATE_SUSPENDED.
std::uintptr_t _beginthreadex(void* security, unsigned stack_size,
                              unsigned (*start)(void* argument), void* argument, unsigned initflag,
                              unsigned* thread_id) noexcept;
// Ends the calling thread with the exit code, as ExitThread does (the same note holds).
[[noreturn]] void _endthreadex(unsigned exit_code);
