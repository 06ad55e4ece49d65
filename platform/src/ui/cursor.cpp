// The predefined cursors (one object each, named as a page names its cursors) and the cursor
// shown.
#include "user/cursor.h"

#include "ui_host/cursor.h"

#include "kernel/last_error.h"
#include "kernel/winerror.h"

#include <mutex>
#include <string>
#include <utility>

namespace {

// Gives each predefined cursor a handle that is simply the address of its table entry, and
// remembers which one was set last. LoadCursorW turns an id into such a handle, SetCursor stores
// it under a mutex, and CursorName turns a handle into the CSS name for the host.
struct SystemCursor {
    WORD id;
    const char* css_name;
};

constexpr SystemCursor kCursors[] = {
    {32512, "default"},   {32513, "text"},        {32514, "wait"},        {32515, "crosshair"},
    {32516, "default"},   {32642, "nwse-resize"}, {32643, "nesw-resize"}, {32644, "ew-resize"},
    {32645, "ns-resize"}, {32646, "move"},        {32648, "not-allowed"}, {32649, "pointer"},
    {32650, "progress"},  {32651, "help"},
};

const SystemCursor* CursorOf(HCURSOR cursor) {
    for (const SystemCursor& entry : kCursors) {
        // Compares addresses without reading through the handle, so a foreign handle is merely not
        // found.
        if (reinterpret_cast<HCURSOR>(const_cast<SystemCursor*>(&entry)) == cursor) return &entry;
    }
    return nullptr;
}

std::mutex g_lock;
HCURSOR g_shown = nullptr;

}  // namespace

HCURSOR LoadCursorW(HINSTANCE, LPCWSTR name) noexcept {
    // The name is taken as a number and never read as a string, so only the ids in the table can
    // match.
    const auto id = reinterpret_cast<ULONG_PTR>(name);
    for (const SystemCursor& entry : kCursors) {
        if (entry.id == id) return reinterpret_cast<HCURSOR>(const_cast<SystemCursor*>(&entry));
    }
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
}

HCURSOR SetCursor(HCURSOR cursor) noexcept {
    std::scoped_lock lock(g_lock);
    return std::exchange(g_shown, cursor);
}

HCURSOR GetCursor() noexcept {
    std::scoped_lock lock(g_lock);
    return g_shown;
}

namespace platform::ui_host {

std::string CursorName(HCURSOR cursor) {
    // A null handle means that no cursor is shown, while an unknown one falls back to the default
    // arrow.
    if (cursor == nullptr) return "none";
    const SystemCursor* entry = CursorOf(cursor);
    return entry ? entry->css_name : "default";
}

}  // namespace platform::ui_host
