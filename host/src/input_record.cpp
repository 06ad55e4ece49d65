// Checks of the page's input records.
#include "input_record.h"

#include "kernel/text_conversion.h"

#include <nlohmann/json.hpp>

#include <initializer_list>

namespace host {
namespace {

using nlohmann::json;

// Counted in UTF-8 bytes, as the check uses the size of the JSON string.
constexpr std::size_t kMaxCodeLength = 32;
// Bounds both directions; with a WHEEL_DELTA of 120, a record's wheel distance stays within
// -2400..2400.
constexpr int kMaxWheelSteps = 20;

// ok keeps its default of false, so a checker can return this directly. Pass fixed text only,
// since the error must not quote the message.
ParsedRecord Refuse(std::string error) {
    ParsedRecord parsed;
    parsed.error = std::move(error);
    return parsed;
}

// Looks at names only: a listed field may still be missing or of the wrong type, which the caller
// has to check. The whole message comes in, so each list must include "t".
bool OnlyFields(const json& message, std::initializer_list<const char*> allowed) {
    for (const auto& item : message.items()) {
        bool known = false;
        for (const char* name : allowed) known = known || item.key() == name;
        if (!known) return false;
    }
    return true;
}

// A missing field fails, and so does 1.0, which the JSON library holds as a float. On failure *out
// keeps its old value.
bool IntIn(const json& message, const char* name, long long low, long long high, int* out) {
    const auto found = message.find(name);
    if (found == message.end() || !found->is_number_integer()) return false;
    const auto value = found->get<long long>();
    if (value < low || value > high) return false;
    *out = static_cast<int>(value);
    return true;
}

// Builds a move for every action and adds a second INPUT for down, up and wheel, so the pointer is
// placed before the button or wheel acts. Coordinates go in as the page sent them, unscaled.
ParsedRecord Pointer(const json& message) {
    if (!OnlyFields(message, {"t", "a", "x", "y", "b", "d"})) return Refuse("unknown field");
    const auto action = message.find("a");
    if (action == message.end() || !action->is_string()) return Refuse("pointer without action");
    int x = 0;
    int y = 0;
    if (!IntIn(message, "x", -kMaxCoordinate, kMaxCoordinate, &x) ||
        !IntIn(message, "y", -kMaxCoordinate, kMaxCoordinate, &y)) {
        return Refuse("pointer position out of range");
    }
    int button = 0;
    // An absent "b" leaves 0, the left button. The range check also keeps the index into kDown
    // within its three entries.
    if (message.contains("b") && !IntIn(message, "b", 0, 2, &button)) {
        return Refuse("pointer button out of range");
    }
    INPUT move{};
    move.type = INPUT_MOUSE;
    move.mi.dx = x;
    move.mi.dy = y;
    move.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    ParsedRecord parsed;
    parsed.ok = true;
    parsed.record.inputs.push_back(move);
    const std::string& name = action->get_ref<const std::string&>();
    // Indexed by "b": 0 left, 1 middle, 2 right.
    static constexpr DWORD kDown[] = {MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_MIDDLEDOWN,
                                      MOUSEEVENTF_RIGHTDOWN};
    INPUT press{};
    press.type = INPUT_MOUSE;
    press.mi.dx = x;
    press.mi.dy = y;
    if (name == "move") return parsed;
    if (name == "down" || name == "up") {
        // Each button's up flag is its down flag shifted left by one bit, e.g. left 0x0002 becomes
        // 0x0004.
        press.mi.dwFlags = name == "down" ? kDown[button] : kDown[button] << 1;
    } else if (name == "wheel") {
        int steps = 0;
        // "d" is required here, though zero passes; the other actions accept the field without
        // reading it.
        if (!IntIn(message, "d", -kMaxWheelSteps, kMaxWheelSteps, &steps)) {
            return Refuse("wheel steps out of range");
        }
        press.mi.dwFlags = MOUSEEVENTF_WHEEL;
        // The sign flips because Windows counts forward rotation as positive: d = 3 gives -360,
        // stored in the unsigned field as its two's complement.
        press.mi.mouseData = static_cast<DWORD>(-steps * WHEEL_DELTA);
    } else {
        return Refuse("unknown pointer action");
    }
    parsed.record.inputs.push_back(press);
    return parsed;
}

// Builds one keyboard INPUT from "vk", "ch" and "down"; "code" and "mods" are optional and only
// checked.
ParsedRecord Key(const json& message) {
    if (!OnlyFields(message, {"t", "vk", "code", "ch", "down", "mods"})) {
        return Refuse("unknown field");
    }
    int vk = 0;
    if (!IntIn(message, "vk", 1, 254, &vk)) return Refuse("virtual key out of range");
    const auto down = message.find("down");
    if (down == message.end() || !down->is_boolean()) return Refuse("key without down");
    int mods = 0;
    if (message.contains("mods") && !IntIn(message, "mods", 0, 15, &mods)) {
        return Refuse("modifiers out of range");
    }
    if (const auto code = message.find("code"); code != message.end()) {
        if (!code->is_string() || code->get_ref<const std::string&>().size() > kMaxCodeLength) {
            return Refuse("key code too long");
        }
        // Only ASCII letters and digits pass, so "KeyA" is accepted, while a space or any byte of
        // a non-ASCII character is refused.
        for (char c : code->get_ref<const std::string&>()) {
            const bool plain =
                (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
            if (!plain) return Refuse("key code not plain");
        }
    }
    // Zero stands for no character, which is why a "ch" holding U+0000 is refused below.
    wchar_t character = 0;
    if (const auto ch = message.find("ch"); ch != message.end()) {
        if (!ch->is_string()) return Refuse("character not a string");
        // A character beyond the basic plane fails whether wchar_t has 16 bits (two units) or 32
        // (one value above 0xFFFF).
        const std::optional<std::wstring> wide =
            platform::Utf8ToWide(ch->get_ref<const std::string&>());
        // One character of the basic plane: the record carries it in 16 bits.
        if (!wide || wide->size() != 1 || (*wide)[0] == 0 || (*wide)[0] > 0xFFFF ||
            ((*wide)[0] >= 0xD800 && (*wide)[0] <= 0xDFFF)) {
            return Refuse("character not one character");
        }
        character = (*wide)[0];
    }
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = static_cast<WORD>(vk);
    input.ki.wScan = static_cast<WORD>(character);
    // The virtual key stays in wVk even when the character flag is set. Releasing vk 65 with "a"
    // gives wVk 65, wScan 0x61 and both flags.
    input.ki.dwFlags =
        (down->get<bool>() ? 0 : KEYEVENTF_KEYUP) | (character != 0 ? KEYEVENTF_UNICODE : 0);
    ParsedRecord parsed;
    parsed.ok = true;
    parsed.record.inputs.push_back(input);
    return parsed;
}

// Both sides are required and the limits are inclusive: 320 passes, 319 does not. A failure
// returns a fresh refusal, so a half-filled size never gets out.
ParsedRecord Resize(const json& message) {
    if (!OnlyFields(message, {"t", "w", "h"})) return Refuse("unknown field");
    ParsedRecord parsed;
    if (!IntIn(message, "w", kMinScreenSide, kMaxScreenSide, &parsed.record.width) ||
        !IntIn(message, "h", kMinScreenSide, kMaxScreenSide, &parsed.record.height)) {
        return Refuse("screen size out of range");
    }
    parsed.ok = true;
    // Needed because kind defaults to kInput; inputs stays empty for a resize.
    parsed.record.kind = InputRecord::Kind::kResize;
    return parsed;
}

}  // namespace

// Checks size, JSON form and kind in that order, then leaves the fields to the kind's own
// function.
ParsedRecord ParseInputRecord(std::string_view message) {
    if (message.size() > kMaxRecordBytes) return Refuse("message too long");
    // The false turns off exceptions: malformed text yields a discarded value, caught on the next
    // line.
    const json parsed = json::parse(message, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) return Refuse("not a JSON object");
    const auto kind = parsed.find("t");
    if (kind == parsed.end() || !kind->is_string()) return Refuse("record without kind");
    const std::string& name = kind->get_ref<const std::string&>();
    if (name == "pointer") return Pointer(parsed);
    if (name == "key") return Key(parsed);
    if (name == "resize") return Resize(parsed);
    return Refuse("unknown record kind");
}

}  // namespace host
