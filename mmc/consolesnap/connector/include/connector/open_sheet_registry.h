// The property pages open on one connection, each with the object its sheet edits, so that a
// node brings an open sheet to the front instead of opening a second one.
#pragma once

#include "com/guid.h"
#include "kernel/types.h"
#include "user/window.h"

#include <cstdint>
#include <map>

namespace Orvex {

class OpenSheetRegistry {
public:
    OpenSheetRegistry() = default;
    // Closes every registered sheet.
    ~OpenSheetRegistry();
    OpenSheetRegistry(const OpenSheetRegistry&) = delete;
    OpenSheetRegistry& operator=(const OpenSheetRegistry&) = delete;

    // Sets the key of the page window, adding the page when it is not registered yet.
    void Register(HWND page, int itemId, const GUID& objectId);
    // Forgets the page window; nothing for one not registered.
    void Unregister(HWND page);
    // Brings the sheet of the first page (in window order) with that key to the front: the
    // sheet itself when it is enabled, else the windows above it that it owns (its modal
    // dialogs). False when no page has the key.
    bool ActivateIfOpen(int itemId, const GUID& objectId);
    // Whether some registered page has that key; nothing is brought to the front.
    bool IsOpen(int itemId, const GUID& objectId) const;
    // Posts IDCANCEL to the sheet of every registered page; the pages stay registered until
    // their windows go.
    void CloseAll();

    // The number of registered pages.
    std::size_t size() const noexcept { return pages_.size(); }

private:
    struct Key {
        int itemId = 0;
        GUID objectId = GUID_NULL;
    };
    struct WindowOrder {
        bool operator()(HWND a, HWND b) const noexcept {
            return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(a)) <
                   static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(b));
        }
    };

    std::map<HWND, Key, WindowOrder> pages_;
};

}  // namespace Orvex
