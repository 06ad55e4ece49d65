// MD5 of a 128 MiB file: ComputeFileMd5 (open, copy into memory, hash) beside OpenSSL's EVP MD5
// over the same bytes already in memory, so the ratio shows what reading the file costs.
#include "tool/system/file_md5.h"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <system_error>
#include <vector>

namespace {

constexpr std::size_t kFileSize = std::size_t{128} << 20;

// The file and its bytes, made once; the folder is removed when the program ends.
struct LargeFile {
    LargeFile() {
        std::string pattern = (std::filesystem::temp_directory_path() / "md5.XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) return;
        folder = pattern;
        path = folder / "large.bin";
        std::mt19937_64 generator(7);
        bytes.resize(kFileSize);
        for (std::size_t i = 0; i + 8 <= bytes.size(); i += 8) {
            const std::uint64_t value = generator();
            for (int b = 0; b < 8; ++b) bytes[i + b] = static_cast<unsigned char>(value >> (8 * b));
        }
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }
    ~LargeFile() {
        std::error_code ignored;
        if (!folder.empty()) std::filesystem::remove_all(folder, ignored);
    }

    std::filesystem::path folder;
    std::filesystem::path path;
    std::vector<unsigned char> bytes;
};

const LargeFile& File() {
    static const LargeFile file;
    return file;
}

void BM_ComputeFileMd5(benchmark::State& state) {
    const std::wstring path = File().path.wstring();
    for (auto _ : state) {
        basalt::Md5Digest digest{};
        if (!winapi::ComputeFileMd5(path, digest)) state.SkipWithError("file not read");
        benchmark::DoNotOptimize(digest.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFileSize);
}

void BM_EvpMd5InMemory(benchmark::State& state) {
    const std::vector<unsigned char>& bytes = File().bytes;
    for (auto _ : state) {
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFileSize);
}

}  // namespace

BENCHMARK(BM_EvpMd5InMemory)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ComputeFileMd5)->Unit(benchmark::kMillisecond);
