// The embedded settings sheet in a real parent window: its views and the moves between them,
// its size limits, the wheel, the creation hook; and the protection-level page's levels, texts,
// locks and read back, with the messages both send to the parent.
#include "ods_property_sheet.h"

#include "module.h"
#include "sheet_fixture.h"

#include "settings/scan_security_level.h"

#include "controls/tab_control.h"
#include "user/controls.h"
#include "user/message.h"
#include "user/window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace Orvex::TreePane;
using namespace sheet_fixture;
using Orvex::Settings::NetAppScanSettings;
using Orvex::Settings::OasScanSettings;
using Orvex::Settings::OdsScanSettings;

template <class Settings>
Settings Preset(LONG level) {
    Settings s;
    Orvex::Settings::ApplyScanSettingsSecurityLevel(s, level);
    return s;
}

// A new sheet: a child without buttons, only the empty page's text, a read back that changes
// nothing; windows made after it keep their own style (the hook is gone).
TEST_F(SheetTest, NewSheetShowsTheEmptyPage) {
    CODSPropertySheet& sheet = Make(4097);
    const auto style = static_cast<DWORD>(GetWindowLongPtrW(sheet.m_hWnd, GWL_STYLE));
    EXPECT_EQ(style & (WS_CHILD | WS_POPUP), static_cast<DWORD>(WS_CHILD));
    EXPECT_EQ(GetParent(sheet.m_hWnd), parent_);
    for (const int id : {IDOK, IDCANCEL, 12321}) {
        const HWND button = GetDlgItem(sheet.m_hWnd, id);
        if (button != nullptr) {
            EXPECT_FALSE(IsWindowVisible(button)) << id;
        }
    }
    EXPECT_EQ(Tabs(), 1);
    EXPECT_EQ(ItemText(276), L"Выберите область проверки, чтобы просмотреть ее параметры.");
    OasScanSettings record = Preset<OasScanSettings>(3);
    const OasScanSettings before = record;
    sheet.GetOasSettings(record);
    EXPECT_EQ(record, before);
    const HWND popup = CreateWindowExW(0, L"#32770", L"", WS_POPUP, 0, 0, 10, 10, parent_, nullptr,
                                       nullptr, nullptr);
    ASSERT_NE(popup, nullptr);
    EXPECT_TRUE(GetWindowLongPtrW(popup, GWL_STYLE) & WS_POPUP) << "no hook after Create";
    DestroyWindow(popup);
}

// The views: the first area on the level page; "Настройка..." gives the detailed pages of the
// kind; "Уровень безопасности" brings the level page back; hiding and showing the area pages
// returns to the view and the page index last used.
TEST_F(SheetTest, ViewTransitions) {
    const struct {
        LONG type;
        int detailed;
    } kinds[] = {{4097, 3}, {513, 3}, {8193, 4}};
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.type);
        CODSPropertySheet& sheet = Make(k.type);
        sheet.ShowAreaPages();
        Pump();
        EXPECT_EQ(sheet.viewMode(), 1);
        EXPECT_EQ(Tabs(), 1);
        EXPECT_NE(GetDlgItem(Page(), 264), nullptr) << "the level page";
        Click(222);  // "Настройка..."
        EXPECT_EQ(sheet.viewMode(), 2);
        EXPECT_EQ(Tabs(), k.detailed);
        EXPECT_NE(GetDlgItem(Page(), 266), nullptr) << "the general page is active";
        EXPECT_TRUE(PropSheet_SetCurSel(sheet.m_hWnd, nullptr, 2));
        sheet.HideAreaPages();
        EXPECT_EQ(sheet.viewMode(), 0);
        EXPECT_EQ(Tabs(), 1);
        EXPECT_NE(GetDlgItem(Page(), 275), nullptr) << "the empty page";
        sheet.HideAreaPages();
        EXPECT_EQ(Tabs(), 1) << "nothing more to hide";
        sheet.ShowAreaPages();
        EXPECT_EQ(sheet.viewMode(), 2);
        EXPECT_EQ(Tabs(), k.detailed);
        EXPECT_EQ(PropSheet_HwndToIndex(sheet.m_hWnd, Page()), 2) << "the third page again";
        sheet.ShowAreaPages();
        EXPECT_EQ(Tabs(), k.detailed) << "shown already: nothing";
        EXPECT_TRUE(PropSheet_SetCurSel(sheet.m_hWnd, nullptr, 0));
        Click(266);  // "Уровень безопасности"
        EXPECT_EQ(sheet.viewMode(), 1);
        EXPECT_EQ(Tabs(), 1);
        EXPECT_NE(GetDlgItem(Page(), 264), nullptr);
    }
}

// The level and the two texts by kind and settings; "Другой" for settings of no preset.
TEST_F(SheetTest, LevelAndTextsPerKind) {
    struct Case {
        LONG type;
        LONG level;
        UINT summary;
        UINT details;
    };
    const Case cases[] = {
        {4097, 1, 5059, 5049}, {4097, 2, 5061, 5079}, {4097, 3, 5063, 5081}, {513, 1, 5220, 5217},
        {513, 2, 5221, 5218},  {513, 3, 5222, 5219},  {8193, 1, 5060, 5058}, {8193, 2, 5062, 5080},
        {8193, 3, 5064, 5082}, {4097, 4, 5066, 0},    {513, 4, 5066, 0},     {8193, 4, 5066, 0},
    };
    const std::wstring names[] = {L"", L"Максимальная защита", L"Рекомендуемый",
                                  L"Максимальная скорость", L"Другой"};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + " level " + std::to_string(c.level));
        CODSPropertySheet& sheet = Make(c.type);
        sheet.ShowAreaPages();
        Pump();
        heard_.clear();
        const auto load = [&](auto settings) {
            using S = decltype(settings);
            if (c.level == 4) {
                // Objects by masks: no preset's choice.
                if constexpr (std::is_same_v<S, OdsScanSettings>) {
                    settings.ScanType.value = Orvex::Settings::kScanTypeByMasks;
                } else {
                    settings.ScanType = Orvex::Settings::kScanTypeByMasks;
                }
            }
            if constexpr (std::is_same_v<S, OasScanSettings>) {
                sheet.LoadOasArea(3, settings, false, false);
            } else if constexpr (std::is_same_v<S, NetAppScanSettings>) {
                sheet.LoadNetAppArea(3, settings, false, false);
            } else {
                sheet.LoadOdsArea(3, settings, false, false);
            }
        };
        const LONG preset = c.level == 4 ? 2 : c.level;
        if (c.type == 4097) load(Preset<OasScanSettings>(preset));
        if (c.type == 513) load(Preset<NetAppScanSettings>(preset));
        if (c.type == 8193) load(Preset<OdsScanSettings>(preset));
        Pump();
        const HWND list = GetDlgItem(Page(), 264);
        wchar_t chosen[128] = {};
        GetWindowTextW(list, chosen, 128);
        EXPECT_EQ(sheet.levelPage().level(), c.level);
        EXPECT_EQ(std::wstring(chosen), names[c.level]);
        EXPECT_EQ(ItemText(265), LoadText(c.summary));
        EXPECT_EQ(ItemText(267), c.details != 0 ? LoadText(c.details) : L"");
        EXPECT_EQ(LevelsHeard(), std::vector<WPARAM>{static_cast<WPARAM>(c.level)})
            << "every load into the window tells the parent";
    }
}

// Read back: a chosen preset's fields over the stored settings, "Другой" the loaded settings;
// on-access with the lock: the caller's record untouched; on demand: the area's subfolder and
// file flags kept, no preset while ScanType is locked (the list then disabled); every choice
// tells the parent.
TEST_F(SheetTest, LevelReadBack) {
    {
        CODSPropertySheet& sheet = Make(4097);
        sheet.ShowAreaPages();
        OasScanSettings loaded = Preset<OasScanSettings>(1);
        loaded.UseSizeLimit = !loaded.UseSizeLimit;
        sheet.LoadOasArea(3, loaded, false, false);
        Pump();
        heard_.clear();
        ChooseLevel(2);  // "Максимальная скорость"
        EXPECT_EQ(LevelsHeard(), std::vector<WPARAM>{3});
        OasScanSettings out;
        sheet.GetOasSettings(out);
        OasScanSettings expected = loaded;
        Orvex::Settings::ApplyScanSettingsSecurityLevel(expected, 3);
        EXPECT_EQ(out, expected);
        ChooseLevel(3);  // "Другой"
        sheet.GetOasSettings(out);
        EXPECT_EQ(out, loaded);

        sheet.LoadOasArea(3, loaded, false, true);
        Pump();
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(Page(), 264)));
        OasScanSettings untouched = Preset<OasScanSettings>(2);
        const OasScanSettings copy = untouched;
        sheet.GetOasSettings(untouched);
        EXPECT_EQ(untouched, copy) << "locked: left as it was";
    }
    {
        CODSPropertySheet& sheet = Make(8193);
        sheet.ShowAreaPages();
        OdsScanSettings loaded = Preset<OdsScanSettings>(1);
        sheet.LoadOdsArea(3, loaded, false, false);
        Pump();
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(Page(), 264)));
        ChooseLevel(2);
        OdsScanSettings out;
        out.ScanSubfolders.value = false;
        out.ScanSubfiles.value = false;
        sheet.GetOdsSettings(out);
        OdsScanSettings expected = loaded;
        Orvex::Settings::ApplyScanSettingsSecurityLevel(expected, 3);
        expected.ScanSubfolders.value = false;
        expected.ScanSubfiles.value = false;
        EXPECT_EQ(out, expected) << "the area's own flags are the caller's";

        OdsScanSettings typeLocked = loaded;
        typeLocked.ScanType.locked = true;
        sheet.LoadOdsArea(3, typeLocked, false, false);
        Pump();
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(Page(), 264)));
        OdsScanSettings noPreset;
        sheet.GetOdsSettings(noPreset);
        noPreset.ScanSubfolders = typeLocked.ScanSubfolders;
        noPreset.ScanSubfiles = typeLocked.ScanSubfiles;
        EXPECT_EQ(noPreset, typeLocked);
    }
}

// Each of the on-demand fields that decides the level locks the list when the policy locks it;
// the area's subfolder flag does not.
TEST_F(SheetTest, OnDemandLevelLocks) {
    CODSPropertySheet& sheet = Make(8193);
    sheet.ShowAreaPages();
    const struct {
        const char* field;
        void (*lock)(OdsScanSettings&);
        bool locks;
    } cases[] = {
        {"ScanObjects", [](OdsScanSettings& s) { s.ScanObjects.locked = true; }, true},
        {"ScanSectors", [](OdsScanSettings& s) { s.ScanSectors.locked = true; }, true},
        {"TimeLimit", [](OdsScanSettings& s) { s.TimeLimit.locked = true; }, true},
        {"SuspiciousSecondAction",
         [](OdsScanSettings& s) { s.SuspiciousSecondAction.locked = true; }, true},
        {"UseExcludeThreats", [](OdsScanSettings& s) { s.UseExcludeThreats.locked = true; }, true},
        {"ScanSubfolders", [](OdsScanSettings& s) { s.ScanSubfolders.locked = true; }, false},
        {"ExcludeMasks", [](OdsScanSettings& s) { s.ExcludeMasks.locked = true; }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        OdsScanSettings s;
        c.lock(s);
        sheet.LoadOdsArea(3, s, false, false);
        Pump();
        EXPECT_EQ(IsWindowEnabled(GetDlgItem(Page(), 264)) == FALSE, c.locks);
    }
}

// Shrinking below the creation size keeps the tab control and the page at the creation size
// less the margins; a wheel while the sheet is hidden is consumed without asking the parent.
// The sheet then scrolls its children over the creation size: the wheel turned down moves them
// up by the scroll position when the parent lets it, not at all when the parent keeps the
// wheel; a size as large again shows them whole.
TEST_F(SheetTest, SizeLimitsWheelAndScrolling) {
    CODSPropertySheet& sheet = Make(4097);
    const SIZE minimum = sheet.minimumSize();
    MoveWindow(sheet.m_hWnd, 0, 0, 50, 40, TRUE);
    Pump();
    RECT tab{};
    GetWindowRect(PropSheet_GetTabControl(sheet.m_hWnd), &tab);
    EXPECT_EQ(tab.right - tab.left, minimum.cx - 10);
    EXPECT_EQ(tab.bottom - tab.top, minimum.cy - 12);
    RECT page{};
    GetWindowRect(Page(), &page);
    EXPECT_EQ(page.right - page.left, minimum.cx - 20);
    EXPECT_EQ(page.bottom - page.top, minimum.cy - 37);

    heard_.clear();
    ShowWindow(sheet.m_hWnd, SW_HIDE);
    SendMessageW(sheet.m_hWnd, WM_MOUSEWHEEL, MAKEWPARAM(0, 120), 0);
    EXPECT_TRUE(heard_.empty());
    ShowWindow(sheet.m_hWnd, SW_SHOW);
    SendMessageW(sheet.m_hWnd, WM_MOUSEWHEEL, MAKEWPARAM(0, 120), 0);
    ASSERT_EQ(heard_.size(), 1u);
    EXPECT_EQ(heard_[0].first, WM_SHEET_WHEEL);

    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SIF_ALL;
    ASSERT_TRUE(GetScrollInfo(sheet.m_hWnd, SB_VERT, &info));
    RECT client{};
    GetClientRect(sheet.m_hWnd, &client);
    EXPECT_EQ(info.nMax, minimum.cy - 1);
    EXPECT_EQ(info.nPage, static_cast<UINT>(client.bottom));
    const auto top = [&sheet] {
        RECT rect{};
        GetWindowRect(PropSheet_GetTabControl(sheet.m_hWnd), &rect);
        return rect.top;
    };
    const LONG start = top();
    const WPARAM down = MAKEWPARAM(0, static_cast<WORD>(-WHEEL_DELTA));
    g_wheelAnswer = 0;
    SendMessageW(sheet.m_hWnd, WM_MOUSEWHEEL, down, 0);
    EXPECT_EQ(GetScrollPos(sheet.m_hWnd, SB_VERT), 0) << "the parent kept the wheel";
    EXPECT_EQ(top(), start);
    g_wheelAnswer = 1;
    SendMessageW(sheet.m_hWnd, WM_MOUSEWHEEL, down, 0);
    const int position = GetScrollPos(sheet.m_hWnd, SB_VERT);
    EXPECT_GT(position, 0);
    EXPECT_EQ(start - top(), position);
    MoveWindow(sheet.m_hWnd, 0, 0, minimum.cx + 40, minimum.cy + 40, TRUE);
    Pump();
    EXPECT_EQ(GetScrollPos(sheet.m_hWnd, SB_VERT), 0);
    EXPECT_EQ(top(), start);
}

}  // namespace
