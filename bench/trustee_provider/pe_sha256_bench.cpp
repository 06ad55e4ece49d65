// The PE-aware SHA-256 of a 1 GiB executable (or TRUSTEE_BENCH_BYTES): through bcrypt.dll (open,
// map, three ranges) beside OpenSSL's EVP over the same ranges of a mapping of the same file,
// and beside the sha256sum program over the whole file (wall time: the program runs apart).
#include "trustee_provider/crypto_provider.h"
#include "trustee_testing/pe_image.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <system_error>
#include <vector>

namespace {

// Hashes one large generated executable in three ways and reports the throughput of each. Size
// fixes the file length once: it reads the environment variable on the first call and keeps the
// result, with 1 << 30 bytes as the default. Image creates the file on first use and shares it
// between the benchmarks, which open it by path. The same length then sets the size of the mapping
// and the byte counts behind the rates.
std::uint64_t Size() {
    static const std::uint64_t size = [] {
        const char* text = std::getenv("TRUSTEE_BENCH_BYTES");
        return text != nullptr ? std::strtoull(text, nullptr, 10) : std::uint64_t{1} << 30;
    }();
    return size;
}

// The image: a PE header, then random bytes to the size; removed when the program ends.
struct LargeImage {
    // mkdtemp replaces the six X characters in place, so the pattern must be a writable string. On
    // failure folder stays empty, which tells the destructor that there is nothing to remove.
    LargeImage() {
        std::string pattern = (std::filesystem::temp_directory_path() / "pesha.XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) return;
        folder = pattern;
        path = folder / "large.exe";
        std::vector<std::uint8_t> bytes = trustee_testing::WritePeImage({});
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        std::mt19937_64 generator(11);
        // 1 << 17 words of 8 bytes make a 1 MiB block, refilled for each write so that the file
        // never has to fit in memory.
        std::vector<std::uint64_t> block(1 << 17);
        for (std::uint64_t written = bytes.size(); written < Size();) {
            for (std::uint64_t& word : block) word = generator();
            // The last chunk is cut to what remains, so the header and the random data together
            // come to exactly Size() bytes. If the header alone reaches that size, the loop does
            // not run.
            const std::uint64_t chunk = std::min<std::uint64_t>(block.size() * 8, Size() - written);
            out.write(reinterpret_cast<const char*>(block.data()),
                      static_cast<std::streamsize>(chunk));
            written += chunk;
        }
    }
    // The error_code overload reports a failed removal without throwing out of the destructor.
    ~LargeImage() {
        std::error_code ignored;
        if (!folder.empty()) std::filesystem::remove_all(folder, ignored);
    }
    std::filesystem::path folder;
    std::filesystem::path path;
};

const LargeImage& Image() {
    static const LargeImage image;
    return image;
}

void BM_BcryptProvider(benchmark::State& state) {
    tool::crypt::bcrypt_provider provider;
    const std::wstring path = Image().path.wstring();
    for (auto _ : state) benchmark::DoNotOptimize(provider.get_sha256(path));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * Size()));
}

void BM_EvpOverMapping(benchmark::State& state) {
    for (auto _ : state) {
        // Opening and mapping are repeated in every pass, so their cost counts here as well as the
        // hashing.
        const int fd = ::open(Image().path.c_str(), O_RDONLY);
        void* view = ::mmap(nullptr, Size(), PROT_READ, MAP_SHARED, fd, 0);
        const auto* data = static_cast<const std::uint8_t*>(view);
        const tool::crypt::hash_ranges ranges = tool::crypt::pe_hash_ranges(data, Size());
        EVP_MD_CTX* context = EVP_MD_CTX_new();
        EVP_DigestInit_ex(context, EVP_sha256(), nullptr);
        // The ranges go into one context in turn, giving a single digest as if they were one
        // continuous stream.
        for (const auto& range : ranges)
            EVP_DigestUpdate(context, data + range.start, range.length);
        // A SHA-256 digest is 32 bytes long.
        unsigned char digest[32];
        EVP_DigestFinal_ex(context, digest, nullptr);
        EVP_MD_CTX_free(context);
        benchmark::DoNotOptimize(digest);
        ::munmap(view, Size());
        ::close(fd);
    }
    // The rate counts the whole file length, whatever the ranges cover, which keeps it comparable
    // with sha256sum.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * Size()));
}

void BM_Sha256sum(benchmark::State& state) {
    // The single quotes keep a path with spaces as one shell argument. Starting the shell and the
    // program is part of each timed pass.
    const std::string command = "sha256sum '" + Image().path.string() + "' >/dev/null";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) state.SkipWithError("sha256sum failed");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * Size()));
}

}  // namespace

// Real time is used for all three because a child process's work does not appear in this process's
// own CPU time.
BENCHMARK(BM_EvpOverMapping)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BcryptProvider)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Sha256sum)->Unit(benchmark::kMillisecond)->UseRealTime();
