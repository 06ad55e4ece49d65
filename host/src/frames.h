// Frames of the page: what the UI thread takes from its windows at idle (display lists, the
// accessible tree, focus and cursor per top-level window), and each socket's outbox of the
// patches against what it last got.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace host {

// One window's surface: its client area in the coordinates of its top-level window and its
// operations as JSON.
struct LayerSnapshot {
    std::uint64_t id = 0;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    std::string ops;    // a JSON array
    std::string frame;  // the non-client parts as a JSON object: window rect, edge, scroll bars
};

struct WindowSnapshot {
    std::uint64_t id = 0;
    int z = 0;  // 0 is the topmost
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    bool caption = false;
    std::string title;                  // UTF-8
    std::vector<LayerSnapshot> layers;  // bottom first: a parent before its children
    std::string tree;                   // the accessible tree as a JSON object
    std::uint64_t focus = 0;            // 0 when the focus is in no window of this one
    std::string caret;   // [x, y, height] of the focused edit's caret as JSON; "null" for none
    std::string cursor;  // the CSS cursor name
};

struct Snapshot {
    std::uint64_t seq = 0;
    std::vector<WindowSnapshot> windows;
};

// Takes every visible top-level window of the calling (UI) thread. Password edits' texts are
// never taken.
Snapshot TakeSnapshot(std::uint64_t seq);

// What one socket still has to send: only the newest snapshot of each window is kept, and a
// window's frame carries a layer's operations only when they differ from what this socket last
// got. Not thread-safe: the server thread owns it.
class FrameOutbox {
public:
    // Keeps the snapshot's windows as the next frames, replacing frames not yet sent; windows
    // gone since the last snapshot are sent as gone.
    void Publish(std::shared_ptr<const Snapshot> snapshot);
    // The next message (a frame, a window gone, or the sequence number once every window of the
    // newest snapshot went out); nullopt when nothing is pending.
    std::optional<std::string> Next();
    bool Empty() const;

private:
    std::shared_ptr<const Snapshot> newest_;
    std::set<std::uint64_t> pending_;                   // windows of newest_ not sent yet
    std::set<std::uint64_t> gone_;                      // windows to announce gone
    std::set<std::uint64_t> shown_;                     // windows this socket has
    std::map<std::uint64_t, std::string> sent_layers_;  // layer id: operations last sent
    std::map<std::uint64_t, std::string> sent_trees_;   // window id: tree last sent
    std::map<std::uint64_t, std::vector<std::uint64_t>> window_layers_;  // as last sent
    bool seq_pending_ = false;
};

}  // namespace host
