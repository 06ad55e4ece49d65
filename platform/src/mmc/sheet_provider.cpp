// Property sheets opened through the console and the notify handles of their pages.
#include "sheet_provider.h"

#include "host_state.h"

#include "ui_host/modal_loop.h"

#include "com/result.h"
#include "user/focus.h"
#include "user/geometry.h"

#include <algorithm>
#include <memory>
#include <mutex>

namespace platform::mmc {

namespace {

// Builds property sheets and wizards for the console and carries change notices from their pages
// back to the snap-in. A sheet goes through CreatePropertySheet, AddPrimaryPages, during which the
// snap-in hands its pages to AddPage, and then Show; building_ enforces that order. Open modeless
// sheets are kept by cookie so they can be found again. A page notifies through a numbered handle:
// the change is queued under a lock, its number is posted to the frame window, and
// DeliverPropertyChange passes it to the snap-in's component or component data.
struct NotifyTarget {
    HWND window = nullptr;
    com_ptr<IUnknown> target;
    BOOL scope = FALSE;
};

// Holds its own reference to the target, so a change already posted is still delivered after its
// handle has been freed.
struct PendingChange {
    HWND window = nullptr;
    com_ptr<IUnknown> target;
    BOOL scope = FALSE;
    LPARAM param = 0;
};

// Live notify handles and the changes posted but not yet delivered: pages may notify from their
// own threads, so a handle or a change is a number looked up under the lock, never a pointer a
// late call could follow, and what a closing frame never delivers is still found and freed.
struct NotifyHandles {
    // Guards the maps and both counters. Code here does not call into the snap-in while holding
    // it, since a Notify that posts another change would lock it a second time.
    std::mutex lock;
    std::map<LONG_PTR, NotifyTarget> live;
    // Numbering starts at 1, which leaves 0 to mean "no handle" in AddPrimaryPages.
    LONG_PTR next = 1;
    std::map<LPARAM, PendingChange> pending;
    LPARAM next_change = 1;
};

NotifyHandles& Handles() {
    static NotifyHandles handles;
    return handles;
}

LONG_PTR NewHandle(NotifyTarget target) {
    NotifyHandles& handles = Handles();
    std::scoped_lock lock(handles.lock);
    const LONG_PTR handle = handles.next++;
    handles.live.emplace(handle, std::move(target));
    return handle;
}

}  // namespace

// Takes the change out of the map under the lock and calls the snap-in after releasing it. A
// number that was already delivered or dropped is not found and does nothing, so a message left in
// the queue does no harm.
void DeliverPropertyChange(LPARAM pending) {
    PendingChange change;
    {
        NotifyHandles& handles = Handles();
        std::scoped_lock lock(handles.lock);
        const auto it = handles.pending.find(pending);
        if (it == handles.pending.end()) return;
        change = std::move(it->second);
        handles.pending.erase(it);
    }
    if (!change.target) return;
    // A view's component is tried first, and the component data only when the target is not an
    // IComponent.
    if (auto component = change.target.try_query<IComponent>()) {
        component->Notify(nullptr, MMCN_PROPERTY_CHANGE, change.scope, change.param);
    } else if (auto data = change.target.try_query<IComponentData>()) {
        data->Notify(nullptr, MMCN_PROPERTY_CHANGE, change.scope, change.param);
    }
}

// Forgets what is bound to window. Afterwards a page still holding one of its handles gets
// E_INVALIDARG from MMCPropertyChangeNotify.
void DropNotifications(HWND window) {
    // The snap-in's objects are released outside the lock.
    std::vector<com_ptr<IUnknown>> released;
    {
        NotifyHandles& handles = Handles();
        std::scoped_lock lock(handles.lock);
        for (auto it = handles.live.begin(); it != handles.live.end();) {
            if (it->second.window == window) {
                released.push_back(std::move(it->second.target));
                it = handles.live.erase(it);
            } else {
                ++it;
            }
        }
        for (auto it = handles.pending.begin(); it != handles.pending.end();) {
            if (it->second.window == window) {
                released.push_back(std::move(it->second.target));
                it = handles.pending.erase(it);
            } else {
                ++it;
            }
        }
    }
}

// Counts handles and undelivered changes together: two live handles with one posted change give 3.
std::size_t LiveNotifications(HWND window) {
    NotifyHandles& handles = Handles();
    std::scoped_lock lock(handles.lock);
    std::size_t count = 0;
    for (const auto& [handle, target] : handles.live) count += target.window == window ? 1 : 0;
    for (const auto& [id, change] : handles.pending) count += change.window == window ? 1 : 0;
    return count;
}

// Unshown pages are freed and open sheets destroyed before host_ is cleared. From then on the
// calls that build, find or show a sheet return E_UNEXPECTED.
void SheetProvider::Disconnect() {
    Discard();
    for (auto& [cookie, sheet] : open_) {
        if (IsWindow(sheet)) DestroyWindow(sheet);
    }
    open_.clear();
    host_ = nullptr;
}

// Abandons a sheet under construction. Pages that no sheet has taken over belong to this object
// and must be destroyed here, or they leak.
void SheetProvider::Discard() {
    for (HPROPSHEETPAGE page : pages_) DestroyPropertySheetPage(page);
    pages_.clear();
    object_.reset();
    building_ = false;
    watermark_ = header_ = nullptr;
    palette_ = nullptr;
    stretch_ = false;
}

void SheetProvider::Sweep() {
    for (auto it = open_.begin(); it != open_.end();) {
        // A modeless sheet ended by OK or Cancel keeps its window but reports no current page; it
        // is up to the owner to destroy it. Such sheets, and those whose window is already gone,
        // leave the map.
        if (!IsWindow(it->second) || PropSheet_GetCurrentPageHwnd(it->second) == nullptr) {
            if (IsWindow(it->second)) DestroyWindow(it->second);
            it = open_.erase(it);
        } else {
            ++it;
        }
    }
}

// Sweeps first, so a sheet the user has just closed is not returned as open.
HWND SheetProvider::OpenSheet(MMC_COOKIE cookie) {
    Sweep();
    const auto it = open_.find(cookie);
    return it != open_.end() ? it->second : nullptr;
}

HRESULT SheetProvider::CreatePropertySheet(LPCWSTR title, BOOLEAN type, MMC_COOKIE cookie,
                                           LPDATAOBJECT object, DWORD options) noexcept {
    // One sheet is built at a time: a second call fails until Show or Discard ends the first.
    if (host_ == nullptr || building_) return E_UNEXPECTED;
    try {
        title_ = title != nullptr ? title : L"";
        // Nonzero makes a modeless property sheet, zero a modal wizard.
        property_sheet_ = type != 0;
        cookie_ = cookie;
        object_ = com_ptr<IDataObject>(object);
        options_ = options;
        building_ = true;
        return S_OK;
    }
    CATCH_RETURN()
}

// Only the cookie identifies the sheet. S_FALSE means none is open and the caller should build
// one.
HRESULT SheetProvider::FindPropertySheet(MMC_COOKIE cookie, LPCOMPONENT, LPDATAOBJECT) noexcept {
    if (host_ == nullptr) return E_UNEXPECTED;
    HWND sheet = OpenSheet(cookie);
    if (sheet == nullptr) return S_FALSE;
    BringWindowToTop(sheet);
    SetActiveWindow(sheet);
    return S_OK;
}

HRESULT SheetProvider::AddPrimaryPages(LPUNKNOWN unknown, BOOL create_handle, HWND,
                                       BOOL scope_pane) noexcept {
    if (host_ == nullptr || !building_) return E_UNEXPECTED;
    // With no object there are no pages to add, which counts as success.
    if (unknown == nullptr) return S_OK;
    com_ptr<IExtendPropertySheet> extend;
    if (FAILED(unknown->QueryInterface(IID_IExtendPropertySheet, extend.put_void()))) {
        return E_NOINTERFACE;
    }
    LONG_PTR handle = 0;
    if (create_handle) {
        // The handle is bound to the frame window, where its changes are posted, and must exist
        // before the pages are created because they receive it. After success the snap-in owns it
        // and frees it with MMCFreeNotifyHandle; after failure it is freed here.
        handle = NewHandle(NotifyTarget{host_->frame, com_ptr<IUnknown>(unknown), scope_pane});
    }
    const HRESULT hr = extend->CreatePropertyPages(this, handle, object_.get());
    if (FAILED(hr) && handle != 0) MMCFreeNotifyHandle(handle);
    com_ptr<IExtendPropertySheet2> pictures;
    // Watermarks apply only to wizards of the new type, and only S_OK from GetWatermarks means
    // that the pictures were filled in.
    if (SUCCEEDED(hr) && !property_sheet_ && (options_ & MMC_PSO_NEWWIZARDTYPE) != 0 &&
        SUCCEEDED(unknown->QueryInterface(IID_IExtendPropertySheet2, pictures.put_void()))) {
        HBITMAP watermark = nullptr;
        HBITMAP header = nullptr;
        HPALETTE palette = nullptr;
        BOOL stretch = FALSE;
        if (pictures->GetWatermarks(object_.get(), &watermark, &header, &palette, &stretch) ==
            S_OK) {
            watermark_ = watermark;
            header_ = header;
            palette_ = palette;
            stretch_ = stretch != FALSE;
        }
    }
    return hr;
}

HRESULT SheetProvider::AddExtensionPages() noexcept {
    // No extension snap-ins are loaded into this console.
    return host_ != nullptr && building_ ? S_OK : E_UNEXPECTED;
}

HRESULT SheetProvider::Show(LONG_PTR window, int page) noexcept {
    if (host_ == nullptr || !building_) return E_UNEXPECTED;
    Sweep();
    PROPSHEETHEADERW header{};
    header.dwSize = sizeof header;
    header.hwndParent = reinterpret_cast<HWND>(window);
    header.pszCaption = title_.c_str();
    header.nPages = static_cast<UINT>(pages_.size());
    // A start page out of range falls back to the first: with three pages, 2 is kept, while 3 or
    // -1 gives 0.
    header.nStartPage =
        page >= 0 && static_cast<std::size_t>(page) < pages_.size() ? static_cast<UINT>(page) : 0;
    header.phpage = pages_.data();
    if ((options_ & MMC_PSO_HASHELP) != 0) header.dwFlags |= PSH_HASHELP;
    if (property_sheet_) {
        header.dwFlags |= PSH_MODELESS;
        if ((options_ & MMC_PSO_NO_PROPTITLE) == 0) header.dwFlags |= PSH_PROPTITLE;
        if ((options_ & MMC_PSO_NOAPPLYNOW) != 0) header.dwFlags |= PSH_NOAPPLYNOW;
    } else {
        header.dwFlags |= (options_ & MMC_PSO_NEWWIZARDTYPE) != 0 ? PSH_WIZARD97 : PSH_WIZARD;
        if (watermark_ != nullptr) {
            header.dwFlags |= PSH_WATERMARK | PSH_USEHBMWATERMARK;
            header.hbmWatermark = watermark_;
            if (stretch_) header.dwFlags |= PSH_STRETCHWATERMARK;
        }
        if (header_ != nullptr) {
            header.dwFlags |= PSH_HEADER | PSH_USEHBMHEADER;
            header.hbmHeader = header_;
        }
        if (palette_ != nullptr) {
            header.dwFlags |= PSH_USEHPLWATERMARK;
            header.hplWatermark = palette_;
        }
    }
    // Copied because a modal wizard runs a message loop inside PropertySheetW, during which
    // another CreatePropertySheet may overwrite the members.
    const MMC_COOKIE cookie = cookie_;
    const bool modeless = property_sheet_;
    // The sheet owns the pages from here on.
    pages_.clear();
    object_.reset();
    // Cleared before the sheet runs so that a new one can be built meanwhile. A failed Show
    // therefore also ends the construction, and the caller has to start again with
    // CreatePropertySheet.
    building_ = false;
    watermark_ = header_ = nullptr;
    palette_ = nullptr;
    stretch_ = false;
    const INT_PTR result = PropertySheetW(&header);
    if (!modeless) last_result_ = result;
    // Zero is a failure only for a modeless sheet, which should return its window. From a modal
    // wizard it means the user cancelled, so it is kept in last_result_ and Show succeeds.
    if (result == -1 || (modeless && result == 0)) return E_FAIL;
    if (modeless) {
        const auto sheet = reinterpret_cast<HWND>(result);
        // Recorded under the cookie so that FindPropertySheet can bring this sheet forward instead
        // of a second one being opened.
        open_[cookie] = sheet;
        // The console's loops run the sheet: its keys (Esc, Tab, Enter) and, once OK or Cancel
        // ended it, its destruction.
        ui_host::RunModeless(sheet,
                             [sheet] { return PropSheet_GetCurrentPageHwnd(sheet) == nullptr; });
    }
    return S_OK;
}

// Called back by the snap-in from within CreatePropertyPages. On success the page belongs to this
// object until Show passes it to the sheet; on failure it stays with the caller.
HRESULT SheetProvider::AddPage(HPROPSHEETPAGE page) noexcept {
    if (page == nullptr) return E_INVALIDARG;
    if (host_ == nullptr || !building_) return E_UNEXPECTED;
    try {
        pages_.push_back(page);
        return S_OK;
    }
    CATCH_RETURN()
}

// Finds only pages not yet shown, since Show empties the list. The page is destroyed, so the
// caller must not use its handle again.
HRESULT SheetProvider::RemovePage(HPROPSHEETPAGE page) noexcept {
    const auto it = std::find(pages_.begin(), pages_.end(), page);
    if (it == pages_.end()) return E_INVALIDARG;
    pages_.erase(it);
    DestroyPropertySheetPage(page);
    return S_OK;
}

}  // namespace platform::mmc

// Can be called from a page's own thread: it only records the change and posts its number, and the
// snap-in is called later, when the change is delivered. S_OK means posted, not handled.
extern "C" HRESULT MMCPropertyChangeNotify(LONG_PTR lNotifyHandle, LPARAM param) noexcept {
    using namespace platform::mmc;
    try {
        NotifyHandles& handles = Handles();
        HWND window = nullptr;
        LPARAM id = 0;
        {
            std::scoped_lock lock(handles.lock);
            const auto it = handles.live.find(lNotifyHandle);
            if (it == handles.live.end()) return E_INVALIDARG;
            window = it->second.window;
            id = handles.next_change++;
            // Stored before posting, because the window's thread may handle the message before
            // PostMessageW returns.
            handles.pending.emplace(
                id, PendingChange{window, it->second.target, it->second.scope, param});
        }
        if (!PostMessageW(window, kPropertyChangeMessage, 0, id)) {
            // Declared before the lock so that it is destroyed after it: the snap-in's reference
            // is released with the lock already free.
            platform::com_ptr<IUnknown> released;
            std::scoped_lock lock(handles.lock);
            const auto it = handles.pending.find(id);
            // DropNotifications may have removed the change between the failed post and this
            // lookup.
            if (it != handles.pending.end()) {
                released = std::move(it->second.target);
                handles.pending.erase(it);
            }
            return E_FAIL;
        }
        return S_OK;
    }
    CATCH_RETURN()
}

// Changes already posted through the handle stay queued. Freeing the same handle twice gives
// E_INVALIDARG, because numbers are not reused.
extern "C" HRESULT MMCFreeNotifyHandle(LONG_PTR lNotifyHandle) noexcept {
    using namespace platform::mmc;
    // Outlives the locked block, so the target is released on return, outside the lock.
    NotifyTarget freed;
    {
        NotifyHandles& handles = Handles();
        std::scoped_lock lock(handles.lock);
        const auto it = handles.live.find(lNotifyHandle);
        if (it == handles.live.end()) return E_INVALIDARG;
        freed = std::move(it->second);
        handles.live.erase(it);
    }
    return S_OK;
}
