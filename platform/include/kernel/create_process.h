// Starting programs as new processes: CreateProcessW over posix_spawn. The process handle is a
// kernel object that is signalled once the program has ended; the thread handle stands for the
// same process (a program here has no first-thread object of its own).
#pragma once

#include "kernel/handle.h"
#include "kernel/types.h"

#include <string>
#include <vector>

struct SECURITY_ATTRIBUTES;
using LPSECURITY_ATTRIBUTES = SECURITY_ATTRIBUTES*;

struct STARTUPINFOW {
    DWORD cb;
    LPWSTR lpReserved;
    LPWSTR lpDesktop;
    LPWSTR lpTitle;
    DWORD dwX;
    DWORD dwY;
    DWORD dwXSize;
    DWORD dwYSize;
    DWORD dwXCountChars;
    DWORD dwYCountChars;
    DWORD dwFillAttribute;
    DWORD dwFlags;
    WORD wShowWindow;
    WORD cbReserved2;
    BYTE* lpReserved2;
    HANDLE hStdInput;
    HANDLE hStdOutput;
    HANDLE hStdError;
};
using LPSTARTUPINFOW = STARTUPINFOW*;

struct PROCESS_INFORMATION {
    HANDLE hProcess;
    HANDLE hThread;
    DWORD dwProcessId;
    DWORD dwThreadId;
};
using LPPROCESS_INFORMATION = PROCESS_INFORMATION*;

// Starts the program: application_name when given (a path, as the file calls take it), else the
// first word of command_line (quoted or up to a blank) looked up as a path when it holds a
// separator and else in the folders of PATH. The rest of command_line is split into arguments
// as the C run time splits them (blanks, quotes, backslashes before quotes). The child keeps
// the parent's environment and starts in current_directory when given. Inherited handles,
// attributes, start-up information and creation flags are accepted and have no effect. FALSE
// with ERROR_INVALID_PARAMETER (no program name, no process information), ERROR_NOT_SUPPORTED
// (an environment block), ERROR_FILE_NOT_FOUND (no such program), ERROR_ACCESS_DENIED (not
// executable) or the code of another failure.
BOOL CreateProcessW(LPCWSTR application_name, LPWSTR command_line,
                    LPSECURITY_ATTRIBUTES process_attributes,
                    LPSECURITY_ATTRIBUTES thread_attributes, BOOL inherit_handles,
                    DWORD creation_flags, LPVOID environment, LPCWSTR current_directory,
                    LPSTARTUPINFOW startup_info,
                    LPPROCESS_INFORMATION process_information) noexcept;

// The process's exit code, STILL_ACTIVE (259) while it runs; a program ended by a signal gives
// 128 + the signal's number. FALSE with ERROR_INVALID_HANDLE for a handle of no process,
// ERROR_INVALID_PARAMETER for a null exit_code.
BOOL GetExitCodeProcess(HANDLE process, LPDWORD exit_code) noexcept;

namespace platform::detail {

// The arguments of a command line as the C run time splits them; the first word (the program)
// follows quotes only, backslashes there are plain characters.
std::vector<std::wstring> SplitCommandLine(const std::wstring& line);

}  // namespace platform::detail
