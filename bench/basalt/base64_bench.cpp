// Base64 encode and decode of 64 KiB and 1 MiB, ours beside OpenSSL's block functions.
#include "basalt/text/base64.h"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstddef>
#include <random>
#include <string>
#include <vector>

namespace {

// The fixed seed makes the same size give the same bytes on each call, so the encoders and the
// decoders are compared on identical input.
std::vector<unsigned char> RandomBytes(std::size_t size) {
    std::mt19937 generator(42);
    std::uniform_int_distribution<int> byte(0, 255);
    std::vector<unsigned char> bytes(size);
    // The draw is an int because the standard does not define this distribution for character
    // types; 0 to 255 fits the cast.
    for (unsigned char& b : bytes) b = static_cast<unsigned char>(byte(generator));
    return bytes;
}

// Read the iteration total after the timing loop has ended, so callers place this last.
void SetBytesProcessed(benchmark::State& state, std::size_t size) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(size));
}

void BM_EncodeBasalt(benchmark::State& state) {
    const auto bytes = RandomBytes(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        std::string text = basalt::Base64Encode(bytes);
        benchmark::DoNotOptimize(text.data());
    }
    SetBytesProcessed(state, bytes.size());
}

// The caller sizes a string for the text and its terminating NUL, as a user of the block call does.
void BM_EncodeOpenSSL(benchmark::State& state) {
    const auto bytes = RandomBytes(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        // Adding 2 before dividing rounds up to whole groups of three: 65536 bytes give 21846
        // groups, so 87384 characters plus one for the NUL.
        std::string text((bytes.size() + 2) / 3 * 4 + 1, '\0');
        const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()),
                                           bytes.data(), static_cast<int>(bytes.size()));
        // The returned length leaves out the NUL, so this cuts the spare last character.
        text.resize(static_cast<std::size_t>(length));
        benchmark::DoNotOptimize(text.data());
    }
    SetBytesProcessed(state, bytes.size());
}

void BM_DecodeBasalt(benchmark::State& state) {
    const std::string text =
        basalt::Base64Encode(RandomBytes(static_cast<std::size_t>(state.range(0))));
    for (auto _ : state) {
        std::vector<unsigned char> bytes;
        if (!basalt::Base64Decode(text, bytes)) state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(bytes.data());
    }
    // The rate counts base64 characters read, not bytes produced, and is the same measure in both
    // decoders.
    SetBytesProcessed(state, text.size());
}

// The block call keeps the pad bytes as zeros, so the caller trims them as the padding says.
void BM_DecodeOpenSSL(benchmark::State& state) {
    const std::string text =
        basalt::Base64Encode(RandomBytes(static_cast<std::size_t>(state.range(0))));
    for (auto _ : state) {
        // Four characters make three bytes, pads included: 87384 characters need room for 65538
        // bytes.
        std::vector<unsigned char> bytes(text.size() / 4 * 3);
        const int length =
            EVP_DecodeBlock(bytes.data(), reinterpret_cast<const unsigned char*>(text.data()),
                            static_cast<int>(text.size()));
        if (length < 0) state.SkipWithError("decode failed");
        std::size_t pads = 0;
        while (pads < 2 && pads < text.size() && text[text.size() - 1 - pads] == '=') ++pads;
        // 65536 leaves a remainder of 1 when divided by 3, so its text ends in two pads and 65538
        // becomes 65536 again.
        bytes.resize(static_cast<std::size_t>(length) - pads);
        benchmark::DoNotOptimize(bytes.data());
    }
    SetBytesProcessed(state, text.size());
}

constexpr int64_t k64KiB = 64 << 10;
constexpr int64_t k1MiB = 1 << 20;

BENCHMARK(BM_EncodeBasalt)->Arg(k64KiB)->Arg(k1MiB);
BENCHMARK(BM_EncodeOpenSSL)->Arg(k64KiB)->Arg(k1MiB);
BENCHMARK(BM_DecodeBasalt)->Arg(k64KiB)->Arg(k1MiB);
BENCHMARK(BM_DecodeOpenSSL)->Arg(k64KiB)->Arg(k1MiB);

}  // namespace
