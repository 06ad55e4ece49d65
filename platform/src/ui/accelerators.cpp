// Accelerator tables: small objects of this layer checked against the live set, and the key
// translation that turns a matching key into WM_COMMAND.
#include "ui/control_base.h"

#include "kernel/last_error.h"
#include "kernel/winerror.h"
#include "user/control_messages.h"
#include "user/input.h"
#include "user/menu.h"

#include <algorithm>
#include <mutex>
#include <set>
#include <vector>

namespace {

// Entries of a table; an RT_ACCELERATOR entry is 8 bytes and the last has this bit.
constexpr WORD kLastEntry = 0x80;
constexpr std::size_t kEntryBytes = 8;
constexpr int kMaxEntries = 0x8000;

// An HACCEL is the address of one of these. The handle is valid while that address is in Live().
struct Table {
    std::vector<ACCEL> entries;
};

// The mutex and the set are allocated once and not destroyed, so they still work for calls made
// from static destructors at exit.
std::mutex& Lock() {
    static auto* lock = new std::mutex;
    return *lock;
}
std::set<const Table*>& Live() {
    static auto* live = new std::set<const Table*>;
    return *live;
}

HACCEL Register(Table* table) {
    std::scoped_lock lock(Lock());
    Live().insert(table);
    return reinterpret_cast<HACCEL>(table);
}

// Looks the handle up by address without dereferencing it, so a value that is not in the set gives
// null instead of a bad read.
const Table* TableOf(HACCEL handle) {
    std::scoped_lock lock(Lock());
    return Live().count(reinterpret_cast<const Table*>(handle)) != 0
               ? reinterpret_cast<const Table*>(handle)
               : nullptr;
}

// The high bit of GetKeyState means the key is down; the low bit is the toggle state and is masked
// away.
bool Down(int vk) { return (GetKeyState(vk) & 0x8000) != 0; }

// Tests one entry against one message. A virtual-key entry needs the exact modifier state, not
// just the modifiers it names: Ctrl+S does not match while Shift is also held.
bool Matches(const ACCEL& entry, const MSG& msg) {
    if (entry.fVirt & FVIRTKEY) {
        if (msg.message != WM_KEYDOWN && msg.message != WM_SYSKEYDOWN) return false;
        if (msg.wParam != entry.key) return false;
        return Down(VK_SHIFT) == ((entry.fVirt & FSHIFT) != 0) &&
               Down(VK_CONTROL) == ((entry.fVirt & FCONTROL) != 0) &&
               Down(VK_MENU) == ((entry.fVirt & FALT) != 0);
    }
    // For a character entry FSHIFT and FCONTROL are not looked at, and the code must be equal, so
    // 'a' and 'A' are different keys.
    if (msg.message != WM_CHAR && msg.message != WM_SYSCHAR) return false;
    if (msg.wParam != entry.key) return false;
    // A character entry with FALT wants the Alt form (WM_SYSCHAR), without it the plain one.
    return (msg.message == WM_SYSCHAR) == ((entry.fVirt & FALT) != 0);
}

}  // namespace

// Copies the caller's array, so it may be freed or changed after the call. Register makes the new
// table visible to the other functions.
HACCEL CreateAcceleratorTableW(LPACCEL paccel, int cAccel) noexcept {
    if (paccel == nullptr || cAccel <= 0 || cAccel > kMaxEntries) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    try {
        auto* table = new Table;
        table->entries.assign(paccel, paccel + cAccel);
        // Keeps the known flag bits and drops the rest, such as the kLastEntry mark that belongs
        // to the resource format.
        for (ACCEL& entry : table->entries)
            entry.fVirt &= FVIRTKEY | FNOINVERT | FSHIFT | FCONTROL | FALT;
        return Register(table);
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
}

// Decodes the resource into a vector first and creates the table once every entry was read, so bad
// data leaves no table behind.
HACCEL LoadAcceleratorsW(HINSTANCE hInstance, LPCWSTR lpTableName) noexcept {
    try {
        const HRSRC found = FindResourceW(hInstance, lpTableName, RT_ACCELERATOR);
        if (found == nullptr) return nullptr;
        const auto* bytes = static_cast<const BYTE*>(LockResource(LoadResource(hInstance, found)));
        const std::size_t size = SizeofResource(hInstance, found);
        if (bytes == nullptr) {
            SetLastError(ERROR_INVALID_DATA);
            return nullptr;
        }
        std::vector<ACCEL> entries;
        bool last = false;
        for (std::size_t at = 0; !last; at += kEntryBytes) {
            // Both values are unsigned, but at grows by 8 only after 8 bytes were found, so it
            // does not pass size. With 12 bytes and no mark on the first entry, at is 8, 4 bytes
            // remain and the load fails.
            if (size - at < kEntryBytes || at > size) {
                SetLastError(ERROR_INVALID_DATA);  // the last entry is not marked
                return nullptr;
            }
            // Words are little-endian. The bytes 89 00 53 00 64 00 00 00 give flags 0x89, which is
            // FVIRTKEY and FCONTROL with the last mark, key 0x53 (S) and command 100; the final
            // two bytes are not read.
            const WORD flags = static_cast<WORD>(bytes[at] | (bytes[at + 1] << 8));
            ACCEL entry{};
            entry.fVirt =
                static_cast<BYTE>(flags & (FVIRTKEY | FNOINVERT | FSHIFT | FCONTROL | FALT));
            entry.key = static_cast<WORD>(bytes[at + 2] | (bytes[at + 3] << 8));
            entry.cmd = static_cast<WORD>(bytes[at + 4] | (bytes[at + 5] << 8));
            entries.push_back(entry);
            last = (flags & kLastEntry) != 0;
        }
        auto* table = new Table;
        table->entries = std::move(entries);
        return Register(table);
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
}

// The table leaves the live set under the lock before it is deleted, so of two calls with the same
// handle one deletes it and the other returns FALSE.
BOOL DestroyAcceleratorTable(HACCEL hAccel) noexcept {
    const Table* table = nullptr;
    {
        std::scoped_lock lock(Lock());
        const auto found = Live().find(reinterpret_cast<const Table*>(hAccel));
        if (found == Live().end()) return FALSE;
        table = *found;
        Live().erase(found);
    }
    delete table;
    return TRUE;
}

int CopyAcceleratorTableW(HACCEL hAccelSrc, LPACCEL lpAccelDst, int cAccelEntries) noexcept {
    const Table* table = TableOf(hAccelSrc);
    if (table == nullptr) return 0;
    const int count = static_cast<int>(table->entries.size());
    // A null destination asks for the number of entries, which lets a caller size its buffer
    // first.
    if (lpAccelDst == nullptr) return count;
    // A negative count copies nothing, and a count above the table size copies the whole table.
    const int copied = std::clamp(cAccelEntries, 0, count);
    std::copy_n(table->entries.begin(), copied, lpAccelDst);
    return copied;
}

int TranslateAcceleratorW(HWND hWnd, HACCEL hAccTable, LPMSG lpMsg) noexcept {
    if (lpMsg == nullptr || !IsWindow(hWnd)) return 0;
    WORD command = 0;
    {
        const Table* table = TableOf(hAccTable);
        if (table == nullptr) {
            SetLastError(ERROR_INVALID_HANDLE);
            return 0;
        }
        // Table order decides: the first matching entry wins. No match returns 0 without touching
        // the last error, unlike an unknown handle.
        const auto found = std::find_if(table->entries.begin(), table->entries.end(),
                                        [&](const ACCEL& entry) { return Matches(entry, *lpMsg); });
        if (found == table->entries.end()) return 0;
        command = found->cmd;
    }
    // The command was copied out first because the handler may destroy the table. The high word 1
    // marks an accelerator, and 0 in lParam means no control sent it. The handler's own result is
    // dropped.
    SendMessageW(hWnd, WM_COMMAND, MAKEWPARAM(command, 1), 0);
    return 1;
}
