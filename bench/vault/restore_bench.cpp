// A restore of one large data stream through the server from an in-process channel, and from
// the stand-in daemon's quarantine through the remoting, side by side with copy_file_range and
// sendfile of the same bytes from a file; bytes per second.
#include "basalt/opl/qb_objects.h"
#include "basalt/opl/variant_rows.h"
#include "blgate/interfaces.h"
#include "blgate/storage.h"
#include "vault/object_copy.h"
#include "vault/scramble.h"
#include "vault_testing/fake_channel.h"

#include "com/activation.h"
#include "com/objbase.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/sendfile.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

// 1 GiB, or VAULT_BENCH_BYTES.
std::int64_t Size() {
    // The lambda runs on the first call alone; each later call returns the same number, so the
    // pipe, the source files and the rates agree on one size. With the variable unset it is 1 <<
    // 30 = 1073741824.
    static const std::int64_t size = [] {
        const char* text = std::getenv("VAULT_BENCH_BYTES");
        return text != nullptr ? std::atoll(text) : std::int64_t{1} << 30;
    }();
    return size;
}

// A pipe that delivers one data record of size bytes, its body repeating one scrambled block.
class StreamPipe final : public platform::RefCounted<BLGate::IPipeData, IClientSecurity> {
public:
    // Lays out a 20-byte header: the value 1 in bytes 0 to 3, zeros in 4 to 7, size in 8 to 15 and
    // zeros in 16 to 19. Copying four bytes of a 64-bit word takes its low half on a little-endian
    // machine.
    explicit StreamPipe(std::uint64_t size) : size_(size) {
        const std::uint64_t words[] = {1, 0, size, 0};
        std::memcpy(header_, &words[0], 4);
        std::memset(header_ + 4, 0, 4);
        std::memcpy(header_ + 8, &words[2], 8);
        std::memset(header_ + 16, 0, 4);
        for (std::size_t i = 0; i < sizeof block_; ++i) block_[i] = static_cast<BYTE>(i * 13);
        // Scrambling happens once, here, so Read has only copying to do.
        Vault::ScrambleBuffer(block_, block_ + sizeof block_, Vault::StreamKey{});
    }
    // Fills the buffer from the header, then from the body, and gives less than count only where
    // the record ends; after that it returns S_OK with zero bytes. A first read of 65536 bytes
    // gives 20 of header and 65516 of body; the next takes the last 20 bytes of the block and
    // starts over at its front.
    HRESULT Read(BYTE* buffer, ULONG count, ULONG* read) noexcept override {
        ULONG n = 0;
        while (n < count && at_ < 20) buffer[n++] = header_[at_++];
        while (n < count && at_ - 20 < size_) {
            const std::uint64_t offset = (at_ - 20) % sizeof block_;
            // The piece ends at the nearest of three limits: room in the buffer, end of the block,
            // end of the body. The loop condition keeps all three above zero, so each pass
            // advances.
            ULONG piece = static_cast<ULONG>(
                std::min<std::uint64_t>({count - n, sizeof block_ - offset, size_ - (at_ - 20)}));
            std::memcpy(buffer + n, block_ + offset, piece);
            n += piece;
            at_ += piece;
        }
        *read = n;
        return S_OK;
    }
    HRESULT Write(const BYTE*, ULONG) noexcept override { return E_NOTIMPL; }
    HRESULT QueryBlanket(IUnknown*, DWORD*, DWORD*, OLECHAR**, DWORD*, DWORD*, void**,
                         DWORD*) noexcept override {
        return E_NOTIMPL;
    }
    // Accepts and ignores the settings: the pipe is called directly in this process, with no proxy
    // they could apply to.
    HRESULT SetBlanket(IUnknown*, DWORD, DWORD, OLECHAR*, DWORD, DWORD, void*,
                       DWORD) noexcept override {
        return S_OK;
    }
    HRESULT CopyProxy(IUnknown*, IUnknown**) noexcept override { return E_NOTIMPL; }

private:
    std::uint64_t size_;
    // Position over header and body together; it is never set back, so one pipe serves one restore
    // and each pass needs a new one.
    std::uint64_t at_ = 0;
    BYTE header_[20];
    BYTE block_[1 << 16];
};

void RestoreThroughServer(benchmark::State& state) {
    const std::string path = vault_test::ScratchFolder() + "/restored";
    const std::wstring wide(path.begin(), path.end());
    for (auto _ : state) {
        ::unlink(path.c_str());
        auto channel = platform::MakeRefCounted<vault_test::FakeChannel>();
        channel->read_pipe = platform::MakeRefCounted<StreamPipe>(Size());
        platform::unique_bstr name(SysAllocString(wide.c_str()));
        const platform::unique_variant password = Vault::EmptyPassword();
        // Other success codes count as failures too. After SkipWithError the loop must be left by
        // hand.
        if (Vault::RestoreObject(name.get(), channel->Disp(), nullptr, nullptr, *password.get()) !=
            S_OK) {
            state.SkipWithError("restore failed");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * Size());
    ::unlink(path.c_str());
}

// The stand-in daemon with one stored object of Size() data bytes in its quarantine, reached
// as a local server; started on first use and stopped at exit.
class DaemonStore {
public:
    // Starts the daemon, waits for its ready line, connects, uploads one object and keeps its row
    // id. A failure the constructor returns from leaves storage_ null, which is what
    // RestoreFromDaemon tests.
    DaemonStore() {
        const std::string root = vault_test::ScratchFolder() + "/daemon";
        std::filesystem::create_directories(root + "/run");
        setenv("XDG_RUNTIME_DIR", (root + "/run").c_str(), 1);
        setenv("XDG_DATA_HOME", (root + "/xdg").c_str(), 1);
        int out[2];
        if (pipe(out) != 0) return;
        pid_ = fork();
        // In the child: execl returns only on failure, and _exit then ends the process without
        // running exit handlers or flushing stdio buffers copied from the parent.
        if (pid_ == 0) {
            dup2(out[1], STDOUT_FILENO);
            close(out[0]);
            const std::string data = root + "/data";
            execl(SERVICE_DAEMON, SERVICE_DAEMON, "--data", data.c_str(),
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        // Without this the parent would itself hold a write end, and fgets would never see the end
        // of the pipe if the daemon died before it was ready.
        close(out[1]);
        FILE* said = fdopen(out[0], "r");
        char line[64];
        bool ready = false;
        while (!ready && fgets(line, sizeof line, said) != nullptr) {
            ready = std::string(line) == "ready\n";
        }
        fclose(said);
        if (!ready) return;
        static_cast<void>(CoInitializeEx(nullptr, COINIT_MULTITHREADED));
        platform::com_ptr<BLGate::IController> controller;
        platform::com_ptr<IUnknown> unknown;
        if (FAILED(CoCreateInstance(BLGate::CLSID_Controller, nullptr, CLSCTX_LOCAL_SERVER,
                                    BLGate::IID_IController, controller.put_void())) ||
            FAILED(controller->GetStorage(1, nullptr, unknown.put())) ||
            FAILED(unknown->QueryInterface(BLGate::IID_IQBStorage, storage_.put_void()))) {
            return;
        }
        // The stored object: Size() bytes sent from a file.
        const std::string source = vault_test::ScratchFolder() + "/daemon-source";
        const int fd = ::open(source.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
        std::string block(1 << 16, '\0');
        for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 13);
        for (std::int64_t at = 0; at < Size(); at += static_cast<std::int64_t>(block.size())) {
            // The last block may be short: for 100000 bytes the writes are 65536 and 34464.
            const std::size_t n =
                static_cast<std::size_t>(std::min<std::int64_t>(Size() - at, block.size()));
            if (::write(fd, block.data(), n) < 0) std::abort();
        }
        ::close(fd);
        const std::wstring wide(source.begin(), source.end());
        platform::unique_bstr name(SysAllocString(wide.c_str()));
        platform::com_ptr<IDispatch> channel;
        const platform::unique_variant password = Vault::EmptyPassword();
        if (FAILED(storage_->CreateUploadChannel(name.get(), channel.put())) ||
            Vault::SendFile(name.get(), channel.get(), nullptr, nullptr, *password.get()) != S_OK) {
            storage_.reset();
            return;
        }
        ::unlink(source.c_str());
        platform::unique_variant all;
        platform::unique_variant page;
        std::vector<qb::object> objects;
        if (FAILED(storage_->GetData(*all.get(), page.put())) ||
            !qb::ExtractObjects(*page.get(), objects) || objects.empty()) {
            storage_.reset();
            return;
        }
        // Kept as a VARIANT so that each pass can open its channel without listing the quarantine
        // again.
        basalt::opl::RowIdToVariant(basalt::opl::detail::persistent_accessor::RowId(objects[0]),
                                    request_.put());
    }
    // The storage is released while the daemon still runs to take the call; then the daemon is
    // told to end and waited for, so no zombie stays behind. The test on pid_ matters: kill with
    // -1 would signal every process this user may signal.
    ~DaemonStore() {
        storage_.reset();
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            int status = 0;
            waitpid(pid_, &status, 0);
        }
    }
    BLGate::IQBStorage* storage() const { return storage_.get(); }
    const VARIANT& request() const { return *request_.get(); }

private:
    pid_t pid_ = -1;
    platform::com_ptr<BLGate::IQBStorage> storage_;
    platform::unique_variant request_;
};

void RestoreFromDaemon(benchmark::State& state) {
    // A function-local static, so the daemon and its upload are set up once, ahead of the timed
    // loop, and torn down at exit.
    static const auto store = std::make_unique<DaemonStore>();
    if (store->storage() == nullptr) {
        state.SkipWithError("the daemon's storage is not there");
        return;
    }
    const std::string path = vault_test::ScratchFolder() + "/restored-remote";
    const std::wstring wide(path.begin(), path.end());
    for (auto _ : state) {
        ::unlink(path.c_str());
        platform::com_ptr<IDispatch> channel;
        platform::unique_bstr name(SysAllocString(wide.c_str()));
        const platform::unique_variant password = Vault::EmptyPassword();
        if (FAILED(store->storage()->OpenObjectChannel(store->request(), channel.put())) ||
            Vault::RestoreObject(name.get(), channel.get(), nullptr, nullptr, *password.get()) !=
                S_OK) {
            state.SkipWithError("restore failed");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * Size());
    ::unlink(path.c_str());
}

// The source file of the kernel copies, made once.
const std::string& Source() {
    static const std::string source = [] {
        const std::string path = vault_test::ScratchFolder() + "/source";
        const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
        std::string block(1 << 16, 'v');
        // Whole blocks are written, so the file may be longer than Size(): for 100000 bytes it
        // holds 131072. KernelCopy asks for no more than Size().
        for (std::int64_t at = 0; at < Size(); at += static_cast<std::int64_t>(block.size())) {
            if (::write(fd, block.data(), block.size()) < 0) std::abort();
        }
        ::close(fd);
        return path;
    }();
    return source;
}

// Copy takes the two descriptors and the bytes left and returns how many it moved, zero at the end
// of input or a negative value on error. It may move less than asked; the loop calls it again with
// the rest.
template <class Copy>
void KernelCopy(benchmark::State& state, Copy copy) {
    const std::string path = vault_test::ScratchFolder() + "/copied";
    for (auto _ : state) {
        ::unlink(path.c_str());
        const int in = ::open(Source().c_str(), O_RDONLY);
        // O_EXCL makes the open fail if the old copy is still there. A failed open shows up as a
        // failed copy, with left still above zero.
        const int out = ::open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY, 0600);
        std::int64_t left = Size();
        while (left > 0) {
            const ssize_t n = copy(in, out, static_cast<std::size_t>(left));
            if (n <= 0) break;
            left -= n;
        }
        ::close(in);
        ::close(out);
        if (left != 0) {
            state.SkipWithError("copy failed");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * Size());
    ::unlink(path.c_str());
}

void CopyFileRange(benchmark::State& state) {
    KernelCopy(state, [](int in, int out, std::size_t left) {
        // Null offsets make the kernel use and advance the descriptors' own positions, so the next
        // call goes on where this one stopped.
        return ::copy_file_range(in, nullptr, out, nullptr, left, 0);
    });
}
void SendFile(benchmark::State& state) {
    KernelCopy(state, [](int in, int out, std::size_t left) {
        // sendfile takes the output first. The cap asks for at most 1 GiB a call, so 3 GiB take at
        // least three calls.
        return ::sendfile(out, in, nullptr, std::min<std::size_t>(left, 1 << 30));
    });
}

// A fixed count keeps the library from choosing its own: at the default size three passes restore
// 3 GiB.
BENCHMARK(RestoreThroughServer)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(RestoreFromDaemon)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(CopyFileRange)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(SendFile)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
