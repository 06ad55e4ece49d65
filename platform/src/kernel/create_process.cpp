// CreateProcessW over posix_spawn, with a reaping thread per child.
#include "kernel/create_process.h"

#include "descriptor.h"
#include "waitable.h"

#include "kernel/errno_error.h"
#include "kernel/handle_table.h"
#include "kernel/last_error.h"
#include "kernel/text_conversion.h"
#include "kernel/thread.h"
#include "kernel/winerror.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

// Starts a program from a Windows-style command line and lets callers wait for it and read its
// exit code. The line is split into words, the first word or the application name is resolved to a
// native path, and the words become the child's argument vector. A detached thread then waits for
// the child and records its end in a shared object that the returned handles refer to. That
// object's state is guarded by the lock shared with the waiting code.
extern char** environ;

namespace {

using platform::detail::StateLock;

// A started program; a thread of its own reaps it, so no ended child is left behind.
class Process final : public platform::detail::Waitable {
public:
    // Reads ended_ without locking, so the caller must already hold StateLock().
    bool IsSignalled() const override { return ended_; }
    bool Take() override { return false; }

    // Called once, from the reaping thread. The flag and code change under one lock before waiters
    // wake, so a woken waiter finds the final code.
    void Ended(int status) {
        std::scoped_lock lock(StateLock());
        ended_ = true;
        if (WIFEXITED(status)) {
            code_ = static_cast<DWORD>(WEXITSTATUS(status));
        } else if (WIFSIGNALED(status)) {
            // A child killed by signal 9 reports 137, the convention shells use.
            code_ = 128u + static_cast<DWORD>(WTERMSIG(status));
        }
        WakeWaiters();
    }

    DWORD ExitCode() const {
        std::scoped_lock lock(StateLock());
        // Exit codes recorded here stay at or below 255, so a finished child cannot be mistaken
        // for STILL_ACTIVE, which is 259.
        return ended_ ? code_ : STILL_ACTIVE;
    }

private:
    bool ended_ = false;  // under StateLock()
    DWORD code_ = 0;
};

bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t'; }

// The file to run for the program word: a path when it holds a separator, else the first
// executable file of that name in the folders of PATH.
DWORD ResolveProgram(const std::wstring& word, std::string* native) {
    if (word.find_first_of(L"\\/") != std::wstring::npos) {
        return platform::detail::NativePath(word.c_str(), native);
    }
    const std::optional<std::string> name = platform::WideToUtf8(word);
    if (!name || name->empty()) return ERROR_INVALID_PARAMETER;
    const char* path = std::getenv("PATH");
    const std::string folders = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
    DWORD error = ERROR_FILE_NOT_FOUND;
    std::string::size_type start = 0;
    // The bound is inclusive so that an empty last entry is still searched: with PATH "/bin:" the
    // second pass starts at 5, the size, and looks in the current folder, as for any empty entry.
    while (start <= folders.size()) {
        std::string::size_type end = folders.find(':', start);
        if (end == std::string::npos) end = folders.size();
        const std::string folder = end > start ? folders.substr(start, end - start) : ".";
        const std::string candidate = folder + "/" + *name;
        struct stat status {};
        if (::stat(candidate.c_str(), &status) == 0 && S_ISREG(status.st_mode)) {
            if (::access(candidate.c_str(), X_OK) == 0) {
                *native = candidate;
                return ERROR_SUCCESS;
            }
            // Remembers that a file of this name exists but may not be run, and keeps searching. A
            // later executable match still wins; otherwise this replaces ERROR_FILE_NOT_FOUND.
            error = ERROR_ACCESS_DENIED;
        }
        start = end + 1;
    }
    return error;
}

// Holds its own reference, so the Process outlives the closing of both handles while the child
// runs. A wait interrupted by a signal is retried.
void Reap(std::shared_ptr<Process> process, pid_t pid) noexcept {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    process->Ended(status);
}

}  // namespace

namespace platform::detail {

std::vector<std::wstring> SplitCommandLine(const std::wstring& line) {
    std::vector<std::wstring> words;
    std::size_t i = 0;
    const std::size_t n = line.size();
    while (i < n && IsBlank(line[i])) ++i;
    // A blank line has no words, whereas a line starting with "" has an empty first word.
    if (i == n) return words;
    // The program: quotes delimit it, backslashes are plain.
    std::wstring program;
    bool quoted = false;
    for (; i < n && (quoted || !IsBlank(line[i])); ++i) {
        if (line[i] == L'"') {
            quoted = !quoted;
            continue;
        }
        program += line[i];
    }
    words.push_back(std::move(program));
    for (;;) {
        while (i < n && IsBlank(line[i])) ++i;
        if (i == n) break;
        // A word is pushed even when it stays empty, so "" on the line passes an empty argument.
        std::wstring word;
        quoted = false;
        while (i < n && (quoted || !IsBlank(line[i]))) {
            std::size_t slashes = 0;
            while (i < n && line[i] == L'\\') {
                ++slashes;
                ++i;
            }
            if (i < n && line[i] == L'"') {
                // Backslashes before a quote count in pairs. Three and a quote give one backslash
                // and a literal quote; four and a quote give two backslashes, and the quote opens
                // or closes a quoted part.
                word.append(slashes / 2, L'\\');
                if (slashes % 2 == 1) {
                    word += L'"';
                } else if (quoted && i + 1 < n && line[i + 1] == L'"') {
                    word += L'"';  // "" inside quotes is one quotation mark
                    ++i;
                } else {
                    quoted = !quoted;
                }
                ++i;
                continue;
            }
            word.append(slashes, L'\\');
            // Tests again because the run of backslashes may have reached the end of the line or
            // an unquoted blank, which ends the word.
            if (i < n && (quoted || !IsBlank(line[i]))) word += line[i++];
        }
        words.push_back(std::move(word));
    }
    return words;
}

}  // namespace platform::detail

BOOL CreateProcessW(LPCWSTR application_name, LPWSTR command_line, LPSECURITY_ATTRIBUTES,
                    LPSECURITY_ATTRIBUTES, BOOL, DWORD, LPVOID environment,
                    LPCWSTR current_directory, LPSTARTUPINFOW,
                    LPPROCESS_INFORMATION process_information) noexcept {
    if (process_information == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (environment != nullptr) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    try {
        std::vector<std::wstring> words =
            platform::detail::SplitCommandLine(command_line != nullptr ? command_line : L"");
        std::string program;
        // Stays in force when there is no application name and the line is blank or its first word
        // is empty.
        DWORD error = ERROR_INVALID_PARAMETER;
        if (application_name != nullptr) {
            error = platform::detail::NativePath(application_name, &program);
            // An application name alone chooses the file to run; the command line still supplies
            // the arguments. Only without any words does the name, as given, become argument zero.
            if (words.empty()) words.emplace_back(application_name);
        } else if (!words.empty() && !words.front().empty()) {
            error = ResolveProgram(words.front(), &program);
        }
        if (error != ERROR_SUCCESS) {
            SetLastError(error);
            return FALSE;
        }
        std::string directory;
        if (current_directory != nullptr) {
            error = platform::detail::NativePath(current_directory, &directory);
            if (error != ERROR_SUCCESS) {
                SetLastError(error);
                return FALSE;
            }
        }
        std::vector<std::string> arguments;
        for (const std::wstring& word : words) {
            std::optional<std::string> bytes = platform::WideToUtf8(word);
            if (!bytes) {
                SetLastError(ERROR_INVALID_PARAMETER);
                return FALSE;
            }
            arguments.push_back(std::move(*bytes));
        }
        std::vector<char*> argv;
        // Runs after arguments is complete, since growing that vector could move the strings and
        // leave these pointers dangling.
        for (std::string& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Changes the folder in the child only; without one the child inherits the caller's.
        if (!directory.empty()) posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
        // Created before the spawn, so running out of memory here leaves no child started.
        auto process = std::make_shared<Process>();
        pid_t pid = 0;
        const int spawned =
            ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0) {
            // posix_spawn returns its error number instead of setting errno, so the result is
            // passed on directly.
            platform::SetLastErrorFromErrno(spawned);
            return FALSE;
        }
        std::thread(&Reap, process, pid).detach();
        process_information->hProcess = platform::RegisterHandle(process);
        // Both handles refer to the same object, so a wait on hThread also ends when the process
        // does.
        process_information->hThread = platform::RegisterHandle(process);
        process_information->dwProcessId = static_cast<DWORD>(pid);
        process_information->dwThreadId = static_cast<DWORD>(pid);
        return TRUE;
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    } catch (const std::system_error&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
}

BOOL GetExitCodeProcess(HANDLE handle, LPDWORD exit_code) noexcept {
    // The handle is checked before the pointer, so a bad handle with a null pointer reports
    // ERROR_INVALID_HANDLE. A child still running is a success that yields STILL_ACTIVE.
    const auto process = platform::LookupHandleAs<Process>(handle);
    if (!process) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (exit_code == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *exit_code = process->ExitCode();
    return TRUE;
}
