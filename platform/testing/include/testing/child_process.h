// A program run as a child process with its standard input and output as pipes: the input is
// written and closed at the start, and the output is read for the "port N" and "ready" lines the
// servers of this tree print once they serve. Also the processes a program started on demand.
#pragma once

#include "kernel/types.h"

#include <sys/types.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

namespace platform::testing {

class ChildProcess {
public:
    // Starts program with arguments; stopSignal is sent when the object goes and the child
    // still runs.
    ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                 const std::string& input = {}, int stopSignal = SIGKILL);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // True once the child printed "ready"; notes the port a "port N" line before it named.
    bool Ready();
    DWORD Port() const { return port_; }
    pid_t Pid() const { return pid_; }
    void Signal(int number);
    // The exit status as waitpid gives it; 0 when the child was already waited for.
    int Wait();
    // The exit code; -1 when the program did not exit normally.
    int ExitCode();

private:
    pid_t pid_ = -1;
    FILE* stdout_ = nullptr;
    DWORD port_ = 0;
    int stopSignal_ = SIGKILL;
};

// Whether the process is gone (an ended child not reaped yet counts), waiting at most limit.
bool ProcessEnded(pid_t pid, std::chrono::milliseconds limit);

// The live processes of program whose environment names runtime as XDG_RUNTIME_DIR.
std::vector<pid_t> ProcessesOf(const std::string& program, const std::string& runtime);

}  // namespace platform::testing
