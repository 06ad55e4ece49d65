// Builds SendInput-style records for tests and queues them on a thread's input queue: pointer
// moves and clicks at screen points, keys with the characters they give, each with its own time.
#pragma once

#include "ui_host/input.h"

#include "kernel/process.h"
#include "user/input.h"

#include <cwctype>
#include <string_view>
#include <vector>

namespace platform::testing::ui {

class InputDriver {
public:
    // Records go to thread (default: the calling one); times start at start_time and move by
    // step milliseconds per record unless set with At.
    explicit InputDriver(DWORD thread = GetCurrentThreadId(), DWORD start_time = 1'000,
                         DWORD step = 10)
        : thread_(thread), time_(start_time), step_(step) {}

    // The time of the next record.
    InputDriver& At(DWORD time) {
        time_ = time;
        return *this;
    }
    InputDriver& Move(POINT point) { return Mouse(point, MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE); }
    // A move there, then a press and a release of the button (MOUSEEVENTF_LEFTDOWN or another
    // DOWN flag; its UP flag is the next bit).
    InputDriver& Click(POINT point, DWORD down = MOUSEEVENTF_LEFTDOWN) {
        Move(point);
        Mouse(point, down);
        return Mouse(point, down << 1);
    }
    // A press or a release alone (a drag is a press, moves and a release).
    InputDriver& Down(POINT point, DWORD down = MOUSEEVENTF_LEFTDOWN) { return Mouse(point, down); }
    InputDriver& Up(POINT point, DWORD down = MOUSEEVENTF_LEFTDOWN) {
        return Mouse(point, down << 1);
    }
    // A turn of the wheel by notches (towards the user when negative) with the pointer there.
    InputDriver& Wheel(POINT point, int notches) {
        INPUT input{};
        input.type = INPUT_MOUSE;
        input.mi = MOUSEINPUT{point.x,
                              point.y,
                              static_cast<DWORD>(notches * WHEEL_DELTA),
                              MOUSEEVENTF_WHEEL | MOUSEEVENTF_ABSOLUTE,
                              NextTime(),
                              0};
        return Queue(input);
    }
    InputDriver& Key(WORD vk, bool up, wchar_t character = 0) {
        INPUT input{};
        input.type = INPUT_KEYBOARD;
        input.ki = KEYBDINPUT{vk, static_cast<WORD>(character),
                              (up ? KEYEVENTF_KEYUP : 0) | (character ? KEYEVENTF_UNICODE : 0),
                              NextTime(), 0};
        return Queue(input);
    }
    // A press and a release giving the character.
    InputDriver& Press(WORD vk, wchar_t character = 0) {
        Key(vk, false, character);
        return Key(vk, true, character);
    }
    // Each character as a press of a key that gives it (the key code its upper-case letter).
    InputDriver& Type(std::wstring_view text) {
        for (wchar_t c : text) Press(static_cast<WORD>(c < 0x80 ? std::towupper(c) : 0), c);
        return *this;
    }

private:
    InputDriver& Mouse(POINT point, DWORD flags) {
        INPUT input{};
        input.type = INPUT_MOUSE;
        // A button record without a move happens where the cursor is.
        input.mi = MOUSEINPUT{point.x, point.y, 0, flags, NextTime(), 0};
        return Queue(input);
    }
    InputDriver& Queue(const INPUT& input) {
        platform::ui_host::InjectInput(thread_, &input, 1);
        return *this;
    }
    DWORD NextTime() {
        const DWORD time = time_;
        time_ += step_;
        return time;
    }

    DWORD thread_;
    DWORD time_;
    DWORD step_;
};

}  // namespace platform::testing::ui
