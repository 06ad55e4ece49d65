// The open-sheet registry of one connection.
#include "connector/open_sheet_registry.h"

#include "user/dialog.h"
#include "user/focus.h"
#include "user/geometry.h"
#include "user/message.h"

namespace Orvex {

// Tracks which pages are open, mapping each page window to the item id and object GUID it shows,
// so that a repeated request can find the existing sheet instead of opening another. Pages are
// registered by their own window, while activation and closing act on its parent, the sheet.
// Destroying the registry asks the sheets still listed to cancel.
OpenSheetRegistry::~OpenSheetRegistry() { CloseAll(); }

void OpenSheetRegistry::Register(HWND page, int itemId, const GUID& objectId) {
    Key& key = pages_[page];
    key.itemId = itemId;
    key.objectId = objectId;
}

void OpenSheetRegistry::Unregister(HWND page) { pages_.erase(page); }

bool OpenSheetRegistry::IsOpen(int itemId, const GUID& objectId) const {
    for (const auto& [page, key] : pages_) {
        if (key.itemId == itemId && IsEqualGUID(key.objectId, objectId)) return true;
    }
    return false;
}

bool OpenSheetRegistry::ActivateIfOpen(int itemId, const GUID& objectId) {
    for (const auto& [page, key] : pages_) {
        if (key.itemId != itemId || !IsEqualGUID(key.objectId, objectId)) continue;
        const HWND sheet = GetParent(page);
        if (IsWindowEnabled(sheet)) {
            SetFocus(sheet);
            SetForegroundWindow(sheet);
            return true;
        }
        // A disabled sheet shows a modal dialog of its own: that one goes to the front.
        for (HWND above = GetWindow(sheet, GW_HWNDPREV); above != nullptr;
             above = GetWindow(above, GW_HWNDPREV)) {
            if (GetWindow(above, GW_OWNER) != sheet) continue;
            SetFocus(above);
            SetForegroundWindow(above);
        }
        return true;
    }
    return false;
}

void OpenSheetRegistry::CloseAll() {
    for (const auto& entry : pages_) {
        // Posting returns at once, so a sheet of this thread handles the cancel after the loop,
        // and an Unregister it causes cannot erase from pages_ during the iteration.
        PostMessageW(GetParent(entry.first), WM_COMMAND, IDCANCEL, 0);
    }
}

}  // namespace Orvex
