// The file is opened lazily under a lock and then read without it; the opening banner is
// written once, before any event, by whichever writer comes first.
#include "logging/file_sink.h"

#include "thread_end.h"

#include "basalt/text/strconv.h"
#include "logging/default_log_layout.h"
#include "logging/log_event.h"
#include "logging/log_layout.h"

#include "kernel/debug.h"
#include "kernel/file.h"
#include "kernel/last_error.h"
#include "kernel/winerror.h"

#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace logging {
namespace {

constexpr std::size_t kMaxPlainPath = 259;

// Paths the system would refuse as too long get the prefix that lifts the limit.
std::wstring ApplyLongPathRule(std::wstring path) {
    if (path.size() <= kMaxPlainPath || path.starts_with(L"\\\\?\\")) return path;
    if (path.size() >= 2 && path[1] == L':') return L"\\\\?\\" + path;
    if (path.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + path.substr(2);
    return path;
}

std::shared_ptr<log_layout> LayoutOrDefault(std::shared_ptr<log_layout> layout) {
    if (layout) return layout;
    return std::make_shared<default_log_layout>();
}

// Each thread formats its events into one buffer that keeps its capacity between events.
// Trivial, so that it is one lookup of the thread's storage and stays readable while the thread
// ends.
struct LineBuffer {
    std::string* kept;  // made at the thread's first event, freed as the thread ends
    bool busy;          // a layout that writes an event of its own while formatting one
    bool gone;          // the thread is ending: no buffer is kept any more
};

thread_local LineBuffer t_line{};

// The capacity the buffer keeps; more goes back to the heap after the event.
constexpr std::size_t kKeptCapacity = 16 * 1024;

// Holds the thread's buffer, empty, for one event; a buffer of its own when that is taken.
class LineLease {
public:
    LineLease() : line_(t_line) {
        if (line_.busy || line_.gone) return;
        if (line_.kept == nullptr) {
            auto made = std::make_unique<std::string>();
            detail::free_at_thread_end(line_);
            line_.kept = made.release();
        }
        line_.busy = true;
        line_.kept->clear();
        text_ = line_.kept;
    }
    ~LineLease() {
        if (text_ != line_.kept) return;
        line_.busy = false;
        if (text_->capacity() > kKeptCapacity) std::string().swap(*text_);
    }
    LineLease(const LineLease&) = delete;
    LineLease& operator=(const LineLease&) = delete;

    std::string& text() { return *text_; }

private:
    LineBuffer& line_;
    std::string own_;
    std::string* text_ = &own_;
};

}  // namespace

struct file_sink::state {
    state(std::wstring file_path, std::shared_ptr<log_layout> file_layout)
        : path(ApplyLongPathRule(std::move(file_path))),
          layout(LayoutOrDefault(std::move(file_layout))) {}

    ~state() {
        const HANDLE file = handle.load();
        if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    }

    // The open file, opening it when it is not open yet; INVALID_HANDLE_VALUE when that fails.
    HANDLE file() {
        HANDLE file = handle.load(std::memory_order_acquire);
        if (file != INVALID_HANDLE_VALUE) return file;
        DWORD error = ERROR_SUCCESS;
        {
            std::scoped_lock lock(open_lock);
            file = handle.load(std::memory_order_relaxed);
            if (file != INVALID_HANDLE_VALUE) return file;
            // Append-only access: each write lands at the end whoever else writes the file.
            file = CreateFileW(path.c_str(), GENERIC_READ | FILE_APPEND_DATA,
                               FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                               FILE_ATTRIBUTE_ARCHIVE | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
            if (file != INVALID_HANDLE_VALUE) {
                writer.emplace(file);
                handle.store(file, std::memory_order_release);
                return file;
            }
            error = GetLastError();
        }
        // Reported after the lock: the debugger output may be anything, even another sink.
        char code[16];
        std::snprintf(code, sizeof code, "%x", static_cast<unsigned>(error));
        const std::wstring report =
            L"could nt open file '" + path + L"' error = 0x" +
            std::wstring(code, code + std::char_traits<char>::length(code)) + L"\n";
        OutputDebugStringW(report.c_str());
        return file;
    }

    void write_text(const std::string& text) {
        if (file() == INVALID_HANDLE_VALUE) return;
        DWORD written = 0;
        static_cast<void>(writer->Write(text.data(), static_cast<DWORD>(text.size()), &written));
    }

    const std::wstring path;
    const std::shared_ptr<log_layout> layout;
    std::shared_ptr<logging::filter> filter;
    mutable std::mutex filter_lock;
    std::atomic<HANDLE> handle{INVALID_HANDLE_VALUE};
    std::optional<platform::FileWriter> writer;  // set before the handle is published
    std::mutex open_lock;
    std::atomic<bool> banner_written{false};
    std::mutex banner_lock;
};

file_sink::file_sink(const std::wstring& path, std::shared_ptr<log_layout> layout)
    : state_(std::make_unique<state>(path, std::move(layout))) {}

file_sink::file_sink(const wchar_t* path, std::shared_ptr<log_layout> layout)
    : file_sink(std::wstring(path ? path : L""), std::move(layout)) {}

file_sink::file_sink(const std::string& path, std::shared_ptr<log_layout> layout)
    : file_sink(basalt::text::conv_to_wchar(path.c_str()), std::move(layout)) {}

file_sink::file_sink(const char* path, std::shared_ptr<log_layout> layout)
    : file_sink(basalt::text::conv_to_wchar(path), std::move(layout)) {}

file_sink::~file_sink() {
    try {
        if (state_->banner_written.load()) state_->write_text(state_->layout->at_end());
    } catch (...) {
        // A closing banner that cannot be made is left out; the file closes all the same.
    }
}

void file_sink::set_filter(const std::shared_ptr<filter>& filter) {
    std::scoped_lock lock(state_->filter_lock);
    state_->filter = filter;
}

std::shared_ptr<filter> file_sink::get_filter() const {
    std::scoped_lock lock(state_->filter_lock);
    return state_->filter;
}

const std::wstring& file_sink::name() const { return state_->path; }

void file_sink::write(const log_event& event) {
    // One report per event when the file cannot be opened, and the opening banner goes only
    // into a file that is open.
    if (state_->file() == INVALID_HANDLE_VALUE) return;
    if (!state_->banner_written.load(std::memory_order_acquire)) {
        std::scoped_lock lock(state_->banner_lock);
        if (!state_->banner_written.load(std::memory_order_relaxed)) {
            state_->write_text(state_->layout->at_begin());
            state_->banner_written.store(true, std::memory_order_release);
        }
    }
    LineLease line;
    state_->layout->format_to(event, line.text());
    state_->write_text(line.text());
}

std::shared_ptr<log_layout> file_sink::layout() const { return state_->layout; }

std::uint64_t file_sink::size() const {
    const HANDLE file = state_->file();
    if (file == INVALID_HANDLE_VALUE) return 0;
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file, &size)) return 0;
    return static_cast<std::uint64_t>(size.QuadPart);
}

}  // namespace logging
