// The console's property-sheet provider: one sheet or wizard built at a time from the pages
// the snap-in adds, property sheets kept open modeless per cookie.
#pragma once

#include "com/owners.h"
#include "com/ref_counted.h"
#include "mmc/mmc.h"

#include <map>
#include <string>
#include <vector>

namespace platform::mmc {

class HostState;

// Posted to the main frame: lParam a pending notification that the frame delivers.
inline constexpr UINT kPropertyChangeMessage = WM_USER + 0x0300;
// Delivers (and frees) a pending notification posted with kPropertyChangeMessage.
void DeliverPropertyChange(LPARAM pending);
// The frame closes: the notify handles that post to it and the changes it has not delivered
// are freed, releasing the snap-in objects they hold.
void DropNotifications(HWND window);
// The notify handles and undelivered changes of the window (for checks).
std::size_t LiveNotifications(HWND window);

class SheetProvider final : public RefCounted<IPropertySheetProvider, IPropertySheetCallback> {
public:
    explicit SheetProvider(HostState* host) : host_(host) {}
    // Destroys the open sheets; calls after it fail.
    void Disconnect();

    HRESULT CreatePropertySheet(LPCWSTR title, BOOLEAN type, MMC_COOKIE cookie, LPDATAOBJECT object,
                                DWORD options) noexcept override;
    HRESULT FindPropertySheet(MMC_COOKIE cookie, LPCOMPONENT component,
                              LPDATAOBJECT object) noexcept override;
    HRESULT AddPrimaryPages(LPUNKNOWN unknown, BOOL create_handle, HWND notify_window,
                            BOOL scope_pane) noexcept override;
    HRESULT AddExtensionPages() noexcept override;
    HRESULT Show(LONG_PTR window, int page) noexcept override;

    HRESULT AddPage(HPROPSHEETPAGE page) noexcept override;
    HRESULT RemovePage(HPROPSHEETPAGE page) noexcept override;

    // The sheet open for the cookie (null when none).
    HWND OpenSheet(MMC_COOKIE cookie);
    // The pages of the sheet being built.
    std::size_t PageCount() const { return pages_.size(); }
    // Drops the sheet being built with its pages.
    void Cancel() { Discard(); }
    // What the last modal sheet or wizard shown gave (0 when cancelled, -1 on failure).
    INT_PTR LastResult() const { return last_result_; }

private:
    // Forgets sheets that have ended, destroying their windows.
    void Sweep();
    void Discard();

    HostState* host_;
    bool building_ = false;
    bool property_sheet_ = true;
    std::wstring title_;
    MMC_COOKIE cookie_ = 0;
    com_ptr<IDataObject> object_;
    DWORD options_ = 0;
    std::vector<HPROPSHEETPAGE> pages_;
    // A new-style wizard's pictures from the snap-in (its own; it keeps them while it shows).
    HBITMAP watermark_ = nullptr;
    HBITMAP header_ = nullptr;
    HPALETTE palette_ = nullptr;
    bool stretch_ = false;
    std::map<MMC_COOKIE, HWND> open_;
    INT_PTR last_result_ = 0;
};

}  // namespace platform::mmc
