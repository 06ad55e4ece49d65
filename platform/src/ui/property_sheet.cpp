// Property sheets and wizards: a dialog of our own holding the tab control (or the wizard's
// header) and buttons, with the pages as child dialogs made from their templates the first
// time each is shown.
#include "controls/property_sheet.h"

#include "gdi/wingdi.h"
#include "ui/control_base.h"
#include "ui/dialog_box.h"
#include "ui_host/modal_loop.h"
#include "ui_host/sheets.h"

#include "controls/tab_control.h"
#include "kernel/last_error.h"
#include "kernel/winerror.h"
#include "user/controls.h"
#include "user/dialog_template.h"
#include "user/focus.h"
#include "user/geometry.h"
#include "user/input.h"
#include "user/paint.h"
#include "user/system_metrics.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace {

using platform::DialogTemplate;

// These layout constants are pixels, not dialog units: Layout hands them straight to MoveWindow
// after the page sizes have been converted.
constexpr int kMargin = 7;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 23;
constexpr int kButtonGap = 6;
// Room for both header lines: Layout puts the subtitle at 7 + 18 = 25 with a height of 30, so it
// ends at 55, inside these 58 pixels.
constexpr int kHeaderHeight = 58;
// Ids of the two static controls SheetTemplate adds to a sheet with a header; Layout, UpdateHeader
// and the header messages find them by these numbers.
constexpr int kHeaderTitleId = 0x3026;
constexpr int kHeaderSubTitleId = 0x3027;
// Upper bound for the size a caller may state for one page description, since that many bytes are
// copied from its memory.
constexpr std::size_t kMaxPageSize = 0x10000;
// A template in memory is trusted to be whole; its reader still stops at this size.
constexpr std::size_t kMaxMemoryTemplate = 0x10000;
// The fields every page description has, up to the callback.
constexpr std::size_t kMinPageSize = offsetof(PROPSHEETPAGEW, pcRefParent);

// What an HPROPSHEETPAGE points to. A page is made by CreatePropertySheetPageW, listed in
// LivePages until ReleasePage, and belongs to the sheet once PropertySheetW or PSM_ADDPAGE takes
// it.
struct Page {
    // The copy of the description (and what the caller put after it), aligned as the structure.
    std::unique_ptr<std::max_align_t[]> storage;
    // Null until EnsureWindow has finished making the page's dialog, so during the page's own
    // WM_INITDIALOG it is still null.
    HWND window = nullptr;
    // Set by PSM_CHANGED and cleared by PSM_UNCHANGED or a successful PSN_APPLY; one changed page
    // is enough to enable the Apply button.
    bool changed = false;
    bool refused = false;  // its window could not be made
    int template_id = 0;
    // The tab's text. It comes from the description when PSP_USETITLE is set; if it is empty, the
    // caption in the page's template fills it in Layout or PSM_ADDPAGE.
    std::wstring title;

    PROPSHEETPAGEW* psp() const { return reinterpret_cast<PROPSHEETPAGEW*>(storage.get()); }
};

// The lock and the set are allocated once and not deleted, so a page released while other static
// objects are being destroyed still finds both.
std::mutex& PagesLock() {
    static auto* lock = new std::mutex;
    return *lock;
}
std::set<const Page*>& LivePages() {
    static auto* pages = new std::set<const Page*>;
    return *pages;
}

// Turns a handle from outside into a page by looking it up among the live ones before anything is
// read through it. A null, foreign or already released handle gives nullptr. The lock covers the
// set, not the use of the page afterwards.
Page* PageOf(HPROPSHEETPAGE handle) {
    std::scoped_lock lock(PagesLock());
    return LivePages().count(reinterpret_cast<const Page*>(handle)) != 0
               ? reinterpret_cast<Page*>(handle)
               : nullptr;
}

// Ends a page's life: unlists it, tells its callback, gives back the parent's reference and frees
// it. It leaves the page's window alone, so callers destroy that first or let it go with the
// sheet's window.
void ReleasePage(Page* page) {
    {
        // The lock is dropped before the callback runs. The mutex is not recursive, so a callback
        // that created or destroyed another page would otherwise deadlock.
        std::scoped_lock lock(PagesLock());
        LivePages().erase(page);
    }
    PROPSHEETPAGEW* psp = page->psp();
    // The callback gets the stored copy, including any caller data after the structure, so it has
    // to run before the delete below.
    if ((psp->dwFlags & PSP_USECALLBACK) && psp->pfnCallback != nullptr) {
        psp->pfnCallback(nullptr, PSPCB_RELEASE, psp);
    }
    // The smallest accepted description ends just before pcRefParent, so the stated size has to
    // reach past that offset before the field counts as given. The count is not taken below zero.
    if ((psp->dwFlags & PSP_USEREFPARENT) && psp->dwSize > offsetof(PROPSHEETPAGEW, pcRefParent) &&
        psp->pcRefParent != nullptr && *psp->pcRefParent > 0) {
        --*psp->pcRefParent;
    }
    delete page;
}

// Resolves a text that may be a string or a resource id in the pointer's low word. Null gives an
// empty string; so does an id that cannot be loaded, because LoadStringW then returns 0. A loaded
// text is cut at 511 characters by the buffer.
std::wstring TextOf(HINSTANCE instance, LPCWSTR text) {
    if (text == nullptr) return {};
    if (!IS_INTRESOURCE(text)) return text;
    wchar_t buffer[512] = {};
    const int length = LoadStringW(instance, static_cast<UINT>(reinterpret_cast<ULONG_PTR>(text)),
                                   buffer, static_cast<int>(std::size(buffer)));
    return std::wstring(buffer, static_cast<std::size_t>(std::max(length, 0)));
}

// The page's template; false with the last error set.
bool PageTemplate(const Page& page, DialogTemplate& dialog) {
    const PROPSHEETPAGEW* psp = page.psp();
    // With PSP_DLGINDIRECT the description points at a template in memory, otherwise at a resource
    // of hInstance. The in-memory reader reports through a string, so the last error is set here
    // by hand.
    if (psp->dwFlags & PSP_DLGINDIRECT) {
        std::string error;
        if (psp->pResource == nullptr ||
            !platform::ReadDialogTemplate(psp->pResource, kMaxMemoryTemplate, dialog, error)) {
            SetLastError(ERROR_INVALID_DATA);
            return false;
        }
        return true;
    }
    return platform::ui::ReadDialogResource(psp->hInstance, psp->pszTemplate, dialog);
}

// The state of one open sheet, reached from its window through DWLP_USER. PropertySheetW fills it
// before the window exists; from then on the window owns it and WM_NCDESTROY deletes it. Code that
// has just sent a notification must therefore check IsWindow before touching it again.
struct Sheet {
    DWORD flags = 0;
    HINSTANCE instance = nullptr;
    PFNPROPSHEETCALLBACK callback = nullptr;
    std::vector<Page*> pages;
    // Index of the page on show, or -1 before the first activation and just after the current page
    // was removed.
    int current = -1;
    // Lets PSM_CHANGED sent from a page's WM_INITDIALOG find its page, whose window handle is not
    // stored yet.
    int creating = -1;  // the page whose window is being made
    bool modeless = false;
    // Set by End. A modal loop stops on it, and a modeless sheet reports it through PSM_GETRESULT
    // and PSM_GETCURRENTPAGEHWND.
    bool ended = false;
    // Remembers that one Apply went through, so that a later Cancel still reports that something
    // was changed.
    bool applied = false;
    INT_PTR result = 0;
    // Restart and reboot bits collected from the pages, or-ed into a successful result.
    INT_PTR restart = 0;
    DWORD wizard_buttons = PSWIZB_BACK | PSWIZB_NEXT;
    // Where pages go, in client pixels of the sheet. Layout computes it, so it has to run before
    // EnsureWindow makes the first page.
    RECT page_area{};
    std::wstring finish_text;
    // A Wizard97 sheet's pictures (the caller's): the header's at its right, the watermark
    // at the left of the pages without a header.
    HBITMAP header_bitmap = nullptr;
    HBITMAP watermark = nullptr;

    bool wizard() const { return (flags & (PSH_WIZARD | PSH_WIZARD97 | PSH_WIZARD_LITE)) != 0; }
    // Both flags are needed: PSH_HEADER on another kind of sheet gives no header controls and no
    // room for them.
    bool header() const { return (flags & PSH_WIZARD97) && (flags & PSH_HEADER); }
    int count() const { return static_cast<int>(pages.size()); }
};

Sheet* SheetOf(HWND hwnd) { return reinterpret_cast<Sheet*>(GetWindowLongPtrW(hwnd, DWLP_USER)); }

// Answers a message from within a dialog procedure. The procedure's own return value just says
// that the message was handled; the value the sender sees is the one stored in DWLP_MSGRESULT.
INT_PTR Reply(HWND hwnd, LRESULT value) {
    SetWindowLongPtrW(hwnd, DWLP_MSGRESULT, value);
    return TRUE;
}

// Sends a page one WM_NOTIFY and returns its answer. A page without a window counts as answering
// 0, which the callers read as consent. The page may destroy the sheet while it handles this.
LRESULT Notify(HWND sheet, const Page& page, UINT code, LPARAM lparam = 0) {
    if (page.window == nullptr) return 0;
    PSHNOTIFY notify{};
    notify.hdr.hwndFrom = sheet;
    notify.hdr.idFrom = 0;
    notify.hdr.code = code;
    notify.lParam = lparam;
    // Cleared first so that a page which handles the notification without setting a result answers
    // 0, not what it left from an earlier one.
    SetWindowLongPtrW(page.window, DWLP_MSGRESULT, 0);
    return SendMessageW(page.window, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&notify));
}

int IndexOfWindow(const Sheet& sheet, HWND window) {
    for (int i = 0; i < sheet.count(); ++i) {
        // The null test matters: pages not shown yet have a null window, and a null argument would
        // otherwise match the first of them.
        if (sheet.pages[static_cast<std::size_t>(i)]->window == window && window != nullptr) {
            return i;
        }
    }
    return -1;
}

int IndexOfHandle(const Sheet& sheet, HPROPSHEETPAGE handle) {
    for (int i = 0; i < sheet.count(); ++i) {
        if (reinterpret_cast<HPROPSHEETPAGE>(sheet.pages[static_cast<std::size_t>(i)]) == handle) {
            return i;
        }
    }
    return -1;
}

// Finds the page by its template's resource id, the form in which wizard pages name where to go.
// Pages with a template in memory or a named one have no such id and are passed over; an unknown
// id gives -1.
int IndexOfId(const Sheet& sheet, LRESULT id) {
    for (int i = 0; i < sheet.count(); ++i) {
        const Page& page = *sheet.pages[static_cast<std::size_t>(i)];
        const PROPSHEETPAGEW* psp = page.psp();
        if (!(psp->dwFlags & PSP_DLGINDIRECT) && IS_INTRESOURCE(psp->pszTemplate) &&
            reinterpret_cast<ULONG_PTR>(psp->pszTemplate) == static_cast<ULONG_PTR>(id)) {
            return i;
        }
    }
    return -1;
}

Page* Current(Sheet& sheet) {
    return sheet.current >= 0 ? sheet.pages[static_cast<std::size_t>(sheet.current)] : nullptr;
}

void Enable(HWND sheet, int id, bool enable) {
    if (const HWND item = GetDlgItem(sheet, id)) EnableWindow(item, enable ? TRUE : FALSE);
}
void Show(HWND sheet, int id, bool show) {
    if (const HWND item = GetDlgItem(sheet, id)) ShowWindow(item, show ? SW_SHOWNA : SW_HIDE);
}

// Apply is enabled exactly while some page is marked changed. On a sheet made without that button,
// Enable finds no item and does nothing.
void UpdateApply(HWND hwnd, const Sheet& sheet) {
    const bool any = std::any_of(sheet.pages.begin(), sheet.pages.end(),
                                 [](const Page* page) { return page->changed; });
    Enable(hwnd, ID_APPLY_NOW, any);
}

// Sets the wizard's buttons from the PSWIZB bits. With BACK and FINISH, for example, Back is
// enabled, Next is hidden, and Finish appears in its place as the default button.
void UpdateWizardButtons(HWND hwnd, const Sheet& sheet) {
    if (!sheet.wizard()) return;
    const DWORD b = sheet.wizard_buttons;
    Enable(hwnd, ID_WIZBACK, (b & PSWIZB_BACK) != 0);
    const bool finish = (b & (PSWIZB_FINISH | PSWIZB_DISABLEDFINISH)) != 0;
    // With PSH_WIZARDHASFINISH both buttons stay visible, Next stays the default, and Finish is
    // enabled unless PSWIZB_DISABLEDFINISH is given.
    const bool always_finish = (sheet.flags & PSH_WIZARDHASFINISH) != 0;
    Show(hwnd, ID_WIZNEXT, always_finish || !finish);
    Enable(hwnd, ID_WIZNEXT, (b & PSWIZB_NEXT) != 0);
    Show(hwnd, ID_WIZFINISH, always_finish || finish);
    Enable(hwnd, ID_WIZFINISH,
           always_finish ? (b & PSWIZB_DISABLEDFINISH) == 0 : (b & PSWIZB_FINISH) != 0);
    SendMessageW(hwnd, DM_SETDEFID, finish && !always_finish ? ID_WIZFINISH : ID_WIZNEXT, 0);
}

void UpdateHeader(HWND hwnd, const Sheet& sheet) {
    if (!sheet.header() || sheet.current < 0) return;
    const PROPSHEETPAGEW* psp = sheet.pages[static_cast<std::size_t>(sheet.current)]->psp();
    const bool hidden = (psp->dwFlags & PSP_HIDEHEADER) != 0;
    // The subtitle field lies after the title field, so this one size test covers both. A shorter
    // description shows empty header lines.
    const bool sized = psp->dwSize > offsetof(PROPSHEETPAGEW, pszHeaderSubTitle);
    const std::wstring title = !hidden && sized && (psp->dwFlags & PSP_USEHEADERTITLE)
                                   ? TextOf(psp->hInstance, psp->pszHeaderTitle)
                                   : std::wstring();
    const std::wstring subtitle = !hidden && sized && (psp->dwFlags & PSP_USEHEADERSUBTITLE)
                                      ? TextOf(psp->hInstance, psp->pszHeaderSubTitle)
                                      : std::wstring();
    // The pictures depend on the page being shown, so the whole client area is painted again, not
    // just the two texts.
    InvalidateRect(hwnd, nullptr, TRUE);
    SetDlgItemTextW(hwnd, kHeaderTitleId, title.c_str());
    SetDlgItemTextW(hwnd, kHeaderSubTitleId, subtitle.c_str());
    Show(hwnd, kHeaderTitleId, !hidden);
    Show(hwnd, kHeaderSubTitleId, !hidden);
}

// Makes the page's window the first time it is needed; false when it cannot be made.
bool EnsureWindow(HWND hwnd, Sheet& sheet, int index) {
    Page& page = *sheet.pages[static_cast<std::size_t>(index)];
    if (page.window != nullptr) return true;
    if (page.refused) return false;
    PROPSHEETPAGEW* psp = page.psp();
    // The page's callback may refuse by returning 0. Each failure here is remembered in refused,
    // so the page is not tried again and its callback is not asked twice.
    if ((psp->dwFlags & PSP_USECALLBACK) && psp->pfnCallback != nullptr &&
        psp->pfnCallback(nullptr, PSPCB_CREATE, psp) == 0) {
        page.refused = true;
        return false;
    }
    DialogTemplate dialog;
    if (!PageTemplate(page, dialog)) {
        page.refused = true;
        return false;
    }
    // The template may describe a popup with a caption, but the page has to be a plain child. It
    // is made hidden because Display shows it after it has accepted activation. DS_CONTROL and
    // WS_EX_CONTROLPARENT let Tab and mnemonics pass between its controls and the sheet's buttons.
    dialog.style = (dialog.style & ~(WS_POPUP | WS_CAPTION | WS_THICKFRAME | WS_SYSMENU |
                                     DS_MODALFRAME | WS_VISIBLE)) |
                   WS_CHILD | DS_CONTROL;
    dialog.ex_style |= WS_EX_CONTROLPARENT;
    dialog.x = dialog.y = 0;
    // Set just for the duration of the creation call, in which the page's WM_INITDIALOG runs and
    // may already send PSM_CHANGED.
    sheet.creating = index;
    // The initialisation parameter is the stored copy of the description, so the page procedure
    // can also read the caller's data behind the structure.
    const HWND window = platform::ui::CreateDialogFromTemplate(
        psp->hInstance, dialog, hwnd, psp->pfnDlgProc, reinterpret_cast<LPARAM>(psp));
    sheet.creating = -1;
    if (window == nullptr) {
        page.refused = true;
        return false;
    }
    page.window = window;
    const RECT& area = sheet.page_area;
    // HWND_TOP puts the page above the tab control, its sibling, whose area it covers. The size is
    // that of the page area, not of the page's own template.
    SetWindowPos(window, HWND_TOP, area.left, area.top, area.right - area.left,
                 area.bottom - area.top, SWP_NOACTIVATE);
    return true;
}

// Makes an already created page the visible one and brings the tab, the Help button, the header
// and the wizard buttons into line. GoTo calls it after EnsureWindow and PSN_SETACTIVE.
void Display(HWND hwnd, Sheet& sheet, int index) {
    // Taken before current changes, because this is the window to hide; showing the same page
    // again hides nothing.
    Page* before = Current(sheet);
    Page& page = *sheet.pages[static_cast<std::size_t>(index)];
    sheet.current = index;
    if (before != nullptr && before != &page && before->window != nullptr) {
        ShowWindow(before->window, SW_HIDE);
    }
    ShowWindow(page.window, SW_SHOW);
    // A wizard has no tab control, so this lookup fails there and the step is skipped.
    if (const HWND tab = GetDlgItem(hwnd, IDD_PROPSHEET_TABCONTROL)) {
        SendMessageW(tab, TCM_SETCURSEL, static_cast<WPARAM>(index), 0);
    }
    Enable(hwnd, IDHELP, (page.psp()->dwFlags & PSP_HASHELP) != 0);
    UpdateHeader(hwnd, sheet);
    UpdateWizardButtons(hwnd, sheet);
    // A null start asks for the page's first tab stop; a page without one leaves the focus where
    // it was.
    if (const HWND first = GetNextDlgTabItem(page.window, nullptr, FALSE)) SetFocus(first);
}

// Moves to the page at target (step: which way to go past a wizard page that declines with
// -1); the current page is asked first when kill. False when the sheet stays where it is.
bool GoTo(HWND hwnd, Sheet& sheet, int target, int step, bool kill = true) {
    if (target < 0 || target >= sheet.count()) return false;
    // The kill question is left out when the target is the current page. Callers pass kill as
    // false when the page has already been asked, or when there is no page to ask.
    if (Page* current = Current(sheet); kill && current != nullptr && target != sheet.current) {
        if (Notify(hwnd, *current, PSN_KILLACTIVE) != 0) return false;
    }
    // The count of tries ends redirections that go in circles, such as two pages that each name
    // the other: with 3 pages the loop stops after 4 rounds.
    for (int tries = 0; target >= 0 && target < sheet.count() && tries <= sheet.count(); ++tries) {
        // With a step, a page that cannot be made is passed over in that direction; with step 0
        // the failure is reported at once.
        if (!EnsureWindow(hwnd, sheet, target)) {
            if (step == 0) return false;
            target += step;
            continue;
        }
        const LRESULT answer =
            Notify(hwnd, *sheet.pages[static_cast<std::size_t>(target)], PSN_SETACTIVE);
        // The page may have closed the sheet while answering, and then the Sheet is already freed.
        if (!IsWindow(hwnd)) return false;
        // Going forward from page 1, if page 2 answers -1, target becomes 3 and that page is asked
        // next. Outside a wizard the answer is ignored.
        if (sheet.wizard() && answer == -1 && step != 0) {
            target += step;
            continue;
        }
        // Another answer is taken as the template id of the page to show instead. An id that is
        // unknown, or that of this same page, falls through and the page is shown.
        if (sheet.wizard() && answer != 0 && answer != -1) {
            const int other = IndexOfId(sheet, answer);
            if (other >= 0 && other != target) {
                target = other;
                continue;
            }
        }
        Display(hwnd, sheet, target);
        return true;
    }
    // No page took the activation: the current one shows again.
    if (Page* current = Current(sheet)) Notify(hwnd, *current, PSN_SETACTIVE);
    return false;
}

// Records the outcome without destroying the window. A modal sheet is hidden and PropertySheetW
// destroys it after its loop; a modeless one stays until its owner, having learnt of the end,
// destroys it.
void End(HWND hwnd, Sheet& sheet, INT_PTR result) {
    sheet.ended = true;
    sheet.result = result;
    if (!sheet.modeless) ShowWindow(hwnd, SW_HIDE);
}

// Applies every page that has a window, in order; false when one refused.
bool Apply(HWND hwnd, Sheet& sheet, bool ok) {
    if (Page* current = Current(sheet)) {
        if (Notify(hwnd, *current, PSN_KILLACTIVE) != 0) return false;
    }
    for (int i = 0; i < sheet.count(); ++i) {
        Page& page = *sheet.pages[static_cast<std::size_t>(i)];
        // A page that was not opened has nothing to apply and is not notified.
        if (page.window == nullptr) continue;
        const LRESULT answer = Notify(hwnd, page, PSN_APPLY, ok ? TRUE : FALSE);
        // Checked before page or sheet is touched again, since both are freed if the handler
        // destroyed the sheet.
        if (!IsWindow(hwnd)) return false;
        // The refusing page is brought to the front without a second kill question. Pages before
        // it have been applied already and keep their cleared changed mark, so Apply stays enabled
        // for the rest alone.
        if (answer == PSNRET_INVALID) {
            GoTo(hwnd, sheet, i, 0, false);
            UpdateApply(hwnd, sheet);
            return false;
        }
        if (answer == PSNRET_INVALID_NOCHANGEPAGE) {
            UpdateApply(hwnd, sheet);
            return false;
        }
        page.changed = false;
    }
    sheet.applied = true;
    UpdateApply(hwnd, sheet);
    return true;
}

// The current page may keep the sheet open by answering nonzero. Otherwise the pages that have
// windows get PSN_RESET, with lParam telling whether the close box or Esc was used instead of the
// button.
void Cancel(HWND hwnd, Sheet& sheet, bool close_box) {
    if (Page* current = Current(sheet)) {
        if (Notify(hwnd, *current, PSN_QUERYCANCEL) != 0) return;
    }
    for (Page* page : sheet.pages) {
        if (page->window != nullptr) Notify(hwnd, *page, PSN_RESET, close_box ? TRUE : FALSE);
    }
    // Cancel gives 0 when nothing was applied. After an earlier Apply it gives 1 with any restart
    // bits, since those changes remain.
    End(hwnd, sheet, sheet.applied ? 1 | sheet.restart : 0);
}

// Asks the page about Next or Back. An answer of -1 stays, 0 goes to the neighbour, and another
// value is the template id of the page to go to.
void WizardStep(HWND hwnd, Sheet& sheet, bool forward) {
    Page* current = Current(sheet);
    if (current == nullptr) return;
    const LRESULT answer = Notify(hwnd, *current, forward ? PSN_WIZNEXT : PSN_WIZBACK);
    if (answer == -1) return;
    const int step = forward ? 1 : -1;
    const int target = answer == 0 ? sheet.current + step : IndexOfId(sheet, answer);
    // Covers Back on the first page, where 0 - 1 = -1, and an id that no page has. Next on the
    // last page is stopped by the range check in GoTo.
    if (target < 0) return;
    // The same step goes along, so pages that decline are passed in the direction the user was
    // moving.
    GoTo(hwnd, sheet, target, step);
}

// The one way in for a click on a button, the close box, Esc and PSM_PRESSBUTTON.
void Press(HWND hwnd, Sheet& sheet, int button, bool close_box = false) {
    // A modeless sheet can still receive messages after it has ended; without this the pages would
    // be notified again and the result overwritten.
    if (sheet.ended) return;
    switch (button) {
        case PSBTN_BACK:
            WizardStep(hwnd, sheet, false);
            break;
        case PSBTN_NEXT:
            WizardStep(hwnd, sheet, true);
            break;
        case PSBTN_FINISH:
            if (Page* current = Current(sheet)) {
                // A nonzero answer keeps the wizard open. Unlike OK, Finish sends neither
                // PSN_KILLACTIVE nor PSN_APPLY.
                if (Notify(hwnd, *current, PSN_WIZFINISH) != 0) return;
            }
            End(hwnd, sheet, 1 | sheet.restart);
            break;
        case PSBTN_OK:
            if (Apply(hwnd, sheet, true)) End(hwnd, sheet, 1 | sheet.restart);
            break;
        case PSBTN_APPLYNOW:
            Apply(hwnd, sheet, false);
            break;
        case PSBTN_CANCEL:
            Cancel(hwnd, sheet, close_box);
            break;
        case PSBTN_HELP:
            if (Page* current = Current(sheet)) Notify(hwnd, *current, PSN_HELP);
            break;
    }
}

// Maps a control id to the PSBTN code Press takes; -1 marks a command that is not one of the
// sheet's buttons.
int ButtonOf(int id) {
    switch (id) {
        case IDOK:
            return PSBTN_OK;
        case IDCANCEL:
            return PSBTN_CANCEL;
        case ID_APPLY_NOW:
            return PSBTN_APPLYNOW;
        case IDHELP:
            return PSBTN_HELP;
        case ID_WIZBACK:
            return PSBTN_BACK;
        case ID_WIZNEXT:
            return PSBTN_NEXT;
        case ID_WIZFINISH:
            return PSBTN_FINISH;
    }
    return -1;
}

// Sizes the sheet for its largest page and places its controls. It runs once, after the window
// exists and before the first page is made, because EnsureWindow needs page_area and StartPage
// needs the titles filled in here.
void Layout(HWND hwnd, Sheet& sheet) {
    SIZE page{0, 0};
    for (Page* p : sheet.pages) {
        DialogTemplate dialog;
        if (!PageTemplate(*p, dialog)) continue;
        // Template sizes are dialog units. MapDialogRect converts them with the sheet's own font,
        // so it needs the sheet's window.
        RECT rect{0, 0, dialog.cx, dialog.cy};
        MapDialogRect(hwnd, &rect);
        page.cx = std::max(page.cx, rect.right);
        page.cy = std::max(page.cy, rect.bottom);
        if (p->title.empty()) p->title = dialog.title;
    }
    int bottom = 0;
    int right = 0;
    const HWND tab = GetDlgItem(hwnd, IDD_PROPSHEET_TABCONTROL);
    if (tab != nullptr) {
        RECT area{0, 0, page.cx, page.cy};
        // TRUE grows the page rectangle to the control size that can hold it. The FALSE call
        // further down goes the other way, from the placed control to the display area inside its
        // borders and tabs.
        SendMessageW(tab, TCM_ADJUSTRECT, TRUE, reinterpret_cast<LPARAM>(&area));
        const int width = area.right - area.left;
        const int height = area.bottom - area.top;
        MoveWindow(tab, kMargin, kMargin, width, height, FALSE);
        sheet.page_area = RECT{kMargin, kMargin, kMargin + width, kMargin + height};
        SendMessageW(tab, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&sheet.page_area));
        bottom = kMargin + height;
        right = kMargin + width;
        // Done after the loop above, which may still have filled in missing titles from the
        // templates.
        for (int i = 0; i < sheet.count(); ++i) {
            TCITEMW item{};
            item.mask = TCIF_TEXT;
            item.pszText = sheet.pages[static_cast<std::size_t>(i)]->title.data();
            SendMessageW(tab, TCM_INSERTITEMW, static_cast<WPARAM>(i),
                         reinterpret_cast<LPARAM>(&item));
        }
    } else {
        const int top = sheet.header() ? kHeaderHeight : 0;
        if (sheet.header()) {
            MoveWindow(GetDlgItem(hwnd, kHeaderTitleId), kMargin * 3, kMargin,
                       page.cx - kMargin * 2, 16, FALSE);
            MoveWindow(GetDlgItem(hwnd, kHeaderSubTitleId), kMargin * 5, kMargin + 18,
                       page.cx - kMargin * 4, 30, FALSE);
        }
        sheet.page_area = RECT{kMargin, top + kMargin, kMargin + page.cx, top + kMargin + page.cy};
        bottom = sheet.page_area.bottom;
        right = sheet.page_area.right;
    }
    // The buttons in a row under the pages, at the right.
    const int ids_sheet[] = {IDOK, IDCANCEL, ID_APPLY_NOW, IDHELP};
    const int ids_wizard[] = {ID_WIZBACK, ID_WIZNEXT, ID_WIZFINISH, IDCANCEL, IDHELP};
    std::vector<int> ids;
    if (sheet.wizard()) {
        ids.assign(std::begin(ids_wizard), std::end(ids_wizard));
    } else {
        ids.assign(std::begin(ids_sheet), std::end(ids_sheet));
    }
    // Just the buttons that take a place of their own. Apply and Help may be absent, depending on
    // the sheet's flags.
    std::vector<HWND> buttons;
    for (int id : ids) {
        const HWND button = GetDlgItem(hwnd, id);
        if (button == nullptr) continue;
        // Next and Finish share a place unless both are always shown.
        if (id == ID_WIZFINISH && !(sheet.flags & PSH_WIZARDHASFINISH)) continue;
        buttons.push_back(button);
    }
    const int row = bottom + kMargin;
    // The last button has no gap after it, so one gap is added back. With right at 407 and three
    // buttons, x is 407 - 3 * 81 + 6 = 170, and the third one ends at 170 + 162 + 75 = 407.
    int x = right - static_cast<int>(buttons.size()) * (kButtonWidth + kButtonGap) + kButtonGap;
    // When the row is wider than the pages it starts at the margin and runs past them on the
    // right; the frame below allows for that.
    x = std::max(x, kMargin);
    for (HWND button : buttons) {
        MoveWindow(button, x, row, kButtonWidth, kButtonHeight, FALSE);
        // Finish gets the same rectangle as Next; UpdateWizardButtons then shows one of the two.
        if (GetDlgCtrlID(button) == ID_WIZNEXT && !(sheet.flags & PSH_WIZARDHASFINISH)) {
            MoveWindow(GetDlgItem(hwnd, ID_WIZFINISH), x, row, kButtonWidth, kButtonHeight, FALSE);
        }
        x += kButtonWidth + kButtonGap;
    }
    // After the loop x is one gap past the last button. Four buttons from x = 7 end at 331 - 6 =
    // 325, so over narrower pages the client width becomes 325 + 7 = 332.
    RECT frame{0, 0, std::max(right, x - kButtonGap) + kMargin, row + kButtonHeight + kMargin};
    AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_EXSTYLE)));
    SetWindowPos(hwnd, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Draws a bitmap at its own size, or stretched to height with its width kept; a height of 0 means
// its own. Nothing is drawn if the handle is not a bitmap or cannot be selected.
void DrawPicture(HDC hdc, HBITMAP picture, int x, int y, int height) {
    BITMAP size{};
    if (GetObjectW(picture, sizeof size, &size) == 0) return;
    HDC memory = CreateCompatibleDC(hdc);
    if (memory == nullptr) return;
    HGDIOBJ old = SelectObject(memory, picture);
    if (old != nullptr) {
        if (height > 0 && height != size.bmHeight) {
            StretchBlt(hdc, x, y, size.bmWidth, height, memory, 0, 0, size.bmWidth, size.bmHeight,
                       SRCCOPY);
        } else {
            BitBlt(hdc, x, y, size.bmWidth, size.bmHeight, memory, 0, 0, SRCCOPY);
        }
        // The bitmap is the caller's, so it is taken out of the memory DC before that is deleted.
        SelectObject(memory, old);
    }
    DeleteDC(memory);
}

// A Wizard97 sheet draws the header's picture over the pages with a header and the watermark
// beside those without.
void PaintPictures(HWND hwnd, const Sheet& sheet) {
    PAINTSTRUCT paint{};
    // BeginPaint and EndPaint run even when there is nothing to draw: they mark the region as
    // painted, and without them WM_PAINT would keep coming.
    HDC hdc = BeginPaint(hwnd, &paint);
    if (hdc != nullptr && sheet.current >= 0 && (sheet.flags & PSH_WIZARD97)) {
        const PROPSHEETPAGEW* psp = sheet.pages[static_cast<std::size_t>(sheet.current)]->psp();
        const bool exterior = (psp->dwFlags & PSP_HIDEHEADER) != 0;
        RECT client{};
        GetClientRect(hwnd, &client);
        if (!exterior && sheet.header() && sheet.header_bitmap != nullptr) {
            BITMAP size{};
            if (GetObjectW(sheet.header_bitmap, sizeof size, &size) != 0) {
                // Right-aligned by the margin and centred in the header's height: a picture 49
                // high goes to y = (58 - 49) / 2 = 4. A picture taller than the header starts at
                // 0.
                DrawPicture(hdc, sheet.header_bitmap, client.right - kMargin - size.bmWidth,
                            std::max(0, (kHeaderHeight - static_cast<int>(size.bmHeight)) / 2), 0);
            }
        } else if (exterior && sheet.watermark != nullptr) {
            const bool stretch = (sheet.flags & PSH_STRETCHWATERMARK) != 0;
            // Stretched, the watermark reaches from the top of the sheet to the bottom of the
            // pages, leaving the button row free.
            DrawPicture(hdc, sheet.watermark, 0, 0, stretch ? sheet.page_area.bottom : 0);
        }
    }
    EndPaint(hwnd, &paint);
}

// Ctrl+Tab and Ctrl+PageDown go to the next page, Ctrl+Shift+Tab and Ctrl+PageUp to the one
// before, round the ends, as a click on its tab would; other keys go to the dialog.
bool SheetKeys(HWND hwnd, Sheet& sheet, MSG* msg) {
    if (msg == nullptr) return false;
    if (msg->message == WM_KEYDOWN && !sheet.wizard() && sheet.count() > 1 &&
        (msg->hwnd == hwnd || IsChild(hwnd, msg->hwnd)) &&
        (GetKeyState(VK_CONTROL) & 0x8000) != 0 &&
        (msg->wParam == VK_TAB || msg->wParam == VK_NEXT || msg->wParam == VK_PRIOR)) {
        const bool back =
            msg->wParam == VK_PRIOR || (msg->wParam == VK_TAB && platform::ui::ShiftDown());
        const int from = std::max(sheet.current, 0);
        // Going back adds count - 1 so that the sum stays positive: with 3 pages, back from 0
        // gives (0 + 2) % 3 = 2, and forward from 2 gives 3 % 3 = 0.
        const int target = (from + (back ? sheet.count() - 1 : 1)) % sheet.count();
        // When the move fails, the tab is set back to the page still on show. IsWindow comes first
        // because a page may have destroyed the sheet and its state.
        if (!GoTo(hwnd, sheet, target, 0) && IsWindow(hwnd) && sheet.current >= 0) {
            if (const HWND tab = GetDlgItem(hwnd, IDD_PROPSHEET_TABCONTROL)) {
                SendMessageW(tab, TCM_SETCURSEL, static_cast<WPARAM>(sheet.current), 0);
            }
        }
        return true;
    }
    return IsDialogMessageW(hwnd, msg) != FALSE;
}

// The sheet's dialog procedure. Messages that come before WM_INITDIALOG or after WM_NCDESTROY find
// no Sheet and get default handling. Exceptions are caught here because they must not cross the
// window system that called it.
INT_PTR SheetProcedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
    try {
        if (message == WM_INITDIALOG) {
            SetWindowLongPtrW(hwnd, DWLP_USER, lparam);
            // FALSE keeps the dialog from setting a default focus; Display gives the focus to the
            // first page's control.
            return FALSE;
        }
        Sheet* sheet = SheetOf(hwnd);
        if (sheet == nullptr) return FALSE;
        switch (message) {
            case WM_PAINT:
                // Without pictures the message goes to the default painting. This has to be
                // decided before BeginPaint, which would use up the update region.
                if (sheet->header_bitmap == nullptr && sheet->watermark == nullptr) return FALSE;
                PaintPictures(hwnd, *sheet);
                return TRUE;
            case WM_COMMAND: {
                const int button = ButtonOf(LOWORD(wparam));
                // BN_CLICKED is 0, so the commands of Esc and the close box, which carry no
                // notification code, pass this test too.
                if (button < 0 || HIWORD(wparam) != BN_CLICKED) return FALSE;
                // The close box and Esc come as IDCANCEL without a window.
                Press(hwnd, *sheet, button, button == PSBTN_CANCEL && lparam == 0);
                return TRUE;
            }
            case WM_NOTIFY: {
                const auto* header = reinterpret_cast<const NMHDR*>(lparam);
                if (header == nullptr || header->idFrom != IDD_PROPSHEET_TABCONTROL) return FALSE;
                // Sent before the tab changes, while the old page can still object; TRUE makes the
                // control keep its selection.
                if (header->code == TCN_SELCHANGING) {
                    Page* current = Current(*sheet);
                    const bool keep =
                        current != nullptr && Notify(hwnd, *current, PSN_KILLACTIVE) != 0;
                    return Reply(hwnd, keep ? TRUE : FALSE);
                }
                // The old page agreed during TCN_SELCHANGING, so GoTo is told not to ask again. If
                // the new page cannot be shown, the tab goes back to the one that is.
                if (header->code == TCN_SELCHANGE) {
                    const int chosen =
                        static_cast<int>(SendMessageW(header->hwndFrom, TCM_GETCURSEL, 0, 0));
                    if (!GoTo(hwnd, *sheet, chosen, 0, false) && sheet->current >= 0) {
                        SendMessageW(header->hwndFrom, TCM_SETCURSEL,
                                     static_cast<WPARAM>(sheet->current), 0);
                    }
                }
                return Reply(hwnd, 0);
            }
            case PSM_CHANGED:
            case PSM_UNCHANGED: {
                int index = IndexOfWindow(*sheet, reinterpret_cast<HWND>(wparam));
                // No page has this window yet when the message comes from a page being created, so
                // the index of that page is used. With neither, the answer is FALSE.
                if (index < 0) index = sheet->creating;
                if (index < 0) return Reply(hwnd, FALSE);
                sheet->pages[static_cast<std::size_t>(index)]->changed = message == PSM_CHANGED;
                UpdateApply(hwnd, *sheet);
                return Reply(hwnd, TRUE);
            }
            case PSM_APPLY:
                // PSM_APPLY acts like the Apply button but also tells the sender whether the pages
                // agreed.
                return Reply(hwnd, !sheet->ended && Apply(hwnd, *sheet, false) ? TRUE : FALSE);
            case PSM_PRESSBUTTON:
                Press(hwnd, *sheet, static_cast<int>(wparam));
                return Reply(hwnd, TRUE);
            case PSM_SETWIZBUTTONS:
                sheet->wizard_buttons = static_cast<DWORD>(lparam);
                UpdateWizardButtons(hwnd, *sheet);
                return Reply(hwnd, TRUE);
            case PSM_SETCURSEL: {
                // A handle in lParam wins over the index in wParam; a handle that is not in the
                // sheet gives -1, which GoTo refuses.
                int index = lparam != 0
                                ? IndexOfHandle(*sheet, reinterpret_cast<HPROPSHEETPAGE>(lparam))
                                : static_cast<int>(wparam);
                return Reply(hwnd, GoTo(hwnd, *sheet, index, 0) ? TRUE : FALSE);
            }
            case PSM_ADDPAGE: {
                Page* page = PageOf(reinterpret_cast<HPROPSHEETPAGE>(lparam));
                // A page already in this sheet is refused: listed twice, it would be released
                // twice when the sheet goes.
                if (page == nullptr ||
                    IndexOfHandle(*sheet, reinterpret_cast<HPROPSHEETPAGE>(lparam)) >= 0) {
                    return Reply(hwnd, FALSE);
                }
                DialogTemplate dialog;
                if (!PageTemplate(*page, dialog)) return Reply(hwnd, FALSE);
                if (page->title.empty()) page->title = dialog.title;
                sheet->pages.push_back(page);
                if (const HWND tab = GetDlgItem(hwnd, IDD_PROPSHEET_TABCONTROL)) {
                    TCITEMW item{};
                    item.mask = TCIF_TEXT;
                    item.pszText = page->title.data();
                    SendMessageW(tab, TCM_INSERTITEMW, static_cast<WPARAM>(sheet->count() - 1),
                                 reinterpret_cast<LPARAM>(&item));
                }
                // If no page is on show, the new one is tried at once.
                if (sheet->current < 0) GoTo(hwnd, *sheet, sheet->count() - 1, 0, false);
                return Reply(hwnd, TRUE);
            }
            case PSM_REMOVEPAGE: {
                // By handle when one is given, else by index; the page is destroyed.
                const int index =
                    lparam != 0 ? IndexOfHandle(*sheet, reinterpret_cast<HPROPSHEETPAGE>(lparam))
                                : static_cast<int>(wparam);
                if (index < 0 || index >= sheet->count()) return Reply(hwnd, FALSE);
                Page* page = sheet->pages[static_cast<std::size_t>(index)];
                const bool wasCurrent = index == sheet->current;
                // The page leaves the list before its window is destroyed and its callback runs,
                // so messages those send to the sheet no longer find it.
                sheet->pages.erase(sheet->pages.begin() + index);
                if (const HWND tab = GetDlgItem(hwnd, IDD_PROPSHEET_TABCONTROL)) {
                    SendMessageW(tab, TCM_DELETEITEM, static_cast<WPARAM>(index), 0);
                }
                if (wasCurrent) {
                    sheet->current = -1;
                } else if (index < sheet->current) {
                    // The indexes after the removed page move down by one: removing page 1 while 3
                    // is current makes the same page number 2.
                    --sheet->current;
                    if (const HWND tab = GetDlgItem(hwnd, IDD_PROPSHEET_TABCONTROL)) {
                        SendMessageW(tab, TCM_SETCURSEL, static_cast<WPARAM>(sheet->current), 0);
                    }
                }
                if (page->window != nullptr) DestroyWindow(page->window);
                ReleasePage(page);
                if (wasCurrent && sheet->count() > 0) {
                    // The page that moved into the gap is tried first, or the new last one:
                    // removing index 2 of three leaves two pages, and min(2, 1) = 1. If it fails,
                    // the rest are tried in order.
                    const int next = std::min(index, sheet->count() - 1);
                    if (!GoTo(hwnd, *sheet, next, 0, false)) {
                        for (int i = 0; i < sheet->count() && sheet->current < 0; ++i)
                            GoTo(hwnd, *sheet, i, 0, false);
                    }
                }
                return Reply(hwnd, TRUE);
            }
            case PSM_SETCURSELID:
                return Reply(hwnd, GoTo(hwnd, *sheet, IndexOfId(*sheet, lparam), 0) ? TRUE : FALSE);
            case PSM_GETCURRENTPAGEHWND: {
                Page* current = Current(*sheet);
                // A null answer after the end is the sign on which the owner of a modeless sheet
                // destroys it.
                return Reply(hwnd, sheet->ended || current == nullptr
                                       ? 0
                                       : reinterpret_cast<LRESULT>(current->window));
            }
            case PSM_GETTABCONTROL:
                return Reply(hwnd,
                             reinterpret_cast<LRESULT>(GetDlgItem(hwnd, IDD_PROPSHEET_TABCONTROL)));
            case PSM_GETRESULT:
                // Gives -1 while the sheet is still open, since 0 already means that it was
                // cancelled.
                return Reply(hwnd, sheet->ended ? sheet->result : -1);
            case PSM_RESTARTWINDOWS:
                sheet->restart |= ID_PSRESTARTWINDOWS;
                return Reply(hwnd, 0);
            case PSM_REBOOTSYSTEM:
                sheet->restart |= ID_PSREBOOTSYSTEM;
                return Reply(hwnd, 0);
            case PSM_CANCELTOCLOSE:
                Enable(hwnd, IDCANCEL, false);
                SetDlgItemTextW(hwnd, IDOK, L"Закрыть");
                return Reply(hwnd, 0);
            case PSM_QUERYSIBLINGS:
                // The pages are asked in order and the first nonzero answer ends the search. Pages
                // whose window was not made yet are not asked.
                for (Page* page : sheet->pages) {
                    if (page->window == nullptr) continue;
                    if (const LRESULT answer =
                            SendMessageW(page->window, PSM_QUERYSIBLINGS, wparam, lparam)) {
                        return Reply(hwnd, answer);
                    }
                }
                return Reply(hwnd, 0);
            case PSM_ISDIALOGMESSAGE:
                return Reply(
                    hwnd, SheetKeys(hwnd, *sheet, reinterpret_cast<LPMSG>(lparam)) ? TRUE : FALSE);
            case PSM_HWNDTOINDEX:
                return Reply(hwnd, IndexOfWindow(*sheet, reinterpret_cast<HWND>(wparam)));
            case PSM_INDEXTOHWND: {
                const int index = static_cast<int>(wparam);
                return Reply(hwnd, index >= 0 && index < sheet->count()
                                       ? reinterpret_cast<LRESULT>(
                                             sheet->pages[static_cast<std::size_t>(index)]->window)
                                       : 0);
            }
            case PSM_PAGETOINDEX:
                return Reply(hwnd, IndexOfHandle(*sheet, reinterpret_cast<HPROPSHEETPAGE>(lparam)));
            case PSM_INDEXTOPAGE: {
                const int index = static_cast<int>(wparam);
                return Reply(hwnd, index >= 0 && index < sheet->count()
                                       ? reinterpret_cast<LRESULT>(
                                             sheet->pages[static_cast<std::size_t>(index)])
                                       : 0);
            }
            case PSM_IDTOINDEX:
                return Reply(hwnd, IndexOfId(*sheet, lparam));
            case PSM_INDEXTOID: {
                const int index = static_cast<int>(wparam);
                if (index < 0 || index >= sheet->count()) return Reply(hwnd, 0);
                const PROPSHEETPAGEW* psp = sheet->pages[static_cast<std::size_t>(index)]->psp();
                // Mirrors where PageTemplate looks: the template in memory for PSP_DLGINDIRECT,
                // else the resource id or name.
                return Reply(hwnd, (psp->dwFlags & PSP_DLGINDIRECT)
                                       ? reinterpret_cast<LRESULT>(psp->pResource)
                                       : reinterpret_cast<LRESULT>(psp->pszTemplate));
            }
            case PSM_SETTITLEW: {
                std::wstring title = TextOf(sheet->instance, reinterpret_cast<LPCWSTR>(lparam));
                if (wparam & PSH_PROPTITLE) title = L"Свойства: " + title;
                SetWindowTextW(hwnd, title.c_str());
                return Reply(hwnd, 0);
            }
            case PSM_SETFINISHTEXTW:
                SetDlgItemTextW(hwnd, ID_WIZFINISH, reinterpret_cast<LPCWSTR>(lparam));
                // Drops the Next bit, so that UpdateWizardButtons puts Finish in its place. Back
                // is hidden after that call and remains hidden, because later updates enable or
                // disable it but do not show it.
                sheet->wizard_buttons = PSWIZB_FINISH | (sheet->wizard_buttons & PSWIZB_BACK);
                UpdateWizardButtons(hwnd, *sheet);
                Show(hwnd, ID_WIZBACK, false);
                return Reply(hwnd, 0);
            case PSM_SETHEADERTITLEW:
            case PSM_SETHEADERSUBTITLEW:
                // The text is not stored in the page: it is shown if that page is current, and
                // UpdateHeader goes back to the description's text at the next change of page.
                if (static_cast<int>(wparam) == sheet->current && sheet->header()) {
                    SetDlgItemTextW(
                        hwnd, message == PSM_SETHEADERTITLEW ? kHeaderTitleId : kHeaderSubTitleId,
                        reinterpret_cast<LPCWSTR>(lparam));
                }
                return Reply(hwnd, 0);
            case WM_NCDESTROY: {
                // Cleared first, so that a message sent from a release callback finds no Sheet.
                // The page windows, being children, are already gone at this point, and this is
                // where the sheet gives up the pages it owns.
                SetWindowLongPtrW(hwnd, DWLP_USER, 0);
                for (Page* page : sheet->pages) ReleasePage(page);
                delete sheet;
                return FALSE;
            }
        }
        return FALSE;
    } catch (...) {
        return FALSE;
    }
}

// Builds the sheet's own dialog in memory. Positions and sizes are provisional, as Layout moves
// each control later; what counts here is which controls exist and their order, which is the tab
// order.
DialogTemplate SheetTemplate(const Sheet& sheet, const std::wstring& caption) {
    DialogTemplate t = platform::ui::ModalTemplate(caption, 200, 100);
    t.style |= DS_3DLOOK | WS_CLIPCHILDREN;
    t.ex_style = WS_EX_CONTROLPARENT;
    auto button = [&](int id, const wchar_t* text, DWORD style = 0) {
        // 0x0080 is the template code for the system button class, and 0x0082 below the one for
        // static text.
        t.items.push_back(platform::ui::TemplateItem(0x0080, static_cast<DWORD>(id),
                                                     BS_PUSHBUTTON | WS_TABSTOP | style, 0, 0, 50,
                                                     14, text));
    };
    if (sheet.wizard()) {
        if (sheet.header()) {
            t.items.push_back(platform::ui::TemplateItem(0x0082, kHeaderTitleId,
                                                         SS_LEFT | SS_NOPREFIX, 0, 0, 10, 10, L""));
            t.items.push_back(platform::ui::TemplateItem(0x0082, kHeaderSubTitleId,
                                                         SS_LEFT | SS_NOPREFIX, 0, 0, 10, 10, L""));
        }
        button(ID_WIZBACK, L"< Назад");
        button(ID_WIZNEXT, L"Далее >", BS_DEFPUSHBUTTON);
        button(ID_WIZFINISH, L"Готово");
        button(IDCANCEL, L"Отмена");
        if (sheet.flags & PSH_HASHELP) button(IDHELP, L"Справка");
    } else {
        auto tab = platform::ui::TemplateItem(0, IDD_PROPSHEET_TABCONTROL,
                                              WS_TABSTOP | WS_CLIPSIBLINGS, 0, 0, 10, 10, L"");
        // The tab control's class has no such code, so the item is switched to a class name.
        tab.window_class.is_ordinal = false;
        tab.window_class.text = WC_TABCONTROLW;
        t.items.push_back(std::move(tab));
        button(IDOK, L"ОК", BS_DEFPUSHBUTTON);
        button(IDCANCEL, L"Отмена");
        // Starts disabled; UpdateApply enables it once a page reports a change.
        if (!(sheet.flags & PSH_NOAPPLYNOW)) button(ID_APPLY_NOW, L"Применить", WS_DISABLED);
        if (sheet.flags & PSH_HASHELP) button(IDHELP, L"Справка");
    }
    return t;
}

// The start page's index by the header.
int StartPage(const PROPSHEETHEADERW& header, const Sheet& sheet) {
    if (!(header.dwFlags & PSH_USEPSTARTPAGE)) {
        // An index beyond the pages falls back to the first page, as do the unknown ids and titles
        // below.
        return header.nStartPage < sheet.pages.size() ? static_cast<int>(header.nStartPage) : 0;
    }
    if (header.pStartPage == nullptr) return 0;
    if (IS_INTRESOURCE(header.pStartPage)) {
        const int index =
            IndexOfId(sheet, static_cast<LRESULT>(reinterpret_cast<ULONG_PTR>(header.pStartPage)));
        return std::max(index, 0);
    }
    // Comparing titles works because Layout has already filled those that come from the templates.
    for (int i = 0; i < sheet.count(); ++i) {
        if (sheet.pages[static_cast<std::size_t>(i)]->title == header.pStartPage) return i;
    }
    return 0;
}

}  // namespace

// Copies the caller's description into a new live page, so the caller may free its own at once. A
// size below the common fields or above the limit is refused with ERROR_INVALID_PARAMETER.
HPROPSHEETPAGE CreatePropertySheetPageW(LPCPROPSHEETPAGEW page) noexcept {
    if (page == nullptr || page->dwSize < kMinPageSize || page->dwSize > kMaxPageSize) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    try {
        auto made = std::make_unique<Page>();
        // Room for at least the whole structure: when a caller states a shorter one, the fields it
        // lacks read as zero. A larger size carries the caller's own data along behind the
        // structure.
        const std::size_t size = std::max<std::size_t>(page->dwSize, sizeof(PROPSHEETPAGEW));
        // Rounds up to whole units: if a unit is 16 bytes, 100 bytes take (100 + 15) / 16 = 7 of
        // them, or 112 bytes.
        const std::size_t cells = (size + sizeof(std::max_align_t) - 1) / sizeof(std::max_align_t);
        made->storage = std::make_unique<std::max_align_t[]>(cells);
        std::memset(made->storage.get(), 0, cells * sizeof(std::max_align_t));
        std::memcpy(made->storage.get(), page, page->dwSize);
        PROPSHEETPAGEW* psp = made->psp();
        if (psp->dwFlags & PSP_USETITLE) made->title = TextOf(psp->hInstance, psp->pszTitle);
        if (!(psp->dwFlags & PSP_DLGINDIRECT) && IS_INTRESOURCE(psp->pszTemplate)) {
            made->template_id = static_cast<int>(reinterpret_cast<ULONG_PTR>(psp->pszTemplate));
        }
        if ((psp->dwFlags & PSP_USEREFPARENT) &&
            psp->dwSize > offsetof(PROPSHEETPAGEW, pcRefParent) && psp->pcRefParent != nullptr) {
            // Held for the page's life; ReleasePage takes it back.
            ++*psp->pcRefParent;
        }
        Page* raw = made.release();
        {
            std::scoped_lock lock(PagesLock());
            LivePages().insert(raw);
        }
        // Called after the page is listed and outside the lock, so the callback may itself create
        // pages.
        if ((psp->dwFlags & PSP_USECALLBACK) && psp->pfnCallback != nullptr) {
            psp->pfnCallback(nullptr, PSPCB_ADDREF, psp);
        }
        return reinterpret_cast<HPROPSHEETPAGE>(raw);
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
}

// For a page that is not in a sheet: a sheet releases its own pages, after which their handles are
// refused here as invalid.
BOOL DestroyPropertySheetPage(HPROPSHEETPAGE handle) noexcept {
    Page* page = PageOf(handle);
    if (page == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (page->window != nullptr) DestroyWindow(page->window);
    ReleasePage(page);
    return TRUE;
}

// Collects the pages, makes the sheet and shows its first page. A modeless sheet returns its
// window at once; a modal one runs until it ends and returns 0 for Cancel, a positive value for OK
// or Finish, and -1 on failure. The pages taken over are released on the error returns as well as
// with the window.
INT_PTR PropertySheetW(LPCPROPSHEETHEADERW header) noexcept {
    if (header == nullptr || header->dwSize < offsetof(PROPSHEETHEADERW, pfnCallback)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    try {
        platform::ui::RegisterSystemClasses();
        auto sheet = std::make_unique<Sheet>();
        sheet->flags = header->dwFlags;
        sheet->instance = header->hInstance;
        sheet->modeless = (header->dwFlags & PSH_MODELESS) != 0;
        // Only pictures handed over as bitmaps are drawn.
        const DWORD pictures = header->dwFlags;
        // A picture counts when its flag, its handle flag and Wizard97 are all set and the stated
        // size reaches the field; otherwise the handle stays null and nothing is drawn.
        if ((pictures & PSH_WIZARD97) && (pictures & PSH_WATERMARK) &&
            (pictures & PSH_USEHBMWATERMARK) &&
            header->dwSize > offsetof(PROPSHEETHEADERW, hbmWatermark)) {
            sheet->watermark = header->hbmWatermark;
        }
        if ((pictures & PSH_WIZARD97) && (pictures & PSH_HEADER) && (pictures & PSH_USEHBMHEADER) &&
            header->dwSize > offsetof(PROPSHEETHEADERW, hbmHeader)) {
            sheet->header_bitmap = header->hbmHeader;
        }
        if ((header->dwFlags & PSH_USECALLBACK) &&
            header->dwSize > offsetof(PROPSHEETHEADERW, pfnCallback)) {
            sheet->callback = header->pfnCallback;
        }
        bool bad = false;
        for (UINT i = 0; i < header->nPages; ++i) {
            Page* page = nullptr;
            if (header->dwFlags & PSH_PROPSHEETPAGE) {
                // Descriptions follow one another, each of its own size.
                const auto* base = reinterpret_cast<const BYTE*>(header->ppsp);
                std::size_t offset = 0;
                // Each start is the sum of the sizes before it: after descriptions of 96 and 104
                // bytes the third begins at 200.
                for (UINT j = 0; j < i && base != nullptr; ++j) {
                    offset += reinterpret_cast<const PROPSHEETPAGEW*>(base + offset)->dwSize;
                }
                page = base == nullptr
                           ? nullptr
                           : PageOf(CreatePropertySheetPageW(
                                 reinterpret_cast<const PROPSHEETPAGEW*>(base + offset)));
            } else {
                page = header->phpage == nullptr ? nullptr : PageOf(header->phpage[i]);
            }
            if (page == nullptr) {
                // The loop goes on after a bad page, so that the good ones are gathered too and
                // can be released below.
                bad = true;
                continue;
            }
            sheet->pages.push_back(page);
        }
        if (bad || sheet->pages.empty()) {
            for (Page* page : sheet->pages) ReleasePage(page);
            SetLastError(ERROR_INVALID_PARAMETER);
            return -1;
        }
        // Every page's template is read before the sheet is made: one that cannot be read
        // fails the sheet, which never shows.
        for (const Page* page : sheet->pages) {
            DialogTemplate dialog;
            if (PageTemplate(*page, dialog)) continue;
            // Saved because the release callbacks may change the last error before it reaches the
            // caller.
            const DWORD error = GetLastError();
            for (Page* each : sheet->pages) ReleasePage(each);
            SetLastError(error);
            return -1;
        }
        std::wstring caption = TextOf(header->hInstance, header->pszCaption);
        if ((header->dwFlags & PSH_PROPTITLE) && !sheet->wizard()) {
            caption = L"Свойства: " + caption;
        }
        const DialogTemplate t = SheetTemplate(*sheet, caption);
        Sheet* raw = sheet.get();
        const HWND owner = header->hwndParent;
        const HWND hwnd = platform::ui::CreateDialogFromTemplate(
            header->hInstance, t, owner, &SheetProcedure, reinterpret_cast<LPARAM>(raw));
        if (hwnd == nullptr) {
            // Sheet does not free its pages when it is deleted, so each path without a window has
            // to do it by hand.
            for (Page* page : sheet->pages) ReleasePage(page);
            return -1;
        }
        raw = sheet.release();  // the window owns it now
        // Must come before StartPage and GoTo, which rely on the titles and the page area it
        // computes.
        Layout(hwnd, *raw);
        // Centred over the owner now that its size is known.
        RECT area{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
        if (owner != nullptr) GetWindowRect(owner, &area);
        RECT frame{};
        GetWindowRect(hwnd, &frame);
        // Half the difference on each axis: a frame 400 wide over an owner 1920 wide starts 760
        // from its left edge. Without an owner the screen takes its place.
        SetWindowPos(hwnd, nullptr,
                     area.left + (area.right - area.left - (frame.right - frame.left)) / 2,
                     area.top + (area.bottom - area.top - (frame.bottom - frame.top)) / 2, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        if (raw->callback) raw->callback(hwnd, PSCB_INITIALIZED, 0);
        const int start = StartPage(*header, *raw);
        // Step 1 passes over start pages that cannot be made or, in a wizard, decline. There is no
        // current page yet, so there is nothing to ask first.
        if (!GoTo(hwnd, *raw, start, 1, false) && raw->current < 0) {
            // Some page must show: the first that can.
            for (int i = 0; i < raw->count() && raw->current < 0; ++i)
                GoTo(hwnd, *raw, i, 0, false);
        }
        // No page could be shown. Destroying the window also releases the pages and the Sheet,
        // through WM_NCDESTROY.
        if (raw->current < 0) {
            DestroyWindow(hwnd);
            return -1;
        }
        ShowWindow(hwnd, SW_SHOWNORMAL);
        if (raw->modeless) return reinterpret_cast<INT_PTR>(hwnd);
        // The owner may be a control inside a window, so the loop is given the top-level window it
        // belongs to.
        const HWND root = owner != nullptr ? GetAncestor(owner, GA_ROOT) : nullptr;
        const auto end = platform::ui_host::RunModalLoop(
            root, [hwnd, raw] { return !IsWindow(hwnd) || raw->ended; },
            [hwnd](MSG& msg) {
                // Goes through the window, not to SheetKeys directly, so a sheet destroyed
                // meanwhile yields 0 and the message is handled as usual.
                return SendMessageW(hwnd, PSM_ISDIALOGMESSAGE, 0, reinterpret_cast<LPARAM>(&msg)) !=
                       FALSE;
            });
        INT_PTR result = end == platform::ui_host::ModalEnd::kTooDeep ? -1 : 0;
        if (IsWindow(hwnd)) {
            // Read before DestroyWindow, which frees the Sheet. If the loop stopped without the
            // sheet having ended, the result is 0, or -1 when loops were nested too deeply.
            if (raw->ended) result = raw->result;
            DestroyWindow(hwnd);
        }
        return result;
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return -1;
    }
}

namespace platform::ui_host {

// Recognises a sheet by its dialog procedure, since its window class is not its own. IsWindow
// comes first so that a dead handle simply gives false.
bool IsPropertySheet(HWND window) {
    return IsWindow(window) &&
           GetWindowLongPtrW(window, DWLP_DLGPROC) == reinterpret_cast<LONG_PTR>(&SheetProcedure);
}

}  // namespace platform::ui_host
