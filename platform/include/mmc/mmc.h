// The snap-in interfaces of the console host, in slot order, with their notifications, flags,
// cookies, clipboard format names and item records.
#pragma once

#include "gdi/wingdi.h"
#include "ole/data_object.h"

#include "com/unknwn.h"
#include "controls/list_view.h"
#include "controls/property_sheet.h"
#include "kernel/types.h"
#include "user/resource_loaders.h"
#include "user/window.h"

struct IPropertySheetCallback;
struct IPropertySheetProvider;
using LPPROPERTYSHEETCALLBACK = IPropertySheetCallback*;

using MMC_COOKIE = LONG_PTR;
using HSCOPEITEM = LONG_PTR;
using HRESULTITEM = LONG_PTR;

// Cookies and data objects with a meaning of their own.
inline constexpr MMC_COOKIE MMC_MULTI_SELECT_COOKIE = -2;
inline constexpr MMC_COOKIE MMC_WINDOW_COOKIE = -3;
inline IDataObject* const DOBJ_NULL = nullptr;
// The data object of a result pane that shows a control (MMCN_SELECT and menus over it).
inline IDataObject* const DOBJ_CUSTOMOCX =
    reinterpret_cast<IDataObject*>(static_cast<LONG_PTR>(-1));
inline IDataObject* const DOBJ_CUSTOMWEB =
    reinterpret_cast<IDataObject*>(static_cast<LONG_PTR>(-2));
inline bool IS_SPECIAL_DATAOBJECT(IDataObject* d) {
    const auto v = reinterpret_cast<LONG_PTR>(d);
    return v >= -10 && v <= 0;
}
// A text the snap-in gives later through GetDisplayInfo.
inline const LPOLESTR MMC_CALLBACK = reinterpret_cast<LPOLESTR>(static_cast<LONG_PTR>(-1));
inline constexpr int MMC_IMAGECALLBACK = -1;

// Which pane a data object stands for.
enum DATA_OBJECT_TYPES : UINT {
    CCT_SCOPE = 0x8000,
    CCT_RESULT = 0x8001,
    CCT_SNAPIN_MANAGER = 0x8002,
    CCT_UNINITIALIZED = 0xFFFF,
};

// Notifications of IComponentData::Notify, IComponent::Notify and ControlbarNotify; the
// arguments of the ones the host sends follow each.
enum MMC_NOTIFY_TYPE : UINT {
    MMCN_ACTIVATE = 0x8001,    // arg: TRUE when the view gets activated
    MMCN_ADD_IMAGES = 0x8002,  // arg: IImageList* of the result pane; param: HSCOPEITEM
    MMCN_BTN_CLICK = 0x8003,   // arg: the data object (controlbar: command id); param: verb
    MMCN_CLICK = 0x8004,
    MMCN_COLUMN_CLICK = 0x8005,  // arg: column; param: sort options
    MMCN_CONTEXTMENU = 0x8006,
    MMCN_CUTORMOVE = 0x8007,
    MMCN_DBLCLICK = 0x8008,  // the data object of the item
    MMCN_DELETE = 0x8009,    // delete verb on the data object
    MMCN_DESELECT_ALL = 0x800A,
    MMCN_EXPAND = 0x800B,  // arg: TRUE expand, FALSE collapse; param: HSCOPEITEM
    MMCN_HELP = 0x800C,
    MMCN_MENU_BTNCLICK = 0x800D,
    MMCN_MINIMIZED = 0x800E,
    MMCN_PASTE = 0x800F,
    MMCN_PROPERTY_CHANGE = 0x8010,
    MMCN_QUERY_PASTE = 0x8011,
    MMCN_REFRESH = 0x8012,          // refresh verb on the data object
    MMCN_REMOVE_CHILDREN = 0x8013,  // arg: HSCOPEITEM whose children go
    MMCN_RENAME = 0x8014,           // param: the new name (LPOLESTR)
    MMCN_SELECT = 0x8015,           // arg: LOWORD scope pane, HIWORD selected
    MMCN_SHOW = 0x8016,             // arg: TRUE shown, FALSE hidden; param: HSCOPEITEM
    MMCN_VIEW_CHANGE = 0x8017,      // arg: data of UpdateAllViews; param: its hint
    MMCN_SNAPINHELP = 0x8018,
    MMCN_CONTEXTHELP = 0x8019,  // help on the selected item
    MMCN_INITOCX = 0x801A,      // param: IUnknown* of the control just created
    MMCN_FILTER_CHANGE = 0x801B,
    MMCN_FILTERBTN_CLICK = 0x801C,
    MMCN_RESTORE_VIEW = 0x801D,
    MMCN_PRINT = 0x801E,
    MMCN_PRELOAD = 0x801F,
    MMCN_LISTPAD = 0x8020,
    MMCN_EXPANDSYNC = 0x8021,
    MMCN_COLUMNS_CHANGED = 0x8022,  // param: MMC_VISIBLE_COLUMNS*
    MMCN_CANPASTE_OUTOFPROC = 0x8023,
};

// Options of IComponent::GetResultViewType (bits).
inline constexpr long MMC_VIEW_OPTIONS_NONE = 0;
inline constexpr long MMC_VIEW_OPTIONS_NOLISTVIEWS = 0x1;
inline constexpr long MMC_VIEW_OPTIONS_MULTISELECT = 0x2;
inline constexpr long MMC_VIEW_OPTIONS_OWNERDATALIST = 0x4;
inline constexpr long MMC_VIEW_OPTIONS_FILTERED = 0x8;
// A control view makes a new control every time it is shown instead of reusing one.
inline constexpr long MMC_VIEW_OPTIONS_CREATENEW = 0x10;
inline constexpr long MMC_VIEW_OPTIONS_USEFONTLINKING = 0x20;
inline constexpr long MMC_VIEW_OPTIONS_EXCLUDE_SCOPE_ITEMS_FROM_LIST = 0x40;
inline constexpr long MMC_VIEW_OPTIONS_LEXICAL_SORT = 0x80;

// Masks of SCOPEDATAITEM.
inline constexpr DWORD SDI_STR = 0x2;
inline constexpr DWORD SDI_IMAGE = 0x4;
inline constexpr DWORD SDI_OPENIMAGE = 0x8;
inline constexpr DWORD SDI_STATE = 0x10;
inline constexpr DWORD SDI_PARAM = 0x20;
inline constexpr DWORD SDI_CHILDREN = 0x40;
// Where InsertItem puts the item: under relativeID (SDI_PARENT) or beside it.
inline constexpr DWORD SDI_PARENT = 0;
inline constexpr DWORD SDI_PREVIOUS = 0x10000000;
inline constexpr DWORD SDI_NEXT = 0x20000000;
inline constexpr DWORD SDI_FIRST = 0x08000000;

// Masks of RESULTDATAITEM.
inline constexpr DWORD RDI_STR = 0x2;
inline constexpr DWORD RDI_IMAGE = 0x4;
inline constexpr DWORD RDI_STATE = 0x8;
inline constexpr DWORD RDI_PARAM = 0x10;
inline constexpr DWORD RDI_INDEX = 0x20;
inline constexpr DWORD RDI_INDENT = 0x40;

// Options of IResultData::Sort.
inline constexpr DWORD RSI_DESCENDING = 0x1;
inline constexpr DWORD RSI_NOSORTICON = 0x2;

// Result item states and the column formats of IHeaderCtrl::InsertColumn are the list view's.
inline constexpr int MMCLV_AUTO = -1;
inline constexpr int MMCLV_NOPARAM = -2;
inline constexpr int MMCLV_NOICON = -1;
inline constexpr int MMCLV_VIEWSTYLE_ICON = 0;
inline constexpr int MMCLV_VIEWSTYLE_SMALLICON = 2;
inline constexpr int MMCLV_VIEWSTYLE_LIST = 3;
inline constexpr int MMCLV_VIEWSTYLE_REPORT = 1;
inline constexpr int MMCLV_VIEWSTYLE_FILTERED = 4;
inline constexpr int HIDE_COLUMN = -4;
inline constexpr int AUTO_WIDTH = -1;

using MMC_RESULT_VIEW_STYLE = long;
inline constexpr long MMC_SINGLESEL = 0x1;
inline constexpr long MMC_SHOWSELALWAYS = 0x2;
inline constexpr long MMC_NOSORTHEADER = 0x4;
inline constexpr long MMC_ENSUREFOCUSVISIBLE = 0x8;

// Verbs of IConsoleVerb.
enum MMC_CONSOLE_VERB : UINT {
    MMC_VERB_NONE = 0,
    MMC_VERB_OPEN = 0x8000,
    MMC_VERB_COPY = 0x8001,
    MMC_VERB_PASTE = 0x8002,
    MMC_VERB_DELETE = 0x8003,
    MMC_VERB_PROPERTIES = 0x8004,
    MMC_VERB_RENAME = 0x8005,
    MMC_VERB_REFRESH = 0x8006,
    MMC_VERB_PRINT = 0x8007,
    MMC_VERB_CUT = 0x8008,
};

// States of a verb or a toolbar button.
enum MMC_BUTTON_STATE : UINT {
    ENABLED = 0x1,
    CHECKED = 0x2,
    HIDDEN = 0x4,
    INDETERMINATE = 0x8,
    BUTTONPRESSED = 0x10,
};

// Context menus: insertion points, what a snap-in may add, flags of an item.
inline constexpr LONG CCM_INSERTIONPOINTID_MASK_SPECIAL = static_cast<LONG>(0xFFFF0000);
inline constexpr LONG CCM_INSERTIONPOINTID_ROOT_MENU = static_cast<LONG>(0x80000000);
inline constexpr LONG CCM_INSERTIONPOINTID_PRIMARY_TOP = static_cast<LONG>(0xA0000000);
inline constexpr LONG CCM_INSERTIONPOINTID_PRIMARY_NEW = static_cast<LONG>(0xA0000001);
inline constexpr LONG CCM_INSERTIONPOINTID_PRIMARY_TASK = static_cast<LONG>(0xA0000002);
inline constexpr LONG CCM_INSERTIONPOINTID_PRIMARY_VIEW = static_cast<LONG>(0xA0000003);
inline constexpr LONG CCM_INSERTIONPOINTID_3RDPARTY_NEW = static_cast<LONG>(0x90000001);
inline constexpr LONG CCM_INSERTIONPOINTID_3RDPARTY_TASK = static_cast<LONG>(0x90000002);
inline constexpr long CCM_INSERTIONALLOWED_TOP = 0x1;
inline constexpr long CCM_INSERTIONALLOWED_NEW = 0x2;
inline constexpr long CCM_INSERTIONALLOWED_TASK = 0x4;
inline constexpr long CCM_INSERTIONALLOWED_VIEW = 0x8;
inline constexpr LONG CCM_COMMANDID_MASK_RESERVED = static_cast<LONG>(0xFFFF0000);
inline constexpr LONG CCM_SPECIAL_SEPARATOR = 0x1;
inline constexpr LONG CCM_SPECIAL_SUBMENU = 0x2;
inline constexpr LONG CCM_SPECIAL_DEFAULT_ITEM = 0x4;
inline constexpr LONG CCM_SPECIAL_INSERTION_POINT = 0x8;
inline constexpr LONG CCM_SPECIAL_TESTONLY = 0x10;

// Control bar controls and toolbar buttons.
enum MMC_CONTROL_TYPE : UINT {
    TOOLBAR = 0,
    MENUBUTTON = 1,
    COMBOBOXBAR = 2,
};
inline constexpr BYTE TBSTATE_CHECKED = 0x01;
inline constexpr BYTE TBSTATE_PRESSED = 0x02;
inline constexpr BYTE TBSTATE_ENABLED = 0x04;
inline constexpr BYTE TBSTATE_HIDDEN = 0x08;
inline constexpr BYTE TBSTATE_INDETERMINATE = 0x10;
inline constexpr BYTE TBSTYLE_BUTTON = 0x00;
inline constexpr BYTE TBSTYLE_SEP = 0x01;
inline constexpr BYTE TBSTYLE_CHECK = 0x02;

// Icons of IMessageView::SetIcon (the system icon ids).
enum IconIdentifier : UINT {
    Icon_None = 0,
    Icon_Error = 32513,
    Icon_Question = 32514,
    Icon_Warning = 32515,
    Icon_Information = 32516,
    Icon_First = Icon_Error,
    Icon_Last = Icon_Information,
};

// Clipboard format names of the data objects.
inline constexpr const wchar_t* CCF_NODETYPE = L"CCF_NODETYPE";
inline constexpr const wchar_t* CCF_SZNODETYPE = L"CCF_SZNODETYPE";
inline constexpr const wchar_t* CCF_DISPLAY_NAME = L"CCF_DISPLAY_NAME";
inline constexpr const wchar_t* CCF_SNAPIN_CLASSID = L"CCF_SNAPIN_CLASSID";
inline constexpr const wchar_t* CCF_WINDOW_TITLE = L"CCF_WINDOW_TITLE";
inline constexpr const wchar_t* CCF_MMC_MULTISELECT_DATAOBJECT = L"CCF_MMC_MULTISELECT_DATAOBJECT";
inline constexpr const wchar_t* CCF_MULTI_SELECT_SNAPINS = L"CCF_MULTI_SELECT_SNAPINS";
inline constexpr const wchar_t* CCF_SNAPIN_PRELOADS = L"CCF_SNAPIN_PRELOADS";

inline constexpr HRESULT MMC_E_NOT_INITIALIZED = E_UNEXPECTED;

struct SCOPEDATAITEM {
    DWORD mask;
    LPOLESTR displayname;
    int nImage;
    int nOpenImage;
    UINT nState;
    int cChildren;
    LPARAM lParam;
    HSCOPEITEM relativeID;
    HSCOPEITEM ID;
};
using LPSCOPEDATAITEM = SCOPEDATAITEM*;

struct RESULTDATAITEM {
    DWORD mask;
    BOOL bScopeItem;
    HRESULTITEM itemID;
    int nIndex;
    int nCol;
    LPOLESTR str;
    int nImage;
    UINT nState;
    LPARAM lParam;
    int iIndent;
};
using LPRESULTDATAITEM = RESULTDATAITEM*;

struct CONTEXTMENUITEM {
    LPWSTR strName;
    LPWSTR strStatusBarText;
    LONG lCommandID;
    LONG lInsertionPointID;
    LONG fFlags;
    LONG fSpecialFlags;
};
using LPCONTEXTMENUITEM = CONTEXTMENUITEM*;

struct MMCBUTTON {
    int nBitmap;
    int idCommand;
    BYTE fsState;
    BYTE fsType;
    LPOLESTR lpButtonText;
    LPOLESTR lpTooltipText;
};
using LPMMCBUTTON = MMCBUTTON*;

struct MMC_VISIBLE_COLUMNS {
    INT nVisibleColumns;
    INT rgVisibleCols[1];
};

struct MMC_FILTERDATA {
    LPOLESTR pszText;
    INT cchTextMax;
    LONG lValue;
};

struct IConsole;
struct IComponent;
struct IHeaderCtrl;
struct IToolbar;
struct IImageList;
struct IConsoleVerb;
struct IContextMenuCallback;
struct IControlbar;
struct IExtendControlbar;
using LPCONSOLE = IConsole*;
using LPCOMPONENT = IComponent*;
using LPHEADERCTRL = IHeaderCtrl*;
using LPTOOLBAR = IToolbar*;
using LPIMAGELIST = IImageList*;
using LPCONSOLEVERB = IConsoleVerb*;
using LPCONTEXTMENUCALLBACK = IContextMenuCallback*;
using LPCONTROLBAR = IControlbar*;
using LPEXTENDCONTROLBAR = IExtendControlbar*;

// {955AB28A-5218-11D0-A985-00C04FD8D565}
inline constexpr IID IID_IComponentData = {
    0x955AB28A, 0x5218, 0x11D0, {0xA9, 0x85, 0x00, 0xC0, 0x4F, 0xD8, 0xD5, 0x65}};
// {43136EB2-D36C-11CF-ADBC-00AA00A80033}
inline constexpr IID IID_IComponent = {
    0x43136EB2, 0xD36C, 0x11CF, {0xAD, 0xBC, 0x00, 0xAA, 0x00, 0xA8, 0x00, 0x33}};
// {43136EB1-D36C-11CF-ADBC-00AA00A80033}
inline constexpr IID IID_IConsole = {
    0x43136EB1, 0xD36C, 0x11CF, {0xAD, 0xBC, 0x00, 0xAA, 0x00, 0xA8, 0x00, 0x33}};
// {103D842A-AA63-11D1-A7E1-00C04FD8D565}
inline constexpr IID IID_IConsole2 = {
    0x103D842A, 0xAA63, 0x11D1, {0xA7, 0xE1, 0x00, 0xC0, 0x4F, 0xD8, 0xD5, 0x65}};
// {43136EB3-D36C-11CF-ADBC-00AA00A80033}
inline constexpr IID IID_IHeaderCtrl = {
    0x43136EB3, 0xD36C, 0x11CF, {0xAD, 0xBC, 0x00, 0xAA, 0x00, 0xA8, 0x00, 0x33}};
// {9757ABB8-1B32-11D1-A7CE-00C04FD8D565}
inline constexpr IID IID_IHeaderCtrl2 = {
    0x9757ABB8, 0x1B32, 0x11D1, {0xA7, 0xCE, 0x00, 0xC0, 0x4F, 0xD8, 0xD5, 0x65}};
// {43136EB7-D36C-11CF-ADBC-00AA00A80033}
inline constexpr IID IID_IContextMenuCallback = {
    0x43136EB7, 0xD36C, 0x11CF, {0xAD, 0xBC, 0x00, 0xAA, 0x00, 0xA8, 0x00, 0x33}};
// {4F3B7A4F-CFAC-11CF-B8E3-00C04FD8D5B0}
inline constexpr IID IID_IExtendContextMenu = {
    0x4F3B7A4F, 0xCFAC, 0x11CF, {0xB8, 0xE3, 0x00, 0xC0, 0x4F, 0xD8, 0xD5, 0xB0}};
// {43136EB8-D36C-11CF-ADBC-00AA00A80033}
inline constexpr IID IID_IImageList = {
    0x43136EB8, 0xD36C, 0x11CF, {0xAD, 0xBC, 0x00, 0xAA, 0x00, 0xA8, 0x00, 0x33}};
// {31DA5FA0-E0EB-11CF-9F21-00AA003CA9F6}
inline constexpr IID IID_IResultData = {
    0x31DA5FA0, 0xE0EB, 0x11CF, {0x9F, 0x21, 0x00, 0xAA, 0x00, 0x3C, 0xA9, 0xF6}};
// {BEDEB620-F24D-11CF-8AFC-00AA003CA9F6}
inline constexpr IID IID_IConsoleNameSpace = {
    0xBEDEB620, 0xF24D, 0x11CF, {0x8A, 0xFC, 0x00, 0xAA, 0x00, 0x3C, 0xA9, 0xF6}};
// {255F18CC-65DB-11D1-A7DC-00C04FD8D565}
inline constexpr IID IID_IConsoleNameSpace2 = {
    0x255F18CC, 0x65DB, 0x11D1, {0xA7, 0xDC, 0x00, 0xC0, 0x4F, 0xD8, 0xD5, 0x65}};
// {69FB811E-6C1C-11D0-A2CB-00C04FD909DD}
inline constexpr IID IID_IControlbar = {
    0x69FB811E, 0x6C1C, 0x11D0, {0xA2, 0xCB, 0x00, 0xC0, 0x4F, 0xD9, 0x09, 0xDD}};
// {49506520-6F40-11D0-A98B-00C04FD8D565}
inline constexpr IID IID_IExtendControlbar = {
    0x49506520, 0x6F40, 0x11D0, {0xA9, 0x8B, 0x00, 0xC0, 0x4F, 0xD8, 0xD5, 0x65}};
// {43136EB9-D36C-11CF-ADBC-00AA00A80033}
inline constexpr IID IID_IToolbar = {
    0x43136EB9, 0xD36C, 0x11CF, {0xAD, 0xBC, 0x00, 0xAA, 0x00, 0xA8, 0x00, 0x33}};
// {E49F7A60-74AF-11D0-A286-00C04FD909DD}
inline constexpr IID IID_IConsoleVerb = {
    0xE49F7A60, 0x74AF, 0x11D0, {0xA2, 0x86, 0x00, 0xC0, 0x4F, 0xD9, 0x09, 0xDD}};
// {1245208C-A151-11D0-A7D7-00C04FD909DD}
inline constexpr IID IID_ISnapinAbout = {
    0x1245208C, 0xA151, 0x11D0, {0xA7, 0xD7, 0x00, 0xC0, 0x4F, 0xD9, 0x09, 0xDD}};
// {A6B15ACE-DF59-11D0-A7DD-00C04FD909DD}
inline constexpr IID IID_ISnapinHelp = {
    0xA6B15ACE, 0xDF59, 0x11D0, {0xA7, 0xDD, 0x00, 0xC0, 0x4F, 0xD9, 0x09, 0xDD}};
// {4861A010-20F9-11D2-A510-00C04FB6DD2C}
inline constexpr IID IID_ISnapinHelp2 = {
    0x4861A010, 0x20F9, 0x11D2, {0xA5, 0x10, 0x00, 0xC0, 0x4F, 0xB6, 0xDD, 0x2C}};
// {80F94174-FCCC-11D2-B991-00C04F8ECD78}
inline constexpr IID IID_IMessageView = {
    0x80F94174, 0xFCCC, 0x11D2, {0xB9, 0x91, 0x00, 0xC0, 0x4F, 0x8E, 0xCD, 0x78}};
// {80F94176-FCCC-11D2-B991-00C04F8ECD78}: the message view a result pane can show.
inline constexpr CLSID CLSID_MessageView = {
    0x80F94176, 0xFCCC, 0x11D2, {0xB9, 0x91, 0x00, 0xC0, 0x4F, 0x8E, 0xCD, 0x78}};

struct IComponentData : IUnknown {
    // Called once, after the snap-in's saved state is loaded; pUnknown gives IConsole2 and
    // IConsoleNameSpace2.
    virtual HRESULT Initialize(LPUNKNOWN pUnknown) noexcept = 0;
    // A new component for a view.
    virtual HRESULT CreateComponent(LPCOMPONENT* ppComponent) noexcept = 0;
    virtual HRESULT Notify(LPDATAOBJECT lpDataObject, MMC_NOTIFY_TYPE event, LPARAM arg,
                           LPARAM param) noexcept = 0;
    // The last call: the console is going.
    virtual HRESULT Destroy() noexcept = 0;
    virtual HRESULT QueryDataObject(MMC_COOKIE cookie, DATA_OBJECT_TYPES type,
                                    LPDATAOBJECT* ppDataObject) noexcept = 0;
    // Fills the text asked for (SDI_STR) of an item inserted with MMC_CALLBACK.
    virtual HRESULT GetDisplayInfo(SCOPEDATAITEM* pScopeDataItem) noexcept = 0;
    // S_OK when both stand for the same item.
    virtual HRESULT CompareObjects(LPDATAOBJECT lpDataObjectA,
                                   LPDATAOBJECT lpDataObjectB) noexcept = 0;

protected:
    ~IComponentData() = default;
};
PLATFORM_INTERFACE(IComponentData, IUnknown, IID_IComponentData);
using LPCOMPONENTDATA = IComponentData*;

struct IComponent : IUnknown {
    virtual HRESULT Initialize(LPCONSOLE lpConsole) noexcept = 0;
    virtual HRESULT Notify(LPDATAOBJECT lpDataObject, MMC_NOTIFY_TYPE event, LPARAM arg,
                           LPARAM param) noexcept = 0;
    virtual HRESULT Destroy(MMC_COOKIE cookie) noexcept = 0;
    virtual HRESULT QueryDataObject(MMC_COOKIE cookie, DATA_OBJECT_TYPES type,
                                    LPDATAOBJECT* ppDataObject) noexcept = 0;
    // What the result pane shows for the item: null (S_FALSE) for the list, a CLSID text for a
    // control; *ppViewType is task memory the console frees.
    virtual HRESULT GetResultViewType(MMC_COOKIE cookie, LPOLESTR* ppViewType,
                                      long* pViewOptions) noexcept = 0;
    virtual HRESULT GetDisplayInfo(RESULTDATAITEM* pResultDataItem) noexcept = 0;
    virtual HRESULT CompareObjects(LPDATAOBJECT lpDataObjectA,
                                   LPDATAOBJECT lpDataObjectB) noexcept = 0;

protected:
    ~IComponent() = default;
};
PLATFORM_INTERFACE(IComponent, IUnknown, IID_IComponent);

struct IConsole : IUnknown {
    virtual HRESULT SetHeader(LPHEADERCTRL pHeader) noexcept = 0;
    virtual HRESULT SetToolbar(LPTOOLBAR pToolbar) noexcept = 0;
    // The result pane's control (IUnknown) or list (gives IResultData); E_UNEXPECTED before
    // the view shows one.
    virtual HRESULT QueryResultView(LPUNKNOWN* pUnknown) noexcept = 0;
    virtual HRESULT QueryScopeImageList(LPIMAGELIST* ppImageList) noexcept = 0;
    virtual HRESULT QueryResultImageList(LPIMAGELIST* ppImageList) noexcept = 0;
    // Sends MMCN_VIEW_CHANGE (arg data, param hint) to the component of every view.
    virtual HRESULT UpdateAllViews(LPDATAOBJECT lpDataObject, LPARAM data,
                                   LONG_PTR hint) noexcept = 0;
    virtual HRESULT MessageBox(LPCWSTR lpszText, LPCWSTR lpszTitle, UINT fuStyle,
                               int* piRetval) noexcept = 0;
    virtual HRESULT QueryConsoleVerb(LPCONSOLEVERB* ppConsoleVerb) noexcept = 0;
    virtual HRESULT SelectScopeItem(HSCOPEITEM hScopeItem) noexcept = 0;
    virtual HRESULT GetMainWindow(HWND* phwnd) noexcept = 0;
    virtual HRESULT NewWindow(HSCOPEITEM hScopeItem, unsigned long lOptions) noexcept = 0;

protected:
    ~IConsole() = default;
};
PLATFORM_INTERFACE(IConsole, IUnknown, IID_IConsole);

struct IConsole2 : IConsole {
    virtual HRESULT Expand(HSCOPEITEM hItem, BOOL bExpand) noexcept = 0;
    virtual HRESULT IsTaskpadViewPreferred() noexcept = 0;
    // The text of the view's status bar (null clears it).
    virtual HRESULT SetStatusText(LPOLESTR pszStatusText) noexcept = 0;

protected:
    ~IConsole2() = default;
};
PLATFORM_INTERFACE(IConsole2, IConsole, IID_IConsole2);

struct IHeaderCtrl : IUnknown {
    virtual HRESULT InsertColumn(int nCol, LPCWSTR title, int nFormat, int nWidth) noexcept = 0;
    virtual HRESULT DeleteColumn(int nCol) noexcept = 0;
    virtual HRESULT SetColumnText(int nCol, LPCWSTR title) noexcept = 0;
    virtual HRESULT GetColumnText(int nCol, LPOLESTR* pText) noexcept = 0;
    virtual HRESULT SetColumnWidth(int nCol, int nWidth) noexcept = 0;
    virtual HRESULT GetColumnWidth(int nCol, int* pWidth) noexcept = 0;

protected:
    ~IHeaderCtrl() = default;
};
PLATFORM_INTERFACE(IHeaderCtrl, IUnknown, IID_IHeaderCtrl);

struct IHeaderCtrl2 : IHeaderCtrl {
    virtual HRESULT SetChangeTimeOut(unsigned long uTimeout) noexcept = 0;
    virtual HRESULT SetColumnFilter(UINT nColumn, DWORD dwType,
                                    MMC_FILTERDATA* pFilterData) noexcept = 0;
    virtual HRESULT GetColumnFilter(UINT nColumn, LPDWORD pdwType,
                                    MMC_FILTERDATA* pFilterData) noexcept = 0;

protected:
    ~IHeaderCtrl2() = default;
};
PLATFORM_INTERFACE(IHeaderCtrl2, IHeaderCtrl, IID_IHeaderCtrl2);

struct IContextMenuCallback : IUnknown {
    // Adds an item at its insertion point; E_INVALIDARG for a null item or an unknown point.
    virtual HRESULT AddItem(CONTEXTMENUITEM* pItem) noexcept = 0;

protected:
    ~IContextMenuCallback() = default;
};
PLATFORM_INTERFACE(IContextMenuCallback, IUnknown, IID_IContextMenuCallback);

struct IExtendContextMenu : IUnknown {
    // Adds items where *pInsertionAllowed lets it (CCM_INSERTIONALLOWED_* bits).
    virtual HRESULT AddMenuItems(LPDATAOBJECT piDataObject, LPCONTEXTMENUCALLBACK piCallback,
                                 long* pInsertionAllowed) noexcept = 0;
    virtual HRESULT Command(long lCommandID, LPDATAOBJECT piDataObject) noexcept = 0;

protected:
    ~IExtendContextMenu() = default;
};
PLATFORM_INTERFACE(IExtendContextMenu, IUnknown, IID_IExtendContextMenu);

struct IImageList : IUnknown {
    virtual HRESULT ImageListSetIcon(LONG_PTR* pIcon, long nLoc) noexcept = 0;
    // Adds the images of a strip (small and large bitmaps) from index nStartLoc.
    virtual HRESULT ImageListSetStrip(LONG_PTR* pBMapSm, LONG_PTR* pBMapLg, long nStartLoc,
                                      COLORREF cMask) noexcept = 0;

protected:
    ~IImageList() = default;
};
PLATFORM_INTERFACE(IImageList, IUnknown, IID_IImageList);

struct IResultData : IUnknown {
    // Appends an item; its itemID comes back. E_INVALIDARG for null.
    virtual HRESULT InsertItem(LPRESULTDATAITEM item) noexcept = 0;
    virtual HRESULT DeleteItem(HRESULTITEM itemID, int nCol) noexcept = 0;
    // The first item with lParam; E_FAIL and 0 when there is none.
    virtual HRESULT FindItemByLParam(LPARAM lParam, HRESULTITEM* pItemID) noexcept = 0;
    virtual HRESULT DeleteAllRsltItems() noexcept = 0;
    virtual HRESULT SetItem(LPRESULTDATAITEM item) noexcept = 0;
    virtual HRESULT GetItem(LPRESULTDATAITEM item) noexcept = 0;
    // The next item after nIndex (-1: from the start) with the nState bits; nIndex -1 at the end.
    virtual HRESULT GetNextItem(LPRESULTDATAITEM item) noexcept = 0;
    virtual HRESULT ModifyItemState(int nIndex, HRESULTITEM itemID, UINT uAdd,
                                    UINT uRemove) noexcept = 0;
    virtual HRESULT ModifyViewStyle(MMC_RESULT_VIEW_STYLE add,
                                    MMC_RESULT_VIEW_STYLE remove) noexcept = 0;
    virtual HRESULT SetViewMode(long lViewMode) noexcept = 0;
    virtual HRESULT GetViewMode(long* lViewMode) noexcept = 0;
    virtual HRESULT UpdateItem(HRESULTITEM itemID) noexcept = 0;
    // Sorts by a column through the component's IResultDataCompare, or by the column text.
    virtual HRESULT Sort(int nColumn, DWORD dwSortOptions, LPARAM lUserParam) noexcept = 0;
    virtual HRESULT SetDescBarText(LPOLESTR DescText) noexcept = 0;
    virtual HRESULT SetItemCount(int nItemCount, DWORD dwOptions) noexcept = 0;

protected:
    ~IResultData() = default;
};
PLATFORM_INTERFACE(IResultData, IUnknown, IID_IResultData);

struct IConsoleNameSpace : IUnknown {
    // Inserts an item under (or beside) relativeID; item->ID receives its handle.
    virtual HRESULT InsertItem(LPSCOPEDATAITEM item) noexcept = 0;
    // Deletes the item's children, and the item itself when fDeleteThis.
    virtual HRESULT DeleteItem(HSCOPEITEM hItem, long fDeleteThis) noexcept = 0;
    virtual HRESULT SetItem(LPSCOPEDATAITEM item) noexcept = 0;
    virtual HRESULT GetItem(LPSCOPEDATAITEM item) noexcept = 0;
    // The first child: *pItemChild 0 and S_OK when there is none.
    virtual HRESULT GetChildItem(HSCOPEITEM item, HSCOPEITEM* pItemChild,
                                 MMC_COOKIE* pCookie) noexcept = 0;
    virtual HRESULT GetNextItem(HSCOPEITEM item, HSCOPEITEM* pItemNext,
                                MMC_COOKIE* pCookie) noexcept = 0;
    virtual HRESULT GetParentItem(HSCOPEITEM item, HSCOPEITEM* pItemParent,
                                  MMC_COOKIE* pCookie) noexcept = 0;

protected:
    ~IConsoleNameSpace() = default;
};
PLATFORM_INTERFACE(IConsoleNameSpace, IUnknown, IID_IConsoleNameSpace);

struct IConsoleNameSpace2 : IConsoleNameSpace {
    // Expands the item without showing it (MMCN_EXPAND once).
    virtual HRESULT Expand(HSCOPEITEM hItem) noexcept = 0;
    virtual HRESULT AddExtension(HSCOPEITEM hItem, LPCLSID lpClsid) noexcept = 0;

protected:
    ~IConsoleNameSpace2() = default;
};
PLATFORM_INTERFACE(IConsoleNameSpace2, IConsoleNameSpace, IID_IConsoleNameSpace2);

struct IControlbar : IUnknown {
    // A new control of the type (a toolbar) for the extension; *ppUnknown gives IToolbar.
    virtual HRESULT Create(MMC_CONTROL_TYPE nType, LPEXTENDCONTROLBAR pExtendControlbar,
                           LPUNKNOWN* ppUnknown) noexcept = 0;
    virtual HRESULT Attach(MMC_CONTROL_TYPE nType, LPUNKNOWN lpUnknown) noexcept = 0;
    virtual HRESULT Detach(LPUNKNOWN lpUnknown) noexcept = 0;

protected:
    ~IControlbar() = default;
};
PLATFORM_INTERFACE(IControlbar, IUnknown, IID_IControlbar);

struct IExtendControlbar : IUnknown {
    // The view's control bar (null as the view lets go of the component).
    virtual HRESULT SetControlbar(LPCONTROLBAR pControlbar) noexcept = 0;
    // MMCN_SELECT (arg: LOWORD scope, HIWORD select; param: data object) and MMCN_BTN_CLICK
    // (arg: data object; param: command id).
    virtual HRESULT ControlbarNotify(MMC_NOTIFY_TYPE event, LPARAM arg, LPARAM param) noexcept = 0;

protected:
    ~IExtendControlbar() = default;
};
PLATFORM_INTERFACE(IExtendControlbar, IUnknown, IID_IExtendControlbar);

struct IToolbar : IUnknown {
    virtual HRESULT AddBitmap(int nImages, HBITMAP hbmp, int cxSize, int cySize,
                              COLORREF crMask) noexcept = 0;
    virtual HRESULT AddButtons(int nButtons, LPMMCBUTTON lpButtons) noexcept = 0;
    virtual HRESULT InsertButton(int nIndex, LPMMCBUTTON lpButton) noexcept = 0;
    virtual HRESULT DeleteButton(int nIndex) noexcept = 0;
    // E_INVALIDARG for a command no button has.
    virtual HRESULT GetButtonState(int idCommand, MMC_BUTTON_STATE nState,
                                   BOOL* pState) noexcept = 0;
    virtual HRESULT SetButtonState(int idCommand, MMC_BUTTON_STATE nState,
                                   BOOL bState) noexcept = 0;

protected:
    ~IToolbar() = default;
};
PLATFORM_INTERFACE(IToolbar, IUnknown, IID_IToolbar);

struct IConsoleVerb : IUnknown {
    virtual HRESULT GetVerbState(MMC_CONSOLE_VERB eCmdID, MMC_BUTTON_STATE nState,
                                 BOOL* pState) noexcept = 0;
    virtual HRESULT SetVerbState(MMC_CONSOLE_VERB eCmdID, MMC_BUTTON_STATE nState,
                                 BOOL bState) noexcept = 0;
    virtual HRESULT SetDefaultVerb(MMC_CONSOLE_VERB eCmdID) noexcept = 0;
    virtual HRESULT GetDefaultVerb(MMC_CONSOLE_VERB* peCmdID) noexcept = 0;

protected:
    ~IConsoleVerb() = default;
};
PLATFORM_INTERFACE(IConsoleVerb, IUnknown, IID_IConsoleVerb);

struct ISnapinAbout : IUnknown {
    virtual HRESULT GetSnapinDescription(LPOLESTR* lpDescription) noexcept = 0;
    virtual HRESULT GetProvider(LPOLESTR* lpName) noexcept = 0;
    virtual HRESULT GetSnapinVersion(LPOLESTR* lpVersion) noexcept = 0;
    virtual HRESULT GetSnapinImage(HICON* hAppIcon) noexcept = 0;
    virtual HRESULT GetStaticFolderImage(HBITMAP* hSmallImage, HBITMAP* hSmallImageOpen,
                                         HBITMAP* hLargeImage, COLORREF* cMask) noexcept = 0;

protected:
    ~ISnapinAbout() = default;
};
PLATFORM_INTERFACE(ISnapinAbout, IUnknown, IID_ISnapinAbout);

struct ISnapinHelp : IUnknown {
    // The snap-in's help file (task memory the console frees).
    virtual HRESULT GetHelpTopic(LPOLESTR* lpCompiledHelpFile) noexcept = 0;

protected:
    ~ISnapinHelp() = default;
};
PLATFORM_INTERFACE(ISnapinHelp, IUnknown, IID_ISnapinHelp);

struct ISnapinHelp2 : ISnapinHelp {
    // Further help files, separated by ';' (task memory the console frees).
    virtual HRESULT GetLinkedTopics(LPOLESTR* lpCompiledHelpFiles) noexcept = 0;

protected:
    ~ISnapinHelp2() = default;
};
PLATFORM_INTERFACE(ISnapinHelp2, ISnapinHelp, IID_ISnapinHelp2);

struct IMessageView : IUnknown {
    virtual HRESULT SetTitleText(LPCOLESTR pszTitleText) noexcept = 0;
    virtual HRESULT SetBodyText(LPCOLESTR pszBodyText) noexcept = 0;
    // E_INVALIDARG for an icon outside Icon_None and Icon_First..Icon_Last.
    virtual HRESULT SetIcon(IconIdentifier id) noexcept = 0;
    virtual HRESULT Clear() noexcept = 0;

protected:
    ~IMessageView() = default;
};
PLATFORM_INTERFACE(IMessageView, IUnknown, IID_IMessageView);

struct HPALETTE__;
using HPALETTE = HPALETTE__*;

// IPropertySheetProvider::CreatePropertySheet options.
inline constexpr DWORD MMC_PSO_NOAPPLYNOW = 0x00000001;
inline constexpr DWORD MMC_PSO_HASHELP = 0x00000002;
inline constexpr DWORD MMC_PSO_NEWWIZARDTYPE = 0x00000004;
inline constexpr DWORD MMC_PSO_NO_PROPTITLE = 0x00000008;

// {85DE64DD-EF21-11CF-A285-00C04FD8DBE6}
inline constexpr IID IID_IPropertySheetCallback = {
    0x85DE64DD, 0xEF21, 0x11CF, {0xA2, 0x85, 0x00, 0xC0, 0x4F, 0xD8, 0xDB, 0xE6}};
// {85DE64DE-EF21-11CF-A285-00C04FD8DBE6}
inline constexpr IID IID_IPropertySheetProvider = {
    0x85DE64DE, 0xEF21, 0x11CF, {0xA2, 0x85, 0x00, 0xC0, 0x4F, 0xD8, 0xDB, 0xE6}};
// {85DE64DC-EF21-11CF-A285-00C04FD8DBE6}
inline constexpr IID IID_IExtendPropertySheet = {
    0x85DE64DC, 0xEF21, 0x11CF, {0xA2, 0x85, 0x00, 0xC0, 0x4F, 0xD8, 0xDB, 0xE6}};
// {B7A87232-4A51-11D1-A7EA-00C04FD909DD}
inline constexpr IID IID_IExtendPropertySheet2 = {
    0xB7A87232, 0x4A51, 0x11D1, {0xA7, 0xEA, 0x00, 0xC0, 0x4F, 0xD9, 0x09, 0xDD}};

struct IPropertySheetCallback : IUnknown {
    virtual HRESULT AddPage(HPROPSHEETPAGE hPage) noexcept = 0;
    virtual HRESULT RemovePage(HPROPSHEETPAGE hPage) noexcept = 0;

protected:
    ~IPropertySheetCallback() = default;
};
PLATFORM_INTERFACE(IPropertySheetCallback, IUnknown, IID_IPropertySheetCallback);

struct IPropertySheetProvider : IUnknown {
    // type: TRUE for a property sheet, FALSE for a wizard. E_UNEXPECTED while another is
    // being built.
    virtual HRESULT CreatePropertySheet(LPCWSTR title, BOOLEAN type, MMC_COOKIE cookie,
                                        LPDATAOBJECT pIDataObjectm, DWORD dwOptions) noexcept = 0;
    // S_OK (and the sheet brought to the front) when a sheet for the cookie is open, S_FALSE
    // otherwise.
    virtual HRESULT FindPropertySheet(MMC_COOKIE cookie, LPCOMPONENT lpComponent,
                                      LPDATAOBJECT lpDataObject) noexcept = 0;
    // Asks lpUnknown (IExtendPropertySheet) for its pages; with bCreateHandle they get a
    // notify handle that reaches lpUnknown on the UI thread (MMCN_PROPERTY_CHANGE).
    virtual HRESULT AddPrimaryPages(LPUNKNOWN lpUnknown, BOOL bCreateHandle, HWND hNotifyWindow,
                                    BOOL bScopePane) noexcept = 0;
    virtual HRESULT AddExtensionPages() noexcept = 0;
    // A property sheet is shown modeless over window; a wizard runs modal.
    virtual HRESULT Show(LONG_PTR window, int page) noexcept = 0;

protected:
    ~IPropertySheetProvider() = default;
};
PLATFORM_INTERFACE(IPropertySheetProvider, IUnknown, IID_IPropertySheetProvider);

struct IExtendPropertySheet : IUnknown {
    virtual HRESULT CreatePropertyPages(LPPROPERTYSHEETCALLBACK lpProvider, LONG_PTR handle,
                                        LPDATAOBJECT lpIDataObject) noexcept = 0;
    virtual HRESULT QueryPagesFor(LPDATAOBJECT lpDataObject) noexcept = 0;

protected:
    ~IExtendPropertySheet() = default;
};
PLATFORM_INTERFACE(IExtendPropertySheet, IUnknown, IID_IExtendPropertySheet);

struct IExtendPropertySheet2 : IExtendPropertySheet {
    virtual HRESULT GetWatermarks(LPDATAOBJECT lpIDataObject, HBITMAP* lphWatermark,
                                  HBITMAP* lphHeader, HPALETTE* lphPalette,
                                  BOOL* bStretch) noexcept = 0;

protected:
    ~IExtendPropertySheet2() = default;
};
PLATFORM_INTERFACE(IExtendPropertySheet2, IExtendPropertySheet, IID_IExtendPropertySheet2);

// Posts MMCN_PROPERTY_CHANGE (param) to the handle's owner, delivered on the console's UI
// thread; callable from any thread. E_INVALIDARG for a handle that is not live.
extern "C" HRESULT MMCPropertyChangeNotify(LONG_PTR lNotifyHandle, LPARAM param) noexcept;
// Frees a notify handle; notifications already posted still arrive.
extern "C" HRESULT MMCFreeNotifyHandle(LONG_PTR lNotifyHandle) noexcept;

// Sent to an MDI client: WM_MDIACTIVATE brings the child in wParam to the front;
// WM_MDIGETACTIVE gives the active child, and in *(BOOL*)lParam (when given) whether it is
// maximized.
inline constexpr UINT WM_MDIACTIVATE = 0x0222;
inline constexpr UINT WM_MDIGETACTIVE = 0x0229;

// Shows a help topic in the console's help viewer through this process's main frame:
// E_UNEXPECTED without one, E_FAIL when the viewer does not open it.
extern "C" HRESULT MMCPropertyHelp(LPOLESTR pszHelpTopic) noexcept;
