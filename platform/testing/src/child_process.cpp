#include "testing/child_process.h"

#include <sys/wait.h>
#include <unistd.h>

namespace platform::testing {

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                           const std::string& input, int stopSignal)
    : stopSignal_(stopSignal) {
    int out[2];
    int in[2];
    if (pipe(out) != 0) return;
    if (pipe(in) != 0) {
        close(out[0]);
        close(out[1]);
        return;
    }
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
        dup2(out[1], STDOUT_FILENO);
        dup2(in[0], STDIN_FILENO);
        close(out[0]);
        close(in[1]);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    close(out[1]);
    close(in[0]);
    if (pid_ > 0 && !input.empty()) {
        const ssize_t written = write(in[1], input.data(), input.size());
        static_cast<void>(written);
    }
    close(in[1]);
    if (pid_ > 0) {
        stdout_ = fdopen(out[0], "r");
    } else {
        close(out[0]);
    }
}

ChildProcess::~ChildProcess() {
    if (pid_ > 0) {
        kill(pid_, stopSignal_);
        Wait();
    }
    if (stdout_ != nullptr) fclose(stdout_);
}

bool ChildProcess::Ready() {
    char line[64];
    while (stdout_ != nullptr && fgets(line, sizeof line, stdout_) != nullptr) {
        const std::string text = line;
        if (text == "ready\n") return true;
        if (text.rfind("port ", 0) == 0) port_ = static_cast<DWORD>(std::stoul(text.substr(5)));
    }
    return false;
}

void ChildProcess::Signal(int number) {
    if (pid_ > 0) kill(pid_, number);
}

int ChildProcess::Wait() {
    int status = 0;
    if (pid_ > 0) waitpid(pid_, &status, 0);
    pid_ = -1;
    return status;
}

int ChildProcess::ExitCode() {
    const int status = Wait();
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace platform::testing
