// VariantChangeType between text and integers, beside the parsers and formatters a caller
// would otherwise use: std::from_chars, std::wcstol, boost::lexical_cast, std::to_wstring.
#include "com/owners.h"
#include "com/variant.h"

#include <benchmark/benchmark.h>
#include <boost/lexical_cast.hpp>

#include <charconv>
#include <cwchar>
#include <string>
#include <vector>

namespace {

// Makes 256 numbers of growing size and alternating sign, the same on each run: 7, then -234 (7 *
// 31 + 17 = 234), then 7271. The remainder keeps them between -1999999999 and 1999999999, so each
// one fits a 32-bit LONG.
std::vector<std::wstring> Numbers() {
    std::vector<std::wstring> numbers;
    long long value = 7;
    for (int i = 0; i < 256; ++i) {
        numbers.push_back(std::to_wstring((i % 2 == 0 ? value : -value) % 2000000000));
        value = value * 31 + 17;
    }
    return numbers;
}

void TextToI4_VariantChangeType(benchmark::State& state) {
    std::vector<platform::unique_variant> texts;
    for (const std::wstring& number : Numbers()) {
        platform::unique_variant v;
        v->vt = VT_BSTR;
        // The BSTR is handed to the unique_variant, which owns it from here. The strings are built
        // before the timed loop, so only the conversion is measured.
        v->bstrVal = SysAllocStringLen(number.data(), static_cast<UINT>(number.size()));
        texts.push_back(std::move(v));
    }
    // A plain VARIANT is enough for the result: a VT_I4 holds its value inline and leaves nothing
    // to free.
    VARIANT out;
    VariantInit(&out);
    for (auto _ : state) {
        for (const platform::unique_variant& text : texts) {
            if (VariantChangeType(&out, text.get(), 0, VT_I4) != S_OK) state.SkipWithError("fail");
            benchmark::DoNotOptimize(out.lVal);
        }
    }
    // One iteration converts the whole list, so the items are iterations times 256.
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(texts.size()));
}
BENCHMARK(TextToI4_VariantChangeType);

void TextToI4_FromChars(benchmark::State& state) {
    std::vector<std::string> texts;
    // std::from_chars reads only char, so the texts are narrowed outside the timed loop. Digits
    // and the minus sign are ASCII, so nothing is lost.
    for (const std::wstring& number : Numbers()) texts.emplace_back(number.begin(), number.end());
    for (auto _ : state) {
        for (const std::string& text : texts) {
            int value = 0;
            std::from_chars(text.data(), text.data() + text.size(), value);
            benchmark::DoNotOptimize(value);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(texts.size()));
}
BENCHMARK(TextToI4_FromChars);

void TextToI4_Wcstol(benchmark::State& state) {
    const std::vector<std::wstring> texts = Numbers();
    for (auto _ : state) {
        for (const std::wstring& text : texts) {
            // wcstol finds the end of the number by itself, so it needs the terminated string from
            // c_str(), where from_chars is given both ends.
            benchmark::DoNotOptimize(std::wcstol(text.c_str(), nullptr, 10));
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(texts.size()));
}
BENCHMARK(TextToI4_Wcstol);

void TextToI4_LexicalCast(benchmark::State& state) {
    const std::vector<std::wstring> texts = Numbers();
    for (auto _ : state) {
        for (const std::wstring& text : texts) {
            // lexical_cast reports bad text by throwing, so this loop has no result to check.
            benchmark::DoNotOptimize(boost::lexical_cast<int>(text));
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(texts.size()));
}
BENCHMARK(TextToI4_LexicalCast);

// The numbers of the text benchmarks as integers, so both directions work on the same values.
// std::stoi throws outside the range of int, which the remainder in Numbers rules out.
std::vector<LONG> Values() {
    std::vector<LONG> values;
    for (const std::wstring& number : Numbers()) values.push_back(std::stoi(number));
    return values;
}

void I4ToText_VariantChangeType(benchmark::State& state) {
    const std::vector<LONG> values = Values();
    VARIANT in;
    VariantInit(&in);
    in.vt = VT_I4;
    // The result is reused: each conversion clears the string before it and stores a new BSTR, so
    // the loop measures freeing as well as allocating. The owner is left with the last one.
    platform::unique_variant out;
    for (auto _ : state) {
        for (const LONG value : values) {
            // Only the value changes between conversions; the type was set once above.
            in.lVal = value;
            if (VariantChangeType(out.get(), &in, 0, VT_BSTR) != S_OK) state.SkipWithError("fail");
            benchmark::DoNotOptimize(out->bstrVal);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(values.size()));
}
BENCHMARK(I4ToText_VariantChangeType);

void I4ToText_ToWstring(benchmark::State& state) {
    const std::vector<LONG> values = Values();
    for (auto _ : state) {
        // The string is a temporary, made and destroyed within each step, as the replaced BSTR is
        // above.
        for (const LONG value : values) benchmark::DoNotOptimize(std::to_wstring(value));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(values.size()));
}
BENCHMARK(I4ToText_ToWstring);

void I4ToText_LexicalCast(benchmark::State& state) {
    const std::vector<LONG> values = Values();
    for (auto _ : state) {
        for (const LONG value : values) {
            benchmark::DoNotOptimize(boost::lexical_cast<std::wstring>(value));
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(values.size()));
}
BENCHMARK(I4ToText_LexicalCast);

}  // namespace
