// Window classes and windows in one table under a readers/writer lock. Procedures are always
// called with no lock held.
#include "user/window.h"

#include "kernel/last_error.h"
#include "kernel/winerror.h"
#include "user/geometry.h"
#include "user/message.h"
#include "user/message_queue.h"
#include "user/window_hooks.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <cwctype>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

using platform::detail::MessageQueue;

// A registered class, shared by the class list and by each of its windows, so one edit through
// SetClassLongPtrW is seen by all of them. The fields are guarded by Tables::lock.
struct WindowClass {
    ATOM atom;
    std::wstring name;
    // The two string pointers belong to the registering caller, so RegisterClassExW nulls them in
    // this copy and the name lives in the string above.
    WNDCLASSEXW info;  // names cleared
    // cbClsExtra zeroed bytes, one block for the whole class, unlike Window::extra, which each
    // window has for itself.
    std::vector<BYTE> extra;
    // Windows in the table that use this class. CreateWindowExW adds one, Forget and DropWindowsOf
    // take one off, and UnregisterClassW refuses while it is above zero.
    int windows = 0;
};

// One window's record. The table holds it by shared pointer, so a caller that got it from Find can
// keep using the record after the window has left the table. Fields that change after creation are
// read and written under Tables::lock.
struct Window {
    HWND handle;
    std::shared_ptr<WindowClass> window_class;
    // The queue of the creating thread. Its thread is the only one DestroyWindow accepts, and the
    // shared pointer keeps the queue alive as long as the record.
    std::shared_ptr<MessageQueue> queue;
    // Copied from the class at creation, so a later change of the class procedure doesn't reach
    // existing windows.
    WNDPROC procedure;
    DWORD style;
    DWORD ex_style;
    LONG_PTR user_data = 0;
    // For a child, the menu argument of CreateWindowExW reinterpreted as a number; zero for other
    // windows until GWLP_ID is set.
    LONG_PTR id = 0;
    HINSTANCE instance;
    HWND parent = nullptr;  // of a child
    HWND owner = nullptr;   // of a top-level window
    bool message_only;
    // Set by DestroyTree and not cleared again: posts are refused from then on, new windows can't
    // take this one as parent, and a second DestroyWindow returns at once.
    bool destroying = false;
    // The reverse of the children's parent fields. Both sides must change under one exclusive
    // lock, or DestroyTree would miss a child or visit one that has moved away.
    std::vector<HWND> children;
    std::vector<BYTE> extra;
    std::wstring text;
};

// All shared state of the window core. lock guards the windows and classes, atom_lock the atoms.
// RegisterClassExW takes atom_lock while it holds lock, so code holding atom_lock must not ask for
// lock.
struct Tables {
    std::shared_mutex lock;
    std::unordered_map<UINT_PTR, std::shared_ptr<Window>> windows;
    // Handles start above the desktop's (0x10010), which no window may take.
    UINT_PTR next_window = 0x10010;
    // Searched from front to back by FindClass; names are unique without regard to case because
    // RegisterClassExW looks before it adds.
    std::vector<std::shared_ptr<WindowClass>> classes;
    std::mutex atom_lock;
    // Keyed by the upper-case name, so spellings that differ only in case share an atom.
    // Unregistering a class leaves its atom here, and registering the name again yields the same
    // value.
    std::map<std::wstring, ATOM> atoms;
    ATOM next_atom = 0xC000;
};

Tables& State() {
    static Tables* const tables = new Tables;  // never destroyed: threads may outlive statics
    return *tables;
}

// Counts the changes that routes cached by threads depend on (a window going or being
// destroyed, a new procedure); changed only under the tables' exclusive lock.
std::atomic<std::uint64_t> g_routes_version{0};

// The increment happens under the exclusive lock, but RouteOf compares the version without any
// lock; release here pairs with its acquire load.
void InvalidateRoutes() { g_routes_version.fetch_add(1, std::memory_order_release); }

// The last window a thread looked up for one purpose, valid while the version holds.
struct CachedRoute {
    HWND hwnd = nullptr;
    // Starts at 0 like g_routes_version, so a fresh slot already looks current; RouteOf has to
    // rule out a null handle separately.
    std::uint64_t version = 0;
    platform::detail::WindowRoute route;
};

// Indexed by RoutePurpose. With separate slots for calls and posts, a procedure that posts to
// another window doesn't evict the route used for calls. A further purpose needs a larger array.
thread_local CachedRoute t_routes[2];

std::atomic<const platform::detail::WindowManagerHooks*> g_hooks{nullptr};

// Upper-cases one character at a time with towupper, so the result depends on the C locale and the
// length never changes.
std::wstring Folded(std::wstring_view name) {
    std::wstring folded(name);
    for (wchar_t& c : folded) c = static_cast<wchar_t>(std::towupper(static_cast<wint_t>(c)));
    return folded;
}

// Windows callers may pass an atom in place of a name pointer, with the value in the low 16 bits
// and the rest zero. Such a value must never be dereferenced.
bool IsAtom(LPCWSTR name) { return reinterpret_cast<ULONG_PTR>(name) < 0x10000; }

// Under the tables' lock.
std::shared_ptr<WindowClass> FindClass(LPCWSTR name) {
    if (name == nullptr) return nullptr;
    auto& classes = State().classes;
    const auto found = std::find_if(classes.begin(), classes.end(), [&](const auto& c) {
        // This test has to come before the name comparison, which would read the atom as an
        // address.
        if (IsAtom(name)) return c->atom == static_cast<ATOM>(reinterpret_cast<ULONG_PTR>(name));
        return Folded(c->name) == Folded(name);
    });
    return found == classes.end() ? nullptr : *found;
}

// Under the tables' lock.
Window* FindLocked(HWND hwnd) {
    const auto& windows = State().windows;
    const auto found = windows.find(reinterpret_cast<UINT_PTR>(hwnd));
    return found == windows.end() ? nullptr : found->second.get();
}

// Takes the lock itself, so it must not be called with the lock held; code that already has it
// uses FindLocked. The shared pointer outlives the lock, but callers lock again before they touch
// fields that can change.
std::shared_ptr<Window> Find(HWND hwnd) {
    std::shared_lock lock(State().lock);
    const auto& windows = State().windows;
    const auto found = windows.find(reinterpret_cast<UINT_PTR>(hwnd));
    if (found == windows.end()) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    return found->second;
}

// Checks an extra-bytes index; the slot's offset.
bool ExtraSlot(const std::vector<BYTE>& extra, int index) {
    // The sign is tested first because a negative index would become huge in the cast. The whole
    // slot must fit: with 16 extra bytes and an 8-byte LONG_PTR, index 8 passes (8 + 8 <= 16) and
    // index 9 fails.
    return index >= 0 && static_cast<std::size_t>(index) + sizeof(LONG_PTR) <= extra.size();
}

// Precondition: ExtraSlot accepted the index. memcpy is used because an index need not be a
// multiple of the slot size, and a direct read could be misaligned.
LONG_PTR ReadSlot(const std::vector<BYTE>& extra, int index) {
    LONG_PTR value;
    std::memcpy(&value, extra.data() + index, sizeof value);
    return value;
}

void WriteSlot(std::vector<BYTE>& extra, int index, LONG_PTR value) {
    std::memcpy(extra.data() + index, &value, sizeof value);
}

// Removes a window from the table and from its parent's children.
void Forget(HWND hwnd) {
    // Declared before the lock so that it is destroyed after it: dropping the last reference may
    // free the class or the queue, which shouldn't happen while the tables are locked.
    std::shared_ptr<Window> removed;  // released outside the lock
    std::unique_lock lock(State().lock);
    auto& windows = State().windows;
    const auto found = windows.find(reinterpret_cast<UINT_PTR>(hwnd));
    if (found == windows.end()) return;
    InvalidateRoutes();
    // Moved out before the erase, since the class count and the parent handle are still needed
    // below.
    removed = std::move(found->second);
    windows.erase(found);
    --removed->window_class->windows;
    if (Window* parent = FindLocked(removed->parent)) std::erase(parent->children, hwnd);
    lock.unlock();
}

// Sends WM_DESTROY down the tree and WM_NCDESTROY back up, then forgets the windows.
void DestroyTree(HWND hwnd) {
    // A copy, because the lock is dropped before the children are visited and each child's Forget
    // erases it from the parent's own list.
    std::vector<HWND> children;
    {
        std::unique_lock lock(State().lock);
        Window* window = FindLocked(hwnd);
        if (window == nullptr) return;
        // Marked before WM_DESTROY goes out, so a handler that calls DestroyWindow on this window
        // gets TRUE instead of starting a second round, and PostToWindow turns new messages away.
        window->destroying = true;
        InvalidateRoutes();
        children = window->children;
        // Called with the tables locked exclusively, so the queue must not call back into the
        // tables from here.
        window->queue->KillTimersOf(hwnd);
    }
    platform::detail::CallWindow(hwnd, WM_DESTROY, 0, 0);
    // A child that a WM_DESTROY handler has already destroyed is no longer in the table, and the
    // recursive call returns at once. For a parent P with child C the order is P WM_DESTROY, C
    // WM_DESTROY, C WM_NCDESTROY, P WM_NCDESTROY.
    for (HWND child : children) DestroyTree(child);
    platform::detail::CallWindow(hwnd, WM_NCDESTROY, 0, 0);
    // Only after WM_NCDESTROY, because CallWindow finds the procedure through the table.
    Forget(hwnd);
    if (const auto* hooks = platform::detail::WindowManager()) hooks->destroyed(hwnd);
}

}  // namespace

namespace platform::detail {

// Stores only the pointer, so the hooks structure must live as long as windows are in use.
void SetWindowManagerHooks(const WindowManagerHooks* hooks) { g_hooks.store(hooks); }

const WindowManagerHooks* WindowManager() { return g_hooks.load(std::memory_order_acquire); }

std::wstring ClassNameOf(HWND hwnd) {
    std::shared_lock lock(State().lock);
    const Window* window = FindLocked(hwnd);
    return window ? window->window_class->name : std::wstring();
}

// Updates the old parent's list, the window's parent field and the new parent's list in one locked
// step. The window goes to the end of the new list, also when the parent stays the same, and so is
// destroyed after its siblings there.
bool Reparent(HWND hwnd, HWND parent) {
    std::unique_lock lock(State().lock);
    Window* window = FindLocked(hwnd);
    Window* target = FindLocked(parent);
    if (window == nullptr || target == nullptr || window->parent == nullptr) return false;
    if (Window* before = FindLocked(window->parent)) std::erase(before->children, hwnd);
    window->parent = parent;
    target->children.push_back(hwnd);
    InvalidateRoutes();
    return true;
}

// Answers from the thread's slot without a lock while the version is unchanged, otherwise refills
// the slot. The pointer is into that slot: the next RouteOf for the same purpose on this thread
// may overwrite it, so callers copy what they need before running foreign code. Null for an
// unknown handle, with no last error set.
const WindowRoute* RouteOf(HWND hwnd, RoutePurpose purpose) {
    CachedRoute& cached = t_routes[static_cast<int>(purpose)];
    // The null test matters on a fresh slot: its handle is null and its version 0, which would
    // match an untouched counter and return an empty route.
    if (cached.hwnd == hwnd && hwnd != nullptr &&
        cached.version == g_routes_version.load(std::memory_order_acquire)) {
        return &cached.route;
    }
    std::shared_lock lock(State().lock);
    Window* window = FindLocked(hwnd);
    if (window == nullptr) return nullptr;
    cached.hwnd = hwnd;
    // Read under the shared lock, where no writer can be at work, so the version belongs to
    // exactly the fields copied next.
    cached.version = g_routes_version.load(std::memory_order_acquire);
    cached.route = WindowRoute{window->queue, window->procedure, window->destroying};
    return &cached.route;
}

// Returns a shared pointer by value, so the queue stays alive even if the cached route is
// replaced.
std::shared_ptr<MessageQueue> QueueOfWindow(HWND hwnd) {
    const WindowRoute* route = RouteOf(hwnd, RoutePurpose::kCall);
    return route ? route->queue : nullptr;
}

LRESULT CallWindow(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    const WindowRoute* route = RouteOf(hwnd, RoutePurpose::kCall);
    // Copied out before the call, because the procedure may send messages itself and so refill the
    // slot that route points to.
    const WNDPROC procedure = route ? route->procedure : nullptr;
    // An unknown window gives 0, the same as a procedure that returned 0. CreateWindowExW
    // therefore treats a window that vanished before WM_NCCREATE as refused.
    return procedure ? procedure(hwnd, message, wparam, lparam) : 0;
}

// Reports through its return value and doesn't touch the last error.
DWORD PostToWindow(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    const WindowRoute* route = RouteOf(hwnd, RoutePurpose::kPost);
    if (route == nullptr || route->destroying) return ERROR_INVALID_WINDOW_HANDLE;
    return route->queue->Post(hwnd, message, wparam, lparam);
}

// Takes out every window of one queue without sending messages or calling hooks, unlike
// DestroyTree.
void DropWindowsOf(const MessageQueue& queue) {
    std::vector<std::shared_ptr<Window>> removed;  // released outside the lock
    std::unique_lock lock(State().lock);
    InvalidateRoutes();
    auto& windows = State().windows;
    for (auto it = windows.begin(); it != windows.end();) {
        if (it->second->queue.get() == &queue) {
            --it->second->window_class->windows;
            removed.push_back(std::move(it->second));
            it = windows.erase(it);
        } else {
            ++it;
        }
    }
    // Runs after the loop so that only surviving parents are found. A window whose parent belonged
    // to the same queue finds nothing, and a parent on another queue loses the stale handle.
    for (const auto& window : removed) {
        if (Window* parent = FindLocked(window->parent))
            std::erase(parent->children, window->handle);
    }
}

// Returns the existing atom for a known name and issues a new one otherwise; 0 for a null or empty
// name or when the range is used up. It takes only atom_lock, so RegisterClassExW can call it with
// the tables locked.
ATOM AddAtomOf(LPCWSTR name) {
    if (name == nullptr || *name == L'\0') return 0;
    Tables& state = State();
    std::scoped_lock lock(state.atom_lock);
    // next_atom is only a candidate here: emplace ignores it when the name is already present.
    auto [found, added] = state.atoms.emplace(Folded(name), state.next_atom);
    if (added) {
        // 0xFFFF is never issued, so the 16-bit counter can't wrap to 0, the failure value. Atoms
        // run from 0xC000 to 0xFFFE; the entry just added is taken out again.
        if (state.next_atom == 0xFFFF) {
            state.atoms.erase(found);
            return 0;
        }
        ++state.next_atom;
    }
    return found->second;
}

}  // namespace platform::detail

ATOM RegisterClassExW(const WNDCLASSEXW* window_class) noexcept {
    if (window_class == nullptr || window_class->cbSize != sizeof(WNDCLASSEXW) ||
        window_class->lpfnWndProc == nullptr || window_class->lpszClassName == nullptr ||
        IsAtom(window_class->lpszClassName) || *window_class->lpszClassName == L'\0' ||
        window_class->cbClsExtra < 0 || window_class->cbWndExtra < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    try {
        std::unique_lock lock(State().lock);
        // Lookup and insertion share one exclusive lock, so two threads can't both register the
        // same name.
        if (FindClass(window_class->lpszClassName)) {
            SetLastError(ERROR_CLASS_ALREADY_EXISTS);
            return 0;
        }
        auto added = std::make_shared<WindowClass>();
        added->name = window_class->lpszClassName;
        added->atom = platform::detail::AddAtomOf(window_class->lpszClassName);
        if (added->atom == 0) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return 0;
        }
        added->info = *window_class;
        added->info.lpszClassName = nullptr;
        added->info.lpszMenuName = nullptr;
        added->extra.assign(static_cast<std::size_t>(window_class->cbClsExtra), 0);
        State().classes.push_back(added);
        return added->atom;
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
}

// The instance is ignored: classes are found by name or atom alone.
BOOL UnregisterClassW(LPCWSTR class_name, HINSTANCE) noexcept {
    std::unique_lock lock(State().lock);
    const auto found = FindClass(class_name);
    if (!found) {
        SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
        return FALSE;
    }
    if (found->windows > 0) {
        SetLastError(ERROR_CLASS_HAS_WINDOWS);
        return FALSE;
    }
    std::erase(State().classes, found);
    return TRUE;
}

BOOL GetClassInfoExW(HINSTANCE, LPCWSTR class_name, WNDCLASSEXW* window_class) noexcept {
    if (window_class == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::shared_lock lock(State().lock);
    const auto found = FindClass(class_name);
    if (!found) {
        SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
        return FALSE;
    }
    // The copy below overwrites cbSize with the registered value, so the caller's own is saved and
    // put back.
    const UINT size = window_class->cbSize;
    *window_class = found->info;
    window_class->cbSize = size;
    // The stored name pointer is null, so the caller gets back the pointer it passed in, which may
    // be an atom.
    window_class->lpszClassName = class_name;
    return TRUE;
}

// Enters the window in the table under the lock, then releases it for the hook and the messages,
// since both may call back into this API. From then on the window can disappear during any call,
// so later steps look it up again by handle. The order is created hook, WM_NCCREATE,
// WM_NCCALCSIZE, WM_CREATE, create_done hook.
HWND CreateWindowExW(DWORD ex_style, LPCWSTR class_name, LPCWSTR window_name, DWORD style, int x,
                     int y, int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                     LPVOID param) noexcept {
    try {
        auto& queue = platform::detail::CurrentQueue();
        HWND hwnd;
        {
            std::unique_lock lock(State().lock);
            const auto window_class = FindClass(class_name);
            if (!window_class) {
                SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
                return nullptr;
            }
            const bool child = (style & WS_CHILD) != 0;
            const bool message_only = parent == HWND_MESSAGE;
            Window* parent_window = nullptr;
            // HWND_MESSAGE is a marker and not a window in the table, so it is not looked up.
            if (!message_only && parent != nullptr) {
                parent_window = FindLocked(parent);
                if (parent_window == nullptr || parent_window->destroying) {
                    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
                    return nullptr;
                }
            } else if (child && !message_only) {
                SetLastError(ERROR_TLW_WITH_WSCHILD);
                return nullptr;
            }
            auto window = std::make_shared<Window>();
            auto& state = State();
            // Handles go up by two and are not reused: the first is 0x10012, the next 0x10014. A
            // creation that is refused later still uses one up.
            state.next_window += 2;
            hwnd = reinterpret_cast<HWND>(state.next_window);
            window->handle = hwnd;
            window->window_class = window_class;
            window->queue = queue.shared_from_this();
            window->procedure = window_class->info.lpfnWndProc;
            window->style = style;
            window->ex_style = ex_style;
            window->instance = instance;
            // Passed down from the parent or owner, so everything created under a message-only
            // window is message-only too.
            window->message_only =
                message_only || (parent_window != nullptr && parent_window->message_only);
            if (child && parent_window) {
                window->parent = parent;
                window->id = reinterpret_cast<LONG_PTR>(menu);
            } else if (parent_window) {
                // A window given a child as its parent is owned by that child's top-level window.
                Window* top = parent_window;
                // With top-level A and its child B, a popup created with parent B climbs from B to
                // A and gets A as owner. Destroying A then takes the popup along.
                while (top->parent != nullptr) {
                    Window* up = FindLocked(top->parent);
                    if (up == nullptr) break;
                    top = up;
                }
                window->owner = top->handle;
            }
            window->extra.assign(static_cast<std::size_t>(window_class->info.cbWndExtra), 0);
            state.windows.emplace(reinterpret_cast<UINT_PTR>(hwnd), window);
            if (window->parent) parent_window->children.push_back(hwnd);
            ++window_class->windows;
        }
        // CREATESTRUCTW lists the geometry backwards: cy, cx, y, x. The created hook gets it by
        // reference and may change it; the messages below carry the changed values.
        CREATESTRUCTW create{
            param,       instance,   menu,    parent, height, width, y, x, static_cast<LONG>(style),
            window_name, class_name, ex_style};
        const auto* hooks = platform::detail::WindowManager();
        if (hooks && !hooks->created(hwnd, create, parent == HWND_MESSAGE)) {
            // The window has had no message yet, so it leaves without WM_DESTROY or WM_NCDESTROY.
            // The destroyed hook still runs, after the window is out of the table, as in
            // DestroyTree.
            Forget(hwnd);
            hooks->destroyed(hwnd);
            return nullptr;
        }
        if (static_cast<DWORD>(create.style) != style) {
            // A creation hook changed the style: a popup it made a child becomes the parent's.
            std::unique_lock lock(State().lock);
            if (Window* window = FindLocked(hwnd)) {
                const auto changed = static_cast<DWORD>(create.style);
                window->style = changed;
                // Only a change from non-child to child needs new links. The owner is cleared
                // because GetParent and GWLP_HWNDPARENT report one or the other, and the parent's
                // list must gain the handle for DestroyTree to reach it.
                if ((changed & WS_CHILD) && !(style & WS_CHILD) && parent != nullptr &&
                    parent != HWND_MESSAGE) {
                    if (Window* parent_window = FindLocked(parent)) {
                        window->owner = nullptr;
                        window->parent = parent;
                        window->id = reinterpret_cast<LONG_PTR>(menu);
                        parent_window->children.push_back(hwnd);
                    }
                }
            }
        }
        const auto create_param = reinterpret_cast<LPARAM>(&create);
        if (platform::detail::CallWindow(hwnd, WM_NCCREATE, 0, create_param) == FALSE) {
            // A refusal at WM_NCCREATE is answered with WM_NCDESTROY alone; WM_DESTROY is not sent
            // because WM_CREATE never was.
            platform::detail::CallWindow(hwnd, WM_NCDESTROY, 0, 0);
            Forget(hwnd);
            if (hooks) hooks->destroyed(hwnd);
            return nullptr;
        }
        // Negative sizes count as zero: x = 10 with cx = -5 gives right = 10, so the rectangle is
        // never inverted.
        RECT frame{create.x, create.y, create.x + std::max(create.cx, 0),
                   create.y + std::max(create.cy, 0)};
        platform::detail::CallWindow(hwnd, WM_NCCALCSIZE, FALSE, reinterpret_cast<LPARAM>(&frame));
        if (platform::detail::CallWindow(hwnd, WM_CREATE, 0, create_param) == -1) {
            DestroyWindow(hwnd);
            return nullptr;
        }
        // WM_CREATE may destroy the window and still return something other than -1, and
        // create_done may destroy it too, hence a check before and after the hook.
        if (hooks && IsWindow(hwnd)) hooks->create_done(hwnd);
        return IsWindow(hwnd) ? hwnd : nullptr;
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
}

// Must run on the window's own thread. Gathers the owned windows under the lock, then works
// unlocked: asks the destroying hook, destroys the owned windows, and last the window with its
// children.
BOOL DestroyWindow(HWND hwnd) noexcept {
    std::vector<HWND> owned;
    {
        std::shared_lock lock(State().lock);
        Window* window = FindLocked(hwnd);
        if (window == nullptr) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        if (window->queue->thread() != GetCurrentThreadId()) {
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
        // Reached when a handler calls DestroyWindow again during the destruction; the outer call
        // finishes the work.
        if (window->destroying) return TRUE;
        // Owners keep no list of what they own, so the whole table is scanned. The handles are
        // collected first because destroying them changes the table.
        for (const auto& [handle, other] : State().windows) {
            if (other->owner == hwnd) owned.push_back(other->handle);
        }
    }
    try {
        const auto* hooks = platform::detail::WindowManager();
        if (hooks && !hooks->destroying(hwnd)) return FALSE;
        for (HWND other : owned) DestroyWindow(other);
        DestroyTree(hwnd);
        return TRUE;
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
}

BOOL IsWindow(HWND hwnd) noexcept {
    std::shared_lock lock(State().lock);
    return FindLocked(hwnd) != nullptr ? TRUE : FALSE;
}

HWND GetParent(HWND hwnd) noexcept {
    const auto window = Find(hwnd);
    if (!window) return nullptr;
    std::shared_lock lock(State().lock);
    // A child reports its parent, any other window its owner, so null can also mean a valid window
    // with neither.
    return window->parent ? window->parent : window->owner;
}

DWORD GetWindowThreadProcessId(HWND hwnd, LPDWORD process_id) noexcept {
    const auto window = Find(hwnd);
    if (!window) return 0;
    if (process_id) *process_id = GetCurrentProcessId();
    // The queue is set once at creation, so it is read here without taking the lock again.
    return window->queue->thread();
}

// The named indexes are negative and the window's extra bytes start at 0, so the two ranges don't
// collide. A result of 0 may be a real value.
LONG_PTR GetWindowLongPtrW(HWND hwnd, int index) noexcept {
    const auto window = Find(hwnd);
    if (!window) return 0;
    std::shared_lock lock(State().lock);
    switch (index) {
        case GWLP_WNDPROC:
            return reinterpret_cast<LONG_PTR>(window->procedure);
        case GWLP_HINSTANCE:
            return reinterpret_cast<LONG_PTR>(window->instance);
        case GWLP_HWNDPARENT:
            return reinterpret_cast<LONG_PTR>(window->parent ? window->parent : window->owner);
        case GWLP_ID:
            return window->id;
        case GWL_STYLE:
            // Goes through the signed 32-bit LONG, so a style with the top bit set, such as
            // WS_POPUP (0x80000000), comes back negative where LONG_PTR is 64 bits wide.
            return static_cast<LONG>(window->style);
        case GWL_EXSTYLE:
            return static_cast<LONG>(window->ex_style);
        case GWLP_USERDATA:
            return window->user_data;
    }
    if (!ExtraSlot(window->extra, index)) {
        SetLastError(ERROR_INVALID_INDEX);
        return 0;
    }
    return ReadSlot(window->extra, index);
}

// Returns the previous value. A break leaves the switch for ERROR_INVALID_PARAMETER at the end,
// used for a null procedure and for setting the owner of a child window.
LONG_PTR SetWindowLongPtrW(HWND hwnd, int index, LONG_PTR value) noexcept {
    const auto window = Find(hwnd);
    if (!window) return 0;
    std::unique_lock lock(State().lock);
    switch (index) {
        case GWLP_WNDPROC:
            if (value == 0) break;
            // Cached routes hold the procedure; without this, threads would go on calling the old
            // one.
            InvalidateRoutes();
            return reinterpret_cast<LONG_PTR>(
                std::exchange(window->procedure, reinterpret_cast<WNDPROC>(value)));
        case GWLP_HINSTANCE:
            return reinterpret_cast<LONG_PTR>(
                std::exchange(window->instance, reinterpret_cast<HINSTANCE>(value)));
        case GWLP_HWNDPARENT:
            // A child's parent is not changed through this index; Reparent does that and keeps the
            // children lists in step.
            if (window->parent) break;
            return reinterpret_cast<LONG_PTR>(
                std::exchange(window->owner, reinterpret_cast<HWND>(value)));
        case GWLP_ID:
            return std::exchange(window->id, value);
        case GWL_STYLE:
            return static_cast<LONG>(std::exchange(window->style, static_cast<DWORD>(value)));
        case GWL_EXSTYLE:
            return static_cast<LONG>(std::exchange(window->ex_style, static_cast<DWORD>(value)));
        case GWLP_USERDATA:
            return std::exchange(window->user_data, value);
        default:
            if (!ExtraSlot(window->extra, index)) {
                SetLastError(ERROR_INVALID_INDEX);
                return 0;
            }
            const LONG_PTR before = ReadSlot(window->extra, index);
            WriteSlot(window->extra, index, value);
            return before;
    }
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
}

ULONG_PTR GetClassLongPtrW(HWND hwnd, int index) noexcept {
    const auto window = Find(hwnd);
    if (!window) return 0;
    std::shared_lock lock(State().lock);
    const WindowClass& window_class = *window->window_class;
    switch (index) {
        case GCL_CBWNDEXTRA:
            return static_cast<ULONG_PTR>(window_class.info.cbWndExtra);
        case GCL_CBCLSEXTRA:
            return static_cast<ULONG_PTR>(window_class.info.cbClsExtra);
        case GCLP_WNDPROC:
            return reinterpret_cast<ULONG_PTR>(window_class.info.lpfnWndProc);
        case GCW_ATOM:
            return window_class.atom;
        case GCL_STYLE:
            return window_class.info.style;
        case GCLP_HCURSOR:
            return reinterpret_cast<ULONG_PTR>(window_class.info.hCursor);
        case GCLP_HICON:
            return reinterpret_cast<ULONG_PTR>(window_class.info.hIcon);
        case GCLP_HBRBACKGROUND:
            return reinterpret_cast<ULONG_PTR>(window_class.info.hbrBackground);
    }
    if (!ExtraSlot(window_class.extra, index)) {
        SetLastError(ERROR_INVALID_INDEX);
        return 0;
    }
    return static_cast<ULONG_PTR>(ReadSlot(window_class.extra, index));
}

ULONG_PTR SetClassLongPtrW(HWND hwnd, int index, LONG_PTR value) noexcept {
    const auto window = Find(hwnd);
    if (!window) return 0;
    std::unique_lock lock(State().lock);
    WindowClass& window_class = *window->window_class;
    // Affects windows created later, since each window has its own copy of the procedure. A zero
    // value falls through to the slot check, where the negative index fails with
    // ERROR_INVALID_INDEX.
    if (index == GCLP_WNDPROC && value != 0) {
        return reinterpret_cast<ULONG_PTR>(
            std::exchange(window_class.info.lpfnWndProc, reinterpret_cast<WNDPROC>(value)));
    }
    if (!ExtraSlot(window_class.extra, index)) {
        SetLastError(ERROR_INVALID_INDEX);
        return 0;
    }
    const LONG_PTR before = ReadSlot(window_class.extra, index);
    WriteSlot(window_class.extra, index, value);
    return static_cast<ULONG_PTR>(before);
}

// Keeps the window text and handles WM_CLOSE and WM_NCCREATE itself; other messages go to the
// window manager's hook. No lock is held while it calls out.
LRESULT DefWindowProcW(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
    try {
        switch (message) {
            case WM_NCCREATE: {
                const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
                if (create && create->lpszName) {
                    // Calls itself directly, so the window's own procedure sees no WM_SETTEXT for
                    // the initial title. A procedure that doesn't pass WM_NCCREATE on here starts
                    // with an empty text.
                    DefWindowProcW(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(create->lpszName));
                }
                return TRUE;
            }
            case WM_CLOSE:
                DestroyWindow(hwnd);
                return 0;
            case WM_SETTEXT: {
                const auto window = Find(hwnd);
                if (!window) return FALSE;
                const auto* text = reinterpret_cast<LPCWSTR>(lparam);
                // Copied before locking, which keeps this allocation out of the exclusive section;
                // a null pointer means empty text.
                std::wstring value = text ? text : L"";
                std::unique_lock lock(State().lock);
                window->text = std::move(value);
                return TRUE;
            }
            case WM_GETTEXT: {
                const auto window = Find(hwnd);
                auto* buffer = reinterpret_cast<LPWSTR>(lparam);
                // A zero size must stop here, because wparam - 1 would wrap to the largest value.
                if (!window || buffer == nullptr || wparam == 0) return 0;
                std::shared_lock lock(State().lock);
                // wparam counts the terminator: a text of 5 characters and wparam 4 copy 3
                // characters plus the null, and return 3.
                const std::size_t count = std::min<std::size_t>(window->text.size(), wparam - 1);
                std::wmemcpy(buffer, window->text.data(), count);
                buffer[count] = L'\0';
                return static_cast<LRESULT>(count);
            }
            case WM_GETTEXTLENGTH: {
                const auto window = Find(hwnd);
                if (!window) return 0;
                std::shared_lock lock(State().lock);
                return static_cast<LRESULT>(window->text.size());
            }
        }
        // Stays 0 when no hooks are set or the hook leaves it alone.
        LRESULT result = 0;
        if (const auto* hooks = platform::detail::WindowManager()) {
            hooks->default_procedure(hwnd, message, wparam, lparam, &result);
        }
        return result;
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
}

LRESULT CallWindowProcW(WNDPROC procedure, HWND hwnd, UINT message, WPARAM wparam,
                        LPARAM lparam) noexcept {
    // Runs the given procedure on the calling thread without looking up the window, so a replaced
    // procedure returned by SetWindowLongPtrW can be chained to.
    return procedure ? procedure(hwnd, message, wparam, lparam) : 0;
}

BOOL SetWindowTextW(HWND hwnd, LPCWSTR text) noexcept {
    if (!IsWindow(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // Goes through the window's procedure, so the text changes only if that passes WM_SETTEXT to
    // DefWindowProcW, and the result is whatever the procedure returns.
    return static_cast<BOOL>(SendMessageW(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)));
}

int GetWindowTextW(HWND hwnd, LPWSTR text, int max_count) noexcept {
    // A negative count must not reach the cast to WPARAM, where it would become a huge buffer
    // size.
    if (text == nullptr || max_count <= 0) return 0;
    // Leaves a valid empty string when the window is unknown or its procedure writes nothing.
    text[0] = L'\0';
    return static_cast<int>(SendMessageW(hwnd, WM_GETTEXT, static_cast<WPARAM>(max_count),
                                         reinterpret_cast<LPARAM>(text)));
}
