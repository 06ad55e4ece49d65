// The scan-scope editor: a task's overview (its state page) and its settings view, a tree or a
// list of the scan areas beside the embedded settings sheet in a splitter, behind a tab strip
// under a banner; what the host gives Init becomes the area model, and GetSettings gives the
// edited settings back.
#pragma once

#include "area_list.h"
#include "browsing_source.h"
#include "gdiplus_user.h"
#include "mega_tree.h"
#include "module.h"
#include "oas_state_page.h"
#include "ods_property_sheet.h"
#include "settings_tree.h"
#include "tab_strip.h"

#include "datastruct/task_info.h"
#include "gdi/gdiplus.h"
#include "ole/in_place_window.h"
#include "treepane/scope_editor.h"
#include "wtl/splitter.h"

#include "com/owners.h"
#include "com/variant.h"
#include "controls/list_view.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Orvex::TreePane {

// The editor's private messages from its children (the others are the tree's, the sheet's
// and the state page's).
inline constexpr UINT WM_SET_SPLITTER_POS = WM_APP + 1;     // wParam position or -1
inline constexpr UINT WM_SHOW_TREE_SELECTION = WM_APP + 3;  // the tree's check changed
inline constexpr UINT WM_SHOW_LIST_SELECTION = WM_APP + 7;
inline constexpr UINT WM_REFRESH_ITEM_LABEL = WM_APP + 10;  // wParam the tree item
// The templates the model keeps at most.
inline constexpr std::size_t kMaxTemplates = 100;

// A splitter that hands its panes' notifications and the editor's private messages to its
// parent, the editor.
template <bool t_bVertical>
class CMySplitterWindowT
    : public CSplitterWindowImpl<CMySplitterWindowT<t_bVertical>, t_bVertical> {
public:
    DECLARE_WND_CLASS(L"VL_SplitterWindow")
    using Base = CSplitterWindowImpl<CMySplitterWindowT<t_bVertical>, t_bVertical>;

    BEGIN_MSG_MAP(CMySplitterWindowT)
    MESSAGE_HANDLER(WM_NOTIFY, OnForward)
    MESSAGE_HANDLER(WM_COMMAND, OnForward)
    MESSAGE_RANGE_HANDLER(WM_APP + 1, WM_APP + 14, OnForward)
    CHAIN_MSG_MAP(Base)
    END_MSG_MAP()

private:
    LRESULT OnForward(UINT message, WPARAM wparam, LPARAM lparam, BOOL&) {
        return ::SendMessageW(::GetParent(this->m_hWnd), message, wparam, lparam);
    }
};

class CZELKTree final : public platform::InPlaceWindowControl<IZELKTree, IUpdStatePage>,
                        public CGdiPlusUser,
                        public IAreaSettingsSheet {
public:
    enum { IDD = 103 };
    CZELKTree();
    // The state view's texts from the text library in textFolder.
    explicit CZELKTree(const std::wstring& textFolder);
    ~CZELKTree() override;

    // IZELKTree
    HRESULT Init(long bIsConnectionLocal, VARIANT taskinfo, VARIANT settings, long nDisplayMode,
                 BSTR strServerName, IUnknown* pCallbackInterface, VARIANT templates,
                 VARIANT drives, BSTR username, VARIANT password, IUnknown* pNodeSelector,
                 VARIANT policy) noexcept override;
    HRESULT GetSettings(VARIANT* pSettings) noexcept override;
    HRESULT SetDisplayMode(long nDisplayMode) noexcept override;
    HRESULT IsInEditMode(long* pMode) noexcept override;
    // IUpdStatePage
    HRESULT Init(int task_type, long* pFullStatFlag,
                 IUnknown* pCallbackInterface) noexcept override;
    HRESULT SetData(VARIANT varState, VARIANT varSettings, VARIANT varStatistics,
                    VARIANT varTaskRunAsInfo, VARIANT varPredefinedTaskSettings, BSTR strScheduling,
                    BSTR strNextStart, long bSettingsWereChanged) noexcept override;
    HRESULT SetHSMData(VARIANT varSettings) noexcept override;
    // F5 in the settings view of a tree layout refreshes the tree; the key goes on.
    HRESULT TranslateAccelerator(LPMSG message) noexcept override;

    // The tree's sheet: the area's settings as the tree loads them.
    void SetAreaSettings(long kind, const SettingsGroup& settings, bool trustedZone,
                         bool scopeLocked) override;

    BEGIN_MSG_MAP(CZELKTree)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    MESSAGE_HANDLER(WM_SIZE, OnSize)
    MESSAGE_HANDLER(WM_SETFOCUS, OnSetFocus)
    MESSAGE_HANDLER(WM_ERASEBKGND, OnEraseBkgnd)
    MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
    MESSAGE_HANDLER(WM_NOTIFY, OnNotify)
    MESSAGE_HANDLER(WM_COMMAND, OnCommand)
    MESSAGE_HANDLER(WM_SET_SPLITTER_POS, OnSetSplitterPos)
    MESSAGE_HANDLER(WM_SHOW_TREE_SELECTION, OnShowTreeSelection)
    MESSAGE_HANDLER(WM_SHEET_SAVE_TEMPLATE, OnAddTemplate)
    MESSAGE_HANDLER(WM_SHOW_LIST_SELECTION, OnShowListSelection)
    MESSAGE_HANDLER(kTreeExpandItem, OnTreeExpandItem)
    MESSAGE_HANDLER(kTreeAddVirtualItem, OnTreeAddItem)
    MESSAGE_HANDLER(WM_REFRESH_ITEM_LABEL, OnRefreshItemLabel)
    MESSAGE_HANDLER(WM_SHEET_WHEEL, OnMouseWheelRedirect)
    MESSAGE_HANDLER(kShowEditViewMessage, OnShowEditorView)
    MESSAGE_HANDLER(WM_SHEET_LEVEL_CHANGED, OnLevelChanged)
    MESSAGE_HANDLER(WM_SHEET_ODS_SETTINGS, OnOdsSettings)
    END_MSG_MAP()

    // For the tests: the parts as they are now.
    long layoutMode() const noexcept { return layout_; }
    int view() const noexcept { return view_; }
    HWND window() const noexcept { return window_; }
    CODSPropertySheet& sheet() noexcept { return sheet_; }
    CMegaTree& tree() noexcept { return tree_; }
    CMegaList& list() noexcept { return list_; }
    CMyTabs& tabs() noexcept { return tabs_; }
    CSettingsTree& model() noexcept { return model_; }
    COASStatePage* statePage() noexcept { return statePage_.get(); }
    HWND splitter(bool vertical) const noexcept {
        return vertical ? vsplit_.m_hWnd : hsplit_.m_hWnd;
    }
    int splitterPos(bool vertical) const noexcept {
        return vertical ? vsplit_.GetSplitterPos() : hsplit_.GetSplitterPos();
    }
    bool splitterPending() const noexcept { return splitterPending_; }

private:
    class Dialog;

    HWND CreateControlWindow(HWND parent, const RECT& rect) noexcept override;
    const CLSID& ControlClassId() const noexcept override { return CLSID_ZELKTree; }

    LRESULT OnInitDialog(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnSize(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnSetFocus(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnEraseBkgnd(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnDestroy(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnNotify(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnCommand(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnSetSplitterPos(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnShowTreeSelection(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnAddTemplate(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnShowListSelection(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnTreeExpandItem(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnTreeAddItem(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnRefreshItemLabel(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnMouseWheelRedirect(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnShowEditorView(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnLevelChanged(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnOdsSettings(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);

    bool IsRealTime() const;
    SheetKind Kind() const { return SheetKindOf(TaskType()); }
    LONG TaskType() const { return static_cast<LONG>(task_.PersistentInfo.Type); }
    bool IsCategory3() const { return static_cast<LONG>(task_.PersistentInfo.Category) == 3; }
    bool TaskAbsent() const;
    void BindItems();
    void AddSettingsTab();
    void LayoutChildren(int width, int height);
    void ShowView(int view, bool askToSave);
    void ShowViewWindows();
    void DoSetDisplayMode(long mode);
    void FillTree(bool realTimeMode);
    void FillList();
    void DrawBanner();
    void FreeBanner();

    // The binding of settings to the model, the tree, the list and the sheet.
    void LoadSettings(const VARIANT& settings, const VARIANT* policy);
    void ResetScope();
    void LoadNodeIntoSheet(long kind, const ComponentPath& path, bool fromList);
    void ShowTreeSelection();
    void OnTreeSelChanged(HTREEITEM oldItem, HTREEITEM newItem, bool focusTree);
    void CommitPageToNode(HTREEITEM item);
    void ShowListSelection();
    void OnListItemChanged(const NMLISTVIEW& change);
    void CommitPageToRow(int row);
    void OnAreaCommand(UINT id);
    void AddTemplate();
    void RefreshItemLabel(HTREEITEM item);
    // The sheet's values over the node's effective settings; true when they differ.
    bool SheetChanges(long kind, const ComponentPath& path, SettingsGroup& written);
    LONG NodeLevel(long kind, const ComponentPath& path);
    // The current settings as the host gets them; false when they cannot be written.
    bool ExportSettings(VARIANT* out);
    // Reloads the host's settings and rebuilds the tree or list.
    void Reload(const VARIANT& settings, bool inSettingsView);

    ModuleLock moduleLock_;
    std::unique_ptr<Dialog> dialog_;
    TaskInfo task_;
    bool local_ = true;
    bool splitterPlaced_ = false;
    bool laidOut_ = false;
    bool skipNextListCheck_ = false;
    int updateLock_ = 0;
    bool questionOpen_ = false;
    bool scopeEditable_ = true;
    std::wstring server_;
    std::wstring taskName_;
    bool trustedZone_ = false;
    bool criticalAreas_ = false;
    bool lowPriority_ = false;
    platform::com_ptr<INodeSelector> selector_;
    long layout_ = 0;
    int view_ = 0;
    int contentWidth_ = 0;
    int contentHeight_ = 0;
    int contentTop_ = 30;
    CMySplitterWindowT<false> hsplit_;
    CMySplitterWindowT<true> vsplit_;
    platform::com_ptr<ITemplatesProvider> provider_;
    CODSPropertySheet sheet_;
    int sheetHeight_ = 0;
    CMegaTree tree_;
    CMegaList list_;
    CMyTabs tabs_;
    std::unique_ptr<COASStatePage> statePage_;
    HPEN pen_ = nullptr;
    HDC bannerDc_ = nullptr;
    HBITMAP banner_ = nullptr;
    HGDIOBJ previousBitmap_ = nullptr;
    int bannerWidth_ = 0;
    int bannerHeight_ = 0;
    FileSystemEnumeratorHolder source_;
    std::vector<DriveEntry> drives_;
    CSettingsTree model_;
    platform::unique_variant stored_;
    std::shared_ptr<Gdiplus::Image> taskImage_;
    int taskImageWidth_ = 0;
    HFONT bannerFont_ = nullptr;
    // A splitter position asked for while the splitter had no size: applied at the next size.
    bool splitterPending_ = false;
    WPARAM pendingPosition_ = 0;
    LPARAM pendingHeight_ = 0;
};

// A new editor as riid; its state view's texts from the snap-in's folder (else this module's), or
// from textFolder.
HRESULT CreateZELKTree(REFIID riid, void** out) noexcept;
HRESULT CreateZELKTree(REFIID riid, void** out, const std::wstring& textFolder) noexcept;

}  // namespace Orvex::TreePane
