/*
 * Runs a helper program as a child process with pipes on its stdin and stdout, and looks up
 * processes through /proc. The constructor starts the child and hands over the input; Ready then
 * reads the child's stdout up to its "ready" line and picks up a port on the way. The shared state
 * is pid_: it is positive while a child is still to be reaped, and Wait sets it to -1, after which
 * Signal and the destructor send nothing. The free functions at the end work from pids alone.
 */
#include "testing/child_process.h"

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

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
    // Built before fork, so the child allocates nothing between fork and execv.
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ == 0) {
        // The child goes with the test process, also with one that crashed.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The death signal covers only a parent that dies after prctl; one that died before it
        // shows as a changed parent pid.
        if (getppid() != parent) _exit(127);
        dup2(out[1], STDOUT_FILENO);
        dup2(in[0], STDIN_FILENO);
        close(out[0]);
        // Left open, the child's own write end would keep its stdin from reaching end of file.
        close(in[1]);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    close(out[1]);
    close(in[0]);
    if (pid_ > 0 && !input.empty()) {
        // Blocks when the input exceeds the pipe's capacity, until the child reads.
        const ssize_t written = write(in[1], input.data(), input.size());
        static_cast<void>(written);
    }
    // Gives the child end of file after the input, also when the input is empty.
    close(in[1]);
    if (pid_ > 0) {
        stdout_ = fdopen(out[0], "r");
    } else {
        close(out[0]);
    }
}

ChildProcess::~ChildProcess() {
    if (pid_ > 0) {
        // Wait has no time limit, so stopSignal_ has to be one that ends the child.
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
        // For "port 8080\n" the tail is "8080\n", and stoul stops at the newline.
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

bool ProcessEnded(pid_t pid, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        if (kill(pid, 0) != 0 && errno == ESRCH) return true;
        // A child of ours that ended but was not reaped yet.
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        // The name in parentheses may itself hold a ')', as in "12 (a) b) Z 1", so the last one
        // counts; the state letter stands two characters after it.
        const auto close = text.rfind(')');
        if (close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'Z') {
            return true;
        }
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

std::vector<pid_t> ProcessesOf(const std::string& program, const std::string& runtime) {
    std::vector<pid_t> found;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ignored)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::error_code error;
        const auto exe = std::filesystem::read_symlink(entry.path() / "exe", error);
        if (error || exe.string() != program) continue;
        std::ifstream environ(entry.path() / "environ");
        std::string text((std::istreambuf_iterator<char>(environ)),
                         std::istreambuf_iterator<char>());
        // Entries in environ end with a null character; including it keeps /run/a from matching
        // /run/ab.
        if (text.find("XDG_RUNTIME_DIR=" + runtime + '\0') == std::string::npos) continue;
        const pid_t pid = static_cast<pid_t>(std::stol(name));
        if (!ProcessEnded(pid, std::chrono::milliseconds(0))) found.push_back(pid);
    }
    return found;
}

}  // namespace platform::testing
