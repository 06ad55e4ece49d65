// The embedded settings sheet, its empty page, the protection-level page and the detailed
// pages' stand-ins.
#include "ods_property_sheet.h"

#include "module.h"

#include "settings/scan_security_level.h"

#include "controls/tab_control.h"
#include "user/controls.h"
#include "user/dialog.h"
#include "user/hook.h"
#include "user/resource_loaders.h"
#include "user/window.h"

#include <algorithm>
#include <cwchar>

namespace Orvex::TreePane {

// Runs a property sheet, embedded as a child window, that edits one area's scan settings. Create
// makes it with only the empty page; the Load methods keep the area's record and hand it to the
// pages, and ShowAreaPages replaces the empty page with the level page or the detailed ones.
// Switching between those two views carries the edits through the kept record, and the Get methods
// read from the current view. View mode 0 is empty, 1 level and 2 detailed. A task type other than
// 4097 and 513 counts as on-demand.
SheetKind SheetKindOf(LONG taskType) {
    if (taskType == 4097) return SheetKind::kOnAccess;
    if (taskType == 513) return SheetKind::kNetApp;
    return SheetKind::kOnDemand;
}

// The protection-level page.

namespace {

constexpr int kLevelList = 264;
constexpr int kSummary = 265;
constexpr int kDetails = 267;

// String resource ids for one level: the short summary and the longer details shown with it.
struct LevelTexts {
    UINT summary;
    UINT details;
};

// Per kind, levels 1 to 3; level 4 is text 5066 without details for every kind.
constexpr LevelTexts kOnAccessTexts[] = {{5059, 5049}, {5061, 5079}, {5063, 5081}};
// Indexed by level minus one, so level 2 of this kind gives summary 5221 and details 5218.
constexpr LevelTexts kNetAppTexts[] = {{5220, 5217}, {5221, 5218}, {5222, 5219}};
constexpr LevelTexts kOnDemandTexts[] = {{5060, 5058}, {5062, 5080}, {5064, 5082}};
constexpr UINT kCustomLevelText = 5066;

// One locked field is enough to lock the whole level list, since a level stands for all of these
// fields together. The subfolder and file flags are not checked because they do not belong to the
// level.
bool AnyLevelFieldLocked(const Settings::OdsScanSettings& s) {
    return s.ScanObjects.locked || s.ScanType.locked || s.ScanSectors.locked ||
           s.ScanStreams.locked || s.ScanArchived.locked || s.ScanSfxArchived.locked ||
           s.ScanMailBases.locked || s.ScanPlainMail.locked || s.ScanOle.locked ||
           s.ScanPacked.locked || s.UseTimeLimit.locked || s.TimeLimit.locked ||
           s.UseSizeLimit.locked || s.SizeLimit.locked || s.InfectedFirstAction.locked ||
           s.InfectedSecondAction.locked || s.SuspiciousFirstAction.locked ||
           s.SuspiciousSecondAction.locked || s.UseAdvancedActions.locked ||
           s.UseExcludeMasks.locked || s.UseExcludeThreats.locked;
}

// Also guards the text tables: level 4 and CB_ERR, which is -1, both fail here, so level minus one
// stays within 0 to 2.
bool IsPreset(LONG level) { return level >= 1 && level <= 3; }

}  // namespace

// The page object lives in SheetPages and is added to and removed from the sheet repeatedly, so it
// must not delete itself when its window goes.
CProtLevelPage::CProtLevelPage() : CSmartPropertyPage(IDD) { SetAutoDelete(false); }

int CProtLevelPage::GetHelpTopic() { return taskType_ == 4097 ? 11089 : 11126; }

// The record, task type and level are stored before Refresh, which picks the list entry and texts
// from them. Without a window Refresh does nothing, and OnInit shows the stored values later.
void CProtLevelPage::SetOdsSettings(const Settings::OdsScanSettings& settings, bool locked) {
    taskType_ = 8193;
    locked_ = locked;
    onDemand_ = settings;
    SetPolicyLock(kLevelList, locked || AnyLevelFieldLocked(settings));
    level_ = Settings::ScanSettingsSecurityLevel(settings);
    Refresh();
}

void CProtLevelPage::SetOasSettings(const Settings::OasScanSettings& settings, bool locked) {
    taskType_ = 4097;
    locked_ = locked;
    onAccess_ = settings;
    SetPolicyLock(kLevelList, locked);
    level_ = Settings::ScanSettingsSecurityLevel(settings);
    Refresh();
}

void CProtLevelPage::SetNetAppSettings(const Settings::NetAppScanSettings& settings, bool locked) {
    taskType_ = 513;
    locked_ = locked;
    netApp_ = settings;
    SetPolicyLock(kLevelList, locked);
    level_ = Settings::ScanSettingsSecurityLevel(settings);
    Refresh();
}

// Starts from the loaded record and lays the chosen preset over it. With level 4 or no selection
// the loaded values come back as they were.
void CProtLevelPage::GetOdsSettings(Settings::OdsScanSettings& settings) {
    ReadLevel();
    // The next assignment overwrites the whole record, so the caller's two flags are saved first
    // and put back after it.
    const auto subfolders = settings.ScanSubfolders;
    const auto subfiles = settings.ScanSubfiles;
    settings = onDemand_;
    // The area's own: they are edited in the tree.
    settings.ScanSubfolders = subfolders;
    settings.ScanSubfiles = subfiles;
    if (!onDemand_.ScanType.locked && IsPreset(level_)) {
        Settings::ApplyScanSettingsSecurityLevel(settings, level_);
    }
}

void CProtLevelPage::GetOasSettings(Settings::OasScanSettings& settings) {
    // A locked area leaves the caller's record untouched, so the caller must pass one that already
    // holds valid settings.
    if (locked_) return;
    ReadLevel();
    settings = onAccess_;
    if (IsPreset(level_)) Settings::ApplyScanSettingsSecurityLevel(settings, level_);
}

void CProtLevelPage::GetNetAppSettings(Settings::NetAppScanSettings& settings) {
    if (locked_) return;
    ReadLevel();
    settings = netApp_;
    if (IsPreset(level_)) Settings::ApplyScanSettingsSecurityLevel(settings, level_);
}

// The list must be filled before Refresh runs: with no entry to match, the selection would be
// cleared and level_ would become CB_ERR.
LRESULT CProtLevelPage::OnInit(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled) {
    OnInitDialog(message, wparam, lparam, handled);
    const HWND list = GetDlgItem(kLevelList);
    for (LONG level = 1; level <= 4; ++level) {
        // Levels 1 to 4 use texts 5054 to 5057.
        const std::wstring text = LoadText(static_cast<UINT>(5053 + level));
        const LRESULT index =
            ::SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
        // A negative answer means the entry was not added. The level is stored as item data, so
        // later lookups do not depend on the entry's position in the list.
        if (index >= 0) {
            ::SendMessageW(list, CB_SETITEMDATA, static_cast<WPARAM>(index),
                           static_cast<LPARAM>(level));
        }
    }
    Refresh();
    return TRUE;
}

LRESULT CProtLevelPage::OnLevelChosen(WORD, WORD, HWND, BOOL&) {
    SelectionStep();
    return 0;
}

// Posted rather than sent, because the sheet answers by removing this very page; the button's
// handler has to return first.
LRESULT CProtLevelPage::OnCustomize(WORD, WORD, HWND, BOOL&) {
    ::PostMessageW(GetParent(), WM_SHEET_SHOW_DETAILS, 0, 0);
    return 0;
}

void CProtLevelPage::Refresh() {
    if (m_hWnd == nullptr) return;
    const HWND list = GetDlgItem(kLevelList);
    const auto count = static_cast<int>(::SendMessageW(list, CB_GETCOUNT, 0, 0));
    // Stays -1 when no entry carries the level, and CB_SETCURSEL with -1 clears the selection.
    int chosen = -1;
    for (int i = 0; i < count && chosen < 0; ++i) {
        if (::SendMessageW(list, CB_GETITEMDATA, static_cast<WPARAM>(i), 0) == level_) chosen = i;
    }
    ::SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(chosen), 0);
    SelectionStep();
}

// Takes the level from the list into level_. Without a window the stored level stands, so the Get
// methods also work on a page that was never shown.
void CProtLevelPage::ReadLevel() {
    if (m_hWnd == nullptr) return;
    const HWND list = GetDlgItem(kLevelList);
    const LRESULT selected = ::SendMessageW(list, CB_GETCURSEL, 0, 0);
    level_ = selected == CB_ERR ? CB_ERR
                                : static_cast<LONG>(::SendMessageW(
                                      list, CB_GETITEMDATA, static_cast<WPARAM>(selected), 0));
}

// Brings the level, both texts and the host up to date with the list. It runs after a load as well
// as after the user's choice, so the host is told of the level in both cases.
void CProtLevelPage::SelectionStep() {
    ReadLevel();
    const LevelTexts* table = kOnDemandTexts;
    if (taskType_ == 4097) table = kOnAccessTexts;
    if (taskType_ == 513) table = kNetAppTexts;
    // Cleared first because level 4 has no details and a missing selection has neither text.
    summary_.clear();
    details_.clear();
    if (IsPreset(level_)) {
        summary_ = LoadText(table[level_ - 1].summary);
        details_ = LoadText(table[level_ - 1].details);
    } else if (level_ == 4) {
        summary_ = LoadText(kCustomLevelText);
    }
    if (m_hWnd == nullptr) return;
    // The message goes to the sheet's parent, not to the sheet. The level in it can be CB_ERR when
    // nothing is selected.
    if (const HWND sheet = GetParent()) {
        ::PostMessageW(::GetParent(sheet), WM_SHEET_LEVEL_CHANGED, static_cast<WPARAM>(level_), 0);
    }
    ::SetDlgItemTextW(m_hWnd, kSummary, summary_.c_str());
    ::SetDlgItemTextW(m_hWnd, kDetails, details_.c_str());
}

// The detailed pages' stand-ins and the empty page.

CODSEmptyPage::CODSEmptyPage() : CSmartPropertyPage(IDD) { SetAutoDelete(false); }

// The icon is a shared system one, loaded without a module, so it needs no release.
LRESULT CODSEmptyPage::OnInit(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled) {
    OnInitDialog(message, wparam, lparam, handled);
    ::SendDlgItemMessageW(m_hWnd, 275, STM_SETICON,
                          reinterpret_cast<WPARAM>(::LoadIconW(nullptr, IDI_INFORMATION)), 0);
    return TRUE;
}

SheetPages::SheetPages() = default;

// The sheet.

namespace {

// Set only while a sheet is being made, on the thread that makes it.
HHOOK g_creationHook = nullptr;

// Every dialog made while the sheet is created, and every window named as the sheet (the empty
// caption), becomes a plain child.
LRESULT SheetCreationHook(int code, WPARAM wparam, LPARAM lparam) noexcept {
    // At this point the window's creation data can still be changed, and the system uses the
    // changed values.
    if (code == HCBT_CREATEWND && lparam != 0) {
        CREATESTRUCTW* create = reinterpret_cast<CBT_CREATEWNDW*>(lparam)->lpcs;
        // The class may be given as an atom instead of a string; comparing that as text would read
        // from an invalid address, so it is ruled out first.
        const bool dialog = create->lpszClass != nullptr && !IS_INTRESOURCE(create->lpszClass) &&
                            std::wcscmp(create->lpszClass, L"#32770") == 0;
        // A missing caption does not count as an empty one: only a pointer to an empty string
        // matches.
        const bool named = create->lpszName != nullptr && create->lpszName[0] == L'\0';
        if (dialog || named) {
            create->style = static_cast<LONG>((static_cast<DWORD>(create->style) &
                                               ~(WS_POPUP | WS_CHILD | WS_BORDER | WS_SYSMENU)) |
                                              WS_CHILD);
            // Zero lets the creation go ahead; a nonzero answer would cancel it.
            return 0;
        }
    }
    return CallNextHookEx(g_creationHook, code, wparam, lparam);
}

constexpr int kApplyButton = 12321;

}  // namespace

CODSPropertySheet::CODSPropertySheet() : pages_(std::make_unique<SheetPages>()) {}

// The window goes first, while pages_ still exists, because members are destroyed only after this
// body. The IsWindow check covers a window that is already gone.
CODSPropertySheet::~CODSPropertySheet() {
    if (m_hWnd != nullptr && ::IsWindow(m_hWnd)) ::DestroyWindow(m_hWnd);
}

HWND CODSPropertySheet::Create(HWND parent, LONG taskType) {
    taskType_ = taskType;
    // The empty page takes index 0, where ShowAreaPages expects to find and remove it.
    CPropertySheetImpl<CODSPropertySheet>::AddPage(pages_->empty.Create());
    // Bound to the current thread, so windows made by other threads are not touched.
    g_creationHook = SetWindowsHookExW(WH_CBT, &SheetCreationHook, nullptr, GetCurrentThreadId());
    const HWND window = CPropertySheetImpl<CODSPropertySheet>::Create(parent);
    // Removed whether or not the sheet was made, before the failure check below, so that later
    // dialogs on this thread keep their own styles.
    if (g_creationHook != nullptr) UnhookWindowsHookEx(g_creationHook);
    g_creationHook = nullptr;
    if (window == nullptr) return nullptr;
    for (const int id : {IDOK, IDCANCEL, kApplyButton}) {
        if (const HWND button = ::GetDlgItem(window, id)) ::ShowWindow(button, SW_HIDE);
    }
    tab_ = PropSheet_GetTabControl(window);
    // Must be set before the window is shown: until then OnWindowPosChanging strips the show flag
    // and the sheet would stay hidden.
    created_ = true;
    ::ShowWindow(window, SW_SHOW);
    RECT client{};
    ::GetClientRect(window, &client);
    // The client size at creation becomes the smallest layout size. OnSize never lays out below
    // it, and the scroll range covers it when the host gives less room.
    minimum_ = SIZE{client.right - client.left, client.bottom - client.top};
    ScrollTo(0, 0);
    SetScrollSize(minimum_.cx, minimum_.cy, true);
    return window;
}

// The sheet's own references are replaced only when the pointer differs, while the pages are given
// the pointers on every call.
void CODSPropertySheet::SetCallbacks(INodeSelector* selector, ITemplatesProvider* provider) {
    if (selector != selector_.get()) selector_ = platform::com_ptr<INodeSelector>(selector);
    if (provider != provider_.get()) provider_ = platform::com_ptr<ITemplatesProvider>(provider);
    pages_->additional.SetNodeSelector(selector);
    pages_->odsGeneral.SetTemplatesProvider(provider);
    pages_->oasGeneral.SetTemplatesProvider(provider);
    pages_->netAppGeneral.SetTemplatesProvider(provider);
    pages_->hsm.SetNodeSelector(selector);
}

void CODSPropertySheet::SetAppTieredStorage(const Settings::Lockable<LONG>& setting) {
    tieredStorage_ = setting;
    // An effective value of 1 makes the page unavailable; any other value makes it available. Only
    // the on-demand sheet has this page.
    if (kind() == SheetKind::kOnDemand) pages_->hsm.SetAvailable(setting.Effective() != 1);
}

// Both the level page and the detailed pages are loaded, whichever view is current, so either can
// be shown next. The view itself does not change here.
void CODSPropertySheet::LoadOdsArea(LONG areaType, const Settings::OdsScanSettings& settings,
                                    bool trustedZone, bool locked) {
    Keep(onDemand_, settings, areaType, trustedZone, locked);
    pages_->level.SetOdsSettings(settings, locked);
    pages_->odsGeneral.SetSettings(areaType, settings, locked);
    pages_->odsActions.SetSettings(areaType, settings, locked);
    pages_->additional.SetOdsSettings(areaType, settings, trustedZone, locked);
    pages_->hsm.SetSettings(settings, locked);
}

void CODSPropertySheet::LoadOasArea(LONG areaType, const Settings::OasScanSettings& settings,
                                    bool trustedZone, bool locked) {
    Keep(onAccess_, settings, areaType, trustedZone, locked);
    pages_->level.SetOasSettings(settings, locked);
    pages_->oasGeneral.SetSettings(areaType, settings, locked);
    // The actions page is shared by the on-access and NetApp kinds, each through its own setter.
    pages_->oasActions.SetOasSettings(areaType, settings, locked);
    pages_->additional.SetOasSettings(areaType, settings, trustedZone, locked);
}

void CODSPropertySheet::LoadNetAppArea(LONG areaType, const Settings::NetAppScanSettings& settings,
                                       bool trustedZone, bool locked) {
    Keep(netApp_, settings, areaType, trustedZone, locked);
    pages_->level.SetNetAppSettings(settings, locked);
    pages_->netAppGeneral.SetSettings(areaType, settings, locked);
    pages_->oasActions.SetNetAppSettings(areaType, settings, locked);
    pages_->additional.SetNetAppSettings(areaType, settings, trustedZone, locked);
}

// The detailed pages stand in for what they will edit: they give back the record they were
// loaded with (on demand, the area's subfolder and file flags stay the caller's).
void CODSPropertySheet::GetOdsSettings(Settings::OdsScanSettings& settings) {
    // In mode 0 neither branch runs and the caller's record stays as it was.
    if (pages_->viewMode == 1) {
        pages_->level.GetOdsSettings(settings);
    } else if (pages_->viewMode == 2) {
        const auto subfolders = settings.ScanSubfolders;
        const auto subfiles = settings.ScanSubfiles;
        // The kept record is the base, and each page then writes its part over it. Copying it
        // after the pages would lose their edits.
        settings = onDemand_;
        settings.ScanSubfolders = subfolders;
        settings.ScanSubfiles = subfiles;
        pages_->odsGeneral.GetSettings(settings);
        pages_->odsActions.GetSettings(settings);
        pages_->additional.GetOdsSettings(settings);
        pages_->hsm.GetSettings(settings);
    }
}

void CODSPropertySheet::GetOasSettings(Settings::OasScanSettings& settings) {
    if (pages_->viewMode == 1) {
        pages_->level.GetOasSettings(settings);
    } else if (pages_->viewMode == 2 && !locked_) {
        settings = onAccess_;
        pages_->oasGeneral.GetSettings(settings);
        pages_->oasActions.GetOasSettings(settings);
        pages_->additional.GetOasSettings(settings);
    }
}

void CODSPropertySheet::GetNetAppSettings(Settings::NetAppScanSettings& settings) {
    if (pages_->viewMode == 1) {
        pages_->level.GetNetAppSettings(settings);
    } else if (pages_->viewMode == 2 && !locked_) {
        settings = netApp_;
        pages_->netAppGeneral.GetSettings(settings);
        pages_->oasActions.GetNetAppSettings(settings);
        pages_->additional.GetNetAppSettings(settings);
    }
}

void CODSPropertySheet::AddPage(CSmartPropertyPage& page) {
    if (m_hWnd == nullptr) return;
    const HPROPSHEETPAGE handle = page.Create();
    // Once added, the handle belongs to the sheet. If adding fails it is still ours and has to be
    // destroyed.
    if (handle != nullptr && !PropSheet_AddPage(m_hWnd, handle)) DestroyPropertySheetPage(handle);
}

void CODSPropertySheet::RemovePage(int index) {
    if (m_hWnd != nullptr) PropSheet_RemovePage(m_hWnd, index, nullptr);
}

// The pages go in after those already present. Callers therefore still have the old page at index
// 0 and remove it afterwards, which moves the first detailed page to 0.
void CODSPropertySheet::AddDetailPages() {
    switch (kind()) {
        case SheetKind::kOnAccess:
            AddPage(pages_->oasGeneral);
            AddPage(pages_->oasActions);
            AddPage(pages_->additional);
            break;
        case SheetKind::kNetApp:
            AddPage(pages_->netAppGeneral);
            AddPage(pages_->oasActions);
            AddPage(pages_->additional);
            break;
        case SheetKind::kOnDemand:
            AddPage(pages_->odsGeneral);
            AddPage(pages_->odsActions);
            AddPage(pages_->additional);
            AddPage(pages_->hsm);
            break;
    }
}

// Removes from the highest index down, since each removal shifts the pages behind it. The first
// detailed page stays at index 0 so the sheet is not left empty; on demand, 3, 2 and 1 go, the
// caller adds its replacement at 1 and then removes 0.
void CODSPropertySheet::RemoveDetailPages() {
    if (kind() == SheetKind::kOnDemand) RemovePage(3);
    RemovePage(2);
    RemovePage(1);
}

void CODSPropertySheet::ShowAreaPages() {
    SheetPages& p = *pages_;
    // Acts only from the empty view, so a repeated call does not add the pages twice.
    if (p.viewMode != 0 || m_hWnd == nullptr) return;
    if (p.previousViewMode == 2) {
        AddDetailPages();
    } else {
        AddPage(p.level);
    }
    RemovePage(0);
    const int count = static_cast<int>(::SendMessageW(tab_, TCM_GETITEMCOUNT, 0, 0));
    // The saved tab may not exist in the present set: index 3 is accepted with four tabs but
    // ignored with three.
    if (p.savedIndex >= 0 && p.savedIndex < count)
        PropSheet_SetCurSel(m_hWnd, nullptr, p.savedIndex);
    p.viewMode = p.previousViewMode == 2 ? 2 : 1;
}

void CODSPropertySheet::HideAreaPages() {
    SheetPages& p = *pages_;
    if (p.viewMode == 0 || m_hWnd == nullptr) return;
    // The view and the selected tab are recorded before any page is removed, because removal
    // shifts the indexes. ShowAreaPages restores both.
    p.previousViewMode = p.viewMode;
    p.savedIndex = PropSheet_HwndToIndex(m_hWnd, PropSheet_GetCurrentPageHwnd(m_hWnd));
    if (p.viewMode == 2) RemoveDetailPages();
    AddPage(p.empty);
    RemovePage(0);
    p.viewMode = 0;
}

// Carries the detailed edits to the level page: each detailed page writes into the kept record,
// and only then is the level worked out from the complete record.
void CODSPropertySheet::LoadLevelPage() {
    switch (kind()) {
        case SheetKind::kOnAccess:
            pages_->oasGeneral.GetSettings(onAccess_);
            pages_->oasActions.GetOasSettings(onAccess_);
            pages_->additional.GetOasSettings(onAccess_);
            pages_->level.SetOasSettings(onAccess_, locked_);
            break;
        case SheetKind::kNetApp:
            pages_->netAppGeneral.GetSettings(netApp_);
            pages_->oasActions.GetNetAppSettings(netApp_);
            pages_->additional.GetNetAppSettings(netApp_);
            pages_->level.SetNetAppSettings(netApp_, locked_);
            break;
        case SheetKind::kOnDemand:
            pages_->odsGeneral.GetSettings(onDemand_);
            pages_->odsActions.GetSettings(onDemand_);
            pages_->additional.GetOdsSettings(onDemand_);
            pages_->hsm.GetSettings(onDemand_);
            pages_->level.SetOdsSettings(onDemand_, locked_);
            break;
    }
}

// The reverse of LoadLevelPage. The level page is read first, so a preset chosen there is already
// in the kept record when the detailed pages are loaded from it.
void CODSPropertySheet::LoadDetailPages() {
    SheetPages& p = *pages_;
    switch (kind()) {
        case SheetKind::kOnAccess:
            p.level.GetOasSettings(onAccess_);
            p.oasGeneral.SetSettings(areaType_, onAccess_, locked_);
            p.oasActions.SetOasSettings(areaType_, onAccess_, locked_);
            p.additional.SetOasSettings(areaType_, onAccess_, trustedZone_, locked_);
            break;
        case SheetKind::kNetApp:
            p.level.GetNetAppSettings(netApp_);
            p.netAppGeneral.SetSettings(areaType_, netApp_, locked_);
            p.oasActions.SetNetAppSettings(areaType_, netApp_, locked_);
            p.additional.SetNetAppSettings(areaType_, netApp_, trustedZone_, locked_);
            break;
        case SheetKind::kOnDemand:
            p.level.GetOdsSettings(onDemand_);
            p.odsGeneral.SetSettings(areaType_, onDemand_, locked_);
            p.odsActions.SetSettings(areaType_, onDemand_, locked_);
            p.additional.SetOdsSettings(areaType_, onDemand_, trustedZone_, locked_);
            p.hsm.SetSettings(onDemand_, locked_);
            break;
    }
}

LRESULT CODSPropertySheet::OnSize(UINT, WPARAM, LPARAM lparam, BOOL& handled) {
    // The type is spelled out because the message gives a WORD and the minimum is a LONG. With a
    // minimum of 400 by 350, a 300 by 200 window is laid out as 400 by 350, the tab control as 390
    // by 338 and the page as 380 by 313.
    const int width = std::max<int>(LOWORD(lparam), minimum_.cx);
    const int height = std::max<int>(HIWORD(lparam), minimum_.cy);
    if (tab_ != nullptr) {
        ::SetWindowPos(tab_, nullptr, 0, 0, width > 10 ? width - 10 : width,
                       height >= 13 ? height - 12 : height,
                       SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    if (const HWND page = PropSheet_GetCurrentPageHwnd(m_hWnd)) {
        RECT rect{};
        ::GetWindowRect(page, &rect);
        ::SetWindowPos(page, nullptr, 0, 0, width > 20 ? width - 20 : rect.right - rect.left,
                       height >= 38 ? height - 37 : rect.bottom - rect.top,
                       SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    // The scroll bars follow the window's own size.
    handled = FALSE;
    return 0;
}

LRESULT CODSPropertySheet::OnWindowPosChanging(UINT, WPARAM, LPARAM lparam, BOOL& handled) {
    // Keeps the sheet from appearing while Create is still hiding its buttons.
    if (!created_ && lparam != 0) reinterpret_cast<WINDOWPOS*>(lparam)->flags &= ~SWP_SHOWWINDOW;
    handled = FALSE;
    return 0;
}

// The parent decides, so the message is sent and its answer awaited. Zero means the wheel is dealt
// with; any other answer passes it on to further handling here. The last parameter carries the
// sheet's handle instead of the cursor position.
LRESULT CODSPropertySheet::OnMouseWheel(UINT, WPARAM wparam, LPARAM, BOOL& handled) {
    if (!::IsWindowVisible(m_hWnd)) return 0;
    const LRESULT answer =
        ::SendMessageW(GetParent(), WM_SHEET_WHEEL, wparam, reinterpret_cast<LPARAM>(m_hWnd));
    if (answer != 0) handled = FALSE;
    return 0;
}

LRESULT CODSPropertySheet::OnShowDetails(UINT, WPARAM, LPARAM, BOOL&) {
    SheetPages& p = *pages_;
    // Ignored outside the level view, where page 0 would not be the level page that is removed
    // below.
    if (p.viewMode != 1) return 0;
    LoadDetailPages();
    AddDetailPages();
    RemovePage(0);
    p.viewMode = p.previousViewMode = 2;
    return 0;
}

LRESULT CODSPropertySheet::OnShowLevel(UINT, WPARAM, LPARAM, BOOL&) {
    SheetPages& p = *pages_;
    if (p.viewMode != 2) return 0;
    // Runs while the detailed pages are still in the sheet, before their removal, so their edits
    // reach the kept record.
    LoadLevelPage();
    RemoveDetailPages();
    AddPage(p.level);
    RemovePage(0);
    // Both modes are set, so the view that comes back after the sheet has been emptied is the one
    // chosen last.
    p.viewMode = p.previousViewMode = 1;
    return 0;
}

}  // namespace Orvex::TreePane
