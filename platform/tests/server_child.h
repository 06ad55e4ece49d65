// The test server program as a child process, with its stdin and stdout as pipes.
#pragma once

#include <signal.h>
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace platform::testing {

// A child process running the test server program, with its stdin and stdout as pipes.
class Child {
public:
    Child(const std::string& mode, const std::string& argument) {
        int in[2];
        int out[2];
        if (pipe(in) != 0 || pipe(out) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(in[0], STDIN_FILENO);
            dup2(out[1], STDOUT_FILENO);
            close(in[1]);
            close(out[0]);
            execl(REMOTE_CALLS_SERVER, REMOTE_CALLS_SERVER, mode.c_str(), argument.c_str(),
                  nullptr);
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        stdin_ = in[1];
        stdout_ = fdopen(out[0], "r");
    }
    ~Child() {
        if (stdin_ >= 0) close(stdin_);
        if (pid_ > 0) Wait();
        if (stdout_ != nullptr) fclose(stdout_);
    }
    // The next line the child prints (without its end), empty when it ends first.
    std::string Line() {
        char buffer[64];
        if (stdout_ == nullptr || fgets(buffer, sizeof(buffer), stdout_) == nullptr) return {};
        std::string line = buffer;
        if (!line.empty() && line.back() == '\n') line.pop_back();
        return line;
    }
    void Kill() { kill(pid_, SIGKILL); }
    int Wait() {
        int status = 0;
        if (pid_ > 0) waitpid(pid_, &status, 0);
        pid_ = -1;
        return status;
    }

private:
    pid_t pid_ = -1;
    int stdin_ = -1;
    FILE* stdout_ = nullptr;
};

}  // namespace platform::testing
