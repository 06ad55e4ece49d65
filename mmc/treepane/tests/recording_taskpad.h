// The snap-in's taskpad as the controls' tests stand it in: every call recorded as its name
// with the node kind it was given, "Refresh()" for the calls without one.
#pragma once

#include "treepane/taskpad.h"

#include "com/ref_counted.h"
#include "user/message.h"

#include <optional>
#include <string>
#include <vector>

namespace pane_test {

class RecordingTaskpad final : public platform::RefCounted<Orvex::IVLTaskPad> {
public:
    std::vector<std::string> calls;

    HRESULT SelectNode(long kind) noexcept override { return Note("SelectNode", kind); }
    HRESULT ShowProperties(long kind) noexcept override { return Note("ShowProperties", kind); }
    HRESULT ConnectToComputer() noexcept override { return Note("ConnectToComputer"); }
    HRESULT OpenLog(long kind) noexcept override { return Note("OpenLog", kind); }
    HRESULT Refresh() noexcept override { return Note("Refresh"); }
    HRESULT Reserved() noexcept override { return Note("Reserved"); }
    HRESULT ShowHelp(long kind) noexcept override { return Note("ShowHelp", kind); }
    HRESULT StartTask(long kind) noexcept override { return Note("StartTask", kind); }
    HRESULT StopTask(long kind) noexcept override { return Note("StopTask", kind); }
    HRESULT SuspendTask(long kind) noexcept override { return Note("SuspendTask", kind); }
    HRESULT ResumeTask(long kind) noexcept override { return Note("ResumeTask", kind); }
    HRESULT StopProduct() noexcept override { return Note("StopProduct"); }
    HRESULT StartProduct() noexcept override { return Note("StartProduct"); }

private:
    HRESULT Note(const char* name, std::optional<long> kind = std::nullopt) {
        calls.push_back(std::string(name) + (kind ? "(" + std::to_string(*kind) + ")" : "()"));
        return S_OK;
    }
};

// Empties the thread's message queue.
inline void PumpMessages() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

}  // namespace pane_test
