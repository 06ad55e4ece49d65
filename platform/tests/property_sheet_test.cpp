// Property sheets and wizards: pages made when first shown, the notifications each button
// sends and what their answers do, the sheet messages, modal and modeless runs, the WTL shapes.
#include "controls/property_sheet.h"

#include "ui_test_support.h"

#include "ui_host/describe.h"
#include "ui_host/modal_loop.h"
#include "ui_host/sheets.h"
#include "wtl/property_sheet.h"

#include "controls/tab_control.h"
#include "kernel/last_error.h"
#include "kernel/winerror.h"
#include "testing/ui/sheet_driver.h"
#include "testing/ui/ui_script.h"
#include "user/dialog.h"
#include "user/dialog_template.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using platform::testing::ui::SheetDriver;
using platform::testing::ui::UiScript;

constexpr int kGeneralPage = 300;
constexpr int kSchedulePage = 310;
constexpr int kMorePage = 320;
constexpr int kWizardPage = 330;

// What one page heard and how it answers; a page changes its own data only on PSN_APPLY when
// it marked itself changed.
struct PageLog {
    int template_id = 0;
    std::vector<std::string> heard;
    std::map<UINT, LRESULT> answers;  // notification code -> result
    bool changed = false;
    int applied = 0;         // applies that stored data
    int apply_calls = 0;     // PSN_APPLY notifications seen
    LPARAM last_apply = -1;  // PSN_APPLY's lParam
    int released = 0;
    int created = 0;
    HWND window = nullptr;
};

std::string Name(UINT code) {
    switch (code) {
        case PSN_SETACTIVE:
            return "setactive";
        case PSN_KILLACTIVE:
            return "killactive";
        case PSN_APPLY:
            return "apply";
        case PSN_RESET:
            return "reset";
        case PSN_HELP:
            return "help";
        case PSN_WIZBACK:
            return "wizback";
        case PSN_WIZNEXT:
            return "wiznext";
        case PSN_WIZFINISH:
            return "wizfinish";
        case PSN_QUERYCANCEL:
            return "querycancel";
    }
    return "other";
}

INT_PTR PageProcedure(HWND page, UINT message, WPARAM, LPARAM lparam) {
    if (message == WM_INITDIALOG) {
        const auto* psp = reinterpret_cast<const PROPSHEETPAGEW*>(lparam);
        auto* log = reinterpret_cast<PageLog*>(psp->lParam);
        SetWindowLongPtrW(page, DWLP_USER, psp->lParam);
        log->window = page;
        log->heard.push_back("init");
        return TRUE;
    }
    auto* log = reinterpret_cast<PageLog*>(GetWindowLongPtrW(page, DWLP_USER));
    if (log == nullptr || message != WM_NOTIFY) return FALSE;
    const auto* notify = reinterpret_cast<const PSHNOTIFY*>(lparam);
    log->heard.push_back(Name(notify->hdr.code));
    LRESULT answer = 0;
    if (const auto found = log->answers.find(notify->hdr.code); found != log->answers.end()) {
        answer = found->second;
    }
    if (notify->hdr.code == PSN_APPLY) {
        ++log->apply_calls;
        log->last_apply = notify->lParam;
        if (answer == PSNRET_NOERROR && log->changed) {
            ++log->applied;
            log->changed = false;
        }
    }
    SetWindowLongPtrW(page, DWLP_MSGRESULT, answer);
    return TRUE;
}

UINT PageCallback(HWND, UINT message, LPPROPSHEETPAGEW psp) {
    auto* log = reinterpret_cast<PageLog*>(psp->lParam);
    if (message == PSPCB_RELEASE) ++log->released;
    if (message == PSPCB_CREATE) ++log->created;
    return 1;
}

thread_local int* t_sheets_made = nullptr;

PROPSHEETPAGEW Describe(PageLog& log, int id) {
    log.template_id = id;
    PROPSHEETPAGEW psp{};
    psp.dwSize = sizeof psp;
    psp.dwFlags = PSP_USECALLBACK;
    psp.pszTemplate = MAKEINTRESOURCEW(id);
    psp.pfnDlgProc = &PageProcedure;
    psp.lParam = reinterpret_cast<LPARAM>(&log);
    psp.pfnCallback = &PageCallback;
    return psp;
}

// Three pages of a sheet, described in one array.
struct ThreePages {
    PageLog logs[3];
    PROPSHEETPAGEW pages[3];
    PROPSHEETHEADERW header{};

    explicit ThreePages(DWORD flags = 0) {
        const int ids[3] = {kGeneralPage, kSchedulePage, kMorePage};
        for (int i = 0; i < 3; ++i) pages[i] = Describe(logs[i], ids[i]);
        header.dwSize = sizeof header;
        header.dwFlags = PSH_PROPSHEETPAGE | flags;
        header.pszCaption = L"Задача";
        header.nPages = 3;
        header.ppsp = pages;
    }
};

// Marks the page changed, as its controls would.
void Change(PageLog& log) {
    log.changed = true;
    PropSheet_Changed(GetParent(log.window), log.window);
}

// Only the visited pages get a window; OK applies those (with lParam TRUE) and the page that
// changed stores its data; the page never shown gets neither a window nor an apply, and every
// page is released once the sheet goes.
TEST(PropertySheet, OkAppliesOnlyThePagesShownAndTheChangedOneStores) {
    ThreePages sheet(PSH_PROPTITLE);
    UiScript script;
    script.WhenSheet([&](SheetDriver& d) {
        EXPECT_EQ(d.PageIndex(), 0);
        EXPECT_EQ(d.PageAt(1), nullptr) << "a page gets its window when first shown";
        EXPECT_FALSE(d.Enabled(ID_APPLY_NOW));
        wchar_t caption[64] = {};
        GetWindowTextW(d.sheet(), caption, 64);
        EXPECT_STREQ(caption, L"Свойства: Задача");
        d.SelectTab(1);
    });
    script.WhenSheet([&](SheetDriver& d) {
        EXPECT_EQ(d.PageIndex(), 1);
        Change(sheet.logs[1]);
        EXPECT_TRUE(d.Enabled(ID_APPLY_NOW)) << "PSM_CHANGED enables Apply";
        d.Ok();
    });
    EXPECT_EQ(PropertySheetW(&sheet.header), 1);
    EXPECT_TRUE(script.done());
    EXPECT_EQ(sheet.logs[0].heard,
              (std::vector<std::string>{"init", "setactive", "killactive", "apply"}));
    EXPECT_EQ(sheet.logs[1].heard,
              (std::vector<std::string>{"init", "setactive", "killactive", "apply"}));
    EXPECT_TRUE(sheet.logs[2].heard.empty());
    EXPECT_EQ(sheet.logs[0].applied, 0);
    EXPECT_EQ(sheet.logs[1].applied, 1);
    EXPECT_EQ(sheet.logs[1].last_apply, TRUE);
    EXPECT_EQ(sheet.logs[2].apply_calls, 0);
    EXPECT_EQ(sheet.logs[2].created, 0);
    for (const PageLog& log : sheet.logs) EXPECT_EQ(log.released, 1);
}

// The answers that keep the sheet where it is: PSN_KILLACTIVE TRUE keeps the page on a tab
// click and on OK; PSNRET_INVALID_NOCHANGEPAGE stops OK on the current page, pages before it
// stay applied; PSNRET_INVALID moves to the page that refused.
TEST(PropertySheet, RefusalsKeepTheSheetOpen) {
    struct Case {
        const char* name;
        int refusing;  // the page that refuses
        UINT code;
        LRESULT answer;
        int page_after;  // the page showing after OK was pressed on page 1
    };
    const Case cases[] = {
        {"kill-active on the current page", 1, PSN_KILLACTIVE, TRUE, 1},
        {"apply refused without a page change", 0, PSN_APPLY, PSNRET_INVALID_NOCHANGEPAGE, 1},
        {"apply refused on its own page", 0, PSN_APPLY, PSNRET_INVALID, 0},
        {"apply of the later page refused", 1, PSN_APPLY, PSNRET_INVALID_NOCHANGEPAGE, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ThreePages sheet;
        int page_after = -1;
        UiScript script;
        script.WhenSheet([&](SheetDriver& d) { d.SelectTab(1); });
        script.WhenSheet([&](SheetDriver& d) {
            Change(sheet.logs[0]);
            sheet.logs[c.refusing].answers[c.code] = c.answer;
            d.Ok();
        });
        script.WhenSheet([&](SheetDriver& d) {
            page_after = d.PageIndex();
            EXPECT_EQ(d.Result(), -1) << "the sheet is still open";
            sheet.logs[c.refusing].answers.clear();
            d.Cancel();
        });
        // No pass of the apply went through to the end.
        EXPECT_EQ(PropertySheetW(&sheet.header), 0);
        EXPECT_EQ(page_after, c.page_after);
        if (c.code == PSN_KILLACTIVE) {
            EXPECT_EQ(sheet.logs[0].apply_calls, 0);
        }
        // The page before the refusing one stored its data in the refused pass.
        if (c.refusing == 1 && c.code == PSN_APPLY) {
            EXPECT_EQ(sheet.logs[0].applied, 1);
        }
        EXPECT_EQ(sheet.logs[2].apply_calls, 0);
    }
}

// A tab click refused by PSN_KILLACTIVE leaves the selection; changes made by code (a
// PSM_SETCURSEL) go through the same asking.
TEST(PropertySheet, TabClickRefusedByTheCurrentPage) {
    ThreePages sheet;
    UiScript script;
    script.WhenSheet([&](SheetDriver& d) {
        sheet.logs[0].answers[PSN_KILLACTIVE] = TRUE;
        d.SelectTab(2);
    });
    script.WhenSheet([&](SheetDriver& d) {
        EXPECT_EQ(d.PageIndex(), 0);
        EXPECT_EQ(SendMessageW(PropSheet_GetTabControl(d.sheet()), TCM_GETCURSEL, 0, 0), 0);
        EXPECT_EQ(d.PageAt(2), nullptr);
        EXPECT_FALSE(PropSheet_SetCurSel(d.sheet(), nullptr, 2));
        sheet.logs[0].answers.clear();
        EXPECT_TRUE(PropSheet_SetCurSel(d.sheet(), nullptr, 2));
        EXPECT_EQ(d.PageIndex(), 2);
        d.Cancel();
    });
    EXPECT_EQ(PropertySheetW(&sheet.header), 0);
    EXPECT_EQ(sheet.logs[0].heard.back(), "reset");
    EXPECT_EQ(sheet.logs[1].heard, std::vector<std::string>{});
}

// Apply stores the changed page and keeps the sheet open with Apply disabled again;
// PSM_UNCHANGED disables it too; PSN_QUERYCANCEL TRUE keeps the sheet, then Cancel resets
// every page shown; the sheet's result says an apply succeeded.
TEST(PropertySheet, ApplyThenCancel) {
    ThreePages sheet(PSH_HASHELP);
    sheet.pages[0].dwFlags |= PSP_HASHELP;
    UiScript script;
    script.WhenSheet([&](SheetDriver& d) {
        EXPECT_TRUE(d.Enabled(IDHELP));
        d.Click(IDHELP);
        Change(sheet.logs[0]);
        d.Apply();
    });
    script.WhenSheet([&](SheetDriver& d) {
        EXPECT_EQ(sheet.logs[0].applied, 1);
        EXPECT_EQ(sheet.logs[0].last_apply, FALSE);
        EXPECT_FALSE(d.Enabled(ID_APPLY_NOW));
        Change(sheet.logs[0]);
        PropSheet_UnChanged(d.sheet(), sheet.logs[0].window);
        EXPECT_FALSE(d.Enabled(ID_APPLY_NOW));
        sheet.logs[0].answers[PSN_QUERYCANCEL] = TRUE;
        d.Cancel();
    });
    script.WhenSheet([&](SheetDriver& d) {
        EXPECT_EQ(d.Result(), -1);
        sheet.logs[0].answers.clear();
        d.SelectTab(1);
        d.Cancel();
    });
    EXPECT_EQ(PropertySheetW(&sheet.header), 1);
    EXPECT_EQ(sheet.logs[0].heard,
              (std::vector<std::string>{"init", "setactive", "help", "killactive", "apply",
                                        "querycancel", "killactive", "reset"}));
    EXPECT_EQ(sheet.logs[1].heard,
              (std::vector<std::string>{"init", "setactive", "querycancel", "reset"}));
}

// PSM_APPLY and PSM_PRESSBUTTON act as the buttons; a page that asks a restart adds it to the
// result; pages given as handles are the sheet's and are released with it.
TEST(PropertySheet, MessagesAndHandles) {
    PageLog logs[2];
    PROPSHEETPAGEW first = Describe(logs[0], kGeneralPage);
    PROPSHEETPAGEW second = Describe(logs[1], kSchedulePage);
    HPROPSHEETPAGE handles[2] = {CreatePropertySheetPageW(&first),
                                 CreatePropertySheetPageW(&second)};
    ASSERT_NE(handles[0], nullptr);
    PROPSHEETHEADERW header{};
    header.dwSize = sizeof header;
    header.dwFlags = PSH_USEPSTARTPAGE | PSH_NOAPPLYNOW;
    header.pszCaption = L"Параметры";
    header.nPages = 2;
    header.pStartPage = MAKEINTRESOURCEW(kSchedulePage);
    header.phpage = handles;
    UiScript script;
    script.WhenSheet([&](SheetDriver& d) {
        EXPECT_EQ(d.PageIndex(), 1) << "the start page by its template";
        EXPECT_EQ(GetDlgItem(d.sheet(), ID_APPLY_NOW), nullptr);
        EXPECT_EQ(SendMessageW(d.sheet(), PSM_IDTOINDEX, 0, kGeneralPage), 0);
        EXPECT_EQ(SendMessageW(d.sheet(), PSM_PAGETOINDEX, 0, reinterpret_cast<LPARAM>(handles[1])),
                  1);
        logs[1].changed = true;
        EXPECT_TRUE(PropSheet_Apply(d.sheet()));
        EXPECT_EQ(logs[1].applied, 1);
        SendMessageW(d.sheet(), PSM_RESTARTWINDOWS, 0, 0);
        PropSheet_PressButton(d.sheet(), PSBTN_OK);
    });
    EXPECT_EQ(PropertySheetW(&header), 1 | ID_PSRESTARTWINDOWS);
    EXPECT_EQ(logs[0].created, 0);
    EXPECT_EQ(logs[0].released, 1);
    EXPECT_EQ(logs[1].released, 1);
    EXPECT_FALSE(DestroyPropertySheetPage(handles[0])) << "the sheet freed it";
}

// Bad headers and pages fail with -1 and leak no page; a page whose callback refuses to be
// made is passed over.
TEST(PropertySheet, BadInputFails) {
    EXPECT_EQ(PropertySheetW(nullptr), -1);
    PageLog log;
    PROPSHEETPAGEW page = Describe(log, kGeneralPage);
    page.dwSize = 8;
    EXPECT_EQ(CreatePropertySheetPageW(&page), nullptr);
    page.dwSize = sizeof page;
    HPROPSHEETPAGE handles[2] = {CreatePropertySheetPageW(&page), nullptr};
    PROPSHEETHEADERW header{};
    header.dwSize = sizeof header;
    header.nPages = 2;
    header.phpage = handles;
    EXPECT_EQ(PropertySheetW(&header), -1);
    EXPECT_EQ(log.released, 1);
    PageLog missing;
    PROPSHEETPAGEW absent = Describe(missing, 999);
    header.dwFlags = PSH_PROPSHEETPAGE;
    header.nPages = 1;
    header.ppsp = &absent;
    EXPECT_EQ(PropertySheetW(&header), -1) << "no page could be shown";
    EXPECT_EQ(missing.released, 1);
}

int SheetCallback(HWND, UINT message, LPARAM) {
    if (message == PSCB_INITIALIZED) ++*t_sheets_made;
    return 0;
}

// A page of PSP_DLGINDIRECT with a plain DLGTEMPLATE shows its controls; a sheet with a page
// whose template cannot be read fails with -1 before any sheet is made, and its pages go.
TEST(PropertySheet, PagesFromTemplatesInMemory) {
    platform::testing::PlainTemplate plain(WS_CHILD | DS_SETFONT, L"Простая", 180, 60, 8,
                                           L"MS Shell Dlg");
    plain.Item(0x0081, 401, WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER, 7, 7, 120, 12,
               L"текст");
    const BYTE unreadable[16] = {2, 0, 0xFF, 0xFF};  // no form the reader knows
    struct Case {
        const char* name;
        const void* second;  // the template of a second page; null for one page
        INT_PTR result;
    };
    const Case cases[] = {
        {"plain page", nullptr, 0},
        {"with an unreadable page", unreadable, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PageLog logs[2];
        PROPSHEETPAGEW pages[2];
        for (int i = 0; i < 2; ++i) {
            pages[i] = Describe(logs[i], 0);
            pages[i].dwFlags |= PSP_DLGINDIRECT;
            pages[i].pResource = i == 0 ? plain.get() : reinterpret_cast<LPCDLGTEMPLATEW>(c.second);
        }
        int made = 0;
        t_sheets_made = &made;
        PROPSHEETHEADERW header{};
        header.dwSize = sizeof header;
        header.dwFlags = PSH_PROPSHEETPAGE | PSH_USECALLBACK;
        header.pszCaption = L"Память";
        header.nPages = c.second != nullptr ? 2 : 1;
        header.ppsp = pages;
        header.pfnCallback = &SheetCallback;
        std::wstring text;
        UiScript script;
        if (c.result != -1) {
            script.WhenSheet([&](SheetDriver& d) {
                text = d.PageDriver().Text(401);
                d.Cancel();
            });
        }
        SetLastError(0);
        const INT_PTR result = PropertySheetW(&header);
        t_sheets_made = nullptr;
        EXPECT_EQ(result, c.result);
        if (c.result == -1) {
            EXPECT_EQ(GetLastError(), ERROR_INVALID_DATA);
            EXPECT_EQ(made, 0) << "no sheet was made";
            EXPECT_TRUE(logs[0].heard.empty()) << "no page was made";
        } else {
            EXPECT_EQ(made, 1);
            EXPECT_EQ(text, L"текст");
            EXPECT_EQ(logs[0].heard.front(), "init");
        }
        for (int i = 0; i < static_cast<int>(header.nPages); ++i) EXPECT_EQ(logs[i].released, 1);
    }
}

// A modeless sheet returns its window; the caller's loop sees the end by
// PSM_GETCURRENTPAGEHWND and destroys it, which releases the pages.
TEST(PropertySheet, ModelessRun) {
    ThreePages sheet(PSH_MODELESS);
    const auto hwnd = reinterpret_cast<HWND>(PropertySheetW(&sheet.header));
    ASSERT_NE(hwnd, nullptr);
    EXPECT_TRUE(platform::ui_host::IsPropertySheet(hwnd));
    SheetDriver d(hwnd);
    EXPECT_NE(d.Page(), nullptr);
    Change(sheet.logs[0]);
    d.Ok().Pump();
    EXPECT_EQ(d.Page(), nullptr);
    EXPECT_EQ(d.Result(), 1);
    EXPECT_EQ(sheet.logs[0].applied, 1);
    EXPECT_EQ(sheet.logs[0].released, 0);
    DestroyWindow(hwnd);
    for (const PageLog& log : sheet.logs) EXPECT_EQ(log.released, 1);
}

// A script's sheet step drives only a sheet that takes input: the owner disabled beneath a
// modal window waits, even at the page the step looks for, until a sheet of its own shows.
TEST(PropertySheet, ScriptStepsSkipASheetDisabledBeneathAModal) {
    ThreePages below(PSH_MODELESS);
    const auto owner = reinterpret_cast<HWND>(PropertySheetW(&below.header));
    ASSERT_NE(owner, nullptr);
    HWND driven = nullptr;
    {
        UiScript script;
        script.WhenSheetPage(0, [&](SheetDriver& d) { driven = d.sheet(); });
        EnableWindow(owner, FALSE);  // as a modal window over it does
        ASSERT_TRUE(platform::ui_host::PumpUntilIdle());
        EXPECT_EQ(driven, nullptr);
        ThreePages above(PSH_MODELESS);
        above.header.hwndParent = owner;
        const auto top = reinterpret_cast<HWND>(PropertySheetW(&above.header));
        ASSERT_NE(top, nullptr);
        ASSERT_TRUE(platform::ui_host::PumpUntilIdle());
        EXPECT_EQ(driven, top);
        EXPECT_TRUE(script.done());
        DestroyWindow(top);
    }
    EnableWindow(owner, TRUE);
    DestroyWindow(owner);
    ASSERT_TRUE(platform::ui_host::PumpUntilIdle());
}

// Pages added to and removed from a shown sheet: the tab strip follows, a removed page is
// destroyed and released at once, removing the current page shows the one in its place, a
// page the sheet holds already or an unknown handle is refused.
TEST(PropertySheet, PagesAddedAndRemovedWhileShown) {
    ThreePages sheet(PSH_MODELESS);
    sheet.header.nPages = 1;
    const auto hwnd = reinterpret_cast<HWND>(PropertySheetW(&sheet.header));
    ASSERT_NE(hwnd, nullptr);
    const HWND tab = PropSheet_GetTabControl(hwnd);
    ASSERT_NE(tab, nullptr);
    const auto tabs = [tab] { return SendMessageW(tab, TCM_GETITEMCOUNT, 0, 0); };
    EXPECT_EQ(tabs(), 1);
    const HPROPSHEETPAGE second = CreatePropertySheetPageW(&sheet.pages[1]);
    const HPROPSHEETPAGE third = CreatePropertySheetPageW(&sheet.pages[2]);
    EXPECT_TRUE(PropSheet_AddPage(hwnd, second));
    EXPECT_FALSE(PropSheet_AddPage(hwnd, second)) << "already in the sheet";
    EXPECT_FALSE(PropSheet_AddPage(hwnd, reinterpret_cast<HPROPSHEETPAGE>(&sheet)));
    EXPECT_TRUE(PropSheet_AddPage(hwnd, third));
    EXPECT_EQ(tabs(), 3);
    EXPECT_EQ(PropSheet_GetCurrentPageHwnd(hwnd), sheet.logs[0].window) << "the first stays";

    const HWND first = sheet.logs[0].window;
    EXPECT_TRUE(PropSheet_RemovePage(hwnd, 0, nullptr));
    EXPECT_FALSE(IsWindow(first));
    EXPECT_EQ(sheet.logs[0].released, 1);
    EXPECT_EQ(tabs(), 2);
    EXPECT_EQ(PropSheet_GetCurrentPageHwnd(hwnd), sheet.logs[1].window) << "the next shows";
    EXPECT_EQ(SendMessageW(tab, TCM_GETCURSEL, 0, 0), 0);

    EXPECT_TRUE(PropSheet_SetCurSel(hwnd, nullptr, 1));
    EXPECT_TRUE(PropSheet_RemovePage(hwnd, -1, second)) << "by handle, before the current";
    EXPECT_EQ(PropSheet_GetCurrentPageHwnd(hwnd), sheet.logs[2].window);
    EXPECT_EQ(SendMessageW(tab, TCM_GETCURSEL, 0, 0), 0);
    EXPECT_EQ(sheet.logs[1].released, 1);
    EXPECT_FALSE(PropSheet_RemovePage(hwnd, 5, nullptr));
    DestroyWindow(hwnd);
    for (const PageLog& log : sheet.logs) EXPECT_EQ(log.released, 1);
}

// A modeless sheet that the thread's loops run: OK, Cancel and Esc (real input, delivered by
// PumpUntilIdle) end it and it is destroyed with its pages; a key on its page reaches the
// keyboard interface; another window's messages are not taken.
TEST(PropertySheet, ModelessRunByTheThreadLoopsEndsAndGoes) {
    struct Case {
        const char* name;
        int button;  // 0: Esc on the focused page control
        INT_PTR result;
    };
    const Case cases[] = {
        {"OK", IDOK, 1},
        {"Cancel", IDCANCEL, 0},
        {"Esc", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ThreePages sheet(PSH_MODELESS);
        const auto hwnd = reinterpret_cast<HWND>(PropertySheetW(&sheet.header));
        ASSERT_NE(hwnd, nullptr);
        std::vector<std::string> results;
        ASSERT_TRUE(platform::ui_host::RunModeless(hwnd, [hwnd, &results] {
            const bool ended = PropSheet_GetCurrentPageHwnd(hwnd) == nullptr;
            if (ended) results.push_back(std::to_string(PropSheet_GetResult(hwnd)));
            return ended;
        }));
        EXPECT_EQ(platform::ui_host::ModelessCount(), 1u);
        ASSERT_TRUE(platform::ui_host::PumpUntilIdle());
        ASSERT_TRUE(IsWindow(hwnd)) << "a sheet that has not ended stays";
        SheetDriver d(hwnd);
        if (c.button != 0) {
            d.Click(c.button);
        } else {
            ASSERT_TRUE(IsChild(hwnd, GetFocus()));
            // No modifier left down by an earlier test turns Esc into a system key.
            platform::testing::ui::InputDriver()
                .Key(VK_MENU, true)
                .Key(VK_CONTROL, true)
                .Key(VK_SHIFT, true)
                .Press(VK_ESCAPE, L'\x1b');
        }
        ASSERT_TRUE(platform::ui_host::PumpUntilIdle());
        EXPECT_FALSE(IsWindow(hwnd)) << "the ended sheet is destroyed";
        EXPECT_EQ(results, std::vector<std::string>{std::to_string(c.result)});
        EXPECT_EQ(platform::ui_host::ModelessCount(), 0u);
        for (const PageLog& log : sheet.logs) EXPECT_EQ(log.released, 1);
    }
    EXPECT_FALSE(platform::ui_host::RunModeless(nullptr, [] { return true; }));
}

// The modeless sheet, run by the thread's loops as the console runs its sheets; null when it
// does not start.
HWND RunByTheLoops(ThreePages& sheet) {
    const auto hwnd = reinterpret_cast<HWND>(PropertySheetW(&sheet.header));
    if (hwnd == nullptr ||
        !platform::ui_host::RunModeless(
            hwnd, [hwnd] { return PropSheet_GetCurrentPageHwnd(hwnd) == nullptr; }) ||
        !platform::ui_host::PumpUntilIdle()) {
        return nullptr;
    }
    return hwnd;
}

// Run as the console runs its sheets, Ctrl+Tab and Ctrl+PageDown go to the next page and
// Ctrl+Shift+Tab and Ctrl+PageUp to the one before, round the ends, the tab following; a page
// that refuses to be left keeps the sheet where it is.
TEST(PropertySheet, CtrlTabSwitchesPages) {
    ThreePages sheet(PSH_MODELESS);
    const HWND hwnd = RunByTheLoops(sheet);
    ASSERT_NE(hwnd, nullptr);
    const HWND tab = PropSheet_GetTabControl(hwnd);
    struct Step {
        WORD key;
        bool shift;
        int page;
    };
    const Step steps[] = {{VK_TAB, false, 1},  {VK_TAB, false, 2},   {VK_TAB, false, 0},
                          {VK_TAB, true, 2},   {VK_PRIOR, false, 1}, {VK_NEXT, false, 2},
                          {VK_NEXT, false, 0}, {VK_PRIOR, false, 2}};
    platform::testing::ui::InputDriver input;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.page);
        input.Key(VK_CONTROL, false);
        if (step.shift) input.Key(VK_SHIFT, false);
        input.Press(step.key, step.key == VK_TAB ? L'\t' : 0);
        if (step.shift) input.Key(VK_SHIFT, true);
        input.Key(VK_CONTROL, true);
        ASSERT_TRUE(platform::ui_host::PumpUntilIdle());
        EXPECT_EQ(PropSheet_HwndToIndex(hwnd, PropSheet_GetCurrentPageHwnd(hwnd)), step.page);
        EXPECT_EQ(SendMessageW(tab, TCM_GETCURSEL, 0, 0), step.page);
    }
    sheet.logs[2].answers[PSN_KILLACTIVE] = TRUE;
    input.Key(VK_CONTROL, false).Press(VK_TAB, L'\t').Key(VK_CONTROL, true);
    ASSERT_TRUE(platform::ui_host::PumpUntilIdle());
    EXPECT_EQ(PropSheet_HwndToIndex(hwnd, PropSheet_GetCurrentPageHwnd(hwnd)), 2);
    EXPECT_EQ(SendMessageW(tab, TCM_GETCURSEL, 0, 0), 2);
    sheet.logs[2].answers.clear();
    // A plain Tab still moves the focus within the page.
    const HWND focus = GetFocus();
    input.Press(VK_TAB, L'\t');
    ASSERT_TRUE(platform::ui_host::PumpUntilIdle());
    EXPECT_EQ(PropSheet_HwndToIndex(hwnd, PropSheet_GetCurrentPageHwnd(hwnd)), 2);
    EXPECT_NE(GetFocus(), focus);
    DestroyWindow(hwnd);
    ASSERT_TRUE(platform::ui_host::PumpUntilIdle());
}

// The sheet's tabs are accessible items named by their text, the current one selected; a click
// in one's rectangle shows its page.
TEST(PropertySheet, TabsAreAccessibleItems) {
    ThreePages sheet(PSH_MODELESS);
    const HWND hwnd = RunByTheLoops(sheet);
    ASSERT_NE(hwnd, nullptr);
    const HWND tab = PropSheet_GetTabControl(hwnd);
    std::vector<platform::ui_host::AccessibleItem> items = platform::ui_host::AccessibleItems(tab);
    ASSERT_EQ(items.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        wchar_t text[64] = {};
        TCITEMW data{};
        data.mask = TCIF_TEXT;
        data.pszText = text;
        data.cchTextMax = 64;
        ASSERT_TRUE(SendMessageW(tab, TCM_GETITEMW, static_cast<WPARAM>(i),
                                 reinterpret_cast<LPARAM>(&data)));
        EXPECT_EQ(items[static_cast<std::size_t>(i)].role, L"TabItem");
        EXPECT_EQ(items[static_cast<std::size_t>(i)].name, text);
        EXPECT_FALSE(items[static_cast<std::size_t>(i)].name.empty());
        EXPECT_EQ(items[static_cast<std::size_t>(i)].selected, i == 0);
    }
    const RECT rect = items[2].rect;
    platform::testing::ui::InputDriver().Click(
        POINT{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2});
    ASSERT_TRUE(platform::ui_host::PumpUntilIdle());
    EXPECT_EQ(PropSheet_HwndToIndex(hwnd, PropSheet_GetCurrentPageHwnd(hwnd)), 2);
    items = platform::ui_host::AccessibleItems(tab);
    ASSERT_EQ(items.size(), 3u);
    EXPECT_TRUE(items[2].selected);
    EXPECT_FALSE(items[0].selected);
    DestroyWindow(hwnd);
    ASSERT_TRUE(platform::ui_host::PumpUntilIdle());
}

// A wizard: Next and Back through PSN_WIZNEXT / PSN_WIZBACK, a page skipped by PSN_SETACTIVE
// -1 either way, a jump by template id, the buttons a page sets, and Finish refused once.
TEST(Wizard, BackNextFinishWithSkippedPages) {
    PageLog logs[4];
    PROPSHEETPAGEW pages[4];
    const int ids[4] = {kGeneralPage, kSchedulePage, kMorePage, kWizardPage};
    for (int i = 0; i < 4; ++i) {
        pages[i] = Describe(logs[i], ids[i]);
        pages[i].dwFlags |= PSP_USEHEADERTITLE;
        pages[i].pszHeaderTitle = L"Заголовок";
    }
    pages[0].dwFlags |= PSP_HIDEHEADER;
    logs[1].answers[PSN_SETACTIVE] = -1;  // always skipped
    PROPSHEETHEADERW header{};
    header.dwSize = sizeof header;
    header.dwFlags = PSH_PROPSHEETPAGE | PSH_WIZARD97 | PSH_HEADER;
    header.nPages = 4;
    header.ppsp = pages;
    std::vector<int> shown;
    UiScript script;
    script.WhenSheet([&](SheetDriver& d) {
        shown.push_back(d.PageIndex());
        EXPECT_EQ(PropSheet_GetTabControl(d.sheet()), nullptr);
        EXPECT_TRUE(d.Shown(ID_WIZNEXT));
        EXPECT_FALSE(d.Shown(ID_WIZFINISH));
        d.Next();
    });
    script.WhenSheet([&](SheetDriver& d) {
        shown.push_back(d.PageIndex());  // page 1 skipped: 2
        wchar_t title[32] = {};
        GetDlgItemTextW(d.sheet(), 0x3026, title, 32);
        EXPECT_STREQ(title, L"Заголовок");
        d.Back();
    });
    script.WhenSheet([&](SheetDriver& d) {
        shown.push_back(d.PageIndex());  // back over page 1: 0
        logs[0].answers[PSN_WIZNEXT] = kWizardPage;
        d.Next();
    });
    script.WhenSheet([&](SheetDriver& d) {
        shown.push_back(d.PageIndex());  // the jump: 3
        PropSheet_SetWizButtons(d.sheet(), PSWIZB_BACK | PSWIZB_FINISH);
    });
    script.WhenSheet([&](SheetDriver& d) {
        EXPECT_TRUE(d.Shown(ID_WIZFINISH));
        EXPECT_FALSE(d.Shown(ID_WIZNEXT));
        EXPECT_TRUE(d.Enabled(ID_WIZBACK));
        logs[3].answers[PSN_WIZFINISH] = TRUE;
        d.Finish();
    });
    script.WhenSheet([&](SheetDriver& d) {
        EXPECT_EQ(d.Result(), -1) << "a refused Finish keeps the wizard";
        logs[3].answers.clear();
        d.Finish();
    });
    EXPECT_EQ(PropertySheetW(&header), 1);
    EXPECT_EQ(shown, (std::vector<int>{0, 2, 0, 3}));
    EXPECT_EQ(logs[0].heard, (std::vector<std::string>{"init", "setactive", "wiznext", "killactive",
                                                       "setactive", "wiznext", "killactive"}));
    EXPECT_EQ(logs[1].heard, (std::vector<std::string>{"init", "setactive", "setactive"}));
    EXPECT_EQ(logs[3].heard.back(), "wizfinish");
    EXPECT_EQ(logs[2].apply_calls, 0) << "a wizard applies nothing";
}

// The WTL shapes: a sheet object with page objects, handlers reached through the map.
struct NamePage : CPropertyPageImpl<NamePage> {
    enum { IDD = kGeneralPage };
    BEGIN_MSG_MAP(NamePage)
    CHAIN_MSG_MAP(CPropertyPageImpl<NamePage>)
    END_MSG_MAP()
    BOOL OnSetActive() {
        ++activations;
        return TRUE;
    }
    BOOL OnKillActive() { return allow_leave; }
    int OnApply() {
        stored = GetDlgItemTextW(m_hWnd, 301, text, 64) > 0;
        return stored ? PSNRET_NOERROR : PSNRET_INVALID_NOCHANGEPAGE;
    }
    int activations = 0;
    bool allow_leave = true;
    bool stored = false;
    wchar_t text[64] = {};
};

struct SchedulePage : CPropertyPageImpl<SchedulePage> {
    enum { IDD = kSchedulePage };
    SchedulePage() : CPropertyPageImpl<SchedulePage>(L"Когда") {}
    BEGIN_MSG_MAP(SchedulePage)
    CHAIN_MSG_MAP(CPropertyPageImpl<SchedulePage>)
    END_MSG_MAP()
    int OnApply() {
        ++applies;
        return PSNRET_NOERROR;
    }
    void OnReset() { ++resets; }
    int applies = 0;
    int resets = 0;
};

TEST(WtlPropertySheet, PagesAnswerThroughTheirHandlers) {
    NamePage name;
    SchedulePage schedule;
    CPropertySheet sheet(L"Задача");
    ASSERT_TRUE(sheet.AddPage(name.Create()));
    ASSERT_TRUE(sheet.AddPage(schedule.Create()));
    std::wstring tab_title;
    UiScript script;
    script.WhenSheet([&](SheetDriver& d) {
        EXPECT_EQ(d.Page(), name.m_hWnd);
        EXPECT_EQ(sheet.m_hWnd, d.sheet()) << "the object holds the sheet's window";
        name.SetModified();
        EXPECT_TRUE(d.Enabled(ID_APPLY_NOW));
        d.Ok();  // the empty name refuses
    });
    script.WhenSheet([&](SheetDriver& d) {
        EXPECT_EQ(d.Result(), -1);
        SetDlgItemTextW(name.m_hWnd, 301, L"Обновление");
        wchar_t text[32] = {};
        TCITEMW item{};
        item.mask = TCIF_TEXT;
        item.pszText = text;
        item.cchTextMax = 32;
        SendMessageW(PropSheet_GetTabControl(d.sheet()), TCM_GETITEMW, 1,
                     reinterpret_cast<LPARAM>(&item));
        tab_title = text;
        d.SelectTab(1);
    });
    script.WhenSheet([&](SheetDriver& d) {
        EXPECT_EQ(d.Page(), schedule.m_hWnd);
        d.Ok();
    });
    EXPECT_EQ(sheet.DoModal(nullptr), 1);
    EXPECT_TRUE(name.stored);
    EXPECT_STREQ(name.text, L"Обновление");
    EXPECT_EQ(schedule.applies, 1);
    EXPECT_EQ(name.activations, 1);
    EXPECT_EQ(tab_title, L"Когда");
    EXPECT_EQ(name.m_hWnd, nullptr);
}

}  // namespace
