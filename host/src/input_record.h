// Input records the page sends over its socket: pointer, key and resize, each bounded and
// checked before it becomes SendInput-style records for the UI thread.
#pragma once

#include "user/input.h"

#include <string>
#include <string_view>
#include <vector>

namespace host {

// The longest message a page may send, in bytes.
inline constexpr std::size_t kMaxRecordBytes = 1024;
// Screen sizes a resize may ask for.
inline constexpr int kMinScreenSide = 320;
inline constexpr int kMaxScreenSide = 8192;
// Pointer coordinates outside this range are refused.
inline constexpr int kMaxCoordinate = 16384;

struct InputRecord {
    enum class Kind { kInput, kResize };
    Kind kind = Kind::kInput;
    std::vector<INPUT> inputs;  // kInput: what to queue, in order
    int width = 0;              // kResize
    int height = 0;
};

struct ParsedRecord {
    bool ok = false;
    std::string error;  // what was wrong, when !ok; never quotes the message
    InputRecord record;
};

// Reads one JSON message of the page:
//   {"t":"pointer","a":"move"|"down"|"up"|"wheel","x":int,"y":int,"b":0..2,"d":int}
//   {"t":"key","vk":1..254,"code":"KeyA","ch":"a","down":bool,"mods":0..15}
//   {"t":"resize","w":int,"h":int}
// Unknown kinds or fields, values out of range and oversized messages are refused.
ParsedRecord ParseInputRecord(std::string_view message);

}  // namespace host
