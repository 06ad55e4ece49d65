// The small readers of outside text and numbers: ston (lenient and strict), split_path (narrow
// and wide), level_value and the packed local date-time. Each either reads or fails the way it
// documents; what it reads is consistent with the text.
#include "datastruct/packed_time.h"
#include "logging/priority.h"
#include "tool/system/split_path.h"
#include "tool/system/ston.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>

namespace {

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

void FuzzSton(const std::string& text) {
    int lenient = 0;
    bool lenient_read = true;
    try {
        lenient = winapi::ston(text, false);
    } catch (const std::runtime_error&) {
        lenient_read = false;
    }
    try {
        const int strict = winapi::ston(text, true);
        // What reads strictly reads leniently too, as the same number.
        Check(lenient_read && strict == lenient);
        Check(std::to_string(strict).size() <= text.size());
    } catch (const std::runtime_error&) {
    }
    const std::wstring wide(text.begin(), text.end());
    // The wide reader reads the same text the same way.
    try {
        const int wide_value = winapi::ston(wide, false);
        Check(lenient_read && wide_value == lenient);
    } catch (const std::runtime_error&) {
        Check(!lenient_read);
    }
}

template <class Text>
void FuzzSplit(const Text& path) {
    Text drive, folder, name, extension;
    winapi::split_path(path, &drive, &folder, &name, &extension);
    // The parts, put back with the separators they lost, give the path again.
    Text joined = drive;
    if (path.size() > drive.size() && path[drive.size()] == ':') joined.push_back(':');
    joined += folder + name;
    if (joined.size() < path.size()) joined.push_back('.');
    joined += extension;
    Check(joined == path);
    winapi::split_path(path, nullptr, nullptr, nullptr, nullptr);
}

void FuzzLevel(const std::string& text) {
    try {
        const logging::priority::level_type value = logging::priority::level_value(text);
        Check(logging::priority::level_value(text.c_str()) == value);
    } catch (const std::invalid_argument&) {
    }
}

void FuzzPackedTime(ULONGLONG packed) {
    const __time64_t time = Time64FromLocalTime(packed);
    Check(time >= -1);
    if (time == -1) return;
    // A time that reads packs to a date whose fields are all in range.
    const ULONGLONG again = LocalTimeFromTime64(&time);
    Check(again != 0);
    Check(((again >> 8) & 0xFF) < 62 && ((again >> 16) & 0xFF) < 60 && ((again >> 24) & 0xFF) < 24);
    // Packed again it reads as the same time, give or take a repeated daylight saving hour,
    // unless the carried-over fields took the year above the last one read.
    if ((again >> 48) > 2500) return;
    const __time64_t time_again = Time64FromLocalTime(again);
    Check(time_again != -1 && time_again - time <= 3600 && time - time_again <= 3600);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    FuzzPackedTime(in.ConsumeIntegral<ULONGLONG>());
    const std::string text = in.ConsumeRemainingBytesAsString();
    FuzzSton(text);
    FuzzSplit(text);
    FuzzSplit(std::wstring(text.begin(), text.end()));
    FuzzLevel(text);
    return 0;
}
