// The settings sheet the scope editor embeds: the scan settings of the selected area on the
// empty page, the protection-level page or the detailed pages of the task's kind, in a
// borderless child sheet without buttons; and its protection-level page.
#pragma once

#include "actions_pages.h"
#include "general_pages.h"
#include "my_scroll.h"
#include "page_additional.h"
#include "page_hsm.h"
#include "smart_property_page.h"

#include "settings/network_storage_settings.h"
#include "settings/oas_settings.h"
#include "settings/ods_settings.h"
#include "settings/scan_settings.h"
#include "treepane/scope_editor.h"
#include "wtl/property_sheet.h"

#include "com/owners.h"
#include "user/controls.h"
#include "user/input.h"
#include "user/message.h"

#include <memory>
#include <string>

namespace Orvex::TreePane {

// The sheet's and its pages' messages to the scope editor (the sheet's parent).
inline constexpr UINT WM_SHEET_SAVE_TEMPLATE = WM_APP + 4;   // posted by a general page
inline constexpr UINT WM_SHEET_WHEEL = WM_APP + 11;          // sent: non-zero lets it scroll
inline constexpr UINT WM_SHEET_LEVEL_CHANGED = WM_APP + 13;  // posted: wParam the level
inline constexpr UINT WM_SHEET_ODS_SETTINGS = WM_APP + 14;   // sent: wParam the scan settings
// To the sheet: a general page's "Уровень безопасности", the level page's "Настройка...".
inline constexpr UINT WM_SHEET_SHOW_LEVEL = WM_APP + 5;
inline constexpr UINT WM_SHEET_SHOW_DETAILS = WM_APP + 6;

// The kind of a task's settings: 4097 on access, 513 NetApp, any other type on demand.
enum class SheetKind { kOnAccess, kNetApp, kOnDemand };
SheetKind SheetKindOf(LONG taskType);

class CProtLevelPage : public CSmartPropertyPage {
public:
    enum { IDD = 217 };
    CProtLevelPage();

    BEGIN_MSG_MAP(CProtLevelPage)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInit)
    COMMAND_HANDLER(264, CBN_SELCHANGE, OnLevelChosen)
    COMMAND_HANDLER(222, BN_CLICKED, OnCustomize)
    CHAIN_MSG_MAP(CSmartPropertyPage)
    END_MSG_MAP()

    // 11089 on access, 11126 for the other task types.
    int GetHelpTopic() override;

    // Keeps the record and the lock, recognises the level; in a window, shows it and runs the
    // selection step (which posts WM_SHEET_LEVEL_CHANGED).
    void SetOdsSettings(const Settings::OdsScanSettings& settings, bool locked);
    void SetOasSettings(const Settings::OasScanSettings& settings, bool locked);
    void SetNetAppSettings(const Settings::NetAppScanSettings& settings, bool locked);
    // The kept record with the chosen level's preset into settings (see the page's rules).
    void GetOdsSettings(Settings::OdsScanSettings& settings);
    void GetOasSettings(Settings::OasScanSettings& settings);
    void GetNetAppSettings(Settings::NetAppScanSettings& settings);

    LONG level() const noexcept { return level_; }
    const std::wstring& summary() const noexcept { return summary_; }
    const std::wstring& details() const noexcept { return details_; }

private:
    LRESULT OnInit(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnLevelChosen(WORD code, WORD id, HWND control, BOOL& handled);
    LRESULT OnCustomize(WORD code, WORD id, HWND control, BOOL& handled);
    void Refresh();
    void SelectionStep();
    void ReadLevel();

    LONG taskType_ = 0;
    bool locked_ = false;
    LONG level_ = 2;
    std::wstring summary_;
    std::wstring details_;
    Settings::OasScanSettings onAccess_;
    Settings::OdsScanSettings onDemand_;
    Settings::NetAppScanSettings netApp_;
};

class CODSEmptyPage : public CSmartPropertyPage {
public:
    enum { IDD = 207 };
    CODSEmptyPage();

    BEGIN_MSG_MAP(CODSEmptyPage)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInit)
    CHAIN_MSG_MAP(CSmartPropertyPage)
    END_MSG_MAP()

private:
    LRESULT OnInit(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
};

// Every page of every kind; only those of the sheet's kind are ever added.
struct SheetPages {
    SheetPages();
    int viewMode = 0;          // 0 empty page, 1 protection level, 2 detailed pages
    int previousViewMode = 1;  // the view the area pages come back in
    int savedIndex = 0;        // the page active when the area pages were last removed
    CODSPageGeneral odsGeneral;
    CODSPageActions odsActions;
    COASPageGeneral oasGeneral;
    COASPageActions oasActions;
    CNetAppPageGeneral netAppGeneral;
    CPageAdditional additional;
    CODSPageHSM hsm;
    CODSEmptyPage empty;
    CProtLevelPage level;
};

// Scrolls its children when the control is smaller than the sheet.
class CODSPropertySheet : public CPropertySheetImpl<CODSPropertySheet>,
                          public CMyScrollImpl<CODSPropertySheet> {
public:
    CODSPropertySheet();
    ~CODSPropertySheet() override;
    CODSPropertySheet(const CODSPropertySheet&) = delete;
    CODSPropertySheet& operator=(const CODSPropertySheet&) = delete;

    BEGIN_MSG_MAP(CODSPropertySheet)
    MESSAGE_HANDLER(WM_SIZE, OnSize)
    MESSAGE_HANDLER(WM_WINDOWPOSCHANGING, OnWindowPosChanging)
    MESSAGE_HANDLER(WM_MOUSEWHEEL, OnMouseWheel)
    MESSAGE_HANDLER(WM_SHEET_SHOW_LEVEL, OnShowLevel)
    MESSAGE_HANDLER(WM_SHEET_SHOW_DETAILS, OnShowDetails)
    CHAIN_MSG_MAP(CMyScrollImpl<CODSPropertySheet>)
    END_MSG_MAP()

    // The sheet as a child of parent with its empty page, its buttons hidden; null on failure.
    HWND Create(HWND parent, LONG taskType);
    // The node selector and the templates provider for the pages' links.
    void SetCallbacks(INodeSelector* selector, ITemplatesProvider* provider);

    // One area's settings into every page of the kind (the view stays as it is).
    void LoadOdsArea(LONG areaType, const Settings::OdsScanSettings& settings, bool trustedZone,
                     bool locked);
    void LoadOasArea(LONG areaType, const Settings::OasScanSettings& settings, bool trustedZone,
                     bool locked);
    void LoadNetAppArea(LONG areaType, const Settings::NetAppScanSettings& settings,
                        bool trustedZone, bool locked);
    // The pages shown write their values into settings; nothing on the empty page.
    void GetOdsSettings(Settings::OdsScanSettings& settings);
    void GetOasSettings(Settings::OasScanSettings& settings);
    void GetNetAppSettings(Settings::NetAppScanSettings& settings);

    // The application's tiered-storage setting: in use unless its effective value is 1.
    void SetAppTieredStorage(const Settings::Lockable<LONG>& setting);

    // The area pages in place of the empty page, in the view and on the page last used.
    void ShowAreaPages();
    // The empty page in place of the area pages, noting the view and the page.
    void HideAreaPages();

    int viewMode() const noexcept { return pages_->viewMode; }
    SIZE minimumSize() const noexcept { return minimum_; }
    CProtLevelPage& levelPage() noexcept { return pages_->level; }
    SheetPages& pages() noexcept { return *pages_; }

private:
    LRESULT OnSize(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnWindowPosChanging(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnMouseWheel(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnShowLevel(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnShowDetails(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);

    SheetKind kind() const { return SheetKindOf(taskType_); }
    // What a load keeps: the record of its kind, the area type and both flags.
    template <class Record>
    void Keep(Record& kept, const Record& settings, LONG areaType, bool trustedZone, bool locked) {
        kept = settings;
        areaType_ = areaType;
        trustedZone_ = trustedZone;
        locked_ = locked;
    }
    void AddPage(CSmartPropertyPage& page);
    void RemovePage(int index);
    void AddDetailPages();
    void RemoveDetailPages();
    // The detailed pages' values into the kept record of the kind, and the level page from it.
    void LoadLevelPage();
    void LoadDetailPages();

    std::unique_ptr<SheetPages> pages_;
    bool created_ = false;
    LONG taskType_ = 0;
    Settings::OasScanSettings onAccess_;
    Settings::OdsScanSettings onDemand_;
    Settings::NetAppScanSettings netApp_;
    LONG areaType_ = 0;
    bool locked_ = false;
    bool trustedZone_ = false;
    platform::com_ptr<INodeSelector> selector_;
    platform::com_ptr<ITemplatesProvider> provider_;
    Settings::Lockable<LONG> tieredStorage_;
    SIZE minimum_{100, 100};
    HWND tab_ = nullptr;
};

}  // namespace Orvex::TreePane
