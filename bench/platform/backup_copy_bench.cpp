// Copying a file through BackupRead and BackupWrite, beside a plain 1 MiB read/write loop and
// copy_file_range, for files of 16 MiB and 1 GiB (the argument). CI runs the small size only.
#include "kernel/backup.h"
#include "kernel/file.h"
#include "kernel/handle.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// Times three ways of copying one source file over one target. Shared makes the files once per
// size, and each iteration then opens both, copies until the source runs out and closes them, so
// opening and closing are timed too. The source is written, and the two buffered loops copy, in
// blocks of kChunk bytes; copy_file_range is asked for 64 times as much per call.
constexpr size_t kChunk = 1 << 20;

// A folder with a source file of the given size, removed at exit.
struct Files {
    std::filesystem::path folder;
    std::string source, target;
    explicit Files(uint64_t bytes) {
        std::string pattern = (std::filesystem::temp_directory_path() / "backup.XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        folder = pattern;
        source = (folder / "source").string();
        target = (folder / "target").string();
        const int fd = ::open(source.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
        std::vector<char> block(kChunk, 'b');
        // Writes whole blocks only, so a size is rounded up to a multiple of kChunk: 16 MiB takes
        // 16 writes, while 1.5 MiB would give a 2 MiB file. Size() asks the file itself and so
        // stays right.
        for (uint64_t done = 0; done < bytes; done += kChunk) {
            if (::write(fd, block.data(), block.size()) < 0) std::abort();
        }
        ::close(fd);
    }
    ~Files() { std::filesystem::remove_all(folder); }
    int64_t Size() const { return static_cast<int64_t>(std::filesystem::file_size(source)); }
};

// The files of the benchmark's size, made when first asked for.
Files& Shared(const benchmark::State& state) {
    // Entries live until the program ends, so repeated runs reuse one source per size. The map has
    // no lock and relies on these benchmarks running on one thread.
    static std::map<int64_t, std::unique_ptr<Files>> files;
    auto& entry = files[state.range(0)];
    if (!entry) entry = std::make_unique<Files>(static_cast<uint64_t>(state.range(0)));
    return *entry;
}

// Turns each byte into one wide character, so the path must be ASCII.
std::wstring Wide(const std::string& path) { return std::wstring(path.begin(), path.end()); }

void BM_BackupReadWrite(benchmark::State& state) {
    Files& files = Shared(state);
    std::vector<BYTE> buffer(kChunk);
    for (auto _ : state) {
        HANDLE in = CreateFileW(Wide(files.source).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        HANDLE out = CreateFileW(Wide(files.target).c_str(), GENERIC_WRITE, 0, nullptr,
                                 CREATE_ALWAYS, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        LPVOID read_context = nullptr;
        LPVOID write_context = nullptr;
        DWORD read = 0, written = 0;
        while (BackupRead(in, buffer.data(), kChunk, &read, FALSE, TRUE, &read_context) &&
               read != 0) {
            if (!BackupWrite(out, buffer.data(), read, &written, FALSE, TRUE, &write_context)) {
                state.SkipWithError("BackupWrite failed");
                break;
            }
        }
        // With the abort flag set, these calls move no data and free what the contexts hold. They
        // must come before the handles are closed, and they run after a failed write too, since
        // the break leaves only the copying loop.
        BackupRead(in, nullptr, 0, &read, TRUE, TRUE, &read_context);
        BackupWrite(out, nullptr, 0, &written, TRUE, TRUE, &write_context);
        CloseHandle(in);
        CloseHandle(out);
    }
    state.SetBytesProcessed(state.iterations() * files.Size());
}
BENCHMARK(BM_BackupReadWrite)->Unit(benchmark::kMillisecond)->Arg(16 << 20)->Arg(1 << 30);

void BM_ReadWriteLoop(benchmark::State& state) {
    Files& files = Shared(state);
    std::vector<char> buffer(kChunk);
    for (auto _ : state) {
        const int in = ::open(files.source.c_str(), O_RDONLY);
        const int out = ::open(files.target.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ssize_t n;
        while ((n = ::read(in, buffer.data(), buffer.size())) > 0) {
            if (::write(out, buffer.data(), static_cast<size_t>(n)) != n) std::abort();
        }
        ::close(in);
        ::close(out);
    }
    state.SetBytesProcessed(state.iterations() * files.Size());
}
BENCHMARK(BM_ReadWriteLoop)->Unit(benchmark::kMillisecond)->Arg(16 << 20)->Arg(1 << 30);

void BM_CopyFileRange(benchmark::State& state) {
    Files& files = Shared(state);
    for (auto _ : state) {
        const int in = ::open(files.source.c_str(), O_RDONLY);
        const int out = ::open(files.target.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // Null offsets make each call use and advance the descriptors' own positions. At up to 64
        // MiB a call, 1 GiB takes at least 16 calls, then one that returns 0 at the end.
        while (::copy_file_range(in, nullptr, out, nullptr, kChunk * 64, 0) > 0) {
        }
        ::close(in);
        ::close(out);
    }
    state.SetBytesProcessed(state.iterations() * files.Size());
}
BENCHMARK(BM_CopyFileRange)->Unit(benchmark::kMillisecond)->Arg(16 << 20)->Arg(1 << 30);

}  // namespace
