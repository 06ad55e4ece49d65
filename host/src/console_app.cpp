// The UI thread's loop and its idle hook.
#include "console_app.h"

#include "server.h"
#include "ui_bridge.h"

#include "ui_host/modal_loop.h"

#include "kernel/sync.h"
#include "kernel/text_conversion.h"
#include "user/focus.h"
#include "user/geometry.h"
#include "user/message.h"

namespace host {
namespace {

// Compares windows and layers by position, so a changed stacking order counts as a difference. The
// sequence number is left out because it differs between any two snapshots compared here.
bool SameFrames(const Snapshot& a, const Snapshot& b) {
    if (a.windows.size() != b.windows.size()) return false;
    for (std::size_t i = 0; i < a.windows.size(); ++i) {
        const WindowSnapshot& x = a.windows[i];
        const WindowSnapshot& y = b.windows[i];
        if (x.id != y.id || x.z != y.z || x.left != y.left || x.top != y.top ||
            x.width != y.width || x.height != y.height || x.title != y.title || x.tree != y.tree ||
            x.focus != y.focus || x.cursor != y.cursor || x.layers.size() != y.layers.size()) {
            return false;
        }
        for (std::size_t j = 0; j < x.layers.size(); ++j) {
            const LayerSnapshot& l = x.layers[j];
            const LayerSnapshot& m = y.layers[j];
            if (l.id != m.id || l.x != m.x || l.y != m.y || l.width != m.width ||
                l.height != m.height || l.ops != m.ops || l.frame != m.frame) {
                return false;
            }
        }
    }
    return true;
}

}  // namespace

ConsoleApp::~ConsoleApp() {
    // The hook holds this, so it is removed before the host goes and before the object does.
    platform::ui_host::SetIdleHook(nullptr);
    Close();
}

bool ConsoleApp::Open(const platform::mmc::HostOptions& options, REFCLSID snapin,
                      bool expand_root) {
    host_ = platform::mmc::ConsoleHost::Create(options);
    if (!host_ || FAILED(host_->AddSnapIn(snapin, nullptr))) return false;
    platform::mmc::ConsoleView& view = host_->OpenView();
    if (expand_root) view.Expand(host_->RootItem(), true);
    if (HWND frame = FindWindowW(platform::mmc::kMainFrameClass, nullptr)) {
        SetActiveWindow(frame);
    }
    platform::ui_host::SetIdleHook([this] { OnIdle(); });
    return true;
}

HRESULT ConsoleApp::OpenFile(const platform::mmc::HostOptions& options, const std::string& path) {
    // The path is UTF-8. One that does not convert is refused before a host is made.
    const std::optional<std::wstring> wide = platform::Utf8ToWide(path);
    if (!wide) return E_INVALIDARG;
    host_ = platform::mmc::ConsoleHost::Create(options);
    if (!host_) return E_OUTOFMEMORY;
    const HRESULT opened = host_->Open(*wide);
    if (FAILED(opened)) return opened;
    if (HWND frame = FindWindowW(platform::mmc::kMainFrameClass, nullptr)) {
        SetActiveWindow(frame);
    }
    platform::ui_host::SetIdleHook([this] { OnIdle(); });
    return S_OK;
}

void ConsoleApp::Close() {
    if (host_) host_->Close();
    host_.reset();
}

void ConsoleApp::Run() {
    platform::ui_host::SetIdleHook([this] { OnIdle(); });
    while (platform::ui_host::PumpUntilIdle()) {
        // MWMO_INPUTAVAILABLE makes the wait return for input that is already queued but was seen
        // before; without it the thread could sleep with messages left to handle.
        MsgWaitForMultipleObjectsEx(0, nullptr, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    }
}

void ConsoleApp::WhenIdle(std::function<void(std::uint64_t)> done) {
    idle_waiters_.push_back(std::move(done));
}

// Runs queued tasks, then decides whether a frame is due, and answers the waiters last, once the
// frames they ask about are published.
void ConsoleApp::OnIdle() {
    // What the tasks queued (input, timers) runs before the next idle point; frames still go
    // out meanwhile, so that a stream of pointer moves does not hold them back.
    const bool ran = bridge_.RunPending() > 0;
    // Tasks may have posted messages, so the loop is woken for another pass; the waiters are
    // answered in a pass where no task ran.
    if (ran) bridge_.Wake();
    const auto now = std::chrono::steady_clock::now();
    const bool answer = !ran && !idle_waiters_.empty();
    if (!answer && now - last_frame_ < kFrameInterval) {
        // Too early for a frame: one timer brings the loop back. With 5 ms gone it waits 11 + 1
        // ms; the cast rounds down, and the added millisecond keeps the wake from coming early.
        // The exchange keeps a second timer from being started meanwhile.
        if (!ran && !wake_due_.exchange(true)) {
            const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  kFrameInterval - (now - last_frame_)) +
                              std::chrono::milliseconds(1);
            server_.After(wait, [this] {
                // Cleared before the wake, so the pass that follows can start a new timer.
                wake_due_ = false;
                bridge_.Wake();
            });
        }
        return;
    }
    auto snapshot = std::make_shared<Snapshot>(TakeSnapshot(seq_ + 1));
    last_frame_ = now;
    // With waiters, even an unchanged snapshot is published, so the number they get belongs to
    // frames taken after their tasks. Otherwise seq_ moves only when something changed.
    if (answer || !last_ || !SameFrames(*snapshot, *last_)) {
        ++seq_;
        last_ = snapshot;
        server_.Publish(snapshot);
    }
    if (!answer) return;
    std::vector<std::function<void(std::uint64_t)>> waiters;
    // Taken out first because a callback may call WhenIdle again; what it adds waits for a later
    // pass.
    waiters.swap(idle_waiters_);
    for (auto& done : waiters) done(seq_);
}

}  // namespace host
