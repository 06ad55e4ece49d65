// The state behind ConsoleHost and ConsoleView, and the COM objects the snap-in reaches.
#pragma once

#include "sheet_provider.h"

#include "ole/ole_control.h"

#include "com/owners.h"
#include "com/ref_counted.h"
#include "controls/image_list.h"
#include "mmc/console_host.h"
#include "mmc/mmc.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace platform::mmc {

class HostState;
class ViewState;

struct ScopeNode {
    HSCOPEITEM id = 0;
    HSCOPEITEM parent = 0;
    std::vector<HSCOPEITEM> children;
    bool callback_name = false;
    std::wstring name;
    int image = 0;
    int open_image = 0;
    UINT state = 0;
    int children_count = 0;
    LPARAM cookie = 0;
    bool expanded_once = false;
};

struct ResultColumn {
    std::wstring title;
    int format = LVCFMT_LEFT;
    int width = 0;
    bool operator==(const ResultColumn&) const = default;
};

struct ResultRow {
    HRESULTITEM id = 0;
    bool callback_text = false;
    std::wstring text;
    int image = 0;
    UINT state = 0;
    LPARAM param = 0;
    // A child of the selected scope item listed in its pane (param is its cookie); 0 for the
    // snap-in's own items.
    HSCOPEITEM scope = 0;
};

struct ToolbarButton {
    int bitmap = 0;
    int command = 0;
    BYTE state = 0;
    BYTE type = 0;
    std::wstring text;
    std::wstring tooltip;
};

// A toolbar the snap-in made through the control bar.
class Toolbar final : public RefCounted<IToolbar> {
public:
    explicit Toolbar(IExtendControlbar* owner) : owner_(owner) {}
    ~Toolbar() override;
    Toolbar(const Toolbar&) = delete;
    Toolbar& operator=(const Toolbar&) = delete;
    HRESULT AddBitmap(int nImages, HBITMAP hbmp, int cxSize, int cySize,
                      COLORREF crMask) noexcept override;
    HRESULT AddButtons(int nButtons, LPMMCBUTTON lpButtons) noexcept override;
    HRESULT InsertButton(int nIndex, LPMMCBUTTON lpButton) noexcept override;
    HRESULT DeleteButton(int nIndex) noexcept override;
    HRESULT GetButtonState(int idCommand, MMC_BUTTON_STATE nState, BOOL* pState) noexcept override;
    HRESULT SetButtonState(int idCommand, MMC_BUTTON_STATE nState, BOOL bState) noexcept override;

    ToolbarButton* Find(int command);
    const std::vector<ToolbarButton>& Buttons() const { return buttons_; }
    int Images() const { return images_; }
    // The buttons' images from the bitmaps added, in order (null before the first).
    HIMAGELIST ImageList() const { return image_list_; }
    // The extension that made it (not counted; the view holds the component).
    IExtendControlbar* Owner() const { return owner_; }

private:
    IExtendControlbar* owner_;
    std::vector<ToolbarButton> buttons_;
    int images_ = 0;
    HIMAGELIST image_list_ = nullptr;
};

// The control bar of one view.
class Controlbar final : public RefCounted<IControlbar> {
public:
    explicit Controlbar(ViewState* view) : view_(view) {}
    HRESULT Create(MMC_CONTROL_TYPE nType, LPEXTENDCONTROLBAR pExtendControlbar,
                   LPUNKNOWN* ppUnknown) noexcept override;
    HRESULT Attach(MMC_CONTROL_TYPE nType, LPUNKNOWN lpUnknown) noexcept override;
    HRESULT Detach(LPUNKNOWN lpUnknown) noexcept override;

    void Disconnect() { view_ = nullptr; }
    const std::vector<com_ptr<Toolbar>>& Attached() const { return attached_; }
    void Clear();

private:
    Toolbar* Own(IUnknown* unknown) const;

    ViewState* view_;
    std::vector<com_ptr<Toolbar>> created_;
    std::vector<com_ptr<Toolbar>> attached_;
};

// The verbs of one view.
class ConsoleVerb final : public RefCounted<IConsoleVerb> {
public:
    HRESULT GetVerbState(MMC_CONSOLE_VERB eCmdID, MMC_BUTTON_STATE nState,
                         BOOL* pState) noexcept override;
    HRESULT SetVerbState(MMC_CONSOLE_VERB eCmdID, MMC_BUTTON_STATE nState,
                         BOOL bState) noexcept override;
    HRESULT SetDefaultVerb(MMC_CONSOLE_VERB eCmdID) noexcept override;
    HRESULT GetDefaultVerb(MMC_CONSOLE_VERB* peCmdID) noexcept override;

    // Every verb disabled and shown, no default verb.
    void Reset();
    bool State(MMC_CONSOLE_VERB verb, MMC_BUTTON_STATE state) const;
    MMC_CONSOLE_VERB Default() const { return default_; }

private:
    static int Index(MMC_CONSOLE_VERB verb);
    UINT states_[9] = {};
    MMC_CONSOLE_VERB default_ = MMC_VERB_NONE;
};

// Collects the items of one context menu.
class MenuCallback final : public RefCounted<IContextMenuCallback> {
public:
    explicit MenuCallback(long allowed) : allowed_(allowed) {}
    HRESULT AddItem(CONTEXTMENUITEM* pItem) noexcept override;
    std::vector<MenuEntry> Take() { return std::move(entries_); }

private:
    long allowed_;
    std::vector<MenuEntry> entries_;
};

// The message view a result pane shows for CLSID_MessageView: its icon, title and body, drawn
// in a window of its own while the pane shows it.
class MessageView final : public RefCounted<IMessageView> {
public:
    MessageView() = default;
    ~MessageView() override;
    MessageView(const MessageView&) = delete;
    MessageView& operator=(const MessageView&) = delete;
    HRESULT SetTitleText(LPCOLESTR pszTitleText) noexcept override;
    HRESULT SetBodyText(LPCOLESTR pszBodyText) noexcept override;
    HRESULT SetIcon(IconIdentifier id) noexcept override;
    HRESULT Clear() noexcept override;

    // Makes the view's window filling parent's client area; does nothing when it has one.
    void Open(HWND parent);
    // Destroys the view's window; the texts stay.
    void Close();
    HWND Window() const { return window_; }

    std::wstring title;
    std::wstring body;
    IconIdentifier icon = Icon_None;

private:
    static LRESULT Procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept;
    void Paint(HWND window);
    void Changed();

    HWND window_ = nullptr;
};

// Images the snap-in hands over, kept in the small-icon image list the tree or the list draws
// from; the snap-in's numbers map to the list's, and a number given again replaces its image.
class ImageList final : public RefCounted<IImageList> {
public:
    ImageList();
    ~ImageList() override;
    ImageList(const ImageList&) = delete;
    ImageList& operator=(const ImageList&) = delete;
    HRESULT ImageListSetIcon(LONG_PTR* pIcon, long nLoc) noexcept override;
    HRESULT ImageListSetStrip(LONG_PTR* pBMapSm, LONG_PTR* pBMapLg, long nStartLoc,
                              COLORREF cMask) noexcept override;
    // The image list's index of the snap-in's image number; I_IMAGENONE for one it never gave.
    int Index(int image) const;
    HIMAGELIST Handle() const { return list_; }
    int images = 0;

private:
    void Forget(long image);

    HIMAGELIST list_ = nullptr;
    std::map<long, int> index_;
};

// The site of a control activated in place: client, in-place and control site, and the
// ambient properties through IDispatch.
class ControlSite final
    : public RefCounted<IOleClientSite, IOleInPlaceSite, IOleControlSite, IDispatch> {
public:
    ControlSite(ViewState* view, HWND window) : view_(view), window_(window) {}
    void Disconnect() { view_ = nullptr; }

    HRESULT SaveObject() noexcept override { return S_OK; }
    HRESULT GetMoniker(DWORD, DWORD, IMoniker** ppmk) noexcept override;
    HRESULT GetContainer(IOleContainer** ppContainer) noexcept override;
    HRESULT ShowObject() noexcept override { return S_OK; }
    HRESULT OnShowWindow(BOOL) noexcept override { return S_OK; }
    HRESULT RequestNewObjectLayout() noexcept override { return E_NOTIMPL; }

    HRESULT GetWindow(HWND* phwnd) noexcept override;
    HRESULT ContextSensitiveHelp(BOOL) noexcept override { return S_OK; }
    HRESULT CanInPlaceActivate() noexcept override { return S_OK; }
    HRESULT OnInPlaceActivate() noexcept override;
    HRESULT OnUIActivate() noexcept override { return S_OK; }
    HRESULT GetWindowContext(IOleInPlaceFrame** ppFrame, IOleInPlaceUIWindow** ppDoc,
                             LPRECT lprcPosRect, LPRECT lprcClipRect,
                             LPOLEINPLACEFRAMEINFO lpFrameInfo) noexcept override;
    HRESULT Scroll(SIZE) noexcept override { return S_OK; }
    HRESULT OnUIDeactivate(BOOL) noexcept override { return S_OK; }
    HRESULT OnInPlaceDeactivate() noexcept override;
    HRESULT DiscardUndoState() noexcept override { return S_OK; }
    HRESULT DeactivateAndUndo() noexcept override { return S_OK; }
    HRESULT OnPosRectChange(LPCRECT) noexcept override { return S_OK; }

    HRESULT OnControlInfoChanged() noexcept override { return S_OK; }
    HRESULT LockInPlaceActive(BOOL) noexcept override { return S_OK; }
    HRESULT GetExtendedControl(IDispatch** ppDisp) noexcept override;
    HRESULT TransformCoords(POINTL*, POINTF*, DWORD) noexcept override { return E_NOTIMPL; }
    HRESULT TranslateAccelerator(MSG* pMsg, DWORD grfModifiers) noexcept override;
    HRESULT OnFocus(BOOL) noexcept override { return S_OK; }
    HRESULT ShowPropertyFrame() noexcept override { return E_NOTIMPL; }

    HRESULT GetTypeInfoCount(UINT* pctinfo) noexcept override;
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo** ppTInfo) noexcept override;
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) noexcept override;
    HRESULT Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags,
                   DISPPARAMS* pDispParams, VARIANT* pVarResult, EXCEPINFO* pExcepInfo,
                   UINT* puArgErr) noexcept override;

    bool in_place_active = false;

private:
    ViewState* view_;
    HWND window_;
};

// The console a snap-in object holds: IConsole2 with the namespace, and for a view's
// component the result list, its header and its image list. Calls after the host has gone
// give E_UNEXPECTED.
class ConsoleObject final
    : public RefCounted<IConsole2, IConsoleNameSpace2, IResultData, IHeaderCtrl2, IImageList> {
public:
    ConsoleObject(HostState* host, ViewState* view) : host_(host), view_(view) {}
    // The console's property-sheet provider is reached through it too.
    HRESULT QueryInterface(REFIID riid, void** object) noexcept override;
    void Disconnect() {
        host_ = nullptr;
        view_ = nullptr;
    }

    // IConsole2
    HRESULT SetHeader(LPHEADERCTRL) noexcept override;
    HRESULT SetToolbar(LPTOOLBAR) noexcept override;
    HRESULT QueryResultView(LPUNKNOWN* pUnknown) noexcept override;
    HRESULT QueryScopeImageList(LPIMAGELIST* ppImageList) noexcept override;
    HRESULT QueryResultImageList(LPIMAGELIST* ppImageList) noexcept override;
    HRESULT UpdateAllViews(LPDATAOBJECT lpDataObject, LPARAM data, LONG_PTR hint) noexcept override;
    HRESULT MessageBox(LPCWSTR lpszText, LPCWSTR lpszTitle, UINT fuStyle,
                       int* piRetval) noexcept override;
    HRESULT QueryConsoleVerb(LPCONSOLEVERB* ppConsoleVerb) noexcept override;
    HRESULT SelectScopeItem(HSCOPEITEM hScopeItem) noexcept override;
    HRESULT GetMainWindow(HWND* phwnd) noexcept override;
    HRESULT NewWindow(HSCOPEITEM, unsigned long) noexcept override { return E_NOTIMPL; }
    HRESULT Expand(HSCOPEITEM hItem, BOOL bExpand) noexcept override;
    HRESULT IsTaskpadViewPreferred() noexcept override { return S_FALSE; }
    HRESULT SetStatusText(LPOLESTR pszStatusText) noexcept override;

    // IConsoleNameSpace2
    HRESULT InsertItem(LPSCOPEDATAITEM item) noexcept override;
    HRESULT DeleteItem(HSCOPEITEM hItem, long fDeleteThis) noexcept override;
    HRESULT SetItem(LPSCOPEDATAITEM item) noexcept override;
    HRESULT GetItem(LPSCOPEDATAITEM item) noexcept override;
    HRESULT GetChildItem(HSCOPEITEM item, HSCOPEITEM* pItemChild,
                         MMC_COOKIE* pCookie) noexcept override;
    HRESULT GetNextItem(HSCOPEITEM item, HSCOPEITEM* pItemNext,
                        MMC_COOKIE* pCookie) noexcept override;
    HRESULT GetParentItem(HSCOPEITEM item, HSCOPEITEM* pItemParent,
                          MMC_COOKIE* pCookie) noexcept override;
    HRESULT Expand(HSCOPEITEM hItem) noexcept override;
    HRESULT AddExtension(HSCOPEITEM, LPCLSID) noexcept override { return E_NOTIMPL; }

    // IResultData
    HRESULT InsertItem(LPRESULTDATAITEM item) noexcept override;
    HRESULT DeleteItem(HRESULTITEM itemID, int nCol) noexcept override;
    HRESULT FindItemByLParam(LPARAM lParam, HRESULTITEM* pItemID) noexcept override;
    HRESULT DeleteAllRsltItems() noexcept override;
    HRESULT SetItem(LPRESULTDATAITEM item) noexcept override;
    HRESULT GetItem(LPRESULTDATAITEM item) noexcept override;
    HRESULT GetNextItem(LPRESULTDATAITEM item) noexcept override;
    HRESULT ModifyItemState(int nIndex, HRESULTITEM itemID, UINT uAdd,
                            UINT uRemove) noexcept override;
    HRESULT ModifyViewStyle(MMC_RESULT_VIEW_STYLE add,
                            MMC_RESULT_VIEW_STYLE remove) noexcept override;
    HRESULT SetViewMode(long lViewMode) noexcept override;
    HRESULT GetViewMode(long* lViewMode) noexcept override;
    HRESULT UpdateItem(HRESULTITEM itemID) noexcept override;
    HRESULT Sort(int nColumn, DWORD dwSortOptions, LPARAM lUserParam) noexcept override;
    HRESULT SetDescBarText(LPOLESTR DescText) noexcept override;
    HRESULT SetItemCount(int nItemCount, DWORD dwOptions) noexcept override;

    // IHeaderCtrl2
    HRESULT InsertColumn(int nCol, LPCWSTR title, int nFormat, int nWidth) noexcept override;
    HRESULT DeleteColumn(int nCol) noexcept override;
    HRESULT SetColumnText(int nCol, LPCWSTR title) noexcept override;
    HRESULT GetColumnText(int nCol, LPOLESTR* pText) noexcept override;
    HRESULT SetColumnWidth(int nCol, int nWidth) noexcept override;
    HRESULT GetColumnWidth(int nCol, int* pWidth) noexcept override;
    HRESULT SetChangeTimeOut(unsigned long) noexcept override { return S_OK; }
    HRESULT SetColumnFilter(UINT, DWORD, MMC_FILTERDATA*) noexcept override { return E_NOTIMPL; }
    HRESULT GetColumnFilter(UINT, LPDWORD, MMC_FILTERDATA*) noexcept override { return E_NOTIMPL; }

    // IImageList
    HRESULT ImageListSetIcon(LONG_PTR* pIcon, long nLoc) noexcept override;
    HRESULT ImageListSetStrip(LONG_PTR* pBMapSm, LONG_PTR* pBMapLg, long nStartLoc,
                              COLORREF cMask) noexcept override;

private:
    ViewState* TargetView() const;
    // The frame's tree and lists follow a change; hr is passed through.
    HRESULT Changed(HRESULT hr = S_OK) const;

    HostState* host_;
    ViewState* view_;
};

class ViewState {
public:
    ViewState(HostState* host, HWND window);
    ~ViewState();

    HRESULT Start();
    void Shutdown();

    HRESULT Select(HSCOPEITEM item);
    // A snap-in's selection (IConsole::SelectScopeItem): of the item already selected it shows
    // the item's result pane anew, asking again for its view.
    HRESULT SelectFromSnapIn(HSCOPEITEM item);
    HRESULT Expand(HSCOPEITEM item, bool expand);
    HRESULT SelectResultItem(int index);
    HRESULT SelectControl();
    HRESULT InvokeVerb(MMC_CONSOLE_VERB verb, LPCWSTR new_name);
    HRESULT DoubleClick();
    // The properties verb over object: the focused item's sheet, or the one already open for
    // it brought to the front; S_FALSE when the item has no pages.
    HRESULT ShowProperties(IDataObject* object);
    HRESULT ContextMenu(MenuTarget target, std::vector<MenuEntry>* entries);
    HRESULT RunMenuCommand(LONG command_id);
    HRESULT ClickToolbarButton(int command_id);
    bool TranslateAccelerator(MSG* msg);
    // The console's own keys (F5: the refresh verb; Ctrl+O and Ctrl+S: open and save); true
    // when one was used.
    bool ConsoleKey(const MSG& msg);
    // The selected item or one under it goes: the selection moves to item.
    void LeaveSubtree(HSCOPEITEM removed, HSCOPEITEM fallback);
    void ViewChange(LPDATAOBJECT data_object, LPARAM data, LONG_PTR hint);

    std::wstring DumpScopeTree() const;
    std::wstring DumpResultPane() const;
    std::wstring DumpControlbar() const;
    std::wstring ResultText(const ResultRow& row, int column) const;
    // The selected scope item's child at index of its children joins the list it shows, after
    // the scope rows before it; one that goes leaves it.
    void AddScopeRow(HSCOPEITEM child, std::size_t index);
    void RemoveScopeRow(HSCOPEITEM child);

    HostState* host;
    HWND window;
    com_ptr<IComponent> component;
    com_ptr<ConsoleObject> console;
    com_ptr<ConsoleVerb> verbs;
    com_ptr<Controlbar> controlbar;
    com_ptr<ImageList> result_images;
    HSCOPEITEM selection = 0;
    enum class Focus { Scope, Result, Control } focus = Focus::Scope;
    int result_selection = -1;
    std::map<HSCOPEITEM, bool> open;
    ResultPaneKind kind = ResultPaneKind::None;
    std::vector<ResultColumn> columns;
    std::vector<ResultRow> rows;
    HRESULTITEM next_row = 1;
    long view_mode = MMCLV_VIEWSTYLE_REPORT;
    std::wstring description;
    std::wstring status;
    CLSID control_class{};
    com_ptr<IUnknown> control;
    bool control_cached = false;
    std::map<std::wstring, com_ptr<IUnknown>> control_cache;
    std::vector<com_ptr<ControlSite>> sites;
    std::vector<MenuEntry> last_menu;
    com_ptr<IExtendContextMenu> last_menu_target;
    com_ptr<IDataObject> last_menu_object;
    bool last_menu_control = false;
    // The frame's windows of this view: its MDI child, the view window in it, the scope pane
    // and the splitter beside the result pane (window).
    HWND child = nullptr;
    HWND view_window = nullptr;
    HWND scope_pane = nullptr;
    HWND splitter = nullptr;
    int scope_width = 0;
    int drag_from = 0;
    // While the host sets the tree and list itself their notifications are not acted on; while
    // one of theirs is handled the host leaves what that control changes itself.
    bool syncing = false;
    bool tree_notifying = false;
    bool list_notifying = false;
    std::vector<ResultColumn> shown_columns;

private:
    // The data object of a scope item, from the snap-in object; E_INVALIDARG for no such item.
    HRESULT ScopeObject(HSCOPEITEM item, com_ptr<IDataObject>* object) const;
    IDataObject* FocusObject(com_ptr<IDataObject>* holder) const;
    HRESULT HidePane();
    HRESULT ShowPane(HSCOPEITEM item, IDataObject* object);
    HRESULT ActivateControl(const CLSID& clsid, long options, IDataObject* object);
    void DeactivateControl(const com_ptr<IUnknown>& unknown);
    void NotifyControlbar(bool scope, bool select, IDataObject* object);
};

class HostState {
public:
    // The host the frame's commands act on.
    ConsoleHost* owner = nullptr;
    HostOptions options;
    HWND frame = nullptr;
    HWND menu_bar = nullptr;
    HWND toolbar = nullptr;
    HWND mdi_client = nullptr;
    HWND status_bar = nullptr;
    CLSID snapin{};
    com_ptr<IComponentData> data;
    com_ptr<ConsoleObject> console;
    com_ptr<SheetProvider> sheets;
    // The scope items' images, one list for every view's tree.
    com_ptr<ImageList> scope_images;
    std::map<HSCOPEITEM, ScopeNode> nodes;
    HSCOPEITEM root = 0;
    HSCOPEITEM next_item = 0x10;
    std::vector<std::unique_ptr<ConsoleView>> views;
    std::vector<ViewState*> view_states;
    ViewState* active = nullptr;
    bool closed = false;
    // The console file last opened or saved.
    std::wstring file_path;

    ScopeNode* Node(HSCOPEITEM item);
    // The name of a scope item (asked for through GetDisplayInfo when it is a callback).
    std::wstring Name(const ScopeNode& node) const;
    // MMCN_EXPAND to the component data the first time; S_OK when it was done before.
    HRESULT ExpandOnce(HSCOPEITEM item);
    HRESULT Insert(LPSCOPEDATAITEM item);
    HRESULT Delete(HSCOPEITEM item, bool self);
};

}  // namespace platform::mmc
